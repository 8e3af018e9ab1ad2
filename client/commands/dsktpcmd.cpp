// client/commands/dsktpcmd.cpp — desktop access: the running desktop control
// found in the running-object table for each call and released again, the
// library and configuration lookups every command needs, the refresh of the
// desktop's lists after a command, and the recent-documents list.

#include "client/commands/clcmdinternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/textutil.h"
#include "library/cache/vyxcache.h"
#include "platform/bstr.h"
#include "platform/rot.h"
#include "platform/variant.h"
#include "platform/viewservices.h"

#include <algorithm>
#include <string>

using namespace clcmd;

namespace {

constexpr UINT kTooFewLibrariesText = 10127;
constexpr UINT kTooManyLibrariesText = 10128;
constexpr UINT kLibraryCaption = 101;
constexpr const char* kLibraryCfgName = "Library Configuration";
constexpr std::size_t kClientCfgFolderSize = 256;
constexpr std::size_t kClientCfgViewFolder = 1364;
constexpr std::size_t kClientCfgCopyFolder = 1624;
constexpr std::size_t kClientCfgCheckoutFolder = 1884;
constexpr DWORD kClientCfgRecentDocs = 0x2;   // word at 6020
constexpr std::size_t kFilterChars = 511;
constexpr LONG kSelectionFromFiles = 4;
constexpr int kRefreshEverything = 17;   // 0x11
constexpr int kRefreshRows = 33;         // 0x21

// The caller's desktop, or the running one looked up for this call.
class DesktopRef {
public:
    explicit DesktopRef(IVyxDmsDesktop* given) noexcept : desktop_(given)
    {
        if (!desktop_ && vyxdsktpcmd_getDesktop(&desktop_) == S_OK)
            owned_ = true;
    }
    ~DesktopRef()
    {
        if (owned_ && desktop_)
            desktop_->Release();
    }
    DesktopRef(const DesktopRef&) = delete;
    DesktopRef& operator=(const DesktopRef&) = delete;
    IVyxDmsDesktop* operator->() const noexcept { return desktop_; }
    IVyxDmsDesktop* get() const noexcept { return desktop_; }
    explicit operator bool() const noexcept { return desktop_ != nullptr; }

private:
    IVyxDmsDesktop* desktop_ = nullptr;
    bool owned_ = false;
};

void copyBstr(char* buffer, DWORD size, const plat::Bstr& text)
{
    if (buffer && size > 0 && text.length() > 0)
        vyxutil_utlSafeStrcpy(buffer, size, text.utf8().c_str());
}

// Expands %NAME% in the three folders of a client configuration, each
// within its own field.
void expandClientFolders(DmObj* clientCfg)
{
    if (!clientCfg)
        return;
    for (std::size_t offset : {kClientCfgViewFolder, kClientCfgCopyFolder, kClientCfgCheckoutFolder})
        vyxutil_utlExpandEnvVariablesInString(textAt(clientCfg, offset), kClientCfgFolderSize);
}

// The item id that makes two recent documents the same document.
std::string recentKey(const DocId& id)
{
    if (id.lLibType == vyxLibTypeBrixomDS)
        return fieldText(&id, offsetof(DocId, id.brixom.achItemId), sizeof id.id.brixom.achItemId);
    if (id.lLibType == vyxLibTypeHoldfastMgr)
        return fieldText(&id, offsetof(DocId, id.holdfast.achItemId), sizeof id.id.holdfast.achItemId);
    return fieldText(&id, offsetof(DocId, id.velcor.achDocId), sizeof id.id.velcor.achDocId);
}

bool inList(const std::vector<DocId>& list, const DocId& id)
{
    const std::string key = recentKey(id);
    return std::any_of(list.begin(), list.end(),
                       [&](const DocId& other) { return equalsIgnoringCase(recentKey(other), key); });
}

} // namespace

namespace clcmd {

std::string documentName(const DocId& id)
{
    const std::string file(id.achFileName, strnlen(id.achFileName, sizeof id.achFileName));
    if (!file.empty())
        return file;
    char idText[128] = {}, version[32] = {};
    DocId copy = id;
    vyxdmobj_DocIdGetIdAndVersion(idText, sizeof idText, version, sizeof version, &copy);
    return idText;
}

int addResultRow(plat::Control* list, const std::vector<std::string>& cells, plat::WindowHandle window)
{
    if (!list || cells.empty())
        return -1;
    const int row = list->addItem(cells[0]);
    for (std::size_t c = 1; c < cells.size(); ++c)
        list->setItemText(row, static_cast<int>(c), cells[c]);
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const plat::Control::Column* column = list->column(static_cast<int>(c));
        SIZE extent{};
        const int text = window && plat::textExtent(window, cells[c], &extent)
                             ? static_cast<int>(extent.cx)
                             : static_cast<int>(cells[c].size()) * 8;
        const int wanted = text + 16;
        if (column && column->width < wanted)
            list->setColumnWidth(static_cast<int>(c), wanted);
    }
    return row;
}

// "doc;txt,pdf" becomes ".doc;.txt;.pdf": the text is cut at the first ";"
// of what is left, else at its first blank, else at its first ","; a token
// without a dot gets one in front.
std::string normaliseExtensionFilter(std::string_view filter)
{
    std::string rest(filter.substr(0, std::min(filter.size(), kFilterChars)));
    std::string out;
    while (!rest.empty()) {
        std::size_t cut = rest.find(';');
        if (cut == std::string::npos)
            cut = rest.find(' ');
        if (cut == std::string::npos)
            cut = rest.find(',');
        std::string token = rest.substr(0, cut);
        rest = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
        if (token.empty())
            continue;
        if (token.find('.') == std::string::npos)
            token.insert(token.begin(), '.');
        if (!out.empty())
            out += ';';
        out += token;
    }
    if (out.size() > kFilterChars)
        out.resize(kFilterChars);
    return out;
}

} // namespace clcmd

HRESULT vyxdsktpcmd_getDesktop(IVyxDmsDesktop** desktop)
{
    if (!desktop)
        return E_FAIL;
    *desktop = nullptr;
    IUnknown* object = nullptr;
    if (const HRESULT hr = plat::GetActiveObject(CLSID_VyxDmsDesktop, nullptr, &object); FAILED(hr) || !object)
        return FAILED(hr) ? hr : E_FAIL;
    HRESULT hr = object->QueryInterface(IID_IVyxDmsDesktop, reinterpret_cast<void**>(desktop));
    if (FAILED(hr)) {
        // A desktop of another process answers by name only.
        *desktop = nullptr;
        plat::IDispatch* byName = nullptr;
        if (SUCCEEDED(object->QueryInterface(plat::IID_IDispatch, reinterpret_cast<void**>(&byName))) && byName) {
            *desktop = desktopOverDispatch(byName);
            byName->Release();
            hr = S_OK;
        }
    }
    object->Release();
    return hr;
}

BOOL vyxdsktpcmd_desktopIsRunning()
{
    DesktopRef desktop(nullptr);
    VARIANT_BOOL ready = VARIANT_FALSE;
    return desktop && desktop->get_IsReady(&ready) == S_OK && ready == VARIANT_TRUE;
}

HRESULT vyxdsktpcmd_getDesktopWindow(HWND* window)
{
    DesktopRef desktop(nullptr);
    LONG handle = 0;
    if (!window || !desktop || desktop->get_hWnd(&handle) != S_OK)
        return E_FAIL;
    window->id = static_cast<std::uint32_t>(handle);
    return S_OK;
}

HRESULT vyxdsktpcmd_getDesktopServerNames(char* group, DWORD groupSize, char* cacheServer, DWORD cacheServerSize,
                                          char* soapServer, DWORD soapServerSize)
{
    if (!group || !cacheServer)
        return E_FAIL;
    DesktopRef desktop(nullptr);
    if (!desktop)
        return E_FAIL;
    plat::Bstr text;
    if (desktop->get_LibraryGroup(text.out()) == S_OK)
        copyBstr(group, groupSize, text);
    if (desktop->get_CacheServer(text.out()) == S_OK)
        copyBstr(cacheServer, cacheServerSize, text);
    if (soapServer && desktop->get_SOAPServerURL(text.out()) == S_OK)
        copyBstr(soapServer, soapServerSize, text);
    return S_OK;
}

HRESULT vyxdsktpcmd_setDesktop()
{
    return S_OK;
}

HRESULT vyxdsktpcmd_libraryGetClientLib(ClientLib* lib, const char* libraryName, IVyxDmsDesktop* given)
{
    if (!lib)
        return E_POINTER;
    std::memset(static_cast<void*>(lib), 0, sizeof *lib);
    DesktopRef desktop(given);
    if (!desktop)
        return E_FAIL;
    plat::Bstr name;
    if (libraryName)
        name = plat::Bstr::fromUtf8(libraryName);
    plat::Variant answer;
    if (desktop->GetClientLibrary(name.get(), &answer) != S_OK)
        return E_FAIL;
    if (vyxdmobj_ClientLibCreateFromVariant(lib, &answer) != S_OK) {
        std::memset(static_cast<void*>(lib), 0, sizeof *lib);
        return E_FAIL;
    }
    // A record from the desktop never carries a live driver.
    vyxdmobj_ClientLibReleaseDriver(lib);
    return S_OK;
}

HRESULT vyxdsktpcmd_librarySetClientLib(ClientLib* lib, BOOL makeActive, IVyxDmsDesktop* given)
{
    if (!lib)
        return E_POINTER;
    DesktopRef desktop(given);
    if (!desktop)
        return E_FAIL;
    plat::Variant record;
    if (vyxdmobj_ClientLibWriteToVariant(&record, lib) != S_OK)
        return E_FAIL;
    return desktop->SetClientLibrary(static_cast<const VARIANT&>(record), makeActive ? VARIANT_TRUE : VARIANT_FALSE) == S_OK ? S_OK : E_FAIL;
}

HRESULT vyxdsktpcmd_libraryGetList(utlVyxList* libraries, LONG mode, IVyxDmsDesktop* given)
{
    if (!libraries)
        return E_FAIL;
    vyxdmobj_ClientLibListFree(libraries);
    DesktopRef desktop(given);
    if (!desktop)
        return E_FAIL;
    plat::Variant answer;
    if (desktop->GetDesktopLibList(&answer, mode) != S_OK ||
        vyxdmobj_ClientLibListCreateFromVariant(libraries, &answer) != S_OK) {
        vyxdmobj_ClientLibListFree(libraries);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT vyxdsktpcmd_libraryGetValidatedList(utlVyxList* libraries, LONG mode, DWORD minimum, DWORD maximum,
                                            BOOL showMessages, IVyxDmsDesktop* given)
{
    DesktopRef desktop(given);
    if (const HRESULT hr = vyxdsktpcmd_libraryGetList(libraries, mode, desktop.get());
        hr != S_OK)
        return hr;
    const DWORD count = libraries->dwNumInList;
    if (count >= minimum && count <= maximum)
        return S_OK;
    if (showMessages == 1) {
        LONG handle = 0;
        HWND owner{};
        if (desktop && desktop->get_hWnd(&handle) == S_OK)
            owner.id = static_cast<std::uint32_t>(handle);
        if (count < minimum)
            vyxdmmsg_dialogsDisplayMsg(owner, resources(), plat::MB_ICONSTOP, kLibraryCaption, kTooFewLibrariesText,
                                       minimum);
        else
            vyxdmmsg_dialogsDisplayMsg(owner, resources(), plat::MB_ICONSTOP, kLibraryCaption, kTooManyLibrariesText,
                                       maximum, count);
    }
    vyxdmobj_ClientLibListFree(libraries);
    return E_FAIL;
}

BOOL vyxdsktpcmd_libraryIsDesktopSession(const ClientLib* lib, IVyxDmsDesktop* given)
{
    if (!lib)
        return 0;
    const LONG type = libraryType(lib);
    if (type != vyxLibTypeBrixomDS && type != vyxLibTypeHoldfastMgr)
        return 0;
    auto desktops = std::make_unique<ClientLib>();
    if (vyxdsktpcmd_libraryGetClientLib(desktops.get(), lib->session.hdr.achName, given) != S_OK)
        return 0;
    const ClientLib& theirs = *desktops;
    bool same = isLoggedIn(lib) && isLoggedIn(&theirs) && libraryType(&theirs) == type;
    if (same && type == vyxLibTypeBrixomDS)
        same = std::strcmp(lib->session.brixom.achUser, theirs.session.brixom.achUser) == 0 &&
               std::strcmp(lib->session.brixom.achGroup, theirs.session.brixom.achGroup) == 0;
    if (same && type == vyxLibTypeHoldfastMgr)
        same = std::strcmp(lib->session.holdfast.achUser, theirs.session.holdfast.achUser) == 0 &&
               std::strcmp(lib->session.holdfast.achGroup, theirs.session.holdfast.achGroup) == 0;
    vyxdmobj_ClientLibFree(desktops.get());
    return same ? 1 : 0;
}

HRESULT vyxdsktpcmd_libraryGetLibAndClientCfgFromCache(DmObj* libraryCfg, DmObj* clientCfg, const char* library,
                                                       const char* cacheMachine, const char* soapUrl,
                                                       const char* user, const char* group)
{
    if (!library || !*library || !cacheMachine || !*cacheMachine)
        return E_FAIL;
    HRESULT result = S_OK;
    if (libraryCfg)
        result = vyxcache_clientReadObject(libraryCfg, library, cacheMachine, soapUrl, vyxDmObjTypeLibCfg,
                                           kLibraryCfgName);
    if (clientCfg && user && group) {
        utlVyxList list{};
        result = vyxcache_clientReadUserGroupClientCfgList(&list, library, cacheMachine, soapUrl, user, group);
        if (result == S_OK && list.dwNumInList == 0)
            result = E_FAIL;
        if (result == S_OK) {
            const auto* first = static_cast<const PartialObject*>(list.pArray.get());
            result = vyxcache_clientReadObject(clientCfg, library, cacheMachine, soapUrl, vyxDmObjTypeClientCfg,
                                               first->hdr.achName);
            if (result == S_OK)
                expandClientFolders(clientCfg);
        }
        vyxdmobj_PartialObjectListFree(&list);
    }
    return result;
}

HRESULT vyxdsktpcmd_libraryGetLibAndClientCfgFromDesktop(DmObj* libraryCfg, DmObj* clientCfg, const char* library,
                                                         IVyxDmsDesktop* given)
{
    DesktopRef desktop(given);
    if (!desktop)
        return E_FAIL;
    plat::Bstr name;
    if (library)
        name = plat::Bstr::fromUtf8(library);
    plat::Variant libraryForm, clientForm;
    if (desktop->GetLibraryCfgData(name.get(), &libraryForm, &clientForm) != S_OK)
        return E_FAIL;
    if (libraryCfg && vyxdmobj_ObjectCreateFromVariant(libraryCfg, &libraryForm) != S_OK)
        return E_FAIL;
    if (clientCfg) {
        if (vyxdmobj_ObjectCreateFromVariant(clientCfg, &clientForm) != S_OK)
            return E_FAIL;
        expandClientFolders(clientCfg);
    }
    return S_OK;
}

HRESULT vyxdsktpcmd_clientLibraryGetLibAndClientCfg(DmObj* libraryCfg, DmObj* clientCfg, const ClientLib* lib,
                                                    IVyxDmsDesktop* /*desktop*/)
{
    if (!lib)
        return E_FAIL;
    if (vyxdsktpcmd_libraryIsDesktopSession(lib, nullptr) &&
        vyxdsktpcmd_libraryGetLibAndClientCfgFromDesktop(libraryCfg, clientCfg, lib->session.hdr.achName, nullptr) ==
            S_OK)
        return S_OK;
    std::string user, group;
    sessionUserAndGroup(lib, 100, user, group);
    const CacheKeys keys = cacheKeys(lib);
    return vyxdsktpcmd_libraryGetLibAndClientCfgFromCache(libraryCfg, clientCfg, keys.library, keys.cacheMachine,
                                                          keys.soapUrl, user.c_str(), group.c_str());
}

HRESULT vyxdsktpcmd_libraryGetClientDataFromClientLibAndCache(DmObj* clientCfg, LONG* libType, char* library,
                                                              char* cacheMachine, char* soapUrl, char* user,
                                                              char* group, const ClientLib* lib)
{
    if (!lib)
        return E_FAIL;
    const CacheKeys keys = cacheKeys(lib);
    std::string u, g;
    sessionUserAndGroup(lib, 127, u, g);
    if (libType)
        *libType = libraryType(lib);
    if (library)
        vyxutil_utlSafeStrcpy(library, 128, keys.library);
    if (cacheMachine)
        vyxutil_utlSafeStrcpy(cacheMachine, 128, keys.cacheMachine);
    if (soapUrl)
        vyxutil_utlSafeStrcpy(soapUrl, 261, keys.soapUrl);
    if (user)
        vyxutil_utlSafeStrcpy(user, 128, u.c_str());
    if (group)
        vyxutil_utlSafeStrcpy(group, 128, g.c_str());
    if (!clientCfg)
        return S_OK;
    std::memset(static_cast<void*>(clientCfg), 0, sizeof(ClientCfg));
    vyxdmobj_ObjectInitialize(clientCfg, libraryType(lib), vyxDmObjTypeClientCfg, nullptr);
    return vyxdsktpcmd_libraryGetLibAndClientCfgFromCache(nullptr, clientCfg, keys.library, keys.cacheMachine,
                                                          keys.soapUrl, u.c_str(), g.c_str());
}

HRESULT vyxdsktpcmd_appintegrationGetByLibAndAppType(DmObj* appIntCfg, const char* library, char* cacheMachine,
                                                     char* soapUrl, LONG appType)
{
    if (!appIntCfg)
        return E_FAIL;
    auto lib = std::make_unique<ClientLib>();
    if (const HRESULT hr = vyxdsktpcmd_libraryGetClientLib(lib.get(), library, nullptr); hr != S_OK)
        return hr;
    if (cacheMachine)
        vyxutil_utlSafeStrcpy(cacheMachine, 128, lib->session.achClientCacheServer);
    if (soapUrl)
        vyxutil_utlSafeStrcpy(soapUrl, 261, lib->session.achSOAPServerURL);
    ObjectRecord client(libraryType(lib.get()), vyxDmObjTypeClientCfg);
    HRESULT hr = client ? vyxdsktpcmd_clientLibraryGetLibAndClientCfg(nullptr, client.get(), lib.get(), nullptr)
                        : E_OUTOFMEMORY;
    if (hr == S_OK) {
        vyxdmobj_ObjectInitialize(appIntCfg, libraryType(lib.get()), vyxDmObjTypeAppIntegrationCfg, nullptr);
        const auto* cfg = reinterpret_cast<const ClientCfg*>(client.get());
        for (const ClientNameEntry& entry : cfg->names) {
            if (entry.lValue != appType)
                continue;
            const CacheKeys keys = cacheKeys(lib.get());
            hr = vyxcache_clientReadObject(appIntCfg, keys.library, keys.cacheMachine, keys.soapUrl,
                                           vyxDmObjTypeAppIntegrationCfg,
                                           fieldText(&entry, offsetof(ClientNameEntry, achName), 65).c_str());
            break;
        }
    }
    vyxdmobj_ClientLibFree(lib.get());
    return hr;
}

HRESULT vyxdsktpcmd_libraryGetViewData(DmObj* viewCfg, VARIANT* userSort, VARIANT* displayProperties,
                                       HWND* listWindow, const char* library, IVyxDmsDesktop* given)
{
    DesktopRef desktop(given);
    if (!desktop)
        return E_FAIL;
    plat::Bstr name;
    if (library)
        name = plat::Bstr::fromUtf8(library);
    plat::Variant view, sort, properties;
    LONG window = 0;
    if (desktop->GetLibraryViewData(name.get(), &view, &sort, &properties, &window) != S_OK)
        return E_FAIL;
    if (listWindow)
        listWindow->id = static_cast<std::uint32_t>(window);
    if (viewCfg && vyxdmobj_ObjectCreateFromVariant(viewCfg, &view) != S_OK)
        return E_FAIL;
    if (userSort)
        plat::VariantCopy(userSort, &sort);
    if (displayProperties)
        plat::VariantCopy(displayProperties, &properties);
    return S_OK;
}

HRESULT vyxdsktpcmd_documentGetDesktopDocList(utlVyxList* docIds, LONG mode, const DocId* parent, LONG childType,
                                              const char* componentCfgName, IVyxDmsDesktop* given)
{
    if (!docIds)
        return E_FAIL;
    DesktopRef desktop(given);
    plat::Variant list, parents;
    utlVyxList parentList{};
    HRESULT hr = desktop ? vyxdmobj_DocIdListWriteToVariant(&list, docIds) : E_FAIL;
    if (hr == S_OK && parent) {
        vyxdmobj_DocIdListAddObject(&parentList, parent);
        hr = vyxdmobj_DocIdListWriteToVariant(&parents, &parentList);
        vyxdmobj_DocIdListFree(&parentList);
    }
    const plat::Bstr component = componentCfgName ? plat::Bstr::fromUtf8(componentCfgName) : plat::Bstr();
    if (hr == S_OK)
        hr = desktop->GetDesktopDocList(&list, mode == 0 ? 2 : mode, parent ? &parents : nullptr, childType,
                                        component.get(), 0);
    vyxdmobj_DocIdListFree(docIds);
    if (hr != S_OK || vyxdmobj_DocIdListCreateFromVariant(docIds, &list) != S_OK) {
        vyxdmobj_DocIdListFree(docIds);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT vyxdsktpcmd_folderGetDesktopFolderList(utlVyxList* folderIds, LONG mode, IVyxDmsDesktop* given)
{
    if (!folderIds)
        return E_FAIL;
    vyxdmobj_DesktopFolderListFree(folderIds);
    DesktopRef desktop(given);
    plat::Variant answer;
    if (!desktop || desktop->GetDesktopFolderList(&answer, mode) != S_OK ||
        vyxdmobj_DesktopFolderListCreateFromVariant(folderIds, &answer) != S_OK) {
        vyxdmobj_DesktopFolderListFree(folderIds);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT vyxdsktpcmd_folderGetSelectedFolderLink(DmObj* folderLink, IVyxDmsDesktop* given)
{
    if (!folderLink)
        return E_FAIL;
    const LONG type = folderLink->hdr.libType;
    vyxdmobj_ObjectInitialize(folderLink, type, vyxDmObjTypeFolderLink, nullptr);
    DesktopRef desktop(given);
    if (!desktop)
        return E_FAIL;
    plat::Variant answer;
    if (const HRESULT hr = desktop->GetSelectedFolderLink(&answer); hr != S_OK)
        return hr;
    return vyxdmobj_ObjectCreateFromVariant(folderLink, &answer) == S_OK ? S_OK : E_FAIL;
}

HRESULT vyxdsktpcmd_documentSelectDocuments(utlVyxList* docIds, ClientLib* lib, LONG maxDocs, const DmObj* search,
                                            const char* extensionFilter, LONG flags, LONG* status, HWND parent,
                                            IVyxDmsDesktop* given)
{
    if (!docIds)
        return E_FAIL;
    vyxdmobj_DocIdListFree(docIds);
    if (lib)
        std::memset(static_cast<void*>(lib), 0, sizeof *lib);
    DesktopRef desktop(given);
    if (!desktop)
        return E_FAIL;
    LONG window = static_cast<LONG>(parent.id);
    if (!parent)
        desktop->get_hWnd(&window);
    const plat::Bstr filter = plat::Bstr::fromUtf8(normaliseExtensionFilter(extensionFilter ? extensionFilter : ""));
    plat::Variant list, searchForm;
    if (search)
        vyxdmobj_ObjectWriteToVariant(&searchForm, search);
    vyxdmobj_DocIdListWriteToVariant(&list, docIds);
    LONG answered = 0;
    plat::Bstr libraryName;
    const HRESULT hr = desktop->SelectDocuments(&list, maxDocs, &searchForm, filter.get(), &answered,
                                                static_cast<int>(flags), 0, libraryName.out(), window);
    if (hr != S_OK)
        return E_FAIL;
    if (status)
        *status = answered;
    if (lib && answered != kSelectionFromFiles && libraryName.length() > 0)
        vyxdsktpcmd_libraryGetClientLib(lib, libraryName.utf8().c_str(), desktop.get());
    if (vyxdmobj_DocIdListCreateFromVariant(docIds, &list) != S_OK) {
        vyxdmobj_DocIdListFree(docIds);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT vyxdsktpcmd_refreshDocList(const utlVyxList* docIds, BOOL /*reread*/, IVyxDmsDesktop* given)
{
    DesktopRef desktop(given);
    if (!desktop)
        return S_OK;
    plat::Variant list;
    if (!docIds)
        return desktop->RefreshDesktopDocList(&list, kRefreshEverything);
    if (vyxdmobj_DocIdListWriteToVariant(&list, docIds) != S_OK)
        return E_FAIL;
    return desktop->RefreshDesktopDocList(&list, kRefreshRows);
}

HRESULT vyxdsktpcmd_refreshFolderList(const DmObj* folderLink, IVyxDmsDesktop* given)
{
    DesktopRef desktop(given);
    if (!desktop)
        return S_OK;
    plat::Variant link;
    if (folderLink && vyxdmobj_ObjectWriteToVariant(&link, folderLink) != S_OK)
        return E_FAIL;
    return desktop->RefreshDesktopFolderList(folderLink ? &link : nullptr);
}

HRESULT vyxdsktpcmd_cmdRefresh(DmCmd* cmd, HWND /*parent*/)
{
    if (!cmd)
        return E_FAIL;
    if (!isInteractive(cmd))
        return S_OK;
    vyxdsktpcmd_refreshDocList(nullptr, 1, nullptr);
    // Closing a status text that nobody opened only lets waiting messages run.
    LONG opened = 0;
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    return S_OK;
}

HRESULT vyxdsktpcmd_userprefsAddRecentDocuments(const utlVyxList* docIds, BOOL sendToServer, HWND /*parent*/,
                                                ClientLib* lib)
{
    if (!lib || !docIds || docIds->dwNumInList == 0)
        return S_OK;
    std::string user, group;
    sessionUserAndGroup(lib, 149, user, group);
    const CacheKeys keys = cacheKeys(lib);
    ObjectRecord client(libraryType(lib), vyxDmObjTypeClientCfg);
    if (!client || vyxdsktpcmd_libraryGetLibAndClientCfgFromCache(nullptr, client.get(), keys.library,
                                                                  keys.cacheMachine, keys.soapUrl, user.c_str(),
                                                                  group.c_str()) != S_OK)
        return S_OK;
    const auto* cfg = reinterpret_cast<const ClientCfg*>(client.get());
    if ((cfg->dwFlags4 & kClientCfgRecentDocs) == 0)
        return S_OK;
    const DWORD maximum = static_cast<DWORD>(std::max<LONG>(cfg->lValue2, 0));

    ObjectRecord prefs(libraryType(lib), vyxDmObjTypeClientPrefsCfg);
    if (!prefs)
        return E_OUTOFMEMORY;
    vyxcache_clientReadUserPrefs(prefs.get(), keys.library, keys.cacheMachine, keys.soapUrl, libraryType(lib),
                                 user.c_str(), 0);
    auto* record = reinterpret_cast<ClientPrefsCfg*>(prefs.get());

    std::vector<DocId> recent;
    const auto* given = static_cast<const DocId*>(docIds->pArray.get());
    for (DWORD i = 0; i < std::min(docIds->dwNumInList, maximum); ++i)
        recent.push_back(given[i]);
    const DWORD oldCount = vyxutil_utlVyxListHeldCount(&record->recentDocs, sizeof(DocId));
    const auto* old = static_cast<const DocId*>(record->recentDocs.pArray.get());
    for (DWORD i = oldCount; i-- > 0 && recent.size() < maximum;)
        if (!inList(recent, old[i]))
            recent.push_back(old[i]);

    vyxdmobj_DocIdListFree(&record->recentDocs);
    for (const DocId& id : recent)
        vyxdmobj_DocIdListAddObject(&record->recentDocs, &id);
    return vyxcache_clientWriteUserPrefs(prefs.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                         sendToServer == 1 ? 1 : 0);
}
