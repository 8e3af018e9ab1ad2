// server/repository/holdfast/sqlite_backend.cpp — the SQL module's engine
// on SQLite: one database file per repository.

#include "server/repository/holdfast/sqlbackend.h"

#include "server/repository/holdfast/exception.h"
#include "server/repository/holdfast/logsync.h"
#include "server/repository/holdfast/sqlstore.h"
#include "server/repository/holdfast/writergate.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace hf::sql {
namespace {

constexpr int kSqliteBusyWaitMs = 30000;

// SQLite counts the memory it holds under a lock taken around every one of
// its allocations; nothing here reads the count. The setting is only taken
// before SQLite starts, so it is made when the library is loaded (later,
// SQLite refuses it and goes on counting).
[[maybe_unused]] const int kSqliteMemoryCountOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// What the connections of this process to one database file share.
struct SqliteFileShared {
    WriterGate gate;   // one per file, for the process's life
    LogSync logSync;
};

std::shared_ptr<SqliteFileShared> sqliteFileShared(const std::filesystem::path& file)
{
    static std::mutex lock;
    static std::map<std::filesystem::path, std::shared_ptr<SqliteFileShared>> shared;
    std::error_code ec;
    std::filesystem::path key = std::filesystem::weakly_canonical(file, ec);
    if (ec)
        key = std::filesystem::absolute(file, ec);
    const std::lock_guard<std::mutex> held(lock);
    auto& entry = shared[key];
    if (!entry)
        entry = std::make_shared<SqliteFileShared>();
    return entry;
}

// Waits for another process's writer in short steps up to the time-out;
// within this process the writers queue at the gate.
int sqliteBusyWait(void* started, int count)
{
    auto& since = *static_cast<std::chrono::steady_clock::time_point*>(started);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0)
        since = now;
    if (now - since >= std::chrono::milliseconds(kSqliteBusyWaitMs))
        return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(count < 20 ? 200 : 1000));
    return 1;
}

[[noreturn]] void sqliteFail(sqlite3* db, std::string_view what)
{
    std::string text(what);
    if (db != nullptr) {
        text += ": ";
        text += sqlite3_errmsg(db);
    }
    throw Exception(kErrStorage, text, db != nullptr ? sqlite3_extended_errcode(db) : 0, "sqlstore");
}

class SqliteStatement final : public PreparedSql {
public:
    // afterAutocommitWrite, when given, runs after a statement that wrote
    // outside a transaction (its own commit).
    SqliteStatement(sqlite3* db, std::string_view sql, std::function<void()> afterAutocommitWrite = {})
        : db_(db), afterAutocommitWrite_(std::move(afterAutocommitWrite))
    {
        if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
            sqliteFail(db_, "prepare");
    }
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }

    void run(const std::vector<SqlValue>& params, const RowSink& onRow) override
    {
        if (repo::bindSqlValues(stmt_, params) != SQLITE_OK)
            sqliteFail(db_, "bind");
        while (step()) {
            if (onRow && !onRow(ResultRow(repo::rowSqlValues(stmt_))))
                break;
        }
        sqlite3_reset(stmt_);
        if (afterAutocommitWrite_ && sqlite3_get_autocommit(db_) != 0 && sqlite3_stmt_readonly(stmt_) == 0)
            afterAutocommitWrite_();
    }

private:
    // Steps once; false when done.
    bool step()
    {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
            std::string text = std::string("constraint: ") + sqlite3_errmsg(db_);
            sqlite3_reset(stmt_);
            throw Exception(kErrInvalidValue, text, rc, "sqlstore");
        }
        sqlite3_reset(stmt_);
        sqliteFail(db_, "step");
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::function<void()> afterAutocommitWrite_;
};

class SqliteBackend final : public Backend {
public:
    SqliteBackend(sqlite3* db, std::shared_ptr<SqliteFileShared> shared) : db_(db), shared_(std::move(shared))
    {
        sqlite3_busy_handler(db_, sqliteBusyWait, &busySince_);
    }
    ~SqliteBackend() override
    {
        for (auto& statement : transactionStatements_)
            statement.reset();
        sqlite3_close(db_);
        leaveGate();
    }

    Engine engine() const override { return Engine::SQLite; }

    std::unique_ptr<PreparedSql> prepare(std::string_view sql) override
    {
        if (!logSyncedByUs_)
            return std::make_unique<SqliteStatement>(db_, sql);
        return std::make_unique<SqliteStatement>(db_, sql, [this] { afterCommit(shared_->logSync.committed()); });
    }

    void runScript(std::string_view script) override { exec(std::string(script), "schema"); }
    void createRepositorySpace() override {}

    // FTS5 over the large objects' text, kept by triggers; the tokenizer
    // folds case and keeps accents, as the other engine's index does.
    std::string wordIndexScript() const override
    {
        return R"SQL(
CREATE VIRTUAL TABLE hf_lob_word USING fts5(text_body, content='hf_lob', content_rowid='id',
  tokenize='unicode61 remove_diacritics 0');
CREATE TRIGGER hf_lob_word_insert AFTER INSERT ON hf_lob WHEN new.text_body IS NOT NULL BEGIN
  INSERT INTO hf_lob_word(rowid, text_body) VALUES (new.id, new.text_body);
END;
CREATE TRIGGER hf_lob_word_delete AFTER DELETE ON hf_lob WHEN old.text_body IS NOT NULL BEGIN
  INSERT INTO hf_lob_word(hf_lob_word, rowid, text_body) VALUES ('delete', old.id, old.text_body);
END;
CREATE TRIGGER hf_lob_word_update AFTER UPDATE OF text_body ON hf_lob BEGIN
  INSERT INTO hf_lob_word(hf_lob_word, rowid, text_body)
    SELECT 'delete', old.id, old.text_body WHERE old.text_body IS NOT NULL;
  INSERT INTO hf_lob_word(rowid, text_body) SELECT new.id, new.text_body WHERE new.text_body IS NOT NULL;
END;
INSERT INTO hf_lob_word(hf_lob_word) VALUES ('rebuild');
)SQL";
    }

    // The transaction statements are prepared once: every call runs them.
    void begin(bool write) override
    {
        const bool entering = write && !gateHeld_;
        if (entering) {
            if (!shared_->gate.enter(std::chrono::milliseconds(kSqliteBusyWaitMs)))
                throw Exception(kErrStorage, "step: database is locked", SQLITE_BUSY, "sqlstore");
            gateHeld_ = true;
        }
        try {
            transactionStatement(write ? kBeginWrite : kBeginRead).run({}, nullptr);
        } catch (...) {
            if (entering)
                leaveGate();
            throw;
        }
        writing_ = write;
    }
    void commit() override
    {
        const bool wrote = logSyncedByUs_ && sqlite3_txn_state(db_, "main") == SQLITE_TXN_WRITE;
        try {
            transactionStatement(kCommit).run({}, nullptr);
        } catch (...) {
            // A commit that failed may leave the transaction open (busy):
            // the gate stays held until it ends.
            if (sqlite3_get_autocommit(db_) != 0)
                leaveGate();
            throw;
        }
        // The commit is numbered for its sync once the gate is left: any
        // sync begun after that covers it.
        leaveGate();
        const std::uint64_t commitNo = wrote ? shared_->logSync.committed() : 0;
        if (writing_)
            ++ownChanges_;
        if (wrote)
            afterCommit(commitNo);
    }
    void rollback() override
    {
        ++ownChanges_;
        try {
            transactionStatement(kRollback).run({}, nullptr);
        } catch (...) {
            if (sqlite3_get_autocommit(db_) != 0)
                leaveGate();
            throw;
        }
        leaveGate();
    }

    bool inTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }
    // The servers of a SQLite repository share one machine: its named
    // locks serve them (RepositoryLock).
    bool tryNamedLock(std::string_view) override
    {
        throw Exception(kErrStorage, "a SQLite repository keeps no named locks", 0, "sqlstore");
    }
    void releaseNamedLock(std::string_view) override {}

    bool insertReturnsId() const override { return false; }
    std::int64_t lastInsertId() override { return sqlite3_last_insert_rowid(db_); }
    void explicitIdInserted(std::string_view, std::string_view) override {}

    std::optional<std::uint64_t> snapshotVersion() override
    {
        if (sqlite3_get_autocommit(db_) != 0)
            return std::nullopt;
        // A transaction begun reads its snapshot only at its first read:
        // take it now, so that the version is the one it will read.
        if (sqlite3_txn_state(db_, "main") == SQLITE_TXN_NONE)
            transactionStatement(kStartRead).run({}, nullptr);
        unsigned int version = 0;
        if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
            return std::nullopt;
        // The file's version counts the other connections' commits; this
        // connection's own writes, and a rollback (what it read may be
        // gone), count here.
        return (ownChanges_ << 32) | version;
    }

    // The header of the log's index in shared memory, as readers read it
    // (its layout is part of SQLite's file format): every commit rewrites
    // it, the second of its two copies first, so a header read while a
    // commit writes it has copies that differ.
    std::optional<std::string> commitMark() override
    {
        constexpr std::size_t kHeaderSize = 48;
        constexpr std::size_t kIsInitOffset = 12;
        constexpr int kFirstRegionSize = 32768;
        if (!logSyncedByUs_)
            return std::nullopt;
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
            !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
            return std::nullopt;
        void volatile* region = nullptr;
        if (file->pMethods->xShmMap(file, 0, kFirstRegionSize, 0, &region) != SQLITE_OK || !region)
            return std::nullopt;
        const auto* shared = static_cast<const volatile unsigned char*>(region);
        std::string first(kHeaderSize, '\0'), second(kHeaderSize, '\0');
        for (std::size_t i = 0; i < kHeaderSize; ++i)
            first[i] = static_cast<char>(shared[i]);
        std::atomic_thread_fence(std::memory_order_acquire);
        for (std::size_t i = 0; i < kHeaderSize; ++i)
            second[i] = static_cast<char>(shared[kHeaderSize + i]);
        if (first != second || first[kIsInitOffset] == 0)
            return std::nullopt;
        return first;
    }

    bool unionsMixTypes() const override { return true; }
    std::string_view likeWithoutEscape() const override { return {}; }

    std::string searchText(std::string text) const override { return text; }

    std::string wordMatch(const std::string& lobAlias, const std::string& queryParam) const override
    {
        return lobAlias + ".id IN (SELECT rowid FROM hf_lob_word WHERE hf_lob_word MATCH " + queryParam + ")";
    }

    // An FTS5 phrase: "w1 w2", or "w1 w2"* for a last word that goes on.
    // The words hold letters and digits only, so no quote needs doubling.
    std::string wordQuery(const std::vector<std::string>& words, bool prefixWord) const override
    {
        std::string out = "\"";
        for (std::size_t i = 0; i < words.size(); ++i)
            out += (i ? " " : "") + words[i];
        out += "\"";
        if (prefixWord)
            out += "*";
        return out;
    }

    // With the log written ahead, commits are synced by the connections of
    // this process together (LogSync) rather than each inside its own
    // commit, and the log is copied back into the database after a commit,
    // outside the gate, once it has grown by kCheckpointPages.
    void syncLogAfterCommits()
    {
        exec("PRAGMA synchronous=NORMAL;", "pragma");
        sqlite3_wal_hook(
            db_,
            [](void* self, sqlite3*, const char*, int pages) {
                static_cast<SqliteBackend*>(self)->logPages_ = pages;
                return SQLITE_OK;
            },
            this);
        logSyncedByUs_ = true;
    }

    // True when the database keeps a write-ahead log.
    bool writesAhead()
    {
        std::string mode;
        prepare("PRAGMA journal_mode")->run({}, [&](const ResultRow& row) {
            mode = row.text(0);
            return false;
        });
        return mode == "wal";
    }

    void exec(const std::string& sql, std::string_view what)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string text = std::string(what) + ": " + (error ? error : sqlite3_errmsg(db_));
            sqlite3_free(error);
            throw Exception(kErrStorage, text, sqlite3_extended_errcode(db_), "sqlstore");
        }
    }

private:
    enum TransactionStep { kBeginRead, kBeginWrite, kCommit, kRollback, kStartRead };
    PreparedSql& transactionStatement(TransactionStep step)
    {
        static constexpr const char* kTexts[] = {"BEGIN", "BEGIN IMMEDIATE", "COMMIT", "ROLLBACK",
                                                 "SELECT 1 FROM sqlite_schema LIMIT 1"};
        auto& statement = transactionStatements_[step];
        if (!statement)
            statement = std::make_unique<SqliteStatement>(db_, kTexts[step]);
        return *statement;
    }

    void leaveGate()
    {
        if (gateHeld_) {
            gateHeld_ = false;
            shared_->gate.leave();
        }
    }

    // After a commit of log frames, outside the gate: waits until they are
    // synced, then copies the log back when it is due.
    void afterCommit(std::uint64_t commitNo)
    {
        const int rc = shared_->logSync.waitSynced(commitNo, [this] {
            sqlite3_file* log = nullptr;
            if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || log == nullptr ||
                log->pMethods == nullptr)
                return SQLITE_IOERR_FSYNC;
            return log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
        });
        if (rc != SQLITE_OK) {
            const int code = rc > 0 ? rc : SQLITE_IOERR_FSYNC;
            throw Exception(kErrStorage, std::string("step: ") + sqlite3_errstr(code), code, "sqlstore");
        }
        if (logPages_ >= kCheckpointPages) {
            logPages_ = 0;
            // Passive: it waits for no one; a copy that another connection
            // runs meanwhile, or a reader still in the log, leaves the rest
            // to a later one.
            sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
    }

    // The log size (pages) after which a commit copies it back, as SQLite's
    // own automatic checkpoint does.
    static constexpr int kCheckpointPages = 1000;

    sqlite3* db_;
    std::shared_ptr<SqliteFileShared> shared_;
    bool logSyncedByUs_ = false;
    int logPages_ = 0;
    bool gateHeld_ = false;
    std::chrono::steady_clock::time_point busySince_{};
    std::uint64_t ownChanges_ = 0;
    bool writing_ = false;
    std::unique_ptr<PreparedSql> transactionStatements_[5];
};

}  // namespace

std::unique_ptr<Backend> openSqliteBackend(const std::filesystem::path& file, bool create)
{
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        std::string text = std::string("cannot open ") + file.string() + ": " + (db ? sqlite3_errmsg(db) : "");
        sqlite3_close(db);
        throw Exception(kErrStorage, text, 0, "sqlstore");
    }
    auto backend = std::make_unique<SqliteBackend>(db, sqliteFileShared(file));
    // A new database takes small pages: a change writes a few small entries
    // into each of several tables and indexes, and every page it touches goes
    // whole into the log, which each commit syncs. (An existing database
    // keeps the page size it has.)
    std::string pragmas = create ? "PRAGMA page_size=1024; " : "";
    // LIKE of the query language tells letter cases apart, as standard SQL
    // does; the setting belongs to the connection.
    // Pages are read with a read call each, not through a memory map: a
    // connection drops its map whenever another one has committed, and
    // unmapping stops every thread of the process for a moment, so with
    // many connections writing the maps cost far more than they save.
    // Instead each connection keeps up to 64 MiB of the pages it has read
    // (SQLite's default is 2 MiB), so that a repository's indexes and rows
    // stay at hand from one read to the next while no other connection
    // commits (a commit elsewhere makes it drop them at its next read, map or
    // not). The pages take memory only as they are read.
    pragmas += "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"
               " PRAGMA case_sensitive_like=ON; PRAGMA cache_size=-65536;";
    backend->exec(pragmas, "pragma");
    if (backend->writesAhead())
        backend->syncLogAfterCommits();
    return backend;
}

std::unique_ptr<Backend> Backend::open(const StoreLocation& location, bool create)
{
    if (location.engine == Engine::PostgreSQL)
        return openPostgresBackend(location.connection, location.schema, create);
    return openSqliteBackend(location.file, create);
}

}  // namespace hf::sql
