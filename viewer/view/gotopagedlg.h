// viewer/view/gotopagedlg.h — the go-to-page dialog: asks for a page
// number between 1 and the document's page count.
#pragma once

#include "platform/window.h"

#include <cstdint>

namespace viewer {

inline constexpr plat::UINT kGotoPageDialog = 110;
inline constexpr int kGotoPageNumber = 1044;
inline constexpr int kGotoPageCount = 1045;
inline constexpr plat::UINT kGotoPageCountString = 608;

class CGotoPageDialog : public plat::Dialog {
public:
    explicit CGotoPageDialog(plat::ModuleHandle resources = {});

    // Set both before doModal; the page number is the answer after IDOK.
    std::uint32_t m_page = 0;
    std::uint32_t m_pageCount = 0;

protected:
    bool onInitDialog() override;
    void onOK() override;
};

// Asks for a page of a document of count pages, current shown first: the
// page chosen, 0 when the user cancelled (the page view's go-to-page hook).
std::uint16_t askGotoPage(plat::WindowHandle owner, std::uint16_t current, std::uint16_t count,
                          plat::ModuleHandle resources);

} // namespace viewer
