// What both exported functions share: the argument check, how a name is
// taken from an argument, and how an answer reaches the caller.
#pragma once

#include <rexxsaa.h>

#include <cstdint>
#include <type_traits>

#include "../fileio/file_stream.h"
#include "../platform/call_scope/call_directory.h"
#include "../platform/call_scope/held_signals.h"

namespace zantolix {

inline constexpr APIRET call_answered = 0;
inline constexpr APIRET call_refused = 40;

// No answer takes more than this, its NUL included.
inline constexpr std::size_t answer_capacity = 20;

// The file name an argument spells: its bytes up to the first NUL or its
// strlength, whichever comes first. A name as short as those that open
// (trailing white space aside) is copied into the object itself, so that a
// call made with no memory left still has its names, and answers as for a
// file that cannot be opened; a longer one is copied into memory from
// malloc.
class argument_name {
public:
    explicit argument_name(const RXSTRING& argument) noexcept;
    ~argument_name();
    argument_name(const argument_name&) = delete;
    argument_name& operator=(const argument_name&) = delete;
    // Null for an omitted argument, or for a long name when there was no
    // memory for the copy; that name cannot be opened.
    const char* c_str() const noexcept { return name_; }

private:
    static constexpr std::size_t held_capacity = stream_name_limit;
    char* name_ = nullptr;
    char held_[held_capacity];
};

// Writes a one-character answer and sets its length; snprintf would cost a
// small pair's compare a tenth of its instructions.
inline void write_answer(RXSTRING& result, char answer) noexcept {
    result.strptr[0] = answer;
    result.strptr[1] = '\0';
    result.strlength = 1;
}

// The checksum's answer: "%08X%ld" of the checksum and the size, or "%08X"
// of the checksum alone when size is null. Written by hand, with the same
// bytes: printf would take 3 KiB of the caller's stack.
void write_checksum_answer(RXSTRING& result, std::uint32_t crc, const std::int32_t* size) noexcept;
static_assert(8 + 11 + 1 <= answer_capacity, "eight digits, a sign and ten digits, and the NUL");

// Runs a handler's work with the argument count checked, answering 40 for a
// wrong count. The work throws nothing: everything it calls is noexcept,
// and nothing allocates through operator new. The held signals are held for
// the whole call: one that arrives meanwhile makes the current or next read
// fail, so the call ends soon with the answer for a failed read, and the
// host gets the signal as the call returns.
template <class Work>
APIRET run_call(ULONG argc, ULONG expected_argc, Work work) noexcept {
    static_assert(std::is_nothrow_invocable_v<Work&>, "a handler's work must be noexcept");
    SignalHold hold;
    CallDirectoryScope directory;
    if (argc != expected_argc) return call_refused;
    work();
    return call_answered;
}

}  // namespace zantolix
