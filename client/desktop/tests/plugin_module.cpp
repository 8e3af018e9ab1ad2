// client/desktop/tests/plugin_module.cpp — a plug-in library of the desktop's
// tests: code that does nothing; its pictures lie in the ".icons" folder the
// test puts beside its copy.

#include "platform/export.h"

extern "C" QAN_EXPORT int PluginRequest(const char*)
{
    return 0;
}
