#include "../fileio/file_stream.h"
#include "crc32.h"

namespace zantolix {

inline constexpr std::uint32_t file_crc32_block_size = 256;

std::uint32_t file_crc32(const char* name) noexcept {
    std::uint32_t crc = 0xFFFFFFFFu;
    file_stream* stream = stream_open(name, "r");
    if (stream == nullptr) return crc ^ 0xFFFFFFFFu;

    // A file truncated, rewritten or grown while it is read would give a
    // checksum of no version of it.
    file_version at_open{}, at_end{};
    const bool versioned = stream_version(stream, at_open);

    unsigned char block[file_crc32_block_size];
    std::uint32_t got;
    do {
        got = stream_read(stream, block, sizeof block);
        crc = crc32_update(crc, block, got);
    } while (got == sizeof block);
    // A checksum of part of the file would look valid and not be; a failed
    // read answers as a file that cannot be read.
    const bool failed = stream_error(stream) || !versioned || !stream_version(stream, at_end) ||
                        at_end != at_open;
    stream_close(stream);
    return failed ? 0 : crc ^ 0xFFFFFFFFu;
}

}  // namespace zantolix
