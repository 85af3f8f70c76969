#pragma once

#include "os2_file.h"

namespace os2 {

// The one place where a POSIX errno becomes an OS/2 error number.
APIRET error_from_errno(int error_number) noexcept;

}  // namespace os2
