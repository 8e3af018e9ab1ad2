// client/commands/printcmd.h — the print command (28): print requests (kind
// 24) sent to the library in batches, and the print dialog that builds them
// from a print configuration. Internal to QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"

#include <ctime>
#include <string>
#include <vector>

QAN_EXPORT_C HRESULT vyxprintcmd_cmdPrint(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxprintcmd_printBatches(DWORD* processed, utlVyxList* docIds, const DmObj* request, DmCmd* cmd,
                                              HWND parent, ClientLib* lib);

namespace clcmd {

inline constexpr UINT kPrintDialog = 4000;
inline constexpr int kPrintPrint = 4001;
inline constexpr int kPrintConfigs = 4002;
inline constexpr int kPrintOwnConfigs = 4003;
inline constexpr int kPrintAllConfigs = 4004;
inline constexpr int kPrintPaperSizeLabel = 4006;
inline constexpr int kPrintPaperSize = 4007;
inline constexpr int kPrintSourceLabel = 4008;
inline constexpr int kPrintSource = 4009;
inline constexpr int kPrintCopiesLabel = 4010;
inline constexpr int kPrintCopies = 4012;
inline constexpr int kPrintCopiesSpin = 4013;
inline constexpr int kPrintCollate = 4015;
inline constexpr int kPrintRangeLabel = 4016;
inline constexpr int kPrintAllPages = 4017;
inline constexpr int kPrintPageRange = 4018;
inline constexpr int kPrintPages = 4019;
inline constexpr int kPrintGroupA = 4020;      // label; modes 4021 to 4023
inline constexpr int kPrintGroupB = 4024;      // label; modes 4025 to 4027
inline constexpr int kPrintGroupC = 4028;      // label; modes 4029 and 4030
inline constexpr int kPrintResults = 4037;
inline constexpr int kPrintPriority = 4040;
inline constexpr int kPrintWhenLabel = 4041;   // a label of ours over 4042 and 4043
inline constexpr int kPrintNow = 4042;
inline constexpr int kPrintLater = 4043;
inline constexpr int kPrintTime = 4044;
inline constexpr int kPrintMinutes = 4045;
inline constexpr int kPrintDate = 4046;
inline constexpr int kPrintDays = 4047;

// The print request (kind 24) fields the client writes.
inline constexpr std::size_t kPrintReqOptions = 1140;
inline constexpr std::size_t kPrintReqCfgName = 1274;
inline constexpr std::size_t kPrintReqPaperSize = 1339;
inline constexpr std::size_t kPrintReqSource = 1404;
inline constexpr std::size_t kPrintReqTime = 1472;
inline constexpr std::size_t kPrintReqCopies = 1480;
inline constexpr std::size_t kPrintReqSize = 2576;
inline constexpr std::size_t kCmdPrintSent = 6404;

// The priorities a configuration's priority word offers (4, 5, 6): the
// configured one always and selected; with bit 4 the lower, with bit 5 the
// higher ones; a configured value outside 4 to 6 offers all three with 5.
struct PriorityChoices {
    std::vector<int> priorities;
    int selected = 5;
    bool open = false;   // the user may change it (bit 4 or 5)
};
PriorityChoices priorityChoices(DWORD priorityWord);

// "HH:MM" of the local time, seconds cleared, and the local date.
std::string localTimeText(std::time_t when);
std::string localDateText(std::time_t when);

class PrintDialog : public plat::Dialog {
public:
    PrintDialog(utlVyxList* docIds, DmCmd* cmd, ClientLib* lib);
    HRESULT lastResult = S_OK;
    std::time_t created = 0;
    DmObj* request() const noexcept { return request_.get(); }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    void fillConfigs();
    void configChosen();
    void showOptions();
    void paperChosen();
    void showTimes();
    void print();
    HRESULT fillRequest();
    void addResultRows(DWORD processed);
    void groupAFromPaper(int paper);

    utlVyxList* docs_;
    DmCmd* cmd_;
    ClientLib* lib_;
    ObjectRecord cfg_;
    ObjectRecord request_;
    ObjectRecord prefs_;
    bool chosen_ = false;
    std::vector<std::string> offered_;
    std::vector<std::string> own_;
    LONG minuteOffset_ = 0;
    LONG dayOffset_ = 0;
    int columns_ = 0;
};

} // namespace clcmd
