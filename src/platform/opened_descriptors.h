// What DosOpen learnt about a descriptor: its file type and its change stamp
// at that moment. The queries that follow an open, and DosRead's question
// whether an empty read must wait for a FIFO's writer, are answered from
// here instead of asking the kernel again.
#pragma once

#include <sys/stat.h>

#include "os2_file.h"

namespace os2 {

void record_opened(int descriptor, const struct stat& status) noexcept;
void forget_opened(int descriptor) noexcept;

// False for a descriptor not recorded (opened elsewhere, or a number past
// the table's end): ask the kernel.
bool opened_file_type(int descriptor, mode_t& type) noexcept;  // the S_IFMT bits
bool opened_change_stamp(int descriptor, FILECHANGESTAMP& stamp) noexcept;

FILECHANGESTAMP change_stamp_of(const struct stat& status) noexcept;

}  // namespace os2
