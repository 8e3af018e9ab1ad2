// client/desktop/dispatch.cpp — the members of IVyxDmsDesktop that read and
// show libraries, documents, folders and status texts for other programs,
// and the entry of the document selection; and the routing of the control
// window's and its children's messages (the table at the end of the file).

#include "client/desktop/desktop.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docid.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "interfaces/vyxdmsresults.h"
#include "library/libmg.h"
#include "platform/bstr.h"
#include "platform/bytearray.h"
#include "platform/tracelog.h"
#include "platform/variant.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace qandsk {
namespace {

constexpr std::size_t kStatusChars = 256;
constexpr std::size_t kHelpNameChars = 511;
constexpr std::size_t kFilterChars = 260;
constexpr DWORD kSelectNeedsLibrary = 0x200;
constexpr INT kDocListIds = 0;
constexpr INT kDocListResults = 1;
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
    if (entry == nullptr || (iDocListType != kDocListIds && iDocListType != kDocListResults))
        return S_OK;
    utlVyxList parents{};
    const bool haveParent = pParentIdList && SUCCEEDED(vyxdmobj_DocIdListCreateFromVariant(&parents, pParentIdList)) &&
                            parents.dwNumInList > 0;
    const DocId* parent = haveParent ? static_cast<const DocId*>(parents.pArray.get()) : nullptr;
    const std::string component = textOf(pComponentCfgName);
    const char* componentName = component.empty() ? nullptr : component.c_str();
    if (iDocListType == kDocListIds) {
        utlVyxList ids{};
        vyxdmobj_DocIdListCreateFromVariant(&ids, pDocList);
        vyxdoclistview_GetDocIds(&ids, &entry->listState, iFlags, parent, iChildType, componentName);
        plat::VariantClear(pDocList);
        vyxdmobj_DocIdListWriteToVariant(pDocList, &ids);
        vyxdmobj_DocIdListFree(&ids);
    } else {
        DocSearchResults results{};
        vyxdmobj_DocSearchResultsCreateFromVariant(&results, pDocList);
        if (SUCCEEDED(vyxdoclistview_GetDocIdResults(&results, &entry->listState, iFlags, parent, iChildType,
                                                     componentName))) {
            plat::VariantClear(pDocList);
            vyxdmobj_DocSearchResultsWriteToVariant(pDocList, &results);
        }
        vyxdmobj_DocSearchResultsFree(&results);
    }
    vyxdmobj_DocIdListFree(&parents);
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
    // A read again whose server was not reached is the caller's to know:
    // the command that asked for it goes no further.
    const HRESULT read = refreshDocList(currentLib, haveIds ? &ids : nullptr, iFlags);
    if (haveIds)
        vyxdmobj_DocIdListFree(&ids);
    return serverNotReached(read) ? read : S_OK;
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
    // The selected folder node's folder entry; nothing for other nodes.
    utlVyxList folders{};
    const TreeNode* selected = tree() ? node(tree()->treeSelection()) : nullptr;
    const bool folder = selected && selected->kind == kNodeFolder;
    vyxdmobj_DesktopFolderListCreate(&folders, folder ? 1 : 0);
    if (folder && folders.pArray.get())
        std::memcpy(folders.pArray.get(), &selected->folder, sizeof selected->folder);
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
    // Right after a login the desktop is still reading the library's
    // configurations, and a call from another program (an office add-in
    // that waited for the login) is answered between those reads: the
    // records it holds then are empty, and a caller given them found no
    // integration or exchange configuration. It is told to read them from
    // the cache instead.
    if (entry->loggedIn() && !entry->configurationRead)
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
    const INT found = selectRowsOf(*currentLib, static_cast<const DocId*>(ids.pArray.get()), ids.dwNumInList);
    vyxdmobj_DocIdListFree(&ids);
    *piNumHighlighted = found;
    return S_OK;
}

} // namespace qandsk

// ---- Message routing -----------------------------------------------------------------------------
//
// The routes of the control window (map 0) and of its children, each map's
// routes in the order they are tested. Notifications of maps 0 and 208 are
// told apart by sender and code, those of the other maps by the code alone.
// A part of the control that answers a message of a child adds its route
// here, in its place in that map's order.

namespace qandsk {
namespace {

using DesktopRouteHandler = void (*)(DesktopControl&, RouteCall&);

struct DesktopRoute {
    int map;
    UINT message;
    int from;      // wm::kNotify of maps 0 and 208, wm::kCommand of 215: the sender; 0 any
    int code;      // wm::kNotify: the code; wm::kCommand of 215: the command code
    int firstId;   // wm::kCommand of the rebars: the command ids; 0 any
    int lastId;
    DesktopRouteHandler handler;
};

RouteNotify& notifyOf(const RouteCall& call)
{
    return *reinterpret_cast<RouteNotify*>(call.lParam);
}

int commandIdOf(const RouteCall& call)
{
    return static_cast<int>(call.wParam & 0xFFFF);
}

// ---- Handlers of the control window (map 0)

void routeSetFocus(DesktopControl& d, RouteCall&) { d.restoreFocus(); }
void routeCreate(DesktopControl& d, RouteCall&) { d.startUp(); }
void routeDestroy(DesktopControl& d, RouteCall&) { d.close(); }
void routeEraseBackground(DesktopControl&, RouteCall& call) { call.result = 1; }   // the children cover it

// Accelerators: bits 8 to 10 choose the toolbar, the low byte the button.
void routeAccelerator(DesktopControl& d, RouteCall& call)
{
    const int id = commandIdOf(call);
    d.toolbarCommand((id >> 8) & 0x7, id & 0xFF);
}

void routeRunCommand(DesktopControl& d, RouteCall& call)
{
    d.runPostedCommand(static_cast<LONG>(call.wParam), HWND{static_cast<std::uint32_t>(call.lParam)}, false);
}

void routeRunOtherCommand(DesktopControl& d, RouteCall& call)
{
    d.runPostedCommand(static_cast<LONG>(call.wParam), HWND{static_cast<std::uint32_t>(call.lParam)}, true);
}

void routeSetBusy(DesktopControl& d, RouteCall& call)
{
    if (call.wParam != 0)
        d.commandBusy = true;
    else
        d.endCommandBusy();
}
void routeDropDownMenu(DesktopControl& d, RouteCall& call) { d.showDropDownMenu(static_cast<int>(call.wParam)); }

// The rebar goes on with its own drag once the flag is set.
void routeBandDragBegins(DesktopControl& d, RouteCall& call)
{
    d.bandDragging = true;
    call.handled = false;
}

void routeBandDragEnds(DesktopControl& d, RouteCall&) { d.bandDragging = false; }

// The window takes the drops itself (its drop target is the window's own):
// there is no further interface to hand out.
void routeRebarObject(DesktopControl&, RouteCall& call) { call.result = 0; }

void routeMainToolbarDraw(DesktopControl&, RouteCall& call)
{
    RouteNotify& n = notifyOf(call);
    call.result = static_cast<LRESULT>(mainToolbarDraw(n.drawStage, n.itemState, &n.textColour));
}

// A drop-down button: its menu opens once the button's own processing is done.
void routeMainToolbarDropDown(DesktopControl& d, RouteCall& call)
{
    plat::postMessage(d.hwnd(), kDropDownMessage, static_cast<WPARAM>(notifyOf(call).item & 0xFF));
}

void routeTreeSelectionChanged(DesktopControl& d, RouteCall& call)
{
    const RouteNotify& n = notifyOf(call);
    d.onTreeSelectionChanged(n.treeItem, n.cause == plat::ControlEvent::kByKeyboard);
}

void routeTreeItemDeleted(DesktopControl& d, RouteCall& call) { d.treeNodes.erase(notifyOf(call).treeItem); }

void routeTreeItemExpanding(DesktopControl& d, RouteCall& call)
{
    const RouteNotify& n = notifyOf(call);
    if (n.on)
        d.onTreeExpanding(n.treeItem);
}

// The node under the pointer becomes the selected one, and the tree's
// context menu opens where the click was.
void routeTreeRightClick(DesktopControl& d, RouteCall& call)
{
    const RouteNotify& n = notifyOf(call);
    plat::Control* tree = d.tree();
    if (tree == nullptr)
        return;
    if (n.treeItem)
        tree->selectTreeItem(n.treeItem);
    const plat::Rect at = d.controlScreenRect(kTree);
    int x = at.x + n.x;
    int y = at.y + n.y;
    if (n.x < 0 || n.y < 0)
        plat::cursorPosition(&x, &y);
    RouteCall menu{kTree, wm::kContextMenu, static_cast<WPARAM>(tree->handle().id), packPoint(x, y)};
    d.route(menu);
}

void routeTreeTip(DesktopControl& d, RouteCall& call)
{
    RouteNotify& n = notifyOf(call);
    n.text = d.nodeTip(n.treeItem);
}

// Handled elsewhere or not at all in this window model: the message goes on
// to the child's own behaviour. Dragging tree nodes inside the desktop (its
// start, tracking and end) has no handler yet.
void routeToChild(DesktopControl&, RouteCall& call) { call.handled = false; }

// ---- Handlers of the children

// A mouse move over the main rebar while a band is dragged moves the border
// between the tree and the list along their row, never to another row.
void routeRebarMouseMove(DesktopControl& d, RouteCall& call)
{
    if (!d.bandDragging) {
        call.handled = false;   // no tree drag to follow
        return;
    }
    d.onBarDragged(kListBorder, static_cast<int>(static_cast<LPARAM>(call.wParam)));
}

void routeRebarTimer(DesktopControl& d, RouteCall& call)
{
    if (call.wParam == kTreeTimer)
        d.onTreeTimer();
    else if (call.wParam == kDropStepTimer)
        d.dropStep();
    else
        call.handled = false;
}

// A toolbar button's command: lParam names the toolbar.
void routeToolbarButton(DesktopControl& d, RouteCall& call)
{
    int kind = 0;
    switch (static_cast<int>(call.lParam)) {
    case kMainToolbar: kind = 1; break;
    case kLibraryToolbar: kind = 2; break;
    case kLowerToolbar: kind = 3; break;
    case kListToolbar: kind = 4; break;
    default: break;
    }
    d.toolbarCommand(kind, commandIdOf(call) - kToolbarFirstCommand);
}

void routeListToolbarButton(DesktopControl& d, RouteCall& call)
{
    d.toolbarCommand(4, commandIdOf(call) - kToolbarFirstCommand);
}

// A tip of a library or lower toolbar button: its entry's label.
void routeToolbarTip(DesktopControl& d, RouteCall& call)
{
    RouteNotify& n = notifyOf(call);
    const MenuCfg* items = d.menu(call.map == kLowerToolbar ? kMenuLower : kMenuLibrary);
    const int index = n.item & 0xFF;
    if (items && index < std::min<int>(items->lEntryCount, static_cast<int>(kMenuEntryCount)))
        n.text = std::string(items->entries[index].achText,
                             strnlen(items->entries[index].achText, sizeof items->entries[index].achText));
}

void routeListToolbarTip(DesktopControl&, RouteCall& call)
{
    constexpr std::size_t kListTipChars = 99;
    notifyOf(call).text = messageText(msg::kRefreshTip).substr(0, kListTipChars);
}

void routeTreeContextMenu(DesktopControl& d, RouteCall& call) { d.showTreeContextMenu(call.lParam); }
void routeListContextMenu(DesktopControl& d, RouteCall& call) { d.showListContextMenu(call.lParam); }

// Focus memory; the child sees the loss of the focus too.
void routeFocusMemory(DesktopControl& d, RouteCall& call)
{
    // lParam: the control that lost it, where a child's buttons are controls of their own.
    d.noteFocusLeft(call.lParam ? static_cast<int>(call.lParam) : call.map, HWND{static_cast<std::uint32_t>(call.wParam)});
    call.handled = false;
}

void routeRowLimitLeft(DesktopControl& d, RouteCall& call)
{
    if (d.currentLib)
        d.onRowLimitLeft(*d.currentLib);
    routeFocusMemory(d, call);
}

void routeRightPaneSized(DesktopControl& d, RouteCall&) { d.relayOut(); }

// The document list's notifications, as its view reports them.
void routeDocList(DesktopControl& d, RouteCall& call)
{
    const RouteNotify& n = notifyOf(call);
    plat::ControlEvent event{kDocList, plat::ControlEvent::kSelectionChanged, n.item};
    event.on = n.on;
    event.cause = n.cause;
    switch (n.code) {
    case nm::kDoubleClick: event.kind = plat::ControlEvent::kDoubleClicked; break;
    case nm::kListColumnClick: event.kind = plat::ControlEvent::kColumnClicked; break;
    case nm::kListBeginDrag: event.kind = plat::ControlEvent::kBeginDrag; break;
    default: break;
    }
    if (!d.onDocListEvent(event))
        call.handled = false;
}

// A press of the left button on the list, at (x, y) of its rows: a click
// on a row's box opens or closes the row instead of selecting.
void routeDocListPress(DesktopControl& d, RouteCall& call)
{
    plat::ControlEvent event{kDocList, plat::ControlEvent::kMouseDown, -1};
    event.x = static_cast<std::int16_t>(call.lParam & 0xFFFF);
    event.y = static_cast<std::int16_t>((call.lParam >> 16) & 0xFFFF);
    event.keys = static_cast<UINT>(call.wParam);
    if (!d.onDocListEvent(event))
        call.handled = false;
}

// The view reports a change of the selection after it happened: the rules
// of the list run with that report; a change asked for beforehand is let be.
void routeDocListChanging(DesktopControl&, RouteCall& call) { call.result = 0; }

void routeDocListCell(DesktopControl& d, RouteCall& call)
{
    RouteNotify& n = notifyOf(call);
    plat::VirtualCell cell;
    d.docListCell(n.item, n.column, cell);
    n.text = cell.text;
}

void routeViewChosen(DesktopControl& d, RouteCall&)
{
    if (d.currentLib)
        d.applyChosenView(*d.currentLib, true);
}

void routeStatusPane(DesktopControl& d, RouteCall& call) { d.onPaneClicked(static_cast<int>(call.wParam)); }
void routePopupListLeft(DesktopControl& d, RouteCall&) { plat::postMessage(d.hwnd(), kClosePopupMessage); }
void routePopupListChoice(DesktopControl& d, RouteCall&) { d.choosePopupLine(); }

constexpr UINT kRouteRunCommand = kCommandMessage;
constexpr UINT kRouteRunOtherCommand = kOtherCommandMessage;
constexpr int kRouteFirstCommand = kToolbarFirstCommand;
constexpr int kRouteLastCommand = kToolbarLastCommand;

// clang-format off
constexpr DesktopRoute kDesktopRoutes[] = {
    // The control window.
    {0, wm::kSetFocus, 0, 0, 0, 0, routeSetFocus},
    {0, wm::kCreate, 0, 0, 0, 0, routeCreate},
    {0, wm::kDestroy, 0, 0, 0, 0, routeDestroy},
    {0, wm::kEraseBackground, 0, 0, 0, 0, routeEraseBackground},
    {0, wm::kCommand, 0, 0, 0, 0, routeAccelerator},
    {0, kRouteRunCommand, 0, 0, 0, 0, routeRunCommand},
    {0, kRouteRunOtherCommand, 0, 0, 0, 0, routeRunOtherCommand},
    {0, kSetBusyMessage, 0, 0, 0, 0, routeSetBusy},
    {0, kDropDownMessage, 0, 0, 0, 0, routeDropDownMenu},
    {0, wm::kNotify, kOuterRebar, nm::kRebarBeginDrag, 0, 0, routeBandDragBegins},
    {0, wm::kNotify, kOuterRebar, nm::kRebarEndDrag, 0, 0, routeBandDragEnds},
    {0, wm::kNotify, kOuterRebar, nm::kRebarGetObject, 0, 0, routeRebarObject},
    {0, wm::kNotify, kMainToolbar, nm::kCustomDraw, 0, 0, routeMainToolbarDraw},
    {0, wm::kNotify, kMainToolbar, nm::kToolbarDropDown, 0, 0, routeMainToolbarDropDown},
    {0, wm::kNotify, kTree, nm::kTreeSelChanged, 0, 0, routeTreeSelectionChanged},
    {0, wm::kNotify, kTree, nm::kTreeDeleteItem, 0, 0, routeTreeItemDeleted},
    {0, wm::kNotify, kTree, nm::kTreeItemExpanding, 0, 0, routeTreeItemExpanding},
    {0, wm::kNotify, kTree, nm::kRightClick, 0, 0, routeTreeRightClick},
    {0, wm::kNotify, kTree, nm::kTreeBeginDrag, 0, 0, routeToChild},          // node drags: see DesktopWindow::onEvent
    {0, wm::kNotify, kTree, nm::kTreeGetInfoTip, 0, 0, routeTreeTip},
    // The main rebar: band drag, tree drag, the tree's timer, toolbar buttons.
    {kOuterRebar, wm::kMouseMove, 0, 0, 0, 0, routeRebarMouseMove},
    {kOuterRebar, wm::kLButtonUp, 0, 0, 0, 0, routeToChild},                  // node drags: see DesktopWindow::onEvent
    {kOuterRebar, wm::kTimer, 0, 0, 0, 0, routeRebarTimer},
    {kOuterRebar, wm::kCommand, 0, 0, kRouteFirstCommand, kRouteLastCommand, routeToolbarButton},
    {kLibraryToolbar, wm::kNotify, 0, nm::kTipGetDispInfo, 0, 0, routeToolbarTip},
    // The tree.
    {kTree, wm::kContextMenu, 0, 0, 0, 0, routeTreeContextMenu},
    {kTree, wm::kKillFocus, 0, 0, 0, 0, routeFocusMemory},
    {kTree, wm::kNotify, 0, nm::kTipShow, 0, 0, routeToChild},                // the view places the tip
    // The right pane and the document list's notifications.
    {kRightPane, wm::kSize, 0, 0, 0, 0, routeRightPaneSized},
    {kRightPane, wm::kNotify, kDocList, nm::kDoubleClick, 0, 0, routeDocList},
    {kRightPane, wm::kNotify, kDocList, nm::kListItemChanging, 0, 0, routeDocListChanging},
    {kRightPane, wm::kNotify, kDocList, nm::kListItemChanged, 0, 0, routeDocList},
    {kRightPane, wm::kNotify, kDocList, nm::kListColumnClick, 0, 0, routeDocList},
    {kRightPane, wm::kNotify, kDocList, nm::kListGetDispInfo, 0, 0, routeDocListCell},
    {kRightPane, wm::kNotify, kDocList, nm::kListBeginDrag, 0, 0, routeDocList},
    {kRightPane, wm::kNotify, kDocList, nm::kCustomDraw, 0, 0, routeToChild},   // the view draws the rows
    // The list rebar, the list bar and the list toolbar.
    {kInnerRebar, wm::kCommand, 0, 0, kRouteFirstCommand, kRouteLastCommand, routeListToolbarButton},
    {kViewBox, wm::kCommand, kViewCombo, nm::kComboSelChange, 0, 0, routeViewChosen},
    {kViewCombo, wm::kKillFocus, 0, 0, 0, 0, routeFocusMemory},
    {kRowEdit, wm::kKillFocus, 0, 0, 0, 0, routeRowLimitLeft},
    {kListToolbar, wm::kNotify, 0, nm::kTipGetDispInfo, 0, 0, routeListToolbarTip},
    // The document list.
    {kDocList, wm::kContextMenu, 0, 0, 0, 0, routeListContextMenu},
    {kDocList, wm::kSetFocus, 0, 0, 0, 0, routeToChild},                      // the view keeps its focus row
    {kDocList, wm::kLButtonDown, 0, 0, 0, 0, routeDocListPress},
    {kDocList, wm::kNotify, 0, nm::kTipShow, 0, 0, routeToChild},
    {kDocList, wm::kKillFocus, 0, 0, 0, 0, routeFocusMemory},
    // The status bar, the lower toolbar and the status bar's pop-up list.
    {kStatusBar, wm::kLButtonDown, 0, 0, 0, 0, routeToChild},                 // the view shows the press
    {kStatusBar, wm::kLButtonUp, 0, 0, 0, 0, routeStatusPane},
    {kStatusBar, wm::kMouseMove, 0, 0, 0, 0, routeToChild},
    {kLowerToolbar, wm::kKillFocus, 0, 0, 0, 0, routeFocusMemory},
    {kLowerToolbar, wm::kNotify, 0, nm::kTipGetDispInfo, 0, 0, routeToolbarTip},
    {kPopupList, wm::kKillFocus, 0, 0, 0, 0, routePopupListLeft},
    {kPopupList, wm::kKeyDown, 0, 0, 0, 0, routeToChild},                     // the list takes its keys
    {kPopupList, wm::kLButtonUp, 0, 0, 0, 0, routePopupListChoice},
};
// clang-format on

bool routeMatches(const DesktopRoute& r, const RouteCall& call)
{
    if (r.map != call.map || r.message != call.message)
        return false;
    if (call.message == wm::kNotify) {
        if (call.lParam == 0)
            return false;
        const RouteNotify& n = notifyOf(call);
        return (r.from == 0 || r.from == n.from) && r.code == n.code;
    }
    if (call.message == wm::kCommand) {
        const int id = commandIdOf(call);
        const int code = static_cast<int>((call.wParam >> 16) & 0xFFFF);
        return (r.firstId == 0 || (id >= r.firstId && id <= r.lastId)) && (r.from == 0 || r.from == id) &&
               (r.code == 0 || r.code == code);
    }
    return true;
}

// The map of a child whose buttons are controls of their own here.
int routeMapOfControl(int id)
{
    if (id >= statusPaneId(0) && id < statusPaneId(kStatusPaneCount))
        return kStatusBar;
    const int menu = id / 256 - 1;
    if (id >= 256 && menu < kMenuCount && (id % 256) < static_cast<int>(kMenuEntryCount)) {
        constexpr int kToolbarOfMenu[kMenuCount] = {kMainToolbar, kLibraryToolbar, kLowerToolbar, kListToolbar};
        return kToolbarOfMenu[menu];
    }
    return id;
}

} // namespace

bool DesktopControl::route(RouteCall& call)
{
    call.handled = false;
    for (const DesktopRoute& r : kDesktopRoutes) {
        if (!routeMatches(r, call))
            continue;
        call.handled = true;
        r.handler(*this, call);
        if (call.handled)
            return true;
    }
    return false;
}

LRESULT DesktopControl::notify(int map, RouteNotify& what, bool* handled)
{
    RouteCall call{map, wm::kNotify, static_cast<WPARAM>(what.from), reinterpret_cast<LPARAM>(&what)};
    const bool kept = route(call);
    if (handled)
        *handled = kept;
    return call.result;
}

// The view's events become the messages the subclassed children would see.
bool DesktopControl::routeViewEvent(const plat::ControlEvent& e)
{
    using Event = plat::ControlEvent;
    const int id = e.controlId;
    RouteNotify n;
    n.from = id;
    n.treeItem = e.treeItem;
    n.item = e.item;
    n.on = e.on;
    n.cause = e.cause;
    n.x = e.x;
    n.y = e.y;
    n.event = &e;
    auto notifyMap = [&](int map, int from, int code) {
        n.from = from;
        n.code = code;
        bool kept = false;
        notify(map, n, &kept);
        return kept;
    };
    auto send = [&](int map, UINT message, WPARAM wParam, LPARAM lParam) {
        RouteCall call{map, message, wParam, lParam};
        return route(call);
    };
    // A point of a control for a context menu: where the view saw the click
    // or shows the selected row; the pointer's position when it did not say.
    auto contextPoint = [&]() {
        const plat::Rect at = controlScreenRect(id);
        if (e.x >= 0 && e.y >= 0)
            return packPoint(at.x + e.x, at.y + e.y);
        if (e.cause == Event::kByKeyboard)
            return kKeyboardPoint;
        int x = 0;
        int y = 0;
        plat::cursorPosition(&x, &y);
        return packPoint(x, y);
    };

    if (e.kind == Event::kFocusLost)
        return send(routeMapOfControl(id), wm::kKillFocus, window_->controlHandle(window_->focus()).id, id);
    if (e.kind == Event::kFocusGained)
        return send(routeMapOfControl(id), wm::kSetFocus, 0, 0);
    switch (id) {
    case kTree:
        switch (e.kind) {
        case Event::kSelectionChanged: return notifyMap(0, kTree, nm::kTreeSelChanged);
        case Event::kExpanding: return notifyMap(0, kTree, nm::kTreeItemExpanding);
        case Event::kBeginDrag: return notifyMap(0, kTree, nm::kTreeBeginDrag);
        case Event::kDragOver: return send(kOuterRebar, wm::kMouseMove, 0, 0);
        case Event::kDrop: return send(kOuterRebar, wm::kLButtonUp, 0, 0);
        case Event::kRightClicked:
            if (e.cause == Event::kByKeyboard)
                return send(kTree, wm::kContextMenu, tree()->handle().id, contextPoint());
            return notifyMap(0, kTree, nm::kRightClick);
        default: return false;
        }
    case kDocList:
        switch (e.kind) {
        case Event::kSelectionChanged: return notifyMap(kRightPane, kDocList, nm::kListItemChanged);
        case Event::kColumnClicked: return notifyMap(kRightPane, kDocList, nm::kListColumnClick);
        case Event::kDoubleClicked: return notifyMap(kRightPane, kDocList, nm::kDoubleClick);
        case Event::kBeginDrag: return notifyMap(kRightPane, kDocList, nm::kListBeginDrag);
        case Event::kRightClicked:
            return send(kDocList, wm::kContextMenu, window_->controlHandle(kDocList).id, contextPoint());
        case Event::kMouseDown:
            return send(kDocList, wm::kLButtonDown, e.keys,
                        static_cast<LPARAM>((static_cast<std::uint32_t>(e.y & 0xFFFF) << 16) | (e.x & 0xFFFF)));
        default: return false;
        }
    case kViewCombo:
        return e.kind == Event::kSelectionChanged &&
               send(kViewBox, wm::kCommand, static_cast<WPARAM>(kViewCombo | (nm::kComboSelChange << 16)), 0);
    case kPopupList:
        return e.kind == Event::kDoubleClicked && send(kPopupList, wm::kLButtonUp, 0, 0);
    case kListBorder:
        // The border between the tree and the list is a band border of the
        // main rebar: a drag of it begins, moves and ends.
        if (e.kind != Event::kValueChanged)
            return false;
        notifyMap(0, kOuterRebar, nm::kRebarBeginDrag);
        send(kOuterRebar, wm::kMouseMove, static_cast<WPARAM>(static_cast<LPARAM>(e.item)), 0);
        notifyMap(0, kOuterRebar, nm::kRebarEndDrag);
        return true;
    case kSplitter:
        // The splitter is no subclassed child: it does its own work.
        if (e.kind == Event::kValueChanged)
            return onBarDragged(kSplitter, e.item);
        if (e.kind == Event::kDoubleClicked) {
            centreSplitter();
            return true;
        }
        return false;
    default:
        break;
    }
    if (e.kind != Event::kClicked)
        return false;
    const int map = routeMapOfControl(id);
    const int index = id % 256;
    switch (map) {
    case kStatusBar: return send(kStatusBar, wm::kLButtonUp, static_cast<WPARAM>(id - kStatusPaneBase), 0);
    case kMainToolbar:
        n.item = id;
        return notifyMap(0, kMainToolbar, nm::kToolbarDropDown);
    case kLibraryToolbar:
    case kLowerToolbar:
        return send(kOuterRebar, wm::kCommand, static_cast<WPARAM>(kToolbarFirstCommand + index), map);
    case kListToolbar:
        return send(kInnerRebar, wm::kCommand, static_cast<WPARAM>(kToolbarFirstCommand + index), map);
    default: return false;
    }
}

// ---- Focus memory --------------------------------------------------------------------------------

namespace {

// The top-level window of a window or control: a control's window.
HWND focusTopLevelOf(HWND handle)
{
    if (const plat::Control* c = plat::controlFromHandle(handle))
        return c->window().handle();
    return handle;
}

} // namespace

void DesktopControl::noteFocusLeft(int child, HWND receiving)
{
    const HWND losing = window_->controlHandle(child);
    // Found once for the control's window (a new window of a page loaded
    // again has a handle of its own).
    if (!topLevelWindow || !plat::isWindow(topLevelWindow))
        topLevelWindow = focusTopLevelOf(losing);
    lastFocusChild = focusTopLevelOf(receiving) == topLevelWindow ? HWND{} : losing;
}

void DesktopControl::restoreFocus()
{
    int id = kTree;
    if (const plat::Control* c = plat::controlFromHandle(lastFocusChild); c && &c->window() == window_.get())
        id = c->id();
    window_->setFocus(id);
}

// ---- The control window's messages ---------------------------------------------------------------

void DesktopWindow::onCreate()
{
    RouteCall call{0, wm::kCreate};
    control_.route(call);
}

void DesktopWindow::onDestroy()
{
    RouteCall call{0, wm::kDestroy};
    control_.route(call);
}

DesktopWindow::Handling::~Handling()
{
    if (--window.handling_ == 0 && std::exchange(window.closeWaiting_, false) && window.exists())
        plat::postMessage(window.handle(), plat::WM_CLOSE);
}

void DesktopWindow::onClose()
{
    if (handling_ > 0) {
        closeWaiting_ = true;
        return;
    }
    Window::onClose();
}

void DesktopWindow::onEvent(const plat::ControlEvent& event)
{
    const Handling handling(*this);
    // A drag of tree nodes is followed by the drag code itself (the model's
    // drag events carry no message of their own to route).
    if (control_.onTreeDragEvent(event) || control_.routeViewEvent(event))
        return;
    // The children's own behaviour: the up-down writes its number into its
    // buddy, the edit of the row limit.
    if (event.controlId == kRowSpin && event.kind == plat::ControlEvent::kValueChanged) {
        if (plat::Control* edit = control(kRowEdit))
            edit->setText(std::to_string(event.item));
        return;
    }
    if (event.kind == plat::ControlEvent::kClicked)
        return;   // a button no route keeps does nothing
    Window::onEvent(event);
}

void DesktopWindow::onCommand(UINT id)
{
    const Handling handling(*this);
    RouteCall call{0, wm::kCommand, static_cast<WPARAM>(id)};
    if (!control_.route(call))
        Window::onCommand(id);
}

void DesktopWindow::onTimer(UINT id)
{
    const Handling handling(*this);
    RouteCall call{kOuterRebar, wm::kTimer, static_cast<WPARAM>(id)};
    if (!control_.route(call))
        Window::onTimer(id);
}

LRESULT DesktopWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const Handling handling(*this);
    // The control's own plumbing, before the routing.
    if (message == kInvokeMessage) {
        control_.runForwardedCall(*reinterpret_cast<DesktopControl::ForwardedCall*>(lParam));
        return 0;
    }
    if (message == kClosePopupMessage) {
        if (focus() != kPopupList)
            control_.closePopup();
        return 0;
    }
    if (message == kRouteMessage) {
        if (lParam == 0)
            return 0;
        auto& call = *reinterpret_cast<RouteCall*>(lParam);
        control_.route(call);
        return call.result;
    }
    RouteCall call{0, message, wParam, lParam};
    if (control_.route(call))
        return call.result;
    return Window::onMessage(message, wParam, lParam);
}

} // namespace qandsk
