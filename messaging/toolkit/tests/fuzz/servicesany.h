// messaging/toolkit/tests/fuzz/servicesany.h — any bytes as what a peer puts
// into the services' payloads: a conversation's create and accept data and
// its messages, the lookup exchanges' answers (and the request the server
// reads), and the directory browse channel's answers. Shared by the libFuzzer programs and the sanitized test
// that runs them over mutations.
#pragma once

#include "messaging/services/directory/dirbrowse.h"
#include "messaging/services/im/plynim.h"
#include "messaging/services/lookup/wdqlookup.h"
#include "messaging/toolkit/ozmindr.h"

namespace prly::test {

inline void readConversationAnything(const std::uint8_t* data, std::size_t size)
{
    const PLYNStream body(data, static_cast<std::int64_t>(size));
    ImMessage message;
    readImMessage(body, message);
    readImAcceptStatus(body);
    PLYNStream create(body);
    std::uint32_t marker = 0, type = 0;
    create.readLong(marker).readLong(type);
}

inline void readLookupAnything(const std::uint8_t* data, std::size_t size)
{
    const auto n = static_cast<std::uint32_t>(size);
    const OzmiOpaque body(n, data, true);
    std::uint32_t reqId = 0, code = 0, options = 0;
    std::vector<WdqResolveMatches> records;
    readResolveAnswer(body, reqId, code, records);
    {
        OzmiNdr r(n, data);
        std::vector<OzmiRcString> names;
        readResolveRequest(r, reqId, names, options);
    }
    {
        OzmiNdr r(n, data);
        WdqResolveMatches longForm;
        longForm.readLong(r);
        WdqResolveInfo user;
        user.readUser(r);
    }
    struct Content : DirGroupContentBaseChannel {
        Content() : DirGroupContentBaseChannel(nullptr, kGroupContentService, 0, 5, 0) {}
        void contentReceived(std::uint32_t, const OzmiRcString&, const GroupContentEntries& e) override
        {
            count = e.count + e.records.length();
        }
        std::uint32_t count = 0;
    } content;
    content.readAnswer(body);
}

// The browse channel's answers of every type, as a channel accepted with
// protocol version 4 and with 5 reads them; every entry is read to the end.
inline void readDirectoryAnything(const std::uint8_t* data, std::size_t size)
{
    struct Browse : DirBrowseChannel {
        Browse() : DirBrowseChannel(nullptr) {}
        static void drain(DirEntriesBuf& entries)
        {
            std::unique_ptr<DirEntry> e;
            while (entries.next(e))
                e.reset();
            entries.rewind();
            while (entries.next(e))
                e.reset();
        }
        void opened() override {}
        void directoriesReceived(std::uint32_t, const std::vector<DirAddressBook>& books) override
        {
            count += static_cast<std::uint32_t>(books.size());
        }
        void directoriesFailed(std::uint32_t, std::uint32_t) override {}
        void directoryOpened(std::uint32_t, std::uint32_t, std::uint32_t, std::uint16_t) override {}
        void directoryOpenFailed(std::uint32_t, std::uint32_t) override {}
        void entriesReceived(std::uint32_t, std::uint32_t, DirEntriesBuf& entries, bool, bool) override
        {
            drain(entries);
        }
        void entriesFailed(std::uint32_t, std::uint32_t) override {}
        void contentReceived(std::uint32_t, const OzmiRcString&, const GroupContentEntries& e) override
        {
            DirEntriesBuf entries(e);
            drain(entries);
        }
        void channelClosed(std::uint32_t) override {}
        std::uint32_t count = 0;
    };
    const OzmiOpaque body(static_cast<std::uint32_t>(size), data, true);
    for (std::uint32_t version : {4u, 5u}) {
        Browse browse;
        browse.created(OzmiOpaque(), WdqkLoginInfo(), version);
        for (std::uint16_t type = 0; type <= kDirQueryGroup; ++type)
            browse.received(type, body);
    }
}

} // namespace prly::test
