// core/util/msg/dmmsg.h — QanMsg: the standard user dialogs of every program
// of the suite, and product message texts by id.
//
// The error box for a failure code, the formatted message box, the modeless
// status window with its history lines and progress mark, two question
// dialogs, the folder picker, single and multi-select file pickers, and the
// choice lists loaded into combo and list boxes. The dialogs are models on the
// window layer (platform/window.h), shown by the current view.
//
// Texts and dialog texts come from the messages language library QanMsgs,
// the "message module" (vyxutil_utilGetLanguageDllHandle("QanMsgs")); without
// it, from this library, which holds none, so they come out empty. Wherever a
// module argument is taken, an empty module means the message module. A
// trailing "..." holds the message inserts of the text id before it (see
// core/util/formatmsg.h for how their types are read from the text).
//
// A failure code is a product code when its facility (bits 16 to 28) is 4 and
// its low 16 bits lie in 0x4800..0x53FF: those bits are then the string id of
// its text. Facility 7 marks a Windows error number in the low 16 bits.
//
// The entry points keep C linkage, as programs bind them by name at run time.
// The status window and its settings are process-wide and belong to the user
// interface thread: call them from that thread only.
#pragma once

#include "platform/export.h"
#include "platform/module.h"
#include "platform/types.h"
#include "platform/window.h"

#include <cstdarg>

// String ids of the message module.
inline constexpr UINT VYXDMMSG_IDS_MSG_CAPTION = 2048;
inline constexpr UINT VYXDMMSG_IDS_ERROR_CAPTION = 2050;
inline constexpr UINT VYXDMMSG_IDS_PICK_FOLDER_TITLE = 2051;
inline constexpr UINT VYXDMMSG_IDS_PICK_FILE_TITLE = 2052;
inline constexpr UINT VYXDMMSG_IDS_ERROR_NO_CODE = 2058;
inline constexpr UINT VYXDMMSG_IDS_ERROR_PRODUCT = 2059;
inline constexpr UINT VYXDMMSG_IDS_ERROR_WINDOWS = 2060;
inline constexpr UINT VYXDMMSG_IDS_ERROR_OTHER = 2061;
inline constexpr UINT VYXDMMSG_IDS_ERROR_NO_TEXT = 2063;
inline constexpr UINT VYXDMMSG_IDS_PICK_FILE_FILTER = 2068;
inline constexpr UINT VYXDMMSG_IDS_NO_MESSAGE = 0x4818;

// The status window (template 1280) and its controls.
inline constexpr UINT VYXDMMSG_IDD_STATUS = 1280;
inline constexpr int VYXDMMSG_IDC_STATUS_TEXT = 1281;
inline constexpr int VYXDMMSG_IDC_STATUS_HISTORY1 = 1282;   // oldest
inline constexpr int VYXDMMSG_IDC_STATUS_HISTORY2 = 1283;
inline constexpr int VYXDMMSG_IDC_STATUS_HISTORY3 = 1284;   // newest
inline constexpr int VYXDMMSG_IDC_STATUS_PROGRESS = 1285;

// The question dialogs and their buttons.
inline constexpr UINT VYXDMMSG_IDD_DOC_CHANGES = 1290;
inline constexpr int VYXDMMSG_IDC_DOC_CHANGES_0 = 1291;
inline constexpr int VYXDMMSG_IDC_DOC_CHANGES_1 = 1292;
inline constexpr int VYXDMMSG_IDC_DOC_CHANGES_2 = 1293;
inline constexpr UINT VYXDMMSG_IDD_YES_ALL_NONE = 1296;
inline constexpr int VYXDMMSG_IDC_QUESTION_TEXT = 1297;
inline constexpr int VYXDMMSG_IDC_YES = 1302;
inline constexpr int VYXDMMSG_IDC_YES_TO_ALL = 1303;
inline constexpr int VYXDMMSG_IDC_NO = 1304;
inline constexpr int VYXDMMSG_IDC_NONE = 1305;

// Status window operations.
enum VyxStatusOperation : int {
    kVyxStatusClose = 0,
    kVyxStatusClear = 1,
    kVyxStatusToTop = 2,
    kVyxStatusSetText = 3,
    kVyxStatusAddLine = 4,
    kVyxStatusProgress = 5,
};

// The number of choice lists (rows 0 to 5).
inline constexpr int VYXDMMSG_CHOICE_LISTS = 6;

// ---- error and message boxes --------------------------------------------------

// The error box for a failure code, with an optional extra text (textId of
// module, formatted with the inserts) and caption (captionId of module; 0:
// string 2050 of the message module). Product codes show their text (string
// 2059), Windows errors and other codes the server's words or the system's
// text (2060, 2061), a code with neither a sentence saying the command failed
// with it (2063); with no code (0) the extra text alone (2058). The button
// pressed; E_FAIL, with nothing shown, when there is neither a code nor an
// extra text id.
QAN_EXPORT_C HRESULT vyxdmmsg_dialogsDisplayError(HWND owner, plat::ModuleHandle module, HRESULT code,
                                                  UINT captionId, UINT textId, ...);

// A message box with textId of module formatted with the inserts (retried
// from the message module when that fails), captionId of module (0: string
// 2048), type the MB_ bits (0: MB_ICONINFORMATION), over owner (empty: the
// focus window). The button pressed, or the allocation failure of the text
// buffer.
QAN_EXPORT_C HRESULT vyxdmmsg_dialogsDisplayMsg(HWND owner, plat::ModuleHandle module, UINT type, UINT captionId,
                                                UINT textId, ...);

// ---- message texts --------------------------------------------------------------

// The text of a string id of the message module (string 0x4818 when the id
// has none), cut to size characters with its terminator. Its length.
QAN_EXPORT_C int vyxdmmsg_messagesGetVyxMsgStringFromId(char* buffer, int size, UINT id);
// The same for the low 16 bits of a failure code.
QAN_EXPORT_C int vyxdmmsg_messagesGetVyxMsgStringFromInternalError(char* buffer, int size, HRESULT code);
// A string of the message module formatted with the inserts
// (vyxutil_utlRscVFormatMsg): 0 or its error.
QAN_EXPORT_C DWORD vyxdmmsg_messagesRscSNPrintf(char* buffer, int size, UINT id, ...);
QAN_EXPORT_C DWORD vyxdmmsg_messagesRscVSNPrintf(char* buffer, int size, UINT id, va_list arguments);

// ---- the status window ------------------------------------------------------------

// One operation on the process's status window (see VyxStatusOperation).
// Nothing happens unless the display mode is 1 or 2. Texts (textId of module
// with the inserts; 0: empty) are cut to 149 characters. The window is made by
// the first operation 3, 4 or 5 with a parent, which sets *opened to 1; only
// a caller whose *opened is 1 (or who passes none) closes it. Operation 4
// also shows the line in the running desktop's status bar and then waits
// seconds while dispatching messages.
QAN_EXPORT_C void vyxdmmsg_dialogsStatusMsgDisplay(HWND parent, LONG* opened, plat::ModuleHandle module,
                                                   int operation, int seconds, UINT textId, ...);
// 2 (show, locked) and 3 (hide, locked) always take effect; 4 unlocks to 1;
// other values (1 shows, 0 hides) only while not locked.
QAN_EXPORT_C void vyxdmmsg_dialogsStatusMsgSetDisplayMode(SHORT mode);
// Whether the window offers Cancel, and the caller's flag that Cancel sets to
// 1 (null keeps the flag given before).
QAN_EXPORT_C void vyxdmmsg_dialogsStatusMsgSetCancelOption(SHORT* cancelled, SHORT option);
// A call to a library server that waits with the status window (it waits so
// on every thread that uses the window) opens the window itself once it has
// lasted a second, when none is open and the display mode is not 3: its
// progress and Cancel show whatever the display mode, so that a long
// transfer can always be followed and stopped; the window goes with the
// call. Between quiet(1) and quiet(0) (they nest) no call opens it: the work
// of a command that shows nothing at all.
QAN_EXPORT_C void vyxdmmsg_dialogsStatusMsgQuietCalls(SHORT quiet);

// ---- questions ----------------------------------------------------------------------

// The document-changes question (dialog 1290): 0, 1 or 2 by the button
// pressed; 0 for any other command (Esc). -1 when it cannot be shown.
QAN_EXPORT_C int vyxdmmsg_dialogsDocChangesQuestion();
// The yes / yes to all / no / none question (dialog 1296) with textId of
// module and the inserts: IDYES (6), 1303, IDNO (7) or IDCANCEL (2). Esc and
// the close box are ignored. -1 when it cannot be shown.
QAN_EXPORT_C int vyxdmmsg_dialogsYesAllNoneQuestion(HWND owner, plat::ModuleHandle module, UINT textId, ...);

// ---- pickers ------------------------------------------------------------------------

// The folder browser, titled by titleId of module (0: 2051) with the
// inserts, starting at the folder in path (261 bytes). 0 with the chosen
// folder in path, or E_FAIL with path unchanged.
QAN_EXPORT_C HRESULT vyxdmmsg_dialogsPickDirectory(char* path, HWND owner, plat::ModuleHandle module, UINT titleId,
                                                   ...);
// An existing file, starting in the folder of the path in path (261 bytes),
// which is emptied; title (null: 2052) at most 99 characters, filter a
// definition for vyxutil_fileFilterPrepare (null: 2068) at most 255; unused is
// ignored; owner empty: the active window. 0 with the path, or E_FAIL.
QAN_EXPORT_C HRESULT vyxdmmsg_dialogsFileSelect(char* path, const char* title, const char* filter, int unused,
                                                HWND owner);
// Existing files, starting in the folder of the path in buffer (size bytes),
// which is emptied; title (null or empty: 2052) and filter (pairs separated by
// '|'; null or empty: 2068) at most 255 characters; filterIndex 1-based. The
// chosen paths go to buffer joined by separator (at most 9 characters), as
// many as fit. The number of paths in buffer; 0 when cancelled. Without a
// separator only the first path is taken; a path longer than 255 characters
// ends the collection.
QAN_EXPORT_C int vyxdmmsg_dialogsMultiFileOpen(char* buffer, DWORD size, const char* title, const char* filter,
                                               int unused, int filterIndex, const char* separator, HWND owner);

// ---- choice lists -------------------------------------------------------------------

// Fills a combo box (a control's handle) with the choices of a list (0 to 5),
// each with its value as item data, and selects the item of value. 0, or
// E_FAIL for another row, a window that is not a combo box or a text missing
// from the message module.
QAN_EXPORT_C HRESULT vyxdmmsg_settingsComboBoxLoadChoices(HWND combo, int row, int value);
// The same for a list box, without a selection.
QAN_EXPORT_C HRESULT vyxdmmsg_settingsListBoxLoadChoices(HWND list, int row);
