// Read-only file streams: every file the package reads goes through these.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zantolix {

struct file_stream;

inline constexpr std::size_t stream_buffer_size = 4096;
inline constexpr std::size_t staging_buffer_size = 8192;
// Every fill is one system read of this many bytes at most.
inline constexpr std::size_t stream_fill_size = std::min(stream_buffer_size, staging_buffer_size);
// A name of this many bytes or more, once trailing white space is gone, fails.
inline constexpr std::size_t stream_name_limit = 260;

// Opens an existing file for reading while admitting other readers but not
// writers. mode "r" is text mode, "rb" binary mode. Answers null on failure,
// leaving nothing open.
file_stream* stream_open(const char* name, const char* mode) noexcept;

// Delivers up to count bytes; fewer only at the end of the data or after a
// failure that set the error indicator.
std::uint32_t stream_read(file_stream* stream, void* destination, std::uint32_t count) noexcept;

bool stream_error(const file_stream* stream) noexcept;

// A disk file's size and time stamps, read on the open stream: a reader that
// takes one at open and one after its last read can tell whether the file
// changed meanwhile. A device stream has the same version throughout. False
// when it cannot be read.
struct file_version {
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const file_version&) const = default;
};
bool stream_version(const file_stream* stream, file_version& version) noexcept;

// 0 on success, -1 for a stream that is not open or a failed system close.
// The stream is released either way once it was open.
int stream_close(file_stream* stream) noexcept;

}  // namespace zantolix
