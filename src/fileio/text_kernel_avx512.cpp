// AVX-512 VBMI2: 64 bytes at a time, the CR of each CR LF dropped by one
// byte compress in a register.
#include <immintrin.h>

#include "text_kernel.h"

namespace zantolix {

__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt")))
std::uint32_t text_translate_avx512_vbmi2(unsigned char* data, std::uint32_t length) noexcept {
    unsigned char* in = data;
    unsigned char* out = data;
    unsigned char* const end = data + length;
    const __m512i carriage_return = _mm512_set1_epi8(0x0D);
    const __m512i line_feed = _mm512_set1_epi8(0x0A);
    // The byte after each block is read too, so the last one goes to the tail.
    while (end - in > 64) {
        const __m512i block = _mm512_loadu_si512(in);
        const __m512i after = _mm512_loadu_si512(in + 1);
        const __mmask64 dropped =
            _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(block, carriage_return), after, line_feed);
        if (dropped == 0) {
            if (out != in) _mm512_storeu_si512(out, block);
            in += 64;
            out += 64;
            continue;
        }
        // A whole-register store (a compressing store to memory is slow on
        // some cores): out is never past in, so it ends within this block.
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(~dropped, block));
        out += 64 - _mm_popcnt_u64(dropped);
        in += 64;
    }
    return static_cast<std::uint32_t>(text_translate_rest(in, out, end) - data);
}

}  // namespace zantolix
