// client/commands/foldercmd.h — the folder commands: folder administration
// (19), folder assignment (20, in the folder selection library's dialog or
// as batches of library commands) and the choice of a cabinet, binder or
// folder. The folder selection library QanClFr is loaded by name for each
// use. Internal to QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"

QAN_EXPORT_C HRESULT vyxfoldercmd_cmdFolderAdmin(DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxfoldercmd_cmdFolderAssign(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxfoldercmd_folderAssignDialog(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxfoldercmd_folderAssignBatch(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib);
