#include "held_signals.h"

#include <pthread.h>

namespace zantolix {

namespace {

constexpr int held_count = static_cast<int>(sizeof held_signals / sizeof held_signals[0]);
using held_bits = unsigned char;  // bit i stands for held_signals[i]
static_assert(held_count <= 8);
constexpr held_bits all_held = (1u << held_count) - 1;

// The calling thread's holds: how deep they nest, which held signals the
// host's own mask blocked before the outermost one, and which of them the
// host acts on, learnt once per outermost hold when first needed. Small and
// in the initial-exec model, so that the loader gives every thread its copy
// from the static reserve: a copy allocated at a thread's first call would
// abort the process when no memory is left.
struct hold_state {
    int depth;
    held_bits host_blocks;
    held_bits acted_on;
    bool acted_on_known;
};
__attribute__((tls_model("initial-exec"))) thread_local hold_state hold{};

bool has(held_bits bits, int index) {
    return (bits >> index) & 1u;
}

sigset_t set_of(held_bits bits) {
    sigset_t set;
    sigemptyset(&set);
    for (int i = 0; i < held_count; ++i)
        if (has(bits, i)) sigaddset(&set, held_signals[i]);
    return set;
}

held_bits bits_in(const sigset_t& set) {
    held_bits bits = 0;
    for (int i = 0; i < held_count; ++i)
        if (sigismember(&set, held_signals[i]) == 1) bits |= static_cast<held_bits>(1u << i);
    return bits;
}

// The host acts on a signal it does not block and does not ignore. SIG_IGN
// is the same value whether it was set through sa_handler or sa_sigaction.
bool host_acts_on(int index) {
    if (hold.depth > 0 && has(hold.host_blocks, index)) return false;
    struct sigaction action {};
    if (sigaction(held_signals[index], nullptr, &action) != 0) return true;
    return action.sa_handler != SIG_IGN;
}

held_bits signals_the_host_acts_on() {
    if (hold.depth == 0 || !hold.acted_on_known) {
        hold.acted_on = 0;
        for (int i = 0; i < held_count; ++i)
            if (host_acts_on(i)) hold.acted_on |= static_cast<held_bits>(1u << i);
        hold.acted_on_known = hold.depth > 0;
    }
    return hold.acted_on;
}

}  // namespace

SignalHold::SignalHold() noexcept {
    const sigset_t held = set_of(all_held);
    restore_ = pthread_sigmask(SIG_BLOCK, &held, &previous_) == 0;
    if (restore_ && hold.depth++ == 0) {
        hold.host_blocks = bits_in(previous_);
        hold.acted_on_known = false;
    }
}

SignalHold::~SignalHold() {
    if (!restore_) return;
    --hold.depth;
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

sigset_t signals_ending_a_wait() noexcept {
    return set_of(signals_the_host_acts_on());
}

bool signal_ending_a_read_pending() noexcept {
    if (hold.depth == 0) return false;
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    // Only a pending held signal makes it worth learning what the host does.
    const held_bits pending_held = bits_in(pending);
    return pending_held != 0 && (pending_held & signals_the_host_acts_on()) != 0;
}

}  // namespace zantolix
