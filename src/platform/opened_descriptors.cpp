#include "opened_descriptors.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "heap_record.h"
#include "plain_lock.h"

namespace os2 {

namespace {

// Each descriptor belongs to one stream at a time, so the fields need no
// lock; they are atomic only so that a number reused by another thread is
// never a data race.
struct opened_record {
    std::atomic<std::uint32_t> type{0};  // S_IFMT bits, 0 when not recorded
    std::atomic<std::uint64_t> size{0};
    std::atomic<std::int64_t> modified_ns{0};
    std::atomic<std::int64_t> changed_ns{0};
    std::atomic<std::uint64_t> position{0};
    std::atomic<bool> awaits_writer{false};  // a reused FIFO's: see await_new_writer
};

// The small numbers that nearly every descriptor has are found by index;
// the few past them in a list of records of their own.
constexpr int indexed_descriptors = 4096;
// A cache line each: calls on other threads hold the neighbouring numbers.
struct alignas(64) indexed_record {
    opened_record record;
};
indexed_record indexed[indexed_descriptors];

struct listed_record {
    int descriptor = -1;
    listed_record* next = nullptr;
    opened_record record;
};

plain_lock listed_lock;
listed_record* listed = nullptr;

opened_record* find_listed(int descriptor) {
    plain_guard guard(listed_lock);
    for (listed_record* each = listed; each != nullptr; each = each->next)
        if (each->descriptor == descriptor) return &each->record;
    return nullptr;
}

// The record of a recorded descriptor, or null.
opened_record* record_of(int descriptor) {
    if (descriptor < 0) return nullptr;
    opened_record* record =
        descriptor < indexed_descriptors ? &indexed[descriptor].record : find_listed(descriptor);
    return record != nullptr && record->type.load(std::memory_order_relaxed) != 0 ? record : nullptr;
}

// The slot a new record of the descriptor goes in, or null without memory.
opened_record* slot_for(int descriptor) {
    if (descriptor < indexed_descriptors) return &indexed[descriptor].record;
    if (opened_record* record = find_listed(descriptor)) return record;
    auto* entry = new_heap_record<listed_record>();
    if (entry == nullptr) return nullptr;
    entry->descriptor = descriptor;
    plain_guard guard(listed_lock);
    entry->next = listed;
    listed = entry;
    return &entry->record;
}

// A child forked while another thread held the lock would wait for it for
// ever: a fork waits until it is free, and both sides release it.
void lock_before_fork() { listed_lock.lock(); }
void unlock_after_fork() { listed_lock.unlock(); }
[[maybe_unused]] const int fork_handlers =
    pthread_atfork(lock_before_fork, unlock_after_fork, unlock_after_fork);

}  // namespace

FILECHANGESTAMP change_stamp_of(const struct stat& status) noexcept {
    constexpr std::int64_t ns_per_s = 1000000000;
    return {static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * ns_per_s + status.st_mtim.tv_nsec,
            static_cast<std::int64_t>(status.st_ctim.tv_sec) * ns_per_s + status.st_ctim.tv_nsec};
}

bool record_opened(int descriptor, const struct stat& status) noexcept {
    if (descriptor < 0) return false;
    opened_record* record = slot_for(descriptor);
    if (record == nullptr) return false;
    const FILECHANGESTAMP stamp = change_stamp_of(status);
    record->size.store(stamp.size, std::memory_order_relaxed);
    record->modified_ns.store(stamp.modified_ns, std::memory_order_relaxed);
    record->changed_ns.store(stamp.changed_ns, std::memory_order_relaxed);
    record->position.store(0, std::memory_order_relaxed);  // new, or a kept one reused
    record->awaits_writer.store(false, std::memory_order_relaxed);
    record->type.store(status.st_mode & S_IFMT, std::memory_order_relaxed);
    return true;
}

void forget_opened(int descriptor) noexcept {
    if (descriptor < 0) return;
    if (descriptor < indexed_descriptors) {
        indexed[descriptor].record.type.store(0, std::memory_order_relaxed);
        return;
    }
    listed_record* gone = nullptr;
    {
        plain_guard guard(listed_lock);
        for (listed_record** link = &listed; *link != nullptr; link = &(*link)->next)
            if ((*link)->descriptor == descriptor) {
                gone = *link;
                *link = gone->next;
                break;
            }
    }
    delete_heap_record(gone);
}

bool opened_file_type(int descriptor, mode_t& type) noexcept {
    const opened_record* record = record_of(descriptor);
    if (record == nullptr) return false;
    type = record->type.load(std::memory_order_relaxed);
    return true;
}

bool opened_change_stamp(int descriptor, FILECHANGESTAMP& stamp) noexcept {
    const opened_record* record = record_of(descriptor);
    if (record == nullptr) return false;
    stamp = {record->size.load(std::memory_order_relaxed),
             record->modified_ns.load(std::memory_order_relaxed),
             record->changed_ns.load(std::memory_order_relaxed)};
    return true;
}

bool regular_file_position(int descriptor, std::uint64_t& position) noexcept {
    const opened_record* record = record_of(descriptor);
    if (record == nullptr || !S_ISREG(record->type.load(std::memory_order_relaxed))) return false;
    position = record->position.load(std::memory_order_relaxed);
    return true;
}

void await_new_writer(int descriptor) noexcept {
    if (opened_record* record = record_of(descriptor))
        record->awaits_writer.store(true, std::memory_order_relaxed);
}

bool take_awaiting_writer(int descriptor) noexcept {
    opened_record* record = record_of(descriptor);
    return record != nullptr && record->awaits_writer.load(std::memory_order_relaxed) &&
           record->awaits_writer.exchange(false, std::memory_order_relaxed);
}

void set_recorded_position(int descriptor, std::uint64_t position) noexcept {
    if (opened_record* record = record_of(descriptor))
        record->position.store(position, std::memory_order_relaxed);
}

}  // namespace os2
