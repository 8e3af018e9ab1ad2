// tests/support/windows_module.h — small modules made for Windows, built
// at test time with the mingw-w64 resource compiler and linker: a library
// holding nothing but a version resource, as an outside application's
// plug-in carries one.
#pragma once

#include "tests/support/testing.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace qantest {

struct WindowsModuleVersion {
    std::string table = "040904e4";   // the string table's key: language, code page
    std::vector<std::pair<std::string, std::string>> values;
    std::string translation = "0x409, 1252";   // empty: no Translation value
    bool wide = true;                          // PE32+ (x86-64), else PE32 (i686)
};

// The tools are there (scripts/deps.sh installs them).
inline bool canMakeWindowsModules()
{
    return commandOutput("for t in x86_64-w64-mingw32-windres x86_64-w64-mingw32-ld i686-w64-mingw32-windres "
                         "i686-w64-mingw32-ld cpp; do command -v $t >/dev/null || echo missing; done").empty();
}

// The library at `file`; false (with the tools' words in `told`) when it
// could not be made.
inline bool makeWindowsModule(const std::filesystem::path& file, const WindowsModuleVersion& v, std::string* told = nullptr)
{
    const std::filesystem::path rc = file.string() + ".rc", object = file.string() + ".o";
    {
        std::ofstream out(rc);
        out << "1 VERSIONINFO\nFILEVERSION 1,2,3,4\nPRODUCTVERSION 5,6,7,8\nBEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\n"
            << "    BLOCK \"" << v.table << "\"\n    BEGIN\n";
        for (const auto& [name, value] : v.values)
            out << "      VALUE \"" << name << "\", \"" << value << "\"\n";
        out << "    END\n  END\n";
        if (!v.translation.empty())
            out << "  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", " << v.translation << "\n  END\n";
        out << "END\n";
    }
    const std::string tools = v.wide ? "x86_64-w64-mingw32-" : "i686-w64-mingw32-";
    const std::string said = commandOutput(tools + "windres --preprocessor=cpp -O coff '" + rc.string() + "' -o '" +
                                           object.string() + "' 2>&1 && " + tools + "ld --dll -e 0 -o '" +
                                           file.string() + "' '" + object.string() + "' 2>&1");
    if (told)
        *told = said;
    std::error_code ignored;
    std::filesystem::remove(rc, ignored);
    std::filesystem::remove(object, ignored);
    return std::filesystem::exists(file);
}

} // namespace qantest
