// core/util/cpermremote.cpp — remote activation with a fixed client
// security, and security blankets on proxies.

#include "core/util/cperm.h"

#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "platform/system.h"
#include "platform/tracelog.h"
#include "platform/utf16.h"

#include <cstring>
#include <string>

namespace {

constexpr std::size_t kServerNameBuffer = 256;
constexpr DWORD kComputerNameBuffer = 16;

QanTraceLog& remoteActivationTrace() noexcept
{
    static QanTraceLog* log = new QanTraceLog("QanTraceLog");   // kept for the life of the process
    return *log;
}

enum class Strength { Impersonate, Anonymous };

// Replaces a name of this computer by its loopback form where size allows.
void validateServerName(char* server, std::size_t size);

// Sets the blanket of the strength on one proxy. An object without
// IClientSecurity is no proxy and passes.
HRESULT setBlanket(IUnknown* object, Strength strength)
{
    IClientSecurity* security = nullptr;
    if (FAILED(object->QueryInterface(plat::IID_IClientSecurity, reinterpret_cast<void**>(&security))))
        return S_OK;
    DWORD authnSvc = 0, authzSvc = 0, impLevel = 0, capabilities = 0;
    OLECHAR* principal = nullptr;
    HRESULT hr = security->QueryBlanket(object, &authnSvc, &authzSvc, &principal, nullptr, &impLevel, nullptr,
                                        &capabilities);
    if (SUCCEEDED(hr)) {
        if (strength == Strength::Impersonate)
            hr = security->SetBlanket(object, authnSvc, authzSvc, principal, plat::RPC_C_AUTHN_LEVEL_CONNECT,
                                      plat::RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, capabilities);
        else
            hr = security->SetBlanket(object, authnSvc, authzSvc, principal, plat::RPC_C_AUTHN_LEVEL_NONE, impLevel,
                                      nullptr, capabilities);
    }
    if (principal)
        plat::CoTaskMemFree(principal);
    security->Release();
    // An impersonating call must not go on under a weaker identity than
    // asked for; an anonymous one asks for the weakest there is.
    return strength == Strength::Impersonate ? hr : S_OK;
}

HRESULT setIdentity(IUnknown* object, Strength strength, const char* function, const char* nullText)
{
    plat::TraceScope scope(remoteActivationTrace(), function);
    if (object == nullptr) {
        remoteActivationTrace().logMessage(nullText, plat::kTraceDetail);
        return E_POINTER;
    }
    return setBlanket(object, strength);
}

HRESULT createRemoteInstance(const CLSID* clsid, const char* server, LONG count, MULTI_QI* entries,
                             Strength strength)
{
    plat::COAUTHINFO auth{plat::RPC_C_AUTHN_WINNT,
                          plat::RPC_C_AUTHZ_NONE,
                          nullptr,
                          strength == Strength::Impersonate ? plat::RPC_C_AUTHN_LEVEL_CONNECT
                                                            : plat::RPC_C_AUTHN_LEVEL_NONE,
                          plat::RPC_C_IMP_LEVEL_IMPERSONATE,
                          nullptr,
                          plat::EOAC_NONE};
    std::u16string serverName;
    plat::COSERVERINFO serverInfo{0, nullptr, &auth, 0};

    HRESULT hr = S_OK;
    if (server == nullptr || *server == '\0' || std::strlen(server) >= kServerNameBuffer)
        hr = plat::CO_E_BAD_SERVER_NAME;
    else if (clsid == nullptr || entries == nullptr || count <= 0)
        hr = E_INVALIDARG;
    if (SUCCEEDED(hr)) {
        char working[kServerNameBuffer] = {};
        std::memcpy(working, server, std::strlen(server));
        validateServerName(working, sizeof working);
        serverName = plat::toUtf16(working);
        serverInfo.pwszName = serverName.data();
        hr = plat::CoCreateInstanceEx(*clsid, nullptr, plat::CLSCTX_REMOTE_SERVER, &serverInfo,
                                      static_cast<DWORD>(count), entries);
    }
    if (hr == plat::CO_S_NOTALLINTERFACES) {
        for (LONG i = 0; i < count; ++i)
            if (FAILED(entries[i].hr)) {
                hr = entries[i].hr;
                break;
            }
    }
    if (hr == S_OK) {
        LONG first = -1;
        for (LONG i = 0; i < count && SUCCEEDED(hr); ++i) {
            if (FAILED(entries[i].hr))
                continue;
            if (first < 0)
                first = i;
            hr = setBlanket(entries[i].pItf, strength);
        }
        if (SUCCEEDED(hr) && first < 0)
            hr = E_NOINTERFACE;
        if (SUCCEEDED(hr)) {
            IUnknown* identity = nullptr;
            hr = entries[first].pItf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
            if (SUCCEEDED(hr)) {
                hr = setBlanket(identity, strength);
                identity->Release();
            }
        }
    }
    if (FAILED(hr) && entries != nullptr) {
        for (LONG i = 0; i < count; ++i) {
            if (entries[i].hr != S_OK)
                continue;
            if (entries[i].pItf)
                entries[i].pItf->Release();
            entries[i].pItf = nullptr;
            entries[i].hr = E_NOINTERFACE;
        }
    }
    return hr;
}

} // namespace

HRESULT vyxutil_cpermCreateRemoteInstanceImpersonate(const CLSID* clsid, const char* server, LONG count,
                                                     MULTI_QI* entries)
{
    plat::TraceScope scope(remoteActivationTrace(), "vyxutil_cpermCreateRemoteInstanceImpersonate");
    return createRemoteInstance(clsid, server, count, entries, Strength::Impersonate);
}

HRESULT vyxutil_cpermCreateRemoteInstanceAnonymous(const CLSID* clsid, const char* server, LONG count,
                                                   MULTI_QI* entries)
{
    plat::TraceScope scope(remoteActivationTrace(), "vyxutil_cpermCreateRemoteInstanceAnonymous");
    return createRemoteInstance(clsid, server, count, entries, Strength::Anonymous);
}

void vyxutil_cpermValidateServerName(char* server)
{
    // The caller's buffer is known to hold the name only.
    validateServerName(server, server ? std::strlen(server) + 1 : 0);
}

namespace {

void validateServerName(char* server, std::size_t size)
{
    if (server == nullptr)
        return;
    char computer[kComputerNameBuffer] = {};
    vyxutil_utlGetLocalMachineName(computer, sizeof computer);
    plat::tracef(remoteActivationTrace(), plat::kTraceData, "LocalHostName: %s", computer);
    if (vyxutil_utlStricmp(server, computer) != 0 && vyxutil_utlStricmp(server, "localhost") != 0) {
        plat::traceExiting(remoteActivationTrace(), "vyxutil_cpermValidateServerName");
        return;
    }

    DWORD platform = 0, major = 0, minor = 0, servicePack = 0;
    vyxutil_utlGetSystemVersion(&platform, &major, &minor, &servicePack);
    if (platform != plat::VER_PLATFORM_WIN32_NT) {
        plat::traceData(remoteActivationTrace(), "Not running Windows NT");
        return;
    }
    const char* loopback = nullptr;
    if (major == 4 && minor == 0 && servicePack == 3)
        loopback = "localhost";
    else if ((major == 4 && minor == 0 && servicePack >= 4 && servicePack <= 6) || major == 5)
        loopback = "127.0.0.1";
    if (loopback && std::strlen(loopback) < size)
        std::strcpy(server, loopback);
    plat::traceExiting(remoteActivationTrace(), "vyxutil_cpermValidateServerName");
}

} // namespace

HRESULT vyxutil_cpermSetIdentityOnInterfaceToImpersonate(IUnknown* object)
{
    return setIdentity(object, Strength::Impersonate, "vyxutil_cpermSetIdentityOnInterfaceToImpersonate",
                       "pUNK is NULL");
}

HRESULT vyxutil_cpermSetIdentityOnInterfaceToAnonymous(IUnknown* object)
{
    return setIdentity(object, Strength::Anonymous, "vyxutil_cpermSetIdentityOnInterfaceToAnonymous",
                       "pUNK is NULL");
}

HRESULT vyxutil_cpermSetIdentityOnInterfaceAndProxyToAnonymous(IUnknown* object)
{
    plat::TraceScope scope(remoteActivationTrace(), "vyxutil_cpermSetIdentityOnInterfaceAndProxyToAnonymous");
    if (object == nullptr) {
        remoteActivationTrace().logMessage("pUnk is NULL", plat::kTraceDetail);
        return E_POINTER;
    }
    setBlanket(object, Strength::Anonymous);
    IUnknown* identity = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)))) {
        setBlanket(identity, Strength::Anonymous);
        identity->Release();
    }
    return S_OK;
}
