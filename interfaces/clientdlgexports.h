// interfaces/clientdlgexports.h — the exports of the client dialogs
// (QanClDlg) that the library manager loads by name and binds: it sits below
// the client dialogs and may not include their headers. The client dialogs
// define them from these declarations (client/dialogs/clientdlg.h includes
// this header); the library manager binds them through the same ones
// (QAN_MODULE_FUNCTION, platform/module.h).
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/window.h"

struct ClientLib;
struct ErrorDisplay;
struct VyxErrorDialog;

// Shows one error (object kind 81) with its number, text and the support
// link; with dialog texts those texts replace the captions; textsOnly shows
// the texts alone (the designer's preview of an error message configuration).
QAN_EXPORT_C LONG vyxclientdlg_DisplayError(ErrorDisplay* display, const VyxErrorDialog* texts, LONG textsOnly);
// Builds the error from a code, a Windows error and up to five arguments and
// shows it.
QAN_EXPORT_C LONG vyxclientdlg_FillOutAndDisplayError(HRESULT code, HRESULT windowsError, ClientLib* lib,
                                                      plat::HWND owner, const void* arg1, const void* arg2,
                                                      const void* arg3, const void* arg4, const void* arg5);
