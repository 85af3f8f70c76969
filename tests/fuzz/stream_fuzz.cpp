// Random data through a text-mode or binary stream, as a disk file or a
// device stream, cut into random system reads and read in random caller
// reads: every delivered byte must be the one the text-mode rules (or, in
// binary mode, the data itself) give, and nothing may be left open. A text
// stream is read through each text kernel the CPU runs.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fileio/file_stream.h"
#include "fileio/text_kernel.h"
#include "require.h"
#include "scripted_platform.h"
#include "text_rules.h"

using namespace zantolix;

namespace {

// Lengths where the fills and buffers change, so that short inputs reach
// them: the data is put behind a run of filler that ends just short of one.
constexpr std::size_t boundaries[] = {0, stream_buffer_minimum, 2 * stream_buffer_minimum, stream_fill_limit,
                                      stream_fill_limit + stream_buffer_minimum};

// Reads the file through a stream as the caller reads say, and checks what
// it delivered against the rules.
void read_and_check(const scripted::File& file, bool text, const std::vector<std::uint32_t>& caller_reads) {
    const std::string& data = file.bytes;
    const bool device = file.device;
    scripted::reset();
    scripted::add_file("data", file);
    file_stream* stream = stream_open("data", text ? "r" : "rb");
    require(stream != nullptr, "the stream did not open");

    std::string delivered;
    std::vector<char> block;
    for (std::size_t turn = 0;; ++turn) {
        const std::uint32_t count = caller_reads[turn % caller_reads.size()];
        if (count == 0) {
            const unsigned char* bytes;
            const std::uint32_t got = stream_read_in_place(stream, bytes);
            if (got == 0) break;
            delivered.append(reinterpret_cast<const char*>(bytes), got);
            continue;
        }
        block.resize(count);
        const std::uint32_t got = stream_read(stream, block.data(), count);
        require(got <= count, "a read delivered more than asked");
        delivered.append(block.data(), got);
        if (got < count) break;
        require(delivered.size() <= data.size(), "more bytes delivered than the file holds");
    }
    char more;
    require(stream_read(stream, &more, 1) == 0, "bytes after the end of the data");
    require(!stream_error(stream), "the error indicator set without a failure");
    require(stream_close(stream) == 0, "the close failed");
    require(scripted::platform().open_handles.empty(), "a handle was left open");

    const std::string wanted = text ? scripted::text_mode_reference(data, device) : data;
    require(delivered == wanted, "the delivered bytes differ from the rules");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const text_kernel_entry& entry : text_kernels)
        std::fprintf(stderr, "stream fuzzer: the %s text kernel %s\n", entry.name,
                     entry.supported() ? "is run" : "is skipped: this CPU cannot run it");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    FuzzedDataProvider provider(input, size);
    const bool text = provider.ConsumeBool();
    const bool device = provider.ConsumeBool();
    const std::size_t boundary = boundaries[provider.ConsumeIntegralInRange<std::size_t>(0, 4)];
    const std::size_t before = provider.ConsumeIntegralInRange<std::size_t>(0, 64);
    const char filler = provider.PickValueInArray({'x', '\r', '\n', '\x1a'});

    scripted::File file;
    const std::size_t system_reads = provider.ConsumeIntegralInRange<std::size_t>(1, 8);
    for (std::size_t i = 0; i < system_reads; ++i)
        file.chunks.push_back(provider.ConsumeBool()
                                  ? provider.ConsumeIntegralInRange<std::size_t>(1, 300)
                                  : provider.ConsumeIntegralInRange<std::size_t>(1, 2 * stream_fill_limit));
    std::vector<std::uint32_t> caller_reads;  // 0: in place
    const std::size_t reads = provider.ConsumeIntegralInRange<std::size_t>(1, 8);
    for (std::size_t i = 0; i < reads; ++i)
        caller_reads.push_back(
            provider.ConsumeBool()
                ? provider.ConsumeIntegralInRange<std::uint32_t>(0, 300)
                : provider.ConsumeIntegralInRange<std::uint32_t>(0, 2 * stream_fill_limit));

    std::string data(boundary > before ? boundary - before : 0, filler);
    data += provider.ConsumeRemainingBytesAsString();
    file.bytes = data;
    // At most a few hundred system reads an input, so that each runs fast.
    for (std::size_t& chunk : file.chunks) chunk = std::max(chunk, data.size() / 256 + 1);
    file.device = device;

    if (!text) {
        read_and_check(file, false, caller_reads);
        return 0;
    }
    const text_kernel loaded_with = text_kernel_in_use();
    for (const text_kernel_entry& entry : text_kernels)
        if (use_text_kernel(entry.kernel)) read_and_check(file, true, caller_reads);
    use_text_kernel(loaded_with);
    return 0;
}
