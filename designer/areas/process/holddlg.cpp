// designer/areas/process/holddlg.cpp — the hold editor.

#include "designer/areas/process/holddlg.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/session.h"
#include "core/util/filepath.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/vyxlist.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "interfaces/clcmdexports.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/winerror.h"

namespace cfgpc {
namespace {

using plat::ControlKind;
namespace st = plat::style;


// The description is given as a byte offset into HoldCfg, since the base dialog receives the
// record as a plain DmObj.
const EditorSpec kHoldEditor{kHoldDialog, 21900, kHdName, kHdDescription, kHdTabs, kHdApply, kHdClose, 21903, 21934,
                             offsetof(HoldCfg, achDescription)};

// showPage switches controls by id range: 21920 to 21924 for the first tab, 21930 to 21934 for the
// second. A new page control needs an id inside its tab's range; ids outside both ranges, such as
// the name and the buttons, are not touched when the tab changes.
plat::DialogTemplate holdTemplate()
{
    return plat::DialogTemplate{kHoldDialog, "Hold", {
        {kHdNameLabel, ControlKind::kStatic, "Name:"},
        {kHdName, ControlKind::kEdit},
        {kHdDescriptionLabel, ControlKind::kStatic, "Description:"},
        {kHdDescription, ControlKind::kEdit, "", st::kMultiline},
        {kHdTabs, ControlKind::kTab},
        {kHdAnyClass, ControlKind::kCheckBox, "Documents of any class"},
        {kHdSecondList, ControlKind::kCheckBox, "In the second hold list"},
        {kHdRecordInProperty, ControlKind::kCheckBox, "Record holds in a property"},
        {kHdPropertyLabel, ControlKind::kStatic, "Property:"},
        {kHdProperty, ControlKind::kCombo},
        {kHdSourceLabel, ControlKind::kStatic, "Replicated from:"},
        {kHdSource, ControlKind::kEdit, "", st::kReadOnly},
        {kHdTimeLabel, ControlKind::kStatic, "Replicated on:"},
        {kHdTime, ControlKind::kEdit, "", st::kReadOnly},
        {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
        {kHdClose, ControlKind::kButton, "Close"},
        {kHdApply, ControlKind::kButton, "Apply"},
    }};
}

} // namespace

// Inverse of holdChecksOf, so the two must change together, and holdUsesClasses relies on 3 and 4
// as well. Any class unticked with the second list ticked gives 4, which holdChecksOf turns back
// into false and true.
LONG holdTypeOf(bool anyClass, bool secondList)
{
    if (anyClass)
        return secondList ? 2 : 1;
    return secondList ? 4 : 3;
}

bool holdChecksOf(LONG type, bool* anyClass, bool* secondList)
{
    // The outputs are left untouched for a type out of range, so a caller must test the result
    // before using them.
    if (type < 1 || type > 4)
        return false;
    *anyClass = type == 1 || type == 2;
    *secondList = type == 2 || type == 4;
    return true;
}

// The base and hold_ point to the same record, which the dialog does not own. It has to outlive
// the dialog.
CVyxHoldCfgDlg::CVyxHoldCfgDlg(ClientLib* lib, HoldCfg* record, LONG mode, std::string oldName)
    : EditorDialog(holdTemplate(), kHoldEditor, lib, reinterpret_cast<DmObj*>(record), mode, std::move(oldName)),
      hold_(record)
{
}

// The property list is filled before loadRecord, which searches it, and enableProperty runs after
// loadRecord because it reads the check box set there.
bool CVyxHoldCfgDlg::onInitDialog()
{
    if (!openCommon())
        return true;
    utlVyxList names{};
    // If the query fails, properties_ stays empty and the combo box opens without a selection. The
    // name list is freed on both paths.
    if (SUCCEEDED(vyxcfgutil_cfgGetPropertyList(nullptr, &names, lib_, 0, handle()))) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
        const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
        for (DWORD i = 0; i < count; ++i) {
            Property p{fieldText(entries[i].achName), fieldText(entries[i].achDisplayName)};
            if (p.display.empty())
                p.display = p.name;
            properties_.push_back(std::move(p));
        }
    }
    vyxdmobj_NameListFree(&names);
    plat::Control* list = control(kHdProperty);
    // Each item carries its index in properties_ as data, so the stored name can be found from the
    // selection without relying on the display text or the position in the list.
    for (std::size_t i = 0; i < properties_.size(); ++i)
        list->addItem(properties_[i].display, static_cast<DWORD>(i));
    list->setSelection(properties_.empty() ? -1 : 0);
    // The starting state for a new hold: any class ticked gives type 1 on saving.
    setChecked(kHdAnyClass, 1);
    control(kHdTabs)->addItem(textOr(21910, "Hold"));
    control(kHdTabs)->setSelection(0);
    hold_->hdr.libType = lib_->session.hdr.libType;
    if (mode_ != kModeNew) {
        // The second tab exists just for a replicated hold, so a selected tab above 0 can mean
        // nothing but the replication page.
        if (replicated()) {
            control(kHdTabs)->addItem(textOr(21911, "Replication"));
            showReplication(kHdSource, kHdTime);
        }
        loadRecord();
    }
    enableProperty();
    finishOpen();
    return true;
}

void CVyxHoldCfgDlg::showPage()
{
    // Both pages are hidden first, then one is shown. A tab index of 0 or below, which includes no
    // selection, leads to the first page.
    showRange(21920, 21934, false);
    if (selectedTab() > 0)
        showRange(21930, 21934, true);
    else
        showRange(21920, 21924, true);
}

void CVyxHoldCfgDlg::enableProperty()
{
    // View mode keeps the property disabled even when the record has the box ticked.
    const bool on = isChecked(kHdRecordInProperty) == 1 && mode_ != kModeView;
    enableControl(kHdProperty, on);
    enableControl(kHdPropertyLabel, on);
}

void CVyxHoldCfgDlg::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kHdProperty)
        missingProperty_.clear();   // the user picked another property
    EditorDialog::onEvent(e);
}

void CVyxHoldCfgDlg::onCommand(UINT id)
{
    // This click ends here; the base class receives the other commands.
    if (id == kHdRecordInProperty) {
        enableProperty();
        return;
    }
    EditorDialog::onCommand(id);
}

void CVyxHoldCfgDlg::loadRecord()
{
    loadNameAndDescription();
    bool anyClass = true, secondList = false;
    // With a type outside 1 to 4 the boxes keep their opening state. A record holding 0 therefore
    // shows any class ticked and is saved as type 1.
    if (holdChecksOf(hold_->lValue1, &anyClass, &secondList)) {
        setChecked(kHdAnyClass, anyClass ? 1 : 0);
        setChecked(kHdSecondList, secondList ? 1 : 0);
    }
    setChecked(kHdRecordInProperty, hold_->lValue2 == 1 ? 1 : 0);
    if (hold_->lValue2 != 1)
        return;
    const std::string property = fieldText(hold_->achText);
    plat::Control* list = control(kHdProperty);
    for (std::size_t i = 0; i < properties_.size(); ++i) {
        if (equalNoCase(properties_[i].name, property)) {
            // The item is looked up by its data, as its position in the list need not equal its
            // index in properties_.
            list->setSelection(list->findItemData(static_cast<DWORD>(i)));
            return;
        }
    }
    if (property.empty())
        return;
    // The library no longer defines it: shown as missing and kept unless
    // the user picks another property.
    missingProperty_ = property;
    listMissingProperty(list, property);
}

bool CVyxHoldCfgDlg::readPages()
{
    hold_->lValue1 = holdTypeOf(isChecked(kHdAnyClass) == 1, isChecked(kHdSecondList) == 1);
    const bool recorded = isChecked(kHdRecordInProperty) == 1;
    hold_->lValue2 = recorded ? 1 : 0;
    std::string property;
    if (recorded) {
        // The marker kMissingProperty stands for the undefined property and brings back its stored
        // name; other values are indexes and are checked against the size. With three properties,
        // data 2 stores the name of the third.
        const DWORD at = selectedData(kHdProperty, kMissingProperty);
        if (at == kMissingProperty)
            property = missingProperty_;
        else if (at < properties_.size())
            property = properties_[at].name;
    }
    // Runs with recording off too, and then writes an empty name, so an earlier property does not
    // linger in the record.
    putField(hold_->achText, property);
    return true;
}

int runHoldEditor(ClientLib* lib, const std::string& adminArea, const std::string& name, LONG mode,
                  plat::HWND owner)
{
    // Declared before the dialog, so the buffer is destroyed after it and the dialog's record
    // pointer stays valid throughout. The result comes from stored(), not from the value doModal
    // returns.
    RecordBuffer record(lib->session.hdr.libType, vyxDmObjTypeHoldCfg);
    putField(record.obj()->hdr.achName2, adminArea);
    CVyxHoldCfgDlg dialog(lib, record.as<HoldCfg>(), mode, name);
    dialog.doModal(owner);
    return dialog.stored() ? 1 : 0;
}

} // namespace cfgpc

// The client's process-hold window for the library's user, always modal: the
// modeless flag of the callers changes nothing.
int vyxcfgholdmon_showMonitorDlg(ClientLib* lib, plat::HWND parent, int /*modeless*/)
{
    // Catches everything, since this function is exported with C linkage and its callers should
    // not meet an exception.
    try {
        constexpr UINT kErrorCaption = 2050;
        constexpr UINT kMsgHoldFailed = 0x4E04;
        const plat::ModuleHandle messages = vyxutil_utilGetLanguageDllHandle("QanMsgs");
        const plat::ModuleHandle commands =
            vyxutil_fileLoadDLL("QanClCmd.dll", vyxutil_utilGetLanguageDllHandle("QanRscs"));
        if (!commands) {
            vyxdmmsg_dialogsDisplayMsg(parent, messages, plat::MB_ICONERROR, kErrorCaption, kMsgHoldFailed);
            return 0;
        }
        // A library that loads but lacks the function ends without a message. When the function
        // runs, anything but S_OK brings up the error, other success codes included.
        if (const auto hold = QAN_MODULE_FUNCTION(commands, vyxprocessholdcmd_cmdProcessHold)) {
            if (hold(nullptr, nullptr, nullptr, parent, lib) != S_OK)
                vyxdmmsg_dialogsDisplayMsg(parent, messages, plat::MB_ICONERROR, kErrorCaption, kMsgHoldFailed);
        }
        // Unloaded after the call has returned, because the window's code lives in this module.
        plat::unloadModule(commands);
    } catch (...) {
    }
    return 0;
}
