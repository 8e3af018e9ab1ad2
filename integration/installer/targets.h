// integration/installer/targets.h — the outside applications the
// integration installer connects the suite to, and what it is told to do
// with them.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace integ {

// What the installer does with one application.
enum Action : std::int16_t { kActionInstall = 1, kActionRemove = 2, kActionNothing = 3 };

struct TargetName {
    const char* exeName;     // the application's program, compared without regard to case
    unsigned displayText;    // the language library's text of its name
    const char* suiteFile;   // the suite's integration file for it, in the suite folder
};

// The nine targets in the installer's fixed order.
inline constexpr std::array<TargetName, 9> kTargets = {{
    {"ACAD.EXE", 15113, "QanAc2K.arx"},
    {"AVWIN.EXE", 15114, "QanAv15.dll"},
    {"MYRIAD32.EXE", 15115, "QanMyrio.dll"},
    {"USTATION.EXE", 15116, "QanUstn.ma"},
    {"EXCEL.EXE", 15117, "QanExcl9.dll"},
    {"WINWORD.EXE", 15118, "QanWord9.dll"},
    {"POWERPNT.EXE", 15119, "QanPpnt9.dll"},
    {"OUTLOOK.EXE", 15120, "QanOutl9.dll"},
    {"KESTO.EXE", 15121, "QanKestoI.dll"},
}};
inline constexpr std::size_t kTargetCount = kTargets.size();

// The installer compares program names, command words and settings values
// in lower case.
inline std::string lowerCase(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace integ
