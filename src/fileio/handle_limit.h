#pragma once

#include "../platform/os2/os2_file.h"

namespace zantolix {

inline constexpr os2::LONG handle_limit_step = 64;

// Runs a file-system call; when it runs out of file handles, raises the
// process's limit by 64 and, if that worked, runs it once more. The limit is
// never lowered again.
template <class FileSystemCall>
os2::APIRET retry_after_raising_handle_limit(FileSystemCall call) {
    const os2::APIRET first = call();
    if (first != os2::ERROR_TOO_MANY_OPEN_FILES) return first;
    os2::LONG more = handle_limit_step;
    os2::ULONG new_maximum = 0;
    if (os2::DosSetRelMaxFH(&more, &new_maximum) != os2::NO_ERROR) return first;
    return call();
}

}  // namespace zantolix
