// server/repository/holdfast/tests/hftest.h — a fresh repository per test.
#pragma once

#include "server/repository/holdfast/holdfast.h"
#include "server/repository/holdfast/session.h"
#include "server/repository/holdfast/sqlstore.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace hftest {

inline constexpr const char* kAdmin = "admin";
inline constexpr const char* kAdminPassword = "first-admin-secret";

// A repository name of its own for the running test.
inline std::string freshRepositoryName()
{
    static int counter = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name is cut so that the name stays within a repository
    // name's length however many repositories the program makes.
    std::string name = std::string(info ? info->name() : "repo").substr(0, 48) + "_" + std::to_string(counter++);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            c = '_';
    return name;
}

// The settings of a new test repository: its rows in SQLite, or, when the
// tests run beside a PostgreSQL cluster (scripts/with-postgres.sh sets
// QAN_TEST_HOLDFAST_DATABASE), in a schema of its own there.
inline hf::CreateSettings createSettings(const std::string& admin = kAdmin, const std::string& password = kAdminPassword)
{
    hf::CreateSettings settings{admin, password};
    if (const char* database = std::getenv("QAN_TEST_HOLDFAST_DATABASE")) {
        static int counter = 0;
        settings.database = database;
        settings.databaseSchema = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    }
    return settings;
}

inline bool onPostgres() { return std::getenv("QAN_TEST_HOLDFAST_DATABASE") != nullptr; }

// Rows read straight from a repository's database, past the client library.
inline std::vector<hf::sql::ResultRow> sqlRows(const std::string& repository, const std::string& sql)
{
    auto store = hf::sql::Store::open(hf::detail::repositoryLocation(repository), false);
    std::vector<hf::sql::ResultRow> rows;
    store->select(sql, {}, [&](const hf::sql::ResultRow& r) {
        rows.push_back(r);
        return true;
    });
    return rows;
}

// The files of a content folder, by their names as the rows name them
// ("3f/3f….lob" in a subfolder, a flat name as stored before).
inline std::set<std::string> contentFiles(const std::filesystem::path& content)
{
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(content))
        if (entry.is_regular_file())
            out.insert(entry.path().lexically_relative(content).string());
    return out;
}

// Statements run straight on a repository's database (the store's own
// version check does not run first).
inline void sqlScript(const std::string& repository, const std::string& sql)
{
    auto location = hf::detail::repositoryLocation(repository);
    auto backend = hf::sql::Backend::open(location, false);
    backend->runScript(sql);
}

// The records engine's configuration item ("Ostraconfig", key "SystemConfig")
// with one value row per text ("name#@#value"); the item types are defined
// on first use.
inline hf::ItemPtr installRecordsEngine(hf::Connection& repository, const std::vector<std::string>& values)
{
    auto defs = repository.definitions();
    if (!defs.itemType("Ostraconfig")) {
        defs.addAttribute({"Ostrakey", "Ostrakey", hf::kAttrVarChar, 64});
        defs.addAttribute({"Ostravalue", "Ostravalue", hf::kAttrVarChar, 2400});
        hf::ItemTypeDef rows;
        rows.name = "Ostravalue";
        rows.attributes = {{"Ostravalue"}};
        defs.addComponentType(rows);
        hf::ItemTypeDef config;
        config.name = "Ostraconfig";
        config.attributes = {{"Ostrakey"}};
        config.components = {"Ostravalue"};
        defs.addItemType(config);
    }
    auto item = repository.createItem("Ostraconfig", hf::kSemanticItem);
    item->setAttribute("Ostrakey", hf::Value::text("SystemConfig"));
    auto list = std::make_shared<hf::ItemList>();
    for (const auto& v : values) {
        auto row = repository.createComponentRow("Ostravalue");
        row->setAttribute("Ostravalue", hf::Value::text(v));
        list->add(row);
    }
    item->setValue(item->dataId(hf::kNameSpaceChild, "Ostravalue"), hf::Value::children(list));
    item->add();
    return item;
}

// Runs body and expects the repository's exception with that error id.
inline void expectError(std::int32_t errorId, const std::function<void()>& body, const std::string& what = {})
{
    try {
        body();
        ADD_FAILURE() << what << ": no exception, expected " << errorId;
    } catch (const hf::Exception& e) {
        EXPECT_EQ(e.errorId(), errorId) << what << ": " << e.what();
    }
}

// The item type Kept: versioned, at most two versions kept, attribute Title.
inline void defineKeptType(hf::Connection& repository)
{
    hf::ItemTypeDef kept;
    kept.name = "Kept";
    kept.classification = 1;
    kept.maxVersions = 2;
    kept.attributes = {{"Title"}};
    repository.definitions().addItemType(kept);
}

inline void writeFile(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

inline std::string readFile(const std::filesystem::path& path)
{
    return qantest::fileContent(path);
}

// A repository with a small schema: attributes Title (text 64), Number
// (long), Stamp (timestamp); item types Doc (item, Title unique and
// required, Number, Stamp), Res (resource) and Paper (document with parts).
class Repository : public ::testing::Test {
protected:
    void SetUp() override
    {
        name = freshRepositoryName();
        hf::Connection::createRepository(name, createSettings());
        connection.connect(name, kAdmin, kAdminPassword);
    }

    void defineSchema()
    {
        auto defs = connection.definitions();
        defs.addAttribute({"Title", "Title", hf::kAttrVarChar, 64});
        defs.addAttribute({"Number", "Number", hf::kAttrLong, 0, 0, -1000000, 1000000});
        defs.addAttribute({"Stamp", "Stamp", hf::kAttrTimestamp});
        hf::ItemTypeDef doc;
        doc.name = "Doc";
        doc.attributes = {{"Title", false, true}, {"Number"}, {"Stamp"}};
        defs.addItemType(doc);
        hf::ItemTypeDef res;
        res.name = "Res";
        res.classification = 1;
        res.attributes = {{"Title"}};
        defs.addItemType(res);
        hf::ItemTypeDef paper;
        paper.name = "Paper";
        paper.classification = 2;
        paper.attributes = {{"Title"}};
        defs.addItemType(paper);
        defs.addLinkType({"Related", "Related items"});
    }

    hf::ItemPtr addDoc(const std::string& title, int number = 0)
    {
        auto item = connection.createItem("Doc", hf::kSemanticItem);
        item->setAttribute("Title", hf::Value::text(title));
        item->setAttribute("Number", hf::Value::longInt(number));
        item->add();
        return item;
    }

    std::string name;
    hf::Connection connection;
};

}  // namespace hftest
