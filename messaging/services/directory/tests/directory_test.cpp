// Directories and group content: the browse channel's bodies against an
// encoder written in Python from the message tables, its answers read field
// by field, the group fetch that reports once; a group's members through the
// lookup service's shared getter, with the one retry on the browse channel;
// the directory service and its directories against a server the test plays
// on a recorded connection.

#include "messaging/services/directory/dirbrowse.h"
#include "messaging/services/directory/plyndir.h"
#include "messaging/services/lookup/plyngroup.h"
#include "messaging/services/lookup/plynlookup.h"
#include "messaging/toolkit/ozmindr.h"
#include "messaging/toolkit/tests/services.h"
#include "messaging/toolkit/tests/support.h"

#include <gtest/gtest.h>

namespace directory_test {

using namespace prly;
using prly::test::format;
using prly::test::narrow;

OzmiOpaque bytes(const std::vector<std::uint8_t>& b) { return OzmiOpaque(static_cast<std::uint32_t>(b.size()), b.data(), true); }
OzmiOpaque written(const OzmiNdr& w) { return OzmiOpaque(w.offset(), w.data(), true); }
std::string hexOf(const OzmiNdr& w) { return prly::test::hex(w.data(), w.offset()); }
std::string hexOf(const OzmiOpaque& o) { return prly::test::hex(o.data(), o.length()); }

std::string encoded(const std::string& what)
{
    return prly::test::output(prly::test::python() + " " + std::string(QAN_PRLY_TEST_DATA) +
                              "/directory_encoder.py " + what);
}

std::string entriesText(DirEntriesBuf& entries)
{
    std::string out;
    std::unique_ptr<DirEntry> e;
    while (entries.next(e)) {
        out += format(" %u:%s/%s", e->kind, e->a.c_str(), e->b.c_str());
        if (e->kind == kDirUserKind)
            out += format("/%s/%s", static_cast<DirUserEntry&>(*e).c.c_str(), static_cast<DirUserEntry&>(*e).d.c_str());
        else
            out += format("/%s", static_cast<DirGroupEntry&>(*e).c.c_str());
    }
    return out;
}

// A browse channel that writes down what it is told.
struct Told : DirBrowseChannel {
    explicit Told(WdqkCnlMgr* manager = nullptr) : DirBrowseChannel(manager) {}
    void opened() override { heard.push_back(format("opened v%u", acceptedVersion())); }
    void directoriesReceived(std::uint32_t reqId, const std::vector<DirAddressBook>& books) override
    {
        std::string line = format("%u dirs", reqId);
        for (const DirAddressBook& b : books)
            line += format(" %s|%s|%s|%s", b.s1.c_str(), b.s2.c_str(), b.s3.c_str(), b.s4.c_str());
        heard.push_back(line);
    }
    void directoriesFailed(std::uint32_t reqId, std::uint32_t code) override
    {
        heard.push_back(format("%u dirs failed %x", reqId, code));
    }
    void directoryOpened(std::uint32_t reqId, std::uint32_t handle, std::uint32_t value, std::uint16_t page) override
    {
        heard.push_back(format("%u opened %u value %u page %u", reqId, handle, value, page));
    }
    void directoryOpenFailed(std::uint32_t reqId, std::uint32_t code) override
    {
        heard.push_back(format("%u open failed %x", reqId, code));
    }
    void entriesReceived(std::uint32_t reqId, std::uint32_t handle, DirEntriesBuf& e, bool bit1, bool bit2) override
    {
        heard.push_back(format("%u entries %u [%d%d] count %u", reqId, handle, bit1, bit2, e.count()) +
                        entriesText(e));
    }
    void entriesFailed(std::uint32_t reqId, std::uint32_t code) override
    {
        heard.push_back(format("%u entries failed %x", reqId, code));
    }
    void contentReceived(std::uint32_t reqId, const OzmiRcString& text, const GroupContentEntries& e) override
    {
        DirEntriesBuf reader(e);
        heard.push_back(format("%u content %s count %u", reqId, text.c_str(), e.count) + entriesText(reader));
    }
    void queryFailed(std::uint32_t reqId, std::uint32_t code, std::uint16_t, const OzmiRcString&) override
    {
        heard.push_back(format("%u content failed %x", reqId, code));
    }
    void channelClosed(std::uint32_t reason) override { heard.push_back(format("closed %x", reason)); }
    std::vector<std::string> heard;
};

TEST(DirectoryBodies, MatchAnEncoderWrittenFromTheMessageTables)
{
    // What this side writes is what the encoder writes.
    const DirAddressBook users{"users", "x", "y", "All users"};
    struct Request {
        const char* what;
        std::function<void(OzmiNdr&)> write;
    };
    const Request requests[] = {
        {"list-request", [](OzmiNdr& w) { writeQueryDirectories(w, 0x11223344); }},
        {"open-request", [&](OzmiNdr& w) { writeOpenDirectory(w, 9, users); }},
        {"close-request", [](OzmiNdr& w) { writeCloseDirectory(w, 9, 1); }},
        // A page above the field's range goes as the largest it holds, and
        // only a query from a name carries the name.
        {"entries-from", [](OzmiNdr& w) { writeQueryEntries(w, 9, 1, 100000, kDirFromName, "c"); }},
        {"entries-page", [](OzmiNdr& w) { writeQueryEntries(w, 9, 1, 5, kDirPageForward, "c"); }},
        {"entries-back", [](OzmiNdr& w) { writeQueryEntries(w, 9, 1, 500, kDirPageBackward, "c"); }},
        {"group-request", [](OzmiNdr& w) { writeQueryGroup(w, 9, "team", "Team"); }},
    };
    for (const Request& r : requests) {
        WdqkNdr w;
        r.write(w);
        EXPECT_EQ(hexOf(w), encoded(r.what)) << r.what;
    }
    DirUserEntry ann;
    ann.a = "ann";
    ann.b = "Ann Smith";
    ann.c = "Room 4";
    ann.d = "unused";
    DirGroupEntry team;
    team.a = "team";
    team.b = "The Team";
    team.c = "Us all";
    WdqkNdr v4, v5, list, open, entries;
    writeEntriesAnswer(v4, 9, 0, 1, 6, 4, {&ann, &team});
    writeEntriesAnswer(v5, 9, 0, 1, 6, 5, {&ann, &team});
    writeDirectoryList(list, 9, 0, {DirAddressBook{"users", "", "", "All users"}, DirAddressBook{"groups", "g", "", "Groups"}});
    writeOpenAnswer(open, 9, 0, 1, 7, 100);
    ann.marshal(entries);
    team.marshal(entries);
    EXPECT_EQ(hexOf(list), encoded("list-answer"));
    EXPECT_EQ(hexOf(open), encoded("open-answer"));
    EXPECT_EQ(hexOf(entries), encoded("entries"));
    // v4's extra word is the encoder's 0xDEADBEEF: compare around it.
    const std::string v4Encoded = encoded("entries-v4");
    ASSERT_EQ(hexOf(v4).size(), v4Encoded.size());
    EXPECT_EQ(hexOf(v4).substr(0, 32) + "deadbeef" + hexOf(v4).substr(40), v4Encoded);
    EXPECT_EQ(hexOf(v5), encoded("entries-v5"));

    // What the encoder writes reads back here, the accepted version deciding
    // whether the entries answer has its further word.
    struct Read {
        std::uint32_t version;
        std::uint16_t msgType;
        const char* what;
        std::string heard;
    };
    const std::string both = " 0:ann/Ann Smith/Room 4/unused 1:team/The Team/Us all";
    const Read reads[] = {
        {5, 0, "list-answer", "9 dirs users|||All users groups|g||Groups"},
        {5, 1, "open-answer", "9 opened 1 value 7 page 100"},
        {4, 3, "entries-v4", "9 entries 1 [11] count 2" + both},
        {5, 3, "entries-v5", "9 entries 1 [11] count 2" + both},
        {5, 4, "group-answer", "9 content team count 2" + both},
    };
    for (const Read& r : reads) {
        Told told;
        told.created(OzmiOpaque(), WdqkLoginInfo(), r.version);
        told.received(r.msgType, bytes(prly::test::unhex(encoded(r.what))));
        EXPECT_EQ(told.heard, (std::vector<std::string>{format("opened v%u", r.version), r.heard})) << r.what;
    }
}

TEST(BrowseChannel, ReadsEachAnswerAsFarAsItGoes)
{
    auto body = [](std::function<void(OzmiNdr&)> write) {
        WdqkNdr w;
        write(w);
        return written(w);
    };
    const DirAddressBook a{"a", "", "", "A"};
    struct Case {
        const char* what;
        std::uint16_t msgType;
        OzmiOpaque body;
        std::string heard;   // empty: nothing
    };
    const Case cases[] = {
        {"a list of 3 whose second record is cut: the first, as success", 0, body([&](OzmiNdr& w) {
             w.putLong(4);
             w.putLong(0);
             w.putLong(3);
             a.marshal(w);
             w.putString("b");
             w.putString("");
         }),
         "4 dirs a|||A"},
        {"a list without its count", 0, body([](OzmiNdr& w) { w.putLong(4), w.putLong(0); }), "4 dirs failed 80000007"},
        {"a list of 0", 0, body([](OzmiNdr& w) { w.putLong(4), w.putLong(0), w.putLong(0); }), "4 dirs"},
        {"a refused list", 0, body([](OzmiNdr& w) { w.putLong(4), w.putLong(0x80000123); }), "4 dirs failed 80000123"},
        {"an open answer without its page size", 1, body([](OzmiNdr& w) {
             w.putLong(5), w.putLong(0), w.putLong(1), w.putLong(2);
         }),
         "5 open failed 80000007"},
        {"an entries answer of nothing at all", 3, OzmiOpaque(), "0 entries failed 80000007"},
        {"an entries answer without its count", 3, body([](OzmiNdr& w) {
             w.putLong(6), w.putLong(0), w.putLong(1), w.putLong(0);
         }),
         "6 entries failed 80000007"},
        {"entries of count 0, flag bits 1 and 2 apart from the others", 3, body([](OzmiNdr& w) {
             w.putLong(6), w.putLong(0), w.putLong(1), w.putLong(0xF9 | 0x02), w.putLong(0);
         }),
         "6 entries 1 [10] count 0"},
        {"an entry of unknown kind ends the run", 3, body([](OzmiNdr& w) {
             w.putLong(6), w.putLong(0), w.putLong(1), w.putLong(4), w.putLong(2);
             w.putShort(7);
             w.putString("x");
         }),
         "6 entries 1 [01] count 2"},
        {"a close's answer is not read", 2, body([](OzmiNdr& w) { w.putLong(1); }), ""},
        {"an unknown type is ignored", 9, body([](OzmiNdr& w) { w.putLong(1); }), ""},
        {"a refused group", 4, body([](OzmiNdr& w) { w.putLong(8), w.putLong(0x8000000D); }), "8 content failed 8000000d"},
    };
    for (const Case& k : cases) {
        Told told;
        told.received(k.msgType, k.body);
        EXPECT_EQ(told.heard, k.heard.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.heard})
            << k.what;
    }

    // The reader: nothing at count 0, and a record cut short is one that
    // could not be read whole.
    WdqkNdr two;
    two.putShort(kDirGroupKind);
    two.putString("g");
    two.putString("G");
    DirEntriesBuf none(0, two.data(), two.offset());
    std::unique_ptr<DirEntry> e;
    EXPECT_FALSE(none.next(e));
    EXPECT_EQ(e, nullptr);
    DirEntriesBuf cut(1, two.data(), two.offset());
    EXPECT_FALSE(cut.next(e));
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->b.c_str(), "G");
    EXPECT_FALSE(cut.next(e));   // the count is reached
    cut.rewind();
    EXPECT_FALSE(cut.next(e));
    EXPECT_STREQ(e->a.c_str(), "g");
}

struct ContentLog : GroupContentOwner {
    void deliverContent(std::uint32_t reqId, const WdqkGroupItem& g, const GroupContentEntries& e) override
    {
        heard.push_back(format("%u content %s count %u", reqId, g.id.id.c_str(), e.count));
    }
    void reportFailure(std::uint32_t reqId, const WdqkGroupItem& g, std::uint32_t reason, bool fallback) override
    {
        heard.push_back(format("%u failed %s %x%s", reqId, g.id.id.c_str(), reason, fallback ? " fallback" : ""));
    }
    std::vector<std::string> heard;
};

OzmiOpaque groupAnswer(std::uint32_t reqId, std::uint32_t code, const std::vector<const DirEntry*>& entries,
                       std::uint32_t announced)
{
    WdqkNdr records;
    for (const DirEntry* e : entries)
        e->marshal(records);
    GroupContentEntries content{announced, written(records)};
    WdqkNdr w;
    writeGroupContentAnswer(w, reqId, code, "team", content);
    return written(w);
}

TEST(BrowseChannel, TheGroupFetchReportsOnceAndNeverAsksAgain)
{
    ExrmCommMngr manager;
    prly::test::Wired wire(manager);
    ContentLog log;
    auto link = std::make_shared<OwnerLink<GroupContentOwner>>(&log);
    PLYNCnlManager channels(&wire);
    struct Case {
        const char* what;
        std::function<void(std::uint32_t)> serve;
        std::string heard;
    };
    const Case cases[] = {
        {"members", [&](std::uint32_t ch) {
             SendOnChannelBody b{4, groupAnswer(3, 0, {}, 0)};
             wire.receive(prly::test::bytesOf(WdqkMsgSendOnCnl(ch, b)));
         },
         "7 content team count 0"},
        {"failing with R", [&](std::uint32_t ch) {
             SendOnChannelBody b{4, groupAnswer(3, 0x80000123, {}, 0)};
             wire.receive(prly::test::bytesOf(WdqkMsgSendOnCnl(ch, b)));
         },
         "7 failed team 80000123"},
        {"ended by the server first", [&](std::uint32_t ch) {
             DestroyChannelBody b{0x8000000D, OzmiOpaque()};
             wire.receive(prly::test::bytesOf(WdqkMsgDestroyCnl(ch, b)));
         },
         "7 failed team 8000000d"},
    };
    for (const Case& c : cases) {
        log.heard.clear();
        auto* channel = new CBrowseChannel(&channels, link, 7, WdqkGroupItem(WdqkId{"team", "main"}, "Team"));
        channel->openToServer();
        const std::uint32_t chId = channel->id();
        WdqkMsg create = wire.sent().back().message();
        CreateChannelBody made;
        ASSERT_TRUE(WdqkMsgCreateCnl::read(create, made));
        EXPECT_EQ(format("%u/%u/%u", made.svcType, made.prType, made.prVersion), "26/28/5") << c.what;
        EXPECT_EQ(made.peer.id.length() + made.peer.community.length() + made.data.length(), 0u);
        AcceptChannelBody accepted;
        EncData plain;
        accepted.svcType = 26;
        accepted.prVersion = 5;
        accepted.encryption = &plain;
        wire.receive(prly::test::bytesOf(WdqkMsgAcceptCnl(chId, accepted)));
        // The query: request id, group id, group name.
        WdqkMsg query = wire.sent().back().message();
        SendOnChannelBody q;
        ASSERT_TRUE(WdqkMsgSendOnCnl::read(query, q)) << c.what;
        EXPECT_EQ(q.msgType, 4);
        EXPECT_EQ(hexOf(q.data), "0000000700047465616d00045465616d") << c.what;
        c.serve(chId);
        DestroyChannelBody late{0x52, OzmiOpaque()};
        wire.receive(prly::test::bytesOf(WdqkMsgDestroyCnl(chId, late)));
        EXPECT_EQ(log.heard, std::vector<std::string>{c.heard}) << c.what;
        EXPECT_EQ(channels.count(), 0u) << c.what;
    }
}

// --- group content through the lookup service ---

struct MembersLog : GroupContentListener {
    static std::string text(const GroupContentEvent& e)
    {
        const PLYNGroup g = e.getGroupCopy();
        std::string out = format("%u ", e.getRequestId()) + narrow(g.getId().getIdText()) + "/" +
                          narrow(g.getId().getCommunity()) + "/" + narrow(g.getName());
        if (e.getMembers())
            for (const auto& m : *e.getMembers())
                out += std::string(typeid(*m) == typeid(PLYNUser) ? " user:" : " group:") +
                       narrow(m->getId().getIdText()) + "/" + narrow(m->getName()) + narrow(m->getDescription());
        return out;
    }
    void groupContentReceived(GroupContentEvent e) override { heard.add(who + " members " + text(e)); }
    void groupContentFailed(GroupContentEvent e) override
    {
        heard.add(who + " failed " + text(e) + format(" %x", e.getReason()));
    }
    std::string who;
    prly::test::Heard heard;
};

class GroupContent : public ::testing::Test {
protected:
    GroupContent() : service(new LookupService(&s.registry, &s.wire)) {}

    // The next channel of that service, accepted; its one request's body.
    std::uint32_t serve(std::uint32_t svc, std::string& request)
    {
        CreateChannelBody create;
        std::uint32_t chId = 0;
        EXPECT_TRUE(s.awaitCreate(create, chId));
        EXPECT_EQ(create.svcType, svc);
        s.acceptIn(chId, create.svcType, create.prType, create.prVersion);
        const auto sent = s.awaitSends(chId);
        EXPECT_EQ(sent.size(), 1u);
        request = sent.empty() ? "" : format("%u:", sent[0].msgType) + hexOf(sent[0].data);
        return chId;
    }
    std::vector<std::string> heardAfter(MembersLog& log, std::size_t n)
    {
        s.until([&] { return log.heard.size() >= n; });
        s.settle();
        return log.heard.take();
    }

    prly::test::ServiceWire s;
    LookupService* service;
    const PLYNGroup team{ObjectIdRef(u"team", u"main"), u"Team", u"ignored"};
};

TEST_F(GroupContent, MembersInEntryOrderAsFarAsTheyCanBeRead)
{
    GroupContentGetter getter = service->createGroupContentGetter();
    GroupContentGetter other = service->createGroupContentGetter();
    EXPECT_EQ(service->groupContentGetterCount(), 2u);
    MembersLog log, quiet;
    log.who = "mine";
    quiet.who = "other";
    getter.addGroupContentListener(&log);
    other.addGroupContentListener(&quiet);
    DirUserEntry ann, bob;
    ann.a = "ann", ann.b = "Ann", ann.c = "room", ann.d = "x";
    bob.a = "bob", bob.b = "Bob";
    DirGroupEntry sub;
    sub.a = "sub", sub.b = "Sub", sub.c = "described";
    struct Case {
        const char* what;
        std::vector<const DirEntry*> entries;
        std::uint32_t announced;
        std::string members;
    };
    const Case cases[] = {
        {"two users and a group", {&ann, &bob, &sub}, 3, " user:ann/Ann user:bob/Bob group:sub/Sub"},
        {"none", {}, 0, ""},
        {"five announced, three there", {&ann, &bob, &sub}, 5, " user:ann/Ann user:bob/Bob group:sub/Sub"},
        {"more there than announced", {&ann, &bob, &sub}, 1, " user:ann/Ann"},
    };
    for (const Case& c : cases) {
        getter.queryGroupContent(team);
        const std::uint32_t reqId = getter.lastRequestId();
        std::string request;
        const std::uint32_t ch = serve(0x27, request);
        EXPECT_EQ(request, format("4:%08x", reqId) + "00047465616d00045465616d0000") << c.what;
        s.sendIn(ch, 4, groupAnswer(reqId, 0, c.entries, c.announced));
        // The group as asked for, without its description.
        EXPECT_EQ(heardAfter(log, 1),
                  std::vector<std::string>{format("mine members %u team/main/Team", reqId) + c.members})
            << c.what;
    }
    EXPECT_EQ(quiet.heard.size(), 0u);
    // A copy starts without listeners of its own.
    GroupContentGetter copy(getter);
    copy.queryGroupContent(team);
    std::string request;
    const std::uint32_t ch = serve(0x27, request);
    s.sendIn(ch, 4, groupAnswer(copy.lastRequestId(), 0, {}, 0));
    s.settle();
    EXPECT_EQ(log.heard.size() + quiet.heard.size(), 0u);
    getter.removeGroupContentListener(&log);
    other.removeGroupContentListener(&quiet);
}

TEST_F(GroupContent, TheDirectoryIsAskedOnceWhenTheGroupServiceCannotTell)
{
    GroupContentGetter getter = service->createGroupContentGetter();
    MembersLog log;
    log.who = "mine";
    getter.addGroupContentListener(&log);
    DirUserEntry ann;
    ann.a = "ann", ann.b = "Ann";
    struct Case {
        const char* what;
        bool viaAnswer;          // else the channel ends with the code
        std::uint32_t browseCode;
        std::string heard;
    };
    const Case cases[] = {
        {"the browse channel answers", true, 0, "mine members %u team/main/Team user:ann/Ann"},
        {"it cannot tell either", true, 0x8000000D, "mine failed %u team/main/Team 8000000d"},
        {"the group channel ends with the code", false, 0, "mine members %u team/main/Team user:ann/Ann"},
    };
    for (const Case& c : cases) {
        getter.queryGroupContent(team);
        const std::uint32_t reqId = getter.lastRequestId();
        std::string request;
        const std::uint32_t first = serve(0x27, request);
        if (c.viaAnswer)
            s.sendIn(first, 4, groupAnswer(reqId, kGroupContentElsewhere, {}, 0));
        else
            s.destroyIn(first, kGroupContentElsewhere);
        // Asked again on the browse channel, under the same request id.
        const std::uint32_t second = serve(26, request);
        EXPECT_EQ(request, format("4:%08x", reqId) + "00047465616d00045465616d") << c.what;
        s.sendIn(second, 4, groupAnswer(reqId, c.browseCode, {&ann}, 1));
        EXPECT_EQ(heardAfter(log, 1), std::vector<std::string>{format(c.heard.c_str(), reqId)}) << c.what;
        // Never a third channel.
        CreateChannelBody more;
        EXPECT_TRUE(s.takeSent(kMsgCreateChannel).empty()) << c.what;
        (void)more;
    }
    getter.removeGroupContentListener(&log);
}

} // namespace directory_test
