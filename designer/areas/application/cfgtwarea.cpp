// designer/areas/application/cfgtwarea.cpp — QanCfgTw's frame: the
// application area's nodes below the library area, the command table with
// the context menu and toolbar built from it, the routing of commands,
// expansions and drops by node type, and the folder rules every family
// shares.

#include "designer/areas/application/cfgtwarea.h"
#include "designer/areas/application/appintdlg.h"
#include "designer/areas/application/dtddlg.h"
#include "designer/areas/application/libappdlg.h"
#include "designer/areas/application/requestmonitor.h"
#include "designer/areas/application/xmldlg.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/langlib.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace cfgtw {
namespace {

constexpr LONG kScopeRights = 0;
constexpr LONG kScopeAreaAdmin = 36;
constexpr LONG kAdminEnvironmentType = 69;
constexpr LONG kItemTypeType = 37;

// A family of folder and object nodes whose listing the frame does alone.
struct ListFamily {
    SHORT folderType;
    UINT nameId;
    LONG objectType;
    bool objectsHaveChildren;
    bool objectsDraggable;
};

constexpr ListFamily kListFamilies[] = {
    {kNodeCacheSettings, 31221, 32, false, true},
    {kNodeValueLists, 31191, 16, false, true},
    {kNodeListLinks, 31192, 17, false, true},
    {kNodeActions, 31140, 13, false, true},
    {kNodeXmlImports, 31112, 39, true, true},
    {kNodeXmlMaps, 31116, 70, false, false},
    {kNodeDtdComponents, 31117, 71, false, false},
    {kNodeDtdConfigs, 31118, 72, false, false},
    {kNodeNumberings, 31240, 60, false, true},
    {kNodeRoles, 31130, vyxDmObjTypeRole, true, true},
    {kNodeStates, 31120, vyxDmObjTypeStateCfg, true, true},
    {kNodeItemTypes, 31109, vyxDmObjTypeHFItemTypeCfg, true, true},
    {kNodeClasses, 31103, vyxDmObjTypeClassCfg, true, true},
    {kNodeMenus, 31154, 20, false, true},
    {kNodeViews, 31155, 19, false, true},
    {kNodeSearches, 31160, 18, true, true},
    {kNodeProfileUpdates, 31180, 6, false, true},
    {kNodeIntegrations, 31165, 33, true, true},
    {kNodeClientSettings, 31200, 21, false, true},
};

const ListFamily* listFamilyOf(SHORT type)
{
    for (const ListFamily& f : kListFamilies)
        if (f.folderType == type || f.folderType + 1 == type)
            return &f;
    return nullptr;
}

bool inList(SHORT type, std::initializer_list<SHORT> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

void setName(CfgNode& node, const std::string& name)
{
    vyxutil_utlSafeStrcpy(node.header.achName, sizeof node.header.achName, name.substr(0, 64).c_str());
}

CfgNode plainNode(SHORT type, UINT nameId, SHORT image, SHORT openImage)
{
    CfgNode node{};
    node.area = kAreaApplication;
    node.nodeType = type;
    node.image = image;
    node.openImage = openImage;
    setName(node, areaString(nameId));
    return node;
}

CfgNode groupNode(SHORT type, UINT nameId)
{
    CfgNode node = plainNode(type, nameId, 13, 14);
    node.draggable = 1;
    node.hasChildren = 1;
    node.refreshAnchor = 1;
    return node;
}

void addListFolder(CfgNode* parent, SHORT type)
{
    const ListFamily* f = listFamilyOf(type);
    CfgNode folder = folderNode(parent, type, f->nameId, f->objectType);
    vyxcfgutil_cfgobjAddToList(&folder, parent);
}

// The children of the area root, in the order the tree shows them.
void expandAreaRoot(CfgNode* root)
{
    LONG libType = vyxLibTypeNone;
    vyxcfgutil_cfgobjGetLibType(&libType, root);
    const bool underAdminArea = adminAreaAbove(root);
    if (!underAdminArea) {
        CfgNode xml = plainNode(kNodeXmlSettings, 31222, 15, 16);
        xml.header.objType = vyxDmObjTypeLibCfg;
        xml.stored = 1;
        // The library's own record, never one reached through a link: a user
        // with the rights modifies it here (the service account among it).
        xml.editable = 1;
        vyxcfgutil_cfgobjAddToList(&xml, root);
        addListFolder(root, kNodeCacheSettings);
    }
    CfgNode lists = groupNode(kNodeValueListGroup, 31190);
    vyxcfgutil_cfgobjAddToList(&lists, root);
    addListFolder(root, kNodeActions);
    CfgNode xmlGroup = groupNode(kNodeXmlGroup, 31111);
    vyxcfgutil_cfgobjAddToList(&xmlGroup, root);
    addListFolder(root, kNodeNumberings);
    roleExpand(root);
    stateExpand(root);
    if (libType == vyxLibTypeHoldfastMgr)
        addListFolder(root, kNodeItemTypes);
    else
        classExpand(root);
    for (SHORT type : {kNodeMenus, kNodeViews, kNodeSearches, kNodeProfileUpdates, kNodeIntegrations,
                       kNodeClientSettings})
        addListFolder(root, type);
}

// Folders and objects of the families whose editors are not built here: the
// tree lists them all the same.
void expandListFamily(CfgNode* node)
{
    switch (node->nodeType) {
    case kNodeValueListGroup:
        addListFolder(node, kNodeValueLists);
        addListFolder(node, kNodeListLinks);
        return;
    case kNodeXmlGroup:
        for (SHORT type : {kNodeXmlImports, kNodeXmlMaps, kNodeDtdComponents, kNodeDtdConfigs})
            addListFolder(node, type);
        return;
    default: break;
    }
    const ListFamily* f = listFamilyOf(node->nodeType);
    if (!f || f->folderType != node->nodeType)
        return;
    CfgNode object{};
    object.area = kAreaApplication;
    object.nodeType = static_cast<SHORT>(f->folderType + 1);
    object.image = 15;
    object.openImage = 16;
    object.header.objType = f->objectType;
    object.stored = 1;
    object.draggable = f->objectsDraggable ? 1 : 0;
    object.hasChildren = f->objectsHaveChildren ? 1 : 0;
    listFolderObjects(node, object);
}

bool isClassFamily(SHORT t) { return inList(t, {kNodeItemType, kNodeItemTypeClass, kNodeClasses,
                                                kNodeClass, kNodeLifecycleMap}); }

using cfgarea::TableBuilder;

constexpr LONG kIconAbout = 20102, kIconEdit = 202, kIconProperties = 203;

void viewOnly(TableBuilder& b)
{
    b.add(kCmdProperties, kIconProperties);
    b.separator();
    b.add(kCmdAbout, kIconAbout);
}

} // namespace

bool adminAreaAbove(CfgNode* node)
{
    for (CfgNode* n = node; n; n = n->parent.get())
        if (n->nodeType == kNodeAdminArea)
            return true;
    return false;
}

CfgNode* storedOwnerAbove(CfgNode* node)
{
    for (CfgNode* n = node ? node->parent.get() : nullptr; n; n = n->parent.get())
        if (n->stored == 1)
            return n;
    return nullptr;
}

CfgNode folderNode(CfgNode* parent, SHORT type, UINT nameId, LONG objectType, bool itemTypeOwnerEditable)
{
    CfgNode node = groupNode(type, nameId);
    node.header.objType = objectType;
    node.editable = 1;
    CfgNode* owner = parent && parent->stored == 1 ? parent : storedOwnerAbove(parent);
    if (owner) {
        const LONG ownerType = owner->header.objType;
        node.editable = ownerType == kAdminEnvironmentType || (itemTypeOwnerEditable && ownerType == kItemTypeType)
                            ? 1 : 0;
    }
    return node;
}

CfgNode linkFolderNode(SHORT type, UINT nameId, SHORT image, LONG objectType, bool editable)
{
    CfgNode node = groupNode(type, nameId);
    node.area = kAreaLibrary;
    node.image = image;
    node.openImage = static_cast<SHORT>(image + 1);
    node.header.objType = objectType;
    node.editable = editable ? 1 : 0;
    return node;
}

namespace {

// The objects of a folder's own kind, as the frame lists them into a copy.
void listOwnKind(CfgNode* copy)
{
    CfgNode object{};
    object.area = copy->area;
    object.nodeType = static_cast<SHORT>(copy->nodeType + 1);
    object.header.objType = copy->header.objType;
    object.stored = 1;
    object.draggable = 1;
    object.image = 15;
    object.openImage = 16;
    listFolderObjects(copy, object);
    if (copy->nodeType == kNodeClasses)
        keepClassesOfItemType(copy);   // what the folder shows is what its Delete and drop take
}

} // namespace

void listIntoScratch(CfgNode* folder, CfgNode& scratch)
{
    // Filled in place: the listed objects name the scratch node as their parent.
    scratch = *folder;
    scratch.childCount = 0;
    scratch.children = {};
    scratch.expanded = 0;
    listOwnKind(&scratch);
}

int deleteFolderObjects(CVyxCfgTreeCtrl* tree, CfgNode* folder)
{
    return cfgarea::deleteListed(tree, folder, listOwnKind);
}

int dropByCommonRules(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target, SHORT folderType,
                      LONG usersAndGroups)
{
    const plat::HWND window = tree ? tree->tree : plat::HWND{};
    if (dragged->stored == 1)
        return static_cast<int>(vyxcfgutil_cfgobjGenericHandleDrop(window, dragged, target, 1, nullptr, nullptr,
                                                                   nullptr, nullptr, nullptr,
                                                                   dragged->header.objType, folderType));
    CfgNode scratch{};
    listIntoScratch(dragged, scratch);
    LONG ask = 1, noMark = 1, overwrite = 0, links = 1;
    int result = 0;
    for (DWORD i = 0; i < scratch.childCount; ++i) {
        CfgNode* object = vyxcfgNodeChild(&scratch, i);
        const LONG refresh = i + 1 == scratch.childCount ? 1 : 0;
        result = static_cast<int>(vyxcfgutil_cfgobjGenericHandleDrop(window, object, target, refresh, &ask, &noMark,
                                                                     &overwrite, &links, &usersAndGroups,
                                                                     object->header.objType, folderType));
        if (result != 0)
            break;
    }
    vyxcfgutil_cfgobjFree(&scratch);
    return result;
}

CommandTable buildCommandTable(CfgNode* node)
{
    TableBuilder b;
    if (!node)
        return b.table();
    const bool rights = SUCCEEDED(vyxcfgutil_cfgobjVerifyAdminRights(node, kScopeRights, {}, 0));
    const bool editable = node->editable == 1;
    const SHORT type = node->nodeType;
    if (node->replicated == 1) {
        cfgarea::addReplicatedEntries(b, rights);
        return b.table();
    }
    if (inList(type, {kNodeAreaRoot, kNodeXmlGroup, kNodeValueListGroup}))
        return b.table();
    if (type == kNodeRequestMonitor) {
        viewOnly(b);
        return b.table();
    }
    if (inList(type, {kNodeLifecycleMap, kNodeClassXml, kNodeXmlSettings})) {
        if (rights && editable) {
            b.add(kCmdEdit, kIconEdit);
            b.separator();
        }
        viewOnly(b);
        return b.table();
    }
    cfgarea::addFullEntries(b);
    if (type == kNodeItemTypeClass) {
        b.hide({kCmdNew, kCmdCopy, kCmdEdit, kCmdDelete, kCmdReferencedBy, kCmdRefresh});
        if (rights && editable)
            b.show(kCmdEdit);
        return b.table();
    }
    if (inList(type, {kNodeItemTypes, kNodeClasses, kNodeXmlImports, kNodeXmlMaps, kNodeDtdComponents,
                      kNodeDtdConfigs, kNodeStates, kNodeRoles, kNodeActions, kNodeMenus, kNodeViews, kNodeSearches,
                      kNodeProfileUpdates, kNodeValueLists, kNodeListLinks, kNodeClientSettings, kNodeIntegrations,
                      kNodeCacheSettings, kNodeNumberings})) {
        cfgarea::hideForListFolder(b, rights, editable);
        return b.table();
    }
    if (inList(type, {kNodeMenu, kNodeView, kNodeSearch, kNodeValueList, kNodeClientSetting, kNodeIntegration,
                      kNodeCacheSetting, kNodeItemType, kNodeNumbering}))
        b.hide({kCmdReferencedBy});
    if (inList(type, {kNodeMenu, kNodeView, kNodeSearch, kNodeValueList, kNodeClientSetting, kNodeIntegration,
                      kNodeCacheSetting, kNodeItemType, kNodeNumbering, kNodeClass, kNodeXmlImport, kNodeXmlMap,
                      kNodeDtdComponent, kNodeDtdConfig, kNodeState, kNodeRole, kNodeAction, kNodeProfileUpdate,
                      kNodeListLink}))
        cfgarea::hideForObject(b, rights, editable);
    return b.table();
}

int routeCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    *refresh = nullptr;
    if (command == kCmdAbout)
        vyxutilcfg_cmdAbout();
    int result = 0;
    const SHORT type = node->nodeType;
    if (node->stored == 1 && command == kCmdDelete) {
        result = cfgarea::genericDelete(tree, node);
    } else if (cfgarea::frameCommand(tree, node, command)) {
        result = 0;
    } else if (type == kNodeRequestMonitor) {
        if (command == kCmdProperties)
            openRequestMonitor(node, treeWindow(tree));
    } else if (type == kNodeAreaRoot) {
        result = 0;
    } else if (type == kNodeItemTypes || type == kNodeItemType) {
        result = itemTypeCommand(refresh, tree, node, command);
    } else if (isClassFamily(type)) {
        result = classCommand(refresh, tree, node, command);
    } else if (type == kNodeStates || type == kNodeState) {
        result = stateCommand(refresh, tree, node, command);
    } else if (type == kNodeRoles || type == kNodeRole) {
        result = roleCommand(refresh, tree, node, command);
    } else if (isAppIntNode(type)) {
        result = appIntCommand(tree, node, command);
    } else if (isDtdNode(type)) {
        result = dtdCommand(tree, node, command);
    } else if (type == kNodeXmlSettings) {
        result = libAppCommand(tree, node, command);
    } else if (isXmlSettingsNode(type)) {
        result = xmlSettingsCommand(tree, node, command);
    } else if (type == kNodeMenus || type == kNodeMenu) {
        result = menuCommand(refresh, tree, node, command);
    } else if (type == kNodeProfileUpdates || type == kNodeProfileUpdate) {
        result = profileUpdateCommand(refresh, tree, node, command);
    } else if (type == kNodeClientSettings || type == kNodeClientSetting || type == kNodeClientSettingsPage) {
        result = clientSettingsCommand(refresh, tree, node, command);
    } else if (type == kNodeSearches || type == kNodeSearch) {
        result = searchCommand(refresh, tree, node, command);
    } else if (type == kNodeViews || type == kNodeView) {
        result = viewCommand(refresh, tree, node, command);
    } else if (type == kNodeCacheSettings || type == kNodeCacheSetting) {
        result = cacheCommand(refresh, tree, node, command);
    } else if (type == kNodeNumberings || type == kNodeNumbering) {
        result = numberingCommand(refresh, tree, node, command);
    } else if (type == kNodeActions || type == kNodeAction) {
        result = actionCommand(refresh, tree, node, command);
    } else if (type == kNodeValueLists || type == kNodeValueList || type == kNodeListLinks || type == kNodeListLink) {
        result = valueListCommand(refresh, tree, node, command);
    } else if (const ListFamily* f = listFamilyOf(type); f && f->folderType == type && command == kCmdDelete) {
        result = deleteFolderObjects(tree, node);
    }
    if (!*refresh)
        *refresh = cfgarea::refreshTarget(node, command);
    return result;
}

void expandNode(CVyxCfgTreeCtrl* tree, plat::TreeItem item, CfgNode* node)
{
    const SHORT type = node->nodeType;
    if (node->area != kAreaApplication) {
        if (type == kNodeMonitors) {
            CfgNode monitor = plainNode(kNodeRequestMonitor, 31101, 15, 16);
            vyxcfgutil_cfgobjAddToList(&monitor, node);
            return;
        }
        if (type == kNodeAdminArea && FAILED(vyxcfgutil_cfgobjVerifyAdminRights(node, kScopeAreaAdmin, {}, 0)))
            return;
        if (type != kNodeLibraryArea && type != kNodeAdminArea)
            return;
        ClientLib* lib = nullptr;
        if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)))
            return;
        CfgNode root = plainNode(kNodeAreaRoot, 31100, 17, 18);
        root.draggable = 1;
        root.hasChildren = 1;
        vyxcfgutil_cfgobjAddToList(&root, node);
        return;
    }
    if (type == kNodeAreaRoot) {
        expandAreaRoot(node);
        return;
    }
    if (type == kNodeCacheSetting || type == kNodeRequestMonitor)
        return;
    if (node->expanded != 1 && tree && item)
        vyxcfgutil_cfgobjDeleteTreeChildNodes(tree->tree, item);
    if (isClassFamily(type))
        classExpand(node);
    else if (type == kNodeStates || type == kNodeState)
        stateExpand(node);
    else if (type == kNodeRoles || type == kNodeRole)
        roleExpand(node);
    else if (type == kNodeActions || type == kNodeAction)
        actionExpand(node);
    else if (type == kNodeXmlImport) {   // a DTD component: its groups and users
        CfgNode groups = linkFolderNode(kNodeGroups, 31113, 13, vyxDmObjTypeGroupCfg, node->editable == 1);
        vyxcfgutil_cfgobjAddToList(&groups, node);
        CfgNode users = linkFolderNode(kNodeUsers, 31114, 13, vyxDmObjTypeUserCfg, node->editable == 1);
        vyxcfgutil_cfgobjAddToList(&users, node);
    } else if (type == kNodeIntegration) {   // its only child: the profile updates
        addListFolder(node, kNodeProfileUpdates);
    } else if (type == kNodeClientSettings || type == kNodeClientSetting)
        clientSettingsExpand(node);
    else if (type == kNodeSearch)
        searchExpand(node);
    else
        expandListFamily(node);
}

int routeDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target)
{
    if (dragged->draggable != 1)
        return 0;
    const SHORT type = dragged->nodeType;
    if (dragged->area != kAreaApplication || type == kNodeAreaRoot || type == kNodeItemTypeClass ||
        type == kNodeClientSettingsPage)
        return static_cast<int>(E_NOTIMPL);
    if (type == kNodeLifecycleMap)
        return 0;
    if (type == kNodeValueListGroup)
        return valueListGroupDrop(tree, dragged, target);
    if (type == kNodeXmlGroup)
        return 0;   // groups hold folders, not objects
    if (type == kNodeCacheSettings || type == kNodeCacheSetting)
        return cacheDrop(tree, dragged, target);
    const ListFamily* f = listFamilyOf(type);
    if (!f)
        return static_cast<int>(E_NOTIMPL);
    const int result = dropByCommonRules(tree, dragged, target, f->folderType);
    // A folder of integration settings reports nothing: what was dropped before a failure stays.
    return type == kNodeIntegrations ? 0 : result;
}

} // namespace cfgtw
