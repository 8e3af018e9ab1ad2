// client/commands/linkcmd.cpp — compound-document links by hand (command
// 16): the link manager of one document, the dialog that links several
// documents at once or removes such links of one relation type, and the
// sending of every link change to the library. A document is never linked
// to itself.

#include "client/commands/doccmd.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/records.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

using namespace clcmd;

namespace {

constexpr LONG kLinks = 16;
// The sub-operation travels in the kCmdData1 word of a command 16 record. It also picks the status
// line in vyxcpdocmgrcmd_cmdCpDocMgrProcess, so a new value needs a look at that choice too.
constexpr LONG kAddLinks = 1;
constexpr LONG kRemoveLinks = 2;
constexpr LONG kUpdateLink = 3;
constexpr LONG kListLinks = 5;
constexpr LONG kRecomputeParent = 10;
constexpr UINT kStatusHeading = 3075;
constexpr UINT kStatusAdd = 3076;
constexpr UINT kStatusUpdate = 3077;
constexpr UINT kStatusRemove = 3078;
constexpr std::size_t kTickField = 864;
// Selection flags for chooseDocuments. The link manager passes both, 0x201, while the dialog for
// several documents passes 0x1 alone.
constexpr LONG kSeveralDocuments = 0x1;
constexpr LONG kActiveLibrary = 0x200;

// Takes out of the list every document equal to one of the given ones.
void removeDocuments(utlVyxList* list, const std::vector<DocId>& gone)
{
    // Compacts the array in place and keeps the order. With A, B, C in the list and B given, C
    // moves to slot 1 and the count becomes 2. An empty list is left as it is, because the loop
    // never touches the array.
    auto* ids = static_cast<DocId*>(list->pArray.get());
    DWORD kept = 0;
    for (DWORD i = 0; i < list->dwNumInList; ++i) {
        const bool drop = std::any_of(gone.begin(), gone.end(), [&](const DocId& g) { return sameDocument(ids[i], g); });
        if (!drop)
            ids[kept++] = ids[i];
    }
    // Only the count shrinks. The block stays with the list, and the caller still has to free it.
    list->dwNumInList = kept;
}

// Sends one link with a sub-operation through the processing of command 16.
HRESULT sendLink(CpDoc& link, LONG subOperation, utlVyxList* docs, HWND window, ClientLib* lib)
{
    // docs may be null when the link record carries all that the library needs, as with an update,
    // a recompute or a nonzero target kind.
    CommandRecord command(libraryType(lib), kLinks);
    HeldLink held(link, libraryType(lib));
    if (!command || !held.get())
        return E_OUTOFMEMORY;
    setWordAt(command.get(), kCmdData1, static_cast<DWORD>(subOperation));
    // The command only borrows the link that held owns. The slot has to be emptied again before
    // the function returns: held is destroyed first, and the command would otherwise be left with
    // a pointer to a freed object.
    command.get()->pCpDoc = plat::Slot<DmObj>::adopt(held.object());
    const HRESULT hr = vyxcpdocmgrcmd_cmdCpDocMgrProcess(docs, command.get(), window, lib);
    command.get()->pCpDoc.release();
    return hr;
}

// The documents the user chooses on the desktop (the library they were
// chosen in is the desktop's business).
void chooseDocuments(utlVyxList* chosen, LONG selection, HWND window)
{
    // The call needs somewhere to put the library, so a zeroed one is made here. Its contents are
    // freed by vyxdmobj_ClientLibFree and its memory by the unique_ptr. Callers judge the choice
    // by the number of documents in the list.
    auto chosenIn = std::make_unique<ClientLib>();
    LONG status = 0;
    vyxdsktpcmd_documentSelectDocuments(chosen, chosenIn.get(), 0, nullptr, nullptr, selection, &status, window,
                                        nullptr);
    vyxdmobj_ClientLibFree(chosenIn.get());
}

// A DocId is read by byte offset, and the offset depends on lLibType. The library type must
// therefore be filled in before this or the version helpers are used.
std::string docNumber(const DocId& id)
{
    return fieldText(&id, id.lLibType == vyxLibTypeBrixomDS ? 472 : 468, 27);
}

std::string docVersion(const DocId& id)
{
    switch (id.lLibType) {
    case vyxLibTypeBrixomDS: return fieldText(&id, 482, 10);
    // This library type keeps the version in two fields, which are joined with a dot: "2" and "1"
    // become "2.1".
    case vyxLibTypeVelcorDoc: return fieldText(&id, 533, 10) + "." + fieldText(&id, 543, 10);
    default: return fieldText(&id, 495, 10);
    }
}

// The reverse of docVersion, using the same offsets. The two have to be changed together, or a
// version would be written where it is not read.
void setDocVersion(DocId& id, const std::string& text)
{
    switch (id.lLibType) {
    case vyxLibTypeBrixomDS: setFieldText(&id, 482, 10, text); break;
    case vyxLibTypeVelcorDoc: {
        // The text is split at the first dot, so "2.1" gives "2" and "1". Without a dot, substr
        // takes the whole text as the first part and the second becomes "0": "3" is stored as "3"
        // and "0".
        const std::size_t dot = text.find('.');
        setFieldText(&id, 533, 10, text.substr(0, dot));
        setFieldText(&id, 543, 10, dot == std::string::npos ? std::string("0") : text.substr(dot + 1));
        break;
    }
    default: setFieldText(&id, 495, 10, text); break;
    }
}

} // namespace

namespace clcmd {

// Builds a link record with default values. parent may be null when the same link is to be sent
// for several parents; sendForEachParent then fills it in before each send.
CpDoc newLink(const DocId* parent, LONG libType)
{
    CpDoc link{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&link), libType, vyxDmObjTypeCpDocLink, nullptr);
    if (parent)
        link.parent = *parent;
    // Target kind 0 means that the children come from a list of chosen documents. With any other
    // value the add commands skip the document choice and send the link without a list.
    setWordAt(&link, kLinkTargetKind, 0);
    setWordAt(&link, kLinkRelationType, 0);
    // Bits 3, 4 and 6 are set, which gives 8 + 16 + 64 = 88.
    setWordAt(&link, kLinkFlags, (1u << 3) | (1u << 4) | (1u << 6));
    setWordAt(&link, kLinkOnlineCount, 5);
    setWordAt(&link, kLinkScope, 0x1);
    return link;
}

} // namespace clcmd

// Wraps the library call in a status display. docIds may be null, as it is for listing and
// updating, but a missing command or library ends in E_FAIL before anything is displayed.
HRESULT vyxcpdocmgrcmd_cmdCpDocMgrProcess(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxcpdocmgrcmd_cmdCpDocMgrProcess");
    if (!cmd || !lib)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    // The same variable goes to every status call from the heading to the close, so that they all
    // work on one display.
    LONG opened = 0;
    vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusSetText, 0, kStatusHeading);
    const LONG subOperation = static_cast<LONG>(wordAt(cmd, kCmdData1));
    // Listing (5) and recomputing the parent (10) have no line of their own. They yield 0 and show
    // the heading alone.
    const UINT line = subOperation == kAddLinks      ? kStatusAdd
                      : subOperation == kUpdateLink  ? kStatusUpdate
                      : subOperation == kRemoveLinks ? kStatusRemove
                                                     : 0;
    if (line)
        vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, line);
    // The result is held back until the status display is closed, so a failed command closes it as
    // well.
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(docIds, cmd, nullptr, 1, window, lib);
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    return hr;
}

// The buffer must have room for 100 bytes, since that size is passed on without knowing the real
// one. A null buffer is ignored.
void vyxcpdoccmd_relTypeGetName(char* name, LONG type)
{
    if (name)
        vyxutil_utlSafeStrcpy(name, 100, relationTypeName(type).c_str());
}

HRESULT vyxcpdoccmd_cmdCpDocManager(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd, HWND parent,
                                    ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxcpdoccmd_cmdCpDocManager");
    if (!lib || !cmd || !docIds || docIds->dwNumInList == 0 || !docIds->pArray.get())
        return E_FAIL;
    const HWND window = ownerOr(parent);
    // Stays S_OK for the interactive case, because the dialogs do not hand back the results of
    // what they sent. Only the direct call can change it.
    HRESULT result = S_OK;
    const std::string menu = fieldText(cmd, kCmdContextMenu, 72);
    if (isInteractive(cmd)) {
        if (docIds->dwNumInList == 1) {
            CpDocManagerDialog dialog(*static_cast<const DocId*>(docIds->pArray.get()), cmd, lib);
            dialog.contextMenu = menu;
            dialog.doModal(window);
        } else {
            CpDocMultiDialog dialog(docIds, cmd, lib);
            dialog.contextMenu = menu;
            dialog.doModal(window);
        }
    } else {
        result = vyxcpdocmgrcmd_cmdCpDocMgrProcess(docIds, cmd, window, lib);
    }
    // Every given document is added for refreshing, whatever the result was and even if the user
    // closed the dialog without a change.
    if (refresh) {
        for (DWORD i = 0; i < docIds->dwNumInList; ++i)
            vyxdmobj_DocIdListAddObject(refresh, static_cast<const DocId*>(docIds->pArray.get()) + i);
    }
    return result;
}

// ---- The link manager -----------------------------------------------------------------------

namespace {

const plat::DialogTemplate& managerTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate tpl{
        kCpDocManagerDialog,
        "Compound-document links",
        {
            {3040, ControlKind::kStatic, "Document:"},
            {cpdocmgr::kNumber, ControlKind::kEdit, "", plat::style::kReadOnly},
            {3042, ControlKind::kStatic, "Version:"},
            {cpdocmgr::kVersion, ControlKind::kCombo},
            {3002, ControlKind::kStatic, "Direction:"},
            {cpdocmgr::kDirection, ControlKind::kCombo},
            {3004, ControlKind::kStatic, "Depth:"},
            {cpdocmgr::kDepth, ControlKind::kCombo},
            {cpdocmgr::kList, ControlKind::kListView, "", plat::style::kMultiSelect},
            {cpdocmgr::kListLinks, ControlKind::kButton, "List"},
            {cpdocmgr::kAdd, ControlKind::kButton, "Add..."},
            {cpdocmgr::kDelete, ControlKind::kButton, "Delete"},
            {cpdocmgr::kEdit, ControlKind::kButton, "Properties..."},
            {cpdocmgr::kReport, ControlKind::kButton, "Report..."},
            {cpdocmgr::kClose, ControlKind::kButton, "Close", plat::style::kDefaultButton},
        }};
    return tpl;
}

// The nodes of a tree below the root, depth first.
void flatten(const CpDoc& node, std::vector<CpDoc>& out, int depth)
{
    // Bounds the recursion so that a very deep tree cannot exhaust the stack. The root's children
    // are handled at depth 0, so up to 65 levels are returned.
    if (depth > 64)
        return;
    const DWORD count = vyxutil_utlVyxListHeldCount(&node.children, sizeof(CpDoc));
    for (DWORD i = 0; i < count; ++i) {
        const auto& child = *static_cast<const CpDoc*>(vyxutil_utlVyxListItem(&node.children, i, sizeof(CpDoc)));
        CpDoc flat = child;
        // The copy must not keep the child list, which belongs to the tree. The tree is freed when
        // listLinks ends, while the copies live on in links_.
        std::memset(static_cast<void*>(&flat.children), 0, sizeof flat.children);
        // A node is added before its own children: if A has the child A1 and is followed by B, the
        // result is A, A1, B.
        out.push_back(flat);
        flatten(child, out, depth + 1);
    }
}

} // namespace

namespace clcmd {

CpDocManagerDialog::CpDocManagerDialog(const DocId& doc, DmCmd* cmd, ClientLib* lib)
    : Dialog(managerTemplate(), resources()), doc_(doc), cmd_(cmd), lib_(lib)
{
}

CpDocManagerDialog::~CpDocManagerDialog() = default;

LONG CpDocManagerDialog::direction() const
{
    // The item data is 0 for children and 1 for parents. A negative selection is raised to 0 and
    // so reads as the first entry.
    const plat::Control* combo = control(cpdocmgr::kDirection);
    return static_cast<LONG>(combo->itemData(std::max(0, combo->selection())));
}

std::vector<int> CpDocManagerDialog::selectedRows() const
{
    return control(cpdocmgr::kList)->selectedItems();
}

bool CpDocManagerDialog::onInitDialog()
{
    centerOn(owner());
    setItemText(cpdocmgr::kNumber, docNumber(doc_));
    // The combo gets the version of the given document as its one entry. addLinks reads its text
    // back as the version of the parent.
    control(cpdocmgr::kVersion)->addItem(docVersion(doc_));
    control(cpdocmgr::kVersion)->setSelection(0);
    plat::Control* directionCombo = control(cpdocmgr::kDirection);
    directionCombo->addItem(rscTextOr(3050, "Children"), 0);
    directionCombo->addItem(rscTextOr(3051, "Parents"), 1);
    // The direction must be selected before fillDepth and enableButtons run, since both ask for
    // it. The link list itself stays empty until the user presses the List button.
    directionCombo->setSelection(0);
    fillDepth();
    plat::Control* list = control(cpdocmgr::kList);
    list->addColumn("Document");
    list->addColumn("Version");
    list->addColumn("File name");
    list->addColumn("Relation");
    enableButtons();
    return true;
}

void CpDocManagerDialog::fillDepth()
{
    plat::Control* depth = control(cpdocmgr::kDepth);
    // Clearing first keeps entries from piling up each time the direction changes. The item data
    // is the depth sent to the library: 1 for one level, 0 for all levels, which is offered for
    // children alone.
    depth->clearItems();
    depth->addItem(rscTextOr(3052, "One level"), 1);
    if (direction() == 0)
        depth->addItem(rscTextOr(3053, "All levels"), 0);
    depth->setSelection(0);
}

void CpDocManagerDialog::enableButtons()
{
    const bool children = direction() == 0;
    const bool checkedOut = (doc_.dwRowFlags & 0x1) != 0;
    const std::vector<int> rows = selectedRows();
    // A listing over all levels also holds links whose parent is some document further down.
    // Delete needs at least one selected link that hangs directly on this document; deleteLinks
    // leaves out the others.
    const bool ownSelected = std::any_of(rows.begin(), rows.end(), [&](int row) {
        return row >= 0 && row < static_cast<int>(links_.size()) && sameDocument(links_[row].parent, doc_);
    });
    enableControl(cpdocmgr::kAdd, children && !checkedOut);
    enableControl(cpdocmgr::kDelete, children && !checkedOut && ownSelected);
    enableControl(cpdocmgr::kEdit, !rows.empty());
    enableControl(cpdocmgr::kReport, !links_.empty());
}

void CpDocManagerDialog::onEvent(const plat::ControlEvent& event)
{
    // A new direction does not list again, so the old rows stay until the next listing. That is
    // why enableButtons and editLinks test the parent of a row as well as the direction.
    if (event.controlId == cpdocmgr::kDirection && event.kind == plat::ControlEvent::kSelectionChanged) {
        fillDepth();
        enableButtons();
    }
    if (event.controlId == cpdocmgr::kList && event.kind == plat::ControlEvent::kSelectionChanged)
        enableButtons();
    Dialog::onEvent(event);
}

void CpDocManagerDialog::onCommand(UINT id)
{
    switch (static_cast<int>(id)) {
    case cpdocmgr::kListLinks: listLinks(); break;
    case cpdocmgr::kAdd: addLinks(); break;
    case cpdocmgr::kDelete: deleteLinks(); break;
    case cpdocmgr::kEdit: editLinks(); break;
    // The report command prints or exports the list.
    case cpdocmgr::kReport: vyxreportcmd_cmdReport(controlHandle(cpdocmgr::kList), 0, handle(), lib_); break;
    case cpdocmgr::kClose: endDialog(plat::IDOK); break;
    default: Dialog::onCommand(id); break;
    }
}

void CpDocManagerDialog::listLinks()
{
    plat::Control* list = control(cpdocmgr::kList);
    // The list and links_ are emptied together because a row number serves as the index into
    // links_.
    list->clearItems();
    links_.clear();
    const LONG type = libraryType(lib_);
    const bool children = direction() == 0;
    CpDoc start{};
    (children ? start.parent : start.child) = doc_;
    HeldLink root(start, type);
    CommandBlock filter;
    CommandRecord command(type, kLinks);
    if (!root.get() || !filter.get() || !command)
        return;
    // Words 0 and 8 are set opposite to each other: 0 and 1 for children, 1 and 0 for parents.
    setWordAt(filter.get(), 0, children ? 0 : 1);
    setWordAt(filter.get(), 8, children ? 1 : 0);
    setWordAt(filter.get(), 288, 16);
    setWordAt(filter.get(), 292, 0x1);
    const plat::Control* depth = control(cpdocmgr::kDepth);
    setWordAt(filter.get(), 296, depth->itemData(std::max(0, depth->selection())) & 0x3);
    setWordAt(command.get(), kCmdData1, kListLinks);
    // Both slots borrow from root and filter, which remain the owners. Both must be released after
    // the call, as in sendLink.
    command.get()->pCpDoc = plat::Slot<DmObj>::adopt(root.object());
    command.get()->pBlock = plat::Slot<BYTE>::adopt(filter.get());
    // True only if this method activated the library object itself. When deleteLinks has already
    // done so, the object is found in place here and is left for deleteLinks to release.
    const bool activated =
        !lib_->pIVyxDmsLibrary.get() && vyxlibmg_libraryObjectActivate(lib_, 1, handle()) == S_OK;
    vyxcpdocmgrcmd_cmdCpDocMgrProcess(nullptr, command.get(), handle(), lib_);
    command.get()->pCpDoc.release();
    command.get()->pBlock.release();
    if (activated)
        vyxlibmg_libraryObjectRelease(lib_);

    std::vector<CpDoc> nodes;
    // The links found come back as a tree below the record that was sent, so root has to stay
    // alive until the tree has been copied out.
    flatten(*root.get(), nodes, 0);
    for (const CpDoc& node : nodes) {
        // Shows the far end of each link, the child or the parent depending on the direction.
        const DocId& shown = children ? node.child : node.parent;
        const int row = list->addItem(docNumber(shown));
        list->setItemText(row, 1, docVersion(shown));
        list->setItemText(row, 2, shown.achFileName);
        list->setItemText(row, 3, relationTypeName(static_cast<LONG>(wordAt(&node, kLinkRelationType))));
        // Added in step with the list row, so links_[row] is the link shown in that row. Sorting
        // or filtering one without the other would make Delete and Properties act on the wrong
        // link.
        links_.push_back(node);
    }
    enableButtons();
}

void CpDocManagerDialog::addLinks()
{
    const LONG type = libraryType(lib_);
    LinkPropertiesDialog dialog(lib_, LinkPropertiesDialog::kNew);
    dialog.link = newLink(&doc_, type);
    // newLink has copied the version from doc_; the text in the combo replaces it before the
    // dialog opens.
    setDocVersion(dialog.link.parent, itemText(cpdocmgr::kVersion));
    if (dialog.doModal(handle()) != plat::IDOK)
        return;
    CpDoc link = dialog.link;
    if (wordAt(&link, kLinkTargetKind) != 0) {
        sendLink(link, kAddLinks, nullptr, handle(), lib_);
    } else {
        utlVyxList chosen{};
        chooseDocuments(&chosen, kSeveralDocuments | kActiveLibrary, handle());
        removeDocuments(&chosen, {doc_});   // never a link to itself
        // Remembered before the list is freed, because its count is not to be relied on
        // afterwards. If nothing remains once the document itself is taken out, no link is sent
        // and the list is not read again.
        const bool any = chosen.dwNumInList > 0;
        if (any)
            sendLink(link, kAddLinks, &chosen, handle(), lib_);
        vyxdmobj_DocIdListFree(&chosen);
        if (!any)
            return;
    }
    listLinks();
}

void CpDocManagerDialog::deleteLinks()
{
    utlVyxList objects{};
    vyxdmobj_ObjectListCreate(&objects, 0);
    for (int row : selectedRows()) {
        // The selection may include links of deeper levels, which belong to other parents. They
        // are skipped without a message.
        if (row >= 0 && row < static_cast<int>(links_.size()) && sameDocument(links_[row].parent, doc_))
            vyxdmobj_ObjectListAddObject(&objects, reinterpret_cast<const DmObj*>(&links_[row]));
    }
    if (objects.dwNumInList == 0) {
        vyxdmobj_ObjectListFree(&objects);
        return;
    }
    LONG opened = 0;
    vyxdmmsg_dialogsStatusMsgDisplay(handle(), &opened, resources(), kVyxStatusAddLine, 0, kStatusRemove);
    // Activated once around the deletion, the recompute and the new listing, so the library object
    // stays in place for all three.
    const bool activated =
        !lib_->pIVyxDmsLibrary.get() && vyxlibmg_libraryObjectActivate(lib_, 1, handle()) == S_OK;
    DmObj* command = nullptr;
    if (vyxdmobj_ObjectAllocInitialize(&command, libraryType(lib_), vyxDmObjTypeCfgCmd, nullptr) == S_OK) {
        setWordAt(command, kCfgCmdOperation, 9);
        vyxlbcmd_cmdProcessObjListCfgCmd(&objects, reinterpret_cast<CfgCmd*>(command), handle(), lib_);
        vyxdmobj_ObjectAllocFree(&command);
    }
    // Must follow the deletion, so that the parent is worked out from the links that remain. The
    // record carries just the parent and the default values.
    CpDoc recompute = newLink(&doc_, libraryType(lib_));
    sendLink(recompute, kRecomputeParent, nullptr, handle(), lib_);
    vyxdmobj_ObjectListFree(&objects);
    listLinks();
    if (activated)
        vyxlibmg_libraryObjectRelease(lib_);
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
}

// Opens one properties dialog after another for the selected rows. Cancelling ends the loop, as
// does a row that can only be read, but updates already sent stay in effect.
void CpDocManagerDialog::editLinks()
{
    bool sent = false;
    const bool children = direction() == 0;
    for (int row : selectedRows()) {
        if (row < 0 || row >= static_cast<int>(links_.size()))
            continue;
        CpDoc& node = links_[static_cast<std::size_t>(row)];
        const bool editable = children && sameDocument(node.parent, doc_);
        LinkPropertiesDialog dialog(lib_, editable ? LinkPropertiesDialog::kExisting : LinkPropertiesDialog::kReadOnly);
        dialog.link = node;
        std::memset(static_cast<void*>(&dialog.link.children), 0, sizeof dialog.link.children);
        vyxutil_utlSafeStrcpy(dialog.link.parent.achFileName, sizeof dialog.link.parent.achFileName,
                              doc_.achFileName);
        if (dialog.doModal(handle()) != plat::IDOK || !editable)
            break;
        // The edited link is written back to its row and sent from there.
        node = dialog.link;
        sendLink(node, kUpdateLink, nullptr, handle(), lib_);
        sent = true;
    }
    if (sent)
        listLinks();
}

// ---- Several documents ----------------------------------------------------------------------

namespace {

const plat::DialogTemplate& multiTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate tpl{
        kCpDocMultiDialog,
        "Link documents",
        {
            {cpdocmulti::kList, ControlKind::kListView, "", plat::style::kMultiSelect},
            {cpdocmulti::kAdd, ControlKind::kButton, "Add links..."},
            {cpdocmulti::kRemove, ControlKind::kButton, "Remove links..."},
            {plat::IDCANCEL, ControlKind::kButton, "Close"},
        }};
    return tpl;
}

const plat::DialogTemplate& relTypeTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate tpl{
        kRelTypeDialog,
        "Relation type",
        {
            {3602, ControlKind::kStatic, "Relation type:"},
            {reltype::kCombo, ControlKind::kCombo},
            {reltype::kOk, ControlKind::kButton, "OK", plat::style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

} // namespace

// The list is kept as a pointer and not copied, so it has to outlive the dialog.
CpDocMultiDialog::CpDocMultiDialog(utlVyxList* docs, DmCmd* cmd, ClientLib* lib)
    : Dialog(multiTemplate(), resources()), docs_(docs), cmd_(cmd), lib_(lib)
{
}

bool CpDocMultiDialog::onInitDialog()
{
    centerOn(owner());
    plat::Control* list = control(cpdocmulti::kList);
    list->addColumn("Document");
    list->addColumn("Version");
    list->addColumn("File name");
    // The rows are for display. The commands run over all of docs_, whichever rows are selected.
    for (DWORD i = 0; i < docs_->dwNumInList; ++i) {
        const DocId& doc = static_cast<const DocId*>(docs_->pArray.get())[i];
        const int row = list->addItem(docNumber(doc));
        list->setItemText(row, 1, docVersion(doc));
        list->setItemText(row, 2, doc.achFileName);
    }
    return true;
}

void CpDocMultiDialog::onCommand(UINT id)
{
    switch (static_cast<int>(id)) {
    case cpdocmulti::kAdd: addLinks(); break;
    case cpdocmulti::kRemove: removeLinks(); break;
    default: Dialog::onCommand(id); break;
    }
}

void CpDocMultiDialog::sendForEachParent(CpDoc& link, LONG subOperation, utlVyxList* chosen)
{
    SHORT cancelled = 0;
    // Registers the address of a local variable as the cancel flag. It has to be withdrawn before
    // the method returns, which is why the loop is left with break and not with return.
    vyxdmmsg_dialogsStatusMsgSetCancelOption(&cancelled, 1);
    std::vector<DocId> parents;
    for (DWORD i = 0; i < docs_->dwNumInList; ++i) {
        // Lets waiting messages through, so that a press on Cancel can reach the flag. It is
        // tested between parents: links already sent remain, and the parents still to come are
        // left out.
        vyxutil_utlPeekMessage();
        if (cancelled == 1)
            break;
        const DocId& parent = static_cast<const DocId*>(docs_->pArray.get())[i];
        link.parent = parent;
        if (wordAt(&link, kLinkTargetKind) != 0) {
            // Reset before each send so that every parent starts from the same value.
            setWordAt(&link, kTickField, 0);
            sendLink(link, subOperation, nullptr, handle(), lib_);
            continue;
        }
        // A parent is never its own child, nor a child of a later parent.
        parents.push_back(parent);
        // The chosen list shrinks for good from round to round. With parents A and B and A, B, C
        // chosen, A is sent with B and C, then B with C alone. Adding links this way cannot make A
        // and B children of each other.
        removeDocuments(chosen, parents);
        if (chosen->dwNumInList > 0)
            sendLink(link, subOperation, chosen, handle(), lib_);
    }
    vyxdmmsg_dialogsStatusMsgSetCancelOption(nullptr, 0);
}

void CpDocMultiDialog::addLinks()
{
    LinkPropertiesDialog dialog(lib_, LinkPropertiesDialog::kNew);
    // No parent is given yet, so the properties dialog works on a link that holds for all the
    // documents.
    dialog.link = newLink(nullptr, libraryType(lib_));
    if (dialog.doModal(handle()) != plat::IDOK)
        return;
    CpDoc link = dialog.link;
    // Stays empty if the link has a target kind of its own. sendForEachParent does not look at the
    // list in that case, and freeing it is still correct.
    utlVyxList chosen{};
    if (wordAt(&link, kLinkTargetKind) == 0) {
        chooseDocuments(&chosen, kSeveralDocuments, handle());
        if (chosen.dwNumInList == 0) {
            vyxdmobj_DocIdListFree(&chosen);
            return;
        }
    }
    sendForEachParent(link, kAddLinks, &chosen);
    vyxdmobj_DocIdListFree(&chosen);
}

void CpDocMultiDialog::removeLinks()
{
    utlVyxList chosen{};
    chooseDocuments(&chosen, kSeveralDocuments, handle());
    // The relation type is asked for only after documents have been chosen. Every way out passes
    // the free call at the end.
    if (chosen.dwNumInList > 0) {
        RelationTypeDialog types;
        if (types.doModal(handle()) == plat::IDOK) {
            // newLink leaves the target kind at 0, so sendForEachParent works with the chosen list
            // here.
            CpDoc link = newLink(nullptr, libraryType(lib_));
            setWordAt(&link, kLinkRelationType, static_cast<DWORD>(types.type));
            sendForEachParent(link, kRemoveLinks, &chosen);
        }
    }
    vyxdmobj_DocIdListFree(&chosen);
}

// ---- The relation type ----------------------------------------------------------------------------

RelationTypeDialog::RelationTypeDialog() : Dialog(relTypeTemplate(), resources()) {}

bool RelationTypeDialog::onInitDialog()
{
    plat::Control* combo = control(reltype::kCombo);
    // The type numbers have gaps, so each is stored as item data and not taken from the row: row 6
    // stands for type 10 and row 7 for type 21.
    for (LONG t : {0, 1, 2, 3, 4, 5, 10, 21})
        combo->addItem(relationTypeName(t), static_cast<DWORD>(t));
    combo->setSelection(0);
    return true;
}

void RelationTypeDialog::onCommand(UINT id)
{
    if (id == static_cast<UINT>(reltype::kOk)) {
        const plat::Control* combo = control(reltype::kCombo);
        // The type is stored before the dialog ends, since removeLinks reads it as soon as doModal
        // returns IDOK. On Cancel it is left unchanged and not read.
        type = static_cast<LONG>(combo->itemData(std::max(0, combo->selection())));
        endDialog(plat::IDOK);
        return;
    }
    Dialog::onCommand(id);
}

} // namespace clcmd
