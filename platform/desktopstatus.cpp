// platform/desktopstatus.cpp — the hook to the running desktop's status bar.

#include "platform/desktopstatus.h"

#include <mutex>

namespace plat {
namespace {

std::mutex g_hookLock;
DesktopStatusHook* g_hook = nullptr;   // owned; never freed at exit, as hooks may run late

} // namespace

DesktopStatusHook setDesktopStatusHook(DesktopStatusHook hook) noexcept
{
    std::lock_guard guard(g_hookLock);
    if (!g_hook)
        g_hook = new DesktopStatusHook;
    DesktopStatusHook previous = std::move(*g_hook);
    *g_hook = std::move(hook);
    return previous;
}

void postDesktopStatus(std::string_view text) noexcept
{
    DesktopStatusHook hook;
    {
        std::lock_guard guard(g_hookLock);
        if (!g_hook || !*g_hook)
            return;
        hook = *g_hook;
    }
    try {
        hook(text);
    } catch (...) {
        // The desktop's trouble is not the caller's: a status text is a courtesy.
    }
}

} // namespace plat
