// Calls an exported function as a host does, with a 256-byte result buffer,
// and answers its result string, or refused_call for a non-zero return code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "package/exports.h"
#include "package/file_compare.h"

// No answer either function gives.
inline constexpr std::string_view refused_call = "error";

// With the caller's argv as it stands: any argc, an omitted argument as a
// null strptr, each argument in a buffer of the caller's. Nothing is
// allocated but the answer, and an answer of up to 15 bytes (every compare
// answer, a checksum of a file under 10 MB) fits in the string itself.
inline std::string call(RexxFunctionHandler* function, ULONG argc, PRXSTRING argv) {
    char buffer[256];
    RXSTRING result;
    MAKERXSTRING(result, buffer, sizeof buffer);
    if (function("F", argc, argv, "Q", &result) != 0) return std::string(refused_call);
    return std::string(buffer, result.strlength);
}

// With one argument for each name.
inline std::string call(RexxFunctionHandler* function, std::vector<std::string> names) {
    std::vector<RXSTRING> argv(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) MAKERXSTRING(argv[i], names[i].data(), names[i].size());
    return call(function, static_cast<ULONG>(argv.size()), argv.data());
}

// A compare answer as its result string spells it.
inline std::string text_of(zantolix::compare_answer answer) {
    return std::string(1, static_cast<char>(answer));
}
