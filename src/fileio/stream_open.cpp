/*
 * Turns a name and a mode into a stream ready for its first read. Both are checked before anything
 * is allocated; then open_file fills the new record in a fixed order: handle, kind, stamp, buffer.
 * The kind decides whether a stamp is taken, and the size in the stamp sets the buffer's capacity.
 * Once the record exists, every failure goes through discard, which closes the handle if one was
 * opened and releases the record.
 */
#include <algorithm>
#include <cstring>

#include "../platform/memory/heap_record.h"
#include "handle_limit.h"
#include "stream_internal.h"

namespace zantolix {

namespace {

bool parse_mode(const char* mode, stream_mode& parsed) {
    if (std::strcmp(mode, "r") == 0) parsed = stream_mode::text;
    else if (std::strcmp(mode, "rb") == 0)
        parsed = stream_mode::binary;
    else
        return false;
    return true;
}

bool open_file(file_stream& stream, const char* prepared_name) {
    using namespace os2;
    // A name whose full name does not fit fails. The name itself is opened,
    // as the host would open it: a relative one from the current directory.
    char full_name[CCHMAXPATH];
    if (DosQueryPathInfo(prepared_name, FIL_QUERYFULLNAME, full_name, sizeof full_name) != NO_ERROR)
        return false;

    ULONG action = 0;
    const APIRET opened = retry_after_raising_handle_limit([&] {
        return DosOpen(prepared_name, &stream.handle, &action, 0, FILE_NORMAL,
                       OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                       OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE | OPEN_FLAGS_NOINHERIT |
                           OPEN_FLAGS_FAIL_ON_ERROR,
                       nullptr);
    });
    if (opened != NO_ERROR) return false;
    stream.handle_open = true;

    // Preset to a file, and only the low byte is compared: when the query fails, the stream stays
    // a disk file.
    ULONG type = HANDTYPE_FILE, attributes = 0;
    if (DosQueryHType(stream.handle, &type, &attributes) == NO_ERROR && (type & 0xFF) != HANDTYPE_FILE)
        stream.kind = stream_kind::device_stream;

    // The handle starts at the beginning of the file, a reused one as well.
    std::uint64_t capacity = stream_fill_limit;
    if (stream.kind == stream_kind::disk_file) {
        stream.at_open_known = DosQueryFileInfo(stream.handle, open_stamp_level, &stream.at_open,
                                                sizeof stream.at_open) == NO_ERROR;
        // A 100-byte file gets 4096 bytes, a 10000-byte one 10001, and a 1 MiB one 131072. Without
        // a stamp the capacity stays a whole fill.
        if (stream.at_open_known)
            capacity =
                std::clamp<std::uint64_t>(stream.at_open.size + 1, stream_buffer_minimum, stream_fill_limit);
    }
    stream.capacity = static_cast<std::uint32_t>(capacity);
    stream.buffer = allocate_read_buffer(stream.capacity);
    // The handle is already open when this fails, so the caller has to discard the stream.
    return stream.buffer != nullptr;
}

// A failed open leaves nothing behind.
void discard(file_stream* stream) {
    if (stream->handle_open) os2::DosClose(stream->handle);
    delete_heap_record(stream);
}

}  // namespace

file_stream* stream_open(const char* name, const char* mode) noexcept {
    stream_mode parsed_mode;
    if (mode == nullptr || !parse_mode(mode, parsed_mode)) return nullptr;
    char prepared[stream_name_limit];
    if (!prepare_stream_name(name, prepared)) return nullptr;

    auto* stream = new_heap_record<file_stream>();
    if (stream == nullptr) return nullptr;
    stream->mode = parsed_mode;
    if (!open_file(*stream, prepared)) {
        discard(stream);
        return nullptr;
    }
    return stream;
}

}  // namespace zantolix
