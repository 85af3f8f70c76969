// The text kernel is picked once, when the library is loaded, from those
// this architecture has and the CPU runs.
#include <atomic>

#include "text_kernel.h"

#if defined(ZANTOLIX_TEXT_KERNEL_NEON)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace zantolix {

namespace {

using kernel_function = std::uint32_t (*)(unsigned char*, std::uint32_t) noexcept;

bool cpu_runs(text_kernel kernel) {
#if defined(ZANTOLIX_TEXT_KERNELS_X86)
    __builtin_cpu_init();
#endif
    switch (kernel) {
    case text_kernel::portable:
        return true;
#if defined(ZANTOLIX_TEXT_KERNELS_X86)
    case text_kernel::avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case text_kernel::avx512_vbmi2:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
#elif defined(ZANTOLIX_TEXT_KERNEL_NEON)
    case text_kernel::neon:
        // Every arm64 CPU has it; the kernel still asks, as for the others.
        return (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0;
#endif
    default:
        return false;
    }
}

kernel_function function_of(text_kernel kernel) {
    switch (kernel) {
#if defined(ZANTOLIX_TEXT_KERNELS_X86)
    case text_kernel::avx2:
        return text_translate_avx2;
    case text_kernel::avx512_vbmi2:
        return text_translate_avx512_vbmi2;
#elif defined(ZANTOLIX_TEXT_KERNEL_NEON)
    case text_kernel::neon:
        return text_translate_neon;
#endif
    default:
        return text_translate_portable;
    }
}

// The last kernel of the list that the CPU runs: the list goes from the
// portable one to the widest.
text_kernel widest() {
    text_kernel chosen = text_kernel::portable;
    for (text_kernel kernel : text_kernels)
        if (cpu_runs(kernel)) chosen = kernel;
    return chosen;
}

std::atomic<text_kernel> kernel_in_use{widest()};

}  // namespace

std::uint32_t text_translate(unsigned char* data, std::uint32_t length) noexcept {
    return function_of(kernel_in_use.load(std::memory_order_relaxed))(data, length);
}

text_kernel text_kernel_in_use() noexcept {
    return kernel_in_use.load(std::memory_order_relaxed);
}

bool text_kernel_supported(text_kernel kernel) noexcept {
    return cpu_runs(kernel);
}

bool use_text_kernel(text_kernel kernel) noexcept {
    if (!cpu_runs(kernel)) return false;
    kernel_in_use.store(kernel, std::memory_order_relaxed);
    return true;
}

const char* text_kernel_name(text_kernel kernel) noexcept {
    switch (kernel) {
    case text_kernel::avx2:
        return "AVX2";
    case text_kernel::avx512_vbmi2:
        return "AVX-512 VBMI2";
    case text_kernel::neon:
        return "NEON";
    case text_kernel::portable:
        break;
    }
    return "portable";
}

}  // namespace zantolix
