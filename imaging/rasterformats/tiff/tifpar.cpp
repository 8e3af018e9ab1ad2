// imaging/rasterformats/tiff/tifpar.cpp — the TIFF document reader.

#include "imaging/rasterformats/tiff/tifpar.h"

#include "imaging/api/colinfo.h"
#include "imaging/codecs/cd.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/rasterformats/rasterio.h"
#include "imaging/rasterformats/tiff/tifheader.h"
#include "imaging/rasterformats/tiff/tifsrc.h"

#include <algorithm>
#include <memory>
#include <new>
#include <set>

#undef VEXA_UNIT
// Turns a TIFF stream into a sequence of metaobjects, kept in a table of slots that grows as
// directories are met. start() reads the header and opens the table; getNext() returns a clone of
// the slot at its position and lets parsePage() fill all slots of a directory when that one is
// empty. seek() moves by slot and has skipDirectories() extend the table without parsing images.
// Clones of a parser share table, reader and source through a counted state, but each has its own
// position.
#define VEXA_UNIT "dstifpar"

namespace vexa {

using namespace raster;

namespace {

// Bounds the table: at four slots a directory, a chain gets past 16000 directories before it is
// refused with kDetailLoop.
constexpr std::uint32_t kMaxSlots = 65535;
constexpr std::uint32_t kDetailLoop = 30;

// The metaobjects of one directory, as the parts of its slots.
enum Part : std::uint8_t { kPagePart, kAreaPart, kImagePart, kEndPart, kLastEndPart };

// Slot 0 is the document, then each directory takes four slots: page, area, image, end. A closing
// end and the end of the stream follow the last. Two directories give 0, 1-4, 5-8, 9 and 10.
struct Slot {
    std::uint32_t offset;   // the directory parsed at this position; 0 for the end of the stream
    std::uint8_t part;
    // Null until its directory is parsed. The state owns it and callers get clones, so a position
    // can be read again without parsing.
    Metaobj* kept;
};

// The descriptor of a TIFF compression (31 stands for 3 with two-dimensional coding).
CD* descriptorFor(const TifIfdDesc& d)
{
    switch (d.compression) {
    case 1: return makeCD(Compression::None);
    case 2: return makeCD(Compression::Tiff2);
    case 3: return makeCD(Compression::G3Mh, d.g3Fill ? 1 : 0);
    case 31: return makeCD(Compression::G3Mr, d.g3Fill ? 1 : 0);
    case 4: return makeCD(Compression::G4Mmr);
    case 6: return makeCD(Compression::Jpeg, d.jpegProc == 14 ? kJpegLossless : kJpegBaseline);
    case 32773: return makeCD(Compression::PackBits);
    case 40992: return makeCD(Compression::Abic);
    case 40993: return makeCD(Compression::OrvMmr);
    // The remaining numbers count up from 40960: that one gives kJpegBaseline, 40962 gives
    // kJpegBaseline + 2.
    default: return makeCD(Compression::Jpeg, kJpegBaseline + (d.compression - 40960));
    }
}

MOPipe* makeTiffParser(ByteSrc* source, std::uint32_t, const TextFormatOptions*, std::uint32_t)
{
    return new DsTifPar(source);
}

// Exists for its side effect: initialising it registers the maker, and the comma expression
// supplies the value.
[[maybe_unused]] const bool kTiffParserInstalled = (setParserMaker(ParserKind::tiff, makeTiffParser), true);

} // namespace

struct DsTifParState {
    explicit DsTifParState(ByteSrc* s) : source(s), reader(s) {}
    ~DsTifParState()
    {
        for (Slot& s : slots)
            delete s.kept;
        delete source;
    }
    ByteSrc* source;
    TifReader reader;
    // Cleared only when start() succeeds, so after a failed header the next getNext() tries again.
    bool firstCall = true;
    // One for each DsTifPar on this state; the destructor that brings it to 0 deletes the state,
    // and with it the source and the kept metaobjects.
    std::uint16_t references = 1;
    std::vector<Slot> slots;
    std::set<std::uint32_t> directories;   // offsets with a slot, so that a chain cannot loop

    // The slot at index i for a part of the directory at offset; one that
    // exists already (from skipping) keeps its offset.
    Error ensureSlot(std::uint32_t i, std::uint32_t offset, std::uint8_t part)
    {
        // A new slot goes to the back whatever i is, so callers must ask for indices in rising
        // order without gaps.
        if (i < slots.size())
            return 0;
        if (i >= kMaxSlots)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailLoop);
        slots.push_back({offset, part, nullptr});
        return 0;
    }
    // The slot of the next directory, or of the end when there is none or
    // when it was met before (the chain would loop).
    Error appendNext(std::uint32_t i, std::uint32_t& next)
    {
        Error chain = 0;
        // An existing slot returns before the loop check; otherwise parsing a directory that was
        // skipped earlier would find its successor already in the set and report a false loop.
        if (i < slots.size())
            return chain;
        if (next != 0 && !directories.insert(next).second) {
            VEXA_PASS(chain, makeWarning(kErrMalformed, VEXA_UNIT, __LINE__, kDetailLoop));
            // Changes the caller's value too, so that the caller closes the document here.
            next = 0;
        }
        VEXA_PASS(chain, ensureSlot(i, next, kPagePart));
        return chain;
    }
};

DsTifPar::DsTifPar(ByteSrc* source)
{
    // The source is owned from here on, even on failure: without a state it is deleted at once and
    // the error waits in pending_ for the first call.
    state_ = source ? new (std::nothrow) DsTifParState(source) : nullptr;
    if (!state_) {
        delete source;
        pending_ = VEXA_ERROR(source ? kErrNoMemory : kErrBadArgument);
    }
}

DsTifPar::DsTifPar(DsTifParState* state, std::uint32_t position) : state_(state), position_(position)
{
    ++state_->references;
}

DsTifPar::~DsTifPar()
{
    if (state_ && --state_->references == 0)
        delete state_;
}

MOPipe* DsTifPar::clone() { return state_ ? new DsTifPar(state_, position_) : nullptr; }

Error DsTifPar::start()
{
    DsTifParState& s = *state_;
    Error chain = 0;
    std::uint32_t first = 0;
    if (VEXA_PASS(chain, TiffReadHeader(*s.source, first, s.reader.bigEndian)))
        return chain;
    s.reader.reached(8);
    auto* document = new DocMetaobj(NLStr("", 850), nullptr, 0);
    if (!document)
        return VEXA_ERROR(kErrNoMemory);
    if (VEXA_PASS(chain, document->queryError())) {
        delete document;
        return chain;
    }
    // The document slot is filled at once and so never reaches parsePage(); the page slot after it
    // stays empty until it is asked for.
    s.slots.push_back({first, kPagePart, document});
    // Entered by hand, as appendNext() records only later directories; a link back to the first
    // one is then seen as a loop.
    s.directories.insert(first);
    s.slots.push_back({first, kPagePart, nullptr});
    s.firstCall = false;
    position_ = 0;
    return chain;
}

Error DsTifPar::getNext(Metaobj*& next)
{
    next = nullptr;
    if (!state_)
        return pending_ ? pending_ : VEXA_ERROR(kErrNoMemory);
    if (isError(pending_)) {
        VEXA_DIAGNOSE();
        return pending_;
    }
    DsTifParState& s = *state_;
    Error chain = 0;
    if (s.firstCall && VEXA_PASS(chain, start()))
        return chain;
    if (position_ >= s.slots.size())
        position_ = std::uint32_t(s.slots.size() - 1);
    Slot& slot = s.slots[position_];
    if (!slot.kept) {
        // Both tests are needed: the closing end also has offset 0, but its part is kLastEndPart
        // and it is made by parsing the directory before it.
        if (slot.offset == 0 && slot.part == kPagePart) {
            slot.kept = new EndMetaobj(s.reader.highest);
            // Subtracting the part leads back to the page slot: position 7 with kImagePart (2)
            // parses the directory at slot 5.
            if (!slot.kept)
                return VEXA_ERROR(kErrNoMemory);
        } else if (VEXA_PASS(chain, parsePage(position_ - slot.part))) {
            return chain;
        }
    }
    // Indexed anew because parsePage() may append slots, which can move the vector's storage and
    // leave the earlier reference dangling.
    const Metaobj* kept = s.slots[position_].kept;
    if (!kept)
        return VEXA_ERROR(kErrBadValue);
    next = kept->clone();
    if (!next)
        return VEXA_ERROR(kErrNoMemory);
    // The end of the stream does not advance, so further calls return it again.
    if (next->queryType() != kMetaEnd && position_ + 1 < s.slots.size())
        ++position_;
    return chain;
}

// Fills the slots from at, which must be a page slot. Nothing is stored in kept until all the
// metaobjects exist and report no error, so a failure leaves the directory unparsed.
Error DsTifPar::parsePage(std::uint32_t at)
{
    DsTifParState& s = *state_;
    TifReader& r = s.reader;
    Error chain = 0;
    const std::uint32_t offset = s.slots[at].offset;
    std::uint32_t next = 0;
    r.desc.reset();
    // The descriptor belongs to the shared reader; this clears it on every way out, including the
    // early error returns.
    struct ResetAfter {
        TifIfdDesc& d;
        ~ResetAfter() { d.reset(); }
    } resetAfter{r.desc};
    if (VEXA_PASS(chain, r.readDirectory(offset, next)))
        return chain;
    const TifIfdDesc& d = r.desc;
    ColInfo* colour = nullptr;
    std::uint32_t invert = 0;
    if (VEXA_PASS(chain, r.makeColInfo(colour, invert)))
        return chain;
    CD* cd = descriptorFor(d);
    if (!cd) {
        delete colour;
        return VEXA_ERROR(kErrNoMemory);
    }
    const std::uint8_t depths[4] = {static_cast<std::uint8_t>(d.colourBits), 0, 0, 0};
    std::unique_ptr<EncDesc> encoding(new EncDesc(cd, colour, d.lineOrder(), 0, d.fillOrder == 1 ? 1 : 0,
                                                  d.horizontalSubsampling ? 1 : 0, invert, 1, 1, depths));
    if (!encoding)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = encoding->pendingError())
        return VEXA_SITE(e);
    encoding->setMirrored(d.rightToLeft());
    if (VEXA_PASS(chain, d.compression == 6 ? r.readJpegInterchange() : r.readStrips()))
        return chain;
    // The image data gets its own clone of the source, while the parser goes on using the shared
    // one for later directories.
    ByteSrc* copy = nullptr;
    if (VEXA_PASS(chain, cloneOf(*s.source, copy, VEXA_UNIT, __LINE__)))
        return chain;
    EncDesc* second = nullptr;
    if (VEXA_PASS(chain, encoding->clone(second))) {
        delete copy;
        return chain;
    }
    std::unique_ptr<EncDesc> forImage(second);
    auto* coded = new DsTifSrc(copy, std::move(r.strips), *encoding, d.colourBytes, d.extraBytes);
    // Leaves the shared reader with a list known to be empty after the move, ready for the next
    // directory.
    r.strips.clear();
    if (!coded)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = coded->pendingError()) {
        delete coded;
        return VEXA_SITE(e);
    }

    // Resolutions: without an absolute unit the longer side measures six
    // inches and the aspect ratio is kept.
    double x = double(d.xNumerator) / d.xDenominator, y = double(d.yNumerator) / d.yDenominator;
    std::int32_t unit = d.resolutionUnit == 3 ? kUnitCentimetre : kUnitInch;
    if (d.resolutionUnit == 1) {
        // Whole-number quotients, so a ratio below 1 becomes 0 and takes the fixed 100. With 2 by
        // 1 and 1200 by 900 pixels, w is 600, h is 900 and f is 150: x = 300 and y = 150 measure 4
        // by 6 inches.
        const std::uint32_t rx = d.xNumerator / d.xDenominator, ry = d.yNumerator / d.yDenominator;
        if (rx != 0 && ry != 0) {
            const double w = double(d.width) / rx, h = double(d.length) / ry;
            const double f = (w < h ? h : w) / 6;
            x = rx * f;
            y = ry * f;
        } else {
            x = y = 100;
        }
    }
    const Resolution xr(Float(x), unit), yr(Float(y), unit);
    const auto w = static_cast<std::int32_t>(d.width), h = static_cast<std::int32_t>(d.length);
    const bool turned = d.rotated();
    std::unique_ptr<Metaobj> made[5];
    // A turned page swaps sides and resolutions, 1728 by 2200 becoming 2200 by 1728; area and
    // image keep the stored sizes and the area carries the 90 degrees.
    made[0].reset(turned ? new PageMetaobj(NLStr("", 850), h, w, yr, xr, 0, nullptr, 0)
                         : new PageMetaobj(NLStr("", 850), w, h, xr, yr, 0, nullptr, 0));
    AreaValues area;
    area.xResolution = xr;
    area.yResolution = yr;
    area.width = w;
    area.height = h;
    area.orientation = turned ? 90 : 0;
    area.sizeKnown = 1;
    made[1].reset(new AreaMetaobj(area));
    made[2].reset(new ImageMetaobj(r.name, w, h, xr, yr, w, h, xr, yr, coded, forImage.release()));
    if (!made[2])
        delete coded;
    // The slots of this directory's metaobjects, then the one of the next
    // directory (or the closing end and the end of the stream).
    for (std::uint8_t part = kAreaPart; part <= kEndPart; ++part)
        if (VEXA_PASS(chain, s.ensureSlot(at + part, offset, part)))
            return chain;
    std::uint32_t following = next;
    if (VEXA_PASS(chain, s.appendNext(at + 4, following)))
        return chain;
    // The slot outranks the link just read: if skipping found a loop here, next still holds the
    // looping offset but the slot already says that the document ends.
    if (s.slots[at + 4].part == kLastEndPart || s.slots[at + 4].offset == 0)
        following = 0;
    if (following == 0) {
        s.slots[at + 4] = {0, kLastEndPart, nullptr};
        if (VEXA_PASS(chain, s.ensureSlot(at + 5, 0, kPagePart)))
            return chain;
    }
    made[3].reset(new EndDocMetaobj(following));
    const std::uint32_t count = following == 0 ? 5 : 4;
    if (count == 5)
        made[4].reset(new EndDocMetaobj(0));
    // All are checked before the first release(), so an error here leaves them to the unique_ptrs.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!made[i])
            return VEXA_ERROR(kErrNoMemory);
        if (VEXA_PASS(chain, made[i]->queryError()))
            return chain;
    }
    for (std::uint32_t i = 0; i < count; ++i)
        s.slots[at + i].kept = made[i].release();
    return chain;
}

// Extends the table until it holds target or the chain ends, so it may stay shorter than asked.
// Each round starts from the last slot, the page slot of a directory not yet walked.
Error DsTifPar::skipDirectories(std::uint32_t target)
{
    DsTifParState& s = *state_;
    TifReader& r = s.reader;
    Error chain = 0;
    while (s.slots.size() <= target) {
        const Slot last = s.slots.back();
        if (last.offset == 0)
            break;
        const auto at = static_cast<std::uint32_t>(s.slots.size() - 1);
        std::uint32_t n = 0, next = 0;
        // Reads just the entry count and the link behind the 12-byte entries: a directory at 8
        // with 10 entries has its link at 8 + 2 + 120 = 130.
        if (VEXA_PASS(chain, r.readValueAt(3, last.offset, n)) ||
            VEXA_PASS(chain, r.readValueAt(4, last.offset + 2 + 12 * n, next)))
            return chain;
        for (std::uint8_t part = kAreaPart; part <= kEndPart; ++part)
            if (VEXA_PASS(chain, s.ensureSlot(at + part, last.offset, part)))
                return chain;
        if (VEXA_PASS(chain, s.appendNext(at + 4, next)))
            return chain;
        if (next == 0) {
            s.slots[at + 4] = {0, kLastEndPart, nullptr};
            if (VEXA_PASS(chain, s.ensureSlot(at + 5, 0, kPagePart)))
                return chain;
        }
    }
    return chain;
}

// Positions count metaobjects, not bytes. Before the first getNext() there is no table, so only a
// seek to the start is accepted.
Error DsTifPar::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    position = static_cast<std::int32_t>(position_);
    if (!state_ || isError(pending_))
        return pending_ ? pending_ : VEXA_ERROR(kErrNoMemory);
    DsTifParState& s = *state_;
    Error chain = 0;
    if (s.firstCall) {
        if (offset != 0 || origin != kSeekStart)
            return VEXA_ERROR(kErrShort);
        std::int32_t at = 0;
        VEXA_PASS(chain, s.source->seek(0, kSeekStart, at));
        position = 0;
        return chain;
    }
    std::int64_t target = 0;
    switch (origin) {
    case kSeekStart:
        if (offset < 0)
            return VEXA_ERROR(kErrBadArgument);
        target = offset;
        break;
    case kSeekCurrent:
        // Widened to 64 bits so that the sum cannot overflow before it is clamped.
        target = std::int64_t(position_) + offset;
        break;
    case kSeekEnd:
        if (offset > 0 || std::int64_t(position_) + offset < 0)
            VEXA_DIAGNOSE();
        target = std::int64_t(position_) + offset;
        break;
    default:
        return VEXA_ERROR(kErrBadArgument);
    }
    // A target before the start becomes 0: position 3 moved by -5 lands on the document.
    target = std::clamp<std::int64_t>(target, 0, kMaxSlots - 1);
    if (target >= std::int64_t(s.slots.size()) && VEXA_PASS(chain, skipDirectories(std::uint32_t(target))))
        return chain;
    // A target past the end lands on the last slot: with one directory there are seven slots, and
    // 100 becomes 6, the end of the stream.
    position_ = static_cast<std::uint32_t>(std::min<std::int64_t>(target, std::int64_t(s.slots.size()) - 1));
    std::int32_t at = 0;
    VEXA_PASS(chain, s.source->seek(std::int32_t(s.slots[position_].offset), kSeekStart, at));
    position = static_cast<std::int32_t>(position_);
    return chain;
}

} // namespace vexa
