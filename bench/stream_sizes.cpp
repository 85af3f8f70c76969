// Prints the stream's buffer and fill sizes for the benchmark results, one
// "name value" a line. These are the constants of fileio/file_stream.h and
// fileio/read_buffer.h: when they are renamed or added there, change this
// list to match.
#include <cstdio>

#include "fileio/file_stream.h"
#include "fileio/read_buffer.h"

int main() {
    std::printf("stream_fill_limit %u\n", zantolix::stream_fill_limit);
    std::printf("stream_buffer_minimum %u\n", zantolix::stream_buffer_minimum);
    std::printf("read_buffer_alignment %zu\n", zantolix::read_buffer_alignment);
    return 0;
}
