// interfaces/vyxdesktop.h — IVyxDmsDesktop, the dual interface of the running
// desktop control, and the identity of its class and type library.
//
// The desktop control registers itself as the active object of
// CLSID_VyxDmsDesktop in the running-object table; the client commands, the
// add-ins and the automation interface find it there. A caller in another
// process gets a proxy that answers by name only (IDispatch): every member
// is therefore reachable by name as well (interfaces/vyxdesktoptable.h).
// Records and lists travel as the object variants of the core objects.
#pragma once

#include "platform/bstr.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"
#include "platform/variant.h"

inline constexpr CLSID CLSID_VyxDmsDesktop = plat::guidLiteral("{51414E01-524B-11D3-A495-00104BF94A28}");
inline constexpr IID IID_IVyxDmsDesktop = plat::guidLiteral("{51414E02-524B-11D3-A495-00104BF94A28}");
inline constexpr GUID LIBID_QANDSKLib = plat::guidLiteral("{51414E00-524B-11D3-A495-00104BF94A28}");
inline constexpr const char* kVyxDesktopProgId = "ORV.TLXQAN.Desktop";
inline constexpr const char* kVyxDesktopVersionedProgId = "ORV.TLXQAN.Desktop.1";

using OLE_COLOR = DWORD;

// The 33 members after IDispatch's seven slots, in slot order.
struct QAN_EXPORT IVyxDmsDesktop : plat::IDispatch {
    virtual HRESULT put_BackColor(OLE_COLOR color) = 0;
    virtual HRESULT get_BackColor(OLE_COLOR* color) = 0;
    virtual HRESULT get_CacheServer(BSTR* pVal) = 0;
    virtual HRESULT put_CacheServer(BSTR newVal) = 0;
    virtual HRESULT get_LibraryGroup(BSTR* pVal) = 0;
    virtual HRESULT put_LibraryGroup(BSTR newVal) = 0;
    virtual HRESULT GetDesktopDocList(VARIANT* pDocList, INT iFlags, VARIANT* pParentIdList, INT iChildType,
                                      BSTR pComponentCfgName, INT iDocListType) = 0;
    virtual HRESULT LoadSearchAndResults(VARIANT* pSearch, VARIANT* pResults) = 0;
    virtual HRESULT RefreshDesktopDocList(VARIANT* pDocIdList, INT iFlags) = 0;
    virtual HRESULT get_hWnd(LONG* pVal) = 0;
    virtual HRESULT SelectDocuments(VARIANT* pDocList, LONG lMaxDocs, VARIANT* pSearch, BSTR pFileExtFilter,
                                    LONG* plStatus, INT iFlags, INT iDocListType, BSTR* pLibName,
                                    INT hwndParent) = 0;
    virtual HRESULT AppIntOperation(VARIANT* pAppIntOperation) = 0;
    virtual HRESULT ChangeGroup(BSTR pGroup, VARIANT_BOOL bShowMsgs, VARIANT Library) = 0;
    virtual HRESULT GetClientLibrary(BSTR bstrLibName, VARIANT* pClientLibrary) = 0;
    virtual HRESULT SetClientLibrary(VARIANT ClientLibrary, VARIANT_BOOL MakeActive) = 0;
    virtual HRESULT get_DesktopURL(BSTR* pVal) = 0;
    virtual HRESULT get_HelpURL(BSTR* pVal) = 0;
    virtual HRESULT GetDesktopLibList(VARIANT* pLibList, INT iFlags) = 0;
    virtual HRESULT GetDesktopFolderList(VARIANT* pFolderList, INT iFlags) = 0;
    virtual HRESULT RefreshDesktopFolderList(VARIANT* pFolderList) = 0;
    virtual HRESULT PostStatusMsg(BSTR bstrMsg) = 0;
    virtual HRESULT GetLibraryCfgData(BSTR bstrLibName, VARIANT* pLibCfg, VARIANT* pClientCfg) = 0;
    virtual HRESULT GetLibraryViewData(BSTR bstrLibName, VARIANT* pViewCfg, VARIANT* pUserSort,
                                       VARIANT* pViewDisplayProps, LONG* pListViewWnd) = 0;
    virtual HRESULT GetSelectedFolderLink(VARIANT* pFolderLink) = 0;
    virtual HRESULT get_HideBrowserToolbar(BSTR* pVal) = 0;
    virtual HRESULT put_HideBrowserToolbar(BSTR newVal) = 0;
    virtual HRESULT get_HideBrowserStatusBar(BSTR* pVal) = 0;
    virtual HRESULT put_HideBrowserStatusBar(BSTR newVal) = 0;
    virtual HRESULT get_SOAPServerURL(BSTR* pVal) = 0;
    virtual HRESULT put_SOAPServerURL(BSTR newVal) = 0;
    virtual HRESULT get__Cookie(BSTR* pVal) = 0;
    virtual HRESULT get_IsReady(VARIANT_BOOL* pIsReady) = 0;
    virtual HRESULT HighlightDesktopDocList(VARIANT* pDocIdList, INT* piNumHighlighted) = 0;

protected:
    ~IVyxDmsDesktop() = default;
};
