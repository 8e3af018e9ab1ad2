// server/soap/lbsps/lbsps.cpp — QanLbSpS, the library SOAP service: the
// class the SOAP listener creates for every request of the library SOAP
// client driver. Each call makes the real driver of the session's library
// type, hands it the session, forwards the call and answers what the driver
// returned; failures travel back inside the returned records and the
// methods themselves succeed.
//
// Logins: a successful Login gives the session a token, under which this
// process keeps the session as the driver returned it. Every other call must
// present a session holding a live token and naming the same login (library
// type, library, machine, system, user), else it fails with E_ACCESSDENIED
// inside its record; the driver is then handed the kept session, so that
// who the caller is and what he may do never come from the request's
// record. Logout ends the token. A login is recorded under the library its
// session names, which the other services judge it by, only where the
// server cache's library lists list that library with the session's type
// and library system, or list no library of that name
// (reachesItsListedLibrary).
//
// A login to a Holdfast library of this data home is kept in its repository
// too (hf::ServiceLogins: the token's hash, the user, the session without
// password or token), so that every server of the library knows it and a
// restart logs no one out: a call whose token this process does not hold
// finds the login there, and every call asks the repository whether its
// login still lives (a logout through another server, or its end once
// unused for kLoginLifetime, ends it here too). Logins to other libraries
// live in this process only.
//
// The driver that served Login stays with its login, logged on, for the
// login's later calls (one at a time), so that they neither make a driver
// nor check the password again; it goes with the login, or when unused
// for a while (server/soap/vyxsoap.h), and a later call then makes another.
// The session kept for a Holdfast login holds no password: another driver
// of the login logs on with its token, which the repository checks.
//
// Drivers are made only on the library machines the configuration names
// (HKEY_LOCAL_MACHINE, "SOFTWARE\ORV\TLXQAN\SOAP", "LibraryMachines": names
// separated by ";"; without the setting, this computer only). A session
// naming any other machine is refused with E_ACCESSDENIED; the name the
// request carries only picks one of the configured machines. A session that
// asks for the caller's identity gets a driver under it or a failure, never
// an anonymous one.

#include "server/soap/lbspc/librecords.h"
#include "server/soap/soapservices.h"
#include "server/soap/vyxsoap.h"
#include "library/cache/vyxcache.h"
#include "interfaces/vyxdms.h"
#include "interfaces/vyxplaincmd.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/session.h"
#include "core/util/cperm.h"
#include "core/util/vyxlist.h"
#include "core/util/memory.h"
#include "core/util/fileprogram.h"
#include "platform/asciitext.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/comref.h"
#include "platform/comserver.h"
#include "platform/dispatch.h"
#include "platform/errorinfo.h"
#include "platform/soap/soap.h"
#include "platform/tracelog.h"
#include "platform/winerror.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"
#include "server/repository/holdfast/holdfast.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/random.h>

QAN_INTERFACE_ID(IVyxDmsLibrary, IID_IVyxDmsLibrary)

namespace {

using libsoap::holdsBytes;
using libsoap::inCompressedForm;
using libsoap::Record;
using plat::soap::ISoapReceivedAttachments;
using plat::soap::ISoapSentAttachments;

inline constexpr IID IID_IQanLibrarySoap = plat::guidLiteral("{51414E79-524B-11D3-A495-00104BF94A28}");

// The service's dispatch interface: the operations of the WSDL.
struct IQanLibrarySoap : plat::IDispatch {
    virtual HRESULT GetVersion(LONG* major, LONG* minor, LONG* build, LONG* patch) = 0;
    virtual HRESULT Login(VARIANT* session) = 0;
    virtual HRESULT Logout(VARIANT* session) = 0;
    virtual HRESULT ObjectCmd(VARIANT* session, VARIANT* command, VARIANT* objects) = 0;
    virtual HRESULT SearchForObjects(VARIANT* session, VARIANT* search, VARIANT* partial) = 0;
    virtual HRESULT CfgCmd(VARIANT* downloads, ISoapReceivedAttachments* uploads) = 0;
    virtual HRESULT VyxSearch(VARIANT* session, VARIANT* search, VARIANT* results) = 0;
    virtual HRESULT CfgArchive(VARIANT* session, VARIANT* command, VARIANT* objects) = 0;
    virtual HRESULT DocIdCmd(VARIANT* downloads, ISoapReceivedAttachments* uploads) = 0;
    virtual HRESULT CfgReplicate(VARIANT* session, VARIANT* command, VARIANT* objects, VARIANT* destination) = 0;
    virtual HRESULT DocCmd(VARIANT* session, VARIANT* command, VARIANT* results) = 0;
    virtual HRESULT FolderCmd(VARIANT* session, VARIANT* command, VARIANT* folders) = 0;
    virtual HRESULT VyxSearchCmd(VARIANT* session, VARIANT* search, VARIANT* results) = 0;

protected:
    ~IQanLibrarySoap() = default;
};

}  // namespace

QAN_INTERFACE_ID(IQanLibrarySoap, IID_IQanLibrarySoap)

namespace {

constexpr std::size_t kMachineChars = 257;
// The user a type-1 library's password change names, at the start of the
// command's arguments.
constexpr std::size_t kPasswordUserChars = 64;

QanTraceLog& traceLog()
{
    static QanTraceLog* log = new QanTraceLog("QanLbSpS");   // kept for the life of the process
    return *log;
}

void trace(int level, const char* format, HRESULT hr)
{
    char line[64];
    std::snprintf(line, sizeof line, format, static_cast<unsigned>(hr));
    traceLog().logMessage(line, level);
}

const CLSID* driverClassOf(LONG type)
{
    switch (type) {
    case vyxLibTypeVelcorDoc: return &CLSID_VyxDmsLibraryVelcorDoc;
    case vyxLibTypeBrixomDS: return &CLSID_VyxDmsLibraryBrixom;
    case vyxLibTypeHoldfastMgr: return &CLSID_VyxDmsLibraryHoldfast;
    default: return nullptr;
    }
}

std::string bounded(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// ---- logins --------------------------------------------------------------------------------

// The library system a session reaches (for Holdfast its repository) and
// the user it logs in as.
std::pair<std::string, std::string> systemAndUserOf(const LibSession& s)
{
    switch (s.hdr.libType) {
    case vyxLibTypeVelcorDoc:
        return {bounded(s.velcorDoc.achLibrarySystem, sizeof s.velcorDoc.achLibrarySystem),
                bounded(s.velcorDoc.achUser, sizeof s.velcorDoc.achUser)};
    case vyxLibTypeBrixomDS:
        return {bounded(s.brixom.achLibrarySystem, sizeof s.brixom.achLibrarySystem),
                bounded(s.brixom.achUser, sizeof s.brixom.achUser)};
    case vyxLibTypeHoldfastMgr:
        return {bounded(s.holdfast.achLibrarySystem, sizeof s.holdfast.achLibrarySystem),
                bounded(s.holdfast.achUser, sizeof s.holdfast.achUser)};
    default: return {};
    }
}

// The machine of a session's library system; empty for Holdfast, whose
// repository is one of the data home.
std::string systemMachineOf(const LibSession& s)
{
    switch (s.hdr.libType) {
    case vyxLibTypeVelcorDoc: return bounded(s.velcorDoc.achLibraryMachine, sizeof s.velcorDoc.achLibraryMachine);
    case vyxLibTypeBrixomDS: return bounded(s.brixom.achLibraryMachine, sizeof s.brixom.achLibraryMachine);
    default: return {};
    }
}

std::string identityOf(const LibSession& s)
{
    const auto [system, user] = systemAndUserOf(s);
    std::string identity = std::to_string(s.hdr.libType);
    for (const std::string& part : {bounded(s.hdr.achName, sizeof s.hdr.achName),
                                    bounded(s.achVyxLibraryMachine, sizeof s.achVyxLibraryMachine), system, user})
        identity += '\n' + part;
    return identity;
}

// Whether a login may be recorded under the library its session names. The
// login's library is what the other services judge it by (the cache manager
// serves it that library's files), so where the server cache's library
// lists hold a library of that name, the session must reach that library:
// its type and library system (with the system's machine for the types that
// name one). A Holdfast repository's name is its folder's, letter case
// counting; the other types' systems and machines are names of the network,
// where it does not. A name no list holds is a library served by the drivers
// on the library machines alone, and no cache folder of this server is its.
// While a list cannot be read every name is refused: that list may hold it.
bool reachesItsListedLibrary(const LibSession& s)
{
    const std::string name = bounded(s.hdr.achName, sizeof s.hdr.achName);
    const auto systemAndUser = systemAndUserOf(s);
    const std::string& system = systemAndUser.first;
    const std::string& user = systemAndUser.second;
    const auto refuse = [&](const char* why) {
        plat::tracef(traceLog(), plat::kTraceError,
                     "Login refused: the user \"%s\" from %s logged in to the library system \"%s\" (library type "
                     "%ld) under the name of the library \"%s\", %s",
                     user.c_str(), plat::soap::requestPeer().c_str(), system.c_str(), static_cast<long>(s.hdr.libType),
                     name.c_str(), why);
        return false;
    };
    utlVyxList listed{};
    if (FAILED(vyxcache_serverFindListedLibrary(&listed, name.c_str())))
        return refuse("and a library list of this server, which may name it, cannot be read");
    const DWORD count = vyxutil_utlVyxListHeldCount(&listed, sizeof(ClientLib));
    const auto* libs = vyxutil_utlVyxListItems<ClientLib>(listed);
    bool reaches = true;
    for (DWORD i = 0; i < count && reaches; ++i) {
        const LibSession& library = libs[i].login;
        const std::string its = systemAndUserOf(library).first;
        reaches = library.hdr.libType == s.hdr.libType &&
                  (s.hdr.libType == vyxLibTypeHoldfastMgr
                       ? its == system
                       : plat::equalsIgnoringCase(its, system) &&
                             plat::equalsIgnoringCase(systemMachineOf(library), systemMachineOf(s)));
    }
    vyxdmobj_ClientLibListFree(&listed);
    return reaches || refuse("which this server lists with another");
}

std::string tokenOf(const LibSession& s) { return bounded(s.achServiceToken, sizeof s.achServiceToken); }

// Who a session's login is, for the other services of the process: the
// administrator right is the repository's (a Holdfast administrator), or the
// library's as the configuration server judged it when the login was made
// (administrator).
ServiceLogin whoIs(const LibSession& s, bool administrator = false)
{
    ServiceLogin who{};
    who.lFullAccess = administrator || (s.hdr.libType == vyxLibTypeHoldfastMgr && s.holdfast.lFullAccess == 1) ? 1 : 0;
    std::snprintf(who.achLibrary, sizeof who.achLibrary, "%s", bounded(s.hdr.achName, sizeof s.hdr.achName).c_str());
    vyxdmobj_SessionGetUserAndGroup(who.achUser, sizeof who.achUser, nullptr, 0, &s);
    return who;
}

// A new token: 37 bytes from the system's generator, as 74 hex digits; empty
// when the generator fails.
std::string newToken()
{
    unsigned char bytes[(sizeof LibSession::achServiceToken - 1) / 2];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0 && errno != EINTR)
            return {};
        if (got > 0)
            filled += static_cast<std::size_t>(got);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 0xF];
    }
    return token;
}

// ---- logins kept in their repository --------------------------------------------------------

// A login unused this long ends.
constexpr std::chrono::hours kLoginLifetime{12};

// The repository that keeps a session's login; empty when none does (not a
// Holdfast library, or none of this data home).
std::string repositoryOf(const LibSession& s)
{
    if (s.hdr.libType != vyxLibTypeHoldfastMgr)
        return {};
    const std::string name = bounded(s.holdfast.achLibrarySystem, sizeof s.holdfast.achLibrarySystem);
    try {
        std::error_code ec;
        return std::filesystem::is_directory(hf::Connection::repositoryFolder(name), ec) ? name : std::string();
    } catch (const hf::Exception&) {
        return {};
    }
}

// The logins of each repository. A look-up reads the repository, which no
// other request should wait for: each caller takes a keeper of its own
// (hf::ServiceLogins serves one caller at a time), and a few are kept
// for the next callers.
struct RepositoryLogins {
    std::mutex lock;
    std::vector<std::unique_ptr<hf::ServiceLogins>> idle;
};
struct AllRepositoryLogins {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<RepositoryLogins>> byRepository;
};

// Keepers of a repository's logins kept between callers.
constexpr std::size_t kIdleLoginKeepers = 8;

// Runs the call on the logins of the repository: S_OK, or E_FAIL when the
// repository failed (its database unreachable, say), which is traced.
template <class Call>
HRESULT withLogins(const std::string& repository, Call&& call)
{
    static AllRepositoryLogins* all = new AllRepositoryLogins;   // kept for the life of the process
    try {
        std::shared_ptr<RepositoryLogins> entry;
        {
            const std::lock_guard<std::mutex> held(all->lock);
            auto& slot = all->byRepository[repository];
            if (!slot)
                slot = std::make_shared<RepositoryLogins>();
            entry = slot;
        }
        std::unique_ptr<hf::ServiceLogins> logins;
        {
            const std::lock_guard<std::mutex> held(entry->lock);
            if (!entry->idle.empty()) {
                logins = std::move(entry->idle.back());
                entry->idle.pop_back();
            }
        }
        if (!logins)
            logins = std::make_unique<hf::ServiceLogins>(repository);
        // Kept again whatever the call did: a dropped database connection
        // fails one call and the next reconnects.
        struct GiveBack {
            RepositoryLogins& entry;
            std::unique_ptr<hf::ServiceLogins>& logins;
            ~GiveBack()
            {
                const std::lock_guard<std::mutex> held(entry.lock);
                if (entry.idle.size() < kIdleLoginKeepers)
                    entry.idle.push_back(std::move(logins));
            }
        } giveBack{*entry, logins};
        call(*logins);
        return S_OK;
    } catch (const hf::Exception& e) {
        traceLog().logMessage(("the logins of the repository " + repository + " failed: " + e.what()).c_str(), 1);
    } catch (const std::exception&) {
    }
    return E_FAIL;
}

// The session's byte-array form; the token left out when asked to.
HRESULT sessionForm(LibSession& s, plat::Variant* form, bool withToken)
{
    char token[sizeof s.achServiceToken];
    std::memcpy(token, s.achServiceToken, sizeof token);
    if (!withToken)
        std::memset(s.achServiceToken, 0, sizeof s.achServiceToken);
    const HRESULT hr = vyxdmobj_ObjectWriteToVariant(form, asDmObj(&s));
    std::memcpy(s.achServiceToken, token, sizeof token);
    return hr;
}

// Takes into this process a login that its repository keeps under the
// token: E_ACCESSDENIED when it keeps none.
HRESULT adoptLogin(const std::string& repository, const std::string& token)
{
    std::optional<hf::ServiceLoginRecord> found;
    const HRESULT hr = withLogins(repository, [&](hf::ServiceLogins& logins) { found = logins.use(token, kLoginLifetime); });
    if (FAILED(hr))
        return hr;
    if (!found)
        return E_ACCESSDENIED;
    plat::Variant stored;
    if (FAILED(plat::replaceWithByteArray(&stored, reinterpret_cast<const BYTE*>(found->session.data()),
                                          found->session.size())))
        return E_OUTOFMEMORY;
    Record kept(vyxDmObjTypeSession);
    if (FAILED(kept.decode(&stored)) || repositoryOf(*kept.as<LibSession>()) != repository)
        return E_ACCESSDENIED;
    LibSession& s = *kept.as<LibSession>();
    std::snprintf(s.achServiceToken, sizeof s.achServiceToken, "%s", token.c_str());
    plat::Variant form;
    if (FAILED(sessionForm(s, &form, true)))
        return E_OUTOFMEMORY;
    const ServiceLogin who = whoIs(s);
    return vyxsoap_ServiceSessionAdd(token.c_str(), &who, &form);
}

// Gives the session the driver returned at login a token and keeps it under
// that token (server/soap/vyxsoap.h), in the repository too when one keeps
// it: every later call of the login runs with it. The session with its
// token goes into the VARIANT as the driver returned it.
HRESULT keepLogin(LibSession& returned, VARIANT* session, bool administrator)
{
    const std::string token = newToken();
    if (token.empty() || SUCCEEDED(vyxsoap_ServiceSessionGet(token.c_str(), nullptr, nullptr)))
        return E_FAIL;
    std::snprintf(returned.achServiceToken, sizeof returned.achServiceToken, "%s", token.c_str());
    plat::Variant answered;
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&answered, asDmObj(&returned));
    const std::string repository = repositoryOf(returned);
    plat::Variant kept;
    if (SUCCEEDED(hr) && !repository.empty()) {
        // A driver that logs on again for the login shows the token instead.
        std::memset(returned.holdfast.achPassword, 0, sizeof returned.holdfast.achPassword);
        plat::Variant stored;
        hr = sessionForm(returned, &stored, false);
        if (SUCCEEDED(hr)) {
            const auto bytes = plat::bytesOf(&stored);
            const hf::ServiceLoginRecord record{bounded(returned.holdfast.achUser, sizeof returned.holdfast.achUser),
                                                std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())};
            hr = withLogins(repository, [&](hf::ServiceLogins& logins) { logins.add(token, record, kLoginLifetime); });
        }
    }
    if (SUCCEEDED(hr))
        hr = sessionForm(returned, &kept, true);
    const ServiceLogin who = whoIs(returned, administrator);
    if (SUCCEEDED(hr))
        hr = vyxsoap_ServiceSessionAdd(token.c_str(), &who, &kept);
    if (SUCCEEDED(hr)) {
        plat::VariantClear(session);
        hr = plat::VariantCopy(session, &answered);
    }
    if (FAILED(hr)) {
        vyxsoap_ServiceSessionEnd(token.c_str());
        if (!repository.empty())
            withLogins(repository, [&](hf::ServiceLogins& logins) { logins.remove(token); });
    }
    return hr;
}

// The token of the login that the call the thread serves has its library
// read (CallLogin); null for none.
thread_local const std::string* loginReadByCall = nullptr;

// The keeper of the process's logins (vyxsoap_ServiceSessionKeeper): a
// login kept in its repository lives while the repository keeps it, and
// each look-up moves its end on. The login of a call that has its library
// read it is asked after the call, unless the call's first transaction read
// it (CallLogin).
HRESULT loginStillLives(const char* token, const VARIANT* session)
{
    if (!token || !holdsBytes(session) || (loginReadByCall && *loginReadByCall == token))
        return S_OK;
    Record kept(vyxDmObjTypeSession);
    if (FAILED(kept.decode(session)))
        return S_OK;
    const std::string repository = repositoryOf(*kept.as<LibSession>());
    if (repository.empty())
        return S_OK;
    bool live = false;
    const HRESULT hr = withLogins(repository, [&](hf::ServiceLogins& logins) { live = logins.renew(token, kLoginLifetime); });
    if (FAILED(hr))
        return hr;
    return live ? S_OK : E_ACCESSDENIED;
}

// Registered while this module is loaded (qanserver keeps it loaded).
struct KeeperRegistration {
    KeeperRegistration() { vyxsoap_ServiceSessionKeeper(loginStillLives); }
    ~KeeperRegistration() { vyxsoap_ServiceSessionKeeper(nullptr); }
};
const KeeperRegistration keeperRegistration;

// The session kept for the login whose token the request's session holds,
// when the request names that login (library type, library, machine,
// system, user); E_ACCESSDENIED otherwise. Nothing else of the request's
// session is used: who the caller is and what he may do come from the kept
// session alone. A login this process does not hold is looked for in the
// repository the request names.
HRESULT keptSessionOf(const LibSession& request, Record* kept, plat::Variant* keptForm)
{
    const std::string token = tokenOf(request);
    if (token.empty())
        return E_ACCESSDENIED;
    if (FAILED(vyxsoap_ServiceSessionGet(token.c_str(), nullptr, keptForm))) {
        const std::string repository = repositoryOf(request);
        if (repository.empty())
            return E_ACCESSDENIED;
        if (const HRESULT hr = adoptLogin(repository, token); FAILED(hr))
            return hr;
        if (FAILED(vyxsoap_ServiceSessionGet(token.c_str(), nullptr, keptForm)))
            return E_ACCESSDENIED;
    }
    if (FAILED(kept->decode(keptForm)) || identityOf(*kept->as<LibSession>()) != identityOf(request))
        return E_ACCESSDENIED;
    return S_OK;
}

bool isLiveLogin(const LibSession& request)
{
    Record kept(vyxDmObjTypeSession);
    plat::Variant form;
    return SUCCEEDED(keptSessionOf(request, &kept, &form));
}

// Whether a call's login lives, read by the library with the call's first
// statements (hf::ServerRequest::checkLogin) in place of a look of its own
// before the call: a transaction does not begin on a login that has ended,
// and one that another server ended is refused at its next call here. A
// call that read no login, or found it ended or its end to move on, asks
// the keeper as before, and its answer is refused when the login has ended.
class CallLogin {
public:
    CallLogin(hf::ServerRequest& request, const VARIANT* session) : request_(request)
    {
        Record given(vyxDmObjTypeSession);
        if (!session || FAILED(given.decode(session)))
            return;
        const std::string repository = repositoryOf(*given.as<LibSession>());
        token_ = tokenOf(*given.as<LibSession>());
        if (repository.empty() || token_.empty())
            return;
        try {
            request_.checkLogin(repository, token_);
        } catch (const std::exception&) {
            return;   // asked as before the call
        }
        loginReadByCall = &token_;
    }
    ~CallLogin() { stopReading(); }
    CallLogin(const CallLogin&) = delete;
    CallLogin& operator=(const CallLogin&) = delete;

    // The call's answer, or the login's refusal when it has ended.
    HRESULT confirm(HRESULT answer)
    {
        if (!stopReading())
            return answer;
        using State = hf::ServerRequest::LoginState;
        if (request_.loginState() == State::Live &&
            !hf::ServiceLogins::endWantsMovingOn(request_.loginEnd(), kLoginLifetime))
            return answer;
        const HRESULT live = vyxsoap_ServiceSessionGet(token_.c_str(), nullptr, nullptr);
        return FAILED(live) ? live : answer;
    }

private:
    bool stopReading()
    {
        if (loginReadByCall != &token_)
            return false;
        loginReadByCall = nullptr;
        return true;
    }
    hf::ServerRequest& request_;
    std::string token_;
};

// Ends a live login (isLiveLogin), here and in its repository.
void endLogin(const LibSession& request)
{
    const std::string token = tokenOf(request);
    vyxsoap_ServiceSessionEnd(token.c_str());
    if (const std::string repository = repositoryOf(request); !repository.empty() && !token.empty())
        withLogins(repository, [&](hf::ServiceLogins& logins) { logins.remove(token); });
}

// ---- the service -----------------------------------------------------------------------------

// What a request's records may together expand to before its login is
// known: the session (read a few times on its way, each read counted), and
// the record that carries a refusal. A session of a few groups states under
// 4 KiB, one of 1000 groups about 0.5 MiB; a kind whose form is a fixed
// record is held to that record's size whatever is left here. What a worker
// expands for a sender without a login stays this small, where the stated
// lengths alone would let every worker make 2 GiB.
constexpr std::size_t kExpansionBeforeLogin = std::size_t{16} << 20;

enum class Token { Required, NotRequired };

void release(IVyxDmsLibrary*& driver)
{
    if (driver)
        driver->Release();
    driver = nullptr;
}

// The hold of a call on its login's kept driver (vyxsoap_ServiceDriverTake):
// given back with the driver the call ran on, which stays with the login.
struct LoginLease {
    std::string token;
    ULONGLONG id = 0;

    LoginLease() = default;
    LoginLease(const LoginLease&) = delete;
    LoginLease& operator=(const LoginLease&) = delete;
    ~LoginLease() { giveBack(nullptr); }

    // Takes the login's driver; S_FALSE when none is kept.
    HRESULT take(const std::string& loginToken, IVyxDmsLibrary** driver)
    {
        giveBack(nullptr);
        IUnknown* kept = nullptr;
        const HRESULT hr = vyxsoap_ServiceDriverTake(loginToken.c_str(), &kept, &id);
        if (FAILED(hr))
            return hr;
        token = loginToken;
        *driver = static_cast<IVyxDmsLibrary*>(kept);
        return hr;
    }
    // The driver (null: none) goes back to the login, with the caller's reference.
    void giveBack(IVyxDmsLibrary*& driver)
    {
        if (id != 0)
            vyxsoap_ServiceDriverKeep(token.c_str(), id, driver);
        else
            release(driver);
        driver = nullptr;
        id = 0;
    }
    void giveBack(std::nullptr_t)
    {
        IVyxDmsLibrary* none = nullptr;
        giveBack(none);
    }
};

// ---- the secrets configuration objects keep ----------------------------------------------

// Two kinds of configuration object keep a password that the server's own
// commands and services use: the library configuration the login they take
// as the library's administrator, and a rendition output into another
// library the login to that library. Both are encrypted with the
// installation's key, which every client holds, so neither leaves the
// server but to a login that holds the administrator right of its library
// (the right recorded at its login, never one its requests claim), which
// edits them. A client without the right reads them empty, and any client
// writing one back empty (the designer shows a kept password as a
// placeholder) keeps the stored password, as long as it names the same
// login.

// The password field a configuration object keeps (null for a kind that
// keeps none) and the login it belongs to.
struct KeptSecret {
    char* password = nullptr;
    std::size_t size = 0;
    std::string login;   // who the password is of: the user, and for an output its library
};

template <std::size_t N>
KeptSecret secretIn(char (&password)[N], std::string login)
{
    return {password, N, std::move(login)};
}

KeptSecret keptSecretOf(DmObj* object)
{
    if (object->hdr.objType == vyxDmObjTypeLibCfg) {
        auto* cfg = reinterpret_cast<LibCfg*>(object);
        return secretIn(cfg->achAdminPassword, bounded(cfg->achAdminUserId, sizeof cfg->achAdminUserId));
    }
    constexpr DWORD kOutputTypeMask = 0x7, kIntoLibrary = 1;   // an output into a folder keeps no login
    if (object->hdr.objType != vyxDmObjTypeRenditionOutputCfg ||
        (reinterpret_cast<RenditionOutputCfg*>(object)->dwFlags & kOutputTypeMask) != kIntoLibrary)
        return {};
    RendOutputType1& out = reinterpret_cast<RenditionOutputCfg*>(object)->output.type1;
    const std::string library = std::to_string(out.lDestinationKind) + "|" +
                                bounded(out.achName, sizeof out.achName) + "|" +
                                bounded(out.achText, sizeof out.achText) + "|";
    const auto withUser = [&](auto& destination) {   // the user in text 1, the password in text 2
        return secretIn(destination.achText2, library + bounded(destination.achText1, sizeof destination.achText1));
    };
    switch (out.lDestinationKind) {
    case vyxLibTypeVelcorDoc: return withUser(out.destination.kind1);
    case vyxLibTypeBrixomDS: return withUser(out.destination.kind2);
    case vyxLibTypeHoldfastMgr: return withUser(out.destination.kind3);
    default: return {};
    }
}

// Calls visit(object, secret) for each object of the list that keeps a
// secret; visit returns whether it changed the object. The list is written
// back into objects only when one changed, and emptied when that fails, so
// that a secret dropped from the list is never sent as it was.
template <class Visit>
void visitKeptSecrets(VARIANT* objects, Visit&& visit)
{
    if (!holdsBytes(objects))
        return;
    utlVyxList list{};
    if (FAILED(vyxdmobj_ObjectListCreateFromVariant(&list, objects)))
        return;
    bool changed = false;
    const DWORD count = vyxutil_utlVyxListHeldCount(&list, kDmObjLargestSize);
    for (DWORD i = 0; i < count; ++i) {
        auto* object = static_cast<DmObj*>(vyxutil_utlVyxListItem(&list, i, kDmObjLargestSize));
        if (!object)
            continue;
        if (const KeptSecret secret = keptSecretOf(object); secret.password)
            changed = visit(object, secret) || changed;
    }
    plat::Variant rewritten;
    if (changed && SUCCEEDED(vyxdmobj_ObjectListWriteToVariant(&rewritten, &list))) {
        plat::VariantClear(objects);
        *objects = rewritten.detach();
    } else if (changed) {
        plat::VariantClear(objects);   // nothing rather than the password
    }
    vyxdmobj_ObjectListFree(&list);
}

// Clears every kept password of the objects an answer carries.
void dropServicePasswords(VARIANT* objects)
{
    visitKeptSecrets(objects, [](DmObj*, const KeptSecret& secret) {
        if (!secret.password[0])
            return false;
        std::memset(secret.password, 0, secret.size);
        return true;
    });
}

constexpr LONG kObjectWrite = 1, kObjectRead = 2;

// The stored copy of the object (of its kind and name) into stored,
// through the driver; false when the library holds none.
bool readStored(IVyxDmsLibrary* driver, const DmObj* object, Record& stored)
{
    Record request(vyxDmObjTypeObjectCmd, object->hdr.libType);
    if (FAILED(request.makeEmpty()))
        return false;
    request.as<::ObjectCmd>()->lOperation = kObjectRead;
    Record key(object->hdr.objType, object->hdr.libType);
    if (FAILED(key.makeEmpty()))
        return false;
    std::memcpy(key.get()->hdr.achName, object->hdr.achName, sizeof object->hdr.achName);
    std::memcpy(key.get()->hdr.achName2, object->hdr.achName2, sizeof object->hdr.achName2);
    utlVyxList keys{};
    plat::Variant command, objects;
    bool read = SUCCEEDED(vyxdmobj_ObjectListCreate(&keys, 0)) &&
                SUCCEEDED(vyxdmobj_ObjectListAddObject(&keys, key.get())) &&
                SUCCEEDED(vyxdmobj_ObjectListWriteToVariant(&objects, &keys)) && SUCCEEDED(request.write(&command)) &&
                SUCCEEDED(driver->ObjectCmd(&command, &objects));
    vyxdmobj_ObjectListFree(&keys);
    utlVyxList found{};
    read = read && SUCCEEDED(vyxdmobj_ObjectListCreateFromVariant(&found, &objects)) && found.dwNumInList == 1;
    if (read) {
        const auto* first = static_cast<const DmObj*>(vyxutil_utlVyxListItem(&found, 0, kDmObjLargestSize));
        plat::Variant one;
        read = first && first->hdr.objType == object->hdr.objType &&
               SUCCEEDED(vyxdmobj_ObjectWriteToVariant(&one, first)) && SUCCEEDED(stored.decode(&one));
    }
    vyxdmobj_ObjectListFree(&found);
    return read;
}

// A write of objects whose kept password came empty keeps the stored one
// for the same login: a client that was never shown it cannot send it back.
void keepStoredPasswords(IVyxDmsLibrary* driver, VARIANT* objects)
{
    visitKeptSecrets(objects, [driver](DmObj* object, const KeptSecret& secret) {
        if (secret.password[0])
            return false;
        Record stored(object->hdr.objType, object->hdr.libType);
        if (!readStored(driver, object, stored))
            return false;
        const KeptSecret kept = keptSecretOf(stored.get());
        if (!kept.password || !kept.password[0] || kept.login != secret.login || kept.size != secret.size)
            return false;
        std::memcpy(secret.password, kept.password, secret.size);
        return true;
    });
}

// Whether the driver's login holds the administrator right of its library,
// as the configuration server judges it for every change of configuration.
bool holdsAdministratorRight(IVyxDmsLibrary* driver)
{
    LONG type = 0;
    if (FAILED(driver->get_LibraryType(&type)))
        return false;
    Record command(vyxDmObjTypeCfgCmd, type);
    if (FAILED(command.makeEmpty()))
        return false;
    auto* bytes = reinterpret_cast<BYTE*>(command.get());
    const LONG operation = vyxDmCfgCmdIsUserAdmin, kind = vyxDmObjTypeAdminLibCfg;
    std::memcpy(bytes + kCfgCmdOperation, &operation, sizeof operation);
    std::memcpy(bytes + kCfgCmdAdminKind, &kind, sizeof kind);
    plat::Variant form, objects;
    // The drivers hand a configuration command's files back through the
    // download slot and refuse a call without one.
    IUnknown* download = nullptr;
    const bool asked =
        SUCCEEDED(command.write(&form)) && SUCCEEDED(driver->CfgCmd(&form, &objects, &download, nullptr));
    if (download)
        download->Release();
    LONG result = 0;
    if (asked && SUCCEEDED(command.decode(&form)))
        std::memcpy(&result, reinterpret_cast<const BYTE*>(command.get()) + kCfgCmdAdminResult, sizeof result);
    return asked && result == 1;
}

// Whether the login of the token holds the administrator right, as
// recorded when it logged in.
bool recordedAdministrator(const std::string& token)
{
    ServiceLogin who{};
    return SUCCEEDED(vyxsoap_ServiceSessionGet(token.c_str(), &who, nullptr)) && who.lFullAccess == 1;
}

// The driver of the session's library, handed the session. machine, when
// given (kMachineChars), receives the library machine the driver runs on.
// Every call but Login hands the driver the session kept for its login, not
// the one the request carries. With a lease, the driver kept for the login
// serves when there is one; the caller gives it back through the lease.
HRESULT activate(IVyxDmsLibrary** driver, char* machine, VARIANT* session, Token token = Token::Required,
                 LoginLease* lease = nullptr, bool* seesServicePassword = nullptr)
{
    if (!driver)
        return E_POINTER;
    release(*driver);
    if (!session)
        return E_INVALIDARG;
    Record request(vyxDmObjTypeSession);
    if (FAILED(request.decode(session)))
        return E_INVALIDARG;
    if (!driverClassOf(request.as<LibSession>()->hdr.libType))
        return E_INVALIDARG;
    Record kept(vyxDmObjTypeSession);
    plat::Variant keptForm;
    if (token == Token::Required)
        if (const HRESULT hr = keptSessionOf(*request.as<LibSession>(), &kept, &keptForm); FAILED(hr))
            return hr;
    const LibSession& s = token == Token::Required ? *kept.as<LibSession>() : *request.as<LibSession>();
    VARIANT* given = token == Token::Required ? static_cast<VARIANT*>(&keptForm) : session;
    if (seesServicePassword)
        *seesServicePassword = token == Token::Required && recordedAdministrator(tokenOf(*request.as<LibSession>()));
    const CLSID* clsid = driverClassOf(s.hdr.libType);
    if (!clsid)
        return E_INVALIDARG;
    char configured[kMachineChars] = {};
    if (!vyxsoap_ConfiguredMachine(configured, sizeof configured, "LibraryMachines",
                                   bounded(s.achVyxLibraryMachine, sizeof s.achVyxLibraryMachine).c_str()))
        return E_ACCESSDENIED;
    const std::string host = configured;
    if (machine)
        std::snprintf(machine, kMachineChars, "%s", host.c_str());
    if (lease && token == Token::Required) {
        const HRESULT taken = lease->take(tokenOf(*request.as<LibSession>()), driver);
        if (FAILED(taken))
            return taken;
        if (taken == S_OK) {
            trace(5, "hr: %x", S_OK);
            return S_OK;
        }
    }
    plat::MULTI_QI entry{&IID_IVyxDmsLibrary, nullptr, S_OK};
    HRESULT hr = s.lNetworkLogin ? vyxutil_cpermCreateRemoteInstanceImpersonate(clsid, host.c_str(), 1, &entry)
                                 : vyxutil_cpermCreateRemoteInstanceAnonymous(clsid, host.c_str(), 1, &entry);
    if (SUCCEEDED(hr))
        hr = entry.hr;
    if (SUCCEEDED(hr) && !entry.pItf)
        hr = E_NOINTERFACE;
    if (FAILED(hr)) {
        if (entry.pItf)
            entry.pItf->Release();
        return hr;
    }
    *driver = static_cast<IVyxDmsLibrary*>(entry.pItf);
    hr = (*driver)->put_Session(given);
    if (FAILED(hr))
        release(*driver);
    trace(5, "hr: %x", hr);
    return hr;
}

// Whether an object request asks for the objects' associated files: to store
// the file each object names, or to fetch the stored files into the folder
// the request names. Both name files of the machine that carries it out.
bool asksForFiles(const VARIANT* command)
{
    Record request(vyxDmObjTypeObjectCmd);
    if (FAILED(request.decode(command)))
        return false;   // the driver refuses what it cannot read
    DWORD flags = 0;
    std::memcpy(&flags, reinterpret_cast<const BYTE*>(request.get()) + kObjectCmdFlags, sizeof flags);
    return (flags & 1u) != 0;
}

// Whether a document command names files or folders: the content to store
// (its full file spec), the folder to fetch content into or read it from,
// or a file name, which without a folder names one in the working folder of
// the process that carries it out. All are paths of the server.
bool namesFiles(const VARIANT* command)
{
    Record request(vyxDmObjTypeDocCmd);
    if (FAILED(request.decode(command)))
        return false;   // the driver refuses what it cannot read
    const auto* cmd = reinterpret_cast<const ::DocCmd*>(request.get());
    return cmd->achFullFileSpec[0] || cmd->achWorkingFolder[0] || cmd->achFileName[0];
}

// A password change on a type-1 library carries the name of the user whose
// password it changes: from the network that is the login's own user, as the
// server's own command fills it in, whoever the request names.
void ownPasswordOnly(IVyxDmsLibrary* driver, VARIANT* command)
{
    Record request(vyxDmObjTypeDocCmd);
    LONG type = 0;
    if (FAILED(request.decode(command)) || FAILED(driver->get_LibraryType(&type)) || type != vyxLibTypeVelcorDoc)
        return;
    auto* cmd = reinterpret_cast<::DocCmd*>(request.get());
    if (cmd->docCmd != vyxDmDocCmdChangePassword)
        return;
    plat::Variant form;
    Record session(vyxDmObjTypeSession);
    const bool known = SUCCEEDED(driver->get_Session(&form)) && SUCCEEDED(session.decode(&form));
    char* named = reinterpret_cast<char*>(&cmd->args);
    std::memset(named, 0, kPasswordUserChars);
    if (known)
        std::snprintf(named, kPasswordUserChars, "%s",
                      bounded(session.as<LibSession>()->velcorDoc.achUser,
                              sizeof session.as<LibSession>()->velcorDoc.achUser).c_str());
    request.write(command);
}

// A request naming the server's files is served only for the server's own
// user on this machine, whose paths are the server's; for anyone else it is
// refused, and the refusal logged with who sent it.
HRESULT refuseFilesFromOthers(const char* operation)
{
    if (plat::soap::requestFromServerUser())
        return S_OK;
    plat::tracef(traceLog(), plat::kTraceError,
                 "%s naming the server's files refused: the sender %s is not this server's user on this machine",
                 operation, plat::soap::requestPeer().c_str());
    return E_ACCESSDENIED;
}

// ---- what reading a request makes ----------------------------------------------------------

// The answer to a request whose reading would make more than the listener
// allows one request: a fault with these words, nothing of it done.
constexpr HRESULT kRequestTooLarge = plat::hresultFromWin32(plat::ERROR_NOT_ENOUGH_QUOTA);

// A request's record and lists read once after its login, before its driver
// sees them, within the listener's bound on what one request may make
// (plat::soap::requestMemoryBytes): the record, each object and its tables,
// the texts and buffers they hold and every compressed form expanded, all
// counted together, so that many lists each under the bound are not each
// given it. A request needing more is refused before anything of it is
// done; what cannot be read is left for the driver to refuse. The objects
// read are kept for the service's own look at them.
class RequestReading {
public:
    RequestReading() = default;
    ~RequestReading() { vyxdmobj_ObjectListFree(&objects_); }
    RequestReading(const RequestReading&) = delete;
    RequestReading& operator=(const RequestReading&) = delete;

    // S_OK, or kRequestTooLarge. objects, when given, is read as an object
    // list; the others are expanded.
    HRESULT read(LONG recordKind, const VARIANT* record, const VARIANT* objects,
                 std::initializer_list<const VARIANT*> others)
    {
        UtlMemBudget budget(plat::soap::requestMemoryBytes());
        if (holdsBytes(record)) {
            Record decoded(recordKind);
            decoded.decode(record);
        }
        if (holdsBytes(objects))
            objectsRead_ = SUCCEEDED(vyxdmobj_ObjectListCreateFromVariant(&objects_, objects));
        for (const VARIANT* other : others) {
            if (!budget.ranShort() && holdsBytes(other) && inCompressedForm(other)) {
                plat::Variant expanded;
                vyxutil_zipExpandVariantSafearray(&expanded, other);
            }
        }
        if (!budget.ranShort())
            return S_OK;
        vyxdmobj_ObjectListFree(&objects_);
        objectsRead_ = false;
        return kRequestTooLarge;
    }
    // The objects read; null when none were given or they could not be read.
    utlVyxList* objects() { return objectsRead_ ? &objects_ : nullptr; }

private:
    utlVyxList objects_{};
    bool objectsRead_ = false;
};

// The refusal of a request too large to read, logged with who sent it, and
// its words left for the listener's fault.
HRESULT refuseTooLarge(const char* operation)
{
    const std::size_t megabytes = plat::soap::requestMemoryBytes() >> 20;
    plat::tracef(traceLog(), plat::kTraceError,
                 "%s from %s refused: reading it would make more than the %zu MB allowed one request", operation,
                 plat::soap::requestPeer().c_str(), megabytes);
    const std::string words = "The request is too large: reading it would take more than the " +
                              std::to_string(megabytes) +
                              " MB the server allows one request, so nothing of it is done. Send fewer or smaller "
                              "objects at a time.";
    return plat::reportError(IID_IQanLibrarySoap, "QanLbSpS", words.c_str(), kRequestTooLarge);
}

// The file a configuration object names is read by the stores that keep it
// only when the objects' files travel with the request, and then the
// dispatcher holds it to the files uploaded with it. Without files
// travelling the path would be one of the server's own: for anyone but the
// server's user on this machine the objects' files are dropped before the
// driver sees them (a store that needs the file then fails for the lack of
// it), and the drop logged with who sent it. Who sent the request is asked
// only when an object names a file: finding a peer's owner is a question
// to the kernel (or a read of its connection tables), which a login's many
// reads of objects that name none would otherwise pay once each. list holds
// the objects as read from the variant (null: they could not be read).
void dropFilesOfOthers(VARIANT* objects, utlVyxList* list, const char* operation)
{
    if (!objects || !list)
        return;   // the driver refuses what it cannot read
    const DWORD count = vyxutil_utlVyxListHeldCount(list, kDmObjLargestSize);
    const auto namesFile = [&](DWORD i) {
        const auto* object = static_cast<const DmObj*>(vyxutil_utlVyxListItem(list, i, kDmObjLargestSize));
        return object && object->hdr.achFilePath[0];
    };
    DWORD first = 0;
    while (first < count && !namesFile(first))
        ++first;
    if (first == count || plat::soap::requestFromServerUser())
        return;
    for (DWORD i = first; i < count; ++i) {
        if (namesFile(i)) {
            auto* object = static_cast<DmObj*>(vyxutil_utlVyxListItem(list, i, kDmObjLargestSize));
            object->hdr.dwFlags &= ~kDmObjFlagHasFile;
            std::memset(object->hdr.achFilePath, 0, sizeof object->hdr.achFilePath);
        }
    }
    plat::Variant rewritten;
    if (SUCCEEDED(vyxdmobj_ObjectListWriteToVariant(&rewritten, list))) {
        plat::VariantClear(objects);
        *objects = rewritten.detach();
    }
    plat::tracef(traceLog(), plat::kTraceError,
                 "%s objects' files that were not sent dropped: the sender %s is not this server's user on this "
                 "machine",
                 operation, plat::soap::requestPeer().c_str());
}

// The operation of an object request; 0 for one that cannot be read.
LONG operationOf(const VARIANT* command)
{
    Record request(vyxDmObjTypeObjectCmd);
    return SUCCEEDED(request.decode(command)) ? request.as<::ObjectCmd>()->lOperation : 0;
}

// Whether a configuration command stores the objects it carries.
bool storesObjects(const VARIANT* command)
{
    Record request(vyxDmObjTypeCfgCmd);
    if (FAILED(request.decode(command)))
        return false;
    LONG code = 0;
    std::memcpy(&code, reinterpret_cast<const BYTE*>(request.get()) + kCfgCmdOperation, sizeof code);
    switch (code) {
    case vyxDmCfgCmdPut: case vyxDmCfgCmdNew: case vyxDmCfgCmdCopy: case vyxDmCfgCmdModify: return true;
    default: return false;
    }
}

// Whether the files of a configuration command's objects travel with it.
bool filesTravel(const VARIANT* command)
{
    Record request(vyxDmObjTypeCfgCmd);
    if (FAILED(request.decode(command)))
        return true;   // the driver refuses what it cannot read
    LONG withFiles = 0;
    std::memcpy(&withFiles, reinterpret_cast<const BYTE*>(request.get()) + kCfgCmdFileTransfer, sizeof withFiles);
    return withFiles != 0;
}

// The failure into the record that carries it (an empty record of the kind
// when the variant holds none).
void recordFailure(LONG kind, VARIANT* carrier, HRESULT hr, const VARIANT* fallback = nullptr)
{
    Record record(kind);
    if (FAILED(record.decode(carrier)) && (!fallback || FAILED(record.decode(fallback))) &&
        FAILED(record.makeEmpty()))
        return;
    record.setFailure(hr);
    record.write(carrier);
}

const plat::DispatchTable& serviceTable();

class LibrarySoapServer : public plat::DualDispatch<IQanLibrarySoap, serviceTable> {
public:
    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&IID_IQanLibrarySoap, static_cast<IQanLibrarySoap*>(this)},
                                       {&plat::IID_IDispatch, static_cast<IQanLibrarySoap*>(this)}});
    }

    HRESULT GetVersion(LONG* major, LONG* minor, LONG* build, LONG* patch) override
    {
        if (!major || !minor || !build || !patch)
            return E_POINTER;
        const std::string file = plat::comServerModulePath();
        if (file.empty()) {
            traceLog().logMessage("QanLibrarySoapServer - GetModuleFileName call failed", 1);
            return E_FAIL;
        }
        if (FAILED(qanutil::moduleVersions(file, major, minor, build, patch))) {
            traceLog().logMessage("QanLibrarySoapServer - vyxutil_fileGetVersions call failed", 1);
            return E_FAIL;
        }
        return S_OK;
    }

    HRESULT Login(VARIANT* session) override
    {
        if (!session || !holdsBytes(session)) {
            traceLog().logMessage("error in Login", 1);
            return E_INVALIDARG;
        }
        plat::Variant received;
        plat::VariantCopy(&received, session);
        // The session the driver reads is the one read here within the
        // bound: a form stating more is refused before the driver sees it.
        std::optional<ZipExpansionBudget> beforeLogin(std::in_place, kExpansionBeforeLogin);
        // A login presenting an earlier token of this login ends it: the new
        // login gets a token of its own.
        {
            Record earlier(vyxDmObjTypeSession);
            if (SUCCEEDED(earlier.decode(session)) && isLiveLogin(*earlier.as<LibSession>()))
                endLogin(*earlier.as<LibSession>());
        }
        hf::ServerRequest request;   // what other servers committed before it is seen
        IVyxDmsLibrary* driver = nullptr;
        HRESULT hr = activate(&driver, nullptr, session, Token::NotRequired);
        if (SUCCEEDED(hr))
            beforeLogin.reset();
        if (SUCCEEDED(hr))
            hr = driver->SessionLogin(session);
        if (SUCCEEDED(hr)) {
            Record returned(vyxDmObjTypeSession);
            hr = returned.decode(session);
            if (SUCCEEDED(hr) && FAILED(returned.errorCode()))
                hr = returned.errorCode();
            if (SUCCEEDED(hr) && !reachesItsListedLibrary(*returned.as<LibSession>()))
                hr = E_ACCESSDENIED;
            if (SUCCEEDED(hr))
                hr = keepLogin(*returned.as<LibSession>(), session, holdsAdministratorRight(driver));
            // The driver, logged on, stays with the new login.
            LoginLease lease;
            IVyxDmsLibrary* none = nullptr;
            if (SUCCEEDED(hr) && lease.take(tokenOf(*returned.as<LibSession>()), &none) == S_FALSE) {
                request.parkStores();   // before another call may take the driver
                lease.giveBack(driver);
            }
        }
        release(driver);
        if (FAILED(hr))
            recordFailure(vyxDmObjTypeSession, session, hr, &received);
        if (FAILED(hr))
            clearToken(session);
        trace(5, "hr: %x", FAILED(hr) ? hr : S_OK);
        return S_OK;
    }

    // Ends the login whose token the session holds.
    HRESULT Logout(VARIANT* session) override
    {
        traceLog().logMessage("CQanLibrarySoapServer::Logout", 5);
        const ZipExpansionBudget beforeLogin(kExpansionBeforeLogin);
        Record record(vyxDmObjTypeSession);
        HRESULT hr = session ? record.decode(session) : E_INVALIDARG;
        if (SUCCEEDED(hr) && !isLiveLogin(*record.as<LibSession>()))
            hr = E_ACCESSDENIED;
        if (SUCCEEDED(hr))
            endLogin(*record.as<LibSession>());
        if (FAILED(hr) && session)
            recordFailure(vyxDmObjTypeSession, session, hr);
        else if (session)
            clearToken(session);
        return S_OK;
    }

    HRESULT ObjectCmd(VARIANT* session, VARIANT* command, VARIANT* objects) override
    {
        // Associated files cross the network only with the configuration
        // commands, as their attachments: the paths of an object request
        // from the network would name this server's files and folders.
        return serve("ObjectCmd", session, vyxDmObjTypeObjectCmd, command, vyxDmObjTypeObjectCmd, objects,
                     Output::Objects, [&](IVyxDmsLibrary* d, VARIANT* out, IVyxDmsLibrary*, RequestReading& read) {
                         if (asksForFiles(command))
                             return E_ACCESSDENIED;
                         dropFilesOfOthers(out, read.objects(), "ObjectCmd");
                         if (operationOf(command) == kObjectWrite)
                             keepStoredPasswords(d, out);
                         return d->ObjectCmd(command, out);
                     });
    }
    HRESULT SearchForObjects(VARIANT* session, VARIANT* search, VARIANT* partial) override
    {
        return serve("SearchForObjects", session, vyxDmObjTypeSession, search, vyxDmObjTypeVyxSearch, partial,
                     Output::Other, [&](IVyxDmsLibrary* d, VARIANT* out, IVyxDmsLibrary*, RequestReading&) {
                         return d->SearchForObjects(search, out);
                     });
    }
    HRESULT VyxSearch(VARIANT* session, VARIANT* search, VARIANT* results) override
    {
        return serve("VyxSearch", session, vyxDmObjTypeSession, search, vyxDmObjTypeVyxSearch, results, Output::Other,
                     [&](IVyxDmsLibrary* d, VARIANT* out, IVyxDmsLibrary*, RequestReading&) {
                         return d->VyxSearch(search, out);
                     });
    }
    HRESULT CfgArchive(VARIANT* session, VARIANT* command, VARIANT* objects) override
    {
        return serve("CfgArchive", session, vyxDmObjTypeCfgCmd, command, vyxDmObjTypeCfgCmd, objects, Output::Objects,
                     [&](IVyxDmsLibrary* d, VARIANT* out, IVyxDmsLibrary*, RequestReading&) {
                         return d->CfgArchive(command, out);
                     });
    }
    HRESULT CfgReplicate(VARIANT* session, VARIANT* command, VARIANT* objects, VARIANT* destination) override
    {
        return serve(
            "CfgReplicate", session, vyxDmObjTypeCfgCmd, command, vyxDmObjTypeCfgCmd, objects, Output::Objects,
            [&](IVyxDmsLibrary* d, VARIANT* out, IVyxDmsLibrary* to, RequestReading&) {
                return d->CfgReplicate(command, out, to);
            },
            destination ? destination : &missing_);
    }
    HRESULT DocCmd(VARIANT* session, VARIANT* command, VARIANT* results) override
    {
        // The paths of a document command are the server's own: only the
        // server's user on this machine, whose paths they are, may name them.
        return serve("DocCmd", session, vyxDmObjTypeDocCmd, command, vyxDmObjTypeDocCmd, results, Output::Other,
                     [&](IVyxDmsLibrary* d, VARIANT* out, IVyxDmsLibrary*, RequestReading&) {
                         if (namesFiles(command))
                             if (const HRESULT refused = refuseFilesFromOthers("DocCmd"); FAILED(refused))
                                 return refused;
                         ownPasswordOnly(d, command);
                         return d->DocCmd(command, out);
                     });
    }
    HRESULT FolderCmd(VARIANT* session, VARIANT* command, VARIANT* folders) override
    {
        return serve("FolderCmd", session, vyxDmObjTypeSession, command, vyxDmObjTypeFolderCmd, folders, Output::Other,
                     [&](IVyxDmsLibrary* d, VARIANT* out, IVyxDmsLibrary*, RequestReading&) {
                         return d->FolderCmd(command, out);
                     });
    }
    HRESULT VyxSearchCmd(VARIANT* session, VARIANT* search, VARIANT* results) override
    {
        return serve("VyxSearchCmd", session, vyxDmObjTypeSession, search, vyxDmObjTypeVyxSearch, results,
                     Output::Other, [&](IVyxDmsLibrary* d, VARIANT* out, IVyxDmsLibrary*, RequestReading&) {
                         return d->VyxSearchCmd(search, out);
                     });
    }

    HRESULT CfgCmd(VARIANT* downloads, ISoapReceivedAttachments* uploads) override
    {
        return serveAttachments("CfgCmd", downloads, uploads, vyxDmObjTypeCfgCmd, 2, Output::Objects,
                                [](IVyxDmsLibrary* d, VARIANT* data, IUnknown** download, BSTR files,
                                   RequestReading& read) {
                                    if (!filesTravel(&data[0]))
                                        dropFilesOfOthers(&data[1], read.objects(), "CfgCmd");
                                    if (storesObjects(&data[0]))
                                        keepStoredPasswords(d, &data[1]);
                                    return d->CfgCmd(&data[0], &data[1], download, files);
                                });
    }
    HRESULT DocIdCmd(VARIANT* downloads, ISoapReceivedAttachments* uploads) override
    {
        return serveAttachments("DocIdCmd", downloads, uploads, vyxDmObjTypeDmCmd, 3, Output::Other,
                                [](IVyxDmsLibrary* d, VARIANT* data, IUnknown** download, BSTR files,
                                   RequestReading&) {
                                    // The command is answered in the form it came in: a
                                    // client that sent its record uncompressed (one on this
                                    // computer, where carrying a byte costs less than
                                    // compressing it) reads the answer as it stands, and
                                    // every other gets it compressed as before.
                                    plat::ComRef<IVyxDmsPlainCmd> plain;
                                    if (holdsBytes(&data[0]) && !inCompressedForm(&data[0]) &&
                                        SUCCEEDED(d->QueryInterface(IID_IVyxDmsPlainCmd, plain.out())) && plain.p)
                                        return plain.p->DocIdCmdPlain(&data[0], &data[1], &data[2], download, files);
                                    return d->DocIdCmd(&data[0], &data[1], &data[2], download, files);
                                });
    }

private:
    // A returned session never carries a token the service did not give it
    // in this answer.
    static void clearToken(VARIANT* session)
    {
        Record record(vyxDmObjTypeSession);
        if (SUCCEEDED(record.decode(session)) && record.as<LibSession>()->achServiceToken[0]) {
            std::memset(record.as<LibSession>()->achServiceToken, 0, sizeof record.as<LibSession>()->achServiceToken);
            record.write(session);
        }
    }

    // What a call's output carries in: objects, read with its record before
    // the driver sees them, or anything else, only expanded then.
    enum class Output { Objects, Other };

    // A call with the session, a record (of recordKind) and an output. The
    // output goes to the driver only when it holds bytes, and comes back only
    // when the driver left bytes in it. A request too large to read is
    // answered with a fault, nothing of it done.
    template <class Operation>
    HRESULT serve(const char* name, VARIANT* session, LONG errorKind, VARIANT* record, LONG recordKind,
                  VARIANT* output, Output outputForm, Operation&& operation, VARIANT* destinationSession = nullptr)
    {
        plat::Variant work;
        if (holdsBytes(output))
            plat::VariantCopy(&work, output);
        hf::ServerRequest request;   // what other servers committed before it is seen
        std::optional<ZipExpansionBudget> beforeLogin(std::in_place, kExpansionBeforeLogin);
        CallLogin login(request, session);
        IVyxDmsLibrary* driver = nullptr;
        IVyxDmsLibrary* destination = nullptr;
        LoginLease lease;
        bool seesPassword = false;
        HRESULT hr = record ? activate(&driver, nullptr, session, Token::Required, &lease, &seesPassword) : E_POINTER;
        if (SUCCEEDED(hr))
            beforeLogin.reset();
        RequestReading reading;
        if (SUCCEEDED(hr))
            hr = outputForm == Output::Objects ? reading.read(recordKind, record, &work, {})
                                               : reading.read(recordKind, record, nullptr, {&work});
        if (SUCCEEDED(hr) && destinationSession)
            hr = activate(&destination, nullptr, destinationSession);
        if (SUCCEEDED(hr))
            hr = operation(driver, &work, destination, reading);
        if (const HRESULT answer = hr; FAILED(hr = login.confirm(hr)) && SUCCEEDED(answer))
            plat::VariantClear(&work);   // nothing of it goes to a login that has ended
        release(destination);
        request.parkStores();   // before another call may take the driver
        lease.giveBack(driver);
        if (outputForm == Output::Objects && !seesPassword)
            dropServicePasswords(&work);
        if (hr == kRequestTooLarge)
            return refuseTooLarge(name);
        if (FAILED(hr) && record)
            recordFailure(errorKind, errorKind == vyxDmObjTypeSession ? session : record, hr);
        if (output && holdsBytes(&work)) {
            plat::VariantClear(output);
            *output = work.detach();
        }
        trace(5, "hr: %x", FAILED(hr) ? hr : S_OK);
        return S_OK;
    }

    // CfgCmd and DocIdCmd: received 0 session, then the data VARIANTs, then
    // file pairs of the upload files; sent back the data VARIANTs and one
    // file pair with the download files.
    template <class Operation>
    HRESULT serveAttachments(const char* name, VARIANT* downloads, ISoapReceivedAttachments* uploads, LONG kind,
                             LONG dataCount, Output dataForm, Operation&& operation)
    {
        if (!downloads || !uploads)
            return E_POINTER;
        LONG count = 0;
        HRESULT hr = uploads->get_Count(&count);
        std::optional<ZipExpansionBudget> beforeLogin(std::in_place, kExpansionBeforeLogin);
        plat::Variant session;
        plat::Variant data[3];
        if (SUCCEEDED(hr))
            hr = vyxsoap_GetByteArrayAttachment(&session, uploads, 0);
        for (LONG i = 0; i < dataCount && SUCCEEDED(hr); ++i) {
            hr = vyxsoap_GetByteArrayAttachment(&data[i], uploads, i + 1);
            if (SUCCEEDED(hr) && i > 0 && !holdsBytes(&data[i]))
                plat::VariantClear(&data[i]);
        }
        char machine[kMachineChars] = {};
        hf::ServerRequest request;   // what other servers committed before it is seen
        CallLogin login(request, &session);
        IVyxDmsLibrary* driver = nullptr;
        LoginLease lease;
        bool seesPassword = false;
        if (SUCCEEDED(hr))
            hr = activate(&driver, machine, &session, Token::Required, &lease, &seesPassword);
        if (SUCCEEDED(hr))
            beforeLogin.reset();
        RequestReading reading;
        if (SUCCEEDED(hr))
            hr = dataForm == Output::Objects ? reading.read(kind, &data[0], &data[1], {&data[2]})
                                             : reading.read(kind, &data[0], nullptr, {&data[1], &data[2]});
        if (hr == kRequestTooLarge) {
            if (const HRESULT ended = login.confirm(hr); ended != hr) {
                hr = ended;   // the login's refusal, in the record as ever
            } else {
                request.parkStores();   // before another call may take the driver
                lease.giveBack(driver);
                return refuseTooLarge(name);
            }
        }
        IVyxDmsTransferMulti* uploaded = nullptr;
        BSTR fileList = nullptr;
        if (SUCCEEDED(hr) && count > dataCount + 1)
            hr = vyxsoap_ServerCreateTransferFromAttachments(&uploaded, &fileList, uploads, dataCount + 1, count,
                                                             driver, machine);
        IUnknown* download = nullptr;
        if (SUCCEEDED(hr))
            hr = operation(driver, data, &download, uploaded ? fileList : nullptr, reading);
        if (const HRESULT answer = hr; FAILED(hr = login.confirm(hr)) && SUCCEEDED(answer)) {
            // Nothing of it goes to a login that has ended but the refusal.
            for (LONG i = 1; i < dataCount; ++i)
                plat::VariantClear(&data[i]);
            if (download)
                download->Release();
            download = nullptr;
        }
        plat::tracef(traceLog(), 5, "%s hr: %x", name, static_cast<unsigned>(hr));
        request.parkStores();   // before another call may take the driver
        lease.giveBack(driver);
        if (dataForm == Output::Objects && !seesPassword)
            dropServicePasswords(&data[1]);
        if (FAILED(hr))
            recordFailure(kind, &data[0], hr);

        ISoapSentAttachments* sent = nullptr;
        HRESULT built = plat::CoCreateInstance(plat::soap::CLSID_SoapSentAttachments, nullptr,
                                               plat::CLSCTX_INPROC_SERVER, plat::soap::IID_ISoapSentAttachments,
                                               reinterpret_cast<void**>(&sent));
        if (SUCCEEDED(built) && !sent)
            built = E_FAIL;
        for (LONG i = 0; i < dataCount && SUCCEEDED(built); ++i)
            built = vyxsoap_AddByteArrayAttachment(sent, &data[i]);
        if (SUCCEEDED(built) && download) {
            IVyxDmsTransferMulti* files = nullptr;
            if (SUCCEEDED(download->QueryInterface(IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(&files)))) {
                built = vyxsoap_ServerStoreTransferInAttachments(&sent, files, machine);
                // Packed into the answer, its files would go with it: later uploads take them.
                if (SUCCEEDED(built))
                    vyxsoap_ServerKeepSentFiles(files, machine);
                files->Release();
            }
        }
        if (download)
            download->Release();
        if (uploaded) {
            uploaded->FreeAll();
            uploaded->Release();
        }
        plat::SysFreeString(fileList);
        if (FAILED(built)) {
            if (sent)
                sent->Release();
            return built;
        }
        plat::VariantClear(downloads);
        downloads->vt = plat::VT_UNKNOWN;
        downloads->punkVal = sent;
        return S_OK;
    }

    plat::Variant missing_;
};

const plat::DispatchTable& serviceTable()
{
    using T = plat::DispatchTableOf<IQanLibrarySoap>;
    static const plat::DispatchTable table(IID_IQanLibrarySoap, {
        T::method<&IQanLibrarySoap::GetVersion>("GetVersion", 1),
        T::method<&IQanLibrarySoap::Login>("Login", 2),
        T::method<&IQanLibrarySoap::Logout>("Logout", 3),
        T::method<&IQanLibrarySoap::ObjectCmd>("ObjectCmd", 4),
        T::method<&IQanLibrarySoap::SearchForObjects>("SearchForObjects", 5),
        T::method<&IQanLibrarySoap::CfgCmd>("CfgCmd", 6),
        T::method<&IQanLibrarySoap::VyxSearch>("VyxSearch", 7),
        T::method<&IQanLibrarySoap::CfgArchive>("CfgArchive", 8),
        T::method<&IQanLibrarySoap::DocIdCmd>("DocIdCmd", 9),
        T::method<&IQanLibrarySoap::CfgReplicate>("CfgReplicate", 10),
        T::method<&IQanLibrarySoap::DocCmd>("DocCmd", 11),
        T::method<&IQanLibrarySoap::FolderCmd>("FolderCmd", 12),
        T::method<&IQanLibrarySoap::VyxSearchCmd>("VyxSearchCmd", 13),
    });
    return table;
}

constexpr const char* kTypeLibrary = "{51414E7A-524B-11D3-A495-00104BF94A28}";
const plat::ComClassRegistration kServerClass{
    qansoap::CLSID_QanLibrarySoapServer, "ORV TLXQAN Library SOAP Server", "ORV.TLXQAN.Library.SOAPServer.1",
    "ORV.TLXQAN.Library.SOAPServer", "Apartment", kTypeLibrary, true, true};
const plat::ComClassEntry kClasses[] = {{kServerClass, plat::createComObject<LibrarySoapServer>}};

}  // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)
QAN_COM_SERVER_REGISTRATION(kClasses)
