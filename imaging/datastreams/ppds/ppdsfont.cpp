// imaging/datastreams/ppds/ppdsfont.cpp — the converter's fonts: the
// 175-entry table of the four families at their fixed sizes, the initial
// font from the option block, the printer's font commands, the local font
// identifiers and the widths the scanner advances by.

#include "imaging/datastreams/ppds/ppdsconv.h"

#include "imaging/datastreams/cptables.h"
#include "imaging/datastreams/ppds/fontmetrics.h"

#include <algorithm>

#undef VEXA_UNIT
#define VEXA_UNIT "pp2ptfnt"

namespace vexa::ppds {

namespace {

// One family's block of the font table: four consecutive entries a size, in the style order of
// fgid, so bold lies one entry after regular and italic two. The font commands step between styles
// with +1 and +2 and depend on that order.
struct Family {
    int base;
    std::uint16_t fgid[4];   // regular, bold, italic, bold italic
    const std::uint8_t* sizes;
    const std::uint16_t* widths;
    int count;
};

// Sizes and widths run in parallel and ascend: width k belongs to size k, so Courier 12 has 144.
// Inserting a size moves the family's later entries, and with them the literal indexes (such as 13
// or 54) in the commands below.
constexpr std::uint8_t kCourierSizes[] = {7, 8, 10, 12, 14, 20};
constexpr std::uint16_t kCourierWidths[] = {84, 96, 120, 144, 169, 240};
constexpr std::uint8_t kProportionalSizes[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 30, 36};
constexpr std::uint16_t kProportionalWidths[] = {40, 47, 53, 60, 67, 73, 80, 93, 107, 120, 135, 160, 200, 240};
constexpr std::uint8_t kDoubleByteSizes[] = {10, 12, 14};
constexpr std::uint16_t kDoubleByteWidths[] = {240, 380, 510};

// Courier fills entries 1 to 24, Helvetica 30 to 85, Times 86 to 141 and the double-byte face 150
// to 161. The indexes between the blocks stay empty. Index 0 must stay unused, because it marks a
// free local font.
constexpr Family kFamilies[4] = {
    {1, {416, 420, 424, 428}, kCourierSizes, kCourierWidths, 6},
    {30, {2304, 2305, 2306, 2307}, kProportionalSizes, kProportionalWidths, 14},
    {86, {2308, 2309, 2310, 2311}, kProportionalSizes, kProportionalWidths, 14},
    {150, {53559, 53559, 53559, 53559}, kDoubleByteSizes, kDoubleByteWidths, 3},
};

// Indexed by family. The double-byte family has no name here, so computeWidths must deal with it
// before it looks a face up.
constexpr const char* kFaces[3] = {"Courier New", "Helvetica", "Times New Roman"};

// The size the option's nominal width asks for: the bounds lie halfway
// between neighbouring widths.
std::uint8_t sizeForWidth(int family, std::uint32_t w)
{
    const Family& f = kFamilies[family];
    // For Courier and a width of 100, 200 is not below 84 + 96 = 180 but is below 96 + 120 = 216,
    // which gives size 8. A width exactly on a bound, such as 108, goes to the larger size.
    for (int k = 0; k + 1 < f.count; ++k)
        if (2 * w < std::uint32_t{f.widths[k]} + f.widths[k + 1])
            return f.sizes[k];
    return f.sizes[f.count - 1];
}

// Gives the size's place in the family's list, or -1 for a size the family lacks. initialFont uses
// the result unchecked, which holds because its size comes from sizeForWidth for the same family.
int sizePosition(int family, int size)
{
    const Family& f = kFamilies[family];
    for (int k = 0; k < f.count; ++k)
        if (f.sizes[k] == size)
            return k;
    return -1;
}

void warnFont(std::uint16_t status, std::uint32_t detail = 0)
{
    makeWarning(1107, VEXA_UNIT, __LINE__, detail ? detail : status);
}

} // namespace

// The bounds are the families' first entries, so an index in a gap counts to the family before it:
// 25 to 29 answer Courier, 142 to 149 Times.
int Converter::familyOf(int index)
{
    if (index < 30)
        return kCourier;
    if (index < 86)
        return kHelvetica;
    if (index < 150)
        return kTimes;
    return kDoubleByte;
}

// Has to run before any font change: an entry not filled here keeps fgid 0, which changeFont takes
// as no font.
void Converter::buildTable()
{
    for (int family = 0; family < 4; ++family) {
        const Family& f = kFamilies[family];
        for (int k = 0; k < f.count; ++k)
            for (int style = 0; style < 4; ++style) {
                // Helvetica 10 bold, for example, is 30 + 4 * 4 + 1 = 47. Bit 0 of the style is
                // bold and bit 1 italic, matching the order of fgid.
                const int index = f.base + 4 * k + style;
                FontTableEntry& e = table_[static_cast<std::size_t>(index)];
                e.index = static_cast<std::uint8_t>(index);
                e.pointSize = f.sizes[k];
                // The double-byte face has no bold or italic variants.
                e.bold = family != kDoubleByte && (style & 1);
                e.italic = family != kDoubleByte && (style & 2);
                e.fgid = f.fgid[style];
                e.width = f.widths[k];
            }
    }
}

// Sets the starting state only: it writes no font sequence and computes no widths. Without options
// the font is entry 13, Courier 12, and the line spacing keeps its initial 240.
void Converter::initialFont(const TextFormatOptions* options, std::uint32_t keyboardCodePage)
{
    buildTable();
    int index = 13;
    std::uint8_t size = 12;
    family_ = kCourier;
    if (options) {
        // The option counts families from 1, so 0 is read as Courier and anything above 4 as the
        // double-byte face.
        const int family = static_cast<int>(std::clamp<std::uint32_t>(options->fontFamily, 1, 4)) - 1;
        family_ = static_cast<std::uint8_t>(family);
        size = sizeForWidth(family, options->characterWidth);
        index = kFamilies[family].base + 4 * sizePosition(family, size);
        if (family != kDoubleByte) {
            if (options->attributes & 1) {
                ++index;
                // Bold from the options is the font's own: with bold_ set, emphasis only counts
                // and does not exchange the font.
                setBold_ = bold_ = true;
                boldCount_ = 1;
            }
            if (options->attributes & 2) {
                index += 2;
                setItalic_ = italic_ = true;
            }
        }
        // A point is 20 units of 1/1440 inch, so without a given spacing a 12-point font gets 240.
        lineSpacing_ = options->lineSpacing ? static_cast<std::int32_t>(std::min<std::uint32_t>(options->lineSpacing, kMaxPosition))
                                            : 20 * size;
    }
    size_ = previousSize_ = size;
    font_ = defaultFont_ = index;
    defaultFamily_ = family_;

    const std::uint32_t codePage = options && options->codePage ? options->codePage : keyboardCodePage;
    codePage_ = defaultCodePage_ = static_cast<std::uint16_t>(codePage);
    // The caller's character set counts only together with the caller's code page; otherwise it is
    // derived from the code page in use.
    characterSetId_ = options && options->codePage && options->characterSet
                          ? static_cast<std::uint16_t>(options->characterSet)
                          : CharacterSetOfCodePage(codePage_);
}

// Derives the advances from family_, size_, setBold_ and setItalic_, not from font_, so a caller
// must set those four before it gets here through changeFont.
std::uint16_t Converter::computeWidths()
{
    const int family = family_;
    if (family == kCourier || family == kDoubleByte) {
        static constexpr std::uint8_t kSizes[] = {7, 8, 10, 12, 14, 20};
        static constexpr std::int32_t kWidths[] = {84, 96, 120, 144, 169, 240};
        std::int32_t width = 144;
        std::uint16_t status = 164;
        // Courier and the double-byte face have one width for all characters. A size not listed
        // still gets usable widths, 144 for each byte, along with warning 164.
        for (std::size_t k = 0; k < std::size(kSizes); ++k)
            if (kSizes[k] == size_) {
                width = kWidths[k];
                status = 0;
            }
        widths_.fill(width);
        spaceWidth_ = columnWidth_ = doubleByteAdvance_ = width;
        if (status)
            warnFont(status);
        return status;
    }
    if (!metrics_) {
        warnFont(FontMetrics::kNoFace);
        return FontMetrics::kNoFace;
    }
    FaceWidths measured;
    // The answer goes to a local first, so a failed query leaves the previous widths in force. An
    // unknown family is reported as an error, the other statuses as warnings.
    const std::uint16_t status = metrics_->widths(kFaces[family], size_, setBold_, setItalic_, measured);
    if (status) {
        if (status == FontMetrics::kUnknownFamily)
            makeError(1107, VEXA_UNIT, __LINE__, status);
        else
            warnFont(status);
        return status;
    }
    widths_ = measured.widths;
    spaceWidth_ = columnWidth_ = measured.widths[0x20];
    doubleByteAdvance_ = measured.average;
    return 0;
}

// Finds or assigns the local identifier of a font in the current code page. The same font under
// another code page takes another identifier, so codePage_ must be up to date before the call.
std::uint16_t Converter::localFont(int index, std::uint8_t& id)
{
    if (index == 0)
        index = defaultFont_;
    id = 0;
    // Identifiers run from 16 to 254. The whole range is searched for the pair before a free slot
    // is taken, so a font selected repeatedly keeps its identifier.
    for (std::size_t k = 16; k < localFonts_.size(); ++k) {
        const LocalFont& f = localFonts_[k];
        if (f.fontIndex == index && f.codePage == codePage_) {
            id = static_cast<std::uint8_t>(k);
            return 0;
        }
    }
    for (std::size_t k = 16; k < localFonts_.size(); ++k) {
        LocalFont& f = localFonts_[k];
        if (f.fontIndex != 0)
            continue;
        const FontTableEntry& e = table_[static_cast<std::size_t>(index)];
        f.fontIndex = static_cast<std::uint8_t>(index);
        f.characterSet = characterSetId_;
        f.codePage = codePage_;
        f.fgid = e.fgid;
        f.width = e.width;
        id = static_cast<std::uint8_t>(k);
        return 0;
    }
    // All 239 slots are taken; id stays 0.
    return 200;
}

// The common end of the font commands: selects the entry, writes its local identifier as an SCFL
// sequence and, if asked, takes over the style flags and widths. The last parameter is not named
// as in the declaration because that name would hide the member function called below.
std::uint16_t Converter::changeFont(int index, bool copyFlags, bool computeWidthsToo)
{
    if (index <= 0 || index >= kFontEntries || table_[static_cast<std::size_t>(index)].fgid == 0)
        index = defaultFont_;
    // For the font already in force nothing is written, and flags and widths stay as they are,
    // even when they were asked for.
    if (index == font_)
        return 0;
    font_ = index;
    std::uint16_t status = 0;
    std::uint8_t id = 0;
    // Running out of identifiers is only a warning: the change goes on, with identifier 0 in the
    // sequence.
    if (std::uint16_t s = localFont(index, id)) {
        warnFont(s);
        status = s;
    }
    put(kSCFL, &id, 1);
    // bold_ and italic_ describe the font as selected. emphasis leaves them alone, so that it can
    // later tell a bold font from one it made bold itself.
    if (copyFlags) {
        bold_ = setBold_;
        italic_ = setItalic_;
    }
    if (computeWidthsToo)
        if (std::uint16_t s = computeWidths())
            status = std::max(status, s);
    return status;
}

// Selects upright Courier in 7, 12 or 10 points. An unknown trigger answers 216 before any state
// is touched.
std::uint16_t Converter::condensed(std::uint8_t trigger)
{
    int index = 0;
    std::uint8_t size = 0;
    switch (trigger) {
    case 0x0F:
    case 0x8F: index = 1; size = 7; break;
    case 0x12:
    case 0x92: index = 13; size = 12; break;
    case ':': index = 9; size = 10; break;
    default: return 216;
    }
    family_ = kCourier;
    setBold_ = setItalic_ = false;
    // Emphasis in force carries over to the new font: its bold entry is the next one, so 13
    // becomes 14.
    if (boldCount_ != 0) {
        ++index;
        setBold_ = true;
    }
    size_ = size;
    return changeFont(index, true, true);
}

std::uint16_t Converter::proportional(std::uint8_t n)
{
    int index = font_;
    if (n & 1) {
        // Only a Courier font is remembered, so switching on twice does not replace the font to
        // return to with the Helvetica one. Entry 54 is Helvetica 12, and 55 its bold.
        if (font_ < 30)
            savedProportional_ = font_;
        index = boldCount_ ? 55 : 54;
        family_ = kHelvetica;
        setBold_ = boldCount_ != 0;
        setItalic_ = false;
    } else {
        // Zero means that nothing was saved; switching off is then without effect.
        if (savedProportional_ == 0)
            return 0;
        index = savedProportional_;
        savedProportional_ = 0;
        family_ = kCourier;
        const FontTableEntry& e = table_[static_cast<std::size_t>(index)];
        setBold_ = e.bold;
        setItalic_ = e.italic;
        // Emphasis may have come on since the font was saved. An entry already bold must not be
        // stepped, since the one after it is italic: 13 becomes 14, but 14 stays.
        if (boldCount_ != 0 && !e.bold) {
            ++index;
            setBold_ = true;
        }
    }
    previousSize_ = size_;
    size_ = table_[static_cast<std::size_t>(index)].pointSize;
    return changeFont(index, true, true);
}

// Nested emphasis is counted up to 2, and the font changes only at the outermost level. From entry
// 13, on gives 14 with count 1, a second on gives count 2, and two offs lead back to 13. The
// widths are not recomputed.
std::uint16_t Converter::emphasis(bool on)
{
    if (on) {
        if (bold_ || boldCount_ != 0) {
            boldCount_ = static_cast<std::uint8_t>(std::min(2, boldCount_ + 1));
            return 0;
        }
        boldCount_ = 1;
        // The next entry must be a bold one; from an italic entry that is its bold italic. Where
        // there is none the font stays and 201 is the answer.
        if (font_ + 1 >= kFontEntries || !table_[static_cast<std::size_t>(font_ + 1)].bold)
            return 201;
        return changeFont(font_ + 1, false, false);
    }
    if (bold_) {
        if (boldCount_ > 0)
            --boldCount_;
        return 0;
    }
    if (boldCount_ > 1) {
        --boldCount_;
        return 0;
    }
    if (boldCount_ == 1) {
        boldCount_ = 0;
        // Stepping back is right only from a bold entry. Entry 15, the italic Courier 12, has the
        // bold 14 before it and is refused.
        if (font_ - 1 < 1 || table_[static_cast<std::size_t>(font_ - 1)].bold)
            return 201;
        return changeFont(font_ - 1, false, false);
    }
    return 0;
}

std::uint16_t Converter::printMode(std::uint8_t n)
{
    setBold_ = setItalic_ = false;
    family_ = kCourier;
    int index = 0;
    std::uint16_t codePage = codePage_;
    bool helvetica = false;
    switch (n) {
    case 0x00:
        // Returns to the initial font but keeps the current code page; the other modes each name
        // theirs.
        index = defaultFont_;
        family_ = defaultFamily_;
        setBold_ = table_[static_cast<std::size_t>(index)].bold;
        break;
    case 0x20:
    case 0x24: index = 13; codePage = 437; break;
    case 0x21: index = 9; codePage = 437; break;
    case 0x22: index = 1; codePage = 437; break;
    case 0x23: index = 55; codePage = 437; helvetica = true; break;
    case 0x25: index = 9; codePage = 850; break;
    case 0x26: index = 1; codePage = 850; break;
    case 0x27: index = 55; codePage = 850; helvetica = true; break;
    case 0x28: index = 14; codePage = 437; break;
    case 0x29: index = 14; codePage = 850; break;
    default: return 123;
    }
    if (helvetica) {
        family_ = kHelvetica;
        // These two modes select a bold Helvetica and count as one level of emphasis, unless more
        // is already in force.
        boldCount_ = std::max<std::uint8_t>(boldCount_, 1);
    }
    // With emphasis in force a regular entry is exchanged for its bold one: mode 0x21 then gives
    // 10 instead of 9.
    if (boldCount_ != 0 && n != 0x23 && n != 0x27 && !table_[static_cast<std::size_t>(index)].bold)
        ++index;
    setBold_ = table_[static_cast<std::size_t>(index)].bold;
    codePage_ = codePage;
    size_ = table_[static_cast<std::size_t>(index)].pointSize;
    return changeFont(index, true, true);
}

// Selects a font by its identifier, with an optional width and code page. The tests on l fit a
// count that starts at p[5]: 2 reaches p[6], 5 reaches p[9] and 8 reaches p[12]. When several
// things are wrong, the highest status is returned.
std::uint16_t Converter::fontById(const std::uint8_t* p, std::uint32_t l)
{
    previousSize_ = size_;
    setBold_ = setItalic_ = false;
    std::uint16_t status = 0;
    int family = defaultFamily_;
    int size = 0;
    if (l < 2) {
        status = 127;
        const int index = defaultFont_;
        size_ = 12;
        family_ = defaultFamily_;
        setBold_ = table_[static_cast<std::size_t>(index)].bold;
        setItalic_ = table_[static_cast<std::size_t>(index)].italic;
        return std::max(status, changeFont(index, true, true));
    }
    // High byte first, unlike the values low16 reads; the width and the code page below are stored
    // the same way.
    const std::uint16_t fgid = static_cast<std::uint16_t>(p[5] << 8 | p[6]);
    if (fgid < 4095) {
        struct Known {
            std::uint16_t first, last;
            std::uint8_t family, size;
            bool bold, italic;
        };
        // Each entry gives a size, so for these identifiers the width in the sequence is not
        // looked at.
        static constexpr Known kKnown[] = {
            {11, 11, kCourier, 12, false, false},  {33, 33, kCourier, 12, false, false},
            {37, 37, kCourier, 12, false, false},  {46, 48, kCourier, 12, false, false},
            {52, 52, kCourier, 12, false, false},  {18, 18, kCourier, 12, false, true},
            {41, 42, kTimes, 12, false, false},    {43, 43, kTimes, 12, false, true},
            {70, 70, kTimes, 10, false, false},    {71, 71, kTimes, 10, false, true},
            {72, 72, kTimes, 10, true, false},     {75, 75, kCourier, 10, true, false},
            {85, 85, kCourier, 10, false, false},  {92, 92, kCourier, 10, true, false},
            {154, 154, kHelvetica, 10, true, false}, {163, 163, kHelvetica, 10, true, false},
            {155, 155, kHelvetica, 12, true, true}, {159, 159, kHelvetica, 12, true, false},
            {160, 160, kHelvetica, 10, false, false}, {173, 173, kHelvetica, 10, false, false},
            {162, 162, kHelvetica, 10, false, true}, {223, 223, kCourier, 8, false, false},
            {233, 233, kCourier, 8, false, false}, {251, 251, kCourier, 7, true, false},
            {253, 253, kCourier, 7, true, false},  {324, 324, kCourier, 7, true, false},
            {417, 423, kCourier, 7, true, false},  {252, 252, kCourier, 7, false, false},
            {254, 254, kCourier, 7, false, false}, {316, 316, kCourier, 7, false, false},
            {416, 416, kCourier, 7, false, false}, {424, 424, kCourier, 7, false, true},
            {425, 431, kCourier, 7, true, true},   {751, 751, kTimes, 8, false, false},
            {1051, 1051, kTimes, 10, false, false}, {1053, 1053, kTimes, 10, true, false},
            {1056, 1056, kTimes, 10, false, true}, {1351, 1351, kTimes, 12, false, false},
            {1653, 1653, kTimes, 16, true, false}, {1803, 1803, kTimes, 18, true, false},
            {2103, 2103, kTimes, 24, true, false},
        };
        bool found = false;
        for (const Known& k : kKnown)
            if (fgid >= k.first && fgid <= k.last) {
                family = k.family;
                size = k.size;
                setBold_ = k.bold;
                setItalic_ = k.italic;
                found = true;
                break;
            }
        if (!found) {
            status = 126;
            family = defaultFamily_;
            // An identifier not listed keeps the default family and takes its size from its range:
            // 100 gives 10 points. Only from 432 on does the size stay 0, leaving it to the width
            // below.
            size = fgid <= 65    ? 12
                   : fgid <= 210 ? 10
                   : fgid <= 248 ? 8
                   : fgid <= 259 ? 7
                   : fgid <= 279 ? 14
                   : fgid <= 298 ? 6
                   : fgid <= 431 ? 7
                                 : 0;
        }
    } else {
        const int nibble = p[5] >> 4;
        if (nibble == 1)
            family = kTimes;
        else if (nibble == 8)
            family = kHelvetica;
        else {
            family = defaultFamily_;
            status = 126;
        }
        setItalic_ = (p[6] & 0x80) != 0;
        // The low seven bits are read as one or two decimal digits, and bold follows from a first
        // digit above 5 or a last digit of at least 6: 63 and 47 are bold, 45 is not. From 100 on
        // the weight is rejected with 212.
        const int weight = p[6] & 0x7F;
        if (weight < 10)
            setBold_ = weight >= 6;
        else if (weight < 100)
            setBold_ = weight / 10 > 5 || weight % 10 >= 6;
        else
            status = std::max<std::uint16_t>(status, 212);
    }
    if (size == 0 && l > 4) {
        const std::uint32_t v = std::uint32_t{p[7]} << 8 | p[8];
        if (v == 0) {
            size = 12;
            status = std::max<std::uint16_t>(status, 174);
        } else {
            switch (p[9]) {
            case 1:
            case 2:
                if (family == kCourier) {
                    // Characters per inch, rounded down: 144 gives 10 and so 12 points, 169 gives
                    // 8 and so 14 points.
                    const std::uint32_t c = 1440 / v;
                    size = c <= 6 ? 20 : c <= 8 ? 14 : c <= 10 ? 12 : c <= 12 ? 10 : c <= 15 ? 8 : 7;
                } else {
                    // The bounds are the nominal widths themselves, not the midpoints sizeForWidth
                    // uses: 68 gives 11 points here but 10 there.
                    size = v <= 40    ? 6
                           : v <= 47  ? 7
                           : v <= 53  ? 8
                           : v <= 60  ? 9
                           : v <= 67  ? 10
                           : v <= 73  ? 11
                           : v <= 80  ? 12
                           : v <= 93  ? 14
                           : v <= 107 ? 16
                           : v <= 120 ? 18
                           : v <= 135 ? 20
                           : v <= 160 ? 24
                           : v <= 200 ? 30
                                      : 36;
                }
                break;
            // Converts 1/1440 inch to points, so 240 gives 12.
            case 3: size = static_cast<int>(std::min<std::uint32_t>(v / 20, 255)); break;
            case 4: size = static_cast<int>(std::min<std::uint32_t>(3 * v / 20, 255)); break;
            default: size = 12; status = std::max<std::uint16_t>(status, 125); break;
            }
            const bool supported = (size >= 6 && size <= 12) || (size >= 14 && size <= 16) || size == 18 ||
                                   (size >= 20 && size <= 22) || size == 24 || size == 30 || size == 36;
            if (!supported) {
                size = 12;
                status = std::max<std::uint16_t>(status, 160);
            }
        }
    } else if (size == 0) {
        size = 12;
    }
    int index = 0;
    switch (family) {
    // Courier takes the next larger size it has: 9 points selects entry 9, the 10-point font, and
    // 11 points entry 13.
    case kCourier: index = size <= 7 ? 1 : size <= 8 ? 5 : size <= 10 ? 9 : size <= 12 ? 13 : size <= 14 ? 17 : 21; break;
    case kHelvetica:
        // Up to 12 points the sizes lie one point apart, four entries each; from 14 to 20 they lie
        // two apart, so a point counts two entries. Size 10 gives 46 and size 14 gives 58, the
        // same as base + 4 * position.
        index = size <= 12 ? 4 * size + 6 : size <= 20 ? 2 * size + 30 : size == 24 ? 74 : size == 30 ? 78 : 82;
        break;
    case kTimes:
        index = size <= 12 ? 4 * size + 62 : size <= 20 ? 2 * size + 86 : size == 24 ? 130 : size == 30 ? 134 : 138;
        break;
    default: status = std::max<std::uint16_t>(status, 124); index = 0; break;
    }
    if (setBold_)
        index += 1;
    if (setItalic_)
        index += 2;
    // Set before the change because localFont looks the font up by its code page.
    if (l > 7)
        codePage_ = static_cast<std::uint16_t>(p[11] << 8 | p[12]);
    // The family and size must be in place before changeFont, whose width computation reads them.
    family_ = static_cast<std::uint8_t>(family);
    size_ = static_cast<std::uint8_t>(size);
    if (index <= 0 || index >= kFontEntries)
        index = defaultFont_;
    // Applied whether or not the index differs: the widths follow the size asked for.
    font_ = -1;
    return std::max(status, changeFont(index, true, true));
}

} // namespace vexa::ppds
