// server/commands/utilities/librarylock.h — a lock of a name that holds
// across every server and machine of the calling driver's library, for a
// step that reads what the library stores, decides and writes it back.
//
// For a library whose repository lies in this data home's repositories/
// folder (or is reached through it), the repository's own lock: a lock file
// beside its database (every process that opens it shares that file,
// whatever its data home), or on PostgreSQL a lock of the database that goes
// with the holder's connection. Any other library: the machine's named lock
// of the name. A holder that ends frees its lock, however it ends.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

struct IVyxDmsLibrary;

// The lock of the name for the driver's library, waited for up to waitMs;
// null when it did not come (or cannot be had). Given back with
// vyxcduts_libraryLockGive.
QAN_EXPORT_C void* vyxcduts_libraryLockTake(IVyxDmsLibrary* driver, const char* name, DWORD waitMs);
QAN_EXPORT_C void vyxcduts_libraryLockGive(void* lock);
// True when a held lock is the repository's own, which every server of the
// library takes; false for the machine's named lock, which other machines'
// servers do not see.
QAN_EXPORT_C BOOL vyxcduts_libraryLockCoversEveryServer(const void* lock);

namespace cduts {

// The lock held for the life of the object, when it came.
class LibraryLock {
public:
    LibraryLock(IVyxDmsLibrary* driver, const char* name, DWORD waitMs)
        : lock_(vyxcduts_libraryLockTake(driver, name, waitMs))
    {
    }
    ~LibraryLock() { vyxcduts_libraryLockGive(lock_); }
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;
    bool held() const { return lock_ != nullptr; }
    bool coversEveryServer() const { return vyxcduts_libraryLockCoversEveryServer(lock_) != 0; }

private:
    void* lock_;
};

}  // namespace cduts
