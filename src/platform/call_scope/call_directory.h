// One reading of the current directory for all the relative names of a
// call: the first such name reads it, the later ones reuse it. A name
// resolved outside any call reads it for itself. The buffer holds a full
// name's bytes: a directory whose name does not fit makes every relative
// full name too long.
#pragma once

#include "../os2/os2_file.h"

namespace zantolix {

struct call_directory {
    bool read = false;
    os2::APIRET error = os2::NO_ERROR;  // of a failed reading
    char path[os2::CCHMAXPATH];
};

// The calling thread's call, if one is running. Initial-exec, as all the
// package's thread-local data, so that no thread has to allocate it.
inline __attribute__((tls_model("initial-exec"))) thread_local call_directory* current_call_directory =
    nullptr;

// Marks the length of one call; an inner one leaves the outer in place.
class CallDirectoryScope {
public:
    CallDirectoryScope() noexcept {
        if (current_call_directory == nullptr) current_call_directory = &directory_;
    }
    ~CallDirectoryScope() {
        if (current_call_directory == &directory_) current_call_directory = nullptr;
    }
    CallDirectoryScope(const CallDirectoryScope&) = delete;
    CallDirectoryScope& operator=(const CallDirectoryScope&) = delete;

private:
    call_directory directory_;
};

}  // namespace zantolix
