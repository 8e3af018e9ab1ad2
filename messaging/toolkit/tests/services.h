// messaging/toolkit/tests/services.h — a registry whose services talk over a
// recorded connection the test plays the server's part on: it reads what
// went out and feeds the server's messages in, and a thread-safe log of
// what the listeners heard.
#pragma once

#include "messaging/services/core/plynevent.h"
#include "messaging/toolkit/tests/session.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <utility>

namespace prly::test {

// Lines written on the dispatcher thread, read on the test's.
class Heard {
public:
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back(line);
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return std::exchange(lines_, {});
    }
    std::size_t size()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_.size();
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

inline std::string narrow(const std::u16string& s) { return OzmiRcString(s).c_str(); }

inline OzmiOpaque opaqueOf(const std::string& s)
{
    return OzmiOpaque(static_cast<std::uint32_t>(s.size()), s.data(), true);
}

// The connection and its loop go after the registry, whose parts post
// their last work to that loop.
struct ServiceWire {
    ExrmCommMngr manager;
    Wired wire{manager};
    ComponentRegistry registry{u"VyxPrly"};

    ServiceWire() { registry.start(); }
    ~ServiceWire() { settle(); }

    // Runs the connection's loop and the dispatcher until both are quiet.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            registry.getDispatcher()->waitIdle(std::chrono::milliseconds(2000));
            manager.pump(0);
        }
    }
    bool until(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            manager.pump(2);
            registry.getDispatcher()->waitIdle(std::chrono::milliseconds(200));
        }
        return true;
    }
    // What went out of one message type, oldest first, taken off the record.
    std::vector<Recorded> takeSent(std::uint16_t type)
    {
        std::vector<Recorded> out, kept;
        for (Recorded& r : wire.sent())
            (r.message().type() == type ? out : kept).push_back(std::move(r));
        wire.sent() = std::move(kept);
        return out;
    }
    // The next channel this side creates; false when none came.
    bool awaitCreate(CreateChannelBody& body, std::uint32_t& chId)
    {
        std::vector<Recorded> made;
        if (!until([&] {
                auto more = takeSent(kMsgCreateChannel);
                made.insert(made.end(), more.begin(), more.end());
                return !made.empty();
            }))
            return false;
        WdqkMsg m = made.front().message();
        if (!WdqkMsgCreateCnl::read(m, body))
            return false;
        chId = body.newChId;
        for (std::size_t i = 1; i < made.size(); ++i)
            wire.sent().push_back(made[i]);
        return true;
    }
    // The bodies sent on a channel, waiting for at least n.
    std::vector<SendOnChannelBody> awaitSends(std::uint32_t chId, std::size_t n = 1, int timeoutMs = 5000)
    {
        std::vector<SendOnChannelBody> bodies;
        until(
            [&] {
                for (Recorded& r : takeSent(kMsgSendOnChannel)) {
                    WdqkMsg m = r.message();
                    SendOnChannelBody b;
                    if (m.chId() == chId && WdqkMsgSendOnCnl::read(m, b))
                        bodies.push_back(b);
                }
                return bodies.size() >= n;
            },
            timeoutMs);
        return bodies;
    }
    // The reasons of DESTROY_CHANNEL messages sent for a channel so far.
    std::vector<std::uint32_t> destroysOf(std::uint32_t chId)
    {
        settle();
        std::vector<std::uint32_t> reasons;
        for (Recorded& r : takeSent(kMsgDestroyChannel)) {
            WdqkMsg m = r.message();
            DestroyChannelBody b;
            if (m.chId() == chId && WdqkMsgDestroyCnl::read(m, b))
                reasons.push_back(b.reason);
        }
        return reasons;
    }

    // The server's side of it.
    void acceptIn(std::uint32_t chId, std::uint32_t svc, std::uint32_t pr, std::uint32_t version,
                  const OzmiOpaque& data = OzmiOpaque(), const WdqkLoginInfo* peer = nullptr)
    {
        EncData plain;
        AcceptChannelBody body;
        body.svcType = svc;
        body.prType = pr;
        body.prVersion = version;
        body.data = data;
        if (peer) {
            body.hasLoginInfo = true;
            body.login = *peer;
        }
        body.encryption = &plain;
        wire.receive(bytesOf(WdqkMsgAcceptCnl(chId, body)));
    }
    void sendIn(std::uint32_t chId, std::uint16_t msgType, const OzmiOpaque& data)
    {
        SendOnChannelBody body;
        body.msgType = msgType;
        body.data = data;
        wire.receive(bytesOf(WdqkMsgSendOnCnl(chId, body)));
    }
    void destroyIn(std::uint32_t chId, std::uint32_t reason)
    {
        DestroyChannelBody body;
        body.reason = reason;
        wire.receive(bytesOf(WdqkMsgDestroyCnl(chId, body)));
    }
    // A peer's CREATE_CHANNEL offered to this side.
    void createIn(std::uint32_t chId, std::uint32_t svc, std::uint32_t pr, std::uint32_t version,
                  const OzmiOpaque& data, const WdqkLoginInfo& peer)
    {
        EncData plain;
        CreateChannelBody body;
        body.newChId = chId;
        body.peer = WdqkId{peer.loginId, peer.community};
        body.svcType = svc;
        body.prType = pr;
        body.prVersion = version;
        body.data = data;
        body.hasLoginInfo = true;
        body.login = peer;
        body.encryption = &plain;
        wire.receive(bytesOf(WdqkMsgCreateCnl(0, body)));
    }
};

inline WdqkLoginInfo peerLogin(const char* user)
{
    WdqkLoginInfo l;
    l.loginId = (std::string("@L ") + user).c_str();
    l.userId = user;
    l.userName = user;
    l.community = "main";
    l.loginType = kLoginUserClient;
    return l;
}

} // namespace prly::test
