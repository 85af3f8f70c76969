#include "kept_descriptors.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "heap_record.h"

namespace os2 {

namespace {

struct kept_descriptor {
    int descriptor;
    dev_t device;
    ino_t inode;
    kept_descriptor* next;
};

std::mutex kept_mutex;
kept_descriptor* kept = nullptr;
std::atomic<int> kept_count{0};

// Records for when malloc has nothing left: closing the descriptor instead
// would drop the host's locks. Guarded by kept_mutex.
constexpr int spare_count = 8;
kept_descriptor spares[spare_count];
bool spare_in_use[spare_count];

kept_descriptor* new_kept_record(int descriptor, const struct stat& status) {
    if (auto* record = new_heap_record<kept_descriptor>(descriptor, status.st_dev, status.st_ino, nullptr))
        return record;
    std::lock_guard guard(kept_mutex);
    for (int i = 0; i < spare_count; ++i)
        if (!spare_in_use[i]) {
            spare_in_use[i] = true;
            spares[i] = {descriptor, status.st_dev, status.st_ino, nullptr};
            return &spares[i];
        }
    return nullptr;
}

void delete_kept_record(kept_descriptor* record) {
    if (record >= spares && record < spares + spare_count) {
        std::lock_guard guard(kept_mutex);
        spare_in_use[record - spares] = false;
        return;
    }
    delete_heap_record(record);
}

// Whether a descriptor's fdinfo lists a classic lock on the file. It lists
// the locks taken through the descriptor's open file description, by this
// process or as the description's own, as
// "lock:\t1: POSIX  ADVISORY  READ 4536 fe:00:10953173 0 EOF" (OFDLCK for a
// description's own), with the file's inode. The device there is the
// superblock's, which on overlayfs and btrfs differs from what stat says,
// so the inode alone is matched: another file's lock can only make a
// descriptor be kept a little longer. It is made in one piece, so it reads
// whole.
bool descriptor_lists_classic_lock(long descriptor, const struct stat& file) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%ld", descriptor);
    std::FILE* info = std::fopen(path, "re");
    // Gone: closed meanwhile. Any other failure (no memory, no descriptor
    // to spare) cannot tell, and a lock is kept rather than dropped.
    if (info == nullptr) return errno != ENOENT;
    bool found = false;
    char line[256];
    while (!found && std::fgets(line, sizeof line, info) != nullptr) {
        char kind[16];
        unsigned long inode;
        found = std::sscanf(line, "lock: %*d: %15s %*s %*s %*d %*x:%*x:%lu", kind, &inode) == 2 &&
                std::string_view(kind) == "POSIX" && inode == file.st_ino;
    }
    std::fclose(info);
    return found;
}

// Whether the process holds a classic lock on the file: one is always taken
// through a descriptor that is still open, since closing any descriptor of
// the file drops them all. The descriptors are not looked at themselves:
// other threads open and close theirs meanwhile. /proc/locks would tell as
// well, but it is read in pieces, and a piece read after other processes
// unlocked skips lines.
bool process_holds_classic_lock(const struct stat& file) {
    DIR* descriptors = opendir("/proc/self/fdinfo");
    if (descriptors == nullptr) return true;  // cannot tell: keep rather than drop a lock
    bool found = false;
    while (!found) {
        const dirent* entry = readdir(descriptors);
        if (entry == nullptr) break;
        char* end = nullptr;
        const long descriptor = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || descriptor == dirfd(descriptors)) continue;
        found = descriptor_lists_classic_lock(descriptor, file);
    }
    closedir(descriptors);
    return found;
}

// One query answers the common case: nobody holds any lock on the file.
bool process_holds_locks(int descriptor) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (fcntl(descriptor, F_OFD_GETLK, &probe) != 0) return false;  // no locks here
    if (probe.l_type == F_UNLCK) return false;
    if (probe.l_pid == getpid()) return true;
    // Another owner's lock came back; one of ours may lie behind it.
    struct stat status;
    return fstat(descriptor, &status) != 0 || process_holds_classic_lock(status);
}

void drop_own_lock(int descriptor) {
    struct flock unlock {};
    unlock.l_type = F_UNLCK;
    unlock.l_whence = SEEK_SET;
    fcntl(descriptor, F_OFD_SETLK, &unlock);  // leaves the process's classic locks alone
}

bool keep(int descriptor) {
    struct stat status;
    if (fstat(descriptor, &status) != 0) return false;
    kept_descriptor* entry = new_kept_record(descriptor, status);
    if (entry == nullptr) return false;
    drop_own_lock(descriptor);
    std::lock_guard guard(kept_mutex);
    entry->next = kept;
    kept = entry;
    kept_count.fetch_add(1);
    return true;
}

// Takes the kept descriptors that `wanted` picks off the list, or only the
// first of them, and answers them as a list of their own.
template <class Predicate>
kept_descriptor* take_kept(Predicate wanted, bool first_only) {
    std::lock_guard guard(kept_mutex);
    kept_descriptor* taken = nullptr;
    for (kept_descriptor** link = &kept; *link != nullptr;) {
        kept_descriptor* entry = *link;
        if (!wanted(*entry)) {
            link = &entry->next;
            continue;
        }
        *link = entry->next;
        kept_count.fetch_sub(1);
        entry->next = taken;
        taken = entry;
        if (first_only) break;
    }
    return taken;
}

void close_list(kept_descriptor* list) {
    while (list != nullptr) {
        kept_descriptor* next = list->next;
        close(list->descriptor);
        delete_kept_record(list);
        list = next;
    }
}

}  // namespace

int release_descriptor(int descriptor) noexcept {
    // None outlives its reason: those whose file the process no longer locks,
    // whichever file that is, go now.
    if (kept_count.load() > 0)
        close_list(take_kept(
            [](const kept_descriptor& entry) { return !process_holds_locks(entry.descriptor); },
            false));
    if (process_holds_locks(descriptor) && keep(descriptor)) return 0;
    return close(descriptor);
}

int take_kept_descriptor(const char* path) noexcept {
    if (kept_count.load() == 0) return -1;
    struct stat status;
    if (stat(path, &status) != 0) return -1;
    kept_descriptor* entry = take_kept(
        [&](const kept_descriptor& each) {
            return each.device == status.st_dev && each.inode == status.st_ino;
        },
        true);
    if (entry == nullptr) return -1;
    const int descriptor = entry->descriptor;
    delete_kept_record(entry);
    lseek(descriptor, 0, SEEK_SET);  // a FIFO or device has no position to move
    return descriptor;
}

void close_kept_descriptors() noexcept {
    close_list(take_kept([](const kept_descriptor&) { return true; }, false));
}

}  // namespace os2
