// imaging/rasterformats/jfif/jpggen.cpp — the JFIF writer.

#include "imaging/rasterformats/jfif/jpggen.h"

#include "imaging/api/colinfo.h"
#include "imaging/codecs/cd.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/mopipe.h"
#include "imaging/rasterformats/jfif/jfif.h"
#include "imaging/rasterformats/rastergen.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#undef VEXA_UNIT
// Turns a document's image into a complete JFIF byte stream held in memory, then serves reads and
// seeks from it. The public constructor runs build, which takes the image, asks targetEncoding
// whether its encoding already suits, recodes the data if needed, swaps the encoder's opening
// bytes for a JFIF header and stores the result in a File. Clones share that File through file_
// but read through an output_ of their own. Whatever build returns stays in pending_, which read
// and seek test before they touch output_.
#define VEXA_UNIT "dsjpggen"

namespace vexa {

using namespace raster;

namespace {


// What the toolkit's JPEG encoder begins its output with: SOI and a comment
// segment with its maker's word. The JFIF header takes its place.
constexpr std::uint8_t kEncoderStart[10] = {0xFF, kJpegSoi, 0xFF, 0xFE, 0x00, 0x06, 'O', 'R', 'V', 0x01};
constexpr std::size_t kJfifHeaderSize = 20;

ByteSrc* makeJpgGenerator(MOPipe* document, FaxOptions*, std::uint32_t)
{
    return new (std::nothrow) DsJpgGen(document);
}

// The comma expression registers the maker while statics are initialised; the constant exists only
// to make that call happen.
[[maybe_unused]] const bool kJpegGeneratorInstalled = (setGeneratorMaker(GeneratorKind::jpeg, makeJpgGenerator), true);

bool isPalette(std::uint32_t space) { return space >= kColourFixed16 && space <= kColourCustom; }

// The encoding JFIF holds for an image of this encoding: baseline JPEG of
// 8-bit grey or 24-bit YCbCr, top-down, most significant bit first, not
// negated. Null (and success) when the image's own encoding is that already.
Error targetEncoding(const EncDesc& source, EncDesc*& target, Error& warnings)
{
    target = nullptr;
    const std::uint32_t bits = source.bitsPerPixel();
    const std::uint32_t space = source.colourSpace();
    const CD* cd = source.compression();
    const bool baseline = cd && cd->kind() == Compression::Jpeg && cd->value() == kJpegBaseline;
    // These starting values serve the depths not named below: a 16-bit image keeps depth 24 and
    // convert true, and so becomes YCbCr. 1 and 4 bits are widened to grey; at 8 and 24 bits the
    // colour is converted only when it is not grey or YCbCr already.
    std::uint8_t depth = 24;
    bool convert = true;
    if (bits == 1 || bits == 4) {
        depth = 8;
    } else if (bits == 8) {
        depth = 8;
        convert = space != kColourGrey256;
    } else if (bits == 24) {
        convert = space != kColourYCbCr;
    }
    // One mismatch is enough to code the image again. 8-bit grey in another compression has
    // convert false and baseline false: it keeps its colour and changes only its coding.
    const bool changed = convert || !baseline || source.lineOrder() == 0 || source.grayCode() != 0 ||
                         source.componentCount() != 1 || source.bitOrder() == 0 || source.negative() != 0;
    if (!changed)
        return 0;
    // A palette's colours do not survive in grey: the file is still written.
    if (isPalette(space) && depth == 8)
        passOn(warnings, makeWarning(kErrReplaced, VEXA_UNIT, __LINE__), VEXA_UNIT, __LINE__);
    CD* jpeg = makeCD(Compression::Jpeg, kJpegBaseline);
    ColInfo* colour = nullptr;
    if (convert) {
        colour = new ColInfo(depth == 8 ? kColourGrey256 : kColourYCbCr);
    } else if (source.colour()) {
        colour = source.colour()->clone();
    }
    if (!jpeg || !colour) {
        delete jpeg;
        delete colour;
        return VEXA_ERROR(kErrNoMemory);
    }
    const std::uint8_t depths[4] = {depth, 0, 0, 0};
    // The encoder takes colour as groups of two luminance samples and one
    // pair of chrominance samples.
    const std::uint32_t subsampled = depth == 24 ? 1 : 0;
    // target takes over jpeg and colour, so a failure after this deletes target alone.
    target = new EncDesc(jpeg, colour, 1, 0, 1, subsampled, 0, source.lineAlignment(), 1, depths);
    if (!target)
        return VEXA_ERROR(kErrNoMemory);
    if (isError(target->pendingError()) || !target->isValid()) {
        delete target;
        target = nullptr;
        return VEXA_ERROR(kErrInvalidEncoding);
    }
    return 0;
}

std::uint16_t wholeDotsPerInch(const Resolution& r)
{
    // 118.11 dots per centimetre come to 299.9994 per inch and are written as 300; cutting off the
    // fraction would give 299.
    return static_cast<std::uint16_t>(static_cast<std::int64_t>(std::lround(r.convert(kUnitInch).value())));
}

void putJfifHeader(std::vector<std::uint8_t>& out, const ImageMetaobj& image)
{
    const std::uint16_t x = wholeDotsPerInch(image.dataXResolution()), y = wholeDotsPerInch(image.dataYResolution());
    // 0x0010 is the segment's length, 16, which counts its own two bytes but not the marker; SOI
    // and the marker bring the header to 20 bytes. The 0x01 before the densities means dots per
    // inch, so x and y must be in that unit: 300 goes out as 0x01 0x2C.
    const std::uint8_t header[kJfifHeaderSize] = {
        0xFF, kJpegSoi, 0xFF, kJpegApp0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x02, 0x01,
        std::uint8_t(x >> 8), std::uint8_t(x), std::uint8_t(y >> 8), std::uint8_t(y), 0x00, 0x00};
    out.insert(out.end(), header, header + kJfifHeaderSize);
}

} // namespace

struct DsJpgGen::File {
    std::unique_ptr<ImageMetaobj> image;
    std::unique_ptr<ByteSrc> output;   // null: the document held no image
};

DsJpgGen::DsJpgGen(MOPipe* document) : document_(document)
{
    if (!document_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    pending_ = build();
}

DsJpgGen::DsJpgGen(std::unique_ptr<MOPipe> document, std::shared_ptr<const File> file, ByteSrc* output)
    : document_(std::move(document)), file_(std::move(file)), output_(output)
{
}

DsJpgGen::~DsJpgGen() = default;

Error DsJpgGen::build()
{
    auto file = std::make_shared<File>();
    Error chain = 0;
    std::int16_t rotation = 0;
    if (VEXA_PASS(chain, takeImage(*document_, file->image, rotation, VEXA_UNIT, __LINE__)))
        return chain;
    // file_ is a const view of the same object; the rest of build still fills it through file.
    file_ = file;
    if (!file->image)
        return chain;   // nothing to write: the writer holds no file
    ImageMetaobj& image = *file->image;
    const EncDesc* own = image.presentationEncoding();
    CodedSrc* data = image.coded();
    if (!own || !data || !data->encoding())
        return VEXA_ERROR(kErrNoMemory);
    EncDesc* adjusted = nullptr;
    Error warnings = 0;
    if (VEXA_PASS(chain, targetEncoding(*own, adjusted, warnings)))
        return chain;
    // A warning, such as the one for a lost palette, joins the chain without stopping the work;
    // read and seek refuse only when isError holds for pending_.
    VEXA_PASS(chain, warnings);
    std::unique_ptr<EncDesc> target(adjusted);
    const EncDesc& wanted = target ? *target : *own;
    std::unique_ptr<ByteSrc> encoded;
    ByteSrc* from = data;
    // The stored data can be coded otherwise than the presentation encoding says, so it is their
    // own encoding that is compared. Even without a target, data that differ from own are recoded.
    if (!(*data->encoding() == wanted)) {
        ByteSrc* made = nullptr;
        if (VEXA_PASS(chain, recode(image, wanted, 0, made, VEXA_UNIT, __LINE__)))
            return chain;
        encoded.reset(made);
        from = made;
    }
    std::vector<std::uint8_t> coded;
    if (VEXA_PASS(chain, gather(*from, coded, VEXA_UNIT, __LINE__)))
        return chain;
    std::vector<std::uint8_t> bytes;
    // Only data that begin with exactly these ten bytes get the new header: 5000 coded bytes
    // become 5010, ten dropped and twenty put in front. Other data pass through byte for byte,
    // with whatever header they have.
    if (coded.size() >= sizeof kEncoderStart && std::memcmp(coded.data(), kEncoderStart, sizeof kEncoderStart) == 0) {
        putJfifHeader(bytes, image);
        bytes.insert(bytes.end(), coded.begin() + sizeof kEncoderStart, coded.end());
    } else {
        bytes = std::move(coded);
    }
    file->output.reset(memorySource(bytes));
    if (!file->output)
        return VEXA_ERROR(kErrNoMemory);
    output_.reset(file->output->clone());
    if (!output_)
        return VEXA_ERROR(kErrNoMemory);
    return chain;
}

Error DsJpgGen::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (isError(pending_))
        return pending_;
    // This test comes before the one for a file, so a read of 0 bytes is kErrBadArgument even when
    // the document held no image.
    if (count == 0 || !buffer)
        return VEXA_ERROR(kErrBadArgument);
    if (!output_)
        return VEXA_ERROR(kErrBadValue);
    return VEXA_SITE(output_->read(buffer, count, delivered));
}

Error DsJpgGen::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    position = 0;
    if (isError(pending_))
        return pending_;
    if (!output_)
        return VEXA_ERROR(kErrBadValue);
    return VEXA_SITE(output_->seek(offset, origin, position));
}

ByteSrc* DsJpgGen::clone()
{
    std::unique_ptr<MOPipe> pipe(document_ ? document_->clone() : nullptr);
    if (!pipe) {
        VEXA_ERROR(kErrNoMemory);
        return nullptr;
    }
    ByteSrc* output = nullptr;
    // A writer without a file has no output_, and its clone has none either; that is not a
    // failure.
    if (output_ && !(output = output_->clone())) {
        VEXA_ERROR(kErrNoMemory);
        return nullptr;
    }
    auto* copy = new (std::nothrow) DsJpgGen(std::move(pipe), file_, output);
    // On a null allocation the constructor has not run: output is still a bare pointer that must
    // be freed here, while pipe frees itself.
    if (!copy) {
        delete output;
        VEXA_ERROR(kErrNoMemory);
        return nullptr;
    }
    // The private constructor does not call build, so the outcome is carried over by hand. Without
    // this, a clone of a failed writer would report a missing file instead of the first error.
    copy->pending_ = pending_;
    return copy;
}

} // namespace vexa
