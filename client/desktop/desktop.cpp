// client/desktop/desktop.cpp — the desktop control object: its fields, its
// properties, start-up and close, and the module's class registration.

#include "client/desktop/desktop.h"

#include "client/commands/vyxclcmd.h"
#include "client/dialogs/clientdlg.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/fileprogram.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/msg/vyxdesktop.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "platform/bstr.h"
#include "platform/registry.h"
#include "platform/rot.h"
#include "platform/tracelog.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

namespace qandsk {
namespace {

// Set by CreateControlWindow once the registration has succeeded and cleared by close(); being
// atomic, it can be read through liveDesktop() without a lock.
std::atomic<DesktopControl*> g_liveDesktop{nullptr};

constexpr std::size_t kCacheServerChars = 256;
constexpr std::size_t kLibraryGroupChars = 256;
constexpr std::size_t kSoapUrlChars = 260;

// A BSTR property: the caller's new text cut to the field's length.
HRESULT putText(std::string& field, BSTR value, std::size_t chars)
{
    // A null value is refused and leaves the field as it was, while an empty text clears it.
    if (value == nullptr)
        return E_POINTER;
    std::string text = plat::bstrToUtf8(value);
    // The limit counts bytes of the converted UTF-8 text: 300 ASCII letters given as the cache
    // server keep their first 256.
    if (text.size() > chars)
        text.resize(chars);
    field = std::move(text);
    return S_OK;
}

// The string handed out is newly made for the caller, who frees it, as COM asks for an out BSTR.
HRESULT getText(const std::string& field, BSTR* out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = plat::bstrFromUtf8(field);
    return S_OK;
}

// "yes", "true" (ignoring case) or a non-zero decimal number.
bool flagFromText(const std::string& text)
{
    // The lengths must agree first, because the comparison looks at just text.size() characters:
    // without that test "y" would pass for "yes".
    auto equalsIgnoringCase = [&](const char* word) {
        return text.size() == std::strlen(word) && vyxutil_utlStrnicmp(text.c_str(), word, text.size()) == 0;
    };
    if (equalsIgnoringCase("yes") || equalsIgnoringCase("true"))
        return true;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // strtol leaves end at the start when it finds no number, so "no" is false. "0" is false too,
    // while "2" and "-1" are true, and so is "12abc", whose tail is ignored.
    return end != text.c_str() && value != 0;
}

} // namespace

QanTraceLog& trace() noexcept
{
    // A static object, not a leaked one: the module is unloaded when the
    // page lets it go.
    static QanTraceLog log("QanDsk");
    return log;
}

DesktopControl* liveDesktop() noexcept
{
    return g_liveDesktop.load();
}

std::string messageText(UINT id, ...)
{
    // Room for 256 characters and the closing null. It starts zeroed, so the result is an empty
    // text if the formatting writes nothing.
    char buffer[257] = {};
    va_list arguments;
    // The inserts pass through C varargs, which carry no types: each caller must give the number
    // and types of values that the message's text asks for.
    va_start(arguments, id);
    vyxdmmsg_messagesRscVSNPrintf(buffer, sizeof buffer, id, arguments);
    va_end(arguments);
    return buffer;
}

void showError(HRESULT code, HRESULT cause, const ClientLib* lib, HWND owner, const char* first, const char* second)
{
    // The error dialog takes the record only to read the library's client
    // configuration from it.
    vyxclientdlg_FillOutAndDisplayError(code, cause, const_cast<ClientLib*>(lib), owner, first, second, nullptr, nullptr,
                                        nullptr);
}

// Frees what the entry owns. The library record that lib points to is left alone, because it lies
// inside the control's clientLibs list, which the control frees itself.
DesktopLib::~DesktopLib()
{
    vyxdmobj_ObjectAllocFree(&libCfg);
    vyxdmobj_ObjectAllocFree(&clientCfg);
    vyxdoclistview_Free(&listState);
    vyxdmobj_ObjectAllocFree(&search);
    vyxdmobj_ObjectListFree(&propDefs);
    vyxdmobj_PartialObjectListFree(&clientCfgNames);
    vyxdmobj_DocSearchResultsFree(&results);
}

// ---- The control's window ---------------------------------------------------------------------

DesktopWindow::DesktopWindow(DesktopControl& control) : control_(control)
{
    setClassName("VyxDmsDesktop");
    setTitle(messageText(msg::kDesktopCaption));
    setPlacesControls(true);
    setAcceptDrops(true);   // files of the file manager, the suite's item lists
}

void DesktopWindow::onSize(int width, int height)
{
    control_.onWindowSized(width, height);
}

DesktopWindow::~DesktopWindow()
{
    destroy();   // onDestroy is this class's: the base destructor no longer reaches it
}

// ---- The control object -----------------------------------------------------------------------

DesktopControl::DesktopControl()
{
    // These objects live as long as the control: close() empties most of them but keeps the
    // pointers, and the destructor frees them for good.
    for (std::size_t m = 0; m < menus_.size(); ++m)
        vyxdmobj_ObjectAllocInitialize(&menus_[m], vyxLibTypeHoldfastMgr, vyxDmObjTypeMenuCfg, nullptr);
    // The list toolbar's one button, refresh, is the desktop's own.
    if (MenuCfg* list = menu(kMenuList)) {
        // Filled once, here: close() skips this menu when it empties the others, so the refresh
        // button stays.
        list->lEntryCount = 1;
        MenuEntry& refresh = list->entries[0];
        refresh.lType = 1;
        refresh.lValue1 = 3;
        vyxutil_utlSafeStrcpy(refresh.achText, sizeof refresh.achText, messageText(msg::kRefreshLabel).c_str());
        refresh.area.type1.lValue = kCommandRefresh;
    }
    // This makes the window object but no window yet; CreateControlWindow does that, and until
    // then exists() is false.
    window_ = std::make_unique<DesktopWindow>(*this);
}

DesktopControl::~DesktopControl()
{
    window_.reset();   // a window still there closes now
    for (DmObj*& m : menus_)
        vyxdmobj_ObjectAllocFree(&m);
    // The entries go before the records, since each entry's lib points into the array that
    // clientLibs holds.
    libEntries.clear();
    vyxdmobj_ClientLibListFree(&clientLibs);
}

void* DesktopControl::findInterface(REFIID iid) noexcept
{
    // The object has several interface bases, each at its own address, so each identifier is
    // paired with a cast to the matching base. IDispatch is answered with the dual interface,
    // which includes it.
    return plat::interfaceOf(iid, {{&IID_IVyxDmsDesktop, static_cast<IVyxDmsDesktop*>(this)},
                                   {&IID_IDispatch, static_cast<IVyxDmsDesktop*>(this)},
                                   {&plat::IID_ISupportErrorInfo, static_cast<plat::ISupportErrorInfo*>(this)},
                                   {&IID_IVyxDesktopSite, static_cast<IVyxDesktopSite*>(this)}});
}

HRESULT DesktopControl::Invoke(plat::DISPID id, REFIID iid, plat::LCID locale, WORD flags, plat::DISPPARAMS* params,
                               VARIANT* result, plat::EXCEPINFO* exception, UINT* argumentError)
{
    using Base = plat::DualDispatch<IVyxDmsDesktop, vyxDmsDesktopDispatchTable>;
    // Without a window there is no thread to forward to, and on the window's own thread the call
    // can run directly.
    if (!window_->exists() || std::this_thread::get_id() == windowThread_)
        return Base::Invoke(id, iid, locale, flags, params, result, exception, argumentError);
    // The result starts as RPC_E_DISCONNECTED and runForwardedCall overwrites it, so a message
    // that never arrives is reported as a lost connection. The record can live on this stack
    // because the send below does not return before the call is over.
    ForwardedCall call{id, flags, params, result, exception, argumentError, plat::RPC_E_DISCONNECTED};
    // Waits until the window's thread has run it; a window that went
    // meanwhile leaves the call undone.
    plat::sendMessage(hwnd(), kInvokeMessage, 0, reinterpret_cast<LPARAM>(&call));
    return call.hr;
}

void DesktopControl::runForwardedCall(ForwardedCall& call)
{
    using Base = plat::DualDispatch<IVyxDmsDesktop, vyxDmsDesktopDispatchTable>;
    // The caller's interface id and locale are not carried across: the base gets GUID_NULL, the
    // value IDispatch reserves for that argument, and locale 0.
    call.hr = Base::Invoke(call.id, GUID_NULL, 0, call.flags, call.params, call.result, call.exception,
                           call.argumentError);
}

HRESULT DesktopControl::InterfaceSupportsErrorInfo(REFIID iid)
{
    // S_FALSE is still a success code; it tells the caller that an error object it finds does not
    // come from that interface.
    return iid == IID_IVyxDmsDesktop ? S_OK : S_FALSE;
}

HWND DesktopControl::hwnd() const noexcept
{
    // window_ is null until the constructor's last step and again once the destructor has reset
    // it, so the handle can be asked for then too.
    return window_ ? window_->handle() : HWND{};
}

ClientLib* DesktopControl::record(std::size_t i) noexcept
{
    // An empty list refuses every index, 0 included. The pointer returned leads into the list's
    // own array and must not be kept beyond it.
    if (i >= clientLibs.dwNumInList)
        return nullptr;
    return static_cast<ClientLib*>(clientLibs.pArray.get()) + i;
}

// ---- Properties -------------------------------------------------------------------------------

HRESULT DesktopControl::put_BackColor(OLE_COLOR color)
{
    // The control paints nothing of its own (its children cover it): the
    // colour is kept and reported.
    backColor = color;
    return S_OK;
}

HRESULT DesktopControl::get_BackColor(OLE_COLOR* color)
{
    if (color == nullptr)
        return E_POINTER;
    *color = backColor;
    return S_OK;
}

// The cache server and the SOAP address are just stored here. startUp() reads them when the window
// is created, so a host must set them before CreateControlWindow for the version check to use
// them.
HRESULT DesktopControl::get_CacheServer(BSTR* pVal) { return getText(cacheServer, pVal); }
HRESULT DesktopControl::put_CacheServer(BSTR newVal) { return putText(cacheServer, newVal, kCacheServerChars); }
HRESULT DesktopControl::get_LibraryGroup(BSTR* pVal) { return getText(libraryGroup, pVal); }
HRESULT DesktopControl::put_LibraryGroup(BSTR newVal) { return putText(libraryGroup, newVal, kLibraryGroupChars); }
HRESULT DesktopControl::get_SOAPServerURL(BSTR* pVal) { return getText(soapServerUrl, pVal); }
HRESULT DesktopControl::put_SOAPServerURL(BSTR newVal) { return putText(soapServerUrl, newVal, kSoapUrlChars); }
// The page's address as its host gave it.
HRESULT DesktopControl::get_DesktopURL(BSTR* pVal) { return getText(pageUrl, pVal); }

HRESULT DesktopControl::get_hWnd(LONG* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    *pVal = static_cast<LONG>(hwnd().id);
    return S_OK;
}

// A page without a cookie gives a null string with S_OK, whereas an empty cookie gives an
// allocated string of length 0. The length is passed along, so a null character inside the cookie
// does not cut it.
HRESULT DesktopControl::get__Cookie(BSTR* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    *pVal = hasPageCookie ? plat::SysAllocStringLen(pageCookie.data(), static_cast<UINT>(pageCookie.size()))
                          : nullptr;
    return S_OK;
}

// A window can exist while this is still false: startUp() sets the flag as its last step and
// leaves early when the cache server does not answer or its version does not match.
HRESULT DesktopControl::get_IsReady(VARIANT_BOOL* pIsReady)
{
    if (pIsReady == nullptr)
        return E_POINTER;
    *pIsReady = isReady ? plat::VARIANT_TRUE : plat::VARIANT_FALSE;
    return S_OK;
}

// The browser that would hide its bars is the page's; here the flags are
// only kept and reported.
HRESULT DesktopControl::get_HideBrowserToolbar(BSTR* pVal) { return getText(hideBrowserToolbar ? "yes" : "no", pVal); }
HRESULT DesktopControl::get_HideBrowserStatusBar(BSTR* pVal)
{
    return getText(hideBrowserStatusBar ? "yes" : "no", pVal);
}

HRESULT DesktopControl::put_HideBrowserToolbar(BSTR newVal)
{
    if (newVal == nullptr)
        return E_POINTER;
    // The flag is kept, not the text: "true" or "1" reads back as "yes", and a text that
    // flagFromText does not accept reads back as "no".
    hideBrowserToolbar = flagFromText(plat::bstrToUtf8(newVal));
    return S_OK;
}

HRESULT DesktopControl::put_HideBrowserStatusBar(BSTR newVal)
{
    if (newVal == nullptr)
        return E_POINTER;
    hideBrowserStatusBar = flagFromText(plat::bstrToUtf8(newVal));
    return S_OK;
}

// ---- The page's side --------------------------------------------------------------------------

HRESULT DesktopControl::SetPage(BSTR url, BSTR cookie, BSTR container)
{
    // Each argument may be null and then clears its field, so a second call replaces the first
    // one's values completely.
    pageUrl = url ? plat::bstrToUtf8(url) : std::string();
    hasPageCookie = cookie != nullptr;
    // The cookie stays in UTF-16 and is taken by its BSTR length, so get__Cookie can hand it back
    // unchanged.
    pageCookie = cookie ? std::u16string(cookie, plat::SysStringLen(cookie)) : std::u16string();
    containerName = container ? plat::bstrToUtf8(container) : std::string();
    return S_OK;
}

HRESULT DesktopControl::CreateControlWindow(LONG owner, LONG* created)
{
    if (created == nullptr)
        return E_POINTER;
    *created = 0;
    if (window_->exists())
        return E_FAIL;

    // One desktop per user session: another one registered, in this
    // process or another, keeps this one from starting.
    IUnknown* running = nullptr;
    if (SUCCEEDED(plat::GetActiveObject(CLSID_VyxDmsDesktop, nullptr, &running)) && running) {
        // Just the existence of the other desktop matters, so the reference that GetActiveObject
        // added is given back at once.
        running->Release();
        vyxdmmsg_dialogsDisplayMsg(HWND{static_cast<std::uint32_t>(owner)}, {}, plat::MB_ICONINFORMATION,
                                   msg::kDesktopCaption, msg::kDesktopRunning);
        return E_FAIL;
    }
    // A strong registration holds a reference to this object, which keeps it alive until close()
    // revokes the registration.
    const HRESULT hr = plat::RegisterActiveObject(static_cast<IVyxDmsDesktop*>(this), CLSID_VyxDmsDesktop,
                                                  plat::ACTIVEOBJECT_STRONG, &rotCookie);
    if (FAILED(hr)) {
        showError(kErrRegistration, hr, nullptr, HWND{static_cast<std::uint32_t>(owner)});
        return E_FAIL;
    }
    // From here on there is something to undo: close() disconnects the status bar and revokes the
    // registration when this flag is set.
    rotRegistered = true;
    g_liveDesktop = this;
    vyxdmmsg_desktopConnectStatusBar(static_cast<IVyxDmsDesktop*>(this));

    // The thread must be noted before the window is created: Invoke compares against it as soon as
    // the window exists, and the creation itself already runs the start-up.
    windowThread_ = std::this_thread::get_id();
    window_->setRightToLeft(vyxutil_utilIsCurrentLanguageRTL() != 0);
    if (!window_->create(HWND{static_cast<std::uint32_t>(owner)})) {
        // With no window there will be no destroy to run the close, so it is called directly to
        // take back the registration and the live-desktop pointer.
        close();
        return E_FAIL;
    }
    window_->show();   // the window's creation ran the start-up
    *created = static_cast<LONG>(hwnd().id);
    // A start-up that stopped early does not fail this call, since startUp() returns nothing; the
    // host learns of it through IsReady.
    return S_OK;
}

HRESULT DesktopControl::DestroyControlWindow()
{
    // S_FALSE counts as success, so a host that tests with SUCCEEDED sees no error when destroy()
    // gives false.
    return window_->destroy() ? S_OK : S_FALSE;
}

void DesktopControl::startUp()
{
    // A fresh cache session: cached objects that follow the session are read again.
    vyxcache_clientSetLibrarySessionId("", 1);
    createChildWindows();

    ULONG major = 0, minor = 0, build = 0, patch = 0;
    HRESULT hr = vyxcache_clientGetCacheServerVersion(&major, &minor, &build, &patch, 0, cacheServer.c_str(),
                                                      soapServerUrl.c_str());
    // The start-up ends here but the window stays open: the desktop then has its child windows,
    // without libraries or menus, and isReady remains false.
    if (FAILED(hr)) {
        showError(kErrCacheVersion, hr, nullptr, hwnd(), cacheServer.c_str());
        return;
    }
    // The address of a function in this module is used to find the module whose version is
    // compared. The patch number is read above but left out, so a difference in that number alone
    // is accepted.
    if (!vyxutil_fileCheckIfVersionMatches(plat::moduleOfAddress(reinterpret_cast<const void*>(&liveDesktop)), major,
                                           minor, build)) {
        showError(kErrVersionMismatch, S_OK, nullptr, hwnd(), cacheServer.c_str());
        return;
    }

    loadLibraryList();
    defaultMenus = false;
    loadMenus();
    window_->setFocus(kTree);

    // A page address that was never set is passed as null, not as an empty text.
    vyxDmCmdStartupDesktop(hwnd(), pageUrl.empty() ? nullptr : pageUrl.c_str());

    // Holding SHIFT while the desktop starts keeps every library logged out.
    if (!plat::keyHeld(plat::VK_SHIFT)) {
        // A library logs in here by having its node expanded, so it needs both the automatic-login
        // flag and a node in the tree.
        for (auto& entry : libEntries)
            if (entry->lib && (entry->lib->dwFlags & kClientLibAutoLogin) && entry->treeItem)
                expandLibraryNode(*entry);
    }
    // Set last, so that a program waiting on IsReady finds the library list and the menus read and
    // the automatic logins already attempted.
    isReady = true;
}

void DesktopControl::close()
{
    // The desktop closes once. A logout below may deliver the thread's
    // messages, a close among them, whose destroy would close it again and
    // free the libraries under the logout still running.
    if (closing)
        return;
    closing = true;
    // After a failed creation there is no window, so the close command and the logouts are skipped
    // and the rest of the clean-up still runs.
    if (window_->exists()) {
        vyxDmCmdCloseDesktop(hwnd());
        for (auto& entry : libEntries) {
            if (!entry->loggedIn())
                continue;
            DesktopLib* previous = currentLib;
            // While the logout command runs, entryInUse() must answer with the library being
            // logged out, unless a dialog's library takes its place; the previous one is put back
            // after each logout.
            currentLib = entry.get();
            vyxDmCmdCommand(kCommandLogout, hwnd(), nullptr, entry->lib, this);
            currentLib = previous;
        }
    }
    if (rotRegistered) {
        vyxdmmsg_desktopConnectStatusBar(nullptr);
        plat::RevokeActiveObject(rotCookie, nullptr);
        rotRegistered = false;
        rotCookie = 0;
    }
    DesktopControl* expected = this;
    // The exchange clears the pointer just when it still names this desktop, so a pointer set by
    // another one is left as it is. It needs a variable for the expected value because it writes
    // the actual one there on a mismatch.
    g_liveDesktop.compare_exchange_strong(expected, nullptr);
    destroyMessageHost();
    destroyToolbarImages();
    accelerators_.clear();
    window_->setAccelerators({});
    // The list toolbar's menu is skipped because its single entry is filled in by the constructor.
    // For the others the contents go while the pointers in menus_ stay, to be freed by the
    // destructor.
    for (int m = 0; m < kMenuCount; ++m)
        if (m != kMenuList)
            vyxdmobj_ObjectFree(menus_[static_cast<std::size_t>(m)]);
    paneHandles = {};
    // Pointers go before what they point to: tree nodes and currentLib refer to library entries,
    // and the entries refer to the records freed last.
    treeNodes.clear();
    currentLib = nullptr;
    libEntries.clear();
    vyxdmobj_ClientLibListFree(&clientLibs);
}

} // namespace qandsk

// ---- The module ---------------------------------------------------------------------------------

namespace {

// The "Apartment" model has COM keep an object to the thread that created it, which suits a
// control bound to its window's thread.
const plat::ComClassRegistration kDesktopClass{
    CLSID_VyxDmsDesktop,
    "ORV TLXQAN Desktop",
    kVyxDesktopVersionedProgId,
    kVyxDesktopProgId,
    "Apartment",
    "{51414E00-524B-11D3-A495-00104BF94A28}",
    true,
    true,
};

// The entry points, the registration and the unregistration share this table, so a class added
// here is served, registered and removed along with the first.
const plat::ComClassEntry kDesktopClasses[] = {{kDesktopClass, plat::createComObject<qandsk::DesktopControl>}};

// The two arrays run in parallel: a type and its class stand at the same index, and that index
// plus one is the number of the type's icon. A new type must be added at the same place in both.
constexpr const char* kDesktopFileTypes[] = {".vxl", ".vx1", ".vx2", ".vx3", ".vx4"};
constexpr const char* kDesktopFileClasses[] = {"vxlfile", "vx1file", "vx2file", "vx3file", "vx4file"};

HRESULT writeValue(plat::RegistryKey root, const std::string& key, const char* name, const std::string& value)
{
    plat::RegistryKey opened{};
    // Opens the key or creates it when it is missing, so registering again over an earlier
    // registration simply rewrites the values.
    DWORD rc = plat::regCreateKey(root, key.c_str(), plat::KEY_ALL_ACCESS, &opened, nullptr);
    if (rc != 0)
        return plat::hresultFromWin32(rc);
    // A null name sets the key's default value. The size of a REG_SZ value counts the closing
    // null, hence the 1 added: "1.0" is written as 4 bytes.
    rc = plat::regSetValue(opened, name, plat::REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
    // The key is closed before the result is looked at, so a failed write leaves no open handle.
    plat::regCloseKey(opened);
    return rc == 0 ? S_OK : plat::hresultFromWin32(rc);
}

} // namespace

QAN_COM_SERVER_ENTRY_POINTS(kDesktopClasses)

QAN_EXPORT_C HRESULT DllRegisterServer()
{
    // The class itself is registered first and the control's further values follow. The first
    // failure ends the function, and what was written up to then stays.
    HRESULT hr = plat::comServerRegister(kDesktopClasses, std::size(kDesktopClasses));
    if (FAILED(hr))
        return hr;
    const std::string clsidKey = "CLSID\\{51414E01-524B-11D3-A495-00104BF94A28}";
    // Each row is a key, a value name and its text; the name is null throughout, so every text
    // becomes its key's default value. Control and Insertable count by being present, so theirs is
    // empty.
    const std::pair<std::string, std::pair<const char*, std::string>> values[] = {
        {clsidKey + "\\Control", {nullptr, ""}},
        {clsidKey + "\\Insertable", {nullptr, ""}},
        {clsidKey + "\\ToolboxBitmap32", {nullptr, plat::comServerModulePath() + ", 300"}},
        {clsidKey + "\\MiscStatus", {nullptr, "0"}},
        {clsidKey + "\\MiscStatus\\1", {nullptr, "131473"}},
        {clsidKey + "\\Version", {nullptr, "1.0"}},
    };
    for (const auto& [key, value] : values)
        if (hr = writeValue(plat::HKEY_CLASSES_ROOT, key, value.first, value.second); FAILED(hr))
            return hr;
    for (std::size_t i = 0; i < std::size(kDesktopFileTypes); ++i) {
        // The extension's default value names its file class, and the icon is then set on that
        // class, not on the extension.
        if (hr = writeValue(plat::HKEY_CLASSES_ROOT, kDesktopFileTypes[i], nullptr, kDesktopFileClasses[i]); FAILED(hr))
            return hr;
        // The number grows with the index: ".vxl" at index 0 gets the module's path followed by
        // ",1", and ".vx4" at index 4 gets ",5".
        const std::string icon = plat::comServerModulePath() + "," + std::to_string(i + 1);
        if (hr = writeValue(plat::HKEY_CLASSES_ROOT, std::string(kDesktopFileClasses[i]) + "\\DefaultIcon", nullptr,
                            icon);
            FAILED(hr))
            return hr;
    }
    // Written for the user who runs the registration, and its result is not looked at: a failure
    // here does not fail the registration.
    writeValue(plat::HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BrowseNewProcess",
               "BrowseNewProcess", "yes");
    // Reached once the class and file-type values are written, and on each repeated registration
    // as well.
    vyxcache_clientPurgeCache();
    return S_OK;
}

QAN_EXPORT_C HRESULT DllUnregisterServer()
{
    // This result is the one returned. The file types are removed whatever it says, and the
    // results of those deletions are ignored, so a key that is already gone does not count as an
    // error.
    const HRESULT hr = plat::comServerUnregister(kDesktopClasses, std::size(kDesktopClasses));
    for (std::size_t i = 0; i < std::size(kDesktopFileTypes); ++i) {
        plat::regDeleteTree(plat::HKEY_CLASSES_ROOT, kDesktopFileTypes[i]);
        plat::regDeleteTree(plat::HKEY_CLASSES_ROOT, kDesktopFileClasses[i]);
    }
    return hr;
}
