#include "call_contract.h"

#include <cstring>

namespace zantolix {

argument_name::argument_name(const RXSTRING& argument) noexcept {
    if (argument.strptr == nullptr) return;
    try {
        const void* nul = std::memchr(argument.strptr, '\0', argument.strlength);
        const std::size_t length = nul == nullptr
                                       ? argument.strlength
                                       : static_cast<std::size_t>(static_cast<const char*>(nul) -
                                                                  argument.strptr);
        name_.emplace(argument.strptr, length);
    } catch (...) {
        name_.reset();  // no memory for the copy: the name cannot be opened
    }
}

}  // namespace zantolix
