#pragma once

#include <cstdint>

namespace zantolix {

struct file_stream;

// The text-mode fill: one system read through the staging buffer, the
// end-of-file mark rules, then CR LF to LF into the stream buffer. Answers
// the number of bytes now waiting there.
std::uint32_t text_fill(file_stream& stream) noexcept;

}  // namespace zantolix
