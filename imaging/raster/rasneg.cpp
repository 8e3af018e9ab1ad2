// imaging/raster/rasneg.cpp — the negation filter.

#include "imaging/raster/raskern.h"
#include "imaging/raster/rasfilters.h"

#undef VEXA_UNIT
// Negates lines as they pass through, in the caller's buffer, unless the upstream filter agrees to
// do it. Exactly one of them may invert, since two inversions cancel out.
#define VEXA_UNIT "rasneg"

namespace vexa {

Error RasNeg::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    Error chain = 0;
    if (!asked_) {
        // Set before asking, so the question is put once, ahead of the first read.
        asked_ = true;
        upstreamInverts_ = upstream_ && upstream_->invertFromHere();
    }
    if (VEXA_PASS(chain, RasFiltForward::readLines(buffer, count, delivered)))
        return chain;
    if (delivered > 0 && !upstreamInverts_) {
        std::uint32_t bytes = 0;
        if (VEXA_PASS(chain, upstream_->getBytesPerLine(bytes)))
            return chain;
        kernel::invertBytes(std::size_t{delivered} * bytes, static_cast<std::uint8_t*>(buffer));
    }
    return chain;
}

} // namespace vexa
