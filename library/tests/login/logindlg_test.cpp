// The login dialogs' rules, played headless.

#include "library/logindlg.h"
#include "library/tests/login/login_fixture.h"

namespace {

using namespace logintest;
using libmg::LoginDialog;
using libmg::LoginDialogKind;

class LoginDialogs : public LoginFixture {
protected:
    qantest::UiScript ui;
};

std::string decrypted(const std::string& text)
{
    char clear[64] = {};
    DWORD size = sizeof clear;
    if (!vyxutil_utlStringDecrypt(clear, &size, text.c_str(), nullptr, 0))
        return "(not decryptable)";
    return clear;
}

TEST_F(LoginDialogs, OpenShowsTheUserTheCaptionAndFocusesThePassword)
{
    ui.answer(libmg::kHoldfastLoginDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.caption(), "Log in to Lib1");
        EXPECT_EQ(d.text(libmg::kLoginUserEdit), "alice");
        EXPECT_EQ(d.text(libmg::kLoginPasswordEdit), "");
        EXPECT_EQ(d.window().focus(), libmg::kLoginPasswordEdit);
        EXPECT_EQ(d.text(libmg::kLoginVersionStatic), "Version 8.3.0.61");
        d.type(libmg::kLoginPasswordEdit, "secret");
        d.press(plat::IDOK);
    });
    LoginDialog dialog(LoginDialogKind::kHoldfast);
    dialog.libraryName = "Lib1";
    dialog.user = "alice";
    dialog.password = "left over";
    ASSERT_EQ(dialog.doModal(), plat::IDOK);
    EXPECT_EQ(dialog.user, "alice");
    EXPECT_NE(dialog.password, "secret");   // held only encrypted
    EXPECT_EQ(decrypted(dialog.password), "secret");
}

TEST_F(LoginDialogs, EmptyPasswordAcceptedByTheDocumentLibraryRefusedByHoldfast)
{
    struct Case {
        LoginDialogKind kind;
        UINT templateId;
        bool refused;
    } cases[] = {
        {LoginDialogKind::kVelcorDoc, libmg::kVelcorDocLoginDialog, false},
        {LoginDialogKind::kBrixom, libmg::kBrixomLoginDialog, false},
        {LoginDialogKind::kHoldfast, libmg::kHoldfastLoginDialog, true},
    };
    ui.answerMessageBoxes(plat::IDOK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateId);
        const std::size_t before = ui.messageBoxes().size();
        ui.answer(c.templateId, [&](plat::DialogDriver& d) {
            d.press(plat::IDOK);
            if (c.refused) {
                // Still open, the focus on the password; a password ends it.
                EXPECT_TRUE(d.window().exists());
                EXPECT_EQ(d.window().focus(), libmg::kLoginPasswordEdit);
                d.type(libmg::kLoginPasswordEdit, "x");
                d.press(plat::IDOK);
            }
        });
        LoginDialog dialog(c.kind);
        dialog.libraryName = "Lib1";
        dialog.user = "alice";
        ASSERT_EQ(dialog.doModal(), plat::IDOK);
        const auto boxes = ui.messageBoxes();
        ASSERT_EQ(boxes.size() - before, c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(boxes.back().text, "Please enter a password.");
            EXPECT_EQ(boxes.back().caption, "Log in to Lib1");
            EXPECT_EQ(boxes.back().type & plat::MB_ICONMASK, plat::MB_ICONINFORMATION);
        }
    }
}

TEST_F(LoginDialogs, EmptyUserRefusedUnlessBrixomNetworkLoginIsChosen)
{
    ui.answerMessageBoxes(plat::IDOK);
    // Without network login the user name is required.
    ui.answerOnce(libmg::kBrixomLoginDialog, [](plat::DialogDriver& d) {
        EXPECT_FALSE(d.enabled(libmg::kLoginNetworkCheck));   // not offered
        d.press(plat::IDOK);
        EXPECT_TRUE(d.window().exists());
        EXPECT_EQ(d.window().focus(), libmg::kLoginUserEdit);
        d.press(plat::IDCANCEL);
    });
    LoginDialog refused(LoginDialogKind::kBrixom);
    refused.libraryName = "Lib1";
    EXPECT_EQ(refused.doModal(), plat::IDCANCEL);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, "Please enter a user name.");

    // Network login chosen: the box is checked, user and password are off,
    // and OK with no user name is accepted.
    ui.answerOnce(libmg::kBrixomLoginDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.checked(libmg::kLoginNetworkCheck), 1);
        EXPECT_FALSE(d.enabled(libmg::kLoginUserEdit));
        EXPECT_FALSE(d.enabled(libmg::kLoginPasswordEdit));
        d.press(plat::IDOK);
    });
    LoginDialog network(LoginDialogKind::kBrixom);
    network.libraryName = "Lib1";
    network.networkOffered = network.networkChosen = true;
    EXPECT_EQ(network.doModal(), plat::IDOK);
    EXPECT_TRUE(network.networkChosen);

    // Unchecking the box turns user and password on and focuses the user.
    ui.answerOnce(libmg::kBrixomLoginDialog, [](plat::DialogDriver& d) {
        d.press(libmg::kLoginNetworkCheck);
        EXPECT_TRUE(d.enabled(libmg::kLoginUserEdit));
        EXPECT_TRUE(d.enabled(libmg::kLoginPasswordEdit));
        EXPECT_EQ(d.window().focus(), libmg::kLoginUserEdit);
        d.type(libmg::kLoginUserEdit, "bob");
        d.press(plat::IDOK);
    });
    LoginDialog unchecked(LoginDialogKind::kBrixom);
    unchecked.libraryName = "Lib1";
    unchecked.networkOffered = unchecked.networkChosen = true;
    EXPECT_EQ(unchecked.doModal(), plat::IDOK);
    EXPECT_FALSE(unchecked.networkChosen);
    EXPECT_EQ(unchecked.user, "bob");
    EXPECT_EQ(ui.messageBoxes().size(), 1u);
}

TEST_F(LoginDialogs, GroupIsTheOneLastUsedByThatUserInThatLibrary)
{
    desktop["Library/LastGroup_Lib1_alice"] = "designers";
    ui.answer(libmg::kVelcorDocLoginDialog, [](plat::DialogDriver& d) { d.press(plat::IDOK); });
    for (const char* user : {"alice", "bob"}) {
        LoginDialog dialog(LoginDialogKind::kVelcorDoc);
        dialog.libraryName = "Lib1";
        dialog.user = user;
        dialog.group = "staff";
        ASSERT_EQ(dialog.doModal(), plat::IDOK);
        // No stored group: empty, whatever the login record held.
        EXPECT_EQ(dialog.group, std::string(user) == "alice" ? "designers" : "") << user;
    }
}

TEST_F(LoginDialogs, FontsOfTheStaticsComeFromTheLanguageLibrary)
{
    const plat::ControlFont bold8{"MS Sans Serif", -11, 700};    // 8 points on a 96-dpi screen
    const plat::ControlFont bold12{"MS Sans Serif", -16, 700};
    const struct {
        UINT id;
        bool bold;
        int result;
        plat::ControlFont font;
    } descriptions[] = {
        {libmg::kLoginVersionFont, true, 1, bold8},
        {libmg::kLoginTitleFont, false, 1, {"MS Sans Serif", -16, 400}},
        {9999, true, 1, bold8},                 // no such string: the default description
        {14700, true, 0, {}},                   // the title text has no line break: no font
    };
    for (const auto& c : descriptions) {
        plat::ControlFont font;
        EXPECT_EQ(libmg::qanlogindlg_LoadFontFromRscId(font, c.id, c.bold), c.result) << c.id;
        EXPECT_EQ(font, c.font) << c.id;
    }
    plat::ControlFont made{"Made", -20, 400};
    EXPECT_EQ(libmg::qanlogindlg_LoadFontFromRscId(made, libmg::kLoginVersionFont, true), 1);
    EXPECT_EQ(made.face, "Made") << "a font made already stays";

    // The version static has its font in the document-library and Holdfast
    // dialogs; the title static in all three.
    const struct {
        LoginDialogKind kind;
        UINT templateId;
        plat::ControlFont version;
    } dialogs[] = {
        {LoginDialogKind::kHoldfast, libmg::kHoldfastLoginDialog, bold8},
        {LoginDialogKind::kVelcorDoc, libmg::kVelcorDocLoginDialog, bold8},
        {LoginDialogKind::kBrixom, libmg::kBrixomLoginDialog, {}},
    };
    for (const auto& c : dialogs) {
        ui.answer(c.templateId, [&](plat::DialogDriver& d) {
            EXPECT_EQ(d.window().control(libmg::kLoginVersionStatic)->font(), c.version) << c.templateId;
            EXPECT_EQ(d.window().control(libmg::kLoginTitleStatic)->font(), bold12) << c.templateId;
            EXPECT_EQ(d.window().control(libmg::kLoginVersionStatic2)->font(), plat::ControlFont{}) << c.templateId;
            d.press(plat::IDCANCEL);
        });
        LoginDialog dialog(c.kind);
        dialog.libraryName = "Lib1";
        ASSERT_EQ(dialog.doModal(), plat::IDCANCEL);
        EXPECT_EQ(dialog.titleFont, bold12) << "kept with the dialog";
    }
}

TEST_F(LoginDialogs, OpeningEnlargesADialogSmallerThan290By110DialogUnits)
{
    // 290 x 110 dialog units of 8-point MS Sans Serif are 435 x 179 pixels;
    // up to 3 pixels short is close enough.
    const struct {
        plat::Rect before;
        plat::Rect after;
    } cases[] = {
        {{10, 20, 200, 100}, {10, 20, 435, 179}},
        {{0, 0, 431, 400}, {0, 0, 435, 400}},
        {{0, 0, 600, 170}, {0, 0, 600, 179}},
        {{0, 0, 432, 176}, {0, 0, 432, 176}},
        {{0, 0, 800, 600}, {0, 0, 800, 600}},
    };
    for (const auto& c : cases) {
        plat::Rect seen;
        ui.answer(libmg::kVelcorDocLoginDialog, [&](plat::DialogDriver& d) {
            seen = d.window().rect();
            d.press(plat::IDCANCEL);
        });
        LoginDialog dialog(LoginDialogKind::kVelcorDoc);
        dialog.move(c.before);
        ASSERT_EQ(dialog.doModal(), plat::IDCANCEL);
        EXPECT_EQ(seen, c.after) << c.before.width << " x " << c.before.height;
    }
}

} // namespace
