// The handle table: HFILE n names slot n - 1. The table is a row of blocks
// that double in size as it grows, so a slot never moves. A slot holds its
// record's address, or 0 while free; entering claims a free slot with a
// compare-and-swap, leaving clears it, and a lookup is a load: a handle is
// used by one call at a time, on the thread that entered it. Each thread
// starts looking where it last found a free slot, so threads keep to slots
// (a cache line each) of their own. Only growing takes the table lock. The
// first block is static data; the blocks grown past it stay while the
// library is loaded: a thread still in a call while the process exits may
// be looking at them, so unload does not free them.
//
// The handles that hold an own lock are listed by file, in shards by device
// and inode, so that opens and closes of different files on different
// threads take different locks.
#include "open_handles.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../memory/heap_record.h"
#include "process_locks.h"

namespace os2 {

spin_lock sharer_locks[sharer_shard_count];

namespace {

constexpr std::uint32_t first_block_slots = 16;
constexpr int block_count = 27;  // 16 * (2^27 - 1) slots: more than any descriptor limit

struct alignas(64) slot {
    std::atomic<std::uintptr_t> record;
};

slot first_block[first_block_slots];
std::atomic<slot*> blocks[block_count] = {first_block};
std::atomic<std::uint32_t> slot_count{first_block_slots};  // grows under handle_table_lock

open_handle* locked_newest[sharer_shard_count];  // each guarded by its sharer lock

// Where the calling thread looks for a free slot first, plus one; 0 before
// its first open. Its address tells the thread's handles from others'.
__attribute__((tls_model("initial-exec"))) thread_local std::uint32_t slot_hint_plus_one = 0;
std::atomic<std::uint32_t> next_thread_hint{0};

constexpr std::uint32_t block_slots(int block) {
    return first_block_slots << block;
}
constexpr std::uint32_t block_start(int block) {
    return first_block_slots * ((1u << block) - 1);
}

slot* slot_at(std::uint32_t index) {
    const int block = std::bit_width(index / first_block_slots + 1) - 1;
    if (block >= block_count) return nullptr;
    slot* const base = blocks[block].load(std::memory_order_acquire);
    return base == nullptr ? nullptr : &base[index - block_start(block)];
}

// Adds the next block, its slots all free, unless another thread has grown
// the table past `seen` slots meanwhile; false without memory.
bool grow(std::uint32_t seen) {
    plain_guard guard(handle_table_lock);
    if (slot_count.load(std::memory_order_relaxed) != seen) return true;
    // The blocks made so far hold `seen` slots: the next starts there.
    const int next = std::bit_width(seen / first_block_slots + 1) - 1;
    if (next == block_count) return false;
    const std::size_t bytes = block_slots(next) * sizeof(slot);
    auto* base = static_cast<slot*>(std::aligned_alloc(alignof(slot), bytes));
    if (base == nullptr) return false;
    std::memset(static_cast<void*>(base), 0, bytes);
    blocks[next].store(base, std::memory_order_release);
    slot_count.store(seen + block_slots(next), std::memory_order_release);
    return true;
}

unsigned shard_of(const open_handle& handle) {
    return static_cast<unsigned>((handle.device * 31 + handle.inode) % sharer_shard_count);
}

const void* this_thread() {
    return &slot_hint_plus_one;
}

}  // namespace

open_handle* new_open_handle() noexcept {
    return zantolix::new_heap_record<open_handle>();
}

void delete_open_handle(open_handle* handle) noexcept {
    zantolix::delete_heap_record(handle);
}

// Claims a free slot for the record; false when none is free.
bool claim(std::uint32_t index, open_handle* handle) {
    slot* const place = slot_at(index);
    std::uintptr_t free_mark = 0;
    return place->record.load(std::memory_order_relaxed) == 0 &&
           place->record.compare_exchange_strong(free_mark, reinterpret_cast<std::uintptr_t>(handle),
                                                 std::memory_order_acq_rel);
}

bool enter_open_handle(open_handle* handle, HFILE& entered) noexcept {
    if (slot_hint_plus_one == 0) slot_hint_plus_one = next_thread_hint.fetch_add(2) + 1;
    std::uint32_t index = slot_hint_plus_one - 1;
    for (std::uint32_t count = slot_count.load(std::memory_order_acquire);;) {
        // From the slot the thread last had, which is most often free again.
        index %= count;
        bool claimed = false;
        for (std::uint32_t looked = 0; looked < count && !claimed; ++looked)
            if (!(claimed = claim(index, handle))) index = (index + 1) % count;
        if (claimed) break;
        if (!grow(count)) return false;
        count = slot_count.load(std::memory_order_acquire);
    }
    slot_hint_plus_one = index + 1;
    if (handle->own_lock) {
        const unsigned shard = shard_of(*handle);
        spin_guard guard(sharer_locks[shard]);
        open_handle*& newest = locked_newest[shard];
        handle->owner = this_thread();
        handle->in_locked_list = true;
        handle->locked_older = newest;
        handle->locked_newer = nullptr;
        if (newest != nullptr) newest->locked_newer = handle;
        newest = handle;
    }
    entered = index + 1;
    return true;
}

open_handle* open_handle_of(HFILE handle) noexcept {
    slot* const place = handle == 0 ? nullptr : slot_at(handle - 1);
    return place == nullptr ? nullptr
                            : reinterpret_cast<open_handle*>(place->record.load(std::memory_order_relaxed));
}

void leave_open_handle(HFILE handle) noexcept {
    if (slot* const place = handle == 0 ? nullptr : slot_at(handle - 1))
        place->record.store(0, std::memory_order_release);
}

bool defer_to_a_sharer(open_handle* handle) noexcept {
    const unsigned shard = shard_of(*handle);
    spin_guard guard(sharer_locks[shard]);
    open_handle*& newest = locked_newest[shard];
    if (handle->in_locked_list) {
        handle->in_locked_list = false;
        if (handle->locked_newer != nullptr) handle->locked_newer->locked_older = handle->locked_older;
        else
            newest = handle->locked_older;
        if (handle->locked_older != nullptr) handle->locked_older->locked_newer = handle->locked_newer;
        handle->locked_newer = handle->locked_older = nullptr;
    }
    open_handle* sharer = newest;
    while (sharer != nullptr && (sharer->device != handle->device || sharer->inode != handle->inode ||
                                 sharer->owner != this_thread()))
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

void forget_other_threads_handles() noexcept {
    for (open_handle*& newest : locked_newest) newest = nullptr;
}

int descriptor_of_handle(HFILE handle) noexcept {
    const open_handle* record = open_handle_of(handle);
    return record == nullptr ? -1 : record->descriptor;
}

}  // namespace os2
