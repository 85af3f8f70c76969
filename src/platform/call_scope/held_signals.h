// Holding back the signals that end or interrupt a REXX program while the
// package works on a call.
#pragma once

#include <signal.h>

namespace zantolix {

// SIGINT, SIGQUIT, SIGTERM and SIGHUP: interrupt, break, kill and hang-up.
inline constexpr int held_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// Blocks the held signals on the calling thread for its lifetime; a signal
// that arrives meanwhile stays pending and is delivered when the previous
// mask comes back. Nests.
class SignalHold {
public:
    SignalHold() noexcept;
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t previous_;
    bool restore_;
};

// The held signals that the host would act on once the hold ends: those it
// neither blocks itself nor ignores. A wait for data ends when one of them
// is pending.
sigset_t signals_ending_a_wait() noexcept;

// Whether, inside a hold, one of the signals that end a wait is pending. One
// system call while nothing is pending, and none outside a hold, where a
// pending held signal is one the host blocks itself.
bool signal_ending_a_read_pending() noexcept;

}  // namespace zantolix
