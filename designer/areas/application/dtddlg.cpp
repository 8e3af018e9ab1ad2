// designer/areas/application/dtddlg.cpp — the DTD component editor, the DTD
// configuration editor of a document class, and the commands of the DTD
// nodes. The XML storage stage and the export plug-in read both records.

#include "designer/areas/application/dtddlg.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/vyxlist.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstring>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

// Edits two kinds of configuration record through dialogs built from templates in code. Each
// dialog fills its combos while the library is active, then reads the record, and only then sets
// its controls; save goes the other way, from controls to record to store. The component list is
// held as a vector copied from the record's list and written back after each change. The command
// function at the end allocates the record, picks the dialog by node type and frees the record
// once the dialog is done.
constexpr UINT kGeneralPage = 24324, kDisplayPage = 24325, kReplicaPage = 24326, kDisplayFirst = 24338,
               kDisplaySecond = 24339, kConfigPage = 24304, kNoMenu = 24341, kNoView = 24342, kColumn = 24310;
constexpr LONG kDocumentClassType = 9;
constexpr int kMostCount = 9999;

// One number field: the edit, its arrows, the range and the start value. Initialising, loading and
// the arrows' events all go through these three constants, so an edit and its arrows stay paired.
struct Spin {
    int edit, arrows, low, high, start;
};
constexpr Spin kMinimumSpin{kDcMinimum, kDcMinimumArrows, 0, kMostCount, 0};
constexpr Spin kMaximumSpin{kDcMaximum, kDcMaximumArrows, 1, kMostCount, 1};
constexpr Spin kThirdSpin{kDcThird, kDcThirdArrows, 0, 1, 0};

// Menu configurations of the kinds asked for.
std::vector<std::string> dtdMenus(ClientLib* lib, const std::string& area, bool firstMenus)
{
    // Kind 2 goes to the first group of menu combos, kinds 0 and 1 to the second; a menu of
    // another kind is offered in neither.
    return configurationNamesWhere(lib, vyxDmObjTypeMenuCfg, area, [firstMenus](const DmObj* o) {
        const LONG kind = reinterpret_cast<const MenuCfg*>(o)->lValue;
        return firstMenus ? kind == 2 : kind == 0 || kind == 1;
    });
}

const plat::DialogTemplate& componentTemplate()
{
    // Built on the first call and shared by every later dialog, so nothing that depends on a
    // record or library may go in here.
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kDtdComponentDialog, "DTD Component");
        add(kDcTabs, ControlKind::kTab);
        addNameRows(add, kDcName - 1, kDcName, kDcDescription - 1, kDcDescription);
        add(24340, ControlKind::kStatic, "Object type:");
        add(kDcType, ControlKind::kCombo);
        add(24343, ControlKind::kStatic, "Document class:");
        add(kDcClass, ControlKind::kCombo);
        add(24344, ControlKind::kStatic, "Minimum:");
        add(kDcMinimum, ControlKind::kEdit, "", st::kNumber);
        add(kDcMinimumArrows, ControlKind::kSpin);
        add(24347, ControlKind::kStatic, "Maximum:");
        add(kDcMaximum, ControlKind::kEdit, "", st::kNumber);
        add(kDcMaximumArrows, ControlKind::kSpin);
        add(24351, ControlKind::kStatic, "Shown at once:");
        add(kDcThird, ControlKind::kEdit, "", st::kNumber);
        add(kDcThirdArrows, ControlKind::kSpin);
        add(kDcInnerTabs, ControlKind::kTab);
        add(24361, ControlKind::kStatic, "Library document:");
        add(kDcDocumentTitle, ControlKind::kEdit, "", st::kReadOnly);
        add(kDcChooseDocument, ControlKind::kButton, "Choose...");
        add(kDcOpenDocument, ControlKind::kButton, "Open");
        add(24365, ControlKind::kStatic, "Display name:");
        add(kDcDisplayName, ControlKind::kEdit);
        add(24367, ControlKind::kStatic, "Icon file:");
        add(kDcIcon1, ControlKind::kEdit);
        add(kDcIcon1Browse, ControlKind::kButton, "Browse...");
        add(kDtdOptionBoxes[0], ControlKind::kCheckBox, "Shown in the tree");
        add(kDtdOptionBoxes[1], ControlKind::kCheckBox, "Shown in lists");
        add(24372, ControlKind::kStatic, "Colour:");
        add(kDcColour1, ControlKind::kButton, "Colour...");
        add(24375, ControlKind::kStatic, "View:");
        add(kDcView, ControlKind::kCombo);
        add(24377, ControlKind::kStatic, "Item menus:");
        // The combos' ids are two apart, so the three lie at +0, +2 and +4. Filling, loading and
        // saving use the same step and have to change together with it.
        for (int i = 0; i < 3; ++i)
            add(kDcFirstMenu1 + 2 * i, ControlKind::kCombo);
        add(24391, ControlKind::kStatic, "Context menus:");
        for (int i = 0; i < 3; ++i)
            add(kDcSecondMenu1 + 2 * i, ControlKind::kCombo);
        add(24398, ControlKind::kStatic, "Profile update rule:");
        add(kDcUpdateSpec, ControlKind::kEdit);
        add(kDcUpdateSpecSelect, ControlKind::kButton, "Select...");
        add(24411, ControlKind::kStatic, "Second icon file:");
        add(kDcIcon2, ControlKind::kEdit);
        add(kDcIcon2Browse, ControlKind::kButton, "Browse...");
        add(kDtdOptionBoxes[2], ControlKind::kCheckBox, "Second icon when checked out");
        add(kDtdOptionBoxes[3], ControlKind::kCheckBox, "Second colour when checked out");
        add(24416, ControlKind::kStatic, "Second colour:");
        add(kDcColour2, ControlKind::kButton, "Colour...");
        add(24421, ControlKind::kStatic, "Third icon file:");
        add(kDcIcon3, ControlKind::kEdit);
        add(kDcIcon3Browse, ControlKind::kButton, "Browse...");
        add(kDtdOptionBoxes[4], ControlKind::kCheckBox, "Third icon when locked");
        add(kDtdOptionBoxes[5], ControlKind::kCheckBox, "Third colour when locked");
        add(24426, ControlKind::kStatic, "Third colour:");
        add(kDcColour3, ControlKind::kButton, "Colour...");
        add(kDtdOptionBoxes[6], ControlKind::kCheckBox, "Bold");
        add(kDtdOptionBoxes[7], ControlKind::kCheckBox, "Italic");
        add(kDtdOptionBoxes[8], ControlKind::kCheckBox, "Underlined");
        addReplicaRows(add, 24440, kDcSource, 24442, kDcTime);
        addClosingButtons(add, kDcClose, kDcApply, "Cancel", "Apply");
        return add.done();
    }();
    return tpl;
}

const plat::DialogTemplate& configTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kDtdConfigDialog, "DTD Configuration");
        add(kDfTabs, ControlKind::kTab);
        addNameRows(add, kDfName - 1, kDfName, kDfDescription - 1, kDfDescription, "Class:");
        add(kDfList, ControlKind::kListView, "", st::kMultiSelect);
        add(kDfComponent - 1, ControlKind::kStatic, "DTD component:");
        add(kDfComponent, ControlKind::kCombo);
        add(kDfFlag, ControlKind::kCheckBox, "Required");
        add(kDfAdd, ControlKind::kButton, "Add/Update");
        add(kDfRemove, ControlKind::kButton, "Remove");
        add(kDfUp, ControlKind::kButton, "Up");
        add(kDfDown, ControlKind::kButton, "Down");
        addClosingButtons(add, kDfClose, kDfApply, "Cancel", "Apply");
        return add.done();
    }();
    return tpl;
}

// The titles of one dialog lie in a row: new, copy, edit, view. With first 24320, edit gives
// 24322.
UINT dtdTitle(LONG mode, UINT first)
{
    return first + (mode == kModeCopy ? 1 : mode == kModeEdit ? 2 : mode == kModeView ? 3 : 0);
}

} // namespace

// Counts entered the wrong way round are swapped and not refused: 5 and 2 become 2 and 5.
void orderCounts(LONG& minimum, LONG& maximum)
{
    if (maximum < minimum)
        std::swap(minimum, maximum);
}

// ---- The component list ----------------------------------------------------------

void DtdComponentList::load(const utlVyxList& list)
{
    const DWORD count = vyxutil_utlVyxListHeldCount(&list, sizeof(DTDComponentEntry));
    const auto* items = vyxutil_utlVyxListItems<DTDComponentEntry>(list);
    // The entries are copied, so changes to the vector reach the record only through store.
    entries_.assign(items, items + count);
}

void DtdComponentList::store(utlVyxList& list) const
{
    // The list is emptied first because store runs after every change; adding to the old list
    // would double the entries.
    vyxutil_utlVyxListFree(&list, nullptr, sizeof(DTDComponentEntry));
    list = utlVyxList{};
    for (const DTDComponentEntry& e : entries_)
        vyxutil_utlVyxListAdd(&list, &e, sizeof e);
}

// Gives the first entry with the name, ignoring case, or -1.
int DtdComponentList::find(const std::string& name) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (equalNoCase(fieldText(entries_[i].achName), name))
            return static_cast<int>(i);
    return -1;
}

// A name already in the list keeps its place and spelling and only gets the new flags; an unknown
// one goes to the end. The index returned is therefore always a row that exists, and the caller
// can select it.
int DtdComponentList::put(const std::string& name, DWORD flags)
{
    int at = find(name);
    if (at < 0) {
        DTDComponentEntry e{};
        putField(e.achName, name);
        entries_.push_back(e);
        at = static_cast<int>(entries_.size()) - 1;
    }
    entries_[static_cast<std::size_t>(at)].dwFlags = flags;
    return at;
}

void DtdComponentList::remove(std::vector<int> rows)
{
    // Rows are erased from the highest down, once each, so that no erase shifts a row still to
    // come: {1, 3, 1} becomes {3, 1}. Without the unique step, the second 1 would take the entry
    // that had moved into its place.
    std::sort(rows.rbegin(), rows.rend());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows)
        if (row >= 0 && row < static_cast<int>(entries_.size()))
            entries_.erase(entries_.begin() + row);
}

// Gives the row where the entry now stands. A step past either end changes nothing and returns the
// row it came with, so moving row 0 up returns 0 and the selection stays.
int DtdComponentList::move(int row, int by)
{
    const int to = row + by;
    if (row < 0 || to < 0 || to >= static_cast<int>(entries_.size()) || row >= static_cast<int>(entries_.size()))
        return row;
    std::swap(entries_[static_cast<std::size_t>(row)], entries_[static_cast<std::size_t>(to)]);
    return to;
}

// ---- DTD component ----------------------------------------------------------------

DtdComponentDialog::DtdComponentDialog(ClientLib* lib, DTDCompCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(componentTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kDcApply,
                   kDcClose)
{
}

// The classes offered depend on the chosen object type and the record's area. The type must
// therefore be selected before this runs, and it runs again when the type changes.
void DtdComponentDialog::fillClasses()
{
    fillNameCombo(control(kDcClass), {}, configurationNames(lib_, static_cast<LONG>(selectedData(kDcType, kDocumentClassType)),
                                                      fieldText(record_->hdr.achName2)));
}

// Keeps the third count between 0 and the maximum. If the maximum is 3 and the third count 5, the
// range becomes 0 to 3 and the edit shows 3. The arrows take their value from the edit, so the
// edit has to be corrected before that.
void DtdComponentDialog::limitThird()
{
    plat::Control* third = control(kDcThirdArrows);
    const int maximum = std::max(0, numberOf(kDcMaximum));
    third->setRange(0, maximum);
    if (numberOf(kDcThird) > maximum)
        setItemText(kDcThird, std::to_string(maximum));
    third->setValue(numberOf(kDcThird));
}

bool DtdComponentDialog::onInitDialog()
{
    setTitle(areaString(dtdTitle(mode_, 24320)));
    // The name is open for new and copied records but fixed while editing. In view mode showPage
    // disables it later.
    enableControl(kDcName, mode_ != kModeEdit);
    vyxcfgutil_editLimitNameLengthByLibraryType(control(kDcName)->handle(), lib_->session.hdr.libType);
    control(kDcDescription)->setTextLimit(kDescriptionLimit);
    // The library stays active for all the name queries below and for reading the record. It is
    // released before the result of the read is looked at, so the failing path gives it back too.
    const bool activated = activateLibrary();
    const std::string area = fieldText(record_->hdr.achName2);
    control(kDcType)->addItem(areaString(31110), kDocumentClassType);
    control(kDcType)->setSelection(0);
    // Needs the type selected just above, and has to come before the record's class can be picked
    // from the list.
    fillClasses();
    for (const Spin& s : {kMinimumSpin, kMaximumSpin, kThirdSpin}) {
        control(s.arrows)->setRange(s.low, s.high);
        control(s.arrows)->setValue(s.start);
        setItemText(s.edit, std::to_string(s.start));
    }
    fillNameCombo(control(kDcView), areaString(kNoView), configurationNames(lib_, vyxDmObjTypeViewCfg, area));
    const std::vector<std::string> firstMenus = dtdMenus(lib_, area, true), secondMenus = dtdMenus(lib_, area, false);
    for (int i = 0; i < 3; ++i) {
        fillNameCombo(control(kDcFirstMenu1 + 2 * i), areaString(kNoMenu), firstMenus);
        fillNameCombo(control(kDcSecondMenu1 + 2 * i), areaString(kNoMenu), secondMenus);
    }
    plat::Control* inner = control(kDcInnerTabs);
    inner->addItem(areaString(kDisplayFirst), kDisplayFirst);
    inner->addItem(areaString(kDisplaySecond), kDisplaySecond);
    inner->setSelection(0);
    bool read = true;
    // Copy, edit and view all start from the record as it is stored; a new one has nothing to read
    // and keeps its initial values.
    if (mode_ != kModeNew)
        read = SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfg(record_, lib_, handle()));
    releaseLibrary(activated);
    // A failed read ends the dialog as cancelled before any field or tab is set up.
    if (!read) {
        endDialog(plat::IDCANCEL);
        return true;
    }
    const DTDCompCfg& c = *cfg();
    if (mode_ != kModeNew) {
        setItemText(kDcName, fieldText(c.hdr.achName));
        setItemText(kDcDescription, fieldText(c.achDescription));
        selectByText(kDcClass, fieldText(c.achText101));
        for (auto [s, value] : {std::pair{kMinimumSpin, c.lValue110}, std::pair{kMaximumSpin, c.lValue111}}) {
            control(s.arrows)->setValue(value);
            setItemText(s.edit, std::to_string(value));
        }
        setItemText(kDcThird, std::to_string(c.lValue113));
        setItemText(kDcDisplayName, fieldText(c.achText150));
        setItemText(kDcIcon1, fieldText(c.achText151));
        setItemText(kDcIcon2, fieldText(c.achText193));
        setItemText(kDcIcon3, fieldText(c.achText203));
        setItemText(kDcUpdateSpec, fieldText(c.achText181));
        // Bit b belongs to box b, so flags of 5 tick the first and third boxes. save packs them in
        // the same order, which makes the order of kDtdOptionBoxes part of the stored format.
        for (int b = 0; b < 9; ++b)
            setChecked(kDtdOptionBoxes[b], (c.dwFlags >> b) & 1u);
        // An empty name, or one the combo no longer offers, falls back to the first entry, the one
        // for no menu or view. Saving then stores an empty name for it.
        auto pick = [&](int combo, const char* name) {
            if (!name[0] || selectByText(combo, fieldText(name, 65)) < 0)
                control(combo)->setSelection(0);
        };
        pick(kDcView, c.achText158);
        const char* first[3] = {c.achText155, c.achText156, c.achText157};
        const char* second[3] = {c.achText185, c.achText186, c.achText187};
        for (int i = 0; i < 3; ++i) {
            pick(kDcFirstMenu1 + 2 * i, first[i]);
            pick(kDcSecondMenu1 + 2 * i, second[i]);
        }
        colours_[0].setColour(static_cast<DWORD>(c.lValue154));
        colours_[1].setColour(static_cast<DWORD>(c.lValue192));
        colours_[2].setColour(static_cast<DWORD>(c.lValue202));
        setItemText(kDcSource, fieldText(c.cfg.achReplicatedFrom));
        setItemText(kDcTime, replicaTimeText(c.cfg.lReplicatedTime));
    }
    // Comes after the loaded values, since it replaces the start range of the third count with one
    // that follows the record's maximum. For a new record that is 0 to 1.
    limitThird();
    showDocument();
    plat::Control* tabs = control(kDcTabs);
    tabs->addItem(areaString(kGeneralPage), kGeneralPage);
    tabs->addItem(areaString(kDisplayPage), kDisplayPage);
    // The replica page appears only when the record carries the stored flag.
    if (c.hdr.dwFlags & kDmObjFlagStored)
        tabs->addItem(areaString(kReplicaPage), kReplicaPage);
    tabs->setSelection(0);
    showPage();
    return true;
}

void DtdComponentDialog::showPage()
{
    // Everything that belongs to a page is hidden first, then one page's id range is shown again.
    // A control added to a page needs an id inside that page's range, or it stays hidden or turns
    // up on the wrong page.
    showRange(24340, 24444, false);
    switch (selectedData(kDcTabs, kGeneralPage)) {
    case kGeneralPage: showRange(24340, 24354, true); break;
    case kDisplayPage:
        showControl(kDcInnerTabs, true);
        // The display page has two halves with a range of their own; the inner tabs choose between
        // them.
        if (selectedData(kDcInnerTabs, kDisplayFirst) == kDisplayFirst)
            showRange(24361, 24383, true);
        else
            showRange(24390, 24433, true);
        break;
    case kReplicaPage: showRange(24440, 24444, true); break;
    default: break;
    }
    // Applied again after every page change. Both tab controls are enabled once more at the end,
    // so that all pages can still be read.
    if (mode_ == kModeView) {
        disableRange(24331, 24444, {kDcClose});
        enableControl(plat::IDOK, false);
        enableControl(kDcTabs, true);
        enableControl(kDcInnerTabs, true);
    }
}

// Shows the title of the record's document and returns a text that can describe it: its
// description or, when that is empty, its title.
std::string DtdComponentDialog::showDocument()
{
    std::string description, title;
    const auto* bytes = reinterpret_cast<const BYTE*>(&cfg()->document);
    // An id with every byte 0 means that no document is chosen. The lookup is skipped, the title
    // stays empty and Open is disabled.
    if (std::any_of(bytes, bytes + sizeof(DocId), [](BYTE b) { return b != 0; })) {
        vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);
        title = cfgarea::documentTitle(lib_, cfg()->document, handle(), &description);
        vyxdmmsg_dialogsStatusMsgSetDisplayMode(4);
        vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, 0, 0, 0);
    }
    setItemText(kDcDocumentTitle, title);
    enableControl(kDcOpenDocument, !title.empty() && mode_ != kModeView);
    return description.empty() ? title : description;
}

void DtdComponentDialog::chooseDocument()
{
    DocId picked{};
    if (!chooseLibraryDocument(".Vxl", 0, picked))
        return;
    // The id goes into the record at once, because showDocument reads it from there; save does not
    // copy it again.
    cfg()->document = picked;
    const std::string about = showDocument();
    // Only an empty or blank description is filled in, so one the user typed is kept.
    if (trimmed(itemText(kDcDescription)).empty())
        setItemText(kDcDescription, about);
}

void DtdComponentDialog::openDocument()
{
    // The title is empty when there is no document and also when its lookup gave none; there is
    // nothing to open in either case.
    if (itemText(kDcDocumentTitle).empty())
        return;
    const HRESULT hr = cfgarea::showDocumentProperties(cfg()->document, handle());
    // S_FALSE is a success code, so a FAILED test would miss it; it is compared by value.
    if (hr == E_NOINTERFACE || hr == S_FALSE)
        refuse(kMsgClientCommandsMissing);
}

void DtdComponentDialog::onEvent(const plat::ControlEvent& e)
{
    if ((e.controlId == kDcTabs || e.controlId == kDcInnerTabs) && e.kind == plat::ControlEvent::kSelectionChanged)
        showPage();
    if (e.controlId == kDcType && e.kind == plat::ControlEvent::kSelectionChanged)
        fillClasses();
    if (e.kind == plat::ControlEvent::kValueChanged) {
        // The arrows write their value into the edit beside them, and save reads the edits, not
        // the arrows.
        for (const Spin& s : {kMinimumSpin, kMaximumSpin, kThirdSpin})
            if (e.controlId == s.arrows)
                setItemText(s.edit, std::to_string(control(s.arrows)->value()));
        // The third count follows at once when the arrows change the maximum. A maximum typed into
        // the edit takes effect in save, which clamps the third count again.
        if (e.controlId == kDcMaximumArrows)
            limitThird();
    }
    // Each swatch ignores events of other controls, so all three can be offered every event. In
    // view mode they get none, and the colours stay as loaded.
    if (mode_ != kModeView)
        for (ColourSwatch& swatch : colours_)
            swatch.onEvent(e);
    plat::Dialog::onEvent(e);
}

void DtdComponentDialog::onCommand(UINT id)
{
    // The picker starts from the path in the edit, copied into a fixed buffer. The edit is changed
    // only on success, so giving up the choice leaves the old path.
    auto browse = [&](int edit) {
        char file[261] = {};
        putField(file, sizeof file, itemText(edit));
        if (SUCCEEDED(vyxcfgutil_iconFileSelect(file, handle())))
            setItemText(edit, fieldText(file, sizeof file));
    };
    if (id == kDcIcon1Browse)
        browse(kDcIcon1);
    else if (id == kDcIcon2Browse)
        browse(kDcIcon2);
    else if (id == kDcIcon3Browse)
        browse(kDcIcon3);
    else if (id == kDcChooseDocument)
        chooseDocument();
    else if (id == kDcOpenDocument)
        openDocument();
    else if (id == kDcUpdateSpecSelect) {
        char spec[261] = {};
        putField(spec, sizeof spec, itemText(kDcUpdateSpec));
        if (SUCCEEDED(vyxcfgutil_libpropertySelectUpdateSpec(spec, lib_, handle(), 0)))
            setItemText(kDcUpdateSpec, fieldText(spec, sizeof spec));
    } else {
        EditorDialog::onCommand(id);
    }
}

bool DtdComponentDialog::save()
{
    // Nothing is written in view mode, yet the result is true, so the caller does not take it for
    // a refusal.
    if (mode_ == kModeView)
        return true;
    DTDCompCfg& c = *cfg();
    const std::string name = trimmed(itemText(kDcName));
    if (name.empty()) {
        refuse(kMsgNameMissing);
        return false;
    }
    const std::string cls = selectedText(kDcClass);
    if (cls.empty())
        return false;
    putField(c.hdr.achName, name);
    putField(c.achDescription, itemText(kDcDescription));
    c.lValue100 = static_cast<LONG>(selectedData(kDcType, kDocumentClassType));
    putField(c.achText101, cls);
    LONG minimum = numberOf(kDcMinimum), maximum = numberOf(kDcMaximum);
    // The counts are ordered before the third one is clamped. With minimum 5, maximum 2 and third
    // 4, they become 2 and 5 and the 4 stays; clamped before the swap, it would have dropped to 2.
    orderCounts(minimum, maximum);
    c.lValue110 = minimum;
    c.lValue111 = maximum;
    c.lValue113 = std::clamp<LONG>(numberOf(kDcThird), 0, maximum);
    DWORD flags = 0;
    for (int b = 0; b < 9; ++b)
        if (isChecked(kDtdOptionBoxes[b]) == 1)
            flags |= 1u << b;
    c.dwFlags = flags;
    const std::string display = trimmed(itemText(kDcDisplayName));
    // Without a display name of its own, the component is shown under its name.
    putField(c.achText150, display.empty() ? name : display);
    putField(c.achText151, itemText(kDcIcon1));
    putField(c.achText193, itemText(kDcIcon2));
    putField(c.achText203, itemText(kDcIcon3));
    putField(c.achText181, itemText(kDcUpdateSpec));
    // The reverse of pick in onInitDialog: entry 0 stands for none and -1 for no selection, and
    // both store an empty name. 65 is the size of each of these fields.
    auto take = [&](int combo, char* field) {
        putField(field, 65, control(combo)->selection() > 0 ? selectedText(combo) : std::string());
    };
    take(kDcView, c.achText158);
    char* first[3] = {c.achText155, c.achText156, c.achText157};
    char* second[3] = {c.achText185, c.achText186, c.achText187};
    for (int i = 0; i < 3; ++i) {
        take(kDcFirstMenu1 + 2 * i, first[i]);
        take(kDcSecondMenu1 + 2 * i, second[i]);
    }
    c.lValue154 = static_cast<LONG>(colours_[0].colour());
    c.lValue192 = static_cast<LONG>(colours_[1].colour());
    c.lValue202 = static_cast<LONG>(colours_[2].colour());
    // The record is complete only here; the checks that can refuse the save come before its first
    // field is changed.
    return store();
}

// ---- DTD configuration --------------------------------------------------------------

DtdConfigDialog::DtdConfigDialog(ClientLib* lib, DTDCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(configTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kDfApply,
                   kDfClose)
{
}

bool DtdConfigDialog::onInitDialog()
{
    setTitle(areaString(dtdTitle(mode_, 24300)));
    enableControl(kDfName, false);   // always the class's name
    control(kDfDescription)->setTextLimit(kDescriptionLimit);
    const bool activated = activateLibrary();
    // Only components of the record's own area can be added to the list.
    fillNameCombo(control(kDfComponent), {}, configurationNames(lib_, vyxDmObjTypeDTDCompCfg,
                                                          fieldText(record_->hdr.achName2)));
    control(kDfList)->addColumn(areaString(kColumn), 200);
    bool read = true;
    if (mode_ != kModeNew)
        read = SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfg(record_, lib_, handle()));
    releaseLibrary(activated);
    if (!read) {
        endDialog(plat::IDCANCEL);
        return true;
    }
    setItemText(kDfName, fieldText(cfg()->hdr.achName));
    setItemText(kDfDescription, fieldText(cfg()->achDescription));
    // The working copy is taken after the read, since before it the record does not hold the
    // stored components.
    list_.load(cfg()->components);
    control(kDfTabs)->addItem(areaString(kConfigPage), kConfigPage);
    control(kDfTabs)->setSelection(0);
    showList(-1);
    if (mode_ == kModeView) {
        disableRange(24301, 24320, {kDfClose});
        enableControl(plat::IDOK, false);
    }
    return true;
}

// Run after every change of the list: it draws the rows again, writes the entries back to the
// record and sets the buttons. A selected of -1 leaves no row chosen.
void DtdConfigDialog::showList(int selected)
{
    plat::Control* list = control(kDfList);
    list->clearItems();
    // Rows are added in the order of the entries, so a row number is also an index into the list;
    // selecting, removing and moving depend on that.
    for (const DTDComponentEntry& e : list_.entries())
        list->addItem(fieldText(e.achName));
    if (selected >= 0)
        list->setSelection(selected);
    list_.store(cfg()->components);
    updateButtons();
}

void DtdConfigDialog::updateButtons()
{
    // In view mode the buttons were disabled as a range, and enabling them here would undo that.
    if (mode_ == kModeView)
        return;
    const std::size_t n = list_.entries().size();
    enableControl(kDfAdd, true);
    enableControl(kDfRemove, n > 0);
    // Moving needs at least two entries. At the first or last row the buttons stay enabled, and
    // move simply returns the same row.
    enableControl(kDfUp, n >= 2);
    enableControl(kDfDown, n >= 2);
}

void DtdConfigDialog::onEvent(const plat::ControlEvent& e)
{
    // Only a row becoming selected counts, not one losing its selection. Its name and flag go into
    // the controls below, where Add/Update can then change that entry.
    if (e.controlId == kDfList && e.kind == plat::ControlEvent::kSelectionChanged && e.on) {
        const auto& entries = list_.entries();
        if (e.item >= 0 && e.item < static_cast<int>(entries.size())) {
            selectByText(kDfComponent, fieldText(entries[static_cast<std::size_t>(e.item)].achName));
            setChecked(kDfFlag, entries[static_cast<std::size_t>(e.item)].dwFlags & 1u);
        }
    }
    plat::Dialog::onEvent(e);
}

void DtdConfigDialog::onCommand(UINT id)
{
    const int selected = control(kDfList)->selection();
    if (mode_ == kModeView && (id == kDfAdd || id == kDfRemove || id == kDfUp || id == kDfDown))
        return;
    if (id == kDfAdd) {
        const std::string name = selectedText(kDfComponent);
        // put returns the row it added or updated, and showList selects it after drawing the rows
        // again.
        if (!name.empty())
            showList(list_.put(name, isChecked(kDfFlag) == 1 ? 1u : 0u));
    } else if (id == kDfRemove) {
        // Several rows can go at once. None is selected afterwards, as the old row numbers no
        // longer fit.
        list_.remove(control(kDfList)->selectedItems());
        showList(-1);
    } else if (id == kDfUp || id == kDfDown) {
        if (selected >= 0)
            showList(list_.move(selected, id == kDfUp ? -1 : 1));
    } else {
        EditorDialog::onCommand(id);
    }
}

bool DtdConfigDialog::save()
{
    if (mode_ == kModeView)
        return true;
    if (!takeName(kDfName))
        return false;
    putField(cfg()->achDescription, itemText(kDfDescription));
    list_.store(cfg()->components);
    return store();
}

// ---- Nodes ------------------------------------------------------------------------------

bool isDtdNode(SHORT t) { return t == 5014 || t == 5015 || t == kNodeClassXml; }

// Walks up from the node's parent and gives the name of the nearest class. In a library of type
// vyxLibTypeHoldfastMgr, an item type reached before any class also gives its name, provided an
// item type class was passed on the way. Without either, or for a null node, the result is empty.
std::string dtdClassName(CfgNode* node, LONG libType)
{
    CfgNode* itemTypeClass = nullptr;
    for (CfgNode* n = node ? node->parent.get() : nullptr; n; n = n->parent.get()) {
        if (n->nodeType == kNodeClass)
            return vyxcfgNodeName(n);
        if (n->nodeType == kNodeItemTypeClass && !itemTypeClass)
            itemTypeClass = n;
        if (n->nodeType == kNodeItemType && libType == vyxLibTypeHoldfastMgr && itemTypeClass)
            return vyxcfgNodeName(n);
    }
    return {};
}

int dtdCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)))
        return 0;
    const LONG mode = editorModeOf(command);
    const SHORT type = node->nodeType;
    // Handled before the mode is checked, because nodes of type 5014 otherwise take only the new
    // command.
    if (type == 5014 && command == kCmdDelete)
        return deleteFolderObjects(tree, node);
    // A node of type 5014 can only start a new component, and a class's XML node can only be
    // edited or viewed; type 5015 takes every editor mode.
    if (!mode || (type == 5014 && mode != kModeNew) || (type == kNodeClassXml && mode != kModeEdit && mode != kModeView))
        return 0;
    const LONG libType = lib->session.hdr.libType;
    const LONG kind = type == kNodeClassXml ? vyxDmObjTypeDTDCfg : vyxDmObjTypeDTDCompCfg;
    DmObj* record = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&record, libType, kind, nullptr)))
        return 0;
    const std::string source = type == kNodeClassXml ? std::string() : prepareEditorRecord(record, node, mode);
    LONG runMode = mode;
    if (type == kNodeClassXml) {
        char area[65] = {};
        vyxcfgutil_cfgobjGetAdminArea(area, node);
        // The area and name are set before the retrieval below, since they tell which class's
        // configuration is meant.
        putField(record->hdr.achName2, area);
        putField(record->hdr.achName, dtdClassName(node, libType));
        // A class that has no configuration yet gets its first one here.
        if (mode == kModeEdit && FAILED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(record, lib, {}, 0)))
            runMode = kModeNew;
    }
    bool stored = false;
    if (kind == vyxDmObjTypeDTDCfg) {
        DtdConfigDialog dialog(lib, reinterpret_cast<DTDCfg*>(record), runMode, source);
        dialog.doModal(treeWindow(tree));
        // Whether something was saved comes from the dialog itself; the result of doModal is not
        // used.
        stored = dialog.stored();
    } else {
        DtdComponentDialog dialog(lib, reinterpret_cast<DTDCompCfg*>(record), mode, source);
        dialog.doModal(treeWindow(tree));
        stored = dialog.stored();
    }
    // The dialogs work directly on this record, so it is freed only after they have gone out of
    // scope.
    vyxdmobj_ObjectAllocFree(&record);
    if (type == kNodeClassXml)
        return stored ? 1 : 0;
    // A component counts only when a new one or a copy was stored. An edited component gives 0
    // even after a save, while a class's configuration gives 1 whenever it was stored.
    return mode == kModeNew || mode == kModeCopy ? (stored ? 1 : 0) : 0;
}

} // namespace cfgtw
