// NEON (ASIMD, on every arm64 CPU): 16 bytes at a time, found by compares;
// the CR of each CR LF is dropped 8 bytes at a time by a table lookup, as in
// the AVX2 kernel.
#include "text_kernel.h"

#if defined(ZANTOLIX_TEXT_KERNEL_NEON)
#include <arm_neon.h>

#include <cstring>

#include "text_pack_table.h"

namespace zantolix {

namespace {

// The bytes of a half, packed by the set of its dropped bytes, stored at out;
// answers where the kept ones end.
inline unsigned char* pack_half(unsigned char* out, uint8x8_t bytes, uint8x8_t dropped_bits) {
    const unsigned dropped = vaddv_u8(dropped_bits);
    vst1_u8(out, vtbl1_u8(bytes, vld1_u8(text_pack_table[dropped].data())));
    return out + 8 - __builtin_popcount(dropped);
}

}  // namespace

std::uint32_t text_translate_neon(unsigned char* data, std::uint32_t length) noexcept {
    unsigned char* const end = data + length;
    // Up to the first CR nothing moves; memchr finds it fastest.
    unsigned char* in = static_cast<unsigned char*>(std::memchr(data, 0x0D, length));
    if (in == nullptr) return length;
    unsigned char* out = in;
    const uint8x16_t carriage_return = vdupq_n_u8(0x0D), line_feed = vdupq_n_u8(0x0A);
    const uint8x16_t bit_of_byte = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    // From there every block is packed and stored, without a branch on its
    // contents. The byte after each block is read too, so the last one goes
    // to the tail. Each 8-byte store ends at or before the end of its own
    // half: no unread byte is overwritten.
    for (; end - in > 16; in += 16) {
        const uint8x16_t block = vld1q_u8(in);
        const uint8x16_t dropped =
            vandq_u8(vceqq_u8(block, carriage_return), vceqq_u8(vld1q_u8(in + 1), line_feed));
        const uint8x16_t dropped_bits = vandq_u8(dropped, bit_of_byte);
        out = pack_half(out, vget_low_u8(block), vget_low_u8(dropped_bits));
        out = pack_half(out, vget_high_u8(block), vget_high_u8(dropped_bits));
    }
    return static_cast<std::uint32_t>(text_translate_rest(in, out, end) - data);
}

}  // namespace zantolix

#endif  // ZANTOLIX_TEXT_KERNEL_NEON
