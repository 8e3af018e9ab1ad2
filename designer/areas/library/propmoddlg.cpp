// designer/areas/library/propmoddlg.cpp — the property modification editor:
// the modification kind with its value field or number, the composition
// entries kept in the record's five positions as the list shows them, the
// number fields held inside their ranges, and the checks before storing.

#include "designer/areas/library/propmoddlg.h"

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/editorsupport.h"

#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/libmg.h"
#include "platform/asciitext.h"
#include "platform/control.h"
#include "platform/langlib.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace cfglb {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kPmTitleBase = 22000;          // New, Copy, Modify, View
constexpr UINT kPmGeneralPage = 22020;
constexpr UINT kPmReplicationPage = 22021;
constexpr UINT kPmChoiceTextBase = 22025;     // two choices
constexpr UINT kPmKindTextBase = 22030;       // four kinds
constexpr UINT kPmEntryKindTextBase = 22040;  // three entry kinds
constexpr UINT kPmColumnTextBase = 22050;     // eight columns
// Has to match writeRow, which fills columns 0 to 7 by number.
constexpr int kPmColumnCount = 8;
constexpr int kPmInitialColumnWidth = 60;
constexpr int kPmTextLimit = 256;
constexpr int kPmEntryNameLimit = 32;
constexpr int kPmEntryTextLimit = 260;
constexpr DWORD kPmChoiceMask = 0x3u;
// Four bits can hold 0 to 15 while the chooser offers only kPmKindCount kinds, so code that reads
// the kind from a record checks it against that count before using it as a row.
constexpr DWORD kPmKindMask = 0xFu << kPropModKindShift;
constexpr int kPmKindCount = 4;
constexpr int kPmEntryKindCount = 3;
constexpr int kPmEntryKindWithText = 2;
constexpr int kPmEntryKindRequest = 1;

// The index into this list is what an entry stores in its flag bits. Reordering or inserting names
// would change the meaning of entries already stored; new names belong at the end, within what
// kPropModRequestFieldMask can hold.
constexpr const char* kPmRequestFields[] = {"Queue Name",     "Queued By User", "Queued By Group", "Queued Date",
                                          "Queued Time",    "Processed Date", "Processed Time"};
constexpr int kPmRequestFieldCount = static_cast<int>(std::size(kPmRequestFields));

// Ties an edit control to its spin control, with the range both keep to and the value shown before
// a record or the user supplies another.
struct NumberField {
    int edit;
    int spin;
    int low;
    int high;
    int initial;
};
constexpr NumberField kPmNumberFields[] = {
    {kPmNumber, kPmNumberSpin, -1000, 1000, 1}, {kPmStart, kPmStartSpin, 1, 10000, 1},
    {kPmLength, kPmLengthSpin, 1, 10000, 10000}, {kPmFirst, kPmFirstSpin, 1, 10000, 1},
    {kPmSecond, kPmSecondSpin, 1, 10000, 2},
};

// Finds the pair from either of its controls. A caller that cares which one it was compares the id
// with edit or spin afterwards.
const NumberField* numberFieldOf(int id)
{
    for (const NumberField& f : kPmNumberFields)
        if (f.edit == id || f.spin == id)
            return &f;
    return nullptr;
}

// The controls of the composition area, shown for modification kinds 0 and 1.
constexpr int kPmCompositionFirst = kPmEntries;
// The composition area is tested as an id range, so a control added to it needs an id between
// these two, and one that doesn't belong there must stay outside.
constexpr int kPmCompositionLast = kPmSecondSpin;


// An empty name is the only mark of a free position, which is why addEntry refuses to store one.
bool entryUsed(const PropModEntry& e) { return e.achName[0] != '\0'; }

const plat::DialogTemplate& propModTemplate()
{
    // Built on the first call and shared by every later dialog, so it must hold nothing that
    // depends on a record or a mode.
    static const plat::DialogTemplate tpl{
        kPropModDialog, "Property Modification",
        {
            {kPmTabs, ControlKind::kTab},
            {kPmNameLabel, ControlKind::kStatic, "Name:"},
            {kPmName, ControlKind::kEdit},
            {kPmDescriptionLabel, ControlKind::kStatic, "Description:"},
            {kPmDescription, ControlKind::kEdit},
            {kPmChoiceLabel, ControlKind::kStatic, "Apply to:"},
            {kPmChoice, ControlKind::kCombo},
            {kPmKindLabel, ControlKind::kStatic, "Modification:"},
            {kPmKind, ControlKind::kCombo},
            {kPmPropertyLabel, ControlKind::kStatic, "Property:"},
            {kPmProperty, ControlKind::kCombo},
            {kPmValue0Label, ControlKind::kStatic, "Value:"},
            {kPmValue0, ControlKind::kEdit},
            {kPmValue1Label, ControlKind::kStatic, "Appended text:"},
            {kPmValue1, ControlKind::kEdit},
            {kPmNumberLabel, ControlKind::kStatic, "Number:"},
            {kPmNumber, ControlKind::kEdit},
            {kPmNumberSpin, ControlKind::kSpin},
            {kPmEntries, ControlKind::kListView, "", st::kMultiSelect},
            {kPmEntryNameLabel, ControlKind::kStatic, "Entry name:"},
            {kPmEntryName, ControlKind::kEdit},
            {kPmEntryKindLabel, ControlKind::kStatic, "Entry kind:"},
            {kPmEntryKind, ControlKind::kCombo},
            {kPmEntrySourceLabel, ControlKind::kStatic, "Source:"},
            {kPmEntrySource, ControlKind::kCombo},
            {kPmStartLabel, ControlKind::kStatic, "Start:"},
            {kPmStart, ControlKind::kEdit},
            {kPmStartSpin, ControlKind::kSpin},
            {kPmLengthLabel, ControlKind::kStatic, "Length:"},
            {kPmLength, ControlKind::kEdit},
            {kPmLengthSpin, ControlKind::kSpin},
            {kPmEntryTextLabel, ControlKind::kStatic, "Text:"},
            {kPmEntryText, ControlKind::kEdit},
            {kPmFirstLabel, ControlKind::kStatic, "First number:"},
            {kPmFirst, ControlKind::kEdit},
            {kPmFirstSpin, ControlKind::kSpin},
            {kPmSecondLabel, ControlKind::kStatic, "Second number:"},
            {kPmSecond, ControlKind::kEdit},
            {kPmSecondSpin, ControlKind::kSpin},
            {kPmAdd, ControlKind::kButton, "Add"},
            {kPmRemove, ControlKind::kButton, "Remove"},
            {kPmSourceLabel, ControlKind::kStatic, "Replicated from:"},
            {kPmSource, ControlKind::kEdit, "", st::kReadOnly},
            {kPmTimeLabel, ControlKind::kStatic, "Replicated on:"},
            {kPmTime, ControlKind::kEdit, "", st::kReadOnly},
            {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
            {kPmCancel, ControlKind::kButton, "Cancel"},
            {kPmApply, ControlKind::kButton, "Apply"},
        }};
    return tpl;
}

// Returns the value attached to the chosen row, not the row number. A missing combo or an empty
// selection gives the fallback.
int comboData(const plat::Control* combo, int fallback)
{
    const int at = combo ? combo->selection() : -1;
    return at >= 0 ? static_cast<int>(combo->itemData(at)) : fallback;
}

} // namespace

// Keeps plain pointers to the library and the record, so both must outlive the dialog. The old
// name is only handed on to storeEditedRecord when saving.
PropModDialog::PropModDialog(ClientLib* lib, PropModCfg* record, LONG mode, std::string oldName)
    : plat::Dialog(propModTemplate(), vyxutil_utilGetLanguageDllHandle("QanRscs")), lib_(lib), record_(record), mode_(mode),
      oldName_(std::move(oldName))
{
}

int PropModDialog::chosenKind() const { return comboData(control(kPmKind), 0); }
int PropModDialog::chosenEntryKind() const { return comboData(control(kPmEntryKind), 0); }

// Falls back to the stored name when no display name is found, so a property this library doesn't
// list still shows up in the entry list.
std::string PropModDialog::displayOf(const std::string& property) const
{
    const std::string display = propertyDisplayName(properties_, property);
    return display.empty() ? property : display;
}

// Ignores case and returns the first match, or -1. Callers use the result directly as a combo row,
// so the property combos must keep the order of properties_.
int PropModDialog::propertyIndex(const std::string& name) const
{
    for (std::size_t i = 0; i < properties_.size(); ++i)
        if (plat::equalsIgnoringCase(properties_[i].name, name))
            return static_cast<int>(i);
    return -1;
}

bool PropModDialog::onInitDialog()
{
    ActiveLibrary active(lib_);
    setTitle(editorTitle(kPmTitleBase, mode_, "Property Modification"));
    vyxcfgutil_editLimitNameLengthByLibraryType(control(kPmName)->handle(), lib_->session.hdr.libType);
    for (int id : {kPmDescription, kPmValue0, kPmValue1})
        control(id)->setTextLimit(kPmTextLimit);
    control(kPmEntryName)->setTextLimit(kPmEntryNameLimit);
    control(kPmEntryText)->setTextLimit(kPmEntryTextLimit);
    // Must be loaded before showRecord and showEntryKind run, since both look names up in it or
    // fill a combo from it.
    properties_ = libraryProperties(lib_, handle());
    plat::Control* property = control(kPmProperty);
    // Each item carries its index into properties_, which save uses to get from the displayed text
    // back to the stored name.
    for (std::size_t i = 0; i < properties_.size(); ++i)
        property->addItem(properties_[i].display, static_cast<DWORD>(i));
    property->setSelection(0);
    for (DWORD i = 0; i < 2; ++i)
        control(kPmChoice)->addItem(editorString(kPmChoiceTextBase + i, i ? "Second" : "First"), i);
    for (DWORD i = 0; i < kPmKindCount; ++i)
        control(kPmKind)->addItem(editorString(kPmKindTextBase + i, "Modification"), i);
    for (DWORD i = 0; i < kPmEntryKindCount; ++i)
        control(kPmEntryKind)->addItem(editorString(kPmEntryKindTextBase + i, "Entry"), i);
    control(kPmChoice)->setSelection(0);
    control(kPmKind)->setSelection(0);
    control(kPmEntryKind)->setSelection(0);
    for (const NumberField& f : kPmNumberFields) {
        // The range is set before the value, so the initial value already falls under the field's
        // own limits, such as 10000 for the length.
        control(f.spin)->setRange(f.low, f.high);
        control(f.spin)->setValue(f.initial);
        setItemText(f.edit, std::to_string(f.initial));
    }
    plat::Control* list = control(kPmEntries);
    for (UINT c = 0; c < kPmColumnCount; ++c)
        list->addColumn(editorString(kPmColumnTextBase + c, "Column"), kPmInitialColumnWidth);
    sizeColumnsToHeaders(list);

    // In every mode but New the record arrives with little more than its name and is filled here.
    // If that fails the dialog ends as cancelled, before the tabs are built or any field is shown.
    if (mode_ != kModeNew && FAILED(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(record_), lib_, handle()))) {
        endDialog(plat::IDCANCEL);
        return true;
    }
    // Read only after the retrieval, because the flag comes with the record. It decides whether
    // the replication tab exists at all.
    replicated_ = (record_->hdr.dwFlags & kDmObjFlagStored) != 0;
    plat::Control* tabs = control(kPmTabs);
    tabs->addItem(editorString(kPmGeneralPage, "General"));
    if (replicated_)
        tabs->addItem(editorString(kPmReplicationPage, "Replication"));
    tabs->setSelection(0);
    if (mode_ != kModeNew)
        showRecord();
    // Fills the source combo, which has been empty up to here, for the entry kind selected above.
    showEntryKind();
    // A modified record keeps its name, so the field is locked in that mode. This line enables it
    // in View mode too; the showPage call below disables it again and so has to come later.
    enableControl(kPmName, mode_ != kModeModify);
    enableRemove();
    showPage();
    return true;
}

void PropModDialog::showRecord()
{
    setItemText(kPmName, record_->hdr.achName);
    setItemText(kPmDescription, fieldText(record_->achDescription, sizeof record_->achDescription));
    // Only a stored choice of 1 selects the second row; 0, 2 and 3 all show the first.
    control(kPmChoice)->setSelection(static_cast<int>(record_->dwFlags & kPmChoiceMask) == 1 ? 1 : 0);
    const int kind = static_cast<int>((record_->dwFlags & kPmKindMask) >> kPropModKindShift);
    // A stored kind beyond the offered ones, say 7, shows as row 0. The branches below still test
    // the stored number, so they fill no value field for it.
    control(kPmKind)->setSelection(kind < kPmKindCount ? kind : 0);
    const std::string property = fieldText(record_->achText761, sizeof record_->achText761);
    // A property the library doesn't list gives -1 and leaves no row chosen. save then doesn't
    // touch the name in the record, so it survives an edit of other fields.
    control(kPmProperty)->setSelection(propertyIndex(property));
    const std::string value = fieldText(record_->achText1018, sizeof record_->achText1018);
    // Kinds 0 and 1 share one text field of the record but have separate edit controls; only the
    // control of the stored kind is filled.
    if (kind == 0)
        setItemText(kPmValue0, value);
    else if (kind == 1)
        setItemText(kPmValue1, value);
    else if (kind == 2) {
        setItemText(kPmNumber, std::to_string(record_->lValue1276));
        clampField(kPmNumber);
    }
    // The list's row number serves as the position in aEntries throughout the dialog, so rows are
    // written in the order of the positions.
    for (int position = 0; position < kPropModEntryCount; ++position)
        if (entryUsed(record_->aEntries[position]))
            writeRow(position);
    enableControl(kPmAdd, control(kPmEntries)->itemCount() < kPropModEntryCount);
    setItemText(kPmSource, record_->cfg.achReplicatedFrom);
    setItemText(kPmTime, replicationTimeText(record_->cfg.lReplicatedTime));
}

// Which controls of the first page the kinds leave in sight.
void PropModDialog::showPage()
{
    const bool general = control(kPmTabs)->selection() <= 0;
    const int kind = chosenKind();
    const int entryKind = chosenEntryKind();
    // Answers for the general page only; the selected tab is combined with it at the calls. With
    // kind 2 the number field stays and the whole composition area goes, while with kind 0 or 1
    // the text and its two numbers still depend on the entry kind.
    auto shownOnGeneral = [&](int id) {
        if (id == kPmValue0Label || id == kPmValue0)
            return kind == 0;
        if (id == kPmValue1Label || id == kPmValue1)
            return kind == 1;
        if (id == kPmNumberLabel || id == kPmNumber || id == kPmNumberSpin)
            return kind == 2;
        if ((id >= kPmCompositionFirst && id <= kPmCompositionLast) || id == kPmAdd || id == kPmRemove) {
            if (kind != 0 && kind != 1)
                return false;
            if (id >= kPmEntryTextLabel && id <= kPmSecondSpin)
                return entryKind == kPmEntryKindWithText;
        }
        return true;
    };
    // The ids in this range need not all exist, hence the check for a control before showing it.
    for (int id = kPmNameLabel; id <= kPmCompositionLast; ++id)
        if (control(id))
            showControl(id, general && shownOnGeneral(id));
    // Handled apart from the range above, with the same rule as the composition area.
    for (int id : {kPmAdd, kPmRemove})
        showControl(id, general && shownOnGeneral(id));
    for (int id = kPmSourceLabel; id <= kPmTime; ++id)
        showControl(id, !general);
    if (mode_ == kModeView) {
        // The entry list stays enabled in View mode so that a row can still be selected and its
        // details shown by showEntry, even though nothing can be changed.
        for (int id = kPmNameLabel; id <= kPmTime; ++id)
            if (control(id) && id != kPmEntries)
                enableControl(id, false);
        enableControl(kPmAdd, false);
        enableControl(kPmRemove, false);
    }
    enableControl(kPmApply, mode_ != kModeView);
}

// Nothing has to be refilled when the modification kind changes; texts typed for another kind stay
// in their hidden fields.
void PropModDialog::showKind() { showPage(); }

void PropModDialog::showEntryKind()
{
    plat::Control* source = control(kPmEntrySource);
    // The combo serves two lists: the fixed request fields for entry kind 1, and the library's
    // properties for the others. It is emptied first, or the rows of the previous kind would
    // remain above the new ones.
    source->clearItems();
    if (chosenEntryKind() == kPmEntryKindRequest) {
        for (int i = 0; i < kPmRequestFieldCount; ++i)
            source->addItem(kPmRequestFields[i], static_cast<DWORD>(i));
    } else {
        for (std::size_t i = 0; i < properties_.size(); ++i)
            source->addItem(properties_[i].display, static_cast<DWORD>(i));
    }
    // Refilling loses the earlier choice, so a caller that wants a certain source must select it
    // after this method returns.
    source->setSelection(0);
    showPage();
}

void PropModDialog::showEntry(int position)
{
    const PropModEntry& e = record_->aEntries[position];
    setItemText(kPmEntryName, fieldText(e.achName, sizeof e.achName));
    const int kind = static_cast<int>(e.dwFlags & kPropModEntryKindMask);
    control(kPmEntryKind)->setSelection(kind < kPmEntryKindCount ? kind : 0);
    // Called directly once the kind is selected, because the source combo must hold the right list
    // before a row is picked in it below.
    showEntryKind();
    plat::Control* source = control(kPmEntrySource);
    if (kind == kPmEntryKindRequest) {
        source->setSelection(static_cast<int>((e.dwFlags & kPropModRequestFieldMask) >> kPropModRequestFieldShift));
    } else {
        source->setSelection(propertyIndex(fieldText(e.achText33, sizeof e.achText33)));
    }
    setItemText(kPmStart, std::to_string(e.lValue556));
    setItemText(kPmLength, std::to_string(e.lValue560));
    setItemText(kPmEntryText, fieldText(e.achText290, sizeof e.achText290));
    setItemText(kPmFirst, std::to_string(e.lValue568));
    setItemText(kPmSecond, std::to_string(e.lValue564));
    // Runs after the record's numbers are in the edits, so stored values get the same range
    // treatment as typed ones.
    for (int id : {kPmStart, kPmLength, kPmFirst, kPmSecond})
        clampField(id);
}

// Brings one row in line with its position in the record. A position at or past the end of the
// list appends a row; any other is overwritten in place, which is how addEntry replaces an entry.
void PropModDialog::writeRow(int position)
{
    const PropModEntry& e = record_->aEntries[position];
    plat::Control* list = control(kPmEntries);
    const std::string name = fieldText(e.achName, sizeof e.achName);
    if (position >= list->itemCount())
        list->addItem(name);
    else
        list->setItemText(position, 0, name);
    const int kind = static_cast<int>(e.dwFlags & kPropModEntryKindMask);
    const int field = static_cast<int>((e.dwFlags & kPropModRequestFieldMask) >> kPropModRequestFieldShift);
    list->setItemText(position, 1, editorString(kPmEntryKindTextBase + static_cast<UINT>(kind), "Entry"));
    // Entry kind 1 shows the request field's name, blank if the stored number lies beyond the
    // list; the other kinds show the property's display name.
    list->setItemText(position, 2, kind == kPmEntryKindRequest ? std::string(field < kPmRequestFieldCount
                                                                               ? kPmRequestFields[field]
                                                                               : "")
                                                             : displayOf(fieldText(e.achText33, sizeof e.achText33)));
    list->setItemText(position, 3, std::to_string(e.lValue556));
    list->setItemText(position, 4, std::to_string(e.lValue560));
    // Text and its two numbers matter only to entry kind 2. Other rows show a space there, though
    // the record does hold numbers for them.
    const bool withText = kind == kPmEntryKindWithText;
    list->setItemText(position, 5, withText ? fieldText(e.achText290, sizeof e.achText290) : " ");
    list->setItemText(position, 6, withText ? std::to_string(e.lValue568) : " ");
    list->setItemText(position, 7, withText ? std::to_string(e.lValue564) : " ");
    widenColumnsToContents(list);
}

void PropModDialog::addEntry()
{
    plat::Control* list = control(kPmEntries);
    // Cut to the limit before the search, so the name looked up is the same one that gets stored.
    const std::string name = itemText(kPmEntryName).substr(0, kPmEntryNameLimit);
    if (name.empty())
        return;   // an entry without a name would be an unused position
    // The name acts as the key. With three rows, a name already in row 1 replaces that entry,
    // while a new name takes position 3.
    const int found = list->findItemText(name);
    const int position = found >= 0 ? found : list->itemCount();
    // Guards the array: a new name in a full list would get position kPropModEntryCount, one past
    // the last element.
    if (position >= kPropModEntryCount)
        return;
    // Comes before the fields are read below, so that the entry takes the adjusted texts and not
    // what was just typed.
    for (int id : {kPmStart, kPmLength, kPmFirst, kPmSecond})
        clampField(id);
    // Starts from zeros, so an entry that replaces another keeps nothing of the old one, such as
    // its text or property.
    PropModEntry entry{};
    vyxutil_utlSafeStrcpy(entry.achName, sizeof entry.achName, name.c_str());
    const int kind = chosenEntryKind();
    entry.dwFlags = static_cast<DWORD>(kind) & kPropModEntryKindMask;
    const plat::Control* source = control(kPmEntrySource);
    const int chosen = source->selection();
    if (kind == kPmEntryKindRequest) {
        // With no row chosen the selection is -1, which would set every bit under the mask after
        // the shift; std::max turns it into field 0.
        entry.dwFlags |= (static_cast<DWORD>(std::max(chosen, 0)) << kPropModRequestFieldShift) &
                         kPropModRequestFieldMask;
    } else if (chosen >= 0 && static_cast<std::size_t>(source->itemData(chosen)) < properties_.size()) {
        vyxutil_utlSafeStrcpy(entry.achText33, sizeof entry.achText33,
                              properties_[source->itemData(chosen)].name.c_str());
    }
    auto number = [&](int id) { return static_cast<LONG>(std::strtol(itemText(id).c_str(), nullptr, 10)); };
    entry.lValue556 = number(kPmStart);
    entry.lValue560 = number(kPmLength);
    if (kind == kPmEntryKindWithText) {
        vyxutil_utlSafeStrcpy(entry.achText290, sizeof entry.achText290, itemText(kPmEntryText).c_str());
        entry.lValue568 = number(kPmFirst);
        entry.lValue564 = number(kPmSecond);
    } else {
        // The same numbers the two fields start with in kPmNumberFields, so the entry shows usual
        // values if its kind is later changed to the one with text.
        entry.lValue568 = 1;
        entry.lValue564 = 2;
    }
    // The change goes into the record in memory at once, but it reaches the library only through
    // save.
    record_->aEntries[position] = entry;
    writeRow(position);
    enableControl(kPmAdd, list->itemCount() < kPropModEntryCount);
}

void PropModDialog::removeEntries()
{
    plat::Control* list = control(kPmEntries);
    std::vector<int> rows = list->selectedItems();
    // Highest row first, because each removal moves the later ones up. With rows 1 and 3 selected,
    // taking out 3 leaves 1 where it was; the other way round, 3 would already name a different
    // entry.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
        if (row < 0 || row >= kPropModEntryCount)
            continue;
        // Closes the gap so the used positions stay in step with the rows. With five positions and
        // row 1 removed, 2 to 4 move to 1 to 3 and the last is cleared. For the last position the
        // range is empty and only the clearing takes effect.
        std::move(record_->aEntries + row + 1, record_->aEntries + kPropModEntryCount, record_->aEntries + row);
        record_->aEntries[kPropModEntryCount - 1] = PropModEntry{};
        list->deleteItem(row);
    }
    enableControl(kPmAdd, list->itemCount() < kPropModEntryCount && mode_ != kModeView);
    enableRemove();
}

// Follows the selection, so it has to be called after whatever changes it, such as a click in the
// list or a removal.
void PropModDialog::enableRemove()
{
    enableControl(kPmRemove, mode_ != kModeView && control(kPmEntries)->selectedItems().size() == 1);
}

// Takes the id of either control of a pair and does nothing for an id that belongs to none.
void PropModDialog::clampField(int edit)
{
    const NumberField* f = numberFieldOf(edit);
    if (f)
        clampNumberField(control(f->edit), control(f->spin));
}

void PropModDialog::onEvent(const plat::ControlEvent& e)
{
    using E = plat::ControlEvent;
    if (e.kind == E::kSelectionChanged && e.controlId == kPmTabs) {
        showPage();
    } else if (e.kind == E::kSelectionChanged && e.controlId == kPmKind) {
        showKind();
    } else if (e.kind == E::kSelectionChanged && e.controlId == kPmEntryKind) {
        showEntryKind();
    } else if (e.kind == E::kSelectionChanged && e.controlId == kPmEntries) {
        const std::vector<int> rows = control(kPmEntries)->selectedItems();
        // With several rows selected there is no single entry to show, so the fields keep their
        // contents.
        if (rows.size() == 1)
            showEntry(rows[0]);
        enableRemove();
    } else if (e.kind == E::kValueChanged) {
        // Spin to edit: the new value is held in the range before it is shown, so 1001 for the
        // number becomes 1000. The id check keeps out events from the edit half of the pair.
        if (const NumberField* f = numberFieldOf(e.controlId); f && f->spin == e.controlId)
            setItemText(f->edit, std::to_string(std::clamp(e.item, f->low, f->high)));
    } else if (e.kind == E::kFocusLost) {
        // Typed numbers are adjusted only when the edit loses focus, which leaves the user free to
        // pass through out-of-range values while typing.
        if (const NumberField* f = numberFieldOf(e.controlId); f && f->edit == e.controlId)
            clampField(f->edit);
    }
    plat::Dialog::onEvent(e);
}

void PropModDialog::onCommand(UINT id)
{
    switch (id) {
    // Stores without closing. The result isn't needed, since the dialog stays open either way.
    case kPmApply: save(); return;
    case kPmCancel: endDialog(plat::IDCANCEL); return;
    case kPmAdd: addEntry(); return;
    case kPmRemove: removeEntries(); return;
    default: plat::Dialog::onCommand(id);
    }
}

void PropModDialog::onOK()
{
    // View mode closes without a save; otherwise a refused save keeps the dialog open with its
    // fields as typed.
    if (mode_ == kModeView || save())
        endDialog(plat::IDOK);
}

// Copies the fields into the record and stores it. The composition entries aren't read here
// because addEntry and removeEntries have already put them in the record. If storing fails, the
// record keeps the copied values and the next attempt overwrites them from the controls.
bool PropModDialog::save()
{
    if (mode_ == kModeView)
        return true;
    std::string name;
    if (!nameToStore(name, itemText(kPmName), handle()))
        return false;
    vyxutil_utlSafeStrcpy(record_->hdr.achName, sizeof record_->hdr.achName, name.c_str());
    vyxutil_utlSafeStrcpy(record_->achDescription, sizeof record_->achDescription,
                          itemText(kPmDescription).c_str());
    const int kind = chosenKind();
    const DWORD choice = static_cast<DWORD>(comboData(control(kPmChoice), 0)) & kPmChoiceMask;
    // Clears just the bits of the choice and the kind before setting them, so other flags the
    // record came with are kept.
    record_->dwFlags = (record_->dwFlags & ~(kPmChoiceMask | kPmKindMask)) | choice |
                       ((static_cast<DWORD>(kind) << kPropModKindShift) & kPmKindMask);
    const plat::Control* property = control(kPmProperty);
    const int chosen = property->selection();
    if (chosen >= 0 && static_cast<std::size_t>(property->itemData(chosen)) < properties_.size())
        vyxutil_utlSafeStrcpy(record_->achText761, sizeof record_->achText761,
                              properties_[property->itemData(chosen)].name.c_str());
    // Only the value that belongs to the chosen kind is written. The text or number of another
    // kind stays in the record as it was, and the last kind writes neither.
    if (kind == 0 || kind == 1) {
        vyxutil_utlSafeStrcpy(record_->achText1018, sizeof record_->achText1018,
                              itemText(kind == 0 ? kPmValue0 : kPmValue1).c_str());
    } else if (kind == 2) {
        // Pressing OK or Apply must not depend on a focus change having adjusted the number, so
        // that is done here before it is read.
        clampField(kPmNumber);
        record_->lValue1276 = static_cast<LONG>(std::strtol(itemText(kPmNumber).c_str(), nullptr, 10));
    }
    if (!storeEditedRecord(record_, oldName_, mode_, lib_, handle()))
        return false;
    // Set only after a successful store and never reset, so a Cancel after Apply still counts as
    // stored.
    stored_ = true;
    return true;
}

} // namespace cfglb
