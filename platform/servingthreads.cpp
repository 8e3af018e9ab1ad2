// platform/servingthreads.cpp — the serving threads and their waiting places.

#include "platform/servingthreads.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {
namespace {

struct Places {
    std::mutex guard;
    int serving = 0;
    int taken = 0;
    std::map<std::string, int, std::less<>> byLane;
};

Places& places()
{
    static Places* p = new Places;   // never destroyed: requests may end at exit
    return *p;
}

// The costly turns: those running, and the askers waiting by lane, each
// lane's in the order they came. A turn that comes free is handed to the
// first asker of the lane next in the rotation (a number an asker waits to
// see granted), and that lane goes to the back of the rotation.
struct Turns {
    std::mutex guard;
    std::condition_variable granted;
    int running = 0;
    int waiting = 0;
    std::uint64_t lastTicket = 0;
    std::map<std::string, std::deque<std::uint64_t>, std::less<>> waitingByLane;
    std::deque<std::string> rotation;   // the lanes with askers waiting
    std::vector<std::uint64_t> grantedTickets;
};

Turns& turns()
{
    static Turns* t = new Turns;   // never destroyed: work may end at exit
    return *t;
}

// Hands the free turns to the lanes in rotation; the guard is held.
void handOutTurns(Turns& t)
{
    bool handed = false;
    while (t.running < costlyTurnsAtOnce() && !t.rotation.empty()) {
        const std::string lane = std::move(t.rotation.front());
        t.rotation.pop_front();
        auto at = t.waitingByLane.find(lane);
        t.grantedTickets.push_back(at->second.front());
        at->second.pop_front();
        --t.waiting;
        ++t.running;
        if (at->second.empty())
            t.waitingByLane.erase(at);
        else
            t.rotation.push_back(lane);
        handed = true;
    }
    if (handed)
        t.granted.notify_all();
}

int waitingPlacesOf(int serving) { return std::max(serving * 3 / 4, 1); }
// The places kept for the lanes that hold few: once only so many are free,
// a lane holding more than an eighth of them waits for one of its own to go.
int keptOf(int all) { return all / 4; }
int fewOf(int all) { return std::max(all / 8, 1); }
int servingOrDefault(int serving) { return serving > 0 ? serving : defaultServingThreads(); }

}  // namespace

int defaultServingThreads()
{
    const int cores = std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
    return std::clamp(4 * cores, 8, 64);
}

int servingThreads()
{
    Places& p = places();
    std::lock_guard hold(p.guard);
    return p.serving;
}

void addServingThreads(int threads)
{
    Places& p = places();
    std::lock_guard hold(p.guard);
    p.serving = std::max(p.serving + threads, 0);
}

int waitingPlaces() { return waitingPlacesOf(servingOrDefault(servingThreads())); }

int waitingPlacesOfALane()
{
    const int all = waitingPlaces();
    return std::max(all - keptOf(all), 1);
}

WaitingPlace::WaitingPlace(std::string_view lane) : lane_(lane)
{
    Places& p = places();
    std::lock_guard hold(p.guard);
    const int all = waitingPlacesOf(servingOrDefault(p.serving));
    const auto at = p.byLane.find(lane_);
    const int ofLane = at == p.byLane.end() ? 0 : at->second;
    if (p.taken >= all || (ofLane >= fewOf(all) && p.taken >= all - keptOf(all)))
        return;
    ++p.taken;
    ++p.byLane[lane_];
    held_ = true;
}

WaitingPlace::~WaitingPlace()
{
    if (!held_)
        return;
    Places& p = places();
    std::lock_guard hold(p.guard);
    --p.taken;
    if (const auto at = p.byLane.find(lane_); at != p.byLane.end() && --at->second <= 0)
        p.byLane.erase(at);
}

int costlyTurnsAtOnce()
{
    static const int atOnce = std::min(std::max(static_cast<int>(std::thread::hardware_concurrency()), 1), 2);
    return atOnce;
}

int costlyTurnsRunning()
{
    Turns& t = turns();
    std::lock_guard hold(t.guard);
    return t.running;
}

int costlyTurnsWaiting()
{
    Turns& t = turns();
    std::lock_guard hold(t.guard);
    return t.waiting;
}

CostlyTurn::CostlyTurn(std::string_view lane, std::optional<std::chrono::milliseconds> longest)
{
    Turns& t = turns();
    std::unique_lock hold(t.guard);
    if (t.waiting == 0 && t.running < costlyTurnsAtOnce()) {
        ++t.running;
        taken_ = true;
        return;
    }
    const std::uint64_t ticket = ++t.lastTicket;
    auto [at, added] = t.waitingByLane.try_emplace(std::string(lane));
    at->second.push_back(ticket);
    if (added)
        t.rotation.push_back(at->first);
    ++t.waiting;
    const auto isGranted = [&t, ticket] {
        return std::find(t.grantedTickets.begin(), t.grantedTickets.end(), ticket) != t.grantedTickets.end();
    };
    if (longest)
        t.granted.wait_for(hold, *longest, isGranted);
    else
        t.granted.wait(hold, isGranted);
    if (const auto g = std::find(t.grantedTickets.begin(), t.grantedTickets.end(), ticket); g != t.grantedTickets.end()) {
        t.grantedTickets.erase(g);
        taken_ = true;
        return;
    }
    // Waited its longest: out of its lane, and the lane out of the rotation
    // once it holds nobody.
    auto& queue = t.waitingByLane.find(lane)->second;
    queue.erase(std::find(queue.begin(), queue.end(), ticket));
    --t.waiting;
    if (queue.empty()) {
        t.waitingByLane.erase(t.waitingByLane.find(lane));
        t.rotation.erase(std::find(t.rotation.begin(), t.rotation.end(), lane));
    }
}

CostlyTurn::~CostlyTurn()
{
    if (!taken_)
        return;
    Turns& t = turns();
    std::lock_guard hold(t.guard);
    --t.running;
    handOutTurns(t);
}

}  // namespace plat
