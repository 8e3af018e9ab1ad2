// integration/installer/ustation.cpp — the CAD editor's configuration file.

#include "integration/installer/ustation.h"

#include <filesystem>
#include <fstream>

namespace integ {

namespace {

namespace fs = std::filesystem;

// Names the file for installing and removing and is also written into its own heading. If it
// changes, the present name has to join kOldFiles, or files already installed stay behind.
constexpr const char* kConfigFile = "QanInteg.cfg";
constexpr const char* kOldFiles[] = {"VYXTARROW.CFG", "VYXQUORL.CFG"};
constexpr const char* kRule = "##=========================================================================";

// A file that is not there is no error for fs::remove. Other errors are dropped as well, so a
// leftover that cannot be deleted does not change the result of an install or a removal.
void deleteOldFiles(const fs::path& folder)
{
    std::error_code ignored;
    for (const char* name : kOldFiles)
        fs::remove(folder / name, ignored);
}

} // namespace

// The suite path must end with a separator, since the file names follow it directly: "/opt/s/"
// gives "/opt/s/QanUstn8.ma". The folder must exist already, because opening the stream does not
// create it and the result is then false. An existing file is replaced, so installing again adds
// nothing twice.
bool microStationInstall(const std::string& configFolder, const std::string& suite)
{
    const fs::path folder(configFolder);
    deleteOldFiles(folder);
    std::ofstream out(folder / kConfigFile, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out << "#----------------------------------------------------------------------\n"
           "# " << kConfigFile << "\n"
           "#\n"
           "# A copy of this file must be modified and copied into the ...\\config\\appl\n"
           "# directory. The MS_INITAPPS path to the Tq5 Corvane integration\n"
           "# application must be correct for the integration to work.\n"
           "#\n"
           "# The integration files must lie in the Tq5 Corvane installation directory:\n"
           "#   qanustn.ma,  qanustn.dll (for MicroStation 95, SE)\n"
           "#   qanustnj.ma, qanustnj.dll (for MicroStation J)\n"
           "#   qanustn8.ma, qanustn8.dll (for MicroStation V8)\n"
           "#\n"
           "# MicroStation 95, SE, J & V8 (Ustation.exe)\n"
           "#----------------------------------------------------------------------\n"
           "%if defined (_VERSION80)\n"
           "MS_INITAPPS < " << suite << "QanUstn8.ma\n"
           "%elif defined (_VERSION70)\n"
           "MS_INITAPPS < " << suite << "QanUstnJ.ma\n"
           "%else\n"
           "MS_INITAPPS < " << suite << "QanUstn.ma\n"
           "%endif\n"
           "\n"
        << kRule << "\n"
           "# QAN_EXCLUSIVEINITAPP variable\n"
           "# ALWAYS - Ignores other init apps and handles MicroStation file commands.\n"
           "# NEVER  - If another init app is present does not handle file commands.\n"
           "# PROMPT - If another init app is present asks if it should handle file commands.\n"
           "# The default value is ALWAYS.\n"
        << kRule << "\n"
           "QAN_EXCLUSIVEINITAPP = ALWAYS\n"
           "\n";
    // Writing is buffered, so a full disk may show only when the stream is closed. Testing the
    // stream before this would report success too early.
    out.close();
    return static_cast<bool>(out);
}

bool microStationRemove(const std::string& configFolder)
{
    const fs::path folder(configFolder);
    deleteOldFiles(folder);
    std::error_code ec;
    fs::remove(folder / kConfigFile, ec);
    // A missing file sets no error, so removing twice succeeds both times. False means the file
    // was there but could not be deleted, or its folder could not be reached.
    return !ec;
}

} // namespace integ
