// platform/sharedsyncs.cpp — see sharedsyncs.h.
//
// The scopes' waiting commits are guarded by one lock of the process: a
// scope is filled and synced by its own thread, but a store may go away on
// another one (syncNowFor). The syncs themselves run outside the lock.

#include "platform/sharedsyncs.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace plat {

struct SharedSyncs::State {
    struct Waiting {
        const void* owner;
        std::function<int()> makeDurable;
    };
    State* outer = nullptr;
    std::vector<Waiting> waiting;   // under the lock
    int failed = 0;                 // under the lock: a sync run for an owner that went
    int elsewhere = 0;              // under the lock: of those, running on another thread
};

namespace {

std::mutex& scopesLock()
{
    static std::mutex lock;
    return lock;
}

// Told when a scope's commits synced elsewhere are done.
std::condition_variable& doneElsewhere()
{
    static std::condition_variable done;
    return done;
}

std::set<SharedSyncs::State*>& openScopes()
{
    static std::set<SharedSyncs::State*> scopes;
    return scopes;
}

thread_local SharedSyncs::State* innermost = nullptr;

// Runs them in order: each may answer the ones after it (one sync of a file
// covers every commit written before it began). The first failure.
int runAll(std::vector<SharedSyncs::State::Waiting>& waiting) noexcept
{
    int rc = 0;
    for (SharedSyncs::State::Waiting& w : waiting) {
        int one = -1;
        try {
            one = w.makeDurable();
        } catch (...) {
        }
        if (one != 0 && rc == 0)
            rc = one;
    }
    return rc;
}

}  // namespace

SharedSyncs::SharedSyncs() : state_(new State)
{
    state_->outer = innermost;
    {
        const std::lock_guard<std::mutex> held(scopesLock());
        openScopes().insert(state_);
    }
    innermost = state_;
}

SharedSyncs::~SharedSyncs()
{
    sync();
    innermost = state_->outer;
    {
        const std::lock_guard<std::mutex> held(scopesLock());
        openScopes().erase(state_);
    }
    delete state_;
}

int SharedSyncs::sync() noexcept
{
    std::vector<State::Waiting> waiting;
    int rc = 0;
    {
        const std::lock_guard<std::mutex> held(scopesLock());
        waiting.swap(state_->waiting);
        rc = std::exchange(state_->failed, 0);
    }
    const int now = runAll(waiting);
    // Commits taken to be synced for an owner that went are answered too.
    std::unique_lock<std::mutex> held(scopesLock());
    doneElsewhere().wait(held, [&] { return state_->elsewhere == 0; });
    if (rc == 0)
        rc = std::exchange(state_->failed, 0);
    return rc != 0 ? rc : now;
}

bool syncsShared() noexcept { return innermost != nullptr; }

bool deferSync(const void* owner, std::function<int()> makeDurable)
{
    if (innermost == nullptr)
        return false;
    const std::lock_guard<std::mutex> held(scopesLock());
    innermost->waiting.push_back({owner, std::move(makeDurable)});
    return true;
}

void syncNowFor(const void* owner) noexcept
{
    std::vector<std::pair<SharedSyncs::State*, std::vector<SharedSyncs::State::Waiting>>> found;
    try {
        const std::lock_guard<std::mutex> held(scopesLock());
        for (SharedSyncs::State* scope : openScopes()) {
            std::vector<SharedSyncs::State::Waiting> mine;
            std::erase_if(scope->waiting, [&](SharedSyncs::State::Waiting& w) {
                if (w.owner != owner)
                    return false;
                mine.push_back(std::move(w));
                return true;
            });
            if (!mine.empty()) {
                found.emplace_back(scope, std::move(mine));
                ++scope->elsewhere;
            }
        }
    } catch (...) {
        // Out of memory: what was taken is synced below, the rest by its scope.
    }
    for (auto& [scope, waiting] : found) {
        const int rc = runAll(waiting);
        {
            // The scope waits for these before its sync answers.
            const std::lock_guard<std::mutex> held(scopesLock());
            if (rc != 0 && scope->failed == 0)
                scope->failed = rc;
            --scope->elsewhere;
        }
        doneElsewhere().notify_all();
    }
}

}  // namespace plat
