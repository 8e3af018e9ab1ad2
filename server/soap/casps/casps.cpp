// server/soap/casps/casps.cpp — QanCaSpS, the cache SOAP service: the class
// the SOAP listener creates for every request of the cache SOAP client. Each
// call makes the cache manager on the cache machine, forwards the call once,
// releases the manager and answers the manager's result in "Hr"; the method
// itself succeeds unless an argument is missing, so that the client reads Hr.
//
// Cache managers are made only on the cache machines the configuration names
// (HKEY_LOCAL_MACHINE, "SOFTWARE\ORV\TLXQAN\SOAP", "CacheMachines": names
// separated by ";"; without the setting, this computer only; see
// vyxsoap_ConfiguredMachine). The machine a request names only picks one of
// them; any other is refused with E_ACCESSDENIED in Hr.
//
// The caller: every request that reaches the manager must carry the token of
// a live login to the library SOAP service of this process ("Authorization:
// Bearer <token>"); without one the call is refused with E_ACCESSDENIED in
// Hr and no manager is made. GetVersion and IsSupportFileCurrent (which
// answers E_NOTIMPL) reach no manager and need no login; nor do the reads
// (IsCacheFileCurrent, GetCacheFile) of the files that belong to no library,
// the library lists and the desktop's menus ("cache/liblists/<file>",
// "cache/menus/<file>"), which a client needs before it can log in; the
// manager answers those with no rights at all. They hold nothing a login
// guards: the menus are those of no library, and a library list reaches the
// server cache without its records' saved passwords and tokens
// (vyxcache_serverWriteLibList). The manager is called for the session of that login,
// with the right the library service recorded when it gave out the token
// (server/soap/vyxsoap.h), never one the request claims: a login reads and
// stores the files of its own library only (and those of no library);
// storing a cache file needs the administrator right, or is the login's own
// user preference file.
//
// What a call sends compressed (a cache file to store, the names of the
// support files asked for) is expanded within the listener's bound on what
// one request may make (plat::soap::requestMemoryBytes), before the manager
// judges the login's right to it: a form stating more is refused with
// ERROR_NOT_ENOUGH_QUOTA in Hr, unexpanded, and logged with who sent it, so
// that a login of any right cannot make each worker build a 2 GiB array
// from a few megabytes.

#include "core/util/callersession.h"
#include "core/util/cperm.h"
#include "core/util/fileprogram.h"
#include "core/util/memory.h"
#include "core/util/zipvariant.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/comref.h"
#include "platform/comserver.h"
#include "platform/dispatch.h"
#include "platform/errorinfo.h"
#include "platform/soap/soap.h"
#include "platform/tracelog.h"
#include "platform/winerror.h"
#include "interfaces/vyxdms.h"
#include "library/cache/vyxcache.h"
#include "server/soap/camgr/cachetable.h"
#include "server/soap/soapservices.h"
#include "server/soap/vyxsoap.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <strings.h>

namespace {

using plat::soap::ISoapReceivedAttachments;
using plat::soap::ISoapSentAttachments;

inline constexpr IID IID_IQanCacheSoap = plat::guidLiteral("{51414E92-524B-11D3-A495-00104BF94A28}");

// The service's dispatch interface: the operations of the WSDL.
struct IQanCacheSoap : plat::IDispatch {
    virtual HRESULT IsCacheFileCurrent(BSTR machine, BSTR name, LONG time, LONG* hr, VARIANT_BOOL* current) = 0;
    virtual HRESULT GetCacheFile(BSTR machine, BSTR name, LONG* hr, VARIANT* sentAttachments) = 0;
    virtual HRESULT SetCacheFile(BSTR machine, BSTR name, VARIANT* data, LONG* hr) = 0;
    virtual HRESULT IsSupportFileCurrent(BSTR machine, BSTR name, BSTR fileVersion, BSTR productVersion, LONG* hr,
                                         VARIANT_BOOL* current) = 0;
    virtual HRESULT GetSupportFiles(BSTR machine, LONG* hr, VARIANT* sentAttachments,
                                    ISoapReceivedAttachments* receivedAttachments) = 0;
    virtual HRESULT GetVersion(LONG* major, LONG* minor, LONG* build, LONG* patch, LONG* hr) = 0;

protected:
    ~IQanCacheSoap() = default;
};

}  // namespace

QAN_INTERFACE_ID(IQanCacheSoap, IID_IQanCacheSoap)

namespace {

constexpr const char* kSource = "QanCacheSoapServer";
constexpr std::size_t kMachineChars = 257;
constexpr const char* kBearer = "Bearer ";

QanTraceLog& traceLog()
{
    static QanTraceLog* log = new QanTraceLog("QanCaSpS");   // kept for the life of the process
    return *log;
}

#define CASPS_ERROR(text) plat::traceError(traceLog(), kSource, __LINE__, (text))

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The login whose token the request carries: its administrator right, its
// library and its user; E_ACCESSDENIED without a token or for one no live
// login holds.
HRESULT requestLogin(ServiceLogin* login)
{
    *login = ServiceLogin{};
    const std::string authorization = plat::soap::requestHeader("Authorization");
    if (authorization.compare(0, std::char_traits<char>::length(kBearer), kBearer) != 0)
        return E_ACCESSDENIED;
    const std::string token = trimmed(authorization.substr(std::char_traits<char>::length(kBearer)));
    if (token.empty() || FAILED(vyxsoap_ServiceSessionGet(token.c_str(), login, nullptr))) {
        *login = ServiceLogin{};
        return E_ACCESSDENIED;
    }
    return S_OK;
}

// The folders of the server cache that belong to no library: the library
// lists and the desktop's own menus, which a client reads to show its
// libraries before it can log in to any of them.
constexpr std::string_view kReadBeforeLogin[] = {"cache/liblists/", "cache/menus/"};

// Whether the file lies directly in one of those folders.
bool isReadBeforeLogin(BSTR name)
{
    std::string path = plat::bstrToUtf8(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    for (std::string_view folder : kReadBeforeLogin) {
        if (path.size() <= folder.size() || strncasecmp(path.c_str(), folder.data(), folder.size()) != 0)
            continue;
        const std::string file = path.substr(folder.size());
        return file.find('/') == std::string::npos && file != "." && file != "..";
    }
    return false;
}

// The answer to a call whose data would expand past the bound on one request.
constexpr HRESULT kRequestTooLarge = plat::hresultFromWin32(plat::ERROR_NOT_ENOUGH_QUOTA);

// Expands what the call sent compressed, within the bound on what one
// request may make: the expansion's result, or kRequestTooLarge (logged with
// who sent it) for a form stating more, nothing of which is then made.
HRESULT expandWithinBound(plat::Variant* expanded, const VARIANT* packed, const char* operation)
{
    const std::size_t bound = plat::soap::requestMemoryBytes();
    HRESULT hr = E_FAIL;
    {
        UtlMemBudget budget(bound);
        hr = vyxutil_zipExpandVariantSafearray(expanded, packed);
        if (!budget.ranShort())
            return hr;
    }
    plat::VariantClear(expanded);
    plat::tracef(traceLog(), plat::kTraceError,
                 "%s from %s refused: expanding what it sent would make more than the %zu MB allowed one request",
                 operation, plat::soap::requestPeer().c_str(), bound >> 20);
    return kRequestTooLarge;
}

// The cache manager on the configured machine the request names, and that
// machine's name.
HRESULT getCacheObject(IVyxDmsCache** cache, BSTR requested, std::string* machine)
{
    char configured[kMachineChars] = {};
    if (!vyxsoap_ConfiguredMachine(configured, sizeof configured, "CacheMachines", plat::bstrToUtf8(requested).c_str())) {
        CASPS_ERROR("The cache machine is not one of the configured cache machines.");
        return E_ACCESSDENIED;
    }
    *machine = configured;
    plat::MULTI_QI entry{&IID_IVyxDmsCache, nullptr, S_OK};
    HRESULT hr = vyxutil_cpermCreateRemoteInstanceAnonymous(&CLSID_VyxDmsCache, machine->c_str(), 1, &entry);
    if (SUCCEEDED(hr))
        hr = entry.hr;
    if (SUCCEEDED(hr) && !entry.pItf)
        hr = E_NOINTERFACE;
    if (FAILED(hr)) {
        if (entry.pItf)
            entry.pItf->Release();
        CASPS_ERROR("Failed to create remote instance anonymous.");
        return hr;
    }
    *cache = static_cast<IVyxDmsCache*>(entry.pItf);
    return S_OK;
}

// Leaves the transfer's files (one file pair) and an empty collection when
// there are none in the answer's out parameter.
HRESULT answerFiles(VARIANT* sentAttachments, IUnknown* files, const std::string& machine, const char* failure)
{
    ISoapSentAttachments* sent = nullptr;
    HRESULT hr = S_OK;
    if (files) {
        plat::ComRef<IVyxDmsTransferMulti> transfer;
        hr = files->QueryInterface(IID_IVyxDmsTransferMulti, transfer.out());
        if (SUCCEEDED(hr)) {
            vyxutil_cpermSetIdentityOnInterfaceToAnonymous(transfer.p);
            hr = vyxsoap_ServerStoreTransferInAttachments(&sent, transfer.p, machine.c_str());
        }
        if (FAILED(hr))
            CASPS_ERROR(failure);
    }
    if (!sent) {
        const HRESULT made = plat::CoCreateInstance(plat::soap::CLSID_SoapSentAttachments, nullptr,
                                                    plat::CLSCTX_INPROC_SERVER, plat::soap::IID_ISoapSentAttachments,
                                                    reinterpret_cast<void**>(&sent));
        if (FAILED(made) || !sent)
            return FAILED(made) ? made : E_FAIL;
    }
    plat::VariantClear(sentAttachments);
    sentAttachments->vt = plat::VT_UNKNOWN;
    sentAttachments->punkVal = sent;
    return hr;
}

const plat::DispatchTable& serviceTable();

class CacheSoapServer : public plat::DualDispatch<IQanCacheSoap, serviceTable>, public plat::ISupportErrorInfo {
public:
    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&IID_IQanCacheSoap, static_cast<IQanCacheSoap*>(this)},
                                       {&plat::IID_IDispatch, static_cast<IQanCacheSoap*>(this)},
                                       {&plat::IID_ISupportErrorInfo, static_cast<plat::ISupportErrorInfo*>(this)}});
    }

    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == IID_IQanCacheSoap ? S_OK : S_FALSE; }

    HRESULT IsCacheFileCurrent(BSTR machine, BSTR name, LONG time, LONG* hr, VARIANT_BOOL* current) override
    {
        if (!machine || !name || !hr || !current)
            return E_POINTER;
        *hr = forward(machine, nullptr, isReadBeforeLogin(name), [&](IVyxDmsCache* cache, const std::string&) {
            return cache->IsCacheFileCurrent(name, time, current);
        });
        return S_OK;
    }

    HRESULT GetCacheFile(BSTR machine, BSTR name, LONG* hr, VARIANT* sentAttachments) override
    {
        if (!machine || !name || !hr || !sentAttachments)
            return E_POINTER;
        plat::ComRef<IVyxDmsTransferMulti> files;
        std::string host;
        *hr = forward(machine, &host, isReadBeforeLogin(name), [&](IVyxDmsCache* cache, const std::string&) {
            const HRESULT got = cache->GetCacheFile(name, &files.p);
            // A file the cache manager has not made yet (as in a library's
            // first minutes) the client reads from the library instead:
            // that is no error for the log.
            if (got == VYXCACHE_E_NOT_AVAILABLE)
                plat::traceDetail(traceLog(), ("The cache holds no " + plat::bstrToUtf8(name) + " yet.").c_str());
            else if (got == E_ACCESSDENIED)
                CASPS_ERROR("The cache file belongs to a library the request's login is not one of.");
            else if (FAILED(got))
                CASPS_ERROR("Failed to get cache file.");
            return got;
        });
        const HRESULT stored =
            answerFiles(sentAttachments, SUCCEEDED(*hr) ? files.p : nullptr, host,
                        "Server store transfer in attachments failed.");
        if (SUCCEEDED(*hr) && FAILED(stored))
            *hr = stored;
        return S_OK;
    }

    HRESULT SetCacheFile(BSTR machine, BSTR name, VARIANT* data, LONG* hr) override
    {
        if (!machine || !name || !data || !hr)
            return E_POINTER;
        *hr = forward(machine, nullptr, false, [&](IVyxDmsCache* cache, const std::string&) {
            plat::Variant packed;
            HRESULT result = vyxsoap_VariantFromSafeArray(
                &packed, (data->vt & plat::VT_ARRAY) ? data->parray : nullptr);
            plat::Variant bytes;
            if (SUCCEEDED(result))
                result = expandWithinBound(&bytes, &packed, "SetCacheFile");
            if (FAILED(result))
                return result;
            traceLog().logMessage("Invoking SetCacheFile.", plat::kTraceDetail);
            return cache->SetCacheFile(name, &bytes);
        });
        return S_OK;
    }

    HRESULT IsSupportFileCurrent(BSTR machine, BSTR name, BSTR fileVersion, BSTR productVersion, LONG* hr,
                                 VARIANT_BOOL* current) override
    {
        if (!machine || !name || !fileVersion || !productVersion || !hr || !current)
            return E_POINTER;
        *hr = E_NOTIMPL;   // nothing is answered, so nothing needs a login
        return S_OK;
    }

    HRESULT GetSupportFiles(BSTR machine, LONG* hr, VARIANT* sentAttachments,
                            ISoapReceivedAttachments* receivedAttachments) override
    {
        if (!machine || !hr || !sentAttachments || !receivedAttachments)
            return E_POINTER;
        plat::ComRef<IUnknown> files;
        std::string host;
        *hr = forward(machine, &host, false, [&](IVyxDmsCache* cache, const std::string&) {
            plat::Variant packed;
            HRESULT result = vyxsoap_GetByteArrayAttachment(&packed, receivedAttachments, 0);
            if (FAILED(result)) {
                CASPS_ERROR("Failed to get byte array attachment.");
                return result;
            }
            plat::Variant names;
            if (result = expandWithinBound(&names, &packed, "GetSupportFiles"); FAILED(result))
                return result;
            if (result = cache->GetSupportFiles(&names, &files.p); FAILED(result))
                CASPS_ERROR("Failed to get support files.");
            return result;
        });
        const HRESULT stored = answerFiles(sentAttachments, SUCCEEDED(*hr) ? files.p : nullptr, host,
                                           "Failed to store transfer in attachments.");
        if (SUCCEEDED(*hr) && FAILED(stored))
            *hr = stored;
        return S_OK;
    }

    HRESULT GetVersion(LONG* major, LONG* minor, LONG* build, LONG* patch, LONG* hr) override
    {
        if (!major || !minor || !build || !patch || !hr)
            return E_POINTER;
        *hr = qanutil::moduleVersions(plat::comServerModulePath(), major, minor, build, patch);
        return S_OK;
    }

private:
    // Makes the manager, calls it for the session of the request's login and
    // releases it; the result for Hr. A read that any client may make
    // (beforeLogin) goes without a login, with no rights at all.
    template <class Call>
    static HRESULT forward(BSTR machine, std::string* host, bool beforeLogin, Call&& call)
    {
        ServiceLogin login{};
        if (FAILED(requestLogin(&login)) && !beforeLogin) {
            CASPS_ERROR("The request carries no token of a live login.");
            return E_ACCESSDENIED;
        }
        std::string chosen;
        plat::ComRef<IVyxDmsCache> cache;
        if (const HRESULT hr = getCacheObject(&cache.p, machine, &chosen); FAILED(hr)) {
            CASPS_ERROR("Failed to get cache object.");
            return hr;
        }
        if (host)
            *host = chosen;
        const CallerSessionScope caller(nullptr, login.lFullAccess, login.achLibrary, login.achUser);
        return call(cache.p, chosen);
    }
};

const plat::DispatchTable& serviceTable()
{
    using T = plat::DispatchTableOf<IQanCacheSoap>;
    static const plat::DispatchTable table(
        IID_IQanCacheSoap,
        {
            T::method<&IQanCacheSoap::IsCacheFileCurrent>("IsCacheFileCurrent", 1,
                                                          {.result = true, .types = {0, 0, 0, 0, plat::VT_BOOL}}),
            T::method<&IQanCacheSoap::GetCacheFile>("GetCacheFile", 2),
            T::method<&IQanCacheSoap::SetCacheFile>("SetCacheFile", 3),
            T::method<&IQanCacheSoap::IsSupportFileCurrent>("IsSupportFileCurrent", 4,
                                                            {.result = true, .types = {0, 0, 0, 0, 0, plat::VT_BOOL}}),
            T::method<&IQanCacheSoap::GetSupportFiles>("GetSupportFiles", 5),
            T::method<&IQanCacheSoap::GetVersion>("GetVersion", 6),
        });
    return table;
}

constexpr const char* kTypeLibrary = "{51414E90-524B-11D3-A495-00104BF94A28}";
const plat::ComClassRegistration kServerClass{
    qansoap::CLSID_QanCacheSoapServer, "ORV TLXQAN Cache SOAP Server", "ORV.TLXQAN.Cache.SOAPServer.1",
    "ORV.TLXQAN.Cache.SOAPServer", "Apartment", kTypeLibrary, true, true};
const plat::ComClassEntry kClasses[] = {{kServerClass, plat::createComObject<CacheSoapServer>}};

}  // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)

QAN_EXPORT_C HRESULT DllRegisterServer()
{
    try {
        const plat::TraceScope scope(traceLog(), "DllRegisterServer");
        const HRESULT hr = plat::comServerRegister(kClasses, std::size(kClasses));
        if (FAILED(hr))
            return hr;
        qanutil::registerServerApplication(plat::guidToString(qansoap::CLSID_QanCacheSoapServer).c_str());
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

QAN_EXPORT_C HRESULT DllUnregisterServer()
{
    try {
        const plat::TraceScope scope(traceLog(), "DllUnregisterServer");
        qanutil::unregisterServerApplication(plat::guidToString(qansoap::CLSID_QanCacheSoapServer).c_str());
        return plat::comServerUnregister(kClasses, std::size(kClasses));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
