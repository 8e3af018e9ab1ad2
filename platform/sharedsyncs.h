// platform/sharedsyncs.h — a caller's run of commits that share their syncs.
//
// A store makes each commit durable before the call that made it returns: it
// writes the commit, then waits for a sync of it. A caller that makes many
// commits one after another on one thread and tells nobody of any of them
// until it has synced them (an import, which reports its outcome once, at the
// end) opens a SharedSyncs on its thread for the run. A store that finds one
// open leaves that wait to it: once the commit is written, whole, it hands
// the scope what makes it durable (deferSync) and returns. Such a commit is
// kept by a process that dies at once (it is in the file, not yet on the
// disk); a machine that stops before the sync keeps each commit whole or not
// at all, as the store's log does. The caller's sync() makes every commit
// handed over so far durable, one sync of a file serving all of them, and the
// caller tells of none of them as stored before sync() returned 0. The
// scope's end syncs what is left (its failure is the caller's to ask for
// first). A store whose commits are made durable elsewhere (a server across
// the network) never looks at the scope, and the wait stays where it was.
//
// Scopes nest: a commit goes to the innermost. A store that goes away while
// its commits wait in a scope (syncNowFor, from any thread) syncs them then;
// a failure of that sync is the scope's next sync()'s answer.
#pragma once

#include "platform/export.h"

#include <functional>

namespace plat {

class QAN_EXPORT SharedSyncs {
public:
    SharedSyncs();
    ~SharedSyncs();
    SharedSyncs(const SharedSyncs&) = delete;
    SharedSyncs& operator=(const SharedSyncs&) = delete;

    // Makes every commit handed over so far durable: 0, or the first
    // failure's code (those commits may be lost with the machine).
    int sync() noexcept;

    struct State;

private:
    State* state_;
};

// Whether a SharedSyncs is open on this thread.
QAN_EXPORT bool syncsShared() noexcept;

// Inside a SharedSyncs on this thread: hands it makeDurable (0, or a failure's
// code), to be run by its next sync(), and true. false, and nothing kept, with
// none open: the caller waits for its sync itself. owner is the store that
// makes the commit, for syncNowFor.
QAN_EXPORT bool deferSync(const void* owner, std::function<int()> makeDurable);

// The owner's commits still waiting in any scope are made durable now, on
// this thread: for a store about to go away.
QAN_EXPORT void syncNowFor(const void* owner) noexcept;

}  // namespace plat
