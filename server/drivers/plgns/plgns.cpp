// server/drivers/plgns/plgns.cpp — QanPlgnS, the plug-in base object: a COM
// object that a plug-in program finds in the running-object table under the
// name it was started with, to talk back to the process that started it. It
// carries no plug-in logic: a name, a connected flag and a version.
//
// The object revokes its own registration when it goes, and forgets a cookie
// once it is revoked: a stale cookie can never end a registration that the
// table has since given to another object.

#include "interfaces/vyxplugin.h"

#include "core/util/fileprogram.h"
#include "core/util/filepath.h"
#include "platform/comserver.h"
#include "platform/dispatch.h"
#include "platform/errorinfo.h"
#include "platform/guid.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/rot.h"
#include "platform/tracelog.h"
#include "platform/winerror.h"

#include <string>

namespace {

QanTraceLog& traceLog()
{
    static QanTraceLog* log = new QanTraceLog("QanPlgnS");   // kept for the life of the process
    return *log;
}

constexpr const char* kTypeLibrary = "{51414E80-524B-11D3-A495-00104BF94A28}";
constexpr const char* kTypeLibraryKey = "TypeLib\\{51414E80-524B-11D3-A495-00104BF94A28}";
constexpr const char* kTypeLibraryVersionKey = "TypeLib\\{51414E80-524B-11D3-A495-00104BF94A28}\\1.0";
constexpr const char* kTypeLibraryHelp = "VYXPLGNSLib";

const plat::DispatchTable& pluginTable();

class Plugin : public plat::DualDispatch<IVyxDmsPlugin, pluginTable>, public plat::ISupportErrorInfo {
public:
    ~Plugin()
    {
        _ROTUnregister();
        plat::SysFreeString(name_);
    }

    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&IID_IVyxDmsPlugin, static_cast<IVyxDmsPlugin*>(this)},
                                       {&plat::IID_IDispatch, static_cast<IVyxDmsPlugin*>(this)},
                                       {&plat::IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}});
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == IID_IVyxDmsPlugin ? S_OK : S_FALSE; }

    HRESULT _GetVersion(ULONG* major, ULONG* minor, ULONG* build, ULONG* patch) override
    {
        if (!major || !minor || !build || !patch)
            return E_POINTER;
        const std::string file = plat::comModulePath(reinterpret_cast<const void*>(&traceLog));
        DWORD parts[4] = {};
        if (file.empty() || FAILED(vyxutil_fileGetVersions(&parts[0], &parts[1], &parts[2], &parts[3], file.c_str())))
            return E_FAIL;
        *major = parts[0];
        *minor = parts[1];
        *build = parts[2];
        *patch = parts[3];
        return S_OK;
    }

    // A new name each time: the module's folder, "VYXDMSPLUGIN_" and a new GUID.
    HRESULT _ROTRegister() override
    {
        GUID guid{};
        if (FAILED(plat::CoCreateGuid(&guid)))
            return E_FAIL;
        char path[261] = {};
        const std::string leaf = "VYXDMSPLUGIN_" + plat::guidToString(guid);
        if (FAILED(vyxutil_fileBuildPathUsingModule(path, leaf.c_str(), plat::moduleOfAddress(reinterpret_cast<const void*>(&traceLog)))))
            return E_FAIL;
        BSTR name = plat::bstrFromUtf8(path);
        if (!name)
            return E_OUTOFMEMORY;
        plat::SysFreeString(name_);
        name_ = name;
        // Only the newest registration is kept: an earlier one goes first.
        _ROTUnregister();
        return plat::registerRunningObject(static_cast<IVyxDmsPlugin*>(this), name_, ACTIVEOBJECT_STRONG, &cookie_);
    }

    HRESULT _ROTUnregister() override
    {
        if (cookie_ == 0)
            return S_OK;
        const DWORD cookie = cookie_;
        cookie_ = 0;
        return plat::RevokeActiveObject(cookie, nullptr);
    }

    HRESULT get__ROTName(BSTR* name) override
    {
        if (!name)
            return E_POINTER;
        *name = name_ ? plat::SysAllocString(name_) : nullptr;
        return S_OK;
    }
    HRESULT get_Connected(VARIANT_BOOL* connected) override
    {
        if (!connected)
            return E_POINTER;
        *connected = connected_;
        return S_OK;
    }
    HRESULT put_Connected(VARIANT_BOOL connected) override
    {
        connected_ = connected;
        return S_OK;
    }
    HRESULT HelloWorld(BSTR* text) override
    {
        if (!text)
            return E_POINTER;
        *text = plat::bstrFromUtf8("Hello World!");
        return *text ? S_OK : E_OUTOFMEMORY;
    }

private:
    BSTR name_ = nullptr;
    DWORD cookie_ = 0;
    VARIANT_BOOL connected_ = VARIANT_FALSE;
};

const plat::DispatchTable& pluginTable()
{
    using T = plat::DispatchTableOf<IVyxDmsPlugin>;
    static const plat::DispatchTable table(IID_IVyxDmsPlugin, {
        T::method<&IVyxDmsPlugin::_GetVersion>("_GetVersion", 1),
        T::method<&IVyxDmsPlugin::_ROTRegister>("_ROTRegister", 2),
        T::method<&IVyxDmsPlugin::_ROTUnregister>("_ROTUnregister", 3),
        T::propget<&IVyxDmsPlugin::get__ROTName>("_ROTName", 4),
        T::propget<&IVyxDmsPlugin::get_Connected>("Connected", 5),
        T::propput<&IVyxDmsPlugin::put_Connected>("Connected", 5),
        T::method<&IVyxDmsPlugin::HelloWorld>("HelloWorld", 6, {.result = true}),
    });
    return table;
}

HRESULT createPlugin(IUnknown* outer, REFIID iid, void** object) noexcept
{
    if (outer != nullptr) {
        if (object)
            *object = nullptr;
        return plat::CLASS_E_NOAGGREGATION;
    }
    return plat::ComObject<Plugin>::create(nullptr, iid, object);
}

const plat::ComClassRegistration kPluginClass{
    CLSID_VyxDmsPlugin, "ORV TLXQAN Plugin", "ORV.TLXQAN.Plugin.1", "ORV.TLXQAN.Plugin", "Apartment", kTypeLibrary,
    true, false};
const plat::ComClassEntry kClasses[] = {{kPluginClass, createPlugin}};

}  // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)

QAN_EXPORT_C HRESULT DllRegisterServer()
{
    plat::TraceScope scope(traceLog(), "DllRegisterServer");
    try {
        if (const HRESULT hr = plat::comServerRegister(kClasses, std::size(kClasses)); FAILED(hr))
            return hr;
        if (DWORD error = plat::regWriteText(plat::HKEY_CLASSES_ROOT, kTypeLibraryVersionKey, "", kTypeLibraryHelp))
            return plat::hresultFromWin32(error);
        const std::string win32Key = std::string(kTypeLibraryVersionKey) + "\\0\\win32";
        if (DWORD error = plat::regWriteText(plat::HKEY_CLASSES_ROOT, win32Key.c_str(), "",
                                             plat::comModulePath(&kClasses)))
            return plat::hresultFromWin32(error);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

QAN_EXPORT_C HRESULT DllUnregisterServer()
{
    plat::TraceScope scope(traceLog(), "DllUnregisterServer");
    const HRESULT hr = plat::comServerUnregister(kClasses, std::size(kClasses));
    const DWORD error = plat::regDeleteTree(plat::HKEY_CLASSES_ROOT, kTypeLibraryKey);
    if (FAILED(hr))
        return hr;
    // A type library that is gone, or whose key may not be touched, is no error.
    if (error != 0 && error != plat::ERROR_FILE_NOT_FOUND && error != plat::ERROR_ACCESS_DENIED)
        return plat::hresultFromWin32(error);
    return S_OK;
}
