// designer/folders/clfrinternal.h — what the sources of QanClFr share: the
// ids of the folder dialog, its node records, folder ids and paths, the
// client commands bound by name, the folder commands sent to the library,
// and the dialog model itself.
#pragma once

#include "designer/folders/vyxclfr.h"
#include "interfaces/clcmdexports.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/foldersecurity.h"
#include "platform/module.h"
#include "platform/slot.h"
#include "platform/window.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace clfr {

// ---- Ids of the folder dialog (template 2320) ------------------------------------------

inline constexpr UINT kFolderDialog = 2320;
inline constexpr int kTree = 2321;
inline constexpr int kStatusBar = 2326;
inline constexpr int kResultList = 2327;
inline constexpr int kOkButton = 2328;
inline constexpr int kFirstToolbarButton = 2500;   // one button control per toolbar place
inline constexpr int kMaxToolbarButtons = 5;
inline constexpr UINT kPopupMenu = 2322;

// Commands of the dialog.
enum FolderCommand : UINT {
    kCmdNewFolder = 1450,
    kCmdCopyFolder = 1451,
    kCmdDeleteFolder = 1452,
    kCmdDeleteWithSubfolders = 1453,
    kCmdProperties = 1454,
    kCmdAssign = 1460,
    kCmdUnassign = 1461,
    kCmdAddToChoice = 1470,
    kCmdRemoveFromChoice = 1471,
    kCmdChooseBinder = 1480,
    kCmdChooseCabinet = 1490,
    kCmdRememberFolder = 57634,
    kCmdPasteFolder = 57637,
};
// The band container posts toolbar commands 1000 to 1500 to the tree as this.
inline constexpr UINT kTreeCommandMessage = plat::WM_USER + 100;

// Node types of the tree.
inline constexpr LONG kNodeTop = 0;
inline constexpr LONG kNodeLibrary = 1;
inline constexpr LONG kNodeContainer = 2;

// The record behind one tree item.
struct FolderNode {
    LONG loaded;                    // 1 once the children have been read
    plat::Slot<ClientLib> library;  // library nodes
    DWORD item;                     // the item itself
    LONG nodeType;
    DesktopFolder folder;           // library nodes: the suite's root of the library
};
static_assert(sizeof(FolderNode) == 844);

// A fixed-size text field as a string (up to its first NUL or its size).
inline std::string fieldText(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// A record allocated for one operation and freed with it.
struct ObjectFree {
    void operator()(DmObj* object) const { vyxdmobj_ObjectAllocFree(&object); }
};
using ObjectPtr = std::unique_ptr<DmObj, ObjectFree>;

// ---- Folder ids ---------------------------------------------------------------------------

// The access levels of a user to a folder (0 to 3).
inline constexpr LONG kLevelRead = 1;
inline constexpr LONG kLevelChange = 2;
inline constexpr LONG kLevelFull = 3;

FolderId suiteRootId(LONG libType);
FolderId nativeRootId(LONG libType);
bool isNative(const FolderId& id);
bool isSmartFolder(const FolderId& id);   // a suite folder of kind 1
bool isSuiteRoot(const FolderId& id);
bool isCabinet(const FolderId& id);       // repository type 1 only
bool isBinder(const FolderId& id);
LONG accessLevelOf(const DesktopFolder& folder);
void setAccessLevel(DesktopFolder& folder, LONG level);
std::string displayName(const FolderId& id);

// What a display filter (0 to 5) shows, and which top levels a library reads.
bool filterShows(const DesktopFolder& folder, LONG filter);
bool filterReadsRepository(LONG filter);
bool filterReadsSuite(LONG filter);
// The icon of a container in the tree's image list.
int containerImage(const FolderId& id);
int libraryImage(const ClientLib* lib);
// The child count a container announces before it is read.
DWORD announcedChildren(const DesktopFolder& folder);

// ---- Folder paths ---------------------------------------------------------------------------

// A path from the ids of a node and its ancestors, nearest first: the 15
// nearest, stored top-down.
void setPathFromBottomUp(FolderLink* path, const std::vector<FolderId>& nearestFirst);
LONG pathDepth(const FolderLink& path);
// The path of a drop: the target's path with the source's folder appended;
// false when the source path is empty or the target path is full.
bool dropPath(FolderLink* result, const FolderLink& target, const FolderLink& source);

// ---- The client commands, bound by name at each use --------------------------------------------

plat::ModuleHandle resources();
std::string resourceString(UINT id);

plat::ModuleHandle loadClientCommands();

// Loads "QanClCmd" (by its bare name, then from the folder of the resource
// module), looks the function up by its declaration
// (interfaces/clcmdexports.h), calls it and frees the library again. False
// when the library or the function is missing: the step is skipped.
template <class Function, class Call>
bool callClientCommands(plat::ExportName<Function> function, Call&& call)
{
    const plat::ModuleHandle module = loadClientCommands();
    if (!module)
        return false;
    const Function bound = plat::moduleFunction(module, function);
    if (bound)
        call(bound);
    plat::unloadModule(module);
    return bound != nullptr;
}

// The read source and the filter of a library's client configuration
// (fallbacks when it cannot be read).
void clientFolderSettings(const ClientLib* lib, LONG* readSource, LONG* filter, LONG fallbackFilter);
// The default access levels of groups and users for new access entries.
void clientAccessDefaults(const ClientLib* lib, LONG* groupLevel, LONG* userLevel);

// The refusal of a command the user's level does not allow.
void showAccessRefusal(LONG needed, LONG have, plat::HWND owner, ClientLib* lib);
std::string levelName(LONG level);

// ---- The library's folder commands ----------------------------------------------------------

// Folder command sub-codes.
inline constexpr LONG kFolderNew = 3;
inline constexpr LONG kFolderCopy = 4;
inline constexpr LONG kFolderDelete = 5;
inline constexpr LONG kFolderDeleteAll = 9;
inline constexpr LONG kFolderUpdate = 10;

// The folder object (kind 7) of the properties dialog sent with the path of
// its parent (and for a copy the source folder). The command's result.
HRESULT folderObjectCommand(ClientLib* lib, LONG subCode, const FolderLink& parentPath, DmObj* folder,
                            const FolderId* source, plat::HWND window);
// A path command: a new path with the source path beside it (copy), or a path alone (delete).
HRESULT folderPathCommand(ClientLib* lib, LONG subCode, const FolderLink& path, const FolderLink* second,
                          plat::HWND window);
// Deletes the folder at the end of the path and what lies below it; with
// the question the user may choose the folder alone or cancel. S_FALSE when
// cancelled.
HRESULT deleteWithSubfolders(ClientLib* lib, const FolderLink& path, bool ask, plat::HWND window);
// An access entry of a folder added (3) or removed (9).
HRESULT folderAccessCommand(ClientLib* lib, LONG code, const FolderId& folder, LONG ownerType, const char* name,
                            LONG level, plat::HWND window);
// The access entries of a folder.
HRESULT readFolderAccess(ClientLib* lib, const FolderId& folder, std::vector<FolderAccessEntry>* entries,
                         plat::HWND window);

// The assignment command (kind 76) of command 1460 or 1461 on a container.
struct DmCmdFree {
    void operator()(DmCmd* cmd) const;
};
using CommandPtr = std::unique_ptr<DmCmd, DmCmdFree>;
CommandPtr assignmentCommand(const ClientLib* lib, bool assign, const FolderId& folder);
// Whether any of the documents is filed in the folder, as the library says;
// kUnknown when it could not be asked.
enum class FiledIn { kNo, kYes, kUnknown };
FiledIn filedIn(ClientLib* lib, const utlVyxList* docIds, const FolderId& folder, plat::HWND window);

// The outcome of a drop or paste of a folder.
enum class DropOutcome { kRefused, kCancelled, kCopied, kMoved, kFailed };

// ---- Access entries of a folder ------------------------------------------------------------

struct AccessRow {
    std::string name;
    LONG type = 0;    // 30 group, 31 user
    LONG level = 0;
};
struct AccessChange {
    std::vector<AccessRow> replaced;   // the same name and type at another level
    bool added = false;
};
// Adds an entry for a name and type at a level: entries of the same name
// (ignoring case) and type at another level make way for it; an entry that
// is there already is kept.
AccessChange addAccessRow(std::vector<AccessRow>& rows, const AccessRow& row);

// ---- Properties dialog (template 2330) ------------------------------------------------------

inline constexpr LONG kPropertiesNew = 3;
inline constexpr LONG kPropertiesCopy = 4;
inline constexpr LONG kPropertiesDelete = 5;
inline constexpr LONG kPropertiesView = 10;

// Shows the properties dialog; true when a folder command succeeded in it.
bool runFolderProperties(LONG mode, ClientLib* lib, const FolderLink& parentPath, const FolderId* folder,
                         bool parentIsSmart, plat::HWND owner);

// The question of a drop: 1 move, 2 copy, 0 cancel.
int askMoveOrCopy(plat::HWND owner);

// ---- The folder dialog ------------------------------------------------------------------------

struct DialogArguments {
    LONG mode = kFolderModeAdmin;
    utlVyxList* libraries = nullptr;
    FolderLink* folderPath = nullptr;
    utlVyxList* docIds = nullptr;
    utlVyxList* folderIds = nullptr;
    utlVyxList* smartFolders = nullptr;
    LONG readSource = kFolderReadLibrary;
    LONG filter = 1;
};

class FolderDialog : public plat::Dialog {
public:
    explicit FolderDialog(const DialogArguments& arguments);
    ~FolderDialog() override;

    plat::Control* tree() noexcept { return control(kTree); }
    FolderNode* nodeOf(plat::TreeItem item) noexcept;
    ClientLib* libraryOf(plat::TreeItem item) noexcept;
    // The path of an item: its folder id and its ancestors', up to 15.
    FolderLink pathOf(plat::TreeItem item) noexcept;
    // Loads the children of an item once (again after a reload).
    void loadChildren(plat::TreeItem item) noexcept;
    // A container below an item, sorted by name; its item.
    plat::TreeItem insertContainer(plat::TreeItem parent, const DesktopFolder& folder) noexcept;
    void reload(plat::TreeItem item) noexcept;
    void runCommand(UINT command, plat::TreeItem item) noexcept;
    // The commands the toolbar offers for an item.
    std::vector<UINT> toolbarCommands(plat::TreeItem item) noexcept;
    DropOutcome drop(plat::TreeItem dragged, plat::TreeItem target) noexcept;
    plat::TreeItem copiedFolder() const noexcept { return copied_; }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onOK() override;
    void onSize(int width, int height) override;

private:
    void layout() noexcept;
    plat::TreeItem addLibraryNode(ClientLib* lib) noexcept;
    void openPath(plat::TreeItem libraryItem) noexcept;
    void rebuildToolbars(plat::TreeItem item) noexcept;
    void readChildren(plat::TreeItem item, ClientLib* lib, const FolderId& parent,
                      std::vector<DesktopFolder>* out) noexcept;
    void forgetDeletedNodes() noexcept;
    void popupMenu(plat::TreeItem item) noexcept;
    bool refuseBelow(LONG needed, plat::TreeItem item) noexcept;
    void assign(UINT command, plat::TreeItem item) noexcept;
    void choose(UINT command, plat::TreeItem item) noexcept;
    bool chooseContainer(plat::TreeItem item) noexcept;
    void administer(UINT command, plat::TreeItem item) noexcept;
    void addResultRow(const std::string& name, UINT textId) noexcept;
    void beginDrag(plat::TreeItem item) noexcept;

    DialogArguments args_;
    utlVyxList ownLibraries_{};
    std::map<plat::TreeItem, std::unique_ptr<FolderNode>> nodes_;
    std::vector<UINT> toolbar_;
    plat::TreeItem copied_ = 0;
    plat::TreeItem dragItem_ = 0;
    bool resultColumns_ = false;
};

// Runs the dialog for one export call.
void runFolderDialog(const DialogArguments& arguments, plat::HWND parent);

}  // namespace clfr
