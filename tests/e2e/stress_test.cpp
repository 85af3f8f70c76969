// Many callers at once under a storm of held signals, and a library loaded,
// called and unloaded over and over: every answer is the one the call gives
// alone (or the one for a read a signal ended), and nothing is left behind.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "folder_test.h"
#include "library_call.h"
#include "open_descriptors.h"
#include "platform/call_scope/held_signals.h"
#include "text_rules.h"

namespace fs = std::filesystem;

// Defined by a sanitizer's runtime, whose allocator mallinfo2 does not see.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

using zantolix::held_signals;

sigset_t held_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : held_signals) sigaddset(&set, signal_number);
    return set;
}

std::atomic<long> signals_handled{0};
void count_signal(int) {
    signals_handled.fetch_add(1, std::memory_order_relaxed);
}

// The host's handlers for the held signals: they count, and the previous
// ones come back afterwards.
class CountingHandlers {
public:
    CountingHandlers() {
        struct sigaction action {};
        action.sa_handler = count_signal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(held_signals); ++i)
            sigaction(held_signals[i], &action, &previous_[i]);
    }
    ~CountingHandlers() {
        for (std::size_t i = 0; i < std::size(held_signals); ++i)
            sigaction(held_signals[i], &previous_[i], nullptr);
    }
    CountingHandlers(const CountingHandlers&) = delete;
    CountingHandlers& operator=(const CountingHandlers&) = delete;

private:
    struct sigaction previous_[std::size(held_signals)];
};

// The calling thread blocks (or unblocks) the held signals for a while.
class HeldSignalMask {
public:
    explicit HeldSignalMask(int how) {
        const sigset_t set = held_set();
        pthread_sigmask(how, &set, &previous_);
    }
    ~HeldSignalMask() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    HeldSignalMask(const HeldSignalMask&) = delete;
    HeldSignalMask& operator=(const HeldSignalMask&) = delete;

private:
    sigset_t previous_;
};

// A thread that sends the held signals in turn to the process, each after
// an interval, until it is destroyed. It blocks them itself, so that each
// one goes to a calling thread.
class SignalStorm {
public:
    explicit SignalStorm(std::chrono::microseconds interval)
        : sender_([this, interval] {
              HeldSignalMask blocked(SIG_BLOCK);
              for (std::size_t n = 0;; ++n) {
                  std::this_thread::sleep_for(interval);
                  if (stop_.load()) break;
                  kill(getpid(), held_signals[n % std::size(held_signals)]);
                  sent_.fetch_add(1);
              }
          }) {}
    ~SignalStorm() {
        stop_.store(true);
        sender_.join();
    }
    SignalStorm(const SignalStorm&) = delete;
    SignalStorm& operator=(const SignalStorm&) = delete;
    long sent() const { return sent_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> sent_{0};
    std::thread sender_;
};

// Bytes the allocator has handed out and not had back.
std::size_t heap_in_use() {
    if (__sanitizer_get_current_allocated_bytes != nullptr) return __sanitizer_get_current_allocated_bytes();
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The answer of a checksum call: the CRC-32 of the bytes a text-mode read
// of the disk file delivers, then the stored size.
std::string checksum_answer(const std::string& text) {
    const std::string delivered = scripted::text_mode_reference(text, false);
    const auto crc =
        crc32(0, reinterpret_cast<const Bytef*>(delivered.data()), static_cast<uInt>(delivered.size()));
    char answer[32];
    std::snprintf(answer, sizeof answer, "%08lX%zu", crc, text.size());
    return answer;
}

using Stress = FolderTest;
using zantolix::compare_answer;

struct Call {
    std::string what;
    RexxFunctionHandler* function;
    std::vector<std::string> names;
    std::string answer;  // alone, without a signal
    bool waits;          // ends only when a signal ends it
};

RexxFunctionHandler* const compare = ZANTOLIXFILECOMPARE;
RexxFunctionHandler* const checksum = ZANTOLIXFILECRC32X;

const std::string same = text_of(compare_answer::same), different = text_of(compare_answer::different),
                  first_not_opened = text_of(compare_answer::first_not_opened),
                  second_not_opened = text_of(compare_answer::second_not_opened),
                  first_read_failed = text_of(compare_answer::first_read_failed),
                  second_read_failed = text_of(compare_answer::second_read_failed);

// A signal during a read makes that read fail: a comparison that reads its
// files may then answer that a read of either failed, a checksum has zeros
// before its size.
bool signal_may_explain(const Call& call, const std::string& answer) {
    if (call.function == compare)
        return (call.answer == same || call.answer == different || call.answer == second_read_failed) &&
               (answer == first_read_failed || answer == second_read_failed);
    return call.answer.size() > 8 && answer == "00000000" + call.answer.substr(8);
}

TEST_F(Stress, ManyCallersUnderHeldSignalsAnswerAsAlone) {
    // Several fills long, CR LF line ends so that the checksum translates,
    // and no line end last so that its last byte can differ alone.
    std::string lines;
    for (int i = 0; lines.size() < 1000000; ++i)
        lines += "line " + std::to_string(i) + " of the stress text\r\n";
    const std::string text = lines + "end", shorter = lines, other_end = lines + "enD", small = "abc";
    const std::string first = make("text", text), copy = make("copy", text),
                      prefix = make("shorter", shorter), differs = make("other-end", other_end),
                      little = make("small", small), missing = path("missing"), unreadable = "/proc/self/mem";
    // One FIFO no writer ever opens, one whose writer (this process) never
    // writes: a read of either waits until a signal ends it.
    const std::string lonely = make_fifo("lonely"), silent = make_fifo("silent");
    const int writer = open(silent.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);

    const std::string no_size = "00000000", empty = "000000000";
    std::vector<Call> calls = {
        {"equal files", compare, {first, copy}, same, false},
        {"one name twice", compare, {first, first}, same, false},
        {"small equal files", compare, {little, little}, same, false},
        {"second is a prefix", compare, {first, prefix}, different, false},
        {"first is a prefix", compare, {prefix, first}, different, false},
        {"different last byte", compare, {first, differs}, different, false},
        {"first missing", compare, {missing, first}, first_not_opened, false},
        {"second missing", compare, {first, missing}, second_not_opened, false},
        {"first unreadable", compare, {unreadable, first}, first_read_failed, false},
        {"second unreadable", compare, {first, unreadable}, second_read_failed, false},
        {"first a FIFO without writer", compare, {lonely, first}, first_read_failed, true},
        {"second a FIFO whose writer is silent", compare, {first, silent}, second_read_failed, true},
        {"checksum of CR LF text", checksum, {first}, checksum_answer(text), false},
        {"checksum of its prefix", checksum, {prefix}, checksum_answer(shorter), false},
        {"checksum of the other end", checksum, {differs}, checksum_answer(other_end), false},
        {"checksum of a small file", checksum, {little}, checksum_answer(small), false},
        {"checksum of a missing file", checksum, {missing}, no_size, false},
        {"checksum of an unreadable file", checksum, {unreadable}, empty, false},
        {"checksum of a FIFO without writer", checksum, {lonely}, empty, true},
        {"checksum of a FIFO whose writer is silent", checksum, {silent}, empty, true},
    };

#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's emulation of signal delivery can leave a thread with
    // every signal blocked once it has run a handler (seen with GCC 12's
    // runtime, never without it): a wait on a FIFO then never sees the
    // signal that would end it. Under it the calls that wait are left out.
    std::erase_if(calls, [](const Call& call) { return call.waits; });
#endif
    const long waiting_calls = static_cast<long>(
        std::count_if(calls.begin(), calls.end(), [](const Call& call) { return call.waits; }));

    CountingHandlers handlers;
    alarm(120);  // a call that never ends fails the test instead of hanging it

    // Alone: one thread, and signals only for the calls that wait for one,
    // late enough to find them waiting.
    for (const Call& call : calls) {
        std::string answer;
        if (call.waits) {
            SignalStorm storm(std::chrono::milliseconds(50));
            answer = ::call(call.function, call.names);
        } else {
            answer = ::call(call.function, call.names);
        }
        ASSERT_EQ(answer, call.answer) << call.what << " alone";
    }

    // Together: the threads unblock the held signals that this thread and
    // the storm's block, so that every signal goes to a caller.
    constexpr int callers = 16, rounds = 30;
    std::atomic<long> calls_made{0}, ended_by_signal{0};
    std::vector<std::vector<std::string>> wrong(callers);
    const long handled_before = signals_handled.load();
    long sent = 0;
    {
        HeldSignalMask blocked(SIG_BLOCK);
        SignalStorm storm(std::chrono::microseconds(500));
        std::vector<std::thread> threads;
        for (int t = 0; t < callers; ++t)
            threads.emplace_back([&, t] {
                HeldSignalMask unblocked(SIG_UNBLOCK);
                for (int round = 0; round < rounds; ++round)
                    for (std::size_t i = 0; i < calls.size(); ++i) {
                        // Each caller walks the table from a place of its own.
                        const Call& call = calls[(i + t * 3 + round) % calls.size()];
                        const std::string answer = ::call(call.function, call.names);
                        calls_made.fetch_add(1, std::memory_order_relaxed);
                        if (answer == call.answer && !call.waits) continue;
                        if (answer == call.answer || signal_may_explain(call, answer))
                            ended_by_signal.fetch_add(1, std::memory_order_relaxed);
                        else
                            wrong[t].push_back(call.what + " answered " + answer + ", alone " + call.answer);
                    }
            });
        for (std::thread& thread : threads) thread.join();
        sent = storm.sent();
    }  // signals still pending reach this thread's handler here
    alarm(0);
    close(writer);

    for (const std::vector<std::string>& answers : wrong)
        for (const std::string& answer : answers) ADD_FAILURE() << answer;
    EXPECT_EQ(calls_made.load(), static_cast<long>(callers) * rounds * static_cast<long>(calls.size()));
    EXPECT_GE(ended_by_signal.load(), waiting_calls * callers * rounds)
        << "every call on a FIFO ends by a signal";
    EXPECT_GT(signals_handled.load() - handled_before, 0) << "the held signals reach the host";
    std::printf(
        "stress calls made: %ld on %d threads, %ld ended by a signal; %ld signals sent, %ld handled\n",
        calls_made.load(), callers, ended_by_signal.load(), sent, signals_handled.load() - handled_before);
}

TEST_F(Stress, LoadingCallingAndUnloadingAThousandTimesLeavesNothing) {
    // A copy under another name loads as a module of its own, and unloads.
    const std::string library = path("libzantolix-copy.so");
    fs::copy_file(ZANTOLIX_LIBRARY, library);
    const std::string text = "one line\r\nanother\r\n";
    const std::string first = make("first", text), second = make("second", text);
    const std::string sum = checksum_answer(text);

    // Even rounds compare, odd rounds checksum; answers what went wrong.
    auto cycle = [&](int round) -> std::string {
        void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) return std::string("dlopen: ") + dlerror();
        const bool even = round % 2 == 0;
        auto* function = reinterpret_cast<RexxFunctionHandler*>(
            dlsym(module, even ? "ZANTOLIXFILECOMPARE" : "ZANTOLIXFILECRC32X"));
        const std::string answer = function == nullptr ? "no such export"
                                   : even              ? call(function, {first, second})
                                                       : call(function, {first});
        dlclose(module);
        if (void* still = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(still);
            return "still loaded after dlclose";
        }
        const std::string expected = even ? same : sum;
        return answer == expected ? "" : "answered " + answer + ", not " + expected;
    };

    // The first rounds take what the loader and the C runtime keep for good.
    for (int round = 0; round < 20; ++round) ASSERT_EQ(cycle(round), "") << "warm-up round " << round;
    const int descriptors = open_descriptors();
    const std::size_t heap = heap_in_use();
    for (int round = 0; round < 1000; ++round) ASSERT_EQ(cycle(round), "") << "round " << round;
    EXPECT_EQ(open_descriptors(), descriptors);
    // A leak of the smallest allocation (32 bytes) in each load would add
    // 32,000 bytes; after the warm-up the count does not move at all here,
    // and the margin leaves room for a loader that grows a table once.
    const std::size_t after = heap_in_use();
    EXPECT_LE(after, heap + 4096) << "heap in use grew by " << (after - heap) << " bytes";
}

// A process that exits while its threads are in calls exits cleanly: what
// the calls use stays valid through unload.
TEST_F(Stress, ExitingWhileThreadsCallIsClean) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "under ThreadSanitizer each child takes about a second to start its threads and exit";
#endif
    const std::string file = make("file", std::string(5000, 'x'));
    int crashed = 0;
    for (int child = 0; child < 200; ++child) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (int t = 0; t < 3; ++t)
                std::thread([&] {
                    for (;;) call(ZANTOLIXFILECRC32X, {file});
                }).detach();
            usleep(2000);
            std::exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFSIGNALED(status)) ++crashed;
    }
    EXPECT_EQ(crashed, 0) << "children killed by a signal as they exited";
}

TEST_F(Stress, TwoThousandShortLivedCallersLeaveNothing) {
    const std::string text = "one line\r\nanother\r\n";
    const std::string first = make("first", text), second = make("second", text);
    const std::string sum = checksum_answer(text);

    // Eight threads at a time, each making one call: even ones compare, odd
    // ones checksum. Answers the number of wrong answers.
    auto batches = [&](int threads_in_all) {
        constexpr int at_once = 8;
        std::atomic<int> wrong{0};
        for (int started = 0; started < threads_in_all; started += at_once) {
            std::vector<std::thread> threads;
            for (int t = started; t < started + at_once && t < threads_in_all; ++t)
                threads.emplace_back([&, t] {
                    const bool even = t % 2 == 0;
                    const std::string answer =
                        even ? call(ZANTOLIXFILECOMPARE, {first, second}) : call(ZANTOLIXFILECRC32X, {first});
                    if (answer != (even ? same : sum)) wrong.fetch_add(1);
                });
            for (std::thread& thread : threads) thread.join();
        }
        return wrong.load();
    };

    // One arena for all threads: a thread that opened a new one would leave
    // its header (about 2 KB) counted as memory in use. The C runtime's count
    // still settles over the first few hundred threads (by up to 3 KB), so
    // those come before the measure.
    mallopt(M_ARENA_MAX, 1);
    ASSERT_EQ(batches(500), 0);
    const int descriptors = open_descriptors();
    const std::size_t heap = heap_in_use();
    EXPECT_EQ(batches(2000), 0) << "wrong answers";
    EXPECT_EQ(open_descriptors(), descriptors);
    // A leak of the smallest allocation (32 bytes) on each thread would add
    // 64,000 bytes; after the warm-up the count moves by a few hundred.
    const std::size_t after = heap_in_use();
    EXPECT_LE(after, heap + 4096) << "heap in use grew by " << (after - heap) << " bytes";
}

}  // namespace
