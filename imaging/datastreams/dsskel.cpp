// imaging/datastreams/dsskel.cpp — the page-by-page parser skeleton.

#include "imaging/datastreams/dsskel.h"

#include "imaging/api/bytesrc.h"

#include <algorithm>
#include <new>

#undef VEXA_UNIT
#define VEXA_UNIT "dsskel"

namespace vexa {

namespace {
constexpr std::uint32_t kDetailBadOffset = 1;

std::uint16_t firstCapacity(std::uint16_t shift) { return shift <= Array::kMaxShift ? std::uint16_t(1u << shift) : 1; }
} // namespace

struct DsSkel::State {
    State(ByteSrc* s, std::uint16_t shift) : source(s), pages(firstCapacity(shift), shift, true, disposeObject<Metaobj>), blockShift(shift)
    {
        if (!source)
            status = makeError(kErrBadArgument, VEXA_UNIT, __LINE__);
        else if (Error e = pages.pendingError())
            status = withSite(e, VEXA_UNIT, __LINE__);
        else
            pages[0] = 0;   // the first slot is present and empty
    }
    ~State() { delete source; }

    Error status = 0;
    ByteSrc* source;
    OwnArray pages;
    std::uint16_t refCount = 1;
    bool complete = false;
    std::uint16_t blockShift;
};

DsSkel::DsSkel(ByteSrc* source, std::uint16_t shift)
{
    state_ = new (std::nothrow) State(source, shift);
    if (!state_) {
        delete source;
        pending_ = makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        return;
    }
    if (Error e = state_->status)
        pending_ = withSite(e, VEXA_UNIT, __LINE__);
}

DsSkel::DsSkel(const DsSkel& other) : MOPipe(), state_(other.state_), index_(other.index_)
{
    pending_ = other.pending_;
    if (state_)
        ++state_->refCount;
}

DsSkel::~DsSkel()
{
    if (state_ && --state_->refCount == 0)
        delete state_;
}

ByteSrc* DsSkel::source() const { return state_ ? state_->source : nullptr; }
std::uint32_t DsSkel::slotCount() const { return state_ ? state_->pages.count() : 0; }
std::uint32_t DsSkel::tableCapacity() const { return state_ ? state_->pages.capacity() : 0; }
bool DsSkel::complete() const { return state_ && state_->complete; }

Metaobj* DsSkel::entry(std::uint32_t i) const
{
    if (!state_ || i >= state_->pages.count())
        return nullptr;
    return reinterpret_cast<Metaobj*>(state_->pages[i]);
}

Error DsSkel::getNext(Metaobj*& next)
{
    next = nullptr;
    if (!state_ || isError(pending_))
        return pending_ ? pending_ : makeError(kErrBadValue, VEXA_UNIT, __LINE__);
    Error result = 0;
    if (index_ >= slotCount())
        index_ = slotCount() - 1;   // after a failed parse the reader stands at the first open slot
    if (!entry(index_) && !state_->complete) {
        while (!next) {
            if (passOn(result, parseNext(next), VEXA_UNIT, __LINE__)) {
                delete next;
                next = nullptr;
                return result;
            }
        }
    } else {
        if (!entry(index_))
            --index_;   // past the end: the end metaobject once more
        Metaobj* stored = entry(index_);
        if (!stored)
            return makeError(kErrBadValue, VEXA_UNIT, __LINE__);
        Metaobj* copy = stored->clone();
        if (!copy)
            return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        if (passOn(result, copy->queryError(), VEXA_UNIT, __LINE__)) {
            delete copy;
            return result;
        }
        next = copy;
        ++index_;
    }
    if (next->queryType() == kMetaEnd)
        state_->complete = true;
    return result;
}

Error DsSkel::parseUntil(std::uint32_t target)
{
    Error result = 0;
    for (;;) {
        std::uint32_t type = 0;
        if (passOn(result, nextType(type), VEXA_UNIT, __LINE__))
            return result;
        if (type == kMetaEnd || index_ >= target)
            return result;
    }
}

Error DsSkel::seekPage(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    position = static_cast<std::int32_t>(index_);
    if (!state_ || isError(pending_))
        return pending_ ? pending_ : makeError(kErrBadValue, VEXA_UNIT, __LINE__);
    Error result = 0;
    // Positions are kept within the table's reach, so they cannot wrap.
    auto within = [](std::int64_t i) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(i, 0, Array::kMaxSlots)); };
    const std::uint32_t n = slotCount();
    switch (origin) {
    case kSeekStart:
        if (offset < 0)
            return makeError(kErrBadArgument, VEXA_UNIT, __LINE__, kDetailBadOffset);
        index_ = within(offset);
        break;
    case kSeekCurrent:
        index_ = within(std::int64_t(index_) + offset);
        break;
    case kSeekEnd: {
        if (offset > 0)
            return makeError(kErrBadArgument, VEXA_UNIT, __LINE__, kDetailBadOffset);
        std::uint32_t end = n - 1;
        if (!state_->complete) {
            index_ = n - 1;
            if (passOn(result, parseUntil(Array::kMaxSlots + 1), VEXA_UNIT, __LINE__))
                return result;
            end = index_;
        }
        index_ = within(std::int64_t(end) + offset);
        break;
    }
    default:
        break;
    }
    if (index_ >= slotCount()) {
        const std::uint32_t target = index_;
        index_ = slotCount() - 1;
        if (passOn(result, parseUntil(target), VEXA_UNIT, __LINE__))
            return result;
    }
    position = static_cast<std::int32_t>(index_);
    return result;
}

Error DsSkel::storePage(Metaobj* metaobject)
{
    if (!state_ || !metaobject || index_ >= slotCount() || entry(index_)) {
        delete metaobject;
        return makeError(kErrBadValue, VEXA_UNIT, __LINE__);
    }
    if (index_ >= kMaxEntries) {
        delete metaobject;
        return makeError(kErrListFull, VEXA_UNIT, __LINE__, index_);
    }
    OwnArray& pages = state_->pages;
    pages[index_] = reinterpret_cast<ArraySlot>(metaobject);
    if (pages.count() == index_ + 1) {
        if (pages.count() == pages.capacity()) {
            const std::uint32_t grown = std::min<std::uint32_t>(pages.capacity() + (1u << state_->blockShift), Array::kMaxSlots);
            if (Error e = pages.setCapacity(static_cast<std::uint16_t>(grown)))
                return withSite(e, VEXA_UNIT, __LINE__);
        }
        pages[index_ + 1] = 0;
    }
    return 0;
}

Error DsSkel::deliverStored(std::uint32_t position, Metaobj*& next)
{
    next = nullptr;
    std::int32_t at = 0;
    if (isError(seekPage(static_cast<std::int32_t>(position), kSeekStart, at)))
        return makeError(kErrBadValue, VEXA_UNIT, __LINE__);
    Error result = 0;
    if (passOn(result, getNext(next), VEXA_UNIT, __LINE__)) {
        delete next;
        next = nullptr;
        seekPage(static_cast<std::int32_t>(position), kSeekStart, at);
    }
    return result;
}

} // namespace vexa
