#include <cstring>

#include "stream_internal.h"
#include "text_mode.h"

namespace zantolix {

bool stream_system_read(file_stream& stream, void* destination, std::uint32_t count,
                        std::uint32_t& got) noexcept {
    got = 0;
    if (count == 0) return true;
    if (os2::DosRead(stream.handle, destination, count, &got) != os2::NO_ERROR) {
        stream.error = true;
        got = 0;
        return false;
    }
    return true;
}

std::uint32_t stream_fill(file_stream& stream) noexcept {
    stream.read_position = 0;
    stream.waiting = 0;
    if (stream.error) return 0;
    if (stream.mode == stream_mode::text) {
        stream.waiting = text_fill(stream);
        return stream.waiting;
    }
    // Binary bytes need no translation and go straight into the stream buffer.
    std::uint32_t got = 0;
    if (!stream_system_read(stream, stream.buffer, stream_fill_size, got)) return 0;
    if (got == 0) stream.end_of_file = true;
    stream.waiting = got;
    return got;
}

std::uint32_t stream_read(file_stream* stream, void* destination, std::uint32_t count) noexcept {
    if (stream == nullptr || count == 0 || stream->error) return 0;
    auto* out = static_cast<unsigned char*>(destination);
    std::uint32_t delivered = 0;
    while (delivered < count) {
        if (stream->waiting == 0) {
            if (stream_fill(*stream) == 0) break;
        }
        const std::uint32_t moved = std::min(stream->waiting, count - delivered);
        std::memcpy(out + delivered, stream->buffer + stream->read_position, moved);
        stream->read_position += moved;
        stream->waiting -= moved;
        delivered += moved;
        if (stream->error) break;
    }
    return delivered;
}

bool stream_error(const file_stream* stream) noexcept {
    return stream != nullptr && stream->error;
}

}  // namespace zantolix
