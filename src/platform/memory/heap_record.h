// Memory for the package's own records. It comes from malloc, never from
// operator new: libstdc++'s nothrow operator new calls the throwing one and
// catches its bad_alloc, and a throw on a thread first allocates libstdc++'s
// thread-local exception state, which glibc cannot do for a library loaded
// with dlopen once memory is gone: it aborts the host instead.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace zantolix {

// A record built in memory from malloc; null when there is none.
template <class Record, class... Values>
Record* new_heap_record(Values&&... values) noexcept {
    static_assert(alignof(Record) <= alignof(std::max_align_t));
    static_assert(noexcept(Record{std::forward<Values>(values)...}));
    void* memory = std::malloc(sizeof(Record));
    return memory == nullptr ? nullptr : ::new (memory) Record{std::forward<Values>(values)...};
}

template <class Record>
void delete_heap_record(Record* record) noexcept {
    if (record == nullptr) return;
    record->~Record();
    std::free(record);
}

}  // namespace zantolix
