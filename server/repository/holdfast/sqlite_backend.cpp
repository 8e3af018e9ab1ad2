// server/repository/holdfast/sqlite_backend.cpp — the SQL module's engine
// on SQLite: one database file per repository.

#include "server/repository/holdfast/sqlbackend.h"

#include "platform/sharedsyncs.h"
#include "server/repository/holdfast/exception.h"
#include "server/repository/holdfast/logsync.h"
#include "server/repository/holdfast/sqlschema.h"
#include "server/repository/holdfast/sqlstore.h"
#include "server/repository/holdfast/writergate.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace hf::sql {
namespace {

constexpr int kSqliteBusyWaitMs = 30000;

// SQLite counts the memory it holds under a lock taken around every one of
// its allocations; nothing here reads the count. The setting is only taken
// before SQLite starts, so it is made when the library is loaded (later,
// SQLite refuses it and goes on counting).
[[maybe_unused]] const int kSqliteMemoryCountOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// The settings of every connection (openSqliteBackend says why).
constexpr const char* kSqliteConnectionSettings =
    "PRAGMA foreign_keys=ON; PRAGMA case_sensitive_like=ON; PRAGMA cache_size=-65536;";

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

// The wait of a copy that begins the log again: the writers wait while it
// does, so it gives up after a moment.
constexpr int kSqliteBeginAgainWaitMs = 100;

int sqliteShortBusyWait(void* started, int count)
{
    auto& since = *static_cast<std::chrono::steady_clock::time_point*>(started);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0)
        since = now;
    if (now - since >= std::chrono::milliseconds(kSqliteBeginAgainWaitMs))
        return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return 1;
}

// Why a database file could not be used, in words, for a failure of code
// (an extended result code): the disk full, the system's words for a read or
// write that failed, a lock held past the wait. Empty for a failure of the
// statement itself.
std::string sqliteCauseText(sqlite3* db, int code)
{
    const int systemError = db != nullptr ? sqlite3_system_errno(db) : 0;
    switch (code & 0xFF) {
    case SQLITE_FULL:
        return "the disk is full";
    case SQLITE_IOERR:
        if (systemError == ENOSPC)
            return "the disk is full";
        if (systemError == EDQUOT)
            return "the disk quota is used up";
        if (systemError != 0)
            return std::strerror(systemError);
        return "a read or write of the disk failed";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "another writer held it past the wait";
    default:
        return {};
    }
}

// A database file that is damaged (cut short, a page written over) or
// cannot be written (a full disk, a failing disk, a lock held too long) is
// named with the cause, so the person told knows which file of which
// library it is and what to do.
std::string sqliteFileFailureText(sqlite3* db, int code, std::string text)
{
    const char* file = db != nullptr ? sqlite3_db_filename(db, "main") : nullptr;
    if (file == nullptr || *file == '\0')
        return text;
    if ((code & 0xFF) == SQLITE_CORRUPT || (code & 0xFF) == SQLITE_NOTADB)
        return text + " (the database " + file + " is damaged)";
    if (const std::string cause = sqliteCauseText(db, code); !cause.empty())
        return text + " (the database " + file + ": " + cause + ")";
    return text;
}

std::string sqliteFailureText(sqlite3* db, std::string_view what, const char* message)
{
    return sqliteFileFailureText(db, sqlite3_extended_errcode(db), std::string(what) + ": " + message);
}

// A group of item writes ended by one of them that failed, the engine having
// rolled the whole transaction back: each of the others is told with the
// database and the failure's cause (the last one on the shared writer).
std::string groupRolledBackText(sqlite3* db)
{
    const std::string text = "step: the transaction was rolled back";
    std::string named = sqliteFileFailureText(db, sqlite3_extended_errcode(db), text);
    if (named == text)
        if (const char* file = sqlite3_db_filename(db, "main"); file != nullptr && *file != '\0')
            named += std::string(" (the database ") + file + ")";
    return named;
}

[[noreturn]] void sqliteFail(sqlite3* db, std::string_view what)
{
    if (db == nullptr)
        throw Exception(kErrStorage, std::string(what), 0, "sqlstore");
    throw Exception(kErrStorage, sqliteFailureText(db, what, sqlite3_errmsg(db)), sqlite3_extended_errcode(db),
                    "sqlstore");
}

// The row a statement stands on, read in place. Each column is read once,
// as its type says, so no read converts it.
class SqliteRowColumns final : public RowColumns {
public:
    explicit SqliteRowColumns(sqlite3_stmt* stmt)
        : RowColumns(static_cast<std::size_t>(sqlite3_column_count(stmt))), stmt_(stmt)
    {
    }
    // The statement has stepped: its columns are those of another row.
    void rowChanged() { lastColumn_ = kNoColumn; }

    Column column(std::size_t i) const override
    {
        // The column last read is at hand: a sink tells NULL first, then
        // reads the value.
        if (i != lastColumn_) {
            lastValue_ = sqlite3_column_value(stmt_, static_cast<int>(i));
            lastColumn_ = i;
        }
        sqlite3_value* value = lastValue_;
        Column c;
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            c.kind = Kind::Integer;
            c.integer = sqlite3_value_int64(value);
            break;
        case SQLITE_FLOAT:
            c.kind = Kind::Real;
            c.real = sqlite3_value_double(value);
            break;
        case SQLITE_NULL: break;
        default: {
            // Text, or a blob's bytes.
            c.kind = Kind::Text;
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            if (text)
                c.text = {text, static_cast<std::size_t>(sqlite3_value_bytes(value))};
        }
        }
        return c;
    }

private:
    static constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

    sqlite3_stmt* stmt_;
    mutable std::size_t lastColumn_ = kNoColumn;
    mutable sqlite3_value* lastValue_ = nullptr;
};

// Runs a prepared statement on its connection, handing each row to onRow.
void runSqliteStatement(sqlite3* db, sqlite3_stmt* stmt, const std::vector<SqlValue>& params, const RowSink& onRow)
{
    // A statement without parameters (a transaction's) is only reset.
    if (sqlite3_bind_parameter_count(stmt) == 0 && params.empty())
        sqlite3_reset(stmt);
    else if (repo::bindSqlValues(stmt, params) != SQLITE_OK)
        sqliteFail(db, "bind");
    SqliteRowColumns columns(stmt);
    const ResultRow row(columns);
    // A row's handler that throws leaves the statement reset: one left
    // stepping would hold its snapshot (outside a transaction, the
    // connection's read) until it next runs.
    struct ResetOnThrow {
        sqlite3_stmt* stmt;
        int pending = std::uncaught_exceptions();
        ~ResetOnThrow()
        {
            if (std::uncaught_exceptions() > pending)
                sqlite3_reset(stmt);
        }
    } resetOnThrow{stmt};
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            columns.rowChanged();
            if (onRow && !onRow(row))
                break;
            continue;
        }
        if (rc == SQLITE_DONE)
            break;
        if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
            std::string text = std::string("constraint: ") + sqlite3_errmsg(db);
            sqlite3_reset(stmt);
            throw Exception(kErrInvalidValue, text, rc, "sqlstore");
        }
        sqlite3_reset(stmt);
        sqliteFail(db, "step");
    }
    sqlite3_reset(stmt);
}

// ---- a log's frames written together ---------------------------------------------

// SQLite writes each frame of a commit into the log with two writes of its
// own, its header and its page: for a commit of a group of item writes some
// sixty system calls, made while every other writer waits at the gate. The
// connections of this module open their files through a file layer that
// gathers the frames appended to a log one after another and writes them at
// once as the commit's own frame is written, so the log holds the whole
// commit by the time SQLite goes on to tell the other connections of it, as
// before. Anything else written to a log (its header, a page written again
// within a transaction, checksums written again) goes to it at once, after
// what was gathered; a read, sync, size, truncation or control of the log
// first writes what was gathered. Frames gathered of a transaction that
// ends without its commit (pages written out before it, then rolled back)
// are dropped as its connection gives up the log's write lock: the next
// writer writes where they would have gone.
class GatheredLog {
public:
    static const char* vfsName()
    {
        // The default file layer at the time: a test's counting layer is
        // passed through as any other.
        static std::mutex lock;
        static std::map<sqlite3_vfs*, std::unique_ptr<GatheredLog>> made;
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        if (real == nullptr)
            return nullptr;
        const std::lock_guard<std::mutex> held(lock);
        auto& layer = made[real];
        if (!layer) {
            layer.reset(new GatheredLog(real, made.size()));
            if (sqlite3_vfs_register(&layer->vfs_, 0) != SQLITE_OK) {
                made.erase(real);
                return nullptr;
            }
        }
        return layer->vfs_.zName;
    }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        // A log: its name as SQLite gave it; a database: its log's, as
        // SQLite will give it (sqlite3_filename_wal).
        const char* logName;
        std::vector<char>* gathered;   // the frames gathered, from gatheredAt on
        sqlite3_int64 gatheredAt;
        sqlite3_int64 lastEnd;         // where the last write ended
        bool commitFrame;              // the last header gathered is a commit's
    };
    static constexpr int kFrameHeader = 24;
    static constexpr std::size_t kMostGathered = 1 << 20;
    static constexpr std::size_t kMostAtOnce = 1 << 16;

    GatheredLog(sqlite3_vfs* real, std::size_t n) : real_(real), name_("hf_gathered_log_" + std::to_string(n))
    {
        vfs_ = *real;
        vfs_.zName = name_.c_str();
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
        vfs_.pAppData = this;
        vfs_.pNext = nullptr;
        vfs_.xOpen = &open;
        // Every other call is the real layer's, handed the real layer.
        vfs_.xDelete = [](sqlite3_vfs* v, const char* n, int d) { return realOf(v)->xDelete(realOf(v), n, d); };
        vfs_.xAccess = [](sqlite3_vfs* v, const char* n, int f, int* o) { return realOf(v)->xAccess(realOf(v), n, f, o); };
        vfs_.xFullPathname = [](sqlite3_vfs* v, const char* n, int size, char* out) {
            return realOf(v)->xFullPathname(realOf(v), n, size, out);
        };
        vfs_.xDlOpen = [](sqlite3_vfs* v, const char* n) { return realOf(v)->xDlOpen(realOf(v), n); };
        vfs_.xDlError = [](sqlite3_vfs* v, int n, char* out) { realOf(v)->xDlError(realOf(v), n, out); };
        vfs_.xDlSym = [](sqlite3_vfs* v, void* h, const char* n) { return realOf(v)->xDlSym(realOf(v), h, n); };
        vfs_.xDlClose = [](sqlite3_vfs* v, void* h) { realOf(v)->xDlClose(realOf(v), h); };
        vfs_.xRandomness = [](sqlite3_vfs* v, int n, char* out) { return realOf(v)->xRandomness(realOf(v), n, out); };
        vfs_.xSleep = [](sqlite3_vfs* v, int us) { return realOf(v)->xSleep(realOf(v), us); };
        vfs_.xCurrentTime = [](sqlite3_vfs* v, double* t) { return realOf(v)->xCurrentTime(realOf(v), t); };
        vfs_.xGetLastError = [](sqlite3_vfs* v, int n, char* out) { return realOf(v)->xGetLastError(realOf(v), n, out); };
        if (real->iVersion >= 2 && real->xCurrentTimeInt64)
            vfs_.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* t) {
                return realOf(v)->xCurrentTimeInt64(realOf(v), t);
            };
        if (real->iVersion >= 3) {
            vfs_.xSetSystemCall = [](sqlite3_vfs* v, const char* n, sqlite3_syscall_ptr p) {
                return realOf(v)->xSetSystemCall(realOf(v), n, p);
            };
            vfs_.xGetSystemCall = [](sqlite3_vfs* v, const char* n) { return realOf(v)->xGetSystemCall(realOf(v), n); };
            vfs_.xNextSystemCall = [](sqlite3_vfs* v, const char* n) { return realOf(v)->xNextSystemCall(realOf(v), n); };
        }
    }

    static sqlite3_vfs* realOf(sqlite3_vfs* v) { return static_cast<GatheredLog*>(v->pAppData)->real_; }
    static File* of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
    static sqlite3_file* real(sqlite3_file* f) { return of(f)->real; }

    static int open(sqlite3_vfs* v, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        sqlite3_vfs* realVfs = realOf(v);
        // A log and its database are wrapped: every other file is the real
        // layer's own.
        const bool log = (flags & SQLITE_OPEN_WAL) != 0;
        if (!log && ((flags & SQLITE_OPEN_MAIN_DB) == 0 || name == nullptr))
            return realVfs->xOpen(realVfs, name, file, flags, outFlags);
        File* f = of(file);
        f->base.pMethods = nullptr;
        f->real = reinterpret_cast<sqlite3_file*>(f + 1);
        f->real->pMethods = nullptr;
        const int rc = realVfs->xOpen(realVfs, name, f->real, flags, outFlags);
        if (f->real->pMethods == nullptr)
            return rc;
        f->gathered = nullptr;
        if (!log) {
            f->logName = sqlite3_filename_wal(name);
            f->base.pMethods = &databaseMethods();
            return rc;
        }
        f->logName = name;
        if (f->real->pMethods->iVersion < 2) {
            // No shared memory: a log without it is not this layer's business.
            f->real->pMethods->xClose(f->real);
            return SQLITE_CANTOPEN;
        }
        f->gathered = new (std::nothrow) std::vector<char>;
        if (f->gathered == nullptr) {
            f->real->pMethods->xClose(f->real);
            return SQLITE_NOMEM;
        }
        f->gatheredAt = 0;
        f->lastEnd = -1;
        f->commitFrame = false;
        f->base.pMethods = &methods();
        return rc;
    }

    // Writes what was gathered.
    static int flush(sqlite3_file* file)
    {
        File* f = of(file);
        if (f->gathered->empty())
            return SQLITE_OK;
        // In pieces the real layer writes whole (it writes at most 128 KiB
        // at a call).
        int rc = SQLITE_OK;
        for (std::size_t done = 0; done < f->gathered->size() && rc == SQLITE_OK; done += kMostAtOnce) {
            const std::size_t n = std::min(kMostAtOnce, f->gathered->size() - done);
            rc = real(file)->pMethods->xWrite(real(file), f->gathered->data() + done, static_cast<int>(n),
                                              f->gatheredAt + static_cast<sqlite3_int64>(done));
        }
        f->gathered->clear();
        f->commitFrame = false;
        unlist(f);
        return rc;
    }

    // The logs of this process holding gathered frames.
    static std::mutex& listLock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::vector<File*>& listed()
    {
        static std::vector<File*> logs;
        return logs;
    }
    static void unlist(File* f)
    {
        const std::lock_guard<std::mutex> held(listLock());
        std::erase(listed(), f);
    }

    // The connection of the database whose log is named so gives up the
    // log's write lock: what it gathered belongs to no commit.
    static void dropGathered(const char* logName)
    {
        const std::lock_guard<std::mutex> held(listLock());
        std::erase_if(listed(), [&](File* f) {
            if (f->logName != logName)
                return false;
            f->gathered->clear();
            f->commitFrame = false;
            return true;
        });
    }

    static int write(sqlite3_file* file, const void* data, int n, sqlite3_int64 at)
    {
        File* f = of(file);
        const auto* bytes = static_cast<const char*>(data);
        const bool appended = at == f->lastEnd;
        f->lastEnd = at + n;
        if (!appended || (f->gathered->empty() && n != kFrameHeader)) {
            if (const int rc = flush(file); rc != SQLITE_OK)
                return rc;
            return real(file)->pMethods->xWrite(real(file), data, n, at);
        }
        if (f->gathered->empty()) {
            f->gatheredAt = at;
            const std::lock_guard<std::mutex> held(listLock());
            listed().push_back(f);
        }
        // A frame's header: its bytes 4..7 hold the database's size after a
        // commit, zero in the other frames of a transaction.
        const bool header = n == kFrameHeader;
        if (header)
            f->commitFrame = (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
        try {
            f->gathered->insert(f->gathered->end(), bytes, bytes + n);
        } catch (const std::bad_alloc&) {
            f->gathered->clear();
            unlist(f);
            return SQLITE_IOERR_NOMEM;
        }
        if ((!header && f->commitFrame) || f->gathered->size() >= kMostGathered)
            return flush(file);
        return SQLITE_OK;
    }

    static const sqlite3_io_methods& methods()
    {
        static const sqlite3_io_methods m = [] {
            sqlite3_io_methods io{};
            io.iVersion = 2;
            io.xClose = [](sqlite3_file* f) {
                const int flushed = flush(f);
                unlist(of(f));
                delete of(f)->gathered;
                const int rc = real(f)->pMethods->xClose(real(f));
                return flushed != SQLITE_OK ? flushed : rc;
            };
            io.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 at) {
                const int rc = flush(f);
                return rc != SQLITE_OK ? rc : real(f)->pMethods->xRead(real(f), b, n, at);
            };
            io.xWrite = &write;
            io.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) {
                const int rc = flush(f);
                of(f)->lastEnd = -1;
                return rc != SQLITE_OK ? rc : real(f)->pMethods->xTruncate(real(f), n);
            };
            io.xSync = [](sqlite3_file* f, int flags) {
                const int rc = flush(f);
                return rc != SQLITE_OK ? rc : real(f)->pMethods->xSync(real(f), flags);
            };
            io.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) {
                const int rc = flush(f);
                return rc != SQLITE_OK ? rc : real(f)->pMethods->xFileSize(real(f), n);
            };
            io.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
            io.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
            io.xCheckReservedLock = [](sqlite3_file* f, int* out) {
                return real(f)->pMethods->xCheckReservedLock(real(f), out);
            };
            io.xFileControl = [](sqlite3_file* f, int op, void* arg) {
                const int rc = flush(f);
                return rc != SQLITE_OK ? rc : real(f)->pMethods->xFileControl(real(f), op, arg);
            };
            io.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
            io.xDeviceCharacteristics = [](sqlite3_file* f) {
                return real(f)->pMethods->xDeviceCharacteristics(real(f));
            };
            io.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
                return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
            };
            io.xShmLock = [](sqlite3_file* f, int at, int n, int flags) {
                return real(f)->pMethods->xShmLock(real(f), at, n, flags);
            };
            io.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
            io.xShmUnmap = [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); };
            return io;
        }();
        return m;
    }

    // A database's calls are its real file's, and it tells when its
    // connection gives up the log's write lock.
    static const sqlite3_io_methods& databaseMethods()
    {
        static const sqlite3_io_methods m = [] {
            sqlite3_io_methods io{};
            io.iVersion = 3;
            io.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
            io.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), b, n, at); };
            io.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
                return real(f)->pMethods->xWrite(real(f), b, n, at);
            };
            io.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); };
            io.xSync = [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
            io.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); };
            io.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
            io.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
            io.xCheckReservedLock = [](sqlite3_file* f, int* out) {
                return real(f)->pMethods->xCheckReservedLock(real(f), out);
            };
            io.xFileControl = [](sqlite3_file* f, int op, void* arg) {
                return real(f)->pMethods->xFileControl(real(f), op, arg);
            };
            io.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
            io.xDeviceCharacteristics = [](sqlite3_file* f) {
                return real(f)->pMethods->xDeviceCharacteristics(real(f));
            };
            io.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
                return real(f)->pMethods->iVersion >= 2 ? real(f)->pMethods->xShmMap(real(f), page, size, extend, out)
                                                        : SQLITE_IOERR_SHMMAP;
            };
            io.xShmLock = [](sqlite3_file* f, int at, int n, int flags) {
                // The log's write lock is the first of the shared memory's.
                constexpr int kLogWriteLock = 0;
                if (at == kLogWriteLock && n == 1 && flags == (SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE))
                    dropGathered(of(f)->logName);
                return real(f)->pMethods->xShmLock(real(f), at, n, flags);
            };
            io.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
            io.xShmUnmap = [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); };
            io.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
                if (real(f)->pMethods->iVersion < 3) {
                    *out = nullptr;
                    return SQLITE_OK;
                }
                return real(f)->pMethods->xFetch(real(f), at, n, out);
            };
            io.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
                return real(f)->pMethods->iVersion < 3 ? SQLITE_OK : real(f)->pMethods->xUnfetch(real(f), at, p);
            };
            return io;
        }();
        return m;
    }

    sqlite3_vfs* real_;
    std::string name_;
    sqlite3_vfs vfs_{};
};

// Identifies the file at a path (device and inode); zeros when it is not there.
std::pair<std::uint64_t, std::uint64_t> sqliteFileIdentity(const std::filesystem::path& file)
{
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0)
        return {0, 0};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The log size (pages) after which a commit copies it back, as SQLite's
// own automatic checkpoint does.
constexpr int kCheckpointPages = 1000;

// The size (pages) of a file's log, as its connections see it after their
// commits, and when it is to be copied back.
struct SqliteLogPages {
    LogCopies copies{kCheckpointPages};
};

int sqliteNoteLogPages(void* counter, sqlite3*, const char*, int pages)
{
    static_cast<SqliteLogPages*>(counter)->copies.committed(pages);
    return SQLITE_OK;
}

// The one connection through which this process writes a database file.
//
// SQLite drops a connection's whole page cache whenever another connection
// has committed. With a connection per login, a writer under load would
// find its cache empty at every transaction and read every page it touches
// again, all of it while the other writers wait for the gate. Through one
// connection the writers find the pages their predecessors just used.
// Only the holder of the writers' gate uses it.
class SqliteWriter {
public:
    SqliteWriter(const SqliteWriter&) = delete;
    SqliteWriter& operator=(const SqliteWriter&) = delete;
    ~SqliteWriter()
    {
        for (auto& [sql, entries] : statements_)
            for (auto& entry : entries)
                sqlite3_finalize(entry.stmt);
        sqlite3_close(db_);
    }

    // Opens it on the file, logged ahead like the other connections; null
    // when the file keeps no write-ahead log.
    static std::unique_ptr<SqliteWriter> open(const std::filesystem::path& file, SqliteLogPages& logPages)
    {
        std::unique_ptr<SqliteWriter> writer(new SqliteWriter);
        if (sqlite3_open_v2(file.c_str(), &writer->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            GatheredLog::vfsName()) !=
            SQLITE_OK)
            sqliteFail(writer->db_, "cannot open " + file.string());
        writer->identity_ = sqliteFileIdentity(file);
        sqlite3_busy_handler(writer->db_, sqliteBusyWait, &writer->busySince_);
        std::string mode;
        writer->run("PRAGMA journal_mode", {}, [&](const ResultRow& row) {
            mode = row.text(0);
            return false;
        });
        if (mode != "wal")
            return nullptr;
        writer->exec(std::string("PRAGMA synchronous=NORMAL; ") + kSqliteConnectionSettings, "pragma");
        sqlite3_wal_hook(writer->db_, sqliteNoteLogPages, &logPages);
        return writer;
    }

    sqlite3* db() const { return db_; }
    std::pair<std::uint64_t, std::uint64_t> identity() const { return identity_; }

    // Runs the statement of that text, prepared once and kept (another copy
    // while the kept one is running, as when a row's handler runs it again).
    void run(const std::string& sql, const std::vector<SqlValue>& params, const RowSink& onRow)
    {
        // One look-up a run: the texts are long and share their openings,
        // and every write runs here while the others wait at the gate.
        auto kept = statements_.find(sql);
        if (kept == statements_.end()) {
            if (statements_.size() >= kKeptStatements)
                dropIdleStatements();
            kept = statements_.emplace(sql, std::vector<Entry>{}).first;
        }
        auto& entries = kept->second;
        Entry* free = nullptr;
        for (auto& entry : entries)
            if (!entry.running) {
                free = &entry;
                break;
            }
        if (free == nullptr) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
                sqliteFail(db_, "prepare");
            entries.push_back({stmt, false});
            free = &entries.back();
        }
        sqlite3_stmt* stmt = free->stmt;
        free->running = true;
        struct Done {
            std::vector<Entry>& entries;
            sqlite3_stmt* stmt;
            ~Done()
            {
                for (auto& entry : entries)
                    if (entry.stmt == stmt)
                        entry.running = false;
            }
        } done{entries, stmt};
        runSqliteStatement(db_, stmt, params, onRow);
    }

    // Prepares the text once, to refuse it as its own connection would.
    void check(const std::string& sql)
    {
        auto& entries = statements_[sql];
        if (!entries.empty())
            return;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            statements_.erase(sql);
            sqliteFail(db_, "prepare");
        }
        entries.push_back({stmt, false});
    }

    void exec(const std::string& sql, std::string_view what)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string text = sqliteFailureText(db_, what, error ? error : sqlite3_errmsg(db_));
            sqlite3_free(error);
            throw Exception(kErrStorage, text, sqlite3_extended_errcode(db_), "sqlstore");
        }
    }

    // Commits and rollbacks made through it: what a transaction read may
    // have changed since (its file's version does not count them all).
    std::uint64_t changes = 0;

private:
    // The most texts whose statements are kept.
    static constexpr std::size_t kKeptStatements = 256;

    SqliteWriter() = default;
    struct Entry {
        sqlite3_stmt* stmt;
        bool running;
    };

    void dropIdleStatements()
    {
        for (auto it = statements_.begin(); it != statements_.end();) {
            auto& entries = it->second;
            std::erase_if(entries, [](const Entry& e) {
                if (e.running)
                    return false;
                sqlite3_finalize(e.stmt);
                return true;
            });
            it = entries.empty() ? statements_.erase(it) : std::next(it);
        }
    }
    sqlite3* db_ = nullptr;
    std::pair<std::uint64_t, std::uint64_t> identity_{0, 0};
    std::chrono::steady_clock::time_point busySince_{};
    std::map<std::string, std::vector<Entry>, std::less<>> statements_;
};

// How a group of item writes committed together ended, for the writes of
// it that ended first and wait for it: SQLITE_OK once committed (not yet
// synced), or the error that failed the commit and left nothing of any.
struct SqliteGroupOutcome {
    // Each group's writes wait on a signal of the group's own: the writes of
    // the group before, still waking, do not hold up the one that settles
    // this one while it holds the gate.
    std::mutex lock;   // the fields below
    std::condition_variable settledSignal;
    bool settled = false;
    int rc = SQLITE_OK;
    std::string error;
    // Once committed: the commit's number for the log's sync, taken by its
    // committer for every write in it, so that the first sync begun after
    // the commit answers them all (numbered each as it woke, those woken
    // after a sync began waited for the next one).
    std::uint64_t commitNo = 0;
};

// The item writes whose savepoints one transaction of the shared writer
// holds at most: the first of them waits for the others' work as well.
constexpr int kGroupMost = 8;

// What the connections of this process to one database file share.
struct SqliteFileShared {
    WriterGate gate;   // one per file, for the process's life
    LogSync logSync;
    SqliteLogPages logPages;
    // The shared writer: made by the gate's holder, used by it alone, and
    // closed with the last connection of the file.
    std::mutex usersLock;
    int users = 0;
    std::unique_ptr<SqliteWriter> writer;
    std::uint64_t commits = 0;   // counted by the gate's holder
    // An item write that ends while others wait at the gate ends its
    // savepoint only and leaves the writer's transaction open to the next
    // writer, so that one commit (its log pages, its begin, the trigram
    // index's segments merged) serves the group. Held, like the writer,
    // by the gate's holder: the open group's outcome (null: none open) and
    // the writes in it so far.
    std::shared_ptr<SqliteGroupOutcome> group;
    int groupMembers = 0;
    int groupSaves = 0;   // the members' saves on their way (SavesComing) that the group took on
    // What lets an item read ahead of its write, outside the gate, stand
    // for a read inside it (SqliteBackend::readAheadHolds). Every write of
    // this process is numbered as the gate's holder begins it: each item it
    // locks takes the number in the item's slot, a write of anything else
    // (or one that takes an item's being there away) in anyItem. ended is
    // the number up to which every write has ended, committed or rolled
    // back, set only while no transaction stands open on the file, so that
    // a read begun after it sees every write numbered up to it whole. A
    // write of another process, or of a connection outside the gate, shows
    // as the shared writer begins (its file's version moved since its last
    // transaction): foreign counts those. Slots shared by several items
    // only make a read ahead read again.
    static constexpr std::size_t kItemSlots = 4096;
    std::atomic<std::uint64_t> writeNo{0};
    std::atomic<std::uint64_t> ended{0};
    std::atomic<std::uint64_t> anyItem{0};
    std::atomic<std::uint64_t> foreign{0};
    std::array<std::atomic<std::uint64_t>, kItemSlots> itemWrites{};
    // The definitions' generation as an item write on the shared writer
    // last read it, held by the gate's holder: it stands for the next item
    // writes while no write of anything but items has begun since (writeNo
    // then) and no other connection has committed (foreign then).
    struct GenerationSeen {
        bool known = false;
        std::optional<std::string> value;
        std::uint64_t writeNo = 0;
        std::uint64_t foreign = 0;
    } generation;
    std::atomic<std::uint64_t>& itemSlot(std::string_view itemId)
    {
        return itemWrites[std::hash<std::string_view>{}(itemId) % kItemSlots];
    }
    // Under the gate, as its holder leaves it: with no transaction open on
    // the file any more, every write numbered so far has ended.
    void writesEnded(sqlite3* ownConnection)
    {
        if (group || (writer && sqlite3_get_autocommit(writer->db()) == 0) ||
            (ownConnection && sqlite3_get_autocommit(ownConnection) == 0))
            return;
        ended.store(writeNo.load(std::memory_order_relaxed), std::memory_order_release);
    }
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

// Where a backend's statements run: its own connection, or, while it
// writes, the file's shared writer.
class SqliteRoute {
public:
    virtual SqliteWriter* writerInUse() const = 0;

protected:
    ~SqliteRoute() = default;
};

class SqliteStatement final : public PreparedSql {
public:
    // afterAutocommitWrite, when given, runs after a statement that wrote
    // outside a transaction (its own commit). A statement made while its
    // backend writes through the shared writer is checked there and
    // prepared on its own connection once it first runs there.
    // beforeRun, when given, runs before each run.
    SqliteStatement(sqlite3* db, std::string_view sql, const SqliteRoute* route = nullptr,
                    std::function<void()> afterAutocommitWrite = {}, std::function<void()> beforeRun = {})
        : db_(db), sql_(sql), route_(route), afterAutocommitWrite_(std::move(afterAutocommitWrite)),
          beforeRun_(std::move(beforeRun))
    {
        if (SqliteWriter* writer = route_ ? route_->writerInUse() : nullptr)
            writer->check(sql_);
        else
            prepareHere();
    }
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }

    void run(const std::vector<SqlValue>& params, const RowSink& onRow) override
    {
        if (beforeRun_)
            beforeRun_();
        if (SqliteWriter* writer = route_ ? route_->writerInUse() : nullptr) {
            writer->run(sql_, params, onRow);
            return;
        }
        if (stmt_ == nullptr)
            prepareHere();
        runSqliteStatement(db_, stmt_, params, onRow);
        if (afterAutocommitWrite_ && sqlite3_get_autocommit(db_) != 0 && sqlite3_stmt_readonly(stmt_) == 0)
            afterAutocommitWrite_();
    }

private:
    void prepareHere()
    {
        if (sqlite3_prepare_v2(db_, sql_.data(), static_cast<int>(sql_.size()), &stmt_, nullptr) != SQLITE_OK)
            sqliteFail(db_, "prepare");
    }

    sqlite3* db_;
    std::string sql_;
    const SqliteRoute* route_;
    sqlite3_stmt* stmt_ = nullptr;
    std::function<void()> afterAutocommitWrite_;
    std::function<void()> beforeRun_;
};

// The values' trigram tables (SqliteBackend::buildValueTrigramIndex) and
// where a transaction's new trigram rows wait until it commits.
struct GramTables {
    const char* values;
    const char* owner;     // the value row's owner column
    const char* grams;     // the FTS5 table
    const char* waiting;   // the rows for it not yet in it
};
constexpr GramTables kGramTables[] = {
    {"hf_value", "version_id", "hf_value_gram", "hf_value_gram_waiting"},
    {"hf_comp_value", "row_id", "hf_comp_value_gram", "hf_comp_value_gram_waiting"},
};

// The trigram row of a value row (row: its alias), and whether it has one.
std::string gramKey(const GramTables& t, const std::string& row)
{
    return row + ".attr_id * " + std::to_string(kGramOwnerLimit) + " + " + row + "." + t.owner;
}
std::string gramKept(const std::string& row)
{
    return row + ".tval IS NOT NULL AND " + row + ".attr_id < " + std::to_string(kGramAttrLimit);
}

// The waiting tables and the triggers that keep the trigram tables.
//
// FTS5 writes the rows it was given into a new piece of its index at the end
// of every statement of a transaction that has written it, so value rows
// written straight into it cost each item write of a group committed
// together a piece of its own (and the merging of the pieces after). So a
// new value row's trigram row waits in a plain table, and a write
// transaction puts all that wait into the index in one statement before it
// commits (SqliteBackend::indexWaitingTrigrams): none waits in a committed
// state. A value row taken out takes its trigram row out of whichever it is
// in.
std::string gatheredTrigramScript()
{
    std::string script;
    for (const GramTables& t : kGramTables) {
        const std::string grams = t.grams, waiting = t.waiting, values = t.values;
        const auto add = [&](const std::string& row) {
            return "INSERT INTO " + waiting + "(key, tval) SELECT " + gramKey(t, row) + ", " + row + ".tval WHERE " +
                   gramKept(row) + ";";
        };
        const auto remove = [&](const std::string& row) {
            const std::string key = gramKey(t, row);
            return "INSERT INTO " + grams + "(" + grams + ", rowid, tval) SELECT 'delete', " + key + ", " + row +
                   ".tval WHERE " + gramKept(row) + " AND NOT EXISTS (SELECT 1 FROM " + waiting + " WHERE key = " +
                   key + "); DELETE FROM " + waiting + " WHERE key = " + key + ";";
        };
        script += "CREATE TABLE IF NOT EXISTS " + waiting + " (key INTEGER PRIMARY KEY, tval TEXT NOT NULL);\n";
        for (const char* change : {"_insert", "_delete", "_update"})
            script += "DROP TRIGGER IF EXISTS " + grams + change + ";\n";
        script += "CREATE TRIGGER " + grams + "_insert AFTER INSERT ON " + values + " BEGIN " + add("new") + " END;\n";
        script += "CREATE TRIGGER " + grams + "_delete AFTER DELETE ON " + values + " BEGIN " + remove("old") + " END;\n";
        script += "CREATE TRIGGER " + grams + "_update AFTER UPDATE ON " + values + " BEGIN " + remove("old") + " " +
                  add("new") + " END;\n";
    }
    return script;
}

class SqliteBackend final : public Backend, private SqliteRoute {
public:
    SqliteBackend(sqlite3* db, std::filesystem::path file, std::shared_ptr<SqliteFileShared> shared)
        : db_(db), file_(std::move(file)), identity_(sqliteFileIdentity(file_)), shared_(std::move(shared))
    {
        sqlite3_busy_handler(db_, sqliteBusyWait, &busySince_);
        const std::lock_guard<std::mutex> held(shared_->usersLock);
        ++shared_->users;
    }
    ~SqliteBackend() override
    {
        // Its commits left to a caller's shared syncs are synced while the
        // connection is there to sync them.
        plat::syncNowFor(this);
        if (writer_ != nullptr) {
            // Gone in the middle of a write: what it wrote goes (and only
            // that, in a group).
            try {
                rollback();
            } catch (...) {
            }
            if (writer_ != nullptr) {
                try {
                    writer_->run("ROLLBACK", {}, nullptr);
                } catch (...) {
                }
                ++writer_->changes;
                settleGroup(SQLITE_ABORT, groupRolledBackText(writer_->db()));
                writer_ = nullptr;
            }
        }
        for (auto& statement : transactionStatements_)
            statement.reset();
        readAtBeginStatement_.reset();
        ownStatements_.clear();
        sqlite3_close(db_);
        db_ = nullptr;
        leaveGate();
        std::unique_ptr<SqliteWriter> last;
        {
            const std::lock_guard<std::mutex> held(shared_->usersLock);
            if (--shared_->users == 0)
                last = std::move(shared_->writer);
        }
    }

    Engine engine() const override { return Engine::SQLite; }

    std::unique_ptr<PreparedSql> prepare(std::string_view sql) override
    {
        // A search of the values' trigrams inside a write finds what the
        // write has written so far.
        std::function<void()> beforeRun;
        if (sql.find("_gram MATCH") != std::string_view::npos)
            beforeRun = [this] {
                if (writer_ != nullptr || sqlite3_txn_state(db_, "main") == SQLITE_TXN_WRITE)
                    indexWaitingTrigrams(writer_);
            };
        const bool writesValues = sql.find("hf_value") != std::string_view::npos ||
                                  sql.find("hf_comp_value") != std::string_view::npos;
        if (!logSyncedByUs_)
            return std::make_unique<SqliteStatement>(
                db_, sql, nullptr, writesValues ? std::function<void()>([this] { indexTrigramsLeftWaiting(); }) : nullptr,
                std::move(beforeRun));
        return std::make_unique<SqliteStatement>(
            db_, sql, static_cast<const SqliteRoute*>(this),
            [this, writesValues] {
                afterCommit(shared_->logSync.committed());
                if (writesValues)
                    indexTrigramsLeftWaiting();
            },
            std::move(beforeRun));
    }

    void runScript(std::string_view script) override
    {
        exec(std::string(script), "schema");
        indexTrigramsLeftWaiting();
    }
    void createRepositorySpace() override {}

    // Each commit writes the pages it changed whole into the log. The content
    // files' names are random, so a new large object's entry in their index
    // lands on a page no other entry of its commit changes; keyed by the
    // whole name (some 40 bytes) the entries filled a page in about twenty
    // and split it often, a split changing two or three pages more. Eight
    // characters of the name's random part (the sixth on, with and without
    // the subfolder) keep the entries short and enough apart.
    std::string contentFileKeyScript() const override
    {
        return "DROP INDEX IF EXISTS hf_lob_file_idx;\n"
               "CREATE INDEX IF NOT EXISTS hf_lob_file_key_idx ON hf_lob(substr(content_file, 6, 8));\n";
    }
    // The whole name is compared as +content_file: a plain column's equality
    // would be put into the piece's expression in its place, which then
    // matches the index no longer and the search reads every row.
    std::string contentFileCondition() const override
    {
        return "substr(content_file, 6, 8) = substr(?1, 6, 8) AND +content_file = ?1";
    }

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

    // The trigrams of each text value, in a contentless FTS5 table per value
    // table: the text is the value's row's already, and a trigger gives the
    // old text back to take a value's trigrams out. The tokenizer folds
    // letter cases, so its rows are a superset of what a LIKE in either case
    // rule finds, which the query then tests on the values themselves.
    void buildValueTrigramIndex() override
    {
        std::string script;
        for (const GramTables& t : kGramTables) {
            // Built afresh, also where a repository set back to an older
            // version has them already.
            script += std::string("DROP TABLE IF EXISTS ") + t.grams + ";\n";
            script += std::string("CREATE VIRTUAL TABLE ") + t.grams + " USING fts5(tval, content='', tokenize='trigram');\n";
            script += std::string("INSERT INTO ") + t.grams + "(rowid, tval) SELECT " + gramKey(t, t.values) +
                      ", tval FROM " + t.values + " WHERE " + gramKept(t.values) + ";\n";
        }
        runScript(script + gatheredTrigramScript());
    }

    void gatherValueTrigramsToCommit() override { runScript(gatheredTrigramScript()); }

    // The values' indexes end with the key of their rows (version_id,
    // attr_id) already; the trigram rows were keyed owner first, so that a
    // search of one attribute read the rows of every attribute that hold
    // the pattern's trigrams: built again, keyed attribute first.
    void orderValuesByVersion() override { buildValueTrigramIndex(); }

    // A version's values go by their key's cascade, inside the statement
    // that deletes the version (its item's delete included): so do the
    // values it lacks, by a trigger of the versions' table.
    void keepMissingValues() override
    {
        runScript(std::string(kMissingValueTable) +
                  "CREATE TRIGGER IF NOT EXISTS hf_missing_gone AFTER DELETE ON hf_version BEGIN "
                  "DELETE FROM hf_missing WHERE version_id = old.id; END;");
    }

    // Nearly every transaction asks for the definitions' generation. An
    // item write on the shared writer reads it once for those after it
    // (SqliteFileShared::generation), as it reads in their snapshot too:
    // only a write of anything but items, or another connection's commit,
    // can have moved it since, and item writes hold the gate one at a time.
    std::optional<std::optional<std::string>> generationReadAtBegin() override
    {
        if (!gateHeld_ || !itemWriting_ || !writing_ || writer_ == nullptr || generationWrittenHere_)
            return std::nullopt;
        SqliteFileShared::GenerationSeen& seen = shared_->generation;
        const std::uint64_t foreign = shared_->foreign.load(std::memory_order_acquire);
        if (seen.known && seen.foreign == foreign && shared_->anyItem.load(std::memory_order_relaxed) <= seen.writeNo)
            return seen.value;
        static const std::string kRead =
            "SELECT value FROM hf_meta WHERE name = '" + std::string(kDefinitionsGeneration) + "'";
        std::optional<std::string> value;
        writer_->run(kRead, {}, [&](const ResultRow& r) {
            value = r.text(0);
            return false;
        });
        seen = {true, value, shared_->writeNo.load(std::memory_order_relaxed), foreign};
        return value;
    }
    void generationWritten() override
    {
        generationWrittenHere_ = true;
        shared_->generation.known = false;
    }

    bool trigramTables() const override { return true; }
    // An INSERT of several rows into a table with row triggers (the values'
    // tables keep their trigrams so) goes through a table of SQLite's own,
    // opened and dropped at every run, while every other writer waits.
    std::size_t valueRowsPerInsert() const override { return 1; }

    // The transaction statements are prepared once: every call runs them.
    // A write runs through the file's shared writer, unless this connection
    // made the process's last commit (as the only writer does): then its
    // own cache holds the freshest pages, for the write and the reads after.
    void begin(bool write) override { beginWriting(write, false); }
    // An item write may end in a savepoint of a transaction that the next
    // item writers go on with (SqliteFileShared::group).
    void beginItemWrite() override { beginWriting(true, true); }

    void beginWriting(bool write, bool itemWrite)
    {
        const bool entering = write && !gateHeld_;
        itemWriting_ = itemWrite;
        generationWrittenHere_ = false;
        if (write && !itemWrite)
            requestRows_.reset();   // it may change the rights
        else if (entering)
            readRequestRows();
        if (entering) {
            if (!shared_->gate.enter(std::chrono::milliseconds(kSqliteBusyWaitMs)))
                throw Exception(kErrStorage,
                                sqliteFileFailureText(db_, SQLITE_BUSY, "step: database is locked"), SQLITE_BUSY,
                                "sqlstore");
            gateHeld_ = true;
        }
        try {
            if (entering && shared_->group) {
                // Another's transaction stands open on the writer: an item
                // write goes on in it, anything else begins once it is
                // committed.
                writer_ = itemWrite ? sharedWriter() : nullptr;
                if (writer_ == nullptr) {
                    closeGroup();
                    tellSettled();
                }
            }
            if (entering && writer_ == nullptr && lastOwnCommit_ != shared_->commits)
                writer_ = sharedWriter();
            if (writer_ != nullptr) {
                const bool begun = !shared_->group;
                if (begun) {
                    // Another connection's commits since the writer's last
                    // transaction move its file's version as it begins.
                    const std::optional<unsigned> before = dataVersion(writer_->db());
                    writer_->run(write ? "BEGIN IMMEDIATE" : "BEGIN", {}, nullptr);
                    if (write && (!before || dataVersion(writer_->db()) != before))
                        shared_->foreign.fetch_add(1, std::memory_order_release);
                }
                if (entering && itemWrite) {
                    // The write that begins the transaction is alone in
                    // it: taken back, the whole transaction goes, so it
                    // needs no savepoint of its own. Those that go on in
                    // another's transaction take back only their own.
                    savepointMade_ = !begun;
                    if (savepointMade_)
                        writer_->run("SAVEPOINT hf_item_write", {}, nullptr);
                    inSavepoint_ = true;
                }
            } else {
                transactionStatement(write ? kBeginWrite : kBeginRead).run({}, nullptr);
            }
        } catch (...) {
            if (entering) {
                if (writer_ != nullptr && !shared_->group && sqlite3_get_autocommit(writer_->db()) == 0) {
                    try {
                        writer_->run("ROLLBACK", {}, nullptr);
                    } catch (...) {
                    }
                }
                inSavepoint_ = false;
                writer_ = nullptr;
                // A group left open with nobody to take it on is committed.
                if (shared_->group && !shared_->gate.waiting())
                    closeGroup();
                leaveGate();
            }
            throw;
        }
        writing_ = write;
        if (write)
            changesAtWriteBegin_ = sqlite3_total_changes64(writer_ != nullptr ? writer_->db() : db_);
        // A writer of anything but items may change any item.
        if (write && !itemWrite && gateHeld_)
            shared_->anyItem.store(nextWriteNo(), std::memory_order_relaxed);
    }

    // Under the gate: an item write's lock of an item numbers the item's
    // write; a deletion's lock of an item's being there (which may take
    // links of other items with it) counts as a write of any item.
    void lockKey(std::string_view key, bool shared) override
    {
        if (!gateHeld_)
            return;
        if (key.starts_with("item\n"))
            shared_->itemSlot(key.substr(5)).store(nextWriteNo(), std::memory_order_relaxed);
        else if (key.starts_with("there\n") && !shared)
            shared_->anyItem.store(nextWriteNo(), std::memory_order_relaxed);
    }

    // The read ahead: the writes ended before it began, the other
    // connections' commits the shared writer had seen, and this
    // connection's file version once it has read.
    bool beginReadAhead() override
    {
        aheadRead_ = false;
        if (!logSyncedByUs_ || gateHeld_ || writer_ != nullptr || sqlite3_get_autocommit(db_) == 0)
            return false;
        aheadEnded_ = shared_->ended.load(std::memory_order_acquire);
        aheadForeign_ = shared_->foreign.load(std::memory_order_acquire);
        try {
            begin(false);
        } catch (const Exception&) {
            return false;   // the write reads it itself, and meets the failure there if it lasts
        }
        return true;
    }
    void endReadAhead(bool read) override
    {
        try {
            if (read)
                commit();
            else
                rollback();
        } catch (...) {
            read = false;
            if (sqlite3_get_autocommit(db_) == 0) {
                try {
                    rollback();
                } catch (...) {
                }
            }
        }
        aheadRead_ = read;
        aheadVersion_ = dataVersion(db_);
        aheadChanges_ = ownChanges_;
    }
    // Under the gate, before the write locks the item: no write of this
    // process numbered after the read began has locked the item (or
    // changed anything), and no other connection has committed since — on
    // the shared writer, none it has seen begin since; writing on this
    // connection itself, whose version moves only with others' commits,
    // its version is the one the read ended with.
    bool readAheadHolds(std::string_view itemId) override
    {
        if (!std::exchange(aheadRead_, false) || !gateHeld_ || !writing_)
            return false;
        if (shared_->anyItem.load(std::memory_order_relaxed) > aheadEnded_ ||
            shared_->itemSlot(itemId).load(std::memory_order_relaxed) > aheadEnded_)
            return false;
        if (writer_ != nullptr)
            return shared_->foreign.load(std::memory_order_acquire) == aheadForeign_;
        return aheadVersion_ && ownChanges_ == aheadChanges_ && dataVersion(db_) == aheadVersion_;
    }
    void commit() override
    {
        commitMadeUnconfirmed_ = false;
        if (writer_ != nullptr && inSavepoint_) {
            endItemWrite();
            return;
        }
        if (writer_ != nullptr) {
            const std::optional<std::string> before = markBeforeOwnCommit(writer_->db());
            commitThroughWriter();
            noteOwnCommit(before);
            return;
        }
        const bool writing = sqlite3_txn_state(db_, "main") == SQLITE_TXN_WRITE;
        const bool wrote = logSyncedByUs_ && writing;
        if (writing)
            indexWaitingTrigrams(nullptr);   // a failure leaves the transaction to its rollback
        const std::optional<std::string> before = markBeforeOwnCommit(db_);
        try {
            transactionStatement(kCommit).run({}, nullptr);
        } catch (...) {
            // A commit that failed may leave the transaction open (busy):
            // the gate stays held until it ends.
            if (sqlite3_get_autocommit(db_) != 0)
                leaveGate();
            throw;
        }
        noteOwnCommit(before);
        if (gateHeld_)
            lastOwnCommit_ = ++shared_->commits;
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
        if (writer_ != nullptr && inSavepoint_) {
            rollbackItemWrite();
            return;
        }
        if (writer_ != nullptr) {
            endWriting("ROLLBACK");
            return;
        }
        try {
            transactionStatement(kRollback).run({}, nullptr);
        } catch (...) {
            if (sqlite3_get_autocommit(db_) != 0)
                leaveGate();
            throw;
        }
        leaveGate();
    }

    bool commitMadeUnconfirmed() const override { return commitMadeUnconfirmed_; }

    bool inTransaction() const override { return sqlite3_get_autocommit(writer_ ? writer_->db() : db_) == 0; }

    // Within a request of a server the rows stand for each of its item
    // writes, which change no rights: a request judges by the rights as it
    // first read them, as the other engine's does, and reads them before it
    // takes the writers' gate rather than while every other writer waits.
    // Elsewhere the store reads what it needs inside the transaction.
    void setReadAtBegin(std::string sql, std::function<std::vector<std::string>()> params) override
    {
        readAtBeginSql_ = std::move(sql);
        readAtBeginParams_ = std::move(params);
        readAtBeginStatement_.reset();
        requestRows_.reset();
    }
    const std::vector<ResultRow>* rowsReadAtBegin() override
    {
        if (!itemWriting_ || !requestRows_ || rowsRequest_ != servedRequest() || rowsRequest_ == 0)
            return nullptr;
        return &*requestRows_;
    }
    // The servers of a SQLite repository share one machine: its named
    // locks serve them (RepositoryLock).
    bool tryNamedLock(std::string_view) override
    {
        throw Exception(kErrStorage, "a SQLite repository keeps no named locks", 0, "sqlstore");
    }
    void releaseNamedLock(std::string_view) override {}

    bool insertReturnsId() const override { return false; }
    std::string insertedId(std::string_view, std::string_view) const override { return "last_insert_rowid()"; }
    std::int64_t lastInsertId() override { return sqlite3_last_insert_rowid(writer_ ? writer_->db() : db_); }
    void explicitIdInserted(std::string_view, std::string_view) override {}

    std::optional<std::uint64_t> snapshotVersion() override
    {
        if (writer_ != nullptr)
            return writerSnapshotVersion();
        const bool reading = sqlite3_txn_state(db_, "main") != SQLITE_TXN_NONE;
        if (sqlite3_get_autocommit(db_) != 0) {
            // Outside a transaction only a statement still stepping holds
            // a snapshot, which the statements run meanwhile share.
            if (!reading)
                return std::nullopt;
        } else if (!reading) {
            // A transaction begun reads its snapshot only at its first
            // read: take it now, so that the version is the one it will read.
            transactionStatement(kStartRead).run({}, nullptr);
        }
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

    // A read lasts while any statement of the connection reads.
    bool statementsShareSnapshot() const override { return true; }
    // The file's version stays as the last read found it until the next
    // read begins.
    std::optional<std::uint64_t> lastReadVersion() override
    {
        if (writer_ != nullptr || sqlite3_get_autocommit(db_) == 0 ||
            sqlite3_txn_state(db_, "main") != SQLITE_TXN_NONE)
            return std::nullopt;
        unsigned int version = 0;
        if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
            return std::nullopt;
        return (ownChanges_ << 32) | version;
    }

    bool onlyOwnCommitsBetween(const std::string& since, const std::string& now) override
    {
        if (ownCommitMarks_.size() < 2 || ownCommitMarks_.back() != now)
            return false;
        return std::find(ownCommitMarks_.begin(), ownCommitMarks_.end() - 1, since) != ownCommitMarks_.end() - 1;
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
        sqlite3_wal_hook(db_, sqliteNoteLogPages, &shared_->logPages);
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
        if (writer_ != nullptr) {
            writer_->exec(sql, what);
            return;
        }
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string text = sqliteFailureText(db_, what, error ? error : sqlite3_errmsg(db_));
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

    // Under the gate: the next write's number.
    std::uint64_t nextWriteNo() { return shared_->writeNo.fetch_add(1, std::memory_order_relaxed) + 1; }

    static std::optional<unsigned> dataVersion(sqlite3* db)
    {
        unsigned int version = 0;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
            return std::nullopt;
        return version;
    }

    void leaveGate()
    {
        if (gateHeld_) {
            gateHeld_ = false;
            shared_->writesEnded(db_);
            shared_->gate.leave();
        }
        tellSettled();
    }

    // Before an item write takes the gate: the request's rows read at
    // begin, on this connection outside any transaction, unless the
    // request has them already.
    void readRequestRows()
    {
        const std::uint64_t request = servedRequest();
        if (request == 0 || readAtBeginSql_.empty() || sqlite3_get_autocommit(db_) == 0 ||
            (requestRows_ && rowsRequest_ == request))
            return;
        requestRows_.reset();
        if (!readAtBeginStatement_)
            readAtBeginStatement_ = std::make_unique<SqliteStatement>(db_, readAtBeginSql_);
        std::vector<SqlValue> params;
        for (std::string& p : readAtBeginParams_())
            params.emplace_back(std::move(p));
        std::vector<ResultRow> rows;
        readAtBeginStatement_->run(params, [&](const ResultRow& r) {
            rows.push_back(r);
            return true;
        });
        requestRows_ = std::move(rows);
        rowsRequest_ = request;
    }

    // This connection's handle of the log; null when it has none open.
    sqlite3_file* ownLogFile()
    {
        sqlite3_file* log = nullptr;
        if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || log == nullptr ||
            log->pMethods == nullptr)
            return nullptr;
        return log;
    }

    // After a commit of log frames, outside the gate: waits until they are
    // synced, then copies the log back when it is due.
    void afterCommit(std::uint64_t commitNo)
    {
        // The writers at the gate now, and the saves storing their content
        // on their way to the gate, commit next: their commits share the
        // sync that this one is waiting for.
        const std::uint64_t atTheGate = shared_->gate.arrivals();
        SavesComing::committed();
        // A caller whose commits share their syncs (plat::SharedSyncs) makes
        // this one durable with the others, before it tells of any.
        if (!plat::deferSync(this, [this, commitNo] {
                return shared_->logSync.waitSynced(commitNo, [this] { return syncOwnLog(); });
            })) {
            const int rc = shared_->logSync.waitSynced(commitNo, [this] { return syncOwnLog(); },
                [&] { return shared_->gate.departures() < atTheGate || SavesComing::others(); });
            if (rc != SQLITE_OK) {
                // The commit stands in the log (others may read it already,
                // and it may yet reach the disk): its caller is not told it
                // was stored, nor may it take back what its rows refer to.
                commitMadeUnconfirmed_ = true;
                const int code = rc > 0 ? rc : SQLITE_IOERR_FSYNC;
                std::string text = std::string("step: ") + sqlite3_errstr(code);
                if (const char* file = sqlite3_db_filename(db_, "main"); file != nullptr && *file != '\0')
                    text += std::string(" (the database ") + file + ": its log could not be synced to the disk)";
                throw Exception(kErrStorage, text, code, "sqlstore");
            }
        }
        switch (shared_->logPages.copies.due()) {
        case LogCopies::Copy::none:
            break;
        case LogCopies::Copy::passive:
            // Passive: it waits for no one; a copy that another connection
            // runs meanwhile, or a reader still in the log, leaves the rest
            // to a later one.
            sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            break;
        case LogCopies::Copy::beginAgain: {
            // Under a steady load some reader is always in the log, so it
            // is never begun again and grows without end. This copy holds
            // the writers back while the readers in the log end (readers
            // that begin meanwhile read the database file), a moment at
            // most: a long reader leaves it to the next copy. It holds the
            // writers' gate meanwhile, so that this process's writers wait in
            // line there and the first is called the moment it ends, rather
            // than the gate's holder sleeping in SQLite's busy handler at its
            // begin (in steps of up to a millisecond) with the others behind.
            const bool gated = enterGateToCopy();
            std::chrono::steady_clock::time_point since;
            sqlite3_busy_handler(db_, sqliteShortBusyWait, &since);
            sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
            sqlite3_busy_handler(db_, sqliteBusyWait, &busySince_);
            if (gated)
                leaveGate();
            break;
        }
        }
    }

    // Takes the writers' gate for a copy that begins the log again, a group
    // left open on the shared writer committed first (its writes then wait
    // for the log's sync as any group's do); false when the gate was not had
    // within a writer's wait, or this connection holds it or a transaction.
    bool enterGateToCopy()
    {
        if (gateHeld_ || sqlite3_get_autocommit(db_) == 0 ||
            !shared_->gate.enter(std::chrono::milliseconds(kSqliteBusyWaitMs)))
            return false;
        gateHeld_ = true;
        if (shared_->group)
            closeGroup();
        return true;
    }

    // Syncs the log through this connection's own handle of it.
    int syncOwnLog()
    {
        sqlite3_file* log = ownLogFile();
        if (log == nullptr) {
            // The log is opened at the first read (a connection that has
            // only written through the shared writer has none yet).
            if (sqlite3_get_autocommit(db_) != 0)
                transactionStatement(kStartRead).run({}, nullptr);
            log = ownLogFile();
        }
        if (log == nullptr)
            return SQLITE_IOERR_FSYNC;
        return log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    }

    // Before a write transaction commits, and before a trigram search inside
    // one: the trigram rows that its value rows left waiting go into the
    // index, in one statement a table (gatheredTrigramScript). A repository
    // of a version before the waiting tables has none.
    void indexWaitingTrigrams(SqliteWriter* writer)
    {
        for (const GramTables* t : trigramsWaiting(writer)) {
            runHere(writer, std::string("INSERT INTO ") + t->grams + "(rowid, tval) SELECT key, tval FROM " + t->waiting,
                    {});
            runHere(writer, std::string("DELETE FROM ") + t->waiting, {});
        }
    }

    // The trigram tables that have rows waiting, read through writer (null:
    // this connection).
    std::vector<const GramTables*> trigramsWaiting(SqliteWriter* writer)
    {
        std::string check = "SELECT ";
        for (const GramTables& t : kGramTables)
            check += std::string(&t == kGramTables ? "" : ", ") + "EXISTS (SELECT 1 FROM " + t.waiting + ")";
        std::vector<const GramTables*> waiting;
        try {
            runHere(writer, check, [&](const ResultRow& row) {
                for (std::size_t i = 0; i < std::size(kGramTables); ++i)
                    if (row.integer(i) != 0)
                        waiting.push_back(&kGramTables[i]);
                return false;
            });
        } catch (const Exception& e) {
            if (std::string_view(e.what()).find("no such table") == std::string_view::npos)
                throw;
        }
        return waiting;
    }

    // Value rows written outside a transaction, each statement committing
    // itself, leave their trigram rows waiting: a write of its own puts
    // them into the index.
    void indexTrigramsLeftWaiting()
    {
        if (writer_ != nullptr || sqlite3_get_autocommit(db_) == 0 || trigramsWaiting(nullptr).empty())
            return;
        begin(true);
        try {
            commit();
        } catch (...) {
            if (inTransaction()) {
                try {
                    rollback();
                } catch (...) {
                }
            }
            throw;
        }
    }

    // Runs a statement of this backend's own on the shared writer, or
    // without one on its own connection, each text prepared once.
    void runHere(SqliteWriter* writer, const std::string& sql, const RowSink& onRow)
    {
        if (writer != nullptr) {
            writer->run(sql, {}, onRow);
            return;
        }
        auto& statement = ownStatements_[sql];
        if (!statement)
            statement = std::make_unique<SqliteStatement>(db_, sql);
        statement->run({}, onRow);
    }

    // ---- writing through the file's shared writer --------------------------------------

    SqliteWriter* writerInUse() const override { return writer_; }

    // Under the gate: the file's shared writer, opened at its first use;
    // null (this connection writes itself) when the log is not synced here,
    // this connection is within a transaction, or the writer's file is no
    // longer the one at this connection's path.
    SqliteWriter* sharedWriter()
    {
        if (!logSyncedByUs_ || sqlite3_get_autocommit(db_) == 0)
            return nullptr;
        const std::lock_guard<std::mutex> held(shared_->usersLock);
        if (!shared_->writer) {
            try {
                shared_->writer = SqliteWriter::open(file_, shared_->logPages);
            } catch (const Exception&) {
                return nullptr;   // this connection writes, as it can
            }
        }
        SqliteWriter* writer = shared_->writer.get();
        return writer && writer->identity() == identity_ && identity_.second != 0 ? writer : nullptr;
    }

    // ---- item writes in groups ---------------------------------------------------------

    // Ends an item write's savepoint on the writer. With writers waiting at
    // the gate and room in the group, the transaction is left to them and
    // this one waits for the group's commit; else it commits the group.
    // Either way it returns once its own work is on disk.
    void endItemWrite()
    {
        sqlite3* db = writer_->db();
        // A failure leaves the savepoint for the rollback that follows. The
        // write that began the transaction finds it still open, as a
        // release would: a transaction it ended itself holds nothing to
        // commit nor to go on in.
        if (savepointMade_)
            writer_->run("RELEASE hf_item_write", {}, nullptr);
        else if (sqlite3_get_autocommit(db) != 0)
            throw Exception(kErrStorage, "step: cannot commit - no transaction is active", SQLITE_ERROR, "sqlstore");
        inSavepoint_ = false;
        const bool wrote = sqlite3_total_changes64(db) != changesAtWriteBegin_;
        const bool others = shared_->groupMembers > 0;
        if ((wrote || others) && keepGroupOpen()) {
            if (!shared_->group)
                shared_->group = std::make_shared<SqliteGroupOutcome>();
            const std::shared_ptr<SqliteGroupOutcome> mine = shared_->group;
            ++shared_->groupMembers;
            // Its save is on its way no longer than the group is.
            if (SavesComing::handedOver())
                ++shared_->groupSaves;
            ++writer_->changes;
            writer_ = nullptr;
            leaveGate();
            waitForGroup(*mine);
            // Its commit held others' work too: it is none of this
            // connection's own commits alone.
            ownCommitMarks_.clear();
            afterCommit(mine->commitNo);
            return;
        }
        if (!others) {
            // Alone in the transaction: it commits as any writer does.
            const std::optional<std::string> before = markBeforeOwnCommit(db);
            commitThroughWriter();
            noteOwnCommit(before);
            return;
        }
        std::uint64_t commitNo = 0;
        std::string failure;
        const int rc = closeGroup(1, &commitNo, &failure);
        writer_ = nullptr;
        leaveGate();
        if (rc != SQLITE_OK)
            throw Exception(kErrStorage, failure, rc, "sqlstore");
        ownCommitMarks_.clear();
        afterCommit(commitNo);
    }

    // Takes back what this item write did, and only that: the group's
    // transaction goes on for the others (or is committed for them when
    // nobody is left to take it on). The write that began the transaction
    // takes all of it back, which holds its work alone. Where the engine has
    // ended the whole transaction, or cannot go back to the savepoint, the
    // whole group fails.
    void rollbackItemWrite()
    {
        sqlite3* db = writer_->db();
        inSavepoint_ = false;
        if (!savepointMade_ && shared_->groupMembers == 0 && sqlite3_get_autocommit(db) == 0) {
            // It began the transaction, and nobody else's work is in it.
            ++writer_->changes;
            endWriting("ROLLBACK");
            return;
        }
        bool undone = false;
        if (sqlite3_get_autocommit(db) == 0) {
            try {
                writer_->run("ROLLBACK TO hf_item_write", {}, nullptr);
                writer_->run("RELEASE hf_item_write", {}, nullptr);
                undone = true;
            } catch (...) {
            }
        }
        ++writer_->changes;
        if (undone && shared_->groupMembers == 0) {
            endWriting("ROLLBACK");
            return;
        }
        if (!undone) {
            if (sqlite3_get_autocommit(db) == 0) {
                try {
                    writer_->run("ROLLBACK", {}, nullptr);
                } catch (...) {
                }
            }
            settleGroup(SQLITE_ABORT, groupRolledBackText(db));
        } else if (!keepGroupOpen()) {
            closeGroup();
        }
        writer_ = nullptr;
        leaveGate();
    }

    // Whether an item write that ends now leaves the transaction open for
    // the next: while others wait at the gate, up to the group's most.
    bool keepGroupOpen() { return shared_->groupMembers + 1 < kGroupMost && shared_->gate.waiting(); }

    // Under the gate: commits the group's transaction on the writer and
    // tells its writes how it went; SQLITE_OK or the error (the transaction
    // then rolled back). The commit is numbered for the log's sync once for
    // the group's writes and alsoWaiting more (the caller, when its own work
    // is in it), into commitNo when given; the failure's text into failure.
    int closeGroup(int alsoWaiting = 0, std::uint64_t* commitNo = nullptr, std::string* failure = nullptr)
    {
        SqliteWriter& writer = *shared_->writer;
        int rc = SQLITE_OK;
        std::string error;
        try {
            indexWaitingTrigrams(&writer);
            writer.run("COMMIT", {}, nullptr);
        } catch (const Exception& e) {
            rc = e.returnCode() != 0 ? e.returnCode() : SQLITE_ERROR;
            error = e.what();
            if (sqlite3_get_autocommit(writer.db()) == 0) {
                try {
                    writer.run("ROLLBACK", {}, nullptr);
                } catch (...) {
                }
            }
        }
        ++writer.changes;
        ++shared_->commits;
        std::uint64_t number = 0;
        if (rc == SQLITE_OK)
            number = shared_->logSync.committed(shared_->groupMembers + alsoWaiting);
        if (commitNo)
            *commitNo = number;
        if (failure)
            *failure = error;
        settleGroup(rc, error, number);
        return rc;
    }

    // Under the gate: the open group's writes hear its outcome.
    void settleGroup(int rc, std::string error, std::uint64_t commitNo = 0)
    {
        const std::shared_ptr<SqliteGroupOutcome> outcome = std::move(shared_->group);
        shared_->group.reset();
        shared_->groupMembers = 0;
        SavesComing::groupCommitted(std::exchange(shared_->groupSaves, 0));
        if (!outcome)
            return;
        {
            const std::lock_guard<std::mutex> held(outcome->lock);
            outcome->settled = true;
            outcome->rc = rc;
            outcome->error = std::move(error);
            outcome->commitNo = commitNo;
        }
        settledToTell_.push_back(outcome);
    }

    // Once the gate is left (or where it stays held for a write of another
    // kind): the groups settled are told. Woken while the gate was held,
    // their writes would take the processor from its holder, and with it
    // the gate from every writer, just as they have nothing to do but wait
    // for the log's sync. Each outcome lives on with its reference here
    // until its signal is given.
    void tellSettled()
    {
        for (const std::shared_ptr<SqliteGroupOutcome>& outcome : settledToTell_)
            outcome->settledSignal.notify_all();
        settledToTell_.clear();
    }

    // Waits until the group is committed (throwing when it failed). A group
    // left to a writer that then gave up waiting at the gate would stay
    // open: after a while the one waiting takes the gate and commits
    // whatever group is open then (it may have been left open for this
    // waiter in line).
    void waitForGroup(SqliteGroupOutcome& outcome)
    {
        constexpr auto kTakenOnWithin = std::chrono::seconds(1);
        std::unique_lock<std::mutex> held(outcome.lock);
        while (!outcome.settled) {
            if (outcome.settledSignal.wait_for(held, kTakenOnWithin, [&] { return outcome.settled; }))
                break;
            held.unlock();
            if (shared_->gate.enter(std::chrono::milliseconds(kSqliteBusyWaitMs))) {
                if (shared_->group)
                    closeGroup();
                shared_->writesEnded(nullptr);
                shared_->gate.leave();
                tellSettled();
            }
            held.lock();
        }
        if (outcome.rc != SQLITE_OK)
            throw Exception(kErrStorage, outcome.error, outcome.rc, "sqlstore");
    }

    void commitThroughWriter()
    {
        const bool wrote = sqlite3_txn_state(writer_->db(), "main") == SQLITE_TXN_WRITE;
        if (wrote)
            indexWaitingTrigrams(writer_);
        endWriting("COMMIT");
        // The commit is numbered for its sync once the gate is left: any
        // sync begun after that covers it.
        const std::uint64_t commitNo = wrote ? shared_->logSync.committed() : 0;
        if (wrote)
            afterCommit(commitNo);
    }

    // Ends the transaction on the writer and leaves the gate; a failure
    // that leaves the transaction open (busy) keeps both until it ends.
    void endWriting(const char* statement)
    {
        try {
            writer_->run(statement, {}, nullptr);
        } catch (...) {
            if (sqlite3_get_autocommit(writer_->db()) != 0) {
                ++writer_->changes;
                writer_ = nullptr;
                leaveGate();
            }
            throw;
        }
        ++writer_->changes;
        ++shared_->commits;
        writer_ = nullptr;
        leaveGate();
    }

    // The commit mark just before this connection commits what it wrote on
    // db (which then holds the log's write lock, so no other commit comes
    // between); nullopt for a transaction that holds no write lock or
    // changed no row. A commit that writes nothing leaves the header as it
    // is, so another's commit just after it would pass for this one's.
    std::optional<std::string> markBeforeOwnCommit(sqlite3* db)
    {
        if (sqlite3_txn_state(db, "main") != SQLITE_TXN_WRITE ||
            sqlite3_total_changes64(db) == changesAtWriteBegin_)
            return std::nullopt;
        return commitMark();
    }

    // Keeps the run of marks that this connection's own commits made one
    // after another. Every commit counts itself in the header (its change
    // counter); a mark read after the commit whose counter is one past the
    // one before is therefore the mark of this commit alone.
    void noteOwnCommit(const std::optional<std::string>& before)
    {
        constexpr std::size_t kChangeCounterOffset = 8;
        constexpr std::size_t kMarksKept = 16;
        if (!before)
            return;
        const std::optional<std::string> after = commitMark();
        const auto counter = [&](const std::string& mark) {
            std::uint32_t value = 0;
            std::memcpy(&value, mark.data() + kChangeCounterOffset, sizeof value);
            return value;
        };
        if (after == before)
            return;   // nothing written
        if (!after || counter(*after) != counter(*before) + 1) {
            ownCommitMarks_.clear();
            return;
        }
        if (ownCommitMarks_.empty() || ownCommitMarks_.back() != *before)
            ownCommitMarks_.assign(1, *before);
        ownCommitMarks_.push_back(*after);
        if (ownCommitMarks_.size() > kMarksKept)
            ownCommitMarks_.erase(ownCommitMarks_.begin());
    }

    // The snapshot version of a transaction on the writer, in a space of its
    // own (the top bit set): the writer's changes and its file's version.
    std::optional<std::uint64_t> writerSnapshotVersion()
    {
        sqlite3* db = writer_->db();
        if (sqlite3_get_autocommit(db) != 0)
            return std::nullopt;
        if (sqlite3_txn_state(db, "main") == SQLITE_TXN_NONE)
            writer_->run("SELECT 1 FROM sqlite_schema LIMIT 1", {}, nullptr);
        unsigned int version = 0;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
            return std::nullopt;
        return (std::uint64_t{1} << 63) | ((writer_->changes & 0x7FFFFFFFu) << 32) | version;
    }

    sqlite3* db_;
    std::filesystem::path file_;
    std::pair<std::uint64_t, std::uint64_t> identity_;
    std::shared_ptr<SqliteFileShared> shared_;
    SqliteWriter* writer_ = nullptr;   // while this connection writes through it
    std::uint64_t lastOwnCommit_ = ~std::uint64_t{0};   // the file's commit count after its own last one
    bool logSyncedByUs_ = false;
    // The last commit was made, and the log's sync after it failed.
    bool commitMadeUnconfirmed_ = false;
    bool gateHeld_ = false;
    std::vector<std::shared_ptr<SqliteGroupOutcome>> settledToTell_;   // settled under the gate, not yet told
    bool inSavepoint_ = false;   // an item write's, on the shared writer
    bool savepointMade_ = false;   // its savepoint (none where it began the transaction)
    bool itemWriting_ = false;   // the transaction is an item write
    bool generationWrittenHere_ = false;   // the transaction wrote the definitions' generation
    // The read at begin (setReadAtBegin) and its rows for the request
    // rowsRequest_.
    std::string readAtBeginSql_;
    std::function<std::vector<std::string>()> readAtBeginParams_;
    std::unique_ptr<SqliteStatement> readAtBeginStatement_;
    std::optional<std::vector<ResultRow>> requestRows_;
    std::uint64_t rowsRequest_ = 0;
    std::chrono::steady_clock::time_point busySince_{};
    std::uint64_t ownChanges_ = 0;
    // Commit marks: the one before a run of this connection's own commits,
    // then the one after each of them (noteOwnCommit).
    std::vector<std::string> ownCommitMarks_;
    // The rows changed on the writing connection when this write began.
    sqlite3_int64 changesAtWriteBegin_ = 0;
    bool writing_ = false;
    // The last read ahead (beginReadAhead), until a write asks after it.
    bool aheadRead_ = false;
    std::uint64_t aheadEnded_ = 0;
    std::uint64_t aheadForeign_ = 0;
    std::optional<unsigned> aheadVersion_;
    std::uint64_t aheadChanges_ = 0;
    std::unique_ptr<PreparedSql> transactionStatements_[5];
    std::map<std::string, std::unique_ptr<SqliteStatement>, std::less<>> ownStatements_;   // runHere's
};

}  // namespace

std::unique_ptr<Backend> openSqliteBackend(const std::filesystem::path& file, bool create)
{
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file.c_str(), &db, flags, GatheredLog::vfsName()) != SQLITE_OK) {
        std::string text = std::string("cannot open ") + file.string() + ": " + (db ? sqlite3_errmsg(db) : "");
        sqlite3_close(db);
        throw Exception(kErrStorage, text, 0, "sqlstore");
    }
    auto backend = std::make_unique<SqliteBackend>(db, file, sqliteFileShared(file));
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
    pragmas += std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; ") + kSqliteConnectionSettings;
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
