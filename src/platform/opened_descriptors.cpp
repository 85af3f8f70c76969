#include "opened_descriptors.h"

#include <atomic>
#include <cstdint>

namespace os2 {

namespace {

// Descriptors are small numbers; those past the table are simply not
// recorded. Each descriptor belongs to one stream at a time, so the fields
// need no lock; they are atomic only so that a number reused by another
// thread is never a data race.
constexpr int recorded_descriptors = 4096;

struct opened_record {
    std::atomic<std::uint32_t> type{0};  // S_IFMT bits, 0 when not recorded
    std::atomic<std::uint64_t> size{0};
    std::atomic<std::int64_t> modified_ns{0};
    std::atomic<std::int64_t> changed_ns{0};
    std::atomic<std::uint64_t> position{0};
};

opened_record records[recorded_descriptors];

opened_record* record_of(int descriptor) {
    return descriptor >= 0 && descriptor < recorded_descriptors ? &records[descriptor] : nullptr;
}

}  // namespace

FILECHANGESTAMP change_stamp_of(const struct stat& status) noexcept {
    constexpr std::int64_t ns_per_s = 1000000000;
    return {static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * ns_per_s + status.st_mtim.tv_nsec,
            static_cast<std::int64_t>(status.st_ctim.tv_sec) * ns_per_s + status.st_ctim.tv_nsec};
}

void record_opened(int descriptor, const struct stat& status) noexcept {
    opened_record* record = record_of(descriptor);
    if (record == nullptr) return;
    const FILECHANGESTAMP stamp = change_stamp_of(status);
    record->size.store(stamp.size, std::memory_order_relaxed);
    record->modified_ns.store(stamp.modified_ns, std::memory_order_relaxed);
    record->changed_ns.store(stamp.changed_ns, std::memory_order_relaxed);
    record->position.store(0, std::memory_order_relaxed);  // new, or a kept one moved back
    record->type.store(status.st_mode & S_IFMT, std::memory_order_relaxed);
}

void forget_opened(int descriptor) noexcept {
    if (opened_record* record = record_of(descriptor))
        record->type.store(0, std::memory_order_relaxed);
}

bool opened_file_type(int descriptor, mode_t& type) noexcept {
    const opened_record* record = record_of(descriptor);
    if (record == nullptr) return false;
    type = record->type.load(std::memory_order_relaxed);
    return type != 0;
}

bool opened_change_stamp(int descriptor, FILECHANGESTAMP& stamp) noexcept {
    mode_t type;
    if (!opened_file_type(descriptor, type)) return false;
    const opened_record& record = records[descriptor];
    stamp = {record.size.load(std::memory_order_relaxed),
             record.modified_ns.load(std::memory_order_relaxed),
             record.changed_ns.load(std::memory_order_relaxed)};
    return true;
}

bool read_found_end_on(int descriptor, ULONG asked, ULONG got) noexcept {
    mode_t type;
    if (!opened_file_type(descriptor, type)) return got == 0;
    opened_record& record = records[descriptor];
    const std::uint64_t position = record.position.load(std::memory_order_relaxed) + got;
    record.position.store(position, std::memory_order_relaxed);
    const std::uint64_t size = S_ISREG(type) ? record.size.load(std::memory_order_relaxed) : 0;
    return read_found_end(asked, got, size, position);
}

void set_recorded_position(int descriptor, std::uint64_t position) noexcept {
    mode_t type;
    if (opened_file_type(descriptor, type))
        records[descriptor].position.store(position, std::memory_order_relaxed);
}

}  // namespace os2
