// designer/wfmap/routedlg.cpp — the route dialog of the lifecycle map: the
// general page (type, priority, names, labels, elapsed time), the lines and
// the participants (roles of the source state, users, a value list or a
// document property; at most 25), and the save chain behind OK.

#include "designer/wfmap/routedlg.h"

#include "interfaces/cfgtwexports.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "designer/wfmap/wfmapdlg.h"
#include "designer/wfmap/wfmapinternal.h"
#include "platform/winuser.h"

#include <algorithm>
#include <cstdlib>

namespace wfmap {

namespace {

using plat::ControlKind;
namespace st = plat::style;

// Edits one route of the lifecycle map in a modal dialog that works on its own copy, leg.
// runRouteDialog chooses the leg, runs the dialog and hands the copy to storeEditedRoute after OK.
// The fill methods load the three pages from leg.settings and already write some defaults back
// into it. Adding and removing participants changes that record at once, while texts, type,
// priority and lines are read by saveChain. A change of type or participant kind refills the
// candidates first and then calls showPage, which settles what is visible and enabled and ends in
// layout.
enum : int {
    kRouteTabs = 31643, kRouteCancel = 31644, kRouteOk = 31645, kTypeLabel = 31646, kType = 31647,
    kPriorityLabel = 31660, kPriority = 31661, kAuthentication = 31662,
    kPromptLabel = 31663, kPrompt = 31664, kSourceLabel = 31665, kSource = 31666, kDestLabel = 31677, kDest = 31678,
    kVoteSourceLabel = 31680, kVoteSource = 31681, kForwardLabel = 31682, kForward = 31683,
    kForwardPromptLabel = 31684, kForwardPrompt = 31685, kBackwardLabel = 31686, kBackward = 31687,
    kBackwardPromptLabel = 31688, kBackwardPrompt = 31689, kElapsedStateLabel = 31690, kElapsedState = 31691,
    kElapsedLabel = 31692, kElapsed = 31693, kElapsedSpin = 31694, kElapsedUnit = 31695,
    kColourLabel = 31700, kColour = 31701, kWidthLabel2 = 31702, kWidth2 = 31703, kWidthSpin2 = 31704,
    kForwardColourLabel = 31710, kForwardColour = 31712, kForwardWidthLabel = 31713, kForwardWidth = 31714,
    kForwardWidthSpin = 31715, kBackColourLabel = 31716, kBackColour = 31718, kBackWidthLabel = 31719,
    kBackWidth = 31720, kBackWidthSpin = 31721,
    kByRoles = 31730, kByUsers = 31731, kCandidates = 31732, kParticipants = 31733, kAdd = 31734, kRemove = 31735,
    kCandidateMembers = 31736, kParticipantMembers = 31737, kByValueList = 31740, kByProperty = 31741,
    kPicked = 31742, kValueList = 31743, kProperty = 31744, kVoteTypeLabel = 31750, kVoteType = 31751,
    kVoteNumberLabel = 31752, kVoteNumber = 31753, kVoteNumberSpin = 31754,
};

enum : UINT {
    kStrGeneralPage = 31510, kStrLinesPage = 31511, kStrParticipantsPage = 31512, kStrTitleNew = 31515,
    kStrTitleEdit = 31516, kStrTitleView = 31517, kStrCandidates = 31518, kStrParticipantsColumn = 31519,
    kStrTransition = 31535, kStrVote = 31536, kStrVoteType0 = 31540, kStrVoteType1 = 31541, kStrVoteType2 = 31542,
    kStrPriorityHigh = 31545, kStrPriorityNormal = 31546, kStrPriorityLow = 31547,
};

constexpr LONG kRoleType = 8;
constexpr DWORD kUserValueList = 1;
constexpr LONG kUserType = 31;
// A route's dwFlags hold the type in bits 0 to 2, the priority in bits 3 to 6 and the password
// question in bit 7. Normal priority, 5, is therefore stored as 5 << 3 = 40.
constexpr DWORD kPriorityShift = 3;
constexpr DWORD kPriorityMask = 0xFu << kPriorityShift;
constexpr DWORD kAuthenticationBit = 1u << 7;
// dwVote packs three values: how participants are chosen in bits 0 to 2, the vote type in bits 3
// to 5 and the number of votes in bits 6 to 10. Mode 1 with vote type 2 and three votes is 1 + 16
// + 192 = 209.
constexpr DWORD kUserModeMask = 0x7u;
constexpr DWORD kVoteTypeShift = 3;
constexpr DWORD kVoteTypeMask = 0x7u << kVoteTypeShift;
constexpr DWORD kVoteNumberShift = 6;
// Five bits reach 31, which is enough for the limit of 25 participants.
constexpr DWORD kVoteNumberMask = 0x1Fu << kVoteNumberShift;
// saveChain passes only the low 16 bits on to the message: 0x4E17 becomes 19991, and 0x4E18 below
// becomes 19992.
constexpr HRESULT kNoValueList = static_cast<HRESULT>(0x80044E17);
constexpr HRESULT kNoProperty = static_cast<HRESULT>(0x80044E18);

// Built on the first call and shared by later dialogs. The entries carry no positions, since
// layout() places the controls; their order and ids matter, because showPage works on ranges of
// ids.
const plat::DialogTemplate& routeTemplate()
{
    static const plat::DialogTemplate tpl{
        kRouteDialog, "Route",
        {
            {kRouteTabs, ControlKind::kTab},
            {kTypeLabel, ControlKind::kStatic, "Type:"},
            {kType, ControlKind::kCombo},
            {kPriorityLabel, ControlKind::kStatic, "Priority:"},
            {kPriority, ControlKind::kCombo},
            {kAuthentication, ControlKind::kCheckBox, "Ask for the password"},
            {kPromptLabel, ControlKind::kStatic, "Label:"},
            {kPrompt, ControlKind::kEdit},
            {kSourceLabel, ControlKind::kStatic, "From state:"},
            {kSource, ControlKind::kEdit},
            {kDestLabel, ControlKind::kStatic, "To state:"},
            {kDest, ControlKind::kEdit},
            {kVoteSourceLabel, ControlKind::kStatic, "From state:"},
            {kVoteSource, ControlKind::kEdit},
            {kForwardLabel, ControlKind::kStatic, "State when accepted:"},
            {kForward, ControlKind::kEdit},
            {kForwardPromptLabel, ControlKind::kStatic, "Label when accepted:"},
            {kForwardPrompt, ControlKind::kEdit},
            {kBackwardLabel, ControlKind::kStatic, "State when rejected:"},
            {kBackward, ControlKind::kCombo},
            {kBackwardPromptLabel, ControlKind::kStatic, "Label when rejected:"},
            {kBackwardPrompt, ControlKind::kEdit},
            {kElapsedStateLabel, ControlKind::kStatic, "State when time is up:"},
            {kElapsedState, ControlKind::kCombo},
            {kElapsedLabel, ControlKind::kStatic, "Time allowed:"},
            {kElapsed, ControlKind::kEdit, "1", st::kNumber},
            {kElapsedSpin, ControlKind::kSpin},
            {kElapsedUnit, ControlKind::kCombo},
            {kColourLabel, ControlKind::kStatic, "Colour:"},
            {kColour, ControlKind::kButton, "#000000"},
            {kWidthLabel2, ControlKind::kStatic, "Width:"},
            {kWidth2, ControlKind::kEdit, "1", st::kNumber},
            {kWidthSpin2, ControlKind::kSpin},
            {kForwardColourLabel, ControlKind::kStatic, "Colour when accepted:"},
            {kForwardColour, ControlKind::kButton, "#000000"},
            {kForwardWidthLabel, ControlKind::kStatic, "Width when accepted:"},
            {kForwardWidth, ControlKind::kEdit, "1", st::kNumber},
            {kForwardWidthSpin, ControlKind::kSpin},
            {kBackColourLabel, ControlKind::kStatic, "Colour when rejected:"},
            {kBackColour, ControlKind::kButton, "#000000"},
            {kBackWidthLabel, ControlKind::kStatic, "Width when rejected:"},
            {kBackWidth, ControlKind::kEdit, "1", st::kNumber},
            {kBackWidthSpin, ControlKind::kSpin},
            {kByRoles, ControlKind::kRadio, "Roles", st::kGroup},
            {kByUsers, ControlKind::kRadio, "Users"},
            {kPicked, ControlKind::kRadio, "Chosen here", st::kGroup},
            {kByValueList, ControlKind::kRadio, "From a value list"},
            {kByProperty, ControlKind::kRadio, "From a property"},
            {kValueList, ControlKind::kCombo},
            {kProperty, ControlKind::kCombo},
            {kCandidates, ControlKind::kListView, "", st::kMultiSelect},
            {kParticipants, ControlKind::kListView, "", st::kMultiSelect},
            {kAdd, ControlKind::kButton, "Add >"},
            {kRemove, ControlKind::kButton, "< Remove"},
            {kCandidateMembers, ControlKind::kButton, "Members..."},
            {kParticipantMembers, ControlKind::kButton, "Members..."},
            {kVoteTypeLabel, ControlKind::kStatic, "Votes needed:"},
            {kVoteType, ControlKind::kCombo},
            {kVoteNumberLabel, ControlKind::kStatic, "Number of votes:"},
            {kVoteNumber, ControlKind::kEdit, "1", st::kNumber},
            {kVoteNumberSpin, ControlKind::kSpin},
            {kRouteOk, ControlKind::kButton, "OK", st::kDefaultButton},
            {kRouteCancel, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

// The same limit of 64 that onInitDialog gives the edits. It is applied again on saving because
// the text of the backward state comes from a combo, which has no such limit.
std::string trimmed64(const std::string& text) { return text.substr(0, 64); }

} // namespace

// The route is copied into leg, so Cancel leaves the model as it was. Source and destination are
// indexes into model.states; an index outside it, such as -1, shows as an empty name.
CVyxWFMapRouteDlg::CVyxWFMapRouteDlg(CVyxWFMapModel& model, const CVyxWFMapDlg* viewer, const CVyxWFMapRoute& edited,
                                     int source, int destination, LONG dialogMode, LONG editable)
    : Dialog(routeTemplate(), rscModule()), leg(edited), mode(dialogMode), participantsEditable(editable),
      model_(model), viewer_(viewer), source_(source), destination_(destination)
{
    setPlacesControls(true);
}

// Asks the combo and not the record, because the type of a new route can change while the dialog
// is open and leg.settings learns of it only in saveChain. No selection counts as a transition.
bool CVyxWFMapRouteDlg::isVote() const
{
    const plat::Control* type = control(kType);
    return type->selection() >= 0 && type->itemData(type->selection()) == kRouteTypeVote;
}

// The users button can still be checked after the type has changed to a transition, so the type is
// asked as well.
bool CVyxWFMapRouteDlg::usersChosen() const { return isVote() && isChecked(kByUsers) == 1; }

// Participants fill the array from the front and the first empty name ends them. An entry behind a
// gap would not be counted, which is why removals move the rest up.
int CVyxWFMapRouteDlg::participantCount() const
{
    int n = 0;
    while (n < kMaxParticipants && leg.settings.roles[n].achName[0])
        ++n;
    return n;
}

std::string stateName(CVyxWFMapModel& model, int index)
{
    if (index < 0 || index >= static_cast<int>(model.states.size()))
        return {};
    return textOf(model.states[static_cast<std::size_t>(index)]->entry.achName);
}

bool CVyxWFMapRouteDlg::onInitDialog()
{
    move({0, 0, 620, 480});
    setTitle(rscString(mode == kModeNew ? kStrTitleNew : mode == kModeEdit ? kStrTitleEdit : kStrTitleView));
    plat::Control* priority = control(kPriority);
    // The item data, 4 to 6, are the levels stored in the flags. Normal is preselected and stays
    // so when the record holds another level, such as 0.
    priority->addItem(rscString(kStrPriorityHigh), 4);
    priority->addItem(rscString(kStrPriorityNormal), 5);
    priority->addItem(rscString(kStrPriorityLow), 6);
    priority->setSelection(1);
    fillStateCombo(kBackward, true);
    fillStateCombo(kElapsedState, false);
    control(kElapsedSpin)->setRange(1, 100);
    setSpinNumber(*this, kElapsedSpin, kElapsed, 1);
    fillUnitCombo(*this, kElapsedUnit);
    control(kElapsedUnit)->setSelection(0);
    for (int spin : {kWidthSpin2, kForwardWidthSpin, kBackWidthSpin}) {
        control(spin)->setRange(1, 10);
        // Here and in onEvent the edit's id is the spin's id less one, as with 31704 and 31703.
        // New pairs have to keep that numbering.
        setSpinNumber(*this, spin, spin - 1, 1);
    }
    for (int swatch : {kColour, kForwardColour, kBackColour})
        setSwatch(*this, swatch, 0);
    control(kCandidates)->addColumn(rscString(kStrCandidates), 200);
    control(kParticipants)->addColumn(rscString(kStrParticipantsColumn), 200);
    plat::Control* type = control(kType);
    type->addItem(rscString(kStrTransition), kRouteTypeTransition);
    // Votes are offered without a viewer, or when the viewer's documentChanges is 1; otherwise the
    // transition is the combo's only entry.
    if (!viewer_ || viewer_->documentChanges == 1)
        type->addItem(rscString(kStrVote), kRouteTypeVote);
    plat::Control* voteType = control(kVoteType);
    voteType->addItem(rscString(kStrVoteType0), 0);
    voteType->addItem(rscString(kStrVoteType1), 1);
    voteType->addItem(rscString(kStrVoteType2), 2);
    voteType->setSelection(0);
    // fillParticipants sets the radio buttons only for votes, so this is the state that
    // transitions keep.
    setChecked(kByRoles, 1);
    for (int edit : {kPrompt, kSource, kDest, kVoteSource, kForward, kForwardPrompt, kBackwardPrompt})
        control(edit)->setTextLimit(64);
    plat::Control* tabs = control(kRouteTabs);
    tabs->addItem(rscString(kStrGeneralPage));
    tabs->addItem(rscString(kStrLinesPage));
    tabs->addItem(rscString(kStrParticipantsPage));
    tabs->setSelection(0);
    currentTab_ = -1;
    // The general page comes first because it selects the type, which chooseCandidates,
    // limitVoteNumber and showPage ask through isVote(). showPage comes last because its buttons
    // depend on the rows in both lists.
    fillGeneral();
    fillLines();
    chooseCandidates();
    fillParticipants();
    showPage();
    centerOn(owner());
    return true;
}

void CVyxWFMapRouteDlg::fillStateCombo(int id, bool skipSource)
{
    plat::Control* c = control(id);
    c->clearItems();
    // Entry 0 stands for no state, and saveChain recognises it by this same text. With the source
    // left out, later entries no longer match the state indexes, so the combos are searched by
    // text.
    c->addItem(rscString(kStrNone));
    for (std::size_t i = 0; i < model_.states.size(); ++i)
        if (!skipSource || static_cast<int>(i) != source_)
            c->addItem(textOf(model_.states[i]->entry.achName));
    c->setSelection(0);
}

void CVyxWFMapRouteDlg::fillGeneral()
{
    WorkflowRoute& s = leg.settings;
    // A type the combo does not offer is not found, and the first entry, the transition, is
    // selected instead.
    control(kType)->setSelection(std::max(0, control(kType)->findItemData(routeType(s))));
    const DWORD priority = (s.dwFlags & kPriorityMask) >> kPriorityShift;
    if (control(kPriority)->findItemData(priority) >= 0)
        control(kPriority)->setSelection(control(kPriority)->findItemData(priority));
    setChecked(kAuthentication, (s.dwFlags & kAuthenticationBit) ? 1 : 0);
    const std::string from = stateName(model_, source_);
    const std::string to = stateName(model_, destination_);
    // A new route can still become either type, so the controls of both are filled. Only the
    // controls are set here; the record receives the values in saveChain.
    if (mode == kModeNew) {
        std::string shownTo = to;
        // The proposed label of the route is the destination's label() and not its name; with no
        // valid destination it stays empty.
        if (destination_ >= 0 && destination_ < static_cast<int>(model_.states.size()))
            shownTo = model_.states[static_cast<std::size_t>(destination_)]->label();
        for (int id : {kSource, kVoteSource})
            setItemText(id, from);
        for (int id : {kDest, kForward})
            setItemText(id, to);
        for (int id : {kPrompt, kForwardPrompt})
            setItemText(id, shownTo);
        return;
    }
    // Empty texts of an existing transition are completed in the dialog's copy from the names of
    // its two states; an empty label becomes the destination's name.
    if (routeType(s) == kRouteTypeTransition) {
        if (!s.achSourceState[0])
            putText(s.achSourceState, from);
        if (!s.achDestState[0])
            putText(s.achDestState, to);
        if (!s.achPrompt[0])
            putText(s.achPrompt, to);
        setItemText(kPrompt, textOf(s.achPrompt));
        setItemText(kSource, textOf(s.achSourceState));
        setItemText(kDest, textOf(s.achDestState));
        return;
    }
    // A vote uses the same three fields differently: achPrompt holds the source state,
    // achSourceState the state when accepted and achDestState the label when accepted. A vote in
    // Draft that leads to Approved under the label Accept is stored as Draft, Approved, Accept.
    // saveChain writes them in the same way, so both places must change together.
    if (!s.achPrompt[0])
        putText(s.achPrompt, from);
    if (!s.achSourceState[0])
        putText(s.achSourceState, to);
    if (!s.achDestState[0])
        putText(s.achDestState, textOf(s.achSourceState));
    setItemText(kVoteSource, textOf(s.achPrompt));
    setItemText(kForward, textOf(s.achSourceState));
    setItemText(kForwardPrompt, textOf(s.achDestState));
    plat::Control* backward = control(kBackward);
    // A rejected state that is empty or no longer in the combo selects entry 0, no state.
    backward->setSelection(s.achBackwardState[0] ? std::max(0, backward->findItemText(textOf(s.achBackwardState))) : 0);
    if (!s.achBackwardPrompt[0])
        putText(s.achBackwardPrompt, textOf(s.achBackwardState));
    setItemText(kBackwardPrompt, textOf(s.achBackwardPrompt));
    plat::Control* elapsed = control(kElapsedState);
    // The state for expired time is shown only when the vote also has a state for rejection.
    elapsed->setSelection(s.achBackwardState[0] && s.achElapsedTimeState[0]
                              ? std::max(0, elapsed->findItemText(textOf(s.achElapsedTimeState)))
                              : 0);
    LONG number = 0;
    LONG unit = 0;
    splitSeconds(s.lElapsedTime, &number, &unit);
    plat::Control* units = control(kElapsedUnit);
    // A unit the combo does not hold leaves its first entry selected, as set in onInitDialog.
    if (units->findItemData(static_cast<DWORD>(unit)) >= 0)
        units->setSelection(units->findItemData(static_cast<DWORD>(unit)));
    setSpinNumber(*this, kElapsedSpin, kElapsed, number);
}

void CVyxWFMapRouteDlg::fillLines()
{
    WorkflowRoute& s = leg.settings;
    // Zero or negative widths become 1 in the record, the lower end of the range that onInitDialog
    // gives the width spins.
    if (s.lWidth <= 0)
        s.lWidth = 1;
    if (routeType(s) == kRouteTypeTransition) {
        setSwatch(*this, kColour, static_cast<DWORD>(s.lColor));
        setSpinNumber(*this, kWidthSpin2, kWidth2, s.lWidth);
        return;
    }
    if (s.lBackwardWidth <= 0)
        s.lBackwardWidth = 1;
    // In a vote lColor and lWidth belong to the accepted line, the backward fields to the rejected
    // one.
    setSwatch(*this, kForwardColour, static_cast<DWORD>(s.lColor));
    setSwatch(*this, kBackColour, static_cast<DWORD>(s.lBackwardColor));
    setSpinNumber(*this, kForwardWidthSpin, kForwardWidth, s.lWidth);
    setSpinNumber(*this, kBackWidthSpin, kBackWidth, s.lBackwardWidth);
}

void CVyxWFMapRouteDlg::fillUsers()
{
    // The library is asked once per dialog. The two maps translate both ways, from id to display
    // name for showing and from display name to id for storing.
    if (!usersFilled_) {
        utlVyxList users{};
        vyxcfgutil_cfgGetUserList(nullptr, &users, model_.lib, handle());
        const DWORD n = vyxutil_utlVyxListHeldCount(&users, sizeof(NameEntry));
        const auto* names = vyxutil_utlVyxListItems<NameEntry>(users);
        for (DWORD i = 0; i < n; ++i) {
            userName_[textOf(names[i].achName)] = textOf(names[i].achDisplayName);
            userId_[textOf(names[i].achDisplayName)] = textOf(names[i].achName);
        }
        vyxdmobj_NameListFree(&users);
        usersFilled_ = true;
    }
    plat::Control* list = control(kCandidates);
    // Rows are appended, so callers clear the list first. A user without a display name appears
    // under the id.
    for (const auto& [id, shown] : userName_)
        list->addItem(shown.empty() ? id : shown);
}

void CVyxWFMapRouteDlg::fillProperties()
{
    // The combo is filled once and left alone afterwards, so switching between the radio buttons
    // keeps the property chosen in it.
    if (propertiesFilled_)
        return;
    utlVyxList names{};
    vyxcfgutil_cfgGetPropertyList(nullptr, &names, model_.lib, 1, handle());
    const DWORD n = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
    const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
    for (DWORD i = 0; i < n; ++i)
        control(kProperty)->addItem(textOf(entries[i].achDisplayName[0] ? entries[i].achDisplayName : entries[i].achName),
                                    i);
    vyxdmobj_NameListFree(&names);
    propertiesFilled_ = true;
}

// Reads a value list (kind 16) by name; null when it cannot be read.
DmObj* CVyxWFMapRouteDlg::readValueList(const std::string& name) const
{
    // No library or no name, as when nothing is selected in the combo, gives null without a read.
    // A list that is returned belongs to the caller, who frees it with vyxdmobj_ObjectAllocFree.
    if (!model_.lib || name.empty())
        return nullptr;
    DmObj* list = nullptr;
    if (vyxdmobj_ObjectAllocInitialize(&list, model_.lib->session.hdr.libType, vyxDmObjTypeCvlListCfg, nullptr) != S_OK)
        return nullptr;
    putText(list->hdr.achName, name);
    // The last argument is 1 only when the viewer is in document mode. After a failed read the
    // method relies on the free call, which gets the pointer's address, to leave null for the
    // return.
    if (vyxcfgutil_cfgRead(list, model_.lib, viewer_ && viewer_->documentMode ? 1 : 0) != S_OK)
        vyxdmobj_ObjectAllocFree(&list);
    return list;
}

void CVyxWFMapRouteDlg::fillValueLists()
{
    if (valueListsFilled_)
        return;
    // Set before the read, so a library that gives no lists is not asked again by this dialog.
    valueListsFilled_ = true;
    utlVyxList lists{};
    if (!model_.lib || vyxcfgutil_cfgobjGetCfgList(&lists, vyxDmObjTypeCvlListCfg, 1, 0, 0, nullptr, model_.lib) != S_OK)
        return;
    const DWORD n = vyxutil_utlVyxListHeldCount(&lists, sizeof(PartialObject));
    const auto* entries = vyxutil_utlVyxListItems<PartialObject>(lists);
    for (DWORD i = 0; i < n; ++i) {
        // Only lists of users (list type 1) name participants.
        const std::string name = textOf(entries[i].hdr.achName);
        // The list type sits in the low four bits of the full record's dwFlags, so each list is
        // read whole just to decide whether its name is offered.
        if (DmObj* list = readValueList(name)) {
            if ((reinterpret_cast<const CvlListCfg*>(list)->dwFlags & 0xFu) == kUserValueList)
                control(kValueList)->addItem(name);
            vyxdmobj_ObjectAllocFree(&list);
        }
    }
    vyxdmobj_PartialObjectListFree(&lists);
}

void CVyxWFMapRouteDlg::listValues()
{
    plat::Control* candidates = control(kCandidates);
    // Cleared before the read, so an unreadable or unselected list leaves no values of the
    // previous one behind.
    candidates->clearItems();
    DmObj* list = readValueList(itemText(kValueList));
    if (!list)
        return;
    const auto* cvl = reinterpret_cast<const CvlListCfg*>(list);
    const DWORD n = vyxutil_utlVyxListHeldCount(&cvl->values, sizeof(plat::Slot<char>));
    const auto* values = vyxutil_utlVyxListItems<plat::Slot<char>>(cvl->values);
    for (DWORD i = 0; i < n; ++i)
        if (const char* value = values[i].get())
            candidates->addItem(value);
    vyxdmobj_ObjectAllocFree(&list);
    enableParticipantButtons();
}

// Candidates follow the participant kind: the source state's roles for transitions and votes by
// role, the values of the chosen list, or the library's users. For a property the list stays
// empty, since the participants are not named in the route.
void CVyxWFMapRouteDlg::chooseCandidates()
{
    plat::Control* list = control(kCandidates);
    list->clearItems();
    const bool users = usersChosen();
    // Each combo can be used only while its own radio button is the chosen one.
    enableControl(kValueList, users && isChecked(kByValueList) == 1);
    enableControl(kProperty, users && isChecked(kByProperty) == 1);
    if (!users) {
        if (source_ >= 0 && source_ < static_cast<int>(model_.states.size()))
            for (const std::string& role : model_.states[static_cast<std::size_t>(source_)]->roles)
                list->addItem(role);
        return;
    }
    if (isChecked(kByValueList) == 1) {
        fillValueLists();
        listValues();
    }
    else if (isChecked(kByProperty) == 1)
        fillProperties();
    else
        fillUsers();
}

void CVyxWFMapRouteDlg::fillParticipants()
{
    WorkflowRoute& s = leg.settings;
    // The modes are 0 for roles, 1 for users chosen here, 2 for a value list and 3 for a property;
    // only votes set the radio buttons from them.
    const DWORD userMode = s.dwVote & kUserModeMask;
    if (routeType(s) == kRouteTypeVote) {
        setChecked(kByRoles, userMode == 0 ? 1 : 0);
        setChecked(kByUsers, userMode == 0 ? 0 : 1);
        setChecked(kPicked, userMode == 1 ? 1 : 0);
        setChecked(kByValueList, userMode == 2 ? 1 : 0);
        setChecked(kByProperty, userMode == 3 ? 1 : 0);
        // These kinds need two passes: the first chooseCandidates fills the combo so that the
        // stored name can be found in it, and the call after this block lists the values of the
        // list now selected.
        if (userMode == 2 || userMode == 3) {
            chooseCandidates();
            plat::Control* combo = control(userMode == 2 ? kValueList : kProperty);
            combo->setSelection(combo->findItemText(textOf(s.achCvlList)));
        }
        chooseCandidates();
    }
    // Only roles are checked against the source state; names of users or values stay as stored.
    const bool roles = routeType(s) == kRouteTypeTransition || userMode == 0;
    std::vector<std::string> sourceRoles;
    if (source_ >= 0 && source_ < static_cast<int>(model_.states.size()))
        sourceRoles = model_.states[static_cast<std::size_t>(source_)]->roles;
    plat::Control* rows = control(kParticipants);
    rows->clearItems();
    // The step to the next entry is taken only for a kept one. With roles A, B and C and B no
    // longer linked, C moves into place 1 and is examined there next; stepping in the loop's head
    // would skip it.
    for (int i = 0; i < kMaxParticipants && s.roles[i].achName[0];) {
        std::string name = textOf(s.roles[i].achName);
        if (roles) {
            const bool linked = std::any_of(sourceRoles.begin(), sourceRoles.end(),
                                            [&](const std::string& r) { return sameText(r, name); });
            if (!linked) {
                // A role no longer linked to the source state leaves the route.
                std::copy(s.roles + i + 1, s.roles + kMaxParticipants, s.roles + i);
                // Moving the entries up leaves the last one twice in a full array, so the last
                // place is emptied.
                s.roles[kMaxParticipants - 1] = WorkflowRole{};
                continue;
            }
        }
        std::string shown = name;
        if (routeType(s) == kRouteTypeVote && userMode == 1) {
            // Loads the two name maps for the lookup below. It also appends rows to the
            // candidates, so the list is cleared and filled anew right after.
            fillUsers();
            control(kCandidates)->clearItems();
            chooseCandidates();
            // A stored id is shown by its display name. A record that holds a display name instead
            // is corrected to the id and still shows the name: with the id user7 for Seventh User,
            // either form shows Seventh User and ends as user7.
            if (const auto known = userName_.find(name); known != userName_.end() && !known->second.empty()) {
                shown = known->second;
            } else if (const auto id = userId_.find(name); id != userId_.end()) {
                putText(s.roles[i].achName, id->second);
            }
        }
        rows->addItem(shown);
        ++i;
    }
    const DWORD voteType = (s.dwVote & kVoteTypeMask) >> kVoteTypeShift;
    control(kVoteType)->setSelection(std::max(0, control(kVoteType)->findItemData(voteType)));
    // Comes after the loop, because the upper limit is the number of participants that are left.
    limitVoteNumber();
    enableParticipantButtons();
}

void CVyxWFMapRouteDlg::limitVoteNumber()
{
    WorkflowRoute& s = leg.settings;
    const bool property = isChecked(kByProperty) == 1 && usersChosen();
    // A property names its participants elsewhere, so up to 25 votes can be asked for. Otherwise
    // no more votes than participants are possible.
    const int high = property ? kMaxParticipants : std::min(participantCount(), kMaxParticipants);
    LONG number = static_cast<LONG>((s.dwVote & kVoteNumberMask) >> kVoteNumberShift);
    // With three participants a stored 5 becomes 3. Without participants both limits are 0 and so
    // is the number; adding the first participant then raises it to 1.
    number = std::clamp<LONG>(number, high > 0 ? 1 : 0, high);
    // Only the number's bits are replaced; the mode and the vote type in the same word stay.
    s.dwVote = (s.dwVote & ~kVoteNumberMask) | (static_cast<DWORD>(number) << kVoteNumberShift);
    control(kVoteNumberSpin)->setRange(high > 0 ? 1 : 0, high);
    setSpinNumber(*this, kVoteNumberSpin, kVoteNumber, number);
}

void CVyxWFMapRouteDlg::enableParticipantButtons()
{
    // participantsEditable has the last word for both buttons, even in view mode: the participants
    // can be open to change while the rest of the route is only shown.
    const bool editable = mode != kModeView || participantsEditable;
    const int rows = control(kParticipants)->itemCount();
    enableControl(kAdd, editable && participantsEditable && control(kCandidates)->itemCount() > 0
                            && rows < kMaxParticipants);
    enableControl(kRemove, editable && participantsEditable && rows > 0);
}

void CVyxWFMapRouteDlg::addParticipants()
{
    WorkflowRoute& s = leg.settings;
    int n = participantCount();
    if (n >= kMaxParticipants)
        return;
    const bool users = usersChosen();
    const LONG type = users ? kUserType : kRoleType;
    plat::Control* candidates = control(kCandidates);
    plat::Control* rows = control(kParticipants);
    for (int row : candidates->selectedItems()) {
        // Asked for each selected row, so a large selection fills the free places and the rest of
        // it is left out.
        if (n >= kMaxParticipants)
            break;
        const std::string shown = candidates->itemText(row);
        // A participant already listed is skipped. The row found has to equal the candidate
        // exactly, so a looser match by findItemText does not count as a duplicate.
        if (rows->findItemText(shown) >= 0 && rows->itemText(rows->findItemText(shown)) == shown)
            continue;
        std::string name = shown;
        // Only users chosen here are turned from display name into id; roles and values of a value
        // list are stored as shown.
        if (users && isChecked(kPicked) == 1)
            if (const auto id = userId_.find(shown); id != userId_.end())
                name = id->second;
        // The whole entry is reset because an unused one may still hold old values: saveChain
        // empties only the names when a property is chosen.
        s.roles[n] = WorkflowRole{};
        putText(s.roles[n].achName, name);
        s.roles[n].lObjType = type;
        rows->addItem(shown);
        ++n;
    }
    limitVoteNumber();
    enableParticipantButtons();
}

void CVyxWFMapRouteDlg::removeParticipants()
{
    WorkflowRoute& s = leg.settings;
    std::vector<int> rows = control(kParticipants)->selectedItems();
    // From the highest row down, so the lower row numbers stay right. With rows 1 and 3 selected,
    // removing 1 first would turn the old row 4 into row 3 and take out the wrong one.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
        if (row < 0 || row >= kMaxParticipants)
            continue;
        // The row number serves as the index into the roles, and the later entries close the gap,
        // since the first empty name ends the participants.
        std::copy(s.roles + row + 1, s.roles + kMaxParticipants, s.roles + row);
        s.roles[kMaxParticipants - 1] = WorkflowRole{};
        control(kParticipants)->deleteItem(row);
    }
    limitVoteNumber();
    enableParticipantButtons();
}

void CVyxWFMapRouteDlg::showRoleMembers(int list)
{
    const plat::Control* rows = control(list);
    // With several rows selected only the first is shown.
    const int row = rows->selectedItems().empty() ? -1 : rows->selectedItems().front();
    if (row < 0)
        return;
    const std::string role = rows->itemText(row);
    saveChain();   // the page's values first; a refusal does not matter here
    plat::ModuleHandle editor = plat::loadModule("QanCfgTw");
    if (!editor)
        editor = plat::loadModuleBeside(reinterpret_cast<const void*>(&runRouteDialog), "QanCfgTw");
    // The module is looked for by name and then beside the module that holds this code; without it
    // the button does nothing.
    if (!editor)
        return;
    if (const auto show = QAN_MODULE_FUNCTION(editor, vyxRoleMembersDisplay)) {
        CfgLink link{};
        link.hdr.objType = vyxDmObjTypeCfgLink;
        link.hdr.libType = model_.lib ? model_.lib->session.hdr.libType : vyxLibTypeHoldfastMgr;
        link.lNodeCount = 3;
        const WorkflowRoute& s = leg.settings;
        // The path runs from the document class over the source state to the role. A vote keeps
        // its source state in achPrompt, hence the choice by type, and saveChain above has brought
        // both fields up to date.
        const std::pair<LONG, std::string> path[] = {
            {vyxDmObjTypeClassCfg, textOf(model_.className)},
            {vyxDmObjTypeStateCfg, routeType(s) == kRouteTypeVote ? textOf(s.achPrompt) : textOf(s.achSourceState)},
            {vyxDmObjTypeRole, role}};
        for (int i = 0; i < 3; ++i) {
            link.aNodes[i].objType = path[i].first;
            putText(link.aNodes[i].achName, path[i].second);
        }
        show(reinterpret_cast<const DmObj*>(&link), model_.lib, handle());
    }
    plat::unloadModule(editor);
}

// Copies the pages into leg.settings and returns false, after a message, when a vote names neither
// the value list nor the property its radio button asks for. The general values and lines are
// already in the record by then.
bool CVyxWFMapRouteDlg::saveChain()
{
    WorkflowRoute& s = leg.settings;
    // General.
    const plat::Control* type = control(kType);
    // Without a selection the route is saved as a transition, and below with normal priority, 5.
    const DWORD kind = type->selection() >= 0 ? type->itemData(type->selection()) : kRouteTypeTransition;
    const plat::Control* priority = control(kPriority);
    const DWORD level = priority->selection() >= 0 ? priority->itemData(priority->selection()) : 5;
    // Only the type, priority and password bits are replaced and higher ones are kept. Normal
    // priority with the password asked adds 40 + 128 = 168 to the type's bits.
    s.dwFlags = (s.dwFlags & ~(0x7u | kPriorityMask | kAuthenticationBit)) | (kind & 0x7u)
        | ((level << kPriorityShift) & kPriorityMask) | (isChecked(kAuthentication) == 1 ? kAuthenticationBit : 0);
    if (kind == kRouteTypeTransition) {
        putText(s.achPrompt, trimmed64(itemText(kPrompt)));
        putText(s.achSourceState, trimmed64(itemText(kSource)));
        putText(s.achDestState, trimmed64(itemText(kDest)));
        // An empty label takes the destination's name. A transition has no rejected side, so the
        // backward fields are emptied after it.
        if (!s.achPrompt[0])
            putText(s.achPrompt, textOf(s.achDestState));
        putText(s.achBackwardState, "");
        putText(s.achBackwardPrompt, "");
    } else {
        // The counterpart of fillGeneral for votes: source state, accepted state and accepted
        // label go into the prompt, source and destination fields, in this order.
        putText(s.achPrompt, trimmed64(itemText(kVoteSource)));
        putText(s.achSourceState, trimmed64(itemText(kForward)));
        putText(s.achDestState, trimmed64(itemText(kForwardPrompt)));
        if (!s.achDestState[0])
            putText(s.achDestState, textOf(s.achSourceState));
        std::string backward = itemText(kBackward);
        if (backward == rscString(kStrNone))
            backward.clear();
        putText(s.achBackwardState, trimmed64(backward));
        putText(s.achBackwardPrompt, "");
        // The label for rejection is kept only together with a state for it, and takes that
        // state's name when left empty.
        if (!backward.empty()) {
            putText(s.achBackwardPrompt, trimmed64(itemText(kBackwardPrompt)));
            if (!s.achBackwardPrompt[0])
                putText(s.achBackwardPrompt, textOf(s.achBackwardState));
        }
        putText(s.achElapsedTimeState, "");
        s.lElapsedTime = 0;
    }
    // Lines.
    if (kind == kRouteTypeTransition) {
        s.lColor = static_cast<LONG>(swatchColour(*this, kColour));
        // The edit is taken here as well as on losing the focus, so a number typed just before OK
        // counts.
        s.lWidth = takeSpinEdit(*this, kWidthSpin2, kWidth2);
        // A transition ends here: the vote rules and the source of participants in the record stay
        // as they were.
        return true;
    }
    s.lColor = static_cast<LONG>(swatchColour(*this, kForwardColour));
    s.lBackwardColor = static_cast<LONG>(swatchColour(*this, kBackColour));
    s.lWidth = takeSpinEdit(*this, kForwardWidthSpin, kForwardWidth);
    s.lBackwardWidth = takeSpinEdit(*this, kBackWidthSpin, kBackWidth);
    // Vote rules.
    const plat::Control* voteType = control(kVoteType);
    const DWORD votes = voteType->selection() >= 0 ? voteType->itemData(voteType->selection()) : 0;
    s.dwVote = (s.dwVote & ~kVoteTypeMask) | ((votes << kVoteTypeShift) & kVoteTypeMask);
    // Only the third vote type takes its number from the edit, which showPage hides for the
    // others; those keep the number that limitVoteNumber last stored.
    if (votes == 2) {
        const LONG number = static_cast<LONG>(std::strtol(itemText(kVoteNumber).c_str(), nullptr, 10));
        s.dwVote = (s.dwVote & ~kVoteNumberMask) | ((static_cast<DWORD>(number) << kVoteNumberShift) & kVoteNumberMask);
    }
    // Both are cleared first, so a vote by roles, which is mode 0, is complete at the return
    // below, and the other kinds can simply add their bits.
    putText(s.achCvlList, "");
    s.dwVote &= ~kUserModeMask;
    if (isChecked(kByRoles) == 1)
        return true;
    auto fail = [&](HRESULT code) {
        vyxdmmsg_dialogsDisplayMsg(handle(), vyxutil_utilGetLanguageDllHandle("QanMsgs"), plat::MB_ICONERROR, 2050,
                                   static_cast<UINT>(code) & 0xFFFFu);
        return false;
    };
    if (isChecked(kPicked) == 1) {
        s.dwVote |= 1;
    } else if (isChecked(kByValueList) == 1) {
        s.dwVote |= 2;
        if (control(kValueList)->selection() < 0)
            return fail(kNoValueList);
        putText(s.achCvlList, itemText(kValueList));
    } else if (isChecked(kByProperty) == 1) {
        s.dwVote |= 3;
        if (control(kProperty)->selection() < 0)
            return fail(kNoProperty);
        // The property is stored under the text shown in the combo, the same text by which
        // fillParticipants finds it again.
        putText(s.achCvlList, itemText(kProperty));
        // A property replaces the fixed participants. Emptying the names is enough for
        // participantCount to return 0.
        for (auto& p : s.roles)
            p.achName[0] = '\0';
    }
    return true;
}

void CVyxWFMapRouteDlg::showPage()
{
    const plat::Control* tabs = control(kRouteTabs);
    // The page is recognised by its tab's text, so the tabs must be filled from the same string
    // ids that are compared below.
    const std::string page = tabs->selection() >= 0 ? tabs->itemText(tabs->selection()) : std::string();
    currentTab_ = tabs->selection();
    // Hides the controls of all three pages before the current one shows its ranges. The type and
    // its label, 31646 and 31647, lie outside and stay visible on every page.
    showControlRange(*this, 31660, 31755, false);
    auto showRange = [&](int from, int to) { showControlRange(*this, from, to, true); };
    const bool vote = isVote();
    if (sameText(page, rscString(kStrGeneralPage))) {
        showRange(31660, 31662);
        // The two types have their own names and labels in separate id ranges, which layout puts
        // in the same place; only one of them may be visible.
        if (vote)
            showRange(31680, 31695);
        else
            showRange(31663, 31678);
    } else if (sameText(page, rscString(kStrLinesPage))) {
        if (vote)
            showRange(31710, 31721);
        else
            showRange(31700, 31704);
    } else if (sameText(page, rscString(kStrParticipantsPage))) {
        if (vote) {
            showRange(31730, 31754);
            const bool users = isChecked(kByUsers) == 1;
            // The range above also showed what only votes by users need, so these controls are
            // hidden again for roles.
            for (int id : {kPicked, kByValueList, kByProperty, kValueList, kProperty, kParticipantMembers})
                showControl(id, users);
            showControl(kCandidateMembers, !users);
            showControl(kVoteNumberLabel, control(kVoteType)->selection() == 2);
            showControl(kVoteNumber, control(kVoteType)->selection() == 2);
            showControl(kVoteNumberSpin, control(kVoteType)->selection() == 2);
        } else {
            // A transition takes roles only: the two lists and their buttons appear, without the
            // radio buttons and the vote rules.
            showRange(31732, 31737);
            showControl(kParticipantMembers, false);
        }
    }
    if (mode == kModeView)
        for (int i = 0; i < controlCount(); ++i) {
            const int id = controlAt(i).id();
            // The range starts above the tabs, Cancel and OK, so these still work in view mode.
            // The lists and members buttons stay enabled for looking at participants.
            if (id >= 31646 && id <= 31755 && id != kRouteCancel && id != kCandidates && id != kParticipants
                && id != kCandidateMembers && id != kParticipantMembers)
                enableControl(id, false);
        }
    // Runs after the view mode loop on purpose: with participantsEditable set it enables the
    // participant page again in a dialog that is otherwise only for viewing.
    for (int i = 0; i < controlCount(); ++i) {
        const int id = controlAt(i).id();
        if (id >= 31730 && id <= 31755 && id != kCandidates && id != kParticipants && id != kCandidateMembers
            && id != kParticipantMembers)
            enableControl(id, participantsEditable != 0);
    }
    if (participantsEditable) {
        // The loop above has enabled both combos, so they are limited again to the radio button
        // chosen.
        enableControl(kValueList, usersChosen() && isChecked(kByValueList) == 1);
        enableControl(kProperty, usersChosen() && isChecked(kByProperty) == 1);
        enableParticipantButtons();
    }
    // Only a new route may change its type, which also decides the meaning of its text fields.
    enableControl(kType, mode == kModeNew);
    layout();
}

// Places the controls of all pages, hidden ones included. Pages and types share the same area, so
// y returns to a common start for each, and showPage decides which of the overlapping controls is
// seen.
void CVyxWFMapRouteDlg::layout()
{
    if (!exists())
        return;
    const plat::Rect r = rect();
    const int w = r.width;
    const int h = r.height;
    constexpr int kGap = 5;
    constexpr int kRowH = 26;
    constexpr int kButtonW = 100;
    placeControl(*this, kRouteTabs, kGap, kGap, w - 2 * kGap, 28);
    placeControl(*this, kRouteCancel, w - kGap - kButtonW, h - kGap - 28, kButtonW, 28);
    placeControl(*this, kRouteOk, w - 2 * (kGap + kButtonW), h - kGap - 28, kButtonW, 28);
    const int left = 2 * kGap;
    constexpr int kLabelW = 200;
    const int field = left + kLabelW + kGap;
    const int fieldW = w - field - 2 * kGap;
    int y = 40;
    // Puts a label and its input on one line and moves y down to the next; a width of 0 lets the
    // input fill the rest of the line.
    auto row = [&](int label, int input, int width = 0) {
        placeControl(*this, label, left, y, kLabelW, kRowH);
        placeControl(*this, input, field, y, width ? width : fieldW, kRowH);
        y += kRowH + kGap;
    };
    row(kTypeLabel, kType);
    // Every page starts here, at 40 + 26 + 5 = 71, below the type that they share.
    const int pageTop = y;
    // General.
    row(kPriorityLabel, kPriority);
    placeControl(*this, kAuthentication, left, y, w - 4 * kGap, kRowH);
    y += kRowH + kGap;
    const int namesTop = y;
    row(kPromptLabel, kPrompt);
    row(kSourceLabel, kSource);
    row(kDestLabel, kDest);
    y = namesTop;
    row(kVoteSourceLabel, kVoteSource);
    row(kForwardLabel, kForward);
    row(kForwardPromptLabel, kForwardPrompt);
    row(kBackwardLabel, kBackward);
    row(kBackwardPromptLabel, kBackwardPrompt);
    row(kElapsedStateLabel, kElapsedState);
    // The spin and the unit are placed before the call of row, because that moves y on to the next
    // line.
    placeControl(*this, kElapsedSpin, field + 60, y, 20, kRowH);
    placeControl(*this, kElapsedUnit, field + 80 + kGap, y, 120, kRowH);
    row(kElapsedLabel, kElapsed, 60);
    // Lines.
    y = pageTop;
    row(kColourLabel, kColour, 100);
    placeControl(*this, kWidthSpin2, field + 60, y, 20, kRowH);
    row(kWidthLabel2, kWidth2, 60);
    y = pageTop;
    row(kForwardColourLabel, kForwardColour, 100);
    placeControl(*this, kForwardWidthSpin, field + 60, y, 20, kRowH);
    row(kForwardWidthLabel, kForwardWidth, 60);
    row(kBackColourLabel, kBackColour, 100);
    placeControl(*this, kBackWidthSpin, field + 60, y, 20, kRowH);
    row(kBackWidthLabel, kBackWidth, 60);
    // Participants: the kind of participants, then the two lists with the buttons between them.
    y = pageTop;
    placeControl(*this, kByRoles, left, y, 120, kRowH);
    placeControl(*this, kByUsers, left + 130, y, 120, kRowH);
    y += kRowH + kGap;
    const bool users = isVote() && isChecked(kByUsers) == 1;
    // The three lines for the source of users take room only when they are shown; for roles the
    // lists start 93 pixels higher.
    if (users) {
        placeControl(*this, kPicked, left, y, 150, kRowH);
        y += kRowH + kGap;
        placeControl(*this, kByValueList, left, y, 150, kRowH);
        placeControl(*this, kValueList, left + 160, y, 200, kRowH);
        y += kRowH + kGap;
        placeControl(*this, kByProperty, left, y, 150, kRowH);
        placeControl(*this, kProperty, left + 160, y, 200, kRowH);
        y += kRowH + kGap;
    }
    // Leaves room for the buttons and the two vote lines: a height of 480 gives 480 - 10 - 28 - 62
    // = 380.
    const int listBottom = h - 2 * kGap - 28 - 2 * (kRowH + kGap);
    // Two lists, the button column and the gaps fill the width: 620 gives (620 - 20 - 100 - 10) /
    // 2 = 245 each, and the right list ends at 610.
    const int listW = (w - 4 * kGap - kButtonW - 2 * kGap) / 2;
    placeControl(*this, kCandidates, left, y, listW, listBottom - y);
    const int buttonsX = left + listW + kGap;
    placeControl(*this, kAdd, buttonsX, y, kButtonW, 28);
    placeControl(*this, kRemove, buttonsX, y + 28 + kGap, kButtonW, 28);
    placeControl(*this, kCandidateMembers, buttonsX, y + 2 * (28 + kGap), kButtonW, 28);
    // One members button shows at a time: the candidates' for roles, the participants' for users.
    placeControl(*this, kParticipantMembers, buttonsX, y + 2 * (28 + kGap), kButtonW, 28);
    placeControl(*this, kParticipants, buttonsX + kButtonW + kGap, y, listW, listBottom - y);
    y = listBottom + kGap;
    row(kVoteTypeLabel, kVoteType, 220);
    placeControl(*this, kVoteNumberSpin, field + 60, y, 20, kRowH);
    row(kVoteNumberLabel, kVoteNumber, 60);
}

void CVyxWFMapRouteDlg::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged && (e.controlId == kRouteTabs || e.controlId == kType)) {
        // A new type changes who may take part, so the candidates are refilled before showPage
        // sets the buttons by their number. A change of tab leaves them alone.
        if (e.controlId == kType)
            chooseCandidates();
        showPage();
        return;
    }
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kValueList) {
        listValues();
        return;
    }
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kVoteType) {
        limitVoteNumber();
        showPage();
        return;
    }
    // A spin reports its new value in e.item, which is written into the edit one id below it.
    if (e.kind == plat::ControlEvent::kValueChanged) {
        for (int spin : {kElapsedSpin, kWidthSpin2, kForwardWidthSpin, kBackWidthSpin, kVoteNumberSpin})
            if (e.controlId == spin)
                setSpinNumber(*this, spin, spin - 1, e.item);
        return;
    }
    // Losing the focus takes over a typed number, the spin being one id above the edit. The event
    // then still goes to the base class, unlike those handled above.
    if (e.kind == plat::ControlEvent::kFocusLost) {
        for (int edit : {kElapsed, kWidth2, kForwardWidth, kBackWidth, kVoteNumber})
            if (e.controlId == edit)
                takeSpinEdit(*this, edit + 1, edit);
    }
    Dialog::onEvent(e);
}

void CVyxWFMapRouteDlg::onCommand(UINT id)
{
    switch (id) {
    case kRouteOk:
        // A refused save keeps the dialog open, so the missing choice can be made.
        if (saveChain())
            endDialog(plat::IDOK);
        break;
    case kRouteCancel:
    case plat::IDCANCEL: endDialog(plat::IDCANCEL); break;
    case kColour:
    case kForwardColour:
    case kBackColour: pickSwatchColour(*this, static_cast<int>(id)); break;
    case kByRoles:
    case kByUsers:
    case kPicked:
    case kByValueList:
    case kByProperty:
        control(kParticipants)->clearItems();
        // The candidates come before showPage, because the add button depends on how many there
        // are.
        chooseCandidates();
        showPage();
        break;
    case kAdd: addParticipants(); break;
    case kRemove: removeParticipants(); break;
    case kCandidateMembers:
    case kParticipantMembers: showRoleMembers(id == kCandidateMembers ? kCandidates : kParticipants); break;
    default: break;
    }
}

// ---- EditRoute -----------------------------------------------------------------------------

HRESULT runRouteDialog(CVyxWFMapModel& model, const CVyxWFMapDlg& viewer, int legIndex, int source, int destination,
                       LONG mode, LONG participantsEditable)
{
    CVyxWFMapRoute tpl;
    int partner = -1;
    int index = -1;
    const int legCount = static_cast<int>(model.legs.size());
    // A new route between two states that are already joined becomes an edit of the existing one.
    // The backward leg of a vote does not count, as it only draws the way back after a rejection.
    if (mode == kModeNew) {
        for (int i = 0; i < legCount; ++i) {
            const CVyxWFMapRoute& l = *model.legs[static_cast<std::size_t>(i)];
            const bool backward = routeType(l.settings) == kRouteTypeVote && l.leg == kBackwardLeg;
            if (!backward && l.source == source && l.destination == destination) {
                legIndex = i;
                mode = kModeEdit;
                break;
            }
        }
    }
    if (mode != kModeNew && legIndex >= 0 && legIndex < legCount) {
        tpl = *model.legs[static_cast<std::size_t>(legIndex)];
        index = legIndex;
        partner = model.FindPartnerLeg(legIndex);
        // For an existing leg its own states replace the ones passed in.
        source = tpl.source;
        destination = tpl.destination;
    } else if (mode != kModeNew) {
        // Reached when an edit or a view names a leg outside the model. A new route goes on with
        // an empty template and with index and partner at -1.
        return E_FAIL;
    }
    CVyxWFMapRouteDlg dialog(model, &viewer, tpl, source, destination, mode, participantsEditable);
    // Without an existing viewer window the dialog gets a null owner. Cancel is reported as
    // E_FAIL, the same as an invalid leg.
    if (dialog.doModal(viewer.exists() ? viewer.handle() : plat::WindowHandle{}) != plat::IDOK)
        return E_FAIL;
    // A pure view stores nothing, so the defaults that the fill methods put into the copy are
    // dropped with it.
    if (mode == kModeView && participantsEditable == 0)
        return S_OK;
    // A vote's forward leg comes first in the model's pair.
    if (index >= 0 && partner >= 0 && model.legs[static_cast<std::size_t>(index)]->leg == kBackwardLeg)
        std::swap(index, partner);
    return storeEditedRoute(model, dialog.leg, index, partner, source, destination, mode);
}

} // namespace wfmap
