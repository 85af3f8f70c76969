// The table of the kernels that drop the CR of each CR LF 8 bytes at a time
// (AVX2, NEON): for each set of dropped bytes among 8, one bit a byte, the
// byte shuffle that packs the kept ones to the front. 0x80 fills the rest,
// a zero byte under both pshufb and tbl.
#pragma once

#include <array>

namespace zantolix {

inline constexpr auto text_pack_table = [] {
    std::array<std::array<unsigned char, 8>, 256> table{};
    for (unsigned dropped = 0; dropped < 256; ++dropped) {
        unsigned kept = 0;
        for (unsigned i = 0; i < 8; ++i)
            if (!((dropped >> i) & 1u)) table[dropped][kept++] = static_cast<unsigned char>(i);
        while (kept < 8) table[dropped][kept++] = 0x80;
    }
    return table;
}();

}  // namespace zantolix
