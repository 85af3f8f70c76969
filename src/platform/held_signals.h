// Holding back the signals that end or interrupt a REXX program while the
// package works on a file or formats an answer.
#pragma once

#include <signal.h>

namespace os2 {

// SIGINT, SIGQUIT, SIGTERM and SIGHUP.
sigset_t held_signal_set() noexcept;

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

}  // namespace os2
