// Whether the process holds classic (process-owned) fcntl locks on a file.
//
// Linux releases every classic lock a process holds on a file as soon as
// the process closes any descriptor of that file, so a descriptor is closed
// only once this says no. One F_OFD_GETLK query answers the common cases:
// no lock at all, or the process's own lock first. A lock of another owner
// may hide one of the process's behind it; then the fdinfo of the process's
// descriptors tells, read with a small fixed buffer.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

namespace os2 {

// A lock request for the whole file.
struct flock whole_file(short type) noexcept;

// The process's id, asked of the kernel once a call needs it, and once only.
class own_pid {
public:
    pid_t get() noexcept;

private:
    pid_t pid_ = 0;
};

// What one sweep over kept descriptors has learnt: after a complete scan,
// every inode the process locks has a witness, so an inode without one is
// not locked, and the sweep scans once, not once for each.
struct sweep_knowledge {
    bool scanned_all = false;
};

// Whether the process holds classic locks on the descriptor's file, whose
// inode is given. "Cannot tell" answers true: a descriptor kept a little
// longer costs less than a dropped lock. Without may_look_behind, a lock of
// another owner answers true without reading any fdinfo.
bool process_holds_locks(int descriptor, ino_t inode, own_pid& self, sweep_knowledge& known,
                         bool may_look_behind = true) noexcept;

// Gives up the package's own lock of the open file description, leaving the
// process's classic locks alone.
void drop_own_lock(int descriptor) noexcept;

// The descriptors that listed the process's locks at the last scan serve
// later questions; they go when nothing is kept.
void forget_lock_witnesses() noexcept;

}  // namespace os2
