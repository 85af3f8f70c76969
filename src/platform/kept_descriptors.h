// Closing a descriptor without dropping the host's locks.
//
// Linux releases every classic (process-owned) fcntl lock that a process
// holds on a file as soon as the process closes any descriptor of that file.
// A package running inside the host must not do that to it, so a descriptor
// of a file on which the process holds such a lock is not closed but kept,
// without a lock of the package's own, and reused by the next open of the
// same file. It is closed by the first later release of any descriptor once
// the process no longer holds a lock on its file, or at unload.
#pragma once

namespace os2 {

// Closes the descriptor, or keeps it when the process holds classic locks on
// its file. Answers close's result (0, or -1 with errno set); keeping is 0.
int release_descriptor(int descriptor) noexcept;

// A kept descriptor of the file at path, moved back to its start, or -1.
// The path is looked up only while anything is kept.
int take_kept_descriptor(const char* path) noexcept;

// Unload: closes every kept descriptor.
void close_kept_descriptors() noexcept;

}  // namespace os2
