// designer/folders/vyxclfr.h — QanClFr, the folder dialog behind every folder
// choice of the suite: administering a library's folders, assigning
// documents to folders, choosing folders or smart folders for a search, and
// choosing one cabinet or binder. Callers load it by name.
//
// Every export runs one modal dialog and returns 1 once it has closed, or
// E_FAIL when its library record is null (the administration always 1). A
// null parent window means the active window. A negative read source or
// filter is taken from the library's client configuration.
#pragma once

#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/vyxlist.h"
#include "interfaces/clfrexports.h"
#include "platform/control.h"
#include "platform/export.h"
#include "platform/types.h"

#include <cstddef>

struct ClientLib;

// Modes of the folder dialog.
inline constexpr LONG kFolderModeAdmin = 19;
inline constexpr LONG kFolderModeAssign = 20;
inline constexpr LONG kFolderModeChoose = 218;
inline constexpr LONG kFolderModeBinder = 219;
inline constexpr LONG kFolderModeCabinet = 220;

// Read sources: the library server or the client cache.
inline constexpr LONG kFolderReadCache = 0;
inline constexpr LONG kFolderReadLibrary = 1;

// An entry of a smart folder list: the smart folder and its path.
struct SmartFolderEntry {
    FolderId folder;
    FolderLink path;
};
static_assert(sizeof(SmartFolderEntry) == 8380);
static_assert(offsetof(SmartFolderEntry, path) == 488);

// vyxFolderAdminCmd, vyxFolderAssignCmd, vyxFolderSelectCmd and
// vyxFolderCabinetBinderSelectCmd: interfaces/clfrexports.h.

// vyxFolderSelectCmd with a list of SmartFolderEntry records.
QAN_EXPORT_C LONG vyxSmartFolderSelectCmd(utlVyxList* smartFolders, ClientLib* lib, FolderLink* folderPath,
                                          LONG readSource, LONG filter, plat::HWND parent);
