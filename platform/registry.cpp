// platform/registry.cpp — the registry store in SQLite.
//
// Two tables: keys (id, parent, name, folded name) and values (key, name,
// folded name, type, data). The three roots are the keys 1 to 3 with parent
// 0. Ids come from AUTOINCREMENT and are never given out again, so a handle
// whose key was deleted cannot come to name a newer key of the same name.
// Folded names (ASCII upper case, as Windows compares and orders names) carry
// the unique indexes and the order in which keys are listed; values are
// listed in the order they were first set (their row ids, indexed per key).
//
// One connection per process, used under one mutex; every call runs in one
// transaction (BEGIN IMMEDIATE when it may write, so two writers queue on the
// database lock instead of failing half-way). WAL lets readers go on while a
// writer works. Handles are resolved inside the same lock and transaction, so
// a key deleted by another process is seen as deleted.
//
// Durability: SQLite writes each commit into the log whole and the store syncs
// the log itself once the commit is in it (synchronous=NORMAL, which leaves
// that sync to us), so that a caller inside a plat::SharedSyncs (a program
// writing its registrations and settings at its installation or first start)
// has all of its commits made durable by one sync at the scope's end instead
// of one each. A call that changes no row (a value set to what it holds, a key
// that is there) writes nothing and syncs nothing. A machine that stops before
// a sync keeps each commit whole or not at all; a process that dies keeps them
// all.

#include "platform/registry.h"

#include "platform/file.h"
#include "platform/module.h"
#include "platform/sharedsyncs.h"
#include "platform/slot.h"
#include "platform/system.h"
#include "platform/winerror.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace plat {
namespace {

constexpr std::size_t kMaxKeyNamePart = 255;
constexpr std::size_t kMaxValueName = 16383;
constexpr std::uint32_t kFirstRootHandle = HKEY_CLASSES_ROOT.id;
constexpr std::uint32_t kLastRootHandle = HKEY_LOCAL_MACHINE.id;
constexpr REGSAM kTreeChangeRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE;

// The log written ahead is copied back into the store by the commit that
// takes it past kLogPagesBeforeCopy pages, and cut back to the size kept when
// it begins again after that. The store holds a few hundred KiB of settings
// and registrations; with SQLite's defaults its log grew to 4 MiB, ten times
// the store, at a server's first start, and kept that size as long as any
// process had the store open, which for a server is its whole life.
constexpr int kLogPagesBeforeCopy = 128;
constexpr const char* kLogSizeKept = "PRAGMA journal_size_limit=524288";

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS registry_keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  folded TEXT NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS registry_keys_by_name ON registry_keys(parent, folded);"
    "CREATE TABLE IF NOT EXISTS registry_values("
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  folded TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS registry_values_by_name ON registry_values(key, folded);"
    "CREATE INDEX IF NOT EXISTS registry_values_in_order ON registry_values(key);"
    "INSERT OR IGNORE INTO registry_keys(id, parent, name, folded) VALUES"
    "  (1, 0, 'HKEY_CLASSES_ROOT', 'HKEY_CLASSES_ROOT'),"
    "  (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),"
    "  (3, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE');";

constexpr const char* kComputerNameKey = "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName";
constexpr const char* kComputerNameValue = "ComputerName";

// Every key below a key, the key included (?1). A damaged store may hold a
// root whose parent is one of its own keys, or a key that is its own parent:
// the walk takes each key once (UNION), so it ends, and never takes a root
// (ids 1 to 3) from below, so a tree's deletion leaves the rest of its root.
#define QAN_REGISTRY_TREE                                                                              \
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION "                                                     \
    "SELECT registry_keys.id FROM registry_keys JOIN tree ON registry_keys.parent = tree.id "          \
    "WHERE registry_keys.id > 3) "

struct OpenKey {
    std::int64_t id = 0;
    REGSAM access = 0;
};

struct Store {
    std::mutex lock;
    sqlite3* db = nullptr;
    std::atomic<std::uint64_t> openings{0};   // connections opened so far, changed under the lock
    std::uint64_t commits = 0;                // under the lock: commits that changed rows
    std::uint64_t synced = 0;                 // under the lock: of those, the first so many are durable
};

Store& store()
{
    static Store* s = new Store;   // lives as long as the process
    return *s;
}

std::string folded(std::string_view name)
{
    std::string f(name);
    for (char& c : f)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return f;
}

bool isRoot(std::uint32_t id) { return id >= kFirstRootHandle && id <= kLastRootHandle; }

DWORD storeError(int code, bool writing)
{
    switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_SCHEMA:
        return ERROR_BADDB;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return ERROR_CANTOPEN;
    default:
        return writing ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

// A prepared statement; every value goes in through a bound parameter.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) noexcept : db_(db)
    {
        rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value)
    {
        keep(sqlite3_bind_int64(stmt_, index, value));
        return *this;
    }
    Statement& bind(int index, std::string_view text)
    {
        // A null pointer would bind NULL; the empty text is a text.
        keep(sqlite3_bind_text(stmt_, index, text.data() ? text.data() : "", static_cast<int>(text.size()),
                               SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bindBlob(int index, const void* data, DWORD size)
    {
        // A zero-length blob, not NULL, when there is no data.
        keep(size == 0 ? sqlite3_bind_zeroblob(stmt_, index, 0)
                       : sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT));
        return *this;
    }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step()
    {
        if (rc_ != SQLITE_OK)
            return rc_;
        const int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            rc_ = rc;
        return rc;
    }

    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string_view text(int column) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string_view();
    }
    std::string_view blob(int column) const
    {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string_view();
    }
    int changes() const { return sqlite3_changes(db_); }

private:
    void keep(int rc)
    {
        if (rc_ == SQLITE_OK && rc != SQLITE_OK)
            rc_ = rc;
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

// One call's transaction; rolled back unless committed.
class Transaction {
public:
    Transaction(sqlite3* db, bool writing) : db_(db), writing_(writing)
    {
        rc_ = sqlite3_exec(db, writing ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr);
        active_ = rc_ == SQLITE_OK;
    }
    ~Transaction()
    {
        if (active_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    DWORD began() const { return storeError(rc_, writing_); }
    DWORD commit()
    {
        const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            active_ = false;
        return storeError(rc, writing_);
    }
    // The result of a call: its own error, or the commit's.
    DWORD finish(DWORD result) { return result == ERROR_SUCCESS ? commit() : result; }

private:
    sqlite3* db_;
    bool writing_;
    bool active_ = false;
    int rc_;
};

// The parts of a '\'-separated key path; none for a null or empty path.
DWORD splitPath(const char* path, std::vector<std::string_view>* parts)
{
    parts->clear();
    if (!path || !*path)
        return ERROR_SUCCESS;
    std::string_view rest(path);
    if (rest.back() == '\\')
        rest.remove_suffix(1);
    if (rest.empty())
        return ERROR_SUCCESS;
    for (;;) {
        const auto cut = rest.find('\\');
        const std::string_view part = rest.substr(0, cut);
        if (part.empty())
            return ERROR_BAD_PATHNAME;
        if (part.size() > kMaxKeyNamePart)
            return ERROR_INVALID_PARAMETER;
        parts->push_back(part);
        if (cut == std::string_view::npos)
            return ERROR_SUCCESS;
        rest.remove_prefix(cut + 1);
    }
}

DWORD checkValueName(const char* name)
{
    return name && std::strlen(name) > kMaxValueName ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// The id of a key's sub-key, 0 when there is none.
DWORD findChild(sqlite3* db, std::int64_t parent, std::string_view name, std::int64_t* child)
{
    Statement s(db, "SELECT id FROM registry_keys WHERE parent = ?1 AND folded = ?2");
    s.bind(1, parent).bind(2, folded(name));
    const int rc = s.step();
    *child = rc == SQLITE_ROW ? s.integer(0) : 0;
    return storeError(rc, false);
}

DWORD insertChild(sqlite3* db, std::int64_t parent, std::string_view name, std::int64_t* child)
{
    Statement s(db, "INSERT INTO registry_keys(parent, name, folded) VALUES(?1, ?2, ?3)");
    s.bind(1, parent).bind(2, name).bind(3, folded(name));
    const int rc = s.step();
    *child = sqlite3_last_insert_rowid(db);
    return storeError(rc, true);
}

// Walks the path down from a key; *found is 0 when a key on it is missing.
DWORD walk(sqlite3* db, std::int64_t from, const std::vector<std::string_view>& parts, std::int64_t* found)
{
    std::int64_t id = from;
    for (const auto part : parts) {
        if (DWORD e = findChild(db, id, part, &id))
            return e;
        if (id == 0)
            break;
    }
    *found = id;
    return ERROR_SUCCESS;
}

// Walks the path down, making the missing keys; creating them needs mayCreate.
DWORD walkCreating(sqlite3* db, std::int64_t from, const std::vector<std::string_view>& parts, bool mayCreate,
                   std::int64_t* found, bool* created)
{
    std::int64_t id = from;
    *created = false;
    for (const auto part : parts) {
        std::int64_t child = 0;
        if (!*created)
            if (DWORD e = findChild(db, id, part, &child))
                return e;
        if (child == 0) {
            if (!mayCreate)
                return ERROR_ACCESS_DENIED;
            if (DWORD e = insertChild(db, id, part, &child))
                return e;
            *created = true;
        }
        id = child;
    }
    *found = id;
    return ERROR_SUCCESS;
}

// Whether the key holds the value with this type and data already.
DWORD holdsValue(sqlite3* db, std::int64_t key, std::string_view name, DWORD type, const void* data, DWORD size,
                 bool* same)
{
    Statement s(db, "SELECT type, data FROM registry_values WHERE key = ?1 AND folded = ?2");
    s.bind(1, key).bind(2, folded(name));
    const int rc = s.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return storeError(rc, false);
    *same = rc == SQLITE_ROW && s.integer(0) == static_cast<std::int64_t>(type) &&
            s.blob(1) == std::string_view(static_cast<const char*>(data), data ? size : 0);
    return ERROR_SUCCESS;
}

DWORD putValue(sqlite3* db, std::int64_t key, std::string_view name, DWORD type, const void* data, DWORD size)
{
    // A value set to what it holds is left as it is: nothing to write, and
    // nothing to sync (every program's start registers its classes again).
    bool same = false;
    if (DWORD e = holdsValue(db, key, name, type, data, size, &same))
        return e;
    if (same)
        return ERROR_SUCCESS;
    Statement s(db,
                "INSERT INTO registry_values(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    s.bind(1, key).bind(2, name).bind(3, folded(name)).bind(4, static_cast<std::int64_t>(type)).bindBlob(5, data, size);
    if (DWORD e = storeError(s.step(), true))
        return e;
    // A damaged store can take the row and then give back an error, or
    // another row, for it: the value is read back inside the caller's
    // transaction, which rolls back when it is not the one written.
    if (DWORD e = holdsValue(db, key, name, type, data, size, &same))
        return e;
    return same ? ERROR_SUCCESS : ERROR_BADDB;
}

// Sets the values that the operating system keeps up to date on Windows.
DWORD refreshSystemValues(sqlite3* db)
{
    std::vector<std::string_view> parts;
    if (DWORD e = splitPath(kComputerNameKey, &parts))
        return e;
    std::int64_t key = 0;
    bool created = false;
    if (DWORD e = walkCreating(db, HKEY_LOCAL_MACHINE.id - kFirstRootHandle + 1, parts, true, &key, &created))
        return e;
    const std::string name = computerName();
    return putValue(db, key, kComputerNameValue, REG_SZ, name.c_str(), static_cast<DWORD>(name.size() + 1));
}

// Syncs the store's log through the connection's own handle of it: every
// commit written before the sync began is durable after it.
int syncLog(sqlite3* db)
{
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log || !log->pMethods)
        return SQLITE_IOERR_FSYNC;
    return log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
}

// Under the store's lock: makes the commits so far durable unless synced already.
DWORD syncCommits(Store& s)
{
    if (s.synced >= s.commits)
        return ERROR_SUCCESS;
    if (const int rc = syncLog(s.db); rc != SQLITE_OK)
        return storeError(rc, true);
    s.synced = s.commits;
    return ERROR_SUCCESS;
}

// Under the store's lock, after a commit that changed rows: makes it durable
// now, or hands that to the caller's SharedSyncs. A scope's sync finds the
// commits synced already when an earlier sync covered them. (The log's copy
// back into the store, every kLogPagesBeforeCopy pages, syncs both files
// whether commits wait in a scope or not: the log's file stays that small.)
DWORD madeDurable(Store& s)
{
    const std::uint64_t commit = ++s.commits;
    const bool deferred = deferSync(&s, [&s, commit]() -> int {
        std::lock_guard guard(s.lock);
        if (!s.db || s.synced >= commit)   // synced since, or by the store's closing
            return 0;
        return syncCommits(s) == ERROR_SUCCESS ? 0 : SQLITE_IOERR_FSYNC;
    });
    return deferred ? ERROR_SUCCESS : syncCommits(s);
}

// Runs a step of opening the store again for as long as another process
// holds the lock it needs, up to the time a call waits for the store. The
// busy handler does not cover every step: setting the journal mode turns a
// read lock into a write lock, and SQLite refuses that at once instead of
// waiting (two processes doing it together would each wait for the other).
template <class Step>
DWORD waitingForTheStore(std::chrono::steady_clock::time_point giveUp, Step step)
{
    for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(20))) {
        const DWORD result = step();
        if (result != ERROR_BUSY || std::chrono::steady_clock::now() + pause > giveUp)
            return result;
        std::this_thread::sleep_for(pause);
    }
}

DWORD openDatabase(Store& s)
{
    if (s.db)
        return ERROR_SUCCESS;
    const std::string folder = registryFolder();
    // The store keeps logins and settings: its folder and files are the
    // user's alone, whatever the umask of the program that makes them first
    // (sqlite gives its journal files the mode of the store).
    if (createDirectory(folder) == ERROR_SUCCESS)   // there already, most of the time
        ::chmod(folder.c_str(), 0700);
    const std::string path = folder + "/registry.db";
    if (const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); made >= 0)
        ::close(made);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        return storeError(rc == SQLITE_CANTOPEN ? rc : SQLITE_CANTOPEN, true);
    }
    sqlite3_busy_timeout(db, kRegistryBusyWaitMs);
    sqlite3_extended_result_codes(db, 1);
    // Every step below waits for other processes opening or using the store
    // as a call does: a fresh installation's programs may all start at once.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRegistryBusyWaitMs);
    DWORD result = waitingForTheStore(giveUp, [&] {
        return storeError(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), true);
    });
    if (result == ERROR_SUCCESS) {
        sqlite3_wal_autocheckpoint(db, kLogPagesBeforeCopy);
        result = storeError(sqlite3_exec(db, kLogSizeKept, nullptr, nullptr, nullptr), true);
    }
    if (result == ERROR_SUCCESS)
        result = storeError(sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr), true);
    const sqlite3_int64 changesBefore = sqlite3_total_changes64(db);
    if (result == ERROR_SUCCESS) {
        result = waitingForTheStore(giveUp, [&] {
            Transaction t(db, true);
            DWORD made = t.began();
            if (made == ERROR_SUCCESS)
                made = storeError(sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr), true);
            if (made == ERROR_SUCCESS)
                made = refreshSystemValues(db);
            return t.finish(made);
        });
    }
    if (result != ERROR_SUCCESS) {
        sqlite3_close_v2(db);
        return result;
    }
    s.db = db;
    ++s.openings;
    return sqlite3_total_changes64(db) != changesBefore ? madeDurable(s) : ERROR_SUCCESS;
}

// What a handle stands for, checked inside the caller's transaction.
DWORD resolve(sqlite3* db, RegistryKey key, OpenKey* out)
{
    if (isRoot(key.id)) {
        *out = OpenKey{key.id - kFirstRootHandle + 1, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    const OpenKey* open = Slot<OpenKey>::fromId(key.id).get();
    if (!open)
        return ERROR_INVALID_HANDLE;
    Statement s(db, "SELECT 1 FROM registry_keys WHERE id = ?1");
    s.bind(1, open->id);
    const int rc = s.step();
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? ERROR_KEY_DELETED : storeError(rc, false);
    *out = *open;
    return ERROR_SUCCESS;
}

// A new handle for a key. Ids that read as a root are set aside, so that a
// handle never looks like one.
DWORD addHandle(const OpenKey& key, RegistryKey* result)
{
    auto object = std::make_unique<OpenKey>(key);
    const auto tag = slots::tagOf<OpenKey>();
    std::vector<std::uint32_t> setAside;
    std::uint32_t id = slots::add(object.get(), tag);
    while (isRoot(id)) {
        setAside.push_back(id);
        id = slots::add(object.get(), tag);
    }
    for (const std::uint32_t unused : setAside)
        slots::remove(unused, tag);
    if (id == 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    object.release();
    result->id = id;
    return ERROR_SUCCESS;
}

// Runs one call against the store: takes the lock, opens the database and a
// transaction, and commits when the body succeeds.
std::atomic<std::uint64_t> changeCalls{0};

template <class Body>
DWORD withStore(bool writing, Body body) noexcept
{
    try {
        Store& s = store();
        std::lock_guard guard(s.lock);
        if (DWORD e = openDatabase(s))
            return e;
        Transaction t(s.db, writing);
        if (DWORD e = t.began())
            return e;
        const sqlite3_int64 changesBefore = sqlite3_total_changes64(s.db);
        DWORD result = t.finish(body(s.db));
        if (writing)
            ++changeCalls;
        if (result == ERROR_SUCCESS && sqlite3_total_changes64(s.db) != changesBefore)
            result = madeDurable(s);
        return result;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_GEN_FAILURE;
    }
}

// The store's mark without the store's lock. The WAL index that the store's
// connections share (its "-shm" file) begins with two copies of its header,
// which every commit of any connection rewrites, the second copy first. A
// reader that finds both copies alike and as they were just before the mark
// was last taken under the lock knows that nothing was committed since, so
// the mark stands; anything else takes the lock. The mark's parts are kept
// behind a sequence number that is odd while they change.
class QuickMark {
public:
    static constexpr std::size_t kWords = 6;   // one copy of the header, 48 bytes
    using Header = std::array<std::uint64_t, kWords>;

    // The header as it is now; false when it cannot be read whole or is
    // being rewritten.
    bool readHeader(Header& header) const noexcept
    {
        std::uint64_t copies[2 * kWords];
        const int fd = fd_.load(std::memory_order_acquire);
        if (fd < 0 || ::pread(fd, copies, sizeof copies, 0) != static_cast<ssize_t>(sizeof copies))
            return false;
        if (std::memcmp(copies, copies + kWords, sizeof copies / 2) != 0)
            return false;
        if (reinterpret_cast<const unsigned char*>(copies)[12] == 0)   // not yet made
            return false;
        std::copy(copies, copies + kWords, header.begin());
        return true;
    }

    // Under the store's lock: reads from now on the WAL index of db, the
    // store as opened for the opening-th time. One descriptor serves every
    // opening, its file replaced in one step, so that a reader never meets
    // a descriptor closed or given to another file.
    bool bind(sqlite3* db, std::uint64_t opening) noexcept
    {
        if (boundOpening_ == opening)
            return bound_;
        boundOpening_ = opening;
        bound_ = false;
        const char* file = sqlite3_db_filename(db, "main");
        if (!file || !*file)
            return false;
        const int fd = ::open((std::string(file) + "-shm").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const int kept = fd_.load(std::memory_order_relaxed);
        if (kept < 0) {
            fd_.store(fd, std::memory_order_release);
        } else {
            const bool moved = ::dup3(fd, kept, O_CLOEXEC) == kept;
            ::close(fd);
            if (!moved)
                return false;
        }
        bound_ = true;
        return true;
    }

    // Under the store's lock: the mark taken with the header read before it.
    void publish(const Header& before, std::uint64_t opening, std::int64_t others) noexcept
    {
        change([&] {
            for (std::size_t i = 0; i < kWords; ++i)
                header_[i].store(before[i], std::memory_order_relaxed);
            opening_.store(opening, std::memory_order_relaxed);
            others_.store(others, std::memory_order_relaxed);
            valid_.store(true, std::memory_order_relaxed);
        });
    }

    // Under the store's lock, as the store closes.
    void forget() noexcept
    {
        change([&] { valid_.store(false, std::memory_order_relaxed); });
    }

    // The mark, when nothing was committed since it was published for the
    // opening that stands now.
    std::optional<RegistryVersion> mark(std::uint64_t opening, std::uint64_t changes) const noexcept
    {
        const std::uint64_t first = sequence_.load(std::memory_order_acquire);
        if (first & 1)
            return std::nullopt;
        Header kept;
        for (std::size_t i = 0; i < kWords; ++i)
            kept[i] = header_[i].load(std::memory_order_relaxed);
        const std::uint64_t keptOpening = opening_.load(std::memory_order_relaxed);
        const std::int64_t others = others_.load(std::memory_order_relaxed);
        const bool valid = valid_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) != first || !valid || keptOpening != opening)
            return std::nullopt;
        Header now;
        if (!readHeader(now) || now != kept)
            return std::nullopt;
        return RegistryVersion{opening, changes, others};
    }

private:
    template <class Change>
    void change(Change body) noexcept
    {
        const std::uint64_t at = sequence_.load(std::memory_order_relaxed);
        sequence_.store(at + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        body();
        sequence_.store(at + 2, std::memory_order_release);
    }

    std::atomic<int> fd_{-1};
    std::uint64_t boundOpening_ = 0;   // under the store's lock, as is bound_
    bool bound_ = false;
    std::atomic<std::uint64_t> sequence_{0};
    std::array<std::atomic<std::uint64_t>, kWords> header_{};
    std::atomic<std::uint64_t> opening_{0};
    std::atomic<std::int64_t> others_{0};
    std::atomic<bool> valid_{false};
};

QuickMark& quickMark()
{
    static QuickMark* q = new QuickMark;   // lives as long as the process, as the store does
    return *q;
}

// Copies a value's data out as regQueryValue and regEnumValue promise.
DWORD giveData(std::string_view stored, std::int64_t storedType, DWORD* type, void* data, DWORD* size)
{
    const auto needed = static_cast<DWORD>(stored.size());
    if (data && needed > *size) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed)
        std::memcpy(data, stored.data(), needed);
    if (size)
        *size = needed;
    if (type)
        *type = static_cast<DWORD>(storedType);
    return ERROR_SUCCESS;
}

// Copies a name out as regEnumKey and regEnumValue promise.
DWORD giveName(std::string_view stored, char* name, DWORD* nameSize)
{
    if (stored.size() + 1 > *nameSize) {
        *nameSize = static_cast<DWORD>(stored.size() + 1);
        return ERROR_MORE_DATA;
    }
    // A damaged store's record may hold no name at all (no text, not even an
    // empty one): nothing to copy then.
    if (!stored.empty())
        std::memcpy(name, stored.data(), stored.size());
    name[stored.size()] = '\0';
    *nameSize = static_cast<DWORD>(stored.size());
    return ERROR_SUCCESS;
}

DWORD deleteBelow(sqlite3* db, std::int64_t top, bool keepTop)
{
    Statement values(db, QAN_REGISTRY_TREE "DELETE FROM registry_values WHERE key IN (SELECT id FROM tree)");
    values.bind(1, top);
    if (DWORD e = storeError(values.step(), true))
        return e;
    Statement keys(db, QAN_REGISTRY_TREE "DELETE FROM registry_keys WHERE id IN (SELECT id FROM tree) AND id <> ?2");
    keys.bind(1, top).bind(2, keepTop ? top : 0);
    return storeError(keys.step(), true);
}

} // namespace

std::uint64_t regChangeCount() noexcept { return changeCalls.load(); }

std::optional<RegistryVersion> regStoreVersion() noexcept
{
    try {
        Store& s = store();
        QuickMark& quick = quickMark();
        if (auto mark = quick.mark(s.openings.load(std::memory_order_acquire), changeCalls.load()))
            return mark;
        std::lock_guard guard(s.lock);
        if (openDatabase(s) != ERROR_SUCCESS)
            return std::nullopt;
        const std::uint64_t opening = s.openings.load(std::memory_order_relaxed);
        // The header before the mark: a commit between the two moves the
        // header past it, and the next reader takes the lock.
        QuickMark::Header before;
        const bool known = quick.bind(s.db, opening) && quick.readHeader(before);
        // data_version moves with every commit of another connection, and
        // reads the shared WAL index alone: no transaction, no page read.
        Statement version(s.db, "PRAGMA data_version");
        if (version.step() != SQLITE_ROW)
            return std::nullopt;
        const std::int64_t others = version.integer(0);
        if (known)
            quick.publish(before, opening, others);
        return RegistryVersion{opening, changeCalls.load(), others};
    } catch (...) {
        return std::nullopt;
    }
}

DWORD regOpenKey(RegistryKey parent, const char* subKey, REGSAM access, RegistryKey* result) noexcept
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::string_view> parts;
    if (DWORD e = splitPath(subKey, &parts))
        return e;
    OpenKey found{0, access};
    if (DWORD e = withStore(false, [&](sqlite3* db) {
            OpenKey from;
            if (DWORD e = resolve(db, parent, &from))
                return e;
            if (DWORD e = walk(db, from.id, parts, &found.id))
                return e;
            return found.id == 0 ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
        }))
        return e;
    try {
        return addHandle(found, result);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD regCreateKey(RegistryKey parent, const char* subKey, REGSAM access, RegistryKey* result,
                   DWORD* disposition) noexcept
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::string_view> parts;
    if (DWORD e = splitPath(subKey, &parts))
        return e;
    OpenKey found{0, access};
    bool created = false;
    if (DWORD e = withStore(true, [&](sqlite3* db) {
            OpenKey from;
            if (DWORD e = resolve(db, parent, &from))
                return e;
            return walkCreating(db, from.id, parts, (from.access & KEY_CREATE_SUB_KEY) != 0, &found.id, &created);
        }))
        return e;
    try {
        if (DWORD e = addHandle(found, result))
            return e;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

DWORD regDuplicateKey(RegistryKey key, RegistryKey* result) noexcept
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    if (isRoot(key.id)) {
        *result = key;
        return ERROR_SUCCESS;
    }
    OpenKey found;
    if (DWORD e = withStore(false, [&](sqlite3* db) { return resolve(db, key, &found); }))
        return e;
    try {
        return addHandle(found, result);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD regCloseKey(RegistryKey key) noexcept
{
    if (isRoot(key.id))
        return ERROR_SUCCESS;
    std::lock_guard guard(store().lock);   // no call is using the handle meanwhile
    OpenKey* open = Slot<OpenKey>::fromId(key.id).release();
    if (!open)
        return ERROR_INVALID_HANDLE;
    delete open;
    return ERROR_SUCCESS;
}

DWORD regQueryValue(RegistryKey key, const char* name, DWORD* type, void* data, DWORD* size) noexcept
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    if (DWORD e = checkValueName(name))
        return e;
    return withStore(false, [&](sqlite3* db) {
        OpenKey open;
        if (DWORD e = resolve(db, key, &open))
            return e;
        if (!(open.access & KEY_QUERY_VALUE))
            return ERROR_ACCESS_DENIED;
        Statement s(db, "SELECT type, data FROM registry_values WHERE key = ?1 AND folded = ?2");
        s.bind(1, open.id).bind(2, folded(name ? name : ""));
        const int rc = s.step();
        if (rc != SQLITE_ROW)
            return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : storeError(rc, false);
        return giveData(s.blob(1), s.integer(0), type, data, size);
    });
}

DWORD regSetValue(RegistryKey key, const char* name, DWORD type, const void* data, DWORD size) noexcept
{
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    if (DWORD e = checkValueName(name))
        return e;
    return withStore(true, [&](sqlite3* db) {
        OpenKey open;
        if (DWORD e = resolve(db, key, &open))
            return e;
        if (!(open.access & KEY_SET_VALUE))
            return ERROR_ACCESS_DENIED;
        return putValue(db, open.id, name ? name : "", type, data, size);
    });
}

DWORD regDeleteValue(RegistryKey key, const char* name) noexcept
{
    if (DWORD e = checkValueName(name))
        return e;
    return withStore(true, [&](sqlite3* db) {
        OpenKey open;
        if (DWORD e = resolve(db, key, &open))
            return e;
        if (!(open.access & KEY_SET_VALUE))
            return ERROR_ACCESS_DENIED;
        Statement s(db, "DELETE FROM registry_values WHERE key = ?1 AND folded = ?2");
        s.bind(1, open.id).bind(2, folded(name ? name : ""));
        if (DWORD e = storeError(s.step(), true))
            return e;
        return s.changes() == 0 ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
    });
}

DWORD regEnumKey(RegistryKey key, DWORD index, char* name, DWORD* nameSize) noexcept
{
    if (!name || !nameSize)
        return ERROR_INVALID_PARAMETER;
    return withStore(false, [&](sqlite3* db) {
        OpenKey open;
        if (DWORD e = resolve(db, key, &open))
            return e;
        if (!(open.access & KEY_ENUMERATE_SUB_KEYS))
            return ERROR_ACCESS_DENIED;
        Statement s(db, "SELECT name FROM registry_keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2");
        s.bind(1, open.id).bind(2, static_cast<std::int64_t>(index));
        const int rc = s.step();
        if (rc != SQLITE_ROW)
            return rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : storeError(rc, false);
        return giveName(s.text(0), name, nameSize);
    });
}

DWORD regEnumValue(RegistryKey key, DWORD index, char* name, DWORD* nameSize, DWORD* type, void* data,
                   DWORD* dataSize) noexcept
{
    if (!name || !nameSize || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    return withStore(false, [&](sqlite3* db) {
        OpenKey open;
        if (DWORD e = resolve(db, key, &open))
            return e;
        if (!(open.access & KEY_QUERY_VALUE))
            return ERROR_ACCESS_DENIED;
        // The value is found by index on the key's value ids alone; only
        // its own data is read, never the data of the values before it.
        Statement s(db,
                    "SELECT name, type, data FROM registry_values WHERE rowid = "
                    "(SELECT rowid FROM registry_values WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2)");
        s.bind(1, open.id).bind(2, static_cast<std::int64_t>(index));
        const int rc = s.step();
        if (rc != SQLITE_ROW)
            return rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : storeError(rc, false);
        const std::string_view storedName = s.text(0);
        if (storedName.size() + 1 > *nameSize) {
            *nameSize = static_cast<DWORD>(storedName.size() + 1);
            return ERROR_MORE_DATA;
        }
        if (DWORD e = giveData(s.blob(2), s.integer(1), type, data, dataSize))
            return e;
        return giveName(storedName, name, nameSize);
    });
}

DWORD regDeleteKey(RegistryKey parent, const char* subKey) noexcept
{
    std::vector<std::string_view> parts;
    if (DWORD e = splitPath(subKey, &parts))
        return e;
    if (parts.empty())
        return ERROR_INVALID_PARAMETER;
    return withStore(true, [&](sqlite3* db) {
        OpenKey from;
        if (DWORD e = resolve(db, parent, &from))
            return e;
        if (!(from.access & kTreeChangeRights))
            return ERROR_ACCESS_DENIED;
        std::int64_t target = 0;
        if (DWORD e = walk(db, from.id, parts, &target))
            return e;
        if (target == 0)
            return ERROR_FILE_NOT_FOUND;
        Statement children(db, "SELECT 1 FROM registry_keys WHERE parent = ?1 LIMIT 1");
        children.bind(1, target);
        const int rc = children.step();
        if (rc == SQLITE_ROW)
            return ERROR_ACCESS_DENIED;
        if (rc != SQLITE_DONE)
            return storeError(rc, false);
        return deleteBelow(db, target, false);
    });
}

DWORD regDeleteTree(RegistryKey parent, const char* subKey) noexcept
{
    std::vector<std::string_view> parts;
    if (DWORD e = splitPath(subKey, &parts))
        return e;
    return withStore(true, [&](sqlite3* db) {
        OpenKey from;
        if (DWORD e = resolve(db, parent, &from))
            return e;
        if (!(from.access & kTreeChangeRights))
            return ERROR_ACCESS_DENIED;
        std::int64_t target = 0;
        if (DWORD e = walk(db, from.id, parts, &target))
            return e;
        if (target == 0)
            return ERROR_FILE_NOT_FOUND;
        return deleteBelow(db, target, parts.empty());
    });
}

// One call's transaction: the key made when missing and its value set, as
// regCreateKey and regSetValue on the new handle would, in one commit.
DWORD regWriteText(RegistryKey root, const char* subKey, const char* name, std::string_view value) noexcept
{
    if (DWORD e = checkValueName(name))
        return e;
    try {
        std::vector<std::string_view> parts;
        if (DWORD e = splitPath(subKey, &parts))
            return e;
        const std::string data(value);
        return withStore(true, [&](sqlite3* db) {
            OpenKey from;
            if (DWORD e = resolve(db, root, &from))
                return e;
            std::int64_t key = 0;
            bool created = false;
            if (DWORD e = walkCreating(db, from.id, parts, (from.access & KEY_CREATE_SUB_KEY) != 0, &key, &created))
                return e;
            return putValue(db, key, name ? name : "", REG_SZ, data.c_str(), static_cast<DWORD>(data.size() + 1));
        });
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

std::string registryFolder() { return dataHome() + "/registry"; }

void registryCloseStore() noexcept
{
    Store& s = store();
    std::lock_guard guard(s.lock);
    quickMark().forget();
    if (s.db)
        syncCommits(s);   // what a caller's SharedSyncs still waits for
    sqlite3_close_v2(s.db);
    s.db = nullptr;
}

} // namespace plat
