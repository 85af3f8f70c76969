// Calls an exported function as a host does and answers its result string,
// or "error" for a non-zero return code.
#pragma once

#include <string>
#include <vector>

#include "package/exports.h"

inline std::string call(RexxFunctionHandler* function, std::vector<std::string> names) {
    std::vector<RXSTRING> argv(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        MAKERXSTRING(argv[i], names[i].data(), names[i].size());
    char buffer[256];
    RXSTRING result;
    MAKERXSTRING(result, buffer, sizeof buffer);
    if (function("F", static_cast<ULONG>(argv.size()), argv.data(), "Q", &result) != 0)
        return "error";
    return std::string(buffer, result.strlength);
}
