// designer/core/cfgtreectrl.h — the designer's tree object and the entry
// points of the area libraries: what the designer core and every area
// library are built against.
//
// The core loads the area libraries by name into five slots and calls their
// entry points, looked up at every call, with a pointer to the tree object.
// An area library reads a tree item's node with vyxcfgTreeNode, adds
// children with vyxcfgutil_cfgobjAddToList, puts its buttons into
// commandToolbar and sends the messages of cfgnode.h to the tree's window.
#pragma once

#include "designer/cfgutil/cfgnode.h"
#include "designer/cfgutil/vyxcfgutil.h"

#include "interfaces/cnfgexports.h"
#include "platform/control.h"
#include "platform/menu.h"
#include "platform/module.h"
#include "platform/window.h"

#include <cstring>

inline constexpr int kCfgToolbarMaxButtons = 12;
inline constexpr int kCfgToolbarFirstCommand = 1000;
inline constexpr int kCfgToolbarLastCommand = 30000;

struct CfgToolbarButton {
    int commandId;      // 1000 to 30000; the tooltip is string commandId + 30
    int image;          // index into the toolbar's icons
    char text[64];
};

struct CfgToolbar {
    int count;
    CfgToolbarButton buttons[kCfgToolbarMaxButtons];
};

// Appends a button; false when the toolbar is full or the id is out of range.
inline bool vyxcfgToolbarAddButton(CfgToolbar* toolbar, int commandId, int image, const char* text)
{
    if (!toolbar || toolbar->count >= kCfgToolbarMaxButtons || commandId < kCfgToolbarFirstCommand ||
        commandId > kCfgToolbarLastCommand)
        return false;
    CfgToolbarButton& button = toolbar->buttons[toolbar->count++];
    button = {};
    button.commandId = commandId;
    button.image = image;
    if (text)
        std::strncpy(button.text, text, sizeof button.text - 1);
    return true;
}

struct CVyxCfgTreeCtrl {
    plat::HWND tree;                                  // the tree control; its window takes the messages
    plat::ModuleHandle areaModules[kCfgAreaSlots];
    CfgNode root;                                     // never shown; the top item is its only child
    CfgToolbar* toolbar1;                             // no area library fills it
    CfgToolbar* commandToolbar;                       // the selected node's buttons
    plat::HWND bandBar;
    plat::HWND statusBar;
    DWORD textColour;
    DWORD backColour;
    plat::TreeItem dragItem;
    plat::TreeItem dropItem;
    int toolbarIcons;                                 // icons the area libraries appended
    utlVyxList* libraries;                            // ClientLib records; the caller's
    LONG scrollTick;
    LONG dragTop;
    LONG dragBottom;
    LONG scrollBand;
    int dragTimer;
    int selectTimer;
    LONG dragging;
    LONG standalone;                                  // 1: the designer program runs the core
};

// The node record behind a tree item; null for an item without one.
inline CfgNode* vyxcfgTreeNode(const CVyxCfgTreeCtrl* tree, plat::TreeItem item)
{
    const plat::Control* control = tree ? plat::controlFromHandle(tree->tree) : nullptr;
    return control && item ? vyxcfgutil_cfgobjNodeFromHandle(control->treeItemData(item)) : nullptr;
}

// Entry points of an area library (extern "C", looked up by these names).
using VyxCfgExpandNodeFn = int (*)(CVyxCfgTreeCtrl* tree, plat::TreeItem item);
using VyxCfgProcessCmdFn = int (*)(CVyxCfgTreeCtrl* tree, CfgNode* node, int command);
using VyxCfgProcessPopupMenuFn = int (*)(const LONG* point, plat::Menu* popup, CVyxCfgTreeCtrl* tree,
                                         plat::TreeItem item);
using VyxCfgBuildCmdInterfacesFn = int (*)(CVyxCfgTreeCtrl* tree, plat::TreeItem item);
using VyxCfgHandleDropOfNodeFn = int (*)(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target);
using VyxCfgServiceAdvancedFn = int (*)(utlVyxList* processes, int objectType, void* serviceLibrary,
                                        plat::HWND parent);

// The designer core's one export, vyxConfigure: interfaces/cnfgexports.h.
