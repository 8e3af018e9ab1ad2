// platform/callwait.cpp — the waiter of each thread.
#include "platform/callwait.h"

namespace plat {

namespace {

// Keeps one waiter and its context per thread in a thread_local record, so setting and reading
// them needs no lock.
struct ThreadWaiter {
    CallWaiter waiter = nullptr;
    void* context = nullptr;
};

ThreadWaiter& threadWaiter() noexcept
{
    thread_local ThreadWaiter current;
    return current;
}

} // namespace

void setCallWaiter(CallWaiter waiter, void* context) noexcept
{
    // Without a waiter the context is dropped too, so no stale pointer remains.
    threadWaiter() = {waiter, waiter ? context : nullptr};
}

CallWaiter callWaiter(void** context) noexcept
{
    const ThreadWaiter& current = threadWaiter();
    if (context)
        *context = current.context;
    return current.waiter;
}

} // namespace plat
