// core/util/msg/tests/msgdialogs_test.cpp — the error and message boxes,
// message texts, the two questions and the choice lists.

#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "platform/errorinfo.h"
#include "platform/messagebox.h"
#include "platform/window.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The text has one string insert, so each call that formats it passes exactly one narrow string
// after the id.
constexpr UINT kFileNotFoundText = 19201;   // "The file %1!s! could not be found."
// The low word, 0x4801, selects the product text. That text shows insert 2, the property name,
// before insert 1, the status in hexadecimal, so the arguments are passed as status, then name.
constexpr HRESULT kKeyPropertyUnreadable = plat::hresult(0x80044801);

// A module that holds no strings at all.
plat::ModuleHandle moduleWithoutStrings()
{
    // The module is found through the address of a function that lives in it, so the function is
    // only pointed at and not called.
    return plat::moduleOfAddress(reinterpret_cast<const void*>(&vyxutil_utlStricmp));
}

// Every code shows as the error dialog shows a product code: "0x" and eight
// hexadecimal digits.
TEST(ErrorBox, TextForProductWindowsAndOtherCodes)
{
    // The trailing arguments can serve one text only. With an extra text they fill that one, and
    // the product text keeps its raw insert marks such as %2!s!; without one they fill the product
    // text itself.
    struct Case {
        const char* what;
        // The call is stored, not made, while the table is built. Each one then runs after its own
        // script is ready to answer the box, and error words reported inside it cannot reach
        // another case.
        std::function<HRESULT()> show;
        const char* text;
    } cases[] = {
        {"product code with an extra text: its text plain, then the extra text",
         [] { return vyxdmmsg_dialogsDisplayError({}, {}, kKeyPropertyUnreadable, 0, kFileNotFoundText, "a.txt"); },
         "Error 0x80044801: The key property %2!s! could not be read from the profile (status %1!x!).\n"
         "The file a.txt could not be found."},
        {"product code alone: its text formatted with the inserts",
         [] { return vyxdmmsg_dialogsDisplayError({}, {}, kKeyPropertyUnreadable, 0, 0, 0x1Fu, "Title"); },
         "Error 0x80044801: The key property Title could not be read from the profile (status 1f)."},
        {"Windows error", [] { return vyxdmmsg_dialogsDisplayError({}, {}, plat::hresult(0x80070005), 0, 0); },
         "Error 0x80070005: Access is denied.\r\n"},
        {"Windows error with an extra text after the system's line break",
         [] { return vyxdmmsg_dialogsDisplayError({}, {}, plat::hresult(0x80070005), 0, kFileNotFoundText, "b"); },
         "Error 0x80070005: Access is denied.\r\nThe file b could not be found."},
        {"other code with a system text", [] { return vyxdmmsg_dialogsDisplayError({}, {}, E_FAIL, 0, 0); },
         "Error 0x80004005: Unspecified error\r\n"},
        {"facility 4 outside the product range, no system text",
         [] { return vyxdmmsg_dialogsDisplayError({}, {}, plat::hresult(0x80045400), 0, kFileNotFoundText, "c"); },
         "The command failed with error 0x80045400.\nThe file c could not be found."},
        {"a code with no text anywhere, alone",
         [] { return vyxdmmsg_dialogsDisplayError({}, {}, plat::hresult(0x8BAD0001), 0, 0); },
         "The command failed with error 0x8bad0001."},
        {"no code, an extra text", [] { return vyxdmmsg_dialogsDisplayError({}, {}, S_OK, 0, kFileNotFoundText, "d"); },
         "An error occurred.\nThe file d could not be found."},
        // The words a server's fault left for the caller, not this
        // computer's text for the code ("There is not enough space on the disk").
        {"Windows error the server told in words",
         [] {
             // The words are reported under E_FAIL while the box is asked to show 0x80070070. The
             // expected text pairs the reported words with the code passed in, so the two codes
             // need not agree.
             plat::reportError(plat::IID_IDispatch, "SOAP", "The library's disk is full.", E_FAIL);
             return vyxdmmsg_dialogsDisplayError({}, {}, plat::hresult(0x80070070), 0, kFileNotFoundText, "e");
         },
         "Error 0x80070070: The library's disk is full.\nThe file e could not be found."},
        {"other code the server told in words",
         [] {
             // The reported words carry no line break, and with no extra text to follow none is
             // added at the end.
             plat::reportError(plat::IID_IDispatch, "SOAP", "The search could not be run.", E_FAIL);
             return vyxdmmsg_dialogsDisplayError({}, {}, E_FAIL, 0, 0);
         },
         "Error 0x80004005: The search could not be run."},
    };
    for (const Case& c : cases) {
        // A fresh script for each case makes the count of one box below belong to this call alone.
        qantest::UiScript ui;
        ui.answerMessageBoxes(plat::IDOK);
        EXPECT_EQ(c.show(), plat::IDOK) << c.what;
        ASSERT_EQ(ui.messageBoxes().size(), 1u) << c.what;
        const plat::SeenMessageBox box = ui.messageBoxes().front();
        EXPECT_EQ(box.text, c.text) << c.what;
        EXPECT_EQ(box.caption, "Error") << c.what;
        EXPECT_EQ(box.type, plat::MB_ICONERROR | plat::MB_OK) << c.what;
        // Words are shown once: the next failure's box does not repeat them.
        IErrorInfo* left = nullptr;
        // S_FALSE means that the thread has no error object left, so showing the box must have
        // consumed it. If it stayed, the words of one failure would appear under the next code.
        EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE) << c.what;
    }
}

TEST(ErrorBox, NothingToShowCaptionsAndRightToLeft)
{
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    // Neither a failure code nor an extra text leaves nothing to say: the call returns E_FAIL
    // instead of a button id and opens no box.
    EXPECT_EQ(vyxdmmsg_dialogsDisplayError({}, {}, S_OK, 0, 0), E_FAIL);
    EXPECT_TRUE(ui.messageBoxes().empty());

    // The fourth argument is the string id of the caption. The cases above pass 0 there and get
    // "Error".
    EXPECT_EQ(vyxdmmsg_dialogsDisplayError({}, {}, E_FAIL, 1308, 0), plat::IDOK);
    EXPECT_EQ(ui.messageBoxes().back().caption, "Question");
    {
        qantest::ScopedEnvironment hebrew("QAN_LANGUAGE", "HEB");
        vyxdmmsg_dialogsDisplayError({}, {}, E_FAIL, 0, 0);
    }
    // The right-to-left type adds MB_RTLREADING (0x100000) and MB_RIGHT (0x80000) to MB_ICONERROR
    // (0x10); MB_OK is 0 and adds nothing.
    EXPECT_EQ(ui.messageBoxes().back().type, 0x180010u);
}

TEST(MessageBox, FormatsFromTheCallersModuleOrTheMessageModule)
{
    qantest::UiScript ui;
    // Answering with the default button of the box's own type gives IDOK for the plain message and
    // IDYES for the Yes/No one, so the returned values below also depend on the type passed
    // through.
    ui.answerMessageBox([](const plat::SeenMessageBox& b) { return plat::messageBoxDefaultButton(b.type); });
    plat::Window focus;
    focus.create();
    // The window has to be showing before the message is asked for, because the owner check below
    // expects it to hold the focus.
    focus.show(true);
    // Type 0 and caption id 0 ask for the defaults, the information icon and "Message".
    EXPECT_EQ(vyxdmmsg_dialogsDisplayMsg({}, {}, 0, 0, kFileNotFoundText, "x"), plat::IDOK);
    plat::SeenMessageBox box = ui.messageBoxes().back();
    EXPECT_EQ(box.text, "The file x could not be found.");
    EXPECT_EQ(box.caption, "Message");
    EXPECT_EQ(box.type, plat::MB_ICONINFORMATION);
    EXPECT_EQ(box.owner, focus.handle());   // no owner given: the focus window

    // Neither text is in the caller's module: both come from the message module.
    EXPECT_EQ(vyxdmmsg_dialogsDisplayMsg({}, moduleWithoutStrings(), plat::MB_YESNO, 1302, kFileNotFoundText, "y"),
              plat::IDYES);
    box = ui.messageBoxes().back();
    EXPECT_EQ(box.text, "The file y could not be found.");
    EXPECT_EQ(box.caption, "Document Changes");
    // A type given by the caller is used as it is; the information icon is not added to it.
    EXPECT_EQ(box.type, plat::MB_YESNO);
}

TEST(MessageTexts, ByIdAndByCode)
{
    char text[256];
    const std::string required = "The required key property %1!s! has no value.";
    // The returned length leaves out the terminator, which is why it equals the size of the
    // string.
    EXPECT_EQ(vyxdmmsg_messagesGetVyxMsgStringFromId(text, sizeof text, 18434), static_cast<int>(required.size()));
    EXPECT_EQ(text, required);
    EXPECT_EQ(vyxdmmsg_messagesGetVyxMsgStringFromInternalError(text, sizeof text, plat::hresult(0x80044802)),
              static_cast<int>(required.size()));
    EXPECT_EQ(text, required);
    vyxdmmsg_messagesGetVyxMsgStringFromId(text, sizeof text, 4000);   // no such string
    EXPECT_STREQ(text, "The operation failed.");
    // Eight bytes hold seven characters and the terminator. The result counts what was stored, not
    // the 43 characters or so of the full text.
    EXPECT_EQ(vyxdmmsg_messagesGetVyxMsgStringFromId(text, 8, 18434), 7);
    EXPECT_STREQ(text, "The req");
    // Unlike the two functions above, the formatting one returns an error code, so 0 is success
    // and not an empty text.
    EXPECT_EQ(vyxdmmsg_messagesRscSNPrintf(text, sizeof text, kFileNotFoundText, "z"), 0u);
    EXPECT_STREQ(text, "The file z could not be found.");
}

TEST(Questions, DocumentChangesAnswerForEachButton)
{
    // Esc gives the same answer as the first button, 0, so a caller cannot tell the two apart.
    struct Case {
        int button;   // 0: Esc
        int answer;
    } cases[] = {{VYXDMMSG_IDC_DOC_CHANGES_0, 0}, {VYXDMMSG_IDC_DOC_CHANGES_1, 1}, {VYXDMMSG_IDC_DOC_CHANGES_2, 2},
                 {0, 0}};
    for (const Case& c : cases) {
        qantest::UiScript ui;
        ui.answer(VYXDMMSG_IDD_DOC_CHANGES, [&](plat::DialogDriver& d) {
            EXPECT_EQ(d.caption(), "Document Changes");
            EXPECT_TRUE(c.button ? d.press(c.button) : d.pressEscape());
        });
        EXPECT_EQ(vyxdmmsg_dialogsDocChangesQuestion(), c.answer) << c.button;
    }
}

TEST(Questions, YesAllNoneAnswerForEachButton)
{
    // Three buttons are translated to the standard ids, with None becoming IDCANCEL. Yes to All
    // has no standard id and comes back as its own control id.
    struct Case {
        int button;
        int answer;
    } cases[] = {{VYXDMMSG_IDC_YES, plat::IDYES},
                 {VYXDMMSG_IDC_YES_TO_ALL, VYXDMMSG_IDC_YES_TO_ALL},
                 {VYXDMMSG_IDC_NO, plat::IDNO},
                 {VYXDMMSG_IDC_NONE, plat::IDCANCEL}};
    for (const Case& c : cases) {
        qantest::UiScript ui;
        // The question is modal, so its controls can be examined only in this handler, which runs
        // while the call below is still waiting.
        ui.answer(VYXDMMSG_IDD_YES_ALL_NONE, [&](plat::DialogDriver& d) {
            EXPECT_EQ(d.text(VYXDMMSG_IDC_QUESTION_TEXT), "The file q.txt could not be found.");
            EXPECT_EQ(d.text(VYXDMMSG_IDC_YES_TO_ALL), "Yes to All");
            EXPECT_TRUE(d.pressEscape());   // ignored: the question stays
            // Esc was taken without ending the dialog, so the answer can come only from the button
            // pressed next.
            EXPECT_FALSE(d.as<plat::Dialog>()->isEnded());
            EXPECT_TRUE(d.press(c.button));
        });
        EXPECT_EQ(vyxdmmsg_dialogsYesAllNoneQuestion({}, {}, kFileNotFoundText, "q.txt"), c.answer) << c.button;
    }
}

// Gives each test a new window with one combo box and one list box. The loaders receive the raw
// handles, while the checks read the controls through the window object.
class ChoiceBoxes : public ::testing::Test {
protected:
    static constexpr int kCombo = 10;
    static constexpr int kList = 11;

    void SetUp() override
    {
        // The control handles are fetched after creation, since they belong to the created window.
        window_.create();
        combo = window_.controlHandle(kCombo);
        list = window_.controlHandle(kList);
    }
    // The pointer is dereferenced unchecked, so the id must be one of the two controls in the
    // template.
    const plat::Control& box(int id) { return *window_.control(id); }
    // Collects the values behind the items in display order. They are read as DWORD, so a choice
    // of -4 appears as 0xFFFFFFFC.
    std::vector<DWORD> data(int id)
    {
        std::vector<DWORD> out;
        for (int i = 0; i < box(id).itemCount(); ++i)
            out.push_back(box(id).itemData(i));
        return out;
    }

    plat::Window window_{plat::DialogTemplate(0, "Settings", {{kCombo, plat::ControlKind::kCombo},
                                                              {kList, plat::ControlKind::kListBox}})};
    HWND combo;
    HWND list;
};

TEST_F(ChoiceBoxes, RowsWithValuesAndTheSelection)
{
    // The last argument is the value to select, not a position: value 2 is the second of 1, 2, 3,
    // hence index 1.
    ASSERT_EQ(vyxdmmsg_settingsComboBoxLoadChoices(combo, 5, 2), S_OK);
    EXPECT_EQ(box(kCombo).itemText(0), "Velcor document library");
    EXPECT_EQ(data(kCombo), (std::vector<DWORD>{1, 2, 3}));
    EXPECT_EQ(box(kCombo).selection(), 1);

    // Here -1 is a real choice and does not mean "no selection". It is stored as 0xFFFFFFFF, the
    // fourth value, so index 3 is selected.
    ASSERT_EQ(vyxdmmsg_settingsComboBoxLoadChoices(combo, 0, -1), S_OK);   // replaces the items
    EXPECT_EQ(data(kCombo), (std::vector<DWORD>{0xFFFFFFFC, 0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFF, 1, 2, 10, 11, 12}));
    EXPECT_EQ(box(kCombo).selection(), 3);
    ASSERT_EQ(vyxdmmsg_settingsComboBoxLoadChoices(combo, 2, 7), S_OK);   // no such value: nothing selected
    EXPECT_EQ(box(kCombo).selection(), -1);

    ASSERT_EQ(vyxdmmsg_settingsListBoxLoadChoices(list, 3), S_OK);
    // The comparison includes the order: the values are expected in this sequence, not sorted by
    // number.
    EXPECT_EQ(data(kList), (std::vector<DWORD>{4, 30, 46, 37, 40, 16, 42, 10, 11}));
    for (int row = 0; row < VYXDMMSG_CHOICE_LISTS; ++row)
        EXPECT_EQ(vyxdmmsg_settingsListBoxLoadChoices(list, row), S_OK) << "every text is there, row " << row;
}

TEST_F(ChoiceBoxes, RefusesOtherRowsAndOtherWindows)
{
    // The list is filled with a valid row first, so that the refused calls have three items they
    // could wrongly clear.
    ASSERT_EQ(vyxdmmsg_settingsListBoxLoadChoices(list, 1), S_OK);
    // The rows are one below the first, one past the last, and one far outside.
    for (int row : {-1, VYXDMMSG_CHOICE_LISTS, 1000}) {
        EXPECT_EQ(vyxdmmsg_settingsListBoxLoadChoices(list, row), E_FAIL) << row;
        EXPECT_EQ(vyxdmmsg_settingsComboBoxLoadChoices(combo, row, 0), E_FAIL) << row;
    }
    EXPECT_EQ(box(kList).itemCount(), 3);   // left as it was
    // Row 1 is valid, as the first load showed, so the refusal is due to the kind of window.
    EXPECT_EQ(vyxdmmsg_settingsComboBoxLoadChoices(list, 1, 4), E_FAIL);   // a list box is not a combo box
    EXPECT_EQ(vyxdmmsg_settingsListBoxLoadChoices(window_.handle(), 1), E_FAIL);
    // This step comes last because destroying the window ends the control handles that the checks
    // above still need.
    window_.destroy();
    EXPECT_EQ(vyxdmmsg_settingsListBoxLoadChoices(list, 1), E_FAIL);   // a stale handle
}

} // namespace
