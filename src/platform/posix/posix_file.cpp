// DosOpen, DosRead, DosClose, DosQueryHType, DosQueryFileInfo and
// DosSetRelMaxFH over POSIX descriptors, and what unload gives back.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../os2/os2_file.h"
#include "errno_map.h"
#include "kept_descriptors.h"
#include "lock_discovery.h"
#include "open_handles.h"
#include "read_wait.h"

namespace os2 {

namespace {

// Deny-write sharing: an advisory read lock on the whole file, held by this
// open file description until it is closed. Where it cannot be had for
// want of such locks, the open goes on without one.
APIRET take_deny_write_lock(open_handle& handle) {
    struct flock lock = whole_file(F_RDLCK);
    if (fcntl(handle.descriptor, F_OFD_SETLK, &lock) == 0) {
        handle.own_lock = true;
        return NO_ERROR;
    }
    return sharing_violation_or_unlocked(errno);
}

file_change_stamp change_stamp_of(const struct stat& status) {
    constexpr std::int64_t ns_per_s = 1000000000;
    return {static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * ns_per_s + status.st_mtim.tv_nsec,
            static_cast<std::int64_t>(status.st_ctim.tv_sec) * ns_per_s + status.st_ctim.tv_nsec};
}

// A new descriptor of the name, in a new record; null with the error.
open_handle* open_anew(const char* name, ULONG open_mode, APIRET& error) {
    open_handle* const handle = new_open_handle();
    if (handle == nullptr) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    int flags = O_RDONLY | O_NOCTTY | O_NONBLOCK;  // a FIFO opens before its writer
    if (open_mode & OPEN_FLAGS_NOINHERIT) flags |= O_CLOEXEC;
    handle->descriptor = open(name, flags);
    int open_error = errno;
    // Out of descriptors: first give back those kept for locks now gone.
    if (handle->descriptor < 0 && (open_error == EMFILE || open_error == ENFILE) &&
        close_unneeded_kept_descriptors()) {
        handle->descriptor = open(name, flags);
        open_error = errno;
    }
    if (handle->descriptor < 0) {
        delete_open_handle(handle);
        error = error_from_errno(open_error);
        return nullptr;
    }
    return handle;
}

// Fills in what the open learns of the descriptor and takes the lock.
APIRET prepare(open_handle& handle, ULONG open_mode, bool reused) {
    struct stat status;
    if (fstat(handle.descriptor, &status) != 0) return error_from_errno(errno);
    handle.type = status.st_mode & S_IFMT;
    handle.device = status.st_dev;
    handle.inode = status.st_ino;
    handle.at_open = change_stamp_of(status);
    handle.position = 0;  // new, or a kept one reused
    handle.awaits_writer = reused && handle.fifo();
    if (S_ISDIR(status.st_mode)) return ERROR_ACCESS_DENIED;
    if (open_mode & OPEN_SHARE_DENYWRITE) return take_deny_write_lock(handle);
    return NO_ERROR;
}

// A regular file is read at its handle's own position, whoever else shares
// the open file description; anything else from where it stands.
ssize_t read_next(open_handle& handle, void* buffer, ULONG count) {
    if (!handle.regular()) return read(handle.descriptor, buffer, count);
    const ssize_t got = pread(handle.descriptor, buffer, count, static_cast<off_t>(handle.position));
    if (got > 0) handle.position += static_cast<std::uint64_t>(got);
    return got;
}

ULONG handle_type_of(mode_t type) {
    if (S_ISREG(type) || S_ISBLK(type)) return HANDTYPE_FILE;
    if (S_ISCHR(type)) return HANDTYPE_DEVICE;
    return HANDTYPE_PIPE;  // FIFO or socket
}

}  // namespace

APIRET DosOpen(const char* pszFileName, HFILE* phf, ULONG* pulAction, ULONG /*cbFile*/, ULONG /*ulAttribute*/,
               ULONG fsOpenFlags, ULONG fsOpenMode, void* /*peaop2*/) {
    if (pszFileName == nullptr || phf == nullptr) return ERROR_INVALID_PARAMETER;
    // Only opening an existing file for reading is supported.
    if ((fsOpenFlags & ~OPEN_ACTION_OPEN_IF_EXISTS) != OPEN_ACTION_FAIL_IF_NEW ||
        (fsOpenMode & 0x0007) != OPEN_ACCESS_READONLY)
        return ERROR_INVALID_PARAMETER;

    // A descriptor kept for the host's locks must be reused: opening another
    // one and closing it would drop those locks after all.
    open_handle* handle = take_kept_handle(pszFileName);
    const bool reused = handle != nullptr;
    APIRET result = NO_ERROR;
    if (!reused && (handle = open_anew(pszFileName, fsOpenMode, result)) == nullptr) return result;
    result = prepare(*handle, fsOpenMode, reused);
    if (result == NO_ERROR && !enter_open_handle(handle, *phf)) result = ERROR_NOT_ENOUGH_MEMORY;
    if (result != NO_ERROR) {
        release_handle(handle);
        return result;
    }
    if (pulAction != nullptr) *pulAction = FILE_EXISTED;
    return NO_ERROR;
}

APIRET DosRead(HFILE hFile, void* pBuffer, ULONG cbRead, ULONG* pcbActual) {
    *pcbActual = 0;
    open_handle* const handle = open_handle_of(hFile);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    bool waited = false;
    bool await_writer = handle->awaits_writer;
    handle->awaits_writer = false;
    for (;;) {
        const ssize_t got = read_next(*handle, pBuffer, cbRead);
        if (got == 0 && await_writer) {
            await_writer = false;
            if (const APIRET result = wait_for_a_writer(handle->descriptor); result != NO_ERROR)
                return result;
            continue;
        }
        await_writer = false;
        // A FIFO reads as empty until its first writer comes: its first empty
        // read waits for one; after a wait, empty is the end of the data.
        if (got > 0 || (got == 0 && (waited || !handle->fifo()))) {
            *pcbActual = static_cast<ULONG>(got);
            return NO_ERROR;
        }
        if (got < 0 && errno == EINTR) continue;  // a handler of a signal that is not held
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return error_from_errno(errno);
        if (const APIRET result = wait_until_readable(handle->descriptor); result != NO_ERROR) return result;
        waited = true;
    }
}

APIRET DosClose(HFILE hFile) {
    open_handle* const handle = open_handle_of(hFile);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    leave_open_handle(hFile);
    // Linux releases the descriptor even when close reports an error.
    if (release_handle(handle) != 0) return error_from_errno(errno);
    return NO_ERROR;
}

APIRET DosQueryHType(HFILE hFile, ULONG* pType, ULONG* pAttr) {
    const open_handle* const handle = open_handle_of(hFile);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    *pType = handle_type_of(handle->type);
    if (pAttr != nullptr) *pAttr = 0;
    return NO_ERROR;
}

APIRET DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, void* pInfo, ULONG cbInfoBuf) {
    if (ulInfoLevel != change_stamp_level && ulInfoLevel != open_stamp_level) return ERROR_INVALID_LEVEL;
    if (pInfo == nullptr || cbInfoBuf < sizeof(file_change_stamp)) return ERROR_BUFFER_OVERFLOW;
    const open_handle* const handle = open_handle_of(hf);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    file_change_stamp stamp = handle->at_open;
    if (ulInfoLevel == change_stamp_level) {
        struct stat status;
        if (fstat(handle->descriptor, &status) != 0) return error_from_errno(errno);
        stamp = change_stamp_of(status);
    }
    std::memcpy(pInfo, &stamp, sizeof stamp);
    return NO_ERROR;
}

APIRET DosSetRelMaxFH(LONG* pcbReqCount, ULONG* pcbCurMaxFH) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return error_from_errno(errno);
    if (*pcbReqCount != 0 && limit.rlim_cur != RLIM_INFINITY) {
        // A negative request lowers the limit, never below nothing.
        const rlim_t step =
            *pcbReqCount < 0 ? -static_cast<rlim_t>(*pcbReqCount) : static_cast<rlim_t>(*pcbReqCount);
        if (*pcbReqCount < 0 && step > limit.rlim_cur) return ERROR_INVALID_PARAMETER;
        const rlim_t wanted = *pcbReqCount < 0 ? limit.rlim_cur - step : limit.rlim_cur + step;
        if (wanted > limit.rlim_max) return ERROR_NOT_ENOUGH_MEMORY;
        limit.rlim_cur = wanted;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return error_from_errno(errno);
    }
    if (pcbCurMaxFH != nullptr)
        *pcbCurMaxFH = limit.rlim_cur > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(limit.rlim_cur);
    return NO_ERROR;
}

// The descriptors kept for the host's locks are all this layer gives back
// at unload.
void platform_unload() noexcept {
    close_kept_descriptors();
}

}  // namespace os2
