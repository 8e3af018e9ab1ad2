// imaging/codecs/sequential.h — what the byte codecs that decode or code
// strictly forward from their start share: the seek (a byte the origin
// names; behind the position a rewind, then a skip forward) and the clone
// over a clone of their coded source.
#pragma once

#include "imaging/codecs/codedsrc.h"

#include <algorithm>

namespace vexa::sequential {

constexpr std::int32_t kToTheEnd = 0x7FFFFFFF;

// The byte a seek names. From the end, total() gives the length of the
// output (which may decode or code to the end to learn it), or an error.
template <class Total>
Error target(std::int32_t offset, std::int32_t origin, std::int32_t position, Total total, std::int64_t& at)
{
    switch (origin) {
    case kSeekStart:
        if (offset < 0)
            return makeError(kErrBadArgument, "sequential", __LINE__);
        at = offset;
        return 0;
    case kSeekCurrent:
        at = std::max<std::int64_t>(std::int64_t{position} + offset, 0);
        return 0;
    case kSeekEnd: {
        if (offset > 0)
            return makeError(kErrBadArgument, "sequential", __LINE__);
        std::int32_t length = 0;
        if (Error e = total(length))
            return e;
        at = std::max<std::int64_t>(std::int64_t{length} + offset, 0);
        return 0;
    }
    default:
        at = position;
        return 0;
    }
}

// Moves a source from position to the byte at: back to the start first when
// it lies behind, then forward.
template <class Rewind, class Skip>
Error moveTo(std::int64_t at, const std::int32_t& position, Rewind rewind, Skip skip)
{
    at = std::min<std::int64_t>(at, kToTheEnd);
    if (at < position) {
        if (Error e = rewind())
            return e;
    }
    if (at > position)
        return skip(static_cast<std::int32_t>(at - position));
    return 0;
}

// The whole seek of a source whose total is found by going to the end.
template <class Rewind, class Skip>
Error seek(std::int32_t offset, std::int32_t origin, const std::int32_t& position, Rewind rewind, Skip skip)
{
    std::int64_t at = 0;
    auto total = [&](std::int32_t& length) {
        if (Error e = skip(kToTheEnd - position))
            return e;
        length = position;
        return Error{0};
    };
    if (Error e = target(offset, origin, position, total, at))
        return e;
    return moveTo(at, position, rewind, skip);
}

// A copy of a codec in its state over a clone of its coded source; null when
// either cannot be made.
template <class Codec>
ByteSrc* cloneOver(const Codec& codec, CodedSrc* coded)
{
    auto* source = static_cast<CodedSrc*>(coded ? coded->clone() : nullptr);
    if (!source)
        return nullptr;
    auto* copy = new Codec(codec, source);
    if (!copy)
        delete source;
    return copy;
}

} // namespace vexa::sequential
