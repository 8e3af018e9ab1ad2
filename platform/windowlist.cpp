// platform/windowlist.cpp — the window directory shared by the suite's
// processes, and the list of top-level windows built from it.

#include "platform/windowlist.h"

#include "platform/module.h"
#include "platform/processowner.h"
#include "platform/procstat.h"
#include "platform/slot.h"
#include "platform/window_internal.h"

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMagic = "QANWINDOWS 1";
constexpr std::size_t kMaxFileBytes = 256 * 1024;
constexpr std::size_t kMaxWindowsPerFile = 1000;
constexpr std::string_view kWindowsSuffix = ".windows";

struct RemoteEntry {
    std::uint32_t remoteId = 0;
    bool visible = false;
    std::string className;
    std::string title;
};

// The process that announces windows, by its id and its start time: an id
// alone may be given to another process once that one has ended.
struct Announcer {
    std::uint32_t pid = 0;
    unsigned long long start = 0;
    auto operator<=>(const Announcer&) const = default;
};

struct RemoteProcess {
    Announcer owner;
    std::string program;
    std::vector<RemoteEntry> windows;
};

// A handle of this process that names a window of another one.
struct RemoteProxy {
    Announcer owner;
    std::uint32_t remoteId = 0;
};

// The handle given to a window of another process, kept while listings
// show the window so that it keeps its handle from one listing to the next.
// A listing drops the handles of windows it no longer finds: windows of
// other processes come and go for as long as this one runs, and their
// handles would otherwise pile up in the map and in the table of live ids.
struct ProxyEntry {
    std::uint32_t id = 0;          // the handle
    std::uint64_t lastListing = 0; // the latest listing that found the window
};
using ProxyMap = std::map<std::pair<Announcer, std::uint32_t>, ProxyEntry>;

std::mutex g_lock;                     // the proxies and the last announcement
std::string* g_announced = nullptr;    // what our file holds now (empty: no file)
ProxyMap* g_proxies = nullptr;
std::uint64_t g_listings = 0;          // listings begun

std::string nameOf(const Announcer& owner)
{
    return std::to_string(owner.pid) + "-" + std::to_string(owner.start);
}

std::string fileOf(const Announcer& owner)
{
    return windowDirectoryFolder() + "/" + nameOf(owner) + std::string(kWindowsSuffix);
}

std::string forwardFileOf(const Announcer& owner)
{
    return windowDirectoryFolder() + "/" + nameOf(owner) + ".forward";
}

std::string flattened(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return out;
}

template <typename Number>
bool parseNumber(std::string_view text, Number& out) noexcept
{
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// This process as it names its files (a forked child names them after itself).
Announcer thisProcess()
{
    const ProcessOwner self = thisProcessOwner();
    return Announcer{static_cast<std::uint32_t>(self.pid), self.start};
}

// The announcer a file of the directory names ("<pid>-<start>.windows").
std::optional<Announcer> announcerOf(std::string_view name)
{
    if (name.size() <= kWindowsSuffix.size() || !name.ends_with(kWindowsSuffix))
        return std::nullopt;
    name.remove_suffix(kWindowsSuffix.size());
    const std::size_t dash = name.find('-');
    Announcer owner;
    if (dash == std::string_view::npos || !parseNumber(name.substr(0, dash), owner.pid) || owner.pid == 0 ||
        !parseNumber(name.substr(dash + 1), owner.start))
        return std::nullopt;
    return owner;
}

// Whether the announcer still runs: a process given its id since started
// later, so the windows of the one that ended are never taken for its own.
bool stillRuns(const Announcer& owner) noexcept
{
    return processStillRuns(static_cast<long>(owner.pid), owner.start);
}

// Splits a line at tabs into exactly n fields (the last keeps any tabs).
bool splitFields(std::string_view line, std::size_t n, std::vector<std::string_view>& fields)
{
    fields.clear();
    while (fields.size() + 1 < n) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            return false;
        fields.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    fields.push_back(line);
    return true;
}

// Reads one process's file; false when it is not a directory file of that process.
bool readProcessFile(const std::string& path, const Announcer& owner, RemoteProcess& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string data(kMaxFileBytes, '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<std::size_t>(in.gcount()));

    std::string_view rest(data);
    auto nextLine = [&](std::string_view& line) {
        if (rest.empty())
            return false;
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos)
            return false;   // a line cut by the size limit is not read
        line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        return true;
    };
    std::string_view line;
    std::vector<std::string_view> fields;
    if (!nextLine(line) || line != kMagic)
        return false;
    std::uint32_t filePid = 0;
    if (!nextLine(line) || !splitFields(line, 2, fields) || !parseNumber(fields[0], filePid) || filePid != owner.pid)
        return false;
    out.owner = owner;
    out.program.assign(fields[1]);
    out.windows.clear();
    while (out.windows.size() < kMaxWindowsPerFile && nextLine(line)) {
        RemoteEntry e;
        if (!splitFields(line, 4, fields) || !parseNumber(fields[0], e.remoteId) || e.remoteId == 0 ||
            (fields[1] != "0" && fields[1] != "1"))
            continue;
        e.visible = fields[1] == "1";
        e.className.assign(fields[2]);
        e.title.assign(fields[3]);
        out.windows.push_back(std::move(e));
    }
    return true;
}

bool makeFolders(const std::string& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}

std::uint64_t beginListing()
{
    std::lock_guard guard(g_lock);
    return ++g_listings;
}

WindowHandle proxyFor(const Announcer& owner, std::uint32_t remoteId, std::uint64_t listing)
{
    std::lock_guard guard(g_lock);
    if (!g_proxies)
        g_proxies = new ProxyMap;
    auto key = std::make_pair(owner, remoteId);
    auto it = g_proxies->find(key);
    if (it != g_proxies->end() && Slot<RemoteProxy>::fromId(it->second.id)) {
        it->second.lastListing = std::max(it->second.lastListing, listing);
        return WindowHandle{it->second.id};
    }
    auto proxy = std::make_unique<RemoteProxy>(RemoteProxy{owner, remoteId});
    const std::uint32_t id = Slot<RemoteProxy>::adopt(proxy.get()).id();
    if (id == 0)
        return {};
    proxy.release();
    (*g_proxies)[key] = ProxyEntry{id, listing};
    return WindowHandle{id};
}

// Ends the handles of windows that the listing did not find. A handle that a
// listing begun later has found stays: that listing may be handing it out.
void dropProxiesNotFoundBy(std::uint64_t listing)
{
    std::lock_guard guard(g_lock);
    if (!g_proxies)
        return;
    for (auto it = g_proxies->begin(); it != g_proxies->end();) {
        if (it->second.lastListing >= listing) {
            ++it;
            continue;
        }
        delete Slot<RemoteProxy>::fromId(it->second.id).release();
        it = g_proxies->erase(it);
    }
}

void dropProxy(WindowHandle handle)
{
    std::lock_guard guard(g_lock);
    RemoteProxy* proxy = Slot<RemoteProxy>::fromId(handle.id).release();
    if (!proxy)
        return;
    if (g_proxies) {
        auto it = g_proxies->find(std::make_pair(proxy->owner, proxy->remoteId));
        if (it != g_proxies->end() && it->second.id == handle.id)
            g_proxies->erase(it);
    }
    delete proxy;
}

// Restores the window and brings it to the top, and above it the last
// window it owns that was on top (a running modal dialog), as a user
// switching to the program would see it.
void comeForward(Window& window)
{
    Window* popup = nullptr;
    for (const TopLevelWindow& w : detail::localWindows()) {
        Window* candidate = windowFromHandle(w.handle);
        int depth = 0;
        for (Window* up = candidate; up && !popup && depth < 64; up = windowFromHandle(up->owner()), ++depth)
            if (up->owner() == window.handle())
                popup = candidate;
        if (popup)
            break;
    }
    window.minimize(false);
    window.bringToTop();
    if (popup && popup->isVisible())
        popup->bringToTop();
}

} // namespace

std::string windowDirectoryFolder()
{
    return dataHome() + "/run/windows";
}

void detail::announceWindows() noexcept
{
    try {
        const Announcer self = thisProcess();
        const std::vector<TopLevelWindow> windows = localWindows();
        std::string content;
        if (!windows.empty()) {
            content = std::string(kMagic) + "\n" + std::to_string(self.pid) + "\t" +
                      flattened(moduleFileName(ModuleHandle{})) + "\n";
            for (const TopLevelWindow& w : windows)
                content += std::to_string(w.handle.id) + "\t" + (w.visible ? "1" : "0") + "\t" +
                           flattened(w.className) + "\t" + flattened(w.title) + "\n";
        }
        std::lock_guard guard(g_lock);
        if (!g_announced)
            g_announced = new std::string;
        if (content == *g_announced)
            return;
        const std::string path = fileOf(self);
        if (content.empty()) {
            std::remove(path.c_str());
            g_announced->clear();
            return;
        }
        if (!makeFolders(windowDirectoryFolder()))
            return;   // no directory: other processes just do not see our windows
        const std::string temporary = path + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(content.data(), static_cast<std::streamsize>(content.size()));
            if (!out.flush())
                return;
        }
        if (std::rename(temporary.c_str(), path.c_str()) == 0)
            *g_announced = std::move(content);
    } catch (...) {
        // Announcing is best effort; the window itself is fine.
    }
}

bool bringWindowForward(WindowHandle window) noexcept
{
    if (Window* local = windowFromHandle(window)) {
        comeForward(*local);
        return true;
    }
    try {
        RemoteProxy proxy;
        {
            std::lock_guard guard(g_lock);
            const RemoteProxy* p = Slot<RemoteProxy>::fromId(window.id).get();
            if (!p)
                return false;
            proxy = *p;
        }
        TopLevelWindow remote;
        if (!detail::remoteWindow(window, remote))
            return false;
        const std::string path = forwardFileOf(proxy.owner);
        const std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << proxy.remoteId << "\n";
            if (!out.flush())
                return false;
        }
        return std::rename(temporary.c_str(), path.c_str()) == 0;
    } catch (...) {
        return false;
    }
}

void detail::takeForwardRequest() noexcept
{
    using Clock = std::chrono::steady_clock;
    thread_local Clock::rep nextCheck = 0;
    const Clock::rep now = Clock::now().time_since_epoch().count();
    if (now < nextCheck)
        return;
    nextCheck = now + std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(200)).count();
    {
        std::lock_guard guard(g_lock);
        if (!g_announced || g_announced->empty())
            return;   // no window of ours is announced: nobody can ask
    }
    try {
        const std::string path = forwardFileOf(thisProcess());
        std::ifstream in(path, std::ios::binary);
        std::string text;
        if (!in || !std::getline(in, text))
            return;
        std::uint32_t id = 0;
        if (!parseNumber(text, id) || id == 0) {
            std::remove(path.c_str());
            return;
        }
        Window* window = windowFromHandle(WindowHandle{id});
        if (!window && isWindow(WindowHandle{id}))
            return;   // another thread's window: that thread takes it
        std::remove(path.c_str());
        if (window)
            comeForward(*window);
    } catch (...) {
        // Asking is best effort, as announcing is.
    }
}

bool detail::remoteWindow(WindowHandle handle, TopLevelWindow& out) noexcept
{
    try {
        RemoteProxy proxy;
        {
            std::lock_guard guard(g_lock);
            const RemoteProxy* p = Slot<RemoteProxy>::fromId(handle.id).get();
            if (!p)
                return false;
            proxy = *p;
        }
        RemoteProcess process;
        if (stillRuns(proxy.owner) && readProcessFile(fileOf(proxy.owner), proxy.owner, process)) {
            for (const RemoteEntry& e : process.windows) {
                if (e.remoteId != proxy.remoteId)
                    continue;
                out.handle = handle;
                out.processId = proxy.owner.pid;
                out.program = process.program;
                out.className = e.className;
                out.title = e.title;
                out.visible = e.visible;
                out.local = false;
                return true;
            }
        }
        dropProxy(handle);
        return false;
    } catch (...) {
        return false;
    }
}

std::vector<TopLevelWindow> listTopLevelWindows() noexcept
{
    std::vector<TopLevelWindow> out;
    try {
        const std::uint64_t listing = beginListing();
        out = detail::localWindows();
        const std::string program = moduleFileName(ModuleHandle{});
        for (TopLevelWindow& w : out)
            w.program = program;

        const Announcer self = thisProcess();
        std::vector<std::pair<fs::file_time_type, RemoteProcess>> others;
        std::error_code ec;
        for (fs::directory_iterator it(windowDirectoryFolder(), ec), end; !ec && it != end; it.increment(ec)) {
            const std::optional<Announcer> owner = announcerOf(it->path().filename().string());
            if (!owner || *owner == self)
                continue;
            if (!stillRuns(*owner)) {
                // Its program ended without tidying up: a killed one, or
                // an earlier process that had this one's id.
                std::error_code ignored;
                fs::remove(it->path(), ignored);
                fs::remove(forwardFileOf(*owner), ignored);
                continue;
            }
            RemoteProcess process;
            if (!readProcessFile(it->path().string(), *owner, process))
                continue;
            std::error_code timeError;
            others.emplace_back(fs::last_write_time(it->path(), timeError), std::move(process));
        }
        // A directory read whole (or not there: no other process announces
        // a window) tells which windows went.
        const bool wholeDirectory = !ec || ec == std::errc::no_such_file_or_directory;
        std::stable_sort(others.begin(), others.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (auto& [when, process] : others) {
            for (RemoteEntry& e : process.windows) {
                TopLevelWindow w;
                w.handle = proxyFor(process.owner, e.remoteId, listing);
                w.processId = process.owner.pid;
                w.program = process.program;
                w.className = std::move(e.className);
                w.title = std::move(e.title);
                w.visible = e.visible;
                w.local = false;
                if (w.handle)
                    out.push_back(std::move(w));
            }
        }
        if (wholeDirectory)
            dropProxiesNotFoundBy(listing);
    } catch (...) {
        // What was gathered so far stands.
    }
    return out;
}

} // namespace plat
