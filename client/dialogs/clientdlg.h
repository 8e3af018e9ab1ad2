// client/dialogs/clientdlg.h — the client dialogs (QanClDlg): the profile
// forms that document commands show, the client forms, the form preview and
// the error dialog.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/clientlib.h"
#include "core/objects/session/docid.h"
#include "interfaces/clientdlgexports.h"
#include "platform/export.h"
#include "platform/types.h"
#include "platform/window.h"

// Results of the error dialog: the button that closed it.
inline constexpr LONG kErrorDlgClosed = 0;   // Escape or the close box
inline constexpr LONG kErrorDlgOk = 1;
inline constexpr LONG kErrorDlgYes = 6;
inline constexpr LONG kErrorDlgNo = 7;

// vyxclientdlg_DisplayError and vyxclientdlg_FillOutAndDisplayError: interfaces/clientdlgexports.h.

// Before a document command: plug-ins, a client form or a profile form.
// 0 goes on, 2 the user cancelled, E_FAIL refused, else a failure code.
QAN_EXPORT_C HRESULT vyxclientdlg_cmdProcess(DocId* docId, DmObj* profile, LONG cmdId, DmCmd* cmd,
                                             const char* actionName, ClientLib* lib, plat::HWND parent);
// The client form program of an action on a temporary copy of a document.
QAN_EXPORT_C HRESULT vyxclientdlg_cmdProcessClientForm(DocId* docId, DmObj* profile, LONG cmdId, DmCmd* cmd,
                                                       const char* actionName, ClientLib* lib, plat::HWND parent);
// Shows the profile form an action configuration (kind 13) defines; the
// configuration carries back what the preview changed (its window size).
QAN_EXPORT_C HRESULT vyxclientdlg_cmdPreview(DmObj* actionCfg, ClientLib* lib, plat::HWND parent);

// The search dialog of the search command (38): fills the search record's
// criteria, content criteria, library criteria and view. 0 after Search,
// E_FAIL after any other end.
QAN_EXPORT_C LONG vyxclientdlg_cmdSearchProcess(VyxSearch* search, DmCmd* cmd, ClientLib* lib, plat::HWND parent);
// The designer's preview of a search configuration (kind 18); the
// configuration comes back with the size the dialog had when it closed.
QAN_EXPORT_C LONG vyxclientdlg_cmdSearchPreview(DmObj* searchCfg, ClientLib* lib, plat::HWND parent);
// The power search of command 26: criteria built row by row. Without a
// search record one is made for the run. 0 after Search, else E_FAIL.
QAN_EXPORT_C LONG vyxclientdlg_cmdPowerSearchProcess(VyxSearch* search, DmCmd* cmd, ClientLib* lib,
                                                     plat::HWND parent);
