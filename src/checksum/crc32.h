// CRC-32 of IEEE 802.3: reflected polynomial 0xEDB88320, register started at
// 0xFFFFFFFF, result complemented.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zantolix {

inline constexpr std::uint32_t crc32_polynomial = 0xEDB88320u;

// Entry i is i after eight reflected shift steps. Built by the compiler.
inline constexpr std::array<std::uint32_t, 256> crc32_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int step = 0; step < 8; ++step)
            value = (value & 1u) ? (value >> 1) ^ crc32_polynomial : value >> 1;
        table[i] = value;
    }
    return table;
}();

static_assert(crc32_table[0] == 0x00000000u);
static_assert(crc32_table[1] == 0x77073096u);
static_assert(crc32_table[2] == 0xEE0E612Cu);
static_assert(crc32_table[255] == 0x2D02EF8Du);

// The CRC-32 of the bytes so far, carried on over one more block: start
// from 0, and the value after each block is the checksum of all the bytes
// folded in. The kernel is chosen for the CPU at the first call.
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t length) noexcept;

// Folds a block into a raw register; neither starts nor complements it.
std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::uint32_t length) noexcept;

// The CRC-32 of the bytes a text-mode read of the file delivers; 0 when the
// file cannot be opened, a read fails or the file changes while it is read.
std::uint32_t file_crc32(const char* name) noexcept;

}  // namespace zantolix
