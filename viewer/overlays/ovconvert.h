// viewer/overlays/ovconvert.h — what an annotation's values become in the
// overlay file and back: image pixels against file units (1440 per inch),
// fill colours against the drawing orders' colour index, fonts against font
// identifiers and size codes, a note's text against the file's code page,
// and the exchange of a whole attribute record with the record object.
//
// Values that leave a 16-bit field are clamped to its range, never wrapped.
#pragma once

#include "viewer/overlays/ovrecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qzov {

class COvSFBase;

namespace conv {

std::int16_t clampToInt16(std::int64_t v) noexcept;
std::uint16_t clampToUint16(std::int64_t v) noexcept;

// A resolution of 0 counts as 200 dots per inch.
std::int32_t pixelsToUnits(std::int32_t pixels, std::int32_t dpi) noexcept;
std::int32_t unitsToPixels(std::int32_t units, std::int32_t dpi) noexcept;

// The drawing orders' colour of a fill colour (white counts as yellow) and back.
std::uint8_t colourIndex(COLORREF colour) noexcept;
COLORREF colourOfIndex(std::uint8_t index) noexcept;

// The identifier the text's font is stored under; ansiCodePage picks the
// identifier of the east-Asian code pages.
std::uint16_t fontIdentifier(const OvLogFont& font, std::uint32_t ansiCodePage) noexcept;
std::uint16_t fontSizeCode(const OvLogFont& font) noexcept;
OvLogFont fontOfIdentifier(std::uint16_t identifier, std::uint16_t sizeCode, std::uint32_t ansiCodePage) noexcept;

// The highlight's 32 bytes of drawing orders: one filled rectangle of the
// object area's size.
inline constexpr std::size_t kHighlightOrdersSize = 32;
std::vector<plat::BYTE> highlightOrders(std::uint8_t colourIndex, std::int32_t width, std::int32_t height);
// The colour index of orders of exactly that form, none otherwise.
std::optional<std::uint8_t> highlightOrdersColour(const std::vector<plat::BYTE>& orders, std::int32_t width,
                                                  std::int32_t height) noexcept;

// The code page library: loaded by its full path in the module folder for
// one exchange and released after it. Without it (or when a call does not
// report success) text goes through the OEM fallback, which here keeps the
// bytes: the ANSI code page is UTF-8 and the store code page is the OEM one.
class NoteCodePages {
public:
    NoteCodePages();
    ~NoteCodePages();
    NoteCodePages(const NoteCodePages&) = delete;
    NoteCodePages& operator=(const NoteCodePages&) = delete;

    bool loaded() const noexcept { return convert_ != nullptr; }
    std::uint16_t storeCodePage() const noexcept { return storeCodePage_; }
    // From the ANSI code page into the store code page, and back.
    std::string toStore(const std::string& line) const;
    std::string fromStore(const std::string& line, std::uint16_t lineCodePage) const;

private:
    std::uint32_t module_ = 0;   // a module handle's id
    void* convert_ = nullptr;
    std::uint16_t storeCodePage_;
};

// The exchange of an attribute record with the record object, in the
// direction of the file: writing takes the record in, reading fills it.
// The resolutions are the image's (0: 200 dpi). Answers 1, or 0 with the
// caller's record untouched.
int exchangeAttributes(COvSFBase& object, QzOvAttributes& record, bool reading, std::int32_t xDpi,
                       std::int32_t yDpi);

} // namespace conv
} // namespace qzov
