// platform/heap.h — how the process's heap serves its threads, and what it
// keeps of the memory they freed.
//
// Memory the heap has taken from the system stays with the process when it
// is freed, kept for later allocations: in pools (by default nearly one for
// every thread that allocates, up to eight per processor), each reused by
// its own threads, and in pieces between blocks still in use, so that
// little of it lies at the end of a pool, where the heap would give it back
// by itself. In a process whose many threads in turn serve whatever comes
// (a server's), each pool grows to the most its threads ever held at once,
// and the process holds the sum of those peaks for good.
#pragma once

#include "platform/export.h"

namespace plat {

// Lets the threads of the process share at most `pools` pools, which reuse
// one another's freed memory: the process holds about the most it needed
// at once. Takes effect for threads that have not allocated yet: call it
// before the process starts its threads. False when the heap refuses it.
QAN_EXPORT bool shareHeapPools(int pools) noexcept;

// Hands the whole pages of freed memory in every pool back to the system,
// shortly after the call and off the caller's thread: the calls of a moment
// (many logins ending at once) come to one pass over the heap. A later
// allocation there takes fresh pages.
QAN_EXPORT void handBackFreedMemorySoon() noexcept;

} // namespace plat
