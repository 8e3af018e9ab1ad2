// client/dialogs/tests/errordlg_test.cpp — the error dialog: what it shows
// for each kind of error, its fall-back, its buttons, and the error built by
// vyxclientdlg_FillOutAndDisplayError.

#include "client/dialogs/clientdlg.h"
#include "client/dialogs/libraryfields.h"
#include "client/dialogs/tests/dlgtest.h"
#include "platform/errorinfo.h"
#include "platform/registry.h"
#include "platform/winuser.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace cldlg;
using namespace dlgtest;

constexpr UINT kErrorTemplate = 13760;
constexpr int kNumber = 13762;
constexpr int kMessage = 13764;
constexpr int kSupportLink = 13765;
constexpr int kOk = 13766;

// Each call of show() overwrites all five members, so a test can reuse one object across several
// dialogs.
struct Shown {
    std::string number, message, title, numberLabel;
    bool link = false;
};

// Shows the record; what the dialog showed, and the result of the call.
LONG show(ErrorDisplay* display, const VyxErrorDialog* texts, Shown& shown,
          std::function<void(plat::DialogDriver&)> close = nullptr)
{
    qantest::UiScript ui;
    // The handler is registered before the dialog opens and reads the controls before closing it,
    // since the texts have to be copied out while the dialog is still up.
    ui.answer(kErrorTemplate, [&](plat::DialogDriver& d) {
        shown.number = d.text(kNumber);
        shown.message = d.text(kMessage);
        shown.title = d.caption();
        shown.numberLabel = d.text(13761);
        shown.link = d.visible(kSupportLink);
        // A caller's close function replaces the press of OK, so it has to end the dialog itself.
        if (close)
            close(d);
        else
            d.press(kOk);
    });
    // The last argument 0 asks for number and message; the texts-only check further down passes 1
    // and gets an empty number.
    return vyxclientdlg_DisplayError(display, texts, 0);
}

TEST(ErrorDialog, ShowsEachKindOfErrorAndFallsBackToTheGeneralFailure)
{
    struct Case {
        const char* what;
        std::function<void(VyxErrorBlock&)> fill;
        const char* number;
        const char* message;
    };
    // The number's form depends on the source. A result code appears with 0x and eight digits,
    // source 1 in decimal, and source 4 in decimal or in bare hexadecimal. An untouched block
    // falls back to 0x80044818 and the general sentence.
    const Case cases[] = {
        {"nothing usable", [](VyxErrorBlock&) {}, "0x80044818", "The operation failed."},
        {"product error", [](VyxErrorBlock& e) { vyxdmerror_formatArgs(&e, plat::hresult(0x80044802), "Title"); },
         "0x80044802", "The required key property Title has no value."},
        {"component, decimal", [](VyxErrorBlock& e) {
             e.dwSource = 1;
             e.lNativeCode = 42;
             std::strcpy(e.achText, "The driver said no.");
         }, "42", "The driver said no."},
        {"system, hexadecimal", [](VyxErrorBlock& e) {
             e.dwSource = 4;
             e.lNativeCode = 0x1F;
             // This flag alone picks the base: 0x1F is 31, so the same native code reads "1f" here
             // and "31" in the next case, where the flag stays 0.
             e.system.dwHexNumber = 1;
             std::strcpy(e.system.achText, "A device attached is not working.");
         }, "1f", "A device attached is not working."},
        {"system, decimal", [](VyxErrorBlock& e) {
             e.dwSource = 4;
             e.lNativeCode = 31;
             std::strcpy(e.system.achText, "Decimal.");
         }, "31", "Decimal."},
        {"a code no one has words for", [](VyxErrorBlock& e) { e.hrCode = plat::hresult(0x8BAD0001); },
         "0x8bad0001", "The command failed with error 0x8bad0001."},
        {"a system's code the product has no words for", [](VyxErrorBlock& e) { e.hrCode = plat::hresult(0x800700CE); },
         "0x800700ce", "The command failed with error 0x800700ce. The filename or extension is too long."},
        {"system without text", [](VyxErrorBlock& e) {
             // The number and the message fall back separately: without text the general sentence
             // stands in, but the system's own 5 is kept as the number.
             e.dwSource = 4;
             e.lNativeCode = 5;
         }, "5", "The operation failed."},
    };
    for (const Case& c : cases) {
        // A new record for each case keeps the source, code and text filled in by one case out of
        // the next.
        Record record(vyxDmObjTypeErrorDisplay, "");
        auto* display = record.as<ErrorDisplay>();
        c.fill(display->errorDesc);
        Shown shown;
        EXPECT_EQ(show(display, nullptr, shown), kErrorDlgOk) << c.what;
        EXPECT_EQ(shown.number, c.number) << c.what;
        EXPECT_EQ(shown.message, c.message) << c.what;
    }
}

TEST(ErrorDialog, ButtonsAndEscape)
{
    Record record(vyxDmObjTypeErrorDisplay, "");
    Shown shown;
    // Escape and closing the window give the same result, so a caller cannot tell them apart, but
    // can tell both from OK.
    EXPECT_EQ(show(record.as<ErrorDisplay>(), nullptr, shown, [](plat::DialogDriver& d) { d.pressEscape(); }),
              kErrorDlgClosed);
    EXPECT_EQ(show(record.as<ErrorDisplay>(), nullptr, shown, [](plat::DialogDriver& d) { d.close(); }),
              kErrorDlgClosed);
    EXPECT_EQ(show(record.as<ErrorDisplay>(), nullptr, shown, [](plat::DialogDriver& d) {
                  EXPECT_FALSE(d.visible(13769)) << "the details button is always hidden";
                  d.press(kOk);
              }),
              kErrorDlgOk);
}

TEST(ErrorDialog, ConfiguredTextsReplaceTheCaptionsAndHideTheSupportLink)
{
    // The link needs this address to show up. The value lives outside the test, so the last line
    // empties it again; the checks in between are EXPECTs, which do not leave the test early.
    plat::regWriteText(plat::HKEY_LOCAL_MACHINE, "SOFTWARE\\ORV\\TLXQAN\\Client", "SupportSiteRoot",
                       "https://support.example.com");
    Record record(vyxDmObjTypeErrorDisplay, "");
    Shown shown;
    show(record.as<ErrorDisplay>(), nullptr, shown);
    EXPECT_TRUE(shown.link) << "a product error can be looked up on the support site";

    // Zeroed first, so the texts not set here are empty strings. The address is still in the
    // registry at this point, which leaves the passed texts as the reason the link disappears.
    VyxErrorDialog texts{};
    std::strcpy(texts.achTitle, "Our Error");
    std::strcpy(texts.achErrNumberLabel, "Code:");
    show(record.as<ErrorDisplay>(), &texts, shown);
    EXPECT_EQ(shown.title, "Our Error");
    EXPECT_EQ(shown.numberLabel, "Code:");
    EXPECT_FALSE(shown.link);

    // An error shown for a library never shows the link, even without a
    // configuration (the client commands are not there to name one).
    Library lib("ErrorLib");
    // The same record is reused with no texts passed, so the library is what differs from the
    // first call, where the link was visible.
    setErrorDisplayLibrary(*record.as<ErrorDisplay>(), lib.get());
    show(record.as<ErrorDisplay>(), nullptr, shown);
    EXPECT_FALSE(shown.link);
    EXPECT_EQ(shown.title, "Error") << "the template's captions stay";
    // Detached so that the next call is again one without a library. The library is also declared
    // after the record and therefore destroyed before it.
    setErrorDisplayLibrary(*record.as<ErrorDisplay>(), nullptr);

    // Texts only: the captions, no number or message.
    qantest::UiScript ui;
    // The starting word separates two outcomes: an empty string afterwards means the handler ran
    // and found no number, while "untouched" would mean that the dialog was not shown.
    std::string number = "untouched";
    ui.answer(kErrorTemplate, [&](plat::DialogDriver& d) {
        number = d.text(kNumber);
        d.press(kOk);
    });
    vyxclientdlg_DisplayError(record.as<ErrorDisplay>(), &texts, 1);
    EXPECT_EQ(number, "");
    plat::regWriteText(plat::HKEY_LOCAL_MACHINE, "SOFTWARE\\ORV\\TLXQAN\\Client", "SupportSiteRoot", "");
}

TEST(ErrorDialog, FillOutPutsTheWindowsErrorIntoTheFirstFreeArguments)
{
    qantest::UiScript ui;
    std::string message, number;
    // This one handler answers each call in the test, so message and number hold what the latest
    // dialog showed and must be checked before the next call.
    ui.answer(kErrorTemplate, [&](plat::DialogDriver& d) {
        message = d.text(kMessage);
        number = d.text(kNumber);
        d.press(kOk);
    });
    // 0x80044801: "The key property %2!s! could not be read from the profile (status %1!x!)."
    EXPECT_EQ(vyxclientdlg_FillOutAndDisplayError(plat::hresult(0x80044801), plat::hresult(0x80070005), nullptr,
                                                  plat::HWND{}, nullptr, nullptr, nullptr, nullptr, nullptr),
              kErrorDlgOk);
    EXPECT_EQ(number, "0x80044801");
    // The second code, 0x80070005, lands in %1!x! as bare hexadecimal. No argument was passed for
    // %2!s!, yet its placeholder must not be left in the text either, hence the search for a
    // percent sign.
    EXPECT_NE(message.find("status 80070005"), std::string::npos) << message;
    EXPECT_EQ(message.find("%"), std::string::npos) << message;

    // A code that is no product error is shown with the system's text, in hexadecimal.
    vyxclientdlg_FillOutAndDisplayError(plat::hresult(0x80070005), 0, nullptr, plat::HWND{}, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    // No 0x prefix here, unlike a product error's number: the code is shown as a system error.
    EXPECT_EQ(number, "80070005");
    // The system's wording is not fixed by the test, so it checks that there is some text and that
    // it is not the general fall-back.
    EXPECT_FALSE(message.empty());
    EXPECT_NE(message, "The operation failed.");

    // A code the server's fault told in words: its words, once.
    plat::reportError(plat::IID_IDispatch, "SOAP", "The library's disk is full.", E_FAIL);
    vyxclientdlg_FillOutAndDisplayError(plat::hresult(0x80070070), 0, nullptr, plat::HWND{}, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    // The reported words replace the system's text, while the number still comes from the code
    // passed in.
    EXPECT_EQ(number, "80070070");
    EXPECT_EQ(message, "The library's disk is full.");
    // The same code again, with nothing reported in between: the first call must have used up the
    // words, or an old server message would be shown for a later failure.
    vyxclientdlg_FillOutAndDisplayError(plat::hresult(0x80070070), 0, nullptr, plat::HWND{}, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    EXPECT_NE(message, "The library's disk is full.") << "the next failure's words are its own";

    // Neither: the code itself, in a sentence.
    vyxclientdlg_FillOutAndDisplayError(plat::hresult(0x8BAD0001), 0, nullptr, plat::HWND{}, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    EXPECT_EQ(message, "The command failed with error 0x8bad0001.");
    // With no words found the code is not treated as a system error, so the 0x prefix is back.
    EXPECT_EQ(number, "0x8bad0001");
}

} // namespace
