// platform/windowclass.cpp — the registry of window classes and of the
// windows made from them.

#include "platform/windowclass.h"

#include "platform/asciitext.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plat {
namespace {

std::string foldedClassName(std::string_view name) { return asciiLowered(std::string(name)); }

struct MadeWindow {
    std::string className;   // folded
    int childId = 0;
    std::thread::id thread;
    std::unique_ptr<Window> window;
};

struct ClassRegistry {
    std::mutex lock;
    std::map<std::string, WindowClassFactory> classes;
    std::map<std::uint32_t, MadeWindow> windows;   // by handle id
};

ClassRegistry& classRegistry()
{
    static ClassRegistry* r = new ClassRegistry;   // outlives every module's static destructors
    return *r;
}

// Windows of this thread that ended without the registry (their owner went):
// their objects are taken out to be deleted outside the lock.
std::vector<std::unique_ptr<Window>> takeEndedClassWindows(ClassRegistry& r)
{
    std::vector<std::unique_ptr<Window>> ended;
    for (auto it = r.windows.begin(); it != r.windows.end();) {
        if (it->second.thread == std::this_thread::get_id() && !it->second.window->exists()) {
            ended.push_back(std::move(it->second.window));
            it = r.windows.erase(it);
        } else {
            ++it;
        }
    }
    return ended;
}

void deleteEndedClassWindows()
{
    std::vector<std::unique_ptr<Window>> ended;
    {
        ClassRegistry& r = classRegistry();
        std::lock_guard guard(r.lock);
        ended = takeEndedClassWindows(r);
    }
}

} // namespace

bool registerWindowClass(std::string_view name, WindowClassFactory make) noexcept
{
    if (name.empty() || !make)
        return false;
    try {
        ClassRegistry& r = classRegistry();
        std::lock_guard guard(r.lock);
        return r.classes.emplace(foldedClassName(name), make).second;
    } catch (...) {
        return false;
    }
}

bool unregisterWindowClass(std::string_view name) noexcept
{
    try {
        const std::string folded = foldedClassName(name);
        std::vector<std::unique_ptr<Window>> left;
        {
            ClassRegistry& r = classRegistry();
            std::lock_guard guard(r.lock);
            if (r.classes.erase(folded) == 0)
                return false;
            for (auto it = r.windows.begin(); it != r.windows.end();) {
                if (it->second.className == folded) {
                    left.push_back(std::move(it->second.window));
                    it = r.windows.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Their module is going away: the windows end with it, whichever
        // thread made them, before the code behind them is unloaded.
        for (auto& w : left)
            w->destroy();
        return true;
    } catch (...) {
        return false;
    }
}

bool isWindowClassRegistered(std::string_view name) noexcept
{
    try {
        ClassRegistry& r = classRegistry();
        std::lock_guard guard(r.lock);
        return r.classes.count(foldedClassName(name)) != 0;
    } catch (...) {
        return false;
    }
}

WindowHandle createWindowOfClass(std::string_view className, std::string_view title, WindowHandle parent,
                                 const Rect& rect, int childId, bool visible) noexcept
{
    try {
        deleteEndedClassWindows();
        const std::string folded = foldedClassName(className);
        WindowClassFactory make = nullptr;
        {
            ClassRegistry& r = classRegistry();
            std::lock_guard guard(r.lock);
            auto it = r.classes.find(folded);
            if (it == r.classes.end())
                return {};
            make = it->second;
        }
        std::unique_ptr<Window> window(make());
        if (!window)
            return {};
        window->setClassName(className);
        window->setTitle(title);
        window->move(rect);
        if (!window->create(parent))
            return {};
        if (visible && (!parent || isWindowVisible(parent)))
            window->show(true);
        const WindowHandle handle = window->handle();
        if (!window->exists())
            return {};   // its onCreate ended it
        ClassRegistry& r = classRegistry();
        std::lock_guard guard(r.lock);
        if (!r.classes.count(folded))
            return {};   // unregistered meanwhile: the window ends here
        r.windows[handle.id] = MadeWindow{folded, childId, std::this_thread::get_id(), std::move(window)};
        return handle;
    } catch (...) {
        return {};
    }
}

int windowChildId(WindowHandle window) noexcept
{
    ClassRegistry& r = classRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.windows.find(window.id);
    return it != r.windows.end() && it->second.window->exists() ? it->second.childId : 0;
}

bool destroyWindowOfClass(WindowHandle window) noexcept
{
    std::unique_ptr<Window> made;
    {
        ClassRegistry& r = classRegistry();
        std::lock_guard guard(r.lock);
        auto it = r.windows.find(window.id);
        if (it == r.windows.end() || it->second.thread != std::this_thread::get_id())
            return false;
        made = std::move(it->second.window);
        r.windows.erase(it);
    }
    const bool existed = made->exists();
    made->destroy();
    made.reset();
    deleteEndedClassWindows();
    return existed;
}

} // namespace plat
