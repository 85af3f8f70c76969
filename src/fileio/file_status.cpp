/*
 * Looks a path up without opening it, trying again once if file handles ran out; size is written
 * only on success, so a caller must test the answer first.
 */
#include "file_status.h"

#include "../platform/os2/os2_file.h"
#include "handle_limit.h"

namespace zantolix {

bool file_status(const char* path, std::int32_t& size) noexcept {
    using namespace os2;
    if (path == nullptr) return false;
    FILESTATUS3 info{};
    const APIRET queried = retry_after_raising_handle_limit(
        [&] { return DosQueryPathInfo(path, FIL_STANDARD, &info, sizeof info); });
    if (queried != NO_ERROR) return false;
    size = static_cast<std::int32_t>(info.cbFile);  // 2^31 and more read as negative
    return true;
}

}  // namespace zantolix
