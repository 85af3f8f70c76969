// A stand-in for the OS/2 file-system calls: files held in memory, returned
// in chosen chunk sizes, with chosen calls failing. Calls are counted so that
// tests can tell whether the system was asked at all.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/os2/os2_file.h"

namespace scripted {

struct File {
    std::string bytes;
    bool device = false;
    std::size_t chunk = static_cast<std::size_t>(-1);  // most bytes one DosRead returns
    std::vector<std::size_t> chunks = {};  // when given, the most of each DosRead in turn, over and over
    int fail_read_at = -1;                 // index among this file's DosRead calls
    bool fail_close = false;
    long long reported_size = -1;  // the size status queries report, when not bytes.size()
    std::int64_t modified_ns = 0;  // the time stamp change_stamp_level reports
    int modified_at_read = -1;     // a writer touches the file at this DosRead
};

struct OpenHandle {
    File* file = nullptr;
    std::string name;
    os2::file_change_stamp at_open{};
    std::size_t position = 0;
    int reads = 0;
};

// The kinds of platform call, each with the error it answers when made to fail.
enum class Call { full_name, status, open, raise, handle_type, file_info, read, close };

struct Fault {
    // The call that fails, counting every platform call from 1; 0 for none.
    long long fail_call = 0;
    std::map<Call, os2::APIRET> errors = {
        {Call::full_name, os2::ERROR_FILENAME_EXCED_RANGE},
        {Call::status, os2::ERROR_ACCESS_DENIED},
        {Call::open, os2::ERROR_ACCESS_DENIED},
        {Call::raise, os2::ERROR_NOT_ENOUGH_MEMORY},
        {Call::handle_type, os2::ERROR_INVALID_HANDLE},
        {Call::file_info, os2::ERROR_ACCESS_DENIED},
        {Call::read, os2::ERROR_READ_FAULT},
        {Call::close, os2::ERROR_INVALID_HANDLE},
    };
};

// The call that the fault made fail, and the name of the file it was about.
struct FailedCall {
    Call kind;
    std::string name;
};

struct Platform {
    std::map<std::string, File> files;  // by full name
    std::string current_directory = "/scripted";
    os2::APIRET full_name_result = os2::NO_ERROR;
    // Answers of the next DosOpen calls before they look at the files.
    std::vector<os2::APIRET> open_results;
    os2::APIRET raise_result = os2::NO_ERROR;
    // Answers of the next FIL_STANDARD queries before they look at the files.
    std::vector<os2::APIRET> status_results;
    int status_queries = 0;

    Fault fault;
    long long calls = 0;  // every platform call, as the fault counts them
    std::optional<FailedCall> failed;

    std::map<os2::HFILE, OpenHandle> open_handles;
    os2::HFILE next_handle = 100;
    int path_queries = 0;
    int opens = 0;
    std::vector<std::string> opened_names;  // as DosOpen was given them
    int reads = 0;
    int closes = 0;
    int raises = 0;
    int file_info_queries = 0;
    std::vector<os2::ULONG> read_sizes_asked;
    std::vector<os2::HFILE> closed_handles;

    int system_calls() const { return path_queries + opens + reads + closes + raises + file_info_queries; }
};

// True while a stand-in call runs: what it allocates for its own records is
// not the library's, and a test that counts or fails allocations skips it.
extern bool stand_in_busy;

// Fresh state for each test.
Platform& reset();
Platform& platform();

// Adds a file under the current directory and answers its full name.
std::string add_file(const std::string& name, File file);

}  // namespace scripted
