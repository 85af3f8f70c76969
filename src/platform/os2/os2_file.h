// The OS/2 file-system calls the file layer is written against, with their
// names, arguments and error numbers. One implementation maps them onto POSIX
// (platform/posix); the unit tests link a scripted stand-in instead.
#pragma once

#include <cstdint>

namespace os2 {

using ULONG = std::uint32_t;
using LONG = std::int32_t;
using USHORT = std::uint16_t;
using APIRET = ULONG;
using HFILE = ULONG;

// Error numbers.
inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
inline constexpr APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr APIRET ERROR_ACCESS_DENIED = 5;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr APIRET ERROR_READ_FAULT = 30;
inline constexpr APIRET ERROR_GEN_FAILURE = 31;
inline constexpr APIRET ERROR_SHARING_VIOLATION = 32;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_INTERRUPT = 95;
inline constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
inline constexpr APIRET ERROR_INVALID_LEVEL = 124;
inline constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;

// DosOpen: open action, open mode, attribute.
inline constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
inline constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
inline constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
inline constexpr ULONG OPEN_SHARE_DENYWRITE = 0x0020;
inline constexpr ULONG OPEN_FLAGS_NOINHERIT = 0x0080;
inline constexpr ULONG OPEN_FLAGS_FAIL_ON_ERROR = 0x2000;
inline constexpr ULONG FILE_NORMAL = 0x0000;
inline constexpr ULONG FILE_DIRECTORY = 0x0010;
inline constexpr ULONG FILE_EXISTED = 1;

// DosQueryHType handle types (low byte of the type).
inline constexpr ULONG HANDTYPE_FILE = 0x0000;
inline constexpr ULONG HANDTYPE_DEVICE = 0x0001;
inline constexpr ULONG HANDTYPE_PIPE = 0x0002;

// DosQueryPathInfo levels.
inline constexpr ULONG FIL_STANDARD = 1;
inline constexpr ULONG FIL_QUERYFULLNAME = 5;

// DosQueryFileInfo levels of this layer's own, which OS/2 does not have:
// the size and the time stamps of an open file, to the nanosecond, that
// tell whether it changed; and the same as they were when DosOpen opened
// the handle. Both fill a file_change_stamp.
inline constexpr ULONG change_stamp_level = 0x100;
inline constexpr ULONG open_stamp_level = 0x101;

// Longest full name with its NUL.
inline constexpr ULONG CCHMAXPATH = 260;

struct FDATE {
    USHORT packed;
};
struct FTIME {
    USHORT packed;
};

// Standard file information, 24 bytes as on OS/2.
struct FILESTATUS3 {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
};
static_assert(sizeof(FILESTATUS3) == 24);

struct file_change_stamp {
    std::uint64_t size;
    std::int64_t modified_ns;
    std::int64_t changed_ns;
    bool operator==(const file_change_stamp&) const = default;
};

APIRET DosOpen(const char* pszFileName, HFILE* phf, ULONG* pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, void* peaop2);
APIRET DosRead(HFILE hFile, void* pBuffer, ULONG cbRead, ULONG* pcbActual);
APIRET DosClose(HFILE hFile);
APIRET DosQueryHType(HFILE hFile, ULONG* pType, ULONG* pAttr);
APIRET DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, void* pInfo, ULONG cbInfoBuf);
APIRET DosQueryPathInfo(const char* pszPathName, ULONG ulInfoLevel, void* pInfoBuf, ULONG cbInfoBuf);
APIRET DosSetRelMaxFH(LONG* pcbReqCount, ULONG* pcbCurMaxFH);

// This layer's own: at unload, once every stream has closed, gives back
// what the implementation still holds for the process.
void platform_unload() noexcept;

}  // namespace os2
