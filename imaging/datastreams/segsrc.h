// imaging/datastreams/segsrc.h — the data of a run of records, scattered
// through a stream between their headers, read as one continuous stream.
//
// The MO:DCA field source and the IOCA image source both keep a table of
// segments {where the data begins in the inner stream, its offset in the
// joined data, its length}, shared by all clones. Reads run across the
// segments in order; a seek finds its segment by binary search. A table
// that is not yet complete asks its owner to locate further segments.
#pragma once

#include "imaging/api/bytesrc.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vexa {

// Where a source stands, and a move to a position from its start (a source
// that ends earlier stands at its end).
inline std::int32_t tell(ByteSrc& source)
{
    std::int32_t at = 0;
    source.seek(0, kSeekCurrent, at);
    return at;
}
inline void moveTo(ByteSrc& source, std::int32_t position)
{
    std::int32_t at = 0;
    source.seek(position, kSeekStart, at);
}

struct DataSegment {
    std::int32_t start;     // position of the first data byte in the inner stream
    std::int32_t logical;   // offset of that byte in the joined data
    std::uint16_t length;
};

using SegmentTable = std::vector<DataSegment>;

class SegmentCursor {
public:
    // Takes the inner stream.
    SegmentCursor(ByteSrc* inner, std::shared_ptr<SegmentTable> table);
    SegmentCursor(const SegmentCursor&) = delete;
    SegmentCursor& operator=(const SegmentCursor&) = delete;
    virtual ~SegmentCursor();

    Error readJoined(void* buffer, std::int32_t count, std::int32_t& got);
    // unitName names the error records (the owner's unit).
    Error seekJoined(std::int32_t offset, std::int32_t origin, std::int32_t& newPosition, const char* unitName);
    // The state of another cursor over a clone of its inner stream; false
    // when the clone could not be made.
    bool copyFrom(const SegmentCursor& other);

    ByteSrc* inner() const { return inner_; }
    const SegmentTable& table() const { return *table_; }
    std::int32_t position() const { return position_; }
    std::int32_t recordedEnd() const;

protected:
    // Finds the segment behind the last recorded one, records it and
    // positions the inner stream at its first data byte; false at the end
    // of the data (the inner stream then stands where the data ended).
    virtual Error locateFurther(bool& found) { found = false; return 0; }
    // Records a segment whose data begins at the inner stream's position.
    Error record(std::int32_t start, std::uint16_t length);
    bool tableComplete_ = true;

private:
    Error advance(bool& found);
    Error placeInner(std::int32_t target);

    ByteSrc* inner_;
    std::shared_ptr<SegmentTable> table_;
    std::int32_t index_ = -1;        // current segment; -1 before the first
    std::int32_t segOffset_ = 0;     // read offset inside it
    std::int32_t position_ = 0;      // in the joined data
};

} // namespace vexa
