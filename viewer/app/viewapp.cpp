// viewer/app/viewapp.cpp — start-up settings and application-wide answers.
#include "viewer/app/viewapp.h"

#include "platform/langlib.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/winerror.h"
#include "platform/winuser.h"
#include "viewer/overlays/ovarchive.h"

#include <cstdlib>
#include <vector>

namespace viewer {
namespace {

constexpr std::int32_t kUnsetSwitch = 99;
constexpr const char* kMessageCaption = "Tq5 Corvane Viewer";
bool gMessageBoxesEnabled = true;

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (up(a[i]) != up(b[i]))
            return false;
    }
    return true;
}

} // namespace

PrintSwitches readPrintSwitches(const char* profile)
{
    PrintSwitches values{};
    std::vector<plat::ProfileWrite> writes;
    const plat::ProfileSection section("PRINT", profile);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string* text = section.find(kPrintSwitches[i]);
        std::int32_t value = text ? static_cast<std::int32_t>(std::strtol(text->c_str(), nullptr, 10)) : kUnsetSwitch;
        if (value == kUnsetSwitch) {
            value = 0;
            writes.push_back({"PRINT", kPrintSwitches[i], "0"});
        }
        values[i] = value;
    }
    if (!writes.empty())
        plat::profileWriteStrings(writes, profile);
    return values;
}

std::string applyAfpRotate(const char* profile)
{
    char value[64];
    plat::profileGetString("Settings", "VEX_AFP_ROTATE", "NULL", value, sizeof value, profile);
    if (std::string_view(value) == "NULL") {
        plat::profileWriteString("Settings", "VEX_AFP_ROTATE", "FALSE", profile);
        std::string_view("FALSE").copy(value, 5);
        value[5] = 0;
    }
    if (equalsIgnoringCase(value, "TRUE")) {
        setenv("VEX_AFP_ROTATE", "TRUE", 1);
        return "TRUE";
    }
    unsetenv("VEX_AFP_ROTATE");
    return {};
}

std::string viewerFolderOf(const std::string& programPath)
{
    const std::size_t cut = programPath.find_last_of("/\\");
    if (cut == std::string::npos || cut == 0)
        return programPath;
    return programPath.substr(0, cut);
}

int silentMessageBoxAnswer(plat::UINT style) noexcept
{
    // Types beyond Retry/Cancel answer OK, as a box of one button would.
    if ((style & plat::MB_TYPEMASK) > plat::MB_RETRYCANCEL)
        return plat::IDOK;
    try {
        return plat::messageBoxDefaultButton(style);
    } catch (...) {
        return plat::IDOK;
    }
}

int viewerMessageBox(std::string_view text, plat::UINT style)
{
    if (!gMessageBoxesEnabled)
        return silentMessageBoxAnswer(style);
    return plat::messageBox({}, text, kMessageCaption, style);
}

void enableMessageBoxes(bool on) noexcept { gMessageBoxesEnabled = on; }
bool messageBoxesEnabled() noexcept { return gMessageBoxesEnabled; }

bool isInstallCommand(std::string_view commandLine) noexcept { return equalsIgnoringCase(commandLine, "/INSTALL"); }

bool takeSwitch(std::string& commandLine, std::string_view name)
{
    for (char lead : {'/', '-'}) {
        const std::string flag = std::string(1, lead) + std::string(name);
        for (std::size_t at = 0; at + flag.size() <= commandLine.size(); ++at) {
            const bool starts = at == 0 || commandLine[at - 1] == ' ';
            const std::size_t end = at + flag.size();
            const bool ends = end == commandLine.size() || commandLine[end] == ' ';
            if (!starts || !ends || !equalsIgnoringCase(std::string_view(commandLine).substr(at, flag.size()), flag))
                continue;
            std::size_t from = at, to = end;
            if (to < commandLine.size())
                ++to;   // the blank after it
            else if (from > 0)
                --from;   // the blank before it
            commandLine.erase(from, to - from);
            return true;
        }
    }
    return false;
}

std::string exceptionText(plat::ModuleHandle resources, const qzov::OvException* exception)
{
    std::string text;
    const auto id = static_cast<plat::UINT>(qzov::ovExceptionStringId(exception));
    if (plat::loadString(resources, id, text) != plat::ERROR_SUCCESS) {
        plat::messageBox({}, kExceptionTextLost, "", plat::MB_OK | plat::MB_ICONERROR);
        return {};
    }
    return text;
}

} // namespace viewer
