// platform/soap/soaplistener.cpp — the listener: serves the registered
// services over HTTP or HTTPS, one service object per request.
#include "platform/soap/soapinternal.h"

#include "platform/com.h"
#include "platform/file.h"

#include <httplib.h>

#include <atomic>
#include <thread>

namespace plat::soap {

namespace {

using detail::Operation;
using detail::PartValue;

constexpr LCID kListenerLocale = 0x400;

struct Service {
    SoapServiceRegistration registration;
    std::string wsdlText;
    detail::PortModel model;
};

// COM is set up once on each of the listener's threads and ended with it.
struct ThreadCom {
    ThreadCom() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ThreadCom() { CoUninitialize(); }
};

bool isLoopback(std::string_view address)
{
    return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.");
}

// A Host header fit to stand in a URL; empty when it holds anything else.
std::string safeHost(const std::string& host)
{
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']')
            return {};
    return host;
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

HRESULT callService(const Service& service, const Operation& op, const detail::Message& request,
                    detail::Message* answer, detail::FilesToDelete* deleteAfter)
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
            PartValue value;
            if (const PartValue* given = request.part(names[i])) {
                value = *given;
            } else {
                value.name = in->name;
                value.type = in->type;
                value.nil = true;
            }
            if (const HRESULT hr = detail::variantFromPart(value, &call.values[i]); FAILED(hr))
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
        hr = object->Invoke(id, GUID_NULL, kListenerLocale, DISPATCH_METHOD, &params, &result, &exception, nullptr);
        if (hr == DISP_E_EXCEPTION && FAILED(exception.scode))
            hr = exception.scode;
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

thread_local const httplib::Request* servedRequest = nullptr;

// Makes the request the one served on this thread for the life of the object.
class ServedRequest {
public:
    explicit ServedRequest(const httplib::Request& request) { servedRequest = &request; }
    ~ServedRequest() { servedRequest = nullptr; }
    ServedRequest(const ServedRequest&) = delete;
    ServedRequest& operator=(const ServedRequest&) = delete;
};

struct SoapListener::State {
    SoapListenerOptions options;
    std::vector<Service> services;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    bool secure = false;

    const Service* find(std::string_view name) const
    {
        for (const Service& s : services)
            if (detail::equalsIgnoringCase(s.registration.name, name))
                return &s;
        return nullptr;
    }

    bool refused(const httplib::Request& request, httplib::Response& response) const
    {
        if (secure || options.allowPlainHttpFromOtherHosts || isLoopback(request.remote_addr))
            return false;
        response.status = 403;
        response.set_content("HTTPS is required from other hosts\n", "text/plain");
        return true;
    }

    void serveWsdl(const httplib::Request& request, httplib::Response& response, const Service& service) const
    {
        std::string host = safeHost(request.get_header_value("Host"));
        if (host.empty())
            host = options.address + ":" + std::to_string(port);
        std::string text;
        const std::string address = (secure ? "https://" : "http://") + host + "/" + service.registration.name;
        if (FAILED(detail::rewriteWsdlAddress(service.wsdlText, service.registration.name, address, &text))) {
            response.status = 500;
            return;
        }
        response.set_content(text, "text/xml; charset=utf-8");
    }

    void serveCall(const httplib::Request& request, httplib::Response& response, const Service& service) const
    {
        static thread_local ThreadCom com;
        const ServedRequest served(request);
        const detail::PartsOf partsOf = [&](std::string_view element) -> const std::vector<detail::Part>* {
            const Operation* op = service.model.find(element);
            return op ? &op->input : nullptr;
        };
        detail::Message message;
        detail::Message answer;
        detail::FilesToDelete deleteAfter;
        const HRESULT read = detail::readMessage(request.get_header_value("Content-Type"), request.body, partsOf, &message);
        const Operation* op = service.model.find(message.operation);
        if (FAILED(read) || message.fault || op == nullptr || message.ns != service.model.namespaceUri) {
            answer = faultMessage(read == E_NOTIMPL || op == nullptr ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG,
                                  "The request is no call of this service");
        } else if (const HRESULT hr = callService(service, *op, message, &answer, &deleteAfter); FAILED(hr)) {
            answer = faultMessage(hr, "The call failed");
            deleteAfter.clear();   // nothing of the answer is sent
        }
        response.status = answer.fault ? 500 : 200;
        auto body = std::make_shared<detail::HttpBody>(detail::writeMessage(answer));
        const std::string contentType = body->contentType;
        response.set_content_provider(
            body->bytes.size(), contentType,
            [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return sink.write(body->bytes.data() + offset, length);
            },
            [files = std::move(deleteAfter)](bool) {
                for (const std::string& path : files)
                    deleteFile(path);
            });
    }
};

std::string requestHeader(const char* name)
{
    if (!servedRequest || !name)
        return {};
    return servedRequest->get_header_value(name);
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
    if (s.secure)
        s.server = std::make_unique<httplib::SSLServer>(s.options.certificateFile.c_str(), s.options.privateKeyFile.c_str());
    else
        s.server = std::make_unique<httplib::Server>();
    if (!s.server->is_valid()) {
        s.server.reset();
        return E_FAIL;
    }
    // One listener per port: the HTTP library's default (SO_REUSEPORT) would
    // let a second program of the same user bind the port too and take a
    // share of its requests.
    s.server->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    const std::size_t threads = static_cast<std::size_t>(std::max(1, s.options.threads));
    s.server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    s.server->set_payload_max_length(s.options.maxRequestBytes);
    s.server->set_keep_alive_max_count(100);
    State* self = &s;
    s.server->Get(R"(/([A-Za-z0-9_\-]+)(\.wsdl)?)", [self](const httplib::Request& request, httplib::Response& response) {
        if (self->refused(request, response))
            return;
        const Service* service = self->find(request.matches[1].str());
        const bool asksWsdl = request.matches[2].matched || request.has_param("wsdl") || request.has_param("WSDL");
        if (service == nullptr || !asksWsdl) {
            response.status = 404;
            return;
        }
        self->serveWsdl(request, response, *service);
    });
    s.server->Post(R"(/([A-Za-z0-9_\-]+))", [self](const httplib::Request& request, httplib::Response& response) {
        if (self->refused(request, response))
            return;
        const Service* service = self->find(request.matches[1].str());
        if (service == nullptr) {
            response.status = 404;
            return;
        }
        self->serveCall(request, response, *service);
    });

    if (s.options.port == 0) {
        s.port = s.server->bind_to_any_port(s.options.address);
    } else {
        s.port = s.server->bind_to_port(s.options.address, s.options.port) ? s.options.port : -1;
    }
    if (s.port <= 0) {
        s.server.reset();
        return E_FAIL;
    }
    s.thread = std::thread([self] { self->server->listen_after_bind(); });
    // Serving before returning, so that a stop right after start is not lost.
    for (int i = 0; i < 2000 && !s.server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return S_OK;
}

void SoapListener::stop()
{
    if (!state_ || !state_->server)
        return;
    state_->server->stop();
    if (state_->thread.joinable())
        state_->thread.join();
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
