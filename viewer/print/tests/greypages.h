// viewer/print/tests/greypages.h — the pages of a print the preview tests
// show: each fills its cell, odd ones black and even ones grey.
#pragma once

#include "viewer/print/viewprint.h"

namespace printtest {

class GreyPages : public viewer::PrintPageSource {
public:
    explicit GreyPages(std::uint32_t pages = 5) : pages_(pages) {}
    std::uint32_t pageCount() const override { return pages_; }
    bool printInRect(viewer::PrintSurface& printer, std::uint32_t page, plat::gdi::RECT& rect, bool, bool,
                     viewer::PrintError*) override
    {
        printer.dc.fillRect(rect, page % 2 ? plat::gdi::BLACK_BRUSH : plat::gdi::GRAY_BRUSH);
        return true;
    }

private:
    std::uint32_t pages_;
};

} // namespace printtest
