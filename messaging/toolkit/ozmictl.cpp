// messaging/toolkit/ozmictl.cpp — settings and trace categories.

#include "messaging/toolkit/ozmictl.h"

#include "messaging/toolkit/ozmirt.h"
#include "platform/profile.h"
#include "platform/tracelog.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace prly {

namespace {

std::mutex& categoriesLock()
{
    static std::mutex lock;
    return lock;
}
OzmiStringTable* gCategories = nullptr;
std::uint32_t gCategoryCount = 0;

// The trace file, opened at the first line written.
std::mutex& traceLock()
{
    static std::mutex lock;
    return lock;
}
std::FILE* gTraceFile = nullptr;
std::string gTracePath;

std::FILE* openTraceFile()
{
    const std::string fallback = programFolder() + "trace";
    std::string folder = OzmiControlString("PLYN_TRACE_PATH", fallback.c_str(), "Config").value();
    // A relative folder lies in the data home, as the fallback does, never
    // wherever the program happened to be started.
    if (!folder.empty() && !std::filesystem::path(folder).is_absolute())
        folder = programFolder() + folder;
    if (folder.empty())
        folder = fallback;
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "_%y%m%d_%H%M", &local);
    gTracePath = folder + "/" + programName() + stamp + ".txt";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::FILE* file = std::fopen(gTracePath.c_str(), "ae");
    return file ? file : stderr;
}

} // namespace

std::string settingsPath() { return programFolder() + kSettingsFile; }

std::int64_t readSettingInteger(const char* section, const char* key, std::int64_t fallback)
{
    static constexpr const char* kMissing = "\x01missing";
    char text[64] = {};
    const std::string file = settingsPath();
    plat::profileGetString(section, key, kMissing, text, sizeof text, file.c_str());
    if (std::strcmp(text, kMissing) == 0)
        return fallback;
    // As the private-profile integer reader: the leading decimal digits.
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE)
        return 0;
    return v;
}

OzmiControlString::OzmiControlString(const char* key, const char* fallback, const char* section)
{
    const std::string file = settingsPath();
    plat::profileGetString(section ? section : "Debug", key, fallback ? fallback : "", value_, sizeof value_,
                           file.c_str());
}

OzmiDebug::OzmiDebug(const char* name, const char* label)
    : OzmiStringEntry(OzmiRcString(name)), label_(label ? label : name),
      level_(static_cast<std::uint16_t>(readSettingInteger("Debug", name, 0)))
{
    std::lock_guard<std::mutex> hold(categoriesLock());
    if (!gCategories)
        gCategories = new OzmiStringTable(10);
    gCategories->insert(this, true);
    ++gCategoryCount;
}

OzmiDebug::~OzmiDebug()
{
    std::lock_guard<std::mutex> hold(categoriesLock());
    if (!gCategories)
        return;
    gCategories->remove(this);
    if (--gCategoryCount == 0) {
        delete gCategories;
        gCategories = nullptr;
    }
}

OzmiStringTable* OzmiDebug::categories() { return gCategories; }

std::string OzmiDebug::line(const char* message) const
{
    char text[2048];
    int n = std::snprintf(text, sizeof text, "%-20.20s %s ", label_.c_str(), timeText());
    if (n < 0)
        n = 0;
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%s", message ? message : "");
    std::string out(text);
    if (out.size() > sizeof text - 2)
        out.resize(sizeof text - 2);
    return out + "\n";
}

void OzmiDebug::write(const char* message)
{
    const std::string text = line(message);
    // The suite's log stands for the debugger output every line is passed
    // to; the trace file holds the lines as well.
    toolkitLog().logMessage(text.substr(0, text.size() - 1).c_str(), plat::kTraceError);
    std::lock_guard<std::mutex> hold(traceLock());
    if (!gTraceFile)
        gTraceFile = openTraceFile();
    std::fwrite(text.data(), 1, text.size(), gTraceFile);
    std::fflush(gTraceFile);
}

std::string OzmiDebug::traceFilePath()
{
    std::lock_guard<std::mutex> hold(traceLock());
    return gTraceFile ? gTracePath : std::string();
}

void OzmiDebug::closeTraceFile()
{
    std::lock_guard<std::mutex> hold(traceLock());
    if (gTraceFile && gTraceFile != stderr)
        std::fclose(gTraceFile);
    gTraceFile = nullptr;
    gTracePath.clear();
}

void OzmiDebug::print(const char* format, ...)
{
    if (!writes(1))
        return;
    char message[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    write(message);
}

void OzmiDebug::printAt(std::uint16_t importance, const char* format, ...)
{
    if (!writes(importance))
        return;
    char message[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    write(message);
}

} // namespace prly
