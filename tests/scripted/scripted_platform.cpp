/*
 * Plays the OS/2 file calls out of one shared in-memory record, which tests fill through reset,
 * platform and add_file and read back afterwards. DosOpen turns a name into a handle whose entry
 * points at the stored file, and the calls that take a handle go through that entry. Each Dos call
 * passes a fault check, which numbers the calls and may make one fail, before it looks at handles
 * or files. The record has no lock, so calls must come from one thread at a time.
 */
#include "scripted_platform.h"

#include <algorithm>
#include <cstring>

namespace scripted {

bool stand_in_busy = false;

namespace {
Platform state;
}

// Assigns over the same object, so a Platform reference taken earlier stays valid, but its files,
// handles, counters and fault start over.
Platform& reset() {
    state = Platform{};
    return state;
}

Platform& platform() {
    return state;
}

// The directory is the one current at this moment: "data" becomes "/scripted/data" by default. A
// file already stored under that name is replaced in place, so handles open on it see the new
// contents.
std::string add_file(const std::string& name, File file) {
    const std::string full = state.current_directory + "/" + name;
    state.files[full] = std::move(file);
    return full;
}

}  // namespace scripted

namespace os2 {

using scripted::state;

namespace {

// A negative reported_size means the real length. A chosen size changes only what queries and
// stamps report; DosRead still goes by the bytes.
std::uint64_t size_of(const scripted::File& file) {
    return file.reported_size >= 0 ? static_cast<std::uint64_t>(file.reported_size) : file.bytes.size();
}

file_change_stamp stamp_of(const scripted::File& file) {
    return {size_of(file), file.modified_ns, file.modified_ns};
}

// Declared first in each call, so it is destroyed last and covers the other locals on every return
// path. It keeps no depth: a nested one would clear the flag too early.
struct StandInCall {
    StandInCall() { scripted::stand_in_busy = true; }
    ~StandInCall() { scripted::stand_in_busy = false; }
};

// Counts the call; answers the fault's error when this is the call to fail.
std::optional<APIRET> fault(scripted::Call kind, const std::string& name) {
    // The count rises before the comparison, so calls number from 1 and a fail_call of 0 matches
    // none. With 3, the third call fails and the fourth goes through.
    if (++state.calls != state.fault.fail_call) return std::nullopt;
    state.failed = scripted::FailedCall{kind, name};
    return state.fault.errors.at(kind);
}

std::optional<APIRET> fault(scripted::Call kind, HFILE handle) {
    static const std::string no_name;
    const auto found = state.open_handles.find(handle);
    // A call on an unknown handle still takes a number, and is recorded with an empty name.
    return fault(kind, found == state.open_handles.end() ? no_name : found->second.name);
}

// The next of the answers scripted for a kind of call, if any is left.
APIRET next_scripted(std::vector<APIRET>& results) {
    // NO_ERROR tells the caller to go on to the files, so a scripted NO_ERROR lets one call
    // through before a later scripted error.
    if (results.empty()) return NO_ERROR;
    const APIRET result = results.front();
    results.erase(results.begin());
    return result;
}

std::string full_name_of(const std::string& name) {
    return name[0] == '/' ? name : state.current_directory + "/" + name;
}

}  // namespace

APIRET DosOpen(const char* pszFileName, HFILE* phf, ULONG* pulAction, ULONG, ULONG, ULONG, ULONG, void*) {
    const StandInCall busy;
    ++state.opens;
    // The fault comes first, so a call it fails uses up no entry of open_results.
    if (const auto error = fault(scripted::Call::open, pszFileName)) return *error;
    if (const APIRET scripted_result = next_scripted(state.open_results)) return scripted_result;
    // A relative name opens from the current directory.
    const auto found = state.files.find(full_name_of(pszFileName));
    if (found == state.files.end()) return ERROR_FILE_NOT_FOUND;
    state.opened_names.push_back(pszFileName);
    const HFILE handle = state.next_handle++;
    // The entry points into the files map, whose elements stay put as others are added; a file
    // must not be erased while a handle is open on it.
    state.open_handles[handle] = scripted::OpenHandle{&found->second, found->first, stamp_of(found->second)};
    *phf = handle;
    if (pulAction) *pulAction = FILE_EXISTED;
    return NO_ERROR;
}

APIRET DosRead(HFILE hFile, void* pBuffer, ULONG cbRead, ULONG* pcbActual) {
    const StandInCall busy;
    ++state.reads;
    state.read_sizes_asked.push_back(cbRead);
    *pcbActual = 0;
    if (const auto error = fault(scripted::Call::read, hFile)) return *error;
    const auto found = state.open_handles.find(hFile);
    if (found == state.open_handles.end()) return ERROR_INVALID_HANDLE;
    scripted::OpenHandle& open = found->second;
    // reads still holds the number of earlier reads on this handle, so modified_at_read 0 touches
    // the file at the first read, even if that read then fails.
    if (open.reads == open.file->modified_at_read) ++open.file->modified_ns;
    // A failed read counts too but leaves the position alone, so the next read returns the same
    // bytes.
    if (open.reads++ == open.file->fail_read_at) return ERROR_READ_FAULT;
    const std::string& bytes = open.file->bytes;
    const std::size_t left = bytes.size() - std::min(open.position, bytes.size());
    const std::vector<std::size_t>& chunks = open.file->chunks;
    // reads has already gone up, hence the minus one: chunks of 3 and 5 limit successive reads to
    // 3, 5, 3 and so on.
    const std::size_t most = chunks.empty() ? open.file->chunk : chunks[(open.reads - 1) % chunks.size()];
    // At the end of the bytes the count is 0 and the call still succeeds, which is how the end of
    // a file shows.
    const std::size_t count = std::min({static_cast<std::size_t>(cbRead), most, left});
    std::memcpy(pBuffer, bytes.data() + open.position, count);
    open.position += count;
    *pcbActual = static_cast<ULONG>(count);
    return NO_ERROR;
}

APIRET DosClose(HFILE hFile) {
    const StandInCall busy;
    ++state.closes;
    state.closed_handles.push_back(hFile);
    // Asked before the entry is erased, because the fault record takes the file's name from it.
    const auto error = fault(scripted::Call::close, hFile);
    const auto found = state.open_handles.find(hFile);
    if (found == state.open_handles.end()) return ERROR_INVALID_HANDLE;
    if (error) {
        // The handle is released even when the close is made to fail, so it does not show up as
        // left open.
        state.open_handles.erase(found);
        return *error;
    }
    const bool fails = found->second.file->fail_close;
    state.open_handles.erase(found);  // released either way, as on Linux
    return fails ? ERROR_INVALID_HANDLE : NO_ERROR;
}

APIRET DosQueryHType(HFILE hFile, ULONG* pType, ULONG* pAttr) {
    const StandInCall busy;
    // This call has no counter of its own: system_calls() leaves it out, though the fault
    // numbering includes it.
    if (const auto error = fault(scripted::Call::handle_type, hFile)) return *error;
    const auto found = state.open_handles.find(hFile);
    if (found == state.open_handles.end()) return ERROR_INVALID_HANDLE;
    *pType = found->second.file->device ? HANDTYPE_DEVICE : HANDTYPE_FILE;
    if (pAttr) *pAttr = 0;
    return NO_ERROR;
}

APIRET DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, void* pInfo, ULONG cbInfoBuf) {
    const StandInCall busy;
    ++state.file_info_queries;
    if (const auto error = fault(scripted::Call::file_info, hf)) return *error;
    const auto found = state.open_handles.find(hf);
    if (found == state.open_handles.end()) return ERROR_INVALID_HANDLE;
    if (ulInfoLevel != change_stamp_level && ulInfoLevel != open_stamp_level) return ERROR_INVALID_LEVEL;
    if (cbInfoBuf < sizeof(file_change_stamp)) return ERROR_BUFFER_OVERFLOW;
    // With modified_at_read 1, both levels agree after the first read and differ after the second,
    // since the open stamp was copied at DosOpen.
    const file_change_stamp stamp =
        ulInfoLevel == open_stamp_level ? found->second.at_open : stamp_of(*found->second.file);
    std::memcpy(pInfo, &stamp, sizeof stamp);
    return NO_ERROR;
}

APIRET DosQueryPathInfo(const char* pszPathName, ULONG ulInfoLevel, void* pInfoBuf, ULONG cbInfoBuf) {
    const StandInCall busy;
    ++state.path_queries;
    const std::string name = pszPathName;
    if (ulInfoLevel == FIL_QUERYFULLNAME) {
        if (const auto error = fault(scripted::Call::full_name, name)) return *error;
        if (state.full_name_result != NO_ERROR) return state.full_name_result;
        const std::string full = full_name_of(name);
        // The extra byte is the NUL: "/scripted/a" has 11 characters and needs a buffer of 12.
        if (full.size() + 1 > cbInfoBuf) return ERROR_BUFFER_OVERFLOW;
        std::memcpy(pInfoBuf, full.c_str(), full.size() + 1);
        return NO_ERROR;
    }
    if (ulInfoLevel == FIL_STANDARD) {
        // Also counted in path_queries, so system_calls() need not add it.
        ++state.status_queries;
        if (const auto error = fault(scripted::Call::status, name)) return *error;
        if (const APIRET scripted_result = next_scripted(state.status_results)) return scripted_result;
        const std::string full = full_name_of(name);
        const auto found = state.files.find(full);
        if (found == state.files.end()) return ERROR_FILE_NOT_FOUND;
        FILESTATUS3 info{};
        const scripted::File& file = found->second;
        info.cbFile = static_cast<ULONG>(size_of(file));
        std::memcpy(pInfoBuf, &info, sizeof info);
        return NO_ERROR;
    }
    return ERROR_INVALID_LEVEL;
}

APIRET DosSetRelMaxFH(LONG*, ULONG* pcbCurMaxFH) {
    const StandInCall busy;
    ++state.raises;
    if (pcbCurMaxFH) *pcbCurMaxFH = 0;
    if (const auto error = fault(scripted::Call::raise, "")) return *error;
    return state.raise_result;
}

// The stand-in holds nothing past its files' handles.
void platform_unload() noexcept {}

}  // namespace os2
