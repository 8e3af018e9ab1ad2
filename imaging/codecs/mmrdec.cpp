// imaging/codecs/mmrdec.cpp — the bilevel line decoder: coded bytes in
// 32 KiB portions through the decoding kernel to raster lines or run-end
// records, with vertical reduction, width probing and positioning.

#include "imaging/codecs/bilevel.h"

#include <algorithm>
#include <new>

#undef VEXA_UNIT
// Decodes a bilevel stream strictly forward, holding one portion of coded bytes in input_ at a
// time. The constructor validates, probes the width if needed, settles the reduction, sets up the
// kernel and rewinds; an early stop leaves its error in pending_. read() then alternates between
// fill() and the kernel's run(), steered by status_ and needInput_. seek() goes forward by
// skipping lines and backward by restart() plus skipping. position_ counts bytes of delivered
// raster lines, even when the output is run records.
#define VEXA_UNIT "mmrdec"

namespace vexa {

namespace {

// Below a reduction's scale, so that 0.5 reduces by 2 and 0.33 by 3.
constexpr double kScaleSlack = 0.000005;

constexpr std::uint32_t kProbeLines = 256;

// These statuses end the image without an error; read() then answers 0 bytes and no error until a
// restart() sets status_ back.
bool isEnd(std::uint16_t status)
{
    return status == kBiEndOfData || status == kBiLinesDecoded || status == kBiLinesDelivered;
}

} // namespace

// Takes over coded, which the destructor deletes even if construction stopped early. kBilevelG4 is
// folded into kBilevelOrvMmr so that the later tests see one value for both.
MMRDec::MMRDec(ByteSrc* coded, std::uint32_t width, std::uint32_t height, const double* yScale,
               std::uint16_t alignment, std::uint32_t negate, std::int32_t algorithm, bool runs, bool reduce)
    : coded_(coded), algorithm_(algorithm == kBilevelG4 ? kBilevelOrvMmr : algorithm), runs_(runs), width_(width),
      height_(height), negate_(negate)
{
    if (!coded_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    // A null yScale means no reduction. An alignment of 0 would divide by zero in the line length
    // below.
    if ((yScale && *yScale == 0.0) || alignment == 0) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    const bool known = algorithm_ == kBilevelOrvMmr || algorithm_ == kBilevelG3Mh || algorithm_ == kBilevelG3Mr ||
                       algorithm_ == kBilevelTiff2 || algorithm_ == kBilevelAbic;
    if (!known) {
        pending_ = makeError(kErrBilevelData, VEXA_UNIT, __LINE__, kBiBadAlgorithm);
        return;
    }
    // No width, a width past the line buffers, or an ABIC line too narrow
    // for its template.
    if (width_ == 0 || width_ > BiKernel::kMaxWidth || (algorithm_ == kBilevelAbic && width_ < 3)) {
        pending_ = VEXA_ERROR(kErrBilevelWidth);
        return;
    }
    input_ = bilevel::allocate<std::uint8_t>((kPortion));
    if (!input_) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    const std::uint32_t packed = (width_ + 7) / 8;
    // Rounds the packed line up to the alignment: width 1001 packs into 126 bytes, and alignment 4
    // makes that 4 * 32 = 128.
    bytesPerLine_ = alignment * ((packed + alignment - 1) / alignment);

    // A width that is a multiple of 8 equals its rounded form, so there is nothing to probe.
    // probeWidth() also returns true when it fails itself, which is why pending_ has to be tested
    // afterwards.
    if (width_ % 8 != 0 && algorithm_ != kBilevelAbic)
        widened_ = !probeWidth();
    if (pending_)
        return;

    std::uint32_t outHeight = height_;
    if (reduce && yScale && *yScale < 1.0 && height_ > 0) {
        // Truncated to a whole factor: 0.4 gives 1 / 0.399995 = 2.50003, hence 2.
        reduction_ = static_cast<std::uint32_t>(1.0 / (*yScale - kScaleSlack));
        if (reduction_ < 1)
            reduction_ = 1;
        outHeight = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(height_ * (1.0 / reduction_)));
        // The scale really reached, not the one asked for: 1001 lines reduced by 2 become 500, so
        // scale_ is 500 / 1001, about 0.4995. One line reduced by 2 would come to 0 and is held at
        // 1.
        scale_ = static_cast<double>(outHeight) / height_;
    }
    extent_ = Rect{0, static_cast<std::int32_t>(width_), 0, static_cast<std::int32_t>(outHeight)};

    kernel_ = new (std::nothrow) BiKernel;
    BiKernel::Setup setup;
    setup.algorithm = algorithm_;
    // Only the decoding width is widened, 1001 to 1008 for example; outputWidth keeps the caller's
    // width, so the padding pixels stay outside the image.
    setup.width = widened_ ? (width_ + 7) & ~7u : width_;
    setup.outputWidth = width_;
    setup.bytesPerLine = bytesPerLine_;
    setup.reduction = reduction_;
    // For ABIC the height is not passed on as a limit; read() and seek() leave out their height
    // checks for it as well.
    setup.lines = algorithm_ == kBilevelAbic ? 0 : height_;
    setup.wanted = algorithm_ == kBilevelAbic ? 0 : outHeight;
    setup.runs = runs_;
    setup.negate = negate_ != 0;
    if (!kernel_ || !kernel_->init(setup)) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    // Has to follow the kernel's set-up, which restart() resets, and it also rewinds the source
    // that probeWidth() may have read from.
    if (Error e = restart())
        pending_ = VEXA_SITE(e);
}

MMRDec::~MMRDec()
{
    delete kernel_;
    bilevel::release(input_);
    delete coded_;
}

// Decodes the image's first lines at its given width; false when the data
// turn out to be coded at the width rounded up to a byte. A width that is
// wrong shows within a line or two; the first lines suffice, so that the
// image is not decoded twice.
bool MMRDec::probeWidth()
{
    BiKernel probe;
    BiKernel::Setup setup;
    setup.algorithm = algorithm_;
    setup.width = width_;
    setup.outputWidth = width_;
    setup.bytesPerLine = bytesPerLine_;
    setup.lines = std::min(height_, kProbeLines);
    // The verdict rests on an error status, so a bad code must not be recovered from here; the
    // lines themselves are not wanted.
    setup.recover = false;
    setup.discard = true;
    if (!probe.init(setup)) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return true;
    }
    std::int32_t at = 0;
    // Tested with isError() rather than for non-zero, so that a mere warning does not end the
    // probe.
    if (Error e = coded_->seek(0, kSeekStart, at); isError(e)) {
        pending_ = VEXA_SITE(e);
        return true;
    }
    std::uint16_t status = kBiNeedInput;
    while (status == kBiNeedInput || status == kBiStarted) {
        std::int32_t got = 0;
        if (Error e = coded_->read(input_, kPortion, got); isError(e)) {
            pending_ = VEXA_SITE(e);
            return true;
        }
        if (got <= 0)
            probe.endOfInput();
        else if (isBiError(probe.feed(input_, static_cast<std::uint32_t>(got))))
            return false;
        probe.setOutput(nullptr, 0);
        status = probe.run();
    }
    // For kBilevelTiff2, running out of input is no sign of a wrong width.
    return !isBiError(status) || (algorithm_ == kBilevelTiff2 && status == kBiNoInput);
}

Error MMRDec::restart()
{
    kernel_->reset();
    status_ = kBiStarted;
    // Makes the next read() call fill() first, so that decoding starts with bytes from the rewound
    // source and not with what input_ still holds.
    needInput_ = true;
    position_ = 0;
    std::int32_t at = 0;
    Error e = coded_->seek(0, kSeekStart, at);
    return isError(e) ? VEXA_SITE(e) : 0;
}

Error MMRDec::fill()
{
    std::int32_t got = 0;
    if (Error e = coded_->read(input_, kPortion, got); isError(e))
        return VEXA_SITE(e);
    if (got <= 0) {
        // The kernel has to be told of the end, or it could not tell an exhausted source from a
        // portion still to come.
        kernel_->endOfInput();
        return 0;
    }
    kernel_->feed(input_, static_cast<std::uint32_t>(got));
    return 0;
}

Error MMRDec::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (pending_ && isError(pending_))
        return pending_;
    if (!buffer || count < 0)
        return VEXA_ERROR(kErrBadArgument);
    // After the end or a data error, further reads deliver 0 bytes without an error; the error
    // itself came with the read that met it.
    if (isEnd(status_) || isBiError(status_) || count == 0 || (height_ == 0 && algorithm_ != kBilevelAbic))
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::uint32_t recoveriesBefore = kernel_->recoveries();
    const std::uint32_t linesBefore = kernel_->linesDelivered();
    Error result = 0;
    for (;;) {
        if (needInput_) {
            // needInput_ stays true on failure, so a later read() tries the source again. Bytes
            // delivered before it are still added to position_.
            if (Error e = fill()) {
                result = e;
                break;
            }
            needInput_ = false;
        }
        // Each pass continues behind what is already written: with count 1000 and 600 bytes
        // produced before kBiNeedInput, the next pass gets out + 600 and room for 400.
        kernel_->setOutput(out + delivered, static_cast<std::uint32_t>(count - delivered));
        const std::uint16_t status = kernel_->run();
        delivered += static_cast<std::int32_t>(kernel_->produced());
        status_ = status;
        if (status == kBiNeedInput) {
            needInput_ = true;
            continue;
        }
        if (isBiError(status))
            result = makeError(kErrBilevelData, VEXA_UNIT, __LINE__, status);
        break;
    }
    // Record bytes say nothing about the raster position, so the lines count instead: 3 lines of
    // 128 bytes add 384, however long their records are.
    if (runs_)
        position_ += static_cast<std::int32_t>((kernel_->linesDelivered() - linesBefore) * bytesPerLine_);
    else
        position_ += delivered;
    // Damaged codes the kernel got past give a warning beside the delivered data; an error already
    // found takes precedence.
    if (!result && kernel_->recoveries() != recoveriesBefore)
        result = makeWarning(kErrBilevelData, VEXA_UNIT, __LINE__, kBiBadCode);
    return result;
}

Error MMRDec::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    position = position_;
    if (pending_ && isError(pending_))
        return pending_;
    // From the current position only offset 0 is accepted, as a query for position_; any real move
    // has to be given from the start.
    if (origin == kSeekCurrent) {
        if (offset != 0) {
            VEXA_DIAGNOSE();
            return VEXA_ERROR(kErrBadArgument);
        }
        return 0;
    }
    if (origin != kSeekStart) {
        VEXA_DIAGNOSE();
        return VEXA_ERROR(kErrBadArgument);
    }
    if (offset < 0)
        return VEXA_ERROR(kErrBadArgument);
    if (offset == position_)
        return 0;
    std::uint32_t skip = 0;
    // The kernel cannot go back, so an earlier target is reached from the first line, with skip
    // counted from 0 instead of from position_.
    if (offset < position_) {
        if (Error e = restart())
            return e;
        skip = static_cast<std::uint32_t>(offset) / bytesPerLine_;
    } else {
        // In 64 bits, since height times line length can pass 32. With 500 lines of 128 bytes the
        // limit is 64000: offset 63872, the last line, is accepted and 64000 refused.
        const std::int64_t limit = std::int64_t(extent_.height) * bytesPerLine_;
        if (algorithm_ != kBilevelAbic && offset >= limit)
            return VEXA_ERROR(kErrBadArgument);
        skip = static_cast<std::uint32_t>(offset - position_) / bytesPerLine_;
    }
    // skip counts delivered lines while the kernel skips coded ones: going from 2560 back to 1280
    // with 128-byte lines and a reduction of 2 skips 10 * 2 = 20 from the start.
    kernel_->skipLines(skip * reduction_);
    position_ = offset;
    position = offset;
    return 0;
}

ByteSrc* MMRDec::clone()
{
    VEXA_DIAGNOSE();
    return nullptr;
}

} // namespace vexa
