// server/repository/holdfast/sqlite_backend.cpp — the SQL module's engine
// on SQLite: one database file per repository.

#include "server/repository/holdfast/sqlbackend.h"

#include "server/repository/holdfast/exception.h"
#include "server/repository/holdfast/sqlstore.h"

#include <sqlite3.h>

namespace hf::sql {
namespace {

constexpr int kSqliteBusyWaitMs = 30000;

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
    SqliteStatement(sqlite3* db, std::string_view sql) : db_(db)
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
};

class SqliteBackend final : public Backend {
public:
    explicit SqliteBackend(sqlite3* db) : db_(db) {}
    ~SqliteBackend() override
    {
        for (auto& statement : transactionStatements_)
            statement.reset();
        sqlite3_close(db_);
    }

    Engine engine() const override { return Engine::SQLite; }

    std::unique_ptr<PreparedSql> prepare(std::string_view sql) override
    {
        return std::make_unique<SqliteStatement>(db_, sql);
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
        transactionStatement(write ? kBeginWrite : kBeginRead).run({}, nullptr);
        writing_ = write;
    }
    void commit() override
    {
        transactionStatement(kCommit).run({}, nullptr);
        if (writing_)
            ++ownChanges_;
    }
    void rollback() override
    {
        ++ownChanges_;
        transactionStatement(kRollback).run({}, nullptr);
    }

    bool inTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }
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

    sqlite3* db_;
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
    auto backend = std::make_unique<SqliteBackend>(db);
    sqlite3_busy_timeout(db, kSqliteBusyWaitMs);
    // A new database takes small pages: a change writes a few small entries
    // into each of several tables and indexes, and every page it touches goes
    // whole into the log, which each commit syncs. (An existing database
    // keeps the page size it has.)
    std::string pragmas = create ? "PRAGMA page_size=1024; " : "";
    // LIKE of the query language tells letter cases apart, as standard SQL
    // does; the setting belongs to the connection.
    // Pages are read through a memory map rather than a read call each: a
    // lookup touches a few pages of several indexes, and every connection
    // shares the one map of the file.
    pragmas += "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"
               " PRAGMA case_sensitive_like=ON; PRAGMA mmap_size=268435456;";
    backend->exec(pragmas, "pragma");
    return backend;
}

std::unique_ptr<Backend> Backend::open(const StoreLocation& location, bool create)
{
    if (location.engine == Engine::PostgreSQL)
        return openPostgresBackend(location.connection, location.schema, create);
    return openSqliteBackend(location.file, create);
}

}  // namespace hf::sql
