// platform/queuebell.h — a wake for the services' request queues, shared by
// every process of one data home.
//
// A queue service looks at its library's queue on a timer; a request queued
// between two looks waits for the next one. The bell shortens that wait: the
// process that stores a request ready to be taken rings the bell of its
// queue, and the sessions that serve the queue, waiting between their looks,
// wake at once. The bell only says "look now": it carries nothing, a ring
// that no one hears is lost harmlessly, and a waiter still looks on its
// timer, so a queue written from another machine (or a data home the
// service does not share) is served as before.
//
// A bell is the file <dataHome>/run/bells/<name>, touched by a ring and
// watched through inotify: one watch of the folder and one thread a process,
// which count the rings of each bell. A watch remembers the count it last
// saw, so a ring while the session works is seen by its next wait at once.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// The bell's name of a queue: the library's store and the request kind,
// compared without regard to ASCII case.
QAN_EXPORT std::string queueBellName(std::string_view store, long requestKind);

// Rings the bell: every watch of it wakes. Cheap (one system call once the
// bell's file exists) and never fails loudly.
QAN_EXPORT void ringQueueBell(std::string_view name) noexcept;

// A watch of one bell, from its making on.
class QAN_EXPORT QueueBellWatch {
public:
    explicit QueueBellWatch(std::string_view name);
    ~QueueBellWatch();
    QueueBellWatch(const QueueBellWatch&) = delete;
    QueueBellWatch& operator=(const QueueBellWatch&) = delete;

    // False when the bell cannot be watched here: waits then only wait.
    bool watching() const { return hub_ != nullptr; }
    // Waits up to ms (0: only looks) for a ring, and takes every ring heard
    // so far: true when the bell rang since the last wait that said so.
    bool wait(std::uint32_t ms);

private:
    void* hub_ = nullptr;   // the process's listener of the bells' folder
    std::string leaf_;
    std::uint64_t seen_ = 0;
};

} // namespace plat
