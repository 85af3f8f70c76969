// DosOpen, DosRead, DosClose, DosQueryHType, DosQueryFileInfo and
// DosSetRelMaxFH over POSIX descriptors, and what unload gives back.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errno_map.h"
#include "kept_descriptors.h"
#include "opened_descriptors.h"
#include "../os2/os2_file.h"
#include "read_wait.h"

namespace os2 {

namespace {

int descriptor_of(HFILE handle) { return static_cast<int>(handle); }

// Deny-write sharing: an advisory read lock on the whole file, held by this
// open file description until it is closed. Where it cannot be had for
// want of such locks, the open goes on without one.
APIRET take_deny_write_lock(int descriptor) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (fcntl(descriptor, F_OFD_SETLK, &lock) == 0) return NO_ERROR;
    return sharing_violation_or_unlocked(errno);
}

// The file type the open recorded, or the kernel's answer.
mode_t file_type(int descriptor, const opened_record* record) {
    if (record != nullptr) return record->file_type();
    struct stat status;
    return fstat(descriptor, &status) == 0 ? status.st_mode & S_IFMT : 0;
}

// A regular file is read at its handle's own position, whoever else shares
// the open file description; anything else from where it stands.
ssize_t read_next(int descriptor, opened_record* record, void* buffer, ULONG count) {
    if (record == nullptr || !record->regular()) return read(descriptor, buffer, count);
    const std::uint64_t position = record->position.load(std::memory_order_relaxed);
    const ssize_t got = pread(descriptor, buffer, count, static_cast<off_t>(position));
    if (got > 0)
        record->position.store(position + static_cast<std::uint64_t>(got), std::memory_order_relaxed);
    return got;
}

ULONG handle_type_of(mode_t type) {
    if (S_ISREG(type) || S_ISBLK(type)) return HANDTYPE_FILE;
    if (S_ISCHR(type)) return HANDTYPE_DEVICE;
    return HANDTYPE_PIPE;  // FIFO or socket
}

}  // namespace

APIRET DosOpen(const char* pszFileName, HFILE* phf, ULONG* pulAction, ULONG /*cbFile*/,
               ULONG /*ulAttribute*/, ULONG fsOpenFlags, ULONG fsOpenMode, void* /*peaop2*/) {
    if (pszFileName == nullptr || phf == nullptr) return ERROR_INVALID_PARAMETER;
    // Only opening an existing file for reading is supported.
    if ((fsOpenFlags & ~OPEN_ACTION_OPEN_IF_EXISTS) != OPEN_ACTION_FAIL_IF_NEW ||
        (fsOpenMode & 0x0007) != OPEN_ACCESS_READONLY)
        return ERROR_INVALID_PARAMETER;

    // A descriptor kept for the host's locks must be reused: opening another
    // one and closing it would drop those locks after all.
    int descriptor = take_kept_descriptor(pszFileName);
    const bool reused = descriptor >= 0;
    if (!reused) {
        int flags = O_RDONLY | O_NOCTTY | O_NONBLOCK;  // a FIFO opens before its writer
        if (fsOpenMode & OPEN_FLAGS_NOINHERIT) flags |= O_CLOEXEC;
        descriptor = open(pszFileName, flags);
        int error = errno;
        // Out of descriptors: first give back those kept for locks now gone.
        if (descriptor < 0 && (error == EMFILE || error == ENFILE) &&
            close_unneeded_kept_descriptors()) {
            descriptor = open(pszFileName, flags);
            error = errno;
        }
        if (descriptor < 0) return error_from_errno(error);
    }

    struct stat status;
    APIRET result = NO_ERROR;
    if (fstat(descriptor, &status) != 0)
        result = error_from_errno(errno);
    else if (S_ISDIR(status.st_mode))
        result = ERROR_ACCESS_DENIED;
    else if (fsOpenMode & OPEN_SHARE_DENYWRITE)
        result = take_deny_write_lock(descriptor);
    opened_record* const record = result == NO_ERROR ? record_opened(descriptor, status) : nullptr;
    if (result == NO_ERROR && record == nullptr) result = ERROR_NOT_ENOUGH_MEMORY;
    if (record != nullptr && reused && S_ISFIFO(status.st_mode))
        record->awaits_writer.store(true, std::memory_order_relaxed);
    if (result != NO_ERROR) {
        release_descriptor(descriptor);
        return result;
    }
    *phf = static_cast<HFILE>(descriptor);
    if (pulAction != nullptr) *pulAction = FILE_EXISTED;
    return NO_ERROR;
}

APIRET DosRead(HFILE hFile, void* pBuffer, ULONG cbRead, ULONG* pcbActual) {
    const int descriptor = descriptor_of(hFile);
    *pcbActual = 0;
    opened_record* const record = find_opened(descriptor);  // once for the whole read
    bool waited = false;
    bool await_writer = record != nullptr && record->awaits_writer.load(std::memory_order_relaxed) &&
                        record->awaits_writer.exchange(false, std::memory_order_relaxed);
    for (;;) {
        const ssize_t got = read_next(descriptor, record, pBuffer, cbRead);
        if (got == 0 && await_writer) {
            await_writer = false;
            if (const APIRET result = wait_for_a_writer(descriptor); result != NO_ERROR) return result;
            continue;
        }
        await_writer = false;
        // A FIFO reads as empty until its first writer comes: its first empty
        // read waits for one; after a wait, empty is the end of the data.
        if (got > 0 || (got == 0 && (waited || !S_ISFIFO(file_type(descriptor, record))))) {
            *pcbActual = static_cast<ULONG>(got);
            return NO_ERROR;
        }
        if (got < 0 && errno == EINTR) continue;  // a handler of a signal that is not held
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return error_from_errno(errno);
        if (const APIRET result = wait_until_readable(descriptor); result != NO_ERROR) return result;
        waited = true;
    }
}

APIRET DosClose(HFILE hFile) {
    forget_opened(descriptor_of(hFile));
    // Linux releases the descriptor even when close reports an error.
    if (release_descriptor(descriptor_of(hFile)) != 0) return error_from_errno(errno);
    return NO_ERROR;
}

APIRET DosQueryHType(HFILE hFile, ULONG* pType, ULONG* pAttr) {
    const mode_t type = file_type(descriptor_of(hFile), find_opened(descriptor_of(hFile)));
    if (type == 0) return error_from_errno(errno);
    *pType = handle_type_of(type);
    if (pAttr != nullptr) *pAttr = 0;
    return NO_ERROR;
}

APIRET DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, void* pInfo, ULONG cbInfoBuf) {
    if (ulInfoLevel != change_stamp_level && ulInfoLevel != open_stamp_level) return ERROR_INVALID_LEVEL;
    if (pInfo == nullptr || cbInfoBuf < sizeof(file_change_stamp)) return ERROR_BUFFER_OVERFLOW;
    file_change_stamp stamp;
    const opened_record* record = ulInfoLevel == open_stamp_level ? find_opened(descriptor_of(hf)) : nullptr;
    if (record != nullptr) {
        stamp = record->stamp();
    } else {
        struct stat status;
        if (fstat(descriptor_of(hf), &status) != 0) return error_from_errno(errno);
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
        const rlim_t step = *pcbReqCount < 0 ? -static_cast<rlim_t>(*pcbReqCount)
                                             : static_cast<rlim_t>(*pcbReqCount);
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

// The descriptors kept for the host's locks are all this layer holds
// past a call.
void platform_unload() noexcept {
    close_kept_descriptors();
}

}  // namespace os2
