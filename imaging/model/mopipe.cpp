// imaging/model/mopipe.cpp — what every metaobject pipe shares.

#include "imaging/model/mopipe.h"

#include "imaging/model/metaobj.h"

#undef VEXA_UNIT
// Supplies pipes with their closing metaobject and a way to ask for nothing but a type.
#define VEXA_UNIT "mopipe"

namespace vexa {

namespace {

} // namespace

Error MOPipe::endOfStream(Metaobj*& next)
{
    next = new EndMetaobj(0);
    if (!next)
        return VEXA_ERROR(kErrNoMemory);
    const Error e = next->queryError();
    return e ? VEXA_SITE(e) : 0;
}

Error MOPipe::nextType(std::uint32_t& type)
{
    type = 0;
    Metaobj* next = nullptr;
    const Error e = getNext(next);
    if (!isError(e) && next)
        type = next->queryType();
    // Runs after a failure as well, so a metaobject handed out beside an error is not leaked.
    delete next;
    return e;
}

} // namespace vexa
