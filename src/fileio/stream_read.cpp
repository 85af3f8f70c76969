#include <algorithm>
#include <cstring>

#include "stream_internal.h"
#include "text_mode.h"

namespace zantolix {

namespace {

// Reads and, in text mode, translates up to `room` bytes into destination;
// answers how many were placed there.
std::uint32_t fill_into(file_stream& stream, unsigned char* destination, std::uint32_t room) {
    if (stream.error) return 0;
    if (stream.mode == stream_mode::text) return text_fill(stream, destination, room);
    std::uint32_t got = 0;
    stream_system_read(stream, destination, room, got);
    return got;
}

// Refills the emptied stream buffer; answers the bytes now waiting there.
std::uint32_t refill(file_stream& stream) {
    stream.read_position = 0;
    stream.waiting = fill_into(stream, stream.buffer.get(), stream.capacity);
    return stream.waiting;
}

}  // namespace

std::uint32_t stream_read(file_stream* stream, void* destination, std::uint32_t count) noexcept {
    if (stream == nullptr || stream->error) return 0;
    auto* out = static_cast<unsigned char*>(destination);
    std::uint32_t delivered = 0;
    while (delivered < count) {
        if (stream->waiting > 0) {
            const std::uint32_t moved = std::min(stream->waiting, count - delivered);
            std::memcpy(out + delivered, stream->buffer.get() + stream->read_position, moved);
            stream->read_position += moved;
            stream->waiting -= moved;
            delivered += moved;
            continue;
        }
        const std::uint32_t wanted = count - delivered;
        if (wanted < stream->capacity) {
            if (refill(*stream) == 0) break;
            continue;
        }
        // A caller's block that holds a buffer's worth is filled straight,
        // without passing through the buffer.
        const std::uint32_t got = fill_into(*stream, out + delivered, std::min(wanted, stream_fill_limit));
        if (got == 0) break;
        delivered += got;
    }
    return delivered;
}

std::uint32_t stream_read_in_place(file_stream* stream, const unsigned char*& data) noexcept {
    data = nullptr;
    if (stream == nullptr || stream->error) return 0;
    if (stream->waiting == 0 && refill(*stream) == 0) return 0;
    data = stream->buffer.get() + stream->read_position;
    const std::uint32_t count = stream->waiting;
    stream->read_position += count;
    stream->waiting = 0;
    return count;
}

std::uint32_t stream_block_size(const file_stream* stream) noexcept {
    return stream == nullptr ? stream_buffer_minimum : stream->capacity;
}

bool stream_error(const file_stream* stream) noexcept {
    return stream != nullptr && stream->error;
}

}  // namespace zantolix
