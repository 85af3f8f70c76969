// The library's text kernel, for the C loops of bench/read_sizes.c.
#include <cstdint>

#include "fileio/text_kernel.h"

extern "C" std::uint32_t bench_text_translate(unsigned char* data, std::uint32_t length) {
    return zantolix::text_translate(data, length);
}

extern "C" const char* bench_text_kernel_name() {
    return zantolix::text_kernel_name(zantolix::text_kernel_in_use());
}
