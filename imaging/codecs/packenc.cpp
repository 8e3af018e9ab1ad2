// imaging/codecs/packenc.cpp — raster lines to PackBits coded bytes.

#include "imaging/codecs/codecs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#undef VEXA_UNIT
#define VEXA_UNIT "packenc"

namespace vexa {

namespace {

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
    : LineEncoder(raster, target), rowHeader_(rowHeader)
{
    if (!start(&codedCapacity))
        return;
    dataBytesPerRow_ = static_cast<std::uint32_t>((std::uint64_t{bits_} * width_ + 7) / 8);
}

Error PackEnc::codeNext()
{
    codedLength_ = 0;
    std::uint32_t lines = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, raster_->readLines(raw_, 1, lines)))
        return chain;
    if (lines == 0)
        return 0;   // the image has ended
    const bool header = rowHeader_ != 0;
    codedLength_ = codeRow(raw_, dataBytesPerRow_, coded_, header);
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
    return 0;
}

} // namespace vexa
