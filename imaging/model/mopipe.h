// imaging/model/mopipe.h — pipes of metaobjects.
//
// A format parser, a metaobject source or a text object hands its content
// out one metaobject at a time; the caller owns what it gets. After the last
// one a pipe answers every request with an end metaobject (kMetaEnd). A
// parser that does not recognise its data answers with code 1105.
#pragma once

#include "imaging/model/metaobj.h"

namespace vexa {

// The data are in no format the parser knows.
constexpr std::uint16_t kErrUnknownFormat = 1105;

// The seek origin of a pipe that counts from its current position.
constexpr std::int32_t kFromCurrent = 1;

class MOPipe : public RasterObject {
public:
    MOPipe() = default;
    virtual ~MOPipe() = default;
    MOPipe(const MOPipe&) = delete;
    MOPipe& operator=(const MOPipe&) = delete;

    virtual Error getNext(Metaobj*& next) = 0;
    // Origin 0 from the start, 1 (kFromCurrent) from the current position,
    // 2 from the end.
    virtual Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) = 0;
    // The type of the next metaobject, which is taken and destroyed: this is
    // no look-ahead. 0 when the pipe gave none.
    virtual Error nextType(std::uint32_t& type);
    // An independent pipe over the same data; null when out of memory.
    virtual MOPipe* clone() = 0;

    Error pendingError() const { return pending_; }

protected:
    // A new end-of-stream metaobject (value 0) into next, with its pending
    // error.
    static Error endOfStream(Metaobj*& next);

    Error pending_ = 0;
};

} // namespace vexa
