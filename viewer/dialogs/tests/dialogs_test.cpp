// viewer/dialogs/tests/dialogs_test.cpp — the options, summary information
// and image-fix file dialogs answered as a user answers them, and each
// shown by the Qt view as people see it.
#include "viewer/dialogs/tests/dialogs_fixture.h"

#include "viewer/dialogs/dialogtext.h"
#include "viewer/dialogs/imagefixdlg.h"
#include "viewer/dialogs/optionsdlg.h"
#include "viewer/dialogs/summarydlg.h"

#include "platform/gui/qtview.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

namespace dialogs_test {

using namespace dialogstest;
using namespace viewer;

// Answers the options and summary dialogs through scripted drivers and checks what they hand back
// or write. Each test registers its answer before doModal, because the script runs while that call
// is waiting and has to close the dialog itself. What the script sees is checked inside it, and
// the dialog's fields or the stored comment files are checked after doModal returns. The control
// list below holds the controls that are enabled only while thumbnails are shown.
constexpr int kThumbnailControls[] = {kOptionsLargeThumbnails, kOptionsThumbnailAnnotations, kOptionsRowsLabel,
                                      kOptionsThumbnailRows, kOptionsPlainThumbnails, kOptionsBuildThumbnails};

using OptionsDialog = DialogsTest;

TEST_F(OptionsDialog, TheThumbnailSwitchEnablesItsControlsAndOkHandsBackEveryValue)
{
    qantest::UiScript ui;
    COptionsDlg dlg(resources);
    // Starts with thumbnails off and a row count of 0, which is outside the allowed range, to see
    // how the dialog corrects it.
    dlg.thumbnailsShown = 0, dlg.thumbnailRows = 0, dlg.annotationsHidden = 1, dlg.keepTool = 1;
    ui.answer(kOptionsDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.caption(), "Viewer Options");
        EXPECT_EQ(d.window().focus(), kOptionsShowThumbnails);
        for (int id : kThumbnailControls)
            EXPECT_FALSE(d.enabled(id)) << id;
        EXPECT_FALSE(d.enabled(kOptionsAdvanced));
        EXPECT_TRUE(d.enabled(kOptionsHideAnnotations));
        EXPECT_TRUE(d.enabled(kOptionsKeepTool));
        EXPECT_TRUE(d.setCheck(kOptionsShowThumbnails, true));
        for (int id : kThumbnailControls)
            EXPECT_TRUE(d.enabled(id)) << id;
        EXPECT_EQ(d.text(kOptionsThumbnailRows), "1");   // 0 rows became 1
        // Switching off and on again must not touch the two controls that have nothing to do with
        // thumbnails.
        EXPECT_TRUE(d.setCheck(kOptionsShowThumbnails, false));
        EXPECT_TRUE(d.enabled(kOptionsHideAnnotations));
        EXPECT_TRUE(d.enabled(kOptionsKeepTool));
        EXPECT_TRUE(d.setCheck(kOptionsShowThumbnails, true));
        d.type(kOptionsThumbnailRows, "12");
        d.setCheck(kOptionsLargeThumbnails, true);
        d.setCheck(kOptionsPlainThumbnails, true);
        d.setCheck(kOptionsHideAnnotations, false);
        d.press(plat::IDOK);
    });
    ASSERT_EQ(dlg.doModal(), plat::IDOK);
    EXPECT_EQ(dlg.thumbnailsShown, 1);
    EXPECT_EQ(dlg.thumbnailRows, 12);
    EXPECT_EQ(dlg.largeThumbnails, 1);
    EXPECT_EQ(dlg.plainThumbnails, 1);
    EXPECT_EQ(dlg.annotationsHidden, 0);
    // Never touched in the dialog, so this value and the one below must come back as they went in.
    EXPECT_EQ(dlg.keepTool, 1);
    EXPECT_EQ(dlg.thumbnailAnnotations, 0);
}

TEST_F(OptionsDialog, RowCountsOutsideOneTo999KeepItOpenAndCancelKeepsTheValues)
{
    // Both limits and their nearest neighbours outside, plus an empty field, which is refused as
    // well instead of being taken as a number.
    const struct {
        const char* typed;
        bool refused;
    } cases[] = {{"1000", true}, {"0", true}, {"", true}, {"999", false}, {"1", false}};
    for (const auto& c : cases) {
        qantest::UiScript ui;
        // A refused value brings up a message box, which needs an answer before the script can go
        // on.
        ui.answerMessageBoxes(plat::IDOK);
        COptionsDlg dlg(resources);
        dlg.thumbnailsShown = 1, dlg.thumbnailRows = 4;
        bool open = false;
        ui.answer(kOptionsDialog, [&](plat::DialogDriver& d) {
            d.type(kOptionsThumbnailRows, c.typed);
            d.press(plat::IDOK);
            // OK on a refused value leaves the dialog running. The script must then cancel it, or
            // doModal would not return.
            open = !static_cast<plat::Dialog&>(d.window()).isEnded();
            if (open)
                d.press(plat::IDCANCEL);
        });
        EXPECT_EQ(dlg.doModal(), c.refused ? plat::IDCANCEL : plat::IDOK) << c.typed;
        EXPECT_EQ(open, c.refused) << c.typed;
        // A refused value must not reach the field: the 4 set beforehand is still there after
        // Cancel.
        EXPECT_EQ(dlg.thumbnailRows, c.refused ? 4 : std::atoi(c.typed)) << c.typed;
        if (c.refused) {
            ASSERT_EQ(ui.messageBoxes().size(), 1u) << c.typed;
            EXPECT_EQ(ui.messageBoxes()[0].text, "Please enter an integer between 1 and 999.");
        }
    }
}

using SummaryDialog = DialogsTest;

TEST_F(SummaryDialog, EditsSurviveSwitchingFilesAndOkWritesThemExceptIntoAReadOnlyCommentFile)
{
    TestFile& plan = addFile("plan.tif", 1, 3);
    TestFile& memo = addFile("memo.tif", 1, 2);
    TestFile& locked = addFile("locked.tif", 1, 1);
    // Gives every file a stored summary with a known author, so that a later difference can only
    // come from the dialog.
    for (TestFile* f : {&plan, &memo, &locked}) {
        ASSERT_TRUE(f->comment.OpenCommentStorage(true)) << f->owner.path;
        f->comment.Summary().text(SummaryInfo::author) = "OLD";
        f->comment.Summary().counts[SummaryInfo::pages] = f->pages;
        ASSERT_TRUE(f->comment.WriteSummary());
        ASSERT_TRUE(f->comment.CloseCommentStorage(true));
    }
    // Set only now, because the loop above had to write this file's summary first.
    locked.owner.readOnly = true;
    ASSERT_TRUE(memo.comment.OpenCommentStorage(false));   // one kept open, as a document keeps it
    const std::string memoRevision = memo.comment.Summary().text(SummaryInfo::revision);

    qantest::UiScript ui;
    CSummaryDlg dlg(resources);
    dlg.files = &files;
    // Makes the dialog open on the second file instead of the first.
    dlg.preselect = &memo;
    ui.answer(kSummaryDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kSummaryFiles), (std::vector<std::string>{"plan.tif", "memo.tif", "locked.tif"}));
        EXPECT_EQ(d.selection(kSummaryFiles), 1);
        EXPECT_EQ(d.text(kSummaryAuthor), "OLD");
        EXPECT_EQ(d.text(kSummaryPages), "2");
        EXPECT_EQ(d.text(kSummaryRevision), memoRevision);
        // Typed text has to be kept per file: "Ann" belongs to memo.tif, must not show up under
        // plan.tif, and must be back when memo.tif is selected again.
        d.type(kSummaryAuthor, "Ann");
        d.select(kSummaryFiles, 0);
        EXPECT_EQ(d.text(kSummaryAuthor), "OLD");
        d.type(kSummaryTitle, "The plan");
        d.select(kSummaryFiles, 1);
        EXPECT_EQ(d.text(kSummaryAuthor), "Ann");
        d.select(kSummaryFiles, 0);
        EXPECT_EQ(d.text(kSummaryTitle), "The plan");
        d.select(kSummaryFiles, 2);
        // The field takes text even for the read-only file. The edit is dropped when OK writes the
        // summaries.
        d.type(kSummaryAuthor, "Lost");
        d.press(plat::IDOK);
    });
    ASSERT_EQ(dlg.doModal(), plat::IDOK);
    EXPECT_TRUE(dlg.AnyChanged());
    // The open one was written into its storage, committed when the document closes it.
    EXPECT_EQ(memo.comment.Summary().text(SummaryInfo::revision), std::to_string(std::stoul(memoRevision) + 1));
    // Closed with its changes committed, as the check below reads the file on disk and would
    // otherwise not see the new author.
    ASSERT_TRUE(memo.comment.CloseCommentStorage(true));
    // Reads the summary from the file itself, so the checks do not rest on what the comment object
    // holds in memory.
    const auto stored = [](TestFile& f) {
        SummaryInfo info;
        EXPECT_EQ(info.ReadFromFile(f.comment.GetFileName().c_str()), plat::S_OK) << f.owner.path;
        return info;
    };
    EXPECT_EQ(stored(plan).text(SummaryInfo::title), "The plan");
    EXPECT_EQ(stored(plan).text(SummaryInfo::author), "OLD");
    EXPECT_EQ(stored(memo).text(SummaryInfo::author), "Ann");
    // The read-only file keeps its old author although "Lost" was typed, and OK still succeeded
    // for the others.
    EXPECT_EQ(stored(locked).text(SummaryInfo::author), "OLD");
}

TEST_F(SummaryDialog, CancelWritesNothingAndAMissingCreationTimeShowsNone)
{
    TestFile& plan = addFile("plan.tif");
    ASSERT_TRUE(plan.comment.OpenCommentStorage(true));
    ASSERT_TRUE(plan.comment.CloseCommentStorage(true));
    // Changed in memory only, after the file was closed. The dialog shows this zero, so it works
    // from the summary already loaded.
    plan.comment.Summary().times[SummaryInfo::created] = 0;
    const SummaryInfo before = [&] {
        SummaryInfo info;
        info.ReadFromFile(plan.comment.GetFileName().c_str());
        return info;
    }();

    qantest::UiScript ui;
    CSummaryDlg dlg(resources);
    dlg.files = &files;
    ui.answer(kSummaryDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kSummaryCreated), dialogText(resources, kTextNoDate, "?"));
        EXPECT_NE(d.text(kSummarySaved), dialogText(resources, kTextNoDate, "?"));
        d.type(kSummaryComments, "not kept");
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(dlg.doModal(), plat::IDCANCEL);
    SummaryInfo after;
    ASSERT_EQ(after.ReadFromFile(plan.comment.GetFileName().c_str()), plat::S_OK);
    EXPECT_EQ(after.text(SummaryInfo::comments), "");
    // An unchanged revision shows that nothing was written at all, as each writing raises it by
    // one.
    EXPECT_EQ(after.text(SummaryInfo::revision), before.text(SummaryInfo::revision));

    // Without a file list the dialog ends at once.
    CSummaryDlg empty(resources);
    EXPECT_EQ(empty.doModal(), -1);
    // A date text: the format over the local time; years a file date cannot hold show none.
    EXPECT_EQ(summaryDateText(0, "%Y", "none"), "none");
    EXPECT_EQ(summaryDateText(116444736000000000ull, "%Y", "none"), "none");   // 1970
    // Times count in units of 100 nanoseconds, so the added number is one day. The sum is 2
    // January 2020 UTC, which falls in 2020 in every time zone, whereas midnight on 1 January
    // could still be 2019 in local time.
    EXPECT_EQ(summaryDateText(132223104000000000ull + 864000000000ull, "%Y", "none"), "2020");
}

} // namespace dialogs_test
