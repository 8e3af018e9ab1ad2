// imaging/jpeg/lossless.cpp — the lossless (predictive) kernels: each sample
// predicted from its reconstructed neighbours, the difference Huffman or
// arithmetic (QM) coded, with the point transform and restart intervals of
// whole lines.
//
// All state lives in the scan's own record, so that any number of lossless
// scans of different instances run at once. Samples are kept as ints in line
// buffers of v + 1 lines per component: line 0 is the line above the MCU
// line being coded, lines 1 ... v its rows. The decoder reconstructs an MCU
// at a time from a checkpoint at its start; input that ends inside an MCU
// sends it back to the checkpoint, so decoding resumes at any input byte.

#include "imaging/jpeg/jpegentropy.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace vexajpg {

namespace {

// The statistics of a table id: S0, SS, SP and SN for each of the 5 x 5
// contexts of the left and the upper difference, then two sets of the
// magnitude bins X1 ... X15 and M2 ... M15: one for a small upper
// difference, one for a large.
constexpr int kContextBins = 4 * 25;
constexpr int kMagnitudeBins = 15 + 14;
constexpr int kLosslessBins = kContextBins + 2 * kMagnitudeBins;

// Input that certainly holds a whole MCU: ten samples of a difference each,
// at most 32 Huffman bits or some 35 QM decisions of up to 15 bits.
constexpr std::uint32_t kSafeBytes = 4096;
// Output a scan collects before the control hands it on.
constexpr std::size_t kOutputChunk = 65536;

} // namespace

struct LosslessState {
    struct Comp {
        int h = 1, v = 1;
        std::uint32_t width = 0;        // samples of a coded line (whole MCUs)
        std::uint32_t realWidth = 0;    // of them in the image
        std::uint32_t linesLeft = 0;    // lines of the image still to hand over
        std::vector<int> rows;          // v + 1 lines of width samples
        std::vector<std::int8_t> classes;   // arithmetic: each difference's class, same layout
        std::vector<int> line;          // a line handed over, real width
        int table = 0;
        int zeroBound = 0, smallBound = 2;  // conditioning: |D| up to these is zero, small
        int* row(int r) { return rows.data() + static_cast<std::size_t>(r) * width; }
        std::int8_t* classRow(int r) { return classes.data() + static_cast<std::size_t>(r) * width; }
    };
    Comp comp[4];
    bool arithmetic = false;
    int selection = 1;
    int initial = 0;                    // the prediction of an interval's first sample
    int mask = 0xFFFF;                  // sample arithmetic: modulo 2^16, or 2^8 up to 8 bits
    int shift = 0;                      // the point transform
    bool firstLine = true;              // the interval's first MCU line is being coded
    std::uint32_t mcu = 0;              // MCUs of the current line done
    enum Phase : std::uint8_t { kStart, kFetch, kCode, kHandOver, kIntervalEnd, kDone };
    Phase phase = kStart;
    int handComp = 0, handRow = 1;      // the next line to hand over or to fetch
    std::uint32_t mcuLinesFetched = 0;  // encoding: of the scan
    ArithBin bins[4][kLosslessBins] = {};
    ArithBin checkpointBins[4][kLosslessBins] = {};
};

void LosslessStateDeleter::operator()(LosslessState* s) const
{
    delete s;
}

namespace {

using State = LosslessState;

// The prediction for selection value sel from the left, upper and
// upper-left samples.
inline int predict(int sel, int ra, int rb, int rc)
{
    switch (sel) {
    case 1:
        return ra;
    case 2:
        return rb;
    case 4:
        return ra + rb - rc;
    case 5:
        return ra + (static_cast<std::int16_t>(rb - rc) >> 1);
    case 6:
        return rb + ((ra - rc) >> 1);
    case 7:
        return (ra + rb) >> 1;
    default:
        if (sel >= 8 && sel <= 127)
            return rb + ((ra - rc) >> 1);
        return rc;   // 3, and 0 and 128 ... 255
    }
}

// The prediction of sample x of row r (1 ... v) of a component.
inline int predictionAt(const State& s, State::Comp& c, int r, std::uint32_t x)
{
    const int* cur = c.row(r);
    const int* above = c.row(r - 1);
    int pred;
    if (s.firstLine && r == 1)
        pred = x == 0 ? s.initial : cur[x - 1];
    else if (x == 0)
        pred = above[0];
    else
        pred = predict(s.selection, cur[x - 1], above[x], above[x - 1]);
    return pred & s.mask;
}

// The class of a difference for the conditioning: 0 zero, 1 and 2 small
// positive and negative, 3 and 4 large positive and negative.
inline std::int8_t classOf(const State::Comp& c, int d)
{
    const int m = d < 0 ? -d : d;
    if (m <= c.zeroBound)
        return 0;
    if (m <= c.smallBound)
        return d > 0 ? 1 : 2;
    return d > 0 ? 3 : 4;
}

inline ArithBin* contextBins(State& s, State::Comp& c, std::uint32_t x, int r)
{
    const int left = x ? c.classRow(r)[x - 1] : 0;
    const int up = c.classRow(r - 1)[x];
    return s.bins[c.table] + 4 * (5 * left + up);
}

inline ArithBin* magnitudeBins(State& s, State::Comp& c, std::uint32_t x, int r)
{
    const int up = c.classRow(r - 1)[x];
    return s.bins[c.table] + kContextBins + (up >= 3 ? kMagnitudeBins : 0);
}

// ---- Set-up -------------------------------------------------------------------

void setUp(PDS& p, State& s, bool encoding)
{
    if (p.unitCount == 0)
        throw KernelStop{kStatusNoUnits};
    if (p.frameType != 0xC3 && p.frameType != 0xCB)
        throw KernelStop{kStatusFrameType};
    s.arithmetic = p.frameType > 0xC8;
    s.selection = p.ss;
    s.shift = p.al;
    s.mask = p.precision <= 8 ? 0xFF : 0xFFFF;
    s.initial = ((1 << (p.precision - 1)) >> p.al) & 0xFFFF;
    const bool interleaved = p.compCount > 1;
    int samples = 0;
    for (int i = 0; i < p.compCount; ++i) {
        PdsComp& pc = p.comp[i];
        State::Comp& c = s.comp[i];
        c.h = interleaved ? pc.sampling >> 4 : 1;
        c.v = interleaved ? pc.sampling & 15 : 1;
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4)
            throw KernelStop{kStatusSampling};
        samples += c.h * c.v;
        if (samples > kMaxMcuBlocks)
            throw KernelStop{kStatusSampling};
        c.realWidth = pc.scanComponent->width;
        c.linesLeft = pc.scanComponent->height;
        c.width = interleaved ? static_cast<std::uint32_t>(p.mcusPerLine) * static_cast<std::uint32_t>(c.h)
                              : c.realWidth;
        if (c.width < c.realWidth || c.width == 0)
            throw KernelStop{kStatusSampling};
        c.table = pc.dcTable & 3;
        if (!s.arithmetic && !pc.dcHuff)
            throw KernelStop{encoding ? kStatusNoCode : kStatusBadCode};
        const int l = pc.dcConditioning & 15, u = pc.dcConditioning >> 4;
        c.zeroBound = l ? 1 << (l - 1) : 0;
        c.smallBound = 1 << u;
        const std::size_t cells = static_cast<std::size_t>(c.v + 1) * c.width;
        c.rows.assign(cells, 0);
        if (s.arithmetic)
            c.classes.assign(cells, 0);
        c.line.assign(c.realWidth, 0);
    }
    p.unitsRemaining = p.unitCount;
    p.intervalLeft = p.restartInterval ? std::min<std::uint32_t>(p.restartInterval, p.unitCount) : p.unitCount;
    if (p.restartInterval)
        p.nextRst = static_cast<std::uint8_t>(0xD0 + (p.nextRst & 7));
    p.freshInterval = true;
}

// An interval starts: first line again, fresh statistics and no context
// from above.
void startInterval(State& s, int comps)
{
    s.firstLine = true;
    s.mcu = 0;
    std::memset(s.bins, 0, sizeof s.bins);
    if (s.arithmetic)
        for (int i = 0; i < comps; ++i)
            std::fill(s.comp[i].classes.begin(), s.comp[i].classes.end(), 0);
}

// The MCU line is coded: its last rows become the lines above.
void endMcuLine(State& s, int comps)
{
    for (int i = 0; i < comps; ++i) {
        State::Comp& c = s.comp[i];
        std::copy_n(c.row(c.v), c.width, c.row(0));
        if (s.arithmetic)
            std::copy_n(c.classRow(c.v), c.width, c.classRow(0));
    }
    s.firstLine = false;
    s.mcu = 0;
}

// ---- Decoding -----------------------------------------------------------------

int arithmeticDifference(PDS& p, State& s, State::Comp& c, std::uint32_t x, int r)
{
    ArithBin* st = contextBins(s, c, x, r);
    if (decodeDecision(p, st[0]) == 0)
        return 0;
    const int sign = decodeDecision(p, st[1]);
    ArithBin* bin = st + 2 + sign;
    int m = decodeDecision(p, *bin);
    if (m != 0) {
        bin = magnitudeBins(s, c, x, r);
        while (decodeDecision(p, *bin)) {
            m <<= 1;
            if (m == 0x8000)
                throw KernelStop{kStatusDcClass};
            ++bin;
        }
    }
    int v = m;
    bin += 14;
    while (m >>= 1)
        if (decodeDecision(p, *bin))
            v |= m;
    v += 1;
    return sign ? -v : v;
}

// One MCU's samples, decoded and reconstructed in place.
void decodeMcu(PDS& p, State& s)
{
    for (int i = 0; i < p.compCount; ++i) {
        PdsComp& pc = p.comp[i];
        State::Comp& c = s.comp[i];
        const std::uint32_t x0 = s.mcu * static_cast<std::uint32_t>(c.h);
        for (int r = 1; r <= c.v; ++r)
            for (std::uint32_t x = x0; x < x0 + static_cast<std::uint32_t>(c.h); ++x) {
                const int d = s.arithmetic ? arithmeticDifference(p, s, c, x, r) : decodeDcDifference(p, *pc.dcHuff);
                if (s.arithmetic)
                    c.classRow(r)[x] = classOf(c, static_cast<std::int16_t>(d == 32768 ? 0x8000 : d));
                c.row(r)[x] = (predictionAt(s, c, r, x) + d) & s.mask;
            }
    }
}

void checkpointMcu(PDS& p, State& s)
{
    checkpoint(p);
    if (s.arithmetic)
        std::memcpy(s.checkpointBins, s.bins, sizeof s.bins);
}

// Hands the MCU line's rows over, from where the last attempt stopped;
// false when a component's pels are full.
bool handOver(PDS& p, State& s)
{
    for (; s.handComp < p.compCount; ++s.handComp, s.handRow = 1) {
        State::Comp& c = s.comp[s.handComp];
        for (; s.handRow <= c.v; ++s.handRow) {
            if (c.linesLeft == 0)
                continue;   // rows below the image
            const int* row = c.row(s.handRow);
            for (std::uint32_t x = 0; x < c.realWidth; ++x)
                c.line[x] = row[x] << s.shift;
            if (!p.lineIo->put(s.handComp, c.line.data())) {
                p.needComp = p.comp[s.handComp].id;
                return false;
            }
            --c.linesLeft;
        }
    }
    return true;
}

// The marker at an interval's end, as the DCT decoder checks it; a wrong
// restart marker has the lossless decoder's own status.
bool endOfLosslessInterval(PDS& p)
{
    try {
        return endInterval(p);
    } catch (const KernelStop& stop) {
        if (stop.status == kStatusBadRestart)
            throw KernelStop{kStatusWrongRestart};
        throw;
    }
}

void runDecoder(PDS& p, State& s)
{
    for (;;) {
        switch (s.phase) {
        case State::kStart:
            setUp(p, s, false);
            checkpoint(p);
            s.phase = State::kCode;
            break;
        case State::kCode: {
            if (p.freshInterval) {
                p.reader = {};
                startInterval(s, p.compCount);
                if (s.arithmetic)
                    initDecoder(p);
                p.freshInterval = false;
                checkpointMcu(p, s);
            }
            while (s.mcu < p.mcusPerLine) {
                // An MCU that cannot run out of input needs no checkpoint.
                const bool safe = p.carryPos >= p.carryLen && p.codeLen - p.codePos >= kSafeBytes;
                if (safe)
                    p.checkpointStale = true;
                else
                    checkpointMcu(p, s);
                decodeMcu(p, s);
                ++s.mcu;
            }
            checkpointMcu(p, s);
            s.handComp = 0;
            s.handRow = 1;
            s.phase = State::kHandOver;
            break;
        }
        case State::kHandOver:
            if (!handOver(p, s)) {
                p.status = kStatusNeedBuffer;
                return;
            }
            endMcuLine(s, p.compCount);
            --p.unitsRemaining;
            --p.intervalLeft;
            ++p.unitsDone;
            s.phase = p.intervalLeft == 0 ? State::kIntervalEnd : State::kCode;
            break;
        case State::kIntervalEnd:
            if (endOfLosslessInterval(p)) {
                s.phase = State::kDone;
                p.status = kStatusDone;
                return;
            }
            s.phase = State::kCode;
            break;
        case State::kDone:
            p.status = kStatusDone;
            return;
        default:
            break;
        }
    }
}

// ---- Encoding -----------------------------------------------------------------

void putDifference(EncoderState& e, const HUFF_TBL& t, int d)
{
    const int m = d < 0 ? -d : d;
    const int size = std::bit_width(static_cast<unsigned>(m));
    putCode(e, t, size);
    if (size < 16)
        putBits(e, static_cast<std::uint32_t>(d < 0 ? d - 1 : d), size);
}

void arithmeticPut(EncoderState& e, State& s, State::Comp& c, std::uint32_t x, int r, int d)
{
    ArithBin* st = contextBins(s, c, x, r);
    if (d == 0) {
        encodeDecision(e, st[0], 0);
        return;
    }
    encodeDecision(e, st[0], 1);
    int v = d;
    if (v > 0) {
        encodeDecision(e, st[1], 0);
        st += 2;
    } else {
        v = -v;
        encodeDecision(e, st[1], 1);
        st += 3;
    }
    int m = 0;
    if (--v) {
        encodeDecision(e, *st, 1);
        m = 1;
        int v2 = v;
        st = magnitudeBins(s, c, x, r);
        while (v2 >>= 1) {
            encodeDecision(e, *st, 1);
            m <<= 1;
            ++st;
        }
    }
    encodeDecision(e, *st, 0);
    st += 14;
    while (m >>= 1)
        encodeDecision(e, *st, (m & v) ? 1 : 0);
}

// The MCU line's rows from the caller, from where the last attempt
// stopped; false when a component's pels hold no further line. Rows below
// the image repeat the last one; columns past it, the last sample.
bool fetch(PDS& p, State& s)
{
    for (; s.handComp < p.compCount; ++s.handComp, s.handRow = 1) {
        State::Comp& c = s.comp[s.handComp];
        for (; s.handRow <= c.v; ++s.handRow) {
            int* row = c.row(s.handRow);
            if (c.linesLeft == 0) {
                std::copy_n(c.row(s.handRow - 1), c.width, row);
                continue;
            }
            if (!p.lineIo->get(s.handComp, c.line.data())) {
                p.needComp = p.comp[s.handComp].id;
                return false;
            }
            --c.linesLeft;
            for (std::uint32_t x = 0; x < c.realWidth; ++x)
                row[x] = (c.line[x] & 0xFFFF) >> s.shift;
            std::fill(row + c.realWidth, row + c.width, c.realWidth ? row[c.realWidth - 1] : 0);
        }
    }
    return true;
}

void encodeMcuLine(PDS& p, State& s, EncoderState& e)
{
    for (std::uint32_t mcu = 0; mcu < p.mcusPerLine; ++mcu)
        for (int i = 0; i < p.compCount; ++i) {
            State::Comp& c = s.comp[i];
            const std::uint32_t x0 = mcu * static_cast<std::uint32_t>(c.h);
            for (int r = 1; r <= c.v; ++r)
                for (std::uint32_t x = x0; x < x0 + static_cast<std::uint32_t>(c.h); ++x) {
                    const int d = static_cast<std::int16_t>((c.row(r)[x] - predictionAt(s, c, r, x)) & 0xFFFF);
                    if (s.arithmetic) {
                        arithmeticPut(e, s, c, x, r, d);
                        c.classRow(r)[x] = classOf(c, d);
                    } else {
                        putDifference(e, *p.comp[i].dcHuff, d);
                    }
                }
        }
}

void flush(State& s, EncoderState& e)
{
    if (s.arithmetic)
        flushArithmetic(e);
    else
        flushBits(e);
}

void runEncoder(PDS& p, State& s, EncoderState& e)
{
    for (;;) {
        switch (s.phase) {
        case State::kStart:
            setUp(p, s, true);
            s.handComp = 0;
            s.handRow = 1;
            s.phase = State::kFetch;
            break;
        case State::kFetch:
            if (p.freshInterval) {
                e.bits = 0;
                e.bitCount = 0;
                startInterval(s, p.compCount);
                if (s.arithmetic)
                    initEncoder(e);
                p.freshInterval = false;
            }
            if (!fetch(p, s)) {
                p.status = kStatusNeedData;
                return;
            }
            s.phase = State::kCode;
            [[fallthrough]];
        case State::kCode:
            encodeMcuLine(p, s, e);
            endMcuLine(s, p.compCount);
            --p.unitsRemaining;
            --p.intervalLeft;
            ++p.unitsDone;
            if (p.intervalLeft == 0) {
                flush(s, e);
                if (p.unitsRemaining) {
                    e.out.push_back(0xFF);
                    e.out.push_back(p.nextRst);
                    p.nextRst = static_cast<std::uint8_t>(((p.nextRst + 1) & ~8) | 0xD0);
                    p.intervalLeft = std::min<std::uint32_t>(p.restartInterval, p.unitsRemaining);
                    p.freshInterval = true;
                }
            }
            s.handComp = 0;
            s.handRow = 1;
            if (p.unitsRemaining == 0) {
                s.phase = State::kDone;
                p.status = kStatusDone;
                return;
            }
            s.phase = State::kFetch;
            if (e.out.size() >= kOutputChunk) {   // let the control hand the bytes on
                p.status = kStatusNeedBytes;
                return;
            }
            break;
        default:
            p.status = kStatusDone;
            return;
        }
    }
}

State& stateOf(PDS& p)
{
    if (!p.lossless)
        p.lossless.reset(new LosslessState);
    return *p.lossless;
}

} // namespace

void LosslessDecodeKernel(PDS& p)
{
    if (!p.lineIo) {
        p.status = kStatusFrameType;
        return;
    }
    State& s = stateOf(p);
    if (p.status == kStatusNeedBytes) {
        if (p.codePos >= p.codeLen) {
            p.status = kStatusEmptyResume;
            return;
        }
        p.checkpointPos = p.codePos;   // every byte of the new buffer comes after the checkpoint
    }
    try {
        runDecoder(p, s);
    } catch (const NeedBytes&) {
        if (p.checkpointStale || !rewind(p)) {   // an MCU larger than any stream can hold
            p.status = kStatusBadCode;
            return;
        }
        if (s.arithmetic)
            std::memcpy(s.bins, s.checkpointBins, sizeof s.bins);
        p.status = kStatusNeedBytes;
    } catch (const KernelStop& stop) {
        p.status = stop.status;
    } catch (const std::bad_alloc&) {
        p.status = kStatusWorkArea;
    }
}

void LosslessEncodeKernel(PDS& p)
{
    if (!p.lineIo) {
        p.status = kStatusFrameType;
        return;
    }
    State& s = stateOf(p);
    try {
        runEncoder(p, s, p.encoder);
    } catch (const EncodeStop& stop) {
        p.status = stop.status;
    } catch (const KernelStop& stop) {
        p.status = stop.status;
    } catch (const std::bad_alloc&) {
        p.status = kStatusWorkArea;
    }
}

} // namespace vexajpg
