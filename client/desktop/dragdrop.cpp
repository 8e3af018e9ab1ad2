// client/desktop/dragdrop.cpp — what other programs drop on the desktop.
//
// Files of the file manager (and the suite's own item lists, "QuorlDragDrop")
// dropped on the tree, the document list or anywhere else on the control
// become one run of the client commands' add command, aimed at the node or
// row under the mouse. The window is told of the drag as it moves: the
// answer is copy where a drop is taken and none where it is refused, and
// the node or row a drop would go to is shown as drop target; near the
// tree's edges the tree scrolls by itself, and a collapsed node held under
// the mouse for a second opens. Inside the tree a folder dragged onto
// another folder of its library becomes a link to it there.
//
// The commands check the dropped paths themselves (absolute, no "..", in
// the user's own folders) before a file is added.

#include "client/desktop/desktop.h"

#include "client/commands/dropcmd.h"
#include "core/objects/lists/dragdrop.h"
#include "core/objects/session/docid.h"
#include "core/util/filedir.h"
#include "core/util/safestring.h"
#include "platform/comserver.h"
#include "platform/dataobject.h"
#include "platform/tracelog.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <strings.h>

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

// Where a dragged document's title goes in its item.
constexpr std::size_t kItemTitle = 69;
constexpr std::size_t kItemTitleSize = 257;
// A fetch into a folder: the event's target kind, its flags word and path.
constexpr DWORD kDropFetchIntoFolder = 5;
constexpr std::size_t kPathChars = 261;


// The documents dragged out of the list: the suite's item list, and for the
// file manager their files, fetched from the library only once the drop has
// happened, into a temporary folder of their own that goes with the object.
class DocumentDragData : public plat::IDataObject {
public:
    DocumentDragData() { vyxdmobj_DragDropItemListCreate(&items, 0); }
    ~DocumentDragData()
    {
        vyxdmobj_DragDropItemListFree(&items);
        if (folder_[0])
            vyxutil_fileDeleteDirAndAllFiles(folder_);
    }

    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&plat::IID_IDataObject, static_cast<plat::IDataObject*>(this)}});
    }

    HRESULT QueryGetData(plat::FORMATETC* format) override
    {
        if (!format)
            return E_POINTER;
        if (format->cfFormat != dragDropFormat() && format->cfFormat != plat::CF_HDROP)
            return plat::DV_E_FORMATETC;
        if (format->dwAspect != plat::DVASPECT_CONTENT)
            return plat::DV_E_DVASPECT;
        if (!(format->tymed & plat::TYMED_HGLOBAL))
            return plat::DV_E_TYMED;
        return S_OK;
    }

    HRESULT GetData(plat::FORMATETC* format, plat::STGMEDIUM* medium) override
    {
        if (!format || !medium)
            return E_POINTER;
        *medium = plat::STGMEDIUM{};
        if (QueryGetData(format) != S_OK)
            return plat::DV_E_FORMATETC;
        if (format->cfFormat == dragDropFormat())
            return vyxdmobj_DragDropItemListWriteToStgMedium(medium, &items);
        medium->tymed = plat::TYMED_HGLOBAL;
        if (!dropped)
            return S_OK;   // a target that only looks during the drag fetches nothing
        if (!fetched)
            fetch();
        if (files_.empty())
            return S_OK;
        medium->hGlobal = plat::makeDropFiles(files_);
        return medium->hGlobal ? S_OK : E_OUTOFMEMORY;
    }

    utlVyxList items{};
    bool dropped = false;
    bool fetched = false;

private:
    // The documents' files into a new temporary folder, by the client
    // commands' drop of documents on a folder.
    void fetch()
    {
        fetched = true;
        if (vyxutil_fileCreateUniqueTempDir(folder_, sizeof folder_, nullptr) != S_OK) {
            folder_[0] = '\0';
            return;
        }
        VyxDragDropEvent event{};
        event.item.dwFlags = kDropFetchIntoFolder;
        event.item.dwKind = 0x1;   // the target is a folder
        vyxutil_utlSafeStrcpy(event.item.achPath, kPathChars, folder_);
        event.items = items;   // borrowed: the event is not freed
        vyxDmCmdDragDrop(&event);
        // Only files the fetch left directly in the folder are handed on.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder_, error))
            if (entry.is_regular_file(error) && !entry.is_symlink(error))
                files_.push_back(entry.path().string());
        std::sort(files_.begin(), files_.end());
    }

    char folder_[kPathChars] = {};
    std::vector<std::string> files_;
};

// The desktop as the source of a drag: the mouse released drops, Esc gives up.
class ListDragSource final : public plat::IDropSource {
public:
    explicit ListDragSource(DocumentDragData& data) : data_(data) {}
    HRESULT QueryInterface(REFIID, void** object) override
    {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override
    {
        if (keyState & (plat::MK_LBUTTON | plat::MK_RBUTTON))
            return escapePressed ? plat::DRAGDROP_S_CANCEL : S_OK;
        data_.dropped = true;   // its files may now be fetched
        return plat::DRAGDROP_S_DROP;
    }
    HRESULT GiveFeedback(DWORD) override { return S_OK; }

private:
    DocumentDragData& data_;
};

} // namespace

void DesktopControl::beginListDrag()
{
    DesktopLib* entry = currentLib;
    plat::Control* list = window_->control(kDocList);
    if (entry == nullptr || entry->lib == nullptr || list == nullptr)
        return;
    const DocSearchResults& rows = entry->listState.results;
    void* made = nullptr;
    if (FAILED(plat::ComObject<DocumentDragData>::create(nullptr, plat::IID_IDataObject, &made)))
        return;
    auto* data = static_cast<DocumentDragData*>(static_cast<plat::IDataObject*>(made));
    // The title is the view's "Title" column ("brxName" in a Brixom library).
    const LONG type = entry->lib->login.hdr.libType;
    const char* titleName = type == vyxLibTypeBrixomDS ? "brxName" : "Title";
    int titleColumn = -1;
    const DWORD columns = std::min(rows.dwNumPropColumns, kSearchMaxPropColumns);
    for (DWORD k = 0; k < columns && titleColumn < 0; ++k) {
        const char* description = rows.achPropColumns + k * kSearchColumnDescSize;
        if (strncasecmp(description, titleName, 65) == 0)
            titleColumn = static_cast<int>(k);
    }
    for (int row : list->selectedItems()) {
        // Group rows of a tree carry no document.
        const LONG resultRow = listResultRow(*entry, row);
        DocId id{};
        if (resultRow < 0 ||
            FAILED(vyxdmobj_DocIdGetFromDocSearchResults(&id, &rows, static_cast<DWORD>(resultRow))))
            continue;
        DragDropItem item{};
        item.dwFlags = clcmd::drop::kItemDocument;
        BYTE* bytes = reinterpret_cast<BYTE*>(&item);
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(bytes + clcmd::drop::kItemLibraryName), kEventLibraryNameSize,
                              entry->name());
        std::memcpy(bytes + clcmd::drop::kItemDocId, &id, sizeof id);
        const char* title = nullptr;
        if (titleColumn >= 0 &&
            SUCCEEDED(vyxdmobj_DocSearchResultsGetDocFieldString(&title, nullptr, static_cast<DWORD>(resultRow),
                                                                 static_cast<DWORD>(titleColumn), 1, &rows, nullptr)) &&
            title)
            vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(bytes + kItemTitle), kItemTitleSize, title);
        vyxdmobj_DragDropItemListAddItem(&data->items, &item);
    }
    if (data->items.dwNumInList == 0) {
        data->Release();
        return;
    }
    ListDragSource source(*data);
    dropState.listDrag = true;
    DWORD effect = plat::DROPEFFECT_NONE;
    plat::DoDragDrop(data, &source, plat::DROPEFFECT_COPY | plat::DROPEFFECT_MOVE, &effect);
    dropState.listDrag = false;
    data->Release();   // a target that took the data keeps its own reference
}

UINT dragDropFormat() noexcept
{
    static const UINT format = plat::RegisterClipboardFormat("QuorlDragDrop");
    return format;
}

// ---- What may be dropped where ------------------------------------------------------------------

namespace {

bool isRepositoryFolderId(const FolderId& id) noexcept
{
    return (id.dwFlags & kFolderIdRepository) != 0;
}

// The word after a desktop folder id's flags: bits 0 and 1 where the folder
// comes from, bit 2 that it may be linked elsewhere.
constexpr std::size_t kFolderSourceWord = 4;
constexpr DWORD kFolderSourceMask = 0x3;
constexpr DWORD kFolderSourceLibrary = 1;
constexpr DWORD kFolderLinkable = 1u << 2;
constexpr std::size_t kFolderPathChars = 256;

DWORD folderSourceWord(const FolderId& id) noexcept
{
    DWORD word = 0;
    std::memcpy(&word, reinterpret_cast<const BYTE*>(&id) + kFolderSourceWord, sizeof word);
    return word;
}

LONG nodeLibraryType(const TreeNode& n) noexcept
{
    return n.entry && n.entry->lib ? n.entry->lib->login.hdr.libType : 0;
}

} // namespace

std::string childFolderPath(const TreeNode& parent)
{
    const FolderId& id = parent.folder.folder;
    std::string path = parent.folderPath;
    path += kFolderPathMark;
    path.append(id.achLocalId, strnlen(id.achLocalId, sizeof id.achLocalId - 1));
    if (path.size() > kFolderPathChars)
        path.resize(kFolderPathChars);
    return path;
}

// Where a dragged folder may be linked: a folder of its own library that
// neither is it nor lies below it nor holds a link to it already, or a home
// folder where the library is not of type 1.
bool DesktopControl::acceptableFolderLinkTarget(const TreeNode& dragged, const TreeNode& target) noexcept
{
    if (target.kind == kNodeLibrary)
        return false;
    if (target.kind != kNodeFolder)
        return nodeLibraryType(target) != vyxLibTypeVelcorDoc;
    const FolderId& from = dragged.folder.folder;
    const FolderId& to = target.folder.folder;
    if (isRepositoryFolderId(from) || isRepositoryFolderId(to) || dragged.entry != target.entry)
        return false;
    if (vyxdmobj_FolderIdsAreSame(&from, &to))
        return false;
    char shortId[sizeof from.achLocalId] = {};
    std::memcpy(shortId, from.achLocalId, sizeof shortId - 1);
    if (vyxdmobj_FolderIdInFolderPath(target.folderPath.c_str(), shortId))
        return false;
    if (plat::Control* t = tree())
        for (plat::TreeItem child : t->treeChildren(target.item))
            if (const TreeNode* c = node(child); c && c->kind == kNodeFolder && vyxdmobj_FolderIdsAreSame(&c->folder.folder, &from))
                return false;
    const DWORD targetSource = folderSourceWord(to) & kFolderSourceMask;
    if (targetSource == kFolderSourceLibrary && targetSource != (folderSourceWord(from) & kFolderSourceMask))
        return false;
    if (nodeLibraryType(target) == vyxLibTypeVelcorDoc && targetSource != kFolderSourceLibrary)
        return false;
    return true;
}

bool DesktopControl::acceptableDropNode(plat::TreeItem item) noexcept
{
    plat::Control* t = tree();
    if (item == 0 || t == nullptr || item == t->treeRoot())
        return false;
    if (dropState.treeDrag && item == dropState.dragItem)
        return false;
    const TreeNode* n = node(item);
    if (n == nullptr || n->kind == kNodeRoot || n->kind == kNodeHome)
        return false;
    if (n->kind == kNodeLibrary && !(n->entry && n->entry->loggedIn()))
        return false;
    if (dropState.treeDrag) {
        const TreeNode* dragged = node(dropState.dragItem);
        return dragged && dragged->kind == kNodeFolder && acceptableFolderLinkTarget(*dragged, *n);
    }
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
    // A new item under a resting point counts as a move (the tree scrolled).
    const bool moved = !dropState.hasPoint || dropState.x != at.x || dropState.y != at.y ||
                       (at.controlId == kTree && at.treeItem != dropState.pointItem);
    dropState.hasPoint = true;
    dropState.x = at.x;
    dropState.y = at.y;
    const bool allowed = dropAllowedAt(at);
    if (dropState.overTree) {
        if (moved) {
            dropState.treeX = at.inX;
            dropState.treeY = at.inY;
            dropState.pointItem = at.treeItem;
            overTreeAt(at.treeItem, allowed);
        } else if (dropState.stepAt != 0 && nowMs() >= dropState.stepAt) {
            dropStep();
        }
    } else if (moved) {
        cancelDropSteps();
        dropState.pointItem = 0;
        dropState.treeNode = 0;
        if (plat::Control* t = tree())
            t->setTreeDropTarget(0);
        setListDropRow(dropState.overList ? at.row : -1);
    }
    return allowed ? plat::DROPEFFECT_COPY : plat::DROPEFFECT_NONE;
}

void DesktopControl::dragLeave() noexcept
{
    dropState.hasPoint = false;
    dropState.pointItem = 0;
    dropState.treeNode = 0;
    cancelDropSteps();
    setListDropRow(-1);
    // The highlight goes with the drag, not to stay on a node after it.
    if (plat::Control* t = tree())
        t->setTreeDropTarget(0);
}

void DesktopControl::setListDropRow(int row)
{
    dropState.listRow = row;
    if (plat::Control* list = window_ ? window_->control(kDocList) : nullptr)
        if (!list->setListDropRow(row))
            list->setListDropRow(-1);
}

void DesktopControl::overTreeAt(plat::TreeItem item, bool allowed)
{
    dropState.treeNode = allowed ? item : 0;
    if (plat::Control* t = tree())
        t->setTreeDropTarget(dropState.treeNode);
    setListDropRow(-1);
    scheduleDropSteps(item);
}

// With the mouse within a line's height of an edge the tree scrolls that
// way every quarter second; elsewhere a collapsed node with children under
// it opens after a second.
void DesktopControl::scheduleDropSteps(plat::TreeItem item)
{
    cancelDropSteps();
    plat::Control* t = tree();
    if (t == nullptr || window_ == nullptr)
        return;
    const plat::Control::TreeScroll& s = t->treeScroll();
    const int h = std::max(1, s.itemHeight);
    const int x = dropState.treeX;
    const int y = dropState.treeY;
    if (s.topMax > 0) {
        dropState.scrollUp = y < h && s.top > 0;
        dropState.scrollDown = y >= s.height - h && s.top < s.topMax;
    }
    if (s.leftMax > 0) {
        dropState.scrollLeft = x < h && s.left > 0;
        dropState.scrollRight = x >= s.width - h && s.left < s.leftMax;
    }
    UINT delay = 0;
    if (dropState.scrollUp || dropState.scrollDown || dropState.scrollLeft || dropState.scrollRight) {
        delay = kDropScrollDelayMs;
    } else if (const TreeNode* n = node(item); n && item != dropState.dragItem && item != dropState.expanding &&
                                               (n->kind != kNodeLibrary || (n->entry && n->entry->loggedIn())) &&
                                               t->treeItemHasChildren(item) && !t->treeItemExpanded(item)) {
        dropState.expand = true;
        dropState.expandItem = item;
        delay = kDropExpandDelayMs;
    }
    if (delay == 0)
        return;
    if (dropState.treeDrag) {
        window_->setTimer(kTreeTimer, delay);
    } else {
        dropState.stepAt = nowMs() + delay;
        // The mouse may rest, and a resting mouse reports no moves: a timer too.
        window_->setTimer(kDropStepTimer, delay);
    }
}

void DesktopControl::cancelDropSteps() noexcept
{
    dropState.scrollUp = dropState.scrollDown = dropState.scrollLeft = dropState.scrollRight = false;
    dropState.expand = false;
    dropState.expandItem = 0;
    dropState.stepAt = 0;
    if (!window_)
        return;
    window_->killTimer(kDropStepTimer);
    if (dropState.treeDrag && !selectionPending)
        window_->killTimer(kTreeTimer);
}

// One step the tree takes by itself under the resting mouse: a line up or
// down, a line's height sideways, or the node opened; then the point is
// looked at again.
void DesktopControl::dropStep()
{
    const DropState was = dropState;
    cancelDropSteps();
    plat::Control* t = tree();
    if (t == nullptr || !was.hasPoint)
        return;
    const int h = std::max(1, t->treeScroll().itemHeight);
    const bool scrolls = was.scrollUp || was.scrollDown || was.scrollLeft || was.scrollRight;
    if (was.scrollUp || was.scrollDown)
        t->scrollTree(was.scrollUp ? -1 : 1, 0);
    if (was.scrollLeft || was.scrollRight)
        t->scrollTree(0, was.scrollLeft ? -h : h);
    if (!scrolls && was.expand && t->isTreeItem(was.expandItem)) {
        dropState.expanding = was.expandItem;
        onTreeExpanding(was.expandItem);
        t->expandTreeItem(was.expandItem, true);
        dropState.expanding = 0;
    }
    if (!dropState.hasPoint || (!dropState.treeDrag && !dropState.overTree))
        return;   // the drag ended meanwhile
    const plat::TreeItem item = t->isTreeItem(dropState.pointItem) ? dropState.pointItem : 0;
    dropState.pointItem = item;
    overTreeAt(item, acceptableDropNode(item));
}

// ---- A folder of the tree dragged onto another -------------------------------------------------

bool DesktopControl::onTreeDragEvent(const plat::ControlEvent& event)
{
    if (event.controlId != kTree)
        return false;
    switch (event.kind) {
    case plat::ControlEvent::kBeginDrag:
        beginFolderDrag(event.treeItem);
        return true;
    case plat::ControlEvent::kDragOver:
        if (dropState.treeDrag) {
            dropState.hasPoint = true;
            dropState.treeX = event.x;
            dropState.treeY = event.y;
            dropState.pointItem = event.treeItem;
            overTreeAt(event.treeItem, acceptableDropNode(event.treeItem));
        }
        return true;
    case plat::ControlEvent::kDrop:
        if (dropState.treeDrag)
            endFolderDrag(event.on ? event.treeItem : 0);
        return true;
    default:
        return false;
    }
}

// Only a desktop folder whose source is the library and that may be linked
// is dragged.
bool DesktopControl::beginFolderDrag(plat::TreeItem item)
{
    plat::Control* t = tree();
    const TreeNode* n = node(item);
    if (t == nullptr || n == nullptr || n->kind != kNodeFolder || item == t->treeRoot() || dropState.treeDrag)
        return false;
    const FolderId& id = n->folder.folder;
    const DWORD word = folderSourceWord(id);
    if (isRepositoryFolderId(id) || (word & kFolderSourceMask) != kFolderSourceLibrary || !(word & kFolderLinkable))
        return false;
    if (!t->startTreeDrag(item))
        return false;
    dropState = DropState{};
    dropState.treeDrag = true;
    dropState.dragItem = item;
    treeDragging = true;
    return true;
}

// The mouse released: over an acceptable folder (the drop highlight), the
// dragged folder is linked there as its last child, opened and selected.
void DesktopControl::endFolderDrag(plat::TreeItem target)
{
    cancelDropSteps();
    plat::Control* t = tree();
    const plat::TreeItem dragged = dropState.dragItem;
    const bool accepted = target != 0 && acceptableDropNode(target);
    dropState = DropState{};
    treeDragging = false;
    if (t == nullptr)
        return;
    t->setTreeDropTarget(0);
    const TreeNode* from = node(dragged);
    const TreeNode* to = node(target);
    if (!accepted || from == nullptr || to == nullptr || from->kind != kNodeFolder || from->entry != to->entry)
        return;
    TreeNode link = *from;
    link.entry = to->entry;
    link.link = true;
    link.childrenLoaded = false;
    link.folderPath = childFolderPath(*to);
    const FolderId& id = link.folder.folder;
    const bool hasChildren = t->treeItemHasChildren(dragged);
    const plat::TreeItem added =
        insertNode(target, plat::kTreeLast, std::string(id.achName, strnlen(id.achName, sizeof id.achName)), link);
    if (added == 0)
        return;
    t->setTreeItemHasChildren(added, hasChildren);
    t->setTreeItemHasChildren(target, true);
    onTreeExpanding(target);
    t->expandTreeItem(target, true);
    t->selectTreeItem(added);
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
    dragLeave();   // the highlights go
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
            if (!listDocId(*currentLib, listRow, id)) {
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
    const Handling handling(*this);
    return control_.drop(data, at);
}

} // namespace qandsk
