// client/desktop/dragdrop.cpp — what other programs drop on the desktop.
//
// Files of the file manager (and the suite's own item lists, "QuorlDragDrop")
// dropped on the tree, the document list or anywhere else on the control
// become one run of the client commands' add command, aimed at the node or
// row under the mouse. The window is told of the drag as it moves: the
// answer is copy where a drop is taken and none where it is refused; a
// collapsed node held under the mouse for a second opens.
//
// The commands check the dropped paths themselves (absolute, no "..", in
// the user's own folders) before a file is added.

#include "client/desktop/desktop.h"

#include "client/commands/dropcmd.h"
#include "core/objects/lists/dragdrop.h"
#include "core/objects/session/docid.h"
#include "core/util/safestring.h"
#include "platform/dataobject.h"
#include "platform/tracelog.h"

#include <chrono>
#include <cstring>

namespace qandsk {
namespace {

// Where a drop goes (the low 3 bits of the event's first word).
constexpr DWORD kDropNoTarget = 0;     // the current folder
constexpr DWORD kDropOnRow = 1;
constexpr DWORD kDropOnFolder = 2;
constexpr DWORD kDropOnHomeFolder = 3;
constexpr DWORD kDropOnLibrary = 4;

constexpr std::size_t kEventLibraryName = 4;
constexpr std::size_t kEventLibraryNameSize = 65;
constexpr std::size_t kEventTargetData = 328;

// The wait before a collapsed node under the mouse opens.
constexpr auto kAutoExpandDelay = std::chrono::milliseconds(1000);

// The home folders as a drop names them.
struct HomeDropValue {
    int kind;
    DWORD value;
};
constexpr HomeDropValue kHomeDropValues[] = {
    {kNodeRecent, 1},
    {kNodeCheckedOut, 2},
    {kNodeMine, 3},
};

bool offersFormat(plat::IDataObject* data, UINT format)
{
    plat::FORMATETC asked{static_cast<plat::CLIPFORMAT>(format), nullptr, plat::DVASPECT_CONTENT, -1,
                          plat::TYMED_HGLOBAL};
    return format != 0 && data->QueryGetData(&asked) == S_OK;
}

BYTE* eventBytes(VyxDragDropEvent& event, std::size_t offset)
{
    return reinterpret_cast<BYTE*>(&event.item) + offset;
}

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

UINT dragDropFormat() noexcept
{
    static const UINT format = plat::RegisterClipboardFormat("QuorlDragDrop");
    return format;
}

// ---- What may be dropped where ------------------------------------------------------------------

bool DesktopControl::acceptableDropNode(plat::TreeItem item) noexcept
{
    plat::Control* t = tree();
    if (item == 0 || t == nullptr || item == t->treeRoot())
        return false;
    const TreeNode* n = node(item);
    if (n == nullptr || n->kind == kNodeRoot || n->kind == kNodeHome)
        return false;
    if (n->kind == kNodeLibrary && !(n->entry && n->entry->loggedIn()))
        return false;
    // Documents of the desktop's own list go only to another library.
    if (dropState.listDrag)
        return n->kind == kNodeLibrary && n->entry != currentLib;
    return true;
}

bool DesktopControl::dropAllowedAt(const plat::DropPoint& at) noexcept
{
    dropState.overTree = at.controlId == kTree;
    dropState.overList = false;
    if (dropState.overTree)
        return acceptableDropNode(at.treeItem);
    if (at.controlId == kDocList) {
        if (currentLib && currentLib->loggedIn())
            dropState.overList = true;
        return !dropState.listDrag;
    }
    return true;
}

// ---- The drag over the window ------------------------------------------------------------------

DWORD DesktopControl::dragOver(plat::IDataObject* data, const plat::DropPoint& at)
{
    if (data == nullptr || (!offersFormat(data, dragDropFormat()) && !offersFormat(data, plat::CF_HDROP)))
        return plat::DROPEFFECT_NONE;
    const bool moved = !dropState.hasPoint || dropState.x != at.x || dropState.y != at.y;
    dropState.hasPoint = true;
    dropState.x = at.x;
    dropState.y = at.y;
    const bool allowed = dropAllowedAt(at);
    if (dropState.overTree) {
        dropState.listRow = -1;
        const plat::TreeItem target = allowed ? at.treeItem : 0;
        if (moved || target != dropState.treeNode) {
            dropState.treeNode = target;
            scheduleAutoExpand(at.treeItem);
        } else if (dropState.expandAt != 0 && nowMs() >= dropState.expandAt) {
            autoExpand();
        }
    } else {
        cancelAutoExpand();
        dropState.treeNode = 0;
        dropState.listRow = dropState.overList ? at.row : -1;
    }
    return allowed ? plat::DROPEFFECT_COPY : plat::DROPEFFECT_NONE;
}

void DesktopControl::dragLeave() noexcept
{
    dropState.hasPoint = false;
    dropState.treeNode = 0;
    dropState.listRow = -1;
    cancelAutoExpand();
}

// A collapsed node with children under the mouse opens after a second's rest.
void DesktopControl::scheduleAutoExpand(plat::TreeItem item)
{
    cancelAutoExpand();
    plat::Control* t = tree();
    const TreeNode* n = node(item);
    if (t == nullptr || n == nullptr || item == dropState.expanding)
        return;
    if (n->kind == kNodeLibrary && !(n->entry && n->entry->loggedIn()))
        return;
    if (!t->treeItemHasChildren(item) || t->treeItemExpanded(item))
        return;
    dropState.expandItem = item;
    dropState.expandAt = nowMs() + kAutoExpandDelay.count();
}

void DesktopControl::cancelAutoExpand() noexcept
{
    dropState.expandItem = 0;
    dropState.expandAt = 0;
}

void DesktopControl::autoExpand()
{
    const plat::TreeItem item = dropState.expandItem;
    cancelAutoExpand();
    plat::Control* t = tree();
    if (t == nullptr || item == 0 || !t->isTreeItem(item))
        return;
    dropState.expanding = item;
    onTreeExpanding(item);
    t->expandTreeItem(item, true);
    dropState.expanding = 0;
}

// ---- The drop ------------------------------------------------------------------------------------

DWORD DesktopControl::drop(plat::IDataObject* data, const plat::DropPoint& at)
{
    if (data == nullptr)
        return plat::DROPEFFECT_NONE;
    const bool allowed = dropAllowedAt(at);
    const plat::TreeItem treeTarget = dropState.overTree && allowed ? at.treeItem : 0;
    const int listRow = dropState.overList ? at.row : -1;
    const bool overList = at.controlId == kDocList;
    dragLeave();
    if (!allowed)
        return plat::DROPEFFECT_NONE;

    VyxDragDropEvent event{};
    if (FAILED(vyxdmobj_DragDropItemListCreateFromDropSourceData(&event.items, data, dragDropFormat()))) {
        vyxdmobj_VyxDragDropEventFree(&event);
        return plat::DROPEFFECT_NONE;
    }
    bool failed = false;
    if (treeTarget != 0) {
        const TreeNode* n = node(treeTarget);
        if (n == nullptr || n->entry == nullptr || n->entry->lib == nullptr) {
            failed = true;
        } else {
            vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(eventBytes(event, kEventLibraryName)),
                                  kEventLibraryNameSize, n->entry->name());
            DWORD kind = kDropNoTarget;
            if (n->kind == kNodeLibrary) {
                kind = kDropOnLibrary;
            } else if (n->kind == kNodeFolder) {
                kind = kDropOnFolder;
                std::memcpy(eventBytes(event, kEventTargetData), &n->folder.folder, sizeof(FolderId));
            } else {
                for (const HomeDropValue& home : kHomeDropValues)
                    if (home.kind == n->kind) {
                        kind = kDropOnHomeFolder;
                        std::memcpy(eventBytes(event, kEventTargetData), &home.value, sizeof home.value);
                    }
            }
            event.item.dwFlags = (event.item.dwFlags & ~clcmd::drop::kItemKindMask) | kind;
        }
    } else if (overList) {
        if (!(currentLib && currentLib->loggedIn())) {
            failed = true;
        } else if (listRow >= 0) {
            DocId id{};
            if (FAILED(vyxdmobj_DocIdGetFromDocSearchResults(&id, &currentLib->results, static_cast<DWORD>(listRow)))) {
                failed = true;
            } else {
                vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(eventBytes(event, kEventLibraryName)),
                                      kEventLibraryNameSize, currentLib->name());
                std::memcpy(eventBytes(event, kEventTargetData), &id, sizeof id);
                event.item.dwFlags = (event.item.dwFlags & ~clcmd::drop::kItemKindMask) | kDropOnRow;
            }
        }
    }
    DWORD effect = plat::DROPEFFECT_NONE;
    if (!failed) {
        effect = plat::DROPEFFECT_COPY;
        vyxDmCmdDragDrop(&event);
    } else {
        plat::tracef(trace(), plat::kTraceWarning, "a drop without a library to take it was refused");
    }
    vyxdmobj_VyxDragDropEventFree(&event);
    return effect;
}

DWORD DesktopWindow::onDragOver(plat::IDataObject* data, const plat::DropPoint& at)
{
    return control_.dragOver(data, at);
}

void DesktopWindow::onDragLeave()
{
    control_.dragLeave();
}

DWORD DesktopWindow::onDrop(plat::IDataObject* data, const plat::DropPoint& at)
{
    return control_.drop(data, at);
}

} // namespace qandsk
