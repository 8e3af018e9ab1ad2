// client/messages/listedit.cpp — the contact list editor (dialog 15317) and
// the directory browser (dialog 15319).

#include "client/messages/listedit.h"
#include "client/messages/msgvw.h"

#include "core/util/langdll.h"
#include "platform/bstr.h"
#include "platform/safearray.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace msgvw {

namespace {

using plat::ControlKind;
namespace style = plat::style;

// Runs two modal dialogs: one edits the groups and members of a contact list in memory, the other
// picks groups and people from a server directory and hands them to the first. List view rows are
// tied to model objects by position, through vectors filled in step with the controls, so a row
// and its vector element must be added and cleared together. Removal just sets a state on the
// group or node, which lets a later add revive it. Server lookups clear shared wait flags, send
// the request, then wait for an answer or a timeout.
plat::ModuleHandle editorResources() noexcept
{
    return vyxutil_utilGetLanguageDllHandle("QanRscs");
}

constexpr std::size_t kFieldChars = 256;
constexpr int kRowHeight = 24;
constexpr LONG kPublicGroup = 2, kPrivateGroup = 1;
// Member pictures by status, as the message window's: 0, any other, one
// never shown, 2, 3, 4.
constexpr UINT kMemberBitmaps[] = {15322, 15317, 15318, 15321, 15319, 15320};
// The order matters: a position in this table is the image index given to setItemImage, so public
// is 0 and private 1.
constexpr UINT kGroupBitmaps[] = {15324, 15325};   // public, private
constexpr UINT kDirectoryBitmaps[] = {15324, 15323};   // group, person

struct EditorPlace {
    int id, left, top, width, height;
};

// Moves the listed controls and then resizes the window, keeping its position. Tables give left,
// top, width and height, while setPlacement takes edges: the name field at 86, 248 with size 160 ×
// 24 becomes 86, 248, 246, 272. An id without a control is passed over.
void placeAll(plat::Window& w, const EditorPlace* places, std::size_t n, int width, int height)
{
    for (std::size_t i = 0; i < n; ++i)
        if (plat::Control* c = w.control(places[i].id))
            c->setPlacement({places[i].left, places[i].top, places[i].left + places[i].width,
                             places[i].top + places[i].height});
    plat::Rect r = w.rect();
    r.width = width;
    r.height = height;
    w.move(r);
}

plat::ImageListHandle pictures(const UINT* ids, std::size_t n)
{
    plat::ImageListHandle list = plat::createImageList(16, 16);
    for (std::size_t i = 0; i < n; ++i) {
        const std::optional<plat::Image> picture = plat::loadBitmap(editorResources(), ids[i]);
        // A bitmap that fails to load is replaced by a blank 16 × 16 picture (256 zero pixels),
        // since leaving it out would shift the index of the pictures after it.
        plat::imageListAdd(list, picture ? *picture : plat::Image{16, 16, std::vector<std::uint32_t>(256, 0)});
    }
    return list;
}

// Maps a status to a position in kMemberBitmaps, not to a bitmap id: status 2 gives index 3, which
// is bitmap 15321. Position 2 is not returned for any status, so the table must keep that entry
// for the later ones to line up.
int memberImage(LONG status)
{
    switch (status) {
    case 0:
        return 0;
    case 2:
        return 3;
    case 3:
        return 4;
    case 4:
        return 5;
    default:
        return 1;
    }
}

// Names and ids are compared without regard to case throughout the editor, so "Sales" and "SALES"
// count as one group.
bool same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Cuts text to the editor's field limit before it is compared, stored or sent; names from the
// directory browser do not pass through the edit fields' own limit.
std::string head(const std::string& text) { return cutText(text, kFieldChars); }

const plat::DialogTemplate& editorTemplate()
{
    // Built on the first call and shared by later dialogs, so nothing specific to one contact list
    // belongs in it; the list's name is added to the title in onInitDialog.
    static const plat::DialogTemplate tpl{kListEditTemplate,
                                          "Contact list",
                                          {
                                              {15365, ControlKind::kStatic, "Groups:"},
                                              {kEdGroups, ControlKind::kListView},
                                              {15366, ControlKind::kStatic, "Members:"},
                                              {kEdMembers, ControlKind::kListView, {}, style::kMultiSelect},
                                              {15367, ControlKind::kStatic, "Name:"},
                                              {kEdName, ControlKind::kEdit},
                                              {15368, ControlKind::kStatic, "Nickname:"},
                                              {kEdNickname, ControlKind::kEdit},
                                              {kEdAddMember, ControlKind::kButton, "Add member"},
                                              {kEdDirectory, ControlKind::kButton, "Directory..."},
                                              {kEdRemove, ControlKind::kButton, "Remove"},
                                              {15369, ControlKind::kStatic, "New group:"},
                                              {kEdGroupName, ControlKind::kEdit},
                                              {kEdPublic, ControlKind::kCheckBox, "Public"},
                                              {kEdAddGroup, ControlKind::kButton, "Add group"},
                                              {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                              {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
                                          }};
    return tpl;
}

// Ids here must match those of editorTemplate. The right-hand buttons end at 508 and the bottom
// row at 390, which leaves a margin of 12 in the 520 × 402 size that onInitDialog passes.
constexpr EditorPlace kEditorPlaces[] = {
    {15365, 12, 12, 170, 20},          {kEdGroups, 12, 36, 170, 200},     {15366, 194, 12, 200, 20},
    {kEdMembers, 194, 36, 314, 200},   {15367, 12, 250, 70, 20},          {kEdName, 86, 248, 160, kRowHeight},
    {15368, 256, 250, 70, 20},         {kEdNickname, 330, 248, 178, kRowHeight}, {kEdAddMember, 86, 282, 120, kRowHeight},
    {kEdDirectory, 214, 282, 120, kRowHeight}, {kEdRemove, 388, 282, 120, kRowHeight}, {15369, 12, 324, 70, 20},
    {kEdGroupName, 86, 322, 160, kRowHeight}, {kEdPublic, 256, 322, 100, kRowHeight}, {kEdAddGroup, 388, 322, 120, kRowHeight},
    {plat::IDOK, 344, 366, 76, kRowHeight}, {plat::IDCANCEL, 432, 366, 76, kRowHeight},
};

const plat::DialogTemplate& directoryTemplate()
{
    static const plat::DialogTemplate tpl{kDirectoryTemplate,
                                          "Directory",
                                          {
                                              {15364, ControlKind::kStatic, "Directory:"},
                                              {kDirNames, ControlKind::kCombo},
                                              {15365, ControlKind::kStatic, "Start at:"},
                                              {kDirStart, ControlKind::kEdit},
                                              {kDirList, ControlKind::kButton, "List"},
                                              {kDirEntries, ControlKind::kListView, {}, style::kMultiSelect},
                                              {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                              {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
                                          }};
    return tpl;
}

// Laid out as the editor's table is: right edge 296 and bottom edge 336, plus a margin of 12, give
// the 308 × 348 passed in CDirectoryDlg::onInitDialog.
constexpr EditorPlace kDirectoryPlaces[] = {
    {15364, 12, 14, 80, 20},        {kDirNames, 96, 12, 200, kRowHeight},  {15365, 12, 46, 80, 20},
    {kDirStart, 96, 44, 116, kRowHeight}, {kDirList, 220, 44, 76, kRowHeight},  {kDirEntries, 12, 80, 284, 220},
    {plat::IDOK, 132, 312, 76, kRowHeight}, {plat::IDCANCEL, 220, 312, 76, kRowHeight},
};

} // namespace

// ---- The contact list editor --------------------------------------------------------

CListEditDlg::CListEditDlg(CMsgVw& view, CContactList& list)
    : Dialog(editorTemplate(), editorResources()), view_(view), list_(list)
{
    setPlacesControls(true);
}

CListEditDlg::~CListEditDlg()
{
    // The window goes first, because its list views have been given these image lists and must not
    // outlive them.
    destroy();
    for (plat::ImageListHandle l : {groupImages_, memberImages_})
        if (l)
            plat::destroyImageList(l);
}

// Prepares pictures, columns and text limits before fillGroups adds the first rows. A column that
// cannot be added is reported, but the dialog still opens.
bool CListEditDlg::onInitDialog()
{
    placeAll(*this, kEditorPlaces, std::size(kEditorPlaces), 520, 366 + kRowHeight + 12);
    setTitle(title() + " - " + list_.name);
    groupImages_ = pictures(kGroupBitmaps, std::size(kGroupBitmaps));
    memberImages_ = pictures(kMemberBitmaps, std::size(kMemberBitmaps));
    control(kEdGroups)->setImageList(groupImages_);
    control(kEdMembers)->setImageList(memberImages_);
    if (control(kEdGroups)->addColumn({}, 150) < 0 || control(kEdMembers)->addColumn({}, 300) < 0)
        view_.ReportError(kErrColumn, E_FAIL, true);
    for (int id : {kEdName, kEdNickname, kEdGroupName})
        control(id)->setTextLimit(static_cast<int>(kFieldChars));
    // The Directory button stays enabled only if a messenger exists, the query succeeds and the
    // answer is true; the starting value covers a call that leaves it unset.
    VARIANT_BOOL directories = VARIANT_FALSE;
    if (!view_.messenger() || FAILED(view_.messenger()->get_DirectorySupport(&directories)) ||
        directories == VARIANT_FALSE)
        enableControl(kEdDirectory, false);
    fillGroups();
    centerOn(owner());
    return true;
}

// Decides whether a group is shown for this list. A group with member nodes belongs if at least
// one of its entries is also among the list's entries, whatever its listType; a group without
// nodes has no such link and is judged by listType alone. That is why a new, still empty group
// appears. The caller must have checked that list_.entries is set.
bool CListEditDlg::belongs(const CContactGroup& group) const
{
    if (group.members && !group.members->empty()) {
        for (const CListNode& n : group.members->nodes())
            if (list_.entries->find(n.entry))
                return true;
        return false;
    }
    return group.listType == list_.listType;
}

void CListEditDlg::fillGroups()
{
    plat::Control* groups = control(kEdGroups);
    // Both lists are emptied, since clearing the groups also ends the selection the shown members
    // depend on. The row vectors are cleared with them, or old row numbers would lead to the wrong
    // objects.
    groups->clearItems();
    groupRows_.clear();
    control(kEdMembers)->clearItems();
    memberRows_.clear();
    if (!list_.entries)
        return;
    for (int slot = 0; slot < kContactGroupSlots; ++slot) {
        CContactGroup* g = view_.contacts().group(slot);
        if (!g || g->state == kRemoved || !belongs(*g))
            continue;
        const int row = groups->addItem(g->name);
        if (row < 0) {
            view_.ReportError(kErrListView, E_FAIL, true);
            // Skipping the push as well keeps groupRows_[row] the group shown in that row.
            continue;
        }
        groups->setItemImage(row, g->groupType == kPublicGroup ? 0 : 1);
        groupRows_.push_back(g);
    }
}

// The model group behind the selected row, or null unless exactly one row is selected and it has
// an element in groupRows_. The member functions rely on this null to detect that there is no
// target group.
CContactGroup* CListEditDlg::selectedGroup() const
{
    const std::vector<int> rows = control(kEdGroups)->selectedItems();
    return rows.size() == 1 && rows[0] < static_cast<int>(groupRows_.size()) ? groupRows_[static_cast<std::size_t>(rows[0])]
                                                                             : nullptr;
}

// Rebuilds the member rows from the selected group. It must run after a change to that group's
// nodes, because memberRows_ holds pointers to the nodes themselves.
void CListEditDlg::fillMembers()
{
    plat::Control* members = control(kEdMembers);
    members->clearItems();
    memberRows_.clear();
    CContactGroup* group = selectedGroup();
    if (!group || !group->members || !list_.entries)
        return;
    for (CListNode& n : group->members->nodes()) {
        // Removed nodes stay in the group but are hidden here. Entries absent from this contact
        // list are hidden too, as a group can also have members that belong to another list.
        if (!n.entry || n.state == kRemoved || n.entry->kind == 0 || !list_.entries->find(n.entry))
            continue;
        const int row =
            members->addItem(ContactModel::formatContactName(group, n.entry, {}, false, view_.settings().nameDisplay));
        if (row < 0) {
            view_.ReportError(kErrListView, E_FAIL, true);
            continue;
        }
        members->setItemImage(row, memberImage(n.entry->status));
        memberRows_.push_back(&n);
    }
}

void CListEditDlg::onEvent(const plat::ControlEvent& e)
{
    // Events for a row losing its selection go to the base class; reacting to rows gaining it is
    // enough to refill the members or the name fields.
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.on) {
        if (e.controlId == kEdGroups) {
            fillMembers();
            return;
        }
        if (e.controlId == kEdMembers) {
            const std::vector<int> rows = control(kEdMembers)->selectedItems();
            // The name fields are filled from a single selected member; with several selected they
            // keep their text.
            if (rows.size() == 1 && rows[0] < static_cast<int>(memberRows_.size())) {
                const CContactEntry& entry = *memberRows_[static_cast<std::size_t>(rows[0])]->entry;
                setItemText(kEdName, entry.name);
                setItemText(kEdNickname, entry.nickname);
            }
            return;
        }
    }
    Dialog::onEvent(e);
}

void CListEditDlg::onCommand(UINT id)
{
    switch (id) {
    case kEdAddGroup:
        addGroupClicked();
        return;
    case kEdAddMember:
        addMemberClicked();
        return;
    case kEdRemove:
        removeClicked();
        return;
    // The browser keeps a reference to this editor and calls its add functions from onOK, so the
    // editor's group selection stays the target for people picked there.
    case kEdDirectory: {
        CDirectoryDlg directory(view_, *this);
        directory.doModal(handle());
        return;
    }
    default:
        Dialog::onCommand(id);
    }
}

// Looks at the rows on show, not at the model: a group marked removed has no row and counts as
// absent, so it can be added again.
bool CListEditDlg::hasGroup(const std::string& name) const
{
    const plat::Control* groups = control(kEdGroups);
    for (int row = groups->itemCount() - 1; row >= 0; --row)
        if (same(groups->itemText(row), name))
            return true;
    return false;
}

// Covers the members shown for the selected group, not the whole contact list. Someone listed in
// another group is therefore reported as absent and can be added to this one too.
bool CListEditDlg::hasMember(const std::string& id) const
{
    for (auto it = memberRows_.rbegin(); it != memberRows_.rend(); ++it)
        if (same((*it)->entry->id, id))
            return true;
    return false;
}

void CListEditDlg::addGroupClicked()
{
    const std::string name = head(itemText(kEdGroupName));
    if (name.empty())
        return;
    // The check ignores the public mark: with a public "Sales" on show, a private "sales" is
    // refused as well.
    if (hasGroup(name)) {
        view_.ReportError(kErrGroupListed, E_FAIL, true);
        return;
    }
    addGroup(name, isChecked(kEdPublic) == 1);
    setItemText(kEdGroupName, "");
}

// Finds or creates the group, ties it to this list and gives it a row if it has none. Callers
// check hasGroup first, but a group that is hidden or belongs elsewhere may still exist in the
// model, so the slots are searched before a new one is taken.
void CListEditDlg::addGroup(const std::string& name, bool isPublic)
{
    ContactModel& contacts = view_.contacts();
    CContactGroup* group = nullptr;
    for (int slot = 0; slot < kContactGroupSlots && !group; ++slot) {
        CContactGroup* g = contacts.group(slot);
        // Name and type must both match: asking for a public "Sales" passes over a private one and
        // goes on to the next slot.
        if (g && same(g->name, name) && (g->groupType == kPublicGroup) == isPublic)
            group = g;
    }
    if (!group) {
        group = contacts.newGroup(name, isPublic ? kPublicGroup : kPrivateGroup, list_.listType);
        if (!group) {
            view_.ReportError(kErrNoGroupSlot, E_FAIL, true);
            return;
        }
        group->stored = list_.stored;
        // Marks the group as new; addMember leaves this mark alone when members follow.
        group->state = kAdded;
        group->kind = 1;
        list_.editState = kChanged;
    }
    // A group removed earlier in this editor comes back.
    if (group->state == kRemoved)
        group->state = kChanged;
    // Judged by groupRows_, not by state: a revived group lost its row when fillGroups ran after
    // the removal and needs a new one.
    const bool shown = std::find(groupRows_.begin(), groupRows_.end(), group) != groupRows_.end();
    contacts.attachGroupToList(*group, list_);
    if (!shown) {
        const int row = control(kEdGroups)->addItem(group->name);
        if (row < 0) {
            view_.ReportError(kErrListView, E_FAIL, true);
            return;
        }
        control(kEdGroups)->setItemImage(row, isPublic ? 0 : 1);
        groupRows_.push_back(group);
    }
}

// Resolves the typed name on the server and adds the person it stands for. The group is checked
// before the request, so the user is not kept waiting for an answer that could not be used;
// addMember checks again because the directory browser calls it directly.
void CListEditDlg::addMemberClicked()
{
    CContactGroup* group = selectedGroup();
    if (!group) {
        view_.ReportError(kErrNoGroupSelected, E_FAIL, true);
        return;
    }
    if (group->groupType == kPublicGroup) {
        view_.ReportError(kErrPublicGroup, E_FAIL, true);
        return;
    }
    const std::string name = head(itemText(kEdName));
    if (name.empty())
        return;
    // Zero-filled first, so the bytes after the copied name are zero.
    ResolveRow asked{};
    std::memcpy(asked.name, name.data(), name.size());
    resolveTableSet({asked});
    WaitFlags& flags = waitFlags();
    // The flags are shared and must be cleared before the request: an old one would end the wait
    // at once, and clearing them afterwards could lose an answer that came during the call.
    flags.usersResolved = false;
    flags.resolveFailed = false;
    flags.lookupTimedOut = false;
    bool asking = false;
    if (prly::IVyxMessenger* m = view_.messenger()) {
        plat::Variant names;
        names.vt = VT_ARRAY | VT_VARIANT;
        names.parray = plat::SafeArrayCreateVector(VT_VARIANT, 1, 1);
        plat::Variant text = plat::Variant::ofText(name);
        // The vector was created with lower bound 1, so its one element has index 1.
        const LONG at[1] = {1};
        plat::SafeArrayPutElement(names.parray, at, &text);
        asking = SUCCEEDED(m->ResolveUsers(names));
    }
    // A server that never answers is given up after the setting's wait.
    if (asking)
        view_.WaitForAnswer(kLookupTimer, static_cast<UINT>(view_.settings().lookupWaitSeconds) * 1000u,
                            [&] { return flags.usersResolved || flags.resolveFailed || flags.lookupTimedOut; });
    const std::vector<ResolveRow> answer = resolveTableTake();
    // A completed lookup is not enough: the first row must also be marked resolved and carry an
    // id. A failure, a timeout and an unknown name all end in the same report, with the typed text
    // left in place for another try.
    const bool resolved = asking && flags.usersResolved && !answer.empty() && answer[0].unresolved == 0 &&
                          answer[0].id[0] != '\0';
    if (!resolved) {
        view_.ReportError(kErrNotResolved, E_FAIL, true);
        return;
    }
    // strnlen bounds the reads, as an id or display name that fills its array may have no
    // terminator.
    addMember(std::string(answer[0].id, strnlen(answer[0].id, kNameSize)),
              std::string(answer[0].displayName, strnlen(answer[0].displayName, kNameSize)), head(itemText(kEdNickname)));
    setItemText(kEdName, "");
    setItemText(kEdNickname, "");
}

// Puts a person into the selected group, reusing the list's entry if the id is known. The same
// CContactEntry pointer sits in the list's entries and in the group's members; belongs and
// fillMembers depend on that when they look up a member's entry in the list.
void CListEditDlg::addMember(const std::string& id, const std::string& name, const std::string& nickname)
{
    CContactGroup* group = selectedGroup();
    if (!group) {
        view_.ReportError(kErrNoGroupSelected, E_FAIL, true);
        return;
    }
    if (group->groupType == kPublicGroup) {
        view_.ReportError(kErrPublicGroup, E_FAIL, true);
        return;
    }
    if (!list_.entries)
        list_.entries = std::make_unique<CNodeList>(true);
    CContactEntry* entry = nullptr;
    // The id identifies a person here, not the name: two people called "Ann Lee" with different
    // ids get separate entries.
    for (CListNode& n : list_.entries->nodes())
        if (n.entry && n.entry->kind != 0 && same(n.entry->id, id))
            entry = n.entry;
    if (!entry) {
        // The nickname is kept for a contact new to the list; one known
        // already keeps its own.
        entry = new CContactEntry{head(id), head(name), head(nickname), 1, 1};
        list_.entries->append(entry).state = kAdded;
    }
    if (!group->members)
        group->members = std::make_unique<CNodeList>(false);
    // Someone already in the group ends the call without a change mark. Removed nodes are left out
    // of this test so that they reach the revival below.
    for (const CListNode& n : group->members->nodes())
        if (n.entry && n.entry->kind != 0 && n.state != kRemoved && same(n.entry->id, id))
            return;
    // Reviving the old node avoids a second node for the same entry in one group.
    if (CListNode* old = group->members->find(entry))   // removed earlier in this editor
        old->state = kChanged;
    else
        group->members->append(entry).state = kAdded;
    // A group added in this session keeps kAdded; overwriting it with kChanged would lose the fact
    // that it is new.
    if (group->state != kAdded)
        group->state = kChanged;
    list_.editState = kChanged;
    fillMembers();
}

// A single selected member takes precedence over its group; with no member selected, the group
// itself is marked. Public groups refuse the removal of a member, but can be removed as a whole.
void CListEditDlg::removeClicked()
{
    const std::vector<int> members = control(kEdMembers)->selectedItems();
    CContactGroup* group = selectedGroup();
    if (members.size() == 1 && group) {
        if (group->groupType == kPublicGroup) {
            view_.ReportError(kErrPublicGroup, E_FAIL, true);
            return;
        }
        // The node is marked, not erased, so the change is still there to be stored and addMember
        // can find the node again. fillMembers then drops its row.
        memberRows_[static_cast<std::size_t>(members[0])]->state = kRemoved;
        list_.editState = kChanged;
        fillMembers();
        return;
    }
    if (!group)
        return;
    group->state = kRemoved;
    list_.editState = kChanged;
    // Refilling hides the group just marked and clears the member list, which was showing its
    // people.
    fillGroups();
}

// ---- The directory browser ----------------------------------------------------------

CDirectoryDlg::CDirectoryDlg(CMsgVw& view, CListEditDlg& editor)
    : Dialog(directoryTemplate(), editorResources()), view_(view), editor_(editor)
{
    setPlacesControls(true);
}

CDirectoryDlg::~CDirectoryDlg()
{
    // As in the editor, the window goes before the pictures its list view uses.
    destroy();
    if (images_)
        plat::destroyImageList(images_);
}

// Splits at the last blank, so "Mary Ann Lee" becomes "Lee, Mary Ann". Entries of a kind other
// than 1, such as groups, keep their name even if it has blanks. The result is for display; onOK
// works with the unchanged name in rows_.
std::string CDirectoryDlg::ShownName(const std::string& displayName, int kind)
{
    const std::size_t blank = displayName.rfind(' ');
    if (kind != 1 || blank == std::string::npos)
        return displayName;   // one word stays as it is
    return displayName.substr(blank + 1) + ", " + displayName.substr(0, blank);
}

bool CDirectoryDlg::onInitDialog()
{
    placeAll(*this, kDirectoryPlaces, std::size(kDirectoryPlaces), 308, 312 + kRowHeight + 12);
    images_ = pictures(kDirectoryBitmaps, std::size(kDirectoryBitmaps));
    plat::Control* entries = control(kDirEntries);
    entries->setImageList(images_);
    if (entries->addColumn({}, 175) < 0)
        view_.ReportError(kErrColumn, E_FAIL, true);
    control(kDirStart)->setTextLimit(static_cast<int>(kFieldChars));
    plat::Control* names = control(kDirNames);
    plat::Variant directories;
    if (prly::IVyxMessenger* m = view_.messenger();
        m && SUCCEEDED(m->GetDirectories(&directories)) && directories.vt == (VT_ARRAY | VT_VARIANT) &&
        directories.parray) {
        // These starting values describe an empty range: if neither bound can be read, the loop
        // does not run.
        LONG lower = 1, upper = 0;
        plat::SafeArrayGetLBound(directories.parray, 1, &lower);
        plat::SafeArrayGetUBound(directories.parray, 1, &upper);
        for (LONG i = std::max<LONG>(lower, 1); i <= upper; ++i) {
            plat::Variant name;
            const LONG at[1] = {i};
            // An element that is not text is left out of the combo box.
            if (SUCCEEDED(plat::SafeArrayGetElement(directories.parray, at, &name)) && name.vt == VT_BSTR)
                names->addItem(plat::bstrToUtf8(name.bstrVal));
        }
    }
    setItemText(kDirStart, "");
    // The selection must precede list(), which returns at once if no directory is selected. The
    // first directory's content is thus requested before the dialog is shown as ready.
    if (names->itemCount() > 0)
        names->setSelection(0);
    list();
    centerOn(owner());
    return true;
}

void CDirectoryDlg::onCommand(UINT id)
{
    if (id == static_cast<UINT>(kDirList)) {
        list();
        return;
    }
    Dialog::onCommand(id);
}

// Asks for the selected directory's content from the start text onwards and shows the answer. Rows
// are cleared before the request, so a refused request, a failure or a timeout leaves an empty
// list and not the entries of the previous directory.
void CDirectoryDlg::list()
{
    plat::Control* entries = control(kDirEntries);
    entries->clearItems();
    rows_.clear();
    plat::Control* names = control(kDirNames);
    prly::IVyxMessenger* m = view_.messenger();
    if (names->selection() < 0 || !m)
        return;
    const plat::Bstr directory = plat::Bstr::fromUtf8(head(names->itemText(names->selection())));
    const plat::Bstr start = plat::Bstr::fromUtf8(head(itemText(kDirStart)));
    WaitFlags& flags = waitFlags();
    // Cleared before the request, for the same reason as in the editor's name lookup;
    // lookupTimedOut and the timer are shared with it.
    flags.directoryAnswered = false;
    flags.directoryFailed = false;
    flags.lookupTimedOut = false;
    if (FAILED(m->GetDirectoryContent(directory.get(), start.get())))
        return;
    // A server that never answers leaves the list empty after the setting's wait.
    view_.WaitForAnswer(kLookupTimer, static_cast<UINT>(view_.settings().lookupWaitSeconds) * 1000u,
                        [&] { return flags.directoryAnswered || flags.lookupTimedOut; });
    // An answer may itself report failure, so the content is read only after both flags have been
    // checked.
    if (!flags.directoryAnswered || flags.directoryFailed)
        return;
    for (const DirectoryRow& r : directoryContent()) {
        const std::string display(r.second, strnlen(r.second, kNameSize));
        const int row = entries->addItem(ShownName(display, r.kind));
        if (row < 0) {
            view_.ReportError(kErrListView, E_FAIL, true);
            // No row was made, so none is stored; rows_ stays in step with the list view.
            continue;
        }
        entries->setItemImage(row, r.kind == 2 ? 0 : 1);
        // Stored by value, so onOK does not depend on the shared directory content staying as it
        // is.
        rows_.push_back(r);
    }
}

// Hands the selected rows to the editor and closes. Groups are added as public ones; people go
// into the group selected in the editor, with the display name as nickname. Entries the editor
// already shows are passed over without a message.
void CDirectoryDlg::onOK()
{
    std::vector<int> selected = control(kDirEntries)->selectedItems();
    // Sorted so that the entries are added in the order the directory shows them.
    std::sort(selected.begin(), selected.end());
    for (int row : selected) {
        if (row < 0 || row >= static_cast<int>(rows_.size()))
            continue;
        const DirectoryRow& r = rows_[static_cast<std::size_t>(row)];
        const std::string id(r.first, strnlen(r.first, kNameSize));
        const std::string display(r.second, strnlen(r.second, kNameSize));
        if (r.kind == 2) {
            if (!editor_.hasGroup(display))
                editor_.addGroup(display, true);
        } else if (!editor_.hasMember(id)) {
            editor_.addMember(id, display, display);
        }
    }
    control(kDirEntries)->clearItems();
    rows_.clear();
    endDialog(plat::IDOK);
}

} // namespace msgvw
