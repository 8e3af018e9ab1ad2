// core/util/cperm.h — COM security: creating objects on a server machine
// with a fixed client security, security blankets on interface proxies, and
// the registration-time security of the suite's server components (launch
// and access permissions, run-as identity, account rights, the COM+
// application).
//
// Activation goes through the platform's activation (platform/com.h): a
// server name that names this computer creates the object here; any other
// fails as an unreachable server does (RPC_E_SERVER_UNAVAILABLE). Objects
// created here are not proxies: the blanket functions pass them through with
// S_OK. A proxy (an object offering IClientSecurity) gets the blanket.
//
// Registration-time security is kept as records in the registry store, as the
// system keeps them on the original platform; no account is created:
// - HKEY_CLASSES_ROOT "APPID\{id}": "LaunchPermission" and "AccessPermission"
//   (self-relative security descriptors, REG_BINARY) and "RunAs" (REG_SZ);
// - accounts: the well-known "Everyone" (S-1-1-0), "SYSTEM" (S-1-5-18) and
//   "INTERACTIVE" (S-1-5-4); the local accounts recorded under
//   HKEY_LOCAL_MACHINE "SAM\Accounts\<name>" (value "SID", REG_SZ, the SID
//   text), which the account tool makes; and this machine's users, as
//   S-1-22-1-<uid>. A name may carry this computer's name (or ".") as domain;
// - the run-as password (LSA private data "SCM:{id}"): HKEY_LOCAL_MACHINE
//   "SECURITY\Policy\Secrets\SCM:{id}" value "CurrVal", encrypted with the
//   string encryption's default key (core/util/encryption.h), never in clear;
// - account rights: HKEY_LOCAL_MACHINE "SECURITY\Policy\Accounts\<SID>"
//   value "Rights" (REG_MULTI_SZ), one entry per right;
// - the COM+ application: HKEY_LOCAL_MACHINE "SOFTWARE\COMPlus\Applications\{appid}"
//   with one value per property (booleans and numbers REG_DWORD, texts
//   REG_SZ, the password encrypted as above) and one key per component,
//   "Components\{clsid}", with the values "CLSID" and "JustInTimeActivation".
//
// The service account's password is the setting QAN_SERVICE_ACCOUNT_PASSWORD
// (the empty password when it is unset); it is never traced.
#pragma once

#include "core/util/sysutil.h"
#include "platform/com.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "platform/types.h"

// ---- remote activation and blankets -------------------------------------------

// Creates the object on the server with the impersonating client security
// (authentication level connect, impersonation level impersonate) and sets
// the impersonating blanket on every interface obtained and on the object's
// IUnknown. Succeeds only when every entry got its interface; on failure no
// entry is left with S_OK (those are released and set to E_NOINTERFACE).
// CO_E_BAD_SERVER_NAME for a null, empty or over-long (more than 255
// characters) server name.
QAN_EXPORT_C HRESULT vyxutil_cpermCreateRemoteInstanceImpersonate(const CLSID* clsid, const char* server,
                                                                  LONG count, MULTI_QI* entries);
// The same with authentication level none and the anonymous blanket.
QAN_EXPORT_C HRESULT vyxutil_cpermCreateRemoteInstanceAnonymous(const CLSID* clsid, const char* server,
                                                                LONG count, MULTI_QI* entries);
// Replaces a name of this computer ("localhost" or the computer name,
// ignoring case) by the loopback form its system version calls for. The
// replacement is written only where the name it replaces has room for it.
QAN_EXPORT_C void vyxutil_cpermValidateServerName(char* server);
// Sets the impersonating blanket on a proxy: S_OK, E_POINTER for null. An
// object that is no proxy passes with S_OK; a proxy that refuses the blanket
// gives its failure (no call goes on with a weaker identity than asked).
QAN_EXPORT_C HRESULT vyxutil_cpermSetIdentityOnInterfaceToImpersonate(IUnknown* object);
// Sets the anonymous blanket on a proxy: S_OK whatever the proxy answers,
// E_POINTER for null.
QAN_EXPORT_C HRESULT vyxutil_cpermSetIdentityOnInterfaceToAnonymous(IUnknown* object);
// The same on the interface and then on the object's IUnknown.
QAN_EXPORT_C HRESULT vyxutil_cpermSetIdentityOnInterfaceAndProxyToAnonymous(IUnknown* object);

// ---- server registration ----------------------------------------------------------

// Opens launch and access of the application id to "Everyone" (one entry,
// however often it runs), removes the machine's "RemoteServerName" of it and
// sets its run-as identity: the service account "<computer>\RZ_User" with its
// password when that account exists, else "Interactive User". Failures are
// only traced. An id without braces names the braced key.
QAN_EXPORT_C void vyxutil_cpermSetDefaultTARROWSecurity(const char* appId);
// Grants the account one right or privilege ("SeBatchLogonRight"); having it
// already is no error. 0, ERROR_NONE_MAPPED (1332) for an unknown account,
// STATUS_NO_SUCH_PRIVILEGE (0xC0000060) for a name that is no right, or the
// store's Windows error.
QAN_EXPORT_C LONG vyxutil_cpermSetAccountRights(const char* account, const char* right);
// Makes (or brings up to date) the COM+ application (null or empty: the
// suite's default one) and adds the class to it as a component.
// E_INVALIDARG for ids that are not GUIDs, REGDB_E_CLASSNOTREG for a class
// that is not registered.
QAN_EXPORT_C HRESULT vyxutil_cpermCOMPlusRegister(const char* appId, const char* clsid);
// Removes the class's component; the last one takes the application with
// it. S_OK when the component is not there, E_FAIL when the application is
// not.
QAN_EXPORT_C HRESULT vyxutil_cpermCOMPlusUnregister(const char* appId, const char* clsid);
// Removes the application; S_OK when it is not there.
QAN_EXPORT_C HRESULT vyxutil_cpermCOMPlusApplicationUnregister(const char* appId);

namespace qanutil {

// Whether the system runs COM+ applications: platform 2, major version 5.
inline bool runsComPlus()
{
    DWORD platform = 0, major = 0;
    return vyxutil_utlGetSystemVersion(&platform, &major, nullptr, nullptr) && platform == 2 && major == 5;
}

// What a server component's registration does after its classes: the default
// security of its application and, where COM+ runs, its COM+ component.
// Neither decides the registration.
inline void registerServerApplication(const char* clsid)
{
    vyxutil_cpermSetDefaultTARROWSecurity(clsid);
    if (runsComPlus())
        vyxutil_cpermCOMPlusRegister(nullptr, clsid);
}

// The COM+ component goes before the classes do.
inline void unregisterServerApplication(const char* clsid)
{
    if (runsComPlus())
        vyxutil_cpermCOMPlusUnregister(nullptr, clsid);
}

}  // namespace qanutil
