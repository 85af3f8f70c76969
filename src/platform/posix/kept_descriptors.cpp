#include "kept_descriptors.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lock_discovery.h"
#include "process_locks.h"

namespace os2 {

namespace {

// Guarded by kept_lock: the list, oldest first, and where it ends.
open_handle* kept = nullptr;
open_handle** kept_end = &kept;
std::atomic<int> kept_count{0};

void append_kept(open_handle* list, open_handle** list_end) {
    if (list == nullptr) return;
    *kept_end = list;
    kept_end = list_end;
}

open_handle* unlink_kept(open_handle** link) {
    open_handle* entry = *link;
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

// Offsets that mark kept regular files: past 2 GiB, where a host's offset
// on a locked file hardly ever stands, and below 4 GiB, which every file
// system takes.
constexpr std::int64_t first_offset_tag = std::int64_t{1} << 31;
constexpr std::uint32_t offset_tags = (1u << 31) - 1;
std::atomic<std::uint32_t> next_offset_tag{0};

// Whether a kept descriptor of the file reads as a new one would: a regular
// file's, read with pread from its start; a character device's, which keeps
// no end of data; a FIFO's, whose first read waits for the next writer when
// the last has left (DosRead). Not a block device's, read where its shared
// offset stands.
bool reads_like_new(mode_t type) {
    return S_ISREG(type) || S_ISCHR(type) || S_ISFIFO(type);
}

// Notes what tells the kept open file description from any other. Its own
// lock went at the release.
void mark_kept(open_handle& handle, own_pid& self) {
    const int descriptor = handle.descriptor;
    handle.keeper = self.get();
    handle.status_flags = fcntl(descriptor, F_GETFL);
    handle.descriptor_flags = fcntl(descriptor, F_GETFD);
    handle.offset_tag = -1;
    if (handle.regular()) {
        const std::int64_t tag = first_offset_tag + next_offset_tag.fetch_add(1) % offset_tags;
        if (lseek(descriptor, static_cast<off_t>(tag), SEEK_SET) == tag) handle.offset_tag = tag;
    }
}

// Whether the kept number still refers to the open file description kept.
bool still_the_kept_one(const open_handle& handle) {
    const int descriptor = handle.descriptor;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || status.st_dev != handle.device || status.st_ino != handle.inode ||
        fcntl(descriptor, F_GETFL) != handle.status_flags)
        return false;
    if (handle.offset_tag >= 0) return lseek(descriptor, 0, SEEK_CUR) == handle.offset_tag;
    return fcntl(descriptor, F_GETFD) == handle.descriptor_flags;
}

// Frees a list's records, closing their descriptors first when asked.
void free_list(open_handle* list, bool close_descriptors) {
    while (list != nullptr) {
        open_handle* next = list->next;
        if (close_descriptors) close(list->descriptor);
        delete_open_handle(list);
        list = next;
    }
}

// Looks at up to `limit` kept descriptors, the longest unexamined first;
// those still needed, or not told apart without an fdinfo read when
// may_look_behind is false, go to the back, the others close. One whose
// number has come to mean something else loses its record. Answers how many
// closed.
int sweep(int limit, own_pid& self, bool may_look_behind = true) {
    open_handle* unneeded = nullptr;
    open_handle* no_longer_ours = nullptr;
    int closed = 0;
    sweep_knowledge known;
    {
        plain_guard guard(kept_lock);
        open_handle* still_needed = nullptr;
        open_handle** still_needed_end = &still_needed;
        for (int looked = 0; looked < limit && kept != nullptr; ++looked) {
            open_handle* entry = unlink_kept(&kept);
            if (!still_the_kept_one(*entry)) {
                entry->next = no_longer_ours;
                no_longer_ours = entry;
                kept_count.fetch_sub(1);
            } else if (process_holds_locks(entry->descriptor, entry->inode, self, known, may_look_behind)) {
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
    free_list(no_longer_ours, false);
    return closed;
}

void keep_all(open_handle* list, own_pid& self) {
    open_handle* last = nullptr;
    int count = 0;
    for (open_handle* each = list; each != nullptr; each = each->next) {
        mark_kept(*each, self);
        last = each;
        ++count;
    }
    plain_guard guard(kept_lock);
    append_kept(list, &last->next);
    kept_count.fetch_add(count);
}

}  // namespace

int release_handle(open_handle* handle) noexcept {
    // Its own lock goes first, so that no question below finds it.
    if (handle->own_lock) {
        drop_own_lock(handle->descriptor);
        handle->own_lock = false;
    }
    own_pid self;
    if (kept_count.load() > 0)
        sweep(looked_at_per_release, self, releases.fetch_add(1) % fdinfo_read_every == 0);
    // Another open handle of the file holds the package's lock: it decides
    // for this one when it closes, with no lock of the package's left to
    // hide the host's. From there the record is the other's.
    if (handle->type != 0 && defer_to_a_sharer(handle)) return 0;
    // This one decides for itself and for those left to it.
    handle->next = handle->deferred;
    handle->deferred = nullptr;
    sweep_knowledge known;
    if (handle->type != 0 && process_holds_locks(handle->descriptor, handle->inode, self, known)) {
        keep_all(handle, self);
        return 0;
    }
    // The witnesses serve kept descriptors only, and go with the last one.
    if (kept_count.load() == 0) forget_lock_witnesses();
    free_list(handle->next, true);
    const int closed = close(handle->descriptor);
    const int error = errno;
    delete_open_handle(handle);
    errno = error;
    return closed;
}

open_handle* take_kept_handle(const char* path) noexcept {
    if (kept_count.load() == 0) return nullptr;
    struct stat status;
    if (stat(path, &status) != 0 || !reads_like_new(status.st_mode)) return nullptr;
    own_pid self;  // asked only once a kept descriptor of the file turns up
    for (;;) {
        open_handle* entry = nullptr;
        {
            plain_guard guard(kept_lock);
            for (open_handle** link = &kept; *link != nullptr; link = &(*link)->next) {
                const open_handle* each = *link;
                if (each->device == status.st_dev && each->inode == status.st_ino &&
                    reads_like_new(each->type) && each->keeper == self.get()) {
                    entry = unlink_kept(link);
                    kept_count.fetch_sub(1);
                    break;
                }
            }
        }
        if (entry == nullptr) return nullptr;
        if (!still_the_kept_one(*entry)) {
            delete_open_handle(entry);  // the number is someone else's now
            continue;
        }
        // A kept descriptor must not open what the name no longer would.
        if (faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) != 0) {
            plain_guard guard(kept_lock);
            append_kept(entry, &entry->next);
            kept_count.fetch_add(1);
            return nullptr;
        }
        return entry;  // read with pread from its start: its offset does not matter
    }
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
    open_handle* left;
    {
        plain_guard guard(kept_lock);
        left = kept;
        kept = nullptr;
        kept_end = &kept;
        kept_count.store(0);
    }
    free_list(left, false);
    forget_lock_witnesses();
}

}  // namespace os2
