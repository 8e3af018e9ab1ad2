// designer/areas/common/queuearea.h — what the print and rendition areas
// share over the areas' frame: their node types and commands, the entry
// points over one area's parts, the tree nodes of their folders and the
// editors opened from them.
#pragma once

#include "designer/areas/frame/areaframe.h"

#include "platform/types.h"

#include <functional>
#include <string>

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


bool hasRights(CfgNode* node);

// Bits of a record's flag word.
inline void setBit(DWORD& word, DWORD bit, bool on) { word = on ? (word | bit) : (word & ~bit); }
inline void setBits(DWORD& word, DWORD mask, unsigned shift, DWORD value)
{
    word = (word & ~mask) | ((value << shift) & mask);
}

// Seconds since 1970 as the user's date and time.
std::string dateTimeText(LONG seconds);

// A node record with its name read from the resources (at most 64 characters).
CfgNode makeNode(SHORT area, SHORT type, UINT nameId, SHORT image, LONG objectType);
// Rights of a folder made under parent: 1 with no stored node at or above
// it, or when that node is an administration area.
LONG folderRights(CfgNode* parent);
// Adds the configurations a folder lists: every object of the kind in the
// library when the folder is in no link path (rights 1), else the links at
// the end of the path (rights 0).
void listConfigurations(CfgNode* folder, CfgNode templateNode);
// The generic steps before a node's own dispatch: true when the command was
// one of them (about, delete of a stored object, refresh, referenced by,
// remove replicate flag); result is what it gave.
bool genericCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, int& result);
// The same, first naming the node to refresh afterwards: a folder itself,
// an object's parent (an object changed in place itself).
bool commonSteps(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, int& result);

// The area's dispatch: the result and the node to refresh.
using Router = std::function<int(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)>;

// One area library's parts, behind the entry points the designer and the
// service manager console call (every area library exports the same six).
struct AreaParts {
    SHORT area;
    CommandTable (*table)(CfgNode* node);
    void (*expand)(CVyxCfgTreeCtrl* tree, plat::TreeItem item, CfgNode* node);
    int (*route)(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
    int (*drop)(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target);
    LONG serviceKind;
    ServiceAdvancedTexts serviceTexts;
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

// The controls of the print and rendition services' advanced settings.
inline constexpr int kSvFirst = 41100, kSvTabs = kSvFirst + kSvTabsAt, kSvCancel = kSvFirst + kSvCancelAt,
                     kSvApply = kSvFirst + kSvApplyAt, kSvRows = kSvFirst + kSvRowsAt,
                     kSvSetTo = kSvFirst + kSvSetToAt, kSvSet = kSvFirst + kSvSetAt;

} // namespace cfgarea
