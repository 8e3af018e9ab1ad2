// interfaces/vyxdesktop.h — the running desktop control as other modules reach
// it: the active object of its class in the running-object table, offering
// IVyxDmsDesktop.
//
// Records travel as object variants (core/objects/variants/objvariant.h),
// texts as BSTRs. The interface carries only the members that callers use
// today, in the order of the control's slots; a member the desktop does not
// serve answers E_NOTIMPL, so a desktop (or a stand-in) implements what it
// offers and nothing more.
#pragma once

#include "platform/bstr.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"

inline constexpr CLSID CLSID_VyxDmsDesktop = plat::guidLiteral("{51414E01-524B-11D3-A495-00104BF94A28}");
inline constexpr IID IID_IVyxDmsDesktop = plat::guidLiteral("{51414E02-524B-11D3-A495-00104BF94A28}");

// A dual interface; members in the order of their slots.
struct QAN_EXPORT IVyxDmsDesktop : plat::IDispatch {
    virtual HRESULT get_CacheServer(BSTR* value) { return notServed(value); }
    virtual HRESULT get_LibraryGroup(BSTR* value) { return notServed(value); }
    // Appends to the list that came in: flags as the document list view's
    // selection modes; type 0 document ids, 1 search-result rows.
    virtual HRESULT GetDesktopDocList(plat::VARIANT* docList, int flags, plat::VARIANT* parentIdList, int childType,
                                      BSTR componentCfgName, int docListType)
    {
        return notServed(docList, flags, parentIdList, childType, componentCfgName, docListType);
    }
    // 0x11 everything; 0x21 the rows of the documents of the list.
    virtual HRESULT RefreshDesktopDocList(plat::VARIANT* docIdList, int flags) { return notServed(docIdList, flags); }
    virtual HRESULT get_hWnd(LONG* window) { return notServed(window); }
    // Status 4 afterwards: the list holds file paths chosen from the file system.
    virtual HRESULT SelectDocuments(plat::VARIANT* docList, LONG maxDocs, plat::VARIANT* search, BSTR fileExtFilter,
                                    LONG* status, int flags, int docListType, BSTR* libraryName, LONG parentWindow)
    {
        return notServed(docList, maxDocs, search, fileExtFilter, status, flags, docListType, libraryName,
                         parentWindow);
    }
    // A null or empty name: the library being worked with. A copy without
    // the live driver, or E_FAIL.
    virtual HRESULT GetClientLibrary(BSTR libraryName, plat::VARIANT* clientLibrary)
    {
        return notServed(libraryName, clientLibrary);
    }
    virtual HRESULT SetClientLibrary(plat::VARIANT* clientLibrary, BOOL makeActive)
    {
        return notServed(clientLibrary, makeActive);
    }
    virtual HRESULT get_HelpURL(BSTR* value) { return notServed(value); }
    // 2 logged-in libraries; 3 or 4 that of the selected tree item; else all.
    virtual HRESULT GetDesktopLibList(plat::VARIANT* libraryList, int flags) { return notServed(libraryList, flags); }
    virtual HRESULT GetDesktopFolderList(plat::VARIANT* folderList, int flags) { return notServed(folderList, flags); }
    virtual HRESULT RefreshDesktopFolderList(plat::VARIANT* folderLink) { return notServed(folderLink); }
    // Shows the text in the desktop's status bar; an empty text clears it.
    virtual HRESULT PostStatusMsg(BSTR text) { return notServed(text); }
    virtual HRESULT GetLibraryCfgData(BSTR libraryName, plat::VARIANT* libraryCfg, plat::VARIANT* clientCfg)
    {
        return notServed(libraryName, libraryCfg, clientCfg);
    }
    virtual HRESULT GetLibraryViewData(BSTR libraryName, plat::VARIANT* viewCfg, plat::VARIANT* userSort,
                                       plat::VARIANT* displayProperties, LONG* listWindow)
    {
        return notServed(libraryName, viewCfg, userSort, displayProperties, listWindow);
    }
    virtual HRESULT GetSelectedFolderLink(plat::VARIANT* folderLink) { return notServed(folderLink); }
    virtual HRESULT get_SOAPServerURL(BSTR* value) { return notServed(value); }
    virtual HRESULT get_IsReady(VARIANT_BOOL* ready) { return notServed(ready); }

protected:
    ~IVyxDmsDesktop() = default;

private:
    template <class... T>
    static HRESULT notServed(T&&...) noexcept
    {
        return plat::E_NOTIMPL;
    }
};
