// platform/unknown.h — the reference-counted object interfaces of COM.
//
// Objects hand out interface pointers; every pointer held counts one
// reference (AddRef) and is given back with Release, which destroys the object
// when the last reference goes. QueryInterface asks an object for another of
// its interfaces by id and, on success, returns it with one reference added.
#pragma once

#include "platform/bstr.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "platform/types.h"

namespace plat {

// Marked for default visibility so that every module shares one type identity.
struct QAN_EXPORT IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Objects go through Release, never through delete on an interface.
    ~IUnknown() = default;
};

struct VARIANT;
struct ITypeInfo;

// Late binding: members are found by name as dispatch ids and called with
// their arguments in a DISPPARAMS, last argument first.
using DISPID = LONG;
using LCID = DWORD;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

// What Invoke is asked to do (flags, combinable for callers that do not know).
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

struct DISPPARAMS {
    VARIANT* rgvarg;             // arguments, last first
    DISPID* rgdispidNamedArgs;   // ids of the named arguments (first cNamedArgs of rgvarg)
    UINT cArgs;
    UINT cNamedArgs;
};

// Filled by a member that fails with DISP_E_EXCEPTION; the caller frees the
// texts.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// Automation objects, reachable by name (dual interfaces derive from it).
struct QAN_EXPORT IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID reserved, LPOLESTR* names, UINT nameCount, LCID locale,
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, REFIID reserved, LCID locale, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, UINT* argumentError) = 0;

protected:
    ~IDispatch() = default;
};

inline constexpr IID IID_IUnknown = guidLiteral("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IDispatch = guidLiteral("{00020400-0000-0000-C000-000000000046}");

} // namespace plat

using plat::DISP_E_BADPARAMCOUNT;
using plat::DISP_E_EXCEPTION;
using plat::DISP_E_MEMBERNOTFOUND;
using plat::DISP_E_NONAMEDARGS;
using plat::DISP_E_PARAMNOTFOUND;
using plat::DISP_E_UNKNOWNINTERFACE;
using plat::DISP_E_UNKNOWNNAME;
using plat::DISPID;
using plat::DISPPARAMS;
using plat::EXCEPINFO;
using plat::IDispatch;
using plat::IID_IDispatch;
using plat::IID_IUnknown;
using plat::IUnknown;
