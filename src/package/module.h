#pragma once

namespace zantolix {

// True from a completed load until termination begins.
bool module_ready() noexcept;

}  // namespace zantolix
