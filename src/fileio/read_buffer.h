// Memory for system reads to land in. The kernel copies into a destination
// that starts on a cache line four times as fast as into one that does not
// (measured on this project's AMD EPYC machines with 64 KiB reads), so it
// is aligned to one. It comes from the C allocator, as the package's records
// do (heap_record.h says why): from malloc, aligned by hand, since glibc's
// posix_memalign splits and frees a chunk each time, which cost a small
// pair's compare a fifth of its instructions.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zantolix {

inline constexpr std::size_t read_buffer_alignment = 64;

// The byte before an aligned block holds how far it lies past what malloc
// gave, 1 to read_buffer_alignment.
struct read_buffer_release {
    void operator()(unsigned char* memory) const noexcept { free(memory - memory[-1]); }
};

using read_buffer = std::unique_ptr<unsigned char[], read_buffer_release>;

// Null when there is no memory for it.
inline read_buffer allocate_read_buffer(std::size_t size) noexcept {
    auto* memory = static_cast<unsigned char*>(malloc(size + read_buffer_alignment));
    if (memory == nullptr) return nullptr;
    const std::size_t past =
        read_buffer_alignment - reinterpret_cast<std::uintptr_t>(memory) % read_buffer_alignment;
    memory[past - 1] = static_cast<unsigned char>(past);
    return read_buffer(memory + past);
}

}  // namespace zantolix
