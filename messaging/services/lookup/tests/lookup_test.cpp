// Name resolution against a server the test plays on a recorded
// connection: the events of an answer in order, what a request sends, the
// failures of whole requests and of channels, resolvers that share one
// implementation; the group-content channel; and every body against an
// encoder written in Python from the message tables.

#include "messaging/services/lookup/plynlookup.h"
#include "messaging/toolkit/ozmindr.h"
#include "messaging/toolkit/tests/services.h"
#include "messaging/toolkit/tests/support.h"

#include <gtest/gtest.h>

namespace {

using namespace prly;
using prly::test::narrow;

struct ResolveLog : ResolveListener {
    static std::string objects(const ResolveEvent& e)
    {
        std::string out;
        for (const auto& o : *e.getResolved()) {
            const auto& object = *o;
            const char* kind = typeid(object) == typeid(PLYNUser)    ? "user"
                               : typeid(object) == typeid(PLYNGroup) ? "group"
                               : typeid(object) == typeid(PLYNServer) ? "server"
                                                                      : "?";
            out += std::string(" ") + kind + ":" + narrow(o->getId().getIdText()) + "/" + narrow(o->getName());
        }
        return out;
    }
    static std::string flags(const ResolveEvent& e)
    {
        return prly::test::format(" [%d%d%d%d]", e.getOption01(), e.getOption04(), e.getResolveUsers(),
                                  e.getResolveGroups());
    }
    void resolved(ResolveEvent e) override
    {
        heard.add(prly::test::format("%u resolved ", e.getRequestId()) + narrow(e.getName()) + objects(e) +
                  (withFlags ? flags(e) : ""));
    }
    void resolveConflict(ResolveEvent e) override
    {
        heard.add(prly::test::format("%u conflict ", e.getRequestId()) + narrow(e.getName()) + objects(e) +
                  " first " + narrow(e.getResolvedObject()->getName()));
    }
    void resolveFailed(ResolveEvent e) override
    {
        std::string names;
        for (const std::u16string& n : *e.getNameList())
            names += (names.empty() ? "" : ",") + narrow(n);
        heard.add(prly::test::format("%u failed [", e.getRequestId()) + names +
                  prly::test::format("] %x", e.getReason()));
    }
    prly::test::Heard heard;
    bool withFlags = false;
};

WdqResolveMatches record(const char* name, std::uint32_t code, std::vector<WdqResolveInfo> matches = {})
{
    WdqResolveMatches m;
    m.name = name;
    m.code = code;
    m.matches = std::move(matches);
    return m;
}

WdqResolveInfo info(const char* id, const char* name, std::uint32_t type)
{
    WdqResolveInfo i;
    i.id.id = id;
    i.name = name;
    i.type = type;
    return i;
}

OzmiOpaque answer(std::uint32_t reqId, std::uint32_t code, const std::vector<WdqResolveMatches>& records)
{
    WdqkNdr w;
    writeResolveAnswer(w, reqId, code, records);
    return OzmiOpaque(w.offset(), w.data(), true);
}

class Lookup : public ::testing::Test {
protected:
    Lookup() : service(new LookupService(&s.registry, &s.wire)) {}

    // The resolve channel of the next request, accepted; its request read.
    std::uint32_t serveRequest(std::uint32_t& reqId, std::vector<OzmiRcString>& names, std::uint32_t& options)
    {
        CreateChannelBody create;
        std::uint32_t chId = 0;
        EXPECT_TRUE(s.awaitCreate(create, chId));
        EXPECT_EQ(create.svcType, 0x15u);
        EXPECT_EQ(create.prType, 0x15u);
        EXPECT_EQ(create.prVersion, 0u);
        EXPECT_EQ(create.peer.id.length() + create.peer.community.length() + create.data.length(), 0u);
        s.acceptIn(chId, 0x15, 0x15, 0);
        const auto sent = s.awaitSends(chId);
        EXPECT_EQ(sent.size(), 1u);
        if (sent.empty())
            return chId;
        EXPECT_EQ(sent[0].msgType, 2);
        OzmiNdr r(sent[0].data.length(), sent[0].data.data());
        EXPECT_TRUE(readResolveRequest(r, reqId, names, options));
        return chId;
    }
    std::uint32_t serveRequest()
    {
        std::uint32_t reqId = 0, options = 0;
        std::vector<OzmiRcString> names;
        return serveRequest(reqId, names, options);
    }
    std::vector<std::string> heardAfter(ResolveLog& log, std::size_t n)
    {
        s.until([&] { return log.heard.size() >= n; });
        s.settle();
        return log.heard.take();
    }

    prly::test::ServiceWire s;
    LookupService* service;   // the registry's
};

TEST_F(Lookup, AnAnswerBecomesEventsInTheOrderOfItsRecords)
{
    Resolver resolver = service->createResolver(true, false, true, false);
    ResolveLog log;
    log.withFlags = true;
    resolver.addResolveListener(&log);
    resolver.resolve(NameList{u"A", u"B", u"C", u"Many"});
    std::uint32_t reqId = 99, options = 0;
    std::vector<OzmiRcString> names;
    const std::uint32_t chId = serveRequest(reqId, names, options);
    EXPECT_EQ(reqId, resolver.lastRequestId());
    EXPECT_EQ(options, 0x09u);   // option01 and users
    s.sendIn(chId, 2,
             answer(reqId, 0,
                    {record("A", 0, {info("alice", "Alice", 1)}), record("B", 0), record("C", 7),
                     record("Many", 0, {info("g1", "One", 2), info("u2", "Two", 1), info("s3", "Three", 5)})}));
    const std::string id = std::to_string(reqId);
    EXPECT_EQ(heardAfter(log, 4), (std::vector<std::string>{
                                      id + " resolved A user:alice/Alice [1010]",
                                      id + " failed [C] 7",
                                      id + " conflict Many group:g1/One user:u2/Two server:s3/Three first One",
                                      id + " failed [B] 80030000",
                                  }));
    // Answered: the client ends the channel itself.
    EXPECT_EQ(s.destroysOf(chId), std::vector<std::uint32_t>{0});
    resolver.removeResolveListener(&log);
}

TEST_F(Lookup, WhatARequestSends)
{
    struct Case {
        const char* what;
        bool users, groups;
        NameList names;
        std::vector<std::string> sent;
        std::uint32_t options;
    } cases[] = {
        {"names that differ only in case go once", true, true, {u"Smith", u"smith", u"Jones"}, {"Smith", "Jones"},
         0x19},
        {"a name longer than a string holds is cut", false, true, {std::u16string(70000, u'x')},
         {std::string(65535, 'x')}, 0x11},
    };
    for (const Case& c : cases) {
        Resolver resolver = service->createResolver(true, false, c.users, c.groups);
        resolver.resolve(c.names);
        std::uint32_t reqId = 0, options = 0;
        std::vector<OzmiRcString> names;
        serveRequest(reqId, names, options);
        std::vector<std::string> got;
        for (const OzmiRcString& n : names)
            got.emplace_back(n.c_str(), n.length());
        EXPECT_EQ(got, c.sent) << c.what;
        EXPECT_EQ(options, c.options) << c.what;
    }

    // Neither users nor groups: the channel opens, nothing is asked, nothing heard.
    Resolver nothing = service->createResolver(true, true, false, false);
    ResolveLog log;
    nothing.addResolveListener(&log);
    nothing.resolve(u"Smith");
    CreateChannelBody create;
    std::uint32_t chId = 0;
    ASSERT_TRUE(s.awaitCreate(create, chId));
    s.acceptIn(chId, 0x15, 0x15, 0);
    EXPECT_EQ(s.destroysOf(chId), std::vector<std::uint32_t>{0});
    EXPECT_TRUE(s.takeSent(kMsgSendOnChannel).empty());
    EXPECT_EQ(log.heard.size(), 0u);
    nothing.removeResolveListener(&log);
}

TEST_F(Lookup, FailuresOfTheWholeRequestAndOfItsChannel)
{
    // A resolver that asked first holds request id 0, which a failure
    // without its own id would reach.
    Resolver first = service->createResolver(true, false, true, false);
    ResolveLog firstLog;
    first.addResolveListener(&firstLog);
    first.resolve(u"early");
    serveRequest();

    auto extraBytes = [](std::uint32_t reqId) {
        WdqkNdr w;
        w.beginBlock();
        w.putLong(reqId);
        w.putLong(0);
        w.putLong(2);
        w.beginBlock();   // a record with two bytes nobody knows after its match
        w.putLong(0);
        w.putString("A");
        w.putLong(1);
        info("alice", "Alice", 1).write(w);
        w.putShort(0xBEEF);
        w.endBlocks();
        record("B", 0, {info("bob", "Bob", 1)}).write(w);
        w.endBlocks();
        return OzmiOpaque(w.offset(), w.data(), true);
    };
    auto truncated = [](std::uint32_t reqId) {
        const OzmiOpaque whole = answer(reqId, 0, {record("A", 0, {info("alice", "Alice", 1)}), record("B", 0)});
        return OzmiOpaque(whole.length() - 3, whole.data(), true);
    };
    struct Case {
        const char* what;
        std::function<void(prly::test::ServiceWire&, std::uint32_t chId, std::uint32_t reqId)> serve;
        std::vector<std::string> heard;   // %u: the request id
        std::vector<std::uint32_t> destroys;
    } cases[] = {
        {"a code below 0x10000 is a result",
         [](auto& s, auto ch, auto id) { s.sendIn(ch, 2, answer(id, 5, {record("A", 0, {info("a", "A", 1)})})); },
         {"%u resolved A user:a/A"}, {0}},
        {"0x00010000 fails the whole request with its names as asked",
         [](auto& s, auto ch, auto id) { s.sendIn(ch, 2, answer(id, 0x10000, {})); }, {"%u failed [A,a] 10000"}, {0}},
        {"a record's unknown bytes are skipped",
         [&](auto& s, auto ch, auto id) { s.sendIn(ch, 2, extraBytes(id)); },
         {"%u resolved A user:alice/Alice", "%u resolved B user:bob/Bob"}, {0}},
        {"a cut answer fails, complete records and all",
         [&](auto& s, auto ch, auto id) { s.sendIn(ch, 2, truncated(id)); }, {"%u failed [A,a] 8000000f"}, {0}},
        {"a message of another type fails under the request's own id",
         [](auto& s, auto ch, auto) { s.sendIn(ch, 3, OzmiOpaque()); }, {"%u failed [A,a] 80000009"}, {0}},
        {"the server ends the channel first: no names",
         [](auto& s, auto ch, auto) { s.destroyIn(ch, 0x42); }, {"%u failed [] 42"}, {}},
    };
    for (const Case& c : cases) {
        Resolver resolver = service->createResolver(false, false, true, false);
        ResolveLog log;
        resolver.addResolveListener(&log);
        resolver.resolve(NameList{u"A", u"a"});
        const std::uint32_t reqId = resolver.lastRequestId();
        const std::uint32_t chId = serveRequest();
        c.serve(s, chId, reqId);
        std::vector<std::string> expected;
        for (const std::string& line : c.heard) {
            const std::size_t at = line.find("%u");
            expected.push_back(std::to_string(reqId) + line.substr(at + 2));
        }
        EXPECT_EQ(heardAfter(log, expected.size()), expected) << c.what;
        EXPECT_EQ(s.destroysOf(chId), c.destroys) << c.what;
        // Whatever comes later on the old channel is nobody's.
        s.destroyIn(chId, 0x43);
        s.sendIn(chId, 3, OzmiOpaque());
        s.settle();
        EXPECT_EQ(log.heard.size(), 0u) << c.what;
        resolver.removeResolveListener(&log);
    }
    s.settle();
    EXPECT_EQ(firstLog.heard.size(), 0u);
    first.removeResolveListener(&firstLog);
}

TEST_F(Lookup, ResolversShareOneImplementationAndHearOnlyTheirOwnAnswers)
{
    EXPECT_THROW(LookupService(&s.registry, &s.wire), DuplicateObjectException);
    ResolveLog log1, log2, copyLog;
    {
        Resolver one = service->createResolver(true, false, true, false);
        Resolver two = service->createResolver(true, false, false, true);
        EXPECT_EQ(service->resolverCount(), 2u);
        one.addResolveListener(&log1);
        two.addResolveListener(&log2);
        one.resolve(u"alice");
        const std::uint32_t ch1 = serveRequest();
        const std::uint32_t id1 = one.lastRequestId();
        two.resolve(u"team");
        const std::uint32_t ch2 = serveRequest();
        const std::uint32_t id2 = two.lastRequestId();
        Resolver copy(one);   // no listeners, nothing pending
        copy.addResolveListener(&copyLog);
        s.sendIn(ch2, 2, answer(id2, 0, {record("team", 0, {info("team", "Team", 2)})}));
        s.sendIn(ch1, 2, answer(id1, 0, {record("alice", 0, {info("alice", "Alice", 1)})}));
        EXPECT_EQ(heardAfter(log1, 1), std::vector<std::string>{std::to_string(id1) + " resolved alice user:alice/Alice"});
        EXPECT_EQ(log2.heard.take(), std::vector<std::string>{std::to_string(id2) + " resolved team group:team/Team"});
        EXPECT_EQ(copyLog.heard.size(), 0u);
        copy.removeResolveListener(&copyLog);
        one.removeResolveListener(&log1);
        two.removeResolveListener(&log2);
    }
    // The last resolver let the implementation go; an answer that comes
    // after it finds nobody.
    EXPECT_EQ(service->resolverCount(), 0u);
    std::uint32_t late = 0, lateId = 0;
    {
        Resolver gone = service->createResolver(true, false, true, false);
        gone.resolve(u"carol");
        lateId = gone.lastRequestId();
        late = serveRequest();
    }
    // Gone on the dispatcher thread; its channel is still there on the connection's.
    s.registry.getDispatcher()->waitIdle(std::chrono::milliseconds(2000));
    s.sendIn(late, 2, answer(lateId, 0, {record("carol", 0, {info("carol", "Carol", 1)})}));
    EXPECT_EQ(s.destroysOf(late), std::vector<std::uint32_t>{0});
    EXPECT_EQ(service->resolverCount(), 0u);

    // Without a registry nothing is posted, under the id 0xFFFFFFFF.
    Resolver alone(nullptr, LookupService::kName, true, false, true, false);
    alone.resolve(u"anyone");
    EXPECT_EQ(alone.lastRequestId(), 0xFFFFFFFFu);

    // A new resolver makes a new implementation.
    EXPECT_EQ(service->resolverCount(), 0u);
    Resolver again = service->createResolver(true, false, true, false);
    ResolveLog againLog;
    again.addResolveListener(&againLog);
    again.resolve(u"bob");
    const std::uint32_t ch = serveRequest();
    s.sendIn(ch, 2, answer(again.lastRequestId(), 0, {record("bob", 0)}));
    EXPECT_EQ(heardAfter(againLog, 1),
              std::vector<std::string>{std::to_string(again.lastRequestId()) + " failed [bob] 80030000"});
    again.removeResolveListener(&againLog);
}

// --- group content ---

struct ContentLog : GroupContentOwner {
    void deliverContent(std::uint32_t reqId, const WdqkGroupItem& g, const GroupContentEntries& e) override
    {
        heard.push_back(prly::test::format("%u content %s count %u bytes %u", reqId, g.id.id.c_str(), e.count,
                                           e.records.length()));
    }
    void reportFailure(std::uint32_t reqId, const WdqkGroupItem& g, std::uint32_t reason, bool fallback) override
    {
        heard.push_back(prly::test::format("%u failed %s %x%s", reqId, g.id.id.c_str(), reason,
                                           fallback ? " fallback" : ""));
    }
    std::vector<std::string> heard;
};

TEST(GroupContentChannel, AsksOnceHandsOverOnceAndEnds)
{
    ExrmCommMngr manager;
    prly::test::Wired wire(manager);
    ContentLog log;
    auto link = std::make_shared<OwnerLink<GroupContentOwner>>(&log);
    auto lastSent = [&] { return wire.sent().back().message(); };
    auto answerBody = [](std::uint32_t code, bool withCount) {
        WdqkNdr w;
        w.putLong(5);
        w.putLong(code);
        if (code == 0) {
            w.putString("team");
            if (withCount)
                w.putLong(0);
        }
        return OzmiOpaque(w.offset(), w.data(), true);
    };
    struct Case {
        const char* what;
        std::function<void(std::uint32_t chId)> serve;
        std::string heard;
    };
    const Case cases[] = {
        {"code 0 and no entries: an empty member list",
         [&](std::uint32_t ch) {
             SendOnChannelBody b{4, answerBody(0, true)};
             wire.receive(prly::test::bytesOf(WdqkMsgSendOnCnl(ch, b)));
         },
         "7 content team count 0 bytes 0"},
        {"cut before the count", [&](std::uint32_t ch) {
             SendOnChannelBody b{4, answerBody(0, false)};
             wire.receive(prly::test::bytesOf(WdqkMsgSendOnCnl(ch, b)));
         },
         "7 failed team 80000007 fallback"},
        {"refused by the server", [&](std::uint32_t ch) {
             SendOnChannelBody b{4, answerBody(0x8000000D, false)};
             wire.receive(prly::test::bytesOf(WdqkMsgSendOnCnl(ch, b)));
         },
         "7 failed team 8000000d fallback"},
        {"ended by the server first", [&](std::uint32_t ch) {
             DestroyChannelBody b{0x51, OzmiOpaque()};
             wire.receive(prly::test::bytesOf(WdqkMsgDestroyCnl(ch, b)));
         },
         "7 failed team 51 fallback"},
    };
    PLYNCnlManager channels(&wire);
    for (const Case& c : cases) {
        log.heard.clear();
        auto* channel = new CGroupContentCnl(&channels, link, 7, WdqkGroupItem(WdqkId{"team", "main"}, "Team"));
        ASSERT_EQ(channel->open(WdqkId{}, OzmiOpaque(), 0), 0) << c.what;
        const std::uint32_t chId = channel->id();
        WdqkMsg create = lastSent();
        CreateChannelBody made;
        ASSERT_TRUE(WdqkMsgCreateCnl::read(create, made));
        EXPECT_EQ(made.svcType * 0x100 + made.prType * 0x10 + made.prVersion, 0x2705u) << c.what;
        AcceptChannelBody accepted;
        EncData plain;
        accepted.svcType = 0x27;
        accepted.prVersion = 5;
        accepted.encryption = &plain;
        wire.receive(prly::test::bytesOf(WdqkMsgAcceptCnl(chId, accepted)));
        // The query: request id, group id, group name, an empty community.
        WdqkMsg query = lastSent();
        SendOnChannelBody q;
        ASSERT_TRUE(WdqkMsgSendOnCnl::read(query, q)) << c.what;
        EXPECT_EQ(q.msgType, 4);
        EXPECT_EQ(prly::test::hex(q.data.data(), q.data.length()), "0000000700047465616d00045465616d0000") << c.what;
        c.serve(chId);
        // One report, and a later end of the channel adds nothing.
        DestroyChannelBody late{0x52, OzmiOpaque()};
        wire.receive(prly::test::bytesOf(WdqkMsgDestroyCnl(chId, late)));
        EXPECT_EQ(log.heard, std::vector<std::string>{c.heard}) << c.what;
        EXPECT_EQ(channels.count(), 0u) << c.what;
    }
}

// --- the bodies against an encoder of their own ---

TEST(LookupBodies, MatchAnEncoderWrittenFromTheMessageTables)
{
    const std::string script = std::string(QAN_PRLY_TEST_DATA) + "/lookup_encoder.py";
    const std::string python = prly::test::python() + " " + script + " ";
    // What this side writes is what the encoder writes.
    OzmiStrList names(false);
    names.addUnique("Smith");
    names.addUnique("Jones");
    WdqkNdr request;
    writeResolveRequest(request, 0x11223344, names, 0x19);
    EXPECT_EQ(prly::test::hex(request.data(), request.offset()), prly::test::output(python + "request"));
    WdqkNdr query;
    writeGroupContentQuery(query, 9, "team", "Team", "");
    EXPECT_EQ(prly::test::hex(query.data(), query.offset()), prly::test::output(python + "query"));
    WdqkNdr failure;
    writeGroupContentAnswer(failure, 9, 0x80000001u, "", GroupContentEntries{});
    EXPECT_EQ(prly::test::hex(failure.data(), failure.offset()), prly::test::output(python + "content-failure"));

    // What the encoder writes reads back here field by field.
    const std::vector<std::uint8_t> bytes = prly::test::unhex(prly::test::output(python + "answer"));
    std::uint32_t reqId = 0, code = 0;
    std::vector<WdqResolveMatches> records;
    ASSERT_TRUE(readResolveAnswer(OzmiOpaque(static_cast<std::uint32_t>(bytes.size()), bytes.data(), true), reqId,
                                  code, records));
    EXPECT_EQ(reqId, 0x11223344u);
    EXPECT_EQ(code, 5u);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_STREQ(records[0].name.c_str(), "Smith");
    ASSERT_EQ(records[0].matches.size(), 2u);
    EXPECT_STREQ(records[0].matches[1].id.id.c_str(), "smithg");
    EXPECT_STREQ(records[0].matches[1].description.c_str(), "Smiths' group");
    EXPECT_EQ(records[0].matches[1].type, 2u);
    EXPECT_EQ(records[1].code, 7u);
    EXPECT_TRUE(records[1].matches.empty());
    // And this side's writer gives the same bytes back.
    WdqkNdr again;
    writeResolveAnswer(again, reqId, code, records);
    EXPECT_EQ(prly::test::hex(again.data(), again.offset()), prly::test::hex(bytes));

    const std::vector<std::uint8_t> content = prly::test::unhex(prly::test::output(python + "content"));
    ASSERT_FALSE(content.empty());
    struct Got : DirGroupContentBaseChannel {
        Got() : DirGroupContentBaseChannel(nullptr, 0x27, 0, 5, 0) {}
        void contentReceived(std::uint32_t id, const OzmiRcString& text, const GroupContentEntries& e) override
        {
            line = prly::test::format("%u %s %u ", id, text.c_str(), e.count) +
                   prly::test::hex(e.records.data(), e.records.length());
        }
        std::string line;
    } got;
    got.readAnswer(OzmiOpaque(static_cast<std::uint32_t>(content.size()), content.data(), true));
    EXPECT_EQ(got.line, "9 team 2 " + prly::test::output(python + "entries"));
}

} // namespace
