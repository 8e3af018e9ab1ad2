// client/commands/searchcmd.cpp — the document search of the client: the
// search and power search commands (run, save, load), saved searches met by
// document commands, and the search views that tell the library which
// properties to answer and the document list how to show them.

#include "client/commands/searchcmd.h"

#include "client/commands/vyxdoclistview.h"

#include "client/dialogs/clientdlg.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/file.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/file.h"

#include <algorithm>

using namespace clcmd;
using namespace clcmd::searchview;

namespace {

constexpr LONG kSearchActionRun = 1;
constexpr LONG kSearchActionSave = 2;
constexpr LONG kSearchActionLoad = 3;
// With this bit in kCmdData2 the view settings already in the search are used as they are; without
// it vyxsearchcmd_cmdDocSearch loads them anew.
constexpr DWORD kSearchHoldsView = 0x1;
// Asking clears the search held by the command and fills it from a dialog, so a prepared search
// must be run without this bit.
constexpr DWORD kSearchAskCriteria = 0x2;
constexpr DWORD kSearchShowInDesktop = 0x4;
// The subtype decides which container of the command receives the answer: 4 fills pResults, 21
// fills pDocIds.
constexpr LONG kResultRows = 4;
constexpr LONG kResultDocIds = 21;
// The low three bits hold the scope. Zero searches a folder, 1 and 2 run a query, and 3 to 7 are
// refused.
constexpr DWORD kScopeMask = 0x7;
constexpr DWORD kScopeFolder = 0;
// Byte offsets into the search record for words that are reached through wordAt and setWordAt.
constexpr std::size_t kSearchOwnViewLock = 1564;
constexpr std::size_t kSearchMaxResults = 1556;
constexpr std::size_t kSearchSecondCount = 1560;
constexpr std::size_t kSearchSavedSearch = 8780;
constexpr DWORD kQueryWithoutCriteria = 0x4;
constexpr std::size_t kFolderOwnView = 276;
constexpr std::size_t kFolderDisplayName = 420;
constexpr std::size_t kFolderWord1 = 344;
constexpr std::size_t kFolderWord2 = 348;
constexpr UINT kStatusFolderText = 5132;
constexpr UINT kStatusQueryText = 5133;
constexpr UINT kStatusViewText = 5166;
constexpr UINT kStatusFolderMessage = 5171;
constexpr UINT kStatusQueryMessage = 5172;
constexpr UINT kOwnViewMessage = 5173;
constexpr UINT kDefaultViewTitle = 2700;
constexpr UINT kNotForSavedSearches = 1125;
constexpr UINT kStopCaption = 2050;
constexpr std::size_t kNameSize = 65;

// The result is null when the command's slot is empty, so callers test it or fill the slot first.
VyxSearch* searchOf(DmCmd* cmd) noexcept
{
    return reinterpret_cast<VyxSearch*>(cmd->pVyxSearch.get());
}

bool isDefaultViewName(const std::string& name)
{
    return equalsIgnoringCase(name, kDefaultViewName);
}

// The view is a raw byte block, and these structures are copied in and out of it with memcpy. A
// size that differs would overwrite the neighbouring fields, so it stops the build.
static_assert(sizeof(ViewPropertyList) == kPropertyListSize);
static_assert(sizeof(ViewDisplayProperties) == kDisplayListSize);

// The search view's display properties from its property names.
HRESULT displayProperties(BYTE* view, bool showErrors, HWND window, ClientLib* lib)
{
    // Working on typed local copies avoids reading structures directly from a byte position in the
    // view. The property names must already be in the view when this is called.
    ViewPropertyList properties;
    std::memcpy(&properties, view + kPropertyList, sizeof properties);
    ViewDisplayProperties display;
    const HRESULT hr =
        vyxdoclistview_GetDisplayPropertiesFromViewProperties(&display, &properties, window, showErrors, lib);
    std::memcpy(view + kDisplayList, &display, sizeof display);
    return hr;
}

// Saving and loading need both; what is missing is traced.
bool hasSearchAndLibrary(DmCmd* cmd, ClientLib* lib)
{
    if (!lib) {
        plat::tracef(trace(), plat::kTraceError, "'pVyxLib' = NULL.");
        return false;
    }
    if (!cmd || !searchOf(cmd)) {
        plat::tracef(trace(), plat::kTraceError, "'pDmCmd->searchData.pVyxSearch' = NULL.");
        return false;
    }
    return true;
}

// The flag lets a function close the status window just when it was asked to show one, and leave a
// window opened by its caller alone.
void statusClose(bool shown)
{
    if (shown)
        vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
}

// A record attached to the command for one call and detached at its end.
template <class T>
class Attached {
public:
    // A null record leaves the slot as it is. The callers attach to an empty slot, because the
    // previous content is neither saved nor put back.
    Attached(plat::Slot<T>& slot, T* owned) : slot_(slot), owned_(owned)
    {
        if (owned_)
            slot_ = plat::Slot<T>::adopt(owned_);
    }
    ~Attached()
    {
        // The slot is released, not freed: the record belongs to the caller and may be a local
        // variable, as the result rows are.
        if (owned_)
            slot_.release();
    }
    // A copy would release the slot a second time, possibly after something else had been put
    // there.
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

private:
    // Held by reference, so the command must outlive this object.
    plat::Slot<T>& slot_;
    T* owned_;
};

} // namespace

// ---- Search views ------------------------------------------------------------------------------

HRESULT vyxsearchcmd_SearchViewGetDefaultView(DmObj* viewCfg, const DmObj* libraryCfg, HWND /*window*/,
                                              BOOL /*showErrors*/, ClientLib* lib)
{
    if (!viewCfg || !lib)
        return E_FAIL;
    const LONG type = libraryType(lib);
    // Initializing first clears whatever a failed read may have left in the record;
    // vyxsearchcmd_SearchViewGet relies on this when it falls back to the default view.
    vyxdmobj_ObjectInitialize(viewCfg, type, vyxDmObjTypeViewCfg, nullptr);
    auto* view = reinterpret_cast<ViewCfg*>(viewCfg);
    setFieldText(view, offsetof(ViewCfg, hdr.achName), kNameSize, kDefaultViewName);
    setFieldText(view, offsetof(ViewCfg, achName), kNameSize, rscText(kDefaultViewTitle));
    view->lValue1 = 1;
    view->lValue2 = 200;
    view->lValue3 = 1000;
    view->lValue4 = 100;
    // Without a library configuration the name stays empty, and the column is dropped below.
    std::string attribute =
        libraryCfg ? fieldText(libraryCfg, offsetof(LibCfg, properties.achClass), 33) : std::string();
    std::vector<std::string> columns;
    switch (type) {
    case vyxLibTypeVelcorDoc:
        // This library type shows the attribute with blanks, so a name such as doc_class becomes
        // "doc class".
        std::replace(attribute.begin(), attribute.end(), '_', ' ');
        columns = {"Title", "File Name", attribute, "Version"};
        break;
    case vyxLibTypeBrixomDS: columns = {"brxName", "brxVerFileName", attribute, "brxDocCurVerNum"}; break;
    case vyxLibTypeHoldfastMgr: columns = {"Title", "FileName", attribute, "VERSIONID"}; break;
    default: break;
    }
    // Removes the empty attribute name. Without a library configuration the four columns of a
    // known library type become three.
    columns.erase(std::remove(columns.begin(), columns.end(), std::string()), columns.end());
    view->lTextCount = 0;
    // The counter is both the write position and the final count, so it has to be zero before the
    // loop.
    for (const std::string& column : columns)
        setFieldText(view->achTexts[view->lTextCount++], 0, kNameSize, column);
    view->lValueCount = 0;
    // The first column is also the sort field. An unknown library type has no columns and
    // therefore no sort field either.
    if (!columns.empty()) {
        setFieldText(&view->values[0], 0, kNameSize, columns[0]);
        view->lValueCount = 1;
    }
    return S_OK;
}

// Flattens a view configuration and four attribute names of the library into the byte block a
// search carries. The library configuration is optional and is fetched when missing. The block
// must hold kSize bytes, since all of it is cleared before filling.
HRESULT vyxsearchcmd_SearchViewGetFromViewCfg(BYTE* view, const DmObj* viewCfg, const DmObj* libraryCfg, HWND window,
                                              BOOL closeStatus, BOOL showErrors, ClientLib* lib)
{
    if (!viewCfg) {
        plat::tracef(trace(), plat::kTraceError, "'pViewCfg' = NULL.");
        return E_FAIL;
    }
    if (!view || !lib)
        return E_FAIL;
    ObjectRecord own(libraryType(lib), vyxDmObjTypeLibCfg);
    if (!libraryCfg) {
        if (!own)
            return E_OUTOFMEMORY;
        if (const HRESULT hr = vyxdsktpcmd_clientLibraryGetLibAndClientCfg(own.get(), nullptr, lib, nullptr);
            hr != S_OK)
            return hr;
        // From here the pointer refers to the local record, which therefore lives until the
        // function ends.
        libraryCfg = own.get();
    }
    std::memset(view, 0, kSize);
    // The four names lie 33 bytes apart in the library configuration but 65 apart in the view. For
    // i = 2 the source is 66 bytes past the first name and the target starts at 130.
    for (std::size_t i = 0; i < 4; ++i)
        setFieldText(view, i * kNameSize, kNameSize,
                     fieldText(libraryCfg, offsetof(LibCfg, properties.achClass) + i * 33, 33));
    setFieldText(view, kName, kNameSize, fieldText(viewCfg, offsetof(DmObjHeader, achName), kNameSize));
    const auto* bytes = reinterpret_cast<const BYTE*>(viewCfg);
    // These three copies move whole blocks, so the fields of ViewCfg from lValue1, lTextCount and
    // lValueCount onward must have the same layout as the matching parts of the view.
    std::memcpy(view + kSettings, bytes + offsetof(ViewCfg, lValue1), kSettingsSize);
    std::memcpy(view + kPropertyList, bytes + offsetof(ViewCfg, lTextCount), kPropertyListSize);
    std::memcpy(view + kSortFields, bytes + offsetof(ViewCfg, lValueCount), kSortFieldsSize);
    // Must follow the copy of the property list, from which the display properties are worked out.
    if (const HRESULT hr = displayProperties(view, showErrors != 0, window, lib); hr != S_OK) {
        plat::tracef(trace(), plat::kTraceError, "%s(%d) - %s", __FILE__, __LINE__,
                     "the display properties of the view cannot be had");
        return hr;
    }
    LONG total = 0;
    // The list starts with its count, and the entries follow 4 bytes later. Widths of 100, 150 and
    // 80 give a total of 330.
    const DWORD count = wordAt(view, kDisplayList);
    for (DWORD i = 0; i < count; ++i)
        total += static_cast<LONG>(wordAt(view, kDisplayList + 4 + i * kDisplayEntrySize + kDisplayWidth));
    setWordAt(view, kTotalWidth, static_cast<DWORD>(total));
    statusClose(closeStatus != 0);
    return S_OK;
}

// Finds the view for a name and turns it into view settings. An empty name means the desktop's
// current view, the default name means the built-in view, and other names are read through the
// cache. A view that cannot be had is replaced by the default one, so a wrong name alone does not
// make the call fail. The configuration used is handed back when viewCfgOut is given.
HRESULT vyxsearchcmd_SearchViewGet(BYTE* view, DmObj* viewCfgOut, const char* viewName, HWND window, BOOL showStatus,
                                   BOOL showErrors, ClientLib* lib)
{
    if (!viewName || !view || !lib)
        return E_FAIL;
    const LONG type = libraryType(lib);
    ObjectRecord own(type, vyxDmObjTypeViewCfg);
    DmObj* viewCfg = viewCfgOut ? viewCfgOut : own.get();
    ObjectRecord libraryCfg(type, vyxDmObjTypeLibCfg);
    ObjectRecord current(type, vyxDmObjTypeViewCfg);
    if (!viewCfg || !libraryCfg || !current)
        return E_OUTOFMEMORY;
    vyxdmobj_ObjectInitialize(viewCfg, type, vyxDmObjTypeViewCfg, nullptr);
    if (const HRESULT hr = vyxdsktpcmd_clientLibraryGetLibAndClientCfg(libraryCfg.get(), nullptr, lib, nullptr);
        hr != S_OK)
        return hr;
    const CacheKeys keys = cacheKeys(lib);
    // Asked before the name is looked at because both branches use it: one takes the whole view,
    // the other a single value.
    const bool desktopAnswered =
        vyxdsktpcmd_libraryGetViewData(current.get(), nullptr, nullptr, nullptr, keys.library, nullptr) == S_OK;
    const std::string name = viewName;
    if (name.empty()) {
        if (desktopAnswered)
            vyxdmobj_ObjectCopy(viewCfg, current.get());
        else
            vyxsearchcmd_SearchViewGetDefaultView(viewCfg, libraryCfg.get(), window, showErrors, lib);
    } else {
        bool read = false;
        // The default view is built in code, so its name is not looked up in the cache.
        if (!isDefaultViewName(name)) {
            if (showStatus)
                vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusSetText, 0, kStatusViewText,
                                                 name.c_str());
            const HRESULT hr = vyxcache_clientReadObject(viewCfg, keys.library, keys.cacheMachine, keys.soapUrl,
                                                         vyxDmObjTypeViewCfg, name.c_str());
            read = hr == S_OK;
            // The error is shown but not returned, as the default view takes over.
            if (!read && showErrors)
                vyxdmmsg_dialogsDisplayError(window, resources(), hr, 0, 0);
        }
        if (!read)
            vyxsearchcmd_SearchViewGetDefaultView(viewCfg, libraryCfg.get(), window, showErrors, lib);
        // This value follows the desktop's current view even when another view was named, and
        // stays as read when the desktop gives no answer.
        if (desktopAnswered)
            reinterpret_cast<ViewCfg*>(viewCfg)->lValue4 = reinterpret_cast<ViewCfg*>(current.get())->lValue4;
    }
    // The zero keeps the inner call from closing the status window; that is done below for success
    // and failure alike.
    const HRESULT hr =
        vyxsearchcmd_SearchViewGetFromViewCfg(view, viewCfg, libraryCfg.get(), window, 0, showErrors, lib);
    statusClose(showStatus != 0);
    return hr;
}

// Loads a view into the search and repeats two of its numbers in the search's own words. On
// failure those two words keep their former values.
HRESULT vyxsearchcmd_DocSearchGetSearchView(VyxSearch* search, const char* viewName, HWND window, BOOL showStatus,
                                            BOOL showErrors, ClientLib* lib)
{
    if (!search)
        return E_FAIL;
    const HRESULT hr =
        vyxsearchcmd_SearchViewGet(search->viewSettings, nullptr, viewName, window, showStatus, showErrors, lib);
    // This overwrites the second count, which is why vyxsearchcmd_cmdDocSearch saves a folder's
    // count before calling.
    if (hr == S_OK) {
        setWordAt(search, kSearchMaxResults, wordAt(search->viewSettings, kMaxResults));
        setWordAt(search, kSearchSecondCount, wordAt(search->viewSettings, kSecondCount));
    }
    return hr;
}

// ---- Running searches -----------------------------------------------------------------------------

HRESULT vyxsearchcmd_cmdDocSearch(DmCmd* cmd, const char* viewName, HWND window, ClientLib* lib)
{
    if (!cmd || !lib)
        return E_FAIL;
    VyxSearch* search = searchOf(cmd);
    // Earlier results are freed before anything is checked, so a search that fails or has nothing
    // to ask leaves empty results instead of old ones.
    DocSearchResults* rows = cmd->pResults.get();
    utlVyxList* ids = cmd->pDocIds.get();
    if (rows)
        vyxdmobj_DocSearchResultsFree(rows);
    if (ids)
        vyxdmobj_DocIdListFree(ids);
    const UtlWaitCursor wait;
    // The container that matches the subtype must be supplied by the caller; none is created here.
    if (!search || (search->lSubType == kResultRows && !rows) || (search->lSubType == kResultDocIds && !ids)) {
        plat::tracef(trace(), plat::kTraceError, "'pVyxSearch' or 'pSearchResults' or 'pDocIdList' = NULL.");
        return E_FAIL;
    }
    if (search->lSearchType != kVyxSearchByCriteria) {
        plat::tracef(trace(), plat::kTraceError, "'searchType' != vyxSearchDocuments.");
        return E_FAIL;
    }
    const DWORD scope = search->dwCriteriaFlags & kScopeMask;
    const bool status = (cmdFlags(cmd) & flag::kStatusWindow) != 0;
    const bool ownViewLock = wordAt(search, kSearchOwnViewLock) != 0;
    const bool namesSavedSearch = hasDocumentId(reinterpret_cast<const DocId*>(textAt(search, kSearchSavedSearch)));
    // On this library type a query with no criteria, no content terms and no saved search is not
    // sent. It counts as a success with empty results, unless the flag allows a query without
    // criteria.
    if (scope == 1 && libraryType(lib) == vyxLibTypeHoldfastMgr && !namesSavedSearch &&
        search->criteria.dwNumInList == 0 && search->contents.dwNumInList == 0 &&
        !(search->dwLibCriteriaFlags & kQueryWithoutCriteria))
        return S_OK;
    if (status && ownViewLock)
        vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONINFORMATION, 0, kOwnViewMessage);
    std::string name = viewName ? viewName : "";
    // Minus one means that no folder count has to be put back later.
    LONG folderCount = -1;
    if (scope == 1 || scope == 2) {
        if (status) {
            vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusSetText, 0, kStatusQueryText);
            vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusAddLine, 0, kStatusQueryMessage);
        }
    } else if (scope == kScopeFolder) {
        auto* folder = reinterpret_cast<FolderId*>(textAt(search, kVyxSearchFolderId));
        const bool local = !(folder->dwFlags & kFolderIdRepository);
        if (vyxdmobj_FolderIdIsRoot(folder) ||
            (local && wordAt(folder, kFolderWord1) == 1 && (wordAt(folder, kFolderWord2) & 0x3) != 2))
            return S_OK;   // nothing to ask the library for
        const std::string own = fieldText(folder, kFolderOwnView, kNameSize);
        // The view of a repository folder replaces the requested one, unless the search has locked
        // its own view or the folder names none.
        if (!ownViewLock && !local && !own.empty()) {
            name = own;
            // Without clearing this bit the folder's view would be chosen but not loaded, because
            // settings held by the search would be kept.
            setWordAt(cmd, kCmdData2, wordAt(cmd, kCmdData2) & ~kSearchHoldsView);
            folderCount = static_cast<LONG>(wordAt(search, kSearchSecondCount));
        }
        if (status) {
            vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusSetText, 0, kStatusFolderText);
            vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusAddLine, 0, kStatusFolderMessage,
                                             fieldText(folder, kFolderDisplayName, kNameSize).c_str());
        }
    } else {
        return E_FAIL;
    }
    if (!(wordAt(cmd, kCmdData2) & kSearchHoldsView)) {
        if (const HRESULT hr = vyxsearchcmd_DocSearchGetSearchView(search, name.c_str(), window, status,
                                                                   (cmdFlags(cmd) & flag::kShowErrors) != 0, lib);
            hr != S_OK) {
            plat::tracef(trace(), plat::kTraceError, "%s(%d) - %s", __FILE__, __LINE__, "no search view");
            statusClose(status);
            return hr;
        }
        // The count saved from the search returns after the view is loaded, but not above the new
        // maximum. With a maximum of 200, a saved 500 becomes 200 and a saved 50 stays 50.
        if (folderCount >= 0)
            setWordAt(search, kSearchSecondCount,
                      std::min(wordAt(search, kSearchMaxResults), static_cast<DWORD>(folderCount)));
    }
    plat::Variant request, answer;
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&request, reinterpret_cast<DmObj*>(search));
    bool activated = false;
    // The library object is activated here if the caller has not done so, and the mark makes sure
    // that just an activation of this call is undone.
    if (hr == S_OK && !lib->pIVyxDmsLibrary.get()) {
        if (vyxlibmg_libraryObjectActivate(lib, 1, window) != S_OK) {
            plat::tracef(trace(), plat::kTraceError, "Function 'vyxlibmg_libraryObjectActivate' failed.");
            statusClose(status);
            return E_FAIL;
        }
        activated = true;
    }
    if (hr == S_OK)
        hr = lib->pIVyxDmsLibrary.get()->VyxSearchCmd(&request, &answer);
    // Released after a failed search too, so this comes before the result is examined.
    if (activated)
        vyxlibmg_libraryObjectRelease(lib);
    if (hr == S_OK) {
        // The request travels both ways: the search is rebuilt from it, so changes made by the
        // library reach the caller.
        vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(search), &request);
        if (search->lSubType == kResultRows)
            vyxdmobj_DocSearchResultsCreateFromVariant(rows, &answer);
        else
            vyxdmobj_DocIdListCreateFromVariant(ids, &answer);
    } else {
        plat::tracef(trace(), plat::kTraceError, "Function 'pVyxLib->pIVyxDmsLibrary->VyxSearchCmd' failed.");
        // The library's own code is replaced, so callers learn that the search failed but not why.
        hr = E_FAIL;
    }
    statusClose(status);
    return hr;
}

// Runs the search held by the command, or first asks for one in a dialog, and shows the rows in
// the desktop when that is wanted. The power option does no more than choose between the two
// dialogs. Missing records are lent to the command when asking and withdrawn before returning, so
// a caller who wants to read the rows must supply pResults.
HRESULT vyxsearchcmd_cmdSearchProcess(DmCmd* cmd, HWND window, ClientLib* lib, BOOL power)
{
    if (!cmd || !lib)
        return E_FAIL;
    const LONG type = libraryType(lib);
    ObjectRecord ownSearch(type, vyxDmObjTypeVyxSearch);
    DocSearchResults ownRows{};
    const bool ask = (wordAt(cmd, kCmdData2) & kSearchAskCriteria) != 0;
    std::unique_ptr<Attached<DmObj>> searchScope;
    std::unique_ptr<Attached<DocSearchResults>> rowsScope;
    HRESULT result = S_OK;
    if (ask) {
        // The bit is set again once the dialog has answered 0, so a cancelled dialog does not send
        // anything to the desktop.
        setWordAt(cmd, kCmdData2, wordAt(cmd, kCmdData2) & ~kSearchShowInDesktop);
        if (!cmd->pVyxSearch.get())
            searchScope = std::make_unique<Attached<DmObj>>(cmd->pVyxSearch, ownSearch.get());
        if (!cmd->pResults.get())
            rowsScope = std::make_unique<Attached<DocSearchResults>>(cmd->pResults, &ownRows);
        VyxSearch* search = searchOf(cmd);
        // A search supplied by the caller may own lists. They are freed before initializing, which
        // would otherwise lose track of them.
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(search));
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(search), type, vyxDmObjTypeVyxSearch, nullptr);
        search->lSearchType = kVyxSearchByCriteria;
        search->lSubType = kResultRows;
        // A new search starts with query scope; the other criteria flags stay as they were
        // initialized.
        search->dwCriteriaFlags = (search->dwCriteriaFlags & ~kScopeMask) | 0x1;
        vyxdmobj_DocSearchResultsFree(cmd->pResults.get());
        const LONG answer = power ? vyxclientdlg_cmdPowerSearchProcess(search, cmd, lib, window)
                                  : vyxclientdlg_cmdSearchProcess(search, cmd, lib, window);
        // An answer other than 0 becomes the result and keeps the search below from running.
        if (answer != 0)
            result = answer;
        else
            setWordAt(cmd, kCmdData2, wordAt(cmd, kCmdData2) | kSearchShowInDesktop);
    } else if (!cmd->pVyxSearch.get()) {
        result = E_FAIL;
    }
    VyxSearch* search = searchOf(cmd);
    if (result == S_OK && search)
        result = vyxsearchcmd_cmdDocSearch(cmd, fieldText(search->viewSettings, kName, kNameSize).c_str(), window,
                                           lib);
    // The desktop is given rows, so a search for document ids leaves its list with the caller.
    if (search && (wordAt(cmd, kCmdData2) & kSearchShowInDesktop) && search->lSubType == kResultRows) {
        IVyxDmsDesktop* desktop = nullptr;
        if (vyxdsktpcmd_getDesktop(&desktop) == S_OK && desktop) {
            plat::Variant searchForm, rowsForm;
            vyxdmobj_ObjectWriteToVariant(&searchForm, reinterpret_cast<DmObj*>(search));
            // Without rows the variant stays empty, and the desktop still receives the search.
            if (cmd->pResults.get())
                vyxdmobj_DocSearchResultsWriteToVariant(&rowsForm, cmd->pResults.get());
            desktop->LoadSearchAndResults(&searchForm, &rowsForm);
            desktop->Release();
        }
    }
    // The command must let go of the local records before the rows are freed; in the other order
    // it would point to freed lists.
    rowsScope.reset();
    searchScope.reset();
    vyxdmobj_DocSearchResultsFree(&ownRows);
    return result;
}

// Stores a search in the library. One that already names a saved document goes out with the
// command itself; a new one is written to a temporary file and added as a document by command 4.
HRESULT vyxsearchcmd_cmdSearchSave(DmCmd* cmd, HWND window, ClientLib* lib)
{
    if (!hasSearchAndLibrary(cmd, lib))
        return E_FAIL;
    VyxSearch* search = searchOf(cmd);
    auto* saved = reinterpret_cast<DocId*>(textAt(search, kSearchSavedSearch));
    // The document id inside the search tells a repeated save from a first one.
    if (hasDocumentId(saved)) {
        return vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, nullptr, (cmdFlags(cmd) & flag::kSilent) ? 0 : 1, window,
                                              lib);
    }
    CommandRecord add(libraryType(lib), 4);
    if (!add)
        return E_OUTOFMEMORY;
    char file[kPathSize] = {};
    const std::string title = fieldText(search->viewSettings, kName, kNameSize);
    if (const HRESULT hr = vyxdmobj_SavedSearchCreateDataFile(file, nullptr, plat::tempFolder().c_str(),
                                                              reinterpret_cast<const DmObj*>(search));
        hr != S_OK)
        return hr;
    (void)title;
    setFieldText(add.get(), kDmCmdLocalFile, kPathSize, file);
    // Clears the low two bits, which hold the search action here, so it is not taken as an option
    // of the add command: the save action 2 becomes 0.
    setWordAt(add.get(), kCmdData1, wordAt(cmd, kCmdData1) & ~0x3u);
    setCmdFlags(add.get(), flag::kRefresh | flag::kInteractive | flag::kFromMenu | flag::kStatusWindow | flag::kShowErrors,
                flag::kPerDocument | flag::kWholeList | flag::kHandBackLibrary | flag::kAfterCommand | flag::kValidate |
                    flag::kLibraryOption1 | flag::kLibraryOption2 | flag::kLibraryOption3);
    const HRESULT hr = vyxDmCmdCommand(4, window, add.get(), lib, nullptr);
    // Keeping the new id in the search makes the next save update this document instead of adding
    // another.
    if (hr == S_OK)
        std::memcpy(saved, textAt(add.get(), kDmCmdDocId), sizeof(DocId));
    // The temporary file is removed whether or not the document was added.
    vyxutil_fileDeleteFile(file);
    return hr;
}

// The document to load is the one named in the search's saved-search area, which the caller fills
// beforehand, as vyxsearchcmd_cmdSearchFilter does.
HRESULT vyxsearchcmd_cmdSearchLoad(DmCmd* cmd, HWND window, ClientLib* lib)
{
    if (!hasSearchAndLibrary(cmd, lib))
        return E_FAIL;
    return vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, nullptr, 1, window, lib);
}

HRESULT vyxsearchcmd_cmdSearch(DmCmd* cmd, HWND window, ClientLib* lib, BOOL power)
{
    if (!lib) {
        plat::tracef(trace(), plat::kTraceError, "'pVyxLib' = NULL.");
        return E_FAIL;
    }
    if (!cmd)
        return E_FAIL;
    // Any value other than save or load runs the search, so a command with 0 behaves like one with
    // kSearchActionRun.
    switch (static_cast<LONG>(wordAt(cmd, kCmdData1))) {
    case kSearchActionSave: return vyxsearchcmd_cmdSearchSave(cmd, window, lib);
    case kSearchActionLoad: return vyxsearchcmd_cmdSearchLoad(cmd, window, lib);
    default: return vyxsearchcmd_cmdSearchProcess(cmd, window, lib, power);
    }
}

// Steps in when a document command meets a saved search. It returns 1 when the command has been
// dealt with and 0 when normal processing should go on. That answer depends on the command number
// alone: a search that fails to load or run still gives 1.
int vyxsearchcmd_cmdSearchFilter(DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib)
{
    if (!docId || !cmd || !lib)
        return 0;
    const LONG id = cmd->cmdId;
    if ((id >= 11 && id <= 14) || id == 42) {
        const LONG type = libraryType(lib);
        ObjectRecord ownSearch(type, vyxDmObjTypeVyxSearch);
        DocSearchResults ownRows{};
        // Declared after the record it lends, so it is destroyed first and the command is detached
        // before the record goes away.
        std::unique_ptr<Attached<DmObj>> searchScope;
        if (!cmd->pVyxSearch.get())
            searchScope = std::make_unique<Attached<DmObj>>(cmd->pVyxSearch, ownSearch.get());
        VyxSearch* search = searchOf(cmd);
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(search));
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(search), type, vyxDmObjTypeVyxSearch, nullptr);
        setCmdFlags(cmd, flag::kInteractive | flag::kFromMenu | flag::kStatusWindow | flag::kShowErrors,
                    flag::kPerDocument | flag::kWholeList | flag::kValidate | flag::kLibraryOption1 |
                        flag::kLibraryOption2 | flag::kLibraryOption3);
        // The caller's command is turned into a search command and stays one: its number, flags
        // and data words are not put back.
        cmd->cmdId = 38;
        setWordAt(cmd, kCmdData1, kSearchActionLoad);
        // Has to come after the initialization above, which would wipe the id.
        std::memcpy(textAt(search, kSearchSavedSearch), docId, sizeof *docId);
        if (vyxdmobj_DocIdIsSearch(docId) && vyxsearchcmd_cmdSearchLoad(cmd, window, lib) == S_OK) {
            // The inner block ends the loan of the rows before they are freed below.
            std::unique_ptr<Attached<DocSearchResults>> rowsScope;
            if (!cmd->pResults.get())
                rowsScope = std::make_unique<Attached<DocSearchResults>>(cmd->pResults, &ownRows);
            vyxdmobj_DocSearchResultsFree(cmd->pResults.get());
            setWordAt(cmd, kCmdData1, kSearchActionRun);
            // The criteria come from the loaded search, so asking is switched off, and the rows go
            // to the desktop. With asking off, the power argument in the next call has no effect.
            setWordAt(cmd, kCmdData2, (wordAt(cmd, kCmdData2) & ~kSearchAskCriteria) | kSearchShowInDesktop);
            vyxsearchcmd_cmdSearchProcess(cmd, window, lib, 1);
        }
        vyxdmobj_DocSearchResultsFree(&ownRows);
        return 1;
    }
    // These commands are refused with a message and count as handled, so the caller does not try
    // them on the search. Revise, number 37, is among them.
    if (id == 16 || id == 27 || id == 28 || id == 31 || id == 35 || id == 37) {
        plat::tracef(trace(), plat::kTraceError, "This command is not available for saved searches.");
        vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, kStopCaption, kNotForSavedSearches);
        return 1;
    }
    return 0;
}
