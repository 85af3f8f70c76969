// A lock that cannot throw. std::mutex::lock reports a failure by throwing
// std::system_error, and a throw inside a noexcept export would end the host;
// a statically initialised default mutex has no failure to report to a
// caller that always unlocks what it locked.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <atomic>

namespace os2 {

class plain_lock {
public:
    void lock() noexcept { pthread_mutex_lock(&mutex_); }
    void unlock() noexcept { pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

// For a few list operations taken at every open and close: an uncontended
// lock and unlock cost a fifth of a mutex's. A waiter yields after a few
// spins, in case the holder was preempted.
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

template <class Lock>
class basic_guard {
public:
    explicit basic_guard(Lock& lock) noexcept : lock_(lock) { lock_.lock(); }
    ~basic_guard() { lock_.unlock(); }
    basic_guard(const basic_guard&) = delete;
    basic_guard& operator=(const basic_guard&) = delete;

private:
    Lock& lock_;
};

using plain_guard = basic_guard<plain_lock>;
using spin_guard = basic_guard<spin_lock>;

}  // namespace os2
