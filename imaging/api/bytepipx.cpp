// imaging/api/bytepipx.cpp — the pipe source over a producer.

#include "imaging/api/bytesrc.h"

#include <algorithm>

#undef VEXA_UNIT
// Passes a producer's bytes straight to the caller, splitting large reads into bounded pieces. The
// position lives in the producer, so seek is forwarded, and a clone needs its own copy of the
// producer.
#define VEXA_UNIT "bytepipx"

namespace vexa {

BytePipX::BytePipX(ByteSrc* producer) : Source(kSimKindByteSource), producer_(producer)
{
    if (!producer_)
        VEXA_ERROR(kErrBadValue);
}

BytePipX::~BytePipX() { delete producer_; }

Error BytePipX::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    if (!producer_)
        return VEXA_ERROR(kErrBadValue);
    if (!buffer || count < 0)
        return VEXA_ERROR(kErrBadArgument);
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        // A read of 100,000 bytes asks for 65,524 and then for 34,476.
        const std::int32_t asked = std::min(count, kPiece);
        std::int32_t got = 0;
        // Straight into the caller's bytes: a piece through a buffer of
        // our own cost a copy of every byte the page made.
        if (Error e = producer_->read(out, asked, got); isError(e))
            return VEXA_SITE(e);
        if (got < 1)
            break;
        // Capped so that an overstated count cannot move out past the caller's buffer or take
        // count below zero.
        got = std::min(got, asked);
        out += got;
        delivered += got;
        count -= got;
        // A short piece means the data has ended for now, so no further piece is asked for.
        if (got < asked)
            break;
    }
    return 0;
}

Error BytePipX::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    if (!producer_)
        return VEXA_ERROR(kErrBadValue);
    return producer_->seek(offset, origin, position);
}

ByteSrc* BytePipX::clone()
{
    if (!producer_)
        return nullptr;
    ByteSrc* copy = producer_->clone();
    if (!copy) {
        VEXA_ERROR(kErrNoMemory);
        return nullptr;
    }
    if (isError(copy->pendingError())) {
        delete copy;
        return nullptr;
    }
    auto* pipe = new BytePipX(copy);
    if (!pipe)
        delete copy;
    return pipe;
}

} // namespace vexa
