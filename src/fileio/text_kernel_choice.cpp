// The text kernel is picked once, when the library is loaded: the first of
// text_kernels that the CPU runs.
#include <atomic>

#include "text_kernel.h"

#if defined(ZANTOLIX_TEXT_KERNEL_NEON)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace zantolix {

#if defined(ZANTOLIX_TEXT_KERNELS_X86)
bool cpu_runs_avx2() noexcept {
    // Runs while in_use is being initialized at load, so the CPU data is set up here before it is
    // asked.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

bool cpu_runs_avx512_vbmi2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
}
#elif defined(ZANTOLIX_TEXT_KERNEL_NEON)
// Every arm64 CPU has it; the kernel still asks, as for the others.
bool cpu_runs_neon() noexcept {
    return (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0;
}
#endif

namespace {

// Null for a kernel that has no entry in text_kernels; callers given an arbitrary kernel check for
// it.
const text_kernel_entry* entry_of(text_kernel kernel) {
    for (const text_kernel_entry& entry : text_kernels)
        if (entry.kernel == kernel) return &entry;
    return nullptr;
}

// The table's order is the preference, so a faster kernel must stand before a slower one. The
// portable entry has to be in the table: text_translate follows the result without a null check.
const text_kernel_entry* first_the_cpu_runs() {
    for (const text_kernel_entry& entry : text_kernels)
        if (entry.supported()) return &entry;
    return entry_of(text_kernel::portable);
}

// Atomic because use_text_kernel may switch it while other threads translate; a call already under
// way finishes with the entry it loaded. Relaxed order is enough, as only the pointer itself
// changes.
std::atomic<const text_kernel_entry*> in_use{first_the_cpu_runs()};

}  // namespace

std::uint32_t text_translate(unsigned char* data, std::uint32_t length) noexcept {
    return in_use.load(std::memory_order_relaxed)->function(data, length);
}

text_kernel text_kernel_in_use() noexcept {
    return in_use.load(std::memory_order_relaxed)->kernel;
}

bool text_kernel_supported(text_kernel kernel) noexcept {
    const text_kernel_entry* entry = entry_of(kernel);
    return entry != nullptr && entry->supported();
}

bool use_text_kernel(text_kernel kernel) noexcept {
    // A refusal leaves the current kernel in place, and passing this check means entry_of below
    // cannot answer null.
    if (!text_kernel_supported(kernel)) return false;
    in_use.store(entry_of(kernel), std::memory_order_relaxed);
    return true;
}

const char* text_kernel_name(text_kernel kernel) noexcept {
    const text_kernel_entry* entry = entry_of(kernel);
    return entry != nullptr ? entry->name : "not built here";
}

}  // namespace zantolix
