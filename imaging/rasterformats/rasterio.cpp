// imaging/rasterformats/rasterio.cpp — exact reads and seeks of the readers.

#include "imaging/rasterformats/rasterio.h"

#include <limits>

namespace vexa::raster {

// Wraps the source's calls so that too little data becomes kErrShort, the code a reader's step is
// retried on, while the source's own errors pass through with the caller's unit and line.
Error readExact(ByteSrc& source, void* buffer, std::int32_t count, const char* unit, int line)
{
    std::int32_t got = 0;
    Error chain = 0;
    if (passOn(chain, source.read(buffer, count, got), unit, line))
        return chain;
    if (got < count)
        return makeError(kErrShort, unit, line);
    return chain;
}

Error seekExact(ByteSrc& source, std::int64_t offset, const char* unit, int line)
{
    // The offset comes in 64 bits and is checked before the cast; 2147483648 would otherwise turn
    // negative.
    if (offset < 0 || offset > std::numeric_limits<std::int32_t>::max())
        return makeError(kErrShort, unit, line);
    std::int32_t at = 0;
    Error chain = 0;
    if (passOn(chain, source.seek(static_cast<std::int32_t>(offset), kSeekStart, at), unit, line))
        return chain;
    // A seek may succeed and still stop elsewhere, so the position reached is compared too.
    if (at != offset)
        return makeError(kErrShort, unit, line);
    return chain;
}

Error positionOf(ByteSrc& source, std::int32_t& position, const char* unit, int line)
{
    Error chain = 0;
    passOn(chain, source.seek(0, kSeekCurrent, position), unit, line);
    return chain;
}

Error lengthOf(ByteSrc& source, std::int32_t& length, const char* unit, int line)
{
    Error chain = 0;
    passOn(chain, source.seek(0, kSeekEnd, length), unit, line);
    return chain;
}

Error cloneOf(ByteSrc& source, ByteSrc*& copy, const char* unit, int line)
{
    copy = source.clone();
    if (!copy)
        return makeError(kErrNoMemory, unit, line);
    // A clone may exist and still be unusable; it is deleted and the pointer cleared, leaving the
    // caller nothing to free.
    if (Error e = copy->pendingError()) {
        delete copy;
        copy = nullptr;
        Error chain = 0;
        passOn(chain, e, unit, line);
        return chain;
    }
    return 0;
}

} // namespace vexa::raster
