// server/repository/holdfast/tests/items_test.cpp — items, versions, check-out, delete.

#include "server/repository/holdfast/tests/hftest.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace hftest;

class Items : public Repository {
protected:
    void SetUp() override
    {
        Repository::SetUp();
        defineSchema();
    }
    // Documents of type Doc get a collection "Rows" of a title and a reference.
    void defineRowsOfReferences()
    {
        auto defs = connection.definitions();
        defs.addAttribute({"Ref", "Ref", hf::kAttrReference});
        hf::ItemTypeDef comp;
        comp.name = "Rows";
        comp.attributes = {{"Title"}, {"Ref"}};
        defs.addComponentType(comp);
        auto doc = *defs.itemType("Doc");
        doc.components = {"Rows"};
        defs.updateItemType(doc);
    }
};

TEST_F(Items, AddRetrieveAndTypedValuesRoundTrip)
{
    auto item = connection.createItem("Doc", hf::kSemanticItem);
    item->setAttribute("Title", hf::Value::text("it's 100% \"quoted\"; DROP TABLE hf_item; --"));
    item->setAttribute("Number", hf::Value::text("42"));
    item->setAttribute("Stamp", hf::Value::timestamp("2004-03-05-13.07.09.123"));
    item->add();
    ASSERT_EQ(item->pid().itemId.size(), 26u);
    EXPECT_EQ(item->pid().versionId, "1");

    auto again = connection.itemFromPid(item->pid().itemId);
    EXPECT_EQ(again->itemTypeName(), "Doc");
    EXPECT_EQ(again->attribute("Title").asText(), "it's 100% \"quoted\"; DROP TABLE hf_item; --");
    EXPECT_EQ(again->attribute("Number").kind(), hf::ValueKind::Long);
    EXPECT_EQ(again->attribute("Number").asLong(), 42);
    EXPECT_EQ(again->attribute("Stamp").asText(), "2004-03-05-13.07.09.123000");
    EXPECT_EQ(again->property("ITEMID").asText(), item->pid().itemId);
    EXPECT_EQ(again->property("SYSROOTATTRS.CREATEUSERID").asText(), kAdmin);
    EXPECT_NE(again->dataId("ATTR", "Title"), 0);
    EXPECT_EQ(again->dataId("ATTR", "Nothing"), 0);
}

// A version's values go in as many INSERTs as the engine takes best, each of
// at most so many rows: every count of them, below, at and past a
// statement's rows, reads back as stored, after an add and in a new version.
TEST_F(Items, EveryValueOfAVersionIsStoredWhateverTheirNumber)
{
    constexpr int kMost = 20;
    const auto attr = [](int a) { return "Wide" + std::to_string(a); };
    auto defs = connection.definitions();
    hf::ItemTypeDef wide;
    wide.name = "Wide";
    for (int a = 1; a <= kMost; ++a) {
        defs.addAttribute({attr(a), attr(a), hf::kAttrVarChar, 64});
        wide.attributes.push_back({attr(a)});
    }
    defs.addItemType(wide);
    for (const int n : {1, 8, 9, 16, 17, kMost}) {
        auto item = connection.createItem("Wide", hf::kSemanticItem);
        const auto value = [n](int a, int version) {
            return "value " + std::to_string(n) + "." + std::to_string(a) + " v" + std::to_string(version);
        };
        for (int a = 1; a <= n; ++a)
            item->setAttribute(attr(a), hf::Value::text(value(a, 1)));
        item->add();
        for (int a = 1; a <= n; a += 2)
            item->setAttribute(attr(a), hf::Value::text(value(a, 2)));
        item->update(hf::kUpdateNewVersion);
        for (const int version : {1, 2}) {
            auto again = connection.itemFromPid(item->pid().itemId, std::to_string(version));
            for (int a = 1; a <= kMost; ++a) {
                if (a > n)
                    EXPECT_EQ(again->attribute(attr(a)).kind(), hf::ValueKind::Null) << n << " values, " << a;
                else
                    EXPECT_EQ(again->attribute(attr(a)).asText(), value(a, version == 2 && a % 2 == 1 ? 2 : 1))
                        << n << " values, " << a << ", version " << version;
            }
        }
    }
}

TEST_F(Items, ValuesThatDoNotFitAreRefused)
{
    auto item = connection.createItem("Doc", hf::kSemanticItem);
    struct Case {
        const char* what;
        const char* attribute;
        hf::Value value;
    } cases[] = {
        {"text for a long", "Number", hf::Value::text("12a")},
        {"long out of range", "Number", hf::Value::longInt(2000000)},
        {"text too long", "Title", hf::Value::text(std::string(65, 'x'))},
        {"not a timestamp", "Stamp", hf::Value::text("2004-13-01-00.00.00")},
    };
    for (auto& c : cases)
        expectError(hf::kErrInvalidValue, [&] { item->setAttribute(c.attribute, c.value); }, c.what);
    expectError(hf::kErrInvalidValue, [&] { item->add(); }, "required Title missing");
    addDoc("taken");
    item->setAttribute("Title", hf::Value::text("taken"));
    expectError(hf::kErrInvalidValue, [&] { item->add(); }, "unique Title taken");
}

TEST_F(Items, UpdateInPlaceAndAsNewVersionKeepsVersions)
{
    auto item = addDoc("v1", 1);
    item->setAttribute("Number", hf::Value::longInt(2));
    item->update();   // in place
    EXPECT_EQ(item->pid().versionId, "1");
    item->setAttribute("Title", hf::Value::text("v2"));
    item->update(hf::kUpdateCheckIn | hf::kUpdateNewVersion);
    EXPECT_EQ(item->pid().versionId, "2");

    auto first = connection.itemFromPid(item->pid().itemId, "1");
    EXPECT_EQ(first->pid().versionId, "1");
    EXPECT_EQ(first->attribute("Title").asText(), "v1");
    EXPECT_EQ(first->attribute("Number").asLong(), 2);
    auto latest = connection.itemFromPid(item->pid().itemId);
    EXPECT_EQ(latest->pid().versionId, "2");
    EXPECT_EQ(latest->attribute("Title").asText(), "v2");
    EXPECT_EQ(connection.latestVersionId(item->pid().itemId), std::optional<std::string>("2"));
    EXPECT_EQ(connection.latestVersionId("NOSUCHITEMID0000000000000A"), std::nullopt);
    expectError(hf::kErrItemNotFound, [&] { connection.itemFromPid(item->pid().itemId, "3"); }, "no version 3");
}

TEST_F(Items, CheckOutByOneUserIsRefusedToAnother)
{
    connection.users().addUser({"bob", "Bob", "", "", "ClientUserEdit"}, "bobs-password");
    auto item = addDoc("shared");
    item->checkOut();
    EXPECT_EQ(item->checkedOutBy().value_or(""), kAdmin);

    hf::Connection bob;
    bob.connect(name, "bob", "bobs-password");
    auto theirs = bob.itemFromPid(item->pid().itemId);
    EXPECT_TRUE(theirs->isCheckedOut());
    expectError(hf::kErrCheckedOutByOther, [&] { theirs->checkOut(); }, "check-out");
    expectError(
        hf::kErrCheckedOutByOther, [&] { theirs->retrieve(hf::kRetrieveAttributes | hf::kRetrieveCheckOut); },
        "read and check-out");
    theirs->setAttribute("Number", hf::Value::longInt(7));
    expectError(hf::kErrCheckedOutByOther, [&] { theirs->update(); }, "update");
    expectError(hf::kErrCheckedOutByOther, [&] { theirs->checkIn(); }, "check-in");
    expectError(hf::kErrCheckedOutByOther, [&] { theirs->del(); }, "delete");

    item->checkIn();
    EXPECT_FALSE(item->isCheckedOut());
    expectError(hf::kErrNotCheckedOut, [&] { item->checkIn(); }, "second check-in");
    theirs->retrieve(hf::kRetrieveAttributes | hf::kRetrieveCheckOut);
    EXPECT_EQ(theirs->checkedOutBy().value_or(""), "bob");
    theirs->setAttribute("Number", hf::Value::longInt(8));
    theirs->update(hf::kUpdateCheckIn);
    EXPECT_FALSE(item->isCheckedOut());
    item->retrieve();
    EXPECT_EQ(item->attribute("Number").asLong(), 8);

    // A check-in as a new version ends the check-out with it, as stored.
    item->checkOut();
    item->update(hf::kUpdateCheckIn | hf::kUpdateNewVersion);
    const auto stored = bob.itemFromPid(item->pid().itemId);
    EXPECT_FALSE(stored->isCheckedOut());
    EXPECT_EQ(stored->pid().versionId, "2");
    EXPECT_NO_THROW(stored->checkOut());
}

// A user who holds an item checked out is not deleted: the item would stay
// checked out to a name no one logs in as. Checked in, he is. The owner of
// the repository's files logs on as its administrator without a password.
TEST_F(Items, AUserHoldingACheckOutIsDeletedOnlyOnceItIsCheckedIn)
{
    connection.users().addUser({"bob", "Bob", "", "", "ClientUserEdit"}, "bobs-password");
    auto item = addDoc("held");
    hf::Connection bob;
    bob.connect(name, "bob", "bobs-password");
    const auto his = bob.itemFromPid(item->pid().itemId);
    his->checkOut();

    hf::Connection owner;
    owner.connectAsOwner(name);
    EXPECT_EQ(owner.userName(), kAdmin);
    expectError(hf::kErrDefinitionInUse, [&] { owner.users().deleteUser("bob"); }, "while he holds it");
    EXPECT_TRUE(owner.users().user("bob"));
    his->checkIn();
    owner.users().deleteUser("bob");
    EXPECT_FALSE(owner.users().user("bob"));
    expectError(hf::kErrConnectRefused, [&] { hf::Connection().connect(name, "bob", "bobs-password"); }, "deleted");
}

// A read for a check-out that finds the item checked out already, by
// anyone, reads nothing into the item, changes nothing and answers false.
TEST_F(Items, ReadToCheckOutLeavesAnItemCheckedOutAlreadyAsItIs)
{
    connection.users().addUser({"bob", "Bob", "", "", "ClientUserEdit"}, "bobs-password");
    auto item = addDoc("shared", 1);
    hf::Connection bob;
    bob.connect(name, "bob", "bobs-password");
    auto theirs = bob.itemFromPid(item->pid().itemId);

    ASSERT_TRUE(item->retrieveToCheckOut(hf::kRetrieveAttributes));
    EXPECT_EQ(item->checkedOutBy().value_or(""), kAdmin);
    const hf::Value since = item->property("Checked_Out_TS");
    item->setAttribute("Number", hf::Value::longInt(2));
    theirs->setAttribute("Number", hf::Value::longInt(3));
    EXPECT_FALSE(item->retrieveToCheckOut(hf::kRetrieveAttributes)) << "checked out by himself";
    EXPECT_FALSE(theirs->retrieveToCheckOut(hf::kRetrieveAttributes)) << "checked out by another";
    EXPECT_EQ(item->attribute("Number").asLong(), 2);
    EXPECT_EQ(theirs->attribute("Number").asLong(), 3);
    EXPECT_EQ(connection.itemFromPid(item->pid().itemId)->property("Checked_Out_TS"), since);

    item->checkIn();
    ASSERT_TRUE(theirs->retrieveToCheckOut(hf::kRetrieveAttributes));
    EXPECT_EQ(theirs->checkedOutBy().value_or(""), "bob");
    EXPECT_EQ(theirs->attribute("Number").asLong(), 1) << "read again";

    auto gone = addDoc("gone");
    auto stale = connection.itemFromPid(gone->pid().itemId);
    gone->del();
    expectError(hf::kErrItemNotFound, [&] { stale->retrieveToCheckOut(hf::kRetrieveAttributes); }, "deleted");
}

TEST_F(Items, LinksAndFolderContentsAreStoredAndRemoved)
{
    auto a = addDoc("a");
    auto b = addDoc("b");
    auto c = addDoc("c");
    std::int16_t id = a->addData("LINK", "Related");
    a->setDataProperty(id, "type", hf::Value::shortInt(1071));
    a->setValue(id, hf::Value::links(nullptr));
    a->value(id).asLinks()->add(std::make_shared<hf::Link>("Related", a, b));
    a->value(id).asLinks()->add(std::make_shared<hf::Link>("Related", a, c));
    a->update();

    auto folder = connection.createItem("Doc", hf::kSemanticFolder);
    folder->setAttribute("Title", hf::Value::text("folder"));
    folder->folderAdd(b);
    folder->add();

    auto again = connection.itemFromPid(a->pid().itemId);
    auto links = again->value(again->dataId("LINK", "Related")).asLinks();
    ASSERT_TRUE(links);
    ASSERT_EQ(links->size(), 2u);
    EXPECT_EQ(links->at(0)->target()->pid().itemId, b->pid().itemId);
    EXPECT_EQ(links->at(1)->target()->pid().itemId, c->pid().itemId);
    EXPECT_TRUE(again->hasProperty("islinked"));

    auto stored = connection.itemFromPid(folder->pid().itemId);
    ASSERT_EQ(stored->folderMembers().size(), 1u);
    stored->folderRemove(b);   // at once, without an update
    EXPECT_TRUE(connection.itemFromPid(folder->pid().itemId)->folderMembers().empty());

    // Deleting a linked item drops the links to it; the links are no references.
    c->del();
    EXPECT_EQ(connection.itemFromPid(a->pid().itemId)->value(again->dataId("LINK", "Related")).asLinks()->size(), 1u);
}

// A new version is written with its values and links in as few statements
// as the engine can: the links it gives up go, those it keeps or gains are
// there once, and the version before keeps its own values.
TEST_F(Items, ANewVersionReplacesTheLinksAndKeepsTheVersionBefore)
{
    auto a = addDoc("a", 1);
    auto b = addDoc("b");
    auto c = addDoc("c");
    auto d = addDoc("d");
    std::int16_t id = a->addData("LINK", "Related");
    a->setDataProperty(id, "type", hf::Value::shortInt(1071));
    a->setValue(id, hf::Value::links(nullptr));
    a->value(id).asLinks()->add(std::make_shared<hf::Link>("Related", a, b));
    a->value(id).asLinks()->add(std::make_shared<hf::Link>("Related", a, c));
    a->update();

    auto targets = [&](const std::string& version) {
        auto stored = connection.itemFromPid(a->pid().itemId, version);
        std::vector<std::string> out;
        const std::int16_t held = stored->dataId("LINK", "Related");
        if (auto links = held ? stored->value(held).asLinks() : nullptr)
            for (std::size_t i = 0; i < links->size(); ++i)
                out.push_back(links->at(i)->target()->pid().itemId);
        return out;
    };
    const struct {
        const char* title;
        std::vector<hf::ItemPtr> links;
    } versions[] = {
        {"a2", {c, d}},   // one given up, one kept, one new
        {"a3", {}},       // none left
        {"a4", {b}},
    };
    int number = 1;
    for (const auto& v : versions) {
        id = a->dataId("LINK", "Related");
        ASSERT_NE(id, 0) << v.title;
        auto links = std::make_shared<hf::LinkCollection>();
        for (const auto& target : v.links)
            links->add(std::make_shared<hf::Link>("Related", a, target));
        a->setValue(id, hf::Value::links(links));
        a->setAttribute("Title", hf::Value::text(v.title));
        a->setAttribute("Number", hf::Value::longInt(++number));
        a->update(hf::kUpdateNewVersion);
        ASSERT_EQ(a->pid().versionId, std::to_string(number)) << v.title;
        std::vector<std::string> expected;
        for (const auto& target : v.links)
            expected.push_back(target->pid().itemId);
        EXPECT_EQ(targets(""), expected) << v.title;
        auto latest = connection.itemFromPid(a->pid().itemId);
        EXPECT_EQ(latest->attribute("Title").asText(), v.title);
        EXPECT_EQ(latest->attribute("Number").asLong(), number);
    }
    auto first = connection.itemFromPid(a->pid().itemId, "1");
    EXPECT_EQ(first->attribute("Title").asText(), "a");
    EXPECT_EQ(first->attribute("Number").asLong(), 1);

    // A value the store refuses fails the new version whole.
    a->setAttribute("Title", hf::Value::text("b"));   // unique, and b's
    expectError(hf::kErrInvalidValue, [&] { a->update(hf::kUpdateNewVersion); }, "unique Title taken");
    EXPECT_EQ(connection.latestVersionId(a->pid().itemId), std::optional<std::string>(std::to_string(number)));
    EXPECT_EQ(targets(""), std::vector<std::string>{b->pid().itemId});
}

TEST_F(Items, DeleteOfAReferencedItemFailsWith3616)
{
    defineRowsOfReferences();

    auto child = addDoc("child");
    auto parent = addDoc("parent");
    parent->retrieve();
    std::int16_t rowsId = parent->dataId("CHILD", "Rows");
    ASSERT_NE(rowsId, 0);
    auto row = connection.createComponentRow("Rows");
    row->setAttribute("Ref", hf::Value::reference(child->pid()));
    auto rows = std::make_shared<hf::ItemList>();
    rows->add(row);
    parent->setValue(rowsId, hf::Value::children(rows));
    parent->update();

    expectError(hf::kErrReferenced, [&] { child->del(); }, "referenced child");
    auto stored = connection.itemFromPid(parent->pid().itemId);
    auto storedRows = stored->value(stored->dataId("CHILD", "Rows")).asItems();
    ASSERT_TRUE(storedRows);
    ASSERT_EQ(storedRows->size(), 1u);
    EXPECT_EQ(storedRows->at(0)->attribute("Ref").asReference().itemId, child->pid().itemId);

    parent->del();   // the parent's own rows go with it
    child->del();
    expectError(hf::kErrItemNotFound, [&] { connection.itemFromPid(child->pid().itemId); }, "deleted child");
}

// An update writes only the component rows past those the version holds
// unchanged; whatever changes (rows appended, changed, removed, reordered,
// all gone), the rows read back are the item's, in its order, and a row
// that went takes its reference with it.
TEST_F(Items, ComponentRowsChangedAnywhereReadBackAsTheItemHeldThem)
{
    defineRowsOfReferences();

    std::vector<hf::ItemPtr> children;
    for (const char* title : {"c0", "c1", "c2", "c3"})
        children.push_back(addDoc(title));
    auto parent = addDoc("parent");
    parent->retrieve();
    const std::int16_t rowsId = parent->dataId("CHILD", "Rows");
    ASSERT_NE(rowsId, 0);
    auto rows = std::make_shared<hf::ItemList>();
    parent->setValue(rowsId, hf::Value::children(rows));
    const auto rowOf = [&](const std::string& title, int child) {
        auto row = connection.createComponentRow("Rows");
        row->setAttribute("Title", hf::Value::text(title));
        row->setAttribute("Ref", hf::Value::reference(children[static_cast<std::size_t>(child)]->pid()));
        return row;
    };
    const auto stored = [&] {
        std::vector<std::string> out;
        auto item = connection.itemFromPid(parent->pid().itemId);
        if (auto read = item->value(item->dataId("CHILD", "Rows")).asItems())
            for (std::size_t i = 0; i < read->size(); ++i)
                out.push_back(read->at(i)->attribute("Title").asText() + ">" +
                              read->at(i)->attribute("Ref").asReference().itemId);
        return out;
    };
    const auto held = [&] {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < rows->size(); ++i)
            out.push_back(rows->at(i)->attribute("Title").asText() + ">" +
                          rows->at(i)->attribute("Ref").asReference().itemId);
        return out;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"three rows", [&] { for (int i = 0; i < 3; ++i) rows->add(rowOf("r" + std::to_string(i), i)); }},
        {"one appended", [&] { rows->add(rowOf("r3", 3)); }},
        {"the last changed", [&] { rows->at(3)->setAttribute("Title", hf::Value::text("r3 changed")); }},
        {"a middle one's reference changed", [&] { rows->at(1)->setAttribute("Ref", hf::Value::reference(children[3]->pid())); }},
        {"the first removed", [&] { rows->removeAt(0); }},
        {"two swapped", [&] { auto a = rows->at(0); rows->removeAt(0); rows->add(a); }},
        {"nothing changed", [] {}},
        {"all removed", [&] { while (rows->size() > 0) rows->removeAt(0); }},
        {"one again", [&] { rows->add(rowOf("again", 2)); }},
    };
    for (const Step& step : steps) {
        step.change();
        parent->update();
        EXPECT_EQ(stored(), held()) << step.what;
    }
    // Only c2 is referenced still: the rows that went took their references.
    for (int i : {0, 1, 3})
        EXPECT_NO_THROW(children[static_cast<std::size_t>(i)]->del()) << i;
    expectError(hf::kErrReferenced, [&] { children[2]->del(); }, "c2, referenced by the row left");
}

// On PostgreSQL a statement opens and locks every table it names as it
// starts, rows or none. A version's read asks in its statement whether the
// version holds component rows, references or links, and reads them only
// where it does: a plain item's read opens no table that only those parts
// are read from, and an item holding each of them reads them all.
TEST_F(Items, AReadStartsOnTheTablesOfRarePartsOnlyWhereTheItemHoldsThem)
{
    if (!onPostgres())
        GTEST_SKIP() << "PostgreSQL only: SQLite opens what a statement steps into";
    defineRowsOfReferences();
    const auto plain = addDoc("plain");
    const auto child = addDoc("child");
    const auto linked = addDoc("linked");
    const std::int16_t linkId = linked->addData("LINK", "Related");
    linked->setDataProperty(linkId, "type", hf::Value::shortInt(1071));
    linked->setValue(linkId, hf::Value::links(nullptr));
    linked->value(linkId).asLinks()->add(std::make_shared<hf::Link>("Related", linked, child));
    linked->update();
    const auto parent = addDoc("parent");
    parent->retrieve();
    auto row = connection.createComponentRow("Rows");
    row->setAttribute("Title", hf::Value::text("row"));
    row->setAttribute("Ref", hf::Value::reference(child->pid()));
    auto rows = std::make_shared<hf::ItemList>();
    rows->add(row);
    parent->setValue(parent->dataId("CHILD", "Rows"), hf::Value::children(rows));
    parent->update();

    hf::sql::Store& store = connection.session()->store();
    struct Read {
        hf::sql::ItemRecord record;
        std::set<std::string> tables;   // locked by the transaction
        std::size_t values = 0, lobs = 0;   // the version's rows, counted apart
    };
    const auto read = [&](const hf::ItemPtr& item) {
        Read out;
        hf::sql::Store::Transaction tx(store, hf::sql::Store::Kind::Read);
        out.record = store.loadItem(item->pid().itemId, std::nullopt).value();
        store.select("SELECT relation::regclass::text FROM pg_locks WHERE pid = pg_backend_pid() AND "
                     "locktype = 'relation'",
                     {}, [&](const hf::sql::ResultRow& r) {
                         out.tables.insert(r.text(0));
                         return true;
                     });
        const std::string version = std::to_string(out.record.versionRow);
        store.select("SELECT (SELECT COUNT(*) FROM hf_value WHERE version_id = " + version +
                         "), (SELECT COUNT(*) FROM hf_lob WHERE version_id = " + version + ")",
                     {}, [&](const hf::sql::ResultRow& r) {
                         out.values = static_cast<std::size_t>(r.integer(0));
                         out.lobs = static_cast<std::size_t>(r.integer(1));
                         return true;
                     });
        tx.commit();
        return out;
    };
    const Read ofPlain = read(plain);
    EXPECT_EQ(ofPlain.record.values.size(), ofPlain.values);
    EXPECT_EQ(ofPlain.record.lobs.size(), ofPlain.lobs);
    for (const char* table : {"hf_comp_value", "hf_link_type"})
        EXPECT_FALSE(ofPlain.tables.count(table)) << table << " opened for an item without its parts";

    const Read ofParent = read(parent);
    ASSERT_EQ(ofParent.record.components.size(), 1u);
    ASSERT_EQ(ofParent.record.components[0].references.size(), 1u);
    EXPECT_EQ(ofParent.record.components[0].references[0].targetItemId, child->pid().itemId);
    ASSERT_FALSE(ofParent.record.components[0].values.empty());
    EXPECT_EQ(ofParent.record.components[0].values[0].tval, "row");
    EXPECT_EQ(ofParent.record.values.size(), ofParent.values) << "the item's own values read once";
    EXPECT_EQ(ofParent.record.lobs.size(), ofParent.lobs);

    const Read ofLinked = read(linked);
    ASSERT_EQ(ofLinked.record.links.size(), 1u);
    EXPECT_EQ(ofLinked.record.links[0].targetItemId, child->pid().itemId);
    EXPECT_EQ(ofLinked.record.values.size(), ofLinked.values);
}

// The store's own statements find their rows by keys, the best plan the
// same for every value: PostgreSQL plans them once for all values rather
// than with each run's values for its first runs on a connection. A search
// (a statement of Store::select) is planned with its values as before.
TEST_F(Items, TheStoresOwnStatementsArePlannedOnceASearchWithItsValues)
{
    if (!onPostgres())
        GTEST_SKIP() << "the plans are PostgreSQL's";
    const auto doc = addDoc("planned");
    hf::sql::Store& store = connection.session()->store();
    constexpr int kRuns = 7;   // past the database's five runs planned with their values
    for (int i = 0; i < kRuns; ++i) {
        hf::sql::Store::Transaction tx(store, hf::sql::Store::Kind::Read);
        ASSERT_TRUE(store.loadItem(doc->pid().itemId, std::nullopt));
        std::size_t found = 0;
        store.select("SELECT id, item_id FROM hf_item WHERE item_id = ?1", {doc->pid().itemId}, [&](const hf::sql::ResultRow&) {
            ++found;
            return true;
        });
        EXPECT_EQ(found, 1u);
        tx.commit();
    }
    struct Plans {
        std::int64_t generic = -1, custom = -1;
    };
    const auto plansOf = [&](const std::string& piece) {
        Plans plans;
        store.select("SELECT max(generic_plans), max(custom_plans) FROM pg_prepared_statements WHERE "
                     "strpos(statement, ?1) > 0",
                     {piece}, [&](const hf::sql::ResultRow& r) {
                         plans = {r.integer(0), r.integer(1)};
                         return true;
                     });
        return plans;
    };
    const Plans read = plansOf("WITH hf_key");
    EXPECT_EQ(read.custom, 0) << "the version's read planned with its values";
    EXPECT_GE(read.generic, kRuns);
    const Plans search = plansOf("SELECT id, item_id FROM hf_item WHERE item_id = $1");
    EXPECT_GE(search.custom, 5) << "the search planned once for all values";
}

// An item read by its head names it (type, version, its collections) with
// none of its data: storing it would write the item empty, so it is refused
// until a change reads it whole.
TEST_F(Items, AnItemReadByItsHeadIsStoredOnlyOnceReadWhole)
{
    defineRowsOfReferences();
    auto child = addDoc("child");
    auto parent = addDoc("parent");
    parent->retrieve();
    auto rows = std::make_shared<hf::ItemList>();
    auto row = connection.createComponentRow("Rows");
    row->setAttribute("Title", hf::Value::text("row"));
    row->setAttribute("Ref", hf::Value::reference(child->pid()));
    rows->add(row);
    parent->setValue(parent->dataId("CHILD", "Rows"), hf::Value::children(rows));
    parent->update();
    const auto stored = [&] {
        auto item = connection.itemFromPid(parent->pid().itemId);
        auto read = item->value(item->dataId("CHILD", "Rows")).asItems();
        return item->attribute("Title").asText() + "/" + std::to_string(read ? read->size() : 0);
    };
    ASSERT_EQ(stored(), "parent/1");

    auto head = connection.itemHeadFromPid(parent->pid().itemId);
    EXPECT_EQ(head->itemTypeName(), "Doc");
    EXPECT_EQ(head->pid().versionId, parent->pid().versionId);
    EXPECT_NE(head->dataId("CHILD", "Rows"), 0);
    EXPECT_EQ(head->attribute("Title").kind(), hf::ValueKind::Null);
    expectError(hf::kErrInvalidArgument, [&] { head->update(); }, "an update of the head");
    EXPECT_EQ(stored(), "parent/1");

    head->changeUnderCheckOut(0, [&] { head->setAttribute("Title", hf::Value::text("changed")); });
    EXPECT_EQ(stored(), "changed/1");
    EXPECT_FALSE(head->isCheckedOut());
}

// A row stored by its key alone lands where a change of the whole item
// would have put it (replacing the key's row, else after the last), and the
// rows it did not read stay as they were: whole updates and reads after it
// see one collection, and its reference holds the target like any other.
TEST_F(Items, ARowStoredByItsKeyIsTheRowAWholeChangeWouldStore)
{
    defineRowsOfReferences();
    std::vector<hf::ItemPtr> children;
    for (const char* title : {"c0", "c1", "c2", "c3"})
        children.push_back(addDoc(title));
    auto parent = addDoc("parent");
    parent->retrieve();
    auto rows = std::make_shared<hf::ItemList>();
    const auto rowOf = [&](const std::string& title, const hf::ItemPtr& child) {
        auto row = connection.createComponentRow("Rows");
        row->setAttribute("Title", hf::Value::text(title));
        if (child)
            row->setAttribute("Ref", hf::Value::reference(child->pid()));
        return row;
    };
    for (int i : {0, 1})
        rows->add(rowOf("r" + std::to_string(i), children[static_cast<std::size_t>(i)]));
    parent->setValue(parent->dataId("CHILD", "Rows"), hf::Value::children(rows));
    parent->update();
    const auto stored = [&] {
        std::string out;
        auto item = connection.itemFromPid(parent->pid().itemId);
        if (auto read = item->value(item->dataId("CHILD", "Rows")).asItems())
            for (std::size_t i = 0; i < read->size(); ++i) {
                const hf::Value ref = read->at(i)->attribute("Ref");
                out += read->at(i)->attribute("Title").asText() + ">";
                for (std::size_t c = 0; c < children.size(); ++c)
                    if (!ref.isNull() && ref.asReference().itemId == children[c]->pid().itemId)
                        out += "c" + std::to_string(c);
                out += " ";
            }
        return out;
    };
    ASSERT_EQ(stored(), "r0>c0 r1>c1 ");

    auto head = connection.itemHeadFromPid(parent->pid().itemId);
    const auto keyOf = [&](std::size_t child, const char* version) {
        return hf::PersistentId{children[child]->pid().itemId, version, {}};
    };
    struct Case {
        const char* what;
        hf::ItemPtr row;
        hf::PersistentId key;
        const char* after;
    } cases[] = {
        {"the key's row replaced", rowOf("r1 again", children[1]), keyOf(1, ""), "r0>c0 r1 again>c1 "},
        {"a new key appended", rowOf("r2", children[2]), keyOf(2, "1"), "r0>c0 r1 again>c1 r2>c2 "},
        {"the first row replaced", rowOf("r0 again", children[0]), keyOf(0, "1"), "r0 again>c0 r1 again>c1 r2>c2 "},
        {"another version of a key is another row", rowOf("r1 v2", children[1]), keyOf(1, "2"),
         "r0 again>c0 r1 again>c1 r2>c2 r1 v2>c1 "},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(head->storeKeyedComponentRow(c.row, "Ref", c.key)) << c.what;
        EXPECT_EQ(stored(), c.after) << c.what;
    }
    EXPECT_FALSE(head->isCheckedOut());

    // A whole change after them: the rows written alone are in their places.
    parent->retrieve();
    parent->value(parent->dataId("CHILD", "Rows")).asItems()->add(rowOf("r3", children[3]));
    parent->update();
    EXPECT_EQ(stored(), "r0 again>c0 r1 again>c1 r2>c2 r1 v2>c1 r3>c3 ");
    expectError(hf::kErrReferenced, [&] { children[2]->del(); }, "c2, referenced by a row stored alone");

    // A row without the key: the whole change decides about it.
    parent->retrieve();
    parent->value(parent->dataId("CHILD", "Rows")).asItems()->add(rowOf("no key", nullptr));
    parent->update();
    const std::string withUnkeyed = stored();
    EXPECT_FALSE(head->storeKeyedComponentRow(rowOf("r2 again", children[2]), "Ref", keyOf(2, "")));
    EXPECT_EQ(stored(), withUnkeyed);

    // The check-out it stands under is refused as a whole change's is.
    connection.users().addUser({"bob", "Bob", "", "", "ClientUserEdit"}, "bobs-password");
    hf::Connection bob;
    bob.connect(name, "bob", "bobs-password");
    parent->checkOut();
    auto theirs = bob.itemHeadFromPid(parent->pid().itemId);
    expectError(
        hf::kErrCheckedOutByOther,
        [&] { theirs->storeKeyedComponentRow(bob.createComponentRow("Rows"), "Ref", keyOf(3, "")); }, "bob's row");
    EXPECT_EQ(stored(), withUnkeyed);
    expectError(
        hf::kErrInvalidArgument, [&] { head->storeKeyedComponentRow(rowOf("x", children[3]), "Title", keyOf(3, "")); },
        "a key that is no reference");
}

TEST_F(Items, ContentOfResourcesAndPartsIsStoredWithMimeTypeAndName)
{
    auto dir = qantest::freshFolder();
    writeFile(dir / "in.txt", "hello content");
    auto res = connection.createItem("Res", hf::kSemanticItem);
    res->setMimeType("text/plain");
    res->setOriginalName("in.txt");
    res->setContentFile(dir / "in.txt");
    res->add();

    auto paper = connection.createItem("Paper", hf::kSemanticDocument);
    auto part = connection.createItem("TLXBASE", 0x80);
    part->setMimeType("application/octet-stream");
    part->setOriginalName("drawing.dwg");
    part->setContentFile(dir / "in.txt");
    auto parts = std::make_shared<hf::ItemList>();
    parts->add(part);
    paper->setValue(paper->dataId("ATTR", "YRParts"), hf::Value::parts(parts));
    paper->add();

    auto storedRes = connection.itemFromPid(res->pid().itemId);
    EXPECT_EQ(storedRes->mimeType(), "text/plain");
    EXPECT_EQ(storedRes->originalName(), "in.txt");
    storedRes->writeContentToFile(dir / "out.txt");
    EXPECT_EQ(readFile(dir / "out.txt"), "hello content");

    auto storedPaper = connection.itemFromPid(paper->pid().itemId);
    auto storedParts = storedPaper->value(storedPaper->dataId("ATTR", "YRParts")).asItems();
    ASSERT_TRUE(storedParts);
    ASSERT_EQ(storedParts->size(), 1u);
    EXPECT_EQ(storedParts->at(0)->itemTypeName(), "TLXBASE");
    EXPECT_EQ(storedParts->at(0)->originalName(), "drawing.dwg");
    EXPECT_EQ(storedParts->at(0)->contentSize(), 13);

    // A new version without new content shares the file; deleting the item removes it.
    storedRes->update(hf::kUpdateNewVersion);
    auto content = hf::Connection::repositoryFolder(name) / "content";
    auto count = [&] { return contentFiles(content).size(); };
    EXPECT_EQ(count(), 2u);
    storedRes->del();
    paper->del();
    EXPECT_EQ(count(), 0u);
}

TEST_F(Items, VersionsBeyondTheTypesMaximumAreDroppedWithTheirContent)
{
    defineKeptType(connection);
    auto dir = qantest::freshFolder();
    auto item = connection.createItem("Kept", hf::kSemanticItem);
    for (const char* content : {"first", "second", "third"}) {
        writeFile(dir / content, content);
        item->setContentFile(dir / content);
        item->setAttribute("Title", hf::Value::text(content));
        if (item->isStored())
            item->update(hf::kUpdateNewVersion);
        else
            item->add();
    }
    EXPECT_EQ(item->pid().versionId, "3");
    expectError(hf::kErrItemNotFound, [&] { connection.itemFromPid(item->pid().itemId, "1"); }, "dropped version");
    auto second = connection.itemFromPid(item->pid().itemId, "2");
    second->writeContentToFile(dir / "out");
    EXPECT_EQ(readFile(dir / "out"), "second");
    auto content = hf::Connection::repositoryFolder(name) / "content";
    EXPECT_EQ(contentFiles(content).size(), 2u);
}

// A version dropped beyond the type's maximum and an item deleted take
// every row of their versions with them: nothing names a version or an
// item that is gone.
TEST_F(Items, DroppedVersionsAndDeletedItemsLeaveNoRowsOfTheirVersions)
{
    defineKeptType(connection);
    auto dir = qantest::freshFolder();
    auto item = connection.createItem("Kept", hf::kSemanticItem);
    for (const char* content : {"first", "second", "third"}) {
        writeFile(dir / content, content);
        item->setContentFile(dir / content);
        item->setAttribute("Title", hf::Value::text(content));
        if (item->isStored())
            item->update(hf::kUpdateNewVersion);
        else
            item->add();
    }
    const auto other = addDoc("stays");
    const auto counts = [&] {
        const auto rows = sqlRows(
            name, "SELECT (SELECT COUNT(*) FROM hf_version), (SELECT COUNT(*) FROM hf_value), "
                  "(SELECT COUNT(*) FROM hf_lob), "
                  "(SELECT COUNT(*) FROM hf_version WHERE item_row NOT IN (SELECT id FROM hf_item)), "
                  "(SELECT COUNT(*) FROM hf_value WHERE version_id NOT IN (SELECT id FROM hf_version)), "
                  "(SELECT COUNT(*) FROM hf_lob WHERE version_id NOT IN (SELECT id FROM hf_version))");
        std::vector<std::int64_t> out;
        for (int c = 0; c < 6; ++c)
            out.push_back(rows.at(0).integer(c));
        return out;
    };
    const std::vector<std::int64_t> before = counts();
    EXPECT_EQ(before[0], 3) << "two versions of the item kept, one of the other";
    EXPECT_EQ(std::vector<std::int64_t>(before.begin() + 3, before.end()), (std::vector<std::int64_t>{0, 0, 0}))
        << "rows of the dropped version left behind";
    item->del();
    const std::vector<std::int64_t> after = counts();
    EXPECT_EQ(after[0], 1) << "the other item's version alone";
    EXPECT_LT(after[1], before[1]);
    EXPECT_LT(after[2], before[2]);
    EXPECT_EQ(std::vector<std::int64_t>(after.begin() + 3, after.end()), (std::vector<std::int64_t>{0, 0, 0}))
        << "rows of the deleted item's versions left behind";
    EXPECT_EQ(connection.itemFromPid(other->pid().itemId)->attribute("Title").asText(), "stays");
}

// A new version gives up the latest version alone: the versions before it
// keep their rows as they were (PostgreSQL writes a new row for every row
// an update sets, unchanged or not, and logs it).
TEST_F(Items, ANewVersionRewritesTheLatestVersionsRowAlone)
{
    if (!onPostgres())
        GTEST_SKIP() << "the rows' own versions (xmin) are PostgreSQL's";
    auto item = addDoc("versioned");
    for (int i = 0; i < 3; ++i)
        item->update(hf::kUpdateNewVersion);
    const auto versions = [&] {
        std::vector<std::pair<std::string, std::int64_t>> out;   // the row's xmin, is_latest
        for (const auto& r : sqlRows(name, "SELECT xmin::text, is_latest FROM hf_version ORDER BY version_no"))
            out.emplace_back(r.text(0), r.integer(1));
        return out;
    };
    const auto before = versions();
    ASSERT_EQ(before.size(), 4u);
    item->update(hf::kUpdateNewVersion);
    const auto after = versions();
    ASSERT_EQ(after.size(), 5u);
    for (std::size_t v = 0; v < 3; ++v)
        EXPECT_EQ(after[v], before[v]) << "version " << v + 1 << " rewritten";
    EXPECT_NE(after[3].first, before[3].first);
    std::vector<std::int64_t> latest;
    for (const auto& v : after)
        latest.push_back(v.second);
    EXPECT_EQ(latest, (std::vector<std::int64_t>{0, 0, 0, 0, 1}));
    EXPECT_EQ(connection.itemFromPid(item->pid().itemId)->pid().versionId, "5");
}

// A PostgreSQL library as the builds before left it, whose versions and
// their rows named what they belong to by foreign keys: opened, it loses the
// keys and keeps what their deletes did.
TEST_F(Items, ALibraryWithVersionKeysOpenedKeepsTheirDeletes)
{
    if (!onPostgres())
        GTEST_SKIP() << "SQLite keeps the keys";
    auto item = addDoc("keyed");
    item->update(hf::kUpdateNewVersion);
    connection.disconnect();
    sqlScript(name, "DROP TRIGGER hf_item_gone ON hf_item; DROP TRIGGER hf_version_gone ON hf_version;"
                    "ALTER TABLE hf_version ADD CONSTRAINT hf_version_item_row_fkey FOREIGN KEY (item_row) "
                    "REFERENCES hf_item(id) ON DELETE CASCADE;"
                    "ALTER TABLE hf_value ADD CONSTRAINT hf_value_version_id_fkey FOREIGN KEY (version_id) "
                    "REFERENCES hf_version(id) ON DELETE CASCADE;"
                    "ALTER TABLE hf_lob ADD CONSTRAINT hf_lob_version_id_fkey FOREIGN KEY (version_id) "
                    "REFERENCES hf_version(id) ON DELETE CASCADE;"
                    "UPDATE hf_meta SET value = '9' WHERE name = 'schema_version';");
    connection.connect(name, kAdmin, kAdminPassword);
    const auto one = [&](const std::string& sql) { return sqlRows(name, sql).at(0).integer(0); };
    EXPECT_EQ(one("SELECT COUNT(*) FROM pg_constraint WHERE connamespace = current_schema()::regnamespace AND conname "
                  "IN ('hf_version_item_row_fkey', 'hf_value_version_id_fkey', 'hf_lob_version_id_fkey')"),
              0);
    EXPECT_EQ(one("SELECT COUNT(*) FROM hf_version"), 2);
    connection.itemFromPid(item->pid().itemId)->del();
    EXPECT_EQ(one("SELECT COUNT(*) FROM hf_version"), 0);
    EXPECT_EQ(one("SELECT COUNT(*) FROM hf_value"), 0);
    EXPECT_EQ(one("SELECT COUNT(*) FROM hf_lob"), 0);
}

// An add's or a check-in's rows that go with the commit, refused there by
// the database, fail the add or check-in with that refusal as the
// statement's own failure did: nothing of it is stored, its file is not
// kept, and the item checked in keeps its version and its check-out.
TEST_F(Items, AnAddOrACheckInRefusedAtItsCommitStoresNothing)
{
    if (!onPostgres())
        GTEST_SKIP() << "PostgreSQL: the rows of a SQLite add are written before its commit";
    sqlScript(name, "ALTER TABLE hf_value ADD CONSTRAINT hf_refused CHECK (tval IS NULL OR tval <> 'refused')");
    const auto content = hf::Connection::repositoryFolder(name) / "content";
    const auto dir = qantest::freshFolder();
    writeFile(dir / "in.bin", "the content");
    const auto res = [&](const char* title) {
        auto item = connection.createItem("Res", hf::kSemanticItem);
        item->setAttribute("Title", hf::Value::text(title));
        item->setMimeType("application/octet-stream");
        item->setContentFile(dir / "in.bin");
        return item;
    };
    const auto one = [&](const std::string& sql) { return sqlRows(name, sql).at(0).integer(0); };

    auto kept = res("kept");
    kept->add();
    const auto files = contentFiles(content);
    expectError(hf::kErrInvalidValue, [&] { res("refused")->add(); }, "the add");
    EXPECT_EQ(one("SELECT COUNT(*) FROM hf_item"), 1);
    EXPECT_EQ(contentFiles(content), files);

    kept->retrieve(hf::kRetrieveAttributes | hf::kRetrieveCheckOut);
    kept->setAttribute("Title", hf::Value::text("refused"));
    kept->setContentFile(dir / "in.bin");
    expectError(hf::kErrInvalidValue, [&] { kept->update(hf::kUpdateCheckIn | hf::kUpdateNewVersion); },
                "the check-in");
    EXPECT_EQ(one("SELECT COUNT(*) FROM hf_version"), 1);
    EXPECT_EQ(contentFiles(content), files);
    auto again = connection.itemFromPid(kept->pid().itemId);
    EXPECT_EQ(again->pid().versionId, "1");
    EXPECT_EQ(again->attribute("Title").asText(), "kept");
    EXPECT_EQ(again->checkedOutBy().value_or(""), kAdmin);
}

// The property naming the item's access-control list changes it at the next
// update, by name or by code; a list that does not exist is refused.
TEST_F(Items, AclPropertyChangesTheItemsListAtUpdate)
{
    auto auth = connection.authorization();
    const std::int64_t editCode = auth.addAcl({0, "EditACL", "Editors", {{hf::kPublicPatron, hf::kPatronPublic, "ClientUserEdit"}}});
    const std::int64_t publicCode = auth.acl("PublicReadACL")->code;
    auto item = addDoc("guarded");
    item->retrieve();
    EXPECT_EQ(item->property(hf::kAclCodeProperty).asLong(), 0) << "Doc names no list";

    item->setProperty(hf::kAclCodeProperty, hf::Value::text("EditACL"));
    item->update();
    auto again = connection.itemFromPid(item->pid().itemId);
    again->retrieve();
    EXPECT_EQ(again->property(hf::kAclCodeProperty).asLong(), editCode);

    again->setProperty(hf::kAclCodeProperty, hf::Value::longInt(static_cast<std::int32_t>(publicCode)));
    again->update();
    again->retrieve();
    EXPECT_EQ(again->property(hf::kAclCodeProperty).asLong(), publicCode);

    again->setProperty(hf::kAclCodeProperty, hf::Value::text("NoSuchACL"));
    expectError(hf::kErrDefinitionMissing, [&] { again->update(); });
    again->retrieve();
    EXPECT_EQ(again->property(hf::kAclCodeProperty).asLong(), publicCode) << "unchanged after the refusal";
}

// A file the caller gives up is moved into the library: stored whole and
// synced like a copy, and no longer reachable through the caller's path, so
// that what is written there later never reaches the stored content. A file
// with a second name, or a link, is copied instead; a failed add leaves the
// file where it was.
TEST_F(Items, GivenUpFilesAreMovedIntoTheLibraryOthersCopied)
{
    auto dir = qantest::freshFolder();
    const auto content = hf::Connection::repositoryFolder(name) / "content";
    const auto stored = [&](const hf::ItemPtr& item) {
        auto back = connection.itemFromPid(item->pid().itemId);
        back->writeContentToFile(dir / "out");
        return readFile(dir / "out");
    };
    const auto storedFileOf = [&](const hf::ItemPtr& item) {
        return content / *connection.itemFromPid(item->pid().itemId)->storedContentFile();
    };

    // Moved: the path is free afterwards and a new file there is the caller's alone.
    writeFile(dir / "upload.txt", "uploaded text");
    auto moved = connection.createItem("Res", hf::kSemanticItem);
    moved->setMimeType("text/plain");
    moved->takeContentFile(dir / "upload.txt");
    moved->add();
    EXPECT_FALSE(std::filesystem::exists(dir / "upload.txt")) << "the file was copied, not moved";
    EXPECT_EQ(stored(moved), "uploaded text");
    EXPECT_EQ(*moved->storedTextBody(), "uploaded text") << "text content keeps its text";
    EXPECT_EQ(moved->contentSize(), 13);
    writeFile(dir / "upload.txt", "written afterwards");
    EXPECT_EQ(stored(moved), "uploaded text");
    struct stat st{};
    ASSERT_EQ(::stat(storedFileOf(moved).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "readable by the server alone, as a copy is";
    EXPECT_EQ(st.st_nlink, 1u);

    // A second name: copied, and a write through the other name stays outside.
    writeFile(dir / "linked.bin", "first bytes");
    ASSERT_EQ(::link((dir / "linked.bin").c_str(), (dir / "other-name.bin").c_str()), 0);
    auto linked = connection.createItem("Res", hf::kSemanticItem);
    linked->takeContentFile(dir / "linked.bin");
    linked->add();
    EXPECT_TRUE(std::filesystem::exists(dir / "linked.bin"));
    std::ofstream(dir / "other-name.bin", std::ios::binary | std::ios::in | std::ios::out) << "XXXXX";
    EXPECT_EQ(readFile(dir / "linked.bin"), "XXXXX bytes");
    EXPECT_EQ(stored(linked), "first bytes");

    // A link: the file it names is copied, the link stays.
    std::filesystem::create_symlink(dir / "linked.bin", dir / "pointer.bin");
    auto pointed = connection.createItem("Res", hf::kSemanticItem);
    pointed->takeContentFile(dir / "pointer.bin");
    pointed->add();
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "pointer.bin"));
    EXPECT_EQ(stored(pointed), "XXXXX bytes");
    EXPECT_FALSE(std::filesystem::is_symlink(storedFileOf(pointed)));

    // A failed add puts the file back and leaves nothing in the library.
    addDoc("taken title");
    const auto before = contentFiles(content);
    writeFile(dir / "refused.bin", "refused");
    auto refused = connection.createItem("Doc", hf::kSemanticItem);
    refused->setAttribute("Title", hf::Value::text("taken title"));
    refused->takeContentFile(dir / "refused.bin");
    expectError(hf::kErrInvalidValue, [&] { refused->add(); }, "unique title");
    EXPECT_EQ(readFile(dir / "refused.bin"), "refused");
    EXPECT_EQ(contentFiles(content), before);

    // Given up for an update that checks in a new version, as a check-in does.
    writeFile(dir / "version2.bin", "second version");
    moved->retrieve(hf::kRetrieveAttributes | hf::kRetrieveCheckOut);
    moved->setMimeType("application/octet-stream");
    moved->takeContentFile(dir / "version2.bin");
    moved->update(hf::kUpdateCheckIn | hf::kUpdateNewVersion);
    EXPECT_FALSE(std::filesystem::exists(dir / "version2.bin"));
    EXPECT_EQ(stored(moved), "second version");
    auto first = connection.itemFromPid(moved->pid().itemId, "1");
    first->writeContentToFile(dir / "out");
    EXPECT_EQ(readFile(dir / "out"), "uploaded text");
}
