// messaging/messenger/tests/messenger.h — a messenger made through its class
// factory with a sink that writes down every event as a line, and the
// event's last VARIANT argument kept for a closer look.
#pragma once

#include "messaging/messenger/messenger.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/comref.h"
#include "platform/safearray.h"
#include "platform/tests/counted_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

QAN_EXPORT_C HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object);

namespace prly::test {

// The lines of several sinks in the order they were heard, under one lock;
// each sink holds it, so a late event never writes into a log that is gone.
class SharedLog {
public:
    void add(std::string line)
    {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back(std::move(line));
    }
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// "3 0,5,7,1,0,2,300,Build done,<time>,-": the dispatch id, then the
// arguments in the event's order (texts as they are, booleans -1 or 0, an
// empty VARIANT "-", an array "[rows x columns]").
class EventSink : public plattest::CountedObject {
public:
    explicit EventSink(std::string name = {}, std::shared_ptr<SharedLog> shared = nullptr)
        : name_(std::move(name)), shared_(std::move(shared))
    {
    }
    HRESULT Invoke(DISPID id, REFIID, plat::LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        std::string line = std::to_string(id) + " ";
        plat::Variant last;
        for (UINT i = params->cArgs; i-- > 0;) {
            const VARIANT& v = params->rgvarg[i];
            line += describe(v);
            if (i)
                line += ",";
            else
                plat::VariantCopy(&last, &v);
        }
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back(line);
        if (shared_)
            shared_->add(name_ + " " + line);
        lastArgument_ = std::move(last);
        if (std::this_thread::get_id() != home_)
            ++elsewhere_;
        return S_OK;
    }
    // How many events reached this sink off the thread that made it.
    int callsElsewhere()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return elsewhere_;
    }
    static std::string describe(const VARIANT& v)
    {
        switch (v.vt) {
        case VT_EMPTY:
            return "-";
        case VT_I2:
            return std::to_string(v.iVal);
        case VT_I4:
            return std::to_string(v.lVal);
        case VT_BOOL:
            return std::to_string(v.boolVal);
        case VT_BSTR:
            return plat::bstrToUtf8(v.bstrVal);
        default:
            if ((v.vt & VT_ARRAY) && v.parray) {
                LONG l1 = 0, u1 = -1, l2 = 0, u2 = -1;
                plat::SafeArrayGetLBound(v.parray, 1, &l1);
                plat::SafeArrayGetUBound(v.parray, 1, &u1);
                if (plat::SafeArrayGetDim(v.parray) == 1)
                    return "[" + std::to_string(u1 - l1 + 1) + "]";
                plat::SafeArrayGetLBound(v.parray, 2, &l2);
                plat::SafeArrayGetUBound(v.parray, 2, &u2);
                return "[" + std::to_string(u1 - l1 + 1) + " x " + std::to_string(u2 - l2 + 1) + "]";
            }
            return "?";
        }
    }
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return std::exchange(lines_, {});
    }
    // The first line that starts so, or "".
    std::string find(const std::string& start)
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const std::string& l : lines_)
            if (l.rfind(start, 0) == 0)
                return l;
        return {};
    }
    // The last event's last argument, handed over.
    plat::Variant lastArgument()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return std::move(lastArgument_);
    }

private:
    std::string name_;
    std::shared_ptr<SharedLog> shared_;
    const std::thread::id home_ = std::this_thread::get_id();
    int elsewhere_ = 0;
    std::mutex lock_;
    std::vector<std::string> lines_;
    plat::Variant lastArgument_;
};

inline std::string text(const VARIANT& array, LONG row, LONG column)
{
    const LONG at[2] = {row, column};
    plat::Variant element;
    if (FAILED(plat::SafeArrayGetElement(array.parray, at, &element)))
        return "(none)";
    return EventSink::describe(element);
}

// A messenger from the class factory, with one sink advised.
class TestMessenger {
public:
    TestMessenger()
    {
        plat::ComRef<IClassFactory> factory;
        EXPECT_EQ(DllGetClassObject(&CLSID_VyxMessenger, &plat::IID_IClassFactory, factory.out()), S_OK);
        if (factory.p) {
            EXPECT_EQ(factory->CreateInstance(nullptr, IID_IVyxMessenger, reinterpret_cast<void**>(&m)), S_OK);
        }
        sink = new EventSink();
        advise(sink);
    }
    ~TestMessenger()
    {
        if (m)
            m->Release();
        sink->Release();
    }
    TestMessenger(const TestMessenger&) = delete;
    TestMessenger& operator=(const TestMessenger&) = delete;

    DWORD advise(IUnknown* s)
    {
        plat::ComRef<plat::IConnectionPointContainer> container;
        EXPECT_EQ(m->QueryInterface(plat::IID_IConnectionPointContainer, container.out()), S_OK);
        plat::ComRef<plat::IConnectionPoint> point;
        EXPECT_EQ(container->FindConnectionPoint(DIID__IVyxMessengerEvents, &point.p), S_OK);
        DWORD cookie = 0;
        EXPECT_EQ(point->Advise(s, &cookie), S_OK);
        return cookie;
    }
    messenger::CVyxMessenger& inner() { return *static_cast<messenger::CVyxMessenger*>(m); }
    // Runs the session's loop until a line starting so was heard.
    bool await(const std::string& start, int timeoutMs = 30000)
    {
        return inner().loop()->runUntil([&] { return !sink->find(start).empty(); }, timeoutMs);
    }
    bool login(const char* user, std::uint16_t port, const char* password = "wonder land")
    {
        EXPECT_EQ(m->SetProxy(0, static_cast<SHORT>(port), nullptr, 0, 0, nullptr, nullptr), S_OK);
        plat::Bstr name = plat::Bstr::fromUtf8(user), secret = plat::Bstr::fromUtf8(password),
                   host = plat::Bstr::fromUtf8("127.0.0.1");
        m->put_Login(name.get());
        m->put_Password(secret.get());
        m->put_Server(host.get());
        EXPECT_EQ(m->StartSession(), S_OK);
        return inner().loop()->runUntil([&] { return !sink->find("1 ").empty() || !sink->find("2 ").empty(); },
                                        30000) &&
               !sink->find("1 ").empty();
    }
    bool logout()
    {
        sink->take();
        EXPECT_EQ(m->EndSession(), S_OK);
        return await("2 ");
    }

    IVyxMessenger* m = nullptr;
    EventSink* sink = nullptr;
};

} // namespace prly::test
