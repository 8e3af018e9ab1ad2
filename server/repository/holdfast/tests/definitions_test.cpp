// server/repository/holdfast/tests/definitions_test.cpp — definitions, log-on,
// users and authorization.

#include "server/repository/common/passwords.h"
#include "server/repository/holdfast/sqlschema.h"
#include "server/repository/holdfast/tests/hftest.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

using namespace hftest;

class Definitions : public Repository {};

namespace {

// Runs the change on a connection of a child process to the repository.
void changeInAnotherProcess(const std::string& repository, const std::function<void(hf::Connection&)>& change)
{
    const pid_t pid = fork();
    if (pid == 0) {
        int rc = 0;
        try {
            hf::Connection other;
            other.connect(repository, kAdmin, kAdminPassword);
            change(other);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            rc = 1;
        }
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

TEST_F(Definitions, FreshRepositoryAnswers7087UntilTheItemTypeExists)
{
    const char* query = "/VYXCfg [@VYXObjKey = \"x\"]";
    expectError(hf::kErrItemTypeMissing, [&] { connection.evaluate(query, hf::kQueryLanguage, {}); }, "fresh");
    auto defs = connection.definitions();
    defs.addAttribute({"VYXObjKey", "VYXObjKey", hf::kAttrVarChar, 254});
    hf::ItemTypeDef cfg;
    cfg.name = "VYXCfg";
    cfg.attributes = {{"VYXObjKey", false, true}};
    defs.addItemType(cfg);
    try {
        connection.evaluate(query, hf::kQueryLanguage, {});
    } catch (const hf::Exception& e) {
        EXPECT_NE(e.errorId(), hf::kErrItemTypeMissing) << e.what();
    }
}

// Settings kept for the callers read back as written, after an update too.
TEST_F(Definitions, AttributeFlagDefaultTypeAndRelationStorageReadBack)
{
    auto defs = connection.definitions();
    hf::AttributeDef attribute{"Kept", "Kept", hf::kAttrVarChar, 20};
    attribute.flag = true;
    attribute.defaultType = 6;
    attribute.defaultValue = "x";
    defs.addAttribute(attribute);
    auto back = defs.attribute("Kept");
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->flag);
    EXPECT_EQ(back->defaultType, 6);
    attribute.flag = false;
    attribute.defaultType = 1;
    defs.updateAttribute(attribute);
    back = defs.attribute("Kept");
    EXPECT_FALSE(back->flag);
    EXPECT_EQ(back->defaultType, 1);

    hf::ItemTypeDef type;
    type.name = "Holder";
    type.classification = 2;
    defs.addItemType(type);
    hf::RelationDef relation{0, "Holder", "TLXBASE", 1, "PublicReadACL", 2, 1, 3};
    relation.id = defs.addRelation(relation);
    connection.disconnect();
    connection.connect(name, kAdmin, kAdminPassword);
    const auto relations = connection.definitions().relations("Holder");
    ASSERT_EQ(relations.size(), 1u);
    EXPECT_EQ(relations[0].rmCode, 1);
    EXPECT_EQ(relations[0].collectionCode, 3);
    EXPECT_EQ(relations[0].versionControl, 2);
}

TEST_F(Definitions, IndexAddedTwiceFailsWith3892)
{
    auto defs = connection.definitions();
    defs.addAttribute({"Key", "Key", hf::kAttrVarChar, 254});
    hf::ItemTypeDef type;
    type.name = "Thing";
    type.attributes = {{"Key"}};
    defs.addItemType(type);
    defs.addIndex({"THINGKEYIDX", "Thing", false, {{"Key", 0}}});
    expectError(hf::kErrIndexExists, [&] { defs.addIndex({"THINGKEYIDX", "Thing", false, {{"Key", 1}}}); });
    ASSERT_TRUE(defs.index("THINGKEYIDX"));
    EXPECT_EQ(defs.index("THINGKEYIDX")->attributes.front().second, 0);
    expectError(hf::kErrDefinitionExists, [&] { defs.addItemType(type); }, "item type twice");
    expectError(hf::kErrDefinitionMissing, [&] { defs.addIndex({"X", "Nothing", false, {{"Key", 0}}}); });
    expectError(hf::kErrDefinitionInUse, [&] { defs.deleteAttribute("Key"); }, "attribute in use");
}

// A definition goes only when no stored row names it, and a save names only
// definitions that exist as it is made, whatever another connection deleted
// after the item was made.
TEST_F(Definitions, ADefinitionThatRowsOrASaveNameStays)
{
    defineSchema();
    auto defs = connection.definitions();
    defs.addAttribute({"Note", "Note", hf::kAttrVarChar, 64});
    defs.addAttribute({"Later", "Later", hf::kAttrVarChar, 64});
    hf::ItemTypeDef res = *defs.itemType("Res");
    res.attributes = {{"Title"}, {"Note"}, {"Later"}};
    defs.updateItemType(res);
    auto kept = connection.createItem("Res", hf::kSemanticItem);
    kept->setAttribute("Note", hf::Value::text("kept"));
    kept->add();
    auto early = connection.createItem("Res", hf::kSemanticItem);
    early->setAttribute("Later", hf::Value::text("made before the delete"));
    res.attributes = {{"Title"}};
    defs.updateItemType(res);
    expectError(hf::kErrDefinitionInUse, [&] { defs.deleteAttribute("Note"); }, "a stored value names it");

    hf::Connection other;
    other.connect(name, kAdmin, kAdminPassword);
    other.definitions().deleteAttribute("Later");
    expectError(hf::kErrDefinitionMissing, [&] { early->add(); }, "its attribute deleted since");

    hf::ItemTypeDef sheet;
    sheet.name = "Sheet";
    sheet.classification = 3;
    defs.addItemType(sheet);
    auto dir = qantest::freshFolder();
    std::ofstream(dir / "sheet.txt") << "a sheet";
    auto paper = connection.createItem("Paper", hf::kSemanticDocument);
    auto part = connection.createItem("Sheet", 0x80);
    part->setMimeType("text/plain");
    part->setContentFile(dir / "sheet.txt");
    auto parts = std::make_shared<hf::ItemList>();
    parts->add(part);
    paper->setValue(paper->dataId("ATTR", "YRParts"), hf::Value::parts(parts));
    paper->add();
    expectError(hf::kErrDefinitionInUse, [&] { defs.deleteItemType("Sheet"); }, "a stored part names it");
}

TEST_F(Definitions, ItemTypeSettingsComponentsAndBuiltInsRoundTrip)
{
    auto defs = connection.definitions();
    defs.addAttribute({"Seq", "Seq", hf::kAttrShort});
    hf::ItemTypeDef comp;
    comp.name = "Rows";
    comp.deleteRule = 1;
    comp.attributes = {{"Seq"}};
    defs.addComponentType(comp);
    hf::ItemTypeDef type;
    type.name = "Drawing";
    type.description = "Drawings";
    type.classification = 2;
    type.versionControl = 1;
    type.maxVersions = 3;
    type.aclName = "PublicReadACL";
    type.components = {"Rows"};
    defs.addItemType(type);
    defs.addRelation({0, "Drawing", "TLXBASE", 1, "", 0});

    auto stored = defs.itemType("Drawing");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->classification, 2);
    EXPECT_EQ(stored->maxVersions, 3);
    EXPECT_EQ(stored->components, std::vector<std::string>{"Rows"});
    EXPECT_FALSE(defs.itemType("Rows")) << "a component type is no item type";
    EXPECT_EQ(defs.componentType("Rows")->deleteRule, 1);
    ASSERT_EQ(defs.relations("Drawing").size(), 1u);
    EXPECT_EQ(defs.relations("Drawing")[0].targetType, "TLXBASE");
    EXPECT_TRUE(defs.contentClass(hf::kLargeObjectClass));
    EXPECT_TRUE(defs.linkType(hf::kFolderLinkType));

    auto rm = connection.resources().resourceManager("RMDB");
    ASSERT_TRUE(rm);
    EXPECT_TRUE(connection.resources().collection(rm->code, "CBR.CLLCT001"));
}

TEST_F(Definitions, ConnectChecksPasswordsStoredOnlyAsHashes)
{
    hf::Connection other;
    struct Case {
        const char* what;
        const char* repository;
        const char* user;
        const char* password;
        std::int32_t returnCode;
    } cases[] = {
        {"wrong password", name.c_str(), kAdmin, "wrong", hf::kRcBadUserOrPassword},
        {"unknown user", name.c_str(), "nobody", kAdminPassword, hf::kRcBadUserOrPassword},
        {"no repository", "missing", kAdmin, kAdminPassword, hf::kRcNoRepository},
        {"path as repository", "../x", kAdmin, kAdminPassword, hf::kRcNoRepository},
    };
    for (auto& c : cases) {
        try {
            other.connect(c.repository, c.user, c.password);
            ADD_FAILURE() << c.what;
        } catch (const hf::Exception& e) {
            EXPECT_EQ(e.errorId(), hf::kErrConnectRefused) << c.what;
            EXPECT_EQ(e.returnCode(), c.returnCode) << c.what;
        }
    }
    EXPECT_FALSE(other.isConnected());

    // The database holds no password in the clear.
    const auto rows = sqlRows(name, "SELECT password_hash FROM hf_user");
    ASSERT_EQ(rows.size(), 1u);
    const std::string hash = rows[0].text(0);
    EXPECT_EQ(hash.find(kAdminPassword), std::string::npos);
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;

    expectError(hf::kErrDefinitionExists, [&] { hf::Connection::createRepository(name, createSettings("x", "y")); },
                "twice");
    expectError(hf::kErrInvalidArgument, [&] { hf::Connection::createRepository("new", createSettings("", "y")); },
                "no admin");
}

// New hashes take the interactive cost; the test programs' setting asks
// for the least. A hash made at either cost verifies.
TEST(PasswordHashes, TheCostIsInteractiveUnlessSetToMinimal)
{
    const char* kept = std::getenv("QAN_PASSWORD_HASH_COST");
    const std::string testSetting = kept ? kept : "";
    const repo::FailureHandler fail = [](const repo::Failure& f) { throw std::runtime_error(f.message); };
    struct Case {
        const char* setting;   // nullptr: unset
        const char* limits;
    } cases[] = {
        {nullptr, "$m=65536,t=2,p=1$"},
        {"interactive", "$m=65536,t=2,p=1$"},
        {"anything else", "$m=65536,t=2,p=1$"},
        {"minimal", "$m=8,t=1,p=1$"},
    };
    for (const Case& c : cases) {
        if (c.setting)
            setenv("QAN_PASSWORD_HASH_COST", c.setting, 1);
        else
            unsetenv("QAN_PASSWORD_HASH_COST");
        const std::string hash = repo::hashPassword("s3cret", fail);
        EXPECT_NE(hash.find(c.limits), std::string::npos) << (c.setting ? c.setting : "unset") << ": " << hash;
        EXPECT_TRUE(repo::verifyPassword(hash, "s3cret")) << hash;
        EXPECT_FALSE(repo::verifyPassword(hash, "s3cret ")) << hash;
    }
    if (kept)
        setenv("QAN_PASSWORD_HASH_COST", testSetting.c_str(), 1);
    else
        unsetenv("QAN_PASSWORD_HASH_COST");
}

// A login that verified once is known good for the rest of the process
// without another Argon2id (the background services log in at every look at
// their queue); everything else still pays the full verification, so no
// guess is cheaper and no other password passes. Counted in the thread's
// processor time against one full verification of the same run.
TEST(PasswordHashes, AVerifiedLoginIsKnownAgainButEveryOtherPasswordPaysInFull)
{
    const qantest::ScopedEnvironment interactive("QAN_PASSWORD_HASH_COST", "interactive");
    const repo::FailureHandler fail = [](const repo::Failure& f) { throw std::runtime_error(f.message); };
    const auto cpuSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    };
    const std::string hash = repo::hashPassword("kept-s3cret", fail);

    double started = cpuSeconds();
    ASSERT_TRUE(repo::verifyPassword(hash, "kept-s3cret"));
    const double oneVerification = cpuSeconds() - started;

    started = cpuSeconds();
    for (int look = 0; look < 20; ++look)
        ASSERT_TRUE(repo::verifyPassword(hash, "kept-s3cret")) << look;
    const double twentyAgain = cpuSeconds() - started;
    EXPECT_LT(twentyAgain, oneVerification / 2) << "one verification " << oneVerification << " s";

    struct Case {
        const char* what;
        std::string hash;
        std::string password;
        bool passes;
    } cases[] = {
        {"a blank more", hash, "kept-s3cret ", false},
        {"a letter less", hash, "kept-s3cre", false},
        {"another case", hash, "Kept-s3cret", false},
        {"empty", hash, "", false},
        {"the password with a zero byte after it", hash, std::string("kept-s3cret\0", 12), false},
        {"the same password under a new salt", repo::hashPassword("kept-s3cret", fail), "kept-s3cret", true},
        {"the kept password against another user's hash", repo::hashPassword("other-s3cret", fail), "kept-s3cret",
         false},
    };
    for (const Case& c : cases) {
        started = cpuSeconds();
        EXPECT_EQ(repo::verifyPassword(c.hash, c.password), c.passes) << c.what;
        // Each was checked in full: none of them is a pair that verified before.
        EXPECT_GT(cpuSeconds() - started, oneVerification / 4) << c.what;
    }
}

TEST_F(Definitions, UsersGroupsAndAuthorization)
{
    auto users = connection.users();
    users.addUser({"carol", "Carol", "cn=carol", "carol.c", "ClientUserEdit"}, "carols-password");
    users.addGroup({"Editors", "Editors", {"carol", kAdmin}});
    EXPECT_EQ(users.user("carol")->privilegeSet, "ClientUserEdit");
    EXPECT_EQ(users.groupsOfUser("carol"), std::vector<std::string>{"Editors"});
    EXPECT_EQ(users.group("Editors")->members.size(), 2u);

    auto auth = connection.authorization();
    auth.addAcl({0, "EditACL", "Editors edit", {{hf::kPublicPatron, hf::kPatronPublic, "ClientUserRead"}}});
    auth.addRule("EditACL", {"Editors", hf::kPatronGroup, "ClientUserEdit"});
    auto acl = auth.acl("EditACL");
    ASSERT_TRUE(acl);
    ASSERT_EQ(acl->rules.size(), 2u);
    EXPECT_EQ(acl->rules[1].patron, "Editors");
    EXPECT_EQ(acl->rules[1].patronType, hf::kPatronGroup);
    expectError(hf::kErrDefinitionMissing, [&] { auth.addRule("EditACL", {"x", hf::kPatronUser, "NoSuchSet"}); });

    auto names = [](const std::vector<hf::PrivilegeDef>& list) {
        std::vector<std::string> out;
        for (const auto& p : list)
            out.push_back(p.name);
        return out;
    };
    auto adminPrivileges = names(auth.privilegesOfUser(kAdmin));
    EXPECT_NE(std::find(adminPrivileges.begin(), adminPrivileges.end(), "UserACLOwner"), adminPrivileges.end());
    EXPECT_EQ(auth.privilegeSet("ClientUserRead")->privileges, std::vector<std::string>{"ItemRead"});

    // Carol may change her own password but manages no one else.
    hf::Connection carol;
    carol.connect(name, "carol", "carols-password");
    carol.users().setPassword("carol", "new-carol-password");
    expectError(hf::kErrConnectRefused, [&] { carol.users().changePassword("carol", "wrong", "third-password"); },
                "change with a wrong old password");
    expectError(hf::kErrNotAuthorized, [&] { carol.users().changePassword(kAdmin, kAdminPassword, "x"); },
                "change of another's password");
    carol.users().changePassword("carol", "new-carol-password", "third-carol-password");
    carol.users().changePassword("carol", "third-carol-password", "new-carol-password");
    expectError(hf::kErrNotAuthorized, [&] { carol.users().setPassword(kAdmin, "taken-over"); }, "other's password");
    expectError(hf::kErrNotAuthorized, [&] { carol.users().addUser({"mallory"}, "pw"); }, "add user");
    carol.disconnect();
    expectError(hf::kErrNotConnected, [&] { carol.definitions(); }, "after disconnect");
    carol.connect(name, "carol", "new-carol-password");
    EXPECT_EQ(carol.userName(), "carol");
}

// A connection that has the item type cached sees another connection's
// change of it at its next read and its next change.
TEST_F(Definitions, ChangesByAnotherConnectionReachCachedTypes)
{
    defineSchema();
    addDoc("first", 1);
    ASSERT_EQ(connection.evaluate("/Doc", hf::kQueryLanguage, {}).size(), 1u);

    hf::Connection other;
    other.connect(name, kAdmin, kAdminPassword);
    auto defs = other.definitions();
    defs.addAttribute({"Extra", "Extra", hf::kAttrLong});
    auto doc = *defs.itemType("Doc");
    doc.attributes.push_back({"Extra"});
    defs.updateItemType(doc);
    auto second = other.createItem("Doc", hf::kSemanticItem);
    second->setAttribute("Title", hf::Value::text("second"));
    second->setAttribute("Extra", hf::Value::longInt(5));
    second->add();

    auto found = connection.evaluate("/Doc [@Extra = 5]", hf::kQueryLanguage, {});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front()->attribute("Extra").asLong(), 5);
    auto third = connection.createItem("Doc", hf::kSemanticItem);
    third->setAttribute("Title", hf::Value::text("third"));
    third->setAttribute("Extra", hf::Value::longInt(7));
    third->add();
    EXPECT_EQ(other.evaluate("/Doc [@Extra > 4]", hf::kQueryLanguage, {}).size(), 2u);
}

TEST_F(Definitions, MimeTypesStartWithTheDefaultsAndAreCheckedWhenAdded)
{
    auto defs = connection.definitions();
    ASSERT_TRUE(defs.mimeType("application/pdf"));
    EXPECT_EQ(defs.mimeType("application/pdf")->suffixes, "pdf");
    EXPECT_EQ(defs.mimeTypes().front().name, "application/octet-stream");
    EXPECT_FALSE(defs.mimeType("APPLICATION/PDF")) << "names are matched exactly";

    defs.addMimeType({"model/x-test", "tst  tst2"});
    EXPECT_EQ(defs.mimeTypes().back().name, "model/x-test");
    EXPECT_EQ(defs.mimeType("model/x-test")->suffixes, "tst  tst2");
    expectError(hf::kErrDefinitionExists, [&] { defs.addMimeType({"model/x-test", "x"}); }, "twice");
    for (const char* bad : {"", "plain", "/x", "x/", "a b/c", "a/b;c", "a/b\"", "a/b/c\n"})
        expectError(hf::kErrInvalidArgument, [&] { defs.addMimeType({bad, "x"}); }, bad);
    expectError(hf::kErrInvalidArgument, [&] { defs.addMimeType({"a/b", "x;y"}); }, "suffix");
    defs.deleteMimeType("model/x-test");
    EXPECT_FALSE(defs.mimeType("model/x-test"));
    expectError(hf::kErrDefinitionMissing, [&] { defs.deleteMimeType("model/x-test"); }, "gone");
}

TEST_F(Definitions, RepositoryOfTheFirstVersionGainsTheMimeTypesWhenOpened)
{
    connection.disconnect();
    // Back to the first version: what the later ones added goes.
    sqlScript(name, std::string("DROP TABLE hf_mime_type; ALTER TABLE hf_attr_def DROP COLUMN flag; "
                                "ALTER TABLE hf_attr_def DROP COLUMN default_type; ALTER TABLE hf_relation DROP COLUMN "
                                "rm_code; ALTER TABLE hf_relation DROP COLUMN collection_code; DROP INDEX "
                                "hf_acl_rule_acl_idx; DROP TABLE hf_login; DROP INDEX hf_reference_row_idx; ") +
                        (onPostgres() ? "DROP INDEX hf_lob_word_idx; DROP INDEX hf_value_gram_idx; "
                                        "DROP INDEX hf_comp_value_gram_idx; "
                                      : "DROP TABLE hf_lob_word; DROP TRIGGER hf_lob_word_insert; "
                                        "DROP TRIGGER hf_lob_word_delete; DROP TRIGGER hf_lob_word_update; "
                                        "DROP TABLE hf_value_gram; DROP TABLE hf_comp_value_gram; "
                                        "DROP TRIGGER hf_value_gram_insert; DROP TRIGGER hf_value_gram_delete; "
                                        "DROP TRIGGER hf_value_gram_update; DROP TRIGGER hf_comp_value_gram_insert; "
                                        "DROP TRIGGER hf_comp_value_gram_delete; DROP TRIGGER hf_comp_value_gram_update; ") +
                        "UPDATE hf_meta SET value = '1' WHERE name = 'schema_version';");

    connection.connect(name, kAdmin, kAdminPassword);
    EXPECT_TRUE(connection.definitions().mimeType("image/tiff"));
    std::size_t count = connection.definitions().mimeTypes().size();
    connection.disconnect();
    connection.connect(name, kAdmin, kAdminPassword);   // opened again: nothing to do
    EXPECT_EQ(connection.definitions().mimeTypes().size(), count);

    sqlScript(name, "UPDATE hf_meta SET value = '99' WHERE name = 'schema_version';");
    hf::Connection other;
    expectError(hf::kErrStorage, [&] { other.connect(name, kAdmin, kAdminPassword); }, "newer version");
}

// A repository as the build before the waiting trigram rows left it, its
// value rows' triggers writing the trigram index at once: opened, it keeps
// the trigrams it has, and the titles added, changed and taken out after it
// is opened are searched as before.
TEST_F(Definitions, RepositoryOfVersionEightKeepsItsTitleSearchesWhenOpened)
{
    defineSchema();
    addDoc("pump layout old");
    auto changing = addDoc("pump layout changing");
    auto going = addDoc("pump layout going");
    connection.disconnect();
    std::string back = "UPDATE hf_meta SET value = '8' WHERE name = 'schema_version';";
    if (!onPostgres())
        for (const auto& table : {std::pair<std::string, std::string>{"hf_value", "version_id"},
                                  {"hf_comp_value", "row_id"}}) {
            const std::string& values = table.first;
            const std::string& owner = table.second;
            const std::string grams = values + "_gram";
            const auto key = [&](const std::string& row) { return row + "." + owner + " * 1048576 + " + row + ".attr_id"; };
            const auto kept = [&](const std::string& row) {
                return row + ".tval IS NOT NULL AND " + row + ".attr_id < 1048576";
            };
            const auto add = [&](const std::string& row) {
                return "INSERT INTO " + grams + "(rowid, tval) SELECT " + key(row) + ", " + row + ".tval WHERE " + kept(row) + ";";
            };
            const auto remove = [&](const std::string& row) {
                return "INSERT INTO " + grams + "(" + grams + ", rowid, tval) SELECT 'delete', " + key(row) + ", " + row +
                       ".tval WHERE " + kept(row) + ";";
            };
            back += "DROP TABLE " + grams + "_waiting; DROP TRIGGER " + grams + "_insert; DROP TRIGGER " + grams +
                    "_delete; DROP TRIGGER " + grams + "_update;";
            back += "CREATE TRIGGER " + grams + "_insert AFTER INSERT ON " + values + " BEGIN " + add("new") + " END;";
            back += "CREATE TRIGGER " + grams + "_delete AFTER DELETE ON " + values + " BEGIN " + remove("old") + " END;";
            back += "CREATE TRIGGER " + grams + "_update AFTER UPDATE ON " + values + " BEGIN " + remove("old") + " " +
                    add("new") + " END;";
        }
    sqlScript(name, back);

    connection.connect(name, kAdmin, kAdminPassword);
    EXPECT_EQ(sqlRows(name, "SELECT value FROM hf_meta WHERE name = 'schema_version'").at(0).text(0),
              std::to_string(hf::sql::kSchemaVersion));
    addDoc("pump layout new");
    changing = connection.itemFromPid(changing->pid().itemId);
    changing->setAttribute("Title", hf::Value::text("valve drawing"));
    changing->update();
    connection.itemFromPid(going->pid().itemId)->del();
    const std::pair<const char*, std::size_t> cases[] = {
        {"%layout old%", 1}, {"%layout new%", 1}, {"%changing%", 0}, {"%alve draw%", 1}, {"%going%", 0}, {"%ump layout%", 2},
    };
    for (const auto& [pattern, n] : cases)
        EXPECT_EQ(connection.evaluate("/Doc [@Title like \"" + std::string(pattern) + "\"]", hf::kQueryLanguage, {}).size(), n)
            << pattern;
    if (!onPostgres()) {
        EXPECT_NO_THROW(sqlScript(name, "INSERT INTO hf_value_gram(hf_value_gram) VALUES ('integrity-check');"));
    }
}

// A repository as the build before the short key of the content files'
// index left it: opened, it finds its files through the new index (not by
// reading every large object), and a version dropped beyond the maximum
// leaves the file that a kept version shares while the file that only it
// named goes.
TEST_F(Definitions, RepositoryOfVersionElevenFindsItsContentFilesByTheShortKeyWhenOpened)
{
    defineSchema();
    defineKeptType(connection);
    connection.disconnect();
    sqlScript(name, std::string(onPostgres() ? "" : "DROP INDEX hf_lob_file_key_idx; "
                                                    "CREATE INDEX hf_lob_file_idx ON hf_lob(content_file); ") +
                        "UPDATE hf_meta SET value = '11' WHERE name = 'schema_version';");

    connection.connect(name, kAdmin, kAdminPassword);
    EXPECT_EQ(sqlRows(name, "SELECT value FROM hf_meta WHERE name = 'schema_version'").at(0).text(0),
              std::to_string(hf::sql::kSchemaVersion));
    if (!onPostgres()) {
        EXPECT_TRUE(sqlRows(name, "SELECT 1 FROM sqlite_schema WHERE name = 'hf_lob_file_idx'").empty());
        // The plan of the search by which a file is found still named.
        auto store = hf::sql::Store::open(hf::detail::repositoryLocation(name), false);
        std::vector<std::string> plan;
        store->select("EXPLAIN QUERY PLAN SELECT 1 FROM hf_lob WHERE " + store->backend().contentFileCondition(),
                      {std::string("ab/ab0123456789.lob")}, [&](const hf::sql::ResultRow& r) {
                          plan.push_back(r.text(3));
                          return true;
                      });
        ASSERT_EQ(plan.size(), 1u);
        EXPECT_NE(plan.at(0).find("USING INDEX hf_lob_file_key_idx"), std::string::npos) << plan.at(0);
    }

    auto dir = qantest::freshFolder();
    writeFile(dir / "first", "first");
    writeFile(dir / "third", "third");
    auto item = connection.createItem("Kept", hf::kSemanticItem);
    item->setAttribute("Title", hf::Value::text("first"));
    item->setContentFile(dir / "first");
    item->add();
    item->setAttribute("Title", hf::Value::text("second"));
    item->update(hf::kUpdateNewVersion);   // shares the first version's file
    item->setContentFile(dir / "third");
    item->setAttribute("Title", hf::Value::text("third"));
    item->update(hf::kUpdateNewVersion);   // drops the first version
    const auto content = hf::Connection::repositoryFolder(name) / "content";
    EXPECT_EQ(contentFiles(content).size(), 2u);
    connection.itemFromPid(item->pid().itemId, "2")->writeContentToFile(dir / "out");
    EXPECT_EQ(readFile(dir / "out"), "first");
    item->del();
    EXPECT_EQ(contentFiles(content).size(), 0u);
}

// A repository as the build before the index of the items checked out
// left it: opened, it gains the index, and the search for a user's
// checked-out documents finds them through it.
TEST_F(Definitions, RepositoryOfVersionTwelveFindsItsCheckedOutItemsByTheirIndexWhenOpened)
{
    defineSchema();
    auto kept = addDoc("kept");
    addDoc("free");
    connection.disconnect();
    sqlScript(name, "DROP INDEX hf_item_checkout_idx; DROP INDEX hf_item_checkout_upper_idx; "
                    "UPDATE hf_meta SET value = '12' WHERE name = 'schema_version';");

    connection.connect(name, kAdmin, kAdminPassword);
    EXPECT_EQ(sqlRows(name, "SELECT value FROM hf_meta WHERE name = 'schema_version'").at(0).text(0),
              std::to_string(hf::sql::kSchemaVersion));
    const std::string indexes = onPostgres() ? "SELECT indexname FROM pg_indexes WHERE tablename = 'hf_item'"
                                             : "SELECT name FROM sqlite_schema WHERE tbl_name = 'hf_item'";
    std::vector<std::string> names;
    for (const auto& row : sqlRows(name, indexes))
        names.push_back(row.text(0));
    for (const char* index : {"hf_item_checkout_idx", "hf_item_checkout_upper_idx"})
        EXPECT_NE(std::find(names.begin(), names.end(), index), names.end()) << index;
    connection.itemFromPid(kept->pid().itemId)->checkOut();
    for (const char* query : {"/Doc [@Checked_Out_UserID = \"admin\"]", "/Doc [UPPER(@Checked_Out_UserID) = \"ADMIN\"]"}) {
        const auto found = connection.evaluate(query, hf::kQueryLanguage, {});
        ASSERT_EQ(found.size(), 1u) << query;
        EXPECT_EQ(found.front()->pid().itemId, kept->pid().itemId) << query;
    }
}

// A repository as the build before the values' indexes held each value's
// rows in their versions' order left it: opened, it gains those indexes and
// the upper-cased values' statistics (PostgreSQL; SQLite's entries end with
// their version already), or its trigram rows keyed by their attribute
// first (SQLite), and its searches answer as before.
TEST_F(Definitions, RepositoryOfVersionThirteenKeepsEachValuesRowsInTheirVersionsOrderWhenOpened)
{
    defineSchema();
    addDoc("Released", 7);
    addDoc("draft", 7);
    addDoc("released", 8);
    connection.disconnect();
    std::string back = "UPDATE hf_meta SET value = '13' WHERE name = 'schema_version';";
    if (onPostgres())
        back += "DROP STATISTICS hf_value_upper_stats; DROP INDEX hf_value_text_idx; DROP INDEX hf_value_upper_idx; "
                "DROP INDEX hf_value_int_idx; DROP INDEX hf_value_real_idx; "
                "CREATE INDEX hf_value_text_idx ON hf_value(attr_id, tval) WHERE tval IS NOT NULL; "
                "CREATE INDEX hf_value_upper_idx ON hf_value(attr_id, UPPER(tval)) WHERE tval IS NOT NULL; "
                "CREATE INDEX hf_value_int_idx ON hf_value(attr_id, ival) WHERE ival IS NOT NULL; "
                "CREATE INDEX hf_value_real_idx ON hf_value(attr_id, rval) WHERE rval IS NOT NULL;";
    else
        back += "INSERT INTO hf_value_gram(hf_value_gram) VALUES ('delete-all'); "
                "INSERT INTO hf_value_gram(rowid, tval) SELECT version_id * 1048576 + attr_id, tval FROM hf_value "
                "WHERE tval IS NOT NULL;";
    sqlScript(name, back);

    connection.connect(name, kAdmin, kAdminPassword);
    EXPECT_EQ(sqlRows(name, "SELECT value FROM hf_meta WHERE name = 'schema_version'").at(0).text(0),
              std::to_string(hf::sql::kSchemaVersion));
    if (onPostgres()) {
        const auto rows = sqlRows(name, "SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema() AND "
                                        "tablename = 'hf_value' AND indexname IN ('hf_value_text_idx', 'hf_value_upper_idx', 'hf_value_int_idx', "
                                        "'hf_value_real_idx')");
        ASSERT_EQ(rows.size(), 4u);
        for (const auto& row : rows)
            EXPECT_NE(row.text(1).find(", version_id) WHERE"), std::string::npos) << row.text(1);
        EXPECT_EQ(sqlRows(name, "SELECT 1 FROM pg_statistic_ext WHERE stxname = 'hf_value_upper_stats' AND "
                                 "stxnamespace = current_schema()::regnamespace").size(), 1u);
    } else {
        const auto rows = sqlRows(name, "SELECT rowid FROM hf_value_gram WHERE hf_value_gram MATCH 'eleas'");
        ASSERT_EQ(rows.size(), 2u);
        for (const auto& row : rows)
            EXPECT_GE(row.integer(0), hf::sql::kGramOwnerLimit) << "keyed by the attribute first";
    }
    const std::pair<const char*, std::size_t> cases[] = {
        {"/Doc [@Title = \"Released\"]", 1}, {"/Doc [UPPER(@Title) = \"RELEASED\"]", 2},
        {"/Doc [@Number = 7]", 2}, {"/Doc [@Stamp IS NULL]", 3}, {"/Doc [@Title like \"%elease%\"]", 2},
        {"/Doc [UPPER(@Title) like \"%RAF%\"]", 1},
    };
    for (const auto& [query, n] : cases)
        EXPECT_EQ(connection.evaluate(query, hf::kQueryLanguage, {}).size(), n) << query;
}

// A repository as the build before the values its versions lack were kept
// left it: opened, it keeps them for every version it holds, a search for
// a missing value reads them, and a version's go with it.
TEST_F(Definitions, RepositoryOfVersionFourteenKeepsTheValuesItsVersionsLackWhenOpened)
{
    defineSchema();
    addDoc("Released", 7);
    const std::string going = addDoc("draft")->pid().itemId;
    auto untitled = connection.createItem("Paper", hf::kSemanticDocument);
    untitled->add();
    connection.disconnect();
    sqlScript(name, std::string("DROP TABLE hf_missing; ") + (onPostgres() ? "" : "DROP TRIGGER hf_missing_gone; ") +
                        "UPDATE hf_meta SET value = '14' WHERE name = 'schema_version';");

    connection.connect(name, kAdmin, kAdminPassword);
    EXPECT_EQ(sqlRows(name, "SELECT value FROM hf_meta WHERE name = 'schema_version'").at(0).text(0),
              std::to_string(hf::sql::kSchemaVersion));
    const auto lacked = [&] {
        std::vector<std::string> out;
        for (const auto& row : sqlRows(name, "SELECT a.name, COUNT(*) FROM hf_missing m JOIN hf_attr_def a ON a.id = "
                                             "m.attr_id GROUP BY a.name ORDER BY a.name"))
            out.push_back(row.text(0) + " " + std::to_string(row.integer(1)));
        return out;
    };
    EXPECT_EQ(lacked(), (std::vector<std::string>{"Stamp 2", "Title 1"}));
    const std::pair<const char*, std::size_t> cases[] = {
        {"/Doc [@Stamp IS NULL]", 2}, {"/Doc [@Number IS NULL]", 0}, {"/Paper [@Title IS NULL]", 1},
        {"/Doc [@Stamp IS NULL and @Number = 7]", 1},
    };
    for (const auto& [query, n] : cases)
        EXPECT_EQ(connection.evaluate(query, hf::kQueryLanguage, {}).size(), n) << query;
    connection.itemFromPid(going)->del();
    EXPECT_EQ(lacked(), (std::vector<std::string>{"Stamp 1", "Title 1"}));
}

TEST_F(Definitions, CountedItemTypesStampEveryChangeOfTheirItemsByAnyConnection)
{
    defineSchema();
    EXPECT_FALSE(connection.changeStamp("Res")) << "a type is not counted until asked";
    EXPECT_THROW(connection.definitions().countItemChanges("NoSuchType"), hf::Exception);
    hf::Connection other;
    other.connect(name, kAdmin, kAdminPassword);
    other.definitions().countItemChanges("Res");   // another server asks; this one sees it
    const auto first = connection.changeStamp("Res");
    ASSERT_TRUE(first);
    EXPECT_EQ(other.changeStamp("Res"), first);
    EXPECT_FALSE(connection.changeStamp("Doc"));

    addDoc("not counted");
    EXPECT_EQ(connection.changeStamp("Res"), first) << "items of other types change nothing";

    std::vector<std::optional<std::string>> seen{first};
    const auto changedBy = [&](const char* what, const std::function<void()>& change) {
        change();
        const auto now = connection.changeStamp("Res");
        ASSERT_TRUE(now) << what;
        for (const auto& before : seen)
            EXPECT_NE(now, before) << what;
        EXPECT_EQ(other.changeStamp("Res"), now) << what;
        seen.push_back(now);
    };
    hf::ItemPtr res;
    changedBy("an add by another connection", [&] {
        res = other.createItem("Res", hf::kSemanticItem);
        res->setAttribute("Title", hf::Value::text("one"));
        res->add();
    });
    changedBy("an update", [&] {
        auto mine = connection.itemFromPid(res->pid().itemId);
        mine->setAttribute("Title", hf::Value::text("two"));
        mine->update(hf::kUpdateCheckIn);
    });
    changedBy("a definition", [&] { connection.definitions().addAttribute({"Extra", "Extra", hf::kAttrLong}); });
    changedBy("an access list", [&] { other.authorization().addAcl({0, "SomeACL", "Some", {}}); });
    changedBy("a delete", [&] { connection.itemFromPid(res->pid().itemId)->del(); });
    const auto stable = connection.changeStamp("Res");
    EXPECT_EQ(connection.changeStamp("Res"), stable) << "reading changes nothing";
}

// Writers of items on several connections count the changes of one type at
// once: each count waits for the one before it, and none is lost.
TEST_F(Definitions, WritersCountingOneTypeAtOnceLoseNoChange)
{
    defineSchema();
    connection.definitions().countItemChanges("Res");
    const auto counted = [&] {
        const auto rows = sqlRows(name, "SELECT value FROM hf_meta WHERE name = 'changes:Res'");
        return rows.empty() ? 0 : std::stoll(rows[0].text(0));
    };
    const long long before = counted();
    constexpr int kWriters = 4, kAdds = 8;
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            try {
                hf::Connection mine;
                mine.connect(name, kAdmin, kAdminPassword);
                for (int i = 0; i < kAdds; ++i) {
                    auto item = mine.createItem("Res", hf::kSemanticItem);
                    item->setAttribute("Title", hf::Value::text("w" + std::to_string(w) + "-" + std::to_string(i)));
                    item->add();
                }
            } catch (const hf::Exception&) {
                ++failed;
            }
        });
    for (std::thread& t : writers)
        t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(counted(), before + kWriters * kAdds);
}

// A server's request looks at the definitions and the change counts once;
// what another server commits reaches it at its next request, and what the
// request itself changes at once. Outside a request every call looks.
TEST_F(Definitions, AnotherServersChangeReachesTheNextRequest)
{
    defineSchema();
    connection.definitions().countItemChanges("Res");
    hf::Connection other;
    other.connect(name, kAdmin, kAdminPassword);
    const auto addRes = [](hf::Connection& by, const char* title) {
        auto item = by.createItem("Res", hf::kSemanticItem);
        item->setAttribute("Title", hf::Value::text(title));
        item->add();
    };
    std::optional<std::string> first, afterAdd, afterDefinition;
    {
        const hf::ServerRequest request;
        first = connection.changeStamp("Res");
        ASSERT_TRUE(first);
        addRes(other, "by the other server");
        EXPECT_EQ(connection.changeStamp("Res"), first) << "looked at once in the request";
    }
    {
        const hf::ServerRequest request;
        afterAdd = connection.changeStamp("Res");
        EXPECT_NE(afterAdd, first) << "an item of the other server";
    }
    other.definitions().addAttribute({"Later", "Later", hf::kAttrLong});
    {
        const hf::ServerRequest request;
        afterDefinition = connection.changeStamp("Res");
        EXPECT_NE(afterDefinition, afterAdd) << "a definition of the other server";
        addRes(connection, "by this server");
        const auto own = connection.changeStamp("Res");
        EXPECT_NE(own, afterDefinition) << "the request's own add";
        EXPECT_EQ(other.changeStamp("Res"), own);
    }
    // The request over, this thread's calls look each time again.
    const auto before = connection.changeStamp("Res");
    addRes(other, "after the requests");
    EXPECT_NE(connection.changeStamp("Res"), before) << "outside a request";
}

// Where each statement is a round trip, a request whose first look at the
// database is a transaction reads the change counts with the definitions'
// generation as it begins: its later look at a count waits for no answer
// and finds the count as that begin found it, another server's later change
// reaching the next request and the request's own change at once.
TEST_F(Definitions, ARequestsFirstTransactionReadsTheChangeCountsWithTheGeneration)
{
    if (!onPostgres())
        GTEST_SKIP() << "PostgreSQL only: a SQLite statement costs no round trip";
    defineSchema();
    connection.definitions().countItemChanges("Res");
    const hf::PersistentId stored = addDoc("stored")->pid();
    hf::Connection other;
    other.connect(name, kAdmin, kAdminPassword);
    const auto addRes = [](hf::Connection& by) {
        auto item = by.createItem("Res", hf::kSemanticItem);
        item->setAttribute("Title", hf::Value::text("counted"));
        item->add();
    };
    hf::sql::Backend& backend = connection.session()->store().backend();
    struct Looked {
        std::optional<std::string> stamp;
        std::uint64_t answersWaitedFor;
    };
    const auto lookAfterAReader = [&](const std::function<void()>& between) {
        const hf::ServerRequest request;
        connection.itemFromPid(stored.itemId, stored.versionId)->retrieve();
        between();
        const std::uint64_t before = backend.roundTrips();
        const auto stamp = connection.changeStamp("Res");
        return Looked{stamp, backend.roundTrips() - before};
    };
    lookAfterAReader([] {});   // its statements prepared
    const auto fresh = connection.changeStamp("Res");
    ASSERT_TRUE(fresh);

    const Looked alone = lookAfterAReader([] {});
    EXPECT_EQ(alone.stamp, fresh);
    EXPECT_EQ(alone.answersWaitedFor, 0u);

    const Looked otherAdded = lookAfterAReader([&] { addRes(other); });
    EXPECT_EQ(otherAdded.stamp, fresh) << "as the request's first look found it";
    EXPECT_EQ(otherAdded.answersWaitedFor, 0u);
    const auto afterOther = connection.changeStamp("Res");
    EXPECT_NE(afterOther, fresh) << "the next call";

    const Looked ownAdded = lookAfterAReader([&] { addRes(connection); });
    EXPECT_NE(ownAdded.stamp, afterOther) << "the request's own add";
    EXPECT_EQ(ownAdded.stamp, other.changeStamp("Res"));
}

// A connection keeps the definitions and the change counts it has read;
// what another process commits reaches it at its very next call.
// A request judges by the user's rights as it first reads them; another
// server's change of them reaches the next request, whether that begins
// with a read outside a transaction or with a transaction.
TEST_F(Definitions, AnotherServersChangeOfRightsReachesTheNextRequest)
{
    defineSchema();
    auto users = connection.users();
    users.addUser({"dave", "Dave", "cn=dave", "dave.d", "ClientUserEdit"}, "daves-password");
    hf::Connection dave;
    dave.connect(name, "dave", "daves-password");
    const auto addRes = [&dave] {
        auto item = dave.createItem("Res", hf::kSemanticItem);
        item->setAttribute("Title", hf::Value::text("by dave"));
        item->add();
        return item->pid().itemId;
    };
    const auto setOf = [&](const char* set) {
        hf::UserDef def = *users.user("dave");
        def.privilegeSet = set;
        users.updateUser(def);
    };
    std::string id;
    {
        const hf::ServerRequest request;
        id = addRes();
        setOf("ClientUserRead");
        EXPECT_TRUE(dave.latestVersionId(id)) << "a reader still";
    }
    {
        const hf::ServerRequest request;
        EXPECT_TRUE(dave.latestVersionId(id));
        expectError(hf::kErrNotAuthorized, addRes, "an add after a read outside a transaction");
    }
    {
        const hf::ServerRequest request;
        expectError(hf::kErrNotAuthorized, addRes, "an add first");
        setOf("ClientUserEdit");
    }
    {
        const hf::ServerRequest request;
        EXPECT_TRUE(dave.latestVersionId(addRes())) << "the right given back";
        setOf("");
    }
    {
        const hf::ServerRequest request;
        EXPECT_FALSE(dave.latestVersionId(id)) << "no right to read";
    }
}

// Where a server keeps a user's privileges between requests, each change
// of them made by anything else — a privilege taken out of his set, the
// privilege renamed, his set dropped — reaches his next request all the
// same: it is refused the right the change took away. After the first case
// the library is made one of before the privileges' stamp, which its next
// opening brings up to date.
TEST_F(Definitions, AChangeOfAUsersPrivilegesMadeElsewhereReachesHisNextRequest)
{
    defineSchema();
    const std::vector<std::string> edit = connection.authorization().privilegeSet("ClientUserEdit")->privileges;
    ASSERT_NE(std::find(edit.begin(), edit.end(), "ItemAdd"), edit.end());
    const std::string set = "(SELECT privset_id FROM hf_user WHERE name = 'dave')";
    const struct {
        const char* what;
        std::string change;
    } cases[] = {
        {"a privilege taken out of his set",
         "DELETE FROM hf_privset_member WHERE set_id = " + set +
             " AND priv_id = (SELECT id FROM hf_privilege WHERE name = 'ItemAdd')"},
        {"his set dropped", "DELETE FROM hf_privset WHERE id = " + set},
        {"the privilege renamed", "UPDATE hf_privilege SET name = 'ItemAddBefore' WHERE name = 'ItemAdd'"},
    };
    int n = 0;
    for (const auto& c : cases) {
        if (n == 1 && onPostgres()) {
            connection.disconnect();
            sqlScript(name, "DROP TRIGGER hf_rights_changed ON hf_user; DROP TRIGGER hf_rights_changed ON "
                            "hf_privset_member; DROP TRIGGER hf_rights_changed ON hf_privilege; DELETE FROM hf_meta "
                            "WHERE name = 'rights_stamp'; UPDATE hf_meta SET value = '10' WHERE name = 'schema_version';");
            connection.connect(name, kAdmin, kAdminPassword);
            EXPECT_EQ(sqlRows(name, "SELECT COUNT(*) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid WHERE "
                                    "c.relnamespace = current_schema()::regnamespace AND t.tgname = 'hf_rights_changed'")
                          .at(0)
                          .integer(0),
                      3);
            EXPECT_EQ(sqlRows(name, "SELECT value FROM hf_meta WHERE name = 'rights_stamp'").size(), 1u);
        }
        auto users = connection.users();
        auto access = connection.authorization();
        const std::string user = "dave";
        const std::string setName = "DaveEdit" + std::to_string(++n);
        access.addPrivilegeSet({setName, "", edit});
        if (n == 1)
            users.addUser({user, "Dave", "cn=dave", "dave.d", setName}, "daves-password");
        else {
            hf::UserDef def = *users.user(user);
            def.privilegeSet = setName;
            users.updateUser(def);
        }
        hf::Connection dave;
        dave.connect(name, user, "daves-password");
        const auto addRes = [&dave] {
            auto item = dave.createItem("Res", hf::kSemanticItem);
            item->setAttribute("Title", hf::Value::text("by dave"));
            item->add();
        };
        for (int round = 0; round < 2; ++round) {
            const hf::ServerRequest request;
            addRes();
        }
        sqlScript(name, c.change);
        const hf::ServerRequest request;
        expectError(hf::kErrNotAuthorized, addRes, c.what);
    }
}

// An add that a server's request reads next keeps what its own transaction
// read for that one read; another transaction of the connection, the
// request's end or a call outside a request leaves the read to the
// repository.
TEST_F(Definitions, AnAddForReadAnswersOnlyTheRequestsNextRead)
{
    defineSchema();
    hf::Connection other;
    other.connect(name, kAdmin, kAdminPassword);
    const auto addForRead = [&](const char* title) {
        auto item = connection.createItem("Res", hf::kSemanticItem);
        item->setAttribute("Title", hf::Value::text(title));
        item->addForRead();
        return item->pid();
    };
    const auto retitleElsewhere = [&](const hf::PersistentId& pid) {
        auto item = other.itemFromPid(pid.itemId);
        item->setAttribute("Title", hf::Value::text("changed"));
        item->update(hf::kUpdateCheckIn);
    };
    const auto titleOf = [&](const hf::PersistentId& pid) {
        return connection.itemFromPid(pid.itemId, pid.versionId)->attribute("Title").asText();
    };
    {
        const hf::ServerRequest request;
        const auto pid = addForRead("as added");
        retitleElsewhere(pid);
        EXPECT_EQ(titleOf(pid), "as added") << "read in the add's transaction";
        EXPECT_EQ(titleOf(pid), "changed") << "kept for one read only";
    }
    {
        const hf::ServerRequest request;
        const auto pid = addForRead("then another add");
        addForRead("the other");
        retitleElsewhere(pid);
        EXPECT_EQ(titleOf(pid), "changed") << "another transaction came between";
    }
    hf::PersistentId lastOfRequest;
    {
        const hf::ServerRequest request;
        lastOfRequest = addForRead("request over");
    }
    retitleElsewhere(lastOfRequest);
    EXPECT_EQ(titleOf(lastOfRequest), "changed") << "read after the request";
    const auto outside = addForRead("outside a request");
    retitleElsewhere(outside);
    EXPECT_EQ(titleOf(outside), "changed") << "nothing kept outside a request";
}

// Where each statement is a round trip to the database, a request asks
// again for nothing it has read: what it read inside a transaction stands
// for the rest of the request, and a read whose rows are judged by the
// user's rights next brings the rights along. Each case runs in a request
// of its own, once before (its statements prepared) and once counted.
TEST_F(Definitions, ARequestWaitsForNoAnswerItHasHadAlready)
{
    if (!onPostgres())
        GTEST_SKIP() << "PostgreSQL only: a SQLite statement costs no round trip";
    defineSchema();
    const auto addRes = [&](const char* title) {
        auto item = connection.createItem("Res", hf::kSemanticItem);
        item->setAttribute("Title", hf::Value::text(title));
        item->addForRead();
        return item->pid();
    };
    const hf::PersistentId stored = addRes("stored");
    const hf::ItemPtr checkedOut = connection.itemFromPid(stored.itemId);
    hf::sql::Backend& backend = connection.session()->store().backend();
    struct Case {
        const char* what;
        std::uint64_t most;   // answers waited for
        std::function<void()> run;
    } cases[] = {
        // The item's row with the rights, then nothing: once with the
        // rights' own read after it.
        {"the latest version, readable", 1, [&] { EXPECT_TRUE(connection.latestVersionId(stored.itemId)); }},
        // The request's first look at the definitions, the begin with the
        // rights (asked before anything is written), the item's and
        // version's inserts with the commit, whose answer brings their ids;
        // the check that the user may read what it added answered from the
        // rights read at the begin.
        {"an add read back", 3, [&] { addRes("added"); }},
        // Each transaction's begin goes with its first statements (the
        // item's lock and read), its writes with its commit (the check-in's
        // new version among them, its ids read with the commit's answer);
        // the right to read what it stored is answered from what the
        // request holds.
        {"a check-out and its check-in", 4, [&] {
             checkedOut->checkOut();
             checkedOut->update(hf::kUpdateCheckIn | hf::kUpdateNewVersion);
             EXPECT_TRUE(checkedOut->userHolds("ItemRead"));
         }},
        // The read's begin with its statement; its end goes with whatever
        // the connection sends next. The look at the definitions after it
        // is the one its begin made.
        {"a read, then the definitions", 1, [&] {
             EXPECT_EQ(connection.itemFromPid(stored.itemId)->attribute("Title").asText(), "stored");
             EXPECT_TRUE(connection.definitions().itemType("Res"));
         }},
        // As a server's check-in reads the item before it writes: the
        // read's end goes in the round trip of the write's begin.
        {"a check-out, a read and the check-in", 5, [&] {
             checkedOut->checkOut();
             EXPECT_EQ(connection.itemFromPid(stored.itemId)->attribute("Title").asText(), "stored");
             checkedOut->update(hf::kUpdateCheckIn | hf::kUpdateNewVersion);
         }},
    };
    for (const Case& c : cases) {
        {
            const hf::ServerRequest warm;
            c.run();
        }
        const hf::ServerRequest request;
        const std::uint64_t before = backend.roundTrips();
        c.run();
        EXPECT_LE(backend.roundTrips() - before, c.most) << c.what;
    }

    // What another server changes after such a look reaches the next request.
    hf::Connection other;
    other.connect(name, kAdmin, kAdminPassword);
    {
        const hf::ServerRequest request;
        connection.itemFromPid(stored.itemId);
        hf::ItemTypeDef later;
        later.name = "Later";
        later.attributes = {{"Title"}};
        other.definitions().addItemType(later);
    }
    const hf::ServerRequest next;
    EXPECT_TRUE(connection.definitions().itemType("Later"));
}

// A transaction's begin that reads the user's rights brings the
// definitions' generation in the same statement, as committed by anyone:
// with the rights read whole, and with the login's end and the stamp alone
// once they are kept.
TEST_F(Definitions, ABeginReadsTheGenerationWithTheRightsInOneStatement)
{
    if (!onPostgres())
        GTEST_SKIP() << "PostgreSQL only: a SQLite statement costs no round trip";
    defineSchema();
    hf::Connection other;
    other.connect(name, kAdmin, kAdminPassword);
    hf::sql::Store& store = connection.session()->store();
    // The runs of the generation's read on its own, on this connection.
    const auto runsAlone = [&] {
        std::int64_t runs = 0;
        store.select("SELECT COALESCE(SUM(generic_plans + custom_plans), 0) FROM pg_prepared_statements WHERE "
                     "statement = 'SELECT value FROM hf_meta WHERE name = ''defs_generation'''",
                     {}, [&](const hf::sql::ResultRow& r) {
                         runs = r.integer(0);
                         return true;
                     });
        return runs;
    };
    for (int round = 0; round < 3; ++round) {
        {
            const hf::ServerRequest elsewhere;
            hf::ItemTypeDef later;
            later.name = "Later" + std::to_string(round);
            later.attributes = {{"Title"}};
            other.definitions().addItemType(later);
        }
        const hf::ServerRequest request;
        const std::int64_t before = runsAlone();
        hf::sql::Store::Transaction tx(store, hf::sql::Store::Kind::Read);
        const std::optional<std::string> atBegin = store.meta("defs_generation");
        std::optional<std::string> stored;
        store.select("SELECT value AS stored FROM hf_meta WHERE name = 'defs_generation'", {},
                     [&](const hf::sql::ResultRow& r) {
                         stored = r.text(0);
                         return true;
                     });
        EXPECT_EQ(runsAlone(), before) << "round " << round << ": the generation read on its own";
        ASSERT_TRUE(stored);
        EXPECT_EQ(atBegin, stored) << "round " << round;
        EXPECT_TRUE(connection.session()->userHasPrivilege("ItemRead")) << "round " << round;
        tx.commit();
    }
}

// A request's first look outside a transaction whose rows the user's
// rights judge next (a change count with the definitions' generation, an
// item's latest version) runs as one more branch of the rights' read: its
// own statement runs no more, and it finds what another server committed
// before the request, the request's login read with it.
TEST_F(Definitions, ARequestsFirstLookIsReadWithTheRightsInOneStatement)
{
    if (!onPostgres())
        GTEST_SKIP() << "PostgreSQL only: a SQLite statement costs no round trip";
    defineSchema();
    connection.definitions().countItemChanges("Res");
    hf::Connection other;
    other.connect(name, kAdmin, kAdminPassword);
    const hf::PersistentId stored = addDoc("stored")->pid();
    hf::sql::Store& store = connection.session()->store();
    const auto runsOf = [&](const char* statement) {
        std::int64_t runs = 0;
        store.select("SELECT COALESCE(SUM(generic_plans + custom_plans), 0) FROM pg_prepared_statements WHERE "
                     "statement = ?1",
                     {std::string(statement)}, [&](const hf::sql::ResultRow& r) {
                         runs = r.integer(0);
                         return true;
                     });
        return runs;
    };
    struct Case {
        const char* what;
        const char* alone;                              // the look's own statement
        std::function<void()> changeElsewhere;          // another server, before the request
        std::function<std::optional<std::string>()> look;
        std::function<std::optional<std::string>()> stored;   // as another connection reads it
    } cases[] = {
        {"a change count",
         "SELECT CASE WHEN name = $1 THEN 1 ELSE 0 END, value FROM hf_meta WHERE name IN ($1, $2)",
         [&] {
             auto item = other.createItem("Res", hf::kSemanticItem);
             item->setAttribute("Title", hf::Value::text("counted"));
             item->add();
         },
         [&] { return connection.changeStamp("Res"); }, [&] { return other.changeStamp("Res"); }},
        {"an item's latest version", "SELECT latest_version, acl_code FROM hf_item WHERE item_id = $1",
         [&] {
             const hf::ItemPtr item = other.itemFromPid(stored.itemId);
             item->checkOut();
             item->update(hf::kUpdateCheckIn | hf::kUpdateNewVersion);
         },
         [&] { return connection.latestVersionId(stored.itemId); },
         [&] { return other.latestVersionId(stored.itemId); }},
        {"no such item", "SELECT latest_version, acl_code FROM hf_item WHERE item_id = $1", [] {},
         [&] { return connection.latestVersionId("01NOSUCHITEM00000000000000"); },
         [&] { return std::optional<std::string>(); }},
    };
    hf::ServiceLogins logins(name);
    logins.add("the token", {kAdmin, "the session"}, std::chrono::hours(1));
    for (const Case& c : cases)
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
            c.changeElsewhere();
            const std::optional<std::string> expected = c.stored();
            hf::ServerRequest request;
            request.checkLogin(name, "the token");
            const std::int64_t before = runsOf(c.alone);
            EXPECT_EQ(c.look(), expected);
            EXPECT_EQ(runsOf(c.alone), before) << "the look's statement ran on its own";
            EXPECT_TRUE(connection.session()->userHasPrivilege("ItemRead"));
            EXPECT_EQ(connection.itemFromPid(stored.itemId)->attribute("Title").asText(), "stored");
            EXPECT_EQ(request.loginState(), hf::ServerRequest::LoginState::Live);
        }
}

// What an add keeps for the request's next read is the item as a read of
// it after the request finds it: every value (set, left empty, a real with
// no fraction, a time stamp), its content and the repository's properties,
// for an item with and without content.
TEST_F(Definitions, AnAddForReadKeepsTheItemAsARetrieveReadsIt)
{
    defineSchema();
    auto defs = connection.definitions();
    defs.addAttribute({"Weight", "Weight", hf::kAttrDouble});
    defs.addAttribute({"Note", "Note", hf::kAttrVarChar, 64});
    hf::ItemTypeDef sheet;
    sheet.name = "Sheet";
    sheet.classification = 1;
    sheet.attributes = {{"Note"}, {"Title"}, {"Weight"}, {"Number"}, {"Stamp"}};
    defs.addItemType(sheet);
    const auto dir = qantest::freshFolder();
    {
        std::ofstream(dir / "plan.dwg") << "the plan";
    }
    const auto same = [](const hf::Item& kept, const hf::Item& read) {
        ASSERT_EQ(kept.dataCount(), read.dataCount());
        for (std::int16_t id = 1; id <= kept.dataCount(); ++id) {
            EXPECT_EQ(kept.dataNameSpace(id), read.dataNameSpace(id)) << id;
            EXPECT_EQ(kept.dataName(id), read.dataName(id)) << id;
            EXPECT_TRUE(kept.value(id) == read.value(id))
                << kept.dataName(id) << ": " << kept.value(id).asText() << " against " << read.value(id).asText();
        }
        for (const char* property :
             {"ITEMID", "VERSIONID", "item-type", "semantic-type", "SYSROOTATTRS.ACLCODE", "SYSROOTATTRS.CREATETS",
              "SYSROOTATTRS.CREATEUSERID", "SYSROOTATTRS.LASTCHANGEDTS", "SYSROOTATTRS.LASTCHANGEDUSERID",
              "Checked_Out_UserID", "Checked_Out_TS"})
            EXPECT_TRUE(kept.property(property) == read.property(property))
                << property << ": " << kept.property(property).asText() << " against "
                << read.property(property).asText();
        EXPECT_EQ(kept.hasContent(), read.hasContent());
        EXPECT_EQ(kept.mimeType(), read.mimeType());
        EXPECT_EQ(kept.originalName(), read.originalName());
        EXPECT_EQ(kept.contentSize(), read.contentSize());
        EXPECT_EQ(kept.storedContentFile(), read.storedContentFile());
    };
    for (const bool withContent : {false, true}) {
        SCOPED_TRACE(withContent ? "with content" : "without content");
        hf::ItemPtr kept;
        {
            const hf::ServerRequest request;
            auto item = connection.createItem("Sheet", hf::kSemanticItem);
            item->setAttribute("Title", hf::Value::text("pump layout"));
            item->setAttribute("Weight", hf::Value::dbl(2.0));
            item->setAttribute("Number", hf::Value::longInt(-7));
            item->setAttribute("Stamp", hf::Value::timestamp("2026-12-31-23.59.58.000001"));
            if (withContent) {
                item->setContentFile(dir / "plan.dwg");
                item->setMimeType("application/acad");
            }
            item->addForRead();
            kept = connection.itemFromPid(item->pid().itemId, item->pid().versionId);
        }
        const auto read = connection.itemFromPid(kept->pid().itemId, kept->pid().versionId);
        same(*kept, *read);
    }
}

TEST_F(Definitions, AnotherProcesssChangesReachCachedDefinitionsAtTheNextCall)
{
    defineSchema();
    connection.definitions().countItemChanges("Res");
    auto defs = connection.definitions();
    const auto inAnotherProcess = [&](const std::function<void(hf::Connection&)>& change) {
        changeInAnotherProcess(name, change);
    };

    ASSERT_FALSE(defs.itemType("Later"));
    const auto before = connection.changeStamp("Res");
    ASSERT_TRUE(before);
    ASSERT_EQ(connection.changeStamp("Res"), before);

    inAnotherProcess([](hf::Connection& other) {
        auto item = other.createItem("Res", hf::kSemanticItem);
        item->setAttribute("Title", hf::Value::text("by another process"));
        item->add();
    });
    const auto afterAdd = connection.changeStamp("Res");
    EXPECT_NE(afterAdd, before);
    EXPECT_EQ(connection.changeStamp("Res"), afterAdd);
    EXPECT_FALSE(defs.itemType("Later"));

    inAnotherProcess([](hf::Connection& other) {
        hf::ItemTypeDef later;
        later.name = "Later";
        later.attributes = {{"Title"}};
        other.definitions().addItemType(later);
    });
    EXPECT_TRUE(defs.itemType("Later"));
    EXPECT_NO_THROW(connection.createItem("Later", hf::kSemanticItem));
    EXPECT_NE(connection.changeStamp("Res"), afterAdd) << "the definitions' generation is part of the stamp";
}

// The connection's own commits leave what it keeps standing, but for the
// change counts they move; what another process or connection commits just
// after one of them still reaches its next call.
TEST_F(Definitions, ChangesCommittedJustAfterTheConnectionsOwnReachItsNextCall)
{
    defineSchema();
    connection.definitions().countItemChanges("Res");
    auto defs = connection.definitions();
    const auto addRes = [](hf::Connection& to, const char* title) {
        auto item = to.createItem("Res", hf::kSemanticItem);
        item->setAttribute("Title", hf::Value::text(title));
        item->add();
    };
    const auto first = connection.changeStamp("Res");
    ASSERT_TRUE(first);
    ASSERT_TRUE(defs.mimeType("application/pdf"));
    ASSERT_FALSE(defs.mimeType("model/x-later"));
    addDoc("own, of a type not counted");
    EXPECT_EQ(connection.changeStamp("Res"), first);
    addRes(connection, "own, counted");
    const auto afterOwn = connection.changeStamp("Res");
    EXPECT_NE(afterOwn, first) << "the connection's own change of a counted type";
    EXPECT_EQ(connection.changeStamp("Res"), afterOwn);

    addDoc("own, just before another process's");
    changeInAnotherProcess(name, [&](hf::Connection& other) {
        addRes(other, "by another process");
        hf::ItemTypeDef later;
        later.name = "Later";
        later.attributes = {{"Title"}};
        other.definitions().addItemType(later);
        other.definitions().deleteMimeType("application/pdf");
        other.definitions().addMimeType({"model/x-later", "xl"});
    });
    EXPECT_TRUE(defs.itemType("Later"));
    EXPECT_FALSE(defs.mimeType("application/pdf"));
    EXPECT_TRUE(defs.mimeType("model/x-later"));
    const auto afterOther = connection.changeStamp("Res");
    EXPECT_NE(afterOther, afterOwn);

    addDoc("own, just before another connection's");
    hf::Connection other;
    other.connect(name, kAdmin, kAdminPassword);
    addRes(other, "by another connection");
    EXPECT_NE(connection.changeStamp("Res"), afterOther);
    addDoc("own, just before another connection's definition");
    hf::ItemTypeDef later2;
    later2.name = "Later2";
    later2.attributes = {{"Title"}};
    other.definitions().addItemType(later2);
    EXPECT_NO_THROW(connection.createItem("Later2", hf::kSemanticItem));
}

TEST_F(Definitions, ARepositoryMadeAnewInThePlaceOfAnotherStampsOtherwise)
{
    defineSchema();
    connection.definitions().countItemChanges("Res");
    const auto before = connection.changeStamp("Res");
    ASSERT_TRUE(before);
    connection.disconnect();
    std::filesystem::remove_all(hf::Connection::repositoryFolder(name));
    hf::Connection::createRepository(name, createSettings());
    connection.connect(name, kAdmin, kAdminPassword);
    defineSchema();
    connection.definitions().countItemChanges("Res");
    const auto after = connection.changeStamp("Res");
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
}
