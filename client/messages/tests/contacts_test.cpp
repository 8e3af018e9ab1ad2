// client/messages/tests/contacts_test.cpp — the contact lists' model: the
// list of lists as the settings keep it, members as the messenger reports
// them, removing a list, and how contacts are shown.

#include "client/messages/contacts.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace msgvw;

// The lists of the model, slot by slot: name, type, active.
std::vector<std::tuple<std::string, LONG, bool>> listsOf(ContactModel& m)
{
    std::vector<std::tuple<std::string, LONG, bool>> out;
    // Empty slots are skipped, so positions in the result are not slot numbers: with slot 0 empty,
    // the list of slot 1 comes first.
    for (int slot = 0; slot < kContactListSlots; ++slot)
        if (const CContactList* l = m.list(slot))
            out.emplace_back(l->name, l->listType, l->active);
    return out;
}

// One item of the text: name, type and flag with kListFieldSeparator between them, so item("Team",
// 10, '1') holds Team, 10 and 1. The caller joins several items with kListSeparator.
std::string item(const std::string& name, LONG type, char flag)
{
    return name + kListFieldSeparator + std::to_string(type) + kListFieldSeparator + flag;
}

TEST(ContactLists, TheListOfListsGivesItsListsAndTheBuddyList)
{
    using Lists = std::vector<std::tuple<std::string, LONG, bool>>;
    // The expected lists include the one the parser adds: a text without a list of type 3 gains an
    // active "Buddy List" at the end, while "Friends", itself of type 3, takes that place and
    // nothing is added. Only the flag '1' makes a list active; '0' and the 'x' of Local both read
    // as inactive.
    struct Case {
        const char* what;
        std::string text;
        Lists lists;
    } const cases[] = {
        {"nothing", "", {{"Buddy List", 3, true}}},
        {"a list of type 0 is skipped", item("Team", 10, '1') + kListSeparator + item("Old", 0, '1'),
         {{"Team", 10, true}, {"Buddy List", 3, true}}},
        {"a buddy list of its own name, inactive", item("Friends", 3, '0') + kListSeparator + item("Local", 7, 'x'),
         {{"Friends", 3, false}, {"Local", 7, false}}},
        {"an item without a name or fields", kListSeparator + item("", 11, '1') + kListSeparator + "Team",
         {{"Buddy List", 3, true}}},
    };
    for (const Case& c : cases) {
        // A fresh model for each case, so that no list from one text can count in the next.
        ContactModel m;
        m.parseListOfLists(c.text);
        EXPECT_EQ(listsOf(m), c.lists) << c.what;
    }

    // Written back as read, only lists of the server stored, whatever the
    // length of the whole (eight long names are more than 260 characters).
    ContactModel many;
    std::string text;
    // Each item has 60 letters, a two-digit type, a flag and its separators, so the eight together
    // pass 500 characters. The types run 10 to 14 and then 10 to 12 again: lists may share a type,
    // and here only the names (a…, b… to h…) tell them apart.
    for (int i = 0; i < 8; ++i)
        text += (i ? std::string(1, kListSeparator) : std::string()) + item(std::string(60, 'a' + i), 10 + i % 5, '1');
    many.parseListOfLists(text);
    ASSERT_EQ(listsOf(many).size(), 9u);
    // The buddy list that the parser added is written out like the others, so the text grows by
    // one item over what was read.
    EXPECT_EQ(many.listOfListsText(), text + kListSeparator + item("Buddy List", 3, '1'));
    EXPECT_EQ(many.list(0)->stored, 1);
    ContactModel local;
    // Type 7 is read as a list but not marked as stored, where the lists of type 10 above are.
    local.parseListOfLists(item("Local", 7, '1'));
    EXPECT_EQ(local.list(0)->stored, 0);
}

TEST(ContactLists, ANameThatCannotStandInTheListOfListsIsRefused)
{
    ContactModel m;
    // A separator inside a name would split its item when the text is read back, and an item with
    // an empty name is skipped on reading. The last name is one character over the limit.
    for (const std::string& name : {std::string("Te") + kListSeparator + "am", std::string("Te") + kListFieldSeparator + "am",
                                    std::string(), std::string(kContactTextChars + 1, 'x')})
        EXPECT_FALSE(m.addContactList(name, 10, {}, true)) << name.size();
    // A refused name must leave nothing behind: a list added by halves would also take one of the
    // slots that the loop below fills.
    EXPECT_TRUE(listsOf(m).empty());
    // Ten slots, no more.
    for (int i = 0; i < kContactListSlots; ++i)
        EXPECT_TRUE(m.addContactList("L" + std::to_string(i), 20 + i, {}, false));
    // Name and type are both new, so only the lack of a free slot can be the reason for this
    // refusal.
    EXPECT_FALSE(m.addContactList("one more", 40, {}, false));
}

// A report carries, in this order, the list's type, the user type, the status, the group's type
// and name, and the user's id, name and nickname. The checks below tie each of them to what the
// model keeps.
TEST(ContactLists, ReportedMembersMakeEntriesAndGroups)
{
    ContactModel m;
    m.parseListOfLists(item("Team", 10, '1') + kListSeparator + item("Idle", 11, '0'));
    // The same user twice, the id in another case: one entry, the later status.
    m.onListEntry(10, 1, 2, 1, "Work", "alice", "Alice A", "Al");
    // Only the status is taken from the second report, 2 becoming 5; the name stays "Alice A"
    // rather than "other", and "work" finds the group Work instead of making another.
    m.onListEntry(10, 1, 5, 1, "work", "ALICE", "other", "other");
    // A user under a second group: one entry, in both groups.
    m.onListEntry(10, 1, 5, 2, "Board", "alice", "", "");
    // A group alone (user type 0); a report for an inactive list or for
    // no list is ignored.
    m.onListEntry(10, 0, 0, 1, "Empty", "", "", "");
    m.onListEntry(11, 1, 2, 1, "Work", "bob", "", "");
    m.onListEntry(12, 1, 2, 1, "Work", "carol", "", "");

    // Slots follow the order of the text, so slot 0 is Team and slot 1 is Idle. Entries of kind 0
    // are no users and are left out of the comparison; the three reports for alice must then come
    // down to one line.
    const CContactList& team = *m.list(0);
    std::vector<std::string> users;
    for (const CListNode& n : team.entries->nodes())
        if (n.entry->kind != 0)
            users.push_back(n.entry->id + "/" + std::to_string(n.entry->status) + "/" + n.entry->name);
    EXPECT_EQ(users, std::vector<std::string>{"alice/5/Alice A"});
    CContactGroup* work = m.findGroup(1, "WORK");
    CContactGroup* board = m.findGroup(2, "Board");
    CContactGroup* empty = m.findGroup(1, "Empty");
    ASSERT_TRUE(work && board && empty);
    EXPECT_EQ(m.findGroup(2, "Work"), nullptr) << "the group type counts";
    for (CContactGroup* g : {work, board, empty}) {
        EXPECT_TRUE(ContactModel::listHoldsGroup(team, *g)) << g->name;
        EXPECT_EQ(g->listType, 10);
    }
    // A group's placeholder counts as a node, so a group with one user has two. Both reports for
    // alice under Work together added just one.
    EXPECT_EQ(work->members->nodes().size(), 2u) << "the placeholder and alice";
    EXPECT_EQ(empty->members->nodes().size(), 1u) << "the placeholder only";
    // The nodes of both groups point to one entry. What is kept in the entry, such as status or
    // chosen, therefore shows in every group of the user, while selected belongs to the single
    // node.
    EXPECT_EQ(work->members->nodes().back().entry, board->members->nodes().back().entry);
    EXPECT_FALSE(ContactModel::listHoldsGroup(*m.list(1), *work));
    EXPECT_EQ(m.list(1)->entries, nullptr) << "an inactive list takes no members";
}

TEST(ContactLists, RemovingAListKeepsOnlyGroupsWithMembersElsewhere)
{
    ContactModel m;
    m.parseListOfLists(item("Team", 10, '1') + kListSeparator + item("Club", 11, '1'));
    m.onListEntry(10, 1, 2, 1, "Only team", "alice", "", "");
    m.onListEntry(10, 1, 2, 1, "Shared", "bob", "", "");
    m.onListEntry(11, 1, 2, 1, "Shared", "carol", "", "");   // the group is found by name: carol joins it
    m.onListEntry(11, 0, 0, 1, "Club group", "", "", "");
    // Each group below meets this removal differently: "Only team" loses its last user and goes,
    // "Shared" keeps carol through Club, and "Club group" stays with no user at all, because Club
    // still holds it.
    m.removeContactList(0, false);
    EXPECT_EQ(m.findGroup(1, "Only team"), nullptr);
    CContactGroup* shared = m.findGroup(1, "Shared");
    ASSERT_NE(shared, nullptr);
    std::vector<std::string> left;
    // Every node is listed here, a placeholder too. The expected single id therefore also says
    // that the placeholder Shared got through Team went with Team.
    for (const CListNode& n : shared->members->nodes())
        left.push_back(n.entry->id);
    EXPECT_EQ(left, std::vector<std::string>{"carol"});
    EXPECT_NE(m.findGroup(1, "Club group"), nullptr);
    // The slot stays empty; the lists behind it do not move up.
    EXPECT_EQ(m.list(0), nullptr);
    m.removeAllContactLists();
    // All slots are looked at, since findGroup would only answer for names the test thinks of.
    for (int slot = 0; slot < kContactGroupSlots; ++slot)
        EXPECT_EQ(m.group(slot), nullptr) << slot;
}

TEST(ContactLists, ContactsShowByTheChosenNameAndOnlineState)
{
    const CContactEntry full{"alice", "Alice A", "Al"}, bare{"bob"};
    CContactGroup team;
    team.name = "Team";
    // Display 0 shows the id, 2 the name and 3 the nickname; bob has neither of the last two, so
    // his id stands in for them. The prefix shows the group's name, or "[ ]" without a group.
    // Where there is no entry, the text passed in ("typed") is shown.
    struct Case {
        const CContactGroup* group;
        const CContactEntry* entry;
        bool prefix;
        int display;
        const char* shown;
    } const cases[] = {
        {nullptr, &full, false, 0, "alice"},    {nullptr, &full, false, 2, "Alice A"},
        {nullptr, &full, false, 3, "Al"},       {nullptr, &bare, false, 2, "bob"},
        {nullptr, &bare, false, 3, "bob"},      {&team, &full, true, 2, "[Team] Alice A"},
        {nullptr, &full, true, 0, "[ ] alice"}, {&team, nullptr, true, 0, "[Team] typed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContactModel::formatContactName(c.group, c.entry, "typed", c.prefix, c.display), c.shown);

    // With the filter on, a status has to be above 1: 0 and 1 are hidden, 2 and 5 are shown. With
    // it off, every one of them is shown.
    for (LONG status : {0, 1, 2, 5}) {
        CContactEntry e{"x"};
        e.status = status;
        CListNode n{&e};
        EXPECT_EQ(ContactModel::isContactShown(n, true), status > 1) << status;
        EXPECT_TRUE(ContactModel::isContactShown(n, false)) << status;
    }

    // Chosen through a selected node of the group: same id in any case, same kind.
    CContactEntry chosen{"Alice"};
    chosen.kind = 1;
    chosen.chosen = true;
    CContactGroup g;
    // The node made below points to the local variable chosen. g is declared after it and so
    // destroyed before it, which keeps the pointer valid as long as the group lives.
    g.members = std::make_unique<CNodeList>(false);
    g.members->append(&chosen).selected = true;
    // A second object, so that the match must come from id and kind and not from the entry's
    // address.
    CContactEntry asked{"alice"};
    asked.kind = 1;
    EXPECT_TRUE(ContactModel::isChosenInGroup(g, asked));
    asked.kind = 2;
    EXPECT_FALSE(ContactModel::isChosenInGroup(g, asked));
}

TEST(ContactLists, UnlistedRecipientsStartEmptyEachTime)
{
    ContactModel m;
    CContactList* first = m.unlisted();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "ManualList");
    EXPECT_EQ(first->listType, kUnlistedListType);
    EXPECT_FALSE(first->active);
    first->entries->append(new CContactEntry{"typed"});
    m.resetUnlistedRecipients();
    // The list is asked for again instead of reusing first, so the test holds whether a reset
    // empties the old list or puts a new one in its place.
    ASSERT_NE(m.unlisted()->entries, nullptr);
    EXPECT_TRUE(m.unlisted()->entries->empty());
}

// Team (active) holds alice under Work and Board and bob under Work; dave
// was reported while Idle was active, and Idle is inactive now.
struct Recipients : ::testing::Test {
    ContactModel m;
    void SetUp() override
    {
        m.parseListOfLists(item("Team", 10, '1') + kListSeparator + item("Idle", 11, '1'));
        m.onListEntry(10, 1, 2, 1, "Work", "alice", "Alice A", "Al");
        m.onListEntry(10, 1, 2, 1, "Work", "bob", "Bob B", "");
        // The empty name and nickname of this report do not wipe out those of the first; the tests
        // below still find alice as "al" and "ALICE A".
        m.onListEntry(10, 1, 2, 2, "Board", "alice", "", "");
        m.onListEntry(11, 1, 2, 1, "Club", "dave", "Dave D", "");
        // This has to follow the reports: an inactive list takes no members, and dave would never
        // have been entered.
        m.list(1)->active = false;
    }
    // Gives the node itself, not a copy, so that tests can compare its address with what the model
    // returns. The group must exist; an id it does not hold gives null. Unlike the model's own
    // search, the id is compared exactly, case included.
    CListNode* node(const char* group, LONG type, const char* id)
    {
        for (CListNode& n : m.findGroup(type, group)->members->nodes())
            if (n.entry->id == id)
                return &n;
        return nullptr;
    }
};

TEST_F(Recipients, ATextFindsTheContactItNamesBeforeAnUnlistedOne)
{
    CListNode* workAlice = node("Work", 1, "alice");
    CListNode* boardAlice = node("Board", 2, "alice");
    ASSERT_TRUE(workAlice && boardAlice && workAlice->entry == boardAlice->entry);
    EXPECT_TRUE(m.isListedContact(*workAlice));
    EXPECT_FALSE(m.isListedContact(m.findGroup(1, "Work")->members->nodes().front())) << "the group's placeholder";
    EXPECT_FALSE(m.isListedContact(*node("Club", 1, "dave"))) << "a contact of an inactive list";

    const struct {
        const char* text;
        CListNode* expected;
    } cases[] = {
        {"ALICE", boardAlice},   // id in other case; of two groups the last found
        {"al", boardAlice},      // nickname
        {"bob b", node("Work", 1, "bob")},   // name
        {"dave", nullptr},       // only in an inactive list
        {"", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m.findRecipient(c.text), c.expected) << c.text;

    // Without marks the search ends at Board's node, as the cases above show. Marking Work's node,
    // the earlier of the two, must turn the answer round.
    workAlice->selected = true;
    workAlice->entry->chosen = true;
    EXPECT_EQ(m.findRecipient("alice"), workAlice) << "the node chosen already wins";
}

TEST_F(Recipients, TypingARecipientChoosesItOnceOrMakesItUnlisted)
{
    CListNode* chosen = m.chooseTypedRecipient("Al");
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->selected && chosen->entry->chosen);
    EXPECT_EQ(chosen->entry->id, "alice");
    // Null means that there is nothing new to show as a recipient. It is the answer both for a
    // contact chosen already and for an empty text.
    EXPECT_EQ(m.chooseTypedRecipient("ALICE A"), nullptr) << "chosen already";
    EXPECT_EQ(m.chooseTypedRecipient(""), nullptr);
    EXPECT_TRUE(m.unlisted()->entries->empty());

    // Only the inactive list knows dave, so the text becomes an unlisted contact with the id as
    // typed, capital included.
    CListNode* typed = m.chooseTypedRecipient("Dave");
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->entry->id, "Dave");
    EXPECT_EQ(typed->entry->kind, 1);
    EXPECT_EQ(typed->entry->status, 0);
    EXPECT_TRUE(typed->entry->chosen);
    EXPECT_EQ(m.findRecipient("dAVE"), typed);
    EXPECT_EQ(m.chooseTypedRecipient("dave"), nullptr) << "the unlisted entry is reused";
    // The unlisted list has no placeholder, unlike a group: one typed recipient is one node.
    EXPECT_EQ(m.unlisted()->entries->nodes().size(), 1u);
    EXPECT_FALSE(node("Club", 1, "dave")->entry->chosen) << "the inactive list's contact stays as it is";
}

TEST_F(Recipients, RecipientsAreSentToGroupsFirstAndForgottenWithTheWindow)
{
    // Typed in the order zed, bob, alice, yan. The recipients under groups must come out first,
    // and then zed and yan, still in the order they were typed.
    m.chooseTypedRecipient("zed");
    m.chooseTypedRecipient("bob");
    m.chooseTypedRecipient("al");   // alice under Board, the later group
    m.chooseTypedRecipient("yan");
    // Gives the clearing below a send state other than 0 to reset.
    node("Work", 1, "bob")->entry->sendState = 2;
    std::vector<std::string> order;
    for (const auto& r : m.recipientsInSendOrder())
        order.push_back((r.group ? r.group->name : std::string("-")) + "/" + r.entry->id);
    EXPECT_EQ(order, (std::vector<std::string>{"Work/bob", "Board/alice", "-/zed", "-/yan"}));

    // One call has to undo four things: the node's selection, the entry's chosen mark, its send
    // state and the list of unlisted recipients.
    m.clearRecipientMarks();
    EXPECT_TRUE(m.recipientsInSendOrder().empty());
    const CContactEntry& bob = *node("Work", 1, "bob")->entry;
    EXPECT_FALSE(bob.chosen);
    EXPECT_EQ(bob.sendState, 0);
    EXPECT_FALSE(node("Board", 2, "alice")->selected);
    EXPECT_TRUE(m.unlisted()->entries->empty());
}

TEST_F(Recipients, MembersReportedWhileTheListsAreStoredComeAfterwards)
{
    // Starts as false, so that the test also fails if the store function is never called.
    bool storedBeforeTheReport = false;
    // Stands for a report that arrives in the middle of storing: the function that
    // syncContactLists calls to store makes the report itself. If the group "Late" can be found
    // right afterwards, the report was applied at once instead of being held back.
    const auto store = [&](LONG, VARIANT*) {
        m.onListEntry(10, 1, 2, 1, "Late", "erin", "", "");
        storedBeforeTheReport = m.findGroup(1, "Late") == nullptr;
        return true;
    };
    m.syncContactLists(store, [](int) {});
    EXPECT_TRUE(storedBeforeTheReport) << "a report must not change the lists while they are stored";
    // Once the call has returned, the report held back must have been applied, without anyone
    // asking for it.
    CContactGroup* late = m.findGroup(1, "Late");
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->members->nodes().back().entry->id, "erin");
    EXPECT_TRUE(ContactModel::listHoldsGroup(*m.list(0), *late));
}

} // namespace
