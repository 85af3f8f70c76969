#include "held_signals.h"

#include <initializer_list>
#include <pthread.h>

namespace os2 {

namespace {

// The calling thread's mask from before its outermost hold.
thread_local int hold_depth = 0;
thread_local sigset_t host_mask;

}  // namespace

sigset_t held_signal_set() noexcept {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGQUIT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

SignalHold::SignalHold() noexcept {
    const sigset_t held = held_signal_set();
    restore_ = pthread_sigmask(SIG_BLOCK, &held, &previous_) == 0;
    if (restore_ && hold_depth++ == 0) host_mask = previous_;
}

SignalHold::~SignalHold() {
    if (!restore_) return;
    --hold_depth;
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

sigset_t signals_ending_a_wait() noexcept {
    sigset_t watch = held_signal_set();
    for (int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        const bool ignored = sigaction(signal_number, nullptr, &action) == 0 &&
                             !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
        const bool host_blocks = hold_depth > 0 && sigismember(&host_mask, signal_number) == 1;
        if (ignored || host_blocks) sigdelset(&watch, signal_number);
    }
    return watch;
}

}  // namespace os2
