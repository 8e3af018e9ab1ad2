// imaging/api/pagesrc.cpp — the page's image source, and the white fill
// around what a read covered.

#include "imaging/api/imagesrc.h"
#include "imaging/raster/imgfill.h"

#undef VEXA_UNIT
#define VEXA_UNIT "pagesrc"

namespace vexa {

namespace {

constexpr std::uint8_t kWhite[3] = {255, 255, 255};

} // namespace

// A source asked to replace what the buffer holds that mixes what it reads
// with what lies under it (a page or an area mixing by colour, a
// highlight's XOR) mixes with white, the page's own ground: the bytes the
// buffer held before are no part of the page (a band drawn before, memory
// never written), and the same page must come out the same every time.
Error fillUnderMixing(std::uint16_t depth, void* buffer, const Rect& bufferRect, const Rect& under, std::uint32_t asked,
                      std::uint32_t chosen)
{
    if (asked != kCombineReplace || chosen == kCombineReplace || under.isEmpty())
        return 0;
    return VEXA_SITE(ImgFill::fill(depth, buffer, bufferRect, under, kWhite));
}

Error fillUncovered(std::uint16_t depth, void* buffer, const Rect& bufferRect, const Rect& within, const Rect& covered)
{
    Rect inner = covered;
    inner.intersectWith(within);
    if (inner.isEmpty())
        return ImgFill::fill(depth, buffer, bufferRect, within, kWhite);
    const std::int32_t bottom = within.y + within.height;
    const std::int32_t innerBottom = inner.y + inner.height;
    const Rect parts[4] = {
        Rect::make(within.x, within.width, within.y, inner.y - within.y),                 // above
        Rect::make(within.x, within.width, innerBottom, bottom - innerBottom),            // below
        Rect::make(within.x, inner.x - within.x, inner.y, inner.height),                  // left
        Rect::make(inner.x + inner.width, within.x + within.width - (inner.x + inner.width), inner.y,
                   inner.height),                                                         // right
    };
    for (const Rect& part : parts) {
        if (Error e = ImgFill::fill(depth, buffer, bufferRect, part, kWhite))
            return VEXA_SITE(e);
    }
    return 0;
}

PageSrc::PageSrc(const Rect& area, OwnArray* objects, std::uint32_t mixingMode, std::uint16_t components,
                 std::uint16_t bitsPerComponent, const ColInfo& colour)
    : objects_(objects), area_(area), bitsPerPixel_(static_cast<std::uint16_t>(components * bitsPerComponent)),
      mode_(mixingMode), colour_(colour.clone())
{
    if (!colour_)
        pending_ = VEXA_ERROR(kErrNoMemory);
}

PageSrc::~PageSrc()
{
    delete objects_;
    delete colour_;
}

Error PageSrc::getBitsPerPixel(std::uint16_t& depth)
{
    depth = bitsPerPixel_;
    return pending_;
}

Error PageSrc::getExtent(Rect& extent)
{
    extent = area_;
    return pending_;
}

Error PageSrc::readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t rule,
                        Rect& delivered)
{
    delivered.clear();
    if (pending_)
        return pending_;
    Rect wanted = requested;
    wanted.intersectWith(area_);
    if (wanted.isEmpty())
        return 0;
    std::uint32_t first = rule;
    if (mode_ == kMixReplace) {
        first = kCombineReplace;
    } else if (mode_ == kMixByColour) {
        const std::uint32_t space = colour_->colourSpace();
        first = space <= kColourGrey256 ? kCombineXor : (space == kColourBgr || space == kColourRgb) ? kCombineAverage
                                                                                                   : kCombineAnd;
    }
    const std::uint16_t count = objects_ ? objects_->count() : 0;
    auto object = [this](std::uint16_t i) { return reinterpret_cast<ImgSrc*>((*objects_)[i]); };
    Error chain = 0;
    if (VEXA_PASS(chain, fillUnderMixing(bitsPerPixel_, buffer, bufferRect, wanted, rule, first)))
        return chain;
    Rect got;
    if (count > 0 && object(0)) {
        if (VEXA_PASS(chain, object(0)->readRect(buffer, bufferRect, wanted, first, got)))
            return chain;
        delivered.unite(got);
    }
    if (rule == kCombineReplace || mode_ == kMixReplace) {
        if (VEXA_PASS(chain, fillUncovered(bitsPerPixel_, buffer, bufferRect, wanted, delivered)))
            return chain;
        delivered.unite(wanted);
    }
    for (std::uint16_t i = 1; i < count; ++i) {
        if (!object(i))
            continue;
        if (VEXA_PASS(chain, object(i)->readRect(buffer, bufferRect, wanted, kCombineAnd, got)))
            return chain;
        delivered.unite(got);
    }
    return chain;
}

} // namespace vexa
