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
    // A read that would block waits instead; EAGAIN gets here from a refused lock.
    case EAGAIN: return ERROR_SHARING_VIOLATION;
    case EINVAL:
    case EOVERFLOW: return ERROR_INVALID_PARAMETER;
    case EINTR: return ERROR_INTERRUPT;
    case ERANGE: return ERROR_BUFFER_OVERFLOW;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: return ERROR_GEN_FAILURE;
    }
}

APIRET error_from_lock_errno(int error_number) noexcept {
    return error_number == EAGAIN || error_number == EACCES ? ERROR_SHARING_VIOLATION : NO_ERROR;
}

}  // namespace os2
