// Closing a descriptor without dropping the host's locks.
//
// Linux releases every classic (process-owned) fcntl lock that a process
// holds on a file as soon as the process closes any descriptor of that file.
// A package running inside the host must not do that to it, so a descriptor
// of a file on which the process holds such a lock is not closed but kept,
// without a lock of the package's own. The next open of the same regular
// file by the same process reuses it, while the name still opens for
// reading. Later releases look at a few kept descriptors each and close
// those whose file the process no longer locks; when descriptors run out,
// all of them are looked at. At unload those whose lock is gone close, and
// those whose lock is still held stay open: a bounded leak is safer for the
// host than a dropped lock.
#pragma once

namespace os2 {

// Closes the descriptor, or keeps it when the process holds classic locks on
// its file. Answers close's result (0, or -1 with errno set); keeping is 0.
int release_descriptor(int descriptor) noexcept;

// A kept descriptor of the regular file at path, or -1. The path is looked
// up only while anything is kept.
int take_kept_descriptor(const char* path) noexcept;

// Looks at every kept descriptor and closes those whose lock is gone;
// answers whether any was closed. For when descriptors have run out.
bool close_unneeded_kept_descriptors() noexcept;

// Unload: closes every kept descriptor whose lock is gone.
void close_kept_descriptors() noexcept;

}  // namespace os2
