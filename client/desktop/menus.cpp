// client/desktop/menus.cpp — the toolbars' menus (the default ones while no
// logged-in library is current, else those the library's client
// configuration names), the Alt-letter accelerators of their labels, and the
// message pane.

#include "client/desktop/desktop.h"

#include "core/util/msg/dmmsg.h"
#include "library/cache/vyxcache.h"
#include "platform/com.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <cstring>

namespace qandsk {
namespace {

constexpr const char* kDefaultMainMenu = "mainmenu";
constexpr const char* kDefaultLibraryMenu = "library";
constexpr DWORD kLibraryToolbarText = 1u << 0;
constexpr DWORD kLowerToolbarText = 1u << 2;

} // namespace

void DesktopControl::loadMenus()
{
    const bool libraryMode = currentLib && currentLib->loggedIn();
    if (libraryMode) {
        defaultMenus = false;
    } else if (defaultMenus) {
        fillViewCombo(currentLib, &paneHandles, true);
        showCurrentLibraryInStatusBar();
        return;
    } else {
        defaultMenus = true;
    }

    LONG opened = 0;
    vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusSetText, 0, msg::kLoadingMenus);
    const plat::CursorHandle cursor = plat::setCursor(plat::kWaitCursor);
    accelerators_.clear();
    resetToolbar(kMenuMain);
    resetToolbar(kMenuLibrary);
    resetToolbar(kMenuLower);

    auto readMenu = [&](int m, const char* library, const char* cacheMachine, const char* soapUrl, const char* name,
                        UINT statusText) {
        vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusAddLine, 0, statusText, name);
        DmObj* object = menus_[static_cast<std::size_t>(m)];
        const HRESULT hr = vyxcache_clientReadObject(object, library, cacheMachine, soapUrl, vyxDmObjTypeMenuCfg, name);
        if (FAILED(hr)) {
            char cacheName[65] = {};
            vyxdmobj_ObjectGetCacheName(cacheName, sizeof cacheName, vyxDmObjTypeMenuCfg);
            showError(hr, S_OK, libraryMode ? currentLib->lib : nullptr, hwnd(), name, cacheName);
            vyxdmobj_ObjectFree(object);
            vyxdmobj_ObjectInitialize(object, vyxLibTypeHoldfastMgr, vyxDmObjTypeMenuCfg, nullptr);
        }
        return hr;
    };
    auto readDefault = [&](int m) {
        const bool main = m == kMenuMain;
        readMenu(m, "", cacheServer.c_str(), soapServerUrl.c_str(), main ? kDefaultMainMenu : kDefaultLibraryMenu,
                 main ? msg::kReadingMainMenu : msg::kReadingLibraryMenu);
    };

    bool libraryText = true;
    bool lowerText = true;
    if (!libraryMode) {
        readDefault(kMenuMain);
        readDefault(kMenuLibrary);
    } else {
        const ClientMenuSettings settings = clientMenuSettings(currentLib->client());
        const ClientLib& lib = *currentLib->lib;
        const char* library = lib.login.hdr.achName;
        const char* cacheMachine = lib.login.achClientCacheServer;
        const char* soapUrl = lib.login.achSOAPServerURL;
        const std::pair<int, const std::string*> named[] = {{kMenuMain, &settings.mainMenu},
                                                            {kMenuLibrary, &settings.libraryMenu}};
        for (const auto& [m, name] : named) {
            if (name->empty() ||
                FAILED(readMenu(m, library, cacheMachine, soapUrl, name->c_str(),
                                m == kMenuMain ? msg::kReadingConfiguredMain : msg::kReadingConfiguredLibrary)))
                readDefault(m);
        }
        setUpMessagePane(settings.messagePane);
        if (!settings.lowerMenu.empty())
            readMenu(kMenuLower, library, cacheMachine, soapUrl, settings.lowerMenu.c_str(),
                     msg::kReadingConfiguredLibrary);
        libraryText = (settings.toolbarFlags & kLibraryToolbarText) != 0;
        lowerText = (settings.toolbarFlags & kLowerToolbarText) != 0;
    }
    fillToolbar(kMenuMain, true);
    fillToolbar(kMenuLibrary, libraryText);
    fillToolbar(kMenuLower, lowerText);

    for (int m = 0; m < kMenuCount; ++m) {
        const MenuCfg* items = menu(m);
        const int count = items ? std::min<int>(items->lEntryCount, static_cast<int>(kMenuEntryCount)) : 0;
        for (int k = 0; k < count; ++k)
            if (const UINT key = acceleratorKey(items->entries[k].achText))
                accelerators_.push_back({key, menuCommandId(m, k)});
    }

    fillViewCombo(currentLib, &paneHandles, true);
    showCurrentLibraryInStatusBar();
    vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusClose, 0, 0);
    plat::setCursor(cursor);
}

void DesktopControl::setUpMessagePane(bool wanted)
{
    DesktopWindow& w = *window_;
    if (wanted && !messageHost) {
        // The host window, made once below the tree, takes the control; a
        // control that cannot be made leaves no pane and is said so.
        if (!w.control(kMessageHost))
            w.addControl({kMessageHost, plat::ControlKind::kStatic, {}, plat::style::kHidden});
        CLSID viewClass{};
        plat::ComRef<IUnknown> control;
        if (w.control(kMessageHost) != nullptr) {
            if (FAILED(plat::clsidFromProgId(kMsgVwProgId, &viewClass)) ||
                FAILED(plat::CoCreateInstance(viewClass, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IUnknown,
                                              control.out())) ||
                control.p == nullptr) {
                vyxdmmsg_dialogsDisplayMsg(hwnd(), {}, plat::MB_ICONSTOP, msg::kDesktopCaption,
                                           static_cast<UINT>(kErrMessageView) & 0xFFFFu);
            } else {
                messageHost = true;
                layout.treeShare = -1;   // the new pane starts at the lower third
                // A control without the interface, or whose session cannot
                // start, takes its host with it; E_INVALIDARG keeps the pane.
                HRESULT hr = control->QueryInterface(IID_IMsgVw, messageView.out());
                if (SUCCEEDED(hr) && messageView.p != nullptr)
                    hr = messageView->StartSession();
                else
                    hr = E_NOINTERFACE;
                if (FAILED(hr) && hr != plat::E_INVALIDARG)
                    destroyMessageHost();
            }
        }
    }
    // The splitter shows the pane below the tree only while a library that
    // asks for it is current; a host stays, hidden, otherwise.
    if (w.control(kMessageHost))
        w.showControl(kMessageHost, wanted && messageHost);
    relayOut();
}

void DesktopControl::destroyMessageHost()
{
    if (messageView.p != nullptr)
        messageView.release()->Release();
    messageHost = false;
    if (window_->exists() && window_->control(kMessageHost)) {
        window_->showControl(kMessageHost, false);
        relayOut();
    }
}

bool DesktopControl::runAccelerator(UINT key) noexcept
{
    for (const Accelerator& a : accelerators_) {
        if (a.key == key) {
            onCommand(a.command);
            return true;
        }
    }
    return false;
}

} // namespace qandsk
