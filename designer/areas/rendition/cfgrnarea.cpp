// designer/areas/rendition/cfgrnarea.cpp — QanCfgRn's frame: the rendition
// area's nodes, the command tables, the dispatch to the two editors and
// the request monitor, and the drops that link or replicate rendition and
// output configurations.

#include "designer/areas/rendition/cfgrnarea.h"

#include "designer/areas/rendition/outputdlg.h"
#include "designer/areas/rendition/rendcfgdlg.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/records.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

#include <memory>

namespace cfgrn {
namespace {

constexpr UINT kRenditionsName = 28500, kOutputsName = 28501, kNotificationsName = 28504, kFirstModsName = 28505,
               kSecondModsName = 28506, kRequestsName = 28507;

CfgNode folder(SHORT area, SHORT type, UINT nameId, SHORT image, LONG kind, LONG rights, LONG anchor)
{
    CfgNode node = makeNode(area, type, nameId, image, kind);
    node.editable = rights;
    node.draggable = 1;
    node.hasChildren = 1;
    node.refreshAnchor = anchor;
    return node;
}

void addOutputsFolder(CfgNode* parent)
{
    CfgNode node = folder(kAreaRendition, kNodeOutputFolder, kOutputsName, 13, vyxDmObjTypeRenditionOutputCfg,
                          folderRights(parent), 1);
    vyxcfgutil_cfgobjAddToList(&node, parent);
}

CfgNode configTemplate(SHORT type, LONG kind)
{
    CfgNode node{};
    node.area = kAreaRendition;
    node.nodeType = type;
    node.image = 15;
    node.openImage = 16;
    node.header.objType = kind;
    node.stored = 1;
    node.draggable = 1;
    node.hasChildren = 1;
    return node;
}

ClientLib* libraryOf(CfgNode* node)
{
    ClientLib* lib = nullptr;
    return SUCCEEDED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)) ? lib : nullptr;
}

// Refreshes the first outputs folder below the node.
void refreshOutputs(CVyxCfgTreeCtrl* tree, CfgNode* below)
{
    if (tree && below)
        vyxcfgutil_cfgobjRefreshNodeInTree(0, below, kNodeOutputFolder, 1, tree->tree);
}

int dropRendition(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target, LONG last, LONG* s)
{
    return static_cast<int>(vyxcfgutil_cfgobjGenericHandleDrop(tree ? tree->tree : plat::HWND{}, dragged, target,
                                                               last, s ? &s[0] : nullptr, s ? &s[1] : nullptr,
                                                               s ? &s[2] : nullptr, s ? &s[3] : nullptr,
                                                               s ? &s[4] : nullptr, vyxDmObjTypeRenditionCfg,
                                                               kNodeRenditionFolder));
}

// Every configuration of a folder dropped in turn.
int dropFolder(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target, bool outputs)
{
    return dropListed(dragged, outputs ? listOutputs : listRenditions, [&](CfgNode* config, LONG last, LONG* s) {
        return outputs ? dropOutput(tree, config, target, last, s) : dropRendition(tree, config, target, last, s);
    });
}

} // namespace

const MonitorKind& renditionMonitorKind()
{
    static const MonitorKind k{29130, "Rendition Requests", 29100, 29120, 29101, 29112, 29160,
                               vyxDmObjTypeRendRequest, vyxDmObjTypeRenditionCfg, 6, 3, 912, 1140, 0, 1u << 4, 1340,
                               1861, 1u << 5, vyxServiceTypeRendition, 29131,
                               29100, 1344, 1348, 1926, 0, 0};
    return k;
}

bool typeHasOutputs(LONG t) { return t == 0 || t == 1 || t == 4 || t == 6 || t == 7; }

HRESULT renditionTypeOf(CfgNode* node, LONG* type)
{
    *type = 0;
    ClientLib* lib = libraryOf(node);
    if (!lib)
        return E_FAIL;
    auto record = std::make_unique<RenditionCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), lib->session.hdr.libType,
                              vyxDmObjTypeRenditionCfg, nullptr);
    vyxutil_utlSafeStrcpy(record->hdr.achName, sizeof record->hdr.achName, node->header.achName);
    DmObj* command = nullptr;
    if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&command, lib->session.hdr.libType, vyxDmObjTypeCfgCmd, nullptr))) {
        *reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(command) + kCfgCmdCode) = vyxDmCfgCmdRead;
        vyxcfgutil_cfgobjCmd(nullptr, reinterpret_cast<DmObj*>(record.get()), reinterpret_cast<CfgCmd*>(command), lib,
                             {});
        vyxdmobj_ObjectAllocFree(&command);
    }
    *type = static_cast<LONG>(record->dwType & 0xFu);
    return S_OK;
}

void listRenditions(CfgNode* f) { listConfigurations(f, configTemplate(kNodeRenditionCfg, vyxDmObjTypeRenditionCfg)); }
void listOutputs(CfgNode* f) { listConfigurations(f, configTemplate(kNodeOutputCfg, vyxDmObjTypeRenditionOutputCfg)); }

CommandTable buildCommandTable(CfgNode* node)
{
    TableBuilder b;
    if (!node)
        return b.table();
    const bool rights = hasRights(node);
    if (node->replicated == 1) {
        addReplicatedEntries(b, rights);
        return b.table();
    }
    if (node->nodeType == kNodeRequests) {
        addViewAndAbout(b);
        return b.table();
    }
    addFullEntries(b);
    switch (node->nodeType) {
    case kNodeRenditionFolder:
    case kNodeOutputFolder:
        hideForListFolder(b, rights, node->editable == 1);
        break;
    case kNodeRenditionCfg:
    case kNodeOutputCfg:
        hideForObject(b, rights, node->editable == 1);
        break;
    default: break;
    }
    return b.table();
}

void expandNode(CVyxCfgTreeCtrl*, plat::TreeItem, CfgNode* node)
{
    const bool ours = node->area == kAreaRendition;
    switch (node->nodeType) {
    case kNodeMonitors: {
        CfgNode requests = makeNode(kAreaRendition, kNodeRequests, kRequestsName, 15, 0);
        vyxcfgutil_cfgobjAddToList(&requests, node);
        return;
    }
    case kNodeAdminArea:
        if (FAILED(vyxcfgutil_cfgobjVerifyAdminRights(node, kScopeAreaAdmin, {}, 0)))
            return;
        [[fallthrough]];
    case kNodeLibraryArea: {
        CfgNode renditions = folder(kAreaRendition, kNodeRenditionFolder, kRenditionsName, 36,
                                    vyxDmObjTypeRenditionCfg, folderRights(node), 1);
        vyxcfgutil_cfgobjAddToList(&renditions, node);
        return;
    }
    case kNodeRenditionFolder:
        if (ours) {
            addOutputsFolder(node);
            listRenditions(node);
        }
        return;
    case kNodeOutputFolder:
        if (ours)
            listOutputs(node);
        return;
    case kNodeRenditionCfg: {
        if (!ours)
            return;
        LONG type = 0;
        if (SUCCEEDED(renditionTypeOf(node, &type)) && typeHasOutputs(type))
            addOutputsFolder(node);
        for (const CfgNode& f : {folder(0, kNodeModifications1, kFirstModsName, 29, 54, 0, 1),
                                 folder(0, kNodeModifications2, kSecondModsName, 29, 55, 0, 1)})
            vyxcfgutil_cfgobjAddToList(&f, node);
        return;
    }
    case kNodeOutputCfg:
        if (ours) {
            CfgNode notifications = folder(0, kNodeNotifications, kNotificationsName, 25, 11, 0, 0);
            vyxcfgutil_cfgobjAddToList(&notifications, node);
        }
        return;
    default: return;
    }
}

int routeCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    int result = 0;
    if (commonSteps(refresh, tree, node, command, result))
        return result;
    const LONG mode = editorModeOf(command);
    switch (node->nodeType) {
    case kNodeRenditionFolder:
    case kNodeOutputFolder: {
        const bool renditions = node->nodeType == kNodeRenditionFolder;
        if (command == kCmdNew)
            return openEditor(tree, node, kModeNew, renditions ? runRenditionEditor : runOutputEditor);
        if (command == kCmdDelete)
            return deleteListed(tree, node, renditions ? listRenditions : listOutputs);
        return 0;
    }
    case kNodeRenditionCfg:
    case kNodeOutputCfg:
        return mode ? openEditor(tree, node, mode,
                                node->nodeType == kNodeRenditionCfg ? runRenditionEditor : runOutputEditor)
                    : 0;
    case kNodeRequests:
        if (command == kCmdView)
            if (ClientLib* lib = libraryOf(node))
                RequestMonitor::open(renditionMonitorKind(), *lib, tree ? tree->tree : plat::HWND{});
        return 0;
    default: return 0;
    }
}

int dropOutput(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target, LONG last, LONG* states)
{
    ClientLib* source = libraryOf(dragged);
    ClientLib* destination = libraryOf(target);
    if (!source || !destination)
        return 0;
    const LONG libType = destination->session.hdr.libType;
    if (FAILED(vyxcfgutil_verifyNameLengthByLibraryType(dragged->header.achName, libType)))
        return 0;
    // An output of one administration area is neither linked outside it nor
    // replicated into another library, as with every other drop.
    if (FAILED(vyxcfgutil_cfgobjVerifyAdminEnviromentRequirement(dragged, target)))
        return static_cast<int>(E_FAIL);
    const plat::HWND window = tree ? tree->tree : plat::HWND{};
    if (source == destination) {
        CfgNode* owner = nullptr;
        if (FAILED(vyxcfgutil_cfgobjGetParentCfgNode(&owner, target)) || !owner)
            return static_cast<int>(E_FAIL);
        auto to = std::make_unique<CfgLink>();
        auto from = std::make_unique<CfgLink>();
        to->hdr.objType = from->hdr.objType = vyxDmObjTypeCfgLink;
        vyxcfgutil_cfgobjBuildCfgLinkPath(to.get(), owner);
        vyxcfgutil_cfgobjBuildCfgLinkPath(from.get(), dragged);
        if (from->lNodeCount <= 0 || to->lNodeCount >= kCfgLinkMaxNodes)
            return static_cast<int>(E_FAIL);
        if (FAILED(vyxcfgutil_verifyCorrectDestType(to.get(), vyxDmObjTypeRenditionOutputCfg)))
            return static_cast<int>(E_FAIL);
        LONG type = 0;
        if (FAILED(renditionTypeOf(owner, &type)) || !typeHasOutputs(type))
            return static_cast<int>(E_FAIL);
        to->aNodes[to->lNodeCount++] = from->aNodes[from->lNodeCount - 1];
        const int result = static_cast<int>(vyxcfgutil_cfgobjProcessCfgLinkCmd(to.get(), from.get(), destination,
                                                                                treeWindow(tree), 4));
        if (last == 1)
            refreshOutputs(tree, owner);
        return result;
    }
    if (FAILED(vyxcfgutil_cfgobjVerifyAdminRights(target, kScopeLibraryAdmin, treeWindow(tree), 1)))
        return 0;
    DmObj* object = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, libType, vyxDmObjTypeRenditionOutputCfg, nullptr)))
        return 0;
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, dragged->header.achName);
    LONG fresh[5] = {1, 1, 0, 1, 1};
    LONG* s = states ? states : fresh;
    const int result = static_cast<int>(vyxcfgutil_cfgobjReplicate(object, destination, source, &s[0], &s[1], &s[2],
                                                                   &s[3], &s[4], 1, window));
    vyxdmobj_ObjectAllocFree(&object);
    if (last == 1) {
        CfgNode* libraryNode = nullptr;
        vyxcfgutil_cfgobjGetParentNodeByType(&libraryNode, target, kNodeLibrary);
        refreshOutputs(tree, libraryNode);
    }
    return result;
}

int routeDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target)
{
    switch (dragged->nodeType) {
    case kNodeRenditionCfg: return dropRendition(tree, dragged, target, 1, nullptr);
    case kNodeOutputCfg: return dropOutput(tree, dragged, target, 1, nullptr);
    case kNodeRenditionFolder: return dropFolder(tree, dragged, target, false);
    case kNodeOutputFolder: return dropFolder(tree, dragged, target, true);
    default: return 0;
    }
}

} // namespace cfgrn
