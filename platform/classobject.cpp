// platform/classobject.cpp — class objects that programs serve to the other
// processes of the user, and their activation: the class object goes into
// the running-object table under its class id, and another process creates
// its objects through the table's IDispatch proxy.
#include "platform/classobject_internal.h"

#include "platform/com.h"
#include "platform/comserver.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/rot.h"
#include "platform/utf16.h"
#include "platform/variant.h"

#include <chrono>
#include <string>
#include <thread>

namespace plat {
namespace {

// The one member of a class object on the wire: a new object as IDispatch.
constexpr DISPID kCreateInstance = 1;
constexpr char16_t kCreateInstanceName[] = u"CreateInstance";

// The name is the only link between the two sides: CoRegisterClassObject registers under it and
// registeredClassObject looks it up, so both must build it here from the same class id.
std::u16string classObjectName(REFCLSID clsid) { return u"class object " + toUtf16(guidToString(clsid)); }

// The registered class object: the factory itself to this process, and
// CreateInstance by name to the others.
class ServedClassObject : public IClassFactory, public IDispatch {
public:
    // Takes its own reference to the factory; CoRegisterClassObject releases the one it got from
    // QueryInterface right after creating this object.
    explicit ServedClassObject(IClassFactory* factory) : factory_(factory) { factory_->AddRef(); }
    ~ServedClassObject() { factory_->Release(); }

    // Both bases derive from IUnknown, so each interface needs its own cast to give the pointer of
    // the right base.
    void* findInterface(REFIID iid) noexcept
    {
        return interfaceOf(iid, {{&IID_IClassFactory, static_cast<IClassFactory*>(this)},
                                 {&IID_IDispatch, static_cast<IDispatch*>(this)}});
    }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        return factory_->CreateInstance(outer, iid, object);
    }
    HRESULT LockServer(BOOL lock) override { return factory_->LockServer(lock); }

    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Every name gets an id even when some are unknown: the unknown ones become DISPID_UNKNOWN and
    // the call as a whole returns DISP_E_UNKNOWNNAME. The comparison is case-sensitive.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            const bool known = names[i] && std::u16string_view(names[i]) == kCreateInstanceName;
            ids[i] = known ? kCreateInstance : DISPID_UNKNOWN;
            if (!known)
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    // Serves the one member there is, taking no arguments. The object is made as IDispatch without
    // an outer object, because that is the form in which RemoteClassFactory expects it back.
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override
    {
        if (member != kCreateInstance)
            return DISP_E_MEMBERNOTFOUND;
        if (params && params->cArgs != 0)
            return DISP_E_BADPARAMCOUNT;
        IDispatch* made = nullptr;
        const HRESULT hr = factory_->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&made));
        if (FAILED(hr))
            return hr;
        // The reference from CreateInstance passes to the caller inside result. A caller that
        // wants no result leaves nobody to own it, so it is released at once.
        if (result) {
            result->vt = VT_DISPATCH;
            result->pdispVal = made;
        } else {
            made->Release();
        }
        return S_OK;
    }

private:
    IClassFactory* factory_;
};

// Another process's class object, reached through the table's proxy.
class RemoteClassFactory : public IClassFactory {
public:
    explicit RemoteClassFactory(IDispatch* proxy) : proxy_(proxy) { proxy_->AddRef(); }
    ~RemoteClassFactory() { proxy_->Release(); }

    void* findInterface(REFIID iid) noexcept
    {
        return iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
    }

    // Turns a factory call into an Invoke of kCreateInstance on the proxy. The member takes
    // neither an outer object nor an interface id, so aggregation is refused here and iid is asked
    // of the new object afterwards.
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        DISPPARAMS none{};
        Variant made;
        const HRESULT hr = proxy_->Invoke(kCreateInstance, GUID_NULL, 0, DISPATCH_METHOD, &none, &made, nullptr, nullptr);
        if (FAILED(hr))
            return hr;
        // Either type will do, since an IDispatch pointer is also an IUnknown pointer and both
        // share the VARIANT's storage. A success that brings no object is reported as an error
        // rather than followed through null.
        if ((made.vt != VT_DISPATCH && made.vt != VT_UNKNOWN) || made.punkVal == nullptr)
            return E_UNEXPECTED;
        return made.punkVal->QueryInterface(iid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    IDispatch* proxy_;
};

// The class object registered by some process, asked for iid; MK_E_UNAVAILABLE when none is.
HRESULT registeredClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    IUnknown* found = nullptr;
    const std::u16string name = classObjectName(clsid);
    if (const HRESULT hr = getRunningObject(name.c_str(), &found); FAILED(hr))
        return hr;
    // This process's own registration is the factory itself.
    HRESULT hr = found->QueryInterface(iid, object);
    // An object from another process does not answer for IClassFactory, only for IDispatch, so its
    // proxy is wrapped in a factory. Requests for other interfaces keep the error of the first
    // QueryInterface.
    if (FAILED(hr) && iid == IID_IClassFactory) {
        IDispatch* proxy = nullptr;
        hr = found->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&proxy));
        if (SUCCEEDED(hr)) {
            hr = ComObject<RemoteClassFactory>::create(nullptr, iid, object, proxy);
            // RemoteClassFactory holds its own reference by now, so the local one can go.
            proxy->Release();
        }
    }
    found->Release();
    return hr;
}

} // namespace

// Looks for a running registration first and starts the program only when there is none. An error
// other than MK_E_UNAVAILABLE ends the call at once, because a second copy of the program would
// not cure it.
HRESULT localServerClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    const HRESULT running = registeredClassObject(clsid, iid, object);
    if (running != MK_E_UNAVAILABLE)
        return running;
    const auto command =
        regReadText(HKEY_CLASSES_ROOT, ("CLSID\\" + guidToString(clsid) + "\\LocalServer32").c_str(), nullptr);
    if (!command)
        return REGDB_E_CLASSNOTREG;
    std::vector<std::string> arguments = splitArguments(*command);
    if (arguments.empty())
        return REGDB_E_CLASSNOTREG;
    // The conventional COM switch that tells a program it was started to serve objects, not opened
    // by the user.
    arguments.push_back("/Embedding");
    if (startDetachedProcess(arguments) != 0)
        return CO_E_SERVER_EXEC_FAILURE;
    // Starting the program does not mean that it has registered yet, so the table is asked every
    // 50 ms until the class object appears or the wait runs out. The steady clock keeps changes of
    // the system time from stretching or cutting the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLocalServerStartWait);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const HRESULT hr = registeredClassObject(clsid, iid, object);
        if (hr != MK_E_UNAVAILABLE)
            return hr;
    }
    return CO_E_SERVER_EXEC_FAILURE;
}

// Wraps the factory in a ServedClassObject and puts that into the running-object table; the
// context and flags arguments are ignored. The cookie comes from the table and is what
// CoRevokeClassObject needs.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD, DWORD, DWORD* cookie) noexcept
{
    if (factory == nullptr || cookie == nullptr)
        return E_INVALIDARG;
    try {
        IClassFactory* classFactory = nullptr;
        if (FAILED(factory->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&classFactory))))
            return E_INVALIDARG;
        IUnknown* served = nullptr;
        HRESULT hr = ComObject<ServedClassObject>::create(nullptr, IID_IUnknown, reinterpret_cast<void**>(&served),
                                                         classFactory);
        classFactory->Release();
        if (FAILED(hr))
            return hr;
        const std::u16string name = classObjectName(clsid);
        // The strong registration keeps the served object alive after the local reference is
        // released below, until the cookie is revoked.
        hr = registerRunningObject(served, name.c_str(), ACTIVEOBJECT_STRONG, cookie);
        served->Release();
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoRevokeClassObject(DWORD cookie) noexcept { return RevokeActiveObject(cookie, nullptr); }

} // namespace plat
