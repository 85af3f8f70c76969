#include "stream_internal.h"

namespace zantolix {

bool stream_version(const file_stream* stream, file_version& version) noexcept {
    version = {};
    if (stream == nullptr) return false;
    if (stream->kind == stream_kind::device_stream) return true;
    os2::FILECHANGESTAMP stamp{};
    if (os2::DosQueryFileInfo(stream->handle, os2::FIL_CHANGESTAMP, &stamp, sizeof stamp) !=
        os2::NO_ERROR)
        return false;
    version = {stamp.size, stamp.modified_ns, stamp.changed_ns};
    return true;
}

}  // namespace zantolix
