// integration/installer/autovue.cpp — the CAD viewer's settings file.

#include "integration/installer/autovue.h"
#include "integration/installer/targets.h"

#include "platform/profile.h"

#include <cstdlib>
#include <string_view>

namespace integ {

namespace {

constexpr const char* kDisable = "Disable";
constexpr const char* kSystemTray = "SystemTray";
constexpr const char* kOldSystemTray = "OldSystemTray";
constexpr const char* kDms = "DMS";
constexpr const char* kDmsDll = "DMSDLL";
constexpr const char* kTools = "Tools";
constexpr const char* kCount = "Count";
constexpr const char* kToolCaption = "[5][Tq5 Corvane Commands][Tq5 Corvane Command set][0]";
constexpr const char* kToolFunction = "VyxCmdFunc";
constexpr std::string_view kBridge = "qanav15.dll";
constexpr unsigned kValueSize = 256;

std::string read(const std::string& ini, const char* section, const std::string& key, unsigned size = kValueSize)
{
    std::string out(size, '\0');
    const DWORD n = plat::profileGetString(section, key.c_str(), "", out.data(), size, ini.c_str());
    out.resize(n);
    return out;
}

bool write(const std::string& ini, const char* section, const std::string& key, const std::string& value)
{
    return plat::profileWriteString(section, key.c_str(), value.c_str(), ini.c_str()) == 0;
}

std::string tool(int index) { return "TOOL" + std::to_string(index); }
std::string toolValue(int index, int value) { return tool(index) + "VAL" + std::to_string(value); }

int toolCount(const std::string& ini) { return std::atoi(read(ini, kTools, kCount).c_str()); }

// The first tool entry below count that runs the suite's commands; -1 when none does.
int suiteTool(const std::string& ini, int count)
{
    for (int i = 0; i < count; ++i)
        if (lowerCase(read(ini, kTools, toolValue(i, 2))) == lowerCase(kToolFunction))
            return i;
    return -1;
}

} // namespace

bool autoVueInstall(const std::string& ini, const std::string& dll)
{
    // The viewer's own tray setting is kept once: a second install must
    // not save the suite's "1" over it.
    if (read(ini, kDisable, kOldSystemTray).empty() &&
        !write(ini, kDisable, kOldSystemTray, read(ini, kDisable, kSystemTray, 32)))
        return false;
    if (!write(ini, kDisable, kSystemTray, "1") || !write(ini, kDms, kDmsDll, dll))
        return false;
    const int count = toolCount(ini);
    int index = suiteTool(ini, count);
    if (index < 0) {
        index = count;
        if (!write(ini, kTools, kCount, std::to_string(count + 1)))
            return false;
    }
    return write(ini, kTools, tool(index), kToolCaption) && write(ini, kTools, toolValue(index, 1), dll) &&
           write(ini, kTools, toolValue(index, 2), kToolFunction) && write(ini, kTools, toolValue(index, 3), "");
}

bool autoVueRemove(const std::string& ini)
{
    if (!write(ini, kDisable, kSystemTray, read(ini, kDisable, kOldSystemTray)) ||
        !write(ini, kDisable, kOldSystemTray, ""))
        return false;
    if (lowerCase(read(ini, kDms, kDmsDll, 261)).find(kBridge) != std::string::npos && !write(ini, kDms, kDmsDll, ""))
        return false;
    const int count = toolCount(ini);
    const int found = count > 0 ? suiteTool(ini, count) : -1;
    if (found < 0)
        return true;
    // The entries above move down one, each with its values up to and
    // including its first empty one; the last old entry is emptied.
    for (int j = found + 1; j < count; ++j) {
        if (!write(ini, kTools, tool(j - 1), read(ini, kTools, tool(j))))
            return false;
        for (int b = 1;; ++b) {
            const std::string value = read(ini, kTools, toolValue(j, b));
            if (!write(ini, kTools, toolValue(j - 1, b), value))
                return false;
            if (value.empty())
                break;
        }
    }
    const int last = count - 1;
    if (!write(ini, kTools, tool(last), ""))
        return false;
    for (int b = 1;; ++b) {
        const bool wasEmpty = read(ini, kTools, toolValue(last, b)).empty();
        if (!write(ini, kTools, toolValue(last, b), ""))
            return false;
        if (wasEmpty)
            break;
    }
    return write(ini, kTools, kCount, std::to_string(count - 1));
}

} // namespace integ
