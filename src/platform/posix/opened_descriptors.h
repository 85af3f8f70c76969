// What DosOpen learnt about a descriptor: its file type and its change stamp
// at that moment, and where its reads have got to since. The queries that
// follow an open, and DosRead's questions (where does a regular file's next
// read start; must an empty read wait for a FIFO's writer), are answered
// from here instead of asking the kernel again. Every descriptor DosOpen
// hands out is recorded, whatever its number.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>

#include "../os2/os2_file.h"

namespace os2 {

// Each descriptor belongs to one stream at a time, so the fields need no
// lock; they are atomic only so that a number reused by another thread is
// never a data race.
struct opened_record {
    std::atomic<std::uint32_t> type{0};  // S_IFMT bits, 0 when not recorded
    std::atomic<std::uint64_t> size{0};
    std::atomic<std::int64_t> modified_ns{0};
    std::atomic<std::int64_t> changed_ns{0};
    // A regular file's own file position: it is read there with pread, so
    // that no other user of the open file description (a process forked
    // meanwhile) moves it.
    std::atomic<std::uint64_t> position{0};
    // A kept FIFO descriptor reused by an open reads as ended once the writer
    // it had has left, where a new one would wait for the next writer: its
    // first read waits for one.
    std::atomic<bool> awaits_writer{false};

    mode_t file_type() const noexcept { return type.load(std::memory_order_relaxed); }
    bool regular() const noexcept { return S_ISREG(file_type()); }
    file_change_stamp stamp() const noexcept {
        return {size.load(std::memory_order_relaxed), modified_ns.load(std::memory_order_relaxed),
                changed_ns.load(std::memory_order_relaxed)};
    }
};

// The new record of a descriptor DosOpen hands out; null when there was no
// memory for it, and then the open must fail.
opened_record* record_opened(int descriptor, const struct stat& status) noexcept;
void forget_opened(int descriptor) noexcept;

// The record of a descriptor DosOpen handed out, or null for one opened
// elsewhere: then ask the kernel.
opened_record* find_opened(int descriptor) noexcept;

file_change_stamp change_stamp_of(const struct stat& status) noexcept;

}  // namespace os2
