#include "stream_registry.h"

#include "../platform/plain_lock.h"
#include "stream_internal.h"

namespace zantolix {

namespace {

os2::plain_lock registry_mutex;
file_stream* newest = nullptr;

bool is_member(const file_stream* stream) {
    for (const file_stream* each = newest; each != nullptr; each = each->older)
        if (each == stream) return true;
    return false;
}

void unlink(file_stream* stream) {
    if (stream->newer != nullptr) stream->newer->older = stream->older;
    else newest = stream->older;
    if (stream->older != nullptr) stream->older->newer = stream->newer;
    stream->older = stream->newer = nullptr;
}

}  // namespace

void registry_add(file_stream* stream) noexcept {
    os2::plain_guard lock(registry_mutex);
    stream->newer = nullptr;
    stream->older = newest;
    if (newest != nullptr) newest->newer = stream;
    newest = stream;
}

bool registry_remove(file_stream* stream) noexcept {
    if (stream == nullptr) return false;
    os2::plain_guard lock(registry_mutex);
    if (!is_member(stream)) return false;
    unlink(stream);
    return true;
}

std::size_t registered_stream_count() noexcept {
    os2::plain_guard lock(registry_mutex);
    std::size_t count = 0;
    for (const file_stream* each = newest; each != nullptr; each = each->older) ++count;
    return count;
}

void close_registered_streams() noexcept {
    for (;;) {
        file_stream* stream;
        {
            os2::plain_guard lock(registry_mutex);
            stream = newest;
            if (stream == nullptr) return;
        }
        // A failed close still releases the stream, so this always ends.
        stream_close(stream);
    }
}

}  // namespace zantolix
