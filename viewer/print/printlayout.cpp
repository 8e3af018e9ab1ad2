// viewer/print/printlayout.cpp — a document's print state and the sheet
// arithmetic of printing.

#include "viewer/print/printlayout.h"

#include <algorithm>

namespace viewer {

// Keeps a document's print headers and does the integer arithmetic that turns page counts into
// sheets and a millimetre page set-up into device pixels; a header that cannot be stored is
// reported by the return value, as no exception may leave a noexcept method.
bool DocumentPrintState::addHeader(PrintHeader header) noexcept
{
    try {
        headers.push_back(std::move(header));
        return true;
    } catch (...) {
        return false;
    }
}

std::uint32_t sheetsForRange(std::uint32_t from, std::uint32_t to, std::uint32_t cells) noexcept
{
    if (cells == 0 || to < from)
        return 0;
    // Pages 1 to 10 at 4 cells give (9 + 4) / 4 = 3 sheets; the 64-bit sum cannot wrap.
    return static_cast<std::uint32_t>((std::uint64_t{to} - from + cells) / cells);
}

std::uint32_t sheetsForPages(std::uint32_t pages, std::uint32_t cells) noexcept
{
    if (cells == 0)
        return 0;
    return static_cast<std::uint32_t>((std::uint64_t{pages} + cells - 1) / cells);
}

std::optional<DeviceRect> pageSetupRect(PageSetupRect& setup, const PrinterCaps& caps) noexcept
{
    // Also keeps zero out of the divisions below, and leaves setup untouched on refusal.
    if (setup.right == 0 || caps.horzSize <= 0 || caps.vertSize <= 0)
        return std::nullopt;
    setup.right = std::min(setup.right, caps.horzSize);
    setup.bottom = std::min(setup.bottom, caps.vertSize);
    const auto scale = [](std::int32_t mm, int pixels, int size) {
        return static_cast<std::int32_t>(std::int64_t{mm} * pixels / size);
    };
    DeviceRect r{scale(setup.left, caps.horzRes, caps.horzSize), scale(setup.top, caps.vertRes, caps.vertSize),
                 scale(setup.right, caps.horzRes, caps.horzSize), scale(setup.bottom, caps.vertRes, caps.vertSize)};
    // At 4800 pixels over 200 mm, 10 mm is 240; an offset of 100 leaves 140.
    r.top = r.top > caps.physicalOffsetY ? r.top - caps.physicalOffsetY : 0;
    r.left = r.left > caps.physicalOffsetX ? r.left - caps.physicalOffsetX : 0;
    return r;
}

} // namespace viewer
