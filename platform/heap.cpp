// platform/heap.cpp — the heap's pools (glibc's arenas) and the freed
// memory handed back from them.

#include "platform/heap.h"

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace plat {
namespace {

// How long the calls of a moment gather before one pass serves them all.
constexpr std::chrono::milliseconds kGather{100};

struct HandBack {
    std::mutex lock;
    std::condition_variable asked;
    bool due = false;
    bool running = false;
};

HandBack& handBack()
{
    static HandBack* state = new HandBack;   // kept for the life of the process, as its thread is
    return *state;
}

[[noreturn]] void handBackWhenAsked(HandBack& state)
{
    for (;;) {
        {
            std::unique_lock<std::mutex> held(state.lock);
            state.asked.wait(held, [&] { return state.due; });
        }
        std::this_thread::sleep_for(kGather);
        {
            const std::lock_guard<std::mutex> held(state.lock);
            state.due = false;   // a call from now on asks for another pass
        }
        malloc_trim(0);
    }
}

} // namespace

bool shareHeapPools(int pools) noexcept
{
    return pools > 0 && mallopt(M_ARENA_MAX, pools) == 1;
}

void handBackFreedMemorySoon() noexcept
{
    HandBack& state = handBack();
    try {
        const std::lock_guard<std::mutex> held(state.lock);
        state.due = true;
        if (!state.running) {
            std::thread(handBackWhenAsked, std::ref(state)).detach();
            state.running = true;
        }
        state.asked.notify_one();
    } catch (...) {
        // No thread to be had: the memory stays with the heap, as it would anyway.
    }
}

} // namespace plat
