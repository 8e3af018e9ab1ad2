// A stand-in for the plug-in base object, for the tests of the plug-in
// server mode: it registers itself in the running-object table under a name
// of its own and revokes that registration when asked.

#include "platform/bstr.h"
#include "platform/comserver.h"
#include "platform/module.h"
#include "platform/rot.h"
#include "interfaces/vyxplugin.h"

#include <atomic>
#include <string>
#include <unistd.h>

namespace {

// Serves a COM class whose objects publish themselves in the running-object table on request.
// _ROTRegister builds a name, keeps it for get__ROTName and stores the cookie that _ROTUnregister
// needs to revoke the entry. The class table at the end ties the registration data to the factory
// used by the entry points. This counter is shared by all objects of the process and is atomic, so
// registrations on different threads still get different numbers.
std::atomic<int> gNames{0};

class TestPlugin : public IVyxDmsPlugin {
public:
    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&IID_IVyxDmsPlugin, static_cast<IVyxDmsPlugin*>(this)},
                                       {&IID_IDispatch, static_cast<IVyxDmsPlugin*>(this)}});
    }
    virtual ~TestPlugin() { plat::SysFreeString(name_); }

    // No type information is offered and the name-based IDispatch calls are refused, so callers
    // must use the interface's own methods directly.
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo**) override { return plat::E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, plat::LCID, DISPID*) override { return plat::E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, plat::LCID, WORD, DISPPARAMS*, plat::VARIANT*, EXCEPINFO*, UINT*) override
    {
        return plat::E_NOTIMPL;
    }

    HRESULT _GetVersion(ULONG* major, ULONG* minor, ULONG* build, ULONG* patch) override
    {
        *major = *minor = *build = *patch = 0;
        return S_OK;
    }
    HRESULT _ROTRegister() override
    {
        // The process id keeps server processes apart and the counter keeps registrations within
        // one apart: in process 4242 the first name ends in "_4242_1", the next in "_4242_2".
        const std::string name = plat::moduleFolder() + "/VYXDMSPLUGIN_" + std::to_string(::getpid()) + "_" +
                                 std::to_string(++gNames);
        plat::SysFreeString(name_);
        name_ = plat::bstrFromUtf8(name);
        // A strong registration holds a reference, so the object stays alive until the entry is
        // revoked.
        return plat::registerRunningObject(static_cast<IVyxDmsPlugin*>(this), name_, ACTIVEOBJECT_STRONG, &cookie_);
    }
    // A zero cookie means nothing was registered, which counts as success.
    HRESULT _ROTUnregister() override { return cookie_ ? plat::RevokeActiveObject(cookie_, nullptr) : S_OK; }
    HRESULT get__ROTName(BSTR* name) override
    {
        *name = name_ ? plat::SysAllocString(name_) : nullptr;
        return S_OK;
    }
    HRESULT get_Connected(VARIANT_BOOL* connected) override
    {
        *connected = connected_;
        return S_OK;
    }
    HRESULT put_Connected(VARIANT_BOOL connected) override
    {
        // Only the flag is kept, for get_Connected to return; no connection is opened or closed.
        connected_ = connected;
        return S_OK;
    }
    HRESULT HelloWorld(BSTR* text) override
    {
        *text = plat::bstrFromUtf8("Hello World!");
        return S_OK;
    }

private:
    BSTR name_ = nullptr;
    DWORD cookie_ = 0;
    VARIANT_BOOL connected_ = 0;
};

const plat::ComClassRegistration kPluginClass{
    CLSID_VyxDmsPlugin, "Test plug-in base object", nullptr, nullptr, "Apartment", nullptr, true, false};
const plat::ComClassEntry kClasses[] = {{kPluginClass, plat::createComObject<TestPlugin>}};

} // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)
QAN_COM_SERVER_REGISTRATION(kClasses)
