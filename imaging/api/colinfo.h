// imaging/api/colinfo.h — colour descriptions: a colour-space id and, for
// the palette and grey models, a palette.
//
// Descriptions share one reference-counted body, so copying one (clone) is
// cheap and never copies the palette. A palette handed in that equals a
// built-in model's is that model; any other is a custom palette (id 6).
#pragma once

#include "imaging/foundation/vexaerr.h"

#include <cstdint>

namespace vexa {

enum : std::uint32_t {
    kColourBilevel = 0,
    kColourGrey16 = 1,
    kColourGrey256 = 2,
    kColourFixed16 = 3,
    kColourCube784 = 4,
    kColourCube666 = 5,
    kColourCustom = 6,
    kColourBgr = 7,
    kColourRgb = 8,
    kColourYCrCb = 9,
    kColourYCbCr = 10,
};

constexpr std::uint16_t kWarnNoPalette = 0x700;

// The interface's number of a colour space, and the colour space of one;
// 0xFFFFFFFF for numbers that name none.
std::uint32_t colourSpaceToApi(std::uint32_t id);
std::uint32_t colourSpaceFromApi(std::uint32_t code);

struct ColourBody;

class ColInfo {
public:
    explicit ColInfo(std::uint32_t colourSpace);
    ColInfo(const std::uint8_t* rgb, std::uint32_t entries, bool adopt);
    ColInfo(const std::uint16_t* rgb16, std::uint32_t entries, bool adopt);
    ~ColInfo();
    ColInfo(const ColInfo&) = delete;
    ColInfo& operator=(const ColInfo&) = delete;

    // Another description on the same body; null when out of memory.
    ColInfo* clone() const;
    bool operator==(const ColInfo& other) const;
    bool operator!=(const ColInfo& other) const { return !(*this == other); }

    // The palette as RGB triplets or as 16-bit components, derived from the
    // other form on first use; pointers into the body, valid while any
    // description on it lives. A model without palette: warning 0x700.
    Error getRGBPalette(const std::uint8_t*& entries, std::uint32_t& count) const;
    Error get16BitPalette(const std::uint16_t*& entries, std::uint32_t& count) const;

    std::uint32_t colourSpace() const;
    std::uint32_t entryCount() const;
    Error pendingError() const { return pending_; }

private:
    ColInfo() = default;
    Error pending_ = 0;
    ColourBody* body_ = nullptr;
};

} // namespace vexa
