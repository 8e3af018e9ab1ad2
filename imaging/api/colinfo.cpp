// imaging/api/colinfo.cpp — colour descriptions and the built-in palettes.

#include "imaging/api/colinfo.h"

#include <array>
#include <cstring>
#include <new>

#undef VEXA_UNIT
// Builds the built-in palettes once, on first use, and turns colour-space ids or caller palettes
// into descriptions over a ColourBody. The constructors search one table, by id or by size and
// content, so a palette equal to a built-in one takes that model's id. A body can hold its palette
// as bytes, as 16-bit components or both; the getters derive a missing form and store it in the
// body, where clones see it too. Equality relies on that matching and compares palette data for
// custom descriptions alone.
#define VEXA_UNIT "colinfo"

namespace vexa {

namespace {

using Palette = std::array<std::uint8_t, 256 * 3>;

// Adding steps before dividing by 2 * steps adds one half in integer arithmetic: k = 1, steps = 6
// gives (510 + 6) / 12 = 43, where 255 / 6 is 42.5. steps must not be 0.
std::uint8_t roundedLevel(std::uint32_t k, std::uint32_t steps)
{
    return static_cast<std::uint8_t>((k * 255 * 2 + steps) / (2 * steps));   // round(k*255/steps), halves up
}

Palette bilevel()
{
    Palette p{};
    p[3] = p[4] = p[5] = 255;
    return p;
}

// The last level, (n - 1) * step, must fit a byte: 16 levels by 17 and 256 levels by 1 both end at
// 255.
Palette greys(std::uint32_t n, std::uint32_t step)
{
    Palette p{};
    for (std::uint32_t k = 0; k < n; ++k)
        p[3 * k] = p[3 * k + 1] = p[3 * k + 2] = static_cast<std::uint8_t>(k * step);
    return p;
}

Palette fixed16()
{
    constexpr std::uint8_t kColours[16][3] = {
        {255, 255, 255}, {255, 0, 0},   {0, 0, 255},   {255, 0, 255}, {0, 255, 0},     {255, 255, 0},
        {0, 255, 255},   {0, 0, 0},     {128, 128, 128}, {128, 0, 0}, {0, 0, 128},     {128, 0, 128},
        {0, 128, 0},     {128, 128, 0}, {0, 128, 128}, {204, 204, 204}};
    Palette p{};
    std::memcpy(p.data(), kColours, sizeof kColours);
    return p;
}

Palette cube784()
{
    Palette p{};
    for (std::uint32_t k = 0; k < 32; ++k) {
        std::uint8_t g = static_cast<std::uint8_t>(k * 255 / 31);
        // The cube below already holds pure black at entry 32 and white at entry 255, so the ends
        // of the grey ramp become 1 and 254 and stay distinct from them.
        if (k == 0)
            g = 1;
        if (k == 31)
            g = 254;
        p[3 * k] = p[3 * k + 1] = p[3 * k + 2] = g;
    }
    for (std::uint32_t r = 0; r < 7; ++r)
        for (std::uint32_t g = 0; g < 8; ++g)
            for (std::uint32_t b = 0; b < 4; ++b) {
                // The 32 greys and 7 * 8 * 4 = 224 colours fill the 256 entries exactly. Blue runs
                // fastest; the last colour lands on 32 + 192 + 28 + 3 = 255.
                const std::uint32_t e = 32 + 32 * r + 4 * g + b;
                p[3 * e] = roundedLevel(r, 6);
                p[3 * e + 1] = roundedLevel(g, 7);
                p[3 * e + 2] = roundedLevel(b, 3);
            }
    return p;
}

Palette cube666()
{
    Palette p{};
    std::uint32_t e = 0;
    // Advances the shared index e, so the calls and the grey loop between them must keep their
    // order: blue levels 0 to 2 fill entries 0 to 107, the greys 108 to 147, blue levels 3 to 5
    // the rest. Red runs fastest here.
    auto cube = [&](std::uint32_t firstBlue, std::uint32_t lastBlue) {
        for (std::uint32_t b = firstBlue; b <= lastBlue; ++b)
            for (std::uint32_t g = 0; g < 6; ++g)
                for (std::uint32_t r = 0; r < 6; ++r, ++e) {
                    p[3 * e] = static_cast<std::uint8_t>(51 * r);
                    p[3 * e + 1] = static_cast<std::uint8_t>(51 * g);
                    p[3 * e + 2] = static_cast<std::uint8_t>(51 * b);
                }
    };
    cube(0, 2);
    // Steps 0 and 41 are left out because the cube has black at entry 0 and white at entry 255;
    // the greys run from 6 to 249.
    for (std::uint32_t k = 1; k <= 40; ++k, ++e)
        p[3 * e] = p[3 * e + 1] = p[3 * e + 2] = roundedLevel(k, 41);
    cube(3, 5);
    return p;
}

struct BuiltIn {
    std::uint32_t id;
    std::uint32_t entries;
    const std::uint8_t* palette;
};

// The built-in descriptions, in the order construction and matching search them.
const BuiltIn* builtIns(std::size_t& count)
{
    // Static, because bodies point straight at this palette data without owning it, so it has to
    // outlive them.
    static const Palette kBilevel = bilevel(), kGrey16 = greys(16, 17), kGrey256 = greys(256, 1),
                         kFixed = fixed16(), kCube784 = cube784(), kCube666 = cube666();
    static const BuiltIn kRows[] = {
        {kColourBilevel, 2, kBilevel.data()}, {kColourRgb, 0, nullptr},          {kColourBgr, 0, nullptr},
        {kColourYCrCb, 0, nullptr},           {kColourYCbCr, 0, nullptr},        {kColourCube784, 256, kCube784.data()},
        {kColourFixed16, 16, kFixed.data()},  {kColourCube666, 256, kCube666.data()},
        {kColourGrey16, 16, kGrey16.data()},  {kColourGrey256, 256, kGrey256.data()},
    };
    count = std::size(kRows);
    return kRows;
}

template <class Match>
const BuiltIn* findRow(Match match)
{
    std::size_t n = 0;
    const BuiltIn* rows = builtIns(n);
    for (std::size_t i = 0; i < n; ++i)
        if (match(rows[i]))
            return &rows[i];
    return nullptr;
}

void freeBlock(const void* block)
{
    void* b = const_cast<void*>(block);
    vexamem_Free(&b, __LINE__, VEXA_UNIT);
}

} // namespace

// One or both palette forms, each with its own ownership flag: the destructor frees just the
// blocks the body adopted or derived itself. Built-in palettes and arrays passed without adopt are
// borrowed, so a caller's array must outlive the body. The count starts at 1 for the description
// that creates the body.
struct ColourBody {
    std::uint32_t id;
    std::uint32_t entries;
    const std::uint8_t* rgb;
    bool ownsRgb;
    const std::uint16_t* rgb16;
    bool owns16;
    std::uint16_t references = 1;

    ~ColourBody()
    {
        if (ownsRgb)
            freeBlock(rgb);
        if (owns16)
            freeBlock(rgb16);
    }
};

// The codes have a gap: ids 0 to 6 give 1 to 7, but id 7 gives 10. Codes 8 and 9 therefore have no
// id in the reverse search.
std::uint32_t colourSpaceToApi(std::uint32_t id)
{
    constexpr std::uint32_t kCodes[] = {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13};
    return id < std::size(kCodes) ? kCodes[id] : 0xFFFFFFFFu;
}

std::uint32_t colourSpaceFromApi(std::uint32_t code)
{
    for (std::uint32_t id = 0; id <= kColourYCbCr; ++id)
        if (colourSpaceToApi(id) == code)
            return id;
    return 0xFFFFFFFFu;
}

// kColourCustom has no table row, so asking for it by id fails with kErrBadValue; a custom
// description needs a palette.
ColInfo::ColInfo(std::uint32_t colourSpace)
{
    const BuiltIn* row = findRow([&](const BuiltIn& r) { return r.id == colourSpace; });
    if (!row) {
        pending_ = VEXA_ERROR(kErrBadValue);
        return;
    }
    body_ = new (std::nothrow) ColourBody{row->id, row->entries, row->palette, false, nullptr, false};
    if (!body_)
        pending_ = VEXA_ERROR(kErrNoMemory);
}

ColInfo::ColInfo(const std::uint8_t* rgb, std::uint32_t entries, bool adopt)
{
    if (!rgb || entries == 0) {
        // The last argument tells which parameter was refused: 1 for the null palette, 2 for the
        // zero count.
        pending_ = makeError(kErrBadArgument, VEXA_UNIT, __LINE__, rgb ? 2 : 1);
        if (adopt)
            freeBlock(rgb);
        return;
    }
    // The entry count is compared first, which keeps memcmp within the built-in palette.
    const BuiltIn* row = findRow([&](const BuiltIn& r) {
        return r.entries == entries && r.palette && std::memcmp(r.palette, rgb, 3 * std::size_t{entries}) == 0;
    });
    body_ = row ? new (std::nothrow) ColourBody{row->id, entries, row->palette, false, nullptr, false}
                : new (std::nothrow) ColourBody{kColourCustom, entries, rgb, adopt, nullptr, false};
    if (!body_)
        pending_ = VEXA_ERROR(kErrNoMemory);
    // An adopted block is freed here when no body took it: either the built-in palette replaced it
    // or the allocation failed. Otherwise the body's destructor frees it.
    if (adopt && (row || !body_))
        freeBlock(rgb);
}

ColInfo::ColInfo(const std::uint16_t* rgb16, std::uint32_t entries, bool adopt)
{
    if (!rgb16 || entries == 0) {
        pending_ = makeError(kErrBadArgument, VEXA_UNIT, __LINE__, rgb16 ? 2 : 1);
        if (adopt)
            freeBlock(rgb16);
        return;
    }
    const BuiltIn* row = findRow([&](const BuiltIn& r) {
        if (r.entries != entries || !r.palette)
            return false;
        // Only the high byte decides, so 0xFF00 and 0xFFFF both match a built-in 255.
        for (std::size_t i = 0; i < 3 * std::size_t{entries}; ++i)
            if ((rgb16[i] >> 8) != r.palette[i])
                return false;
        return true;
    });
    // Unlike the byte constructor, this keeps the caller's 16-bit data even on a match, so the low
    // bytes remain available beside the built-in byte palette. An adopted block is thus freed
    // below on allocation failure only.
    body_ = new (std::nothrow) ColourBody{row ? row->id : kColourCustom, entries, row ? row->palette : nullptr,
                                          false, rgb16, adopt};
    if (!body_) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        if (adopt)
            freeBlock(rgb16);
    }
}

ColInfo::~ColInfo()
{
    if (body_ && --body_->references == 0)
        delete body_;
}

ColInfo* ColInfo::clone() const
{
    if (!body_) {
        VEXA_ERROR(kErrBadValue);
        return nullptr;
    }
    auto* copy = new (std::nothrow) ColInfo;
    if (!copy) {
        VEXA_ERROR(kErrNoMemory);
        return nullptr;
    }
    copy->pending_ = pending_;
    copy->body_ = body_;
    // The new description's destructor gives this reference back; the body goes with the last one.
    ++body_->references;
    return copy;
}

std::uint32_t ColInfo::colourSpace() const
{
    if (!body_) {
        VEXA_ERROR(kErrBadValue);
        return 0;
    }
    return body_->id;
}

std::uint32_t ColInfo::entryCount() const
{
    if (!body_) {
        VEXA_ERROR(kErrBadValue);
        return 0;
    }
    return body_->entries;
}

Error ColInfo::getRGBPalette(const std::uint8_t*& entries, std::uint32_t& count) const
{
    entries = nullptr;
    count = 0;
    if (!body_)
        return VEXA_ERROR(kErrBadValue);
    // Runs at most once per body after a successful allocation. If the allocation fails the body
    // is unchanged, and a later call can try again.
    if (!body_->rgb && body_->rgb16) {
        void* block = nullptr;
        if (Error e = vexamem_Allocate(3 * body_->entries, &block, __LINE__, VEXA_UNIT))
            return e;
        auto* rgb = static_cast<std::uint8_t*>(block);
        for (std::size_t i = 0; i < 3 * std::size_t{body_->entries}; ++i)
            rgb[i] = static_cast<std::uint8_t>(body_->rgb16[i] >> 8);
        body_->rgb = rgb;
        body_->ownsRgb = true;
    }
    if (!body_->rgb)
        return VEXA_WARNING(kWarnNoPalette);
    entries = body_->rgb;
    count = body_->entries;
    return 0;
}

Error ColInfo::get16BitPalette(const std::uint16_t*& entries, std::uint32_t& count) const
{
    entries = nullptr;
    count = 0;
    if (!body_)
        return VEXA_ERROR(kErrBadValue);
    if (!body_->rgb16 && body_->rgb) {
        void* block = nullptr;
        if (Error e = vexamem_Allocate(6 * body_->entries, &block, __LINE__, VEXA_UNIT))
            return e;
        auto* rgb16 = static_cast<std::uint16_t*>(block);
        // 255 becomes 0xFF00, not 0xFFFF. Taking the high byte, as the other conversions here do,
        // gives back the original value.
        for (std::size_t i = 0; i < 3 * std::size_t{body_->entries}; ++i)
            rgb16[i] = static_cast<std::uint16_t>(body_->rgb[i] << 8);
        body_->rgb16 = rgb16;
        body_->owns16 = true;
    }
    if (!body_->rgb16)
        return VEXA_WARNING(kWarnNoPalette);
    entries = body_->rgb16;
    count = body_->entries;
    return 0;
}

bool ColInfo::operator==(const ColInfo& o) const
{
    // A description without a body equals nothing, not even itself, so operator!= returns true for
    // it.
    if (!body_ || !o.body_) {
        VEXA_ERROR(kErrBadValue);
        return false;
    }
    const ColourBody& a = *body_;
    const ColourBody& b = *o.body_;
    if (a.id != b.id)
        return false;
    // Same built-in id means equal, even if 16-bit palettes kept by the two bodies differ in their
    // low bytes.
    if (a.id != kColourCustom)
        return true;
    if (a.entries != b.entries)
        return false;
    const std::size_t n = 3 * std::size_t{a.entries};
    if (a.rgb16 && b.rgb16)
        return std::memcmp(a.rgb16, b.rgb16, 2 * n) == 0;
    if (a.rgb && b.rgb)
        return std::memcmp(a.rgb, b.rgb, n) == 0;
    // A custom body has at least one form, and no form is common to both here, so one side
    // supplies the 16-bit data and the other the bytes. They are compared by high byte: 0x80FF
    // equals 0x80.
    const std::uint16_t* wide = a.rgb16 ? a.rgb16 : b.rgb16;
    const std::uint8_t* narrow = a.rgb ? a.rgb : b.rgb;
    if (!wide || !narrow)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if ((wide[i] >> 8) != narrow[i])
            return false;
    return true;
}

} // namespace vexa
