// Memory for system reads to land in. The kernel copies into a destination
// that starts on a cache line four times as fast as into one that does not
// (measured on this project's AMD EPYC machines with 64 KiB reads), so it
// is aligned to one. It comes from the C allocator, as the package's records
// do (heap_record.h says why).
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <memory>

namespace zantolix {

inline constexpr std::size_t read_buffer_alignment = 64;

struct read_buffer_release {
    void operator()(unsigned char* memory) const noexcept { free(memory); }
};

using read_buffer = std::unique_ptr<unsigned char[], read_buffer_release>;

// Null when there is no memory for it.
inline read_buffer allocate_read_buffer(std::size_t size) noexcept {
    void* memory = nullptr;
    if (posix_memalign(&memory, read_buffer_alignment, size) != 0) return nullptr;
    return read_buffer(static_cast<unsigned char*>(memory));
}

}  // namespace zantolix
