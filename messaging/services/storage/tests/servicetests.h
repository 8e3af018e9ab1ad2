// messaging/services/storage/tests/servicetests.h — what the storage and
// awareness tests share: a registry whose services use a logged-in connection
// that records what it sends (this thread runs it), what went out as short
// lines, the server's side of a channel, and the toolkit's trace log.
#pragma once

#include "messaging/services/core/plynevent.h"
#include "messaging/toolkit/ozmindr.h"
#include "messaging/toolkit/ozmirt.h"
#include "messaging/toolkit/tests/services.h"
#include "messaging/toolkit/tests/session.h"
#include "messaging/toolkit/tests/support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace prly::test {

inline std::string writtenHex(const OzmiNdr& w) { return hex(w.data(), w.offset()); }

inline std::string traceLog()
{
    std::ifstream in(programFolder() + "logs/QanPrly.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct StoreWire {
    ~StoreWire() { registry.stop(); }
    // The dispatcher and this thread's work, until both are quiet.
    void settle()
    {
        using namespace std::chrono_literals;
        for (int i = 0; i < 3; ++i) {
            registry.getDispatcher()->waitIdle(30s);
            manager.pump(0);
        }
        registry.getDispatcher()->waitIdle(30s);
    }
    // What went out since the last look: "create S/P/V", "TYPE hex" for a
    // channel message, "destroy REASON", "otm S TYPE", else "message TYPE".
    std::vector<std::string> sent()
    {
        std::vector<std::string> out;
        for (; seen < wire.sent().size(); ++seen) {
            WdqkMsg m = wire.sent()[seen].message();
            if (m.type() == kMsgCreateChannel) {
                CreateChannelBody b;
                EXPECT_TRUE(WdqkMsgCreateCnl::read(m, b));
                channel = b.newChId;
                out.push_back(format("create %x/%x/%x", b.svcType, b.prType, b.prVersion));
            } else if (m.type() == kMsgSendOnChannel) {
                SendOnChannelBody b;
                EXPECT_TRUE(WdqkMsgSendOnCnl::read(m, b));
                out.push_back(format("%u %s", b.msgType, hex(b.data.data(), b.data.length()).c_str()));
            } else if (m.type() == kMsgDestroyChannel) {
                DestroyChannelBody b;
                EXPECT_TRUE(WdqkMsgDestroyCnl::read(m, b));
                out.push_back(format("destroy %x", b.reason));
            } else if (m.type() == kMsgSendTo) {
                SendToBody b;
                EXPECT_TRUE(WdqkMsgSendTo::read(m, b));
                out.push_back(format("otm %x %x", b.svcType, b.msgType));
            } else {
                out.push_back(format("message %u", m.type()));
            }
        }
        return out;
    }
    // The server accepts the channel last opened.
    void accept(std::uint32_t svcType, std::uint32_t prType, std::uint32_t version, const OzmiOpaque& data = {})
    {
        AcceptChannelBody body;
        body.svcType = svcType;
        body.prType = prType;
        body.prVersion = version;
        body.data = data;
        body.hasLoginInfo = true;
        body.login.userId = "host";
        body.login.community = "main";
        ASSERT_TRUE(wire.receive(bytesOf(WdqkMsgAcceptCnl(channel, body))));
        settle();
    }
    void serverSends(std::uint16_t type, const void* bytes, std::size_t n)
    {
        SendOnChannelBody body;
        body.msgType = type;
        body.data = OzmiOpaque(static_cast<std::uint32_t>(n), bytes, true);
        ASSERT_TRUE(wire.receive(bytesOf(WdqkMsgSendOnCnl(channel, body))));
        settle();
    }

    ExrmCommMngr manager;
    Wired wire{manager};
    ComponentRegistry registry{u"VyxPrly"};   // its services go before the connection they use
    std::size_t seen = 0;
    std::uint32_t channel = 0;
};

} // namespace prly::test
