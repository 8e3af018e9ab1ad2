// interfaces/cfgtwexports.h — the exports of the configuration tree's area
// editors (QanCfgTw) that the lifecycle map loads by name and binds. An
// editor library defines them from these declarations; the lifecycle map
// binds them through the same ones (QAN_MODULE_FUNCTION, platform/module.h).
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/window.h"

struct ClientLib;
struct DmObj;

// The members of the role a configuration link (kind 60) names, in a dialog.
QAN_EXPORT_C HRESULT vyxRoleMembersDisplay(const DmObj* link, ClientLib* lib, plat::HWND owner);
// The state configuration of that name in its editor (documentMode 1: read only).
QAN_EXPORT_C HRESULT vyxstatecfg_cmdCfgViewByName(const char* name, ClientLib* lib, plat::HWND window,
                                                  LONG documentMode);
