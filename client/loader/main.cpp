// client/loader/main.cpp — QanLoader, the item loader. With arguments (the
// session file, the item list file and the load definition file, as a
// background service starts it) it loads unattended and ends; without, it
// shows its window.

#include "client/loader/loader.h"
#include "client/loader/loaderdlg.h"

#include "core/util/msg/dmmsg.h"
#include "platform/com.h"
#include "platform/commandline.h"
#include "platform/module.h"
#include "platform/stopsignals.h"
#include "platform/winuser.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const char* usage = "usage: QanLoader [<session file> <item list> <load definition>]\n"
                        "Loads the files of the item list (CSV) into the library the session file names,\n"
                        "with the load definition's defaults, and ends; without arguments it shows its window.\n";
    if (const std::optional<int> code = plat::answerHelpOrUnknownOption(argc, argv, "QanLoader", usage, 1))
        return *code;
    // Before any thread starts. The window is a dialog: a stop cancels it
    // (and any dialog above it), as its Cancel and Exit end it. An
    // unattended load has no window to close and ends of the signal.
    if (argc <= 1)
        plat::endOnStopSignals(plat::cancelDialogs);
    if (FAILED(plat::CoInitialize(nullptr)))
        return 1;
    int result = 0;
    if (argc > 1) {
        // Each word is one argument as the caller gave it: file names may hold blanks.
        std::vector<std::string> arguments(argv + 1, argv + argc);
        loader::Loader engine;
        vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);   // no status window of its own while unattended
        const HRESULT hr = engine.serviceRun(arguments);
        std::error_code ec;
        const auto missing = [&](std::size_t i) { return !std::filesystem::is_regular_file(arguments[i], ec); };
        if (hr == E_INVALIDARG && arguments.size() >= 3 && (missing(0) || missing(1)))
            std::fprintf(stderr, "QanLoader: the %s %s does not exist\n", missing(0) ? "session file" : "item list",
                         (missing(0) ? arguments[0] : arguments[1]).c_str());
        else if (hr == E_INVALIDARG)
            std::fprintf(stderr, "QanLoader: give the session file, the item list file and the load definition file\n");
        else if (FAILED(hr))
            std::fprintf(stderr, "QanLoader: the login to the library of the session file failed (0x%08X)\n",
                         static_cast<unsigned>(hr));
        else
            std::printf("%s\n", engine.summaryLine(engine.runSummary).c_str());
        // 1: nothing was loaded (arguments, files, login); 2: the run ended
        // with rows or lines that failed, which its log names.
        result = FAILED(hr) ? 1 : engine.runSummary.failed > 0 ? 2 : 0;
    } else {
        const plat::ModuleHandle view = plat::loadModule("QanPlatformGui");
        {
            // Exit and the close box end the window with OK: a clean end.
            loader::LoaderWindow window;
            result = window.run() == plat::IDOK ? 0 : 1;
        }
        (void)view;   // kept loaded to the end: its widgets live until then
    }
    plat::CoUninitialize();
    return result;
}
