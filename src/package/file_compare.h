#pragma once

namespace zantolix {

// '0' same bytes, '1' different, '2'/'3' first/second cannot be opened,
// '4'/'5' a read of the first/second failed.
char compare_files(const char* first_name, const char* second_name) noexcept;

}  // namespace zantolix
