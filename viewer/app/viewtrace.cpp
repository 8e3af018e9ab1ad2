// viewer/app/viewtrace.cpp — the viewer's trace file.
#include "viewer/app/viewtrace.h"

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/profile.h"

#include <cstdio>
#include <ctime>

namespace viewer {
namespace {

// Appends trace lines to a text file whose level and path are kept here for the whole process.
// traceInit must run first: it reads both from the profile and writes the run header, and until
// then the level is 0 and traceLine drops everything. traceEntry and traceExit build their text
// and pass it on to traceLine.
std::int16_t gLevel = 0;
std::string gPath;

constexpr const char* kSection = "TRACE";
constexpr const char* kFileKey = "LUMOVIEW_TRACE_FILE";
constexpr const char* kLevelKey = "LUMOVIEW_TRACE_LEVEL";
constexpr int kDefaultLevel = 2;

std::string profileText(const char* key, const char* fallback, const char* profile)
{
    char buffer[1024];
    plat::profileGetString(kSection, key, fallback, buffer, sizeof buffer, profile);
    return buffer;
}

// As the profile's integer reader: leading digits with a sign, else the default.
int profileInt(const char* key, int fallback, const char* profile)
{
    const std::string text = profileText(key, "", profile);
    if (text.empty())
        return fallback;
    // The fallback serves only a missing or empty value. Text without leading digits, such as
    // "high", gives 0, which traceInit takes as off.
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

std::string localStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // tm_mon counts from 0 and tm_year from 1900, so March 2024 (2 and 124) prints as 03 and 24.
    std::snprintf(text, sizeof text, "%02d/%02d/%02d, %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                  local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string placed(const std::string& name)
{
    // Either kind of slash means the name brings its own folder; a bare "view.log" goes to
    // log/view.log in the data home.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return plat::nativePath(name);
    const std::string logs = plat::dataHome() + "/log";
    plat::createDirectory(logs);
    return logs + "/" + name;
}

} // namespace

std::string expandEnvironmentText(std::string_view text, std::size_t size)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t close = text[at] == '%' ? text.find('%', at + 1) : std::string_view::npos;
        // Requires at least one character between the signs, so "%%" is copied as it stands.
        if (close != std::string_view::npos && close > at + 1) {
            const std::string name(text.substr(at + 1, close - at - 1));
            if (auto value = plat::environmentVariable(name)) {
                out += *value;
                at = close + 1;
                continue;
            }
        }
        // After an unknown name only its first percent sign is copied, so its closing sign can
        // open the next name: in "%X%HOME%" with X unset, HOME is still replaced.
        out += text[at++];
    }
    // A size of 0 means no limit; 256 leaves at most 255 characters.
    if (size > 0 && out.size() > size - 1)
        out.resize(size - 1);
    return out;
}

void traceReset() noexcept
{
    gLevel = 0;
    gPath.clear();
}

void traceInit(const char* profile)
{
    traceReset();
    const std::string name = profileText(kFileKey, "", profile);
    // Narrowed before the test below, so 65536 becomes 0 and leaves tracing off.
    const int level = static_cast<std::int16_t>(profileInt(kLevelKey, kDefaultLevel, profile));
    if (name.empty() || level <= 0)
        return;
    gLevel = static_cast<std::int16_t>(level);
    gPath = placed(expandEnvironmentText(name, kTracePathSize));
    std::FILE* file = std::fopen(gPath.c_str(), "a");
    if (!file) {
        // Only the level goes back; tracePath still returns the path that could not be opened.
        gLevel = 0;
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char when[64];
    asctime_r(&local, when);
    std::fputs("\n=================================================================\n", file);
    // asctime_r ends its text with a newline, so the format has none.
    std::fprintf(file, "=============== BEGIN TRACE    %s", when);
    std::fputs("===============\n", file);
    std::fclose(file);
}

std::int16_t traceLevel() noexcept { return gLevel; }
const std::string& tracePath() noexcept { return gPath; }

void traceLine(const char* module, int line, std::string_view text)
{
    if (gLevel <= 0)
        return;
    std::FILE* file = std::fopen(gPath.c_str(), "a");
    if (!file)
        return;
    std::fprintf(file, "%s\t%d\t", module, line);
    std::fflush(file);
    // Written by length because a string_view need not end in a null character.
    std::fwrite(text.data(), 1, text.size(), file);
    std::fputs("\n", file);
    std::fflush(file);
    std::fclose(file);
}

void traceEntry(const char* module, int line, std::string_view signature)
{
    // Tested here as well as in traceLine, so that no text or time stamp is built while tracing is
    // off.
    if (gLevel > 0)
        traceLine(module, line, "-->ENTERING " + std::string(signature) + " at " + localStamp());
}

void traceExit(const char* module, int line, std::string_view signature)
{
    if (gLevel > 0)
        traceLine(module, line, "<-- EXITING " + std::string(signature) + " at " + localStamp());
}

} // namespace viewer
