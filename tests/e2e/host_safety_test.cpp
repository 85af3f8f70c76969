// A call never harms its host: a signal ends it, the host's own fcntl locks
// survive it, and a file that changes while it is read has no checksum.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "folder_test.h"
#include "library_call.h"
#include "open_descriptors.h"

namespace fs = std::filesystem;

namespace {

using zantolix::compare_answer;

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
void count_signal(int) {
    ++handled;
}

void install(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

TEST_F(HostSafety, ASignalEndsTheCallWithTheAnswerForAFailedRead) {
    const std::string first = make_sparse("first"), second = make_sparse("second");
    // A compare a signal ends: a read of either file failed.
    const std::string read_failed =
        text_of(compare_answer::first_read_failed) + text_of(compare_answer::second_read_failed);
    struct Row {
        const char* what;
        std::function<std::string()> run;
        std::string answers;  // each character one acceptable answer, or the whole answer
        bool one_of;
    } rows[] = {
        {"compare of huge sparse files",
         [&] {
             return call(ZANTOLIXFILECOMPARE, {first, second});
         },
         read_failed, true},
        {"checksum of a huge sparse file", [&] { return call(ZANTOLIXFILECRC32X, {first}); }, "0000000012345",
         false},
        {"compare of /dev/zero",
         [] {
             return call(ZANTOLIXFILECOMPARE, {"/dev/zero", "/dev/zero"});
         },
         read_failed, true},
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

    EXPECT_EQ(call(ZANTOLIXFILECOMPARE, {first, second}), text_of(compare_answer::same));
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
        // The package's read lock conflicts with the host's own write lock.
        const std::string wanted =
            text_of(row.host_lock == F_RDLCK ? compare_answer::same : compare_answer::first_not_opened);
        for (int round = 0; round < 1000; ++round) {
            const std::string same = call(ZANTOLIXFILECOMPARE, {row.name, locked});
            ASSERT_EQ(same, wanted) << row.what << " round " << round;
            ASSERT_EQ(call(ZANTOLIXFILECRC32X, {row.name}), checksum) << row.what;
            call(ZANTOLIXFILECOMPARE, {other, row.name});
        }
        EXPECT_LE(open_descriptors(), before + 2) << row.what << ": kept descriptors are reused";
        EXPECT_FALSE(another_process_can_lock(locked, row.conflicting))
            << row.what << " was dropped by a call";

        if (row.host_unlocks) ASSERT_TRUE(lock_whole_file(host, F_UNLCK));
        else
            close(host);  // drops the host's lock itself
        // A call on any file closes what was kept for a lock that is gone.
        call(ZANTOLIXFILECRC32X, {other});
        EXPECT_EQ(open_descriptors(), before - (row.host_unlocks ? 0 : 1))
            << row.what << ": nothing kept once the lock is gone";
        EXPECT_TRUE(another_process_can_lock(locked, row.conflicting)) << row.what;
        if (row.host_unlocks) close(host);
    }
}

// Another process holding a read lock on a file until release() or the end.
class OtherProcessLock {
public:
    explicit OtherProcessLock(const std::string& path) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(release_[1]);
            const int descriptor = open(path.c_str(), O_RDONLY);
            const char ok = descriptor >= 0 && lock_whole_file(descriptor, F_RDLCK) ? 'y' : 'n';
            if (write(ready[1], &ok, 1) != 1) _exit(1);
            char byte;
            if (read(release_[0], &byte, 1) < 0) _exit(1);
            _exit(0);
        }
        close(ready[1]);
        close(release_[0]);
        char ok = 'n';
        locked_ = read(ready[0], &ok, 1) == 1 && ok == 'y';
        close(ready[0]);
    }
    ~OtherProcessLock() { release(); }
    OtherProcessLock(const OtherProcessLock&) = delete;
    OtherProcessLock& operator=(const OtherProcessLock&) = delete;
    bool locked() const { return locked_; }
    void release() {
        if (pid_ <= 0) return;
        // A byte, not the end of the pipe: processes forked meanwhile hold
        // its write end too.
        if (write(release_[1], "x", 1) != 1) kill(pid_, SIGKILL);
        close(release_[1]);
        reap(pid_);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool locked_ = false;
};

TEST_F(HostSafety, TheHostsLockSurvivesBehindAnotherProcesssLock) {
    const std::string locked = make("shared", "shared bytes");
    // Another process takes its read lock first, so that a lock query meets
    // that one before the host's.
    OtherProcessLock other(locked);
    ASSERT_TRUE(other.locked());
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
        EXPECT_EQ(call(ZANTOLIXFILECOMPARE, {locked, locked}), text_of(compare_answer::same));
        EXPECT_NE(call(ZANTOLIXFILECRC32X, {locked}).substr(0, 8), "00000000");
    }

    kill(churner, SIGKILL);
    reap(churner);
    other.release();  // the other process ends, and its lock with it
    EXPECT_FALSE(another_process_can_lock(locked, F_WRLCK)) << "the host's lock was dropped";
    close(host);
}

// Calls look at a few kept descriptors each, so that many cost a call no
// more than a few; those whose lock is gone, even one that lay behind
// another process's lock, are still given back within a bounded number of
// calls.
TEST_F(HostSafety, ManyKeptDescriptorsAreGivenBackOnceUnneeded) {
    constexpr int files = 20;
    std::vector<std::string> names;
    for (int i = 0; i < files; ++i) names.push_back(make("locked" + std::to_string(i), "bytes"));
    const std::string other = make("other", "other");
    std::vector<std::unique_ptr<OtherProcessLock>> others;
    for (const std::string& name : names) {
        others.push_back(std::make_unique<OtherProcessLock>(name));
        ASSERT_TRUE(others.back()->locked());
    }
    for (int round = 0; round < 10; ++round) call(ZANTOLIXFILECRC32X, {other});  // earlier tests' go
    const int before = open_descriptors();
    std::vector<int> host;
    for (const std::string& name : names) {
        host.push_back(open(name.c_str(), O_RDONLY));
        ASSERT_TRUE(lock_whole_file(host.back(), F_RDLCK));
    }
    for (const std::string& name : names)
        EXPECT_NE(call(ZANTOLIXFILECRC32X, {name}).substr(0, 8), "00000000");
    EXPECT_EQ(open_descriptors(), before + 2 * files) << "the host's and one kept for each";
    for (int descriptor : host) close(descriptor);  // the other process's locks stay
    for (int round = 0; round < 8 * files; ++round) call(ZANTOLIXFILECRC32X, {other});
    EXPECT_EQ(open_descriptors(), before) << "every kept descriptor given back";
}

// Unload closes what was kept for a lock that is gone, and leaves open what
// a lock still needs: closing it would drop the host's lock.
TEST_F(HostSafety, UnloadClosesOnlyTheKeptDescriptorsNoLockNeeds) {
    // A copy under another name loads as a module of its own, and unloads.
    const std::string library = path("libcopy.so");
    fs::copy_file(ZANTOLIX_LIBRARY, library);
    const std::string locked = make("locked", "bytes");
    for (bool unlock_before_unload : {false, true}) {
        const int host = open(locked.c_str(), O_RDWR);
        ASSERT_TRUE(lock_whole_file(host, F_RDLCK));
        const int before = open_descriptors();

        void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        auto* compare = reinterpret_cast<RexxFunctionHandler*>(dlsym(module, "ZANTOLIXFILECOMPARE"));
        ASSERT_NE(compare, nullptr);
        EXPECT_EQ(call(compare, {locked, locked}), text_of(compare_answer::same));
        EXPECT_EQ(open_descriptors(), before + 2) << "both descriptors kept for the lock";
        if (unlock_before_unload) {
            ASSERT_TRUE(lock_whole_file(host, F_UNLCK));
        }
        dlclose(module);
        if (unlock_before_unload) {
            EXPECT_EQ(open_descriptors(), before) << "nothing needed them";
        } else {
            EXPECT_EQ(open_descriptors(), before + 2) << "the lock still needs them";
            EXPECT_FALSE(another_process_can_lock(locked, F_WRLCK)) << "unload dropped the host's lock";
        }
        close(host);
    }
}

// A child process running `work`, and the read end of the pipe it writes
// its answer to; pid -1 when it could not be started.
struct answering_child {
    pid_t pid = -1;
    int answer = -1;
};

answering_child start_child(const std::function<std::string()>& work) {
    int answer[2];
    if (pipe(answer) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(answer[0]);
        const std::string said = work();
        const bool written = write(answer[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        _exit(written ? 0 : 1);
    }
    close(answer[1]);
    return {child, answer[0]};
}

// What the child answered; it is reaped.
std::string answer_of(const answering_child& child) {
    std::string said;
    char bytes[256];
    for (ssize_t got; (got = read(child.answer, bytes, sizeof bytes)) > 0;) said.append(bytes, got);
    close(child.answer);
    reap(child.pid);
    return said;
}

// Runs `work` in a child process and answers what it answered.
std::string in_child(const std::function<std::string()>& work) {
    const answering_child child = start_child(work);
    return child.pid < 0 ? "fork failed" : answer_of(child);
}

// Bytes that differ at every offset, so that a read at a wrong one shows.
std::string counting_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    return bytes;
}

// A kept descriptor shares its open file description with a child forked
// after the call that kept it; the child does not reuse it, and the parent
// reads at its own position, so both get the answers they would alone.
TEST_F(HostSafety, AParentAndItsForkedChildCallingAtOnceBothAnswerRight) {
    const std::string bytes = counting_bytes(32 << 20);
    const std::string locked = make("locked", bytes), copy = make("copy", bytes);
    const int host = open(locked.c_str(), O_RDONLY);
    ASSERT_TRUE(lock_whole_file(host, F_RDLCK));
    const std::string checksum = call(ZANTOLIXFILECRC32X, {locked});  // its descriptor is kept
    ASSERT_EQ(call(ZANTOLIXFILECRC32X, {copy}), checksum);
    const auto both_calls = [&] {
        return call(ZANTOLIXFILECOMPARE, {locked, copy}) + " " + call(ZANTOLIXFILECRC32X, {locked});
    };
    const std::string right = text_of(compare_answer::same) + " " + checksum;
    for (int trial = 0; trial < 5; ++trial) {
        const answering_child child = start_child(both_calls);
        ASSERT_GT(child.pid, 0);
        const std::string in_parent = both_calls();  // at the same time as the child's
        const std::string in_the_child = answer_of(child);
        EXPECT_EQ(in_parent, right) << "parent, trial " << trial;
        EXPECT_EQ(in_the_child, right) << "child, trial " << trial;
    }
    EXPECT_FALSE(another_process_can_lock(locked, F_WRLCK)) << "the host's lock was dropped";
    close(host);
}

// Kept descriptors reused only as a new open would read: a FIFO whose
// writer has left (the next checksum waits for the next writer, through the
// one descriptor kept), and not a file the caller may no longer read
// (checked by an unprivileged user).
TEST_F(HostSafety, AKeptDescriptorIsReusedOnlyWhereANewOpenWouldGiveTheSame) {
    const std::string fifo = make_fifo("fifo");
    const int host = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_TRUE(lock_whole_file(host, F_RDLCK));
    const auto checksum_with_writer = [&] {
        const pid_t writer = after_delay(100, [&] {
            const int descriptor = open(fifo.c_str(), O_WRONLY);
            if (write(descriptor, "fifo bytes", 10) != 10) _exit(1);
        });
        const std::string answer = call(ZANTOLIXFILECRC32X, {fifo});
        reap(writer);
        return answer;
    };
    const std::string first = checksum_with_writer();
    EXPECT_NE(first.substr(0, 8), "00000000");
    const int after_first = open_descriptors();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(checksum_with_writer(), first) << "checksum " << i + 2 << " waits for its writer";
    EXPECT_EQ(open_descriptors(), after_first) << "each call on the locked FIFO kept a descriptor";
    close(host);

    // Root opens what it likes: the check runs as an ordinary user.
    const std::string locked = make("locked", "abc");
    ASSERT_EQ(chmod(path("").c_str(), 0755), 0);
    if (getuid() == 0) {
        ASSERT_EQ(chown(locked.c_str(), 65534, 65534), 0);
    }
    const std::string answers = in_child([&] {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return std::string("no user");
        const int descriptor = open(locked.c_str(), O_RDWR);
        if (descriptor < 0 || !lock_whole_file(descriptor, F_RDLCK)) return std::string("no lock");
        const std::string readable =
            call(ZANTOLIXFILECRC32X, {locked}) + " " + call(ZANTOLIXFILECOMPARE, {locked, locked});
        if (chmod(locked.c_str(), 0) != 0) return std::string("no chmod");
        return readable + " " + call(ZANTOLIXFILECRC32X, {locked}) + " " +
               call(ZANTOLIXFILECOMPARE, {locked, locked});
    });
    EXPECT_EQ(answers, "352441C23 " + text_of(compare_answer::same) + " 000000003 " +
                           text_of(compare_answer::first_not_opened));
}

// The lowest free descriptor number: the one the package's next open gets.
int lowest_free_descriptor() {
    const int probe = dup(0);
    close(probe);
    return probe;
}

bool same_file(int descriptor, const std::string& path) {
    struct stat open_one {
    }, named{};
    return fstat(descriptor, &open_one) == 0 && stat(path.c_str(), &named) == 0 &&
           open_one.st_dev == named.st_dev && open_one.st_ino == named.st_ino;
}

// A kept descriptor's number may come to mean something else: the host
// closes descriptors it does not know, or puts another file on that number.
// The package must then neither answer from it nor close it.
TEST_F(HostSafety, AKeptNumberThatNowMeansSomethingElseIsLeftToTheHost) {
    const std::string locked = make("locked", "locked bytes\r\n"), copy = make("copy", "locked bytes\r\n");
    const std::string other = make("other", "other file's bytes");
    const int keep_flags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;  // as the package opens
    struct Row {
        const char* what;
        std::string put_there;             // what the host's descriptor on the kept number is of
        std::function<int(int kept)> act;  // makes the kept number the host's; answers it
    } rows[] = {
        {"another file put on it with dup2", other,
         [&](int kept) {
             const int descriptor = open(other.c_str(), O_RDONLY);
             dup2(descriptor, kept);
             close(descriptor);
             return kept;
         }},
        {"closed, and another file opened into it", other,
         [&](int kept) {
             close(kept);
             return open(other.c_str(), O_RDONLY);
         }},
        {"closed, and the same file opened into it as the host opens", locked,
         [&](int kept) {
             close(kept);
             return open(locked.c_str(), O_RDONLY);
         }},
        {"closed, and the same file opened into it as the package opens", locked,
         [&](int kept) {
             close(kept);
             return open(locked.c_str(), keep_flags);
         }},
    };
    const std::string checksum = call(ZANTOLIXFILECRC32X, {locked});
    for (const Row& row : rows) {
        const int host = open(locked.c_str(), O_RDWR);
        ASSERT_TRUE(lock_whole_file(host, F_RDLCK));
        const int kept = lowest_free_descriptor();
        ASSERT_EQ(call(ZANTOLIXFILECRC32X, {locked}), checksum);
        ASSERT_TRUE(same_file(kept, locked)) << row.what << ": the package keeps " << kept;

        const int hosts = row.act(kept);
        ASSERT_EQ(hosts, kept) << row.what;
        ASSERT_TRUE(lock_whole_file(host, F_RDLCK)) << row.what;  // a close dropped it
        EXPECT_EQ(call(ZANTOLIXFILECRC32X, {locked}), checksum) << row.what;
        EXPECT_EQ(call(ZANTOLIXFILECOMPARE, {locked, copy}), text_of(compare_answer::same)) << row.what;
        for (int i = 0; i < 4; ++i) call(ZANTOLIXFILECRC32X, {other});  // releases look at what is kept
        EXPECT_TRUE(same_file(hosts, row.put_there)) << row.what << ": the host's descriptor was closed";
        EXPECT_EQ(lseek(hosts, 0, SEEK_CUR), 0) << row.what << ": the host's offset moved";
        close(hosts);
        close(host);
        call(ZANTOLIXFILECRC32X, {other});
    }
}

// A forked child that closes what it inherited and opens its log, which
// gets the number of a descriptor its parent kept: its calls on other files
// leave the log alone.
TEST_F(HostSafety, AChildsOwnDescriptorOnAKeptNumberIsLeftAlone) {
    const std::string locked = make("locked", "bytes"), other = make("other", "other"), log = path("log");
    const int host = open(locked.c_str(), O_RDWR);
    ASSERT_TRUE(lock_whole_file(host, F_RDLCK));
    const int kept = lowest_free_descriptor();
    ASSERT_EQ(call(ZANTOLIXFILECOMPARE, {locked, locked}), text_of(compare_answer::same));
    ASSERT_TRUE(same_file(kept, locked));
    const std::string answer = in_child([&] {
        close(kept);
        const int descriptor = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (descriptor != kept) return std::string("the log has another number");
        std::string answers;
        for (int i = 0; i < 4; ++i) answers += call(ZANTOLIXFILECOMPARE, {other, other});
        return answers + (write(descriptor, "logged", 6) == 6 ? " written" : " write failed");
    });
    EXPECT_EQ(answer, std::string(4, static_cast<char>(compare_answer::same)) + " written");
    close(host);
    call(ZANTOLIXFILECRC32X, {other});
}

// The package's deny-write lock conflicts with a write lock of the host's
// own, as with anyone's: the file answers as one that cannot be opened, and
// the host's lock survives the call.
TEST_F(HostSafety, TheHostsOwnWriteLockDeniesTheFileAndSurvives) {
    const std::string locked = make("locked", "abc"), other = make("other", "abc");
    const int host = open(locked.c_str(), O_RDWR);
    ASSERT_EQ(lockf(host, F_LOCK, 0), 0);
    EXPECT_EQ(call(ZANTOLIXFILECOMPARE, {locked, other}), text_of(compare_answer::first_not_opened));
    EXPECT_EQ(call(ZANTOLIXFILECOMPARE, {other, locked}), text_of(compare_answer::second_not_opened));
    EXPECT_EQ(call(ZANTOLIXFILECRC32X, {locked}), "000000003");
    EXPECT_FALSE(another_process_can_lock(locked, F_RDLCK)) << "a call dropped the host's lock";
    close(host);
    call(ZANTOLIXFILECRC32X, {other});
}

// A relative name opens from the current directory as the kernel resolves
// it, as the host's own opens do: without search permission on the folders
// above it. Root searches anything: the check runs as an ordinary user.
TEST_F(HostSafety, ARelativeNameOpensBelowAFolderTheUserCannotSearch) {
    const std::string answers = in_child([] {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return std::string("no user");
        char top[] = "/tmp/zantolix-unsearchable-XXXXXX";
        if (mkdtemp(top) == nullptr) return std::string("no folder");
        const std::string outer = std::string(top) + "/outer", inner = outer + "/inner";
        if (mkdir(outer.c_str(), 0700) != 0 || mkdir(inner.c_str(), 0700) != 0 || chdir(inner.c_str()) != 0)
            return std::string("no folders");
        std::ofstream("f") << "abc";
        std::ofstream("g") << "abd";
        chmod(outer.c_str(), 0);
        const std::string got = call(ZANTOLIXFILECRC32X, {"f"}) + " " +
                                call(ZANTOLIXFILECOMPARE, {"f", "f"}) + call(ZANTOLIXFILECOMPARE, {"f", "g"});
        chmod(outer.c_str(), 0700);
        fs::remove_all(top);
        return got;
    });
    EXPECT_EQ(answers, "352441C23 " + text_of(compare_answer::same) + text_of(compare_answer::different));
}

// A function of the host's: the baseline of a call.
APIRET APIENTRY hosts_own(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
    result->strptr[0] = '0';
    result->strlength = 1;
    return 0;
}

// Runs work on a thread whose stack is the smallest glibc allows, painted
// so that its deepest use shows, with a guard page below it; answers the
// bytes of stack the thread used, or 0 when it could not run.
std::size_t stack_used_by(const std::function<void()>& work) {
    const long minimum = sysconf(_SC_THREAD_STACK_MIN);
    const std::size_t size =
        std::max<std::size_t>(16384, minimum > 0 ? static_cast<std::size_t>(minimum) : 0);
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* area = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return 0;
    mprotect(area, page, PROT_NONE);
    auto* stack = static_cast<unsigned char*>(area) + page;
    std::memset(stack, 0xA5, size);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, size);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    const bool started =
        pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)) == 0;
    if (started) pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    std::size_t untouched = 0;
    while (untouched < size && stack[untouched] == 0xA5) ++untouched;
    munmap(area, size + page);
    return started ? size - untouched : 0;
}

// Calls run on the smallest thread stack glibc allows, whatever the locks
// on the file make the package look at, and take no more of it than LIMITS
// states beyond what a call of a host's own function takes. Each path runs once
// on the main thread first: what its first run takes once in a process (the
// loader's lazy binding of C library functions, up to 3 KiB more, none under
// LD_BIND_NOW) is not the package's.
TEST_F(HostSafety, CallsRunOnTheSmallestThreadStack) {
    const std::string file = make("file", std::string(100000, 'x')), other = make("other", "abc");
    constexpr std::size_t package_stack_bound = 4096;  // zantolix(3), LIMITS
    // A sanitizer's instrumentation takes stack of its own: there the calls
    // only have to run.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool instrumented = true;
#else
    constexpr bool instrumented = false;
#endif
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's runtime needs about 900 KiB of stack a thread";
#endif
    const auto host_call = [&] { call(hosts_own, {file, file}); };
    host_call();
    const std::size_t baseline = stack_used_by(host_call);
    ASSERT_GT(baseline, 0u) << "no thread on a stack of its own";
    const auto measure = [&](const char* what) {
        std::string compared, summed;
        const auto calls = [&] {
            compared = call(ZANTOLIXFILECOMPARE, {file, file});
            summed = call(ZANTOLIXFILECRC32X, {file});
            call(ZANTOLIXFILECOMPARE, {other, file});
        };
        calls();
        const std::size_t used = stack_used_by(calls);
        EXPECT_EQ(compared, text_of(compare_answer::same)) << what;
        EXPECT_EQ(summed.substr(8), "100000") << what;
        if (!instrumented) {
            EXPECT_LE(used - baseline, package_stack_bound) << what;
        }
        std::cout << what << ": " << used - baseline << " bytes of stack\n";
    };
    measure("no locks");
    // The host's lock behind another process's: the package reads fdinfo.
    const int host = open(file.c_str(), O_RDWR);
    {
        OtherProcessLock other_process(file);
        ASSERT_TRUE(other_process.locked());
        ASSERT_TRUE(lock_whole_file(host, F_RDLCK));
        measure("the host's lock behind another process's");
    }
    close(host);
    call(ZANTOLIXFILECRC32X, {other});
}

// A thread's call on a FIFO that waits for its writer, for as long as the
// object lives; the writer comes, and the call ends, when it goes.
class WaitingChecksum {
public:
    explicit WaitingChecksum(std::string fifo) : fifo_(std::move(fifo)) {
        thread_ = std::thread([this] { answer_ = call(ZANTOLIXFILECRC32X, {fifo_}); });
        usleep(100 * 1000);  // into its wait
    }
    ~WaitingChecksum() {
        const int writer = open(fifo_.c_str(), O_WRONLY);
        close(writer);
        thread_.join();
    }
    WaitingChecksum(const WaitingChecksum&) = delete;
    WaitingChecksum& operator=(const WaitingChecksum&) = delete;

private:
    std::string fifo_, answer_;
    std::thread thread_;
};

// Calls on a file that another thread's call holds open (a FIFO waiting for
// its writer) close what they opened, as calls on any other file do; and so
// do a forked child's, whose parent was in such a call when it forked.
TEST_F(HostSafety, CallsOnAFileAnotherThreadHoldsOpenCloseTheirDescriptors) {
    const std::string fifo = make_fifo("fifo"), missing = path("missing");
    const WaitingChecksum waiting(fifo);
    const int before = open_descriptors();
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(call(ZANTOLIXFILECOMPARE, {fifo, missing}), text_of(compare_answer::second_not_opened));
    EXPECT_EQ(open_descriptors(), before) << "on another thread";
    const std::string in_the_child = in_child([&] {
        const int child_before = open_descriptors();
        for (int i = 0; i < 50; ++i) call(ZANTOLIXFILECOMPARE, {fifo, missing});
        return std::to_string(open_descriptors() - child_before);
    });
    EXPECT_EQ(in_the_child, "0") << "descriptors left open in a forked child";
}

// A terminal of the test's own, whose reads answer at once with what is
// there (nothing): a character device that no other process locks, as
// /dev/null may be locked by a test running beside this one. Closing the
// master ends it.
class QuietTerminal {
public:
    QuietTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const char* name = ptsname(master_);
        if (name == nullptr) return;
        const int device = open(name, O_RDWR | O_NOCTTY);
        termios settings{};
        if (device < 0) return;
        if (tcgetattr(device, &settings) == 0) {
            cfmakeraw(&settings);
            settings.c_cc[VMIN] = 0;
            settings.c_cc[VTIME] = 0;
            if (tcsetattr(device, TCSANOW, &settings) == 0) path_ = name;
        }
        close(device);
    }
    ~QuietTerminal() {
        if (master_ >= 0) close(master_);
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;
    const std::string& path() const { return path_; }

private:
    int master_ = -1;
    std::string path_;
};

// A character device reads through a kept descriptor as through a new one,
// so calls on one the host locks keep one descriptor, not one each.
TEST_F(HostSafety, CallsOnALockedDeviceKeepOneDescriptor) {
    const QuietTerminal terminal;
    if (terminal.path().empty())
        GTEST_SKIP() << "skipped: no terminal could be made here (" << strerror(errno) << ")";
    const std::string device = terminal.path();
    const int host = open(device.c_str(), O_RDONLY | O_NOCTTY);
    ASSERT_TRUE(lock_whole_file(host, F_RDLCK));
    const int before = open_descriptors();
    for (int i = 0; i < 50; ++i) ASSERT_EQ(call(ZANTOLIXFILECRC32X, {device}), "000000000") << i;
    EXPECT_LE(open_descriptors(), before + 1) << "descriptors kept for one locked device";
    EXPECT_FALSE(another_process_can_lock(device, F_WRLCK)) << "the host's lock was dropped";
    close(host);
    const std::string other = make("other", "bytes");
    // Each call looks at a few kept descriptors, those of earlier tests too.
    for (int i = 0; i < 20 && open_descriptors() > before - 1; ++i) call(ZANTOLIXFILECRC32X, {other});
    EXPECT_LE(open_descriptors(), before - 1) << "the kept descriptor outlived the lock";
}

// With the process at its descriptor limit, a call on a file that another
// process locks keeps its descriptor, since the fdinfo files cannot be
// opened to tell. Once that lock is gone, a call on another file gives the
// descriptor back before it gives up for want of one.
TEST_F(HostSafety, ADescriptorKeptWhenNoneWasLeftDoesNotLockTheHostOut) {
    // In a process of its own: a child forked here would inherit what
    // earlier tests' calls kept, and giving that back too would leave it more
    // than the one descriptor counted on below.
    if (std::getenv("ZANTOLIX_FRESH_PROCESS") == nullptr) {
        const pid_t fresh = fork();
        ASSERT_GE(fresh, 0);
        if (fresh == 0) {
            setenv("ZANTOLIX_FRESH_PROCESS", "1", 1);
            execl("/proc/self/exe", "/proc/self/exe",
                  "--gtest_filter=HostSafety.ADescriptorKeptWhenNoneWasLeftDoesNotLockTheHostOut",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(fresh, &status, 0), fresh);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run in a fresh process failed";
        return;
    }
    const std::string locked = make("m1", "m1 bytes"), other = make("m2", "m2 bytes");
    const std::string right = call(ZANTOLIXFILECRC32X, {other});
    const int settled = open_descriptors();
    const std::string answers = in_child([&] {
        OtherProcessLock other_lock(locked);
        if (!other_lock.locked()) return std::string("no lock");
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max = 256;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("no limit");
        std::vector<int> fillers;
        for (int fd; (fd = dup(0)) >= 0;) fillers.push_back(fd);
        close(fillers.back());  // one descriptor free
        std::string said = call(ZANTOLIXFILECRC32X, {locked});
        other_lock.release();
        fillers.push_back(dup(0));  // takes the descriptor the release gave back
        // With one descriptor a compare opens its first file only.
        said += " " + call(ZANTOLIXFILECRC32X, {other}) + " " + call(ZANTOLIXFILECOMPARE, {other, other});
        return said;
    });
    EXPECT_EQ(answers, call(ZANTOLIXFILECRC32X, {locked}) + " " + right + " " +
                           text_of(compare_answer::second_not_opened))
        << "descriptors open before the child: " << settled;
}

// A host forks while another of its threads makes calls that keep, reuse
// and sweep descriptors: the child's first call must not wait for a lock
// that thread held at the fork. Many descriptors make each sweep's fdinfo
// scan long, so that forks land inside one.
TEST_F(HostSafety, AChildForkedDuringAnotherThreadsCallsDoesNotHang) {
    // qemu-user runs every system call on a path under a lock of its own,
    // which a fork does not reset: a child forked while another thread holds
    // it hangs at its first open, inside the emulator.
    if (const char* emulator = std::getenv("ZANTOLIX_EMULATOR"); emulator != nullptr && *emulator != '\0')
        GTEST_SKIP() << "skipped under " << emulator
                     << ": a child forked while another thread opens a file can hang inside the emulator";
    const std::string first = make("first", "one"), second = make("second", "two");
    const std::string other = make("other", "three");
    const std::string right = call(ZANTOLIXFILECRC32X, {other});
    OtherProcessLock first_lock(first), second_lock(second);  // so sweeps read fdinfo
    ASSERT_TRUE(first_lock.locked() && second_lock.locked());
    const int host_first = open(first.c_str(), O_RDONLY), host_second = open(second.c_str(), O_RDONLY);
    ASSERT_TRUE(lock_whole_file(host_first, F_RDLCK));
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlimit before = limit;
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> many;
    for (rlim_t i = 0; i + 64 < limit.rlim_cur && i < 3000; ++i) many.push_back(dup(host_first));

    std::atomic<bool> stop{false};
    std::thread caller([&] {
        while (!stop) {
            lock_whole_file(host_second, F_RDLCK);
            call(ZANTOLIXFILECRC32X, {second});
            lock_whole_file(host_second, F_UNLCK);
            call(ZANTOLIXFILECRC32X, {first});
        }
    });
    usleep(100000);
    int hung = 0;
    for (int trial = 0; trial < 10; ++trial) {
        const answering_child child = start_child([&] {
            alarm(5);
            return call(ZANTOLIXFILECRC32X, {other});
        });
        ASSERT_GT(child.pid, 0);
        pollfd readable{child.answer, POLLIN, 0};
        if (poll(&readable, 1, 3000) != 1) {
            ++hung;
            kill(child.pid, SIGKILL);
        }
        const std::string said = answer_of(child);
        if (!said.empty()) {
            EXPECT_EQ(said, right) << "trial " << trial;
        }
        usleep(20000);
    }
    stop = true;
    caller.join();
    EXPECT_EQ(hung, 0) << "children whose first call never answered, of 10";
    for (const int descriptor : many) close(descriptor);
    close(host_second);
    close(host_first);
    setrlimit(RLIMIT_NOFILE, &before);
}

TEST_F(HostSafety, AFileTruncatedWhileItsChecksumIsReadHasNone) {
    const std::string path = make_sparse("shrinking");
    const pid_t truncater = after_delay(50, [&] {
        if (truncate(path.c_str(), 10 << 20) != 0) _exit(1);
    });
    // Zeros, then the size as it was queried before the read.
    EXPECT_EQ(call(ZANTOLIXFILECRC32X, {path}), "0000000012345");
    reap(truncater);
}

}  // namespace
