#pragma once

#include <signal.h>

#include <cstring>

// SIG_IGN set the way an SA_SIGINFO handler is set: through sa_sigaction.
inline void ignore_through_sa_sigaction(struct sigaction& action) {
    action.sa_flags = SA_SIGINFO;
    void (*ignore)(int) = SIG_IGN;
    static_assert(sizeof ignore == sizeof action.sa_sigaction);
    std::memcpy(&action.sa_sigaction, &ignore, sizeof ignore);
}
