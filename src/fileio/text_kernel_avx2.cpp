// AVX2: 32 bytes at a time. A block without a CR LF is stored whole; one
// with a pair is packed 8 bytes at a time by a byte shuffle from a table.
#include <immintrin.h>

#include <array>

#include "text_kernel.h"

namespace zantolix {

namespace {

// For each set of dropped bytes among 8, the shuffle that packs the kept
// ones to the front.
constexpr auto pack_table = [] {
    std::array<std::array<unsigned char, 8>, 256> table{};
    for (unsigned dropped = 0; dropped < 256; ++dropped) {
        unsigned kept = 0;
        for (unsigned i = 0; i < 8; ++i)
            if (!((dropped >> i) & 1u)) table[dropped][kept++] = static_cast<unsigned char>(i);
        while (kept < 8) table[dropped][kept++] = 0x80;
    }
    return table;
}();

}  // namespace

__attribute__((target("avx2,popcnt")))
std::uint32_t text_translate_avx2(unsigned char* data, std::uint32_t length) noexcept {
    unsigned char* in = data;
    unsigned char* out = data;
    unsigned char* const end = data + length;
    const __m256i carriage_return = _mm256_set1_epi8(0x0D);
    const __m256i line_feed = _mm256_set1_epi8(0x0A);
    // The byte after each block is read too, so the last one goes to the tail.
    while (end - in > 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 1));
        const auto dropped = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
            _mm256_cmpeq_epi8(block, carriage_return), _mm256_cmpeq_epi8(after, line_feed))));
        if (dropped == 0) {
            if (out != in) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), block);
            in += 32;
            out += 32;
            continue;
        }
        // Each 8-byte store ends at or before the end of its own lane, and
        // the lanes come from the register: no unread byte is overwritten.
        alignas(32) unsigned char bytes[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), block);
        for (int lane = 0; lane < 4; ++lane) {
            const unsigned lane_dropped = (dropped >> (8 * lane)) & 0xFFu;
            const __m128i lane_bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + 8 * lane));
            const __m128i shuffle =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pack_table[lane_dropped].data()));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(lane_bytes, shuffle));
            out += 8 - _mm_popcnt_u32(lane_dropped);
        }
        in += 32;
    }
    return static_cast<std::uint32_t>(text_translate_rest(in, out, end) - data);
}

}  // namespace zantolix
