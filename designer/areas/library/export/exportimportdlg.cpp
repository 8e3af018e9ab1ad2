// designer/areas/library/export/exportimportdlg.cpp — the export and import
// dialogs of a library and the object picker. The worker writes only into
// the run; the dialog copies the rows' texts and the status line into its
// controls at every step of the wait, on its own thread.

#include "designer/areas/library/export/exportimportdlg.h"

#include "designer/areas/library/cfglbarea.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/session.h"
#include "core/util/filedialog.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/com.h"
#include "platform/control.h"
#include "platform/langlib.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/winerror.h"

#include <sys/stat.h>

#include <cstdlib>

namespace cfglb {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kExportListTab = 25225;
constexpr UINT kExportColumns = 25220;   // kind, name, status
constexpr UINT kExportStop = 25240;
constexpr UINT kExportStart = 25241;
constexpr UINT kSaveAsTitle = 25245;
constexpr UINT kSaveAsFilter = 25246;
constexpr UINT kListTitle = 25247;
constexpr UINT kListFilter = 25248;
constexpr UINT kPickerHeader = 25250;
constexpr UINT kImportListTab = 25105;
constexpr UINT kImportColumns = 25130;
constexpr UINT kImportStop = 25111;
constexpr UINT kImportStart = 25112;
constexpr UINT kAllAnalysedLabel = 25115;
constexpr UINT kAllItemsLabel = 25116;
constexpr UINT kOpenTitle = 25120;
constexpr UINT kOpenFilter = 25121;
constexpr const char* kListSection = "ObjectList";

plat::ModuleHandle dialogResources() { return vyxutil_utilGetLanguageDllHandle("QanRscs"); }

std::string dialogString(UINT id, const char* fallback)
{
    std::string text;
    return plat::loadString(dialogResources(), id, text) == 0 && !text.empty() ? text : std::string(fallback);
}

bool existingFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const plat::DialogTemplate& exportTemplate()
{
    static const plat::DialogTemplate tpl{
        kExportDialog, "Export Configuration",
        {
            {kEiFileLabel, ControlKind::kStatic, "Output file:"},
            {kEiFile, ControlKind::kEdit},
            {kEiBrowse, ControlKind::kButton, "Browse..."},
            {kEiSubItems, ControlKind::kCheckBox, "Include SubItems"},
            {kEiTabs, ControlKind::kTab},
            {kEiList, ControlKind::kListView, "", st::kMultiSelect},
            {kEiAdd, ControlKind::kButton, "Add..."},
            {kEiRemove, ControlKind::kButton, "Remove"},
            {kEiSaveList, ControlKind::kButton, "Save list"},
            {kEiLoadList, ControlKind::kButton, "Load list"},
            {kEiStart, ControlKind::kButton, "Start", st::kDefaultButton},
            {kEiClose, ControlKind::kButton, "Close"},
            {kEiStatus, ControlKind::kStatic},
        }};
    return tpl;
}

const plat::DialogTemplate& importTemplate()
{
    static const plat::DialogTemplate tpl{
        kImportDialog, "Import Configuration",
        {
            {kEiFileLabel, ControlKind::kStatic, "Input file:"},
            {kEiFile, ControlKind::kEdit},
            {kEiBrowse, ControlKind::kButton, "Browse..."},
            {kEiTabs, ControlKind::kTab},
            {kEiList, ControlKind::kListView, "", st::kMultiSelect},
            {kEiSubItems, ControlKind::kCheckBox, "All items"},
            {kEiDirect, ControlKind::kCheckBox, "Import without analysing first"},
            {kEiStart, ControlKind::kButton, "Start", st::kDefaultButton},
            {kEiClose, ControlKind::kButton, "Close"},
            {kEiStatus, ControlKind::kStatic},
        }};
    return tpl;
}

const plat::DialogTemplate& pickerTemplate()
{
    static const plat::DialogTemplate tpl{kObjectPicker, "Add Objects",
                                          {
                                              {kPickKind, ControlKind::kCombo},
                                              {kPickList, ControlKind::kListView, "", st::kMultiSelect},
                                              {kPickAll, ControlKind::kButton, "Select all"},
                                              {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
                                              {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
                                          }};
    return tpl;
}

void addColumns(plat::Control* list, UINT first)
{
    list->clearColumns();
    list->addColumn(dialogString(first, "Kind"), 140);
    list->addColumn(dialogString(first + 1, "Name"), 220);
    list->addColumn(dialogString(first + 2, "Status"), 200);
}

void fillRows(plat::Control* list, const LibUtlRun& run)
{
    list->clearItems();
    for (std::size_t i = 0; i < run.items().size(); ++i) {
        const ListItem& item = run.items()[i];
        const int row = list->addItem(kindDisplayName(item.kind), static_cast<DWORD>(i));
        list->setItemText(row, 1, item.name);
        list->setItemText(row, 2, run.rowStatusText(static_cast<int>(i)));
    }
}

void copyRowTexts(plat::Dialog& dialog, const LibUtlRun& run)
{
    plat::Control* list = dialog.control(kEiList);
    const int rows = std::min(run.rowCount(), list->itemCount());
    for (int i = 0; i < rows; ++i) {
        const std::string text = run.rowStatusText(i);
        if (list->itemText(i, 2) != text)
            list->setItemText(i, 2, text);
    }
    dialog.setItemText(kEiStatus, run.statusLineText());
}

std::vector<int> selectedRows(const plat::Control* list)
{
    std::vector<int> rows;
    for (int i = 0; i < list->itemCount(); ++i)
        if (list->itemSelected(i))
            rows.push_back(i);
    return rows;
}

constexpr UINT kSetUpProperty = 25251;
constexpr UINT kStarterFile = 25252;

// A Holdfast library that is not set up yet: its library configuration
// names neither of its first two properties and the property that every set
// up library has is missing. It gets the starter file beside the modules.
std::string starterFileFor(ClientLib* lib)
{
    if (!lib || lib->session.hdr.libType != vyxLibTypeHoldfastMgr)
        return {};
    bool named = false;
    utlVyxList found{};
    if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&found, vyxDmObjTypeLibCfg, 1, 0, 0, nullptr, lib)) &&
        found.dwNumInList > 0) {
        DmObj* cfg = nullptr;
        vyxdmobj_ObjectAllocInitialize(&cfg, lib->session.hdr.libType, vyxDmObjTypeLibCfg, nullptr);
        if (cfg) {
            vyxutil_utlSafeStrcpy(cfg->hdr.achName, sizeof cfg->hdr.achName,
                                  vyxutil_utlVyxListItems<PartialObject>(found)[0].hdr.achName);
            if (SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(cfg, lib, {}, 0))) {
                const LibCfgProperties& p = reinterpret_cast<const LibCfg*>(cfg)->properties;
                named = p.achClass[0] || p.achState[0];
            }
            vyxdmobj_ObjectAllocFree(&cfg);
        }
    }
    vyxdmobj_PartialObjectListFree(&found);
    const std::string property = dialogString(kSetUpProperty, "");
    if (named || property.empty() || SUCCEEDED(vyxcfgutil_cfgFindPropertyInServer(property.c_str(), lib)))
        return {};
    const std::string file = dialogString(kStarterFile, "");
    return file.empty() ? std::string() : plat::moduleFolder() + "/" + file;
}

} // namespace

// ---- Export -------------------------------------------------------------------------------

ExportDialog::ExportDialog(ClientLib* lib) : plat::Dialog(exportTemplate(), dialogResources()), run_(lib)
{
    run_.onWait = [this] { refreshRows(); };
}

bool ExportDialog::onInitDialog()
{
    setChecked(kEiSubItems, 1);
    control(kEiTabs)->addItem(dialogString(kExportListTab, "Objects"));
    control(kEiTabs)->setSelection(0);
    addColumns(control(kEiList), kExportColumns);
    setItemText(kEiStart, dialogString(kExportStart, "Start"));
    rebuildList();
    return true;
}

void ExportDialog::rebuildList()
{
    fillRows(control(kEiList), run_);
    enableButtons();
}

void ExportDialog::refreshRows() { copyRowTexts(*this, run_); }

void ExportDialog::enableButtons()
{
    enableControl(kEiStart, running_ || (!itemText(kEiFile).empty() && !run_.items().empty()));
    for (int id : {kEiAdd, kEiRemove, kEiSaveList, kEiLoadList, kEiBrowse, kEiSubItems, kEiFile})
        enableControl(id, !running_);
}

void ExportDialog::addItems(LONG kind, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        run_.addItem(kind, name, kItemWaiting);
    rebuildList();
}

void ExportDialog::removeSelected()
{
    const std::vector<int> rows = selectedRows(control(kEiList));
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        run_.removeItem(*it);
    rebuildList();
}

bool ExportDialog::saveList(const std::string& file) const
{
    std::vector<plat::ProfileWrite> writes = {
        {kListSection, "Output File", itemText(kEiFile)},
        {kListSection, "Include SubItems", std::to_string(isChecked(kEiSubItems) == 1 ? 1 : 0)},
        {kListSection, "Next Object Number", std::to_string(run_.items().size() + 1)},
    };
    for (std::size_t i = 0; i < run_.items().size(); ++i) {
        char value[300];
        std::snprintf(value, sizeof value, "%02d,%s", static_cast<int>(run_.items()[i].kind),
                      run_.items()[i].name.c_str());
        writes.push_back({kListSection, "Object " + std::to_string(i + 1), exportFileValue(value)});
    }
    return plat::profileWriteStrings(writes, file.c_str()) == 0;
}

bool ExportDialog::loadList(const std::string& file)
{
    const plat::ProfileSection section(kListSection, file.c_str());
    run_.clearItems();
    if (const std::string* output = section.find("Output File"))
        setItemText(kEiFile, *output);
    if (const std::string* sub = section.find("Include SubItems"))
        setChecked(kEiSubItems, std::atoi(sub->c_str()) != 0 ? 1 : 0);
    const std::string* counter = section.find("Next Object Number");
    const long next = counter ? std::strtol(counter->c_str(), nullptr, 10) : 0;
    for (long i = 1; i < next && i <= static_cast<long>(section.entries().size()); ++i) {
        const std::string* value = section.find("Object " + std::to_string(i));
        if (!value)
            continue;
        const std::string text = exportFileText(*value);
        const std::size_t comma = text.find(',');
        if (comma != std::string::npos)
            run_.addItem(std::atoi(text.substr(0, comma).c_str()), text.substr(comma + 1), kItemWaiting);
    }
    rebuildList();
    return true;
}

void ExportDialog::start()
{
    if (running_) {
        run_.cancelFlag() = true;
        return;
    }
    run_.outputFile = itemText(kEiFile);
    run_.includeSubItems = isChecked(kEiSubItems) == 1;
    running_ = true;
    setItemText(kEiStart, dialogString(kExportStop, "Stop"));
    enableButtons();
    run_.start();
    running_ = false;
    setItemText(kEiStart, dialogString(kExportStart, "Start"));
    setItemText(kEiStatus, "");
    refreshRows();
    enableButtons();
}

void ExportDialog::onCommand(UINT id)
{
    switch (id) {
    case kEiStart: start(); return;
    case kEiAdd: {
        ObjectPicker picker(run_.library());
        if (picker.doModal(handle()) == plat::IDOK)
            addItems(picker.kind, picker.chosen);
        return;
    }
    case kEiRemove: removeSelected(); return;
    case kEiBrowse: {
        char path[261] = {};
        if (SUCCEEDED(vyxutil_fileFileSaveAs(path, itemText(kEiFile).c_str(),
                                             dialogString(kSaveAsFilter, "Export files (*.ini)|*.ini|").c_str(),
                                             nullptr, dialogString(kSaveAsTitle, "Export to").c_str(), handle())))
            setItemText(kEiFile, path);
        enableButtons();
        return;
    }
    case kEiSaveList: {
        char path[261] = {};
        if (SUCCEEDED(vyxutil_fileFileSaveAs(path, "", dialogString(kListFilter, "Lists (*.ini)|*.ini|").c_str(),
                                             nullptr, dialogString(kListTitle, "Export list").c_str(), handle())))
            saveList(path);
        return;
    }
    case kEiLoadList: {
        char path[261] = {};
        if (SUCCEEDED(vyxutil_fileFileOpen(path, dialogString(kListFilter, "Lists (*.ini)|*.ini|").c_str(),
                                           dialogString(kListTitle, "Export list").c_str(), 1, 1)))
            loadList(path);
        return;
    }
    case kEiClose: onCancel(); return;
    default: plat::Dialog::onCommand(id);
    }
}

void ExportDialog::onEvent(const plat::ControlEvent& event)
{
    if (event.kind == plat::ControlEvent::kTextChanged && event.controlId == kEiFile)
        enableButtons();
    plat::Dialog::onEvent(event);
}

void ExportDialog::onCancel()
{
    run_.cancelFlag() = true;
    if (!running_)
        endDialog(plat::IDCANCEL);
}

// ---- Object picker --------------------------------------------------------------------------

ObjectPicker::ObjectPicker(ClientLib* lib) : plat::Dialog(pickerTemplate(), dialogResources()), lib_(lib) {}

bool ObjectPicker::onInitDialog()
{
    kinds_ = exportableKinds(lib_ ? lib_->session.hdr.libType : 0);
    plat::Control* kindBox = control(kPickKind);
    for (LONG k : kinds_)
        kindBox->addItem(kindDisplayName(k), static_cast<DWORD>(k));
    control(kPickList)->addColumn(dialogString(kPickerHeader, "Name"), 300);
    if (!kinds_.empty()) {
        kindBox->setSelection(0);
        fillNames();
    }
    return true;
}

void ObjectPicker::fillNames()
{
    plat::Control* kindBox = control(kPickKind);
    plat::Control* list = control(kPickList);
    list->clearItems();
    if (kindBox->selection() < 0 || !lib_)
        return;
    kind = static_cast<LONG>(kindBox->itemData(kindBox->selection()));
    utlVyxList found{};
    if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&found, kind, 1, 0, 0, nullptr, lib_))) {
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
        for (DWORD i = 0; i < found.dwNumInList; ++i)
            if (entries[i].hdr.achName[0])
                list->addItem(entries[i].hdr.achName);
    }
    vyxdmobj_PartialObjectListFree(&found);
}

void ObjectPicker::onEvent(const plat::ControlEvent& event)
{
    if (event.kind == plat::ControlEvent::kSelectionChanged && event.controlId == kPickKind)
        fillNames();
    plat::Dialog::onEvent(event);
}

void ObjectPicker::onCommand(UINT id)
{
    if (id == kPickAll) {
        plat::Control* list = control(kPickList);
        for (int i = 0; i < list->itemCount(); ++i)
            list->setItemSelected(i, true);
        return;
    }
    plat::Dialog::onCommand(id);
}

void ObjectPicker::onOK()
{
    const plat::Control* list = control(kPickList);
    chosen.clear();
    for (int row : selectedRows(list))
        chosen.push_back(list->itemText(row, 0));
    endDialog(plat::IDOK);
}

// ---- Import -----------------------------------------------------------------------------------

ImportDialog::ImportDialog(ClientLib* lib) : plat::Dialog(importTemplate(), dialogResources()), run_(lib)
{
    run_.onWait = [this] { refreshRows(); };
}

bool ImportDialog::onInitDialog()
{
    setChecked(kEiSubItems, 1);
    setChecked(kEiDirect, 1);
    control(kEiTabs)->addItem(dialogString(kImportListTab, "Objects"));
    control(kEiTabs)->setSelection(0);
    addColumns(control(kEiList), kImportColumns);
    setItemText(kEiStart, dialogString(kImportStart, "Start"));
    if (run_.inputFile.empty())
        run_.inputFile = starterFileFor(run_.library());
    if (!run_.inputFile.empty())
        setItemText(kEiFile, run_.inputFile);
    rebuildList();
    return true;
}

void ImportDialog::setInputFile(const std::string& file)
{
    run_.inputFile = file;
    run_.clearItems();
    run_.stage = 0;
    setItemText(kEiFile, file);
    setChecked(kEiSubItems, 1);
    setChecked(kEiDirect, 0);
    rebuildList();
}

void ImportDialog::rebuildList()
{
    fillRows(control(kEiList), run_);
    setItemText(kEiSubItems, dialogString(run_.stage == 2 ? kAllAnalysedLabel : kAllItemsLabel, "All items"));
    enableButtons();
}

void ImportDialog::refreshRows() { copyRowTexts(*this, run_); }

void ImportDialog::enableButtons()
{
    bool allImported = !run_.items().empty();
    for (const ListItem& item : run_.items())
        allImported = allImported && item.status == kItemImported;
    enableControl(kEiStart, running_ || (!itemText(kEiFile).empty() && !allImported));
    const bool read = run_.stage >= 1;
    enableControl(kEiSubItems, read && !running_);
    enableControl(kEiDirect, read && !running_);
    enableControl(kEiBrowse, !running_);
    enableControl(kEiFile, !running_);
}

void ImportDialog::start()
{
    if (running_) {
        run_.cancelFlag() = true;
        return;
    }
    run_.inputFile = itemText(kEiFile);
    if (!existingFile(run_.inputFile))
        return;
    run_.allItems = isChecked(kEiSubItems) == 1;
    run_.directImport = isChecked(kEiDirect) == 1;
    run_.selectedRows = selectedRows(control(kEiList));
    running_ = true;
    setItemText(kEiStart, dialogString(kImportStop, "Stop"));
    enableButtons();
    run_.start();
    running_ = false;
    setItemText(kEiStart, dialogString(kImportStart, "Start"));
    setItemText(kEiStatus, "");
    rebuildList();
}

void ImportDialog::onCommand(UINT id)
{
    switch (id) {
    case kEiStart: start(); return;
    case kEiBrowse: {
        char path[261] = {};
        if (SUCCEEDED(vyxutil_fileFileOpen(path, dialogString(kOpenFilter, "Export files (*.ini)|*.ini|").c_str(),
                                           dialogString(kOpenTitle, "Import from").c_str(), 1, 1)))
            setInputFile(path);
        return;
    }
    case kEiClose: onCancel(); return;
    default: plat::Dialog::onCommand(id);
    }
}

void ImportDialog::onEvent(const plat::ControlEvent& event)
{
    if (event.kind == plat::ControlEvent::kTextChanged && event.controlId == kEiFile)
        enableButtons();
    plat::Dialog::onEvent(event);
}

void ImportDialog::onCancel()
{
    run_.cancelFlag() = true;
    if (!running_)
        endDialog(plat::IDCANCEL);
}

// ---- The library node's commands ----------------------------------------------------------------

int runExportDialog(ClientLib* lib, plat::HWND owner)
{
    if (!lib)
        return 0;
    ExportDialog dialog(lib);
    dialog.doModal(owner);
    return 0;
}

int runImportDialog(ClientLib* lib, plat::HWND owner)
{
    if (!lib || FAILED(plat::CoInitializeEx(nullptr, 2)))
        return 0;
    {
        ImportDialog dialog(lib);
        dialog.doModal(owner);
    }
    plat::CoUninitialize();
    return 0;
}

} // namespace cfglb
