// client/commands/reportcmd.h — the report of a document list (command 36):
// delimited text to a file or the clipboard, or the rows printed; and the
// printing of a window's picture. Internal to QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"

#include <string>
#include <vector>

namespace clcmd {

inline constexpr UINT kReportDialog = 2000;
inline constexpr int kReportButton = 2001;
inline constexpr int kReportToClipboard = 2003;
inline constexpr int kReportToFile = 2004;
inline constexpr int kReportToPrinter = 2005;
inline constexpr int kReportAllRows = 2007;
inline constexpr int kReportSelectedRows = 2008;
inline constexpr int kReportPathLabel = 2009;
inline constexpr int kReportPath = 2010;
inline constexpr int kReportBrowse = 2011;
inline constexpr int kReportSeparatorLabel = 2012;
inline constexpr int kReportSeparator = 2013;
inline constexpr int kReportTitles = 2014;

// Report sources: the desktop's document list, or a given list control.
inline constexpr LONG kReportFromDesktop = 1;

// One cell as the report writes it: whitespace as blanks, and quoted (its
// quotes doubled) when it holds the separator.
std::string reportCell(std::string text, const std::string& separator);
// The lines of a report of a list view: the titles first when asked, then
// every row or the selected ones, cells joined by the separator.
std::vector<std::string> reportLines(const plat::Control& list, const std::string& separator, bool titles,
                                     bool allRows);

class ReportDialog : public plat::Dialog {
public:
    ReportDialog(HWND list, LONG source, ClientLib* lib);
    HRESULT lastResult = S_OK;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;

private:
    plat::Control* sourceList() const;
    void SetToFields();
    HRESULT OnReport();
    HRESULT ProcessReportToPrinter(bool titles, bool allRows);
    HRESULT ProcessReportToFileOrClipboard(bool toFile, bool titles, bool allRows);
    HRESULT GenerateReportFile(const std::string& path, const std::string& separator, bool titles, bool allRows);
    HRESULT DisplayReportToFile(const std::string& path);
    HRESULT DisplayReportToClipBoard(const std::string& path);

    HWND list_;
    LONG source_;
    ClientLib* lib_;
};

} // namespace clcmd
