// server/repository/holdfast/tests/countedlogsyncs.h — the syncs of
// database logs in this process, counted (and made to fail on demand) by a
// file layer that a test puts in place of the default one, with the tries at
// a log's write lock that found it taken. The tests of the
// repository and of the programs over it count by it what their writes cost
// the disk, and fail by it the syncs that should make them durable.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace hftest {

// The syncs of database logs, counted while it is in place: the process's
// default file layer passes every call to the one it replaces and counts the
// syncs of the files it opened as logs.
class CountedLogSyncs {
public:
    CountedLogSyncs() : real_(sqlite3_vfs_find(nullptr))
    {
        if (real_ == nullptr)
            throw std::runtime_error("no file layer");
        self() = this;
        vfs_ = *real_;
        vfs_.zName = "counted_log_syncs";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &open;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~CountedLogSyncs()
    {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
    }
    CountedLogSyncs(const CountedLogSyncs&) = delete;
    CountedLogSyncs& operator=(const CountedLogSyncs&) = delete;

    int syncs() const { return syncs_.load(); }
    int writes() const { return writes_.load(); }
    // While set, every sync of a log fails (as a disk that reports an
    // error would) and nothing is synced.
    void failSyncs(bool fail) { failing_ = fail; }
    // While set, every write to a log fails (as a disk that reports an
    // error would) and nothing is written.
    void failWrites(bool fail) { failingWrites_ = fail; }
    // Run by the next sync of a log, on its thread, before the sync itself
    // (a slow disk, or a look at what others do meanwhile); once.
    void beforeNextSync(std::function<void()> step)
    {
        std::lock_guard<std::mutex> hold(stepLock_);
        nextSyncStep_ = std::move(step);
    }

    // The tries at a log's write lock to write or copy that found it taken
    // by another connection writing or copying (a writer's begin, or a copy
    // that begins the log again), by the calling thread so far.
    //
    // A connection that begins to read while a writer rewrites the log's
    // header in the shared memory sees the header's two copies differ, and
    // SQLite then takes the write lock a moment to read it again in peace.
    // Neither a try of that kind nor one that finds the lock held for it is
    // a writer waiting for another: readers never queue at the writers' gate,
    // and such a moment comes any time under load (a writer taken off its
    // processor between the two copies). Those are told apart by the locks
    // a connection holds when it tries: a writer holds its read lock, a copy
    // the checkpoint lock, a header's check neither.
    static int takenWriteLocksHere() { return takenHere(); }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        bool log;
        unsigned locksHeld;   // of the shared memory's, one bit each
    };
    // The shared memory's locks (SQLite's own layout of them).
    static constexpr int kLogWriteLock = 0;
    static constexpr unsigned kCheckpointLockBit = 1u << 1;
    static constexpr unsigned kReadLockBits = 0x1Fu << 3;
    // The header's checks under way or holding the write lock, in this
    // process, and how many have begun.
    static std::atomic<int>& headerChecks()
    {
        static std::atomic<int> n{0};
        return n;
    }
    static std::atomic<unsigned>& headerChecksBegun()
    {
        static std::atomic<unsigned> n{0};
        return n;
    }
    static int writeLock(File* f, int at, int n, int flags)
    {
        sqlite3_file* file = f->real;
        const bool exclusive = (flags & (SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE)) == (SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE);
        if (!exclusive || at != kLogWriteLock || n != 1)
            return file->pMethods->xShmLock(file, at, n, flags);
        if ((f->locksHeld & (kReadLockBits | kCheckpointLockBit)) == 0) {
            // A header's check: counted from before its try until it lets go.
            ++headerChecksBegun();
            ++headerChecks();
            const int rc = file->pMethods->xShmLock(file, at, n, flags);
            if (rc != SQLITE_OK)
                --headerChecks();
            return rc;
        }
        // A writer or a copy: a knock when the lock was taken and no
        // header's check could have held it meanwhile.
        const unsigned begun = headerChecksBegun().load();
        const bool checking = headerChecks().load() != 0;
        const int rc = file->pMethods->xShmLock(file, at, n, flags);
        if (rc == SQLITE_BUSY && !checking && headerChecksBegun().load() == begun)
            ++takenHere();
        return rc;
    }
    static int shmLock(sqlite3_file* file, int at, int n, int flags)
    {
        auto* f = reinterpret_cast<File*>(file);
        const unsigned bits = ((1u << n) - 1) << at;
        const bool headerCheckLetsGo = (flags & SQLITE_SHM_UNLOCK) != 0 && at == kLogWriteLock &&
                                       (f->locksHeld & 1u) != 0 && (f->locksHeld & (kReadLockBits | kCheckpointLockBit)) == 0;
        const int rc = writeLock(f, at, n, flags);
        if (rc == SQLITE_OK)
            f->locksHeld = (flags & SQLITE_SHM_LOCK) != 0 ? f->locksHeld | bits : f->locksHeld & ~bits;
        if (headerCheckLetsGo && rc == SQLITE_OK)
            --headerChecks();
        return rc;
    }
    static CountedLogSyncs*& self()
    {
        static CountedLogSyncs* current = nullptr;
        return current;
    }
    static int& takenHere()
    {
        thread_local int taken = 0;
        return taken;
    }
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* me = static_cast<CountedLogSyncs*>(vfs->pAppData);
        auto* f = reinterpret_cast<File*>(file);
        f->real = reinterpret_cast<sqlite3_file*>(f + 1);
        f->log = (flags & SQLITE_OPEN_WAL) != 0;
        f->locksHeld = 0;
        f->base.pMethods = nullptr;
        const int rc = me->real_->xOpen(me->real_, name, f->real, flags, outFlags);
        if (f->real->pMethods != nullptr)
            f->base.pMethods = &methods();
        return rc;
    }
    static const sqlite3_io_methods& methods()
    {
        static const sqlite3_io_methods m = [] {
            sqlite3_io_methods io{};
            io.iVersion = 3;
            io.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
            io.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), b, n, at); };
            io.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
                if (reinterpret_cast<File*>(f)->log) {
                    ++self()->writes_;
                    if (self()->failingWrites_)
                        return SQLITE_IOERR_WRITE;
                }
                return real(f)->pMethods->xWrite(real(f), b, n, at);
            };
            io.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); };
            io.xSync = [](sqlite3_file* f, int flags) {
                if (reinterpret_cast<File*>(f)->log) {
                    std::function<void()> step;
                    {
                        std::lock_guard<std::mutex> hold(self()->stepLock_);
                        step.swap(self()->nextSyncStep_);
                    }
                    if (step)
                        step();
                    ++self()->syncs_;
                    if (self()->failing_)
                        return SQLITE_IOERR_FSYNC;
                }
                return real(f)->pMethods->xSync(real(f), flags);
            };
            io.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); };
            io.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
            io.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
            io.xCheckReservedLock = [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); };
            io.xFileControl = [](sqlite3_file* f, int op, void* arg) {
                // The log's own handle is asked for through its database's.
                return real(f)->pMethods->xFileControl(real(f), op, arg);
            };
            io.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
            io.xDeviceCharacteristics = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
            io.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
                return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
            };
            io.xShmLock = &shmLock;
            io.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
            io.xShmUnmap = [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); };
            io.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) { return real(f)->pMethods->xFetch(real(f), at, n, out); };
            io.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) { return real(f)->pMethods->xUnfetch(real(f), at, p); };
            return io;
        }();
        return m;
    }

    sqlite3_vfs* real_;
    sqlite3_vfs vfs_{};
    std::atomic<int> syncs_{0};
    std::atomic<int> writes_{0};   // to logs
    std::atomic<bool> failing_{false};
    std::atomic<bool> failingWrites_{false};
    std::mutex stepLock_;
    std::function<void()> nextSyncStep_;
};

}  // namespace hftest
