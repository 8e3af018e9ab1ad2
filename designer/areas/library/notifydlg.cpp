// designer/areas/library/notifydlg.cpp — the notification editor: its
// pages shown by tab and notification type, the schedule with its clock
// display, and what OK stores.

#include "designer/areas/library/notifydlg.h"

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/editorsupport.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/session.h"
#include "core/objects/session/docid.h"
#include "core/util/filepath.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "interfaces/clcmdexports.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/asciitext.h"
#include "platform/control.h"
#include "platform/mailbook.h"
#include "platform/mapi/mapi.h"
#include "platform/module.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cfglb {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr LONG kNfKindPlugin = 14;
constexpr DWORD kNfPluginTypeNotify = 3;
// The state takes bits 0 and 1 of the record's dwFlags; the notification type starts at bit 2,
// under kNotifyModeMask.
constexpr DWORD kNfStateMask = 0x3u;
constexpr DWORD kNfTypeShift = 2;
// The schedule word dwFlags1156 packs the kind in bits 0 to 2, the interval's unit in bits 4 to 7
// and the calendar's frequency in bits 8 to 10. An interval in hours is 0x21, a weekly calendar
// schedule 0x102.
constexpr DWORD kNfKindMask = 0x7u;
constexpr DWORD kNfUnitShift = 4;
constexpr DWORD kNfUnitMask = 0xFu << kNfUnitShift;
constexpr DWORD kNfFrequencyShift = 8;
constexpr DWORD kNfFrequencyMask = 0x7u << kNfFrequencyShift;
// In dwMessageFlags the message priority takes bits 0 to 3, the attachment bits 4 to 6, the
// message source bits 7 and 8, and the placeholder switch bit 9.
constexpr DWORD kNfAttachmentShift = 4;
constexpr DWORD kNfAttachmentMask = 0x7u << kNfAttachmentShift;
constexpr DWORD kNfMessageText = 1u << 7;
constexpr DWORD kNfMessageSourceMask = 0x3u << 7;
// Unlike the values that go with a shift, this one is already in place, so it is passed to setBits
// with a shift of 0.
constexpr DWORD kNfPlaceholderBit = 1u << 9;
constexpr int kNfKindInterval = 1;
constexpr int kNfKindCalendar = 2;
constexpr int kNfUnitMinutes = 1;
constexpr int kNfUnitHours = 2;
constexpr int kNfDaily = 0;
constexpr int kNfWeekly = 1;
constexpr int kNfTypeNone = 2;
// alValues: the interval, the last run, the day, the start hour, the window's length.
enum { kNfCountValue, kNfLastRunValue, kNfDayValue, kNfHourValue, kNfDurationValue };

// Built on the first call and shared by later editors. The code below counts on two things about
// the ids: a spin control's id is its edit field's plus one, and the controls of a page form
// unbroken runs that showPage can loop over.
const plat::DialogTemplate& notifyTemplate()
{
    static const plat::DialogTemplate tpl{
        kNotifyDialog, "Notification",
        {
            {kNfNameLabel, ControlKind::kStatic, "Name:"},
            {kNfName, ControlKind::kEdit},
            {kNfDescriptionLabel, ControlKind::kStatic, "Description:"},
            {kNfDescription, ControlKind::kEdit},
            {kNfTypeLabel, ControlKind::kStatic, "Notification type:"},
            {kNfType, ControlKind::kCombo},
            {kNfStateLabel, ControlKind::kStatic, "State:"},
            {kNfState, ControlKind::kCombo},
            {kNfTabs, ControlKind::kTab},
            {kNfPriorityLabel, ControlKind::kStatic, "Priority:"},
            {kNfPriority, ControlKind::kCombo},
            {kNfKindLabel, ControlKind::kStatic, "Schedule:"},
            {kNfKind, ControlKind::kCombo},
            {kNfCountLabel, ControlKind::kStatic, "Every:"},
            {kNfCount, ControlKind::kEdit},
            {kNfCountSpin, ControlKind::kSpin, "", st::kWrap},
            {kNfUnit, ControlKind::kCombo},
            {kNfLastRun, ControlKind::kStatic, ""},
            {kNfFrequencyLabel, ControlKind::kStatic, "Frequency:"},
            {kNfFrequency, ControlKind::kCombo},
            {kNfDayLabel, ControlKind::kStatic, "Day:"},
            {kNfDay, ControlKind::kEdit},
            {kNfDaySpin, ControlKind::kSpin, "", st::kWrap},
            {kNfHourLabel, ControlKind::kStatic, "Start:"},
            {kNfHour, ControlKind::kEdit},
            {kNfHourSpin, ControlKind::kSpin, "", st::kWrap},
            {kNfDurationLabel, ControlKind::kStatic, "Duration (hours):"},
            {kNfDuration, ControlKind::kEdit},
            {kNfDurationSpin, ControlKind::kSpin, "", st::kWrap},
            {kNfAttachmentLabel, ControlKind::kStatic, "Attachment:"},
            {kNfAttachment, ControlKind::kCombo},
            {kNfMessagePriorityLabel, ControlKind::kStatic, "Message priority:"},
            {kNfMessagePriority, ControlKind::kCombo},
            {kNfPlaceholders, ControlKind::kCheckBox, "Replace placeholders and property values"},
            {kNfSubjectLabel, ControlKind::kStatic, "Subject:"},
            {kNfSubject, ControlKind::kEdit},
            {kNfFromDocument, ControlKind::kRadio, "Document or file", st::kGroup},
            {kNfFromText, ControlKind::kRadio, "Text"},
            {kNfReference, ControlKind::kEdit},
            {kNfText, ControlKind::kEdit, "", st::kMultiline},
            {kNfBrowse, ControlKind::kButton, "Browse..."},
            {kNfRecipients, ControlKind::kListView, "", st::kMultiSelect},
            {kNfRecipientKindLabel, ControlKind::kStatic, "Recipient:"},
            {kNfRecipientKind, ControlKind::kCombo},
            {kNfInputLabel, ControlKind::kStatic, "Address:"},
            {kNfAddress, ControlKind::kEdit},
            {kNfPropertyList, ControlKind::kCombo},
            {kNfUserList, ControlKind::kCombo},
            {kNfGroupList, ControlKind::kCombo},
            {kNfAddressBook, ControlKind::kButton, "Address Book..."},
            {kNfAddressSourceLabel, ControlKind::kStatic, "Address from:"},
            {kNfAddressSource, ControlKind::kCombo},
            {kNfAdd, ControlKind::kButton, "Add"},
            {kNfRemove, ControlKind::kButton, "Remove"},
            {kNfSenderLabel, ControlKind::kStatic, "Sender program:"},
            {kNfSender, ControlKind::kEdit},
            {kNfPreLabel, ControlKind::kStatic, "Before sending:"},
            {kNfPre1, ControlKind::kCombo},
            {kNfPre2, ControlKind::kCombo},
            {kNfPre3, ControlKind::kCombo},
            {kNfPostLabel, ControlKind::kStatic, "After sending:"},
            {kNfPost1, ControlKind::kCombo},
            {kNfPost2, ControlKind::kCombo},
            {kNfPost3, ControlKind::kCombo},
            {kNfSourceLabel, ControlKind::kStatic, "Replicated from:"},
            {kNfSource, ControlKind::kEdit, "", st::kReadOnly},
            {kNfTimeLabel, ControlKind::kStatic, "Replicated on:"},
            {kNfTime, ControlKind::kEdit, "", st::kReadOnly},
            {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
            {kNfApply, ControlKind::kButton, "Apply"},
            {kNfClose, ControlKind::kButton, "Close"},
        }};
    return tpl;
}

// These values are stored as the tabs' item data and are not tab positions: Recipients is the
// third tab but has the value 5. Code must go from the selection through itemData to get a page.
enum Page { kPageSchedule, kPageMessage, kPageSender, kPagePlugins, kPageReplication, kPageRecipients };

// The recipient kinds are stored in the low four bits of an entry's flags, and also index the
// name, label, format and input tables below, so a new kind needs an entry in each of them.
constexpr int kNfKindTyped = 0;
constexpr int kNfKindProperty = 1;
constexpr int kNfKindUser = 2;
constexpr int kNfKindGroup = 3;
constexpr int kNfKindAddressBook = 4;
constexpr int kNfSourceAddressBook = 2;
constexpr DWORD kNfRecipientKindMask = 0xFu;
// The address source sits above the kind: a library user (2) with source 1 is stored as 0x12.
constexpr DWORD kNfRecipientSourceShift = 4;
constexpr std::size_t kNfRecipientNameLimit = 64;

const char* const kKindNames[] = {"Address", "Document property", "Library user", "Library group", "Address book"};
const char* const kInputLabels[] = {"Address:", "Document property:", "User:", "Group:", "Address book:"};
const char* const kRowFormats[] = {"Address: %s", "Property: %s", "User: %s", "Group: %s", "Address book: %s"};
const char* const kSourceNames[] = {"The name is the address", "Address file", "Address book",
                                    "The user's mail address", "Messaging directory"};
// The input control of each recipient kind (the address book: its button).
const int kKindInputs[] = {kNfAddress, kNfPropertyList, kNfUserList, kNfGroupList, kNfAddressBook};

// One choice of a combo box: the value kept as item data, the id of its text, and the text passed
// along as the fallback.
struct ListItem {
    DWORD data;
    UINT stringId;
    const char* fallback;
};

void fillList(plat::Control* list, std::initializer_list<ListItem> items, DWORD selected)
{
    list->clearItems();
    for (const ListItem& i : items)
        list->addItem(editorString(i.stringId, i.fallback), i.data);
    // The choice is made by stored value, not by position: in the priority list 6, 5, 4 the value
    // 5 selects position 1. A value that isn't in the list selects the first entry.
    list->setSelection(std::max(0, list->findItemData(selected)));
}

// Days count from 1 for Monday, so Monday's text has the id 25930 and Sunday's 25936. The clamp
// protects only the table of names, so callers pass 1 to 7.
std::string weekdayText(int day)
{
    static const char* const names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    return editorString(25929 + static_cast<UINT>(day), names[std::clamp(day, 1, 7) - 1]);
}

// Replaces one field of a packed word and keeps the rest; bits of the value that fall outside the
// mask are dropped. Setting the unit to 1 in 0x21 gives 0x11.
void setBits(DWORD& word, DWORD mask, DWORD shift, DWORD value) { word = (word & ~mask) | ((value << shift) & mask); }

// The row text of a recipient: its kind's format with the name in it.
std::string recipientRowText(int kind, const std::string& name)
{
    // The four kind bits of a record can hold up to 15; a kind above 4 takes the address book's
    // text instead of reading past the table.
    const int k = std::clamp(kind, 0, kNfKindAddressBook);
    std::string text = editorString(25880 + static_cast<UINT>(k), kRowFormats[k]);
    const std::size_t at = text.find("%s");
    // The name is put in by search and replace, not by printf, so a percent sign in a name stays
    // as it is. A format text without a placeholder gets the name at its end.
    if (at == std::string::npos)
        return text + name;
    return text.replace(at, 2, name);
}

std::string sourceText(int source)
{
    // A stored source can be as high as 15; one without a name gives an empty column.
    if (source < 0 || source > 4)
        return {};
    return editorString(25890 + static_cast<UINT>(source), kSourceNames[source]);
}

const int kPreLists[] = {kNfPre1, kNfPre2, kNfPre3};
const int kPostLists[] = {kNfPost1, kNfPost2, kNfPost3};

} // namespace

// Which address sources fit a recipient kind and a notification type, in the order they are
// listed. A typed address in a mail notification gets 0, 1, 2, 3; a user in an instant message
// gets 1 and 4.
std::vector<int> notifyAddressSources(int kind, int type)
{
    std::vector<int> sources;
    if (kind == kNfKindTyped || kind == kNfKindProperty || kind == kNfKindAddressBook)
        sources.push_back(0);
    if (kind >= kNfKindTyped && kind <= kNfKindGroup)
        sources.push_back(1);
    if (type == 0)
        sources.push_back(kNfSourceAddressBook);
    // Added for every kind and type, so the result is never empty and a source can always be
    // preselected.
    sources.push_back(type == 1 ? 4 : 3);
    return sources;
}

// Hours run from 1 to 24, with midnight as 24: 12 gives "12:00 pm", 13 gives "1:00 pm" and 24
// gives "12:00 am". Values outside the range are clamped, so 0 reads as 1.
std::string notifyHourText(int hour)
{
    const int h = std::clamp(hour, 1, 24);
    const int shown = h > 12 ? h - 12 : h;
    const bool pm = h >= 12 && h < 24;
    return std::to_string(shown) + (pm ? ":00 pm" : ":00 am");
}

// The reverse of notifyHourText. The caller's hour is changed only on success, so callers can pass
// the old value in and keep it when the text can't be read.
bool parseNotifyHour(const std::string& text, int& hour)
{
    int shown = 0;
    char word[8] = {};
    // Only full hours match: "9:00 AM" is read, while "9:30 am" and "9 am" are refused. The width
    // of 7 leaves room for the terminating zero in the eight-byte buffer.
    if (std::sscanf(text.c_str(), "%d:00 %7s", &shown, word) != 2 || shown < 1 || shown > 12)
        return false;
    const bool am = plat::equalsIgnoringCase(word, "am");
    if (!am && !plat::equalsIgnoringCase(word, "pm"))
        return false;
    if (am)
        hour = shown == 12 ? 24 : shown;
    else
        hour = shown == 12 ? 12 : shown + 12;
    return true;
}

NotifyDialog::NotifyDialog(ClientLib* lib, NotifyCfg* record, LONG mode, std::string oldName)
    : plat::Dialog(notifyTemplate(), vyxutil_utilGetLanguageDllHandle("QanRscs")), lib_(lib), record_(record),
      mode_(mode), oldName_(std::move(oldName))
{
}

// Gives the stored value of the selected entry, not its position; the fallback applies when
// nothing is selected.
int NotifyDialog::selectedData(int list, int fallback) const
{
    const plat::Control* c = control(list);
    return c->selection() >= 0 ? static_cast<int>(c->itemData(c->selection())) : fallback;
}

// Fills the lists and ranges with the defaults of a new notification, then retrieves an existing
// record and lets load put its values over them. The lists have to be complete first, because load
// selects entries by looking their values up.
bool NotifyDialog::onInitDialog()
{
    ActiveLibrary active(lib_);
    setTitle(editorTitle(25800, mode_, "Notification"));
    enableControl(kNfName, mode_ != kModeModify);
    fillList(control(kNfState), {{0, 25830, "Active"}, {1, 25831, "Inactive"}}, 0);
    fillList(control(kNfType),
             {{0, 25840, "Mail"}, {1, 25841, "Instant message"}, {3, 25843, "Groupware mail"}}, 0);
    fillList(control(kNfAttachment),
             {{0, 25860, "None"}, {1, 25861, "Pointer to the document"}, {2, 25862, "Copy of the document"}}, 0);
    fillList(control(kNfMessagePriority), {{2, 25852, "High"}, {1, 25851, "Normal"}, {0, 25850, "Low"}}, 1);
    setChecked(kNfFromText, 1);
    fillList(control(kNfPriority), {{6, 20022, "Low"}, {5, 20021, "Normal"}, {4, 20020, "High"}}, 5);
    fillList(control(kNfKind), {{0, 25910, "None"}, {1, 25911, "Interval"}, {2, 25912, "Calendar"}}, 0);
    fillList(control(kNfUnit), {{1, 25921, "Minutes"}, {2, 25922, "Hours"}}, kNfUnitHours);
    fillList(control(kNfFrequency), {{0, 25913, "Daily"}, {1, 25914, "Weekly"}, {2, 25915, "Monthly"}}, 0);
    // For the number fields the spin control holds the value and the edit field shows it, so both
    // are set here; saving reads count and duration from the spin control.
    control(kNfCountSpin)->setRange(1, 1000);
    control(kNfCountSpin)->setValue(30);
    setItemText(kNfCount, "30");
    control(kNfHourSpin)->setRange(1, 24);
    control(kNfHourSpin)->setValue(1);
    setItemText(kNfHour, notifyHourText(1));
    control(kNfDurationSpin)->setRange(1, 1000);
    control(kNfDurationSpin)->setValue(1);
    setItemText(kNfDuration, "1");
    // This is the weekly range; applyFrequency widens it to 28 for a monthly schedule.
    control(kNfDaySpin)->setRange(1, 7);
    control(kNfDaySpin)->setValue(1);
    plat::Control* recipients = control(kNfRecipients);
    recipients->addColumn(editorString(25900, "Recipient"));
    recipients->addColumn(editorString(25901, "Address from"));
    sizeColumnsToHeaders(recipients);
    control(kNfAddress)->setTextLimit(static_cast<int>(kNfRecipientNameLimit));
    buildKindList();
    // Runs before the record is retrieved, so the area name that selects the plug-ins must already
    // be in the record the caller passes in. It also has to come before load, which looks the
    // stored plug-in names up in these lists.
    fillPlugins();
    vyxcfgutil_editLimitNameLengthByLibraryType(control(kNfName)->handle(), lib_->session.hdr.libType);
    control(kNfDescription)->setTextLimit(256);
    control(kNfSubject)->setTextLimit(256);
    control(kNfText)->setTextLimit(512);
    control(kNfReference)->setTextLimit(512);
    control(kNfSender)->setTextLimit(260);
    record_->hdr.libType = lib_->session.hdr.libType;
    // A record that can't be retrieved closes the editor as cancelled, before the tabs are added.
    if (mode_ != kModeNew && FAILED(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(record_), lib_, handle()))) {
        endDialog(plat::IDCANCEL);
        return true;
    }
    plat::Control* tabs = control(kNfTabs);
    tabs->addItem(editorString(25820, "Schedule"), kPageSchedule);
    tabs->addItem(editorString(25821, "Message"), kPageMessage);
    tabs->addItem(editorString(25822, "Recipients"), kPageRecipients);
    tabs->addItem(editorString(25824, "Sender"), kPageSender);
    tabs->addItem(editorString(25823, "Plug-ins"), kPagePlugins);
    if (mode_ != kModeNew && (record_->hdr.dwFlags & kDmObjFlagStored))
        tabs->addItem(editorString(25825, "Replication"), kPageReplication);
    tabs->setSelection(0);
    if (mode_ != kModeNew)
        load();
    else
        applyFrequency(false);
    // Comes after everything that enables controls, because in View mode its last step disables
    // them again.
    showPage();
    enableRecipientButtons();
    return true;
}

// The plug-in configurations run around sending: those of the record's
// area (every one where it has none) whose type is the notification's.
void NotifyDialog::fillPlugins()
{
    std::vector<std::string> names;
    utlVyxList found{};
    // Without an area name the list call gets a count of 0 and a null name instead of an empty
    // name.
    const char* area = record_->hdr.achName2[0] ? record_->hdr.achName2 : nullptr;
    if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&found, kNfKindPlugin, 0, 1, area ? 1 : 0, area, lib_))) {
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
        for (DWORD i = 0; i < found.dwNumInList; ++i) {
            if (!entries[i].hdr.achName[0])
                continue;
            DmObj* plugin = nullptr;
            // A plug-in is dropped only when its configuration was read and shows another type.
            // One that could not be allocated or read stays in the choice.
            bool keep = true;
            if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&plugin, lib_->session.hdr.libType, kNfKindPlugin, nullptr))) {
                vyxutil_utlSafeStrcpy(plugin->hdr.achName, sizeof plugin->hdr.achName, entries[i].hdr.achName);
                // The list entries are partial objects, so each full configuration is read to get
                // at its type, which is in the low four bits of its flags.
                if (SUCCEEDED(vyxcfgutil_cfgRead(plugin, lib_, 0)))
                    keep = (reinterpret_cast<const PluginCfg*>(plugin)->dwFlags & 0xFu) == kNfPluginTypeNotify;
                vyxdmobj_ObjectAllocFree(&plugin);
            }
            if (keep)
                names.emplace_back(entries[i].hdr.achName);
        }
    }
    // The names have been copied into strings by now, so the list can be freed before the combo
    // boxes are filled.
    vyxdmobj_PartialObjectListFree(&found);
    const std::string none = editorString(25940, "(none)");
    for (const int* group : {kPreLists, kPostLists})
        for (int i = 0; i < 3; ++i) {
            plat::Control* list = control(group[i]);
            // "(none)" has to stay at position 0: load and savePlugins both treat position 0 as no
            // plug-in.
            list->addItem(none);
            for (const std::string& n : names)
                list->addItem(n);
            list->setSelection(0);
        }
}

// Moves the record's values into the controls. Values without a matching list entry show the
// list's first one, except the interval's unit, which falls back to hours.
void NotifyDialog::load()
{
    const NotifyCfg& r = *record_;
    setItemText(kNfName, r.hdr.achName);
    setItemText(kNfDescription, fieldText(r.achDescription, sizeof r.achDescription));
    control(kNfType)->setSelection(std::max(0, control(kNfType)->findItemData((r.dwFlags & kNotifyModeMask) >> kNfTypeShift)));
    control(kNfState)->setSelection(std::max(0, control(kNfState)->findItemData(r.dwFlags & kNfStateMask)));
    setItemText(kNfSource, r.cfg.achReplicatedFrom);
    setItemText(kNfTime, replicationTimeText(r.cfg.lReplicatedTime));
    // schedule
    const DWORD schedule = r.dwFlags1156;
    // The schedule as it was read, unclamped; saveSchedule compares against it to decide whether
    // the last run has to move.
    loadedSchedule_ = schedule;
    loadedCount_ = r.alValues[kNfCountValue];
    control(kNfPriority)->setSelection(std::max(0, control(kNfPriority)->findItemData(r.dwFlags1152 & 0xFu)));
    control(kNfKind)->setSelection(std::max(0, control(kNfKind)->findItemData(schedule & kNfKindMask)));
    // The kind is taken from the list rather than from the record, so a stored kind the list
    // doesn't offer is treated as None and neither branch runs.
    const int kind = selectedData(kNfKind, 0);
    if (kind == kNfKindInterval) {
        // Only the shown number is clamped. A stored count of 0 shows as 1, which then differs
        // from loadedCount_ and counts as a changed interval on saving.
        const int count = std::clamp<int>(r.alValues[kNfCountValue], 1, 1000);
        control(kNfCountSpin)->setValue(count);
        setItemText(kNfCount, std::to_string(count));
        const int unit = control(kNfUnit)->findItemData((schedule & kNfUnitMask) >> kNfUnitShift);
        control(kNfUnit)->setSelection(unit >= 0 ? unit : control(kNfUnit)->findItemData(kNfUnitHours));
        // A last run of zero or less leaves the text empty instead of showing a time.
        setItemText(kNfLastRun, r.alValues[kNfLastRunValue] > 0 ? replicationTimeText(r.alValues[kNfLastRunValue]) : "");
    } else if (kind == kNfKindCalendar) {
        control(kNfFrequency)->setSelection(
            std::max(0, control(kNfFrequency)->findItemData((schedule & kNfFrequencyMask) >> kNfFrequencyShift)));
        // The frequency must be selected and its range set before the day is shown. With the
        // initial range of 1 to 7, day 20 of a monthly schedule would be cut to 7.
        applyFrequency(false);
        showDay(r.alValues[kNfDayValue]);
        const int hour = std::clamp<int>(r.alValues[kNfHourValue], 1, 24);
        control(kNfHourSpin)->setValue(hour);
        setItemText(kNfHour, notifyHourText(hour));
        const int duration = std::clamp<int>(r.alValues[kNfDurationValue], 1, 1000);
        control(kNfDurationSpin)->setValue(duration);
        setItemText(kNfDuration, std::to_string(duration));
    }
    // message
    control(kNfAttachment)->setSelection(
        std::max(0, control(kNfAttachment)->findItemData((r.dwMessageFlags & kNfAttachmentMask) >> kNfAttachmentShift)));
    control(kNfMessagePriority)->setSelection(std::max(0, control(kNfMessagePriority)->findItemData(r.dwMessageFlags & 0xFu)));
    setChecked(kNfPlaceholders, (r.dwMessageFlags & kNfPlaceholderBit) ? 1 : 0);
    setItemText(kNfSubject, fieldText(r.achSubject, sizeof r.achSubject));
    // Either of the two source bits means text; only when both are clear does the message field
    // hold a reference.
    const bool text = (r.dwMessageFlags & kNfMessageSourceMask) != 0;
    setChecked(kNfFromText, text ? 1 : 0);
    setChecked(kNfFromDocument, text ? 0 : 1);
    // One record field serves both sources, so it goes into the edit field that belongs to the
    // stored one and the other field is left alone.
    setItemText(text ? kNfText : kNfReference, fieldText(r.achMessage, sizeof r.achMessage));
    setItemText(kNfSender, fieldText(r.achText3756, sizeof r.achText3756));
    // recipients, in table order up to the first unused entry
    control(kNfRecipients)->clearItems();
    // Row n shows entry n of the table. Removing and replacing rely on this match, so rows are
    // added in table order and without gaps. The index is tested first, so a full table isn't read
    // past its end.
    for (int i = 0; i < kNotifyRecipientCount && r.aRecipients[i].achName[0]; ++i)
        appendRecipientRow(r.aRecipients[i], -1);
    // plug-ins: a stored name selects the entry of exactly that name
    for (int g = 0; g < 2; ++g)
        for (int i = 0; i < 3; ++i) {
            // The first group of names is run before sending, the second after it; each name field
            // is 65 bytes.
            const char* name = g == 0 ? r.aachNames761[i] : r.aachNames956[i];
            const std::string stored = fieldText(name, 65);
            plat::Control* list = control((g == 0 ? kPreLists : kPostLists)[i]);
            const int found = stored.empty() ? -1 : list->findItemText(stored);
            // Position 0 is "(none)" and a name that isn't listed has no position, so in both
            // cases the list stays on "(none)".
            if (found > 0)
                list->setSelection(found);
        }
}

// The spin control holds the day as a number, while the edit field may show the name of a weekday.
int NotifyDialog::shownDay() const
{
    return control(kNfDaySpin)->value();
}

void NotifyDialog::showDay(int day)
{
    plat::Control* spin = control(kNfDaySpin);
    // The day is held in the range the spin control has at this moment, so applyFrequency must set
    // the range first. Day 3 then reads as Wednesday's name in a weekly schedule and as "3" in a
    // monthly one.
    const int d = std::clamp(day, spin->rangeLow(), spin->rangeHigh());
    spin->setValue(d);
    setItemText(kNfDay, selectedData(kNfFrequency, kNfDaily) == kNfWeekly ? weekdayText(d) : std::to_string(d));
}

// Fits the day controls to the selected frequency. A change by the user starts again at day 1,
// since a weekday number means nothing as a day of the month; loading keeps the day.
void NotifyDialog::applyFrequency(bool resetDay)
{
    const int frequency = selectedData(kNfFrequency, kNfDaily);
    const bool daily = frequency == kNfDaily;
    for (int id : {kNfDayLabel, kNfDay, kNfDaySpin})
        enableControl(id, !daily && mode_ != kModeView);
    // Daily schedules have no day, so the range and the value stay as they were.
    if (daily)
        return;
    // A monthly schedule stops at 28, a day that every month has.
    control(kNfDaySpin)->setRange(1, frequency == kNfWeekly ? 7 : 28);
    showDay(resetDay ? 1 : shownDay());
}

// Shows the controls of the selected page and hides the others, by runs of control ids. It runs
// again when the tab, the type, the schedule kind or the message source changes, since all four
// decide what is visible.
void NotifyDialog::showPage()
{
    // Without a selection the first tab counts. The page comes from the item data, because tab
    // order and page values differ.
    const int page = static_cast<int>(control(kNfTabs)->itemData(std::max(0, control(kNfTabs)->selection())));
    const int type = selectedData(kNfType, 0);
    const int kind = selectedData(kNfKind, 0);
    const bool sends = type != kNfTypeNone;
    for (int id = kNfPriorityLabel; id <= kNfKind; ++id)
        showControl(id, page == kPageSchedule);
    // The interval and calendar controls share the schedule page, and the selected kind decides
    // which of the two runs is visible.
    for (int id = kNfCountLabel; id <= kNfLastRun; ++id)
        showControl(id, page == kPageSchedule && kind == kNfKindInterval);
    for (int id = kNfFrequencyLabel; id <= kNfDurationSpin; ++id)
        showControl(id, page == kPageSchedule && kind == kNfKindCalendar);
    for (int id = kNfAttachmentLabel; id <= kNfFromText; ++id)
        showControl(id, page == kPageMessage && sends);
    const bool text = isChecked(kNfFromText) == 1;
    showControl(kNfReference, page == kPageMessage && sends && !text);
    showControl(kNfBrowse, page == kPageMessage && sends && !text);
    showControl(kNfText, page == kPageMessage && sends && text);
    // The subject can be edited for mail (0) and groupware mail (3) only; an instant message shows
    // it disabled.
    const bool subject = type == 0 || type == 3;
    enableControl(kNfSubjectLabel, subject);
    enableControl(kNfSubject, subject);
    for (int id = kNfSenderLabel; id <= kNfSender; ++id)
        showControl(id, page == kPageSender);
    for (int id = kNfRecipients; id <= kNfRemove; ++id)
        showControl(id, page == kPageRecipients && sends);
    // The kinds on offer depend on the notification type, so the list is rebuilt whenever this
    // page is shown, which also selects the first kind again. It must follow the loop above,
    // because it ends by showing just the input of the selected kind.
    if (page == kPageRecipients && sends)
        buildKindList();
    for (int id = kNfPreLabel; id <= kNfPost3; ++id)
        showControl(id, page == kPagePlugins);
    for (int id = kNfSourceLabel; id <= kNfTime; ++id)
        showControl(id, page == kPageReplication);
    // View mode comes last so that it overrides the enabling done above. The tabs stay enabled to
    // let the user turn the pages, and ids without a control are skipped.
    if (mode_ == kModeView) {
        for (int id = kNfNameLabel; id <= kNfTime; ++id)
            if (control(id) && id != kNfTabs)
                enableControl(id, false);
        for (int id = kNfRecipientKindLabel; id <= kNfBrowse; ++id)
            if (control(id))
                enableControl(id, false);
        enableControl(kNfApply, false);
    }
}

// Leaving a number field: the value it shows, held in its spin control's range.
void NotifyDialog::leaveNumber(int edit)
{
    if (edit == kNfCount || edit == kNfDuration) {
        // The spin control belonging to a count or duration field has the next id.
        clampNumberField(control(edit), control(edit + 1));
    } else if (edit == kNfHour) {
        // Starts from the spin control's hour, so text that can't be read is replaced by the last
        // valid hour. Readable text is written back in the standard form, "3:00 PM" as "3:00 pm".
        int hour = control(kNfHourSpin)->value();
        parseNotifyHour(itemText(kNfHour), hour);
        control(kNfHourSpin)->setValue(hour);
        setItemText(kNfHour, notifyHourText(hour));
    } else if (edit == kNfDay && selectedData(kNfFrequency, kNfDaily) != kNfDaily) {
        const std::string typed = itemText(kNfDay);
        int day = shownDay();
        // A weekday must match one of the seven shown names, ignoring case; other text keeps the
        // previous day.
        if (selectedData(kNfFrequency, kNfDaily) == kNfWeekly) {
            for (int d = 1; d <= 7; ++d)
                if (plat::equalsIgnoringCase(typed, weekdayText(d)))
                    day = d;
        } else {
            // Text without a number gives 0, which showDay raises to 1; "31" is lowered to 28.
            day = std::atoi(typed.c_str());
        }
        showDay(day);
    }
}

void NotifyDialog::onEvent(const plat::ControlEvent& e)
{
    using E = plat::ControlEvent;
    // These three lists change which controls are visible, so the whole page is laid out again.
    if (e.kind == E::kSelectionChanged && (e.controlId == kNfTabs || e.controlId == kNfType || e.controlId == kNfKind)) {
        showPage();
    } else if (e.kind == E::kSelectionChanged && e.controlId == kNfRecipientKind) {
        kindChanged();
    } else if (e.kind == E::kSelectionChanged && e.controlId == kNfRecipients) {
        enableRecipientButtons();
    } else if (e.kind == E::kSelectionChanged && e.controlId == kNfFrequency) {
        // Passing true puts the day back to 1, because the old one may not fit the new frequency.
        applyFrequency(true);
    } else if (e.kind == E::kClicked && (e.controlId == kNfFromText || e.controlId == kNfFromDocument)) {
        showPage();
    } else if (e.kind == E::kFocusLost) {
        leaveNumber(e.controlId);
    } else if (e.kind == E::kValueChanged) {
        // The edit field of a spin control has the id before it, and the event's item is the new
        // value.
        if (e.controlId == kNfCountSpin || e.controlId == kNfDurationSpin)
            setItemText(e.controlId - 1, std::to_string(e.item));
        else if (e.controlId == kNfHourSpin)
            setItemText(kNfHour, notifyHourText(e.item));
        else if (e.controlId == kNfDaySpin)
            showDay(e.item);
    }
    plat::Dialog::onEvent(e);
}

void NotifyDialog::onCommand(UINT id)
{
    switch (id) {
    // The result is ignored on purpose of staying open: after Apply the dialog remains whether or
    // not the record was stored.
    case kNfApply: save(); return;
    case kNfAdd: addRecipient(); return;
    case kNfRemove: removeRecipients(); return;
    case kNfAddressBook: addFromAddressBook(); return;
    case kNfBrowse: browseDocument(); return;
    // Closing reports a cancel even after a successful Apply; stored() is what tells the caller
    // that something was saved.
    case kNfClose: endDialog(plat::IDCANCEL); return;
    default: plat::Dialog::onCommand(id);
    }
}

void NotifyDialog::onOK()
{
    // In View mode OK simply closes. Otherwise a refused name or a failed store keeps the dialog
    // open.
    if (mode_ == kModeView || save())
        endDialog(plat::IDOK);
}

// The last run moves only when the interval changed: back by the whole
// interval, so that the service runs the new schedule at once.
void NotifyDialog::saveSchedule()
{
    NotifyCfg& r = *record_;
    setBits(r.dwFlags1152, 0xFu, 0, static_cast<DWORD>(selectedData(kNfPriority, 5)));
    const int kind = selectedData(kNfKind, 0);
    // Only the values of the selected kind are written below; those of the other kind stay in the
    // record.
    setBits(r.dwFlags1156, kNfKindMask, 0, static_cast<DWORD>(kind));
    if (kind == kNfKindInterval) {
        // A typed number reaches the spin control through leaveNumber. The field may still have
        // the focus when Apply or OK is handled, so it is called here before the value is read.
        leaveNumber(kNfCount);
        const LONG count = control(kNfCountSpin)->value();
        const int unit = selectedData(kNfUnit, kNfUnitHours);
        setBits(r.dwFlags1156, kNfUnitMask, kNfUnitShift, static_cast<DWORD>(unit));
        r.alValues[kNfCountValue] = count;
        // A new or copied notification always counts as changed. For a modified one the count, the
        // unit and the kind are compared, so a switch from calendar to interval counts too. The
        // record's new kind and unit must already be set at this point.
        const bool changed = mode_ != kModeModify || count != loadedCount_ ||
                             (r.dwFlags1156 & (kNfKindMask | kNfUnitMask)) != (loadedSchedule_ & (kNfKindMask | kNfUnitMask));
        if (changed) {
            const std::time_t now = clock_ ? clock_() : std::time(nullptr);
            // With 30 minutes the last run becomes now minus 1800 seconds, with 2 hours now minus
            // 7200, so the interval has just passed. The clock can be replaced through clock_.
            r.alValues[kNfLastRunValue] = static_cast<LONG>(now - static_cast<std::time_t>(count) * (unit == kNfUnitMinutes ? 60 : 3600));
        }
        // The saved schedule becomes the new basis, so applying a modified notification twice
        // doesn't move the last run a second time.
        loadedSchedule_ = r.dwFlags1156;
        loadedCount_ = count;
    } else if (kind == kNfKindCalendar) {
        for (int id : {kNfDay, kNfHour, kNfDuration})
            leaveNumber(id);
        setBits(r.dwFlags1156, kNfFrequencyMask, kNfFrequencyShift, static_cast<DWORD>(selectedData(kNfFrequency, 0)));
        // A daily schedule leaves the stored day untouched.
        if (selectedData(kNfFrequency, kNfDaily) != kNfDaily)
            r.alValues[kNfDayValue] = shownDay();
        // The hour field was put into standard form above, so it can be parsed here; if that
        // failed, the stored hour would be kept.
        int hour = r.alValues[kNfHourValue];
        if (parseNotifyHour(itemText(kNfHour), hour))
            r.alValues[kNfHourValue] = hour;
        r.alValues[kNfDurationValue] = control(kNfDurationSpin)->value();
    }
}

void NotifyDialog::saveMessage()
{
    NotifyCfg& r = *record_;
    vyxutil_utlSafeStrcpy(r.achSubject, sizeof r.achSubject, itemText(kNfSubject).c_str());
    setBits(r.dwMessageFlags, kNfAttachmentMask, kNfAttachmentShift, static_cast<DWORD>(selectedData(kNfAttachment, 0)));
    setBits(r.dwMessageFlags, 0xFu, 0, static_cast<DWORD>(selectedData(kNfMessagePriority, 1)));
    // The value is the bit itself, hence the shift of 0.
    setBits(r.dwMessageFlags, kNfPlaceholderBit, 0, isChecked(kNfPlaceholders) == 1 ? kNfPlaceholderBit : 0);
    const bool text = isChecked(kNfFromDocument) != 1;
    // Clears both source bits and sets only bit 7 for text, so a record that had bit 8 set comes
    // out with bit 7.
    setBits(r.dwMessageFlags, kNfMessageSourceMask, 0, text ? kNfMessageText : 0);
    // Only the chosen source is stored; what the other edit field holds doesn't reach the record.
    vyxutil_utlSafeStrcpy(r.achMessage, sizeof r.achMessage, itemText(text ? kNfText : kNfReference).c_str());
}

void NotifyDialog::savePlugins()
{
    NotifyCfg& r = *record_;
    const std::string none = editorString(25940, "(none)");
    for (int g = 0; g < 2; ++g) {
        // A pointer to rows of 65 bytes, so that both groups go through the same code.
        char(*names)[65] = g == 0 ? r.aachNames761 : r.aachNames956;
        int next = 0;
        // The names are cleared first and then filled from the front, so no gaps remain: the
        // choices "(none)", A, B are stored as A, B and an empty name.
        for (int i = 0; i < 3; ++i)
            names[i][0] = '\0';
        for (int i = 0; i < 3; ++i) {
            const plat::Control* list = control((g == 0 ? kPreLists : kPostLists)[i]);
            if (list->selection() <= 0)
                continue;
            const std::string name = list->itemText(list->selection());
            if (!name.empty() && name != none)
                vyxutil_utlSafeStrcpy(names[next++], 65, name.c_str());
        }
    }
}

// ---- recipients ----------------------------------------------------------------

void NotifyDialog::buildKindList()
{
    plat::Control* kinds = control(kNfRecipientKind);
    kinds->clearItems();
    // Only mail notifications (type 0) can take recipients from the address book; for the other
    // types the list ends with the groups.
    const int last = selectedData(kNfType, 0) == 0 ? kNfKindAddressBook : kNfKindGroup;
    for (int k = kNfKindTyped; k <= last; ++k)
        kinds->addItem(editorString(25870 + static_cast<UINT>(k), kKindNames[k]), static_cast<DWORD>(k));
    kinds->setSelection(0);
    // Called directly, so that the input field and the address sources fit the first kind without
    // depending on a selection event.
    kindChanged();
}

// The library's document properties (kind 1), users (2) or groups (3),
// read the first time they are needed.
const std::vector<PropertyName>& NotifyDialog::names(int kind)
{
    // Kind 1 uses slot 0 and kind 3 slot 2; kinds outside that range are clamped to the nearest
    // slot.
    const int i = std::clamp(kind, kNfKindProperty, kNfKindGroup) - 1;
    if (!listLoaded_[i]) {
        // Marked as loaded before reading, so a read that gives nothing isn't repeated each time
        // the page is shown. The returned reference is to the dialog's own list.
        listLoaded_[i] = true;
        lists_[i] = kind == kNfKindProperty ? libraryProperties(lib_, handle())
                    : kind == kNfKindUser   ? libraryUsers(lib_, handle())
                                            : libraryGroups(lib_, handle());
    }
    return lists_[i];
}

void NotifyDialog::kindChanged()
{
    const int kind = selectedData(kNfRecipientKind, kNfKindTyped);
    // The inputs may be visible only on the recipients page. This method also runs while the
    // dialog is being set up, so it has to check the page itself.
    const bool shown = static_cast<int>(control(kNfTabs)->itemData(std::max(0, control(kNfTabs)->selection()))) ==
                           kPageRecipients &&
                       selectedData(kNfType, 0) != kNfTypeNone;
    const int k = std::clamp(kind, kNfKindTyped, kNfKindAddressBook);
    setItemText(kNfInputLabel, editorString(25875 + static_cast<UINT>(k), kInputLabels[k]));
    // Exactly one input is shown for the selected kind, and none when another page is open.
    for (int i = 0; i <= kNfKindAddressBook; ++i)
        showControl(kKindInputs[i], shown && i == kind);
    if (kind >= kNfKindProperty && kind <= kNfKindGroup) {
        plat::Control* list = control(kKindInputs[kind]);
        // Filled the first time the kind is chosen. The item data is the index into names(kind),
        // which lets addRecipient get from the displayed text back to the stored name.
        if (list->itemCount() == 0) {
            const std::vector<PropertyName>& entries = names(kind);
            for (std::size_t i = 0; i < entries.size(); ++i)
                list->addItem(entries[i].display, static_cast<DWORD>(i));
            list->setSelection(0);
        }
    }
    plat::Control* sources = control(kNfAddressSource);
    // The sources depend on both kind and type, so they are rebuilt and the first one is selected
    // again.
    sources->clearItems();
    for (int source : notifyAddressSources(kind, selectedData(kNfType, 0)))
        sources->addItem(sourceText(source), static_cast<DWORD>(source));
    sources->setSelection(0);
    enableRecipientButtons();
}

// A row for the entry: appended (row -1) or the row of that place set anew.
void NotifyDialog::appendRecipientRow(const NotifyRecipient& entry, int row)
{
    plat::Control* list = control(kNfRecipients);
    const int kind = static_cast<int>(entry.dwFlags & kNfRecipientKindMask);
    const std::string name = fieldText(entry.achName, sizeof entry.achName);
    std::string shown = name;
    if (kind == kNfKindProperty) {
        // Document properties are stored by name but shown by display name; the stored name is
        // shown when no display name is found. The first such row makes the property list load.
        const std::string display = propertyDisplayName(names(kNfKindProperty), name);
        if (!display.empty())
            shown = display;
    }
    const std::string label = recipientRowText(kind, shown);
    if (row < 0) {
        // The list never gets more rows than the table has entries.
        if (list->itemCount() >= kNotifyRecipientCount)
            return;
        row = list->addItem(label);
    } else {
        list->setItemText(row, 0, label);
    }
    // The second column names the address source, taken from bits 4 to 7 of the flags.
    list->setItemText(row, 1, sourceText(static_cast<int>((entry.dwFlags >> kNfRecipientSourceShift) & 0xFu)));
    widenColumnsToContents(list);
}

// Into the first unused entry or the one of the same name (ignoring case):
// that one is replaced in place, a new one gets a row of its own. False
// when every entry holds another name.
bool NotifyDialog::storeRecipient(DWORD flags, const std::string& typed)
{
    // Cut before the comparison, so that a long name is compared in the form in which it would be
    // stored.
    const std::string name = typed.substr(0, kNfRecipientNameLimit);
    if (name.empty())
        return false;
    for (int i = 0; i < kNotifyRecipientCount; ++i) {
        NotifyRecipient& entry = record_->aRecipients[i];
        // Only the name is compared, not the kind: adding the user "Ann" replaces a typed address
        // "ann".
        const bool same = entry.achName[0] && plat::equalsIgnoringCase(entry.achName, name);
        if (entry.achName[0] && !same)
            continue;
        // Used entries stand at the front without gaps, so the search meets a duplicate before it
        // meets a free entry. The first free index is then also the number of the row appended for
        // it.
        std::memset(&entry, 0, sizeof entry);
        entry.dwFlags = flags;
        vyxutil_utlSafeStrcpy(entry.achName, sizeof entry.achName, name.c_str());
        appendRecipientRow(entry, same ? i : -1);
        return true;
    }
    return false;
}

void NotifyDialog::addRecipient()
{
    plat::Control* list = control(kNfRecipients);
    const plat::Control* kinds = control(kNfRecipientKind);
    const plat::Control* sources = control(kNfAddressSource);
    // A full list ends the attempt here, even if the name would only have replaced an existing
    // entry.
    if (list->itemCount() >= kNotifyRecipientCount || kinds->selection() < 0 || sources->selection() < 0)
        return;
    const int kind = selectedData(kNfRecipientKind, kNfKindTyped);
    const int source = selectedData(kNfAddressSource, 0);
    std::string name;
    if (kind == kNfKindTyped) {
        name = itemText(kNfAddress);
    } else if (kind >= kNfKindProperty && kind <= kNfKindGroup) {
        const plat::Control* from = control(kKindInputs[kind]);
        const std::vector<PropertyName>& entries = names(kind);
        if (from->selection() >= 0) {
            // The item data is the index that kindChanged stored; it is checked against the list
            // before use.
            const DWORD at = from->itemData(from->selection());
            if (at < entries.size())
                name = entries[at].name;
        }
    } else {
        // The address book kind has no field to add from; its recipients come through
        // addFromAddressBook.
        return;
    }
    // A library group (3) with source 1 is stored with the flags 0x13. An empty name is refused by
    // storeRecipient and leaves the table unchanged.
    storeRecipient(static_cast<DWORD>(kind) | (static_cast<DWORD>(source) << kNfRecipientSourceShift), name);
    enableRecipientButtons();
}

void NotifyDialog::removeRecipients()
{
    plat::Control* list = control(kNfRecipients);
    NotifyRecipient* table = record_->aRecipients;
    // The row number advances only past rows that stay, because after a deletion the next
    // recipient has moved up into the same row.
    for (int row = 0; row < list->itemCount();) {
        if (!list->itemSelected(row)) {
            ++row;
            continue;
        }
        // Table and list are shortened together to keep row and entry numbers equal. For the last
        // entry the length is 0 and nothing is moved.
        std::memmove(&table[row], &table[row + 1], sizeof(NotifyRecipient) * (kNotifyRecipientCount - row - 1));
        // The freed last entry is cleared, since an empty name marks the end of the used entries.
        std::memset(&table[kNotifyRecipientCount - 1], 0, sizeof(NotifyRecipient));
        list->deleteItem(row);
    }
    enableRecipientButtons();
}

// Add while fewer than 25 rows are listed and the kind is not picked from
// the address book; Remove while exactly one row is selected.
void NotifyDialog::enableRecipientButtons()
{
    // showPage has already disabled the buttons in View mode, and this method must not enable them
    // again.
    if (mode_ == kModeView)
        return;
    const plat::Control* list = control(kNfRecipients);
    const bool room = list->itemCount() < kNotifyRecipientCount;
    enableControl(kNfAdd, room && selectedData(kNfRecipientKind, kNfKindTyped) != kNfKindAddressBook);
    enableControl(kNfRemove, list->selectedItems().size() == 1);
}

// Recipients picked from the mail layer's address book, which offers the
// library's users and groups: each stored by its display name (when the
// source is the address book) or its address.
void NotifyDialog::addFromAddressBook()
{
    if (control(kNfRecipients)->itemCount() >= kNotifyRecipientCount)
        return;
    using Logon = decltype(&MAPILogon);
    using Address = decltype(&MAPIAddress);
    using FreeBuffer = decltype(&MAPIFreeBuffer);
    using Logoff = decltype(&MAPILogoff);
    // The mail library is loaded at run time, so the editor also works where it isn't installed;
    // the button then does nothing.
    const plat::ModuleHandle mapi = plat::loadModule("MAPI32.DLL");
    if (!mapi)
        return;
    const auto logon = plat::moduleFunction<Logon>(mapi, "MAPILogon");
    const auto address = plat::moduleFunction<Address>(mapi, "MAPIAddress");
    const auto freeBuffer = plat::moduleFunction<FreeBuffer>(mapi, "MAPIFreeBuffer");
    const auto logoff = plat::moduleFunction<Logoff>(mapi, "MAPILogoff");
    ULONG session = 0;
    bool loggedOn = false;
    ULONG count = 0;
    plat::mapi::RecipDesc* chosen = nullptr;
    if (logon && address && freeBuffer && logoff) {
        // First tries to log on without showing anything, and only if that fails asks the user to
        // log on to a new session.
        loggedOn = logon(0, nullptr, nullptr, 0, 0, &session) == plat::mapi::kSuccess ||
                   logon(0, nullptr, nullptr, plat::mapi::kLogonUi | plat::mapi::kNewSession, 0, &session) ==
                       plat::mapi::kSuccess;
    }
    if (loggedOn) {
        std::vector<plat::MailBookEntry> book;
        for (int kind : {kNfKindUser, kNfKindGroup})
            for (const PropertyName& n : names(kind))
                book.push_back({n.display, n.name});
        // The offered entries must stay in place while the address dialog is open, so the scope
        // object is created before the call and lives until after it.
        plat::MailBookScope offered(std::move(book));
        if (address(session, handle().id, nullptr, 1, nullptr, 0, nullptr, 0, 0, &count, &chosen) !=
            plat::mapi::kSuccess)
            count = 0;
    }
    const int source = control(kNfAddressSource)->selection() >= 0 ? selectedData(kNfAddressSource, 0)
                                                                    : kNfSourceAddressBook;
    // With source 2 the recipient is stored as kind 4 under its display name, giving the flags
    // 0x24. With another source it becomes a typed address.
    const int kind = source == kNfSourceAddressBook ? kNfKindAddressBook : kNfKindTyped;
    for (ULONG i = 0; chosen && i < count; ++i) {
        const char* text = kind == kNfKindAddressBook ? chosen[i].lpszName : chosen[i].lpszAddress;
        // A missing text is passed as an empty name, which storeRecipient skips. Once the table is
        // full, further new names are left out as well.
        storeRecipient(static_cast<DWORD>(kind) | (static_cast<DWORD>(source) << kNfRecipientSourceShift),
                       text ? text : "");
    }
    // The buffer is freed with the library's own function, then the session is closed; both must
    // happen before the library is unloaded.
    if (chosen)
        freeBuffer(chosen);
    if (loggedOn)
        logoff(session, 0, 0, 0);
    plat::unloadModule(mapi);
    enableRecipientButtons();
}

// The message's document, chosen in the client's document selection: only
// a document of the editor's library; its id text goes into the reference.
void NotifyDialog::browseDocument()
{
    constexpr UINT kErrorCaption = 2050;
    constexpr UINT kMsgSelectionFailed = 0x4E04;
    constexpr UINT kMsgOtherLibrary = 0x4E06;
    const plat::ModuleHandle messages = vyxutil_utilGetLanguageDllHandle("QanMsgs");
    const plat::ModuleHandle commands = vyxutil_fileLoadDLL("QanClCmd.dll", vyxutil_utilGetLanguageDllHandle("QanRscs"));
    if (!commands) {
        vyxdmmsg_dialogsDisplayMsg(handle(), messages, plat::MB_ICONERROR, kErrorCaption, kMsgSelectionFailed);
        return;
    }
    const auto select = QAN_MODULE_FUNCTION(commands, vyxdsktpcmd_documentSelectDocuments);
    if (!select) {
        plat::unloadModule(commands);
        return;
    }
    utlVyxList chosen{};
    ClientLib from{};
    LONG status = 0;
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);
    const HRESULT hr = select(&chosen, &from, 0, nullptr, nullptr, 0, &status, handle(), nullptr);
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(4);
    const DWORD count = vyxutil_utlVyxListHeldCount(&chosen, sizeof(DocId));
    // Success codes other than S_OK are reported as a failed selection too.
    if (hr != S_OK) {
        vyxdmmsg_dialogsDisplayMsg(handle(), messages, plat::MB_ICONERROR, kErrorCaption, kMsgSelectionFailed);
    } else if (count > 0 && !plat::equalsIgnoringCase(from.session.hdr.achName, lib_->session.hdr.achName)) {
        vyxdmmsg_dialogsDisplayMsg(handle(), messages, plat::MB_ICONERROR, kErrorCaption, kMsgOtherLibrary,
                                   lib_->session.hdr.achName);
    } else if (count > 0) {
        // Only the first chosen document is used. An empty selection changes nothing and shows no
        // message.
        char id[512] = {};
        if (SUCCEEDED(vyxdmobj_DocIdGetIdAndVersion(id, sizeof id, nullptr, 0,
                                                    static_cast<const DocId*>(chosen.pArray.get()))))
            setItemText(kNfReference, id);
    }
    // The selection's results are released on every outcome, and the command library is unloaded
    // after that.
    vyxdmobj_ClientLibFree(&from);
    vyxdmobj_DocIdListFree(&chosen);
    plat::unloadModule(commands);
}

bool NotifyDialog::save()
{
    // Returns true without storing, so that View mode counts as done.
    if (mode_ == kModeView)
        return true;
    std::string name;
    // The name is checked before the record is touched, so a refused name leaves the other fields
    // unsaved and the dialog open.
    if (!nameToStore(name, itemText(kNfName), handle()))
        return false;
    NotifyCfg& r = *record_;
    vyxutil_utlSafeStrcpy(r.hdr.achName, sizeof r.hdr.achName, name.c_str());
    vyxutil_utlSafeStrcpy(r.achDescription, sizeof r.achDescription, itemText(kNfDescription).c_str());
    setBits(r.dwFlags, kNotifyModeMask, kNfTypeShift, static_cast<DWORD>(selectedData(kNfType, 0)));
    setBits(r.dwFlags, kNfStateMask, 0, static_cast<DWORD>(selectedData(kNfState, 0)));
    // Recipients need no step here, because adding and removing them already works on the record's
    // own table.
    saveSchedule();
    saveMessage();
    savePlugins();
    vyxutil_utlSafeStrcpy(r.achText3756, sizeof r.achText3756, itemText(kNfSender).c_str());
    // The record in memory holds the new values even when storing fails; stored_ is set only on
    // success and is not reset by a later failure.
    if (!storeEditedRecord(record_, oldName_, mode_, lib_, handle()))
        return false;
    stored_ = true;
    return true;
}

} // namespace cfglb
