// designer/areas/process/jobdlg.cpp — the job editor.

#include "designer/areas/process/jobdlg.h"

#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/vyxlist.h"
#include "core/util/msg/dmmsg.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

namespace cfgpc {
namespace {

using plat::ControlKind;
namespace st = plat::style;

// The job's flag words (JobCfg::alValues) by offset from 500.
enum JobWord : int {
    // The position of each name is the index of its word in the stored record, from 0 for
    // kAlarmSuspended to 12 for kHoldMode. Inserting or reordering names would make existing jobs
    // read the wrong words. The editor neither loads nor writes kUnshownFlag and kUnshownSubFlag.
    kAlarmSuspended = 0, kNoDocumentRequests, kApprovalRequired, kApprovalOption, kAllowRequeue, kCollective,
    kLogStatus, kLogHistory, kUnshownFlag, kUnshownSubFlag, kApprovalNotifyMode, kUnshownChoice, kHoldMode,
};
// Tells what a stored name refers to: in lValue1 a rule or a rule set, in lValue2 an external
// action or an action set. Loading treats any value other than 2 as the single kind.
constexpr LONG kFirstKind = 1, kSetKind = 2;
constexpr UINT kNoRuleMessage = 13066;
constexpr UINT kJobNoPlugin = 22608;

const EditorSpec kJobEditor{kJobDialog, 22600, kJbName, kJbDescription, kJbTabs, kJbApply, kJbClose, 22603, 22694,
                       offsetof(JobCfg, achDescription)};
// Three combo boxes before and three after the job, matched with names1 and names2 of the record
// by loadPluginLists and savePluginLists.
const PluginLists kJobPlugins{{kJbBefore1, kJbBefore2, kJbBefore3}, {kJbAfter1, kJbAfter2, kJbAfter3}, kJobNoPlugin};

// The ids matter as much as the order: showPage shows the tabs by the ranges 22620 to 22636, 22650
// to 22669 and 22670 to 22689. The two group styles start separate radio pairs, so choosing a rule
// set does not clear the choice between action and action set.
plat::DialogTemplate jobTemplate()
{
    return plat::DialogTemplate{kJobDialog, "Job", {
        {kJbNameLabel, ControlKind::kStatic, "Name:"},
        {kJbName, ControlKind::kEdit},
        {kJbDescriptionLabel, ControlKind::kStatic, "Description:"},
        {kJbDescription, ControlKind::kEdit, "", st::kMultiline},
        {kJbAlarmSuspended, ControlKind::kCheckBox, "Alarm suspended"},
        {kJbPerDocument, ControlKind::kCheckBox, "Run for each document"},
        {kJbTabs, ControlKind::kTab},
        {kJbLogStatus, ControlKind::kCheckBox, "Log the status"},
        {kJbLogHistory, ControlKind::kCheckBox, "Write the document history"},
        {kJbCollective, ControlKind::kCheckBox, "Collective processing"},
        {kJbAllowRequeue, ControlKind::kCheckBox, "Queue again while queued"},
        {kJbApproval, ControlKind::kCheckBox, "Approval required"},
        {kJbApprovalOption, ControlKind::kCheckBox, "Approvers may decide"},
        {kJbNotifyModeLabel, ControlKind::kStatic, "Notify:"},
        {kJbNotifyMode, ControlKind::kCombo},
        {kJbNotificationLabel, ControlKind::kStatic, "Notification:"},
        {kJbNotification, ControlKind::kCombo},
        {kJbHoldModeLabel, ControlKind::kStatic, "Holds:"},
        {kJbHoldMode, ControlKind::kCombo},
        {kJbStamp, ControlKind::kCheckBox, "Stamp the run time into:"},
        {kJbStampProperty, ControlKind::kCombo},
        {kJbSkipStamped, ControlKind::kCheckBox, "Leave out stamped documents"},
        {kJbNextJob, ControlKind::kCheckBox, "Then run the job:"},
        {kJbNextJobList, ControlKind::kCombo},
        {kJbRuleButton, ControlKind::kRadio, "Rule", st::kGroup},
        {kJbRuleSetButton, ControlKind::kRadio, "Rule set"},
        {kJbRule, ControlKind::kCombo},
        {kJbActionButton, ControlKind::kRadio, "External action", st::kGroup},
        {kJbActionSetButton, ControlKind::kRadio, "Action set"},
        {kJbAction, ControlKind::kCombo},
        {kJbAlarmLabel, ControlKind::kStatic, "Alarm:"},
        {kJbAlarm, ControlKind::kCombo},
        {kJbNewAlarm, ControlKind::kButton, "New alarm..."},
        {kJbBeforeLabel, ControlKind::kStatic, "Plug-ins before:"},
        {kJbBefore1, ControlKind::kCombo},
        {kJbBefore2, ControlKind::kCombo},
        {kJbBefore3, ControlKind::kCombo},
        {kJbAfterLabel, ControlKind::kStatic, "Plug-ins after:"},
        {kJbAfter1, ControlKind::kCombo},
        {kJbAfter2, ControlKind::kCombo},
        {kJbAfter3, ControlKind::kCombo},
        {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
        {kJbClose, ControlKind::kButton, "Close"},
        {kJbApply, ControlKind::kButton, "Apply"},
    }};
}


// The text serves as an entry among the rule names. When it is chosen, readPages stores it in
// achName3 like a rule name, so it also meets the check for an empty rule. The buffer takes 64
// characters and a terminator, matching the cut to 64 there.
std::string noRuleText()
{
    char text[65] = {};
    vyxdmmsg_messagesRscSNPrintf(text, sizeof text, kNoRuleMessage);
    return text;
}

} // namespace

// The base and job_ share one record, owned by the caller, which must keep it until the dialog is
// gone.
CVyxJobCfgDlg::CVyxJobCfgDlg(ClientLib* lib, JobCfg* record, LONG mode, std::string oldName)
    : EditorDialog(jobTemplate(), kJobEditor, lib, reinterpret_cast<DmObj*>(record), mode, std::move(oldName)), job_(record)
{
}

void CVyxJobCfgDlg::readStampProperties()
{
    stampProperties_.clear();
    // One library type offers properties of every type for the stamp; the others offer date
    // properties alone.
    const bool all = lib_->session.hdr.libType == vyxLibTypeVelcorDoc;
    utlVyxList definitions{};
    vyxcfgutil_GetDocPropDefList(&definitions, lib_, {});
    const DWORD n = vyxutil_utlVyxListHeldCount(&definitions, kDmObjLargestSize);
    for (DWORD i = 0; i < n; ++i) {
        const auto* d = static_cast<const DocPropDef*>(vyxutil_utlVyxListItem(&definitions, i, kDmObjLargestSize));
        if (all || (d->dwFlags & kPropertyTypeMask) == kPropertyTypeDate) {
            // A property without a display name is shown under its own name. Both texts are copied
            // into stampProperties_, so the definitions can be freed straight after the loop.
            std::string display = fieldText(d->achDisplayName);
            stampProperties_.push_back({fieldText(d->hdr.achName), display.empty() ? fieldText(d->hdr.achName) : display});
        }
    }
    vyxdmobj_ObjectListFree(&definitions);
    plat::Control* list = control(kJbStampProperty);
    list->clearItems();
    // The index is the item's data. loadRecord and readPages both use it to get between the
    // selection and the property name, so the vector must not change without refilling the list.
    for (std::size_t i = 0; i < stampProperties_.size(); ++i)
        list->addItem(stampProperties_[i].display, static_cast<DWORD>(i));
    list->setSelection(stampProperties_.empty() ? -1 : 0);
}

bool CVyxJobCfgDlg::onInitDialog()
{
    if (!openCommon())
        return true;
    // Set before fillRules runs, because the box decides whether the entry for no rule is offered.
    // A new job starts as one that runs per document.
    setChecked(kJbPerDocument, true);
    control(kJbTabs)->addItem(textOr(22610, "Processing"));
    control(kJbTabs)->addItem(textOr(22611, "Documents and task"));
    control(kJbTabs)->addItem(textOr(22612, "Plug-ins"));
    control(kJbTabs)->setSelection(0);
    plat::Control* hold = control(kJbHoldMode);
    // The numbers attached to the entries here and in the notify list are the values stored in the
    // job's words, not positions. The second hold entry is saved as 3, though it stands at
    // position 1.
    hold->addItem(textOr(27330, "Ignore holds"), 1);
    hold->addItem(textOr(27332, "Wait while held"), 3);
    hold->setSelection(0);
    plat::Control* notify = control(kJbNotifyMode);
    notify->addItem(textOr(27415, "Once"), 1);
    notify->addItem(textOr(27416, "For each document"), 2);
    notify->setSelection(0);
    readStampProperties();
    const std::string area = adminArea();
    fillCombo(kJbNotification, configurationNames(lib_, vyxDmObjTypeNotification, area));
    fillCombo(kJbNextJobList, configurationNames(lib_, vyxDmObjTypeJobCfg, area));
    // The radio button comes first, since fillRules reads it to choose between rules and rule
    // sets. The same holds for the action pair below.
    setChecked(kJbRuleButton, true);
    fillRules();
    setChecked(kJbActionButton, true);
    fillActions();
    fillCombo(kJbAlarm, configurationNames(lib_, vyxDmObjTypeAlarmCfg, area));
    fillPluginLists(*this, kJobPlugins, callbackPluginNames(lib_, area));
    // By now the lists are filled, which loadRecord needs in order to select the stored names in
    // them.
    if (mode_ == kModeNew)
        job_->alValues[kUnshownChoice] = -1;   // what the hidden list gives a job made here
    else
        loadRecord();
    // These three read check boxes that loadRecord may have changed, so they follow it; for a new
    // job they apply the opening state.
    approvalChanged();
    stampChanged();
    nextJobChanged();
    finishOpen();
    return true;
}

void CVyxJobCfgDlg::fillRules()
{
    // Refilling replaces the entries, so the selected text is remembered and selected again
    // afterwards. Toggling the per-document box thus does not lose a rule that is still listed.
    const std::string keep = selectedText(kJbRule);
    const bool rules = isChecked(kJbRuleButton) == 1;
    std::vector<std::string> names =
        configurationNames(lib_, rules ? vyxDmObjTypeRuleCfg : vyxDmObjTypeRuleSetCfg, adminArea());
    // A job can go without a rule just when it does not run per document, and the entry belongs to
    // the list of rules, not of rule sets. It is placed first.
    if (rules && isChecked(kJbPerDocument) != 1)
        names.insert(names.begin(), noRuleText());
    fillCombo(kJbRule, names);
    if (!keep.empty())
        selectByText(kJbRule, keep);
}

void CVyxJobCfgDlg::fillActions()
{
    // Unlike fillRules, this does not bring the previous selection back; loadRecord selects the
    // stored action after calling it.
    const bool actions = isChecked(kJbActionButton) == 1;
    fillCombo(kJbAction, configurationNames(lib_, actions ? vyxDmObjTypeXActionCfg : vyxDmObjTypeActionSetCfg,
                                            adminArea()));
}

void CVyxJobCfgDlg::showPage()
{
    // Everything on the pages is hidden first, so controls of the tab being left do not remain. A
    // tab index below 0 is handled as the first page.
    showRange(22620, 22694, false);
    const int page = selectedTab();
    if (page <= 0) {
        showRange(22620, 22636, true);
        // The per-document group is shown only for a job that runs per document.
        const bool perDocument = isChecked(kJbPerDocument) == 1;
        // Has to follow showRange, which has just shown the whole page and would undo the hiding.
        // The controls are hidden but keep their values, and readPages still reads them.
        for (int id : {kJbHoldModeLabel, kJbHoldMode, kJbApprovalOption, kJbLogHistory, kJbStamp, kJbStampProperty,
                       kJbSkipStamped, kJbCollective})
            showControl(id, perDocument);
    } else if (page == 1) {
        showRange(22650, 22669, true);
    } else {
        showRange(22670, 22689, true);
    }
}

void CVyxJobCfgDlg::approvalChanged()
{
    const bool on = isChecked(kJbApproval) == 1 && mode_ != kModeView;
    if (!on)
        setChecked(kJbApprovalOption, false);
    // Disabling leaves the two lists' selections in place, so ticking approval again brings them
    // back. readPages ignores them while approval is off.
    for (int id : {kJbApprovalOption, kJbNotifyMode, kJbNotification})
        enableControl(id, on);
}

void CVyxJobCfgDlg::stampChanged()
{
    // Both controls keep their contents while disabled. With the box unticked, readPages stores an
    // empty property name and 0 for leaving out stamped documents.
    const bool on = isChecked(kJbStamp) == 1 && mode_ != kModeView;
    enableControl(kJbStampProperty, on);
    enableControl(kJbSkipStamped, on);
}

void CVyxJobCfgDlg::nextJobChanged() { enableControl(kJbNextJobList, isChecked(kJbNextJob) == 1 && mode_ != kModeView); }

void CVyxJobCfgDlg::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kClicked) {
        switch (e.controlId) {
        case kJbRuleButton:
        case kJbRuleSetButton: fillRules(); break;
        case kJbActionButton:
        case kJbActionSetButton: fillActions(); break;
        case kJbPerDocument:
            // Both steps depend on this box: fillRules adds or drops the entry for no rule, and
            // showPage shows or hides the per-document controls.
            fillRules();
            showPage();
            break;
        case kJbApproval: approvalChanged(); break;
        case kJbStamp: stampChanged(); break;
        case kJbNextJob: nextJobChanged(); break;
        case kJbNewAlarm: {
            std::string made;
            // When an alarm was made, the list is read again so that it contains the new name
            // before that name is selected. Otherwise the list and its selection stay as they
            // were.
            if (newAlarmFromEditor(lib_, adminArea(), handle(), &made)) {
                fillCombo(kJbAlarm, configurationNames(lib_, vyxDmObjTypeAlarmCfg, adminArea()));
                selectByText(kJbAlarm, made);
            }
            break;
        }
        default: break;
        }
    }
    // Passed on in every case, including clicks already handled above.
    EditorDialog::onEvent(e);
}

void CVyxJobCfgDlg::loadRecord()
{
    loadNameAndDescription();
    const LONG* w = job_->alValues;
    setChecked(kJbAlarmSuspended, w[kAlarmSuspended] == 1);
    // The word has the opposite sense of the box: 0 ticks it and anything else clears it. It has
    // to be set before fillRules further down, which reads it.
    setChecked(kJbPerDocument, w[kNoDocumentRequests] == 0);
    setChecked(kJbLogStatus, w[kLogStatus] == 1);
    setChecked(kJbLogHistory, w[kLogHistory] == 1);
    setChecked(kJbCollective, w[kCollective] == 1);
    setChecked(kJbAllowRequeue, w[kAllowRequeue] == 1);
    setChecked(kJbApproval, w[kApprovalRequired] == 1);
    setChecked(kJbApprovalOption, w[kApprovalOption] == 1);
    selectByData(kJbNotifyMode, static_cast<DWORD>(w[kApprovalNotifyMode]));
    selectByText(kJbNotification, fieldText(job_->achName1));
    selectByData(kJbHoldMode, static_cast<DWORD>(w[kHoldMode]));
    const std::string stamp = fieldText(job_->achText);
    // The record has no flag of its own for stamping; a property name in achText means it is on.
    // The next job works the same way through achName2.
    setChecked(kJbStamp, !stamp.empty());
    setChecked(kJbSkipStamped, job_->lValue3 == 1);
    if (!stamp.empty()) {
        // onInitDialog selected the first property. Clearing that first keeps it from being shown
        // as the stamp property when the stored name is not in the list.
        control(kJbStampProperty)->setSelection(-1);
        for (std::size_t i = 0; i < stampProperties_.size(); ++i)
            if (equalNoCase(stampProperties_[i].name, stamp))
                selectByData(kJbStampProperty, static_cast<DWORD>(i));
    }
    const std::string next = fieldText(job_->achName2);
    setChecked(kJbNextJob, !next.empty());
    if (!next.empty())
        selectByText(kJbNextJobList, next);
    // Both buttons are set explicitly, as one of them is already ticked from onInitDialog. The
    // order then matters: button, fillRules, selection, because the stored name can be found just
    // in the list of its own kind.
    setChecked(kJbRuleButton, job_->lValue1 != kSetKind);
    setChecked(kJbRuleSetButton, job_->lValue1 == kSetKind);
    fillRules();
    selectByText(kJbRule, fieldText(job_->achName3));
    setChecked(kJbActionButton, job_->lValue2 != kSetKind);
    setChecked(kJbActionSetButton, job_->lValue2 == kSetKind);
    fillActions();
    selectByText(kJbAction, fieldText(job_->achName4));
    selectByText(kJbAlarm, fieldText(job_->achName5));
    loadPluginLists(*this, kJobPlugins, job_->names1, job_->names2);
}

bool CVyxJobCfgDlg::readPages()
{
    LONG* w = job_->alValues;
    w[kAlarmSuspended] = isChecked(kJbAlarmSuspended) == 1 ? 1 : 0;
    // Inverted again to match loadRecord: a ticked box is stored as 0.
    w[kNoDocumentRequests] = isChecked(kJbPerDocument) == 1 ? 0 : 1;
    w[kLogStatus] = isChecked(kJbLogStatus) == 1 ? 1 : 0;
    w[kLogHistory] = isChecked(kJbLogHistory) == 1 ? 1 : 0;
    w[kCollective] = isChecked(kJbCollective) == 1 ? 1 : 0;
    w[kAllowRequeue] = isChecked(kJbAllowRequeue) == 1 ? 1 : 0;
    // Approval governs the fields that follow. When it is off, the option is stored as 0, the
    // notification as an empty name and the notify mode as 1, whatever the disabled controls still
    // show.
    const bool approval = isChecked(kJbApproval) == 1;
    w[kApprovalRequired] = approval ? 1 : 0;
    w[kApprovalOption] = approval && isChecked(kJbApprovalOption) == 1 ? 1 : 0;
    const std::string notification = approval ? selectedText(kJbNotification) : std::string();
    putField(job_->achName1, notification.substr(0, 64));
    // The mode counts just together with a notification. If "For each document" (2) is chosen but
    // no notification is selected, 1 is stored.
    w[kApprovalNotifyMode] = notification.empty() ? 1 : static_cast<LONG>(selectedData(kJbNotifyMode, 1));
    w[kHoldMode] = static_cast<LONG>(selectedData(kJbHoldMode, 1));
    // The largest DWORD stands for no property, whether the box is unticked or nothing is
    // selected. The size comparisons below then cover both cases: with three properties, 2 stores
    // the third name, while 0xFFFFFFFF stores an empty name and no leaving out.
    const DWORD stamp = isChecked(kJbStamp) == 1 ? selectedData(kJbStampProperty, 0xFFFFFFFFu) : 0xFFFFFFFFu;
    putField(job_->achText, stamp < stampProperties_.size() ? stampProperties_[stamp].name : std::string());
    job_->lValue3 = stamp < stampProperties_.size() && isChecked(kJbSkipStamped) == 1 ? 1 : 0;
    putField(job_->achName2, isChecked(kJbNextJob) == 1 ? selectedText(kJbNextJobList).substr(0, 64) : std::string());
    const std::string rule = selectedText(kJbRule).substr(0, 64);
    const std::string action = selectedText(kJbAction).substr(0, 64);
    const std::string alarm = selectedText(kJbAlarm).substr(0, 64);
    // The three names are checked before any of them is written. The flags, notification, stamp
    // and next job are already in the record when this returns false, so the record may be partly
    // updated.
    if (rule.empty() || action.empty() || alarm.empty())
        return false;   // a job needs documents, a task and an alarm
    putField(job_->achName3, rule);
    // Stored along with the name, because the name alone does not tell a rule from a rule set of
    // the same name.
    job_->lValue1 = isChecked(kJbRuleSetButton) == 1 ? kSetKind : kFirstKind;
    putField(job_->achName4, action);
    job_->lValue2 = isChecked(kJbActionSetButton) == 1 ? kSetKind : kFirstKind;
    putField(job_->achName5, alarm);
    savePluginLists(*this, kJobPlugins, job_->names1, job_->names2);
    return true;
}

int runJobEditor(ClientLib* lib, const std::string& adminArea, const std::string& name, LONG mode, plat::HWND owner)
{
    // The buffer is declared ahead of the dialog, so it is destroyed later and the dialog's
    // pointers into it hold. The administrative area goes into achName2 of the header before the
    // dialog opens.
    RecordBuffer record(lib->session.hdr.libType, vyxDmObjTypeJobCfg);
    putField(record.obj()->hdr.achName2, adminArea);
    CVyxJobCfgDlg dialog(lib, record.as<JobCfg>(), mode, name);
    dialog.doModal(owner);
    // Whether the record was stored decides the result, not how the dialog was closed. openEditor
    // passes it on for New and Copy.
    return dialog.stored() ? 1 : 0;
}

} // namespace cfgpc
