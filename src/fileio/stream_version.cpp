/*
 * Compares a fresh stamp, taken through the handle, with the one stream_open stored, so it has to
 * run before stream_close.
 */
#include "stream_internal.h"

namespace zantolix {

bool stream_unchanged(const file_stream* stream) noexcept {
    if (stream == nullptr) return false;
    if (stream->kind == stream_kind::device_stream) return true;
    os2::file_change_stamp now{};
    return stream->at_open_known &&
           os2::DosQueryFileInfo(stream->handle, os2::change_stamp_level, &now, sizeof now) ==
               os2::NO_ERROR &&
           now == stream->at_open;
}

}  // namespace zantolix
