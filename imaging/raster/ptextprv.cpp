// imaging/raster/ptextprv.cpp — the text data's reader and the font
// selection of a rendering.
//
// The reader works through a buffer of 1024 bytes; a chain's introducer or a
// control sequence cut by the buffer's end is carried to the buffer's start
// and completed from the source.

#include "imaging/raster/ptextprv.h"

#include "imaging/api/bytesrc.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/moparr.h"
#include "imaging/model/ptext.h"
#include "imaging/raster/ptextren.h"

#include <cstring>
#include <new>

#undef VEXA_UNIT
// Turns a text's byte source into drawn output through a pull loop: prepare resets the state, a
// font entry is copied into it, then drawText rewinds the source and calls nextItem until it gives
// length 0. Runs go to PTextRen::drawRun and sequences to dispatch. Each item is a pointer into
// the one read buffer, so it must be used before the next call moves or refills the bytes. The
// position in the stream lives in TextState, which lets nextItem resume where the last call
// stopped.
#define VEXA_UNIT "ptextprv"

namespace vexa {

namespace {

// An escape byte opens a chain only when the class byte follows it; 2B before any other byte is
// drawn as text.
constexpr std::uint8_t kEscape = 0x2B;
constexpr std::uint8_t kChainClass = 0xD3;

// Kept in streamState between calls. kAtEscape: the byte at bufferPosition is an escape not yet
// decided on. kInChain: a sequence's length byte comes next. kInText: the byte there is text, even
// if it is 2B.
enum : std::uint32_t {
    kBufferUsedUp = 0,
    kAtEscape = 1,
    kInChain = 2,
    kInText = 3,
    kAtEnd = 4,
};

Error badSequence(int line) { return makeError(kErrBadSequence, VEXA_UNIT, line); }

// Reads up to count bytes into at; the number read in got.
Error fill(PText& text, std::uint8_t* at, std::int32_t count, std::int32_t& got)
{
    got = 0;
    ByteSrc* source = text.textSource();
    // A missing source reads as the end of the data, not as an error, so such a text draws
    // nothing.
    if (!source || count <= 0)
        return 0;
    const Error e = source->read(at, count, got);
    // A nonzero result that isError does not count is dropped, so refill and carryOver stop their
    // callers for real errors only.
    if (isError(e))
        return VEXA_SITE(e);
    // A count out of range would push bufferCount past the bytes really there, so it is taken as
    // nothing read.
    if (got < 0 || got > count)
        got = 0;
    return 0;
}

// The first escape byte of the buffer from position from; -1 for none.
int findEscape(const TextState& s, std::uint16_t from)
{
    for (std::uint16_t i = from; i < s.bufferCount; ++i) {
        if (s.buffer[i] == kEscape)
            return i;
    }
    return -1;
}

// A fresh buffer from the source.
Error refill(PText& text, std::int32_t& got)
{
    // Whatever is still unread is lost, so this is called only when the buffer is finished or its
    // last two bytes are a recognised introducer.
    TextState& s = text.state();
    if (Error e = fill(text, s.buffer, PTextPrv::kReadBuffer, got))
        return e;
    s.bufferCount = static_cast<std::uint16_t>(got);
    s.bufferPosition = 0;
    return 0;
}

// Moves what is left of the buffer to its start and fills the rest.
Error carryOver(PText& text, std::int32_t& got)
{
    TextState& s = text.state();
    // With position 1020 of 1024, the 4 bytes left move to 0..3 and up to 1020 more are read
    // behind them. The two ranges may overlap, hence memmove.
    const std::uint16_t left = static_cast<std::uint16_t>(s.bufferCount - s.bufferPosition);
    std::memmove(s.buffer, s.buffer + s.bufferPosition, left);
    s.bufferPosition = 0;
    s.bufferCount = left;
    if (Error e = fill(text, s.buffer + left, PTextPrv::kReadBuffer - left, got))
        return e;
    s.bufferCount = static_cast<std::uint16_t>(left + got);
    return 0;
}

} // namespace

namespace PTextPrv {

Error prepare(PText& text)
{
    // Without a metaobject the source becomes null, and the later steps then find no text and no
    // fonts.
    PTextMetaobj* meta = text.metaobject();
    text.textSource() = meta ? meta->text() : nullptr;
    if (!text.drawing()) {
        text.drawing() = new (std::nothrow) TextDrawing();
        if (!text.drawing())
            return VEXA_ERROR(kErrNoMemory);
    }
    TextDrawing& d = *text.drawing();
    // The measured width outlives the reset because drawRun compares the character step with it.
    const std::int32_t widthOfW = d.widthOfW;
    d = TextDrawing();
    d.widthOfW = widthOfW;
    TextState& s = text.state();
    // createProportional allocates this table only when the pointer is null; losing the pointer in
    // the reset would leak the table.
    std::int32_t* widths = s.charWidths;   // stays with the object
    s = TextState();
    s.charWidths = widths;
    std::int32_t width = 0, height = 0;
    text.querySize(width, height);
    s.textArea = Rect{0, width, 0, height};
    return 0;
}

void applyFontEntry(PText& text, const FontEntry& entry)
{
    // Only the state changes here. drawRun makes a new font only while fontValid is 0, so a change
    // in mid-text takes effect once that flag is cleared.
    TextState& s = text.state();
    s.underline = entry.attributes & 0x40;
    s.italic = entry.attributes & 0x80;
    s.bit10 = entry.attributes & 0x10;
    s.bold = entry.attributes & 0x08;
    s.bit04 = entry.attributes & 0x04;
    s.bit02 = entry.attributes & 0x02;
    s.weightClass = static_cast<std::uint8_t>(entry.weightClass & 0xFF);
    s.rotation = static_cast<std::int16_t>(entry.rotation);
    s.typefaceKind = entry.typefaceKind;
    s.codePage = entry.codePage;
    // Remembered apart from codePage, because drawing a run replaces a euro page number by its
    // base page.
    s.euroCodePage = entry.codePage >= 1140 && entry.codePage <= 1148 ? 1 : 0;
    s.charSet = static_cast<std::int16_t>(entry.characterSet);
    s.charIncrement = entry.increment;
    // An entry without a height gets one from its increment: 144 gives 240 for kind 0 and 432 for
    // the others. For kinds 3 and 4 createFont divides by 3 again, which brings 432 back to 144.
    if (entry.verticalSize != 0)
        s.verticalSize = static_cast<std::int16_t>(entry.verticalSize);
    else if (entry.typefaceKind == 0)
        s.verticalSize = static_cast<std::int16_t>(std::uint32_t{entry.increment} * 5 / 3);
    else
        s.verticalSize = static_cast<std::int16_t>(std::uint32_t{entry.increment} * 3);
}

void selectFont(PText& text)
{
    PTextMetaobj* meta = text.metaobject();
    PtrList* fonts = meta ? meta->fonts() : nullptr;
    if (!fonts || fonts->count() == 0)
        return;
    // With no list, an empty list or a null first entry the state keeps the defaults from prepare.
    if (const auto* entry = static_cast<const FontEntry*>(fonts->at(0)))
        applyFontEntry(text, *entry);
}

void selectFontById(PText& text)
{
    PTextMetaobj* meta = text.metaobject();
    PtrList* fonts = meta ? meta->fonts() : nullptr;
    if (!fonts)
        return;
    // An id that is not in the list leaves the current font settings as they are.
    if (const auto* entry = static_cast<const FontEntry*>(FindRecordById(*fonts, text.state().localFontId)))
        applyFontEntry(text, *entry);
}

Error nextItem(PText& text, std::uint16_t& length, int& kind)
{
    TextState& s = text.state();
    length = 0;
    kind = kItemRun;
    if (!s.buffer)
        return VEXA_ERROR(kErrBadValue);
    // Each pass either returns an item or changes the state or buffer and looks again, so a caller
    // never gets an empty item before the end.
    for (;;) {
        switch (s.streamState) {
        case kBufferUsedUp: {
            std::int32_t got = 0;
            if (Error e = refill(text, got))
                return e;
            if (got == 0) {
                s.streamState = kAtEnd;
                return 0;
            }
            // An escape at 0 yields no text before it, so it is decided at once. If none is found
            // the whole buffer is one run and the state stays, so the next call refills.
            const int at = findEscape(s, 0);
            if (at == 0) {
                s.streamState = kAtEscape;
                continue;
            }
            s.item = s.buffer;
            if (at > 0) {
                length = static_cast<std::uint16_t>(at);
                s.bufferPosition = static_cast<std::uint16_t>(at);
                s.streamState = kAtEscape;
            } else {
                length = s.bufferCount;
                s.bufferPosition = s.bufferCount;
            }
            return 0;
        }
        case kAtEscape: {
            const int left = s.bufferCount - s.bufferPosition;
            if (left <= 0) {
                s.streamState = kBufferUsedUp;
                continue;
            }
            if (left > 2) {
                if (s.buffer[s.bufferPosition + 1] == kChainClass) {
                    s.bufferPosition = static_cast<std::uint16_t>(s.bufferPosition + 2);
                    s.streamState = kInChain;
                } else {
                    // The position stays on the escape, which becomes the first byte of the run.
                    s.streamState = kInText;
                }
                continue;
            }
            if (left == 2) {
                if (s.buffer[s.bufferPosition + 1] != kChainClass) {
                    s.streamState = kInText;
                    continue;
                }
                std::int32_t got = 0;
                // The introducer is the buffer's last two bytes and is no longer needed, so the
                // buffer may be replaced. Data that ends right after 2B D3 is an error.
                if (Error e = refill(text, got))
                    return e;
                if (got == 0)
                    return badSequence(__LINE__);
                s.streamState = kInChain;
                continue;
            }
            // The escape is the buffer's last byte: it goes to the start and
            // what follows it is read behind it.
            std::int32_t got = 0;
            if (Error e = carryOver(text, got))
                return e;
            if (got == 0)
                return badSequence(__LINE__);
            continue;
        }
        case kInChain: {
            if (s.bufferPosition >= s.bufferCount) {
                std::int32_t got = 0;
                if (Error e = refill(text, got))
                    return e;
                // Data that ends after a complete sequence of odd type is accepted as the end of
                // the text.
                if (got == 0) {
                    s.streamState = kAtEnd;
                    return 0;
                }
            }
            const std::uint8_t size = s.buffer[s.bufferPosition];
            // The length counts itself and the type byte, so 2 is the smallest; a 0 would also
            // keep the position from moving.
            if (size < 2)
                return badSequence(__LINE__);
            // A sequence cut by the buffer's end is completed from the source.
            while (s.bufferCount - s.bufferPosition < size) {
                std::int32_t got = 0;
                if (Error e = carryOver(text, got))
                    return e;
                if (got == 0)
                    return badSequence(__LINE__);
            }
            const std::uint8_t type = s.buffer[s.bufferPosition + 1];
            if (type == 0xFF)
                return badSequence(__LINE__);
            s.item = s.buffer + s.bufferPosition;
            length = size;
            kind = kItemSequence;
            s.bufferPosition = static_cast<std::uint16_t>(s.bufferPosition + size);
            // An odd type leaves the state in the chain, so the next call reads another length
            // byte without an introducer.
            if ((type & 1) == 0) {
                if (s.bufferPosition >= s.bufferCount)
                    s.streamState = kBufferUsedUp;
                else
                    s.streamState = s.buffer[s.bufferPosition] == kEscape ? kAtEscape : kInText;
            }
            return 0;
        }
        case kInText: {
            const int left = s.bufferCount - s.bufferPosition;
            if (left <= 0) {
                s.streamState = kBufferUsedUp;
                continue;
            }
            s.item = s.buffer + s.bufferPosition;
            if (left == 1) {
                length = 1;
                s.bufferPosition = s.bufferCount;
                s.streamState = kBufferUsedUp;
                return 0;
            }
            // The search starts one byte on, since the current byte is already known to be text. A
            // hit is therefore never 0, and a 2B that opens the run does not end it.
            const int at = findEscape(s, static_cast<std::uint16_t>(s.bufferPosition + 1));
            if (at > 0) {
                length = static_cast<std::uint16_t>(at - s.bufferPosition);
                s.bufferPosition = static_cast<std::uint16_t>(at);
                s.streamState = kAtEscape;
            } else {
                length = static_cast<std::uint16_t>(left);
                s.bufferPosition = s.bufferCount;
                s.streamState = kBufferUsedUp;
            }
            return 0;
        }
        case kAtEnd: return 0;
        default: return VEXA_ERROR(kErrBadValue);
        }
    }
}

Error drawText(PText& text)
{
    TextState& s = text.state();
    // The source may have been read before, so each drawing starts from its first byte.
    if (ByteSrc* source = text.textSource()) {
        std::int32_t at = 0;
        if (Error e = source->seek(0, 0, at); isError(e))
            return VEXA_SITE(e);
    }
    s.buffer = new (std::nothrow) std::uint8_t[kReadBuffer];
    if (!s.buffer)
        return VEXA_ERROR(kErrNoMemory);
    s.streamState = kBufferUsedUp;
    s.bufferCount = s.bufferPosition = 0;
    Error chain = 0;
    for (;;) {
        std::uint16_t length = 0;
        int kind = kItemRun;
        // Length 0 marks the end; a failure is kept in chain, and the loop is left by break so
        // that the buffer is still freed.
        if (VEXA_PASS(chain, nextItem(text, length, kind)) || length == 0)
            break;
        const Error e = kind == kItemRun ? PTextRen::drawRun(text, s.item, length) : dispatch(text);
        if (VEXA_PASS(chain, e))
            break;
    }
    delete[] s.buffer;
    // nextItem refuses to work without a buffer, and item pointed into the freed one.
    s.buffer = nullptr;
    s.item = nullptr;
    return chain;
}

} // namespace PTextPrv

} // namespace vexa
