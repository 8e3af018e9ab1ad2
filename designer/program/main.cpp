// designer/program/main.cpp — QanCfgSv, the designer program.

#include "designer/program/cfgsv.h"

#include "platform/module.h"
#include "platform/stopsignals.h"

int main()
{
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
