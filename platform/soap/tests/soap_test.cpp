// platform/soap/tests/soap_test.cpp — the toolkit over real loopback
// sockets: a listener serving the toy service, the client object calling it.
#include "platform/soap/soap.h"
#include "platform/soap/soaphttp.h"
#include "platform/soap/soapinternal.h"
#include "platform/soap/tests/soapfuzzing.h"
#include "platform/soap/tests/toy_service.h"

#include "platform/bytearray.h"
#include "platform/com.h"
#include "platform/errorinfo.h"
#include "platform/module.h"
#include "platform/safearray.h"
#include "tests/support/childprocess.h"
#include "tests/support/hostaddress.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <httplib.h>
#include <openssl/ssl.h>

#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using namespace plat;
using namespace plat::soap;
namespace fs = std::filesystem;

constexpr const char* kToyNs = "http://qan.example/Toy/message/";

std::string toyWsdl() { return std::string(QAN_SOAP_TEST_DATA) + "/Toy.wsdl"; }

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The toy service on a listener of its own.
struct ToyServer {
    SoapListener listener;
    explicit ToyServer(SoapListenerOptions options = {}, std::vector<std::string> openOperations = {})
        : listener(std::move(options))
    {
        qantest::registerComServer("QanSoapToyService");
        SoapServiceRegistration toy;
        toy.name = "Toy";
        toy.wsdlFile = toyWsdl();
        toy.port = "ToySoapPort";
        toy.serviceClass = soaptest::CLSID_ToyService;
        toy.methodOrder["Attach"] = {"Downloads", "Uploads", "Count"};
        toy.openOperations = std::move(openOperations);
        EXPECT_EQ(listener.addService(toy), S_OK);
        EXPECT_EQ(listener.start(), S_OK);
    }
};

VARIANT byReference(VARTYPE vt, void* target)
{
    VARIANT v{};
    v.vt = VT_BYREF | vt;
    v.byref = target;
    return v;
}

// A client of the toy service, initialised from the WSDL the listener serves.
struct Client {
    ISoapClient* client = nullptr;
    explicit Client(const std::string& baseUrl, LONG timeoutMs = 5000, const std::string& caFile = {})
    {
        qantest::registerComServer("QanPlatformSoap");
        EXPECT_EQ(CoCreateInstance(CLSID_SoapClient, nullptr, CLSCTX_INPROC_SERVER, IID_ISoapClient,
                                   reinterpret_cast<void**>(&client)),
                  S_OK);
        if (!caFile.empty())
            set("CACertificateFile", Variant::ofText(caFile));
        set("Timeout", Variant::ofI4(timeoutMs));
        init = client->Init(Variant::ofText(baseUrl + "/Toy.wsdl"), Variant::ofText(""), Variant::ofText("Toy"),
                            Variant::ofText("ToySoapPort"), Variant::ofText(kToyNs));
    }
    ~Client()
    {
        if (client)
            client->Release();
    }
    void set(const char* name, Variant value)
    {
        Bstr key(bstrFromUtf8(name));
        EXPECT_EQ(client->put_ConnectorProperty(key.get(), value), S_OK) << name;
    }
    // Calls the operation with the arguments in the WSDL's order.
    HRESULT call(const char* operation, std::vector<VARIANT> args, VARIANT* result = nullptr)
    {
        std::u16string name = toUtf16(operation);
        LPOLESTR names[] = {name.data()};
        DISPID id = DISPID_UNKNOWN;
        if (const HRESULT hr = client->GetIDsOfNames(GUID_NULL, names, 1, 0x400, &id); FAILED(hr))
            return hr;
        std::reverse(args.begin(), args.end());
        DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
        return client->Invoke(id, GUID_NULL, 0x400, DISPATCH_METHOD, &params, result, nullptr, nullptr);
    }
    // Calls Attach with the file as its one upload.
    HRESULT attachFile(const fs::path& upload, Variant* answer, LONG* count)
    {
        ISoapSentAttachments* sent = nullptr;
        ISoapFileAttachment* file = nullptr;
        if (createSentAttachments(IID_ISoapSentAttachments, reinterpret_cast<void**>(&sent)) != S_OK)
            return E_FAIL;
        if (createFileAttachment(IID_ISoapFileAttachment, reinterpret_cast<void**>(&file)) != S_OK) {
            sent->Release();
            return E_FAIL;
        }
        Bstr path(bstrFromUtf8(upload.string()));
        file->put_FileName(path.get());
        const HRESULT added = sent->Add(file);
        file->Release();
        VARIANT uploads{};
        uploads.vt = VT_UNKNOWN;
        uploads.punkVal = sent;
        VARIANT answerRef{};
        answerRef.vt = VT_BYREF | VT_VARIANT;
        answerRef.pvarVal = answer;
        const HRESULT hr = added == S_OK ? call("Attach", {uploads, answerRef, byReference(VT_I4, count)}) : added;
        sent->Release();
        return hr;
    }
    HRESULT init = E_FAIL;
};

std::string bytesText(SAFEARRAY* array)
{
    VARIANT v{};
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = array;
    const auto bytes = bytesOf(&v);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(SoapCall, ByReferenceArgumentsAndResultRoundTrip)
{
    ToyServer server;
    Client toy(server.listener.baseUrl());
    ASSERT_EQ(toy.init, S_OK);

    Variant bytes = byteArrayVariant(std::vector<BYTE>{1, 2, 3, 0, 255});
    LONG number = 41;
    BSTR echoed = nullptr;
    Variant text = Variant::ofText("héllo <&>\r\n");
    ASSERT_EQ(toy.call("exchange", {byReference(VT_ARRAY | VT_UI1, &bytes.parray), byReference(VT_I4, &number), text,
                                    byReference(VT_BSTR, &echoed)}),
              S_OK);
    EXPECT_EQ(bytesText(bytes.parray), std::string("\xFF\0\3\2\1", 5));
    EXPECT_EQ(number, 42);
    EXPECT_EQ(bstrToUtf8(echoed), "héllo <&>\r\n!");
    SysFreeString(echoed);

    // A VARIANT passed by reference receives the answer whatever it held.
    Variant inner = Variant::ofI4(7);
    VARIANT holder{};
    holder.vt = VT_BYREF | VT_VARIANT;
    holder.pvarVal = &inner;
    Variant empty;
    ASSERT_EQ(toy.call("Exchange", {empty, holder, Variant::ofText("x"), Variant()}), S_OK);
    EXPECT_EQ(inner.vt, VT_I4);
    EXPECT_EQ(inner.lVal, 8);

    // The answer part outside parameterOrder is the result value.
    Variant result;
    ASSERT_EQ(toy.call("IsPositive", {Variant::ofI4(5)}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
    // Wrong arity and unknown names are refused before anything is sent.
    EXPECT_EQ(toy.call("IsPositive", {}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(toy.call("NoSuchOperation", {}), DISP_E_UNKNOWNNAME);
}

TEST(SoapCall, ServiceFailureIsTheCallersResult)
{
    ToyServer server;
    Client toy(server.listener.baseUrl());
    ASSERT_EQ(toy.init, S_OK);
    EXPECT_EQ(toy.call("Fail", {Variant::ofI4(static_cast<LONG>(0x80044C06))}), hresult(0x80044C06));
    // The fault's words are the thread's error object, for whoever shows
    // the failure; a call that succeeds leaves none.
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    ASSERT_NE(info, nullptr);
    Bstr description, source;
    info->GetDescription(description.out());
    info->GetSource(source.out());
    info->Release();
    EXPECT_EQ(description.utf8(), "The call failed");
    EXPECT_EQ(source.utf8(), "SOAP");
    ISupportErrorInfo* support = nullptr;
    ASSERT_EQ(toy.client->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_OK);
    support->Release();
    EXPECT_EQ(toy.call("Fail", {Variant::ofI4(static_cast<LONG>(0x80044C06))}), hresult(0x80044C06));
    EXPECT_EQ(toy.call("Fail", {Variant::ofI4(0)}), S_OK);
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE) << "the earlier fault's words outlived a call that succeeded";
}

// The client keeps its connection between calls and the listener closes a
// kept connection that idles: a call made before, around and after that
// moment is answered, never lost to a connection closed under it.
TEST(SoapCall, CallsAroundTheListenersIdleTimeOutAreAnswered)
{
    SoapListenerOptions options;
    options.idleTimeoutMs = 150;
    ToyServer server(options);
    qantest::registerComServer("QanPlatformSoap");
    // Three clients, each on a connection of its own, go through the pauses
    // side by side: every call still follows its pause on its connection.
    std::vector<std::thread> clients;
    for (int again = 0; again < 3; ++again)
        clients.emplace_back([&server, again] {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            {
                Client toy(server.listener.baseUrl());
                EXPECT_EQ(toy.init, S_OK) << "client " << again;
                for (const int pause : {0, 300, 130, 140, 145, 148, 150, 152, 155, 160, 170}) {
                    if (toy.init != S_OK)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                    EXPECT_EQ(toy.call("Fail", {Variant::ofI4(0)}), S_OK)
                        << "after " << pause << " ms, client " << again;
                }
            }
            CoUninitialize();
        });
    for (std::thread& c : clients)
        c.join();
}

TEST(SoapCall, CallsFromSeveralThreadsAtOnce)
{
    ToyServer server;
    std::vector<std::thread> callers;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            {
                Client toy(server.listener.baseUrl());
                for (int i = 0; i < 5 && toy.init == S_OK; ++i) {
                    LONG number = t * 100 + i;
                    Variant bytes = byteArrayVariant(std::vector<BYTE>{BYTE(t), BYTE(i)});
                    if (toy.call("Exchange", {byReference(VT_ARRAY | VT_UI1, &bytes.parray), byReference(VT_I4, &number),
                                              Variant::ofText("x"), Variant()}) == S_OK &&
                        number == t * 100 + i + 1 && bytesText(bytes.parray) == std::string{char(i), char(t)})
                        ++good;
                }
            }
            CoUninitialize();
        });
    }
    for (std::thread& c : callers)
        c.join();
    EXPECT_EQ(good.load(), 20);
}

// Both with the request in memory and with it kept in a file of its own
// working folder, which is gone once the call is answered.
TEST(SoapAttachments, KeepOrderAndBytesBothWays)
{
    for (const std::size_t memoryBody : {std::size_t(1) << 20, std::size_t(0)}) {
        SCOPED_TRACE(memoryBody);
        SoapListenerOptions options;
        options.memoryBodyBytes = memoryBody;
        options.workingFolderRoot = (qantest::freshFolder() / "work").string();
        ToyServer server(options);
        Client toy(server.listener.baseUrl());
        ASSERT_EQ(toy.init, S_OK);

        // Contents that look like MIME framing, an empty one, a large one.
        std::string large(300000, '\0');
        for (std::size_t i = 0; i < large.size(); ++i)
            large[i] = static_cast<char>(i * 7 + (i >> 9));
        const std::vector<std::string> contents = {"\r\n--boundary\r\n\r\n--", "", large, "last"};

        ISoapSentAttachments* sent = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_SoapSentAttachments, nullptr, CLSCTX_INPROC_SERVER, IID_ISoapSentAttachments,
                                   reinterpret_cast<void**>(&sent)),
                  S_OK);
        for (const std::string& c : contents) {
            ISoapByteArrayAttachment* item = nullptr;
            ASSERT_EQ(CoCreateInstance(CLSID_SoapByteArrayAttachment, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_ISoapByteArrayAttachment, reinterpret_cast<void**>(&item)),
                      S_OK);
            ASSERT_EQ(item->put_Contents(byteArrayVariant({reinterpret_cast<const BYTE*>(c.data()), c.size()})), S_OK);
            ASSERT_EQ(sent->Add(item), S_OK);
            item->Release();
        }
        // A file attachment removed once sent.
        const fs::path upload = qantest::freshFolder() / "upload.bin";
        std::ofstream(upload, std::ios::binary) << "uploaded file";
        ISoapFileAttachment* file = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_SoapFileAttachment, nullptr, CLSCTX_INPROC_SERVER, IID_ISoapFileAttachment,
                                   reinterpret_cast<void**>(&file)),
                  S_OK);
        Bstr path(bstrFromUtf8(upload.string()));
        file->put_FileName(path.get());
        file->put_DeleteAfterSending(VARIANT_TRUE);
        ASSERT_EQ(sent->Add(file), S_OK);
        file->Release();

        VARIANT uploads{};
        uploads.vt = VT_UNKNOWN;
        uploads.punkVal = sent;
        Variant answer;
        VARIANT answerRef{};
        answerRef.vt = VT_BYREF | VT_VARIANT;
        answerRef.pvarVal = &answer;
        LONG count = -1;
        ASSERT_EQ(toy.call("Attach", {uploads, answerRef, byReference(VT_I4, &count)}), S_OK);
        sent->Release();
        EXPECT_FALSE(fs::exists(upload)) << "the sent file is removed";
        // The listener removes its file right after the answer has gone out,
        // which may be a moment after the client has read it.
        const fs::path served = qantest::dataHome() / "toy-sent.bin";
        for (int i = 0; i < 3000 && fs::exists(served); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(fs::exists(served)) << "the service's file is removed once sent";
        EXPECT_EQ(count, 5);

        ASSERT_EQ(answer.vt, VT_UNKNOWN);
        ISoapReceivedAttachments* received = nullptr;
        ASSERT_EQ(answer.punkVal->QueryInterface(IID_ISoapReceivedAttachments, reinterpret_cast<void**>(&received)), S_OK);
        LONG n = 0;
        ASSERT_EQ(received->get_Count(&n), S_OK);
        ASSERT_EQ(n, 6);
        std::vector<std::string> expected = contents;
        expected.push_back("uploaded file");
        expected.push_back("file bytes");
        for (LONG i = 0; i < n; ++i) {
            ISoapReceivedAttachment* item = nullptr;
            ASSERT_EQ(received->get_Item(Variant::ofI4(i), &item), S_OK);
            Variant bytes;
            ASSERT_EQ(item->get_Contents(&bytes), S_OK);
            EXPECT_EQ(bytesText(bytes.parray), expected[static_cast<std::size_t>(i)]) << i;
            if (i == n - 1) {
                const fs::path saved = qantest::freshFolder() / "saved.bin";
                std::ofstream(saved) << "old";
                Bstr target(bstrFromUtf8(saved.string()));
                EXPECT_NE(item->SaveToFile(target.get(), VARIANT_FALSE), S_OK);
                EXPECT_EQ(item->SaveToFile(target.get(), VARIANT_TRUE), S_OK);
                EXPECT_EQ(slurp(saved), "file bytes");
            }
            item->Release();
        }
        ISoapReceivedAttachment* none = nullptr;
        EXPECT_EQ(received->get_Item(Variant::ofI4(n), &none), E_INVALIDARG);
        received->Release();
        server.listener.stop();
        EXPECT_TRUE(!fs::exists(options.workingFolderRoot) || fs::is_empty(options.workingFolderRoot))
            << "the request's working folder is removed";
    }
}

// A call may carry more files than the process may hold open at once:
// each is opened only while it is sent.
TEST(SoapAttachments, ManyFilesGoOneOpenAtATime)
{
    ToyServer server;
    Client toy(server.listener.baseUrl(), 60000);
    ASSERT_EQ(toy.init, S_OK);
    constexpr int kFiles = 300;
    const fs::path folder = qantest::freshFolder();
    ISoapSentAttachments* sent = nullptr;
    ASSERT_EQ(createSentAttachments(IID_ISoapSentAttachments, reinterpret_cast<void**>(&sent)), S_OK);
    for (int i = 0; i < kFiles; ++i) {
        const fs::path path = folder / ("part" + std::to_string(i) + ".txt");
        std::ofstream(path, std::ios::binary) << "file " << i;
        ISoapFileAttachment* file = nullptr;
        ASSERT_EQ(createFileAttachment(IID_ISoapFileAttachment, reinterpret_cast<void**>(&file)), S_OK);
        Bstr name(bstrFromUtf8(path.string()));
        file->put_FileName(name.get());
        ASSERT_EQ(sent->Add(file), S_OK);
        file->Release();
    }
    VARIANT uploads{};
    uploads.vt = VT_UNKNOWN;
    uploads.punkVal = sent;
    Variant answer;
    VARIANT answerRef{};
    answerRef.vt = VT_BYREF | VT_VARIANT;
    answerRef.pvarVal = &answer;
    LONG count = -1;
    // Room for a few more descriptors than are open now, far fewer than the files.
    std::size_t open = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++open;
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    lowered.rlim_cur = std::min<rlim_t>(before.rlim_cur, open + 64);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const HRESULT called = toy.call("Attach", {uploads, answerRef, byReference(VT_I4, &count)});
    setrlimit(RLIMIT_NOFILE, &before);
    sent->Release();
    ASSERT_EQ(called, S_OK);
    EXPECT_EQ(count, kFiles);
    ISoapReceivedAttachments* received = nullptr;
    ASSERT_EQ(answer.punkVal->QueryInterface(IID_ISoapReceivedAttachments, reinterpret_cast<void**>(&received)), S_OK);
    for (int i : {0, kFiles / 2, kFiles - 1}) {
        ISoapReceivedAttachment* item = nullptr;
        ASSERT_EQ(received->get_Item(Variant::ofI4(i), &item), S_OK);
        Variant bytes;
        ASSERT_EQ(item->get_Contents(&bytes), S_OK);
        EXPECT_EQ(bytesText(bytes.parray), "file " + std::to_string(i));
        item->Release();
    }
    received->Release();
}

// The toy module's count of its slow calls running, and their end.
struct SlowCallsOfToy {
    plat::ModuleHandle module = plat::loadModule("QanSoapToyService");
    unsigned (*running)() = module ? QAN_MODULE_FUNCTION(module, soaptoy_slowCallsRunning) : nullptr;
    void (*end)() = module ? QAN_MODULE_FUNCTION(module, soaptoy_endSlowCalls) : nullptr;
    ~SlowCallsOfToy()
    {
        if (end)
            end();
        if (module)
            plat::unloadModule(module);
    }
    bool awaitRunning(unsigned n) const
    {
        for (int i = 0; i < 6000 && running() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return running() == n;
    }
};

// The call gives up at its own time-out, long before the answer would come;
// a call that waited out the default time-out (30 s) or the answer (a
// minute) would take far longer than the bound.
TEST(SoapCall, TimeOutIsHonoured)
{
    ToyServer server;
    SlowCallsOfToy slow;
    ASSERT_TRUE(slow.running && slow.end);
    Client toy(server.listener.baseUrl(), 200);
    ASSERT_EQ(toy.init, S_OK);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(toy.call("Slow", {Variant::ofI4(60000)}), SOAP_E_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    slow.end();
    // Nothing listening: a failure, not a hang.
    const int port = server.listener.port();
    server.listener.stop();
    EXPECT_EQ(toy.call("Slow", {Variant::ofI4(0)}), SOAP_E_CONNECT) << port;
}

TEST(SoapCall, InitRefusesCredentialsInUrlsAndUnknownPorts)
{
    ToyServer server;
    const std::string base = server.listener.baseUrl();
    Client withSecret("http://user:secret@" + base.substr(7));
    EXPECT_EQ(withSecret.init, E_INVALIDARG);
    // A port past 65535, which once reached the port 65536 below it (here
    // the server's own), and ports of no number.
    for (const std::string& port : {std::to_string(server.listener.port() + 65536), std::string("80x"),
                                    std::string("")}) {
        Client noPort("http://127.0.0.1:" + port);
        EXPECT_EQ(noPort.init, E_INVALIDARG) << port;
    }
    Client toy(base);
    ASSERT_EQ(toy.init, S_OK);
    EXPECT_EQ(toy.client->Init(Variant::ofText(base + "/Toy.wsdl"), Variant::ofText(""), Variant::ofText("Toy"),
                               Variant::ofText("OtherPort"), Variant::ofText(kToyNs)),
              SOAP_E_BADWSDL);
    EXPECT_EQ(toy.client->Init(Variant::ofText(toyWsdl()), Variant::ofText(""), Variant::ofText("Toy"),
                               Variant::ofText("ToySoapPort"), Variant::ofText("urn:other")),
              SOAP_E_BADWSDL);
    // A failed Init leaves no operations to call.
    EXPECT_EQ(toy.call("IsPositive", {Variant::ofI4(1)}), DISP_E_UNKNOWNNAME);
    // A header value holding a line break is refused.
    Bstr key(bstrFromUtf8("RequestHTTPHeader"));
    EXPECT_EQ(toy.client->put_ConnectorProperty(key.get(), Variant::ofText("Cookie: a\nX-Evil: 1")), E_INVALIDARG);
}

// A proxy whose port is no number from 1 to 65535 is refused, where a port
// past 65535 once reached the port 65536 below it: here the server's own.
TEST(SoapCall, AProxyPortThatIsNoPortIsRefused)
{
    ToyServer server;
    Client toy(server.listener.baseUrl());
    ASSERT_EQ(toy.init, S_OK);
    ASSERT_EQ(toy.call("IsPositive", {Variant::ofI4(1)}), S_OK);
    Bstr key(bstrFromUtf8("ProxyServer"));
    for (const std::string& proxy : {"127.0.0.1:" + std::to_string(server.listener.port() + 65536),
                                     std::string("127.0.0.1:80x"), std::string("127.0.0.1:"),
                                     std::string("127.0.0.1:0")}) {
        ASSERT_EQ(toy.client->put_ConnectorProperty(key.get(), Variant::ofText(proxy)), S_OK);
        EXPECT_EQ(toy.call("IsPositive", {Variant::ofI4(1)}), E_INVALIDARG) << proxy;
    }
}

// The text that many times over.
std::string repeated(std::string_view text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// Raw requests the listener must refuse with a fault, and stay up.
// Attributes a0="0" a1="1" … as many as asked for, each after a blank.
std::string manyAttributes(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return text;
}

TEST(SoapListenerInput, MalformedRequestsAreRefusedCleanly)
{
    ToyServer server;
    httplib::Client raw("127.0.0.1", server.listener.port());
    const std::string env = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
    const std::string end = "</s:Body></s:Envelope>";
    const std::string ns = std::string(" xmlns:m=\"") + kToyNs + "\"";
    struct Case {
        const char* what;
        std::string contentType;
        std::string body;
    } cases[] = {
        {"not XML", "text/xml", "this is no xml"},
        {"empty", "text/xml", ""},
        {"no envelope", "text/xml", "<Envelope/>"},
        {"entity expansion", "text/xml",
         "<!DOCTYPE s [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>" + env + "<m:IsPositive" + ns +
             "><Value>&b;</Value></m:IsPositive>" + end},
        {"external entity", "text/xml",
         "<!DOCTYPE s [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + env + "<m:IsPositive" + ns +
             "><Value>&x;</Value></m:IsPositive>" + end},
        {"wrong namespace", "text/xml", env + "<m:IsPositive xmlns:m=\"urn:x\"><Value>1</Value></m:IsPositive>" + end},
        {"unknown operation", "text/xml", env + "<m:Format" + ns + "/>" + end},
        {"number out of range", "text/xml", env + "<m:IsPositive" + ns + "><Value>99999999999</Value></m:IsPositive>" + end},
        {"not a number", "text/xml", env + "<m:IsPositive" + ns + "><Value>1x</Value></m:IsPositive>" + end},
        {"bad base64", "text/xml", env + "<m:Exchange" + ns + "><Bytes>@@@</Bytes></m:Exchange>" + end},
        {"missing attachment", "text/xml",
         env + "<m:Attach" + ns + "><Uploads><Attachment>cid:nowhere</Attachment></Uploads></m:Attach>" + end},
        {"broken multipart", "multipart/related; boundary=\"b\"", "--b\r\nContent-ID: <x>\r\n\r\nno end"},
        {"multipart without boundary", "multipart/related", "--b\r\n\r\n<x/>\r\n--b--"},
        {"other media type", "application/json", "{}"},
        {"attributes by the ten thousand", "text/xml", env + "<m:IsPositive" + ns + manyAttributes(20000) +
                                                           "><Value>3</Value></m:IsPositive>" + end},
        {"elements past a hundred thousand", "text/xml",
         env + "<m:IsPositive" + ns + "><Value>3</Value>" + repeated("<x/>", 100001) + "</m:IsPositive>" + end},
    };
    for (const Case& c : cases) {
        httplib::Result r = raw.Post("/Toy", c.body, c.contentType.c_str());
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, 500) << c.what;
        EXPECT_NE(r->body.find("Fault"), std::string::npos) << c.what;
        EXPECT_EQ(r->body.find("root:"), std::string::npos) << c.what;
    }
    // A call with the attributes a peer may give, quoted values, comments and
    // CDATA holding any number of "=" among them, and ninety thousand elements
    // beside its part, is answered.
    const std::string equals(5000, '=');
    const std::string peers = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"" + manyAttributes(100) +
                              " note='a=b>c " + equals + "'><!-- " + equals + " --><s:Body><?pi " + equals + "?>";
    httplib::Result fine = raw.Post("/Toy", peers + "<m:IsPositive" + ns + "><Value><![CDATA[3]]><!--" + equals +
                                                "--></Value>" + repeated("<x/>", 90000) + "</m:IsPositive>" + end,
                                    "text/xml");
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->status, 200) << fine->body.substr(0, 300);
    EXPECT_NE(fine->body.find("true"), std::string::npos) << fine->body.substr(0, 300);
    httplib::Result missing = raw.Post("/NoService", "<x/>", "text/xml");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    // Still serving.
    Client toy(server.listener.baseUrl());
    ASSERT_EQ(toy.init, S_OK);
    EXPECT_EQ(toy.call("Fail", {Variant::ofI4(0)}), S_OK);
}

// Damaged copies of valid calls of the toy service (all but Slow, whose
// number is a wait) POSTed to the listener: each is answered, with the call's
// answer or with a fault carrying a failure, and the listener stays up.
TEST(SoapListenerInput, DamagedCallsAreAnsweredOrRefused)
{
    ToyServer server;
    httplib::Client raw("127.0.0.1", server.listener.port());
    std::vector<std::string> seeds;
    for (const std::string& seed : soapfuzz::messageSeeds(true, kToyNs))
        if (seed.find("<m:Slow ") == std::string::npos)
            seeds.push_back(seed);
    ASSERT_EQ(seeds.size(), 4u);
    for (long i = 0, n = soapfuzz::fuzzIterations(40); i < n; ++i) {
        std::mt19937 random(static_cast<std::uint32_t>(i));
        std::string input = seeds[static_cast<std::size_t>(i) % seeds.size()];
        soapfuzz::damage(input, random, soapfuzz::delimitersOf(input));
        std::string contentType(soapfuzz::MessageInput(input).contentType);
        std::erase_if(contentType, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
        httplib::Result r = raw.Post("/Toy", std::string(soapfuzz::MessageInput(input).body), contentType.c_str());
        ASSERT_TRUE(r) << "iteration " << i;
        detail::Message answer;
        ASSERT_EQ(detail::readMessage(r->get_header_value("Content-Type"), r->body, soapfuzz::ports().partsOf(), &answer),
                  S_OK)
            << "iteration " << i;
        EXPECT_EQ(answer.fault, r->status == 500) << "iteration " << i;
        EXPECT_TRUE(!answer.fault || FAILED(answer.faultCode)) << "iteration " << i;
    }
    Client toy(server.listener.baseUrl());
    ASSERT_EQ(toy.init, S_OK);
    EXPECT_EQ(toy.call("Fail", {Variant::ofI4(0)}), S_OK);
}

// Answers the client must refuse as bad responses.
TEST(SoapClientInput, MalformedResponsesAreRefusedCleanly)
{
    struct Case {
        const char* what;
        int status;
        std::string contentType;
        std::string body;
        HRESULT expected;
    };
    const std::string env = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
    const std::string end = "</s:Body></s:Envelope>";
    const std::vector<Case> cases = {
        {"garbage", 200, "text/xml", "garbage", SOAP_E_BADRESPONSE},
        {"html error page", 502, "text/html", "<html/>", SOAP_E_BADRESPONSE},
        {"500 without fault", 500, "text/xml", env + "<m:IsPositiveResponse xmlns:m=\"x\"/>" + end, SOAP_E_BADRESPONSE},
        {"answer of another operation", 200, "text/xml", env + "<m:FailResponse xmlns:m=\"x\"/>" + end,
         SOAP_E_BADRESPONSE},
        {"bad boolean", 200, "text/xml",
         env + "<m:IsPositiveResponse xmlns:m=\"x\"><Result>maybe</Result></m:IsPositiveResponse>" + end,
         SOAP_E_BADRESPONSE},
        {"DTD", 200, "text/xml", "<!DOCTYPE s []>" + env + "<m:IsPositiveResponse xmlns:m=\"x\"/>" + end,
         SOAP_E_BADRESPONSE},
        {"fault without code", 500, "text/xml", env + "<s:Fault><faultstring>no</faultstring></s:Fault>" + end, E_FAIL},
        {"fault claiming success", 500, "text/xml",
         env + "<s:Fault><detail><q:hresult xmlns:q=\"urn:qan:soap:fault\">0x00000000</q:hresult></detail></s:Fault>" +
             end,
         E_FAIL},
    };
    std::size_t index = 0;
    httplib::Server fake;
    const std::string wsdl = slurp(toyWsdl());
    fake.Get("/Toy.wsdl", [&](const httplib::Request&, httplib::Response& res) { res.set_content(wsdl, "text/xml"); });
    fake.Post("/Toy", [&](const httplib::Request&, httplib::Response& res) {
        if (index == cases.size()) {
            // Past the table: a sound answer with an attachment larger than
            // the client reads, made as it is sent and never held here.
            const std::string head = "--b\r\n\r\n" + env + "<m:IsPositiveResponse xmlns:m=\"x\"/>" + end +
                                     "\r\n--b\r\nContent-ID: <big>\r\n\r\n";
            const std::string tail = "\r\n--b--\r\n";
            const std::size_t total = head.size() + detail::kMaxAnswerBytes + tail.size();
            res.set_content_provider(
                total, "multipart/related; boundary=b",
                [head, tail, total](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    std::string block(std::min<std::size_t>(length, 1u << 20), ' ');
                    if (offset < head.size())
                        block.replace(0, head.size() - offset, head, offset);
                    if (offset + block.size() == total)
                        block.replace(block.size() - tail.size(), tail.size(), tail);
                    return sink.write(block.data(), block.size());
                });
            return;
        }
        const Case& c = cases[index];
        res.status = c.status;
        res.set_content(c.body, c.contentType.c_str());
    });
    // The client reads the answer too large slowly under the sanitizers on a
    // loaded machine: the fake must not give up sending it first (its own
    // default is 5 s), or the client sees a dropped connection instead.
    fake.set_write_timeout(std::chrono::seconds(120));
    const int port = fake.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { fake.listen_after_bind(); });
    while (!fake.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // The WSDL names localhost; the fake serves the same path there.
    std::string located = wsdl;
    located.replace(located.find("http://localhost/Toy"), 20, "http://127.0.0.1:" + std::to_string(port) + "/Toy");
    const fs::path wsdlFile = qantest::freshFolder() / "Toy.wsdl";
    std::ofstream(wsdlFile) << located;
    Client toy("http://127.0.0.1:" + std::to_string(port));
    ASSERT_EQ(toy.client->Init(Variant::ofText(wsdlFile.string()), Variant::ofText(""), Variant::ofText("Toy"),
                               Variant::ofText("ToySoapPort"), Variant::ofText(kToyNs)),
              S_OK);
    for (index = 0; index < cases.size(); ++index) {
        Variant result;
        EXPECT_EQ(toy.call("IsPositive", {Variant::ofI4(1)}, &result), cases[index].expected) << cases[index].what;
    }
    // The answer too large takes a while to stream under the sanitizers on a
    // loaded machine: a time-out would pass for the refusal it stands in for.
    toy.set("Timeout", Variant::ofI4(120000));
    EXPECT_EQ(toy.call("IsPositive", {Variant::ofI4(1)}), SOAP_E_BADRESPONSE) << "an answer too large";
    fake.stop();
    serving.join();
}

// A loopback listener for a test's own peer, and the toy WSDL in the folder
// naming it as the service's address; -1 when no port could be had.
int peerNamedByToyWsdl(const fs::path& folder, const std::string& scheme = "http")
{
    sockaddr_in address{};
    const int listening = qantest::loopbackListener(address, 4);
    if (listening < 0)
        return -1;
    std::string wsdl = slurp(toyWsdl());
    const std::string location = "http://localhost/Toy";
    wsdl.replace(wsdl.find(location), location.size(),
                 scheme + "://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/Toy");
    std::ofstream(folder / "Toy.wsdl") << wsdl;
    return listening;
}

// Whether a test peer has read the client's request whole: its head and as
// many bytes after it as the head's Content-Length says.
bool requestIsWhole(const std::string& request)
{
    const std::size_t end = request.find("\r\n\r\n");
    const std::size_t length = request.find("Content-Length: ");
    return end != std::string::npos && length != std::string::npos &&
           request.size() >= end + 4 + std::strtoull(request.c_str() + length + 16, nullptr, 10);
}

// Over TLS as over plain HTTP, a status line too long for the connection
// library's match fails the call as a bad answer, and the process goes on.
TEST(SoapClientInput, AStatusLinePastItsBoundFailsTheCallOverTls)
{
    const fs::path folder = qantest::freshFolder("tls-head");
    const std::string cert = (folder / "cert.pem").string(), key = (folder / "key.pem").string();
    const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                             "-subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" +
                             cert + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "openssl cannot make a certificate here";
    const int listening = peerNamedByToyWsdl(folder, "https");
    ASSERT_GE(listening, 0);
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    ASSERT_EQ(SSL_CTX_use_certificate_file(context.get(), cert.c_str(), SSL_FILETYPE_PEM), 1);
    ASSERT_EQ(SSL_CTX_use_PrivateKey_file(context.get(), key.c_str(), SSL_FILETYPE_PEM), 1);

    std::thread server([&] {
        const int peer = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return;
        SSL* tls = SSL_new(context.get());
        SSL_set_fd(tls, peer);
        std::string request;
        if (SSL_accept(tls) == 1) {
            // The request whole, then the answer.
            while (!requestIsWhole(request)) {
                char block[4096];
                const int n = SSL_read(tls, block, sizeof block);
                if (n <= 0)
                    break;
                request.append(block, static_cast<std::size_t>(n));
            }
            const std::string answer = "HTTP/1.1 200 " + std::string(30000, 's') + "\r\nContent-Length: 0\r\n\r\n";
            SSL_write(tls, answer.data(), static_cast<int>(answer.size()));
            SSL_shutdown(tls);
        }
        SSL_free(tls);
        ::close(peer);
    });
    Client toy(folder.string(), 10000, cert);
    EXPECT_EQ(toy.init, S_OK);
    EXPECT_EQ(toy.call("IsPositive", {Variant::ofI4(1)}), SOAP_E_BADRESPONSE);
    server.join();
    ::close(listening);
}

// A server whose answer's head never ends (one header line, header fields
// without end, a chunk's size line) is cut off a little past the bound of
// what the client takes in without handing any on: the call fails as a bad
// answer, where the connection library once held the head growing, at twice
// what the server sent, for as long as the server sent it. A sound server
// is then called as before.
TEST(SoapClientInput, AnAnswerHeadWithoutEndIsCutOffAtItsBound)
{
    struct Case {
        const char* what;
        std::string opening;
        std::string filler;   // sent again and again after the opening
    };
    const std::vector<Case> cases = {
        {"one header line", "HTTP/1.1 200 OK\r\nX-Line: ", std::string(64u << 10, 'a')},
        {"header fields", "HTTP/1.1 200 OK\r\n", repeated("X-Field: value\r\n", 4096)},
        {"a chunk's size line", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n10;",
         std::string(64u << 10, 'e')},
    };
    // Far more than the bound, and than a machine's memory would hold at the
    // rate the sanitizers' allocator grows it.
    constexpr std::uint64_t kServerSendsUpTo = 2ull << 30;
    constexpr std::uint64_t kSentBeforeTheCut = 64u << 20;   // the bound, the socket buffers and a look's delay

    const fs::path folder = qantest::freshFolder("endless");
    const int listening = peerNamedByToyWsdl(folder);
    ASSERT_GE(listening, 0);

    Client toy(folder.string(), 60000);
    ASSERT_EQ(toy.init, S_OK);
    for (const Case& c : cases) {
        std::uint64_t sent = 0;
        std::thread server([&] {
            const int peer = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                return;
            // The request first, whole, as a server reads it.
            std::string request;
            while (!requestIsWhole(request)) {
                char block[1u << 16];
                pollfd readable{peer, POLLIN, 0};
                const ssize_t n = ::poll(&readable, 1, 30000) > 0 ? ::recv(peer, block, sizeof block, 0) : -1;
                if (n <= 0) {
                    ::close(peer);
                    return;
                }
                request.append(block, static_cast<std::size_t>(n));
            }
            std::string out = c.opening;
            while (sent < kServerSendsUpTo) {
                // What the client sends is dropped; its end closes the exchange.
                char dropped[1u << 16];
                ssize_t got = 0;
                while ((got = ::recv(peer, dropped, sizeof dropped, MSG_DONTWAIT)) > 0) {
                }
                pollfd ready{peer, POLLIN | POLLOUT, 0};
                if (got == 0 || ::poll(&ready, 1, 30000) <= 0)
                    break;
                const ssize_t n = ::send(peer, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno == EAGAIN)
                    continue;
                if (n <= 0)
                    break;   // the client closed
                sent += static_cast<std::uint64_t>(n);
                out.erase(0, static_cast<std::size_t>(n));
                if (out.empty())
                    out = c.filler;
            }
            ::close(peer);
        });
        EXPECT_EQ(toy.call("IsPositive", {Variant::ofI4(1)}), SOAP_E_BADRESPONSE) << c.what;
        server.join();
        EXPECT_LT(sent, kSentBeforeTheCut) << c.what;
    }
    ::close(listening);

    ToyServer sound;
    Client again(sound.listener.baseUrl());
    ASSERT_EQ(again.init, S_OK);
    Variant result;
    EXPECT_EQ(again.call("IsPositive", {Variant::ofI4(1)}, &result), S_OK);
}

TEST(SoapDescription, AClientMadeAnewAsksOnlyWhetherTheKeptDescriptionStillHolds)
{
    std::mutex lock;
    std::string wsdl = slurp(toyWsdl());
    std::string tag = "\"one\"";
    int status = 200;
    int whole = 0;
    int unchanged = 0;
    httplib::Server fake;
    fake.set_keep_alive_timeout(1);   // the clients' connections, left open, do not hold up its stop
    fake.Get("/Toy.wsdl", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(lock);
        if (status != 200) {
            res.status = status;
            return;
        }
        res.set_header("ETag", tag);
        if (req.get_header_value("If-None-Match") == tag) {
            ++unchanged;
            res.status = 304;
            return;
        }
        ++whole;
        res.set_content(wsdl, "text/xml");
    });
    const int port = fake.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { fake.listen_after_bind(); });
    while (!fake.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    EXPECT_EQ(Client(base).init, S_OK);
    EXPECT_EQ(Client(base).init, S_OK);
    EXPECT_EQ(Client(base).init, S_OK);
    EXPECT_EQ(whole, 1);
    EXPECT_EQ(unchanged, 2);
    {
        // Another description under a new tag is read, not the one kept.
        std::lock_guard guard(lock);
        wsdl.replace(wsdl.find("ToySoapPort"), 11, "RenamedPort");
        tag = "\"two\"";
    }
    EXPECT_EQ(Client(base).init, SOAP_E_BADWSDL);
    EXPECT_EQ(whole, 2);
    {
        std::lock_guard guard(lock);
        wsdl = slurp(toyWsdl());
        tag = "\"three\"";
    }
    EXPECT_EQ(Client(base).init, S_OK);
    {
        // A server that no longer serves it fails the client, kept or not.
        std::lock_guard guard(lock);
        status = 404;
    }
    EXPECT_EQ(Client(base).init, SOAP_E_BADWSDL);
    EXPECT_EQ(whole, 3);
    fake.stop();
    serving.join();
}

TEST(SoapCall, AClientMadeAnewCallsOverTheConnectionAReleasedOneLeftOpen)
{
    // The fake server notes the port each request came from: one port is
    // one connection.
    std::mutex lock;
    std::vector<int> ports;
    const std::string wsdl = slurp(toyWsdl());
    httplib::Server fake;
    fake.set_keep_alive_timeout(1);
    fake.Get("/Toy.wsdl", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(lock);
        ports.push_back(req.remote_port);
        res.set_content(wsdl, "text/xml");
    });
    const int port = fake.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { fake.listen_after_bind(); });
    while (!fake.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const auto lastPort = [&] {
        std::lock_guard guard(lock);
        return ports.empty() ? -1 : ports.back();
    };

    EXPECT_EQ(Client(base).init, S_OK);
    const int first = lastPort();
    EXPECT_EQ(Client(base).init, S_OK);
    EXPECT_EQ(lastPort(), first) << "a client made anew reuses the connection left open";
    {
        // Two at once: the second has a connection of its own, and the
        // setting that differs (the time-out) keeps it from the first's.
        Client one(base);
        EXPECT_EQ(lastPort(), first);
        Client other(base, 7000);
        EXPECT_NE(lastPort(), first);
    }
    // The server closes a connection that idles: a client made after that
    // connects anew and is served.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    EXPECT_EQ(Client(base).init, S_OK);
    EXPECT_EQ(Client(base, 7000).init, S_OK);
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(ports.size(), 6u);
    }
    fake.stop();
    serving.join();
}

TEST(SoapDescription, TheListenerTagsItsDescriptionAndAnswersUnchangedWith304)
{
    ToyServer server;
    httplib::Client http("127.0.0.1", server.listener.port());
    const auto first = http.Get("/Toy.wsdl");
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200);
    const std::string tag = first->get_header_value("ETag");
    ASSERT_GE(tag.size(), 3u);
    EXPECT_EQ(tag.front(), '"');
    struct Case {
        std::string ifNoneMatch;
        int status;
    };
    for (const Case& c : std::vector<Case>{{tag, 304},
                                           {"W/" + tag, 304},
                                           {"\"other\", " + tag, 304},
                                           {"*", 304},
                                           {"\"other\"", 200},
                                           {tag.substr(0, tag.size() - 2) + "\"", 200}}) {
        const auto answer = http.Get("/Toy.wsdl", httplib::Headers{{"If-None-Match", c.ifNoneMatch}});
        ASSERT_TRUE(answer) << c.ifNoneMatch;
        EXPECT_EQ(answer->status, c.status) << c.ifNoneMatch;
        EXPECT_EQ(answer->get_header_value("ETag"), tag) << c.ifNoneMatch;
        EXPECT_EQ(answer->body.empty(), c.status == 304) << c.ifNoneMatch;
    }
    // The description names the address it was reached by: another name,
    // another text, another tag.
    const auto byName = http.Get("/Toy.wsdl", httplib::Headers{{"Host", "localhost:" + std::to_string(server.listener.port())}});
    ASSERT_TRUE(byName);
    EXPECT_NE(byName->get_header_value("ETag"), tag);
    EXPECT_NE(byName->body, first->body);
    EXPECT_NE(byName->body.find("http://localhost:"), std::string::npos);
    const auto again = http.Get("/Toy.wsdl");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get_header_value("ETag"), tag);
    EXPECT_EQ(again->body, first->body);

    // A second client, kept description and all, calls the service.
    EXPECT_EQ(Client(server.listener.baseUrl()).init, S_OK);
    Client second(server.listener.baseUrl());
    ASSERT_EQ(second.init, S_OK);
    Variant result;
    EXPECT_EQ(second.call("IsPositive", {Variant::ofI4(1)}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
}

TEST(SoapListenerSecurity, PlainHttpFromOtherHostsIsRefused)
{
    const std::string address = qantest::otherAddress();
    if (address.empty())
        GTEST_SKIP() << "no address other than loopback";
    SoapListenerOptions options;
    options.address = "0.0.0.0";
    ToyServer server(options);
    httplib::Client fromOutside(address, server.listener.port());
    httplib::Result r = fromOutside.Get("/Toy.wsdl");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    httplib::Client fromHere("127.0.0.1", server.listener.port());
    r = fromHere.Get("/Toy.wsdl");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

// A second listener cannot take a port that one serves on: it would be
// handed a share of the first one's requests.
TEST(SoapListenerSecurity, APortServedIsNotSharedWithASecondListener)
{
    ToyServer first;
    SoapListenerOptions options;
    options.port = first.listener.port();
    SoapListener second(options);
    EXPECT_EQ(second.start(), E_FAIL);
}

TEST(SoapListenerSecurity, ServesHttpsWithACertificate)
{
    const fs::path folder = qantest::freshFolder();
    const std::string cert = (folder / "cert.pem").string();
    const std::string key = (folder / "key.pem").string();
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
                                "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" + key + "' -out '" +
                                cert + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "openssl cannot make a certificate here";
    SoapListenerOptions options;
    options.certificateFile = cert;
    options.privateKeyFile = key;
    ToyServer server(options);
    ASSERT_TRUE(server.listener.baseUrl().starts_with("https://"));

    Client trusting(server.listener.baseUrl(), 5000, cert);
    ASSERT_EQ(trusting.init, S_OK);
    Variant result;
    EXPECT_EQ(trusting.call("IsPositive", {Variant::ofI4(-3)}, &result), S_OK);
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);
    // A file of some MiB goes there and back through TLS a block at a time.
    std::string contents(3u << 20, '\0');
    for (std::size_t i = 0; i < contents.size(); ++i)
        contents[i] = static_cast<char>((i * 31) ^ (i >> 11));
    const fs::path upload = folder / "upload.bin";
    std::ofstream(upload, std::ios::binary) << contents;
    Variant answer;
    LONG count = -1;
    ASSERT_EQ(trusting.attachFile(upload, &answer, &count), S_OK);
    ASSERT_EQ(answer.vt, VT_UNKNOWN);
    ISoapReceivedAttachments* received = nullptr;
    ASSERT_EQ(answer.punkVal->QueryInterface(IID_ISoapReceivedAttachments, reinterpret_cast<void**>(&received)), S_OK);
    ISoapReceivedAttachment* item = nullptr;
    ASSERT_EQ(received->get_Item(Variant::ofI4(0), &item), S_OK);
    Variant bytes;
    ASSERT_EQ(item->get_Contents(&bytes), S_OK);
    EXPECT_TRUE(bytesText(bytes.parray) == contents) << "the file came back changed";
    item->Release();
    received->Release();
    // Without trusting the certificate the server is not believed.
    Client untrusting(server.listener.baseUrl());
    EXPECT_EQ(untrusting.init, SOAP_E_CONNECT);
}

// ---- what one client can hold --------------------------------------------------------

// A client connection spoken to byte by byte.
class RawConnection {
public:
    explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // What arrives until the server closes or the time is up; closed() tells which.
    std::string receive(std::chrono::milliseconds within)
    {
        std::string text;
        const auto until = std::chrono::steady_clock::now() + within;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd wait{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
                return text;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closed_ = true;
                return text;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // What arrives until the text ends with the ending (or as receive).
    std::string receiveUntil(std::string_view ending, std::chrono::milliseconds within)
    {
        std::string text;
        const auto until = std::chrono::steady_clock::now() + within;
        while (!closed_ && text.find(ending) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd wait{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            closed_ = n <= 0;
            if (n > 0)
                text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }
    bool connected() const { return connected_; }
    bool closed() const { return closed_; }

private:
    int fd_;
    bool connected_ = false;
    bool closed_ = false;
};

std::string wsdlRequest(bool close)
{
    return std::string("GET /Toy.wsdl HTTP/1.1\r\nHost: 127.0.0.1\r\n") + (close ? "Connection: close\r\n" : "") + "\r\n";
}

// A whole GET of the WSDL on a new connection: the time until it is answered.
std::chrono::milliseconds timeToAnswer(int port, std::string* answer)
{
    const auto started = std::chrono::steady_clock::now();
    RawConnection c(port);
    c.send(wsdlRequest(true));
    *answer = c.receive(std::chrono::seconds(30));
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
}

// Damaged raw requests — heads, lengths and bodies — sent to the listener's
// own HTTP server: whatever comes back is an HTTP answer, every connection
// ends within the short limits set here, and the listener keeps serving.
TEST(SoapListenerInput, DamagedRawRequestsAreAnsweredOrClosed)
{
    SoapListenerOptions options;
    options.headerTimeoutMs = 300;
    options.bodyTimeoutMs = 300;
    options.idleTimeoutMs = 300;
    ToyServer server(options);
    std::vector<std::string> seeds = {
        wsdlRequest(true),
        "GET /Toy?wsdl HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
        wsdlRequest(false) + wsdlRequest(true),   // two requests in one send
    };
    for (const std::string& seed : soapfuzz::messageSeeds(true, kToyNs)) {
        if (seed.find("<m:Slow ") != std::string::npos)
            continue;
        const std::string_view contentType(seed.data(), seed.find('\n'));
        const std::string_view body = std::string_view(seed).substr(contentType.size() + 1);
        seeds.push_back("POST /Toy HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + std::string(contentType) +
                        "\r\nSOAPAction: \"x\"\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + std::string(body));
    }
    const std::vector<std::string> httpPieces = {
        "\r\n", "\n", "\r", " ", ":", "HTTP/1.0", "HTTP/2", "Content-Length: 0\r\n", "Content-Length: -1\r\n",
        "Content-Length: 18446744073709551616\r\n", "Content-Length: 5\r\nContent-Length: 6\r\n",
        "Transfer-Encoding: chunked\r\n", "Expect: 100-continue\r\n", "Connection: keep-alive\r\n",
        " folded\r\n", "X: " + std::string(20000, 'x') + "\r\n", "GET / HTTP/1.1\r\n\r\n", "%00", "?wsdl",
    };
    // A few connections at a time, each on a thread of its own as a lone
    // client would go: most inputs end only by a time-out, and one after
    // another those would add up.
    const auto oneConnection = [&](long i) {
        std::mt19937 random(static_cast<std::uint32_t>(i));
        std::string input = seeds[static_cast<std::size_t>(i) % seeds.size()];
        soapfuzz::damage(input, random, httpPieces);
        RawConnection connection(server.listener.port());
        EXPECT_TRUE(connection.connected()) << "iteration " << i;
        if (!connection.connected())
            return;
        connection.send(input);
        const std::string answer = connection.receive(std::chrono::seconds(5));
        EXPECT_TRUE(connection.closed()) << "iteration " << i << ": the connection ends";
        if (!answer.empty()) {
            EXPECT_EQ(answer.rfind("HTTP/1.1 ", 0), 0u) << "iteration " << i << ": " << answer.substr(0, 60);
            EXPECT_TRUE(answer.size() > 12 && std::isdigit(static_cast<unsigned char>(answer[9])) &&
                        std::isdigit(static_cast<unsigned char>(answer[10])) &&
                        std::isdigit(static_cast<unsigned char>(answer[11])))
                << "iteration " << i << ": " << answer.substr(0, 60);
        }
    };
    constexpr long kAtOnce = 8;
    for (long first = 0, n = soapfuzz::fuzzIterations(60); first < n; first += kAtOnce) {
        std::vector<std::thread> clients;
        for (long i = first; i < std::min(n, first + kAtOnce); ++i)
            clients.emplace_back(oneConnection, i);
        for (std::thread& c : clients)
            c.join();
    }
    Client toy(server.listener.baseUrl());
    ASSERT_EQ(toy.init, S_OK);
    EXPECT_EQ(toy.call("Fail", {Variant::ofI4(0)}), S_OK);
}

// Connections that send a body a byte at a time, and kept connections that
// send nothing, hold no worker: another client is answered while they are
// all still held (a listener whose workers they held would answer nobody
// while the trickle goes on).
TEST(SoapListenerLimits, SlowAndIdleConnectionsHoldNoWorker)
{
    SoapListenerOptions options;
    options.threads = 2;
    ToyServer server(options);
    const int port = server.listener.port();
    std::vector<std::unique_ptr<RawConnection>> slow, idle;
    for (int i = 0; i < 12; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port));
        slow.back()->send("POST /Toy HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: 1000\r\n\r\n<");
    }
    for (int i = 0; i < 8; ++i) {
        idle.push_back(std::make_unique<RawConnection>(port));
        if (i % 2 == 0) {   // half of them kept after a request, half never used
            idle.back()->send(wsdlRequest(false));
            ASSERT_NE(idle.back()->receiveUntil("</definitions>", std::chrono::seconds(10)).find("200 OK"), std::string::npos);
        }
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (auto& c : slow)
                c->send(" ");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string answer;
    timeToAnswer(port, &answer);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 100);
    Client toy(server.listener.baseUrl());
    ASSERT_EQ(toy.init, S_OK);
    Variant positive;
    EXPECT_EQ(toy.call("IsPositive", {Variant::ofI4(5)}, &positive), S_OK);
    done = true;
    trickle.join();
    for (auto& c : slow)
        EXPECT_FALSE(c->closed()) << "still held, and still no answer";
}

// A head that does not arrive in time and a body that stops are answered 408
// and closed; a kept connection without a new request is closed. Each is
// closed within moments of its last bytes, where the default time-outs (5 s
// idle, 10 s for a head, 30 s for a body) would keep it far longer.
TEST(SoapListenerLimits, SlowHeadsStalledBodiesAndIdleConnectionsAreClosed)
{
    SoapListenerOptions options;
    options.headerTimeoutMs = 400;
    options.bodyTimeoutMs = 400;
    options.idleTimeoutMs = 400;
    ToyServer server(options);
    struct Case {
        const char* what;
        std::vector<std::string> sends;   // 150 ms apart
        const char* answer;               // the start of what comes back before the close
    } cases[] = {
        {"head never finished", {"POST /Toy HTTP/1.1\r\nHost: x\r\n"}, "HTTP/1.1 408"},
        {"head a byte at a time", {"P", "O", "S", "T", " ", "/", "T", "o", "y", " "}, "HTTP/1.1 408"},
        {"body stops", {"POST /Toy HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc"}, "HTTP/1.1 408"},
        {"nothing sent", {}, "HTTP/1.1 408"},
        {"kept and idle", {wsdlRequest(false)}, "HTTP/1.1 200"},
    };
    for (const Case& c : cases) {
        RawConnection connection(server.listener.port());
        for (const std::string& bytes : c.sends) {
            connection.send(bytes);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        const auto lastSent = std::chrono::steady_clock::now();
        const std::string answer = connection.receive(std::chrono::seconds(30));
        const auto took = std::chrono::steady_clock::now() - lastSent;
        EXPECT_TRUE(connection.closed()) << c.what;
        EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << c.what << ": " << answer.substr(0, 60);
        EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << c.what << ": one answer only";
        EXPECT_LT(took, std::chrono::seconds(4)) << c.what;
    }
}

// A raw call of the toy's Slow on a kept connection.
std::string slowRequest(int milliseconds)
{
    const std::string body = std::string("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>") +
                             "<m:Slow xmlns:m=\"" + kToyNs + "\"><Milliseconds>" + std::to_string(milliseconds) +
                             "</Milliseconds></m:Slow></s:Body></s:Envelope>";
    return "POST /Toy HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Of the connections, those the listener has closed by now.
std::size_t closedOf(const std::vector<std::unique_ptr<RawConnection>>& connections)
{
    std::size_t closed = 0;
    for (const auto& c : connections) {
        c->receive(std::chrono::milliseconds(50));
        closed += c->closed();
    }
    return closed;
}

// Connections beyond the bound are answered 503 and closed while every place
// has a request running; once those are answered, the place one of their
// kept connections holds is taken again.
TEST(SoapListenerLimits, ConnectionsBeyondTheBoundAreAnswered503)
{
    SoapListenerOptions options;
    options.maxConnections = 4;
    ToyServer server(options);
    SlowCallsOfToy slow;
    ASSERT_TRUE(slow.running && slow.end);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawConnection>(server.listener.port()));
        held.back()->send(slowRequest(30000));
    }
    ASSERT_TRUE(slow.awaitRunning(4));
    std::string answer;
    timeToAnswer(server.listener.port(), &answer);
    EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer.substr(0, 60);
    slow.end();
    for (auto& c : held) {
        answer = c->receiveUntil("Envelope>\n", std::chrono::seconds(10));
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 60);
        EXPECT_FALSE(c->closed()) << "kept";
    }
    timeToAnswer(server.listener.port(), &answer);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 60);
    EXPECT_EQ(closedOf(held), 1u) << "the kept connection that waited longest made room";
}

// Every place taken by connections that hold it without a request running —
// accepted and silent ever since, or kept after an answer and sending
// nothing more — is no bar to a caller: one of them is closed to make room,
// again and again, however many the peer keeps opening. The connections
// held would keep their places for two minutes, far past the wait for an
// answer.
TEST(SoapListenerLimits, SilentAndKeptConnectionsAtTheBoundMakeRoomForACaller)
{
    SoapListenerOptions options;
    options.maxConnections = 8;
    options.headerTimeoutMs = 120000;
    options.idleTimeoutMs = 120000;
    ToyServer server(options);
    const int port = server.listener.port();
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept after an answer" : "silent since accepted");
        std::vector<std::unique_ptr<RawConnection>> held;
        for (int i = 0; i < 8; ++i) {
            held.push_back(std::make_unique<RawConnection>(port));
            if (kept) {
                held.back()->send(wsdlRequest(false));
                ASSERT_EQ(held.back()->receiveUntil("</definitions>", std::chrono::seconds(10)).rfind("HTTP/1.1 200", 0), 0u);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int caller = 0; caller < 3; ++caller) {
            std::string answer;
            timeToAnswer(port, &answer);
            EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << "caller " << caller << ": " << answer.substr(0, 60);
            // The peer opens another in the place freed.
            held.push_back(std::make_unique<RawConnection>(port));
        }
        EXPECT_GE(closedOf(held), 3u) << "the oldest made room";
    }
}

// 300 connections that send no more than one byte of a head every 2 s, more
// than the bound lets in: those the listener closes come back at once. A
// caller on a new connection is still answered, again and again: the slow
// senders that have sent the longest make room for it. The head time-out is
// made longer than the wait for an answer, so the caller is not let in by
// drips that time out.
TEST(SoapListenerLimits, DripConnectionsBeyondTheBoundLeaveRoomForACaller)
{
    SoapListenerOptions options;   // the bound a server has by default
    options.headerTimeoutMs = 120000;
    ToyServer server(options);
    const int port = server.listener.port();
    constexpr int kDrips = 300;
    const std::string head = "POST /Toy HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(200, 'd');
    struct Drip {
        std::unique_ptr<RawConnection> connection;
        std::size_t sent = 0;
    };
    std::vector<Drip> drips(kDrips);
    std::atomic<bool> done{false};
    std::atomic<int> reconnects{0};
    std::thread dripping([&] {
        for (int round = 0; !done; ++round) {
            const auto roundStart = std::chrono::steady_clock::now();
            for (int i = 0; i < kDrips && !done; ++i) {
                Drip& d = drips[static_cast<std::size_t>(i)];
                if (d.connection && !d.connection->receive(std::chrono::milliseconds(1)).empty())
                    d.connection.reset();   // answered (408, 503): it is closed
                if (d.connection && d.connection->closed())
                    d.connection.reset();
                if (!d.connection) {
                    d.connection = std::make_unique<RawConnection>(port);
                    d.sent = 0;
                    reconnects += round > 0;
                }
                if (d.connection->send(head.substr(d.sent % head.size(), 1)))
                    ++d.sent;
                else
                    d.connection.reset();
                // The round's sends spread over its 2 s.
                std::this_thread::sleep_until(roundStart + std::chrono::milliseconds(2000 * (i + 1) / kDrips));
            }
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));   // every drip has sent its first byte
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string answer;
        timeToAnswer(port, &answer);
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << "attempt " << attempt << ": " << answer.substr(0, 60);
        Client toy(server.listener.baseUrl());
        EXPECT_EQ(toy.init, S_OK) << "attempt " << attempt;
        if (toy.init != S_OK)
            continue;   // the drips are stopped below
        Variant positive;
        EXPECT_EQ(toy.call("IsPositive", {Variant::ofI4(5)}, &positive), S_OK) << "attempt " << attempt;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    done = true;
    dripping.join();
}

// A body that never pauses long but comes slower than the least rate is
// answered 408 while it is still being sent; one at the rate is read whole.
// The body time-out, the pause allowed, is a second: the slow sender is cut
// some 1.3 s in, well before its 3 s of sending end.
TEST(SoapListenerLimits, ABodySlowerThanTheLeastRateIsCut)
{
    SoapListenerOptions options;
    options.bodyTimeoutMs = 1000;
    options.minBodyBytesPerSecond = 100;
    ToyServer server(options);
    struct Sender {
        const char* what;
        int bytesPerSecond;
        bool cut;
    } senders[] = {{"at 20 bytes a second", 20, true}, {"at 400 bytes a second", 400, false}};
    for (const Sender& sender : senders) {
        constexpr int kSeconds = 3;
        const int length = sender.bytesPerSecond * kSeconds;
        RawConnection connection(server.listener.port());
        connection.send("POST /Toy HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\nContent-Length: " +
                        std::to_string(length) + "\r\n\r\n");
        // A twentieth of a second's bytes at a time, on the clock: a send
        // that came late is caught up at once, so the rate holds however
        // loaded the machine.
        const auto begun = std::chrono::steady_clock::now();
        std::string answer;
        int sent = 0;
        for (int step = 1; sent < length && answer.empty(); ++step) {
            connection.send(std::string(static_cast<std::size_t>(sender.bytesPerSecond / 20), ' '));
            sent += sender.bytesPerSecond / 20;
            const auto due = begun + std::chrono::milliseconds(50 * step);
            answer = connection.receive(std::max(std::chrono::milliseconds(1),
                std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now())));
        }
        if (answer.empty())
            answer = connection.receive(std::chrono::seconds(30));
        if (sender.cut) {
            EXPECT_EQ(answer.rfind("HTTP/1.1 408", 0), 0u) << sender.what << ": " << answer.substr(0, 60);
            EXPECT_LT(sent, length) << sender.what << ": cut while it was sent";
        } else {
            EXPECT_NE(answer.rfind("HTTP/1.1 408", 0), 0u) << sender.what << ": " << answer.substr(0, 60);
            EXPECT_FALSE(answer.empty()) << sender.what << ": answered once whole";
        }
    }
}

// An open operation (one called before a login) takes only a small body:
// refused before the body is read when its SOAPAction names it, and after
// reading when only its body does. Other operations take large bodies.
TEST(SoapListenerLimits, OpenOperationsTakeOnlySmallBodies)
{
    SoapListenerOptions options;
    options.openCallBytes = 4096;
    ToyServer server(options, {"IsPositive"});
    const std::string call = std::string("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>") +
                             "<m:IsPositive xmlns:m=\"" + kToyNs + "\"><Value>3</Value></m:IsPositive>" +
                             std::string(8000, ' ') + "</s:Body></s:Envelope>";
    struct Case {
        const char* what;
        std::string action;
        bool sendBody;
        const char* status;
    } cases[] = {
        {"named by its action", "\"http://qan.example/Toy/action/IsPositive\"", false, "HTTP/1.1 413"},
        {"named by its body only", "", true, "HTTP/1.1 413"},
        {"another action named", "\"http://qan.example/Toy/action/Exchange\"", true, "HTTP/1.1 413"},
    };
    for (const Case& c : cases) {
        RawConnection connection(server.listener.port());
        std::string head = "POST /Toy HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\nContent-Length: " +
                           std::to_string(call.size()) + "\r\n";
        if (!c.action.empty())
            head += "SOAPAction: " + c.action + "\r\n";
        connection.send(head + "\r\n");
        if (c.sendBody)
            connection.send(call);
        const std::string answer = connection.receive(std::chrono::seconds(5));
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.what << ": " << answer.substr(0, 60);
        EXPECT_TRUE(connection.closed()) << c.what;
    }
    Client toy(server.listener.baseUrl());
    ASSERT_EQ(toy.init, S_OK);
    Variant positive;
    EXPECT_EQ(toy.call("IsPositive", {Variant::ofI4(5)}, &positive), S_OK) << "a small call of it";
    Variant bytes = byteArrayVariant(std::vector<BYTE>(100000, 7));
    LONG number = 1;
    EXPECT_EQ(toy.call("Exchange", {byReference(VT_ARRAY | VT_UI1, &bytes.parray), byReference(VT_I4, &number),
                                    Variant::ofText("x"), Variant()}),
              S_OK)
        << "a large call of another operation";
}

// A request larger than the listener takes is refused from its head, with
// 413 naming the limit, before its body is read: what the peer still sends
// is read and dropped, so that the refusal reaches it (no reset), and the
// connection closes once the peer has closed.
TEST(SoapListenerLimits, ARequestTooLargeIsRefusedFromItsHeadAndTheRefusalReachesThePeer)
{
    SoapListenerOptions options;
    options.maxRequestBytes = 1u << 20;
    ToyServer server(options);
    RawConnection connection(server.listener.port());
    connection.send("POST /Toy HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\nSOAPAction: "
                    "\"http://qan.example/Toy/action/Exchange\"\r\nContent-Length: " +
                    std::to_string(300u << 20) + "\r\n\r\n");
    // Body bytes on their way when the refusal comes: they are taken and dropped.
    const std::string block(1u << 16, 'b');
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(connection.send(block)) << "block " << i << ": the listener reads on after refusing";
    const std::string answer = connection.receive(std::chrono::seconds(5));
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 200);
    EXPECT_NE(answer.find("X-Request-Limit: 1048576\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("at most 1048576 bytes"), std::string::npos) << answer;
    EXPECT_TRUE(connection.closed()) << "the listener shuts its side after the refusal";
}

// The client tells a request refused as too large apart from a server that
// cannot be reached, at once rather than after sending it whole, with the
// limit the server named and the request's size; files to be removed after
// sending stay, as they were not sent. A request within the limit goes on.
TEST(SoapClientLimits, ARequestRefusedAsTooLargeFailsWithTheLimit)
{
    SoapListenerOptions options;
    options.maxRequestBytes = 1u << 20;
    options.workingFolderRoot = (qantest::freshFolder() / "work").string();
    ToyServer server(options);
    Client toy(server.listener.baseUrl());
    ASSERT_EQ(toy.init, S_OK);

    const fs::path upload = qantest::freshFolder() / "survey.dwg";
    {
        std::ofstream out(upload, std::ios::binary);
        const std::string block(1u << 20, 's');
        for (int i = 0; i < 64; ++i)
            out << block;
    }
    ISoapSentAttachments* sent = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_SoapSentAttachments, nullptr, CLSCTX_INPROC_SERVER, IID_ISoapSentAttachments,
                               reinterpret_cast<void**>(&sent)),
              S_OK);
    ISoapFileAttachment* file = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_SoapFileAttachment, nullptr, CLSCTX_INPROC_SERVER, IID_ISoapFileAttachment,
                               reinterpret_cast<void**>(&file)),
              S_OK);
    Bstr path(bstrFromUtf8(upload.string()));
    file->put_FileName(path.get());
    file->put_DeleteAfterSending(VARIANT_TRUE);
    ASSERT_EQ(sent->Add(file), S_OK);
    file->Release();
    VARIANT uploads{};
    uploads.vt = VT_UNKNOWN;
    uploads.punkVal = sent;
    Variant answer;
    VARIANT answerRef{};
    answerRef.vt = VT_BYREF | VT_VARIANT;
    answerRef.pvarVal = &answer;
    LONG count = -1;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(toy.call("Attach", {uploads, answerRef, byReference(VT_I4, &count)}), SOAP_E_TOOLARGE);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    sent->Release();
    EXPECT_TRUE(fs::exists(upload)) << "not sent, so not removed";
    EXPECT_EQ(count, -1) << "the service was not called";

    Variant limit, size;
    Bstr limitName(bstrFromUtf8("RequestLimit")), sizeName(bstrFromUtf8("RequestBytes"));
    ASSERT_EQ(toy.client->get_ConnectorProperty(limitName.get(), &limit), S_OK);
    ASSERT_EQ(toy.client->get_ConnectorProperty(sizeName.get(), &size), S_OK);
    ASSERT_EQ(limit.vt, VT_UI8);
    EXPECT_EQ(limit.ullVal, 1u << 20);
    ASSERT_EQ(size.vt, VT_UI8);
    EXPECT_GT(size.ullVal, 64u << 20);

    // The next request, within the limit, is served on a new connection.
    Variant positive;
    EXPECT_EQ(toy.call("IsPositive", {Variant::ofI4(5)}, &positive), S_OK);
    ASSERT_EQ(toy.client->get_ConnectorProperty(limitName.get(), &limit), S_OK);
    EXPECT_EQ(limit.ullVal, 0u) << "of the last call";
}

// The process's peak resident memory in KiB, reset first when asked.
long peakResidentKiB(bool reset)
{
    if (reset)
        std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// A large body goes to a file and is read from it: the listener's memory
// does not grow with it.
TEST(SoapListenerLimits, ALargeBodyDoesNotGrowMemory)
{
    constexpr std::size_t kAttachment = 160u << 20;
    SoapListenerOptions options;
    options.workingFolderRoot = (qantest::freshFolder() / "work").string();
    ToyServer server(options);
    const std::string boundary = "qan-test-boundary";
    const std::string head = "--" + boundary + "\r\nContent-Type: text/xml\r\n\r\n" +
                             "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" +
                             "<m:IsPositive xmlns:m=\"" + kToyNs + "\"><Value>3</Value></m:IsPositive>" +
                             "</s:Body></s:Envelope>\r\n--" + boundary +
                             "\r\nContent-ID: <big>\r\n\r\n";
    const std::string tail = "\r\n--" + boundary + "--\r\n";
    const long before = peakResidentKiB(true);
    RawConnection connection(server.listener.port());
    connection.send("POST /Toy HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: multipart/related; boundary=" +
                    boundary + "\r\nContent-Length: " + std::to_string(head.size() + kAttachment + tail.size()) +
                    "\r\n\r\n" + head);
    const std::string block(1u << 16, 'b');
    for (std::size_t sent = 0; sent < kAttachment; sent += block.size())
        ASSERT_TRUE(connection.send(block));
    connection.send(tail);
    const std::string answer = connection.receive(std::chrono::seconds(60));
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
    EXPECT_NE(answer.find("true"), std::string::npos) << answer.substr(0, 400);
    const long after = peakResidentKiB(false);
    EXPECT_LT(after - before, 48 * 1024) << "KiB more at the peak, for a body of " << (kAttachment >> 20) << " MiB";
    server.listener.stop();
    EXPECT_TRUE(fs::is_empty(options.workingFolderRoot)) << "the request's working folder is removed";
}

// Bytes this process has read so far (from files, pipes and sockets).
std::uint64_t bytesReadByProcess()
{
    std::ifstream io("/proc/self/io");
    std::string line;
    while (std::getline(io, line))
        if (line.rfind("rchar:", 0) == 0)
            return std::strtoull(line.c_str() + 6, nullptr, 10);
    return 0;
}

// A body of many small parts that goes to a file is read from it about once:
// finding where each part ends reads on from the part, not a whole block of
// the file, so that a few megabytes of small parts cannot keep a worker
// reading for minutes. Headers longer than most are still read whole.
TEST(SoapListenerLimits, ABodyOfManySmallPartsIsReadAboutOnce)
{
    constexpr int kParts = 3000;
    SoapListenerOptions options;
    options.workingFolderRoot = (qantest::freshFolder() / "work").string();
    ToyServer server(options);
    const std::string boundary = "qan-test-boundary";
    std::string body = "--" + boundary + "\r\nContent-Type: text/xml\r\n\r\n" +
                       "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" +
                       "<m:IsPositive xmlns:m=\"" + kToyNs + "\"><Value>3</Value></m:IsPositive>" +
                       "</s:Body></s:Envelope>";
    const std::string content(2000, 'p');
    for (int i = 0; i < kParts; ++i)   // one part's headers longer than most
        body += "\r\n--" + boundary + "\r\nContent-ID: <part" + std::to_string(i) + ">\r\n" +
                (i == 1 ? "X-Note: " + std::string(4000, 'n') + "\r\n" : "") + "\r\n" + content;
    body += "\r\n--" + boundary + "--\r\n";
    ASSERT_GT(body.size(), options.memoryBodyBytes) << "the body goes to a file";
    const std::uint64_t before = bytesReadByProcess();
    RawConnection connection(server.listener.port());
    connection.send("POST /Toy HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: multipart/related; boundary=" +
                    boundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    const std::string answer = connection.receive(std::chrono::seconds(120));
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
    EXPECT_NE(answer.find("true"), std::string::npos) << answer.substr(0, 400);
    const std::uint64_t read = bytesReadByProcess() - before;
    EXPECT_LT(read, 8 * body.size()) << "bytes read for a body of " << body.size() << " bytes in " << kParts << " parts";
}

// The files under the folder, by name.
std::vector<std::string> filesUnder(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
        if (entry.is_regular_file(ec))
            names.push_back(entry.path().filename().string());
    return names;
}

// Waits until done() holds, at most the time given; whether it came to hold.
template <class Done>
bool waitFor(Done done, std::chrono::milliseconds within = std::chrono::seconds(20))
{
    const auto until = std::chrono::steady_clock::now() + within;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// An upload broken off while a large attachment is arriving into a file of
// its own leaves nothing behind, nor does one cut off by the body's time-out.
TEST(SoapListenerLimits, ABrokenUploadLeavesNoFileBehind)
{
    constexpr std::size_t kAttachment = 8u << 20;
    SoapListenerOptions options;
    options.workingFolderRoot = (qantest::freshFolder() / "work").string();
    options.bodyTimeoutMs = 300;
    ToyServer server(options);
    const std::string boundary = "qan-test-boundary";
    const std::string head = "--" + boundary + "\r\nContent-Type: text/xml\r\n\r\n" +
                             "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" +
                             "<m:IsPositive xmlns:m=\"" + kToyNs + "\"><Value>3</Value></m:IsPositive>" +
                             "</s:Body></s:Envelope>\r\n--" + boundary + "\r\nContent-ID: <big>\r\nContent-Length: " +
                             std::to_string(kAttachment) + "\r\n\r\n";
    const std::string tail = "\r\n--" + boundary + "--\r\n";
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed by the client" : "cut off by the listener");
        {
            RawConnection connection(server.listener.port());
            connection.send("POST /Toy HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/related; boundary=" + boundary +
                            "\r\nContent-Length: " + std::to_string(head.size() + kAttachment + tail.size()) +
                            "\r\n\r\n" + head + std::string(kAttachment / 2, 'b'));
            ASSERT_TRUE(waitFor([&] {
                const std::vector<std::string> names = filesUnder(options.workingFolderRoot);
                return std::find(names.begin(), names.end(), "body.1") != names.end();
            })) << "the attachment has a file of its own";
            if (!closed)
                connection.receive(std::chrono::seconds(20));   // until the listener closes
        }
        EXPECT_TRUE(waitFor([&] { return fs::is_empty(options.workingFolderRoot); }))
            << "left: " << ::testing::PrintToString(filesUnder(options.workingFolderRoot));
    }
}

// A large file goes from the client through the listener and the service
// and back again, a block at a time from file to socket and from socket to
// file: neither the client nor the listener holds it whole, and it arrives
// byte for byte.
TEST(SoapListenerLimits, ALargeFileTravelsBothWaysInBoundedMemory)
{
    constexpr std::size_t kSize = 64u << 20;
    SoapListenerOptions options;
    options.workingFolderRoot = (qantest::freshFolder() / "work").string();
    ToyServer server(options);
    Client toy(server.listener.baseUrl(), 120000);
    ASSERT_EQ(toy.init, S_OK);

    // Every block of the file differs from the others.
    const fs::path upload = qantest::freshFolder() / "large.bin";
    {
        std::ofstream out(upload, std::ios::binary);
        std::vector<std::uint32_t> block(1u << 16);
        for (std::size_t written = 0; written < kSize; written += block.size() * 4) {
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<std::uint32_t>((written / 4 + i) * 2654435761u);
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 4));
        }
    }
    Variant answer;
    LONG count = -1;
    const long before = peakResidentKiB(true);
    ASSERT_EQ(toy.attachFile(upload, &answer, &count), S_OK);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(answer.vt, VT_UNKNOWN);
    ISoapReceivedAttachments* received = nullptr;
    ASSERT_EQ(answer.punkVal->QueryInterface(IID_ISoapReceivedAttachments, reinterpret_cast<void**>(&received)), S_OK);
    ISoapReceivedAttachment* item = nullptr;
    ASSERT_EQ(received->get_Item(Variant::ofI4(0), &item), S_OK);
    // The client keeps the attachment in a file of its own, which the save
    // names (here over a file already there) rather than copies.
    const fs::path saved = qantest::freshFolder() / "saved.bin";
    std::ofstream(saved) << "an older file";
    Bstr target(bstrFromUtf8(saved.string()));
    EXPECT_EQ(item->SaveToFile(target.get(), VARIANT_TRUE), S_OK);
    struct stat savedStatus {};
    ASSERT_EQ(::stat(saved.c_str(), &savedStatus), 0);
    bool heldHere = false;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        struct stat open {};
        heldHere = heldHere || (::stat(fd.path().c_str(), &open) == 0 && open.st_ino == savedStatus.st_ino &&
                                open.st_dev == savedStatus.st_dev);
    }
    EXPECT_TRUE(heldHere) << "the saved file is the one the answer was received into";
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(savedStatus.st_mode & 0777, 0666 & ~mask) << "as a file made now";
    EXPECT_EQ(std::distance(fs::directory_iterator(saved.parent_path()), fs::directory_iterator()), 1)
        << "nothing left beside it";
    item->Release();
    received->Release();
    const long after = peakResidentKiB(false);
    EXPECT_LT(after - before, 24 * 1024) << "KiB more at the peak, for a file of " << (kSize >> 20) << " MiB";

    ASSERT_EQ(fs::file_size(saved), kSize);
    std::ifstream a(upload, std::ios::binary), b(saved, std::ios::binary);
    std::string blockA(1u << 20, '\0'), blockB(1u << 20, '\0');
    for (std::size_t at = 0; at < kSize; at += blockA.size()) {
        a.read(blockA.data(), static_cast<std::streamsize>(blockA.size()));
        b.read(blockB.data(), static_cast<std::streamsize>(blockB.size()));
        ASSERT_TRUE(blockA == blockB) << "the bytes differ in the MiB at " << (at >> 20);
    }
    // The service's copy goes once it is sent.
    const fs::path echoed = qantest::dataHome() / "toy-echo-0.bin";
    for (int i = 0; i < 3000 && fs::exists(echoed); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(echoed));
    server.listener.stop();
    EXPECT_TRUE(fs::is_empty(options.workingFolderRoot)) << "the request's working folder is removed";
}

// Over plain HTTP the client hands a file's bytes to the socket within the
// kernel where it can, else it reads and writes them; either way the
// request's body is the same bytes, framed alike, of exactly the length its
// head declares. A file that grows while it is sent goes as it was when the
// call was made; one that shrinks cuts the request short, never sent as
// whole.
TEST(SoapClientLimits, AFileGoesOutAsDeclaredByEitherPathOrTheRequestIsCut)
{
    constexpr std::size_t kSize = 20u << 20;
    const fs::path folder = qantest::freshFolder();
    std::string bytes(kSize, '\0');
    std::mt19937_64 random(5);
    for (std::size_t at = 0; at < kSize; at += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + at, &word, 8);
    }

    // A peer that takes one request: it reads the head and a little of the
    // body, lets the test change the file, then reads what follows.
    const int listening = peerNamedByToyWsdl(folder);
    ASSERT_GE(listening, 0);

    enum class Change { kNone, kGrows, kShrinks };
    struct Received {
        std::string head, body;
        std::uint64_t declared = 0;
        bool closedEarly = false, moreThanDeclared = false;
    };
    const auto receive = [&](const std::function<void()>& change) {
        Received got;
        const int c = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            return got;
        std::string in;
        char block[1u << 16];
        bool changed = false;
        for (;;) {
            pollfd ready{c, POLLIN, 0};
            if (::poll(&ready, 1, 20000) <= 0)
                break;
            const ssize_t n = ::recv(c, block, sizeof block, 0);
            if (n <= 0) {
                got.closedEarly = true;
                break;
            }
            in.append(block, static_cast<std::size_t>(n));
            const std::size_t end = in.find("\r\n\r\n");
            if (got.head.empty() && end != std::string::npos) {
                got.head = in.substr(0, end + 2);
                in.erase(0, end + 4);
                const std::size_t at = got.head.find("Content-Length: ");
                if (at != std::string::npos)
                    got.declared = std::strtoull(got.head.c_str() + at + 16, nullptr, 10);
            }
            if (!got.head.empty() && !changed && in.size() >= (64u << 10)) {
                change();
                changed = true;
            }
            if (!got.head.empty() && in.size() >= got.declared)
                break;
        }
        if (!got.closedEarly && in.size() == got.declared) {
            pollfd more{c, POLLIN, 0};
            char extra = 0;
            got.moreThanDeclared = ::poll(&more, 1, 200) > 0 && ::recv(c, &extra, 1, MSG_DONTWAIT) > 0;
            const std::string answer =
                "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        got.body = std::move(in);
        ::close(c);
        return got;
    };

    struct Case {
        const char* name;
        bool kernel;
        Change change;
    };
    std::optional<std::size_t> framed;   // the body's hash, its boundary replaced
    for (const Case& test : {Case{"by the kernel", true, Change::kNone}, Case{"read and written", false, Change::kNone},
                             Case{"by the kernel, the file grows", true, Change::kGrows},
                             Case{"read and written, the file grows", false, Change::kGrows},
                             Case{"by the kernel, the file shrinks", true, Change::kShrinks},
                             Case{"read and written, the file shrinks", false, Change::kShrinks}}) {
        SCOPED_TRACE(test.name);
        detail::clientSendsFilesByKernel = test.kernel;
        const fs::path upload = folder / "upload.bin";
        std::ofstream(upload, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(kSize));
        Client toy(folder.string(), 20000);   // the WSDL written above, naming the peer
        ASSERT_EQ(toy.init, S_OK);
        Received got;
        std::thread peer([&] {
            got = receive([&] {
                if (test.change == Change::kGrows)
                    std::ofstream(upload, std::ios::binary | std::ios::app) << std::string(1u << 20, 'x');
                else if (test.change == Change::kShrinks)
                    fs::resize_file(upload, 1u << 20);
            });
        });
        Variant answer;
        LONG count = -1;
        const HRESULT hr = toy.attachFile(upload, &answer, &count);
        peer.join();
        EXPECT_TRUE(FAILED(hr)) << "the peer gives no answer";

        std::size_t lengths = 0;
        for (std::size_t at = 0; (at = got.head.find("Content-Length:", at)) != std::string::npos; ++at)
            ++lengths;
        ASSERT_EQ(lengths, 1u) << got.head;
        if (test.change == Change::kShrinks) {
            EXPECT_TRUE(got.closedEarly) << "the request is cut short";
            EXPECT_LT(got.body.size(), got.declared);
            continue;
        }
        EXPECT_FALSE(got.closedEarly);
        EXPECT_FALSE(got.moreThanDeclared);
        ASSERT_EQ(got.body.size(), got.declared);
        const std::size_t at = got.body.find(bytes.substr(0, 64));
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(got.body.compare(at, kSize, bytes), 0) << "the file's bytes, as they were when sent";
        EXPECT_EQ(got.body.compare(at + kSize, 4, "\r\n--"), 0) << "the delimiter follows them";
        const std::size_t b = got.head.find("boundary=\"");
        ASSERT_NE(b, std::string::npos);
        const std::string boundary = got.head.substr(b + 10, got.head.find('"', b + 10) - b - 10);
        std::string body = std::move(got.body);
        for (std::size_t from = 0; (from = body.find(boundary, from)) != std::string::npos;)
            body.replace(from, boundary.size(), "BOUNDARY");
        const std::size_t hash = std::hash<std::string>()(body);
        if (!framed)
            framed = hash;
        EXPECT_EQ(hash, *framed) << "framed byte for byte as the first case";
    }
    detail::clientSendsFilesByKernel = true;
    ::close(listening);
}

// A large attachment goes from the socket into its file within the kernel
// where it can (plain HTTP), else it is read and written: either way the
// request's files hold the body sent, the attachment's own file exactly its
// bytes. A part that declares more than it holds is still read by its
// delimiter; a request that sends more or fewer bytes than it declares is
// refused, and nothing of it is left.
TEST(SoapListenerLimits, AnAttachmentArrivesWholeByEitherPathAndAWrongLengthLeavesNothing)
{
    constexpr std::size_t kAttachment = 20u << 20;
    std::string attachment(kAttachment, '\0');
    std::mt19937_64 random(11);
    for (std::size_t at = 0; at < kAttachment; at += 8) {
        const std::uint64_t word = random();
        std::memcpy(attachment.data() + at, &word, 8);
    }
    detail::Message message;
    message.operation = "Put";
    message.ns = kToyNs;
    detail::PartValue& data = message.parts.emplace_back();
    data.name = "Data";
    data.type = detail::PartType::kAttachments;
    data.attachments = {"small", attachment};
    const detail::HttpBody body = detail::writeMessage(message);
    const std::vector<detail::Part> parts = {{"Data", detail::PartType::kAttachments}};
    const detail::PartsOf partsOf = [&](std::string_view element) { return element == "Put" ? &parts : nullptr; };

    struct Case {
        const char* name;
        bool splice;
        long partLie;      // bytes the attachment's Content-Length adds to what it holds
        long requestLie;   // bytes the request's Content-Length adds to what is sent
    };
    for (const Case& test : {Case{"spliced", true, 0, 0}, Case{"read and written", false, 0, 0},
                             Case{"spliced, the part declares a byte more than it holds", true, 1, 0},
                             Case{"the request declares fewer bytes than it sends", true, 0, -1000},
                             Case{"the request declares more than it sends, and the sender closes", true, 0, 1000}}) {
        SCOPED_TRACE(test.name);
        std::string sent = body.bytes;
        const std::string declared = "Content-Length: " + std::to_string(kAttachment) + "\r\n";
        const std::size_t declaredAt = sent.find(declared);
        ASSERT_NE(declaredAt, std::string::npos);
        sent.replace(declaredAt, declared.size(), "Content-Length: " + std::to_string(kAttachment + test.partLie) + "\r\n");

        const fs::path spool = qantest::freshFolder() / "spool";
        detail::HttpLimits limits;
        limits.threads = 2;
        limits.bodyTimeoutMs = 2000;
        limits.spoolRoot = spool.string();
        limits.spliceBodies = test.splice;
        std::mutex seenLock;
        int requests = 0;
        bool read = false, bodyWhole = false, ownFile = false, attachmentWhole = false;
        detail::HttpServer server(
            limits,
            [&](const detail::HttpRequest& request, detail::HttpResponse& response) {
                std::string files;
                bool exact = false;
                for (const std::string& path : request.bodyFiles) {
                    std::ifstream in(path, std::ios::binary);
                    std::string bytes(static_cast<std::size_t>(fs::file_size(path)), '\0');
                    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                    exact = exact || bytes == attachment;
                    files += bytes;
                }
                detail::Message got;
                const bool ok = detail::readMessageFiles(request.header("Content-Type"), request.bodyFiles, false,
                                                         1u << 20, partsOf, &got) == S_OK;
                bool whole = false;
                if (ok && got.parts.size() == 1 && got.parts[0].attachmentSpans.size() == 2) {
                    std::string fromSpan;
                    whole = got.parts[0].elsewhere.body->forEachFile(
                                got.parts[0].attachmentSpans[1], [&](int fd, std::uint64_t at, std::uint64_t n) {
                                    std::string piece(static_cast<std::size_t>(n), '\0');
                                    const bool all = ::pread(fd, piece.data(), piece.size(), static_cast<off_t>(at)) ==
                                                     static_cast<ssize_t>(n);
                                    fromSpan += piece;
                                    return all;
                                }) &&
                            fromSpan == attachment;
                }
                const std::lock_guard<std::mutex> held(seenLock);
                ++requests;
                read = ok;
                bodyWhole = files == sent;
                ownFile = exact;
                attachmentWhole = whole;
                response.status = ok ? 200 : 400;
            },
            [](const detail::HttpRequest&) { return std::uint64_t{64} << 20; });
        ASSERT_EQ(server.bind("127.0.0.1", 0, "", ""), S_OK);
        server.start();
        {
            RawConnection connection(server.port());
            ASSERT_TRUE(connection.send("POST /Toy HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: " +
                                        body.contentType + "\r\nContent-Length: " +
                                        std::to_string(static_cast<long>(sent.size()) + test.requestLie) + "\r\n\r\n"));
            for (std::size_t at = 0; at < sent.size(); at += 1u << 16)
                ASSERT_TRUE(connection.send(std::string_view(sent).substr(at, 1u << 16)));
            if (test.requestLie <= 0)
                connection.receive(std::chrono::seconds(60));
        }
        const bool answered = waitFor([&] {
            const std::lock_guard<std::mutex> held(seenLock);
            return requests > 0;
        }, test.requestLie > 0 ? std::chrono::milliseconds(500) : std::chrono::milliseconds(20000));
        EXPECT_TRUE(waitFor([&] { return !fs::exists(spool) || fs::is_empty(spool); }))
            << "left: " << ::testing::PrintToString(filesUnder(spool));
        server.stop();
        const std::lock_guard<std::mutex> held(seenLock);
        if (test.requestLie > 0) {
            EXPECT_FALSE(answered) << "a body that never came whole is not served";
        } else if (test.requestLie < 0) {
            EXPECT_TRUE(answered);
            EXPECT_FALSE(read) << "the body ends inside the attachment";
        } else {
            ASSERT_TRUE(answered);
            EXPECT_TRUE(read && bodyWhole) << "the request's files hold the body byte for byte";
            EXPECT_TRUE(attachmentWhole) << "the attachment reads back byte for byte";
            EXPECT_EQ(ownFile, test.partLie == 0) << "a file of its own holding the attachment and nothing else";
        }
    }
}

// An answer made of pieces in memory and in a file reaches a peer that
// reads a little at a time whole and in order, the server going on from
// wherever the socket stopped taking bytes; the kept connection then serves
// the next request.
TEST(SoapListenerOutput, AnAnswerOfManyPiecesReachesASlowReaderWhole)
{
    const fs::path folder = qantest::freshFolder();
    auto patterned = [](std::size_t size, unsigned seed) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 31 + seed * 7 + (i >> 9)) & 0xFF);
        return bytes;
    };
    const std::string fromFile = patterned(700000, 9);
    {
        std::ofstream out(folder / "piece.bin", std::ios::binary);
        out << patterned(1000, 1) << fromFile << patterned(1000, 2);
    }
    // Memory, an empty piece, a large piece, a span of a file, and more
    // memory after it.
    const std::vector<std::string> inMemory = {patterned(100, 3), "", patterned(1500000, 4), patterned(7, 5),
                                               patterned(900000, 6)};
    const std::string expected = inMemory[0] + inMemory[1] + inMemory[2] + fromFile + inMemory[3] + inMemory[4];
    detail::HttpLimits limits;
    limits.threads = 2;
    limits.spoolRoot = (folder / "spool").string();
    detail::HttpServer server(
        limits,
        [&](const detail::HttpRequest&, detail::HttpResponse& response) {
            response.contentType = "application/octet-stream";
            for (std::size_t i = 0; i < inMemory.size(); ++i) {
                if (i == 3) {
                    detail::BodyPiece& span = response.streamed.pieces.emplace_back();
                    span.path = (folder / "piece.bin").string();
                    span.offset = 1000;
                    span.length = fromFile.size();
                }
                response.streamed.pieces.emplace_back().bytes = inMemory[i];
            }
        },
        [](const detail::HttpRequest&) { return std::uint64_t{0}; });
    ASSERT_EQ(server.bind("127.0.0.1", 0, "", ""), S_OK);
    server.start();

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.port()));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string pending;
    for (const bool last : {false, true}) {
        const std::string request = std::string("GET /any HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                                    (last ? "Connection: close\r\n" : "") + "\r\n";
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        std::size_t headEnd = std::string::npos;
        std::size_t wanted = std::string::npos;
        for (int reads = 0; wanted == std::string::npos || pending.size() < wanted; ++reads) {
            char buffer[1500];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            ASSERT_GT(n, 0) << "the answer ends early, after " << pending.size() << " bytes";
            pending.append(buffer, static_cast<std::size_t>(n));
            if (reads % 64 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));   // the server's socket fills up
            if (headEnd == std::string::npos && (headEnd = pending.find("\r\n\r\n")) != std::string::npos) {
                const std::string head = pending.substr(0, headEnd);
                ASSERT_EQ(head.rfind("HTTP/1.1 200 ", 0), 0u) << head;
                ASSERT_NE(head.find("Content-Length: " + std::to_string(expected.size()) + "\r\n"), std::string::npos)
                    << head;
                wanted = headEnd + 4 + expected.size();
            }
        }
        ASSERT_EQ(pending.size(), wanted) << "no byte beyond the answer";
        EXPECT_TRUE(pending.compare(headEnd + 4, expected.size(), expected) == 0)
            << "the body differs from the pieces sent, request " << (last ? 2 : 1);
        pending.clear();
    }
    char byte = 0;
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "the connection ends after the answer to a request asking so";
    ::close(fd);
    server.stop();
}

} // namespace
