// client/desktop/tests/fake_cache_server.cpp — a cache manager of another
// build, registered in a test's registry store in place of the real one:
// only its version differs (QAN_DSK_TEST_CACHE_VERSION, "a.b.c.d"); it
// holds no cache.

#include "interfaces/vyxdms.h"
#include "platform/comserver.h"
#include "platform/environment.h"

#include <cstdio>

namespace {

// Answers the version question from the environment and every other call of the cache interface
// with E_NOTIMPL. The class table at the end ties the object's creation to its registration, and
// both server macros read that one table.
class OtherBuildCache : public IVyxDmsCache {
public:
    void* findInterface(REFIID iid) noexcept
    {
        // One pointer serves both ids, because the dispatch methods below are overrides of
        // IVyxDmsCache's own.
        return plat::interfaceOf(iid, {{&IID_IVyxDmsCache, static_cast<IVyxDmsCache*>(this)},
                                       {&IID_IDispatch, static_cast<IVyxDmsCache*>(this)}});
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, plat::LCID, plat::DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(plat::DISPID, REFIID, plat::LCID, WORD, plat::DISPPARAMS*, VARIANT*, plat::EXCEPINFO*,
                   UINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT IsCacheFileCurrent(BSTR, LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetCacheFile(BSTR, IVyxDmsTransferMulti**) override { return E_NOTIMPL; }
    HRESULT SetCacheFile(BSTR, const VARIANT*) override { return E_NOTIMPL; }
    HRESULT IsSupportFileCurrent(BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetSupportFiles(const VARIANT*, IUnknown**) override { return E_NOTIMPL; }
    HRESULT GetVersion(ULONG* major, ULONG* minor, ULONG* build, ULONG* patch) override
    {
        // Looked up on each call; when unset, the fallback still parses, so the call succeeds with
        // four zeros.
        const std::string text = plat::environmentVariable("QAN_DSK_TEST_CACHE_VERSION").value_or("0.0.0.0");
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (std::sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4)
            return E_FAIL;
        *major = a, *minor = b, *build = c, *patch = d;
        return S_OK;
    }
};

const plat::ComClassRegistration kOtherBuildCacheClass{
    CLSID_VyxDmsCache, "Cache manager of another build", nullptr, nullptr, "Both", nullptr, false, false};
const plat::ComClassEntry kClasses[] = {{kOtherBuildCacheClass, plat::createComObject<OtherBuildCache>}};

} // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)
QAN_COM_SERVER_REGISTRATION(kClasses)
