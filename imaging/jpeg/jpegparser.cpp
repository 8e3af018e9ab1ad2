// imaging/jpeg/jpegparser.cpp — the marker parser: reads the stream marker by
// marker into the frame header, the table set and the scan headers, hands each
// scan to the coding control, and (encoding) passes the header template
// through to the output with its corrections.

#include "imaging/jpeg/jpegcodec.h"

#include <cstring>

namespace vexajpg {

namespace {

// Marker classes.
enum : std::uint16_t {
    // The classes start above 255, so none can be mistaken for a raw byte, and each family takes
    // consecutive values so that classify can add an offset: 0xE3 becomes 259 + 3 = 262.
    // Renumbering a family would break the range tests in parse, which rely on the same spacing.
    kComplementedFf = 257,
    kNotMarker = 258,
    kApp0 = 259,   // to 274
    kJpg0 = 275,   // to 288
    kSof0 = 289,   // SOF0..SOF3 289..292
    kSof5 = 293,   // SOF5..SOF7
    kJpg = 296,
    kSof9 = 297,   // SOF9..SOF11
    kSof13 = 300,  // SOF13..SOF15
    kSoiNibbles = 303,
    kSoiReversed = 304,
    kSoiBoth = 305,
    kComplementNibbles = 306,
    kComplementReversed = 307,
    kComplementBoth = 308,
    kSoi = 309,
    kEoi = 310,
    kSos = 311,
    kDnl = 312,
    kDhp = 313,
    kDht = 314,
    kDac = 315,
    kDri = 316,
    kDqt = 317,
    kCom = 318,
    kExp = 319,
    kFill = 320,
};

// Reads a marker (two bytes, or one for a stream-form class) and classifies it.
std::uint16_t classify(Instance& in)
{
    // The byte is consumed whatever it turns out to be. The one-byte classes return before the
    // second read, so the byte behind them is the first one seen by the next call.
    const std::uint8_t first = readByte(in);
    switch (first) {
    case 0x00: return kComplementedFf;
    // A complemented stream turns 0xFF into 0x00, and the byte behind it then arrives here as a
    // first byte. 0x72 is the complement of 0x8D, which is SOI's 0xD8 with its nibbles swapped;
    // 0xE4 and 0x4E are likewise the complements of 0x1B and 0xB1.
    case 0x72: return kComplementNibbles;
    case 0xE4: return kComplementReversed;
    case 0x4E: return kComplementBoth;
    case 0xFF: break;
    default: return kNotMarker;
    }
    const std::uint8_t b = readByte(in);
    if (b >= 0xE0 && b <= 0xEF)
        return static_cast<std::uint16_t>(kApp0 + (b - 0xE0));
    if (b >= 0xF0 && b <= 0xFD)
        return static_cast<std::uint16_t>(kJpg0 + (b - 0xF0));
    switch (b) {
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: return static_cast<std::uint16_t>(kSof0 + (b - 0xC0));
    case 0xC4: return kDht;
    case 0xC5: case 0xC6: case 0xC7: return static_cast<std::uint16_t>(kSof5 + (b - 0xC5));
    case 0xC8: return kJpg;
    case 0xC9: case 0xCA: case 0xCB: return static_cast<std::uint16_t>(kSof9 + (b - 0xC9));
    case 0xCC: return kDac;
    case 0xCD: case 0xCE: case 0xCF: return static_cast<std::uint16_t>(kSof13 + (b - 0xCD));
    case 0xD8: return kSoi;
    case 0xD9: return kEoi;
    case 0xDA: return kSos;
    case 0xDB: return kDqt;
    case 0xDC: return kDnl;
    case 0xDD: return kDri;
    case 0xDE: return kDhp;
    case 0xDF: return kExp;
    case 0xFE: return kCom;
    // A marker may be preceded by any number of 0xFF bytes. The second one goes back because it
    // may be the real start: FF FF D8 gives kFill on this call and kSoi on the next.
    case 0xFF: putBack(in); return kFill;
    case 0x8D: return kSoiNibbles;
    case 0x1B: return kSoiReversed;
    case 0xB1: return kSoiBoth;
    // Only the second byte goes back; the first stays consumed.
    default: putBack(in); return kNotMarker;
    }
}

// A corrected header value: the encoder's copy of the header carries it.
void correct(Instance& in, const std::uint8_t* at, std::uint8_t value)
{
    // Decoding leaves the input as it was and uses the repaired value only in memory. Encoding
    // writes through the const pointer, so the caller must take the address before reading the
    // value, while those bytes are still in the window.
    if (!in.decoding())
        *const_cast<std::uint8_t*>(at) = value;
}

void correct16(Instance& in, const std::uint8_t* at, std::uint16_t value)
{
    // JPEG words are stored high byte first, so the upper half goes to the lower address.
    correct(in, at, static_cast<std::uint8_t>(value >> 8));
    correct(in, at + 1, static_cast<std::uint8_t>(value));
}

// A failure with details 0 and 1 of its own; the message keeps the
// failure's position in details 2 and 3.
[[noreturn]] void failAt(Instance& in, std::uint16_t code, const char* message, std::uint16_t d0, std::uint16_t d1)
{
    in.details[0] = d0;
    in.details[1] = d1;
    fail(in, code, message);
}

// The same with a detail 2 of its own (an expected value, the end of a band),
// which the position does not overwrite.
[[noreturn]] void failAt(Instance& in, std::uint16_t code, const char* message, std::uint16_t d0, std::uint16_t d1,
                         std::uint16_t d2)
{
    in.details[0] = d0;
    in.details[1] = d1;
    in.details[2] = d2;
    in.details[3] = 0;
    fail(in, code, message, true);
}

// Makes sure the length word and the segment behind it are in the window;
// returns the length, or 0 with *rc set when input is needed.
std::uint16_t segment(Instance& in, std::uint16_t& rc)
{
    // The length is only peeked at here, since nothing may be taken from the segment before its
    // size is known.
    rc = ensureBytes(in, 2, false);
    if (rc)
        return 0;
    const std::uint16_t length = static_cast<std::uint16_t>(in.next[0] << 8 | in.next[1]);
    // The length word counts itself, so 2 means an empty segment and anything smaller cannot be
    // valid. It would also wrap the length - 2 by which parse steps over skipped segments.
    if (length < 2)
        failAt(in, 0x8C51, nullptr, length, static_cast<std::uint16_t>(inputPosition(in)));
    // in.next still points at the length word, so asking for length bytes covers the word and
    // everything behind it.
    rc = ensureBytes(in, length, false);
    if (rc)
        return 0;
    // Stepping over the word comes last, once the whole segment is present. The readers called
    // afterwards have exactly length - 2 bytes in front of them and need no further input checks
    // as long as they stay within that.
    in.next += 2;
    return length;
}

// ---- Frame header ------------------------------------------------------------

void readFrameHeader(Instance& in, std::uint16_t length)
{
    FRAME_HDR& f = *newFrame(in);
    f.type = in.frameType;
    const bool lossless = f.lossless();
    // Eleven is the smallest possible header: 8 fixed bytes and 3 for one component.
    if (length < 11)
        failAt(in, 0x8B01, nullptr, 0, length, 11);

    const std::uint8_t* at = in.next;
    std::uint8_t precision = readByte(in);
    const bool baseline = f.type == 0xC0;
    const bool okPrecision = baseline ? precision == 8
                             : lossless ? precision >= 2 && precision <= 16
                                        : precision == 8 || precision == 12;
    if (!okPrecision) {
        note(in, baseline ? "For baseline system, precision must be 8"
                 : lossless ? "For lossless systems, precision must be in range 2-16"
                            : "For non-baseline DCT systems, precision must be 8 or 12",
             precision);
        // 8 is legal for baseline, lossless and the other DCT modes alike, so one replacement
        // serves all three.
        precision = 8;
        correct(in, at, 8);
    }
    f.precision = precision;

    at = in.next;
    const std::uint16_t lines = read16(in);
    // A size already set in the frame wins over the stream, and an encoder's header is rewritten
    // to match: a preset of 480 lines puts 01 E0 in the field. Without a preset the stream's value
    // is taken, and a zero line count stays open for a DNL segment.
    if (f.lines)
        correct16(in, at, f.lines);
    else
        f.lines = lines;
    at = in.next;
    const std::uint16_t samples = read16(in);
    if (f.samplesPerLine)
        correct16(in, at, f.samplesPerLine);
    else
        f.samplesPerLine = samples;

    at = in.next;
    std::uint8_t count = readByte(in);
    if (count == 0) {
        note(in, "Number of components must be greater than zero", count);
        count = 1;
        correct(in, at, 1);
    }
    if (f.progressive() && count > 4) {
        note(in, "Number of components must be 4 or less for progressive mode", count);
        count = 4;
        correct(in, at, 4);
    }
    // The test uses the count after its repair, so both must agree: 3 components need 17 bytes,
    // and a count of 0 turned into 1 passes only if the segment has the 11 bytes of one component.
    const std::uint16_t expected = static_cast<std::uint16_t>(8 + 3 * count);
    if (length != expected)
        failAt(in, 0x8B01, nullptr, 0, length, expected);

    // Components may already be in the list from before this header. 0x99 marks those not yet met
    // in it; it cannot clash with a real value, because both factors are limited to 4 and the
    // largest result is 0x44.
    for (COMP_DESCR* c = f.components; c; c = c->next) {
        c->sampling = 0x99;
        c->passedFrom = 64;
    }
    f.hMax = f.vMax = 1;
    f.componentCount = count;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t id = readByte(in);
        COMP_DESCR* c = f.components;
        COMP_DESCR* last = nullptr;
        // last follows one step behind, so that an unknown id is appended at the tail and the list
        // keeps the order of first appearance.
        for (; c && c->id != id; c = c->next)
            last = c;
        if (!c) {
            c = newComponent(in);
            c->id = id;
            c->sampling = 0x99;
            (last ? last->next : f.components) = c;
        } else if (c->sampling != 0x99) {
            // The repeated id reuses the same record, so the values read below replace those of
            // its first appearance.
            note(in, "Duplicate component ID == ", id);
        }
        at = in.next;
        std::uint8_t sampling = readByte(in);
        int h = sampling >> 4, v = sampling & 15;
        if (h < 1 || h > 4) {
            note(in, "Hsamp out of range == ", static_cast<std::uint16_t>(h));
            // Zero is raised to 1 and anything above 4 is lowered to 4. A sampling byte of 0x05
            // thus becomes 0x14.
            h = h > 4 ? 4 : 1;
        }
        if (v < 1 || v > 4) {
            note(in, "Vsamp out of range == ", static_cast<std::uint16_t>(v));
            v = v > 4 ? 4 : 1;
        }
        const std::uint8_t fixed = static_cast<std::uint8_t>(h << 4 | v);
        if (fixed != sampling)
            correct(in, at, fixed);
        c->sampling = fixed;
        at = in.next;
        std::uint8_t quant = readByte(in);
        if (lossless && quant != 0) {
            note(in, "Qtable must be zero for lossless mode; == ", quant);
            quant = 0;
            correct(in, at, 0);
        } else if (quant > 3) {
            note(in, "Qtable out of range == ", quant);
            quant = 0;
            correct(in, at, 0);
        }
        c->quantSelector = quant;
        // The maxima are taken after clamping and start from 1, so they stay between 1 and 4 and
        // can be used as divisors here and in readScanHeader.
        f.hMax = static_cast<std::uint16_t>(std::max<int>(f.hMax, h));
        f.vMax = static_cast<std::uint16_t>(std::max<int>(f.vMax, v));
    }
    // The unit is one sample for lossless and an 8 x 8 block otherwise, with partial units counted
    // as whole. For 100 samples and hMax 2, a DCT frame has (100 + 7) / 8 = 13 blocks and (13 + 1)
    // / 2 = 7 MCUs per line.
    const std::uint32_t unitsPerLine = lossless ? f.samplesPerLine : (f.samplesPerLine + 7u) / 8;
    const std::uint32_t unitsPerColumn = lossless ? f.lines : (f.lines + 7u) / 8;
    f.mcusPerLine = static_cast<std::uint16_t>((unitsPerLine + f.hMax - 1) / f.hMax);
    f.mcuRows = static_cast<std::uint16_t>((unitsPerColumn + f.vMax - 1) / f.vMax);
    // Processing order: frame order, until component records say otherwise.
    if (!f.firstInOrder) {
        COMP_DESCR** link = &f.firstInOrder;
        for (COMP_DESCR* c = f.components; c; c = c->next) {
            *link = c;
            link = &c->nextInOrder;
        }
        *link = nullptr;
    }
}

// ---- Scan header -------------------------------------------------------------

void readScanHeader(Instance& in, std::uint16_t length)
{
    // A scan takes its sizes, factors and type from the frame, so an SOS that arrives before a
    // frame header cannot be interpreted.
    FRAME_HDR* f = in.frame;
    if (!f)
        failAt(in, 0x8CD8, "Unexpected SOF value found; should not happen", 0, 0);
    // The count byte is read only when the segment holds it.
    const std::uint8_t count = length > 2 ? in.next[0] : 0;
    // Two bytes of length, one of count, two per component and three of parameters: 3 components
    // need 12. A count of 0 with length 6 also passes this test and is caught by the range check
    // on the count further down.
    const std::uint16_t expected = static_cast<std::uint16_t>(6 + 2 * count);
    if (length != expected)
        failAt(in, 0x8CD0, "Scan header length is not correct", 0, length, length <= 7 ? 8 : expected);
    std::uint32_t scans = 0;
    C_SCAN_HDR** link = &f->scans;
    // The walk counts the scans and also leaves link at the empty pointer that ends the list,
    // where the new scan is attached. The limit is tested before anything is allocated.
    for (; *link; link = &(*link)->next)
        ++scans;
    if (scans >= kMaxScans)
        fail(in, 0x7371);
    C_SCAN_HDR* s = newScan(in);
    *link = s;
    s->frame = f;
    // The scan keeps its own copy, so a DRI segment read later changes only the scans whose
    // headers follow it.
    s->restartInterval = in.restartInterval;
    in.scan = s;
    // The count was only peeked at for the length check; this steps over it.
    readByte(in);
    if (count < 1 || count > 4)
        failAt(in, 0x8CD1, "Number of components in scan is not in the range 1-4", count, 0);
    s->componentCount = count;
    const bool lossless = f->lossless();
    SCCOMP_DESCR** clink = &s->components;
    int blocks = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t id = readByte(in);
        const std::uint8_t tables = readByte(in);
        COMP_DESCR* c = f->components;
        while (c && c->id != id)
            c = c->next;
        if (!c)
            failAt(in, 0x8CD2, "Unrecognized component ID in scan header", id, 0);
        SCCOMP_DESCR* sc = newScanComponent(in);
        *clink = sc;
        clink = &sc->next;
        sc->component = c;
        sc->id = id;
        sc->sampling = c->sampling;
        // The component's own size is its share of the frame, rounded up, and then rounded up
        // again to blocks for DCT. With 100 samples per line, h 1 and hMax 2, that is 50 samples
        // and (50 + 7) / 8 = 7 blocks. The product can pass 65535, hence the 32-bit arithmetic.
        const std::uint32_t w = (static_cast<std::uint32_t>(c->h()) * f->samplesPerLine + f->hMax - 1) / f->hMax;
        const std::uint32_t h = (static_cast<std::uint32_t>(c->v()) * f->lines + f->vMax - 1) / f->vMax;
        sc->width = static_cast<std::uint16_t>(lossless ? w : (w + 7) / 8);
        sc->height = static_cast<std::uint16_t>(lossless ? h : (h + 7) / 8);
        sc->dcSelector = tables >> 4;
        sc->acSelector = tables & 15;
        // Baseline permits table numbers 0 and 1 only; the other types may use 0 to 3.
        const int limit = f->type == 0xC0 ? 1 : 3;
        if (sc->dcSelector > limit)
            failAt(in, 0x8CD3, "Invalid DC table selection in scan header", id, sc->dcSelector);
        if (sc->acSelector > limit)
            failAt(in, 0x8CD4, "Invalid AC table selection in scan header", id, sc->acSelector);
        blocks += c->h() * c->v();
    }
    // The limit of 10 blocks applies only to interleaved scans. Factors 2x2, 1x1 and 1x1 give 4 +
    // 1 + 1 = 6.
    if (count > 1 && blocks > 10)
        failAt(in, 0x8CD5, "Too many blocks in MCU", 0, static_cast<std::uint16_t>(blocks));
    // A scan of one component is not interleaved, so its MCU is a single block whatever the
    // factors: a 2x2 component alone has 1, not 4.
    s->blocksPerMcu = static_cast<std::uint16_t>(count > 1 ? blocks : 1);
    s->ss = readByte(in);
    s->se = readByte(in);
    s->ahal = readByte(in);
    auto spectral = [&](const char* message) { failAt(in, 0x8CD6, message, 0, s->ss, s->se); };
    // This comes before the switch because 63 is the last coefficient index for every frame type.
    if (s->se > 63)
        spectral("Spectral selection band range is invalid");
    switch (f->type) {
    case 0xC0: case 0xC1: case 0xC9:
        if (s->ss != 0 || s->se != 63)
            spectral("Spectral selection band range invalid; must be 0-63 for baseline");
        if (s->ahal != 0)
            failAt(in, 0x8CD7, "Successive approx. bits must be 0 for sequential coding", 0, s->ahal);
        break;
    case 0xC2: case 0xCA:
        // A progressive scan carries either the DC coefficient alone or a band of AC coefficients:
        // 0-0 and 1-5 pass, 0-5 does not.
        if (s->ss > s->se)
            spectral("Spectral selection band range invalid; must have start<=end");
        if (s->ss == 0 && s->se != 0)
            spectral("Spectral selection band range invalid; cannot include both DC and AC terms");
        break;
    // Lossless scans reuse these bytes: ss holds the predictor, 1 to 7, and ahal the point
    // transform. Comparing the whole byte with 15 also rejects any value in its high nibble.
    case 0xC3: case 0xCB:
        if (s->se != 0 || s->ss < 1 || s->ss > 7)
            spectral("Predictor invalid or ssend not 0");
        if (s->ahal >= 15)
            failAt(in, 0x8CD7, "Point transform out of range 0-14", 0, s->ahal);
        break;
    default:
        failAt(in, 0x8CD8, "Unexpected SOF value found; should not happen", 0, f->type);
    }
}

// ---- Tables ------------------------------------------------------------------

void readHuffmanTables(Instance& in, std::uint16_t length)
{
    // in.tables must exist already; parse creates it before calling. used starts at 2 because the
    // segment length includes its own two bytes.
    JPEG_TBLS& t = *in.tables;
    std::uint32_t used = 2;
    while (used < length) {
        // One byte of class and number and 16 counts must fit before any of them is read.
        if (length - used < 17)
            fail(in, 0xC53, "Length error in Huffman table");
        const std::uint8_t tableByte = readByte(in);
        if (in.frameType == 0xC0 && (tableByte & 0x0F) > 1)
            failAt(in, 0x8C61, "Illegal Huffman table number for baseline system", tableByte, 0);
        // Only bit 4, the AC class, and the two number bits may be set: 0x11 selects ac[1], while
        // 0x04 and 0x20 fail.
        if ((tableByte & ~0x13) != 0)
            failAt(in, 0x8C62, "Illegal Huffman table #", tableByte, 0);
        const bool ac = (tableByte & 0x10) != 0;
        // slot is a reference to the pointer in the table set, so a table created below is stored
        // there directly. An existing one is reused and its contents are overwritten.
        HUFF_TBL*& slot = ac ? t.ac[tableByte & 3] : t.dc[tableByte & 3];
        if (!slot)
            slot = newHuffmanTable(in);
        HUFF_TBL& h = *slot;
        int total = 0;
        for (int i = 1; i <= 16; ++i) {
            // counts is indexed by code length, 1 to 16.
            h.counts[i] = readByte(in);
            total += h.counts[i];
        }
        // The symbols are single bytes, so there can be no more than 256. This test and the next
        // one must both precede the memcpy, which copies total bytes on the strength of them.
        if (total > 256)
            fail(in, 0xC63, "Error detected in Huffman table processing");
        if (used + 17 + total > length)
            fail(in, 0xC53, "Length error in Huffman table");
        h.codeCount = static_cast<std::uint16_t>(total);
        std::memcpy(h.symbols, in.next, total);
        in.next += total;
        // One table with 12 symbols brings used to 2 + 17 + 12 = 31, which must then equal the
        // segment length unless another table follows.
        used += 17 + total;
        if (std::uint16_t rc = setupHuffmanTable(h, ac))
            fail(in, rc, "Failure in Huffman table setup");
    }
    if (used != length)
        fail(in, 0xC53, "Length error in Huffman table");
}

void readQuantisationTables(Instance& in, std::uint16_t length)
{
    JPEG_TBLS& t = *in.tables;
    std::uint32_t used = 2;
    while (used < length) {
        const std::uint8_t tableByte = readByte(in);
        const bool sixteen = tableByte >= 16;
        // Together the two tests leave 0 to 3 for 8-bit tables and 16 to 19 for 16-bit ones.
        if ((tableByte & 0x0F) > 3 || tableByte > 19)
            failAt(in, 0xC52, "Bad quantization table in DQT", tableByte, 0);
        // The table byte plus 64 values of one or two bytes. Checking this size first keeps the
        // loop below inside the segment.
        const std::uint32_t size = sixteen ? 129 : 65;
        if (used + size > length)
            fail(in, 0xC54, "Length error in quantization table");
        QuantTable& q = t.quant[tableByte & 3];
        const std::uint16_t factor = q.factor;
        for (int k = 0; k < 64; ++k) {
            const std::uint8_t* at = in.next;
            std::uint32_t v = sixteen ? read16(in) : readByte(in);
            if (v == 0)
                fail(in, 0xC55, "Zero quantization table value found");
            // factor is a percentage; 0 and 100 leave the table alone. The first value, the DC
            // step, is scaled only downwards: at 150 a first value of 16 stays 16, while a later
            // 11 becomes (1650 + 50) / 100 = 17. At 50 both are scaled.
            if (factor != 0 && factor != 100 && (k > 0 || factor < 100)) {
                std::uint32_t scaled = (static_cast<std::uint32_t>(factor) * v + 50) / 100;
                // Rounding can reach zero, which this reader itself rejects: factor 10 and value 1
                // give (10 + 50) / 100 = 0, raised to 1.
                if (scaled < 1)
                    scaled = 1;
                if (k > 0)
                    scaled = std::min<std::uint32_t>(scaled, sixteen ? 65535 : 255);
                else
                    scaled = std::min<std::uint32_t>(scaled, sixteen ? 65535 : 255);
                v = scaled;
                // The result goes back into a field of the same width, which is why it was capped
                // at 255 or 65535: 100 at factor 300 is stored as 255 in an 8-bit table. The
                // header passed on then agrees with q.values.
                if (sixteen)
                    correct16(in, at, static_cast<std::uint16_t>(v));
                else
                    correct(in, at, static_cast<std::uint8_t>(v));
            }
            q.values[k] = static_cast<std::uint16_t>(v);
        }
        q.defined = true;
        q.sixteenBit = sixteen;
        used += size;
    }
    if (used != length)
        fail(in, 0xC54, "Length error in quantization table");
}

void readConditioning(Instance& in, std::uint16_t length)
{
    if (!in.tables) {
        note(in, "JPEG Tables not allocated in DAC", 0);
        in.tables = newTableSet(in);
    }
    JPEG_TBLS& t = *in.tables;
    std::uint32_t used = 2;
    // The segment is a run of two-byte entries. A single byte left over ends the loop with used
    // below length, and the check behind the loop reports it.
    while (used + 2 <= length) {
        const std::uint8_t which = readByte(in);
        const std::uint8_t* at = in.next;
        std::uint8_t value = readByte(in);
        if (which < 4) {
            // U is in the high nibble and L in the low one. 0x12 has U 1 below L 2 and is replaced
            // by 0x10, the same default parse sets at the start of an image.
            if ((value >> 4) < (value & 15)) {
                note(in, "high must be >= low in UL byte", value);
                value = 0x10;
                correct(in, at, value);
            }
            t.dcConditioning[which] = value;
        } else if (which >= 16 && which <= 19) {
            if (value > 63) {
                note(in, "KxByte out of range ", value);
                value = 5;
                correct(in, at, value);
            }
            t.acConditioning[which - 16] = value;
        } else {
            fail(in, which);
        }
        used += 2;
    }
    if (used != length)
        fail(in, 0xC56, "Length error in DAC");
}

void pushState(Instance& in, std::uint8_t s)
{
    // The last element is the current state, and those below it are what parse returns to when it
    // is popped.
    in.states.push_back(s);
}

void replaceHead(Instance& in, std::uint8_t s)
{
    if (in.states.empty())
        in.states.push_back(s);
    else
        in.states.back() = s;
}

// Encoding, the first SOI of the stream: the comment segment that marks the
// stream as this library's goes right after it.
std::uint16_t insertComment(Instance& in)
{
    // The segment's length of 6 counts its own two bytes and the four that follow.
    static const std::uint8_t kComment[8] = {0xFF, 0xFE, 0x00, 0x06, 'O', 'R', 'V', 0x01};
    // Everything parsed so far, the SOI included, has to leave first, or the comment would land in
    // front of it.
    if (std::uint16_t rc = copyToOutput(in))
        return rc;
    const std::uint8_t* savedNext = in.next;
    const std::uint8_t* savedPass = in.passThrough;
    // copyToOutput works on the span from passThrough to next, so both are pointed at the static
    // bytes for one call. next is then restored, because parsing goes on from there.
    in.passThrough = kComment;
    in.next = kComment + sizeof kComment;
    const std::uint16_t rc = copyToOutput(in);
    in.next = savedNext;
    in.passThrough = rc ? in.passThrough : savedPass;
    return rc;
}

} // namespace

// Runs the state on top of in.states until there is something to report. A nonzero return hands
// control to the caller, and the stack keeps the place so that the next call carries on from it; 0
// means that an image has ended or that no further one follows.
std::uint16_t parse(Instance& in, unsigned flags)
{
    // The previous call ended at an EOI. If two more bytes can be had, the stack is reset to look
    // for another image; otherwise there is none and the result is 0.
    if (!in.states.empty() && in.states.back() == kEoiSeen) {
        if (ensureBytes(in, 2, true) != 0)
            return 0;
        in.states.assign(1, kExpectSoi);
    }
    if (in.states.empty())
        in.states.push_back(kExpectSoi);

    // A break inside the switch goes round again with whatever state is then on top, so a case
    // changes state by altering the stack before it breaks.
    for (;;) {
        const std::uint8_t state = in.states.back();
        std::uint16_t rc = 0;
        switch (state) {
        case kExpectSoi: {
            if ((rc = ensureBytes(in, 2, true)))
                return rc;
            const std::uint16_t cls = classify(in);
            if (cls == kSoi) {
                // kExpectSoi stays underneath. Huffman and quantisation tables of an earlier image
                // are kept, so a later image may rely on them; only the restart interval and the
                // conditioning start afresh.
                pushState(in, kHeaders);
                in.restartInterval = 0;
                if (!in.tables)
                    in.tables = newTableSet(in);
                // A new image starts with the standard's conditioning (L 0,
                // U 1, Kx 5), which a DAC segment may change.
                std::memset(in.tables->dcConditioning, 0x10, 4);
                std::memset(in.tables->acConditioning, 5, 4);
                if (!in.decoding() && in.firstImage) {
                    in.firstImage = false;
                    if ((rc = insertComment(in)))
                        return rc;
                }
                break;
            }
            if (cls == kFill)
                break;
            const char* form = nullptr;
            switch (cls) {
            case kComplementedFf: form = "Detected complemented demarker 0x00"; break;
            case kSoiNibbles: form = "Detected byte flip (nibble swap) in data 0x8D"; break;
            case kSoiReversed: form = "Detected bit reversal in data 0x1B"; break;
            case kSoiBoth: form = "Detected bit reversal and byte flip (nibble swap) in data 0xB1"; break;
            case kComplementNibbles: form = "Detected complement and byte flip (nibble swap) in data 0x72"; break;
            case kComplementReversed: form = "Detected complement and bit reversal in data"; break;
            case kComplementBoth:
                form = "Detected complement, bit reversal, and byte flip (nibble swap) in data 0x4E";
                break;
            default: break;
            }
            if (form) {
                // The finding is only noted, and the search for SOI continues at the next byte.
                note(in, form, 0);
                break;
            }
            // Anything else in place of SOI is an error at once; there is no scanning ahead for a
            // later one.
            in.details[0] = cls;
            in.details[1] = in.next < in.windowEnd ? *in.next : 0;
            fail(in, 0xC50, in.message);
        }
        case kHeaders: {
            if ((rc = ensureBytes(in, 2, true)))
                return rc;
            const std::uint16_t cls = classify(in);
            if ((cls >= kSof0 && cls <= kSof0 + 3) || (cls >= kSof9 && cls <= kSof9 + 2)) {
                // Reverses the numbering of classify: class 298 is 297 + 1 and gives 0xCA.
                in.frameType = static_cast<std::uint8_t>(cls <= kSof0 + 3 ? 0xC0 + (cls - kSof0) : 0xC9 + (cls - kSof9));
                const std::uint16_t length = segment(in, rc);
                if (rc)
                    return rc;
                newFrame(in)->type = in.frameType;
                readFrameHeader(in, length);
            } else if ((cls >= kSof5 && cls <= kSof5 + 2) || (cls >= kSof13 && cls <= kSof13 + 2)) {
                // The differential frame types are refused, with the full marker word in detail 0:
                // class 300 is reported as 0xFFCD.
                in.details[0] = static_cast<std::uint16_t>(cls <= kSof5 + 2 ? 0xFFC5 + (cls - kSof5) : 0xFFCD + (cls - kSof13));
                fail(in, 0x8C59);
            } else if (cls == kDht || cls == kDqt || cls == kDac || cls == kDri) {
                const std::uint16_t length = segment(in, rc);
                if (rc)
                    return rc;
                // Tables may come before any frame header, and the Huffman and quantisation
                // readers use in.tables without testing it.
                if (!in.tables)
                    in.tables = newTableSet(in);
                if (cls == kDht)
                    readHuffmanTables(in, length);
                else if (cls == kDqt)
                    readQuantisationTables(in, length);
                else if (cls == kDac)
                    readConditioning(in, length);
                else {
                    if (length != 4)
                        failAt(in, 0x8C51, nullptr, cls, static_cast<std::uint16_t>(inputPosition(in)));
                    in.restartInterval = read16(in);
                }
            } else if (cls == kDnl) {
                // classify has already consumed the marker. Putting it back lets the request below
                // cover marker, length and line count as one piece of 6 bytes, so that if input
                // runs short the next call meets the marker again.
                putBack(in);
                putBack(in);
                if ((rc = ensureBytes(in, 6, false)))
                    return rc;
                in.next += 2;
                // The line count is accepted only while scanCounter is at most 1, and accepting it
                // advances the counter. After that the segment's 4 bytes are stepped over unread.
                if (in.scanCounter <= 1) {
                    ++in.scanCounter;
                    if (read16(in) != 4)
                        fail(in, 0xC57, "DNL length not 4");
                    const std::uint8_t* at = in.next;
                    const std::uint16_t lines = read16(in);
                    // As in the frame header, a known height wins and the encoder's copy is
                    // corrected; only an open height of 0 is filled in from here.
                    if (in.frame && in.frame->lines)
                        correct16(in, at, in.frame->lines);
                    else if (in.frame)
                        in.frame->lines = lines;
                } else {
                    in.next += 4;
                }
            } else if (cls == kSos) {
                const std::uint16_t length = segment(in, rc);
                if (rc)
                    return rc;
                readScanHeader(in, length);
                // kHeaders remains below, so that once the scan is done the parser goes back to
                // reading markers.
                pushState(in, kScanData);
                // Bit 0 of flags gives the caller control between the scan header and its data.
                // kScanData is already on top, so the next call begins with the scan itself.
                if (flags & 1) {
                    if ((rc = copyToOutput(in)))
                        return rc;
                    return kJpegHeadersRead;
                }
            } else if (cls == kEoi) {
                // The end is recorded before the output is flushed. If the flush cannot finish,
                // kFlushAfterEoi goes on top, and later calls repeat it until it succeeds and
                // uncovers kEoiSeen.
                replaceHead(in, kEoiSeen);
                if ((rc = copyToOutput(in))) {
                    pushState(in, kFlushAfterEoi);
                    return rc;
                }
            } else if (cls == kCom || (cls >= kApp0 && cls <= kApp0 + 15) || (cls >= kJpg0 && cls <= kJpg0 + 13)) {
                const std::uint16_t length = segment(in, rc);
                if (rc)
                    return rc;
                // The contents are not examined. segment has already stepped over the length word,
                // hence the 2 less.
                in.next += length - 2;
            } else if (cls == kFill) {
                // the second 0xFF starts the next marker
            } else {
                // This also catches a second SOI inside an image, the stream-form classes, and
                // JPG, DHP and EXP, which are classified but have no handling here.
                in.details[0] = cls;
                in.details[1] = static_cast<std::uint16_t>(inputPosition(in));
                fail(in, 0x8C51);
            }
            break;
        }
        case kScanHeaderAgain: {
            // The scan header is read again from its marker.
            in.states.pop_back();
            break;
        }
        case kScanData: {
            C_SCAN_HDR* scan = in.scan;
            if (!scan)
                fail(in, 0x1C58);
            // A coding type chosen earlier is kept; only an unset one is derived from the frame.
            if (!scan->codingType)
                scan->codingType = in.frame->lossless() ? 2 : 1;
            // A nonzero result leaves kScanData on top and in.scan unchanged, so the next call
            // enters runScan again with the same scan. The state is popped only when the scan is
            // complete.
            if ((rc = runScan(in, *scan)))
                return rc;
            in.states.pop_back();
            ++in.scanCounter;
            if (in.mode & kJpegStopAfterScan) {
                if ((rc = ensureBytes(in, 2, true)))
                    return rc;
                // The two bytes are peeked at, not consumed. If EOI follows directly, the loop
                // goes on and finishes the image in this call instead of reporting the end of the
                // scan.
                const bool eoi = in.next[0] == 0xFF && in.next[1] == 0xD9;
                if (!eoi)
                    return kJpegScanEnded;
            }
            break;
        }
        case kEoiSeen:
            return 0;
        case kFlushAfterEoi:
            if ((rc = copyToOutput(in)))
                return rc;
            in.states.pop_back();
            break;
        default:
            fail(in, 0x1C58);
        }
    }
}

} // namespace vexajpg
