// client/desktop/doclist.cpp — the document list of a library: a folder's
// content (a folder search run by the client commands; a library's root
// asked of its library server), a special folder's
// home-folder list, the refresh that repeats what the list shows, clearing,
// and the list's notifications, which go to the client commands' document
// list (vyxdoclistview_) with the library's list state.
//
// The list is an owner-data list view: its rows are the items of the list
// state, their cells asked of the document list when the view shows them,
// so a search that answers thousands of documents fills the list at once.

#include "client/desktop/desktop.h"

#include "client/commands/dropcmd.h"
#include "client/commands/searchcmd.h"
#include "client/commands/vyxclcmd.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "interfaces/vyxdmsresults.h"
#include "library/libmg.h"
#include "platform/tracelog.h"
#include "platform/variant.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace qandsk {
namespace {

// The search of a folder's content: documents (search kind 7) answered as rows.
constexpr LONG kDocumentSearch = 7;
constexpr LONG kRowsAnswer = 4;
constexpr DWORD kSearchTypeBits = 0x7;
constexpr DWORD kFileTypeFilter = 1u << 4;

// Positions in the search record.
constexpr std::size_t kRowLimitSwitch = 1544;
constexpr std::size_t kMaximumRows = 1556;
constexpr std::size_t kRequestedRows = 1560;
constexpr std::size_t kCounterA = 1564;
constexpr std::size_t kCounterC = 1572;
constexpr std::size_t kCounterD = 1576;
constexpr std::size_t kTruncated = 1580;
constexpr std::size_t kByte765 = 765;
constexpr std::size_t kFilterText = 8500;
constexpr std::size_t kSearchFilterChars = 261;
constexpr std::size_t kSearchFolder = 8764;
constexpr std::size_t kSearchFolderLink = 9252;
static_assert(kSearchFolderLink + sizeof(FolderLink) == sizeof(VyxSearch));
// The row count of a search view (the view configuration's row step).
constexpr std::size_t kViewRowCount = clcmd::searchview::kSecondCount;

// Refresh flags of RefreshDesktopDocList.
constexpr INT kRefreshAnyRows = 1 << 0;
constexpr INT kRefreshWholeList = 1 << 4;
constexpr INT kRefreshGivenRows = 1 << 5;

// Rows asked for when there is no row-limit field with a number.
constexpr int kDefaultRowLimit = 100;

// Item flags of the list state's items: the row kind (0 a document).
constexpr DWORD kItemKindMask = 0xF;

// A cell's text, and how its tip measures whether the column cuts it.
constexpr std::size_t kCellTextSize = 1024;
constexpr int kCellTextPadding = 4;
constexpr int kAverageCharWidth = 7;

constexpr UINT kRowLimitReached = 5179;
constexpr UINT kRereading = 5175;
constexpr UINT kReadingHomeFolder = 5171;
constexpr UINT kStartingCommand = 5132;

template <class T>
T& at(void* record, std::size_t offset)
{
    return *reinterpret_cast<T*>(static_cast<BYTE*>(record) + offset);
}

VyxSearch* searchOf(DesktopLib& entry)
{
    return reinterpret_cast<VyxSearch*>(entry.search);
}

DmObj* viewCfgOf(DocListViewState& state)
{
    return reinterpret_cast<DmObj*>(state.viewCfg);
}

LONG libTypeOf(const DesktopLib& entry)
{
    return entry.lib ? entry.lib->login.hdr.libType : vyxLibTypeHoldfastMgr;
}

void resetSearch(DesktopLib& entry)
{
    vyxdmobj_ObjectFree(entry.search);
    vyxdmobj_ObjectInitialize(entry.search, libTypeOf(entry), vyxDmObjTypeVyxSearch, nullptr);
}

// The wait cursor for the life of one step.
struct WaitCursor {
    WaitCursor() : previous(plat::setCursor(plat::kWaitCursor)) {}
    ~WaitCursor() { plat::setCursor(previous); }
    plat::CursorHandle previous;
};

// The special folders' home commands and labels.
struct HomeFolder {
    int kind;
    LONG command;
    UINT label;
};
constexpr HomeFolder kHomeFolders[] = {
    {kNodeRecent, 208, 5156},
    {kNodeCheckedOut, 205, 5157},
    {kNodeMine, 207, 5158},
    {kNodeWorkInProgress, 206, 5159},
};

// The library entries share the desktop's one list: only the current one
// may touch it. The document selection dialog's entries have lists of their own.
struct ListDetached {
    ListDetached(DocListViewState& state, bool shown) : state(state), saved(state.hList)
    {
        if (!shown)
            state.hList = {};
    }
    ~ListDetached() { state.hList = saved; }
    DocListViewState& state;
    HWND saved;
};

// A row read again may hold a longer text than its column was made for (a
// retitled document): the column grows to show it, as the columns were sized
// to their texts when the rows were loaded, up to the view's widest column
// when the view sets one. Columns never narrow here, so the person's own
// widths stay.
void widenColumnsToRows(DocListViewState& state)
{
    plat::Control* list = plat::controlFromHandle(state.hList);
    if (list == nullptr)
        return;
    constexpr int kTextPadding = 12;   // the label's margins either side
    constexpr int kPicture = 16;       // an icon or the box before the label
    const auto* view = reinterpret_cast<const ViewCfg*>(state.viewCfg);
    const int widest = view->lValue1 && view->lValue2 > 0 ? static_cast<int>(view->lValue2) : INT_MAX;
    const int rows = list->itemCount();
    for (int c = 0; c < list->columnCount(); ++c) {
        const int width = list->column(c)->width;
        int need = width;
        for (int r = 0; r < rows; ++r) {
            plat::VirtualCell cell;
            vyxdoclistview_CellLook(&cell, r, c, &state);
            SIZE text{};
            if (cell.text.empty() || !plat::textExtent(state.hList, cell.text, &text))
                continue;
            int room = text.cx + kTextPadding + cell.indent;
            if (cell.box != plat::CellBox::kNone)
                room += kPicture + 3;
            if (cell.image >= 0)
                room += kPicture + 4;
            for (int k = 0; k < cell.pictureCount; ++k)
                room += cell.pictures[k].width > 0 ? cell.pictures[k].width : kPicture;
            need = std::max(need, room);
        }
        need = std::min(need, widest);
        if (need > width)
            list->setColumnWidth(c, need);
    }
}

} // namespace

// ---- The list state ---------------------------------------------------------------------------

void DesktopControl::prepareListState(DesktopLib& entry, HWND list)
{
    DocListViewState& state = entry.listState;
    state.hList = list;
    state.dwOptions = entry.displayFlags;
    vyxdmobj_ObjectInitialize(viewCfgOf(state), libTypeOf(entry), vyxDmObjTypeViewCfg, nullptr);
}

namespace {

// Whether the entry's list is on show: its own list, or the desktop's while
// the entry is current.
bool listShown(const DesktopLib& entry, const DesktopLib* current, HWND desktopList)
{
    return entry.listState.hList && (!(entry.listState.hList == desktopList) || &entry == current);
}

} // namespace

int DesktopControl::rowLimit(const DesktopLib* entry)
{
    const PaneHandles* panes = entry && entry->panes ? entry->panes : &paneHandles;
    const plat::Control* edit = plat::controlFromHandle(panes->windows[kPaneRowEdit]);
    const int value = edit ? std::atoi(edit->text().c_str()) : 0;
    return value > 0 ? value : kDefaultRowLimit;
}

void DesktopControl::loadResults(DesktopLib& entry, DocSearchResults& results)
{
    // A view chosen on the way may have filled the list already (its
    // refresh repeats the stored search): the answer replaces those rows.
    if (entry.listState.results.dwNumItems > 0) {
        DocSearchResults answer = results;
        results = {};
        clearDocList(entry);
        results = answer;
    }
    const ListDetached detached(entry.listState, listShown(entry, currentLib, window_->controlHandle(kDocList)));
    vyxdoclistview_LoadDocList(&entry.listState, &results, 0, 0, 1, 0, entry.lib, hwnd());
    vyxdmobj_DocSearchResultsFree(&results);
    entry.documentCount = entry.listState.results.dwNumRows;
    updateListCounts(entry);
}

LONG DesktopControl::listResultRow(const DesktopLib& entry, int row)
{
    const plat::Control* list = plat::controlFromHandle(entry.listState.hList);
    const DocSearchResults& rows = entry.listState.results;
    if (list == nullptr || !list->hasItem(row))
        return -1;
    const DWORD item = list->itemData(row);
    if (item >= rows.dwNumItems)
        return -1;
    const LONG r = rows.pItems.get()[item].lRow;
    return r >= 0 && static_cast<DWORD>(r) < rows.dwNumRows ? r : -1;
}

bool DesktopControl::listDocId(DesktopLib& entry, int row, DocId& id)
{
    const LONG r = listResultRow(entry, row);
    return r >= 0 &&
           SUCCEEDED(vyxdmobj_DocIdGetFromDocSearchResults(&id, &entry.listState.results, static_cast<DWORD>(r)));
}

std::vector<DocId> DesktopControl::selectedDocIds(DesktopLib& entry)
{
    std::vector<DocId> ids;
    const plat::Control* list = plat::controlFromHandle(entry.listState.hList);
    for (int row : list ? list->selectedItems() : std::vector<int>{}) {
        DocId id{};
        if (listDocId(entry, row, id))
            ids.push_back(id);
    }
    return ids;
}

namespace {

// What makes two documents the same one: their library type and item id,
// the id's letters folded. Empty for an id of no repository.
std::string sameDocumentKey(const DocId& id)
{
    char text[sizeof(DocId)] = {};
    if (FAILED(vyxdmobj_DocIdGetIdAndVersion(text, sizeof text, nullptr, 0, &id)))
        return {};
    std::string key = std::to_string(id.lLibType) + ':' + text;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

} // namespace

int DesktopControl::selectRowsOf(DesktopLib& entry, const DocId* ids, std::size_t count)
{
    plat::Control* list = plat::controlFromHandle(entry.listState.hList);
    if (!list || count == 0)
        return 0;
    // Each row's document read once, the first row of each kept: a list of
    // many rows selected again after a refresh is one pass over its rows.
    std::unordered_map<std::string, std::pair<int, DocId>> firstRowOf;
    for (int row = 0; row < list->itemCount(); ++row) {
        DocId id{};
        if (!listDocId(entry, row, id))
            continue;
        if (std::string key = sameDocumentKey(id); !key.empty())
            firstRowOf.try_emplace(std::move(key), row, id);
    }
    int found = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto match = firstRowOf.find(sameDocumentKey(ids[i]));
        if (match != firstRowOf.end() && vyxdmobj_DocIdsAreSame(&match->second.second, &ids[i])) {
            list->setItemSelected(match->second.first, true);
            ++found;
        }
    }
    return found;
}

// ---- Running a search through the library server ---------------------------------------------

namespace {

// The entry's stored search run by its library server: the search record
// comes back with its counters, the rows into results. A server that cannot
// be reached, or a search it fails, says why when showErrors is set;
// otherwise only the log does.
HRESULT runStoredSearch(DesktopLib& entry, DocSearchResults& results, HWND owner, bool showErrors)
{
    ClientLib& lib = *entry.lib;
    plat::Variant searchForm;
    plat::Variant answer;
    DocSearchResults empty{};
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&searchForm, entry.search);
    if (SUCCEEDED(hr))
        hr = vyxdmobj_DocSearchResultsWriteToVariant(&answer, &empty);
    if (FAILED(hr))
        return hr;
    const bool activated = !lib.pIVyxDmsLibrary.get();
    if (activated) {
        hr = vyxlibmg_libraryObjectActivate(&lib, showErrors ? 1 : 0, owner);
        vyxdmmsg_dialogsStatusMsgDisplay(owner, nullptr, {}, kVyxStatusClear, 0, 0);
        if (FAILED(hr) || !lib.pIVyxDmsLibrary.get())
            return FAILED(hr) ? hr : E_FAIL;
    }
    hr = lib.pIVyxDmsLibrary.get()->VyxSearchCmd(&searchForm, &answer);
    if (FAILED(hr) && showErrors)   // such as a server that no longer answers: the library and its address
        showError(hr, S_OK, &lib, owner, entry.name(), lib.login.achSOAPServerURL);
    const LONG type = lib.login.hdr.libType;
    DmObj* returned = nullptr;
    if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&returned, type, vyxDmObjTypeVyxSearch, nullptr))) {
        if (SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(returned, &searchForm))) {
            vyxdmobj_ObjectFree(entry.search);
            std::memcpy(static_cast<void*>(entry.search), returned, sizeof(VyxSearch));
            std::memset(static_cast<void*>(returned), 0, sizeof(VyxSearch));
            vyxdmobj_ObjectInitialize(returned, type, vyxDmObjTypeVyxSearch, nullptr);
        }
        vyxdmobj_ObjectAllocFree(&returned);
    }
    if (activated)
        vyxlibmg_libraryObjectRelease(&lib);
    if (SUCCEEDED(hr))
        hr = vyxdmobj_DocSearchResultsCreateFromVariant(&results, &answer);
    return hr;
}

std::string viewDisplayName(DocListViewState& state)
{
    const auto* view = reinterpret_cast<const ViewCfg*>(state.viewCfg);
    const char* display = view->achName[0] ? view->achName : view->hdr.achName;
    return std::string(display, strnlen(display, sizeof view->achName));
}

} // namespace

// ---- Showing a folder's content ----------------------------------------------------------------

void DesktopControl::showFolderContent(DesktopLib& entry, const TreeNode& folderNode)
{
    if (!entry.loggedIn())
        return;
    WaitCursor wait;
    resetSearch(entry);
    VyxSearch* search = searchOf(entry);
    search->lSearchType = kDocumentSearch;
    search->lSubType = kRowsAnswer;
    // The list's view, or the one the user chose built afresh.
    std::memcpy(search->viewSettings, entry.searchView, sizeof entry.searchView);
    if (!entry.chosenView.empty())
        vyxsearchcmd_SearchViewGet(search->viewSettings, nullptr, entry.chosenView.c_str(), hwnd(), 0, 0, entry.lib);
    search->dwCriteriaFlags &= ~kSearchTypeBits;
    at<DWORD>(search->viewSettings, kViewRowCount) = static_cast<DWORD>(rowLimit(&entry));
    std::memcpy(&at<BYTE>(search, kSearchFolder), &folderNode.folder.folder, sizeof(FolderId));
    FolderLink link{};
    folderLinkOf(link, folderNode.item, dialogLib == &entry ? dialogTree : nullptr);
    std::memcpy(&at<BYTE>(search, kSearchFolderLink), &link, sizeof link);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&link));
    if (!entry.fileFilter.empty()) {
        search->dwCriteriaFlags |= kFileTypeFilter;
        vyxutil_utlSafeStrcpy(&at<char>(search, kFilterText), kSearchFilterChars, entry.fileFilter.c_str());
    }

    DocSearchResults results{};
    HRESULT searched = S_OK;
    if (vyxdmobj_FolderIdIsRoot(&folderNode.folder.folder)) {
        // The client commands answer a search of a library's root with no
        // rows without asking the library, yet the root holds the documents
        // added with the library's node selected: the library server is
        // asked, as a refresh of this list asks it, so the node shows the
        // same documents when selected as after a Refresh. The node is also
        // selected in passing (a library made current, a search's answers
        // shown): a server that cannot be reached lists nothing there, as
        // before, without an error at each selection; the log says why.
        at<DWORD>(search, kRequestedRows) = static_cast<DWORD>(rowLimit(&entry));
        searched = runStoredSearch(entry, results, hwnd(), false);
        search = searchOf(entry);
        at<DWORD>(search, kRequestedRows) = at<DWORD>(search->viewSettings, kViewRowCount);
    } else {
        searched = vyxDmCmdDocSearch(entry.search, &results, nullptr, hwnd(), entry.lib, self());
    }
    // A folder that cannot be read shows no rows; the log says why, where
    // the list alone said nothing.
    if (FAILED(searched))
        plat::tracef(trace(), plat::kTraceError, "the folder %.*s of %s could not be read: 0x%08X",
                     static_cast<int>(sizeof folderNode.folder.folder.achName), folderNode.folder.folder.achName,
                     entry.name(), static_cast<unsigned>(searched));
    // The search may name a view of its own; the combo box follows it.
    char viewName[66] = {};
    std::memcpy(viewName, &at<char>(search, kVyxSearchViewName), 65);
    selectViewByName(entry, viewName);
    const LONG maximum = at<LONG>(search, kMaximumRows);
    if (at<LONG>(search, kRowLimitSwitch) != 0 && maximum > 0 && at<LONG>(search, kCounterC) >= maximum) {
        const std::string view = viewDisplayName(entry.listState);
        vyxdmmsg_dialogsDisplayMsg(hwnd(), {}, plat::MB_ICONINFORMATION, msg::kDesktopCaption, kRowLimitReached,
                                   static_cast<int>(maximum), view.c_str());
        at<LONG>(search, kRowLimitSwitch) = 0;
    }
    entry.listMode = 0;
    loadResults(entry, results);
}

void DesktopControl::showHomeFolderList(DesktopLib& entry, int nodeKind)
{
    if (!entry.loggedIn())
        return;
    const auto home = std::find_if(std::begin(kHomeFolders), std::end(kHomeFolders),
                                   [nodeKind](const HomeFolder& h) { return h.kind == nodeKind; });
    if (home == std::end(kHomeFolders))
        return;
    WaitCursor wait;
    resetSearch(entry);
    LONG opened = 0;
    const std::string label = messageText(home->label);
    vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusSetText, 0, kStartingCommand);
    vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusSetText, 0, kReadingHomeFolder, label.c_str());
    at<DWORD>(entry.search, kRequestedRows) = static_cast<DWORD>(rowLimit(&entry));
    DocSearchResults results{};
    const auto* view = reinterpret_cast<const ViewCfg*>(entry.listState.viewCfg);
    vyxDmCmdHomeFolderCommand(home->command, &results, view->hdr.achName, hwnd(), self());
    for (std::size_t counter = kCounterA; counter <= kCounterD; counter += 4)
        at<LONG>(entry.search, counter) = static_cast<LONG>(results.dwNumRows);
    entry.listMode = 1;
    at<LONG>(entry.search, kRowLimitSwitch) = 0;
    loadResults(entry, results);
    vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusClose, 0, 0);
}

// ---- Refresh and clear -------------------------------------------------------------------------

HRESULT DesktopControl::refreshDocList(DesktopLib* entry, const utlVyxList* docIds, INT flags)
{
    if (entry == nullptr || refreshing)
        return S_OK;
    refreshing = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{refreshing};
    if (!(flags & kRefreshAnyRows))
        return S_OK;
    LONG opened = 0;
    HRESULT read = S_OK;
    if (flags & kRefreshWholeList) {
        // The rows the person selected stay selected where their documents
        // are listed again: a command that refreshes the list before it runs
        // (Transition) once left its document unselected and the count at 0.
        const std::vector<DocId> selected = selectedDocIds(*entry);
        if (entry->listMode == 0) {
            VyxSearch* search = searchOf(*entry);
            if (search->lSearchType == 0 || !entry->lib)
                clearDocList(*entry);
            if (search->lSearchType != 0 && entry->lib) {
                at<BYTE>(search, kByte765) = 0;
                at<BYTE>(search, kTruncated) = 0;
                at<LONG>(search, kRowLimitSwitch) = 0;
                for (std::size_t counter = kCounterA; counter <= kCounterD; counter += 4)
                    at<LONG>(search, counter) = 0;
                at<DWORD>(search, kRequestedRows) = static_cast<DWORD>(rowLimit(entry));
                std::memcpy(search->viewSettings, entry->searchView, sizeof entry->searchView);
                vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusSetText, 0, kRereading);
                DocSearchResults results{};
                read = runStoredSearch(*entry, results, hwnd(), true);
                search = searchOf(*entry);
                at<DWORD>(search, kRequestedRows) = at<DWORD>(search->viewSettings, kViewRowCount);
                // The rows go once the answer is there. A server that was
                // not reached has told so and changed nothing: the rows the
                // person was working on stay.
                if (!serverNotReached(read))
                    clearDocList(*entry);
                if (SUCCEEDED(read)) {
                    loadResults(*entry, results);
                } else {
                    plat::tracef(trace(), plat::kTraceError, "the list of %s could not be read again: 0x%08X",
                                 entry->name(), static_cast<unsigned>(read));
                    vyxdmobj_DocSearchResultsFree(&results);
                }
            }
        } else {
            clearDocList(*entry);
            // The special folder selected in the tree the list belongs to:
            // the selection dialog's while the desktop acts for it.
            const NodeTree at = dialogLib == entry && dialogTree ? *dialogTree : ownNodeTree();
            const auto node = at.nodes->find(at.tree->treeSelection());
            if (node != at.nodes->end())
                showHomeFolderList(*entry, node->second.kind);
        }
        if (!selected.empty() && selectRowsOf(*entry, selected.data(), selected.size()) > 0)
            updateSelectedCount(*entry);
    } else if ((flags & kRefreshGivenRows) && docIds != nullptr && entry->lib) {
        const ListDetached detached(entry->listState, listShown(*entry, currentLib, window_->controlHandle(kDocList)));
        vyxdoclistview_RefreshDocIdListResults(&entry->listState, docIds, 0, 0, hwnd(), entry->lib);
        if (listShown(*entry, currentLib, window_->controlHandle(kDocList)))
            widenColumnsToRows(entry->listState);
    }
    vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusClose, 0, 0);
    return read;
}

void DesktopControl::documentCommandEnded(HRESULT result, bool rowsSelected)
{
    // A command whose server was not reached has told so and changed
    // nothing: reading the list again would only tell it a second time and
    // leave the list empty, the rows the person was working on gone.
    if (SUCCEEDED(result) || serverNotReached(result) || !rowsSelected || closing || currentLib == nullptr ||
        !currentLib->loggedIn())
        return;
    refreshDocList(currentLib, nullptr, kRefreshAnyRows | kRefreshWholeList);
}

void DesktopControl::clearDocList(DesktopLib& entry, bool resetSearchToo)
{
    {
        const ListDetached detached(entry.listState, listShown(entry, currentLib, window_->controlHandle(kDocList)));
        vyxdoclistview_ClearResults(&entry.listState);
    }
    vyxdmobj_DocSearchResultsFree(&entry.results);
    if (resetSearchToo && entry.lib)
        resetSearch(entry);
    entry.documentCount = 0;
    updateListCounts(entry);
}

void DesktopControl::clearDocListWithColumns(DesktopLib& entry, bool resetView, bool resetSearchToo)
{
    if (listShown(entry, currentLib, window_->controlHandle(kDocList)))
        if (plat::Control* list = plat::controlFromHandle(entry.listState.hList))
            list->clearColumns();
    clearDocList(entry, resetSearchToo);
    if (resetView) {
        DmObj* view = viewCfgOf(entry.listState);
        vyxdmobj_ObjectFree(view);
        vyxdmobj_ObjectInitialize(view, libTypeOf(entry), vyxDmObjTypeViewCfg, nullptr);
        std::memset(entry.searchView, 0, sizeof entry.searchView);
        entry.listState.userSort = {};
    }
}

// Results handed in whole (a search run elsewhere): loaded as they stand.
void DesktopControl::showResults(DesktopLib& entry)
{
    loadResults(entry, entry.results);
}

// ---- The list's notifications ---------------------------------------------------------------------

// The cell as every document list of the suite shows it.
void docListCellOf(DocListViewState& state, int row, int column, plat::VirtualCell& cell)
{
    vyxdoclistview_CellLook(&cell, row, column, &state);
}

std::string docListTipOf(DocListViewState& state, int row, int column)
{
    const plat::Control* list = plat::controlFromHandle(state.hList);
    char text[kCellTextSize] = {};
    if (list == nullptr || FAILED(vyxdoclistview_GetDispInfo(text, sizeof text, row, column, &state)) || !text[0])
        return {};
    plat::ControlRect cell;
    if (!list->listCellRect(row, column, cell))
        return {};
    // The text's room: the cell less what the first column draws before it.
    plat::VirtualCell look;
    docListCellOf(state, row, column, look);
    const plat::CellLayout layout = plat::layoutCell(look, list->imageList(), cell);
    const int room = cell.right - layout.textLeft - kCellTextPadding;
    SIZE size{};
    if (!plat::textExtent(state.hList, text, &size))
        size.cx = static_cast<LONG>(std::strlen(text)) * kAverageCharWidth;
    return size.cx > room ? std::string(text) : std::string();
}

void DesktopControl::docListCell(int row, int column, plat::VirtualCell& cell)
{
    // Without a current library the cell stays empty.
    if (currentLib != nullptr)
        docListCellOf(currentLib->listState, row, column, cell);
}

void DesktopControl::docListTip(plat::InfoTipRequest& request)
{
    if (currentLib != nullptr)
        request.text = docListTipOf(currentLib->listState, request.row, request.column);
}

bool DesktopControl::onDocListEvent(const plat::ControlEvent& event)
{
    if (event.controlId != kDocList)
        return false;
    DesktopLib* entry = currentLib;
    plat::Control* list = window_->control(kDocList);
    switch (event.kind) {
    case plat::ControlEvent::kSelectionChanged:
        if (entry && list && event.on && event.cause != plat::ControlEvent::kByProgram &&
            list->selectedCount() > 1) {
            // A row added to a selection: the document list's rules decide
            // whether it may join (rows of one kind and one parent).
            list->setItemSelected(event.item, false);
            const DocListItemChanging change{event.item, 1, 1};
            if (vyxdoclistview_HandleItemChanging(&entry->listState, 0, &change) == 0)
                list->setItemSelected(event.item, true);
        }
        if (entry)
            updateSelectedCount(*entry);
        return true;
    case plat::ControlEvent::kTipShowing: {
        plat::LRESULT placed = 0;
        if (list)
            vyxdoclistview_ShowToolTip(list->handle(), 0, &placed);
        return true;
    }
    case plat::ControlEvent::kColumnClicked:
        if (entry)
            vyxdoclistview_UserSortHandleColumnClick(&entry->listState, event.item, hwnd());
        return true;
    case plat::ControlEvent::kDoubleClicked:
        if (event.item >= 0)
            onDocListDoubleClick();
        return true;
    case plat::ControlEvent::kBeginDrag:
        beginListDrag();
        return true;
    case plat::ControlEvent::kMouseDown:
        // A click on a row's box opens or closes the row, and is not a
        // click that selects.
        if (entry && list && vyxdoclistview_HandleLButtonDown(&entry->listState, event.x, event.y) != 0)
            list->takeClick();
        return true;
    default:
        return false;
    }
}

bool DesktopControl::docListRowContext(RowContext& context)
{
    DesktopLib* entry = currentLib;
    plat::Control* list = window_->control(kDocList);
    if (entry == nullptr || list == nullptr || entry->lib == nullptr)
        return false;
    const int row = list->selection();
    if (row < 0)
        return false;
    const DocSearchResults& results = entry->listState.results;
    const DocSearchResultItem* items = results.pItems.get();
    context = RowContext{};
    const DWORD index = list->itemData(row);
    if (items && index < results.dwNumItems) {
        context.found = 1;
        context.rowKind = static_cast<LONG>(items[index].dwState & kItemKindMask);
        // Up the parent chain to the first document row: a child row's
        // compound document. The walk is bounded by the number of items.
        LONG at = items[index].lParent;
        for (DWORD steps = 0; context.rowKind != 0 && at >= 0 && static_cast<DWORD>(at) < results.dwNumItems &&
                              steps < results.dwNumItems;
             ++steps, at = items[at].lParent) {
            if ((items[at].dwState & kItemKindMask) != 0)
                continue;
            const LONG parentRow = items[at].lRow;
            if (parentRow >= 0 && static_cast<DWORD>(parentRow) < results.dwNumRows)
                context.hasParent = SUCCEEDED(
                    vyxdmobj_DocIdGetFromDocSearchResults(&context.parent, &results, static_cast<DWORD>(parentRow)));
            break;
        }
    }
    return true;
}

void DesktopControl::onDocListDoubleClick()
{
    RowContext context;
    if (!menusOpen() || !docListRowContext(context))
        return;
    const DesktopLib* entry = currentLib;
    const ClientTreeSettings settings = clientTreeSettings(entry->client());
    const int ran = vyxDmCmdPopupMenu(self(), nullptr, nullptr, entry->lib->login.hdr.achName,
                                      entry->lib->login.achClientCacheServer, entry->lib->login.achSOAPServerURL,
                                      settings.doubleClickMenu.c_str(), 1, context.found, context.rowKind,
                                      context.hasParent ? &context.parent : nullptr, hwnd());
    documentCommandEnded(ran, true);
}

} // namespace qandsk
