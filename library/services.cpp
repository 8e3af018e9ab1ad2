// library/services.cpp — the outside services of the login code and the
// library manager's own texts.

#include "library/libmginternal.h"

#include "core/util/cperm.h"
#include "core/util/vyxutil.h"
#include "library/cache/vyxcache.h"
#include "platform/com.h"
#include "library/libmgtrace.h"
#include "platform/langlib.h"
#include "platform/module.h"
#include "platform/winerror.h"

#include <chrono>
#include <cstring>

namespace libmg {

namespace {

constexpr DWORD kIniValueSize = 257;

HRESULT readConfigurationFromCache(LibCfg& config, const LibSession& session)
{
    return vyxcache_clientReadObject(reinterpret_cast<DmObj*>(&config), session.hdr.achName,
                                     session.achClientCacheServer, session.achSOAPServerURL, vyxDmObjTypeLibCfg,
                                     "Library Configuration");
}

std::string desktopIniValueFromCache(const char* section, const char* key)
{
    char value[kIniValueSize] = {};
    if (FAILED(vyxcache_clientGetDesktopIniValue(value, sizeof value, section, key)))
        return {};
    return std::string(value, strnlen(value, sizeof value));
}

// A driver through COM: the SOAP client driver in this process, the
// library drivers on the library machine.
HRESULT createDriverByCom(const CLSID& clsid, DriverCreation how, const char* machine, IVyxDmsLibrary** driver)
{
    *driver = nullptr;
    if (how == DriverCreation::kInProcess)
        return plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IVyxDmsLibrary,
                                      reinterpret_cast<void**>(driver));
    plat::MULTI_QI wanted{&IID_IVyxDmsLibrary, nullptr, S_OK};
    const HRESULT hr = how == DriverCreation::kImpersonated
                           ? vyxutil_cpermCreateRemoteInstanceImpersonate(&clsid, machine, 1, &wanted)
                           : vyxutil_cpermCreateRemoteInstanceAnonymous(&clsid, machine, 1, &wanted);
    if (FAILED(hr) || FAILED(wanted.hr) || !wanted.pItf) {
        if (wanted.pItf)
            wanted.pItf->Release();
        return FAILED(hr) ? hr : FAILED(wanted.hr) ? wanted.hr : E_NOINTERFACE;
    }
    *driver = static_cast<IVyxDmsLibrary*>(wanted.pItf);
    return S_OK;
}

} // namespace

plat::ModuleHandle ownModule() noexcept
{
    static const char marker = 0;
    return plat::moduleOfAddress(&marker);
}

plat::ModuleHandle loadByName(const char* module) noexcept { return vyxutil_fileLoadDLL(module, ownModule()); }

Services defaultServices()
{
    Services s;
    s.readLibraryConfiguration = readConfigurationFromCache;
    s.desktopIniValue = desktopIniValueFromCache;
    s.tickCount = [] {
        using namespace std::chrono;
        return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
    s.secondsNow = [] {
        using namespace std::chrono;
        return static_cast<std::int64_t>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
    };
    s.createDriver = createDriverByCom;
    s.versionMatches = [](LONG major, LONG minor, LONG build) {
        return vyxutil_fileCheckIfVersionMatches(ownModule(), static_cast<DWORD>(major),
                                                 static_cast<DWORD>(minor), static_cast<DWORD>(build)) == 1;
    };
    return s;
}

Services& services()
{
    static Services* current = new Services(defaultServices());   // kept for the life of the process
    return *current;
}

bool readLibraryConfiguration(LibCfg& config, const LibSession& session)
{
    std::memset(static_cast<void*>(&config), 0, sizeof config);
    return SUCCEEDED(services().readLibraryConfiguration(config, session));
}

std::string resourceText(UINT id, std::initializer_list<plat::MessageInsert> inserts)
{
    std::string format;
    if (plat::loadString(vyxutil_utilGetLanguageDllHandle("QanRscs"), id, format) != 0)
        return {};
    if (inserts.size() == 0)
        return format;
    std::string out;
    if (plat::formatMessage(out, format.c_str(), inserts) != 0)
        return format;
    return out;
}

bool encryptPassword(char* field, std::size_t fieldSize, std::string_view clear)
{
    char bytes[64] = {};
    std::memcpy(bytes, clear.data(), std::min(clear.size(), sizeof bytes - 1));
    DWORD size = static_cast<DWORD>(fieldSize);
    const bool ok = vyxutil_utlStringEncrypt(field, &size, bytes, sizeof bytes, nullptr, 0);
    std::memset(bytes, 0, sizeof bytes);
    if (!ok) {
        std::memset(field, 0, fieldSize);
        LIBMG_ERROR("Credential cannot be encrypted");
    }
    return ok;
}

std::string sessionUser(const LibSession& session)
{
    char user[261] = {};
    vyxdmobj_SessionGetUserAndGroup(user, sizeof user, nullptr, 0, &session);
    return std::string(user, strnlen(user, sizeof user));
}

} // namespace libmg
