// client/messages/tests/community.h — the community server stand-in for the
// message views' tests: started once per test program on a free loopback
// port with its own data home and the users alice, bob and notices (password
// kPassword), and a messenger of this process logged in as one of them that
// writes down what it receives.
#pragma once

#include "messaging/messenger/vyxprly.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/connpoint.h"
#include "platform/module.h"
#include "platform/safearray.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace msgtest {

inline constexpr const char* kPassword = "wonder land";

class Community {
public:
    // The first call starts the server and later calls share it until the program ends, so
    // whatever one test leaves on the server is still there for the next.
    static Community& get()
    {
        static Community server;
        return server;
    }
    std::uint16_t port() const { return port_; }
    const std::string& output() { return child_->output(); }

private:
    Community()
    {
        home_ = qantest::freshFolder("community");
        // The users are added before the server starts, in the same home. The text ends in a blank
        // because the program's path follows it directly. The home path and kPassword stand
        // between single quotes in a shell command, so neither may contain one.
        const std::string environment = "QAN_HOME='" + home_.string() + "' QAN_PASSWORD_HASH_COST=minimal ";
        for (const char* user : {"alice", "bob", "notices"})
            qantest::commandOutput("printf '%s\\n' '" + std::string(kPassword) + "' | " + environment +
                                   QAN_COMMUNITY_PROGRAM + " --add-user " + user);
        child_ = std::make_unique<qantest::Child>(
            std::vector<std::string>{QAN_COMMUNITY_PROGRAM, "--port", "0"},
            std::vector<std::string>{"QAN_HOME=" + home_.string(), "QAN_PASSWORD_HASH_COST=minimal",
                                     "ASAN_OPTIONS=detect_leaks=0"});
        const std::string port = child_->waitFor("listening on 127\\.0\\.0\\.1:(\\d+)", 60);
        port_ = port.empty() ? 0 : static_cast<std::uint16_t>(std::stoi(port));
        // The messenger's class, for this process and the senders it starts.
        plat::registerModuleClasses({"QanPrly"});
    }
    std::filesystem::path home_;
    std::unique_ptr<qantest::Child> child_;
    std::uint16_t port_ = 0;
};

// The message sender's settings file in the data home: it logs in as
// "notices" to the community server on port; more lines follow. Its path.
inline std::filesystem::path writeSenderSettings(const std::filesystem::path& home, std::uint16_t port,
                                                 const std::string& more = {}, const std::string& password = kPassword)
{
    // An earlier file is replaced, and binary mode keeps the \r\n as written. more lands inside
    // [Control], so lines for another section have to bring their own header.
    const std::filesystem::path file = home / "QANMSGTO.INI";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << "[Control]\r\nProfile=notices\r\nPassword=" << password << "\r\nServer=127.0.0.1:" << port << "\r\n" << more;
    return file;
}

// A received message as the messenger raised it.
struct Heard {
    LONG componentId = 0, code = 0;
    SHORT msgType = 0, msgSubType = 0, priority = 0;
    std::string text;
    // One inner vector per reference, with field 1 at index 0.
    std::vector<std::vector<std::string>> references;   // fields 1 to 9 of each
};

class Receiver final : public prly::MessengerEventSink {
public:
    HRESULT Invoke(DISPID id, REFIID, plat::LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override
    {
        // Held for the whole call because take() empties heard under the same lock. The two flags
        // are atomic since Listener reads them without it.
        std::lock_guard<std::mutex> hold(lock);
        if (id == prly::kOnSessionActive)
            active = true;
        if (id == prly::kOnSessionInactive)
            inactive = true;
        if (id != prly::kOnMessageReceived || !p || p->cArgs != 10)
            return S_OK;
        // Argument i of the event lies at a[9 - i], so the text, argument 7, is a[2]. Arguments 0,
        // 1 and 8 are not kept.
        const VARIANT* a = p->rgvarg;   // last first
        Heard h;
        h.componentId = a[7].lVal;
        h.msgType = a[6].iVal;
        h.msgSubType = a[5].iVal;
        h.priority = a[4].iVal;
        h.code = a[3].lVal;
        h.text = plat::bstrToUtf8(a[2].bstrVal);
        if (a[0].vt == (VT_ARRAY | VT_VARIANT) && a[0].parray) {
            LONG columns = 0;
            plat::SafeArrayGetUBound(a[0].parray, 2, &columns);
            // The second dimension counts the references and the first their fields, both from 1.
            // A field that is no string becomes "?", so that the fields after it keep their
            // places.
            for (LONG j = 1; j <= columns; ++j) {
                std::vector<std::string> fields;
                for (LONG k = 1; k <= 9; ++k) {
                    plat::Variant v;
                    const LONG at[2] = {k, j};
                    plat::SafeArrayGetElement(a[0].parray, at, &v);
                    fields.push_back(v.vt == VT_BSTR ? plat::bstrToUtf8(v.bstrVal) : "?");
                }
                h.references.push_back(fields);
            }
        }
        heard.push_back(h);
        return S_OK;
    }
    std::mutex lock;
    std::vector<Heard> heard;
    // Both only ever go from false to true, so one Receiver can follow one session and not a
    // second login.
    std::atomic<bool> active{false}, inactive{false};
};

// A messenger of this process logged in as user, receiving both formats;
// to the community server of this program, or to the one on port.
class Listener {
public:
    explicit Listener(const char* user, std::uint16_t port = 0)
    {
        // Port 0 means the program's own Community, whose constructor also registers the
        // messenger's class. For another port that constructor may not have run, so the class is
        // registered here.
        if (port == 0)
            port = Community::get().port();
        else
            plat::registerModuleClasses({"QanPrly"});
        EXPECT_EQ(plat::CoCreateInstance(prly::CLSID_VyxMessenger, nullptr, plat::CLSCTX_INPROC_SERVER,
                                         prly::IID_IVyxMessenger, reinterpret_cast<void**>(&m)),
                  S_OK);
        // A failed creation has already failed the test; the destructor makes the same check and
        // then releases nothing.
        if (!m)
            return;
        receiver = new Receiver();
        // The Listener's own reference, which the destructor gives back last.
        receiver->AddRef();
        plat::IConnectionPointContainer* container = nullptr;
        m->QueryInterface(plat::IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
        container->FindConnectionPoint(prly::DIID__IVyxMessengerEvents, &point);
        container->Release();
        // Has to come before StartSession, or the session event that the wait below needs could be
        // missed.
        point->Advise(receiver, &cookie);
        m->SetProxy(0, static_cast<SHORT>(port), nullptr, 0, 0, nullptr, nullptr);
        plat::Bstr name = plat::Bstr::fromUtf8(user), secret = plat::Bstr::fromUtf8(kPassword),
                   host = plat::Bstr::fromUtf8("127.0.0.1");
        m->put_Login(name.get());
        m->put_Password(secret.get());
        m->put_Server(host.get());
        m->StartSession();
        // The wait ends on either event, so a refused login does not use up the full 30 seconds;
        // active then decides whether the check passes.
        EXPECT_TRUE(pumpUntil([&] { return receiver->active || receiver->inactive; }, 30000) && receiver->active)
            << user << " could not log in";
        m->SetReceiveFormat(prly::vyxQDefaultReceiving, prly::vyxFormatPLYNConnect, VARIANT_TRUE);
        m->SetReceiveFormat(prly::vyxQDefaultReceiving, prly::vyxFormatVYX, VARIANT_TRUE);
    }
    ~Listener()
    {
        if (!m)
            return;
        // The sink stays connected until the end of the session is heard or 10 seconds have
        // passed, since after Unadvise the event would no longer arrive. The receiver is released
        // after the messenger that calls it.
        m->EndSession();
        pumpUntil([&] { return receiver->inactive.load(); }, 10000);
        point->Unadvise(cookie);
        point->Release();
        m->Release();
        receiver->Release();
    }
    bool pumpUntil(const std::function<bool()>& done, int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done() && std::chrono::steady_clock::now() < end)
            pump()(m, 20);
        // Asked once more, so a condition that the last pump fulfilled still counts when the time
        // is up.
        return done();
    }
    static decltype(&vyxprly_messengerPump) pump()
    {
        // Loaded once and kept, so the module lookup is not repeated on every turn of pumpUntil.
        static const auto function = QAN_MODULE_FUNCTION(plat::loadModule(prly::kMessengerModule), vyxprly_messengerPump);
        return function;
    }
    std::vector<Heard> take()
    {
        std::lock_guard<std::mutex> hold(receiver->lock);
        // Leaves the list empty, so the next call returns only messages heard after this one.
        return std::exchange(receiver->heard, {});
    }

    prly::IVyxMessenger* m = nullptr;
    Receiver* receiver = nullptr;
    plat::IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
};

} // namespace msgtest
