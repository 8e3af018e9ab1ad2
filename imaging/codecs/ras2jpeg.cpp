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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#undef VEXA_UNIT
#define VEXA_UNIT "ras2jpeg"

namespace vexa {

namespace {

constexpr std::uint32_t kCodedStepBytes = 0xFFE4;   // coded bytes a step
constexpr std::uint32_t kInputBufferBytes = 65508;     // the most one input buffer holds
constexpr std::uint32_t kStagingBytes = 65524;
constexpr std::uint32_t kLuminanceBatchBytes = 65536;   // luminance lines handed at once

std::mutex& encodeLock()
{
    static std::mutex lock;
    return lock;
}

bool codecOutOfMemory(std::uint32_t code)
{
    return code == 0x7030 || (code >= 0x7370 && code <= 0x7379) || code == 0x737B || code == 0x73D0 ||
           code == 0x7470 || code == 0xF37A;
}

Error allocateBlock(std::size_t bytes, std::uint8_t*& block)
{
    void* memory = nullptr;
    if (Error e = vexamem_Allocate(static_cast<std::uint32_t>(bytes ? bytes : 1), &memory, __LINE__, VEXA_UNIT))
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__, 0, e);
    if (!memory)
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    block = static_cast<std::uint8_t*>(memory);
    return 0;
}

void releaseBlock(std::uint8_t*& block)
{
    if (block) {
        void* memory = block;
        vexamem_Free(&memory, __LINE__, VEXA_UNIT);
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
    std::size_t g = 0;
#if defined(__SSE2__)
    // Sixteen groups at a time: each 32-bit group's low half is its two
    // luminance samples, its high half Cb then Cr; sign-extended halves
    // pack back unchanged.
    for (; g + 16 <= (count + 1) / 2; g += 16, source += 64, y += 32, cb += 16, cr += 16) {
        __m128i v[4], pairs[4], chroma[4];
        for (int i = 0; i < 4; ++i) {
            v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16 * i));
            pairs[i] = _mm_srai_epi32(_mm_slli_epi32(v[i], 16), 16);
            chroma[i] = _mm_srai_epi32(v[i], 16);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y), _mm_packs_epi32(pairs[0], pairs[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + 16), _mm_packs_epi32(pairs[2], pairs[3]));
        const __m128i c0 = _mm_packs_epi32(chroma[0], chroma[1]), c1 = _mm_packs_epi32(chroma[2], chroma[3]);
        const __m128i low = _mm_set1_epi16(0xFF);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cb), _mm_packus_epi16(_mm_and_si128(c0, low), _mm_and_si128(c1, low)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cr), _mm_packus_epi16(_mm_srli_epi16(c0, 8), _mm_srli_epi16(c1, 8)));
    }
#endif
    for (; g < (count + 1) / 2; ++g, source += 4) {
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
    if (Error e = allocateBlock(kCodedStepBytes, output_)) {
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
    linesPerBuffer_ = eightLines(kInputBufferBytes / bytesPerLine_);
    const std::uint32_t chromaWidth = (width + 1) / 2;
    // The codec takes a line of exactly the samples it codes: pairs of an
    // odd width's lines go as planes too.
    if (depth_ == 16 && (width & 1))
        linesPerBuffer_ = 0;
    if (linesPerBuffer_ == 0) {
        if (depth_ == 8 || (linesPerBuffer_ = eightLines(kInputBufferBytes / width)) == 0) {
            pending_ = VEXA_ERROR(kErrJpegInputTooWide);
            return;
        }
        split_ = true;
        stagingLines_ = kStagingBytes / bytesPerLine_;
        if (Error e = allocateBlock(std::size_t{stagingLines_} * bytesPerLine_, staging_)) {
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
        if (Error e = allocateBlock(bytes, input_[i])) {
            pending_ = e;
            return;
        }
    }
    if (components_ == 3) {
        const std::uint64_t lineBytes = split_ ? std::uint64_t{width} + 2 * chromaWidth : bytesPerLine_;
        const std::uint64_t bytes = lineBytes * height;
        const std::uint64_t planeBytes = (std::uint64_t{width} + 2 * chromaWidth) * height;
        if (bytes > 0 && bytes <= wholeImageBytes && (whole_ = new (std::nothrow) std::uint8_t[planeBytes])) {
            plane_[0] = whole_;
            plane_[1] = whole_ + std::size_t{width} * height;
            plane_[2] = plane_[1] + std::size_t{chromaWidth} * height;
            // Kept as planes: the upstream's lines are split while they are
            // in cache, and each component then reads only its own samples
            // (the pairs would be read whole three times over).
            if (!split_) {
                stagingLines_ = kStagingBytes / bytesPerLine_;
                if (Error e = allocateBlock(std::size_t{stagingLines_} * bytesPerLine_, staging_)) {
                    pending_ = e;
                    return;
                }
            }
            // Whole block rows of luminance a batch (the codec takes an
            // element of a part of a block row only as the image's last).
            luminanceLines_ = eightLines(std::max(stagingLines_, kLuminanceBatchBytes / width));
            if (luminanceLines_ > 0) {
                if (Error e = allocateBlock(std::size_t{luminanceLines_} * width, luminance_)) {
                    pending_ = e;
                    return;
                }
            }
            planes_ = true;
        }
    }
    if (split_)
        planes_ = true;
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
    } else if (!planes_) {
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
    outputLength_ = kCodedStepBytes;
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
    releaseBlock(output_);
    for (std::uint8_t*& p : input_)
        releaseBlock(p);
    releaseBlock(staging_);
    releaseBlock(luminance_);
    delete[] whole_;
    delete[] descs_;
    delete[] records_;
    delete upstream_;
}

Error Ras2Jpeg::libraryError(std::uint32_t code) const
{
    const auto r = static_cast<std::uint16_t>(code);
    if (codecOutOfMemory(r))
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__, r);
    const Error first = makeError(0x560, VEXA_UNIT, __LINE__, r);
    std::uint16_t details[4] = {};
    if (handle_ && JPEGGetErr(handle_, details, nullptr) == 0)
        for (std::uint16_t d : details)
            if (d)
                makeError(0x560, VEXA_UNIT, __LINE__, d);   // recorded for the diagnostics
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

// Up to want lines of the upstream, from the next one on, into the kept
// chrominance planes and their luminance at y (got fewer, down to none, at
// the end of the upstream).
Error Ras2Jpeg::readKept(std::uint32_t want, std::uint8_t* y, std::uint32_t& got)
{
    const auto width = static_cast<std::uint32_t>(extent_.width);
    const std::uint32_t chromaWidth = (width + 1) / 2;
    got = 0;
    Error chain = 0;
    while (got < want) {
        std::uint32_t lines = 0;
        const std::uint32_t ask = std::min(stagingLines_, want - got);
        if (VEXA_PASS(chain, upstream_->readLines(staging_, ask, lines)))
            return chain;
        lines = std::min(lines, ask);
        if (lines == 0) {
            wholeRead_ = true;
            break;
        }
        splitLines(staging_, lines, y + std::size_t{got} * width, plane_[1] + std::size_t{wholeLines_} * chromaWidth,
                   plane_[2] + std::size_t{wholeLines_} * chromaWidth);
        wholeLines_ += lines;
        got += lines;
    }
    return 0;
}

// Every line of the upstream not read yet into the kept image (fewer where
// the upstream ends early).
Error Ras2Jpeg::readWhole()
{
    const auto height = static_cast<std::uint32_t>(extent_.height);
    std::uint32_t got = 0;
    if (!wholeRead_ && wholeLines_ < height)
        if (Error e = readKept(height - wholeLines_, plane_[0] + std::size_t{wholeLines_} * extent_.width, got); isError(e))
            return VEXA_SITE(e);
    wholeRead_ = true;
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
            outputLength_ = kCodedStepBytes;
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
        const std::uint32_t lineBytes = !planes_ ? bytesPerLine_ : c == 0 ? width : (width + 1) / 2;
        std::uint8_t* lines = nullptr;
        std::uint32_t count = 0;
        const auto height = static_cast<std::uint32_t>(extent_.height);
        if (whole_ && c == 0 && luminance_ && !wholeRead_ && given_[0] == wholeLines_ && wholeLines_ < height) {
            // Luminance comes first: its lines go from a batch as they are
            // read, and only the chrominance is kept.
            if (Error e = readKept(std::min(luminanceLines_, height - wholeLines_), luminance_, count); isError(e))
                return VEXA_SITE(e);
            lines = luminance_;
        } else if (whole_) {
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
