// designer/areas/application/xmldlg.cpp — the editors of the XML import
// settings, the XML export settings and the XML maps, and the commands of
// their nodes. What the editors write is what the import chain, the storage
// stage and the export plug-in read.

#include "designer/areas/application/xmldlg.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/vyxlist.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

// Strings of the import editor.
constexpr UINT kImportStagesPage = 24354, kImportReplicaPage = 24355, kStageColumn0 = 24360, kStageName0 = 24370,
               kDefaultProcessor = 24380, kNoPlugin = 24381, kValidation0 = 24382, kValidation1 = 24383,
               kValidation3 = 24384, kEnforce0 = 24390;
// Strings of the export editor.
constexpr UINT kExportPage = 24444, kExportReplicaPage = 24445, kExportDefault = 24450, kExportNone = 24451;
// Strings of the map editor.
constexpr UINT kMapPage = 24404, kMapReplicaPage = 24405, kMapColumn0 = 24410, kMapKind1 = 24420,
               kMapFlagSet = 24430, kMapFlagClear = 24431;

constexpr LONG kProfileUpdateForXml = 11;

// Picks one of four consecutive title strings: first for new, then copy, edit and view. With first
// 24350 an edit shows string 24352 and a view 24353. Page strings begin right after, at first + 4,
// so a fifth title would collide with them.
UINT xmlTitleOf(LONG mode, UINT first)
{
    return first + (mode == kModeCopy ? 1 : mode == kModeEdit ? 2 : mode == kModeView ? 3 : 0);
}

// Profile update configurations of the type the storage stage applies.
std::vector<std::string> xmlProfileUpdates(ClientLib* lib, const std::string& area)
{
    // The lookup casts each object to the profile update record, which holds because only objects
    // of that type are asked for.
    return configurationNamesWhere(lib, vyxDmObjTypeProfUpdateCfg, area, [](const DmObj* o) {
        // Only the low five bits hold the kind compared here, and higher flag bits are ignored:
        // 0x2B & 0x1F is 11 and matches, while 0x0A does not.
        return (reinterpret_cast<const ProfUpdateCfg*>(o)->dwFlags & 0x1Fu) == kProfileUpdateForXml;
    });
}

// Layout of the import editor. The control ids matter beyond this function: showPage shows and
// hides them by number range, so a control added here needs an id inside the range of the page it
// belongs to.
const plat::DialogTemplate& xmlImportTemplate()
{
    // Built once on the first call and kept for the life of the program, so the returned reference
    // stays valid for every dialog made from it.
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kXmlImportDialog, "XML Import Settings");
        add(kXiTabs, ControlKind::kTab);
        addNameRows(add, kXiNameLabel, kXiName, kXiDescriptionLabel, kXiDescription);
        add(kXiStages, ControlKind::kListView, "", st::kCheckBoxes);
        add(kXiGroup, ControlKind::kStatic, "Stage", st::kGroupBox);
        add(kXiProcessorLabel, ControlKind::kStatic, "Processor:");
        add(kXiProcessor, ControlKind::kCombo);
        add(kXiBeforeLabel, ControlKind::kStatic, "Before:");
        // The three combos have consecutive ids, 24467 to 24469 here. Loops that fill, pick and
        // read them count up from the first one.
        for (int i = 0; i < 3; ++i)
            add(kXiBefore1 + i, ControlKind::kCombo);
        add(kXiAfterLabel, ControlKind::kStatic, "After:");
        for (int i = 0; i < 3; ++i)
            add(kXiAfter1 + i, ControlKind::kCombo);
        // The controls from here to the enforcement combo start hidden because they belong to a
        // single stage each. showPage reveals them once the reader or the storage stage is chosen.
        add(kXiValidationLabel, ControlKind::kStatic, "Validation:", st::kHidden);
        add(kXiValidation, ControlKind::kCombo, "", st::kHidden);
        add(kXiMapLabel, ControlKind::kStatic, "XML map:", st::kHidden);
        add(kXiMap, ControlKind::kCombo, "", st::kHidden);
        add(kXiEnforceLabel, ControlKind::kStatic, "Enforcement:", st::kHidden);
        add(kXiEnforce, ControlKind::kCombo, "", st::kHidden);
        add(kXiUpdate, ControlKind::kButton, "Update");
        // The four replica ids are computed from the first, so source label, source, time label
        // and time must keep consecutive numbers.
        addReplicaRows(add, kXiSourceLabel, kXiSourceLabel + 1, kXiSourceLabel + 2, kXiSourceLabel + 3);
        addClosingButtons(add, kXiClose, kXiApply, "Cancel", "Apply");
        return add.done();
    }();
    return tpl;
}

// Layout of the export editor. An export has a single processor with its before and after
// plug-ins, so there is no stage list, no Update button and nothing hidden by stage.
const plat::DialogTemplate& xmlExportTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kXmlExportDialog, "XML Export Settings");
        add(kXeTabs, ControlKind::kTab);
        addNameRows(add, kXeNameLabel, kXeName, kXeDescriptionLabel, kXeDescription);
        add(kXeProcessorLabel, ControlKind::kStatic, "Processor:");
        add(kXeProcessor, ControlKind::kCombo);
        add(kXeBeforeLabel, ControlKind::kStatic, "Before:");
        for (int i = 0; i < 3; ++i)
            add(kXeBefore1 + i, ControlKind::kCombo);
        add(kXeAfterLabel, ControlKind::kStatic, "After:");
        for (int i = 0; i < 3; ++i)
            add(kXeAfter1 + i, ControlKind::kCombo);
        add(kXeMapLabel, ControlKind::kStatic, "XML map:");
        add(kXeMap, ControlKind::kCombo);
        addReplicaRows(add, kXeSourceLabel, kXeSourceLabel + 1, kXeSourceLabel + 2, kXeSourceLabel + 3);
        addClosingButtons(add, kXeClose, kXeApply, "Cancel", "Apply");
        return add.done();
    }();
    return tpl;
}

// Layout of the map editor: a list of entries with one set of fields below it, through which
// entries are both shown and entered.
const plat::DialogTemplate& xmlMapTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kXmlMapDialog, "XML Map");
        add(kXmTabs, ControlKind::kTab);
        addNameRows(add, kXmNameLabel, kXmName, kXmDescriptionLabel, kXmDescription);
        add(kXmEntries, ControlKind::kListView, "", st::kMultiSelect);
        add(kXmClassLabel, ControlKind::kStatic, "Document class:");
        add(kXmClass, ControlKind::kCombo);
        add(kXmXmlNameLabel, ControlKind::kStatic, "XML name:");
        add(kXmXmlName, ControlKind::kEdit);
        add(kXmTemplateLabel, ControlKind::kStatic, "Document template:");
        // The template and the two profile update combos are editable, so a stored name that is
        // not in the list can still be shown and written back.
        add(kXmTemplate, ControlKind::kCombo, "", st::kEditableCombo);
        add(kXmUpdate1Label, ControlKind::kStatic, "First profile update:");
        add(kXmUpdate1, ControlKind::kCombo, "", st::kEditableCombo);
        add(kXmUpdate2Label, ControlKind::kStatic, "Second profile update:");
        add(kXmUpdate2, ControlKind::kCombo, "", st::kEditableCombo);
        add(kXmKindLabel, ControlKind::kStatic, "Kind:");
        add(kXmKind, ControlKind::kCombo);
        add(kXmFlag, ControlKind::kCheckBox, "Flag");
        add(kXmAdd, ControlKind::kButton, "Add/Update");
        // Disabled at first because no row is selected yet; showPage and onEvent enable it when
        // exactly one row is.
        add(kXmDelete, ControlKind::kButton, "Delete", st::kDisabled);
        addReplicaRows(add, kXmSourceLabel, kXmSourceLabel + 1, kXmSourceLabel + 2, kXmSourceLabel + 3);
        addClosingButtons(add, kXmClose, kXmApply, "Cancel", "Apply");
        return add.done();
    }();
    return tpl;
}

// The names chosen in three combos, stored from the first slot on: the
// stored form of a name list ends at its first empty slot, so a name chosen
// after an empty one would be lost.
void xmlTakeNames(const plat::Dialog& dialog, int firstCombo, NameTriple& names)
{
    // Counts the slots filled, not the combos visited. With the choices none, A, B the slots
    // become A, B, empty.
    int next = 0;
    // All three slots are cleared first, so slots beyond the last chosen name end up empty instead
    // of keeping an earlier name.
    std::memset(names, 0, sizeof(NameTriple));
    for (int i = 0; i < 3; ++i) {
        const plat::Control* c = dialog.control(firstCombo + i);
        const int at = c ? c->selection() : -1;
        if (at > 0)   // the first entry is the none text
            putField(names[next++], 65, c->itemText(at));
    }
}

// The set-up the three editors share: title, name and description limits,
// the stored record read, the replica fields; false when the dialog closed.
bool xmlOpenEditor(plat::Dialog& dialog, ClientLib* lib, DmObj* record, LONG mode, UINT firstTitle, int name,
                int description, int source, int time)
{
    // Called while the caller holds the library active, since it may read the record. The caller
    // must stop filling the dialog when this returns false.
    dialog.setTitle(areaString(xmlTitleOf(mode, firstTitle)));
    // An existing object keeps its name while it is edited. View mode is not handled here, as
    // showPage disables the fields then.
    dialog.enableControl(name, mode != kModeEdit);
    vyxcfgutil_editLimitNameLengthByLibraryType(dialog.control(name)->handle(), lib->session.hdr.libType);
    dialog.control(description)->setTextLimit(kDescriptionLimit);
    // A new record has nothing stored to read, so the name and replica fields are left as they
    // are.
    if (mode == kModeNew)
        return true;
    // The record is read in place: the values prepared in it, such as its area, select what is
    // read, and the dialogs then work on the same memory.
    if (FAILED(vyxcfgutil_cfgobjRetrieveCfg(record, lib, dialog.handle()))) {
        dialog.endDialog(plat::IDCANCEL);
        return false;
    }
    const auto* header = reinterpret_cast<const DmObjHeader*>(record);
    // The configuration block directly follows the object header in the import, export and map
    // records alike, which lets one function serve the three editors without knowing their types.
    const auto* cfg = reinterpret_cast<const DmObjCfgBlock*>(reinterpret_cast<const BYTE*>(record) +
                                                             sizeof(DmObjHeader));
    dialog.setItemText(name, fieldText(header->achName));
    dialog.setItemText(source, fieldText(cfg->achReplicatedFrom));
    dialog.setItemText(time, replicaTimeText(cfg->lReplicatedTime));
    return true;
}

// The test is the stored flag in the header, not the replication fields, so a record with that
// flag gets the replica page even when its source is empty.
bool xmlReplicated(const DmObj* record) { return (record->hdr.dwFlags & kDmObjFlagStored) != 0; }

// The page's string id is also the data of its tab. The showPage methods recognise the page by the
// tab's text, so they must load the same string ids as are passed here.
void xmlBuildTabs(plat::Control* tabs, UINT page, UINT replicaPage, bool withReplica)
{
    tabs->clearItems();
    tabs->addItem(areaString(page), page);
    if (withReplica)
        tabs->addItem(areaString(replicaPage), replicaPage);
    // The first page is selected here, and each caller then runs showPage itself to bring the
    // visible controls in line.
    tabs->setSelection(0);
}

// Reads the name: trimmed and required (refused without a message).
bool xmlTakeName(plat::Dialog& dialog, int name, DmObj* record)
{
    // A name of blanks only is trimmed to nothing and refused before the record is touched, so the
    // record keeps the name it had.
    const std::string text = trimmed(dialog.itemText(name));
    if (text.empty())
        return false;
    putField(record->hdr.achName, sizeof record->hdr.achName, text);
    return true;
}

void xmlGrowColumns(plat::Control* list, int row)
{
    for (int c = 0; c < list->columnCount(); ++c) {
        // Estimates 7 units a character plus 16 for margins. Ten characters need 86 and fit the
        // initial 90, eleven need 93 and widen the column. Columns only grow, so a shorter text
        // later leaves the width alone.
        const int wanted = static_cast<int>(list->itemText(row, c).size()) * 7 + 16;
        if (list->column(c) && list->column(c)->width < wanted)
            list->setColumnWidth(c, wanted);
    }
}

} // namespace

// ---- Stage blocks ----------------------------------------------------------------

XmlImportGroup& importStage(XMLImportCfg& cfg, int stage)
{
    // The storage stage has its block in a member of its own, the other three sit in the array by
    // stage number. The stage must be a valid one: -1, the dialog's value for none chosen, would
    // index before the array.
    return stage == kStageStorage ? cfg.lastGroup : cfg.groups[stage].group;
}

const XmlImportGroup& importStage(const XMLImportCfg& cfg, int stage)
{
    return stage == kStageStorage ? cfg.lastGroup : cfg.groups[stage].group;
}

LONG& importStageOption(XMLImportCfg& cfg, int stage)
{
    // The same split as for the blocks: the storage number lies in the record itself, the others
    // next to their group.
    return stage == kStageStorage ? cfg.lValue : cfg.groups[stage].lValue;
}

int namedCount(const NameTriple& names)
{
    // Counts every slot that is set, wherever it stands, so A, empty, B gives 2.
    int n = 0;
    for (const auto& name : names)
        n += name[0] ? 1 : 0;
    return n;
}

std::string importStageDetail(const XMLImportCfg& cfg, int stage)
{
    if (stage == kStageReader) {
        const LONG mode = cfg.groups[kStageReader].lValue;
        // Modes 0 and 2 share one text. A mode outside 0 to 3 gives string id 0, which the next
        // line turns into an empty detail instead of loading a string.
        const UINT text = mode == 0 || mode == 2 ? kValidation0 : mode == 1 ? kValidation1 : mode == 3 ? kValidation3 : 0;
        return text ? "Validation:" + areaString(text) : std::string();
    }
    if (stage != kStageStorage)
        return {};
    const std::string map = fieldText(cfg.achName);
    static const char* const enforce[] = {"<None>", "<Prune>", "<Prevent>"};
    // The number indexes the three texts only after a range check; any other value leaves nothing
    // after "Enforce:". A map named Orders with the value 1 reads "Map:Orders | Enforce:<Prune>".
    const LONG e = cfg.lValue;
    return "Map:" + (map.empty() ? std::string("<None>") : map) + " | Enforce:" +
           (e >= 0 && e <= 2 ? enforce[e] : "");
}

// ---- Map entries -----------------------------------------------------------------

int findMapEntry(const std::vector<XmlMapEntry>& entries, std::string_view documentClass, std::string_view xmlName)
{
    // Class and XML name must both match, so one class may appear several times under different
    // XML names. The first match wins.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (equalNoCase(fieldText(entries[i].achName), documentClass) &&
            equalNoCase(fieldText(entries[i].achText1), xmlName))
            return static_cast<int>(i);
    return -1;
}

int putMapEntry(std::vector<XmlMapEntry>& entries, const XmlMapEntry& entry)
{
    // The key decides between updating and appending, which keeps entries added through here
    // unique by class and XML name.
    const int at = findMapEntry(entries, fieldText(entry.achName), fieldText(entry.achText1));
    if (at < 0) {
        entries.push_back(entry);
        return static_cast<int>(entries.size()) - 1;
    }
    XmlMapEntry& kept = entries[static_cast<std::size_t>(at)];
    // Only the data fields are overwritten. The key keeps its stored spelling: putting "invoice"
    // over "Invoice" leaves "Invoice".
    std::memcpy(kept.achText2, entry.achText2, sizeof kept.achText2);
    std::memcpy(kept.achText3, entry.achText3, sizeof kept.achText3);
    std::memcpy(kept.achText4, entry.achText4, sizeof kept.achText4);
    kept.lValue1 = entry.lValue1;
    kept.lValue2 = entry.lValue2;
    return at;
}

// ---- Import settings ---------------------------------------------------------------

XmlImportDialog::XmlImportDialog(ClientLib* lib, XMLImportCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(xmlImportTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kXiApply,
                   kXiClose)
{
}

bool XmlImportDialog::onInitDialog()
{
    // The library is active for the lookups and the record read, and is released right after them,
    // before the early return, so both ways out give it back.
    const bool activated = activateLibrary();
    // Taken from the prepared record before it is read; the plug-ins and maps offered are those of
    // this area.
    const std::string area = fieldText(record_->hdr.achName2);
    const std::vector<std::string> plugins = configurationNames(lib_, vyxDmObjTypePluginCfg, area);
    // The default text is entry 0 of the combo, and updateStage counts on that: only a selection
    // above 0 is taken as a plug-in name.
    fillNameCombo(control(kXiProcessor), areaString(kDefaultProcessor), plugins);
    for (int i = 0; i < 3; ++i) {
        fillNameCombo(control(kXiBefore1 + i), areaString(kNoPlugin), plugins);
        fillNameCombo(control(kXiAfter1 + i), areaString(kNoPlugin), plugins);
    }
    fillNameCombo(control(kXiMap), {}, configurationNames(lib_, vyxDmObjTypeXMLMapCfg, area));
    plat::Control* validation = control(kXiValidation);
    // The number beside each text is what ends up in the record, so the texts may change freely
    // but the numbers may not. Only modes 0 and 1 are offered, though importStageDetail can also
    // show 2 and 3.
    validation->addItem(areaString(kValidation0), 0);
    validation->addItem(areaString(kValidation1), 1);
    plat::Control* enforce = control(kXiEnforce);
    for (DWORD v = 0; v < 3; ++v)
        enforce->addItem(areaString(kEnforce0 + v), v);
    plat::Control* stages = control(kXiStages);
    for (UINT c = 0; c < 5; ++c)
        stages->addColumn(areaString(kStageColumn0 + c), 90);
    const bool read = xmlOpenEditor(*this, lib_, record_, mode_, 24350, kXiName, kXiDescription, kXiSource, kXiTime);
    releaseLibrary(activated);
    // The dialog has already been ended by the failed read, so there is nothing left to fill.
    if (!read)
        return true;
    XMLImportCfg& c = *cfg();
    // Bit 0 of a stage's flags is its check mark in the list. Setting it before the rows are made
    // lets the reader's row appear checked at once.
    if (mode_ == kModeNew)
        c.groups[kStageReader].group.dwFlags |= 1u;   // the reader always runs
    setItemText(kXiDescription, fieldText(c.achDescription));
    // Setting check marks raises the same events as a user's click. Without this flag, onEvent
    // would choose each stage in turn while the list is still being filled.
    filling_ = true;
    // Rows are added in stage order, so row number and stage number are the same. showStageRow,
    // chooseStage and onEvent all rely on it.
    for (int s = kStageReader; s <= kStageStorage; ++s) {
        stages->addItem(areaString(kStageName0 + static_cast<UINT>(s)), static_cast<DWORD>(s));
        showStageRow(s);
    }
    // No stage is chosen at the start, so stage_ stays -1 and the stage-specific controls remain
    // hidden.
    stages->setSelection(-1);
    filling_ = false;
    xmlBuildTabs(control(kXiTabs), kImportStagesPage, kImportReplicaPage, xmlReplicated(record_));
    showPage();
    return true;
}

// Runs after each tab change and each choice of a stage, and computes visibility afresh from the
// selected tab and stage_.
void XmlImportDialog::showPage()
{
    // Everything on both pages is hidden first, so controls of the page or stage left behind
    // cannot remain visible.
    showRange(24460, 24494, false);
    const std::string tab = selectedTab(kXiTabs);
    if (equalNoCase(tab, areaString(kImportStagesPage))) {
        showRange(24460, 24473, true);
        showControl(kXiUpdate, true);
        const bool reader = stage_ == kStageReader, storage = stage_ == kStageStorage;
        // The range from validation label to validation combo covers 24474 and 24475, and the next
        // one 24476 to 24479. With no stage chosen both flags are false and both ranges stay
        // hidden.
        showRange(kXiValidationLabel, kXiValidation, reader);
        showRange(kXiMapLabel, kXiEnforce, storage);
    } else if (equalNoCase(tab, areaString(kImportReplicaPage))) {
        showRange(24490, 24494, true);
    }
    if (mode_ == kModeView)
        disableRange(24451, 24494, {kXiClose});
    // The OK button's id lies outside the dialog's own number range, so the range call above does
    // not reach it.
    if (mode_ == kModeView)
        enableControl(plat::IDOK, false);
}

// Redraws one row from the record, not from the combos, so it shows what has been taken over by
// updateStage.
void XmlImportDialog::showStageRow(int stage)
{
    plat::Control* list = control(kXiStages);
    const XmlImportGroup& g = importStage(*cfg(), stage);
    const std::string processor = fieldText(g.achName);
    list->setItemText(stage, 1, processor.empty() ? areaString(kDefaultProcessor) : processor);
    list->setItemText(stage, 2, importStageDetail(*cfg(), stage));
    char count[16];
    std::snprintf(count, sizeof count, "<%d>", namedCount(g.names1));
    // The two counts show how many plug-ins run before and after the processor, as "<2>" for two;
    // the names appear only in the combos.
    list->setItemText(stage, 3, count);
    std::snprintf(count, sizeof count, "<%d>", namedCount(g.names2));
    list->setItemText(stage, 4, count);
    list->setItemChecked(stage, (g.dwFlags & 1u) != 0);
    xmlGrowColumns(list, stage);
}

// Makes a stage current: takes its check mark into the record, then loads its block into the
// combos. Changes made in the combos for the previous stage are dropped unless Update was pressed.
void XmlImportDialog::chooseStage(int stage)
{
    // onEvent passes the row of the event straight on, so a row number that is no stage is turned
    // away here, before it can index the blocks.
    if (stage < kStageReader || stage > kStageStorage)
        return;
    stage_ = stage;
    plat::Control* list = control(kXiStages);
    // The reader cannot be switched off: a cleared mark is set again at once, with filling_ raised
    // so that this does not come back here through onEvent.
    if (stage == kStageReader && !list->itemChecked(stage)) {
        filling_ = true;
        list->setItemChecked(stage, true);
        filling_ = false;
    }
    XmlImportGroup& g = importStage(*cfg(), stage);
    // Only bit 0 follows the check mark and the other flag bits survive: flags 5 with the mark
    // cleared become 4. In view mode the record is left untouched.
    if (mode_ != kModeView)
        g.dwFlags = list->itemChecked(stage) ? g.dwFlags | 1u : g.dwFlags & ~1u;
    setItemText(kXiGroup, areaString(kStageName0 + static_cast<UINT>(stage)));
    auto pick = [&](int combo, const char* name) {
        // An empty name, or one not in the combo, falls back to entry 0, the default or none text.
        if (!name[0] || selectByText(combo, name) < 0)
            control(combo)->setSelection(0);
    };
    pick(kXiProcessor, g.achName);
    for (int i = 0; i < 3; ++i) {
        pick(kXiBefore1 + i, g.names1[i]);
        pick(kXiAfter1 + i, g.names2[i]);
    }
    if (stage == kStageReader)
        selectByData(kXiValidation, static_cast<DWORD>(cfg()->groups[kStageReader].lValue));
    // The map has no default text to fall back on, so a stored map that is not in the list leaves
    // the combo without a selection.
    if (stage == kStageStorage) {
        if (selectByText(kXiMap, fieldText(cfg()->achName)) < 0)
            control(kXiMap)->setSelection(-1);
        selectByData(kXiEnforce, static_cast<DWORD>(cfg()->lValue));
    }
    // Comes last because the visible controls depend on the stage_ set above.
    showPage();
}

// Moves the combos' choices into the current stage's block in memory. Nothing is written to the
// library until save runs.
void XmlImportDialog::updateStage()
{
    if (stage_ < 0 || mode_ == kModeView)
        return;
    XmlImportGroup& g = importStage(*cfg(), stage_);
    auto take = [&](int combo, char* field, std::size_t width) {
        const plat::Control* c = control(combo);
        // The first entry is the default or none text: no name.
        putField(field, width, c->selection() > 0 ? selectedText(combo) : std::string());
    };
    take(kXiProcessor, g.achName, sizeof g.achName);
    xmlTakeNames(*this, kXiBefore1, g.names1);
    xmlTakeNames(*this, kXiAfter1, g.names2);
    if (stage_ == kStageReader)
        cfg()->groups[kStageReader].lValue = static_cast<LONG>(selectedData(kXiValidation, 0));
    // The map and the enforcement belong to the record as a whole, not to the stage's block, and
    // are taken only while the storage stage is current.
    if (stage_ == kStageStorage) {
        putField(cfg()->achName, selectedText(kXiMap).substr(0, 64));
        cfg()->lValue = static_cast<LONG>(selectedData(kXiEnforce, 0));
    }
    showStageRow(stage_);
    chooseStage(stage_);   // the combos show the names as stored
}

void XmlImportDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.controlId == kXiTabs && e.kind == plat::ControlEvent::kSelectionChanged)
        showPage();
    // A click on a check mark chooses its stage too. Of the selection changes only those that
    // select a row count, since the row losing its selection raises one as well.
    if (e.controlId == kXiStages && !filling_ &&
        (e.kind == plat::ControlEvent::kItemChecked || (e.kind == plat::ControlEvent::kSelectionChanged && e.on)))
        chooseStage(e.item);
    plat::Dialog::onEvent(e);
}

void XmlImportDialog::onCommand(UINT id)
{
    if (id == kXiUpdate)
        updateStage();
    else
        EditorDialog::onCommand(id);
}

bool XmlImportDialog::save()
{
    // A viewed record counts as saved without any write.
    if (mode_ == kModeView)
        return true;
    if (!xmlTakeName(*this, kXiName, record_))
        return false;
    // Only name and description are collected here. The stage blocks were already updated in the
    // record by chooseStage and updateStage, so combo choices not confirmed with Update are not
    // part of what is stored.
    putField(cfg()->achDescription, itemText(kXiDescription));
    return store();
}

// ---- Export settings ---------------------------------------------------------------

XmlExportDialog::XmlExportDialog(ClientLib* lib, XMLExportCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(xmlExportTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kXeApply,
                   kXeClose)
{
}

// Follows the same order as the import editor: fill the combos under the active library, read the
// record, release the library, then select the stored names.
bool XmlExportDialog::onInitDialog()
{
    const bool activated = activateLibrary();
    const std::string area = fieldText(record_->hdr.achName2);
    const std::vector<std::string> plugins = configurationNames(lib_, vyxDmObjTypePluginCfg, area);
    fillNameCombo(control(kXeProcessor), areaString(kExportDefault), plugins);
    for (int i = 0; i < 3; ++i) {
        fillNameCombo(control(kXeBefore1 + i), areaString(kExportNone), plugins);
        fillNameCombo(control(kXeAfter1 + i), areaString(kExportNone), plugins);
    }
    fillNameCombo(control(kXeMap), {}, configurationNames(lib_, vyxDmObjTypeXMLMapCfg, area));
    const bool read = xmlOpenEditor(*this, lib_, record_, mode_, 24440, kXeName, kXeDescription, kXeSource, kXeTime);
    releaseLibrary(activated);
    if (!read)
        return true;
    const XMLExportCfg& c = *cfg();
    setItemText(kXeDescription, fieldText(c.achDescription));
    auto pick = [&](int combo, const char* name) {
        // The name arrives as a bare pointer, so its field width of 65 has to be given to bound
        // the read.
        if (selectByText(combo, fieldText(name, 65)) < 0)
            control(combo)->setSelection(0);
    };
    pick(kXeProcessor, c.achName);
    for (int i = 0; i < 3; ++i) {
        pick(kXeBefore1 + i, c.names1[i]);
        pick(kXeAfter1 + i, c.names2[i]);
    }
    // An empty map name selects the first entry. A name that is set but not in the list selects
    // nothing, so no other map is shown in its place.
    if (selectByText(kXeMap, fieldText(c.achText)) < 0)
        control(kXeMap)->setSelection(c.achText[0] ? -1 : 0);
    xmlBuildTabs(control(kXeTabs), kExportPage, kExportReplicaPage, xmlReplicated(record_));
    showPage();
    return true;
}

void XmlExportDialog::showPage()
{
    // Hides both pages by id before showing one: 24550 to 24562 hold the settings, 24570 to 24574
    // the replica fields.
    showRange(24550, 24574, false);
    const std::string tab = selectedTab(kXeTabs);
    if (equalNoCase(tab, areaString(kExportPage)))
        showRange(24550, 24562, true);
    else if (equalNoCase(tab, areaString(kExportReplicaPage)))
        showRange(24570, 24574, true);
    if (mode_ == kModeView)
        disableRange(24541, 24574, {kXeClose});
    if (mode_ == kModeView)
        enableControl(plat::IDOK, false);
}

void XmlExportDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.controlId == kXeTabs && e.kind == plat::ControlEvent::kSelectionChanged)
        showPage();
    plat::Dialog::onEvent(e);
}

// Unlike the import editor, this one collects all fields from the controls at this point, since
// there is a single set of them and no Update step.
bool XmlExportDialog::save()
{
    if (mode_ == kModeView)
        return true;
    if (!xmlTakeName(*this, kXeName, record_))
        return false;
    XMLExportCfg& c = *cfg();
    putField(c.achDescription, itemText(kXeDescription));
    // A slot left at its default or none entry names no plug-in: the text of
    // that entry is no plug-in configuration's name.
    auto take = [&](int combo, char* field) {
        putField(field, 65, control(combo)->selection() > 0 ? selectedText(combo) : std::string());
    };
    take(kXeProcessor, c.achName);
    xmlTakeNames(*this, kXeBefore1, c.names1);
    xmlTakeNames(*this, kXeAfter1, c.names2);
    putField(c.achText, selectedText(kXeMap));
    return store();
}

// ---- Maps --------------------------------------------------------------------------

XmlMapDialog::XmlMapDialog(ClientLib* lib, XMLMapCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(xmlMapTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kXmApply,
                   kXmClose)
{
}

// Loads the stored entries into entries_, the working copy that the list mirrors row by row and
// that writeEntries puts back into the record.
bool XmlMapDialog::onInitDialog()
{
    const bool activated = activateLibrary();
    const std::string area = fieldText(record_->hdr.achName2);
    fillNameCombo(control(kXmClass), {}, configurationNames(lib_, vyxDmObjTypeClassCfg, area));
    fillNameCombo(control(kXmTemplate), {}, configurationNames(lib_, vyxDmObjTypeDocTemplateCfg, area));
    const std::vector<std::string> updates = xmlProfileUpdates(lib_, area);
    fillNameCombo(control(kXmUpdate1), {}, updates);
    fillNameCombo(control(kXmUpdate2), {}, updates);
    plat::Control* kind = control(kXmKind);
    // Kinds run from 1 to 4 while their strings start at kMapKind1, hence the minus one: kind 3
    // shows string 24422 and carries the data 3.
    for (DWORD v = 1; v <= 4; ++v)
        kind->addItem(areaString(kMapKind1 + v - 1), v);
    kind->setSelection(-1);
    plat::Control* list = control(kXmEntries);
    for (UINT c = 0; c < 7; ++c)
        list->addColumn(areaString(kMapColumn0 + c), 90);
    const bool read = xmlOpenEditor(*this, lib_, record_, mode_, 24400, kXmName, kXmDescription, kXmSource, kXmTime);
    releaseLibrary(activated);
    if (!read)
        return true;
    setItemText(kXmDescription, fieldText(cfg()->achDescription));
    // The count comes from the list itself together with the entry size, and bounds the copy on
    // the lines below; an empty list gives an empty entries_.
    const DWORD count = vyxutil_utlVyxListHeldCount(&cfg()->maps, sizeof(XmlMapEntry));
    const auto* stored = vyxutil_utlVyxListItems<XmlMapEntry>(cfg()->maps);
    entries_.assign(stored, stored + count);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        showRow(static_cast<int>(i));
    xmlBuildTabs(control(kXmTabs), kMapPage, kMapReplicaPage, xmlReplicated(record_));
    showPage();
    return true;
}

void XmlMapDialog::showPage()
{
    showRange(24510, 24534, false);
    const std::string tab = selectedTab(kXmTabs);
    if (equalNoCase(tab, areaString(kMapPage)))
        showRange(24510, 24526, true);
    else if (equalNoCase(tab, areaString(kMapReplicaPage)))
        showRange(24530, 24534, true);
    // Deleting needs exactly one selected row. The state is set again here because a page change
    // or a deletion may have altered it.
    enableControl(kXmDelete, mode_ != kModeView && control(kXmEntries)->selectedItems().size() == 1);
    if (mode_ == kModeView)
        disableRange(24501, 24534, {kXmClose});
    if (mode_ == kModeView)
        enableControl(plat::IDOK, false);
}

void XmlMapDialog::showRow(int index)
{
    plat::Control* list = control(kXmEntries);
    const XmlMapEntry& e = entries_[static_cast<std::size_t>(index)];
    // An index within the list redraws that row, and one just past the end adds a row. This keeps
    // row and entries_ index equal as long as entries are shown in order.
    const int row = index < list->itemCount() ? index : list->addItem(fieldText(e.achName));
    list->setItemText(row, 0, fieldText(e.achName));
    list->setItemText(row, 1, fieldText(e.achText1));
    // The columns do not follow the field numbers: after class and XML name come the flag, the two
    // profile updates, the template and the kind.
    list->setItemText(row, 2, areaString(e.lValue2 == 1 ? kMapFlagSet : kMapFlagClear));
    list->setItemText(row, 3, fieldText(e.achText3));
    list->setItemText(row, 4, fieldText(e.achText4));
    list->setItemText(row, 5, fieldText(e.achText2));
    // A kind outside 1 to 4, such as the -1 stored when none was chosen, shows as an empty cell.
    list->setItemText(row, 6, e.lValue1 >= 1 && e.lValue1 <= 4 ? areaString(kMapKind1 + e.lValue1 - 1) : "");
    xmlGrowColumns(list, row);
}

// Rebuilds the record's whole list from entries_ instead of patching it, so the stored order is
// the order of the rows.
void XmlMapDialog::writeEntries()
{
    vyxutil_utlVyxListFree(&cfg()->maps, nullptr, sizeof(XmlMapEntry));
    // The list head is reset after the free, so the additions below start from an empty list and
    // not from the freed one.
    cfg()->maps = utlVyxList{};
    for (const XmlMapEntry& e : entries_)
        vyxutil_utlVyxListAdd(&cfg()->maps, &e, sizeof e);
}

void XmlMapDialog::addEntry()
{
    // Zeroed first, so bytes of the fixed fields not written below are zero.
    XmlMapEntry e{};
    putField(e.achName, itemText(kXmClass));
    putField(e.achText1, itemText(kXmXmlName));
    putField(e.achText2, itemText(kXmTemplate));
    putField(e.achText3, itemText(kXmUpdate1));
    putField(e.achText4, itemText(kXmUpdate2));
    // With no kind selected the default -1 is kept as it is and shows as an empty cell.
    e.lValue1 = static_cast<LONG>(selectedData(kXmKind, static_cast<DWORD>(-1)));
    e.lValue2 = isChecked(kXmFlag) == 1 ? 1 : 0;
    // putMapEntry returns the index of the updated or appended entry. With three rows, a new key
    // gives index 3, for which showRow adds a row, while a known key redraws its own row.
    showRow(putMapEntry(entries_, e));
    writeEntries();
}

void XmlMapDialog::deleteEntries()
{
    plat::Control* list = control(kXmEntries);
    std::vector<int> rows = list->selectedItems();
    // Rows are removed from the highest down, so the numbers still to come stay right. Removing
    // row 1 before row 3 would shift the old row 4 into place 3.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
        if (row < 0 || row >= static_cast<int>(entries_.size()))
            continue;
        // Entry and row are removed together; if one were skipped, each later row would show and
        // edit the wrong entry.
        entries_.erase(entries_.begin() + row);
        list->deleteItem(row);
    }
    writeEntries();
    showPage();
}

// Loads an entry into the fields below the list, so that Add/Update with the same class and XML
// name changes that entry, and with another key adds a new one.
void XmlMapDialog::showEntry(int row)
{
    if (row < 0 || row >= static_cast<int>(entries_.size()))
        return;
    const XmlMapEntry& e = entries_[static_cast<std::size_t>(row)];
    selectByText(kXmClass, fieldText(e.achName));
    // In the pairs the character arrays become plain pointers and lose their size, which is why
    // the width 65 is given again below.
    for (auto [combo, text] : {std::pair{int(kXmTemplate), e.achText2}, std::pair{int(kXmUpdate1), e.achText3},
                               std::pair{int(kXmUpdate2), e.achText4}}) {
        // The text is cleared before the lookup, so nothing of the previously shown entry remains.
        // A name missing from the list is then put in as typed text.
        setItemText(combo, "");
        if (selectByText(combo, fieldText(text, 65)) < 0)
            setItemText(combo, fieldText(text, 65));
    }
    selectByData(kXmKind, static_cast<DWORD>(e.lValue1));
    setItemText(kXmXmlName, fieldText(e.achText1));
    setChecked(kXmFlag, e.lValue2 == 1);
}

void XmlMapDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.controlId == kXmTabs && e.kind == plat::ControlEvent::kSelectionChanged)
        showPage();
    if (e.controlId == kXmEntries && e.kind == plat::ControlEvent::kSelectionChanged) {
        const std::vector<int> rows = control(kXmEntries)->selectedItems();
        // With several rows selected the fields keep their contents, as there is no single entry
        // to show.
        if (rows.size() == 1)
            showEntry(rows.front());
        enableControl(kXmDelete, mode_ != kModeView && rows.size() == 1);
    }
    plat::Dialog::onEvent(e);
}

void XmlMapDialog::onCommand(UINT id)
{
    // In view mode both buttons fall through to the base class, so entries_ and the record's list
    // stay unchanged.
    if (id == kXmAdd && mode_ != kModeView)
        addEntry();
    else if (id == kXmDelete && mode_ != kModeView)
        deleteEntries();
    else
        EditorDialog::onCommand(id);
}

bool XmlMapDialog::save()
{
    if (mode_ == kModeView)
        return true;
    if (!xmlTakeName(*this, kXmName, record_))
        return false;
    putField(cfg()->achDescription, itemText(kXmDescription));
    // Adding and deleting have already written the list; doing it again makes the record match
    // entries_ whatever happened before.
    writeEntries();
    return store();
}

// ---- Nodes -------------------------------------------------------------------------

bool isXmlSettingsNode(SHORT t)
{
    // The two DTD node types, 5014 and 5015, are not among these, nor is 5020, so they are not
    // served here.
    return t == kNodeXmlImportFolder || t == kNodeXmlImportItem || t == kNodeXmlMapFolder || t == kNodeXmlMapItem ||
           t == kNodeXmlExportFolder || t == kNodeXmlExportItem;
}

int runXmlEditor(ClientLib* lib, CfgNode* node, LONG objectType, LONG mode, plat::HWND owner)
{
    DmObj* record = nullptr;
    // The record belongs to this function: allocated here, lent to one dialog and freed at the
    // end. Each dialog is local to its branch and gone before the free, so none outlives its
    // record.
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&record, lib->session.hdr.libType, objectType, nullptr)))
        return 0;
    const std::string source = prepareEditorRecord(record, node, mode);
    // Stays false when the dialog is left without storing, and also for an object type with no
    // editor here, where no dialog opens.
    bool stored = false;
    if (objectType == vyxDmObjTypeXMLImportCfg) {
        XmlImportDialog dialog(lib, reinterpret_cast<XMLImportCfg*>(record), mode, source);
        dialog.doModal(owner);
        stored = dialog.stored();
    } else if (objectType == vyxDmObjTypeXMLExportCfg) {
        XmlExportDialog dialog(lib, reinterpret_cast<XMLExportCfg*>(record), mode, source);
        dialog.doModal(owner);
        stored = dialog.stored();
    } else if (objectType == vyxDmObjTypeXMLMapCfg) {
        XmlMapDialog dialog(lib, reinterpret_cast<XMLMapCfg*>(record), mode, source);
        dialog.doModal(owner);
        stored = dialog.stored();
    }
    vyxdmobj_ObjectAllocFree(&record);
    return stored ? 1 : 0;
}

int xmlSettingsCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)))
        return 0;
    const SHORT type = node->nodeType;
    const bool folder = type == kNodeXmlImportFolder || type == kNodeXmlMapFolder || type == kNodeXmlExportFolder;
    // A folder node carries the object type too, so the same value picks the editor for a new
    // object in a folder and for an existing one.
    const LONG objectType = node->header.objType;
    const LONG mode = editorModeOf(command);
    if (folder) {
        // Delete is checked before the mode, and on a folder it goes to the objects in it. Of the
        // editor commands a folder accepts only new, as it has no object of its own to copy, edit
        // or view.
        if (command == kCmdDelete)
            return deleteFolderObjects(tree, node);
        return mode == kModeNew ? runXmlEditor(lib, node, objectType, mode, treeWindow(tree)) : 0;
    }
    // Mode 0 stands for a command that opens no editor.
    if (!mode)
        return 0;
    const int stored = runXmlEditor(lib, node, objectType, mode, treeWindow(tree));
    // Reports 1 only when an object was added, by new or copy. An edit that stored returns 0, so
    // the result cannot be read as success or failure of the edit.
    return mode == kModeNew || mode == kModeCopy ? stored : 0;
}

} // namespace cfgtw
