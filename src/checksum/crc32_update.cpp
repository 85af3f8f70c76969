#include <libdeflate.h>

#include "crc32.h"

namespace zantolix {

std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t length) noexcept {
    // libdeflate answers its starting value for a null pointer, whatever crc is.
    if (length == 0) return crc;
    return libdeflate_crc32(crc, data, length);
}

std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::uint32_t length) noexcept {
    return ~crc32(~crc, data, length);
}

}  // namespace zantolix
