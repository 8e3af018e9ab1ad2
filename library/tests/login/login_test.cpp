// Activation, login with and without the dialog, login security and the
// re-login after inactivity, played headless against the test driver.

#include "library/logindlg.h"
#include "library/tests/login/login_fixture.h"
#include "platform/com.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tests/support/testing.h"

#include <cstring>
#include <string>

namespace {

using namespace logintest;

// Bits for the second argument of vyxlibmg_libraryLogin, combined with or: kPrompt | kSecurity is
// 1 + 8 = 9.
constexpr LONG kPrompt = 1, kShow = 2, kNetwork = 4, kSecurity = 8;

// Joins the base fixture's test driver and clocks with a scripted user. Answers queue up per call
// of answerLogin and are used in that order, so a test lists every dialog it expects, including
// the final cancel that ends a series of refused logins.
class Login : public LoginFixture {
protected:
    Login() { ui.answerMessageBoxes(plat::IDOK); }

    // Answers the next login dialog of the template with a password (and
    // a user when given); nullptr cancels it.
    void answerLogin(UINT templateId, const char* password, const char* user = nullptr)
    {
        // Captures the pointers, not the texts, so the strings passed in must live until the
        // dialog is answered. String literals do.
        ui.answerOnce(templateId, [=](plat::DialogDriver& d) {
            if (!password) {
                d.press(plat::IDCANCEL);
                return;
            }
            // Without a user the name already in the dialog stays, which is "alice" for records
            // from makeLibrary.
            if (user)
                d.type(libmg::kLoginUserEdit, user);
            d.type(libmg::kLoginPasswordEdit, password);
            d.press(plat::IDOK);
        });
    }
    // Counts over the whole test so far, not since the last call; a test with several logins
    // compares running totals.
    int loginDialogsShown(UINT templateId) const
    {
        int n = 0;
        for (const auto& w : ui.windows())
            n += w.templateId == templateId;
        return n;
    }
    void lockOutAfter(LONG failures, LONG minutes)
    {
        // Adds the flag to those already set. The configuration is handed out anew at each
        // request, so a change takes effect from the next one.
        config.dwLoginFlags |= kLibCfgLoginSecurity;
        config.lFailedLoginLimit = failures;
        config.lLockMinutes = minutes;
    }

    qantest::UiScript ui;
};

TEST_F(Login, PromptAnsweredOkKeepsTheReturnedSessionAndReleasesTheDriver)
{
    // No password is stored, so the login can succeed only with the one typed into the dialog.
    Library lib(vyxLibTypeHoldfastMgr);
    // The key is built from the library name and the user name. Its value turns up as the
    // session's group below.
    desktop["Library/LastGroup_Lib1_alice"] = "designers";
    answerLogin(libmg::kHoldfastLoginDialog, "secret");
    ASSERT_EQ(vyxlibmg_libraryLogin(lib.get(), kPrompt | kShow, {}), S_OK);

    EXPECT_EQ(lib->session.lLoggedIn, 1);
    EXPECT_STREQ(lib->session.holdfast.achUser, "alice");
    EXPECT_STREQ(lib->session.holdfast.achGroup, "designers");
    // The login uses a driver only for its own duration: the pointer is empty again, and the alive
    // count proves that the object itself is gone.
    EXPECT_FALSE(lib->pIVyxDmsLibrary);
    EXPECT_EQ(driverScript.alive, 0);
    EXPECT_EQ(driverScript.logins, 1);
    EXPECT_TRUE(lib->dwFlags & kClientLibVersionChecked);
    EXPECT_STRNE(lib->session.achClientComputer, "");
    ASSERT_EQ(creations.size(), 1u);
    EXPECT_TRUE(creations[0].how == libmg::DriverCreation::kAnonymous);
    EXPECT_EQ(creations[0].machine, "libhost");
    EXPECT_EQ(shown(), "");

    // Logout drops the session.
    EXPECT_EQ(vyxlibmg_libraryLogout(lib.get()), S_OK);
    EXPECT_EQ(lib->session.lLoggedIn, 0);
    EXPECT_STREQ(lib->session.holdfast.achUser, "");
}

TEST_F(Login, PromptCancelledOrFailedKeepsTheSessionAsItWas)
{
    Library lib(vyxLibTypeHoldfastMgr);
    // Builds an earlier session by hand, so that a login which gives up halfway can be seen to
    // leave it untouched.
    lib->session.lLoggedIn = 1;
    vyxutil_utlSafeStrcpy(lib->session.holdfast.achUser, "earlier");
    answerLogin(libmg::kHoldfastLoginDialog, nullptr);
    EXPECT_EQ(vyxlibmg_libraryLogin(lib.get(), kPrompt | kShow, {}), E_FAIL);
    EXPECT_EQ(lib->session.lLoggedIn, 1);
    EXPECT_STREQ(lib->session.holdfast.achUser, "earlier");
    // Cancel is met before any driver is made; a driver is created only once the dialog has been
    // answered with OK.
    EXPECT_EQ(driverScript.created, 0);

    // A wrong password shows the driver's error and asks again.
    answerLogin(libmg::kHoldfastLoginDialog, "wrong");
    // The refused login brings the dialog back, so a second answer is needed to end it. Two
    // dialogs, but only one error text, because cancelling shows nothing.
    answerLogin(libmg::kHoldfastLoginDialog, nullptr);
    EXPECT_EQ(vyxlibmg_libraryLogin(lib.get(), kPrompt | kShow, {}), E_FAIL);
    EXPECT_EQ(shown(), "display 80044818   \n");
    EXPECT_EQ(lib->session.lLoggedIn, 1);
    EXPECT_STREQ(lib->session.holdfast.achUser, "earlier");
    EXPECT_EQ(driverScript.alive, 0);
}

TEST_F(Login, WithoutPromptUsesTheStoredPassword)
{
    Library good(vyxLibTypeVelcorDoc, "secret");
    EXPECT_EQ(vyxlibmg_libraryLogin(good.get(), kShow, {}), S_OK);
    EXPECT_EQ(good->session.lLoggedIn, 1);

    Library bad(vyxLibTypeVelcorDoc, "wrong");
    // Without the dialog the driver's own error is returned. A cancelled prompt gives E_FAIL
    // instead, even if a wrong password came before it.
    EXPECT_EQ(vyxlibmg_libraryLogin(bad.get(), kShow, {}), kBadPassword);
    EXPECT_EQ(bad->session.lLoggedIn, 0);
    EXPECT_EQ(shown(), "display 80044818   \n");
    EXPECT_EQ(loginDialogsShown(libmg::kVelcorDocLoginDialog), 0);
}

TEST_F(Login, LockOutAfterTheConfiguredFailuresUntilItExpires)
{
    // Three failures lock for ten minutes. Three wrong answers reach the driver, the fourth meets
    // the lock and the fifth cancels, which makes three logins but five dialogs.
    lockOutAfter(3, 10);
    Library lib(vyxLibTypeHoldfastMgr);
    for (int i = 0; i < 3; ++i)
        answerLogin(libmg::kHoldfastLoginDialog, "wrong");
    // The right password now meets the lock: the driver is not asked and
    // the dialog comes again.
    answerLogin(libmg::kHoldfastLoginDialog, "secret");
    answerLogin(libmg::kHoldfastLoginDialog, nullptr);
    EXPECT_EQ(vyxlibmg_libraryLogin(lib.get(), kPrompt | kShow | kSecurity, {}), E_FAIL);
    EXPECT_EQ(driverScript.logins, 3);
    EXPECT_EQ(loginDialogsShown(libmg::kHoldfastLoginDialog), 5);
    EXPECT_EQ(shown(), "display 80044818   \n"
                       "display 80044818   \n"
                       "display 80044818   \n"
                       "display 80044820 3 alice 10\n");

    // A restart of the workstation (the tick count starting again) does not
    // end the lock; four minutes later five... six minutes are left.
    tick = 5;
    // Four of the ten minutes are gone, so the message below reports 6. The lock is shown although
    // kShow is not passed this time.
    seconds += 4 * 60;
    answerLogin(libmg::kHoldfastLoginDialog, "secret");
    answerLogin(libmg::kHoldfastLoginDialog, nullptr);
    EXPECT_EQ(vyxlibmg_libraryLogin(lib.get(), kPrompt | kSecurity, {}), E_FAIL);
    EXPECT_EQ(shown(), "display 80044820 3 alice 6\n");
    EXPECT_EQ(driverScript.logins, 3);

    // Once the lock minutes have passed the login goes through.
    seconds += 6 * 60;
    answerLogin(libmg::kHoldfastLoginDialog, "secret");
    // Four and six minutes make exactly ten, and at that point the lock no longer holds.
    EXPECT_EQ(vyxlibmg_libraryLogin(lib.get(), kPrompt | kSecurity, {}), S_OK);
    EXPECT_EQ(lib->session.lLoggedIn, 1);
}

TEST_F(Login, ExpiredLockCountsFromOneAndAClockSetBackCannotProlongIt)
{
    lockOutAfter(2, 10);
    Library lib(vyxLibTypeHoldfastMgr);
    LibSession& s = lib->session;
    // The failure counts are kept by library and user name, both read from the session.
    // makeLibrary leaves the session's user empty, so it is filled in here.
    vyxutil_utlSafeStrcpy(s.holdfast.achUser, "alice");
    vyxutil_utlSafeStrcpy(s.hdr.achName, "Lib1");
    vyxlibmg_loginsecurityIncrementFailedLoginStatus(&s);
    vyxlibmg_loginsecurityIncrementFailedLoginStatus(&s);
    // Two failures reach the limit of two. Each status query on a locked user also shows the
    // message, which is why two lines are expected further down.
    EXPECT_EQ(vyxlibmg_loginsecurityGetLoginStatus(&s, 0), libmg::kLockedOut);
    // The clock is set back a day: the lock counts from now, ten minutes.
    seconds -= 24 * 3600;
    EXPECT_EQ(vyxlibmg_loginsecurityGetLoginStatus(&s, 0), libmg::kLockedOut);
    EXPECT_EQ(shown(), "display 80044820 2 alice 10\ndisplay 80044820 2 alice 10\n");
    // The clock goes from 1,800,000,000 back to 1,799,913,600 and then on by 600. That is still
    // earlier than the failures themselves, yet the lock has ended: it ran ten minutes from the
    // moment the set-back clock was noticed.
    seconds += 10 * 60;
    EXPECT_EQ(vyxlibmg_loginsecurityGetLoginStatus(&s, 0), S_OK);
    // After the expiry one more failure is the first of a new count.
    vyxlibmg_loginsecurityIncrementFailedLoginStatus(&s);
    // One failure is below the limit of two. Had the expired count been kept, this would be the
    // third and the user would be locked.
    EXPECT_EQ(vyxlibmg_loginsecurityGetLoginStatus(&s, 0), S_OK);
}

TEST_F(Login, SuccessfulLoginClearsOnlyThatUsersFailures)
{
    lockOutAfter(2, 10);
    Library lib(vyxLibTypeHoldfastMgr);
    // A second user of the same library, so that clearing by library and clearing by user can be
    // told apart.
    LibSession bob;
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&bob), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
    vyxutil_utlSafeStrcpy(bob.hdr.achName, "Lib1");
    vyxutil_utlSafeStrcpy(bob.holdfast.achUser, "Bob");
    vyxlibmg_loginsecurityIncrementFailedLoginStatus(&bob);
    vyxlibmg_loginsecurityIncrementFailedLoginStatus(&bob);
    EXPECT_EQ(vyxlibmg_loginsecurityGetLoginStatus(&bob, 0), libmg::kLockedOut);

    answerLogin(libmg::kHoldfastLoginDialog, "wrong");
    answerLogin(libmg::kHoldfastLoginDialog, "secret");
    // alice has one failure when she gets in. The success must remove that one and leave Bob's two
    // in place.
    EXPECT_EQ(vyxlibmg_libraryLogin(lib.get(), kPrompt | kSecurity, {}), S_OK);
    // Bob (named in another case) stays locked; alice's failure is forgotten.
    vyxutil_utlSafeStrcpy(bob.holdfast.achUser, "BOB");
    EXPECT_EQ(vyxlibmg_loginsecurityGetLoginStatus(&bob, 0), libmg::kLockedOut);
    // The session now carries alice's name from the login. This is failure one of a new count;
    // with the old one kept it would be the second, and she would be locked.
    vyxlibmg_loginsecurityIncrementFailedLoginStatus(&lib->session);
    EXPECT_EQ(vyxlibmg_loginsecurityGetLoginStatus(&lib->session, 0), S_OK);

    // The counts are in the machine part of the registry store.
    HKEY key{};
    // Each library has a key under its own name. The open returns zero on success, and the
    // assertion guards the close, which needs a valid key.
    ASSERT_EQ(plat::regOpenKey(plat::HKEY_LOCAL_MACHINE, "SOFTWARE\\Qan\\LibraryManager\\LoginSecurity\\Lib1",
                               plat::KEY_READ, &key),
              0u);
    plat::regCloseKey(key);

    // With login security off a failure clears the library's entries.
    config.dwLoginFlags = 0;
    vyxlibmg_loginsecurityIncrementFailedLoginStatus(&bob);
    config.dwLoginFlags = kLibCfgLoginSecurity;
    // No time has passed since Bob was locked, so only the clearing can have ended his lock.
    EXPECT_EQ(vyxlibmg_loginsecurityGetLoginStatus(&bob, 0), S_OK);
    // An unreadable configuration disables the checks.
    haveConfig = false;
    EXPECT_EQ(vyxlibmg_loginsecurityGetLoginStatus(&bob, 0), S_OK);
}

TEST_F(Login, ALibraryWithoutANameNeverClearsTheFailuresOfOthers)
{
    lockOutAfter(2, 10);
    LibSession bob;
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&bob), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
    vyxutil_utlSafeStrcpy(bob.hdr.achName, "Lib1");
    vyxutil_utlSafeStrcpy(bob.holdfast.achUser, "Bob");
    vyxlibmg_loginsecurityIncrementFailedLoginStatus(&bob);
    vyxlibmg_loginsecurityIncrementFailedLoginStatus(&bob);
    ASSERT_EQ(vyxlibmg_loginsecurityGetLoginStatus(&bob, 0), libmg::kLockedOut);

    // A failure with login security off clears its own library's entries only.
    LibSession unnamed = bob;
    unnamed.hdr.achName[0] = '\0';
    config.dwLoginFlags = 0;
    vyxlibmg_loginsecurityIncrementFailedLoginStatus(&unnamed);
    config.dwLoginFlags = kLibCfgLoginSecurity;
    // An empty name is reported as success, but nothing is cleared: the next line still finds Bob
    // locked.
    EXPECT_EQ(vyxlibmg_loginsecurityClearAllFailedLoginAttempts(""), S_OK);
    EXPECT_EQ(vyxlibmg_loginsecurityGetLoginStatus(&bob, 0), libmg::kLockedOut);
}

TEST_F(Login, ActivationFailuresReleaseTheDriverAndAreShownOnce)
{
    // Each case arranges one condition and states the result and the display text. The text holds
    // the library manager's code, the underlying failure or zeros, and the machine name.
    struct Case {
        const char* what;
        std::function<void(Login&)> arrange;
        HRESULT expected;
        std::string shown;
    } cases[] = {
        {"build differs", [](Login& t) { t.driverScript.version[2] = 62; }, libmg::kVersionMismatch,
         "fill 80044d03 00000000 libhost\n"},
        // The driver's failure goes with it, for its words to be shown.
        {"no version", [](Login& t) { t.driverScript.versionFails = true; }, libmg::kVersionUnavailable,
         "fill 80044d02 80004005 libhost\n"},
        {"no driver", [](Login& t) { t.creationFails = true; }, plat::REGDB_E_CLASSNOTREG,
         "fill 80044d01 80040154 libhost\n"},
        {"fourth number differs", [](Login& t) { t.driverScript.version[3] = 7; }, S_OK, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets the counters along with the settings, so the driver of the previous case must be
        // gone by now; a late release would push alive below zero. The arranging comes after, or
        // it would be undone here.
        driverScript = {};
        creationFails = false;
        c.arrange(*this);
        Library lib(vyxLibTypeHoldfastMgr);
        EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib.get(), 1, {}), c.expected);
        // Reading the text also empties it, so each case sees only its own message.
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(bool(lib->pIVyxDmsLibrary), c.expected == S_OK);
        // In the two version cases a driver had been created before the check refused it. A zero
        // here shows that it was released and not left behind.
        EXPECT_EQ(driverScript.alive, c.expected == S_OK ? 1 : 0);
        if (c.expected == S_OK) {
            // Once checked the version is not asked again; a second
            // activation with a driver in place does nothing.
            EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib.get(), 1, {}), S_OK);
            EXPECT_EQ(driverScript.created, 1);
            vyxlibmg_libraryObjectRelease(lib.get());
            EXPECT_EQ(driverScript.alive, 0);
        }
    }
    Library noType(vyxLibTypeHoldfastMgr);
    // Activation goes by the type in the session, not the one in the login settings. The value 7
    // is refused as an invalid argument before any driver is asked for.
    noType->session.hdr.libType = 7;
    EXPECT_EQ(vyxlibmg_libraryObjectActivate(noType.get(), 0, {}), E_INVALIDARG);
    EXPECT_EQ(vyxlibmg_libraryObjectActivate(nullptr, 0, {}), E_POINTER);
}

TEST_F(Login, SoapLibrariesUseTheInProcessClientDriver)
{
    Library lib(vyxLibTypeHoldfastMgr);
    // A SOAP address in the session is what switches the creation to in-process; without one the
    // same library type gets a driver through kAnonymous.
    vyxutil_utlSafeStrcpy(lib->session.achSOAPServerURL, "http://soap.example/lib");
    EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib.get(), 1, {}), S_OK);
    ASSERT_EQ(creations.size(), 1u);
    EXPECT_TRUE(creations[0].how == libmg::DriverCreation::kInProcess);
    EXPECT_EQ(creations[0].clsid, plat::guidLiteral("{51414E7D-524B-11D3-A495-00104BF94A28}"));
    EXPECT_EQ(driverScript.sessionsPut, 1);   // handed over once, before the version check
}

TEST_F(Login, NetworkLoginNeverFallsBackToAnAnonymousDriver)
{
    Library lib(vyxLibTypeBrixomDS);
    // The network login is both allowed by the record's flag and chosen in the login settings; the
    // settings dialog stores the two together as well.
    lib->dwFlags |= kClientLibAllowNetworkLogin;
    lib->login.lNetworkLogin = 1;
    impersonationWorks = false;
    EXPECT_EQ(vyxlibmg_libraryLogin(lib.get(), kShow | kNetwork, {}), libmg::kNetworkLoginFailed);
    // A single recorded attempt is the point here: after the impersonated one was refused, no
    // other kind of driver was tried.
    ASSERT_EQ(creations.size(), 1u);
    EXPECT_TRUE(creations[0].how == libmg::DriverCreation::kImpersonated);
    EXPECT_EQ(driverScript.created, 0);
    EXPECT_EQ(lib->session.lLoggedIn, 0);

    // With the dialog the user is asked again, without network login.
    creations.clear();
    // Drops the text of the login above, so the check below sees only what the prompted login
    // showed.
    shown();
    ui.answerOnce(libmg::kBrixomLoginDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.checked(libmg::kLoginNetworkCheck), 1);
        d.press(plat::IDOK);
    });
    // Answers the dialog that returns after the impersonation failed. The network check is now off
    // and disabled, so the user cannot run into the same failure again and has to give a password.
    ui.answerOnce(libmg::kBrixomLoginDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.checked(libmg::kLoginNetworkCheck), 0);
        EXPECT_FALSE(d.enabled(libmg::kLoginNetworkCheck));
        d.type(libmg::kLoginPasswordEdit, "secret");
        d.press(plat::IDOK);
    });
    EXPECT_EQ(vyxlibmg_libraryLogin(lib.get(), kPrompt | kShow | kNetwork, {}), S_OK);
    EXPECT_EQ(shown(), "fill 80044d04 80070005 libhost\n");
    EXPECT_EQ(lib->session.lLoggedIn, 1);
    EXPECT_EQ(lib->session.lNetworkLogin, 0);
    // The first attempt is impersonated, the second anonymous. The second comes only after the
    // user has answered the dialog with a password.
    ASSERT_EQ(creations.size(), 2u);
    EXPECT_TRUE(creations[1].how == libmg::DriverCreation::kAnonymous);
}

TEST_F(Login, InactivityAsksForTheLoginAgain)
{
    config.dwLoginFlags = kLibCfgInactivityRelogin;
    config.lInactivityMinutes = 5;
    Library lib(vyxLibTypeHoldfastMgr);
    answerLogin(libmg::kHoldfastLoginDialog, "secret");
    ASSERT_EQ(vyxlibmg_libraryLogin(lib.get(), kPrompt | kSecurity, {}), S_OK);
    EXPECT_EQ(lib->session.lInactivityMonitor, 1);
    EXPECT_EQ(lib->session.lInactivityTimeoutMinutes, 5);
    // The login itself counts as activity and starts the five minutes at the current tick.
    EXPECT_EQ(lib->session.dwLastActivityTick, 1000u);

    // Within the limit: no dialog; the activity time moves on.
    tick += 4 * 60000;
    EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib.get(), 0, {}), S_OK);
    EXPECT_EQ(loginDialogsShown(libmg::kHoldfastLoginDialog), 1);
    // Four minutes are within the limit of five. The activity tick moves from 1000 to 241000, and
    // the next idle time is measured from there.
    EXPECT_EQ(lib->session.dwLastActivityTick, tick);
    vyxlibmg_libraryObjectRelease(lib.get());

    // Past it: the login dialog comes again; the monitoring goes on.
    tick += 5 * 60000 + 1;
    answerLogin(libmg::kHoldfastLoginDialog, "secret");
    EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib.get(), 0, {}), S_OK);
    // The idle time was 300001 ms against a limit of 300000, one millisecond too many. The count
    // is a running total: one dialog from the first login, one from this activation.
    EXPECT_EQ(loginDialogsShown(libmg::kHoldfastLoginDialog), 2);
    EXPECT_TRUE(lib->pIVyxDmsLibrary);
    EXPECT_EQ(lib->session.lInactivityMonitor, 1);
    // The new login restarts the idle time as well, so the next limit runs from this tick.
    EXPECT_EQ(lib->session.dwLastActivityTick, tick);
    vyxlibmg_libraryObjectRelease(lib.get());

    // A cancelled re-login ends the activation without a driver.
    tick += 6 * 60000;
    answerLogin(libmg::kHoldfastLoginDialog, nullptr);
    // Six idle minutes bring the dialog up once more. Cancelling it fails the activation itself,
    // so callers must not count on a driver being there after a session that was logged in.
    EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib.get(), 0, {}), E_FAIL);
    EXPECT_FALSE(lib->pIVyxDmsLibrary);
}

TEST_F(Login, SessionLogNameIsMadeSafeFromTheUserName)
{
    config.dwLoginFlags = kLibCfgSessionLog;
    Library lib(vyxLibTypeVelcorDoc);
    answerLogin(libmg::kVelcorDocLoginDialog, "secret", "../x:y");
    ASSERT_EQ(vyxlibmg_libraryLogin(lib.get(), kPrompt, {}), S_OK);
    EXPECT_EQ(lib->session.lSessionLog, 1);
    // Slash and colon each become an underscore while dots are kept, so "../x:y" gives ".._x_y"
    // plus ".log".
    EXPECT_STREQ(lib->session.achSessionLogFile, ".._x_y.log");

    Library dots(vyxLibTypeVelcorDoc);
    answerLogin(libmg::kVelcorDocLoginDialog, "secret", "..");
    ASSERT_EQ(vyxlibmg_libraryLogin(dots.get(), kPrompt, {}), S_OK);
    // A name of dots alone gets an underscore in front: ".." becomes "_.." and, with ".log" added,
    // "_...log".
    EXPECT_STREQ(dots->session.achSessionLogFile, "_...log");
}

TEST_F(Login, AutomaticLoginAndLogoutOfAList)
{
    utlVyxList list{};
    Library a(vyxLibTypeVelcorDoc, "secret"), b(vyxLibTypeVelcorDoc, "secret");
    ASSERT_EQ(vyxdmobj_ClientLibListAddLib(&list, a.get()), S_OK);
    ASSERT_EQ(vyxdmobj_ClientLibListAddLib(&list, b.get()), S_OK);
    EXPECT_EQ(vyxlibmg_libraryListAutoLoginLibraries(&list, 0, {}), E_FAIL);   // none has AutoLogin
    // Fetched after both libraries were added. The flag is set on the list's entry, since that is
    // what the list functions work on, not on the records a and b.
    auto* libs = vyxutil_utlVyxListItems<ClientLib>(list);
    libs[1].dwFlags |= kClientLibAutoLogin;
    EXPECT_EQ(vyxlibmg_libraryListAutoLoginLibraries(&list, 0, {}), S_OK);
    // The entry without the flag is passed over, although its stored password would have worked.
    EXPECT_EQ(libs[0].session.lLoggedIn, 0);
    EXPECT_EQ(libs[1].session.lLoggedIn, 1);
    EXPECT_EQ(vyxlibmg_libraryListLogoutLibraries(&list), S_OK);
    EXPECT_EQ(libs[1].session.lLoggedIn, 0);
    EXPECT_EQ(vyxlibmg_libraryListAutoLoginLibraries(nullptr, 0, {}), E_FAIL);
    vyxdmobj_ClientLibListFree(&list);
}

// A session lent through a request file: the file holds a token instead of
// the password, the borrower is in without a login of its own and its logout
// leaves the lender's login alone; once the loan ends the token means nothing.
TEST_F(Login, ALentSessionIsBorrowedOnlyWhileTheLoanLasts)
{
    Library lender(vyxLibTypeHoldfastMgr, "secret");
    ASSERT_EQ(vyxlibmg_libraryLogin(lender.get(), 0, {}), S_OK);
    const std::string file = (qantest::freshFolder("loan") / "request.ini").string();
    // Writes the login settings to the file first; the loan then puts its token there and empties
    // the password.
    ASSERT_EQ(vyxlibmg_librarySessionWriteToIni(file.c_str(), lender.get()), S_OK);
    char password[145] = {};
    // Keeps the stored, still encrypted password, to show at the end that lending did not change
    // the lender's own settings.
    std::memcpy(password, lender->login.holdfast.achPassword, sizeof password);
    char token[33] = {};
    ASSERT_EQ(vyxlibmg_librarySessionLend(token, sizeof token, file.c_str(), lender.get()), S_OK);
    char stored[160] = {};
    // The default "-" tells a missing key from an empty one: an empty result means that the key is
    // present with nothing in it.
    plat::profileGetString("Library", "Password", "-", stored, sizeof stored, file.c_str());
    EXPECT_STREQ(stored, "") << "the password is not beside the token";
    EXPECT_EQ(std::strlen(token), 32u);
    char written[64] = {};
    plat::profileGetString("Library", "LiveSession", "", written, sizeof written, file.c_str());
    EXPECT_STREQ(written, token);
    char other[33] = {};
    ASSERT_EQ(vyxlibmg_librarySessionLend(other, sizeof other, file.c_str(), lender.get()), S_OK);
    EXPECT_STRNE(other, token) << "each loan has a token of its own";
    // Ends only the second loan. That loan had written its token over the first in the file, so
    // the first token is put back next, for the borrower to find a loan that is still open.
    EXPECT_EQ(vyxlibmg_librarySessionEndLoan(other), S_OK);
    plat::profileWriteString("Library", "LiveSession", token, file.c_str());
    // A token needs 32 characters and the terminator, 33 bytes, so a buffer of 16 is refused. The
    // borrower below still finds the first token, so the refused call left the file alone.
    EXPECT_EQ(vyxlibmg_librarySessionLend(other, 16, file.c_str(), lender.get()), E_INVALIDARG);

    // Baseline for the borrower: the lender's own login is already in this count.
    const int logins = driverScript.logins;
    Library borrower(vyxLibTypeHoldfastMgr);
    ASSERT_EQ(vyxlibmg_librarySessionReadFromIni(borrower.get(), file.c_str()), S_OK);
    // Reading the file is enough to be logged in. The later login call finds this session and
    // succeeds without asking the driver.
    EXPECT_EQ(borrower->session.lLoggedIn, 1);
    EXPECT_EQ(libmg::sessionUser(borrower->session), "alice");
    EXPECT_EQ(vyxlibmg_libraryLogin(borrower.get(), 0, {}), S_OK);
    EXPECT_EQ(driverScript.logins, logins) << "the borrower is not logged in again";
    // Gives the borrower a driver of its own, so the logout below has one it could have passed the
    // request to.
    ASSERT_EQ(vyxlibmg_libraryObjectActivate(borrower.get(), 0, {}), S_OK);
    EXPECT_EQ(vyxlibmg_libraryLogout(borrower.get()), S_OK);
    EXPECT_EQ(driverScript.logouts, 0) << "the lender's login is not ended";
    EXPECT_EQ(borrower->session.lLoggedIn, 0);
    EXPECT_EQ(lender->session.lLoggedIn, 1);

    EXPECT_EQ(vyxlibmg_librarySessionEndLoan(token), S_OK);
    // A token can be ended once; after that it is unknown.
    EXPECT_EQ(vyxlibmg_librarySessionEndLoan(token), E_FAIL);
    Library late(vyxLibTypeHoldfastMgr);
    ASSERT_EQ(vyxlibmg_librarySessionReadFromIni(late.get(), file.c_str()), S_OK);
    EXPECT_EQ(late->session.lLoggedIn, 0);
    // The file still reads well, but its token leads nowhere and its password is empty. So an
    // ordinary login is tried, and the driver refuses it.
    EXPECT_EQ(vyxlibmg_libraryLogin(late.get(), 0, {}), kBadPassword) << "an ended loan lends nothing";
    EXPECT_EQ(std::memcmp(lender->login.holdfast.achPassword, password, sizeof password), 0);
}

} // namespace

namespace {

using namespace logintest;

class Activation : public LoginFixture {};

// The driver comes from a module registered through the COM stand-in.
TEST_F(Activation, DriverComesFromTheClassRegistry)
{
    // Puts back the regular driver creation while the other replaced services stay. The base
    // fixture's destructor restores the full set, so nothing has to be undone here.
    libmg::services().createDriver = libmg::defaultServices().createDriver;
    plat::CoInitializeEx(nullptr, plat::COINIT_APARTMENTTHREADED);
    const plat::ModuleHandle module = plat::loadModule("QanLibMgTestDriver");
    ASSERT_TRUE(module);
    // Looked up by name at run time, so it is checked before the call. Until the registration has
    // run, the class registry cannot lead to the module.
    const auto registerServer = plat::moduleFunction<HRESULT (*)()>(module, "DllRegisterServer");
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
    {
        // The inner block matters: both libraries and their drivers must be gone before the module
        // is unloaded, because the drivers' code lives in it.
        Library lib(vyxLibTypeHoldfastMgr, "secret");
        // Regular creation looks at the machine name, unlike the test service, so the usual
        // "libhost" will not do. The name is set in the login settings; the later activation works
        // with the session that this login returned.
        vyxutil_utlSafeStrcpy(lib->login.achVyxLibraryMachine, "localhost");
        EXPECT_EQ(vyxlibmg_libraryLogin(lib.get(), 2, {}), S_OK);
        EXPECT_EQ(lib->session.lLoggedIn, 1);
        EXPECT_FALSE(lib->pIVyxDmsLibrary);
        EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib.get(), 1, {}), S_OK);
        EXPECT_TRUE(lib->pIVyxDmsLibrary);
        vyxlibmg_libraryObjectRelease(lib.get());

        // A library machine that is not this one cannot be reached.
        Library far(vyxLibTypeHoldfastMgr, "secret");
        // Set in the session this time, because the activation is called without a login before it
        // and takes the machine from there.
        vyxutil_utlSafeStrcpy(far->session.achVyxLibraryMachine, "far-away-host");
        EXPECT_EQ(vyxlibmg_libraryObjectActivate(far.get(), 1, {}), plat::RPC_E_SERVER_UNAVAILABLE);
        EXPECT_EQ(shown(), "fill 80044d01 800706ba far-away-host\n");
    }
    plat::unloadModule(module);
    // Last of all, after the drivers are released and the module is unloaded; it balances the
    // CoInitializeEx at the start.
    plat::CoUninitialize();
}

} // namespace
