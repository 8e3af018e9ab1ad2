// imaging/jpeg/jpegcodec.cpp — the codec's exports: an instance's creation
// with its headers read, the run that answers the caller's buffers, the
// parameters and queries, the last failure's details, and the instance's end.

#include "imaging/jpeg/jpegcolour.h"
#include "imaging/jpeg/jpegkernel.h"
#include "imaging/jpeg/jpegtransform.h"

#include "platform/slot.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vexajpg {

// Does not return: the throw unwinds to guarded, which stores the code in lastCode and hands it to
// the caller. Without a message the details stay as the call site left them, so a site may fill
// them first and then fail with a bare code. With a message, the input position goes into details
// 2 and 3, low half first: position 0x12345 is stored as 0x2345 and 1. ownDetails keeps those two
// words for a site that has filled them itself.
void fail(Instance& in, std::uint16_t code, const char* message, bool ownDetails)
{
    if (message) {
        in.message = message;
        if (!ownDetails) {
            const std::uint32_t at = inputPosition(in);
            in.details[2] = static_cast<std::uint16_t>(at);
            in.details[3] = static_cast<std::uint16_t>(at >> 16);
        }
    }
    throw Failure{code};
}

void failWith(Instance& in, std::uint16_t code, const char* message, std::uint16_t d0, std::uint16_t d1)
{
    in.details[0] = d0;
    in.details[1] = d1;
    fail(in, code, message);
}

// Unlike fail, this throws nothing: the text and detail 1 are left for JPEGGetErr while the work
// goes on. A later message replaces this one, and JPEGRun clears both on entry.
void note(Instance& in, const char* message, std::uint16_t detail1)
{
    in.message = message;
    in.details[1] = detail1;
}

namespace {

constexpr std::uint16_t kBadHandle = 0xCF1;

// Both guard words must hold their values before an export touches the instance. On null the
// export answers kBadHandle and records nothing, as there is no instance to hold a last code.
Instance* instanceOf(JpegHandle handle)
{
    Instance* in = plat::Slot<Instance>::fromId(handle).get();
    if (!in || in->guardFront != kGuardFront || in->guardBack != kGuardBack)
        return nullptr;
    return in;
}

// Runs one step of an export; a failure inside ends it with its code, which
// becomes the instance's last code.
template <class F>
std::uint32_t guarded(Instance& in, F&& step)
{
    // A code that step returns normally is passed on without touching lastCode; a thrown one is
    // recorded here. JPEGRun therefore stores its own result, while a refusal returned by setParms
    // leaves the state the next JPEGRun resumes from as it was.
    try {
        return step();
    } catch (const Failure& f) {
        in.lastCode = f.code;
        return f.code;
    } catch (const std::bad_alloc&) {
        in.lastCode = 0x73D0;
        return 0x73D0;
    }
}

std::uint32_t pelMode(const Instance& in)
{
    return in.mode & kJpegPelsMask;
}

// Output samples of the component at the decode scale, as the inverse stage
// delivers them.
std::uint32_t requiredSamples(const Instance& in, const COMP_DESCR& c)
{
    const FRAME_HDR& f = *in.frame;
    const std::uint32_t scale = f.decodeScale;
    std::uint32_t width = f.samplesPerLine;
    const bool own = (in.mode & kJpegOwnResolution) != 0;
    // Widths round up. With 101 samples per line, h 1 and hMax 2, a component at its own
    // resolution has (101 + 1) / 2 = 51 samples; at scale 4 that becomes (204 + 7) / 8 = 26.
    // Without the own-resolution flag and with hMax 2 the division is skipped, so the same
    // component is counted at the full 101.
    if ((own || f.hMax != 2) && c.h() != f.hMax)
        width = (width * static_cast<std::uint32_t>(c.h()) + f.hMax - 1) / f.hMax;
    return (width * scale + 7) / 8;
}

// Compares the caller's line with what the component needs at the current scale, so it has to run
// again whenever the scale or the line layout changes. Returns 0 when the line fits.
std::uint16_t spaceCheck(Instance& in, COMP_DESCR& c)
{
    const std::uint32_t spacing = c.sampleSpacing ? c.sampleSpacing : 1;
    // Whole groups are counted, so a partial group at the line's end adds nothing: 304 bytes at
    // spacing 3 with one sample per group give 101 samples. Above 8 bits a sample takes two bytes,
    // which halves the count.
    std::uint32_t available = c.lineLength / spacing * c.samplesPerGroup;
    if (in.frame->precision > 8)
        available /= 2;
    const std::uint32_t required = requiredSamples(in, c);
    // A decoder may be given a longer line than it fills, but an encoder's line must match
    // exactly, and the two refusals have different codes. Detail 1 tells the caller the length to
    // use: 101 samples, one per group at spacing 3, come to 303 bytes, or 606 above 8 bits.
    if (available < required || (!in.decoding() && available > required)) {
        const std::uint32_t groups = (required + c.samplesPerGroup - 1) / std::max<std::uint16_t>(c.samplesPerGroup, 1);
        in.details[0] = c.id;
        in.details[1] = static_cast<std::uint16_t>(groups * spacing * (in.frame->precision > 8 ? 2 : 1));
        return available < required ? 0x8BD7 : 0xCBD7;
    }
    c.padding = static_cast<std::uint16_t>(c.lineLength - required * spacing / c.samplesPerGroup);
    return 0;
}

std::uint16_t spaceCheckAll(Instance& in)
{
    // A pitch of zero marks a component that has no line layout yet, so there is nothing to
    // compare. The first refusal ends the walk, with its details set by spaceCheck.
    for (COMP_DESCR* c = in.frame->components; c; c = c->next)
        if (c->pitch)
            if (std::uint16_t rc = spaceCheck(in, *c))
                return rc;
    return 0;
}

// Numbers the first three components 1 to 3 in processing order, then moves the first behind the
// next two. Each call rotates the order again, so it must run once per order: setParms calls it
// only when palette output was off before, and applyComponentRecords only after rebuilding the
// order.
void numberForPalette(Instance& in)
{
    FRAME_HDR& f = *in.frame;
    int position = 1;
    for (COMP_DESCR* c = f.firstInOrder; c && position <= 3; c = c->nextInOrder)
        c->palettePosition = static_cast<std::uint16_t>(f.componentCount == 1 ? 1 : position++);
    if (f.componentCount < 3)
        return;
    // Chroma first, so that the luminance finds the chroma index in place.
    COMP_DESCR* y = f.firstInOrder;
    COMP_DESCR* cb = y ? y->nextInOrder : nullptr;
    COMP_DESCR* cr = cb ? cb->nextInOrder : nullptr;
    if (!cr)
        return;
    // The numbers were given before this relinking, so an order of 1, 2, 3, 4 becomes 2, 3, 1, 4
    // with each component keeping its number. The rest is saved first because cr's link is about
    // to be overwritten.
    COMP_DESCR* rest = cr->nextInOrder;
    f.firstInOrder = cb;
    cb->nextInOrder = cr;
    cr->nextInOrder = y;
    y->nextInOrder = rest;
}

// Copies the caller's line layouts into the frame's components and makes the order of the records
// the processing order. A refusal in the middle returns at once: components of earlier records
// keep their new layout, while the processing order is not yet changed.
std::uint16_t applyComponentRecords(Instance& in, const JpegComponentRecord* records, std::uint32_t count)
{
    FRAME_HDR& f = *in.frame;
    if (!f.components)
        return 0xBDB;
    std::uint32_t frameCount = 0;
    for (COMP_DESCR* c = f.components; c; c = c->next)
        ++frameCount;
    if (count < frameCount)
        return 0xBDA;
    // Two records with one id would put the same component into the order twice, and its single
    // nextInOrder link would then close the chain into a loop.
    for (std::uint32_t i = 0; i < count; ++i)
        for (std::uint32_t j = i + 1; j < count; ++j)
            if (records[i].id == records[j].id)
                return 0xBDC;
    COMP_DESCR* order[256] = {};
    std::uint32_t placed = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const JpegComponentRecord& r = records[i];
        COMP_DESCR* c = f.components;
        while (c && c->id != r.id)
            c = c->next;
        if (!c) {
            in.details[0] = r.id;
            return 0xD26;
        }
        c->lineSkip = r.lineSkip;
        c->lineLength = r.lineLength;
        c->samplesPerGroup = r.samplesPerGroup ? r.samplesPerGroup : 1;
        c->sampleSpacing = r.sampleSpacing ? r.sampleSpacing : 1;
        c->offset = r.offset;
        // The distance from the start of one line to the start of the next, so 300 bytes of
        // samples and a skip of 20 give 320. It must be set for spaceCheckAll to include this
        // component later.
        c->pitch = static_cast<std::uint32_t>(r.lineSkip) + r.lineLength;
        if (std::uint16_t rc = spaceCheck(in, *c))
            return rc;
        // Pels of its own for a component make sense only where each component has a descriptor
        // chain; in the other pel modes the record is refused.
        if (r.pels) {
            if (pelMode(in) != kJpegPelsChains)
                return 0xBD9;
            c->pels = r.pels;
            pelsAttached(in, r.pels);
        }
        if (placed < 256)
            order[placed++] = c;
    }
    // The records decide the order in which components are processed.
    COMP_DESCR** link = &f.firstInOrder;
    // link addresses the pointer to fill next, first the list head and then each component's own
    // link, so the first entry needs no special case. The null stored after the loop cuts off
    // whatever followed the last component in the previous order.
    for (std::uint32_t i = 0; i < placed; ++i) {
        *link = order[i];
        link = &order[i]->nextInOrder;
    }
    *link = nullptr;
    // The order has just been rebuilt from the records, so rotating it here is right even if
    // palette output was already on.
    if (in.mode & kJpegPaletteOutput)
        numberForPalette(in);
    return 0;
}

// Returns its refusals instead of throwing them, which leaves lastCode alone. byteLength counts
// bytes, while values are 16-bit words; the types that take words in a list refuse an odd length.
std::uint16_t setParms(Instance& in, std::uint32_t type, std::uint32_t byteLength, const std::uint16_t* values)
{
    if (!values)
        return 0xC23;
    if (byteLength == 0)
        return 0xC20;
    const std::uint32_t count = byteLength / 2;
    FRAME_HDR* f = in.frame;
    switch (type) {
    case 1: {
        if (byteLength & 1)
            return 0xC20;
        if (!f || !f->components)
            return 0x1D21;
        std::uint32_t components = 0;
        for (COMP_DESCR* c = f->components; c; c = c->next)
            ++components;
        // More words than components is reported, but the words are still applied, so the code
        // comes back after the work is done. An unknown id stops at once and keeps what earlier
        // words have set.
        std::uint16_t rc = count > components ? 0xC21 : 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            // Each word holds the component id in its high byte and the need in its low byte:
            // 0x0240 sets component 2 to 64.
            const std::uint8_t id = static_cast<std::uint8_t>(values[i] >> 8);
            COMP_DESCR* c = f->components;
            while (c && c->id != id)
                c = c->next;
            if (!c) {
                in.details[0] = id;
                return 0xD26;
            }
            c->coefficientNeed = static_cast<std::uint8_t>(values[i]);
        }
        return rc;
    }
    case 2: case 4: case 5:
        return 0x1D21;
    case 3: {
        if (byteLength != 2)
            return 0xC20;
        const std::uint16_t v = values[0];
        if (v == 1) {
            in.paletteMap = _FPUCPALTABVGA;
            in.palette = paletteVga();
        } else if (v == 3) {
            in.paletteMap = _FPUCPALTABXGA;
            in.palette = paletteXga();
        } else if (v == 4) {
            in.paletteMap = greyMapTable();
            in.palette = paletteGrey();
        } else {
            return 0xC21;
        }
        in.paletteLength = 768;
        // Remembers whether the mode was on, since choosing another palette later must not rotate
        // the component order a second time.
        const bool wasOn = (in.mode & kJpegPaletteOutput) != 0;
        in.mode |= kJpegPaletteOutput;
        if (f && !wasOn)
            numberForPalette(in);
        // A grey palette uses the component numbered 1 alone, so the coefficients of the others
        // are marked as not needed. Position is tested and not list order, because
        // numberForPalette has moved that component behind the chroma.
        if (v == 4 && f)
            for (COMP_DESCR* c = f->firstInOrder; c; c = c->nextInOrder)
                if (c->palettePosition != 1)
                    c->coefficientNeed = 0;
        return 0;
    }
    case 6: {
        if (!in.decoding())
            return 0xC22;
        if (byteLength != 2)
            return 0xC20;
        if (values[0] == 0 || values[0] > 8)
            return 0xC21;
        if (!f)
            return 0x1D21;
        // The scale is in eighths, so 8 is full size and 4 turns 1000 samples into 500.
        f->decodeScale = values[0];
        f->scaleNumerator = values[0];
        f->scaleDenominator = 8;
        if (f->lossless() && values[0] != 8) {
            if (values[0] != 2 && values[0] != 4)
                return 0x2C70;
            in.derivedFlags |= 2;
        }
        // Another scale changes how many samples each line must hold, so layouts accepted earlier
        // are measured again.
        return spaceCheckAll(in);
    }
    case 7: {
        if (byteLength % sizeof(JpegComponentRecord) != 0)
            return 0xC20;
        if (!f)
            return 0xBDB;
        if (std::uint16_t rc = applyComponentRecords(in, reinterpret_cast<const JpegComponentRecord*>(values),
                                                     byteLength / sizeof(JpegComponentRecord)))
            return rc;
        return spaceCheckAll(in);
    }
    case 8: {
        // Allowed only between JPEGInit and the first JPEGRun, while the last code still says that
        // the headers have been read; afterwards output made with the earlier tables could already
        // be with the caller.
        if (in.decoding() || in.lastCode != kJpegHeadersRead)
            return 0xC22;
        if (byteLength & 1)
            return 0xC20;
        // One factor per quantisation table, up to four. Words past the fourth are ignored, and
        // tables without a word keep their factor.
        for (std::uint32_t i = 0; i < count && i < 4; ++i)
            in.tables->quant[i].factor = values[i];
        // The template is read again from its start, its tables scaled.
        in.takenFromInput = 0;
        // These pointers refer to the input as read so far, so they are dropped together with the
        // count of bytes taken; otherwise reading would resume behind the headers instead of at
        // the start.
        in.next = in.windowStart = in.windowEnd = in.segmentMark = in.passThrough = nullptr;
        in.states.clear();
        in.firstImage = true;
        in.outputWritten = 0;
        if (in.frame)
            for (C_SCAN_HDR* s = in.frame->scans; s;) {
                // The link is read before freeScan, as s must not be used after it.
                C_SCAN_HDR* next = s->next;
                freeScan(in, s);
                s = next;
            }
        if (in.frame)
            in.frame->scans = nullptr;
        in.scan = nullptr;
        return 0;
    }
    case 9:
        if (byteLength != 2)
            return 0xC20;
        in.highPrecisionParameter = values[0];
        return 0;
    case 10: {
        // Either the mode word alone or the mode word followed by 1024 table entries. With the
        // single word, count is 1 and the loops over the entries do not run.
        if (byteLength != 2 && byteLength != 2 + 2 * 1024)
            return 0xC20;
        if (values[0] > 2)
            return 0xC21;
        // Offsets beyond any sample's range would leave the 16-bit lanes.
        for (std::uint32_t i = 1; i < count; ++i)
            if (static_cast<std::int16_t>(values[i]) < -1024 || static_cast<std::int16_t>(values[i]) > 1024)
                return 0xC21;
        // Turning colour output off needs no such consent, so mode 0 passes here. All checks come
        // before colourOutput is changed, and a refusal therefore leaves the earlier mode and
        // tables in force.
        if (values[0] != 0)
            if (std::uint16_t rc = colourOutputRefusal(in, false))
                return rc;
        // Not once the inverse stage has begun: its rows are of one kind.
        for (const COMP_DESCR* c = f ? f->components : nullptr; c; c = c->next)
            if (c->dct)
                return 0xC22;
        in.colourOutput = values[0];
        // Emptied even when no entries were sent, so that tables of an earlier call do not outlive
        // it.
        in.colourTables.clear();
        if (values[0] != 0 && count > 1)
            for (std::uint32_t i = 1; i < count; ++i)
                in.colourTables.push_back(static_cast<std::int16_t>(values[i]));
        return 0;
    }
    default:
        return 0xC23;
    }
}

// The caller's word carries the capacity in and the number of bytes written out. JPEGRun relies on
// this when it compares the word with outputWritten to tell a continued buffer from a fresh one.
void updateOutputLength(Instance& in)
{
    if (in.outputLengthWord && in.outputData)
        *in.outputLengthWord = in.outputWritten;
}

// Three forms of the same state: the plain request, 0xC12 for a request the caller failed to
// answer, and the codes 0x200 to 0x2FF that JPEGRun makes from 0x100 to 0x1FF.
bool isPelRequest(std::uint16_t code)
{
    return code == kJpegNeedPels || code == 0xC12 || (code & 0xFF00) == 0x200;
}

} // namespace

} // namespace vexajpg

using namespace vexajpg;

// Once the instance has its handle, a later failure still leaves that handle with the caller:
// JPEGGetErr can then read the details, and JPEGFree has to be called to end the instance. The
// handle is zero only when the allocation or the slot failed.
QAN_EXPORT_C std::uint32_t JPEGInit(JpegHandle* handle, std::uint32_t mode, void* input, std::uint32_t inputLength,
                                    void* output, std::uint32_t* outputLength, void* pels, std::uint32_t pelLength,
                                    std::uint32_t width, std::uint32_t height, std::uint32_t,
                                    std::uint32_t componentCount, JpegComponentRecord* components)
{
    if (!handle)
        return kBadHandle;
    *handle = 0;
    auto* in = new (std::nothrow) Instance;
    if (!in)
        return 0x73D0;
    *handle = plat::Slot<Instance>::adopt(in).id();
    if (!*handle) {
        delete in;
        return 0x73D0;
    }
    // Only the low 16 bits of these arguments count, so a width of 0x10000 becomes 0 and is
    // treated as not given.
    mode &= 0xFFFF;
    width &= 0xFFFF;
    height &= 0xFFFF;
    componentCount &= 0xFFFF;
    const std::uint32_t rc = guarded(*in, [&]() -> std::uint32_t {
        in->tables = newTableSet(*in);
        newFrame(*in);
        // An encoder's components are always measured at their own sampling. The flag has to be
        // added before the mode is stored, as requiredSamples reads it from the instance.
        if ((mode & kJpegDirectionMask) == kJpegEncode)
            mode |= kJpegOwnResolution;
        in->mode = mode;
        in->derivedFlags = in->decoding() ? 1 : 0;
        if (width)
            in->frame->samplesPerLine = static_cast<std::uint16_t>(width);
        if (height)
            in->frame->lines = static_cast<std::uint16_t>(height);

        switch (mode & kJpegInputMask) {
        case kJpegInputBuffer:
            if (!inputLength)
                fail(*in, 0xD20);
            in->inputData = static_cast<const std::uint8_t*>(input);
            in->inputLength = inputLength;
            break;
        case kJpegInputChain:
            if (inputLength)
                fail(*in, 0xD23);
            in->inputFirst = in->inputCurrent = static_cast<Buf_Desc*>(input);
            for (Buf_Desc* d = in->inputFirst; d; d = d->next)
                d->bufused = 0;
            break;
        default:
            fail(*in, 0xBD7);
        }
        switch (mode & kJpegOutputMask) {
        case kJpegOutputBuffer:
            // A decoder may do without an output buffer, provided the length is zero or absent
            // too; an encoder may not. A buffer needs a non-zero length word, which is kept to
            // report the bytes written.
            if (output) {
                if (!outputLength || !*outputLength)
                    fail(*in, 0xD24);
                in->outputData = static_cast<std::uint8_t*>(output);
                in->outputLength = *outputLength;
                in->outputLengthWord = outputLength;
            } else {
                if (!in->decoding())
                    fail(*in, 0xBD8);
                if (outputLength && *outputLength)
                    fail(*in, 0xD24);
            }
            break;
        case kJpegOutputChain:
            // Descriptors carry their own lengths, so a separate non-zero length contradicts the
            // chain and is refused.
            if (outputLength && *outputLength)
                fail(*in, 0xD24);
            in->outputFirst = in->outputCurrent = static_cast<Buf_Desc*>(output);
            break;
        default:
            fail(*in, 0xBD8);
        }
        if (!in->decoding()) {
            if (!width)
                fail(*in, 0x4BD5);
            if (!height)
                fail(*in, 0x4BD6);
        }

        std::uint16_t parsed;
        // A zero from parse means go on, as long as ensureBytes answers 0 for two more bytes. If
        // it does not, parsed is still 0 and the test below turns that into a failure.
        for (;;) {
            parsed = parse(*in, 1);
            if (parsed)
                break;
            if (ensureBytes(*in, 2, false) != 0)
                break;
        }
        if (parsed != kJpegHeadersRead) {
            // Kept for the caller: the failure that follows has no message, so fail does not
            // overwrite this detail with an input position.
            in->details[3] = parsed;
            fail(*in, 0x8BD3);
        }
        // Set before the components are examined. Any failure below replaces it, and JPEGRun then
        // refuses the instance because it is not in a state it can start from.
        in->lastCode = kJpegHeadersRead;
        updateOutputLength(*in);

        // Count and pointer must be given together or not at all, and an encoder cannot do without
        // them.
        if ((componentCount != 0) != (components != nullptr) || (!componentCount && !in->decoding()))
            fail(*in, 0xBD4);
        if (componentCount)
            if (std::uint16_t r = applyComponentRecords(*in, components, componentCount))
                fail(*in, r);

        FRAME_HDR& f = *in->frame;
        if (pels) {
            if ((mode & kJpegPlanarPels) && f.componentCount != 1)
                fail(*in, 0x1D21);
            Buf_Desc* shared = nullptr;
            for (COMP_DESCR* c = f.components; c; c = c->next) {
                if (pelMode(*in) == kJpegPelsBuffer) {
                    if (c->pels && c->pels->data != pels)
                        fail(*in, 0xD22);
                    if (!shared) {
                        // One descriptor serves all components. Only the component that created it
                        // carries the ownership flag, so that it has a single owner however many
                        // components point to it.
                        shared = new Buf_Desc{static_cast<std::uint8_t*>(pels), pelLength, 0, nullptr};
                        c->ownsPelDescriptor = true;
                    }
                    c->pels = shared;
                } else if (pelMode(*in) == kJpegPelsChains) {
                    // A chain already attached by a component record must be the same one; a
                    // different chain here is refused rather than replacing it.
                    if (c->pels && c->pels != pels)
                        fail(*in, 0xD22);
                    if (pelLength)
                        fail(*in, 0xD25);
                    c->pels = static_cast<Buf_Desc*>(pels);
                } else {
                    fail(*in, 0xBD9);
                }
            }
            if (shared)
                pelsAttached(*in, shared);
            else
                pelsAttached(*in, static_cast<Buf_Desc*>(pels));
        } else {
            if (pelLength)
                fail(*in, 0xD25);
            if (pelMode(*in) == kJpegPelsBuffer) {
                const bool perComponent = (mode & kJpegPlanarPels) && f.componentCount != 1;
                Buf_Desc* shared = nullptr;
                for (COMP_DESCR* c = f.components; c; c = c->next) {
                    if (c->pels)
                        continue;
                    // Descriptors without data are made now, so that JPEGRun only has to fill in
                    // the address and length. In planar mode with several components each gets its
                    // own and is answered separately; otherwise all share the first, and one
                    // answer serves them all.
                    if (perComponent || !shared) {
                        shared = new Buf_Desc{nullptr, 0, 0, nullptr};
                        c->ownsPelDescriptor = true;
                    }
                    c->pels = shared;
                }
            }
        }
        return 0;
    });
    if (rc)
        in->lastCode = static_cast<std::uint16_t>(rc);
    return rc;
}

QAN_EXPORT_C std::uint32_t JPEGRun(JpegHandle handle, void* input, std::uint32_t inputLength, void* output,
                                   std::uint32_t* outputLength, void* pels, std::uint32_t pelLength)
{
    Instance* in = instanceOf(handle);
    if (!in)
        return kBadHandle;
    // Cleared first, so that JPEGGetErr afterwards describes this run and not an earlier one.
    in->message = nullptr;
    std::memset(in->details, 0, sizeof in->details);
    return guarded(*in, [&]() -> std::uint32_t {
        std::uint16_t h = in->lastCode;
        // Pels handed to a decoder that has just read its headers count as the answer to a pel
        // request; otherwise they would be looked up among the attached ones and refused if new.
        if (h == kJpegHeadersRead && in->decoding() && pels)
            h = kJpegNeedPels;
        if (h == kJpegScanEnded)
            h = 0;
        // Two copies of the state: last is set to 0 as soon as a request is answered, and what
        // remains of it is refused below; h keeps the request itself and decides which stage the
        // loop starts with.
        std::uint16_t last = h;

        // New input.
        const bool chain = (in->mode & kJpegInputMask) == kJpegInputChain;
        const void* attached = chain ? static_cast<const void*>(in->inputFirst) : in->inputData;
        // Input given while input was asked for is the answer, even in the
        // buffer the last input came in.
        const bool inputAsked = last == kJpegNeedInput || last == 0xC13;
        // Passing the attached input again with the same length changes nothing, so a caller may
        // repeat its arguments on each call. Anything different is accepted only as the answer to
        // a request for input.
        if (input && (inputAsked || input != attached || (!chain && inputLength != in->inputLength))) {
            if (!inputAsked)
                fail(*in, 0xC10);
            if (!chain && !inputLength)
                fail(*in, 0xD20);
            if (chain && inputLength)
                fail(*in, 0xD23);
            if (chain) {
                in->inputFirst = in->inputCurrent = static_cast<Buf_Desc*>(input);
                for (Buf_Desc* d = in->inputFirst; d; d = d->next)
                    d->bufused = 0;
            } else {
                in->inputData = static_cast<const std::uint8_t*>(input);
                in->inputLength = inputLength;
            }
            // Counts from the start of the current input, which is what query 10 reports.
            in->takenFromInput = 0;
            last = 0;
        } else if (!input && inputLength && (chain || inputLength != in->inputLength)) {
            fail(*in, 0xD23);
        }

        // New output.
        if (output) {
            if ((in->mode & kJpegOutputMask) == kJpegOutputBuffer) {
                const bool requested = last == kJpegNeedOutput || last == 0xC14;
                // If 1000 bytes of a 4096-byte buffer are written, the word says 1000. Passing
                // both back untouched goes on behind those bytes; setting the word to 4096 again,
                // or answering an output request, starts at the front.
                if (output != in->outputData || (outputLength && *outputLength != in->outputWritten) || requested) {
                    in->outputData = static_cast<std::uint8_t*>(output);
                    in->outputWritten = 0;
                    in->outputLengthWord = outputLength;
                    in->outputLength = outputLength ? *outputLength : 0;
                    if (requested)
                        last = 0;
                }
            } else {
                if (outputLength && *outputLength)
                    fail(*in, 0xD24);
                auto* d = static_cast<Buf_Desc*>(output);
                // A first descriptor whose bufused is back at 0 has been emptied by the caller, so
                // the same chain counts as new. All counts are then cleared, since the chain is
                // filled from its first descriptor again.
                if (d != in->outputFirst || d->bufused == 0 || last == kJpegNeedOutput || last == 0xC14) {
                    in->outputFirst = in->outputCurrent = d;
                    for (Buf_Desc* e = d; e; e = e->next)
                        e->bufused = 0;
                    if (last == kJpegNeedOutput || last == 0xC14)
                        last = 0;
                }
            }
        }

        // Pels.
        if (isPelRequest(last)) {
            if (pels) {
                FRAME_HDR& f = *in->frame;
                // The component that ran out of room gets the pels; if none is waiting, the first
                // in processing order does.
                COMP_DESCR* target = f.waiting ? f.waiting : f.firstInOrder;
                if (!target)
                    fail(*in, 0xD22);
                if (pelMode(*in) == kJpegPelsBuffer) {
                    if (!pelLength)
                        fail(*in, 0xD25);
                    if (!target->pels) {
                        target->pels = new Buf_Desc{nullptr, 0, 0, nullptr};
                        target->ownsPelDescriptor = true;
                    }
                    target->pels->data = static_cast<std::uint8_t*>(pels);
                    target->pels->buflen = pelLength;
                    pelsAttached(*in, target->pels);
                } else {
                    if (pelLength)
                        fail(*in, 0xD25);
                    target->pels = static_cast<Buf_Desc*>(pels);
                    pelsAttached(*in, target->pels);
                }
                last = 0;
            }
        } else if (pels) {
            FRAME_HDR* f = in->frame;
            bool known = false;
            // Pels nobody asked for are accepted if they are already attached, given either as the
            // descriptor or as the data address it holds.
            for (COMP_DESCR* c = f ? f->components : nullptr; c; c = c->next)
                known = known || c->pels == pels || (c->pels && c->pels->data == pels);
            if (!known)
                fail(*in, 0xD22);
        } else if (pelLength) {
            fail(*in, 0xD25);
        }

        // A request still unanswered.
        if (last == kJpegNeedInput || last == 0xC13) {
            // The code of the unanswered request goes into detail 0 while 0xC13 becomes the last
            // code. As the checks above take 0xC13 for a request for input too, the caller can
            // still answer on its next call; 0xC14 and 0xC12 work the same way for output and
            // pels.
            in->details[0] = last;
            fail(*in, 0xC13);
        }
        if (last == kJpegNeedOutput || last == 0xC14) {
            in->details[0] = last;
            fail(*in, 0xC14);
        }
        if (isPelRequest(last)) {
            in->details[0] = last;
            fail(*in, 0xC12);
        }
        // Any other code is an end, by completion or by failure, and the instance cannot be run
        // further.
        if (last != 0 && last != kJpegHeadersRead) {
            in->details[0] = last;
            fail(*in, 0xCF0);
        }
        // A decoder has nothing pending after its headers. An encoder keeps the code, because the
        // loop uses it to recognise the first run.
        if (last == kJpegHeadersRead && in->decoding())
            h = 0;
        if (h == kJpegNeedOutput || h == 0xC14)
            h = 0;

        // Asked each time: the stream may change its frame within one call,
        // and the answer must not depend on where the caller's buffers end.
        const auto lossless = [&] { return in->frame && in->frame->lossless(); };
        const bool callerTransforms = (in->mode & kJpegCallerTransforms) != 0;
        std::uint16_t result = 0;
        // Each turn decodes until a request the caller must answer; a strip
        // of a scan whose pels are not yet full takes another turn.
        for (;;) {
            bool transformFirst = false;
            if (isPelRequest(h) && !callerTransforms && !lossless() && in->decoding()) {
                const C_SCAN_HDR* scan = in->scan;
                // With new pels for a waiting component, the inverse stage first delivers what is
                // already decoded. Not while the scan has output begun but is unfinished: then
                // decoding has to go on first.
                if (in->frame->waiting && !(scan && scan->outputFirst && !scan->finished))
                    transformFirst = true;
            }
            if (!transformFirst) {
                for (;;) {
                    // An encoder's pels first pass the forward stage.
                    if (!in->decoding() && isPelRequest(h) && !callerTransforms && !lossless()) {
                        const std::uint16_t rc = runForwardStage(*in, nullptr);
                        if (rc) {
                            result = rc;
                            break;
                        }
                    }
                    result = parse(*in, 0);
                    updateOutputLength(*in);
                    // Codes 1 to 14 mark stops along the stream at which nothing is needed from
                    // the caller, so they are passed over unless a stop after each scan was asked
                    // for.
                    if (result >= 1 && result <= 14 && result != kJpegHeadersRead && !(in->mode & kJpegStopAfterScan))
                        continue;
                    if (result == 0x500 || (result & 0xFF00) == 0x100) {
                        // On an encoder's first run the pels may have been attached by JPEGInit,
                        // with no coefficients made from them yet. Changing h sends the next turn
                        // through the forward stage; it also makes this test fail from then on, so
                        // a second shortage goes to the caller.
                        if (h == kJpegHeadersRead && !in->decoding() && !callerTransforms) {
                            h = kJpegNeedPels;   // the forward stage runs, then the scan again
                            continue;
                        }
                        // The scan coder's shortage of coefficients is turned into a request for
                        // pels, 0x103 becoming 0x203, so that isPelRequest recognises it here and
                        // on the next call.
                        result = result == 0x500 ? static_cast<std::uint16_t>(kJpegNeedPels) : static_cast<std::uint16_t>(result + 0x100);
                    }
                    break;
                }
            } else {
                result = h;
            }
            if (in->decoding() && !callerTransforms && !lossless() && (result == 0 || isPelRequest(result))) {
                result = runInverseStage(*in, nullptr);
                // A strip of the scan is in pels and the caller's buffer has
                // room for more: the scan goes on.
                if (isPelRequest(result) && in->frame->starved) {
                    // With h at 0 the next turn goes to parse for more of the scan instead of
                    // straight back to the inverse stage, which has used up what it had.
                    h = 0;
                    continue;
                }
            }
            break;
        }
        // The next call reads this as the request it has to answer, or as the end.
        in->lastCode = result;
        return result;
    });
}

QAN_EXPORT_C std::uint32_t JPEGSetParms(JpegHandle handle, std::uint32_t type, std::uint32_t byteLength,
                                        const std::uint16_t* values)
{
    Instance* in = instanceOf(handle);
    if (!in)
        return kBadHandle;
    return guarded(*in, [&]() -> std::uint32_t { return setParms(*in, type & 0xFFFF, byteLength & 0xFFFF, values); });
}

QAN_EXPORT_C std::uint32_t JPEGQuery(JpegHandle handle, std::uint32_t query, std::uint16_t* size, void* out)
{
    Instance* in = instanceOf(handle);
    if (!in)
        return kBadHandle;
    const FRAME_HDR* f = in->frame;
    // Until a frame header has been read there is nothing to report, whichever query is asked.
    if (!f || in->frameType == 0)
        return 0xC00;
    if (!size)
        return 0xC04;
    auto answer = [&](const void* data, std::uint16_t bytes) -> std::uint32_t {
        // The size needed is stored in either case, so a caller can ask with size 0, get 0xC02 and
        // the right size, and ask again. A null out with enough size gives 0xC03 instead.
        if (*size < bytes) {
            *size = bytes;
            return 0xC02;
        }
        *size = bytes;
        if (!out)
            return 0xC03;
        std::memcpy(out, data, bytes);
        return 0;
    };
    auto word = [&](std::uint16_t v) { return answer(&v, 2); };
    switch (query & 0xFFFF) {
    case 1:
        return word(f->samplesPerLine);
    case 2:
        // A frame may state 0 lines when its height is only given later in the stream, so 0 is
        // reported as not available.
        return f->lines ? word(f->lines) : 0xC00;
    case 3:
        return word(f->componentCount);
    case 4: {
        std::uint8_t ids[256];
        std::uint16_t n = 0;
        for (const COMP_DESCR* c = f->components; c && n < 255; c = c->next)
            ids[n++] = c->id;
        // Unlike the other queries, this one shortens its answer: with room for 2 ids and 3
        // components, the first 2 are copied and the size stays 2.
        const std::uint16_t room = std::min<std::uint16_t>(*size, n);
        if (!out) {
            *size = room;
            return 0xC03;
        }
        std::memcpy(out, ids, room);
        *size = room;
        return 0;
    }
    case 5: {
        const std::uint8_t t = f->type;
        return answer(&t, 1);
    }
    case 6:
        if (!(in->mode & kJpegPaletteOutput) || !in->decoding() || !in->palette)
            return 0xC00;
        return answer(in->palette, 768);
    case 7:
        return 0x1D21;
    case 8: {
        if (!f->precision)
            return 0xC00;
        const std::uint8_t p = f->precision;
        return answer(&p, 1);
    }
    case 9: {
        std::uint8_t data[4 * 256];
        std::uint16_t n = 0;
        for (const COMP_DESCR* c = f->components; c && n < 256; c = c->next) {
            // The list is walked to its end without stopping at a match, so the values come from
            // the last scan that contains the component. Components that no scan contains are left
            // out, and the answer may hold fewer than componentCount entries of four bytes.
            const C_SCAN_HDR* last = nullptr;
            for (const C_SCAN_HDR* s = f->scans; s; s = s->next)
                for (const SCCOMP_DESCR* sc = s->components; sc; sc = sc->next)
                    if (sc->component == c)
                        last = s;
            if (!last)
                continue;
            data[4 * n] = c->id;
            data[4 * n + 1] = last->ss;
            data[4 * n + 2] = last->se;
            data[4 * n + 3] = last->ahal;
            ++n;
        }
        return answer(data, static_cast<std::uint16_t>(4 * n));
    }
    case 10: {
        const std::uint32_t taken = in->takenFromInput;
        return answer(&taken, 4);
    }
    case 13:
        return word(f->vMax);
    case 14:
        return word(f->hMax);
    default:
        return 0xC01;
    }
}

// Reading clears nothing, so the same details can be fetched again until the next run. details
// must have room for the instance's whole array, and the message is null when none was set.
QAN_EXPORT_C std::uint32_t JPEGGetErr(JpegHandle handle, std::uint16_t* details, const char** message)
{
    Instance* in = instanceOf(handle);
    if (!in)
        return kBadHandle;
    if (details)
        std::memcpy(details, in->details, sizeof in->details);
    if (message)
        *message = in->message;
    return 0;
}

QAN_EXPORT_C std::uint32_t JPEGFree(JpegHandle handle)
{
    Instance* in = instanceOf(handle);
    if (!in)
        return kBadHandle;
    // The slot gives up the instance first; the records go next, while the instance that leads to
    // them still exists, and the instance itself last.
    plat::Slot<Instance>::fromId(handle).release();
    freeInstanceRecords(*in);
    delete in;
    return 0;
}

QAN_EXPORT_C std::uint32_t IDCTCalc(JpegHandle handle, Buf_Desc* pels)
{
    Instance* in = instanceOf(handle);
    if (!in)
        return kBadHandle;
    return guarded(*in, [&]() -> std::uint32_t {
        const std::uint16_t rc = runInverseStage(*in, pels);
        // When the caller drives the transforms, this result is the state the next JPEGRun
        // continues from. Otherwise JPEGRun's own code stays in place and the result is only
        // returned; a thrown failure is recorded in both cases.
        if (in->mode & kJpegCallerTransforms)
            in->lastCode = rc;
        return rc;
    });
}

QAN_EXPORT_C std::uint32_t FDCTCalc(JpegHandle handle, Buf_Desc* pels)
{
    Instance* in = instanceOf(handle);
    if (!in)
        return kBadHandle;
    // The result is only returned: lastCode keeps the request from JPEGRun, which the caller still
    // has to answer there, unless the stage throws.
    return guarded(*in, [&]() -> std::uint32_t { return runForwardStage(*in, pels); });
}
