#include "read_wait.h"

#include <cerrno>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "errno_map.h"
#include "held_signals.h"

namespace os2 {

namespace {

// Without a descriptor to spare (the process is at its limit), look at the
// pending set between short polls.
APIRET wait_in_slices(int descriptor) {
    constexpr int slice_ms = 50;
    for (;;) {
        if (signal_ending_a_read_pending()) return ERROR_INTERRUPT;
        pollfd data{descriptor, POLLIN, 0};
        const int ready = poll(&data, 1, slice_ms);
        if (ready > 0) return NO_ERROR;
        if (ready < 0 && errno != EINTR) return error_from_errno(errno);
    }
}

}  // namespace

APIRET wait_until_readable(int descriptor) noexcept {
    const sigset_t watch = signals_ending_a_wait();
    // The signalfd only observes: the signal stays pending for the host.
    const int signal_descriptor = signalfd(-1, &watch, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signal_descriptor < 0) return wait_in_slices(descriptor);

    pollfd waits[2] = {{descriptor, POLLIN, 0}, {signal_descriptor, POLLIN, 0}};
    int ready;
    do {
        ready = poll(waits, 2, -1);
    } while (ready < 0 && errno == EINTR);
    const int poll_error = errno;
    close(signal_descriptor);

    if (ready < 0) return error_from_errno(poll_error);
    if (waits[1].revents & POLLIN) return ERROR_INTERRUPT;
    return NO_ERROR;
}

}  // namespace os2
