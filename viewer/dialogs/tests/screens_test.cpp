// viewer/dialogs/tests/screens_test.cpp — the options, summary information
// and image-fix file dialogs shown by the Qt view as people see them: every
// control inside, none overlapping, no text cut.
#include "viewer/dialogs/tests/dialogs_fixture.h"

#include "viewer/dialogs/imagefixdlg.h"
#include "viewer/dialogs/optionsdlg.h"
#include "viewer/dialogs/summarydlg.h"

#include "platform/gui/qtview.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"

namespace screens_test {

using namespace dialogstest;
using namespace viewer;

// Fills three modal dialogs with sample data and runs each through checkModalOnScreen under its
// own screenshot name. The fixture starts the Qt view after the base set-up and drops it before
// the base tear-down. The two files added for the summary dialog are used again by the image-fix
// dialog, which also needs the fake server registered and scripted before it opens.
class DialogScreens : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        // A fatal failure here keeps the test body from running, so no dialog is opened without a
        // view.
        ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    }
    void TearDown() override
    {
        plat::setWindowView(nullptr);
        DialogsTest::TearDown();
    }
    const QString shots = QString(qantest::screenshotFolder());
};

TEST_F(DialogScreens, EachDialogShowsEveryControlInsideWithoutOverlapsOrCutText)
{
    COptionsDlg options(resources);
    options.thumbnailsShown = 1, options.thumbnailRows = 3;
    qantest::checkModalOnScreen(shots, "viewer-options.png", kOptionsDialog, [&] { options.doModal(); });

    TestFile& plan = addFile("a-rather-long-file-name-of-a-plan.tif");
    addFile("memo.tif");
    plan.comment.Summary().text(SummaryInfo::title) = "The plan of the ground floor";
    plan.comment.Summary().text(SummaryInfo::revision) = "12";
    plan.comment.Summary().counts[SummaryInfo::pages] = 4;
    plan.comment.Summary().times[SummaryInfo::lastSaved] = 132223104000000000ull;
    CSummaryDlg summary(resources);
    summary.files = &files;
    qantest::checkModalOnScreen(shots, "viewer-summary.png", kSummaryDialog, [&] { summary.doModal(); });

    // The image-fix server's fake takes the first file and refuses the second.
    ASSERT_EQ(fakeRegistration("DllRegisterServer"), plat::S_OK);
    // Comes after the registration and before the client is made, so that the client looks for the
    // server with the fake in place.
    ResetImageFixAvailability();
    plan.type = 7;
    static_cast<TestFile*>(files[1])->type = 30;
    ImageFixClient client;
    ASSERT_NE(client.Server(), nullptr);
    // The reset clears scripted answers, so it has to come before the answer for type 30. Type 7
    // has no scripted answer and gets the fake's default, true.
    script(client.Server()->Dispatch(), "ScriptReset");
    answer(client.Server()->Dispatch(), "server.IsFileTypeSupported(30)", plat::Variant::ofBool(false));
    std::vector<DocumentFile*> chosen;
    CImageFixFilesDlg fix(&files, &chosen, client.Server(), resources);
    qantest::checkModalOnScreen(shots, "viewer-image-fix.png", kImageFixDialog, [&] { fix.doModal(); });
}

} // namespace screens_test
