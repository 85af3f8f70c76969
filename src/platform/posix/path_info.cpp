// DosQueryPathInfo over getcwd(3) and stat(2).
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "../call_scope/call_directory.h"
#include "../os2/os2_file.h"
#include "errno_map.h"

namespace os2 {

namespace {

// The current directory into a buffer of CCHMAXPATH bytes; errno when it
// does not fit or cannot be read.
APIRET read_directory(char* path, std::size_t capacity) {
    if (getcwd(path, capacity) != nullptr) return NO_ERROR;
    return errno == ERANGE ? ERROR_BUFFER_OVERFLOW : error_from_errno(errno);
}

// An absolute name stays as it is; a relative one is put behind the current
// directory, read once a call. The name itself is opened as it is, relative
// to the current directory as the kernel resolves it: the full name serves
// the length rule, and needs no search permission above that directory.
APIRET query_full_name(const char* name, char* out, ULONG capacity) {
    const std::size_t name_length = std::strlen(name);
    if (name[0] == '/') {
        if (name_length + 1 > capacity) return ERROR_BUFFER_OVERFLOW;
        std::memcpy(out, name, name_length + 1);
        return NO_ERROR;
    }
    char own[CCHMAXPATH];
    const char* directory = own;
    if (zantolix::call_directory* call = zantolix::current_call_directory) {
        if (!call->read) {
            call->error = read_directory(call->path, sizeof call->path);
            call->read = true;
        }
        if (call->error != NO_ERROR) return call->error;
        directory = call->path;
    } else if (const APIRET error = read_directory(own, sizeof own); error != NO_ERROR) {
        return error;
    }
    const std::size_t directory_length = std::strlen(directory);
    const bool needs_slash = directory_length == 0 || directory[directory_length - 1] != '/';
    const std::size_t total = directory_length + (needs_slash ? 1 : 0) + name_length;
    if (total + 1 > capacity) return ERROR_BUFFER_OVERFLOW;
    std::memcpy(out, directory, directory_length);
    if (needs_slash) out[directory_length] = '/';
    std::memcpy(out + total - name_length, name, name_length + 1);
    return NO_ERROR;
}

APIRET query_standard(const char* name, void* buffer, ULONG capacity) {
    if (capacity < sizeof(FILESTATUS3)) return ERROR_BUFFER_OVERFLOW;
    struct stat status;
    if (stat(name, &status) != 0) return error_from_errno(errno);
    // Only the size and attributes are filled in; the time stamps stay zero.
    FILESTATUS3 info{};
    info.cbFile = static_cast<ULONG>(static_cast<unsigned long long>(status.st_size));
    info.cbFileAlloc = static_cast<ULONG>(static_cast<unsigned long long>(status.st_blocks) * 512u);
    info.attrFile = S_ISDIR(status.st_mode) ? FILE_DIRECTORY : FILE_NORMAL;
    std::memcpy(buffer, &info, sizeof info);
    return NO_ERROR;
}

}  // namespace

APIRET DosQueryPathInfo(const char* pszPathName, ULONG ulInfoLevel, void* pInfoBuf, ULONG cbInfoBuf) {
    if (pszPathName == nullptr || pInfoBuf == nullptr) return ERROR_INVALID_PARAMETER;
    switch (ulInfoLevel) {
    case FIL_QUERYFULLNAME: return query_full_name(pszPathName, static_cast<char*>(pInfoBuf), cbInfoBuf);
    case FIL_STANDARD: return query_standard(pszPathName, pInfoBuf, cbInfoBuf);
    default: return ERROR_INVALID_LEVEL;
    }
}

}  // namespace os2
