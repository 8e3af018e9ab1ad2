// imaging/codecs/packenc.cpp — raster lines to PackBits coded bytes.

#include "imaging/codecs/codecs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vexa {

namespace {

constexpr const char* kUnit = "packenc";

constexpr std::int32_t kToTheEnd = 0x7FFFFFFF;
constexpr std::uint32_t kHeaderBytes = 8;
constexpr std::uint32_t kLargestHeaderCount = 9999;   // four decimal digits

std::uint8_t* putLiteral(std::uint8_t* out, const std::uint8_t* bytes, std::uint32_t length)
{
    while (length > 0) {
        const std::uint32_t piece = std::min<std::uint32_t>(length, 128);
        *out++ = static_cast<std::uint8_t>(piece - 1);
        std::memcpy(out, bytes, piece);
        out += piece;
        bytes += piece;
        length -= piece;
    }
    return out;
}

std::uint8_t* putRepeat(std::uint8_t* out, std::uint8_t value, std::uint32_t length)
{
    while (length > 0) {
        const std::uint32_t piece = std::min<std::uint32_t>(length, 128);
        *out++ = static_cast<std::uint8_t>(0x101u - piece);   // 1 − piece as a signed byte; 1 gives 0
        *out++ = value;
        length -= piece;
    }
    return out;
}

// The worst case of the coding rules: a literal costs one byte more per 128,
// a lone byte or a pair costs two.
std::uint32_t codedCapacity(std::uint32_t bytes) { return bytes + bytes / 64 + 16 + kHeaderBytes; }

} // namespace

std::uint32_t PackEnc::codeRow(const std::uint8_t* row, std::uint32_t n, std::uint8_t* out, bool header)
{
    std::uint8_t* o = out + (header ? kHeaderBytes : 0);
    bool literal = false;
    std::uint32_t literalStart = 0;
    bool pair = false;
    std::uint32_t pairStart = 0;
    std::uint32_t literalLength = 0;
    std::uint32_t pos = 0;
    while (pos < n) {
        // A stretch of bytes each unlike the next; one that reaches the last byte takes it in.
        const std::uint32_t start = pos;
        if (n - pos < 2) {
            pos = n;
        } else {
            while (pos < n - 1 && row[pos] != row[pos + 1])
                ++pos;
            if (pos == n - 1)
                pos = n;
        }
        if (pos > start) {
            if (literal) {
                literalLength = pos - literalStart;   // over the deferred pair too
                pair = false;
            } else {
                literal = true;
                literalStart = start;
                literalLength = pos - start;
            }
        }
        if (pos >= n)
            break;
        const std::uint32_t runStart = pos;
        while (pos < n && row[pos] == row[runStart])
            ++pos;
        const std::uint32_t run = pos - runStart;
        if (run == 2 && literal) {
            if (pair)
                literalLength = pairStart + 2 - literalStart;
            pair = true;
            pairStart = runStart;
            continue;
        }
        if (literal)
            o = putLiteral(o, row + literalStart, literalLength);
        if (pair)
            o = putRepeat(o, row[pairStart], 2);
        o = putRepeat(o, row[runStart], run);
        literal = pair = false;
    }
    if (literal)
        o = putLiteral(o, row + literalStart, literalLength);
    if (pair)
        o = putRepeat(o, row[pairStart], 2);
    return static_cast<std::uint32_t>(o - out);
}

PackEnc::PackEnc(RasFilt* raster, const EncDesc& target, std::uint32_t rowHeader)
    : CodedSrc(target), raster_(raster), rowHeader_(rowHeader)
{
    if (pending_)
        return;
    if (!raster_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    std::uint16_t bits = 0;
    Rect extent;
    std::uint32_t at = 0;
    if (VEXA_PASS(pending_, raster_->getBytesPerLine(bytesPerLine_)) ||
        VEXA_PASS(pending_, raster_->getBitsPerPixel(bits)) || VEXA_PASS(pending_, raster_->getExtent(extent)) ||
        VEXA_PASS(pending_, raster_->seekLine(0, kLineFromStart, at)))
        return;
    if (at != 0)
        VEXA_DIAGNOSE();
    rows_ = static_cast<std::uint32_t>(std::max(extent.height, 0));
    const std::uint64_t data = (std::uint64_t{bits} * static_cast<std::uint32_t>(std::max(extent.width, 0)) + 7) / 8;
    if (data > bytesPerLine_ || bytesPerLine_ == 0 || bytesPerLine_ > 0x3FFFFFFF) {
        pending_ = VEXA_ERROR(kErrBadValue);   // lines shorter than their pixels
        return;
    }
    dataBytesPerRow_ = static_cast<std::uint32_t>(data);
    void* block = nullptr;
    if (Error e = vexamem_Allocate(bytesPerLine_, &block, __LINE__, kUnit)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    raw_ = static_cast<std::uint8_t*>(block);
    block = nullptr;
    if (Error e = vexamem_Allocate(codedCapacity(bytesPerLine_), &block, __LINE__, kUnit)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    coded_ = static_cast<std::uint8_t*>(block);
}

PackEnc::~PackEnc()
{
    for (std::uint8_t* b : {raw_, coded_}) {
        if (b) {
            void* block = b;
            vexamem_Free(&block, __LINE__, kUnit);
        }
    }
    delete raster_;
}

// Codes up to count bytes into buffer, or skips them when buffer is null.
Error PackEnc::run(std::uint8_t* buffer, std::int32_t count, std::int32_t& done)
{
    done = 0;
    if (readIndex_ > codedLength_)
        VEXA_DIAGNOSE();
    while (done < count) {
        if (readIndex_ >= codedLength_) {
            std::uint32_t lines = 0;
            Error chain = 0;
            if (VEXA_PASS(chain, raster_->readLines(raw_, 1, lines)))
                return chain;
            if (lines == 0)
                return 0;   // the image has ended
            const bool header = rowHeader_ != 0;
            codedLength_ = codeRow(raw_, dataBytesPerRow_, coded_, header);
            readIndex_ = 0;
            if (header) {
                const std::uint32_t length = codedLength_ - kHeaderBytes;
                if (length > kLargestHeaderCount) {
                    codedLength_ = 0;
                    return VEXA_ERROR(kErrLineTooLong);   // the header's four digits cannot hold it
                }
                char text[kHeaderBytes + 1];
                std::snprintf(text, sizeof text, "\33*b%04uW", static_cast<unsigned>(length));
                std::memcpy(coded_, text, kHeaderBytes);
            }
            if (codedLength_ == 0)
                VEXA_DIAGNOSE();
        }
        const std::uint32_t c = std::min(static_cast<std::uint32_t>(count - done), codedLength_ - readIndex_);
        if (buffer)
            std::memcpy(buffer + done, coded_ + readIndex_, c);
        readIndex_ += c;
        position_ += static_cast<std::int32_t>(c);
        done += static_cast<std::int32_t>(c);
    }
    return 0;
}

Error PackEnc::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    if (!buffer)
        return VEXA_ERROR(kErrBadArgument);
    return run(static_cast<std::uint8_t*>(buffer), count, delivered);
}

Error PackEnc::rewind()
{
    std::uint32_t at = 0;
    if (Error e = raster_->seekLine(0, kLineFromStart, at))
        return VEXA_SITE(e);
    codedLength_ = readIndex_ = 0;
    position_ = 0;
    return 0;
}

Error PackEnc::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    if (pending_)
        return pending_;
    std::int32_t skipped = 0;
    Error chain = 0;
    std::int64_t target = 0;
    switch (origin) {
    case kSeekStart:
        if (offset < 0)
            return VEXA_ERROR(kErrBadArgument);
        target = offset;
        break;
    case kSeekCurrent:
        target = std::max<std::int64_t>(std::int64_t{position_} + offset, 0);
        break;
    case kSeekEnd:
        if (offset > 0)
            return VEXA_ERROR(kErrBadArgument);
        if (VEXA_PASS(chain, run(nullptr, kToTheEnd - position_, skipped)))
            return chain;
        target = std::max<std::int64_t>(std::int64_t{position_} + offset, 0);
        break;
    default:
        position = position_;
        return 0;
    }
    if (target < position_) {
        const auto back = static_cast<std::uint32_t>(position_ - target);
        if (back <= readIndex_) {
            readIndex_ -= back;   // still inside the coded row
            position_ -= static_cast<std::int32_t>(back);
        } else if (VEXA_PASS(chain, rewind()) ||
                   VEXA_PASS(chain, run(nullptr, static_cast<std::int32_t>(target), skipped))) {
            return chain;
        }
    } else if (target > position_ &&
               VEXA_PASS(chain, run(nullptr, static_cast<std::int32_t>(target - position_), skipped))) {
        return chain;
    }
    position = position_;
    return 0;
}

ByteSrc* PackEnc::clone()
{
    makeError(kErrBadValue, kUnit, __LINE__);
    return nullptr;
}

} // namespace vexa
