// The text-mode rules, written independently of the stream layer's
// mechanism, for the tests and fuzzers to check every delivered byte by.
#pragma once

#include <string>

namespace scripted {

// A disk file loses a final 0x1A, a device stream ends at its first 0x1A;
// then each CR LF, paired left to right, becomes LF.
inline std::string text_mode_reference(const std::string& data, bool device) {
    std::string kept = data;
    if (device) kept = kept.substr(0, kept.find('\x1a'));
    else if (!kept.empty() && kept.back() == '\x1a')
        kept.pop_back();
    std::string out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i] == '\r' && i + 1 < kept.size() && kept[i + 1] == '\n') continue;
        out += kept[i];
    }
    return out;
}

}  // namespace scripted
