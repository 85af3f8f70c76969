// What DosOpen learnt about a descriptor: its file type and its change stamp
// at that moment, and where its reads have got to since. The queries that
// follow an open, and DosRead's questions (must an empty read wait for a
// FIFO's writer; has a read reached the file's end), are answered from here
// instead of asking the kernel again.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "os2_file.h"

namespace os2 {

void record_opened(int descriptor, const struct stat& status) noexcept;
void forget_opened(int descriptor) noexcept;

// False for a descriptor not recorded (opened elsewhere, or a number past
// the table's end): ask the kernel.
bool opened_file_type(int descriptor, mode_t& type) noexcept;  // the S_IFMT bits
bool opened_change_stamp(int descriptor, FILECHANGESTAMP& stamp) noexcept;

// A recorded descriptor's file position follows its reads and moves. After
// a read: whether it found the end of the data (read_found_end; for a
// descriptor not recorded, or not of a regular file, only an empty read).
bool read_found_end_on(int descriptor, ULONG asked, ULONG got) noexcept;
void set_recorded_position(int descriptor, std::uint64_t position) noexcept;

FILECHANGESTAMP change_stamp_of(const struct stat& status) noexcept;

}  // namespace os2
