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
    name_ = length < held_capacity ? held_ : static_cast<char*>(std::malloc(length + 1));
    if (name_ == nullptr) return;
    std::memcpy(name_, argument.strptr, length);
    name_[length] = '\0';
}

argument_name::~argument_name() {
    if (name_ != held_) std::free(name_);
}

}  // namespace zantolix
