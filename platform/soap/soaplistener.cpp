// platform/soap/soaplistener.cpp — the listener: serves the registered
// services over HTTP or HTTPS (platform/soap/soaphttp.h), one service object
// per request.
#include "platform/soap/soaphttp.h"
#include "platform/soap/soapinternal.h"

#include "platform/com.h"
#include "platform/errorinfo.h"
#include "platform/file.h"
#include "platform/peerowner.h"
#include "platform/winerror.h"
#include "platform/workfolder.h"

namespace plat::soap {

namespace {

using detail::Operation;
using detail::PartValue;

constexpr LCID kListenerLocale = 0x400;

// The description as served at each address it was asked for by, with its
// tag: the text is the same for every request to one address, and a client
// that already holds it asks only for the tag.
class ServedDescriptions {
public:
    struct Served {
        std::string text;
        std::string tag;
    };

    // The served description for address, made from the service's text the
    // first time the address asks; null when the text cannot be rewritten.
    std::shared_ptr<const Served> at(const std::string& wsdlText, const std::string& service,
                                     const std::string& address);

private:
    static constexpr std::size_t kMostKept = 16;   // a Host header is the sender's to choose
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<const Served>> served_;
};

struct Service {
    SoapServiceRegistration registration;
    std::string wsdlText;
    detail::PortModel model;
    std::shared_ptr<ServedDescriptions> served = std::make_shared<ServedDescriptions>();
};

// COM is set up once on each of the listener's threads and ended with it.
struct ThreadCom {
    ThreadCom() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ThreadCom() { CoUninitialize(); }
};

bool isLoopback(std::string_view address) { return isLoopbackAddress(address); }

// A Host header fit to stand in a URL; empty when it holds anything else.
std::string safeHost(const std::string& host)
{
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']')
            return {};
    return host;
}

// The tag of a served description: the FNV-1a hash of its text, in hex.
std::string descriptionTag(std::string_view text)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string tag(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        tag[static_cast<std::size_t>(i)] = kDigits[hash & 0xF];
    return tag;
}

std::shared_ptr<const ServedDescriptions::Served> ServedDescriptions::at(const std::string& wsdlText,
                                                                        const std::string& service,
                                                                        const std::string& address)
{
    {
        std::lock_guard guard(lock_);
        if (const auto it = served_.find(address); it != served_.end())
            return it->second;
    }
    auto served = std::make_shared<Served>();
    if (FAILED(detail::rewriteWsdlAddress(wsdlText, service, address, &served->text)))
        return nullptr;
    served->tag = descriptionTag(served->text);
    std::lock_guard guard(lock_);
    if (served_.size() >= kMostKept)
        served_.clear();
    return served_.emplace(address, std::move(served)).first->second;
}

// Whether an If-None-Match header's list ("*", or tags, weak or strong)
// names the tag.
bool namesTag(std::string_view list, std::string_view tag)
{
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        if (item.starts_with("W/"))
            item.remove_prefix(2);
        if (item == "*" || (item.size() == tag.size() + 2 && item.front() == '"' && item.back() == '"' &&
                            item.substr(1, tag.size()) == tag))
            return true;
    }
    return false;
}

detail::Message faultMessage(HRESULT code, const char* text)
{
    detail::Message fault;
    fault.fault = true;
    fault.faultCode = code;
    fault.faultString = text;
    return fault;
}

// The owned VARIANTs of one call, in the method's order.
struct CallArguments {
    std::vector<Variant> values;     // the parts' values
    std::vector<bool> byReference;   // passed as VT_BYREF | VT_VARIANT
};

// The words of the error a failed method left: its exception record's, else
// the thread's error object's; empty when it left none.
std::string failureWords(const EXCEPINFO& exception)
{
    if (exception.bstrDescription && *exception.bstrDescription)
        return bstrToUtf8(exception.bstrDescription);
    IErrorInfo* info = nullptr;
    std::string words;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        BSTR description = nullptr;
        if (SUCCEEDED(info->GetDescription(&description)) && description)
            words = bstrToUtf8(description);
        SysFreeString(description);
        info->Release();
    }
    return words;
}

// Calls the operation's method; a method that fails may leave words for
// the fault in *failure.
HRESULT callService(const Service& service, const Operation& op, const detail::Message& request,
                    detail::Message* answer, detail::FilesToDelete* deleteAfter, std::string* failure)
{
    const auto order = service.registration.methodOrder.find(op.name);
    const std::vector<std::string>& names =
        order != service.registration.methodOrder.end() ? order->second : op.parameterOrder;

    CallArguments call;
    call.values.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const detail::Part* in = op.inputPart(names[i]);
        const detail::Part* out = op.outputPart(names[i]);
        if (in == nullptr && out == nullptr)
            return E_UNEXPECTED;   // the registration names a part the WSDL does not have
        call.byReference.push_back(out != nullptr);
        if (in) {
            PartValue missing;
            const PartValue* value = request.part(names[i]);
            if (value == nullptr) {
                missing.name = in->name;
                missing.type = in->type;
                missing.nil = true;
                value = &missing;
            }
            if (const HRESULT hr = detail::variantFromPart(*value, &call.values[i]); FAILED(hr))
                return hr;
        }
    }
    std::vector<VARIANT> arguments(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        VARIANT& slot = arguments[names.size() - 1 - i];   // last argument first
        if (call.byReference[i]) {
            slot.vt = VT_BYREF | VT_VARIANT;
            slot.pvarVal = &call.values[i];
        } else {
            slot = call.values[i];   // a view: the values own their contents
        }
    }

    IDispatch* object = nullptr;
    HRESULT hr = CoCreateInstance(service.registration.serviceClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(&object));
    if (FAILED(hr))
        return hr;
    std::u16string name = toUtf16(op.name);
    LPOLESTR names16[] = {name.data()};
    DISPID id = DISPID_UNKNOWN;
    Variant result;
    EXCEPINFO exception{};
    hr = object->GetIDsOfNames(GUID_NULL, names16, 1, kListenerLocale, &id);
    if (SUCCEEDED(hr)) {
        DISPPARAMS params{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
        SetErrorInfo(0, nullptr);   // what an earlier call left is not this call's
        hr = object->Invoke(id, GUID_NULL, kListenerLocale, DISPATCH_METHOD, &params, &result, &exception, nullptr);
        if (hr == DISP_E_EXCEPTION && FAILED(exception.scode))
            hr = exception.scode;
        if (FAILED(hr))
            *failure = failureWords(exception);
        SetErrorInfo(0, nullptr);
    }
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    object->Release();
    if (FAILED(hr))
        return hr;

    answer->operation = op.name + "Response";
    answer->ns = service.model.namespaceUri;
    for (const detail::Part& part : op.output) {
        const VARIANT* value = &result;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == part.name)
                value = &call.values[i];
        PartValue out;
        if (const HRESULT partHr = detail::partFromVariant(part, value, &out, deleteAfter); FAILED(partHr))
            return partHr;
        answer->parts.push_back(std::move(out));
    }
    return S_OK;
}

} // namespace

thread_local const detail::HttpRequest* servedRequest = nullptr;
thread_local const SoapListenerOptions* servedOptions = nullptr;

// Makes the request the one served on this thread for the life of the object.
class ServedRequest {
public:
    ServedRequest(const detail::HttpRequest& request, const SoapListenerOptions& options)
    {
        servedRequest = &request;
        servedOptions = &options;
    }
    ~ServedRequest()
    {
        servedRequest = nullptr;
        servedOptions = nullptr;
    }
    ServedRequest(const ServedRequest&) = delete;
    ServedRequest& operator=(const ServedRequest&) = delete;
};

struct SoapListener::State {
    SoapListenerOptions options;
    std::vector<Service> services;
    std::unique_ptr<detail::HttpServer> server;
    int port = 0;
    bool secure = false;

    const Service* find(std::string_view name) const
    {
        for (const Service& s : services)
            if (detail::equalsIgnoringCase(s.registration.name, name))
                return &s;
        return nullptr;
    }

    // The service a path "/<name>" or "/<name>.wsdl" names; null for any other.
    const Service* serviceOfPath(std::string_view path, bool* wsdlSuffix) const
    {
        *wsdlSuffix = path.ends_with(".wsdl");
        if (*wsdlSuffix)
            path.remove_suffix(5);
        if (!path.starts_with('/') || path.size() < 2)
            return nullptr;
        return find(path.substr(1));
    }

    bool isOpenOperation(const Service& service, std::string_view operation) const
    {
        for (const std::string& open : service.registration.openOperations)
            if (detail::equalsIgnoringCase(open, operation))
                return true;
        return false;
    }

    bool refusedHost(const detail::HttpRequest& request) const
    {
        return !secure && !options.allowPlainHttpFromOtherHosts && !isLoopback(request.remoteAddress);
    }

    // What the request whose head has arrived may send.
    std::uint64_t bodyLimit(const detail::HttpRequest& head) const
    {
        bool wsdl = false;
        const Service* service = serviceOfPath(head.path, &wsdl);
        if (head.method != "POST" || service == nullptr || wsdl || refusedHost(head))
            return options.openCallBytes;   // answered without reading what it sends
        std::string action = head.header("SOAPAction");
        if (action.size() >= 2 && action.front() == '"' && action.back() == '"')
            action = action.substr(1, action.size() - 2);
        for (const Operation& op : service->model.operations)
            if (!action.empty() && op.soapAction == action && isOpenOperation(*service, op.name))
                return options.openCallBytes;
        return options.maxRequestBytes;
    }

    void serve(const detail::HttpRequest& request, detail::HttpResponse& response) const
    {
        if (refusedHost(request)) {
            response.status = 403;
            response.contentType = "text/plain";
            response.body = "HTTPS is required from other hosts\n";
            return;
        }
        bool wsdlSuffix = false;
        const Service* service = serviceOfPath(request.path, &wsdlSuffix);
        if (request.method == "GET") {
            const bool asksWsdl = wsdlSuffix || request.hasQueryKey("wsdl") || request.hasQueryKey("WSDL");
            if (service == nullptr || !asksWsdl) {
                response.status = 404;
                return;
            }
            serveWsdl(request, response, *service);
        } else if (request.method == "POST") {
            if (service == nullptr || wsdlSuffix) {
                response.status = 404;
                return;
            }
            serveCall(request, response, *service);
        } else {
            response.status = 405;
        }
    }

    void serveWsdl(const detail::HttpRequest& request, detail::HttpResponse& response, const Service& service) const
    {
        std::string host = safeHost(request.header("Host"));
        if (host.empty())
            host = options.address + ":" + std::to_string(port);
        const std::string address = (secure ? "https://" : "http://") + host + "/" + service.registration.name;
        const auto served = service.served->at(service.wsdlText, service.registration.name, address);
        if (!served) {
            response.status = 500;
            return;
        }
        // The tag lets a client keep the description and ask only whether
        // it is still the one served: a server restarted with another
        // description, or reached by another name, answers with its own.
        response.etag = served->tag;
        if (namesTag(request.header("If-None-Match"), response.etag)) {
            response.status = 304;
            return;
        }
        response.contentType = "text/xml; charset=utf-8";
        response.body = served->text;
    }

    void serveCall(const detail::HttpRequest& request, detail::HttpResponse& response, const Service& service) const
    {
        static thread_local ThreadCom com;
        const ServedRequest served(request, options);
        const detail::PartsOf partsOf = [&](std::string_view element) -> const std::vector<detail::Part>* {
            const Operation* op = service.model.find(element);
            return op ? &op->input : nullptr;
        };
        detail::Message message;
        detail::Message answer;
        detail::FilesToDelete deleteAfter;
        const std::string contentType = request.header("Content-Type");
        // The listener's files of a large body are the call's to move out.
        const HRESULT read = request.bodyFiles.empty()
                                 ? detail::readMessage(contentType, request.body, partsOf, &message)
                                 : detail::readMessageFiles(contentType, request.bodyFiles, true,
                                                            options.maxEnvelopeBytes, partsOf, &message);
        const Operation* op = service.model.find(message.operation);
        if (op != nullptr && isOpenOperation(service, op->name) && request.bodyLength > options.openCallBytes) {
            response.status = 413;   // whatever its SOAPAction said
            response.close = true;
            return;
        }
        if (FAILED(read) || message.fault || op == nullptr || message.ns != service.model.namespaceUri) {
            answer = faultMessage(read == E_NOTIMPL || op == nullptr ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG,
                                  "The request is no call of this service");
        } else {
            std::string failure;
            if (const HRESULT hr = callService(service, *op, message, &answer, &deleteAfter, &failure); FAILED(hr)) {
                answer = faultMessage(hr, failure.empty() ? "The call failed" : failure.c_str());
                deleteAfter.clear();   // nothing of the answer is sent
            }
        }
        message = detail::Message();
        detail::OutgoingMessage body;
        if (const HRESULT hr = detail::composeMessage(answer, &body); FAILED(hr)) {
            // A file of the answer cannot be read: nothing of it is sent.
            deleteAfter.clear();
            answer = faultMessage(hr, "The call failed");
            detail::composeMessage(answer, &body);
        }
        response.status = answer.fault ? 500 : 200;
        answer = detail::Message();
        response.contentType = std::move(body.contentType);
        response.streamed = std::move(body.body);
        // An answer without files to remove leaves nothing to do after it
        // is sent, and so wakes no file thread.
        if (!deleteAfter.empty())
            response.afterSending = [files = std::move(deleteAfter)] {
                for (const std::string& path : files)
                    deleteFile(path);
            };
    }
};

std::string requestHeader(const char* name)
{
    if (!servedRequest || !name)
        return {};
    return servedRequest->header(name);
}

bool requestFromServerUser()
{
    if (!servedRequest)
        return true;
    return tcpPeerIsSameUser({servedRequest->remoteAddress, servedRequest->remotePort},
                             {servedRequest->localAddress, servedRequest->localPort});
}

std::string requestPeer()
{
    if (!servedRequest)
        return {};
    const std::string& a = servedRequest->remoteAddress;
    return (a.find(':') != std::string::npos ? "[" + a + "]" : a) + ":" + std::to_string(servedRequest->remotePort);
}

std::size_t requestMemoryBytes()
{
    return servedOptions ? servedOptions->requestMemoryBytes : kDefaultRequestMemoryBytes;
}

SoapListener::SoapListener(SoapListenerOptions options) : state_(std::make_unique<State>())
{
    state_->options = std::move(options);
}

SoapListener::~SoapListener() { stop(); }

HRESULT SoapListener::addService(const SoapServiceRegistration& registration)
{
    if (state_->server)
        return E_UNEXPECTED;
    if (registration.name.empty() || state_->find(registration.name))
        return E_INVALIDARG;
    for (char c : registration.name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            return E_INVALIDARG;
    Service service;
    service.registration = registration;
    if (FAILED(detail::readWholeFile(registration.wsdlFile, &service.wsdlText)))
        return SOAP_E_BADWSDL;
    if (const HRESULT hr = detail::readWsdl(service.wsdlText, registration.name, registration.port, &service.model);
        FAILED(hr))
        return hr;
    for (const auto& [operation, names] : registration.methodOrder) {
        const Operation* op = service.model.find(operation);
        if (op == nullptr || names.size() != op->parameterOrder.size())
            return SOAP_E_BADWSDL;
    }
    state_->services.push_back(std::move(service));
    return S_OK;
}

HRESULT SoapListener::start()
{
    State& s = *state_;
    if (s.server)
        return E_UNEXPECTED;
    s.secure = !s.options.certificateFile.empty();
    detail::HttpLimits limits;
    limits.threads = s.options.threads;
    limits.maxConnections = s.options.maxConnections;
    limits.headerTimeoutMs = s.options.headerTimeoutMs;
    limits.bodyTimeoutMs = s.options.bodyTimeoutMs;
    limits.minBodyBytesPerSecond = s.options.minBodyBytesPerSecond;
    limits.idleTimeoutMs = s.options.idleTimeoutMs;
    limits.memoryBodyBytes = s.options.memoryBodyBytes;
    limits.note = s.options.note;
    limits.spoolRoot = s.options.workingFolderRoot.empty() ? workingFolderRoot() : s.options.workingFolderRoot;
    {
        // A body the disk has no room for is answered as a failed call is,
        // for the client to tell its user why.
        detail::OutgoingMessage fault;
        if (SUCCEEDED(detail::composeMessage(
                faultMessage(hresultFromWin32(ERROR_DISK_FULL),
                             "The disk of the server is full: nothing of the request is stored. Try again when there is room."),
                &fault)) &&
            fault.body.joined(&limits.diskFullBody))
            limits.diskFullContentType = fault.contentType;
        else
            limits.diskFullBody.clear();
    }
    State* self = &s;
    s.server = std::make_unique<detail::HttpServer>(
        limits, [self](const detail::HttpRequest& request, detail::HttpResponse& response) { self->serve(request, response); },
        [self](const detail::HttpRequest& head) { return self->bodyLimit(head); });
    if (FAILED(s.server->bind(s.options.address, s.options.port, s.options.certificateFile, s.options.privateKeyFile))) {
        s.server.reset();
        return E_FAIL;
    }
    s.port = s.server->port();
    s.server->start();
    return S_OK;
}

void SoapListener::stop()
{
    if (!state_ || !state_->server)
        return;
    state_->server->stop();
    state_->server.reset();
}

int SoapListener::port() const { return state_->port; }

std::string SoapListener::baseUrl() const
{
    const std::string& address = state_->options.address;
    const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    return (state_->secure ? "https://" : "http://") + host + ":" + std::to_string(state_->port);
}

} // namespace plat::soap
