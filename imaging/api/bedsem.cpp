// imaging/api/bedsem.cpp — the toolkit's lock.

#include "imaging/api/bedsem.h"

#include <chrono>

#undef VEXA_UNIT
#define VEXA_UNIT "bedsem"

namespace vexa {

Error BedSem::request(std::int32_t timeoutMs)
{
    if (timeoutMs < 0)
        mutex_.lock();
    else if (!mutex_.try_lock_for(std::chrono::milliseconds(timeoutMs)))
        return VEXA_ERROR(kErrLockTimeout);
    ++depth_;
    return 0;
}

Error BedSem::release()
{
    // Only the holder may release; a mutex nobody holds is a system failure.
    if (depth_ == 0 || !mutex_.try_lock())
        return VEXA_ERROR(kErrSystem);
    mutex_.unlock();   // the try above took it once more
    --depth_;
    mutex_.unlock();
    return 0;
}

} // namespace vexa
