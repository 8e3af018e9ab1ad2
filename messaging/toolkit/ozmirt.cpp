// messaging/toolkit/ozmirt.cpp — run-time helpers.

#include "messaging/toolkit/ozmirt.h"

#include "platform/messagebox.h"
#include "platform/module.h"
#include "platform/tracelog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace prly {

namespace {


struct ThreadState {
    std::vector<ExitCallback> callbacks;
    ExitCallback final = nullptr;
    OutOfMemoryHandler outOfMemory = nullptr;
    char timeText[30] = {};
    char numberText[20] = {};
};

thread_local ThreadState gThread;

} // namespace

QanTraceLog& toolkitLog()
{
    static QanTraceLog log("QanPrly");
    return log;
}

void registerExitCallback(ExitCallback callback)
{
    if (callback)
        gThread.callbacks.push_back(callback);
}

void setFinalExitCallback(ExitCallback callback) { gThread.final = callback; }

void runExitCallbacks()
{
    std::vector<ExitCallback> callbacks;
    callbacks.swap(gThread.callbacks);
    const ExitCallback final = gThread.final;
    gThread.final = nullptr;
    for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it)
        (*it)();
    if (final)
        final();
}

void exitThread(std::uint32_t code)
{
    runExitCallbacks();
    pthread_exit(reinterpret_cast<void*>(static_cast<std::uintptr_t>(code)));
}

void setOutOfMemoryHandler(OutOfMemoryHandler handler) { gThread.outOfMemory = handler; }

void outOfMemory()
{
    if (gThread.outOfMemory)
        gThread.outOfMemory();
    plat::traceError(toolkitLog(), __FILE__, __LINE__, "Out of virtual memory.\nProcess terminated.");
    std::_Exit(1);
}

void report(char kind, const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    UINT icon = plat::MB_ICONQUESTION;
    switch (kind) {
    case 'E': icon = plat::MB_ICONERROR; break;
    case 'I': icon = plat::MB_ICONINFORMATION; break;
    case 'W': icon = plat::MB_ICONWARNING; break;
    default: break;
    }
    plat::messageBox(plat::WindowHandle{}, text, timeText(), plat::MB_OK | icon);
}

const char* timeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(gThread.timeText, sizeof gThread.timeText, "%d/%b/%y, %H:%M:%S", &local);
    return gThread.timeText;
}

const char* numberText(std::int32_t n)
{
    std::snprintf(gThread.numberText, sizeof gThread.numberText, "%d", n);
    return gThread.numberText;
}

const std::string& programFolder()
{
    static const std::string folder = [] {
        std::string home = plat::dataHome();
        if (home.empty())
            return std::string("./");
        return home.back() == '/' ? home : home + "/";
    }();
    return folder;
}

const std::string& programName()
{
    static const std::string name = [] {
        char path[4096] = {};
        const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
        std::string file = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
        const std::size_t slash = file.rfind('/');
        if (slash != std::string::npos)
            file = file.substr(slash + 1);
        const std::size_t dot = file.rfind('.');
        return dot == std::string::npos ? file : file.substr(0, dot);
    }();
    return name;
}

bool isNumericIdText(const char* text)
{
    if (!text)
        return false;
    if (std::strlen(text) >= 4 && (text[0] == '@') && (text[1] == 'L' || text[1] == 'l') && text[2] == ' ')
        return true;
    unsigned long first = 0, second = 0;
    int consumed = 0;
    return std::sscanf(text, "%lx %lx%n", &first, &second, &consumed) == 2 && text[consumed] == '\0';
}

} // namespace prly
