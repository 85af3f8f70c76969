// Load and unload of the library in a process.
#include "../fileio/stream_registry.h"
#include "../platform/os2/os2_file.h"

// The one-line description, kept in the .comment section: readelf -p .comment
asm(".ident \"ZANTOLIX: REXX functions to compare files and to checksum them with CRC-32\"");

namespace zantolix {

namespace {

// Load has nothing to prepare and so cannot fail: the C++ runtime provides
// the memory and character support, the process-wide records are static
// data, set before the loader hands out the library, and the streams take
// their buffers when they open. Unload closes the streams still open and
// leaves the records empty and valid, so a call that starts after it, on a
// thread still running while the process exits, works as any other. So no
// call asks whether the module is loaded. (A call still reading when unload
// begins has its streams closed under it.)
__attribute__((destructor)) void module_terminate() {
    close_registered_streams();
    os2::platform_unload();
}

}  // namespace

}  // namespace zantolix
