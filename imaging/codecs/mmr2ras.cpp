// imaging/codecs/mmr2ras.cpp — the raster and run-end faces of the bilevel
// line decoder.

#include "imaging/codecs/bilevel.h"

#include <algorithm>
#include <limits>

#undef VEXA_UNIT
// Puts two faces on one MMRDec: Mmr2Ras serves raster lines, Mmr2Run serves run-end records. Both
// constructors go through makeDecoder(), which checks the encoding, hands the coded source to the
// decoder and keeps the first error in pending_. Mmr2Ras converts between lines and the decoder's
// byte counts, whereas Mmr2Run passes its byte calls straight on.
#define VEXA_UNIT "mmr2ras"

namespace vexa {

namespace {

} // namespace

template <class Face>
void MmrFace<Face>::makeDecoder(CodedSrc* coded, std::int32_t algorithm, std::uint32_t width, std::uint32_t height,
                                const double* yScale, std::uint16_t alignment, bool runs, bool reduce)
{
    // A wrong encoding is noted but does not stop the construction, since the decoder is what
    // takes over coded. A null coded ends here as kErrBadEncoding; the decoder's own
    // kErrBadArgument comes second and is dropped.
    Error& pending = this->pending_;
    const EncDesc* encoding = coded ? coded->encoding() : nullptr;
    if (!isBilevelEncoding(encoding))
        pending = VEXA_ERROR(kErrBadEncoding);
    const std::uint32_t negate = encoding ? encoding->negative() : 0;
    decoder_ = new MMRDec(coded, width, height, yScale, alignment, negate, algorithm, runs, reduce);
    if (!decoder_) {
        delete coded;
        pending = VEXA_ERROR(kErrNoMemory);
        return;
    }
    if (Error e = decoder_->pendingError(); e && !pending)
        pending = VEXA_SITE(e);
}

// The template's body is visible in this unit alone, so both faces have to be instantiated here to
// link.
template class MmrFace<RasFilt>;
template class MmrFace<RunSrc>;

bool isBilevelEncoding(const EncDesc* encoding)
{
    return encoding && static_cast<std::uint16_t>(encoding->bitsPerPixel()) == 1 && encoding->colour() &&
           encoding->colourSpace() == kColourBilevel && encoding->grayCode() == 0;
}

// --- Mmr2Ras ---

Mmr2Ras::Mmr2Ras(CodedSrc* coded, std::int32_t algorithm, std::uint32_t width, std::uint32_t height,
                 const double* yScale, std::uint16_t alignment)
{
    makeDecoder(coded, algorithm, width, height, yScale, alignment, false, true);
}

Error Mmr2Ras::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (!decoder_)
        return pending_;
    const std::uint32_t bpl = decoder_->bytesPerLine();
    // The length is still 0 when the decoder's constructor stopped early; makeDecoder() has then
    // put its error into pending_, and the divisions below are avoided.
    if (bpl == 0)
        return pending_;
    // The decoder counts bytes in 32 signed bits. Lines of 1000 bytes are cut to 2147483 a call,
    // so a larger count comes back with fewer lines delivered.
    const std::uint32_t most = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) / bpl;
    std::int32_t bytes = 0;
    const Error e = decoder_->read(buffer, static_cast<std::int32_t>(std::min(count, most) * bpl), bytes);
    delivered = static_cast<std::uint32_t>(bytes) / bpl;
    return e ? VEXA_SITE(e) : 0;
}

Error Mmr2Ras::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    position = 0;
    if (!decoder_)
        return pending_;
    const std::uint32_t bpl = decoder_->bytesPerLine();
    // Widened before the range test: 3000000 lines of 1000 bytes are 3000000000, which is refused
    // instead of wrapping to a negative offset.
    const std::int64_t bytes = std::int64_t(offset) * bpl;
    if (bytes > std::numeric_limits<std::int32_t>::max() || bytes < std::numeric_limits<std::int32_t>::min())
        return VEXA_ERROR(kErrBadArgument);
    std::int32_t at = 0;
    const Error e = decoder_->seek(static_cast<std::int32_t>(bytes), origin, at);
    position = bpl ? static_cast<std::uint32_t>(at) / bpl : 0;
    return e ? VEXA_SITE(e) : 0;
}

// --- run sources ---

Error RunSrc::readLines(void*, std::uint32_t, std::uint32_t& delivered)
{
    // Run sources have no raster lines to hand out, so the line calls refuse and report 0; records
    // come through read().
    delivered = 0;
    return VEXA_ERROR(kErrBadValue);
}

Error RunSrc::seekLine(std::int32_t, std::int32_t, std::uint32_t& position)
{
    position = 0;
    return VEXA_ERROR(kErrBadValue);
}

Mmr2Run::Mmr2Run(CodedSrc* coded, std::int32_t algorithm, std::uint32_t width, std::uint32_t height,
                 const double* yScale, std::uint16_t alignment, bool reduce)
{
    makeDecoder(coded, algorithm, width, height, yScale, alignment, true, reduce);
}

Error Mmr2Run::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (!decoder_)
        return pending_;
    const Error e = decoder_->read(buffer, count, delivered);
    return e ? VEXA_SITE(e) : 0;
}

// Offsets here are in raster bytes, lines times bytes per line, not in bytes of the records read()
// delivered, because the decoder keeps its position that way in run mode too.
Error Mmr2Run::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    position = 0;
    if (!decoder_)
        return pending_;
    const Error e = decoder_->seek(offset, origin, position);
    return e ? VEXA_SITE(e) : 0;
}

} // namespace vexa
