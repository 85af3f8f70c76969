#pragma once

#include <cstdint>

namespace zantolix {

// Whether the file system reports standard information for the path, taken
// exactly as given, and if so the file's size: the low 32 bits of the stored
// size read as a signed number.
bool file_status(const char* path, std::int32_t& size) noexcept;

}  // namespace zantolix
