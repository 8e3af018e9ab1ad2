// library/libactivate.cpp — activation of a library's driver, login with and
// without the login dialog, re-login after inactivity, and logout.

#include "library/libmg.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/vyxutil.h"
#include "interfaces/clcmdexports.h"
#include "interfaces/plgexports.h"
#include "library/cache/vyxcache.h"
#include "library/libmginternal.h"
#include "library/libmgtrace.h"
#include "library/logindlg.h"
#include "platform/errorinfo.h"
#include "platform/module.h"
#include "platform/system.h"
#include "platform/variant.h"

#include <cstring>
#include <memory>
#include <string>

using libmg::TracedCall;
using libmg::guarded;
using libmg::services;

namespace {

// The driver class of each library type; row n carries type n.
struct DriverClass {
    LONG type;
    CLSID clsid;
};
constexpr DriverClass kDriverClasses[] = {
    {vyxLibTypeNone, CLSID{}},
    {vyxLibTypeVelcorDoc, plat::guidLiteral("{51414E39-524B-11D3-A495-00104BF94A28}")},
    {vyxLibTypeBrixomDS, plat::guidLiteral("{51414E35-524B-11D3-A495-00104BF94A28}")},
    {vyxLibTypeHoldfastMgr, plat::guidLiteral("{51414E71-524B-11D3-A495-00104BF94A28}")},
};
// The SOAP client driver, for a library reached over HTTP.
constexpr CLSID kSoapClientDriver = plat::guidLiteral("{51414E7D-524B-11D3-A495-00104BF94A28}");

// Login flags.
constexpr LONG kLoginPrompt = 1 << 0;
constexpr LONG kLoginShow = 1 << 1;
constexpr LONG kLoginNetwork = 1 << 2;
constexpr LONG kLoginSecurity = 1 << 3;

constexpr DWORD kMillisecondsPerMinute = 60000;
constexpr std::size_t kComputerNameChars = 256;
constexpr std::size_t kSessionLogUserChars = sizeof(LibSession::achSessionLogFile) - sizeof ".log";

void trace(int level, const char* format, HRESULT hr)
{
    plat::tracef(libmg::trace(), level, format, static_cast<int>(hr));
}

IVyxDmsLibrary* driverOf(const ClientLib* lib) { return lib->pIVyxDmsLibrary.get(); }

// Where the driver was sought: for a library reached over HTTP the
// server's address (its machine is not asked), else the library machine.
const char* driverPlace(const LibSession& session)
{
    return session.achSOAPServerURL[0] ? session.achSOAPServerURL : session.achVyxLibraryMachine;
}

// Leaves in the session's error record what a caller that shows no dialog
// (a script) reports: the code, where the driver was sought, and the words
// of a server that did not answer.
void recordActivationFailure(HRESULT hr, HRESULT cause, LibSession& session)
{
    if (!libmg::isProductCode(hr))
        return;
    auto* record = reinterpret_cast<VyxErrorBlock*>(session.errorDesc);
    std::memset(record, 0, sizeof *record);
    record->dwSource = kVyxErrorSourceProduct;
    vyxdmerror_formatArgs(record, hr, driverPlace(session));
    if (FAILED(cause)) {
        record->lNativeCode = cause;
        vyxcache_clientDescribeNoAnswer(record->system.achText, sizeof record->system.achText, cause,
                                        session.achVyxLibraryMachine, session.achSOAPServerURL);
    }
}

// Shows a failed activation (own codes as they are, others as "the driver
// could not be created or used" with the failure as the second code).
void showActivationFailure(HRESULT hr, HRESULT cause, ClientLib* lib, plat::HWND parent)
{
    const char* machine = driverPlace(lib->session);
    if (hr == libmg::kVersionUnavailable && FAILED(cause)) {
        // The error shown names the server that did not answer, and why.
        char words[512];
        if (vyxcache_clientDescribeNoAnswer(words, sizeof words, cause, lib->session.achVyxLibraryMachine,
                                            lib->session.achSOAPServerURL))
            plat::reportError(IID_IVyxDmsLibrary, "QanLibMg", words, cause);
    }
    if (hr == libmg::kNetworkLoginFailed || hr == libmg::kVersionUnavailable)
        vyxlibmg_FillOutAndDisplayError(hr, cause, lib, parent, machine, nullptr, nullptr, nullptr, nullptr);
    else if (hr == libmg::kVersionMismatch)
        vyxlibmg_FillOutAndDisplayError(hr, 0, lib, parent, machine, nullptr, nullptr, nullptr, nullptr);
    else if (libmg::isProductCode(hr))
        vyxlibmg_FillOutAndDisplayError(hr, 0, lib, parent, nullptr, nullptr, nullptr, nullptr, nullptr);
    else
        vyxlibmg_FillOutAndDisplayError(libmg::kDriverUnavailable, hr, lib, parent, machine, nullptr, nullptr, nullptr,
                                        nullptr);
}

// The driver of the session's type (or the SOAP client driver) into the
// record. A session that asks for network login gets a driver running as
// the user or none: it never falls back to an anonymous driver (cause: the
// creation's failure).
HRESULT createDriver(ClientLib* lib, const CLSID& clsid, HRESULT& cause)
{
    LibSession& session = lib->session;
    IVyxDmsLibrary* driver = nullptr;
    HRESULT hr;
    if (session.achSOAPServerURL[0]) {
        hr = services().createDriver(kSoapClientDriver, libmg::DriverCreation::kInProcess, nullptr, &driver);
    } else if (session.lNetworkLogin) {
        hr = services().createDriver(clsid, libmg::DriverCreation::kImpersonated, session.achVyxLibraryMachine,
                                     &driver);
        if (FAILED(hr) || !driver) {
            LIBMG_ERROR("The driver cannot be created with the user's identity");
            session.lNetworkLogin = 0;   // the record no longer asks for network login
            if (driver)
                driver->Release();
            cause = FAILED(hr) ? hr : E_NOINTERFACE;
            return libmg::kNetworkLoginFailed;
        }
    } else {
        hr = services().createDriver(clsid, libmg::DriverCreation::kAnonymous, session.achVyxLibraryMachine, &driver);
    }
    if (SUCCEEDED(hr) && !driver)
        hr = E_FAIL;
    if (FAILED(hr))
        return hr;
    return vyxdmobj_ClientLibSetDriver(lib, driver);
}

HRESULT handOverSession(IVyxDmsLibrary* driver, const LibSession& session)
{
    plat::Variant serialised;
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&serialised, reinterpret_cast<const DmObj*>(&session));
    if (FAILED(hr))
        return hr;
    return driver->put_Session(&serialised);
}

// cause: the driver's failure, when it could not tell its version.
HRESULT checkVersion(ClientLib* lib, HRESULT& cause)
{
    IVyxDmsLibrary* driver = driverOf(lib);
    LONG major = 0, minor = 0, build = 0, fourth = 0;
    if (const HRESULT hr = driver->GetVersion(&major, &minor, &build, &fourth); FAILED(hr)) {
        cause = hr;
        return libmg::kVersionUnavailable;
    }
    if (!services().versionMatches(major, minor, build)) {
        lib->dwFlags &= ~kClientLibVersionChecked;
        return libmg::kVersionMismatch;
    }
    lib->dwFlags |= kClientLibVersionChecked;
    return S_OK;
}

HRESULT activate(ClientLib* lib, BOOL show, plat::HWND parent)
{
    LibSession& session = lib->session;
    HRESULT hr = S_OK;
    HRESULT cause = S_OK;
    if (session.lInactivityMonitor == 1) {
        plat::tracef(libmg::trace(), plat::kTraceEntry, "Monitoring security activity");
        const DWORD now = services().tickCount();
        const DWORD limit = static_cast<DWORD>(session.lInactivityTimeoutMinutes) * kMillisecondsPerMinute;
        // The time since the last activity, which stays right when the
        // tick count wraps or the limit is longer than the uptime.
        if (now - session.dwLastActivityTick > limit) {
            // The re-login keeps the login security of the first login, so
            // that the lock-out and the monitoring go on.
            hr = vyxlibmg_libraryLogin(lib, kLoginPrompt | kLoginSecurity, parent);
            if (FAILED(hr))
                trace(plat::kTraceError, "Login failed %d", hr);
        }
        if (SUCCEEDED(hr)) {
            lib->session.dwLastActivityTick = now;
            libmg::callByName(services().clientCommandsModule.c_str(), QAN_EXPORT_NAME(vyxdsktpcmd_librarySetClientLib),
                              S_OK, [&](auto set) { return set(lib, 0, nullptr); });
        }
    }

    UtlWaitCursor waiting;
    if (SUCCEEDED(hr)) {
        const LONG type = session.hdr.libType;
        if (type < vyxLibTypeVelcorDoc || type > vyxLibTypeHoldfastMgr)
            hr = E_INVALIDARG;
        else if (kDriverClasses[type].type != type)
            hr = E_FAIL;
        if (SUCCEEDED(hr))
            hr = createDriver(lib, kDriverClasses[type].clsid, cause);
        const bool soap = session.achSOAPServerURL[0] != '\0';
        bool handedOver = false;
        if (SUCCEEDED(hr) && !(lib->dwFlags & kClientLibVersionChecked)) {
            if (soap) {
                hr = handOverSession(driverOf(lib), session);
                handedOver = SUCCEEDED(hr);
            }
            if (SUCCEEDED(hr))
                hr = checkVersion(lib, cause);
        }
        if (SUCCEEDED(hr) && !handedOver)
            hr = handOverSession(driverOf(lib), session);
    }

    if (FAILED(hr)) {
        vyxdmobj_ClientLibReleaseDriver(lib);
        recordActivationFailure(hr, cause, session);
        if (show)
            showActivationFailure(hr, cause, lib, parent);
    }
    return hr;
}

// ---- the per-type logins -------------------------------------------------------------

// The login fields of one library type.
struct LoginFields {
    LONG type;
    libmg::LoginDialogKind dialog;
    std::size_t user, password, group;   // offsets in the session
    std::size_t userChars, groupChars;   // characters copied
    bool networkLogin;                   // network login is offered with the prompt
};
constexpr std::size_t kPasswordFieldSize = 145;
const LoginFields kLoginFields[] = {
    {vyxLibTypeBrixomDS, libmg::LoginDialogKind::kBrixom, offsetof(LibSession, brixom.achUser),
     offsetof(LibSession, brixom.achPassword), offsetof(LibSession, brixom.achGroup), 32, 32, true},
    {vyxLibTypeVelcorDoc, libmg::LoginDialogKind::kVelcorDoc, offsetof(LibSession, velcorDoc.achUser),
     offsetof(LibSession, velcorDoc.achPassword), offsetof(LibSession, velcorDoc.achGroup), 63, 63, false},
    {vyxLibTypeHoldfastMgr, libmg::LoginDialogKind::kHoldfast, offsetof(LibSession, holdfast.achUser),
     offsetof(LibSession, holdfast.achPassword), offsetof(LibSession, holdfast.achGroup), 32, 32, false},
};

const LoginFields* loginFieldsOf(LONG type)
{
    for (const auto& row : kLoginFields)
        if (row.type == type)
            return &row;
    return nullptr;
}

char* field(LibSession& session, std::size_t offset) { return reinterpret_cast<char*>(&session) + offset; }

void setField(LibSession& session, std::size_t offset, std::size_t chars, std::string_view text)
{
    char* to = field(session, offset);
    std::memset(to, 0, chars + 1);
    std::memcpy(to, text.data(), std::min(chars, text.size()));
}

std::string fieldText(const LibSession& session, std::size_t offset, std::size_t chars)
{
    const char* from = reinterpret_cast<const char*>(&session) + offset;
    return std::string(from, strnlen(from, chars + 1));
}

// Shows the error record of the session the driver returned.
void showReturnedError(const VARIANT& returned, ClientLib* lib, plat::HWND parent)
{
    auto work = std::make_unique<LibSession>();
    if (SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(work.get()), &returned))) {
        vyxlibmg_DisplayError(work->errorDesc, lib, parent);
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(work.get()));
    }
}

HRESULT sessionLogin(ClientLib* lib, plat::Variant& serialised)
{
    VariantClear(&serialised);
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&serialised, reinterpret_cast<const DmObj*>(&lib->session));
    if (FAILED(hr))
        return hr;
    UtlWaitCursor waiting;
    return driverOf(lib)->SessionLogin(&serialised);
}

HRESULT loginWithoutPrompt(ClientLib* lib, LONG flags, plat::HWND parent, const LoginFields& row,
                           plat::Variant& serialised)
{
    const bool show = flags & kLoginShow;
    LibSession& session = lib->session;
    plat::tracef(libmg::trace(), plat::kTraceEntry, "Attempting network login");
    if (row.networkLogin)
        session.lNetworkLogin = ((flags & kLoginNetwork) && (lib->dwFlags & kClientLibAllowNetworkLogin) &&
                                 lib->login.lNetworkLogin)
                                    ? 1
                                    : 0;
    const bool network = session.lNetworkLogin != 0;
    HRESULT hr = activate(lib, show, {});
    if (FAILED(hr)) {
        LIBMG_ERROR("Library object activation failed");
        return hr;
    }
    hr = sessionLogin(lib, serialised);
    if (FAILED(hr) && show) {
        if (network && row.networkLogin)
            vyxlibmg_FillOutAndDisplayError(libmg::kNetworkLoginFailed, hr, lib, parent,
                                            lib->login.achVyxLibraryMachine, nullptr, nullptr, nullptr, nullptr);
        else
            showReturnedError(serialised, lib, parent);
    }
    return hr;
}

HRESULT loginWithPrompt(ClientLib* lib, LONG flags, plat::HWND parent, const LoginFields& row,
                        plat::Variant& serialised)
{
    const bool show = flags & kLoginShow;
    LibSession& session = lib->session;
    plat::tracef(libmg::trace(), plat::kTraceEntry, "User should be prompted");
    const bool allowNetwork = row.networkLogin && (lib->dwFlags & kClientLibAllowNetworkLogin);
    session.lNetworkLogin = allowNetwork && (flags & kLoginNetwork) ? 1 : 0;

    libmg::LoginDialog dialog(row.dialog);
    dialog.libraryName = session.hdr.achName;
    dialog.networkOffered = allowNetwork;
    dialog.networkChosen = session.lNetworkLogin != 0;
    dialog.user = fieldText(session, row.user, row.userChars);
    dialog.group = fieldText(session, row.group, row.groupChars);

    for (;;) {
        if (dialog.doModal(parent) != plat::IDOK) {
            trace(plat::kTraceEntry, "Error occured: %d", E_FAIL);
            return E_FAIL;
        }
        session.lNetworkLogin = dialog.networkChosen ? 1 : 0;
        if (!dialog.networkChosen) {
            setField(session, row.user, row.userChars, dialog.user);
            setField(session, row.password, kPasswordFieldSize - 1, dialog.password);
            setField(session, row.group, row.groupChars, dialog.group);
        }
        HRESULT hr = activate(lib, show, parent);
        if (hr == libmg::kNetworkLoginFailed && dialog.networkChosen) {
            // Network login is not possible: ask again without it.
            if (!show)
                vyxlibmg_FillOutAndDisplayError(libmg::kNetworkLoginFailed, 0, lib, parent, session.hdr.achName,
                                                nullptr, nullptr, nullptr, nullptr);
            dialog.networkOffered = dialog.networkChosen = false;
            continue;
        }
        if (FAILED(hr)) {
            trace(plat::kTraceError, "Library object activation failed: %d", hr);
            return hr;
        }
        if (row.type == vyxLibTypeBrixomDS && session.brixom.achGroup[0] &&
            vyxutil_utlStricmp(session.brixom.achGroup, session.brixom.achDriverName) == 0)
            std::memset(session.brixom.achGroup, 0, sizeof session.brixom.achGroup);

        if ((flags & kLoginSecurity) && vyxlibmg_loginsecurityGetLoginStatus(&session, 0) == libmg::kLockedOut) {
            vyxdmobj_ClientLibReleaseDriver(lib);
            continue;
        }
        hr = sessionLogin(lib, serialised);
        if (SUCCEEDED(hr)) {
            if (flags & kLoginSecurity) {
                plat::tracef(libmg::trace(), plat::kTraceEntry, "Login successfull");
                libmg::clearFailedLogins(session.hdr.achName, libmg::sessionUser(session));
            }
            return hr;
        }
        plat::tracef(libmg::trace(), plat::kTraceError, "Login failed. prompt for login again");
        vyxdmobj_ClientLibReleaseDriver(lib);
        session.lLoggedIn = 0;
        if (session.lNetworkLogin && row.networkLogin) {
            dialog.networkOffered = dialog.networkChosen = false;
            session.lNetworkLogin = 0;
            vyxlibmg_FillOutAndDisplayError(libmg::kNetworkLoginFailed, hr, lib, parent,
                                            lib->login.achVyxLibraryMachine, nullptr, nullptr, nullptr, nullptr);
        } else {
            session.lNetworkLogin = allowNetwork ? 1 : 0;
            dialog.networkChosen = false;
            showReturnedError(serialised, lib, parent);
        }
        if (flags & kLoginSecurity)
            vyxlibmg_loginsecurityIncrementFailedLoginStatus(&session);
    }
}

HRESULT perTypeLogin(ClientLib* lib, LONG flags, plat::HWND parent, const LoginFields& row)
{
    // The live session is kept, to be put back when the login fails.
    auto saved = std::make_unique<LibSession>();
    std::memcpy(static_cast<void*>(saved.get()), &lib->session, sizeof *saved);
    std::memset(static_cast<void*>(&lib->session), 0, sizeof lib->session);
    HRESULT hr = vyxdmobj_ObjectCopy(reinterpret_cast<DmObj*>(&lib->session),
                                     reinterpret_cast<const DmObj*>(&lib->login));
    plat::Variant serialised;
    if (SUCCEEDED(hr)) {
        // The user and group used last are offered again.
        const std::string user = fieldText(*saved, row.user, row.userChars);
        const std::string group = fieldText(*saved, row.group, row.groupChars);
        if (!user.empty())
            setField(lib->session, row.user, row.userChars, user);
        if (!group.empty())
            setField(lib->session, row.group, row.groupChars, group);
        lib->session.lLoggedIn = 0;
        hr = (flags & kLoginPrompt) ? loginWithPrompt(lib, flags, parent, row, serialised)
                                    : loginWithoutPrompt(lib, flags, parent, row, serialised);
    }

    if (SUCCEEDED(hr)) {
        auto returned = std::make_unique<LibSession>();
        hr = vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(returned.get()), &serialised);
        if (SUCCEEDED(hr)) {
            vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(saved.get()));
            std::memcpy(static_cast<void*>(saved.get()), returned.get(), sizeof *saved);
            vyxcache_clientSetLibrarySessionId(saved->hdr.achName, 1);
        }
    }
    if (FAILED(hr)) {
        trace(plat::kTraceError, "Error occured: %d", hr);
        // The session put back keeps the failed attempt's error, for a
        // caller that reports it without a dialog.
        const auto* failed = reinterpret_cast<const VyxErrorBlock*>(lib->session.errorDesc);
        if (failed->dwSource == kVyxErrorSourceProduct && failed->hrCode < 0)
            std::memcpy(saved->errorDesc, lib->session.errorDesc, sizeof saved->errorDesc);
    }
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&lib->session));
    std::memcpy(static_cast<void*>(&lib->session), saved.get(), sizeof lib->session);
    vyxdmobj_ClientLibReleaseDriver(lib);
    return hr;
}

// The session log is named after the user; the name is made a plain file
// name that fits its field.
void switchOnSessionLog(LibSession& session)
{
    std::string user = libmg::sessionUser(session);
    if (user.size() > kSessionLogUserChars)
        user.resize(kSessionLogUserChars);
    char name[sizeof session.achSessionLogFile] = {};
    std::memcpy(name, user.data(), user.size());
    vyxutil_fileNameNormalize(name);
    std::string file = name;
    if (file.empty() || file.find_first_not_of('.') == std::string::npos)
        file = "_" + file;
    file += ".log";
    std::memset(session.achSessionLogFile, 0, sizeof session.achSessionLogFile);
    std::memcpy(session.achSessionLogFile, file.data(), std::min(file.size(), sizeof session.achSessionLogFile - 1));
    session.lSessionLog = 1;
    session.lSessionLogLevel = 0;
}

} // namespace

HRESULT vyxlibmg_libraryObjectActivate(ClientLib* lib, BOOL show, plat::HWND parent)
{
    TracedCall call("vyxlibmg_libraryObjectActivate");
    return call.result(guarded([&]() -> HRESULT {
        if (!lib)
            return E_POINTER;
        if (driverOf(lib))
            return S_OK;
        return activate(lib, show, parent);
    }));
}

void vyxlibmg_libraryObjectRelease(ClientLib* lib)
{
    TracedCall call("vyxlibmg_libraryObjectRelease");
    if (lib)
        vyxdmobj_ClientLibReleaseDriver(lib);
}

HRESULT vyxlibmg_libraryLogin(ClientLib* lib, LONG flags, plat::HWND parent)
{
    TracedCall call("vyxlibmg_libraryLogin");
    return call.result(guarded([&]() -> HRESULT {
        if (!lib)
            return E_POINTER;
        // A lent session is in already: the lender logged it in.
        if ((lib->dwFlags & kClientLibBorrowedSession) && lib->session.lLoggedIn == 1) {
            vyxdmobj_ClientLibReleaseDriver(lib);
            return S_OK;
        }
        HRESULT hr = E_FAIL;
        if (const LoginFields* row = loginFieldsOf(lib->login.hdr.libType))
            hr = perTypeLogin(lib, flags, parent, *row);

        const std::string computer = plat::computerName();
        vyxutil_utlSafeStrncpy(lib->session.achClientComputer, sizeof lib->session.achClientComputer,
                               computer.c_str(), kComputerNameChars);
        if (SUCCEEDED(hr)) {
            auto config = std::make_unique<LibCfg>();
            if (libmg::readLibraryConfiguration(*config, lib->session) && (config->dwLoginFlags & kLibCfgSessionLog))
                switchOnSessionLog(lib->session);
        }
        // The language files follow the library's once the user is in: a
        // failed login asks the library for nothing.
        if (SUCCEEDED(hr))
            libmg::callByName("QanPlg", QAN_EXPORT_NAME(vyxdmplg_processPluginProduct), S_OK,
                              [&](auto process) { return process(32, lib, 1, 1, 0, 0, 0, parent); });
        return hr;
    }));
}

HRESULT vyxlibmg_libraryLogout(ClientLib* lib)
{
    TracedCall call("vyxlibmg_libraryLogout");
    guarded([&]() -> HRESULT {
        if (lib && (lib->dwFlags & kClientLibBorrowedSession)) {
            // A borrowed session stays logged in for its lender.
            vyxdmobj_ClientLibReleaseDriver(lib);
            vyxdmobj_SessionLogout(&lib->session);
            lib->dwFlags &= ~kClientLibBorrowedSession;
        } else if (lib) {
            // The driver ends its login first: a library reached over HTTP
            // keeps a login alive on its server until it is ended, so such a
            // login gets a driver for its logout when none is held.
            const LibSession& session = lib->session;
            if (!driverOf(lib) && session.lLoggedIn && session.achSOAPServerURL[0] && session.achServiceToken[0])
                activate(lib, false, {});
            if (IVyxDmsLibrary* driver = driverOf(lib))
                driver->SessionLogout();
            vyxdmobj_ClientLibReleaseDriver(lib);
            vyxdmobj_SessionLogout(&lib->session);
        }
        return S_OK;
    });
    return call.result(S_OK);
}

HRESULT vyxlibmg_libraryListAutoLoginLibraries(utlVyxList* list, BOOL show, plat::HWND parent)
{
    TracedCall call("vyxlibmg_libraryListAutoLoginLibraries");
    return call.result(guarded([&]() -> HRESULT {
        if (!list)
            return E_FAIL;
        bool any = false;
        const DWORD count = vyxutil_utlVyxListHeldCount(list, sizeof(ClientLib));
        auto* libs = vyxutil_utlVyxListItems<ClientLib>(*list);
        for (DWORD i = 0; i < count; ++i) {
            ClientLib& lib = libs[i];
            if (!(lib.dwFlags & kClientLibAutoLogin))
                continue;
            LONG flags = (lib.dwFlags & kClientLibAllowNetworkLogin) ? kLoginNetwork : 0;
            if (show)
                flags |= kLoginShow;
            if (vyxlibmg_libraryLogin(&lib, flags, parent) == S_OK)
                any = true;
        }
        return any ? S_OK : E_FAIL;
    }));
}

HRESULT vyxlibmg_libraryListLogoutLibraries(utlVyxList* list)
{
    TracedCall call("vyxlibmg_libraryListLogoutLibraries");
    return call.result(guarded([&]() -> HRESULT {
        if (!list)
            return E_FAIL;
        const DWORD count = vyxutil_utlVyxListHeldCount(list, sizeof(ClientLib));
        auto* libs = vyxutil_utlVyxListItems<ClientLib>(*list);
        for (DWORD i = 0; i < count; ++i)
            if (libs[i].session.lLoggedIn == 1)
                vyxlibmg_libraryLogout(&libs[i]);
        return S_OK;
    }));
}
