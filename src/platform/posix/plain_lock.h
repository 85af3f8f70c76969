// A lock that cannot throw. std::mutex::lock reports a failure by throwing
// std::system_error, and a throw inside a noexcept export would end the host;
// a statically initialised default mutex has no failure to report to a
// caller that always unlocks what it locked.
#pragma once

#include <pthread.h>

namespace os2 {

class plain_lock {
public:
    void lock() noexcept { pthread_mutex_lock(&mutex_); }
    void unlock() noexcept { pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

class plain_guard {
public:
    explicit plain_guard(plain_lock& lock) noexcept : lock_(lock) { lock_.lock(); }
    ~plain_guard() { lock_.unlock(); }
    plain_guard(const plain_guard&) = delete;
    plain_guard& operator=(const plain_guard&) = delete;

private:
    plain_lock& lock_;
};

}  // namespace os2
