// integration/groupware/kestox/kestoxint.h — the form control's COM face:
// its class ids, its dual interface, and the container interfaces it meets
// (the font object, the pages a control names, a property page).
#pragma once

#include "platform/bstr.h"
#include "platform/guid.h"
#include "platform/unknown.h"
#include "platform/variant.h"

namespace kestox {

inline constexpr plat::GUID LIBID_VYXKESTOXLib = plat::guidLiteral("{51414EC3-524B-11D3-A495-00104BF94A28}");
inline constexpr plat::CLSID CLSID_VyxDmKestoCtrl = plat::guidLiteral("{51414EC4-524B-11D3-A495-00104BF94A28}");
inline constexpr plat::IID IID_IVyxDmKestoCtrl = plat::guidLiteral("{51414EC5-524B-11D3-A495-00104BF94A28}");
inline constexpr plat::IID DIID__IVyxDmKestoCtrlEvents = plat::guidLiteral("{51414EC6-524B-11D3-A495-00104BF94A28}");
inline constexpr plat::CLSID CLSID_VyxKestoPPGen = plat::guidLiteral("{51414EC7-524B-11D3-A495-00104BF94A28}");
inline constexpr plat::CLSID CLSID_VyxKestoPPDisp = plat::guidLiteral("{51414EC8-524B-11D3-A495-00104BF94A28}");

// A font object as a container hands it to a control: its face, its size in
// points (a currency value: points × 10000) and boldness; Clone makes an
// independent copy.
inline constexpr plat::IID IID_IFont = plat::guidLiteral("{BEF6E002-A874-101A-8BBA-00AA00300CAB}");
struct IFont : IUnknown {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_Size(LONGLONG* size) = 0;
    virtual HRESULT put_Size(LONGLONG size) = 0;
    virtual HRESULT get_Bold(BOOL* bold) = 0;
    virtual HRESULT put_Bold(BOOL bold) = 0;
    virtual HRESULT Clone(IFont** copy) = 0;
};

// Dual interface; the members' dispatch ids are in the dispatch table.
struct IVyxDmKestoCtrl : IDispatch {
    virtual HRESULT putref_Font(IFont* font) = 0;
    virtual HRESULT put_Font(IFont* font) = 0;
    virtual HRESULT get_Font(IFont** font) = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL on) = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL* on) = 0;
    virtual HRESULT put_Caption(BSTR caption) = 0;
    virtual HRESULT get_Caption(BSTR* caption) = 0;
    virtual HRESULT put_ItemApplied(BSTR item) = 0;
    virtual HRESULT get_ItemApplied(BSTR* item) = 0;
    virtual HRESULT put_Type(LONG type) = 0;
    virtual HRESULT get_Type(LONG* type) = 0;
    virtual HRESULT put_Width(ULONG width) = 0;
    virtual HRESULT get_Width(ULONG* width) = 0;
    virtual HRESULT put_Height(ULONG height) = 0;
    virtual HRESULT get_Height(ULONG* height) = 0;
};

// The property pages a control names, in a block the caller frees with
// CoTaskMemFree.
struct CAUUID {
    ULONG cElems;
    plat::GUID* pElems;
};
inline constexpr plat::IID IID_ISpecifyPropertyPages = plat::guidLiteral("{B196B28B-BAB4-101A-B69C-00AA00341D07}");
struct ISpecifyPropertyPages : IUnknown {
    virtual HRESULT GetPages(CAUUID* pages) = 0;
};

// A property page as a property frame runs it: the objects it serves, its
// window inside the frame's, dirty until applied. The texts of the page's
// information are the caller's to free with CoTaskMemFree.
struct PageRect {
    LONG left, top, right, bottom;
};
struct PROPPAGEINFO {
    ULONG cb;
    plat::LPOLESTR pszTitle;
    struct {
        LONG cx, cy;
    } size;
    plat::LPOLESTR pszDocString;
    plat::LPOLESTR pszHelpFile;
    DWORD dwHelpContext;
};
inline constexpr plat::IID IID_IPropertyPage = plat::guidLiteral("{B196B28D-BAB4-101A-B69C-00AA00341D07}");
struct IPropertyPage : IUnknown {
    virtual HRESULT SetPageSite(IUnknown* site) = 0;
    virtual HRESULT Activate(LONG parentWindow, const PageRect* rect, BOOL modal) = 0;
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
    virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
    virtual HRESULT Show(UINT showCommand) = 0;
    virtual HRESULT Move(const PageRect* rect) = 0;
    virtual HRESULT IsPageDirty() = 0;
    virtual HRESULT Apply() = 0;
    virtual HRESULT Help(plat::LPCOLESTR helpFolder) = 0;
    virtual HRESULT TranslateAccelerator(void* message) = 0;
};

}  // namespace kestox
