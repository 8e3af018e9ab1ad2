// imaging/api/oasrc.cpp — the image source of one object area.

#include "imaging/api/imagesrc.h"

#undef VEXA_UNIT
#define VEXA_UNIT "oasrc"

namespace vexa {

namespace {

} // namespace

OASrc::OASrc(ImgSrc* upstream, const Rect& area, std::uint32_t fillMode, std::uint16_t fillDepth,
             std::uint32_t areaOption)
    : ImgSrcFilter(upstream), area_(area), fillMode_(fillMode), fillDepth_(fillDepth), areaOption_(areaOption)
{
}

Error OASrc::getExtent(Rect& extent)
{
    extent = area_;
    return pending_;
}

Error OASrc::readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t rule,
                      Rect& delivered)
{
    delivered.clear();
    if (isError(pending_))
        return pending_;
    if (!buffer || rule > kCombineAverage)
        return VEXA_ERROR(kErrBadArgument);
    Rect wanted = requested;
    wanted.intersectWith(area_);
    if (wanted.isEmpty())
        return 0;

    const ColInfo* colour = upstream_->getColInfo();
    const std::uint32_t space = colour ? colour->colourSpace() : kColourCustom;
    std::uint32_t chosen = rule;
    switch (areaOption_) {
    case 0:
    case 1:
    case 3:
    case 2:
        if (fillMode_ == kMixReplace) {
            chosen = kCombineReplace;
        } else if (fillMode_ == kMixByColour) {
            if (space <= kColourGrey256)
                chosen = kCombineXor;
            else if (areaOption_ != 2 && (space == kColourBgr || space == kColourRgb))
                chosen = kCombineAverage;
            else
                chosen = kCombineAnd;
        }
        break;
    default:
        return VEXA_ERROR(kErrBadArgument);
    }

    Error chain = 0;
    // White under the object only: the rest of the area is its caller's.
    Rect under;
    if (!isError(upstream_->getExtent(under))) {
        under.intersectWith(wanted);
        if (VEXA_PASS(chain, fillUnderMixing(fillDepth_, buffer, bufferRect, under, rule, chosen)))
            return chain;
    }
    if (VEXA_PASS(chain, upstream_->readRect(buffer, bufferRect, wanted, chosen, delivered)))
        return chain;
    if (fillMode_ == kMixReplace) {
        if (VEXA_PASS(chain, fillUncovered(fillDepth_, buffer, bufferRect, wanted, delivered)))
            return chain;
        delivered.unite(wanted);
    }
    return chain;
}

} // namespace vexa
