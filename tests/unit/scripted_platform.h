// A stand-in for the OS/2 file-system calls: files held in memory, returned
// in chosen chunk sizes, with chosen calls failing. Calls are counted so that
// tests can tell whether the system was asked at all.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/os2_file.h"

namespace scripted {

struct File {
    std::string bytes;
    bool device = false;
    std::size_t chunk = static_cast<std::size_t>(-1);  // most bytes one DosRead returns
    int fail_read_at = -1;  // index among this file's DosRead calls
    int fail_seek_at = -1;  // index among this file's DosSetFilePtr calls
    bool fail_close = false;
    long long reported_size = -1;  // the size status queries report, when not bytes.size()
    std::int64_t modified_ns = 0;  // the time stamp FIL_CHANGESTAMP reports
    int modified_at_read = -1;     // a writer touches the file at this DosRead
};

struct OpenHandle {
    File* file = nullptr;
    os2::FILECHANGESTAMP at_open{};
    std::size_t position = 0;
    int reads = 0;
    int seeks = 0;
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

    std::map<os2::HFILE, OpenHandle> open_handles;
    os2::HFILE next_handle = 100;
    int path_queries = 0;
    int opens = 0;
    int reads = 0;
    int seeks = 0;
    int closes = 0;
    int raises = 0;
    int file_info_queries = 0;
    std::vector<os2::ULONG> read_sizes_asked;
    std::vector<os2::HFILE> closed_handles;

    int system_calls() const {
        return path_queries + opens + reads + seeks + closes + raises + file_info_queries;
    }
};

// Fresh state for each test.
Platform& reset();
Platform& platform();

// Adds a file under the current directory and answers its full name.
std::string add_file(const std::string& name, File file);

}  // namespace scripted
