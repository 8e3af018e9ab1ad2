// client/messages/msgdlg.cpp — the message window (dialog 15308) in its four
// modes, over the control's contact lists, received messages and pending
// document references, and the send report (dialog 15313).

#include "client/messages/msgdlg.h"
#include "client/messages/msgvw.h"

#include "client/commands/vyxclcmd.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "interfaces/clcmdexports.h"
#include "platform/bstr.h"
#include "platform/shellicon.h"
#include "platform/viewservices.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace msgvw {

namespace {

using plat::ControlKind;
namespace style = plat::style;

// Gives the module that the three Dialog constructors and loadBitmap take their resources from;
// the texts go through windowText instead.
plat::ModuleHandle windowResources() noexcept
{
    return vyxutil_utilGetLanguageDllHandle("QanRscs");
}

// Texts of the window.
constexpr UINT kTitleForward = 15324, kOkForward = 15325;
constexpr UINT kTitleNew = 15326, kOkNew = 15327;
constexpr UINT kTitleView = 15320, kTitleReply = 15322, kOkReply = 15323;
constexpr UINT kViewLabel = 15319;
constexpr UINT kHeaderForward = 15305, kHeaderReply = 15306, kHeaderAt = 15307, kHeaderEnd = 15308;
// The first of four consecutive texts, 15309 to 15312, which onInitDialog adds in order so that
// the combo's selection 0 to 3 is itself the priority.
constexpr UINT kFirstPriority = 15309;
constexpr UINT kNoDocuments = 15313, kWithDocuments = 15314;
constexpr UINT kColumnTitle = 15315, kColumnFile = 15316;
constexpr UINT kNoComponent = 15321;
constexpr UINT kFirstComponentText = 15343;   // components 1 to 6
constexpr UINT kAskRemoveDocuments = 15332;
constexpr UINT kDefaultCode = 15334;
constexpr UINT kReportGroup = 15358, kReportRecipient = 15357, kReportOutcome = 15359;
constexpr UINT kFirstOutcome = 15460;   // states 0 to 4, then any other

// The recipients tree's pictures, in the order of the image list.
constexpr UINT kRecipientBitmaps[] = {15322, 15321, 15319, 15320, 15317, 15318, 15324, 15325, 15326};
// Each value is the position of a picture in kRecipientBitmaps, so the two must change together.
// SelectionImage further down lists the same bitmaps in another order: the online picture is 1
// here and 3 there, so the two enums cannot be swapped.
enum RecipientImage { kImgOffline, kImgOnline, kImgAway, kImgBusy, kImgOther, kImgUnused, kImgPublic, kImgGroup, kImgUnlisted };

constexpr int kRecipientsLabel = 15343, kPriorityLabel = 15344, kCodeLabel = 15345;
// Serves both as the limit of the code's edit and as the cut in onOK, so what is sent can't be
// longer than what the edit accepts.
constexpr std::size_t kCodeChars = 32;
constexpr std::size_t kTypedChars = 256;
constexpr int kShrinkMargin = 10;
constexpr const char* kUnlistedRoot = "Unlisted";
constexpr LONG kPickFromDesktop = 0x301;
constexpr LONG kMostFromDesktop = 100;

// The template is a function-local static, built on the first call and kept until the program
// ends, so the reference given to the Dialog base outlives any window made from it.
const plat::DialogTemplate& messageTemplate()
{
    static const plat::DialogTemplate tpl{
        kMessageTemplate,
        "Message",
        {
            {kRecipientsLabel, ControlKind::kStatic, "Recipients:"},
            {kMsgRecipientsTree, ControlKind::kTree},
            {kMsgTypedRecipient, ControlKind::kEdit},
            {kMsgAddRecipient, ControlKind::kButton, "Add"},
            {kMsgChooseRecipients, ControlKind::kButton, "Choose..."},
            {kPriorityLabel, ControlKind::kStatic, "Priority:"},
            {kMsgPriority, ControlKind::kCombo},
            {kCodeLabel, ControlKind::kStatic, "Code:"},
            {kMsgCode, ControlKind::kEdit, {}, style::kNumber},
            {kMsgTextLabel, ControlKind::kStatic, "Message:"},
            {kMsgTime, ControlKind::kStatic, {}},
            {kMsgText, ControlKind::kEdit, {}, style::kMultiline},
            {kMsgDocumentsBox, ControlKind::kCombo},
            {kMsgAddDocuments, ControlKind::kButton, "Add selected"},
            {plat::IDOK, ControlKind::kButton, "Send", style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
            {kMsgDocuments, ControlKind::kListView, {}, style::kMultiSelect},
            {kMsgRemoveDocuments, ControlKind::kButton, "Remove"},
        }};
    return tpl;
}

// Where each control lies: the documents part below the buttons' row, which
// a window without documents leaves out.
struct Place {
    int id, left, top, width, height;
};
// The rightmost controls end at 548 (472 + 76, or 284 + 264), which leaves a margin of 12 within
// the 560.
constexpr int kWidth = 560, kLine = 24;
constexpr Place kPlaces[] = {
    {kRecipientsLabel, 12, 12, 260, 20},
    {kMsgRecipientsTree, 12, 36, 260, 150},
    {kMsgTypedRecipient, 284, 36, 180, kLine},
    {kMsgAddRecipient, 472, 36, 76, kLine},
    {kMsgChooseRecipients, 284, 68, 120, kLine},
    {kPriorityLabel, 284, 106, 70, 20},
    {kMsgPriority, 360, 104, 188, kLine},
    {kCodeLabel, 284, 140, 70, 20},
    {kMsgCode, 360, 138, 100, kLine},
    {kMsgTextLabel, 12, 198, 260, 20},
    {kMsgTime, 284, 198, 264, 20},
    {kMsgText, 12, 222, 536, 140},
    {kMsgDocumentsBox, 12, 374, 236, kLine},
    {kMsgAddDocuments, 256, 374, 120, kLine},
    {plat::IDOK, 388, 374, 76, kLine},
    {plat::IDCANCEL, 472, 374, 76, kLine},
    {kMsgDocuments, 12, 410, 536, 120},
    {kMsgRemoveDocuments, 12, 542, 120, kLine},
};

const plat::DialogTemplate& reportTemplate()
{
    static const plat::DialogTemplate tpl{kSendReportTemplate,
                                          "Send report",
                                          {
                                              {kReportList, ControlKind::kListView},
                                              {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                              {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
                                          }};
    return tpl;
}

std::string windowText(UINT id)
{
    return CMsgVw::ResourceText(id);
}

// Line feeds as the edit shows line ends.
std::string withCrLf(const std::string& in)
{
    // Only a line feed that has no carriage return before it gets one: "a\nb" becomes "a\r\nb",
    // while "a\r\nb" comes out unchanged, so text that has been converted can pass through again.
    // The test i == 0 keeps in[i - 1] from being read before the start of the string.
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\n' && (i == 0 || in[i - 1] != '\r'))
            out += '\r';
        out += in[i];
    }
    return out;
}

// The document's title as its library's profile holds it (the property the
// desktop's list shows as the title); empty when it cannot be read.
std::string libraryTitle(const DocId& id, ClientLib* lib, HWND owner)
{
    DmObj* profile = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&profile, id.lLibType, vyxDmObjTypeDocProfile, nullptr)) || !profile)
        return {};
    // Zeroed so that a failed read below leaves an empty string to return. The size is that of the
    // reference's own title field, so a title that fits here also fits there.
    char title[sizeof DocumentReference::achTitle] = {};
    const char* property = id.lLibType == vyxLibTypeBrixomDS ? "brxName" : "Title";
    // Only S_OK counts; any other result, even another success code, leaves the title empty, and
    // the caller then shows the text for an untitled document. The profile is freed in both cases.
    if (vyxutilcmd_getDocumentData(&id, nullptr, nullptr, profile, nullptr, owner, lib) == S_OK)
        vyxdmobj_DocProfileGetAttrValue(title, sizeof title, property, profile);
    vyxdmobj_ObjectAllocFree(&profile);
    return title;
}

// The calls into the desktop go through this table, so that setDesktopDocuments can put other
// functions in their place. The select function's result and status are not looked at by
// addDesktopDocuments, which goes by the number of ids in the list.
DesktopDocuments g_desktop{
    [](utlVyxList* docIds, ClientLib* lib, HWND owner) {
        LONG status = 0;
        return vyxdsktpcmd_documentSelectDocuments(docIds, lib, kMostFromDesktop, nullptr, nullptr, kPickFromDesktop,
                                                   &status, owner, nullptr);
    },
    [](const VyxPoint* point, utlVyxList* docIds, const ClientLib* lib, HWND owner) {
        vyxDmDocumentRightMouseMenu(point, docIds, lib, owner);
    },
    libraryTitle};

// Maps a contact's status to its picture. Status 1 and any value outside 0 to 4 share the "other"
// picture, so an unknown status still gets a valid image index.
int recipientImage(LONG status)
{
    switch (status) {
    case 0:
        return kImgOffline;
    case 2:
        return kImgOnline;
    case 3:
        return kImgAway;
    case 4:
        return kImgBusy;
    default:
        return kImgOther;
    }
}

} // namespace

DesktopDocuments setDesktopDocuments(DesktopDocuments functions) noexcept
{
    // A null member leaves the present function in place, so no entry of the table ever becomes
    // null and the callers need no check. The previous table is returned whole; passing it back
    // restores all three functions.
    const DesktopDocuments old = g_desktop;
    if (functions.select)
        g_desktop.select = functions.select;
    if (functions.menu)
        g_desktop.menu = functions.menu;
    if (functions.title)
        g_desktop.title = functions.title;
    return old;
}

// ---- The message window ------------------------------------------------------------

CMessageDlg::CMessageDlg(CMsgVw& view, UINT mode) : Dialog(messageTemplate(), windowResources()), view_(view), mode_(mode)
{
    // The dialog lays out its own controls: placeControls, called first in onInitDialog, gives
    // them their positions from kPlaces.
    setPlacesControls(true);
    view_.contacts().resetUnlistedRecipients();
}

CMessageDlg::~CMessageDlg()
{
    // The window goes first, because its tree and list still use the image lists that are
    // destroyed below. The recipient marks live in the view's contacts and not in this dialog, so
    // they must be cleared here or the next message would start with this one's recipients.
    destroy();
    view_.contacts().clearRecipientMarks();
    for (plat::ImageListHandle list : {recipientImages_, fileIcons_})
        if (list)
            plat::destroyImageList(list);
}

// An item's data is a position in treeData_ counted from 1, with 0 kept for items that have none,
// such as the "Unlisted" root. Data 3, for example, reads treeData_[2]. The result is null for a
// root item, for a stale or unknown item and when the tree does not exist.
const CContactEntry* CMessageDlg::treeEntry(plat::TreeItem item) const noexcept
{
    const plat::Control* tree = control(kMsgRecipientsTree);
    const DWORD data = tree && tree->isTreeItem(item) ? tree->treeItemData(item) : 0;
    return data > 0 && data <= treeData_.size() ? treeData_[data - 1].entry : nullptr;
}

const CContactGroup* CMessageDlg::treeGroup(plat::TreeItem item) const noexcept
{
    const plat::Control* tree = control(kMsgRecipientsTree);
    const DWORD data = tree && tree->isTreeItem(item) ? tree->treeItemData(item) : 0;
    // A contact's item also records its group, so the test for a missing entry is what limits this
    // to the group items themselves; for a contact the result is null.
    return data > 0 && data <= treeData_.size() && !treeData_[data - 1].entry ? treeData_[data - 1].group : nullptr;
}

void CMessageDlg::placeControls()
{
    for (const Place& p : kPlaces)
        if (plat::Control* c = control(p.id))
            c->setPlacement({p.left, p.top, p.left + p.width, p.top + p.height});
    plat::Rect r = rect();
    r.width = kWidth;
    // The window first gets its full height, measured from the lowest control: the remove button
    // ends at 542 + 24 = 566, and the margin of 10 makes 576. The placements must be set before
    // this, since the height is read back from them.
    const plat::ControlRect* last = control(kMsgRemoveDocuments)->placement();
    r.height = last->bottom + kShrinkMargin;
    move(r);
}

void CMessageDlg::moveBottomBelow(int controlId)
{
    // Changes only the height, and leaves the controls below the new edge where they are, merely
    // out of sight. The height comes from the control's placement and not from the present size,
    // so repeating the call gives the same result.
    const plat::ControlRect* at = control(controlId)->placement();
    plat::Rect r = rect();
    r.height = at->bottom + kShrinkMargin;
    move(r);
}

void CMessageDlg::shrink()
{
    // The row of buttons ends at 374 + 24 = 398, so the height becomes 408, just above the
    // documents list that starts at 410. shrunk_ tells addDesktopDocuments that the lower part has
    // to be brought back.
    moveBottomBelow(plat::IDOK);
    shrunk_ = true;
}

void CMessageDlg::setDocumentsChoice(bool include)
{
    // The member and the combo must agree, since onOK reads the member and the person sees the
    // combo. The items were added in the order without, with, so the index 1 stands for including
    // documents.
    includeDocs_ = include;
    control(kMsgDocumentsBox)->setSelection(include ? 1 : 0);
}

std::string CMessageDlg::SenderName(const ReceivedMessage& m) const
{
    // Components 1 to 6 have fixed names in the resources, so 1 gives text 15343 and 6 gives
    // 15348. Any other sender is asked of the messenger by component and message id; when there is
    // no messenger, the call fails or no name comes back, the text for an unknown component is
    // used.
    if (m.componentId >= 1 && m.componentId <= 6)
        return windowText(kFirstComponentText + static_cast<UINT>(m.componentId - 1));
    BSTR name = nullptr;
    prly::IVyxMessenger* messenger = view_.messenger();
    if (messenger && SUCCEEDED(messenger->GetOriginatorName(0, m.componentId, m.messageId, &name)) && name) {
        plat::Bstr held(name);
        return plat::bstrToUtf8(held.get());
    }
    return windowText(kNoComponent);
}

std::string CMessageDlg::QuotedText(const ReceivedMessage& m, UINT headerId) const
{
    std::string quoted = "\r\n" + windowText(headerId) + SenderName(m) + windowText(kHeaderAt) + m.time + windowText(kHeaderEnd) + "\r\n" +
                         withCrLf(m.text);
    // The head that fits the field, never cutting a character.
    return cutText(std::move(quoted), kTextChars);
}

int CMessageDlg::fileIcon(const std::string& fileName)
{
    // One icon serves all files with the same extension, taken from the first such file.
    // iconExtensions_[i] names the extension of image i, which holds because both lists grow
    // together, one entry at a time. The comparison respects case, so ".doc" and ".DOC" get an
    // image each; names without a dot share the empty extension.
    const std::size_t dot = fileName.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot);
    for (std::size_t i = 0; i < iconExtensions_.size(); ++i)
        if (iconExtensions_[i] == extension)
            return static_cast<int>(i);
    const std::optional<plat::Image> icon = plat::shellSmallIcon(fileName.empty() ? "file" : fileName, 16);
    // A file without an icon gets -1 and nothing is remembered, so the next file of that extension
    // asks the shell again. Recording the extension here would shift every later index away from
    // its image.
    if (!icon || !fileIcons_)
        return -1;
    const int index = plat::imageListAdd(fileIcons_, *icon);
    // Recorded only once the image is really in the list, which keeps the two in step.
    if (index >= 0)
        iconExtensions_.push_back(extension);
    return index;
}

void CMessageDlg::addReferenceRow(std::unique_ptr<DocumentReference> ref)
{
    plat::Control* list = control(kMsgDocuments);
    // The titles are fixed arrays that may be filled to the last byte without a terminator, so the
    // length is bounded by the array. Both strings are copied out before ref is moved into
    // references_.
    const std::string title(ref->achTitle, strnlen(ref->achTitle, sizeof ref->achTitle));
    const std::string file(ref->achFileName, strnlen(ref->achFileName, sizeof ref->achFileName));
    const int row = list->addItem(title);
    if (row < 0) {
        view_.ReportError(kErrListView, E_FAIL, true);
        return;
    }
    list->setItemText(row, 1, file);
    list->setItemImage(row, fileIcon(file));
    // Row n of the list belongs to references_[n]; removeDocuments and documentMenu index by row
    // and depend on it. That is why a reference whose row could not be made is dropped above
    // instead of being kept without one.
    references_.push_back(std::move(ref));
}

bool CMessageDlg::onInitDialog()
{
    placeControls();
    shrunk_ = false;
    recipientImages_ = plat::createImageList(16, 16);
    for (UINT id : kRecipientBitmaps) {
        const std::optional<plat::Image> picture = plat::loadBitmap(windowResources(), id);
        // A bitmap that cannot be loaded is replaced by a blank one of 16 by 16, that is 256
        // pixels. Leaving it out would move all later pictures down by one, and RecipientImage
        // would then point at the wrong ones.
        plat::imageListAdd(recipientImages_, picture ? *picture : plat::Image{16, 16, std::vector<std::uint32_t>(256, 0)});
    }
    control(kMsgRecipientsTree)->setImageList(recipientImages_);
    fileIcons_ = plat::createImageList(16, 16);
    plat::Control* list = control(kMsgDocuments);
    list->setImageList(fileIcons_);
    if (list->addColumn(windowText(kColumnTitle), 200) < 0 || list->addColumn(windowText(kColumnFile), 200) < 0)
        view_.ReportError(kErrColumn, E_FAIL, true);
    control(kMsgText)->setTextLimit(static_cast<int>(kTextChars));
    control(kMsgCode)->setTextLimit(static_cast<int>(kCodeChars));
    control(kMsgTypedRecipient)->setTextLimit(static_cast<int>(kTypedChars));

    plat::Control* box = control(kMsgDocumentsBox);
    box->addItem(windowText(kNoDocuments));
    box->addItem(windowText(kWithDocuments));
    // A stored default other than 0 or 1 counts as none.
    setDocumentsChoice(view_.settings().includeDocsDefault == 1);

    // A new message takes nothing from the selected one, so m stays null even when a message is
    // selected. In the other modes it can be null too, if nothing is selected, and the code below
    // tests for that.
    const ReceivedMessage* m = mode_ == kCmdNew ? nullptr : view_.SelectedMessage();
    const bool hasReferences = m && m->msgSubType == prly::vyxMsgSubTypeVYXRefs;
    if (mode_ == kCmdNew) {
        // The references waiting in the view are moved into this window and the list is emptied,
        // so they go into one new message only. Their presence overrides the stored default and
        // turns the documents choice on.
        auto& pending = view_.pendingReferences();
        if (!pending.empty()) {
            for (auto& ref : pending)
                addReferenceRow(std::move(ref));
            pending.clear();
            setDocumentsChoice(true);
        }
    } else if (hasReferences) {
        setDocumentsChoice(true);
        // The message being shown, forwarded or answered already carries documents, so the choice
        // is fixed at "with". The references are copied, because the received message keeps its
        // own.
        box->setEnabled(false);
        for (const DocumentReference& r : m->references)
            addReferenceRow(std::make_unique<DocumentReference>(r));
    }
    if (!includeDocs_)
        showControl(kMsgAddDocuments, false);

    plat::Control* priority = control(kMsgPriority);
    for (UINT id = kFirstPriority; id < kFirstPriority + 4; ++id)
        priority->addItem(windowText(id));

    const auto fromMessage = [&] {
        // The combo has four items, so a priority from outside 0 to 3 is brought into range: 7
        // selects 3 and -1 selects 0. Without a message both the priority and the code are 0.
        priority->setSelection(m ? std::clamp<int>(m->priority, 0, 3) : 0);
        setItemText(kMsgCode, std::to_string(m ? m->code : 0));
    };
    switch (mode_) {
    case kCmdForward:
        setTitle(windowText(kTitleForward));
        if (m)
            setItemText(kMsgText, QuotedText(*m, kHeaderForward));
        fromMessage();
        setItemText(plat::IDOK, windowText(kOkForward));
        if (!hasReferences)
            shrink();
        break;
    case kCmdNew:
        setTitle(windowText(kTitleNew));
        priority->setSelection(0);
        setItemText(kMsgCode, windowText(kDefaultCode));
        setItemText(plat::IDOK, windowText(kOkNew));
        // A new message goes by the choice itself, since hasReferences is false in this mode. The
        // full height is kept when the stored default or a pending document has turned the choice
        // on, both of which were settled above.
        if (!includeDocs_)
            shrink();
        break;
    case kCmdView:
        setTitle(windowText(kTitleView));
        setItemText(kMsgTextLabel, windowText(kViewLabel));
        // Sets only what the box shows for a service message: in this mode onOK closes the window
        // without sending, so includeDocs_ has no further use there.
        if (m && m->msgType == prly::vyxMsgTypeServiceMsg)
            setDocumentsChoice(true);
        if (!hasReferences)
            shrink();
        if (m) {
            setItemText(kMsgText, withCrLf(m->text));
            setItemText(kMsgTime, m->time);
        }
        fromMessage();
        control(kMsgText)->setStyle(style::kReadOnly, true);
        enableControl(kMsgDocumentsBox, false);
        enableControl(kMsgAddDocuments, false);
        for (int id : {static_cast<int>(plat::IDOK), kMsgRemoveDocuments, kMsgChooseRecipients})
            showControl(id, false);
        break;
    case kCmdReply:
        setTitle(windowText(kTitleReply));
        if (!hasReferences)
            shrink();
        if (m) {
            // The sender is entered as if typed by hand: addTypedRecipient reads the edit, chooses
            // the matching contact or makes an unlisted recipient, rebuilds the tree and empties
            // the edit again. The name must therefore be in the edit before the call.
            setItemText(kMsgTypedRecipient, SenderName(*m));
            addTypedRecipient();
            setItemText(kMsgText, QuotedText(*m, kHeaderReply));
        }
        fromMessage();
        setItemText(plat::IDOK, windowText(kOkReply));
        if (m && m->componentId == prly::vyxPLYNConnect)
            setDocumentsChoice(false);
        // From here on a reply is sent as a forward is.
        mode_ = kCmdForward;
        break;
    default:
        break;
    }
    centerOn(owner());
    return true;
}

void CMessageDlg::onEvent(const plat::ControlEvent& e)
{
    if (e.controlId == kMsgDocumentsBox && e.kind == plat::ControlEvent::kSelectionChanged) {
        // The member is set directly, as the combo already shows the new choice. With documents
        // the window ends below the remove button at 576; without them it ends below the row of
        // buttons at 408, since the add button has the same bottom as OK.
        includeDocs_ = control(kMsgDocumentsBox)->selection() == 1;
        moveBottomBelow(includeDocs_ ? kMsgRemoveDocuments : kMsgAddDocuments);
        showControl(kMsgAddDocuments, includeDocs_);
        return;
    }
    if (e.controlId == kMsgDocuments && e.kind == plat::ControlEvent::kRightClicked) {
        documentMenu();
        return;
    }
    Dialog::onEvent(e);
}

void CMessageDlg::onCommand(UINT id)
{
    switch (id) {
    case kMsgAddDocuments:
        addDesktopDocuments();
        return;
    case kMsgRemoveDocuments:
        removeDocuments();
        return;
    case kMsgAddRecipient:
        addTypedRecipient();
        return;
    case kMsgChooseRecipients: {
        // The selection dialog writes each choice into the shared contacts at the moment it is
        // made. The tree here is therefore rebuilt however that dialog was closed, or it would
        // show recipients that no longer match the contacts.
        CRecipientsDlg choice(view_);
        choice.doModal(handle());
        rebuildTree();
        return;
    }
    default:
        Dialog::onCommand(id);
    }
}

void CMessageDlg::addTypedRecipient()
{
    const std::string typed = itemText(kMsgTypedRecipient);
    if (typed.empty())
        return;
    // A contact the text names is chosen, or else the text becomes an
    // unlisted recipient; one chosen already changes nothing.
    if (view_.contacts().chooseTypedRecipient(typed))
        rebuildTree();
    // Emptied whether or not the text added anyone, so that the next name can be typed at once.
    setItemText(kMsgTypedRecipient, "");
}

void CMessageDlg::rebuildTree()
{
    plat::Control* tree = control(kMsgRecipientsTree);
    for (plat::TreeItem item : tree->treeChildren(0))
        tree->deleteTreeItem(item);
    // The numbers held by the old items point into this table, so the items and the table are
    // dropped together and filled again from the contacts, which hold the real choice. Item
    // handles from before a rebuild must not be kept.
    treeData_.clear();
    ContactModel& contacts = view_.contacts();
    const auto dataOf = [&](CContactGroup* group, CContactEntry* entry) {
        treeData_.push_back({group, entry});
        // Taken after the push, so the first entry gets 1 and 0 stays free to mean "no data".
        return static_cast<DWORD>(treeData_.size());
    };
    const bool hideOffline = view_.settings().hideOffline;
    const int nameDisplay = view_.settings().nameDisplay;
    for (int slot = 0; slot < kContactGroupSlots; ++slot) {
        CContactGroup* group = contacts.group(slot);
        if (!group || !group->members)
            continue;
        plat::TreeItem root = 0;
        for (CListNode& n : group->members->nodes()) {
            // selected belongs to a contact's place in one group, while chosen belongs to the
            // contact, which several groups may share. Both are needed: a contact found in two
            // groups but chosen through one of them is listed under that one only.
            if (!contacts.isListedContact(n) || !ContactModel::isContactShown(n, hideOffline) || !n.selected ||
                !n.entry->chosen)
                continue;
            // The group's item is made when its first recipient is met, so a group without
            // recipients leaves no empty item. The same is done for the unlisted recipients below.
            if (!root) {
                root = tree->insertTreeItem(0, plat::kTreeSort, group->name, dataOf(group, nullptr));
                const int image = group->groupType == 2 ? kImgPublic : kImgGroup;
                tree->setTreeItemImage(root, image, image);
                tree->setTreeItemHasChildren(root, true);
            }
            const plat::TreeItem child = tree->insertTreeItem(
                root, plat::kTreeSort, ContactModel::formatContactName(group, n.entry, {}, false, nameDisplay),
                dataOf(group, n.entry));
            tree->setTreeItemImage(child, recipientImage(n.entry->status), recipientImage(n.entry->status));
        }
        if (root)
            tree->expandTreeItem(root, true);
    }
    plat::TreeItem unlisted = 0;
    for (CListNode& n : contacts.unlisted()->entries->nodes()) {
        if (!n.entry || !n.entry->chosen)
            continue;
        if (!unlisted) {
            // Inserted with data 0, so treeEntry and treeGroup both give null for this item. The
            // names under it are recorded with a null group.
            unlisted = tree->insertTreeItem(0, plat::kTreeSort, kUnlistedRoot, 0);
            tree->setTreeItemImage(unlisted, kImgUnlisted, kImgUnlisted);
            tree->setTreeItemHasChildren(unlisted, true);
        }
        const plat::TreeItem child = tree->insertTreeItem(unlisted, plat::kTreeSort, n.entry->id, dataOf(nullptr, n.entry));
        tree->setTreeItemImage(child, recipientImage(n.entry->status), recipientImage(n.entry->status));
    }
    if (unlisted)
        tree->expandTreeItem(unlisted, true);
}

void CMessageDlg::addDesktopDocuments()
{
    utlVyxList ids{};
    auto lib = std::make_unique<ClientLib>();
    // The desktop's functions receive this as a plain structure, so it starts with all bytes zero.
    // The ids and the library's contents are released at the end of the method, also when nothing
    // was picked.
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    g_desktop.select(&ids, lib.get(), handle());
    if (ids.dwNumInList > 0) {
        setDocumentsChoice(true);
        // Once documents have been added the choice stays at "with": the box is disabled, and
        // removeDocuments does not enable it again even when the last row goes.
        enableControl(kMsgDocumentsBox, false);
        showControl(kMsgAddDocuments, true);
        // shrunk_ is not reset when the window grows, so this can run on a window that already has
        // its full height; the result is the same height again.
        if (shrunk_)
            moveBottomBelow(kMsgRemoveDocuments);
        const std::string library(lib->login.hdr.achName, strnlen(lib->login.hdr.achName, sizeof lib->login.hdr.achName));
        const auto* docs = static_cast<const DocId*>(ids.pArray.get());
        for (DWORD i = 0; i < ids.dwNumInList; ++i) {
            auto ref = std::make_unique<DocumentReference>();
            std::memset(static_cast<void*>(ref.get()), 0, sizeof *ref);
            std::string title = g_desktop.title(docs[i], lib.get(), handle());
            // A document whose title cannot be read is still added, under the text for an untitled
            // one.
            if (title.empty())
                title = windowText(kUntitledDocument);
            referenceOfDocument(*ref, docs[i], *lib, library, title);
            addReferenceRow(std::move(ref));
        }
    }
    vyxdmobj_DocIdListFree(&ids);
    vyxdmobj_ClientLibFree(lib.get());
}

void CMessageDlg::removeDocuments()
{
    plat::Control* list = control(kMsgDocuments);
    std::vector<int> rows = list->selectedItems();
    // The number of rows is passed along with the question. Without a selection, or when the
    // person declines, the list and references_ stay as they are.
    if (rows.empty() || !view_.Ask(kQuestionCaption, kAskRemoveDocuments, static_cast<long>(rows.size())))
        return;
    // Sorting through reverse iterators puts the highest row first. With rows 1 and 3 selected, 3
    // goes before 1; the other way round, deleting 1 would turn row 3 into row 2 and the wrong
    // document would go. The list and references_ lose the same row in each step, which keeps them
    // aligned.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
        list->deleteItem(row);
        references_.erase(references_.begin() + row);
    }
}

void CMessageDlg::documentMenu()
{
    plat::Control* list = control(kMsgDocuments);
    std::vector<int> rows = list->selectedItems();
    std::sort(rows.rbegin(), rows.rend());
    utlVyxList ids{};
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    bool first = true;
    for (int row : rows) {
        DocId id;
        // Only the first reference handled, that of the highest selected row, also fills in the
        // library; the others yield just their id. A single reference that cannot be resolved
        // cancels the whole menu, so it never appears for part of the selection.
        if (!documentOfReference(*references_[static_cast<std::size_t>(row)], id, first ? lib.get() : nullptr)) {
            vyxdmobj_DocIdListFree(&ids);
            return;   // a document of a library the desktop does not know
        }
        first = false;
        vyxdmobj_DocIdListAddObject(&ids, &id);
    }
    if (ids.dwNumInList > 0) {
        VyxPoint at{0, 0};
        int x = 0, y = 0;
        plat::cursorPosition(&x, &y);
        at.x = x;
        at.y = y;
        // The menu opens at the mouse pointer, whose position was read just above, and not at the
        // row.
        g_desktop.menu(&at, &ids, lib.get(), handle());
    }
    vyxdmobj_DocIdListFree(&ids);
}

void CMessageDlg::onOK()
{
    // A viewed message has nothing to send, so OK only closes the window.
    if (mode_ == kCmdView) {
        endDialog(plat::IDOK);
        return;
    }
    OutgoingMessage message;
    // strtol reads the digits at the start, so "12ab" gives 12, and an empty or non-numeric text
    // gives 0.
    message.code = std::strtol(cutText(itemText(kMsgCode), kCodeChars).c_str(), nullptr, 10);
    message.text = cutText(itemText(kMsgText), kTextChars);
    // A negative selection, which means that no item is chosen, is sent as priority 0.
    message.priority = static_cast<SHORT>(std::max(0, control(kMsgPriority)->selection()));
    message.format = includeDocs_ ? 1 : 0;
    // The references are copied and not moved, because a failed send leaves the window open and
    // its rows still need them.
    for (const auto& ref : references_)
        message.references.push_back(*ref);
    // The wait cursor and the mouse held by the window while the messages
    // go; given back before the report, which the person answers.
    bool sent = false;
    {
        const plat::CursorHandle cursor = plat::setCursor(plat::kWaitCursor);
        plat::setCapture(handle());
        sent = view_.SendToRecipients(message);
        plat::releaseCapture();
        plat::setCursor(cursor);
    }
    // What cannot be sent at all keeps the window open with the message.
    if (!sent)
        return;
    // The report reads the recipients and their send states from the contacts, so it runs before
    // this window closes and its destructor clears the recipient marks. With no recipients there
    // would be no rows, so no report is shown.
    if (!view_.contacts().recipientsInSendOrder().empty() && view_.settings().showSendReport) {
        CSendReportDlg report(view_);
        report.doModal(handle());
    }
    resolveTableTake();
    endDialog(plat::IDOK);
}

// ---- The recipient selection dialog -------------------------------------------------

namespace {

// The bitmaps are those of kRecipientBitmaps in a different order, and SelectionImage gives their
// positions in this one. Both trees of the dialog use this order.
constexpr UINT kSelectionBitmaps[] = {15322, 15317, 15318, 15321, 15319, 15320, 15324, 15325, 15326};
enum SelectionImage { kSelOffline, kSelOther, kSelUnused, kSelOnline, kSelAway, kSelBusy, kSelPublic, kSelGroup, kSelUnlisted };
constexpr int kSelectionImageWidth = 22, kSelectionImageHeight = 16;

int selectionImage(LONG status)
{
    switch (status) {
    case 0:
        return kSelOffline;
    case 2:
        return kSelOnline;
    case 3:
        return kSelAway;
    case 4:
        return kSelBusy;
    default:
        return kSelOther;
    }
}

// The 16-pixel picture at the left of the list's wider cell, not stretched.
plat::Image padded(const std::optional<plat::Image>& picture)
{
    // The pixels lie row by row, so the one at x 3, y 2 lands at 2 * 22 + 3 = 47. All cells start
    // at 0, and a missing bitmap still yields a blank cell, which keeps the positions of the later
    // pictures. Anything larger than the cell is cut at its right and bottom edges.
    plat::Image out{kSelectionImageWidth, kSelectionImageHeight,
                    std::vector<std::uint32_t>(kSelectionImageWidth * kSelectionImageHeight, 0)};
    if (picture)
        for (int y = 0; y < std::min(picture->height, kSelectionImageHeight); ++y)
            for (int x = 0; x < std::min(picture->width, kSelectionImageWidth); ++x)
                out.pixels[static_cast<std::size_t>(y * kSelectionImageWidth + x)] = picture->pixel(x, y);
    return out;
}

const plat::DialogTemplate& recipientsTemplate()
{
    static const plat::DialogTemplate tpl{kRecipientsTemplate,
                                          "Choose recipients",
                                          {
                                              {15350, ControlKind::kStatic, "Contacts:"},
                                              {kRcpAvailable, ControlKind::kTree},
                                              {kRcpChoose, ControlKind::kButton, "Choose >"},
                                              {kRcpUnchoose, ControlKind::kButton, "< Remove"},
                                              {15351, ControlKind::kStatic, "Recipients:"},
                                              {kRcpChosen, ControlKind::kTree},
                                              {15352, ControlKind::kStatic, "Name:"},
                                              {kRcpName, ControlKind::kEdit},
                                              {kRcpAddName, ControlKind::kButton, "Add"},
                                              {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                              {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
                                          }};
    return tpl;
}

constexpr Place kRecipientPlaces[] = {
    {15350, 12, 12, 220, 20},          {kRcpAvailable, 12, 36, 220, 240}, {kRcpChoose, 244, 110, 100, kLine},
    {kRcpUnchoose, 244, 142, 100, kLine}, {15351, 356, 12, 220, 20},   {kRcpChosen, 356, 36, 220, 240},
    {15352, 12, 290, 50, 20},          {kRcpName, 68, 288, 276, kLine},   {kRcpAddName, 356, 288, 76, kLine},
    {plat::IDOK, 412, 328, 76, kLine}, {plat::IDCANCEL, 500, 328, 76, kLine},
};

// Two entries count as the same contact when their kinds match and their ids differ at most in
// case. childFor relies on this, so one contact held in two separate entries is shown only once
// under a group.
bool sameId(const CContactEntry& a, const CContactEntry& b)
{
    return a.kind == b.kind && strcasecmp(a.id.c_str(), b.id.c_str()) == 0;
}

} // namespace

CRecipientsDlg::CRecipientsDlg(CMsgVw& view) : Dialog(recipientsTemplate(), windowResources()), view_(view)
{
    setPlacesControls(true);
}

CRecipientsDlg::~CRecipientsDlg()
{
    // The window is destroyed before the image lists, since its trees still refer to them.
    destroy();
    for (plat::ImageListHandle list : images_)
        if (list)
            plat::destroyImageList(list);
}

const CRecipientsDlg::ItemData* CRecipientsDlg::data(int tree, plat::TreeItem item) const noexcept
{
    const plat::Control* c = control(tree);
    if (!c || !c->isTreeItem(item))
        return nullptr;
    // Both trees share data_, and an item's data is its position there counted from 1. Entries are
    // only appended and stay when an item is deleted, so the numbers of the remaining items keep
    // their meaning. The pointer returned may not survive the next push into data_, so callers
    // copy the group and entry out first.
    const DWORD d = c->treeItemData(item);
    return d > 0 && d <= data_.size() ? &data_[d - 1] : nullptr;
}

const CContactGroup* CRecipientsDlg::itemGroup(int tree, plat::TreeItem item) const noexcept
{
    const ItemData* d = data(tree, item);
    return d ? d->group : nullptr;
}

const CContactEntry* CRecipientsDlg::itemEntry(int tree, plat::TreeItem item) const noexcept
{
    const ItemData* d = data(tree, item);
    return d ? d->entry : nullptr;
}

// Takes the mark off one group membership, and off the contact itself only when no other group
// still selects it. If a contact is selected in groups A and B, unmarking it in A leaves it chosen
// through B; unmarking B as well then clears chosen.
void CRecipientsDlg::unmark(CListNode& node)
{
    node.selected = false;
    ContactModel& contacts = view_.contacts();
    for (int slot = 0; slot < kContactGroupSlots; ++slot)
        if (CContactGroup* g = contacts.group(slot); g && g->members)
            for (const CListNode& other : g->members->nodes())
                if (&other != &node && other.entry == node.entry && other.selected)
                    return;
    node.entry->chosen = false;
}

// The same filter as in the message window's tree: members it rejects are neither shown nor
// touched when a whole group is chosen or given back.
bool CRecipientsDlg::passes(const CListNode& node) const
{
    return const_cast<CMsgVw&>(view_).contacts().isListedContact(node) &&
           ContactModel::isContactShown(node, view_.settings().hideOffline);
}

plat::TreeItem CRecipientsDlg::groupItem(int tree, const CContactGroup* group) const
{
    const plat::Control* c = control(tree);
    for (plat::TreeItem item : c->treeChildren(0)) {
        const DWORD d = c->treeItemData(item);
        // A contact's item carries its group as well, so the entry must be null for the item to be
        // the group's own. The "Unlisted" root has data 0 and is passed over.
        if (d > 0 && d <= data_.size() && !data_[d - 1].entry && data_[d - 1].group == group)
            return item;
    }
    return 0;
}

plat::TreeItem CRecipientsDlg::ensureGroupItem(int tree, CContactGroup* group)
{
    if (plat::TreeItem item = groupItem(tree, group))
        return item;
    plat::Control* c = control(tree);
    data_.push_back({group, nullptr});
    // The data is the size after the push, so it is at least 1 and can't be confused with the 0 of
    // the "Unlisted" root.
    const plat::TreeItem item = c->insertTreeItem(0, plat::kTreeSort, group->name, static_cast<DWORD>(data_.size()));
    const int image = group->groupType == 2 ? kSelPublic : kSelGroup;
    c->setTreeItemImage(item, image, image);
    c->setTreeItemHasChildren(item, true);
    return item;
}

plat::TreeItem CRecipientsDlg::childFor(int tree, plat::TreeItem parent, const CContactEntry* entry) const
{
    const plat::Control* c = control(tree);
    for (plat::TreeItem item : c->treeChildren(parent)) {
        const DWORD d = c->treeItemData(item);
        if (d > 0 && d <= data_.size() && data_[d - 1].entry && sameId(*data_[d - 1].entry, *entry))
            return item;
    }
    return 0;
}

// Adds one item without looking for a duplicate, so callers that place a group's member ask
// childFor first. A null group stands for a typed name, which is shown by its id because there is
// no group to format it with.
void CRecipientsDlg::insertUser(int tree, plat::TreeItem parent, CContactGroup* group, CContactEntry* entry)
{
    plat::Control* c = control(tree);
    data_.push_back({group, entry});
    const std::string shown = group ? ContactModel::formatContactName(group, entry, {}, false, view_.settings().nameDisplay)
                                    : entry->id;
    const plat::TreeItem item = c->insertTreeItem(parent, plat::kTreeSort, shown, static_cast<DWORD>(data_.size()));
    const int image = selectionImage(entry->status);
    c->setTreeItemImage(item, image, image);
    // Expanded only after the insertion, when the parent has a child to show.
    c->expandTreeItem(parent, true);
}

plat::TreeItem CRecipientsDlg::unlistedRoot(bool create)
{
    plat::Control* c = control(kRcpChosen);
    // The root is recognised by its data of 0, as group items at this level have at least 1. With
    // create false the result is 0 when no typed name has been added yet.
    for (plat::TreeItem item : c->treeChildren(0))
        if (c->treeItemData(item) == 0)
            return item;
    if (!create)
        return 0;
    const plat::TreeItem root = c->insertTreeItem(0, plat::kTreeSort, kUnlistedRoot, 0);
    c->setTreeItemImage(root, kSelUnlisted, kSelUnlisted);
    c->setTreeItemHasChildren(root, true);
    return root;
}

bool CRecipientsDlg::onInitDialog()
{
    for (const Place& p : kRecipientPlaces)
        if (plat::Control* c = control(p.id))
            c->setPlacement({p.left, p.top, p.left + p.width, p.top + p.height});
    plat::Rect r = rect();
    // The right edge of the Cancel button, 500 + 76, plus a margin of 12 makes 588. The height of
    // 364 is built in the same way from the buttons' top at 328.
    r.width = 588;
    r.height = 328 + kLine + 12;
    move(r);
    control(kRcpName)->setTextLimit(static_cast<int>(kTypedChars));
    for (int i = 0; i < 2; ++i) {
        // Each tree gets an image list of its own with the same pictures; the destructor releases
        // both.
        images_[i] = plat::createImageList(kSelectionImageWidth, kSelectionImageHeight, 9);
        for (UINT id : kSelectionBitmaps)
            plat::imageListAdd(images_[i], padded(plat::loadBitmap(windowResources(), id)));
        plat::Control* tree = control(i == 0 ? kRcpAvailable : kRcpChosen);
        tree->setImageList(images_[i]);
        if (tree->imageList() != images_[i])
            view_.ReportError(kErrListView, E_FAIL, true);
    }
    fillTrees();
    centerOn(owner());
    return true;
}

void CRecipientsDlg::fillTrees()
{
    ContactModel& contacts = view_.contacts();
    for (int slot = 0; slot < kContactGroupSlots; ++slot) {
        CContactGroup* group = contacts.group(slot);
        if (!group || !group->members || group->members->empty())
            continue;
        for (CListNode& n : group->members->nodes()) {
            if (!passes(n))
                continue;
            // A member chosen through this group goes to the right tree; the rest are candidates
            // for the left one. As in rebuildTree, both marks are needed, so a contact chosen only
            // through another group is still offered here.
            if (n.selected && n.entry->chosen) {
                const plat::TreeItem g = ensureGroupItem(kRcpChosen, group);
                if (!childFor(kRcpChosen, g, n.entry))
                    insertUser(kRcpChosen, g, group, n.entry);
                continue;
            }
            // Only looked up and not created, so a group whose members are all chosen already gets
            // no empty item on the left. ensureGroupItem makes it further down, once there is a
            // member to put in it.
            const plat::TreeItem existing = groupItem(kRcpAvailable, group);
            if (ContactModel::isChosenInGroup(*group, *n.entry) || (existing && childFor(kRcpAvailable, existing, n.entry)))
                continue;
            insertUser(kRcpAvailable, ensureGroupItem(kRcpAvailable, group), group, n.entry);
        }
    }
    for (CListNode& n : contacts.unlisted()->entries->nodes())
        if (n.entry && n.entry->chosen)
            insertUser(kRcpChosen, unlistedRoot(true), nullptr, n.entry);
}

void CRecipientsDlg::onCommand(UINT id)
{
    switch (id) {
    case kRcpAddName:
        addName();
        return;
    case kRcpChoose:
        choose(control(kRcpAvailable)->treeSelection());
        return;
    case kRcpUnchoose:
        unchoose();
        return;
    default:
        Dialog::onCommand(id);
    }
}

void CRecipientsDlg::addName()
{
    const std::string typed = itemText(kRcpName);
    if (typed.empty())
        return;
    ContactModel& contacts = view_.contacts();
    CListNode* found = contacts.findRecipient(typed);
    if (found) {
        if (!found->entry->chosen) {
            // Its item among the contacts to choose from.
            plat::Control* available = control(kRcpAvailable);
            for (plat::TreeItem g : available->treeChildren(0))
                for (plat::TreeItem u : available->treeChildren(g))
                    if (itemEntry(kRcpAvailable, u) == found->entry) {
                        // choose deletes u, and perhaps its group's item too, from the tree these
                        // loops are walking, so the method has to return straight after it.
                        choose(u);
                        setItemText(kRcpName, "");
                        return;
                    }
        }
    } else if (CListNode* made = contacts.chooseTypedRecipient(typed)) {
        // Reached when the text names no known recipient: the contacts make an unlisted one, shown
        // on the right without a group. If a known contact is chosen already, or has no item on
        // the left, only the edit is emptied.
        insertUser(kRcpChosen, unlistedRoot(true), nullptr, made->entry);
    }
    setItemText(kRcpName, "");
}

void CRecipientsDlg::dropEmptyGroup(int tree, plat::TreeItem item)
{
    plat::Control* c = control(tree);
    // A handle of 0 is accepted and ignored, so the callers can pass on whatever treeParent
    // returned.
    if (item && c->treeChildren(item).empty())
        c->deleteTreeItem(item);
}

void CRecipientsDlg::choose(plat::TreeItem item)
{
    plat::Control* available = control(kRcpAvailable);
    // No selection or an item without a group ends the method with nothing changed.
    const ItemData* d = item ? data(kRcpAvailable, item) : nullptr;
    if (!d || !d->group)
        return;
    // Copied out of d now, because ensureGroupItem and insertUser append to data_ and d is not to
    // be used after that.
    CContactGroup* group = d->group;
    if (!d->entry) {
        available->deleteTreeItem(item);
        for (CListNode& n : group->members->nodes())
            if (passes(n) && !ContactModel::isChosenInGroup(*group, *n.entry)) {
                // A recipient needs both marks: the one of its place in this group and the one of
                // the contact. Members that passes rejects, such as offline ones when these are
                // hidden, are not chosen along with the group.
                n.selected = true;
                n.entry->chosen = true;
            }
        // The group's item shows every member chosen through it.
        if (plat::TreeItem old = groupItem(kRcpChosen, group))
            control(kRcpChosen)->deleteTreeItem(old);
        const plat::TreeItem g = ensureGroupItem(kRcpChosen, group);
        for (CListNode& n : group->members->nodes())
            if (passes(n) && n.selected && n.entry->chosen && !childFor(kRcpChosen, g, n.entry))
                insertUser(kRcpChosen, g, group, n.entry);
        return;
    }
    CContactEntry* entry = d->entry;
    // Read before the item is deleted, as the handle can't be asked afterwards. The group's item
    // is dropped at the end if this was its last member.
    const plat::TreeItem parent = available->treeParent(item);
    available->deleteTreeItem(item);
    const plat::TreeItem g = ensureGroupItem(kRcpChosen, group);
    if (!childFor(kRcpChosen, g, entry))
        insertUser(kRcpChosen, g, group, entry);
    entry->chosen = true;
    if (CListNode* node = group->members->find(entry))
        node->selected = true;
    dropEmptyGroup(kRcpAvailable, parent);
}

void CRecipientsDlg::unchoose()
{
    plat::Control* chosen = control(kRcpChosen);
    const plat::TreeItem item = chosen->treeSelection();
    if (!item || !chosen->isTreeItem(item))
        return;
    ContactModel& contacts = view_.contacts();
    const ItemData* d = data(kRcpChosen, item);
    CNodeList& unlisted = *contacts.unlisted()->entries;
    // data gives null for the root because its data is 0. The loop takes the first name until the
    // list is empty, asking for the front anew each time because every removal changes the list.
    if (!d) {   // "Unlisted": every typed name goes
        chosen->deleteTreeItem(item);
        while (!unlisted.empty())
            unlisted.remove(unlisted.nodes().front().entry);
        return;
    }
    if (!d->group) {   // a typed name
        // The id is copied, so the search below no longer depends on the entry that it is about to
        // remove.
        const std::string id = d->entry->id;
        const plat::TreeItem root = chosen->treeParent(item);
        chosen->deleteTreeItem(item);
        for (CListNode& n : unlisted.nodes())
            if (n.entry && strcasecmp(n.entry->id.c_str(), id.c_str()) == 0) {
                // The loop ends here because the list being walked has just changed.
                unlisted.remove(n.entry);
                break;
            }
        dropEmptyGroup(kRcpChosen, root);
        return;
    }
    CContactGroup* group = d->group;
    if (!d->entry) {
        chosen->deleteTreeItem(item);
        // The reverse of choosing a group. Members that are hidden at the moment keep their marks,
        // and unmark leaves a contact chosen if another group still selects it.
        for (CListNode& n : group->members->nodes())
            if (passes(n))
                unmark(n);
        // Any item the group still has on the left is dropped and built anew, so that it shows the
        // returned members together with those that were never chosen.
        if (plat::TreeItem old = groupItem(kRcpAvailable, group))
            control(kRcpAvailable)->deleteTreeItem(old);
        const plat::TreeItem g = ensureGroupItem(kRcpAvailable, group);
        for (CListNode& n : group->members->nodes())
            if (passes(n) && !childFor(kRcpAvailable, g, n.entry))
                insertUser(kRcpAvailable, g, group, n.entry);
        return;
    }
    CContactEntry* entry = d->entry;
    const plat::TreeItem parent = chosen->treeParent(item);
    chosen->deleteTreeItem(item);
    const plat::TreeItem g = ensureGroupItem(kRcpAvailable, group);
    if (!childFor(kRcpAvailable, g, entry))
        insertUser(kRcpAvailable, g, group, entry);
    // The marks are cleared through unmark and not directly, so that a contact which another group
    // also selects remains a recipient.
    if (CListNode* node = group->members->find(entry))
        unmark(*node);
    dropEmptyGroup(kRcpChosen, parent);
}

// ---- The send report ---------------------------------------------------------------

CSendReportDlg::CSendReportDlg(CMsgVw& view) : Dialog(reportTemplate(), windowResources()), view_(view)
{
    setPlacesControls(true);
}

std::string CSendReportDlg::StateText(LONG state)
{
    // States 0 to 4 give texts 15460 to 15464. Anything else, such as -1 or 7, gives 15465, so the
    // id never runs past the six texts.
    return windowText(kFirstOutcome + static_cast<UINT>(state >= 0 && state <= 4 ? state : 5));
}

bool CSendReportDlg::onInitDialog()
{
    constexpr int kColumn = 120, kMargin = 12, kListHeight = 160, kButtonWidth = 76;
    // This makes 3 * 120 + 24 + 24 = 408. The buttons then start at 12 + 160 + 12 = 184, with OK
    // from 236 to 312 and Cancel from 320 to 396, and the window's height comes to 184 + 24 + 12 =
    // 220.
    const int width = 3 * kColumn + 2 * kMargin + 24;
    control(kReportList)->setPlacement({kMargin, kMargin, width - kMargin, kMargin + kListHeight});
    const int buttons = kMargin + kListHeight + 12;
    control(plat::IDOK)->setPlacement(
        {width - kMargin - 2 * kButtonWidth - 8, buttons, width - kMargin - kButtonWidth - 8, buttons + kLine});
    control(plat::IDCANCEL)->setPlacement({width - kMargin - kButtonWidth, buttons, width - kMargin, buttons + kLine});
    plat::Rect r = rect();
    r.width = width;
    r.height = buttons + kLine + kMargin;
    move(r);

    plat::Control* list = control(kReportList);
    for (UINT title : {kReportGroup, kReportRecipient, kReportOutcome})
        if (list->addColumn(windowText(title), kColumn) < 0)
            view_.ReportError(kErrColumn, E_FAIL, true);
    const int nameDisplay = view_.settings().nameDisplay;
    for (const ContactModel::Recipient& r : view_.contacts().recipientsInSendOrder()) {
        // An unlisted recipient has no group, so its first column stays empty.
        const int row = list->addItem(r.group ? r.group->name : std::string());
        if (row < 0) {
            view_.ReportError(kErrListView, E_FAIL, true);
            // A row that can't be added is reported and skipped, and the remaining recipients
            // still get theirs.
            continue;
        }
        list->setItemText(row, 1, ContactModel::formatContactName(r.group, r.entry, {}, true, nameDisplay));
        list->setItemText(row, 2, StateText(r.entry->sendState));
    }
    centerOn(owner());
    return true;
}

void runMessageWindow(CMsgVw& view, UINT mode)
{
    // The dialog lives on the stack and doModal returns when it closes; its destructor then clears
    // the recipient marks, so a caller can't read the chosen recipients from the contacts
    // afterwards.
    CMessageDlg dialog(view, mode);
    dialog.doModal(view.DialogOwner());
}

} // namespace msgvw
