// client/desktop/doclist.cpp — the document list of the current library:
// a folder's content (a folder search run through the library server), the
// refresh that repeats the stored search, clearing, and the double click
// that runs the default command of the library's double-click menu.
//
// The list is an owner-data list view: its rows are the rows of the
// library's result set, read when the view shows them, so a search that
// answers thousands of documents fills the list at once.

#include "client/desktop/desktop.h"

#include "client/commands/vyxclcmd.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/libmg.h"
#include "platform/tracelog.h"
#include "platform/variant.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <cstdlib>
#include <cstring>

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
constexpr std::size_t kViewDisplayName = 1844 + 65;
constexpr std::size_t kFilterText = 8500;
constexpr std::size_t kSearchFilterChars = 261;
constexpr std::size_t kSearchFolder = 8764;
constexpr std::size_t kSearchFolderLink = 9252;
static_assert(kSearchFolderLink + sizeof(FolderLink) == sizeof(VyxSearch));

// Refresh flags of RefreshDesktopDocList.
constexpr INT kRefreshAnyRows = 1 << 0;
constexpr INT kRefreshWholeList = 1 << 4;
constexpr INT kRefreshGivenRows = 1 << 5;

// Rows asked for when the row-limit field holds no number.
constexpr int kDefaultRowLimit = 500;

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

void resetSearch(DesktopLib& entry, LONG libType)
{
    vyxdmobj_ObjectFree(entry.search);
    vyxdmobj_ObjectInitialize(entry.search, libType, vyxDmObjTypeVyxSearch, nullptr);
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

} // namespace

int DesktopControl::rowLimit()
{
    const plat::Control* edit = window_->control(kRowEdit);
    const int value = edit ? std::atoi(edit->text().c_str()) : 0;
    return value > 0 ? value : kDefaultRowLimit;
}

// ---- Running a search through the library server ---------------------------------------------

namespace {

// The entry's stored search run by its library server: the search record
// comes back with its counters, the rows into results.
HRESULT runStoredSearch(DesktopLib& entry, DocSearchResults& results, HWND owner)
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
        hr = vyxlibmg_libraryObjectActivate(&lib, 1, owner);
        vyxdmmsg_dialogsStatusMsgDisplay(owner, nullptr, {}, kVyxStatusClear, 0, 0);
        if (FAILED(hr) || !lib.pIVyxDmsLibrary.get())
            return FAILED(hr) ? hr : E_FAIL;
    }
    hr = lib.pIVyxDmsLibrary.get()->VyxSearchCmd(&searchForm, &answer);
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

} // namespace

// ---- Showing a folder's content ----------------------------------------------------------------

void DesktopControl::showFolderContent(DesktopLib& entry, const TreeNode& folderNode)
{
    if (!entry.loggedIn())
        return;
    WaitCursor wait;
    const LONG type = entry.lib->login.hdr.libType;
    resetSearch(entry, type);
    VyxSearch* search = searchOf(entry);
    search->lSearchType = kDocumentSearch;
    search->lSubType = kRowsAnswer;
    // The list's view; a view the user chose is built by the view bar.
    std::memcpy(search->viewSettings, entry.searchView, sizeof entry.searchView);
    search->dwCriteriaFlags &= ~kSearchTypeBits;
    at<DWORD>(search, kRequestedRows) = static_cast<DWORD>(rowLimit());
    std::memcpy(&at<BYTE>(search, kSearchFolder), &folderNode.folder.folder, sizeof(FolderId));
    FolderLink link{};
    folderLinkOf(link, folderNode.item);
    std::memcpy(&at<BYTE>(search, kSearchFolderLink), &link, sizeof link);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&link));
    if (!entry.fileFilter.empty()) {
        search->dwCriteriaFlags |= kFileTypeFilter;
        vyxutil_utlSafeStrcpy(&at<char>(search, kFilterText), kSearchFilterChars, entry.fileFilter.c_str());
    }

    DocSearchResults results{};
    const HRESULT hr = runStoredSearch(entry, results, hwnd());
    if (FAILED(hr)) {
        vyxdmobj_DocSearchResultsFree(&results);
        showError(hr, S_OK, entry.lib, hwnd());
        return;
    }
    const LONG maximum = at<LONG>(search, kMaximumRows);
    if (at<LONG>(search, kRowLimitSwitch) != 0 && maximum > 0 && at<LONG>(search, kCounterC) >= maximum) {
        const std::string view(&at<char>(search, kViewDisplayName), strnlen(&at<char>(search, kViewDisplayName), 65));
        vyxdmmsg_dialogsDisplayMsg(hwnd(), {}, plat::MB_ICONINFORMATION, msg::kDesktopCaption, kRowLimitReached,
                                   static_cast<int>(maximum), view.c_str());
        at<LONG>(search, kRowLimitSwitch) = 0;
    }
    entry.listMode = 0;
    vyxdmobj_DocSearchResultsFree(&entry.results);
    entry.results = results;
    showResults(entry);
}

void DesktopControl::showHomeFolderList(DesktopLib& entry, int nodeKind)
{
    if (!entry.loggedIn())
        return;
    const HomeFolder* home = nullptr;
    for (const HomeFolder& h : kHomeFolders)
        if (h.kind == nodeKind)
            home = &h;
    if (home == nullptr)
        return;
    WaitCursor wait;
    resetSearch(entry, entry.lib->login.hdr.libType);
    LONG opened = 0;
    const std::string label = messageText(home->label);
    vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusSetText, 0, kStartingCommand);
    vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusSetText, 0, kReadingHomeFolder, label.c_str());
    at<DWORD>(entry.search, kRequestedRows) = static_cast<DWORD>(rowLimit());
    // The home-folder commands that fill these lists are the client
    // commands' and not offered yet: the list shows no rows.
    plat::tracef(trace(), plat::kTraceDetail, "home folder command %ld has no list yet", static_cast<long>(home->command));
    for (std::size_t counter = kCounterA; counter <= kCounterD; counter += 4)
        at<LONG>(entry.search, counter) = 0;
    entry.listMode = 1;
    at<LONG>(entry.search, kRowLimitSwitch) = 0;
    vyxdmobj_DocSearchResultsFree(&entry.results);
    showResults(entry);
    vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusClose, 0, 0);
}

// ---- Refresh and clear -------------------------------------------------------------------------

void DesktopControl::refreshDocList(DesktopLib* entry, const utlVyxList* docIds, INT flags)
{
    if (entry == nullptr || refreshing)
        return;
    refreshing = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{refreshing};
    if (!(flags & kRefreshAnyRows))
        return;
    LONG opened = 0;
    if (flags & kRefreshWholeList) {
        if (entry->listMode == 0) {
            clearDocList(*entry);
            VyxSearch* search = searchOf(*entry);
            if (search->lSearchType != 0) {
                at<BYTE>(search, kByte765) = 0;
                at<BYTE>(search, kTruncated) = 0;
                at<LONG>(search, kRowLimitSwitch) = 0;
                for (std::size_t counter = kCounterA; counter <= kCounterD; counter += 4)
                    at<LONG>(search, counter) = 0;
                at<DWORD>(search, kRequestedRows) = static_cast<DWORD>(rowLimit());
                std::memcpy(search->viewSettings, entry->searchView, sizeof entry->searchView);
                vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusSetText, 0, kRereading);
                DocSearchResults results{};
                if (SUCCEEDED(runStoredSearch(*entry, results, hwnd()))) {
                    vyxdmobj_DocSearchResultsFree(&entry->results);
                    entry->results = results;
                    showResults(*entry);
                } else {
                    vyxdmobj_DocSearchResultsFree(&results);
                }
            }
        } else {
            clearDocList(*entry);
            const TreeNode* selected = node(tree()->treeSelection());
            if (selected)
                showHomeFolderList(*entry, selected->kind);
        }
    } else if ((flags & kRefreshGivenRows) && docIds != nullptr) {
        // The rows of the given documents are shown again as the result set
        // holds them; reading them anew is the document list's own.
        vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusSetText, 0, kRereading);
        if (entry == entryInUse())
            if (plat::Control* list = window_->control(kDocList))
                list->redrawVirtualRows();
    }
    vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusClose, 0, 0);
}

void DesktopControl::clearDocList(DesktopLib& entry, bool resetSearchToo)
{
    vyxdmobj_DocSearchResultsFree(&entry.results);
    if (resetSearchToo && entry.lib)
        resetSearch(entry, entry.lib->login.hdr.libType);
    if (&entry == entryInUse())
        if (plat::Control* list = docListControl()) {
            list->setSelection(-1);
            list->setVirtualItemCount(0);
        }
}

void DesktopControl::clearDocListWithColumns(DesktopLib& entry, bool resetView, bool resetSearchToo)
{
    if (&entry == entryInUse())
        if (plat::Control* list = docListControl())
            list->clearColumns();
    clearDocList(entry, resetSearchToo);
    if (resetView) {
        if (entry.viewCfg && entry.lib) {
            vyxdmobj_ObjectFree(entry.viewCfg);
            vyxdmobj_ObjectInitialize(entry.viewCfg, entry.lib->login.hdr.libType, vyxDmObjTypeViewCfg, nullptr);
        }
        std::memset(entry.searchView, 0, sizeof entry.searchView);
        entry.userSort = {};
    }
}

// ---- The rows -------------------------------------------------------------------------------------

void DesktopControl::showResults(DesktopLib& entry)
{
    plat::Control* list = docListControl();
    if (list == nullptr || &entry != entryInUse())
        return;
    // The name column, then the view's property columns.
    const DWORD properties = std::min(entry.results.dwNumPropColumns, kSearchMaxPropColumns);
    std::vector<std::string> headers{messageText(msg::kListLabel)};
    for (DWORD k = 0; k < properties; ++k) {
        const char* description = entry.results.achPropColumns + k * kSearchColumnDescSize;
        headers.emplace_back(description, strnlen(description, 65));
    }
    bool sameColumns = list->columnCount() == static_cast<int>(headers.size());
    for (int k = 0; sameColumns && k < list->columnCount(); ++k)
        sameColumns = list->column(k)->text == headers[static_cast<std::size_t>(k)];
    if (!sameColumns) {
        list->clearColumns();
        for (const std::string& header : headers)
            list->addColumn(header, 0);
    }
    list->setSelection(-1);
    list->setVirtualItemCount(0);
    list->setVirtualItemCount(static_cast<int>(entry.results.dwNumRows));
}

void DesktopControl::docListCell(int row, int column, plat::VirtualCell& cell)
{
    const DesktopLib* entry = entryInUse();
    if (entry == nullptr || row < 0 || static_cast<DWORD>(row) >= entry->results.dwNumRows)
        return;
    if (column == 0) {
        DocId id{};
        if (SUCCEEDED(vyxdmobj_DocIdGetFromDocSearchResults(&id, &entry->results, static_cast<DWORD>(row))))
            // The file name, or a display text where the document has no file.
            cell.text = id.achFileName[0] ? id.achFileName : (id.achDisplay2[0] ? id.achDisplay2 : id.achDisplay1);
        return;
    }
    const char* text = nullptr;
    if (SUCCEEDED(vyxdmobj_DocSearchResultsGetDocFieldString(&text, nullptr, static_cast<DWORD>(row),
                                                             static_cast<DWORD>(column - 1), 1, &entry->results,
                                                             nullptr)) &&
        text)
        cell.text = text;
}

void DesktopControl::onDocListDoubleClick()
{
    DesktopLib* entry = currentLib;
    plat::Control* list = window_->control(kDocList);
    if (entry == nullptr || list == nullptr || entry->lib == nullptr)
        return;
    const int row = list->selection();
    if (row < 0)
        return;
    const DocSearchResults& results = entry->results;
    BOOL found = 0;
    LONG rowKind = 0;
    DocId parent{};
    bool hasParent = false;
    if (static_cast<DWORD>(row) < results.dwNumRows) {
        found = 1;
        const DWORD* values = results.pRowValues.get();
        auto kindOf = [&](DWORD r) { return values ? static_cast<LONG>(values[r] & 0xFu) : 0; };
        rowKind = kindOf(static_cast<DWORD>(row));
        // The item of each row, to walk up to the compound document's row.
        const DocSearchResultItem* items = results.pItems.get();
        auto itemOfRow = [&](LONG r) -> LONG {
            for (DWORD i = 0; items && i < results.dwNumItems; ++i)
                if (items[i].lRow == r)
                    return static_cast<LONG>(i);
            return -1;
        };
        LONG item = itemOfRow(row);
        for (DWORD steps = 0; rowKind != 0 && item >= 0 && steps <= results.dwNumItems; ++steps) {
            item = items[item].lParent;
            if (item < 0 || static_cast<DWORD>(item) >= results.dwNumItems)
                break;
            const LONG parentRow = items[item].lRow;
            if (parentRow >= 0 && static_cast<DWORD>(parentRow) < results.dwNumRows &&
                kindOf(static_cast<DWORD>(parentRow)) == 0) {
                hasParent = SUCCEEDED(
                    vyxdmobj_DocIdGetFromDocSearchResults(&parent, &results, static_cast<DWORD>(parentRow)));
                break;
            }
        }
    }
    const ClientTreeSettings settings = clientTreeSettings(entry->client());
    vyxDmCmdPopupMenu(self(), nullptr, nullptr, entry->lib->login.hdr.achName, entry->lib->login.achClientCacheServer,
                      entry->lib->login.achSOAPServerURL, settings.doubleClickMenu.c_str(), 1, found, rowKind,
                      hasParent ? &parent : nullptr, hwnd());
}

} // namespace qandsk
