// A call never harms its host: a signal ends it, the host's own fcntl locks
// survive it, and a file that changes while it is read has no checksum.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "folder_test.h"
#include "library_call.h"
#include "open_descriptors.h"

namespace fs = std::filesystem;

namespace {

// Big enough that no call reads it to its end in the time a test waits; the
// low 32 bits of the size are 12345.
constexpr off_t huge_sparse_size = (off_t{16} << 30) + 12345;

class HostSafety : public FolderTest {
protected:
    std::string make_sparse(const std::string& name) const {
        const std::string path = make(name, "");
        EXPECT_EQ(truncate(path.c_str(), huge_sparse_size), 0);
        return path;
    }
};

// Runs `act` in a child process after a delay; answers the child's pid.
pid_t after_delay(int milliseconds, const std::function<void()>& act) {
    const pid_t child = fork();
    if (child == 0) {
        usleep(milliseconds * 1000);
        act();
        _exit(0);
    }
    return child;
}

void reap(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
}

std::atomic<int> handled{0};
void count_signal(int) { ++handled; }

void install(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

TEST_F(HostSafety, ASignalEndsTheCallWithTheAnswerForAFailedRead) {
    const std::string first = make_sparse("first"), second = make_sparse("second");
    struct Row {
        const char* what;
        std::function<std::string()> run;
        std::string answers;  // each character one acceptable answer, or the whole answer
        bool one_of;
    } rows[] = {
        {"compare of huge sparse files", [&] { return call(ZANTOLIXFILECOMPARE, {first, second}); }, "45", true},
        {"checksum of a huge sparse file", [&] { return call(ZANTOLIXFILECRC32X, {first}); }, "0000000012345", false},
        {"compare of /dev/zero", [] { return call(ZANTOLIXFILECOMPARE, {"/dev/zero", "/dev/zero"}); }, "45", true},
        {"checksum of /dev/zero", [] { return call(ZANTOLIXFILECRC32X, {"/dev/zero"}); }, "000000000", false},
    };
    install(SIGTERM, count_signal);
    alarm(60);  // a call that a signal does not end fails the test instead of hanging it
    for (const Row& row : rows) {
        handled = 0;
        const pid_t parent = getpid();
        const pid_t sender = after_delay(50, [parent] { kill(parent, SIGTERM); });
        const std::string answer = row.run();
        reap(sender);
        if (row.one_of) {
            EXPECT_TRUE(answer.size() == 1 && row.answers.find(answer) != std::string::npos)
                << row.what << " answered " << answer;
        } else {
            EXPECT_EQ(answer, row.answers) << row.what;
        }
        EXPECT_EQ(handled.load(), 1) << row.what << ": the host's handler runs once, after the call";
    }
    alarm(0);
    install(SIGTERM, SIG_DFL);
}

TEST_F(HostSafety, ASignalTheHostBlocksStaysPendingAndChangesNothing) {
    const std::string bytes(100000, 'q');
    const std::string first = make("first", bytes), second = make("second", bytes);
    install(SIGQUIT, count_signal);
    handled = 0;
    sigset_t quit, before;
    sigemptyset(&quit);
    sigaddset(&quit, SIGQUIT);
    sigprocmask(SIG_BLOCK, &quit, &before);
    raise(SIGQUIT);

    EXPECT_EQ(call(ZANTOLIXFILECOMPARE, {first, second}), "0");
    EXPECT_EQ(call(ZANTOLIXFILECRC32X, {first}).substr(8), "100000");
    EXPECT_NE(call(ZANTOLIXFILECRC32X, {first}).substr(0, 8), "00000000");

    sigset_t mask, pending;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGQUIT), 1) << "the host's mask comes back as it was";
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGQUIT), 1) << "still pending for the host";
    EXPECT_EQ(handled.load(), 0) << "not delivered";
    timespec none{};
    sigtimedwait(&quit, nullptr, &none);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    install(SIGQUIT, SIG_DFL);
}

// A classic (process-owned) lock of `type` on the whole file, or F_UNLCK.
bool lock_whole_file(int descriptor, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return fcntl(descriptor, F_SETLK, &lock) == 0;
}

// Whether another process can take a lock of `type` on the whole file.
bool another_process_can_lock(const std::string& path, short type) {
    const pid_t child = fork();
    if (child == 0) {
        const int descriptor = open(path.c_str(), O_RDWR);
        _exit(descriptor >= 0 && lock_whole_file(descriptor, type) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(HostSafety, TheHostsLocksSurviveEveryCall) {
    const std::string locked = make("locked", "locked bytes\r\n"), other = make("other", "other");
    const std::string link = path("link");
    fs::create_symlink(locked, link);
    struct Row {
        const char* what;
        short host_lock;
        short conflicting;
        const std::string& name;  // the name the calls use
        bool host_unlocks;        // releases with F_UNLCK rather than by closing
    } rows[] = {
        {"read lock", F_RDLCK, F_WRLCK, locked, false},
        {"write lock", F_WRLCK, F_RDLCK, locked, false},
        {"read lock, calls through a symbolic link, released with F_UNLCK", F_RDLCK, F_WRLCK, link, true},
    };
    for (const Row& row : rows) {
        const int host = open(locked.c_str(), O_RDWR);
        ASSERT_GE(host, 0);
        ASSERT_TRUE(lock_whole_file(host, row.host_lock));
        ASSERT_FALSE(another_process_can_lock(locked, row.conflicting)) << row.what;

        const int before = open_descriptors();
        const std::string checksum = call(ZANTOLIXFILECRC32X, {row.name});
        for (int round = 0; round < 1000; ++round) {
            const std::string same = call(ZANTOLIXFILECOMPARE, {row.name, locked});
            // The package's read lock conflicts with the host's own write lock.
            ASSERT_EQ(same, row.host_lock == F_RDLCK ? "0" : "2") << row.what << " round " << round;
            ASSERT_EQ(call(ZANTOLIXFILECRC32X, {row.name}), checksum) << row.what;
            call(ZANTOLIXFILECOMPARE, {other, row.name});
        }
        EXPECT_LE(open_descriptors(), before + 2) << row.what << ": kept descriptors are reused";
        EXPECT_FALSE(another_process_can_lock(locked, row.conflicting))
            << row.what << " was dropped by a call";

        if (row.host_unlocks) ASSERT_TRUE(lock_whole_file(host, F_UNLCK));
        else close(host);  // drops the host's lock itself
        // A call on any file closes what was kept for a lock that is gone.
        call(ZANTOLIXFILECRC32X, {other});
        EXPECT_EQ(open_descriptors(), before - (row.host_unlocks ? 0 : 1))
            << row.what << ": nothing kept once the lock is gone";
        EXPECT_TRUE(another_process_can_lock(locked, row.conflicting)) << row.what;
        if (row.host_unlocks) close(host);
    }
}

TEST_F(HostSafety, TheHostsLockSurvivesBehindAnotherProcesssLock) {
    const std::string locked = make("shared", "shared bytes");
    // Another process takes its read lock first, so that a lock query meets
    // that one before the host's.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t other = fork();
    if (other == 0) {
        close(release[1]);
        const int descriptor = open(locked.c_str(), O_RDONLY);
        const char ok = descriptor >= 0 && lock_whole_file(descriptor, F_RDLCK) ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        char byte;
        if (read(release[0], &byte, 1) < 0) _exit(1);
        _exit(0);
    }
    char ok = 'n';
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    const int host = open(locked.c_str(), O_RDONLY);
    ASSERT_TRUE(lock_whole_file(host, F_RDLCK));
    // Meanwhile a third process keeps locking and unlocking files of its own,
    // so that the system's list of locks changes while the calls look.
    std::vector<std::string> churned;
    for (int i = 0; i < 32; ++i) churned.push_back(make("churn" + std::to_string(i), "x"));
    const pid_t churner = fork();
    if (churner == 0) {
        std::vector<int> descriptors;
        for (const std::string& name : churned) descriptors.push_back(open(name.c_str(), O_RDWR));
        for (;;)
            for (short type : {F_WRLCK, F_UNLCK})
                for (int descriptor : descriptors) lock_whole_file(descriptor, type);
    }

    for (int round = 0; round < 200; ++round) {
        EXPECT_EQ(call(ZANTOLIXFILECOMPARE, {locked, locked}), "0");
        EXPECT_NE(call(ZANTOLIXFILECRC32X, {locked}).substr(0, 8), "00000000");
    }

    kill(churner, SIGKILL);
    reap(churner);
    close(release[1]);  // the other process ends, and its lock with it
    reap(other);
    EXPECT_FALSE(another_process_can_lock(locked, F_WRLCK)) << "the host's lock was dropped";
    close(host);
    for (int descriptor : {ready[0], ready[1], release[0]}) close(descriptor);
}

TEST_F(HostSafety, UnloadClosesTheKeptDescriptors) {
    // A copy under another name loads as a module of its own, and unloads.
    const std::string library = path("libcopy.so");
    fs::copy_file(ZANTOLIX_LIBRARY, library);
    const std::string locked = make("locked", "bytes");
    const int host = open(locked.c_str(), O_RDWR);
    ASSERT_TRUE(lock_whole_file(host, F_RDLCK));
    const int before = open_descriptors();

    void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto* compare = reinterpret_cast<RexxFunctionHandler*>(dlsym(module, "ZANTOLIXFILECOMPARE"));
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(call(compare, {locked, locked}), "0");
    EXPECT_EQ(open_descriptors(), before + 2) << "both descriptors kept for the lock";
    dlclose(module);
    EXPECT_EQ(open_descriptors(), before);
    close(host);
}

TEST_F(HostSafety, AFileTruncatedWhileItsChecksumIsReadHasNone) {
    const std::string path = make_sparse("shrinking");
    const pid_t truncater = after_delay(50, [&] { truncate(path.c_str(), 10 << 20); });
    // Zeros, then the size as it was queried before the read.
    EXPECT_EQ(call(ZANTOLIXFILECRC32X, {path}), "0000000012345");
    reap(truncater);
}

}  // namespace
