// designer/areas/library/plugindlgs.cpp — the plug-in editor (the type,
// the version, the menu action's address or command, the file set) and the
// file dialog with its checks.

#include "designer/areas/library/plugindlgs.h"

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/editorsupport.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/session.h"
#include "core/util/filedialog.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/asciitext.h"
#include "platform/control.h"
#include "platform/messagebox.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstdlib>

namespace cfglb {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kPgTitleBase = 26300;
constexpr UINT kPgTypeTextBase = 26304;     // three types
constexpr UINT kPgTabSettings = 26321;
constexpr UINT kPgTabReplication = 26322;
constexpr UINT kPgColumnBase = 26330;       // file, server folder, local folder
constexpr UINT kPgStringBadVersion = 40901;
constexpr UINT kPfFilter = 26340;
constexpr UINT kPfServerTitle = 26342;
constexpr UINT kPfLocalTitle = 26343;
constexpr UINT kPfErrorCaption = 2050;
constexpr UINT kPfMsgNoFile = 0x4E0B;
constexpr UINT kPfMsgNoServerFolder = 0x4E0C;
constexpr UINT kPfMsgNoLocalFolder = 0x4E0D;
constexpr int kPgVersionLow = 1;
constexpr int kPgVersionHigh = 1000;
constexpr int kPgTypeMenu = 1;
constexpr int kPgTypeCount = 3;
constexpr DWORD kPgTypeMask = 0xFu;
constexpr DWORD kPgMenuMask = 0x7u;
constexpr int kPgTextLimit = 260;
constexpr int kPgShortLimit = 64;
constexpr int kPgDescriptionLimit = 256;

const plat::DialogTemplate& pluginTemplate()
{
    static const plat::DialogTemplate tpl{
        kPluginDialog, "Plug-in",
        {
            {kPgNameLabel, ControlKind::kStatic, "Name:"},
            {kPgName, ControlKind::kEdit},
            {kPgDescriptionLabel, ControlKind::kStatic, "Description:"},
            {kPgDescription, ControlKind::kEdit},
            {kPgTypeLabel, ControlKind::kStatic, "Type:"},
            {kPgType, ControlKind::kCombo},
            {kPgVersionLabel, ControlKind::kStatic, "Version:"},
            {kPgVersion, ControlKind::kEdit},
            {kPgVersionSpin, ControlKind::kSpin},
            {kPgTabs, ControlKind::kTab},
            {kPgFileListOption, ControlKind::kRadio, "Files", st::kGroup},
            {kPgUrlOption, ControlKind::kRadio, "Address"},
            {kPgCommandOption, ControlKind::kRadio, "Command"},
            {kPgUrlLabel, ControlKind::kStatic, "Address:"},
            {kPgUrl, ControlKind::kEdit},
            {kPgUrlTextLabel, ControlKind::kStatic, "Second text:"},
            {kPgUrlText, ControlKind::kEdit},
            {kPgUrlArgumentsLabel, ControlKind::kStatic, "Arguments:"},
            {kPgUrlArguments, ControlKind::kEdit},
            {kPgCommandLabel, ControlKind::kStatic, "Command:"},
            {kPgCommand, ControlKind::kEdit},
            {kPgCommandTextLabel, ControlKind::kStatic, "Second text:"},
            {kPgCommandText, ControlKind::kEdit},
            {kPgCommandArgumentsLabel, ControlKind::kStatic, "Arguments:"},
            {kPgCommandArguments, ControlKind::kEdit},
            {kPgFilesLabel, ControlKind::kStatic, "Files:"},
            {kPgFiles, ControlKind::kListView, "", st::kMultiSelect},
            {kPgAdd, ControlKind::kButton, "Add..."},
            {kPgRemove, ControlKind::kButton, "Remove"},
            {kPgSourceLabel, ControlKind::kStatic, "Replicated from:"},
            {kPgSource, ControlKind::kEdit, "", st::kReadOnly},
            {kPgTimeLabel, ControlKind::kStatic, "Replicated on:"},
            {kPgTime, ControlKind::kEdit, "", st::kReadOnly},
            {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
            {kPgApply, ControlKind::kButton, "Apply"},
            {kPgClose, ControlKind::kButton, "Close"},
        }};
    return tpl;
}

const plat::DialogTemplate& pluginFileTemplate()
{
    static const plat::DialogTemplate tpl{
        kPluginFileDialog, "Plug-in File",
        {
            {kPfFileLabel, ControlKind::kStatic, "File:"},
            {kPfFile, ControlKind::kEdit},
            {kPfFileBrowse, ControlKind::kButton, "Browse..."},
            {kPfDownload, ControlKind::kCheckBox, "Download"},
            {kPfServerLabel, ControlKind::kStatic, "Server folder:"},
            {kPfServer, ControlKind::kEdit},
            {kPfServerBrowse, ControlKind::kButton, "Browse..."},
            {kPfLocalLabel, ControlKind::kStatic, "Local folder:"},
            {kPfLocal, ControlKind::kEdit},
            {kPfLocalBrowse, ControlKind::kButton, "Browse..."},
            {kPfExecute, ControlKind::kCheckBox, "Execute"},
            {kPfProgram, ControlKind::kRadio, "Program", st::kGroup},
            {kPfLibrary, ControlKind::kRadio, "Library"},
            {kPfNoWait, ControlKind::kCheckBox, "Do not wait"},
            {kPfArgumentsLabel, ControlKind::kStatic, "Arguments:"},
            {kPfArguments, ControlKind::kEdit},
            {kPfFunctionLabel, ControlKind::kStatic, "Function:"},
            {kPfFunction, ControlKind::kEdit},
            {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
            {kPfApply, ControlKind::kButton, "Apply"},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

void refuse(plat::HWND window, UINT message)
{
    vyxdmmsg_dialogsDisplayMsg(window, vyxutil_utilGetLanguageDllHandle("QanMsgs"), plat::MB_ICONERROR,
                               kPfErrorCaption, message);
}

} // namespace

// ---- One file --------------------------------------------------------------------------------

PluginFileDialog::PluginFileDialog(const PluginFileEntry& entry)
    : plat::Dialog(pluginFileTemplate(), vyxutil_utilGetLanguageDllHandle("QanRscs")), entry_(entry)
{
}

bool PluginFileDialog::onInitDialog()
{
    for (int id : {kPfFile, kPfServer, kPfLocal})
        control(id)->setTextLimit(kPgTextLimit);
    for (int id : {kPfArguments, kPfFunction})
        control(id)->setTextLimit(kPgShortLimit);
    setItemText(kPfFile, fieldText(entry_.achText1, sizeof entry_.achText1));
    const DWORD flags = entry_.dwFlags;
    setChecked(kPfDownload, (flags & kPluginFileDownload) ? 1 : 0);
    if (flags & kPluginFileDownload) {
        setItemText(kPfServer, fieldText(entry_.achText2, sizeof entry_.achText2));
        setItemText(kPfLocal, fieldText(entry_.achText3, sizeof entry_.achText3));
    }
    setChecked(kPfExecute, (flags & kPluginFileExecute) ? 1 : 0);
    const bool program = ((flags & kPluginFileExecuteMask) >> kPluginFileExecuteShift) == 1;
    setChecked(kPfProgram, program ? 1 : 0);
    setChecked(kPfLibrary, program ? 0 : 1);
    if (flags & kPluginFileExecute) {
        if (program) {
            setChecked(kPfNoWait, (flags & kPluginFileNoWait) ? 1 : 0);
            setItemText(kPfArguments, fieldText(entry_.achName1, sizeof entry_.achName1));
        } else {
            setItemText(kPfFunction, fieldText(entry_.achName2, sizeof entry_.achName2));
        }
    }
    enableFields();
    return true;
}

void PluginFileDialog::enableFields()
{
    const bool download = isChecked(kPfDownload) == 1;
    for (int id : {kPfServerLabel, kPfServer, kPfServerBrowse, kPfLocalLabel, kPfLocal, kPfLocalBrowse})
        enableControl(id, download);
    const bool execute = isChecked(kPfExecute) == 1;
    const bool library = isChecked(kPfLibrary) == 1;
    enableControl(kPfProgram, execute);
    enableControl(kPfLibrary, execute);
    for (int id : {kPfNoWait, kPfArgumentsLabel, kPfArguments})
        enableControl(id, execute && !library);
    for (int id : {kPfFunctionLabel, kPfFunction})
        enableControl(id, execute && library);
}

void PluginFileDialog::browseFile()
{
    char path[261] = {};
    vyxutil_utlSafeStrcpy(path, sizeof path, itemText(kPfFile).c_str());
    const std::string filter = editorString(kPfFilter, "All files (*.*)|*.*|");
    if (SUCCEEDED(vyxutil_fileFileOpen(path, filter.c_str(), nullptr, 1, 1)))
        setItemText(kPfFile, path);
}

void PluginFileDialog::browseFolder(int edit, UINT titleId)
{
    char path[261] = {};
    vyxutil_utlSafeStrcpy(path, sizeof path, itemText(edit).c_str());
    if (SUCCEEDED(vyxdmmsg_dialogsPickDirectory(path, handle(), vyxutil_utilGetLanguageDllHandle("QanRscs"), titleId)))
        setItemText(edit, path);
}

void PluginFileDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kClicked &&
        (e.controlId == kPfDownload || e.controlId == kPfExecute || e.controlId == kPfProgram ||
         e.controlId == kPfLibrary))
        enableFields();
    plat::Dialog::onEvent(e);
}

void PluginFileDialog::onCommand(UINT id)
{
    switch (id) {
    case kPfApply: save(); return;
    case kPfFileBrowse: browseFile(); return;
    case kPfServerBrowse: browseFolder(kPfServer, kPfServerTitle); return;
    case kPfLocalBrowse: browseFolder(kPfLocal, kPfLocalTitle); return;
    default: plat::Dialog::onCommand(id);
    }
}

void PluginFileDialog::onOK()
{
    if (save())
        endDialog(plat::IDOK);
}

bool PluginFileDialog::save()
{
    PluginFileEntry e{};
    const std::string file = itemText(kPfFile).substr(0, kPgTextLimit);
    if (file.empty()) {
        refuse(handle(), kPfMsgNoFile);
        return false;
    }
    vyxutil_utlSafeStrcpy(e.achText1, sizeof e.achText1, file.c_str());
    if (isChecked(kPfDownload) == 1) {
        e.dwFlags |= kPluginFileDownload;
        const std::string server = itemText(kPfServer).substr(0, kPgTextLimit);
        const std::string local = itemText(kPfLocal).substr(0, kPgTextLimit);
        if (server.empty()) {
            refuse(handle(), kPfMsgNoServerFolder);
            return false;
        }
        if (local.empty()) {
            refuse(handle(), kPfMsgNoLocalFolder);
            return false;
        }
        vyxutil_utlSafeStrcpy(e.achText2, sizeof e.achText2, server.c_str());
        vyxutil_utlSafeStrcpy(e.achText3, sizeof e.achText3, local.c_str());
    }
    if (isChecked(kPfExecute) == 1) {
        e.dwFlags |= kPluginFileExecute;
        if (isChecked(kPfProgram) == 1) {
            e.dwFlags |= 1u << kPluginFileExecuteShift;
            if (isChecked(kPfNoWait) == 1)
                e.dwFlags |= kPluginFileNoWait;
            vyxutil_utlSafeStrcpy(e.achName1, sizeof e.achName1, itemText(kPfArguments).c_str());
        } else {
            vyxutil_utlSafeStrcpy(e.achName2, sizeof e.achName2, itemText(kPfFunction).c_str());
        }
    }
    entry_ = e;
    return true;
}

// ---- The plug-in -----------------------------------------------------------------------------

PluginDialog::PluginDialog(ClientLib* lib, PluginCfg* record, LONG mode, std::string oldName)
    : plat::Dialog(pluginTemplate(), vyxutil_utilGetLanguageDllHandle("QanRscs")), lib_(lib), record_(record),
      mode_(mode), oldName_(std::move(oldName))
{
}

DWORD PluginDialog::fileCount() const { return vyxutil_utlVyxListHeldCount(&record_->files, sizeof(PluginFileEntry)); }

PluginFileEntry* PluginDialog::fileAt(DWORD index) const
{
    return static_cast<PluginFileEntry*>(vyxutil_utlVyxListItem(&record_->files, index, sizeof(PluginFileEntry)));
}

int PluginDialog::chosenType() const
{
    const plat::Control* type = control(kPgType);
    return type->selection() >= 0 ? static_cast<int>(type->itemData(type->selection())) : kPgTypeMenu;
}

int PluginDialog::menuOption() const
{
    if (isChecked(kPgUrlOption) == 1)
        return 1;
    return isChecked(kPgCommandOption) == 1 ? 2 : 0;
}

bool PluginDialog::onInitDialog()
{
    ActiveLibrary active(lib_);
    setTitle(editorTitle(kPgTitleBase, mode_, "Plug-in"));
    vyxcfgutil_editLimitNameLengthByLibraryType(control(kPgName)->handle(), lib_->session.hdr.libType);
    control(kPgDescription)->setTextLimit(kPgDescriptionLimit);
    for (int id : {kPgUrl, kPgUrlText, kPgCommand, kPgCommandText})
        control(id)->setTextLimit(kPgTextLimit);
    for (int id : {kPgUrlArguments, kPgCommandArguments})
        control(id)->setTextLimit(kPgShortLimit);
    setItemText(kPgUrlArgumentsLabel, editorString(26307, "Arguments:"));
    setItemText(kPgCommandArgumentsLabel, editorString(26308, "Arguments:"));
    control(kPgVersionSpin)->setRange(kPgVersionLow, kPgVersionHigh);
    for (DWORD t = 1; t <= kPgTypeCount; ++t)
        control(kPgType)->addItem(editorString(kPgTypeTextBase + t - 1, "Type"), t);
    control(kPgType)->setSelection(0);
    plat::Control* files = control(kPgFiles);
    for (UINT c = 0; c < 3; ++c)
        files->addColumn(editorString(kPgColumnBase + c, "Column"));
    sizeColumnsToHeaders(files);
    setChecked(kPgFileListOption, 1);
    record_->hdr.libType = lib_->session.hdr.libType;
    if (mode_ != kModeNew && FAILED(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(record_), lib_, handle()))) {
        endDialog(plat::IDCANCEL);
        return true;
    }
    plat::Control* tabs = control(kPgTabs);
    tabs->addItem(editorString(kPgTabSettings, "Settings"));
    if (record_->hdr.dwFlags & kDmObjFlagStored)
        tabs->addItem(editorString(kPgTabReplication, "Replication"));
    tabs->setSelection(0);
    const DWORD version = record_->dwValue;
    const int shown = version < kPgVersionLow || version > kPgVersionHigh ? kPgVersionLow : static_cast<int>(version);
    control(kPgVersionSpin)->setValue(shown);
    setItemText(kPgVersion, std::to_string(shown));
    if (mode_ != kModeNew) {
        setItemText(kPgName, record_->hdr.achName);
        setItemText(kPgDescription, fieldText(record_->achDescription, sizeof record_->achDescription));
        const int type = static_cast<int>(record_->dwFlags & kPgTypeMask);
        control(kPgType)->setSelection(control(kPgType)->findItemData(static_cast<DWORD>(type)));
        if (type == kPgTypeMenu) {
            const int option = static_cast<int>(record_->dwSubFlags & kPgMenuMask);
            setChecked(kPgFileListOption, option == 0 ? 1 : 0);
            setChecked(kPgUrlOption, option == 1 ? 1 : 0);
            setChecked(kPgCommandOption, option == 2 ? 1 : 0);
            const int target = option == 2 ? kPgCommand : kPgUrl;
            if (option == 1 || option == 2) {
                setItemText(target, fieldText(record_->achText1, sizeof record_->achText1));
                setItemText(target + 2, fieldText(record_->achText2, sizeof record_->achText2));
                setItemText(target + 4, fieldText(record_->achName, sizeof record_->achName));
            }
        }
        setItemText(kPgSource, record_->cfg.achReplicatedFrom);
        setItemText(kPgTime, replicationTimeText(record_->cfg.lReplicatedTime));
    }
    showFiles();
    enableControl(kPgName, mode_ != kModeModify);
    showPage();
    return true;
}

void PluginDialog::showFiles()
{
    plat::Control* list = control(kPgFiles);
    list->clearItems();
    for (DWORD i = 0; i < fileCount(); ++i) {
        const PluginFileEntry* e = fileAt(i);
        const int row = list->addItem(fieldText(e->achText1, sizeof e->achText1));
        if (e->dwFlags & kPluginFileDownload) {
            list->setItemText(row, 1, fieldText(e->achText2, sizeof e->achText2));
            list->setItemText(row, 2, fieldText(e->achText3, sizeof e->achText3));
        }
    }
    widenColumnsToContents(list);
}

void PluginDialog::showPage()
{
    const bool settings = control(kPgTabs)->selection() <= 0;
    const bool menu = chosenType() == kPgTypeMenu;
    const int option = menuOption();
    for (int id : {kPgFileListOption, kPgUrlOption, kPgCommandOption})
        showControl(id, settings && menu);
    for (int id = kPgUrlLabel; id <= kPgUrlArguments; ++id)
        showControl(id, settings && menu && option == 1);
    for (int id = kPgCommandLabel; id <= kPgCommandArguments; ++id)
        showControl(id, settings && menu && option == 2);
    for (int id = kPgFilesLabel; id <= kPgRemove; ++id)
        showControl(id, settings && (!menu || option == 0));
    for (int id = kPgSourceLabel; id <= kPgTime; ++id)
        showControl(id, !settings);
    enableControl(kPgRemove, mode_ != kModeView && control(kPgFiles)->selectedItems().size() == 1);
    if (mode_ == kModeView) {
        for (int id = kPgNameLabel; id <= kPgTime; ++id)
            if (control(id) && id != kPgTabs)
                enableControl(id, false);
        enableControl(kPgApply, false);
    }
}

// The selected entry is edited in place, whatever its name becomes; a new
// entry replaces one of the same file name or is appended.
void PluginDialog::editFile()
{
    plat::Control* list = control(kPgFiles);
    const std::vector<int> rows = list->selectedItems();
    const int edited = rows.size() == 1 ? rows[0] : -1;
    PluginFileEntry start{};
    if (edited >= 0)
        start = *fileAt(static_cast<DWORD>(edited));
    PluginFileDialog dialog(start);
    if (dialog.doModal(handle()) != plat::IDOK)
        return;
    const PluginFileEntry& entry = dialog.entry();
    int target = edited;
    const std::string file = fieldText(entry.achText1, sizeof entry.achText1);
    for (DWORD i = 0; i < fileCount() && target < 0; ++i)
        if (plat::equalsIgnoringCase(fieldText(fileAt(i)->achText1, sizeof fileAt(i)->achText1), file))
            target = static_cast<int>(i);
    if (target >= 0) {
        // Another entry of the new name gives way to the edited one.
        for (DWORD i = fileCount(); i-- > 0;)
            if (static_cast<int>(i) != target &&
                plat::equalsIgnoringCase(fieldText(fileAt(i)->achText1, sizeof fileAt(i)->achText1), file)) {
                vyxdmobj_PluginFileListDeleteObject(&record_->files, i);
                if (static_cast<int>(i) < target)
                    --target;
            }
        *fileAt(static_cast<DWORD>(target)) = entry;
    } else {
        vyxdmobj_PluginFileListAddObject(&record_->files, &entry);
    }
    showFiles();
    showPage();
}

void PluginDialog::removeFiles()
{
    plat::Control* list = control(kPgFiles);
    std::vector<int> rows = list->selectedItems();
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows)
        vyxdmobj_PluginFileListDeleteObject(&record_->files, static_cast<DWORD>(row));
    showFiles();
    showPage();
}

void PluginDialog::onEvent(const plat::ControlEvent& e)
{
    using E = plat::ControlEvent;
    if ((e.kind == E::kSelectionChanged && (e.controlId == kPgTabs || e.controlId == kPgType || e.controlId == kPgFiles)) ||
        (e.kind == E::kClicked &&
         (e.controlId == kPgFileListOption || e.controlId == kPgUrlOption || e.controlId == kPgCommandOption)))
        showPage();
    else if (e.kind == E::kValueChanged && e.controlId == kPgVersionSpin)
        setItemText(kPgVersion, std::to_string(e.item));
    plat::Dialog::onEvent(e);
}

void PluginDialog::onCommand(UINT id)
{
    switch (id) {
    case kPgApply: save(); return;
    case kPgClose: endDialog(plat::IDCANCEL); return;
    case kPgAdd: editFile(); return;
    case kPgRemove: removeFiles(); return;
    default: plat::Dialog::onCommand(id);
    }
}

void PluginDialog::onOK()
{
    if (mode_ == kModeView || save())
        endDialog(plat::IDOK);
}

bool PluginDialog::save()
{
    if (mode_ == kModeView)
        return true;
    std::string name;
    if (!nameToStore(name, itemText(kPgName), handle()))
        return false;
    const std::string typed = itemText(kPgVersion);
    char* end = nullptr;
    const long version = std::strtol(typed.c_str(), &end, 10);
    if (typed.empty() || *end != '\0' || version < kPgVersionLow || version > kPgVersionHigh) {
        plat::messageBox(handle(), editorString(kPgStringBadVersion, "The version must be a number from 1 to 1000."),
                         editorTitle(kPgTitleBase, mode_, "Plug-in"), plat::MB_ICONERROR);
        return false;
    }
    vyxutil_utlSafeStrcpy(record_->hdr.achName, sizeof record_->hdr.achName, name.c_str());
    vyxutil_utlSafeStrcpy(record_->achDescription, sizeof record_->achDescription, itemText(kPgDescription).c_str());
    const int type = chosenType();
    record_->dwFlags = (record_->dwFlags & ~kPgTypeMask) | (static_cast<DWORD>(type) & kPgTypeMask);
    record_->dwValue = static_cast<DWORD>(version);
    if (type == kPgTypeMenu) {
        const int option = menuOption();
        record_->dwSubFlags = (record_->dwSubFlags & ~kPgMenuMask) | static_cast<DWORD>(option);
        if (option == 1 || option == 2) {
            const int target = option == 2 ? kPgCommand : kPgUrl;
            vyxutil_utlSafeStrcpy(record_->achText1, sizeof record_->achText1, itemText(target).c_str());
            vyxutil_utlSafeStrcpy(record_->achText2, sizeof record_->achText2, itemText(target + 2).c_str());
            vyxutil_utlSafeStrcpy(record_->achName, sizeof record_->achName, itemText(target + 4).c_str());
        }
    }
    if (!storeEditedRecord(record_, oldName_, mode_, lib_, handle()))
        return false;
    stored_ = true;
    return true;
}

} // namespace cfglb
