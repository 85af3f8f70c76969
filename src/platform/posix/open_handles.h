// One record for each descriptor this layer opened: what DosOpen learnt
// about it, where its reads have got to, and what keeping it for the host's
// locks needs. The record goes wherever the descriptor goes: from DosOpen to
// the handle table, and at DosClose to the kept list (kept_descriptors.h) or
// to the close. So a close never needs memory of its own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

#include "../os2/os2_file.h"

namespace os2 {

struct open_handle {
    int descriptor = -1;
    mode_t type = 0;  // S_IFMT bits
    dev_t device = 0;
    ino_t inode = 0;
    file_change_stamp at_open{};
    // A regular file is read with pread at its handle's own position, so
    // that no other user of the open file description (a process forked
    // meanwhile) moves it.
    std::uint64_t position = 0;
    // A kept FIFO descriptor reused by an open reads as ended once the writer
    // it had has left, where a new one would wait for the next writer: its
    // first read waits for one.
    bool awaits_writer = false;
    // Holds this layer's deny-write lock (an OFD read lock on the whole file).
    bool own_lock = false;

    // Known while the descriptor is kept: how to tell that its number still
    // refers to the open file description that was kept.
    pid_t keeper = 0;              // a process forked from the keeper has a copy it must not reuse
    int status_flags = 0;          // F_GETFL
    int descriptor_flags = 0;      // F_GETFD
    std::int64_t offset_tag = -1;  // a regular file's offset, set at keep; -1 when none

    open_handle* next = nullptr;  // in the kept list, or among the deferred
    // Handles of the same file closed while this one still held its lock:
    // their descriptors wait for this one's close, which decides for all.
    open_handle* deferred = nullptr;
    // The list of entered handles that hold an own lock, and the thread
    // that entered the handle.
    bool in_locked_list = false;
    const void* owner = nullptr;
    open_handle* locked_newer = nullptr;
    open_handle* locked_older = nullptr;

    bool regular() const noexcept { return S_ISREG(type); }
    bool fifo() const noexcept { return S_ISFIFO(type); }
};

// A new record from malloc, not yet in the table; null without memory.
open_handle* new_open_handle() noexcept;
void delete_open_handle(open_handle* handle) noexcept;

// Enters an opened record in the table and answers its handle; false when
// the table could not grow.
bool enter_open_handle(open_handle* handle, HFILE& entered) noexcept;

// The record of an entered handle, or null for one that is not open.
open_handle* open_handle_of(HFILE handle) noexcept;

// Takes the record out of the table: the handle is closed from here on.
void leave_open_handle(HFILE handle) noexcept;

// Leaves the list of handles that hold an own lock. When another handle of
// the same file that the same thread opened (a compare of a file with
// itself) still holds one, this one's descriptor (and those deferred to
// it) are deferred to that one, which the thread closes before its call
// answers, and the answer is true: closing them now could drop the host's
// locks, and the other's lock would hide them from the question. Otherwise
// answers false, and the caller decides for it.
bool defer_to_a_sharer(open_handle* handle) noexcept;

// In a child just forked: the handles that other threads of the parent had
// open are not the child's to close, and nothing waits on them.
void forget_other_threads_handles() noexcept;

// The descriptor of an open handle, or -1: for tests that look at it.
int descriptor_of_handle(HFILE handle) noexcept;

}  // namespace os2
