// platform/heap.cpp — the heap's pools (glibc's arenas).

#include "platform/heap.h"

#include <malloc.h>

namespace plat {

bool shareHeapPools(int pools) noexcept
{
    return pools > 0 && mallopt(M_ARENA_MAX, pools) == 1;
}

} // namespace plat
