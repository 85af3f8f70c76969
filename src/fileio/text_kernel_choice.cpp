// The text kernel is picked once, when the library is loaded.
#include <atomic>

#include "text_kernel.h"

namespace zantolix {

namespace {

using kernel_function = std::uint32_t (*)(unsigned char*, std::uint32_t) noexcept;

bool cpu_runs(text_kernel kernel) {
    __builtin_cpu_init();
    switch (kernel) {
    case text_kernel::portable:
        return true;
    case text_kernel::avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case text_kernel::avx512_vbmi2:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
    }
    return false;
}

kernel_function function_of(text_kernel kernel) {
    switch (kernel) {
    case text_kernel::avx2:
        return text_translate_avx2;
    case text_kernel::avx512_vbmi2:
        return text_translate_avx512_vbmi2;
    case text_kernel::portable:
        break;
    }
    return text_translate_portable;
}

text_kernel widest() {
    for (text_kernel kernel : {text_kernel::avx512_vbmi2, text_kernel::avx2})
        if (cpu_runs(kernel)) return kernel;
    return text_kernel::portable;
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
    case text_kernel::portable:
        break;
    }
    return "portable";
}

}  // namespace zantolix
