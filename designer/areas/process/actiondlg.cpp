// designer/areas/process/actiondlg.cpp — the external action editor.

#include "designer/areas/process/actiondlg.h"

#include "core/objects/session/session.h"
#include "core/util/msg/dmmsg.h"
#include "interfaces/cfgtwexports.h"
#include "platform/viewservices.h"
#include "platform/winerror.h"

#include <cstring>

namespace cfgpc {
namespace {

using plat::ControlKind;
namespace st = plat::style;

// These values are stored in the record's lActionType and also select the type's text, so they
// must not be renumbered. offeredActionTypes walks from kTypeCommand to kTypeExport, so a new type
// has to lie between those two or move the end.
enum ActionType : LONG {
    kTypeCommand = 2, kTypePlugin = 3, kTypeSecurity = 4, kTypeTransition = 5, kTypeFolder = 6, kTypeNotice = 7,
    kTypeRecord = 8, kTypeImport = 9, kTypeExport = 10,
};
// The security and folder action editors work on the record's own entries.
static_assert(sizeof(CfgSecurityAction) == sizeof(StepEntry));
// loadRecord and readPages copy the folder action to and from the record's group entry with
// memcpy, which needs both to have the same size.
static_assert(sizeof(CfgFolderAction) == sizeof(GroupEntry));

// A type's text id is this base plus its value: 20821 for a command (2), 20829 for an export (10).
constexpr UINT kTypeTextBase = 20819;
constexpr UINT kActionNoPlugin = 20809;
constexpr UINT kBrowseTitle = 21120;
// Tells the shared security and folder editors which kind of record they are working for.
constexpr LONG kContextAction = vyxDmObjTypeXActionCfg;
constexpr LONG kImportUsesSecondPath = 3;

// The controls of each type's page.
struct TypePage { LONG type; int first, last; };
constexpr TypePage kTypePages[] = {
    {kTypeCommand, 20900, 20901}, {kTypePlugin, 20950, 20952}, {kTypeSecurity, 20975, 20976},
    {kTypeTransition, 21000, 21002}, {kTypeFolder, 21050, 21057}, {kTypeNotice, 21025, 21027},
    {kTypeRecord, 21100, 21109}, {kTypeImport, 21175, 21181}, {kTypeExport, 21190, 21197},
};

// The closing offset tells the shared editor where the description lies in this kind of record.
const EditorSpec kActionEditor{kActionDialog, 20800, kXaName, kXaDescription, kXaTabs, kXaApply, kXaClose, 20803, 21204,
                       offsetof(XActionCfg, achDescription)};
// Filling, loading and saving all use this one table, so a combo box keeps its place in the
// record: the first three go with names1, the last three with names2.
const PluginLists kActionPlugins{{kXaBefore1, kXaBefore2, kXaBefore3}, {kXaAfter1, kXaAfter2, kXaAfter3}, kActionNoPlugin};

// The controls of every page and every action type stand in one flat template. Nothing here
// assigns them to a tab; showPage does that by id range, so a control's id decides where it
// appears.
plat::DialogTemplate actionTemplate()
{
    return plat::DialogTemplate{kActionDialog, "External Action", {
        {kXaNameLabel, ControlKind::kStatic, "Name:"},
        {kXaName, ControlKind::kEdit},
        {kXaDescriptionLabel, ControlKind::kStatic, "Description:"},
        {kXaDescription, ControlKind::kEdit, "", st::kMultiline},
        {kXaTypeLabel, ControlKind::kStatic, "Type:"},
        {kXaType, ControlKind::kCombo},
        {kXaPerDocument, ControlKind::kCheckBox, "Run for each document"},
        {kXaTabs, ControlKind::kTab},
        {kXaCommandText, ControlKind::kStatic, "Runs the document command on each document."},
        {kXaPluginLabel, ControlKind::kStatic, "Plug-in:"},
        {kXaPlugin, ControlKind::kCombo},
        {kXaSecurity, ControlKind::kButton, "Security..."},
        {kXaSecurityText, ControlKind::kStatic, "Changes the access of each document."},
        {kXaStateLabel, ControlKind::kStatic, "Target state:"},
        {kXaState, ControlKind::kEdit},
        {kXaNoticeLabel, ControlKind::kStatic, "Notification:"},
        {kXaNotice, ControlKind::kCombo},
        {kXaFolderKindLabel, ControlKind::kStatic, "Action:"},
        {kXaFolderKind, ControlKind::kEdit, "", st::kReadOnly},
        {kXaFolderEdit, ControlKind::kButton, "Folder..."},
        {kXaFolderLabel, ControlKind::kStatic, "Folder:"},
        {kXaFolder, ControlKind::kEdit, "", st::kReadOnly},
        {kXaFolderIdLabel, ControlKind::kStatic, "Folder id:"},
        {kXaFolderId, ControlKind::kEdit, "", st::kReadOnly},
        {kXaClassClassification, ControlKind::kRadio, "Classification of the document's class", st::kGroup},
        {kXaOwnClassification, ControlKind::kRadio, "This classification"},
        {kXaPlanLabel, ControlKind::kStatic, "File plan:"},
        {kXaPlan, ControlKind::kEdit, "", st::kReadOnly},
        {kXaRecordTypeLabel, ControlKind::kStatic, "Record type:"},
        {kXaRecordType, ControlKind::kEdit, "", st::kReadOnly},
        {kXaViewLabel, ControlKind::kStatic, "View:"},
        {kXaView, ControlKind::kEdit, "", st::kReadOnly},
        {kXaClassify, ControlKind::kButton, "Classify..."},
        {kXaBeforeLabel, ControlKind::kStatic, "Plug-ins before:"},
        {kXaBefore1, ControlKind::kCombo},
        {kXaBefore2, ControlKind::kCombo},
        {kXaBefore3, ControlKind::kCombo},
        {kXaAfterLabel, ControlKind::kStatic, "Plug-ins after:"},
        {kXaAfter1, ControlKind::kCombo},
        {kXaAfter2, ControlKind::kCombo},
        {kXaAfter3, ControlKind::kCombo},
        {kXaImportLabel, ControlKind::kStatic, "Import:"},
        {kXaImport, ControlKind::kCombo},
        {kXaImportPath1Label, ControlKind::kStatic, "Path:"},
        {kXaImportPath1, ControlKind::kEdit},
        {kXaImportPath2Label, ControlKind::kStatic, "Second path:"},
        {kXaImportPath2, ControlKind::kEdit},
        {kXaExportLabel, ControlKind::kStatic, "Export:"},
        {kXaExport, ControlKind::kCombo},
        {kXaExportFolderLabel, ControlKind::kStatic, "Folder:"},
        {kXaExportFolder, ControlKind::kEdit},
        {kXaExportBrowse, ControlKind::kButton, "Browse..."},
        {kXaExportPathLabel, ControlKind::kStatic, "Path:"},
        {kXaExportPath, ControlKind::kEdit},
        {kXaSourceLabel, ControlKind::kStatic, "Replicated from:"},
        {kXaSource, ControlKind::kEdit, "", st::kReadOnly},
        {kXaTimeLabel, ControlKind::kStatic, "Replicated on:"},
        {kXaTime, ControlKind::kEdit, "", st::kReadOnly},
        {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
        {kXaClose, ControlKind::kButton, "Close"},
        {kXaApply, ControlKind::kButton, "Apply"},
    }};
}


} // namespace

// Lists the types in rising order, 2 to 10. A library of type vyxLibTypeVelcorDoc is not offered
// the security action, so it gets eight types instead of nine.
std::vector<LONG> offeredActionTypes(LONG libType)
{
    std::vector<LONG> types;
    for (LONG t = kTypeCommand; t <= kTypeExport; ++t)
        if (t != kTypeSecurity || libType != vyxLibTypeVelcorDoc)
            types.push_back(t);
    return types;
}

// The base class and action_ point at the same record, which belongs to the caller and must
// outlive the dialog. What this class owns itself is the QanTeR module, used by the classify
// dialog.
CVyxXActionCfgDlg::CVyxXActionCfgDlg(ClientLib* lib, XActionCfg* record, LONG mode, std::string oldName)
    : EditorDialog(actionTemplate(), kActionEditor, lib, reinterpret_cast<DmObj*>(record), mode, std::move(oldName)),
      action_(record), ter_(plat::loadModule("QanTeR.dll"))
{
    // If the plain name finds nothing, a second try passes the address of a function compiled
    // here, to look beside the module that contains it. Both may fail, and ter_ is then null.
    if (!ter_)
        ter_ = plat::loadModuleBeside(reinterpret_cast<const void*>(&offeredActionTypes), "QanTeR.dll");
}

CVyxXActionCfgDlg::~CVyxXActionCfgDlg()
{
    if (ter_)
        plat::unloadModule(ter_);
}

// Rebuilds the tabs and returns to the first one. showPage switches on the tab's position, so the
// order is fixed: action 0, plug-ins 1, replication 2. Replication is optional and therefore has
// to stay last, or the others would shift.
void CVyxXActionCfgDlg::rebuildTabs()
{
    plat::Control* tabs = control(kXaTabs);
    tabs->clearItems();
    tabs->addItem(textOr(20811, "Action"));
    tabs->addItem(textOr(20813, "Plug-ins"));
    if (mode_ != kModeNew && replicated())
        tabs->addItem(textOr(20814, "Replication"));
    tabs->setSelection(0);
    showPage();
}

// Fills the lists before the record is loaded, because loading selects entries in them.
bool CVyxXActionCfgDlg::onInitDialog()
{
    if (!openCommon())
        return true;
    // Each entry carries its type as item data, so the type is found by value and not by row; rows
    // differ between libraries when the security action is left out.
    plat::Control* types = control(kXaType);
    for (LONG t : offeredActionTypes(lib_->session.hdr.libType))
        types->addItem(areaString(kTypeTextBase + static_cast<UINT>(t), 64), static_cast<DWORD>(t));
    // No type is chosen to begin with; loadRecord picks one for an existing action.
    types->setSelection(-1);
    setChecked(kXaPerDocument, true);
    // The library configuration is prepared once here and handed to the classify dialog each time
    // it opens.
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&libCfg_), lib_->session.hdr.libType, vyxDmObjTypeLibCfg,
                              nullptr);
    const std::vector<std::string> plugins = callbackPluginNames(lib_, adminArea());
    fillPluginLists(*this, kActionPlugins, plugins);
    if (mode_ == kModeNew) {
        action_->alCommon[4] = -1;   // what the hidden fields hold for an action made here
        action_->alCommon[5] = 1;
    }
    rebuildTabs();
    if (mode_ != kModeNew)
        loadRecord();
    finishOpen();
    return true;
}

// Hides the controls of all pages first, then shows those of the selected tab. On the first tab
// the chosen type picks the range from kTypePages; with no type chosen nothing matches and the
// page stays empty.
void CVyxXActionCfgDlg::showPage()
{
    showRange(20825, 21204, false);
    switch (selectedTab()) {
    case 0:
        for (const TypePage& p : kTypePages)
            if (p.type == chosenType())
                showRange(p.first, p.last, true);
        if (chosenType() == kTypeImport) {
            showControl(kXaImportPath2Label, true);
            showControl(kXaImportPath2, true);
        }
        break;
    case 1: showRange(21125, 21157, true); break;
    case 2: showRange(21200, 21204, true); break;
    default: break;
    }
}

// Prepares the first page for a type. Both a choice by the user and loadRecord come through here,
// and loadRecord must call it before setting values, since it refills the combo boxes and resets
// the check boxes.
void CVyxXActionCfgDlg::typeChosen(LONG type)
{
    rebuildTabs();
    const std::string area = adminArea();
    switch (type) {
    case kTypePlugin: {
        // The no-plug-in text always takes row 0, and readPages relies on that to tell it from a
        // real name.
        std::vector<std::string> names{areaString(kActionNoPlugin, 64)};
        for (const std::string& p : callbackPluginNames(lib_, area))
            names.push_back(p);
        fillCombo(kXaPlugin, names);
        control(kXaPlugin)->setSelection(0);
        break;
    }
    case kTypeNotice: fillCombo(kXaNotice, configurationNames(lib_, vyxDmObjTypeNotification, area)); break;
    case kTypeRecord:
        setChecked(kXaClassClassification, true);
        setChecked(kXaOwnClassification, false);
        break;
    case kTypeImport: fillCombo(kXaImport, configurationNames(lib_, vyxDmObjTypeXMLImportCfg, area)); break;
    case kTypeExport: fillCombo(kXaExport, configurationNames(lib_, vyxDmObjTypeXMLExportCfg, area)); break;
    default: break;
    }
    // Only plug-in and notification actions let the user decide whether to run for each document.
    // For the other types the box is fixed: clear for an import, checked for the rest. View mode
    // disables it throughout.
    const bool choice = type == kTypePlugin || type == kTypeNotice;
    setChecked(kXaPerDocument, type != kTypeImport);
    enableControl(kXaPerDocument, choice && mode_ != kModeView);
}

// Shows the second path only if the chosen import configuration calls for it, which is when the
// value in its first group is 3. With no name chosen, or when the configuration cannot be read,
// the second path stays visible.
void CVyxXActionCfgDlg::importChosen()
{
    const std::string name = selectedText(kXaImport);
    importUsesSecondPath_ = true;
    if (!name.empty()) {
        RecordBuffer cfg(lib_->session.hdr.libType, vyxDmObjTypeXMLImportCfg);
        const plat::CursorHandle previous = plat::setCursor(plat::kWaitCursor);
        if (readConfiguration(lib_, vyxDmObjTypeXMLImportCfg, name, &cfg))
            importUsesSecondPath_ = cfg.as<XMLImportCfg>()->groups[0].lValue == kImportUsesSecondPath;
        plat::setCursor(previous);
    }
    showControl(kXaImportPath2Label, importUsesSecondPath_);
    showControl(kXaImportPath2, importUsesSecondPath_);
}

// The flags hold more than the kind of action, so they are masked before the display text is
// looked up.
void CVyxXActionCfgDlg::showFolderAction()
{
    char kind[256] = {};
    vyxcfgutil_folderactionGetDisplayString(kind, static_cast<LONG>(folderAction_.dwFlags & kCfgFolderActionKindMask));
    setItemText(kXaFolderKind, kind);
    setItemText(kXaFolder, fieldText(folderAction_.achText));
    setItemText(kXaFolderId, fieldText(folderAction_.achFolderId));
}

void CVyxXActionCfgDlg::showClassification()
{
    setItemText(kXaPlan, planPath_);
    setItemText(kXaRecordType, recordType_);
    setItemText(kXaView, std::to_string(viewId_));
}

// Lets the user pick a classification, but only while "This classification" is checked. The dialog
// works on local copies, and any result other than 0 returns before they are copied back, so the
// members keep their earlier values.
void CVyxXActionCfgDlg::classify()
{
    if (isChecked(kXaOwnClassification) != 1)
        return;
    LONG component = componentId_, recordType = recordTypeId_, view = viewId_;
    char typeName[65] = {};
    char path[65] = {};
    putField(typeName, recordType_);
    if (vyxclasscfg_RMClassifyDlg(handle(), ter_, lib_, &libCfg_, &component, &recordType, &view, typeName,
                                  sizeof typeName, path, sizeof path) != 0)
        return;
    componentId_ = component;
    recordTypeId_ = recordType;
    viewId_ = view;
    recordType_ = fieldText(typeName);
    planPath_ = fieldText(path);
    showClassification();
}

// Handles the controls special to actions, then passes every event on to the base class, including
// the ones handled here.
void CVyxXActionCfgDlg::onEvent(const plat::ControlEvent& e)
{
    const bool clicked = e.kind == plat::ControlEvent::kClicked;
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kXaType) {
        typeChosen(chosenType());
    } else if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kXaImport) {
        importChosen();
    } else if (clicked && e.controlId == kXaSecurity) {
        // The security editor is given the record's own step entries, so its changes need no
        // copying in readPages, which has no case for that type.
        vyxcfgutil_securityactionSet(mode_, kContextAction, kStepEntryCount,
                                     reinterpret_cast<CfgSecurityAction*>(action_->action.steps), lib_, handle());
    } else if (clicked && e.controlId == kXaFolderEdit) {
        // Folder changes go to folderAction_ and reach the record only in readPages. The shown
        // fields are renewed only if the editor succeeds.
        if (SUCCEEDED(vyxcfgutil_folderactionSet(mode_, kContextAction, 1, &folderAction_, lib_, handle())))
            showFolderAction();
    } else if (clicked && e.controlId == kXaClassify) {
        classify();
    } else if (clicked && e.controlId == kXaExportBrowse) {
        char path[261] = {};
        putField(path, itemText(kXaExportFolder));
        // The buffer goes in with the present folder and comes back with the chosen one; any
        // result but 0 leaves the field as it was.
        if (vyxdmmsg_dialogsPickDirectory(path, handle(), areaResources(), kBrowseTitle) == 0)
            setItemText(kXaExportFolder, path);
    }
    EditorDialog::onEvent(e);
}

// Moves the record into the controls and members, field for field the reverse of readPages; a
// change in one needs its match in the other.
void CVyxXActionCfgDlg::loadRecord()
{
    loadNameAndDescription();
    const LONG type = action_->lActionType;
    // A type that this library does not offer has no entry to select, so typeChosen is skipped.
    if (selectByData(kXaType, static_cast<DWORD>(type)) >= 0) {
        typeChosen(type);
        // Must follow typeChosen, which sets the box to the type's default. The sense is inverted:
        // 0 in the record means run for each document.
        setChecked(kXaPerDocument, action_->lValue == 0);
    }
    auto& a = action_->action;
    switch (type) {
    case kTypePlugin:
        // An empty name means no plug-in, and row 0, already selected by typeChosen, is left
        // standing.
        if (a.achName[0])
            selectByPrefix(kXaPlugin, fieldText(a.achName));
        break;
    case kTypeTransition: setItemText(kXaState, fieldText(a.achName)); break;
    case kTypeFolder:
        std::memcpy(&folderAction_, &a.group, sizeof folderAction_);
        showFolderAction();
        break;
    case kTypeNotice: selectByText(kXaNotice, fieldText(a.achName)); break;
    case kTypeRecord:
        componentId_ = a.type8.lValue3;
        recordTypeId_ = a.type8.lValue2;
        viewId_ = a.type8.lValue1;
        recordType_ = fieldText(a.type8.achText2);
        planPath_ = fieldText(a.type8.achText1);
        // The value 1 means the action holds its own classification; any other value selects that
        // of the document's class, and the stored plan and record type are then not displayed.
        setChecked(kXaOwnClassification, a.type8.lValue == 1);
        setChecked(kXaClassClassification, a.type8.lValue != 1);
        if (a.type8.lValue == 1)
            showClassification();
        break;
    case kTypeImport:
        selectByText(kXaImport, fieldText(a.program.achName));
        setItemText(kXaImportPath1, fieldText(a.program.achPath1));
        setItemText(kXaImportPath2, fieldText(a.program.achPath2));
        // Called directly so that the second path follows the configuration just selected from the
        // record.
        importChosen();
        break;
    case kTypeExport:
        selectByText(kXaExport, fieldText(a.program.achName));
        setItemText(kXaExportPath, fieldText(a.program.achPath1));
        setItemText(kXaExportFolder, fieldText(a.program.achPath2));
        break;
    default: break;
    }
    loadPluginLists(*this, kActionPlugins, action_->names1, action_->names2);
    if (replicated())
        showReplication(kXaSource, kXaTime);
}

// Writes the controls back into the record and returns false if they cannot be accepted. A type
// outside 1 to 10 is turned away before anything is written.
bool CVyxXActionCfgDlg::readPages()
{
    const LONG type = chosenType();
    if (type < 1 || type > 10)
        return false;
    action_->lActionType = type;
    action_->lValue = isChecked(kXaPerDocument) == 1 ? 0 : 1;
    // The fields no page shows keep what they held.
    if (action_->alCommon[2] == 0)
        action_->alCommon[3] = 0;
    auto& a = action_->action;
    switch (type) {
    case kTypeCommand:
        // The command page has only an explanatory text and nothing to read, so its numbers are
        // set to fixed values.
        for (LONG& v : a.numbers.alValues1)
            v = -1;
        for (LONG& v : a.numbers.alValues2)
            v = 0;
        a.numbers.lValue = 0;
        break;
    case kTypePlugin: {
        // The no-plug-in entry means none: it is not a plug-in's name.
        const int at = control(kXaPlugin)->selection();
        putField(a.achName, at > 0 ? selectedText(kXaPlugin).substr(0, 64) : std::string());
        break;
    }
    case kTypeTransition: putField(a.achName, itemText(kXaState).substr(0, 64)); break;
    case kTypeFolder: std::memcpy(&a.group, &folderAction_, sizeof folderAction_); break;
    case kTypeNotice: putField(a.achName, selectedText(kXaNotice).substr(0, 64)); break;
    case kTypeRecord: {
        const bool own = isChecked(kXaOwnClassification) == 1;
        // Component 0 is valid, while the record type and view must be above 0: component 0, type
        // 5, view 2 is complete, but the same with view 0 is refused.
        const bool complete = componentId_ >= 0 && recordTypeId_ > 0 && viewId_ > 0;
        if (own && !complete) {
            refuse(kTextClassificationIncomplete);
            return false;
        }
        // When the document's class decides, the ids are written as 0 and the texts as empty, so
        // no earlier classification stays behind in the record.
        a.type8.lValue = own ? 1 : 0;
        a.type8.lValue3 = own ? componentId_ : 0;
        a.type8.lValue2 = own ? recordTypeId_ : 0;
        a.type8.lValue1 = own ? viewId_ : 0;
        putField(a.type8.achText1, own ? planPath_.substr(0, 256) : std::string());
        putField(a.type8.achText2, own ? recordType_.substr(0, 256) : std::string());
        break;
    }
    case kTypeImport:
        putField(a.program.achName, selectedText(kXaImport).substr(0, 64));
        putField(a.program.achPath1, itemText(kXaImportPath1).substr(0, 260));
        putField(a.program.achPath2, itemText(kXaImportPath2).substr(0, 260));
        break;
    case kTypeExport:
        putField(a.program.achName, selectedText(kXaExport).substr(0, 64));
        // For an export, the first path field holds the path and the second the folder, as
        // loadRecord expects.
        putField(a.program.achPath1, itemText(kXaExportPath).substr(0, 260));
        putField(a.program.achPath2, itemText(kXaExportFolder).substr(0, 260));
        break;
    default: break;
    }
    // The plug-ins before and after belong to every type, so they are saved outside the switch.
    savePluginLists(*this, kActionPlugins, action_->names1, action_->names2);
    return true;
}

// Runs the editor on a record made for this call and returns 1 if the action was stored, otherwise
// 0. The record is declared before the dialog, which keeps a pointer to it, and so is destroyed
// after it.
int runActionEditor(ClientLib* lib, const std::string& adminArea, const std::string& name, LONG mode,
                    plat::HWND owner)
{
    RecordBuffer record(lib->session.hdr.libType, vyxDmObjTypeXActionCfg);
    // The admin area is set before the dialog receives the record.
    putField(record.obj()->hdr.achName2, adminArea);
    CVyxXActionCfgDlg dialog(lib, record.as<XActionCfg>(), mode, name);
    dialog.doModal(owner);
    return dialog.stored() ? 1 : 0;
}

} // namespace cfgpc
