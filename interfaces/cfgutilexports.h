// interfaces/cfgutilexports.h — the exports of the configuration utilities
// (QanCfgUt) that the client dialogs and the client commands load by name
// and bind. The configuration utilities define them from these declarations
// (designer/cfgutil/vyxcfgutil.h includes this header); callers bind them
// through the same declarations (QAN_MODULE_FUNCTION, platform/module.h).
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/window.h"

struct ClientLib;
struct utlVyxList;

// The users or groups chosen in the selection dialog (at most maxCount).
QAN_EXPORT_C HRESULT vyxcfgutil_SelectUsers(utlVyxList* names, LONG maxCount, ClientLib* lib, LONG source,
                                            plat::HWND window);
QAN_EXPORT_C HRESULT vyxcfgutil_SelectGroups(utlVyxList* names, LONG maxCount, ClientLib* lib, LONG source,
                                             plat::HWND window);
// The names of the configuration objects of a kind.
QAN_EXPORT_C HRESULT vyxcfgutil_CfgNameList(utlVyxList* names, LONG maxCount, LONG objectType, LONG allObjects,
                                            LONG globalObjects, LONG areaFlag, const char* areaName, LONG source,
                                            ClientLib* lib, plat::HWND window);
