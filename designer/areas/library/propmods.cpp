// designer/areas/library/propmods.cpp — property modifications in the
// designer's tree: their folder under the library area and each
// administration area, the two link folders other areas make under their
// objects, the editor in its four modes, and drops that link a
// modification to another object or replicate it into another library.

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/editorsupport.h"
#include "designer/areas/library/propmoddlg.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/libmg.h"
#include "platform/langlib.h"
#include "platform/messagebox.h"
#include "platform/msgformat.h"
#include "platform/winerror.h"

#include <cstring>

namespace cfglb {
namespace {

constexpr UINT kStringPropModFolder = 20105;
constexpr UINT kStringLinkQuestion = 22058;
constexpr UINT kStringLinkCaption = 22059;
constexpr LONG kKindPropMod = vyxDmObjTypePropMod;
constexpr LONG kKindFirstLinks = 54;
constexpr LONG kKindSecondLinks = 55;
constexpr LONG kKindLifecycleState = 10;
constexpr LONG kKindAction = 13;
constexpr LONG kKindPrintCfg = 23;
constexpr LONG kKindRenditionCfg = 25;
constexpr LONG kScopeLibraryAdmin = 35;

struct FolderKind {
    SHORT folder;
    SHORT object;
    LONG kind;
};
constexpr FolderKind kFolders[] = {
    {kNodePropModFolder, kNodePropMod, kKindPropMod},
    {kNodePropModFirstLinks, kNodePropModFirstLink, kKindFirstLinks},
    {kNodePropModSecondLinks, kNodePropModSecondLink, kKindSecondLinks},
};

const FolderKind* folderKindOf(SHORT nodeType)
{
    for (const FolderKind& f : kFolders)
        if (f.folder == nodeType || f.object == nodeType)
            return &f;
    return nullptr;
}


CfgNode objectTemplate(const FolderKind& f, bool libraryLevel)
{
    CfgNode node{};
    node.nodeType = f.object;
    node.image = 15;
    node.openImage = 16;
    node.header.objType = f.kind;
    node.stored = 1;
    node.editable = libraryLevel ? 1 : 0;
    node.draggable = 1;
    return node;
}

// The objects below a folder: the area's own at library or area level,
// else the links below the folder's configuration object.
void listObjects(CfgNode* folder)
{
    const FolderKind* f = folderKindOf(folder->nodeType);
    if (!f)
        return;
    CfgLink link{};
    link.hdr.objType = vyxDmObjTypeCfgLink;
    vyxcfgutil_cfgobjBuildCfgLinkPath(&link, folder);
    if (link.lNodeCount <= 0) {
        if (f->kind != kKindPropMod)
            return;   // the link folders live only under another object
        const CfgNode tpl = objectTemplate(*f, true);
        vyxcfgutil_cfgobjBuildCfgList(&tpl, folder, kKindPropMod);
        return;
    }
    if (link.lNodeCount >= kCfgLinkMaxNodes)
        return;
    link.aNodes[link.lNodeCount].objType = f->kind;
    ++link.lNodeCount;
    const CfgNode tpl = objectTemplate(*f, false);
    vyxcfgutil_cfgobjBuildCfgLinkList(&tpl, &link, folder);
}

// A fresh list of the folder's objects in a node of its own, freed by the caller.
CfgNode listedCopy(CfgNode* folder)
{
    CfgNode copy = *folder;
    copy.childCount = 0;
    copy.children = {};
    listObjects(&copy);
    return copy;
}

int deleteAll(CVyxCfgTreeCtrl* tree, CfgNode* folder)
{
    CfgNode copy = listedCopy(folder);
    LONG confirm = 1;
    for (DWORD i = 0; i < copy.childCount; ++i)
        if (vyxcfgutil_cfgobjHandleGenericDelete(tree->tree, vyxcfgNodeChild(&copy, i), kKindPropMod, &confirm, 1,
                                                 0) != 1)
            break;
    vyxcfgutil_cfgobjFree(&copy);
    return 1;
}

struct ReplicateAnswers {
    LONG ask = 1, noMark = 0, overwrite = 0, links = 0, usersAndGroups = 0;
};

// Which link list of the owning object the dropped modification joins;
// 0 when the question was cancelled.
LONG linkKindFor(SHORT targetType, LONG draggedKind, LONG ownerKind, const char* name, plat::HWND window)
{
    if (targetType == kNodePropModFirstLinks || targetType == kNodePropModFirstLink)
        return kKindFirstLinks;
    if (targetType == kNodePropModSecondLinks || targetType == kNodePropModSecondLink)
        return kKindSecondLinks;
    if (draggedKind != kKindPropMod)
        return draggedKind;
    if (ownerKind == kKindAction)
        return kKindSecondLinks;
    if (ownerKind != kKindLifecycleState && ownerKind != kKindPrintCfg && ownerKind != kKindRenditionCfg)
        return draggedKind;
    std::string question;
    plat::formatMessage(question,
                        editorString(kStringLinkQuestion, "Link %1 to be carried out after the step? "
                                                      "(No: before the step)")
                            .c_str(),
                        {std::string(name)});
    const int answer = plat::messageBox(window, question, editorString(kStringLinkCaption, "Property Modification"),
                                        plat::MB_YESNOCANCEL | plat::MB_ICONQUESTION);
    if (answer == plat::IDYES)
        return kKindSecondLinks;
    if (answer == plat::IDNO)
        return kKindFirstLinks;
    return 0;
}

HRESULT dropObject(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target, LONG refresh, ReplicateAnswers& answers)
{
    ClientLib* from = nullptr;
    ClientLib* to = nullptr;
    if (FAILED(vyxcfgutil_cfgobjVerifyAdminEnviromentRequirement(dragged, target)) ||
        FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&from, dragged)) ||
        FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&to, target)) || !from || !to ||
        FAILED(vyxcfgutil_verifyNameLengthByLibraryType(dragged->header.achName, to->session.hdr.libType)))
        return E_FAIL;
    const plat::HWND window = treeWindow(tree);
    if (from != to) {
        if (FAILED(vyxcfgutil_cfgobjVerifyAdminRights(target, kScopeLibraryAdmin, {}, 0)))
            return 0;
        DmObj* record = nullptr;
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&record, from->session.hdr.libType, kKindPropMod, nullptr)))
            return E_FAIL;
        vyxutil_utlSafeStrcpy(record->hdr.achName, sizeof record->hdr.achName, dragged->header.achName);
        const HRESULT hr = vyxcfgutil_cfgobjReplicate(record, to, from, &answers.ask, &answers.noMark,
                                                      &answers.overwrite, &answers.links, &answers.usersAndGroups,
                                                      1, window);
        vyxdmobj_ObjectAllocFree(&record);
        return hr;
    }
    CfgNode* owner = nullptr;
    if (FAILED(vyxcfgutil_cfgobjGetParentCfgNode(&owner, target)) || !owner)
        return E_FAIL;
    CfgLink destination{};
    CfgLink source{};
    destination.hdr.objType = source.hdr.objType = vyxDmObjTypeCfgLink;
    vyxcfgutil_cfgobjBuildCfgLinkPath(&destination, owner);
    vyxcfgutil_cfgobjBuildCfgLinkPath(&source, dragged);
    LONG draggedKind = kKindPropMod;
    vyxcfgutil_cfgobjGetDmObjectTypeFromCfgObjType(&draggedKind, dragged->nodeType);
    if (source.lNodeCount < 1 || FAILED(vyxcfgutil_verifyCorrectDestType(&destination, draggedKind)) ||
        destination.lNodeCount >= kCfgLinkMaxNodes)
        return E_FAIL;
    const LONG ownerKind = destination.aNodes[destination.lNodeCount - 1].objType;
    CfgNode* holder = owner;
    while (holder) {
        LONG kind = 0;
        if (holder->stored == 1 && SUCCEEDED(vyxcfgutil_cfgobjGetDmObjectTypeFromCfgObjType(&kind, holder->nodeType)) &&
            kind == ownerKind)
            break;
        holder = holder->parent.get();
    }
    const LONG linkKind = linkKindFor(target->nodeType, draggedKind, ownerKind, dragged->header.achName, window);
    if (linkKind == 0)
        return 0;
    DmObjHeader& element = destination.aNodes[destination.lNodeCount++];
    element = source.aNodes[source.lNodeCount - 1];
    element.objType = linkKind;
    const HRESULT hr = vyxcfgutil_cfgobjProcessCfgLinkCmd(&destination, &source, to, window, kCfgLinkAddWithLinks);
    if (refresh == 1 && holder) {
        const SHORT folder = linkKind == kKindFirstLinks    ? kNodePropModFirstLinks
                             : linkKind == kKindSecondLinks ? kNodePropModSecondLinks
                                                            : kNodePropModFolder;
        vyxcfgutil_cfgobjRefreshNodeInTree(0, holder, folder, 0, tree ? tree->tree : plat::HWND{});
    }
    return hr;
}

} // namespace

void propModExpand(CfgNode* node)
{
    if (node->nodeType == kNodeLibraryArea || node->nodeType == kNodeAdminArea) {
        CfgNode folder{};
        folder.nodeType = kNodePropModFolder;
        folder.image = 29;
        folder.openImage = 30;
        folder.header.objType = kKindPropMod;
        vyxutil_utlSafeStrcpy(folder.header.achName, sizeof folder.header.achName,
                              editorString(kStringPropModFolder, "Property Modifications").c_str());
        folder.editable = 1;
        folder.draggable = 1;
        folder.hasChildren = 1;
        folder.refreshAnchor = 1;
        vyxcfgutil_cfgobjAddToList(&folder, node);
    } else if (folderKindOf(node->nodeType) && folderKindOf(node->nodeType)->folder == node->nodeType) {
        listObjects(node);
    }
}

bool isPropModNode(SHORT nodeType) { return folderKindOf(nodeType) != nullptr; }

int propModCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    (void)refresh;
    if (command == kAreaCmdAbout)
        vyxutilcfg_cmdAbout();
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)) || !lib)
        return 0;
    const plat::HWND owner = treeWindow(tree);
    const FolderKind* f = folderKindOf(node->nodeType);
    if (f && f->folder == node->nodeType) {
        if (command == kAreaCmdNew)
            return runPropModEditor(lib, node, kModeNew, owner);
        if (command == kAreaCmdDelete)
            return deleteAll(tree, node);
        return 0;
    }
    switch (command) {
    case kAreaCmdNew: return runPropModEditor(lib, node, kModeNew, owner);
    case kAreaCmdCopy: return runPropModEditor(lib, node, kModeCopy, owner);
    case kAreaCmdModify: return runPropModEditor(lib, node, kModeModify, owner);
    case kAreaCmdView: return runPropModEditor(lib, node, kModeView, owner);
    default: return 0;
    }
}

int propModDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target)
{
    const FolderKind* f = folderKindOf(dragged->nodeType);
    if (!f)
        return 0;
    ReplicateAnswers answers;
    if (f->object == dragged->nodeType)
        return dropObject(tree, dragged, target, 1, answers);
    CfgNode copy = listedCopy(dragged);
    for (DWORD i = 0; i < copy.childCount; ++i)
        if (dropObject(tree, vyxcfgNodeChild(&copy, i), target, i + 1 == copy.childCount ? 1 : 0, answers) != 0)
            break;
    vyxcfgutil_cfgobjFree(&copy);
    return 0;
}

int runPropModEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner)
{
    EditedRecord record(lib, node, kKindPropMod, mode);
    if (!record)
        return 0;
    PropModDialog dialog(lib, record.as<PropModCfg>(), mode, record.oldName());
    dialog.doModal(owner);
    return mode != kModeModify && dialog.stored() ? 1 : 0;
}

} // namespace cfglb
