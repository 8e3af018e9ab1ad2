// client/commands/searchcmd.h — the search commands and search views: the
// layout of a search view and the functions the desktop, the client dialogs
// and the other commands call. Internal to QanClCmd but for the exports.
#pragma once

#include "client/commands/macrocmd.h"

#include "core/objects/records/cmdrecords.h"

namespace clcmd::searchview {

inline constexpr const char* kDefaultViewName = "<Default View>";

// A search view (SearchDocumentsView), 6656 bytes.
inline constexpr std::size_t kSize = 6656;
inline constexpr std::size_t kName = 260;              // char[65]
inline constexpr std::size_t kSettings = 328;          // 20 bytes from the view configuration's 824
inline constexpr std::size_t kSettingsSize = 20;
inline constexpr std::size_t kMaxResults = 336;
inline constexpr std::size_t kSecondCount = 340;
inline constexpr std::size_t kPropertyList = 348;      // count, 40 names of char[65]
inline constexpr std::size_t kPropertyListSize = 2604;
inline constexpr std::size_t kDisplayList = 2952;      // count, 80-byte entries
inline constexpr std::size_t kDisplayListSize = 3336;
inline constexpr std::size_t kDisplayEntrySize = 80;
inline constexpr std::size_t kDisplayWidth = 68;
inline constexpr std::size_t kDisplayOption = 72;
inline constexpr std::size_t kDisplayDataType = 76;
inline constexpr DWORD kDisplayCount = (kDisplayListSize - 4) / kDisplayEntrySize;
inline constexpr std::size_t kSortFields = 6288;       // 364 bytes from the view configuration's 3448
inline constexpr std::size_t kSortFieldsSize = 364;
inline constexpr std::size_t kTotalWidth = 6652;
static_assert(kPropertyList + kPropertyListSize == kDisplayList);
static_assert(kDisplayList + kDisplayListSize == kSortFields);
static_assert(kSortFields + kSortFieldsSize == kTotalWidth);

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
