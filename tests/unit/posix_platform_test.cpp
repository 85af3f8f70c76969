// The OS/2 calls over POSIX, on real files, FIFOs and signals.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "folder_test.h"
#include "ignore_through_sa_sigaction.h"
#include "platform/call_scope/held_signals.h"
#include "platform/os2/os2_file.h"
#include "platform/posix/open_handles.h"

using namespace os2;
namespace fs = std::filesystem;

namespace {

// Each test runs in its folder, which holds "file".
class PosixPlatform : public FolderTest {
protected:
    // The base makes the folder first, since enter moves into it and make writes there. From then
    // on a bare name such as "file" is in the test's own folder.
    void SetUp() override {
        FolderTest::SetUp();
        enter();
        make("file", "contents");
    }
    // Opens only what already exists, denying writers, and passes the result code through. On
    // NO_ERROR the caller owns the handle and has to close it.
    static APIRET open_for_reading(const char* name, HFILE& handle) {
        ULONG action = 0;
        return DosOpen(name, &handle, &action, 0, FILE_NORMAL,
                       OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                       OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE | OPEN_FLAGS_NOINHERIT |
                           OPEN_FLAGS_FAIL_ON_ERROR,
                       nullptr);
    }
};

TEST_F(PosixPlatform, FullName) {
    char full[CCHMAXPATH];
    ASSERT_EQ(DosQueryPathInfo("/abs/../name", FIL_QUERYFULLNAME, full, sizeof full), NO_ERROR);
    EXPECT_STREQ(full, "/abs/../name");
    ASSERT_EQ(DosQueryPathInfo("rel/./x", FIL_QUERYFULLNAME, full, sizeof full), NO_ERROR);
    EXPECT_EQ(std::string(full), folder().string() + "/rel/./x");

    // The longest full name that fits is 259 bytes.
    const std::size_t room = CCHMAXPATH - 1 - (folder().string().size() + 1);
    // A folder name of 30 bytes and its slash leave 259 - 31 = 228 letters. The last call adds one
    // more and has to be refused, not cut short.
    const std::string fits(room, 'n');
    EXPECT_EQ(DosQueryPathInfo(fits.c_str(), FIL_QUERYFULLNAME, full, sizeof full), NO_ERROR);
    EXPECT_EQ(std::strlen(full), CCHMAXPATH - 1);
    EXPECT_EQ(DosQueryPathInfo((fits + "n").c_str(), FIL_QUERYFULLNAME, full, sizeof full),
              ERROR_BUFFER_OVERFLOW);
}

TEST_F(PosixPlatform, OpenOutcomes) {
    fs::create_directory("adir");
    mkfifo("fifo", 0600);
    struct Row {
        const char* name;
        APIRET result;
        ULONG type;
    } rows[] = {
        {"file", NO_ERROR, HANDTYPE_FILE},        {"missing", ERROR_FILE_NOT_FOUND, 0},
        {"file/below", ERROR_PATH_NOT_FOUND, 0},  {"adir", ERROR_ACCESS_DENIED, 0},
        {"fifo", NO_ERROR, HANDTYPE_PIPE},  // opens before any writer
        {"/dev/null", NO_ERROR, HANDTYPE_DEVICE},
    };
    for (const Row& row : rows) {
        HFILE handle = 0;
        EXPECT_EQ(open_for_reading(row.name, handle), row.result) << row.name;
        if (row.result != NO_ERROR) continue;
        ULONG type = 99, attributes = 0;
        EXPECT_EQ(DosQueryHType(handle, &type, &attributes), NO_ERROR);
        EXPECT_EQ(type, row.type) << row.name;
        // OPEN_FLAGS_NOINHERIT has to show up as close-on-exec, or a program the host starts would
        // inherit the file.
        EXPECT_EQ(fcntl(descriptor_of_handle(handle), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        EXPECT_EQ(DosClose(handle), NO_ERROR);
    }
}

TEST_F(PosixPlatform, WriteLockRefusesReadersButReadersShare) {
    HFILE first = 0, second = 0;
    ASSERT_EQ(open_for_reading("file", first), NO_ERROR);
    ASSERT_EQ(open_for_reading("file", second), NO_ERROR);
    DosClose(first);
    DosClose(second);

    const int writer = open("file", O_RDWR);
    // Zeroed, so l_start and l_len of 0 cover the whole file and l_pid is 0, as an
    // open-file-description lock demands.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // An F_SETLK lock belongs to the process and would not conflict with an open from this same
    // one. F_OFD_SETLK ties it to the writer's open file description, so the reader meets it as a
    // stranger's lock.
    ASSERT_EQ(fcntl(writer, F_OFD_SETLK, &lock), 0);
    HFILE handle = 0;
    EXPECT_EQ(open_for_reading("file", handle), ERROR_SHARING_VIOLATION);
    close(writer);
    EXPECT_EQ(open_for_reading("file", handle), NO_ERROR);
    DosClose(handle);
}

// A writer's lease refuses the open as a writer's lock does: the open does
// not wait for the holder to give it up.
TEST_F(PosixPlatform, WriteLeaseRefusesReaders) {
    const int writer = open("file", O_RDWR);
    ASSERT_GE(writer, 0);
    // The kernel grants a write lease only while nobody else has the file open, and some file
    // systems grant none, so a refusal skips the test.
    if (fcntl(writer, F_SETLEASE, F_WRLCK) != 0) {
        close(writer);
        GTEST_SKIP() << "no write lease here: " << std::strerror(errno);
    }
    // The holder is told of the break by SIGIO, which would end the test.
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGIO, &ignore, &before);
    HFILE handle = 0;
    EXPECT_EQ(open_for_reading("file", handle), ERROR_SHARING_VIOLATION);
    // The lease goes before the old SIGIO action returns, so no break can be signalled to that
    // action.
    EXPECT_EQ(fcntl(writer, F_SETLEASE, F_UNLCK), 0);
    close(writer);
    sigaction(SIGIO, &before, nullptr);
    EXPECT_EQ(open_for_reading("file", handle), NO_ERROR);
    DosClose(handle);
}

TEST_F(PosixPlatform, ReadAndStandardInfo) {
    HFILE handle = 0;
    ASSERT_EQ(open_for_reading("file", handle), NO_ERROR);
    char bytes[16];
    ULONG got = 0;
    EXPECT_EQ(DosRead(handle, bytes, sizeof bytes, &got), NO_ERROR);
    EXPECT_EQ(std::string(bytes, got), "contents");
    EXPECT_EQ(DosRead(handle, bytes, sizeof bytes, &got), NO_ERROR);
    EXPECT_EQ(got, 0u) << "the end of the file";
    DosClose(handle);

    // This file opens, but reading starts at address 0, which is not mapped, so the read itself
    // fails.
    ASSERT_EQ(open_for_reading("/proc/self/mem", handle), NO_ERROR);
    EXPECT_EQ(DosRead(handle, bytes, sizeof bytes, &got), ERROR_READ_FAULT);
    DosClose(handle);

    FILESTATUS3 info{};
    EXPECT_EQ(DosQueryPathInfo("file", FIL_STANDARD, &info, sizeof info), NO_ERROR);
    EXPECT_EQ(info.cbFile, 8u);
    EXPECT_EQ(DosQueryPathInfo("missing", FIL_STANDARD, &info, sizeof info), ERROR_FILE_NOT_FOUND);
}

TEST_F(PosixPlatform, ChangeStampFollowsTheFile) {
    HFILE handle = 0;
    ASSERT_EQ(open_for_reading("file", handle), NO_ERROR);
    file_change_stamp before{}, after{};
    ASSERT_EQ(DosQueryFileInfo(handle, change_stamp_level, &before, sizeof before), NO_ERROR);
    EXPECT_EQ(before.size, 8u);
    ASSERT_EQ(DosQueryFileInfo(handle, change_stamp_level, &after, sizeof after), NO_ERROR);
    EXPECT_EQ(after, before);
    // Cutting 8 bytes to 3 changes the size, so the stamps differ even where the clock is too
    // coarse to part the two times.
    ASSERT_EQ(truncate("file", 3), 0);
    ASSERT_EQ(DosQueryFileInfo(handle, change_stamp_level, &after, sizeof after), NO_ERROR);
    EXPECT_NE(after, before);
    EXPECT_EQ(DosQueryFileInfo(handle, FIL_STANDARD, &after, sizeof after), ERROR_INVALID_LEVEL);
    DosClose(handle);
}

TEST_F(PosixPlatform, HandleLimitRisesBy64UpToTheHardLimit) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 100;
    // A process without privilege cannot raise its hard limit again, so later tests in the same
    // process live with 200.
    limit.rlim_max = 200;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    LONG more = 64;
    ULONG now = 0;
    EXPECT_EQ(DosSetRelMaxFH(&more, &now), NO_ERROR);
    EXPECT_EQ(now, 164u);
    // 164 + 64 = 228 is over the hard limit of 200. The call is refused whole, not cut to 200, so
    // the limit stays at 164.
    EXPECT_NE(DosSetRelMaxFH(&more, &now), NO_ERROR);
    getrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_EQ(limit.rlim_cur, 164u);

    // A negative request lowers the limit, and one below nothing is refused.
    LONG fewer = -14;
    EXPECT_EQ(DosSetRelMaxFH(&fewer, &now), NO_ERROR);
    EXPECT_EQ(now, 150u);
    fewer = -151;
    EXPECT_EQ(DosSetRelMaxFH(&fewer, &now), ERROR_INVALID_PARAMETER);
    getrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_EQ(limit.rlim_cur, 150u);
    EXPECT_EQ(limit.rlim_max, 200u);
}

// A regular file is read at the handle's own position: another user of the
// same open file description (a forked process) moving the offset changes
// nothing.
TEST_F(PosixPlatform, ARegularFileIsReadAtTheHandlesOwnPosition) {
    HFILE handle = 0;
    ASSERT_EQ(open_for_reading("file", handle), NO_ERROR);
    char bytes[16];
    ULONG got = 0;
    ASSERT_EQ(DosRead(handle, bytes, 3, &got), NO_ERROR);
    EXPECT_EQ(std::string(bytes, got), "con");
    // The handle is at 3 after "con". Reading at the shared offset would give "ts" here and
    // nothing after the seek to the end below.
    ASSERT_EQ(lseek(descriptor_of_handle(handle), 6, SEEK_SET), 6);  // as a sharer would
    ASSERT_EQ(DosRead(handle, bytes, 2, &got), NO_ERROR);
    EXPECT_EQ(std::string(bytes, got), "te");
    ASSERT_EQ(lseek(descriptor_of_handle(handle), 0, SEEK_END), 8);
    ASSERT_EQ(DosRead(handle, bytes, sizeof bytes, &got), NO_ERROR);
    EXPECT_EQ(std::string(bytes, got), "nts");
    DosClose(handle);
}

TEST_F(PosixPlatform, FifoOpenedBeforeItsWriterWaitsForData) {
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    HFILE handle = 0;
    ASSERT_EQ(open_for_reading("fifo", handle), NO_ERROR);
    std::thread writer([] {
        // The pause lets the read below begin while no writer has come. A plain read of such a
        // FIFO reports end of data at once, so DosRead has to tell a writer still to come from one
        // that has gone.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int fd = open("fifo", O_WRONLY);
        EXPECT_EQ(write(fd, "ab", 2), 2);
        close(fd);
    });
    char bytes[8];
    ULONG got = 0;
    EXPECT_EQ(DosRead(handle, bytes, sizeof bytes, &got), NO_ERROR);
    // After the join the writer has closed its end, so the next read must find the end of data
    // rather than wait.
    writer.join();
    EXPECT_EQ(std::string(bytes, got), "ab");
    EXPECT_EQ(DosRead(handle, bytes, sizeof bytes, &got), NO_ERROR);
    EXPECT_EQ(got, 0u) << "the writer has gone: end of data";
    DosClose(handle);
}

// A held signal that becomes pending ends a read that waits for data, and
// stays pending for the host.
class WaitingRead : public PosixPlatform {
protected:
    void SetUp() override {
        PosixPlatform::SetUp();
        ASSERT_EQ(mkfifo("pipe", 0600), 0);
        ASSERT_EQ(open_for_reading("pipe", reader_), NO_ERROR);
        // The reader has to be open first, since a non-blocking open for writing fails on a FIFO
        // without one. While this end stays open, an empty pipe means waiting, not end of data.
        writer_ = open("pipe", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer_, 0);
    }
    void TearDown() override {
        DosClose(reader_);
        // A test that closes the writer itself sets it to -1, so the descriptor is not closed
        // twice.
        if (writer_ >= 0) close(writer_);
        PosixPlatform::TearDown();
    }
    // Takes a pending signal off the queue without running its handler. The zero timeout keeps it
    // from waiting when there is none. Call it while the signal is still held: released while
    // pending, it would be delivered, and the default action of SIGINT ends the process.
    static void consume_pending(int signal_number) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal_number);
        timespec none{};
        sigtimedwait(&set, nullptr, &none);
    }
    HFILE reader_ = 0;
    int writer_ = -1;
};

TEST_F(WaitingRead, HeldSignalEndsTheWait) {
    for (int signal_number : zantolix::held_signals) {
        zantolix::SignalHold hold;
        kill(getpid(), signal_number);
        char byte;
        ULONG got = 1;
        EXPECT_EQ(DosRead(reader_, &byte, 1, &got), ERROR_INTERRUPT) << signal_number;
        EXPECT_EQ(got, 0u);
        sigset_t pending;
        sigpending(&pending);
        EXPECT_EQ(sigismember(&pending, signal_number), 1) << "the host still gets it";
        consume_pending(signal_number);
    }
}

TEST_F(WaitingRead, HeldSignalEndsTheWaitWithoutSpareDescriptors) {
    std::vector<int> fillers;
    zantolix::SignalHold hold;
    kill(getpid(), SIGINT);
    // Copies descriptor 0 until the limit refuses another, so DosRead cannot open a descriptor to
    // watch for signals with.
    for (int fd; (fd = dup(0)) >= 0;) fillers.push_back(fd);
    char byte;
    ULONG got = 1;
    EXPECT_EQ(DosRead(reader_, &byte, 1, &got), ERROR_INTERRUPT);
    for (int fd : fillers) close(fd);
    consume_pending(SIGINT);
}

TEST_F(WaitingRead, IgnoredSignalDoesNotEndTheWait) {
    // SIG_IGN set through sa_sigaction carries SA_SIGINFO in its flags, so a look at the flags
    // alone would take it for a handler. Both forms must count as ignored.
    for (bool siginfo_form : {false, true}) {
        struct sigaction ignore {
        }, previous{};
        if (siginfo_form) {
            ignore_through_sa_sigaction(ignore);
        } else {
            ignore.sa_handler = SIG_IGN;
        }
        sigaction(SIGINT, &ignore, &previous);
        {
            zantolix::SignalHold hold;
            // Linux keeps a blocked signal pending even when it is ignored, so the read does find
            // one and has to pass over it.
            kill(getpid(), SIGINT);
            std::thread writer([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                EXPECT_EQ(write(writer_, "z", 1), 1);
            });
            char byte = 0;
            ULONG got = 0;
            EXPECT_EQ(DosRead(reader_, &byte, 1, &got), NO_ERROR) << "siginfo form " << siginfo_form;
            EXPECT_EQ(got, 1u);
            EXPECT_EQ(byte, 'z');
            writer.join();
            consume_pending(SIGINT);
        }
        sigaction(SIGINT, &previous, nullptr);
    }
}

TEST_F(WaitingRead, DataAndEndOfDataAfterWaiting) {
    std::thread writer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(write(writer_, "ab", 2), 2);
        close(writer_);
        // Tells TearDown that this end is closed. The join orders this write before TearDown reads
        // it.
        writer_ = -1;
    });
    char bytes[8];
    ULONG got = 0;
    EXPECT_EQ(DosRead(reader_, bytes, sizeof bytes, &got), NO_ERROR);
    writer.join();
    EXPECT_EQ(std::string(bytes, got), "ab");
    EXPECT_EQ(DosRead(reader_, bytes, sizeof bytes, &got), NO_ERROR);
    EXPECT_EQ(got, 0u);
}

}  // namespace
