// interfaces/vyxplugin.h — the plug-in base object as the plug-in runner
// sees it: a name in the running-object table through which a plug-in finds
// the process that started it.
#pragma once

#include "platform/bstr.h"
#include "platform/types.h"
#include "platform/guid.h"
#include "platform/unknown.h"

inline constexpr CLSID CLSID_VyxDmsPlugin = plat::guidLiteral("{51414E81-524B-11D3-A495-00104BF94A28}");
inline constexpr IID IID_IVyxDmsPlugin = plat::guidLiteral("{51414E82-524B-11D3-A495-00104BF94A28}");

// A dual interface; methods in the order of their slots.
struct QAN_EXPORT IVyxDmsPlugin : plat::IDispatch {
    virtual HRESULT _GetVersion(ULONG* major, ULONG* minor, ULONG* build, ULONG* patch) = 0;
    // Registers the object in the running-object table under a new name.
    virtual HRESULT _ROTRegister() = 0;
    virtual HRESULT _ROTUnregister() = 0;
    // A copy of the name; a null BSTR before the first registration.
    virtual HRESULT get__ROTName(BSTR* name) = 0;
    virtual HRESULT get_Connected(VARIANT_BOOL* connected) = 0;
    virtual HRESULT put_Connected(VARIANT_BOOL connected) = 0;
    virtual HRESULT HelloWorld(BSTR* text) = 0;
};
