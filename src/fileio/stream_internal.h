// The stream record and the pieces of the stream layer that share it.
#pragma once

#include <cstdint>

#include "../platform/os2/os2_file.h"
#include "file_stream.h"
#include "read_buffer.h"

namespace zantolix {

enum class stream_mode { text, binary };
enum class stream_kind { disk_file, device_stream };

inline constexpr int no_held_byte = -1;

struct file_stream {
    os2::HFILE handle = 0;
    bool handle_open = false;
    stream_mode mode = stream_mode::binary;
    stream_kind kind = stream_kind::disk_file;

    // A disk file as it was at open; its size also tells a read that stops
    // short at or past it that the data has ended.
    os2::file_change_stamp at_open{};
    bool at_open_known = false;
    std::uint64_t position = 0;  // bytes the system has delivered
    bool end_seen = false;       // a disk file's reads have reached its end

    read_buffer buffer;
    std::uint32_t capacity = 0;
    std::uint32_t read_position = 0;  // into buffer
    std::uint32_t waiting = 0;        // bytes in buffer not yet delivered
    int held_byte = no_held_byte;     // text mode: a byte that waits for the next
    bool mark_seen = false;           // text mode: a device stream's 0x1A came
    bool error = false;
};

// Trailing white space off, the length limit checked, one trailing '/'
// dropped. False when the name cannot be opened.
bool prepare_stream_name(const char* name, char (&prepared)[stream_name_limit]) noexcept;

// One system read into destination (stream_fill.cpp, the only caller of
// DosRead). False, with the error indicator set,
// when it fails, or when a held signal that the host acts on came during
// the call and the read did not find the end of the data. A disk file whose
// end was seen answers 0 without asking.
bool stream_system_read(file_stream& stream, void* destination, std::uint32_t count,
                        std::uint32_t& got) noexcept;

}  // namespace zantolix
