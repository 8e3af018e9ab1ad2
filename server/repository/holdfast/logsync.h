// server/repository/holdfast/logsync.h — the commits of this process to
// one database file reach the disk together.
//
// A writer commits without waiting for the disk (the log is written, not
// yet synced), leaves the writers' gate, and then waits until a sync of the
// log that began after its commit has ended (repo::SyncGroup says how the
// syncs are shared). So the gate is never held across a sync, and under load
// one sync serves several commits; no caller hears of a commit before it is
// on disk. (Another connection may read a commit a moment before it is
// synced; anything it writes because of it comes later in the log, so no
// sync keeps the one without the other.)
#pragma once

#include "server/repository/common/syncgroup.h"

#include <cstdint>

namespace hf::sql {

class LogSync : public repo::SyncGroup {
public:
    // Numbers a commit whose log is written; its writer must then wait for
    // it (waitSynced, whose sync syncs the log through the caller's own
    // connection).
    std::uint64_t committed() { return changed(); }
};

}  // namespace hf::sql
