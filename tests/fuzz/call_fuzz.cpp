// Random argument strings (any bytes and length, with or without a NUL
// after them, a strlength that stops short of the text) to name
// preparation and to both exports over the scripted platform. The answers
// are checked against the rules, worked out here on their own; each
// argument lies in a buffer of exactly its size, so that a read past it is
// caught by AddressSanitizer.
#include <fuzzer/FuzzedDataProvider.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fileio/file_stream.h"
#include "fileio/stream_internal.h"
#include "library_call.h"
#include "require.h"
#include "scripted_platform.h"
#include "text_rules.h"

using namespace zantolix;

namespace {

const std::string directory = "/scripted";

// The files, by full name. "a " differs from "a": a checksum's size comes
// from the name as given, its bytes from the name without trailing white space.
struct Entry {
    const char* name;
    const char* bytes;
    bool device;
};
const Entry entries[] = {
    {"/scripted/a", "x\r\ny\x1a", false},
    {"/scripted/b", "x\ny", false},
    {"/scripted/a ", "another file", false},
    {"/scripted/dir", "named with a trailing slash", false},
    {"/scripted/,c", "only through a longer name", false},
    {"/scripted/tty",
     "ab\x1a"
     "cd",
     true},
    {"/abs", "x\ny", false},
};

const Entry* find(const std::string& full) {
    for (const Entry& entry : entries)
        if (full == entry.name) return &entry;
    return nullptr;
}

std::string full_name_of(const std::string& name) {
    return !name.empty() && name[0] == '/' ? name : directory + "/" + name;
}

bool white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The name a stream opens, or none: trailing white space off, not empty,
// no leading comma, shorter than the limit, one trailing '/' dropped unless
// it follows another.
std::optional<std::string> prepared(const std::string& name) {
    if (name.empty() || name[0] == ',') return std::nullopt;
    std::size_t length = name.size();
    while (length > 0 && white(name[length - 1])) --length;
    if (length == 0 || length >= stream_name_limit) return std::nullopt;
    std::string result = name.substr(0, length);
    if (length >= 2 && result[length - 1] == '/' && result[length - 2] != '/') result.pop_back();
    return result;
}

// The file a name opens: its full name must fit the full-name limit.
const Entry* opens(const std::optional<std::string>& name) {
    if (!name) return nullptr;
    const std::optional<std::string> ready = prepared(*name);
    if (!ready) return nullptr;
    const std::string full = full_name_of(*ready);
    if (full.size() + 1 > os2::CCHMAXPATH) return nullptr;
    return find(full);
}

struct Argument {
    std::optional<std::string> name;  // the bytes the function sees, none when omitted
    std::unique_ptr<char[]> buffer;
    RXSTRING rx{};
};

Argument make_argument(FuzzedDataProvider& provider) {
    Argument argument;
    if (provider.ConsumeIntegralInRange(0, 9) == 0) return argument;  // omitted: a null strptr
    std::string text = provider.ConsumeRandomLengthString(400);
    switch (provider.ConsumeIntegralInRange(0, 7)) {
    case 0: text.append(provider.ConsumeIntegralInRange<std::size_t>(0, 100000), ' '); break;
    case 1: text.insert(0, provider.ConsumeIntegralInRange<std::size_t>(0, 100000), 'n'); break;
    default: break;
    }
    // The strlength: the text, less, or with the NUL after it when there is one.
    const bool nul_after = provider.ConsumeBool();
    const std::size_t size = text.size() + (nul_after ? 1 : 0);
    const std::size_t length =
        provider.ConsumeBool() ? text.size() : provider.ConsumeIntegralInRange<std::size_t>(0, size);
    argument.buffer = std::make_unique<char[]>(size);
    std::memcpy(argument.buffer.get(), text.data(), text.size());
    if (nul_after) argument.buffer[text.size()] = '\0';
    MAKERXSTRING(argument.rx, argument.buffer.get(), length);
    const std::string seen = std::string(argument.buffer.get(), length);
    argument.name = seen.substr(0, seen.find('\0'));
    return argument;
}

std::string checksum_of(const Entry& entry) {
    const std::string bytes = scripted::text_mode_reference(entry.bytes, entry.device);
    const auto crc =
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lX", static_cast<unsigned long>(crc));
    return hex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    FuzzedDataProvider provider(input, size);
    scripted::reset();
    for (const Entry& entry : entries) {
        scripted::File file;
        file.bytes = entry.bytes;
        file.device = entry.device;
        scripted::platform().files[entry.name] = file;
    }

    const ULONG argc = provider.ConsumeIntegralInRange<ULONG>(0, 3);
    std::vector<Argument> arguments;
    for (ULONG i = 0; i < argc; ++i) arguments.push_back(make_argument(provider));
    std::vector<RXSTRING> argv;
    for (const Argument& argument : arguments) argv.push_back(argument.rx);

    // Name preparation on its own, over a NUL-terminated copy.
    if (argc > 0 && arguments[0].name) {
        char ready[stream_name_limit];
        const std::optional<std::string> wanted = prepared(*arguments[0].name);
        const bool opens_name = prepare_stream_name(arguments[0].name->c_str(), ready);
        require(opens_name == wanted.has_value(), "name preparation accepts the wrong names");
        require(!opens_name || std::string(ready) == *wanted, "name preparation gives the wrong name");
    }

    const std::string compared = call(ZANTOLIXFILECOMPARE, argc, argv.data());
    require((compared != refused_call) == (argc == 2), "the compare took the wrong argument count");
    if (compared != refused_call) {
        const Entry* first = opens(arguments[0].name);
        const Entry* second = opens(arguments[1].name);
        const compare_answer wanted = first == nullptr    ? compare_answer::first_not_opened
                                      : second == nullptr ? compare_answer::second_not_opened
                                      : std::string(first->bytes) == second->bytes
                                          ? compare_answer::same
                                          : compare_answer::different;
        require(compared == text_of(wanted), "the compare gave the wrong answer");
    }

    const std::string summed = call(ZANTOLIXFILECRC32X, argc, argv.data());
    require((summed != refused_call) == (argc == 1), "the checksum took the wrong argument count");
    if (summed != refused_call) {
        const std::optional<std::string>& name = arguments[0].name;
        const Entry* file = opens(name);
        std::string wanted = file != nullptr ? checksum_of(*file) : "00000000";
        // The size is that of the name exactly as given.
        if (name) {
            if (const Entry* named = find(full_name_of(*name)))
                wanted += std::to_string(std::strlen(named->bytes));
        }
        require(summed == wanted, "the checksum gave the wrong answer");
    }

    require(scripted::platform().open_handles.empty(), "a handle was left open");
    return 0;
}
