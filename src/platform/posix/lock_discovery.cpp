#include "lock_discovery.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string_view>
#include <unistd.h>

#include "process_locks.h"

namespace os2 {

namespace {

enum class lock_answer { held, not_held, cannot_tell };

// The inode of a classic lock that an fdinfo line lists, or 0. fdinfo lists
// the locks taken through the descriptor's open file description, by this
// process or as the description's own, as
// "lock:\t1: POSIX  ADVISORY  READ 4536 fe:00:10953173 0 EOF" (OFDLCK for a
// description's own), with the file's inode last in the seventh field. The
// device there is the superblock's, which on overlayfs and btrfs differs
// from what stat says, so the inode alone is matched: another file's lock
// can only make a descriptor be kept a little longer.
ino_t classic_lock_inode(std::string_view line) {
    constexpr std::string_view blanks = " \t";
    std::string_view fields[7];
    int count = 0;
    while (count < 7) {
        const std::size_t start = line.find_first_not_of(blanks);
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        const std::size_t end = std::min(line.find_first_of(blanks), line.size());
        fields[count++] = line.substr(0, end);
        line.remove_prefix(end);
    }
    if (count < 7 || fields[0] != "lock:" || fields[2] != "POSIX") return 0;
    const std::string_view location = fields[6];  // major:minor:inode
    const std::size_t colon = location.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == location.size()) return 0;
    unsigned long long inode = 0;  // 64 bits, as ino_t, on 32-bit systems too
    for (const char digit : location.substr(colon + 1)) {
        if (digit < '0' || digit > '9') return 0;
        inode = inode * 10 + static_cast<unsigned>(digit - '0');
    }
    return static_cast<ino_t>(inode);
}

// "/proc/self/fdinfo/N", without printf's stack.
void fdinfo_path(long descriptor, char (&path)[40]) {
    constexpr std::string_view prefix = "/proc/self/fdinfo/";
    std::memcpy(path, prefix.data(), prefix.size());
    char digits[24];
    int count = 0;
    do digits[count++] = static_cast<char>('0' + descriptor % 10);
    while ((descriptor /= 10) > 0);
    char* out = path + prefix.size();
    while (count > 0) *out++ = digits[--count];
    *out = '\0';
}

// Calls visit with the inode of each classic lock that a descriptor's
// fdinfo lists; false when the fdinfo cannot be read for another reason than
// the descriptor being gone. It is made in one piece, so it reads whole, a
// small buffer at a time; a line longer than the buffer is no lock line.
template <class Visit>
bool visit_classic_locks(long descriptor, Visit visit) {
    char path[40];
    fdinfo_path(descriptor, path);
    const int info = open(path, O_RDONLY | O_CLOEXEC);
    // Gone: closed meanwhile. Any other failure (no memory, no descriptor
    // to spare) cannot tell.
    if (info < 0) return errno == ENOENT;
    char text[256];
    std::size_t held = 0;
    bool skipping = false;  // inside a line too long to hold
    for (;;) {
        const ssize_t got = read(info, text + held, sizeof text - held);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const std::size_t length = held + static_cast<std::size_t>(got);
        std::size_t start = 0;
        for (const char* end;
             (end = static_cast<const char*>(std::memchr(text + start, '\n', length - start)));) {
            const std::size_t stop = static_cast<std::size_t>(end - text);
            if (!skipping)
                if (const ino_t inode = classic_lock_inode({text + start, stop - start})) visit(inode);
            skipping = false;
            start = stop + 1;
        }
        held = length - start;
        if (held == sizeof text) {
            skipping = true;
            held = 0;
        }
        std::memmove(text, text + start, held);
    }
    close(info);
    return true;
}

// The descriptors that listed the process's classic locks at the last scan,
// one for each locked inode: a later question about the same file reads that
// one fdinfo instead of all of them. A witness that no longer lists the lock
// (unlocked, closed, its number reused) sends the question to a new scan.
struct lock_witness {
    ino_t inode;
    long descriptor;
};

// Guarded by witness_lock.
lock_witness* witnesses = nullptr;
std::size_t witness_count = 0;
// Whether any are held, read without the lock: a release with nothing kept
// drops them, and must not take a process-wide lock to learn there are none.
std::atomic<bool> witnesses_held{false};

void replace_witnesses(lock_witness* found, std::size_t count) {
    lock_witness* old;
    {
        plain_guard guard(witness_lock);
        old = witnesses;
        witnesses = found;
        witness_count = count;
        witnesses_held.store(found != nullptr, std::memory_order_relaxed);
    }
    std::free(old);
}

long witness_of(ino_t inode) {
    plain_guard guard(witness_lock);
    for (std::size_t i = 0; i < witness_count; ++i)
        if (witnesses[i].inode == inode) return witnesses[i].descriptor;
    return -1;
}

// The first lock that would stand in the way of a write lock on the whole
// file, in found (F_UNLCK when there is none); false when the descriptor
// cannot be asked. A query only, so it does no harm to a descriptor of the
// host's.
bool first_lock_on(int descriptor, struct flock& found) {
    found = whole_file(F_WRLCK);
    return fcntl(descriptor, F_OFD_GETLK, &found) == 0;
}

// Whether no one holds any lock on the descriptor's file: then its fdinfo
// lists none, and need not be read.
bool file_has_no_locks(long descriptor) {
    struct flock found;
    if (!first_lock_on(static_cast<int>(descriptor), found))
        return errno == EBADF || errno == EINVAL;  // closed meanwhile, or cannot be locked
    return found.l_type == F_UNLCK;
}

// One pass over the fdinfo of every descriptor whose file has locks. A
// classic lock is always taken through a descriptor that is still open,
// since closing any descriptor of the file drops them all. The descriptors
// are not otherwise used: other threads open and close theirs meanwhile.
// /proc/locks would tell as well, but it is read in pieces, and a piece read
// after other processes unlocked skips lines.
lock_answer scan_for_classic_lock(ino_t inode, sweep_knowledge& known) {
    DIR* descriptors = opendir("/proc/self/fdinfo");
    if (descriptors == nullptr) return lock_answer::cannot_tell;
    lock_witness* found = nullptr;
    std::size_t count = 0, room = 0;
    bool wanted = false, complete = true;
    while (const dirent* entry = readdir(descriptors)) {
        char* end = nullptr;
        const long descriptor = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || descriptor == dirfd(descriptors) ||
            file_has_no_locks(descriptor))
            continue;
        complete &= visit_classic_locks(descriptor, [&](ino_t each) {
            wanted |= each == inode;
            if (count == room) {
                const std::size_t more = room == 0 ? 16 : 2 * room;
                auto* grown = static_cast<lock_witness*>(std::realloc(found, more * sizeof *found));
                if (grown == nullptr) {  // fewer witnesses: later questions scan again
                    complete = false;
                    return;
                }
                found = grown;
                room = more;
            }
            found[count++] = {each, descriptor};
        });
    }
    closedir(descriptors);
    replace_witnesses(found, count);
    known.scanned_all = complete;
    if (wanted) return lock_answer::held;
    return complete ? lock_answer::not_held : lock_answer::cannot_tell;
}

lock_answer process_holds_classic_lock(ino_t inode, sweep_knowledge& known) {
    const long witness = witness_of(inode);
    if (witness >= 0) {
        bool listed = false;
        if (!visit_classic_locks(witness, [&](ino_t each) { listed |= each == inode; }))
            return lock_answer::cannot_tell;
        if (listed) return lock_answer::held;
    }
    if (known.scanned_all) return lock_answer::not_held;
    return scan_for_classic_lock(inode, known);
}

}  // namespace

struct flock whole_file(short type) noexcept {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

pid_t own_pid::get() noexcept {
    if (pid_ == 0) pid_ = getpid();
    return pid_;
}

bool process_holds_locks(int descriptor, ino_t inode, own_pid& self, sweep_knowledge& known,
                         bool may_look_behind) noexcept {
    struct flock probe;
    if (!first_lock_on(descriptor, probe)) return false;  // no locks here
    if (probe.l_type == F_UNLCK) return false;
    if (probe.l_pid == self.get()) return true;
    // Another owner's lock came back; one of ours may lie behind it.
    if (!may_look_behind) return true;
    return process_holds_classic_lock(inode, known) != lock_answer::not_held;
}

void drop_own_lock(int descriptor) noexcept {
    struct flock unlock = whole_file(F_UNLCK);
    fcntl(descriptor, F_OFD_SETLK, &unlock);
}

void forget_lock_witnesses() noexcept {
    if (witnesses_held.load(std::memory_order_relaxed)) replace_witnesses(nullptr, 0);
}

}  // namespace os2
