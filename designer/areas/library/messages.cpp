// designer/areas/library/messages.cpp — a library's error and status
// message settings in the designer's tree: the messages folder with its two
// folders, one node per settings object, the two editors in their modes,
// deleting a folder's objects and dropping them into another library.

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/editorsupport.h"
#include "designer/areas/library/msgdlgs.h"
#include "designer/areas/library/namedtextdlg.h"

#include "core/objects/records/cfgrecords.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

namespace cfglb {
namespace {

// The same kind value lists a folder's objects, picks the editor's record and goes along with a
// drop, so a kind must agree with its row in kMsFolders.
constexpr LONG kMsKindError = vyxDmObjTypeErrorMsgCfg;     // 65
constexpr LONG kMsKindStatus = vyxDmObjTypeStatusMsgCfg;   // 66
constexpr LONG kMsKindAdminEnvironment = 69;

// One row ties together a folder's node type, the node type of the objects in it, their object
// kind and the caption: a string id with the English text as fallback.
struct MessageFolder {
    SHORT folder;
    SHORT object;
    LONG kind;
    UINT nameId;
    const char* fallback;
};
// The row order counts: messagesExpand adds the folders in it and messagesDrop drops them in it.
constexpr MessageFolder kMsFolders[] = {
    {kNodeErrorMsgFolder, kNodeErrorMsg, kMsKindError, 20111, "Error Messages"},
    {kNodeStatusMsgFolder, kNodeStatusMsg, kMsKindStatus, 20112, "Status Messages"},
};

// Matches a folder and its objects alike, so a caller that must tell them apart compares the node
// type with f->folder afterwards. The messages folder has no row here, which is why isMessageNode
// tests for it separately.
const MessageFolder* folderOf(SHORT nodeType)
{
    for (const MessageFolder& f : kMsFolders)
        if (f.folder == nodeType || f.object == nodeType)
            return &f;
    return nullptr;
}

// Builds a folder node with no children yet but hasChildren set; messagesExpand supplies the
// children when the node is expanded. The object kind and the editable flag stay 0 unless the
// caller sets them.
CfgNode messageNode(SHORT type, const std::string& name)
{
    CfgNode node{};
    node.nodeType = type;
    node.image = 11;
    node.openImage = 12;
    node.draggable = 1;
    node.hasChildren = 1;
    node.refreshAnchor = 1;
    vyxutil_utlSafeStrcpy(node.header.achName, sizeof node.header.achName, name.c_str());
    return node;
}

// Rights on the two folders: where no configuration object stands above
// them, or the nearest is an administration environment.
bool folderRights(CfgNode* node)
{
    CfgNode* above = nullptr;
    if (FAILED(vyxcfgutil_cfgobjGetParentCfgNode(&above, node)) || !above)
        return true;
    // The result of the lookup is not checked. A lookup that writes nothing leaves 0, which
    // differs from 69, so the folders are then not editable.
    LONG kind = 0;
    vyxcfgutil_cfgobjGetDmObjectTypeFromCfgObjType(&kind, above->nodeType);
    return kind == kMsKindAdminEnvironment;
}

void listMessages(CfgNode* folder)
{
    const MessageFolder* f = folderOf(folder->nodeType);
    if (!f)
        return;
    // This node is the pattern handed to listFolderObjects for the folder's objects. The
    // function's signature must stay as it is, because listedCopy and familyCommand take it as a
    // callback.
    CfgNode node{};
    node.nodeType = f->object;
    node.image = 15;
    node.openImage = 16;
    node.header.objType = f->kind;
    node.stored = 1;
    node.draggable = 1;
    listFolderObjects(folder, node, f->kind, f->kind, true);
}

int runErrorMsgEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner)
{
    // The record is declared before the dialog and so outlives it, which matters because the
    // dialog works on the record through a pointer.
    EditedRecord record(lib, node, kMsKindError, mode);
    if (!record)
        return 0;
    ErrorMsgDialog dialog(lib, record.as<ErrorMsgCfg>(), mode, record.oldName());
    dialog.doModal(owner);
    // The result is 1 only when an object was stored in a mode other than modify. A modified
    // object gives 0 even after a successful save.
    return mode != kModeModify && dialog.stored() ? 1 : 0;
}

// Has the same signature and result rule as runErrorMsgEditor, so messagesCommand can pass either
// one to familyCommand.
int runStatusMsgEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner)
{
    EditedRecord record(lib, node, kMsKindStatus, mode);
    if (!record)
        return 0;
    NamedTextDialog dialog(statusMessageSpec(), lib, record.as<DmObj>(), mode, record.oldName());
    dialog.doModal(owner);
    return mode != kModeModify && dialog.stored() ? 1 : 0;
}

// Every object of one folder dropped in turn, the answers shared; the first
// non-zero result stops the walk and is returned.
HRESULT dropFolder(CVyxCfgTreeCtrl* tree, CfgNode* folder, CfgNode* target, const MessageFolder& f, LONG* answers)
{
    // Works on a listed copy, so the drop does not depend on the folder having been expanded in
    // the tree. The copy must be freed on every way out, which is why a failure ends the loop
    // instead of returning.
    CfgNode copy = listedCopy(folder, listMessages);
    HRESULT hr = 0;
    // The fourth argument marks the last object: with three children the calls pass 0, 0 and 1. An
    // empty folder makes no call and returns 0, so messagesDrop goes on to the next folder.
    for (DWORD i = 0; i < copy.childCount && hr == 0; ++i)
        hr = vyxcfgutil_cfgobjGenericHandleDrop(tree ? tree->tree : plat::HWND{}, vyxcfgNodeChild(&copy, i), target,
                                                i + 1 == copy.childCount ? 1 : 0, &answers[0], &answers[1],
                                                &answers[2], &answers[3], &answers[4], f.kind, f.folder);
    vyxcfgutil_cfgobjFree(&copy);
    return hr;
}

} // namespace

bool isMessageNode(SHORT nodeType) { return nodeType == kNodeMessagesFolder || folderOf(nodeType) != nullptr; }

void messagesExpand(CfgNode* node)
{
    // Each call adds one level: the messages folder under an area, the two kind folders under
    // that, then the objects. A node of a single object matches no branch and gets nothing.
    if (node->nodeType == kNodeLibraryArea || node->nodeType == kNodeAdminArea) {
        const CfgNode folder = messageNode(kNodeMessagesFolder, editorString(20110, "Messages"));
        vyxcfgutil_cfgobjAddToList(&folder, node);
    } else if (node->nodeType == kNodeMessagesFolder) {
        // Asked once, since both folders go under the same node.
        const bool rights = folderRights(node);
        for (const MessageFolder& f : kMsFolders) {
            CfgNode folder = messageNode(f.folder, editorString(f.nameId, f.fallback));
            folder.header.objType = f.kind;
            folder.editable = rights ? 1 : 0;
            vyxcfgutil_cfgobjAddToList(&folder, node);
        }
    } else if (const MessageFolder* f = folderOf(node->nodeType); f && f->folder == node->nodeType) {
        listMessages(node);
    }
}

int messagesCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    const MessageFolder* f = folderOf(node->nodeType);
    // Reached for the messages folder itself, which has no kind and no editor; About is the one
    // command it answers.
    if (!f) {
        if (command == kAreaCmdAbout)
            vyxutilcfg_cmdAbout();
        return 0;
    }
    return familyCommand(tree, node, command, f->folder == node->nodeType,
                         f->kind == kMsKindError ? runErrorMsgEditor : runStatusMsgEditor, f->kind, listMessages);
}

int messagesDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target)
{
    // One array serves both folders, so what the drops of the error messages leave in it carries
    // over to the status messages.
    LONG answers[5] = {1, 0, 0, 0, 0};
    if (dragged->nodeType == kNodeMessagesFolder) {
        // The error message settings first, then the status message settings.
        for (const MessageFolder& f : kMsFolders) {
            CfgNode folder = *dragged;   // the same place in the tree, as the folder of one kind
            folder.nodeType = f.folder;
            // The struct copy still refers to the dragged node's children. They are detached here
            // so that dropFolder lists the objects of this kind instead.
            folder.childCount = 0;
            folder.children = {};
            if (dropFolder(tree, &folder, target, f, answers) != 0)
                break;
        }
        return 0;
    }
    const MessageFolder* f = folderOf(dragged->nodeType);
    if (!f)
        return 0;
    // A single object is its own last one, hence the 1, and has no answers to share, hence the
    // null pointers. Its drop result is returned, while folder drops return 0 whatever happened.
    if (f->object == dragged->nodeType)
        return vyxcfgutil_cfgobjGenericHandleDrop(tree ? tree->tree : plat::HWND{}, dragged, target, 1, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, f->kind, f->folder);
    dropFolder(tree, dragged, target, *f, answers);
    return 0;
}

} // namespace cfglb
