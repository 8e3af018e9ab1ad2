// imaging/model/graphmos.cpp — the metaobject pipe of a graphic.

#include "imaging/model/graphic.h"
#include "imaging/model/metaobj.h"

#undef VEXA_UNIT
// Serves a graphic's single metaobject as a stream and then end metaobjects for as long as it is
// read. position_ has just two values, 0 before the metaobject and 1 after it, and seek maps its
// targets onto them. The pipe owns its metaobject and hands out copies, so it can be rewound and
// read again.
#define VEXA_UNIT "graphmos"

namespace vexa {

namespace {

} // namespace

GraphMOS::~GraphMOS() { delete meta_; }

Error GraphMOS::getNext(Metaobj*& next)
{
    next = nullptr;
    if (position_ == 0) {
        next = meta_ ? meta_->clone() : nullptr;
        if (!next)
            return VEXA_ERROR(kErrNoMemory);
        const Error e = next->queryError();
        // The position moves on only after a good copy, so a failed read can be tried again.
        if (!isError(e))
            position_ = 1;
        return e ? VEXA_SITE(e) : 0;
    }
    if (position_ != 1) {
        VEXA_DIAGNOSE();
        return 0;
    }
    return VEXA_SITE(endOfStream(next));
}

Error GraphMOS::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    switch (origin) {
    case 0:
        if (offset < 0)
            return VEXA_ERROR(kErrBadArgument);
        // Any offset past the start counts as the end: 5 from the start gives 1, and -3 from the
        // end gives 0. An unknown origin leaves the position alone and succeeds.
        position_ = offset != 0 ? 1 : 0;
        break;
    case 1:
        if (offset != 0)
            position_ = offset > 0 ? 1 : 0;
        break;
    case 2:
        if (offset > 0)
            return VEXA_ERROR(kErrBadArgument);
        position_ = offset == 0 ? 1 : 0;
        break;
    default: break;
    }
    position = position_;
    return 0;
}

MOPipe* GraphMOS::clone()
{
    Metaobj* copy = meta_ ? meta_->clone() : nullptr;
    if (!copy)
        return nullptr;
    if (isError(copy->queryError())) {
        delete copy;
        return nullptr;
    }
    // The new pipe's position_ is 0 wherever this one stands.
    auto* pipe = new GraphMOS(static_cast<GraphicMetaobj*>(copy));
    if (!pipe)
        delete copy;
    return pipe;
}

} // namespace vexa
