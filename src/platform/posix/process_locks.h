// The locks of this layer. Each guards a short stretch of list work, and
// they nest in one order only: kept_lock before witness_lock; the table's
// and the sharers' locks are never held around another. A fork takes them
// all in that order (process_locks.cpp), so that the child finds none held
// by a thread it does not have.
#pragma once

#include "plain_lock.h"

namespace os2 {

extern plain_lock handle_table_lock;  // open_handles.cpp: growing the table
inline constexpr unsigned sharer_shard_count = 32;
extern spin_lock sharer_locks[sharer_shard_count];  // open_handles.cpp: own-lock lists by file
extern plain_lock kept_lock;                        // kept_descriptors.cpp: the kept list
extern plain_lock witness_lock;                     // lock_discovery.cpp: the witnesses

}  // namespace os2
