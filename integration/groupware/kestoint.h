// integration/groupware/kestoint.h — the groupware integration object's
// interface, as the menu add-in and the form control call it.
#pragma once

#include "platform/guid.h"
#include "platform/unknown.h"
#include "platform/variant.h"

namespace groupware {

inline constexpr plat::CLSID CLSID_VyxDmKestoInt = plat::guidLiteral("{51414EC1-524B-11D3-A495-00104BF94A28}");
inline constexpr plat::IID IID_IVyxDmKestoInt = plat::guidLiteral("{51414EC2-524B-11D3-A495-00104BF94A28}");
inline constexpr plat::GUID LIBID_VYXKESTOILib = plat::guidLiteral("{51414EC0-524B-11D3-A495-00104BF94A28}");
// The archive-store integration object (registered by its own module).
inline constexpr plat::CLSID CLSID_VyxDmArvkInt = plat::guidLiteral("{51414EE7-524B-11D3-A495-00104BF94A28}");
inline constexpr plat::IID IID_IVyxDmArvkInt = plat::guidLiteral("{51414EE8-524B-11D3-A495-00104BF94A28}");
inline constexpr plat::GUID LIBID_VYXARVKILib = plat::guidLiteral("{51414EE6-524B-11D3-A495-00104BF94A28}");

// Dual interface; the dispatch ids are 1 to 5 in this order.
struct IVyxDmKestoInt : public IDispatch {
    virtual HRESULT AttachDoc(LONG hWndParent, VARIANT varKestoIDs, VARIANT varFieldName) = 0;
    virtual HRESULT SaveDoc(LONG hWndParent, VARIANT varKestoIDs, VARIANT varFieldName) = 0;
    virtual HRESULT SendDoc(LONG hWndParent, VARIANT varKestoIDs, VARIANT varFieldName) = 0;
    virtual HRESULT ImportDoc(LONG hWndParent) = 0;
    virtual HRESULT GetMenuConfig(BSTR* pbstrMenu, LONG hWndParent) = 0;
};

// Dual interface; the dispatch ids are 1 to 7 in this order.
struct IVyxDmArvkInt : public IDispatch {
    virtual HRESULT ConfigCurDB(LONG hWndParent) = 0;
    virtual HRESULT DelCurConfig(LONG hWndParent) = 0;
    virtual HRESULT ConfigAllDB(LONG hWndParent) = 0;
    virtual HRESULT ArchiveDoc(LONG hWndParent, VARIANT varKestoIDs) = 0;
    virtual HRESULT RetrieveDocById(LONG hWndParent, VARIANT varKestoIDs) = 0;
    virtual HRESULT DeleteDocById(LONG hWndParent, VARIANT varKestoIDs) = 0;
    virtual HRESULT UpdateDocById(LONG hWndParent, VARIANT varKestoIDs) = 0;
};

}  // namespace groupware

