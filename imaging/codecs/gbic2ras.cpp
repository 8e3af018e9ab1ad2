// imaging/codecs/gbic2ras.cpp — four-bit grey images coded as four ABIC bit
// planes in one stream: the planes decoded as one bilevel image of four
// times the height, merged into pixels and, for Gray-coded planes, turned
// into binary levels.

#include "imaging/codecs/bilevel.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace vexa {

namespace {

constexpr const char* kUnit = "gbic2ras";

constexpr std::uint32_t kPlanes = 4;
constexpr std::uint64_t kLargestImage = 64u << 20;   // bytes of planes and pixels held at once

// The coded bytes under a one-bit ABIC description.
class GbicSrc : public CodedSrc {
public:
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

bool isGreyPlanes(const EncDesc* e)
{
    return e && e->componentCount() == 1 && static_cast<std::uint16_t>(e->bitsPerPixel()) == 4 &&
           e->colourSpace() == kColourGrey16 && e->bitOrder() != 0;
}

} // namespace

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
    grayCode_ = source->grayCode() != 0;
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
    planes_ = new Mmr2Ras(relabelled, kBilevelAbic, width_, height_, &one, 1);
    if (!planes_) {
        delete relabelled;
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    if (Error e = planes_->pendingError())
        pending_ = VEXA_SITE(e);
}

GBIC2Ras::~GBIC2Ras()
{
    delete planes_;
    bilevel::release(pixels_);
}

Error GBIC2Ras::getBitsPerPixel(std::uint16_t& depth)
{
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

// Reads the four planes, most significant first, and merges them.
Error GBIC2Ras::load()
{
    std::uint32_t planeBytes = 0;
    planes_->getBytesPerLine(planeBytes);
    const std::uint64_t planeSize = std::uint64_t(planeBytes) * height_;
    if (planeSize * kPlanes + std::uint64_t(bytesPerLine_) * height_ > kLargestImage)
        return VEXA_ERROR(kErrNoMemory);
    bilevel::release(pixels_);   // from an earlier attempt that failed
    auto* planes = bilevel::allocate<std::uint8_t>((static_cast<std::size_t>(planeSize * kPlanes) + 1));
    pixels_ = bilevel::allocate<std::uint8_t>((std::size_t(bytesPerLine_) * height_ + 1));
    if (!planes || !pixels_) {
        bilevel::release(planes);
        return VEXA_ERROR(kErrNoMemory);
    }
    std::memset(planes, 0, static_cast<std::size_t>(planeSize * kPlanes));
    std::uint32_t got = 0;
    Error e = planes_->readLines(planes, kPlanes * height_, got);
    if (isError(e)) {
        bilevel::release(planes);
        return VEXA_SITE(e);
    }
    std::memset(pixels_, 0, std::size_t(bytesPerLine_) * height_);
    for (std::uint32_t y = 0; y < height_; ++y) {
        std::uint8_t* out = pixels_ + std::size_t(y) * bytesPerLine_;
        for (std::uint32_t x = 0; x < width_; ++x) {
            std::uint32_t v = 0;
            for (std::uint32_t p = 0; p < kPlanes; ++p) {
                const std::uint8_t* row = planes + p * planeSize + std::size_t(y) * planeBytes;
                v = (v << 1) | ((row[x >> 3] >> (7 - (x & 7))) & 1u);
            }
            if (grayCode_) {
                v ^= v >> 1;
                v ^= v >> 2;
            }
            out[x >> 1] |= static_cast<std::uint8_t>(x & 1 ? v : v << 4);
        }
    }
    bilevel::release(planes);
    loaded_ = true;
    return e;
}

Error GBIC2Ras::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (!planes_ || isError(pending_))
        return pending_;
    if (!loaded_)
        if (Error e = load(); isError(e))
            return e;
    delivered = std::min(count, height_ - std::min(line_, height_));
    std::memcpy(buffer, pixels_ + std::size_t(line_) * bytesPerLine_, std::size_t(delivered) * bytesPerLine_);
    line_ += delivered;
    return 0;
}

Error GBIC2Ras::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    Error e = seekByRule(offset, origin, line_, height_, position);
    if (!e)
        line_ = position;
    return e;
}

} // namespace vexa
