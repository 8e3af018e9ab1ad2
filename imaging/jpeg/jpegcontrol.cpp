// imaging/jpeg/jpegcontrol.cpp — the coding control: builds each scan's work
// area, runs the entropy kernel over it and answers its statuses (compressed
// bytes, coefficient buffers, strips), skips scans whose data is not wanted.

#include "imaging/jpeg/jpegkernel.h"
#include "imaging/jpeg/jpegtransform.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vexajpg {

void freePds(PDS* pds)
{
    delete pds;
}

namespace {

// The component's own sample grid: its width and lines at full scale.
void sizeComponent(const FRAME_HDR& f, COMP_DESCR& c)
{
    const std::uint32_t w = ceilDiv(static_cast<std::uint32_t>(c.h()) * f.samplesPerLine, f.hMax);
    const std::uint32_t l = ceilDiv(static_cast<std::uint32_t>(c.v()) * f.lines, f.vMax);
    c.widthInBlocks = ceilDiv(w, 8);
    c.heightInBlocks = ceilDiv(l, 8);
}

std::uint32_t chainBytes(const Buf_Desc* d)
{
    std::uint64_t total = 0;
    for (int guard = 0; d && guard < 1 << 20; d = d->next, ++guard)
        total += d->buflen;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
}

bool sameScan(const C_SCAN_HDR& a, const C_SCAN_HDR& b)
{
    if (a.ss != b.ss || a.se != b.se || a.ahal != b.ahal || a.componentCount != b.componentCount)
        return false;
    for (const SCCOMP_DESCR *x = a.components, *y = b.components; x || y; x = x->next, y = y->next)
        if (!x || !y || x->id != y->id)
            return false;
    return true;
}

// A scan whose data nobody wants: a repeat of an earlier one, or one that
// codes only coefficients beyond what every one of its components needs.
// A refinement scan reads its correction bits by which coefficients earlier
// scans made non-zero, so once a band of a component was passed over, a
// refinement reaching into that band cannot be decoded and is passed over
// too (the coefficients wanted keep the precision they have).
bool unwanted(const Instance& in, const C_SCAN_HDR& scan)
{
    for (const C_SCAN_HDR* s = in.frame->scans; s && s != &scan; s = s->next)
        if (sameScan(*s, scan))
            return true;
    bool wanted = false, decodable = true;
    for (const SCCOMP_DESCR* c = scan.components; c; c = c->next) {
        wanted = wanted || c->component->coefficientNeed > scan.ss;
        decodable = decodable && ((scan.ahal >> 4) == 0 || scan.se < c->component->passedFrom);
    }
    if (wanted && decodable)
        return false;
    for (const SCCOMP_DESCR* c = scan.components; c; c = c->next)
        c->component->passedFrom = std::min(c->component->passedFrom, scan.ss);
    return true;
}

void removeScan(Instance& in, C_SCAN_HDR* scan)
{
    for (C_SCAN_HDR** link = &in.frame->scans; *link; link = &(*link)->next)
        if (*link == scan) {
            *link = scan->next;
            break;
        }
    if (in.scan == scan)
        in.scan = nullptr;
    freeScan(in, scan);
}

// Reads past an unwanted scan's entropy-coded data, up to the marker that
// ends it (restart markers are part of the data).
std::uint16_t skipScanData(Instance& in)
{
    for (;;) {
        if (std::uint16_t rc = ensureBytes(in, 2, true))
            return rc;
        const std::uint8_t b0 = in.next[0], b1 = in.next[1];
        if (b0 == 0xFF && b1 != 0x00 && b1 != 0xFF && (b1 < 0xD0 || b1 > 0xD7))
            return 0;
        ++in.next;
    }
}

// A new work area for the scan, its header filled from the frame and the
// scan: the units (MCUs of an interleaved scan, else the component's blocks)
// and the scan's parameters.
PDS* newScanPds(Instance& in, C_SCAN_HDR& scan)
{
    FRAME_HDR& f = *in.frame;
    PDS* p = new (std::nothrow) PDS;
    if (!p) {
        in.details[0] = 1;
        fail(in, 0x7030, "Unable to allocate PDS work area");
    }
    scan.pds = p;
    const bool interleaved = scan.componentCount > 1;
    for (COMP_DESCR* c = f.components; c; c = c->next)
        sizeComponent(f, *c);
    const COMP_DESCR& first = *scan.components->component;
    p->unitsPerRow = static_cast<std::uint16_t>(interleaved ? f.mcusPerLine : first.widthInBlocks);
    p->unitRows = static_cast<std::uint16_t>(interleaved ? f.mcuRows : first.heightInBlocks);
    p->unitCount = static_cast<std::uint32_t>(p->unitsPerRow) * p->unitRows;
    p->lines = f.lines;
    p->samplesPerLine = f.samplesPerLine;
    p->blocksPerMcu = scan.blocksPerMcu;
    p->restartInterval = scan.restartInterval;
    p->frameType = f.type;
    p->precision = f.precision;
    p->compCount = scan.componentCount;
    p->ss = scan.ss;
    p->se = scan.se;
    p->ah = scan.ahal >> 4;
    p->al = scan.ahal & 15;
    p->firstScan = f.scans == &scan ? 1 : 0;
    p->decodeScale = f.decodeScale;
    return p;
}

// A scan component's record: its tables and conditioning, its blocks in an
// MCU, and the blocks of each block row kept and dropped as padding.
void fillScanComponent(Instance& in, const C_SCAN_HDR& scan, SCCOMP_DESCR* sc, PdsComp& pc)
{
    const FRAME_HDR& f = *in.frame;
    COMP_DESCR& c = *sc->component;
    pc.id = sc->id;
    pc.sampling = c.sampling;
    pc.dcTable = sc->dcSelector;
    pc.acTable = sc->acSelector;
    pc.dcConditioning = in.tables->dcConditioning[sc->dcSelector];
    pc.acConditioning = in.tables->acConditioning[sc->acSelector];
    pc.scanComponent = sc;
    pc.component = &c;
    pc.keepCount = c.widthInBlocks;
    if (scan.componentCount > 1) {
        pc.rows = static_cast<std::uint8_t>(c.v());
        pc.columns = static_cast<std::uint8_t>(c.h());
        pc.blocksPerMcu = static_cast<std::uint8_t>(c.h() * c.v());
        const std::uint32_t coded = static_cast<std::uint32_t>(f.mcusPerLine) * c.h();
        pc.dropCount = coded > c.widthInBlocks ? coded - c.widthInBlocks : 0;
    } else {
        pc.rows = pc.columns = pc.blocksPerMcu = 1;
        pc.dropCount = 0;
    }
    pc.dcHuff = in.tables->dc[sc->dcSelector];
    pc.acHuff = in.tables->ac[sc->acSelector];
}

PDS* buildDecodingPds(Instance& in, C_SCAN_HDR& scan)
{
    FRAME_HDR& f = *in.frame;
    if (f.lines == 0)
        fail(in, 0x9831, "Can't handle nlines==0 yet");
    PDS* p = newScanPds(in, scan);
    const bool interleaved = scan.componentCount > 1;
    const bool sequentialType = f.type == 0xC0 || f.type == 0xC1 || f.type == 0xC8 || f.type == 0xC9;
    scan.outputFirst = sequentialType && (f.componentCount == 1 || (f.componentCount == 3 && scan.componentCount >= 3));

    // How many units the caller's pels take at a time, and at most a few
    // rows of them: the inverse stage turns each strip into pels before the
    // next is decoded, so that a scan's coefficients are never held whole
    // (unless the caller runs the transforms and reads them).
    if (scan.outputFirst) {
        COMP_DESCR* c = f.firstInOrder ? f.firstInOrder : f.components;
        const std::uint32_t total = chainBytes(c->pels);
        std::uint32_t rows = (in.mode & kJpegCallerTransforms) ? 0xFFFFFFFFu : kStripRows;
        if (total && c->pitch) {
            const std::uint32_t lines = total / c->pitch;
            std::uint32_t blockRows = ceilDiv(lines, f.decodeScale);
            rows = std::min(rows, std::max<std::uint32_t>(1, ceilDiv(blockRows, interleaved ? f.vMax : 1)));
        }
        const std::uint64_t units = std::uint64_t{rows} * p->unitsPerRow;
        if (units < p->unitCount && units < 65536)
            p->stripUnits = static_cast<std::uint16_t>(units);
    }

    int i = 0;
    for (SCCOMP_DESCR* sc = scan.components; sc; sc = sc->next, ++i) {
        PdsComp& pc = p->comp[i];
        COMP_DESCR& c = *sc->component;
        fillScanComponent(in, scan, sc, pc);
        if (!f.arithmetic()) {
            // Only the tables the scan codes with need to be there.
            const bool dcCoded = !f.progressive() || (scan.ss == 0 && scan.ahal >> 4 == 0);
            const bool acCoded = !f.progressive() || scan.ss > 0;
            if ((dcCoded && !pc.dcHuff) || (acCoded && !pc.acHuff)) {
                in.details[0] = sc->id;
                fail(in, 0xB832, "Bad JPEGDEC rc");
            }
        }
        if (f.progressive()) {
            // The first DC scan of a component gives it its grid of blocks.
            if (!c.progressive && scan.ss == 0 && (scan.ahal >> 4) == 0) {
                const std::uint32_t w = static_cast<std::uint32_t>(f.mcusPerLine) * c.h();
                const std::uint32_t h = static_cast<std::uint32_t>(f.mcuRows) * c.v();
                const std::uint64_t bytes = std::uint64_t{w} * h * 128;
                std::uint64_t held = 0;
                for (COMP_DESCR* o = f.components; o; o = o->next)
                    held += std::uint64_t{o->progressiveWidth} * o->progressiveHeight * 128;
                if (held + bytes > std::uint64_t{kMaxCoefficientBlocks} * kBlockSize) {
                    in.details[0] = 1;
                    fail(in, 0xF37A, "Unable to allocate DCT buffer descriptor");
                }
                c.progressive = new (std::nothrow) std::int16_t[static_cast<std::size_t>(w) * h * 64]();
                if (!c.progressive) {
                    in.details[0] = 1;
                    fail(in, 0xF37A, "Unable to allocate DCT buffer descriptor");
                }
                c.progressiveWidth = w;
                c.progressiveHeight = h;
            }
            pc.coefs = c.progressive;
            pc.coefWidth = c.progressiveWidth;
            pc.coefHeight = c.progressiveHeight;
        }
    }
    return p;
}

// A kernel failure: the scan ends with the control's error.
[[noreturn]] void kernelFailed(Instance& in, std::uint16_t status)
{
    in.details[0] = status;
    fail(in, 0xB832, "Bad JPEGDEC rc");
}

// The kernel reads its entropy-coded bytes from the start of the input window.
void codeFromWindow(Instance& in, PDS& p)
{
    p.codeBuf = in.next;
    p.codeLen = windowBytesLeft(in);
    p.codePos = 0;
}

std::uint16_t runDecodingScan(Instance& in, C_SCAN_HDR& scan)
{
    if (!scan.pds) {
        if (unwanted(in, scan)) {
            if (std::uint16_t rc = skipScanData(in))
                return rc;
            removeScan(in, &scan);
            return 0;
        }
        PDS* p = buildDecodingPds(in, scan);
        codeFromWindow(in, *p);
    }
    PDS& p = *scan.pds;
    if (scan.pending == kJpegNeedInput) {
        if (std::uint16_t rc = refillWindow(in))
            return rc;
        codeFromWindow(in, p);
    }
    scan.pending = 0;
    for (;;) {
        p.freeBuffers = in.freeCoefBlocks;
        in.freeCoefBlocks = nullptr;
        DctDecodeKernel(p);
        in.freeCoefBlocks = p.freeBuffers;
        p.freeBuffers = nullptr;
        switch (p.status) {
        case kStatusNeedBytes: {
            if (std::uint16_t rc = refillWindow(in)) {
                scan.pending = kJpegNeedInput;
                return rc;
            }
            codeFromWindow(in, p);
            break;
        }
        case kStatusNeedBuffer: {
            if (in.allBlocks.size() >= kMaxCoefficientBlocks && !in.freeCoefBlocks) {
                in.details[0] = 1;
                fail(in, 0xF37A, "Unable to allocate DCT buffer descriptor");
            }
            Buf_Desc* block = takeCoefBlock(in);
            block->next = in.freeCoefBlocks;
            in.freeCoefBlocks = block;
            break;
        }
        case kStatusStrip:
            if (!scan.outputFirst)
                kernelFailed(in, p.status);
            scan.pending = 0x500;
            return 0x500;
        case kStatusDone: {
            restoreMarker(in, p.endMarker, p.codeBuf + p.codePos);
            freePds(&p);
            scan.pds = nullptr;
            scan.finished = true;
            return 0;
        }
        default:
            kernelFailed(in, p.status);
        }
    }
}

// Hands the encoder's bytes to the caller's output: 0, or 0x700 when the
// output is full with bytes still waiting.
std::uint16_t drainEncoder(Instance& in, EncoderState& e)
{
    while (e.outPos < e.out.size()) {
        const std::uint32_t pending = static_cast<std::uint32_t>(e.out.size() - e.outPos);
        std::uint32_t n = 0;
        if ((in.mode & kJpegOutputMask) == kJpegOutputChain) {
            Buf_Desc* d = in.outputCurrent;
            if (!d)
                return kJpegNeedOutput;
            if (d->bufused >= d->buflen) {
                if (!d->next)
                    d->next = takeDataBlock(in);
                in.outputCurrent = d->next;
                in.outputCurrent->bufused = 0;
                continue;
            }
            n = std::min(pending, d->buflen - d->bufused);
            std::memcpy(d->data + d->bufused, e.out.data() + e.outPos, n);
            d->bufused += n;
        } else {
            if (!in.outputData || in.outputWritten >= in.outputLength)
                return kJpegNeedOutput;
            n = std::min(pending, in.outputLength - in.outputWritten);
            std::memcpy(in.outputData + in.outputWritten, e.out.data() + e.outPos, n);
            in.outputWritten += n;
            if (in.outputLengthWord)
                *in.outputLengthWord = in.outputWritten;
        }
        e.outPos += n;
    }
    e.out.clear();
    e.outPos = 0;
    return 0;
}

// Every component of the scan has its coefficient data: the forward stage
// has run over all its pels (or the caller ran it).
bool coefficientsReady(const Instance& in, const C_SCAN_HDR& scan)
{
    for (const SCCOMP_DESCR* sc = scan.components; sc; sc = sc->next) {
        const COMP_DESCR& c = *sc->component;
        if (!c.coefficients)
            return false;
        if (!(in.mode & kJpegCallerTransforms)) {
            const std::uint32_t lines = ceilDiv(static_cast<std::uint32_t>(c.v()) * in.frame->lines, in.frame->vMax);
            if (!c.dct || c.dct->forwardLinesDone < lines)
                return false;
        }
    }
    return true;
}

PDS* buildEncodingPds(Instance& in, C_SCAN_HDR& scan)
{
    const FRAME_HDR& f = *in.frame;
    PDS* p = newScanPds(in, scan);
    int i = 0;
    for (SCCOMP_DESCR* sc = scan.components; sc; sc = sc->next, ++i) {
        PdsComp& pc = p->comp[i];
        fillScanComponent(in, scan, sc, pc);
        if (!f.arithmetic()) {
            if (!pc.dcHuff || !pc.acHuff) {
                in.details[0] = 0x821D;
                fail(in, 0xD832, "Bad JPEGENC rc");
            }
        }
    }
    return p;
}

std::uint16_t runEncodingScan(Instance& in, C_SCAN_HDR& scan)
{
    if (std::uint16_t rc = copyToOutput(in))   // the header read so far goes out first
        return rc;
    if (!scan.pds) {
        if (!coefficientsReady(in, scan))
            return (in.mode & kJpegRequestsNameComponent) ? static_cast<std::uint16_t>(0x100 + scan.components->id)
                                                          : static_cast<std::uint16_t>(0x500);
        buildEncodingPds(in, scan);
    }
    PDS& p = *scan.pds;
    for (;;) {
        if (std::uint16_t rc = drainEncoder(in, p.encoder)) {
            scan.pending = kJpegNeedOutput;
            return rc;
        }
        scan.pending = 0;
        if (p.status == kStatusDone) {
            freePds(&p);
            scan.pds = nullptr;
            scan.finished = true;
            return 0;
        }
        DctEncodeKernel(p);
        switch (p.status) {
        case kStatusNeedBytes:   // the encoder's output is to be handed on
        case kStatusDone:
            break;
        default:
            in.details[0] = p.status;
            fail(in, 0xD832, "Bad JPEGENC rc");
        }
    }
}

// ---- Lossless scans ------------------------------------------------------------

// The kernel's lines to and from the scan components' pels.
class ComponentLines final : public LosslessLines {
public:
    ComponentLines(Instance& in, PDS& p) : in_(in), p_(p) {}
    bool put(int i, const int* samples) override { return putLosslessLine(in_, *p_.comp[i].component, samples); }
    bool get(int i, int* samples) override
    {
        return getLosslessLine(in_, *p_.comp[i].component, samples, p_.comp[i].scanComponent->width);
    }

private:
    Instance& in_;
    PDS& p_;
};

PDS* buildLosslessPds(Instance& in, C_SCAN_HDR& scan)
{
    FRAME_HDR& f = *in.frame;
    if (f.lines == 0)
        fail(in, 0x9831, "Can't handle nlines==0 yet");
    const bool interleaved = scan.componentCount > 1;
    const std::uint32_t perLine = interleaved ? f.mcusPerLine : scan.components->width;
    if (perLine == 0 || scan.restartInterval % perLine != 0) {
        in.details[0] = scan.restartInterval;
        in.details[1] = static_cast<std::uint16_t>(perLine);
        fail(in, 0x2840, "Restart interval must be a multiple of line width for lossless");
    }
    if (in.decoding() && f.decodeScale < 8)   // post-scaling
        for (SCCOMP_DESCR* sc = scan.components; sc; sc = sc->next)
            if (f.precision != 8 || sc->component->sampleSpacing != 1)
                fail(in, 0x2C70);
    PDS* p = newScanPds(in, scan);
    p->mcusPerLine = static_cast<std::uint16_t>(perLine);
    p->unitCount = interleaved ? f.mcuRows : scan.components->height;
    p->restartInterval = static_cast<std::uint16_t>(scan.restartInterval / perLine);
    int i = 0;
    for (SCCOMP_DESCR* sc = scan.components; sc; sc = sc->next, ++i) {
        PdsComp& pc = p->comp[i];
        fillScanComponent(in, scan, sc, pc);
        if (!f.arithmetic() && !pc.dcHuff) {
            in.details[0] = sc->id;
            fail(in, in.decoding() ? 0xB832 : 0xD832, in.decoding() ? "Bad JPEGDEC rc" : "Bad JPEGENC rc");
        }
    }
    return p;
}

// The kernel asks for the pels of a component: the caller's next buffer.
std::uint16_t askForPels(Instance& in, const PDS& p)
{
    COMP_DESCR* c = nullptr;
    for (int i = 0; i < p.compCount && !c; ++i)
        if (p.comp[i].id == p.needComp)
            c = p.comp[i].component;
    in.frame->waiting = c;
    in.message = "More pel data needed";
    return (in.mode & kJpegRequestsNameComponent) ? static_cast<std::uint16_t>(0x200 + p.needComp)
                                                   : static_cast<std::uint16_t>(kJpegNeedPels);
}

std::uint16_t runLosslessDecodingScan(Instance& in, C_SCAN_HDR& scan)
{
    if (!scan.pds) {
        PDS* p = buildLosslessPds(in, scan);
        codeFromWindow(in, *p);
    }
    PDS& p = *scan.pds;
    if (scan.pending == kJpegNeedInput) {
        if (std::uint16_t rc = refillWindow(in))
            return rc;
        codeFromWindow(in, p);
    }
    scan.pending = 0;
    ComponentLines lines(in, p);
    for (;;) {
        p.lineIo = &lines;
        LosslessDecodeKernel(p);
        p.lineIo = nullptr;
        switch (p.status) {
        case kStatusNeedBytes:
            if (std::uint16_t rc = refillWindow(in)) {
                scan.pending = kJpegNeedInput;
                return rc;
            }
            codeFromWindow(in, p);
            break;
        case kStatusNeedBuffer:
            scan.pending = kJpegNeedPels;
            return askForPels(in, p);
        case kStatusDone:
            restoreMarker(in, p.endMarker, p.codeBuf + p.codePos);
            freePds(&p);
            scan.pds = nullptr;
            scan.finished = true;
            in.frame->waiting = nullptr;
            return 0;
        default:
            kernelFailed(in, p.status);
        }
    }
}

std::uint16_t runLosslessEncodingScan(Instance& in, C_SCAN_HDR& scan)
{
    if (std::uint16_t rc = copyToOutput(in))
        return rc;
    if (!scan.pds)
        buildLosslessPds(in, scan);
    PDS& p = *scan.pds;
    ComponentLines lines(in, p);
    for (;;) {
        if (std::uint16_t rc = drainEncoder(in, p.encoder)) {
            scan.pending = kJpegNeedOutput;
            return rc;
        }
        scan.pending = 0;
        if (p.status == kStatusDone) {
            freePds(&p);
            scan.pds = nullptr;
            scan.finished = true;
            in.frame->waiting = nullptr;
            return 0;
        }
        p.lineIo = &lines;
        LosslessEncodeKernel(p);
        p.lineIo = nullptr;
        switch (p.status) {
        case kStatusNeedBytes:
        case kStatusDone:
            break;
        case kStatusNeedData:
            scan.pending = kJpegNeedPels;
            return askForPels(in, p);
        default:
            in.details[0] = p.status;
            fail(in, 0xD832, "Bad JPEGENC rc");
        }
    }
}

} // namespace

std::uint16_t runScan(Instance& in, C_SCAN_HDR& scan)
{
    if (scan.finished)
        return 0;
    if (scan.codingType == 2)
        return in.decoding() ? runLosslessDecodingScan(in, scan) : runLosslessEncodingScan(in, scan);
    if (!in.decoding()) {
        if (scan.codingType != 1) {
            in.details[0] = 0x8F01;
            fail(in, 0xD832, "Bad JPEGENC rc");
        }
        return runEncodingScan(in, scan);
    }
    if (scan.codingType != 1) {
        in.details[0] = 0x8F01;
        fail(in, 0xB832, "Bad JPEGDEC rc");
    }
    return runDecodingScan(in, scan);
}

} // namespace vexajpg
