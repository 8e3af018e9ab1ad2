// viewer/view/viewmenu.cpp — the page view's menu and its states.
#include "viewer/view/viewmenu.h"

#include "viewer/document/dochost.h"
#include "viewer/view/viewscroll.h"
#include "viewer/view/viewview.h"


namespace viewer {
namespace {

// The view's commands as its menu lists them; 0 is a separator.
struct PageItem {
    std::uint32_t id;
    const char* text;
};
// The one source for both the menu and isPageCommand: a row added here appears in the menu and
// counts as a page command. The thumbnail bar is kept out, as the frame carries it out.
constexpr PageItem kPageItems[] = {
    {kCmdNextPage, "Ne&xt Page"},
    {kCmdPreviousPage, "P&revious Page"},
    {kCmdFirstPage, "Fir&st Page"},
    {kCmdLastPage, "Las&t Page"},
    {kCmdGoToPage, "Go To Pa&ge..."},
    {0, nullptr},
    {kCmdZoomIn, "Zoom &In"},
    {kCmdZoomOut, "Zoom &Out"},
    {kCmdZoomDialog, "&Zoom..."},
    {kCmdZoomBack, "Zoom &Back"},
    {0, nullptr},
    {kCmdRotate0, "&No Rotation"},
    {kCmdRotate90, "Rotate &90"},
    {kCmdRotate180, "Rotate &180"},
    {kCmdRotate270, "Rotate &270"},
    {0, nullptr},
    {kCmdFitNormal, "No &Fit"},
    {kCmdFitImageWidth, "Fit &Width"},
    {kCmdFitImageLength, "Fit &Length"},
    {kCmdFitWithin, "Fit &Page"},
    {kCmdFitWindowWidth, "Fit Window W&idth"},
    {kCmdFitWindowLength, "Fit Window L&ength"},
    {0, nullptr},
    {kCmdEnhance, "&Enhance"},
    {kCmdInvert, "In&vert"},
};

} // namespace

void appendPageCommands(plat::Menu& menu)
{
    for (const PageItem& item : kPageItems) {
        if (item.id == 0)
            menu.appendSeparator();
        else
            menu.append(item.id, item.text);
    }
}

plat::Menu pageViewMenu(bool inPlace)
{
    plat::Menu menu;
    appendPageCommands(menu);
    // A container has no thumbnail bar: in place the menu ends before it.
    if (!inPlace) {
        menu.appendSeparator();
        menu.append(kCmdViewThumbnailBar, "T&humbnail Bar");
    }
    return menu;
}

bool isPageCommand(std::uint32_t id) noexcept
{
    for (const PageItem& item : kPageItems)
        if (item.id != 0 && item.id == id)
            return true;
    return false;
}

bool pageCommandState(const CViewView* view, std::uint32_t id, bool& enabled, bool& checked)
{
    // Cleared first, so a caller reads false for both even when the command is unknown. The return
    // value says whether the command is known, not whether it is enabled.
    enabled = checked = false;
    // Without a view the table alone decides what is known, and a known command keeps both states
    // false and so shows greyed.
    if (!view)
        return isPageCommand(id);
    CommandState state;
    if (!viewCommandState(*view, id, state))
        return false;
    enabled = state.enabled;
    checked = state.checked;
    return true;
}

void updatePageMenu(const CViewView* view, plat::Menu& menu)
{
    for (int i = 0; i < menu.count(); ++i) {
        plat::Menu::Item& item = menu.item(i);
        // An item that opens a sub-menu has no state set on it; the states go to the items inside,
        // to any depth.
        if (item.popup) {
            updatePageMenu(view, *item.popup);
            continue;
        }
        bool enabled = false, checked = false;
        if (item.isSeparator() || !pageCommandState(view, item.id, enabled, checked))
            continue;
        menu.enable(item.id, enabled);
        menu.check(item.id, checked);
    }
}

bool runPageMenuCommand(CViewView& view, std::uint32_t id)
{
    // Taken out before the view is asked, since the switch belongs to the main frame. Without the
    // frame's hook it counts as not carried.
    if (id == kCmdViewThumbnailBar) {
        if (!viewHost().frameCommand)
            return false;
        viewHost().frameCommand(id);
        return true;
    }
    // The zoom and scroll commands get the first chance; the view's own handler is asked when they
    // decline.
    return runZoomScrollCommand(view, id) || view.runCommand(id);
}

} // namespace viewer
