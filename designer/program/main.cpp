// designer/program/main.cpp — QanCfgSv, the designer program.

#include "designer/program/cfgsv.h"

#include "platform/commandline.h"
#include "platform/module.h"
#include "platform/stopsignals.h"

#include <cstdio>
#include <optional>

int main(int argc, char** argv)
{
    const char* usage = "usage: QanCfgSv\n"
                        "The designer: its window on the libraries' document types, forms, lists and\n"
                        "lifecycles. It takes no arguments.\n";
    if (const std::optional<int> code = plat::answerHelpOrUnknownOption(argc, argv, "QanCfgSv", usage, 2))
        return *code;
    if (argc > 1) {
        std::fprintf(stderr, "QanCfgSv: no argument is taken, and %s was given\n", argv[1]);
        std::fputs(usage, stderr);
        return 2;
    }
    // Before any thread starts. A stop cancels the designer's dialog (and
    // any dialog above it), as its Close does, and ends the program's loop.
    plat::endOnStopSignals(plat::cancelDialogs);
    // The Qt view of the windows, offered when a display is there; without
    // it (or without a display) the windows stay headless.
    const plat::ModuleHandle view = plat::loadModule("QanPlatformGui");
    int result = 0;
    {
        cfgsv::DesignerProgram program;
        result = program.run();
    }
    (void)view;   // kept loaded to the end: its widgets live until then
    return result;
}
