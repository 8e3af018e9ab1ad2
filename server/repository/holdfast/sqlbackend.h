// server/repository/holdfast/sqlbackend.h — the database engines under the
// SQL module.
//
// The store (sqlstore.cpp) and the query translation (sqlquery.cpp) write
// standard SQL with bound parameters ?1 … ?n; an engine runs it. Everything
// in which the engines differ — how a new row's id comes back, how a writer
// takes the repository's write lock, how the schema's column types are
// spelt, LIKE's default escape, the word index of the full-text condition —
// is said here and in the two engines' sources (sqlite_backend.cpp,
// postgres_backend.cpp), nowhere else.
//
// SQLite is the embedded default: one database file per repository.
// PostgreSQL keeps a repository in one schema of a database that several
// library servers can share; its connection string names the server (host
// or socket folder), the database and the user, and the password comes from
// PGPASSWORD or a password file (libpq's own rules), never from the
// repository's settings.
#pragma once

#include "server/repository/common/sqlvalues.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hf::sql {

class ResultRow;
using SqlValue = repo::SqlValue;
using RowSink = std::function<bool(const ResultRow&)>;

enum class Engine { SQLite, PostgreSQL };

// Where a repository's rows live.
struct StoreLocation {
    Engine engine = Engine::SQLite;
    std::filesystem::path file;        // SQLite: the database file
    std::string connection;            // PostgreSQL: libpq connection string
    std::string schema;                // PostgreSQL: the repository's schema
};

// One statement prepared on a backend's connection.
class PreparedSql {
public:
    virtual ~PreparedSql() = default;
    // Binds the values to ?1 … ?n, runs the statement and hands each row to
    // onRow (when given) until it returns false.
    virtual void run(const std::vector<SqlValue>& params, const RowSink& onRow) = 0;
    // A writer's statement whose rows (the ids its inserts drew, say) are
    // needed only once its transaction has committed: where the engine sends
    // a writer's statements ahead, it goes with the statements after it and
    // onRows has its rows as their answers are read, by the commit's at the
    // latest, and not at all when the transaction fails; elsewhere it runs
    // now. What onRows throws is the failure of the statement or commit that
    // read the answers.
    virtual void runWithLaterAnswers(const std::vector<SqlValue>& params,
                                     const std::function<void(const std::vector<ResultRow>&)>& onRows);
};

// One connection to a repository's database. Errors throw hf::Exception:
// kErrInvalidValue for a constraint or a value the engine refuses,
// kErrStorage for everything else (with the engine's text).
// On SQLite a text value's trigram row is that of attribute id *
// kGramOwnerLimit + owner: one attribute's rows lie together, in their
// owners' order, which a search of one attribute bounds its rows to. An
// attribute whose id reaches kGramAttrLimit keeps no trigrams (a LIKE of it
// reads its values as before); the two limits fill a row id's 63 bits.
inline constexpr std::int64_t kGramAttrLimit = std::int64_t{1} << 20;
inline constexpr std::int64_t kGramOwnerLimit = std::int64_t{1} << 43;

class Backend {
public:
    virtual ~Backend() = default;
    virtual Engine engine() const = 0;

    virtual std::unique_ptr<PreparedSql> prepare(std::string_view sql) = 0;
    // A statement whose best plan depends on the values it runs with (a
    // search): where the engine plans the others once for all their values,
    // this one it plans with its values whenever that is worth it.
    virtual std::unique_ptr<PreparedSql> prepareQuery(std::string_view sql) { return prepare(sql); }
    // Runs a script of the schema (sqlschema.h), written in SQLite's types.
    virtual void runScript(std::string_view script) = 0;
    // Makes the room of a new repository (PostgreSQL: its schema; refused
    // with kErrDefinitionExists when it is there); inside the creating
    // transaction.
    virtual void createRepositorySpace() = 0;
    // The schema's word index of large objects' text, and what keeps it.
    virtual std::string wordIndexScript() const = 0;
    // What drops the foreign keys by which the rows of items name their
    // definitions (sqlschema.h, version 7); empty where the engine keeps
    // them, as SQLite does, whose writer holds the whole database anyway.
    virtual std::string definitionReferencesScript() const { return {}; }
    // Drops the foreign keys of a version's rows to their version and of a
    // version to its item, putting what their deletes did in their place
    // (sqlschema.h, version 10); nothing where the engine keeps them, as
    // SQLite does, whose keys are checked inside its own statement. Inside
    // the upgrading transaction.
    virtual void replaceVersionReferences() {}
    // Makes every commit that changes a user's privilege set, a set's
    // members or a privilege move the rights stamp (sqlschema.h, version
    // 11) in the same transaction; nothing where the engine keeps no
    // privileges between requests (keepReadAtBeginWhileStamped), as SQLite,
    // whose servers read them at each request. Inside the upgrading
    // transaction.
    virtual void keepRightsStamp() {}
    // What puts the content files' index over the short piece of a file's
    // name that Store::contentFileInUse also looks for (sqlschema.h, version
    // 12); empty where the engine keeps the index over the whole name, as
    // PostgreSQL does.
    virtual std::string contentFileKeyScript() const { return {}; }
    // Rebuilds the values' indexes so that they hold the rows of one value
    // in the order of their versions, and the trigram tables so that they
    // hold those of one attribute together in that order (sqlschema.h,
    // version 14): each engine what it needs. Inside the upgrading
    // transaction.
    virtual void orderValuesByVersion() = 0;
    // Makes the table of the values that versions lack (sqlschema.h, version
    // 15) and what takes a deleted version's rows out of it, each engine as
    // it takes a version's values out. Inside the upgrading transaction; the
    // store writes the rows after it.
    virtual void keepMissingValues() = 0;
    // The condition on hf_lob that finds a content file by its name, ?1,
    // through that index.
    virtual std::string contentFileCondition() const { return "content_file = ?1"; }
    // Builds the index that a LIKE of a text value finds its rows through
    // when the pattern is not anchored (sqlschema.h, version 8): the values'
    // trigrams. Inside the upgrading transaction.
    virtual void buildValueTrigramIndex() = 0;
    // Where the trigrams are tables beside the values: makes the rows that
    // a transaction's value rows give them wait in a plain table until the
    // transaction commits, and go into the index then, together
    // (sqlschema.h, version 9). Nothing on an engine without such tables.
    // Inside the upgrading transaction.
    virtual void gatherValueTrigramsToCommit() {}
    // Where those trigrams are: true, in tables of their own beside the
    // values (hf_value_gram, hf_comp_value_gram: SQLite's FTS5 trigram
    // tables, the row id the attribute's times kGramOwnerLimit plus the
    // owner), which a query joins; false, in an index over UPPER(tval)
    // (PostgreSQL's pg_trgm), which the engine's planner picks for a
    // condition UPPER(tval) LIKE.
    virtual bool trigramTables() const = 0;
    // The most value rows one INSERT writes: fewer statements where each
    // costs the engine its own start, one where an INSERT of several rows
    // costs more than as many of one.
    virtual std::size_t valueRowsPerInsert() const { return 8; }
    // Where the trigrams are such an index: the share of the values (of
    // component rows with componentValues) whose UPPER(tval) holds the
    // text, upper-cased ASCII, as the statistics the engine gathered of the
    // index estimate it; nullopt while it has gathered none. A LIKE looks
    // its rare words up in the index and leaves the common ones to its test
    // of the rows found (sqlquery.cpp).
    virtual std::optional<double> shareOfValuesHolding(bool /*componentValues*/, std::string_view /*upperText*/) const
    {
        return std::nullopt;
    }

    // Transactions. A writer takes the repository's write lock at once, so
    // that writers queue instead of failing half-way; on PostgreSQL the lock
    // holds across every server of the repository.
    virtual void begin(bool write) = 0;
    // A writer of items (documents with their versions and check-outs,
    // logins): on PostgreSQL it shares the repository's write lock with the
    // other writers of items, and takes the lock of each thing it reads to
    // change (lockKey), so that writers of different items change them at
    // once, on every server of the repository; a plain writer still has the
    // repository to itself (definitions, users, access). On SQLite it is a
    // plain writer.
    virtual void beginItemWrite() { begin(true); }
    // Inside a writer of items: waits for the lock of the key and holds it
    // until the transaction ends; shared, beside other shared holders of it.
    // Nothing on SQLite, whose writer holds the whole database.
    virtual void lockKey(std::string_view key, bool shared)
    {
        (void)key;
        (void)shared;
    }
    // An item read ahead of the item write that changes it, outside any
    // transaction, so that the write need not read it while every other
    // writer waits: beginReadAhead (false: the engine cannot tell whether
    // the item changed since, and the write reads it itself), the read,
    // endReadAhead (read: it was read whole). Inside the write, before it
    // locks the item, readAheadHolds says whether nothing of the item can
    // have changed since that read; it answers once for each read ahead.
    virtual bool beginReadAhead() { return false; }
    virtual void endReadAhead(bool read) { (void)read; }
    virtual bool readAheadHolds(std::string_view itemId)
    {
        (void)itemId;
        return false;
    }
    // The repository's setting of the definitions' generation, which nearly
    // every transaction asks for: an engine that pays a round trip for each
    // statement reads it as a reader or a writer of items begins. While the
    // transaction has not written it, its value as read (nullopt inside: no
    // such setting); else, or where the engine did not read it, nullopt.
    virtual std::optional<std::optional<std::string>> generationReadAtBegin() { return std::nullopt; }
    virtual void generationWritten() {}
    // The change counts of item types (the settings kChangeCountPrefix and
    // the type) read with the generation, before the transaction wrote
    // anything, by type; a type without a setting is not there. nullptr
    // where the engine did not read them, or has not read its begin's
    // answers yet (generationReadAtBegin reads them).
    virtual const std::map<std::string, std::string>* countsReadAtBegin() { return nullptr; }
    // Inside a writer of items that can be run again from its start: its
    // begin may take the generation as expected (expectGenerationAtBegin).
    virtual void mayExpectGeneration() {}
    // In such a writer whose begin has not gone yet, where the engine can:
    // the generation is taken to be the one expected without waiting for
    // the begin's answer (true). The begin then checks it under the write
    // lock shared, ahead of every statement after it, and where it is
    // another the transaction fails there, nothing of it kept, and
    // generationMovedAtBegin says so.
    virtual bool expectGenerationAtBegin(const std::string& expected)
    {
        (void)expected;
        return false;
    }
    virtual bool generationMovedAtBegin() const { return false; }
    // A SELECT (text parameters $1 …) that such an engine runs as a reader
    // or a writer of items begins, in the same round trip: the connection's
    // user's privileges, say, which each transaction asks for. Its rows
    // stand until the transaction ends or writes anything (nullptr: not
    // read, or no longer standing). Such an engine keeps them for the rest
    // of a server's request (servedRequest) but past a plain writer, and
    // reads them outside a transaction there: a request judges by the
    // rights as it first read them.
    // The parameters are asked for at each read.
    virtual void setReadAtBegin(std::string sql, std::function<std::vector<std::string>()> params)
    {
        (void)sql;
        (void)params;
    }
    // Where the read's rows whose first column is not null change only by
    // commits that move a stamp: stamp, a SELECT of one row (the empty text,
    // the stamp as a number) read with them in the same statement; fresh, a
    // SELECT of the other rows alone (parameters freshParams). Such an
    // engine keeps those rows between requests and reads, where the read at
    // begin was to be, fresh with the stamp: while the stamp is the one read
    // with the rows kept, they stand beside the fresh ones; else nothing
    // stands (rowsReadAtBegin nullptr) and the next read reads them all.
    virtual void keepReadAtBeginWhileStamped(std::string stamp, std::string fresh,
                                             std::function<std::vector<std::string>()> freshParams)
    {
        (void)stamp;
        (void)fresh;
        (void)freshParams;
    }
    virtual const std::vector<ResultRow>* rowsReadAtBegin() { return nullptr; }
    // Whether a reader's begin, with its read at begin, waits to go with the
    // reader's first statement in one round trip: the request's login read
    // there is then judged as that statement's answer comes, before any of
    // its rows is handed on, rather than awaited as the reader begins.
    virtual bool readerBeginGoesWithFirstStatement() const { return false; }
    // Work of the caller's own (a save's content files written and synced)
    // done on its thread during the connection's next wait for a database
    // server's answers, once what it waits for has been sent; false where
    // the engine has no such wait, and the caller does it. No COMMIT's wait
    // does it: a commit or a rollback drops work not yet done, for the
    // caller to do. Work that fails fails the statement that waited (its
    // transaction is lost), once the answers it waited for are read. An
    // engine in this process holds its writers' gate from the begin, and
    // takes none.
    virtual bool doWhileNextAnswerComes(std::function<void()> /*work*/) { return false; }
    // The work handed over that no wait has done yet (empty: a wait did it,
    // or a commit or a rollback dropped it).
    virtual std::function<void()> takeBackWaitingWork() { return {}; }
    // The next statement outside a transaction, whose rows the caller
    // judges by those rights next, reads them beside it in its round trip
    // where a server's request has not read them yet.
    virtual void readAtBeginWithNext() {}
    // Outside a transaction, where the next statement would take the read
    // at begin with it (readAtBeginWithNext): that statement, a SELECT of
    // one text column that is never null (parameters ?1 … bound as texts),
    // run as one more branch of the read's own statement, its rows' texts
    // returned and the read kept as it would be beside the statement;
    // nullopt where the engine does not (nothing run: the caller runs its
    // statement as before).
    virtual std::optional<std::vector<std::string>> textsWithReadAtBegin(std::string_view select,
                                                                        const std::vector<std::string>& params)
    {
        (void)select;
        (void)params;
        return std::nullopt;
    }
    // The answers this connection has waited for from its database so far
    // (a pipeline's answers count once); 0 where a statement costs no round
    // trip (SQLite, in process). What the tests and benchmarks count a
    // request's round trips by.
    virtual std::uint64_t roundTrips() const { return 0; }
    virtual void commit() = 0;
    // After a commit that failed: the database made it, but could not say
    // that it reached its disk. Its rows may outlast the failure, and what
    // they refer to (content files) must stay.
    virtual bool commitMadeUnconfirmed() const { return false; }
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    // The connection ends with its store: the statements prepared on it
    // need not be given back one by one as they go.
    virtual void closing() {}

    // A lock of a name that this connection holds outside its transactions
    // until it releases it or ends, however it ends; PostgreSQL only (a
    // lock of the database, so it holds across every server of the
    // repository). False when another connection holds it.
    virtual bool tryNamedLock(std::string_view name) = 0;
    virtual void releaseNamedLock(std::string_view name) = 0;

    // INSERT … and the id of its new row: the SQL to run (PostgreSQL:
    // "RETURNING idColumn", read from its row) and, on SQLite, the row id
    // of the last insert.
    virtual bool insertReturnsId() const = 0;
    virtual std::int64_t lastInsertId() = 0;
    // In a statement after an insert into the table on this connection, the
    // SQL of the id that insert drew: a row and the rows that name it go in
    // one answer.
    virtual std::string insertedId(std::string_view table, std::string_view idColumn) const = 0;
    // After an insert that chose its id itself: later inserts must not
    // choose it again.
    virtual void explicitIdInserted(std::string_view table, std::string_view idColumn) = 0;

    // Inside a transaction, a number that changes whenever rows that another
    // connection changed may have become visible; nullopt outside one. Where
    // statements share a running statement's snapshot (below), also while
    // one of this connection's statements is reading outside a transaction.
    virtual std::optional<std::uint64_t> snapshotVersion() = 0;
    // Outside a transaction, do the statements run while another one is
    // still handing out its rows read the same snapshot as that one (SQLite:
    // a read lasts until the last statement reading ends)? Else every
    // statement there reads a snapshot of its own.
    virtual bool statementsShareSnapshot() const = 0;
    // Where they do, outside a transaction and while no statement reads: the
    // number snapshotVersion gave in the snapshot of the last statement that
    // read; nullopt elsewhere.
    virtual std::optional<std::uint64_t> lastReadVersion() = 0;
    // In a transaction or outside one, a mark of the last commit that any
    // connection (of any process) has made to the database, read without a
    // statement or a lock: while the mark stays the same, nothing has been
    // committed. nullopt where the engine has no such mark, or cannot tell
    // it at the moment.
    virtual std::optional<std::string> commitMark() = 0;
    // Whether every commit made to the database after the commit mark
    // `since`, up to the mark `now`, was one of this connection's own (and
    // there was at least one): false when the engine cannot tell.
    virtual bool onlyOwnCommitsBetween(const std::string& /*since*/, const std::string& /*now*/) { return false; }

    // ---- The dialect ----------------------------------------------------
    // May the branches of a UNION ALL give one column values of several
    // types (SQLite), or must they share one (PostgreSQL)?
    virtual bool unionsMixTypes() const = 0;
    // Where they must share one: the SELECT (of plain columns, "AS" names
    // kept) with each column of its list given as text, so that branches
    // whose types differ join in one statement; their readers parse the
    // numbers back (ResultRow reads a number from text).
    virtual std::string textColumns(std::string_view select) const { return std::string(select); }
    // Does a statement's start cost every table that its branches read,
    // whether they find rows or not (PostgreSQL opens, locks and starts a
    // scan of each as the statement starts)? Where it does, a version's
    // read leaves out the branches of the parts few items hold and asks in
    // the same statement whether the version holds any (loadVersionInto).
    virtual bool startsEveryBranch() const { return false; }
    // What follows "LIKE ?n" when the pattern has no escape character: on
    // PostgreSQL the backslash escapes unless told otherwise.
    virtual std::string_view likeWithoutEscape() const = 0;
    // The text of a large object as the engine keeps it for the word index:
    // PostgreSQL's text holds no zero byte and only UTF-8, so there a zero
    // byte becomes a blank and a byte that is no UTF-8 is read as Latin-1.
    virtual std::string searchText(std::string text) const = 0;
    // The condition that the large object row alias holds, in its text's
    // word index, the words of the query in the bound parameter (written by
    // wordQuery: the words in that order, next to each other; with
    // prefixWord the last one may go on).
    virtual std::string wordMatch(const std::string& lobAlias, const std::string& queryParam) const = 0;
    virtual std::string wordQuery(const std::vector<std::string>& words, bool prefixWord) const = 0;

    // Opens (with create, first makes) the repository's database.
    static std::unique_ptr<Backend> open(const StoreLocation& location, bool create);
};

// Refuses (kErrInvalidArgument) a PostgreSQL connection string that libpq
// cannot read or that holds a password, which the repository's settings
// never keep.
void checkPostgresConnection(const std::string& connection);

// The request of a server that the calling thread serves (hf::ServerRequest),
// 0 for none; no two requests of any threads share a number.
std::uint64_t servedRequest();
// The store's location as one text, the same for every store of a repository.
std::string locationKey(const StoreLocation& location);
// The hash of the token of the login the served request runs on
// (ServerRequest::checkLogin) while it is unchecked and kept at that
// location; empty otherwise.
std::string pendingRequestLogin(const std::string& location);
// What the store read of that login: its end, nullopt for none kept. True
// when it lives.
bool settleRequestLogin(std::optional<std::int64_t> end);
// Whether the served request's login kept at that location was read and
// found ended: no later transaction of the request begins either.
bool requestLoginEnded(const std::string& location);

std::unique_ptr<Backend> openSqliteBackend(const std::filesystem::path& file, bool create);
std::unique_ptr<Backend> openPostgresBackend(const std::string& connection, const std::string& schema, bool create);

}  // namespace hf::sql
