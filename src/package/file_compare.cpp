#include "file_compare.h"

#include <cstring>
#include <memory>
#include <new>

#include "../fileio/file_stream.h"

namespace zantolix {

namespace {

// Reads both files block by block in lockstep; a length difference shows as
// two different counts.
char compare_open_streams(file_stream* first, file_stream* second, unsigned char* first_block,
                          unsigned char* second_block) {
    for (;;) {
        const std::uint32_t first_count = stream_read(first, first_block, compare_block_size);
        if (stream_error(first)) return '4';
        const std::uint32_t second_count = stream_read(second, second_block, compare_block_size);
        if (stream_error(second)) return '5';
        if (first_count == 0 && second_count == 0) return '0';
        if (first_count != second_count) return '1';
        if (std::memcmp(first_block, second_block, first_count) != 0) return '1';
    }
}

}  // namespace

char compare_files(const char* first_name, const char* second_name) noexcept {
    // Each call has its own blocks, so calls on several threads do not meet.
    std::unique_ptr<unsigned char[]> blocks(new (std::nothrow) unsigned char[2 * compare_block_size]);
    if (!blocks) return '2';  // nothing can be read without them

    file_stream* first = stream_open(first_name, "rb");
    if (first == nullptr) return '2';
    file_stream* second = stream_open(second_name, "rb");
    if (second == nullptr) {
        stream_close(first);
        return '3';
    }
    const char answer =
        compare_open_streams(first, second, blocks.get(), blocks.get() + compare_block_size);
    stream_close(first);
    stream_close(second);
    return answer;
}

}  // namespace zantolix
