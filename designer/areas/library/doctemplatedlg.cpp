// designer/areas/library/doctemplatedlg.cpp — the document template editor:
// property values kept packed by property name, the security and folder
// action lists edited by the shared editors and shown row by row, the
// filing folder chosen through the folder selection library, and the checks
// before storing.

#include "designer/areas/library/doctemplatedlg.h"

#include "designer/areas/library/cfglbarea.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/filepath.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "interfaces/clfrexports.h"
#include "platform/asciitext.h"
#include "platform/control.h"
#include "platform/module.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstring>

namespace cfglb {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kDtTitleBase = 23600;          // New, Copy, Modify, View
constexpr UINT kDtTabTextBase = 23621;        // one per page, in page order
constexpr UINT kDtValueColumns = 23630;       // two columns
constexpr UINT kDtSecurityColumns = 23632;    // four columns
constexpr UINT kDtFolderColumns = 23636;      // two columns
constexpr UINT kDtPresetValue = 23640;
constexpr int kDtDescriptionLimit = 256;
constexpr int kDtValueLimit = 256;
constexpr int kDtBrixomValueLimit = 64;
constexpr int kDtValueCount = static_cast<int>(kDocTemplatePairCount);
constexpr int kDtActionCount = 20;
constexpr int kDtFolderKindNoText = 4;
constexpr LONG kDtFilingLibraryType = vyxLibTypeVelcorDoc;
constexpr LONG kDtSelectBinder = 219;
constexpr const char* kDtPathJoint = "-->";

const char* const kDtPageFallbacks[] = {"Property Values", "Security", "Folders", "Filing Folder", "Replication"};

// Which controls each page shows; name and description stay on every page.
struct PageControls {
    DocTemplateDialog::Page page;
    int first, last;
    std::initializer_list<int> more;
};
const PageControls kDtPageControls[] = {
    {DocTemplateDialog::kValuesPage, kDtPropertyLabel, kDtValues, {kDtAdd, kDtRemove}},
    {DocTemplateDialog::kSecurityPage, kDtSecurity, kDtSecurity, {kDtSecurityEdit}},
    {DocTemplateDialog::kFoldersPage, kDtFolders, kDtFolders, {kDtFoldersEdit}},
    {DocTemplateDialog::kFilingPage, kDtFilingLabel, kDtFilingTag, {kDtFilingChoose}},
    {DocTemplateDialog::kReplicationPage, kDtSourceLabel, kDtTime, {}},
};


const plat::DialogTemplate& docTemplateTemplate()
{
    static const plat::DialogTemplate tpl{
        kDocTemplateDialog, "Document Template",
        {
            {kDtTabs, ControlKind::kTab},
            {kDtNameLabel, ControlKind::kStatic, "Name:"},
            {kDtName, ControlKind::kEdit},
            {kDtDescriptionLabel, ControlKind::kStatic, "Description:"},
            {kDtDescription, ControlKind::kEdit},
            {kDtPropertyLabel, ControlKind::kStatic, "Property:"},
            {kDtProperty, ControlKind::kCombo},
            {kDtValueLabel, ControlKind::kStatic, "Value:"},
            {kDtValue, ControlKind::kCombo, "", st::kEditableCombo},
            {kDtValues, ControlKind::kListView, "", st::kMultiSelect},
            {kDtAdd, ControlKind::kButton, "Add"},
            {kDtRemove, ControlKind::kButton, "Remove"},
            {kDtSecurity, ControlKind::kListView},
            {kDtSecurityEdit, ControlKind::kButton, "Security Actions..."},
            {kDtFolders, ControlKind::kListView},
            {kDtFoldersEdit, ControlKind::kButton, "Folder Actions..."},
            {kDtFilingLabel, ControlKind::kStatic, "Folder:"},
            {kDtFilingPath, ControlKind::kEdit, "", st::kReadOnly},
            {kDtFilingTagLabel, ControlKind::kStatic, "Folder id:"},
            {kDtFilingTag, ControlKind::kEdit, "", st::kReadOnly},
            {kDtFilingChoose, ControlKind::kButton, "Choose..."},
            {kDtSourceLabel, ControlKind::kStatic, "Replicated from:"},
            {kDtSource, ControlKind::kEdit, "", st::kReadOnly},
            {kDtTimeLabel, ControlKind::kStatic, "Replicated on:"},
            {kDtTime, ControlKind::kEdit, "", st::kReadOnly},
            {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
            {kDtCancel, ControlKind::kButton, "Cancel"},
            {kDtApply, ControlKind::kButton, "Apply"},
        }};
    return tpl;
}

void addColumns(plat::Control* list, UINT firstText, int count, const char* fallback)
{
    for (int c = 0; c < count; ++c)
        list->addColumn(editorString(firstText + static_cast<UINT>(c), fallback));
    sizeColumnsToHeaders(list);
}

LONG securityKind(const StepEntry& e) { return static_cast<LONG>((e.dwFlags >> kCfgSecurityKindShift) & kCfgSecurityKindMask); }
LONG securityUserKind(const StepEntry& e) { return static_cast<LONG>(e.dwFlags & kCfgSecurityUserKindMask); }
LONG securityLevel(const StepEntry& e)
{
    return static_cast<LONG>((e.dwFlags >> kCfgSecurityLevelShift) & kCfgSecurityLevelMask);
}

} // namespace

DocTemplateDialog::DocTemplateDialog(ClientLib* lib, DocTemplateCfg* record, LONG mode, std::string oldName)
    : plat::Dialog(docTemplateTemplate(), vyxutil_utilGetLanguageDllHandle("QanRscs")), lib_(lib), record_(record),
      mode_(mode), oldName_(std::move(oldName))
{
}

bool DocTemplateDialog::onInitDialog()
{
    ActiveLibrary active(lib_);
    const LONG libType = lib_->session.hdr.libType;
    setTitle(editorTitle(kDtTitleBase, mode_, "Document Template"));
    vyxcfgutil_editLimitNameLengthByLibraryType(control(kDtName)->handle(), libType);
    control(kDtDescription)->setTextLimit(kDtDescriptionLimit);
    control(kDtValue)->setTextLimit(libType == vyxLibTypeBrixomDS ? kDtBrixomValueLimit : kDtValueLimit);
    properties_ = libraryProperties(lib_, handle());
    plat::Control* property = control(kDtProperty);
    for (std::size_t i = 0; i < properties_.size(); ++i)
        property->addItem(properties_[i].display, static_cast<DWORD>(i));
    property->setSelection(0);
    resetValue();
    addColumns(control(kDtValues), kDtValueColumns, 2, "Column");
    addColumns(control(kDtSecurity), kDtSecurityColumns, 4, "Column");
    addColumns(control(kDtFolders), kDtFolderColumns, 2, "Column");
    if (mode_ != kModeNew && FAILED(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(record_), lib_, handle()))) {
        endDialog(plat::IDCANCEL);
        return true;
    }
    pages_ = {kValuesPage, kSecurityPage, kFoldersPage};
    if (libType == kDtFilingLibraryType)
        pages_.push_back(kFilingPage);
    if (record_->hdr.dwFlags & kDmObjFlagStored)
        pages_.push_back(kReplicationPage);
    plat::Control* tabs = control(kDtTabs);
    for (Page p : pages_)
        tabs->addItem(editorString(kDtTabTextBase + static_cast<UINT>(p), kDtPageFallbacks[p]));
    tabs->setSelection(0);
    if (mode_ != kModeNew) {
        setItemText(kDtName, record_->hdr.achName);
        setItemText(kDtDescription, fieldText(record_->achDescription, sizeof record_->achDescription));
    }
    showValues();
    showSecurity();
    showFolders();
    setItemText(kDtFilingPath, fieldText(record_->achText, sizeof record_->achText));
    setItemText(kDtFilingTag, fieldText(record_->folder.achRepositoryId, sizeof record_->folder.achRepositoryId));
    setItemText(kDtSource, record_->cfg.achReplicatedFrom);
    setItemText(kDtTime, replicationTimeText(record_->cfg.lReplicatedTime));
    enableControl(kDtName, mode_ != kModeModify);
    showPage();
    return true;
}

void DocTemplateDialog::showPage()
{
    const int tab = control(kDtTabs)->selection();
    const Page shown = tab >= 0 && tab < static_cast<int>(pages_.size()) ? pages_[tab] : kValuesPage;
    for (const PageControls& pc : kDtPageControls) {
        const bool on = pc.page == shown;
        for (int id = pc.first; id <= pc.last; ++id)
            if (control(id))
                showControl(id, on);
        for (int id : pc.more)
            showControl(id, on);
    }
    const std::vector<int> rows = control(kDtValues)->selectedItems();
    enableControl(kDtRemove, mode_ != kModeView && rows.size() == 1);
    enableControl(kDtAdd, mode_ != kModeView && valueRows() < kDtValueCount && usedValues() < kDtValueCount);
    if (mode_ == kModeView) {
        for (int id = kDtNameLabel; id <= kDtTime; ++id)
            if (control(id) && id != kDtValues && id != kDtSecurity && id != kDtFolders)
                enableControl(id, false);
        for (int id : {kDtSecurityEdit, kDtFoldersEdit, kDtFilingChoose})
            enableControl(id, false);
    }
    enableControl(kDtApply, mode_ != kModeView);
}

int DocTemplateDialog::usedValues() const
{
    int used = 0;
    while (used < kDtValueCount && record_->pairs[used].achFirst[0])
        ++used;
    return used;
}

int DocTemplateDialog::valueRows() const { return control(kDtValues)->itemCount(); }

// A row for every value whose property the library still has; the others
// stay in the record unseen.
void DocTemplateDialog::showValues()
{
    plat::Control* list = control(kDtValues);
    list->clearItems();
    for (int i = 0; i < usedValues(); ++i) {
        const DocTemplatePair& pair = record_->pairs[i];
        const std::string display = propertyDisplayName(properties_, fieldText(pair.achFirst, sizeof pair.achFirst));
        if (display.empty())
            continue;
        const int row = list->addItem(display);
        list->setItemText(row, 1, fieldText(pair.achSecond, sizeof pair.achSecond));
    }
    widenColumnsToContents(list);
}

void DocTemplateDialog::resetValue()
{
    plat::Control* value = control(kDtValue);
    value->clearItems();
    value->addItem(editorString(kDtPresetValue, ""));
    value->setSelection(0);
}

void DocTemplateDialog::addValue()
{
    if (valueRows() >= kDtValueCount)
        return;
    const plat::Control* property = control(kDtProperty);
    const int chosen = property->selection();
    if (chosen < 0 || static_cast<std::size_t>(property->itemData(chosen)) >= properties_.size())
        return;
    const PropertyName& p = properties_[property->itemData(chosen)];
    const std::string value = itemText(kDtValue).substr(0, kDtValueLimit);
    int position = 0;
    const int used = usedValues();
    while (position < used && !plat::equalsIgnoringCase(fieldText(record_->pairs[position].achFirst,
                                                                  sizeof record_->pairs[position].achFirst),
                                                        p.name))
        ++position;
    if (position == kDtValueCount)
        return;   // every position holds a value, some of properties the library no longer has
    DocTemplatePair& pair = record_->pairs[position];
    vyxutil_utlSafeStrcpy(pair.achFirst, sizeof pair.achFirst, p.name.c_str());
    vyxutil_utlSafeStrcpy(pair.achSecond, sizeof pair.achSecond, value.c_str());
    plat::Control* list = control(kDtValues);
    int row = list->findItemText(p.display);
    if (row < 0)
        row = list->addItem(p.display);
    list->setItemText(row, 1, value);
    widenColumnsToContents(list);
    showPage();
}

void DocTemplateDialog::removeValues()
{
    plat::Control* list = control(kDtValues);
    std::vector<int> rows = list->selectedItems();
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
        const std::string display = list->itemText(row, 0);
        for (int i = 0; i < usedValues(); ++i) {
            const DocTemplatePair& pair = record_->pairs[i];
            if (propertyDisplayName(properties_, fieldText(pair.achFirst, sizeof pair.achFirst)) != display)
                continue;
            std::move(record_->pairs + i + 1, record_->pairs + kDtValueCount, record_->pairs + i);
            record_->pairs[kDtValueCount - 1] = DocTemplatePair{};
            break;
        }
        list->deleteItem(row);
    }
    showPage();
}

std::string DocTemplateDialog::userDisplayName(int userKind, const std::string& name)
{
    if (!namesRead_) {
        for (const PropertyName& u : libraryUsers(lib_, handle()))
            users_[u.name] = u.display;
        for (const PropertyName& g : libraryGroups(lib_, handle()))
            groups_[g.name] = g.display;
        namesRead_ = true;
    }
    const auto& names = userKind == 1 ? users_ : groups_;
    const auto found = names.find(name);
    return found == names.end() || found->second.empty() ? name : found->second;
}

void DocTemplateDialog::showSecurity()
{
    plat::Control* list = control(kDtSecurity);
    list->clearItems();
    const LONG libType = lib_->session.hdr.libType;
    char text[256];
    for (const StepEntry& e : record_->steps) {
        if (FAILED(vyxcfgutil_securityactionGetDisplayString(text, securityKind(e))) || !text[0])
            break;
        const int row = list->addItem(text);
        std::string name = fieldText(e.achName, sizeof e.achName);
        const LONG userKind = securityUserKind(e);
        if ((securityKind(e) == 1 || securityKind(e) == 2) && libType == vyxLibTypeHoldfastMgr &&
            (userKind == 1 || userKind == 2))
            name = userDisplayName(userKind, name);
        list->setItemText(row, 1, name);
        text[0] = '\0';
        vyxcfgutil_securityactionGetUserTypeDisplayString(text, userKind);
        list->setItemText(row, 2, text);
        text[0] = '\0';
        vyxcfgutil_securityactionGetAccessLevelDisplayString(text, securityLevel(e), libType,
                                                             vyxDmObjTypeDocTemplateCfg);
        list->setItemText(row, 3, text);
    }
    widenColumnsToContents(list);
}

void DocTemplateDialog::showFolders()
{
    plat::Control* list = control(kDtFolders);
    list->clearItems();
    char text[256];
    for (const GroupEntry& e : record_->groups) {
        const LONG kind = static_cast<LONG>(e.dwFlags & kCfgFolderActionKindMask);
        if (FAILED(vyxcfgutil_folderactionGetDisplayString(text, kind)) || !text[0])
            break;
        const int row = list->addItem(text);
        if (kind != kDtFolderKindNoText)
            list->setItemText(row, 1, fieldText(e.achText, sizeof e.achText));
    }
    widenColumnsToContents(list);
}

void DocTemplateDialog::editSecurity()
{
    static_assert(sizeof(StepEntry) == sizeof(CfgSecurityAction));
    vyxcfgutil_securityactionSet(mode_, vyxDmObjTypeDocTemplateCfg, kDtActionCount,
                                 reinterpret_cast<CfgSecurityAction*>(record_->steps), lib_, handle());
    showSecurity();
}

void DocTemplateDialog::editFolders()
{
    static_assert(sizeof(GroupEntry) == sizeof(CfgFolderAction));
    vyxcfgutil_folderactionSet(mode_, vyxDmObjTypeDocTemplateCfg, kDtActionCount,
                               reinterpret_cast<CfgFolderAction*>(record_->groups), lib_, handle());
    showFolders();
}

void DocTemplateDialog::chooseFilingFolder()
{
    const plat::ModuleHandle folders = vyxutil_fileLoadDLL("QanClFr.dll", {});
    if (!folders)
        return;
    const auto select = QAN_MODULE_FUNCTION(folders, vyxFolderCabinetBinderSelectCmd);
    if (select) {
        DmObj* object = nullptr;
        if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&object, lib_->session.hdr.libType, vyxDmObjTypeFolderLink,
                                                     nullptr))) {
            auto* link = reinterpret_cast<FolderLink*>(object);
            select(link, lib_, 1, 2, kDtSelectBinder, handle());
            if (link->lNodeCount > 0 && link->lNodeCount <= kFolderLinkMaxNodes) {
                record_->folder = link->aNodes[link->lNodeCount - 1];
                std::string path;
                for (LONG i = 0; i < link->lNodeCount; ++i) {
                    const std::string name = fieldText(link->aNodes[i].achName, sizeof link->aNodes[i].achName);
                    if (name.empty())
                        continue;
                    path += (path.empty() ? "" : kDtPathJoint) + name;
                }
                vyxutil_utlSafeStrcpy(record_->achText, sizeof record_->achText, path.c_str());
                setItemText(kDtFilingPath, fieldText(record_->achText, sizeof record_->achText));
                setItemText(kDtFilingTag, fieldText(record_->folder.achRepositoryId,
                                                    sizeof record_->folder.achRepositoryId));
            }
            vyxdmobj_ObjectAllocFree(&object);
        }
    }
    plat::unloadModule(folders);
}

void DocTemplateDialog::onEvent(const plat::ControlEvent& e)
{
    using E = plat::ControlEvent;
    if (e.kind == E::kSelectionChanged && e.controlId == kDtTabs) {
        showPage();
    } else if (e.kind == E::kSelectionChanged && e.controlId == kDtProperty) {
        resetValue();
    } else if (e.kind == E::kSelectionChanged && e.controlId == kDtValues) {
        const std::vector<int> rows = control(kDtValues)->selectedItems();
        if (rows.size() == 1) {
            plat::Control* list = control(kDtValues);
            control(kDtProperty)->setSelection(control(kDtProperty)->findItemText(list->itemText(rows[0], 0)));
            setItemText(kDtValue, list->itemText(rows[0], 1));
        }
        showPage();
    }
    plat::Dialog::onEvent(e);
}

void DocTemplateDialog::onCommand(UINT id)
{
    switch (id) {
    case kDtApply: save(); return;
    case kDtCancel: endDialog(plat::IDCANCEL); return;
    case kDtAdd: addValue(); return;
    case kDtRemove: removeValues(); return;
    case kDtSecurityEdit: editSecurity(); return;
    case kDtFoldersEdit: editFolders(); return;
    case kDtFilingChoose: chooseFilingFolder(); return;
    default: plat::Dialog::onCommand(id);
    }
}

void DocTemplateDialog::onOK()
{
    if (mode_ == kModeView || save())
        endDialog(plat::IDOK);
}

bool DocTemplateDialog::save()
{
    if (mode_ == kModeView)
        return true;
    std::string name;
    if (!nameToStore(name, itemText(kDtName), handle()))
        return false;
    vyxutil_utlSafeStrcpy(record_->hdr.achName, sizeof record_->hdr.achName, name.c_str());
    vyxutil_utlSafeStrcpy(record_->achDescription, sizeof record_->achDescription, itemText(kDtDescription).c_str());
    if (!storeEditedRecord(record_, oldName_, mode_, lib_, handle()))
        return false;
    stored_ = true;
    return true;
}

} // namespace cfglb
