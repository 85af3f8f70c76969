#pragma once

#include "../os2/os2_file.h"

namespace os2 {

// The one place where a POSIX errno becomes an OS/2 error number.
APIRET error_from_errno(int error_number) noexcept;

// What a deny-write lock that could not be taken means for the open: one
// refused by another holder's lock (EAGAIN, EACCES) is a sharing violation;
// any other failure is a file system without these locks, and NO_ERROR lets
// the open go on unlocked, sharing freely.
APIRET sharing_violation_or_unlocked(int lock_error_number) noexcept;

}  // namespace os2
