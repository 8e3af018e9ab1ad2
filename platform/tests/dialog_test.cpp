// platform/tests/dialog_test.cpp — modal and modeless dialogs through the
// headless view: responders, records, refused actions, owners.

#include "platform/colordialog.h"
#include "platform/fontdialog.h"
#include "platform/headless.h"
#include "platform/menu.h"
#include "platform/messagebox.h"
#include "platform/printing.h"
#include "platform/window.h"
#include "platform/windowview.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace plat;

// Responders are registered under this number, and the expected failure texts below spell it out
// as "dialog 8360" (and kLabel as "control 8361"), so renumbering means changing those strings
// too.
constexpr UINT kRenameId = 8360;
constexpr int kLabel = 8361;
constexpr int kName = 8362;
constexpr int kKeepCopy = 8363;

// Several dialog classes here are built on this one template and so share its id; an answer
// registered for kRenameId goes to whichever of them opens next. Tests that press Enter rely on OK
// being the default button.
const DialogTemplate kRenameTemplate{
    kRenameId,
    "Rename",
    {
        {kLabel, ControlKind::kStatic, "New name:"},
        {kName, ControlKind::kEdit},
        {kKeepCopy, ControlKind::kCheckBox, "Keep a copy"},
        {IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
        {IDCANCEL, ControlKind::kButton, "Cancel"},
    },
};

// OK is enabled only while the name is not empty; the name is taken on OK.
class RenameDialog : public Dialog {
public:
    RenameDialog() : Dialog(kRenameTemplate) {}

    // Works both ways: the caller sets it before doModal() to fill the edit, and onOK() writes the
    // edited text back. After Cancel it still holds what the caller put in.
    std::string name;
    bool keepCopy = false;
    // Counts text changes of the name edit, including the one raised when onInitDialog() fills in
    // a name, so "old.txt" followed by one typed text gives 2.
    int textChanges = 0;

protected:
    bool onInitDialog() override
    {
        // The limit cuts typed text instead of refusing it: of "a-name-longer-than-twelve" the
        // first 12 characters, "a-name-longe", stay.
        control(kName)->setTextLimit(12);
        setItemText(kName, name);
        // Set here as well as in onEvent(), so that the button's first state does not hang on a
        // change event arriving for the initial text; with an empty name OK starts disabled.
        enableControl(IDOK, !name.empty());
        return true;
    }
    void onEvent(const ControlEvent& e) override
    {
        if (e.controlId == kName && e.kind == ControlEvent::kTextChanged) {
            ++textChanges;
            enableControl(IDOK, !itemText(kName).empty());
        }
        // Outside the condition, so the base class still gets every event, those of the name edit
        // included.
        Dialog::onEvent(e);
    }
    // The controls are read before endDialog(), because the window no longer exists once doModal()
    // has returned; the caller can then read the result from the fields. The value given to
    // endDialog() is what doModal() returns.
    void onOK() override
    {
        name = itemText(kName);
        keepCopy = isChecked(kKeepCopy) == BST_CHECKED;
        endDialog(IDOK);
    }
};

// The responder runs inside doModal() and plays the user, so its checks see the open dialog, while
// the checks after doModal() see the model and the record the headless view kept.
TEST(ModalDialog, ResponderSeesTheDialogAndItsAnswerReachesTheModel)
{
    qantest::UiScript ui;
    ui.answer(kRenameId, [](DialogDriver& d) {
        EXPECT_EQ(d.caption(), "Rename");
        EXPECT_EQ(d.text(kName), "old.txt");
        // Typing replaces the old text and does not append to it: nothing of "old.txt" is left. It
        // counts as done even though the limit cut the text.
        EXPECT_TRUE(d.type(kName, "a-name-longer-than-twelve"));
        EXPECT_EQ(d.text(kName), "a-name-longe");   // cut at the edit's limit
        EXPECT_TRUE(d.press(kKeepCopy));
        EXPECT_TRUE(d.press(IDOK));
    });

    RenameDialog dlg;
    dlg.name = "old.txt";
    EXPECT_EQ(dlg.doModal(), IDOK);
    EXPECT_EQ(dlg.name, "a-name-longe");
    EXPECT_TRUE(dlg.keepCopy);
    EXPECT_EQ(dlg.textChanges, 2);   // the initial text, then the typing
    EXPECT_FALSE(dlg.exists());

    // The record can be read after the window is gone. Its texts are those at opening, while
    // answered and result tell how the dialog ended.
    const SeenWindow seen = ui.lastWindow(kRenameId);
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.answered);
    EXPECT_EQ(seen.result, IDOK);
    EXPECT_EQ(seen.caption, "Rename");
    EXPECT_EQ(seen.text(kLabel), "New name:");
    EXPECT_EQ(seen.text(kName), "old.txt");   // as shown, before the user typed
    EXPECT_EQ(seen.text(IDOK), "OK");
}

// An action that cannot be done returns false and leaves one failure text, and the dialog stays
// open. Four refusals therefore give four texts, in the order they were tried, and the Escape that
// works adds none.
TEST(ModalDialog, RefusesWhatAUserCouldNotDo)
{
    plat::HeadlessUi ui;
    ui.answer(kRenameId, [](DialogDriver& d) {
        EXPECT_FALSE(d.enabled(IDOK));
        EXPECT_FALSE(d.press(IDOK));          // disabled while the name is empty
        EXPECT_FALSE(d.press(4711));          // no such control
        EXPECT_FALSE(d.type(kLabel, "x"));    // a static takes no typing
        EXPECT_FALSE(d.select(kName, 0));     // an edit has no items
        EXPECT_TRUE(d.pressEscape());
    });
    RenameDialog dlg;
    EXPECT_EQ(dlg.doModal(), IDCANCEL);
    const std::vector<std::string> failures = ui.takeFailures();
    // The size is asserted first because the lines below index into the list. The fourth refusal,
    // the selection in an edit, is checked by this count alone.
    ASSERT_EQ(failures.size(), 4u);
    EXPECT_EQ(failures[0], "dialog 8360: control 1 (button) is disabled");
    EXPECT_EQ(failures[1], "dialog 8360: no control 4711");
    EXPECT_EQ(failures[2], "dialog 8360: control 8361 (static) does not take this action");
}

// Neither a missing responder nor one that leaves the dialog open may hang the run: doModal()
// gives kDialogFailed in both cases, and each leaves its own failure text.
TEST(ModalDialog, UnansweredDialogFailsAtOnce)
{
    plat::HeadlessUi ui;
    RenameDialog nobody;
    EXPECT_EQ(nobody.doModal(), kDialogFailed);
    EXPECT_FALSE(nobody.exists());

    // Registered only after the first dialog has run, since that one must find no responder. This
    // responder types but presses no button, so the dialog is still open when it returns.
    ui.answer(kRenameId, [](DialogDriver& d) { d.type(kName, "left open"); });
    RenameDialog leftOpen;
    EXPECT_EQ(leftOpen.doModal(), kDialogFailed);

    const std::vector<std::string> failures = ui.takeFailures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0], "nobody answers dialog 8360 (\"Rename\")");
    EXPECT_EQ(failures[1], "dialog 8360 (\"Rename\") is still open after its responder returned");
    // The dialog nobody answered is recorded as well, with answered left false.
    ASSERT_EQ(ui.windows().size(), 2u);
    EXPECT_FALSE(ui.windows()[0].answered);
}

// The standing answer is registered first but is used last. Dialog a takes the first one-time
// answer (Cancel), b the second (types "x", then Enter gives IDOK), and c, with none left, falls
// back to the standing Escape.
TEST(ModalDialog, OneTimeAnswersComeFirstAndInOrder)
{
    qantest::UiScript ui;
    ui.answer(kRenameId, [](DialogDriver& d) { d.pressEscape(); });
    ui.answerOnce(kRenameId, [](DialogDriver& d) { d.press(IDCANCEL); });
    ui.answerOnce(kRenameId, [](DialogDriver& d) {
        // With an empty name OK is disabled, so a text has to be typed before Enter can end the
        // dialog with IDOK.
        d.type(kName, "x");
        d.pressEnter();   // the default button
    });
    RenameDialog a, b, c;
    EXPECT_EQ(a.doModal(), IDCANCEL);
    EXPECT_EQ(b.doModal(), IDOK);
    EXPECT_EQ(c.doModal(), IDCANCEL);
}

// A dialog that asks a question in a message box and opens a second dialog
// over itself; the owner takes no input meanwhile.
class AskingDialog : public Dialog {
public:
    AskingDialog() : Dialog(kRenameTemplate) {}
    int boxAnswer = 0;
    int nestedResult = 0;

protected:
    // Both nested windows run to their end inside this handler, so the press of OK that led here
    // returns only after they have closed. Passing handle() as the owner is what disables this
    // dialog meanwhile.
    void onOK() override
    {
        boxAnswer = messageBox(handle(), "Replace the file?", "Rename", MB_YESNO | MB_ICONQUESTION);
        RenameDialog nested;
        nestedResult = nested.doModal(handle());
        endDialog(IDOK);
    }
};

TEST(ModalDialog, NestedBoxesAndDialogsDisableTheirOwner)
{
    qantest::UiScript ui;
    // Filled in by the first responder before it presses OK, since the message box and the nested
    // dialog that follow from that press compare against it.
    WindowHandle outer;
    ui.answerOnce(kRenameId, [&](DialogDriver& d) {
        outer = d.window().handle();
        d.type(kName, "x");
        d.press(IDOK);
        EXPECT_TRUE(d.window().isEnabled());   // given back once the nested ones end
    });
    ui.answerMessageBox([&](const SeenMessageBox& box) {
        EXPECT_EQ(box.owner, outer);
        EXPECT_FALSE(isWindowEnabled(outer));
        return IDNO;
    });
    // Taken by the nested RenameDialog: it has the same template id as the outer dialog, so the
    // order of the two answerOnce() calls decides which responder serves which.
    ui.answerOnce(kRenameId, [&](DialogDriver& d) {
        EXPECT_FALSE(isWindowEnabled(outer));
        EXPECT_EQ(activeWindow(), d.window().handle());
        // Input is aimed straight at the outer window, past the driver of the nested one, to show
        // that a click on a disabled owner is refused. The reason is read from this object's
        // error().
        UserInput onOwner(*windowFromHandle(outer));
        EXPECT_FALSE(onOwner.click(IDCANCEL));
        EXPECT_EQ(onOwner.error(), "dialog 8360: the window is disabled");
        d.pressEscape();
    });

    AskingDialog dlg;
    EXPECT_EQ(dlg.doModal(), IDOK);
    EXPECT_EQ(dlg.boxAnswer, IDNO);
    EXPECT_EQ(dlg.nestedResult, IDCANCEL);
    const std::vector<SeenWindow> windows = ui.windows();
    // Two windows, in the order they opened: index 0 is the outer dialog, index 1 the nested one.
    // The message box is not among them, it has a list of its own.
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[1].result, IDCANCEL);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, "Replace the file?");
    EXPECT_EQ(ui.messageBoxes()[0].type, MB_YESNO | MB_ICONQUESTION);
}

TEST(ModalDialog, CloseBoxAndEscapeAreTheCancelCommand)
{
    // A dialog that sees every command, as one that ends with 0 on "any
    // other command (Esc included)".
    struct Question : Dialog {
        Question() : Dialog(kRenameTemplate) {}
        std::vector<UINT> commands;
        // Ends with 0 without calling the base class, so a result of 0 proves that the command
        // came through here; the usual Cancel handling would have given IDCANCEL.
        void onCommand(UINT id) override
        {
            commands.push_back(id);
            endDialog(0);
        }
    };
    qantest::UiScript ui;
    ui.answerOnce(kRenameId, [](DialogDriver& d) { d.close(); });
    ui.answerOnce(kRenameId, [](DialogDriver& d) { d.pressEscape(); });
    Question a, b;
    EXPECT_EQ(a.doModal(), 0);
    EXPECT_EQ(b.doModal(), 0);
    // Comparing the whole list shows that closing sends the command once and sends nothing else
    // before it.
    EXPECT_EQ(a.commands, std::vector<UINT>{IDCANCEL});
    EXPECT_EQ(b.commands, std::vector<UINT>{IDCANCEL});
}

// A window that places its controls and adds its fields once it opens,
// below the buttons its template lists first: the buttons marked last in
// the Tab order come after those fields, so the first field has the keyboard
// as it opens and Tab goes on through the fields, then the buttons, round.
TEST(ModalDialog, ButtonsLastInTabOrderComeAfterTheFieldsTheWindowAdds)
{
    constexpr UINT kFormId = 8370;
    constexpr int kFirst = 8371, kSecond = 8372, kLabelOfSecond = 8373;
    // The buttons stand before the fields here because the fields do not exist yet; without
    // kLastInTabOrder the order of creation would put OK first.
    const DialogTemplate tpl{kFormId,
                             "Find",
                             {
                                 {IDOK, ControlKind::kButton, "Search", style::kDefaultButton | style::kLastInTabOrder},
                                 {IDCANCEL, ControlKind::kButton, "Cancel", style::kLastInTabOrder},
                             }};
    struct Form : Dialog {
        explicit Form(const DialogTemplate& t) : Dialog(t) { setPlacesControls(true); }
        bool onInitDialog() override
        {
            // The label is added between the two edits on purpose: it takes no keyboard focus, so
            // its id must not turn up in the list of focused controls.
            addControl({kFirst, ControlKind::kEdit});
            addControl({kLabelOfSecond, ControlKind::kStatic, "Title"});
            addControl({kSecond, ControlKind::kEdit});
            return true;
        }
    };
    std::vector<int> focused;
    qantest::UiScript ui;
    ui.answerOnce(kFormId, [&](DialogDriver& d) {
        // The focus at opening is recorded before the first Tab, so four steps give five entries:
        // kFirst, kSecond, IDOK, IDCANCEL and kFirst again, the last showing that the order wraps
        // round.
        focused.push_back(d.window().focus());
        for (int step = 0; step < 4; ++step) {
            // 0x09 is the virtual key code of Tab.
            sendMessage(d.window().handle(), WM_KEYDOWN, 0x09, 0);
            focused.push_back(d.window().focus());
        }
        d.pressEscape();
    });
    Form form(tpl);
    EXPECT_EQ(form.doModal(), IDCANCEL);
    EXPECT_EQ(focused, (std::vector<int>{kFirst, kSecond, IDOK, IDCANCEL, kFirst}));
}

// A dialog that opens on a tab strip gives the keyboard to the first field
// of its page, as a property sheet does (a name typed at once went to the
// tabs); the strip keeps it only where nothing after it takes it, and a field
// before the strip has it as before.
TEST(ModalDialog, ATabStripFirstPassesTheKeyboardToTheFirstFieldOfItsPage)
{
    constexpr UINT kSheetId = 8380;
    // This kName (8382) hides the one at the top of the file (8362) inside this test.
    constexpr int kTabs = 8381, kName = 8382, kKind = 8383;
    // The control expected to have the focus follows from what can take it: a disabled edit is
    // passed over in favour of the OK button, and a strip followed by nothing but a hidden edit
    // keeps the focus itself.
    const struct Case {
        const char* what;
        std::vector<ControlTemplate> controls;
        int focused;
    } cases[] = {
        {"strip, then the page's field",
         {{kTabs, ControlKind::kTab}, {kName, ControlKind::kEdit}, {IDOK, ControlKind::kButton, "OK"}},
         kName},
        {"strip over a disabled field",
         {{kTabs, ControlKind::kTab}, {kName, ControlKind::kEdit, "", style::kDisabled}, {IDOK, ControlKind::kButton, "OK"}},
         IDOK},
        {"strip alone", {{kTabs, ControlKind::kTab}, {kName, ControlKind::kEdit, "", style::kHidden}}, kTabs},
        {"field before the strip",
         {{kKind, ControlKind::kCombo}, {kTabs, ControlKind::kTab}, {kName, ControlKind::kEdit}},
         kKind},
    };
    for (const Case& c : cases) {
        // Starts at 0, which no case expects, so a responder that did not run cannot pass for a
        // right answer.
        int focused = 0;
        qantest::UiScript ui;
        ui.answerOnce(kSheetId, [&](DialogDriver& d) {
            focused = d.window().focus();
            d.pressEscape();
        });
        Dialog sheet(DialogTemplate{kSheetId, "Sheet", c.controls});
        EXPECT_EQ(sheet.doModal(), IDCANCEL) << c.what;
        EXPECT_EQ(focused, c.focused) << c.what;
    }
}

TEST(ModelessDialog, LivesUntilDestroyedAndEndingHidesIt)
{
    constexpr UINT kStatusId = 1280;
    const DialogTemplate statusTemplate{kStatusId, "Status",
                                        {{1281, ControlKind::kStatic}, {IDCANCEL, ControlKind::kButton, "Cancel"}}};
    struct Status : Dialog {
        Status(const DialogTemplate& t) : Dialog(t) {}
        bool cancelled = false;
        // Notes the call, then lets the base class end the dialog; without that second step the
        // window would stay visible.
        void onCancel() override
        {
            cancelled = true;
            Dialog::onCancel();
        }
    };

    qantest::UiScript ui;
    Status status(statusTemplate);
    // Returns with the window open instead of waiting for an answer, so no responder is registered
    // and the test drives the window from outside.
    ASSERT_TRUE(status.createModeless());
    EXPECT_TRUE(status.isVisible());
    status.setItemText(1281, "Copying");
    EXPECT_EQ(ui.liveWindow(kStatusId), status.handle());

    auto driver = ui.driver(ui.liveWindow(kStatusId));
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->text(1281), "Copying");
    EXPECT_TRUE(driver->press(IDCANCEL));
    EXPECT_TRUE(status.cancelled);
    EXPECT_TRUE(status.exists());       // ending a modeless dialog hides it
    EXPECT_FALSE(status.isVisible());
    EXPECT_FALSE(driver->press(IDCANCEL));   // nobody can press a hidden window
    // The refused press on the hidden window was intended, so its failure text is taken off the
    // list here.
    ui.takeFailures();

    // Copied before destroy(), so the checks below ask about the handle the window had while it
    // lived.
    const WindowHandle handle = status.handle();
    EXPECT_TRUE(status.destroy());
    EXPECT_FALSE(isWindow(handle));
    EXPECT_EQ(windowFromHandle(handle), nullptr);
    ASSERT_EQ(ui.windows().size(), 1u);
    EXPECT_FALSE(ui.windows()[0].modal);
}

// Only the owner is destroyed by hand. The Window object of the owned one remains, but exists()
// tells that its window went too.
TEST(ModelessDialog, OwnedWindowsEndWithTheirOwner)
{
    qantest::UiScript ui;
    Window owner;
    ASSERT_TRUE(owner.create());
    Window owned;
    ASSERT_TRUE(owned.create(owner.handle()));
    EXPECT_EQ(owned.owner(), owner.handle());
    owner.destroy();
    EXPECT_FALSE(owned.exists());
}

// A dialog handed a pane shown in place inside a window of the program's
// own is owned by that window, which it then disables; a child window, a
// hidden host, a window that is no dialog and a program whose windows
// belong to another program's window keep the owner given.
TEST(ModelessDialog, ADialogHandedAPaneBelongsToTheWindowThePaneLiesIn)
{
    qantest::UiScript ui;
    // One pane setup per row, with the owner expected in the last flag: true for the host window,
    // false for the pane whose handle was passed in. Each other row differs from the first in a
    // single flag.
    struct Case {
        const char* what;
        bool child, hostShown, dialog, inAnotherProgram, ownedByHost;
    } cases[] = {
        {"a pane in a shown window", false, true, true, false, true},
        {"a child window", true, true, true, false, false},
        {"a pane in a hidden window", false, false, true, false, false},
        {"a window that is no dialog", false, true, false, false, false},
        {"a pane in a program serving another's window", false, true, true, true, false},
    };
    for (const Case& c : cases) {
        Window host;
        // Control 1 is the place in the host that the pane is tied to, by setChildOf() or
        // setHost() below.
        host.addControl({1, ControlKind::kStatic, ""});
        ASSERT_TRUE(host.create()) << c.what;
        host.show(c.hostShown);
        Dialog pane(kRenameTemplate);
        if (c.child)
            pane.setChildOf(host.handle(), 1);
        else
            pane.setHost(host.handle(), 1);
        ASSERT_TRUE(pane.createModeless(host.handle())) << c.what;
        // Set after the pane is created, so that it bears only on the window created next, and
        // taken back right after that so the next row starts without it.
        if (c.inAnotherProgram)
            setHostWindowSource([]() noexcept -> std::uint64_t { return 0; });
        // Both objects are made for every row but only one of them gets a window; the checks and
        // the owner lookup follow c.dialog to the right one.
        Dialog dialog(kRenameTemplate);
        Window window;
        ASSERT_TRUE(c.dialog ? dialog.createModeless(pane.handle()) : window.create(pane.handle())) << c.what;
        setHostWindowSource(nullptr);
        const WindowHandle owner = c.dialog ? dialog.owner() : window.owner();
        EXPECT_EQ(owner, c.ownedByHost ? host.handle() : pane.handle()) << c.what;
        dialog.destroy();
        window.destroy();
        pane.destroy();
        host.destroy();
    }
    // Run modally over the pane, the dialog leaves the window it lies in
    // without input until it ends.
    Window host;
    host.addControl({1, ControlKind::kStatic, ""});
    ASSERT_TRUE(host.create());
    host.show();
    Dialog pane(kRenameTemplate);
    pane.setHost(host.handle(), 1);
    ASSERT_TRUE(pane.createModeless(host.handle()));
    ui.answerOnce(kRenameId, [&](DialogDriver& d) {
        EXPECT_FALSE(isWindowEnabled(host.handle()));
        d.pressEscape();
    });
    Dialog question(kRenameTemplate);
    // The pane is passed as the owner, yet the responder finds the host disabled: the owner is
    // worked out from the pane for a modal run as well. The host takes input again as soon as
    // doModal() returns.
    EXPECT_EQ(question.doModal(pane.handle()), IDCANCEL);
    EXPECT_TRUE(isWindowEnabled(host.handle()));
    pane.destroy();
    host.destroy();
}

TEST(ModelessDialog, TextsComeFromTheResourceModule)
{
    const std::filesystem::path folder = qantest::freshFolder();
    // Each line is a string's number, a tab and its text. The stream is a temporary, so the file
    // is closed and complete at the end of this statement, before the module is loaded.
    std::ofstream(folder / "QanDlgTestENU.strings") << "140\tLoaded caption\n141\tLoaded label\n";
    // The test writes no .dll: the module is asked for by that name, and its strings come from the
    // .strings file with the same stem beside it.
    const ModuleHandle resources = loadModule((folder / "QanDlgTestENU.dll").c_str());
    ASSERT_TRUE(resources) << moduleErrorText();

    // The last number of a control and of the template is the string that replaces the literal
    // text: 140 for the caption, 141 for the first control. 999 is not in the file, and the third
    // control names no string.
    const DialogTemplate tpl{42, "literal caption",
                             {{1, ControlKind::kStatic, "literal", 0, 141},
                              {2, ControlKind::kStatic, "missing", 0, 999},
                              {3, ControlKind::kStatic, "plain"}},
                             140};
    Window loaded(tpl, resources);
    ASSERT_TRUE(loaded.create());
    EXPECT_EQ(loaded.title(), "Loaded caption");
    EXPECT_EQ(loaded.itemText(1), "Loaded label");
    EXPECT_EQ(loaded.itemText(2), "missing");   // no such string: the literal text
    EXPECT_EQ(loaded.itemText(3), "plain");
    loaded.destroy();

    Window literal(tpl);   // without a resource module the literal texts stand
    ASSERT_TRUE(literal.create());
    EXPECT_EQ(literal.title(), "literal caption");
    EXPECT_EQ(literal.itemText(1), "literal");
    literal.destroy();
    // Comes after both windows are destroyed, the first of which was created with this module.
    EXPECT_TRUE(unloadModule(resources));
}

} // namespace

namespace {

TEST(ColorDialog, StartsAtTheColourAndGivesTheChosenOneOnlyAfterOK)
{
    qantest::UiScript ui;
    ui.answerOnce(plat::kColorDialogTemplate, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.control(plat::kColorRed)->value(), 0x12);
        EXPECT_EQ(d.control(plat::kColorGreen)->value(), 0x34);
        EXPECT_EQ(d.control(plat::kColorBlue)->value(), 0x56);
        EXPECT_EQ(d.text(plat::kColorSample), "#123456");
        // A value out of range is refused and not cut to 255. The refusal leaves one failure text,
        // which the last line of the test counts.
        EXPECT_FALSE(d.setValue(plat::kColorBlue, 256)) << "255 at most";
        d.setValue(plat::kColorBlue, 255);
        EXPECT_EQ(d.text(plat::kColorSample), "#1234FF");
        d.press(plat::IDOK);
    });
    DWORD colour = plat::rgb(0x12, 0x34, 0x56);
    // Red is in the lowest byte: 0x12 + (0x34 << 8) + (0x56 << 16) is 0x563412. The sample text in
    // the dialog puts red first instead, as #123456.
    EXPECT_EQ(colour, 0x563412u) << "COLORREF order";
    EXPECT_TRUE(plat::chooseColor({}, colour));
    EXPECT_EQ(colour, plat::rgb(0x12, 0x34, 0xFF));

    // The second run starts from the colour the first one chose. Setting red to 0 is a valid
    // value, so it adds no failure, and Cancel has to drop it.
    ui.answerOnce(plat::kColorDialogTemplate, [](plat::DialogDriver& d) {
        d.setValue(plat::kColorRed, 0);
        d.press(plat::IDCANCEL);
    });
    EXPECT_FALSE(plat::chooseColor({}, colour));
    EXPECT_EQ(colour, plat::rgb(0x12, 0x34, 0xFF)) << "unchanged after Cancel";
    EXPECT_EQ(ui.takeFailures().size(), 1u) << "the refused value";
}

TEST(FontDialog, TheFaceAndSizeChosenComeBackInTenthsOfAPoint)
{
    qantest::UiScript ui;
    ui.answerOnce(plat::kFontDialogTemplate, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(plat::kFontFace), "Serif");
        EXPECT_EQ(d.control(plat::kFontSize)->value(), 24);
        EXPECT_FALSE(d.visible(plat::kFontUnderline)) << "no effects asked for";
        EXPECT_EQ(d.control(plat::kFontSample)->font().face, "Serif");
        d.type(plat::kFontFace, "Mono");
        EXPECT_FALSE(d.setValue(plat::kFontSize, 401)) << "400 points at most";
        d.setValue(plat::kFontSize, 11);
        d.press(plat::IDOK);
    });
    // The size is in tenths of a point, so 240 appears as 24 in the dialog and 11 comes back as
    // 110. The effects go in switched on to show that they come back off when the last argument of
    // chooseFont() does not offer them.
    plat::FontChoice font{"Serif", 240, true, true};
    EXPECT_TRUE(plat::chooseFont({}, font, false));
    EXPECT_EQ(font.face, "Mono");
    EXPECT_EQ(font.pointSizeTenths, 110);
    EXPECT_FALSE(font.underline) << "effects only when offered";
    EXPECT_EQ(ui.takeFailures().size(), 1u) << "the refused size";

    ui.answerOnce(plat::kFontDialogTemplate, [](plat::DialogDriver& d) {
        EXPECT_TRUE(d.visible(plat::kFontUnderline));
        d.press(plat::kFontUnderline);
        d.type(plat::kFontFace, "");
        // If OK ended the dialog here, chooseFont() would return true; the false below therefore
        // shows that the empty face held it open until Cancel.
        d.press(plat::IDOK);   // a font needs a face: the dialog stays
        d.press(plat::IDCANCEL);
    });
    EXPECT_FALSE(plat::chooseFont({}, font, true));
    EXPECT_EQ(font.face, "Mono") << "unchanged after Cancel";
    EXPECT_FALSE(font.underline);
}

// Each row types its names one after another into the same open dialog, and compares the file
// chosen and the messages shown on the way.
TEST(PrintDialog, APdfFileIsNamedInFullAndOneThereIsReplacedOnlyWhenThePersonSaysSo)
{
    const std::filesystem::path folder = qantest::freshFolderWith({"kept.pdf"});
    const std::filesystem::path kept = folder / "kept.pdf";
    const std::uintmax_t keptSize = std::filesystem::file_size(kept);
    const std::filesystem::path current = std::filesystem::current_path();
    // The working folder belongs to the whole process. It is changed so that bare names such as
    // "new.pdf" resolve into the test's folder, and is put back after the loop.
    std::filesystem::current_path(folder);
    struct Case {
        const char* name;
        std::vector<std::string> typed;   // each pressed Print with; Cancel after the last when none is taken
        int answer;                       // to every message box
        std::string chosen;               // empty: cancelled
        std::vector<std::string> told;
    };
    // The chosen names and the messages are expected with the full path, even where a bare name
    // was typed: "kept.pdf" is asked about as here + "kept.pdf".
    const std::string here = folder.string() + "/";
    const Case cases[] = {
        {"no name, then a new one", {"", here + "pages.pdf"}, plat::IDOK, here + "pages.pdf",
         {"Type the name of the PDF file to print into."}},
        {"a name without a folder is the current folder's", {"new.pdf"}, plat::IDOK, here + "new.pdf", {}},
        {"a file there, kept", {"kept.pdf"}, plat::IDNO, "",
         {here + "kept.pdf already exists.\nDo you want to replace it?"}},
        {"a file there, replaced", {here + "kept.pdf"}, plat::IDYES, here + "kept.pdf",
         {here + "kept.pdf already exists.\nDo you want to replace it?"}},
        {"a folder", {here}, plat::IDOK, "", {folder.string() + "/ is a folder.\nType the name of a file to print into."}},
        {"a folder that is not there, then one that is", {here + "none/pages.pdf", here + "pages.pdf"}, plat::IDOK,
         here + "pages.pdf", {"The folder " + here + "none does not exist.\nType the name of a file in a folder that does."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qantest::UiScript ui;
        ui.answerMessageBoxes(c.answer);
        ui.answerOnce(plat::kPrintDialogTemplate, [&c](plat::DialogDriver& d) {
            d.selectText(plat::kPrintDialogPrinter, plat::kPrintToPdf);
            // A name that is not taken leaves the dialog open for the next one. In the first row
            // the empty name brings a message and "pages.pdf" then ends the dialog.
            for (const std::string& typed : c.typed) {
                d.type(plat::kPrintDialogFile, typed);
                d.press(plat::IDOK);
            }
            // Where a name was taken, OK has already ended the dialog, so Cancel is pressed only
            // in the rows that choose nothing.
            if (c.chosen.empty())
                d.press(plat::IDCANCEL);
        });
        plat::PrintTarget target;
        EXPECT_EQ(plat::choosePrintTarget({}, &target), !c.chosen.empty());
        EXPECT_EQ(target.pdfFile, c.chosen);
        std::vector<std::string> told;
        for (const plat::SeenMessageBox& box : ui.messageBoxes())
            told.push_back(box.text);
        // The order and number of messages count too. "pages.pdf" is chosen in two rows and the
        // second brings no question about replacing it, since choosing a file does not create it.
        EXPECT_EQ(told, c.told);
    }
    std::filesystem::current_path(current);
    // Holds even after the row that answered Yes to replacing kept.pdf.
    EXPECT_EQ(std::filesystem::file_size(kept), keptSize) << "the dialog only chooses";
}

}  // namespace
