// imaging/raster/ptextren.cpp — presentation text through the platform's
// text context.

#include "imaging/raster/ptextren.h"

#include "imaging/api/bedsem.h"
#include "imaging/api/codepage.h"
#include "imaging/foundation/numbers.h"
#include "imaging/model/ptext.h"
#include "platform/environment.h"
#include "platform/locale.h"
#include "platform/textdc.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#undef VEXA_UNIT
// Draws text runs and rules into a bitmap held by a platform text context and hands its bits back.
// initialize chooses the process-wide face and character set; for a rendering, beginBitmap makes
// the context, the bitmap and the grid-to-pixel mapping, and endBitmap frees them. In between,
// drawRun makes a font when fontValid is 0, translates the run's bytes, draws them and moves the
// inline position. All of this works on the text's shared TextState, where createFont rescales the
// sizes in place, so the order of font selection, font creation and drawing matters.
#define VEXA_UNIT "ptextren"

namespace vexa {

namespace {

// The longest face name "VEXADBCSFONT" may give.
constexpr std::size_t kFaceCapacity = 50;
// Upper bound handed to Ration::approximate for the window and viewport extents.
constexpr std::int32_t kExtentLimit = 0x7FFF;

// Shared by all texts of the process: filled by initialize, emptied by terminate. The mutex is
// owned here and only lent out by textMutex.
struct Process {
    bool initialized = false;
    BedSem* mutex = nullptr;
    std::string face;
    std::int32_t charSet = 0;
};

Process& process()
{
    static Process p;
    return p;
}

// A variable that is set but empty counts as not set. The environment is read again at every call.
bool isSet(const char* name)
{
    const std::optional<std::string> v = plat::environmentVariable(name);
    return v && !v->empty();
}

struct Face {
    const char* name;
    int pitchAndFamily;
};

Face faceOf(std::uint32_t kind)
{
    switch (kind) {
    case 1: return {"Helvetica", 0x22};
    case 2: return {"Times New Roman", 0x12};
    case 3:
    // A null name makes createFont take the face that initialize chose for the process.
    case 4: return {nullptr, 0x31};
    default: return {"Courier New", 0x31};
    }
}

// Class 5 and unlisted classes give 400. Bold adds 300 but stops at 900: class 3 goes from 200 to
// 500, class 9 from 800 to 900.
int weightOf(const TextState& s)
{
    int weight = 400;
    switch (s.weightClass) {
    case 1:
    case 2: weight = 100; break;
    case 3: weight = 200; break;
    case 4: weight = 300; break;
    case 6: weight = 500; break;
    case 7: weight = 600; break;
    case 8: weight = 700; break;
    case 9: weight = 800; break;
    default: break;
    }
    return s.bold ? std::min(weight + 300, 900) : weight;
}

std::int32_t courierHeightFactor()
{
    const std::optional<std::string> v = plat::environmentVariable("VEXACOURIERHEIGHT");
    if (!v || v->empty())
        return 320;
    const long value = std::strtol(v->c_str(), nullptr, 10);
    // Text that is not a number reads as 0 and so becomes 110. The upper bound, 32767, keeps the
    // product with a 16-bit height in createFont within 32 bits.
    return static_cast<std::int32_t>(std::clamp<long>(value, 110, INT_MAX / 0x10000));
}

// Grid pixels to bitmap pixels, to the nearest.
std::int32_t toDevice(std::int64_t value, std::int32_t viewport, std::int32_t window)
{
    // The window is 0 until beginBitmap has set the extents; the value then passes unscaled
    // instead of dividing by zero.
    if (window == 0)
        return static_cast<std::int32_t>(value);
    // Halves round away from zero on both sides: with viewport 96 and window 1440, 10 becomes (960
    // + 720) / 1440 = 1 and -10 becomes -1.
    const std::int64_t p = value * viewport;
    const std::int64_t half = window / 2;
    return static_cast<std::int32_t>(p >= 0 ? (p + half) / window : -((-p + half) / window));
}

// Where the last replaced font goes back and the current one is deleted.
void dropFont(TextDrawing& d)
{
    // The font must be out of the context before it is deleted, so the earlier one is selected
    // first. previousFont is kept for the next exchange.
    if (d.font) {
        d.dc->selectFont(d.previousFont);
        d.dc->deleteFont(d.font);
        d.font = 0;
    }
}

Error useFont(TextDrawing& d, const plat::TextFont& request, TextState& s)
{
    dropFont(d);
    const plat::TextFontId font = d.dc->createFont(request);
    if (!font)
        return VEXA_ERROR(kErrNoMemory);
    const plat::TextFontId replaced = d.dc->selectFont(font);
    // Only the first exchange records the context's own font. dropFont puts that one back before
    // each later exchange.
    if (!d.previousFont)
        d.previousFont = replaced;
    d.font = font;
    s.fontValid = 1;
    return 0;
}

// The proportional faces, measured: the height from the increment and the
// widths of every byte.
Error createProportional(PText& text, TextDrawing& d)
{
    TextState& s = text.state();
    // A zero verticalSize skips the table and keeps the proportionalHeight that is already in the
    // state.
    if (s.verticalSize != 0) {
        static constexpr struct {
            std::uint16_t below;
            std::int16_t height;
        } kHeights[] = {{46, 120},  {52, 140},  {59, 160},  {66, 180},  {72, 200},  {79, 220},  {92, 240},
                        {106, 280}, {119, 320}, {132, 360}, {159, 400}, {199, 480}, {239, 600}};
        std::int16_t height = 720;
        // The first bound above the increment wins: 100 is below 106 and gives 280, and a
        // proportionalHeight of 280 * 1000 / 900 = 311. From 239 up the height stays 720, which
        // gives 800.
        for (const auto& h : kHeights) {
            if (s.charIncrement < h.below) {
                height = h.height;
                break;
            }
        }
        s.verticalSize = height;
        s.proportionalHeight = static_cast<std::uint16_t>(std::int32_t{height} * 1000 / 900);
    }
    plat::TextFont request;
    request.height = s.proportionalHeight;
    request.width = 0;
    request.weight = weightOf(s);
    request.italic = s.italic != 0;
    request.underline = s.underline != 0;
    request.charSet = 1;
    request.outPrecision = 7;
    request.clipPrecision = 0x30;
    request.quality = 1;
    const bool sans = s.typefaceKind == 1;
    request.face = sans ? "Arial" : "Times New Roman";
    request.pitchAndFamily = sans ? 0x24 : 0x14;
    if (Error e = useFont(d, request, s))
        return e;
    PTextRen::applySpacing(text);
    // The table belongs to the text and is reused for later fonts, so it is allocated once and
    // only overwritten below.
    if (!s.charWidths) {
        s.charWidths = new (std::nothrow) std::int32_t[256]();
        if (!s.charWidths)
            return VEXA_ERROR(kErrNoMemory);
    }
    // drawRun also sets the extra spacing to 0 before it justifies with these widths.
    d.dc->setCharacterExtra(0);
    int widths[256] = {};
    if (!d.dc->charWidths(0, 255, widths))
        return VEXA_ERROR(kErrNoMemory);
    // Copied only after the measurement succeeded, so a failure leaves the earlier widths in
    // place.
    std::copy(std::begin(widths), std::end(widths), s.charWidths);
    return 0;
}

// The OEM character set's bytes as the ANSI character set's, each byte the
// character it shows, or the nearest, or "?".
const std::array<std::uint8_t, 256>& oemToAnsi()
{
    // Built on the first call and shared from then on; the language makes this initialization run
    // once even with several threads.
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        iconv_t cd = iconv_open("CP1252//TRANSLIT", "IBM437");
        for (int b = 0; b < 256; ++b) {
            // Bytes below 0x80 stand for themselves. The rest start as "?" and keep it if the
            // converter cannot be opened or gives no single byte.
            t[std::size_t(b)] = b < 0x80 ? std::uint8_t(b) : std::uint8_t('?');
            if (b < 0x80 || cd == reinterpret_cast<iconv_t>(-1))
                continue;
            char in = static_cast<char>(b);
            char out[8] = {};
            char* from = &in;
            char* to = out;
            std::size_t inLeft = 1, outLeft = sizeof out;
            // Returns the converter to its initial state, so a failed byte does not affect the
            // next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Transliteration may answer with several characters, which would change the run's
            // length, so only a one-byte result is taken. For example 0x82, an e with acute
            // accent, becomes 0xE9.
            if (iconv(cd, &from, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
                sizeof out - outLeft == 1)
                t[std::size_t(b)] = static_cast<std::uint8_t>(out[0]);
        }
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
        return t;
    }();
    return table;
}

// The bytes of a run after translation: room for the Arabic expansion (at
// most two bytes a byte) and an end, apart from the reader's buffer.
struct RunBytes {
    std::vector<char> bytes;
    std::uint32_t length = 0;
};

// Works in steps whose order matters: source page to keyboard page, euro page to base page, OEM to
// ANSI, then the euro signs put back. The reader's bytes are only copied, never changed. It also
// rewrites s.codePage.
Error translateRun(TextState& s, const std::uint8_t* run, std::uint32_t count, RunBytes& out, bool& arabic,
                   bool& glyphPath)
{
    out.bytes.assign(std::size_t{count} * 2 + 2, '\0');
    if (count)
        std::memcpy(out.bytes.data(), run, count);
    out.length = count;
    arabic = glyphPath = false;
    const std::uint32_t keyboard = PTextRen::kKeyboardCodePage;
    const std::uint32_t ansi = PTextRen::kAnsiCodePage;
    const std::uint32_t page = s.codePage;
    if (page != keyboard && page != ansi && count > 0) {
        if (page == 864 || page == 420) {
            // The length is a 16-bit value that goes in as the run's and comes back as the
            // expanded one, so a longer run is cut to 65535 bytes.
            std::uint16_t length = static_cast<std::uint16_t>(std::min<std::uint32_t>(count, 0xFFFF));
            if (CodePage::expandArabicLigatures(page, keyboard, out.bytes.data(),
                                                static_cast<std::uint32_t>(out.bytes.size()), length) != 0)
                return VEXA_ERROR(kErrBadValue);
            out.length = length;
            arabic = true;
            glyphPath = page == 420;
        } else {
            for (std::uint32_t done = 0; done < count;) {
                // The translation takes a 16-bit count, so a long run goes through in pieces, in
                // place and without a change of length.
                const auto piece = static_cast<std::uint16_t>(std::min<std::uint32_t>(count - done, 0xFFFF));
                if (Error e = CodePage::translate(page, keyboard, out.bytes.data() + done, piece))
                    return VEXA_SITE(e);
                done += piece;
            }
        }
    }
    // The euro pages draw as their base pages from here on.
    static constexpr std::uint16_t kEuroBase[] = {37, 273, 277, 278, 280, 284, 285, 297, 500};
    // 1140 becomes 37 and 1148 becomes 500. The euroCodePage flag is not touched, so the euro
    // handling below still applies to later runs.
    if (s.codePage >= 1140 && s.codePage <= 1148)
        s.codePage = kEuroBase[s.codePage - 1140];
    const bool euro = isSet("VEX_EURO") || s.euroCodePage != 0;
    std::vector<std::uint32_t> euros;
    // Notes where 0x80 stands before the table below turns it into another letter. In code page
    // 1252 that byte is the euro sign, so it is written back afterwards. Runs of 4096 bytes or
    // more skip this.
    if (euro && out.length < 4096) {
        for (std::uint32_t i = 0; i < out.length; ++i) {
            if (static_cast<std::uint8_t>(out.bytes[i]) == 0x80)
                euros.push_back(i);
        }
    }
    // Arabic runs stay as the expansion left them; the table would replace their letters.
    if (s.codePage != ansi && !arabic) {
        const auto& table = oemToAnsi();
        for (std::uint32_t i = 0; i < out.length; ++i)
            out.bytes[i] = static_cast<char>(table[static_cast<std::uint8_t>(out.bytes[i])]);
    }
    for (std::uint32_t at : euros)
        out.bytes[at] = static_cast<char>(0x80);
    // One closing zero byte is not drawn, so a run that is a single zero becomes empty and drawRun
    // returns without moving.
    if (out.length > 0 && out.bytes[out.length - 1] == '\0')
        --out.length;
    return 0;
}

bool drawGlyphs(plat::TextDC& dc, std::int32_t x, std::int32_t y, const char* bytes, int count)
{
    std::vector<std::uint16_t> glyphs;
    if (!dc.glyphPlacement(bytes, count, glyphs))
        return false;
    // Zero glyphs at the end are cut off, so the count handed on can be smaller than the byte
    // count.
    while (!glyphs.empty() && glyphs.back() == 0)
        glyphs.pop_back();
    return dc.glyphsOut(x, y, glyphs.data(), static_cast<int>(glyphs.size()));
}

} // namespace

namespace PTextRen {

// Later calls return at once until terminate clears the flag. The flag is set last, after face and
// character set are in place.
Error initialize()
{
    Process& p = process();
    if (p.initialized)
        return 0;
    Error chain = 0;
    if (!p.mutex) {
        p.mutex = new (std::nothrow) BedSem();
        if (!p.mutex)
            return VEXA_ERROR(kErrNoMemory);
        if (VEXA_PASS(chain, p.mutex->pendingError()))
            return chain;
    }
    // A longer value than the buffer holds is not a face of ours.
    std::string chosen;
    if (const std::optional<std::string> v = plat::environmentVariable("VEXADBCSFONT");
        v && !v->empty() && v->size() <= kFaceCapacity)
        chosen = *v;
    const std::uint16_t language = plat::userDefaultLanguageId();
    // The low ten bits are the primary language and the upper six its variant: 0x0804 splits into
    // 4 and 2.
    const std::uint16_t primary = language & 0x3FF;
    const std::uint16_t sub = language >> 10;
    std::string face;
    std::int32_t charSet = 0;
    if (primary == 0x04 && sub == 1) {
        face = "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9";
        charSet = 136;
    } else if (primary == 0x04 && sub == 2) {
        face = "\xCB\xCE\xCC\xE5";
        charSet = 134;
    } else if (primary == 0x11) {
        face = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
        charSet = 128;
    } else if (primary == 0x12) {
        face = "\xB1\xBC\xB8\xB2";
        charSet = 129;
    } else {
        static constexpr struct {
            std::uint16_t primary;
            std::int32_t charSet;
        } kSets[] = {{0x01, 178}, {0x0D, 177}, {0x19, 204}, {0x05, 238}, {0x0E, 238}, {0x15, 238},
                     {0x18, 238}, {0x1A, 238}, {0x1B, 238}, {0x24, 238}, {0x08, 161}, {0x25, 186},
                     {0x26, 186}, {0x27, 186}, {0x1F, 162}, {0x1E, 222}};
        // Languages not in the table keep character set 0. Their face stays empty, so the
        // variable's face is not considered for them.
        for (const auto& s : kSets) {
            if (s.primary == primary)
                charSet = s.charSet;
        }
    }
    if (!face.empty() && !chosen.empty()) {
        // The face replaces the built-in one only when a font of it can be made.
        if (std::unique_ptr<plat::TextDC> dc = plat::createTextDC()) {
            plat::TextFont probe;
            probe.height = 100;
            probe.width = 100;
            probe.weight = 0;
            probe.charSet = charSet;
            probe.outPrecision = 1;
            probe.clipPrecision = 2;
            probe.quality = 1;
            probe.face = chosen;
            probe.exactFace = true;
            // The probe font is never selected, so it can be deleted directly. If it cannot be
            // made, the built-in face stays.
            if (const plat::TextFontId font = dc->createFont(probe)) {
                face = chosen;
                dc->deleteFont(font);
            }
        }
    }
    p.face = face.empty() ? "Courier" : face;
    p.charSet = charSet;
    p.initialized = true;
    return chain;
}

Error terminate()
{
    Process& p = process();
    // No one may hold or wait on the mutex at this point, and pointers got from textMutex are
    // invalid afterwards. The next initialize makes a new one.
    delete p.mutex;
    p.mutex = nullptr;
    p.face.clear();
    p.initialized = false;
    return 0;
}

bool initialized() { return process().initialized; }
BedSem* textMutex() { return process().mutex; }
std::string doubleByteFace() { return process().face; }
std::int32_t characterSet() { return process().charSet; }

Error beginBitmap(PText& text)
{
    TextState& s = text.state();
    TextDrawing* d = text.drawing();
    if (!d)
        return VEXA_ERROR(kErrBadValue);
    Error chain = 0;
    // endBitmap copes with a half-built record, so each failure after this point frees whatever
    // was already made.
    auto fail = [&](Error e) {
        endBitmap(text);
        return e;
    };
    // The raw pointer in the drawing record now owns the context, and endBitmap deletes it. The
    // two calls must therefore be paired.
    d->dc = plat::createTextDC().release();
    if (!d->dc)
        return fail(VEXA_ERROR(kErrNoMemory));
    // Rounds the width up to a multiple of 32 pixels: 100 becomes 131 / 32 * 32 = 128. The 64-bit
    // sum cannot overflow before the test against INT_MAX.
    const std::int64_t width = (std::int64_t{s.targetArea.width} + 31) / 32 * 32;
    if (width > INT_MAX || !d->dc->createBitmap(static_cast<int>(width), s.targetArea.height))
        return fail(VEXA_ERROR(kErrNoMemory));
    std::int32_t windowW = std::max(s.textArea.width, 1), viewportW = std::max(s.targetArea.width, 1);
    std::int32_t windowH = std::max(s.textArea.height, 1), viewportH = std::max(s.targetArea.height, 1);
    Ration::approximate(windowW, kExtentLimit, viewportW);
    Ration::approximate(windowH, kExtentLimit, viewportH);
    // Held at 1 or more after the reduction, since the viewport divides below and the window
    // divides in toDevice.
    windowW = std::max(windowW, 1);
    windowH = std::max(windowH, 1);
    viewportW = std::max(viewportW, 1);
    viewportH = std::max(viewportH, 1);
    d->dc->setExtents(windowW, windowH, viewportW, viewportH);
    d->windowWidth = windowW;
    d->windowHeight = windowH;
    d->viewportWidth = viewportW;
    d->viewportHeight = viewportH;
    // Grid units for one device pixel, rounded up: a window of 1000 over a viewport of 300 gives
    // 1299 / 300 = 4.
    s.perDevicePixelAcross = (windowW + viewportW - 1) / viewportW;
    s.perDevicePixelDown = (windowH + viewportH - 1) / viewportH;
    d->advances = new (std::nothrow) std::int32_t[TextDrawing::kAdvances]();
    if (!d->advances)
        return fail(VEXA_ERROR(kErrNoMemory));
    return chain;
}

void endBitmap(PText& text)
{
    TextDrawing* d = text.drawing();
    if (!d)
        return;
    if (d->dc) {
        // The font goes while its context still exists, because dropFont needs the context to
        // deselect and delete it.
        dropFont(*d);
        delete d->dc;
    }
    d->dc = nullptr;
    d->previousFont = 0;
    d->font = 0;
    delete[] d->advances;
    d->advances = nullptr;
    // The font died with the context, so the next run has to make one. With the pointers cleared,
    // a second call finds nothing left to free.
    text.state().fontValid = 0;
}

Error getBits(PText& text, void* buffer, std::uint32_t bytes)
{
    TextDrawing* d = text.drawing();
    if (!d || !d->dc || !d->dc->bits(buffer, bytes))
        return VEXA_ERROR(kErrNoMemory);
    return 0;
}

void applySpacing(PText& text)
{
    TextDrawing* d = text.drawing();
    if (!d || !d->advances)
        return;
    const TextState& s = text.state();
    // Every entry gets the same step, the sum drawRun also computes for fixed-pitch text. The two
    // must agree, so this has to run again whenever either value changes.
    std::fill(d->advances, d->advances + TextDrawing::kAdvances,
              static_cast<std::int32_t>(s.charIncrement) + s.interCharAdjust);
}

Error createFont(PText& text)
{
    TextState& s = text.state();
    TextDrawing* d = text.drawing();
    if (!d || !d->dc)
        return VEXA_ERROR(kErrBadValue);
    // The measured path needs all three: no natural size, the variable set, and kind 1 or 2. It
    // takes its height from a table and does not rescale charIncrement.
    if (!s.naturalSize && isSet("VEX_SVI") && (s.typefaceKind == 1 || s.typefaceKind == 2))
        return createProportional(text, *d);
    // With neither size there is nothing to make. fontValid stays 0, so each run asks again.
    if (s.charIncrement == 0 && s.verticalSize == 0)
        return 0;
    const Face face = faceOf(s.typefaceKind);
    // The scaled sizes replace the originals in the state, so making a font twice from one
    // selection would scale twice; the sizes must be set afresh in between. For kind 1 an
    // increment of 120 becomes 600 >> 2 = 150. For kind 0 a height of 240 with the default factor
    // becomes 240 * 320 / 239 = 321.
    if (s.verticalSize != 0) {
        switch (s.typefaceKind) {
        case 3:
        case 4:
            s.charIncrement = static_cast<std::uint16_t>(s.charIncrement / 2);
            s.verticalSize = static_cast<std::int16_t>(s.verticalSize / 3);
            break;
        case 1:
        case 2:
            s.charIncrement = static_cast<std::uint16_t>((std::uint32_t{s.charIncrement} * 5) >> 2);
            s.verticalSize = static_cast<std::int16_t>((std::int32_t{s.verticalSize} * 5) >> 2);
            break;
        case 0:
            s.verticalSize = static_cast<std::int16_t>(std::int32_t{s.verticalSize} * courierHeightFactor() / 239);
            break;
        default: break;
        }
    }
    plat::TextFont request;
    request.height = s.verticalSize;
    request.width = s.charIncrement;
    request.weight = weightOf(s);
    request.italic = s.italic != 0;
    request.underline = s.underscore != 0 || s.underline != 0;
    request.charSet = process().charSet;
    request.outPrecision = 1;
    request.clipPrecision = 2;
    request.quality = 1;
    request.pitchAndFamily = face.pitchAndFamily;
    request.face = face.name ? face.name : process().face;
    if (Error e = useFont(*d, request, s))
        return e;
    // Kind 0 is drawn on a fixed step. The measured width of "W" tells drawRun whether the font's
    // own advance already equals that step.
    if (s.typefaceKind == 0) {
        d->dc->setCharacterExtra(0);
        int width = 0, height = 0;
        if (!d->dc->textExtent("W", 1, width, height))
            return VEXA_ERROR(kErrNoMemory);
        d->widthOfW = width;
    }
    // Comes after the scaling, so that the advances hold the new increment.
    applySpacing(text);
    return 0;
}

Error drawRun(PText& text, const std::uint8_t* run, std::uint32_t count)
{
    TextState& s = text.state();
    TextDrawing* d = text.drawing();
    if (!d || !d->dc)
        return VEXA_ERROR(kErrBadValue);
    if (!s.fontValid) {
        if (Error e = createFont(text); isError(e))
            return VEXA_SITE(e);
    }
    const std::int32_t x = s.inlinePosition;
    const std::int32_t y = s.tempBaselineActive ? s.tempBaseline : s.baselinePosition;
    // A run that starts at or beyond the right edge is skipped whole, and the inline position does
    // not move.
    if (x >= s.textArea.width)
        return 0;
    RunBytes bytes;
    bool arabic = false, glyphPath = false;
    if (Error e = translateRun(s, run, count, bytes, arabic, glyphPath))
        return e;
    if (bytes.length == 0)
        return 0;
    plat::TextDC& dc = *d->dc;
    const char* b = bytes.bytes.data();
    const int n = static_cast<int>(bytes.length);
    std::int64_t advance = 0;
    bool drawn = true;
    int measured = 0, height = 0;
    if (s.typefaceKind != 0) {
        // Justification stretches only the spaces, so a run without any takes the plain branch
        // below.
        const bool justify = !s.naturalSize && s.varSpaceIncrement > 0 && isSet("VEX_SVI");
        const std::int32_t spaces = justify ? static_cast<std::int32_t>(std::count(b, b + n, ' ')) : 0;
        if (spaces > 0) {
            // An earlier run's spacing or justification would otherwise count in the width
            // measured next.
            dc.setCharacterExtra(0);
            dc.setJustification(0, 0);
            std::int64_t others = 0;
            for (int i = 0; i < n; ++i) {
                if (b[i] != ' ' && s.charWidths)
                    others += s.charWidths[static_cast<std::uint8_t>(b[i])];
            }
            drawn = dc.textExtent(b, n, measured, height);
            // The wanted width is that of the other characters plus a share for each space. With
            // 20 bytes and 3 spaces, 20 / 3 = 6 takes the scaled share: height 311 and increment
            // 60 give 311 * 60 / 195 = 95, so 285 in all. With 8 bytes and 2 spaces, 4 is below 5
            // and the share is the plain 60, so 120.
            const std::int64_t target =
                n / spaces >= 5
                    ? std::int64_t{spaces} * (std::int64_t{s.proportionalHeight} * s.varSpaceIncrement / 195) + others
                    : std::int64_t{spaces} * s.varSpaceIncrement + others;
            // The difference between wanted and natural width is spread over the spaces; it is
            // negative when the run must shrink.
            dc.setJustification(static_cast<int>(std::clamp<std::int64_t>(target - measured, INT_MIN, INT_MAX)),
                                spaces);
            // Measured again after the justification is set, so the advance matches what was
            // drawn.
            drawn = drawn && dc.textOut(x, y, b, n) && dc.textExtent(b, n, measured, height);
            advance = measured;
        } else {
            dc.setCharacterExtra(s.interCharAdjust);
            drawn = glyphPath ? drawGlyphs(dc, x, y, b, n) : dc.textOut(x, y, b, n);
            drawn = drawn && dc.textExtent(b, n, measured, height);
            advance = measured;
        }
    } else {
        const std::int32_t step = static_cast<std::int32_t>(s.charIncrement) + s.interCharAdjust;
        // With a negative step the text runs backwards, so each character is placed on its own: a
        // step of -10 puts the third one at x - 20.
        if (step < 0) {
            for (int i = 0; i < n && drawn; ++i)
                drawn = dc.textOut(static_cast<int>(x + std::int64_t{i} * step), y, b + i, 1);
        } else if (step == d->widthOfW || glyphPath) {
            dc.setCharacterExtra(0);
            drawn = glyphPath ? drawGlyphs(dc, x, y, b, n) : dc.textOut(x, y, b, n);
        } else {
            // The advances array holds kAdvances entries, so a longer run is drawn in pieces.
            // Since all entries are equal, each piece can use the array from its start.
            for (int done = 0; done < n && drawn;) {
                const int piece = std::min(n - done, TextDrawing::kAdvances);
                drawn = dc.extTextOut(static_cast<int>(x + std::int64_t{done} * step), y, b + done, piece,
                                      d->advances);
                done += piece;
            }
        }
        // Taken from the step and not measured, so the position follows the data's increments
        // whatever the font's widths are.
        advance = std::int64_t{n} * step;
    }
    // The position moves even when drawing failed, and is held within 32 bits.
    s.inlinePosition = static_cast<std::int32_t>(std::clamp<std::int64_t>(x + advance, INT_MIN, INT_MAX));
    return drawn ? 0 : VEXA_ERROR(kErrNoMemory);
}

void drawRule(PText& text, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    // Without a context the rule is dropped silently, as there is no result to report it.
    TextDrawing* d = text.drawing();
    if (!d || !d->dc)
        return;
    // A rule without thickness would fill nothing as a rectangle, so it is drawn as a line in
    // device pixels. A single point counts as horizontal and becomes one pixel long.
    if (x1 == x2 || y1 == y2) {
        std::int32_t dx1 = toDevice(x1, d->viewportWidth, d->windowWidth);
        std::int32_t dy1 = toDevice(y1, d->viewportHeight, d->windowHeight);
        std::int32_t dx2 = toDevice(x2, d->viewportWidth, d->windowWidth);
        std::int32_t dy2 = toDevice(y2, d->viewportHeight, d->windowHeight);
        // One device pixel more at the end: the line's last point is drawn.
        if (y1 == y2)
            dx2 += x2 >= x1 ? 1 : -1;
        else
            dy2 += y2 >= y1 ? 1 : -1;
        d->dc->line(dx1, dy1, dx2, dy2);
        return;
    }
    // Corners may come in any order, so they are sorted first. Unlike the line above, the
    // rectangle is passed in grid units.
    d->dc->fillRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

} // namespace PTextRen

} // namespace vexa
