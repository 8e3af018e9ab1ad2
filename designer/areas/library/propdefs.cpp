// designer/areas/library/propdefs.cpp — the document property definitions
// of a Holdfast library in the designer's tree: their folder under the
// library area, one node per definition, the editor of a definition in its
// four modes, deleting them all, and dropping them into another library.

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/editorsupport.h"
#include "designer/areas/library/propdefdlg.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/libmg.h"
#include "platform/langlib.h"
#include "platform/winerror.h"

#include <cstring>

namespace cfglb {
namespace {

constexpr UINT kStringPropDefFolder = 20114;

// Builds the pattern node that the listing calls take for each definition. Definitions listed at
// library level are editable; those linked below a configuration object get editable 0 but can
// still be dragged.
CfgNode definitionTemplate(bool libraryLevel)
{
    CfgNode node{};
    node.nodeType = kNodePropDef;
    node.image = 15;
    node.openImage = 16;
    node.header.objType = vyxDmObjTypeDocPropDef;
    node.stored = 1;
    node.editable = libraryLevel ? 1 : 0;
    node.draggable = 1;
    return node;
}

// A failed query yields 0, so the caller needs no error path of its own and just compares the
// result.
LONG libraryTypeOf(CfgNode* node)
{
    LONG type = 0;
    return SUCCEEDED(vyxcfgutil_cfgobjGetLibType(&type, node)) ? type : 0;
}

// The definitions below a folder: the library's global ones at library
// level, else those linked below the folder's configuration object.
void listDefinitions(CfgNode* folder)
{
    CfgLink link{};
    link.hdr.objType = vyxDmObjTypeCfgLink;
    // The link path tells the two cases apart: no nodes in it means the folder hangs directly
    // under the library, so the global definitions are listed and no link is needed.
    vyxcfgutil_cfgobjBuildCfgLinkPath(&link, folder);
    if (link.lNodeCount <= 0) {
        const CfgNode tpl = definitionTemplate(true);
        vyxcfgutil_cfgobjBuildCfgList(&tpl, folder, vyxDmObjTypeDocPropDef);
        return;
    }
    // The definition type goes in as the last step of the path, so a path of two nodes gets it in
    // aNodes[2] and lNodeCount becomes 3. A path already at kCfgLinkMaxNodes is passed on
    // unextended, which keeps the write inside aNodes.
    if (link.lNodeCount < kCfgLinkMaxNodes) {
        link.aNodes[link.lNodeCount].objType = vyxDmObjTypeDocPropDef;
        ++link.lNodeCount;
    }
    const CfgNode tpl = definitionTemplate(false);
    vyxcfgutil_cfgobjBuildCfgLinkList(&tpl, &link, folder);
}

// Delete on the folder: every definition listed now, one confirmation state
// for all, up to the first that is not deleted.
int deleteAll(CVyxCfgTreeCtrl* tree, CfgNode* folder)
{
    // Works on a copy with an emptied child list, so the definitions are read anew and the nodes
    // hanging under the folder in the tree are neither used nor freed here.
    CfgNode copy = *folder;
    copy.childCount = 0;
    copy.children = {};
    listDefinitions(&copy);
    // Passed by address to each delete, so what one call leaves in it carries over to the next
    // definition.
    LONG confirm = 1;
    for (DWORD i = 0; i < copy.childCount; ++i)
        if (vyxcfgutil_cfgobjHandleGenericDelete(tree->tree, vyxcfgNodeChild(&copy, i), vyxDmObjTypeDocPropDef,
                                                 &confirm, 1, 0) != 1)
            break;
    // Reached after an early break as well, so the freshly listed children are released on either
    // way out of the loop.
    vyxcfgutil_cfgobjFree(&copy);
    return 1;
}

} // namespace

// Fills one level per call. A library area gets the single folder node, and only for a
// vyxLibTypeHoldfastMgr library; a later call with that folder lists the definitions. Other node
// types are left alone.
void propDefExpand(CfgNode* node)
{
    if (node->nodeType == kNodeLibraryArea) {
        if (libraryTypeOf(node) != vyxLibTypeHoldfastMgr)
            return;
        CfgNode folder{};
        folder.nodeType = kNodePropDefFolder;
        folder.image = 21;
        folder.openImage = 22;
        folder.header.objType = vyxDmObjTypeDocPropDef;
        std::string name;
        if (plat::loadString(vyxutil_utilGetLanguageDllHandle("QanRscs"), kStringPropDefFolder, name) != 0)
            name = "Document Properties";
        vyxutil_utlSafeStrcpy(folder.header.achName, sizeof folder.header.achName, name.c_str());
        folder.editable = 1;
        folder.draggable = 1;
        // Set although nothing has been listed yet: the definitions are read only when this
        // function is called for the folder itself.
        folder.hasChildren = 1;
        folder.refreshAnchor = 1;
        vyxcfgutil_cfgobjAddToList(&folder, node);
    } else if (node->nodeType == kNodePropDefFolder) {
        listDefinitions(node);
    }
}

int propDefCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    (void)refresh;
    // Answered before the library lookup because it needs no library, so it also works where that
    // lookup would fail.
    if (command == kAreaCmdAbout) {
        vyxutilcfg_cmdAbout();
        return 0;
    }
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)) || !lib)
        return 0;
    const plat::HWND owner = treeWindow(tree);
    if (node->nodeType == kNodePropDefFolder) {
        // The folder knows only New and Delete. Copy, Modify and View need a definition to start
        // from and are handled in the switch below.
        if (command == kAreaCmdNew)
            return runPropDefEditor(lib, node, kModeNew, owner);
        if (command == kAreaCmdDelete)
            return deleteAll(tree, node);
        return 0;
    }
    switch (command) {
    case kAreaCmdNew: return runPropDefEditor(lib, node, kModeNew, owner);
    case kAreaCmdCopy: return runPropDefEditor(lib, node, kModeCopy, owner);
    case kAreaCmdModify: return runPropDefEditor(lib, node, kModeModify, owner);
    case kAreaCmdView: return runPropDefEditor(lib, node, kModeView, owner);
    default: return 0;
    }
}

int propDefDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target)
{
    ClientLib* from = nullptr;
    ClientLib* to = nullptr;
    // Refuses the drop unless both nodes resolve to libraries, the two are different, and their
    // library types are equal. Dragging a definition within its own library therefore ends here
    // with E_FAIL.
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&from, dragged)) ||
        FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&to, target)) || !from || !to || from == to ||
        from->session.hdr.libType != to->session.hdr.libType)
        return E_FAIL;
    if (dragged->nodeType == kNodePropDef)
        return vyxcfgutil_cfgobjGenericHandleDrop(tree->tree, dragged, target, 1, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, vyxDmObjTypeDocPropDef, kNodePropDefFolder);
    // The whole folder: each definition in turn, with the answers of the
    // replicate dialog shared; the refresh comes with the last.
    CfgNode copy = *dragged;
    copy.childCount = 0;
    copy.children = {};
    listDefinitions(&copy);
    // These live outside the loop so that answers given for one definition are still there for the
    // next.
    LONG ask = 1, noMark = 0, overwrite = 0, links = 0, usersAndGroups = 0;
    for (DWORD i = 0; i < copy.childCount; ++i) {
        // The refresh argument is 1 only for the last child: with three definitions the calls pass
        // 0, 0 and 1.
        const HRESULT hr = vyxcfgutil_cfgobjGenericHandleDrop(
            tree->tree, vyxcfgNodeChild(&copy, i), target, i + 1 == copy.childCount ? 1 : 0, &ask, &noMark,
            &overwrite, &links, &usersAndGroups, vyxDmObjTypeDocPropDef, kNodePropDefFolder);
        // Any result other than 0 ends the loop, success codes such as S_FALSE included.
        if (hr != 0)
            break;
    }
    vyxcfgutil_cfgobjFree(&copy);
    return 0;
}

int runPropDefEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner)
{
    // Has to stay in scope until doModal returns, because the dialog reads and changes the record
    // through the pointer taken from it.
    EditedRecord record(lib, node, vyxDmObjTypeDocPropDef, mode);
    if (!record)
        return 0;
    PropDefDialog dialog(lib, record.as<DocPropDef>(), mode, record.oldName());
    dialog.doModal(owner);
    // 1 reports a newly stored definition, as after New or Copy. Modify gives 0 even when the
    // record was stored.
    return mode != kModeModify && dialog.stored() ? 1 : 0;
}

} // namespace cfglb
