// AVX2: 32 bytes at a time, found by compares; the CR of each CR LF is
// dropped 8 bytes at a time by a byte shuffle from a table.
#include "text_kernel.h"

#if defined(ZANTOLIX_TEXT_KERNELS_X86)
#include <immintrin.h>

#include <cstring>

#include "text_pack_table.h"

namespace zantolix {

namespace {

// The CRs of a block that go before an LF, one bit a byte.
__attribute__((target("avx2"))) inline std::uint32_t dropped_in(const unsigned char* in) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 1));
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(block, _mm256_set1_epi8(0x0D)),
                                              _mm256_cmpeq_epi8(after, _mm256_set1_epi8(0x0A)))));
}

}  // namespace

__attribute__((target("avx2,popcnt"))) std::uint32_t text_translate_avx2(unsigned char* data,
                                                                         std::uint32_t length) noexcept {
    unsigned char* const end = data + length;
    // Up to the first CR nothing moves; memchr finds it fastest.
    unsigned char* in = static_cast<unsigned char*>(std::memchr(data, 0x0D, length));
    if (in == nullptr) return length;
    unsigned char* out = in;
    // From there every block is packed and stored, without a branch on its
    // contents, which lines of text make unpredictable. The byte after each
    // block is read too, so the last one goes to the tail. Each 8-byte store
    // ends at or before the end of its own lane: no unread byte is overwritten.
    for (; end - in > 32; in += 32) {
        const std::uint32_t dropped = dropped_in(in);
        for (int lane = 0; lane < 4; ++lane) {
            const unsigned lane_dropped = (dropped >> (8 * lane)) & 0xFFu;
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 8 * lane));
            const __m128i shuffle =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text_pack_table[lane_dropped].data()));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, shuffle));
            out += 8 - _mm_popcnt_u32(lane_dropped);
        }
    }
    return static_cast<std::uint32_t>(text_translate_rest(in, out, end) - data);
}

}  // namespace zantolix

#endif  // ZANTOLIX_TEXT_KERNELS_X86
