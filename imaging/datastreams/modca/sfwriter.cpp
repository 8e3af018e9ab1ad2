// imaging/datastreams/modca/sfwriter.cpp — the structured fields' bytes.

#include "imaging/datastreams/modca/sfwriter.h"

#include "imaging/api/bytesrc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#undef VEXA_UNIT
// Appends MO:DCA structured fields to a caller's byte block, one function a field or fixed object.
// A Field reserves its introducer, takes the data bytes and, on close, goes back to write the
// length and code, so each writer has to call close last. Arguments are checked before the Field
// is opened, because opening it already grows the block; a refused call therefore leaves the block
// as it was. Sizes and positions go through toUnits, which settles on one of two measurement units
// and keeps the values within that unit's range. The graphics objects are the exception: they are
// copied from ready-made byte tables and patched with the width and height.
#define VEXA_UNIT "dsmodsfw"

namespace vexa::modca {

namespace {

constexpr std::uint16_t kFineUnits = 14400, kCoarseUnits = 2400;
// Both limits are about the same length: a coarse unit is six fine ones, and 32767 / 6 is 5461.
constexpr std::int32_t kLargestFine = 32767, kLargestCoarse = 5461;
// The most pixels an image descriptor's size fields hold.
constexpr std::int32_t kLargestImageSize = 32767;
// The triplet's one-byte length counts four bytes before the name, so 250 gives 254 and still
// fits.
constexpr std::size_t kLargestFullName = 250;
constexpr std::uint8_t kUnnamedToken[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The two graphics objects: a frame for drawing orders, and a filled area
// drawn as a closed line around the object. 0x11 0x11 and 0x22 0x22 stand
// for the width and height.
constexpr std::uint8_t kGraphicsFrame[119] = {
    0x00, 0x08, 0xD3, 0xA8, 0xBB, 0x00, 0x00, 0x00, 0x00, 0x08, 0xD3, 0xA8, 0xC7, 0x00, 0x00, 0x00, 0x00, 0x1C, 0xD3,
    0xA6, 0x6B, 0x00, 0x00, 0x00, 0x03, 0x43, 0x01, 0x08, 0x4B, 0x00, 0x00, 0x38, 0x40, 0x38, 0x40, 0x09, 0x4C, 0x02,
    0x00, 0x11, 0x11, 0x00, 0x22, 0x22, 0x00, 0x20, 0xD3, 0xAC, 0x6B, 0x00, 0x00, 0x00, 0x01, 0x17, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x2D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2D, 0x00, 0x00,
    0x00, 0x0D, 0xD3, 0xAB, 0xBB, 0x00, 0x00, 0x00, 0x00, 0x05, 0x03, 0x04, 0x10, 0x00, 0x16, 0xD3, 0xA6, 0xBB, 0x00,
    0x00, 0x00, 0xF7, 0x0D, 0xB0, 0x00, 0x00, 0x02, 0x00, 0x06, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0xD3,
    0xA9, 0xC7, 0x00, 0x00, 0x00,
};
// Offsets of the low two bytes of three-byte sizes. The high byte before each stays 0, which is
// enough for a 16-bit value. They must move with any edit to the table.
constexpr std::size_t kFrameSizes[] = {39, 42};
constexpr std::uint8_t kFilledArea[196] = {
    0x00, 0x08, 0xD3, 0xA8, 0xBB, 0x00, 0x00, 0x00, 0x00, 0x08, 0xD3, 0xA8, 0xC7, 0x00, 0x00, 0x00, 0x00, 0x1C, 0xD3,
    0xA6, 0x6B, 0x00, 0x00, 0x00, 0x03, 0x43, 0x01, 0x08, 0x4B, 0x00, 0x00, 0x38, 0x40, 0x38, 0x40, 0x09, 0x4C, 0x02,
    0x00, 0x11, 0x11, 0x00, 0x22, 0x22, 0x00, 0x20, 0xD3, 0xAC, 0x6B, 0x00, 0x00, 0x00, 0x01, 0x17, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x2D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2D, 0x00, 0x00,
    0x00, 0x0D, 0xD3, 0xAB, 0xBB, 0x00, 0x00, 0x00, 0x00, 0x05, 0x03, 0x04, 0x10, 0x00, 0x25, 0xD3, 0xA6, 0xBB, 0x00,
    0x00, 0x00, 0xF7, 0x07, 0xB0, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0xF6, 0x12, 0x40, 0x00, 0x00, 0x00, 0x38, 0x40,
    0x38, 0x40, 0x00, 0x00, 0x00, 0x00, 0x11, 0x11, 0x00, 0x00, 0x22, 0x22, 0x00, 0x08, 0xD3, 0xA9, 0xC7, 0x00, 0x00,
    0x00, 0x00, 0x36, 0xD3, 0xEE, 0xBB, 0x00, 0x00, 0x00, 0x70, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20,
    0x00, 0x00, 0x00, 0x00, 0x18, 0x08, 0x28, 0x10, 0x0A, 0x06, 0x68, 0x80, 0xC1, 0x14, 0x00, 0x00, 0x00, 0x00, 0x11,
    0x11, 0x00, 0x00, 0x11, 0x11, 0x22, 0x22, 0x00, 0x00, 0x22, 0x22, 0x00, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00, 0x08,
    0xD3, 0xA9, 0xBB, 0x00, 0x00, 0x00,
};
// The first offset is the size in the area descriptor, the second the one in the graphics
// descriptor, and the last two are corners of the closed line. Its five points run (0,0), (w,0),
// (w,h), (0,h), (0,0), so width and height each occur twice.
constexpr std::size_t kFilledWidths[] = {39, 120, 170, 174};
constexpr std::size_t kFilledHeights[] = {42, 124, 176, 180};
static_assert(sizeof kGraphicsFrame == 119 && sizeof kFilledArea == 196);

// The object area's orientation for 0, 90, 180 and 270 degrees.
constexpr std::uint8_t kOrientations[4][4] = {
    {0x00, 0x00, 0x2D, 0x00}, {0x2D, 0x00, 0x5A, 0x00}, {0x5A, 0x00, 0x87, 0x00}, {0x87, 0x00, 0x00, 0x00}};

// The minimum must not exceed the limit, or std::clamp is undefined; callers pass 1 for sizes, so
// that none becomes 0, and 0 for positions.
std::int32_t clampSize(std::int32_t size, std::uint16_t units, std::int32_t minimum)
{
    const std::int32_t largest = units == kCoarseUnits ? kLargestCoarse : kLargestFine;
    return std::clamp(size, minimum, largest);
}

// A scale of exactly 1 returns the integer untouched, without a trip through floating point.
std::int32_t rescaled(std::int32_t size, double scale)
{
    return scale == 1 ? size : std::int32_t(std::lround(double(size) * scale));
}

// Each triplet starts with its own length: one of 3 bytes for mixing 1, one of 6 for mixing 2. Any
// other value adds nothing.
void putMixing(Field& f, std::uint32_t mixing)
{
    if (mixing == 1)
        f.put({0x03, 0x70, 0x80});
    else if (mixing == 2)
        f.put({0x06, 0x71, 0x72, 0x03, 0x73, 0x03});
}

} // namespace

// The start is kept as an index and not a pointer, since later puts may reallocate the block.
Field::Field(Block& out, std::uint16_t code) : out_(out), start_(out.size()), code_(code)
{
    out_.resize(start_ + kIntroducerSize);
}

void Field::putInt(std::uint32_t value, int width)
{
    // Starts from the highest byte wanted; bytes of the value above the width are dropped. 12240
    // in 3 bytes is 00 2F D0.
    for (int i = width - 1; i >= 0; --i)
        out_.push_back(std::uint8_t(value >> (8 * i)));
}

void Field::putToken(std::string_view name)
{
    for (std::size_t i = 0; i < 8; ++i)
        out_.push_back(i < name.size() ? std::uint8_t(name[i]) : 0x00);
}

// There is no destructor to do this: a field left unclosed keeps eight zero bytes as its
// introducer. The length has two bytes, so a field must stay below 65,536 bytes. The pointer is
// taken only now, when the block no longer grows.
void Field::close()
{
    const std::size_t length = out_.size() - start_;
    std::uint8_t* f = out_.data() + start_;
    f[0] = std::uint8_t(length >> 8);
    f[1] = std::uint8_t(length);
    f[2] = 0xD3;
    f[3] = std::uint8_t(code_ >> 8);
    f[4] = std::uint8_t(code_);
    f[5] = f[6] = f[7] = 0x00;
}

// The horizontal resolution alone picks the unit, and y is then rescaled to that same unit. At 300
// per inch, 2550 by 3300 is scaled by 14400 / 3000 = 4.8 to 12240 by 15840. At 240 per inch the
// unit is 2400 and the sizes stay as they are.
Units toUnits(double xPerInch, double yPerInch, std::int32_t x, std::int32_t y, std::int32_t minimum)
{
    Units u;
    const double tenX = xPerInch * 10, tenY = yPerInch * 10;
    double xScale = 1;
    // An exact match needs no scaling; any other resolution is converted to the default 14400. A
    // resolution of zero or less cannot be divided by, so its sizes are taken as 1/1440 inch
    // already.
    if (tenX == kFineUnits || tenX == kCoarseUnits)
        u.units = std::uint16_t(tenX);
    else
        xScale = tenX > 0 ? kFineUnits / tenX : 1;
    // With 240 across and 1440 down, the unit is 2400 and y is scaled by 2400 / 14400, a sixth.
    const double yScale = tenY != tenX ? (tenY > 0 ? u.units / tenY : 1) : xScale;
    u.x = clampSize(rescaled(x, xScale), u.units, minimum);
    u.y = clampSize(rescaled(y, yScale), u.units, minimum);
    return u;
}

// Only a name of exactly 8 bytes goes in the token itself. One of any other length leaves the
// unnamed token there and follows in a full-name triplet; a null or empty name gets the unnamed
// token alone.
void writeBeginDocument(Block& out, const std::string_view* name, std::uint16_t gcsgid, std::uint16_t cpgid)
{
    Field f(out, kFieldBDT);
    if (name && name->size() == 8)
        f.putToken(*name);
    else
        f.put(kUnnamedToken, sizeof kUnnamedToken);
    f.put({0x00, 0x00, 0x06, 0x01});
    f.putInt(gcsgid, 2);
    f.putInt(cpgid, 2);
    if (name && !name->empty() && name->size() != 8) {
        const std::size_t n = std::min(name->size(), kLargestFullName);
        // The length counts these four bytes and the name: 12 characters give 0x10. A name past
        // 250 bytes is cut.
        f.put({std::uint8_t(n + 4), 0x02, 0x01, 0x00});
        f.put(reinterpret_cast<const std::uint8_t*>(name->data()), n);
    }
    f.put({0x05, 0x18, 0x01, 0x0C, 0x00});
    f.close();
}

// Null data still gives a field, of the introducer alone. Longer data is cut without an error; at
// the limit the whole field is 32759 + 8 = 32767 bytes.
void writeNop(Block& out, const std::uint8_t* data, std::size_t length)
{
    Field f(out, kFieldNOP);
    if (data)
        f.put(data, std::min(length, kNopDataLimit));
    f.close();
}

void writeEnd(Block& out, std::uint16_t code) { Field(out, code).close(); }

// An empty name differs from a null one: where a name is required it is written as eight zero
// bytes, elsewhere it is left out.
Error writeBegin(Block& out, std::uint16_t code, const std::string_view* name, bool required)
{
    if (!name && required)
        return VEXA_ERROR(kErrBadArgument);
    Field f(out, code);
    if (name && (!name->empty() || required))
        f.putToken(*name);
    f.close();
    return 0;
}

// The unit is written twice, once for each axis, since toUnits has brought both sizes to the same
// one.
void writePageDescriptor(Block& out, const Environment& e, bool overlay)
{
    const Units u = toUnits(e.xPerInch, e.yPerInch, e.width, e.height, 1);
    Field f(out, kFieldPGD);
    f.put({0x00, 0x00});
    f.putInt(u.units, 2);
    f.putInt(u.units, 2);
    f.putInt(std::uint32_t(u.x), 3);
    f.putInt(std::uint32_t(u.y), 3);
    f.put({0x00, 0x00, 0x00});
    if (overlay)
        putMixing(f, e.mixing);
    f.close();
}

void writeTextDescriptor(Block& out, const Environment& e)
{
    const Units u = toUnits(e.xPerInch, e.yPerInch, e.width, e.height, 1);
    Field f(out, kFieldPTD);
    f.put({0x00, 0x00});
    f.putInt(u.units, 2);
    f.putInt(u.units, 2);
    f.putInt(std::uint32_t(u.x), 3);
    f.putInt(std::uint32_t(u.y), 3);
    f.put({0x00, 0x00});
    f.close();
}

// An object's own size counts only if both its resolutions are positive, as they are divisors
// here; otherwise the environment's size is used.
void writeAreaDescriptor(Block& out, const ObjectArea* area, const ObjectExtent* object, const Environment& e,
                         bool inOverlay)
{
    Units u;
    if (area) {
        u = toUnits(area->xPerInch, area->yPerInch, area->width, area->height, 1);
    } else if (object && object->xPerInch > 0 && object->yPerInch > 0) {
        // In 1/1440 inch.
        u.units = kFineUnits;
        // 640 pixels at 96 per inch are 640 / 96 * 1440 = 9600 units.
        u.x = clampSize(std::int32_t(std::lround(object->width / object->xPerInch * 1440)), u.units, 1);
        u.y = clampSize(std::int32_t(std::lround(object->height / object->yPerInch * 1440)), u.units, 1);
    } else {
        u = toUnits(e.xPerInch, e.yPerInch, e.width, e.height, 1);
    }
    Field f(out, kFieldOBD);
    f.put({0x03, 0x43, 0x01, 0x08, 0x4B, 0x00, 0x00});
    f.putInt(u.units, 2);
    f.putInt(u.units, 2);
    f.put({0x09, 0x4C, 0x02});
    f.putInt(std::uint32_t(u.x), 3);
    f.putInt(std::uint32_t(u.y), 3);
    // Mixing belongs to the area, so a size taken from the object or the environment brings none.
    if (inOverlay && area)
        putMixing(f, area->mixing);
    f.close();
}

// Without an area, the object goes at the origin, unturned. Positions are measured at the page's
// resolutions, not the area's, and those below 0 become 0.
Error writeAreaPosition(Block& out, const ObjectArea* area, const Environment& page)
{
    Units position, content;
    std::uint8_t orientation[4] = {};
    std::copy_n(kOrientations[0], 4, orientation);
    if (area) {
        position = toUnits(page.xPerInch, page.yPerInch, area->x, area->y, 0);
        content = toUnits(page.xPerInch, page.yPerInch, area->contentX, area->contentY, 0);
        // The remainder of a negative angle is negative in C++, so a full turn is added first: -90
        // becomes 270, and 450 becomes 90.
        const std::int32_t turn = ((area->rotation % 360) + 360) % 360;
        if (turn % 90 != 0)
            return VEXA_ERROR(kErrMalformed);
        // Each row holds the x axis and then the y axis, a quarter turn further on. For 270
        // degrees, row 3, y comes round to 0.
        std::copy_n(kOrientations[turn / 90], 4, orientation);
        // Turned half round about its origin, an area at the page's origin
        // would lie off the page: it is placed by its far corner.
        if (turn == 180 && position.x == 0 && position.y == 0) {
            position.x = area->width;
            position.y = area->height;
        }
    }
    Field f(out, kFieldOBP);
    f.put({0x01, 0x17});
    f.putInt(std::uint32_t(position.x), 3);
    f.putInt(std::uint32_t(position.y), 3);
    f.put(orientation, 4);
    f.put({0x00});
    f.putInt(std::uint32_t(content.x), 3);
    f.putInt(std::uint32_t(content.y), 3);
    f.put({0x00, 0x00, 0x2D, 0x00, 0x00});
    f.close();
    return 0;
}

Error writeMapImage(Block& out, std::uint32_t mapping)
{
    std::uint8_t option = 0;
    switch (mapping) {
    case 0:
    // The variable counts by being set, whatever its value, and is looked up on each call.
    case 1: option = std::getenv("MIOTAGNOT") ? 0x20 : 0x10; break;
    case 2: option = 0x20; break;
    case 3: option = 0x30; break;
    default: return VEXA_ERROR(kErrBadArgument);
    }
    Field f(out, kFieldMIO);
    f.put({0x00, 0x05, 0x03, 0x04, option});
    f.close();
    return 0;
}

Error writeImageDescriptor(Block& out, double xPerInch, double yPerInch, std::int32_t width, std::int32_t height)
{
    // The size goes as it is: cut to fewer pixels it described another
    // image than its data hold.
    if (width < 0 || height < 0 || width > kLargestImageSize || height > kLargestImageSize)
        return VEXA_ERROR(kErrMalformed);
    // Unlike the descriptors above, this one keeps the image's own resolution, in pixels per 10
    // inches: 300 per inch is written as 3000. It must fit two bytes and not round to 0, so values
    // below 0.05 or from 6553.55 up are refused.
    const long x = std::lround(xPerInch * 10), y = std::lround(yPerInch * 10);
    if (x < 1 || x > 0xFFFF || y < 1 || y > 0xFFFF)
        return VEXA_ERROR(kErrMalformed);
    Field f(out, kFieldIDD);
    f.put({0x00});
    f.putInt(std::uint32_t(x), 2);
    f.putInt(std::uint32_t(y), 2);
    f.putInt(std::uint32_t(width), 2);
    f.putInt(std::uint32_t(height), 2);
    f.put({0xF7, 0x02, 0x01, 0x0B});
    f.close();
    return 0;
}

// The position comes from the area at the page's resolutions, or is the origin without one. Kinds
// 1 and 2 carry a level, kept within 1 to 254; kind 3 has a shorter triplet without it, and kind 0
// has none.
Error writeIncludeOverlay(Block& out, const OverlayKey& include, const ObjectArea* area, const Environment& page)
{
    if (include.name.empty())
        return VEXA_ERROR(kErrMalformed);
    // A kind the triplet has no form for would give a malformed one.
    if (include.kind > 3)
        return VEXA_ERROR(kErrOutOfPlace);
    Units position;
    if (area)
        position = toUnits(page.xPerInch, page.yPerInch, area->x, area->y, 0);
    Field f(out, kFieldIPO);
    f.putToken(include.name);
    f.putInt(std::uint32_t(position.x), 3);
    f.putInt(std::uint32_t(position.y), 3);
    f.put({0x00, 0x00});
    if (include.kind == 1 || include.kind == 2)
        f.put({0x04, 0x46, std::uint8_t(include.kind), std::uint8_t(std::clamp<std::uint32_t>(include.level, 1, 254))});
    else if (include.kind == 3)
        f.put({0x03, 0x46, 0x03});
    f.close();
    return 0;
}

Error writeMapFonts(Block& out, const std::vector<FontKey>& fonts)
{
    // Local ids are written as they are: moved into another range, fonts
    // of different ids fell together.
    for (const FontKey& font : fonts)
        if (font.localId < 1 || font.localId > 254)
            return VEXA_ERROR(kErrMalformed);
    // Indexing by local id relies on the range check above. The first font with an id supplies its
    // group, and later ones with that id are skipped. The groups point into the caller's vector,
    // which must not change meanwhile.
    bool marked[256] = {};
    std::vector<const FontKey*> groups;
    for (const FontKey& font : fonts)
        if (!marked[font.localId]) {
            marked[font.localId] = true;
            groups.push_back(&font);
        }
    if (groups.empty())
        return 0;
    Field f(out, kFieldMCF);
    for (const FontKey* font : groups) {
        // 0x12 is the length of the whole group: these 10 bytes and the four 2-byte values make
        // 18.
        f.put({0x00, 0x12, 0x04, 0x24, 0x05, std::uint8_t(font->localId), 0x0C, 0x02, 0x84, 0x00});
        f.putInt(font->gcsgid, 2);
        f.putInt(font->cpgid, 2);
        f.putInt(font->fgid, 2);
        f.putInt(font->width, 2);
    }
    f.close();
    return 0;
}

// Ids are given out by place in the list, from 1, so the order of the includes decides them.
// Repeated names are not merged.
Error writeMapOverlays(Block& out, const std::vector<OverlayKey>& includes)
{
    if (includes.size() > 127)
        return VEXA_ERROR(kErrMalformed);
    if (includes.empty())
        return 0;
    Field f(out, kFieldMPO);
    std::uint8_t id = 0;
    for (const OverlayKey& include : includes) {
        const bool conditional = include.kind != 0;
        // The group's length counts itself: 2 bytes, 12 of name triplet and 4 of id make 18, and
        // the level triplet adds 4.
        f.putInt(conditional ? 22 : 18, 2);
        f.put({0x0C, 0x02, 0x84, 0x00});
        f.putToken(include.name);
        f.put({0x04, 0x24, 0x02, ++id});
        // Only kind 1 passes its own level on here; the other conditional kinds are written with
        // 254.
        if (conditional)
            f.put({0x04, 0x46, 0x01,
                   std::uint8_t(include.kind == 1 ? std::clamp<std::uint32_t>(include.level, 1, 254) : 254)});
    }
    f.close();
    return 0;
}

void writeGraphics(Block& out, std::uint16_t width, std::uint16_t height, bool withData)
{
    // The table offsets are relative to this point, as the block may already hold earlier fields.
    const std::size_t at = out.size();
    const std::uint8_t* from = withData ? kGraphicsFrame : kFilledArea;
    const std::size_t n = withData ? sizeof kGraphicsFrame : sizeof kFilledArea;
    out.insert(out.end(), from, from + n);
    auto place = [&](std::size_t offset, std::uint16_t value) {
        out[at + offset] = std::uint8_t(value >> 8);
        out[at + offset + 1] = std::uint8_t(value);
    };
    if (withData) {
        place(kFrameSizes[0], width);
        place(kFrameSizes[1], height);
        return;
    }
    for (std::size_t offset : kFilledWidths)
        place(offset, width);
    for (std::size_t offset : kFilledHeights)
        place(offset, height);
}

// Call it again until complete is set. 20,000 bytes give fields of 8192, 8192 and 3616, the last
// one complete; 16,384 bytes give two full fields and then an empty one. On a failed read,
// complete stays false.
Error writeObjectData(Block& out, std::uint16_t code, ByteSrc& data, bool& complete)
{
    complete = false;
    Field f(out, code);
    const std::size_t at = out.size();
    // Makes room for a full field so that the source can read straight into the block; the unused
    // tail is cut off before the field is closed, or the length would count it.
    out.resize(at + kObjectDataLimit);
    std::size_t got = 0;
    Error chain = 0;
    // A source may give fewer bytes than asked before its end: only a read
    // of none ends the data.
    while (got < kObjectDataLimit) {
        std::int32_t n = 0;
        if (VEXA_PASS(chain, data.read(out.data() + at + got, std::int32_t(kObjectDataLimit - got), n))) {
            // Drops the reserved introducer along with the data, so the block ends where it did
            // before the call.
            out.resize(at - kIntroducerSize);
            return chain;
        }
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    out.resize(at + got);
    complete = got < kObjectDataLimit;
    f.close();
    return chain;
}

} // namespace vexa::modca
