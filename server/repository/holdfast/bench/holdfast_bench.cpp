// server/repository/holdfast/bench/holdfast_bench.cpp — the repository beside
// the same work done directly with SQLite and file copies.
//
// Each case runs once per iteration over a fresh repository (or database) in
// a temporary data home; every change is its own transaction on both sides,
// with the same durability (WAL, synchronous FULL, content files synced).
// The *_Postgres cases run the repository on PostgreSQL: run the program
// under scripts/with-postgres.sh (QAN_TEST_PG_DURABLE=1 for a cluster that
// syncs its commits), which names the cluster in QAN_TEST_HOLDFAST_DATABASE.

#include "server/repository/holdfast/holdfast.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kItems = 10000;
// 1 MiB, or 1048576 bytes. CheckOutCheckIn_Direct repeats the number in its UPDATE and in the size
// of its copy buffer, so the three change together.
constexpr std::size_t kContentSize = 1 << 20;

// The folder is made on the first call and shared from then on. mkdtemp replaces the X's in
// pattern itself, so the path is taken from pattern afterwards. QAN_HOME is set in the same step,
// which has to come before a repository is created.
std::filesystem::path home()
{
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "hfbench.XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        setenv("QAN_HOME", pattern.c_str(), 1);
        return std::filesystem::path(pattern);
    }();
    return path;
}

// One counter serves repositories, databases and content folders, giving bench0, bench1 and so on,
// so no two of them share a name within a run.
std::string freshName()
{
    static int counter = 0;
    return "bench" + std::to_string(counter++);
}

// Written on the first call and reused. The stream closes at the end of the if block, so the file
// is complete before its path is returned.
std::filesystem::path contentFile()
{
    auto file = home() / "content.bin";
    if (!std::filesystem::exists(file)) {
        std::ofstream out(file, std::ios::binary);
        out << std::string(kContentSize, 'c');
    }
    return file;
}

// The PostgreSQL cluster of this run, if any.
const char* postgres() { return std::getenv("QAN_TEST_HOLDFAST_DATABASE"); }

// With onPostgres the caller must have checked that postgres() is not null, as it is assigned to a
// string here.
void connectFresh(hf::Connection& c, bool onPostgres = false)
{
    std::string name = freshName();
    hf::CreateSettings settings{"admin", "bench-password"};
    if (onPostgres) {
        settings.database = postgres();
        // A schema outlives the process while the counter starts at 0 again, so the process id is
        // added, as in bench0_4711. createRepository throws for a schema that already holds a
        // repository.
        settings.databaseSchema = name + "_" + std::to_string(::getpid());
    }
    hf::Connection::createRepository(name, settings);
    c.connect(name, "admin", "bench-password");
    auto defs = c.definitions();
    defs.addAttribute({"Title", "Title", hf::kAttrVarChar, 254});
    defs.addAttribute({"Number", "Number", hf::kAttrLong});
    defs.addAttribute({"Note", "Note", hf::kAttrVarChar, 254});
    hf::ItemTypeDef doc;
    doc.name = "Doc";
    doc.attributes = {{"Title", false, true}, {"Number"}, {"Note"}};
    defs.addItemType(doc);
    hf::ItemTypeDef res;
    res.name = "Res";
    res.classification = 1;
    res.attributes = {{"Title"}};
    defs.addItemType(res);
}

// Opens a new database file per call, with one doc row per item: content names its file, and
// checkout_user is NULL while it is free. The caller closes the handle.
sqlite3* openDirect()
{
    auto file = home() / (freshName() + ".db");
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                 "CREATE TABLE doc(id TEXT PRIMARY KEY, title TEXT NOT NULL UNIQUE, number INTEGER, note TEXT,"
                 " checkout_user TEXT, content TEXT, size INTEGER);",
                 nullptr, nullptr, nullptr);
    return db;
}

// For statements that return no rows: SQLITE_ROW would abort just as an error does. The reset lets
// the same prepared statement run again.
void execOrDie(sqlite3_stmt* st)
{
    if (sqlite3_step(st) != SQLITE_DONE)
        std::abort();
    sqlite3_reset(st);
}

void addItems(benchmark::State& state, bool onPostgres)
{
    if (onPostgres && !postgres()) {
        state.SkipWithError("no PostgreSQL cluster: run under scripts/with-postgres.sh");
        return;
    }
    for (auto _ : state) {
        // Creating the repository and its definitions stays outside the measured time.
        state.PauseTiming();
        hf::Connection c;
        connectFresh(c, onPostgres);
        state.ResumeTiming();
        for (int i = 0; i < kItems; ++i) {
            auto item = c.createItem("Doc", hf::kSemanticItem);
            item->setAttribute("Title", hf::Value::text("title " + std::to_string(i)));
            item->setAttribute("Number", hf::Value::longInt(i));
            item->setAttribute("Note", hf::Value::text("note"));
            item->add();
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void AddItems_Repository(benchmark::State& state) { addItems(state, false); }
void AddItems_Postgres(benchmark::State& state) { addItems(state, true); }

void AddItems_DirectSqlite(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = openDirect();
        // Prepared once, before timing starts, so the loop measures running the statements and not
        // parsing them.
        sqlite3_stmt *begin, *insert, *commit;
        sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO doc(id, title, number, note) VALUES (?1, ?2, ?3, ?4)", -1, &insert, nullptr);
        sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
        state.ResumeTiming();
        for (int i = 0; i < kItems; ++i) {
            execOrDie(begin);
            std::string id = std::to_string(1000000 + i), title = "title " + std::to_string(i);
            // SQLITE_TRANSIENT makes SQLite copy the text, since id and title end with each pass
            // while a binding outlives the reset. The literal "note" lasts, so SQLITE_STATIC is
            // enough for it.
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 3, i);
            sqlite3_bind_text(insert, 4, "note", -1, SQLITE_STATIC);
            execOrDie(insert);
            execOrDie(commit);
        }
        state.PauseTiming();
        // The statements go first: sqlite3_close refuses with SQLITE_BUSY while one is still open.
        sqlite3_finalize(begin);
        sqlite3_finalize(insert);
        sqlite3_finalize(commit);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void checkOutCheckIn(benchmark::State& state, bool onPostgres)
{
    if (onPostgres && !postgres()) {
        state.SkipWithError("no PostgreSQL cluster: run under scripts/with-postgres.sh");
        return;
    }
    hf::Connection c;
    connectFresh(c, onPostgres);
    auto item = c.createItem("Res", hf::kSemanticItem);
    item->setMimeType("application/octet-stream");
    item->setContentFile(contentFile());
    item->add();
    for (auto _ : state) {
        // Each pass ends with the item checked in, which lets the next pass check the same item
        // out again.
        item->checkOut();
        item->setContentFile(contentFile());
        item->update(hf::kUpdateCheckIn);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kContentSize));
}

void CheckOutCheckIn_Repository(benchmark::State& state) { checkOutCheckIn(state, false); }
void CheckOutCheckIn_Postgres(benchmark::State& state) { checkOutCheckIn(state, true); }

// The same cycle by hand: mark checked out; copy the file under a temporary
// name, sync, rename, sync the folder; name it and release the check-out in
// one transaction; remove the file it replaced.
void CheckOutCheckIn_Direct(benchmark::State& state)
{
    sqlite3* db = openDirect();
    auto folder = home() / ("direct-content-" + freshName());
    std::filesystem::create_directories(folder);
    sqlite3_exec(db, "INSERT INTO doc(id, title, content) VALUES ('1', 'x', 'none')", nullptr, nullptr, nullptr);
    std::vector<char> buffer(1 << 20);
    // Empty in the first pass, when the row's content is 'none' and there is no file to remove.
    std::string previous;
    int n = 0;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE doc SET checkout_user = 'admin' WHERE id = '1'; COMMIT;", nullptr,
                     nullptr, nullptr);
        std::string name = "f" + std::to_string(n++);
        int in = ::open(contentFile().c_str(), O_RDONLY);
        int out = ::open((folder / (name + ".tmp")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The buffer holds the whole 1 MiB file, so one read can take it all; the next returns 0
        // and ends the loop.
        for (ssize_t r; (r = ::read(in, buffer.data(), buffer.size())) > 0;)
            if (::write(out, buffer.data(), static_cast<std::size_t>(r)) != r)
                std::abort();
        ::fsync(out);
        ::close(out);
        ::close(in);
        // The data is synced before the rename, and the folder after it, so the file is on disk
        // under its final name before the row refers to it.
        std::filesystem::rename(folder / (name + ".tmp"), folder / name);
        int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        ::fsync(dir);
        ::close(dir);
        std::string sql = "BEGIN IMMEDIATE; UPDATE doc SET content = '" + name +
                          "', size = 1048576, checkout_user = NULL WHERE id = '1'; COMMIT;";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        // Removed after the row names the new file. A stop in between leaves a spare file, not a
        // row whose file is gone.
        if (!previous.empty())
            std::filesystem::remove(folder / previous);
        previous = name;
    }
    sqlite3_close(db);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kContentSize));
}

}  // namespace

// One pass already adds kItems items, each in its own transaction, so the count is fixed at 1
// instead of being left to the library.
BENCHMARK(AddItems_Repository)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(AddItems_DirectSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(AddItems_Postgres)->Unit(benchmark::kMillisecond)->Iterations(1);
// Without a fixed count the library may call the function several times to find one, and the
// set-up before its loop runs each time.
BENCHMARK(CheckOutCheckIn_Repository)->Unit(benchmark::kMillisecond);
BENCHMARK(CheckOutCheckIn_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(CheckOutCheckIn_Postgres)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Called first so that QAN_HOME is set before a benchmark creates a repository.
    home();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // With the error_code a failed removal does not throw, and the program still returns 0.
    std::filesystem::remove_all(home(), ec);
    return 0;
}
