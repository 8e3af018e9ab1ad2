// server/repository/holdfast/tests/engine_test.cpp — a repository's database
// settings at creation and as they change, a change that fails half-way, and a PostgreSQL
// database that cannot be reached, refuses the login or drops the connection.

#include "server/repository/holdfast/tests/hftest.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

using namespace hftest;

namespace {

bool settingsWritten(const std::string& name)
{
    return std::filesystem::exists(hf::Connection::repositoryFolder(name) / "repository.conf");
}

// An item of a type "Res" (made with its one attribute) whose content file
// holds text, not added yet.
auto newItemHolding(hf::Connection& connection, const std::string& text)
{
    connection.definitions().addAttribute({"Title", "Title", hf::kAttrVarChar, 64});
    hf::ItemTypeDef res;
    res.name = "Res";
    res.classification = 1;
    res.attributes = {{"Title"}};
    connection.definitions().addItemType(res);
    const auto source = qantest::freshFolder() / "a.txt";
    writeFile(source, text);
    auto item = connection.createItem("Res", hf::kSemanticItem);
    item->setContentFile(source);
    return item;
}

// Settings that cannot make a repository leave none behind, and say why.
TEST(RepositorySettings, BadDatabaseSettingsAreRefusedAndLeaveNothing)
{
    struct Case {
        const char* what;
        std::string database;
        std::string contentFolder;
        std::int32_t error;
        const char* says;
    } cases[] = {
        {"a password in the connection string", "host=/tmp dbname=x user=y password=secret", "",
         hf::kErrInvalidArgument, "PGPASSWORD"},
        {"a password in a connection address", "postgresql://y:secret@localhost/x", "", hf::kErrInvalidArgument,
         "password"},
        {"not a connection string", "host=/tmp dbname", "", hf::kErrInvalidArgument, "connection string"},
        {"an unreachable database", "host=/nonexistent/socket/folder dbname=x user=y connect_timeout=5", "",
         hf::kErrStorage, "cannot connect to the repository's database"},
        {"a relative content folder", "", "relative/content", hf::kErrInvalidArgument, "absolute"},
    };
    for (const Case& c : cases) {
        const std::string name = freshRepositoryName();
        hf::CreateSettings settings = createSettings();
        if (!c.database.empty())
            settings.database = c.database;
        settings.contentFolder = c.contentFolder;
        try {
            hf::Connection::createRepository(name, settings);
            ADD_FAILURE() << c.what << ": created";
        } catch (const hf::Exception& e) {
            EXPECT_EQ(e.errorId(), c.error) << c.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << c.what << ": " << e.what();
        }
        EXPECT_FALSE(settingsWritten(name)) << c.what;
        hf::Connection connection;
        expectError(hf::kErrConnectRefused, [&] { connection.connect(name, kAdmin, kAdminPassword); }, c.what);
    }
}

// A content folder of its own (as several servers of one repository share
// one) holds the content files; the repository's folder keeps the setting.
TEST(RepositorySettings, AContentFolderOfItsOwnHoldsTheFiles)
{
    const std::string name = freshRepositoryName();
    const auto shared = qantest::freshFolder() / "shared";
    hf::CreateSettings settings = createSettings();
    settings.contentFolder = shared.string();
    hf::Connection::createRepository(name, settings);
    EXPECT_TRUE(settingsWritten(name));
    hf::Connection::checkRepository(name);

    hf::Connection connection;
    connection.connect(name, kAdmin, kAdminPassword);
    auto item = newItemHolding(connection, "held in the shared folder");
    item->setMimeType("text/plain");
    item->add();
    EXPECT_EQ(contentFiles(shared / "content").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(hf::Connection::repositoryFolder(name) / "content"));
    const auto target = qantest::freshFolder() / "b.txt";
    connection.itemFromPid(item->pid().itemId)->writeContentToFile(target);
    EXPECT_EQ(readFile(target), "held in the shared folder");
}

// A repository whose settings file is damaged (cut short, emptied, garbled,
// a folder in its place) or whose own content folder is gone is refused with
// the file named, rather than opened as one of the embedded database and the
// repository folder's content, which would read its items as missing and
// store new files where the library never looks again. Mended, it opens as
// it was.
TEST(RepositorySettings, ADamagedSettingsFileOrAMissingContentFolderIsNamedAndNothingIsStoredElsewhere)
{
    const std::string name = freshRepositoryName();
    const auto shared = qantest::freshFolder() / "shared";
    hf::CreateSettings settings = createSettings();
    settings.contentFolder = shared.string();
    hf::Connection::createRepository(name, settings);
    const auto folder = hf::Connection::repositoryFolder(name);
    const auto conf = folder / "repository.conf";
    const std::string written = readFile(conf);
    {
        hf::Connection connection;
        connection.connect(name, kAdmin, kAdminPassword);
        connection.definitions().addAttribute({"Title", "Title", hf::kAttrVarChar, 64});
    }

    struct Case {
        const char* what;
        std::function<void()> damage, mend;
        std::string names;   // the path the refusal names
        const char* says;
    } cases[] = {
        {"cut short", [&] { writeFile(conf, written.substr(0, written.size() - 4)); }, [&] { writeFile(conf, written); },
         conf.string(), "cut short"},
        {"emptied", [&] { writeFile(conf, ""); }, [&] { writeFile(conf, written); }, conf.string(), "empty"},
        {"garbled", [&] { writeFile(conf, std::string("\x7f\x45\x01garbage\n") + written); },
         [&] { writeFile(conf, written); }, conf.string(), "line 1 is no setting"},
        {"zero bytes written over it", [&] { writeFile(conf, std::string(written.size() - 1, '\0') + "\n"); },
         [&] { writeFile(conf, written); }, conf.string(), "zero bytes"},
        {"its content folder's setting garbled", [&] { writeFile(conf, "cont\x01nt" + written.substr(7)); },
         [&] { writeFile(conf, written); }, conf.string(), "line 1 names no setting"},
        {"PostgreSQL without its connection", [&] { writeFile(conf, "database=postgresql\n"); },
         [&] { writeFile(conf, written); }, conf.string(), "without its connection"},
        {"a folder in its place",
         [&] {
             std::filesystem::remove(conf);
             std::filesystem::create_directory(conf);
         },
         [&] {
             std::filesystem::remove(conf);
             writeFile(conf, written);
         },
         conf.string(), "not a file"},
        {"its content folder moved away",
         [&] { std::filesystem::rename(shared, shared.string() + ".moved"); },
         [&] { std::filesystem::rename(shared.string() + ".moved", shared); }, shared.string(), "is not there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        for (const auto& attempt : std::vector<std::function<void()>>{
                 [&] { hf::Connection::checkRepository(name); },
                 [&] { hf::Connection().connect(name, kAdmin, kAdminPassword); }}) {
            try {
                attempt();
                ADD_FAILURE() << "opened";
            } catch (const hf::Exception& e) {
                EXPECT_EQ(e.errorId(), hf::kErrStorage) << e.what();
                EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            }
        }
        EXPECT_FALSE(std::filesystem::exists(folder / "content"));   // nothing made where the library never looks
        EXPECT_EQ(std::filesystem::exists(shared), c.names != shared.string());
        c.mend();
        hf::Connection connection;
        connection.connect(name, kAdmin, kAdminPassword);
        EXPECT_TRUE(connection.definitions().attribute("Title").has_value());
    }
}

// The content folder of a repository whose database is gone (a copy that
// left it behind, the file moved away) is not taken by a new repository of
// that name, whose first opening would remove every stored file.
TEST(RepositorySettings, ANewRepositoryIsNotMadeOverTheContentOfOneWhoseDatabaseIsGone)
{
    if (onPostgres())
        GTEST_SKIP() << "the embedded database's file";
    const std::string name = freshRepositoryName();
    hf::Connection::createRepository(name, createSettings());
    const auto folder = hf::Connection::repositoryFolder(name);
    std::filesystem::path stored;
    {
        hf::Connection connection;
        connection.connect(name, kAdmin, kAdminPassword);
        auto item = newItemHolding(connection, "kept through the loss of the database");
        item->add();
        stored = folder / "content" / *item->storedContentFile();
    }
    for (const char* file : {"repository.db", "repository.db-wal", "repository.db-shm"})
        std::filesystem::remove(folder / file);
    try {
        hf::Connection::createRepository(name, createSettings());
        ADD_FAILURE() << "made over the content";
    } catch (const hf::Exception& e) {
        EXPECT_EQ(e.errorId(), hf::kErrStorage) << e.what();
        EXPECT_NE(std::string(e.what()).find((folder / "repository.db").string()), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "repository.db"));
    EXPECT_EQ(readFile(stored), "kept through the loss of the database");
}

// A repository database damaged on disk (cut short by a copy, a page written
// over by another program) fails what meets the damage with the database's
// file named, not with SQLite's words alone.
TEST(RepositoryDatabase, ADamagedDatabaseIsNamedByWhatMeetsTheDamage)
{
    if (onPostgres())
        GTEST_SKIP() << "the embedded database's file";
    const std::string name = freshRepositoryName();
    hf::Connection::createRepository(name, createSettings());
    const auto database = hf::Connection::repositoryFolder(name) / "repository.db";
    const auto kept = qantest::freshFolder() / "repository.db";
    std::vector<std::string> ids;
    {
        hf::Connection connection;
        connection.connect(name, kAdmin, kAdminPassword);
        connection.definitions().addAttribute({"Title", "Title", hf::kAttrVarChar, 64});
        hf::ItemTypeDef doc;
        doc.name = "Doc";
        doc.attributes = {{"Title"}};
        connection.definitions().addItemType(doc);
        for (int i = 0; i < 300; ++i) {
            auto item = connection.createItem("Doc", hf::kSemanticItem);
            item->setAttribute("Title", hf::Value::text("document " + std::to_string(i)));
            item->add();
            ids.push_back(item->pid().itemId);
        }
    }
    ASSERT_FALSE(std::filesystem::exists(database.string() + "-wal"));   // all of it in the file
    std::filesystem::copy_file(database, kept);
    const auto size = std::filesystem::file_size(kept);
    const auto overwrite = [&](std::uintmax_t at, std::size_t length) {
        std::fstream file(database, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(at));
        file << std::string(length, '\x5a');
    };
    struct Case {
        const char* what;
        std::function<void()> damage;
    } cases[] = {
        {"its header written over", [&] { overwrite(0, 100); }},
        {"cut short", [&] { std::filesystem::resize_file(database, 8 * 1024); }},
        {"its last pages written over", [&] { overwrite(size - 16 * 1024, 16 * 1024); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::copy_file(kept, database, std::filesystem::copy_options::overwrite_existing);
        c.damage();
        try {
            hf::Connection connection;
            connection.connect(name, kAdmin, kAdminPassword);
            for (const auto& id : ids)
                (void)connection.itemFromPid(id)->attribute("Title");
            ADD_FAILURE() << "every item read";
        } catch (const hf::Exception& e) {
            EXPECT_EQ(e.errorId(), hf::kErrStorage) << e.what();
            EXPECT_NE(std::string(e.what()).find("the database " + database.string() + " is damaged"),
                      std::string::npos)
                << e.what();
        }
    }
}

// The settings are read once while their file stays as it was (it is not
// opened again); whatever another process then does to the file is seen by
// the next look.
TEST(RepositorySettings, AChangeByAnotherProcessIsSeenByTheNextLook)
{
    struct Case {
        const char* what;
        const char* command;   // run by sh on the file, $0
        const char* schema;    // then read
    } cases[] = {
        {"rewritten in place, the same size", "printf \"schema=bbb\\n\" 1<>\"$0\"", "bbb"},
        {"replaced by another file", "printf \"schema=ccc\\n\" >\"$0.new\" && mv \"$0.new\" \"$0\"", "ccc"},
        {"removed", "rm \"$0\"", ""},   // the folder's own database, no schema
    };
    std::vector<std::string> names;
    while (names.size() < std::size(cases)) {
        names.push_back(freshRepositoryName());
        const auto folder = hf::Connection::repositoryFolder(names.back());
        std::filesystem::create_directories(folder);
        writeFile(folder / "repository.conf", "schema=aaa\n");
    }
    // Written files are read at every look until their times settle (2 s,
    // against a clock of whole seconds).
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    for (const std::string& name : names) {
        ASSERT_EQ(hf::detail::repositoryLocation(name).schema, "aaa");
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, hf::Connection::repositoryFolder(name).c_str(), IN_OPEN), 0);
        for (int look = 0; look < 3; ++look)
            ASSERT_EQ(hf::detail::repositoryLocation(name).schema, "aaa");
        alignas(inotify_event) char events[4096];
        EXPECT_LT(::read(watch, events, sizeof events), 0) << "the settled file opened again";
        ::close(watch);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const auto conf = hf::Connection::repositoryFolder(names[i]) / "repository.conf";
        const std::string command = std::string("sh -c '") + c.command + "' '" + conf.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << c.what;
        EXPECT_EQ(hf::detail::repositoryLocation(names[i]).schema, c.schema) << c.what;
    }
}

// A change whose statement fails half-way, on PostgreSQL with its earlier
// statements sent ahead unanswered and its later ones behind it: the first
// failure is the one reported (a constraint, not the aborted transaction),
// nothing of the change stays, and the next change on the same connection
// commits.
TEST_F(Repository, AChangeThatFailsHalfWayLeavesNothingOfIt)
{
    defineSchema();
    const std::string id = addDoc("kept", 7)->pid().itemId;
    auto store = hf::sql::Store::open(hf::detail::repositoryLocation(name), false);
    const auto stored = [&] {
        hf::sql::Store::Transaction reading(*store, false);
        return store->loadItem(id, std::nullopt).value();
    };
    const hf::sql::ItemRecord before = stored();
    const std::string at = "2024-01-01-00.00.00.000000";

    struct Case {
        const char* what;
        bool readAfter;   // a read follows the failed statement, else the commit does
    } cases[] = {{"failure met at the commit", false}, {"failure met at a later read", true}};
    for (const Case& c : cases) {
        try {
            hf::sql::Store::Transaction tx(*store, hf::sql::Store::Kind::ItemWrite);
            store->lockItem(id);
            hf::sql::ItemRecord changed = before;
            changed.values.clear();
            changed.values.push_back({before.values.front().attrId, std::nullopt, std::nullopt, std::string("lost")});
            changed.values.push_back({before.values.front().attrId, std::int64_t{1}, std::nullopt,
                                      std::nullopt});   // the attribute twice
            store->setCheckout(before.itemRow, std::string("someone"), at);
            store->rewriteVersion(changed, &before);
            store->setCheckout(before.itemRow, std::string("someone else"), at);
            if (c.readAfter)
                store->checkout(id);
            tx.commit();
            ADD_FAILURE() << c.what << ": committed";
        } catch (const hf::Exception& e) {
            EXPECT_EQ(e.errorId(), hf::kErrInvalidValue) << c.what << ": " << e.what();
        }
        const hf::sql::ItemRecord after = stored();
        EXPECT_FALSE(after.checkoutUser) << c.what;
        ASSERT_EQ(after.values.size(), before.values.size()) << c.what;
        for (std::size_t i = 0; i < after.values.size(); ++i)
            EXPECT_EQ(after.values[i].tval, before.values[i].tval) << c.what;
    }
    {
        hf::sql::Store::Transaction tx(*store, hf::sql::Store::Kind::ItemWrite);
        store->lockItem(id);
        store->setCheckout(before.itemRow, std::string("next"), at);
        tx.commit();
    }
    EXPECT_EQ(stored().checkoutUser, "next");
    EXPECT_EQ(connection.itemFromPid(id)->attribute("Title").asText(), "kept");
}

class Postgres : public Repository {
protected:
    void SetUp() override
    {
        if (!onPostgres())
            GTEST_SKIP() << "PostgreSQL only: runs in the program's PostgreSQL run";
        // This program's connections carry its name, so that only they are
        // dropped below: the other test programs share the cluster.
        ::setenv("PGAPPNAME", ("qan-engine-tests-" + std::to_string(::getpid())).c_str(), 1);
        Repository::SetUp();
        defineSchema();
    }

    // Ends every other connection of this program to the database, as a
    // restart of the database server or a broken network would.
    void dropOtherConnections()
    {
        sqlScript(name, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid <> pg_backend_pid() "
                        "AND backend_type = 'client backend' "
                        "AND application_name = current_setting('application_name')");
    }
};

TEST_F(Postgres, ADroppedConnectionFailsTheRequestAndTheNextReconnects)
{
    addDoc("before");
    dropOtherConnections();
    expectError(hf::kErrStorage, [&] { addDoc("lost"); }, "the request on the dropped connection");
    addDoc("after");
    std::vector<std::string> titles;
    for (const auto& item : connection.evaluate("/Doc", hf::kQueryLanguage, {{"End", hf::Value::longInt(0)}}))
        titles.push_back(item->attribute("Title").asText());
    EXPECT_EQ(titles, (std::vector<std::string>{"before", "after"}));

    // Inside a check-out's work too: the failed call leaves the item as it was.
    auto item = connection.itemFromPid(connection.evaluate("/Doc", hf::kQueryLanguage, {{"End", hf::Value::longInt(0)}})
                                           .front()
                                           ->pid()
                                           .itemId);
    dropOtherConnections();
    expectError(hf::kErrStorage, [&] { item->checkOut(); }, "check-out on the dropped connection");
    item->checkOut();
    EXPECT_TRUE(item->isCheckedOut());
}

TEST_F(Postgres, AWrongDatabaseUserFailsWithTheDatabasesWords)
{
    connection.disconnect();
    const auto conf = hf::Connection::repositoryFolder(name) / "repository.conf";
    std::string text = readFile(conf);
    const auto at = text.find("user=qan");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 8, "user=nobody_here");
    writeFile(conf, text);
    try {
        hf::Connection::checkRepository(name);
        ADD_FAILURE() << "checked";
    } catch (const hf::Exception& e) {
        EXPECT_EQ(e.errorId(), hf::kErrStorage);
        EXPECT_NE(std::string(e.what()).find("cannot connect to the repository's database"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("nobody_here"), std::string::npos) << e.what();
    }
    expectError(hf::kErrStorage, [&] { connection.connect(name, kAdmin, kAdminPassword); }, "connect");
}

}  // namespace
