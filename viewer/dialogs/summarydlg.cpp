// viewer/dialogs/summarydlg.cpp — the summary information dialog.
#include "viewer/dialogs/summarydlg.h"

#include "viewer/dialogs/dialogtext.h"
#include "viewer/document/filetitle.h"

#include "platform/messagebox.h"

#include <array>
#include <ctime>

namespace viewer {
namespace {

// Edits the summaries of a document's files in working copies, one per list entry, and writes them
// to the comment files only on OK. Choosing another entry first stores the texts on screen in the
// copy of the entry shown, then fills the controls from the new one. shown_ is the position of the
// entry on screen, or -1 for none. Positions in the list, in copies_ and in files are used
// interchangeably, so the list must keep the order in which entries were added. This table pairs
// each edit control with its summary text, for both directions.
constexpr std::array<std::pair<int, SummaryInfo::String>, 5> kEditedFields{{
    {kSummaryTitle, SummaryInfo::title},
    {kSummarySubject, SummaryInfo::subject},
    {kSummaryAuthor, SummaryInfo::author},
    {kSummaryKeywords, SummaryInfo::keywords},
    {kSummaryComments, SummaryInfo::comments},
}};

const plat::DialogTemplate& summaryTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate tpl{
        kSummaryDialog,
        "Summary Information",
        {
            {1180, ControlKind::kStatic, "Files:", 0, 7221},
            {kSummaryFiles, ControlKind::kListBox},
            {1181, ControlKind::kStatic, "Title:", 0, 7222},
            {kSummaryTitle, ControlKind::kEdit},
            {1182, ControlKind::kStatic, "Subject:", 0, 7223},
            {kSummarySubject, ControlKind::kEdit},
            {1183, ControlKind::kStatic, "Author:", 0, 7224},
            {kSummaryAuthor, ControlKind::kEdit},
            {1184, ControlKind::kStatic, "Keywords:", 0, 7225},
            {kSummaryKeywords, ControlKind::kEdit},
            {1185, ControlKind::kStatic, "Comments:", 0, 7226},
            {kSummaryComments, ControlKind::kEdit},
            {1186, ControlKind::kStatic, "Revision number:", 0, 7227},
            {kSummaryRevision, ControlKind::kStatic},
            {1187, ControlKind::kStatic, "Pages:", 0, 7228},
            {kSummaryPages, ControlKind::kStatic},
            {1188, ControlKind::kStatic, "Last saved:", 0, 7229},
            {kSummarySaved, ControlKind::kStatic},
            {1189, ControlKind::kStatic, "Created:", 0, 7230},
            {kSummaryCreated, ControlKind::kStatic},
            {plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton, 7210},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel", 0, 7211},
        },
        7220};
    return tpl;
}

} // namespace

std::string summaryDateText(std::uint64_t fileTime, const std::string& format, const std::string& noDate)
{
    // A file time counts 100-nanosecond ticks from 1601, and kUnixEpoch is the number of seconds
    // from then to 1970.
    constexpr std::uint64_t kTicksPerSecond = 10000000, kUnixEpoch = 11644473600ull;
    // Earlier times are refused here because the unsigned subtraction below would wrap around to a
    // huge value.
    if (fileTime == 0 || fileTime / kTicksPerSecond < kUnixEpoch)
        return noDate;
    const auto seconds = static_cast<std::time_t>(fileTime / kTicksPerSecond - kUnixEpoch);
    std::tm local{};
    // tm_year counts from 1900, so 80 to 207 means 1980 to 2107, judged in local time. A file time
    // of exactly 1970 passes the test above and is refused here.
    if (!localtime_r(&seconds, &local) || local.tm_year < 80 || local.tm_year > 207)
        return noDate;
    char text[128];
    const std::size_t n = std::strftime(text, sizeof text, format.c_str(), &local);
    // strftime returns 0 when the text does not fit the buffer or is empty; both show as noDate.
    return n ? std::string(text, n) : noDate;
}

CSummaryDlg::CSummaryDlg(plat::ModuleHandle resources) : Dialog(summaryTemplate(), resources), resources_(resources) {}

bool CSummaryDlg::onInitDialog()
{
    // Cleared so that a second run of the same dialog object starts from the files' present
    // summaries.
    copies_.clear();
    shown_ = -1;
    anyChanged_ = false;
    if (!files) {
        // Ends with -1, which tells the caller apart a dialog that had no files from OK and
        // Cancel.
        endDialog(-1);
        return true;
    }
    plat::Control* list = control(kSummaryFiles);
    int preselected = 0;
    for (DocumentFile* file : *files) {
        // The entry's data is the index its copy is about to get. The copy is pushed only after
        // the entry was added, so the two counts stay equal.
        const int at = list->addItem(fileTitle(file->FilePath()), static_cast<plat::DWORD>(copies_.size()));
        if (at < 0) {
            plat::messageBox(handle(), dialogText(resources_, kTextListFull, "Not every file of the document fits the list."),
                             title(), plat::MB_OK | plat::MB_ICONINFORMATION);
            // The remaining files get neither entry nor copy, and OK does not write them.
            break;
        }
        copies_.push_back(file->Comment().Summary());
        // Without a match the first entry is shown.
        if (file == preselect)
            preselected = at;
    }
    if (list->itemCount() > 0) {
        list->setSelection(preselected);
        showEntry(preselected);
    }
    return true;
}

void CSummaryDlg::onEvent(const plat::ControlEvent& event)
{
    if (event.controlId == kSummaryFiles && event.kind == plat::ControlEvent::kSelectionChanged) {
        selectionChanged();
        return;
    }
    Dialog::onEvent(event);
}

void CSummaryDlg::selectionChanged()
{
    plat::Control* list = control(kSummaryFiles);
    int selected = list->selection();
    // When the selection is lost, the entry on screen is selected again, or the first if none is
    // shown.
    if (selected < 0) {
        selected = shown_ >= 0 ? shown_ : 0;
        list->setSelection(selected);
    }
    // Choosing the same entry again must stop here, or a later refill could put older text over
    // what was typed.
    if (selected == shown_)
        return;
    // The edits are taken back first, because showEntry overwrites the controls and moves shown_.
    takeBackEdits();
    showEntry(selected);
}

void CSummaryDlg::takeBackEdits()
{
    if (shown_ < 0 || static_cast<std::size_t>(shown_) >= copies_.size())
        return;
    SummaryInfo& copy = copies_[static_cast<std::size_t>(shown_)];
    for (const auto& [id, field] : kEditedFields) {
        const std::string text = itemText(id);
        // Only a real difference sets modified, so an entry that was merely looked at keeps its
        // flag as it was.
        if (text != copy.text(field)) {
            copy.text(field) = text;
            copy.modified = true;
        }
    }
}

void CSummaryDlg::showEntry(int index)
{
    const plat::DWORD data = control(kSummaryFiles)->itemData(index);
    if (data >= copies_.size()) {
        // An entry without a record: back to the one shown.
        if (shown_ >= 0)
            control(kSummaryFiles)->setSelection(shown_);
        return;
    }
    const SummaryInfo& copy = copies_[data];
    for (const auto& [id, field] : kEditedFields)
        setItemText(id, copy.text(field));
    setItemText(kSummaryRevision, copy.text(SummaryInfo::revision));
    setItemText(kSummaryPages, std::to_string(static_cast<unsigned long>(copy.counts[SummaryInfo::pages])));
    const std::string format = dialogText(resources_, kTextDateFormat, "%m/%d/%Y %H:%M:%S");
    const std::string noDate = dialogText(resources_, kTextNoDate, "(none)");
    setItemText(kSummarySaved, summaryDateText(copy.times[SummaryInfo::lastSaved], format, noDate));
    setItemText(kSummaryCreated, summaryDateText(copy.times[SummaryInfo::created], format, noDate));
    // Set last, once the controls hold this entry's texts; takeBackEdits relies on the two
    // agreeing.
    shown_ = index;
}

void CSummaryDlg::onOK()
{
    // The entry on screen has not passed through selectionChanged since its last edits, so they
    // are collected here.
    takeBackEdits();
    plat::Control* list = control(kSummaryFiles);
    // Stops at the shorter of list and files, since the list can hold fewer entries than the
    // document has files.
    for (int i = 0; files && i < list->itemCount() && static_cast<std::size_t>(i) < files->size(); ++i) {
        const plat::DWORD data = list->itemData(i);
        if (data >= copies_.size())
            continue;
        const SummaryInfo& copy = copies_[data];
        CCommentFile& comment = (*files)[static_cast<std::size_t>(i)]->Comment();
        if (comment.IsReadOnly())
            continue;
        const CommentSave save(comment);
        // A storage that is already open is written to and left open; otherwise it is opened for
        // this write and closed again.
        if (comment.GetStorage()) {
            comment.Summary() = copy;
            if (comment.WriteSummary())
                anyChanged_ = true;
            continue;
        }
        // Opening re-reads the stored summary: the edited one goes in after it.
        if (!comment.OpenCommentStorage(true) || comment.IsReadOnly()) {
            comment.CloseCommentStorage(false);
            continue;
        }
        comment.Summary() = copy;
        const bool written = comment.WriteSummary();
        // The close stands first so that it runs even when the write failed; only both succeeding
        // counts as a change.
        if (comment.CloseCommentStorage(true) && written)
            anyChanged_ = true;
    }
    copies_.clear();
    endDialog(plat::IDOK);
}

void CSummaryDlg::onCancel()
{
    // Drops all edits, including those already taken back from entries shown earlier; the comment
    // files were not touched.
    copies_.clear();
    endDialog(plat::IDCANCEL);
}

} // namespace viewer
