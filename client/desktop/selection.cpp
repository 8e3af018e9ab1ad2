// client/desktop/selection.cpp — the current library and the tree's
// selection: selecting a node makes its library current (and changes the
// menus when the library changes); a keyboard selection waits a second
// for the next key; expanding a library that is not logged in logs it in.

#include "client/desktop/desktop.h"

#include "client/commands/vyxclcmd.h"
#include "platform/window.h"

namespace qandsk {

TreeNode* DesktopControl::node(plat::TreeItem item) noexcept
{
    auto it = treeNodes.find(item);
    return it == treeNodes.end() ? nullptr : &it->second;
}

void DesktopWindow::onEvent(const plat::ControlEvent& event)
{
    if (event.controlId == kTree && event.kind == plat::ControlEvent::kSelectionChanged) {
        control_.onTreeSelectionChanged(event.treeItem, control_.keyboardSelection);
        return;
    }
    if (event.controlId == kTree && event.kind == plat::ControlEvent::kExpanding) {
        if (event.on)
            control_.onTreeExpanding(event.treeItem);
        return;
    }
    if (event.controlId >= statusPaneId(0) && event.controlId < statusPaneId(kStatusPaneCount) &&
        event.kind == plat::ControlEvent::kClicked) {
        control_.onPaneClicked(event.controlId - kStatusPaneBase);
        return;
    }
    if (event.controlId == kPopupList) {
        if (event.kind == plat::ControlEvent::kDoubleClicked)
            control_.choosePopupLine();
        else if (event.kind == plat::ControlEvent::kFocusLost)
            // After the click that took the focus: a click on the list's own
            // pane closes it, on the other pane opens that pane's list.
            plat::postMessage(handle(), kClosePopupMessage);
        return;
    }
    Window::onEvent(event);
}

void DesktopControl::onTreeSelectionChanged(plat::TreeItem item, bool fromKeyboard)
{
    window_->killTimer(kTreeTimer);
    pendingSelection = 0;
    selectionPending = false;
    if (fromKeyboard) {
        pendingSelection = item;
        selectionPending = true;
        window_->setTimer(kTreeTimer, kTreeSelectionDelayMs);
    } else {
        applyTreeSelection(item, true);
    }
    if (item && !tree()->treeItemExpanded(item)) {
        onTreeExpanding(item);
        tree()->expandTreeItem(item, true);
    }
}

void DesktopControl::onTreeTimer()
{
    if (!selectionPending)
        return;
    window_->killTimer(kTreeTimer);
    selectionPending = false;
    const plat::TreeItem item = pendingSelection;
    pendingSelection = 0;
    applyTreeSelection(item, true);
}

void DesktopControl::onTreeExpanding(plat::TreeItem item)
{
    TreeNode* n = node(item);
    if (n == nullptr || n->entry == nullptr)
        return;
    window_->killTimer(kTreeTimer);
    if (n->kind == kNodeLibrary) {
        if (tree()->treeSelection() == item)
            applyTreeSelection(item, true);
        else
            tree()->selectTreeItem(item);   // the selection handling above runs
        if (!n->entry->loggedIn())
            plat::postMessage(hwnd(), kCommandMessage, static_cast<WPARAM>(kCommandLogin));
        else
            n->childrenLoaded = true;
        return;
    }
    n->childrenLoaded = true;
    if (selectionPending)
        window_->setTimer(kTreeTimer, kTreeSelectionDelayMs);
}

void DesktopControl::applyTreeSelection(plat::TreeItem item, bool load)
{
    window_->enable(false);
    if (TreeNode* n = item ? node(item) : nullptr) {
        if (n->entry != currentLib) {
            if (currentLib && window_->control(kDocList))
                window_->control(kDocList)->clearItems();
            currentLib = n->entry;
            loadMenus();
        }
        if (load && currentLib && window_->control(kDocList))
            window_->control(kDocList)->clearItems();
    }
    window_->enable(true);
    window_->setFocus(kTree);
}

void DesktopControl::resetLibraryNode(DesktopLib& entry)
{
    if (!entry.treeItem)
        return;
    plat::Control* t = tree();
    t->expandTreeItem(entry.treeItem, false);
    for (plat::TreeItem child : t->treeChildren(entry.treeItem)) {
        treeNodes.erase(child);
        t->deleteTreeItem(child);
    }
    t->setTreeItemHasChildren(entry.treeItem, true);
    if (TreeNode* n = node(entry.treeItem))
        n->childrenLoaded = false;
}

void DesktopControl::expandLibraryNode(DesktopLib& entry)
{
    if (!entry.treeItem)
        return;
    onTreeExpanding(entry.treeItem);
    tree()->expandTreeItem(entry.treeItem, true);
}

void DesktopControl::onCommand(UINT id)
{
    const int m = static_cast<int>(id / 256) - 1;
    const int k = static_cast<int>(id % 256);
    if (m < 0 || m >= kMenuCount || k >= static_cast<int>(kMenuEntryCount))
        return;
    const MenuCfg* items = menu(m);
    if (items == nullptr || k >= items->lEntryCount)
        return;
    const MenuEntry& item = items->entries[k];
    // The desktop's own commands run here; the rest go to the client commands.
    if (item.lType == 1 && (item.area.type1.lValue == kCommandLogin || item.area.type1.lValue == kCommandLogout)) {
        runCommand(item.area.type1.lValue);
        return;
    }
    vyxDmMenuCmd(this, &item, hwnd());
}

void DesktopControl::runCommand(LONG commandId)
{
    DesktopLib* entry = currentLib;
    vyxDmCmdCommand(commandId, hwnd(), nullptr, entry ? entry->lib : nullptr, this);
}

} // namespace qandsk
