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
struct LibCfg;

// The members of the role a configuration link (kind 60) names, in a dialog.
QAN_EXPORT_C HRESULT vyxRoleMembersDisplay(const DmObj* link, ClientLib* lib, plat::HWND owner);
// The state configuration of that name in its editor (documentMode 1: read only).
QAN_EXPORT_C HRESULT vyxstatecfg_cmdCfgViewByName(const char* name, ClientLib* lib, plat::HWND window,
                                                  LONG documentMode);

// The records classification picker: 0 when the user chose a component and
// a record type (the outputs written, the texts cut to their sizes), E_FAIL
// when cancelled or when the records client or the library configuration
// is missing.
QAN_EXPORT_C HRESULT vyxclasscfg_RMClassifyDlg(plat::HWND parent, plat::ModuleHandle ter, ClientLib* lib,
                                               const LibCfg* libCfg, LONG* componentId, LONG* recordTypeId,
                                               LONG* viewId, char* recordTypeName, DWORD recordTypeSize,
                                               char* componentPath, DWORD componentPathSize);
