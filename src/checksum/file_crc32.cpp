#include "../fileio/file_stream.h"
#include "crc32.h"

namespace zantolix {

std::uint32_t file_crc32(const char* name) noexcept {
    file_stream* stream = stream_open(name, "r");
    if (stream == nullptr) return 0;
    // Folded where the stream's fills put the bytes, a fill at a time.
    std::uint32_t crc = 0;
    const unsigned char* bytes;
    while (const std::uint32_t count = stream_read_in_place(stream, bytes)) crc = crc32(crc, bytes, count);
    // A checksum of part of the file, or of no one version of a file that
    // changed while it was read, would look valid and not be: such a file
    // answers as one that cannot be read.
    const bool failed = stream_error(stream) || !stream_unchanged(stream);
    stream_close(stream);
    return failed ? 0 : crc;
}

}  // namespace zantolix
