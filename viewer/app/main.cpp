// viewer/app/main.cpp — the viewer program: the whole command line is one
// file path, or "/INSTALL", or the Automation and Embedding switches.
#include "viewer/app/viewapp.h"

#include "platform/module.h"
#include "platform/stopsignals.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    // Before any thread starts. A stop cancels the viewer's dialogs and
    // ends the loop of Run().
    plat::endOnStopSignals(plat::cancelDialogs);
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    // The Qt view of the windows, when a display is there; kept loaded to the end.
    const plat::ModuleHandle view = plat::loadModule("QanPlatformGui");
    (void)view;
    viewer::CViewApp app;
    const bool started = app.InitInstance(commandLine);
    if (started)
        app.Run();
    const int code = app.ExitInstance();
    // A start that ends at once fails, but for an installation that wrote
    // its registrations and for one that handed its file to the running viewer.
    if (!started)
        return (app.installing() && app.installSucceeded()) || app.handedOver() ? EXIT_SUCCESS : EXIT_FAILURE;
    return code;
}
