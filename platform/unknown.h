// platform/unknown.h — the reference-counted object interfaces of COM.
//
// Objects hand out interface pointers; every pointer held counts one
// reference (AddRef) and is given back with Release, which destroys the object
// when the last reference goes. QueryInterface asks an object for another of
// its interfaces by id and, on success, returns it with one reference added.
#pragma once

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

// Automation objects. The dispatch methods (names, invoke) join here as the
// automation layer grows.
struct QAN_EXPORT IDispatch : IUnknown {
protected:
    ~IDispatch() = default;
};

inline constexpr IID IID_IUnknown = guidLiteral("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IDispatch = guidLiteral("{00020400-0000-0000-C000-000000000046}");

} // namespace plat

using plat::IDispatch;
using plat::IID_IDispatch;
using plat::IID_IUnknown;
using plat::IUnknown;
