// Prints the stream's buffer and fill sizes for the benchmark results, one
// "name value" a line. These are the constants of fileio/file_stream.h: when
// they are renamed or added there, change this list to match.
#include <cstdio>

#include "fileio/file_stream.h"

int main() {
    std::printf("stream_buffer_size %zu\n", zantolix::stream_buffer_size);
    std::printf("staging_buffer_size %zu\n", zantolix::staging_buffer_size);
    std::printf("stream_fill_size %zu\n", zantolix::stream_fill_size);
    return 0;
}
