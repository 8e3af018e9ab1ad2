// interfaces/vyxdesktoptable.h — the dispatch description of IVyxDmsDesktop:
// names and dispatch ids of its members, in slot order. The desktop control
// answers by name through it, locally and through the running-object table.
#pragma once

#include "interfaces/vyxdesktop.h"
#include "platform/dispatch.h"

QAN_INTERFACE_ID(IVyxDmsDesktop, IID_IVyxDmsDesktop)

inline constexpr plat::DISPID kDispidBackColor = -501;

inline const plat::DispatchTable& vyxDmsDesktopDispatchTable()
{
    using T = plat::DispatchTableOf<IVyxDmsDesktop>;
    static const plat::DispatchTable table(IID_IVyxDmsDesktop, {
        T::propput<&IVyxDmsDesktop::put_BackColor>("BackColor", kDispidBackColor),
        T::propget<&IVyxDmsDesktop::get_BackColor>("BackColor", kDispidBackColor),
        T::propget<&IVyxDmsDesktop::get_CacheServer>("CacheServer", 1),
        T::propput<&IVyxDmsDesktop::put_CacheServer>("CacheServer", 1),
        T::propget<&IVyxDmsDesktop::get_LibraryGroup>("LibraryGroup", 2),
        T::propput<&IVyxDmsDesktop::put_LibraryGroup>("LibraryGroup", 2),
        T::method<&IVyxDmsDesktop::GetDesktopDocList>("GetDesktopDocList", 3),
        T::method<&IVyxDmsDesktop::LoadSearchAndResults>("LoadSearchAndResults", 4),
        T::method<&IVyxDmsDesktop::RefreshDesktopDocList>("RefreshDesktopDocList", 5),
        T::propget<&IVyxDmsDesktop::get_hWnd>("hWnd", 6),
        T::method<&IVyxDmsDesktop::SelectDocuments>("SelectDocuments", 7),
        T::method<&IVyxDmsDesktop::AppIntOperation>("AppIntOperation", 8),
        T::method<&IVyxDmsDesktop::ChangeGroup>("ChangeGroup", 9, {.optional = 1, .types = {0, plat::VT_BOOL}}),
        T::method<&IVyxDmsDesktop::GetClientLibrary>("GetClientLibrary", 10),
        T::method<&IVyxDmsDesktop::SetClientLibrary>("SetClientLibrary", 11, {.types = {0, plat::VT_BOOL}}),
        T::propget<&IVyxDmsDesktop::get_DesktopURL>("DesktopURL", 12),
        T::propget<&IVyxDmsDesktop::get_HelpURL>("HelpURL", 13),
        T::method<&IVyxDmsDesktop::GetDesktopLibList>("GetDesktopLibList", 14),
        T::method<&IVyxDmsDesktop::GetDesktopFolderList>("GetDesktopFolderList", 15),
        T::method<&IVyxDmsDesktop::RefreshDesktopFolderList>("RefreshDesktopFolderList", 16),
        T::method<&IVyxDmsDesktop::PostStatusMsg>("PostStatusMsg", 17),
        T::method<&IVyxDmsDesktop::GetLibraryCfgData>("GetLibraryCfgData", 18),
        T::method<&IVyxDmsDesktop::GetLibraryViewData>("GetLibraryViewData", 19),
        T::method<&IVyxDmsDesktop::GetSelectedFolderLink>("GetSelectedFolderLink", 20),
        T::propget<&IVyxDmsDesktop::get_HideBrowserToolbar>("HideBrowserToolbar", 21),
        T::propput<&IVyxDmsDesktop::put_HideBrowserToolbar>("HideBrowserToolbar", 21),
        T::propget<&IVyxDmsDesktop::get_HideBrowserStatusBar>("HideBrowserStatusBar", 22),
        T::propput<&IVyxDmsDesktop::put_HideBrowserStatusBar>("HideBrowserStatusBar", 22),
        T::propget<&IVyxDmsDesktop::get_SOAPServerURL>("SOAPServerURL", 23),
        T::propput<&IVyxDmsDesktop::put_SOAPServerURL>("SOAPServerURL", 23),
        T::propget<&IVyxDmsDesktop::get__Cookie>("_Cookie", 24),
        T::propget<&IVyxDmsDesktop::get_IsReady>("IsReady", 25, {.types = {plat::VT_BOOL}}),
        T::method<&IVyxDmsDesktop::HighlightDesktopDocList>("HighlightDesktopDocList", 26),
    });
    return table;
}
