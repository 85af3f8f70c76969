#if defined(ZANTOLIX_CRC32_ISAL)
#include <isa-l/crc.h>
#else
#include <zlib.h>
#endif

#include "crc32.h"

namespace zantolix {

// ISA-L, where Debian builds it, picks its kernel for the CPU; zlib's crc32
// is the CRC elsewhere. Both keep the same running value as crc32 here (0 to
// start, the checksum so far after each block).
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t length) noexcept {
    if (length == 0) return crc;
#if defined(ZANTOLIX_CRC32_ISAL)
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), length);
#else
    return static_cast<std::uint32_t>(::crc32_z(crc, static_cast<const Bytef*>(data), length));
#endif
}

namespace {

// The library's first CRC picks its kernel, and the pick takes 1 KiB more
// of the caller's stack than a CRC does: it is made at load, so that no
// call, on however small a stack, has to.
const unsigned char one_byte = 0;
[[maybe_unused]] const std::uint32_t kernel_picked = crc32(0, &one_byte, 1);

}  // namespace

}  // namespace zantolix
