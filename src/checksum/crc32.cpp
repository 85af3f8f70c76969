#include <isa-l/crc.h>

#include "crc32.h"

namespace zantolix {

// ISA-L keeps the same running value as crc32 here (0 to start, the
// checksum so far after each block) and picks its kernel for the CPU.
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t length) noexcept {
    if (length == 0) return crc;
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), length);
}

}  // namespace zantolix
