// Text mode delivers a stream's bytes with each CR LF pair as one LF. A disk
// file's last byte is dropped when it is 0x1A; a device stream ends at its
// first 0x1A. The result must not depend on how the data is cut into system
// reads: a fill's last byte that its successor decides (a CR, which may meet
// an LF, or a disk file's 0x1A, which may be the last byte) waits in the
// held byte, unless the read reached the end of the data.
#include "text_mode.h"

#include <cstring>

#include "stream_internal.h"
#include "text_kernel.h"

namespace zantolix {

namespace {

constexpr unsigned char carriage_return = 0x0D;
constexpr unsigned char end_of_file_mark = 0x1A;

}  // namespace

std::uint32_t text_fill(file_stream& stream, unsigned char* out, std::uint32_t room) noexcept {
    const bool disk = stream.kind == stream_kind::disk_file;
    for (;;) {
        std::uint32_t length = 0;
        if (stream.held_byte != no_held_byte) {
            out[length++] = static_cast<unsigned char>(stream.held_byte);
            stream.held_byte = no_held_byte;
        }
        bool at_end = stream.mark_seen;
        if (!at_end) {
            std::uint32_t got = 0;
            if (!stream_system_read(stream, out + length, room - length, got)) return 0;
            at_end = got == 0 || stream.end_seen;
            if (!disk) {
                if (const void* mark = std::memchr(out + length, end_of_file_mark, got)) {
                    stream.mark_seen = at_end = true;
                    got =
                        static_cast<std::uint32_t>(static_cast<const unsigned char*>(mark) - (out + length));
                }
            }
            length += got;
        }
        if (length == 0) return 0;

        const unsigned char last = out[length - 1];
        if (!at_end && (last == carriage_return || (disk && last == end_of_file_mark))) {
            stream.held_byte = last;
            --length;
        } else if (at_end && disk && last == end_of_file_mark) {
            --length;
        }
        const std::uint32_t placed = text_translate(out, length);
        if (placed > 0 || at_end) return placed;
    }
}

}  // namespace zantolix
