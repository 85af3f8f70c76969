// The CR LF -> LF pass of text mode, in the widest kernel the CPU runs.
// Every kernel gives the same bytes; the portable one is the reference.
#pragma once

#include <cstdint>

// Which kernels this architecture has; each kernel's file is empty elsewhere.
#if defined(__x86_64__) || defined(__i386__)
#define ZANTOLIX_TEXT_KERNELS_X86 1
#elif defined(__aarch64__)
#define ZANTOLIX_TEXT_KERNEL_NEON 1
#endif

namespace zantolix {

enum class text_kernel { portable, avx2, avx512_vbmi2, neon };

using text_kernel_function = std::uint32_t (*)(unsigned char* data, std::uint32_t length) noexcept;

// The kernels themselves.
std::uint32_t text_translate_portable(unsigned char* data, std::uint32_t length) noexcept;
#if defined(ZANTOLIX_TEXT_KERNELS_X86)
std::uint32_t text_translate_avx2(unsigned char* data, std::uint32_t length) noexcept;
std::uint32_t text_translate_avx512_vbmi2(unsigned char* data, std::uint32_t length) noexcept;
bool cpu_runs_avx2() noexcept;
bool cpu_runs_avx512_vbmi2() noexcept;
#elif defined(ZANTOLIX_TEXT_KERNEL_NEON)
std::uint32_t text_translate_neon(unsigned char* data, std::uint32_t length) noexcept;
bool cpu_runs_neon() noexcept;
#endif
inline bool cpu_runs_portable() noexcept {
    return true;
}

struct text_kernel_entry {
    text_kernel kernel;
    const char* name;
    text_kernel_function function;
    bool (*supported)() noexcept;  // whether this CPU runs it
};

// The kernels built for this architecture, widest first; the portable one,
// which every CPU runs, last. The choice, the names and the tests read it.
inline constexpr text_kernel_entry text_kernels[] = {
#if defined(ZANTOLIX_TEXT_KERNELS_X86)
    {text_kernel::avx512_vbmi2, "AVX-512 VBMI2", text_translate_avx512_vbmi2, cpu_runs_avx512_vbmi2},
    {text_kernel::avx2, "AVX2", text_translate_avx2, cpu_runs_avx2},
#elif defined(ZANTOLIX_TEXT_KERNEL_NEON)
    {text_kernel::neon, "NEON", text_translate_neon, cpu_runs_neon},
#endif
    {text_kernel::portable, "portable", text_translate_portable, cpu_runs_portable},
};

// Turns each CR directly followed by LF into nothing, left to right, in
// place; answers the new length. A CR in the last position stays.
std::uint32_t text_translate(unsigned char* data, std::uint32_t length) noexcept;

// Which kernel text_translate runs: the first of text_kernels the CPU runs,
// chosen at load. Tests may switch it; the switch answers false, and
// changes nothing, for a kernel this CPU cannot run or this build lacks.
text_kernel text_kernel_in_use() noexcept;
bool text_kernel_supported(text_kernel kernel) noexcept;
bool use_text_kernel(text_kernel kernel) noexcept;
const char* text_kernel_name(text_kernel kernel) noexcept;

// Shared by the kernels: the pass from `in` to `end`, writing at `out`
// (never past `in`). Answers where the output ends.
unsigned char* text_translate_rest(unsigned char* in, unsigned char* out, unsigned char* end) noexcept;

}  // namespace zantolix
