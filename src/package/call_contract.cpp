/*
 * Turns an RXSTRING argument into a NUL-terminated name, and writes a checksum with an optional
 * size straight into the result's existing buffer, which needs room for answer_capacity bytes.
 */
#include "call_contract.h"

#include <cstdlib>
#include <cstring>

namespace zantolix {

argument_name::argument_name(const RXSTRING& argument) noexcept {
    if (argument.strptr == nullptr) return;
    const void* nul = std::memchr(argument.strptr, '\0', argument.strlength);
    const std::size_t length =
        nul == nullptr ? argument.strlength
                       : static_cast<std::size_t>(static_cast<const char*>(nul) - argument.strptr);
    // A length of held_capacity - 1 still fits with its NUL; held_capacity itself goes to malloc.
    name_ = length < held_capacity ? held_ : static_cast<char*>(std::malloc(length + 1));
    if (name_ == nullptr) return;
    std::memcpy(name_, argument.strptr, length);
    name_[length] = '\0';
}

argument_name::~argument_name() {
    // A null name, from an omitted argument or a failed malloc, is a no-op for free.
    if (name_ != held_) std::free(name_);
}

void write_checksum_answer(RXSTRING& result, std::uint32_t crc, const std::int32_t* size) noexcept {
    char* out = result.strptr;
    for (int shift = 28; shift >= 0; shift -= 4) *out++ = "0123456789ABCDEF"[(crc >> shift) & 0xF];
    if (size != nullptr) {
        // The magnitude as unsigned, so that the most negative size has one.
        std::uint32_t magnitude = static_cast<std::uint32_t>(*size);
        if (*size < 0) {
            *out++ = '-';
            magnitude = 0u - magnitude;
        }
        char digits[10];
        int count = 0;
        // Digits come lowest first: 120 is stored as 0, 2, 1 and copied out backwards. Testing
        // after the step gives size 0 its one digit.
        do digits[count++] = static_cast<char>('0' + magnitude % 10);
        while ((magnitude /= 10) > 0);
        while (count > 0) *out++ = digits[--count];
    }
    *out = '\0';
    result.strlength = static_cast<ULONG>(out - result.strptr);
}

}  // namespace zantolix
