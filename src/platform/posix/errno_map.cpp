#include "errno_map.h"

#include <cerrno>

namespace os2 {

APIRET error_from_errno(int error_number) noexcept {
    switch (error_number) {
    case 0: return NO_ERROR;
    case ENOENT:
    case ENXIO:
    case ENODEV: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EIO: return ERROR_READ_FAULT;
    // From the open: someone else holds a lease on the file, which the
    // non-blocking open does not wait to break. Reads that would block wait
    // instead, and a refused lock goes through sharing_violation_or_unlocked.
    case EAGAIN: return ERROR_SHARING_VIOLATION;
    case EINVAL:
    case EOVERFLOW: return ERROR_INVALID_PARAMETER;
    case EINTR: return ERROR_INTERRUPT;
    case ERANGE: return ERROR_BUFFER_OVERFLOW;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: return ERROR_GEN_FAILURE;
    }
}

APIRET sharing_violation_or_unlocked(int lock_error_number) noexcept {
    return lock_error_number == EAGAIN || lock_error_number == EACCES ? ERROR_SHARING_VIOLATION : NO_ERROR;
}

}  // namespace os2
