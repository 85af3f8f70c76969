#include "process_locks.h"

#include "open_handles.h"

#include <pthread.h>

namespace os2 {

plain_lock handle_table_lock;
plain_lock kept_lock;
plain_lock witness_lock;

namespace {

// A child forked while another thread held one of the locks would wait for
// it for ever, and find a list half changed: a fork waits until all are
// free, taking them in their nesting order, and both sides release them.
void lock_before_fork() {
    handle_table_lock.lock();
    for (spin_lock& each : sharer_locks) each.lock();
    kept_lock.lock();
    witness_lock.lock();
}

void unlock_after_fork() {
    witness_lock.unlock();
    kept_lock.unlock();
    for (spin_lock& each : sharer_locks) each.unlock();
    handle_table_lock.unlock();
}

void unlock_in_child() {
    forget_other_threads_handles();
    unlock_after_fork();
}

[[maybe_unused]] const int fork_handlers =
    pthread_atfork(lock_before_fork, unlock_after_fork, unlock_in_child);

}  // namespace

}  // namespace os2
