// The one place where the stream layer reads from the system, and where it
// decides that a stream's data has ended.
#include "../platform/call_scope/held_signals.h"
#include "stream_internal.h"

namespace zantolix {

namespace {

// Where the data of a disk file has ended: at an empty read, or at a read
// that stopped short at or past the size the file had when it was opened. A
// file that shows no size (as in /proc) may go on after any short read.
bool found_end_of_disk_file(const file_stream& stream, std::uint32_t asked, std::uint32_t got) {
    const std::uint64_t size_at_open = stream.at_open_known ? stream.at_open.size : 0;
    return got == 0 || (got < asked && size_at_open > 0 && stream.position >= size_at_open);
}

}  // namespace

bool stream_system_read(file_stream& stream, void* destination, std::uint32_t count,
                        std::uint32_t& got) noexcept {
    got = 0;
    if (count == 0 || stream.end_seen) return true;
    if (os2::DosRead(stream.handle, destination, count, &got) != os2::NO_ERROR) {
        stream.error = true;
        got = 0;
        return false;
    }
    bool at_end = got == 0;
    if (stream.kind == stream_kind::disk_file) {
        stream.position += got;
        // Once a disk file has shown its end, its later reads need not ask
        // again; a file that grows meanwhile is read to the end it had.
        stream.end_seen = at_end = found_end_of_disk_file(stream, count, got);
    }
    // A held signal that came during the call, this read included, ends the
    // call here: the read fails and the host gets the signal when the call's
    // hold ends. A read that found the end of the data is the last one of its
    // file, and there the check cannot matter.
    if (!at_end && signal_ending_a_read_pending()) {
        stream.error = true;
        got = 0;
        return false;
    }
    return true;
}

}  // namespace zantolix
