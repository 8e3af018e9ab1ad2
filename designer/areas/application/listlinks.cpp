// designer/areas/application/listlinks.cpp — the list-link editor.

#include "designer/areas/application/cfgtwarea.h"
#include "designer/areas/application/listlinkdlg.h"

#include "core/objects/session/session.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kLinkDefinitionPage = 23955;
constexpr UINT kLinkReplicationPage = 23956;
constexpr LONG kCfgCmdExpandList = 21;
constexpr DWORD kValueListKindMask = 0xFu;

const plat::DialogTemplate& listLinkTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kListLinkDialog, "List Link");
        add.head(kLlTabs, kLlNameLabel, kLlName, kLlDescriptionLabel, kLlDescription);
        add(24030, ControlKind::kStatic, "Property:");
        add(kLlProperty, ControlKind::kCombo);
        add(24032, ControlKind::kStatic, "Value list:");
        add(kLlValueList, ControlKind::kCombo);
        add(24034, ControlKind::kStatic, "Default value:");
        add(kLlDefault, ControlKind::kCombo, "", st::kEditableCombo);
        add(kLlIndependent, ControlKind::kRadio, "The same list for every document", st::kGroup);
        add(kLlDependent, ControlKind::kRadio, "The list depends on a parent property");
        add(kLlParent, ControlKind::kCombo);
        add(24040, ControlKind::kStatic, "Parent value:");
        add(kLlParentValue, ControlKind::kEdit);
        add(kLlTable, ControlKind::kListView, "", st::kMultiSelect);
        add(kLlAddMapping, ControlKind::kButton, "Set");
        add(kLlRemoveMapping, ControlKind::kButton, "Remove");
        add(kLlUp, ControlKind::kButton, "Up");
        add(kLlDown, ControlKind::kButton, "Down");
        add.tail(24050, kLlClose, kLlSave);
        return add.done();
    }();
    return tpl;
}


} // namespace

ListLinkDialog::ListLinkDialog(ClientLib* lib, CvlLinkCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(listLinkTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kLlSave,
                   kLlClose)
{
}

bool ListLinkDialog::onInitDialog()
{
    const bool activated = activateLibrary();
    const UINT title = mode_ == kModeCopy ? 23951 : mode_ == kModeEdit ? 23952 : mode_ == kModeView ? 23953 : 23950;
    setTitle(areaString(title));
    enableControl(kLlName, mode_ != kModeEdit);
    properties_ = propertyNames();
    for (const std::string& name : configurationNames(lib_, vyxDmObjTypeCvlListCfg, fieldText(link()->hdr.achName2))) {
        if (name.empty())
            break;
        control(kLlValueList)->addItem(name);
    }
    control(kLlValueList)->setSelection(control(kLlValueList)->itemCount() > 0 ? 0 : -1);
    loadValues();
    setChecked(kLlIndependent, 1);
    plat::Control* table = control(kLlTable);
    for (UINT header : {23960u, 23961u, 23962u})
        table->addColumn(areaString(header), 0);
    widenColumns(table);
    for (std::size_t i = 0; i < properties_.size(); ++i)
        control(kLlProperty)->addItem(fieldText(properties_[i].achDisplayName), static_cast<DWORD>(i));
    control(kLlProperty)->setSelection(properties_.empty() ? -1 : 0);
    fillParents();
    control(kLlName)->setTextLimit(64);
    control(kLlDescription)->setTextLimit(kDescriptionLimit);
    control(kLlTabs)->addItem(areaString(kLinkDefinitionPage), kLinkDefinitionPage);
    control(kLlTabs)->setSelection(0);

    bool readOk = true;
    if (mode_ != kModeNew)
        readOk = SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfg(record_, lib_, handle()));
    if (readOk && mode_ != kModeNew) {
        load();
        if (link()->hdr.dwFlags & kDmObjFlagStored)
            control(kLlTabs)->addItem(areaString(kLinkReplicationPage), kLinkReplicationPage);
    }
    releaseLibrary(activated);
    if (!readOk) {
        endDialog(plat::IDCANCEL);
        return true;
    }
    applyEnabling();
    showPage();
    return true;
}

void ListLinkDialog::load()
{
    const CvlLinkCfg& l = *link();
    setItemText(kLlName, fieldText(l.hdr.achName));
    setItemText(kLlDescription, fieldText(l.achDescription));
    const std::string property = fieldText(l.achText1);
    for (std::size_t i = 0; i < properties_.size(); ++i)
        if (equalNoCase(fieldText(properties_[i].achName), property)) {
            control(kLlProperty)->setSelection(static_cast<int>(i));
            break;
        }
    fillParents();
    const DWORD count = vyxutil_utlVyxListHeldCount(&l.links, sizeof(CvlLinkEntry));
    const auto* stored = static_cast<const CvlLinkEntry*>(l.links.pArray.get());
    table_.assign(stored, stored + (stored ? count : 0));
    const std::string parent = fieldText(l.achText3);
    if (!parent.empty()) {
        plat::Control* parents = control(kLlParent);
        for (int i = 0; i < parents->itemCount(); ++i)
            if (equalNoCase(fieldText(properties_[parents->itemData(i)].achName), parent)) {
                parents->setSelection(i);
                break;
            }
        setChecked(kLlDependent, 1);
        setChecked(kLlIndependent, 0);
    } else {
        setChecked(kLlIndependent, 1);
        setChecked(kLlDependent, 0);
        selectByPrefix(kLlValueList, fieldText(l.achName));
        loadValues();
        selectByPrefix(kLlDefault, fieldText(l.achText2));
    }
    drawTable(-1);
    showReplica(kLlSource, kLlTime);
}

void ListLinkDialog::showPage()
{
    showRange(24030, 24054, false);
    if (equalNoCase(selectedTab(kLlTabs), areaString(kLinkReplicationPage)))
        showRange(24050, 24054, true);
    else
        showRange(24030, 24047, true);
    if (mode_ == kModeView)
        disableRange(24022, 24054, {kLlClose, kLlTable});
}

void ListLinkDialog::applyEnabling()
{
    const bool dependent = isChecked(kLlDependent) == 1;
    for (int id = kLlParent; id <= kLlDown; ++id)
        if (control(id))
            enableControl(id, dependent);
    const bool selected = !control(kLlTable)->selectedItems().empty();
    for (int id : {kLlRemoveMapping, kLlUp, kLlDown})
        enableControl(id, dependent && selected);
    if (mode_ == kModeView)
        disableRange(24022, 24054, {kLlClose, kLlTable});
}

void ListLinkDialog::fillParents()
{
    plat::Control* parents = control(kLlParent);
    parents->clearItems();
    const std::string chosen = selectedText(kLlProperty);
    for (std::size_t i = 0; i < properties_.size(); ++i) {
        const std::string display = fieldText(properties_[i].achDisplayName);
        if (!equalNoCase(display, chosen))
            parents->addItem(display, static_cast<DWORD>(i));
    }
    parents->setSelection(parents->itemCount() > 0 ? 0 : -1);
}

void ListLinkDialog::loadValues()
{
    const std::string name = selectedText(kLlValueList);
    if (loadedOnce_ && equalNoCase(name, loadedList_))
        return;
    loadedOnce_ = true;
    loadedList_ = name;
    plat::Control* values = control(kLlDefault);
    values->clearItems();
    values->setSelection(-1);
    if (name.empty())
        return;
    DmObj* object = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, lib_->session.hdr.libType, vyxDmObjTypeCvlListCfg, nullptr)))
        return;
    std::unique_ptr<DmObj, ObjectAllocFree> owned(object);
    putField(object->hdr.achName, name);
    ++listReads_;
    if (FAILED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(object, lib_, {}, 0)))
        return;
    auto* list = reinterpret_cast<CvlListCfg*>(object);
    if ((list->dwFlags & kValueListKindMask) != 0 && !runConfigurationCommand(object, kCfgCmdExpandList, lib_, {}))
        return;
    const DWORD n = vyxutil_utlVyxListHeldCount(&list->values, sizeof(plat::Slot<char>));
    const auto* texts = static_cast<const plat::Slot<char>*>(list->values.pArray.get());
    for (DWORD i = 0; texts && i < n; ++i)
        if (const char* v = texts[i].get(); v && *v)
            values->addItem(v);
}

void ListLinkDialog::drawTable(int selected)
{
    plat::Control* table = control(kLlTable);
    table->clearItems();
    for (const CvlLinkEntry& e : table_) {
        const int row = table->addItem(fieldText(e.achText1));
        table->setItemText(row, 1, fieldText(e.achName));
        table->setItemText(row, 2, fieldText(e.achText2));
    }
    if (selected >= 0 && selected < table->itemCount())
        table->setItemSelected(selected, true);
    widenColumns(table);
    applyEnabling();
}

void ListLinkDialog::addMapping()
{
    const std::string list = selectedText(kLlValueList);
    const std::string parentValue = itemText(kLlParentValue);
    if (list.empty() || parentValue.empty())
        return;
    CvlLinkEntry entry{};
    putField(entry.achText1, parentValue);
    putField(entry.achName, list);
    putField(entry.achText2, itemText(kLlDefault));
    for (CvlLinkEntry& e : table_)
        if (equalNoCase(fieldText(e.achText1), parentValue)) {
            e = entry;   // the row of that parent value changes in place
            drawTable(-1);
            return;
        }
    table_.push_back(entry);
    drawTable(-1);
}

void ListLinkDialog::removeMappings()
{
    std::vector<int> rows = control(kLlTable)->selectedItems();
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows)
        if (row >= 0 && row < static_cast<int>(table_.size()))
            table_.erase(table_.begin() + row);
    drawTable(-1);
}

void ListLinkDialog::moveMapping(int step)
{
    const std::vector<int> rows = control(kLlTable)->selectedItems();
    if (rows.empty())
        return;
    const int from = rows.front();
    const int to = from + step;
    if (to < 0 || to >= static_cast<int>(table_.size()))
        return;
    std::swap(table_[static_cast<std::size_t>(from)], table_[static_cast<std::size_t>(to)]);
    drawTable(to);
}

void ListLinkDialog::showMapping(int row)
{
    if (row < 0 || row >= static_cast<int>(table_.size()))
        return;
    const CvlLinkEntry& e = table_[static_cast<std::size_t>(row)];
    setItemText(kLlParentValue, fieldText(e.achText1));
    selectByPrefix(kLlValueList, fieldText(e.achName));
    loadValues();
    selectByPrefix(kLlDefault, fieldText(e.achText2));
}

void ListLinkDialog::onEvent(const plat::ControlEvent& e)
{
    using Ev = plat::ControlEvent;
    if (e.kind == Ev::kSelectionChanged) {
        switch (e.controlId) {
        case kLlTabs: showPage(); break;
        case kLlProperty: fillParents(); break;
        case kLlValueList: loadValues(); break;
        case kLlTable:
            if (e.on)
                showMapping(e.item);
            applyEnabling();
            break;
        default: break;
        }
    } else if (e.kind == Ev::kClicked && (e.controlId == kLlIndependent || e.controlId == kLlDependent)) {
        applyEnabling();
    }
    plat::Dialog::onEvent(e);
}

void ListLinkDialog::onCommand(UINT id)
{
    switch (static_cast<int>(id)) {
    case kLlAddMapping: addMapping(); return;
    case kLlRemoveMapping: removeMappings(); return;
    case kLlUp: moveMapping(-1); return;
    case kLlDown: moveMapping(1); return;
    default: EditorDialog::onCommand(id);
    }
}

bool ListLinkDialog::save()
{
    if (mode_ == kModeView)
        return true;
    CvlLinkCfg& l = *link();
    if (!takeName(kLlName))
        return false;
    putField(l.achDescription, itemText(kLlDescription));
    const plat::Control* property = control(kLlProperty);
    if (property->selection() >= 0)
        putField(l.achText1, fieldText(properties_[property->itemData(property->selection())].achName));
    putField(l.achText3, "");
    const plat::Control* parent = control(kLlParent);
    if (isChecked(kLlIndependent) != 1 && parent->selection() >= 0)
        putField(l.achText3, fieldText(properties_[parent->itemData(parent->selection())].achName));
    if (control(kLlValueList)->selection() >= 0)
        putField(l.achName, selectedText(kLlValueList));
    if (!itemText(kLlDefault).empty())
        putField(l.achText2, itemText(kLlDefault));
    // The table is kept whichever way the link goes.
    vyxutil_utlVyxListFree(&l.links, nullptr, sizeof(CvlLinkEntry));
    for (const CvlLinkEntry& e : table_)
        vyxutil_utlVyxListAdd(&l.links, &e, sizeof e);
    return store();
}

int runListLinkEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner)
{
    return runRecordEditor<CvlLinkCfg, ListLinkDialog>(lib, node, mode, owner, vyxDmObjTypeCvlLinkCfg);
}

} // namespace cfgtw
