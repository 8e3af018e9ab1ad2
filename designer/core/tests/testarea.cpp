// designer/core/tests/testarea.cpp — an area library for the designer's
// tests, built twice (slots A and B) from this file. It answers the entry
// points the way the real area libraries do:
//   - the top item gets one library node per library of the list (slot A)
//     and a group "Shared" from both slots ("SHARED" from slot B, so that the
//     two merge);
//   - a library node gets a group "Roles" whose children are the library's
//     roles (slot A), read through the configuration utilities;
//   - "Shared" gets "A1" and "A2" from slot A and "B1" from slot B;
//   - commands on roles add, copy and delete them in the library;
//   - every call is counted (TestArea... exports below).

#include "designer/core/cfgtreectrl.h"

#include "core/objects/dmobj.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "platform/export.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#ifndef QAN_TEST_AREA_SLOT
#error "QAN_TEST_AREA_SLOT names the slot (0 or 1)"
#endif

namespace {

constexpr SHORT kSlot = QAN_TEST_AREA_SLOT;
constexpr SHORT kSharedGroup = 900;
constexpr SHORT kSharedItem = 901;
constexpr SHORT kRoleGroup = 5130;
constexpr SHORT kRoleNode = 5131;
constexpr LONG kRoleType = 8;

std::map<std::string, int> gCalls;
int gLastCommand = 0;
std::string gNewName = "NewRole";
int gDropResult = 1;

CfgNode makeNode(SHORT type, const char* name, bool children)
{
    CfgNode node{};
    node.area = kSlot;
    node.nodeType = type;
    node.image = static_cast<SHORT>(type % 40);
    node.openImage = node.image;
    vyxutil_utlSafeStrcpy(node.header.achName, sizeof node.header.achName, name);
    node.hasChildren = children ? 1 : 0;
    return node;
}

// One slot id per library record for the life of the process.
plat::Slot<ClientLib> librarySlot(ClientLib* lib)
{
    static std::map<ClientLib*, plat::Slot<ClientLib>> slots;
    auto& slot = slots[lib];
    if (slot.get() != lib)
        slot = plat::Slot<ClientLib>::adopt(lib);
    return slot;
}

ClientLib* libraryOf(CfgNode* node)
{
    ClientLib* lib = nullptr;
    return SUCCEEDED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)) ? lib : nullptr;
}

void refreshRoles(CVyxCfgTreeCtrl* tree, CfgNode* node)
{
    CfgNode* group = node->nodeType == kRoleGroup ? node : node->parent.get();
    if (group)
        vyxcfgutil_cfgobjNodeRefreshByCfgObj(group, 0, 1, tree->tree);
}

DmObj* newRole(ClientLib* lib, const std::string& name)
{
    DmObj* role = nullptr;
    vyxdmobj_ObjectAllocInitialize(&role, lib->session.hdr.libType, kRoleType, nullptr);
    if (role)
        vyxutil_utlSafeStrcpy(role->hdr.achName, sizeof role->hdr.achName, name.c_str());
    return role;
}

}  // namespace

extern "C" QAN_EXPORT int VyxCfgExpandNode(CVyxCfgTreeCtrl* tree, plat::TreeItem item)
{
    ++gCalls["expand"];
    CfgNode* node = vyxcfgTreeNode(tree, item);
    if (!node)
        return 0;
    switch (node->nodeType) {
    case kCfgNodeTop: {
        if (kSlot == 0 && tree->libraries) {
            const DWORD count = vyxutil_utlVyxListHeldCount(tree->libraries, sizeof(ClientLib));
            for (DWORD i = 0; i < count; ++i) {
                auto* lib = static_cast<ClientLib*>(vyxutil_utlVyxListItem(tree->libraries, i, sizeof(ClientLib)));
                CfgNode library = makeNode(kCfgNodeLibrary, lib->session.hdr.achName, true);
                library.library = librarySlot(lib);
                library.adminStatus = 1;
                vyxcfgutil_cfgobjAddToList(&library, node);
            }
        }
        CfgNode shared = makeNode(kSharedGroup, kSlot == 0 ? "Shared" : "SHARED", true);
        vyxcfgutil_cfgobjAddToList(&shared, node);
        break;
    }
    case kCfgNodeLibrary:
        if (kSlot == 0) {
            CfgNode roles = makeNode(kRoleGroup, "Roles", true);
            roles.refreshAnchor = 1;
            roles.editable = 1;
            vyxcfgutil_cfgobjAddToList(&roles, node);
        }
        break;
    case kRoleGroup:
        if (kSlot == 0) {
            CfgNode role = makeNode(kRoleNode, "", false);
            role.stored = 1;
            role.draggable = 1;
            role.header.objType = kRoleType;
            vyxcfgutil_cfgobjBuildCfgList(&role, node, kRoleType);
        }
        break;
    case kSharedGroup:
        static const std::vector<const char*> kNames =
            kSlot == 0 ? std::vector<const char*>{"A1", "A2"} : std::vector<const char*>{"B1"};
        for (const char* name : kNames) {
            CfgNode child = makeNode(kSharedItem, name, false);
            child.draggable = 1;
            vyxcfgutil_cfgobjAddToList(&child, node);
        }
        break;
    default:
        break;
    }
    return 0;
}

extern "C" QAN_EXPORT int VyxCfgProcessCmd(CVyxCfgTreeCtrl* tree, CfgNode* node, int command)
{
    ++gCalls["command"];
    gLastCommand = command;
    ClientLib* lib = libraryOf(node);
    switch (command) {
    case kCfgCmdNewObject:
        if (lib && node->nodeType == kRoleGroup) {
            DmObj* role = newRole(lib, gNewName);
            vyxcfgutil_cfgobjAddToLibraryCmd(role, nullptr, 3, lib, {});
            vyxdmobj_ObjectAllocFree(&role);
            refreshRoles(tree, node);
        }
        break;
    case kCfgCmdCopyObject:
        if (lib && node->nodeType == kRoleNode) {
            DmObj* role = newRole(lib, gNewName);
            vyxcfgutil_cfgobjAddToLibraryCmd(role, node->header.achName, 4, lib, {});
            vyxdmobj_ObjectAllocFree(&role);
            refreshRoles(tree, node);
        }
        break;
    case kCfgCmdDeleteObject:
        if (node->nodeType == kRoleNode) {
            LONG confirmAgain = 0;   // the caller confirmed already
            vyxcfgutil_cfgobjHandleGenericDelete(tree->tree, node, kRoleType, &confirmAgain, 0, 1);
            refreshRoles(tree, node);
        }
        break;
    case kCfgCmdReloadNode:
        vyxcfgutil_cfgobjNodeRefreshByCfgObj(node, 0, 1, tree->tree);
        break;
    case kCfgCmdCopyNode:
    case kCfgCmdPasteNode:
        vyxcfgutil_CmdProcess(tree->tree, node, command);
        break;
    default:
        break;
    }
    return 0;
}

extern "C" QAN_EXPORT int VyxCfgProcessPopupMenu(const LONG* point, plat::Menu* popup, CVyxCfgTreeCtrl* tree,
                                                 plat::TreeItem item)
{
    ++gCalls["popup"];
    CfgNode* node = vyxcfgTreeNode(tree, item);
    vyxcfgutil_popupmenuCommon(popup, node);
    const UINT chosen = plat::trackPopupMenu(*popup, plat::TPM_RETURNCMD, point[0], point[1],
                                             plat::controlFromHandle(tree->tree)->window().handle());
    if (chosen)
        VyxCfgProcessCmd(tree, node, static_cast<int>(chosen));
    return 0;
}

extern "C" QAN_EXPORT int VyxCfgBuildCmdInterfaces(CVyxCfgTreeCtrl* tree, plat::TreeItem item)
{
    ++gCalls["toolbar"];
    CfgNode* node = vyxcfgTreeNode(tree, item);
    if (!node)
        return 0;
    if (node->nodeType == kRoleGroup) {
        vyxcfgToolbarAddButton(tree->commandToolbar, kCfgCmdNewObject, 0, "New role");
    } else if (node->nodeType == kRoleNode) {
        vyxcfgToolbarAddButton(tree->commandToolbar, kCfgCmdCopyObject, 1, "Copy");
        vyxcfgToolbarAddButton(tree->commandToolbar, kCfgCmdDeleteObject, 2, "Delete");
    } else if (node->nodeType == kSharedGroup) {
        vyxcfgToolbarAddButton(tree->commandToolbar, kCfgCmdReloadNode, 3, "Reload");
    }
    return 0;
}

extern "C" QAN_EXPORT int VyxCfgHandleDropOfNode(CVyxCfgTreeCtrl*, CfgNode*, CfgNode*)
{
    ++gCalls["drop"];
    return gDropResult;
}

// ---- What the tests ask and set --------------------------------------------------------------

extern "C" QAN_EXPORT int TestAreaCalls(const char* entry)
{
    auto it = gCalls.find(entry);
    return it == gCalls.end() ? 0 : it->second;
}

extern "C" QAN_EXPORT int TestAreaLastCommand() { return gLastCommand; }

extern "C" QAN_EXPORT void TestAreaSetNewName(const char* name) { gNewName = name ? name : ""; }

extern "C" QAN_EXPORT void TestAreaReset()
{
    gCalls.clear();
    gLastCommand = 0;
    gNewName = "NewRole";
    gDropResult = 1;
}
