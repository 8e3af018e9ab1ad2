// imaging/rasterformats/rasterparser.cpp — the frame of a raster reader's step.

#include "imaging/rasterformats/rasterparser.h"

#include "imaging/rasterformats/rasterio.h"

#undef VEXA_UNIT
// Runs one step of a format reader as a transaction over the shared state. The source is first put
// back to the resume position, because clones may have moved it; then either the end object or the
// result of step is stored in the table and a copy is returned.
#define VEXA_UNIT "dsrastpar"

namespace vexa {

void RasterParser::noState()
{
    if (!pending_)
        pending_ = VEXA_ERROR(kErrNoMemory);
}

Error RasterParser::parseNext(Metaobj*& next)
{
    next = nullptr;
    std::int32_t* resume = resumePosition();
    bool* finished = done();
    if (!resume || !finished || !source())
        return VEXA_ERROR(kErrNoMemory);
    ByteSrc& src = *source();
    Error chain = 0;
    const std::int32_t start = *resume;
    if (VEXA_PASS(chain, raster::seekExact(src, start, VEXA_UNIT, __LINE__)))
        return chain;
    Metaobj* made = nullptr;
    if (*finished) {
        std::int32_t end = 0;
        if (VEXA_PASS(chain, raster::lengthOf(src, end, VEXA_UNIT, __LINE__)))
            return chain;
        made = new EndMetaobj(static_cast<std::uint32_t>(end));
        if (!made)
            return VEXA_ERROR(kErrNoMemory);
    } else {
        // The resume position is still the old one when a step fails, so seeking back to start is
        // enough for it to be taken again.
        if (VEXA_PASS(chain, step(made))) {
            delete made;
            std::int32_t at = 0;
            src.seek(start, kSeekStart, at);
            return chain;
        }
        if (VEXA_PASS(chain, raster::positionOf(src, *resume, VEXA_UNIT, __LINE__))) {
            delete made;
            return chain;
        }
        if (!made)
            return chain;   // nothing to show for this step: the skeleton asks again
    }
    Metaobj* copy = made->clone();
    if (!copy) {
        delete made;
        return VEXA_ERROR(kErrNoMemory);
    }
    if (VEXA_PASS(chain, storePage(made))) {
        delete copy;
        return chain;
    }
    // The stored object has just been handed out as a copy, so the position moves past it.
    std::int32_t index = 0;
    DsSkel::seek(1, kSeekCurrent, index);
    next = copy;
    return chain;
}

} // namespace vexa
