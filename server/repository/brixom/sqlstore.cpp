// server/repository/brixom/sqlstore.cpp — the SQL module on SQLite: the
// tables and the store's own statements. Each statement is prepared once per
// store; every value travels as a bound parameter.
//
// Tables
//   brx_meta            name/value settings of the repository (schema version).
//   brx_library_property the library's properties (brxLibAdminGroup ...).
//   brx_user, brx_group, brx_group_member   users (password_hash: libsodium
//                       Argon2id string, never the password), groups, members.
//   brx_object          one row per document, folder, stored search and custom
//                       object: the common number space, owner, time added.
//   brx_permission      permissions of an object: grantee, type (16 user, 17
//                       group), level 0 to 4, in order.
//   brx_value           property values of an object: one row per value (position
//                       from 1); number holds the value when it is an integer,
//                       so that searches compare numbers as numbers.
//   brx_document, brx_version   documents (class, current version, check-out)
//                       and their versions (file name, content file in content/,
//                       flags).
//   brx_folder, brx_filing      folders (parent null: a top folder) and the
//                       documents filed in them.
//   brx_custom          custom objects: class, type, key and their repository id.
//   brx_stored_search, brx_search_property   stored searches kept in folders.
//   brx_description, brx_choice   property descriptions and their choices.
//   brx_word            the word index (FTS5) of versions' text content, by
//                       brx_version.row_id.

#include "server/repository/brixom/sqlstore.h"

#include "server/repository/brixom/sqlaccess.h"

#include <sqlite3.h>

#include <charconv>

namespace brx::sql {
namespace {

// Store::open() accepts this exact number only, and nothing converts a file from one version to
// another. Raising it makes existing repositories unopenable until such a step exists.
constexpr int kSchemaVersion = 1;

// Run once, when a repository is created. brx_object is the root: documents, folders, custom
// objects, stored searches, values and permissions hang on its id and go with it by ON DELETE
// CASCADE. The exceptions matter: a folder's parent_id does not cascade, so a folder with
// subfolders cannot be deleted, and brx_word is a virtual table that foreign keys do not reach.
constexpr const char* kSchema = R"SQL(
CREATE TABLE brx_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE brx_library_property (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE brx_user (
  id            INTEGER PRIMARY KEY,
  name          TEXT NOT NULL UNIQUE,
  full_name     TEXT NOT NULL DEFAULT '',
  password_hash TEXT NOT NULL,
  network_logon INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE brx_group (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE brx_group_member (
  group_id INTEGER NOT NULL REFERENCES brx_group(id) ON DELETE CASCADE,
  user_id  INTEGER NOT NULL REFERENCES brx_user(id) ON DELETE CASCADE,
  PRIMARY KEY (group_id, user_id)
);
CREATE TABLE brx_object (
  id    INTEGER PRIMARY KEY,
  type  INTEGER NOT NULL,
  owner TEXT NOT NULL,
  added TEXT NOT NULL
);
CREATE TABLE brx_permission (
  object_id    INTEGER NOT NULL REFERENCES brx_object(id) ON DELETE CASCADE,
  position     INTEGER NOT NULL,
  grantee      TEXT NOT NULL,
  grantee_type INTEGER NOT NULL,
  level        INTEGER NOT NULL,
  PRIMARY KEY (object_id, position)
);
CREATE INDEX brx_permission_grantee ON brx_permission(grantee, grantee_type);
CREATE TABLE brx_value (
  object_id INTEGER NOT NULL REFERENCES brx_object(id) ON DELETE CASCADE,
  name      TEXT NOT NULL,
  position  INTEGER NOT NULL,
  value     TEXT NOT NULL,
  number    INTEGER,
  PRIMARY KEY (object_id, name, position)
);
CREATE INDEX brx_value_text ON brx_value(name, value);
CREATE INDEX brx_value_number ON brx_value(name, number);
CREATE TABLE brx_document (
  id               INTEGER PRIMARY KEY REFERENCES brx_object(id) ON DELETE CASCADE,
  class_name       TEXT NOT NULL,
  current_version  INTEGER NOT NULL,
  save_setting     INTEGER NOT NULL DEFAULT 1,
  without_content  INTEGER NOT NULL DEFAULT 0,
  checkout_user    TEXT,
  checkout_date    TEXT NOT NULL DEFAULT '',
  checkout_path    TEXT NOT NULL DEFAULT ''
);
CREATE INDEX brx_document_checkout ON brx_document(checkout_user);
CREATE TABLE brx_version (
  row_id       INTEGER PRIMARY KEY,
  document_id  INTEGER NOT NULL REFERENCES brx_document(id) ON DELETE CASCADE,
  number       INTEGER NOT NULL,
  file_name    TEXT NOT NULL DEFAULT '',
  content_file TEXT,
  size         INTEGER NOT NULL DEFAULT 0,
  online       INTEGER NOT NULL DEFAULT 1,
  permanent    INTEGER NOT NULL DEFAULT 0,
  indexed      INTEGER NOT NULL DEFAULT 0,
  added_by     TEXT NOT NULL,
  added        TEXT NOT NULL,
  UNIQUE (document_id, number)
);
CREATE TABLE brx_folder (
  id        INTEGER PRIMARY KEY REFERENCES brx_object(id) ON DELETE CASCADE,
  parent_id INTEGER REFERENCES brx_folder(id),
  name      TEXT NOT NULL
);
CREATE INDEX brx_folder_parent ON brx_folder(parent_id);
CREATE TABLE brx_filing (
  folder_id   INTEGER NOT NULL REFERENCES brx_folder(id) ON DELETE CASCADE,
  document_id INTEGER NOT NULL REFERENCES brx_document(id) ON DELETE CASCADE,
  PRIMARY KEY (folder_id, document_id)
);
CREATE INDEX brx_filing_document ON brx_filing(document_id);
CREATE TABLE brx_custom (
  id            INTEGER PRIMARY KEY REFERENCES brx_object(id) ON DELETE CASCADE,
  class_name    TEXT NOT NULL,
  type          TEXT NOT NULL,
  object_key    TEXT NOT NULL,
  repository_id TEXT NOT NULL UNIQUE
);
CREATE INDEX brx_custom_type ON brx_custom(class_name, type, object_key);
CREATE TABLE brx_stored_search (
  id         INTEGER PRIMARY KEY REFERENCES brx_object(id) ON DELETE CASCADE,
  folder_id  INTEGER NOT NULL REFERENCES brx_folder(id) ON DELETE CASCADE,
  name       TEXT NOT NULL,
  query_text TEXT NOT NULL DEFAULT '',
  flags      INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE brx_search_property (
  search_id INTEGER NOT NULL REFERENCES brx_stored_search(id) ON DELETE CASCADE,
  name      TEXT NOT NULL,
  value     TEXT NOT NULL,
  PRIMARY KEY (search_id, name)
);
CREATE TABLE brx_description (
  id            INTEGER PRIMARY KEY,
  object_type   INTEGER NOT NULL,
  name          TEXT NOT NULL,
  class_name    TEXT NOT NULL DEFAULT '',
  label         TEXT NOT NULL DEFAULT '',
  type          INTEGER NOT NULL,
  size          INTEGER NOT NULL,
  default_value TEXT,
  states        INTEGER NOT NULL DEFAULT 0,
  choices_in_use INTEGER NOT NULL DEFAULT 0,
  UNIQUE (object_type, name)
);
CREATE TABLE brx_choice (
  description_id INTEGER NOT NULL REFERENCES brx_description(id) ON DELETE CASCADE,
  value          TEXT NOT NULL,
  display        TEXT NOT NULL,
  PRIMARY KEY (description_id, value)
);
CREATE VIRTUAL TABLE brx_word USING fts5(body, tokenize = 'unicode61');
)SQL";

// Has to be called before any other call on the connection, because sqlite3_errmsg() tells of the
// latest one.
[[noreturn]] void fail(sqlite3* db, std::string_view what)
{
    std::string text(what);
    if (db != nullptr) {
        text += ": ";
        text += sqlite3_errmsg(db);
    }
    throw StoreError(text);
}

// Decides what goes into brx_value.number. The whole text must be an integer: "42" gives 42 and
// "007" gives 7, while "", "4.5" and numbers beyond 64 bits give nothing.
std::optional<std::int64_t> integerText(std::string_view text)
{
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size())
        return std::nullopt;
    return v;
}

// An unset value becomes SQL NULL, which is not the same as an empty text: a NULL checkout_user
// means that nobody has the document checked out.
SqlValue optionalText(const std::optional<std::string>& v) { return v ? SqlValue(*v) : SqlValue(); }
SqlValue optionalId(const std::optional<std::int64_t>& v) { return v ? SqlValue(*v) : SqlValue(); }

// The userFrom, documentFrom, versionFrom, folderFrom and descriptionFrom functions read columns
// by position. Each depends on the order in its SELECT list, so a column added there must be added
// here at the same place.
UserRow userFrom(const Row& r)
{
    return {r.integer(0), r.text(1), r.text(2), r.text(3), r.integer(4) != 0};
}
DocumentRow documentFrom(const Row& r)
{
    DocumentRow d;
    d.id = r.integer(0);
    d.className = r.text(1);
    d.currentVersion = static_cast<int>(r.integer(2));
    d.saveSetting = static_cast<int>(r.integer(3));
    d.withoutContent = r.integer(4) != 0;
    // Tested for NULL first, because text() would turn NULL into an empty text and the document
    // would look checked out.
    if (!r.isNull(5))
        d.checkoutUser = r.text(5);
    d.checkoutDate = r.text(6);
    d.checkoutPath = r.text(7);
    return d;
}
VersionRow versionFrom(const Row& r)
{
    VersionRow v;
    v.rowId = r.integer(0);
    v.documentId = r.integer(1);
    v.number = static_cast<int>(r.integer(2));
    v.fileName = r.text(3);
    // Left unset when the version has no content file.
    if (!r.isNull(4))
        v.contentFile = r.text(4);
    v.size = r.integer(5);
    v.online = r.integer(6) != 0;
    v.permanent = r.integer(7) != 0;
    v.indexed = r.integer(8) != 0;
    v.addedBy = r.text(9);
    v.added = r.text(10);
    return v;
}
FolderRow folderFrom(const Row& r)
{
    FolderRow f;
    f.id = r.integer(0);
    // Left unset for a top folder.
    if (!r.isNull(1))
        f.parentId = r.integer(1);
    f.name = r.text(2);
    return f;
}
DescriptionRow descriptionFrom(const Row& r)
{
    DescriptionRow d;
    d.id = r.integer(0);
    d.objectType = static_cast<int>(r.integer(1));
    d.name = r.text(2);
    d.className = r.text(3);
    d.label = r.text(4);
    d.type = static_cast<int>(r.integer(5));
    d.size = static_cast<int>(r.integer(6));
    if (!r.isNull(7))
        d.defaultValue = r.text(7);
    // SQLite stores signed 64-bit integers only. The cast here and the one on writing carry the 64
    // bits over unchanged, even if the highest is set and the stored number is negative.
    d.states = static_cast<std::uint64_t>(r.integer(8));
    d.choicesInUse = r.integer(9) != 0;
    return d;
}

// Ends before any WHERE, so that callers can add their own condition and order. usersOfGroup()
// writes out the same columns in the same order because it needs the alias u.
constexpr const char* kUserColumns = "SELECT id, name, full_name, password_hash, network_logon FROM brx_user";
constexpr const char* kDocumentColumns =
    "SELECT id, class_name, current_version, save_setting, without_content, checkout_user, checkout_date,"
    " checkout_path FROM brx_document";
constexpr const char* kVersionColumns =
    "SELECT row_id, document_id, number, file_name, content_file, size, online, permanent, indexed, added_by,"
    " added FROM brx_version";
constexpr const char* kDescriptionColumns =
    "SELECT id, object_type, name, class_name, label, type, size, default_value, states, choices_in_use"
    " FROM brx_description";

}  // namespace

// ---- Row -------------------------------------------------------------------

bool Row::isNull(std::size_t i) const { return std::holds_alternative<std::monostate>(columns.at(i)); }

// Takes whatever type SQLite delivered. Texts are parsed, which next_object_id needs because
// brx_meta keeps it as text. NULL and texts that are no integers give 0, so a caller who must tell
// them apart asks isNull() first. A column index out of range throws.
std::int64_t Row::integer(std::size_t i) const
{
    const SqlValue& v = columns.at(i);
    if (auto p = std::get_if<std::int64_t>(&v))
        return *p;
    if (auto p = std::get_if<double>(&v))
        return static_cast<std::int64_t>(*p);
    if (auto p = std::get_if<std::string>(&v))
        return integerText(*p).value_or(0);
    return 0;
}

// NULL gives an empty text; numbers are written out in decimal.
std::string Row::text(std::size_t i) const
{
    const SqlValue& v = columns.at(i);
    if (auto p = std::get_if<std::string>(&v))
        return *p;
    if (auto p = std::get_if<std::int64_t>(&v))
        return std::to_string(*p);
    if (auto p = std::get_if<double>(&v))
        return std::to_string(*p);
    return {};
}

// ---- Statements --------------------------------------------------------------

class Statement {
public:
    // The length is passed along, so the text need not end in a null byte. If preparing fails, the
    // destructor does not run, but nothing is left over: SQLite sets the statement to null in that
    // case.
    Statement(sqlite3* db, std::string_view text) : db_(db)
    {
        if (sqlite3_prepare_v2(db_, text.data(), static_cast<int>(text.size()), &stmt_, nullptr) != SQLITE_OK)
            fail(db_, "prepare");
    }
    // Must happen before the connection is closed; see Store::~Store().
    ~Statement() { sqlite3_finalize(stmt_); }

    // Binds the parameters and steps through the rows, handing each one to onRow until it returns
    // false or the rows end. Statements without a result pass no callback. The statement is reset
    // at the end, because SQLite refuses to bind values to one that is still running.
    void run(const std::vector<SqlValue>& params, const std::function<bool(const Row&)>& onRow)
    {
        if (repo::bindSqlValues(stmt_, params) != SQLITE_OK)
            fail(db_, "bind");
        for (;;) {
            const int rc = sqlite3_step(stmt_);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW) {
                // The low byte holds the basic code, whether or not SQLite gives an extended one:
                // a violated UNIQUE is 2067 = 8 * 256 + 19, and 19 is SQLITE_CONSTRAINT. The flag
                // lets callers tell a broken rule of the tables, such as a duplicate name, from
                // other failures.
                const bool constraint = (rc & 0xFF) == SQLITE_CONSTRAINT;
                // Copied before the reset, since the message buffer belongs to the connection and
                // later calls may overwrite it.
                std::string text = sqlite3_errmsg(db_);
                sqlite3_reset(stmt_);
                throw StoreError("step: " + text, constraint);
            }
            // Without a callback the rows are passed over, but stepping goes on until the
            // statement is done.
            if (!onRow)
                continue;
            Row row;
            row.columns = repo::rowSqlValues(stmt_);
            if (!onRow(row))
                break;
        }
        // Also needed after an early stop: a SELECT left half read would keep its read open on the
        // database.
        sqlite3_reset(stmt_);
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Keeps one prepared statement per distinct text, so only fixed texts belong here; values go into
// params. The callback must not run the same text again on this store, since both runs would share
// one statement. The store's methods avoid that by collecting the rows first and working on them
// afterwards.
void StoreAccess::run(Store& store, std::string_view text, const std::vector<SqlValue>& params,
                      const std::function<bool(const Row&)>& onRow)
{
    auto it = store.statements_.find(text);
    if (it == store.statements_.end())
        it = store.statements_.emplace(std::string(text), std::make_unique<Statement>(store.db_, text)).first;
    it->second->run(params, onRow);
}

void StoreAccess::runOnce(Store& store, std::string_view text, const std::vector<SqlValue>& params,
                          const std::function<bool(const Row&)>& onRow)
{
    // The temporary statement is finalized at the end of this line, also when run() throws.
    Statement(store.db_, text).run(params, onRow);
}

// Reads all rows into memory before returning, so the caller may run any other statement while
// going through them.
std::vector<Row> StoreAccess::rows(Store& store, std::string_view text, const std::vector<SqlValue>& params)
{
    std::vector<Row> out;
    run(store, text, params, [&](const Row& r) {
        out.push_back(r);
        return true;
    });
    return out;
}

// Stops after the first row by returning false; further rows are not read. No row gives an empty
// optional.
std::optional<Row> StoreAccess::first(Store& store, std::string_view text, const std::vector<SqlValue>& params)
{
    std::optional<Row> out;
    run(store, text, params, [&](const Row& r) {
        out = r;
        return false;
    });
    return out;
}

// The value belongs to the connection and changes with each insert, so it must be read directly
// after the insert it is meant for.
std::int64_t StoreAccess::lastId(Store& store) { return sqlite3_last_insert_rowid(store.db_); }

namespace {
using A = StoreAccess;
// For statements whose rows, if there are any, do not matter.
void exec(Store& s, std::string_view text, const std::vector<SqlValue>& params = {}) { A::run(s, text, params, nullptr); }
}  // namespace

// ---- Store ---------------------------------------------------------------------

std::unique_ptr<Store> Store::open(const std::filesystem::path& file, bool create)
{
    // Opens the file, sets up the connection and then either creates the schema or checks its
    // version. Each failure throws StoreError.
    sqlite3* db = nullptr;
    // NOMUTEX leaves out SQLite's own locking of the connection, so a store may be used by one
    // thread at a time only. Without the CREATE flag a missing file is an error and not a new,
    // empty database.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        std::string text = "cannot open " + file.string() + ": " + (db ? sqlite3_errmsg(db) : "");
        // SQLite hands out a connection even when opening fails, and it has to be closed all the
        // same; closing null does nothing.
        sqlite3_close(db);
        throw StoreError(text);
    }
    // From here on the store owns the connection, so an exception further down closes it.
    std::unique_ptr<Store> store(new Store(db));
    // Waits up to 30 seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db, 30000);
    char* error = nullptr;
    auto script = [&](const char* text) {
        if (sqlite3_exec(db, text, nullptr, nullptr, &error) != SQLITE_OK) {
            // The message is memory that SQLite allocated: it is copied first and then freed,
            // before the throw.
            std::string what = error ? error : "script";
            sqlite3_free(error);
            throw StoreError(what);
        }
    };
    // Set outside any transaction, since SQLite ignores foreign_keys inside one and cannot switch
    // to WAL there. foreign_keys holds for this connection only, so it must be set at every open;
    // without it no delete would cascade.
    script("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
    if (create) {
        // Tables and first settings are written together or not at all. On a file that already has
        // these tables CREATE TABLE fails and everything is rolled back.
        Transaction tx(*store, true);
        script(kSchema);
        exec(*store, "INSERT INTO brx_meta(name, value) VALUES (?1, ?2)",
             {std::string("schema_version"), std::to_string(kSchemaVersion)});
        // The first number that nextObjectId() hands out.
        exec(*store, "INSERT INTO brx_meta(name, value) VALUES (?1, ?2)",
             {std::string("next_object_id"), std::string("1")});
        tx.commit();
    } else {
        // A database without brx_meta already fails while this query is prepared; one without the
        // entry or with another number is refused below.
        auto v = A::first(*store, "SELECT value FROM brx_meta WHERE name = ?1", {std::string("schema_version")});
        if (!v || v->text(0) != std::to_string(kSchemaVersion))
            throw StoreError("not a repository of this version: " + file.string());
    }
    return store;
}

Store::Store(sqlite3* db) : db_(db) {}

// The statements go first: sqlite3_close() refuses to close a connection that still has
// statements, which would leave it open.
Store::~Store()
{
    statements_.clear();
    sqlite3_close(db_);
}

// A writer takes the write lock at once. With a plain BEGIN the lock would be asked for at the
// first write, and if another connection had written since the first read, that write would fail
// at once without waiting. Transactions do not nest: SQLite refuses a BEGIN inside another.
Store::Transaction::Transaction(Store& store, bool write) : store_(store)
{
    exec(store_, write ? "BEGIN IMMEDIATE" : "BEGIN");
    open_ = true;
}

Store::Transaction::~Transaction()
{
    // Leaving the scope without commit(), for instance through an exception, undoes the work.
    if (open_) {
        try {
            // SQLite may already have rolled back by itself after a grave error, and ROLLBACK then
            // fails. The exception stops here because a destructor must not throw.
            exec(store_, "ROLLBACK");
        } catch (...) {
        }
    }
}

void Store::Transaction::commit()
{
    exec(store_, "COMMIT");
    // Cleared only after COMMIT has succeeded. If it throws, the destructor still rolls back.
    open_ = false;
}

// ---- library, users, groups ----------------------------------------------------

std::optional<std::string> Store::libraryProperty(std::string_view name)
{
    // A property that was never set gives an empty optional, which differs from one set to an
    // empty text.
    auto r = A::first(*this, "SELECT value FROM brx_library_property WHERE name = ?1", {std::string(name)});
    return r ? std::optional<std::string>(r->text(0)) : std::nullopt;
}

// Inserts the property or replaces its value.
void Store::setLibraryProperty(std::string_view name, std::string_view value)
{
    exec(*this,
         "INSERT INTO brx_library_property(name, value) VALUES (?1, ?2)"
         " ON CONFLICT(name) DO UPDATE SET value = excluded.value",
         {std::string(name), std::string(value)});
}

// Names are compared exactly, letter case included.
std::optional<UserRow> Store::user(std::string_view name)
{
    auto r = A::first(*this, std::string(kUserColumns) + " WHERE name = ?1", {std::string(name)});
    return r ? std::optional<UserRow>(userFrom(*r)) : std::nullopt;
}

std::vector<UserRow> Store::users()
{
    std::vector<UserRow> out;
    for (const Row& r : A::rows(*this, std::string(kUserColumns) + " ORDER BY name", {}))
        out.push_back(userFrom(r));
    return out;
}

// Returns the new id; row.id is not used. A name already taken throws StoreError with the
// constraint flag set.
std::int64_t Store::insertUser(const UserRow& row)
{
    exec(*this, "INSERT INTO brx_user(name, full_name, password_hash, network_logon) VALUES (?1, ?2, ?3, ?4)",
         {row.name, row.fullName, row.passwordHash, std::int64_t(row.networkLogon)});
    return A::lastId(*this);
}

// Finds the row by id. The name is not written, so a user cannot be renamed this way, and an
// unknown id changes nothing and raises no error.
void Store::updateUser(const UserRow& row)
{
    // An empty hash leaves the stored one: objects never hold a user's hash.
    exec(*this,
         "UPDATE brx_user SET full_name = ?2, password_hash = CASE WHEN ?3 = '' THEN password_hash ELSE ?3 END,"
         " network_logon = ?4 WHERE id = ?1",
         {row.id, row.fullName, row.passwordHash, std::int64_t(row.networkLogon)});
}

std::optional<GroupRow> Store::group(std::string_view name)
{
    auto r = A::first(*this, "SELECT id, name FROM brx_group WHERE name = ?1", {std::string(name)});
    return r ? std::optional<GroupRow>(GroupRow{r->integer(0), r->text(1)}) : std::nullopt;
}

std::vector<GroupRow> Store::groups()
{
    std::vector<GroupRow> out;
    for (const Row& r : A::rows(*this, "SELECT id, name FROM brx_group ORDER BY name", {}))
        out.push_back({r.integer(0), r.text(1)});
    return out;
}

// Group names are unique; a second group of the same name is a constraint error.
std::int64_t Store::insertGroup(std::string_view name)
{
    exec(*this, "INSERT INTO brx_group(name) VALUES (?1)", {std::string(name)});
    return A::lastId(*this);
}

// The order by name matters to Session::logon(), which may take the first group as the one the
// session acts in.
std::vector<GroupRow> Store::groupsOfUser(std::int64_t userId)
{
    std::vector<GroupRow> out;
    for (const Row& r : A::rows(*this,
                                "SELECT g.id, g.name FROM brx_group g JOIN brx_group_member m ON m.group_id = g.id"
                                " WHERE m.user_id = ?1 ORDER BY g.name",
                                {userId}))
        out.push_back({r.integer(0), r.text(1)});
    return out;
}

std::vector<UserRow> Store::usersOfGroup(std::int64_t groupId)
{
    std::vector<UserRow> out;
    for (const Row& r : A::rows(*this,
                                "SELECT u.id, u.name, u.full_name, u.password_hash, u.network_logon FROM brx_user u"
                                " JOIN brx_group_member m ON m.user_id = u.id WHERE m.group_id = ?1 ORDER BY u.name",
                                {groupId}))
        out.push_back(userFrom(r));
    return out;
}

// Adding a member twice is no error, but both ids must exist because of the foreign keys.
void Store::addMember(std::int64_t groupId, std::int64_t userId)
{
    exec(*this,
         "INSERT INTO brx_group_member(group_id, user_id) VALUES (?1, ?2) ON CONFLICT(group_id, user_id) DO NOTHING",
         {groupId, userId});
}

// Does nothing if the user is not in the group.
void Store::removeMember(std::int64_t groupId, std::int64_t userId)
{
    exec(*this, "DELETE FROM brx_group_member WHERE group_id = ?1 AND user_id = ?2", {groupId, userId});
}

// ---- objects, permissions, values ----------------------------------------------

std::int64_t Store::nextObjectId()
{
    // Reads the counter and writes it back raised by one: a stored "1" returns 1 and leaves "2".
    // These are two statements, so the caller must hold a write transaction; otherwise two
    // connections could read the same number.
    auto r = A::first(*this, "SELECT value FROM brx_meta WHERE name = ?1", {std::string("next_object_id")});
    const std::int64_t id = r ? r->integer(0) : 1;
    exec(*this, "UPDATE brx_meta SET value = ?2 WHERE name = ?1", {std::string("next_object_id"), std::to_string(id + 1)});
    return id;
}

// Comes before the row in brx_document, brx_folder, brx_custom or brx_stored_search with the same
// id, since those refer to this one.
void Store::insertObject(std::int64_t id, int type, std::string_view owner, std::string_view added)
{
    exec(*this, "INSERT INTO brx_object(id, type, owner, added) VALUES (?1, ?2, ?3, ?4)",
         {id, std::int64_t(type), std::string(owner), std::string(added)});
}

std::optional<ObjectRow> Store::object(std::int64_t id)
{
    auto r = A::first(*this, "SELECT id, type, owner, added FROM brx_object WHERE id = ?1", {id});
    if (!r)
        return std::nullopt;
    return ObjectRow{r->integer(0), static_cast<int>(r->integer(1)), r->text(2), r->text(3)};
}

// Removes the object with all that hangs on it. The content files on disk stay, so a caller that
// wants to delete them has to ask contentFilesOf() before this call, while the version rows still
// exist.
void Store::deleteObject(std::int64_t id)
{
    // The word index is no table with keys to cascade: its rows go first.
    exec(*this, "DELETE FROM brx_word WHERE rowid IN (SELECT row_id FROM brx_version WHERE document_id = ?1)", {id});
    // The cascade runs from here through brx_document to versions and filings. For a folder that
    // still has subfolders it fails as a constraint error.
    exec(*this, "DELETE FROM brx_object WHERE id = ?1", {id});
}

// Returned in the order in which setPermissions() was given them.
std::vector<PermissionRow> Store::permissions(std::int64_t objectId)
{
    std::vector<PermissionRow> out;
    for (const Row& r : A::rows(*this,
                                "SELECT grantee, grantee_type, level FROM brx_permission WHERE object_id = ?1"
                                " ORDER BY position",
                                {objectId}))
        out.push_back({r.text(0), static_cast<int>(r.integer(1)), static_cast<int>(r.integer(2))});
    return out;
}

// Replaces the whole list; an empty one leaves the object without permissions. As a delete
// followed by inserts, it needs a transaction around it, or a failure halfway would lose the old
// list.
void Store::setPermissions(std::int64_t objectId, const std::vector<PermissionRow>& rows)
{
    exec(*this, "DELETE FROM brx_permission WHERE object_id = ?1", {objectId});
    std::int64_t position = 1;
    for (const auto& p : rows)
        exec(*this,
             "INSERT INTO brx_permission(object_id, position, grantee, grantee_type, level) VALUES (?1, ?2, ?3, ?4, ?5)",
             {objectId, position++, p.grantee, std::int64_t(p.granteeType), std::int64_t(p.level)});
}

// Sorting by position puts the values of each name back in their order. A name without values has
// no entry in the map.
ValueMap Store::values(std::int64_t objectId)
{
    ValueMap out;
    for (const Row& r : A::rows(*this, "SELECT name, value FROM brx_value WHERE object_id = ?1 ORDER BY name, position",
                                {objectId}))
        out[r.text(0)].push_back(r.text(1));
    return out;
}

// Replaces all values of the object, including names missing from the map, so a caller who changes
// one property must pass the others as well. A name with an empty list leaves no row and is gone
// when read again.
void Store::setValues(std::int64_t objectId, const ValueMap& values)
{
    exec(*this, "DELETE FROM brx_value WHERE object_id = ?1", {objectId});
    for (const auto& [name, list] : values) {
        std::int64_t position = 1;
        for (const auto& v : list) {
            // The text is always kept, the number only where there is one: "10" is stored with 10,
            // "10a" with NULL. Numeric searches and integer sorting look at this column.
            auto number = integerText(v);
            exec(*this, "INSERT INTO brx_value(object_id, name, position, value, number) VALUES (?1, ?2, ?3, ?4, ?5)",
                 {objectId, name, position++, v, number ? SqlValue(*number) : SqlValue()});
        }
    }
}

// Lists each value once, from objects of type 1 only. The order is that of texts, so "10" comes
// before "9".
std::vector<std::string> Store::valuesInUse(std::string_view name)
{
    std::vector<std::string> out;
    for (const Row& r : A::rows(*this,
                                "SELECT DISTINCT v.value FROM brx_value v JOIN brx_object o ON o.id = v.object_id"
                                " WHERE v.name = ?1 AND o.type = 1 ORDER BY v.value",
                                {std::string(name)}))
        out.push_back(r.text(0));
    return out;
}

// ---- documents and versions ------------------------------------------------------

std::optional<DocumentRow> Store::document(std::int64_t id)
{
    // Empty if there is no such document; an id that belongs to a folder or another kind of object
    // finds nothing here either.
    auto r = A::first(*this, std::string(kDocumentColumns) + " WHERE id = ?1", {id});
    return r ? std::optional<DocumentRow>(documentFrom(*r)) : std::nullopt;
}

// The object row with the same id must be there already.
void Store::insertDocument(const DocumentRow& d)
{
    exec(*this,
         "INSERT INTO brx_document(id, class_name, current_version, save_setting, without_content, checkout_user,"
         " checkout_date, checkout_path) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
         {d.id, d.className, std::int64_t(d.currentVersion), std::int64_t(d.saveSetting),
          std::int64_t(d.withoutContent), optionalText(d.checkoutUser), d.checkoutDate, d.checkoutPath});
}

// Writes all columns but the id, so the row passed should come from document() and be changed from
// there. An unset checkoutUser writes NULL and so ends the check-out.
void Store::updateDocument(const DocumentRow& d)
{
    exec(*this,
         "UPDATE brx_document SET class_name = ?2, current_version = ?3, save_setting = ?4, without_content = ?5,"
         " checkout_user = ?6, checkout_date = ?7, checkout_path = ?8 WHERE id = ?1",
         {d.id, d.className, std::int64_t(d.currentVersion), std::int64_t(d.saveSetting),
          std::int64_t(d.withoutContent), optionalText(d.checkoutUser), d.checkoutDate, d.checkoutPath});
}

// Relies on checkout_user being NULL, not empty, when a document is not checked out.
std::vector<std::int64_t> Store::checkedOutDocuments()
{
    std::vector<std::int64_t> out;
    for (const Row& r : A::rows(*this, "SELECT id FROM brx_document WHERE checkout_user IS NOT NULL ORDER BY id", {}))
        out.push_back(r.integer(0));
    return out;
}

// Sorted by version number, lowest first.
std::vector<VersionRow> Store::versions(std::int64_t documentId)
{
    std::vector<VersionRow> out;
    for (const Row& r : A::rows(*this, std::string(kVersionColumns) + " WHERE document_id = ?1 ORDER BY number",
                                {documentId}))
        out.push_back(versionFrom(r));
    return out;
}

std::optional<VersionRow> Store::version(std::int64_t documentId, int number)
{
    auto r = A::first(*this, std::string(kVersionColumns) + " WHERE document_id = ?1 AND number = ?2",
                      {documentId, std::int64_t(number)});
    return r ? std::optional<VersionRow>(versionFrom(*r)) : std::nullopt;
}

// Takes the row id, which is what a Version search returns and what the word index uses, not the
// version number.
std::optional<VersionRow> Store::versionByRow(std::int64_t rowId)
{
    auto r = A::first(*this, std::string(kVersionColumns) + " WHERE row_id = ?1", {rowId});
    return r ? std::optional<VersionRow>(versionFrom(*r)) : std::nullopt;
}

// Returns the row id given by SQLite; v.rowId is not used. indexWords() needs this id. A number
// the document already has is a constraint error.
std::int64_t Store::insertVersion(const VersionRow& v)
{
    exec(*this,
         "INSERT INTO brx_version(document_id, number, file_name, content_file, size, online, permanent, indexed,"
         " added_by, added) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
         {v.documentId, std::int64_t(v.number), v.fileName, optionalText(v.contentFile), v.size,
          std::int64_t(v.online), std::int64_t(v.permanent), std::int64_t(v.indexed), v.addedBy, v.added});
    return A::lastId(*this);
}

// Document, number, and who added the version and when stay as they were inserted; changes to them
// in v are not written.
void Store::updateVersion(const VersionRow& v)
{
    exec(*this,
         "UPDATE brx_version SET file_name = ?2, content_file = ?3, size = ?4, online = ?5, permanent = ?6,"
         " indexed = ?7 WHERE row_id = ?1",
         {v.rowId, v.fileName, optionalText(v.contentFile), v.size, std::int64_t(v.online), std::int64_t(v.permanent),
          std::int64_t(v.indexed)});
}

// Versions without a content file are left out.
std::vector<std::string> Store::contentFilesOf(std::int64_t documentId)
{
    std::vector<std::string> out;
    for (const Row& r : A::rows(*this,
                                "SELECT content_file FROM brx_version WHERE document_id = ?1 AND content_file IS NOT NULL",
                                {documentId}))
        out.push_back(r.text(0));
    return out;
}

// Covers the versions of all documents. Session::logon() uses it to tell which files in the
// content folder are still needed.
std::vector<std::string> Store::contentFiles()
{
    std::vector<std::string> out;
    for (const Row& r : A::rows(*this, "SELECT content_file FROM brx_version WHERE content_file IS NOT NULL", {}))
        out.push_back(r.text(0));
    return out;
}

bool Store::contentFileInUse(std::string_view fileName)
{
    return A::first(*this, "SELECT 1 FROM brx_version WHERE content_file = ?1", {std::string(fileName)}).has_value();
}

// Replaces the version's text in the word index. The rowid must be the version's row_id, because
// the search and deleteObject() find the entry by it. The indexed flag of the version is not
// touched here.
void Store::indexWords(std::int64_t versionRowId, std::string_view text)
{
    exec(*this, "DELETE FROM brx_word WHERE rowid = ?1", {versionRowId});
    exec(*this, "INSERT INTO brx_word(rowid, body) VALUES (?1, ?2)", {versionRowId, std::string(text)});
}

// ---- folders ---------------------------------------------------------------------

std::optional<FolderRow> Store::folder(std::int64_t id)
{
    auto r = A::first(*this, "SELECT id, parent_id, name FROM brx_folder WHERE id = ?1", {id});
    return r ? std::optional<FolderRow>(folderFrom(*r)) : std::nullopt;
}

std::vector<FolderRow> Store::subFolders(std::optional<std::int64_t> parentId)
{
    std::vector<FolderRow> out;
    // Two statements are needed because parent_id = NULL is never true in SQL; top folders are
    // found only with IS NULL.
    const auto found = parentId
                           ? A::rows(*this, "SELECT id, parent_id, name FROM brx_folder WHERE parent_id = ?1 ORDER BY id",
                                     {*parentId})
                           : A::rows(*this, "SELECT id, parent_id, name FROM brx_folder WHERE parent_id IS NULL ORDER BY id",
                                     {});
    for (const Row& r : found)
        out.push_back(folderFrom(r));
    return out;
}

// Folder and parent must both exist; an unset parentId makes a top folder.
void Store::insertFolder(const FolderRow& f)
{
    exec(*this, "INSERT INTO brx_folder(id, parent_id, name) VALUES (?1, ?2, ?3)", {f.id, optionalId(f.parentId), f.name});
}

// Only the name is written. A changed parentId in f has no effect, so this does not move a folder.
void Store::updateFolder(const FolderRow& f)
{
    exec(*this, "UPDATE brx_folder SET name = ?2 WHERE id = ?1", {f.id, f.name});
}

std::vector<std::int64_t> Store::foldersOfDocument(std::int64_t documentId)
{
    std::vector<std::int64_t> out;
    for (const Row& r : A::rows(*this, "SELECT folder_id FROM brx_filing WHERE document_id = ?1 ORDER BY folder_id",
                                {documentId}))
        out.push_back(r.integer(0));
    return out;
}

std::vector<std::int64_t> Store::documentsInFolder(std::int64_t folderId)
{
    std::vector<std::int64_t> out;
    for (const Row& r : A::rows(*this, "SELECT document_id FROM brx_filing WHERE folder_id = ?1 ORDER BY document_id",
                                {folderId}))
        out.push_back(r.integer(0));
    return out;
}

bool Store::isFiled(std::int64_t folderId, std::int64_t documentId)
{
    return A::first(*this, "SELECT 1 FROM brx_filing WHERE folder_id = ?1 AND document_id = ?2", {folderId, documentId})
        .has_value();
}

// Filing a document twice in the same folder is a constraint error, unlike addMember(), which lets
// a repeat pass. isFiled() tells beforehand.
void Store::file(std::int64_t folderId, std::int64_t documentId)
{
    exec(*this, "INSERT INTO brx_filing(folder_id, document_id) VALUES (?1, ?2)", {folderId, documentId});
}

// Does nothing if the document is not in the folder; the document itself stays.
void Store::unfile(std::int64_t folderId, std::int64_t documentId)
{
    exec(*this, "DELETE FROM brx_filing WHERE folder_id = ?1 AND document_id = ?2", {folderId, documentId});
}

// ---- custom objects and stored searches --------------------------------------------

std::optional<CustomRow> Store::custom(std::string_view repositoryId)
{
    // The repository id is unique, so there is one row at most. The seed's control object, for
    // instance, is found by its full text with both ^ signs.
    auto r = A::first(*this,
                      "SELECT id, class_name, type, object_key, repository_id FROM brx_custom WHERE repository_id = ?1",
                      {std::string(repositoryId)});
    return r ? std::optional<CustomRow>(CustomRow{r->integer(0), r->text(1), r->text(2), r->text(3), r->text(4)})
             : std::nullopt;
}

std::optional<CustomRow> Store::customById(std::int64_t id)
{
    auto r = A::first(*this, "SELECT id, class_name, type, object_key, repository_id FROM brx_custom WHERE id = ?1", {id});
    return r ? std::optional<CustomRow>(CustomRow{r->integer(0), r->text(1), r->text(2), r->text(3), r->text(4)})
             : std::nullopt;
}

// The id must already be in brx_object. A repository id in use is a constraint error.
void Store::insertCustom(const CustomRow& c)
{
    exec(*this, "INSERT INTO brx_custom(id, class_name, type, object_key, repository_id) VALUES (?1, ?2, ?3, ?4, ?5)",
         {c.id, c.className, c.type, c.key, c.repositoryId});
}

std::optional<StoredSearchRow> Store::storedSearch(std::int64_t id)
{
    auto r = A::first(*this, "SELECT id, folder_id, name, query_text, flags FROM brx_stored_search WHERE id = ?1", {id});
    if (!r)
        return std::nullopt;
    // The last member, the map of search properties, starts empty and is filled from the second
    // table below.
    StoredSearchRow s{r->integer(0), r->integer(1), r->text(2), r->text(3), r->integer(4), {}};
    for (const Row& p : A::rows(*this, "SELECT name, value FROM brx_search_property WHERE search_id = ?1", {id}))
        s.searchProperties[p.text(0)] = p.text(1);
    return s;
}

std::vector<std::int64_t> Store::storedSearchesIn(std::int64_t folderId)
{
    std::vector<std::int64_t> out;
    for (const Row& r : A::rows(*this, "SELECT id FROM brx_stored_search WHERE folder_id = ?1 ORDER BY id", {folderId}))
        out.push_back(r.integer(0));
    return out;
}

// Folder and object row must exist already.
void Store::insertStoredSearch(const StoredSearchRow& s)
{
    exec(*this, "INSERT INTO brx_stored_search(id, folder_id, name, query_text, flags) VALUES (?1, ?2, ?3, ?4, ?5)",
         {s.id, s.folderId, s.name, s.queryText, s.flags});
    // Writes the search properties. It sets name, text and flags once more to the same values,
    // which changes nothing.
    updateStoredSearch(s);
}

// Replaces the search properties as a whole, so one missing from the map is deleted. The folder is
// not written. The several statements belong in one transaction, as in setValues().
void Store::updateStoredSearch(const StoredSearchRow& s)
{
    exec(*this, "UPDATE brx_stored_search SET name = ?2, query_text = ?3, flags = ?4 WHERE id = ?1",
         {s.id, s.name, s.queryText, s.flags});
    exec(*this, "DELETE FROM brx_search_property WHERE search_id = ?1", {s.id});
    for (const auto& [name, value] : s.searchProperties)
        exec(*this, "INSERT INTO brx_search_property(search_id, name, value) VALUES (?1, ?2, ?3)", {s.id, name, value});
}

// ---- property descriptions -----------------------------------------------------------

std::optional<DescriptionRow> Store::description(int objectType, std::string_view name)
{
    // Type and name together are unique, so a property has one description whatever its class. The
    // name is compared exactly.
    auto r = A::first(*this, std::string(kDescriptionColumns) + " WHERE object_type = ?1 AND name = ?2",
                      {std::int64_t(objectType), std::string(name)});
    return r ? std::optional<DescriptionRow>(descriptionFrom(*r)) : std::nullopt;
}

// With a class, returns the descriptions for that class and those with an empty class name, which
// hold for every class. Without one, returns all of the object type.
std::vector<DescriptionRow> Store::descriptions(int objectType, const std::optional<std::string>& className)
{
    std::vector<DescriptionRow> out;
    const auto found =
        className ? A::rows(*this,
                            std::string(kDescriptionColumns) +
                                " WHERE object_type = ?1 AND (class_name = '' OR class_name = ?2) ORDER BY id",
                            {std::int64_t(objectType), *className})
                  : A::rows(*this, std::string(kDescriptionColumns) + " WHERE object_type = ?1 ORDER BY id",
                            {std::int64_t(objectType)});
    for (const Row& r : found)
        out.push_back(descriptionFrom(r));
    return out;
}

// Returns the new id, which addChoice() needs; d.id is not used.
std::int64_t Store::insertDescription(const DescriptionRow& d)
{
    exec(*this,
         "INSERT INTO brx_description(object_type, name, class_name, label, type, size, default_value, states,"
         " choices_in_use) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
         {std::int64_t(d.objectType), d.name, d.className, d.label, std::int64_t(d.type), std::int64_t(d.size),
          optionalText(d.defaultValue), static_cast<std::int64_t>(d.states), std::int64_t(d.choicesInUse)});
    return A::lastId(*this);
}

// Object type and name are not written, as they identify the property.
void Store::updateDescription(const DescriptionRow& d)
{
    exec(*this,
         "UPDATE brx_description SET class_name = ?2, label = ?3, type = ?4, size = ?5, default_value = ?6,"
         " states = ?7, choices_in_use = ?8 WHERE id = ?1",
         {d.id, d.className, d.label, std::int64_t(d.type), std::int64_t(d.size), optionalText(d.defaultValue),
          static_cast<std::int64_t>(d.states), std::int64_t(d.choicesInUse)});
}

// No order is asked for, so callers cannot count on one.
std::vector<ChoiceRow> Store::choices(std::int64_t descriptionId)
{
    std::vector<ChoiceRow> out;
    for (const Row& r : A::rows(*this, "SELECT value, display FROM brx_choice WHERE description_id = ?1", {descriptionId}))
        out.push_back({r.text(0), r.text(1)});
    return out;
}

// Adding a value that is already there replaces its display text.
void Store::addChoice(std::int64_t descriptionId, const ChoiceRow& c)
{
    exec(*this,
         "INSERT INTO brx_choice(description_id, value, display) VALUES (?1, ?2, ?3)"
         " ON CONFLICT(description_id, value) DO UPDATE SET display = excluded.display",
         {descriptionId, c.value, c.display});
}

}  // namespace brx::sql
