// imaging/datastreams/ppds/ppdswrite.cpp — the converter's writer: PTOCA
// control sequences and transparent text into the page's text buffer, line
// and page breaks, the local fonts, and the metaobjects of every finished
// page stored in the parser's table.
//
// The text of a page is written once and never moved by a patch: the length
// of an open TRN and of an open underline rule are placeholders filled in
// when the run or the rule ends. The buffer grows when a page needs more
// than its first 66,560 bytes.

#include "imaging/datastreams/ppds/ppdsconv.h"

#include "imaging/api/bytesrc.h"
#include "imaging/datastreams/dsskel.h"
#include "imaging/foundation/map.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/moparr.h"

#include <algorithm>
#include <cstring>
#include <new>

#undef VEXA_UNIT
#define VEXA_UNIT "pp2ptfmt"

namespace vexa::ppds {

namespace {

constexpr std::uint32_t kMaxTransparent = 255;   // a TRN's length byte

NLStr defaultName() { return NLStr("", 850); }

Resolution perInch() { return Resolution(1440.0, kUnitInch); }

// Height and width a page's font entry gets for a proportional face, by the
// width the table gave it.
void proportionalSize(std::uint16_t fgid, std::uint16_t width, std::uint16_t& height, std::uint16_t& increment)
{
    // Ids from 2308 up take the Times columns, lower ones the Helvetica columns. storePage calls
    // this only for ids 2304 to 2311, so the split falls in the middle of that range.
    const bool times = fgid >= 2308;
    struct Row {
        std::uint16_t width, helveticaHeight, helveticaWidth, timesHeight, timesWidth;
    };
    static constexpr Row kRows[] = {{96, 126, 94, 126, 94},   {115, 126, 94, 126, 94},  {144, 157, 110, 157, 110},
                                    {169, 235, 144, 235, 141}, {221, 282, 177, 251, 157}, {288, 298, 240, 282, 219}};
    // Only exact widths match: id 2305 with width 144 gives height 157 and increment 110, while
    // width 145 finds no row and falls through to the formula below.
    for (const Row& r : kRows)
        if (r.width == width) {
            height = times ? r.timesHeight : r.helveticaHeight;
            increment = times ? r.timesWidth : r.helveticaWidth;
            return;
        }
    // Three times the width, rounded up to an even number: width 101 gives 303 and so 304, width
    // 100 stays at 300.
    height = static_cast<std::uint16_t>((3 * width + 1) & ~1u);
    increment = width;
}

} // namespace

// Makes room for more bytes behind textLength_ and fails while there is no buffer. Growing moves
// the block, so places in the text are kept as offsets (transparentLength_, underlinePlace_); a
// pointer into text_ must not be held across a call.
bool Converter::reserve(std::uint32_t more)
{
    if (!text_)
        return false;
    if (textLength_ + more <= textCapacity_)
        return true;
    // Doubling keeps copies rare, and the real need wins when it is larger: 66,560 bytes normally
    // become 133,120. The limit matches the signed 32-bit length that storePage hands to BuffSrc.
    std::uint64_t grown = std::max<std::uint64_t>(std::uint64_t{textCapacity_} * 2, textLength_ + more);
    if (grown > 0x7FFFFFFF)
        return false;
    void* block = nullptr;
    if (vexamem_Allocate(static_cast<std::uint32_t>(grown), &block, __LINE__, VEXA_UNIT) || !block)
        return false;
    // The old block is released only once the new one exists and is filled, so a failed allocation
    // leaves the page's text as it was.
    std::memcpy(block, text_, textLength_);
    void* old = text_;
    vexamem_Free(&old, __LINE__, VEXA_UNIT);
    text_ = static_cast<std::uint8_t*>(block);
    textCapacity_ = static_cast<std::uint32_t>(grown);
    return true;
}

void Converter::appendByte(std::uint8_t byte)
{
    if (reserve(1))
        text_[textLength_++] = byte;
}

namespace {

// Builds one complete sequence and returns its size. The length byte counts itself, the type and
// the parameters: a 16-bit value gives 2B D3 04, the type and two bytes, six in all. Parameters
// are cut at four, which is what lets callers use an 8-byte array; a null pointer means none.
std::uint32_t encode(std::uint8_t* out, std::uint8_t type, const std::uint8_t* parameters, std::uint32_t count)
{
    count = parameters ? std::min<std::uint32_t>(count, 4) : 0;
    out[0] = 0x2B;
    out[1] = 0xD3;
    out[2] = static_cast<std::uint8_t>(2 + count);
    out[3] = type;
    if (count)
        std::memcpy(out + 4, parameters, count);
    return 4 + count;
}

// High byte first, as PTOCA wants it. Negative values keep their two's complement form: -2 becomes
// FF FE.
void be16(std::uint8_t* out, std::int32_t value)
{
    const auto v = static_cast<std::uint16_t>(value);
    out[0] = static_cast<std::uint8_t>(v >> 8);
    out[1] = static_cast<std::uint8_t>(v);
}

} // namespace

// The commands' sequences go through the writer, which closes an open TRN
// first and starts a new text object where the sequence broke the page.
std::uint16_t Converter::put(std::uint8_t type, const std::uint8_t* parameters, std::uint32_t count)
{
    std::uint8_t bytes[8];
    return write(0, bytes, encode(bytes, type, parameters, count));
}

std::uint16_t Converter::put16(std::uint8_t type, std::int32_t value)
{
    std::uint8_t parameters[2];
    be16(parameters, value);
    return put(type, parameters, 2);
}

// The writer's own sequences, inside one write.
void Converter::emit(std::uint8_t type, const std::uint8_t* parameters, std::uint32_t count)
{
    // Goes straight to sequence(), so the newObject_ and wrapped_ flags that write() clears
    // survive, and afterWrite() does not run again inside itself. An open TRN is not closed here;
    // the caller must have done that, or the sequence would be counted as text.
    std::uint8_t bytes[8];
    sequence(bytes, encode(bytes, type, parameters, count));
}

void Converter::emit16(std::uint8_t type, std::int32_t value)
{
    std::uint8_t parameters[2];
    be16(parameters, value);
    emit(type, parameters, 2);
}

// Fills in the length byte, which counts itself, the type byte and the text. With the length byte
// at offset 102 and five characters, textLength_ is 109 and the byte becomes 7. Does nothing when
// no run is open.
void Converter::closeTransparent()
{
    if (!transparentOpen_)
        return;
    if (text_)
        text_[transparentLength_] = static_cast<std::uint8_t>(textLength_ - transparentLength_);
    transparentOpen_ = false;
}

// Reserves the four header bytes at once and remembers where the length byte stands. If there is
// no room, transparentOpen_ stays false.
void Converter::openTransparent()
{
    if (!reserve(4))
        return;
    text_[textLength_++] = 0x2B;
    text_[textLength_++] = 0xD3;
    transparentLength_ = textLength_;
    text_[textLength_++] = 0;
    text_[textLength_++] = kTRN;
    transparentOpen_ = true;
}

// Overwrites the length of the most recent DIR, once: underlinePlaced_ is cleared afterwards, so a
// second call changes nothing until another DIR is written. The value is limited to plus or minus
// kMaxPosition before it is cut to 16 bits.
void Converter::patchRule(std::int32_t length)
{
    if (!underlinePlaced_ || !text_)
        return;
    const auto v = static_cast<std::uint16_t>(std::clamp(length, -kMaxPosition, kMaxPosition));
    text_[underlinePlace_] = static_cast<std::uint8_t>(v >> 8);
    text_[underlinePlace_ + 1] = static_cast<std::uint8_t>(v);
    underlinePlaced_ = false;
}

// Ends the rule at the current position but leaves underline_ set, so that afterWrite() can
// continue the underline on the next page.
void Converter::closeUnderline()
{
    if (underline_)
        patchRule(i_ - underlineStart_);
}

// Starts a rule at the current position with a provisional length up to the right margin;
// patchRule() later replaces it with the length really covered.
void Converter::restartUnderline()
{
    if (!underline_)
        return;
    underlineStart_ = i_;
    put16(kDIR, rightMargin_ - i_);
}

std::uint16_t Converter::newTextBuffer()
{
    // Both flags refer to offsets in the previous page's text, so they must be dropped before the
    // buffer is reused or replaced.
    transparentOpen_ = false;
    underlinePlaced_ = false;
    if (text_) {
        // A page that held only its prologue was not stored: its buffer serves again.
        textLength_ = 0;
        return 0;
    }
    void* block = nullptr;
    if (vexamem_Allocate(kTextBufferBytes, &block, __LINE__, VEXA_UNIT) || !block) {
        makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        return kStatusWriterNoMemory;
    }
    text_ = static_cast<std::uint8_t*>(block);
    textLength_ = 0;
    textCapacity_ = kTextBufferBytes;
    transparentOpen_ = false;
    underlinePlaced_ = false;
    return 0;
}

// Writes what each page's text starts with: font, optional frame, margins and start position.
// Every emit ends in the bottom margin test of sequence(), so b_ must already stand on the new
// page when this is called.
std::uint16_t Converter::prologue()
{
    std::uint16_t status = 0;
    std::uint8_t id = 0;
    if (std::uint16_t s = localFont(font_, id)) {
        makeWarning(1107, VEXA_UNIT, __LINE__, s);
        status = std::max(status, s);
    }
    emit(kSCFL, &id, 1);
    // The frame is drawn only when there is space between edge and text on all four sides.
    if (frame_ && leftEdge_ + 1 < leftMargin_ && rightMargin_ < pageWidth_ - 1 && topEdge_ + 1 < firstBaseline_ &&
        bottomMargin_ < pageLength_ - 1) {
        // Each side lies halfway between the page edge and the text. With a page width of 12240
        // and a right margin of 10800, x1 is 12240 - 1440 / 2 = 11520.
        const std::int32_t y0 = (firstBaseline_ - topEdge_) / 2, x0 = (leftMargin_ - leftEdge_) / 2;
        const std::int32_t x1 = pageWidth_ - (pageWidth_ - rightMargin_) / 2;
        const std::int32_t y1 = pageLength_ - (pageLength_ - bottomMargin_) / 2;
        // PTOCA rules leave the current position where it was, so the top and left sides both
        // start from (x0, y0) without a new move. The right side then needs only a new inline
        // position.
        emit16(kAMB, y0);
        emit16(kAMI, x0);
        emit16(kDIR, x1 - x0);
        emit16(kDBR, y1 - y0);
        emit16(kAMI, x1);
        emit16(kDBR, y1 - y0);
        emit16(kAMB, y1);
        emit16(kAMI, x0);
        emit16(kDIR, x1 - x0);
    }
    emit16(kSIM, leftMargin_);
    emit16(kSBI, lineSpacing_);
    emit16(kAMI, leftMargin_);
    emit16(kAMB, firstBaseline_);
    // pageBreak() compares against this mark to tell a page with content from one that holds only
    // its prologue, so it must be set after the last prologue sequence.
    prologueLength_ = textLength_;
    return status;
}

// Applies a requested orientation, which has to wait for a new page because storePage() describes
// the finished one with pageWidth_ and pageLength_. Margins that no longer fit are reset, and the
// highest status among the corrections is kept.
void Converter::turnPage(std::uint16_t& status)
{
    if (requestedOrientation_ == orientation_ || envelope_)
        return;
    orientation_ = requestedOrientation_;
    // The bottom margin keeps its distance from the page end. On a 12240 by 15840 page with
    // bottomMargin_ 14400 the distance is 1440, so after the swap it becomes 12240 - 1440 = 10800.
    const std::int32_t fromEnd = pageLength_ - bottomMargin_;
    std::swap(pageWidth_, pageLength_);
    if (pageLength_ - fromEnd < 0 || pageLength_ - fromEnd > pageLength_) {
        bottomMargin_ = pageLength_;
        status = std::max<std::uint16_t>(status, 7);
    } else {
        bottomMargin_ = pageLength_ - fromEnd;
    }
    // The left margin is settled before the right one is compared with it, just as the bottom
    // margin above is settled before the first baseline is tested.
    if (leftMargin_ > pageWidth_) {
        leftMargin_ = 0;
        status = std::max<std::uint16_t>(status, 6);
    }
    if (rightMargin_ > pageWidth_ || rightMargin_ <= leftMargin_) {
        rightMargin_ = pageWidth_;
        status = std::max<std::uint16_t>(status, 5);
    }
    if (firstBaseline_ > bottomMargin_) {
        firstBaseline_ = 0;
        status = std::max<std::uint16_t>(status, 4);
    }
}

// Keeps the metaobject in the parser's table and moves on to the next slot.
Error Converter::store(Metaobj* metaobject)
{
    if (Error e = parser_->storePage(metaobject); isError(e))
        return e;
    std::int32_t position = 0;
    return parser_->seekPage(1, kSeekCurrent, position);
}

// Stores one finished page as four metaobjects in a fixed order: page, area, text with its fonts,
// and the end marker. On success text_ is null, so newTextBuffer() has to run before anything more
// is written.
std::uint16_t Converter::storePage()
{
    const auto width = pageWidth_, length = pageLength_;
    if (isError(store(new PageMetaobj(defaultName(), width, length, perInch(), perInch(), 0, nullptr, 0))))
        return kStatusWriterNoMemory;
    AreaValues area;
    area.xResolution = perInch();
    area.yResolution = perInch();
    area.width = width;
    area.height = length;
    area.sizeKnown = 1;
    if (isError(store(new AreaMetaobj(area))))
        return kStatusWriterNoMemory;

    PtrList fonts;
    // Local ids are taken as filled without gaps from 16 up: the first slot with fontIndex 0 ends
    // the list.
    for (std::size_t id = 16; id <= 253; ++id) {
        LocalFont& local = localFonts_[id];
        if (local.fontIndex == 0)
            break;
        void* block = nullptr;
        // The entry is built in vexamem memory, so it is given back with vexamem_Free and not with
        // delete when the list does not accept it.
        if (vexamem_Allocate(sizeof(FontEntry), &block, __LINE__, VEXA_UNIT) || !block)
            return kStatusWriterNoMemory;
        auto* entry = new (block) FontEntry();
        entry->localId = static_cast<std::int16_t>(id);
        entry->characterSet = local.characterSet;
        entry->codePage = local.codePage;
        std::uint16_t fgid = local.fgid;
        entry->nominalIncrement = local.width;
        entry->increment = local.width;
        // Ids 2304 to 2311 get their size from the table; 416, 420, 424, 428 and 53559 pass
        // unchanged, and any other id is replaced by 416. The tests below rely on no other id
        // being left.
        if (fgid >= 2304 && fgid <= 2311)
            proportionalSize(fgid, local.width, entry->verticalSize, entry->increment);
        else if (fgid != 416 && fgid != 420 && fgid != 424 && fgid != 428 && fgid != 53559)
            fgid = 416;
        entry->typeface = fgid;
        entry->nominalIncrement = entry->increment;
        entry->weightClass = 5;
        entry->typefaceKind = fgid >= 416 && fgid <= 428 ? 0 : fgid <= 2307 ? 1 : fgid <= 2311 ? 2 : 3;
        // Position of the face within its family of four, used as index into kAttributes: 424
        // gives (424 - 416) / 4 = 2 and so 128, 2309 gives 5 % 4 = 1 and so 8. Id 53559 gives -1
        // and attribute 0.
        const int step = fgid >= 416 && fgid <= 428 ? (fgid - 416) / 4 : fgid >= 2304 && fgid <= 2311 ? (fgid - 2304) % 4 : -1;
        static constexpr std::uint8_t kAttributes[4] = {0, 8, 128, 136};
        entry->attributes = step >= 0 ? kAttributes[step] : 0;
        if (isError(fonts.append(entry))) {
            vexamem_Free(&block, __LINE__, VEXA_UNIT);
            return kStatusWriterNoMemory;
        }
        // Emptying the slot keeps this page's fonts out of the next page's list.
        local = LocalFont{};
    }
    // The length byte must be patched while text_ still belongs to the writer.
    closeTransparent();
    auto* source = new BuffSrc(text_, static_cast<std::int32_t>(textLength_), true);
    text_ = nullptr;   // the source has it, also when it failed
    textLength_ = textCapacity_ = 0;
    // The rule's place went away with the buffer, so an underline has to be closed before the page
    // is stored, not after.
    underlinePlaced_ = false;
    if (!source)
        return kStatusWriterNoMemory;
    source->setComplete();   // the page's text is whole
    auto* text = new PTextMetaobj(defaultName(), source, &fonts, width, length, perInch(), perInch());
    if (!text) {
        delete source;
        return kStatusWriterNoMemory;
    }
    if (isError(store(text)))
        return kStatusWriterNoMemory;
    if (isError(store(new EndDocMetaobj(0))))   // closes the page
        return kStatusWriterNoMemory;
    return 0;
}

// Stores the current page if it holds more than its prologue, so a break on an empty page adds no
// blank one. The caller resets the position and starts the new text object.
std::uint16_t Converter::pageBreak()
{
    std::uint16_t status = 0;
    if (text_ && textLength_ > prologueLength_) {
        status = storePage();
        if (status) {
            makeWarning(1107, VEXA_UNIT, __LINE__, status);
            return status;
        }
    }
    if (endRequested_) {
        if (isError(store(new EndDocMetaobj(0))))   // closes the document
            return kStatusWriterNoMemory;
        endRequested_ = false;
    }
    return status;
}

// Appends one encoded sequence and follows its effect on the position. Only BLN moves i_ and b_
// here. If the baseline is below the bottom margin, the page is stored and newObject_ asks
// afterWrite() for a new one.
std::uint16_t Converter::sequence(const std::uint8_t* data, std::uint32_t length)
{
    if (!reserve(length))
        return kStatusWriterNoMemory;
    const std::uint8_t type = length > 3 ? data[3] : 0;
    // The length field follows the four header bytes: a DIR written at offset 200 has it at 204.
    // Each DIR replaces the remembered place, the frame's included, so an underline's own DIR must
    // be the latest one when it is patched.
    if (type == kDIR && length >= 6) {
        underlinePlace_ = textLength_ + 4;
        underlinePlaced_ = true;
    }
    std::memcpy(text_ + textLength_, data, length);
    textLength_ += length;
    if (type == kBLN) {
        // The rule is measured before i_ goes back to the margin. wrapped_ then tells afterWrite()
        // to open another rule on the new line.
        if (underline_) {
            patchRule(i_ - underlineStart_);
            underlineStart_ = leftMargin_;
            wrapped_ = true;
        }
        i_ = leftMargin_;
        b_ = std::min(b_ + lineSpacing_, kMaxPosition);
    }
    // The test is strict, so a line exactly on the margin still belongs to the page. With a margin
    // of 14400 and spacing of 240, the line change from 14400 to 14640 breaks it.
    if (b_ > bottomMargin_) {
        const std::uint16_t status = pageBreak();
        if (status >= kStatusFatal)
            return status;
        i_ = leftMargin_;
        b_ = firstBaseline_;
        newObject_ = true;
        return status;
    }
    return 0;
}

// Adds a character to the open TRN, or wraps first when the line is full. A character that starts
// exactly on the right margin still fits, provided it is inside the page width. Without a wrap, i_
// is not moved here.
std::uint16_t Converter::character(const std::uint8_t* data, std::uint32_t length)
{
    if (i_ <= rightMargin_ && i_ < pageWidth_) {
        for (std::uint32_t k = 0; k < length; ++k) {
            if (!transparentOpen_)
                openTransparent();
            appendByte(data[k]);
            // A full run is closed at once and the next byte opens another. The length byte counts
            // two header bytes, so a run carries at most 253 bytes of text.
            if (transparentOpen_ && textLength_ - transparentLength_ >= kMaxTransparent)
                closeTransparent();
        }
        return text_ ? 0 : kStatusWriterNoMemory;
    }
    // The line overflows: the rule covers what the line holds, up to where
    // the character would have stood.
    wrapped_ = true;
    if (underline_)
        patchRule(i_ - lastAdvance_ - underlineStart_);
    closeTransparent();
    const std::uint8_t bln[4] = {0x2B, 0xD3, 0x02, kBLN};
    const bool underlined = underline_;
    underline_ = false;   // the rule was closed; the line change keeps it so
    std::uint16_t status = sequence(bln, 4);
    // Double height needs a second line change, unless the first one already led to a new page.
    if (doubleHeight_ && !newObject_)
        status = std::max(status, sequence(bln, 4));
    underline_ = underlined;
    if (status >= kStatusFatal)
        return status;
    if (newObject_) {
        // Past the bottom margin: the character opens the next page.
        pending_ = data[0];
        return status;
    }
    if (underline_) {
        underlineStart_ = i_;
        emit16(kDIR, rightMargin_ - i_);
    }
    openTransparent();
    for (std::uint32_t k = 0; k < length; ++k)
        appendByte(data[k]);
    i_ += doubleByteAdvance_;
    // wrapped_ is set, so afterWrite() will add a DIR for the characters that follow. This run and
    // its rule must therefore be finished first.
    if (underline_) {
        closeTransparent();
        patchRule(i_ - underlineStart_);
    }
    return status;
}

// Completes a write after a page break or line wrap. The order matters: buffer, orientation,
// prologue, underline, then the held-back character, because the prologue uses the turned page's
// margins and sets the position where rule and character begin.
std::uint16_t Converter::afterWrite(std::uint16_t status)
{
    if (status >= kStatusFatal)
        return status;
    const bool started = newObject_;
    if (newObject_) {
        if (newTextBuffer())
            return kStatusWriterNoMemory;
        turnPage(status);
        const std::uint16_t s = prologue();
        if (s == 200)
            return kStatusNoLocalFont;
        status = std::max(status, s);
    }
    if (underline_ && (started || wrapped_)) {
        underlineStart_ = i_;
        emit16(kDIR, rightMargin_ - i_);
    }
    // pending_ is -1 when nothing is held back. The run stays open so that following characters
    // can join it.
    if (started && pending_ >= 0) {
        openTransparent();
        appendByte(static_cast<std::uint8_t>(pending_));
        i_ += doubleByteAdvance_;
        pending_ = -1;
    }
    newObject_ = false;
    wrapped_ = false;
    return text_ ? status : static_cast<std::uint16_t>(kStatusWriterNoMemory);
}

// Single entry for all output: kind 0 is a sequence, 1 the start, 2 the end of the stream, 3 a
// page break and 4 a character. The two flags describe this call only, so they are cleared first.
std::uint16_t Converter::write(int kind, const std::uint8_t* data, std::uint32_t length)
{
    newObject_ = false;
    wrapped_ = false;
    if (kind < 0 || kind > 4)
        return kStatusBadWriteKind;
    // Characters are left out here because successive ones share a run.
    if (kind == 0 || kind == 2 || kind == 3)
        closeTransparent();
    std::uint16_t status = 0;
    switch (kind) {
    case 0:
        if (!text_)
            return kStatusWriterNoMemory;
        status = sequence(data, length);
        break;
    case 1: {
        begun_ = true;
        if (newTextBuffer())
            return kStatusWriterNoMemory;
        // Only status 200 stops the start; a failure of computeWidths() is reported as 140 and the
        // document is still stored, ahead of its pages.
        if (std::uint16_t s = prologue(); s == 200)
            return kStatusNoLocalFont;
        if (computeWidths() != 0)
            status = 140;
        if (isError(store(new DocMetaobj(defaultName(), nullptr, 0))))
            return kStatusWriterNoMemory;
        return status;
    }
    case 2:
        if (begun_) {
            // Set before pageBreak(), which then closes the document right after its last page.
            // Without a start there is no document to close, and only the end of the stream is
            // stored.
            endRequested_ = true;
            closeUnderline();
            status = pageBreak();
            if (status >= kStatusFatal)
                return status;
        }
        if (isError(store(new EndMetaobj(0))))   // the end of the stream
            return kStatusWriterNoMemory;
        return status;
    case 3:
        // The underline must get its length while the page's buffer is still here; storing the
        // page forgets the place.
        closeUnderline();
        if (std::uint16_t s = pageBreak()) {
            makeWarning(1107, VEXA_UNIT, __LINE__, s);
            if (s >= kStatusFatal)
                return s;
        }
        i_ = leftMargin_;
        b_ = firstBaseline_;
        newObject_ = true;
        break;
    case 4:
        if (!text_)
            return kStatusWriterNoMemory;
        status = character(data, length);
        break;
    }
    return afterWrite(status);
}

} // namespace vexa::ppds
