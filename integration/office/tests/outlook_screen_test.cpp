// integration/office/tests/outlook_screen_test.cpp — the mail client's dialogs
// as people see them: rendered by the Qt view to PNG files and checked.

#include "integration/office/outlook/maildialogs.h"

#include "client/commands/tests/clscreen.h"
#include "platform/gui/qtview.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace outlook;

// Qt reads the platform name when its application object is made, so the variable is set before
// the first test renders. The last argument, 0, keeps a value that is already set, so a run can
// still use a real display.
struct MailScreens : ::testing::Test {
    static void SetUpTestSuite() { ::setenv("QT_QPA_PLATFORM", "offscreen", 0); }
    MailResponse response;
};

TEST_F(MailScreens, TheSaveOptionsDialogFreeAndFixed)
{
    const std::vector<std::string> names = {"offer.pdf", "terms and conditions of the order.txt", "photo.jpg"};
    // The first pass draws option 1 with everything open to change, the second option 2 with
    // format, name and option locked, each to its own PNG.
    for (bool fixed : {false, true}) {
        SaveOptions o;
        // The format number is the text id less 13320, so the three ids give 0, 2 and 3.
        for (UINT id : {13320u, 13322u, 13323u})
            o.formats.push_back({response.text(id), static_cast<int>(id - 13320)});
        o.preselected = 2;
        o.fileName = "Pump station weekly report";
        o.option = fixed ? 2 : 1;
        o.formatFixed = o.nameFixed = o.optionsFixed = fixed;
        o.attachmentNames = names;
        SaveOptionsDialog dialog(response, o);
        clcmdtest::renderAndCheck(dialog, fixed ? "mail-save-options-fixed.png" : "mail-save-options.png");
    }
}

TEST_F(MailScreens, TheAttachmentAndSendCheckDialogs)
{
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i)
        names.push_back("scan of page " + std::to_string(i) + ".tif");
    AttachmentDialog attachments(response, names);
    clcmdtest::renderAndCheck(attachments, "mail-save-attachments.png");
    SendCheckDialog check(response);
    clcmdtest::renderAndCheck(check, "mail-send-check.png");
}

} // namespace
