#include "kept_descriptors.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// Whether a descriptor's fdinfo lists a classic lock on the file. It lists
// the locks taken through the descriptor's open file description, by this
// process or as the description's own, as
// "lock:\t1: POSIX  ADVISORY  READ 4536 fe:00:10953173 0 EOF" (OFDLCK for a
// description's own), with the file's device and inode. It is made in one
// piece, so it reads whole.
bool descriptor_lists_classic_lock(long descriptor, const struct stat& file) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%ld", descriptor);
    std::FILE* info = std::fopen(path, "re");
    if (info == nullptr) return false;  // closed meanwhile
    bool found = false;
    char line[256];
    while (!found && std::fgets(line, sizeof line, info) != nullptr) {
        char kind[16];
        unsigned int major_number, minor_number;
        unsigned long inode;
        found = std::sscanf(line, "lock: %*d: %15s %*s %*s %*d %x:%x:%lu", kind, &major_number,
                            &minor_number, &inode) == 4 &&
                std::string_view(kind) == "POSIX" && major_number == major(file.st_dev) &&
                minor_number == minor(file.st_dev) && inode == file.st_ino;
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
    auto* entry = new_heap_record<kept_descriptor>(descriptor, status.st_dev, status.st_ino, nullptr);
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
        delete_heap_record(list);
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
    delete_heap_record(entry);
    lseek(descriptor, 0, SEEK_SET);  // a FIFO or device has no position to move
    return descriptor;
}

void close_kept_descriptors() noexcept {
    close_list(take_kept([](const kept_descriptor&) { return true; }, false));
}

}  // namespace os2
