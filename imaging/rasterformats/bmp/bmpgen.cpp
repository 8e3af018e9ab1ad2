// imaging/rasterformats/bmp/bmpgen.cpp — the bitmap writer.

#include "imaging/rasterformats/bmp/bmpgen.h"

#include "imaging/api/colinfo.h"
#include "imaging/codecs/cd.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/mopipe.h"
#include "imaging/rasterformats/bmp/bmpsig.h"
#include "imaging/rasterformats/rastergen.h"
#include "imaging/rasterformats/rasterio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#undef VEXA_UNIT
// Turns the one image taken from a document pipe into a complete bitmap file held in memory, then
// hands that file out as a byte source. All the work happens in the constructor: outputEncoding
// settles an encoding the format can hold, the image is recoded if its data differs or needs
// turning, and header, palette and data are joined in one buffer. Reads and seeks afterwards only
// move a position over that buffer. Clones share the buffer but keep their own position. The
// outcome of the build stays in pending_, and an error there makes every later read fail.
#define VEXA_UNIT "dsbmpgen"

namespace vexa {

using namespace raster;

namespace {

constexpr std::uint32_t kHeaderSize = 50;
constexpr std::uint32_t kInfoHeaderSize = 36;

ByteSrc* makeBmpGenerator(MOPipe* document, FaxOptions*, std::uint32_t)
{
    return new (std::nothrow) DsBmpGen(document);
}

// Registers the maker during static initialisation; the comma expression exists only to give the
// constant a value.
[[maybe_unused]] const bool kBmpGeneratorInstalled = (setGeneratorMaker(GeneratorKind::bmp, makeBmpGenerator), true);

// Anything but 4 or 8 falls to the 24-bit code, so callers must rule out 1 bit first, as
// outputEncoding does.
std::uint32_t runLengthCode(std::uint32_t bits) { return bits == 4 ? kRle4 : bits == 8 ? kRle8 : kRle24; }

// The encoding the file holds the image in, and the value of its compression
// field; null (and success) when the image's own encoding is that already.
Error outputEncoding(const EncDesc& source, EncDesc*& target, std::uint32_t& code, Error& warnings)
{
    target = nullptr;
    const std::uint32_t bits = source.bitsPerPixel();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return VEXA_ERROR(kErrBadEncoding);
    // Any of these properties off the file's fixed layout, such as lines not aligned to 4 bytes,
    // forces a new encoding even when the compression can stay.
    bool changed = source.lineOrder() != 0 || source.reservedValue() != 0 || source.grayCode() != 0 ||
                   source.componentCount() != 1 || source.lineAlignment() != 4 || source.bitOrder() == 0 ||
                   source.negative() != 0;
    const CD* cd = source.compression();
    const Compression kind = cd ? cd->kind() : Compression::Default;
    Compression written = kind;
    std::uint32_t value = cd ? cd->value() : 0;
    if (kind == Compression::None) {
        code = kRgb;
    } else if (kind == Compression::G3Mh) {
        code = kHuffman1D;
        // A non-zero value on this coding is reset to 0, which counts as a change and so leads to
        // a recode.
        changed = changed || value != 0;
        value = 0;
    } else if (kind == Compression::BmpRle && bits != 1) {
        code = runLengthCode(bits);
    } else {
        // DEFAULT asks for the format's own choice; anything else cannot be
        // written and is replaced, with a warning.
        if (kind != Compression::Default)
            passOn(warnings, makeWarning(kErrReplaced, VEXA_UNIT, __LINE__), VEXA_UNIT, __LINE__);
        // For example, a 1-bit G4 image becomes G3Mh with a warning, and an 8-bit one with no
        // compression set becomes BmpRle with code kRle8 and no warning.
        written = bits == 1 ? Compression::G3Mh : Compression::BmpRle;
        value = 0;
        code = bits == 1 ? kHuffman1D : runLengthCode(bits);
        changed = true;
    }
    // 24-bit pixels are stored blue first, so any other colour space needs converting even if
    // nothing else changed.
    const bool convert = bits == 24 && source.colourSpace() != kColourBgr;
    if (!changed && !convert)
        return 0;
    CD* compression = makeCD(written, value);
    ColInfo* colour = convert ? new ColInfo(kColourBgr) : source.colour() ? source.colour()->clone() : nullptr;
    if (!compression || !colour) {
        delete compression;
        delete colour;
        return VEXA_ERROR(kErrNoMemory);
    }
    const std::uint8_t depths[4] = {static_cast<std::uint8_t>(bits), 0, 0, 0};
    target = new EncDesc(compression, colour, 0, 0, 1, 0, 0, 4, 1, depths);
    if (!target)
        return VEXA_ERROR(kErrNoMemory);
    // Deleting target is enough here: it took over compression and colour when it was constructed.
    if (isError(target->pendingError()) || !target->isValid()) {
        delete target;
        target = nullptr;
        return VEXA_ERROR(kErrInvalidEncoding);
    }
    return 0;
}

void put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

// put16 keeps only the low 16 bits, so the low half goes first and the result is little-endian:
// 0x12345678 is stored as 78 56 34 12.
void put32(std::uint8_t* p, std::uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

// Per centimetre times 100, rounded: 300 dots per inch is 118.11 per centimetre and gives 11811.
std::uint32_t pelsPerMetre(const Resolution& r)
{
    return static_cast<std::uint32_t>(std::lround(r.convert(kUnitCentimetre).value() * 100));
}

} // namespace

// Filled once by build, then shared read-only between a generator and its clones.
struct DsBmpGen::File {
    std::vector<std::uint8_t> bytes;   // header, palette and data: the whole file
};

DsBmpGen::DsBmpGen(MOPipe* document) : document_(document)
{
    if (!document_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    pending_ = build();
}

// Used by clone: takes over a file already built, so build does not run again.
DsBmpGen::DsBmpGen(std::unique_ptr<MOPipe> document, std::shared_ptr<const File> file, std::int64_t position)
    : document_(std::move(document)), file_(std::move(file)), position_(position)
{
}

DsBmpGen::~DsBmpGen() = default;

Error DsBmpGen::build()
{
    auto file = std::make_shared<File>();
    // file_ is a const view of the same object; build goes on filling it through the local
    // pointer.
    file_ = file;
    Error chain = 0;
    std::unique_ptr<ImageMetaobj> held;
    std::int16_t rotation = 0;
    if (VEXA_PASS(chain, takeImage(*document_, held, rotation, VEXA_UNIT, __LINE__)) || !held)
        return chain;   // no image: a file of no bytes
    ImageMetaobj& image = *held;
    const EncDesc* own = image.presentationEncoding();
    CodedSrc* coded = image.coded();
    if (!own || !coded || !coded->encoding())
        return VEXA_ERROR(kErrNoMemory);
    EncDesc* adjusted = nullptr;
    std::uint32_t compression = 0;
    Error warnings = 0;
    if (VEXA_PASS(chain, outputEncoding(*own, adjusted, compression, warnings)))
        return chain;
    VEXA_PASS(chain, warnings);
    // Owns the adjusted encoding, if there is one; otherwise the image's own encoding is the
    // wanted one.
    std::unique_ptr<EncDesc> target(adjusted);
    const EncDesc& wanted = target ? *target : *own;
    const std::int32_t turn = quarterTurns(rotation);

    std::unique_ptr<ByteSrc> made;
    ByteSrc* from = coded;
    // The coded data may differ from the presentation encoding even when that needed no adjusting,
    // so the two are compared here. A turn forces a recode in any case.
    if (!(*coded->encoding() == wanted) || turn != 0) {
        ByteSrc* recoded = nullptr;
        if (VEXA_PASS(chain, recode(image, wanted, turn, recoded, VEXA_UNIT, __LINE__)))
            return chain;
        // made owns only a recoded source; the original still belongs to the image, so from must
        // not be deleted.
        made.reset(recoded);
        from = recoded;
    }
    // The data is collected whole before the header is written, because the header holds its size.
    std::vector<std::uint8_t> data;
    if (VEXA_PASS(chain, gather(*from, data, VEXA_UNIT, __LINE__)))
        return chain;

    const std::uint32_t bits = wanted.bitsPerPixel();
    std::vector<std::uint8_t> palette;
    if (bits <= 8 && wanted.colour()) {
        const std::uint8_t* rgb = nullptr;
        std::uint32_t entries = 0;
        if (VEXA_PASS(chain, wanted.colour()->getRGBPalette(rgb, entries)))
            return chain;
        // The run coding of two colours takes them the other way round;
        // uncompressed bits index the palette as it is (exchanged, every
        // outside reader and this toolkit's own showed them negated).
        const bool exchange = entries == 2 && compression == kHuffman1D;
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::uint8_t* e = rgb + 3 * (exchange ? 1 - i : i);
            // Palette entries go out as blue, green, red and a zero byte, from three-byte red,
            // green, blue input.
            palette.insert(palette.end(), {e[2], e[1], e[0], 0});
        }
    }

    std::int32_t width = 0, height = 0;
    if (VEXA_PASS(chain, image.queryImageSize(width, height)))
        return chain;
    std::uint32_t xPels = pelsPerMetre(image.dataXResolution()), yPels = pelsPerMetre(image.dataYResolution());
    // A quarter turn exchanges the sides, and the resolutions must follow: 2550 x 3300 is written
    // as 3300 x 2550.
    if (turn == 90 || turn == 270) {
        std::swap(width, height);
        std::swap(xPels, yPels);
    }
    // Bytes in a row padded to 32 bits: 2550 pixels of 1 bit give 2581 / 32 = 80 words, so 320
    // bytes. The size field may be 0 only for uncompressed data of exactly this size per row.
    const std::uint64_t padded = (std::uint64_t(bits) * std::uint32_t(width) + 31) / 32 * 4;
    const bool plainSize = compression == kRgb && data.size() == padded * std::uint32_t(height);
    const auto paletteEnd = std::uint32_t(kHeaderSize + palette.size());
    std::vector<std::uint8_t>& out = file->bytes;
    // Zero-filled first, so fields not set below, such as the reserved bytes 6 to 9, stay zero.
    out.assign(kHeaderSize, 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(&out[2], std::uint32_t(paletteEnd + data.size()));
    put32(&out[10], paletteEnd);
    put32(&out[14], kInfoHeaderSize);
    put32(&out[18], std::uint32_t(width));
    put32(&out[22], std::uint32_t(height));
    put16(&out[26], 1);
    put16(&out[28], bits);
    put32(&out[30], compression);
    put32(&out[34], plainSize ? 0 : std::uint32_t(data.size()));
    put32(&out[38], xPels);
    put32(&out[42], yPels);
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), data.begin(), data.end());
    return chain;
}

Error DsBmpGen::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (isError(pending_))
        return pending_;
    if (!buffer)
        return VEXA_ERROR(kErrBadArgument);
    const std::vector<std::uint8_t>& bytes = file_->bytes;
    // Limits the copy to what is left: at 90 of 100 bytes, a request for 32 delivers 10. A
    // negative count, or a position at the end, delivers 0 and succeeds.
    const auto n = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t(bytes.size()) - position_, 0, std::max(count, 0)));
    if (n > 0)
        std::memcpy(buffer, bytes.data() + position_, std::size_t(n));
    position_ += n;
    delivered = n;
    return 0;
}

Error DsBmpGen::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    const auto length = std::int64_t(file_ ? file_->bytes.size() : 0);
    std::int64_t to = position_;
    switch (origin) {
    case kSeekStart:
        // A negative offset from the start is an error, while the other origins clamp theirs to
        // the file.
        if (offset < 0)
            return VEXA_ERROR(kErrBadArgument);
        to = offset;
        break;
    case kSeekCurrent: to = position_ + offset; break;
    case kSeekEnd: to = length + offset; break;
    default: return VEXA_ERROR(kErrBadArgument);
    }
    // Keeps the position within the file, which read relies on. With 100 bytes, -10 from the end
    // gives 90, and +20 from there stops at 100.
    position_ = std::clamp<std::int64_t>(to, 0, length);
    position = static_cast<std::int32_t>(position_);
    return 0;
}

// The caller owns the copy, which starts at the current position; null means the document could
// not be cloned or memory ran out.
ByteSrc* DsBmpGen::clone()
{
    std::unique_ptr<MOPipe> pipe(document_ ? document_->clone() : nullptr);
    if (!pipe) {
        VEXA_ERROR(kErrNoMemory);
        return nullptr;
    }
    auto* copy = new (std::nothrow) DsBmpGen(std::move(pipe), file_, position_);
    if (!copy) {
        VEXA_ERROR(kErrNoMemory);
        return nullptr;
    }
    // The copying constructor leaves pending_ alone, so a failed build must be carried over for
    // the copy's reads to fail too.
    copy->pending_ = pending_;
    return copy;
}

} // namespace vexa
