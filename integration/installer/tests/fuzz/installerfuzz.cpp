// integration/installer/tests/fuzz/installerfuzz.cpp — the installer's
// readers of outside bytes under one entry.

#include "integration/installer/tests/fuzz/installerfuzz.h"

#include "integration/installer/acad.h"
#include "integration/installer/cmdline.h"
#include "platform/peversion.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace installerfuzz {

namespace {

// The command line: whatever it says, a mode with what it needs. A run that
// installs or removes names its targets with that one action; a root taken
// is a folder; a line refused says why.
void readCommandLine(std::string_view text)
{
    const integ::CommandLine line = integ::readCommandLine(text);
    if (!line.error.empty() && line.mode != integ::RunMode::Usage)
        std::abort();
    const auto action = line.mode == integ::RunMode::Install ? integ::kActionInstall : integ::kActionRemove;
    for (const std::int16_t a : line.actions)
        if (a != integ::kActionNothing &&
            (a != action || (line.mode != integ::RunMode::Install && line.mode != integ::RunMode::Remove)))
            std::abort();
    if (line.error.empty() && integ::lowerCase(text).find("--root") == std::string::npos && !line.root.empty())
        std::abort();
}

} // namespace

void oneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const unsigned reader = data[0] % 4;
    if (reader == 3) {
        readCommandLine(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
        return;
    }
    if (reader == 0) {
        const auto info = plat::readPeVersionResource(data + 1, size - 1);
        if (info)
            for (const auto& [table, values] : info->strings)
                for (const auto& [name, text] : values)
                    if (text.size() > size * 2)   // UTF-8 of at most half as many UTF-16 units
                        std::abort();
        return;
    }
    const auto rules = reader == 1 ? integ::StartScript::Acad : integ::StartScript::AcadDoc;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::ostringstream out;
    integ::cleanStartScriptLines(in, out, rules);
    // Cut lines stay cut, and no old integration's block survives the
    // document script's rules.
    std::istringstream written(out.str());
    for (std::string line; std::getline(written, line);) {
        if (line.size() > 511 + 2)   // "defun " grows by two when it becomes "defun-q "
            std::abort();
        if (rules == integ::StartScript::AcadDoc) {
            std::string low = line;
            for (char& c : low)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            for (const char* marker : {"qaninteg_begin", "vyx_begin", "vyxtarrow_begin", "qaninteg_end"})
                if (low.find(marker) != std::string::npos)
                    std::abort();
        }
    }
}

} // namespace installerfuzz
