// A module for the loader's tests that loads another module while it is
// being loaded and unloads it while it is being unloaded, as a library that
// loads its language libraries does.

#include "platform/export.h"
#include "platform/module.h"

namespace {

struct LoadsAnother {
    plat::ModuleHandle held = plat::loadModule("QanTestModule");
    ~LoadsAnother()
    {
        if (held)
            plat::unloadModule(held);
    }
} loadsAnother;

} // namespace

QAN_EXPORT_C int qanTestLoadingModuleHeld()
{
    return loadsAnother.held ? 1 : 0;
}
