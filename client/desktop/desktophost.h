// client/desktop/desktophost.h — the page's side of the desktop control.
//
// The control lives in a page that shows it: the page creates it by its class
// (CLSID_VyxDmsDesktop), sets its properties (CacheServer, SOAPServerURL,
// LibraryGroup ...) through IVyxDmsDesktop, tells it its own address and
// cookie and the name of its container, and then has it make its window.
// The qandesktop program plays that page here.
#pragma once

#include "platform/bstr.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"

inline constexpr IID IID_IVyxDesktopSite = plat::guidLiteral("{9A3F6C21-47D8-4B0E-8E55-1C2B7D90E4A6}");

struct QAN_EXPORT IVyxDesktopSite : plat::IUnknown {
    // The page's address (what DesktopURL answers), its cookie (a null BSTR
    // when the page has none) and the display name of its container (from
    // which HelpURL is made). Any may be null.
    virtual HRESULT SetPage(BSTR pageUrl, BSTR cookie, BSTR containerName) = 0;
    // Makes the control's window, owned by the window owner (a window handle
    // id; 0 for none), and runs the start-up. S_OK with the window's handle
    // id; E_FAIL when the control refuses (another desktop runs, or it cannot
    // register), with no window and nothing registered.
    virtual HRESULT CreateControlWindow(LONG owner, LONG* window) = 0;
    // Ends the window, which runs the control's close. S_FALSE when it has none.
    virtual HRESULT DestroyControlWindow() = 0;

protected:
    ~IVyxDesktopSite() = default;
};
