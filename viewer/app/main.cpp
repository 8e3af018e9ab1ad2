// viewer/app/main.cpp — the viewer program: the whole command line is one
// file path, or "/INSTALL", or the Automation and Embedding switches.
#include "viewer/app/viewapp.h"

#include "platform/commandline.h"
#include "platform/gui/qtview.h"
#include "platform/module.h"
#include "platform/stopsignals.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kUsage = "usage: lumoview [<file> | /INSTALL | -Automation | -Embedding]\n"
                               "Shows the image or text file named (the whole command line is its path); a\n"
                               "viewer already running is handed it. /INSTALL writes the viewer's registrations\n"
                               "and ends; -Automation and -Embedding (or /Automation, /Embedding) start it for\n"
                               "outside programs.\n";

// One of the switches the viewer takes off its command line.
bool isSwitch(const char* word)
{
    return (word[0] == '-' || word[0] == '/') &&
           (strcasecmp(word + 1, "Automation") == 0 || strcasecmp(word + 1, "Embedding") == 0);
}

// The file a command line without switches names, when it is not there.
bool namesAMissingFile(int argc, char** argv, const std::string& commandLine)
{
    if (argc < 2 || argv[1][0] == '-' || strcasecmp(commandLine.c_str(), "/INSTALL") == 0)
        return false;
    for (int i = 1; i < argc; ++i)
        if (isSwitch(argv[i]))
            return false;
    std::error_code ec;
    return !std::filesystem::exists(commandLine, ec);
}

} // namespace

int main(int argc, char** argv)
{
    if (plat::asksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 1 && argv[1][0] == '-' && !isSwitch(argv[1])) {
        std::fprintf(stderr, "lumoview: unknown option %s\n", argv[1]);
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    // A file that is not there, typed at a terminal or given with no display
    // to show the viewer's message on, is named here: a message box then
    // would wait for an answer nobody can give before a window is seen.
    if (namesAMissingFile(argc, argv, commandLine) && (!plat::gui::qtCanStart() || isatty(STDERR_FILENO))) {
        std::fprintf(stderr, "lumoview: the file %s does not exist\n", commandLine.c_str());
        return EXIT_FAILURE;
    }
    // Before any thread starts. A stop cancels the viewer's dialogs and
    // ends the loop of Run().
    plat::endOnStopSignals(plat::cancelDialogs);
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
