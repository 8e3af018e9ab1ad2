// viewer/app/main.cpp — the viewer program: the whole command line is one
// file path, or "/INSTALL", or the Automation and Embedding switches.
#include "viewer/app/viewapp.h"
#include "viewer/app/viewtrace.h"

#include "platform/environment.h"
#include "platform/messagebox.h"
#include "platform/winuser.h"

#include <cstdlib>
#include <string>

namespace {

constexpr const char* kModule = ".\\viewer";
constexpr const char* kResourceLibrary = "lumovire.dll";
constexpr const char* kStartSignature = "BOOL CViewApp::InitInstance";

// Start-up; false ends the program as a failed start does.
bool initInstance(std::string commandLine)
{
    viewer::traceInit();
    viewer::traceEntry(kModule, __LINE__, kStartSignature);
    viewer::readPrintSwitches(viewer::kViewerProfile);

    const std::string folder = viewer::viewerFolderOf(plat::environmentVariable("VUZOZARO").value_or(""));
    viewer::traceLine(kModule, __LINE__, std::string("Trying to load the resource file: ") + kResourceLibrary);
    setenv("VADI", (folder + "/DLL").c_str(), 1);
    const plat::ModuleHandle resources = plat::loadModule(kResourceLibrary);
    if (!resources) {
        plat::messageBox({}, std::string("Unable to load resources - ") + kResourceLibrary, "", plat::MB_OK);
        viewer::traceLine(kModule, __LINE__, "Unable to load the resource DLL");
        return false;
    }
    viewer::traceLine(kModule, __LINE__, std::string("Loaded the resource file successfully: ") + kResourceLibrary);
    viewer::applyAfpRotate(viewer::kViewerProfile);

    if (viewer::isInstallCommand(commandLine)) {
        viewer::traceLine(kModule, __LINE__, "Exiting due to Install command-line option");
        return false;
    }
    viewer::takeSwitch(commandLine, "Automation");
    viewer::takeSwitch(commandLine, "Embedding");
    viewer::traceExit(kModule, __LINE__, kStartSignature);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    return initInstance(commandLine) ? EXIT_SUCCESS : EXIT_FAILURE;
}
