#include "crc32.h"

namespace zantolix {

std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::uint32_t length) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::uint32_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ crc32_table[(crc ^ bytes[i]) & 0xFFu];
    return crc;
}

}  // namespace zantolix
