// messaging/toolkit/tests/fuzz/fuzzany.h — any bytes through the readers of
// what a peer sends: NDR records and lists, wire messages of every type, and
// the settings file. Shared by the libFuzzer programs and the sanitized test
// that runs them over mutations.
#pragma once

#include "messaging/toolkit/ozmictl.h"
#include "messaging/toolkit/wdqkmsg.h"

#include <cstdio>

namespace prly::test {

inline void readNdrAnything(const std::uint8_t* data, std::size_t size)
{
    const auto n = static_cast<std::uint32_t>(size);
    {
        OzmiNdr r(n, data);
        WdqkUserList list;
        list.unmarshal(r);
        WdqkPrivacyList privacy;
        privacy.unmarshal(r);
        UserStatus status;
        status.unmarshal(r);
        OzmiLongArray values;
        values.unmarshal(r);
        OzmiStrList strings(false);
        strings.unmarshal(r);
    }
    {
        OzmiNdr r(n, data);
        for (int depth = 0; depth < 4 && r.enterBlock(); ++depth) {
            WdqkId id;
            id.unmarshal(r);
            OzmiOpaque block;
            block.unmarshal(r, false);
        }
        r.leaveBlocks(2);
        WdqkItem item;
        item.unmarshal(r);
    }
    {
        // The encryption data of a channel, negotiated from what arrived.
        OzmiNdr r(n, data);
        EncChannel channel;
        channel.creatorId = OzmiRcString("@L 1 2");
        channel.acceptorId = OzmiRcString("@L 3 4");
        if (channel.enc.unmarshal(r)) {
            std::uint16_t wanted = static_cast<std::uint16_t>(size & 1 ? 0x1000 : 0x2000);
            EncMngr::instance().answerOffer(wanted, channel);
        }
    }
}

inline void readMessageAnything(const std::uint8_t* data, std::size_t size)
{
    const auto n = static_cast<std::uint32_t>(size);
    examineReceived(n, data);
    WdqkMsg m(n, data);
    HandshakeBody handshake;
    WdqkMsgHandshake::read(m, handshake);
    LoginBody login;
    WdqkMsgLogin::read(m, login);
    RedirectChannelBody redirect;
    WdqkMsgRedirectCnl::read(m, redirect);
    // Every body reader over the same body, whatever the header says.
    auto any = [&](auto body) {
        WdqkMsg again(n, data);
        if (!again.valid())
            return;
        again.toBody();
        body.read(again);
    };
    any(HandshakeAckBody{});
    any(LoginAckBody{});
    any(CreateChannelBody{});
    any(AcceptChannelBody{});
    any(SendToBody{});
    any(SendToDeniedBody{});
    any(SetPrivacyListBody{});
    any(MulticastBody{});
    any(MultiSendBody{});
    any(QueryCommunitiesBody{});
    any(EncryptChannelBody{});
}

inline void readSettingsAnything(const std::uint8_t* data, std::size_t size)
{
    if (std::FILE* f = std::fopen(settingsPath().c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    OzmiControlUshort port("WDQS_PORT", 1533, "Connectivity");
    OzmiControlInt interval("WDQ_DH_KEY_GENERATION_INTERVAL", 10, "Config");
    OzmiControlString path("PLYN_TRACE_PATH", "trace", "Config");
    OzmiDebug category("WDQK_DEBUG", "WDQK");
    category.print("%u %d %s", port.value(), interval.value(), path.value());
    std::remove(settingsPath().c_str());
}

} // namespace prly::test
