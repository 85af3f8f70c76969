#pragma once

#include "../os2/os2_file.h"

namespace os2 {

// Waits until the descriptor has data, end of data or an error to report, or
// until a signal that ends a wait is pending (ERROR_INTERRUPT). The caller
// holds the signals, so a pending one stays for the host to receive.
APIRET wait_until_readable(int descriptor) noexcept;

// Waits until a FIFO whose writer has left has a writer again, or data, or
// until a signal that ends a wait is pending (ERROR_INTERRUPT).
APIRET wait_for_a_writer(int descriptor) noexcept;

}  // namespace os2
