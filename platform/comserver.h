// platform/comserver.h — what a module needs to serve COM classes: reference
// counting and QueryInterface for its objects, aggregation, class factories,
// the module's lock count and its four entry points.
//
// A class derives from its interfaces and says which interface an id names:
//
//     class Thing : public IThing, public plat::ISupportErrorInfo {
//     public:
//         void* findInterface(REFIID iid) noexcept
//         {
//             return plat::interfaceOf(iid, {{&IID_IThing, static_cast<IThing*>(this)},
//                                            {&IID_IDispatch, static_cast<IThing*>(this)},
//                                            {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}});
//         }
//         ... the interfaces' methods, without QueryInterface, AddRef and Release
//     };
//
// plat::ComObject<Thing> adds those three; ComObject<Thing>::create makes
// one. A module lists its classes once and declares its entry points:
//
//     const plat::ComClassEntry kClasses[] = {{kThingRegistration, plat::createComObject<Thing>}};
//     QAN_COM_SERVER_ENTRY_POINTS(kClasses)      // DllGetClassObject, DllCanUnloadNow
//     QAN_COM_SERVER_REGISTRATION(kClasses)      // DllRegisterServer, DllUnregisterServer
//
// A module whose registration does more writes its own DllRegisterServer and
// DllUnregisterServer and calls comServerRegister / comServerUnregister.
//
// Each module counts its own live objects and server locks (the count below
// is hidden, so every module has its own): DllCanUnloadNow answers S_OK only
// when it is 0.
#pragma once

#include "platform/com.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <new>
#include <utility>

namespace plat {

namespace comserver_detail {
// Live objects and server locks of this module.
inline std::atomic<LONG> moduleLockCount{0};
} // namespace comserver_detail

inline void comModuleLock() noexcept { ++comserver_detail::moduleLockCount; }
inline void comModuleUnlock() noexcept { --comserver_detail::moduleLockCount; }
inline LONG comModuleLockCount() noexcept { return comserver_detail::moduleLockCount.load(); }

struct InterfaceEntry {
    const IID* iid;
    void* pointer;
};

// The pointer listed for iid, or null.
inline void* interfaceOf(REFIID iid, std::initializer_list<InterfaceEntry> entries) noexcept
{
    for (const InterfaceEntry& e : entries)
        if (*e.iid == iid)
            return e.pointer;
    return nullptr;
}

// A live object of class T: T's interfaces plus reference counting,
// QueryInterface (IID_IUnknown here, the rest through T::findInterface) and
// aggregation. Aggregated, every interface but the inner IUnknown counts on
// and asks the outer object, as aggregation requires.
template <class T>
class ComObject final : public T {
public:
    // A new object asked for iid: CLASS_E_NOAGGREGATION when outer is given
    // with another iid than IID_IUnknown.
    template <class... Args>
    static HRESULT create(IUnknown* outer, REFIID iid, void** object, Args&&... args) noexcept
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (outer && iid != IID_IUnknown)
            return CLASS_E_NOAGGREGATION;
        ComObject* self = nullptr;
        try {
            self = new ComObject(outer, std::forward<Args>(args)...);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
        const HRESULT hr = self->inner_.QueryInterface(iid, object);
        self->inner_.Release();   // the creation reference
        return hr;
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return outer_ ? outer_->QueryInterface(iid, object) : inner_.QueryInterface(iid, object);
    }
    ULONG AddRef() override { return outer_ ? outer_->AddRef() : inner_.AddRef(); }
    ULONG Release() override { return outer_ ? outer_->Release() : inner_.Release(); }

private:
    template <class... Args>
    explicit ComObject(IUnknown* outer, Args&&... args) : T(std::forward<Args>(args)...), outer_(outer)
    {
        inner_.self = this;
        comModuleLock();
    }
    ~ComObject() { comModuleUnlock(); }

    // The object's own IUnknown: it holds the count.
    struct Inner final : IUnknown {
        ComObject* self = nullptr;
        std::atomic<ULONG> refs{1};

        HRESULT QueryInterface(REFIID iid, void** object) override
        {
            if (object == nullptr)
                return E_POINTER;
            if (iid == IID_IUnknown) {
                *object = static_cast<IUnknown*>(this);
                AddRef();
                return S_OK;
            }
            void* found = self->findInterface(iid);
            *object = found;
            if (found == nullptr)
                return E_NOINTERFACE;
            self->AddRef();
            return S_OK;
        }
        ULONG AddRef() override { return ++refs; }
        ULONG Release() override
        {
            const ULONG left = --refs;
            if (left == 0)
                delete self;
            return left;
        }
    };

    IUnknown* outer_;
    Inner inner_;
};

// The creation function of a class entry, for a default-constructible T.
template <class T>
HRESULT createComObject(IUnknown* outer, REFIID iid, void** object) noexcept
{
    return ComObject<T>::create(outer, iid, object);
}

// One class a module serves.
struct ComClassEntry {
    const ComClassRegistration& registration;
    HRESULT (*createInstance)(IUnknown* outer, REFIID iid, void** object) noexcept;
};

// The class factory handed out by DllGetClassObject.
class ClassFactory : public IClassFactory {
public:
    explicit ClassFactory(HRESULT (*create)(IUnknown*, REFIID, void**) noexcept) : create_(create) {}

    void* findInterface(REFIID iid) noexcept
    {
        return iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        return create_(outer, iid, object);
    }
    HRESULT LockServer(BOOL lock) override
    {
        lock ? comModuleLock() : comModuleUnlock();
        return S_OK;
    }

private:
    HRESULT (*create_)(IUnknown*, REFIID, void**) noexcept;
};

inline HRESULT comServerGetClassObject(const ComClassEntry* classes, std::size_t count, const CLSID* clsid,
                                       const IID* iid, void** object) noexcept
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (clsid == nullptr || iid == nullptr)
        return E_INVALIDARG;
    for (std::size_t i = 0; i < count; ++i)
        if (classes[i].registration.clsid == *clsid)
            return ComObject<ClassFactory>::create(nullptr, *iid, object, classes[i].createInstance);
    return CLASS_E_CLASSNOTAVAILABLE;
}

// The path of the module this code is compiled into.
inline std::string comServerModulePath() { return comModulePath(&comserver_detail::moduleLockCount); }

inline HRESULT comServerCanUnloadNow() noexcept { return comModuleLockCount() == 0 ? S_OK : S_FALSE; }

// Registers every class for this module; the first failure ends it.
inline HRESULT comServerRegister(const ComClassEntry* classes, std::size_t count) noexcept
{
    try {
        const std::string path = comServerModulePath();
        for (std::size_t i = 0; i < count; ++i)
            if (const HRESULT hr = registerComClass(path, classes[i].registration); FAILED(hr))
                return hr;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Unregisters every class; the first failure is the result, all are tried.
inline HRESULT comServerUnregister(const ComClassEntry* classes, std::size_t count) noexcept
{
    try {
        const std::string path = comServerModulePath();
        HRESULT result = S_OK;
        for (std::size_t i = 0; i < count; ++i)
            if (const HRESULT hr = unregisterComClass(path, classes[i].registration); FAILED(hr) && SUCCEEDED(result))
                result = hr;
        return result;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // namespace plat

#define QAN_COM_SERVER_ENTRY_POINTS(classes)                                                                 \
    QAN_EXPORT_C HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object)                \
    {                                                                                                        \
        return ::plat::comServerGetClassObject(classes, std::size(classes), clsid, iid, object);             \
    }                                                                                                        \
    QAN_EXPORT_C HRESULT DllCanUnloadNow() { return ::plat::comServerCanUnloadNow(); }

#define QAN_COM_SERVER_REGISTRATION(classes)                                                                 \
    QAN_EXPORT_C HRESULT DllRegisterServer() { return ::plat::comServerRegister(classes, std::size(classes)); } \
    QAN_EXPORT_C HRESULT DllUnregisterServer() { return ::plat::comServerUnregister(classes, std::size(classes)); }
