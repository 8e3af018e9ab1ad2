// integration/installer/tests/fuzz/installerfuzz.cpp — the installer's
// readers of outside bytes under one entry.

#include "integration/installer/tests/fuzz/installerfuzz.h"

#include "integration/installer/acad.h"
#include "platform/peversion.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace installerfuzz {

void oneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const unsigned reader = data[0] % 3;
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
