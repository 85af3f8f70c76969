#pragma once

#include "../os2/os2_file.h"

namespace os2 {

// The one place where a POSIX errno becomes an OS/2 error number.
APIRET error_from_errno(int error_number) noexcept;

// A failed deny-write lock: refused by a writer's lock, a sharing violation;
// any other failure is a file system without locks, which shares freely.
APIRET error_from_lock_errno(int error_number) noexcept;

}  // namespace os2
