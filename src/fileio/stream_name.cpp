/*
 * Checks a caller's name and copies it, cleaned, into a fixed buffer that stream_open passes to
 * the system.
 */
#include <cstring>

#include "stream_internal.h"

namespace zantolix {

namespace {

bool is_trailing_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool prepare_stream_name(const char* name, char (&prepared)[stream_name_limit]) noexcept {
    if (name == nullptr || name[0] == '\0' || name[0] == ',') return false;
    std::size_t length = std::strlen(name);
    while (length > 0 && is_trailing_white_space(name[length - 1])) --length;
    // At most 259 bytes pass, which leaves room for the terminator. The limit counts a trailing
    // slash that is dropped only afterwards.
    if (length == 0 || length >= stream_name_limit) return false;
    std::memcpy(prepared, name, length);
    // "dir/" names dir; "/" and a name ending in "//" keep their slashes.
    if (length >= 2 && name[length - 1] == '/' && name[length - 2] != '/') --length;
    prepared[length] = '\0';
    return true;
}

}  // namespace zantolix
