// All open streams of the process, newest first.
#pragma once

#include <cstddef>

namespace zantolix {

struct file_stream;

void registry_add(file_stream* stream) noexcept;

// Removes a member and answers true; answers false for anything else.
bool registry_remove(file_stream* stream) noexcept;

std::size_t registered_stream_count() noexcept;

// Module termination: closes every stream still registered, newest first.
void close_registered_streams() noexcept;

}  // namespace zantolix
