// The registry is split into shards, one per thread while there are no more
// threads than shards, so that calls from different threads touch different
// locks and cache lines. Each shard is a list, newest first; the monotonic
// clock at each open, which no thread has to share a counter for, lets
// termination close the newest stream of all shards first.
#include "stream_registry.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstdint>

#include "stream_internal.h"

namespace zantolix {

namespace {

constexpr unsigned shard_count = 64;

// A lock held for a few list operations: free in the common case, when its
// only user is the shard's own thread. No std::mutex, whose lock can throw.
class spin_lock {
public:
    void lock() noexcept {
        for (int spins = 0; flag_.test_and_set(std::memory_order_acquire); ++spins)
            if (spins >= 64) sched_yield();
    }
    void unlock() noexcept { flag_.clear(std::memory_order_release); }

private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

struct alignas(64) shard {
    spin_lock lock;
    file_stream* newest = nullptr;
};

class shard_guard {
public:
    explicit shard_guard(shard& locked) noexcept : shard_(locked) { shard_.lock.lock(); }
    ~shard_guard() { shard_.lock.unlock(); }
    shard_guard(const shard_guard&) = delete;
    shard_guard& operator=(const shard_guard&) = delete;

private:
    shard& shard_;
};

shard shards[shard_count];
std::atomic<unsigned> next_thread_shard{0};

// The calling thread's shard, handed out in turn at its first use.
__attribute__((tls_model("initial-exec"))) thread_local unsigned thread_shard_plus_one = 0;

shard& own_shard() {
    if (thread_shard_plus_one == 0)
        thread_shard_plus_one = next_thread_shard.fetch_add(1, std::memory_order_relaxed) % shard_count + 1;
    return shards[thread_shard_plus_one - 1];
}

// Unlinks stream from the shard when it is a member there. The list is
// searched without reading the stream, which may be one already closed.
bool remove_from(shard& list, file_stream* stream) {
    shard_guard guard(list);
    file_stream* each = list.newest;
    while (each != nullptr && each != stream) each = each->older;
    if (each == nullptr) return false;
    if (stream->newer != nullptr) stream->newer->older = stream->older;
    else list.newest = stream->older;
    if (stream->older != nullptr) stream->older->newer = stream->newer;
    stream->older = stream->newer = nullptr;
    return true;
}

// A child forked while another thread held a shard's lock would spin on it
// for ever at unload: a fork waits until every shard is free, and both
// sides release them.
void lock_before_fork() {
    for (shard& list : shards) list.lock.lock();
}

void unlock_after_fork() {
    for (shard& list : shards) list.lock.unlock();
}

[[maybe_unused]] const int fork_handlers =
    pthread_atfork(lock_before_fork, unlock_after_fork, unlock_after_fork);

}  // namespace

void registry_add(file_stream* stream) noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    stream->registry_order =
        static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
    shard& list = own_shard();
    shard_guard guard(list);
    stream->newer = nullptr;
    stream->older = list.newest;
    if (list.newest != nullptr) list.newest->newer = stream;
    list.newest = stream;
}

bool registry_remove(file_stream* stream) noexcept {
    if (stream == nullptr) return false;
    // A stream is closed by the thread that opened it, whose shard holds a
    // call's few streams; one closed elsewhere is looked for everywhere.
    shard& own = own_shard();
    if (remove_from(own, stream)) return true;
    for (shard& other : shards)
        if (&other != &own && remove_from(other, stream)) return true;
    return false;
}

std::size_t registered_stream_count() noexcept {
    std::size_t count = 0;
    for (shard& list : shards) {
        shard_guard guard(list);
        for (const file_stream* each = list.newest; each != nullptr; each = each->older) ++count;
    }
    return count;
}

void close_registered_streams() noexcept {
    for (;;) {
        file_stream* newest = nullptr;
        for (shard& list : shards) {
            shard_guard guard(list);
            if (list.newest != nullptr &&
                (newest == nullptr || list.newest->registry_order > newest->registry_order))
                newest = list.newest;
        }
        if (newest == nullptr) return;
        // A failed close still releases the stream, so this always ends.
        stream_close(newest);
    }
}

}  // namespace zantolix
