// imaging/datastreams/modca/modfont.cpp — Map Coded Font: the fonts a page's
// text names, resolved to numeric identifiers through the font-mapping
// tables, the standard names and the default font.

#include "imaging/datastreams/modca/modctx.h"

#include "imaging/api/codepage.h"
#include "imaging/datastreams/cptables.h"
#include "imaging/datastreams/dsmgr.h"
#include "imaging/model/moparr.h"

#include <cstring>
#include <new>

#undef VEXA_UNIT
// Resolves each font a page maps to numeric identifiers and appends it to the context's font list.
// Both forms of the mapping field lead to the same helpers: a grid of four numbers goes through
// readGrid, a code page name and a character set name through their own resolvers. Each asks the
// font-mapping tables first, then uses built-in rules and at last the default font; strict refuses
// a name that would need the default. The typeface is classified after it is set, because class
// and style follow from the final number.
#define VEXA_UNIT "dsmodfnt"

namespace vexa {
namespace modca {

namespace {

Error malformedFont(int line, std::uint32_t detail) { return makeError(kErrMalformed, VEXA_UNIT, line, detail); }

// Used twice: as the type a resource-identifier triplet must carry, and as the mark newEntry puts
// into each entry.
constexpr std::uint16_t kCodedFont = 5;
constexpr const char* kDefaultCodePageName = "T1V10500";
constexpr const char* kDefaultCharSetName = "C04200B0";

struct NamedCodePage {
    const char* name;
    std::uint16_t cpgid;
};
// Names whose digits do not give the code page, or that fall outside the numbered families:
// T1GE0200 is 395, not 200. Consulted only after the mapping tables and the digit rule.
constexpr NamedCodePage kCodePageNames[] = {
    {"T1V10500", 500}, {"T1DWX361", 361}, {"T1L0OCR1", 361}, {"T1L0OCR2", 361}, {"T1L0OCRB", 361}, {"T1GPI363", 363},
    {"T1GE0200", 395}, {"T1GI0395", 395}, {"T1M00829", 829}, {"T1D0BASE", 1002}, {"T1GE0300", 1003},
    {"T1GI0361", 1003}};

struct FgidClass {
    std::uint16_t fgid;
    std::uint32_t fontClass;
    std::uint8_t style;
};
// The typefaces classifyFgid accepts when strict, with the class and style each one gets. Style
// 136 is 8 and 128 together, as in 428 beside 420 and 424.
constexpr FgidClass kFgidClasses[] = {
    {416, 0, 0},    {420, 0, 8},    {424, 0, 128},  {428, 0, 136},  {2304, 1, 0},   {2305, 1, 8},
    {2306, 1, 128}, {2307, 1, 136}, {2308, 2, 0},   {2309, 2, 8},   {2310, 2, 128}, {2311, 2, 136},
    {53559, 3, 0},  {54327, 3, 0},  {54583, 3, 0},  {53555, 4, 0}};

// Width pairs of the proportional typefaces: given width, then height and
// width for FGIDs 2304 to 2307 and for 2308 to 2311.
struct WidthPair {
    std::uint16_t given, height1, width1, height2, width2;
};
// Looked up by exact width. A given 144 becomes height 157 and width 110 in both groups; 169
// becomes 235 and 144 for FGID 2304, but 235 and 141 for 2308.
constexpr WidthPair kWidthPairs[] = {{96, 126, 94, 126, 94},    {115, 126, 94, 126, 94},  {144, 157, 110, 157, 110},
                                     {169, 235, 144, 235, 141}, {221, 282, 177, 251, 157}, {288, 298, 240, 282, 219}};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Character 7 as a size code; 0 when it is none.
std::uint16_t sizeCode(char c)
{
    switch (c) {
    case '0': return 67;
    case '1': case '2': case '3': case '4': case '5': case '6': return 40;
    case '7': return 47;
    case '8': return 53;
    case '9': return 60;
    case 'A': return 73;
    case 'B': return 80;
    case 'D': return 93;
    case 'F': return 107;
    case 'H': return 120;
    case 'J': return 133;
    case 'N': return 160;
    case 'T': return 200;
    case 'Z': return 240;
    default: return 0;
    }
}

// Characters 7 and 8 as a pitch; 0 when they are none.
std::uint16_t pitch(const char* n)
{
    // "00" is refused because it would divide by zero. The quotient is cut to an integer: "10"
    // gives 144, "17" gives 84.
    if (!isDigit(n[6]) || !isDigit(n[7]) || (n[6] == '0' && n[7] == '0'))
        return 0;
    return std::uint16_t(1440 / ((n[6] - '0') * 10 + (n[7] - '0')));
}

// resolved is set only together with a width. A name can thus give an fgid and still count as
// unresolved.
struct Decoded {
    std::int32_t fgid = -1;   // -1: the start value stands
    std::int32_t width = -1;
    bool resolved = false;
};

// The standard names of font character sets (positions count from 0 here).
Decoded decodeCharSetName(const char* n)
{
    Decoded d;
    // Takes 0 as "no width", so the results of sizeCode and pitch can be passed in unchecked.
    auto widthOr = [&](std::uint16_t w) {
        if (w) {
            d.width = w;
            d.resolved = true;
        }
    };
    if (n[0] != 'C')
        return d;
    // C04200B0 is decoded here: "4" and "2" at positions 2 and 3 give FGID 416, and "B" at
    // position 6 gives width 144.
    if ((n[1] == '0' || n[1] == '1') && n[4] == '0' && n[7] == '0') {
        if (n[2] == '4') {
            switch (n[3]) {
            case '2': d.fgid = 416; break;
            case '3': d.fgid = 424; break;
            case '4': d.fgid = 420; break;
            case '5': d.fgid = 428; break;
            default: return d;
            }
            switch (n[6]) {
            case '0': widthOr(120); break;
            case '7': widthOr(84); break;
            case '8': widthOr(96); break;
            case '9': widthOr(105); break;
            case 'B': widthOr(144); break;
            case 'D': widthOr(168); break;
            case 'J': widthOr(240); break;
            default: break;
            }
            return d;
        }
        if (n[2] == 'H' || n[2] == 'N') {
            // The digit order is not the FGID order: 3 adds 2 and 4 adds 1. C0H400B0 gives 2305
            // with width 80.
            const std::int32_t base = n[2] == 'H' ? 2304 : 2308;
            switch (n[3]) {
            case '2': d.fgid = base; break;
            case '3': d.fgid = base + 2; break;
            case '4': d.fgid = base + 1; break;
            case '5': d.fgid = base + 3; break;
            default: return d;
            }
            widthOr(sizeCode(n[6]));
            return d;
        }
    }
    if (n[3] == '0') {
        switch (n[2]) {
        case '0': {
            // Tested before the general number below, which would read 053 as 53 and find it in no
            // list.
            if (n[4] == '0' && n[5] == '5' && n[6] == '3') {
                switch (n[7]) {
                case 'B': widthOr(192); break;
                case 'D': widthOr(240); break;
                case 'E': widthOr(288); break;
                case 'F': widthOr(336); break;
                case 'H': widthOr(432); break;
                case 'I': widthOr(480); break;
                case 'J': widthOr(576); break;
                default: break;
                }
                return d;
            }
            // Two spellings of a number: three digits with a letter A to E or S, or two digits
            // with XA or ZA to ZD. 012A and 12XA both give 12.
            int number = -1;
            if (isDigit(n[4]) && isDigit(n[5]) && isDigit(n[6]) && ((n[7] >= 'A' && n[7] <= 'E') || n[7] == 'S'))
                number = (n[4] - '0') * 100 + (n[5] - '0') * 10 + (n[6] - '0');
            else if (isDigit(n[4]) && isDigit(n[5]) &&
                     ((n[6] == 'X' && n[7] == 'A') || (n[6] == 'Z' && n[7] >= 'A' && n[7] <= 'D')))
                number = (n[4] - '0') * 10 + (n[5] - '0');
            // Only these numbers count, and the width is 12 times the number: 10 gives 120. No
            // fgid is set, so the caller's start value stands.
            for (int k : {5, 7, 8, 9, 10, 11, 12, 14, 16, 18})
                if (number == k)
                    widthOr(std::uint16_t(12 * k));
            return d;
        }
        case 'A': case 'C': case 'G': case 'V':
            if ((n[5] == '3' || n[5] == '5') && (n[4] == '5' || n[4] == '7')) {
                d.fgid = n[4] == '5' ? 2304 : 2305;
                widthOr(sizeCode(n[6]));
            }
            return d;
        case 'D':
            if (n[5] == 'B' && (n[4] == 'G' || n[4] == 'S'))
                d.fgid = 420;
            else if (n[5] == 'I' && (n[4] == 'G' || n[4] == 'S'))
                d.fgid = 424;
            else if (n[5] == 'T' && (n[4] == 'G' || n[4] == 'R' || n[4] == 'S'))
                d.fgid = 416;
            else
                return d;
            // The typeface is set before the pitch is tried, so GB10 gives 420 with width 144,
            // while GBXX gives 420 and stays unresolved.
            widthOr(pitch(n));
            return d;
        case 'J':
            if (n[4] == '5' && n[5] == '5') {
                d.fgid = 2308;
                widthOr(sizeCode(n[6]));
            }
            return d;
        case 'L':
            if (n[4] == '0' && (n[5] == 'A' || n[5] == 'B') && n[6] == 'O' && n[7] == 'A') {
                d.fgid = 2308;
                widthOr(53);
            }
            return d;
        case 'S': {
            const bool tr = n[6] == 'T' && n[7] == 'R';
            // Sets the typeface even when the width is 0; the name then remains unresolved but
            // keeps its fgid.
            auto set = [&](std::int32_t fgid, std::uint16_t width) {
                d.fgid = fgid;
                widthOr(width);
            };
            switch (n[5]) {
            case '2':
                if (n[4] == 'D' && n[6] == '2') {
                    if (n[7] == '4') set(2304, 53);
                    else if (n[7] == '6') set(2305, 53);
                    else if (n[7] == '7') set(2306, 53);
                }
                break;
            case '5':
                if (n[4] == '5') set(2304, sizeCode(n[6]));
                else if (n[4] == '7') set(2305, sizeCode(n[6]));
                break;
            case 'B':
                if (n[4] == 'E' && tr) set(2309, 80);
                else if (n[4] == 'L' || n[4] == 'O' || n[4] == 'P') set(420, pitch(n));
                break;
            case 'I':
                if (n[4] == 'B' && tr) set(2311, 80);
                else if (n[4] == 'C' || n[4] == 'P') set(424, pitch(n));
                else if (n[4] == 'E' && tr) set(2310, 80);
                break;
            case 'L': case 'S':
                if (n[4] == 'E' && tr) set(2308, 80);
                break;
            case 'O':
                if (n[4] == 'D' && tr) set(2309, 80);
                break;
            case 'R':
                if (n[4] == 'B' && tr) set(2309, 80);
                else if (n[4] == 'C' || n[4] == 'L' || n[4] == 'O' || n[4] == 'P' || n[4] == 'S') set(416, pitch(n));
                break;
            default: break;
            }
            return d;
        }
        case 'T':
            if (n[5] == '5' && (n[4] == '5' || n[4] == '7')) {
                d.fgid = n[4] == '5' ? 2308 : 2309;
                widthOr(sizeCode(n[6]));
            }
            return d;
        case 'Z':
            if (std::memcmp(n + 4, "5640", 4) == 0) {
                d.fgid = 2304;
                widthOr(40);
            }
            return d;
        default: return d;
        }
    }
    // Mirrors the branch for '0' with the other half of each typeface group: 2306 and 2307 in
    // place of 2304 and 2305, 2310 and 2311 in place of 2308 and 2309.
    if (n[3] == '1') {
        switch (n[2]) {
        case 'A': case 'C': case 'S': case 'V':
            if (n[5] == '3' || n[5] == '5') {
                if (n[4] == '5') {
                    d.fgid = 2306;
                    widthOr(sizeCode(n[6]));
                } else if (n[4] == '6' && n[2] == 'A' && n[6] == '8' && n[7] == '0') {
                    d.fgid = 2307;
                    widthOr(53);
                } else if (n[4] == '7') {
                    d.fgid = 2307;
                    widthOr(sizeCode(n[6]));
                }
            }
            return d;
        case 'G': case 'T':
            if (n[5] == '5' && (n[4] == '5' || n[4] == '7')) {
                d.fgid = n[4] == '5' ? 2310 : 2311;
                widthOr(sizeCode(n[6]));
            }
            return d;
        default: return d;
        }
    }
    // The last pattern: five digits from position 2, read as one number with leading zeros, and a
    // width code at the end. 03891 followed by A is number 3891 with width 168; the typeface stays
    // open.
    bool digits = true;
    for (int i = 2; i < 7; ++i)
        digits = digits && isDigit(n[i]);
    if (digits) {
        const int number = (n[2] - '0') * 10000 + (n[3] - '0') * 1000 + (n[4] - '0') * 100 + (n[5] - '0') * 10 + (n[6] - '0');
        bool listed = false;
        for (int k : {3891, 3892, 3991, 3992, 4091, 4092, 9972, 9983, 30701, 30702, 32501})
            listed = listed || number == k;
        if (!listed)
            return d;
        static constexpr struct { char c; std::uint16_t w; } kWidths[] = {
            {'0', 144}, {'4', 72},  {'5', 84},  {'6', 96},  {'7', 108}, {'8', 120}, {'9', 132}, {'A', 168}, {'B', 192},
            {'C', 216}, {'D', 240}, {'E', 288}, {'F', 336}, {'G', 384}, {'H', 432}, {'I', 480}, {'J', 576}};
        for (const auto& w : kWidths)
            if (n[7] == w.c)
                widthOr(w.w);
    }
    return d;
}

struct DefaultFont {
    bool present = false;
    std::int32_t gcsgid = -1, cpgid = -1, fgid = -1, width = -1;
};

DefaultFont defaultFont()
{
    DefaultFont f;
    DSMgr::queryDefaultGrid(f.gcsgid, f.cpgid, f.fgid, f.width);
    // The character set alone decides whether a default font is configured; -1 in it means none.
    f.present = f.gcsgid != -1;
    return f;
}

// The entry comes from the memory library and must go back through freeEntry, not through delete.
FontEntry* newEntry()
{
    void* block = nullptr;
    if (vexamem_Allocate(sizeof(FontEntry), &block, __LINE__, VEXA_UNIT) || !block)
        return nullptr;
    auto* entry = new (block) FontEntry();
    // Clears whatever the constructor set, so a field no mapping writes is 0: a group without a
    // resource-identifier triplet gets localId 0, one without a rotation gets rotation 0.
    std::memset(static_cast<void*>(entry), 0, sizeof(FontEntry));
    entry->weightClass = kCodedFont;   // the resource type of a coded font
    return entry;
}

void freeEntry(FontEntry* entry)
{
    void* block = entry;
    if (block)
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
}

} // namespace

namespace {

// A name of 8 bytes, in the ASCII family for the rules.
Str nameAt(const Context& c, const std::uint8_t* bytes)
{
    Str name(reinterpret_cast<const char*>(bytes), 8);
    // The naming rules compare with ASCII characters. In code page 500 the letter C is 0xC3, so an
    // untranslated name would fail the very first test.
    if (!c.codePageKnown)
        CodePage::translateStr(c.nameCodePage, 437, name);
    return name;
}

// Reads four 16-bit numbers, high byte first: character set, code page, typeface and width. The
// caller must have 8 bytes at g.
void readGrid(const std::uint8_t* g, FontEntry& ref)
{
    ref.characterSet = std::uint16_t(g[0] << 8 | g[1]);
    ref.codePage = std::uint16_t(g[2] << 8 | g[3]);
    ref.typeface = std::uint16_t(g[4] << 8 | g[5]);
    ref.nominalIncrement = std::uint16_t(g[6] << 8 | g[7]);
    // -1 going in and coming out means that the table has no entry; the number from the field then
    // stands.
    std::int32_t mapped = -1;
    DSMgr::mapCodePage(ref.codePage, mapped);
    if (mapped != -1)
        ref.codePage = std::uint16_t(mapped);
    std::int32_t fgid = -1, width = -1;
    DSMgr::mapFont(ref.typeface, fgid, ref.nominalIncrement, width);
    const bool foundFgid = fgid != -1, foundWidth = width != -1;
    if (foundFgid)
        ref.typeface = std::uint16_t(fgid);
    if (foundWidth)
        ref.nominalIncrement = std::uint16_t(width);
    const std::uint16_t f = ref.typeface;
    ref.verticalSize = 0;
    const bool fixedOrDouble = f == 416 || f == 420 || f == 424 || f == 428 || f == 53555 || f == 53559 ||
                               f == 54327 || f == 54583;
    if (fixedOrDouble) {
        ref.verticalSize = 0;
    } else if (f >= 2304 && f <= 2311 && !foundFgid && !foundWidth) {
        bool paired = false;
        for (const WidthPair& p : kWidthPairs)
            if (p.given == ref.nominalIncrement) {
                const bool first = f <= 2307;
                ref.verticalSize = first ? p.height1 : p.height2;
                ref.nominalIncrement = first ? p.width1 : p.width2;
                paired = true;
                break;
            }
        if (!paired)
            ref.verticalSize = std::uint16_t((3 * ref.nominalIncrement + 1) & ~1u);
    } else if (!foundFgid && !foundWidth) {
        // A typeface unknown here and to the table is replaced by the default font with its width.
        // Without a default only the typeface changes, to 416, and the given width stays.
        const DefaultFont d = defaultFont();
        if (!d.present) {
            ref.typeface = 416;
        } else {
            ref.typeface = std::uint16_t(d.fgid);
            ref.nominalIncrement = std::uint16_t(d.width);
        }
    }
    ref.increment = ref.nominalIncrement;
}

// Works on the final typeface, so it has to run again after anything that changes it. A number
// from the mapping table can be missing here; strict refuses it, otherwise class and style become
// 0.
Error classifyFgid(const Context& c, FontEntry& ref)
{
    for (const FgidClass& k : kFgidClasses)
        if (k.fgid == ref.typeface) {
            ref.typefaceKind = k.fontClass;
            ref.attributes = k.style;
            return 0;
        }
    if (c.strict)
        return malformedFont(__LINE__, kDetailValue);
    ref.typefaceKind = 0;
    ref.attributes = 0;
    return 0;
}

// Sets the code page and the character set belonging to it, and touches nothing of the typeface or
// width. This is why the two names of a group can come in either order.
Error resolveCodePageName(const Context& c, const Str& name, FontEntry& ref)
{
    std::int32_t cpgid = -1;
    DSMgr::mapCodePageName(name, cpgid);
    const char* n = name.text();
    // The rules are tried only when the table had no entry, and only for 8 characters beginning
    // with T1; the length test keeps the indexing below inside the name.
    if (cpgid == -1 && name.length() == 8 && n[0] == 'T' && n[1] == '1') {
        // In these three families the last four characters are the number itself: T1V10500 gives
        // 500, T1001252 gives 1252.
        const bool family = (n[2] == '0' && n[3] == '0') || (n[2] == 'G' && n[3] == '0') || (n[2] == 'V' && n[3] == '1');
        if (family && isDigit(n[4]) && isDigit(n[5]) && isDigit(n[6]) && isDigit(n[7]))
            cpgid = (n[4] - '0') * 1000 + (n[5] - '0') * 100 + (n[6] - '0') * 10 + (n[7] - '0');
        else
            for (const NamedCodePage& k : kCodePageNames)
                if (std::memcmp(n, k.name, 8) == 0)
                    cpgid = k.cpgid;
    }
    if (cpgid != -1) {
        ref.codePage = std::uint16_t(cpgid);
        ref.characterSet = CharacterSetOfCodePage(ref.codePage);
        return 0;
    }
    if (c.strict)
        return malformedFont(__LINE__, 0);
    const DefaultFont d = defaultFont();
    if (d.present) {
        ref.codePage = std::uint16_t(d.cpgid);
        ref.characterSet = std::uint16_t(d.gcsgid);
    } else {
        (void)kDefaultCodePageName;   // the name it stands for
        ref.characterSet = 697;
        ref.codePage = 500;
    }
    return 0;
}

// Starts from the default font, or 416 with width 144, and replaces what the name yields. It
// writes only nominalIncrement, so the caller has to bring increment in line.
Error resolveCharSetName(const Context& c, const Str& name, FontEntry& ref)
{
    const DefaultFont d = defaultFont();
    std::int32_t fgid = d.present ? d.fgid : 416, width = d.present ? d.width : 144;
    ref.verticalSize = 0;
    std::int32_t mappedFgid = -1, mappedWidth = -1;
    DSMgr::mapFontName(name, mappedFgid, mappedWidth);
    // One missing number is enough to decode the name as well. The number the table did supply
    // still wins below.
    if (mappedFgid == -1 || mappedWidth == -1) {
        const Decoded decoded = name.length() == 8 ? decodeCharSetName(name.text()) : Decoded();
        if (!decoded.resolved) {
            if (c.strict)
                return malformedFont(__LINE__, 0);
            (void)kDefaultCharSetName;   // what the name becomes
            // A typeface without a width is used by a tolerant parse together with the default
            // width.
            if (decoded.fgid != -1)
                fgid = decoded.fgid;
        } else {
            fgid = decoded.fgid != -1 ? decoded.fgid : fgid;
            width = decoded.width;
            // Only typefaces from 2304 up get a height: width 80 gives 240. For the lower ones it
            // stays 0.
            if (fgid >= 2304)
                ref.verticalSize = std::uint16_t(3 * width);
        }
    }
    if (mappedFgid != -1)
        fgid = mappedFgid;
    if (mappedWidth != -1)
        width = mappedWidth;
    ref.typeface = std::uint16_t(fgid);
    ref.nominalIncrement = std::uint16_t(width);
    return 0;
}

// Takes the high byte of a two-byte rotation; both callers check the low byte themselves. An
// unknown code gives 0 and known false, which only strict refuses.
std::uint16_t rotationOf(std::uint8_t code, bool& known)
{
    known = true;
    switch (code) {
    case 0x00: return 0;
    case 0x2D: return 90;
    case 0x5A: return 180;
    case 0x87: return 270;
    default: known = false; return 0;
    }
}

// Owns ref from the call on, also when it fails. Callers therefore return directly afterwards,
// because going through their fail helper would free the entry twice.
Error appendFont(Context& c, FontEntry* ref)
{
    if (!c.fontList) {
        // Made with the first font and kept in the context, so that later mapping fields add to
        // the same list until dropFonts.
        c.fontList = new (std::nothrow) PtrList();
        if (!c.fontList) {
            freeEntry(ref);
            return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        }
    }
    if (Error e = c.fontList->append(ref)) {
        freeEntry(ref);
        return withSite(e, VEXA_UNIT, __LINE__);
    }
    return 0;
}

} // namespace

// The older form: one length for all groups in the first data byte, groups from offset 4. With
// length 30 and 64 data bytes the groups stand at 4 and 34. Unlike mapCodedFont it lets a grid and
// names stand together, the names replacing what the grid gave.
Error Context::mapCodedFont1()
{
    Error chain = 0;
    if (VEXA_PASS(chain, readData()))
        return chain;
    const std::uint32_t n = dataLength();
    if (n < 1)
        return malformedFont(__LINE__, kDetailLength);
    const std::uint32_t groupLength = data()[0];
    // Every group lies inside the field: a group cut short by the field's
    // end is refused rather than read past it.
    for (std::uint32_t at = 4; at < n; at += groupLength) {
        // The lower limit covers the local identifier, the grid and both names (4 + 8 + 8 + 8). It
        // also stops a length of 0, with which the loop would never advance.
        if (groupLength < 28 || at + groupLength > n)
            return malformedFont(__LINE__, kDetailLength);
        const std::uint8_t* g = data() + at;
        FontEntry* ref = newEntry();
        if (!ref)
            return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        ref->localId = g[0];
        auto fail = [&](Error e) {
            freeEntry(ref);
            return e;
        };
        // Two bytes of 0xFF at the start mark the grid as absent; the two names below use the same
        // mark.
        if (!(g[4] == 0xFF && g[5] == 0xFF)) {
            readGrid(g + 4, *ref);
            if (VEXA_PASS(chain, classifyFgid(*this, *ref)))
                return fail(chain);
        }
        if (!(g[12] == 0xFF && g[13] == 0xFF) && VEXA_PASS(chain, resolveCodePageName(*this, nameAt(*this, g + 12), *ref)))
            return fail(chain);
        if (!(g[20] == 0xFF && g[21] == 0xFF)) {
            // The name may have changed the typeface, so class and style are worked out again.
            if (VEXA_PASS(chain, resolveCharSetName(*this, nameAt(*this, g + 20), *ref)) ||
                VEXA_PASS(chain, classifyFgid(*this, *ref)))
                return fail(chain);
        }
        // Repeated here because the name resolver changes only nominalIncrement.
        ref->increment = ref->nominalIncrement;
        ref->rotation = 0;
        // The rotation is optional but takes two bytes, so length 29 is refused and 28 means no
        // rotation. Longer groups than 30 pass only when not strict.
        if (groupLength >= 29) {
            if (groupLength < 30 || (strict && groupLength != 30))
                return fail(malformedFont(__LINE__, kDetailValue));
            bool known = false;
            ref->rotation = rotationOf(g[28], known);
            if (!known && strict)
                return fail(malformedFont(__LINE__, kDetailValue));
            // Refused in a tolerant parse too, unlike an unknown rotation code.
            if (g[29] != 0)
                return fail(malformedFont(__LINE__, kDetailValue));
        }
        if (VEXA_PASS(chain, appendFont(*this, ref)))
            return chain;
    }
    return chain;
}

// The newer form: each group carries its own length and describes one font in triplets. Fonts of
// earlier groups stay in the list when a later group is refused.
Error Context::mapCodedFont()
{
    // 26 is the least: the introducer with 8 bytes and one group of 18.
    if (sfLength <= 25)
        return malformedFont(__LINE__, kDetailLength);
    Error chain = 0;
    if (VEXA_PASS(chain, readData()))
        return chain;
    const std::uint32_t n = dataLength();
    for (std::uint32_t at = 0; at < n;) {
        // A group's length and its triplets stay within the field.
        if (n - at < 2)
            return malformedFont(__LINE__, kDetailLength);
        const std::uint32_t groupLength = be(at, 2);
        if (groupLength < 18 || at + groupLength > n)
            return malformedFont(__LINE__, kDetailLength);
        const std::uint32_t end = at + groupLength;
        FontEntry* ref = newEntry();
        if (!ref)
            return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        auto fail = [&](Error e) {
            freeEntry(ref);
            return e;
        };
        bool byGrid = false, byCodePage = false, byCharSet = false;
        // end - t is unsigned and cannot wrap: tripletLength refuses or cuts a triplet that runs
        // past end. It also never lets one shorter than 2 through, so t always moves on.
        for (std::uint32_t t = at + 2; end - t >= 2;) {
            std::uint32_t length = 0;
            bool stop = false;
            if (VEXA_PASS(chain, tripletLength(t, end, length, stop)))
                return fail(chain);
            if (stop)
                break;
            const std::uint8_t* tr = data() + t;
            switch (tr[1]) {
            case 0x02: {
                // Four bytes of header and 8 of content, the grid or a name, make 12; the reads
                // from tr + 4 rely on this.
                if (length != 12 || tr[3] != 0)
                    return fail(malformedFont(__LINE__, kDetailValue));
                switch (tr[2]) {
                case 0x84:
                    // A grid describes the font completely, so it excludes both names in whichever
                    // order they come.
                    if (byGrid || byCodePage || byCharSet)
                        return fail(malformedFont(__LINE__, kDetailConflict));
                    byGrid = true;
                    readGrid(tr + 4, *ref);
                    if (VEXA_PASS(chain, classifyFgid(*this, *ref)))
                        return fail(chain);
                    break;
                case 0x85:
                    if (byGrid || byCodePage)
                        return fail(malformedFont(__LINE__, kDetailConflict));
                    byCodePage = true;
                    if (VEXA_PASS(chain, resolveCodePageName(*this, nameAt(*this, tr + 4), *ref)))
                        return fail(chain);
                    break;
                case 0x86:
                    if (byGrid || byCharSet)
                        return fail(malformedFont(__LINE__, kDetailConflict));
                    byCharSet = true;
                    if (VEXA_PASS(chain, resolveCharSetName(*this, nameAt(*this, tr + 4), *ref)))
                        return fail(chain);
                    // Brings increment up to the width the name just gave, as readGrid does for a
                    // grid.
                    ref->increment = ref->nominalIncrement;
                    if (VEXA_PASS(chain, classifyFgid(*this, *ref)))
                        return fail(chain);
                    break;
                case 0x08: break;
                default:
                    if (strict)
                        return fail(malformedFont(__LINE__, kDetailUnknownTriplet));
                }
                break;
            }
            case 0x24:
                // The triplet must be for a coded font; its last byte becomes the number by which
                // the text selects the font.
                if (length != 4 || tr[2] != kCodedFont)
                    return fail(malformedFont(__LINE__, kDetailValue));
                ref->localId = tr[3];
                break;
            case 0x26: {
                if (length < 4 || (strict && length > 4))
                    return fail(malformedFont(__LINE__, kDetailValue));
                bool known = false;
                ref->rotation = rotationOf(tr[2], known);
                if (!known && strict)
                    return fail(malformedFont(__LINE__, kDetailValue));
                if (tr[3] != 0)
                    return fail(malformedFont(__LINE__, kDetailValue));
                break;
            }
            // Known triplets without effect on the mapping, listed so that strict does not refuse
            // them.
            case 0x20:
            case 0x25: break;
            default:
                if (strict)
                    return fail(malformedFont(__LINE__, kDetailUnknownTriplet));
            }
            t += length;
        }
        // One name alone is not enough: the code page name gives no typeface, and the character
        // set name gives no code page.
        if (!(byGrid || (byCodePage && byCharSet)))
            return fail(malformedFont(__LINE__, kDetailMissing));
        if (VEXA_PASS(chain, appendFont(*this, ref)))
            return chain;
        // Goes on from the group's stated end, not from t, because the walk may have stopped
        // early.
        at = end;
    }
    return chain;
}

} // namespace modca
} // namespace vexa
