// imaging/codecs/rleenc.cpp — raster lines to bitmap run-length coded bytes.

#include "imaging/codecs/codecs.h"

#include <algorithm>
#include <cstring>

#undef VEXA_UNIT
#define VEXA_UNIT "rleenc"

namespace vexa {

namespace {

// Writes pieces of code into the line buffer.
struct Out {
    std::uint8_t* at;
    void put(std::uint8_t b) { *at++ = b; }
    void put(const std::uint8_t* bytes, std::uint32_t n)
    {
        std::memcpy(at, bytes, n);
        at += n;
    }
};

// --- 8 bits ---

void run8(Out& o, std::uint8_t v, std::uint32_t n)
{
    for (; n >= 256; n -= 255) {
        o.put(0xFF);
        o.put(v);
    }
    if (n) {
        o.put(static_cast<std::uint8_t>(n));
        o.put(v);
    }
}

void absolute8(Out& o, const std::uint8_t* p, std::uint32_t n)
{
    for (; n >= 255; n -= 254, p += 254) {
        o.put(0);
        o.put(0xFE);
        o.put(p, 254);
    }
    if (n < 3) {
        for (std::uint32_t i = 0; i < n; ++i)
            run8(o, p[i], 1);
        return;
    }
    o.put(0);
    o.put(static_cast<std::uint8_t>(n));
    o.put(p, n);
    if (n & 1)
        o.put(0);
}

// --- 24 bits ---

void run24(Out& o, const std::uint8_t* px, std::uint32_t n)
{
    for (; n >= 256; n -= 255) {
        o.put(0xFF);
        o.put(px, 3);
    }
    if (n) {
        o.put(static_cast<std::uint8_t>(n));
        o.put(px, 3);
    }
}

void absolute24(Out& o, const std::uint8_t* p, std::uint32_t n)
{
    for (; n >= 255; n -= 254, p += 3 * 254) {
        o.put(0);
        o.put(0xFE);
        o.put(p, 3 * 254);
    }
    if (n < 3) {
        for (std::uint32_t i = 0; i < n; ++i)
            run24(o, p + 3 * i, 1);
        return;
    }
    o.put(0);
    o.put(static_cast<std::uint8_t>(n));
    o.put(p, 3 * n);
    if (n & 1)
        o.put(0);
}

// --- 4 bits (counts in pixels; data in bytes of two) ---

void run4(Out& o, std::uint8_t byte, std::uint32_t pixels)
{
    for (; pixels >= 255; pixels -= 254) {
        o.put(254);
        o.put(byte);
    }
    if (pixels) {
        o.put(static_cast<std::uint8_t>(pixels));
        o.put(byte);
    }
}

void absolute4(Out& o, const std::uint8_t* p, std::uint32_t pixels)
{
    for (; pixels >= 253; pixels -= 252, p += 126) {
        o.put(0);
        o.put(0xFC);
        o.put(p, 126);
    }
    if (pixels == 0)
        return;
    if (pixels < 3) {
        run4(o, p[0], pixels);
        return;
    }
    const std::uint32_t bytes = (pixels + 1) / 2;
    o.put(0);
    o.put(static_cast<std::uint8_t>(pixels));
    o.put(p, bytes);
    if (bytes & 1)
        o.put(0);
}

// Units of size bytes: a literal stretch ends at the first unit equal to its
// successor and takes in the last unit when it reaches it.
std::uint32_t literalScan(const std::uint8_t* p, std::uint32_t units, std::uint32_t size)
{
    if (units < 2)
        return units;
    std::uint32_t i = 0;
    while (i < units - 1 && std::memcmp(p + i * size, p + (i + 1) * size, size) != 0)
        ++i;
    return i == units - 1 ? units : i;
}

std::uint32_t repeatScan(const std::uint8_t* p, std::uint32_t units, std::uint32_t size)
{
    std::uint32_t i = 1;
    while (i < units && std::memcmp(p + i * size, p, size) == 0)
        ++i;
    return units ? i : 0;
}

void code24(Out& o, const std::uint8_t* line, std::uint32_t width)
{
    static constexpr std::uint8_t kBlack[3] = {0, 0, 0};
    std::uint32_t pos = 0;
    while (pos < width) {
        const std::uint32_t lit = literalScan(line + 3 * pos, width - pos, 3);
        if (lit) {
            absolute24(o, line + 3 * pos, lit);
            pos += lit;
        }
        if (pos >= width)
            break;
        const std::uint32_t run = repeatScan(line + 3 * pos, width - pos, 3);
        const bool trailingBlack = pos + run == width && std::memcmp(line + 3 * pos, kBlack, 3) == 0;
        if (!trailingBlack)
            run24(o, line + 3 * pos, run);
        pos += run;
    }
}

// The 8- and 4-bit lines: scans on bytes; for 4 bits a byte is two pixels.
// A short run between two literal stretches stays in the literal; a run
// after a literal that is short is deferred; trailing zero runs are left to
// the end-of-line escape.
void codeBytes(Out& o, const std::uint8_t* line, std::uint32_t width, bool nibbles)
{
    const std::uint32_t units = nibbles ? (width + 1) / 2 : width;
    const std::uint32_t shortRun = nibbles ? 7 : 3;
    auto pixels = [&](std::uint32_t startUnit, std::uint32_t countUnits) {
        if (!nibbles)
            return countUnits;
        return std::min(2 * countUnits, width - 2 * startUnit);
    };
    bool literal = false;
    std::uint32_t litStart = 0;
    std::uint32_t litEnd = 0;
    bool pendingRun = false;
    std::uint32_t runStart = 0;
    std::uint32_t runUnits = 0;
    auto writeLiteral = [&] {
        const std::uint32_t n = pixels(litStart, litEnd - litStart);
        if (nibbles)
            absolute4(o, line + litStart, n);
        else
            absolute8(o, line + litStart, n);
        literal = false;
    };
    auto writeRun = [&] {
        const std::uint32_t n = pixels(runStart, runUnits);
        if (nibbles) {
            if ((n & 1) && runStart + runUnits < units)
                VEXA_DIAGNOSE();   // an odd run inside a line
            run4(o, line[runStart], n);
        } else {
            run8(o, line[runStart], n);
        }
        pendingRun = false;
    };
    std::uint32_t pos = 0;
    while (pos < units) {
        const std::uint32_t lit = literalScan(line + pos, units - pos, 1);
        if (lit) {
            if (literal) {
                litEnd = pos + lit;   // over the deferred run too
                pendingRun = false;
            } else {
                if (pendingRun)
                    writeRun();
                literal = true;
                litStart = pos;
                litEnd = pos + lit;
            }
            pos += lit;
        }
        if (pos >= units)
            break;
        const std::uint32_t run = repeatScan(line + pos, units - pos, 1);
        if (literal && pixels(pos, run) <= shortRun) {
            if (pendingRun)
                litEnd = runStart + runUnits;   // the earlier deferred run joins the literal
            pendingRun = true;
            runStart = pos;
            runUnits = run;
        } else {
            if (literal)
                writeLiteral();
            if (pendingRun)
                writeRun();
            pendingRun = true;
            runStart = pos;
            runUnits = run;
        }
        pos += run;
    }
    if (literal)
        writeLiteral();
    if (pendingRun && line[runStart] != 0)
        writeRun();
}

} // namespace

std::uint32_t RLEEnc::codedCapacity(std::uint32_t bytesPerLine)
{
    // At worst every byte becomes a one-pixel run of two bytes (three
    // pixel bytes give four), plus the escapes.
    return 2 * bytesPerLine + bytesPerLine / 2 + 16;
}

std::uint32_t RLEEnc::codeLine(const std::uint8_t* line, std::uint32_t width, std::uint16_t bits, std::uint8_t* out)
{
    Out o{out};
    if (bits == 24)
        code24(o, line, width);
    else
        codeBytes(o, line, width, bits == 4);
    o.put(0);
    o.put(0);
    return static_cast<std::uint32_t>(o.at - out);
}

RLEEnc::RLEEnc(RasFilt* raster, const EncDesc& target) : LineEncoder(raster, target)
{
    if (!start(&codedCapacity))
        return;
    if (bits_ != 4 && bits_ != 8 && bits_ != 24) {
        VEXA_DIAGNOSE();
        pending_ = VEXA_ERROR(kErrBadEncoding);   // no run-length form for such pixels
    }
}

Error RLEEnc::codeNext()
{
    codedLength_ = 0;
    if (end_)
        return 0;
    std::uint32_t lines = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, raster_->readLines(raw_, 1, lines)))
        return chain;
    if (lines == 0) {
        coded_[0] = 0;
        coded_[1] = 1;   // the end of the bitmap
        codedLength_ = 2;
        end_ = true;
        return 0;
    }
    codedLength_ = codeLine(raw_, width_, bits_, coded_);
    return 0;
}

} // namespace vexa
