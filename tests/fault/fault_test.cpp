// Both exported functions over the scripted platform, with every platform
// call and then every allocation failing in turn: each run gives the answer
// that failure must give, and leaves no stream, handle or allocation behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "library_call.h"
#include "nothing_left.h"

namespace {

// The package's allocations, which all come from the C allocator: the
// test is linked with malloc, posix_memalign and free wrapped. While armed
// they are counted and the one numbered fail_at fails; the stand-in's own
// records are not counted.
struct Allocations {
    bool armed = false;
    long long made = 0;
    long long fail_at = 0;
    bool failed = false;
    long long live = 0;
} allocations;

bool counts() {
    return allocations.armed && !scripted::stand_in_busy;
}

bool fails_now() {
    if (!counts() || ++allocations.made != allocations.fail_at) return false;
    allocations.failed = true;
    return true;
}

// Counting and failing the k-th allocation, relative to the arming.
struct ArmedAllocations {
    explicit ArmedAllocations(long long fail_at) { allocations = {true, 0, fail_at, false, 0}; }
    ~ArmedAllocations() { allocations.armed = false; }
};

}  // namespace

extern "C" {
void* __real_malloc(std::size_t size);
int __real_posix_memalign(void** memory, std::size_t alignment, std::size_t size);
void __real_free(void* memory);

void* __wrap_malloc(std::size_t size) {
    if (fails_now()) return nullptr;
    void* memory = __real_malloc(size);
    if (memory != nullptr && counts()) ++allocations.live;
    return memory;
}

int __wrap_posix_memalign(void** memory, std::size_t alignment, std::size_t size) {
    if (fails_now()) return ENOMEM;
    const int result = __real_posix_memalign(memory, alignment, size);
    if (result == 0 && counts()) ++allocations.live;
    return result;
}

void __wrap_free(void* memory) {
    if (memory != nullptr && counts()) --allocations.live;
    __real_free(memory);
}
}

namespace {

using scripted::Call;
using zantolix::compare_answer;

// Names longer than a short string, so that taking them allocates.
char first_name[] = "the first file of the pair";
char second_name[] = "the second file of the pair";

struct Fixture {
    const char* what;
    scripted::File first, second;
};

scripted::File chunked(std::string bytes, std::size_t chunk, bool device = false) {
    scripted::File file{std::move(bytes)};
    file.chunk = chunk;
    file.device = device;
    return file;
}

// Text with CR LF line ends, read a few bytes a time, so that every call
// kind comes more than once.
const std::string text = "line one\r\nline two\r\nline three\r\n";
const Fixture fixtures[] = {
    {"equal files", chunked(text, 7), chunked(text, 5)},
    {"last byte differs", chunked(text, 7), chunked(text.substr(0, text.size() - 1) + "!", 7)},
    {"lengths differ", chunked(text, 9), chunked(text + "more", 9)},
    {"a device stream and a file", chunked(text, 4, true), chunked(text, 11)},
    // Taken for a disk file, the device stream would not end at its mark.
    {"a device stream with a mark inside",
     chunked("ab\x1a"
             "cd\r\n",
             2, true),
     chunked("ab\x1a"
             "cd\r\n",
             3)},
    {"empty files", chunked("", 1), chunked("", 1)},
};

void arrange(const Fixture& fixture) {
    scripted::reset();
    scripted::add_file(first_name, fixture.first);
    scripted::add_file(second_name, fixture.second);
}

// How the k-th call fails: with the error of its kind, or, for an open and
// a status query, with too many open files, after which the raise of the
// handle limit fails or works.
enum class Mode { error, too_many_raise_fails, too_many_raise_works };
constexpr Mode modes[] = {Mode::error, Mode::too_many_raise_fails, Mode::too_many_raise_works};
const char* mode_name(Mode mode) {
    return mode == Mode::error                  ? "error"
           : mode == Mode::too_many_raise_fails ? "too many, raise fails"
                                                : "too many, raise works";
}

void apply(Mode mode, long long fail_call) {
    scripted::Platform& p = scripted::platform();
    p.fault.fail_call = fail_call;
    if (mode == Mode::error) return;
    p.fault.errors[Call::open] = p.fault.errors[Call::status] = os2::ERROR_TOO_MANY_OPEN_FILES;
    p.raise_result = mode == Mode::too_many_raise_works ? os2::NO_ERROR : os2::ERROR_NOT_ENOUGH_MEMORY;
}

const char* kind_name(Call kind) {
    switch (kind) {
    case Call::full_name: return "full name";
    case Call::status: return "status";
    case Call::open: return "open";
    case Call::raise: return "raise";
    case Call::handle_type: return "handle type";
    case Call::file_info: return "file info";
    case Call::read: return "read";
    case Call::close: return "close";
    }
    return "?";
}

bool retried(Mode mode, Call kind) {
    return mode == Mode::too_many_raise_works && (kind == Call::open || kind == Call::status);
}

// The compare's answer when this call failed: without its full name or its
// open a file is not opened, and a failed read is that file's; the other
// calls cannot change it.
std::string compare_when_failed(const scripted::FailedCall& failed, Mode mode, const std::string& unfailed,
                                const std::string&) {
    const bool first = failed.name.ends_with(first_name);
    if (retried(mode, failed.kind)) return unfailed;
    switch (failed.kind) {
    case Call::full_name:
    case Call::open:
        return text_of(first ? compare_answer::first_not_opened : compare_answer::second_not_opened);
    case Call::read:
        return text_of(first ? compare_answer::first_read_failed : compare_answer::second_read_failed);
    default: return unfailed;
    }
}

// The checksum's: without the status query, no size; when the file cannot
// be opened or read, or whether it changed cannot be told, a CRC of 0;
// without its handle type, the text-mode rules of a disk file.
std::string checksum_when_failed(const scripted::FailedCall& failed, Mode mode, const std::string& unfailed,
                                 const std::string& as_disk_file) {
    if (retried(mode, failed.kind)) return unfailed;
    switch (failed.kind) {
    case Call::status: return unfailed.substr(0, 8);
    case Call::handle_type: return as_disk_file;
    case Call::full_name:
    case Call::open:
    case Call::read:
    case Call::file_info: return "00000000" + unfailed.substr(8);
    default: return unfailed;
    }
}

struct Function {
    const char* name;
    RexxFunctionHandler* handler;
    bool pair;
    std::string (*answer)(const scripted::FailedCall&, Mode, const std::string&, const std::string&);
};
const Function functions[] = {
    {"compare", ZANTOLIXFILECOMPARE, true, compare_when_failed},
    {"checksum", ZANTOLIXFILECRC32X, false, checksum_when_failed},
};

// Allocates nothing of its own: the arguments are built in place.
std::string run(const Function& function) {
    RXSTRING argv[2];
    MAKERXSTRING(argv[0], first_name, sizeof first_name - 1);
    MAKERXSTRING(argv[1], second_name, sizeof second_name - 1);
    return call(function.handler, function.pair ? 2 : 1, argv);
}

TEST(Faults, EveryPlatformCallFailingInTurn) {
    int points = 0;
    for (const Function& function : functions)
        for (const Fixture& fixture : fixtures)
            for (Mode mode : modes) {
                arrange(fixture);
                const std::string unfailed = run(function);
                ASSERT_NE(unfailed, refused_call);
                Fixture on_disk = fixture;
                on_disk.first.device = false;
                arrange(on_disk);
                const std::string as_disk_file = run(function);
                for (long long k = 1;; ++k) {
                    arrange(fixture);
                    apply(mode, k);
                    std::string answer;
                    long long left;
                    {
                        const ArmedAllocations counted(0);
                        answer = run(function);
                        left = allocations.live;
                    }
                    const scripted::Platform& p = scripted::platform();
                    const std::string context = std::string(function.name) + ", " + fixture.what + ", " +
                                                mode_name(mode) + ", call " + std::to_string(k);
                    if (!p.failed) {  // the run made fewer calls than k
                        EXPECT_EQ(answer, unfailed) << context;
                        break;
                    }
                    EXPECT_EQ(answer, function.answer(*p.failed, mode, unfailed, as_disk_file))
                        << context << " (" << kind_name(p.failed->kind) << " of " << p.failed->name << ")";
                    scripted::expect_nothing_left(context);
                    EXPECT_EQ(left, 0) << "allocations left, " << context;
                    ++points;
                }
            }
    std::printf("platform calls failed in turn: %d\n", points);
}

// A call's allocations in order, each with the answer when it fails: a
// compare takes each stream and its buffer, then its blocks, without which
// the first file cannot be read; a checksum takes the stream and its
// buffer, and still has the size. The names of these fixtures are held in
// the call itself.
std::vector<std::string> allocation_answers(const Function& function, const std::string& unfailed) {
    if (function.pair) {
        const std::string first = text_of(compare_answer::first_not_opened),
                          second = text_of(compare_answer::second_not_opened);
        return {first, first, second, second, text_of(compare_answer::first_read_failed)};
    }
    const std::string no_crc = "00000000" + unfailed.substr(8);
    return {no_crc, no_crc};
}

TEST(Faults, EveryAllocationFailingInTurn) {
    int points = 0;
    for (const Function& function : functions)
        for (const Fixture& fixture : fixtures) {
            arrange(fixture);
            const std::string unfailed = run(function);
            for (long long k = 1;; ++k) {
                arrange(fixture);
                std::string answer;
                bool failed;
                long long left;
                {
                    const ArmedAllocations counted(k);
                    answer = run(function);
                    failed = allocations.failed;
                    left = allocations.live;
                }
                const std::string context =
                    std::string(function.name) + ", " + fixture.what + ", allocation " + std::to_string(k);
                if (!failed) {
                    EXPECT_EQ(answer, unfailed) << context;
                    EXPECT_EQ(static_cast<std::size_t>(k - 1), allocation_answers(function, unfailed).size())
                        << context << ": fewer allocations";
                    break;
                }
                // As if that file could not be opened.
                const std::vector<std::string> wanted = allocation_answers(function, unfailed);
                ASSERT_LE(static_cast<std::size_t>(k), wanted.size()) << context << ": more allocations";
                EXPECT_EQ(answer, wanted[k - 1]) << context;
                scripted::expect_nothing_left(context);
                EXPECT_EQ(left, 0) << "allocations left, " << context;
                ++points;
            }
        }
    EXPECT_GT(points, 0) << "no call allocated anything";
    std::printf("allocations failed in turn: %d\n", points);
}

}  // namespace
