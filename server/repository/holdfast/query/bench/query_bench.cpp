// server/repository/holdfast/query/bench/query_bench.cpp — an indexed
// attribute query over 100,000 items: through the client library (parse,
// translate, run, build the item) and the same lookup written directly
// against SQLite on a plain table with an index.
//
// Both stores are built once per run in one folder (on tmpfs when there is
// one, so that building 100,000 items takes seconds); the queries only read
// and are served from the page cache either way. Each iteration looks up a
// different key, so no iteration repeats the one before. The items' access
// list lets the group Readers read them: the administrator reaches every
// item, the reader's results are filtered by the list.

#include "server/repository/holdfast/holdfast.h"
#include "server/repository/holdfast/sqlschema.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;

constexpr int kIndexedItems = 100000;
constexpr int kStride = 7919;  // prime: successive lookups spread over the keys

std::string keyOf(int i)
{
    char key[32];
    std::snprintf(key, sizeof key, "VYXBench\x05key %06d", i);
    return key;
}

// The folder of this run's stores, removed at exit.
struct BenchFolder {
    fs::path path;
    BenchFolder()
    {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        path = base / ("qan-query-bench-" + std::to_string(::getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

BenchFolder& benchFolder()
{
    static BenchFolder folder;
    return folder;
}

// On PostgreSQL (holdfast_bench under scripts/with-postgres.sh) the
// repository holds fewer items: each add is a synced commit there, and the
// lookup's index is one level less deep at most.
constexpr int kIndexedItemsPostgres = 20000;

// A repository with item type VYXBench (VYXObjKey unique and indexed,
// VYXNumber1) holding kIndexedItems items, or kIndexedItemsPostgres on
// PostgreSQL.
std::unique_ptr<hf::Connection> makeRepository(const std::string& name, int items, const char* database)
{
    {
        const char* old = std::getenv("QAN_HOME");
        const std::string saved = old ? old : "";
        ::setenv("QAN_HOME", benchFolder().path.c_str(), 1);
        hf::CreateSettings settings{"admin", "bench-admin-secret"};
        if (database) {
            settings.database = database;
            settings.databaseSchema = name + "_" + std::to_string(::getpid());
        }
        hf::Connection::createRepository(name, settings);
        auto c = std::make_unique<hf::Connection>();
        c->connect(name, "admin", "bench-admin-secret");
        if (old)
            ::setenv("QAN_HOME", saved.c_str(), 1);
        else
            ::unsetenv("QAN_HOME");

        c->users().addUser({"reader", "Reader", "", "", "ClientUserRead"}, "bench-reader-secret");
        c->users().addGroup({"Readers", "", {"reader"}});
        c->authorization().addAcl({0, "BenchReaders", "", {{"admin", hf::kPatronUser, "AllPrivs"},
                                                           {"Readers", hf::kPatronGroup, "ClientUserRead"}}});
        auto defs = c->definitions();
        defs.addAttribute({"VYXObjKey", "key", hf::kAttrVarChar, 254});
        defs.addAttribute({"VYXNumber1", "number", hf::kAttrLong, 0, 0, -2147483647, 2147483647});
        hf::ItemTypeDef type;
        type.name = "VYXBench";
        type.attributes = {{"VYXObjKey", false, true}, {"VYXNumber1"}};
        type.aclName = "BenchReaders";
        defs.addItemType(type);
        defs.addIndex({"VYXBENCHKEYIDX", "VYXBench", false, {{"VYXObjKey", 0}}});
        for (int i = 0; i < items; ++i) {
            auto item = c->createItem("VYXBench", hf::kSemanticItem);
            item->setAttribute("VYXObjKey", hf::Value::text(keyOf(i)));
            item->setAttribute("VYXNumber1", hf::Value::longInt(i));
            item->add();
        }
        return c;
    }
}

hf::Connection& repository()
{
    static std::unique_ptr<hf::Connection> connection = makeRepository("querybench", kIndexedItems, nullptr);
    return *connection;
}

hf::Connection* postgresRepository()
{
    const char* database = std::getenv("QAN_TEST_HOLDFAST_DATABASE");
    if (!database)
        return nullptr;
    static std::unique_ptr<hf::Connection> connection =
        makeRepository("querybenchpg", kIndexedItemsPostgres, database);
    return connection.get();
}

// The same rows in a plain table with an index on the key.
sqlite3* plainDatabase()
{
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open((benchFolder().path / "plain.db").c_str(), &d);
        sqlite3_exec(d,
                     "PRAGMA journal_mode=WAL; PRAGMA mmap_size=268435456; CREATE TABLE item(id INTEGER PRIMARY KEY, item_id TEXT NOT NULL, "
                     "obj_key TEXT NOT NULL, number INTEGER); CREATE UNIQUE INDEX item_key ON item(obj_key); BEGIN",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(d, "INSERT INTO item(item_id, obj_key, number) VALUES (?1, ?2, ?3)", -1, &insert, nullptr);
        for (int i = 0; i < kIndexedItems; ++i) {
            const std::string id = "A1001001A21L15B32311I" + std::to_string(10000 + i);
            const std::string key = keyOf(i);
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 3, i);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
        return d;
    }();
    return db;
}

// The reader's connection to the same repository.
hf::Connection& readerConnection()
{
    static std::unique_ptr<hf::Connection> connection = [] {
        repository();
        const char* old = std::getenv("QAN_HOME");
        const std::string saved = old ? old : "";
        ::setenv("QAN_HOME", benchFolder().path.c_str(), 1);
        auto c = std::make_unique<hf::Connection>();
        c->connect("querybench", "reader", "bench-reader-secret");
        if (old)
            ::setenv("QAN_HOME", saved.c_str(), 1);
        else
            ::unsetenv("QAN_HOME");
        return c;
    }();
    return *connection;
}

void indexedQuery(benchmark::State& state, hf::Connection& c, int items = kIndexedItems)
{
    const hf::QueryOptions options{{"RETRIEVE_OPTION", hf::Value::longInt(258)}, {"End", hf::Value::longInt(0)}};
    int i = 0;
    for (auto _ : state) {
        i = (i + kStride) % items;
        auto found = c.evaluate("/VYXBench [@VYXObjKey = \"" + keyOf(i) + "\"]", hf::kQueryLanguage, options);
        if (found.size() != 1 || found.front()->attribute("VYXNumber1").asLong() != i)
            state.SkipWithError("wrong result");
        benchmark::DoNotOptimize(found);
    }
}

void IndexedQuery_Repository(benchmark::State& state) { indexedQuery(state, repository()); }
BENCHMARK(IndexedQuery_Repository)->Unit(benchmark::kMicrosecond);

// The same query on PostgreSQL.
void IndexedQuery_Postgres(benchmark::State& state)
{
    hf::Connection* c = postgresRepository();
    if (!c) {
        state.SkipWithError("no PostgreSQL cluster: run under scripts/with-postgres.sh");
        return;
    }
    indexedQuery(state, *c, kIndexedItemsPostgres);
}
BENCHMARK(IndexedQuery_Postgres)->Unit(benchmark::kMicrosecond);

// The same query by a user whose results the items' list filters.
void IndexedQuery_RepositoryReader(benchmark::State& state) { indexedQuery(state, readerConnection()); }
BENCHMARK(IndexedQuery_RepositoryReader)->Unit(benchmark::kMicrosecond);

// Grows a PostgreSQL title library from its first documents, added through
// the library, to items: the rest written in one statement each, as a bulk
// load writes them, and the tables' statistics gathered after, as the
// database's autovacuum gathers them after such growth.
void growInBulk(const char* database, const std::string& schema, int from, int items, bool criteria = false)
{
    PGconn* pg = PQconnectdb(database);
    if (PQstatus(pg) != CONNECTION_OK) {
        std::fprintf(stderr, "title bench: %s", PQerrorMessage(pg));
        PQfinish(pg);
        std::abort();
    }
    const std::string first = std::to_string(from + 1), last = std::to_string(items);
    const std::string type = "(SELECT id FROM hf_item_type WHERE name = 'Drawing')";
    auto attribute = [](const char* name) { return std::string("(SELECT id FROM hf_attr_def WHERE name = '") + name + "')"; };
    const std::string script =
        "SET search_path TO " + schema + ";"
        "INSERT INTO hf_item(item_id, type_id, semantic_type, created_ts, created_user) SELECT 'bulk' || n, " + type +
        ", 1, '2027-01-01-00.00.00.000000', 'admin' FROM generate_series(" + first + ", " + last + ") AS n;"
        "INSERT INTO hf_version(item_row, version_no, is_latest, changed_ts, changed_user) SELECT id, 1, 1, "
        "created_ts, 'admin' FROM hf_item WHERE item_id LIKE 'bulk%' ORDER BY id;"
        "INSERT INTO hf_value(version_id, attr_id, tval) SELECT v.id, " + attribute("DcTitle") +
        ", 'pump layout ' || substr(i.item_id, 5) FROM hf_version v JOIN hf_item i ON i.id = v.item_row "
        "WHERE i.item_id LIKE 'bulk%';"
        "INSERT INTO hf_value(version_id, attr_id, tval) SELECT v.id, " + attribute("FileName") +
        ", 'layout' || substr(i.item_id, 5) || '.dwg' FROM hf_version v JOIN hf_item i ON i.id = v.item_row "
        "WHERE i.item_id LIKE 'bulk%';" +
        (criteria ? "INSERT INTO hf_value(version_id, attr_id, tval) SELECT v.id, " + attribute("Status") +
                        ", 'Released' FROM hf_version v JOIN hf_item i ON i.id = v.item_row WHERE i.item_id LIKE 'bulk%';"
                  : std::string()) +
        "ANALYZE;";
    // And the values they lack, where the library keeps them (not the
    // build before it, whose library the benchmark may run with).
    const std::string lacked = "SET search_path TO " + schema + ";DO $$BEGIN IF to_regclass('hf_missing') IS NOT NULL "
                               "THEN " + hf::sql::missingValueRows("i.item_id LIKE 'bulk%'") + "; ANALYZE; END IF; END$$;";
    for (const std::string* step : {&script, &lacked}) {
        PGresult* r = PQexec(pg, step->c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            std::fprintf(stderr, "title bench: %s", PQerrorMessage(pg));
            std::abort();
        }
        PQclear(r);
    }
    PQfinish(pg);
}

// A title searched for a piece of it, as the search form asks (a LIKE
// "%…%", the first 100 results), over 1,000 and over 100,000 documents
// (on PostgreSQL, where each add is a commit, the first 1,000 added and
// the rest written in bulk): "pump layout 1" finds one title in nine,
// "pump layout <n/2 + 7>" one.
constexpr int kAddedTitlesPostgres = 1000;

// A type of few documents beside the drawings: kSheets titled as they are.
constexpr int kSheets = 500;

// With criteria, the documents have a Status and a Note too: every
// drawing and every sheet but kNotedSheets is "Released", those have a Note.
constexpr int kNotedSheets = 10;

std::unique_ptr<hf::Connection> makeTitleRepository(const std::string& name, int items, const char* database,
                                                    bool sheets = false, bool criteria = false)
{
    const char* old = std::getenv("QAN_HOME");
    const std::string saved = old ? old : "";
    ::setenv("QAN_HOME", benchFolder().path.c_str(), 1);
    hf::CreateSettings settings{"admin", "bench-admin-secret"};
    const std::string schema = name + "_" + std::to_string(::getpid());
    if (database) {
        settings.database = database;
        settings.databaseSchema = schema;
    }
    hf::Connection::createRepository(name, settings);
    auto c = std::make_unique<hf::Connection>();
    c->connect(name, "admin", "bench-admin-secret");
    if (old)
        ::setenv("QAN_HOME", saved.c_str(), 1);
    else
        ::unsetenv("QAN_HOME");
    auto defs = c->definitions();
    defs.addAttribute({"DcTitle", "Title", hf::kAttrVarChar, 64});
    defs.addAttribute({"FileName", "File name", hf::kAttrVarChar, 254});
    std::vector<hf::TypeAttribute> attributes{{"FileName"}, {"DcTitle"}};
    if (criteria) {
        defs.addAttribute({"Status", "Status", hf::kAttrVarChar, 32});
        defs.addAttribute({"Note", "Note", hf::kAttrVarChar, 254});
        attributes.insert(attributes.end(), {{"Status"}, {"Note"}});
    }
    hf::ItemTypeDef type;
    type.name = "Drawing";
    type.classification = 2;
    type.attributes = attributes;
    defs.addItemType(type);
    if (sheets) {
        hf::ItemTypeDef sheet;
        sheet.name = "Sheet";
        sheet.classification = 2;
        sheet.attributes = attributes;
        defs.addItemType(sheet);
        for (int i = 1; i <= kSheets; ++i) {
            auto item = c->createItem("Sheet", hf::kSemanticDocument);
            item->setAttribute("DcTitle", hf::Value::text("pump layout " + std::to_string(i)));
            item->setAttribute("FileName", hf::Value::text("sheet" + std::to_string(i) + ".dwg"));
            if (criteria && i % (kSheets / kNotedSheets) == 0)
                item->setAttribute("Note", hf::Value::text("see sheet " + std::to_string(i - 1)));
            else if (criteria)
                item->setAttribute("Status", hf::Value::text("Released"));
            item->add();
        }
    }
    const int added = database ? std::min(items, kAddedTitlesPostgres) : items;
    for (int i = 1; i <= added; ++i) {
        auto item = c->createItem("Drawing", hf::kSemanticDocument);
        item->setAttribute("DcTitle", hf::Value::text("pump layout " + std::to_string(i)));
        item->setAttribute("FileName", hf::Value::text("layout" + std::to_string(i) + ".dwg"));
        if (criteria)
            item->setAttribute("Status", hf::Value::text("Released"));
        item->add();
    }
    // The criteria's library of 1,000 drawings has its statistics too, as
    // autovacuum gathers them after its first adds: without them the
    // database plans the criteria as for empty tables.
    if (database && (items > added || criteria))
        growInBulk(database, schema, added, items, criteria);
    return c;
}

void titleSearch(benchmark::State& state, bool postgres)
{
    const int items = static_cast<int>(state.range(0));
    const bool one = state.range(1) != 0;
    const char* database = postgres ? std::getenv("QAN_TEST_HOLDFAST_DATABASE") : nullptr;
    if (postgres && !database) {
        state.SkipWithError("no PostgreSQL cluster: run under scripts/with-postgres.sh");
        return;
    }
    static std::map<std::pair<bool, int>, std::unique_ptr<hf::Connection>> made;
    auto& c = made[{postgres, items}];
    if (!c)
        c = makeTitleRepository(std::string(postgres ? "titlepg" : "title") + std::to_string(items), items, database);
    const hf::QueryOptions options{{"RETRIEVE_OPTION", hf::Value::longInt(258)},
                                   {"MAX_RESULTS", hf::Value::text("100")},
                                   {"End", hf::Value::longInt(0)}};
    const std::string piece = one ? "pump layout " + std::to_string(items / 2 + 7) : "pump layout 1";
    const std::string query = "/Drawing [((@DcTitle like \"%" + piece + "%\"))]";
    const std::size_t expected = one ? 1 : std::min<std::size_t>(100, items / 9 + 1);
    for (auto _ : state) {
        auto found = c->evaluate(query, hf::kQueryLanguage, options);
        if (found.size() < expected || found.size() > 100)
            state.SkipWithError("wrong result");
        benchmark::DoNotOptimize(found);
    }
    state.counters["documents"] = items;
}

// The search form's search of a type of kSheets documents (500 asked,
// one more to tell whether more exist) whose titles all hold "pump
// layout", beside a library of 0, 1,000 and 100,000 drawings whose titles
// hold it too: the answer is the type's, whatever the library holds.
void typeSearch(benchmark::State& state, bool postgres)
{
    const int drawings = static_cast<int>(state.range(0));
    const char* database = postgres ? std::getenv("QAN_TEST_HOLDFAST_DATABASE") : nullptr;
    if (postgres && !database) {
        state.SkipWithError("no PostgreSQL cluster: run under scripts/with-postgres.sh");
        return;
    }
    static std::map<std::pair<bool, int>, std::unique_ptr<hf::Connection>> made;
    auto& c = made[{postgres, drawings}];
    if (!c)
        c = makeTitleRepository(std::string(postgres ? "sheetspg" : "sheets") + std::to_string(drawings), drawings,
                                database, true);
    const hf::QueryOptions options{{"RETRIEVE_OPTION", hf::Value::longInt(258)},
                                   {"MAX_RESULTS", hf::Value::text(std::to_string(kSheets + 1))},
                                   {"End", hf::Value::longInt(0)}};
    const std::string query = "/Sheet [((@DcTitle like \"%pump layout%\"))]";
    for (auto _ : state) {
        auto found = c->evaluate(query, hf::kQueryLanguage, options);
        if (found.size() != kSheets)
            state.SkipWithError("wrong result");
        benchmark::DoNotOptimize(found);
    }
    state.counters["documents"] = drawings + kSheets;
}

// The search form's criteria as a person sets them (the latest versions,
// 501 results asked), over 1,000 and 100,000 drawings beside the kSheets
// sheets: the same answer at both sizes (of the drawings, their first 501,
// which tell that more exist).
struct CriteriaCase {
    const char* query;
    std::size_t found;
};
constexpr CriteriaCase kCriteriaCases[] = {
    {"/Sheet [((@Status IS NULL))]", kNotedSheets},
    {"/Sheet [((@Note IS NOT NULL))]", kNotedSheets},
    {"/Sheet [((@Status != \"Released\"))]", 0},   // the noted sheets have no status
    {"/Sheet [((@Status = \"Released\"))]", kSheets - kNotedSheets},
    {"/Drawing [((@Status = \"Released\"))]", kSheets + 1},
    {"/Drawing [((UPPER(@Status) = \"RELEASED\"))]", kSheets + 1},
    {"/Drawing [((@Note IS NOT NULL))]", 0},
    {"/Sheet [((@Note like \"%pump layout%\"))]", 0},   // every title holds it
    {"/Drawing [((UPPER(@Note) like \"%SHEET%\"))]", 0},
    {"/Drawing [((@Status IS NOT NULL))]", kSheets + 1},   // a value every document has
    {"/Drawing [((@Status IS NULL))]", 0},                  // a value no drawing lacks
    {"/Drawing [((@Note IS NULL))]", kSheets + 1},          // one every drawing lacks
};

void criteriaSearch(benchmark::State& state, bool postgres)
{
    const int drawings = static_cast<int>(state.range(0));
    const CriteriaCase& search = kCriteriaCases[state.range(1)];
    const char* database = postgres ? std::getenv("QAN_TEST_HOLDFAST_DATABASE") : nullptr;
    if (postgres && !database) {
        state.SkipWithError("no PostgreSQL cluster: run under scripts/with-postgres.sh");
        return;
    }
    static std::map<std::pair<bool, int>, std::unique_ptr<hf::Connection>> made;
    auto& c = made[{postgres, drawings}];
    if (!c)
        c = makeTitleRepository(std::string(postgres ? "criteriapg" : "criteria") + std::to_string(drawings), drawings,
                                database, true, true);
    const hf::QueryOptions options{{"RETRIEVE_OPTION", hf::Value::longInt(258)},
                                   {"MAX_RESULTS", hf::Value::text(std::to_string(kSheets + 1))},
                                   {"End", hf::Value::longInt(0)}};
    for (auto _ : state) {
        auto found = c->evaluate(search.query, hf::kQueryLanguage, options);
        if (found.size() != search.found)
            state.SkipWithError("wrong result");
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(search.query);
    state.counters["documents"] = drawings + kSheets;
}
void CriteriaSearch_Repository(benchmark::State& state) { criteriaSearch(state, false); }
void CriteriaSearch_Postgres(benchmark::State& state) { criteriaSearch(state, true); }
void criteriaArgs(benchmark::internal::Benchmark* b)
{
    for (int search = 0; search < static_cast<int>(std::size(kCriteriaCases)); ++search)
        for (int drawings : {1000, 100000})
            b->Args({drawings, search});
}
BENCHMARK(CriteriaSearch_Repository)->Apply(criteriaArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(CriteriaSearch_Postgres)->Apply(criteriaArgs)->Unit(benchmark::kMicrosecond);

void TypeSearch_Repository(benchmark::State& state) { typeSearch(state, false); }
BENCHMARK(TypeSearch_Repository)->Arg(0)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
void TypeSearch_Postgres(benchmark::State& state) { typeSearch(state, true); }
BENCHMARK(TypeSearch_Postgres)->Arg(0)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void TitleSearch_Repository(benchmark::State& state) { titleSearch(state, false); }
BENCHMARK(TitleSearch_Repository)->Args({1000, 0})->Args({100000, 0})->Args({1000, 1})->Args({100000, 1})
    ->Unit(benchmark::kMicrosecond);
void TitleSearch_Postgres(benchmark::State& state) { titleSearch(state, true); }
BENCHMARK(TitleSearch_Postgres)->Args({1000, 0})->Args({100000, 0})->Args({1000, 1})->Args({100000, 1})
    ->Unit(benchmark::kMicrosecond);

// Direct: the row's id, item id and values by the indexed key.
void IndexedQuery_DirectSqlite(benchmark::State& state)
{
    sqlite3* db = plainDatabase();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, item_id, obj_key, number FROM item WHERE obj_key = ?1", -1, &select, nullptr);
    int i = 0;
    for (auto _ : state) {
        i = (i + kStride) % kIndexedItems;
        const std::string key = keyOf(i);
        sqlite3_bind_text(select, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        int rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            std::string itemId(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
            std::string value(reinterpret_cast<const char*>(sqlite3_column_text(select, 2)));
            if (sqlite3_column_int(select, 3) != i)
                state.SkipWithError("wrong result");
            benchmark::DoNotOptimize(itemId);
            benchmark::DoNotOptimize(value);
            ++rows;
        }
        sqlite3_reset(select);
        if (rows != 1)
            state.SkipWithError("wrong result");
    }
    sqlite3_finalize(select);
}
BENCHMARK(IndexedQuery_DirectSqlite)->Unit(benchmark::kMicrosecond);

}  // namespace
