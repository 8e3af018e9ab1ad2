// designer/cfgutil/cfgnode.h — the node record behind every item of the
// designer's configuration tree, shared by the designer core, the
// configuration utilities and every area library, with the window messages
// and command ids of their contract.
//
// A node record lives inside its parent's child array and is never
// allocated alone. Its pointer fields are 32-bit slots (platform/slot.h): a
// tree item carries its node's slot id as item data, and an id whose node
// has been freed reads as null instead of reaching freed memory.
#pragma once

#include "core/objects/dmobj.h"
#include "core/util/vyxlist.h"
#include "platform/slot.h"
#include "platform/types.h"
#include "platform/winuser.h"

#include <cstddef>

struct ClientLib;

struct CfgNode {
    SHORT area;                      // 0 to 4: the slot of the area library; 10, 11: served by none
    SHORT nodeType;                  // 0 top item, 1 library, 20 administration area ...
    SHORT image;                     // icon while collapsed
    SHORT openImage;                 // icon while expanded (and selected)
    DmObjHeader header;              // 8: the configuration object the node stands for
    LONG stored;                     // 432: 1 when the header names a stored object
    plat::Slot<ClientLib> library;   // 436: library nodes only; not owned
    LONG adminStatus;                // 440: 1 when the user administers here
    LONG editable;                   // 444
    LONG draggable;                  // 448
    LONG replicated;                 // 452: the object carries the replicate mark
    LONG hasChildren;                // 456
    LONG expanded;                   // 460: children loaded
    LONG refreshAnchor;              // 464
    plat::Slot<CfgNode> parent;      // 468
    DWORD childCount;                // 472
    plat::Slot<void> children;       // 476: childCount records, contiguous
};
static_assert(sizeof(CfgNode) == 480);
static_assert(offsetof(CfgNode, header) == 8);
static_assert(offsetof(CfgNode, stored) == 432);
static_assert(offsetof(CfgNode, library) == 436);
static_assert(offsetof(CfgNode, parent) == 468);
static_assert(offsetof(CfgNode, childCount) == 472);
static_assert(offsetof(CfgNode, children) == 476);

// The child count and array are a counted list of node records.
inline utlVyxList* vyxcfgNodeChildList(CfgNode* node) { return reinterpret_cast<utlVyxList*>(&node->childCount); }
inline CfgNode* vyxcfgNodeChild(const CfgNode* node, DWORD index)
{
    return index < node->childCount ? static_cast<CfgNode*>(node->children.get()) + index : nullptr;
}
inline const char* vyxcfgNodeName(const CfgNode* node) { return node->header.achName; }

// Node types the utilities rely on.
inline constexpr SHORT kCfgNodeTop = 0;
inline constexpr SHORT kCfgNodeLibrary = 1;
inline constexpr SHORT kCfgNodeAdminArea = 20;
inline constexpr SHORT kCfgNodeItemType = 5006;
inline constexpr SHORT kCfgNodeItemTypeClass = 5007;

// Areas served by no area library.
inline constexpr SHORT kCfgAreaNone1 = 10;
inline constexpr SHORT kCfgAreaNone2 = 11;
inline constexpr int kCfgAreaSlots = 5;

// Messages the tree's window takes (the contract with the area libraries).
inline constexpr UINT WM_VYXCFG_RUNCMD = plat::WM_USER + 1;       // lParam: command id, on the selected node
inline constexpr UINT WM_VYXCFG_NODECMD = plat::WM_USER + 2;      // wParam: command id, lParam: node handle
inline constexpr UINT WM_VYXCFG_RELOAD = plat::WM_USER + 3;       // lParam: tree item; the selection stays
inline constexpr UINT WM_VYXCFG_RELOADSHOW = plat::WM_USER + 4;   // lParam: tree item; selected and shown
inline constexpr UINT WM_VYXCFG_PASTE = plat::WM_USER + 5;        // lParam: node handle of the copied node

// Command ids of the designer's menus, accelerators and toolbars.
enum VyxCfgCommand : int {
    kCfgCmdEditLibraryList = 20030,
    kCfgCmdLibrarySettings = 20031,
    kCfgCmdAbout = 20032,
    kCfgCmdExport = 20034,
    kCfgCmdImport = 20035,
    kCfgCmdLibraryNone = 20036,
    kCfgCmdNewObject = 20037,
    kCfgCmdCopyObject = 20038,
    kCfgCmdEditObject = 20039,     // the family editor, the object changed in place
    kCfgCmdDeleteObject = 20040,
    kCfgCmdReloadNode = 20041,
    kCfgCmdViewObject = 20042,     // the family editor, read only
    kCfgCmdReferencedBy = 20043,
    kCfgCmdRemoveReplicateFlag = 20045,
    kCfgCmdCopyNode = 20046,
    kCfgCmdPasteNode = 20047,
};
