// Load and unload of the library in a process.
#include "module.h"

#include <atomic>

#include "../fileio/stream_registry.h"
#include "../platform/os2/os2_file.h"

// The one-line description, kept in the .comment section: readelf -p .comment
asm(".ident \"ZANTOLIX: REXX functions to compare files and to checksum them with CRC-32\"");

namespace zantolix {

namespace {

std::atomic<bool> ready{false};

// The C++ runtime provides the memory and character support; the streams
// take their buffers when they open. Nothing here can fail.
__attribute__((constructor)) void module_initialise() {
    ready.store(true);
}

__attribute__((destructor)) void module_terminate() {
    ready.store(false);
    close_registered_streams();
    os2::platform_unload();
}

}  // namespace

bool module_ready() noexcept {
    return ready.load();
}

}  // namespace zantolix
