// imaging/datastreams/modca/modpage.cpp — the page level: the body of a page
// or overlay, its active environment, the environments of its objects and
// the page metaobject.

#include "imaging/datastreams/modca/modctx.h"

#include "imaging/model/moparr.h"
#include "imaging/model/mopipe.h"

#include <cstdlib>
#include <cstring>
#include <new>

#undef VEXA_UNIT
#define VEXA_UNIT "dsmodpg"

namespace vexa {
namespace modca {

namespace {

Error malformedPage(int line, std::uint32_t detail) { return makeError(kErrMalformed, VEXA_UNIT, line, detail); }

// 1440-unit page extents that documents give with 240 units.
struct ExtentFix {
    std::int32_t width, height, fixedWidth, fixedHeight;
};
constexpr ExtentFix kExtentFixes[] = {
    {12240, 15840, 2040, 2640}, {12240, 20160, 2040, 3360}, {15840, 24480, 2640, 4080}, {11952, 16848, 1992, 2808}};

std::uint32_t unitsPerInch(const Resolution& r) { return std::uint32_t(r.convert(kUnitInch).value() + 0.5); }
} // namespace

Error Context::beginPage()
{
    NLStr name;
    Error chain = 0;
    if (VEXA_PASS(chain, readBeginName(name, false)))
        return chain;
    mixingMode = 0;
    overlayNames.clear();
    dropPageData();
    return chain;
}

Error Context::beginOverlay()
{
    NLStr name;
    Error chain = 0;
    if (VEXA_PASS(chain, readBeginName(name, true)))
        return chain;
    mixingMode = 0;
    imageCount = 0;
    textCount = 0;
    overlayNames.push_back(name);
    return chain;
}

Error Context::beginResourceGroup(Metaobj*& made)
{
    NLStr name;
    Error chain = 0;
    if (VEXA_PASS(chain, readBeginName(name, false)))
        return chain;
    made = new NameMetaobj(name);
    return made ? chain : makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
}

Error Context::unknownField()
{
    if (strict)
        return makeError(kErrOutOfPlace, VEXA_UNIT, __LINE__, kDetailState);
    return skipData();
}

Error Context::makeArea(const AreaSpec& a, std::uint32_t mapping, std::uint32_t lastWord, Metaobj*& made) const
{
    AreaValues v;
    v.xResolution = v.yResolution = a.resolution;
    v.originX = a.x;
    v.originY = a.y;
    v.width = a.width;
    v.height = a.height;
    v.contentX = a.offsetX;
    v.contentY = a.offsetY;
    v.orientation = a.rotation;
    v.mix = a.mixing;
    v.mapping = mapping;
    v.sizeKnown = lastWord;
    made = new AreaMetaobj(v);
    return made ? 0 : makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
}

// A second metaobject of the same step waits behind the first.
Error Context::keep(Metaobj* made, Metaobj*& out)
{
    if (!out)
        out = made;
    else
        pending.push_back(made);
    return 0;
}

Error Context::parsePageField(Metaobj*& made, bool isPage)
{
    made = nullptr;
    Error chain = 0;
    if (sfCode == kNOP && !sfPending) {
        if (pageData)
            return skipData();
        if (VEXA_PASS(chain, readData()))
            return chain;
        pageDataLength = dataLength();
        if (pageDataLength) {
            if (vexamem_Allocate(pageDataLength, &pageData, __LINE__, VEXA_UNIT) || !pageData) {
                pageDataLength = 0;
                return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
            }
            std::memcpy(pageData, data(), pageDataLength);
        }
        return chain;
    }
    switch (pageSubState) {
    case 0: return bodyField(made, isPage);
    case 1: return environmentField(made, isPage);
    case 2:
        if (sfCode == kEBC) {
            if (VEXA_PASS(chain, checkEndName()))
                return chain;
            pageSubState = 0;
            return chain;
        }
        if (sfCode == kOBD || sfCode == kBDD || sfCode == kBOG || sfCode == kEOG || sfCode == kMCF || sfCode == kMBC ||
            sfCode == kOBP || sfCode == kBDA)
            return skipData();
        return unknownField();
    case 3: return graphicsField(made);
    case 4: return iocaField(made);
    case 5: return imField(made);
    case 6: return textField(made);
    default: return unknownField();
    }
}

Error Context::defaultPage(Metaobj*& made, bool isPage)
{
    // The structure's own flag: an overlay of the page's resource group
    // has an environment of its own.
    if ((isPage ? pageEnvSeen : overlayEnvSeen) || !defaultEnvSet)
        return 0;
    pageWidth = textWidth = pageArea.width = objectArea.width = defaultWidth;
    pageHeight = textHeight = pageArea.height = objectArea.height = defaultHeight;
    pageResolution = textResolution = pageArea.resolution = objectArea.resolution = defaultResolution;
    void* data = isPage ? pageData : nullptr;
    const std::uint32_t length = isPage ? pageDataLength : 0;
    auto* page = new PageMetaobj(topName(), pageWidth, pageHeight, pageResolution, pageResolution, 0,
                                                data, length);
    if (!page)
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    if (isPage) {
        pageData = nullptr;
        pageDataLength = 0;
    }
    Error chain = 0;
    if (VEXA_PASS(chain, page->queryError())) {
        delete page;
        return chain;
    }
    made = page;
    if (isPage) {
        collecting = false;
        pageEnvSeen = true;
    } else {
        overlayEnvSeen = true;
    }
    return chain;
}

void Context::resetImageObject()
{
    objectArea = AreaSpec();
    imageXRes = imageYRes = Resolution(1.0, kUnitInch);
    imageWidth = imageHeight = 0;
    delete textSource;
    textSource = nullptr;
}

Error Context::bodyField(Metaobj*& made, bool isPage)
{
    Error chain = 0;
    switch (sfCode) {
    case kBAG: {
        NLStr name;
        if (VEXA_PASS(chain, readBeginName(name, false)))
            return chain;
        textResolution = Resolution(1440.0, kUnitInch);
        textWidth = pageWidth;
        textHeight = pageHeight;
        pageSubState = 1;
        (isPage ? pageEnvSeen : overlayEnvSeen) = true;
        return chain;
    }
    case kBIM:
    case kBII:
        resetImageObject();
        [[fallthrough]];
    case kBPT:
    case kBGR:
    case kBBC: {
        if (VEXA_PASS(chain, defaultPage(made, isPage)))
            return chain;
        NLStr name;
        if (VEXA_PASS(chain, readBeginName(name, false)))
            return chain;
        inObjectEnvGroup = false;
        switch (sfCode) {
        case kBII: pageSubState = 5; irdDone = false; break;
        case kBPT: pageSubState = 6; break;
        case kBGR: pageSubState = 3; gadDone = false; break;
        case kBBC: pageSubState = 2; break;
        default:
            pageSubState = 4;
            imageXRes = imageYRes = Resolution(200.0, kUnitInch);
            break;
        }
        return chain;
    }
    case kIPO:
        if (VEXA_PASS(chain, defaultPage(made, isPage)))
            return chain;
        if (!isPage)
            return makeError(kErrOutOfPlace, VEXA_UNIT, __LINE__, kDetailState);
        return includePageOverlay(made);
    default:
        return unknownField();
    }
}

Error Context::environmentField(Metaobj*& made, bool isPage)
{
    Error chain = 0;
    switch (sfCode) {
    case kPGD:
        if (VEXA_PASS(chain, pageDescriptor(isPage)))
            return chain;
        pageArea.resolution = pageResolution;
        pageArea.width = pageWidth;
        pageArea.height = pageHeight;
        pageArea.x = pageArea.y = 0;
        return chain;
    case kPTD:
        if (sfLength < 22)
            return malformedPage(__LINE__, kDetailLength);
        if (VEXA_PASS(chain, readData()) || VEXA_PASS(chain, readDescriptorUnits(textWidth, textHeight, textResolution)))
            return chain;
        if (textWidth == 0 || textHeight == 0)
            return malformedPage(__LINE__, kDetailValue);
        return chain;
    case kPTD1:
        if (strict)
            return makeError(kErrOutOfPlace, VEXA_UNIT, __LINE__, kDetailState);
        if (sfLength <= 17)
            return malformedPage(__LINE__, kDetailLength);
        if (VEXA_PASS(chain, readData()))
            return chain;
        textResolution = Resolution(double(be(2, 2)) / 10.0, kUnitInch);
        textWidth = std::int32_t(be(6, 2));
        textHeight = std::int32_t(be(8, 2));
        return chain;
    case kOBD: {
        AreaSpec described;
        if (VEXA_PASS(chain, objectAreaDescriptor(described, isPage)))
            return chain;
        const bool differs = unitsPerInch(described.resolution) != unitsPerInch(pageResolution) ||
                             described.width != pageWidth || described.height != pageHeight;
        if (differs && strict)
            return malformedPage(__LINE__, kDetailConflict);
        pageArea.mixing = described.mixing;
        return chain;
    }
    case kOBP: {
        if (VEXA_PASS(chain, objectAreaPosition(pageArea)))
            return chain;
        const bool moved = pageArea.x || pageArea.y || pageArea.offsetX || pageArea.offsetY;
        pageArea.x = pageArea.y = pageArea.offsetX = pageArea.offsetY = 0;
        if (moved && strict)
            return malformedPage(__LINE__, kDetailConflict);
        return chain;
    }
    case kMCF: return mapCodedFont();
    case kMCF1: return mapCodedFont1();
    case kMPO:
    case kMPS: return skipData();
    case kEAG: {
        pageSubState = 0;
        if (VEXA_PASS(chain, checkEndName()))
            return chain;
        void* data = isPage ? pageData : nullptr;
        const std::uint32_t length = isPage ? pageDataLength : 0;
        auto* page = new PageMetaobj(topName(), pageWidth, pageHeight, pageResolution, pageResolution,
                                                    isPage ? 0 : mixingMode, data, length);
        if (!page)
            return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        if (isPage) {
            pageData = nullptr;
            pageDataLength = 0;
            collecting = false;
        }
        if (VEXA_PASS(chain, page->queryError())) {
            delete page;
            return chain;
        }
        made = page;
        return chain;
    }
    default:
        return unknownField();
    }
}

Error Context::objectDescriptor(std::uint16_t mappingCode, bool& took)
{
    took = sfCode == kOBD || sfCode == kOBP || sfCode == mappingCode;
    if (!took)
        return 0;
    // Outside the object's environment group only when not strict.
    if (!inObjectEnvGroup && strict)
        return malformedPage(__LINE__, kDetailState);
    if (sfCode == kOBD)
        return objectAreaDescriptor(objectArea, false);
    if (sfCode == kOBP)
        return objectAreaPosition(objectArea);
    return mappingOption();
}

Error Context::graphicsField(Metaobj*& made)
{
    Error chain = 0;
    const bool allowed = inObjectEnvGroup || !strict;
    bool took = false;
    if (VEXA_PASS(chain, objectDescriptor(kMGO, took)) || took)
        return chain;
    switch (sfCode) {
    case kBOG:
    case kEOG:
        inObjectEnvGroup = sfCode == kBOG;
        gadDone = false;
        return skipData();
    case kGDD:
        if (!allowed)
            return malformedPage(__LINE__, kDetailState);
        if (VEXA_PASS(chain, skipData()))
            return chain;
        return makeArea(objectArea, objectArea.mapping, 1, made);
    case kGAD: return graphicsData(made);
    case kMCF: return skipData();
    case kEGR:
        if (VEXA_PASS(chain, checkEndName()))
            return chain;
        pageSubState = 0;
        return chain;
    default: return unknownField();
    }
}

Error Context::iocaField(Metaobj*& made)
{
    Error chain = 0;
    const bool allowed = inObjectEnvGroup || !strict;
    bool took = false;
    if (VEXA_PASS(chain, objectDescriptor(kMIO, took)) || took)
        return chain;
    switch (sfCode) {
    case kBOG:
        inObjectEnvGroup = true;
        iddSeen = false;
        return skipData();
    case kEOG:
        inObjectEnvGroup = false;
        if (!iddSeen)
            return malformedPage(__LINE__, kDetailNoImageDescriptor);
        return skipData();
    case kIDD:
        if (!allowed)
            return malformedPage(__LINE__, kDetailState);
        if (VEXA_PASS(chain, imageDataDescriptor()))
            return chain;
        iddSeen = true;
        return makeArea(objectArea, objectArea.mapping, 1, made);
    case kIPD: return imagePictureData(made);
    case kIOC:
        pageSubState = 5;
        return imageOutputControl();
    case kEIM: return endImage();
    default: return unknownField();
    }
}

Error Context::imField(Metaobj*& made)
{
    Error chain = 0;
    switch (sfCode) {
    case kIID:
    case kICP: {
        if (VEXA_PASS(chain, sfCode == kIID ? imageInputDescriptor() : imageCellPosition()))
            return chain;
        irdDone = false;
        AreaSpec a = objectArea;
        a.offsetX = a.offsetY = 0;
        a.mixing = 1;
        return makeArea(a, 0, 1, made);
    }
    case kIOC: return imageOutputControl();
    case kIRD: return imRasterData(made);
    case kEII:
    case kEIM:
        irdDone = false;
        return endImage();
    default: return unknownField();
    }
}

Error Context::endImage()
{
    Error chain = 0;
    if (VEXA_PASS(chain, checkEndName()))
        return chain;
    pageSubState = 0;
    ++imageCount;
    return chain;
}

Error Context::textField(Metaobj*& made)
{
    switch (sfCode) {
    case kPTX: return textData(made);
    case kEPT: return endText(made);
    default: return unknownField();
    }
}

Error Context::readDescriptorUnits(std::int32_t& width, std::int32_t& height, Resolution& resolution)
{
    const std::uint32_t xUnits = be(2, 2), yUnits = be(4, 2);
    if (be(0, 1) != 0 || be(1, 1) != 0 || xUnits != yUnits || (strict && xUnits != 2400 && xUnits != 14400))
        return malformedPage(__LINE__, kDetailValue);
    std::uint32_t u = xUnits / 10;
    if (u < 1)
        u = 1;
    resolution = Resolution(double(u), kUnitInch);
    std::int32_t w = std::int32_t(be(6, 3)), h = std::int32_t(be(9, 3));
    const std::int32_t limit = u == 240 ? 5461 : u == 1440 ? 32767 : 0x7FFFFFFF;
    if (strict && (w > limit || h > limit))
        return malformedPage(__LINE__, kDetailValue);
    if (!strict && u == 240)
        for (const ExtentFix& f : kExtentFixes)
            if (w == f.width && h == f.height) {
                w = f.fixedWidth;
                h = f.fixedHeight;
                break;
            }
    width = w;
    height = h;
    return 0;
}

Error Context::pageDescriptor(bool isPage)
{
    if (sfLength < 20 || (strict && (sfLength < 23 || (sfLength > 23 && (isPage || sfLength != 26)))))
        return malformedPage(__LINE__, kDetailLength);
    Error chain = 0;
    if (VEXA_PASS(chain, readData()) || VEXA_PASS(chain, readDescriptorUnits(pageWidth, pageHeight, pageResolution)))
        return chain;
    if (pageWidth == 0 || pageHeight == 0)
        return malformedPage(__LINE__, kDetailValue);
    if (sfLength >= 23 && be(12, 3) != 0 && strict)
        return malformedPage(__LINE__, kDetailValue);
    if (!isPage && sfLength >= 26) {
        const std::uint32_t length = be(15, 1);
        const std::uint32_t id = be(16, 1);
        const std::uint32_t room = dataLength() - 15;   // bytes of the field from the triplet on
        if (id == 0x70) {
            if (strict && length != 3)
                return malformedPage(__LINE__, kDetailValue);
            if (length >= 3 && room >= 3) {
                const std::uint32_t value = be(17, 1);
                if (value == 0x00)
                    mixingMode = 0;
                else if (value == 0x80)
                    mixingMode = 1;
                else if (strict)
                    return malformedPage(__LINE__, kDetailValue);
            }
        } else if (id == 0x71) {
            if (strict && (length % 2 || length < 4))
                return malformedPage(__LINE__, kDetailValue);
            std::uint32_t recorded[4] = {};
            std::uint32_t remaining = length < room ? length : room;
            for (std::uint32_t at = 17; remaining >= 4; at += 2, remaining -= 2) {
                const std::uint32_t keyword = be(at, 1), value = be(at + 1, 1);
                if (keyword >= 0x70 && keyword <= 0x73)
                    recorded[keyword - 0x70] = value == 0x01 ? 1 : value == 0x03 ? 2 : 0;
                else if (strict)
                    return malformedPage(__LINE__, kDetailValue);
            }
            if (recorded[0] == 0 && recorded[1] == 0 && recorded[2] == 1 && recorded[3] == 1)
                mixingMode = 1;
            else if (recorded[0] == 0 && recorded[1] == 0 && recorded[2] == 2 && recorded[3] == 2)
                mixingMode = 2;
            else
                mixingMode = 0;
        } else if (strict) {
            return malformedPage(__LINE__, kDetailUnknownTriplet);
        }
    }
    textResolution = pageResolution;
    textWidth = pageWidth;
    textHeight = pageHeight;
    return chain;
}

Error Context::objectAreaDescriptor(AreaSpec& area, bool isPage)
{
    Error chain = 0;
    if (VEXA_PASS(chain, readData()))
        return chain;
    const std::uint32_t n = dataLength();
    bool seen43 = false, seen4B = false, seen4C = false, seen71 = false;
    std::uint32_t units = 0;
    std::uint32_t at = 0;
    while (n - at > 2) {
        std::uint32_t length = 0;
        bool stop = false;
        if (VEXA_PASS(chain, tripletLength(at, n, length, stop)))
            return chain;
        if (stop)
            break;
        const std::uint32_t id = be(at + 1, 1);
        switch (id) {
        case 0x43: {
            const std::uint32_t value = length >= 3 ? be(at + 2, 1) : 0;
            if (strict && (length != 3 || seen43 || value < 1 || value > 127))
                return malformedPage(__LINE__, kDetailValue);
            seen43 = true;
            break;
        }
        case 0x4B: {
            if (length < 8 || (strict && (length != 8 || seen4B || be(at + 2, 1) || be(at + 3, 1))))
                return malformedPage(__LINE__, kDetailValue);
            const std::uint32_t x = be(at + 4, 2), y = be(at + 6, 2);
            if (x != y || (strict && x != 2400 && x != 14400))
                return malformedPage(__LINE__, kDetailValue);
            units = x / 10;
            area.resolution = Resolution(double(units), kUnitInch);
            seen4B = true;
            break;
        }
        case 0x4C: {
            if (length < 9 || (strict && (length != 9 || seen4C || be(at + 2, 1) != 2)))
                return malformedPage(__LINE__, kDetailValue);
            area.width = std::int32_t(be(at + 3, 3));
            area.height = std::int32_t(be(at + 6, 3));
            // The size limit needs the units: a size before them, or with
            // units of 0, cannot be checked and is refused.
            if (area.width == 0 || area.height == 0 || units == 0)
                return malformedPage(__LINE__, kDetailValue);
            if (strict && (double(area.width) / units > 32767.0 / 1440.0 || double(area.height) / units > 32767.0 / 1440.0))
                return malformedPage(__LINE__, kDetailValue);
            if (!strict && units == 240 && area.width == 12240 && area.height == 15840) {
                area.width = 2040;
                area.height = 2640;
            }
            seen4C = true;
            break;
        }
        case 0x71: {
            if (strict && isPage)
                return malformedPage(__LINE__, kDetailConflict);
            if (length < 3 || (strict && (length > 3 || seen71)))
                return malformedPage(__LINE__, kDetailValue);
            seen71 = true;
            if (!isPage) {
                const std::uint32_t value = be(at + 2, 1);
                if (value <= 1)
                    area.mixing = value;
                else if (strict)
                    return malformedPage(__LINE__, kDetailValue);
            }
            break;
        }
        default:
            if (strict)
                return malformedPage(__LINE__, kDetailUnknownTriplet);
            break;
        }
        at += length;
    }
    if (n > at && n - at <= 2)
        return malformedPage(__LINE__, kDetailLength);
    if (!seen43 || !seen4B || !seen4C)
        return malformedPage(__LINE__, kDetailMissing);
    return chain;
}

Error Context::objectAreaPosition(AreaSpec& area)
{
    if (area.width == 0)
        return malformedPage(__LINE__, kDetailState);
    Error chain = 0;
    if (VEXA_PASS(chain, readSized(32, 32)))
        return chain;
    const std::uint32_t group = be(1, 1);
    if (group < 23)
        return malformedPage(__LINE__, kDetailValue);
    if (strict && (be(0, 1) < 1 || be(0, 1) > 127 || group != 23 || be(12, 1) != 0 || be(19, 2) != 0 ||
                   be(21, 2) != 0x2D00))
        return malformedPage(__LINE__, kDetailValue);
    std::int32_t x = std::int32_t(be(2, 3)), y = std::int32_t(be(5, 3));
    std::int16_t rotation = 0;
    switch (be(8, 4)) {
    case 0x00002D00: rotation = 0; break;
    case 0x2D005A00: rotation = 90; break;
    case 0x5A008700:
        rotation = 180;
        if (x == area.width && y == area.height)
            x = y = 0;
        break;
    case 0x87000000: rotation = 270; break;
    default:
        if (strict)
            return malformedPage(__LINE__, kDetailValue);
    }
    if (std::getenv("VEX_AFP_ROTATE")) {
        x = y = 0;
        if (rotation == 90)
            rotation = 270;
        else if (rotation == 270)
            rotation = 90;
    }
    const std::int32_t offsetX = std::int32_t(be(13, 3)), offsetY = std::int32_t(be(16, 3));
    if (strict) {
        if (be(23, 1) > 1)
            return malformedPage(__LINE__, kDetailValue);
        const double u = double(unitsPerInch(area.resolution));
        for (std::int32_t v : {x, y, offsetX, offsetY})
            if (u > 0 && double(v) / u > 32767.0 / 1440.0)
                return malformedPage(__LINE__, kDetailValue);
    }
    area.x = x;
    area.y = y;
    area.offsetX = offsetX;
    area.offsetY = offsetY;
    area.rotation = rotation;
    return chain;
}

Error Context::mappingOption()
{
    Error chain = 0;
    if (VEXA_PASS(chain, readSized(13, 13)))
        return chain;
    const std::uint32_t group = be(0, 2), length = be(2, 1), id = be(3, 1), option = be(4, 1);
    if (group < 5 || (strict && group > 5))
        return malformedPage(__LINE__, kDetailValue);
    if (id != 0x04) {
        if (strict)
            return malformedPage(__LINE__, kDetailValue);
        return chain;
    }
    if (length < 3 || (strict && length > 3))
        return malformedPage(__LINE__, kDetailValue);
    switch (option) {
    case 0x10: objectArea.mapping = 1; break;
    case 0x20: objectArea.mapping = 2; break;
    case 0x30: objectArea.mapping = 3; break;
    default:
        if (strict)
            return malformedPage(__LINE__, kDetailValue);
        objectArea.mapping = 2;
    }
    return chain;
}

} // namespace modca
} // namespace vexa
