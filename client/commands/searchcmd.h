// client/commands/searchcmd.h — the search commands and search views: the
// layout of a search view and the functions the desktop, the client dialogs
// and the other commands call. Internal to QanClCmd but for the exports.
#pragma once

#include "client/commands/macrocmd.h"

#include "core/objects/records/cmdrecords.h"

namespace clcmd::searchview {

// The layout of a search view is the records' (core/objects/records/cmdrecords.h).
using namespace ::viewsettings;

inline constexpr const char* kDefaultViewName = "<Default View>";

} // namespace clcmd::searchview

QAN_EXPORT_C HRESULT vyxsearchcmd_cmdSearch(DmCmd* cmd, HWND window, ClientLib* lib, BOOL power);
QAN_EXPORT_C HRESULT vyxsearchcmd_cmdSearchProcess(DmCmd* cmd, HWND window, ClientLib* lib, BOOL power);
QAN_EXPORT_C HRESULT vyxsearchcmd_cmdDocSearch(DmCmd* cmd, const char* viewName, HWND window, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxsearchcmd_cmdSearchSave(DmCmd* cmd, HWND window, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxsearchcmd_cmdSearchLoad(DmCmd* cmd, HWND window, ClientLib* lib);
// 1 when the document was a saved search and the command was dealt with here.
QAN_EXPORT_C int vyxsearchcmd_cmdSearchFilter(DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxsearchcmd_SearchViewGet(BYTE* view, DmObj* viewCfg, const char* viewName, HWND window,
                                                BOOL showStatus, BOOL showErrors, ClientLib* lib);
// vyxsearchcmd_SearchViewGetFromViewCfg: interfaces/clcmdexports.h.
QAN_EXPORT_C HRESULT vyxsearchcmd_SearchViewGetDefaultView(DmObj* viewCfg, const DmObj* libraryCfg, HWND window,
                                                           BOOL showErrors, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxsearchcmd_DocSearchGetSearchView(VyxSearch* search, const char* viewName, HWND window,
                                                         BOOL showStatus, BOOL showErrors, ClientLib* lib);
