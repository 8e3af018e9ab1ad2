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
#include "core/util/filedir.h"
#include "core/util/safestring.h"
#include "platform/dataobject.h"
#include "platform/tracelog.h"

#include <algorithm>
#include <atomic>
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

// Where a dragged document's title goes in its item.
constexpr std::size_t kItemTitle = 69;
constexpr std::size_t kItemTitleSize = 257;
// A fetch into a folder: the event's target kind, its flags word and path.
constexpr DWORD kDropFetchIntoFolder = 5;
constexpr std::size_t kPathChars = 261;


// The documents dragged out of the list: the suite's item list, and for the
// file manager their files, fetched from the library only once the drop has
// happened, into a temporary folder of their own that goes with the object.
class DocumentDragData final : public plat::IDataObject {
public:
    DocumentDragData() { vyxdmobj_DragDropItemListCreate(&items, 0); }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid != plat::IID_IUnknown && iid != plat::IID_IDataObject)
            return E_NOINTERFACE;
        *object = static_cast<plat::IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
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
    ~DocumentDragData()
    {
        vyxdmobj_DragDropItemListFree(&items);
        if (folder_[0])
            vyxutil_fileDeleteDirAndAllFiles(folder_);
    }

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

    std::atomic<ULONG> refs_{1};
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
    auto* data = new DocumentDragData;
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

// A collapsed node with children under the mouse opens after a second's
// rest (the next move after the deadline, or the timer).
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
    // The mouse may rest, and a resting mouse reports no moves: a timer too.
    window_->setTimer(kDropExpandTimer, static_cast<UINT>(kAutoExpandDelay.count()));
}

void DesktopControl::cancelAutoExpand() noexcept
{
    dropState.expandItem = 0;
    dropState.expandAt = 0;
    if (window_)
        window_->killTimer(kDropExpandTimer);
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
    return control_.drop(data, at);
}

} // namespace qandsk
