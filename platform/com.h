// platform/com.h — creating objects by class id or ProgID, class factories,
// and the registrations they are found by.
//
// A class is registered in the registry store as a registry script lays it
// out (HKEY_CLASSES_ROOT):
//
//     CLSID\{clsid}                        = description; value AppID = "{clsid}"
//     CLSID\{clsid}\InprocServer32         = module path; value ThreadingModel
//     CLSID\{clsid}\ProgID                 = "Maker.Thing.1"
//     CLSID\{clsid}\VersionIndependentProgID = "Maker.Thing"
//     CLSID\{clsid}\Programmable, CLSID\{clsid}\TypeLib = "{libid}"
//     Maker.Thing.1                        = description; CLSID = "{clsid}"
//     Maker.Thing                          = description; CLSID = "{clsid}"; CurVer = "Maker.Thing.1"
//     AppID\{clsid}                        = description
//     AppID\<module>.dll                   value AppID = "{clsid}"
//
// A module serving classes exports the four entry points below with C
// linkage (platform/comserver.h declares them for a module in one line).
// Creating an object loads the module named by InprocServer32 through the
// module loader (platform/module.h), asks its DllGetClassObject for the class
// factory and the factory for the object. The module stays loaded until
// CoFreeUnusedLibraries finds that its DllCanUnloadNow answers S_OK (no live
// objects, no server locks); CoUninitialize of a thread's last
// initialisation runs it too.
//
// Every class of a module runs in the creating process, on the calling
// thread (no apartments, no marshalling); a class a program serves runs in
// that program (see "class objects served by a program" below). Out-of-process and remote contexts are served
// the same way when the machine asked for is this one: empty, "localhost",
// this computer's name or host name (ignoring case), or a loopback address.
// Any other machine answers as an unreachable remote server does
// (RPC_E_SERVER_UNAVAILABLE): the suite's network path is its SOAP transport.
// The security given with an activation is accepted and recorded
// (lastActivation()); objects created here are not proxies, so they carry no
// security blanket of their own.
#pragma once

#include "platform/bstr.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace plat {

// ---- results ----------------------------------------------------------------

inline constexpr HRESULT CLASS_E_NOAGGREGATION = hresult(0x80040110);
inline constexpr HRESULT CO_E_BAD_SERVER_NAME = hresult(0x80004014);
inline constexpr HRESULT CO_E_CLASSSTRING = hresult(0x800401F3);
inline constexpr HRESULT CO_E_ERRORINDLL = hresult(0x800401F9);
inline constexpr HRESULT CO_S_NOTALLINTERFACES = hresult(0x00080012);
inline constexpr HRESULT RPC_E_TOO_LATE = hresult(0x80010119);
// HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE): no server answers on that machine.
inline constexpr HRESULT RPC_E_SERVER_UNAVAILABLE = hresult(0x800706BA);

// ---- contexts and security records ------------------------------------------

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;

inline constexpr DWORD RPC_C_AUTHN_WINNT = 10;
inline constexpr DWORD RPC_C_AUTHZ_NONE = 0;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_DEFAULT = 0;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_NONE = 1;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_CONNECT = 2;
inline constexpr DWORD RPC_C_IMP_LEVEL_ANONYMOUS = 1;
inline constexpr DWORD RPC_C_IMP_LEVEL_IDENTIFY = 2;
inline constexpr DWORD RPC_C_IMP_LEVEL_IMPERSONATE = 3;
inline constexpr DWORD EOAC_NONE = 0;

// The client's security for one activation.
struct COAUTHINFO {
    DWORD dwAuthnSvc;
    DWORD dwAuthzSvc;
    LPOLESTR pwszServerPrincName;
    DWORD dwAuthnLevel;
    DWORD dwImpersonationLevel;
    void* pAuthIdentityData;
    DWORD dwCapabilities;
};

// The machine to activate on.
struct COSERVERINFO {
    DWORD dwReserved1;
    LPOLESTR pwszName;
    COAUTHINFO* pAuthInfo;
    DWORD dwReserved2;
};

// One wanted interface of CoCreateInstanceEx: the caller fills pIID and sets
// pItf to null and hr to 0.
struct MULTI_QI {
    const IID* pIID;
    IUnknown* pItf;
    HRESULT hr;
};

// ---- interfaces -------------------------------------------------------------

struct QAN_EXPORT IClassFactory : IUnknown {
    // A new object; outer is the controlling object when it is to be
    // aggregated, which only works when iid is IID_IUnknown.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    // Keeps the module loaded (TRUE) or lets it go (FALSE), counted.
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

// The security of a proxy. Objects created here are not proxies and do not
// offer it; proxies to objects of other processes may.
struct QAN_EXPORT IClientSecurity : IUnknown {
    virtual HRESULT QueryBlanket(IUnknown* proxy, DWORD* authnSvc, DWORD* authzSvc, OLECHAR** serverPrincName,
                                 DWORD* authnLevel, DWORD* impLevel, void** authInfo, DWORD* capabilities) = 0;
    virtual HRESULT SetBlanket(IUnknown* proxy, DWORD authnSvc, DWORD authzSvc, OLECHAR* serverPrincName,
                               DWORD authnLevel, DWORD impLevel, void* authInfo, DWORD capabilities) = 0;
    virtual HRESULT CopyProxy(IUnknown* proxy, IUnknown** copy) = 0;

protected:
    ~IClientSecurity() = default;
};

inline constexpr IID IID_IClassFactory = guidLiteral("{00000001-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClientSecurity = guidLiteral("{0000013D-0000-0000-C000-000000000046}");

// ---- the entry points of a module that serves classes ------------------------

// extern "C" HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object);
// extern "C" HRESULT DllCanUnloadNow();        S_OK when it may be unloaded, else S_FALSE
// extern "C" HRESULT DllRegisterServer();      writes its classes' registrations
// extern "C" HRESULT DllUnregisterServer();    removes them
using DllGetClassObjectFunction = HRESULT (*)(const CLSID*, const IID*, void**);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();

// Registers the classes of the modules named, found in the module folder, as
// an installation would have registered them; a module that is not there is
// left out. The number of modules registered.
QAN_EXPORT int registerModuleClasses(std::initializer_list<const char*> modules) noexcept;

// ---- threads and task memory ------------------------------------------------

inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;

// Counted per thread: S_OK for the first, S_FALSE for the next ones.
QAN_EXPORT HRESULT CoInitializeEx(void* reserved, DWORD flags) noexcept;
QAN_EXPORT HRESULT CoInitialize(void* reserved) noexcept;
// Ends one initialisation; the last one of a thread frees unused modules.
QAN_EXPORT void CoUninitialize() noexcept;

QAN_EXPORT void* CoTaskMemAlloc(std::size_t size) noexcept;
QAN_EXPORT void CoTaskMemFree(void* memory) noexcept;

// ---- activation -------------------------------------------------------------

// The class factory (or another interface of the class object). serverInfo
// may be null (this machine).
QAN_EXPORT HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* serverInfo, REFIID iid,
                                    void** object) noexcept;
// A new object of the class, asked for iid. CLASS_E_NOAGGREGATION when outer
// is given with another iid than IID_IUnknown; REGDB_E_CLASSNOTREG when the
// class has no in-process registration; the loader's error as an HRESULT
// (0x8007007E and the like) when its module cannot be loaded; CO_E_ERRORINDLL
// when the module has no DllGetClassObject.
QAN_EXPORT HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                    void** object) noexcept;
// One object, several interfaces: S_OK when every entry got its interface,
// CO_S_NOTALLINTERFACES when some did, E_NOINTERFACE when none did (each
// entry's hr tells). E_INVALIDARG for no entries; CLASS_E_NOAGGREGATION
// for an outer object unless IID_IUnknown alone is asked for; a machine that is not this
// one gives RPC_E_SERVER_UNAVAILABLE in the result and in every entry.
QAN_EXPORT HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown* outer, DWORD context, COSERVERINFO* serverInfo,
                                      DWORD count, MULTI_QI* results) noexcept;
// Unloads every module loaded for activation whose DllCanUnloadNow says S_OK.
QAN_EXPORT void CoFreeUnusedLibraries() noexcept;

// The class id of a ProgID (HKEY_CLASSES_ROOT\<ProgID>\CLSID, or through its
// CurVer); CO_E_CLASSSTRING when there is none. A ProgID holding '\' is no
// ProgID.
QAN_EXPORT HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) noexcept;
// A class id in registry form ("{…}"), else a ProgID.
QAN_EXPORT HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) noexcept;
// The same for UTF-8 text.
QAN_EXPORT HRESULT clsidFromProgId(const char* progId, CLSID* clsid) noexcept;

// True when the machine name names this computer (see above).
QAN_EXPORT bool isLocalMachineName(std::string_view name) noexcept;

// What the calling thread's last activation on a named machine asked for.
struct ActivationRecord {
    CLSID clsid{};
    std::string serverName;     // UTF-8
    bool authInfoGiven = false;
    COAUTHINFO authInfo{};      // pointers cleared
};
QAN_EXPORT ActivationRecord lastActivation();

// ---- class objects served by a program --------------------------------------
//
// A class registered with LocalServer32 (a program's command line) and no
// InprocServer32 is served by that program (a class with both runs in
// process, as above). Activation with CLSCTX_LOCAL_SERVER asks for a class
// object that this process or another of the same user registered with
// CoRegisterClassObject (through the running-object table,
// platform/rot.h); with none, it starts the command
// with "/Embedding" added and waits up to kLocalServerStartWait for the
// program to register its class object (CO_E_SERVER_EXEC_FAILURE when the
// program does not start or register in time). Across processes the class
// object offers IClassFactory, and the objects it makes reach the caller as
// the table's IDispatch proxies: their other interfaces stay in the serving
// process. No aggregation across processes (CLASS_E_NOAGGREGATION).

inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = hresult(0x80080005);
inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;
inline constexpr int kLocalServerStartWait = 30000;   // milliseconds

// Offers the class factory to every process of the user as the class object
// of the class, until CoRevokeClassObject. Objects made for another process
// are asked for IDispatch. E_INVALIDARG for a null factory or cookie
// pointer; the table's error when it cannot register.
QAN_EXPORT HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags,
                                         DWORD* cookie) noexcept;
QAN_EXPORT HRESULT CoRevokeClassObject(DWORD cookie) noexcept;

// ---- registration -----------------------------------------------------------

// One class of a module, as its registration entry points write it.
struct ComClassRegistration {
    CLSID clsid;
    const char* description;                // default value of the class, ProgID and AppID keys
    const char* progId;                     // "Maker.Thing.1", or null
    const char* versionIndependentProgId;   // "Maker.Thing", or null
    const char* threadingModel;             // "Apartment", "Both" or "Free"; null writes none
    const char* typeLibrary;                // "{libid}", or null
    bool programmable;                      // writes the Programmable key
    bool appId;                             // writes AppID = "{clsid}" and the two AppID keys
};

// The full path of the module holding the address (the path InprocServer32
// names); empty when no module holds it.
QAN_EXPORT std::string comModulePath(const void* addressInModule);
// Writes the class's keys for the module at modulePath. A Windows error
// number as an HRESULT when the store refuses.
QAN_EXPORT HRESULT registerComClass(const std::string& modulePath, const ComClassRegistration& registration) noexcept;
// Removes what registerComClass wrote: the class key and AppID key whole,
// and the ProgID keys and the module's AppID key only while they still name
// this class. What is already gone is no error.
QAN_EXPORT HRESULT unregisterComClass(const std::string& modulePath,
                                      const ComClassRegistration& registration) noexcept;

} // namespace plat

using plat::IClassFactory;
using plat::IClientSecurity;
using plat::MULTI_QI;
using plat::COSERVERINFO;
using plat::COAUTHINFO;
