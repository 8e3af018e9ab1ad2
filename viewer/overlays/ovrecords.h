// viewer/overlays/ovrecords.h — the records the overlay library exchanges
// with its host and its object file: rectangles, the 76-byte display info
// record, the 40-byte repaint record, the 60-byte logical font and the
// 200-byte attribute record of one annotation.
//
// The layouts are those of a 32-bit machine: every pointer field of the
// attribute record is a 4-byte plat::Slot id of a buffer the caller owns,
// with its size beside it in the record.
#pragma once

#include "platform/control.h"
#include "platform/slot.h"
#include "platform/types.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace qzov {

using COLORREF = std::uint32_t;   // 0x00BBGGRR

struct OvPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const OvPoint&) const = default;
};

struct OvSize {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    bool operator==(const OvSize&) const = default;
};

// Not normalised: right may lie left of left while a rectangle is dragged.
struct OvRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t width() const noexcept { return right - left; }
    std::int32_t height() const noexcept { return bottom - top; }
    bool isEmpty() const noexcept { return right <= left || bottom <= top; }
    OvRect normalized() const noexcept
    {
        OvRect r = *this;
        if (r.left > r.right) std::swap(r.left, r.right);
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
        return r;
    }
    bool contains(OvPoint p) const noexcept { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool intersects(const OvRect& o) const noexcept
    {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    bool operator==(const OvRect&) const = default;
};
static_assert(sizeof(OvRect) == 16);

// What the host says of its view each time it calls in.
struct QzOvDisplayInfo {
    std::uint32_t reserved = 0;
    OvRect source;        // the part of the page image shown, image pixels
    OvRect destination;   // where it is shown, client pixels of the view window
    OvRect working;       // a point (empty rectangle) or dragged rectangle, image pixels; the area to paint when drawing
    plat::WindowHandle window;
    std::uint32_t deviceContext = 0;   // Slot<qzimg::DeviceContext> id (viewer/engines/manager/devicecontext.h)
    std::int32_t rotation = 0;         // 0, 90, 180 or 270
    std::int32_t scaleNumerator = 1;
    std::int32_t scaleDenominator = 1;
    std::int32_t interactive = 1;      // 0 for printing and thumbnails
};
static_assert(sizeof(QzOvDisplayInfo) == 76);
static_assert(offsetof(QzOvDisplayInfo, window) == 52 && offsetof(QzOvDisplayInfo, deviceContext) == 56);
static_assert(offsetof(QzOvDisplayInfo, interactive) == 72);

// What the host must repaint after a change.
struct QzOvRepaint {
    OvRect newRect;   // normalised
    OvRect oldRect;   // normalised
    std::int32_t margin = 0;
    std::int32_t erase = 0;
};
static_assert(sizeof(QzOvRepaint) == 40);

// The system's logical-font record (ANSI face name).
struct OvLogFont {
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t escapement = 0;
    std::int32_t orientation = 0;
    std::int32_t weight = 0;
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;
    std::uint8_t strikeOut = 0;
    std::uint8_t charSet = 0;
    std::uint8_t outPrecision = 0;
    std::uint8_t clipPrecision = 0;
    std::uint8_t quality = 0;
    std::uint8_t pitchAndFamily = 0;
    char faceName[32] = {};
    bool operator==(const OvLogFont&) const = default;
};
static_assert(sizeof(OvLogFont) == 60);

// One point entry of a pen stroke list (8 bytes).
struct OvPenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// One annotation's attributes as the C interface and the object file
// exchange them. The base class fills the fields every kind has; each kind
// its own; fields it does not know are left as the caller gave them.
struct QzOvAttributes {
    std::uint16_t typeCode;   // written by get, ignored by set
    std::uint16_t pad0;
    OvRect objectRect;        // image pixels
    OvRect textRect;          // stamp
    std::int32_t liveTracking;
    std::int32_t movable;
    std::int32_t deletable;
    std::int32_t visible;
    std::int32_t selectable;
    std::int32_t editable;
    std::int32_t textOption;
    std::int32_t transparent;
    std::int32_t rotateWithImage;   // text, note
    std::int32_t insertMode;        // text, note
    COLORREF fillColor;
    COLORREF lineColor;
    std::uint16_t lineWidth;
    std::uint16_t headLength;
    std::uint16_t headAngle;
    std::uint16_t caretColumn;   // text: column; note: offset
    std::uint16_t caretRow;
    std::uint16_t pad1;
    plat::Slot<plat::BYTE> userData;   // the caller's buffer of userDataSize bytes
    std::uint16_t userDataSize;
    std::uint16_t pad2;
    plat::Slot<std::uint32_t> rows;       // rowCount Slot<char> ids, each of longestRow bytes
    plat::Slot<std::int32_t> rowRects;    // rowCount entries of four values
    std::uint16_t rowCount;
    std::uint16_t longestRow;             // terminator included
    OvLogFont font;                       // text, note, stamp
    plat::Slot<char> stampText;           // stampTextLength + 1 bytes
    std::uint16_t stampTextLength;
    std::uint16_t pad3;
    plat::Slot<OvPenPoint> penPoints;     // penPointCount entries
    std::uint16_t penPointCount;
    std::uint16_t pad4;
    plat::Slot<char> title;               // titleLength + 1 bytes
    std::uint16_t titleLength;
    std::uint16_t pad5;
};
static_assert(sizeof(QzOvAttributes) == 200);
static_assert(offsetof(QzOvAttributes, objectRect) == 4 && offsetof(QzOvAttributes, textRect) == 20);
static_assert(offsetof(QzOvAttributes, liveTracking) == 36 && offsetof(QzOvAttributes, movable) == 40);
static_assert(offsetof(QzOvAttributes, textOption) == 60 && offsetof(QzOvAttributes, transparent) == 64);
static_assert(offsetof(QzOvAttributes, rotateWithImage) == 68 && offsetof(QzOvAttributes, insertMode) == 72);
static_assert(offsetof(QzOvAttributes, fillColor) == 76 && offsetof(QzOvAttributes, lineColor) == 80);
static_assert(offsetof(QzOvAttributes, lineWidth) == 84 && offsetof(QzOvAttributes, headLength) == 86);
static_assert(offsetof(QzOvAttributes, headAngle) == 88 && offsetof(QzOvAttributes, caretColumn) == 90);
static_assert(offsetof(QzOvAttributes, caretRow) == 92 && offsetof(QzOvAttributes, userData) == 96);
static_assert(offsetof(QzOvAttributes, userDataSize) == 100 && offsetof(QzOvAttributes, rows) == 104);
static_assert(offsetof(QzOvAttributes, rowRects) == 108 && offsetof(QzOvAttributes, rowCount) == 112);
static_assert(offsetof(QzOvAttributes, longestRow) == 114 && offsetof(QzOvAttributes, font) == 116);
static_assert(offsetof(QzOvAttributes, stampText) == 176 && offsetof(QzOvAttributes, stampTextLength) == 180);
static_assert(offsetof(QzOvAttributes, penPoints) == 184 && offsetof(QzOvAttributes, penPointCount) == 188);
static_assert(offsetof(QzOvAttributes, title) == 192 && offsetof(QzOvAttributes, titleLength) == 196);

// Annotation type codes.
enum OvType : std::uint16_t {
    kOvText = 1,
    kOvLine = 2,
    kOvArrow = 3,
    kOvRectangle = 4,
    kOvEllipse = 5,
    kOvHighlight = 6,
    kOvStamp = 7,
    kOvPen = 8,
    kOvHyperlink = 9,
    kOvNote = 10,
};
inline constexpr int kOvTypeCount = 10;

// Data versions of the archive form.
inline constexpr std::uint32_t kOvVersion20002 = 0x20002;
inline constexpr std::uint32_t kOvVersion20021 = 0x20021;
inline constexpr std::uint32_t kOvVersion20022 = 0x20022;
inline constexpr bool isOvVersion(std::uint32_t v) noexcept
{
    return v == kOvVersion20002 || v == kOvVersion20021 || v == kOvVersion20022;
}

} // namespace qzov
