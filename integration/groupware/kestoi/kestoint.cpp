// integration/groupware/kestoi/kestoint.cpp — the groupware integration
// object: its identity, its methods and the module's entry points.

#include "integration/groupware/kestoi/kestoi.h"

#include "integration/groupware/kestoint.h"
#include "integration/groupware/kestoi/savedoc.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "platform/bstr.h"
#include "platform/comserver.h"
#include "platform/dispatch.h"
#include "platform/errorinfo.h"
#include "platform/langlib.h"
#include "platform/tracelog.h"
#include "platform/typelib.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kestoi {

// ---- The class ----------------------------------------------------------------------------

namespace {

using groupware::IVyxDmKestoInt;

const plat::DispatchTable& kestoIntTable();

class KestoInt : public plat::DualDispatch<IVyxDmKestoInt, kestoIntTable>, public plat::ISupportErrorInfo {
public:
    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&groupware::IID_IVyxDmKestoInt, static_cast<IVyxDmKestoInt*>(this)},
                                       {&plat::IID_IDispatch, static_cast<IVyxDmKestoInt*>(this)},
                                       {&plat::IID_ISupportErrorInfo, static_cast<plat::ISupportErrorInfo*>(this)}});
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override
    {
        return iid == groupware::IID_IVyxDmKestoInt ? S_OK : S_FALSE;
    }

    HRESULT AttachDoc(LONG hWndParent, VARIANT ids, VARIANT fieldName) override
    {
        try {
            return attachDoc(HWND{static_cast<std::uint32_t>(hWndParent)}, ids, fieldName);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT SaveDoc(LONG hWndParent, VARIANT ids, VARIANT fieldName) override
    {
        try {
            return saveDoc(HWND{static_cast<std::uint32_t>(hWndParent)}, ids, fieldName);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT SendDoc(LONG hWndParent, VARIANT ids, VARIANT fieldName) override
    {
        try {
            return sendDoc(HWND{static_cast<std::uint32_t>(hWndParent)}, ids, fieldName);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT ImportDoc(LONG hWndParent) override
    {
        try {
            return importDoc(HWND{static_cast<std::uint32_t>(hWndParent)});
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT GetMenuConfig(BSTR* menu, LONG) override
    {
        if (menu == nullptr)
            return E_POINTER;
        try {
            auto cfg = std::make_unique<AppIntegrationCfg>();
            const int32_t r = readConfiguration(cfg.get(), "");
            if (r != 0) {
                const HRESULT hr = asHresult(r);
                plat::tracef(traceLog(), plat::kTraceError, "Failed to get Kesto Config object. [HRESULT: 0x%X]",
                             static_cast<unsigned>(hr));
                return hr;
            }
            BSTR text = plat::bstrFromUtf8(menuConfigText(*cfg));
            if (text == nullptr)
                return E_OUTOFMEMORY;
            *menu = text;
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
};

const plat::DispatchTable& kestoIntTable()
{
    using T = plat::DispatchTableOf<IVyxDmKestoInt>;
    static const plat::DispatchTable table(groupware::IID_IVyxDmKestoInt,
                                           {
                                               T::method<&IVyxDmKestoInt::AttachDoc>("AttachDoc", 1, {.optional = 2}),
                                               T::method<&IVyxDmKestoInt::SaveDoc>("SaveDoc", 2, {.optional = 2}),
                                               T::method<&IVyxDmKestoInt::SendDoc>("SendDoc", 3, {.optional = 2}),
                                               T::method<&IVyxDmKestoInt::ImportDoc>("ImportDoc", 4),
                                               T::method<&IVyxDmKestoInt::GetMenuConfig>("GetMenuConfig", 5),
                                           });
    return table;
}

constexpr const char* kDisplay = "ORV TLXQAN Kesto Integration";
const plat::ComClassRegistration kRegistration = {groupware::CLSID_VyxDmKestoInt,
                                                  kDisplay,
                                                  "ORV.TLXQAN.Kesto.Integration.1",
                                                  "ORV.TLXQAN.Kesto.Integration",
                                                  "Apartment",
                                                  "{51414EC0-524B-11D3-A495-00104BF94A28}",
                                                  true,
                                                  false};
const plat::ComClassEntry kClasses[] = {{kRegistration, plat::createComObject<KestoInt>}};
const plat::TypeLibraryInterface kInterfaces[] = {{groupware::IID_IVyxDmKestoInt, "IVyxDmKestoInt"}};
const plat::TypeLibraryRegistration kTypeLibrary{groupware::LIBID_VYXKESTOILib, "1.0",
                                                 "ORV TLXQAN Kesto Integration Type Library", kInterfaces,
                                                 std::size(kInterfaces)};

// Process attach: the resource library taken, the client's folder on the path.
struct ModuleLoad {
    ModuleLoad()
    {
        resources();
        appendClientFolderToPath();
    }
} gModuleLoad;

}  // namespace

HRESULT createIntegrationObject(REFIID iid, void** object) { return plat::createComObject<KestoInt>(nullptr, iid, object); }

}  // namespace kestoi

using kestoi::kClasses;
QAN_COM_SERVER_ENTRY_POINTS(kClasses)

// The class and the type library its dual interface is described by, so
// that a script host's late binding finds the interface's names.
QAN_EXPORT_C HRESULT DllRegisterServer()
{
    if (const HRESULT hr = plat::comServerRegister(kClasses, std::size(kClasses)); FAILED(hr))
        return hr;
    return plat::registerTypeLibrary(plat::comServerModulePath(), kestoi::kTypeLibrary);
}

// A store that refuses the type library's removal does not fail the
// removal of the class, which is what a caller undoes.
QAN_EXPORT_C HRESULT DllUnregisterServer()
{
    const HRESULT hr = plat::comServerUnregister(kClasses, std::size(kClasses));
    if (const HRESULT library = plat::unregisterTypeLibrary(kestoi::kTypeLibrary);
        FAILED(library) && library != plat::TYPE_E_REGISTRYACCESS && SUCCEEDED(hr))
        return library;
    return hr;
}
