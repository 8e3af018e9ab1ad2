// messaging/toolkit/tests/fuzz/sessionany.h — any bytes as what the server
// passes on to a logged-in session: a one-time message reaching the OTM
// manager's handlers and pending requests, a channel request voted on and
// reaching a channel manager, or any other session message. Shared by the
// libFuzzer program and the sanitized test that runs it over mutations.
#pragma once

#include "messaging/services/channels/wdqkcnl.h"
#include "messaging/toolkit/tests/session.h"

namespace prly::test {

namespace fuzzsession {

struct Handler : WdqkOtm {
    using WdqkOtm::WdqkOtm;
    std::uint32_t received(std::uint16_t type, const OzmiOpaque& data, std::uint32_t, const WdqkId&,
                           std::uint32_t) override
    {
        // Reads the body a storage update would carry: a count and keys.
        OzmiNdr r(data.length(), data.data());
        std::uint32_t n = 0;
        if (!r.getLong(n, true))
            return kCnlNotHandled;
        for (std::uint32_t i = 0; i < n && r.remaining() >= 4; ++i)
            r.getLong(n, true);
        return type == 0x8003 ? 0u : static_cast<std::uint32_t>(kCnlNotHandled);
    }
};

} // namespace fuzzsession

// One session reads the input and its loop runs what the reading posted.
inline void readSessionOnce(ExrmCommMngr& manager, const std::uint8_t* data, std::size_t size)
{
    Wired wire(manager);
    wire.listenToChannels();
    PLYNCnlManager channels(&wire);
    PLYNOtmManager otm(nullptr, &wire, 0);
    fuzzsession::Handler storage(&otm, 0x80000026, 0x80000022, 0, WdqkId{}, 2);
    otm.registerHandler(&storage);
    storage.setRequestId(10);
    storage.send(1, OzmiOpaque(), true, 30);   // a request waiting for its reply
    Voter voter(static_cast<std::int32_t>(size % 3 == 0 ? 0 : size % 3 == 1 ? 43 : 35),
                static_cast<std::uint16_t>(size & 1 ? 0x9000 : 0x2000));
    wire.addChannelListener(&voter);

    const auto n = static_cast<std::uint32_t>(size);
    wire.processMessage(n, data);
    // The same bytes as the body of a one-time message and of a channel request.
    for (std::uint16_t type : {kMsgSendTo, kMsgCreateChannel, kMsgSendToDenied}) {
        WdqkMsg framed(type, 0);
        framed.putBytes(data, n);
        wire.processMessage(framed.offset(), framed.data());
    }
    // What the managers posted while reading runs as the session's loop runs it.
    manager.pump(0);
    wire.removeChannelListener(&voter);
}

inline void readSessionAnything(const std::uint8_t* data, std::size_t size)
{
    static ExrmCommMngr manager;
    readSessionOnce(manager, data, size);
    // Ending the session posts the deletion of its protocol to the loop: run
    // it now, or every input leaves its session's recorder behind.
    manager.pump(0);
}

} // namespace prly::test
