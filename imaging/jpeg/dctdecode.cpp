// imaging/jpeg/dctdecode.cpp — the entropy decoder of DCT-based scans:
// Huffman and arithmetic (QM) coded blocks of sequential scans, written, still
// quantised and in zig-zag order, into the components' coefficient segments.

#include "imaging/jpeg/jpegentropy.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexajpg {

// The probability estimates of the QM coder (the standard's state table),
// with one more state that never adapts, for the signs of AC coefficients.
const QeState kQeStates[114] = {
    {0x5A1D, 1, 1, 1},    {0x2586, 2, 14, 0},   {0x1114, 3, 16, 0},   {0x080B, 4, 18, 0},   {0x03D8, 5, 20, 0},
    {0x01DA, 6, 23, 0},   {0x00E5, 7, 25, 0},   {0x006F, 8, 28, 0},   {0x0036, 9, 30, 0},   {0x001A, 10, 33, 0},
    {0x000D, 11, 35, 0},  {0x0006, 12, 9, 0},   {0x0003, 13, 10, 0},  {0x0001, 13, 12, 0},  {0x5A7F, 15, 15, 1},
    {0x3F25, 16, 36, 0},  {0x2CF2, 17, 38, 0},  {0x207C, 18, 39, 0},  {0x17B9, 19, 40, 0},  {0x1182, 20, 42, 0},
    {0x0CEF, 21, 43, 0},  {0x09A1, 22, 45, 0},  {0x072F, 23, 46, 0},  {0x055C, 24, 48, 0},  {0x0406, 25, 49, 0},
    {0x0303, 26, 51, 0},  {0x0240, 27, 52, 0},  {0x01B1, 28, 54, 0},  {0x0144, 29, 56, 0},  {0x00F5, 30, 57, 0},
    {0x00B7, 31, 59, 0},  {0x008A, 32, 60, 0},  {0x0068, 33, 62, 0},  {0x004E, 34, 63, 0},  {0x003B, 35, 32, 0},
    {0x002C, 9, 33, 0},   {0x5AE1, 37, 37, 1},  {0x484C, 38, 64, 0},  {0x3A0D, 39, 65, 0},  {0x2EF1, 40, 67, 0},
    {0x261F, 41, 68, 0},  {0x1F33, 42, 69, 0},  {0x19A8, 43, 70, 0},  {0x1518, 44, 72, 0},  {0x1177, 45, 73, 0},
    {0x0E74, 46, 74, 0},  {0x0BFB, 47, 75, 0},  {0x09F8, 48, 77, 0},  {0x0861, 49, 78, 0},  {0x0706, 50, 79, 0},
    {0x05CD, 51, 48, 0},  {0x04DE, 52, 50, 0},  {0x040F, 53, 50, 0},  {0x0363, 54, 51, 0},  {0x02D4, 55, 52, 0},
    {0x025C, 56, 53, 0},  {0x01F8, 57, 54, 0},  {0x01A4, 58, 55, 0},  {0x0160, 59, 56, 0},  {0x0125, 60, 57, 0},
    {0x00F6, 61, 58, 0},  {0x00CB, 62, 59, 0},  {0x00AB, 63, 61, 0},  {0x008F, 32, 61, 0},  {0x5B12, 65, 65, 1},
    {0x4D04, 66, 80, 0},  {0x412C, 67, 81, 0},  {0x37D8, 68, 82, 0},  {0x2FE8, 69, 83, 0},  {0x293C, 70, 84, 0},
    {0x2379, 71, 86, 0},  {0x1EDF, 72, 87, 0},  {0x1AA9, 73, 87, 0},  {0x174E, 74, 72, 0},  {0x1424, 75, 72, 0},
    {0x119C, 76, 74, 0},  {0x0F6B, 77, 74, 0},  {0x0D51, 78, 75, 0},  {0x0BB6, 79, 77, 0},  {0x0A40, 48, 77, 0},
    {0x5832, 81, 80, 1},  {0x4D1C, 82, 88, 0},  {0x438E, 83, 89, 0},  {0x3BDD, 84, 90, 0},  {0x34EE, 85, 91, 0},
    {0x2EAE, 86, 92, 0},  {0x299A, 87, 93, 0},  {0x2516, 71, 86, 0},  {0x5570, 89, 88, 1},  {0x4CA9, 90, 95, 0},
    {0x44D9, 91, 96, 0},  {0x3E22, 92, 97, 0},  {0x3824, 93, 99, 0},  {0x32B4, 94, 99, 0},  {0x2E17, 86, 93, 0},
    {0x56A8, 96, 95, 1},  {0x4F46, 97, 101, 0}, {0x47E5, 98, 102, 0}, {0x41CF, 99, 103, 0}, {0x3C3D, 100, 104, 0},
    {0x375E, 93, 99, 0},  {0x5231, 102, 105, 0}, {0x4C0F, 103, 106, 0}, {0x4639, 104, 107, 0}, {0x415E, 99, 103, 0},
    {0x5627, 106, 105, 1}, {0x50E7, 107, 108, 0}, {0x4B85, 103, 109, 0}, {0x5597, 109, 110, 0}, {0x504F, 107, 111, 0},
    {0x5A10, 111, 110, 1}, {0x5522, 109, 112, 0}, {0x59EB, 111, 112, 1}, {0x5A1D, 113, 113, 0},
};

namespace {

constexpr std::uint32_t kSegmentHeader = (sizeof(CoefSegment) + 15) & ~15u;
constexpr std::uint32_t kMaxCodedBlock = 2 + 64 * 2;
constexpr std::uint32_t kReuseRoom = 192;

// Input that certainly holds a whole MCU of ten blocks: 64 Huffman codes of
// at most 32 bits each, or some 2,200 QM decisions of at most 15 bits, a
// block, every byte possibly stuffed.
constexpr std::uint32_t kHuffmanMcuBytes = 8192;
constexpr std::uint32_t kArithmeticMcuBytes = 98304;

} // namespace

// ---- Compressed bytes: the carry, then the current buffer -----------------

int peekByte(const PDS& p, std::uint32_t ahead)
{
    const std::uint32_t inCarry = p.carryLen - p.carryPos;
    if (ahead < inCarry)
        return p.carry[p.carryPos + ahead];
    const std::uint32_t at = p.codePos + (ahead - inCarry);
    return at < p.codeLen ? p.codeBuf[at] : -1;
}

void consume(PDS& p, std::uint32_t n)
{
    while (n--) {
        if (p.carryPos < p.carryLen)
            ++p.carryPos;
        else
            ++p.codePos;
    }
}

// Takes a checkpoint: what has been read is done with.
void checkpoint(PDS& p)
{
    if (p.carryPos < p.carryLen) {
        std::memmove(p.carry, p.carry + p.carryPos, p.carryLen - p.carryPos);
        p.carryLen -= p.carryPos;
    } else {
        p.carryLen = 0;
    }
    p.carryPos = 0;
    p.checkpointPos = p.codePos;
    p.checkpointStale = false;
    p.checkpoint = p.reader;
    for (int i = 0; i < p.compCount; ++i) {
        p.checkpointPredictor[i] = p.comp[i].dcPredictor;
        p.checkpointContext[i] = p.comp[i].dcContext;
    }
    if (p.arithmetic)
        std::memcpy(p.checkpointStats, p.stats, sizeof p.stats);
}

// Goes back to the checkpoint, keeping every byte read since in the carry.
// False when the carry cannot hold them (no valid stream needs that much
// for one MCU).
bool rewind(PDS& p)
{
    p.reader = p.checkpoint;
    for (int i = 0; i < p.compCount; ++i) {
        p.comp[i].dcPredictor = p.checkpointPredictor[i];
        p.comp[i].dcContext = p.checkpointContext[i];
    }
    if (p.arithmetic)
        std::memcpy(p.stats, p.checkpointStats, sizeof p.stats);
    const std::uint32_t fresh = p.codeLen - p.checkpointPos;
    if (p.carryLen + fresh > kCarrySize)
        return false;
    std::memcpy(p.carry + p.carryLen, p.codeBuf + p.checkpointPos, fresh);
    p.carryLen += fresh;
    p.carryPos = 0;
    p.codePos = p.codeLen;
    return true;
}

// ---- Huffman bits ----------------------------------------------------------

void fillBits(PDS& p)
{
    PDS::Reader& r = p.reader;
    if (p.carryPos >= p.carryLen && !r.markerMet) {
        // Straight from the buffer while no 0xFF needs a closer look.
        const std::uint8_t* buf = p.codeBuf;
        std::uint32_t pos = p.codePos;
        const std::uint32_t len = p.codeLen;
        while (r.count <= 56 && pos < len && buf[pos] != 0xFF) {
            r.bits |= std::uint64_t{buf[pos++]} << (56 - r.count);
            r.count += 8;
        }
        p.codePos = pos;
    }
    while (r.count <= 56) {
        if (r.markerMet) {   // past a marker the decoder is fed 1-bits
            r.bits |= std::uint64_t{0xFF} << (56 - r.count);
            r.count += 8;
            continue;
        }
        const int b = peekByte(p, 0);
        if (b < 0)
            return;
        if (b == 0xFF) {
            const int b1 = peekByte(p, 1);
            if (b1 < 0)
                return;
            if (b1 == 0xFF) {   // a fill byte
                consume(p, 1);
                continue;
            }
            if (b1 != 0x00) {
                r.markerMet = true;
                continue;
            }
            consume(p, 2);
        } else {
            consume(p, 1);
        }
        r.bits |= std::uint64_t(b) << (56 - r.count);
        r.count += 8;
    }
}

// A code longer than the quick table reaches, after its 8-bit prefix.
int decodeLongCode(PDS& p, const HUFF_TBL& t)
{
    need(p, 16);
    int code = static_cast<int>(peekBits(p, 8));
    int length = 8;
    do {
        ++length;
        if (length > 16)
            throw KernelStop{kStatusBadCode};
        code = static_cast<int>(peekBits(p, length));
    } while (code > t.maxCode[length]);
    skipBits(p, length);
    const int index = code + t.valueOffset[length];
    if (index < 0 || index >= t.codeCount)   // the reserved all-ones code
        throw KernelStop{kStatusBadCode};
    return t.symbols[index];
}

int decodeDcDifference(PDS& p, const HUFF_TBL& t)
{
    need(p, 8);
    const QuickEntry& e = t.quick[peekBits(p, 8)];
    switch (e.flagsAndLength & 0xC0) {
    case kQuickFinal:
        skipBits(p, e.flagsAndLength & kQuickLengthMask);
        return e.value == static_cast<std::int16_t>(0x8000) ? 32768 : e.value;
    case kQuickExtraBits:
        skipBits(p, e.flagsAndLength & kQuickLengthMask);
        return receiveExtend(p, e.value);
    case kQuickLongCode: {
        const int size = decodeLongCode(p, t);
        if (size == 0)
            return 0;
        if (size == 16)
            return 32768;
        if (size > 16)
            throw KernelStop{kStatusBadCode};
        return receiveExtend(p, size);
    }
    default:
        throw KernelStop{kStatusBadCode};
    }
}

// The bit reader's registers held in locals while a block is decoded, so
// that a symbol's bits do not go through memory: written back before
// anything that reads the PDS's own reader, and read again after it.
class LocalBits {
public:
    explicit LocalBits(PDS& p) : p_(p), bits_(p.reader.bits), count_(p.reader.count) {}
    void store()
    {
        p_.reader.bits = bits_;
        p_.reader.count = count_;
    }
    void load()
    {
        bits_ = p_.reader.bits;
        count_ = p_.reader.count;
    }
    int count() const { return count_; }
    unsigned peek(int n) const { return static_cast<unsigned>(bits_ >> (64 - n)); }
    void skip(int n)
    {
        bits_ <<= n;
        count_ -= n;
    }
    // Tops the bits up to more than 56: from the buffer a word at a time
    // while no 0xFF is among the bytes taken, else the careful way.
    void refill()
    {
        if (p_.carryPos >= p_.carryLen && !p_.reader.markerMet && p_.codeLen - p_.codePos >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p_.codeBuf + p_.codePos, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            word = __builtin_bswap64(word);   // the first byte at the top
#endif
            const int n = (64 - count_) >> 3;   // the bytes that fit
            const std::uint64_t taken = ~std::uint64_t{0} << (64 - 8 * n);
            const std::uint64_t inverse = ~word;   // a 0xFF byte is a zero byte of it
            if (((inverse - 0x0101010101010101u) & word & 0x8080808080808080u & taken) == 0) {
                bits_ |= (word & taken) >> count_;
                count_ += 8 * n;
                p_.codePos += static_cast<std::uint32_t>(n);
                return;
            }
        }
        store();
        fillBits(p_);
        load();
    }

private:
    PDS& p_;
    std::uint64_t bits_;
    int count_;
};

// A block's 64 coefficients to zero in 16-byte stores, of a zero the
// compiler cannot see through (it would make them a string store, which
// starts too slowly for 128 bytes).
inline void clearBlock(std::int16_t* block)
{
#if defined(__SSE2__)
    __m128i zero = _mm_setzero_si128();
    asm("" : "+x"(zero));
    for (int k = 0; k < 64; k += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + k), zero);
#else
    std::memset(block, 0, 64 * sizeof *block);
#endif
}

// One Huffman-coded block of a sequential scan; returns its count N. While
// the reader holds 32 bits or more, a symbol with its extra bits is taken
// from the table of kFastBits bits; codes beyond it, and the end of the
// input, go the byte-careful way.
int decodeHuffmanBlock(PDS& p, PdsComp& c, std::int16_t* block)
{
    clearBlock(block);   // the runs of zeros are then only skipped
    LocalBits r(p);
    if (r.count() < 32)
        r.refill();
    std::uint32_t e;
    if (r.count() >= 32 && (e = c.dcHuff->fast[r.peek(kFastBits)]) != 0) {
        r.skip(static_cast<int>(e & 0xFF));
        int diff = static_cast<std::int16_t>(e >> 16);
        if (!(e & kFastFinal)) {
            const int size = static_cast<int>(e >> 16);
            diff = extendBits(r.peek(size), size);
            r.skip(size);
        }
        c.dcPredictor += diff;
    } else {
        r.store();
        c.dcPredictor += decodeDcDifference(p, *c.dcHuff);
        r.load();
    }
    block[0] = static_cast<std::int16_t>(c.dcPredictor);
    int last = 0;
    const HUFF_TBL& t = *c.acHuff;
    for (int k = 1; k <= 63;) {
        if (r.count() < 32)
            r.refill();
        if (r.count() >= 32 && (e = t.fast[r.peek(kFastBits)]) != 0) {
            r.skip(static_cast<int>(e & 0xFF));
            if (e & kFastEob) {
                r.store();
                return last + 1;
            }
            const int run = static_cast<int>((e >> 8) & 15);
            if (k + run > 63) {
                r.store();
                throw KernelStop{kStatusPastBlock};
            }
            k += run;
            int value = static_cast<std::int16_t>(e >> 16);
            if (!(e & kFastFinal)) {
                const int size = static_cast<int>(e >> 16);
                value = extendBits(r.peek(size), size);
                r.skip(size);
            }
            block[k] = static_cast<std::int16_t>(value);   // a run of sixteen ends with its sixteenth zero
            last = k++;
            continue;
        }
        r.store();
        need(p, 8);
        const QuickEntry& e = t.quick[peekBits(p, 8)];
        int run, size, value;
        switch (e.flagsAndLength & 0xC0) {
        case kQuickFinal:
            skipBits(p, e.flagsAndLength & kQuickLengthMask);
            run = e.symbol;
            value = e.value;
            size = -1;
            break;
        case kQuickExtraBits:
            skipBits(p, e.flagsAndLength & kQuickLengthMask);
            run = e.symbol;
            size = e.value;
            value = 0;
            break;
        case kQuickLongCode: {
            const int symbol = decodeLongCode(p, t);
            if (symbol == 0x00)
                return last + 1;
            run = symbol >> 4;
            size = symbol & 15;
            if (size == 0 && symbol != 0xF0)
                throw KernelStop{kStatusBadCode};
            if (symbol == 0xF0) {
                run = 15;
                size = 0;
            }
            value = 0;
            break;
        }
        default:
            if (e.symbol == kQuickEob) {
                skipBits(p, e.flagsAndLength & kQuickLengthMask);
                return last + 1;
            }
            if (e.symbol != kQuickZrl)
                throw KernelStop{kStatusBadCode};
            skipBits(p, e.flagsAndLength & kQuickLengthMask);
            run = 15;
            size = 0;
            value = 0;
            break;
        }
        if (k + run > 63)
            throw KernelStop{kStatusPastBlock};
        k += run;
        if (size > 0)
            value = receiveExtend(p, size);
        block[k] = static_cast<std::int16_t>(value);   // a run of sixteen ends with its sixteenth zero
        last = k++;
        r.load();
    }
    r.store();
    return 64;
}

// ---- Arithmetic decoding ---------------------------------------------------

void byteIn(PDS& p)
{
    PDS::Reader& r = p.reader;
    if (r.markerMet)
        return;   // past a marker the decoder is fed 0-bits
    for (;;) {
        const int b = peekByte(p, 0);
        if (b < 0)
            throw NeedBytes{};
        if (b != 0xFF) {
            consume(p, 1);
            r.c += static_cast<std::uint32_t>(b) << 8;
            return;
        }
        const int b1 = peekByte(p, 1);
        if (b1 < 0)
            throw NeedBytes{};
        if (b1 == 0x00) {
            consume(p, 2);
            r.c += 0xFF00;
            return;
        }
        if (b1 == 0xFF) {
            consume(p, 1);
            continue;
        }
        r.markerMet = true;
        return;
    }
}

void initDecoder(PDS& p)
{
    PDS::Reader& r = p.reader;
    r.c = 0;
    byteIn(p);
    r.c <<= 8;
    byteIn(p);
    r.c <<= 8;
    r.ct = 0;
    r.a = 0x10000;
}

int decodeDecision(PDS& p, ArithBin& bin)
{
    PDS::Reader& r = p.reader;
    const QeState& q = kQeStates[bin.state];
    r.a -= q.qe;
    int d;
    const std::uint32_t cx = r.c >> 16;
    if (cx < r.a) {
        if (r.a >= 0x8000)
            return bin.mps;
        if (r.a < q.qe) {   // the MPS's subinterval is the smaller: exchange
            d = 1 - bin.mps;
            if (q.switchMps)
                bin.mps = static_cast<std::uint8_t>(1 - bin.mps);
            bin.state = q.nextLps;
        } else {
            d = bin.mps;
            bin.state = q.nextMps;
        }
    } else {
        r.c -= r.a << 16;
        if (r.a < q.qe) {
            d = bin.mps;
            bin.state = q.nextMps;
        } else {
            d = 1 - bin.mps;
            if (q.switchMps)
                bin.mps = static_cast<std::uint8_t>(1 - bin.mps);
            bin.state = q.nextLps;
        }
        r.a = q.qe;
    }
    do {
        if (r.ct == 0) {
            byteIn(p);
            r.ct = 8;
        }
        r.a <<= 1;
        r.c <<= 1;
        --r.ct;
    } while (r.a < 0x8000);
    return d;
}

namespace {

// The DC difference of a block, arithmetic-coded: zero, sign, magnitude
// category and bits.
int arithmeticDcDifference(PDS& p, PdsComp& c)
{
    ArithBin* const dcBins = p.stats[c.dcTable].dc;
    ArithBin* st = dcBins + c.dcContext;
    if (decodeDecision(p, st[0]) == 0) {
        c.dcContext = 0;
        return 0;
    }
    const int sign = decodeDecision(p, st[1]);
    ArithBin* bin = st + 2 + sign;
    int m = decodeDecision(p, *bin);
    if (m != 0) {
        bin = dcBins + 20;
        while (decodeDecision(p, *bin)) {
            m <<= 1;
            if (m == 0x8000)
                throw KernelStop{kStatusDcClass};
            ++bin;
        }
    }
    if (m < ((1 << c.dcL) >> 1))
        c.dcContext = 0;
    else if (m > ((1 << c.dcU) >> 1))
        c.dcContext = 12 + sign * 4;
    else
        c.dcContext = 4 + sign * 4;
    int v = m;
    bin += 14;
    while (m >>= 1)
        if (decodeDecision(p, *bin))
            v |= m;
    v += 1;
    return sign ? -v : v;
}

// The magnitude of an AC coefficient after its sign: category through the
// bins chosen by Kx, then the bits.
int arithmeticAcMagnitude(PDS& p, PdsComp& c, ArithBin* acBins, ArithBin* bin, int k)
{
    int m = decodeDecision(p, *bin);
    if (m != 0 && decodeDecision(p, *bin)) {
        m <<= 1;
        bin = acBins + (k <= c.kx ? 189 : 217);
        while (decodeDecision(p, *bin)) {
            m <<= 1;
            if (m == 0x8000)
                throw KernelStop{kStatusBadRestart};
            ++bin;
        }
    }
    int v = m;
    bin += 14;
    while (m >>= 1)
        if (decodeDecision(p, *bin))
            v |= m;
    return v + 1;
}

int decodeArithmeticBlock(PDS& p, PdsComp& c, std::int16_t* block)
{
    ArithBin* const acBins = p.stats[c.acTable].ac;
    c.dcPredictor += arithmeticDcDifference(p, c);
    block[0] = static_cast<std::int16_t>(c.dcPredictor);

    int k = 1;
    for (; k <= 63; ++k) {
        ArithBin* bin = acBins + 3 * (k - 1);
        if (decodeDecision(p, bin[0]))   // end of block
            break;
        while (decodeDecision(p, bin[1]) == 0) {
            block[k] = 0;
            bin += 3;
            if (++k > 63)
                throw KernelStop{kStatusAcPastBand};
        }
        ArithBin fixed{kFixedState, 0};
        const int sign = decodeDecision(p, fixed);
        const int v = arithmeticAcMagnitude(p, c, acBins, bin + 2, k);
        block[k] = static_cast<std::int16_t>(sign ? -v : v);
    }
    return k;   // the position after the last coefficient decoded
}

// ---- Progressive scans ---------------------------------------------------------
//
// Blocks are refined in the component's grid; each is read from it, decoded
// into the MCU's working copy and written back only once the MCU is whole.

int receiveBits(PDS& p, int n)
{
    if (n == 0)
        return 0;
    need(p, n);
    const int v = static_cast<int>(peekBits(p, n));
    skipBits(p, n);
    return v;
}

int decodeSymbol(PDS& p, const HUFF_TBL& t)
{
    need(p, 8);
    const unsigned prefix = peekBits(p, 8);
    if (const int length = t.lookLength[prefix]) {
        skipBits(p, length);
        return t.lookSymbol[prefix];
    }
    return decodeLongCode(p, t);
}

int fixedDecision(PDS& p)
{
    ArithBin fixed{kFixedState, 0};
    return decodeDecision(p, fixed);
}

void decodeDcFirst(PDS& p, PdsComp& c, std::int16_t* block)
{
    c.dcPredictor += p.arithmetic ? arithmeticDcDifference(p, c) : decodeDcDifference(p, *c.dcHuff);
    block[0] = static_cast<std::int16_t>(c.dcPredictor * (1 << p.al));
}

void decodeDcRefinement(PDS& p, std::int16_t* block)
{
    const int bit = p.arithmetic ? fixedDecision(p) : receiveBits(p, 1);
    if (bit)
        block[0] = static_cast<std::int16_t>(block[0] | (1 << p.al));
}

void decodeAcFirst(PDS& p, PdsComp& c, std::int16_t* block)
{
    const int ss = p.ss, se = p.se, al = p.al;
    if (p.arithmetic) {
        ArithBin* const acBins = p.stats[c.acTable].ac;
        for (int k = ss; k <= se; ++k) {
            ArithBin* bin = acBins + 3 * (k - 1);
            if (decodeDecision(p, bin[0]))   // end of band
                return;
            while (decodeDecision(p, bin[1]) == 0) {
                bin += 3;
                if (++k > se)
                    throw KernelStop{kStatusAcPastBand};
            }
            const int sign = fixedDecision(p);
            const int v = arithmeticAcMagnitude(p, c, acBins, bin + 2, k);
            block[k] = static_cast<std::int16_t>((sign ? -v : v) * (1 << al));
        }
        return;
    }
    PDS::Reader& r = p.reader;
    if (r.eobRun > 0) {
        --r.eobRun;
        return;
    }
    for (int k = ss; k <= se; ++k) {
        const int rs = decodeSymbol(p, *c.acHuff);
        const int run = rs >> 4, size = rs & 15;
        if (size) {
            k += run;
            if (k > se)
                throw KernelStop{kStatusPastBlock};
            const int v = extendBits(static_cast<unsigned>(receiveBits(p, size)), size);
            block[k] = static_cast<std::int16_t>(v * (1 << al));
        } else if (run == 15) {
            k += 15;   // sixteen zeros, with the loop's step
        } else {
            r.eobRun = (1u << run) + static_cast<std::uint32_t>(receiveBits(p, run)) - 1;
            return;
        }
    }
}

// A correction bit for a coefficient already non-zero: it grows by one
// step of this scan's precision, away from zero.
inline void correct(std::int16_t& coef, int p1)
{
    if ((coef & p1) == 0)
        coef = static_cast<std::int16_t>(coef >= 0 ? coef + p1 : coef - p1);
}

void decodeAcRefinement(PDS& p, PdsComp& c, std::int16_t* block)
{
    const int ss = p.ss, se = p.se;
    const int p1 = 1 << p.al;
    if (p.arithmetic) {
        ArithBin* const acBins = p.stats[c.acTable].ac;
        int eobx = se;   // the band's last coefficient already non-zero
        while (eobx > 0 && block[eobx] == 0)
            --eobx;
        for (int k = ss; k <= se; ++k) {
            ArithBin* bin = acBins + 3 * (k - 1);
            if (k > eobx && decodeDecision(p, bin[0]))
                return;
            for (;;) {
                std::int16_t& coef = block[k];
                if (coef) {
                    if (decodeDecision(p, bin[2]))
                        coef = static_cast<std::int16_t>(coef < 0 ? coef - p1 : coef + p1);
                    break;
                }
                if (decodeDecision(p, bin[1])) {
                    coef = static_cast<std::int16_t>(fixedDecision(p) ? -p1 : p1);
                    break;
                }
                bin += 3;
                if (++k > se)
                    throw KernelStop{kStatusAcPastBand};
            }
        }
        return;
    }
    PDS::Reader& r = p.reader;
    int k = ss;
    if (r.eobRun == 0) {
        for (; k <= se; ++k) {
            const int rs = decodeSymbol(p, *c.acHuff);
            int run = rs >> 4;
            const int size = rs & 15;
            int value = 0;
            if (size) {
                if (size != 1)
                    throw KernelStop{kStatusBadCode};
                value = receiveBits(p, 1) ? p1 : -p1;
            } else if (run != 15) {
                r.eobRun = (1u << run) + static_cast<std::uint32_t>(receiveBits(p, run));
                break;
            }
            // Skip run zero coefficients, correcting the non-zero ones met.
            for (; k <= se; ++k) {
                std::int16_t& coef = block[k];
                if (coef) {
                    if (receiveBits(p, 1))
                        correct(coef, p1);
                } else if (--run < 0) {
                    break;
                }
            }
            if (value) {
                if (k > se)
                    throw KernelStop{kStatusPastBlock};
                block[k] = static_cast<std::int16_t>(value);
            }
        }
    }
    if (r.eobRun > 0) {
        // Inside an end-of-band run: only corrections of non-zero coefficients.
        for (; k <= se; ++k)
            if (block[k] && receiveBits(p, 1))
                correct(block[k], p1);
        --r.eobRun;
    }
}


// ---- Output segments ---------------------------------------------------------

CoefSegment* openSegment(PDS& p, PdsComp& c, int row, Buf_Desc*& buffer)
{
    if (buffer) {
        const std::uint32_t at = (buffer->bufused + 15) & ~15u;
        if (at + kSegmentHeader + kReuseRoom <= buffer->buflen)
            buffer->bufused = at;
        else {
            blockOf(buffer)->heldByKernel = false;
            buffer = nullptr;
        }
    }
    if (!buffer) {
        Buf_Desc* taken = p.freeBuffers;
        if (!taken)
            return nullptr;
        if (taken->buflen < kMaxCodedBlock + kSegmentHeader)
            throw KernelStop{kStatusSmallBuffer};
        p.freeBuffers = taken->next;
        taken->next = p.usedBuffers;
        p.usedBuffers = taken;
        taken->bufused = 0;
        blockOf(taken)->heldByKernel = true;
        buffer = taken;
    }
    auto* seg = reinterpret_cast<CoefSegment*>(buffer->data + buffer->bufused);
    buffer->bufused += kSegmentHeader;
    seg->data = reinterpret_cast<std::int16_t*>(buffer->data + buffer->bufused);
    seg->length = 0;
    seg->next = nullptr;
    seg->previous = c.lastSegment;
    seg->block = buffer;
    seg->closed = 0;
    seg->row = static_cast<std::uint8_t>(row);
    seg->blockRow = p.mcuRow * c.rows + static_cast<std::uint32_t>(row);
    ++blockOf(buffer)->liveSegments;
    if (c.lastSegment)
        c.lastSegment->next = seg;
    else
        c.component->coefficients = seg;
    c.lastSegment = seg;
    c.component->lastCoefficient = seg;
    return seg;
}

// Appends one block to its row's segment; false when a buffer is needed and
// none is free.
bool writeBlock(PDS& p, PdsComp& c, int row, const std::int16_t* coefs, int count)
{
    const std::uint32_t bytes = 2 + 2 * static_cast<std::uint32_t>(count);
    CoefSegment* seg = c.rowSegment[row];
    Buf_Desc*& buffer = c.rowBuffer[row];
    if (seg && buffer->bufused + bytes > buffer->buflen) {
        seg->closed = 0;   // the row goes on in the next segment
        blockOf(buffer)->heldByKernel = false;
        buffer = nullptr;
        seg = nullptr;
        c.rowSegment[row] = nullptr;
    }
    if (!seg) {
        seg = openSegment(p, c, row, buffer);
        if (!seg)
            return false;
        c.rowSegment[row] = seg;
    }
    auto* out = reinterpret_cast<std::int16_t*>(buffer->data + buffer->bufused);
    out[0] = static_cast<std::int16_t>(count);
    // Eight coefficients at a time where the buffer has room past the block
    // (the bytes beyond it are the next block's to overwrite).
    if (buffer->bufused + 2 + 16 * ((static_cast<std::uint32_t>(count) + 7) / 8) <= buffer->buflen) {
        for (int i = 0; i < count; i += 8)
            std::memcpy(out + 1 + i, coefs + i, 16);
    } else {
        std::memcpy(out + 1, coefs, 2 * static_cast<std::size_t>(count));
    }
    buffer->bufused += bytes;
    seg->length += bytes;
    return true;
}

void closeRows(PDS& p)
{
    for (int ci = 0; ci < p.compCount; ++ci)
        for (int row = 0; row < 4; ++row)
            if (CoefSegment* seg = p.comp[ci].rowSegment[row]) {
                seg->closed = kSegmentEndsRow;
                p.comp[ci].rowSegment[row] = nullptr;
            }
}

void releaseRowBuffers(PDS& p)
{
    for (int ci = 0; ci < p.compCount; ++ci)
        for (Buf_Desc*& b : p.comp[ci].rowBuffer) {
            if (b)
                blockOf(b)->heldByKernel = false;
            b = nullptr;
        }
}

// The coder's state at the start of an interval: empty bit buffer, DC
// predictors 0, fresh statistics and arithmetic registers.
void startInterval(PDS& p)
{
    p.reader.bits = 0;
    p.reader.count = 0;
    p.reader.markerMet = false;
    p.reader.eobRun = 0;
    for (int i = 0; i < p.compCount; ++i) {
        p.comp[i].dcPredictor = 0;
        p.comp[i].dcContext = 0;
    }
    if (p.arithmetic) {
        std::memset(p.stats, 0, sizeof p.stats);
        initDecoder(p);
    }
}

void setUp(PDS& p)
{
    if (p.unitCount == 0)
        throw KernelStop{kStatusNoUnits};
    switch (p.frameType) {
    case 0xC0: case 0xC1: case 0xC9:
        break;
    case 0xC2: case 0xCA:
        p.progressive = true;
        break;
    case 0xC3: case 0xCB:
        throw KernelStop{kStatusLossless};
    case 0xC5: case 0xC6: case 0xC7: case 0xCD: case 0xCE: case 0xCF:
        throw KernelStop{kStatusHierarchical};
    default:
        throw KernelStop{kStatusFrameType};
    }
    p.arithmetic = p.frameType > 0xC8;
    if (p.progressive)
        for (int i = 0; i < p.compCount; ++i)
            if (!p.comp[i].coefs) {   // no scan before this one gave the component its blocks
                p.needComp = p.comp[i].id;
                throw KernelStop{kStatusNeedData};
            }
    p.unitsRemaining = p.unitCount;
    p.stripLeft = p.stripUnits;
    p.rowLeft = p.unitsPerRow;
    p.intervalLeft = p.restartInterval ? std::min<std::uint32_t>(p.restartInterval, p.unitCount) : p.unitCount;
    if (p.restartInterval)
        p.nextRst = static_cast<std::uint8_t>(0xD0 + (p.nextRst & 7));
    p.mcuBlocks = 0;
    for (int i = 0; i < p.compCount; ++i) {
        PdsComp& c = p.comp[i];
        const int h = c.sampling >> 4, v = c.sampling & 15;
        if (v < 1 || v > 4 || h < 1 || h > 4 || h * v > 10 || (h == 4 && v > 2) || (h == 3 && v > 3))
            throw KernelStop{kStatusSampling};
        p.mcuBlocks += c.blocksPerMcu;
        if (p.mcuBlocks > kMaxMcuBlocks)
            throw KernelStop{kStatusSampling};
        c.lastSegment = c.component->lastCoefficient;
        c.dcL = c.dcConditioning & 15;
        c.dcU = c.dcConditioning >> 4;
        c.kx = c.acConditioning;
    }
    releaseRowBuffers(p);
    p.step = PDS::kDecode;
    p.freshInterval = true;
}

// The blocks of one MCU of a progressive scan, refined from the grid.
void decodeProgressiveMcu(PDS& p)
{
    const std::uint32_t column = p.unitsPerRow - p.rowLeft;
    const bool interleaved = p.compCount > 1;
    int b = 0;
    for (int i = 0; i < p.compCount; ++i) {
        PdsComp& c = p.comp[i];
        for (int j = 0; j < c.blocksPerMcu; ++j, ++b) {
            const std::uint32_t row = interleaved ? p.mcuRow * c.rows + static_cast<std::uint32_t>(j / c.columns) : p.mcuRow;
            const std::uint32_t col = interleaved ? column * c.columns + static_cast<std::uint32_t>(j % c.columns) : column;
            if (row >= c.coefHeight || col >= c.coefWidth)
                throw KernelStop{kStatusSampling};
            p.blockRowOf[b] = row;
            p.blockColumnOf[b] = col;
            std::int16_t* block = p.block[b];
            std::memcpy(block, c.coefs + (static_cast<std::size_t>(row) * c.coefWidth + col) * 64, sizeof p.block[b]);
            if (p.ss == 0)
                p.ah == 0 ? decodeDcFirst(p, c, block) : decodeDcRefinement(p, block);
            else
                p.ah == 0 ? decodeAcFirst(p, c, block) : decodeAcRefinement(p, c, block);
        }
    }
}

void commitProgressiveMcu(PDS& p)
{
    int b = 0;
    for (int i = 0; i < p.compCount; ++i) {
        PdsComp& c = p.comp[i];
        for (int j = 0; j < c.blocksPerMcu; ++j, ++b)
            std::memcpy(c.coefs + (static_cast<std::size_t>(p.blockRowOf[b]) * c.coefWidth + p.blockColumnOf[b]) * 64,
                        p.block[b], sizeof p.block[b]);
    }
}

// The blocks of one MCU, from the checkpoint.
void decodeMcu(PDS& p)
{
    if (p.progressive) {
        decodeProgressiveMcu(p);
        return;
    }
    int b = 0;
    for (int i = 0; i < p.compCount; ++i) {
        PdsComp& c = p.comp[i];
        for (int j = 0; j < c.blocksPerMcu; ++j, ++b) {
            std::int16_t* block = p.block[b];
            int n;
            if (p.arithmetic) {
                std::memset(block, 0, sizeof p.block[b]);
                n = decodeArithmeticBlock(p, c, block);
            } else {
                n = decodeHuffmanBlock(p, c, block);
            }
            p.blockCount[b] = static_cast<std::uint8_t>(n);
        }
    }
}

// Writes the decoded MCU out; false when a coefficient buffer is needed.
bool commitMcu(PDS& p)
{
    if (p.progressive) {
        commitProgressiveMcu(p);
        return true;
    }
    for (; p.committed < p.mcuBlocks; ++p.committed) {
        int b = 0, ci = 0, j = 0;
        for (ci = 0; ci < p.compCount; ++ci) {
            if (p.committed < b + p.comp[ci].blocksPerMcu) {
                j = p.committed - b;
                break;
            }
            b += p.comp[ci].blocksPerMcu;
        }
        PdsComp& c = p.comp[ci];
        const int row = j / c.columns;
        if (c.dropCount && c.rowSeen[row] >= c.keepCount) {
            ++c.rowSeen[row];   // a padding block beyond the component's edge
            continue;
        }
        if (!writeBlock(p, c, row, p.block[p.committed], p.blockCount[p.committed]))
            return false;
        ++c.rowSeen[row];
    }
    return true;
}

} // namespace

// Finds the marker that ends an interval and stops on its 0xFF.
void findMarker(PDS& p)
{
    for (;;) {
        const int b = peekByte(p, 0);
        if (b < 0)
            throw NeedBytes{};
        if (b == 0xFF) {
            const int b1 = peekByte(p, 1);
            if (b1 < 0)
                throw NeedBytes{};
            if (b1 != 0x00 && b1 != 0xFF)
                return;
            consume(p, b1 == 0xFF ? 1 : 2);
        } else {
            consume(p, 1);
        }
        checkpoint(p);   // skipped bytes are done with, however many
    }
}

// The end of an interval: the marker that follows it. Returns true when the
// scan is finished.
bool endInterval(PDS& p)
{
    checkpoint(p);
    findMarker(p);
    const int marker = peekByte(p, 1);
    if (p.unitsRemaining == 0) {
        // The marker after the scan is handed back to the parser, with the
        // bytes behind it, which all lie in the current buffer.
        consume(p, 2);
        if (p.carryPos < p.carryLen)
            throw KernelStop{kStatusBadCode};
        p.endMarker = static_cast<std::uint8_t>(marker);
        return true;
    }
    if (marker != p.nextRst)
        throw KernelStop{kStatusBadRestart};
    consume(p, 2);
    p.nextRst = static_cast<std::uint8_t>(((p.nextRst + 1) & ~8) | 0xD0);
    if (p.restartInterval == 0)
        throw KernelStop{kStatusNoInterval};
    p.intervalLeft = std::min<std::uint32_t>(p.restartInterval, p.unitsRemaining);
    p.freshInterval = true;
    checkpoint(p);
    return false;
}

namespace {

void run(PDS& p)
{
    if (p.step == PDS::kSetUp) {
        setUp(p);
        checkpoint(p);
    }
    for (;;) {
        switch (p.step) {
        case PDS::kDecode:
            if (p.freshInterval)
                startInterval(p);
            decodeMcu(p);
            p.freshInterval = false;
            p.committed = 0;
            p.step = PDS::kCommit;
            [[fallthrough]];
        case PDS::kCommit: {
            if (!commitMcu(p)) {
                p.status = kStatusNeedBuffer;
                return;
            }
            --p.unitsRemaining;
            --p.intervalLeft;
            ++p.unitsDone;
            if (p.stripUnits)
                --p.stripLeft;
            bool strip = false;
            if (--p.rowLeft == 0) {
                closeRows(p);
                ++p.mcuRow;
                p.rowLeft = p.unitsPerRow;
                for (int i = 0; i < p.compCount; ++i)
                    for (auto& seen : p.comp[i].rowSeen)
                        seen = 0;
                if (p.stripUnits && p.stripLeft == 0 && p.unitsRemaining > 0) {
                    p.stripLeft = p.stripUnits;
                    strip = true;
                }
            }
            p.step = p.intervalLeft == 0 ? PDS::kIntervalEnd : PDS::kDecode;
            // An MCU that cannot run out of input needs no checkpoint.
            if (p.carryPos >= p.carryLen &&
                p.codeLen - p.codePos >= (p.arithmetic ? kArithmeticMcuBytes : kHuffmanMcuBytes))
                p.checkpointStale = true;
            else
                checkpoint(p);
            if (strip) {
                // The control hands the strip's segments on; they may be
                // gone when the kernel goes on.
                releaseRowBuffers(p);
                p.stepAfterStrip = p.step;
                p.step = PDS::kStripResume;
                p.status = kStatusStrip;
                return;
            }
            break;
        }
        case PDS::kStripResume:
            for (int i = 0; i < p.compCount; ++i) {
                PdsComp& c = p.comp[i];
                c.lastSegment = c.component->lastCoefficient;
            }
            p.step = p.stepAfterStrip;
            break;
        case PDS::kIntervalEnd:
            if (endInterval(p)) {
                closeRows(p);
                releaseRowBuffers(p);
                p.step = PDS::kFinished;
                p.status = kStatusDone;
                return;
            }
            p.step = PDS::kDecode;
            break;
        default:
            p.status = kStatusDone;
            return;
        }
    }
}

} // namespace

void DctDecodeKernel(PDS& p)
{
    if (p.status == kStatusNeedBytes) {
        if (p.codePos >= p.codeLen) {
            p.status = kStatusEmptyResume;
            return;
        }
        // Every byte of the new buffer comes after the checkpoint.
        p.checkpointPos = p.codePos;
    }
    if (p.status == kStatusNeedBuffer && !p.freeBuffers) {
        p.status = kStatusNoBuffer;
        return;
    }
    try {
        run(p);
    } catch (const NeedBytes&) {
        if (p.checkpointStale || !rewind(p)) {   // an MCU larger than any stream can hold
            p.status = kStatusBadCode;
            return;
        }
        p.status = kStatusNeedBytes;
    } catch (const KernelStop& stop) {
        p.status = stop.status;
    }
}

} // namespace vexajpg
