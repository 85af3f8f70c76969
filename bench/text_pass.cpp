// The library's text kernel and CRC-32, for the C loops of bench/read_sizes.c.
#include <cstddef>
#include <cstdint>

#include "checksum/crc32.h"
#include "fileio/text_kernel.h"

extern "C" std::uint32_t bench_text_translate(unsigned char* data, std::uint32_t length) {
    return zantolix::text_translate(data, length);
}

extern "C" const char* bench_text_kernel_name() {
    return zantolix::text_kernel_name(zantolix::text_kernel_in_use());
}

extern "C" std::uint32_t bench_crc32(std::uint32_t crc, const unsigned char* data, std::size_t length) {
    return zantolix::crc32(crc, data, length);
}
