// client/commands/aboutcmd.cpp — the about dialog: the release's version
// texts, and the rows of its list copied to the clipboard.

#include "client/commands/aboutcmd.h"

#include "platform/menu.h"
#include "platform/viewservices.h"

#include <string>

using namespace clcmd;
using plat::ControlKind;

namespace {

// Shows a modal dialog with the release's texts and lets the person copy the rows of its list. The
// command entry builds the dialog on the stack and runs it until it is closed; initialisation
// fills the texts and sets the list's two columns. The Copy button and a right click's menu both
// end in one copy routine, which reads the rows back from the list control itself, so no second
// store of the rows is kept.
constexpr UINT kVersionText = 122;
constexpr UINT kBuildText = 123;
constexpr UINT kProductText = 14700;
constexpr UINT kCopyMenuText = 1000;
constexpr UINT kBannerText = 100;
constexpr LONG kRelease[] = {8, 3, 0, 61};
constexpr std::size_t kClipboardBlock = 5010;
constexpr UINT kTrackReturnRight = 0x142;

const plat::DialogTemplate& aboutTemplate()
{
    static const plat::DialogTemplate tpl{kAboutDialog,
                                          "About",
                                          {
                                              {kAboutBanner, ControlKind::kStatic, {}, 0, kBannerText},
                                              {kAboutVersion, ControlKind::kStatic},
                                              {kAboutBuild, ControlKind::kStatic},
                                              {kAboutText, ControlKind::kStatic},
                                              {kAboutList, ControlKind::kListView},
                                              {kAboutCopy, ControlKind::kButton, "Copy"},
                                              {plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton},
                                          }};
    return tpl;
}

std::string releaseText(UINT id)
{
    return rscText(id, {kRelease[0], kRelease[1], kRelease[2], kRelease[3]});
}

} // namespace

namespace clcmd {

// Only the library pointer is kept, without ownership; the modal run in the command entry ends
// before that caller's pointer can go out of use.
AboutDialog::AboutDialog(const ClientLib* lib) : Dialog(aboutTemplate(), resources()), lib_(lib) {}

bool AboutDialog::onInitDialog()
{
    centerOn(owner());
    setItemText(kAboutVersion, releaseText(kVersionText));
    setItemText(kAboutBuild, releaseText(kBuildText));
    setItemText(kAboutText, rscText(kProductText));
    plat::Control* list = control(kAboutList);
    list->addColumn("Item", 140);
    list->addColumn("Value", 200);
    // Copying is offered for a library with an open session.
    enableControl(kAboutCopy, lib_ && isLoggedIn(lib_));
    return true;
}

bool AboutDialog::copyToClipboard()
{
    const plat::Control* list = control(kAboutList);
    std::string text;
    // A missing list simply gives an empty text, which still goes to the clipboard call. Rows
    // lacking a label or a value are passed over.
    for (int row = 0; list && row < list->itemCount(); ++row) {
        const std::string label = list->itemText(row, 0);
        const std::string value = list->itemText(row, 1);
        if (label.empty() || value.empty())
            continue;
        const std::string line = label + "=" + value + "\r\n";
        // The text stays at 5009 characters or fewer: with 5000 gathered, a line of 9 still fits,
        // while one of 10 reaches 5010 and ends the loop. Later, shorter rows are not tried, so
        // the copy is an unbroken run from the top.
        if (text.size() + line.size() >= kClipboardBlock)
            break;   // the block holds no more
        text += line;
    }
    return plat::setClipboardText(text);
}

void AboutDialog::onContextMenu(int x, int y)
{
    plat::Menu menu;
    menu.append(kAboutCopy, rscText(kCopyMenuText));
    // The pick comes back as the call's result, which is why it is compared with the item's id
    // here.
    if (plat::trackPopupMenu(menu, kTrackReturnRight, x, y, handle()) == static_cast<UINT>(kAboutCopy))
        copyToClipboard();
}

void AboutDialog::onEvent(const plat::ControlEvent& event)
{
    // A right click on whichever control reports it opens the menu at the cursor and stops here;
    // all other events go on to the base class.
    if (event.kind == plat::ControlEvent::kRightClicked) {
        int x = 0, y = 0;
        plat::cursorPosition(&x, &y);
        onContextMenu(x, y);
        return;
    }
    Dialog::onEvent(event);
}

void AboutDialog::onCommand(UINT id)
{
    if (id == static_cast<UINT>(kAboutCopy)) {
        copyToClipboard();
        return;
    }
    Dialog::onCommand(id);
}

} // namespace clcmd

HRESULT vyxaboutcmd_cmdAbout(DmCmd* /*cmd*/, HWND parent, ClientLib* lib)
{
    AboutDialog dialog(lib);
    dialog.doModal(ownerOr(parent));
    return S_OK;
}
