// services/console/main.cpp — QanSvMgr, the service manager console.

#include "services/console/svmgr.h"

#include "platform/module.h"

int main()
{
    // The Qt view of the windows, offered when a display is there; without
    // it the windows stay headless.
    const plat::ModuleHandle view = plat::loadModule("QanPlatformGui");
    const int result = svmgr::runConsole();
    (void)view;   // kept loaded to the end: its widgets live until then
    return result;
}
