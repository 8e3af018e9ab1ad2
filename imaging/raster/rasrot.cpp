// imaging/raster/rasrot.cpp — raster lines turned by quarter turns.
//
// Result pixel (x, j) comes from source pixel (W-1-j, x) at 90 degrees,
// (W-1-x, H-1-j) at 180 and (j, H-1-x) at 270. A read works through a strip
// buffer of whole source lines, at most 65,523 bytes at 180 (and wherever
// the filter may not hold) and 1 MiB at the quarter turns.
//
// Every line of a quarter turn is a column of the source, so each read
// needs the whole source. Callers read a few lines at a time (a page's pipe
// reads what fits 64 KiB), and reading the source again for each of them
// cost the whole image's copy every few lines: a quarter turn read in
// parts turns the whole image once, on its first read, into a result held
// until the filter goes, and hands out its lines from there. A result past
// the filter's most held is turned a band of lines at a time, as many as
// that allows, so the source is read once for each band rather than once
// for each read. One read of every line at once turns straight into the
// caller's buffer and holds nothing, and so do reads into blocks
// (readBlocks: an edit that keeps the new picture in strips of its own
// reads them all in one pass); a filter told to hold nothing, or one whose
// band cannot be allocated, reads the source again for every read.

#include "imaging/raster/rasfilters.h"
#include "imaging/raster/raskern.h"

#include <algorithm>
#include <cstring>

#undef VEXA_UNIT
#define VEXA_UNIT "rasrot"

namespace vexa {

namespace {

template <std::uint16_t Depth>
std::uint32_t pixelAt(const std::uint8_t* line, std::size_t x)
{
    if constexpr (Depth == 1)
        return (line[x >> 3] >> (7 - (x & 7))) & 1u;
    else if constexpr (Depth == 4)
        return x & 1 ? line[x >> 1] & 0x0Fu : line[x >> 1] >> 4;
    else if constexpr (Depth == 8)
        return line[x];
    else
        return std::uint32_t{line[3 * x]} | std::uint32_t{line[3 * x + 1]} << 8 | std::uint32_t{line[3 * x + 2]} << 16;
}

template <std::uint16_t Depth>
void setPixel(std::uint8_t* line, std::size_t x, std::uint32_t v)
{
    if constexpr (Depth == 1) {
        const auto mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
        line[x >> 3] = static_cast<std::uint8_t>((line[x >> 3] & ~mask) | (v ? mask : 0));
    } else if constexpr (Depth == 4) {
        line[x >> 1] = x & 1 ? static_cast<std::uint8_t>((line[x >> 1] & 0xF0) | (v & 0x0F))
                             : static_cast<std::uint8_t>((line[x >> 1] & 0x0F) | (v & 0x0F) << 4);
    } else if constexpr (Depth == 8) {
        line[x] = static_cast<std::uint8_t>(v);
    } else {
        line[3 * x] = static_cast<std::uint8_t>(v);
        line[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        line[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
    }
}

// The 8 x 8 bits of eight bytes (row 0 the first, pixel 0 the high bit)
// transposed: byte c of the result holds column c, row 0 in its high bit.
void transpose8(const std::uint8_t* rows, std::size_t rowBytes, std::uint8_t* columns)
{
    std::uint64_t x = 0;
    for (int r = 0; r < 8; ++r)
        x = x << 8 | rows[r * rowBytes];
    std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    for (int c = 0; c < 8; ++c)
        columns[c] = static_cast<std::uint8_t>(x >> (56 - 8 * c));
}

// Bilevel quarter turns: eight source lines that land in one result byte
// are transposed eight pixels at a time; the lines before and after such
// groups go pixel by pixel.
void turnBits(std::uint16_t angle, const std::uint8_t* strip, std::uint32_t sourceBytesPerLine, std::uint32_t take,
              std::uint32_t r0, std::uint8_t* out, std::uint32_t resultBytesPerLine, std::uint32_t first, std::uint32_t n,
              std::uint32_t W, std::uint32_t H)
{
    const bool ninety = angle == 90;
    // The result lines first..first+n-1 show these source columns.
    const std::uint32_t low = ninety ? W - first - n : first, high = ninety ? W - 1 - first : first + n - 1;
    auto resultLine = [&](std::uint32_t column) { return out + std::size_t{(ninety ? W - 1 - column : column) - first} * resultBytesPerLine; };
    for (std::uint32_t i = 0; i < take;) {
        const std::uint32_t r = r0 + i;
        const std::uint32_t at = ninety ? r : H - 1 - r;   // the pixel's place in its result line
        const bool grouped = (ninety ? at % 8 == 0 : at % 8 == 7) && i + 8 <= take;
        const std::uint8_t* src = strip + std::size_t{i} * sourceBytesPerLine;
        if (!grouped) {
            for (std::uint32_t column = low; column <= high; ++column)
                setPixel<1>(resultLine(column), at, pixelAt<1>(src, column));
            ++i;
            continue;
        }
        const std::size_t place = (ninety ? at : at - 7) / 8;
        std::uint8_t columns[8];
        for (std::uint32_t byte = low / 8; byte <= high / 8; ++byte) {
            transpose8(src + byte, sourceBytesPerLine, columns);
            for (std::uint32_t c = 0; c < 8; ++c) {
                const std::uint32_t column = 8 * byte + c;
                if (column < low || column > high)
                    continue;
                resultLine(column)[place] = ninety ? columns[c] : kernel::kBitsReversed[columns[c]];
            }
        }
        i += 8;
    }
}

// Quarter turns of whole-byte pixels, a tile at a time: kTile result lines
// by kTile source lines, so that the source lines a tile reads and the
// result lines it writes both stay in the first-level cache, and each pixel
// is a move of its bytes.
template <unsigned Bytes>
void turnWholeBytes(bool ninety, const std::uint8_t* strip, std::uint32_t sourceBytesPerLine, std::uint32_t take,
                    std::uint32_t r0, std::uint8_t* out, std::uint32_t resultBytesPerLine, std::uint32_t first,
                    std::uint32_t n, std::uint32_t W, std::uint32_t H)
{
    constexpr std::uint32_t kTile = Bytes == 1 ? 64 : 32;
    const std::ptrdiff_t step = ninety ? std::ptrdiff_t{Bytes} : -std::ptrdiff_t{Bytes};
    for (std::uint32_t k0 = first; k0 < first + n; k0 += kTile) {
        const std::uint32_t k1 = std::min(k0 + kTile, first + n);
        for (std::uint32_t i0 = 0; i0 < take; i0 += kTile) {
            const std::uint32_t i1 = std::min(i0 + kTile, take);
            // The result pixel of source line r0 + i0: at 90 its place, at
            // 270 its place counted from the line's end.
            const std::size_t place = ninety ? r0 + i0 : H - 1 - (r0 + i0);
            for (std::uint32_t k = k0; k < k1; ++k) {
                const std::size_t column = ninety ? W - 1 - k : k;
                const std::uint8_t* from = strip + std::size_t{i0} * sourceBytesPerLine + column * Bytes;
                std::uint8_t* to = out + std::size_t{k - first} * resultBytesPerLine + place * Bytes;
                std::uint32_t i = i0;
                if constexpr (Bytes == 3) {
                    // Four bytes a pixel, the pixel after it in the result
                    // line (written next) taking the fourth: at 90 the byte
                    // after the pixel, at 270 the one before it, read and
                    // written where the source line holds it.
                    std::uint32_t word = 0;
                    if (ninety && 3 * column + 4 <= sourceBytesPerLine) {
                        for (; i + 1 < i1; ++i, from += sourceBytesPerLine, to += step) {
                            std::memcpy(&word, from, 4);
                            std::memcpy(to, &word, 4);
                        }
                    } else if (!ninety && column > 0) {
                        for (; i + 1 < i1; ++i, from += sourceBytesPerLine, to += step) {
                            std::memcpy(&word, from - 1, 4);
                            std::memcpy(to - 1, &word, 4);
                        }
                    }
                }
                for (; i < i1; ++i, from += sourceBytesPerLine, to += step) {
                    if constexpr (Bytes == 1) {
                        *to = *from;
                    } else {
                        to[0] = from[0];
                        to[1] = from[1];
                        to[2] = from[2];
                    }
                }
            }
        }
    }
}

// One strip of source lines (take lines from source line r0) into the n
// result lines from first. Each result line is written across the strip
// before the next, so the writes run along lines and the strip's reads stay
// in the cache.
template <std::uint16_t Depth>
void turnStrip(std::uint16_t angle, const std::uint8_t* strip, std::uint32_t sourceBytesPerLine, std::uint32_t take,
               std::uint32_t r0, std::uint8_t* out, std::uint32_t resultBytesPerLine, std::uint32_t first, std::uint32_t n,
               std::uint32_t W, std::uint32_t H, std::uint32_t done)
{
    if (angle == 180) {
        const std::size_t lineBytes = (std::size_t{W} * Depth + 7) / 8;
        for (std::uint32_t i = 0; i < take; ++i) {
            std::uint8_t* dst = out + std::size_t{n - 1 - (done + i)} * resultBytesPerLine;
            const std::uint8_t* src = strip + std::size_t{i} * sourceBytesPerLine;
            if constexpr (Depth == 8) {
                for (std::size_t x = 0; x < W; ++x)
                    dst[x] = src[W - 1 - x];
            } else if constexpr (Depth == 24) {
                // Four bytes a pixel, the next pixel overwriting the fourth.
                std::size_t x = 0;
                for (std::size_t from = 3 * std::size_t{W - 1}; x + 1 < W; ++x, from -= 3)
                    std::memcpy(dst + 3 * x, src + from, 4);
                if (W > 0)
                    std::memcpy(dst + 3 * x, src, 3);
            } else if constexpr (Depth == 4) {
                // Bytes in reverse order, each byte's two pixels exchanged;
                // an odd width moves the line a pixel to the left, so that
                // the pad pixel of the last source byte goes to the end.
                auto swapped = [&](std::size_t b) {
                    const std::uint8_t v = src[lineBytes - 1 - b];
                    return static_cast<std::uint8_t>(v << 4 | v >> 4);
                };
                if (W % 2 == 0) {
                    for (std::size_t b = 0; b < lineBytes; ++b)
                        dst[b] = swapped(b);
                } else {
                    for (std::size_t b = 0; b + 1 < lineBytes; ++b)
                        dst[b] = static_cast<std::uint8_t>(swapped(b) << 4 | swapped(b + 1) >> 4);
                    dst[lineBytes - 1] = static_cast<std::uint8_t>(swapped(lineBytes - 1) << 4);
                }
            } else {
                std::memcpy(dst, src, lineBytes);
                kernel::mirror1(W, dst);
            }
            if constexpr (Depth == 1 || Depth == 4) {
                // Bits past the last pixel stay clear.
                if (const unsigned used = unsigned(std::size_t{W} * Depth % 8); used != 0)
                    dst[lineBytes - 1] = static_cast<std::uint8_t>(dst[lineBytes - 1] & (0xFF00u >> used));
            }
        }
        return;
    }
    if constexpr (Depth == 1) {
        turnBits(angle, strip, sourceBytesPerLine, take, r0, out, resultBytesPerLine, first, n, W, H);
        return;
    }
    if constexpr (Depth == 8 || Depth == 24) {
        turnWholeBytes<Depth / 8>(angle == 90, strip, sourceBytesPerLine, take, r0, out, resultBytesPerLine, first, n, W, H);
        return;
    }
    for (std::uint32_t k = first; k < first + n; ++k) {
        std::uint8_t* dst = out + std::size_t{k - first} * resultBytesPerLine;
        if (angle == 90) {
            const std::size_t column = W - 1 - k;
            for (std::uint32_t i = 0; i < take; ++i)
                setPixel<Depth>(dst, r0 + i, pixelAt<Depth>(strip + std::size_t{i} * sourceBytesPerLine, column));
        } else {   // 270
            for (std::uint32_t i = 0; i < take; ++i)
                setPixel<Depth>(dst, H - 1 - (r0 + i), pixelAt<Depth>(strip + std::size_t{i} * sourceBytesPerLine, k));
        }
    }
}

// Quarter turns read the source in strips of up to this many bytes (at
// least eight lines), so that each result line is written a run of pixels
// at a time rather than the few a 64 KiB strip of long lines gives.
constexpr std::uint32_t kQuarterStripBytes = 1u << 20;

struct Strip {
    void* memory = nullptr;
    ~Strip()
    {
        if (memory)
            vexamem_Free(&memory, __LINE__, VEXA_UNIT);
    }
    std::uint8_t* bytes() const { return static_cast<std::uint8_t*>(memory); }
};

} // namespace

RasRot::RasRot(RasFilt* upstream, std::uint16_t angle, std::uint64_t mostHeld)
    : RasFiltForward(upstream), mostHeld_(mostHeld), heldRefused_(mostHeld == 0)
{
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    angle_ = angle;
    if (!upstream_)
        return;
    if (Error e = upstream_->pendingError()) {
        pending_ = VEXA_SITE(e);
        return;
    }
    if (VEXA_PASS(pending_, upstream_->getBitsPerPixel(depth_)) ||
        VEXA_PASS(pending_, upstream_->getBytesPerLine(sourceBytesPerLine_)) ||
        VEXA_PASS(pending_, upstream_->getExtent(source_)))
        return;
    if (angle_ == 90 || angle_ == 270) {
        result_ = Rect{source_.x, source_.height, source_.y, source_.width};
        if (VEXA_PASS(pending_, ImgUtl::bytesPerLine(depth_, static_cast<std::uint32_t>(std::max(result_.width, 0)),
                                                     resultBytesPerLine_, 4)))
            return;
    } else {
        result_ = source_;
        resultBytesPerLine_ = sourceBytesPerLine_;
    }
    // Only upstreams whose lines are padded to 4 bytes.
    std::uint32_t expected = 0;
    if (ImgUtl::bytesPerLine(depth_, static_cast<std::uint32_t>(std::max(source_.width, 0)), expected, 4) ||
        expected != sourceBytesPerLine_)
        pending_ = VEXA_ERROR(kErrBadArgument);
}

bool RasRot::readsUpstreamOnce(RasFilt& upstream, std::uint16_t angle)
{
    if (angle != 90 && angle != 270)
        return false;
    std::uint16_t depth = 0;
    Rect extent;
    std::uint32_t resultBytesPerLine = 0;
    if (upstream.pendingError() || upstream.getBitsPerPixel(depth) || upstream.getExtent(extent) ||
        ImgUtl::bytesPerLine(depth, static_cast<std::uint32_t>(std::max(extent.height, 0)), resultBytesPerLine, 4))
        return false;
    const std::uint64_t bytes = std::uint64_t{resultBytesPerLine} * static_cast<std::uint32_t>(std::max(extent.width, 0));
    return bytes > 0 && bytes <= kMostHeld;
}

RasRot::~RasRot()
{
    if (held_)
        vexamem_Free(&held_, __LINE__, VEXA_UNIT);
}

Error RasRot::getBitsPerPixel(std::uint16_t& depth)
{
    depth = depth_;
    return pending_;
}

Error RasRot::getBytesPerLine(std::uint32_t& bytes)
{
    bytes = resultBytesPerLine_;
    return pending_;
}

Error RasRot::getExtent(Rect& extent)
{
    extent = result_;
    return pending_;
}

Error RasRot::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    if (pending_)
        return pending_;
    position = current_;
    const std::int64_t height = std::max(result_.height, 0);
    std::int64_t target = current_;
    switch (origin) {
    case kLineFromStart: target = offset; break;
    case kLineFromCurrent: target = std::int64_t{current_} + offset; break;
    case kLineFromEnd: target = height - offset; break;
    default: VEXA_DIAGNOSE(); break;
    }
    if (target < 0 || target > height)
        return VEXA_ERROR(kErrBadArgument);
    if (angle_ == 0) {
        std::uint32_t at = 0;
        if (Error e = upstream_->seekLine(offset, origin, at); isError(e))
            return makeError(0, VEXA_UNIT, __LINE__, 0, e);
        target = at;
    }
    current_ = static_cast<std::uint32_t>(target);
    position = current_;
    return 0;
}

// Reads up to lines source lines; what the upstream does not deliver reads as 0xFF.
Error RasRot::readStrip(std::uint8_t* strip, std::uint32_t lines, std::uint32_t& got)
{
    Error chain = 0;
    got = 0;
    if (VEXA_PASS(chain, upstream_->readLines(strip, lines, got)))
        return chain;
    if (got > lines)
        VEXA_DIAGNOSE();
    got = std::min(got, lines);
    std::memset(strip + std::size_t{got} * sourceBytesPerLine_, 0xFF, std::size_t{lines - got} * sourceBytesPerLine_);
    return chain;
}

Error RasRot::turn(const Block* blocks, std::size_t count, std::uint32_t first)
{
    if (source_.x != 0 || source_.y != 0)
        VEXA_DIAGNOSE();
    std::uint32_t n = 0;
    for (std::size_t b = 0; b < count; ++b)
        n += blocks[b].count;
    const auto W = static_cast<std::uint32_t>(std::max(source_.width, 0));
    const auto H = static_cast<std::uint32_t>(std::max(source_.height, 0));
    // At 180 only the source lines of these result lines (one block); at 90
    // and 270 all.
    if (angle_ == 180 && count != 1)
        return VEXA_ERROR(kErrBadArgument);
    const std::uint32_t from = angle_ == 180 ? H - first - n : 0;
    const std::uint32_t lines = angle_ == 180 ? n : H;
    std::uint32_t linesPerStrip = 0, stripBytes = 0;
    std::uint16_t strips = 0;
    Strip strip;
    std::uint8_t* buffer = nullptr;
    Error chain = 0;
    // A filter that may not hold keeps to the small strip too.
    if (angle_ == 180 || sourceBytesPerLine_ == 0 || mostHeld_ == 0) {
        if (VEXA_PASS(chain, ImgUtl::imageSize(depth_, W, lines, linesPerStrip, stripBytes, strips, buffer)))
            return chain;
        strip.memory = buffer;
    } else {
        // Whole groups of eight lines, as the bilevel kernel transposes them.
        linesPerStrip = std::min(lines, std::max<std::uint32_t>(8, kQuarterStripBytes / sourceBytesPerLine_ & ~7u));
        const std::uint64_t bytes = std::uint64_t{linesPerStrip} * sourceBytesPerLine_ + 1;
        if (bytes > 0xFFFFFFFFu)
            return VEXA_ERROR(kErrLineTooLong);
        if (VEXA_PASS(chain, vexamem_Allocate(static_cast<std::uint32_t>(bytes), &strip.memory, __LINE__, VEXA_UNIT)))
            return chain;
        buffer = strip.bytes();
    }
    if (!buffer || linesPerStrip == 0)
        return VEXA_ERROR(kErrLineTooLong);
    std::uint32_t at = 0;
    if (VEXA_PASS(chain, upstream_->seekLine(static_cast<std::int32_t>(from), kLineFromStart, at)))
        return chain;
    // Pad bits: at 270 a 1-bit line's pad is what the fill lines above the
    // image give, set bits; elsewhere nothing.
    for (std::size_t b = 0; b < count; ++b) {
        std::uint8_t* out = blocks[b].lines;
        if (depth_ == 8 || depth_ == 24) {
            // Every pixel is written: only the bytes past the last one are cleared.
            const std::size_t used = std::size_t{static_cast<std::uint32_t>(std::max(result_.width, 0))} * (depth_ / 8);
            for (std::uint32_t k = 0; k < blocks[b].count; ++k)
                std::memset(out + std::size_t{k} * resultBytesPerLine_ + used, 0, resultBytesPerLine_ - used);
        } else {
            std::memset(out, depth_ == 1 && angle_ == 270 ? 0xFF : 0x00, std::size_t{blocks[b].count} * resultBytesPerLine_);
        }
    }
    for (std::uint32_t done = 0; done < lines;) {
        const std::uint32_t take = std::min(linesPerStrip, lines - done);
        std::uint32_t got = 0;
        if (VEXA_PASS(chain, readStrip(buffer, take, got)))
            return chain;
        const std::uint32_t r0 = from + done;   // the strip's first source line
        // Each block takes the strip's pixels of its own result lines.
        std::uint32_t k = first;
        for (std::size_t b = 0; b < count; k += blocks[b].count, ++b) {
            std::uint8_t* out = blocks[b].lines;
            const std::uint32_t m = blocks[b].count;
            if (m == 0)
                continue;
            switch (depth_) {
            case 1: turnStrip<1>(angle_, buffer, sourceBytesPerLine_, take, r0, out, resultBytesPerLine_, k, m, W, H, done); break;
            case 4: turnStrip<4>(angle_, buffer, sourceBytesPerLine_, take, r0, out, resultBytesPerLine_, k, m, W, H, done); break;
            case 8: turnStrip<8>(angle_, buffer, sourceBytesPerLine_, take, r0, out, resultBytesPerLine_, k, m, W, H, done); break;
            default: turnStrip<24>(angle_, buffer, sourceBytesPerLine_, take, r0, out, resultBytesPerLine_, k, m, W, H, done); break;
            }
        }
        done += take;
    }
    return chain;
}

Error RasRot::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    const auto height = static_cast<std::uint32_t>(std::max(result_.height, 0));
    const std::uint32_t n = std::min(count, height - std::min(current_, height));
    if (n == 0)
        return 0;
    if (angle_ == 0)
        return upstream_->readLines(buffer, n, delivered);
    if (depth_ != 1 && depth_ != 4 && depth_ != 8 && depth_ != 24) {
        VEXA_DIAGNOSE();
        return 0;
    }
    Error chain = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (angle_ != 180 && !(current_ == 0 && n == height)) {
        const bool inBand = held_ && current_ >= heldFirst_ && current_ + n <= heldFirst_ + heldLines_;
        if (!inBand && !heldRefused_)
            VEXA_PASS(chain, holdBand(current_, n));
        if (chain)
            return chain;
        if (held_ && current_ >= heldFirst_ && current_ + n <= heldFirst_ + heldLines_) {
            std::memcpy(out, static_cast<const std::uint8_t*>(held_) + std::size_t{current_ - heldFirst_} * resultBytesPerLine_,
                        std::size_t{n} * resultBytesPerLine_);
            delivered = n;
            current_ += n;
            return chain;
        }
    }
    const Block block{out, n};
    if (VEXA_PASS(chain, turn(&block, 1, current_)))
        return chain;
    delivered = n;
    current_ += n;
    return chain;
}

Error RasRot::readBlocks(const Block* blocks, std::size_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    const auto height = static_cast<std::uint32_t>(std::max(result_.height, 0));
    std::uint64_t asked = 0;
    for (std::size_t b = 0; b < count; ++b)
        asked += blocks[b].count;
    if (angle_ != 90 && angle_ != 270) {
        // A half turn reads only the source lines it shows: block by block.
        for (std::size_t b = 0; b < count; ++b) {
            std::uint32_t got = 0;
            Error chain = 0;
            if (VEXA_PASS(chain, readLines(blocks[b].lines, blocks[b].count, got)))
                return chain;
            delivered += got;
            if (got < blocks[b].count)
                break;
        }
        return 0;
    }
    if (asked == 0 || current_ >= height)
        return 0;
    // Only whole blocks of the lines that are left.
    if (asked > height - current_)
        return VEXA_ERROR(kErrBadArgument);
    if (depth_ != 1 && depth_ != 4 && depth_ != 8 && depth_ != 24) {
        VEXA_DIAGNOSE();
        return 0;
    }
    Error chain = 0;
    if (VEXA_PASS(chain, turn(blocks, count, current_)))
        return chain;
    delivered = static_cast<std::uint32_t>(asked);
    current_ += delivered;
    return chain;
}

Error RasRot::holdBand(std::uint32_t first, std::uint32_t lines)
{
    const auto height = static_cast<std::uint32_t>(std::max(result_.height, 0));
    if (!held_) {
        // The whole result where it fits, else as many lines as do (and at
        // least the read's).
        const std::uint64_t fit = resultBytesPerLine_ ? mostHeld_ / resultBytesPerLine_ : 0;
        bandLines_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(height, std::max<std::uint64_t>(fit, lines)));
        const std::uint64_t bytes = std::uint64_t{bandLines_} * resultBytesPerLine_;
        if (bytes == 0 || bytes > 0xFFFFFFFFu ||
            vexamem_Allocate(static_cast<std::uint32_t>(bytes), &held_, __LINE__, VEXA_UNIT) || !held_) {
            // Read the source again for every read, as a strip's memory allows.
            held_ = nullptr;
            heldRefused_ = true;
            return 0;
        }
    }
    heldLines_ = 0;
    if (lines > bandLines_)
        return 0;   // a read larger than the band is turned straight into the caller's buffer
    // A band that ends at the result's last line starts where it must.
    heldFirst_ = std::min(first, height - bandLines_);
    const Block band{static_cast<std::uint8_t*>(held_), bandLines_};
    Error chain = 0;
    if (VEXA_PASS(chain, turn(&band, 1, heldFirst_)))
        return chain;
    heldLines_ = bandLines_;
    return chain;
}

} // namespace vexa
