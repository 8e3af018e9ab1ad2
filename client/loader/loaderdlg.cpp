// client/loader/loaderdlg.cpp — the item loader's main window and option
// dialogs.

#include "client/loader/loaderdlg.h"
#include "client/loader/textutil.h"

#include "core/util/dutl/dutl.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/vyxtime.h"
#include "core/objects/records/cfgrecords2.h"
#include "library/cache/vyxcache.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "interfaces/libmgexports.h"
#include "library/libmg.h"
#include "platform/module.h"
#include "core/objects/lists/typedlists.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"
#include "platform/menu.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/winuser.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace loader {

namespace {

using plat::ControlKind;
namespace style = plat::style;

// Windows virtual key code of the Delete key. onInitDialog of the main window binds it, without a
// modifier, to the delete rows command.
constexpr int kVirtualKeyDelete = 0x2E;
// Command id behind Ctrl+A. The accelerator sends it and buildMenu gives it no entry, so onCommand
// handles it ahead of the commandEnabled check.
constexpr UINT kSelectAll = 41390;
constexpr UINT kRefreshTimer = 1;
constexpr DWORD kRed = 0x0000FF;     // RGB 255, 0, 0 as a colour word (blue in the high byte)
constexpr DWORD kGreen = 0x00C000;   // RGB 0, 192, 0
// Smallest client size that layout arranges for. In a smaller window the controls run past the
// edge instead of shrinking or overlapping.
constexpr int kMinWidth = 800, kMinHeight = 400;

// The module of the language strings, asked for on each use and handed to the dialogs and message
// calls as the place to look up their string ids.
plat::ModuleHandle resources() { return vyxutil_utilGetLanguageDllHandle("QanRscs"); }

std::string text(UINT id) { return languageText(id); }

// ---- Templates ------------------------------------------------------------------------------

const plat::DialogTemplate& processSettingsTemplate()
{
    // As in the other template functions, a function static: built on the first call and alive
    // until the program ends, so a dialog can keep using the returned reference while it runs.
    static const plat::DialogTemplate t{kProcessSettingsDialog, "Process Settings",
                                        {{kPsLog, ControlKind::kCheckBox, "Write a load log file", 0, 41328},
                                         {kPsLogLabel, ControlKind::kStatic, "Log file:", 0, 41329},
                                         {kPsLogFile, ControlKind::kEdit},
                                         {kPsBrowse, ControlKind::kButton, "Browse...", 0, 41330},
                                         {kPsCompression, ControlKind::kCheckBox, "Use compression", 0, 41331},
                                         {kPsDelete, ControlKind::kCheckBox, "Delete the files", 0, 41332},
                                         {kPsThreadsLabel, ControlKind::kStatic, "Workers:", 0, 41333},
                                         {kPsThreads, ControlKind::kEdit, {}, style::kNumber},
                                         {kPsThreadsSpin, ControlKind::kSpin},
                                         {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                         {plat::IDCANCEL, ControlKind::kButton, "Cancel"}},
                                        41327};
    return t;
}

const plat::DialogTemplate& cfgSelectTemplate()
{
    static const plat::DialogTemplate t{kCfgSelectDialog, "Select a Configuration",
                                        {{kCsLabel, ControlKind::kStatic, "Configuration:", 0, 41362},
                                         {kCsCombo, ControlKind::kCombo},
                                         {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                         {plat::IDCANCEL, ControlKind::kButton, "Cancel"}},
                                        41334};
    return t;
}

const plat::DialogTemplate& numberingTemplate()
{
    static const plat::DialogTemplate t{kNumberingDialog, "Numbering",
                                        {{kNbCfgLabel, ControlKind::kStatic, "Configuration:", 0, 41362},
                                         {kNbCfg, ControlKind::kCombo},
                                         {kNbAttrLabel, ControlKind::kStatic, "Attribute:", 0, 41363},
                                         {kNbAttr, ControlKind::kCombo},
                                         {kNbRename, ControlKind::kCheckBox, "Rename", 0, 41337},
                                         {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                         {plat::IDCANCEL, ControlKind::kButton, "Cancel"}},
                                        41336};
    return t;
}

const plat::DialogTemplate& uniquenessTemplate()
{
    static const plat::DialogTemplate t{kUniquenessDialog, "Uniqueness Checks",
                                        {{kUqOn, ControlKind::kCheckBox, "Check for duplicates", 0, 41339},
                                         {kUqAttrLabel, ControlKind::kStatic, "Attribute:", 0, 41363},
                                         {kUqAttr, ControlKind::kCombo},
                                         {kUqAdd, ControlKind::kButton, "Add", 0, 41340},
                                         {kUqList, ControlKind::kListView, {}, style::kMultiSelect},
                                         {kUqRemove, ControlKind::kButton, "Remove", 0, 41341},
                                         {kUqModeLabel, ControlKind::kStatic, "Mode:", 0, 41364},
                                         {kUqMode, ControlKind::kCombo},
                                         {kUqVersionLabel, ControlKind::kStatic, "New versions:", 0, 41369},
                                         {kUqProperties, ControlKind::kCheckBox, "Properties", 0, 41342},
                                         {kUqSecurity, ControlKind::kCheckBox, "Security", 0, 41343},
                                         {kUqFolders, ControlKind::kCheckBox, "Folders", 0, 41344},
                                         {kUqRequests, ControlKind::kCheckBox, "Requests", 0, 41345},
                                         {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                         {plat::IDCANCEL, ControlKind::kButton, "Cancel"}},
                                        41338};
    return t;
}

const plat::DialogTemplate& attrValueTemplate()
{
    // The OK and Cancel buttons read Apply and Close because onOK stores a value and keeps the
    // dialog open. The text, number and date editors serve one value between them; number and date
    // start hidden and showValueEditor decides which one shows.
    static const plat::DialogTemplate t{kAttrValueDialog, "Attribute Values",
                                        {{kAvAttrLabel, ControlKind::kStatic, "Attribute:", 0, 41363},
                                         {kAvAttr, ControlKind::kCombo},
                                         {kAvText, ControlKind::kEdit},
                                         {kAvNumber, ControlKind::kEdit, {}, style::kNumber | style::kHidden},
                                         {kAvNumberSpin, ControlKind::kSpin, {}, style::kHidden},
                                         {kAvDate, ControlKind::kDate, {}, style::kHidden},
                                         {plat::IDOK, ControlKind::kButton, "Apply", style::kDefaultButton, 41370},
                                         {plat::IDCANCEL, ControlKind::kButton, "Close", 0, 41371}},
                                        41335};
    return t;
}

const plat::DialogTemplate& profileDefaultsTemplate()
{
    // Has the same three editors as the attribute dialog, but its Set button moves the editor's
    // value into the list row, and OK writes the rows to the definition.
    static const plat::DialogTemplate t{kProfileDefaultsDialog, "Default Document Profile",
                                        {{kPdList, ControlKind::kListView},
                                         {kPdText, ControlKind::kEdit},
                                         {kPdNumber, ControlKind::kEdit, {}, style::kNumber | style::kHidden},
                                         {kPdNumberSpin, ControlKind::kSpin, {}, style::kHidden},
                                         {kPdDate, ControlKind::kDate, {}, style::kHidden},
                                         {kPdPick, ControlKind::kButton, "...", style::kHidden, 41365},
                                         {kPdSet, ControlKind::kButton, "Set", 0, 41347},
                                         {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                         {plat::IDCANCEL, ControlKind::kButton, "Cancel"}},
                                        41346};
    return t;
}

const plat::DialogTemplate& valueListTemplate()
{
    // Multiple selection carries the result here: the selected entries together form the value,
    // and the unselected ones are merely on offer.
    static const plat::DialogTemplate t{kValueListDialog, "Value List",
                                        {{kVlList, ControlKind::kListView, {}, style::kMultiSelect},
                                         {kVlEntry, ControlKind::kEdit},
                                         {kVlAdd, ControlKind::kButton, "Add", 0, 41340},
                                         {kVlRemove, ControlKind::kButton, "Remove", 0, 41341},
                                         {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                         {plat::IDCANCEL, ControlKind::kButton, "Cancel"}},
                                        41348};
    return t;
}

const plat::DialogTemplate& cpdocTemplate()
{
    static const plat::DialogTemplate t{kCpDocDialog, "Compound Documents",
                                        {{kCdProcess, ControlKind::kCheckBox, "Extract references", 0, 41350},
                                         {kCdResolveLabel, ControlKind::kStatic, "Resolve:", 0, 41351},
                                         {kCdResolve, ControlKind::kCombo},
                                         {kCdNotInListLabel, ControlKind::kStatic, "Not in list:", 0, 41352},
                                         {kCdNotInList, ControlKind::kCombo},
                                         {kCdNotFoundLabel, ControlKind::kStatic, "Not found:", 0, 41353},
                                         {kCdNotFound, ControlKind::kCombo},
                                         {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                         {plat::IDCANCEL, ControlKind::kButton, "Cancel"}},
                                        41349};
    return t;
}

const plat::DialogTemplate& importModeTemplate()
{
    static const plat::DialogTemplate t{kImportModeDialog, "Import Item List",
                                        {{kImRun, ControlKind::kCheckBox, "Start the load", 0, 41355},
                                         {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                         {plat::IDCANCEL, ControlKind::kButton, "Cancel"}},
                                        41354};
    return t;
}

const plat::DialogTemplate& rowCountTemplate()
{
    static const plat::DialogTemplate t{kRowCountDialog, "Add Empty Rows",
                                        {{kRcLabel, ControlKind::kStatic, "Rows:", 0, 41357},
                                         {kRcCount, ControlKind::kEdit, {}, style::kNumber},
                                         {kRcSpin, ControlKind::kSpin},
                                         {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                         {plat::IDCANCEL, ControlKind::kButton, "Cancel"}},
                                        41356};
    return t;
}

const plat::DialogTemplate& dateTimeTemplate()
{
    static const plat::DialogTemplate t{kDateTimeDialog, "Date and Time Formats",
                                        {{kDtDateLabel, ControlKind::kStatic, "Date:", 0, 41359},
                                         {kDtDate, ControlKind::kCombo, {}, style::kEditableCombo},
                                         {kDtTimeLabel, ControlKind::kStatic, "Time:", 0, 41360},
                                         {kDtTime, ControlKind::kCombo, {}, style::kEditableCombo},
                                         {kDtStampLabel, ControlKind::kStatic, "Time stamp:", 0, 41361},
                                         {kDtStamp, ControlKind::kCombo, {}, style::kEditableCombo},
                                         {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                         {plat::IDCANCEL, ControlKind::kButton, "Cancel"}},
                                        41358};
    return t;
}

const plat::DialogTemplate& mainTemplate()
{
    // With kOwnerData the list keeps no cell texts of its own. It asks for each cell through the
    // virtual row source set in onInitDialog, so the item table stays the one place where cells
    // live.
    static const plat::DialogTemplate t{kMainWindow, "Item Loader",
                                        {{kItemList, ControlKind::kListView, {},
                                          style::kMultiSelect | style::kOwnerData},
                                         {kPaneStatus, ControlKind::kStatic},
                                         {kPaneEmpty, ControlKind::kStatic},
                                         {kPaneCounts, ControlKind::kStatic},
                                         {kPaneLibrary, ControlKind::kStatic}},
                                        41300};
    return t;
}

// A count outside 1 to kMostWorkers becomes the default, not the nearest bound: 0 and kMostWorkers
// + 1 both give kDefaultWorkers.
int clampWorkers(LONG n) { return n >= 1 && n <= kMostWorkers ? n : kDefaultWorkers; }

} // namespace

// ---- Process settings --------------------------------------------------------------------

ProcessSettingsDialog::ProcessSettingsDialog(LoadDefinition& definition)
    : Dialog(processSettingsTemplate(), resources()), d_(definition)
{
}

// Fills the controls from the definition, which stays untouched until onOK, so Cancel needs no
// undo.
bool ProcessSettingsDialog::onInitDialog()
{
    setChecked(kPsLog, d_.generateLogFile ? 1 : 0);
    setItemText(kPsLogFile, d_.logFile);
    // The same 260 characters that onOK cuts to and that fit the browse buffer with its
    // terminator.
    control(kPsLogFile)->setTextLimit(260);
    setChecked(kPsCompression, d_.useCompression ? 1 : 0);
    setChecked(kPsDelete, d_.deleteFiles ? 1 : 0);
    control(kPsThreadsSpin)->setRange(1, kMostWorkers);
    // Spin and edit field both receive the number here, while onOK reads the edit field alone.
    control(kPsThreadsSpin)->setValue(clampWorkers(d_.numberThreads));
    setItemText(kPsThreads, std::to_string(clampWorkers(d_.numberThreads)));
    // Comes after the check box is set, since the state of the log controls is read from that box.
    enableLogControls();
    return true;
}

void ProcessSettingsDialog::enableLogControls()
{
    // Taken from the check box and not from the definition, so the controls follow a click that
    // has not been confirmed with OK.
    const bool on = isChecked(kPsLog) != 0;
    for (const int id : {kPsLogLabel, kPsLogFile, kPsBrowse})
        enableControl(id, on);
}

void ProcessSettingsDialog::onCommand(UINT id)
{
    if (id == static_cast<UINT>(kPsLog)) {
        enableLogControls();
        return;
    }
    if (id == static_cast<UINT>(kPsBrowse)) {
        // Room for 260 characters and the terminator. The name in the field is copied in first, so
        // the file dialog starts from it, and the field changes only when the dialog returns S_OK.
        char path[261] = {};
        vyxutil_utlSafeStrcpy(path, sizeof path, itemText(kPsLogFile).c_str());
        if (vyxdutl_fileFileSelect(path, text(14893).c_str(), text(14890).c_str(), 0, handle()) == S_OK)
            setItemText(kPsLogFile, path);
        return;
    }
    Dialog::onCommand(id);
}

// Copies the controls into the caller's definition. This is the one place in the dialog that
// writes to it.
void ProcessSettingsDialog::onOK()
{
    d_.generateLogFile = isChecked(kPsLog) ? 1 : 0;
    d_.logFile = itemText(kPsLogFile).substr(0, 260);
    d_.useCompression = isChecked(kPsCompression) ? 1 : 0;
    d_.deleteFiles = isChecked(kPsDelete) ? 1 : 0;
    const int n = std::atoi(itemText(kPsThreads).c_str());
    // atoi gives 0 for an empty or non-numeric text, which becomes the default number of workers.
    // A count that is too large is cut to kMostWorkers, unlike clampWorkers, which answers with
    // the default.
    d_.numberThreads = n < 1 ? kDefaultWorkers : std::min(n, kMostWorkers);
    Dialog::onOK();
}

// ---- Configuration selection ------------------------------------------------------------

CfgSelectDialog::CfgSelectDialog(std::vector<std::string> names, std::string current)
    : Dialog(cfgSelectTemplate(), resources()), chosen(std::move(current)), names_(std::move(names))
{
}

bool CfgSelectDialog::onInitDialog()
{
    plat::Control* combo = control(kCsCombo);
    // Entry 0 stands for no configuration. It must stay first, because onOK turns index 0 into an
    // empty name.
    combo->addItem(text(14832));
    // Stays at the empty entry when the current name is blank or not among the names.
    int selected = 0;
    for (const std::string& n : names_) {
        const int i = combo->addItem(n);
        // Names are compared ignoring case, so a current name "draft" selects the entry "Draft",
        // and OK then returns it in the list's spelling.
        if (vyxutil_utlStricmp(n.c_str(), chosen.c_str()) == 0)
            selected = i;
    }
    combo->setSelection(selected);
    return true;
}

void CfgSelectDialog::onOK()
{
    const int i = control(kCsCombo)->selection();
    // Covers both no selection (-1) and entry 0; either gives an empty name, which callers store
    // as "no configuration".
    chosen = i <= 0 ? std::string() : control(kCsCombo)->itemText(i);
    Dialog::onOK();
}

// ---- Numbering ---------------------------------------------------------------------------

NumberingDialog::NumberingDialog(std::vector<std::string> configurations, std::vector<std::string> attributes)
    : Dialog(numberingTemplate(), resources()), configurations_(std::move(configurations)),
      attributes_(std::move(attributes))
{
}

// The caller sets configuration, attribute and rename before doModal; this method selects them and
// onOK overwrites them with the answer.
bool NumberingDialog::onInitDialog()
{
    plat::Control* cfg = control(kNbCfg);
    cfg->addItem(text(14832));
    for (const std::string& n : configurations_)
        cfg->addItem(n);
    // findItemText gives a negative index for a name that is not there, and max turns that into
    // entry 0, the one for no configuration.
    cfg->setSelection(std::max(0, cfg->findItemText(configuration)));
    plat::Control* attr = control(kNbAttr);
    for (const std::string& n : attributes_)
        attr->addItem(n);
    // The attribute list has no empty entry, so an unknown or blank attribute selects the first
    // attribute.
    attr->setSelection(std::max(0, attr->findItemText(attribute)));
    setChecked(kNbRename, rename ? 1 : 0);
    return true;
}

void NumberingDialog::onOK()
{
    const int i = control(kNbCfg)->selection();
    configuration = i <= 0 ? std::string() : control(kNbCfg)->itemText(i);
    // Attribute and rename are cleared first and filled only with a configuration, so choosing the
    // empty entry returns three blank settings whatever the other controls show.
    attribute.clear();
    rename = 0;
    if (!configuration.empty()) {
        const int a = control(kNbAttr)->selection();
        attribute = a >= 0 ? control(kNbAttr)->itemText(a) : std::string();
        rename = isChecked(kNbRename) ? 1 : 0;
    }
    Dialog::onOK();
}

// ---- Uniqueness checks -------------------------------------------------------------------

UniquenessDialog::UniquenessDialog(UniquenessChecks& checks, const std::vector<PropertyInfo>& properties)
    : Dialog(uniquenessTemplate(), resources()), u_(checks), properties_(properties)
{
}

// Shows the stored checks. The definition holds property names while the controls show display
// names, so this method translates one way and onOK translates back.
bool UniquenessDialog::onInitDialog()
{
    setChecked(kUqOn, u_.processMode != 0 ? 1 : 0);
    // Hidden properties are not offered, but a check already stored for one is still listed below,
    // since that search goes through all properties.
    for (const PropertyInfo& p : properties_)
        if (!p.hidden)
            control(kUqAttr)->addItem(p.displayName);
    control(kUqAttr)->setSelection(0);
    plat::Control* list = control(kUqList);
    list->addColumn(text(14850), 200);
    for (const auto& name : u_.property) {
        // A slot is a fixed character array that may be full without a terminator, so its length
        // is bounded by the slot size. Empty slots are skipped.
        const std::string n(name, strnlen(name, kUniquePropertySize));
        if (n.empty())
            continue;
        bool found = false;
        for (const PropertyInfo& p : properties_)
            if (sameText(p.name, n)) {
                list->addItem(p.displayName);
                found = true;
                break;
            }
        // A stored name that matches no property of this library is listed as it stands.
        if (!found)
            list->addItem(n);
    }
    control(kUqMode)->addItem(text(14852));
    control(kUqMode)->addItem(text(14854));
    // Process mode 3 is the second entry and the other modes show as the first. onOK maps the
    // entries back to 3 and 1.
    control(kUqMode)->setSelection(u_.processMode == 3 ? 1 : 0);
    setChecked(kUqProperties, u_.newVersionProperties ? 1 : 0);
    setChecked(kUqSecurity, u_.newVersionSecurity ? 1 : 0);
    setChecked(kUqFolders, u_.newVersionFolders ? 1 : 0);
    setChecked(kUqRequests, u_.newVersionRequests ? 1 : 0);
    // Must follow the filling of the controls, because it reads the check box, the number of list
    // entries and the selected mode.
    enableControls();
    return true;
}

// Derives the whole enabled state from the controls each time, so callers can run it after a
// change without knowing what changed.
void UniquenessDialog::enableControls()
{
    const bool on = isChecked(kUqOn) != 0;
    const int entries = control(kUqList)->itemCount();
    for (const int id : {kUqAttrLabel, kUqAttr, kUqList, kUqModeLabel, kUqMode})
        enableControl(id, on);
    // The definition has kUniqueProperties slots, so Add goes grey once the list holds that many.
    enableControl(kUqAdd, on && entries < kUniqueProperties);
    enableControl(kUqRemove, on && entries > 0);
    // The options for new versions matter for the second mode entry (process mode 3) alone, the
    // same condition under which onOK stores them.
    const bool versions = on && control(kUqMode)->selection() == 1;
    for (const int id : {kUqVersionLabel, kUqProperties, kUqSecurity, kUqFolders, kUqRequests})
        enableControl(id, versions);
}

void UniquenessDialog::onCommand(UINT id)
{
    plat::Control* list = control(kUqList);
    if (id == static_cast<UINT>(kUqAdd)) {
        const int chosen = control(kUqAttr)->selection();
        const std::string name = chosen >= 0 ? control(kUqAttr)->itemText(chosen) : std::string();
        // Nothing is added for no selection, a full list or an attribute already listed. The count
        // is checked here as well as through the grey button.
        if (!name.empty() && list->itemCount() < kUniqueProperties && list->findItemText(name) < 0)
            list->addItem(name);
        enableControls();
        return;
    }
    if (id == static_cast<UINT>(kUqRemove)) {
        std::vector<int> selected = list->selectedItems();
        // Deletes from the highest index down. With rows 1 and 3 selected, removing 1 first would
        // turn row 3 into row 2 and the second deletion would hit the wrong entry.
        std::sort(selected.rbegin(), selected.rend());
        for (const int i : selected)
            list->deleteItem(i);
        enableControls();
        return;
    }
    if (id == static_cast<UINT>(kUqOn)) {
        enableControls();
        return;
    }
    Dialog::onCommand(id);
}

void UniquenessDialog::onEvent(const plat::ControlEvent& event)
{
    // A change of mode alters which version options apply, so the enabled state is worked out
    // again; other events go to the base class.
    if (event.controlId == kUqMode && event.kind == plat::ControlEvent::kSelectionChanged) {
        enableControls();
        return;
    }
    Dialog::onEvent(event);
}

void UniquenessDialog::onOK()
{
    // Starts from a default record, so removed properties and options of a mode no longer chosen
    // do not linger in the definition.
    u_ = UniquenessChecks{};
    if (isChecked(kUqOn))
        u_.processMode = control(kUqMode)->selection() == 1 ? 3 : 1;
    if (u_.processMode != 0) {
        // Advances only when an entry is matched to a property, so the names fill the slots from
        // the front without gaps.
        int slot = 0;
        const plat::Control* list = control(kUqList);
        for (int i = 0; i < list->itemCount() && slot < kUniqueProperties; ++i)
            for (const PropertyInfo& p : properties_)
                if (p.displayName == list->itemText(i)) {
                    // The property's own name is stored, not the display name the list shows.
                    // Leaving the loop at the first match gives each entry one slot at most.
                    vyxutil_utlSafeStrcpy(u_.property[slot++], kUniquePropertySize, p.name.c_str());
                    break;
                }
    }
    // For other modes the version flags keep the defaults of the fresh record above, even if their
    // grey boxes are still ticked.
    if (u_.processMode == 3) {
        u_.newVersionProperties = isChecked(kUqProperties) ? 1 : 0;
        u_.newVersionSecurity = isChecked(kUqSecurity) ? 1 : 0;
        u_.newVersionFolders = isChecked(kUqFolders) ? 1 : 0;
        u_.newVersionRequests = isChecked(kUqRequests) ? 1 : 0;
    }
    Dialog::onOK();
}

// ---- Value lists ----------------------------------------------------------------------

std::vector<std::string> valueListOf(const ClientLib* lib, const std::string& property)
{
    // Reads the value list of a property from the client cache. The result stays empty without a
    // session, when the list object cannot be made, or when the read gives anything but S_OK, so
    // callers take empty as "no list to offer".
    std::vector<std::string> out;
    DmObj* list = nullptr;
    if (!lib || FAILED(vyxdmobj_ObjectAllocInitialize(&list, lib->session.hdr.libType, vyxDmObjTypeCvlListCfg, nullptr)))
        return out;
    // The cache knows the list under the property's name with this prefix: property AUTHOR is
    // looked up as "{lp}_AUTHOR".
    const std::string name = "{lp}_" + property;
    vyxutil_utlSafeStrcpy(list->hdr.achName, sizeof list->hdr.achName, name.c_str());
    if (vyxcache_clientReadLibPropCvlList(list, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                          lib->session.achSOAPServerURL, vyxDmObjTypeCvlListCfg, name.c_str()) == S_OK) {
        const auto* cvl = reinterpret_cast<const CvlListCfg*>(list);
        // The count is asked with the size of one slot, the same element size the item look-ups
        // below use; the two must agree.
        const DWORD n = vyxutil_utlVyxListHeldCount(&cvl->values, sizeof(plat::Slot<char>));
        for (DWORD i = 0; i < n; ++i) {
            const auto* slot = static_cast<const plat::Slot<char>*>(
                vyxutil_utlVyxListItem(&cvl->values, i, sizeof(plat::Slot<char>)));
            // Slots without a text and empty texts are left out. The kept values are copied into
            // strings, so they outlive the list object freed below.
            if (const char* v = slot ? slot->get() : nullptr; v && *v)
                out.emplace_back(v);
        }
    }
    vyxdmobj_ObjectAllocFree(&list);
    return out;
}

ValueListDialog::ValueListDialog(std::vector<std::string> entries, std::string current)
    : Dialog(valueListTemplate(), resources()), chosen(std::move(current)), entries_(std::move(entries))
{
}

bool ValueListDialog::onInitDialog()
{
    plat::Control* list = control(kVlList);
    list->addColumn(text(14870), 240);
    for (const std::string& e : entries_)
        list->addItem(e);
    // The current value: a comma list whose entries may be quoted.
    std::vector<std::string> current;
    // A value with a quote left open fails to parse and nothing is preselected. For red, "a,b" the
    // fields are red and a,b, and both rows become selected.
    if (!chosen.empty() && SUCCEEDED(parseCsvLine(chosen, &current)))
        for (const std::string& c : current) {
            // Doubled commas leave empty fields, as the middle one in a,,b; they name no entry.
            if (c.empty())
                continue;
            int i = list->findItemText(c);
            // A current value that the list does not offer is added, so confirming the dialog
            // keeps it.
            if (i < 0)
                i = list->addItem(c);
            list->setItemSelected(i, true);
        }
    return true;
}

void ValueListDialog::onCommand(UINT id)
{
    plat::Control* list = control(kVlList);
    if (id == static_cast<UINT>(kVlAdd)) {
        const std::string typed = trimmed(itemText(kVlEntry));
        if (!typed.empty()) {
            // A typed entry already in the list is selected and not added a second time; a new one
            // is added and selected, so it counts for the result at once.
            int i = list->findItemText(typed);
            if (i < 0)
                i = list->addItem(typed);
            list->setItemSelected(i, true);
        }
        return;
    }
    if (id == static_cast<UINT>(kVlRemove)) {
        std::vector<int> selected = list->selectedItems();
        // From the highest index down, as each deletion moves the later rows up by one.
        std::sort(selected.rbegin(), selected.rend());
        for (const int i : selected)
            list->deleteItem(i);
        return;
    }
    Dialog::onCommand(id);
}

// Builds the value as a comma list of the selected rows in list order. It is the counterpart of
// onInitDialog, which parses the same form with parseCsvLine.
void ValueListDialog::onOK()
{
    chosen.clear();
    const plat::Control* list = control(kVlList);
    for (int i = 0; i < list->itemCount(); ++i) {
        if (!list->itemSelected(i))
            continue;
        // Cut before quoting, so the limit counts the entry's own characters and a cut cannot
        // split a doubled quote.
        std::string entry = list->itemText(i).substr(0, 511);
        // A comma or quote inside an entry would be read as syntax later. The entry a"b becomes
        // "a""b", and x,y becomes "x,y".
        if (entry.find_first_of(",\"") != std::string::npos) {
            std::string quoted = "\"";
            for (const char c : entry)
                quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            entry = quoted + "\"";
        }
        // The blank after the comma is for reading; parseCsvLine trims the fields, so it does not
        // become part of the next entry. Entries red and x,y give red, "x,y".
        chosen += (chosen.empty() ? "" : ", ") + entry;
    }
    Dialog::onOK();
}

// ---- Value editors -----------------------------------------------------------------------

EditorKind editorFor(LONG libType, int dataType)
{
    // Repository type 3 codes: texts 1 and 2, numbers 3, 4, 6 and 10, dates and times 7 to 9.
    (void)libType;
    switch (dataType) {
    case 3: case 4: case 6: case 10: return EditorKind::Number;
    case 7: case 8: case 9: return EditorKind::Date;
    // Also takes codes outside the listed groups: 5, for example, gets the text editor.
    default: return EditorKind::Text;
    }
}

namespace {

// Shows the editor of the attribute with its value.
void showValueEditor(plat::Window& w, const ValueEditorIds& ids, const PropertyInfo* p, LONG libType,
                     const LoadDefinition& d, const std::string& value)
{
    // Without a property the kind is None and all four controls are hidden. Otherwise exactly one
    // editor shows, with the spin as companion of the number field.
    const EditorKind kind = p ? editorFor(libType, p->dataType) : EditorKind::None;
    w.showControl(ids.text, kind == EditorKind::Text);
    w.showControl(ids.number, kind == EditorKind::Number);
    w.showControl(ids.spin, kind == EditorKind::Number);
    w.showControl(ids.date, kind == EditorKind::Date);
    switch (kind) {
    case EditorKind::Text: w.setItemText(ids.text, value); break;
    case EditorKind::Number:
        w.control(ids.spin)->setRange(1, 1000);
        // An empty value starts at 1, the lower end of the spin's range, so the number field does
        // not open blank.
        w.setItemText(ids.number, value.empty() ? "1" : value);
        break;
    case EditorKind::Date: {
        // The format follows the property's subtype: time, date, or the time stamp format for the
        // remaining date codes. p cannot be null here, since the Date kind arises only from a
        // property.
        w.control(ids.date)->setDateFormat(p->dataType == kSubTypeTime   ? d.timeFormat
                                           : p->dataType == kSubTypeDate ? d.dateFormat
                                                                         : d.timeStampFormat);
        SYSTEMTIME t{};
        // The value is a product time string. An empty or unreadable one leaves the picker's date
        // as it was.
        if (!value.empty() && SUCCEEDED(vyxutil_timeGetSystemTimeFromVyxTimeString(&t, value.c_str())))
            w.control(ids.date)->setDate(&t);
        break;
    }
    default: break;
    }
}

// The value of the editor that shows: a product time string for the picker.
std::string editorValue(plat::Window& w, const ValueEditorIds& ids, const PropertyInfo* p, LONG libType)
{
    // Reads the editor that showValueEditor chose, by the same editorFor decision, so both must be
    // called with the same property. Without a property the value is empty.
    switch (p ? editorFor(libType, p->dataType) : EditorKind::None) {
    case EditorKind::Text: return w.itemText(ids.text);
    case EditorKind::Number: return w.itemText(ids.number);
    case EditorKind::Date: {
        SYSTEMTIME t{};
        char text[64] = {};
        // Gives the same string form that showValueEditor parses, so a stored date can be shown
        // again. A picker without a date, or a failed conversion, gives an empty value.
        if (w.control(ids.date)->date(t) && SUCCEEDED(vyxutil_timeGetVyxTimeStringFromSystemTime(text, sizeof text, &t)))
            return text;
        return {};
    }
    default: return {};
    }
}

// The two dialogs share the editor functions and differ in the ids of their controls, which these
// records supply.
constexpr ValueEditorIds kAttrEditor{kAvText, kAvNumber, kAvNumberSpin, kAvDate};
constexpr ValueEditorIds kProfileEditor{kPdText, kPdNumber, kPdNumberSpin, kPdDate};

} // namespace

AttrValueDialog::AttrValueDialog(const std::vector<PropertyInfo>& properties, LONG libType,
                                 const LoadDefinition& definition,
                                 std::function<void(const PropertyInfo&, const std::string&)> apply)
    : Dialog(attrValueTemplate(), resources()), libType_(libType), d_(definition), apply_(std::move(apply))
{
    // Keeps pointers into the caller's vector, which therefore must outlive the dialog and stay
    // unchanged while it is open. Hidden properties are left out.
    for (const PropertyInfo& p : properties)
        if (!p.hidden)
            shown_.push_back(&p);
}

bool AttrValueDialog::onInitDialog()
{
    // Entries are added in the order of shown_, so the selected index of the combo picks the
    // property directly.
    for (const PropertyInfo* p : shown_)
        control(kAvAttr)->addItem(p->displayName);
    control(kAvAttr)->setSelection(0);
    showEditor();
    return true;
}

// Opens the editor for the selected attribute with an empty value, because the dialog sets new
// values for rows and does not show what their cells hold.
void AttrValueDialog::showEditor()
{
    const int i = control(kAvAttr)->selection();
    showValueEditor(*this, kAttrEditor, i >= 0 && i < static_cast<int>(shown_.size()) ? shown_[i] : nullptr, libType_,
                    d_, {});
}

void AttrValueDialog::onEvent(const plat::ControlEvent& event)
{
    // Another attribute may need another kind of editor, so a new selection rebuilds it and drops
    // what was typed for the previous one.
    if (event.controlId == kAvAttr && event.kind == plat::ControlEvent::kSelectionChanged) {
        showEditor();
        return;
    }
    Dialog::onEvent(event);
}

void AttrValueDialog::onOK()
{
    // Applied, and the dialog stays for the next attribute.
    const int i = control(kAvAttr)->selection();
    // Hands the property and the editor's value to the caller's function. The base onOK is not
    // called, which is what keeps the dialog open; the Close button ends it.
    if (i >= 0 && i < static_cast<int>(shown_.size()) && apply_)
        apply_(*shown_[i], editorValue(*this, kAttrEditor, shown_[i], libType_));
}

ProfileDefaultsDialog::ProfileDefaultsDialog(LoadDefinition& definition, const std::vector<PropertyInfo>& properties,
                                             LONG libType, const ClientLib* lib)
    : Dialog(profileDefaultsTemplate(), resources()), d_(definition), libType_(libType), lib_(lib)
{
    // Pointers into the caller's properties, with the same lifetime rule as in the attribute
    // dialog. Row r of the list belongs to shown_[r] throughout.
    for (const PropertyInfo& p : properties)
        if (!p.hidden)
            shown_.push_back(&p);
}

bool ProfileDefaultsDialog::onInitDialog()
{
    plat::Control* list = control(kPdList);
    list->addColumn(text(14860), 160);
    list->addColumn(text(14861), 200);
    for (const PropertyInfo* p : shown_) {
        const int row = list->addItem(p->displayName);
        // Column 1 works as the scratch copy of the values: Set changes it, showEditor reads it,
        // and onOK writes it to the profile.
        list->setItemText(row, 1, d_.profile.value(p->name));
    }
    // The row must be selected before showEditor, which looks up the selection to know the
    // property.
    list->setSelection(0);
    showEditor();
    return true;
}

void ProfileDefaultsDialog::showEditor()
{
    const int row = control(kPdList)->selection();
    // With no row selected the property is null and showValueEditor hides all the editors.
    const PropertyInfo* p = row >= 0 && row < static_cast<int>(shown_.size()) ? shown_[row] : nullptr;
    // The value comes from the list cell and not from the profile, so a value stored with Set
    // reappears when its row is selected again.
    showValueEditor(*this, kProfileEditor, p, libType_, d_, p ? control(kPdList)->itemText(row, 1) : std::string());
    // A text attribute with a value list in the cache offers the list too.
    showControl(kPdPick, p && lib_ && editorFor(libType_, p->dataType) == EditorKind::Text &&
                             !valueListOf(lib_, p->name).empty());
}

void ProfileDefaultsDialog::onEvent(const plat::ControlEvent& event)
{
    // Reloads the editor from the newly selected row. Text that was typed but not stored with Set
    // is replaced.
    if (event.controlId == kPdList && event.kind == plat::ControlEvent::kSelectionChanged && event.on) {
        showEditor();
        return;
    }
    Dialog::onEvent(event);
}

void ProfileDefaultsDialog::onCommand(UINT id)
{
    if (id == static_cast<UINT>(kPdPick)) {
        const int row = control(kPdList)->selection();
        if (row < 0 || row >= static_cast<int>(shown_.size()))
            return;
        // The picker starts from the text in the editor, which may differ from the row's cell.
        ValueListDialog pick(valueListOf(lib_, shown_[row]->name), itemText(kPdText));
        // The choice goes to the edit field alone; Set still has to move it into the row.
        if (pick.doModal(handle()) == plat::IDOK)
            setItemText(kPdText, pick.chosen);
        return;
    }
    if (id == static_cast<UINT>(kPdSet)) {
        const int row = control(kPdList)->selection();
        // Stores the editor's value in the row's second column. The definition's profile is not
        // touched until OK.
        if (row >= 0 && row < static_cast<int>(shown_.size()))
            control(kPdList)->setItemText(row, 1, editorValue(*this, kProfileEditor, shown_[row], libType_));
        return;
    }
    Dialog::onCommand(id);
}

void ProfileDefaultsDialog::onOK()
{
    // The rows' values go to a copy, which replaces the profile only now.
    OwnedProfile copy;
    // If the profile cannot be copied, the definition keeps the one it has.
    if (copy.copyOf(d_.profile.get())) {
        for (std::size_t r = 0; r < shown_.size(); ++r)
            copy.set(shown_[r]->name, control(kPdList)->itemText(static_cast<int>(r), 1));
        // Moving hands the finished copy to the definition, so its profile changes in one step and
        // not attribute by attribute.
        d_.profile = std::move(copy);
    }
    Dialog::onOK();
}

// ---- Compound documents ------------------------------------------------------------------

CpDocSettingsDialog::CpDocSettingsDialog(CpDocSettings& settings) : Dialog(cpdocTemplate(), resources()), s_(settings)
{
}

bool CpDocSettingsDialog::onInitDialog()
{
    // Process mode 1 means references are extracted; other values show as unticked.
    setChecked(kCdProcess, s_.processMode == 1 ? 1 : 0);
    // The order of the strings in these three loops is the meaning of the modes: the entry's index
    // is the number stored in the settings, so reordering them would change saved definitions.
    for (const UINT id : {14880u, 14881u})
        control(kCdNotFound)->addItem(text(id));
    for (const UINT id : {14882u, 14883u})
        control(kCdNotInList)->addItem(text(id));
    for (const UINT id : {14885u, 14886u, 14887u, 14888u})
        control(kCdResolve)->addItem(text(id));
    // A definition may hold a mode outside the entries. Clamping selects an existing one: a
    // resolve mode of 7 shows entry 3, and -1 shows entry 0.
    control(kCdNotFound)->setSelection(std::clamp<LONG>(s_.notFoundMode, 0, 1));
    control(kCdNotInList)->setSelection(std::clamp<LONG>(s_.notInListMode, 0, 1));
    control(kCdResolve)->setSelection(std::clamp<LONG>(s_.resolveMode, 0, 3));
    enableControls();
    return true;
}

void CpDocSettingsDialog::enableControls()
{
    const bool on = isChecked(kCdProcess) != 0;
    for (const int id : {kCdResolveLabel, kCdResolve, kCdNotFoundLabel, kCdNotFound})
        enableControl(id, on);
    // With the third resolve entry the question of files outside the list does not arise, so that
    // choice goes grey even while extraction is on.
    const bool libraryOnly = control(kCdResolve)->selection() == 2;
    enableControl(kCdNotInListLabel, on && !libraryOnly);
    enableControl(kCdNotInList, on && !libraryOnly);
}

void CpDocSettingsDialog::onEvent(const plat::ControlEvent& event)
{
    // The two controls that enableControls depends on: the extraction box and the resolve mode.
    if ((event.controlId == kCdProcess && event.kind == plat::ControlEvent::kClicked) ||
        (event.controlId == kCdResolve && event.kind == plat::ControlEvent::kSelectionChanged)) {
        enableControls();
        return;
    }
    Dialog::onEvent(event);
}

void CpDocSettingsDialog::onOK()
{
    s_.processMode = isChecked(kCdProcess) ? 1 : 0;
    // selection gives a negative index when nothing is chosen; max stores mode 0 then. The same
    // holds for the two lines below.
    s_.notFoundMode = std::max(0, control(kCdNotFound)->selection());
    s_.notInListMode = std::max(0, control(kCdNotInList)->selection());
    s_.resolveMode = std::max(0, control(kCdResolve)->selection());
    Dialog::onOK();
}

// ---- Import mode, row count, formats ----------------------------------------------------

ImportModeDialog::ImportModeDialog() : Dialog(importModeTemplate(), resources()) {}

void ImportModeDialog::onOK()
{
    // Set on OK alone. When the dialog is cancelled the caller ignores mode and answers Idle,
    // which the loader takes as a cancelled import.
    mode = isChecked(kImRun) ? Phase::ImportAndRun : Phase::Import;
    Dialog::onOK();
}

RowCountDialog::RowCountDialog() : Dialog(rowCountTemplate(), resources()) {}

bool RowCountDialog::onInitDialog()
{
    control(kRcSpin)->setRange(0, 10000);
    control(kRcSpin)->setValue(100);
    setItemText(kRcCount, "100");
    return true;
}

void RowCountDialog::onOK()
{
    // The field can be typed into freely, so the spin's range is applied again: 20000 gives 10000,
    // and an empty field gives 0, for which addRows adds nothing.
    count = std::clamp(std::atoi(itemText(kRcCount).c_str()), 0, 10000);
    Dialog::onOK();
}

DateTimeFormatDialog::DateTimeFormatDialog(LoadDefinition& definition)
    : Dialog(dateTimeTemplate(), resources()), d_(definition)
{
}

bool DateTimeFormatDialog::onInitDialog()
{
    // Ties each combo to its default format and to the definition's current format, so one loop
    // can fill all three.
    const std::pair<int, std::pair<const char*, const std::string*>> fields[] = {
        {kDtDate, {kDefaultDateFormat, &d_.dateFormat}},
        {kDtTime, {kDefaultTimeFormat, &d_.timeFormat}},
        {kDtStamp, {kDefaultTimeStampFormat, &d_.timeStampFormat}}};
    for (const auto& [id, f] : fields) {
        plat::Control* combo = control(id);
        combo->addItem(f.first);
        // The current format is added only when it differs from the default, which would otherwise
        // be listed twice.
        if (*f.second != f.first)
            combo->addItem(*f.second);
        combo->setText(*f.second);
    }
    return true;
}

void DateTimeFormatDialog::onOK()
{
    // Cuts the typed format to 256 characters and falls back to the default for an empty field, so
    // no empty format reaches the definition from here.
    const auto take = [&](int id, const char* fallback) {
        const std::string t = itemText(id).substr(0, 256);
        return t.empty() ? std::string(fallback) : t;
    };
    d_.dateFormat = take(kDtDate, kDefaultDateFormat);
    d_.timeFormat = take(kDtTime, kDefaultTimeFormat);
    d_.timeStampFormat = take(kDtStamp, kDefaultTimeStampFormat);
    Dialog::onOK();
}

// ---- The main window ---------------------------------------------------------------------

LoaderWindow::LoaderWindow() : Dialog(mainTemplate(), resources()), panes_(4) {}

// Asks a running load to stop before loader_ is destroyed, because the workers hold a reference to
// it.
LoaderWindow::~LoaderWindow() { loader_.stopLoad(); }

int LoaderWindow::run() { return doModal(); }

// The condition for commands that touch the definition, the session or the rows: a phase's workers
// use all of these, so the commands wait until the loader is idle.
bool LoaderWindow::ready() const { return loader_.loggedIn() && loader_.phase() == Phase::Idle; }

bool LoaderWindow::onInitDialog()
{
    setPlacesControls(true);
    buildMenu();
    setAccelerators({{kVirtualKeyDelete, 0, cmd::kDeleteRows}, {'A', plat::kAcceleratorControl, kSelectAll}});
    // runLoad is called on the window's thread and pumps messages while it waits for workers. Menu
    // commands can therefore arrive in the middle of a run, and commandEnabled is what holds them
    // back.
    loader_.pump = [] { plat::pumpMessages(); };
    // importList starts an import without a mode, and the loader then asks through this function.
    // Any answer but OK becomes Idle, which cancels the import.
    loader_.askImportMode = [this] {
        ImportModeDialog dialog;
        return dialog.doModal(handle()) == plat::IDOK ? dialog.mode : Phase::Idle;
    };
    plat::Control* list = control(kItemList);
    // Supplies each cell as the list draws it. The list counts columns in display order while the
    // table counts them as they were built.
    list->setVirtualRowSource([this](int row, int column, plat::VirtualCell& cell) {
        const std::vector<int> order = loader_.table.order();
        // Maps the display column to the table column: with the order 2, 0, 1, display column 0
        // reads table column 2. A column outside the order is used as it is.
        const int c = column >= 0 && column < static_cast<int>(order.size()) ? order[column] : column;
        cell.text = loader_.table.cell(row, c);
        cell.textColour = rowColour(row);
    });

    // The desktop's session, when it runs logged in.
    // The client command library is asked by name: the loader runs without it too.
    using GetClientLib = HRESULT (*)(ClientLib*, const char*, void*);
    ClientLib lib;
    // Zeroed first because the record is freed below even when no module or function was found to
    // fill it.
    std::memset(static_cast<void*>(&lib), 0, sizeof lib);
    const plat::ModuleHandle commands = plat::loadModule("QanClCmd");
    const auto getClientLib =
        commands ? plat::moduleFunction<GetClientLib>(commands, "vyxdsktpcmd_libraryGetClientLib") : nullptr;
    // A session is taken over only when the module and its function exist, the call succeeds and
    // the desktop is logged in. Otherwise the window opens without a session and Login stays
    // available.
    if (getClientLib && SUCCEEDED(getClientLib(&lib, nullptr, nullptr)) && lib.session.lLoggedIn) {
        loader_.useSession(lib);
        // Marks the session as belonging to the desktop: Login and Logout go grey, and leaving the
        // loader does not log it out.
        loader_.borrowedSession = true;
        loader_.afterLogin();
        // afterLogin has just built the table's columns; this copies them to the list control.
        resetColumns();
    }
    // useSession has taken its own copy, so the local record can go in either case.
    vyxdmobj_ClientLibFree(&lib);
    if (!loader_.borrowedSession && !loader_.table.columns().empty())
        resetColumns();   // a table the program filled before the window showed
    move({rect().x, rect().y, kMinWidth + 100, kMinHeight + 100});
    layout(kMinWidth + 100, kMinHeight + 100);
    centerOn(owner());
    // Workers change the table from other threads without touching the window. This timer brings
    // their changes and the pane texts to the screen twice a second.
    setTimer(kRefreshTimer, 500);
    refreshList();
    return true;
}

void LoaderWindow::buildMenu()
{
    plat::Menu bar;
    plat::Menu& library = bar.appendPopup(text(41301));
    library.append(cmd::kLogin, text(41304));
    library.append(cmd::kLogout, text(41305));
    library.appendSeparator();
    library.append(cmd::kStart, text(14800));
    library.appendSeparator();
    library.append(cmd::kOpenDefinition, text(41319));
    library.append(cmd::kSaveDefinition, text(41320));
    library.append(cmd::kSaveDefinitionAs, text(41321));
    library.appendSeparator();
    library.append(cmd::kExit, text(41306));
    plat::Menu& defaults = bar.appendPopup(text(41302));
    // Pairs of command id and language string, in menu order. A new entry also needs a case in
    // onCommand, and one in commandEnabled unless it should follow the default rule.
    const std::pair<UINT, UINT> defaultEntries[] = {
        {cmd::kDefaultTemplate, 41307}, {cmd::kDefaultProfile, 41308},   {cmd::kDefaultSecurity, 41309},
        {cmd::kDefaultFolders, 41310},  {cmd::kDefaultNumbering, 41311}, {cmd::kDefaultPrint, 41312},
        {cmd::kDefaultRendition, 41313}, {cmd::kSubmitTrigger, 41314},   {cmd::kCpDocSettings, 41315},
        {cmd::kUniqueness, 41316},      {cmd::kDateTimeFormats, 41317},  {cmd::kProcessSettings, 41318}};
    for (const auto& [id, label] : defaultEntries)
        defaults.append(id, text(label));
    plat::Menu& items = bar.appendPopup(text(41303));
    const std::pair<UINT, UINT> itemEntries[] = {{cmd::kAddFiles, 41322}, {cmd::kAddRows, 41323},
                                                 {cmd::kDeleteRows, 41324}, {cmd::kImport, 41325},
                                                 {cmd::kExport, 41326}};
    for (const auto& [id, label] : itemEntries)
        items.append(id, text(label));
    items.appendSeparator();
    // The eight row commands have consecutive ids from kRowTemplate, and their labels run from
    // 14920 to 14927. Both sequences must keep the same order; onContextMenu relies on this too.
    for (UINT i = 0; i < 8; ++i)
        items.append(cmd::kRowTemplate + i, text(14920 + i));
    setMenu(bar);
}

// The one rule for what may run now. onInitMenuPopup greys entries by it, and onCommand checks it
// again, since accelerators reach onCommand without an opened menu.
bool LoaderWindow::commandEnabled(UINT id)
{
    const bool logged = loader_.loggedIn();
    const bool rows = loader_.table.rowCount() > 0;
    const bool selected = !selectedRows().empty();
    switch (id) {
    // A borrowed session belongs to the desktop, so the loader offers neither login nor logout for
    // it.
    case cmd::kLogin: return !logged && !loader_.borrowedSession;
    case cmd::kLogout: return ready() && !loader_.borrowedSession;
    // Does not ask for an idle loader: during a run this entry stays usable and its label changes
    // to the stop texts.
    case cmd::kStart: return logged && rows;
    case cmd::kExit: case cmd::kDateTimeFormats: case cmd::kAddRows: return true;
    // Needs a path from an earlier open or save; without one, Save As is the way to store the
    // definition.
    case cmd::kSaveDefinition: return ready() && !loader_.definitionPath.empty();
    case cmd::kExport: return ready() && rows;
    default:
        // The row commands form one range of ids and need selected rows besides an idle, logged-in
        // loader.
        if (id >= cmd::kRowTemplate && id <= cmd::kRowSubmit)
            return ready() && selected;
        return ready();
    }
}

void LoaderWindow::onInitMenuPopup(plat::Menu& menu)
{
    for (int i = 0; i < menu.count(); ++i) {
        plat::Menu::Item& item = menu.item(i);
        if (item.isSeparator() || item.popup)
            continue;
        // Clears both marks before setting them, so each opening of a menu shows the present state
        // and not a leftover from the last.
        item.flags = (item.flags & ~(plat::MF_GRAYED | plat::MF_CHECKED)) |
                     (commandEnabled(item.id) ? 0 : plat::MF_GRAYED);
        if (item.id == cmd::kSubmitTrigger && loader_.definition.submitTrigger)
            item.flags |= plat::MF_CHECKED;
        if (item.id == cmd::kStart) {
            const bool running = loader_.phase() != Phase::Idle;
            // Three labels for one entry: idle, running, and running with a stop already
            // requested.
            item.text = text(!running ? 14800 : loader_.stopRequested() ? 14802 : 14801);
            if (running)
                item.flags |= plat::MF_CHECKED;
        }
    }
}

void LoaderWindow::layout(int width, int height)
{
    const int w = std::max(width, kMinWidth);
    const int h = std::max(height, kMinHeight);
    // Pane edges are worked out from the right, so the first pane takes the rounding remainder.
    // For a width of 1000 the shares are 150 and 350, and the right edges fall at 350, 700, 850
    // and 1000.
    const int p15 = static_cast<int>(0.15 * w);
    const int p35 = static_cast<int>(0.35 * w);
    const int ends[4] = {w - p15 - p15 - p35, w - p15 - p15, w - p15, w};
    const int ids[4] = {kPaneStatus, kPaneEmpty, kPaneCounts, kPaneLibrary};
    int left = 0;
    for (int i = 0; i < 4; ++i) {
        // Leaves 2 pixels free on each side: with the edges above, the first pane starts at 2 and
        // is 346 wide. A control that does not exist is passed over.
        if (plat::Control* pane = control(ids[i]))
            pane->setPlacement({left + 2, h - 20, ends[i] - left - 4, 18});
        left = ends[i];
    }
    // The list starts at 8 and ends 24 above the bottom edge, 4 pixels clear of the panes, which
    // begin at h - 20.
    if (plat::Control* list = control(kItemList))
        list->setPlacement({4, 8, w - 8, h - 8 - 24});
}

void LoaderWindow::onSize(int width, int height) { layout(width, height); }

// Rebuilds the list control's columns from the table. It has to run after the table's columns or
// their order change, because the virtual row source maps display columns through the same order.
void LoaderWindow::resetColumns()
{
    plat::Control* list = control(kItemList);
    list->clearColumns();
    // Each column as wide as its title or its widest cell, whichever is wider.
    const auto& columns = loader_.table.columns();
    const int rows = loader_.table.rowCount();
    for (const int c : loader_.table.order()) {
        std::size_t widest = columns[c].title.size();
        for (int r = 0; r < rows; ++r)
            widest = std::max(widest, loader_.table.cell(r, c).size());
        // About 7 pixels a character plus 12 for margins, held between 60 and 400: 10 characters
        // give 82, 5 give 47 and so 60, and 60 give 432 and so 400.
        list->addColumn(columns[c].title, std::clamp<int>(static_cast<int>(widest) * 7 + 12, 60, 400));
    }
    showPane(3, loader_.libraryName());
}

void LoaderWindow::showPane(int pane, const std::string& t)
{
    // The position in this array is the pane number used by the loader's paneText, and the order
    // is the same as in layout.
    const int ids[4] = {kPaneStatus, kPaneEmpty, kPaneCounts, kPaneLibrary};
    setItemText(ids[pane], t);
}

void LoaderWindow::refreshList()
{
    plat::Control* list = control(kItemList);
    // The control's row count is set only when it differs, as after an import; an ordinary timer
    // tick just redraws.
    if (list->itemCount() != loader_.table.rowCount())
        list->setVirtualItemCount(loader_.table.rowCount());
    list->redrawVirtualRows();
    // Pane 1 is left alone, as the loader supplies texts for panes 0, 2 and 3.
    for (const int pane : {0, 2, 3})
        showPane(pane, loader_.paneText(pane));
}

DWORD LoaderWindow::rowColour(int row) const
{
    const LoaderItem* item = loader_.table.item(row);
    if (!item)
        return plat::kDefaultColour;
    // A failure outweighs success, so an item with both flags set shows red. An item with neither
    // keeps the default colour.
    return item->failed ? kRed : item->succeeded ? kGreen : plat::kDefaultColour;
}

std::vector<int> LoaderWindow::selectedRows() const
{
    const plat::Control* list = control(kItemList);
    return list ? list->selectedItems() : std::vector<int>{};
}

void LoaderWindow::onTimer(UINT id)
{
    if (id == kRefreshTimer)
        refreshList();
}

void LoaderWindow::onEvent(const plat::ControlEvent& event) { Dialog::onEvent(event); }

void LoaderWindow::onContextMenu(int x, int y)
{
    plat::Menu menu;
    for (UINT i = 0; i < 8; ++i) {
        // Divides the eight row commands into two groups of four.
        if (i == 4)
            menu.appendSeparator();
        menu.append(cmd::kRowTemplate + i, text(14920 + i),
                    commandEnabled(cmd::kRowTemplate + i) ? 0 : plat::MF_GRAYED);
    }
    // With TPM_RETURNCMD the menu returns the chosen id and sends no command message, so it is
    // passed on here. A dismissed menu returns 0.
    if (const UINT chosen = plat::trackPopupMenu(menu, plat::TPM_RETURNCMD, x, y, handle()))
        onCommand(chosen);
}

void LoaderWindow::login()
{
    ClientLib* lib = loader_.session();
    if (lib->session.lLoggedIn)
        vyxlibmg_libraryLogout(lib);
    // Asks for automatic login and rules out the network login, leaving the other flags as they
    // are.
    lib->dwFlags = (lib->dwFlags | kClientLibAutoLogin) & ~kClientLibAllowNetworkLogin;
    // The configuration dialog may log in itself, so the explicit login below runs only when it
    // ended with S_OK and still no session.
    if (vyxlibmg_libraryConfigureDialog(lib, 1) == S_OK && !lib->session.lLoggedIn) {
        // Set once more, since the dialog worked on the same record and may have changed its
        // flags.
        lib->dwFlags = (lib->dwFlags | kClientLibAutoLogin) & ~kClientLibAllowNetworkLogin;
        vyxlibmg_libraryLogin(lib, 2, handle());
    }
    // Runs whether or not a session came about, so rows and columns are brought in line with the
    // present state either way.
    loader_.afterLogin();
    resetColumns();
}

void LoaderWindow::logout()
{
    loader_.logout();
    control(kItemList)->clearColumns();
    showPane(3, {});
}

void LoaderWindow::addFiles()
{
    // Receives all chosen paths as one text joined with the separator passed below. A bar cannot
    // occur in a Windows file name, so splitting at it is unambiguous.
    std::vector<char> buffer(200000, '\0');
    const int n = vyxdutl_fileMultiFileOpen(buffer.data(), static_cast<DWORD>(buffer.size()), text(14911).c_str(),
                                            text(14910).c_str(), 0, 1, "|", handle());
    if (n <= 0)
        return;
    std::string joined(buffer.data());
    std::size_t start = 0;
    // For a|b the first pass takes a and moves start to 2, and the second finds no further bar,
    // takes b and leaves. A trailing bar leads to one more pass with an empty path, which is
    // skipped.
    while (start <= joined.size()) {
        const auto end = joined.find('|', start);
        const std::string path = joined.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!path.empty())
            loader_.addItemRow(path);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    refreshList();
}

void LoaderWindow::addRows()
{
    RowCountDialog dialog;
    if (dialog.doModal(handle()) != plat::IDOK)
        return;
    for (int i = 0; i < dialog.count; ++i)
        loader_.addItemRow({});
    refreshList();
}

void LoaderWindow::deleteRows()
{
    // Workers hold pointers to the rows' items during a phase, and deleting a row destroys its
    // item, so rows go only while the loader is idle.
    if (loader_.phase() != Phase::Idle)
        return;
    loader_.table.deleteRows(selectedRows());
    // The selection is by index, and after the deletion the same indexes would mean other rows,
    // which a second Delete would then remove.
    control(kItemList)->setSelection(-1);
    refreshList();
}

void LoaderWindow::importList()
{
    char path[261] = {};
    if (vyxdutl_fileFileSelect(path, text(14899).c_str(), text(14900).c_str(), 1, handle()) != S_OK)
        return;
    // Idle stands for "no mode chosen yet" and makes the loader ask through askImportMode.
    loader_.importItemList(path, Phase::Idle);
    refreshList();
}

void LoaderWindow::exportList()
{
    char path[261] = {};
    if (vyxdutl_fileFileSelect(path, text(14896).c_str(), text(14895).c_str(), 0, handle()) != S_OK)
        return;
    std::string file = path;
    // Looks at the file name alone, so a dot in a folder does not count: list in a folder named
    // a.b still becomes list.csv.
    if (std::filesystem::path(file).filename().string().find('.') == std::string::npos)
        file += ".csv";
    // Comes after the extension is added, so the question concerns the file that will really be
    // written. An answer other than Yes leaves it alone.
    if (std::filesystem::exists(file) &&
        vyxdmmsg_dialogsDisplayMsg(handle(), resources(), plat::MB_YESNO, 14897, 14898, file.c_str()) != plat::IDYES)
        return;
    loader_.exportItemList(file);
}

void LoaderWindow::openDefinition()
{
    // A definition kept in the library first; the file dialog when the
    // desktop or its integration is not there or the user cancelled.
    std::string file;
    // A failure ends the command. Success with an empty path means there is no library copy to
    // open, and the file dialog follows.
    if (FAILED(loader_.openDefinitionFromLibrary(&file, handle())))
        return;
    char path[261] = {};
    if (file.empty() && vyxdutl_fileFileSelect(path, text(14902).c_str(), text(14901).c_str(), 1, handle()) != S_OK)
        return;
    if (file.empty())
        file = path;
    if (std::filesystem::path(file).filename().string().find('.') == std::string::npos)
        file += ".vld";
    DefinitionHeader header;
    const HRESULT opened = loader_.openDefinition(file, &header);
    // Told apart from other failures so the message can name the limit. Shifting by 20 bits turns
    // bytes into MiB: 4194304 bytes would read 4.
    if (opened == kDefinitionTooLarge)
        plat::messageBox(handle(),
                         file + "\nThe file is larger than " + std::to_string(plat::kProfileFileLimit >> 20) +
                             " MiB, the most a load definition may hold, and was not opened.",
                         text(14897), plat::MB_OK | plat::MB_ICONEXCLAMATION);
    // Only a warning: by now the definition has been opened, though it was saved for another
    // library.
    if (SUCCEEDED(opened) && header.otherLibrary)
        vyxdmmsg_dialogsDisplayMsg(handle(), resources(), plat::MB_ICONEXCLAMATION, 14897, 14903,
                                   header.libraryName.c_str(), loader_.libraryName().c_str());
    resetColumns();
}

void LoaderWindow::saveDefinitionAs()
{
    char path[261] = {};
    if (vyxdutl_fileFileSelect(path, text(14896).c_str(), text(14894).c_str(), 0, handle()) != S_OK)
        return;
    std::string file = path;
    if (std::filesystem::path(file).filename().string().find('.') == std::string::npos)
        file += ".vld";
    if (std::filesystem::exists(file) &&
        vyxdmmsg_dialogsDisplayMsg(handle(), resources(), plat::MB_YESNO, 14897, 14898, file.c_str()) != plat::IDYES)
        return;
    // The check-in reads the saved file, so it is tried only when saving succeeded.
    if (SUCCEEDED(loader_.saveDefinition(file)))
        loader_.checkInDefinition(file, handle());
}

// Serves six commands: template, print and rendition, each as a default of the definition or for
// the selected rows. The command decides the kind of configuration, the definition's field and the
// column.
void LoaderWindow::chooseCfg(UINT command)
{
    const LONG kind = command == cmd::kDefaultTemplate || command == cmd::kRowTemplate ? vyxDmObjTypeDocTemplateCfg
                      : command == cmd::kDefaultPrint || command == cmd::kRowPrint   ? vyxDmObjTypePrintCfg
                                                                                     : vyxDmObjTypeRenditionCfg;
    std::vector<std::string> names;
    utlVyxList list{};
    // If the names cannot be read, the dialog still opens with its empty entry, so a setting can
    // be cleared.
    if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&list, kind, 0, 0, 0, nullptr, loader_.session()))) {
        const DWORD n = vyxutil_utlVyxListHeldCount(&list, sizeof(NameEntry));
        for (DWORD i = 0; i < n; ++i) {
            const auto* e = static_cast<const NameEntry*>(vyxutil_utlVyxListItem(&list, i, sizeof(NameEntry)));
            // The name array may be full without a terminator, so the copy is bounded by the
            // array's size.
            names.emplace_back(e->achName, strnlen(e->achName, sizeof e->achName));
        }
    }
    // The names have been copied into strings by now. The list was zeroed when declared, so
    // freeing it is also in order after a failed read.
    vyxdmobj_NameListFree(&list);
    // Null marks a row command. A default command gets the field to read and write, and its
    // current value is preselected; a row command starts from the empty entry.
    std::string* field = command == cmd::kDefaultTemplate    ? &loader_.definition.docTemplate
                         : command == cmd::kDefaultPrint     ? &loader_.definition.printCfg
                         : command == cmd::kDefaultRendition ? &loader_.definition.renditionCfg
                                                             : nullptr;
    CfgSelectDialog dialog(names, field ? *field : std::string());
    if (dialog.doModal(handle()) != plat::IDOK)
        return;
    if (field) {
        *field = dialog.chosen;
        return;
    }
    const UINT column = command == cmd::kRowTemplate ? ids::kColumnTemplate
                        : command == cmd::kRowPrint  ? ids::kColumnPrint
                                                     : ids::kColumnRendition;
    // Cells are addressed by the column's title, which comes from the same language string as the
    // column itself.
    loader_.setCellForRows(selectedRows(), text(column), dialog.chosen);
    refreshList();
}

void LoaderWindow::chooseNumbering(UINT command)
{
    std::vector<std::string> configurations, attributes;
    utlVyxList list{};
    if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&list, vyxDmObjTypeDocNumberCfg, 0, 0, 0, nullptr, loader_.session()))) {
        const DWORD n = vyxutil_utlVyxListHeldCount(&list, sizeof(NameEntry));
        for (DWORD i = 0; i < n; ++i) {
            const auto* e = static_cast<const NameEntry*>(vyxutil_utlVyxListItem(&list, i, sizeof(NameEntry)));
            configurations.emplace_back(e->achName, strnlen(e->achName, sizeof e->achName));
        }
    }
    vyxdmobj_NameListFree(&list);
    for (const PropertyInfo& p : loader_.properties())
        if (!p.hidden)
            attributes.push_back(p.displayName);
    NumberingDialog dialog(configurations, attributes);
    LoadDefinition& d = loader_.definition;
    if (command == cmd::kDefaultNumbering) {
        dialog.configuration = d.numberingCfg;
        // The definition keeps the property's name and the dialog shows display names. A name this
        // library does not know is passed on unchanged.
        const PropertyInfo* p = loader_.propertyByName(d.numberingProperty);
        dialog.attribute = p ? p->displayName : d.numberingProperty;
        dialog.rename = d.rename;
    }
    if (dialog.doModal(handle()) != plat::IDOK)
        return;
    // The way back from display name to property name, with the same fallback when there is no
    // match.
    const PropertyInfo* chosen = loader_.propertyByDisplayName(dialog.attribute);
    const std::string attribute = chosen ? chosen->name : dialog.attribute;
    if (command == cmd::kDefaultNumbering) {
        d.numberingCfg = dialog.configuration;
        // Without a configuration the attribute has no meaning, so both are stored empty.
        d.numberingProperty = dialog.configuration.empty() ? std::string() : attribute;
        d.rename = dialog.rename;
        return;
    }
    // For rows a configuration needs an attribute; without one a message appears and no cell
    // changes. An empty configuration passes.
    if (!dialog.configuration.empty() && attribute.empty()) {
        vyxdmmsg_dialogsDisplayMsg(handle(), resources(), plat::MB_ICONEXCLAMATION, 14912, 14913);
        return;
    }
    loader_.setCellForRows(selectedRows(), text(ids::kColumnNumbering),
                           Loader::numberingToText(dialog.configuration, attribute, dialog.rename));
    refreshList();
}

void LoaderWindow::submitForRows()
{
    const int answer = vyxdmmsg_dialogsDisplayMsg(handle(), resources(), plat::MB_YESNO, 14914, 14915);
    // An answer that is neither Yes nor No, as when the message could not be shown, leaves the
    // rows unchanged.
    if (answer != plat::IDYES && answer != plat::IDNO)
        return;
    loader_.setCellForRows(selectedRows(), text(ids::kColumnSubmit),
                           text(answer == plat::IDYES ? ids::kYes : ids::kNo));
    refreshList();
}

// Opens the editor for security or folder actions. For the defaults it works directly on the
// definition's arrays; for rows it fills a scratch array that is turned into cell text.
void LoaderWindow::editActions(UINT command)
{
    LoadDefinition& d = loader_.definition;
    const LONG mode = 3, context = 83;
    if (command == cmd::kDefaultSecurity) {
        // The editor is told the number of entries and writes into the array, so the definition
        // must hold kSecurityEntries of them; the folder call depends on kFolderEntries in the
        // same way.
        vyxcfgutil_securityactionSet(mode, context, kSecurityEntries, d.security.data(), loader_.session(), handle());
    } else if (command == cmd::kDefaultFolders) {
        vyxcfgutil_folderactionSet(mode, context, kFolderEntries, d.folders.data(), loader_.session(), handle());
    } else if (command == cmd::kRowSecurity) {
        // Begins with blank entries, not with the cells' content, since the selected rows may
        // differ. If the editor does not succeed, no cell is changed.
        std::vector<CfgSecurityAction> entries(kSecurityEntries);
        if (SUCCEEDED(vyxcfgutil_securityactionSet(mode, context, kSecurityEntries, entries.data(), loader_.session(),
                                                   handle())))
            loader_.setCellForRows(selectedRows(), text(ids::kColumnSecurity), loader_.securityListText(entries));
    } else {
        std::vector<CfgFolderAction> entries(kFolderEntries);
        if (SUCCEEDED(vyxcfgutil_folderactionSet(mode, context, kFolderEntries, entries.data(), loader_.session(),
                                                 handle())))
            loader_.setCellForRows(selectedRows(), text(ids::kColumnFolders), loader_.folderListText(entries));
    }
    refreshList();
}

void LoaderWindow::onCommand(UINT id)
{
    // Handled before the check below, whose default rule would demand a login; selecting rows
    // needs an idle loader and no session.
    if (id == kSelectAll) {
        if (loader_.phase() == Phase::Idle)
            for (int r = 0; r < loader_.table.rowCount(); ++r)
                control(kItemList)->setItemSelected(r, true);
        return;
    }
    // The closing commands skip the check, because the default rule would otherwise refuse
    // IDCANCEL without a login or during a run, and the window could not be closed.
    if (id != plat::IDCANCEL && id != plat::IDOK && id != cmd::kExit && !commandEnabled(id))
        return;
    switch (id) {
    case cmd::kLogin: login(); break;
    case cmd::kLogout: logout(); break;
    case cmd::kStart: loader_.runLoad(); break;
    case cmd::kExit:
    case plat::IDCANCEL:
        // The order matters: the load is told to stop first, then the session is logged out, then
        // the dialog ends.
        loader_.stopLoad();
        // A borrowed session stays logged in, as the desktop goes on using it.
        if (!loader_.borrowedSession && loader_.loggedIn())
            vyxlibmg_libraryLogout(loader_.session());
        endDialog(plat::IDOK);
        break;
    case cmd::kDefaultTemplate: case cmd::kDefaultPrint: case cmd::kDefaultRendition:
    case cmd::kRowTemplate: case cmd::kRowPrint: case cmd::kRowRendition: chooseCfg(id); break;
    case cmd::kDefaultNumbering: case cmd::kRowNumbering: chooseNumbering(id); break;
    case cmd::kDefaultSecurity: case cmd::kDefaultFolders: case cmd::kRowSecurity: case cmd::kRowFolders:
        editActions(id);
        break;
    case cmd::kSubmitTrigger: loader_.definition.submitTrigger = loader_.definition.submitTrigger ? 0 : 1; break;
    case cmd::kDefaultProfile: {
        ProfileDefaultsDialog dialog(loader_.definition, loader_.properties(), loader_.libType(), loader_.session());
        dialog.doModal(handle());
        break;
    }
    case cmd::kRowAttribute: {
        // Taken once, before the dialog opens. It stays open for several attributes, and each
        // Apply goes to these same rows. The function holds rows by reference, which is in order
        // because doModal returns before rows goes out of scope.
        const std::vector<int> rows = selectedRows();
        AttrValueDialog dialog(loader_.properties(), loader_.libType(), loader_.definition,
                               [&](const PropertyInfo& p, const std::string& value) {
                                   // A property column bears the display name as its title, so
                                   // that name finds the cell.
                                   loader_.setCellForRows(rows, p.displayName, value);
                                   refreshList();
                               });
        dialog.doModal(handle());
        break;
    }
    case cmd::kUniqueness: {
        // This dialog and the ones below are given parts of the definition by reference and write
        // to them in their onOK, so nothing is left to copy back here.
        UniquenessDialog dialog(loader_.definition.unique, loader_.properties());
        dialog.doModal(handle());
        break;
    }
    case cmd::kCpDocSettings: {
        CpDocSettingsDialog dialog(loader_.definition.cpdoc);
        dialog.doModal(handle());
        break;
    }
    case cmd::kDateTimeFormats: {
        DateTimeFormatDialog dialog(loader_.definition);
        dialog.doModal(handle());
        break;
    }
    case cmd::kProcessSettings: {
        ProcessSettingsDialog dialog(loader_.definition);
        dialog.doModal(handle());
        break;
    }
    case cmd::kOpenDefinition: openDefinition(); break;
    case cmd::kSaveDefinition:
        // Writes to the path the definition already has; the check-in follows only if that
        // succeeded.
        if (SUCCEEDED(loader_.saveDefinition(loader_.definitionPath)))
            loader_.checkInDefinition(loader_.definitionPath, handle());
        break;
    case cmd::kSaveDefinitionAs: saveDefinitionAs(); break;
    case cmd::kAddFiles: addFiles(); break;
    case cmd::kAddRows: addRows(); break;
    case cmd::kDeleteRows: deleteRows(); break;
    case cmd::kImport: importList(); break;
    case cmd::kExport: exportList(); break;
    case cmd::kRowSubmit: submitForRows(); break;
    default: Dialog::onCommand(id); break;
    }
    // Brings rows, colours and panes up to date after the command without waiting for the next
    // timer tick.
    refreshList();
}

} // namespace loader
