// A held signal pending during a call ends it at its next system read, unless
// that read found the end of the data; on real files, whatever number the
// file's descriptor has.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "fileio/stream_internal.h"
#include "folder_test.h"
#include "ignore_through_sa_sigaction.h"
#include "platform/call_scope/held_signals.h"
#include "platform/posix/open_handles.h"

using namespace zantolix;

namespace {

// The rows that ask for it open their file past descriptor 65,536, the hard
// limit raised where the process may (CAP_SYS_RESOURCE); elsewhere as high
// as the hard limit allows. Answers the number they are opened past.
int allow_high_descriptors() {
    constexpr rlim_t wanted = 65536 + 128;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < wanted) {
        const rlimit raised{wanted, wanted};
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, wanted) - 64);
}

// Takes every free descriptor below `count`, so that the next open gets a
// number at least that high; gives them back when it goes.
class DescriptorsTaken {
public:
    explicit DescriptorsTaken(int count) {
        if (count == 0) return;
        for (int fd; (fd = dup(0)) >= 0;) {
            if (fd >= count) {
                close(fd);
                break;
            }
            taken_.push_back(fd);
        }
    }
    ~DescriptorsTaken() {
        for (int fd : taken_) close(fd);
    }
    DescriptorsTaken(const DescriptorsTaken&) = delete;
    DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;

private:
    std::vector<int> taken_;
};

// Inside a hold, a pending held signal makes a read fail, unless the host
// ignores it, in either form, or blocks it itself, or the read found the end
// of the data (empty, or short at the size the file had at open), after
// which the call reads no more of it.
using StreamSignals = FolderTest;

TEST_F(StreamSignals, PendingHeldSignalFailsADiskReadThatDidNotFindTheEnd) {
    const std::string file = make("file", "contents");
    static int handled = 0;
    struct Row {
        const char* what;
        bool ignore, siginfo_form, host_blocks;
        std::uint32_t read_before, asked;  // of the file's 8 bytes
        bool fails;
        std::string name;
        bool high_descriptor = false;  // see allow_high_descriptors
    } rows[] = {
        {"handled", false, false, false, 0, 4, true, file},
        {"handled, all of the file asked for", false, false, false, 0, 8, true, file},
        {"handled, a short read to the end", false, false, false, 0, 16, false, file},
        {"handled, a short read to the end after a read", false, false, false, 2, 16, false, file},
        {"handled, the empty read at the end", false, false, false, 8, 4, false, file},
        // A file that shows no size may go on after any short read.
        {"handled, a short read of a file in /proc", false, false, false, 0, 8192, true, "/proc/self/status"},
        {"ignored", true, false, false, 0, 4, false, file},
        {"ignored through sa_sigaction", true, true, false, 0, 4, false, file},
        {"blocked by the host", false, false, true, 0, 4, false, file},
        {"handled, a high descriptor", false, false, false, 0, 4, true, file, true},
        {"handled, a high descriptor, a short read to the end", false, false, false, 0, 64, false, file,
         true},
    };
    const int high_descriptor = allow_high_descriptors();
    if (high_descriptor < 65536)
        std::cout << "the descriptor limit cannot be raised past " << high_descriptor + 64
                  << " here: the high rows open past " << high_descriptor << "\n";
    for (const Row& row : rows) {
        struct sigaction action {
        }, previous{};
        if (row.siginfo_form) {
            ignore_through_sa_sigaction(action);
        } else {
            action.sa_handler = row.ignore ? SIG_IGN : [](int) { ++handled; };
        }
        sigaction(SIGTERM, &action, &previous);
        sigset_t term, host_mask;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        if (row.host_blocks) pthread_sigmask(SIG_BLOCK, &term, &host_mask);
        {
            const DescriptorsTaken below(row.high_descriptor ? high_descriptor : 0);
            file_stream* stream = stream_open(row.name.c_str(), "rb");
            ASSERT_NE(stream, nullptr) << row.what;
            if (row.high_descriptor) {
                EXPECT_GE(os2::descriptor_of_handle(stream->handle), high_descriptor) << row.what;
            }
            char bytes[8192];
            std::uint32_t got = 99;
            ASSERT_TRUE(stream_system_read(*stream, bytes, row.read_before, got)) << row.what;
            {
                SignalHold hold;
                kill(getpid(), SIGTERM);
                EXPECT_EQ(stream_system_read(*stream, bytes, row.asked, got), !row.fails) << row.what;
                EXPECT_EQ(stream_error(stream), row.fails) << row.what;
                if (row.fails) {
                    EXPECT_EQ(got, 0u) << row.what;
                }
                timespec none{};
                sigtimedwait(&term, nullptr, &none);  // the host's business from here
            }
            stream_close(stream);
        }
        if (row.host_blocks) pthread_sigmask(SIG_SETMASK, &host_mask, nullptr);
        sigaction(SIGTERM, &previous, nullptr);
    }
    EXPECT_EQ(handled, 0);
}

}  // namespace
