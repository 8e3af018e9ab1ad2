// platform/servingthreads.cpp — the serving threads and their waiting places.

#include "platform/servingthreads.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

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

}  // namespace plat
