// client/desktop/selection.cpp — the current library and the tree's
// selection: selecting a node makes its library current (and changes the
// menus when the library changes); a keyboard selection waits a second
// for the next key; expanding a library that is not logged in logs it in.

#include "client/desktop/desktop.h"

#include "client/commands/vyxclcmd.h"
#include "core/util/msg/dmmsg.h"
#include "platform/window.h"
#include "platform/winuser.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace qandsk {

TreeNode* DesktopControl::node(plat::TreeItem item) noexcept
{
    auto it = treeNodes.find(item);
    return it == treeNodes.end() ? nullptr : &it->second;
}

void DesktopControl::onTreeSelectionChanged(plat::TreeItem item, bool fromKeyboard)
{
    window_->killTimer(kTreeTimer);
    pendingSelection = 0;
    selectionPending = false;
    if (lastTreeSelection != item && tree()->isTreeItem(lastTreeSelection))
        updateNodeImages(lastTreeSelection, false);
    if (item)
        updateNodeImages(item, true);
    lastTreeSelection = item;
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
    if (!selectionPending) {
        if (dropState.treeDrag)
            dropStep();   // the tree scrolls or opens under a dragged folder
        return;
    }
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
        if (!n->entry->loggedIn()) {
            // Selecting the node expands it again: one login is asked for.
            if (!loginPosted)
                loginPosted = plat::postMessage(hwnd(), kCommandMessage, static_cast<WPARAM>(kCommandLogin));
        }
        else if (!n->childrenLoaded)
            fillNode(item, true, false);
        return;
    }
    if (!n->childrenLoaded)
        fillNode(item, true, false);
    if (selectionPending)
        window_->setTimer(kTreeTimer, kTreeSelectionDelayMs);
}

void DesktopControl::applyTreeSelection(plat::TreeItem item, bool load)
{
    window_->enable(false);
    if (TreeNode* n = item ? node(item) : nullptr) {
        if (n->entry != currentLib) {
            if (currentLib)
                clearDocListWithColumns(*currentLib, false, true);
            currentLib = n->entry;
            loadMenus();
        }
        if (load && currentLib) {
            clearDocList(*currentLib, true);
            // The record is copied: the search may change the tree.
            const TreeNode selected = *n;
            if (selected.kind == kNodeLibrary || selected.kind == kNodeFolder)
                showFolderContent(*currentLib, selected);
            else if (selected.kind >= kNodeRecent && selected.kind <= kNodeWorkInProgress)
                showHomeFolderList(*currentLib, selected.kind);
        }
    }
    if (currentLib)
        updateListCounts(*currentLib);
    window_->enable(true);
    window_->setFocus(kTree);
}

void DesktopControl::resetLibraryNode(DesktopLib& entry)
{
    if (!entry.treeItem)
        return;
    plat::Control* t = tree();
    t->setTreeItemHasChildren(entry.treeItem, true);
    t->setTreeItemImage(entry.treeItem, 0, 0);
    if (TreeNode* n = node(entry.treeItem))
        n->childrenLoaded = false;
    t->expandTreeItem(entry.treeItem, false);
    deleteNodeChildren(entry.treeItem);
    t->setTreeItemHasChildren(entry.treeItem, true);
    updateNodeImages(entry.treeItem, false);
}

void DesktopControl::expandLibraryNode(DesktopLib& entry)
{
    if (!entry.treeItem)
        return;
    onTreeExpanding(entry.treeItem);
    tree()->expandTreeItem(entry.treeItem, true);
}

bool DesktopControl::prepareSignOnLogin()
{
    if (!currentLib || !currentLib->lib || !currentLib->lib->login.achSignOnUser[0])
        return true;
    if (currentLib->loggedIn())
        return false;
    // The session starts with the user the web sign-on named, no group and
    // no password, for the login to carry.
    ClientLib& lib = *currentLib->lib;
    char user[sizeof lib.login.achSignOnUser + 1] = {};
    std::memcpy(user, lib.login.achSignOnUser, sizeof lib.login.achSignOnUser);
    DmObj* session = reinterpret_cast<DmObj*>(&lib.session);
    vyxdmobj_ObjectFree(session);
    vyxdmobj_ObjectInitialize(session, lib.login.hdr.libType, vyxDmObjTypeSession, nullptr);
    vyxdmobj_SessionSetUserGroupPassword(&lib.session, user, "", "", 0);
    return true;
}

void DesktopControl::showDropDownMenu(int index)
{
    // A click on a submenu's button while a command runs (a login still
    // reading the library's configuration, say) would run the chosen item
    // inside it, before the library is ready: an add then refreshed a list
    // that had no folder read yet, and the document never showed. The menu
    // opens once the command has ended instead.
    const MenuCfg* items = menu(kMenuMain);
    if (items == nullptr || index < 0 || index >= std::min<int>(items->lEntryCount, kMenuEntryCount))
        return;
    if (!menusOpen()) {
        deferredDropDown = index;
        return;
    }
    const MenuEntry& entry = items->entries[index];
    char submenu[sizeof entry.area.achText100 + 1] = {};
    std::memcpy(submenu, entry.area.achText100, sizeof entry.area.achText100);
    const plat::Control* button = window_->control(static_cast<int>(menuCommandId(kMenuMain, index)));
    const plat::ControlRect* placed = button ? button->placement() : nullptr;
    if (entry.lType != 2 || !submenu[0] || placed == nullptr)
        return;
    prepareSignOnLogin();
    // Under the button, from its left edge (its right edge when the window
    // is mirrored), one pixel above its foot.
    const plat::Rect frame = window_->rect();
    const LONG left = window_->rightToLeft() ? frame.x + frame.width - placed->left : frame.x + placed->left;
    const VyxPoint at{left, frame.y + placed->bottom - 1};
    const MenuContext context = menuContext();
    const bool rowsSelected = currentLib && currentLib->loggedIn() && !selectedDocIds(*currentLib).empty();
    const int ran = vyxDmCmdPopupMenu(this, &at, nullptr, context.library.c_str(), context.cacheMachine.c_str(),
                                      context.soapUrl.c_str(), submenu, 0, 0, 0, nullptr, hwnd());
    documentCommandEnded(ran, rowsSelected);
}

DesktopControl::MenuContext DesktopControl::menuContext() const
{
    MenuContext context{{}, cacheServer, soapServerUrl};
    if (currentLib && currentLib->loggedIn()) {
        const ClientLib& lib = *currentLib->lib;
        context = {lib.login.hdr.achName, lib.login.achClientCacheServer, lib.login.achSOAPServerURL};
    }
    return context;
}

namespace {
// The busy flag of the commands run for other callers, one for the process.
std::atomic<bool> g_otherCommandBusy{false};
} // namespace

void DesktopControl::runPostedCommand(LONG commandId, HWND window, bool otherCaller)
{
    // A command posted while another runs is dropped, not queued.
    if (otherCaller ? g_otherCommandBusy.exchange(true) : commandBusy) {
        if (commandId == kCommandLogin)
            loginPosted = false;   // a later expansion posts it again
        return;
    }
    if (!otherCaller)
        commandBusy = true;
    const HWND owner = window ? window : hwnd();
    const MenuEntry& item = pendingEntry;
    const bool login = commandId == kCommandLogin ||
                       (commandId == 0 && item.lType == 1 && item.area.type1.lValue == kCommandLogin);
    if (login && !otherCaller && !prepareSignOnLogin()) {
        loginPosted = false;
    } else if (commandId != 0) {
        runCommand(commandId, owner);
    } else if (item.lType == 1 &&
               (item.area.type1.lValue == kCommandLogin || item.area.type1.lValue == kCommandLogout)) {
        // The desktop's own commands run here; the rest go to the client commands.
        runCommand(item.area.type1.lValue, owner);
    } else if (item.lType != 0) {
        vyxDmMenuCmd(this, &item, owner);
    }
    if (commandId == 0)
        pendingEntry = {};
    if (otherCaller)
        g_otherCommandBusy = false;
    else
        endCommandBusy();
}

void DesktopControl::endCommandBusy()
{
    commandBusy = false;
    const int waiting = std::exchange(deferredDropDown, -1);
    if (waiting >= 0 && !closing && window_ && window_->exists())
        plat::postMessage(hwnd(), kDropDownMessage, static_cast<WPARAM>(waiting));
}

void DesktopControl::runCommand(LONG commandId, HWND window)
{
    if (commandId == kCommandLogin)
        loginPosted = false;
    // The selection dialog's library while the desktop acts for it.
    DesktopLib* entry = entryInUse();
    if (!entry && (commandId == kCommandLogin || commandId == kCommandLogout)) {
        // No library chosen (the tree's root selected, as at the start): the
        // person is told to choose one, where the click once did nothing.
        vyxdmmsg_dialogsDisplayMsg(window ? window : hwnd(), {}, plat::MB_ICONINFORMATION, msg::kDesktopCaption,
                                   msg::kNoCurrentLibrary);
        return;
    }
    const bool wasIn = entry && entry->loggedIn();
    vyxDmCmdCommand(commandId, window ? window : hwnd(), nullptr, entry ? entry->lib : nullptr, this);
    // A login or logout changes the desktop's own record in place, so the
    // record it hands back shows no change: the library's node is filled or
    // emptied here (the dialog keeps its own tree).
    if (!entry || entry == dialogLib || closing)
        return;
    if (!wasIn && entry->loggedIn()) {
        if (const TreeNode* n = node(entry->treeItem); n && !n->childrenLoaded)
            libraryLoggedIn(*entry);
    } else if (wasIn && !entry->loggedIn()) {
        libraryLoggedOut(*entry);
    } else if (commandId == kCommandLogin && !entry->loggedIn() && entry->treeItem) {
        // A login cancelled or refused leaves the node folded, with its
        // expand button, as before the expansion that asked for it: left
        // open and empty, the person's next double-click only folded it and
        // asked for no login.
        tree()->expandTreeItem(entry->treeItem, false);
        tree()->setTreeItemHasChildren(entry->treeItem, true);
    }
}

} // namespace qandsk
