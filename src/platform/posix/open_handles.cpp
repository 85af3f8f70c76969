// The handle table: HFILE n names slot n - 1. The table is a row of blocks
// that double in size as it grows, so a slot never moves and a lookup takes
// no lock: a handle is used by one call at a time, on the thread that
// entered it. A free slot holds the number of the next free one, tagged
// with a low bit of 1; the table lock guards entering and leaving.
#include "open_handles.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "../memory/heap_record.h"
#include "process_locks.h"

namespace os2 {

namespace {

constexpr std::uint32_t first_block_slots = 16;
constexpr int block_count = 27;  // 16 * (2^27 - 1) slots: more than any descriptor limit

using slot = std::atomic<std::uintptr_t>;

std::atomic<slot*> blocks[block_count];
int blocks_made = 0;  // guarded by handle_table_lock
constexpr std::uintptr_t no_free_slot = ~std::uintptr_t{0} >> 1;
std::uintptr_t first_free = no_free_slot;  // guarded by handle_table_lock
open_handle* locked_newest = nullptr;      // guarded by handle_table_lock
std::uint32_t entered_count = 0;           // guarded by handle_table_lock

constexpr std::uint32_t block_slots(int block) { return first_block_slots << block; }
constexpr std::uint32_t block_start(int block) { return first_block_slots * ((1u << block) - 1); }

bool is_free(std::uintptr_t value) { return (value & 1) != 0; }
std::uintptr_t free_value(std::uintptr_t next_free) { return (next_free << 1) | 1; }

slot* slot_at(std::uint32_t index) {
    const int block = std::bit_width(index / first_block_slots + 1) - 1;
    if (block >= block_count) return nullptr;
    slot* const base = blocks[block].load(std::memory_order_acquire);
    return base == nullptr ? nullptr : &base[index - block_start(block)];
}

// Adds the next block, its slots all free; false without memory.
bool grow() {
    if (blocks_made == block_count) return false;
    const std::uint32_t count = block_slots(blocks_made);
    auto* base = static_cast<slot*>(std::malloc(count * sizeof(slot)));
    if (base == nullptr) return false;
    const std::uint32_t start = block_start(blocks_made);
    for (std::uint32_t i = 0; i < count; ++i)
        ::new (&base[i]) slot(free_value(i + 1 < count ? start + i + 1 : first_free));
    first_free = start;
    blocks[blocks_made++].store(base, std::memory_order_release);
    return true;
}

}  // namespace

open_handle* new_open_handle() noexcept {
    return zantolix::new_heap_record<open_handle>();
}

void delete_open_handle(open_handle* handle) noexcept {
    zantolix::delete_heap_record(handle);
}

bool enter_open_handle(open_handle* handle, HFILE& entered) noexcept {
    plain_guard guard(handle_table_lock);
    if (first_free == no_free_slot && !grow()) return false;
    const auto index = static_cast<std::uint32_t>(first_free);
    slot* const place = slot_at(index);
    first_free = place->load(std::memory_order_relaxed) >> 1;
    place->store(reinterpret_cast<std::uintptr_t>(handle), std::memory_order_relaxed);
    ++entered_count;
    if (handle->own_lock) {
        handle->in_locked_list = true;
        handle->locked_older = locked_newest;
        handle->locked_newer = nullptr;
        if (locked_newest != nullptr) locked_newest->locked_newer = handle;
        locked_newest = handle;
    }
    entered = index + 1;
    return true;
}

open_handle* open_handle_of(HFILE handle) noexcept {
    if (handle == 0) return nullptr;
    slot* const place = slot_at(handle - 1);
    if (place == nullptr) return nullptr;
    const std::uintptr_t value = place->load(std::memory_order_relaxed);
    return is_free(value) ? nullptr : reinterpret_cast<open_handle*>(value);
}

void leave_open_handle(HFILE handle) noexcept {
    if (open_handle_of(handle) == nullptr) return;
    plain_guard guard(handle_table_lock);
    slot_at(handle - 1)->store(free_value(first_free), std::memory_order_relaxed);
    first_free = handle - 1;
    --entered_count;
}

void release_handle_table() noexcept {
    plain_guard guard(handle_table_lock);
    if (entered_count > 0) return;  // a call still running keeps the table
    for (int block = 0; block < blocks_made; ++block) {
        std::free(blocks[block].load(std::memory_order_relaxed));
        blocks[block].store(nullptr, std::memory_order_relaxed);
    }
    blocks_made = 0;
    first_free = no_free_slot;
}

bool defer_to_a_sharer(open_handle* handle) noexcept {
    plain_guard guard(handle_table_lock);
    if (handle->in_locked_list) {
        handle->in_locked_list = false;
        if (handle->locked_newer != nullptr) handle->locked_newer->locked_older = handle->locked_older;
        else locked_newest = handle->locked_older;
        if (handle->locked_older != nullptr) handle->locked_older->locked_newer = handle->locked_newer;
        handle->locked_newer = handle->locked_older = nullptr;
    }
    open_handle* sharer = locked_newest;
    while (sharer != nullptr && (sharer->device != handle->device || sharer->inode != handle->inode))
        sharer = sharer->locked_older;
    if (sharer == nullptr) return false;
    // The handle and those already deferred to it join the sharer's.
    open_handle* last = handle;
    for (last->next = handle->deferred; last->next != nullptr; last = last->next) {}
    handle->deferred = nullptr;
    last->next = sharer->deferred;
    sharer->deferred = handle;
    return true;
}

int descriptor_of_handle(HFILE handle) noexcept {
    const open_handle* record = open_handle_of(handle);
    return record == nullptr ? -1 : record->descriptor;
}

}  // namespace os2
