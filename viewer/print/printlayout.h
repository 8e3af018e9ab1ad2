// viewer/print/printlayout.h — what a document keeps for its printing (the
// page set-up rectangle, the top margin, the print headers, the print flag)
// and the sheet arithmetic the printing stands on: how many sheets a range
// takes and where the page set-up puts the printable rectangle.
#pragma once

#include "viewer/print/printcaps.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

// Millimetres from the paper's top-left corner; right 0: not set.
struct PageSetupRect {
    std::int32_t top = 0, left = 0, right = 0, bottom = 0;
    bool operator==(const PageSetupRect&) const = default;
};

struct PrintHeader {
    std::string text;
    std::int32_t x = 0, y = 0;
    std::string fontFace;
    std::int32_t fontHeight = 0;
    std::int32_t sheet = 0;
};

struct DocumentPrintState {
    std::int32_t printFlags = 1;    // handed to the engine; set from a device mode's dmScale
    PageSetupRect pageSetup;
    std::int32_t topMargin = 0;     // logical units of the printer
    std::vector<PrintHeader> headers;   // in the order added

    // The four values as the client sends them (16-bit, sign-extended).
    void setPageSetup(std::int16_t top, std::int16_t bottom, std::int16_t left, std::int16_t right) noexcept
    {
        pageSetup = {top, left, right, bottom};
    }
    // False when the entry cannot be kept (memory).
    bool addHeader(PrintHeader header) noexcept;
};

// The sheets pages from .. to take at cells a sheet: (to - from + cells) /
// cells in 32-bit arithmetic; 0 for no cells.
std::uint32_t sheetsForRange(std::uint32_t from, std::uint32_t to, std::uint32_t cells) noexcept;
// The sheets a document of that many pages fills: ceil(pages / cells).
std::uint32_t sheetsForPages(std::uint32_t pages, std::uint32_t cells) noexcept;

// Device pixels of the printable rectangle.
struct DeviceRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const DeviceRect&) const = default;
};

// The printable rectangle of a page set-up: its right and bottom cut to the
// printable width and height (stored back into setup), scaled by the
// printer's pixels per millimetre of its printable area, then its top and
// left moved back by the printer's offsets (0 when not beyond them).
// Nothing when the set-up is not set or the printer tells no size.
std::optional<DeviceRect> pageSetupRect(PageSetupRect& setup, const PrinterCaps& caps) noexcept;

} // namespace viewer
