// server/soap/lbspc/lbspc.cpp — QanLbSpC, the library driver of a library
// reached over HTTP: every operation of IVyxDmsLibrary that needs the library
// goes as one request to the library SOAP service, which runs it on the real
// driver and answers the records.
//
// The driver keeps two session slots, the user's and the administrator's,
// each with its session record and its own SOAP client object (made on the
// first request of the slot, or taken over from a driver of this process
// released before, initialised for the same server). Records cross as object variants; a failure
// on the service's side comes back inside the returned record, and its code
// becomes the result here. The session the service returns at login carries
// the service's token for that login, which every later request presents;
// SessionLogout asks the service to end it. The process records each
// login's token with the server's URL (core/util/callersession.h) until its
// logout, so that the cache SOAP client of the same server presents it.
//
// A request that does not get through (the server refused or broke off the
// connection, stayed silent past the time-out, or the user cancelled the
// wait in the status window) fails with a code of its own that names the
// library and its server, put into the record that carries failures, so
// that the caller shows it as it shows the service's own failures.
//
// Settings (HKEY_LOCAL_MACHINE, "SOFTWARE\ORV\TLXQAN\SOAP"): "ClientTimeout",
// milliseconds a request may take and the server may stay silent within it
// (default 360000); "ClientConnectTimeout", milliseconds for reaching the
// server (default 15000). Each driver takes them as they are when its first
// request is made.

#include "interfaces/vyxdesktopcookie.h"
#include "server/soap/lbspc/librecords.h"
#include "server/soap/support/soapclienttransfer.h"
#include "server/soap/soapservices.h"
#include "server/soap/vyxsoap.h"
#include "interfaces/vyxdms.h"
#include "interfaces/vyxdmstable.h"
#include "interfaces/vyxdmsresults.h"
#include "interfaces/vyxplaincmd.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/session/session.h"
#include "core/util/callersession.h"
#include "core/util/zipvariant.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/comserver.h"
#include "platform/dispatch.h"
#include "platform/errorinfo.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/tracelog.h"
#include "platform/utf16.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

QAN_INTERFACE_ID(IVyxDmsLibrary, IID_IVyxDmsLibrary)

namespace {

using libsoap::holdsBytes;
using plat::soap::ISoapClient;
using plat::soap::ISoapReceivedAttachments;
using plat::soap::ISoapSentAttachments;

constexpr const char* kSettingsKey = "SOFTWARE\\ORV\\TLXQAN\\SOAP";
constexpr DWORD kDefaultTimeoutMs = 360000;
constexpr DWORD kDefaultConnectTimeoutMs = 15000;
constexpr std::size_t kSessionGivenOffset = 2492;

// A request its server refused as larger than it takes (message 19721:
// library, server, the size of the files, the limit).
constexpr HRESULT kRequestTooLarge = plat::hresult(0x80044D09);

// A millisecond setting of the open key; the default when it is missing,
// not a number or 0.
DWORD timeoutSetting(plat::RegistryKey key, const char* name, DWORD fallback)
{
    DWORD value = fallback, type = 0, size = sizeof value;
    if (plat::regQueryValue(key, name, &type, &value, &size) != 0 || type != plat::REG_DWORD || value == 0)
        value = fallback;
    return value;
}

// The two time-outs, milliseconds.
struct Timeouts {
    DWORD request = kDefaultTimeoutMs;
    DWORD connect = kDefaultConnectTimeoutMs;
};

// The time-outs as the settings hold them now. A driver is made anew for
// every command of a caller that keeps none, so the process keeps what it
// read with the registry's mark taken before the read, and reads again only
// once the store has changed since (a setting changed by this process or
// another, or the store opened again): each driver still sees the settings
// as they are when it is made.
Timeouts timeoutSettings()
{
    static std::mutex guard;
    static std::optional<std::pair<plat::RegistryVersion, Timeouts>> kept;
    const std::optional<plat::RegistryVersion> version = plat::regStoreVersion();
    if (version) {
        const std::lock_guard<std::mutex> held(guard);
        if (kept && kept->first == *version)
            return kept->second;
    }
    Timeouts read;
    plat::RegistryKey key;
    if (plat::regOpenKey(plat::HKEY_LOCAL_MACHINE, kSettingsKey, plat::KEY_READ, &key) == 0) {
        read.request = timeoutSetting(key, "ClientTimeout", kDefaultTimeoutMs);
        read.connect = timeoutSetting(key, "ClientConnectTimeout", kDefaultConnectTimeoutMs);
        plat::regCloseKey(key);
    }
    if (version) {
        const std::lock_guard<std::mutex> held(guard);
        kept.emplace(*version, read);
    }
    return read;
}

// The driver's log: what a server answered that could not be taken.
QanTraceLog& traceLog()
{
    static QanTraceLog* log = new QanTraceLog("QanLbSpC");   // kept for the life of the process
    return *log;
}

// The code a transport failure of the SOAP client is shown with; other
// failures stay as they are.

HRESULT undeliveredCode(HRESULT transport)
{
    if (transport == plat::soap::SOAP_E_CONNECT)
        return kServerUnreachable;
    if (transport == plat::soap::SOAP_E_TIMEOUT)
        return kServerSilent;
    if (transport == plat::soap::SOAP_E_CANCELLED)
        return kRequestCancelled;
    if (transport == plat::soap::SOAP_E_TOOLARGE)
        return kRequestTooLarge;
    return transport;
}

// A size as a person reads it: "250 MiB", "1.5 GiB", "900 KiB", "12 bytes".
std::string sizeText(std::uint64_t bytes)
{
    char text[32];
    const auto in = [&](double unit, const char* name) {
        const double n = static_cast<double>(bytes) / unit;
        std::snprintf(text, sizeof text, n < 10 && n != static_cast<double>(static_cast<std::uint64_t>(n)) ? "%.1f %s" : "%.0f %s",
                      n, name);
    };
    if (bytes >= (1ull << 30))
        in(1ull << 30, "GiB");
    else if (bytes >= (1ull << 20))
        in(1ull << 20, "MiB");
    else if (bytes >= (1ull << 10))
        in(1ull << 10, "KiB");
    else
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
}

// A connector property of the last call that holds a number of bytes.
std::uint64_t bytesProperty(ISoapClient* client, const char* name)
{
    plat::Variant value;
    plat::Bstr key(plat::bstrFromUtf8(name));
    if (!client || FAILED(client->get_ConnectorProperty(key.get(), &value)) || value.vt != plat::VT_UI8)
        return 0;
    return value.ullVal;
}

bool isEmpty(const VARIANT* v) { return !v || v->vt == plat::VT_EMPTY || v->vt == plat::VT_NULL; }

std::string bounded(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// The host an http or https URL names ("[::1]" without its brackets), or ""
// when it names none, or names it with a user as well.
std::string hostOfUrl(std::string_view url)
{
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return {};
    std::string_view authority = url.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos)
        return {};
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        return close == std::string_view::npos ? std::string() : std::string(authority.substr(1, close - 1));
    }
    return std::string(authority.substr(0, authority.find(':')));
}

// A by-reference argument pointing at the VARIANT's value.
VARIANT refTo(VARIANT* value)
{
    VARIANT ref;
    plat::VariantInit(&ref);
    vyxsoap_CreateRefVariant(&ref, value);
    return ref;
}

// A byte-array VARIANT without array, where the answer of an output lands
// when the caller's VARIANT is empty.
plat::Variant emptyByteArray()
{
    plat::Variant v;
    v.vt = plat::VT_ARRAY | plat::VT_UI1;
    v.parray = nullptr;
    return v;
}

// The SOAP client objects of the drivers this process released, each
// initialised from the description of the server it was made for: a caller
// that keeps no driver has one made anew for every command, and its driver
// takes the object the one before it used instead of making one and reading
// the service's description again, as a kept driver uses its object for its
// whole life. The server's description is fixed while the server runs; when
// it is restarted, the object's connection is cut and the next call connects
// anew to the same address. An object is handed on for a minute from the
// reading of its description, so that a server restarted with another
// version is met by a driver made a minute later at most. Only descriptions
// served over HTTP are kept so (a description file is read again by every
// driver), and the settings and the desktop's cookie are put again on every
// object taken.
class IdleSoapClients {
public:
    struct Idle {
        std::string url;   // of the description the object was initialised from
        std::chrono::steady_clock::time_point read;   // when that description was read
        ISoapClient* client = nullptr;
        plat::IDispatch* dispatch = nullptr;
    };

    static IdleSoapClients& process()
    {
        static IdleSoapClients* idle = [] {
            keepThisLibraryLoaded();
            return new IdleSoapClients;   // kept for the life of the process
        }();
        return *idle;
    }

    static bool keeps(const std::string& url)
    {
        return url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
    }

    std::optional<Idle> take(const std::string& url)
    {
        std::vector<Idle> stale;
        std::optional<Idle> taken;
        {
            const std::lock_guard<std::mutex> held(lock_);
            const auto now = std::chrono::steady_clock::now();
            for (auto it = idle_.begin(); it != idle_.end();) {
                if (now - it->read >= kHandedOnFor) {
                    stale.push_back(*it);
                    it = idle_.erase(it);
                } else {
                    ++it;
                }
            }
            for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
                if (it->url != url)
                    continue;
                taken = *it;
                idle_.erase(std::next(it).base());
                break;
            }
        }
        for (const Idle& gone : stale)
            release(gone);
        return taken;
    }

    void give(const Idle& idle)
    {
        std::optional<Idle> dropped;
        {
            const std::lock_guard<std::mutex> held(lock_);
            if (idle_.size() >= kMostIdle) {
                dropped = idle_.front();   // the longest idle goes
                idle_.erase(idle_.begin());
            }
            idle_.push_back(idle);
        }
        if (dropped)
            release(*dropped);
    }

private:
    // The list lives in this library's memory and its objects were made by
    // its code: once it keeps any, the library stays loaded for the life of
    // the process (a reference taken and never dropped), so that a caller
    // unloading the driver's library leaves neither unreachable.
    static void keepThisLibraryLoaded() noexcept
    {
        static const char anchor = 0;
        try {
            const plat::ModuleHandle self = plat::moduleOfAddress(&anchor);
            const std::string path = self ? plat::moduleFileName(self) : std::string();
            if (!path.empty())
                plat::loadModule(path.c_str());
        } catch (...) {
            // Not kept: the objects stay in the list as before.
        }
    }

    static void release(const Idle& idle)
    {
        idle.dispatch->Release();
        idle.client->Release();
    }

    static constexpr std::size_t kMostIdle = 4;
    static constexpr std::chrono::minutes kHandedOnFor{1};
    std::mutex lock_;
    std::vector<Idle> idle_;
};

struct SessionSlot {
    SessionSlot() { vyxdmobj_ObjectInitialize(asDmObj(&session), vyxLibTypeNone, vyxDmObjTypeSession, nullptr); }
    ~SessionSlot()
    {
        vyxdmobj_ObjectFree(asDmObj(&session));
        if (client && dispatch && IdleSoapClients::keeps(clientUrl)) {
            IdleSoapClients::process().give({clientUrl, clientRead, client, dispatch});
            client = nullptr;
            dispatch = nullptr;
        }
        releaseClient();
    }
    void releaseClient()
    {
        if (dispatch)
            dispatch->Release();
        if (client)
            client->Release();
        dispatch = nullptr;
        client = nullptr;
        clientUrl.clear();
    }
    LibSession session;
    ISoapClient* client = nullptr;
    plat::IDispatch* dispatch = nullptr;
    std::string clientUrl;   // the description the client was initialised from
    std::chrono::steady_clock::time_point clientRead;   // when it was read
};

class LibrarySoapClient : public plat::DualDispatch<IVyxDmsLibrary, vyxDmsLibraryDispatchTable>,
                          public IVyxDmsPlainCmd {
public:
    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&IID_IVyxDmsLibrary, static_cast<IVyxDmsLibrary*>(this)},
                                       {&plat::IID_IDispatch, static_cast<IVyxDmsLibrary*>(this)},
                                       {&IID_IVyxDmsPlainCmd, static_cast<IVyxDmsPlainCmd*>(this)}});
    }

    // ---- the document commands' records uncompressed ------------------------------------

    // The caller's record goes as it came to a service on this computer,
    // which answers it so (the library SOAP service answers a command in the
    // form it came in): there a byte costs less to carry than to compress,
    // and compressing the record here and its answer at the service only to
    // expand both again costs each side processor time for every command (a
    // command with a whole profile about 0.07 ms a side). To any other
    // server the record goes compressed, as DocIdCmd's callers send it.
    HRESULT DocIdCmdPlain(VARIANT* command, VARIANT* docIds, VARIANT* extra, IUnknown** transfer,
                          BSTR uploadFiles) override
    {
        compressUnlessLocal(command);
        return DocIdCmd(command, docIds, extra, transfer, uploadFiles);
    }

    HRESULT DocCmdPlain(VARIANT* command, VARIANT* results) override
    {
        compressUnlessLocal(command);
        return DocCmd(command, results);
    }

    // ---- local operations ---------------------------------------------------------------

    HRESULT get_Session(VARIANT* session) override
    {
        if (!session)
            return E_POINTER;
        plat::VariantClear(session);
        vyxdmobj_ObjectWriteToVariant(session, asDmObj(&current_->session));
        return S_OK;
    }

    HRESULT put_Session(const VARIANT* session) override
    {
        if (!session)
            return E_POINTER;
        // Only the local record is emptied: the session handed over may be
        // the same login, whose token must stay valid at the service.
        const auto serverOf = [](const LibSession& s) { return bounded(s.achSOAPServerURL, sizeof s.achSOAPServerURL); };
        const std::string server = serverOf(current_->session);
        emptySession(*current_);
        if (FAILED(replaceSession(*current_, session)))
            return E_FAIL;
        // A session that names another server (the server moved to a new
        // address, or the login goes on through another one) lets the SOAP
        // client made for the old one go: the next request is made to the
        // server the session names.
        if (serverOf(current_->session) != server)
            current_->releaseClient();
        const LONG zero = 0;
        std::memcpy(reinterpret_cast<BYTE*>(&current_->session) + kSessionGivenOffset, &zero, sizeof zero);
        recordLogin(*current_);
        return S_OK;
    }

    HRESULT get_LibraryType(LONG* type) override
    {
        if (!type)
            return E_POINTER;
        *type = current_->session.hdr.libType;
        return S_OK;
    }

    // Ends the login at the service (its token no longer opens anything)
    // and empties the local record. A logout the service did not take is
    // reported, though the local record is emptied all the same.
    HRESULT SessionLogout() override
    {
        SessionSlot& slot = *current_;
        HRESULT hr = S_OK;
        if (slot.session.lLoggedIn && slot.session.achServiceToken[0] && slot.session.achSOAPServerURL[0]) {
            plat::Variant session;
            hr = vyxdmobj_ObjectWriteToVariant(&session, asDmObj(&slot.session));
            if (SUCCEEDED(hr))
                hr = initializeSoap(slot);
            if (SUCCEEDED(hr)) {
                VARIANT ref = refTo(&session);
                hr = undeliveredCode(invoke(slot, "Logout", {&ref}));
            }
            if (SUCCEEDED(hr))
                hr = libsoap::failureIn(vyxDmObjTypeSession, &session);
        }
        const std::string token = bounded(slot.session.achServiceToken, sizeof slot.session.achServiceToken);
        vyxutil_callerEndServiceLogin(token.c_str());
        emptySession(slot);
        return hr;
    }

    HRESULT CreateUpload(IUnknown** upload) override
    {
        if (!upload)
            return E_POINTER;
        *upload = nullptr;
        IVyxDmsTransferMulti* transfer = nullptr;
        HRESULT hr = vyxsoap_CreateSoapClientTransfer(&transfer);
        if (SUCCEEDED(hr))
            hr = transfer->CreateWorkingDir();
        if (SUCCEEDED(hr))
            hr = transfer->QueryInterface(plat::IID_IUnknown, reinterpret_cast<void**>(upload));
        if (transfer)
            transfer->Release();
        return hr;
    }

    HRESULT get_AdminEnabled(VARIANT_BOOL* enabled) override
    {
        if (!enabled)
            return E_POINTER;
        *enabled = static_cast<VARIANT_BOOL>(adminFlag_);
        return S_OK;
    }

    HRESULT put_AdminEnabled(VARIANT_BOOL enabled) override
    {
        if (enabled == VARIANT_TRUE) {
            adminFlag_ = 1;
            ++adminCount_;
            current_ = &admin_;
        } else {
            adminFlag_ = 0;
            if (adminCount_ > 0)
                --adminCount_;
            if (adminCount_ == 0)
                current_ = &user_;
        }
        return S_OK;
    }

    HRESULT get_LoggingEnabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_LogFileName(BSTR*) override { return E_NOTIMPL; }

    // ---- remote operations --------------------------------------------------------------

    HRESULT GetVersion(LONG* major, LONG* minor, LONG* build, LONG* patch) override
    {
        if (!major || !minor || !build || !patch)
            return E_POINTER;
        SessionSlot& slot = *current_;
        HRESULT hr = initializeSoap(slot);
        if (FAILED(hr))
            return hr;
        VARIANT args[4];
        LONG* values[4] = {major, minor, build, patch};
        for (int i = 0; i < 4; ++i) {
            plat::VariantInit(&args[i]);
            args[i].vt = plat::VT_BYREF | plat::VT_I4;
            args[i].plVal = values[i];
        }
        return invoke(slot, "GetVersion", {&args[0], &args[1], &args[2], &args[3]});
    }

    HRESULT SessionLogin(VARIANT* session) override
    {
        const bool given = !isEmpty(session);
        if (given)
            if (const HRESULT hr = put_Session(session); FAILED(hr))
                return hr;
        SessionSlot& slot = *current_;
        plat::Variant record;
        HRESULT hr = vyxdmobj_ObjectWriteToVariant(&record, asDmObj(&slot.session));
        if (SUCCEEDED(hr))
            hr = initializeSoap(slot);
        if (SUCCEEDED(hr)) {
            VARIANT ref = refTo(&record);
            hr = invoke(slot, "Login", {&ref});
        }
        if (FAILED(hr))
            hr = undelivered(slot, hr, vyxDmObjTypeSession, &record);
        // An answer that is no session leaves the login undone.
        if (FAILED(replaceSession(slot, &record)) && SUCCEEDED(hr))
            hr = E_FAIL;
        if (given) {
            plat::VariantClear(session);
            vyxdmobj_ObjectWriteToVariant(session, asDmObj(&slot.session));
        }
        LONG code = 0;
        std::memcpy(&code, reinterpret_cast<const BYTE*>(&slot.session) + libsoap::errorCodeOffset(vyxDmObjTypeSession),
                    sizeof code);
        hr = FAILED(static_cast<HRESULT>(code)) ? static_cast<HRESULT>(code) : hr;
        if (SUCCEEDED(hr))
            recordLogin(slot);
        return hr;
    }

    HRESULT ObjectCmd(VARIANT* command, VARIANT* objects) override
    {
        return forward("ObjectCmd", vyxDmObjTypeObjectCmd, command, objects);
    }
    HRESULT SearchForObjects(VARIANT* search, VARIANT* result) override
    {
        return forward("SearchForObjects", vyxDmObjTypeSession, search, result);
    }
    HRESULT VyxSearch(VARIANT* search, VARIANT* result) override
    {
        return forward("VyxSearch", vyxDmObjTypeSession, search, result);
    }
    HRESULT CfgArchive(VARIANT* command, VARIANT* objects) override
    {
        return forward("CfgArchive", vyxDmObjTypeCfgCmd, command, objects);
    }
    HRESULT CfgReplicate(VARIANT* command, VARIANT* objects, IVyxDmsLibrary* destination) override
    {
        if (!destination)
            return E_POINTER;
        plat::Variant destinationSession;
        if (const HRESULT hr = destination->get_Session(&destinationSession); FAILED(hr))
            return hr;
        return forward("CfgReplicate", vyxDmObjTypeCfgCmd, command, objects, &destinationSession);
    }
    HRESULT DocCmd(VARIANT* command, VARIANT* results) override
    {
        return forward("DocCmd", vyxDmObjTypeDocCmd, command, results);
    }
    HRESULT FolderCmd(VARIANT* command, VARIANT* folders) override
    {
        return forward("FolderCmd", vyxDmObjTypeSession, command, folders);
    }
    HRESULT VyxSearchCmd(VARIANT* search, VARIANT* results) override
    {
        return forward("VyxSearchCmd", vyxDmObjTypeSession, search, results);
    }

    HRESULT CfgCmd(VARIANT* command, VARIANT* objects, IUnknown** download, BSTR uploadFiles) override
    {
        if (!command)
            return E_POINTER;
        return withAttachments("CfgCmd", vyxDmObjTypeCfgCmd, {command, objects}, download, uploadFiles);
    }

    HRESULT DocIdCmd(VARIANT* command, VARIANT* docIds, VARIANT* extra, IUnknown** transfer,
                     BSTR uploadFiles) override
    {
        if (!command)
            return E_POINTER;
        // A check-out whose answer is abandoned may have been made at the
        // service all the same: it is undone, so that Cancel leaves the
        // library as it was (the service runs a login's requests one after
        // the other, so the undoing comes after the check-out).
        plat::Variant request;
        const bool checkout = commandIdOf(command, {11, 12}) && SUCCEEDED(plat::VariantCopy(&request, command));
        const HRESULT hr =
            withAttachments("DocIdCmd", vyxDmObjTypeDmCmd, {command, docIds, extra}, transfer, uploadFiles);
        if (hr == kRequestCancelled && checkout)
            undoCheckout(&request);
        return hr;
    }

private:
    static void emptySession(SessionSlot& slot) { vyxdmobj_SessionLogout(&slot.session); }

    // A record in its own bytes is compressed in place unless the session's
    // server is this computer; one that cannot be compressed goes as it is,
    // which the service reads too.
    void compressUnlessLocal(VARIANT* command)
    {
        if (command && holdsBytes(command) && !libsoap::inCompressedForm(command) && !serverIsThisComputer())
            vyxutil_zipCompressVariantSafearray(command);
    }

    // Whether the current session's server URL names this computer
    // ("localhost", its name, a loopback address); worked out once a URL.
    bool serverIsThisComputer()
    {
        const std::string url = bounded(current_->session.achSOAPServerURL, sizeof current_->session.achSOAPServerURL);
        if (url != localUrl_) {
            localUrl_ = url;
            const std::string host = hostOfUrl(url);
            urlIsLocal_ = !host.empty() && plat::isLocalMachineName(host);
        }
        return urlIsLocal_;
    }

    // Whether the command record in the variant has one of the ids.
    static bool commandIdOf(const VARIANT* command, std::initializer_list<LONG> ids)
    {
        libsoap::Record record(vyxDmObjTypeDmCmd);
        if (FAILED(record.decode(command)))
            return false;
        const LONG id = record.as<DmCmd>()->cmdId;
        for (LONG wanted : ids)
            if (id == wanted)
                return true;
        return false;
    }

    // Cancels the check-out the command record asked for (command 8 on its
    // document), as one request that is never abandoned; what it answers
    // does not matter (the check-out may not have been made).
    void undoCheckout(const VARIANT* checkout)
    {
        libsoap::Record record(vyxDmObjTypeDmCmd);
        if (FAILED(record.decode(checkout)))
            return;
        auto* cmd = record.as<DmCmd>();
        cmd->cmdId = 8;
        plat::Variant command, docIds, extra;
        if (FAILED(record.write(&command)))
            return;
        SessionSlot& slot = *current_;
        const AbandonMode never(slot, kAbandonNever);
        IUnknown* download = nullptr;
        withAttachments("DocIdCmd", vyxDmObjTypeDmCmd, {&command, &docIds, &extra}, &download, nullptr);
        if (download)
            download->Release();
    }

    // When a call of the slot may be abandoned while it is made (the SOAP
    // client's "Abandon" property), set back to any time when it goes.
    static constexpr LONG kAbandonNever = 0, kAbandonWhileSending = 1, kAbandonAnyTime = 2;
    struct AbandonMode {
        ISoapClient* client;
        AbandonMode(SessionSlot& slot, LONG mode) : client(initializeSoap(slot) == S_OK ? slot.client : nullptr)
        {
            set(mode);
        }
        ~AbandonMode() { set(kAbandonAnyTime); }
        AbandonMode(const AbandonMode&) = delete;
        AbandonMode& operator=(const AbandonMode&) = delete;
        void set(LONG mode) const
        {
            if (!client)
                return;
            plat::Bstr name(plat::bstrFromUtf8("Abandon"));
            client->put_ConnectorProperty(name.get(), plat::Variant::ofI4(mode));
        }
    };

    // A request of the slot that did not get through: its code, also put
    // with the library's name and server into the record of kind in the
    // variant (when one is given and carries no failure yet).
    // A failure the server answered with words (a fault, as on a full disk)
    // goes into the record with them, as a numbered failure with its text,
    // so that the person reads what the server said rather than what this
    // computer's system says of the code; the words stay the thread's error
    // object when no record takes them.
    static HRESULT undelivered(const SessionSlot& slot, HRESULT transport, LONG kind, VARIANT* record,
                               std::uint64_t filesBytes = 0)
    {
        const HRESULT code = undeliveredCode(transport);
        const bool answered = code == transport;
        // The words stay for the caller unless the record carries them.
        struct ServerWords {
            IErrorInfo* info = nullptr;
            bool taken = false;
            ~ServerWords()
            {
                if (info && !taken)
                    SetErrorInfo(0, info);
                if (info)
                    info->Release();
            }
        } words;
        std::string said;
        if (answered) {
            if (GetErrorInfo(0, &words.info) != S_OK || !words.info)
                return code;
            plat::Bstr description;
            if (SUCCEEDED(words.info->GetDescription(description.out())))
                said = description.utf8();
        }
        if ((answered && said.empty()) || !record || !libsoap::errorCodeOffset(kind))
            return code;
        libsoap::Record carrier(kind);
        if (FAILED(carrier.decode(record)) || FAILED(carrier.errorCode()))
            return code;
        auto* block = reinterpret_cast<VyxErrorBlock*>(reinterpret_cast<BYTE*>(carrier.get()) +
                                                       libsoap::errorCodeOffset(kind) - offsetof(VyxErrorBlock, hrCode));
        if (answered) {
            std::memset(block, 0, sizeof *block);
            block->dwSource = kVyxErrorSourceSystem;
            block->hrCode = code;
            block->lNativeCode = static_cast<LONG>(code);
            block->system.dwHexNumber = 1;
            said.resize(std::min(said.size(), sizeof block->system.achText - 1));
            std::memcpy(block->system.achText, said.data(), said.size());
            words.taken = SUCCEEDED(carrier.write(record));
            return code;
        }
        const std::string library = bounded(slot.session.hdr.achName, sizeof slot.session.hdr.achName);
        const std::string server = bounded(slot.session.achSOAPServerURL, sizeof slot.session.achSOAPServerURL);
        if (code == kRequestTooLarge) {
            // The size of the files sent (or of the whole request, without
            // files), and the most the server said it takes.
            const std::uint64_t limit = bytesProperty(slot.client, "RequestLimit");
            const std::string size =
                sizeText(filesBytes > 0 ? filesBytes : bytesProperty(slot.client, "RequestBytes"));
            const std::string most = limit > 0 ? sizeText(limit) : std::string("a smaller amount");
            vyxdmerror_formatArgs(block, code, library.c_str(), server.c_str(), size.c_str(), most.c_str());
        } else {
            vyxdmerror_formatArgs(block, code, library.c_str(), server.c_str());
        }
        carrier.write(record);
        return code;
    }

    // A logged-in session with the service's token: the process's login to
    // its library at the server at its URL.
    static void recordLogin(const SessionSlot& slot)
    {
        if (!slot.session.lLoggedIn)
            return;
        const std::string url = bounded(slot.session.achSOAPServerURL, sizeof slot.session.achSOAPServerURL);
        const std::string token = bounded(slot.session.achServiceToken, sizeof slot.session.achServiceToken);
        const std::string library = bounded(slot.session.hdr.achName, sizeof slot.session.hdr.achName);
        vyxutil_callerAddServiceLogin(url.c_str(), token.c_str(), library.c_str());
    }

    // Decodes the variant into the slot's record; the record stays as it
    // was when the variant holds none, or a record of another kind (a
    // server's answer or a caller's form that is no session, which a larger
    // kind would also run past the session's place).
    static HRESULT replaceSession(SessionSlot& slot, const VARIANT* variant)
    {
        auto fresh = std::make_unique<LibSession>();
        vyxdmobj_ObjectInitialize(asDmObj(fresh.get()), vyxLibTypeNone, vyxDmObjTypeSession, nullptr);
        const HRESULT hr = vyxdmobj_ObjectCreateFromVariantOfKind(asDmObj(fresh.get()), variant, vyxDmObjTypeSession);
        if (FAILED(hr)) {
            vyxdmobj_ObjectFree(asDmObj(fresh.get()));
            return hr;
        }
        vyxdmobj_ObjectFree(asDmObj(&slot.session));
        std::memcpy(static_cast<void*>(&slot.session), fresh.get(), sizeof slot.session);
        return S_OK;
    }

    // The slot's SOAP client object, made and initialised from the session's
    // server URL on the slot's first request, or taken over initialised for
    // that URL from a released driver; its time-outs and cookie are put as
    // they are now either way. One that failed to initialise is not kept:
    // the next request tries again.
    static HRESULT initializeSoap(SessionSlot& slot)
    {
        SetErrorInfo(0, nullptr);   // a failure here says nothing in the server's words
        if (slot.client) {
            if (slot.dispatch)
                return S_OK;
            return slot.client->QueryInterface(plat::IID_IDispatch, reinterpret_cast<void**>(&slot.dispatch));
        }
        std::string url = bounded(slot.session.achSOAPServerURL, sizeof slot.session.achSOAPServerURL);
        if (!url.empty() && url.back() != '/')
            url += '/';
        url += qansoap::kLibraryWsdlFile;
        std::optional<IdleSoapClients::Idle> idle;
        if (IdleSoapClients::keeps(url))
            idle = IdleSoapClients::process().take(url);
        HRESULT hr = S_OK;
        if (idle) {
            slot.client = idle->client;
            slot.dispatch = idle->dispatch;
        } else {
            hr = plat::CoCreateInstance(plat::soap::CLSID_SoapClient, nullptr,
                                        plat::CLSCTX_INPROC_SERVER | plat::CLSCTX_LOCAL_SERVER,
                                        plat::soap::IID_ISoapClient, reinterpret_cast<void**>(&slot.client));
            if (SUCCEEDED(hr) && !slot.client)
                hr = E_FAIL;
            if (FAILED(hr))
                return hr;
        }
        // Sets the connector properties in turn; the first failure stops.
        const auto setProperties = [&](const auto& properties) {
            for (const auto& [name, value] : properties) {
                if (FAILED(hr))
                    break;
                plat::Bstr property(plat::bstrFromUtf8(name));
                hr = slot.client->put_ConnectorProperty(property.get(), value);
            }
        };
        // The time-outs go first, so that the reading of the service's
        // description keeps to them too.
        const Timeouts settings = timeoutSettings();
        const std::pair<const char*, plat::Variant> timeouts[] = {
            {"Timeout", plat::Variant::ofI4(static_cast<LONG>(settings.request))},
            {"ConnectTimeout", plat::Variant::ofI4(static_cast<LONG>(settings.connect))},
        };
        setProperties(timeouts);
        if (SUCCEEDED(hr) && !idle)
            hr = slot.client->Init(plat::Variant::ofText(url), plat::Variant::ofText(""),
                                   plat::Variant::ofText(qansoap::kLibraryService),
                                   plat::Variant::ofText(qansoap::kLibraryPort),
                                   plat::Variant::ofText(qansoap::kLibraryNamespace));
        // The running desktop's page cookie, right after the colon.
        const std::string cookie = url.empty() ? std::string() : vyxRunningDesktopCookie();
        const std::pair<const char*, plat::Variant> properties[] = {
            {"RequestHTTPHeader", plat::Variant::ofText("Cookie:" + cookie)},
            {"ProxyServer", plat::Variant::ofText("<CURRENT_USER>")},
        };
        setProperties(properties);
        if (SUCCEEDED(hr) && !idle)
            hr = slot.client->QueryInterface(plat::IID_IDispatch, reinterpret_cast<void**>(&slot.dispatch));
        if (FAILED(hr)) {
            slot.releaseClient();
            return hr;
        }
        slot.clientUrl = url;
        slot.clientRead = idle ? idle->read : std::chrono::steady_clock::now();
        return hr;
    }

    // Whether the server's answer in place of a record holds a record of the
    // kind sent (or nothing, which the caller finds it cannot read); a
    // broken or hostile server's record of another kind is traced.
    static bool answeredInKind(const char* method, LONG sent, const VARIANT* answer)
    {
        const std::optional<LONG> answered = libsoap::formKind(answer);
        if (!holdsBytes(answer) || (answered && *answered == sent))
            return true;
        plat::tracef(traceLog(), plat::kTraceError, "The server answered %s with a record of kind %ld for one of kind %ld.",
                     method, static_cast<long>(answered.value_or(-1)), static_cast<long>(sent));
        return false;
    }

    // Calls the method with the arguments in order (the dispatch array
    // holds them last first); no result value.
    static HRESULT invoke(SessionSlot& slot, const char* method, std::initializer_list<VARIANT*> arguments)
    {
        SetErrorInfo(0, nullptr);   // only this request's failure may leave words
        std::u16string name = plat::toUtf16(method);
        LPOLESTR names[] = {name.data()};
        DISPID id = plat::DISPID_UNKNOWN;
        HRESULT hr = slot.dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0x400, &id);
        if (FAILED(hr))
            return hr;
        std::vector<VARIANT> reversed;
        for (auto it = std::rbegin(arguments); it != std::rend(arguments); ++it)
            reversed.push_back(**it);
        plat::DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        return slot.dispatch->Invoke(id, GUID_NULL, 0x400, plat::DISPATCH_METHOD, &params, nullptr, nullptr,
                                     nullptr);
    }

    // One request with the session, a record and an output; the record of
    // errorKind (the session, or the record passed) carries the failure.
    HRESULT forward(const char* method, LONG errorKind, VARIANT* record, VARIANT* output,
                    VARIANT* destinationSession = nullptr)
    {
        if (!record || !output)
            return E_POINTER;
        SessionSlot& slot = *current_;
        const bool sessionCarries = errorKind == vyxDmObjTypeSession;
        HRESULT hr = initializeSoap(slot);
        if (FAILED(hr))
            return undelivered(slot, hr, errorKind, sessionCarries ? nullptr : record);
        plat::Variant session;
        hr = vyxdmobj_ObjectWriteToVariant(&session, asDmObj(&slot.session));
        if (FAILED(hr))
            return hr;
        VARIANT sessionArgument = sessionCarries ? refTo(&session) : static_cast<VARIANT>(session);
        // The record comes back in place, and the caller reads it into the
        // place it was written from: an answer of another kind is refused.
        const std::optional<LONG> sentKind = libsoap::formKind(record);
        plat::Variant sent;
        if (sentKind && FAILED(plat::VariantCopy(&sent, record)))
            return E_OUTOFMEMORY;
        VARIANT recordArgument = refTo(record);
        plat::Variant placeholder = emptyByteArray();
        const bool empty = isEmpty(output);
        VARIANT outputArgument = refTo(empty ? &placeholder : output);
        if (destinationSession)
            hr = invoke(slot, method, {&sessionArgument, &recordArgument, &outputArgument, destinationSession});
        else
            hr = invoke(slot, method, {&sessionArgument, &recordArgument, &outputArgument});
        if (FAILED(hr))
            return undelivered(slot, hr, errorKind, sessionCarries ? nullptr : record);
        if (sentKind && !answeredInKind(method, *sentKind, record)) {
            plat::VariantClear(record);
            *record = sent.detach();
            return E_FAIL;
        }
        if (empty && holdsBytes(&placeholder)) {
            plat::VariantClear(output);
            *output = placeholder.detach();
        }
        return libsoap::failureIn(errorKind, sessionCarries ? &session : record);
    }

    // CfgCmd and DocIdCmd: the session and the data VARIANTs go as byte-array
    // attachments, then the upload files as file pairs; the answer's data
    // attachments replace the caller's VARIANTs and the file pairs after
    // them come as the download transfer.
    HRESULT withAttachments(const char* method, LONG kind, std::initializer_list<VARIANT*> data, IUnknown** download,
                            BSTR uploadFiles)
    {
        SessionSlot& slot = *current_;
        HRESULT hr = initializeSoap(slot);
        if (FAILED(hr))
            return undelivered(slot, hr, kind, *data.begin());
        ISoapSentAttachments* sent = nullptr;
        hr = plat::CoCreateInstance(plat::soap::CLSID_SoapSentAttachments, nullptr, plat::CLSCTX_INPROC_SERVER,
                                    plat::soap::IID_ISoapSentAttachments, reinterpret_cast<void**>(&sent));
        if (SUCCEEDED(hr) && !sent)
            hr = E_FAIL;
        if (FAILED(hr))
            return hr;
        plat::Variant session;
        hr = vyxdmobj_ObjectWriteToVariant(&session, asDmObj(&slot.session));
        if (SUCCEEDED(hr))
            hr = vyxsoap_AddByteArrayAttachment(sent, &session);
        for (VARIANT* value : data)
            if (SUCCEEDED(hr))
                hr = vyxsoap_AddByteArrayAttachment(sent, value);
        if (SUCCEEDED(hr))
            hr = qansoap::storeUploadListInAttachments(sent, uploadFiles);
        plat::Variant answer;
        if (SUCCEEDED(hr)) {
            VARIANT request;
            plat::VariantInit(&request);
            request.vt = plat::VT_UNKNOWN;
            request.punkVal = sent;
            VARIANT answerArgument;
            plat::VariantInit(&answerArgument);
            answerArgument.vt = plat::VT_BYREF | plat::VT_VARIANT;
            answerArgument.pvarVal = &answer;
            // A request with files is abandoned only while it is sent: once
            // the service has it whole, it stores the files (an add, a
            // check-in), and Cancel would leave the library changed.
            std::optional<AbandonMode> whileSending;
            if (uploadFiles && plat::SysStringLen(uploadFiles) > 0)
                whileSending.emplace(slot, kAbandonWhileSending);
            hr = invoke(slot, method, {&request, &answerArgument});
        }
        sent->Release();
        if (FAILED(hr))
            return undelivered(slot, hr, kind, *data.begin(),
                               hr == plat::soap::SOAP_E_TOOLARGE ? qansoap::uploadListBytes(uploadFiles) : 0);

        ISoapReceivedAttachments* received = nullptr;
        if (answer.vt == plat::VT_UNKNOWN && answer.punkVal)
            answer.punkVal->QueryInterface(plat::soap::IID_ISoapReceivedAttachments,
                                           reinterpret_cast<void**>(&received));
        const LONG dataCount = static_cast<LONG>(data.size());
        LONG count = 0;
        if (!received || FAILED(received->get_Count(&count)) || count < dataCount) {
            if (received)
                received->Release();
            return E_FAIL;
        }
        LONG index = 0;
        for (VARIANT* value : data) {
            plat::Variant item;
            hr = vyxsoap_GetByteArrayAttachment(&item, received, index++);
            if (FAILED(hr))
                break;
            // The command comes back into the place it was written from.
            if (index == 1 && value && holdsBytes(&item)) {
                const std::optional<LONG> sentKind = libsoap::formKind(value);
                if (sentKind && !answeredInKind(method, *sentKind, &item)) {
                    hr = E_FAIL;
                    break;
                }
            }
            if (value && holdsBytes(&item)) {
                plat::VariantClear(value);
                *value = item.detach();
            }
        }
        if (SUCCEEDED(hr) && count > dataCount) {
            IUnknown* files = nullptr;
            hr = vyxsoap_CreateClientTransferFromReceivedAttachments(&files, received, dataCount, count);
            if (download) {
                if (*download)
                    (*download)->Release();
                *download = files;
            } else if (files) {
                files->Release();
            }
        }
        received->Release();
        if (FAILED(hr))
            return hr;
        return libsoap::failureIn(kind, *data.begin());
    }

    std::string localUrl_;
    bool urlIsLocal_ = false;
    LONG adminFlag_ = 0;
    LONG adminCount_ = 0;
    SessionSlot user_;
    SessionSlot admin_;
    SessionSlot* current_ = &user_;
};

constexpr const char* kTypeLibrary = "{51414E7C-524B-11D3-A495-00104BF94A28}";
const plat::ComClassRegistration kClientClass{
    CLSID_VyxDmsLibrarySoapClient, "ORV TLXQAN Library SOAP Client", "ORV.TLXQAN.Library.SOAPClient.1",
    "ORV.TLXQAN.Library.SOAPClient", "Apartment", kTypeLibrary, true, true};
const plat::ComClassEntry kClasses[] = {{kClientClass, plat::createComObject<LibrarySoapClient>}};

}  // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)
QAN_COM_SERVER_REGISTRATION(kClasses)
