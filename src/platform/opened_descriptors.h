// What DosOpen learnt about a descriptor: its file type and its change stamp
// at that moment, and where its reads have got to since. The queries that
// follow an open, and DosRead's questions (where does a regular file's next
// read start; must an empty read wait for a FIFO's writer), are answered
// from here instead of asking the kernel again. Every descriptor DosOpen
// hands out is recorded, whatever its number.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "os2_file.h"

namespace os2 {

// False when there was no memory for the record: the open must fail.
bool record_opened(int descriptor, const struct stat& status) noexcept;
void forget_opened(int descriptor) noexcept;

// False for a descriptor not recorded (opened elsewhere): ask the kernel.
bool opened_file_type(int descriptor, mode_t& type) noexcept;  // the S_IFMT bits
bool opened_change_stamp(int descriptor, FILECHANGESTAMP& stamp) noexcept;

// A recorded regular file's own file position: it is read there with pread,
// so that no other user of the open file description (a process forked
// meanwhile) moves it. False for any other descriptor.
bool regular_file_position(int descriptor, std::uint64_t& position) noexcept;
void set_recorded_position(int descriptor, std::uint64_t position) noexcept;

// A kept FIFO descriptor reused by an open reads as ended once the writer it
// had has left, where a new one would wait for the next writer: its first
// read is told to wait for one. take_ answers whether it was, once.
void await_new_writer(int descriptor) noexcept;
bool take_awaiting_writer(int descriptor) noexcept;

FILECHANGESTAMP change_stamp_of(const struct stat& status) noexcept;

}  // namespace os2
