// viewer/print/tests/greypages.h — the pages of a print the preview tests
// show: each fills its cell, odd ones black and even ones grey; upright, or
// with the even ones lying on their side.
#pragma once

#include "viewer/print/viewprint.h"

namespace printtest {

class GreyPages : public viewer::PrintPageSource {
public:
    explicit GreyPages(std::uint32_t pages = 5, bool wideEvenPages = false)
        : pages_(pages), wideEvenPages_(wideEvenPages)
    {}
    std::uint32_t pageCount() const override { return pages_; }
    bool printInRect(viewer::PrintSurface& printer, std::uint32_t page, plat::gdi::RECT& rect, bool, bool,
                     viewer::PrintError*) override
    {
        printer.dc.fillRect(rect, page % 2 ? plat::gdi::BLACK_BRUSH : plat::gdi::GRAY_BRUSH);
        return true;
    }
    bool pageShape(std::uint32_t page, std::int32_t& width, std::int32_t& height) override
    {
        const bool wide = wideEvenPages_ && page % 2 == 0;
        width = wide ? 280 : 200;
        height = wide ? 200 : 280;
        return true;
    }

private:
    std::uint32_t pages_;
    bool wideEvenPages_;
};

} // namespace printtest
