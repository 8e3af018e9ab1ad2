// imaging/jpeg/dctencode.cpp — the entropy encoder of sequential DCT-based
// scans: quantised coefficient blocks, Huffman or arithmetic (QM) coded, with
// restart markers between intervals.

#include "imaging/jpeg/jpegentropy.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexajpg {

// ---- Huffman bits --------------------------------------------------------------

void flushBits(EncoderState& e)
{
    const int pad = (8 - (e.bitCount & 7)) & 7;
    putBits(e, (1u << pad) - 1, pad);   // padded with 1-bits
    while (e.bitCount >= 8) {
        e.bitCount -= 8;
        emitByte(e, static_cast<std::uint8_t>(e.bits >> e.bitCount));
    }
    e.bits = 0;
    e.bitCount = 0;
}

namespace {

inline int category(int v)
{
    return std::bit_width(static_cast<unsigned>(v < 0 ? -v : v));
}

// The Huffman writer of sequential scans, a block at a time: the pending
// bits and the output pointer in registers, room for the block's worst case
// claimed once, the bits written out 64 at a time, and the block's non-zero
// coefficients found from a mask of them instead of one by one.
class BlockWriter {
public:
    explicit BlockWriter(EncoderState& e) : e_(e), bits_(e.bits), count_(e.bitCount), out_(e.out.claim(kWorstBlock)) {}

    // The block's bits are kept (fewer than 32 left pending, as the state
    // holds them); a symbol without a code fails the block instead, nothing
    // of it written.
    void finish()
    {
        if (missing_)
            throw EncodeStop{kStatusNoCode};
        if (count_ >= 32) {
            count_ -= 32;
            writeWord(static_cast<std::uint32_t>(bits_ >> count_));
        }
        e_.bits = bits_;
        e_.bitCount = count_;
        e_.out.finish(out_);
    }

    // A symbol's code, then size bits of value (the value's two's complement
    // less one when negative, as the coefficients' extra bits are).
    void code(const HCODE* codes, int symbol, int value, int size)
    {
        const HCODE& c = codes[symbol];
        missing_ |= c.length == 0;
        const std::uint32_t extra = static_cast<std::uint32_t>(value < 0 ? value - 1 : value) & ((1u << size) - 1);
        put(std::uint32_t{c.code} << size | extra, c.length + size);
    }

    void code(const HCODE* codes, int symbol)
    {
        const HCODE& c = codes[symbol];
        missing_ |= c.length == 0;
        put(c.code, c.length);
    }

private:
    // 64 codes of 16 bits with 16 extra bits, and three runs of sixteen
    // zeros, every byte a 0xFF followed by its stuffed zero.
    static constexpr std::size_t kWorstBlock = 2 * (64 * 4 + 3 * 2) + 16;

    // Appends n bits (at most 32, nothing above them in value). Bits of
    // bits_ above the count_ pending ones are left over from bits already
    // written and are shifted out unread.
    void put(std::uint32_t value, int n)
    {
        if (count_ + n < 64) {
            bits_ = bits_ << n | value;
            count_ += n;
            return;
        }
        // count_ is at least 32 here: the pending bits fill the word's top,
        // value's first bits its rest, and what is over of value stays.
        const int over = count_ + n - 64;
        writeLong(bits_ << (64 - count_) | std::uint64_t{value} >> over);
        bits_ = value;
        count_ = over;
    }

    void writeLong(std::uint64_t word)
    {
        if (((~word - 0x0101010101010101u) & word & 0x8080808080808080u) == 0) {   // no 0xFF byte
            const std::uint64_t big = __builtin_bswap64(word);
            std::memcpy(out_, &big, 8);
            out_ += 8;
            return;
        }
        writeWord(static_cast<std::uint32_t>(word >> 32));
        writeWord(static_cast<std::uint32_t>(word));
    }

    void writeWord(std::uint32_t word)
    {
        if (((~word - 0x01010101u) & word & 0x80808080u) == 0) {
            const std::uint32_t big = __builtin_bswap32(word);
            std::memcpy(out_, &big, 4);
            out_ += 4;
            return;
        }
        for (int shift = 24; shift >= 0; shift -= 8) {
            const auto b = static_cast<std::uint8_t>(word >> shift);
            *out_++ = b;
            if (b == 0xFF)
                *out_++ = 0x00;
        }
    }

    EncoderState& e_;
    std::uint64_t bits_;
    int count_;
    std::uint8_t* out_;
    bool missing_ = false;
};

// The positions of the non-zero coefficients among the first n.
std::uint64_t nonZeroMask(const std::int16_t* coefs, int n, bool readWhole)
{
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    if (readWhole) {   // eight at a time, past n where the data goes on
        for (int k = 0; k < n; k += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefs + k));
            const __m128i zero = _mm_packs_epi16(_mm_cmpeq_epi16(v, _mm_setzero_si128()), _mm_setzero_si128());
            mask |= std::uint64_t{static_cast<std::uint8_t>(~_mm_movemask_epi8(zero))} << k;
        }
        return n == 64 ? mask : mask & ((std::uint64_t{1} << n) - 1);
    }
#endif
    (void)readWhole;
    for (int k = 0; k < n; ++k)
        mask |= std::uint64_t{coefs[k] != 0} << k;
    return mask;
}

void huffmanBlock(EncoderState& e, PdsComp& c, const std::int16_t* coefs, std::uint64_t nonZero)
{
    // The tables in registers: the writer's byte stores could alias them.
    const HCODE* const dc = c.dcHuff->ept;
    const HCODE* const ac = c.acHuff->ept;
    BlockWriter out(e);
    const int diff = coefs[0] - c.dcPredictor;
    c.dcPredictor = coefs[0];
    const int dcSize = category(diff);
    out.code(dc, dcSize, diff, dcSize);
    nonZero &= ~std::uint64_t{1};
    int last = 0;
    while (nonZero) {
        const int k = std::countr_zero(nonZero);
        nonZero &= nonZero - 1;
        int run = k - last - 1;
        last = k;
        for (; run >= 16; run -= 16)
            out.code(ac, 0xF0);
        const int v = coefs[k];
        const int size = category(v);
        out.code(ac, (run << 4) | size, v, size);
    }
    if (last < 63)
        out.code(ac, 0x00);
    out.finish();
}

} // namespace

// ---- Arithmetic coding -----------------------------------------------------------

namespace {

void outputHeld(EncoderState& e)
{
    for (; e.stackedZeros; --e.stackedZeros)
        e.out.push_back(0x00);
}

} // namespace

// A byte is ready: it may still take a carry into the bytes held back.
void byteOut(EncoderState& e)
{
    const std::uint32_t t = e.c >> 19;
    if (t > 0xFF) {
        if (e.buffer >= 0) {
            outputHeld(e);
            emitByte(e, static_cast<std::uint8_t>(e.buffer + 1));
        }
        e.stackedZeros += e.stackedFf;   // the carry turns the stacked 0xFF bytes to 0x00
        e.stackedFf = 0;
        e.buffer = static_cast<int>(t & 0xFF);
    } else if (t == 0xFF) {
        ++e.stackedFf;
    } else {
        if (e.buffer == 0) {
            ++e.stackedZeros;   // zeros are held back: trailing ones are never written
        } else if (e.buffer >= 0) {
            outputHeld(e);
            emitByte(e, static_cast<std::uint8_t>(e.buffer));
        }
        if (e.stackedFf) {
            outputHeld(e);
            for (; e.stackedFf; --e.stackedFf) {
                e.out.push_back(0xFF);
                e.out.push_back(0x00);
            }
        }
        e.buffer = static_cast<int>(t & 0xFF);
    }
    e.c &= 0x7FFFF;
}

void encodeDecision(EncoderState& e, ArithBin& bin, int d)
{
    const QeState& q = kQeStates[bin.state];
    e.a -= q.qe;
    if (d != bin.mps) {   // the less probable symbol
        if (e.a >= q.qe) {
            e.c += e.a;
            e.a = q.qe;
        }
        if (q.switchMps)
            bin.mps = static_cast<std::uint8_t>(1 - bin.mps);
        bin.state = q.nextLps;
    } else {
        if (e.a >= 0x8000)
            return;
        if (e.a < q.qe) {
            e.c += e.a;
            e.a = q.qe;
        }
        bin.state = q.nextMps;
    }
    do {
        e.a <<= 1;
        e.c <<= 1;
        if (--e.ct == 0) {
            byteOut(e);
            e.ct = 8;
        }
    } while (e.a < 0x8000);
}

void initEncoder(EncoderState& e)
{
    e.a = 0x10000;
    e.c = 0;
    e.ct = 11;
    e.buffer = -1;
    e.stackedFf = e.stackedZeros = 0;
}

// The end of an interval: the value in the final interval with the most
// trailing zero bits, its bytes written but for final zeros.
void flushArithmetic(EncoderState& e)
{
    const std::uint32_t t = (e.a - 1 + e.c) & 0xFFFF0000u;
    e.c = t < e.c ? t + 0x8000 : t;
    e.c <<= e.ct;
    if (e.c & 0xF8000000u) {
        if (e.buffer >= 0) {
            outputHeld(e);
            emitByte(e, static_cast<std::uint8_t>(e.buffer + 1));
        }
        e.stackedZeros += e.stackedFf;
        e.stackedFf = 0;
    } else {
        if (e.buffer == 0) {
            ++e.stackedZeros;
        } else if (e.buffer >= 0) {
            outputHeld(e);
            emitByte(e, static_cast<std::uint8_t>(e.buffer));
        }
        if (e.stackedFf) {
            outputHeld(e);
            for (; e.stackedFf; --e.stackedFf) {
                e.out.push_back(0xFF);
                e.out.push_back(0x00);
            }
        }
    }
    if (e.c & 0x7FFF800u) {
        outputHeld(e);
        emitByte(e, static_cast<std::uint8_t>(e.c >> 19));
        if (e.c & 0x7F800u)
            emitByte(e, static_cast<std::uint8_t>(e.c >> 11));
    }
    e.stackedZeros = 0;
}

namespace {

void arithmeticDc(PDS& p, EncoderState& e, PdsComp& c, int dc)
{
    ArithBin* const bins = p.stats[c.dcTable].dc;
    ArithBin* st = bins + c.dcContext;
    int v = dc - c.dcPredictor;
    if (v == 0) {
        encodeDecision(e, st[0], 0);
        c.dcContext = 0;
        return;
    }
    c.dcPredictor = dc;
    encodeDecision(e, st[0], 1);
    if (v > 0) {
        encodeDecision(e, st[1], 0);
        st += 2;
        c.dcContext = 4;
    } else {
        v = -v;
        encodeDecision(e, st[1], 1);
        st += 3;
        c.dcContext = 8;
    }
    int m = 0;
    if (--v) {
        encodeDecision(e, *st, 1);
        m = 1;
        int v2 = v;
        st = bins + 20;
        while (v2 >>= 1) {
            encodeDecision(e, *st, 1);
            m <<= 1;
            ++st;
        }
    }
    encodeDecision(e, *st, 0);
    if (m < ((1 << c.dcL) >> 1))
        c.dcContext = 0;
    else if (m > ((1 << c.dcU) >> 1))
        c.dcContext += 8;
    st += 14;
    while (m >>= 1)
        encodeDecision(e, *st, (m & v) ? 1 : 0);
}

void arithmeticBlock(PDS& p, EncoderState& e, PdsComp& c, const std::int16_t* coefs, int n)
{
    arithmeticDc(p, e, c, coefs[0]);
    ArithBin* const bins = p.stats[c.acTable].ac;
    int last = n - 1;
    while (last > 0 && coefs[last] == 0)
        --last;
    int k = 1;
    for (; k <= last; ++k) {
        ArithBin* st = bins + 3 * (k - 1);
        encodeDecision(e, st[0], 0);   // not the end of the block
        int v;
        while ((v = coefs[k]) == 0) {
            encodeDecision(e, st[1], 0);
            st += 3;
            ++k;
        }
        encodeDecision(e, st[1], 1);
        ArithBin fixed{kFixedState, 0};
        encodeDecision(e, fixed, v < 0 ? 1 : 0);
        if (v < 0)
            v = -v;
        // The magnitude's category (the first bin twice, then those of Kx), then its bits.
        ArithBin* m2 = st + 2;
        int m = 0;
        if (--v) {
            encodeDecision(e, *m2, 1);
            m = 1;
            int v2 = v;
            if (v2 >>= 1) {
                encodeDecision(e, *m2, 1);
                m <<= 1;
                m2 = bins + (k <= c.kx ? 189 : 217);
                while (v2 >>= 1) {
                    encodeDecision(e, *m2, 1);
                    m <<= 1;
                    ++m2;
                }
            }
        }
        encodeDecision(e, *m2, 0);
        m2 += 14;
        while (m >>= 1)
            encodeDecision(e, *m2, (m & v) ? 1 : 0);
    }
    if (k <= 63)
        encodeDecision(e, bins[3 * (k - 1)], 1);
}

// ---- Progressive scans (arithmetic) --------------------------------------------

// A coefficient reduced by the point transform, towards zero.
inline int reduce(int v, int al)
{
    return v >= 0 ? v >> al : -((-v) >> al);
}

// The magnitude's category and bits of an AC value v >= 1, from bin st (the
// one after the sign), with the bins of Kx.
void acMagnitude(EncoderState& e, ArithBin* bins, ArithBin* st, int k, int kx, int v)
{
    int m = 0;
    if (--v) {
        encodeDecision(e, *st, 1);
        m = 1;
        int v2 = v;
        if (v2 >>= 1) {
            encodeDecision(e, *st, 1);
            m <<= 1;
            st = bins + (k <= kx ? 189 : 217);
            while (v2 >>= 1) {
                encodeDecision(e, *st, 1);
                m <<= 1;
                ++st;
            }
        }
    }
    encodeDecision(e, *st, 0);
    st += 14;
    while (m >>= 1)
        encodeDecision(e, *st, (m & v) ? 1 : 0);
}

void progressiveAcFirst(PDS& p, EncoderState& e, PdsComp& c, const std::int16_t* block)
{
    ArithBin* const bins = p.stats[c.acTable].ac;
    const int ss = p.ss, se = p.se, al = p.al;
    int ke = se;
    while (ke > 0 && reduce(block[ke], al) == 0)
        --ke;
    int k = ss;
    for (; k <= ke; ++k) {
        ArithBin* st = bins + 3 * (k - 1);
        encodeDecision(e, st[0], 0);   // not the end of the band
        int v;
        while ((v = reduce(block[k], al)) == 0) {
            encodeDecision(e, st[1], 0);
            st += 3;
            ++k;
        }
        encodeDecision(e, st[1], 1);
        ArithBin fixed{kFixedState, 0};
        encodeDecision(e, fixed, v < 0 ? 1 : 0);
        acMagnitude(e, bins, st + 2, k, c.kx, v < 0 ? -v : v);
    }
    if (k <= se)
        encodeDecision(e, bins[3 * (k - 1)], 1);
}

void progressiveAcRefinement(PDS& p, EncoderState& e, PdsComp& c, const std::int16_t* block)
{
    ArithBin* const bins = p.stats[c.acTable].ac;
    const int ss = p.ss, se = p.se, al = p.al, ah = p.ah;
    int ke = se;
    while (ke > 0 && reduce(block[ke], al) == 0)
        --ke;
    int kex = ke;   // the band's end in the earlier scans
    while (kex > 0 && reduce(block[kex], ah) == 0)
        --kex;
    int k = ss;
    for (; k <= ke; ++k) {
        ArithBin* st = bins + 3 * (k - 1);
        if (k > kex)
            encodeDecision(e, st[0], 0);
        for (;;) {
            const int v = reduce(block[k], al);
            const int magnitude = v < 0 ? -v : v;
            if (magnitude) {
                if (magnitude >> 1) {   // non-zero before: its correction bit
                    encodeDecision(e, st[2], magnitude & 1);
                } else {                // newly non-zero: its sign
                    encodeDecision(e, st[1], 1);
                    ArithBin fixed{kFixedState, 0};
                    encodeDecision(e, fixed, v < 0 ? 1 : 0);
                }
                break;
            }
            encodeDecision(e, st[1], 0);
            st += 3;
            ++k;
        }
    }
    if (k <= se)
        encodeDecision(e, bins[3 * (k - 1)], 1);
}

void progressiveBlock(PDS& p, EncoderState& e, PdsComp& c, const std::int16_t* block)
{
    if (p.ss == 0) {
        if (p.ah == 0) {
            arithmeticDc(p, e, c, block[0] >> p.al);
        } else {
            ArithBin fixed{kFixedState, 0};
            encodeDecision(e, fixed, (block[0] >> p.al) & 1);
        }
        return;
    }
    if (p.ah == 0)
        progressiveAcFirst(p, e, c, block);
    else
        progressiveAcRefinement(p, e, c, block);
}

// ---- Input blocks -----------------------------------------------------------------

// The next block of a block row's chain where it lies, and whether eight
// coefficients can be read at a time past its end; false when the chain is
// used up.
[[gnu::noinline]] void nextSegmentOfRow(EncoderState::Cursor& cur)
{
    while (cur.segment && cur.offset + 2 > cur.segment->length) {
        const std::uint32_t row = cur.segment->blockRow;
        const CoefSegment* next = cur.segment->next;
        while (next && next->blockRow != row)
            next = next->next;
        cur.segment = next;
        cur.offset = 0;
    }
}

inline bool nextBlock(EncoderState::Cursor& cur, const std::int16_t*& coefs, int& n, bool& readWhole)
{
    if (!cur.segment || cur.offset + 2 > cur.segment->length)   // the segment used up: the row's next one
        nextSegmentOfRow(cur);
    if (!cur.segment)
        return false;
    const std::int16_t* p = cur.segment->data + cur.offset / 2;
    n = p[0];
    if (n < 1 || n > 64 || cur.offset + 2 + 2u * static_cast<std::uint32_t>(n) > cur.segment->length)
        throw EncodeStop{0x8604};
    coefs = p + 1;
    readWhole = cur.offset + 2 + 16u * ((static_cast<std::uint32_t>(n) + 7) / 8) <= cur.segment->length;
    cur.offset += 2 + 2u * static_cast<std::uint32_t>(n);
    return true;
}

// The same block copied out, its coefficients past the count zero.
bool fetchBlock(EncoderState::Cursor& cur, std::int16_t* block, int& n)
{
    const std::int16_t* coefs = nullptr;
    bool readWhole = false;
    if (!nextBlock(cur, coefs, n, readWhole))
        return false;
    std::memcpy(block, coefs, 2 * static_cast<std::size_t>(n));
    std::memset(block + n, 0, 2 * static_cast<std::size_t>(64 - n));
    return true;
}

// The first segment of a block row, looked for from a segment of an earlier
// row where one is known: a chain is made a row (or an MCU row) after the
// other, so walking it from its start each row would make a large image's
// coding quadratic in its rows.
const CoefSegment* firstSegmentOfRow(const COMP_DESCR& c, std::uint32_t row, const CoefSegment* earlier)
{
    if (earlier && earlier->blockRow < row)
        for (const CoefSegment* s = earlier; s; s = s->next)
            if (s->blockRow == row)
                return s;
    for (const CoefSegment* s = c.coefficients; s; s = s->next)
        if (s->blockRow == row)
            return s;
    return nullptr;
}

void startRow(PDS& p, EncoderState& e)
{
    for (int i = 0; i < p.compCount; ++i) {
        PdsComp& c = p.comp[i];
        // The last MCU row's first block row, where its cursor still is.
        const CoefSegment* earlier = p.mcuRow > 0 ? e.cursor[i][0].segment : nullptr;
        const std::uint32_t firstRow = p.mcuRow * c.rows;
        if (earlier && earlier->blockRow + c.rows > firstRow)
            earlier = nullptr;
        for (int r = 0; r < c.rows; ++r) {
            const std::uint32_t row = firstRow + static_cast<std::uint32_t>(r);
            e.cursor[i][r] = {firstSegmentOfRow(*c.component, row, earlier), 0};
        }
    }
}

void startInterval(PDS& p, EncoderState& e)
{
    e.bits = 0;
    e.bitCount = 0;
    for (int i = 0; i < p.compCount; ++i) {
        p.comp[i].dcPredictor = 0;
        p.comp[i].dcContext = 0;
        p.comp[i].lastDc = 0;
    }
    if (p.arithmetic) {
        std::memset(p.stats, 0, sizeof p.stats);
        initEncoder(e);
    }
}

void endInterval(PDS& p, EncoderState& e)
{
    if (p.arithmetic)
        flushArithmetic(e);
    else
        flushBits(e);
}

void encodeUnit(PDS& p, EncoderState& e)
{
    const std::uint32_t column = p.unitsPerRow - p.rowLeft;
    const bool interleaved = p.compCount > 1;
    std::int16_t block[64];
    for (int i = 0; i < p.compCount; ++i) {
        PdsComp& c = p.comp[i];
        const COMP_DESCR& comp = *c.component;
        for (int j = 0; j < c.blocksPerMcu; ++j) {
            const int r = j < c.columns ? 0 : j / c.columns;   // no division for the blocks of one row
            const std::uint32_t row = p.mcuRow * c.rows + static_cast<std::uint32_t>(r);
            const std::uint32_t col =
                interleaved ? column * c.columns + static_cast<std::uint32_t>(j - r * c.columns) : column;
            int n = 1;
            const bool inImage = row < comp.heightInBlocks && col < comp.widthInBlocks;
            if (!p.progressive && !p.arithmetic) {
                const std::int16_t* coefs = block;
                bool readWhole = false;
                if (inImage) {
                    if (!nextBlock(e.cursor[i][r], coefs, n, readWhole)) {
                        p.needComp = c.id;
                        throw EncodeStop{kStatusChainEnded};
                    }
                } else {
                    block[0] = static_cast<std::int16_t>(c.lastDc);   // a padding block, as below
                }
                c.lastDc = coefs[0];
                huffmanBlock(e, c, coefs, nonZeroMask(coefs, n, readWhole));
                continue;
            }
            if (inImage) {
                if (!fetchBlock(e.cursor[i][r], block, n)) {
                    p.needComp = c.id;
                    throw EncodeStop{kStatusChainEnded};
                }
            } else {
                // A padding block beyond the image: the DC of the block before
                // it, no AC.
                std::memset(block, 0, sizeof block);
                block[0] = static_cast<std::int16_t>(c.lastDc);
            }
            c.lastDc = block[0];
            if (p.progressive)
                progressiveBlock(p, e, c, block);
            else
                arithmeticBlock(p, e, c, block, n);
        }
    }
}

// Units of a sequential Huffman scan of one component, each a block of
// the same block row: the blocks one after another from the row's chain,
// without the per-unit walk of encodeUnit.
void huffmanBlocksOfRow(PDS& p, EncoderState& e, std::uint32_t units)
{
    PdsComp& c = p.comp[0];
    EncoderState::Cursor& cursor = e.cursor[0][0];
    for (std::uint32_t k = 0; k < units; ++k) {
        const std::int16_t* coefs = nullptr;
        int n = 1;
        bool readWhole = false;
        if (!nextBlock(cursor, coefs, n, readWhole)) {
            p.needComp = c.id;
            throw EncodeStop{kStatusChainEnded};
        }
        c.lastDc = coefs[0];
        huffmanBlock(e, c, coefs, nonZeroMask(coefs, n, readWhole));
    }
}

void run(PDS& p, EncoderState& e)
{
    if (p.step == PDS::kSetUp) {
        if (p.unitCount == 0)
            throw EncodeStop{kStatusNoUnits};
        switch (p.frameType) {
        case 0xC0: case 0xC1: case 0xC9:
            break;
        case 0xCA:
            p.progressive = true;
            break;
        case 0xC3: case 0xCB:
            throw EncodeStop{kStatusLossless};
        case 0xC5: case 0xC6: case 0xC7: case 0xCD: case 0xCE: case 0xCF:
            throw EncodeStop{kStatusHierarchical};
        default:
            throw EncodeStop{kStatusFrameType};
        }
        p.arithmetic = p.frameType > 0xC8;
        for (int i = 0; i < p.compCount; ++i) {
            PdsComp& c = p.comp[i];
            const int h = c.sampling >> 4, v = c.sampling & 15;
            if (v < 1 || v > 4 || h < 1 || h > 4 || (v == 3 && h > 3) || (v == 4 && h > 2))
                throw EncodeStop{kStatusSampling};
            c.dcL = c.dcConditioning & 15;
            c.dcU = c.dcConditioning >> 4;
            c.kx = c.acConditioning;
        }
        p.unitsRemaining = p.unitCount;
        p.rowLeft = p.unitsPerRow;
        p.intervalLeft = p.restartInterval ? std::min<std::uint32_t>(p.restartInterval, p.unitCount) : p.unitCount;
        if (p.restartInterval)
            p.nextRst = static_cast<std::uint8_t>(0xD0 + (p.nextRst & 7));
        p.mcuRow = 0;
        startInterval(p, e);
        startRow(p, e);
        p.step = PDS::kDecode;
    }
    // A scan of one component's blocks: every unit is inside the image.
    const bool blockRuns = !p.progressive && !p.arithmetic && p.compCount == 1;
    while (p.unitsRemaining) {
        std::uint32_t units = 1;
        if (blockRuns) {
            units = std::min<std::uint32_t>(p.rowLeft, p.intervalLeft);
            huffmanBlocksOfRow(p, e, units);
        } else {
            encodeUnit(p, e);
        }
        p.unitsRemaining -= units;
        p.intervalLeft -= units;
        p.unitsDone += units;
        p.rowLeft -= units;
        const bool rowDone = p.rowLeft == 0;
        if (p.intervalLeft == 0) {
            endInterval(p, e);
            if (p.unitsRemaining) {
                if (p.restartInterval == 0)
                    throw EncodeStop{kStatusNoInterval};
                e.out.push_back(0xFF);
                e.out.push_back(p.nextRst);
                p.nextRst = static_cast<std::uint8_t>(((p.nextRst + 1) & ~8) | 0xD0);
                p.intervalLeft = std::min<std::uint32_t>(p.restartInterval, p.unitsRemaining);
                startInterval(p, e);
            }
        }
        if (rowDone && p.unitsRemaining) {
            ++p.mcuRow;
            p.rowLeft = p.unitsPerRow;
            startRow(p, e);
            if (e.out.size() >= kBlockData) {   // let the control hand the bytes on
                p.status = kStatusNeedBytes;
                return;
            }
        }
    }
    if (p.intervalLeft != 0)
        endInterval(p, e);
    p.step = PDS::kFinished;
    p.status = kStatusDone;
}

} // namespace

void DctEncodeKernel(PDS& p)
{
    EncoderState& e = p.encoder;
    try {
        run(p, e);
    } catch (const EncodeStop& stop) {
        p.status = stop.status;
    }
}

} // namespace vexajpg
