// server/repository/holdfast/tests/access_test.cpp — access-control lists
// guard every item call and every query.

#include "server/repository/holdfast/tests/hftest.h"

using namespace hftest;

namespace {

constexpr const char* kPassword = "access-test-secret";

// The users of the tests: ann and bob may change items, rita only read;
// ann belongs to the group Drafters.
struct Users {
    hf::Connection ann, bob, rita;
};

}  // namespace

class Access : public Repository {
protected:
    void SetUp() override
    {
        Repository::SetUp();
        defineSchema();
        auto users = connection.users();
        users.addUser({"ann", "Ann", "", "", "ClientUserEdit"}, kPassword);
        users.addUser({"bob", "Bob", "", "", "ClientUserEdit"}, kPassword);
        users.addUser({"rita", "Rita", "", "", "ClientUserRead"}, kPassword);
        users.addGroup({"Drafters", "", {"ann"}});
        auto auth = connection.authorization();
        auth.addAcl({0, "AnnEdits", "", {{"ann", hf::kPatronUser, "ClientUserEdit"}}});
        auth.addAcl({0, "AnnReads", "", {{"ann", hf::kPatronUser, "ClientUserRead"}}});
        auth.addAcl({0, "RitaEdits", "", {{"rita", hf::kPatronUser, "ClientUserEdit"}}});
        auth.addAcl({0, "DraftersEdit", "", {{"Drafters", hf::kPatronGroup, "ClientUserEdit"}}});
        auth.addAcl({0, "BobOnly", "", {{"bob", hf::kPatronUser, "ClientUserEdit"}}});
        users_.ann.connect(name, "ann", kPassword);
        users_.bob.connect(name, "bob", kPassword);
        users_.rita.connect(name, "rita", kPassword);
    }

    hf::Connection& as(const std::string& user)
    {
        if (user == "ann")
            return users_.ann;
        if (user == "bob")
            return users_.bob;
        if (user == "rita")
            return users_.rita;
        return connection;
    }

    // A Doc item added by the administrator with that list ("" for none).
    hf::ItemPtr addGuarded(const std::string& title, const std::string& acl)
    {
        auto item = connection.createItem("Doc", hf::kSemanticItem);
        item->setAttribute("Title", hf::Value::text(title));
        if (!acl.empty())
            item->setProperty(hf::kAclCodeProperty, hf::Value::text(acl));
        item->add();
        return item;
    }

    // The administrator gives a stored item a list.
    void guard(const hf::ItemPtr& item, const std::string& acl)
    {
        if (acl.empty())
            return;
        item->setProperty(hf::kAclCodeProperty, hf::Value::text(acl));
        item->update();
    }

    std::size_t found(hf::Connection& c, const std::string& query, const hf::QueryOptions& options = {})
    {
        return c.evaluate(query, hf::kQueryLanguage, options).size();
    }

    Users users_;
};

// Each user tries each operation on an item of each list: his privilege set
// and the list's rules for him, his groups or the public must both allow it.
// "r" read (retrieve and query), "l" link to it, "u" update, "c" check out,
// "d" delete.
TEST_F(Access, UsersListEntriesAndOperations)
{
    struct Case {
        const char* user;
        const char* acl;
        const char* allowed;
    } cases[] = {
        {"ann", "", "rlucd"},              // no list: the privilege set decides
        {"rita", "", "r"},                 // ... which lets rita only read
        {"ann", "AnnEdits", "rlucd"},      // a rule for the user
        {"bob", "AnnEdits", ""},           // no rule for him
        {"rita", "AnnEdits", ""},
        {"ann", "DraftersEdit", "rlucd"},  // a rule for a group of his
        {"bob", "DraftersEdit", ""},
        {"ann", "PublicReadACL", "rl"},    // the public rule grants reading only
        {"rita", "PublicReadACL", "r"},
        {"ann", "AnnReads", "rl"},         // the list narrows his set
        {"rita", "RitaEdits", "r"},        // his set narrows the list
        {"admin", "BobOnly", "rlucd"},     // "UserACLOwner" reaches every item
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string what = std::string(c.user) + " on " + (*c.acl ? c.acl : "no list");
        const std::string allowed = c.allowed;
        auto may = [&](char op) { return allowed.find(op) != std::string::npos; };
        hf::Connection& user = as(c.user);
        const std::string title = "item" + std::to_string(n++);
        // The user holds the item as he read it before it got its list: the
        // object of a list's change that came too late for him.
        auto stored = addGuarded(title, "");
        const std::string id = stored->pid().itemId;
        auto item = user.itemFromPid(id);
        guard(stored, c.acl);
        auto expect = [&](char op, const char* name, const std::function<void()>& body) {
            if (may(op))
                EXPECT_NO_THROW(body()) << what << ": " << name;
            else
                expectError(hf::kErrNotAuthorized, body, what + ": " + name);
        };

        expect('r', "retrieve", [&] { user.itemFromPid(id); });
        EXPECT_EQ(found(user, "/Doc[@Title = \"" + title + "\"]"), may('r') ? 1u : 0u) << what << ": query";
        EXPECT_EQ(user.authorization().holdsOnItem(id, "ItemRead"), may('r')) << what;
        EXPECT_EQ(user.latestVersionId(id), may('r') ? std::optional<std::string>("1") : std::nullopt) << what;

        // A link from an item of the user's own (rita may add none).
        if (std::string(c.user) != "rita") {
            auto from = user.createItem("Doc", hf::kSemanticItem);
            from->setAttribute("Title", hf::Value::text("from-" + title));
            auto links = from->addData("LINK", "Related");
            from->setValue(links, hf::Value::links(nullptr));
            from->value(links).asLinks()->add(std::make_shared<hf::Link>("Related", from, item));
            expect('l', "link", [&] { from->add(); });
        }

        expect('u', "update", [&] {
            item->setAttribute("Number", hf::Value::longInt(7));
            item->update();
        });
        if (may('r')) {
            EXPECT_EQ(user.itemFromPid(id)->userHolds("ItemUpdate"), may('u')) << what << ": by the list as read";
        }
        expect('c', "check out", [&] { item->checkOut(); });
        if (may('c'))
            item->checkIn();
        // Reading and checking out in one step asks for both rights and,
        // refused, leaves no check-out behind.
        expect(may('r') && may('c') ? 'c' : '-', "read and check out",
               [&] { item->retrieve(hf::kRetrieveAttributes | hf::kRetrieveCheckOut); });
        EXPECT_EQ(stored->isCheckedOut(), may('r') && may('c')) << what;
        if (stored->isCheckedOut())
            item->checkIn();
        expect('d', "delete", [&] { item->del(); });
        if (!may('d')) {
            stored->retrieve();
            EXPECT_EQ(stored->property(hf::kAclCodeProperty).asLong(),
                      *c.acl ? connection.authorization().acl(c.acl)->code : 0)
                << what << ": the list stays as the administrator set it";
        }
    }
}

// A new version asks to read only the items it links to anew: a link the
// item had stays when its target has since become unreadable to the user,
// and a new link to such a target is refused.
TEST_F(Access, ANewVersionIsJudgedOnlyByTheTargetsNewToIt)
{
    auto kept = addGuarded("kept target", "");
    auto hidden = addGuarded("hidden target", "BobOnly");
    hf::Connection& ann = as("ann");
    auto from = ann.createItem("Doc", hf::kSemanticItem);
    from->setAttribute("Title", hf::Value::text("linking"));
    const auto links = from->addData("LINK", "Related");
    from->setValue(links, hf::Value::links(nullptr));
    from->value(links).asLinks()->add(std::make_shared<hf::Link>("Related", from, ann.itemFromPid(kept->pid().itemId)));
    from->add();
    guard(kept, "BobOnly");

    from->checkOut();
    from->setAttribute("Number", hf::Value::longInt(2));
    EXPECT_NO_THROW(from->update(hf::kUpdateNewVersion)) << "the link it had";
    from->value(links).asLinks()->add(std::make_shared<hf::Link>("Related", from, connection.itemFromPid(hidden->pid().itemId)));
    expectError(hf::kErrNotAuthorized, [&] { from->update(hf::kUpdateNewVersion | hf::kUpdateCheckIn); }, "a new link");
    EXPECT_EQ(ann.latestVersionId(from->pid().itemId), std::optional<std::string>("2"));
}

// Reading with a check-out tests the reading right first, then the
// check-out right: a refusal names the one that is missing.
TEST_F(Access, ReadingWithCheckOutNamesTheMissingRight)
{
    struct Case {
        const char* user;
        const char* acl;
        const char* missing;
    } cases[] = {
        {"rita", "", "ItemCheckOut"},         // her set holds no check-out
        {"ann", "AnnReads", "ItemCheckOut"},  // the list lets her only read
        {"bob", "AnnEdits", "ItemRead"},      // the list grants him nothing
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.user) + " on " + (*c.acl ? c.acl : "no list");
        auto stored = addGuarded(std::string("out-") + c.user, "");
        auto item = as(c.user).itemFromPid(stored->pid().itemId);
        guard(stored, c.acl);
        try {
            item->retrieve(hf::kRetrieveAttributes | hf::kRetrieveCheckOut);
            ADD_FAILURE() << what << ": not refused";
        } catch (const hf::Exception& e) {
            EXPECT_EQ(e.errorId(), hf::kErrNotAuthorized) << what;
            EXPECT_NE(std::string(e.what()).find(std::string("may not ") + c.missing + " "), std::string::npos)
                << what << ": " << e.what();
        }
        EXPECT_FALSE(stored->isCheckedOut()) << what;
    }
}

// The filter is part of the query: limits count readable items only, and a
// cursor hands out only those.
TEST_F(Access, QueriesCountAndPageOnlyReadableItems)
{
    for (int i = 0; i < 6; ++i)
        addGuarded("hidden" + std::to_string(i), "BobOnly");
    for (int i = 0; i < 4; ++i)
        addGuarded("open" + std::to_string(i), i % 2 ? "AnnEdits" : "DraftersEdit");
    const hf::QueryOptions three{{"MAX_RESULTS", hf::Value::longInt(3)}, {"End", hf::Value::longInt(0)}};
    EXPECT_EQ(found(users_.ann, "/Doc"), 4u);
    EXPECT_EQ(found(users_.ann, "/Doc", three), 3u) << "three of the readable, not of the first rows";
    EXPECT_EQ(found(users_.bob, "/Doc"), 6u);
    EXPECT_EQ(found(users_.rita, "/Doc"), 0u);
    EXPECT_EQ(found(connection, "/Doc"), 10u);

    auto cursor = users_.ann.execute("/Doc", hf::kQueryLanguage,
                                     {{"PREFETCH_SIZE", hf::Value::longInt(2)}, {"End", hf::Value::longInt(0)}});
    std::size_t seen = 0;
    for (auto batch = cursor->fetchNext(0); !batch.empty(); batch = cursor->fetchNext(0))
        for (const auto& item : batch) {
            EXPECT_EQ(item->attribute("Title").asText().rfind("open", 0), 0u);
            ++seen;
        }
    EXPECT_EQ(seen, 4u);

    // A user whose set holds no reading finds nothing, whatever the lists.
    connection.users().addUser({"nobody", "", "", "", ""}, kPassword);
    hf::Connection nobody;
    nobody.connect(name, "nobody", kPassword);
    EXPECT_EQ(found(nobody, "/Doc"), 0u);

    // Privileges changed after a query count at the next one: by another
    // connection, and by the querying connection itself.
    connection.users().updateUser({"ann", "Ann", "", "", ""});
    EXPECT_EQ(found(users_.ann, "/Doc"), 0u);
    connection.users().updateUser({kAdmin, "Administrator", "", "", "ClientUserRead"});
    EXPECT_EQ(found(connection, "/Doc"), 0u);
}

// Lists guard items only while ordinary users cannot change them: that
// needs "UserAdmin", except for a list the user's own connection added and
// that nothing uses yet, which he may still fill and name.
TEST_F(Access, OnlyAdministratorsChangeListsInUse)
{
    auto item = addGuarded("guarded", "BobOnly");
    auto auth = users_.ann.authorization();
    const hf::AclRule mine{"ann", hf::kPatronUser, "ClientUserEdit"};
    expectError(hf::kErrNotAuthorized, [&] { auth.addRule("BobOnly", mine); }, "a rule for himself");
    expectError(hf::kErrNotAuthorized, [&] { auth.updateAcl({0, "BobOnly", "", {mine}}); }, "rules replaced");
    expectError(hf::kErrNotAuthorized, [&] { auth.deleteRule("BobOnly", "bob"); }, "a rule removed");
    expectError(hf::kErrNotAuthorized, [&] { auth.deleteAcl("AnnEdits"); }, "another's unused list");
    expectError(hf::kErrNotAuthorized, [&] { auth.addRule("PublicReadACL", mine); }, "a list item types use");

    const std::int64_t code = auth.addAcl({0, "AnnTemp", "", {}});
    auth.addRule("AnnTemp", mine);
    auth.updateAcl({code, "AnnFinal", "renamed", {mine}});
    EXPECT_FALSE(auth.acl("AnnTemp"));
    ASSERT_TRUE(auth.acl("AnnFinal"));
    EXPECT_EQ(auth.acl("AnnFinal")->code, code);
    expectError(hf::kErrDefinitionExists, [&] { auth.updateAcl({code, "BobOnly", "", {mine}}); }, "a taken name");

    auto own = users_.ann.createItem("Doc", hf::kSemanticItem);
    own->setAttribute("Title", hf::Value::text("own"));
    own->setProperty(hf::kAclCodeProperty, hf::Value::text("AnnFinal"));
    own->add();
    expectError(hf::kErrNotAuthorized, [&] { auth.addRule("AnnFinal", {"bob", hf::kPatronUser, "AllPrivs"}); },
                "once an item uses it");
    connection.authorization().addRule("AnnFinal", {"bob", hf::kPatronUser, "ClientUserRead"});
    EXPECT_TRUE(users_.bob.authorization().holdsOnItem(own->pid().itemId, "ItemRead")) << "the administrator may";
}
