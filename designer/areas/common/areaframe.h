// designer/areas/common/areaframe.h — what the print and rendition areas
// share: the per-node command table with the context menu and toolbar built
// from it, the entry points' common steps, the listing of a folder's
// configurations, and the services' advanced settings dialog (which
// configurations a service leaves out).
#pragma once

#include "designer/core/cfgtreectrl.h"

#include "platform/types.h"

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

struct ClientLib;

namespace cfgarea {

inline constexpr SHORT kNodeLibrary = 1;
inline constexpr SHORT kNodeLibraryArea = 10;
inline constexpr SHORT kNodeMonitors = 12;
inline constexpr SHORT kNodeAdminArea = 20;
inline constexpr SHORT kNodeNotifications = 1000;
inline constexpr SHORT kNodeModifications1 = 1102;
inline constexpr SHORT kNodeModifications2 = 1104;
inline constexpr LONG kScopeRights = 0;
inline constexpr LONG kScopeLibraryAdmin = 35;
inline constexpr LONG kScopeAreaAdmin = 36;
inline constexpr LONG kAdminAreaKind = 69;

enum AreaCommand : LONG {
    kCmdSeparator = 1,
    kCmdAbout = 20032,
    kCmdNew = 20037,
    kCmdCopy = 20038,
    kCmdEdit = 20039,
    kCmdDelete = 20040,
    kCmdRefresh = 20041,
    kCmdView = 20042,
    kCmdReferencedBy = 20043,
    kCmdRemoveReplicateFlag = 20045,
    kCmdCopyNode = 20046,
    kCmdPasteNode = 20047,
};

enum EditorMode : LONG { kModeNew = 3, kModeCopy = 4, kModeEdit = 5, kModeView = 10 };
LONG editorModeOf(LONG command);

struct CommandEntry {
    LONG commandId;   // 0 unused, 1 separator, else a command
    LONG iconId;
    LONG stringId;    // always the command id
    LONG enabled;     // 1 offered
};
static_assert(sizeof(CommandEntry) == 16);

inline constexpr int kCommandCount = 15;
struct CommandTable {
    CommandEntry entries[kCommandCount];
};

class TableBuilder {
public:
    void add(LONG command, LONG icon);
    void separator() { add(kCmdSeparator, 0); }
    void disable(std::initializer_list<LONG> commands);
    // The tables every area starts from.
    void replicated(bool rights);
    void viewAndAbout();
    void full();
    const CommandTable& table() const { return table_; }

private:
    CommandTable table_{};
    int count_ = 0;
};

bool hasRights(CfgNode* node);

// Bits of a record's flag word.
inline void setBit(DWORD& word, DWORD bit, bool on) { word = on ? (word | bit) : (word & ~bit); }
inline void setBits(DWORD& word, DWORD mask, unsigned shift, DWORD value)
{
    word = (word & ~mask) | ((value << shift) & mask);
}

// A text field of a record up to its terminator, and a text put into one
// cut to fit with its terminator.
inline std::string fieldText(const char* field, std::size_t width) { return {field, strnlen(field, width)}; }
template <std::size_t N> std::string fieldText(const char (&field)[N]) { return fieldText(field, N); }
void putText(char* field, std::size_t width, const std::string& value);
template <std::size_t N> void putField(char (&field)[N], const std::string& value) { putText(field, N, value); }

// The entries as the context menu shows them: a separator only where the
// menu's last item is not one already, enabled commands with their texts.
void appendCommandTable(plat::Menu& menu, const CommandTable& table);
// The commands the toolbar gets, in order, with the separators it keeps
// (never first, never two in a row); separators are 1.
std::vector<LONG> toolbarCommands(const CommandTable& table);

plat::ModuleHandle areaResources();
std::string areaString(UINT id, std::size_t max = 255);
// The names of the library's configurations of a kind, of one administration
// area when one is given, in the library's order.
std::vector<std::string> configurationNames(ClientLib* lib, LONG kind, const std::string& adminArea);
// Seconds since 1970 as the user's date and time.
std::string dateTimeText(LONG seconds);
plat::HWND treeWindow(const CVyxCfgTreeCtrl* tree);

// A node record with its name read from the resources (at most 64 characters).
CfgNode makeNode(SHORT area, SHORT type, UINT nameId, SHORT image, LONG objectType);
// Rights of a folder made under parent: 1 with no stored node at or above
// it, or when that node is an administration area.
LONG folderRights(CfgNode* parent);
// Adds the configurations a folder lists: every object of the kind in the
// library when the folder is in no link path (rights 1), else the links at
// the end of the path (rights 0).
void listConfigurations(CfgNode* folder, CfgNode templateNode);
// The configurations of a folder listed into a copy of it; the caller frees
// the copy's children with vyxcfgutil_cfgobjFree.
void listIntoCopy(CfgNode* folder, CfgNode& copy, const std::function<void(CfgNode*)>& lister);
// Deletes every listed configuration, stopping at the first kept; 1.
int deleteListed(CVyxCfgTreeCtrl* tree, CfgNode* folder, const std::function<void(CfgNode*)>& lister);
// The generic steps before a node's own dispatch: true when the command was
// one of them (about, delete of a stored object, refresh, referenced by,
// remove replicate flag); result is what it gave.
bool genericCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, int& result);
// The same, first naming the node to refresh afterwards: a folder itself,
// an object's parent (an object changed in place itself).
bool commonSteps(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, int& result);
// The refresh after a command: 1 refreshes the named node.
void refreshAfter(CVyxCfgTreeCtrl* tree, int result, CfgNode* refresh);

// The area's dispatch: the result and the node to refresh.
using Router = std::function<int(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)>;
// The context menu: the framework's copy and paste items with rights, the
// node's table, the chosen command run. E_FAIL without point or menu.
int runPopupMenu(const LONG* point, plat::Menu* popup, CVyxCfgTreeCtrl* tree, plat::TreeItem item,
                 const CommandTable& table, const Router& route);
void buildToolbar(CVyxCfgTreeCtrl* tree, const CommandTable& table);

// The advanced settings of a service: every configuration of the kind with
// its state; only the inactive ones are written back into the list, as a
// configuration the list does not name counts as active.
struct AdvancedTexts {
    UINT dialogId;
    const char* title;
    UINT tab, columnName, columnState, active, inactive;
};
void runServiceAdvanced(utlVyxList* processes, ClientLib* lib, plat::HWND parent, LONG objectKind,
                        const AdvancedTexts& texts);

// One area library's parts, behind the entry points the designer and the
// service manager console call (every area library exports the same six).
struct AreaParts {
    SHORT area;
    CommandTable (*table)(CfgNode* node);
    void (*expand)(CVyxCfgTreeCtrl* tree, plat::TreeItem item, CfgNode* node);
    int (*route)(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
    int (*drop)(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target);
    LONG serviceKind;
    AdvancedTexts serviceTexts;
};
int areaExpandNode(const AreaParts& a, CVyxCfgTreeCtrl* tree, plat::TreeItem item);
int areaProcessCmd(const AreaParts& a, CVyxCfgTreeCtrl* tree, CfgNode* node, int command);
int areaPopupMenu(const AreaParts& a, const LONG* point, plat::Menu* popup, CVyxCfgTreeCtrl* tree, plat::TreeItem item);
int areaBuildCmdInterfaces(const AreaParts& a, CVyxCfgTreeCtrl* tree, plat::TreeItem item);
int areaHandleDrop(const AreaParts& a, CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target);
int areaServiceAdvanced(const AreaParts& a, utlVyxList* processes, void* library, plat::HWND parent);

// The six entry points of an area library over its parts.
#define QAN_AREA_ENTRY_POINTS(parts)                                                                               \
    extern "C" QAN_EXPORT int VyxCfgExpandNode(CVyxCfgTreeCtrl* tree, plat::TreeItem item)                         \
    {                                                                                                              \
        return cfgarea::areaExpandNode(parts, tree, item);                                                         \
    }                                                                                                              \
    extern "C" QAN_EXPORT int VyxCfgProcessCmd(CVyxCfgTreeCtrl* tree, CfgNode* node, int command)                  \
    {                                                                                                              \
        return cfgarea::areaProcessCmd(parts, tree, node, command);                                                \
    }                                                                                                              \
    extern "C" QAN_EXPORT int VyxCfgProcessPopupMenu(const LONG* point, plat::Menu* popup, CVyxCfgTreeCtrl* tree,  \
                                                     plat::TreeItem item)                                          \
    {                                                                                                              \
        return cfgarea::areaPopupMenu(parts, point, popup, tree, item);                                            \
    }                                                                                                              \
    extern "C" QAN_EXPORT int VyxCfgBuildCmdInterfaces(CVyxCfgTreeCtrl* tree, plat::TreeItem item)                 \
    {                                                                                                              \
        return cfgarea::areaBuildCmdInterfaces(parts, tree, item);                                                 \
    }                                                                                                              \
    extern "C" QAN_EXPORT int VyxCfgHandleDropOfNode(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target)     \
    {                                                                                                              \
        return cfgarea::areaHandleDrop(parts, tree, dragged, target);                                              \
    }                                                                                                              \
    extern "C" QAN_EXPORT int VyxCfgServiceAdvanced(utlVyxList* processes, int, void* library, plat::HWND parent)  \
    {                                                                                                              \
        return cfgarea::areaServiceAdvanced(parts, processes, library, parent);                                    \
    }

// Runs an editor dialog on a fresh record of the kind with the name and
// administration area given: 1 when it stored the configuration.
template <class Record, class Dialog>
int runEditorOn(LONG kind, ClientLib* lib, const char* name, const char* oldName, const char* adminArea, LONG mode,
                plat::HWND owner);

// An editor of an area: 1 when it stored the configuration.
using EditorRun = int (*)(ClientLib* lib, const char* name, const char* oldName, const char* adminArea, LONG mode,
                          plat::HWND owner);
// Opens the editor for a node in a mode with the node's library, name and
// administration area; what the command reports (New and Copy: stored;
// Modify and View: 0). No library above the node: 0 and no dialog.
int openEditor(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG mode, EditorRun editor);
// Drops every configuration a folder lists in turn with the shared
// confirmation states, the last one asked to refresh; stops at the first
// nonzero result; 0.
int dropListed(CfgNode* folder, const std::function<void(CfgNode*)>& lister,
               const std::function<int(CfgNode* config, LONG last, LONG* states)>& drop);

inline constexpr int kSvTabs = 41101, kSvCancel = 41102, kSvApply = 41103, kSvRows = 41110, kSvSetTo = 41112,
                     kSvSet = 41114;

} // namespace cfgarea
