// Directories and group content: the browse channel's bodies against an
// encoder written in Python from the message tables, its answers read field
// by field, the group fetch that reports once; a group's members through the
// lookup service's shared getter, with the one retry on the browse channel;
// the directory service and its directories against a server the test plays
// on a recorded connection; and both against the community server.

#include "messaging/services/directory/dirbrowse.h"
#include "messaging/services/directory/plyndir.h"
#include "messaging/services/lookup/plyngroup.h"
#include "messaging/services/lookup/plynlookup.h"
#include "messaging/toolkit/ozmindr.h"
#include "messaging/toolkit/tests/community.h"
#include "messaging/toolkit/tests/services.h"
#include "messaging/toolkit/tests/support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace directory_test {

using namespace prly;
using prly::test::format;
using prly::test::narrow;

OzmiOpaque bytes(const std::vector<std::uint8_t>& b) { return OzmiOpaque(static_cast<std::uint32_t>(b.size()), b.data(), true); }
// Helpers such as groupAnswer return this result after their local writer is gone, so the opaque
// must not depend on the writer's buffer staying alive.
OzmiOpaque written(const OzmiNdr& w) { return OzmiOpaque(w.offset(), w.data(), true); }
std::string hexOf(const OzmiNdr& w) { return prly::test::hex(w.data(), w.offset()); }
std::string hexOf(const OzmiOpaque& o) { return prly::test::hex(o.data(), o.length()); }

// The argument goes unquoted onto a command line, so it has to be a single plain word such as
// list-request. The script's output is compared as text with hexOf, digit for digit.
std::string encoded(const std::string& what)
{
    return prly::test::output(prly::test::python() + " " + std::string(QAN_PRLY_TEST_DATA) +
                              "/directory_encoder.py " + what);
}

// Drains the reader, so a second call on the same one finds nothing until it is rewound. The text
// holds the records next() accepted, which can be fewer than the announced count.
std::string entriesText(DirEntriesBuf& entries)
{
    std::string out;
    std::unique_ptr<DirEntry> e;
    while (entries.next(e)) {
        out += format(" %u:%s/%s", e->kind, e->a.c_str(), e->b.c_str());
        // The kind decides the cast: a user record has four strings and the other kind three.
        // Reading d from a group entry would go past the object.
        if (e->kind == kDirUserKind)
            out += format("/%s/%s", static_cast<DirUserEntry&>(*e).c.c_str(), static_cast<DirUserEntry&>(*e).d.c_str());
        else
            out += format("/%s", static_cast<DirGroupEntry&>(*e).c.c_str());
    }
    return out;
}

// A browse channel that writes down what it is told.
struct Told : DirBrowseChannel {
    // Without a manager the channel stands alone, and the tests drive it by calling created() and
    // received() themselves.
    explicit Told(WdqkCnlMgr* manager = nullptr) : DirBrowseChannel(manager) {}
    // The accepted version is part of the line because it decides how an entries answer is read
    // later.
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
    // The count printed is the one the answer announced, not the number of records read. An answer
    // announcing 2 whose first record has an unknown kind gives "count 2" and no entry text.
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
        // The content is a count and raw record bytes, so it needs a reader of its own. The count
        // printed below is again the announced one.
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

// Pins the byte layout and the reading side together: the user's bytes must come first and
// unchanged, and reading must stop exactly where the entry ends.
TEST(DirectoryEntries, AnEntrysStreamFormIsTheUsersThenItsEntryInformation)
{
    PLYNUserEntry entry(ObjectIdRef(u"ann", u"c"), u"Ann", u"Sales", u"", u"Room 4 \u00e9");
    // The login name is not a constructor argument. Setting it shows that the user part of the
    // stream carries it too.
    entry.setLoginName(u"ann.b");
    PLYNStream user, both;
    // The cast picks the overload for plain users, so this stream holds the base part alone and
    // serves as the expected prefix of the other.
    write(user, static_cast<const PLYNUser&>(entry));
    write(both, entry);
    // A two-byte length, then UTF-8: seven ASCII characters and two bytes for the accented one
    // make 9, and with the length field 11 bytes. The size is given explicitly because the literal
    // starts with a zero byte, which would otherwise end it at once.
    const std::string info("\x00\x09Room 4 \xC3\xA9", 11);
    ASSERT_EQ(both.bytes(), user.bytes() + info);

    // Read back beside a plain user written after it: each takes its own bytes.
    write(both, PLYNUser(ObjectIdRef(u"bob", u"c"), u"Bob", u"", u""));
    PLYNUserEntry back;
    PLYNUser next;
    read(both, back);
    read(both, next);
    ASSERT_TRUE(both.good());
    // Nothing may be left over: a reader that took too few bytes for the entry would leave the
    // stream out of step for the user behind it.
    EXPECT_EQ(both.readPosition(), both.size());
    EXPECT_TRUE(back == entry);
    EXPECT_EQ(back.getName(), u"Ann");
    EXPECT_EQ(back.getLoginName(), u"ann.b");
    EXPECT_EQ(back.getEntryInfo(), u"Room 4 \u00e9");
    EXPECT_EQ(next.getName(), u"Bob");
}

// Works in both directions: first the bodies written here against the encoder's hex, then the
// encoder's bodies read through a channel. An error made alike in this side's writer and reader
// would still differ from the encoder.
TEST(DirectoryBodies, MatchAnEncoderWrittenFromTheMessageTables)
{
    // What this side writes is what the encoder writes.
    const DirAddressBook users{"users", "x", "y", "All users"};
    // The name selects the encoder's message, and the function writes the same message with this
    // side's code.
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
    // All four strings differ, so a swapped or dropped one shows up in the comparison. The fourth
    // travels on the wire although directory events leave it out.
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
    // The arguments after the writer are request id 9, code 0, handle 1, flags 6 and the version.
    // Flags 6 sets bits 1 and 2, which read back below as [11].
    writeEntriesAnswer(v4, 9, 0, 1, 6, 4, {&ann, &team});
    writeEntriesAnswer(v5, 9, 0, 1, 6, 5, {&ann, &team});
    writeDirectoryList(list, 9, 0, {DirAddressBook{"users", "", "", "All users"}, DirAddressBook{"groups", "g", "", "Groups"}});
    writeOpenAnswer(open, 9, 0, 1, 7, 100);
    // The two records back to back without an answer's leading words, so a difference here points
    // at the record layout and not at the answer around it.
    ann.marshal(entries);
    team.marshal(entries);
    EXPECT_EQ(hexOf(list), encoded("list-answer"));
    EXPECT_EQ(hexOf(open), encoded("open-answer"));
    EXPECT_EQ(hexOf(entries), encoded("entries"));
    // v4's extra word is the encoder's 0xDEADBEEF: compare around it.
    const std::string v4Encoded = encoded("entries-v4");
    // Checked first because the comparison below cuts the text at fixed places; with a different
    // length those cuts would mean nothing.
    ASSERT_EQ(hexOf(v4).size(), v4Encoded.size());
    // Request id, code, handle and flags take 16 bytes, which is 32 hex digits. The extra word is
    // digits 32 to 39, and the rest goes on at 40.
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
    // The digit before each colon is the record's kind, 0 for the user and 1 for the group. The
    // leading space comes from entriesText, which puts one before each record.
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
        // Has to come before received(): it sets the accepted version that decides whether the
        // entries answer holds the further word. It also accounts for the "opened" line heard
        // first.
        told.created(OzmiOpaque(), WdqkLoginInfo(), r.version);
        told.received(r.msgType, bytes(prly::test::unhex(encoded(r.what))));
        EXPECT_EQ(told.heard, (std::vector<std::string>{format("opened v%u", r.version), r.heard})) << r.what;
    }
}

// Feeds bodies cut at different points. Where the leading words are incomplete the request fails
// with 80000007 under the request id read so far, while a list or page cut within its records
// still succeeds with the records before the cut.
TEST(BrowseChannel, ReadsEachAnswerAsFarAsItGoes)
{
    // Each case gets a fresh writer, so the bodies share no bytes and can be cut short on their
    // own.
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
             // Request id 4, code 0 and a count of 3. One whole record of four strings follows,
             // then a second with only two, and reading stops there.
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
             // Request id, code, handle and value are there but the page size is not. The id was
             // read before the body ran out, so the failure is reported under 5.
             w.putLong(5), w.putLong(0), w.putLong(1), w.putLong(2);
         }),
         "5 open failed 80000007"},
        {"an entries answer of nothing at all", 3, OzmiOpaque(), "0 entries failed 80000007"},
        {"an entries answer without its count", 3, body([](OzmiNdr& w) {
             w.putLong(6), w.putLong(0), w.putLong(1), w.putLong(0);
         }),
         "6 entries failed 80000007"},
        {"entries of count 0, flag bits 1 and 2 apart from the others", 3, body([](OzmiNdr& w) {
             // 0xF9 | 0x02 is 0xFB: bit 1 is set, bit 2 is clear and the remaining low bits are
             // set as noise. The expected [10] shows that the other bits do not leak into the two
             // flags.
             w.putLong(6), w.putLong(0), w.putLong(1), w.putLong(0xF9 | 0x02), w.putLong(0);
         }),
         "6 entries 1 [10] count 0"},
        {"an entry of unknown kind ends the run", 3, body([](OzmiNdr& w) {
             // Flags 4 is bit 2 alone, hence [01]. Kind 7 is neither user nor group, so its length
             // cannot be known and nothing after it can be read, although 2 records were
             // announced.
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
        // created() was not called, so no version has been accepted and no "opened" line comes
        // first. The entries bodies above are accordingly laid out without version 4's further
        // word.
        told.received(k.msgType, k.body);
        // An empty expectation stands for no call at all, which differs from a vector holding one
        // empty string.
        EXPECT_EQ(told.heard, k.heard.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.heard})
            << k.what;
    }

    // The reader: nothing at count 0, and a record cut short is one that
    // could not be read whole.
    WdqkNdr two;
    // A group record is a kind and three strings. The third is left out, so the record breaks off
    // after its name.
    two.putShort(kDirGroupKind);
    two.putString("g");
    two.putString("G");
    // The bytes are there but the count is 0: the count limits the reading, not the length of the
    // data.
    DirEntriesBuf none(0, two.data(), two.offset());
    std::unique_ptr<DirEntry> e;
    EXPECT_FALSE(none.next(e));
    EXPECT_EQ(e, nullptr);
    DirEntriesBuf cut(1, two.data(), two.offset());
    // A cut record makes next() return false yet leaves what was read in e. A caller must go by
    // the return value and not by whether e is set.
    EXPECT_FALSE(cut.next(e));
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->b.c_str(), "G");
    EXPECT_FALSE(cut.next(e));   // the count is reached
    // Rewinding resets the number of records taken as well as the position. Otherwise the next
    // call would stop at the count and not fill e again.
    cut.rewind();
    EXPECT_FALSE(cut.next(e));
    EXPECT_STREQ(e->a.c_str(), "g");
}

// Stands in for the owner a group fetch reports to. It keeps both kinds of report in one list, so
// a second report of either kind after the first shows up as an extra line.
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

// The announced count is separate from the entries so that a test can make them disagree, for
// example five announced with three present.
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

// Plays the whole life of a fetch for three endings: an answer, a refusal and a channel the server
// closes first. Each must leave exactly one report and no channel in the manager.
TEST(BrowseChannel, TheGroupFetchReportsOnceAndNeverAsksAgain)
{
    ExrmCommMngr manager;
    prly::test::Wired wire(manager);
    ContentLog log;
    // The channel reaches its owner through this shared link and not by a bare pointer to the log,
    // so the link is made once and serves all three cases.
    auto link = std::make_shared<OwnerLink<GroupContentOwner>>(&log);
    PLYNCnlManager channels(&wire);
    struct Case {
        const char* what;
        std::function<void(std::uint32_t)> serve;
        std::string heard;
    };
    const Case cases[] = {
        {"members", [&](std::uint32_t ch) {
             // The answer carries request id 3 although the fetch was made as 7, and the report is
             // expected under 7: the channel goes by its own id, not by the one in the answer.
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
             // No answer comes before the channel ends, so the reason of the ending becomes the
             // failure that is reported.
             DestroyChannelBody b{0x8000000D, OzmiOpaque()};
             wire.receive(prly::test::bytesOf(WdqkMsgDestroyCnl(ch, b)));
         },
         "7 failed team 8000000d"},
    };
    for (const Case& c : cases) {
        log.heard.clear();
        auto* channel = new CBrowseChannel(&channels, link, 7, WdqkGroupItem(WdqkId{"team", "main"}, "Team"));
        channel->openToServer();
        // The id is copied out before anything is served. A finished fetch leaves the manager, so
        // from here on the test works with the id and no longer with the pointer.
        const std::uint32_t chId = channel->id();
        WdqkMsg create = wire.sent().back().message();
        CreateChannelBody made;
        ASSERT_TRUE(WdqkMsgCreateCnl::read(create, made));
        EXPECT_EQ(format("%u/%u/%u", made.svcType, made.prType, made.prVersion), "26/28/5") << c.what;
        // The three lengths are added so that one check covers them: the sum is 0 only if peer id,
        // peer community and data are all empty.
        EXPECT_EQ(made.peer.id.length() + made.peer.community.length() + made.data.length(), 0u);
        AcceptChannelBody accepted;
        EncData plain;
        accepted.svcType = 26;
        accepted.prVersion = 5;
        // The body holds only a pointer to the encryption data, so that local has to live until
        // the accept message has been built from it.
        accepted.encryption = &plain;
        wire.receive(prly::test::bytesOf(WdqkMsgAcceptCnl(chId, accepted)));
        // The query: request id, group id, group name.
        WdqkMsg query = wire.sent().back().message();
        SendOnChannelBody q;
        ASSERT_TRUE(WdqkMsgSendOnCnl::read(query, q)) << c.what;
        EXPECT_EQ(q.msgType, 4);
        // Reads as 00000007 for the request id, then 0004 and "team", then 0004 and "Team"; each
        // string has a two-byte length in front.
        EXPECT_EQ(hexOf(q.data), "0000000700047465616d00045465616d") << c.what;
        c.serve(chId);
        // The channel is ended once more after its outcome is known. This must not add a second
        // report, which the comparison with a single line checks.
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
        // A failed event has no member list, so the text then ends after the group.
        if (e.getMembers())
            for (const auto& m : *e.getMembers()) {
                // typeid looks at the object's actual type only through a reference to it, hence
                // the dereference. The match is exact: a class derived from PLYNUser would print
                // as a group and fail the test.
                const auto& member = *m;
                // The description follows the name without a separator, so one that was passed on
                // would show: "Sub" would become "Subdescribed".
                out += std::string(typeid(member) == typeid(PLYNUser) ? " user:" : " group:") +
                       narrow(m->getId().getIdText()) + "/" + narrow(m->getName()) + narrow(m->getDescription());
            }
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

// Plays the server for the lookup service: a test queries, serve() accepts the channel and hands
// back the request, and the test sends an answer on the returned channel id.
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
        // The request can only be sent once the channel is accepted, so the wait comes after
        // acceptIn.
        const auto sent = s.awaitSends(chId);
        EXPECT_EQ(sent.size(), 1u);
        // The empty case is handled so that a missing request fails the comparison and does not
        // index an empty vector.
        request = sent.empty() ? "" : format("%u:", sent[0].msgType) + hexOf(sent[0].data);
        return chId;
    }
    // Waits for the expected number of lines and then lets the wire settle, so a surplus event is
    // caught in the same take.
    std::vector<std::string> heardAfter(MembersLog& log, std::size_t n)
    {
        s.until([&] { return log.heard.size() >= n; });
        s.settle();
        return log.heard.take();
    }

    // Declared before the service pointer because members are initialised in this order and the
    // service is built from this object's registry and wire.
    prly::test::ServiceWire s;
    LookupService* service;
    const PLYNGroup team{ObjectIdRef(u"team", u"main"), u"Team", u"ignored"};
};

// Covers how the announced count and the records present limit each other, and that getters
// sharing one implementation hear only the answers to their own queries.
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
    // The room and the fourth string of the user are filled in so that they would show up in the
    // member text if they were taken for a description.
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
    // The smaller of the two numbers wins: five announced with three present gives three members,
    // and one announced with three present gives only ann.
    const Case cases[] = {
        {"two users and a group", {&ann, &bob, &sub}, 3, " user:ann/Ann user:bob/Bob group:sub/Sub"},
        {"none", {}, 0, ""},
        {"five announced, three there", {&ann, &bob, &sub}, 5, " user:ann/Ann user:bob/Bob group:sub/Sub"},
        {"more there than announced", {&ann, &bob, &sub}, 1, " user:ann/Ann"},
    };
    for (const Case& c : cases) {
        getter.queryGroupContent(team);
        // The id has to be known before serving, since both the expected request and the answer
        // are built from it. An answer with a different id would not belong to this query.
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
    // The second getter had its listener registered all along, so its silence over four answers
    // shows that these went by request and not to everyone.
    EXPECT_EQ(quiet.heard.size(), 0u);
    // A copy starts without listeners of its own.
    GroupContentGetter copy(getter);
    copy.queryGroupContent(team);
    std::string request;
    const std::uint32_t ch = serve(0x27, request);
    s.sendIn(ch, 4, groupAnswer(copy.lastRequestId(), 0, {}, 0));
    // Nothing is expected here, so there is no line to wait for; settling gives a stray event the
    // time to arrive before the logs are checked.
    s.settle();
    EXPECT_EQ(log.heard.size() + quiet.heard.size(), 0u);
    // The logs were declared after the getters and are destroyed before them, so they have to be
    // taken off while both still exist.
    getter.removeGroupContentListener(&log);
    other.removeGroupContentListener(&quiet);
}

// The code kGroupContentElsewhere, whether in an answer or as the reason of a closed channel,
// starts one second attempt on the browse channel. The listener hears only the outcome of that
// attempt.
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
    // In the second case the answer still carries a member record next to its error code, and the
    // failure is expected without members: the code decides, not the records.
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
        // The browse channel's request ends after the group name, while the group service's
        // request in the test before has two more zero bytes there.
        EXPECT_EQ(request, format("4:%08x", reqId) + "00047465616d00045465616d") << c.what;
        s.sendIn(second, 4, groupAnswer(reqId, c.browseCode, {&ann}, 1));
        // Exactly one line is expected, so the first channel's refusal must not have reached the
        // listener as a failure.
        EXPECT_EQ(heardAfter(log, 1), std::vector<std::string>{format(c.heard.c_str(), reqId)}) << c.what;
        // Never a third channel.
        CreateChannelBody more;
        // Checked after heardAfter has let the wire settle, so a further attempt would already
        // have been sent by now.
        EXPECT_TRUE(s.takeSent(kMsgCreateChannel).empty()) << c.what;
        (void)more;
    }
    getter.removeGroupContentListener(&log);
}

// --- directories ---

struct ServiceLog : DirectoryServiceListener {
    void onDirectoryList(DirectoryEvent e) override
    {
        std::string names;
        // The event owns these directories through unique pointers, so they are used here only
        // while the event is alive.
        for (const auto& d : *e.getDirectoryList())
            names += (names.empty() ? "" : ",") + narrow(d->getName()) + "/" + narrow(d->getRecordString1());
        heard.add(format("list %u ", e.getRequestId()) + names);
        // back() on an empty list is undefined, hence the guard. The directory is copied because
        // the one in the event goes away with it, while a test looks at this one later.
        if (!e.getDirectoryList()->empty())
            kept = std::make_unique<Directory>(*e.getDirectoryList()->back());
    }
    void onDirectoryListFailed(DirectoryEvent e) override
    {
        heard.add(format("list failed %u %x", e.getRequestId(), e.getReason()));
    }
    void onServiceUp(DirectoryEvent e) override { heard.add(format("up %u", e.getRequestId())); }
    void onServiceDown(DirectoryEvent e) override { heard.add(format("down %u %x", e.getRequestId(), e.getReason())); }
    prly::test::Heard heard;
    std::unique_ptr<Directory> kept;
};

struct DirLog : DirectoryListener {
    void onOpened(DirectoryEvent e) override
    {
        heard.add(who + format(" opened %u handle %d page %d value %d", e.getRequestId(), e.getHandle(),
                               e.getMaxEntries(), e.getOpenValue()) +
                  (e.getDirectory() ? " " + narrow(e.getDirectory()->getName()) : ""));
    }
    void onClosed(DirectoryEvent e) override { heard.add(who + format(" closed %u %x", e.getRequestId(), e.getReason())); }
    void onOpenFailed(DirectoryEvent e) override
    {
        heard.add(who + format(" open failed %u %x", e.getRequestId(), e.getReason()));
    }
    void onEntries(DirectoryEvent e) override
    {
        std::string line = who + format(" entries %u handle %d [%d%d]", e.getRequestId(), e.getHandle(),
                                        e.getAnswerBit1(), e.getAnswerBit2());
        for (const auto& o : *e.getEntries()) {
            line += " " + narrow(o->getId().getIdText()) + "/" + narrow(o->getName()) + "/" + narrow(o->getDescription());
            // Only user entries have entry information. A group therefore prints without "info=",
            // which tells the two kinds apart in the expected lines.
            if (const auto* u = dynamic_cast<const PLYNUserEntry*>(o.get()))
                line += " info=" + narrow(u->getEntryInfo());
        }
        heard.add(line);
    }
    void onEntriesFailed(DirectoryEvent e) override
    {
        heard.add(who + format(" entries failed %u %x", e.getRequestId(), e.getReason()));
    }
    std::string who;
    prly::test::Heard heard;
};

// What the community service is asked to watch for.
struct Sensed : PLYNComponentPart {
    // Registers as a part of the same registry, so it is handed events posted there and can record
    // what the directory service asks of the community service.
    explicit Sensed(ComponentRegistry* registry) : PLYNComponentPart(u"Sensed", registry) {}
    void processEvent(PLYNEvent& event) override
    {
        // Events of other classes and of other types are passed over; a type 0 service event is
        // written down with the service type it names.
        if (const auto* e = dynamic_cast<const ServiceEvent*>(&event); e && e->getType() == 0)
            heard.add(format("sense %u", e->serviceType));
    }
    prly::test::Heard heard;
};

// Plays the server for a directory service on a recorded connection. Tests step through channel
// creation, the bodies sent and the answers, with separate logs for the service and for each
// handle.
class Directories : public ::testing::Test {
protected:
    Directories() : community(new CommunityService(&s.registry)), service(new DirectoryService(&s.registry, &s.wire))
    {
        service->addDirectoryServiceListener(&log);
    }
    // The body of a destructor runs before the members are destroyed, so the log still exists when
    // it is taken off the service.
    ~Directories() override { service->removeDirectoryServiceListener(&log); }

    // The next browse channel; accepted unless refused with a reason.
    std::uint32_t browseChannel(std::uint32_t refusal = 0)
    {
        CreateChannelBody create;
        std::uint32_t chId = 0;
        EXPECT_TRUE(s.awaitCreate(create, chId));
        EXPECT_EQ(format("%u/%u/%u", create.svcType, create.prType, create.prVersion), "26/28/5");
        if (refusal)
            s.destroyIn(chId, refusal);
        else
            s.acceptIn(chId, 26, 28, 5);
        // The id is returned for a refused channel as well, though nothing more can be sent on
        // that one.
        return chId;
    }
    // The bodies sent on a channel, as "type:hex".
    std::vector<std::string> sends(std::uint32_t chId, std::size_t n)
    {
        std::vector<std::string> out;
        for (const SendOnChannelBody& b : s.awaitSends(chId, n))
            out.push_back(format("%u:", b.msgType) + hexOf(b.data));
        return out;
    }
    std::vector<std::string> heardAfter(prly::test::Heard& heard, std::size_t n)
    {
        s.until([&] { return heard.size() >= n; });
        s.settle();
        return heard.take();
    }

    prly::test::ServiceWire s;
    // Needs the registry, so it has to stay behind the wire in the declaration order.
    Sensed sensed{&s.registry};
    CommunityService* community;
    DirectoryService* service;
    ServiceLog log;
};

TEST_F(Directories, ListQueriesWaitForTheServiceAndFollowItWhenItComesUp)
{
    // The login notice is given straight to the implementation, so no login has to be played on
    // the wire for the service to start looking for its channel.
    service->impl()->loggedIn(LoginEvent(kEventLoggedIn));
    service->queryAllDirectories();
    service->queryAllDirectories();
    s.settle();
    // Refused: the service is down, and the community service watches for it.
    browseChannel(0x80000008);
    EXPECT_EQ(heardAfter(log.heard, 1), std::vector<std::string>{"down 0 80000008"});
    EXPECT_EQ(heardAfter(sensed.heard, 1), std::vector<std::string>{"sense 26"});
    // It comes up: up first, then both queries in the order they were made.
    service->impl()->serviceAvailable(ServiceEvent(0, nullptr, 7));
    s.settle();
    // Service type 7 is not the browse service's 26, so its coming up must not open a channel.
    EXPECT_TRUE(s.takeSent(kMsgCreateChannel).empty());
    service->impl()->serviceAvailable(ServiceEvent(0, nullptr, 26));
    const std::uint32_t ch = browseChannel();
    EXPECT_EQ(heardAfter(log.heard, 1), std::vector<std::string>{"up 0"});
    // The ids are 0 and 1 in the order of the calls: the queries outlived the refused channel and
    // are sent once on the new one.
    EXPECT_EQ(sends(ch, 2), (std::vector<std::string>{"0:00000000", "0:00000001"}));
    // Three directories, one of which the listener keeps past the call.
    WdqkNdr list, failed;
    // The first string is the one getRecordString1 returns and the last is the directory's name,
    // so the first record appears below as Users/u.
    writeDirectoryList(list, 0, 0,
                       {DirAddressBook{"u", "", "", "Users"}, DirAddressBook{"g", "", "", "Groups"},
                        DirAddressBook{"o", "", "", "Others"}});
    writeDirectoryList(failed, 1, 5, {});
    s.sendIn(ch, 0, written(list));
    s.sendIn(ch, 0, written(failed));
    s.sendIn(ch, 0, written(list));   // answered already: nobody's
    // Two lines for three answers. The repeated answer to request 0 finds no pending request and
    // is dropped.
    EXPECT_EQ(heardAfter(log.heard, 2),
              (std::vector<std::string>{"list 0 Users/u,Groups/g,Others/o", "list failed 1 5"}));
    ASSERT_NE(log.kept, nullptr);
    EXPECT_EQ(log.kept->getName(), u"Others");
    EXPECT_EQ(log.kept->getRecordString1(), u"o");
    // Lost later, and at logout.
    s.destroyIn(ch, 0x51);
    EXPECT_EQ(heardAfter(log.heard, 1), std::vector<std::string>{"down 0 51"});
    LoginEvent out(kEventLoggedOut);
    out.reason = 0x80000002;
    service->impl()->loggedOut(out);
    // The service was already down after the lost channel, yet a logout is reported again with its
    // own reason.
    EXPECT_EQ(heardAfter(log.heard, 1), std::vector<std::string>{"down 0 80000002"});
    log.kept.reset();
}

// Two handles share one channel but not their state: handle, page size, listeners and pending
// requests are each their own, as the copy made before the open shows.
TEST_F(Directories, EachHandleHearsItsOwnAnswersAndTheGrantedPageSizeHolds)
{
    Directory users(&s.registry, DirectoryService::kName, u"users", u"x", u"y", u"All users");
    users.setMaxEntries(500);
    Directory copy(users);
    // Each handle counts as one user of the shared implementation, the copy included, so both have
    // to be gone before the last release can happen.
    EXPECT_EQ(service->directoryCount(), 2u);
    DirLog mine, other;
    mine.who = "mine";
    other.who = "copy";
    users.addDirectoryListener(&mine);
    copy.addDirectoryListener(&other);
    users.open();
    const std::uint32_t ch = browseChannel();
    // The encoder writes its open request with id 9. The first 8 hex digits are that id and are
    // replaced by 0, the id of this first request.
    ASSERT_EQ(sends(ch, 1), std::vector<std::string>{"1:" + encoded("open-request").replace(0, 8, "00000000")});
    WdqkNdr opened;
    // After the writer come request id 0, code 0, handle 3, value 11 and a granted page of 50.
    writeOpenAnswer(opened, 0, 0, 3, 11, 50);
    s.sendIn(ch, 1, written(opened));
    EXPECT_EQ(heardAfter(mine.heard, 1), std::vector<std::string>{"mine opened 0 handle 3 page 50 value 11 All users"});
    // The server's 50 replaces the 500 asked for, but only in the handle that was opened; the copy
    // keeps its 500.
    EXPECT_EQ(users.getMaxEntries(), 50);
    EXPECT_EQ(copy.getMaxEntries(), 500);

    // The granted page, flags 1, 0x08 with the name, and a page too large
    // for the field sent as the largest it holds.
    EXPECT_EQ(users.queryEntries(true), 1u);
    EXPECT_EQ(users.queryEntriesFrom(u"c"), 2u);
    users.setMaxEntries(100000);
    EXPECT_EQ(users.queryEntries(false), 3u);
    // Each body is request id, handle 3, a two-byte page and the flags. The page 0x0032 is the
    // granted 50, and 100000 goes out as 0xffff, which is 65535. Only the query from a name has a
    // string at the end, 0001 and 63 for "c".
    EXPECT_EQ(sends(ch, 3), (std::vector<std::string>{"3:00000001000000030032" "00000001",
                                                      "3:00000002000000030032" "00000008" "000163",
                                                      "3:0000000300000003ffff" "00000000"}));
    // A user (its fourth string dropped), a group, and a record cut short
    // that ends the page.
    DirUserEntry ann;
    ann.a = "ann", ann.b = "Ann", ann.c = "room 4", ann.d = "secret";
    DirGroupEntry team;
    team.a = "team", team.b = "The Team", team.c = "all of us";
    WdqkNdr page;
    writeEntriesAnswer(page, 1, 0, 3, kDirAnswerBit2, kDirectoryVersion, {&ann, &team});
    page.putShort(kDirUserKind);
    page.putString("cut");
    const std::vector<std::uint8_t> raw(page.data(), page.data() + page.offset());
    std::vector<std::uint8_t> patched = raw;
    // The count is the fifth word, at bytes 16 to 19, and its lowest byte comes last at 19.
    // Raising it from 2 to 3 makes the reader try the cut record; otherwise it would stop before
    // it.
    patched[4 * 4 + 3] = 3;   // announce the cut record too
    s.sendIn(ch, 3, bytes(patched));
    WdqkNdr failedPage;
    writeEntriesAnswer(failedPage, 2, 0x80000044, 0, 0, kDirectoryVersion, {});
    s.sendIn(ch, 3, written(failedPage));
    // A user's third string becomes its entry information and leaves the description empty, while
    // a group's third string is its description. The cut record neither appears nor turns the page
    // into a failure.
    EXPECT_EQ(heardAfter(mine.heard, 2),
              (std::vector<std::string>{"mine entries 1 handle 3 [01] ann/Ann/ info=room 4 team/The Team/all of us",
                                        "mine entries failed 2 80000044"}));

    // Closing reports at once, before any answer.
    users.close();
    EXPECT_EQ(heardAfter(mine.heard, 1), std::vector<std::string>{"mine closed 4 0"});
    // Only the request id 4 and the handle 3 are sent. The closed event above was heard without
    // any answer being served to this.
    EXPECT_EQ(sends(ch, 1), std::vector<std::string>{"2:0000000400000003"});
    EXPECT_EQ(other.heard.size(), 0u);
    // The copy's own request is its own, and the handle it was copied with.
    copy.close();
    EXPECT_EQ(heardAfter(other.heard, 1), std::vector<std::string>{"copy closed 5 0"});
    // ffffffff is -1: the copy was made before the open and never got a handle of its own. Its
    // request id 5 follows on from the other handle's 4, so the two draw on one sequence.
    EXPECT_EQ(sends(ch, 1), std::vector<std::string>{"2:00000005ffffffff"});
    EXPECT_EQ(mine.heard.size(), 0u);
    // The logs are declared after the directories and go first at the end of the test, so they are
    // taken off here.
    users.removeDirectoryListener(&mine);
    copy.removeDirectoryListener(&other);
}

// --- against the community server ---

struct LoginLog : LoginListener {
    void loggedIn(LoginEvent) override { heard.add("in"); }
    void loggedOut(LoginEvent e) override { heard.add(format("out %x", e.reason)); }
    prly::test::Heard heard;
};

// Runs the real services against two community servers started once for the suite. The connection
// is driven from the test's own thread inside until(), so nothing is heard unless a test waits
// there.
class DirectoriesOfTheServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The names are out of order and one has a capital, so the pages a test gets show the
        // server's own sorting and not the order of this list.
        const std::vector<std::string> twelve{"oscar", "Mallory", "alice", "bob",  "carol", "dave",
                                              "erin",  "frank",   "grace", "heidi", "ivan", "judy"};
        plain_ = new prly::test::Community({}, twelve);
        elsewhere_ = new prly::test::Community({"--group-content-elsewhere"}, {"alice", "bob"});
        // Each line is a group's id, name and members, separated by tabs. The members name users,
        // another group and "nobody", who has no account. The stream is a temporary, so the file
        // is written and closed by the end of the statement.
        for (prly::test::Community* server : {plain_, elsewhere_})
            std::ofstream(server->home() / "community" / "groups")
                << "team\tThe Team\tbob,alice,help,nobody\nhelp\tSupport\tcarol\n";
    }
    static void TearDownTestSuite()
    {
        delete plain_;
        delete elsewhere_;
    }
    bool until(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        return registry.getConnection()->manager().runUntil(
            [&] {
                // Events are delivered on the dispatcher's thread, so it gets up to 20 ms to
                // finish before the condition is looked at. Checking at once could miss a line
                // about to be added.
                registry.getDispatcher()->waitIdle(std::chrono::milliseconds(20));
                return done();
            },
            timeoutMs);
    }
    std::vector<std::string> heardAfter(prly::test::Heard& heard, std::size_t n)
    {
        // The result is not checked here: on a timeout the caller gets the lines heard so far and
        // its own comparison fails.
        until([&] { return heard.size() >= n; });
        return heard.take();
    }
    void logIn(prly::test::Community& server)
    {
        // Made before the registry starts, so the server's port is in place when the login
        // connects, and held as a member so that it lasts beyond this function.
        settings = std::make_unique<prly::test::ClientSettings>(server.port());
        community->addLoginListener(&login);
        registry.start();
        community->loginByPassword(u"127.0.0.1", u"alice", u"wonder land");
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_EQ(heardAfter(login.heard, 1), std::vector<std::string>{"in"});
    }
    void logOut()
    {
        community->logout();
        // logIn() took the "in" line out of the log, so any line now is a new one. The listener
        // and the registry have to stay until it has come.
        until([&] { return login.heard.size() > 0; });
        community->removeLoginListener(&login);
        registry.stop();
    }
    // The team's members as the getter hears them.
    std::vector<std::string> teamMembers()
    {
        GroupContentGetter getter = lookup->createGroupContentGetter();
        MembersLog members;
        members.who = "team";
        getter.addGroupContentListener(&members);
        // The community is left empty, which is why the expected text reads "team//The Team".
        getter.queryGroupContent(PLYNGroup(ObjectIdRef(u"team", u""), u"The Team", u""));
        auto heard = heardAfter(members.heard, 1);
        getter.removeGroupContentListener(&members);
        // The request id depends on what was asked before, so it is replaced by "#". The spaces on
        // both sides keep a digit inside a name from matching.
        const std::string id = format(" %u ", getter.lastRequestId());
        for (std::string& line : heard)
            if (const std::size_t at = line.find(id); at != std::string::npos)
                line.replace(at, id.size(), " # ");
        return heard;
    }

    static prly::test::Community* plain_;
    static prly::test::Community* elsewhere_;
    // Comes before the services, because their initialisers take its address.
    ComponentRegistry registry{u"VyxPrly"};
    CommunityService* community = new CommunityService(&registry);
    LookupService* lookup = new LookupService(&registry);
    DirectoryService* directories = new DirectoryService(&registry);
    std::unique_ptr<prly::test::ClientSettings> settings;
    LoginLog login;
};
prly::test::Community* DirectoriesOfTheServer::plain_ = nullptr;
prly::test::Community* DirectoriesOfTheServer::elsewhere_ = nullptr;

// One session through list, open, paging and close, then the group's members. The page size is the
// server's grant first and a smaller one set by the test afterwards.
TEST_F(DirectoriesOfTheServer, UsersPageByPageFromANameAndAGroupsMembers)
{
    ASSERT_NE(plain_->port(), 0);
    ServiceLog log;
    // Added before the login, because the service reports itself up as soon as its channel is
    // accepted and that event would otherwise be missed.
    directories->addDirectoryServiceListener(&log);
    logIn(*plain_);
    EXPECT_EQ(heardAfter(log.heard, 1), std::vector<std::string>{"up 0"});
    directories->queryAllDirectories();
    const auto lists = heardAfter(log.heard, 1);
    ASSERT_EQ(lists.size(), 1u);
    // Searching from position 5 skips "list " and finds the space behind the request id, so the
    // comparison does not depend on the id.
    EXPECT_EQ(lists[0].substr(lists[0].find(' ', 5)), " All users/users,Groups/groups");
    ASSERT_NE(log.kept, nullptr);

    // The users' directory (the first), its page set to 5 after the open.
    Directory users(&registry, DirectoryService::kName, u"users", u"", u"", u"All users");
    DirLog seen;
    seen.who = "users";
    users.addDirectoryListener(&seen);
    users.setMaxEntries(500);
    users.open();
    const auto opened = heardAfter(seen.heard, 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("page 100 value 0 All users"), std::string::npos) << opened[0];
    // 500 was asked for and the server granted 100, so the handle now holds 100.
    EXPECT_EQ(users.getMaxEntries(), 100);
    // The handle can still be given a smaller page after the open; the queries below carry 5.
    users.setMaxEntries(5);
    // The three queries go out without waiting for one another. The first sets the position by
    // name, and the two forward queries go on from where the page before ended.
    const std::uint32_t first = users.queryEntriesFrom(u"c");
    const std::uint32_t second = users.queryEntries(true);
    const std::uint32_t third = users.queryEntries(true);
    auto page = [](std::uint32_t reqId, const char* bits, std::vector<const char*> names) {
        std::string line = format("users entries %u handle 1 [%s]", reqId, bits);
        for (const char* n : names)
            line += format(" %s/%s/ info=", n, n);
        return line;
    };
    // Sorted without regard to case, the names from "c" on are ten of the twelve: carol to grace,
    // then heidi to oscar with Mallory after judy. The third page is empty and still arrives as
    // entries, not as a failure.
    EXPECT_EQ(heardAfter(seen.heard, 3),
              (std::vector<std::string>{page(first, "10", {"carol", "dave", "erin", "frank", "grace"}),
                                        page(second, "00", {"heidi", "ivan", "judy", "Mallory", "oscar"}),
                                        page(third, "00", {})}));
    users.close();
    // Only the number of lines is checked, since the closed line holds a request id.
    EXPECT_EQ(heardAfter(seen.heard, 1).size(), 1u);
    users.removeDirectoryListener(&seen);

    // The group's members on the group-content channel: users and groups of
    // the server, in the file's order; a name the server has not is left out.
    EXPECT_EQ(teamMembers(), std::vector<std::string>{"team members # team//The Team user:bob/bob user:alice/alice "
                                                      "group:help/Support"});
    directories->removeDirectoryServiceListener(&log);
    // The kept directory belongs to this session's registry, so it is let go before the logout
    // stops it.
    log.kept.reset();
    logOut();
}

TEST_F(DirectoriesOfTheServer, AGroupsMembersThroughTheDirectoriesWhenTheGroupServiceSendsThere)
{
    ASSERT_NE(elsewhere_->port(), 0);
    logIn(*elsewhere_);
    const auto members = teamMembers();
    ASSERT_EQ(members.size(), 1u);
    // Looks for the part up to the two users, so whatever else the line holds, such as the nested
    // group, is left open here.
    EXPECT_NE(members[0].find("team//The Team user:bob/bob user:alice/alice"), std::string::npos) << members[0];
    logOut();
}

} // namespace directory_test
