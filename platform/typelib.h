// platform/typelib.h — the registration of a type library, as registering
// one from a module writes it (HKEY_CLASSES_ROOT):
//
//     TypeLib\{libid}\<major.minor>          = help string
//     TypeLib\{libid}\<major.minor>\FLAGS    = "0"
//     TypeLib\{libid}\<major.minor>\0\win32  = module path
//     TypeLib\{libid}\<major.minor>\HELPDIR  = the module's folder
//     Interface\{iid}                        = interface name
//     Interface\{iid}\ProxyStubClsid32       = the automation marshaller's class
//     Interface\{iid}\TypeLib                = "{libid}"; value Version = "<major.minor>"
//
// The library's description itself is not kept: callers bind by their own
// dispatch tables (platform/dispatch.h).
#pragma once

#include "platform/export.h"
#include "platform/guid.h"
#include "platform/types.h"

#include <string>

namespace plat {

// Unregistering a library whose keys may not be touched.
inline constexpr HRESULT TYPE_E_REGISTRYACCESS = hresult(0x8002801C);

struct TypeLibraryInterface {
    IID iid;
    const char* name;
};

struct TypeLibraryRegistration {
    GUID libid;
    const char* version;      // "1.0"
    const char* helpString;
    const TypeLibraryInterface* interfaces;
    std::size_t interfaceCount;
};

// A Windows error number as an HRESULT when the store refuses.
QAN_EXPORT HRESULT registerTypeLibrary(const std::string& modulePath, const TypeLibraryRegistration& library) noexcept;
// Removes the library's version key (the library key too once it is empty)
// and the interface keys that still name this library; what is gone already
// is no error. TYPE_E_REGISTRYACCESS when the store refuses.
QAN_EXPORT HRESULT unregisterTypeLibrary(const TypeLibraryRegistration& library) noexcept;

} // namespace plat
