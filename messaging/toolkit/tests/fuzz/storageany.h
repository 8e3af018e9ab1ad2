// messaging/toolkit/tests/fuzz/storageany.h — any bytes as what the server
// sends the storage and awareness services: every storage channel message
// and the storage update, and every buddy-list message reaching a client
// that watches a user, a group and a server. Shared by the libFuzzer program
// and the sanitized test that runs it over mutations.
#pragma once

#include "messaging/services/awareness/blclient.h"
#include "messaging/services/storage/wdqstor.h"

namespace prly::test {

inline void readServicesAnything(const std::uint8_t* data, std::size_t size)
{
    const OzmiOpaque bytes(static_cast<std::uint32_t>(size), data, false);
    WdqkCnlMgr channels;
    {
        WdqStorageCnl storage(&channels);
        for (std::uint16_t type : {4, 5, 6, 7, 8, 10, 11})
            storage.receivedOnChannel(type, bytes, false);
        WdqkOtmMngr otms;
        WdqStorageClientOtm updates(&otms);
        updates.received(kStorageUpdated, bytes, 0, WdqkId{}, 0);
    }
    BlClient client(BlId(kBlUser, "alice", "main"));
    BlSession* list = new BlSession(client, BlSession::WatchList);
    client.addItem(kBlUser, "bob", "main", list);
    client.addItem(kBlGroup, "team", "main", list);
    client.addItem(kBlServer, "host", "main", list);
    list->start();
    BlChannel channel(&channels, &client);
    channel.created(bytes, WdqkLoginInfo(), kBlVersion);
    for (std::uint16_t type : {204, 500, 501, 502, 503, 601, 602, 603, 606, 608, 609})
        channel.received(type, bytes);
}

} // namespace prly::test
