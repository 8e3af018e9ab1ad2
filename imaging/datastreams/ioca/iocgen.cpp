// imaging/datastreams/ioca/iocgen.cpp — the IOCA image-segment writer.

#include "imaging/datastreams/ioca/iocgen.h"

#include "imaging/api/colinfo.h"
#include "imaging/codecs/cd.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/mopipe.h"
#include "imaging/rasterformats/rastergen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#undef VEXA_UNIT
// Passed together with __LINE__ to the raster helpers and to makeWarning, so errors and warnings
// raised there carry this unit's name.
#define VEXA_UNIT "dsiocgen"

namespace vexa {

namespace {

enum : std::uint16_t {
    kErrBadSize = 1107,
    kErrDepth = 1536,
};

// The states of the segment, in the order their parameters are written.
enum : std::uint32_t {
    // step() moves through these one at a time. A state whose parameter does not apply to the
    // image adds no bytes but still moves on, so the order here is the order in the segment.
    kStepSize,
    kStepEncoding,
    kStepIdeSize,
    kStepExternalAlgorithm,
    kStepBandImage,
    kStepIdeStructure,
    kStepSubsampling,
    kStepData,
    kStepEnd,
    kStepComplete,
};

// Begin Segment without a name, and Begin Image Content.
constexpr std::uint8_t kSegmentStart[] = {0x70, 0x00, 0x91, 0x01, 0xFF};

struct CompressionId {
    Compression kind;
    std::uint8_t id;
};
// The compressions the set carries.
constexpr CompressionId kCompressionIds[] = {
    {Compression::OrvMmr, 0x01}, {Compression::None, 0x03},  {Compression::Abic, 0x08},
    {Compression::GrayAbic, 0x0A}, {Compression::G4Mmr, 0x82}, {Compression::Jpeg, 0x83},
};

// Serves as both test and lookup: null means the segment cannot name this compression and another
// must be chosen.
const CompressionId* carried(Compression kind)
{
    for (const CompressionId& c : kCompressionIds)
        if (c.kind == kind)
            return &c;
    return nullptr;
}

bool keptJpegFrame(std::uint32_t frame)
{
    return (frame >= kJpegBaseline && frame <= kJpegProgressive) || frame == kJpegArithmeticExtended ||
           frame == kJpegArithmeticProgressive;
}

// The depths and colour spaces the set describes as they are.
bool keptColour(std::uint32_t bits, std::uint32_t space)
{
    return (bits == 1 && space == kColourBilevel) || (bits == 4 && space == kColourGrey16) ||
           (bits == 8 && space == kColourGrey256) ||
           (bits == 24 && (space == kColourRgb || space == kColourYCrCb || space == kColourYCbCr));
}

Compression kindOf(const EncDesc& e) { return e.compression() ? e.compression()->kind() : Compression::Default; }

// A description from its parts; the descriptor and colour are taken.
Error describe(CD* compression, ColInfo* colour, std::uint32_t lineOrder, std::uint32_t grayCode,
               std::uint32_t bitOrder, std::uint32_t subsampled, std::uint32_t negative, std::uint8_t count,
               const std::uint8_t depths[4], std::unique_ptr<EncDesc>& out)
{
    // Either pointer may be null because its allocation failed. Deleting null does nothing, so
    // whichever part does exist is freed and callers can pass fresh results without checking them.
    if (!compression || !colour) {
        delete compression;
        delete colour;
        return VEXA_ERROR(kErrNoMemory);
    }
    out.reset(new EncDesc(compression, colour, lineOrder, grayCode, bitOrder, subsampled, negative, 1,
                                         count, depths));
    if (!out) {
        delete compression;
        delete colour;
        return VEXA_ERROR(kErrNoMemory);
    }
    // From here the description owns both parts, so a refusal deletes nothing by hand. The refused
    // description stays in out, and callers must not use it after an error.
    if (isError(out->pendingError()) || !out->isValid())
        return VEXA_ERROR(kErrInvalidEncoding);
    return 0;
}

// The image's description brought to what a segment carries: top-down
// byte-aligned lines, one component (three 8-bit planes uncompressed
// excepted), bilevel set bits dark, grey and colour never negated (the set
// cannot say so), in a compression of the image's own or replaced below.
Error normalise(const EncDesc& own, CD* compression, std::unique_ptr<EncDesc>& out)
{
    std::uint32_t bits = own.bitsPerPixel();
    std::uint32_t space = own.colourSpace();
    const bool converted = !keptColour(bits, space);
    // A bilevel depth in another colour space stays 1 bit. An 8-bit image whose space is not 256
    // greys becomes 24-bit RGB, as does a 4-bit one that is not 16 greys. Any depth other than 1,
    // 4, 8 and 24 is refused.
    if (converted) {
        if (bits == 1) {
            space = kColourBilevel;
        } else if (bits == 4 || bits == 8 || bits == 24) {
            bits = 24;
            space = kColourRgb;
        } else {
            // describe() is not reached on this path, so the compression taken from the caller has
            // to be freed here.
            delete compression;
            return VEXA_ERROR(kErrBadValue);
        }
    }
    const Compression kind = compression ? compression->kind() : Compression::Default;
    std::uint8_t count = own.componentCount();
    std::uint8_t depths[4] = {own.depth(0), own.depth(1), own.depth(2), own.depth(3)};
    // Three planes survive only when nothing else has to change: uncompressed, not subsampled, 8
    // bits each and no colour conversion.
    const bool planes = count == 3 && kind == Compression::None && own.subsampled() == 0 && depths[0] == 8 &&
                        depths[1] == 8 && depths[2] == 8 && !converted;
    // Everything else with several components, or with none, is described as one component of the
    // full depth. Three 8-bit JPEG components, for example, become a single component of 24 bits.
    if (converted || (count > 1 && !planes) || count == 0) {
        count = 1;
        depths[0] = std::uint8_t(bits);
        depths[1] = depths[2] = depths[3] = 0;
    }
    const std::uint32_t subsampled = space == kColourYCrCb || space == kColourYCbCr ? own.subsampled() : 0;
    // An image without colour information gets a fresh one for its space. Otherwise a clone is
    // made, because describe() takes ownership and the image must keep its own.
    ColInfo* colour = converted || !own.colour() ? new ColInfo(space) : own.colour()->clone();
    // A line order of 0 is replaced by 1 and other values stay. Gray coding is kept only for
    // GrayAbic, and the negative flag is set for 1-bit data and cleared for all other depths.
    return describe(compression, colour, own.lineOrder() == 0 ? 1 : own.lineOrder(),
                    kind == Compression::GrayAbic ? own.grayCode() : 0, own.bitOrder(), subsampled, bits == 1 ? 1 : 0,
                    count, depths, out);
}

} // namespace

namespace {

ByteSrc* makeIocaGenerator(MOPipe* document, FaxOptions*, std::uint32_t)
{
    return new (std::nothrow) DsIocGen(document);
}

// The comma expression registers the maker while the program's static objects are initialised and
// then yields true. The constant exists only to make that call happen.
[[maybe_unused]] const bool kIocaGeneratorInstalled = (setGeneratorMaker(GeneratorKind::ioca, makeIocaGenerator), true);

} // namespace

DsIocGen::DsIocGen(MOPipe* document) : document_(document)
{
    // The constructor cannot return an error, so it is stored here. read() and seek() test
    // pending_ first and report it.
    if (!document_)
        pending_ = VEXA_ERROR(kErrBadArgument);
}

DsIocGen::~DsIocGen() = default;

void DsIocGen::put(std::initializer_list<std::uint8_t> bytes) { segment_.insert(segment_.end(), bytes); }

// High byte first: 3000 is 0x0BB8 and is written as 0B B8.
void DsIocGen::put16(std::uint32_t value) { put({std::uint8_t(value >> 8), std::uint8_t(value)}); }

// The image, how it is written, and the segment's first bytes.
Error DsIocGen::begin()
{
    Error chain = 0;
    if (VEXA_PASS(chain, raster::takeImage(*document_, image_, rotation_, VEXA_UNIT, __LINE__)))
        return chain;
    // Set before the image is looked at, so a document without one is not asked again. read() then
    // succeeds with no bytes, not even the segment's frame.
    started_ = true;
    if (!image_) {
        empty_ = true;
        return chain;
    }
    // The choices come before the first byte is queued, so an image that cannot be written fails
    // with nothing delivered.
    if (VEXA_PASS(chain, decide()))
        return chain;
    segment_.assign(std::begin(kSegmentStart), std::end(kSegmentStart));
    state_ = kStepSize;
    return chain;
}

Error DsIocGen::decide()
{
    Error chain = 0;
    ImageMetaobj& image = *image_;
    CodedSrc* coded = image.coded();
    const EncDesc* own = image.presentationEncoding();
    // Two descriptions matter here: the one the stored data were coded with, and the one the image
    // is to be presented in. The target is built from the second and later compared with the first
    // to see whether the stored bytes can be used.
    if (!coded || !coded->encoding() || !own)
        return VEXA_ERROR(kErrNoMemory);
    const EncDesc& stored = *coded->encoding();
    std::unique_ptr<EncDesc> target;
    if (VEXA_PASS(chain, normalise(*own, own->compression() ? own->compression()->clone() : nullptr, target)))
        return chain;
    const std::uint32_t bits = target->bitsPerPixel();

    // The compression written: the image's where the set carries it, else
    // the one of its depth.
    Compression kind = kindOf(*target);
    // The pointer can be used without a test because describe() refuses a description without a
    // compression.
    std::uint32_t frame = target->compression()->value();
    // JPEG data with a frame that cannot be kept go uncompressed when the low three bits of the
    // frame value are 3, and otherwise are coded again as arithmetic progressive.
    if (kind == Compression::Jpeg) {
        if (!keptJpegFrame(frame)) {
            if ((frame & 7) == 3)
                kind = Compression::None;
            else
                frame = kJpegArithmeticProgressive;
        }
    } else if (!carried(kind)) {
        switch (bits) {
        case 1: kind = Compression::G4Mmr; break;
        case 4: kind = Compression::None; break;
        case 8:
        case 24:
            kind = Compression::Jpeg;
            frame = kJpegArithmeticProgressive;
            break;
        default: return VEXA_ERROR(kErrDepth);
        }
    }
    std::int32_t width = 0, height = 0;
    if (VEXA_PASS(chain, image.queryImageSize(width, height)))
        return chain;
    const std::int32_t turn = raster::quarterTurns(rotation_);
    // Bilevel lines must fill whole bytes. A width of 1001 fails this test and forces recoding,
    // even when the compression already fits.
    const bool wholeBytes = bits != 1 || width % 8 == 0;
    // Rebuilds the target with another compression, and with another colour if one is given, which
    // it takes. A null colour keeps the present one, and depth 0 keeps the components. The default
    // of 2 for subsampled means no choice: the present value stays for JPEG and uncompressed data
    // and becomes 0 for the rest. The target is replaced only on success.
    auto retarget = [&](Compression k, std::uint32_t value, ColInfo* colour, std::uint8_t depth,
                        std::uint32_t subsampled = 2) {
        const std::uint8_t one[4] = {depth, 0, 0, 0};
        std::uint8_t same[4] = {target->depth(0), target->depth(1), target->depth(2), target->depth(3)};
        const bool newColour = colour != nullptr;
        ColInfo* c = newColour ? colour : target->colour()->clone();
        std::unique_ptr<EncDesc> next;
        Error e = describe(makeCD(k, value), c, target->lineOrder(), k == Compression::GrayAbic ? target->grayCode() : 0,
                           target->bitOrder(),
                           subsampled < 2 ? subsampled
                           : k == Compression::Jpeg || k == Compression::None ? target->subsampled()
                                                                              : 0,
                           target->negative(), newColour && depth ? 1 : target->componentCount(),
                           newColour && depth ? one : same, next);
        if (!isError(e))
            target = std::move(next);
        return e;
    };
    // The frame value means something only for JPEG, so other compressions are made with 0 and are
    // not compared by value.
    if (kind != kindOf(*target) || (kind == Compression::Jpeg && frame != target->compression()->value()))
        if (VEXA_PASS(chain, retarget(kind, kind == Compression::Jpeg ? frame : 0, nullptr, 0)))
            return chain;

    // The stored bytes go out as they are only if compression and description both match, lines
    // end on byte boundaries and the page is not turned. A turn cannot be applied to coded data,
    // so it always means decoding and coding again.
    const bool recompress = kindOf(stored) != kind || !(stored == *target) || !wholeBytes || turn != 0;
    if (recompress) {
        if (kind == Compression::Jpeg) {
            // What the JPEG coder takes: colour as luminance and chrominance,
            // two pixels sharing their chrominance; 16 greys as 256. Colour
            // goes in the order every JPEG decoder takes (blue difference
            // first): coded the other way round, other readers showed the
            // chrominance exchanged.
            if (!keptJpegFrame(frame) || frame == kJpegExtended || frame == kJpegProgressive)
                frame = kJpegArithmeticProgressive;
            if (bits == 24 && VEXA_PASS(chain, retarget(kind, frame, new ColInfo(kColourYCbCr), 0, 1)))
                return chain;
            if (bits == 4 && target->colourSpace() == kColourGrey16 &&
                VEXA_PASS(chain, retarget(kind, frame, new ColInfo(kColourGrey256), 8)))
                return chain;
            // The colour changes above already carry the new frame, so this catches images whose
            // colour stayed as it was, such as 256 greys.
            if (frame != target->compression()->value() && VEXA_PASS(chain, retarget(kind, frame, nullptr, 0)))
                return chain;
        } else if (kind == Compression::Abic || kind == Compression::GrayAbic) {
            // There is no ABIC coder: the data go uncompressed.
            VEXA_PASS(warnings_, makeWarning(kErrReplaced, VEXA_UNIT, __LINE__));
            kind = Compression::None;
            if (VEXA_PASS(chain, retarget(kind, 0, nullptr, 0)))
                return chain;
        }
        ByteSrc* recoded = nullptr;
        if (VEXA_PASS(chain, raster::recode(image, *target, turn, recoded, VEXA_UNIT, __LINE__, bits == 1 ? 8 : 1)))
            return chain;
        // made_ owns the recoded source while data_ only points at what is to be read: either that
        // source or the image's own coded data. The owner must therefore outlive every use of
        // data_.
        made_.reset(recoded);
        data_ = recoded;
        // The segment describes the data as the coder made them.
        if (auto* madeCoded = dynamic_cast<CodedSrc*>(recoded); madeCoded && madeCoded->encoding()) {
            EncDesc* copy = nullptr;
            if (VEXA_PASS(chain, madeCoded->encoding()->clone(copy)))
                return chain;
            target.reset(copy);
        }
    } else {
        data_ = coded;
    }
    // The source may already have been read from, so it is brought back to its start before the
    // first data parameter.
    std::int32_t at = 0;
    if (VEXA_PASS(chain, data_->seek(0, kSeekStart, at)))
        return chain;

    Resolution xRes = image.dataXResolution(), yRes = image.dataYResolution();
    // After a quarter turn the lines run along the old height, so sizes and resolutions change
    // places together. This comes before the padding, which must apply to the width as written.
    if (turn == 90 || turn == 270) {
        std::swap(width, height);
        std::swap(xRes, yRes);
    }
    // A width of 1001 becomes 1008, that is 126 bytes. Data passed through already have a multiple
    // of 8 and do not change.
    if (target->bitsPerPixel() == 1)
        width = (width + 7) / 8 * 8;
    const auto perTenInches = [](const Resolution& r) {
        // Resolutions are written as dots per ten inches, so 300 per inch becomes 3000. A value
        // that rounds to 0 is refused below.
        return std::llround(double(r.convert(kUnitInch).value()) * 10);
    };
    const long long x = perTenInches(xRes), y = perTenInches(yRes);
    // Sizes and resolutions are two bytes each: what does not fit is refused
    // rather than written as another image.
    if (width > 0xFFFF || height > 0xFFFF || x < 1 || x > 0xFFFF || y < 1 || y > 0xFFFF)
        return VEXA_ERROR(kErrBadSize);
    width_ = width;
    height_ = height;
    xUnits_ = std::uint32_t(x);
    yUnits_ = std::uint32_t(y);
    compressionId_ = carried(kindOf(*target)) ? carried(kindOf(*target))->id : 0x03;
    // Bytes in one plane, worked out in 64 bits so that large images do not overflow. At 100 by 50
    // pixels of 24 bits, a line takes 300 bytes, the image 15000 and each plane 5000.
    if (target->componentCount() == 3)
        bandSize_ = (std::uint64_t(target->bitsPerPixel()) * std::uint32_t(width_) + 7) / 8 * std::uint32_t(height_) / 3;
    written_ = std::move(target);
    // The image receives a separate clone, so written_ stays under this object's control for all
    // later steps.
    EncDesc* described = nullptr;
    if (VEXA_PASS(chain, written_->clone(described)))
        return chain;
    image.replaceEncoding(described);
    return chain;
}

// One parameter, or one piece of the image data.
Error DsIocGen::step()
{
    // Needs written_, so begin() must have succeeded. Each call adds at most one parameter and
    // moves to the next state, except in the data state, which lasts until stepData() leaves it.
    const EncDesc& e = *written_;
    const std::uint32_t bits = e.bitsPerPixel();
    switch (state_) {
    case kStepSize:
        // The second byte is the length of what follows: one zero byte and four two-byte values
        // make 9.
        put({0x94, 0x09, 0x00});
        put16(xUnits_);
        put16(yUnits_);
        put16(std::uint32_t(width_));
        put16(std::uint32_t(height_));
        state_ = kStepEncoding;
        return 0;
    case kStepEncoding:
        // The flag is the reverse of bitOrder(): nonzero is written as 0 and zero as 1.
        put({0x95, 0x03, compressionId_, 0x01, std::uint8_t(e.bitOrder() ? 0x00 : 0x01)});
        state_ = kStepIdeSize;
        return 0;
    case kStepIdeSize:
        if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
            return VEXA_ERROR(kErrBadSize);
        put({0x96, 0x01, std::uint8_t(bits)});
        state_ = kStepExternalAlgorithm;
        return 0;
    case kStepExternalAlgorithm:
        if (kindOf(e) == Compression::Jpeg)
            put({0x9F, 0x0A, 0x10, 0x00, 0x83, 0x00, 0x00, 0x00, std::uint8_t(e.compression()->value()), 0x00, 0x00,
                 0x00});
        state_ = kStepBandImage;
        return 0;
    case kStepBandImage:
        if (e.componentCount() == 3)
            put({0x98, 0x04, 0x03, 0x08, 0x08, 0x08});
        state_ = kStepIdeStructure;
        return 0;
    case kStepIdeStructure:
        // Bilevel data need no structure. The length covers five fixed bytes and the component
        // depths: 5 + 3 = 8 for colour, 5 + 1 = 6 for grey. Both numbers must change together with
        // the bytes put below.
        if (bits > 3) {
            std::uint8_t format = 0;
            switch (e.colourSpace()) {
            case kColourGrey16:
            case kColourGrey256:
            case kColourYCrCb: format = 0x02; break;
            case kColourRgb: format = 0x01; break;
            case kColourYCbCr: format = 0x12; break;
            default: return VEXA_ERROR(kErrBadValue);
            }
            put({0x9B, std::uint8_t(bits == 24 ? 0x08 : 0x06), std::uint8_t(e.grayCode() ? 0x40 : 0x00), format, 0x00,
                 0x00, 0x00});
            if (bits == 24)
                put({0x08, 0x08, 0x08});
            else
                put({std::uint8_t(bits)});
        }
        state_ = kStepSubsampling;
        return 0;
    case kStepSubsampling:
        // This parameter has a two-byte code and a two-byte length, here 4 for the four bytes that
        // follow.
        if (e.subsampled())
            put({0xFE, 0xCE, 0x00, 0x04, 0x01, 0x02, 0x02, 0x01});
        state_ = kStepData;
        return 0;
    case kStepData: return stepData();
    case kStepEnd:
        // Closes the image content first and the segment second, the reverse of the order in which
        // kSegmentStart opened them.
        put({0x93, 0x00, 0x71, 0x00});
        state_ = kStepComplete;
        return 0;
    default: return 0;
    }
}

// The data in parameters of at most the data limit; three planes each in
// parameters of their own, numbered.
Error DsIocGen::stepData()
{
    Error chain = 0;
    const bool bands = written_->componentCount() == 3;
    if (written_->componentCount() != 1 && !bands)
        return VEXA_ERROR(kErrBadValue);
    std::int32_t want = kDataLimit;
    std::uint32_t band = 0;
    if (bands) {
        // The plane number follows from the bytes already written. With planes of 5000 bytes, 0 to
        // 4999 give band 1, 5000 gives band 2 and 15000 gives 4, which ends the data. An empty
        // plane gives 4 at once and avoids a division by zero.
        band = bandSize_ ? std::uint32_t(bandWritten_ / bandSize_ + 1) : 4;
        if (band > 3) {
            state_ = kStepEnd;
            return 0;
        }
        // A parameter stops at the end of its plane, since it can carry only one band number.
        want = std::int32_t(std::min<std::uint64_t>(bandSize_ - bandWritten_ % bandSize_, kDataLimit));
    }
    const std::size_t header = bands ? 7 : 4;
    const std::size_t at = segment_.size();
    // Room for the header is left in front and the data are read straight in behind it. The header
    // is filled in afterwards, when the real length is known.
    segment_.resize(at + header + std::size_t(want));
    // A source may give fewer bytes than asked before its end: only a read
    // of none ends the data.
    std::int32_t got = 0;
    while (got < want) {
        std::int32_t n = 0;
        if (VEXA_PASS(chain, data_->read(segment_.data() + at + header + got, want - got, n))) {
            // Removes the unfinished parameter, so no header without contents stays queued.
            segment_.resize(at);
            return chain;
        }
        if (n <= 0)
            break;
        got += n;
    }
    // Cuts off the unused room. When nothing was read the header goes too, so data that end
    // exactly on the limit are not followed by an empty parameter.
    segment_.resize(at + (got > 0 ? header + std::size_t(got) : 0));
    if (got > 0) {
        std::uint8_t* h = segment_.data() + at;
        // The length also covers the three band bytes: 5000 bytes of a plane give 5003, or 0x138B,
        // written as 13 8B. Only 16 bits are stored, so kDataLimit must not exceed 65532.
        const std::uint32_t length = std::uint32_t(got) + (bands ? 3 : 0);
        h[0] = 0xFE;
        h[1] = bands ? 0x9C : 0x92;
        h[2] = std::uint8_t(length >> 8);
        h[3] = std::uint8_t(length);
        if (bands) {
            h[4] = std::uint8_t(band);
            h[5] = h[6] = 0;
        }
    }
    bandWritten_ += std::uint64_t(got);
    // A short piece means the source has ended. A full one leaves the state alone, and the next
    // call finds out whether more follows.
    if (got < want)
        state_ = kStepEnd;
    return chain;
}

Error DsIocGen::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    // Once begin() or step() has failed, later calls return the same error and deliver nothing
    // more.
    if (isError(pending_))
        return pending_;
    if (count <= 0)
        return warnings_;
    if (!buffer)
        return VEXA_ERROR(kErrBadArgument);
    // The image is fetched and any recoding is set up at the first read that asks for bytes, not
    // at construction.
    if (!started_) {
        if (Error e = begin(); isError(e)) {
            pending_ = e;
            return pending_;
        } else if (e) {
            VEXA_PASS(warnings_, e);
        }
    }
    if (empty_)
        return warnings_;
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Queued bytes are copied out first, and the next piece is made only if the caller still has
    // room. step() is therefore reached only with segment_ empty, so no more than one piece is
    // held in memory however long the image is.
    for (;;) {
        const std::size_t n = std::min(segment_.size() - sent_, std::size_t(count - delivered));
        if (n > 0)
            std::memcpy(out + delivered, segment_.data() + sent_, n);
        sent_ += n;
        delivered += std::int32_t(n);
        if (sent_ == segment_.size()) {
            segment_.clear();
            sent_ = 0;
        }
        // In the complete state the closing bytes may still be queued; they go out over as many
        // reads as needed. After that, reads succeed with 0 bytes, which marks the end.
        if (delivered == count || state_ == kStepComplete)
            return warnings_;
        // delivered keeps the count of bytes copied before the failure, so an error can come back
        // together with data.
        if (Error e = step(); isError(e)) {
            pending_ = e;
            return pending_;
        }
    }
}

Error DsIocGen::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    position = 0;
    if (isError(pending_))
        return pending_;
    // Only a return to the start is possible, because the segment is produced on the way and not
    // stored.
    if (offset != 0 || origin != kSeekStart)
        return VEXA_ERROR(kErrBadArgument);
    // Nothing has been produced yet, or there is nothing to produce, so the position is already 0.
    if (!started_ || empty_)
        return 0;
    // The image and its data are kept; the data are read again from their
    // start, so the replay gives the same bytes.
    Error chain = 0;
    std::int32_t at = 0;
    if (VEXA_PASS(chain, data_->seek(0, kSeekStart, at)))
        return chain;
    // begin() is not run again: sizes, compression and description stay as decided. The counters
    // must go back together with the state, or the planes would be numbered from where the last
    // pass stopped.
    segment_.assign(std::begin(kSegmentStart), std::end(kSegmentStart));
    sent_ = 0;
    bandWritten_ = 0;
    state_ = kStepSize;
    return chain;
}

ByteSrc* DsIocGen::clone()
{
    // The copy gets its own rewound document and makes its own choices at its first read, so it
    // starts at the first byte however far this object has been read.
    std::unique_ptr<MOPipe> pipe(document_ ? document_->clone() : nullptr);
    std::int32_t at = 0;
    if (!pipe || isError(pipe->seek(0, kSeekStart, at))) {
        VEXA_ERROR(kErrNoMemory);
        return nullptr;
    }
    auto* copy = new (std::nothrow) DsIocGen(pipe.get());
    if (!copy) {
        VEXA_ERROR(kErrNoMemory);
        return nullptr;
    }
    // The pipe is given up only now that the new object owns it. Until here a failure frees it
    // through the unique_ptr.
    pipe.release();
    return copy;
}

} // namespace vexa
