#pragma once

#include <cstdint>

namespace zantolix {

struct file_stream;

// The text-mode fill: reads into out, which has room for `room` bytes (at
// least 2), applies the end-of-file mark rules and turns each CR LF into LF
// in place. Answers the number of bytes placed, 0 at the end of the data or
// after a failure.
std::uint32_t text_fill(file_stream& stream, unsigned char* out, std::uint32_t room) noexcept;

}  // namespace zantolix
