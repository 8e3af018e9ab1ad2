// imaging/datastreams/segsrc.cpp — joined segment data.

#include "imaging/datastreams/segsrc.h"

#include "imaging/api/bytesrc.h"
#include "imaging/raster/rasfilt.h"

#include <algorithm>

#undef VEXA_UNIT
#define VEXA_UNIT "dssegsrc"

namespace vexa {

SegmentCursor::SegmentCursor(ByteSrc* inner, std::shared_ptr<SegmentTable> table)
    : inner_(inner), table_(std::move(table))
{
    // A missing table becomes an empty one, since the other methods dereference table_ without a
    // test.
    if (!table_)
        table_ = std::make_shared<SegmentTable>();
}

SegmentCursor::~SegmentCursor() { delete inner_; }

// Clones the inner stream but shares the table, so segments located through one cursor serve the
// others. No seek follows, so the copied offsets count on the clone standing where its source
// stands. other must be a different cursor, because inner_ is deleted before the cloning.
bool SegmentCursor::copyFrom(const SegmentCursor& other)
{
    delete inner_;
    inner_ = other.inner_ ? other.inner_->clone() : nullptr;
    if (!inner_ || inner_->pendingError())
        return false;
    table_ = other.table_;
    index_ = other.index_;
    segOffset_ = other.segOffset_;
    position_ = other.position_;
    tableComplete_ = other.tableComplete_;
    return true;
}

// Segments join without gaps, so the last one alone gives the total length recorded so far.
std::int32_t SegmentCursor::recordedEnd() const
{
    return table_->empty() ? 0 : table_->back().logical + table_->back().length;
}

// The joined offset is the end before the new entry is added: lengths 100 and 50 get offsets 0 and
// 100, and the end becomes 150.
Error SegmentCursor::record(std::int32_t start, std::uint16_t length)
{
    table_->push_back({start, recordedEnd(), length});
    return 0;
}

Error SegmentCursor::placeInner(std::int32_t target)
{
    std::int32_t at = 0;
    return inner_->seek(target, kSeekStart, at);
}

// Moves to the start of the next segment, taking a recorded one if possible and otherwise asking
// locateFurther(). At the end of the data, found stays false and no error is returned.
Error SegmentCursor::advance(bool& found)
{
    found = false;
    Error chain = 0;
    if (index_ + 1 < std::int32_t(table_->size())) {
        ++index_;
        segOffset_ = 0;
        if (VEXA_PASS(chain, placeInner((*table_)[index_].start)))
            return chain;
        found = true;
        return chain;
    }
    if (tableComplete_)
        return 0;
    // The search for a further segment begins where the current one's data ends, so the inner
    // stream is put there first. Before the first segment it stays where it is.
    if (index_ >= 0 && VEXA_PASS(chain, placeInner((*table_)[index_].start + (*table_)[index_].length)))
        return chain;
    if (VEXA_PASS(chain, locateFurther(found)))
        return chain;
    if (found) {
        index_ = std::int32_t(table_->size()) - 1;
        segOffset_ = 0;
    }
    return chain;
}

// Reads across segment borders: with segments of 100 and 50 bytes, a read of 120 from the start
// takes 100 and then 20. At the end of the data, got is simply smaller than count.
Error SegmentCursor::readJoined(void* buffer, std::int32_t count, std::int32_t& got)
{
    got = 0;
    if (count < 0 || (count > 0 && !buffer))
        return VEXA_ERROR(kErrBadArgument);
    auto* out = static_cast<std::uint8_t*>(buffer);
    Error chain = 0;
    while (got < count) {
        // Coming back to this test after each advance also steps over segments of length zero.
        if (index_ < 0 || segOffset_ >= (*table_)[index_].length) {
            bool found = false;
            if (VEXA_PASS(chain, advance(found)) || !found)
                return chain;
            continue;
        }
        const std::int32_t want = std::min<std::int32_t>(count - got, (*table_)[index_].length - segOffset_);
        std::int32_t delivered = 0;
        if (VEXA_PASS(chain, inner_->read(out + got, want, delivered)))
            return chain;
        segOffset_ += delivered;
        got += delivered;
        position_ += delivered;
        // The inner stream gave less than the segment promises, so the read ends with what it has.
        if (delivered < want)
            break;
    }
    return chain;
}

Error SegmentCursor::seekJoined(std::int32_t offset, std::int32_t origin, std::int32_t& newPosition,
                                const char* unitName)
{
    newPosition = position_;
    std::int64_t target = 0;
    switch (origin) {
    case kSeekStart:
        if (offset < 0)
            return makeError(kErrBadArgument, unitName, __LINE__);
        target = offset;
        break;
    case kSeekCurrent:
        // Asking for the position leaves the inner stream untouched; a backward move past the
        // start stops at 0.
        if (offset == 0)
            return 0;
        target = std::max<std::int64_t>(0, std::int64_t(position_) + offset);
        break;
    case kSeekEnd:
        if (offset != 0)
            diagnose(unitName, __LINE__);
        // Larger than any real end, so all segments are located and the target is then cut to the
        // recorded end.
        target = 0x7FFFFFFF;
        break;
    default:
        return makeError(kErrBadArgument, unitName, __LINE__);
    }
    Error chain = 0;
    // Segments not yet located are found as far as the target needs.
    while (!tableComplete_ && target > recordedEnd()) {
        if (!table_->empty() && VEXA_PASS(chain, placeInner(table_->back().start + table_->back().length)))
            return chain;
        bool found = false;
        if (VEXA_PASS(chain, locateFurther(found)))
            return chain;
        if (!found)
            break;
    }
    if (table_->empty()) {
        position_ = 0;
        newPosition = 0;
        index_ = -1;
        segOffset_ = 0;
        return chain;
    }
    target = std::min<std::int64_t>(target, recordedEnd());
    // Finds the first segment that begins after the target; the one before it holds the target.
    // With offsets 0 and 100 and an end of 150, target 99 lies in the first segment, 100 in the
    // second at 0, and 150 in the second at 50.
    auto after = std::upper_bound(table_->begin(), table_->end(), target,
                                  [](std::int64_t t, const DataSegment& s) { return t < s.logical; });
    std::int32_t i = std::int32_t(after - table_->begin()) - 1;
    if (i < 0)
        i = 0;
    const DataSegment& seg = (*table_)[i];
    const std::int32_t within = std::int32_t(std::min<std::int64_t>(target - seg.logical, seg.length));
    std::int32_t at = 0;
    if (VEXA_PASS(chain, inner_->seek(seg.start + within, kSeekStart, at)))
        return chain;
    // If the inner stream ends early, the position is moved back by the missing bytes: aiming at
    // 530 and reaching 520 takes 10 off segOffset_, so position_ matches where reading really
    // continues.
    const std::int32_t shortfall = std::max(0, seg.start + within - at);
    index_ = i;
    segOffset_ = within - shortfall;
    position_ = seg.logical + segOffset_;
    newPosition = position_;
    return chain;
}

} // namespace vexa
