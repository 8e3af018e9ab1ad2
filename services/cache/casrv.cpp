// services/cache/casrv.cpp — QanCaSrv, the cache-manager service
// (ORVDMCacheManager): one framework thread per configured library; each
// call of its run callback logs in to the library, runs one build pass over
// the cache items that are due, and logs out again.
//
// A library whose "CacheSource" is "Cache" has its cache built by another
// cache server ("CacheServer"); the service leaves it alone.

#include "services/cache/caprc.h"

#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "interfaces/vyxdms.h"
#include "library/libmg.h"
#include "platform/registry.h"
#include "platform/tracelog.h"
#include "services/framework/vyxservc.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

using casrv::LibraryCacheSettings;

enum : UINT {
    kMsgLibraryPass = 11534,
    kMsgLogoutFailed = 11536,
};

constexpr LONG kNetworkLogin = 4;

std::string readText(HKEY key, const char* name)
{
    char value[257] = {};
    DWORD type = 0, size = sizeof value - 1;
    if (plat::regQueryValue(key, name, &type, value, &size) != 0 || type != plat::REG_SZ)
        return {};
    return std::string(value, strnlen(value, size));
}

int vyxcasrv_ServiceSettingsFunc() { return 0; }
int vyxcasrv_RecoverFunc(ServiceLibraryEntry*) { return 0; }

int vyxcasrv_LibSettingsFunc(ServiceLibraryEntry* entry, HKEY libraryKey)
{
    if (!entry)
        return E_INVALIDARG;
    void* block = nullptr;
    const HRESULT hr = vyxutil_utlMemAlloc(&block, 1, 1, sizeof(LibraryCacheSettings));
    if (FAILED(hr))
        return hr;
    auto* settings = static_cast<LibraryCacheSettings*>(block);
    std::memset(static_cast<void*>(settings), 0, sizeof *settings);
    entry->serviceData = settings;
    if (strcasecmp(readText(libraryKey, "CacheSource").c_str(), "Cache") == 0) {
        settings->dwSource = casrv::kSourceOtherServer;
        vyxutil_utlSafeStrcpy(settings->achCacheServer, sizeof settings->achCacheServer,
                              readText(libraryKey, "CacheServer").c_str());
    } else {
        settings->dwSource = casrv::kSourceThisService;
        casrv::initCacheCfg(&settings->cfg, entry->library->login.hdr.libType);
    }
    return 0;
}

int vyxcasrv_RunFunc(ServiceThread* session)
{
    auto* settings = static_cast<LibraryCacheSettings*>(session->entry->serviceData);
    if (!settings || settings->dwSource == casrv::kSourceOtherServer)
        return 0;
    ClientLib* lib = &session->library;
    const char* name = lib->login.hdr.achName;
    vyxservc_PostRscStatusMsg(kMsgLibraryPass, {}, 0, casrv::kLogged, name);
    if (FAILED(vyxservc_LibraryLogin(session, kNetworkLogin, nullptr)))
        return 0;
    casrv::cacheFilesBuild(lib, settings);
    if (IVyxDmsLibrary* driver = lib->pIVyxDmsLibrary.get()) {
        const HRESULT out = driver->SessionLogout();
        if (FAILED(out))
            vyxservc_PostRscStatusMsg(kMsgLogoutFailed, {}, 0, casrv::kLogged, static_cast<unsigned>(out),
                                      lib->session.hdr.achName);
        vyxdmobj_SessionLogout(&lib->session);
        vyxlibmg_libraryObjectRelease(lib);
    }
    vyxlibmg_libraryLogout(lib);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    casrv::trace().setTracing(true);
    vyxutil_utilGetLanguageDllHandle("QanMsgs");
    ServiceDescriptor d{};
    std::snprintf(d.serviceName, sizeof d.serviceName, "%s", "ORVDMCacheManager");
    std::snprintf(d.displayName, sizeof d.displayName, "%s", "ORV Tq5 RZ Cache Manager");
    d.serviceType = kServiceTypeOwnInteractive;
    d.ServiceSettingsFunc = vyxcasrv_ServiceSettingsFunc;
    d.LibSettingsFunc = vyxcasrv_LibSettingsFunc;
    d.RecoverFunc = vyxcasrv_RecoverFunc;
    d.RunFunc = vyxcasrv_RunFunc;
    return vyxservc_ExecuteService(argc, argv, &d);
}
