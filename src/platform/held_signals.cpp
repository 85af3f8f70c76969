#include "held_signals.h"

#include <pthread.h>

namespace os2 {

namespace {

// The calling thread's mask from before its outermost hold, and the held
// signals the host acts on, learnt once per outermost hold when first needed.
thread_local int hold_depth = 0;
thread_local sigset_t host_mask;
thread_local bool acted_on_known = false;
thread_local sigset_t acted_on;

// The host acts on a signal it does not block and does not ignore. SIG_IGN
// is the same value whether it was set through sa_handler or sa_sigaction.
bool host_acts_on(int signal_number) {
    if (hold_depth > 0 && sigismember(&host_mask, signal_number) == 1) return false;
    struct sigaction action {};
    if (sigaction(signal_number, nullptr, &action) != 0) return true;
    return action.sa_handler != SIG_IGN;
}

const sigset_t& signals_the_host_acts_on() {
    if (hold_depth == 0 || !acted_on_known) {
        sigemptyset(&acted_on);
        for (int signal_number : held_signals)
            if (host_acts_on(signal_number)) sigaddset(&acted_on, signal_number);
        acted_on_known = hold_depth > 0;
    }
    return acted_on;
}

}  // namespace

sigset_t held_signal_set() noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : held_signals) sigaddset(&set, signal_number);
    return set;
}

SignalHold::SignalHold() noexcept {
    const sigset_t held = held_signal_set();
    restore_ = pthread_sigmask(SIG_BLOCK, &held, &previous_) == 0;
    if (restore_ && hold_depth++ == 0) {
        host_mask = previous_;
        acted_on_known = false;
    }
}

SignalHold::~SignalHold() {
    if (!restore_) return;
    --hold_depth;
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

sigset_t signals_ending_a_wait() noexcept {
    return signals_the_host_acts_on();
}

bool signal_ending_a_read_pending() noexcept {
    if (hold_depth == 0) return false;
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    // Only a pending held signal makes it worth learning what the host does.
    for (int signal_number : held_signals)
        if (sigismember(&pending, signal_number) == 1 &&
            sigismember(&signals_the_host_acts_on(), signal_number) == 1)
            return true;
    return false;
}

}  // namespace os2
