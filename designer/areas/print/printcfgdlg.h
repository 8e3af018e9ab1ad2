// designer/areas/print/printcfgdlg.h — the print configuration editor: one
// print queue with its general settings, schedule, print method page,
// callbacks and replication; and the printer setup it opens.
#pragma once

#include "designer/areas/print/printmethods.h"

#include "platform/window.h"

#include <memory>
#include <string>
#include <vector>

struct ClientLib;

namespace cfgpr {

inline constexpr UINT kPrintCfgDialog = 26500;
inline constexpr UINT kPrinterSetupDialog = 41150;

// Controls of the editor; the page controls lie from kPcFirstPage to kPcLastPage.
enum PrintCfgControl : int {
    kPcTabs = 26700,
    kPcNameLabel, kPcName, kPcMethodLabel, kPcMethod, kPcStateLabel, kPcState, kPcDescriptionLabel, kPcDescription,
    kPcApply, kPcClose,
    kPcFirstPage,
    // general
    kPcOptionB = kPcFirstPage, kPcOptionA,
    // schedule
    kPcPriorityLabel, kPcPriority, kPcPriorityOption1, kPcPriorityOption2, kPcKindLabel, kPcKind,
    kPcCountLabel, kPcCount, kPcUnit, kPcLastRunLabel, kPcLastRun,
    kPcFrequencyLabel, kPcFrequency, kPcDayLabel, kPcDay, kPcHourLabel, kPcHour, kPcDurationLabel, kPcDuration,
    kPcScheduleOption,
    // method 0
    kPcPlotOutputLabel, kPcPlotOutput, kPcPlotScaleLabel, kPcPlotScale,
    // method 2
    kPcShellPrint, kPcApplicationLabel, kPcApplication, kPcArgumentsLabel, kPcArguments, kPcPrinterLabel,
    kPcPrinter, kPcSetup, kPcPapers, kPcPaperFlag1, kPcPaperFlag2, kPcPaperDefault,
    // method 3
    kPcCommandLabel, kPcCommand,
    // method 4
    kPcMemberLabel, kPcMember, kPcPropertyLabel, kPcProperty, kPcValueLabel, kPcValue, kPcCompare,
    kPcMemberDefault, kPcAdd, kPcRemove, kPcMembers,
    // callbacks
    kPcCallbacks, kPcPlugin1, kPcPlugin2, kPcPlugin3, kPcSetCallbacks,
    // replication
    kPcReplicatedFromLabel, kPcReplicatedFrom, kPcReplicatedTimeLabel, kPcReplicatedTime,
    kPcLastPage = kPcReplicatedTime,
};

// The printer setup: the spooler's printers, the chosen one's details.
enum PrinterSetupControl : int { kPsPrinterLabel = 41151, kPsPrinter };

class PrintCfgDialog : public plat::Dialog {
public:
    PrintCfgDialog(ClientLib* lib, PrintCfg* record, LONG mode, std::string oldName);
    bool stored() const { return stored_; }
    // Stores the pages into the record and the library; false (the dialog
    // stays open) when a page refuses or the library does.
    bool save();
    // The printer setup on the chosen printer's details (the setup button
    // asks for one through the spooler).
    bool takePrinter(const plat::PrinterDetails& printer);
    // The clock the schedule's last run is counted from (tests set it).
    void setClock(long long (*now)()) { clock_ = now; }

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onOK() override;
    void onEvent(const plat::ControlEvent& e) override;

private:
    void buildTabs(bool replication);
    void showPage();
    void methodChanged();
    void fillStates();
    void priorityChanged();
    void kindChanged();
    void frequencyChanged();
    void clampNumber(int id);
    void loadRecord();
    void loadMethodPage();
    void loadPlotPage();
    void fillPapers();
    void fillMembers();
    void fillCallbacks();
    void showCallbackRow();
    void setCallbacks();
    void paperFlag(int id);
    void addMember();
    void removeMembers();
    bool saveSchedule();
    bool saveMethod();
    void viewOnly();
    LONG chosenMethod() const;
    DWORD selectedData(int combo, DWORD otherwise) const;
    void selectData(int combo, DWORD data);
    void refuse(UINT message);

    ClientLib* lib_;
    PrintCfg* record_;
    LONG mode_;
    std::string oldName_;
    bool stored_ = false;
    bool firstFill_ = true;
    int shownTab_ = -1;
    LONG keptMethod_ = -1;
    long long (*clock_)() = nullptr;
    LONG loadedCount_ = -1;
    DWORD loadedSchedule_ = 0;
    std::vector<std::string> queues_;
    std::vector<std::string> properties_;
    std::vector<std::string> plugins_;
};

// The printer setup: one of the spooler's printers; true on OK with it in chosen.
bool choosePrinter(plat::HWND owner, const std::vector<std::string>& printers, std::string& chosen);

// The editor for the print area's commands: 1 when something was stored.
int runPrintEditor(ClientLib* lib, const char* name, const char* oldName, const char* adminArea, LONG mode,
                   plat::HWND owner);

} // namespace cfgpr
