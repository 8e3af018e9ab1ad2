// interfaces/clfrexports.h — the exports of the folder selection library
// (QanClFr) that the client commands and the designer's editors load by name
// and bind. The folder library defines them from these declarations
// (designer/folders/vyxclfr.h includes this header); callers bind them
// through the same declarations (QAN_MODULE_FUNCTION, platform/module.h).
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/window.h"

struct ClientLib;
struct FolderLink;
struct utlVyxList;

// libraries: the counted list of ClientLib records; folderPath: the
// desktop's current folder (may be null).
QAN_EXPORT_C LONG vyxFolderAdminCmd(utlVyxList* libraries, LONG unused, FolderLink* folderPath, plat::HWND parent);
// Runs the assignment commands over the document ids at once.
QAN_EXPORT_C LONG vyxFolderAssignCmd(utlVyxList* docIds, ClientLib* lib, LONG unused, FolderLink* folderPath,
                                     LONG readSource, LONG filter, plat::HWND parent);
// Adds chosen folder ids to, and removes them from, the caller's list.
QAN_EXPORT_C LONG vyxFolderSelectCmd(utlVyxList* folderIds, ClientLib* lib, FolderLink* folderPath, LONG readSource,
                                     LONG filter, plat::HWND parent);
// mode 219 a binder, 220 a cabinet: its path replaces folderPath when the
// user confirms one; a cancelled dialog leaves folderPath as it came.
QAN_EXPORT_C LONG vyxFolderCabinetBinderSelectCmd(FolderLink* folderPath, ClientLib* lib, LONG readSource,
                                                  LONG filter, LONG mode, plat::HWND parent);
