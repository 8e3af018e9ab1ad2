// client/commands/dropcmd.h — the desktop's entry points outside its menus
// (home folders, desktop searches, drops) and the drop handlers of command
// 4: the layout of a dropped item and the drop-action question.
#pragma once

#include "client/commands/macrocmd.h"

#include "core/objects/lists/dragdrop.h"
#include "core/objects/session/searchresults.h"

namespace clcmd::drop {

// A dropped item (DragDropItem, 968 bytes): its kind in bits 0-2 of the
// first word, the library name at +4, a sub-kind word at +328 (for a
// document its whole id starts there), a path or command id at +332.
inline constexpr DWORD kItemKindMask = 0x7;
inline constexpr DWORD kItemDocument = 1;
inline constexpr DWORD kItemFolder = 2;
inline constexpr DWORD kItemDesktopFolder = 3;
inline constexpr DWORD kItemLibrary = 4;
inline constexpr DWORD kItemFileSystem = 5;
inline constexpr DWORD kItemCommand = 6;
inline constexpr std::size_t kItemLibraryName = 4;
inline constexpr std::size_t kItemDocId = 328;
inline constexpr std::size_t kItemClientFolder = 336;
inline constexpr std::size_t kItemFolderLibType = 672;
inline constexpr std::size_t kItemFolderLevel = 676;
inline constexpr std::size_t kItemFolderId = 680;
inline constexpr std::size_t kItemDocIdText1 = 796;   // library types 1 and 3
inline constexpr std::size_t kItemDocIdText2 = 800;   // library type 2

} // namespace clcmd::drop

namespace clcmd {

inline constexpr UINT kDropActionDialog = 1900;
inline constexpr int kDropActionCheckout = 1901;
inline constexpr int kDropActionCopy = 1902;
inline constexpr int kDropActionPointer = 1903;
inline constexpr int kDropActionOk = 1904;
inline constexpr int kDropActionCancel = 1905;

// Files a new document in the folder (command 20, assign, sent to the library
// without the folder dialog); nothing for the library's own top level.
HRESULT fileIntoFolder(utlVyxList* refresh, const DocId* added, const FolderId& folder, HWND window, ClientLib* lib);
// The same for the folder of a path of names (levels parted by '>'), the
// folders that do not exist yet made first.
HRESULT fileIntoFolderPath(utlVyxList* refresh, const DocId* added, const std::string& path, HWND window,
                           ClientLib* lib);
// The same for the folder selected in the desktop's tree, when there is one.
HRESULT fileIntoSelectedFolder(utlVyxList* refresh, const DocId* added, HWND window, ClientLib* lib);

class DropActionDialog : public plat::Dialog {
public:
    DropActionDialog();
    LONG chosen = 0;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
};

} // namespace clcmd

QAN_EXPORT_C int vyxDmCmdHomeFolderCommand(LONG homeCmdId, DocSearchResults* rows, const char* viewName, HWND parent,
                                           IVyxDmsDesktop* desktop);
QAN_EXPORT_C int vyxDmCmdDocSearch(DmObj* search, DocSearchResults* rows, utlVyxList* docIds, HWND parent,
                                   ClientLib* lib, IVyxDmsDesktop* desktop);
QAN_EXPORT_C void vyxDmCmdDragDrop(VyxDragDropEvent* event);
// Appends one line describing the item to the text (a buffer of size bytes;
// what does not fit is cut).
QAN_EXPORT_C void DragDropItemMsg(char* text, DWORD size, const DragDropItem* item);
QAN_EXPORT_C void vyxmaincmd_dragDropAdd(VyxDragDropEvent* event);

QAN_EXPORT_C HRESULT vyxdropcmd_cmdAddDropped(utlVyxList* refresh, DmCmd* cmd, const VyxDragDropEvent* event,
                                              HWND window, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdropcmd_dropFiles(utlVyxList* refresh, DmCmd* cmd, const VyxDragDropEvent* event, HWND window,
                                          ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdropcmd_listFolderFiles(char* buffer, DWORD size, DWORD* count, const char* folder,
                                                const char* separator);
QAN_EXPORT_C HRESULT vyxdropcmd_returnTrackedFile(utlVyxList* refresh, const char* path, HWND window, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdropcmd_addDroppedFile(utlVyxList* refresh, DmCmd* cmd, DmObj* profile, HWND window,
                                               ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdropcmd_copyDocumentsToLibrary(utlVyxList* refresh, DmCmd* cmd, const VyxDragDropEvent* event,
                                                       HWND window, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdropcmd_fetchDocumentsToFolder(utlVyxList* refresh, DmCmd* cmd, const VyxDragDropEvent* event,
                                                       HWND window, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdropcmd_chooseDropAction(LONG* cmdId, HWND window);
