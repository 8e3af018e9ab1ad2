// server/soap/caspc/caspc.cpp — QanCaSpC, the cache SOAP client: a cache
// manager (IVyxDmsCache) in the caller's process that sends every call as one
// request to the cache SOAP service "QANCache", which forwards it to the
// cache manager of the named cache machine. The cache client makes it when a
// library names a SOAP server URL and calls Initialize first.
//
// The manager's result comes back in the request's "Hr" part and replaces the
// call's own; files come back as file pairs and are rebuilt into a SOAP client
// transfer. Byte arrays (the data to store, the support-file name list) travel
// compressed.
//
// Each request carries the page's cookie and the token of a login to the
// library SOAP service of the same server as "Authorization: Bearer …": the
// calling thread's own session's, else the process's latest login there to
// the library whose file the request names (any library's for a file of
// none; core/util/callersession.h, server/soap/camgr/cachename.h). The
// service answers only for a live login, decides the caller's right from it
// and serves it its own library's files only. Neither is ever traced.

#include "interfaces/vyxdesktopcookie.h"
#include "core/util/callersession.h"
#include "server/soap/camgr/cachename.h"
#include "server/soap/camgr/cachetable.h"
#include "core/util/zipvariant.h"
#include "platform/bstr.h"
#include "platform/bytearray.h"
#include "platform/com.h"
#include "platform/comref.h"
#include "platform/comserver.h"
#include "platform/dispatch.h"
#include "platform/tracelog.h"
#include "platform/utf16.h"
#include "interfaces/vyxdms.h"
#include "server/soap/soapservices.h"
#include "server/soap/vyxsoap.h"

#include <initializer_list>
#include <string>
#include <vector>

// Turns the cache manager's methods into late-bound calls on a SOAP client object. Initialize only
// stores the machine, the URL and the cookie; the connection is made by the first call that needs
// it. Apart from IsSupportFileCurrent, which sends nothing, a call runs prepare to get the
// connection and fresh headers, then invoke to send the operation, then managerResult to merge the
// two results. The two calls that fetch files end in filesOf, which turns the answer's attachments
// into a transfer. The connection and its dispatch pointer are shared by all calls on one object,
// so a failed setup must leave them empty for the next try.
QAN_INTERFACE_ID(IQanCacheSoapClient, IID_IQanCacheSoapClient)

namespace {

using plat::soap::ISoapReceivedAttachments;
using plat::soap::ISoapSentAttachments;

constexpr const char* kSource = "QanCacheSoapClient";
// Milliseconds: two minutes for a request, and fifteen seconds below for reaching the server.
constexpr LONG kTimeoutMs = 120000;
constexpr LONG kConnectTimeoutMs = 15000;

QanTraceLog& traceLog()
{
    // Allocated and never deleted, so tracing still works while other statics are being destroyed
    // at exit.
    static QanTraceLog* log = new QanTraceLog("QanCaSpC");   // kept for the life of the process
    return *log;
}

void traceFailure(int line, const char* text) { plat::traceError(traceLog(), kSource, line, text); }
// A macro, not a function, so that __LINE__ is the line of the failing step rather than a line in
// here.
#define CASPC_ERROR(text) traceFailure(__LINE__, (text))

void traceResult(const char* format, HRESULT hr)
{
    // The cast makes %X print the plain bit pattern: E_ACCESSDENIED shows as 80070005.
    plat::tracef(traceLog(), plat::kTraceDetail, format, static_cast<unsigned>(hr));
}

// An out argument: the VARIANT carries only the address, so the variable behind it must outlive
// the call and match the type exactly. For VT_I4 the tag is 0x4000 | 3 = 0x4003, and the callee
// writes a LONG there.
VARIANT byRef(VARTYPE type, void* value)
{
    VARIANT v;
    plat::VariantInit(&v);
    v.vt = static_cast<VARTYPE>(plat::VT_BYREF | type);
    v.byref = value;
    return v;
}

// Borrows the string without copying it. The result must not be passed to VariantClear, which
// would free a BSTR that its owner frees again; the argument arrays are plain VARIANTs, which
// clear nothing by themselves.
VARIANT text(BSTR value)
{
    VARIANT v;
    plat::VariantInit(&v);
    v.vt = plat::VT_BSTR;
    v.bstrVal = value;
    return v;
}

VARIANT number(LONG value)
{
    VARIANT v;
    plat::VariantInit(&v);
    v.vt = plat::VT_I4;
    v.lVal = value;
    return v;
}

// A compressed copy of a byte-array VARIANT.
HRESULT compressedCopy(plat::Variant* copy, const VARIANT* source)
{
    // VariantCopyInd follows a by-reference source and copies the array itself, so the compression
    // below, which works in place, leaves the caller's data as it was.
    if (const HRESULT hr = plat::VariantCopyInd(copy, source); FAILED(hr))
        return hr;
    return vyxutil_zipCompressVariantSafearray(copy);
}


class CacheSoapClient : public plat::DualDispatch<IVyxDmsCache, qancamgr::cacheTable>, public IQanCacheSoapClient {
public:
    void* findInterface(REFIID iid) noexcept
    {
        // IDispatch is answered through the IVyxDmsCache base, since that is the side that carries
        // the dispatch methods; IQanCacheSoapClient is a separate base with its own pointer.
        return plat::interfaceOf(iid, {{&IID_IVyxDmsCache, static_cast<IVyxDmsCache*>(this)},
                                       {&plat::IID_IDispatch, static_cast<IVyxDmsCache*>(this)},
                                       {&IID_IQanCacheSoapClient, static_cast<IQanCacheSoapClient*>(this)}});
    }

    HRESULT Initialize(BSTR cacheMachine, BSTR soapServerUrl) override
    {
        const plat::TraceScope scope(traceLog(), "CQanCacheSoapClient::Initialize");
        // Nothing is checked or contacted here: an empty machine or URL still gives S_OK, and the
        // first real call then fails with E_INVALIDARG from initializeSoap.
        machine_ = plat::bstrToUtf8(cacheMachine);
        url_ = plat::bstrToUtf8(soapServerUrl);
        // The page's cookie of the running desktop, read once.
        if (!url_.empty())
            cookie_ = vyxRunningDesktopCookie();
        return S_OK;
    }

    HRESULT IsCacheFileCurrent(BSTR name, LONG time, VARIANT_BOOL* current) override
    {
        const plat::TraceScope scope(traceLog(), "CQanCacheSoapClient::IsCacheFileCurrent");
        if (!name || !current)
            return E_POINTER;
        if (const HRESULT hr = prepare(name); FAILED(hr))
            return hr;
        plat::Bstr machine = plat::Bstr::fromUtf8(machine_);
        // Starts as a failure, so an answer that never fills in "Hr" is reported as E_FAIL and not
        // taken for success.
        LONG managerHr = E_FAIL;
        VARIANT args[] = {text(machine.get()), text(name), number(time), byRef(plat::VT_I4, &managerHr)};
        plat::Variant result;
        HRESULT hr = invoke("IsCacheFileCurrent", args, &result);
        if (FAILED(hr)) {
            CASPC_ERROR("IsCacheFileCurrent call failed");
            return hr;
        }
        // The answer is the operation's return value, not an out argument. If it is of another
        // type, *current keeps what the caller had in it, and it is written before the manager's
        // result is known, so it means something only when the call succeeds.
        if (result.vt == plat::VT_BOOL)
            *current = result.boolVal;
        return managerResult(hr, managerHr);
    }

    HRESULT GetCacheFile(BSTR name, IVyxDmsTransferMulti** transfer) override
    {
        const plat::TraceScope scope(traceLog(), "CQanCacheSoapClient::GetCacheFile");
        if (!name || !transfer)
            return E_POINTER;
        *transfer = nullptr;
        if (const HRESULT hr = prepare(name); FAILED(hr))
            return hr;
        plat::Bstr machine = plat::Bstr::fromUtf8(machine_);
        LONG managerHr = E_FAIL;
        plat::Variant answer;
        VARIANT args[] = {text(machine.get()), text(name), byRef(plat::VT_I4, &managerHr),
                          byRef(plat::VT_VARIANT, &answer)};
        HRESULT hr = invoke("GetCacheFile", args, nullptr);
        if (FAILED(hr)) {
            CASPC_ERROR("GetCacheFile failed");
            return hr;
        }
        // Must come before the attachments are looked at: the service sends an empty collection
        // along with a failure, and the manager's own error would otherwise be replaced by one
        // about missing files.
        if (hr = managerResult(hr, managerHr); FAILED(hr))
            return hr;
        plat::ComRef<IUnknown> files;
        if (hr = filesOf(&answer, &files.p, true); FAILED(hr))
            return hr;
        // Gives the caller a reference of its own; the one in files is dropped on return.
        hr = files->QueryInterface(IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(transfer));
        if (FAILED(hr))
            CASPC_ERROR("spIUnkTransMulti QueryInterface failed");
        return hr;
    }

    HRESULT SetCacheFile(BSTR name, const VARIANT* bytes) override
    {
        const plat::TraceScope scope(traceLog(), "CQanCacheSoapClient::SetCacheFile");
        if (!name || !bytes)
            return E_POINTER;
        if (const HRESULT hr = prepare(name); FAILED(hr))
            return hr;
        // Declared ahead of the argument array, which holds only its address, and kept alive until
        // invoke has returned.
        plat::Variant data;
        if (const HRESULT hr = compressedCopy(&data, bytes); FAILED(hr)) {
            CASPC_ERROR("SetCacheFile failed");
            return hr;
        }
        plat::Bstr machine = plat::Bstr::fromUtf8(machine_);
        LONG managerHr = E_FAIL;
        VARIANT args[] = {text(machine.get()), text(name), byRef(plat::VT_VARIANT, &data),
                          byRef(plat::VT_I4, &managerHr)};
        HRESULT hr = invoke("SetCacheFile", args, nullptr);
        if (FAILED(hr)) {
            CASPC_ERROR("SetCacheFile failed");
            return hr;
        }
        return managerResult(hr, managerHr);
    }

    // Refused locally without a request; the service answers E_NOTIMPL to this operation as well.
    // *current is not touched.
    HRESULT IsSupportFileCurrent(BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }

    HRESULT GetSupportFiles(const VARIANT* names, IUnknown** transfer) override
    {
        const plat::TraceScope scope(traceLog(), "CQanCacheSoapClient::GetSupportFiles");
        if (!names || !transfer)
            return E_POINTER;
        *transfer = nullptr;
        // No file is named, so the token lookup gets the library of a default-made owner.
        if (const HRESULT hr = prepare(); FAILED(hr))
            return hr;
        plat::ComRef<ISoapSentAttachments> sent;
        HRESULT hr = plat::CoCreateInstance(plat::soap::CLSID_SoapSentAttachments, nullptr, plat::CLSCTX_INPROC_SERVER,
                                            plat::soap::IID_ISoapSentAttachments, sent.out());
        // Success without an object counts as failure, as sent.p is used below without another
        // test.
        if (SUCCEEDED(hr) && !sent.p)
            hr = E_FAIL;
        if (FAILED(hr)) {
            CASPC_ERROR("CoCreateInstance failed");
            return hr;
        }
        plat::Variant list;
        // The compressed list is the only attachment added, and the service reads it back at index
        // 0.
        if (hr = compressedCopy(&list, names); SUCCEEDED(hr))
            hr = vyxsoap_AddByteArrayAttachment(sent.p, &list);
        if (FAILED(hr)) {
            CASPC_ERROR("AddByteArrayAttachment failed");
            return hr;
        }
        plat::Bstr machine = plat::Bstr::fromUtf8(machine_);
        LONG managerHr = E_FAIL;
        plat::Variant answer;
        VARIANT request;
        plat::VariantInit(&request);
        request.vt = plat::VT_UNKNOWN;
        // Lent without AddRef: sent keeps the collection alive during the call, and request is
        // never cleared, so the count stays balanced.
        request.punkVal = sent.p;
        VARIANT args[] = {text(machine.get()), byRef(plat::VT_I4, &managerHr), request,
                          byRef(plat::VT_VARIANT, &answer)};
        hr = invoke("GetSupportFiles", args, nullptr);
        if (FAILED(hr)) {
            CASPC_ERROR("GetSupportFiles failed");
            return hr;
        }
        if (hr = managerResult(hr, managerHr); FAILED(hr))
            return hr;
        // Files are optional here: the call can succeed with *transfer still null, so the caller
        // must test the pointer as well as the result.
        return filesOf(&answer, transfer, false);
    }

    HRESULT GetVersion(ULONG* major, ULONG* minor, ULONG* build, ULONG* patch) override
    {
        const plat::TraceScope scope(traceLog(), "CQanCacheSoapClient::GetVersion");
        if (!major || !minor || !build || !patch)
            return E_POINTER;
        if (const HRESULT hr = prepare(); FAILED(hr))
            return hr;
        // The numbers are gathered in locals, so the caller's four variables change together and
        // only after both the call and the manager have succeeded.
        LONG parts[4] = {};
        LONG managerHr = E_FAIL;
        VARIANT args[] = {byRef(plat::VT_I4, &parts[0]), byRef(plat::VT_I4, &parts[1]),
                          byRef(plat::VT_I4, &parts[2]), byRef(plat::VT_I4, &parts[3]),
                          byRef(plat::VT_I4, &managerHr)};
        HRESULT hr = invoke("GetVersion", args, nullptr);
        if (FAILED(hr)) {
            CASPC_ERROR("GetVersion failed");
            return hr;
        }
        if (hr = managerResult(hr, managerHr); FAILED(hr))
            return hr;
        *major = static_cast<ULONG>(parts[0]);
        *minor = static_cast<ULONG>(parts[1]);
        *build = static_cast<ULONG>(parts[2]);
        *patch = static_cast<ULONG>(parts[3]);
        return S_OK;
    }

private:
    static HRESULT managerResult(HRESULT call, LONG managerHr)
    {
        // A failure from the manager wins over the call's own success: S_OK with a managerHr of
        // 0x80070005 gives 0x80070005. A success code from the manager is not passed on, so
        // S_FALSE in managerHr still gives the call's S_OK.
        const HRESULT hr = FAILED(managerHr) ? static_cast<HRESULT>(managerHr) : call;
        traceResult("Return: %X", hr);
        return hr;
    }

    // The SOAP client object, made and initialised on the first request and
    // kept for the object's life; the request's headers for the file it
    // names (null: none).
    HRESULT prepare(BSTR name = nullptr)
    {
        HRESULT hr = initializeSoap();
        traceResult("Return code: %X", hr);
        if (FAILED(hr)) {
            CASPC_ERROR("InitializeSoap failed");
            return hr;
        }
        // The header goes with every request: the token may change between
        // calls (another thread's session, a new login).
        std::string header = "Cookie: " + cookie_;
        // Holds a live credential, so it goes into the header only and must stay out of the trace
        // lines here.
        char token[kCallerTokenSize] = {};
        const qancamgr::CacheNameOwner owner =
            name ? qancamgr::cacheNameOwner(plat::bstrToUtf8(name)) : qancamgr::CacheNameOwner{};
        // Having no token is no error: the request then goes out with the cookie alone, which the
        // service accepts for the library lists and menus read before login. The line break
        // separates two headers inside one property.
        if (vyxutil_callerTokenForService(url_.c_str(), owner.library.c_str(), token, sizeof token) == S_OK)
            header += std::string("\r\nAuthorization: Bearer ") + token;
        plat::Bstr property = plat::Bstr::fromUtf8("RequestHTTPHeader");
        // The property is written as a whole, which is why the cookie is repeated beside the token
        // each time.
        return client_->put_ConnectorProperty(property.get(), plat::Variant::ofText(header));
    }

    HRESULT initializeSoap()
    {
        // Checked on every call, before anything is made; the test for a trailing slash below also
        // relies on the URL not being empty.
        if (url_.empty() || machine_.empty()) {
            CASPC_ERROR("Invalid soap server URL or server machine");
            return E_INVALIDARG;
        }
        if (!client_.p) {
            HRESULT hr = plat::CoCreateInstance(plat::soap::CLSID_SoapClient, nullptr,
                                                plat::CLSCTX_INPROC_SERVER | plat::CLSCTX_LOCAL_SERVER,
                                                plat::soap::IID_ISoapClient, client_.out());
            if (SUCCEEDED(hr) && !client_.p)
                hr = E_FAIL;
            if (FAILED(hr)) {
                CASPC_ERROR("Soarclient Creation failed");
                return hr;
            }
            std::string wsdl = url_;
            // Exactly one slash joins the two parts: a URL ending in "/soap" gains one before the
            // file name, one ending in "/soap/" is used as it stands.
            if (wsdl.back() != '/')
                wsdl += '/';
            wsdl += qansoap::kCacheWsdlFile;
            // Reaching the server, and reading its description, keep to
            // bounds of their own.
            for (const auto& [name, value] : {std::pair{"ConnectTimeout", kConnectTimeoutMs}, {"Timeout", kTimeoutMs}}) {
                plat::Bstr property = plat::Bstr::fromUtf8(name);
                // The result is not looked at: a connector that refuses a bound here still goes on
                // to Init. Timeout is set again after Init, where a refusal does fail the setup.
                client_->put_ConnectorProperty(property.get(), plat::Variant::ofI4(value));
            }
            hr = client_->Init(plat::Variant::ofText(wsdl), plat::Variant::ofText(""),
                               plat::Variant::ofText(qansoap::kCacheService), plat::Variant::ofText(qansoap::kCachePort),
                               plat::Variant::ofText(qansoap::kCacheNamespace));
            if (FAILED(hr)) {
                CASPC_ERROR("SoapInit failed");
                // Empties client_ as well as dropping the object, so the next call starts from the
                // beginning instead of finding a half-initialised client.
                client_.release()->Release();
                return hr;
            }
            const std::pair<const char*, plat::Variant> properties[] = {
                {"RequestHTTPHeader", plat::Variant::ofText("Cookie: " + cookie_)},
                {"ProxyServer", plat::Variant::ofText("<CURRENT_USER>")},
                {"Timeout", plat::Variant::ofI4(kTimeoutMs)},
            };
            // A failure here also discards the client, so a non-null client_ at the start of a
            // call means Init and these properties all succeeded. The cookie-only header is
            // replaced by prepare before the request goes out.
            for (const auto& [name, value] : properties) {
                plat::Bstr property = plat::Bstr::fromUtf8(name);
                if (hr = client_->put_ConnectorProperty(property.get(), value); FAILED(hr)) {
                    client_.release()->Release();
                    return hr;
                }
            }
        }
        // Tested apart from client_, so if only this query fails the initialised client is kept
        // and the next call repeats just this step.
        if (!dispatch_.p) {
            if (const HRESULT hr = client_->QueryInterface(plat::IID_IDispatch, dispatch_.out());
                FAILED(hr)) {
                CASPC_ERROR("SoapClient QueryInteface failed");
                return hr;
            }
        }
        return S_OK;
    }

    // Calls the operation with the arguments in order (the dispatch array
    // holds them last first).
    template <std::size_t N>
    HRESULT invoke(const char* method, VARIANT (&arguments)[N], plat::Variant* result)
    {
        // Kept in a named, writable string because GetIDsOfNames takes non-const pointers.
        std::u16string name = plat::toUtf16(method);
        LPOLESTR names[] = {name.data()};
        DISPID id = plat::DISPID_UNKNOWN;
        if (const HRESULT hr = dispatch_->GetIDsOfNames(GUID_NULL, names, 1, 0x400, &id); FAILED(hr))
            return hr;
        // For GetCacheFile the order machine, name, Hr, answer becomes answer, Hr, name, machine.
        // The copies are shallow and the vector clears none of them, so strings and out variables
        // still belong to the caller. N comes from the array itself, so the count cannot drift
        // from the arguments.
        std::vector<VARIANT> reversed(std::rbegin(arguments), std::rend(arguments));
        plat::DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(N), 0};
        VARIANT out;
        plat::VariantInit(&out);
        const HRESULT hr = dispatch_->Invoke(id, GUID_NULL, 0x400, plat::DISPATCH_METHOD, &params, &out, nullptr,
                                             nullptr);
        if (result)
            {
            // Frees the old content, then takes over out bit by bit. From there result owns the
            // value, so out must not be cleared too; without a result, out is cleared to release
            // whatever was returned.
            plat::VariantClear(result);
            *static_cast<VARIANT*>(result) = out;
        }
        else
            plat::VariantClear(&out);
        // Tells only whether the operation was carried out; the manager's verdict arrives
        // separately through the caller's Hr variable.
        return hr;
    }

    // The files of the answer's attachments as a SOAP client transfer. An
    // answer without attachments gives no transfer: S_OK unless required.
    static HRESULT filesOf(plat::Variant* answer, IUnknown** files, bool required)
    {
        plat::ComRef<ISoapReceivedAttachments> received;
        // An answer holding no object at all is an error in both modes; only a real but empty
        // collection counts as having no files.
        HRESULT hr = answer->vt == plat::VT_UNKNOWN && answer->punkVal
                         ? answer->punkVal->QueryInterface(plat::soap::IID_ISoapReceivedAttachments,
                                                                  received.out())
                         : E_NOINTERFACE;
        if (FAILED(hr)) {
            CASPC_ERROR(required ? "QueryInterface failed" : "ReceivedAttachments QueryInterface failed");
            return hr;
        }
        LONG count = 0;
        if (hr = received->get_Count(&count); FAILED(hr)) {
            CASPC_ERROR(required ? "get_count failed" : "Attachments getcount failed");
            return hr;
        }
        // *files stays null here, as the caller set it. When files are required, a count of zero
        // goes on and the call below decides the result.
        if (count <= 0 && !required)
            return S_OK;
        hr = vyxsoap_CreateClientTransferFromReceivedAttachments(files, received.p, 0, count);
        if (FAILED(hr))
            CASPC_ERROR(required ? "CreateClientTransferFromReceivedAttachments failed" : "CreateClientTransfer failed");
        return hr;
    }

    std::string machine_;
    // Used twice: as the base of the service description's address and as the key for finding the
    // caller's login token.
    std::string url_;
    std::string cookie_;
    plat::ComRef<plat::soap::ISoapClient> client_;
    // The same object as client_, seen through IDispatch; invoke uses it untested, so prepare must
    // have succeeded first.
    plat::ComRef<plat::IDispatch> dispatch_;
};

const plat::ComClassRegistration kClientClass{
    CLSID_QanCacheSoapClient, "ORV TLXQAN Cache SOAP Client", "ORV.TLXQAN.Cache.SOAPClient.1",
    "ORV.TLXQAN.Cache.SOAPClient", "Apartment", "{51414E93-524B-11D3-A495-00104BF94A28}", true, true};
// Pairs the class with the function that creates it; both macros below take this one table.
const plat::ComClassEntry kClasses[] = {{kClientClass, plat::createComObject<CacheSoapClient>}};

}  // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)
QAN_COM_SERVER_REGISTRATION(kClasses)
