// viewer/app/main.cpp — the viewer program: the whole command line is one
// file path, or "/INSTALL", or the Automation and Embedding switches.
#include "viewer/app/menumanager.h"
#include "viewer/app/viewapp.h"
#include "viewer/app/viewsettings.h"
#include "viewer/app/viewtrace.h"
#include "viewer/frames/mainframe.h"
#include "viewer/frames/menuitemsdlg.h"

#include "platform/environment.h"
#include "platform/menu.h"
#include "platform/module.h"
#include "platform/messagebox.h"
#include "platform/winuser.h"

#include <cstdlib>
#include <string>

namespace {

constexpr const char* kModule = ".\\viewer";
constexpr const char* kResourceLibrary = "lumovire.dll";
constexpr const char* kStartSignature = "BOOL CViewApp::InitInstance";

plat::ModuleHandle gResources;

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
    gResources = resources;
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

// The main frame until the user closes it.
int runFrame()
{
    viewer::ViewSettings settings;
    viewer::CMenuManager* menus = nullptr;
    viewer::FrameHost host;
    host.settings = &settings;
    host.settingsHost.resources = gResources;
    host.settingsHost.message = [](const std::string& text) { viewer::viewerMessageBox(text, plat::MB_OK); };
    host.hasActiveView = [] { return false; };
    host.showMenuItems = [&menus] {
        if (menus) {
            viewer::CMenuItemsDialog dialog(*menus);
            dialog.doModal({});
        }
    };
    viewer::CMainFrame frame(host);
    viewer::MenuHost menuHost;
    menuHost.postCommand = [&frame](std::uint32_t id) {
        return plat::postMessage(frame.handle(), plat::WM_COMMAND, id, 0);
    };
    const plat::Menu frameMenu = viewer::viewerFrameMenu();
    viewer::CMenuManager manager(menuHost, &frameMenu);
    menus = &manager;
    if (!frame.create())
        return EXIT_FAILURE;
    manager.MergeWindowMenu(frame.menu());
    frame.show();
    while (frame.exists()) {
        plat::pumpMessages();
        if (frame.exists())
            plat::waitForMessages(100);
    }
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char** argv)
{
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    // The Qt view of the windows, when a display is there; kept loaded to the end.
    const plat::ModuleHandle view = plat::loadModule("QanPlatformGui");
    (void)view;
    if (!initInstance(commandLine))
        return EXIT_FAILURE;
    return runFrame();
}
