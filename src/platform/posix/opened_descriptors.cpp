#include "opened_descriptors.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "../memory/heap_record.h"
#include "plain_lock.h"

namespace os2 {

namespace {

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

// The slot a new record of the descriptor goes in, or null without memory.
opened_record* slot_for(int descriptor) {
    if (descriptor < indexed_descriptors) return &indexed[descriptor].record;
    if (opened_record* record = find_listed(descriptor)) return record;
    auto* entry = zantolix::new_heap_record<listed_record>();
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

file_change_stamp change_stamp_of(const struct stat& status) noexcept {
    constexpr std::int64_t ns_per_s = 1000000000;
    return {static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * ns_per_s + status.st_mtim.tv_nsec,
            static_cast<std::int64_t>(status.st_ctim.tv_sec) * ns_per_s + status.st_ctim.tv_nsec};
}

opened_record* record_opened(int descriptor, const struct stat& status) noexcept {
    if (descriptor < 0) return nullptr;
    opened_record* record = slot_for(descriptor);
    if (record == nullptr) return nullptr;
    const file_change_stamp stamp = change_stamp_of(status);
    record->size.store(stamp.size, std::memory_order_relaxed);
    record->modified_ns.store(stamp.modified_ns, std::memory_order_relaxed);
    record->changed_ns.store(stamp.changed_ns, std::memory_order_relaxed);
    record->position.store(0, std::memory_order_relaxed);  // new, or a kept one reused
    record->awaits_writer.store(false, std::memory_order_relaxed);
    record->type.store(status.st_mode & S_IFMT, std::memory_order_relaxed);
    return record;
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
    zantolix::delete_heap_record(gone);
}

opened_record* find_opened(int descriptor) noexcept {
    if (descriptor < 0) return nullptr;
    opened_record* record =
        descriptor < indexed_descriptors ? &indexed[descriptor].record : find_listed(descriptor);
    return record != nullptr && record->file_type() != 0 ? record : nullptr;
}

}  // namespace os2
