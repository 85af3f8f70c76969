#include "stream_internal.h"

namespace zantolix {

bool stream_version(const file_stream* stream, file_version& version) noexcept {
    version = {};
    if (stream == nullptr) return false;
    if (stream->kind == stream_kind::device_stream) return true;
    return os2::DosQueryFileInfo(stream->handle, os2::FIL_CHANGESTAMP, &version, sizeof version) ==
           os2::NO_ERROR;
}

}  // namespace zantolix
