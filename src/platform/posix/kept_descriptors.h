// Closing a descriptor without dropping the host's locks.
//
// A descriptor of a file on which the process holds classic locks
// (lock_discovery.h) is not closed but kept, without a lock of the
// package's own. The next open of the same file by the same process reuses
// it, while the name still opens for reading. Later releases look at a few
// kept descriptors each and close those whose file the process no longer
// locks; when descriptors run out, all of them are looked at. At unload
// those whose lock is gone close, and those whose lock is still held stay
// open: a bounded leak is safer for the host than a dropped lock.
//
// A kept descriptor's number may come to mean something else: the host may
// close descriptors it does not know and open others, which get the same
// numbers. So before a kept descriptor is reused or closed, its number must
// still refer to the open file description that was kept: the same device
// and inode, the same flags, and for a regular file the offset it was given
// when it was kept (its reads use pread, so the offset is free to mark it).
// Otherwise its record goes and the number is left alone.
#pragma once

#include "open_handles.h"

namespace os2 {

// Closes the handle's descriptor, or keeps it when the process holds
// classic locks on its file, or leaves it for another open handle of the
// same file to decide (open_handles.h). The record goes with the
// descriptor. Answers close's result (0, or -1 with errno set); keeping and
// leaving are 0.
int release_handle(open_handle* handle) noexcept;

// The record of a kept descriptor of the file at path, or null. The path is
// looked up only while anything is kept.
open_handle* take_kept_handle(const char* path) noexcept;

// Looks at every kept descriptor and closes those whose lock is gone;
// answers whether any was closed. For when descriptors have run out.
bool close_unneeded_kept_descriptors() noexcept;

// Unload: closes every kept descriptor whose lock is gone.
void close_kept_descriptors() noexcept;

}  // namespace os2
