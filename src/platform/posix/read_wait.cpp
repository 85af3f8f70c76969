#include "read_wait.h"

#include <cerrno>
#include <poll.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include "../call_scope/held_signals.h"
#include "errno_map.h"

namespace os2 {

namespace {

// Without a signalfd (any failure: no descriptor to spare, no memory, a
// kernel without it), look at the pending set between short polls.
APIRET wait_in_slices(int descriptor) {
    constexpr int slice_ms = 50;
    for (;;) {
        if (zantolix::signal_ending_a_read_pending()) return ERROR_INTERRUPT;
        pollfd data{descriptor, POLLIN, 0};
        const int ready = poll(&data, 1, slice_ms);
        if (ready > 0) return NO_ERROR;
        if (ready < 0 && errno != EINTR) return error_from_errno(errno);
    }
}

}  // namespace

// Until the next writer opens it, poll answers POLLHUP at once for such a
// FIFO, so the wait is short sleeps between looks.
APIRET wait_for_a_writer(int descriptor) noexcept {
    constexpr timespec slice{0, 20 * 1000 * 1000};
    for (;;) {
        pollfd state{descriptor, POLLIN, 0};
        if (poll(&state, 1, 0) < 0) {
            if (errno == EINTR) continue;
            return error_from_errno(errno);
        }
        if ((state.revents & POLLIN) || !(state.revents & POLLHUP)) return NO_ERROR;
        if (zantolix::signal_ending_a_read_pending()) return ERROR_INTERRUPT;
        nanosleep(&slice, nullptr);
    }
}

APIRET wait_until_readable(int descriptor) noexcept {
    const sigset_t watch = zantolix::signals_ending_a_wait();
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
