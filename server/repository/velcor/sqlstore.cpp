// server/repository/velcor/sqlstore.cpp — the SQL module on SQLite.
//
// Every value travels as a bound parameter; the only text put together here
// is placeholder lists and ORDER BY clauses made from fixed pieces.

#include "server/repository/velcor/sqlstore.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace velcor::sql {
namespace {

// Keeps a server's databases, documents, views, word index and library records in one SQLite file.
// The Store constructor opens the file, sets the connection up and makes the tables; after that
// each method prepares a Stmt, binds its values in the order of the placeholders and reads the
// rows by column number. Methods that write several rows open no transaction themselves, so a
// caller has to hold a Store::Transaction round them to have all or nothing. View entries are
// stored twice over, as up to three key columns for searching and as one encoded text of all
// cells. A failing statement is thrown as an Error.
constexpr int kBusyWaitMs = 60000;

// Runs at every opening, and IF NOT EXISTS leaves existing tables alone, so a column added here
// does not reach a file made earlier. NOCASE on paths, ids, keys and names makes lookups and
// uniqueness ignore ASCII case. The cascades act only while foreign_keys is on. parent_id has no
// cascade, which is why removeDocument takes responses away itself. k0 to k2 carry no type, so
// each keeps the text or number bound to it.
const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS vc_database(
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE COLLATE NOCASE,
  replica_id TEXT NOT NULL UNIQUE COLLATE NOCASE,
  title TEXT NOT NULL DEFAULT '',
  address_book INTEGER NOT NULL DEFAULT 0,
  ft_indexed INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS vc_document(
  id INTEGER PRIMARY KEY,
  database_id INTEGER NOT NULL REFERENCES vc_database(id),
  parent_id INTEGER REFERENCES vc_document(id),
  unid TEXT NOT NULL UNIQUE,
  created REAL NOT NULL,
  modified REAL NOT NULL);
CREATE INDEX IF NOT EXISTS vc_document_database ON vc_document(database_id);
CREATE INDEX IF NOT EXISTS vc_document_parent ON vc_document(parent_id);
CREATE TABLE IF NOT EXISTS vc_item(
  document_id INTEGER NOT NULL REFERENCES vc_document(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  type INTEGER NOT NULL,
  summary INTEGER NOT NULL,
  PRIMARY KEY(document_id, position));
CREATE TABLE IF NOT EXISTS vc_value(
  document_id INTEGER NOT NULL REFERENCES vc_document(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  text TEXT,
  number REAL,
  PRIMARY KEY(document_id, position, seq));
CREATE TABLE IF NOT EXISTS vc_attachment(
  document_id INTEGER NOT NULL REFERENCES vc_document(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  source TEXT NOT NULL,
  file TEXT NOT NULL,
  size INTEGER NOT NULL,
  PRIMARY KEY(document_id, position, seq));
CREATE TABLE IF NOT EXISTS vc_view(
  id INTEGER PRIMARY KEY,
  database_id INTEGER NOT NULL REFERENCES vc_database(id),
  name TEXT NOT NULL COLLATE NOCASE,
  selection TEXT NOT NULL,
  UNIQUE(database_id, name));
CREATE TABLE IF NOT EXISTS vc_view_column(
  view_id INTEGER NOT NULL REFERENCES vc_view(id),
  position INTEGER NOT NULL,
  title TEXT NOT NULL,
  item_name TEXT NOT NULL,
  sort INTEGER NOT NULL,
  categorized INTEGER NOT NULL,
  hidden INTEGER NOT NULL,
  icon INTEGER NOT NULL,
  PRIMARY KEY(view_id, position));
CREATE TABLE IF NOT EXISTS vc_view_entry(
  id INTEGER PRIMARY KEY,
  view_id INTEGER NOT NULL REFERENCES vc_view(id),
  document_id INTEGER NOT NULL REFERENCES vc_document(id) ON DELETE CASCADE,
  parent_document_id INTEGER,
  k0, k1, k2,
  cells TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS vc_view_entry_key ON vc_view_entry(view_id, k0 COLLATE NOCASE, k1, k2);
CREATE INDEX IF NOT EXISTS vc_view_entry_document ON vc_view_entry(document_id);
CREATE INDEX IF NOT EXISTS vc_view_entry_parent ON vc_view_entry(view_id, parent_document_id);
CREATE VIRTUAL TABLE IF NOT EXISTS vc_words USING fts5(database_id UNINDEXED, body);
CREATE TABLE IF NOT EXISTS vc_room(id INTEGER PRIMARY KEY, title TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS vc_cabinet(
  id TEXT PRIMARY KEY COLLATE NOCASE,
  room_id INTEGER NOT NULL REFERENCES vc_room(id),
  title TEXT NOT NULL,
  binder_database_id INTEGER NOT NULL REFERENCES vc_database(id));
CREATE TABLE IF NOT EXISTS vc_binder(
  id TEXT PRIMARY KEY COLLATE NOCASE,
  cabinet_id TEXT NOT NULL REFERENCES vc_cabinet(id),
  title TEXT NOT NULL,
  database_id INTEGER NOT NULL REFERENCES vc_database(id));
CREATE TABLE IF NOT EXISTS vc_profile(
  id INTEGER PRIMARY KEY,
  cabinet_id TEXT NOT NULL REFERENCES vc_cabinet(id),
  name TEXT NOT NULL COLLATE NOCASE,
  UNIQUE(cabinet_id, name));
CREATE TABLE IF NOT EXISTS vc_field(
  profile_id INTEGER NOT NULL REFERENCES vc_profile(id),
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  default_value TEXT NOT NULL,
  required INTEGER NOT NULL,
  is_date INTEGER NOT NULL,
  is_number INTEGER NOT NULL,
  PRIMARY KEY(profile_id, position));
CREATE TABLE IF NOT EXISTS vc_libdoc(
  doc_key TEXT PRIMARY KEY COLLATE NOCASE,
  cabinet_id TEXT NOT NULL REFERENCES vc_cabinet(id),
  binder_id TEXT NOT NULL REFERENCES vc_binder(id),
  checked_out_user TEXT NOT NULL DEFAULT '',
  checked_out_server TEXT NOT NULL DEFAULT '',
  checked_out_at REAL NOT NULL DEFAULT 0,
  working_document_id INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS vc_revision(
  doc_key TEXT NOT NULL REFERENCES vc_libdoc(doc_key) ON DELETE CASCADE,
  version INTEGER NOT NULL,
  draft INTEGER NOT NULL,
  document_id INTEGER NOT NULL,
  comment TEXT NOT NULL,
  created REAL NOT NULL,
  PRIMARY KEY(doc_key, version, draft));
)SQL";

// sqlite3_errmsg tells of the latest call on the connection, so this must be called before
// anything else uses db.
[[noreturn]] void fail(sqlite3* db, const std::string& what)
{
    throw Error(kErrStorage, what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

// One prepared statement with its bindings, finalised when it goes.
class Stmt {
public:
    // When prepare fails, the constructor throws and the destructor does not run; SQLite leaves no
    // statement behind in that case, so nothing leaks.
    Stmt(sqlite3* db, const std::string& sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s_, nullptr) != SQLITE_OK)
            fail(db, "prepare");
    }
    // sqlite3_close refuses while a statement is still open, so a Stmt must not outlive its Store.
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Each call fills the next placeholder; the count is raised first because SQLite numbers
    // parameters from 1. The order of a chain of binds is therefore the order of the question
    // marks in the statement.
    Stmt& bind(std::int64_t v) { return check(sqlite3_bind_int64(s_, ++n_, v)); }
    Stmt& bind(int v) { return bind(static_cast<std::int64_t>(v)); }
    // A char pointer passed to bind would pick this overload and store 1, since that conversion
    // ranks before the one to std::string. Text has to arrive as a std::string.
    Stmt& bind(bool v) { return bind(static_cast<std::int64_t>(v ? 1 : 0)); }
    Stmt& bind(double v) { return check(sqlite3_bind_double(s_, ++n_, v)); }
    Stmt& bind(const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may be bound. The
        // length is given, so a zero byte does not end the value early.
        return check(sqlite3_bind_text(s_, ++n_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    }
    Stmt& bindNull() { return check(sqlite3_bind_null(s_, ++n_)); }
    // An absent id becomes NULL, not 0; the searches for documents and entries without a parent
    // depend on this.
    Stmt& bind(const std::optional<std::int64_t>& v) { return v ? bind(*v) : bindNull(); }
    // Dates and numbers both go in as plain numbers, so a key column does not tell which of the
    // two it holds.
    Stmt& bindValue(const Value& v) { return v.kind == ValueKind::Text ? bind(v.text) : bind(v.number); }

    // True means that a row is ready to read, false that the statement has finished. Any other
    // result throws, including a lock that was still held when the busy wait ran out.
    bool step()
    {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(db_, "step");
        return false;
    }
    // One step is enough for a statement that returns no rows.
    void run() { step(); }
    // Result columns are numbered from 0, unlike the bound parameters.
    std::int64_t integer(int i) { return sqlite3_column_int64(s_, i); }
    double real(int i) { return sqlite3_column_double(s_, i); }
    // A NULL read as an integer gives 0, so an optional column has to be asked here first.
    bool isNull(int i) { return sqlite3_column_type(s_, i) == SQLITE_NULL; }
    std::string text(int i)
    {
        // The text is fetched before its byte count, because fetching may convert the value and
        // change its length. The pointer is good only until the next step, hence the copy; NULL
        // gives an empty string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, i))) : std::string();
    }

private:
    Stmt& check(int rc)
    {
        if (rc != SQLITE_OK)
            fail(db_, "bind");
        return *this;
    }
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
    int n_ = 0;
};

// The cells of a view entry as one text: per column its value count, then
// each value as a kind letter with its text length or number.
std::string encodeCells(const std::vector<std::vector<Value>>& cells)
{
    // A column holding the text "Ann" and the number 2.5 becomes "2;t3:Annn2.5;", and an empty
    // column "0;". Since texts carry their length in bytes, they may contain semicolons and colons
    // without being escaped.
    std::string out;
    for (const auto& column : cells) {
        out += std::to_string(column.size()) + ";";
        for (const Value& v : column) {
            if (v.kind == ValueKind::Text) {
                out += "t" + std::to_string(v.text.size()) + ":" + v.text;
            } else {
                char number[40];
                // 17 significant digits bring back exactly the same double when read again, and
                // the longest such number fits the 40 characters.
                std::snprintf(number, sizeof number, "%.17g", v.number);
                out += (v.kind == ValueKind::Date ? "d" : "n") + std::string(number) + ";";
            }
        }
    }
    return out;
}

// Reverses encodeCells and has to change together with it. The number of columns is not stored;
// columns are read until the text ends. For "2;t3:Annn2.5;" it reads the count 2, the letter t,
// the length 3 and "Ann", then the letter n and 2.5 up to the semicolon.
std::vector<std::vector<Value>> decodeCells(const std::string& text)
{
    std::vector<std::vector<Value>> cells;
    std::size_t at = 0;
    // Gives the text before the stop character and moves the position past it.
    auto readUntil = [&](char stop) {
        const std::size_t end = text.find(stop, at);
        if (end == std::string::npos)
            throw Error(kErrStorage, "damaged view entry");
        std::string part = text.substr(at, end - at);
        at = end + 1;
        return part;
    };
    while (at < text.size()) {
        const std::size_t count = std::stoul(readUntil(';'));
        std::vector<Value> column;
        for (std::size_t i = 0; i < count; ++i) {
            const char kind = text.at(at++);
            if (kind == 't') {
                const std::size_t length = std::stoul(readUntil(':'));
                // substr would quietly return a shorter text at the end, so an entry that was cut
                // off is caught here.
                if (at + length > text.size())
                    throw Error(kErrStorage, "damaged view entry");
                column.push_back(Value::ofText(text.substr(at, length)));
                at += length;
            } else {
                const double n = std::stod(readUntil(';'));
                column.push_back(kind == 'd' ? Value::ofDate(n) : Value::ofNumber(n));
            }
        }
        cells.push_back(std::move(column));
    }
    return cells;
}

// Counts UTF-8 characters by leaving out continuation bytes, whose top bits are 10: "é" is two
// bytes but counts as 1. entries needs this because SQLite's substr counts characters, not bytes.
std::size_t characterCount(const std::string& utf8)
{
    std::size_t n = 0;
    for (unsigned char c : utf8)
        n += (c & 0xC0) != 0x80;
    return n;
}

// 3 gives "?,?,?" and 0 gives an empty text.
std::string placeholders(std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += i ? ",?" : "?";
    return out;
}

// The numbers follow the column order of kDatabaseColumns; the two must change together.
DatabaseRecord readDatabase(Stmt& s)
{
    DatabaseRecord d;
    d.id = s.integer(0);
    d.path = s.text(1);
    d.replicaId = s.text(2);
    d.title = s.text(3);
    d.addressBook = s.integer(4) != 0;
    d.ftIndexed = s.integer(5) != 0;
    return d;
}

// The blank at the end lets the callers append their WHERE or ORDER BY directly.
constexpr const char* kDatabaseColumns = "SELECT id, path, replica_id, title, address_book, ft_indexed FROM vc_database ";

// Reads the columns in the order of kLibraryDocumentColumns.
LibraryDocumentRecord readLibraryDocument(Stmt& s)
{
    LibraryDocumentRecord d;
    d.key = s.text(0);
    d.cabinetId = s.text(1);
    d.binderId = s.text(2);
    d.checkedOutUser = s.text(3);
    d.checkedOutServer = s.text(4);
    d.checkedOutAt = s.real(5);
    d.workingDocumentId = s.integer(6);
    return d;
}

constexpr const char* kLibraryDocumentColumns =
    "SELECT doc_key, cabinet_id, binder_id, checked_out_user, checked_out_server, checked_out_at,"
    " working_document_id FROM vc_libdoc ";

// The values fill the record in its field order, which has to agree with kRevisionColumns.
RevisionRecord readRevision(Stmt& s)
{
    return {s.text(0), s.integer(1), s.integer(2), s.integer(3), s.text(4), s.real(5)};
}

constexpr const char* kRevisionColumns =
    "SELECT doc_key, version, draft, document_id, comment, created FROM vc_revision ";

}  // namespace

Store::Store(const std::filesystem::path& file)
{
    // NOMUTEX means that SQLite does not guard this connection against use by two threads at once.
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails. It has to be closed, and
        // its message copied before that.
        std::string text = db_ ? sqlite3_errmsg(db_) : "open";
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error(kErrStorage, "open " + file.string() + ": " + text);
    }
    // Set before the first statement, so that the change to WAL and the schema transaction already
    // wait up to 60 seconds for another session's lock instead of failing at once.
    sqlite3_busy_timeout(db_, kBusyWaitMs);
    try {
        // These have to come before the transaction: within one, SQLite ignores foreign_keys and
        // cannot change to WAL. foreign_keys belongs to the connection, not to the file, so each
        // opening sets it again.
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
        // The write transaction keeps two sessions from making the tables of a new file at the
        // same time.
        Transaction tx(*this, true);
        exec(kSchema);
        tx.commit();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the connection is closed here. tx
        // has gone by then and has rolled back while the connection was still open.
        sqlite3_close(db_);
        throw;
    }
}

Store::~Store() { sqlite3_close(db_); }

// Runs one or more statements without parameters, so only fixed text belongs here. SQLite
// allocates the error message, which is copied and freed before the throw.
void Store::exec(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string text = error ? error : "exec";
        sqlite3_free(error);
        throw Error(kErrStorage, text);
    }
}

// BEGIN IMMEDIATE takes the write lock at once and waits for it there; a plain BEGIN that wrote
// later could fail halfway because another session had written meanwhile. SQLite does not nest
// transactions, so a second one on the same store throws.
Store::Transaction::Transaction(Store& store, bool write) : store_(store)
{
    store_.exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
}

// Undoes everything when commit was not reached, for instance after an exception. The result is
// ignored, since a destructor must not throw during unwinding.
Store::Transaction::~Transaction()
{
    if (open_)
        sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Store::Transaction::commit()
{
    store_.exec("COMMIT");
    // Cleared only after COMMIT has succeeded; if that throws, the destructor still rolls back.
    open_ = false;
}

// ---- Databases -------------------------------------------------------------

std::int64_t Store::createDatabase(const DatabaseRecord& db)
{
    Stmt s(db_, "INSERT INTO vc_database(path, replica_id, title, address_book, ft_indexed) VALUES(?,?,?,?,?)");
    s.bind(db.path).bind(db.replicaId).bind(db.title).bind(db.addressBook).bind(db.ftIndexed).run();
    // The id belongs to the latest insert on this connection, so it is read before any other
    // insert. A path or replica id already in use makes the insert throw.
    return sqlite3_last_insert_rowid(db_);
}

std::optional<DatabaseRecord> Store::databaseByPath(const std::string& path)
{
    // The column ignores ASCII case, so "NAMES.znq" finds "names.znq"; being unique, it gives at
    // most one row.
    Stmt s(db_, std::string(kDatabaseColumns) + "WHERE path = ?");
    s.bind(path);
    return s.step() ? std::optional(readDatabase(s)) : std::nullopt;
}

std::optional<DatabaseRecord> Store::databaseByReplicaId(const std::string& replicaId)
{
    Stmt s(db_, std::string(kDatabaseColumns) + "WHERE replica_id = ?");
    s.bind(replicaId);
    return s.step() ? std::optional(readDatabase(s)) : std::nullopt;
}

std::optional<DatabaseRecord> Store::databaseById(std::int64_t id)
{
    Stmt s(db_, std::string(kDatabaseColumns) + "WHERE id = ?");
    s.bind(id);
    return s.step() ? std::optional(readDatabase(s)) : std::nullopt;
}

std::vector<DatabaseRecord> Store::addressBooks()
{
    return databasesWhere("WHERE address_book = 1 ORDER BY id");
}

std::vector<DatabaseRecord> Store::databases()
{
    return databasesWhere("ORDER BY path");
}

// The clause becomes part of the statement as it is, so it must be fixed text and never come from
// input.
std::vector<DatabaseRecord> Store::databasesWhere(const char* clause)
{
    Stmt s(db_, std::string(kDatabaseColumns) + clause);
    std::vector<DatabaseRecord> out;
    while (s.step())
        out.push_back(readDatabase(s));
    return out;
}

void Store::setFtIndexed(std::int64_t databaseId)
{
    Stmt(db_, "UPDATE vc_database SET ft_indexed = 1 WHERE id = ?").bind(databaseId).run();
}

// ---- Documents -------------------------------------------------------------

std::optional<DocumentRecord> Store::loadDocument(std::int64_t id)
{
    // The document is put together from four queries. They see one and the same state only when
    // the caller holds a transaction while another session may write.
    Stmt s(db_, "SELECT database_id, parent_id, unid, created, modified FROM vc_document WHERE id = ?");
    s.bind(id);
    if (!s.step())
        return std::nullopt;
    DocumentRecord doc;
    doc.id = id;
    doc.databaseId = s.integer(0);
    if (!s.isNull(1))
        doc.parentId = s.integer(1);
    doc.unid = s.text(2);
    doc.created = s.real(3);
    doc.modified = s.real(4);

    Stmt items(db_, "SELECT position, name, type, summary FROM vc_item WHERE document_id = ? ORDER BY position");
    items.bind(id);
    // Holds the stored position of each item at the same index as in doc.items, so that values and
    // attachments can be matched to their item afterwards.
    std::vector<std::int64_t> positions;
    while (items.step()) {
        positions.push_back(items.integer(0));
        Item item;
        item.name = items.text(1);
        item.type = static_cast<int>(items.integer(2));
        item.summary = items.integer(3) != 0;
        doc.items.push_back(std::move(item));
    }
    // A row whose position has no item throws instead of being dropped. The reference stays good
    // because no items are added after this point.
    auto itemAt = [&](std::int64_t position) -> Item& {
        for (std::size_t i = 0; i < positions.size(); ++i)
            if (positions[i] == position)
                return doc.items[i];
        throw Error(kErrStorage, "value without item");
    };
    // Sorting by seq within a position brings the values back in the order they were saved in.
    Stmt values(db_, "SELECT position, kind, text, number FROM vc_value WHERE document_id = ? ORDER BY position, seq");
    values.bind(id);
    while (values.step()) {
        Value v;
        v.kind = static_cast<ValueKind>(values.integer(1));
        v.text = values.text(2);
        v.number = values.real(3);
        itemAt(values.integer(0)).values.push_back(std::move(v));
    }
    Stmt files(db_, "SELECT position, source, file, size FROM vc_attachment WHERE document_id = ? ORDER BY position, seq");
    files.bind(id);
    // The third field is left empty, as the table has no column for it.
    while (files.step())
        itemAt(files.integer(0)).attachments.push_back({files.text(1), files.text(2), {}, files.integer(3)});
    return doc;
}

std::optional<std::int64_t> Store::documentByUnid(const std::string& unid)
{
    Stmt s(db_, "SELECT id FROM vc_document WHERE unid = ?");
    s.bind(unid);
    return s.step() ? std::optional(s.integer(0)) : std::nullopt;
}

// An id of 0 means a new document, and the id it gets is written back into doc. For a stored one
// only parent and modification time are updated in its row; a changed database, unid or creation
// time is not written. Its items, values and attachments are replaced as a whole.
std::int64_t Store::saveDocument(DocumentRecord& doc)
{
    if (doc.id == 0) {
        Stmt s(db_, "INSERT INTO vc_document(database_id, parent_id, unid, created, modified) VALUES(?,?,?,?,?)");
        s.bind(doc.databaseId).bind(doc.parentId).bind(doc.unid).bind(doc.created).bind(doc.modified).run();
        doc.id = sqlite3_last_insert_rowid(db_);
    } else {
        Stmt s(db_, "UPDATE vc_document SET parent_id = ?, modified = ? WHERE id = ?");
        s.bind(doc.parentId).bind(doc.modified).bind(doc.id).run();
        // Another session removed the document since this one loaded it: its
        // items would be written for a document that no longer is.
        if (sqlite3_changes(db_) == 0)
            throw Error(kErrDocumentMissing, "the document " + doc.unid + " was removed");
        // The old rows go first because the new ones use the same primary keys and would clash
        // with them. Each text in the list is a complete statement.
        for (const char* table : {"DELETE FROM vc_item WHERE document_id = ?", "DELETE FROM vc_value WHERE document_id = ?",
                                  "DELETE FROM vc_attachment WHERE document_id = ?"})
            Stmt(db_, table).bind(doc.id).run();
    }
    // An item's index becomes its position, and the index of a value or attachment within it
    // becomes seq: the second value of the third item is stored under position 2, seq 1.
    for (std::size_t p = 0; p < doc.items.size(); ++p) {
        const Item& it = doc.items[p];
        {
            Stmt s(db_, "INSERT INTO vc_item(document_id, position, name, type, summary) VALUES(?,?,?,?,?)");
            s.bind(doc.id).bind(static_cast<std::int64_t>(p)).bind(it.name).bind(it.type).bind(it.summary).run();
        }
        for (std::size_t q = 0; q < it.values.size(); ++q) {
            const Value& v = it.values[q];
            Stmt s(db_, "INSERT INTO vc_value(document_id, position, seq, kind, text, number) VALUES(?,?,?,?,?,?)");
            // Text and number are both written whatever the kind, so loading gives back the same
            // two fields.
            s.bind(doc.id).bind(static_cast<std::int64_t>(p)).bind(static_cast<std::int64_t>(q))
                .bind(static_cast<int>(v.kind)).bind(v.text).bind(v.number).run();
        }
        for (std::size_t q = 0; q < it.attachments.size(); ++q) {
            const Attachment& a = it.attachments[q];
            Stmt s(db_, "INSERT INTO vc_attachment(document_id, position, seq, source, file, size) VALUES(?,?,?,?,?,?)");
            s.bind(doc.id).bind(static_cast<std::int64_t>(p)).bind(static_cast<std::int64_t>(q)).bind(a.source)
                .bind(a.file).bind(a.size).run();
        }
    }
    return doc.id;
}

// Removes a document with all its responses and gives back the files they name; deleting those
// files is left to the caller, as writeTransaction does after the commit. If 5 has the response 8
// and that has 9, the rows go in the order 9, 8, 5. An id that does not exist removes nothing and
// gives an empty list.
std::vector<std::string> Store::removeDocument(std::int64_t id)
{
    // Read first, because the names are gone once the attachment rows are deleted.
    std::vector<std::string> files = attachmentFiles(id);
    // Responses have to go before their parent, since the foreign key on parent_id would refuse to
    // delete a document that others still point to.
    for (std::int64_t child : responses(id)) {
        std::vector<std::string> more = removeDocument(child);
        files.insert(files.end(), more.begin(), more.end());
    }
    // A virtual table takes part in no foreign key, so no cascade would ever clear the words.
    // Their rowid is the document id.
    Stmt(db_, "DELETE FROM vc_words WHERE rowid = ?").bind(id).run();
    Stmt(db_, "DELETE FROM vc_view_entry WHERE document_id = ?").bind(id).run();
    Stmt(db_, "DELETE FROM vc_value WHERE document_id = ?").bind(id).run();
    Stmt(db_, "DELETE FROM vc_attachment WHERE document_id = ?").bind(id).run();
    Stmt(db_, "DELETE FROM vc_item WHERE document_id = ?").bind(id).run();
    Stmt(db_, "DELETE FROM vc_document WHERE id = ?").bind(id).run();
    return files;
}

// Gives only the direct responses, as a finished list, so no query is still open while
// removeDocument deletes rows.
std::vector<std::int64_t> Store::responses(std::int64_t id)
{
    Stmt s(db_, "SELECT id FROM vc_document WHERE parent_id = ? ORDER BY id");
    s.bind(id);
    std::vector<std::int64_t> out;
    while (s.step())
        out.push_back(s.integer(0));
    return out;
}

std::vector<std::string> Store::attachmentFiles(std::int64_t documentId)
{
    Stmt s(db_, "SELECT file FROM vc_attachment WHERE document_id = ?");
    s.bind(documentId);
    std::vector<std::string> out;
    while (s.step())
        out.push_back(s.text(0));
    return out;
}

std::vector<std::string> Store::allContentFiles()
{
    // Covers the documents of all databases in the file.
    Stmt s(db_, "SELECT file FROM vc_attachment");
    std::vector<std::string> out;
    while (s.step())
        out.push_back(s.text(0));
    return out;
}

// ---- Views -----------------------------------------------------------------

std::int64_t Store::createView(const ViewRecord& view)
{
    Stmt s(db_, "INSERT INTO vc_view(database_id, name, selection) VALUES(?,?,?)");
    s.bind(view.databaseId).bind(view.name).bind(view.selection).run();
    // Kept before the columns are inserted, because each of those inserts changes the last row id.
    // The id in the record passed in is not used.
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    for (std::size_t i = 0; i < view.columns.size(); ++i) {
        const ViewColumnRecord& c = view.columns[i];
        Stmt col(db_, "INSERT INTO vc_view_column(view_id, position, title, item_name, sort, categorized, hidden, icon)"
                      " VALUES(?,?,?,?,?,?,?,?)");
        col.bind(id).bind(static_cast<std::int64_t>(i)).bind(c.title).bind(c.itemName).bind(static_cast<int>(c.sort))
            .bind(c.categorized).bind(c.hidden).bind(c.icon).run();
    }
    return id;
}

std::vector<ViewRecord> Store::views(std::int64_t databaseId)
{
    std::vector<ViewRecord> out;
    {
        // The statement ends with its block, before the columns of each view are queried.
        Stmt s(db_, "SELECT id, name, selection FROM vc_view WHERE database_id = ? ORDER BY id");
        s.bind(databaseId);
        while (s.step())
            out.push_back({s.integer(0), databaseId, s.text(1), s.text(2), {}});
    }
    for (ViewRecord& v : out) {
        Stmt c(db_, "SELECT title, item_name, sort, categorized, hidden, icon FROM vc_view_column WHERE view_id = ?"
                    " ORDER BY position");
        c.bind(v.id);
        while (c.step())
            v.columns.push_back({c.text(0), c.text(1), static_cast<SortOrder>(c.integer(2)), c.integer(3) != 0,
                                 c.integer(4) != 0, c.integer(5) != 0});
    }
    return out;
}

// Compares with SQLite's own function, which ignores ASCII case just as the unique name column
// does, so a name found free here can also be inserted. Each call reads all views of the database
// with their columns.
std::optional<ViewRecord> Store::view(std::int64_t databaseId, const std::string& name)
{
    for (ViewRecord& v : views(databaseId))
        if (sqlite3_stricmp(v.name.c_str(), name.c_str()) == 0)
            return std::move(v);
    return std::nullopt;
}

std::vector<std::int64_t> Store::documentsOf(std::int64_t databaseId)
{
    Stmt s(db_, "SELECT id FROM vc_document WHERE database_id = ? ORDER BY id");
    s.bind(databaseId);
    std::vector<std::int64_t> out;
    while (s.step())
        out.push_back(s.integer(0));
    return out;
}

// Replaces what the view holds for this document; an empty list just takes the document out of the
// view.
void Store::replaceEntries(const ViewRecord& view, std::int64_t documentId, const std::vector<ViewEntryRecord>& entries)
{
    Stmt(db_, "DELETE FROM vc_view_entry WHERE view_id = ? AND document_id = ?").bind(view.id).bind(documentId).run();
    // The first sorted columns supply k0, k1 and k2. A queue view with Time and Key sorted gives
    // the columns 0 and 1, and k2 stays NULL.
    std::vector<std::size_t> keyColumns;
    for (std::size_t i = 0; i < view.columns.size() && keyColumns.size() < kViewKeyColumns; ++i)
        if (view.columns[i].sort != SortOrder::None)
            keyColumns.push_back(i);
    for (const ViewEntryRecord& e : entries) {
        Stmt s(db_, "INSERT INTO vc_view_entry(view_id, document_id, parent_document_id, k0, k1, k2, cells)"
                    " VALUES(?,?,?,?,?,?,?)");
        s.bind(view.id).bind(documentId).bind(e.parentDocumentId);
        // Each key column is bound, if only with NULL, so that the cells below land on the last
        // placeholder. This needs kViewKeyColumns to agree with the three k columns in the
        // statement.
        for (std::size_t k = 0; k < kViewKeyColumns; ++k) {
            // Of a cell with several values only the first becomes the key; the others are kept in
            // the cells text alone. A missing or empty cell gives NULL, which no key search
            // matches.
            if (k < keyColumns.size() && keyColumns[k] < e.cells.size() && !e.cells[keyColumns[k]].empty())
                s.bindValue(e.cells[keyColumns[k]].front());
            else
                s.bindNull();
        }
        s.bind(encodeCells(e.cells)).run();
    }
}

namespace {

// Has to pick the sorted columns exactly as replaceEntries does, or the order would follow the
// wrong keys. A view sorted by two ascending columns gives " ORDER BY k0 COLLATE NOCASE ASC, k1
// COLLATE NOCASE ASC, id".
std::string orderClause(const ViewRecord& view)
{
    std::string order = " ORDER BY ";
    std::size_t k = 0;
    for (const ViewColumnRecord& c : view.columns) {
        if (c.sort == SortOrder::None || k == kViewKeyColumns)
            continue;
        static const char* const kKeys[] = {"k0", "k1", "k2"};
        order += std::string(kKeys[k++]) + " COLLATE NOCASE" + (c.sort == SortOrder::Descending ? " DESC, " : " ASC, ");
    }
    // The id comes last, so entries with equal keys keep a fixed order.
    return order + "id";
}

// Expects the columns id, document_id, parent_document_id and cells, in that order, from both
// callers.
std::vector<ViewEntryRecord> readEntries(Stmt& s)
{
    std::vector<ViewEntryRecord> out;
    while (s.step()) {
        ViewEntryRecord e;
        e.id = s.integer(0);
        e.documentId = s.integer(1);
        if (!s.isNull(2))
            e.parentDocumentId = s.integer(2);
        e.cells = decodeCells(s.text(3));
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace

// Finds entries by their leading key parts; without keys it gives the whole view. All parts have
// to match apart from ASCII case, except that with exact off a last part that is text need only be
// the beginning: "Ann" finds "anna lee". With "A" and "Be", k0 must be "A" and k1 start with "Be".
// A part beyond the view's sorted columns meets NULL and finds nothing.
std::vector<ViewEntryRecord> Store::entries(const ViewRecord& view, const std::vector<Value>& keys, bool exact,
                                            bool topLevelOnly)
{
    if (keys.size() > kViewKeyColumns)
        throw Error(kErrBadArgument, "a key of more parts than the view has sorted columns");
    // The exact form uses the same collation as the index on k0. The prefix form has two
    // placeholders, the length and then the text.
    static const char* const kExact[] = {" AND k0 = ? COLLATE NOCASE", " AND k1 = ? COLLATE NOCASE",
                                         " AND k2 = ? COLLATE NOCASE"};
    static const char* const kPrefix[] = {" AND lower(substr(k0, 1, ?)) = lower(?)",
                                          " AND lower(substr(k1, 1, ?)) = lower(?)",
                                          " AND lower(substr(k2, 1, ?)) = lower(?)"};
    std::string sql = "SELECT id, document_id, parent_document_id, cells FROM vc_view_entry WHERE view_id = ?";
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const bool prefix = !exact && k + 1 == keys.size() && keys[k].kind == ValueKind::Text;
        sql += prefix ? kPrefix[k] : kExact[k];
    }
    if (topLevelOnly)
        sql += " AND parent_document_id IS NULL";
    sql += orderClause(view);
    Stmt s(db_, sql);
    s.bind(view.id);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // Must decide just as the loop that built the statement did, or the values would slip to
        // the wrong placeholders.
        const bool prefix = !exact && k + 1 == keys.size() && keys[k].kind == ValueKind::Text;
        // "Ann" binds 3 and then "Ann", so the first three characters of the key are compared with
        // it.
        if (prefix)
            s.bind(static_cast<std::int64_t>(characterCount(keys[k].text)));
        s.bindValue(keys[k]);
    }
    return readEntries(s);
}

// Gives the direct responses of one document within the view, in the view's own order.
std::vector<ViewEntryRecord> Store::children(const ViewRecord& view, std::int64_t parentDocumentId)
{
    Stmt s(db_, "SELECT id, document_id, parent_document_id, cells FROM vc_view_entry WHERE view_id = ?"
                " AND parent_document_id = ?" + orderClause(view));
    s.bind(view.id).bind(parentDocumentId);
    return readEntries(s);
}

// ---- Word index ------------------------------------------------------------

void Store::setWords(std::int64_t documentId, std::int64_t databaseId, const std::string& text)
{
    // The document id is the rowid, so the old words have to go before the new ones can take the
    // same row.
    Stmt(db_, "DELETE FROM vc_words WHERE rowid = ?").bind(documentId).run();
    Stmt s(db_, "INSERT INTO vc_words(rowid, database_id, body) VALUES(?,?,?)");
    s.bind(documentId).bind(databaseId).bind(text).run();
}

std::set<std::int64_t> Store::matchWords(const std::vector<std::int64_t>& databaseIds, const std::string& phrase)
{
    std::set<std::int64_t> out;
    // No databases means no hits; the query is not run with an empty list.
    if (databaseIds.empty())
        return out;
    // The phrase is one quoted FTS5 string: its words match in order, and no
    // character of it is read as query syntax.
    std::string quoted = "\"";
    // A quote inside the phrase is doubled, as FTS5 requires: say "hi" becomes "say ""hi""".
    for (char c : phrase)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    // The phrase is the first placeholder and the database ids follow, so the binds below keep
    // that order.
    Stmt s(db_, "SELECT rowid FROM vc_words WHERE vc_words MATCH ? AND database_id IN (" +
                    placeholders(databaseIds.size()) + ")");
    s.bind(quoted);
    for (std::int64_t id : databaseIds)
        s.bind(id);
    while (s.step())
        out.insert(s.integer(0));
    return out;
}

// ---- Document library --------------------------------------------------------

std::int64_t Store::createRoom(const std::string& title)
{
    // Nothing in the table keeps titles unique; createTypeOneLibrary looks for the title before it
    // makes a room.
    Stmt(db_, "INSERT INTO vc_room(title) VALUES(?)").bind(title).run();
    return sqlite3_last_insert_rowid(db_);
}

std::vector<RoomRecord> Store::rooms()
{
    Stmt s(db_, "SELECT id, title FROM vc_room ORDER BY id");
    std::vector<RoomRecord> out;
    while (s.step())
        out.push_back({s.integer(0), s.text(1)});
    return out;
}

void Store::createCabinet(const CabinetRecord& c)
{
    Stmt s(db_, "INSERT INTO vc_cabinet(id, room_id, title, binder_database_id) VALUES(?,?,?,?)");
    s.bind(c.id).bind(c.roomId).bind(c.title).bind(c.binderDatabaseId).run();
}

// Without a room it gives the cabinets of all rooms. The id is text, so the order follows the
// hidden rowid instead, which is the order of making as long as none is deleted.
std::vector<CabinetRecord> Store::cabinets(std::optional<std::int64_t> roomId)
{
    Stmt s(db_, roomId ? "SELECT id, room_id, title, binder_database_id FROM vc_cabinet WHERE room_id = ? ORDER BY rowid"
                       : "SELECT id, room_id, title, binder_database_id FROM vc_cabinet ORDER BY rowid");
    // Bound only when the chosen statement has a placeholder; a bind too many would throw.
    if (roomId)
        s.bind(*roomId);
    std::vector<CabinetRecord> out;
    while (s.step())
        out.push_back({s.text(0), s.integer(1), s.text(2), s.integer(3)});
    return out;
}

std::optional<CabinetRecord> Store::cabinet(const std::string& id)
{
    Stmt s(db_, "SELECT id, room_id, title, binder_database_id FROM vc_cabinet WHERE id = ?");
    s.bind(id);
    return s.step() ? std::optional(CabinetRecord{s.text(0), s.integer(1), s.text(2), s.integer(3)}) : std::nullopt;
}

void Store::createBinder(const BinderRecord& b)
{
    Stmt s(db_, "INSERT INTO vc_binder(id, cabinet_id, title, database_id) VALUES(?,?,?,?)");
    s.bind(b.id).bind(b.cabinetId).bind(b.title).bind(b.databaseId).run();
}

std::vector<BinderRecord> Store::binders(const std::string& cabinetId)
{
    Stmt s(db_, "SELECT id, cabinet_id, title, database_id FROM vc_binder WHERE cabinet_id = ? ORDER BY rowid");
    s.bind(cabinetId);
    std::vector<BinderRecord> out;
    while (s.step())
        out.push_back({s.text(0), s.text(1), s.text(2), s.integer(3)});
    return out;
}

std::optional<BinderRecord> Store::binder(const std::string& id)
{
    Stmt s(db_, "SELECT id, cabinet_id, title, database_id FROM vc_binder WHERE id = ?");
    s.bind(id);
    return s.step() ? std::optional(BinderRecord{s.text(0), s.text(1), s.text(2), s.integer(3)}) : std::nullopt;
}

std::int64_t Store::createProfile(const ProfileRecord& p)
{
    Stmt(db_, "INSERT INTO vc_profile(cabinet_id, name) VALUES(?,?)").bind(p.cabinetId).bind(p.name).run();
    // Taken before the fields are inserted, since each of them changes the last row id.
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    for (std::size_t i = 0; i < p.fields.size(); ++i) {
        const FieldRecord& f = p.fields[i];
        Stmt s(db_, "INSERT INTO vc_field(profile_id, position, name, default_value, required, is_date, is_number)"
                    " VALUES(?,?,?,?,?,?,?)");
        s.bind(id).bind(static_cast<std::int64_t>(i)).bind(f.name).bind(f.defaultValue).bind(f.required)
            .bind(f.isDate).bind(f.isNumber).run();
    }
    return id;
}

std::vector<ProfileRecord> Store::profiles(const std::string& cabinetId)
{
    std::vector<ProfileRecord> out;
    {
        Stmt s(db_, "SELECT id, cabinet_id, name FROM vc_profile WHERE cabinet_id = ? ORDER BY id");
        s.bind(cabinetId);
        while (s.step())
            out.push_back({s.integer(0), s.text(1), s.text(2), {}});
    }
    // The fields are read after the query for the profiles has ended, in the order they were given
    // to createProfile.
    for (ProfileRecord& p : out) {
        Stmt f(db_, "SELECT name, default_value, required, is_date, is_number FROM vc_field WHERE profile_id = ?"
                    " ORDER BY position");
        f.bind(p.id);
        while (f.step())
            p.fields.push_back({f.text(0), f.text(1), f.integer(2) != 0, f.integer(3) != 0, f.integer(4) != 0});
    }
    return out;
}

void Store::createLibraryDocument(const LibraryDocumentRecord& d)
{
    // The check-out columns start with their defaults, so a new document is not checked out
    // whatever d says; updateCheckOut sets them.
    Stmt s(db_, "INSERT INTO vc_libdoc(doc_key, cabinet_id, binder_id) VALUES(?,?,?)");
    s.bind(d.key).bind(d.cabinetId).bind(d.binderId).run();
}

std::optional<LibraryDocumentRecord> Store::libraryDocument(const std::string& key)
{
    Stmt s(db_, std::string(kLibraryDocumentColumns) + "WHERE doc_key = ?");
    s.bind(key);
    return s.step() ? std::optional(readLibraryDocument(s)) : std::nullopt;
}

// Serves check-out and check-in alike, as an empty user means that nobody has the document out.
// All four columns are overwritten, so d has to carry the values that are to stay. A key that does
// not exist changes nothing and raises no error.
void Store::updateCheckOut(const LibraryDocumentRecord& d)
{
    Stmt s(db_, "UPDATE vc_libdoc SET checked_out_user = ?, checked_out_server = ?, checked_out_at = ?,"
                " working_document_id = ? WHERE doc_key = ?");
    s.bind(d.checkedOutUser).bind(d.checkedOutServer).bind(d.checkedOutAt).bind(d.workingDocumentId).bind(d.key).run();
}

std::vector<LibraryDocumentRecord> Store::checkedOutDocuments()
{
    Stmt s(db_, std::string(kLibraryDocumentColumns) + "WHERE checked_out_user <> '' ORDER BY rowid");
    std::vector<LibraryDocumentRecord> out;
    while (s.step())
        out.push_back(readLibraryDocument(s));
    return out;
}

std::vector<LibraryDocumentRecord> Store::libraryDocuments(const std::string& binderId)
{
    Stmt s(db_, std::string(kLibraryDocumentColumns) + "WHERE binder_id = ? ORDER BY rowid");
    s.bind(binderId);
    std::vector<LibraryDocumentRecord> out;
    while (s.step())
        out.push_back(readLibraryDocument(s));
    return out;
}

// Removes only the library's own rows. The documents that the revisions name stay in vc_document
// and have to be removed through removeDocument, so the caller needs their ids beforehand.
void Store::removeLibraryDocument(const std::string& key)
{
    Stmt(db_, "DELETE FROM vc_revision WHERE doc_key = ?").bind(key).run();
    Stmt(db_, "DELETE FROM vc_libdoc WHERE doc_key = ?").bind(key).run();
}

// A second revision with the same key, version and draft breaks the primary key and throws.
void Store::addRevision(const RevisionRecord& r)
{
    Stmt s(db_, "INSERT INTO vc_revision(doc_key, version, draft, document_id, comment, created) VALUES(?,?,?,?,?,?)");
    s.bind(r.key).bind(r.version).bind(r.draft).bind(r.documentId).bind(r.comment).bind(r.created).run();
}

// The highest version wins and the draft decides only within it: of 1.0, 1.2 and 2.0 it gives 2.0.
std::optional<RevisionRecord> Store::latestRevision(const std::string& key)
{
    Stmt s(db_, std::string(kRevisionColumns) + "WHERE doc_key = ? ORDER BY version DESC, draft DESC LIMIT 1");
    s.bind(key);
    return s.step() ? std::optional(readRevision(s)) : std::nullopt;
}

std::optional<RevisionRecord> Store::revision(const std::string& key, std::int64_t version, std::int64_t draft)
{
    Stmt s(db_, std::string(kRevisionColumns) + "WHERE doc_key = ? AND version = ? AND draft = ?");
    s.bind(key).bind(version).bind(draft);
    return s.step() ? std::optional(readRevision(s)) : std::nullopt;
}

// Newest first, so the first element is the one latestRevision gives; an unknown key gives an
// empty list.
std::vector<RevisionRecord> Store::revisions(const std::string& key)
{
    Stmt s(db_, std::string(kRevisionColumns) + "WHERE doc_key = ? ORDER BY version DESC, draft DESC");
    s.bind(key);
    std::vector<RevisionRecord> out;
    while (s.step())
        out.push_back(readRevision(s));
    return out;
}

// Gives only the keys, for all binders of the cabinet together.
std::vector<std::string> Store::documentKeysOfCabinet(const std::string& cabinetId)
{
    Stmt s(db_, "SELECT doc_key FROM vc_libdoc WHERE cabinet_id = ? ORDER BY rowid");
    s.bind(cabinetId);
    std::vector<std::string> out;
    while (s.step())
        out.push_back(s.text(0));
    return out;
}

}  // namespace velcor::sql
