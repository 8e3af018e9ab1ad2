// client/commands/copycmd.h — copy (13, 14), designer (15) and monitors (56,
// 57). Internal to QanClCmd but for the exports.
#pragma once

#include "client/commands/macrocmd.h"

// Declares the exported entry points for copying a document and for opening the designer and the
// monitors; the copy functions can be entered at the full command, after the id is refreshed, or
// at the bare transfer.
QAN_EXPORT_C HRESULT vyxcopycmd_cmdCopy(DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxcopycmd_copyDocument(DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxcopycmd_copyTransfer(DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxconfigcmd_cmdConfigure(DmCmd* cmd, HWND window, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxconfigcmd_runDesigner(HWND window, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxconfigcmd_runAlarmMonitor(HWND window, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxconfigcmd_runProcessMonitor(HWND window, ClientLib* lib);
