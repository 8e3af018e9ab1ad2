// imaging/codecs/jpeg2ras.cpp — the JPEG decoder bridge: the codec
// library's pel output handed out as raster lines.
//
// The library writes whole reduced MCU rows into output buffers of at most
// 65,508 bytes; a colour line too long for that goes planar (one buffer a
// component, interleaved here), and lines too long for even one MCU row of
// them there get buffers of one MCU row. Every decoding step runs under one
// process-wide lock.

#include "imaging/codecs/jpeg2ras.h"

#include "imaging/jpeg/vexajpg.h"
#include "imaging/raster/colkern.h"
#include "imaging/raster/raskern.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>

#undef VEXA_UNIT
#define VEXA_UNIT "jpeg2ras"

namespace vexa {

namespace {

constexpr std::uint32_t kInputBytes = 0xFFDC;    // coded bytes a feed
constexpr std::uint32_t kOutputBytes = 65508;    // the most one output buffer holds

std::mutex& decodeLock()
{
    static std::mutex lock;
    return lock;
}

bool isOutOfMemory(std::uint32_t code)
{
    return code == 0x7030 || (code >= 0x7370 && code <= 0x7379) || code == 0x737B || code == 0x73D0 ||
           code == 0x7470 || code == 0xF37A;
}

std::uint32_t alignedUp(std::uint64_t bytes, std::uint16_t alignment)
{
    const std::uint64_t a = alignment ? alignment : 1;
    return static_cast<std::uint32_t>((bytes + a - 1) / a * a);
}

void freeBlock(std::uint8_t*& block)
{
    if (block) {
        void* memory = block;
        vexamem_Free(&memory, __LINE__, VEXA_UNIT);
        block = nullptr;
    }
}

// The library's parameter for R, G, B pixels with the toolkit's conversion
// tables: R by Cr, the doubled G terms by Cr and by Cb, B by Cb.
const std::array<std::uint16_t, 1025>& rgbPixelsParameter()
{
    static const auto values = [] {
        std::array<std::uint16_t, 1025> v{};
        v[0] = 1;
        for (int c = 0; c < 256; ++c) {
            v[1 + c] = static_cast<std::uint16_t>(kernel::colour::kRFromCr[c]);
            v[257 + c] = static_cast<std::uint16_t>(kernel::colour::kGFromCr2[c]);
            v[513 + c] = static_cast<std::uint16_t>(kernel::colour::kGFromCb2[c]);
            v[769 + c] = static_cast<std::uint16_t>(kernel::colour::kBFromCb[c]);
        }
        return v;
    }();
    return values;
}

Error allocate(std::size_t bytes, std::uint8_t*& block)
{
    void* memory = nullptr;
    if (Error e = vexamem_Allocate(bytes ? bytes : 1, &memory, __LINE__, VEXA_UNIT))
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__, 0, e);
    if (!memory)
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    block = static_cast<std::uint8_t*>(memory);
    return 0;
}

} // namespace

JpegDec::JpegDec(CodedSrc* coded, std::uint32_t width, std::uint32_t height, const double* xScale,
                 const double* yScale, std::uint16_t alignment, const ColInfo* target, std::uint32_t decodeOption)
    : coded_(coded), width_(width), height_(height), decodeOption_(decodeOption)
{
    encoding_ = coded_ ? coded_->encoding() : nullptr;
    if (!encoding_ || !target || isError(target->pendingError())) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    codedSpace_ = encoding_->colourSpace();
    if (codedSpace_ != kColourGrey256 && codedSpace_ != kColourRgb && codedSpace_ != kColourYCrCb &&
        codedSpace_ != kColourYCbCr) {
        pending_ = VEXA_ERROR(kErrBadValue);
        return;
    }
    codedDepth_ = static_cast<std::uint16_t>(encoding_->bitsPerPixel());
    if (codedDepth_ != 8 && codedDepth_ != 24) {
        pending_ = VEXA_ERROR(kErrBadEncoding);
        return;
    }
    // Reduced inside the library, to n/8, only when both axes shrink.
    const double wantedX = xScale ? *xScale : 1.0, wantedY = yScale ? *yScale : 1.0;
    if (wantedX < 1.0 && wantedY < 1.0) {
        const auto thousandths = [](double s) { return std::max<std::int64_t>(1, static_cast<std::int64_t>(s * 1000)); };
        const std::int64_t vx = thousandths(wantedX), vy = thousandths(wantedY);
        n_ = static_cast<std::uint16_t>(std::max<std::int64_t>(4, 1 + std::max((vx - 1) / 125, (vy - 1) / 125)));
    }
    const auto reducedWidth = static_cast<std::uint32_t>(width_ * (n_ / 8.0));
    const auto reducedHeight = static_cast<std::uint32_t>(height_ * (n_ / 8.0));
    xAchieved_ = width_ ? double(reducedWidth) / width_ : 1.0;
    yAchieved_ = height_ ? double(reducedHeight) / height_ : 1.0;
    extent_ = Rect::make(0, static_cast<std::int32_t>(std::min<std::uint32_t>(reducedWidth, 0x7FFFFFFF)), 0,
                         static_cast<std::int32_t>(std::min<std::uint32_t>(reducedHeight, 0x7FFFFFFF)));

    // Palette indexes from the library only where its map indexes the
    // target's palette as the toolkit describes it: the 16 colours. Its
    // 256-colour outputs index palettes of their own, so those targets get
    // Y, Cr, Cb (or grey) to map.
    const std::uint32_t T = target->colourSpace();
    const CD* compression = encoding_->compression();
    const bool lossless = compression && (compression->value() & 7) == 3;
    const bool palette = T == kColourFixed16 && xAchieved_ == wantedX && yAchieved_ == wantedY && !lossless;
    if (T == kColourCustom || T > kColourYCbCr) {
        pending_ = VEXA_ERROR(kErrBadEncoding);
        return;
    }
    if (codedSpace_ == kColourRgb)
        outputSpace_ = kColourRgb;
    else if (codedSpace_ == kColourGrey256)
        outputSpace_ = palette ? T : kColourGrey256;
    else if (T <= kColourGrey256)
        outputSpace_ = kColourGrey256;
    else if (T <= kColourCube666)
        outputSpace_ = palette ? T : kColourYCrCb;
    else
        outputSpace_ = kColourYCrCb;   // Y, Cb, Cr comes out as Y, Cr, Cb too
    colour_ = new (std::nothrow) ColInfo(outputSpace_);
    if (!colour_) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    if (Error e = colour_->pendingError(); isError(e)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    const bool threeBytes = codedDepth_ == 24 && outputSpace_ >= kColourBgr;
    depth_ = threeBytes ? 24 : 8;
    bytesPerLine_ = alignedUp(std::uint64_t{reducedWidth} * (threeBytes ? 3 : 1), alignment);
    undecoded_ = reducedHeight;
    if (Error e = allocate(kInputBytes, input_)) {
        pending_ = e;
        return;
    }
    if (Error e = open(); isError(e)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    if (reducedWidth == 0) {
        pending_ = VEXA_ERROR(kErrJpegLineTooLong);
        return;
    }
    pelDescs_ = new (std::nothrow) Buf_Desc[6]{};
    if (!pelDescs_) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    // A colour line too long for an MCU row of it in one buffer goes planar.
    const bool planar = threeBytes && kOutputBytes / bytesPerLine_ < 2u * n_;
    if (Error e = layOut(planar); isError(e)) {
        pending_ = e;
        return;
    }
    if (Error e = configure(); isError(e))
        pending_ = VEXA_SITE(e);
}

Error JpegDec::layOut(bool planar)
{
    for (auto& component : planes_)
        for (std::uint8_t*& p : component)
            freeBlock(p);
    std::fill(pelDescs_, pelDescs_ + 6, Buf_Desc{});
    const auto reducedWidth = static_cast<std::uint32_t>(extent_.width);
    planar_ = planar;
    pixelBytes_ = planar ? reducedWidth : reducedWidth * (depth_ == 24 ? 3 : 1);
    padBytes_ = planar ? 0 : bytesPerLine_ - pixelBytes_;
    const std::uint32_t mcuRows = 2u * n_;
    linesPerStep_ = kOutputBytes / (pixelBytes_ + padBytes_) / mcuRows * mcuRows;
    // Lines so long that not one MCU row of them fits the usual buffer
    // (4,095 pixels and more at full size) get buffers of one MCU row: the
    // format allows 65,535 pixels a line, and the records' 16-bit line
    // lengths hold a component's line of any of them.
    if (linesPerStep_ == 0)
        linesPerStep_ = mcuRows;
    bufferBytes_ = linesPerStep_ * (pixelBytes_ + padBytes_);
    for (int c = 0; c < (planar ? 3 : 1); ++c)
        for (int b = 0; b < (planar ? 2 : 1); ++b) {
            if (Error e = allocate(bufferBytes_, planes_[c][b]))
                return e;
            pelDescs_[2 * c + b] = Buf_Desc{planes_[c][b], bufferBytes_, 0, nullptr};
        }
    return 0;
}

JpegDec::~JpegDec()
{
    if (handle_)
        JPEGFree(handle_);
    freeBlock(input_);
    for (auto& component : planes_)
        for (std::uint8_t*& p : component)
            freeBlock(p);
    delete[] pelDescs_;
    delete[] records_;
    delete coded_;
    delete colour_;
    delete rgbColour_;
}

bool JpegDec::deliverRgb()
{
    if (pixels_)
        return true;
    if (pending_ || !handle_ || outputSpace_ != kColourYCrCb || depth_ != 24 || components_ != 3 ||
        current_ != 0 || held_ != 0 || undecoded_ != static_cast<std::uint32_t>(extent_.height))
        return false;
    if (!rgbColour_) {
        rgbColour_ = new (std::nothrow) ColInfo(kColourRgb);
        if (!rgbColour_ || isError(rgbColour_->pendingError()))
            return false;
    }
    // Planar lines stay planar: the library's pixels would need all three
    // components' lines in one buffer, and converting the interleaved planes
    // afterwards costs no more than that buffer's larger steps.
    if (planar_)
        return false;
    pixels_ = true;
    if (isError(configure())) {
        // The records and parameters as they were.
        pixels_ = false;
        if (Error e = configure(); isError(e))
            pending_ = VEXA_SITE(e);
        return false;
    }
    return true;
}

Error JpegDec::libraryError(std::uint32_t code) const
{
    const auto r = static_cast<std::uint16_t>(code);
    if (isOutOfMemory(r))
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__, r);
    const Error first = makeError(kErrJpegLibrary, VEXA_UNIT, __LINE__, r);
    std::uint16_t details[4] = {};
    if (handle_ && JPEGGetErr(handle_, details, nullptr) == 0)
        for (std::uint16_t d : details)
            if (d)
                makeError(kErrJpegLibrary, VEXA_UNIT, __LINE__, d);   // recorded for the diagnostics
    return first;
}

Error JpegDec::open()
{
    std::int32_t at = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, coded_->seek(0, 0, at)))
        return chain;
    // The headers are parsed from this first buffer alone: it is filled as
    // far as the source goes, however few bytes each read hands over.
    inputLength_ = 0;
    for (std::int32_t got = 1; got > 0 && inputLength_ < kInputBytes;) {
        got = 0;
        if (VEXA_PASS(chain, coded_->read(input_ + inputLength_, static_cast<std::int32_t>(kInputBytes - inputLength_), got)))
            return chain;
        inputLength_ += static_cast<std::uint32_t>(std::max(got, 0));
    }
    // Pels by chains, each request naming its component.
    if (std::uint32_t rc = JPEGInit(&handle_, kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains |
                                                  kJpegRequestsNameComponent,
                                    input_, inputLength_, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr)) {
        const Error e = libraryError(rc);
        JPEGFree(handle_);
        handle_ = 0;
        return e;
    }
    std::uint16_t size = 2, count = 0;
    if (std::uint32_t rc = JPEGQuery(handle_, 3, &size, &count))
        return libraryError(rc);
    if (count > 3)
        return makeError(kErrJpegLibrary, VEXA_UNIT, __LINE__, count);
    components_ = count;
    feed_ = 1;
    return 0;
}

Error JpegDec::configure()
{
    std::uint8_t ids[3] = {};
    std::uint16_t size = components_;
    if (std::uint32_t rc = JPEGQuery(handle_, 4, &size, ids))
        return libraryError(rc);
    if (!records_) {
        records_ = new (std::nothrow) JpegComponentRecord[3]{};
        if (!records_)
            return VEXA_ERROR(kErrNoMemory);
    }
    const bool single = depth_ == 8 || planar_;
    for (std::uint16_t i = 0; i < components_; ++i)
        records_[i] = JpegComponentRecord{ids[i], static_cast<std::uint16_t>(padBytes_),
                                          static_cast<std::uint16_t>(pixelBytes_), 1,
                                          static_cast<std::uint16_t>(single ? 1 : 3), static_cast<std::uint16_t>(single ? 0 : i),
                                          &pelDescs_[planar_ ? 2 * i : 0]};
    // Y, Cb, Cr data come out as Y, Cr, Cb. For palette indexes the library
    // takes the second record as Cb and the third as Cr whatever the frame
    // says, so there the records name Cb before Cr (red would be mapped as
    // blue otherwise).
    // Pixels likewise take the records as luminance, Cb and Cr.
    const bool paletteOutput = depth_ == 8 && outputSpace_ == kColourFixed16;
    if (paletteOutput || pixels_ ? codedSpace_ == kColourYCrCb && components_ == 3
                                 : codedSpace_ == kColourYCbCr && components_ >= 2)
        std::swap(records_[components_ - 2].id, records_[components_ - 1].id);
    std::uint16_t options[3] = {};
    const bool greyOnly = components_ == 1 || outputSpace_ == kColourGrey256;
    for (std::uint16_t i = 0; i < components_; ++i) {
        const std::uint16_t option = decodeOption_ == 1 ? 0x40 : i == 0 ? 6 : 1;
        options[i] = static_cast<std::uint16_t>(ids[i] << 8 | (greyOnly && i > 0 ? 0 : option));
    }
    // The scale first: it decides the lines the records describe.
    if (std::uint32_t rc = JPEGSetParms(handle_, 6, 2, &n_))
        return libraryError(rc);
    if (std::uint32_t rc = JPEGSetParms(handle_, 1, 2u * components_, options))
        return libraryError(rc);
    if (paletteOutput) {
        const std::uint16_t vga = 1;
        if (std::uint32_t rc = JPEGSetParms(handle_, 3, 2, &vga))
            return libraryError(rc);
    }
    if (std::uint32_t rc = JPEGSetParms(handle_, 7, static_cast<std::uint32_t>(sizeof(JpegComponentRecord)) * components_,
                                        reinterpret_cast<const std::uint16_t*>(records_)))
        return libraryError(rc);
    if (pixels_) {
        const auto& rgb = rgbPixelsParameter();
        if (std::uint32_t rc = JPEGSetParms(handle_, 10, static_cast<std::uint32_t>(2 * rgb.size()), rgb.data()))
            return libraryError(rc);
    }
    return 0;
}

Error JpegDec::restart()
{
    if (handle_) {
        JPEGFree(handle_);
        handle_ = 0;
    }
    answer_ = nullptr;
    std::fill(std::begin(active_), std::end(active_), std::uint8_t{0});
    for (int i = 0; i < 6; ++i)
        pelDescs_[i].bufused = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, open()) || VEXA_PASS(chain, configure()))
        return chain;
    undecoded_ = static_cast<std::uint32_t>(extent_.height);
    held_ = firstHeld_ = 0;
    return 0;
}

// One decoding step: the lines that fill the output buffers (every
// component's, in planar mode), or what is left of the image.
Error JpegDec::decodeMore()
{
    const std::uint32_t lineBytes = pixelBytes_ + padBytes_;
    const std::uint32_t components = planar_ ? components_ : 1u;
    auto fresh = [&](Buf_Desc& d) {
        d.buflen = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{undecoded_} * lineBytes, bufferBytes_));
        d.bufused = 0;
    };
    if (undecoded_ == 0) {
        // Every line of the stated size is out, whatever the stream holds beyond.
        held_ = 0;
        feed_ = 2;
        return 0;
    }
    // The buffers the library fills this step start empty.
    for (std::uint32_t c = 0; c < components; ++c)
        if (&pelDescs_[2 * c + active_[c]] != answer_ && pelDescs_[2 * c + active_[c]].bufused == 0)
            fresh(pelDescs_[2 * c + active_[c]]);
    if (answer_)
        fresh(*answer_);
    bool full[3] = {false, false, false};
    std::uint32_t filled = 0;
    void* input = nullptr;
    std::uint32_t inputLength = 0;
    std::uint32_t rc = 0;
    for (;;) {
        if (feed_ == 0) {
            std::int32_t got = 0;
            Error chain = 0;
            if (VEXA_PASS(chain, coded_->read(input_, static_cast<std::int32_t>(kInputBytes), got)))
                return chain;
            if (got <= 0) {
                held_ = 0;
                feed_ = 2;
                return 0;
            }
            input = input_;
            inputLength = static_cast<std::uint32_t>(got);
            feed_ = 1;
        }
        try {
            std::lock_guard<std::mutex> hold(decodeLock());
            rc = JPEGRun(handle_, input, inputLength, nullptr, nullptr, answer_, 0);
        } catch (const std::system_error&) {
            return VEXA_ERROR(kErrSystem);   // the lock could not be taken: nothing decoded
        }
        input = nullptr;
        inputLength = 0;
        answer_ = nullptr;
        if (rc == kJpegNeedInput) {
            feed_ = 0;
            continue;
        }
        if (rc == kJpegDone) {
            feed_ = 2;
            for (std::uint32_t c = 0; c < components; ++c) {
                const Buf_Desc& d = pelDescs_[2 * c + active_[c]];
                heldData_[c] = d.data;
                filled = c == 0 ? d.bufused : std::min(filled, d.bufused);
            }
            break;
        }
        if ((rc & 0xFF00) != 0x200)
            return libraryError(rc);
        // A component's buffer is full: its lines are the step's, and the
        // library gets the component's other buffer (the shared one again
        // once its lines are read) to go on with.
        std::uint32_t slot = 0;
        for (std::uint32_t i = 0; planar_ && i < components_; ++i)
            if ((records_[i].id & 0xFF) == (rc & 0xFF))
                slot = i;
        Buf_Desc& done = pelDescs_[2 * slot + active_[slot]];
        heldData_[slot] = done.data;
        filled = full[0] || full[1] || full[2] ? std::min(filled, done.bufused) : done.bufused;
        full[slot] = true;
        if (planar_)
            active_[slot] ^= 1;
        answer_ = &pelDescs_[2 * slot + active_[slot]];
        if (!planar_ || std::count(full, full + components_, true) == components_)
            break;
        fresh(*answer_);
    }
    held_ = lineBytes ? std::min(filled / lineBytes, undecoded_) : 0;
    firstHeld_ = static_cast<std::uint32_t>(extent_.height) - undecoded_;
    undecoded_ -= held_;
    if (held_ == 0 && feed_ != 2) {
        // A step that gave no line would be asked again for ever.
        feed_ = 2;
    }
    if (!planar_ && rc != kJpegDone)
        answer_ = &pelDescs_[0];
    return 0;
}

Error JpegDec::getBitsPerPixel(std::uint16_t& depth)
{
    depth = depth_;
    return pending_;
}

Error JpegDec::getBytesPerLine(std::uint32_t& bytes)
{
    bytes = bytesPerLine_;
    return pending_;
}

Error JpegDec::getExtent(Rect& extent)
{
    extent = extent_;
    return pending_;
}

Error JpegDec::getScale(double& x, double& y)
{
    x = xAchieved_;
    y = yAchieved_;
    return pending_;
}

Error JpegDec::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    if (count && !buffer)
        return VEXA_ERROR(kErrBadArgument);
    auto* out = static_cast<std::uint8_t*>(buffer);
    const auto width = static_cast<std::size_t>(extent_.width);
    while (delivered < count) {
        if (held_ == 0 || current_ >= firstHeld_ + held_ || current_ < firstHeld_) {
            if (feed_ == 2 && (held_ == 0 || current_ >= firstHeld_ + held_))
                break;
            if (Error e = decodeMore(); isError(e))
                return VEXA_SITE(e);
            if (held_ == 0) {
                if (feed_ == 2)
                    break;
                continue;
            }
            continue;
        }
        const std::uint32_t m = std::min(firstHeld_ + held_ - current_, count - delivered);
        const std::size_t from = current_ - firstHeld_;
        for (std::uint32_t j = 0; j < m; ++j) {
            std::uint8_t* line = out + (std::size_t{delivered} + j) * bytesPerLine_;
            if (planar_) {
                const std::size_t at = (from + j) * width;
                kernel::Interleave3Planes(width, line, heldData_[2] + at, heldData_[1] + at, heldData_[0] + at);
                std::memset(line + 3 * width, 0, bytesPerLine_ - 3 * width);
            } else {
                // The library leaves a line's padding as it finds it.
                std::memcpy(line, heldData_[0] + (from + j) * bytesPerLine_, pixelBytes_);
                std::memset(line + pixelBytes_, 0, padBytes_);
            }
        }
        current_ += m;
        delivered += m;
    }
    return 0;
}

Error JpegDec::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    position = current_;
    if (pending_)
        return pending_;
    const std::int64_t height = extent_.height;
    std::int64_t target = 0;
    switch (origin) {
    case kLineFromStart: target = offset; break;
    case kLineFromCurrent: target = std::int64_t{current_} + offset; break;
    case kLineFromEnd:
        VEXA_DIAGNOSE();
        return VEXA_ERROR(kErrBadArgument);
    default: return 0;
    }
    if (target < 0 || target > height)
        return VEXA_ERROR(kErrBadArgument);
    if (target < current_ || (target == 0 && current_ > 0)) {
        if (Error e = restart(); isError(e))
            return VEXA_SITE(e);
        current_ = 0;
    }
    current_ = static_cast<std::uint32_t>(target);
    position = current_;
    return 0;
}

// --- Jpeg2Ras ---

Jpeg2Ras::Jpeg2Ras(CodedSrc* coded, std::uint32_t width, std::uint32_t height, const double* xScale,
                   const double* yScale, std::uint16_t alignment, const ColInfo* target, std::uint32_t decodeOption)
    : RasFiltForward(nullptr)
{
    const EncDesc* encoding = coded ? coded->encoding() : nullptr;
    if (!encoding) {
        delete coded;
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    negative_ = encoding->negative();
    if (encoding->grayCode() || negative_) {
        delete coded;
        pending_ = VEXA_ERROR(kErrBadEncoding);
        return;
    }
    upstream_ = new JpegDec(coded, width, height, xScale, yScale, alignment, target, decodeOption);
    if (!upstream_) {
        delete coded;
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    if (Error e = upstream_->pendingError(); isError(e))
        pending_ = VEXA_SITE(e);
}

} // namespace vexa
