// The portable pass: memchr to the next CR, a block move of what lies
// before it.
#include <cstring>

#include "text_kernel.h"

namespace zantolix {

unsigned char* text_translate_rest(unsigned char* in, unsigned char* out, unsigned char* end) noexcept {
    constexpr unsigned char carriage_return = 0x0D, line_feed = 0x0A;
    while (in < end) {
        auto* next =
            static_cast<unsigned char*>(std::memchr(in, carriage_return, static_cast<std::size_t>(end - in)));
        if (next == nullptr) next = end;
        if (out != in) std::memmove(out, in, static_cast<std::size_t>(next - in));
        out += next - in;
        in = next;
        if (in == end) break;
        // At a CR: before an LF it goes, and the LF starts the next block.
        if (in + 1 < end && in[1] == line_feed) ++in;
        else
            *out++ = *in++;
    }
    return out;
}

std::uint32_t text_translate_portable(unsigned char* data, std::uint32_t length) noexcept {
    return static_cast<std::uint32_t>(text_translate_rest(data, data, data + length) - data);
}

}  // namespace zantolix
