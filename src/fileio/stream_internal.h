// The stream record and the pieces of the stream layer that share it.
#pragma once

#include <cstdint>

#include "../platform/os2_file.h"
#include "file_stream.h"

namespace zantolix {

enum class stream_mode { text, binary };
enum class stream_kind { disk_file, device_stream };

inline constexpr int no_held_byte = -1;

struct file_stream {
    file_stream* older = nullptr;  // stream registry links
    file_stream* newer = nullptr;

    os2::HFILE handle = 0;
    bool handle_open = false;
    stream_mode mode = stream_mode::binary;
    stream_kind kind = stream_kind::disk_file;
    char full_name[os2::CCHMAXPATH] = {};

    std::uint32_t read_position = 0;  // into buffer
    std::uint32_t waiting = 0;        // bytes in buffer not yet delivered
    int held_byte = no_held_byte;
    bool mark_seen = false;
    bool error = false;
    bool end_of_file = false;

    unsigned char buffer[stream_buffer_size];
    unsigned char staging_buffer[staging_buffer_size];
};

// Trailing white space off, the length limit checked, one trailing '/'
// dropped. False when the name cannot be opened.
bool prepare_stream_name(const char* name, char (&prepared)[stream_name_limit]) noexcept;

// Refills the empty stream buffer; answers the number of bytes now waiting
// there, 0 when there is nothing more (look at the indicators).
std::uint32_t stream_fill(file_stream& stream) noexcept;

// One system read into destination. False, with the error indicator set,
// when it fails.
bool stream_system_read(file_stream& stream, void* destination, std::uint32_t count,
                        std::uint32_t& got) noexcept;

}  // namespace zantolix
