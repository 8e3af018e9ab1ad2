// interfaces/cnfgexports.h — the exports of the designer (QanCnfg) and of
// the process monitors (QanCfgPc) that the client commands load by name and
// bind. The designer defines vyxConfigure from this declaration
// (designer/core/cfgtreectrl.h includes this header), the monitors theirs
// when they are built; the client commands bind them through the same ones
// (QAN_MODULE_FUNCTION, platform/module.h).
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/window.h"

struct ClientLib;
struct utlVyxList;

// The designer core's one export: shows the configuration tree of the
// libraries and returns when the user closes it. Always 1.
QAN_EXPORT_C int vyxConfigure(utlVyxList* libraries, plat::HWND parent, int standalone);
// The alarm and the process monitors of the library.
QAN_EXPORT_C HRESULT vyxcfgalarmmon_showMonitorDlg(ClientLib* lib, plat::HWND parent, LONG standalone);
QAN_EXPORT_C HRESULT vyxcfgprocessmon_showMonitorDlg(ClientLib* lib, plat::HWND parent, LONG standalone);
