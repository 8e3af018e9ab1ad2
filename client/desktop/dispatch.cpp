// client/desktop/dispatch.cpp — the members of IVyxDmsDesktop that read and
// show libraries, documents, folders and status texts for other programs,
// and the entry of the document selection.

#include "client/desktop/desktop.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docid.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/libmg.h"
#include "platform/bstr.h"
#include "platform/bytearray.h"
#include "platform/tracelog.h"
#include "platform/variant.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <cstring>
#include <memory>

namespace qandsk {
namespace {

constexpr std::size_t kStatusChars = 256;
constexpr std::size_t kHelpNameChars = 511;
constexpr std::size_t kFilterChars = 260;
constexpr DWORD kSelectNeedsLibrary = 0x200;
constexpr INT kDocListIds = 0;
constexpr INT kDocListResults = 1;
constexpr INT kTakeAllRows = 1 << 0;
constexpr INT kRefreshGiven = 1 << 5;
constexpr INT kLibListLoggedIn = 2;

std::string textOf(BSTR text)
{
    return text ? plat::bstrToUtf8(text) : std::string();
}

// A record of the client commands' document list as a plain byte array,
// which the readers of both sides take as it stands.
void writeRecordBytes(VARIANT* variant, const void* record, std::size_t size)
{
    plat::Variant bytes = plat::byteArrayVariant({static_cast<const BYTE*>(record), size});
    plat::VariantCopy(variant, &bytes);
}

} // namespace

// ---- Members ------------------------------------------------------------------------------------

HRESULT DesktopControl::GetDesktopDocList(VARIANT* pDocList, INT iFlags, VARIANT* pParentIdList, INT iChildType,
                                          BSTR pComponentCfgName, INT iDocListType)
{
    if (pDocList == nullptr)
        return E_POINTER;
    DesktopLib* entry = entryInUse();
    if (entry == nullptr)
        return S_OK;
    if (iDocListType == kDocListIds) {
        utlVyxList ids{};
        vyxdmobj_DocIdListCreateFromVariant(&ids, pDocList);
        utlVyxList parents{};
        const bool haveParent = pParentIdList && SUCCEEDED(vyxdmobj_DocIdListCreateFromVariant(&parents, pParentIdList)) &&
                                parents.dwNumInList > 0;
        const std::string component = textOf(pComponentCfgName);
        vyxdoclistview_GetDocIds(&ids, &entry->listState, iFlags,
                                 haveParent ? static_cast<const DocId*>(parents.pArray.get()) : nullptr, iChildType,
                                 component.empty() ? nullptr : component.c_str());
        vyxdmobj_DocIdListFree(&parents);
        plat::VariantClear(pDocList);
        vyxdmobj_DocIdListWriteToVariant(pDocList, &ids);
        vyxdmobj_DocIdListFree(&ids);
    } else if (iDocListType == kDocListResults && (iFlags & kTakeAllRows) && entry->listState.results.dwNumRows > 0) {
        // The whole result set; a choice of rows as a result set is the
        // client commands' document list's to make.
        DocSearchResults results{};
        if (SUCCEEDED(vyxdmobj_DocSearchResultsCopy(&results, &entry->listState.results))) {
            plat::VariantClear(pDocList);
            vyxdmobj_DocSearchResultsWriteToVariant(pDocList, &results);
        }
        vyxdmobj_DocSearchResultsFree(&results);
    }
    return S_OK;
}

HRESULT DesktopControl::LoadSearchAndResults(VARIANT* pSearch, VARIANT* pResults)
{
    if (pSearch == nullptr || pResults == nullptr)
        return E_POINTER;
    DesktopLib* entry = entryInUse();
    if (entry == nullptr)
        return S_OK;
    const plat::CursorHandle cursor = plat::setCursor(plat::kWaitCursor);
    // The library's node in the desktop's tree (the selection dialog's
    // copies have nodes in the dialog's tree only).
    if (entry != dialogLib && entry->treeItem && tree()->treeSelection())
        tree()->selectTreeItem(entry->treeItem);
    clearDocList(*entry);
    vyxdmobj_ObjectFree(entry->search);
    vyxdmobj_ObjectInitialize(entry->search, entry->lib->login.hdr.libType, vyxDmObjTypeVyxSearch, nullptr);
    HRESULT hr = vyxdmobj_ObjectCreateFromVariant(entry->search, pSearch);
    if (SUCCEEDED(hr)) {
        auto* search = reinterpret_cast<VyxSearch*>(entry->search);
        char viewName[66] = {};
        std::memcpy(viewName, reinterpret_cast<const char*>(search) + kVyxSearchViewName, 65);
        selectViewByName(*entry, viewName);
        entry->listMode = 0;
        std::memcpy(entry->searchView, search->viewSettings, sizeof entry->searchView);
        hr = vyxdmobj_DocSearchResultsCreateFromVariant(&entry->results, pResults);
    }
    showResults(*entry);
    plat::setCursor(cursor);
    return hr;
}

HRESULT DesktopControl::RefreshDesktopDocList(VARIANT* pDocIdList, INT iFlags)
{
    if (currentLib == nullptr)
        return S_OK;
    utlVyxList ids{};
    bool haveIds = false;
    if (iFlags & kRefreshGiven) {
        if (pDocIdList == nullptr)
            return E_POINTER;
        if (FAILED(vyxdmobj_DocIdListCreateFromVariant(&ids, pDocIdList)))
            return E_FAIL;
        haveIds = true;
    }
    refreshDocList(currentLib, haveIds ? &ids : nullptr, iFlags);
    if (haveIds)
        vyxdmobj_DocIdListFree(&ids);
    return S_OK;
}

HRESULT DesktopControl::SelectDocuments(VARIANT* pDocList, LONG lMaxDocs, VARIANT* pSearch, BSTR pFileExtFilter,
                                        LONG* plStatus, INT iFlags, INT iDocListType, BSTR* pLibName, INT hwndParent)
{
    if (pDocList == nullptr)
        return E_POINTER;
    const HWND owner = hwndParent ? HWND{static_cast<std::uint32_t>(hwndParent)} : hwnd();
    if ((static_cast<DWORD>(iFlags) & kSelectNeedsLibrary) && currentLib == nullptr) {
        vyxdmmsg_dialogsDisplayMsg(owner, {}, plat::MB_ICONINFORMATION, msg::kDesktopCaption, msg::kNoCurrentLibrary);
        return E_FAIL;
    }
    std::string filter = textOf(pFileExtFilter);
    if (filter.size() > kFilterChars)
        filter.resize(kFilterChars);
    std::string libraryName;
    const LONG status = runSelectDialog(*this, owner, pDocList, lMaxDocs, pSearch, filter,
                                        static_cast<DWORD>(iFlags) & 0xFFFF, iDocListType, &libraryName);
    if (plStatus)
        *plStatus = status;
    if (pLibName) {
        *pLibName = plat::bstrFromUtf8(libraryName.c_str());
    }
    return S_OK;
}

HRESULT DesktopControl::AppIntOperation(VARIANT* pAppIntOperation)
{
    (void)pAppIntOperation;
    return E_FAIL;
}

HRESULT DesktopControl::GetClientLibrary(BSTR bstrLibName, VARIANT* pClientLibrary)
{
    if (pClientLibrary == nullptr)
        return E_POINTER;
    plat::VariantClear(pClientLibrary);
    DesktopLib* entry = findEntry(textOf(bstrLibName).c_str());
    if (entry == nullptr || entry->lib == nullptr)
        return E_FAIL;
    auto copy = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(copy.get()), 0, sizeof *copy);
    vyxdmobj_ClientLibCopy(copy.get(), entry->lib);
    // The driver never leaves the process: the caller activates its own.
    vyxdmobj_ClientLibReleaseDriver(copy.get());
    const HRESULT hr = vyxdmobj_ClientLibWriteToVariant(pClientLibrary, copy.get());
    vyxdmobj_ClientLibFree(copy.get());
    return SUCCEEDED(hr) ? S_OK : E_FAIL;
}

HRESULT DesktopControl::get_HelpURL(BSTR* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    std::string name = containerName.substr(0, kHelpNameChars);
    if (name.empty()) {
        *pVal = plat::bstrFromUtf8("");
        return S_OK;
    }
    const std::size_t backslash = name.rfind('\\');
    const std::size_t slash = name.rfind('/');
    std::string separator = "/";
    if (backslash != std::string::npos) {
        name.resize(backslash + 1);
        separator = "\\";
    } else if (slash != std::string::npos) {
        name.resize(slash + 1);
    } else {
        separator = "/";
    }
    *pVal = plat::bstrFromUtf8(name + "help" + separator + "default.htm");
    return S_OK;
}

HRESULT DesktopControl::GetDesktopLibList(VARIANT* pLibList, INT iFlags)
{
    if (pLibList == nullptr)
        return E_POINTER;
    plat::VariantClear(pLibList);
    utlVyxList list{};
    vyxdmobj_ClientLibListCreate(&list, 0);
    auto add = [&](const ClientLib* lib) {
        auto copy = std::make_unique<ClientLib>();
        std::memset(static_cast<void*>(copy.get()), 0, sizeof *copy);
        vyxlibmg_libraryCopy(copy.get(), lib);
        vyxdmobj_ClientLibReleaseDriver(copy.get());
        vyxdmobj_ClientLibListAddLib(&list, copy.get());
        vyxdmobj_ClientLibFree(copy.get());
    };
    if (iFlags == 3 || iFlags == 4) {
        const TreeNode* n = tree() ? node(tree()->treeSelection()) : nullptr;
        if (n && n->entry && n->entry->lib)
            add(n->entry->lib);
    } else {
        for (std::size_t i = 0; i < recordCount(); ++i)
            if (iFlags != kLibListLoggedIn || record(i)->session.lLoggedIn)
                add(record(i));
    }
    const HRESULT hr = vyxdmobj_ClientLibListWriteToVariant(pLibList, &list);
    vyxdmobj_ClientLibListFree(&list);
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT DesktopControl::GetDesktopFolderList(VARIANT* pFolderList, INT iFlags)
{
    (void)iFlags;
    if (pFolderList == nullptr)
        return E_POINTER;
    plat::VariantClear(pFolderList);
    // The tree holds no folder nodes of its own yet: the list stays empty.
    utlVyxList folders{};
    vyxdmobj_DesktopFolderListCreate(&folders, 0);
    const HRESULT hr = vyxdmobj_DesktopFolderListWriteToVariant(pFolderList, &folders);
    vyxdmobj_DesktopFolderListFree(&folders);
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT DesktopControl::GetSelectedFolderLink(VARIANT* pFolderLink)
{
    if (pFolderLink == nullptr)
        return E_POINTER;
    if (currentLib == nullptr || !currentLib->loggedIn())
        return E_FAIL;
    if (!tree() || tree()->treeSelection() == 0)
        return E_FAIL;
    auto link = std::make_unique<FolderLink>();
    folderLinkOf(*link, tree()->treeSelection());
    plat::VariantClear(pFolderLink);
    const HRESULT hr = vyxdmobj_ObjectWriteToVariant(pFolderLink, reinterpret_cast<DmObj*>(link.get()));
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(link.get()));
    return SUCCEEDED(hr) ? S_OK : E_FAIL;
}

HRESULT DesktopControl::RefreshDesktopFolderList(VARIANT* pFolderList)
{
    if (currentLib == nullptr || !currentLib->loggedIn() || !tree() || tree()->treeSelection() == 0)
        return E_FAIL;
    if (pFolderList == nullptr)
        return refreshFromFolderLink(nullptr);
    auto link = std::make_unique<FolderLink>();
    DmObj* object = reinterpret_cast<DmObj*>(link.get());
    vyxdmobj_ObjectInitialize(object, currentLib->lib->login.hdr.libType, vyxDmObjTypeFolderLink, nullptr);
    if (FAILED(vyxdmobj_ObjectCreateFromVariant(object, pFolderList))) {
        vyxdmobj_ObjectFree(object);
        return E_FAIL;
    }
    const HRESULT hr = refreshFromFolderLink(link.get());
    vyxdmobj_ObjectFree(object);
    return hr;
}

HRESULT DesktopControl::PostStatusMsg(BSTR bstrMsg)
{
    std::string text = textOf(bstrMsg);
    if (text.size() > kStatusChars)
        text.resize(kStatusChars);
    if (window_ && window_->exists())
        setPaneText(0, text);
    if (!text.empty()) {
        statusHistory[static_cast<std::size_t>(statusHistoryNext)] = text;
        statusHistoryNext = (statusHistoryNext + 1) % statusHistorySize;
    }
    return S_OK;
}

HRESULT DesktopControl::GetLibraryCfgData(BSTR bstrLibName, VARIANT* pLibCfg, VARIANT* pClientCfg)
{
    DesktopLib* entry = findEntry(textOf(bstrLibName).c_str());
    if (entry == nullptr)
        return E_FAIL;
    if (pLibCfg) {
        plat::VariantClear(pLibCfg);
        vyxdmobj_ObjectWriteToVariant(pLibCfg, entry->libCfg);
    }
    if (pClientCfg) {
        plat::VariantClear(pClientCfg);
        vyxdmobj_ObjectWriteToVariant(pClientCfg, entry->clientCfg);
    }
    return S_OK;
}

HRESULT DesktopControl::GetLibraryViewData(BSTR bstrLibName, VARIANT* pViewCfg, VARIANT* pUserSort,
                                           VARIANT* pViewDisplayProps, LONG* pListViewWnd)
{
    DesktopLib* entry = findEntry(textOf(bstrLibName).c_str());
    if (entry == nullptr)
        return E_FAIL;
    if (pViewCfg == nullptr)
        return E_POINTER;
    plat::VariantClear(pViewCfg);
    auto* view = reinterpret_cast<ViewCfg*>(entry->listState.viewCfg);
    if (view->hdr.achName[0] == '\0')
        return E_FAIL;
    // The row count the user asked for goes with the view.
    view->lValue4 = rowLimit(entry);
    vyxdmobj_ObjectWriteToVariant(pViewCfg, reinterpret_cast<DmObj*>(view));
    if (pUserSort == nullptr)
        return E_POINTER;
    plat::VariantClear(pUserSort);
    writeRecordBytes(pUserSort, &entry->listState.userSort, sizeof entry->listState.userSort);
    if (pViewDisplayProps == nullptr)
        return E_POINTER;
    plat::VariantClear(pViewDisplayProps);
    writeRecordBytes(pViewDisplayProps, &entry->listState.display, sizeof entry->listState.display);
    if (pListViewWnd)
        *pListViewWnd = static_cast<LONG>(window_->controlHandle(kDocList).id);
    return S_OK;
}

HRESULT DesktopControl::HighlightDesktopDocList(VARIANT* pDocIdList, INT* piNumHighlighted)
{
    if (pDocIdList == nullptr || piNumHighlighted == nullptr)
        return E_POINTER;
    if (currentLib == nullptr) {
        *piNumHighlighted = 0;
        return S_OK;
    }
    utlVyxList ids{};
    if (FAILED(vyxdmobj_DocIdListCreateFromVariant(&ids, pDocIdList)))
        return E_FAIL;
    plat::Control* list = window_->control(kDocList);
    INT found = 0;
    const auto* wanted = static_cast<const DocId*>(ids.pArray.get());
    for (DWORD i = 0; list && i < ids.dwNumInList; ++i) {
        for (int row = 0; row < list->itemCount(); ++row) {
            DocId id{};
            if (!listDocId(*currentLib, row, id))
                continue;
            if (vyxdmobj_DocIdsAreSame(&id, &wanted[i])) {
                list->setItemSelected(row, true);
                ++found;
                break;
            }
        }
    }
    vyxdmobj_DocIdListFree(&ids);
    *piNumHighlighted = found;
    return S_OK;
}

} // namespace qandsk
