// Read-only file streams: every file the package reads goes through these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zantolix {

struct file_stream;

// A system read asks for this many bytes at most.
inline constexpr std::uint32_t stream_fill_limit = 128 * 1024;
// A disk file's buffer holds the file and one byte more, so that one read
// shows its end, but no less than this and no more than a fill; a device
// stream's holds a fill.
inline constexpr std::uint32_t stream_buffer_minimum = 4096;
// A name of this many bytes or more, once trailing white space is gone, fails.
inline constexpr std::size_t stream_name_limit = 260;

// Opens an existing file for reading while admitting other readers but not
// writers. mode "r" is text mode, "rb" binary mode. Answers null on failure,
// leaving nothing open.
file_stream* stream_open(const char* name, const char* mode) noexcept;

// Delivers up to count bytes; fewer only at the end of the data or after a
// failure that set the error indicator.
std::uint32_t stream_read(file_stream* stream, void* destination, std::uint32_t count) noexcept;

// Delivers the next bytes where they lie in the stream's buffer, without a
// copy: points data at them and answers how many, 0 only at the end of the
// data or after a failure. They stay valid until the stream is next read.
std::uint32_t stream_read_in_place(file_stream* stream, const unsigned char*& data) noexcept;

// The block size that suits a reader of this stream: a read of at least
// this many bytes into an emptied buffer goes straight to the caller.
std::uint32_t stream_block_size(const file_stream* stream) noexcept;

bool stream_error(const file_stream* stream) noexcept;

// Whether a disk file still has the size and time stamps it had at open, so
// that what was read is one version of it. Always true for a device stream;
// false when that cannot be told.
bool stream_unchanged(const file_stream* stream) noexcept;

// 0 on success, -1 for a stream that is not open or a failed system close.
// The stream is released either way once it was open.
int stream_close(file_stream* stream) noexcept;

}  // namespace zantolix
