// imaging/api/bedsem.h — the toolkit's lock: an unnamed mutex with a
// time-out, owned by the thread that holds it (it may take it again).
#pragma once

#include "imaging/foundation/vexaerr.h"

#include <cstdint>
#include <atomic>
#include <mutex>

namespace vexa {

class BedSem {
public:
    static constexpr std::int32_t kNoLimit = -1;

    BedSem() = default;
    ~BedSem() = default;
    BedSem(const BedSem&) = delete;
    BedSem& operator=(const BedSem&) = delete;

    Error pendingError() const { return pending_; }
    // Waits at most timeout milliseconds (kNoLimit: without limit); a time-out is code 16.
    Error request(std::int32_t timeoutMs);
    Error release();

private:
    Error pending_ = 0;
    std::recursive_timed_mutex mutex_;
    std::atomic<std::uint32_t> depth_{0};
};

} // namespace vexa
