// viewer/dialogs/summarydlg.h — the summary information dialog: the files of
// the document, and for the one selected the five texts of its summary to
// edit and four values to read. OK writes every file's summary back into its
// comment file; a read-only comment file keeps its own.
#pragma once

#include "viewer/dialogs/documentfile.h"
#include "viewer/document/summary.h"

#include "platform/window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace viewer {

inline constexpr plat::UINT kSummaryDialog = 114;
inline constexpr int kSummaryTitle = 1072, kSummarySubject = 1073, kSummaryAuthor = 1074, kSummaryKeywords = 1075,
                     kSummaryComments = 1076, kSummaryFiles = 1077, kSummaryCreated = 1078, kSummarySaved = 1079,
                     kSummaryRevision = 1080, kSummaryPages = 1081;

// A file time as the dialog shows it: the format string (strftime's) over
// the local time, or noDate when the time is 0 or outside the years 1980 to
// 2107 that a file's date-time form holds.
std::string summaryDateText(std::uint64_t fileTime, const std::string& format, const std::string& noDate);

class CSummaryDlg : public plat::Dialog {
public:
    explicit CSummaryDlg(plat::ModuleHandle resources = {});

    // Set before doModal: the document's files and the one to show first.
    std::vector<DocumentFile*>* files = nullptr;
    DocumentFile* preselect = nullptr;

    // True after OK when a file's summary was written.
    bool AnyChanged() const noexcept { return anyChanged_; }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;
    void onCancel() override;

private:
    void selectionChanged();
    void takeBackEdits();
    void showEntry(int index);

    plat::ModuleHandle resources_;
    std::vector<SummaryInfo> copies_;   // one per list entry
    int shown_ = -1;
    bool anyChanged_ = false;
};

} // namespace viewer
