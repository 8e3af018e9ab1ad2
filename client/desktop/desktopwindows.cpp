// client/desktop/desktopwindows.cpp — the desktop's child windows, made
// once when its window is created, and the toolbars' buttons.
//
// The list bar (view box, row limit, labels), the tree, the document list,
// the status panes and the toolbars' buttons are controls of the control's
// window. A toolbar holds a button per item of its menu (at most 20, the
// command id of each the menu's), hidden while the menu has no such item.

#include "client/desktop/desktop.h"

#include "client/commands/vyxclcmd.h"
#include "platform/control.h"

namespace qandsk {
namespace {

constexpr int kToolbarButtons = static_cast<int>(kMenuEntryCount);
constexpr int kRowLimitDigits = 8;
constexpr std::size_t kToolTipLength = 99;

// Status pane 1 only shows; panes 0, 2 and 3 are pressed like buttons.
bool paneIsPressable(int pane)
{
    return pane != 1;
}

} // namespace

void DesktopControl::createChildWindows()
{
    using plat::ControlKind;
    namespace style = plat::style;
    DesktopWindow& w = *window_;

    // The list bar: view box, row limit and the list's labels, all disabled
    // until a library with views is current.
    w.addControl({kViewLabel, ControlKind::kStatic, messageText(msg::kViewLabel), style::kDisabled});
    w.addControl({kViewCombo, ControlKind::kCombo, {}, style::kDisabled | style::kSorted});
    w.addControl({kRowLabel, ControlKind::kStatic, messageText(msg::kRowLabel), style::kDisabled});
    w.addControl({kRowEdit, ControlKind::kEdit, {}, style::kDisabled | style::kNumber});
    if (plat::Control* edit = w.control(kRowEdit))
        edit->setTextLimit(kRowLimitDigits);
    w.addControl({kRowSpin, ControlKind::kSpin, {}, style::kDisabled});
    w.addControl({kListLabel, ControlKind::kStatic, messageText(msg::kListLabel, 0), style::kDisabled});
    w.addControl({kCountLabel, ControlKind::kStatic, messageText(msg::kCountLabel, 0), style::kDisabled});

    // The tree of libraries and folders, and the document list.
    w.addControl({kTree, ControlKind::kTree});
    vyxutilcmd_loadLibraryTreeViewImages(w.controlHandle(kTree));
    if (plat::Control* tree = w.control(kTree))
        tree->setInfoTipSource([this](plat::InfoTipRequest& tip) { tip.text = nodeTip(tip.treeItem); });
    w.addControl({kDocList, ControlKind::kListView, {}, style::kOwnerData});
    vyxdoclistview_InitializeCtrl(w.controlHandle(kDocList), 1);
    if (plat::Control* list = w.control(kDocList)) {
        list->setVirtualRowSource([this](int row, int column, plat::VirtualCell& cell) { docListCell(row, column, cell); });
        list->setInfoTipSource([this](plat::InfoTipRequest& tip) { docListTip(tip); });
    }

    // The bars that move the border between the tree and the list, and
    // between the tree and the message pane (shown with the pane).
    w.addControl({kListBorder, ControlKind::kStatic, {}, style::kSizeBar});
    w.addControl({kSplitter, ControlKind::kStatic, {}, style::kSizeBar | style::kHidden});
    // The message pane's host, hidden until a library asks for the pane: made
    // with the window, so that the pane's coming rebuilds none of its widgets.
    w.addControl({kMessageHost, ControlKind::kStatic, {}, style::kHidden});

    // The status bar's pop-up list exists, hidden, until a pane opens it.
    w.addControl({kPopupList, ControlKind::kListBox, {}, style::kHidden});

    // Pane 1 shows the library; the pressable panes and the toolbars' buttons.
    w.addControl({statusPaneId(1), ControlKind::kStatic, {}, style::kStatusPane});
    for (int pane = 0; pane < kStatusPaneCount; ++pane)
        if (paneIsPressable(pane))
            w.addControl({statusPaneId(pane), ControlKind::kButton});
    for (int m = 0; m < kMenuCount; ++m)
        for (int k = 0; k < (m == kMenuList ? 1 : kToolbarButtons); ++k)
            w.addControl({static_cast<int>(menuCommandId(m, k)), ControlKind::kButton, {},
                          style::kHidden | style::kToolButton});

    paneHandles.windows = {w.handle(),
                           w.controlHandle(kTree),
                           {},
                           {},
                           w.controlHandle(kViewLabel),
                           w.controlHandle(kViewCombo),
                           w.controlHandle(kRowLabel),
                           w.controlHandle(kRowEdit),
                           w.controlHandle(kRowSpin),
                           w.controlHandle(static_cast<int>(menuCommandId(kMenuList, 0))),
                           w.controlHandle(kListLabel),
                           w.controlHandle(kCountLabel)};

    for (int pane = 0; pane < kStatusPaneCount; ++pane)
        showPaneText(pane, 0);

    fillToolbar(kMenuList, true);
    w.enableControl(static_cast<int>(menuCommandId(kMenuList, 0)), false);
    relayOut();
}

void DesktopControl::resetToolbar(int m)
{
    if (m != kMenuList)
        vyxdmobj_ObjectFree(menus_[static_cast<std::size_t>(m)]);
    // The menu bar's buttons stay as they are until fillToolbar shows the
    // new menu's: hidden while the menus were read (a login's, pumping its
    // messages), a click on one then did nothing, and the person had to
    // click again.
    if (m == kMenuMain)
        return;
    for (int k = 0; k < kToolbarButtons; ++k) {
        const int id = static_cast<int>(menuCommandId(m, k));
        if (window_->control(id)) {
            window_->showControl(id, false);
            window_->setItemText(id, "");
        }
    }
}

void DesktopControl::fillToolbar(int m, bool withText, plat::Window* on)
{
    plat::Window& w = on ? *on : *window_;
    const MenuCfg* items = menu(m);
    const int count = items ? std::min<int>(items->lEntryCount, kToolbarButtons) : 0;
    for (int k = 0; k < kToolbarButtons; ++k) {
        const int id = static_cast<int>(menuCommandId(m, k));
        if (!w.control(id))
            continue;
        // Separators are gaps; the main toolbar shows only its submenus.
        const LONG type = k < count ? items->entries[k].lType : 0;
        const bool shown = m == kMenuMain ? type == 2 : k < count && type != 4;
        // Without the text flag a button shows its picture alone.
        const bool labelled = shown && (withText || m == kMenuMain);
        w.setItemText(id, labelled ? items->entries[k].achText : "");
        w.showControl(id, shown);
        // The library and lower toolbars' buttons tell their labels; the
        // list toolbar's refresh button says what it does.
        if (m == kMenuList)
            w.control(id)->setToolTip(messageText(msg::kRefreshTip).substr(0, kToolTipLength));
        else if (m != kMenuMain)
            w.control(id)->setToolTip(shown ? items->entries[k].achText : "");
    }
    fillToolbarImages(m, on);
    if (on == nullptr)
        relayOut();
}

} // namespace qandsk
