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
#pragma once

#include "platform/export.h"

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

}  // namespace plat
