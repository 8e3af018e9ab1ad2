// designer/areas/print/printcfgdlg.h — the print configuration editor: one
// print queue on the frame the rendition editor shares, with the page of
// its print method; and the printer setup it opens.
#pragma once

#include "designer/areas/common/queuedlg.h"
#include "designer/areas/print/printmethods.h"

#include <memory>
#include <string>
#include <vector>

struct ClientLib;

namespace cfgpr {

inline constexpr UINT kPrintCfgDialog = 26500;
inline constexpr UINT kPrinterSetupDialog = 41150;

// The method pages' controls.
enum PrintCfgControl : int {
    kPcPlotOutputLabel = cfgarea::kQdFirstOwn, kPcPlotOutput, kPcPlotScaleLabel, kPcPlotScale,
    kPcPlotFormLabel, kPcPlotForm, kPcPlotPlain, kPcPlotSourceLabel, kPcPlotSource, kPcPlotALabel, kPcPlotA,
    kPcPlotAText, kPcPlotBLabel, kPcPlotB, kPcPlotBText, kPcPlotCLabel, kPcPlotC, kPcPlotValue2a, kPcPlotValue2b,
    kPcPlotValue3a, kPcPlotValue3b, kPcPlotValue3c, kPcPlotValue3d, kPcPlotText5Label, kPcPlotText5,
    kPcPlotText6a, kPcPlotText6b, kPcPlotFileLabel, kPcPlotFile, kPcPlotOutput2Label, kPcPlotOutput2,
    kPcPlotBit8, kPcPlotBitLast = kPcPlotBit8 + 13,
    kPcShellPrint, kPcApplicationLabel, kPcApplication, kPcArgumentsLabel, kPcArguments, kPcPrinterLabel,
    kPcPrinter, kPcSetup, kPcOptions, kPcPapers, kPcPaperFlag1, kPcPaperFlag2, kPcPaperDefault,
    kPcCommandLabel, kPcCommand,
    kPcMemberLabel, kPcMember, kPcPropertyLabel, kPcProperty, kPcValueLabel, kPcValue, kPcCompare,
    kPcMemberDefault, kPcAdd, kPcRemove, kPcMembers,
    kPcLast = kPcMembers,
};

// The printer setup: the spooler's printers, the chosen one's details.
enum PrinterSetupControl : int { kPsPrinterLabel = 41151, kPsPrinter };

class PrintCfgDialog : public cfgarea::QueueCfgDialog {
public:
    PrintCfgDialog(ClientLib* lib, PrintCfg* record, LONG mode, std::string oldName);
    // The printer setup on the chosen printer's details (the setup button
    // asks for one through the spooler).
    bool takePrinter(const plat::PrinterDetails& printer);

protected:
    bool callbacksOffered(LONG method) const override { return method != kMethodGroup; }
    bool heldOffered(LONG method) const override { return method != kMethodGroup; }
    std::vector<std::pair<int, int>> typeControls(LONG method) const override;
    void initPages() override;
    void typeShown(LONG method) override;
    void loadPages() override;
    bool savePages(LONG method) override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& e) override;

private:
    void loadPlotPage();
    void savePlotPage();
    void fillPapers();
    void fillMembers();
    void paperFlag(int id);
    void addMember();
    void removeMembers();
    void showMember(int row);

    PrintCfg* cfg_;
    std::vector<std::string> queues_;
};

// The printer options of the printer method: what a request may change and
// its defaults, within what the printer supports. OK writes them back.
inline constexpr UINT kPrinterOptionsDialog = 26890;
enum PrinterOptionsControl : int {
    kPoOrientation1 = 41170, kPoOrientation2, kPoOrientation3, kPoOrientationLabel, kPoOrientation,
    kPoDuplex1, kPoDuplex2, kPoDuplex3, kPoDuplexLabel, kPoDuplex, kPoColour1, kPoColour2, kPoColourLabel, kPoColour,
    kPoCopies, kPoCopiesCountLabel, kPoCopiesCount, kPoCollate, kPoCollateDefault, kPoFixed, kPoPaper, kPoSource,
    kPoSourceLabel, kPoSourceList, kPoStore,
};
bool editPrinterOptions(plat::HWND owner, PrintCfg& cfg);

// The printer setup: one of the spooler's printers; true on OK with it in chosen.
bool choosePrinter(plat::HWND owner, const std::vector<std::string>& printers, std::string& chosen);

// The editor for the print area's commands: 1 when something was stored.
int runPrintEditor(ClientLib* lib, const char* name, const char* oldName, const char* adminArea, LONG mode,
                   plat::HWND owner);

} // namespace cfgpr
