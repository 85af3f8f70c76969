// Load and unload of the library in a process.
#include "../platform/os2/os2_file.h"

// The one-line description, in a section of its own that stripping keeps
// (Debian strips .comment): readelf -p .zantolix.description
asm(".pushsection .zantolix.description,\"\",%progbits\n"
    ".asciz \"ZANTOLIX: REXX functions to compare files and to checksum them with CRC-32\"\n"
    ".popsection");

namespace zantolix {

namespace {

// Load cannot fail: it registers the fork handler of the platform's locks
// (should glibc have no memory for it, a child forked during a call may
// find one of them held), picks the text kernel the CPU runs and lets the
// CRC-32 library pick its own; the C++ runtime provides the memory and
// character support, and each open takes what its stream needs. Every call closes the streams it opened
// before it answers, so at unload only a call still running on another
// thread (the process is exiting) has streams open, and they stay its own
// to close. Unload gives back the descriptors kept for the host's locks
// that no lock needs now and leaves the records empty and valid, so a call
// that starts after it works as any other; no call asks whether the module
// is loaded.
__attribute__((destructor)) void module_terminate() {
    os2::platform_unload();
}

}  // namespace

}  // namespace zantolix
