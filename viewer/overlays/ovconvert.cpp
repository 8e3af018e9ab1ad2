// viewer/overlays/ovconvert.cpp — values of an annotation against the
// overlay file's: units, colour index, fonts, note text.
#include "viewer/overlays/ovconvert.h"

#include "viewer/overlays/ovbase.h"
#include "viewer/overlays/ovsfields.h"

#include "platform/module.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qzov::conv {

namespace {

// The ANSI code page of this platform: UTF-8.
constexpr std::uint32_t kAnsiCodePage = 65001;
// Appended to the module folder by NoteCodePages, never looked up by bare name.
constexpr const char* kCodePageLibrary = "lumouecp";
// Smallest output buffer of convertLine; longer lines get four bytes per input byte plus one for
// the terminator.
constexpr std::size_t kConvertBuffer = 256;

using ConvertString = std::int32_t (*)(std::uint16_t, const char*, std::uint16_t, std::int32_t, char*,
                                       std::int32_t, std::int32_t*);
using StoreCodePage = std::uint16_t (*)();

} // namespace

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give a negative
// coordinate.
std::int16_t clampToInt16(std::int64_t v) noexcept
{
    return std::int16_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int16_t>::min(),
                                                 std::numeric_limits<std::int16_t>::max()));
}

std::uint16_t clampToUint16(std::int64_t v) noexcept
{
    return std::uint16_t(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint16_t>::max()));
}

// The pixel value is clamped before scaling, so even at 1 dpi the result stays within 32768 * 1440
// and fits 32 bits. The division drops the fraction: at 200 dpi, 100 pixels give 720 units and 1
// pixel gives 7.
std::int32_t pixelsToUnits(std::int32_t pixels, std::int32_t dpi) noexcept
{
    if (dpi <= 0)
        dpi = sf::kDefaultResolution;
    return std::int32_t(std::int64_t(clampToInt16(pixels)) * sf::kUnitsPerInch / dpi);
}

// Here the clamp comes after the scaling, because units may exceed 16 bits; the 64-bit product
// keeps large units from overflowing first.
std::int32_t unitsToPixels(std::int32_t units, std::int32_t dpi) noexcept
{
    if (dpi <= 0)
        dpi = sf::kDefaultResolution;
    return clampToInt16(std::int64_t(units) * dpi / sf::kUnitsPerInch);
}

// Each channel is reduced to on or off at 128, with red in the lowest byte. 0x00FFFF has red and
// green on, so the table position is 2 | 1 = 3 and the index is 6. Shades are lost: 0x0000C0 gives
// 2, which reads back as 0x0000FF.
std::uint8_t colourIndex(COLORREF colour) noexcept
{
    const bool r = (colour & 0xFF) >= 128;
    const bool g = ((colour >> 8) & 0xFF) >= 128;
    const bool b = ((colour >> 16) & 0xFF) >= 128;
    // Indexed by blue, green, red; white counts as yellow.
    static constexpr std::uint8_t kIndex[8] = {8, 2, 4, 6, 1, 3, 5, 6};
    return kIndex[(b ? 4 : 0) | (g ? 2 : 0) | (r ? 1 : 0)];
}

// Index 6 and every value without a case give yellow, so any byte found in a file yields a colour.
// 7 is accepted here although colourIndex never produces it.
COLORREF colourOfIndex(std::uint8_t index) noexcept
{
    switch (index) {
    case 1: return 0xFF0000;
    case 2: return 0x0000FF;
    case 3: return 0xFF00FF;
    case 4: return 0x00FF00;
    case 5: return 0xFFFF00;
    case 7: return 0xFFFFFF;
    case 8: return 0x000000;
    default: return 0x00FFFF;
    }
}

namespace {

constexpr std::uint16_t kEastAsianFont = 53559;

// The two pitch bits are tested independently, so a font may have neither. fontIdentifier then
// chooses by face name, while fontSizeCode takes the fixed table.
bool fixedPitch(const OvLogFont& f) noexcept { return (f.pitchAndFamily & 0x1) != 0; }
bool variablePitch(const OvLogFont& f) noexcept { return (f.pitchAndFamily & 0x2) != 0; }

// The casts keep bytes above 127 from reaching tolower as negative values, which would be
// undefined. The last comparison is true only if both strings ended together, so "Arial" does not
// match "Arial Black".
bool equalsIgnoringCase(const char* a, const char* b) noexcept
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// Both bounds are inclusive.
struct Range {
    std::int32_t low, high, value;
};

// The first matching row wins, so in tables whose rows overlap the exact values must stand before
// the wide ranges.
std::int32_t lookup(const Range* table, std::size_t n, std::int32_t key, std::int32_t otherwise) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        if (key >= table[i].low && key <= table[i].high)
            return table[i].value;
    return otherwise;
}

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

} // namespace

// The identifier is a family base plus a style offset: 0 regular, 1 bold, 2 italic, 3 bold italic,
// times 4 for fixed pitch and 1 otherwise. Bold italic fixed pitch gives 416 + 3 * 4 = 428; bold
// Arial gives 2304 + 1 = 2305. Weights other than 400 and 700 get the bare base, italic or not.
// fontOfIdentifier reverses this, so bases and steps must change in both.
std::uint16_t fontIdentifier(const OvLogFont& font, std::uint32_t ansiCodePage) noexcept
{
    if (ansiCodePage == 932 || ansiCodePage == 949 || ansiCodePage == 950)
        return kEastAsianFont;
    std::uint16_t base = 2308;
    if (fixedPitch(font))
        base = 416;
    else if (equalsIgnoringCase(font.faceName, "Arial"))
        base = 2304;
    const bool italic = font.italic != 0;
    const int step = fixedPitch(font) ? 4 : 1;
    if (font.weight == 400)
        return std::uint16_t(base + (italic ? 2 * step : 0));
    if (font.weight == 700)
        return std::uint16_t(base + (italic ? 3 * step : step));
    return base;
}

std::uint16_t fontSizeCode(const OvLogFont& font) noexcept
{
    // Widened to 64 bits before abs, because the lowest 32-bit value has no positive counterpart.
    // The sign is dropped: -24 and 24 share a code.
    const std::int32_t h = std::int32_t(std::min<std::int64_t>(std::abs(std::int64_t(font.height)), kMax));
    if (variablePitch(font)) {
        static constexpr Range kVariable[] = {{0, 6, 40},    {7, 7, 47},    {11, 11, 53},  {12, 12, 60},
                                              {13, 13, 67},  {15, 15, 73},  {16, 16, 80},  {19, 19, 93},
                                              {21, 21, 107}, {22, 24, 120}, {25, 27, 133}, {28, 34, 160},
                                              {35, 39, 200}, {40, kMax, 240}};
        // A height that no row covers, such as 9, gives code 0, which fontOfIdentifier turns into
        // -11.
        return std::uint16_t(lookup(kVariable, std::size(kVariable), h, 0));
    }
    static constexpr Range kFixed[] = {{0, 7, 84},     {11, 11, 96},  {13, 13, 120}, {14, 15, 168},
                                       {17, 17, 168},  {16, 16, 144}, {18, kMax, 240}};
    return std::uint16_t(lookup(kFixed, std::size(kFixed), h, 0));
}

// Rebuilds a font from the two stored codes. An unknown identifier keeps Arial at weight 400. The
// pitch set by the identifier picks the size table, so the identifier has to be resolved before
// the size code.
OvLogFont fontOfIdentifier(std::uint16_t id, std::uint16_t sizeCode, std::uint32_t ansiCodePage) noexcept
{
    OvLogFont f;
    const char* face = "Arial";
    f.weight = 400;
    // k is the style offset of fontIdentifier: its low bit means bold, 2 and above mean italic.
    // Identifier 424 gives k = (424 - 416) / 4 = 2, regular weight and italic.
    auto pattern = [&](std::uint16_t base, std::uint16_t step, const char* name, std::uint8_t pitch) {
        const int k = (id - base) / step;
        face = name;
        f.pitchAndFamily = pitch;
        f.weight = (k & 1) ? 700 : 400;
        f.italic = k >= 2 ? 1 : 0;
    };
    // The remainder test rejects values between the steps, such as 417, which the division in
    // pattern would otherwise round down to a valid style.
    if (id >= 416 && id <= 428 && (id - 416) % 4 == 0)
        pattern(416, 4, "Courier New", 1);
    else if (id >= 2304 && id <= 2307)
        pattern(2304, 1, "Arial", 2);
    else if (id >= 2308 && id <= 2311)
        pattern(2308, 1, "Times New Roman", 2);
    else if (id == kEastAsianFont) {
        face = "SYSTEM";
        f.pitchAndFamily = 2;
    }
    std::strncpy(f.faceName, face, sizeof f.faceName - 1);
    f.escapement = 3600;
    f.orientation = 3600;
    // A code page not listed, such as the 65001 that exchangeNote passes, leaves charSet as
    // OvLogFont initialises it.
    switch (ansiCodePage) {
    case 932: f.charSet = 128; break;
    case 950: f.charSet = 136; break;
    case 949: f.charSet = 129; break;
    case 1255: f.charSet = 177; break;
    case 1250: f.charSet = 238; break;
    case 1251: f.charSet = 204; break;
    case 1252: f.charSet = 0; break;
    default: break;
    }
    const std::int32_t s = sizeCode;
    if (variablePitch(f)) {
        // The exact codes come first and the two wide ranges last: 120 finds -24 in its own row,
        // while 100 falls through to the last range and gives -21. Codes above 240 get -35.
        static constexpr Range kVariable[] = {{40, 40, -11},   {47, 47, -11},   {53, 53, -11},   {60, 60, -12},
                                              {67, 67, -13},   {73, 73, -15},   {80, 80, -16},   {93, 93, -19},
                                              {107, 107, -21}, {120, 120, -24}, {133, 133, -27}, {160, 160, -32},
                                              {200, 200, -35}, {240, 240, -35}, {0, 39, -11},    {41, 240, -21}};
        f.height = lookup(kVariable, std::size(kVariable), s, -35);
    } else {
        static constexpr Range kFixed[] = {{84, 84, -7},    {96, 96, -11},   {120, 120, -13}, {144, 144, -16},
                                           {168, 168, -16}, {240, 240, -16}, {0, 83, -11}};
        f.height = lookup(kFixed, std::size(kFixed), s, -16);
    }
    return f;
}

// Only the colour index and the size vary; everything else is constant or zero.
// highlightOrdersColour compares against this result byte for byte, so a change here also changes
// which stored highlights can be read.
std::vector<plat::BYTE> highlightOrders(std::uint8_t index, std::int32_t width, std::int32_t height)
{
    std::vector<plat::BYTE> o(kHighlightOrdersSize, 0);
    const plat::BYTE head[] = {0x18, 0x08, 0x28, 0x10, 0x0A, index, 0x68, 0x80, 0xC1, 0x14};
    std::memcpy(o.data(), head, sizeof head);
    sf::putBe16(o.data() + 14, std::uint32_t(width));
    sf::putBe16(o.data() + 18, std::uint32_t(width));
    sf::putBe16(o.data() + 20, std::uint32_t(height));
    sf::putBe16(o.data() + 24, std::uint32_t(height));
    o[30] = 0x60;
    return o;
}

std::optional<std::uint8_t> highlightOrdersColour(const std::vector<plat::BYTE>& orders, std::int32_t width,
                                                  std::int32_t height) noexcept
{
    if (orders.size() != kHighlightOrdersSize)
        return std::nullopt;
    const std::uint8_t index = orders[5];
    // Rebuilding the orders from the index found and comparing them whole checks the fixed bytes,
    // the padding and both sizes at once. The index itself is not restricted, since it is fed back
    // into the rebuild.
    if (highlightOrders(index, width, height) != orders)
        return std::nullopt;
    return index;
}

// ---- the code page library ----

NoteCodePages::NoteCodePages() : storeCodePage_(kOemCodePage)
{
    // On any failure below, convert_ stays null and the store code page stays kOemCodePage, so the
    // object remains usable and passes text through unchanged.
    const std::string path = plat::moduleFolder() + "/" + kCodePageLibrary;
    const plat::ModuleHandle module = plat::loadModule(path.c_str());
    if (!module)
        return;
    auto convert = plat::moduleFunction<ConvertString>(module, "CpConvertString");
    auto store = plat::moduleFunction<StoreCodePage>(module, "CpConvertStoreCP");
    if (!convert || !store) {
        // module_ is still 0 here, so the destructor will not release the module a second time.
        plat::unloadModule(module);
        return;
    }
    // Members are set only once both functions are found, so a non-null convert_ implies a loaded
    // module. convert_ must not be used after this object is destroyed.
    module_ = module.id;
    convert_ = reinterpret_cast<void*>(convert);
    storeCodePage_ = store();
}

NoteCodePages::~NoteCodePages()
{
    if (module_)
        plat::unloadModule(plat::ModuleHandle{module_});
}

namespace {

// One line through the library; none when it is missing or refuses.
std::optional<std::string> convertLine(void* function, std::uint16_t from, std::uint16_t to, const std::string& line)
{
    if (!function)
        return std::nullopt;
    auto convert = reinterpret_cast<ConvertString>(function);
    // Room for a line that grows (UTF-8 takes up to three bytes for one of a code page).
    std::vector<char> out(std::max(kConvertBuffer, line.size() * 4 + 1));
    std::int32_t length = 0;
    // The length passed includes the terminator. Only an answer of 1 counts as success; otherwise
    // the callers keep the original line.
    if (convert(from, line.c_str(), to, std::int32_t(line.size() + 1), out.data(), std::int32_t(out.size()),
                &length) != 1)
        return std::nullopt;
    // The reported length bounds the scan below, so it is checked against the buffer first.
    if (length < 0 || std::size_t(length) > out.size())
        return std::nullopt;
    // Cuts at the first zero byte, so a terminator counted in length does not end up in the
    // string.
    return std::string(out.data(), strnlen(out.data(), std::size_t(length)));
}

} // namespace

std::string NoteCodePages::toStore(const std::string& line) const
{
    if (auto converted = convertLine(convert_, std::uint16_t(kAnsiCodePage), storeCodePage_, line))
        return *converted;
    return line;
}

std::string NoteCodePages::fromStore(const std::string& line, std::uint16_t lineCodePage) const
{
    // Makes the call harmless on text already converted, which the second reading pass of
    // exchangeNote relies on.
    if (lineCodePage == std::uint16_t(kAnsiCodePage))
        return line;
    if (auto converted = convertLine(convert_, lineCodePage, std::uint16_t(kAnsiCodePage), line))
        return *converted;
    return line;
}

// ---- the exchange ----

namespace {

// Kinds refused on writing when their width or height comes to zero units. Lines are not among
// them, as a horizontal or vertical one has no extent in one direction.
bool needsArea(std::uint16_t type) noexcept
{
    return type == kOvText || type == kOvStamp || type == kOvHyperlink || type == kOvNote;
}

// The caller's row buffers: rowCount strings of longestRow + 1 bytes.
char* rowBuffer(const QzOvAttributes& r, std::uint16_t i) noexcept
{
    // Each row entry is a slot id, not a pointer. The index is not checked here, so callers must
    // keep it below rowCount.
    std::uint32_t* rows = r.rows.get();
    return rows ? plat::Slot<char>::fromId(rows[i]).get() : nullptr;
}

// Reading takes two calls: without row buffers it reports only the row count and longest row, and
// with them it fills in font, text and rectangles. Writing needs the buffers at once. A failure
// part way may leave the record object or some rows already changed.
int exchangeNote(COvSFBase& o, QzOvAttributes& r, bool reading)
{
    NoteCodePages pages;
    if (reading && !r.rows.get()) {
        // First pass: the sizes the caller must supply buffers for.
        std::size_t longest = 0;
        for (std::string& line : o.textLines) {
            line = pages.fromStore(line, o.textCodePage);
            // The terminator is counted: a longest line of "abc" reports 4.
            longest = std::max(longest, line.size() + 1);
        }
        // The lines were converted in place, so their code page must change with them, or the
        // second pass would convert them again.
        o.textCodePage = std::uint16_t(kAnsiCodePage);
        r.rowCount = clampToUint16(std::int64_t(o.textLines.size()));
        r.longestRow = clampToUint16(std::int64_t(longest));
        return 1;
    }
    if (!r.rows.get() || !r.rowRects.get())
        return 0;
    if (reading) {
        r.lineWidth = 1;
        r.transparent = 0;
        r.font = fontOfIdentifier(o.fontId, o.sizeCode, kAnsiCodePage);
        // Rows beyond the stored lines are left untouched, and lines beyond the caller's rows are
        // dropped.
        const std::uint16_t n = std::min<std::size_t>(r.rowCount, o.textLines.size());
        for (std::uint16_t i = 0; i < n; ++i) {
            char* row = rowBuffer(r, i);
            if (!row)
                return 0;
            const std::string line = pages.fromStore(o.textLines[i], o.textCodePage);
            // Leaves room for the terminator: a longestRow of 4 copies at most 3 bytes, and 0
            // gives an empty string. The cut is by bytes, not by characters.
            const std::size_t len = std::min<std::size_t>(line.size(), r.longestRow ? r.longestRow - 1u : 0u);
            std::memcpy(row, line.data(), len);
            row[len] = 0;
            // Each row gets the rectangle of the whole note, so exchangeAttributes must have
            // computed objectRect before this runs.
            std::memcpy(r.rowRects.get() + 4 * i, &r.objectRect, sizeof r.objectRect);
        }
        return 1;
    }
    o.fontId = fontIdentifier(r.font, kAnsiCodePage);
    o.sizeCode = fontSizeCode(r.font);
    o.textLines.clear();
    // Recorded together with the converted text, because fromStore needs it to choose the source
    // code page later.
    o.textCodePage = pages.storeCodePage();
    for (std::uint16_t i = 0; i < r.rowCount; ++i) {
        const char* row = rowBuffer(r, i);
        if (!row)
            return 0;
        // The bound keeps a row without a terminator from being read past its buffer.
        const std::string line(row, strnlen(row, std::size_t(r.longestRow) + 1));
        o.textLines.push_back(pages.toStore(line));
        std::memcpy(r.rowRects.get() + 4 * i, &r.objectRect, sizeof r.objectRect);
    }
    return 1;
}

int exchangeHighlight(COvSFBase& o, QzOvAttributes& r, bool reading)
{
    if (!reading) {
        // Uses the area already converted to file units, so exchangeAttributes must set it first.
        // Reading compares with the same units, not with pixels.
        o.data = highlightOrders(colourIndex(r.fillColor), o.areaWidth, o.areaHeight);
        return 1;
    }
    const auto index = highlightOrdersColour(o.data, o.areaWidth, o.areaHeight);
    if (!index)
        return 0;
    r.fillColor = colourOfIndex(*index);
    r.lineWidth = 0;
    return 1;
}

} // namespace

int exchangeAttributes(COvSFBase& o, QzOvAttributes& caller, bool reading, std::int32_t xDpi, std::int32_t yDpi)
{
    // Work is done on a copy kept in the record object, and the caller's record is assigned only
    // at the end of a successful read.
    o.fileAttributes = caller;
    QzOvAttributes& r = o.fileAttributes;
    if (o.formatCode != 1)
        return 0;
    // Taken from the caller's record in both directions, so a reader must set the kind before the
    // call.
    const std::uint16_t type = r.typeCode;
    if (!reading) {
        const OvRect rect = r.objectRect.normalized();
        o.areaX = pixelsToUnits(rect.left, xDpi);
        o.areaY = pixelsToUnits(rect.top, yDpi);
        // The subtraction is done in 64 bits and clamped, so distant edges cannot overflow. Edges
        // at 100 and 300 with 200 dpi give areaX 720 and areaWidth 1440, which read back as 100
        // and 100 + 200 = 300.
        o.areaWidth = pixelsToUnits(clampToInt16(std::int64_t(rect.right) - rect.left), xDpi);
        o.areaHeight = pixelsToUnits(clampToInt16(std::int64_t(rect.bottom) - rect.top), yDpi);
        if (needsArea(type) && (o.areaWidth == 0 || o.areaHeight == 0))
            return 0;
    } else {
        // Every kind, the highlight and the note included, comes back with its rectangle.
        r.objectRect.left = unitsToPixels(o.areaX, xDpi);
        r.objectRect.top = unitsToPixels(o.areaY, yDpi);
        r.objectRect.right = r.objectRect.left + unitsToPixels(o.areaWidth, xDpi);
        r.objectRect.bottom = r.objectRect.top + unitsToPixels(o.areaHeight, yDpi);
    }
    // The area fields or the rectangle must be complete by now, as the highlight and note
    // exchanges below use them.
    int ok = 0;
    switch (type) {
    case kOvText:
    case kOvLine:
    case kOvArrow:
    case kOvRectangle:
    case kOvEllipse:
    case kOvStamp:
    case kOvPen: ok = 1; break;
    case kOvHighlight: ok = exchangeHighlight(o, r, reading); break;
    case kOvNote: ok = exchangeNote(o, r, reading); break;
    default: ok = 0; break;   // the hyperlink area never reaches the file
    }
    if (ok && reading)
        caller = r;
    return ok;
}

} // namespace qzov::conv
