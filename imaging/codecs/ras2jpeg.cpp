// imaging/codecs/ras2jpeg.cpp — the JPEG encoder bridge: raster lines fed to
// the codec library in buffers of whole 8-line rows, its coded bytes read
// out of one 64 KiB buffer. Every encoding step runs under one process-wide
// lock, apart from the decoders'.

#include "imaging/codecs/ras2jpeg.h"

#include "imaging/api/toolkitenv.h"
#include "imaging/codecs/jpegtemplates.h"
#include "imaging/jpeg/vexajpg.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>

namespace vexa {

namespace {

constexpr const char* kUnit = "ras2jpeg";

constexpr std::uint32_t kOutputBytes = 0xFFE4;   // coded bytes a step
constexpr std::uint32_t kInputBytes = 65508;     // the most one input buffer holds
constexpr std::uint32_t kStagingBytes = 65524;

std::mutex& encodeLock()
{
    static std::mutex lock;
    return lock;
}

bool isOutOfMemory(std::uint32_t code)
{
    return code == 0x7030 || (code >= 0x7370 && code <= 0x7379) || code == 0x737B || code == 0x73D0 ||
           code == 0x7470 || code == 0xF37A;
}

Error allocate(std::size_t bytes, std::uint8_t*& block)
{
    void* memory = nullptr;
    if (Error e = vexamem_Allocate(static_cast<std::uint32_t>(bytes ? bytes : 1), &memory, __LINE__, kUnit))
        return makeError(kErrNoMemory, kUnit, __LINE__, 0, e);
    if (!memory)
        return makeError(kErrNoMemory, kUnit, __LINE__);
    block = static_cast<std::uint8_t*>(memory);
    return 0;
}

void freeBlock(std::uint8_t*& block)
{
    if (block) {
        void* memory = block;
        vexamem_Free(&memory, __LINE__, kUnit);
        block = nullptr;
    }
}

struct Template {
    const std::uint8_t* bytes;
    std::uint32_t length;
};

template <std::size_t N>
constexpr Template of(const std::uint8_t (&bytes)[N])
{
    return Template{bytes, static_cast<std::uint32_t>(N)};
}

// The marker stream of a frame type at a depth; null where none serves.
Template templateFor(std::uint32_t frame, std::uint16_t depth)
{
    using namespace jpegtemplates;
    switch (frame) {
    case kJpegBaseline:
    case kJpegExtended: return depth == 8 ? of(kGreySequential) : of(kColourSequential);
    case kJpegLossless: return depth == 8 ? of(kGreyLossless) : Template{nullptr, 0};
    case kJpegArithmeticExtended: return depth == 8 ? of(kGreyArithmetic) : of(kColourArithmetic);
    case kJpegArithmeticProgressive:
        return depth == 8 ? of(kGreyArithmeticProgressive) : of(kColourArithmeticProgressive);
    default: return Template{nullptr, 0};
    }
}

std::uint32_t eightLines(std::uint32_t lines) { return lines / 8 * 8; }

} // namespace

void SplitYYCbCr(std::size_t count, std::uint8_t* cr, std::uint8_t* cb, std::uint8_t* y, const std::uint8_t* source)
{
    for (std::size_t g = 0; g < (count + 1) / 2; ++g, source += 4) {
        *y++ = source[0];
        *y++ = source[1];
        *cb++ = source[2];
        *cr++ = source[3];
    }
}

Ras2Jpeg::Ras2Jpeg(RasFilt* upstream, const EncDesc& target, std::uint64_t wholeImageBytes)
    : CodedSrc(target), upstream_(upstream)
{
    if (pending_)
        return;
    if (!upstream_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    if (Error e = allocate(kOutputBytes, output_)) {
        pending_ = e;
        return;
    }
    std::uint32_t at = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, upstream_->getBitsPerPixel(depth_)) || VEXA_PASS(chain, upstream_->seekLine(0, kLineFromStart, at)) ||
        VEXA_PASS(chain, upstream_->getExtent(extent_)) || VEXA_PASS(chain, upstream_->getBytesPerLine(bytesPerLine_))) {
        pending_ = chain;
        return;
    }
    if (depth_ != 8 && depth_ != 16) {
        pending_ = VEXA_ERROR(kErrBadValue);
        return;
    }
    const auto width = static_cast<std::uint32_t>(std::max(extent_.width, 0));
    const auto height = static_cast<std::uint32_t>(std::max(extent_.height, 0));
    const std::uint32_t frame = target.compression() ? target.compression()->value() : 0;
    const Template stream = templateFor(frame, depth_);
    if (!stream.bytes) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    // Lines shorter than their pixels would be read past their end.
    if (width == 0 || bytesPerLine_ < (depth_ == 8 ? width : 4 * ((width + 1) / 2))) {
        pending_ = VEXA_ERROR(kErrBadValue);
        return;
    }
    components_ = depth_ == 8 ? 1 : 3;
    linesPerBuffer_ = eightLines(kInputBytes / bytesPerLine_);
    const std::uint32_t chromaWidth = (width + 1) / 2;
    // The codec takes a line of exactly the samples it codes: pairs of an
    // odd width's lines go as planes too.
    if (depth_ == 16 && (width & 1))
        linesPerBuffer_ = 0;
    if (linesPerBuffer_ == 0) {
        if (depth_ == 8 || (linesPerBuffer_ = eightLines(kInputBytes / width)) == 0) {
            pending_ = VEXA_ERROR(kErrJpegInputTooWide);
            return;
        }
        split_ = true;
        stagingLines_ = kStagingBytes / bytesPerLine_;
        if (Error e = allocate(std::size_t{stagingLines_} * bytesPerLine_, staging_)) {
            pending_ = e;
            return;
        }
    }
    descs_ = new (std::nothrow) Buf_Desc[3]{};
    records_ = new (std::nothrow) JpegComponentRecord[3]{};
    if (!descs_ || !records_) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    for (int i = 0; i < (split_ ? 3 : 1); ++i) {
        const std::size_t bytes = split_ ? std::size_t{linesPerBuffer_} * (i == 0 ? width : chromaWidth)
                                         : std::size_t{linesPerBuffer_} * bytesPerLine_;
        if (Error e = allocate(bytes, input_[i])) {
            pending_ = e;
            return;
        }
    }
    if (components_ == 3) {
        const std::uint64_t lineBytes = split_ ? std::uint64_t{width} + 2 * chromaWidth : bytesPerLine_;
        const std::uint64_t bytes = lineBytes * height;
        if (bytes > 0 && bytes <= wholeImageBytes && (whole_ = new (std::nothrow) std::uint8_t[bytes])) {
            plane_[0] = whole_;
            plane_[1] = split_ ? whole_ + std::size_t{width} * height : whole_;
            plane_[2] = split_ ? plane_[1] + std::size_t{chromaWidth} * height : whole_;
        }
    }
    // Empty until the codec asks for a component's lines.
    for (int i = 0; i < 3; ++i)
        descs_[i] = Buf_Desc{input_[split_ ? i : 0], 0, 0, nullptr};
    auto record = [](std::uint16_t id, std::uint32_t gap, std::uint32_t length, std::uint16_t samples, std::uint16_t spacing,
                     std::uint16_t offset, Buf_Desc* pels) {
        return JpegComponentRecord{id, static_cast<std::uint16_t>(gap), static_cast<std::uint16_t>(length), samples, spacing,
                                   offset, pels};
    };
    if (depth_ == 8) {
        records_[0] = record(1, bytesPerLine_ - width, width, 1, 1, 0, &descs_[0]);
    } else if (!split_) {
        const std::uint32_t pairs = 2 * width, gap = bytesPerLine_ - pairs;
        records_[0] = record(1, gap, pairs, 2, 4, 0, &descs_[0]);
        records_[1] = record(2, gap, pairs, 1, 4, 2, &descs_[1]);
        records_[2] = record(3, gap, pairs, 1, 4, 3, &descs_[2]);
    } else {
        // Planes of whole lines: luminance the width long, chrominance one
        // sample a pixel pair (an odd width's last pair has one pixel).
        records_[0] = record(1, 0, width, 1, 1, 0, &descs_[0]);
        records_[1] = record(2, 0, chromaWidth, 1, 1, 0, &descs_[1]);
        records_[2] = record(3, 0, chromaWidth, 1, 1, 0, &descs_[2]);
    }
    outputLength_ = kOutputBytes;
    if (std::uint32_t rc = JPEGInit(&handle_, kJpegEncode | kJpegPelsChains | kJpegOutputBuffer | kJpegInputBuffer |
                                                  kJpegRequestsNameComponent,
                                    const_cast<std::uint8_t*>(stream.bytes), stream.length, output_, &outputLength_,
                                    nullptr, 0, width, height, 0, components_, records_)) {
        pending_ = libraryError(rc);
        return;
    }
    // The headers went out whole with the start; the steps append to them.
    giveOutput_ = false;
    const std::uint16_t factor = jpegQuantisationFactor();
    const std::uint16_t factors[2] = {factor, factor};
    if (std::uint32_t rc = JPEGSetParms(handle_, 8, 4, factors))
        pending_ = libraryError(rc);
}

Ras2Jpeg::~Ras2Jpeg()
{
    if (handle_)
        JPEGFree(handle_);
    freeBlock(output_);
    for (std::uint8_t*& p : input_)
        freeBlock(p);
    freeBlock(staging_);
    delete[] whole_;
    delete[] descs_;
    delete[] records_;
    delete upstream_;
}

Error Ras2Jpeg::libraryError(std::uint32_t code) const
{
    const auto r = static_cast<std::uint16_t>(code);
    if (isOutOfMemory(r))
        return makeError(kErrNoMemory, kUnit, __LINE__, r);
    const Error first = makeError(0x560, kUnit, __LINE__, r);
    std::uint16_t details[4] = {};
    if (handle_ && JPEGGetErr(handle_, details, nullptr) == 0)
        for (std::uint16_t d : details)
            if (d)
                makeError(0x560, kUnit, __LINE__, d);   // recorded for the diagnostics
    return first;
}

// count upstream lines split into whole lines of the three planes.
void Ras2Jpeg::splitLines(const std::uint8_t* lines, std::uint32_t count, std::uint8_t* yOut, std::uint8_t* cbOut,
                          std::uint8_t* crOut) const
{
    const auto width = static_cast<std::uint32_t>(extent_.width);
    const std::uint32_t chromaWidth = (width + 1) / 2;
    for (std::uint32_t j = 0; j < count; ++j, yOut += width, cbOut += chromaWidth, crOut += chromaWidth) {
        // Each line on its own, so that every plane holds whole lines.
        const std::uint8_t* line = lines + std::size_t{j} * bytesPerLine_;
        SplitYYCbCr(width & ~1u, crOut, cbOut, yOut, line);
        if (width & 1) {   // the last group's second luminance is no pixel
            std::uint8_t y[2];
            SplitYYCbCr(2, crOut + width / 2, cbOut + width / 2, y, line + 4 * std::size_t(width / 2));
            yOut[width - 1] = y[0];
        }
    }
}

// Every line of the upstream into the kept image, once (fewer where the
// upstream ends early).
Error Ras2Jpeg::readWhole()
{
    if (wholeRead_)
        return 0;
    wholeRead_ = true;
    const auto width = static_cast<std::uint32_t>(extent_.width);
    const auto height = static_cast<std::uint32_t>(extent_.height);
    const std::uint32_t chromaWidth = (width + 1) / 2;
    Error chain = 0;
    while (wholeLines_ < height) {
        std::uint32_t got = 0;
        const std::uint32_t want = std::min(split_ ? stagingLines_ : linesPerBuffer_, height - wholeLines_);
        std::uint8_t* into = split_ ? staging_ : whole_ + std::size_t{wholeLines_} * bytesPerLine_;
        if (VEXA_PASS(chain, upstream_->readLines(into, want, got)))
            return chain;
        got = std::min(got, want);
        if (got == 0)
            break;
        if (split_)
            splitLines(staging_, got, plane_[0] + std::size_t{wholeLines_} * width,
                       plane_[1] + std::size_t{wholeLines_} * chromaWidth,
                       plane_[2] + std::size_t{wholeLines_} * chromaWidth);
        wholeLines_ += got;
    }
    return 0;
}

// The batch of lines from first into the input buffers (fewer, down to
// none, at the end of the upstream).
Error Ras2Jpeg::fill(std::uint32_t first)
{
    Error chain = 0;
    if (linesRead_ != first) {
        std::uint32_t at = 0;
        if (VEXA_PASS(chain, upstream_->seekLine(static_cast<std::int32_t>(first), kLineFromStart, at)))
            return chain;
        linesRead_ = first;
    }
    haveBatch_ = false;
    const auto width = static_cast<std::uint32_t>(extent_.width);
    std::uint32_t lines = 0;
    if (!split_) {
        if (VEXA_PASS(chain, upstream_->readLines(input_[0], linesPerBuffer_, lines)))
            return chain;
        lines = std::min(lines, linesPerBuffer_);
    } else {
        const std::uint32_t chromaWidth = (width + 1) / 2;
        while (lines < linesPerBuffer_) {
            std::uint32_t got = 0;
            if (VEXA_PASS(chain, upstream_->readLines(staging_, std::min(stagingLines_, linesPerBuffer_ - lines), got)))
                return chain;
            got = std::min(got, linesPerBuffer_ - lines);
            if (got == 0)
                break;
            splitLines(staging_, got, input_[0] + std::size_t{lines} * width,
                       input_[1] + std::size_t{lines} * chromaWidth, input_[2] + std::size_t{lines} * chromaWidth);
            lines += got;
        }
    }
    linesRead_ += lines;
    batchStart_ = first;
    batchLines_ = lines;
    haveBatch_ = true;
    return 0;
}

Error Ras2Jpeg::encodeMore()
{
    Buf_Desc* answer = nullptr;
    for (;;) {
        std::uint32_t rc = 0;
        if (giveOutput_) {
            outputLength_ = kOutputBytes;
            consumed_ = 0;
        }
        try {
            std::lock_guard<std::mutex> hold(encodeLock());
            rc = JPEGRun(handle_, nullptr, 0, giveOutput_ ? output_ : nullptr, giveOutput_ ? &outputLength_ : nullptr,
                         answer, 0);
        } catch (const std::system_error&) {
            return VEXA_ERROR(kErrSystem);   // the lock could not be taken: nothing encoded
        }
        giveOutput_ = false;
        answer = nullptr;
        if (rc == kJpegDone) {
            feed_ = 2;
            return 0;
        }
        if (rc == kJpegNeedOutput) {
            giveOutput_ = true;
            return 0;
        }
        if ((rc & 0xFF00) != 0x200 || (rc & 0xFF) < 1 || (rc & 0xFF) > components_)
            return libraryError(rc);
        // A component wants the lines from its next one on.
        const std::uint32_t c = (rc & 0xFF) - 1;
        const auto width = static_cast<std::uint32_t>(extent_.width);
        const std::uint32_t lineBytes = !split_ ? bytesPerLine_ : c == 0 ? width : (width + 1) / 2;
        std::uint8_t* lines = nullptr;
        std::uint32_t count = 0;
        if (whole_) {
            if (Error e = readWhole(); isError(e))
                return VEXA_SITE(e);
            lines = plane_[c] + std::size_t{given_[c]} * lineBytes;
            count = wholeLines_ - std::min(given_[c], wholeLines_);
        } else {
            if (!haveBatch_ || batchStart_ != given_[c]) {
                if (Error e = fill(given_[c]); isError(e))
                    return VEXA_SITE(e);
            }
            lines = input_[split_ ? c : 0];
            count = batchLines_;
        }
        if (count == 0) {
            // The upstream ended before its extent: the stream ends here.
            shortUpstream_ = given_[c] < static_cast<std::uint32_t>(extent_.height);
            feed_ = 2;
            return 0;
        }
        given_[c] += count;
        descs_[c] = Buf_Desc{lines, count * lineBytes, 0, nullptr};
        answer = &descs_[c];
    }
}

Error Ras2Jpeg::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    if (count > 0 && !buffer)
        return VEXA_ERROR(kErrBadArgument);
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (delivered < count) {
        const std::uint32_t available = outputLength_ > consumed_ ? outputLength_ - consumed_ : 0;
        if (available == 0) {
            if (feed_ == 2) {
                if (shortUpstream_)
                    return VEXA_ERROR(kErrDataEnded);
                break;
            }
            if (Error e = encodeMore(); isError(e))
                return VEXA_SITE(e);
            continue;
        }
        const auto m = static_cast<std::uint32_t>(std::min<std::int64_t>(available, count - delivered));
        std::memcpy(out + delivered, output_ + consumed_, m);
        consumed_ += m;
        delivered += static_cast<std::int32_t>(m);
    }
    return 0;
}

Error Ras2Jpeg::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    switch (origin) {
    case 0:
        if (offset != 0)
            return VEXA_ERROR(kErrBadArgument);
        position = 0;
        return 0;
    case 1:
        position = 0;
        return offset != 0 ? VEXA_ERROR(kErrBadArgument) : 0;
    case 2:
        position = 0;
        return VEXA_ERROR(kErrBadArgument);
    default: return 0;
    }
}

ByteSrc* Ras2Jpeg::clone()
{
    VEXA_ERROR(kErrBadValue);   // one encoder, one reader
    return nullptr;
}

} // namespace vexa
