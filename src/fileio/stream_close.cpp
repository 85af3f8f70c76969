#include "../platform/memory/heap_record.h"
#include "stream_internal.h"

namespace zantolix {

int stream_close(file_stream* stream) noexcept {
    if (stream == nullptr) return -1;
    // The descriptor is gone even when close reports an error, so the stream
    // is released either way: its number may already belong to someone else.
    const os2::APIRET closed = os2::DosClose(stream->handle);
    delete_heap_record(stream);
    return closed == os2::NO_ERROR ? 0 : -1;
}

}  // namespace zantolix
