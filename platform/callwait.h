// platform/callwait.h — a thread that waits for the answer of another process
// or machine need not stand still. A thread that shows windows sets a waiter
// for itself; a call that crosses to a server (the SOAP client) then runs its
// exchange on a helper thread while the calling thread calls the waiter about
// every 50 ms until the answer is there. The waiter pumps the thread's
// messages, so its windows keep painting and answering, shows how far the
// call has come, and answers false to abandon the call (a Cancel button).
// Without a waiter the call runs on the calling thread, as before.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <cstdint>

namespace plat {

struct CallProgress {
    enum Phase { kStarted, kWaiting, kEnded };
    Phase phase = kStarted;
    DWORD elapsedMs = 0;        // since the call started
    std::uint64_t sent = 0;     // bytes of the request sent
    std::uint64_t toSend = 0;   // bytes of the whole request
    std::uint64_t received = 0; // bytes of the answer received
    std::uint64_t toReceive = 0;// bytes of the whole answer; 0 while not known
    // Whether answering false still abandons the call: a call may be one
    // that, once its request has gone out whole, must be waited for (the
    // server acts on it), or one that is never abandoned.
    bool mayAbandon = true;
};

// True to go on waiting, false to abandon the call. kEnded comes once, after
// the call ended however it ended, and its answer does not count.
using CallWaiter = bool (*)(const CallProgress& progress, void* context);

// The waiter of the calling thread (null: none).
QAN_EXPORT void setCallWaiter(CallWaiter waiter, void* context) noexcept;
QAN_EXPORT CallWaiter callWaiter(void** context) noexcept;

// How often a waiting call asks its waiter.
inline constexpr DWORD kCallWaitStepMs = 50;

} // namespace plat
