// AVX-512 VBMI2: 64 bytes at a time, the CR of each CR LF dropped by one
// byte compress in a register.
#include "text_kernel.h"

#if defined(ZANTOLIX_TEXT_KERNELS_X86)
#include <immintrin.h>

#include <cstring>

namespace zantolix {

__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) std::uint32_t text_translate_avx512_vbmi2(
    unsigned char* data, std::uint32_t length) noexcept {
    unsigned char* const end = data + length;
    const __m512i carriage_return = _mm512_set1_epi8(0x0D);
    const __m512i line_feed = _mm512_set1_epi8(0x0A);
    // Up to the first CR nothing moves; memchr finds it fastest.
    unsigned char* in = static_cast<unsigned char*>(std::memchr(data, 0x0D, length));
    if (in == nullptr) return length;
    unsigned char* out = in;
    // From there every block is packed and stored, without a branch on its
    // contents, which lines of text make unpredictable. The byte after each
    // block is read too, so the last one goes to the tail. The store of a whole
    // register (a compressing store to memory is slow on some cores) ends
    // within this block, since out is never past in.
    for (; end - in > 64; in += 64) {
        const __m512i block = _mm512_loadu_si512(in);
        const __mmask64 dropped = _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(block, carriage_return),
                                                              _mm512_loadu_si512(in + 1), line_feed);
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(~dropped, block));
        out += 64 - __builtin_popcountll(dropped);
    }
    return static_cast<std::uint32_t>(text_translate_rest(in, out, end) - data);
}

}  // namespace zantolix

#endif  // ZANTOLIX_TEXT_KERNELS_X86
