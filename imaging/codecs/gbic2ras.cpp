// imaging/codecs/gbic2ras.cpp — four-bit grey images coded as four ABIC bit
// planes in one stream: the planes decoded as one bilevel image of four
// times the height, merged into pixels by C14241 and, for Gray-coded planes,
// turned into binary levels by Gc2Bin.

#include "imaging/codecs/bilevel.h"
#include "imaging/raster/rasfilters.h"

#include <algorithm>
#include <cstring>
#include <memory>

#undef VEXA_UNIT
// Decodes four-bit grey images stored as bit planes by building a filter chain in the constructor
// and passing reads and seeks to it. The coded source is relabelled as one-bit ABIC, decoded by
// Mmr2Ras, merged by C14241, then converted from Gray code and padded where needed. chain_ points
// to the outermost filter, and deleting it frees everything below. A failure at any stage stays in
// pending_, which the accessors return.
#define VEXA_UNIT "gbic2ras"

namespace vexa {

namespace {

// The coded bytes under a one-bit ABIC description.
class GbicSrc : public CodedSrc {
public:
    // Changes the label and not the bytes: encoding() gives a clone of relabelled, while read and
    // seek go to the owned upstream.
    GbicSrc(CodedSrc* upstream, const EncDesc& relabelled) : CodedSrc(relabelled), upstream_(upstream) {}
    ~GbicSrc() override { delete upstream_; }
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override
    {
        return VEXA_SITE(upstream_->read(buffer, count, delivered));
    }
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override
    {
        return VEXA_SITE(upstream_->seek(offset, origin, position));
    }
    ByteSrc* clone() override
    {
        VEXA_DIAGNOSE();
        return nullptr;
    }

private:
    CodedSrc* upstream_;
};

// Accepts one four-bit kColourGrey16 component with nonzero bit order; a null description is
// refused too.
bool isGreyPlanes(const EncDesc* e)
{
    return e && e->componentCount() == 1 && static_cast<std::uint16_t>(e->bitsPerPixel()) == 4 &&
           e->colourSpace() == kColourGrey16 && e->bitOrder() != 0;
}

} // namespace

// Takes over coded even on failure: the early exits delete it until GbicSrc owns it, and from then
// on it is freed through that wrapper.
GBIC2Ras::GBIC2Ras(CodedSrc* coded, std::uint32_t width, std::uint32_t height, std::uint16_t alignment)
    : width_(width), height_(height)
{
    const EncDesc* source = coded ? coded->encoding() : nullptr;
    if (!isGreyPlanes(source)) {
        delete coded;
        pending_ = VEXA_ERROR(kErrBadEncoding);
        return;
    }
    if (alignment == 0 || ImgUtl::bytesPerLine(4, width_, bytesPerLine_, alignment)) {
        delete coded;
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    // Noted here because the plane description below is built with Gray code 0; the conversion has
    // to wait until the planes are merged into pixels.
    const bool grayCode = source->grayCode() != 0;
    const std::uint8_t depths[4] = {1, 0, 0, 0};
    CD* abic = makeCD(Compression::Abic);
    auto* colour = new ColInfo(kColourBilevel);
    std::unique_ptr<EncDesc> planes(
        abic && colour ? new EncDesc(abic, colour, source->lineOrder(), 0, source->bitOrder(), 0, source->negative(),
                                     1, 1, depths)
                       : nullptr);
    if (!planes) {
        if (!abic || !colour) {
            delete abic;
            delete colour;
        }
        delete coded;
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    if (!planes->isValid()) {
        delete coded;
        pending_ = VEXA_ERROR(kErrInvalidEncoding);
        return;
    }
    // The wrapper clones planes, so the local description can go when the constructor ends.
    auto* relabelled = new GbicSrc(coded, *planes);
    if (!relabelled) {
        delete coded;
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    if (Error e = relabelled->pendingError()) {
        delete relabelled;
        pending_ = VEXA_SITE(e);
        return;
    }
    const double one = 1.0;
    chain_ = new Mmr2Ras(relabelled, kBilevelAbic, width_, height_, &one, 1);
    // Until Mmr2Ras exists, relabelled has no other owner and must be deleted here.
    if (!chain_) {
        delete relabelled;
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    auto over = [this](RasFilt* filter) {
        if (!filter) {
            pending_ = VEXA_ERROR(kErrNoMemory);
            return false;
        }
        // Stored before its error is checked, so the destructor also frees a filter that failed to
        // set up. If the allocation failed, chain_ still holds the previous filter.
        chain_ = filter;
        return !VEXA_PASS(pending_, filter->pendingError());
    };
    // The short-circuit keeps C14241 from being built over a decoder that already has an error.
    if (VEXA_PASS(pending_, chain_->pendingError()) || !over(new C14241(chain_)))
        return;
    // Needs whole pixels, as each binary bit depends on the higher Gray bits: Gray 0110 becomes
    // binary 0100, level 4.
    if (grayCode && !over(new Gc2Bin(chain_)))
        return;
    std::uint32_t merged = 0;
    if (VEXA_PASS(pending_, chain_->getBytesPerLine(merged)))
        return;
    // Makes the chain's lines as long as getBytesPerLine promises. Five pixels take 20 bits, or 3
    // bytes; at alignment 4 the promised length is 4, so RasPad is added.
    if (merged != bytesPerLine_)
        over(new RasPad(chain_, alignment));
}

GBIC2Ras::~GBIC2Ras() { delete chain_; }

Error GBIC2Ras::getBitsPerPixel(std::uint16_t& depth)
{
    // Like the other accessors, this fills its output even when an error is pending, so callers
    // must check the result.
    depth = 4;
    return pending_;
}

Error GBIC2Ras::getBytesPerLine(std::uint32_t& bytes)
{
    bytes = bytesPerLine_;
    return pending_;
}

Error GBIC2Ras::getExtent(Rect& extent)
{
    extent = Rect{0, static_cast<std::int32_t>(width_), 0, static_cast<std::int32_t>(height_)};
    return pending_;
}

Error GBIC2Ras::getScale(double& x, double& y)
{
    x = y = 1.0;
    return pending_;
}

Error GBIC2Ras::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    // chain_ is null just when the constructor failed early, and pending_ then holds the reason.
    if (!chain_ || isError(pending_))
        return pending_;
    return VEXA_SITE(chain_->readLines(buffer, count, delivered));
}

Error GBIC2Ras::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    if (!chain_ || isError(pending_))
        return pending_;
    return VEXA_SITE(chain_->seekLine(offset, origin, position));
}

} // namespace vexa
