// imaging/codecs/encpipe.cpp — coded sources, bit order reversal and the
// decoding pipes.

#include "imaging/codecs/codedsrc.h"
#include "imaging/raster/colfilt.h"
#include "imaging/raster/raskern.h"
#include "imaging/raster/rasfilters.h"

#undef VEXA_UNIT
// Builds the chain that turns encoded bytes into raster lines. A pipe opens its coded source,
// wraps it in BitOrder when the description has bit order 0, and hands it to the decoder made by
// the compression. The raster pipe then stacks filters for colour, negation, mirroring, padding
// and line order, while the run pipe returns the bare decoder. Each wrapper owns what it wraps, so
// deleting the outermost object frees the whole chain. Constructors leave failures in pending_,
// which is why new objects are asked for pendingError before use.
#define VEXA_UNIT "encpipe"

namespace vexa {

namespace {

} // namespace

// --- CodedSrc ---

CodedSrc::CodedSrc(const EncDesc& encoding) { adopt(&encoding); }

CodedSrc::CodedSrc(const CodedSrc* upstream) { adopt(upstream ? upstream->encoding_ : nullptr); }

void CodedSrc::adopt(const EncDesc* encoding)
{
    if (!encoding) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    // When the clone fails it sets encoding_ to null, so the destructor and encoding() remain
    // usable.
    if (Error e = encoding->clone(encoding_))
        pending_ = codeOf(e) == kErrNoMemory ? VEXA_ERROR(kErrNoMemory) : VEXA_SITE(e);
}

CodedSrc::~CodedSrc() { delete encoding_; }

// --- EncSrcFwd ---

EncSrcFwd::EncSrcFwd(ByteSrc* inner, const EncDesc& encoding) : CodedSrc(encoding), inner_(inner)
{
    // An error already left by cloning the encoding is kept. Either way a null inner_ comes with
    // an error, which read and seek return.
    if (!inner_ && !isError(pending_))
        pending_ = VEXA_ERROR(kErrNoMemory);
}

EncSrcFwd::~EncSrcFwd() { delete inner_; }

Error EncSrcFwd::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    return inner_ ? inner_->read(buffer, count, delivered) : pending_;
}

Error EncSrcFwd::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    return inner_ ? inner_->seek(offset, origin, position) : pending_;
}

ByteSrc* EncSrcFwd::clone()
{
    // encoding() is null if its clone failed, and it is dereferenced below.
    if (!inner_ || !encoding())
        return nullptr;
    ByteSrc* inner = inner_->clone();
    if (!inner)
        return nullptr;
    auto* copy = new EncSrcFwd(inner, *encoding());
    if (!copy)
        delete inner;
    return copy;
}

// --- BitOrder ---

BitOrder::BitOrder(CodedSrc* upstream) : CodedSrc(upstream), upstream_(upstream) {}

BitOrder::~BitOrder() { delete upstream_; }

Error BitOrder::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (!upstream_)
        return pending_;
    // The test is isError, not nonzero: a result that isError does not count as an error lets the
    // bytes through, and the call then returns 0.
    if (Error e = upstream_->read(buffer, count, delivered); isError(e))
        return makeError(0, VEXA_UNIT, __LINE__, 0, e);
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // Reverses in place and touches just the bytes delivered, so the rest of the buffer is left
    // alone. For example, 0x01 becomes 0x80.
    for (std::int32_t i = 0; i < delivered; ++i)
        bytes[i] = kernel::kBitsReversed[bytes[i]];
    return 0;
}

Error BitOrder::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    // Reversal works inside each byte and moves none, so positions are the same as upstream.
    return upstream_ ? VEXA_SITE(upstream_->seek(offset, origin, position)) : pending_;
}

ByteSrc* BitOrder::clone()
{
    if (!upstream_)
        return nullptr;
    // The cast holds as long as each CodedSrc subclass returns a CodedSrc, or null, from clone.
    auto* inner = static_cast<CodedSrc*>(upstream_->clone());
    if (!inner)
        return nullptr;
    auto* copy = new BitOrder(inner);
    // If the allocation fails the constructor has not run, so inner still has to be freed here.
    if (!copy)
        delete inner;
    return copy;
}

// --- the pipes ---

Error EncPipe::openSource(CodedSrc*& source)
{
    source = openCodedSrc();
    if (!source)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = source->pendingError()) {
        delete source;
        source = nullptr;
        return VEXA_SITE(e);
    }
    // After this step decoders get the same bit order whichever way the image was stored.
    if (encoding_->bitOrder() == 0) {
        auto* reversed = new BitOrder(source);
        if (!reversed) {
            delete source;
            source = nullptr;
            return VEXA_ERROR(kErrNoMemory);
        }
        // From here deleting source also deletes the original source, which BitOrder owns.
        source = reversed;
        if (Error e = source->pendingError()) {
            delete source;
            source = nullptr;
            return VEXA_SITE(e);
        }
    }
    return 0;
}

Error EncPipe::openRasterPipe(EncPipe& pipe, RasFilt*& filter, double* xScale, double* yScale, const ColInfo* target,
                              std::uint32_t decodeOption, const std::uint32_t* size, std::uint16_t alignment)
{
    filter = nullptr;
    const EncDesc* encoding = pipe.encoding_;
    if (!encoding || !encoding->compression() || alignment == 0)
        return VEXA_ERROR(kErrBadArgument);
    const CD& compression = *encoding->compression();
    // With no target, the custom space stands in; it differs from kColourYCbCr, so such an image
    // is converted below.
    const std::uint32_t targetSpace = target ? target->colourSpace() : kColourCustom;

    CodedSrc* source = nullptr;
    if (Error e = pipe.openSource(source))
        return VEXA_SITE(e);
    RasFilt* decoder = nullptr;
    // The source is not deleted here on failure: the call is relied on to take it over in every
    // outcome.
    if (Error e = compression.createRasterDecoder(source, xScale, yScale, target, decodeOption, size, alignment,
                                                  decoder)) {
        delete decoder;
        return VEXA_SITE(e);
    }
    // Success without a decoder is an error here, while openRunPipe passes it on to its caller.
    if (!decoder)
        return VEXA_ERROR(kErrBadValue);
    if (Error e = decoder->pendingError()) {
        delete decoder;
        return VEXA_SITE(e);
    }
    // From here on an error return does not delete the chain; whatever filter then holds is the
    // caller's.
    filter = decoder;

    Error e = 0;
    // Luma-chroma output is converted unless the target asks for that very space.
    const ColInfo* decoded = filter->getColInfo();
    if (decoded && decoded->colourSpace() == kColourYCbCr && targetSpace != kColourYCbCr &&
        (e = stackFilter<YMN2YNM>(filter)) != 0)
        return VEXA_SITE(e);
    if (filter->isNegative() && (e = stackFilter<RasNeg>(filter)) != 0)
        return VEXA_SITE(e);
    if (encoding->mirrored() && (e = stackFilter<LRevFilt>(filter)) != 0)
        return VEXA_SITE(e);
    // Pads only when needed: 5 bytes at alignment 4 leave a remainder of 1 and get RasPad, 8 bytes
    // do not. It is stacked after LRevFilt, so it pads lines that are already reversed.
    std::uint32_t bytes = 0;
    filter->getBytesPerLine(bytes);
    if (bytes % alignment != 0 && (e = stackFilter<RasPad>(filter, alignment)) != 0)
        return VEXA_SITE(e);
    // Line order 0 means stored bottom-up. The flip goes on last, and a compressed image gets
    // RasRep beneath it; a temporary uncompressed description serves for the comparison.
    if (encoding->lineOrder() == 0) {
        CD* none = makeCD(Compression::None);
        if (!none)
            return VEXA_ERROR(kErrNoMemory);
        const bool compressed = compression != *none;
        delete none;
        if (compressed && (e = stackFilter<RasRep>(filter)) != 0)
            return VEXA_SITE(e);
        if ((e = stackFilter<WrFlip>(filter)) != 0)
            return VEXA_SITE(e);
    }
    return 0;
}

Error EncPipe::openRunPipe(EncPipe& pipe, RasFilt*& decoder, double* xScale, double* yScale, const ColInfo* target,
                           std::uint32_t decodeOption, const std::uint32_t* size, std::uint16_t alignment)
{
    decoder = nullptr;
    const EncDesc* encoding = pipe.encoding_;
    if (!encoding || !encoding->compression())
        return VEXA_ERROR(kErrBadArgument);
    // Run-end lines get no flip or mirror filter here, so such images are left to the raster pipe.
    if (encoding->lineOrder() == 0 || encoding->mirrored())
        return 0;
    CodedSrc* source = nullptr;
    if (Error e = pipe.openSource(source))
        return VEXA_SITE(e);
    Error e = encoding->compression()->createRunDecoder(source, xScale, yScale, target, decodeOption, size, alignment,
                                                        decoder);
    // Folds the decoder's own error into e, so one cleanup path serves both kinds of failure.
    if (!e && decoder)
        e = decoder->pendingError();
    if (e) {
        delete decoder;
        decoder = nullptr;
        return VEXA_SITE(e);
    }
    return 0;
}

} // namespace vexa
