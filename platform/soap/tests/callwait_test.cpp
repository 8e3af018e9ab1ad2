// platform/soap/tests/callwait_test.cpp — a call of a thread that waits with
// a waiter: the waiter is asked while the call runs and sees how far it has
// come, abandoning the call ends it at once, a second call on the same
// object meanwhile is refused, and connecting keeps to its own time-out.

#include "platform/callwait.h"
#include "platform/soap/soap.h"
#include "platform/soap/tests/toy_service.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/module.h"
#include "platform/utf16.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace plat;
using namespace plat::soap;

namespace {

constexpr const char* kToyNamespace = "http://qan.example/Toy/message/";

// The toy service and a client of it.
struct WaitingToy {
    SoapListener listener{SoapListenerOptions{}};
    ISoapClient* client = nullptr;

    WaitingToy()
    {
        qantest::registerComServer("QanSoapToyService");
        qantest::registerComServer("QanPlatformSoap");
        SoapServiceRegistration toy;
        toy.name = "Toy";
        toy.wsdlFile = std::string(QAN_SOAP_TEST_DATA) + "/Toy.wsdl";
        toy.port = "ToySoapPort";
        toy.serviceClass = soaptest::CLSID_ToyService;
        toy.methodOrder["Attach"] = {"Downloads", "Uploads", "Count"};
        EXPECT_EQ(listener.addService(toy), S_OK);
        EXPECT_EQ(listener.start(), S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_SoapClient, nullptr, CLSCTX_INPROC_SERVER, IID_ISoapClient,
                                   reinterpret_cast<void**>(&client)),
                  S_OK);
        EXPECT_EQ(client->Init(Variant::ofText(listener.baseUrl() + "/Toy.wsdl"), Variant::ofText(""),
                               Variant::ofText("Toy"), Variant::ofText("ToySoapPort"), Variant::ofText(kToyNamespace)),
                  S_OK);
    }
    ~WaitingToy()
    {
        setCallWaiter(nullptr, nullptr);
        if (client)
            client->Release();
        // An abandoned call still runs in the listener, whose stop waits for it.
        if (const ModuleHandle toyModule = loadModule("QanSoapToyService")) {
            if (auto end = QAN_MODULE_FUNCTION(toyModule, soaptoy_endSlowCalls))
                end();
            unloadModule(toyModule);
        }
    }
    HRESULT slow(LONG milliseconds)
    {
        std::u16string name = toUtf16("Slow");
        LPOLESTR names[] = {name.data()};
        DISPID id = DISPID_UNKNOWN;
        if (const HRESULT hr = client->GetIDsOfNames(GUID_NULL, names, 1, 0x400, &id); FAILED(hr))
            return hr;
        Variant argument = Variant::ofI4(milliseconds);
        DISPPARAMS params{&argument, nullptr, 1, 0};
        return client->Invoke(id, GUID_NULL, 0x400, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }
};

// What the waiter saw, and when it abandons the call.
struct Watch {
    WaitingToy* toy = nullptr;
    std::vector<CallProgress::Phase> phases;
    DWORD abandonAfterMs = 0xFFFFFFFF;
    HRESULT nested = S_OK;
    bool callNested = false;

    static bool wait(const CallProgress& p, void* context)
    {
        auto* self = static_cast<Watch*>(context);
        self->phases.push_back(p.phase);
        if (self->callNested && p.phase == CallProgress::kWaiting) {
            self->callNested = false;
            self->nested = self->toy->slow(0);
        }
        return p.elapsedMs < self->abandonAfterMs;
    }
};

} // namespace

TEST(CallWaiter, IsAskedWhileTheCallRunsAndRefusesASecondCallOnTheObject)
{
    WaitingToy toy;
    Watch watch;
    watch.toy = &toy;
    watch.callNested = true;
    setCallWaiter(&Watch::wait, &watch);
    EXPECT_EQ(toy.slow(400), S_OK);
    ASSERT_GE(watch.phases.size(), 3u);
    EXPECT_EQ(watch.phases.front(), CallProgress::kStarted);
    EXPECT_EQ(watch.phases.back(), CallProgress::kEnded);
    EXPECT_EQ(std::count(watch.phases.begin(), watch.phases.end(), CallProgress::kEnded), 1);
    EXPECT_GE(std::count(watch.phases.begin(), watch.phases.end(), CallProgress::kWaiting), 2);
    EXPECT_EQ(watch.nested, SOAP_E_BUSY) << "a call while the object waits shares its connection";

    // Without a waiter the call runs as before; the object is free again.
    setCallWaiter(nullptr, nullptr);
    EXPECT_EQ(toy.slow(0), S_OK);
}

TEST(CallWaiter, AnAbandonedCallEndsAtOnceAndTheNextOneGoesThrough)
{
    WaitingToy toy;
    Watch watch;
    watch.abandonAfterMs = 200;
    setCallWaiter(&Watch::wait, &watch);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(toy.slow(60000), SOAP_E_CANCELLED);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "before the server answers";
    watch.abandonAfterMs = 0xFFFFFFFF;
    EXPECT_EQ(toy.slow(0), S_OK) << "a new connection after the cut one";
}

TEST(CallWaiter, ConnectTimeoutIsAPropertyBoundByTheTimeout)
{
    WaitingToy toy;
    auto property = [&](const char* name) {
        Bstr key(bstrFromUtf8(name));
        Variant value;
        EXPECT_EQ(toy.client->get_ConnectorProperty(key.get(), &value), S_OK);
        return value.lVal;
    };
    auto set = [&](const char* name, LONG ms) {
        Bstr key(bstrFromUtf8(name));
        EXPECT_EQ(toy.client->put_ConnectorProperty(key.get(), Variant::ofI4(ms)), S_OK);
    };
    set("Timeout", 60000);
    EXPECT_EQ(property("ConnectTimeout"), 60000) << "unset: the time-out of the exchange";
    set("ConnectTimeout", 5000);
    EXPECT_EQ(property("ConnectTimeout"), 5000);
    set("Timeout", 2000);
    EXPECT_EQ(property("ConnectTimeout"), 2000) << "never longer than the whole exchange";
    set("ConnectTimeout", 0);
    EXPECT_EQ(property("ConnectTimeout"), 2000);
}

// "Abandon" says when the waiter may still abandon a call: a call that may
// be abandoned only while its request is sent, or never, is waited for once
// the server has it (the server acts on it), and the waiter is told.
TEST(CallWaiter, ACallAbandonedOnlyWhileSendingIsWaitedForOnceSent)
{
    WaitingToy toy;
    struct NoAbandon {
        std::vector<bool> mayAbandon;
        static bool wait(const CallProgress& p, void* context)
        {
            static_cast<NoAbandon*>(context)->mayAbandon.push_back(p.mayAbandon);
            return p.elapsedMs < 200;
        }
    } watch;
    auto setAbandon = [&](LONG mode) {
        Bstr key(bstrFromUtf8("Abandon"));
        return toy.client->put_ConnectorProperty(key.get(), Variant::ofI4(mode));
    };
    setCallWaiter(&NoAbandon::wait, &watch);
    for (const LONG mode : {1, 0}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(setAbandon(mode), S_OK);
        watch.mayAbandon.clear();
        EXPECT_EQ(toy.slow(700), S_OK) << "answered, though the waiter wanted to abandon it";
        ASSERT_GE(watch.mayAbandon.size(), 3u);
        EXPECT_FALSE(watch.mayAbandon.back()) << "the waiter is told it cannot";
    }
    ASSERT_EQ(setAbandon(2), S_OK);
    EXPECT_EQ(toy.slow(1500), SOAP_E_CANCELLED) << "any time, as by default";
    EXPECT_EQ(setAbandon(3), E_INVALIDARG);
}
