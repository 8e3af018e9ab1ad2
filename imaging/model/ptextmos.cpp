// imaging/model/ptextmos.cpp — the metaobject pipe of a presentation text.

#include "imaging/model/metaobj.h"
#include "imaging/model/ptext.h"

#undef VEXA_UNIT
// Streams a text as metaobjects: first a clone of the text's own metaobject, then end markers for
// as long as the caller keeps reading. One position from 0 to 2 is the whole state; getNext
// advances it and seek moves it. The pipe keeps just a pointer to the text, so the clone reflects
// the metaobject as it is at the moment of the call.
#define VEXA_UNIT "ptextmos"

namespace vexa {

namespace {

enum : std::int32_t {
    kAtStart = 0,
    kAfterText = 1,
    kAtEnd = 2,
};

} // namespace

Error PTextMOS::getNext(Metaobj*& next)
{
    next = nullptr;
    switch (position_) {
    case kAtStart: {
        Metaobj* copy = text_ && text_->metaobject() ? text_->metaobject()->clone() : nullptr;
        // A pipe without a text, or a text without data, also ends here and answers kErrNoMemory.
        if (!copy)
            return VEXA_ERROR(kErrNoMemory);
        Error chain = 0;
        if (VEXA_PASS(chain, copy->queryError())) {
            delete copy;
            return chain;
        }
        if (!chain)
            position_ = kAfterText;
        next = copy;
        return chain;
    }
    // After the fall-through the position stays 2, so every further read gives a fresh end marker
    // owned by the caller.
    case kAfterText: position_ = kAtEnd; [[fallthrough]];
    case kAtEnd: {
        auto* end = new EndMetaobj(0);
        if (!end)
            return VEXA_ERROR(kErrNoMemory);
        Error chain = 0;
        VEXA_PASS(chain, end->queryError());
        next = end;
        return chain;
    }
    default: return VEXA_ERROR(kErrBadValue);
    }
}

Error PTextMOS::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    switch (origin) {
    case 0:
        // A negative offset moves nothing, yet the call still answers 0 and reports the unchanged
        // position.
        if (offset < 0)
            VEXA_DIAGNOSE();
        else
            position_ = offset > kAtEnd ? kAtEnd : offset;
        break;
    case 1:
        if (position_ == kAtStart && offset > 0)
            position_ = kAfterText;
        else if (position_ == kAfterText && offset > 0)
            position_ = kAtEnd;
        else if (position_ == kAfterText && offset < 0)
            position_ = kAtStart;
        else if (position_ == kAtEnd && offset == -1)
            position_ = kAfterText;
        else if (position_ == kAtEnd && offset < -1)
            position_ = kAtStart;
        break;
    case 2:
        if (offset > 0)
            VEXA_DIAGNOSE();
        else
            position_ = offset == 0 ? kAtEnd : offset == -1 ? kAfterText : kAtStart;
        break;
    default: VEXA_DIAGNOSE(); break;
    }
    position = position_;
    return 0;
}

MOPipe* PTextMOS::clone() { return new PTextMOS(text_); }

} // namespace vexa
