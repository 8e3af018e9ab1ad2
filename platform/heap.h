// platform/heap.h — how the process's heap serves its threads.
#pragma once

#include "platform/export.h"

namespace plat {

// Lets the threads of the process share at most `pools` pools of the heap.
//
// By default nearly every thread that allocates gets a pool of its own
// (up to eight per processor). Memory a pool took from the system stays
// with it once freed, for that pool's next allocations: in a process whose
// many threads in turn serve whatever comes (a server's), each pool grows
// to the most its threads ever held at once, and the process holds the sum
// of those peaks, which every kind of work in turn raises, for good. Shared
// pools reuse one another's freed memory, so the process holds about the
// most it needed at once.
//
// Takes effect for threads that have not allocated yet: call it before the
// process starts its threads. False when the heap refuses it.
QAN_EXPORT bool shareHeapPools(int pools) noexcept;

} // namespace plat
