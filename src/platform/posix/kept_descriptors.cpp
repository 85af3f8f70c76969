#include "kept_descriptors.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "../memory/heap_record.h"
#include "plain_lock.h"

namespace os2 {

namespace {

struct kept_descriptor {
    int descriptor;
    dev_t device;
    ino_t inode;
    pid_t keeper;  // a process forked from the keeper has a copy it must not reuse
    bool reusable;  // see reads_like_new
    kept_descriptor* next;
};

// Guarded by kept_lock: the list, oldest first, and where it ends.
plain_lock kept_lock;
kept_descriptor* kept = nullptr;
kept_descriptor** kept_end = &kept;
std::atomic<int> kept_count{0};

void append_kept(kept_descriptor* list, kept_descriptor** list_end) {
    if (list == nullptr) return;
    *kept_end = list;
    kept_end = list_end;
}

kept_descriptor* unlink_kept(kept_descriptor** link) {
    kept_descriptor* entry = *link;
    *link = entry->next;
    if (*link == nullptr) kept_end = link;
    entry->next = nullptr;
    return entry;
}

// A release looks at two kept descriptors, the longest unexamined (a
// compare keeps two), so that a call costs the same however many the host's
// locks hold. One lock query answers for most; one whose lock lies behind
// another process's needs an fdinfo read, which costs as much as the rest of
// the call, so only every eighth release reads them.
constexpr int looked_at_per_release = 2;
std::atomic<unsigned> releases{0};
constexpr unsigned fdinfo_read_every = 8;

// Records for when malloc has nothing left: closing the descriptor instead
// would drop the host's locks. Guarded by kept_lock.
constexpr int spare_count = 8;
kept_descriptor spares[spare_count];
bool spare_in_use[spare_count];

kept_descriptor* new_kept_record(const kept_descriptor& values) {
    if (auto* record = zantolix::new_heap_record<kept_descriptor>(values)) return record;
    plain_guard guard(kept_lock);
    for (int i = 0; i < spare_count; ++i)
        if (!spare_in_use[i]) {
            spare_in_use[i] = true;
            spares[i] = values;
            return &spares[i];
        }
    return nullptr;
}

void delete_kept_record(kept_descriptor* record) {
    if (record >= spares && record < spares + spare_count) {
        plain_guard guard(kept_lock);
        spare_in_use[record - spares] = false;
        return;
    }
    zantolix::delete_heap_record(record);
}

enum class lock_answer { held, not_held, cannot_tell };

// The process's id, asked of the kernel once a call needs it, and once only.
class own_pid {
public:
    pid_t get() {
        if (pid_ == 0) pid_ = getpid();
        return pid_;
    }

private:
    pid_t pid_ = 0;
};

// Calls visit with the inode of each classic lock that a descriptor's
// fdinfo lists; false when the fdinfo cannot be read for another reason than
// the descriptor being gone. fdinfo lists the locks taken through the
// descriptor's open file description, by this process or as the
// description's own, as
// "lock:\t1: POSIX  ADVISORY  READ 4536 fe:00:10953173 0 EOF" (OFDLCK for a
// description's own), with the file's inode. The device there is the
// superblock's, which on overlayfs and btrfs differs from what stat says,
// so the inode alone is matched: another file's lock can only make a
// descriptor be kept a little longer. It is made in one piece, so it reads
// whole.
template <class Visit>
bool visit_classic_locks(long descriptor, Visit visit) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%ld", descriptor);
    const int info = open(path, O_RDONLY | O_CLOEXEC);
    // Gone: closed meanwhile. Any other failure (no memory, no descriptor
    // to spare) cannot tell.
    if (info < 0) return errno == ENOENT;
    // Lines are taken whole; one that does not fit is no lock line.
    char text[4096];
    std::size_t kept_part = 0;
    for (;;) {
        const ssize_t got = read(info, text + kept_part, sizeof text - 1 - kept_part);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const std::size_t length = kept_part + static_cast<std::size_t>(got);
        text[length] = '\0';
        char* line = text;
        for (char* end; (end = static_cast<char*>(std::memchr(line, '\n', text + length - line)));
             line = end + 1) {
            *end = '\0';
            char kind[16];
            unsigned long long inode;  // 64 bits, as ino_t, on 32-bit systems too
            if (std::sscanf(line, "lock: %*d: %15s %*s %*s %*d %*x:%*x:%llu", kind, &inode) == 2 &&
                std::string_view(kind) == "POSIX")
                visit(static_cast<ino_t>(inode));
        }
        kept_part = static_cast<std::size_t>(text + length - line);
        if (kept_part == sizeof text - 1) kept_part = 0;
        std::memmove(text, line, kept_part);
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

plain_lock witness_lock;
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
    found = {};
    found.l_type = F_WRLCK;
    found.l_whence = SEEK_SET;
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

// Whether the process holds a classic lock on the inode: one is always
// taken through a descriptor that is still open, since closing any
// descriptor of the file drops them all. One pass over the fdinfo of every
// descriptor whose file has locks answers, and its witnesses answer the
// questions after it. The descriptors are not otherwise used: other threads
// open and close theirs meanwhile. /proc/locks would tell as well, but it is
// read in pieces, and a piece read after other processes unlocked skips
// lines.
// What one sweep has learnt: after a complete scan, every inode the process
// locks has a witness, so an inode without one is not locked, and a sweep
// over many kept descriptors scans once, not once for each.
struct sweep_knowledge {
    bool scanned_all = false;
};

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

// One query answers the common cases: nobody holds any lock on the file, or
// the first lock found is the process's. "Cannot tell" keeps: a descriptor
// kept a little longer costs less than a dropped lock, and the next look
// at it decides again.
// The inode is asked of the kernel only when needed, when not given (0).
bool process_holds_locks(int descriptor, ino_t inode, own_pid& self, sweep_knowledge& known,
                         bool may_look_behind = true) {
    struct flock probe;
    if (!first_lock_on(descriptor, probe)) return false;  // no locks here
    if (probe.l_type == F_UNLCK) return false;
    if (probe.l_pid == self.get()) return true;
    // Another owner's lock came back; one of ours may lie behind it.
    if (!may_look_behind) return true;
    if (inode == 0) {
        struct stat status;
        if (fstat(descriptor, &status) != 0) return true;
        inode = status.st_ino;
    }
    return process_holds_classic_lock(inode, known) != lock_answer::not_held;
}

void drop_own_lock(int descriptor) {
    struct flock unlock {};
    unlock.l_type = F_UNLCK;
    unlock.l_whence = SEEK_SET;
    fcntl(descriptor, F_OFD_SETLK, &unlock);  // leaves the process's classic locks alone
}

// Whether a kept descriptor of the file reads as a new one would: a regular
// file's, read with pread from its start; a character device's, which keeps
// no end of data; a FIFO's, whose first read waits for the next writer when
// the last has left (DosRead). Not a block device's, read where its shared
// offset stands.
bool reads_like_new(const struct stat& status) {
    return S_ISREG(status.st_mode) || S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode);
}

bool keep(int descriptor, own_pid& self) {
    struct stat status;
    if (fstat(descriptor, &status) != 0) return false;
    kept_descriptor* entry = new_kept_record(
        {descriptor, status.st_dev, status.st_ino, self.get(), reads_like_new(status), nullptr});
    if (entry == nullptr) return false;
    drop_own_lock(descriptor);
    plain_guard guard(kept_lock);
    append_kept(entry, &entry->next);
    kept_count.fetch_add(1);
    return true;
}

// Frees a list's records, closing their descriptors first when asked.
void free_list(kept_descriptor* list, bool close_descriptors) {
    while (list != nullptr) {
        kept_descriptor* next = list->next;
        if (close_descriptors) close(list->descriptor);
        delete_kept_record(list);
        list = next;
    }
}

// Looks at up to `limit` kept descriptors, the longest unexamined first;
// those still needed, or not told apart without an fdinfo read when
// may_look_behind is false, go to the back, the others close. Answers how
// many closed.
int sweep(int limit, own_pid& self, bool may_look_behind = true) {
    kept_descriptor* unneeded = nullptr;
    int closed = 0;
    sweep_knowledge known;
    {
        plain_guard guard(kept_lock);
        kept_descriptor* still_needed = nullptr;
        kept_descriptor** still_needed_end = &still_needed;
        for (int looked = 0; looked < limit && kept != nullptr; ++looked) {
            kept_descriptor* entry = unlink_kept(&kept);
            if (process_holds_locks(entry->descriptor, entry->inode, self, known, may_look_behind)) {
                *still_needed_end = entry;
                still_needed_end = &entry->next;
            } else {
                entry->next = unneeded;
                unneeded = entry;
                kept_count.fetch_sub(1);
                ++closed;
            }
        }
        append_kept(still_needed, still_needed_end);
    }
    free_list(unneeded, true);
    return closed;
}

// A child forked while another thread held one of these locks would wait
// for it for ever, and find the list half changed: a fork waits until both
// are free, in the order a sweep takes them, and both sides release them.
void lock_before_fork() {
    kept_lock.lock();
    witness_lock.lock();
}

void unlock_after_fork() {
    witness_lock.unlock();
    kept_lock.unlock();
}

[[maybe_unused]] const int fork_handlers =
    pthread_atfork(lock_before_fork, unlock_after_fork, unlock_after_fork);

}  // namespace

int release_descriptor(int descriptor) noexcept {
    own_pid self;
    if (kept_count.load() > 0)
        sweep(looked_at_per_release, self, releases.fetch_add(1) % fdinfo_read_every == 0);
    sweep_knowledge known;
    if (process_holds_locks(descriptor, 0, self, known) && keep(descriptor, self)) return 0;
    // The witnesses serve kept descriptors only, and go with the last one.
    if (kept_count.load() == 0 && witnesses_held.load(std::memory_order_relaxed))
        replace_witnesses(nullptr, 0);
    return close(descriptor);
}

int take_kept_descriptor(const char* path) noexcept {
    if (kept_count.load() == 0) return -1;
    struct stat status;
    if (stat(path, &status) != 0 || !reads_like_new(status)) return -1;
    own_pid self;  // asked only once a kept descriptor of the file turns up
    kept_descriptor* entry = nullptr;
    {
        plain_guard guard(kept_lock);
        for (kept_descriptor** link = &kept; *link != nullptr; link = &(*link)->next) {
            kept_descriptor* each = *link;
            if (each->reusable && each->device == status.st_dev && each->inode == status.st_ino &&
                each->keeper == self.get()) {
                entry = unlink_kept(link);
                kept_count.fetch_sub(1);
                break;
            }
        }
    }
    if (entry == nullptr) return -1;
    // A kept descriptor must not open what the name no longer would.
    if (faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) != 0) {
        plain_guard guard(kept_lock);
        append_kept(entry, &entry->next);
        kept_count.fetch_add(1);
        return -1;
    }
    const int descriptor = entry->descriptor;
    delete_kept_record(entry);
    return descriptor;  // read with pread from its start: its offset does not matter
}

bool close_unneeded_kept_descriptors() noexcept {
    const int count = kept_count.load();
    own_pid self;
    return count > 0 && sweep(count, self) > 0;
}

void close_kept_descriptors() noexcept {
    own_pid self;
    sweep(kept_count.load(), self);
    // Those still needed stay open for good; only their records go.
    kept_descriptor* left;
    {
        plain_guard guard(kept_lock);
        left = kept;
        kept = nullptr;
        kept_end = &kept;
        kept_count.store(0);
    }
    free_list(left, false);
    replace_witnesses(nullptr, 0);
}

}  // namespace os2
