// CRC-32 of IEEE 802.3: reflected polynomial 0xEDB88320, register started at
// 0xFFFFFFFF, result complemented.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zantolix {

// The CRC-32 of the bytes so far, carried on over one more block: start
// from 0, and the value after each block is the checksum of all the bytes
// folded in. The kernel is chosen for the CPU at the first call.
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t length) noexcept;

// The CRC-32 of the bytes a text-mode read of the file delivers; 0 when the
// file cannot be opened, a read fails or the file changes while it is read.
std::uint32_t file_crc32(const char* name) noexcept;

}  // namespace zantolix
