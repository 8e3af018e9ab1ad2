// imaging/codecs/ncmp2ras.cpp — the decoder of uncompressed rows.

#include "imaging/codecs/codecs.h"
#include "imaging/raster/rasfilters.h"

#undef VEXA_UNIT
#define VEXA_UNIT "ncmp2ras"

namespace vexa {

namespace {

} // namespace

Ncmp2Ras::Ncmp2Ras(CodedSrc* coded, std::uint32_t width, std::uint32_t height, double, double,
                   std::uint16_t alignment, const ColInfo* target)
{
    const EncDesc* encoding = coded ? coded->encoding() : nullptr;
    if (!encoding) {
        pending_ = coded && coded->pendingError() ? VEXA_SITE(coded->pendingError()) : VEXA_ERROR(kErrBadArgument);
        delete coded;
        return;
    }
    const std::uint32_t space = encoding->colourSpace();
    const std::uint8_t count = encoding->componentCount();
    negative_ = encoding->negative();
    const std::uint32_t subsampled = encoding->subsampled();
    const std::uint32_t targetSpace = target ? target->colourSpace() : kColourCustom;
    if (count > 1) {
        if (count != 3) {
            pending_ = VEXA_ERROR(kErrBadEncoding);
            delete coded;
            return;
        }
        for (std::uint32_t n = 1; n <= 3; ++n) {
            std::uint8_t bits = 0;
            if (Error e = encoding->getComponentBits(n, bits)) {
                pending_ = VEXA_SITE(e);
                delete coded;
                return;
            }
            if (bits != 8) {
                pending_ = VEXA_ERROR(kErrBadEncoding);
                delete coded;
                return;
            }
        }
    }
    const std::uint32_t size[2] = {width, height};
    last_ = new By2Ras(coded, size, *encoding);
    if (!last_) {
        delete coded;
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    auto over = [this](RasFilt* filter) {
        if (!filter) {
            pending_ = VEXA_ERROR(kErrNoMemory);
            return false;
        }
        last_ = filter;
        return !VEXA_PASS(pending_, filter->pendingError());
    };
    if (VEXA_PASS(pending_, last_->pendingError()))
        return;
    if (count == 3 && !over(new ThreeToInt(last_)))
        return;
    if (subsampled) {
        if (space != kColourYCrCb && space != kColourYCbCr)
            VEXA_DIAGNOSE();
        over(new YYXX2YXX(last_, space == kColourYCbCr && targetSpace != kColourYCbCr));
        return;
    }
    if (encoding->lineAlignment() != alignment)
        over(new RasPad(last_, alignment));
}

Ncmp2Ras::~Ncmp2Ras() { delete last_; }

Error Ncmp2Ras::getBitsPerPixel(std::uint16_t& depth) { return last_ ? last_->getBitsPerPixel(depth) : pending_; }
Error Ncmp2Ras::getBytesPerLine(std::uint32_t& bytes) { return last_ ? last_->getBytesPerLine(bytes) : pending_; }
Error Ncmp2Ras::getExtent(Rect& extent) { return last_ ? last_->getExtent(extent) : pending_; }
Error Ncmp2Ras::getScale(double& x, double& y) { return last_ ? last_->getScale(x, y) : pending_; }
const ColInfo* Ncmp2Ras::getColInfo() { return last_ ? last_->getColInfo() : nullptr; }

Error Ncmp2Ras::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    return last_->readLines(buffer, count, delivered);
}

Error Ncmp2Ras::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    if (pending_)
        return pending_;
    return last_->seekLine(offset, origin, position);
}

} // namespace vexa
