#include "file_compare.h"

#include <algorithm>
#include <cstring>

#include "../fileio/file_stream.h"
#include "../fileio/read_buffer.h"

namespace zantolix {

namespace {

// Reads both files block by block in lockstep; a length difference shows as
// two different counts.
compare_answer compare_open_streams(file_stream* first, file_stream* second, unsigned char* first_block,
                                    unsigned char* second_block, std::uint32_t block_size) {
    for (;;) {
        const std::uint32_t first_count = stream_read(first, first_block, block_size);
        if (stream_error(first)) return compare_answer::first_read_failed;
        const std::uint32_t second_count = stream_read(second, second_block, block_size);
        if (stream_error(second)) return compare_answer::second_read_failed;
        if (first_count == 0 && second_count == 0) return compare_answer::same;
        if (first_count != second_count) return compare_answer::different;
        if (std::memcmp(first_block, second_block, first_count) != 0) return compare_answer::different;
    }
}

}  // namespace

compare_answer compare_files(const char* first_name, const char* second_name) noexcept {
    file_stream* first = stream_open(first_name, "rb");
    if (first == nullptr) return compare_answer::first_not_opened;
    file_stream* second = stream_open(second_name, "rb");
    if (second == nullptr) {
        stream_close(first);
        return compare_answer::second_not_opened;
    }
    // Each call has its own blocks, so calls on several threads do not meet.
    // Sized to the files, they cost a small pair little, and a large pair's
    // reads go straight into them a fill at a time.
    const std::uint32_t block_size = std::max(stream_block_size(first), stream_block_size(second));
    const read_buffer blocks = allocate_read_buffer(2 * std::size_t{block_size});
    // Both files opened; without the blocks the first cannot be read.
    const compare_answer answer =
        blocks ? compare_open_streams(first, second, blocks.get(), blocks.get() + block_size, block_size)
               : compare_answer::first_read_failed;
    stream_close(first);
    stream_close(second);
    return answer;
}

}  // namespace zantolix
