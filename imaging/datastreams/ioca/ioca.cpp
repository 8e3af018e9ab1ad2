// imaging/datastreams/ioca/ioca.cpp — IOCA image segments.

#include "imaging/datastreams/ioca/ioca.h"

#include "imaging/api/bytesrc.h"
#include "imaging/api/colinfo.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/datastreams/dsskel.h"
#include "imaging/datastreams/segsrc.h"
#include "imaging/model/metaobj.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#undef VEXA_UNIT
#define VEXA_UNIT "dsioca"

namespace vexa {

namespace {

// Parameter codes; the long form carries 0xFE in its high byte.
enum : std::uint16_t {
    kBeginSegment = 0x70,
    kEndSegment = 0x71,
    kBeginImageContent = 0x91,
    kEndImageContent = 0x93,
    kImageSize = 0x94,
    kImageEncoding = 0x95,
    kIdeSize = 0x96,
    kImageLut = 0x97,
    kBandImage = 0x98,
    kIdeStructure = 0x9B,
    kExternalAlgorithm = 0x9F,
    kImageData = 0xFE92,
    kBandImageData = 0xFE9C,
    kImageSubsampling = 0xFECE,
};
constexpr std::uint16_t kKnownCodes[] = {kBeginSegment, kEndSegment, kBeginImageContent, kEndImageContent,
                                         kImageSize, kImageEncoding, kIdeSize, kImageLut, kBandImage, kIdeStructure,
                                         kExternalAlgorithm, kImageData, kBandImageData, kImageSubsampling};
constexpr std::uint32_t kParamBufferSize = 12;

// The details name the parameter and what went wrong with it.
constexpr std::uint32_t outOfPlace(std::uint16_t code) { return (code & 0xFFu) * 256u + 0x0Fu; }
enum : std::uint32_t {
    kDetailUnknown = 1,
    kDetailLength = 3,
    kDetailValue = 4,
    kDetailSizeUnit = 0x9410,
    kDetailEncoding = 0x9510,
    kDetailBands = 0x9810,
    kDetailBandLength = 0x9814,
    kDetailBandRepeat = 0x980F,
    kDetailBandBits = 0x9815,
    kDetailStructure = 0x9B10,
    kDetailSubsamplingFirst = 0xCE01,
    kDetailSubsampling = 0xCE10,
};

// The encoded data of one image: the joined data parameters.
class DsIocSrc : public CodedSrc {
public:
    DsIocSrc(const EncDesc& encoding, ByteSrc* inner, std::shared_ptr<SegmentTable> table)
        : CodedSrc(encoding), cursor_(inner, std::move(table))
    {
        if (!inner)
            pending_ = VEXA_ERROR(kErrNoMemory);
        else if (!cursor_.table().empty())
            seek(0, kSeekStart, scratch_);
    }
    Error read(void* buffer, std::int32_t count, std::int32_t& got) override
    {
        got = 0;
        if (pending_)
            return pending_;
        return cursor_.readJoined(buffer, count, got);
    }
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override
    {
        position = cursor_.position();
        if (pending_)
            return pending_;
        if ((origin == kSeekStart && offset == cursor_.position() && offset != 0) ||
            (origin == kSeekCurrent && offset == 0))
            return 0;
        return cursor_.seekJoined(origin == kSeekEnd ? 0 : offset, origin, position, VEXA_UNIT);
    }
    ByteSrc* clone() override
    {
        auto* copy = new DsIocSrc(*encoding());
        if (copy && !copy->cursor_.copyFrom(cursor_))
            copy->pending_ = VEXA_ERROR(kErrNoMemory);
        return copy;
    }

private:
    explicit DsIocSrc(const EncDesc& encoding) : CodedSrc(encoding), cursor_(nullptr, nullptr) {}
    SegmentCursor cursor_;
    std::int32_t scratch_ = 0;
};

struct IocPar {
    ByteSrc* source = nullptr;   // the pipe's skeleton owns it
    std::uint32_t strict = 0;
    std::uint32_t mode = 0;
    std::uint8_t param[kParamBufferSize] = {};
    std::uint16_t paramLength = 0;
    std::uint16_t paramCode = 0;
    std::uint32_t segState = 0;
    Resolution xRes{1.0, kUnitInch}, yRes{1.0, kUnitInch};
    std::int32_t width = 0, height = 0;
    std::uint8_t compression = 0x03;
    std::uint8_t bitOrder = 0;
    std::uint8_t jpegProcess = 0;
    std::shared_ptr<SegmentTable> segments = std::make_shared<SegmentTable>();
    std::uint16_t bandCount = 1;
    std::uint16_t ideSize = 1;
    std::uint16_t bandBits = 0;
    bool sizeSeen = false, encodingSeen = false, extAlgSeen = false, subsamplingSeen = false, bandSeen = false,
         structureSeen = false;
    bool grayCoded = false;
    std::uint32_t colourSpace = kColourBilevel;
    std::uint8_t subsampling[6] = {1, 1, 0, 0, 0, 0};
    std::uint8_t subsamplingLength = 2;

    std::uint32_t be(std::uint32_t offset, std::uint32_t width) const
    {
        std::uint32_t v = 0;
        for (std::uint32_t i = 0; i < width && offset + i < kParamBufferSize; ++i)
            v = (v << 8) | param[offset + i];
        return v;
    }
};

class DsIoca : public DsSkel {
public:
    DsIoca(ByteSrc* source, std::uint32_t strict, std::uint32_t mode)
        : DsSkel(source, 2), par_(std::make_shared<IocPar>())
    {
        par_->source = DsSkel::source();
        par_->strict = strict;
        par_->mode = mode;
    }
    DsIoca(const DsIoca& other) = default;
    MOPipe* clone() override { return new DsIoca(*this); }

protected:
    Error parseNext(Metaobj*& next) override;

private:
    Error step(Metaobj*& made);
    Error contentParameter(IocPar& p);
    Error prepareImage(IocPar& p);
    Error recordSegment(IocPar& p, std::int32_t dataStart);
    Error makeImage(IocPar& p, Metaobj*& made);
    Error deliver(Metaobj* made, Metaobj*& next);

    std::shared_ptr<IocPar> par_;
};

Error DsIoca::deliver(Metaobj* made, Metaobj*& next)
{
    Error chain = 0;
    Metaobj* copy = made->clone();
    if (!copy) {
        delete made;
        return VEXA_ERROR(kErrNoMemory);
    }
    if (VEXA_PASS(chain, storePage(made))) {
        delete copy;
        return chain;
    }
    std::int32_t at = 0;
    seekPage(1, kSeekCurrent, at);
    if (VEXA_PASS(chain, copy->queryError())) {
        delete copy;
        return chain;
    }
    next = copy;
    return chain;
}

Error DsIoca::parseNext(Metaobj*& next)
{
    Metaobj* made = nullptr;
    Error chain = 0;
    if (VEXA_PASS(chain, step(made))) {
        delete made;
        return chain;
    }
    if (made && VEXA_PASS(chain, deliver(made, next)))
        return chain;
    return chain;
}

Error DsIoca::step(Metaobj*& made)
{
    IocPar& p = *par_;
    ByteSrc& s = *p.source;
    const std::int32_t start = tell(s);
    std::uint8_t head[4] = {};
    std::int32_t got = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, s.read(head, 2, got)))
        return chain;
    if (got == 0 && p.segState == 6) {
        made = new EndMetaobj(std::uint32_t(start));
        return made ? 0 : VEXA_ERROR(kErrNoMemory);
    }
    if (got < 2) {
        moveTo(s, start);
        return makeError(kErrDataEndedEarly, VEXA_UNIT, __LINE__, kDetailLength);
    }
    if (head[0] == 0xFE) {
        p.paramCode = std::uint16_t(0xFE00 | head[1]);
        if (VEXA_PASS(chain, s.read(head + 2, 2, got)))
            return chain;
        if (got < 2) {
            moveTo(s, start);
            return makeError(kErrDataEndedEarly, VEXA_UNIT, __LINE__, kDetailLength);
        }
        p.paramLength = std::uint16_t(head[2] << 8 | head[3]);
    } else {
        p.paramCode = head[0];
        p.paramLength = head[1];
    }
    // Everything after the first segment may be dropped unread.
    if (std::getenv("VEX_SINGLE_IMAGE") && p.segState == 6)
        return 0;
    bool known = false;
    for (std::uint16_t c : kKnownCodes)
        known = known || c == p.paramCode;
    if (!known)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailUnknown);
    const bool isData = p.paramCode == kImageData || p.paramCode == kBandImageData;
    if (p.paramLength > 0) {
        if (isData) {
            std::int32_t at = 0;
            const std::int32_t from = tell(s);
            if (VEXA_PASS(chain, s.seek(p.paramLength, kSeekCurrent, at)))
                return chain;
            if (at - from < p.paramLength) {
                moveTo(s, start);
                return makeError(kErrDataEndedEarly, VEXA_UNIT, __LINE__, kDetailLength);
            }
        } else if (p.paramLength > kParamBufferSize) {
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailLength);
        } else {
            if (VEXA_PASS(chain, s.read(p.param, p.paramLength, got)))
                return chain;
            if (got < p.paramLength) {
                moveTo(s, start);
                return makeError(kErrDataEndedEarly, VEXA_UNIT, __LINE__, kDetailLength);
            }
        }
    }
    if (p.segState == 6 || (p.segState == 5 && p.paramCode != kEndSegment))
        return 0;
    const bool strict = p.strict != 0;
    switch (p.paramCode) {
    case kBeginSegment:
        if (p.segState != 0)
            return makeError(kErrOutOfPlace, VEXA_UNIT, __LINE__, 0x700F);
        if (strict && p.paramLength != 0 && p.paramLength != 4)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailLength);
        p.segState = 1;
        return 0;
    case kEndSegment:
        if (p.segState != 1 && p.segState != 5)
            return makeError(kErrOutOfPlace, VEXA_UNIT, __LINE__, 0x710F);
        if (strict && p.paramLength != 0)
            return makeError(kErrOutOfPlace, VEXA_UNIT, __LINE__, kDetailLength);
        p.segState = 6;
        return 0;
    case kBeginImageContent:
        if (p.segState != 1)
            return makeError(kErrOutOfPlace, VEXA_UNIT, __LINE__, 0x910F);
        if (strict && p.paramLength != 1)
            return makeError(kErrOutOfPlace, VEXA_UNIT, __LINE__, kDetailLength);
        if (strict && p.param[0] != 0xFF)
            return makeError(kErrOutOfPlace, VEXA_UNIT, __LINE__, kDetailValue);
        p.segState = 2;
        return 0;
    case kEndImageContent:
        if (p.segState != 4)
            return makeError(kErrOutOfPlace, VEXA_UNIT, __LINE__, 0x930F);
        if (strict && p.paramLength != 0)
            return makeError(kErrOutOfPlace, VEXA_UNIT, __LINE__, kDetailLength);
        p.segState = 5;
        return makeImage(p, made);
    case kImageData:
    case kBandImageData: {
        const bool inPlace = (p.segState == 3 || p.segState == 4) && p.sizeSeen &&
                             (p.paramCode == kBandImageData ? p.bandSeen : !p.bandSeen);
        if (!inPlace)
            return makeError(kErrOutOfPlace, VEXA_UNIT, __LINE__, outOfPlace(p.paramCode));
        if (p.segState == 3) {
            if (VEXA_PASS(chain, prepareImage(p)))
                return chain;
            p.segState = 4;
        }
        return recordSegment(p, tell(s) - p.paramLength);
    }
    default:
        if (p.segState != 2 && p.segState != 3)
            return makeError(kErrOutOfPlace, VEXA_UNIT, __LINE__, outOfPlace(p.paramCode));
        p.segState = 3;
        return contentParameter(p);
    }
}

Error DsIoca::contentParameter(IocPar& p)
{
    const bool strict = p.strict != 0;
    const std::uint16_t n = p.paramLength;
    auto malformed = [](int line, std::uint32_t detail) { return makeError(kErrMalformed, VEXA_UNIT, line, detail); };
    switch (p.paramCode) {
    case kImageSize: {
        if (n < 9 || (strict && n > 9))
            return malformed(__LINE__, kDetailLength);
        if (p.sizeSeen)
            return makeError(kErrOutOfPlace, VEXA_UNIT, __LINE__, 0x940F);
        const std::uint32_t values[4] = {p.be(1, 2), p.be(3, 2), p.be(5, 2), p.be(7, 2)};
        if (strict)
            for (std::uint32_t v : values)
                if (v > 0x7FFF)
                    return malformed(__LINE__, kDetailValue);
        std::int32_t unit = kUnitInch;
        switch (p.param[0]) {
        case 0x00: unit = kUnitInch; break;
        case 0x01: unit = 0; break;
        case 0x02:
            unit = 5;
            diagnose(VEXA_UNIT, __LINE__);
            break;
        default:
            if (strict)
                return malformed(__LINE__, kDetailSizeUnit);
        }
        const std::uint32_t x = values[0] < 10 ? 10 : values[0];
        const std::uint32_t y = values[1] < 10 ? 10 : values[1];
        p.xRes = Resolution(double(x) / 10.0, unit);
        p.yRes = Resolution(double(y) / 10.0, unit);
        p.width = std::int32_t(values[2]);
        p.height = std::int32_t(values[3]);
        p.sizeSeen = true;
        return 0;
    }
    case kImageEncoding:
        if (n < 2 || (strict && n > 3))
            return malformed(__LINE__, kDetailLength);
        if (strict && p.encodingSeen)
            return makeError(kErrOutOfPlace, VEXA_UNIT, __LINE__, 0x950F);
        p.encodingSeen = true;
        p.compression = p.param[0];
        switch (p.compression) {
        case 0x01: case 0x03: case 0x08: case 0x0A: case 0x80: case 0x81: case 0x82: case 0x83: break;
        default: return malformed(__LINE__, kDetailEncoding);
        }
        if (strict && p.param[1] != 0x01)
            return malformed(__LINE__, kDetailEncoding);
        p.bitOrder = 0;
        if (n >= 3) {
            if (p.param[2] < 2)
                p.bitOrder = p.param[2];
            else if (strict)
                return malformed(__LINE__, kDetailEncoding);
        }
        return 0;
    case kIdeSize:
        if (n == 0 || (strict && n > 1))
            return malformed(__LINE__, kDetailLength);
        p.ideSize = p.param[0];
        switch (p.ideSize) {
        case 1: p.colourSpace = kColourBilevel; break;
        case 4: p.colourSpace = kColourGrey16; break;
        case 8: p.colourSpace = kColourGrey256; break;
        case 24:
            if (p.colourSpace == kColourBilevel)
                p.colourSpace = kColourRgb;
            break;
        default: return malformed(__LINE__, kDetailSizeUnit);
        }
        return 0;
    case kImageLut:
        return 0;
    case kBandImage: {
        if (n < 2)
            return malformed(__LINE__, kDetailLength);
        if (strict && p.bandSeen)
            return malformed(__LINE__, kDetailBandRepeat);
        p.bandCount = p.param[0];
        if (n < p.bandCount + 1 || (strict && n != p.bandCount + 1))
            return malformed(__LINE__, kDetailBandLength);
        p.bandSeen = true;
        if (p.bandCount == 1) {
            p.bandBits = p.param[1];
        } else if (p.bandCount == 3) {
            if (p.param[1] != 8 || p.param[2] != 8 || p.param[3] != 8)
                return malformed(__LINE__, kDetailValue);
            p.bandBits = 24;
        } else {
            return malformed(__LINE__, kDetailBands);
        }
        return 0;
    }
    case kIdeStructure: {
        if (n < 6 || (strict && n > 8))
            return malformed(__LINE__, kDetailLength);
        const std::uint8_t flags = p.param[0];
        if (flags & 0x40)
            p.grayCoded = true;
        if (strict && (flags & ~0x40u))
            return malformed(__LINE__, kDetailStructure);
        switch (p.param[1]) {
        case 0x01: p.colourSpace = kColourRgb; break;
        case 0x02: p.colourSpace = kColourYCrCb; break;
        case 0x12: p.colourSpace = kColourYCbCr; break;
        default:
            if (strict)
                return malformed(__LINE__, kDetailStructure);
        }
        if (strict && (p.param[2] || p.param[3] || p.param[4]))
            return malformed(__LINE__, kDetailStructure);
        const std::uint32_t sizes = n - 5u;
        if (strict) {
            bool any8 = false;
            for (std::uint32_t i = 0; i < sizes; ++i)
                any8 = any8 || p.param[5 + i] == 8;
            if (sizes == 1 ? (p.param[5] != 4 && p.param[5] != 8) : !any8)
                return malformed(__LINE__, kDetailStructure);
        }
        if (p.param[5] == 4)
            p.colourSpace = kColourGrey16;
        else if (sizes == 1 && p.param[5] == 8)
            p.colourSpace = kColourGrey256;
        p.structureSeen = true;
        return 0;
    }
    case kExternalAlgorithm:
        if (n < 10 || (strict && n > 10))
            return malformed(__LINE__, kDetailLength);
        if (strict && p.extAlgSeen)
            return makeError(kErrOutOfPlace, VEXA_UNIT, __LINE__, 0x950F);
        p.extAlgSeen = true;
        p.jpegProcess = p.param[6];
        if (p.param[0] != 0x10 || p.param[2] != 0x83 ||
            !(p.jpegProcess == 0xC0 || p.jpegProcess == 0xC1 || p.jpegProcess == 0xC2 || p.jpegProcess == 0xC9 ||
              p.jpegProcess == 0xCA)) {
            if (strict)
                return malformed(__LINE__, kDetailLength);
            p.jpegProcess = 0xC0;
        }
        return 0;
    case kImageSubsampling:
        if (n < 2 || (strict && n != 2 && n != 4 && n != 6))
            return malformed(__LINE__, kDetailLength);
        if (strict && p.subsamplingSeen)
            return makeError(kErrOutOfPlace, VEXA_UNIT, __LINE__, 0x950F);
        p.subsamplingSeen = true;
        if (strict) {
            bool good = (p.param[0] == 1 || p.param[0] == 2) && p.param[1] == 1;
            for (std::uint32_t i = 2; i + 1 < n; i += 2)
                good = good && p.param[i] == 1 && p.param[i + 1] == 1;
            if (!good)
                return malformed(__LINE__, kDetailSubsampling);
        }
        // The factors as the parameter gives them, at most three pairs.
        p.subsamplingLength = std::uint8_t(n > 6 ? 6 : n);
        std::memcpy(p.subsampling, p.param, p.subsamplingLength);
        return 0;
    default:
        return makeError(kErrOutOfPlace, VEXA_UNIT, __LINE__, outOfPlace(p.paramCode));
    }
}

Error DsIoca::prepareImage(IocPar& p)
{
    auto malformed = [](int line, std::uint32_t detail) { return makeError(kErrMalformed, VEXA_UNIT, line, detail); };
    if (p.bandSeen) {
        if (p.bandBits != p.ideSize)
            return malformed(__LINE__, kDetailBandBits);
        if (p.subsampling[0] != 1)
            return malformed(__LINE__, kDetailSubsamplingFirst);
    }
    if ((p.grayCoded && p.ideSize != 4 && p.ideSize != 8) ||
        (p.compression == 0x83 && p.ideSize != 8 && p.ideSize != 24))
        return malformed(__LINE__, kDetailStructure);
    if (p.subsamplingSeen && p.ideSize != 24 && p.subsampling[0] != 1)
        return malformed(__LINE__, kDetailSubsampling);
    switch (p.ideSize) {
    case 1: p.colourSpace = kColourBilevel; break;
    case 4: p.colourSpace = kColourGrey16; break;
    case 8: p.colourSpace = kColourGrey256; break;
    case 24:
        if (p.colourSpace != kColourYCrCb && p.colourSpace != kColourYCbCr) {
            p.colourSpace = kColourRgb;
            if (p.compression == 0x83 && !p.structureSeen)
                p.colourSpace = kColourYCrCb;
        }
        break;
    default: break;
    }
    return 0;
}

Error DsIoca::recordSegment(IocPar& p, std::int32_t dataStart)
{
    if (p.paramCode == kImageData) {
        if (p.paramLength == 0)
            return p.strict ? makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailLength) : 0;
        p.segments->push_back({dataStart, 0, p.paramLength});
    } else {
        // Band numbers and reserved bytes lead each band's data.
        if (p.paramLength < 4)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailLength);
        p.segments->push_back({dataStart + 3, 0, std::uint16_t(p.paramLength - 3)});
    }
    SegmentTable& t = *p.segments;
    t.back().logical = t.size() < 2 ? 0 : t[t.size() - 2].logical + t[t.size() - 2].length;
    return 0;
}

Compression compressionOf(std::uint8_t code, bool& known)
{
    known = true;
    switch (code) {
    case 0x01: return Compression::OrvMmr;
    case 0x03: return Compression::None;
    case 0x08: return Compression::Abic;
    case 0x0A: return Compression::GrayAbic;
    case 0x80: return Compression::G3Mh;
    case 0x81: return Compression::G3Mr;
    case 0x82: return Compression::G4Mmr;
    case 0x83: return Compression::Jpeg;
    default: known = false; return Compression::None;
    }
}

// The description of the image's data, with the negate option given.
Error encodingOf(const IocPar& p, std::uint32_t negative, EncDesc*& out)
{
    out = nullptr;
    bool known = false;
    const Compression kind = compressionOf(p.compression, known);
    if (!known)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, 0);
    CD* cd = makeCD(kind, kind == Compression::Jpeg ? p.jpegProcess : 0);
    auto* colour = new (std::nothrow) ColInfo(p.colourSpace);
    std::uint8_t depths[4] = {};
    const std::uint16_t count = p.bandCount ? p.bandCount : 1;
    for (std::uint16_t i = 0; i < count && i < 4; ++i)
        depths[i] = std::uint8_t(p.ideSize / count);
    out = new EncDesc(cd, colour, 1, p.grayCoded ? 1 : 0, p.bitOrder == 0 ? 1 : 0,
                                     p.subsampling[0] == 2 ? 1 : 0, negative, 1, std::uint8_t(count), depths);
    if (!out) {
        delete cd;
        delete colour;
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    }
    if (!cd || !colour)
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    if (out->pendingError() || !out->isValid())
        return makeError(kErrInvalidEncoding, VEXA_UNIT, __LINE__);
    return 0;
}

Error DsIoca::makeImage(IocPar& p, Metaobj*& made)
{
    Error chain = 0;
    ByteSrc* sourceClone = p.source->clone();
    if (!sourceClone || sourceClone->pendingError()) {
        delete sourceClone;
        return VEXA_ERROR(kErrNoMemory);
    }
    EncDesc* dataEncoding = nullptr;
    if (VEXA_PASS(chain, encodingOf(p, p.ideSize == 1 ? p.mode : 0, dataEncoding))) {
        delete dataEncoding;
        delete sourceClone;
        return chain;
    }
    auto* coded = new DsIocSrc(*dataEncoding, sourceClone, std::move(p.segments));
    p.segments = std::make_shared<SegmentTable>();
    if (!coded) {
        delete sourceClone;
        delete dataEncoding;
        return VEXA_ERROR(kErrNoMemory);
    }
    EncDesc* imageEncoding = dataEncoding;
    if (p.mode == 0) {
        delete dataEncoding;
        imageEncoding = nullptr;
        if (VEXA_PASS(chain, encodingOf(p, 1, imageEncoding))) {
            delete imageEncoding;
            delete coded;
            return chain;
        }
    }
    if (VEXA_PASS(chain, coded->pendingError())) {
        delete imageEncoding;
        delete coded;
        return chain;
    }
    made = new ImageMetaobj(NLStr("", 850), p.width, p.height, p.xRes, p.yRes, p.width, p.height,
                                           p.xRes, p.yRes, coded, imageEncoding);
    if (!made) {
        delete coded;
        delete imageEncoding;
        return VEXA_ERROR(kErrNoMemory);
    }
    return 0;
}

MOPipe* makeIocaParser(ByteSrc* source, std::uint32_t strict, const TextFormatOptions*, std::uint32_t mode)
{
    return createIocaParser(source, strict, mode);
}

const bool gInstalled = (setParserMaker(ParserKind::ioca, makeIocaParser), true);

} // namespace

MOPipe* createIocaParser(ByteSrc* source, std::uint32_t strict, std::uint32_t mode)
{
    (void)gInstalled;
    return new DsIoca(source, strict, mode);
}

} // namespace vexa
