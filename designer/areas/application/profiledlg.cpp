// designer/areas/application/profiledlg.cpp — the profile update editor, its
// rule forms per application type, and the substring field dialog.

#include "designer/areas/application/profiledlg.h"

#include "designer/areas/application/editorrun.h"

#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

// Edits a profile update record, whose rules take different fields for each application type, and
// provides a small dialog that builds a substring field. The table in typeForms drives the editor:
// showPage takes the controls to show from it, buildColumns the extra columns, and loadRule and
// storeRule the place of each part of a rule. The rules are changed directly in the record, and
// list row n stands for entries[n], so adding, replacing and deleting must keep both in step.
// Name, description and the Apply option are collected only by save.
constexpr UINT kRulesPage = 22110, kReplicaPage = 22111;
constexpr UINT kMsgStartNotBelowLength = 30635;
// The record's flag word holds the type in bits 0 to 4 and the Apply option in bits 5 and 6, so
// type 4 with option 2 is 0x44.
constexpr DWORD kTypeBits = 0x1F;
constexpr int kOptionShift = 5;
constexpr DWORD kOptionBits = 0x3u << kOptionShift;
// Selected for a new record, and also the answer of appType when the combo has no selection.
constexpr LONG kNewType = 4;
constexpr int kEditLimit = 64;

// The rule form of one application type.
struct TypeForm {
    LONG type;
    // Both ends are included, and showPage shows the whole range, so no control of another form
    // may lie between them.
    int first, last;            // its controls
    int value1, value2;         // edits, 0 for none
    // The radios and combo1 both use bit 0 of dwFlags2, so a form can have one or the other but
    // not both.
    int radioSet, radioClear;   // option bit 0 by radios
    int combo1, combo2;         // option bits 0-2 and 3-5 by combos
    // These are string ids, not control ids, though the numbers overlap: 22160 is a radio button
    // of type 2 and also a column heading of type 3. Their order must match the values writeRow
    // builds.
    std::vector<UINT> columns;  // extra list columns
    // With 0 here, addSubstring does nothing for the type.
    int target;                 // where the substring field goes
};

const std::vector<TypeForm>& typeForms()
{
    static const std::vector<TypeForm> forms = {
        {1, 22220, 22221, 0, 0, 0, 0, 0, 0, {}, 0},
        {2, 22160, 22166, 22163, 22165, 22160, 22161, 0, 0, {22175, 22176}, 22165},
        {3, 22150, 22156, 22153, 22155, 22151, 22150, 0, 0, {22160, 22161}, 22155},
        {4, 22170, 22178, 22171, 22173, 0, 0, 22175, 22177, {22180, 22181, 22182, 22183}, 22171},
        {5, 22180, 22186, 22181, 22183, 0, 0, 22185, 0, {22185, 22186, 22187}, 22181},
        {6, 22190, 22196, 22191, 22193, 0, 0, 22195, 0, {22190, 22191, 22192}, 22191},
        {7, 22200, 22206, 22201, 22203, 0, 0, 22205, 0, {22195, 22196}, 22201},
        {10, 22210, 22216, 22211, 22213, 0, 0, 22215, 0, {22210, 22211}, 22211},
        {11, 22230, 22232, 22231, 0, 0, 0, 0, 0, {22215}, 22231},
    };
    return forms;
}

// Gives null for a type without a row in the table, so callers have to test the result.
const TypeForm* formOf(LONG type)
{
    for (const TypeForm& f : typeForms())
        if (f.type == type)
            return &f;
    return nullptr;
}

// The texts of the first option combo of type 4 (0, 1, 2) and of every
// other option combo.
constexpr UINT kFirstOptionTexts = 22200, kOptionTexts = 22205;

const plat::DialogTemplate& profileTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kProfileUpdateDialog, "Profile Update");
        add(kPuTabs, ControlKind::kTab);
        add(kPuNameLabel, ControlKind::kStatic, "Name:");
        add(kPuName, ControlKind::kEdit);
        add(kPuTypeLabel, ControlKind::kStatic, "Application:");
        add(kPuType, ControlKind::kCombo);
        add(kPuOptionLabel, ControlKind::kStatic, "Apply:");
        add(kPuOption, ControlKind::kCombo);
        add(kPuDescriptionLabel, ControlKind::kStatic, "Description:");
        add(kPuDescription, ControlKind::kEdit);
        add(kPuRules, ControlKind::kListView);
        add(kPuSourceLabel, ControlKind::kStatic, "When:");
        add(kPuSource, ControlKind::kCombo);
        add(kPuDirectionLabel, ControlKind::kStatic, "Direction:");
        add(kPuDirection, ControlKind::kCombo);
        add(kPuPropertyLabel, ControlKind::kStatic, "Property:");
        add(kPuProperty, ControlKind::kEdit);
        add(kPuPick, ControlKind::kButton, "Pick...");
        add(kPuSubstring, ControlKind::kButton, "Part...");
        add(22220, ControlKind::kStatic, "This application takes no rules.");
        add(22160, ControlKind::kRadio, "Fixed text");
        add(22161, ControlKind::kRadio, "From a field");
        add(22162, ControlKind::kStatic, "Field:");
        add(22163, ControlKind::kEdit);
        add(22164, ControlKind::kStatic, "Value:");
        add(22165, ControlKind::kEdit);
        add(22150, ControlKind::kRadio, "Document property");
        add(22151, ControlKind::kRadio, "File property");
        add(22152, ControlKind::kStatic, "Name:");
        add(22153, ControlKind::kEdit);
        add(22154, ControlKind::kStatic, "Value:");
        add(22155, ControlKind::kEdit);
        // These five forms share one layout, counted from their first id: name edit at +1, value
        // edit at +3, combo at +5. For type 4 that is 22171, 22173 and 22175, the ids typeForms
        // lists. Type 4 gets its second combo after the loop.
        for (int first : {22170, 22180, 22190, 22200, 22210}) {
            add(first, ControlKind::kStatic, "Name:");
            add(first + 1, ControlKind::kEdit);
            add(first + 2, ControlKind::kStatic, "Value:");
            add(first + 3, ControlKind::kEdit);
            add(first + 4, ControlKind::kStatic, "Case:");
            add(first + 5, ControlKind::kCombo);
        }
        add(22176, ControlKind::kStatic, "Where:");
        add(22177, ControlKind::kCombo);
        add(22230, ControlKind::kStatic, "Name:");
        add(22231, ControlKind::kEdit);
        add(plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton);
        add(kPuAdd, ControlKind::kButton, "Add");
        add(kPuReplace, ControlKind::kButton, "Replace");
        add(kPuDelete, ControlKind::kButton, "Delete");
        add(kPuSourceNameLabel, ControlKind::kStatic, "Replicated from:");
        add(kPuSourceName, ControlKind::kEdit, "", st::kReadOnly);
        add(kPuTimeLabel, ControlKind::kStatic, "Replicated on:");
        add(kPuTime, ControlKind::kEdit, "", st::kReadOnly);
        add(kPuClose, ControlKind::kButton, "Cancel");
        add(kPuApply, ControlKind::kButton, "Apply");
        return add.done();
    }();
    return tpl;
}

const plat::DialogTemplate& substringTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kSubstringDialog, "Part of a Value");
        add(kSsSourceLabel, ControlKind::kStatic, "When:");
        add(kSsSource, ControlKind::kStatic);
        add(kSsNameLabel, ControlKind::kStatic, "Property:");
        add(kSsName, ControlKind::kEdit);
        add(kSsStartLabel, ControlKind::kStatic, "From character:");
        add(kSsStart, ControlKind::kEdit, "", st::kNumber);
        add(kSsStartSpin, ControlKind::kSpin, "", st::kWrap);
        add(kSsLengthLabel, ControlKind::kStatic, "Characters:");
        add(kSsLength, ControlKind::kEdit, "", st::kNumber);
        add(kSsLengthSpin, ControlKind::kSpin, "", st::kWrap);
        add(plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton);
        add(kSsRead, ControlKind::kButton, "Apply");
        add(kSsCancel, ControlKind::kButton, "Cancel");
        return add.done();
    }();
    return tpl;
}

// Rules keep the source in three bits, so values 4 to 7 can turn up; they give an empty text
// instead of an unrelated string.
std::string sourceText(LONG source) { return source >= 0 && source <= 3 ? areaString(22130 + source) : std::string(); }

} // namespace

// ---- Rules -----------------------------------------------------------------------------------

std::vector<LONG> profileAppTypes()
{
    std::vector<LONG> types;
    // This is also the order of the type combo, with 11 straight after 3. A type without a display
    // name is left out.
    for (LONG t : {1, 2, 3, 11, 4, 5, 6, 7, 10}) {
        char name[256] = {};
        vyxcfgutil_apptypeGetDisplayName(name, t);
        if (name[0])
            types.push_back(t);
    }
    return types;
}

std::vector<LONG> profileSources(LONG appType)
{
    if (appType == 7 || appType == 10)
        return {0, 1};
    return {0, 1, 2, 3};
}

// The result has to be among the sources profileSources gives for the type, because fillSources
// selects it; types 7 and 10 do not offer 3.
LONG profileDefaultSource(LONG appType) { return appType == 7 || appType == 10 ? 1 : 3; }

// Name "Title", start 1 and length 8 give "%Title[1,8]%". With the name cut to 255 characters and
// each number at most six, the result fits the buffer.
std::string substringField(const std::string& name, int start, int length)
{
    char field[300];
    std::snprintf(field, sizeof field, "%c%s[%hd,%hd]%c", '%', name.substr(0, 255).c_str(), static_cast<short>(start),
                  static_cast<short>(length), '%');
    return field;
}

std::string withField(const std::string& target, const std::string& field)
{
    return (target + field).substr(0, 255);
}

// No count is stored: the first entry with an empty achText1 ends the list, so the rules in use
// must stand together from index 0.
int profileRuleCount(const ProfUpdateCfg& cfg)
{
    int n = 0;
    while (n < kProfileRuleMax && cfg.entries[n].achText1[0])
        ++n;
    return n;
}

// Later rules move one place forward, so no gap ends the list early. The last entry is then
// blanked, since in a full table it would otherwise remain as a second copy. An index outside the
// table is ignored.
void deleteProfileRule(ProfUpdateCfg& cfg, int index)
{
    if (index < 0 || index >= kProfileRuleMax)
        return;
    std::memmove(&cfg.entries[index], &cfg.entries[index + 1], (kProfileRuleMax - index - 1) * sizeof cfg.entries[0]);
    cfg.entries[kProfileRuleMax - 1] = ProfileUpdateEntry{};
}

// The texts and option bits of a rule are read through the form of its type, so rules made for one
// type do not carry over to another and are all cleared. Choosing the type already stored returns
// early and keeps them.
void changeProfileType(ProfUpdateCfg& cfg, LONG appType)
{
    if (static_cast<LONG>(cfg.dwFlags & kTypeBits) == appType)
        return;
    for (ProfileUpdateEntry& e : cfg.entries)
        e = ProfileUpdateEntry{};
    cfg.dwFlags = (cfg.dwFlags & ~kTypeBits) | (static_cast<DWORD>(appType) & kTypeBits);
}

// ---- The dialog ------------------------------------------------------------------------------

ProfileUpdateDialog::ProfileUpdateDialog(ClientLib* lib, ProfUpdateCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(profileTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kPuApply,
                   kPuClose)
{
}

LONG ProfileUpdateDialog::appType() const { return static_cast<LONG>(selectedData(kPuType, kNewType)); }

// The combos get their items before the record is read, because selectByData can only pick an item
// that is there. A failed read ends the dialog as cancelled.
bool ProfileUpdateDialog::onInitDialog()
{
    const bool activated = activateLibrary();
    const UINT title = mode_ == kModeCopy ? 22101 : mode_ == kModeEdit ? 22102 : mode_ == kModeView ? 22103 : 22100;
    if (const std::string t = areaString(title); !t.empty())
        setTitle(t);
    enableControl(kPuName, mode_ != kModeEdit);
    for (LONG t : profileAppTypes()) {
        char name[256] = {};
        vyxcfgutil_apptypeGetDisplayName(name, t);
        control(kPuType)->addItem(name, static_cast<DWORD>(t));
    }
    selectByData(kPuType, kNewType);
    for (DWORD option = 0; option <= 2; ++option)
        control(kPuOption)->addItem(areaString(22120 + option), option);
    selectByData(kPuOption, 2);
    for (DWORD direction = 0; direction <= 2; ++direction)
        control(kPuDirection)->addItem(areaString(22145 + direction), direction);
    selectByData(kPuDirection, 0);
    for (DWORD v = 0; v <= 2; ++v)
        control(22175)->addItem(areaString(kFirstOptionTexts + v), v);
    selectByData(22175, 2);
    // Option 2 is preselected, the same value storeRule falls back on when a combo has no
    // selection.
    for (int combo : {22177, 22185, 22195, 22205, 22215}) {
        for (DWORD v = 0; v <= 2; ++v)
            control(combo)->addItem(areaString(kOptionTexts + v), v);
        selectByData(combo, 2);
    }
    setChecked(22160, 1);
    setChecked(22150, 1);
    vyxcfgutil_editLimitNameLengthByLibraryType(control(kPuName)->handle(), lib_->session.hdr.libType);
    control(kPuDescription)->setTextLimit(kDescriptionLimit);
    for (const TypeForm& f : typeForms())
        for (int edit : {f.value1, f.value2})
            if (edit)
                control(edit)->setTextLimit(kEditLimit);
    control(kPuProperty)->setTextLimit(kEditLimit);
    buildTabs(false);
    bool readOk = true;
    if (mode_ != kModeNew)
        readOk = SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfg(record_, lib_, handle()));
    // The library is released before the result is tested, so the failure path gives it back too.
    releaseLibrary(activated);
    if (!readOk) {
        endDialog(plat::IDCANCEL);
        return true;
    }
    ProfUpdateCfg& c = *cfg();
    if (mode_ == kModeNew) {
        // The record gets the type the combo already shows, so the two agree before the first type
        // change is compared.
        c.dwFlags = (c.dwFlags & ~kTypeBits) | kNewType;
    } else {
        setItemText(kPuName, fieldText(c.hdr.achName));
        setItemText(kPuDescription, fieldText(c.achDescription));
        selectByData(kPuType, c.dwFlags & kTypeBits);
        selectByData(kPuOption, (c.dwFlags & kOptionBits) >> kOptionShift);
        showReplica(kPuSourceName, kPuTime);
        buildTabs((c.hdr.dwFlags & kDmObjFlagStored) != 0);
    }
    // The type must be selected by now, as the sources, columns and rows are all derived from the
    // combo. Passing false leaves the rules just read alone.
    typeChanged(false);
    // Changing the type clears the rules, so it is open for new and copied records only.
    enableControl(kPuType, mode_ != kModeEdit && mode_ != kModeView);
    showPage();
    return true;
}

// Setting page_ to -1 makes the next showPage lay out the page again, even if the same tab is
// selected.
void ProfileUpdateDialog::buildTabs(bool replicated)
{
    buildPageTabs(kPuTabs, {kRulesPage}, kReplicaPage, replicated);
    page_ = -1;
}

// The layout is redone only when the selected tab differs from page_; otherwise just the buttons
// are refreshed.
void ProfileUpdateDialog::showPage()
{
    const int selected = control(kPuTabs)->selection();
    if (selected != page_) {
        page_ = selected;
        showRange(22120, 22244, false);
        const std::string tab = selectedTab(kPuTabs);
        if (equalNoCase(tab, areaString(kRulesPage))) {
            showRange(22120, 22144, true);
            if (const TypeForm* f = formOf(appType()))
                showRange(f->first, f->last, true);
            applySource();
        } else if (equalNoCase(tab, areaString(kReplicaPage))) {
            showRange(22240, 22244, true);
        }
    }
    updateButtons();
}

// page_ is reset because the tab stays the same while its controls change. Columns come before
// rows, since writeRow fills no more columns than the list has, and sources come before showPage,
// which enables controls by the selected source.
void ProfileUpdateDialog::typeChanged(bool clearRules)
{
    if (clearRules)
        changeProfileType(*cfg(), appType());
    page_ = -1;
    fillSources();
    buildColumns();
    fillRows();
    showPage();
}

void ProfileUpdateDialog::fillSources()
{
    plat::Control* combo = control(kPuSource);
    combo->clearItems();
    for (LONG s : profileSources(appType()))
        combo->addItem(sourceText(s), static_cast<DWORD>(s));
    selectByData(kPuSource, static_cast<DWORD>(profileDefaultSource(appType())));
}

// Source 0 closes the controls listed here. For type 2 with another source, the field edit 22163
// is open only while radio 22161 is set, and is emptied otherwise.
void ProfileUpdateDialog::applySource()
{
    const bool on = selectedData(kPuSource, 0) != 0;
    for (int id = 22136; id <= 22142; ++id)
        enableControl(id, on);
    enableControl(22150, on);
    if (appType() == 2 && on) {
        const bool field = isChecked(22161) == 1;
        enableControl(22163, field);
        if (!field)
            setItemText(22163, "");
    }
    // This comes last because the lines above may have enabled controls that view mode must keep
    // closed.
    if (mode_ == kModeView)
        disableRange(22102, 22244, {kPuClose});
}

void ProfileUpdateDialog::buildColumns()
{
    plat::Control* list = control(kPuRules);
    list->clearItems();
    list->clearColumns();
    std::vector<UINT> headers{22150, 22151, 22152};
    if (const TypeForm* f = formOf(appType()))
        headers.insert(headers.end(), f->columns.begin(), f->columns.end());
    // The width is eight per character plus 16, but at least 60: a heading of five characters
    // would give 56 and gets 60, and one of ten gets 96.
    for (UINT h : headers)
        list->addColumn(areaString(h), std::max(60, static_cast<int>(areaString(h).size()) * 8 + 16));
}

// A negative row appends a new one; any other row is overwritten in place. The source is in bits 0
// to 2 and the direction in bits 3 to 5, so 0x0B reads as source 3, direction 1.
void ProfileUpdateDialog::writeRow(int row, const ProfileUpdateEntry& rule)
{
    plat::Control* list = control(kPuRules);
    const std::string source = sourceText(static_cast<LONG>(rule.dwFlags & 0x7));
    if (row < 0)
        row = list->addItem(source);
    else
        list->setItemText(row, 0, source);
    const DWORD direction = (rule.dwFlags >> 3) & 0x7;
    list->setItemText(row, 1, direction <= 2 ? areaString(22145 + direction) : std::string());
    list->setItemText(row, 2, fieldText(rule.achText1));
    std::vector<std::string> extra;
    const LONG type = appType();
    if (type == 11) {
        extra = {fieldText(rule.achText2)};
    } else {
        extra = {fieldText(rule.achText2), fieldText(rule.achText3)};
        // Two options of three bits each: 0x0A holds 2 in the low one and 1 in the high one.
        // Values above 2 have no text and leave the cell empty.
        const DWORD low = rule.dwFlags2 & 0x7, high = (rule.dwFlags2 >> 3) & 0x7;
        if (type == 4) {
            extra.push_back(low <= 2 ? areaString(kFirstOptionTexts + low) : std::string());
            extra.push_back(high <= 2 ? areaString(kOptionTexts + high) : std::string());
        } else if (type == 5 || type == 6 || type == 7 || type == 10) {
            extra.push_back(low <= 2 ? areaString(kOptionTexts + low) : std::string());
        }
    }
    // Extra values start at column 3 and stop at the last column. Types 7 and 10 build three
    // values but have two extra columns, so their option is not shown in the list.
    for (std::size_t i = 0; i < extra.size() && static_cast<int>(i) + 3 < list->columnCount(); ++i)
        list->setItemText(row, static_cast<int>(i) + 3, extra[i]);
    widenColumns(list);
}

void ProfileUpdateDialog::fillRows()
{
    control(kPuRules)->clearItems();
    if (appType() == 1)
        return;
    const ProfUpdateCfg& c = *cfg();
    for (int i = 0; i < kProfileRuleMax && c.entries[i].achText1[0]; ++i)
        writeRow(-1, c.entries[i]);
}

void ProfileUpdateDialog::loadRule(int index)
{
    const ProfileUpdateEntry& rule = cfg()->entries[index];
    selectByData(kPuDirection, (rule.dwFlags >> 3) & 0x7);
    selectByData(kPuSource, rule.dwFlags & 0x7);
    applySource();
    setItemText(kPuProperty, fieldText(rule.achText1));
    const TypeForm* f = formOf(appType());
    if (!f)
        return;
    if (f->radioSet) {
        const bool set = (rule.dwFlags2 & 1u) != 0;
        setChecked(f->radioSet, set);
        setChecked(f->radioClear, !set);
    }
    // A type 2 rule with bit 0 set is a fixed text and has no field, so achText2 is skipped;
    // storeRule makes the same test and leaves that text untouched.
    if (f->value1 && !(appType() == 2 && (rule.dwFlags2 & 1u)))
        setItemText(f->value1, fieldText(rule.achText2));
    if (f->value2)
        setItemText(f->value2, fieldText(rule.achText3));
    if (f->combo1)
        selectByData(f->combo1, rule.dwFlags2 & 0x7);
    if (f->combo2)
        selectByData(f->combo2, (rule.dwFlags2 >> 3) & 0x7);
    // The second call is needed because the radios were set after the first one, and for type 2
    // they decide whether the field edit is open or emptied.
    applySource();
}

// The index is not checked here, so callers must pass one below kProfileRuleMax. Bits outside the
// masks are kept in both flag words.
void ProfileUpdateDialog::storeRule(int index)
{
    ProfileUpdateEntry& rule = cfg()->entries[index];
    rule.dwFlags = (rule.dwFlags & ~0x3Fu) | (selectedData(kPuSource, 0) & 0x7) | ((selectedData(kPuDirection, 0) & 0x7) << 3);
    const LONG type = appType();
    const TypeForm* f = formOf(type);
    // Type 1 and types without a form store no property text, so after Add the new entry remains
    // unnamed and gets no row.
    if (type == 1 || !f)
        return;
    putField(rule.achText1, itemText(kPuProperty).substr(0, kEditLimit));
    if (f->radioSet)
        rule.dwFlags2 = (rule.dwFlags2 & ~1u) | (isChecked(f->radioSet) == 1 ? 1u : 0u);
    if (f->value1 && !(type == 2 && (rule.dwFlags2 & 1u)))
        putField(rule.achText2, itemText(f->value1).substr(0, kEditLimit));
    if (f->value2)
        putField(rule.achText3, itemText(f->value2).substr(0, kEditLimit));
    if (f->combo1)
        rule.dwFlags2 = (rule.dwFlags2 & ~0x7u) | (selectedData(f->combo1, 2) & 0x7);
    if (f->combo2)
        rule.dwFlags2 = (rule.dwFlags2 & ~0x38u) | ((selectedData(f->combo2, 2) & 0x7) << 3);
}

// Replace and Delete need exactly one selected row, and Add closes once the rows fill the table.
// View mode is applied last, over these settings.
void ProfileUpdateDialog::updateButtons()
{
    const plat::Control* list = control(kPuRules);
    enableControl(kPuAdd, list->itemCount() < kProfileRuleMax);
    enableControl(kPuReplace, list->selectedItems().size() == 1);
    enableControl(kPuDelete, list->selectedItems().size() == 1);
    if (mode_ == kModeView)
        disableRange(22102, 22244, {kPuClose});
}

// The field is appended to the target edit only; the rule itself changes with the next Add or
// Replace.
void ProfileUpdateDialog::addSubstring()
{
    const TypeForm* f = formOf(appType());
    if (!f || !f->target)
        return;
    SubstringDialog part(static_cast<LONG>(selectedData(kPuSource, 0)));
    if (part.doModal(handle()) != plat::IDOK)
        return;
    setItemText(f->target, withField(itemText(f->target), substringField(part.name(), part.start(), part.length())));
}

void ProfileUpdateDialog::onCommand(UINT id)
{
    plat::Control* list = control(kPuRules);
    switch (id) {
    case kPuAdd: {
        // As rows and rules match one to one, the row count is also the index of the first free
        // entry.
        const int rows = list->itemCount();
        if (rows >= kProfileRuleMax)
            break;
        storeRule(rows);
        // An entry without a property text ends the rule list, so it must not get a row; the next
        // Add uses the same entry again.
        if (cfg()->entries[rows].achText1[0])
            writeRow(-1, cfg()->entries[rows]);
        break;
    }
    case kPuReplace: {
        const std::vector<int> selected = list->selectedItems();
        if (selected.size() != 1)
            break;
        storeRule(selected.front());
        writeRow(selected.front(), cfg()->entries[selected.front()]);
        break;
    }
    case kPuDelete: {
        std::vector<int> selected = list->selectedItems();
        // Rows go from last to first, so a deletion does not shift the indexes still waiting, and
        // record and list lose the same rule.
        for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
            deleteProfileRule(*cfg(), *it);
            list->deleteItem(*it);
        }
        break;
    }
    case kPuPick: {
        char spec[256] = {};
        putField(spec, itemText(kPuProperty));
        // The edit changes only if the call succeeds, so a failed pick leaves the property as it
        // was.
        if (SUCCEEDED(vyxcfgutil_libpropertySelectUpdateSpec(spec, lib_, handle(), appType() == 11 ? 1 : 0)))
            setItemText(kPuProperty, fieldText(spec));
        break;
    }
    case kPuSubstring: addSubstring(); break;
    case 22160:
    case 22161: applySource(); break;
    default: EditorDialog::onCommand(id); return;
    }
    updateButtons();
}

void ProfileUpdateDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged) {
        switch (e.controlId) {
        case kPuTabs: showPage(); break;
        case kPuType: typeChanged(true); break;
        case kPuSource: applySource(); break;
        case kPuRules: {
            const std::vector<int> selected = control(kPuRules)->selectedItems();
            if (!selected.empty())
                loadRule(selected.front());
            updateButtons();
            break;
        }
        default: break;
        }
    }
    plat::Dialog::onEvent(e);
}

// The rules are already in the record, so only the name, description, type and option are
// collected. Type 5 with option 1 gives 0x25 in the low seven bits.
bool ProfileUpdateDialog::save()
{
    if (mode_ == kModeView)
        return true;
    ProfUpdateCfg& c = *cfg();
    if (!takeName(kPuName))
        return false;
    putField(c.achDescription, itemText(kPuDescription));
    c.dwFlags = (c.dwFlags & ~(kTypeBits | kOptionBits)) | (static_cast<DWORD>(appType()) & kTypeBits) |
                ((selectedData(kPuOption, 2) & 0x3) << kOptionShift);
    return store();
}

// ---- The substring dialog ----------------------------------------------------------------------

SubstringDialog::SubstringDialog(LONG source) : plat::Dialog(substringTemplate(), areaResources()), source_(source) {}

bool SubstringDialog::onInitDialog()
{
    setItemText(kSsSource, sourceText(source_));
    const std::pair<int, int> spins[] = {{kSsStartSpin, 1}, {kSsLengthSpin, kSubstringHigh}};
    for (const auto& [spin, start] : spins) {
        control(spin)->setRange(1, kSubstringHigh);
        control(spin)->setValue(start);
        // The edit of a spin must have the id just below it; onEvent counts on the same spacing.
        setItemText(spin - 1, std::to_string(start));
    }
    control(kSsName)->setTextLimit(255);
    return true;
}

// The start must be below the length: 1 and 8 pass, while 5 and 5 bring up the message and return
// false. Text that is not a number reads as 0. The members are set even when the check fails.
bool SubstringDialog::readFields()
{
    name_ = trimmed(itemText(kSsName).substr(0, 255));
    start_ = std::atoi(itemText(kSsStart).c_str());
    length_ = std::atoi(itemText(kSsLength).c_str());
    if (start_ >= length_) {
        vyxdmmsg_dialogsDisplayMsg(handle(), vyxutil_utilGetLanguageDllHandle("QanMsgs"), plat::MB_ICONERROR, 100,
                                   kMsgStartNotBelowLength, "");
        return false;
    }
    return true;
}

void SubstringDialog::onCommand(UINT id)
{
    // This button checks and takes over the fields but leaves the dialog open, unlike OK.
    if (id == kSsRead)
        readFields();
    else if (id == kSsCancel)
        endDialog(plat::IDCANCEL);
    else
        plat::Dialog::onCommand(id);
}

void SubstringDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kValueChanged && (e.controlId == kSsStartSpin || e.controlId == kSsLengthSpin))
        setItemText(e.controlId - 1, std::to_string(control(e.controlId)->value()));
    plat::Dialog::onEvent(e);
}

// The dialog closes with IDOK only after readFields succeeds, so addSubstring reads values that
// have passed the check.
void SubstringDialog::onOK()
{
    if (readFields())
        endDialog(plat::IDOK);
}

int profileUpdateCommand(CfgNode**, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    return editorFamilyCommand(tree, node, command, kNodeProfileUpdates,
                               [](ClientLib* lib, CfgNode* n, LONG mode, plat::HWND owner) {
                                   return runRecordEditor<ProfUpdateCfg, ProfileUpdateDialog>(
                                       lib, n, mode, owner, vyxDmObjTypeProfUpdateCfg);
                               },
                               false);
}

} // namespace cfgtw
