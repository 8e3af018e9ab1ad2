// imaging/model/immosrc.cpp — the metaobject pipe of an image.

#include "imaging/model/image.h"
#include "imaging/model/metaobj.h"

#include <algorithm>

#undef VEXA_UNIT
// Hands out one copy of an image's metaobject and answers every further request with the end of
// the stream. The position is 0 before the image and 1 or 2 after it, and both of those give the
// end.
#define VEXA_UNIT "immosrc"

namespace vexa {

namespace {

} // namespace

Error ImMOSrc::getNext(Metaobj*& next)
{
    next = nullptr;
    if (position_ == 0) {
        const ImageMetaobj* meta = image_.metaobject();
        next = meta ? meta->clone() : nullptr;
        if (!next)
            return VEXA_ERROR(kErrNoMemory);
        const Error e = next->queryError();
        // A warning still counts as delivered; an error leaves 0, so the next call tries the copy
        // again.
        if (!isError(e))
            position_ = 1;
        return e ? VEXA_SITE(e) : 0;
    }
    if (position_ == 1)
        position_ = 2;
    if (position_ != 2) {
        VEXA_DIAGNOSE();
        return 0;
    }
    return VEXA_SITE(endOfStream(next));
}

Error ImMOSrc::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    switch (origin) {
    case 0:
        if (offset < 0)
            VEXA_DIAGNOSE();
        else
            position_ = std::min(offset, 2);
        break;
    // Summed in 64 bits, so a large offset cannot overflow before the clamp.
    case 1: position_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{position_} + offset, 0, 2)); break;
    // Counts back from 2: -1 gives 1, and -5 is held to -2 and gives 0.
    case 2:
        if (offset > 0)
            VEXA_DIAGNOSE();
        else
            position_ = std::max(2 + std::max(offset, -2), 0);
        break;
    default: VEXA_DIAGNOSE(); break;
    }
    position = position_;
    return 0;
}

MOPipe* ImMOSrc::clone() { return new ImMOSrc(image_, position_); }

} // namespace vexa
