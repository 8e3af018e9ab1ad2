// platform/servingthreads.h — the threads a process serves requests with,
// and the places on them for requests that wait long.
//
// A listener serves its requests on a fixed number of threads and counts
// them here while it runs. A request that may wait long before it does its
// work (a login waiting its turn at a password check) first takes a place:
// three quarters of the serving threads may wait so, the rest stay free for
// the requests of others. Places are taken by lane (a library's name): a
// quarter of them are kept for the lanes that hold few (an eighth of the
// places or fewer), so that peers flooding one library, or several, leave
// room for the logins of the others. In a process where no listener runs,
// the places are those of a listener with the default number of threads.
//
// Work that holds a core and much memory while it runs (a password's
// verification) takes a turn here, one set of turns for the whole process:
// every module that links the platform shares them, so the number that run
// at once stays the same however many libraries, of however many kinds, a
// server hosts. A turn that comes free goes to the lanes in rotation, each
// lane's askers in the order they came, so that a flood in one lane delays
// another lane's asker by a turn or so, not by the flood's whole queue.
#pragma once

#include "platform/export.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The threads a listener serves with when its settings name no number:
// four a core, 8 to 64.
QAN_EXPORT int defaultServingThreads();
// The threads the listeners running in the process serve with together
// (0 while none runs); a listener adds its count as it starts and takes it
// away as it stops.
QAN_EXPORT int servingThreads();
QAN_EXPORT void addServingThreads(int threads);

// The places for waiting requests: three quarters of the serving threads
// (of the default when none runs), at least one.
QAN_EXPORT int waitingPlaces();
// The places one lane may hold while no other lane holds any: all but the
// quarter kept, at least one.
QAN_EXPORT int waitingPlacesOfALane();

// A place held by a lane for as long as it lives; held() is false when
// every place, or every place of its lane, was taken.
class QAN_EXPORT WaitingPlace {
public:
    explicit WaitingPlace(std::string_view lane);
    ~WaitingPlace();
    WaitingPlace(const WaitingPlace&) = delete;
    WaitingPlace& operator=(const WaitingPlace&) = delete;

    bool held() const { return held_; }

private:
    std::string lane_;
    bool held_ = false;
};

// The turns of costly work that run at once in the process: two, or one on
// a machine of one core.
QAN_EXPORT int costlyTurnsAtOnce();
// The turns running and the askers waiting for one, now.
QAN_EXPORT int costlyTurnsRunning();
QAN_EXPORT int costlyTurnsWaiting();

// A turn at costly work for as long as it lives. It waits for its turn in
// its lane, without end, or for at most longest; taken() is false when that
// passed first.
class QAN_EXPORT CostlyTurn {
public:
    CostlyTurn(std::string_view lane, std::optional<std::chrono::milliseconds> longest);
    ~CostlyTurn();
    CostlyTurn(const CostlyTurn&) = delete;
    CostlyTurn& operator=(const CostlyTurn&) = delete;

    bool taken() const { return taken_; }

private:
    bool taken_ = false;
};

}  // namespace plat
