// designer/areas/process/jobdlg.h — the job editor: which documents (a rule
// or rule set), which task (an external action or action set) with its
// plug-ins, approval, holds, history, the alarm that schedules the job and
// the job that follows it.
#pragma once

#include "designer/areas/process/editorbase.h"

#include "core/objects/records/cfgrecords2.h"

#include <string>
#include <vector>

namespace cfgpc {

// The dialog's own number; the controls below are numbered from 22602 upwards, so a new control
// needs a number that is neither this one nor already taken.
inline constexpr UINT kJobDialog = 22600;
// The numbers tie the controls to the code that looks them up. The three before slots (22671 to
// 22673) and the three after slots (22676 to 22678) are consecutive, so code that counts up from
// the first of a group depends on that order.
enum JobControl : int {
    kJbClose = 22602,
    kJbNameLabel = 22604,
    kJbName = 22605,
    kJbDescriptionLabel = 22606,
    kJbDescription = 22607,
    kJbApply = 22608,
    kJbAlarmSuspended = 22609,
    kJbPerDocument = 22610,
    kJbTabs = 22611,
    kJbLogStatus = 22620,
    kJbLogHistory = 22621,
    kJbCollective = 22622,
    kJbAllowRequeue = 22623,
    kJbApproval = 22624,
    kJbApprovalOption = 22625,
    kJbNotifyModeLabel = 22626,
    kJbNotifyMode = 22627,
    kJbNotificationLabel = 22628,
    kJbNotification = 22629,
    kJbHoldModeLabel = 22630,
    kJbHoldMode = 22631,
    kJbStamp = 22632,
    kJbStampProperty = 22633,
    kJbSkipStamped = 22634,
    kJbNextJob = 22635,
    kJbNextJobList = 22636,
    kJbRuleButton = 22650,
    kJbRuleSetButton = 22651,
    kJbRule = 22652,
    kJbActionButton = 22653,
    kJbActionSetButton = 22654,
    kJbAction = 22655,
    kJbAlarmLabel = 22656,
    kJbAlarm = 22657,
    kJbNewAlarm = 22658,
    kJbBeforeLabel = 22670,
    kJbBefore1 = 22671,
    kJbBefore2 = 22672,
    kJbBefore3 = 22673,
    kJbAfterLabel = 22675,
    kJbAfter1 = 22676,
    kJbAfter2 = 22677,
    kJbAfter3 = 22678,
};

// EditorDialog drives the editor through the five overridden hooks; the private helpers split up
// the filling of lists and the reactions to changed options.
class CVyxJobCfgDlg : public EditorDialog {
public:
    CVyxJobCfgDlg(ClientLib* lib, JobCfg* record, LONG mode, std::string oldName);

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void loadRecord() override;
    bool readPages() override;
    void showPage() override;

private:
    // Keeps a property's stored name beside the text shown for it, so that a choice made by its
    // display text can be traced back to the name.
    struct StampProperty { std::string name, display; };
    void readStampProperties();
    void fillRules();
    void fillActions();
    void approvalChanged();
    void stampChanged();
    void nextJobChanged();

    JobCfg* job_;
    std::vector<StampProperty> stampProperties_;
};

} // namespace cfgpc
