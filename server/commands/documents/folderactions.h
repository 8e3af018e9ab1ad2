// server/commands/documents/folderactions.h — folder assignment (commands 19
// and 20) and folder actions: the configured form of the same that document
// templates, commands, lifecycle states and background services carry, run
// for one document at a time. The automation and lifecycle services find
// vyxcdtws_processFolderAction in the library by name.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/session/docid.h"
#include "platform/export.h"
#include "platform/types.h"

#include <cstddef>

struct IVyxDmsLibrary;

// Actions (bits 0-3 of the action word).
inline constexpr DWORD kFolderActionAssign = 1;
inline constexpr DWORD kFolderActionCreateAndAssign = 2;
inline constexpr DWORD kFolderActionRemove = 3;
inline constexpr DWORD kFolderActionRemoveFromAll = 4;
inline constexpr DWORD kFolderActionRemoveAndDeleteEmpty = 5;
inline constexpr DWORD kFolderActionMask = 0xF;
// Bit 4: the folder text is a repository folder id, not a library folder id.
inline constexpr DWORD kFolderActionRepositoryId = 1u << 4;

inline constexpr int kFolderActionAccessEntries = 20;
inline constexpr int kFolderPathMaxLevels = 15;
inline constexpr char kFolderPathSeparator = '>';

// Bits of an access entry's flags word.
inline constexpr DWORD kFolderAccessKindMask = 0x7;        // 1 user, 2 group
inline constexpr DWORD kFolderAccessKindUser = 1;
inline constexpr DWORD kFolderAccessKindGroup = 2;
inline constexpr unsigned kFolderAccessLevelShift = 3;     // bits 3-5
inline constexpr DWORD kFolderAccessLevelMask = 0x7;
inline constexpr unsigned kFolderAccessOperationShift = 6; // bits 6-10: 1 add, 2 delete
inline constexpr DWORD kFolderAccessOperationMask = 0x1F;
inline constexpr DWORD kFolderAccessAdd = 1;
inline constexpr DWORD kFolderAccessDelete = 2;

struct FolderActionAccess {
    char achName[132];
    DWORD dwFlags;
};
static_assert(sizeof(FolderActionAccess) == 136);

// A folder action, 2996 bytes.
struct FolderAction {
    DWORD dwAction;                 // bits 0-3 action, bit 4 kFolderActionRepositoryId
    DWORD dwReserved;               // not read here
    FolderActionAccess aAccess[kFolderActionAccessEntries];
    char achFolderId[11];
    char achFolderPath[257];        // levels separated by '>', profile fields as %name%
};
static_assert(sizeof(FolderAction) == 2996);
static_assert(offsetof(FolderAction, aAccess) == 8);
static_assert(offsetof(FolderAction, achFolderId) == 2728);
static_assert(offsetof(FolderAction, achFolderPath) == 2739);

// Fields of the argument area of commands 19 and 20, by record offset.
inline constexpr std::size_t kFolderAssignFlags = 3828;     // DWORD, bit 0: create first (mode 3) / delete when empty (mode 9)
inline constexpr std::size_t kFolderAssignMode = 3832;      // LONG: 3 assign, 9 remove, 10 remove from all, 11 copy to a revision
inline constexpr std::size_t kFolderAssignFolder = 3836;    // FolderId, or a FolderAction (mode 3 with bit 0)
inline constexpr std::size_t kFolderAssignOldDocId = 3828 + 3004;
inline constexpr std::size_t kFolderAssignNewDocId = 3828 + 3644;
inline constexpr LONG kFolderAssignModeAssign = 3;
inline constexpr LONG kFolderAssignModeRemove = 9;
inline constexpr LONG kFolderAssignModeRemoveFromAll = 10;
inline constexpr LONG kFolderAssignModeCopyToRevision = 11;

// Runs one folder action for the document (profile may be null; it fills
// the %name% fields of a path). Always 0: what fails is passed over.
QAN_EXPORT_C HRESULT vyxcdtws_processFolderAction(const FolderAction* action, DocId* docId, DmObj* profile,
                                                  IVyxDmsLibrary* driver);
// Finds or creates, level by level below the root, the folders of the
// action's path and puts the last one's id into *folder. 0, or E_FAIL when
// the path gave no folder.
QAN_EXPORT_C HRESULT vyxcdtws_processFolderActionCreate(FolderId* folder, const FolderAction* action, DmObj* profile,
                                                        IVyxDmsLibrary* driver);
