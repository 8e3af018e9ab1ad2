// A module for the loader's tests: one exported function, one hidden one.

#include "platform/export.h"

QAN_EXPORT_C int qanTestModuleAdd(int a, int b)
{
    return a + b;
}

extern "C" int qanTestModuleHidden()
{
    return 1;
}
