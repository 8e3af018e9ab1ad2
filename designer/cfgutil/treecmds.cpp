// designer/cfgutil/treecmds.cpp — the commands every node of the
// configuration tree offers: copy and paste, their context-menu entries, the
// administration-area rule of a drop, and the generic delete and drop.

#include "designer/cfgutil/cfginternal.h"

#include "platform/menu.h"
#include "platform/viewservices.h"
#include "platform/window.h"

#include <atomic>

using namespace cfgutil;

namespace {

constexpr LONG kScopeLibraryAdmin = 35;
constexpr LONG kConfirmDelete = 9;

// The node that the copy command took, by handle: a reload that frees it
// leaves a handle that reads as null, and the paste is then refused.
std::atomic<DWORD> gCopiedNode{0};

CfgNode* copiedNode() { return vyxcfgutil_cfgobjNodeFromHandle(gCopiedNode.load()); }

// A null node gives a null library, so callers that test only the library have also ruled out a
// null node before they read its fields.
ClientLib* libraryOf(CfgNode* node)
{
    ClientLib* lib = nullptr;
    return node && SUCCEEDED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)) ? lib : nullptr;
}

// The walk starts at the node itself, so an administration-area node counts as lying in its own
// area. Null means that neither the node nor any ancestor is an area.
CfgNode* areaNodeOf(CfgNode* node)
{
    for (CfgNode* n = node; n; n = n->parent.get())
        if (n->nodeType == kCfgNodeAdminArea)
            return n;
    return nullptr;
}

LONG objectTypeOf(const CfgNode* node)
{
    LONG type = 0;
    vyxcfgutil_cfgobjGetDmObjectTypeFromCfgObjType(&type, node->nodeType);
    return type;
}

// Whether the copied node may be linked below this node within one library.
bool pasteFits(CfgNode* copied, CfgNode* node)
{
    CfgNode* stored = nullptr;
    if (FAILED(vyxcfgutil_cfgobjGetParentCfgNode(&stored, node)))
        return false;
    CfgLink path{};
    vyxcfgutil_cfgobjBuildCfgLinkPath(&path, stored);
    return SUCCEEDED(vyxcfgutil_verifyCorrectDestType(&path, objectTypeOf(copied)));
}

}  // namespace

// Copy stores a handle and changes nothing else. Paste hands that handle to the window holding the
// tree and reports 1 rather than S_OK, which still passes SUCCEEDED.
HRESULT vyxcfgutil_CmdProcess(plat::HWND tree, CfgNode* node, LONG command)
{
    if (command == kCfgCmdCopyNode) {
        gCopiedNode = vyxcfgutil_cfgobjNodeHandle(node);
        return S_OK;
    }
    if (command == kCfgCmdPasteNode) {
        const DWORD copied = gCopiedNode.load();
        // The handle is resolved again here because the tree may have been reloaded since the
        // copy.
        if (!vyxcfgutil_cfgobjNodeFromHandle(copied) || !node)
            return E_FAIL;
        plat::sendMessage(treeWindowOf(tree), WM_VYXCFG_PASTE, 0, static_cast<LPARAM>(copied));
        // Cleared only after sendMessage returns, so the receiver has finished by then. One copy
        // therefore serves one paste.
        gCopiedNode = 0;
        return 1;
    }
    return E_FAIL;
}

void vyxcfgutil_popupPoint(const plat::Rect& window, int* x, int* y) noexcept
{
    int px = 0;
    int py = 0;
    // The right and bottom edges are exclusive: with x = 100 and width = 200, a pointer at 299 is
    // on the window and one at 300 is not. One coordinate outside moves both to the middle, here x
    // = 200.
    const bool on = plat::cursorPosition(&px, &py) && px >= window.x && px < window.x + window.width &&
                    py >= window.y && py < window.y + window.height;
    *x = on ? px : window.x + window.width / 2;
    *y = on ? py : window.y + window.height / 2;
}

void vyxcfgutil_popupmenuCommon(plat::Menu* menu, CfgNode* node)
{
    if (!menu || !node)
        return;
    if (node->draggable == 1)
        menu->append(kCfgCmdCopyNode, resourceString(kCfgCmdCopyNode));
    // With a live copy, paste is listed even on nodes that cannot be dragged. Without one, only
    // draggable nodes show it, greyed.
    if (CfgNode* copied = copiedNode()) {
        ClientLib* from = libraryOf(copied);
        ClientLib* here = libraryOf(node);
        if (!from || !here)
            return;
        // Between libraries a paste does not link, so the link-type test applies only when both
        // nodes share one library.
        const bool enabled = from != here || pasteFits(copied, node);
        menu->append(kCfgCmdPasteNode, resourceString(kCfgCmdPasteNode), enabled ? MF_ENABLED : MF_GRAYED);
        menu->appendSeparator();
    } else if (node->draggable == 1) {
        menu->append(kCfgCmdPasteNode, resourceString(kCfgCmdPasteNode), MF_GRAYED);
        menu->appendSeparator();
    }
}

HRESULT vyxcfgutil_cfgobjVerifyAdminEnviromentRequirement(CfgNode* dragged, CfgNode* target)
{
    ClientLib* from = libraryOf(dragged);
    ClientLib* to = libraryOf(target);
    if (!from || !to)
        return E_FAIL;
    // Checked against the target library's type, since a name valid in the source may be too long
    // there.
    if (FAILED(vyxcfgutil_verifyNameLengthByLibraryType(dragged->header.achName, libraryType(to))))
        return E_FAIL;
    CfgNode* draggedArea = areaNodeOf(dragged);
    // Within one library an object that lies in an area may only be dropped inside that same area,
    // compared by node record and not by name. Objects outside any area may go anywhere.
    if (from == to) {
        if (!draggedArea || draggedArea == areaNodeOf(target))
            return S_OK;
        showMessage(VYXCFG_E_DROP_OUTSIDE_AREA, {}, MB_ICONERROR, {});
        return E_FAIL;
    }
    // Across libraries an object that lies in an area is refused whatever the target is.
    if (!draggedArea)
        return S_OK;
    showMessage(VYXCFG_E_DROP_AREA_OTHER_LIBRARY, {}, MB_ICONERROR, {});
    return E_FAIL;
}

LONG vyxcfgutil_cfgobjHandleGenericDelete(plat::HWND tree, CfgNode* node, LONG objectType, LONG* confirmAgain,
                                          LONG askIfReferenced, LONG checkAdmin)
{
    if (!node)
        return 0;
    const plat::HWND window = treeWindowOf(tree);
    // A null confirmAgain means the question is put on each call. Otherwise the caller keeps the
    // flag across several deletes, and an answer of 0 clears it so that later nodes go unasked. A
    // failed confirmation ends the delete.
    if (!confirmAgain || *confirmAgain == 1) {
        LONG answer = 1;
        if (FAILED(vyxcfgutil_cfgobjConfirmation(&answer, kConfirmDelete, window)))
            return 0;
        if (answer == 0 && confirmAgain)
            *confirmAgain = 0;
    }
    ClientLib* lib = libraryOf(node);
    if (!lib)
        return 0;
    CfgLink path{};
    path.hdr.objType = vyxDmObjTypeCfgLink;
    vyxcfgutil_cfgobjBuildCfgLinkPath(&path, node);
    char pathName[65] = {};
    vyxcfgutil_cfgobjGetPathName(pathName, node);
    const DmObjHeader& first = path.aNodes[0];
    // A node shown beneath another object stands for a link. For a path A > B, the first element A
    // differs from B in name or type, so only the link is deleted and B itself stays. A path of
    // one element, or one that starts with the object itself, goes on to delete the object.
    if (path.lNodeCount > 1 && (first.objType != objectType || std::strcmp(first.achName, pathName) != 0))
        return SUCCEEDED(vyxcfgutil_cfgobjProcessCfgLinkCmd(&path, nullptr, lib, window, kCfgLinkDelete)) ? 1 : 0;
    // Reached only for object deletion; removing a link returns earlier without this check.
    if (checkAdmin == 1 && FAILED(vyxcfgutil_cfgobjVerifyAdminRights(node, kScopeLibraryAdmin, {}, 0)))
        return 0;
    ObjectPtr object = newObject(libraryType(lib), objectType);
    if (!object)
        return 0;
    setField(object->hdr.achName, pathName);
    // The result is passed on unchanged, and the other listings are reloaded only when it is
    // exactly 1.
    const LONG deleted = vyxcfgutil_cfgobjDelete(object.get(), lib, askIfReferenced, window);
    if (deleted == 1)
        reloadOtherListings(tree, node);
    return deleted;
}

HRESULT vyxcfgutil_cfgobjGenericHandleDrop(plat::HWND tree, CfgNode* dragged, CfgNode* target, LONG refresh,
                                           LONG* ask, LONG* noMark, LONG* overwrite, LONG* links,
                                           LONG* usersAndGroups, LONG objectType, SHORT childNodeType)
{
    if (!dragged || !target || FAILED(vyxcfgutil_cfgobjVerifyAdminEnviromentRequirement(dragged, target)))
        return E_FAIL;
    ClientLib* from = libraryOf(dragged);
    ClientLib* to = libraryOf(target);
    const plat::HWND window = treeWindowOf(tree);
    // Within one library a drop adds a link and leaves the object as it is; between libraries it
    // replicates the object.
    if (from == to) {
        CfgNode* stored = nullptr;
        if (FAILED(vyxcfgutil_cfgobjGetParentCfgNode(&stored, target)))
            return E_FAIL;
        CfgLink targetPath{};
        CfgLink draggedPath{};
        targetPath.hdr.objType = draggedPath.hdr.objType = vyxDmObjTypeCfgLink;
        vyxcfgutil_cfgobjBuildCfgLinkPath(&targetPath, stored);
        vyxcfgutil_cfgobjBuildCfgLinkPath(&draggedPath, dragged);
        // The count test protects the read of the dragged path's last element further down.
        if (draggedPath.lNodeCount < 1 || FAILED(vyxcfgutil_verifyCorrectDestType(&targetPath, objectType)))
            return E_FAIL;
        const LONG holderType = targetPath.aNodes[targetPath.lNodeCount - 1].objType;
        // Climbs to the node whose object type matches the end of the target path, as the new link
        // appears under it. If none matches, reload ends null and no refresh is made.
        CfgNode* reload = stored;
        while (reload && objectTypeOf(reload) != holderType)
            reload = reload->parent.get();
        // Leaves room for one more element: a target path of 2 nodes takes the dragged object at
        // index 2 and becomes 3 long.
        if (targetPath.lNodeCount >= kCfgLinkMaxNodes)
            return E_FAIL;
        targetPath.aNodes[targetPath.lNodeCount++] = draggedPath.aNodes[draggedPath.lNodeCount - 1];
        const HRESULT hr = vyxcfgutil_cfgobjProcessCfgLinkCmd(&targetPath, &draggedPath, to, window,
                                                              kCfgLinkAddWithLinks);
        if (refresh == 1 && reload)
            vyxcfgutil_cfgobjRefreshNodeInTree(0, reload, childNodeType, 0, tree);
        return hr;
    }
    if (FAILED(vyxcfgutil_cfgobjVerifyAdminRights(target, kScopeLibraryAdmin, {}, 0)))
        return S_OK;
    ObjectPtr object = newObject(libraryType(from), objectType);
    if (!object)
        return E_OUTOFMEMORY;
    // Type and name are all that is filled in here to identify the object to replicate.
    std::memcpy(object->hdr.achName, dragged->header.achName, sizeof object->hdr.achName);
    const HRESULT hr = vyxcfgutil_cfgobjReplicate(object.get(), to, from, ask, noMark, overwrite, links,
                                                  usersAndGroups, 1, window);
    if (refresh == 1) {
        // The refresh starts from the enclosing library node, not the drop target, and asks to
        // keep the selection, unlike the link case.
        CfgNode* libraryNode = target;
        while (libraryNode && libraryNode->nodeType != kCfgNodeLibrary)
            libraryNode = libraryNode->parent.get();
        if (libraryNode)
            vyxcfgutil_cfgobjRefreshNodeInTree(0, libraryNode, childNodeType, 1, tree);
    }
    return hr;
}

LONG vyxcfgutil_cfgobjHandlePublishCfgDelete(plat::HWND tree, CfgNode* node, LONG* confirmAgain)
{
    // This lookup also guards the read of node->header below, because a null node yields no
    // library.
    ClientLib* lib = libraryOf(node);
    if (!lib)
        return 0;
    ObjectPtr publish = newObject(libraryType(lib), vyxDmObjTypePublishCfg);
    if (!publish)
        return 0;
    std::memcpy(publish->hdr.achName, node->header.achName, sizeof publish->hdr.achName);
    if (FAILED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(publish.get(), lib, treeWindowOf(tree), 0)))
        return 0;
    // The configuration is read first so that one the library no longer
    // holds is told, not confirmed. It leaves no file behind to delete: its
    // file form is written only where its caller names (or as a timed
    // name), and that caller removes it.
    if (!vyxcfgutil_cfgobjHandleGenericDelete(tree, node, vyxDmObjTypePublishCfg, confirmAgain, 0, 0))
        return 1;
    return 0;
}
