// imaging/jpeg/jpegstages.cpp — the inverse stage over a frame's components:
// block rows of decoded coefficients transformed and delivered, line by line,
// into the caller's pel buffers; and the forward stage's frame.

#include "imaging/jpeg/jpegcolour.h"
#include "imaging/jpeg/jpegtransform.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace vexajpg {

#if defined(__x86_64__)
bool haveSsse3()
{
    // The processor is asked once, on the first call, and the function-local static keeps the
    // answer, so the per-line callers can test it cheaply.
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

namespace {

// Lines of the component's layout an element holds.
std::uint32_t elementLines(const COMP_DESCR& c, const Buf_Desc& e)
{
    // A component without a pitch gets no lines at all, which avoids the division by zero below
    // and makes the element count as full to the callers.
    if (!c.pitch)
        return 0;
    // With a pitch of 100 and a line length of 90, an element of 290 bytes holds three lines: two
    // whole ones, and a third because the 90 bytes left over just fit it. An element of 280 bytes
    // holds two.
    std::uint32_t lines = e.buflen / c.pitch;
    if (e.buflen % c.pitch >= c.lineLength)
        ++lines;   // the last line needs no skip behind it
    return lines;
}

// Creates the component's control block on first use and returns the same one on later calls. The
// sizes are worked out here once and not refreshed, so a frame header that changes afterwards does
// not alter them; deliverColour compares them for that reason.
DCT_CNTRL* controlOf(Instance& in, COMP_DESCR& c)
{
    if (c.dct)
        return c.dct;
    const FRAME_HDR& f = *in.frame;
    auto* d = new (std::nothrow) DCT_CNTRL;
    if (!d)
        fail(in, 0x737B);
    c.dct = d;
    const int scale = f.decodeScale;
    // Sampling factors are relative to the frame's largest: with 101 samples a line, hMax 2 and h
    // 1, the component is 51 samples wide. The scale counts in eighths, so at scale 4 that becomes
    // 26 samples, which 7 blocks of 4 samples can hold.
    const std::uint32_t compWidth = ceilDiv(static_cast<std::uint32_t>(c.h()) * f.samplesPerLine, f.hMax);
    const std::uint32_t compLines = ceilDiv(static_cast<std::uint32_t>(c.v()) * f.lines, f.vMax);
    // Replication covers just the ratio of two to one on an axis. A component with any other
    // ratio, or one asked for at its own resolution, is written at its own size.
    const bool replicate = !(in.mode & kJpegOwnResolution);
    d->doubleH = replicate && f.hMax == 2 && c.h() == 1;
    d->doubleV = replicate && f.vMax == 2 && c.v() == 1;
    d->blocksPerRow = c.widthInBlocks;
    d->blockRows = c.heightInBlocks;
    // No more samples than the component's blocks hold: a frame header
    // read again in the middle of an image can leave a component whose
    // blocks were counted for another size.
    d->componentWidth = std::min(ceilDiv(compWidth * scale, 8), d->blocksPerRow * static_cast<std::uint32_t>(scale));
    const std::uint32_t componentLines =
        std::min(ceilDiv(compLines * scale, 8), d->blockRows * static_cast<std::uint32_t>(scale));
    // Doubling can overshoot an odd size: 51 samples doubled make 102, and the cap brings that
    // back to the image's 101. The lines are capped in the same way.
    d->outWidth = d->doubleH ? std::min(2 * d->componentWidth, ceilDiv(f.samplesPerLine * scale, 8u)) : d->componentWidth;
    d->outLines = d->doubleV ? std::min(2 * componentLines, ceilDiv(f.lines * scale, 8u)) : componentLines;
    // One of the two row buffers is allocated, bytes for colour pixels and ints otherwise. Either
    // holds one block row: scale lines of blocksPerRow * scale samples each, padding blocks
    // included.
    if (in.colourOutput)
        d->rowBytes.assign(static_cast<std::size_t>(d->blocksPerRow) * scale * scale, 0);
    else
        d->row.assign(static_cast<std::size_t>(d->blocksPerRow) * scale * scale, 0);
    d->element = c.pels;
    d->cursor = c.coefficients;
    return d;
}

// Takes the segment out of the component's doubly linked chain, moving the chain's head or tail
// when the segment was at an end. The segment's own links stay as they were.
void unlink(COMP_DESCR& c, CoefSegment* s)
{
    if (s->previous)
        s->previous->next = s->next;
    else
        c.coefficients = s->next;
    if (s->next)
        s->next->previous = s->previous;
    else
        c.lastCoefficient = s->previous;
}

// Counts one segment out of its memory block, and hands the block back once no live segment
// remains in it, unless it is marked heldByKernel. The segment's header lies inside that block, so
// the segment must not be touched after this call.
void release(Instance& in, CoefSegment* s)
{
    CodecBlock* block = blockOf(s->block);
    if (block->liveSegments)
        --block->liveSegments;
    if (block->liveSegments == 0 && !block->heldByKernel) {
        block->desc.next = nullptr;
        giveCoefBlocks(in, &block->desc);
    }
}

// Records where delivery stood before failing. The details are 16 bits wide, so larger counts and
// lengths keep just their low half.
[[noreturn]] void dataMismatch(Instance& in, const DCT_CNTRL& d, const char* message)
{
    in.details[0] = static_cast<std::uint16_t>(d.linesDone);
    in.details[1] = static_cast<std::uint16_t>(d.lineInElement);
    in.details[2] = d.element ? static_cast<std::uint16_t>(d.element->buflen) : 0;
    in.details[3] = static_cast<std::uint16_t>(d.blocksPerRow);
    fail(in, 0xBB93, message);
}

// Transforms the component's next block row into its row buffer; false when
// its coefficients are not decoded yet.
bool transformBlockRow(Instance& in, COMP_DESCR& c, DCT_CNTRL& d)
{
    // The chain may hold segments of several block rows, so those of other rows are passed over.
    // Pointers are collected first and nothing is consumed until the segment that ends the row is
    // found; a return of false therefore leaves the chain as it was, for the next call to try
    // again.
    const std::uint32_t wanted = d.blockRowsDone;
    // Its segments, in order, up to the one that ends the row.
    CoefSegment* segs[64];
    int count = 0;
    bool complete = false;
    for (CoefSegment* s = c.coefficients; s; s = s->next) {
        if (s->blockRow != wanted)
            continue;
        // The array takes 64 segments; a 65th for the same row is treated as damaged data instead
        // of running past its end.
        if (count == 64)
            dataMismatch(in, d, "DCT block count mismatch.");
        segs[count++] = s;
        if (s->closed & kSegmentEndsRow) {
            complete = true;
            break;
        }
    }
    if (!complete)
        return false;

    const FRAME_HDR& f = *in.frame;
    const int scale = f.decodeScale;
    const QuantTable& q = in.tables->quant[c.quantSelector];
    if (!q.defined)
        fail(in, 0x2B92);
    const int need = c.coefficientNeed;
    const bool full8 = scale == 8 && f.precision <= 8;
    const bool bytes = in.colourOutput != 0 && f.precision == 8;
    // The quantiser values are stored in zigzag order. The 8x8 transform is also given them in
    // natural order, so the reordering is done once per block row and not once per block; the
    // table stays unfilled, and unread, on the other paths.
    std::uint16_t quantNatural[64];
    if (full8)
        for (int z = 0; z < 64; ++z)
            quantNatural[kZigzagToNatural[z]] = q.values[z];
    std::uint32_t block = 0;
    for (int i = 0; i < count; ++i) {
        const std::int16_t* p = segs[i]->data;
        // The segment's length is in bytes and its contents are 16-bit words, hence the halving.
        const std::int16_t* end = p + segs[i]->length / 2;
        while (p < end) {
            // A coded block is a count word followed by that many coefficients. The count must be
            // 1 to 64, must fit in what is left of the segment, and must not start a block beyond
            // the row's width, since the output position is derived from the block number.
            const int n = *p++;
            if (n < 1 || n > 64 || end - p < n || block >= d.blocksPerRow)
                dataMismatch(in, d, "DCT block count mismatch.");
            const std::size_t stride = std::size_t{d.blocksPerRow} * static_cast<std::size_t>(scale);
            if (bytes) {
                // Colour pixels: 8-bit samples, kept as bytes.
                std::uint8_t* at = d.rowBytes.data() + std::size_t{block} * static_cast<std::size_t>(scale);
                // At most coefficientNeed coefficients are used, although p later steps over all
                // n. The last argument tells the transform whether 64 words from p on still lie
                // inside the segment, even when this block has fewer.
                if (full8) {
                    inverseTransform8(p, std::min(n, need), q.values, quantNatural, at, stride, end - p >= 64);
                } else {
                    int samples[64];
                    inverseTransform(p, std::min(n, need), q.values, scale, f.precision, samples);
                    for (int y = 0; y < scale; ++y)
                        for (int x = 0; x < scale; ++x)
                            at[stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(x)] =
                                static_cast<std::uint8_t>(samples[scale * y + x]);
                }
            } else if (full8) {
                inverseTransform8(p, std::min(n, need), q.values, quantNatural, d.row.data() + block * 8, stride,
                                  end - p >= 64);
            } else {
                inverseTransform(p, std::min(n, need), q.values, scale, f.precision, d.row.data() + block * scale,
                                 stride);
            }
            p += n;
            ++block;
        }
    }
    // Too many blocks were refused in the loop; this catches too few, which would leave samples of
    // the previous row in the buffer.
    if (block != d.blocksPerRow)
        dataMismatch(in, d, "DCT block count mismatch.");
    // Unlinking has to come before release, because release may give away the memory that holds
    // the segment and its links. Both wait until the whole row is transformed, as the coefficients
    // are read in place.
    for (int i = 0; i < count; ++i) {
        unlink(c, segs[i]);
        release(in, segs[i]);
    }
    // The buffer now holds block row blockRowsDone - 1, counted after the increment below; deliver
    // and rowHolds derive the first line of the buffer from that.
    d.rowLines = static_cast<std::uint32_t>(scale);
    d.rowLinesUsed = 0;
    ++d.blockRowsDone;
    return true;
}

#if defined(__x86_64__)
// Sixteen samples at a time into every third byte (interleaved three-sample
// pels), the bytes between them read and written back as they were; doubled:
// each source sample twice. Returns the samples written: whole groups of
// sixteen whose 48 bytes lie within room.
[[gnu::target("ssse3")]] std::uint32_t writeEveryThird(std::uint8_t* out, const int* source, std::uint32_t width,
                                                        bool doubled, std::uint64_t room)
{
    // Shuffle and mask tables for the three 16-byte parts of a 48-byte group, built at compile
    // time. Byte 18 of the group is byte 2 of part 1: it is divisible by 3, so pick takes sample 6
    // and keep clears the old byte. The value 0x80 makes the shuffle yield zero, so the other
    // bytes come from keep alone.
    alignas(16) static constexpr auto kParts = [] {
        struct {
            std::uint8_t pick[3][16], keep[3][16];
        } t{};
        for (int j = 0; j < 3; ++j)
            for (int b = 0; b < 16; ++b) {
                const int at = 16 * j + b;
                t.pick[j][b] = at % 3 == 0 ? static_cast<std::uint8_t>(at / 3) : 0x80;
                t.keep[j][b] = at % 3 == 0 ? 0x00 : 0xFF;
            }
        return t;
    }();
    auto load = [](const int* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    std::uint32_t x = 0;
    // Each round reads and rewrites 48 bytes, two more than the last of its sixteen samples needs,
    // so room is tested for all 48. Whatever is left over is for the caller's plain loop, which
    // carries on from the count returned.
    for (; x + 16 <= width && 3 * std::uint64_t{x} + 48 <= room; x += 16) {
        __m128i bytes;
        if (doubled) {
            // For doubled output eight source samples fill sixteen places: they are packed to
            // bytes, then interleaved with themselves. x is a multiple of 16, so x / 2 starts on a
            // whole group of eight.
            const __m128i words = _mm_packs_epi32(load(source + x / 2), load(source + x / 2 + 4));
            const __m128i half = _mm_packus_epi16(words, words);
            bytes = _mm_unpacklo_epi8(half, half);
        } else {
            // These packs saturate while the plain loop's casts truncate; the two agree for
            // samples within 0..255, which is what this function requires.
            bytes = _mm_packus_epi16(_mm_packs_epi32(load(source + x), load(source + x + 4)),
                                     _mm_packs_epi32(load(source + x + 8), load(source + x + 12)));
        }
        std::uint8_t* o = out + 3 * x;
        for (int j = 0; j < 3; ++j) {
            auto* at = reinterpret_cast<__m128i*>(o + 16 * j);
            const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(kParts.keep[j]));
            const __m128i pick = _mm_load_si128(reinterpret_cast<const __m128i*>(kParts.pick[j]));
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), keep), _mm_shuffle_epi8(bytes, pick)));
        }
    }
    return x;
}

#endif

struct Palette {
    const std::uint8_t* map;
    bool grey;
};

// Writes one output line of the component into its element.
void writeLine(Instance& in, COMP_DESCR& c, DCT_CNTRL& d, const int* source, std::uint32_t outLine)
{
    // Two ways lead through this function. The common 8-bit layout, when the whole line fits in
    // the element, goes through tight loops without bounds tests; wide samples, palette output,
    // grouped samples and lines that do not fit take the general loop, which tests each position
    // and stops at the element's end.
    Buf_Desc& e = *d.element;
    const bool wide = in.frame->precision > 8;
    const std::uint32_t lineStart = d.lineInElement * c.pitch;
    // A spacing or group size of zero counts as one, that is, as samples lying side by side.
    const std::uint32_t spacing = c.sampleSpacing ? c.sampleSpacing : 1;
    const std::uint32_t perGroup = c.samplesPerGroup ? c.samplesPerGroup : 1;
    const bool palette = (in.mode & kJpegPaletteOutput) && !wide;
    const std::uint8_t* levels = c.palettePosition == 2 ? cbLevels() : crLevels();
    // Palette output chosen by the mode word alone uses the VGA map.
    const std::uint8_t* map = palette ? (in.paletteMap ? in.paletteMap : _FPUCPALTABVGA) : nullptr;
    const bool greyMap = map == greyMapTable();
    if (!wide && !palette && perGroup == 1) {
        // The common layout: one sample of the component every spacing bytes.
        const std::uint64_t last = std::uint64_t{lineStart} + c.offset + std::uint64_t{spacing} * (d.outWidth - 1);
        // The position of the last sample is computed in 64 bits, so a large spacing cannot wrap
        // it. With a line start of 300, offset 1, spacing 3 and 100 samples it is 598. For a width
        // of zero the subtraction wraps, which is why outWidth is tested first.
        if (d.outWidth && last < e.buflen) {
            // The width in a local: the byte stores could otherwise alias it.
            std::uint8_t* out = e.data + lineStart + c.offset;
            const std::uint32_t width = d.outWidth;
            std::uint32_t x = 0;
#if defined(__x86_64__)
            // Samples of 8 bits or fewer, all within 0..255.
            if (spacing == 3 && haveSsse3())
                x = writeEveryThird(out, source, width, d.doubleH, e.buflen - (lineStart + c.offset));
#endif
            if (d.doubleH) {
                for (; x < width; ++x)
                    out[x * spacing] = static_cast<std::uint8_t>(source[x >> 1]);
            } else if (spacing == 1) {
                for (; x < width; ++x)
                    out[x] = static_cast<std::uint8_t>(source[x]);
            } else {
                for (; x < width; ++x)
                    out[x * spacing] = static_cast<std::uint8_t>(source[x]);
            }
            // The used mark is raised to the end of this line's pitch, capped at the element's
            // length. Components can share an element, and the maximum keeps one that starts again
            // at the first line from lowering the mark another has set.
            e.bufused = std::max(e.bufused, std::min(e.buflen, lineStart + c.pitch));
            return;
        }
    }
    for (std::uint32_t x = 0; x < d.outWidth; ++x) {
        const int value = source[d.doubleH ? x / 2 : x];
        // Samples of a group lie side by side and groups lie spacing apart: with two samples a
        // group, spacing 4 and offset 0, sample 5 is the second of group 2 and lands at 2 * 4 + 1
        // = 9.
        std::uint32_t at = (x / perGroup) * spacing + c.offset + x % perGroup;
        if (wide) {
            // For wide samples the position was counted in samples, so it is doubled to bytes; the
            // line start is in bytes already. The low byte goes first.
            at = lineStart + 2 * at;
            if (at + 1 >= e.buflen)
                break;
            e.data[at] = static_cast<std::uint8_t>(value);
            e.data[at + 1] = static_cast<std::uint8_t>(value >> 8);
            continue;
        }
        at += lineStart;
        if (at >= e.buflen)
            break;
        if (!palette) {
            e.data[at] = static_cast<std::uint8_t>(value);
            continue;
        }
        // The pel byte doubles as scratch space between components. Position 2 stores its level
        // there, position 3 adds its own, and the remaining component reads the sum as a chroma
        // index and replaces it with the palette entry. Running them in another order would mix
        // final pixels with partial sums.
        switch (c.palettePosition) {
        case 2:
            e.data[at] = levels[value];
            break;
        case 3:
            e.data[at] = static_cast<std::uint8_t>(e.data[at] + levels[value]);
            break;
        default: {
            const unsigned phase = (x & 1) | ((outLine & 1) << 1);
            // Frames with fewer than three components have had no chroma written into the pels, so
            // a neutral index stands in for the byte; with the grey map the chroma part is zero.
            const unsigned chroma = greyMap ? 0 : (in.frame->componentCount >= 3 ? e.data[at] : kNeutralChromaIndex);
            e.data[at] = map[(chroma << 8) | (static_cast<unsigned>(value) & 0xFC) | phase];
            break;
        }
        }
    }
    e.bufused = std::max(e.bufused, std::min(e.buflen, lineStart + c.pitch));
}

// How a delivery run ended: all lines written, no element with room for the next line, or the next
// block row not complete. Progress stays in the control block, so a later run resumes at the line
// where this one stopped.
enum class Delivery { Finished, NeedPels, NeedData };

// Moves on to the next element of the chain while the current one is full;
// false when there is none to write the next line into.
bool roomForLine(const COMP_DESCR& c, DCT_CNTRL& d)
{
    // Elements too short for a single line are passed over too. When the chain ends, the control
    // stays on the full element, so one linked behind it later is found by the next call.
    while (d.element && d.lineInElement >= elementLines(c, *d.element)) {
        if (!d.element->next)
            return false;
        d.element = d.element->next;
        d.element->bufused = 0;
        d.lineInElement = 0;
    }
    return d.element != nullptr;
}

// Delivers as much of the component as its data and pels allow.
Delivery deliver(Instance& in, COMP_DESCR& c, DCT_CNTRL& d)
{
    const int scale = in.frame->decodeScale;
    while (d.linesDone < d.outLines) {
        const std::uint32_t sourceLine = d.doubleV ? d.linesDone / 2 : d.linesDone;
        const std::uint32_t rowFirst = (d.blockRowsDone ? d.blockRowsDone - 1 : 0) * static_cast<std::uint32_t>(scale);
        if (d.blockRowsDone == 0 || sourceLine >= rowFirst + d.rowLines) {
            if (d.blockRowsDone >= d.blockRows)
                dataMismatch(in, d, "No DCT data @ mid-line switch.");
            if (!transformBlockRow(in, c, d))
                return Delivery::NeedData;
            continue;
        }
        // Room is looked for after the samples are at hand, so a component that lacks both reports
        // missing data, not missing pels.
        if (!roomForLine(c, d))
            return Delivery::NeedPels;
        const int* source = d.row.data() + static_cast<std::size_t>(sourceLine - rowFirst) * d.blocksPerRow * scale;
        writeLine(in, c, d, source, d.linesDone);
        ++d.lineInElement;
        ++d.linesDone;
    }
    // The block rows below the image (padding of the last MCU row).
    while (d.blockRowsDone < d.blockRows && transformBlockRow(in, c, d)) {
    }
    // The padding rows were transformed merely to take their segments off the chain and free their
    // blocks. One that is not complete ends that loop without an error, and the component counts
    // as finished either way.
    d.finished = true;
    return Delivery::Finished;
}

// Makes sure the component's row buffer holds the samples of output line
// `line` (source: them); false when its block row is not decoded yet.
bool rowHolds(Instance& in, COMP_DESCR& c, DCT_CNTRL& d, std::uint32_t line, const std::uint8_t*& source)
{
    const int scale = in.frame->decodeScale;
    const std::uint32_t sourceLine = d.doubleV ? line / 2 : line;
    // Block rows are transformed until the buffer covers the line. Lines have to be asked for in
    // ascending order, because a row that has been replaced in the buffer cannot be brought back.
    for (;;) {
        const std::uint32_t rowFirst = (d.blockRowsDone ? d.blockRowsDone - 1 : 0) * static_cast<std::uint32_t>(scale);
        if (d.blockRowsDone > 0 && sourceLine < rowFirst + d.rowLines) {
            const std::size_t at = static_cast<std::size_t>(sourceLine - rowFirst) * d.blocksPerRow * scale;
            if (d.rowBytes.size() < at + d.componentWidth)
                dataMismatch(in, d, "DCT block count mismatch.");
            source = d.rowBytes.data() + at;
            return true;
        }
        if (d.blockRowsDone >= d.blockRows)
            dataMismatch(in, d, "No DCT data @ mid-line switch.");
        if (!transformBlockRow(in, c, d))
            return false;
    }
}

// Delivers the frame's luminance and chroma (count 3) or its grey (count 1)
// as colour pixels, a line of every component at a time: the chroma
// terms of each chroma line once, then each pixel from them and its
// luminance, straight into the pels of the luminance's layout.
Delivery deliverColour(Instance& in, COMP_DESCR* const* comps, int count)
{
    DCT_CNTRL* d[3] = {};
    for (int k = 0; k < count; ++k)
        d[k] = controlOf(in, *comps[k]);
    DCT_CNTRL& luma = *d[0];
    COMP_DESCR& c = *comps[0];
    // The components' sizes as the frame stands (it may have been read
    // again inside the image).
    for (int k = 1; k < count; ++k)
        if (d[k]->outWidth != luma.outWidth || d[k]->outLines != luma.outLines || d[k]->doubleH != d[1]->doubleH ||
            d[k]->componentWidth != d[1]->componentWidth)
            fail(in, 0xBDD);
    const bool doubled = count == 3 && d[1]->doubleH;
    // The terms are kept at the chroma's own width; when chroma is doubled horizontally,
    // writeRgbLine is told so and is not given a widened copy.
    const std::uint32_t termCount = count == 3 ? d[1]->componentWidth : luma.outWidth;
    // One vector holds three runs of termCount entries, for red, green and blue. Resizing it also
    // sets termsLine to a number no line has, which forces the terms to be computed for the next
    // line. The vector lives in the control block, so the terms survive a return for more pels.
    if (luma.terms.size() != 3 * std::size_t{termCount}) {
        luma.terms.assign(3 * std::size_t{termCount}, 0);   // grey: every term 0
        luma.termsLine = ~0u;
    }
    std::int16_t* const r = luma.terms.data();
    std::int16_t* const g = r + termCount;
    std::int16_t* const b = g + termCount;
    const std::int16_t* tables = in.colourTables.empty() ? nullptr : in.colourTables.data();
    while (luma.linesDone < luma.outLines) {
        const std::uint32_t line = luma.linesDone;
        const std::uint8_t* source[3] = {};
        // Nothing has been counted for this line yet, so returning here is harmless: on the next
        // call the components that already hold the line answer at once, and the one that was
        // short tries again.
        for (int k = 0; k < count; ++k)
            if (!rowHolds(in, *comps[k], *d[k], line, source[k]))
                return Delivery::NeedData;
        if (!roomForLine(c, luma))
            return Delivery::NeedPels;
        const std::uint32_t chromaLine = count == 3 && d[1]->doubleV ? line / 2 : line;
        if (count == 3 && luma.termsLine != chromaLine) {
            chromaTerms(tables, source[1], source[2], termCount, r, g, b);
            luma.termsLine = chromaLine;
        }
        Buf_Desc& e = *luma.element;
        const std::uint32_t lineStart = luma.lineInElement * c.pitch;
        // Whole pixels within the element (a line's length holds them all).
        const std::uint32_t room = e.buflen > lineStart ? (e.buflen - lineStart) / 3 : 0;
        // The width is cut to the whole pixels left in the element: 100 bytes take 33 pixels.
        writeRgbLine(e.data + lineStart, source[0], r, g, b, std::min(luma.outWidth, room), doubled,
                     in.colourOutput == 2);
        e.bufused = std::max(e.bufused, std::min(e.buflen, lineStart + c.pitch));
        ++luma.lineInElement;
        // Every component's line count moves on together, but the position in the pels is kept in
        // the first component's control alone, as that one does the writing.
        for (int k = 0; k < count; ++k)
            ++d[k]->linesDone;
    }
    for (int k = 0; k < count; ++k) {
        // The block rows below the image (padding of the last MCU row).
        while (d[k]->blockRowsDone < d[k]->blockRows && transformBlockRow(in, *comps[k], *d[k])) {
        }
        d[k]->finished = true;
    }
    return Delivery::Finished;
}

// Reads one sample back with the position rule writeLine uses, low byte first for wide samples.
// Positions past the element's end read as 0.
int sampleAt(const Instance& in, const COMP_DESCR& c, const Buf_Desc& e, std::uint32_t line, std::uint32_t x)
{
    const std::uint32_t spacing = c.sampleSpacing ? c.sampleSpacing : 1;
    const std::uint32_t perGroup = c.samplesPerGroup ? c.samplesPerGroup : 1;
    std::uint32_t at = (x / perGroup) * spacing + c.offset + x % perGroup;
    if (in.frame->precision > 8) {
        at = line * c.pitch + 2 * at;
        return at + 1 < e.buflen ? e.data[at] | e.data[at + 1] << 8 : 0;
    }
    at += line * c.pitch;
    return at < e.buflen ? e.data[at] : 0;
}

// The lines of the component's frame at full size.
std::uint32_t componentLines(const FRAME_HDR& f, const COMP_DESCR& c)
{
    return ceilDiv(static_cast<std::uint32_t>(c.v()) * f.lines, f.vMax);
}

// The guard bounds the walk at 2^20 elements, so a chain that loops back on itself ends with false
// instead of running for ever.
bool chainHolds(const Buf_Desc* chain, const Buf_Desc* e)
{
    for (int guard = 0; chain && guard < 1 << 20; chain = chain->next, ++guard)
        if (chain == e)
            return true;
    return false;
}

// Mode 0x4000: an element that every component has read past goes back to
// the caller: it leaves the components' chains, marked wholly used. The
// memory stays the caller's, who may free or fill it again.
void releaseConsumed(Instance& in, Buf_Desc* e)
{
    if (!(in.mode & kJpegFreeConsumedPels) || !e)
        return;
    FRAME_HDR& f = *in.frame;
    // A component still needs the element if it is in its chain and the component has either no
    // control yet, so has not begun, or a current element from which it can still be reached.
    // Callers must therefore step their own control past the element before calling, or it would
    // count as unread.
    for (const COMP_DESCR* o = f.components; o; o = o->next)
        if (chainHolds(o->pels, e) && (!o->dct || chainHolds(o->dct->element, e)))
            return;   // still to be read
    // The element is either the head of a component's chain or somewhere behind it. Components may
    // share a chain, with each holding its own head pointer, so all of them are visited, and the
    // element's own link is cleared only afterwards because each head is replaced from it.
    for (COMP_DESCR* o = f.components; o; o = o->next) {
        if (o->pels == e) {
            o->pels = e->next;
            continue;
        }
        for (Buf_Desc* b = o->pels; b; b = b->next)
            if (b->next == e) {
                b->next = e->next;
                break;
            }
    }
    e->next = nullptr;
    e->bufused = e->buflen;
}

// Moves to the element that has room for a line; false when there is none.
bool elementWithRoom(const COMP_DESCR& c, DCT_CNTRL& d)
{
    for (;;) {
        Buf_Desc* e = d.element;
        if (!e || !c.pitch)
            return false;
        if (d.lineInElement < elementLines(c, *e))
            return true;
        if (!e->next)
            return false;
        // An element left behind is marked wholly used, including any tail too short for a line,
        // and the next one starts from zero.
        e->bufused = e->buflen;
        d.element = e->next;
        d.element->bufused = 0;
        d.lineInElement = 0;
    }
}

// A fresh element that cannot take one line: the caller's buffers are too
// small for the image, which no further request can mend.
void refuseShortElement(Instance& in, const COMP_DESCR& c, const DCT_CNTRL& d)
{
    const Buf_Desc* e = d.element;
    // The refusal needs a last, non-empty element on which no line has been placed and which
    // cannot hold even one. In other cases the caller just gets false and can ask for more pels.
    if (e && !e->next && d.lineInElement == 0 && e->buflen > 0 && elementLines(c, *e) == 0) {
        in.details[0] = 0x8605;
        in.details[1] = c.id;
        if (in.decoding())
            fail(in, 0xB832, "Bad JPEGDEC rc");
        fail(in, 0xD832, "Bad JPEGENC rc");
    }
}

} // namespace

// Takes one line of samples, scaled and doubled as the control says. True means the line is dealt
// with; false means the pels ran out, and the same line has to be offered again. copiesWritten,
// scaledPending and scaledLine record how far it got, so nothing is summed or written twice.
bool putLosslessLine(Instance& in, COMP_DESCR& c, const int* samples)
{
    DCT_CNTRL& d = *controlOf(in, c);
    const FRAME_HDR& f = *in.frame;
    // The scale is in eighths, so a scale of 2 gives a factor of 4: four by four samples averaged
    // into one.
    const std::uint32_t factor = f.decodeScale >= 8 ? 1 : 8u / f.decodeScale;
    const int* line = samples;
    if (factor > 1) {
        // Post-scaling: factor x factor samples averaged into one.
        if (!d.scaledPending) {
            const std::uint32_t width = ceilDiv(static_cast<std::uint32_t>(c.h()) * f.samplesPerLine, f.hMax);
            const std::uint32_t lines = componentLines(f, c);
            // The sums are cleared when a new group of lines begins, then gather one source line
            // per call until the group is full or the component's last line has come.
            if (d.scaledLines == 0)
                d.scaledSums.assign(d.componentWidth, 0);
            for (std::uint32_t x = 0; x < width; ++x)
                d.scaledSums[x / factor] += samples[x];
            ++d.scaledLines;
            ++d.sourceLines;
            if (d.scaledLines < factor && d.sourceLines < lines)
                return true;
            d.scaledLine.resize(d.componentWidth);
            for (std::uint32_t x = 0; x < d.componentWidth; ++x) {
                // Groups at the right and bottom edges can be smaller, so the divisor is the
                // number of samples really added. For width 51 and factor 2 the last output sample
                // covers one column; if its group also has a single line, it is divided by 1.
                const std::uint32_t across = std::min(factor, width - x * factor);
                d.scaledLine[x] = d.scaledSums[x] / static_cast<int>(across * d.scaledLines);
            }
            d.scaledLines = 0;
            d.scaledPending = true;
        }
        line = d.scaledLine.data();
    }
    const std::uint32_t copies = d.doubleV ? 2 : 1;
    // The limit on outLines drops the second copy of the last line when the image has an odd
    // number of lines. If the element fills between the two copies, the next call writes just the
    // missing one.
    while (d.copiesWritten < copies && d.linesDone < d.outLines) {
        if (!elementWithRoom(c, d)) {
            refuseShortElement(in, c, d);
            return false;
        }
        writeLine(in, c, d, line, d.linesDone);
        ++d.lineInElement;
        ++d.linesDone;
        ++d.copiesWritten;
    }
    d.copiesWritten = 0;
    d.scaledPending = false;
    return true;
}

bool getLosslessLine(Instance& in, COMP_DESCR& c, int* samples, std::uint32_t width)
{
    // Reading needs no more than a position in the pels, so the control is made here without the
    // output sizes and row buffer that controlOf sets up.
    if (!c.dct) {
        c.dct = new (std::nothrow) DCT_CNTRL;
        if (!c.dct)
            fail(in, 0x737B);
        c.dct->element = c.pels;
    }
    DCT_CNTRL& d = *c.dct;
    if (!elementWithRoom(c, d)) {
        refuseShortElement(in, c, d);
        return false;
    }
    Buf_Desc& e = *d.element;
    for (std::uint32_t x = 0; x < width; ++x)
        samples[x] = sampleAt(in, c, e, d.lineInElement, x);
    ++d.lineInElement;
    e.bufused = std::min(e.buflen, d.lineInElement * c.pitch);
    // The step to the next element happens as soon as the last line is read, not on the next call,
    // so that releaseConsumed finds this component past the element. After the last element the
    // position becomes null, and the next call returns false.
    if (d.lineInElement >= elementLines(c, e)) {   // the element is read
        d.element = e.next;
        d.lineInElement = 0;
        releaseConsumed(in, &e);
    }
    return true;
}

namespace {

// Tells runInverseStage whether a missing block row is worth waiting for. Once the scan has
// finished, or if there is none under way, a gap in the data is an error.
bool moreDataComing(const Instance& in)
{
    const C_SCAN_HDR* s = in.scan;
    return s && s->outputFirst && !s->finished;
}

// The header size is rounded up to a multiple of 16, so the coefficients behind a header start as
// well aligned as the header itself.
constexpr std::uint32_t kForwardSegmentHeader = (sizeof(CoefSegment) + 15) & ~15u;
constexpr std::uint32_t kNewBlockBelow = 129;   // bytes left behind a closed segment

// Opens the component's next coefficient segment, in the block of the last
// one when enough of it is left (and at least the bytes asked for).
CoefSegment* openForwardSegment(Instance& in, COMP_DESCR& c, CoefSegment*& current, std::uint32_t blockRow,
                                std::uint32_t bytes)
{
    Buf_Desc* block = current ? current->block : nullptr;
    if (block) {
        // The fill mark is rounded up to 16 before a header is placed, 1001 becoming 1008. The
        // block is reused only if the header and the bytes asked for, or the minimum if that is
        // larger, still fit behind it.
        const std::uint32_t at = (block->bufused + 15) & ~15u;
        if (at + kForwardSegmentHeader + std::max(kNewBlockBelow, bytes) > block->buflen)
            block = nullptr;
        else
            block->bufused = at;
    }
    if (!block) {
        if (in.allBlocks.size() >= kMaxCoefficientBlocks && !in.freeCoefBlocks) {
            in.details[0] = 1;
            fail(in, 0xF37A, "Unable to allocate DCT buffer descriptor");
        }
        block = takeCoefBlock(in);
    }
    // Header and coefficients share the block: the segment sits at the fill mark and its data
    // follows directly. The live count raised below is what release counts down again.
    auto* seg = reinterpret_cast<CoefSegment*>(block->data + block->bufused);
    block->bufused += kForwardSegmentHeader;
    *seg = {};
    seg->data = reinterpret_cast<std::int16_t*>(block->data + block->bufused);
    seg->block = block;
    seg->blockRow = blockRow;
    seg->previous = current;
    ++blockOf(block)->liveSegments;
    if (current)
        current->next = seg;
    else
        c.coefficients = seg;
    current = seg;
    c.lastCoefficient = seg;
    return seg;
}

} // namespace

// Reserves space for up to room coefficients and returns where to write them, one word past the
// place for the count. The fill mark does not move until closeCodedBlock, so each call must be
// followed by that one, and current then names the segment written to.
std::int16_t* openCodedBlock(Instance& in, COMP_DESCR& c, CoefSegment*& current, std::uint32_t blockRow, int room)
{
    const std::uint32_t bytes = 2 + 2 * static_cast<std::uint32_t>(room);
    CoefSegment* seg = current;
    // A new segment is needed at the start, after a closed one, for another block row, or when the
    // worst case does not fit; 64 coefficients need 130 bytes. An open segment left behind in the
    // same row stays unmarked, so the reader goes on to the next; one of an earlier row is marked
    // as ending it.
    if (!seg || seg->closed || seg->blockRow != blockRow || seg->block->bufused + bytes > seg->block->buflen) {
        if (seg && !seg->closed)
            seg->closed = seg->blockRow == blockRow ? 0 : kSegmentEndsRow;
        seg = openForwardSegment(in, c, current, blockRow, bytes);
    }
    return reinterpret_cast<std::int16_t*>(seg->block->data + seg->block->bufused) + 1;
}

// Writes the real count in front of the coefficients and moves the fill mark past them, giving
// back what was reserved but not used. Five coefficients take 12 bytes, and the next block's count
// word follows straight after.
void closeCodedBlock(CoefSegment& current, int count)
{
    const std::uint32_t bytes = 2 + 2 * static_cast<std::uint32_t>(count);
    reinterpret_cast<std::int16_t*>(current.block->data + current.block->bufused)[0] = static_cast<std::int16_t>(count);
    current.block->bufused += bytes;
    current.length += bytes;
}

// Appends a coded block to the component's chain, in the block row given.
void appendCodedBlock(Instance& in, COMP_DESCR& c, CoefSegment*& current, std::uint32_t blockRow,
                      const std::int16_t* coded, int count)
{
    std::copy_n(coded, count, openCodedBlock(in, c, current, blockRow, count));
    closeCodedBlock(*current, count);
}

namespace {

// A progressive frame's grid, once every scan is read: its blocks of image
// data become the component's coefficient chain.
void progressiveToSegments(Instance& in, COMP_DESCR& c)
{
    CoefSegment* current = nullptr;
    for (std::uint32_t row = 0; row < c.heightInBlocks && row < c.progressiveHeight; ++row) {
        for (std::uint32_t col = 0; col < c.widthInBlocks && col < c.progressiveWidth; ++col) {
            const std::int16_t* block = c.progressive + (static_cast<std::size_t>(row) * c.progressiveWidth + col) * 64;
            // Trailing zeros are dropped, but one coefficient is kept even for an empty block,
            // because transformBlockRow refuses a count below 1.
            int count = 64;
            while (count > 1 && block[count - 1] == 0)
                --count;
            appendCodedBlock(in, c, current, row, block, count);
        }
        if (current)
            current->closed = kSegmentEndsRow;
    }
    // The grid is freed once its blocks are copied, and the null pointer keeps runInverseStage
    // from converting the component a second time.
    delete[] c.progressive;
    c.progressive = nullptr;
    c.progressiveWidth = c.progressiveHeight = 0;
}

} // namespace

void pelsAttached(Instance& in, Buf_Desc* pels)
{
    for (Buf_Desc* e = pels; e; e = e->next)
        e->bufused = 0;
    // Components that share this chain and already have a control go back to its first line; their
    // count of lines done is kept, so output continues in the new buffers. Components without a
    // control pick up the chain when theirs is made.
    for (COMP_DESCR* c = in.frame ? in.frame->components : nullptr; c; c = c->next)
        if (c->pels == pels && c->dct) {
            c->dct->element = pels;
            c->dct->lineInElement = 0;
        }
}

// Returns 0 when colour pixels can be produced, otherwise the code to report. Without layout just
// the frame is judged; with it, the way the components lie in the pels is checked as well.
std::uint16_t colourOutputRefusal(const Instance& in, bool layout)
{
    const FRAME_HDR* f = in.frame;
    if (!f || !f->components)
        return 0x1D21;
    if (!in.decoding())
        return 0xC22;
    const COMP_DESCR* comps[3] = {};
    int count = 0;
    // Components are taken in processing order when that is set up, otherwise in header order. The
    // first is the one treated as luminance, both here and in deliverColour.
    for (const COMP_DESCR* c = f->firstInOrder ? f->firstInOrder : f->components; c && count < 3;
         c = f->firstInOrder ? c->nextInOrder : c->next)
        comps[count++] = c;
    if (f->precision != 8 || f->lossless() || (f->componentCount != 1 && f->componentCount != 3) ||
        count != f->componentCount || (in.mode & kJpegOwnResolution))
        return 0xC21;
    // Luminance at full resolution; both chroma components alike, at full
    // or half resolution on each axis (replicated).
    if (comps[0]->h() != f->hMax || comps[0]->v() != f->vMax)
        return 0xC21;
    if (count == 3) {
        if (comps[1]->sampling != comps[2]->sampling)
            return 0xC21;
        const int h = comps[1]->h(), v = comps[1]->v();
        if ((h != f->hMax && !(f->hMax == 2 && h == 1)) || (v != f->vMax && !(f->vMax == 2 && v == 1)))
            return 0xC21;
    }
    if (!layout)
        return 0;
    if (in.mode & kJpegPaletteOutput)
        return 0xBDD;
    unsigned offsets = 0;
    for (int k = 0; k < count; ++k) {
        const COMP_DESCR& c = *comps[k];
        if (c.coefficientNeed == 0 || c.sampleSpacing != 3 || c.samplesPerGroup != 1 || c.offset > 2 ||
            c.pels != comps[0]->pels || c.pitch != comps[0]->pitch || c.lineLength != comps[0]->lineLength)
            return 0xBDD;
        // Each component sets the bit of its byte offset. Three components must fill offsets 0, 1
        // and 2 and so give 7; two at the same offset, such as 0, 0 and 2, give 5 and are refused.
        // A single grey component must sit at offset 0.
        offsets |= 1u << c.offset;
    }
    return offsets == (count == 3 ? 7u : 1u) ? 0 : 0xBDD;
}

// Can be called repeatedly: each call delivers what the data and pels allow, then returns 0 when
// all is done or a request code when something is lacking. New pels go to the component that was
// waiting, or to the first in order if none was.
std::uint16_t runInverseStage(Instance& in, Buf_Desc* pels)
{
    FRAME_HDR* f = in.frame;
    if (!f || !f->components || !in.tables)
        return 0x2B92;
    for (COMP_DESCR* c = f->components; c; c = c->next)
        if (c->progressive && !c->dct)
            progressiveToSegments(in, *c);
    if (pels) {
        COMP_DESCR* target = f->waiting ? f->waiting : f->firstInOrder;
        if (!target)
            return 0x2B92;
        // With nobody waiting, buffers already attached may not be exchanged for others; attaching
        // the same chain again is allowed and restarts it from its first line.
        if (!f->waiting && target->pels && target->pels != pels)
            return 0xCE3;
        target->pels = pels;
        pelsAttached(in, pels);
    }

    bool anyData = false;
    COMP_DESCR* waiting = nullptr;
    COMP_DESCR* starved = nullptr;
    // Colour pixels: the first components in processing order are delivered
    // together, the pixels written by the first.
    COMP_DESCR* colour[3] = {};
    int colourCount = 0;
    if (in.colourOutput) {
        if (std::uint16_t rc = colourOutputRefusal(in, true))
            fail(in, rc);
        for (COMP_DESCR* c = f->firstInOrder; c && colourCount < f->componentCount; c = c->nextInOrder)
            colour[colourCount++] = c;
    }
    for (COMP_DESCR* c = f->firstInOrder; c; c = c->nextInOrder) {
        // Components that need no coefficients are not delivered, and the chroma components of
        // colour output are passed over because the first component's turn delivers them too.
        if (c->coefficientNeed == 0 || (colourCount && c != colour[0] && std::count(colour, colour + 3, c)))
            continue;
        DCT_CNTRL& d = *controlOf(in, *c);
        if (d.finished)
            continue;
        if (!in.tables->quant[c->quantSelector].defined)
            return 0x2B92;
        // Tells a frame for which nothing has been decoded from one that is part way through; the
        // former ends in 0x2B90 below and not in a request for pels.
        anyData = anyData || d.blockRowsDone > 0 || c->coefficients;
        if (colourCount && c == colour[0]) {
            for (int k = 1; k < colourCount; ++k) {
                if (!in.tables->quant[colour[k]->quantSelector].defined)
                    return 0x2B92;
                anyData = anyData || colour[k]->coefficients || (colour[k]->dct && colour[k]->dct->blockRowsDone > 0);
            }
        }
        // A component that cannot go on does not stop the loop: the others still deliver what they
        // can, and the first one short of pels and the first one short of data are remembered.
        const Delivery delivery = colourCount && c == colour[0] ? deliverColour(in, colour, colourCount) : deliver(in, *c, d);
        switch (delivery) {
        case Delivery::Finished:
            break;
        case Delivery::NeedPels:
            if (!waiting)
                waiting = c;
            break;
        case Delivery::NeedData:
            if (!moreDataComing(in))
                dataMismatch(in, d, "No DCT data @ mid-line switch.");
            if (!starved)
                starved = c;
            break;
        }
    }
    f->starved = false;
    if (!waiting && !starved) {
        f->waiting = nullptr;
        return 0;
    }
    if (!anyData)
        return 0x2B90;
    // Missing pels take precedence over missing data. Both give the same kind of return value, so
    // f->starved is what tells the caller that data, not a buffer, is wanted. When requests name
    // the component, id 1 gives 0x201.
    f->waiting = waiting ? waiting : starved;
    f->starved = !waiting;
    return (in.mode & kJpegRequestsNameComponent) ? static_cast<std::uint16_t>(0x200 + f->waiting->id)
                                                   : static_cast<std::uint16_t>(kJpegNeedPels);
}

namespace {

#if defined(__x86_64__)
// The samples of groups of PerGroup samples Spacing bytes apart into out,
// sixteen at a time while the bytes they come from lie within room;
// returns the samples taken.
template <unsigned Spacing, unsigned PerGroup>
[[gnu::target("ssse3")]] std::uint32_t readSpaced(std::uint8_t* out, const std::uint8_t* source, std::uint32_t width,
                                                  std::uint64_t room)
{
    // The number of 16-byte loads that sixteen samples spread over: 3 for single samples at
    // spacing 3, 2 for pairs at spacing 4, 4 for single samples at spacing 4.
    static constexpr unsigned kParts = 16 / PerGroup * Spacing / 16;
    alignas(16) static constexpr auto kPick = [] {
        struct {
            std::uint8_t part[kParts][16];
        } t{};
        for (unsigned j = 0; j < kParts; ++j)
            for (unsigned x = 0; x < 16; ++x) {
                // Where sample x lies within load j; outside it the entry is 0x80, which shuffles
                // in a zero. For pairs at spacing 4, sample 9 is at byte 4 * 4 + 1 = 17, so load 1
                // supplies it from its byte 1. Each sample comes from exactly one load, which is
                // why the parts can simply be ORed together.
                const int at = int(x / PerGroup * Spacing + x % PerGroup) - int(16 * j);
                t.part[j][x] = at >= 0 && at < 16 ? static_cast<std::uint8_t>(at) : 0x80;
            }
        return t;
    }();
    constexpr std::uint64_t kBytes = 16 * kParts;
    std::uint32_t x = 0;
    // All the loads of a round must lie within room, including bytes behind the last sample
    // wanted; the samples near the end are left to the caller's loop.
    for (; x + 16 <= width && std::uint64_t{x} / PerGroup * Spacing + kBytes <= room; x += 16) {
        const std::uint8_t* from = source + std::size_t{x} / PerGroup * Spacing;
        __m128i v = _mm_setzero_si128();
        for (unsigned j = 0; j < kParts; ++j)
            v = _mm_or_si128(v, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * j)),
                                                 _mm_load_si128(reinterpret_cast<const __m128i*>(kPick.part[j]))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), v);
    }
    return x;
}
#endif

// Eight lines of a component's 8-bit samples from the element's line row on,
// side by side in staged (a multiple of eight samples a line): lines past
// the element's last repeat it, samples past the width the last one.
void stageBlockRow(const Instance& in, const COMP_DESCR& c, const Buf_Desc& e, std::uint32_t row,
                   std::uint32_t lines, std::uint32_t width, std::vector<std::uint8_t>& staged)
{
    // Each staged line is padded to whole blocks, a width of 51 giving 56. Both width and lines
    // must be at least 1, since the last column and the last line are what gets repeated.
    const std::size_t stride = std::size_t{ceilDiv(width, 8)} * 8;
    staged.resize(8 * stride);
    const std::uint32_t spacing = c.sampleSpacing ? c.sampleSpacing : 1;
    const std::uint32_t perGroup = c.samplesPerGroup ? c.samplesPerGroup : 1;
    for (std::uint32_t y = 0; y < 8; ++y) {
        const std::uint32_t line = std::min(row + y, lines - 1);
        std::uint8_t* out = staged.data() + y * stride;
        const std::uint64_t first = std::uint64_t{line} * c.pitch + c.offset;
        const std::uint64_t last = first + std::uint64_t{(width - 1) / perGroup} * spacing + (width - 1) % perGroup;
        // If the last sample of the line lies inside the element, the copy loops need no further
        // tests. Otherwise the line goes sample by sample through sampleAt, which supplies 0 for
        // what is not there.
        if (last < e.buflen) {
            const std::uint8_t* src = e.data + first;
            if (perGroup == 2) {
                // Two samples a group, as both luminance samples of a pixel pair.
                std::uint32_t x = 0;
#if defined(__x86_64__)
                if (spacing == 4 && haveSsse3()) {
                    x = readSpaced<4, 2>(out, src, width, e.buflen - first);
                    src += std::size_t{x} / 2 * spacing;
                }
#endif
                for (; x + 1 < width; x += 2, src += spacing) {
                    out[x] = src[0];
                    out[x + 1] = src[1];
                }
                // An odd width ends with half a pair, so just the first sample of the last group
                // is taken.
                if (x < width)
                    out[x] = src[0];
            } else if (spacing == 1)
                std::memcpy(out, src, width);
            else if (spacing == 3) {
                std::uint32_t x = 0;
#if defined(__x86_64__)
                if (haveSsse3())
                    x = readSpaced<3, 1>(out, src, width, e.buflen - first);
#endif
                for (; x < width; ++x)
                    out[x] = src[3 * x];
            } else {
                std::uint32_t x = 0;
#if defined(__x86_64__)
                if (spacing == 4 && haveSsse3())
                    x = readSpaced<4, 1>(out, src, width, e.buflen - first);
#endif
                for (; x < width; ++x)
                    out[x] = src[std::size_t{spacing} * x];
            }
        } else {
            for (std::uint32_t x = 0; x < width; ++x)
                out[x] = static_cast<std::uint8_t>(sampleAt(in, c, e, line, x));
        }
        std::fill(out + width, out + stride, out[width - 1]);
    }
}

// The component's lines and samples as the encoder codes them (each
// component at its own resolution).
void forwardSizes(const FRAME_HDR& f, const COMP_DESCR& c, std::uint32_t& width, std::uint32_t& lines)
{
    width = ceilDiv(static_cast<std::uint32_t>(c.h()) * f.samplesPerLine, f.hMax);
    lines = ceilDiv(static_cast<std::uint32_t>(c.v()) * f.lines, f.vMax);
}

} // namespace

// Codes the components one after the other, each from its first line to its last, into their
// coefficient chains. It returns 0 when all are coded or a request code when a component runs out
// of pels; the control remembers the lines done, so the next call carries on there.
std::uint16_t runForwardStage(Instance& in, Buf_Desc* pels)
{
    FRAME_HDR* f = in.frame;
    if (!f || !f->components || !in.tables)
        return 0x5AE0;
    if (pels) {
        COMP_DESCR* target = f->waiting ? f->waiting : f->firstInOrder;
        if (!f->waiting && target->pels && target->pels != pels)
            return 0xCE3;
        target->pels = pels;
        if (target->dct)
            target->dct->element = pels;
    }
    for (COMP_DESCR* c = f->firstInOrder; c; c = c->nextInOrder) {
        const QuantTable& q = in.tables->quant[c->quantSelector];
        if (!q.defined)
            return 0x5AE0;
        const Quantiser quantiser(q.values, f->precision);
        DCT_CNTRL* d = c->dct;
        if (!d) {
            d = new (std::nothrow) DCT_CNTRL;
            if (!d)
                fail(in, 0x737B);
            c->dct = d;
            d->element = c->pels;
        }
        std::uint32_t width, lines;
        forwardSizes(*f, *c, width, lines);
        while (d->forwardLinesDone < lines) {
            Buf_Desc* e = d->element;
            if (!e || !c->pitch) {
                f->waiting = c;
                return (in.mode & kJpegRequestsNameComponent) ? static_cast<std::uint16_t>(0x200 + c->id)
                                                              : static_cast<std::uint16_t>(kJpegNeedPels);
            }
            // An element holds whole block rows, or it is the last one.
            const std::uint32_t blockRowBytes = 8 * c->pitch;
            const std::uint32_t elementLines = e->buflen / c->pitch + (e->buflen % c->pitch >= c->lineLength ? 1 : 0);
            const bool lastOfImage = d->forwardLinesDone + elementLines >= lines;
            // With a pitch of 100 a block row takes 800 bytes, so an element of 1600 is accepted
            // anywhere, while one of 1200 is accepted only as the end of both chain and image. A
            // block row split over two elements could not be transformed from one.
            if (e->buflen % blockRowBytes != 0 && (e->next || !lastOfImage)) {
                in.details[0] = static_cast<std::uint16_t>(e->buflen >> 16);
                in.details[1] = static_cast<std::uint16_t>(e->buflen);
                in.details[2] = static_cast<std::uint16_t>(c->pitch);
                return 0x8CE1;
            }
            const std::uint32_t linesHere = std::min(elementLines, lines - d->forwardLinesDone);
            const bool plain = f->precision <= 8 && c->samplesPerGroup <= 2;
            const std::uint32_t blocksPerRow = ceilDiv(width, 8);
            for (std::uint32_t row = 0; row < linesHere; row += 8) {
                // Earlier elements held whole block rows, so the lines done are a multiple of 8
                // here and the division is exact.
                const std::uint32_t blockRow = (d->forwardLinesDone + row) / 8;
                if (plain) {
                    // Samples one after another, eight whole lines of them in
                    // the element: the blocks of whole columns are transformed
                    // where they lie, and only the last, partial one staged.
                    const std::uint64_t rowEnd = (std::uint64_t{row} + 7) * c->pitch + c->offset + width;
                    // Working in the caller's buffer requires samples side by side, eight real
                    // lines with none to be repeated, and the end of the eighth line inside the
                    // element. Otherwise the whole block row is staged.
                    const bool inPlace = c->samplesPerGroup <= 1 && (c->sampleSpacing <= 1) && row + 8 <= linesHere &&
                                         rowEnd <= e->buflen;
                    const std::uint8_t* samples = e->data + std::size_t{row} * c->pitch + c->offset;
                    std::size_t stride = c->pitch;
                    std::uint32_t bx = 0;
                    auto code = [&](const std::int16_t* natural) {
                        std::int16_t* coded = openCodedBlock(in, *c, d->forwardSegment, blockRow, 64);
                        closeCodedBlock(*d->forwardSegment, quantiser.quantise(natural, coded));
                    };
                    // Blocks from bx up to end, two at a time while two are left.
                    auto transform = [&](std::uint32_t end) {
                        std::int16_t natural[128];
                        for (; bx + 2 <= end; bx += 2) {
                            // Both blocks straight into the chain: room for
                            // two, the second's count after the first's
                            // coefficients, in the same segment.
                            std::int16_t* coded = openCodedBlock(in, *c, d->forwardSegment, blockRow, 129);
                            // The room of 129 words is 64 coefficients, one count word and 64
                            // more. Closing the first block moves the fill mark to the second
                            // one's count word, so the two closes must run in this order, with no
                            // open in between.
                            int counts[2];
                            quantiser.transformPairPacked(samples + 8 * bx, stride, coded, counts);
                            closeCodedBlock(*d->forwardSegment, counts[0]);
                            closeCodedBlock(*d->forwardSegment, counts[1]);
                        }
                        for (; bx < end; ++bx) {
                            forwardTransform8(samples + 8 * bx, stride, natural);
                            code(natural);
                        }
                    };
                    // Whole columns come first, and bx remembers where they ended: for width 51,
                    // six blocks are taken in place and the seventh is staged. The lambdas capture
                    // by reference, so after samples and stride are pointed at the staged copy the
                    // second call goes on from bx there.
                    if (inPlace)
                        transform(width / 8);
                    if (bx < blocksPerRow) {
                        stageBlockRow(in, *c, *e, row, linesHere, width, d->forwardRow);
                        samples = d->forwardRow.data();
                        stride = std::size_t{blocksPerRow} * 8;
                        transform(blocksPerRow);
                    }
                } else {
                    // The general way, for wide samples and groups of more than two, fetches each
                    // sample through sampleAt and so depends on no particular layout.
                    for (std::uint32_t bx = 0; bx < blocksPerRow; ++bx) {
                        int samples[64];
                        for (std::uint32_t y = 0; y < 8; ++y) {
                            // Rows past the image repeat its last line, columns its last column.
                            const std::uint32_t line = std::min(row + y, linesHere - 1);
                            for (std::uint32_t x = 0; x < 8; ++x)
                                samples[8 * y + x] = sampleAt(in, *c, *e, line, std::min(bx * 8 + x, width - 1));
                        }
                        std::int32_t natural[64];
                        forwardTransform(samples, f->precision, natural);
                        std::int16_t coded[64];
                        appendCodedBlock(in, *c, d->forwardSegment, blockRow, coded, quantiser.quantise(natural, coded));
                    }
                }
                // Marks the block row as complete, which is what transformBlockRow looks for, and
                // makes openCodedBlock start a new segment for the next row.
                if (d->forwardSegment)
                    d->forwardSegment->closed = kSegmentEndsRow;
            }
            d->forwardLinesDone += linesHere;
            e->bufused = std::min(e->buflen, linesHere * c->pitch);
            // The link has to be read before releaseConsumed, which clears it. An element shared
            // with components that have not been coded yet stays in their chains until the last of
            // them has passed it.
            d->element = e->next;
            releaseConsumed(in, e);
        }
        if (f->waiting == c)
            f->waiting = nullptr;
    }
    return 0;
}

} // namespace vexajpg
