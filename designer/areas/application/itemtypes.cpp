// designer/areas/application/itemtypes.cpp — the repository item-type
// family's commands and the item-type editor.

#include "designer/areas/application/cfgtwarea.h"
#include "designer/areas/application/itemtypedlg.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

#include <algorithm>
#include <memory>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

// Runs the editor of a repository item type, from the tree command to the stored record.
// onInitDialog fills the combos and lists, reads the record, loads it and then sets which controls
// are enabled; events later repeat just the part of that which their control affects. The two
// attribute lists carry indexes as item data, one into the library's definitions and one into the
// record's own property list, and are redrawn when the latter changes. save gathers the remaining
// controls into the record and hands it to the base class to store.
constexpr UINT kItPageGeneral = 24104;
constexpr UINT kItPageReplica = 24105;
constexpr UINT kItPageAccess = 24106;
constexpr UINT kItPageClasses = 24107;
constexpr UINT kItPageAttributes = 24108;
// Selectors passed to libraryNames, which returns the names of the kind asked for.
constexpr LONG kStorageNames = 17, kCollectionNames = 19, kAccessNames = 20;
constexpr DWORD kFixedSystemProperty = 1u << 15;
// The lowest count is 1 because a stored 0 means that every version is kept.
constexpr int kVersionsLow = 1, kVersionsHigh = 9999, kVersionsStart = 100;
constexpr int kRetentionLow = 0, kRetentionHigh = 1000, kRetentionStart = 1;
constexpr std::size_t kItNameLimit = 15;

// The pages: tab string, first and last control.
struct ItPage {
    // A string id as well: showPage finds the page by comparing this string with the selected
    // tab's text.
    UINT tab;
    int first, last;
};
// Together the ranges must cover every page control, because showPage hides 24120 to 24194 and
// shows just one range again. A new control therefore needs an id inside its page's range.
constexpr ItPage kItPages[] = {{kItPageGeneral, 24120, 24144}, {kItPageAccess, 24150, 24155},
                               {kItPageAttributes, 24160, 24171}, {kItPageClasses, 24180, 24181},
                               {kItPageReplica, 24190, 24194}};

// Built on first use and then shared by every dialog of this kind.
const plat::DialogTemplate& itemTypeTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kItemTypeDialog, "Item Type");
        add.head(kItTabs, kItNameLabel, kItName, kItDescriptionLabel, kItDescription);

        add(24120, ControlKind::kStatic, "Repository description:");
        add(kItRepoDescription, ControlKind::kEdit);
        add(24122, ControlKind::kStatic, "Version control:");
        add(kItVersionControl, ControlKind::kCombo);
        // Starts a group of its own, so that this pair of radio buttons works apart from the
        // retention and access pairs, which start theirs in the same way.
        add(kItNoLimit, ControlKind::kRadio, "Keep every version", st::kGroup);
        add(kItMaxVersionsOn, ControlKind::kRadio, "Keep at most");
        add(kItMaxVersions, ControlKind::kEdit, "", st::kNumber);
        add(kItMaxVersionsSpin, ControlKind::kSpin);
        add(kItClassificationLabel, ControlKind::kStatic, "Classification:");
        add(kItClassification, ControlKind::kCombo);
        add(kItContentClassLabel, ControlKind::kStatic, "Content class:");
        add(kItContentClass, ControlKind::kCombo);
        add(kItContentOption, ControlKind::kCheckBox, "Content option");
        add(kItNoRetention, ControlKind::kRadio, "Keep items for ever", st::kGroup);
        add(kItRetentionOn, ControlKind::kRadio, "Keep items for");
        add(kItRetention, ControlKind::kEdit, "", st::kNumber);
        add(kItRetentionSpin, ControlKind::kSpin);
        add(kItRetentionUnit, ControlKind::kCombo);
        add(kItStorageLabel, ControlKind::kStatic, "Storage manager:");
        add(kItStorage, ControlKind::kCombo);
        add(kItCollectionLabel, ControlKind::kStatic, "Collection:");
        add(kItCollection, ControlKind::kCombo);

        add(24150, ControlKind::kStatic, "Access control list:");
        add(kItAcl, ControlKind::kCombo);
        add(kItTypeLevel, ControlKind::kRadio, "For the item type", st::kGroup);
        add(kItItemLevel, ControlKind::kRadio, "For each item");

        add(kItAvailable, ControlKind::kListView, "", st::kMultiSelect);
        add(kItAttributes, ControlKind::kListView, "", st::kMultiSelect);
        add(kItAddAttribute, ControlKind::kButton, "Add");
        add(kItRemoveAttribute, ControlKind::kButton, "Remove");
        add(kItApply, ControlKind::kButton, "Apply");
        add(kItRequired, ControlKind::kCheckBox, "Required");
        add(kItRepresentative, ControlKind::kCheckBox, "Representative");
        add(kItUnique, ControlKind::kCheckBox, "Unique");
        add(kItOption, ControlKind::kCheckBox, "Several values");
        add(kItDefaultLabel, ControlKind::kStatic, "Default value:");
        add(kItDefault, ControlKind::kEdit);

        add(kItOwnClasses, ControlKind::kCheckBox, "Holds document classes of its own");

        add.tail(24190, kItClose, kItSave);
        return add.done();
    }();
    return tpl;
}

// This list is read with the largest object size as its element size, unlike the record's property
// list, which uses the size of one definition. Count and access must use the same size.
const DocPropDef* definitionAt(const utlVyxList& list, DWORD i)
{
    return static_cast<const DocPropDef*>(vyxutil_utlVyxListItem(&list, i, kDmObjLargestSize));
}

} // namespace

ItemTypeDialog::ItemTypeDialog(ClientLib* lib, HFItemTypeCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(itemTypeTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kItSave,
                   kItClose)
{
}

// Frees the library's definitions that onInitDialog fetched; the record being edited is left
// alone.
ItemTypeDialog::~ItemTypeDialog() { vyxdmobj_ObjectListFree(&definitions_); }

DWORD ItemTypeDialog::attributeCount() const
{
    return vyxutil_utlVyxListHeldCount(&type()->properties, sizeof(DocPropDef));
}

// Returns a pointer into the record's own list, so writing through it changes the item type
// itself.
DocPropDef* ItemTypeDialog::attribute(DWORD index) const
{
    return static_cast<DocPropDef*>(vyxutil_utlVyxListItem(&type()->properties, index, sizeof(DocPropDef)));
}

bool ItemTypeDialog::onInitDialog()
{
    const bool activated = activateLibrary();
    const UINT title = mode_ == kModeCopy ? 24101 : mode_ == kModeEdit ? 24102 : mode_ == kModeView ? 24103 : 24100;
    setTitle(areaString(title));
    // An existing type keeps its name, classification and content class. A view is locked later,
    // in showPage.
    const bool fixed = mode_ == kModeEdit;
    for (int id : {int(kItName), int(kItClassificationLabel), int(kItClassification), int(kItContentClassLabel),
                   int(kItContentClass), int(kItContentOption)})
        enableControl(id, !fixed);

    for (UINT id = 24120; id <= 24123; ++id)
        control(kItClassification)->addItem(areaString(id), id - 24120);
    selectByData(kItClassification, 0);
    // The item data starts at 1 here, not at 0 as in the other combos: string 24130 carries 1 and
    // 24132 carries the default 3.
    for (UINT id = 24130; id <= 24134; ++id)
        control(kItContentClass)->addItem(areaString(id), id - 24129);
    selectByData(kItContentClass, 3);
    // Just a new type may choose version control 0 or 1; the other modes offer 2, and load adds a
    // stored value that is missing.
    if (mode_ == kModeNew) {
        control(kItVersionControl)->addItem(areaString(24125), 0);
        control(kItVersionControl)->addItem(areaString(24126), 1);
    }
    control(kItVersionControl)->addItem(areaString(24127), 2);
    selectByData(kItVersionControl, 2);
    for (UINT id = 24140; id <= 24143; ++id)
        control(kItRetentionUnit)->addItem(areaString(id), id - 24140);
    selectByData(kItRetentionUnit, 0);
    for (const std::string& name : libraryNames(lib_, kStorageNames, 0, "", handle()))
        if (!name.empty())
            control(kItStorage)->addItem(name);
    control(kItStorage)->setSelection(control(kItStorage)->itemCount() > 0 ? 0 : -1);
    // Must follow the storage selection above, because the collections listed are those of the
    // selected manager.
    refillCollections();
    control(kItMaxVersionsSpin)->setRange(kVersionsLow, kVersionsHigh);
    control(kItMaxVersionsSpin)->setValue(kVersionsStart);
    setItemText(kItMaxVersions, std::to_string(kVersionsStart));
    control(kItRetentionSpin)->setRange(kRetentionLow, kRetentionHigh);
    control(kItRetentionSpin)->setValue(kRetentionStart);
    setItemText(kItRetention, std::to_string(kRetentionStart));
    setChecked(kItOwnClasses, 1);
    setChecked(kItNoLimit, 1);
    setChecked(kItNoRetention, 1);
    for (const std::string& name : libraryNames(lib_, kAccessNames, 0, "", handle()))
        control(kItAcl)->addItem(name);
    control(kItAcl)->setSelection(control(kItAcl)->itemCount() > 0 ? 0 : -1);
    setChecked(kItItemLevel, 1);

    control(kItAvailable)->addColumn(areaString(24150), 200);
    control(kItAttributes)->addColumn(areaString(24150), 200);
    // If the definitions cannot be fetched, the available list stays empty and the dialog still
    // opens its other pages.
    if (SUCCEEDED(vyxcfgutil_GetDocPropDefList(&definitions_, lib_, handle()))) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&definitions_, kDmObjLargestSize);
        for (DWORD i = 0; i < count; ++i) {
            const DocPropDef* d = definitionAt(definitions_, i);
            // One library type leaves out the definitions marked with this bit.
            if (libTypeOf() == vyxLibTypeHoldfastMgr && (d->dwTypeWord & kFixedSystemProperty))
                continue;
            // The item data is the index in definitions_, not the row. If definition 0 was left
            // out, row 0 carries 1.
            control(kItAvailable)->addItem(fieldText(d->achDisplayName), i);
        }
    }
    // Nothing in this dialog enables these three again, so they show an attribute's settings but
    // cannot be changed by hand.
    for (int id : {kItRequired, kItRepresentative, kItUnique})
        enableControl(id, false);
    // Add, Remove, Apply and an attribute's details wait for a row chosen: a
    // new type's editor offered them with none, and a default typed there
    // went nowhere.
    updateAttributeButtons();
    control(kItName)->setTextLimit(static_cast<int>(kItNameLimit));
    control(kItDescription)->setTextLimit(kDescriptionLimit);
    control(kItRepoDescription)->setTextLimit(64);
    nameFilter_.attach(*control(kItName));
    // The replication tab has to wait until the record is read, since its flags decide whether the
    // tab is there.
    buildTabs(false);

    // After a failed read there is nothing to load, so the steps below are left out.
    if (!readStored(activated))
        return true;
    if (mode_ != kModeNew) {
        load();
        if (mode_ == kModeEdit)
            existing_ = attributeCount();   // what the repository has cannot be taken away
        buildTabs((type()->hdr.dwFlags & kDmObjFlagStored) != 0);
    }
    // Runs after load, because the enabled states follow from the loaded selections. showPage
    // comes last: in a view it disables what the apply methods may just have enabled.
    applyVersionControl();
    applyClassification();
    applyRetention();
    showPage();
    return true;
}

LONG ItemTypeDialog::libTypeOf() const { return lib_->session.hdr.libType; }

void ItemTypeDialog::buildTabs(bool replicated)
{
    buildPageTabs(kItTabs, {kItPageGeneral, kItPageAccess, kItPageAttributes, kItPageClasses}, kItPageReplica,
                  replicated);
    // Rebuilding the tabs always goes back to the first page.
    control(kItTabs)->setSelection(0);
}

void ItemTypeDialog::showPage()
{
    showRange(24120, 24194, false);
    // Tabs are matched by text rather than by position, so the optional replication tab and the
    // order of the page table do not matter.
    const std::string tab = selectedTab(kItTabs);
    for (const ItPage& p : kItPages)
        if (equalNoCase(tab, areaString(p.tab)))
            showRange(p.first, p.last, true);
    if (mode_ == kModeView) {
        // The tab control's id, 24101, lies just below the range, so a view can still change
        // pages.
        disableRange(24102, 24194, {kItClose});
        // The list stays usable in a view, because an attribute's details are shown only once its
        // row is chosen.
        enableControl(kItAttributes, true);
    }
}

// Sets which controls the chosen classification allows. In an edit or a view the classification is
// fixed, so only the storage and collection controls are set, and they are disabled.
void ItemTypeDialog::applyClassification()
{
    const DWORD classification = selectedData(kItClassification, 0);
    const bool locked = mode_ == kModeEdit || mode_ == kModeView;
    // Covers the ids 24140 to 24143: both labels and both combos. Only classification 1 names a
    // storage manager and a collection.
    for (int id = kItStorageLabel; id <= kItCollection; ++id)
        enableControl(id, !locked && classification == 1);
    if (locked)
        return;
    switch (classification) {
    // Neither of these has a content class, so the combo is emptied of its selection. The content
    // option remains for classification 2.
    case 0:
    case 2:
        control(kItContentClass)->setSelection(-1);
        enableControl(kItContentClassLabel, false);
        enableControl(kItContentClass, false);
        enableControl(kItContentOption, classification == 2);
        break;
    default:
        enableControl(kItContentClassLabel, true);
        enableControl(kItContentClass, true);
        selectByData(kItContentClass, 3);
        applyContentClass();
        break;
    }
    const bool versions = classification != 3;
    for (int id : {int(kItVersionControl), int(kItNoLimit), int(kItMaxVersionsOn), int(kItMaxVersions),
                   int(kItMaxVersionsSpin)})
        enableControl(id, versions);
    // The loop above enables all version controls alike; this call then narrows them to what the
    // selected version control allows. It tests whether the combo is enabled, so it has to come
    // after the loop.
    if (versions)
        applyVersionControl();
}

void ItemTypeDialog::applyContentClass()
{
    const DWORD classification = selectedData(kItClassification, 0);
    if (classification != 1 && classification != 3)
        return;
    // Content class 2 alone has the option. For any other the check is cleared as well, so that no
    // stale mark stays visible on a disabled box.
    const bool option = selectedData(kItContentClass, 0) == 2;
    enableControl(kItContentOption, option && mode_ != kModeView && mode_ != kModeEdit);
    if (!option)
        setChecked(kItContentOption, 0);
}

void ItemTypeDialog::applyVersionControl()
{
    // Testing the combo's enabled state keeps the limits off when the classification has ruled
    // versions out.
    const bool on = selectedData(kItVersionControl, 0) != 0 && control(kItVersionControl)->isEnabled();
    for (int id : {int(kItNoLimit), int(kItMaxVersionsOn), int(kItMaxVersionsSpin)})
        enableControl(id, on);
    // The number can be typed only while "Keep at most" is the chosen button.
    enableControl(kItMaxVersions, on && isChecked(kItMaxVersionsOn) == 1);
}

void ItemTypeDialog::applyRetention()
{
    const bool on = isChecked(kItRetentionOn) == 1;
    for (int id : {int(kItRetention), int(kItRetentionSpin), int(kItRetentionUnit)})
        enableControl(id, on);
}

// Collections belong to a storage manager, so the list is built anew for the selected one. Without
// a manager it stays empty and nothing is selected.
void ItemTypeDialog::refillCollections()
{
    plat::Control* c = control(kItCollection);
    c->clearItems();
    const std::string manager = selectedText(kItStorage);
    if (!manager.empty())
        for (const std::string& name : libraryNames(lib_, kCollectionNames, 0, manager, handle()))
            c->addItem(name);
    c->setSelection(c->itemCount() > 0 ? 0 : -1);
}

// Copies the record into the controls. The conditions on classification and content class are the
// same as in save, so a field is shown only where save would write it.
void ItemTypeDialog::load()
{
    const HFItemTypeCfg& t = *type();
    setItemText(kItName, fieldText(t.hdr.achName));
    nameFilter_.attach(*control(kItName));
    setItemText(kItDescription, fieldText(t.achDescription));
    setItemText(kItRepoDescription, fieldText(t.achText42));
    // Bits 10 and 11 hold the value: a word of 0x0800 gives 0x0800 >> 10 = 2.
    const DWORD versionControl = (t.dwFlags & kItVersionControlMask) >> kItVersionControlShift;
    // An edit offers no other version control than the application's, but
    // a type stored with another shows it and keeps it (with none selected,
    // OK stored the application's in its place).
    if (selectByData(kItVersionControl, versionControl) < 0 && versionControl < 2) {
        control(kItVersionControl)->addItem(areaString(24125 + versionControl), versionControl);
        selectByData(kItVersionControl, versionControl);
    }
    // Without version control the stored limit means nothing and the controls keep their starting
    // values. Otherwise 0 selects "Keep every version" and any other number is the limit.
    if (versionControl != 0) {
        setChecked(kItMaxVersionsOn, t.sValue71 != 0 ? 1 : 0);
        setChecked(kItNoLimit, t.sValue71 != 0 ? 0 : 1);
        if (t.sValue71 != 0) {
            control(kItMaxVersionsSpin)->setValue(t.sValue71);
            setItemText(kItMaxVersions, std::to_string(t.sValue71));
        }
    }
    const DWORD classification = t.dwFlags & kItClassificationMask;
    selectByData(kItClassification, classification);
    if (classification == 1 || classification == 3)
        selectByData(kItContentClass, static_cast<DWORD>(t.lValue73));
    if (classification == 2 || ((classification == 1 || classification == 3) && t.lValue73 == 2))
        setChecked(kItContentOption, t.lValue74 == 1 ? 1 : 0);
    if (classification == 1) {
        selectByPrefix(kItStorage, fieldText(t.achText75));
        // The order counts: the manager is selected first, the refill lists its collections and
        // selects the first, and only then can the stored collection be found.
        refillCollections();
        selectByPrefix(kItCollection, fieldText(t.achText76));
    }
    // A period of 0 means that items are kept for ever, which is already checked, so the stored
    // unit is not shown.
    if (t.lValue78 != 0) {
        setChecked(kItRetentionOn, 1);
        setChecked(kItNoRetention, 0);
        selectByData(kItRetentionUnit, (t.dwFlags & kItRetentionUnitMask) >> kItRetentionUnitShift);
        control(kItRetentionSpin)->setValue(t.lValue78);
        setItemText(kItRetention, std::to_string(t.lValue78));
    }
    drawAttributes();
    setChecked(kItTypeLevel, (t.dwFlags & kItItemLevelAcl) ? 0 : 1);
    setChecked(kItItemLevel, (t.dwFlags & kItItemLevelAcl) ? 1 : 0);
    selectByPrefix(kItAcl, fieldText(t.achText80));
    setChecked(kItOwnClasses, (t.dwFlags2 & kItOwnClassesFlag) ? 1 : 0);
    showReplica(kItSource, kItTime);
}

void ItemTypeDialog::drawAttributes()
{
    plat::Control* c = control(kItAttributes);
    c->clearItems();
    // The item data is the index in the record's list. Adding or deleting an attribute can make
    // these indexes stale, which is why both end by calling this method.
    for (DWORD i = 0; i < attributeCount(); ++i)
        c->addItem(fieldText(attribute(i)->achDisplayName), i);
    updateAttributeButtons();
}

// Brings the buttons and detail fields in line with the rows chosen. Details belong to exactly one
// attribute, so with none or several chosen they are disabled and keep what they last showed.
void ItemTypeDialog::updateAttributeButtons()
{
    const bool available = !control(kItAvailable)->selectedItems().empty();
    const std::vector<int> chosen = control(kItAttributes)->selectedItems();
    const bool one = chosen.size() == 1;
    enableControl(kItAddAttribute, !one && available && mode_ != kModeView);
    for (int id : {int(kItOption), int(kItDefaultLabel), int(kItDefault), int(kItApply)})
        enableControl(id, one && mode_ != kModeView);
    // With existing_ at 3, the attributes 0 to 2 came with the type and stay, while 3 and later
    // can be removed.
    const bool removable = one && control(kItAttributes)->itemData(chosen.front()) >= existing_;
    enableControl(kItRemoveAttribute, removable && mode_ != kModeView);
    if (one) {
        const DocPropDef* a = attribute(control(kItAttributes)->itemData(chosen.front()));
        // The details are refilled from the record on each call, so what was typed counts only
        // once Apply has written it there.
        setItemText(kItDefault, fieldText(a->achText));
        setChecked(kItRequired, (a->dwFlags & kPropDefFlagBit0) ? 1 : 0);
        setChecked(kItRepresentative, (a->dwTypeWord & kPropDefTypeBit11) ? 1 : 0);
        setChecked(kItUnique, (a->dwTypeWord & kPropDefTypeBit12) ? 1 : 0);
        setChecked(kItOption, (a->dwTypeWord & kPropDefMultiValue) ? 1 : 0);
    }
}

void ItemTypeDialog::addAttributes()
{
    plat::Control* available = control(kItAvailable);
    // The names are gathered once, before anything is added, and compared with regard to case. A
    // row whose name is already present adds nothing.
    const std::vector<std::string> present = [&] {
        std::vector<std::string> names;
        for (DWORD i = 0; i < attributeCount(); ++i)
            names.push_back(fieldText(attribute(i)->achDisplayName));
        return names;
    }();
    for (int row : available->selectedItems()) {
        const std::string name = available->itemText(row);
        if (std::find(present.begin(), present.end(), name) == present.end())
            vyxdmobj_DocPropDefListAddObject(
                &type()->properties, reinterpret_cast<const DmObj*>(definitionAt(definitions_, available->itemData(row))));
        // Rows are deselected whether or not they were added, so Add is disabled again when
        // drawAttributes updates the buttons.
        available->setItemSelected(row, false);
    }
    drawAttributes();
}

void ItemTypeDialog::removeAttributes()
{
    plat::Control* c = control(kItAttributes);
    for (int row : c->selectedItems()) {
        const std::string name = c->itemText(row);
        // The attribute is looked up by name, because an earlier deletion in this loop may have
        // moved the indexes that the rows still carry.
        for (DWORD i = 0; i < attributeCount(); ++i)
            if (equalNoCase(fieldText(attribute(i)->achDisplayName), name)) {
                // Checked here again and not just through the button, so an attribute below
                // existing_ stays even if this is called with its row chosen.
                if (i >= existing_)
                    vyxdmobj_DocPropDefListDeleteObject(&type()->properties, i);
                // Leaves the search at the first match, so the loop does not go on over a list
                // that has just changed.
                break;
            }
    }
    drawAttributes();
}

// Writes the detail controls into the one chosen attribute; with none or several chosen it does
// nothing. The change stays in the record until save stores it. There is no test of existing_, so
// attributes that came with the type can be changed too.
void ItemTypeDialog::applyAttribute()
{
    const std::vector<int> chosen = control(kItAttributes)->selectedItems();
    if (chosen.size() != 1)
        return;
    DocPropDef* a = attribute(control(kItAttributes)->itemData(chosen.front()));
    putField(a->achText, itemText(kItDefault));
    a->dwFlags = (a->dwFlags & ~kPropDefFlagBit0) | (isChecked(kItRequired) == 1 ? kPropDefFlagBit0 : 0);
    // Only the three bits shown as check boxes are cleared and set again; the rest of the type
    // word is kept.
    DWORD word = a->dwTypeWord & ~(kPropDefTypeBit11 | kPropDefTypeBit12 | kPropDefMultiValue);
    if (isChecked(kItRepresentative) == 1)
        word |= kPropDefTypeBit11;
    if (isChecked(kItUnique) == 1)
        word |= kPropDefTypeBit12;
    if (isChecked(kItOption) == 1)
        word |= kPropDefMultiValue;
    a->dwTypeWord = word;
}

void ItemTypeDialog::onEvent(const plat::ControlEvent& e)
{
    using Ev = plat::ControlEvent;
    // The name filter sees each event first, and one that it takes goes no further.
    if (nameFilter_.onEvent(*control(kItName), e))
        return;
    switch (e.kind) {
    case Ev::kSelectionChanged:
        switch (e.controlId) {
        case kItTabs: showPage(); break;
        case kItClassification: applyClassification(); break;
        case kItContentClass: applyContentClass(); break;
        case kItVersionControl: applyVersionControl(); break;
        case kItStorage: refillCollections(); break;
        case kItAvailable:
            // Here Add depends on this list alone. An attribute still chosen in the other list
            // does not hold it back, as it would in updateAttributeButtons.
            enableControl(kItAddAttribute, !control(kItAvailable)->selectedItems().empty() && mode_ != kModeView);
            enableControl(kItRemoveAttribute, false);
            break;
        case kItAttributes: updateAttributeButtons(); break;
        default: break;
        }
        break;
    case Ev::kClicked:
        if (e.controlId == kItNoLimit || e.controlId == kItMaxVersionsOn)
            applyVersionControl();
        else if (e.controlId == kItNoRetention || e.controlId == kItRetentionOn)
            applyRetention();
        break;
    case Ev::kValueChanged:
        if (e.controlId == kItMaxVersionsSpin || e.controlId == kItRetentionSpin) {
            plat::Control* spin = control(e.controlId);
            // The event carries the value asked for; it is held within the spin's range before the
            // spin and the edit beside it both take it.
            const int v = std::clamp(e.item, spin->rangeLow(), spin->rangeHigh());
            spin->setValue(v);
            setItemText(e.controlId == kItMaxVersionsSpin ? kItMaxVersions : kItRetention, std::to_string(v));
        }
        break;
    case Ev::kFocusLost:
        // Typed numbers are corrected on leaving the field, not while typing: 20000 versions
        // become 9999, and 0 becomes 1. The spin takes the same value, so it goes on from there.
        if (e.controlId == kItMaxVersions || e.controlId == kItRetention) {
            plat::Control* spin = control(e.controlId == kItMaxVersions ? kItMaxVersionsSpin : kItRetentionSpin);
            const int v = std::clamp(numberOf(e.controlId), spin->rangeLow(), spin->rangeHigh());
            spin->setValue(v);
            setItemText(e.controlId, std::to_string(v));
        }
        break;
    default: break;
    }
    // Events handled above go on to the base class as well, since the cases break out of the
    // switch instead of returning.
    plat::Dialog::onEvent(e);
}

void ItemTypeDialog::onCommand(UINT id)
{
    switch (static_cast<int>(id)) {
    case kItAddAttribute: addAttributes(); return;
    case kItRemoveAttribute: removeAttributes(); return;
    case kItApply: applyAttribute(); return;
    // Save and Close are among the commands left to the base class, which was given their ids in
    // the constructor.
    default: EditorDialog::onCommand(id);
    }
}

// Gathers the controls into the record and stores it; a view has nothing to store and counts as a
// success. The attributes are already in the record by then, so they are not gathered here.
bool ItemTypeDialog::save()
{
    if (mode_ == kModeView)
        return true;
    HFItemTypeCfg& t = *type();
    // Comes before any other field is written, so a refused name leaves the rest of the record as
    // it was.
    if (!takeName(kItName))
        return false;
    putField(t.achDescription, itemText(kItDescription));
    putField(t.achText42, itemText(kItRepoDescription).substr(0, 64));
    const DWORD versionControl = selectedData(kItVersionControl, 2);
    // Clears just the bits that this dialog sets, so that other flags in the word survive. Version
    // control 2 with classification 1, retention unit 0 and access for the type then adds 0x0800 |
    // 0x2000 | 1 = 0x2801.
    DWORD flags = t.dwFlags & ~(kItVersionControlMask | kItVersioningMask | kItClassificationMask |
                                kItRetentionUnitMask | kItItemLevelAcl);
    flags |= (versionControl << kItVersionControlShift) & kItVersionControlMask;
    // The versioning bits are always stored as 2, whatever version control is chosen.
    flags |= (2u << kItVersioningShift) & kItVersioningMask;
    // With version control 0 the old limit stays in the record. Otherwise the highest limit, 9999,
    // fits a SHORT, and 0 is kept for "Keep every version".
    if (versionControl != 0)
        t.sValue71 = isChecked(kItNoLimit) == 1
                         ? 0
                         : static_cast<SHORT>(std::clamp(numberOf(kItMaxVersions), kVersionsLow, kVersionsHigh));
    const DWORD classification = selectedData(kItClassification, 0);
    flags |= classification & kItClassificationMask;
    if (classification == 1 || classification == 3)
        t.lValue73 = static_cast<LONG>(selectedData(kItContentClass, 3));
    // Uses the content class just written above, so it must follow it. Where the option does not
    // apply, the stored value is left unchanged.
    if (classification == 2 || ((classification == 1 || classification == 3) && t.lValue73 == 2))
        t.lValue74 = isChecked(kItContentOption) == 1 ? 1 : 0;
    if (classification == 1) {
        putField(t.achText75, selectedText(kItStorage));
        putField(t.achText76, selectedText(kItCollection));
    }
    // The unit is stored even when items are kept for ever; load ignores it then, because the
    // period is 0.
    flags |= (selectedData(kItRetentionUnit, 0) << kItRetentionUnitShift) & kItRetentionUnitMask;
    t.lValue78 = isChecked(kItNoRetention) == 1
                     ? 0
                     : std::clamp(numberOf(kItRetention), kRetentionLow, kRetentionHigh);
    if (isChecked(kItItemLevel) == 1)
        flags |= kItItemLevelAcl;
    t.dwFlags = flags;
    putField(t.achText80, selectedText(kItAcl));
    // The second word changes in this one bit only.
    t.dwFlags2 = (t.dwFlags2 & ~kItOwnClassesFlag) | (isChecked(kItOwnClasses) == 1 ? kItOwnClassesFlag : 0);
    const bool ok = store();
    existing_ = attributeCount();   // whatever was sent counts as the repository's now
    // Remove depends on existing_, so a chosen attribute that could be removed before the save no
    // longer can be.
    updateAttributeButtons();
    return ok;
}

// ---- The family --------------------------------------------------------------------

int runItemTypeEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner)
{
    // The record type, the dialog class and the object type constant have to belong together,
    // because the dialog casts its record back to HFItemTypeCfg.
    return runRecordEditor<HFItemTypeCfg, ItemTypeDialog>(lib, node, mode, owner, vyxDmObjTypeHFItemTypeCfg);
}

int itemTypeCommand(CfgNode**, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    // The shared command handler gets runItemTypeEditor as a callback and the node kind of this
    // family; the first parameter is not used here.
    return editorFamilyCommand(tree, node, command, kNodeItemTypes, runItemTypeEditor, true);
}

} // namespace cfgtw
