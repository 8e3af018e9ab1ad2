// Login, logout and change password against a Holdfast library on disk,
// through the real driver. What is remembered in the desktop INI file is
// read back with Python's configparser as well.

#include "client/commands/tests/clcmdtest.h"

#include "core/util/encryption.h"
#include "platform/module.h"
#include "tests/support/ui_script.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace clcmdtest;

namespace {

constexpr UINT kHoldfastLoginDialog = 15200;
constexpr int kLoginUser = 15211;
constexpr int kLoginPassword = 15212;

std::string desktopIni()
{
    return plat::dataHome() + "/QanDsktp.ini";
}

// Reads through the client's own INI functions, while configparserValue reads the file on disk.
// Where both are checked, they show that the value was written out and that another reader
// understands it.
std::string iniValue(const char* key)
{
    char value[257] = {};
    vyxcache_clientGetDesktopIniValue(value, sizeof value, "Library", key);
    return value;
}

// The value as configparser reads the INI file.
std::string configparserValue(const std::string& key)
{
    const std::string script = qantest::freshFolder("py").string() + "/read.py";
    std::ofstream(script) << "import configparser, sys\n"
                             "c = configparser.ConfigParser(interpolation=None)\n"
                             "c.optionxform = str\n"
                             "c.read(sys.argv[1])\n"
                             "print(c.get('Library', sys.argv[2], fallback='<none>'), end='')\n";
    // The three words stand in single quotes for the shell, so neither the paths nor the key may
    // contain one.
    const std::string command = "python3 '" + script + "' '" + desktopIni() + "' '" + key + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// Overwrites the options and the flags on each call, so one record can serve prompted and silent
// logins in turn. The pointer returned belongs to the record, which must outlive the command.
DmCmd* loginCommand(clcmd::CommandRecord& record, DWORD options, bool interactive)
{
    clcmd::setWordAt(record.get(), clcmd::kCmdData1, options);
    clcmd::setWordAt(record.get(), clcmd::kCmdFlags, interactive ? clcmd::flag::kInteractive : 0);
    return record.get();
}

} // namespace

TEST(LoginCommands, PromptedAndSilentLoginsRememberUserAndGroup)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    auto lib = holdfastLibrary("login_remember");
    // The key carries the library's name, and the group key below both library and user, so what
    // is remembered for one library does not mix with another's.
    const std::string lastUser = "LastUser_login_remember";
    vyxcache_clientSetDesktopIniValue("YES", "Library", "RememberLastUser");
    vyxcache_clientSetDesktopIniValue(kAdmin, "Library", lastUser.c_str());

    // Prompted: the remembered user is the pre-fill, the user types the password.
    std::string prefilled;
    // The answer runs inside the login call, while the dialog is open, and therefore has to be
    // registered before the command starts.
    ui.answerOnce(kHoldfastLoginDialog, [&](plat::DialogDriver& d) {
        prefilled = d.text(kLoginUser);
        d.type(kLoginPassword, kAdminPassword);
        d.press(plat::IDOK);
    });
    clcmd::CommandRecord login(vyxLibTypeHoldfastMgr, 23);
    // Options 7 go with a dialog in this test and 6 with a login from the user and password
    // already in the record; the two values differ in the lowest bit.
    ASSERT_EQ(vyxlogincmd_cmdLogin(loginCommand(login, 7, true), {}, lib.get()), S_OK);
    EXPECT_EQ(prefilled, kAdmin);
    EXPECT_EQ(lib->session.lLoggedIn, 1);
    const std::string groupKey = std::string("LastGroup_login_remember_") + kAdmin;
    EXPECT_EQ(iniValue(lastUser.c_str()), kAdmin);
    EXPECT_EQ(configparserValue(lastUser), kAdmin);
    EXPECT_EQ(configparserValue(groupKey), "") << "written, empty: the admin has no group";

    // Logout writes the group; a silent login with an empty group takes it.
    vyxutil_utlSafeStrcpy(lib->session.holdfast.achGroup, 33, "Drafting");
    clcmd::CommandRecord logout(vyxLibTypeHoldfastMgr, 24);
    EXPECT_EQ(vyxlogincmd_cmdLogout(logout.get(), {}, lib.get()), S_OK);
    EXPECT_EQ(lib->session.lLoggedIn, 0);
    EXPECT_EQ(configparserValue(groupKey), "Drafting");

    // (Seen on a login the library refuses, as the session is then kept as
    // it was handed in; the repository knows no group of that name.)
    lib->session.holdfast.achGroup[0] = '\0';
    // Sets up the state in which the remembered group applies: a known user, no group in the
    // session and none in the login data, here with a wrong password so that the login is refused.
    vyxutil_utlSafeStrcpy(lib->session.holdfast.achUser, 33, kAdmin);
    vyxdmobj_SessionSetUserGroupPassword(&lib->login, kAdmin, nullptr, "not the password", 0);
    answerErrors(ui);
    EXPECT_NE(vyxlogincmd_cmdLogin(loginCommand(login, 6, false), {}, lib.get()), S_OK);
    EXPECT_STREQ(lib->session.holdfast.achGroup, "Drafting");
    vyxdmobj_SessionSetUserGroupPassword(&lib->login, kAdmin, nullptr, kAdminPassword, 0);
    // The count is taken after the refused login, so windows that one may have opened do not spoil
    // the comparison.
    const std::size_t shownBefore = ui.windows().size();
    ASSERT_EQ(vyxlogincmd_cmdLogin(loginCommand(login, 6, false), {}, lib.get()), S_OK);
    EXPECT_EQ(ui.windows().size(), shownBefore) << "a silent login shows no dialog";
    EXPECT_EQ(configparserValue(groupKey), "Drafting") << "not interactive: the group is not written again";
    vyxlogincmd_cmdLogout(logout.get(), {}, lib.get());

    // Remembering off: the last-user key is neither read nor written.
    vyxcache_clientSetDesktopIniValue("no", "Library", "RememberLastUser");
    // The user is cleared in both the session and the login data, leaving the INI file as the only
    // place a pre-filled name could come from.
    lib->session.holdfast.achUser[0] = '\0';
    lib->login.holdfast.achUser[0] = '\0';
    ui.answerOnce(kHoldfastLoginDialog, [&](plat::DialogDriver& d) {
        prefilled = d.text(kLoginUser);
        d.type(kLoginUser, kAdmin);
        d.type(kLoginPassword, kAdminPassword);
        d.press(plat::IDOK);
    });
    // A value neither the login nor the dialog uses. An empty pre-fill shows it was not read, and
    // "someone" still being there after an admin login shows it was not overwritten.
    vyxcache_clientSetDesktopIniValue("someone", "Library", lastUser.c_str());
    ASSERT_EQ(vyxlogincmd_cmdLogin(loginCommand(login, 7, true), {}, lib.get()), S_OK);
    EXPECT_EQ(prefilled, "");
    EXPECT_EQ(configparserValue(lastUser), "someone");
    vyxlogincmd_cmdLogout(logout.get(), {}, lib.get());
    vyxdmobj_ClientLibFree(lib.get());
}

TEST(LoginCommands, AFailedLoginWritesNothing)
{
    qantest::UiScript ui;
    answerErrors(ui);
    auto lib = holdfastLibrary("login_failed");
    vyxcache_clientSetDesktopIniValue("1", "Library", "RememberLastUser");
    vyxdmobj_SessionSetUserGroupPassword(&lib->login, "nobody", nullptr, "wrong", 0);
    clcmd::CommandRecord login(vyxLibTypeHoldfastMgr, 23);
    EXPECT_NE(vyxlogincmd_cmdLogin(loginCommand(login, 6, true), {}, lib.get()), S_OK);
    EXPECT_EQ(configparserValue("LastGroup_login_failed_nobody"), "<none>");
    vyxdmobj_ClientLibFree(lib.get());
}

TEST(LoginCommands, ChangePasswordThroughTheLibrary)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    auto lib = holdfastLibrary("login_password");
    vyxdmobj_SessionSetUserGroupPassword(&lib->login, kAdmin, nullptr, kAdminPassword, 0);
    clcmd::CommandRecord login(vyxLibTypeHoldfastMgr, 23);
    ASSERT_EQ(vyxlogincmd_cmdLogin(loginCommand(login, 6, false), {}, lib.get()), S_OK);
    ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib.get(), 0, {}), S_OK);

    clcmd::CommandRecord change(vyxLibTypeHoldfastMgr, 9);
    // The record still has flags 0. The refusal has to come before the dialog, as the empty window
    // list confirms.
    EXPECT_EQ(vyxlogincmd_cmdChangePassword(change.get(), {}, lib.get()), E_FAIL) << "not interactive";
    EXPECT_TRUE(ui.windows().empty());

    clcmd::setWordAt(change.get(), clcmd::kCmdFlags, clcmd::flag::kInteractive);
    answerErrors(ui);
    const auto answer = [&](const char* old, const char* fresh) {
        // Captured by value, because the answer runs after this helper has returned. The pointers
        // stay good since the callers pass string literals or constants.
        ui.answerOnce(1500, [=](plat::DialogDriver& d) {
            EXPECT_EQ(d.text(1501), kAdmin);
            d.type(1502, old);
            d.type(1503, fresh);
            d.press(plat::IDOK);
        });
    };
    // A copy of the text as it is now; the session's own field is changed in place by the command.
    const std::string first = lib->session.holdfast.achPassword;
    answer(kAdminPassword, "admin-secret-2");
    EXPECT_EQ(vyxlogincmd_cmdChangePassword(change.get(), {}, lib.get()), S_OK);
    EXPECT_NE(first, lib->session.holdfast.achPassword) << "the session keeps the new password";
    EXPECT_EQ(desktop.handedBack, (std::vector<DesktopStandIn::HandBack>{{"login_password", false}}));
    {
        // A separate connection proves that the library itself took the new password, not only the
        // session in memory.
        hf::Connection again;
        EXPECT_NO_THROW(again.connect("login_password", kAdmin, "admin-secret-2"));
    }

    answer("not-the-password", "admin-secret-3");
    // By now the valid password is "admin-secret-2", so the typed old one is wrong. The stored
    // form is saved to show that the refusal leaves it alone and the later success changes it.
    const std::string before = lib->session.holdfast.achPassword;
    EXPECT_NE(vyxlogincmd_cmdChangePassword(change.get(), {}, lib.get()), S_OK) << "the old password is tested";
    EXPECT_EQ(before, lib->session.holdfast.achPassword) << "a refused change keeps the session's password";
    // Still the one entry from the first change: a refused change hands nothing back to the
    // desktop.
    EXPECT_EQ(desktop.handedBack.size(), 1u);
    EXPECT_EQ(std::string(clcmd::textAt(change.get(), clcmd::kCmdData1), 4), std::string(4, '\0'))
        << "the typed passwords do not stay in the record";
    answer("admin-secret-2", "admin-secret-3");
    EXPECT_EQ(vyxlogincmd_cmdChangePassword(change.get(), {}, lib.get()), S_OK)
        << "a refused change leaves the session able to change again";
    EXPECT_NE(before, lib->session.holdfast.achPassword) << "and the session keeps the new password";
    {
        hf::Connection again;
        EXPECT_NO_THROW(again.connect("login_password", kAdmin, "admin-secret-3"));
    }

    ui.answerOnce(1500, [](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
    EXPECT_EQ(vyxlogincmd_cmdChangePassword(change.get(), {}, lib.get()), S_OK) << "cancelled: nothing sent";

    // Undone in the reverse order of the setup: release the activated library, log out, then free
    // the record.
    vyxlibmg_libraryObjectRelease(lib.get());
    vyxlibmg_libraryLogout(lib.get());
    vyxdmobj_ClientLibFree(lib.get());
}
