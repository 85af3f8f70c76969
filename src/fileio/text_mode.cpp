// Text mode delivers a stream's bytes with each CR LF pair as one LF. A disk
// file's last byte is dropped when it is 0x1A; a device stream ends at its
// first 0x1A. The result must not depend on how the data is cut into system
// reads, so state crosses fills in two places:
//  - a CR that ends a fill is held back and put in front of the next fill,
//    where it can meet its LF;
//  - a fill that is a lone CR reads one byte ahead to decide it; a byte that
//    is not LF is held for the next fill.
// A disk fill ending in 0x1A reads one byte ahead to learn whether the file
// ends there, and moves the file position back so the next fill sees the
// byte again.
#include "text_mode.h"

#include <cstring>

#include "stream_internal.h"

namespace zantolix {

namespace {

constexpr unsigned char carriage_return = 0x0D;
constexpr unsigned char line_feed = 0x0A;
constexpr unsigned char end_of_file_mark = 0x1A;

bool move_back_one_byte(file_stream& stream) {
    os2::ULONG position = 0;
    if (os2::DosSetFilePtr(stream.handle, -1, os2::FILE_CURRENT, &position) == os2::NO_ERROR)
        return true;
    stream.error = true;
    return false;
}

// Fills the staging buffer with up to `asked` bytes, the held byte first,
// and answers how many of them belong to the data.
std::uint32_t fill_staging(file_stream& stream, std::uint32_t asked) {
    unsigned char* staging = stream.staging_buffer;
    std::uint32_t length = 0;
    if (stream.held_byte != no_held_byte) {
        staging[length++] = static_cast<unsigned char>(stream.held_byte);
        stream.held_byte = no_held_byte;
    }
    if (stream.kind == stream_kind::device_stream && stream.mark_seen) {
        stream.end_of_file = true;
        return length;
    }

    std::uint32_t got = 0;
    if (!stream_system_read(stream, staging + length, asked - length, got)) return 0;
    length += got;
    if (length == 0) {
        stream.end_of_file = true;
        return 0;
    }

    if (stream.kind == stream_kind::device_stream) {
        const void* mark = std::memchr(staging, end_of_file_mark, length);
        if (mark == nullptr) return length;
        stream.mark_seen = true;
        const auto before_mark =
            static_cast<std::uint32_t>(static_cast<const unsigned char*>(mark) - staging);
        if (before_mark == 0) stream.end_of_file = true;
        return before_mark;
    }

    if (staging[length - 1] != end_of_file_mark) return length;
    // A short read does not prove the end of a disk file; the byte after does.
    unsigned char ahead;
    std::uint32_t ahead_got = 0;
    if (!stream_system_read(stream, &ahead, 1, ahead_got)) return 0;
    if (ahead_got == 1) return move_back_one_byte(stream) ? length : 0;
    if (length == 1) {
        stream.end_of_file = true;  // the position stays behind the mark
        return 0;
    }
    // The next fill reads the mark again, alone, and ends there.
    return move_back_one_byte(stream) ? length - 1 : 0;
}

// Moves `length` staged bytes into the stream buffer, CR LF as LF. Only a
// fill that succeeded gets here: stream_fill refuses a stream in error.
std::uint32_t text_translate(file_stream& stream, std::uint32_t length) {
    const unsigned char* in = stream.staging_buffer;
    unsigned char* out = stream.buffer;

    if (length == 1) {
        if (in[0] != carriage_return) {
            out[0] = in[0];
            return 1;
        }
        out[0] = carriage_return;
        if (fill_staging(stream, 1) == 0) {
            stream.end_of_file = false;  // the next fill finds the end again
            return 1;
        }
        if (stream.staging_buffer[0] == line_feed) out[0] = line_feed;
        else stream.held_byte = stream.staging_buffer[0];
        return 1;
    }

    if (in[length - 1] == carriage_return) {
        stream.held_byte = carriage_return;
        --length;
    }
    std::uint32_t placed = 0;
    std::uint32_t next = 0;
    while (next < length) {
        const void* found = std::memchr(in + next, carriage_return, length - next);
        const std::uint32_t block_end =
            found == nullptr ? length
                             : static_cast<std::uint32_t>(static_cast<const unsigned char*>(found) - in);
        std::memcpy(out + placed, in + next, block_end - next);
        placed += block_end - next;
        next = block_end;
        if (next == length) break;
        // A CR in the last place here is followed by the held CR: it stays.
        if (next + 1 < length && in[next + 1] == line_feed) {
            out[placed++] = line_feed;
            next += 2;
        } else {
            out[placed++] = carriage_return;
            next += 1;
        }
    }
    return placed;
}

}  // namespace

std::uint32_t text_fill(file_stream& stream) noexcept {
    const std::uint32_t staged = fill_staging(stream, stream_fill_size);
    if (staged == 0) return 0;
    return text_translate(stream, staged);
}

}  // namespace zantolix
