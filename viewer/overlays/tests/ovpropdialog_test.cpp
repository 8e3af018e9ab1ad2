// viewer/overlays/tests/ovpropdialog_test.cpp — the property dialog, the
// note font dialog and the stamp chooser answered as a user answers them,
// and each shown by the Qt view as people see it.

#include "viewer/overlays/ovpropdialog.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovboxes.h"
#include "viewer/overlays/ovlines.h"
#include "viewer/overlays/ovnote.h"
#include "viewer/overlays/ovrows.h"
#include "viewer/overlays/ovstamp.h"
#include "viewer/overlays/tests/overlay_fixture.h"
#include "viewer/overlays/tests/ovtest_support.h"

#include "platform/gui/qtview.h"
#include "platform/profile.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QAbstractButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace propdialog_tests {

using namespace qzov;

// Control numbers in the dialogs' templates. The Down button of the width is kWidthUp + 1, which
// the on-screen test relies on.
constexpr int kWidth = 1218, kWidthUp = 1216, kAngle = 1151, kLength = 1152, kText = 1154;
constexpr int kTransparent = 1142;

class Properties : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ovApp().LoadResources("ENU"));
        // One setting for the whole process, reached by reference. It is set here so that a test
        // which left it off cannot change the next one.
        ovPropertyPreview() = true;
        // The casts give both pointers one type, which the braced list needs.
        for (CqzOvBase* a : {static_cast<CqzOvBase*>(&arrow), static_cast<CqzOvBase*>(&stamp)}) {
            ASSERT_EQ(a->Attach(&host), 1);
            a->ApplyClassDefaults();
            a->objectRect = {10, 10, 100, 60};
            a->MakeTracker();
        }
        // The stamp dialog refuses OK on an empty text, so the stamp starts with one.
        stamp.SetText("PAID");
    }

    // Declared before the annotations attached to it. Members are destroyed in reverse order, so
    // the host outlives them.
    ovtest::Host host{1000, 1000};
    CqzOvObjArrow arrow;
    CqzOvObjStamp stamp;
};

TEST_F(Properties, NumberFieldsAreKeptInTheirLimitsAndTheAngleWraps)
{
    // typed goes into the field and shown is what the field holds straight afterwards. An arrow's
    // angle of 0 is raised to its minimum of 1, and a width of 2000 is cut to 1000.
    struct Case {
        CqzOvBase* annotation;
        int field;
        const char* typed;
        const char* shown;
    } cases[] = {
        {&arrow, kAngle, "200", "20"},   // 200 mod 180 for the limits 1 to 179
        {&arrow, kAngle, "0", "1"},
        {&arrow, kAngle, "a", "1"},      // a letter reads as 0
        {&arrow, kWidth, "2000", "1000"},
        {&stamp, kWidth, "x", "0"},      // a minimum of 0: a letter reads as -1
        {&stamp, kAngle, "-400", "-40"}, // a stamp's angle keeps its sign
        {&arrow, kLength, "55", "55"},
    };
    for (const Case& c : cases) {
        qantest::UiScript ui;
        std::string shown;
        // The answer is registered before EditProperties, which does not return until the dialog
        // closes. The lambda runs inside that call and fills shown by reference.
        ui.answer(static_cast<UINT>(c.annotation->GetPropertyDialogId()), [&](plat::DialogDriver& d) {
            d.type(c.field, c.typed);
            shown = d.text(c.field);
            // Cancelling undoes what the preview wrote, so each row starts from the same
            // annotation.
            d.press(plat::IDCANCEL);
        });
        EXPECT_EQ(c.annotation->EditProperties(), plat::IDCANCEL) << c.typed;
        EXPECT_EQ(shown, c.shown) << c.typed;
    }
}

TEST_F(Properties, ChangesShowAtOnceAndCancelPutsEveryValueBack)
{
    arrow.fillColor = 0;   // black: shown as yellow, kept as black
    arrow.lineColor = 0x123456;
    arrow.lineWidth = 5;
    arrow.headAngle = 30;
    arrow.headLength = 20;
    arrow.transparent = 0;
    // A copy of the attributes taken before the dialog opens, to compare with after the cancel.
    const QzOvAttributes before = [&] {
        QzOvAttributes r{};
        arrow.GetAttributes(&r);
        return r;
    }();
    qantest::UiScript ui;
    ui.answer(130, [&](plat::DialogDriver& d) {
        // A COLORREF holds red in its lowest byte, then green, then blue, so 0x0000FFFF is full
        // red and green: yellow. The annotation's own fill is still 0.
        EXPECT_EQ(d.as<COvPropertiesDlg>()->fillColour, 0x0000FFFFu);
        d.type(kWidth, "7");
        d.type(kAngle, "33");
        d.type(kLength, "44");
        d.press(kTransparent);
        // Read from the annotation while the dialog is still open, so the values arrived without
        // OK.
        EXPECT_EQ(arrow.lineWidth, 7) << "previewed";
        EXPECT_EQ(arrow.headAngle, 33);
        EXPECT_EQ(arrow.transparent, 1);
        d.press(plat::IDCANCEL);
    });
    ASSERT_EQ(arrow.EditProperties(), plat::IDCANCEL);
    QzOvAttributes after{};
    arrow.GetAttributes(&after);
    // Fails if the yellow shown for black were written back in place of the stored 0.
    EXPECT_EQ(after.fillColor, 0u);
    EXPECT_EQ(after.lineColor, before.lineColor);
    EXPECT_EQ(after.lineWidth, before.lineWidth);
    EXPECT_EQ(after.headAngle, before.headAngle);
    EXPECT_EQ(after.headLength, before.headLength);
    EXPECT_EQ(after.transparent, before.transparent);

    ui.answer(123, [&](plat::DialogDriver& d) {
        d.type(kText, "VOID");
        EXPECT_EQ(stamp.GetDisplayText(), "VOID");
        d.type(kText, "");
        d.press(plat::IDOK);   // refused: a stamp needs its text
        // The OK button still being visible shows that the press did not close the dialog; the
        // cancel after it does.
        EXPECT_TRUE(d.visible(plat::IDOK));
        d.press(plat::IDCANCEL);
    });
    // The refused OK raises a message box. Its answer must be in place before EditProperties runs,
    // or the box would wait for a user.
    ui.answerMessageBoxes(plat::IDOK);
    ASSERT_EQ(stamp.EditProperties(), plat::IDCANCEL);
    // VOID had already reached the stamp through the preview, so the cancel has to restore the
    // text as well as the numbers.
    EXPECT_EQ(*stamp.GetText(), "PAID");

    // With the preview off nothing reaches the annotation before OK.
    ui.answer(130, [&](plat::DialogDriver& d) {
        // Clears the preview check box. The typed 9 then stays in the dialog, and the arrow keeps
        // 5 until OK is pressed.
        d.setCheck(1150, false);
        d.type(kWidth, "9");
        EXPECT_EQ(arrow.lineWidth, 5);
        d.press(plat::IDOK);
    });
    ASSERT_EQ(arrow.EditProperties(), plat::IDOK);
    EXPECT_EQ(arrow.lineWidth, 9);
    EXPECT_FALSE(ovPropertyPreview()) << "one setting for every dialog";
    // The dialog changed the shared setting and OK does not restore it, so the test does.
    ovPropertyPreview() = true;
}

TEST_F(Properties, AHeldSpinStepsAfter300MsThenAtTheKeyboardSpeed)
{
    arrow.lineWidth = 5;
    for (const char* speed : {"", "35"}) {
        // The empty row passes null, which removes the key, so the first round measures the
        // default interval of 50. The second round stores 35 and expects exactly that.
        plat::profileWriteString("windows", "KeyboardSpeed", *speed ? speed : nullptr, "WIN.INI");
        const UINT expected = *speed ? 35 : 50;
        qantest::UiScript ui;
        ui.answer(130, [&](plat::DialogDriver& d) {
            auto* dlg = d.as<COvPropertiesDlg>();
            plat::UserInput hand(d.window());
            const int start = std::stoi(d.text(kWidth));
            // The press starts the timer but does not step the value. With a width of 5, the two
            // ticks give 6 and 7, and the release gives 8.
            ASSERT_TRUE(hand.mouse(kWidthUp, plat::ControlEvent::kMouseDown, 3, 3, 1));
            EXPECT_EQ(dlg->repeatInterval(), 300u);
            EXPECT_EQ(d.text(kWidth), std::to_string(start)) << "nothing before the first tick";
            // Ticks are fired by hand, so the test does not wait in real time. The first one also
            // switches the interval from 300 to the keyboard speed.
            ASSERT_TRUE(d.fireTimer(COvPropertiesDlg::kRepeatTimer));
            EXPECT_EQ(d.text(kWidth), std::to_string(start + 1));
            EXPECT_EQ(dlg->repeatInterval(), expected) << speed;
            ASSERT_TRUE(d.fireTimer(COvPropertiesDlg::kRepeatTimer));
            EXPECT_EQ(d.text(kWidth), std::to_string(start + 2));
            ASSERT_TRUE(hand.mouse(kWidthUp, plat::ControlEvent::kMouseUp, 3, 3, 0));
            EXPECT_EQ(d.text(kWidth), std::to_string(start + 3)) << "the release is a click";
            // A timer left behind would go on stepping the width after the button is let go.
            EXPECT_FALSE(d.window().hasTimer(COvPropertiesDlg::kRepeatTimer));
            d.press(plat::IDCANCEL);
        });
        EXPECT_EQ(arrow.EditProperties(), plat::IDCANCEL);
    }
    // Removes the key again so that later tests see the default speed.
    plat::profileWriteString("windows", "KeyboardSpeed", nullptr, "WIN.INI");
}

TEST_F(Properties, ANoteShowsItsColoursAsFixedListsAndOpensTheNoteFontDialog)
{
    CqzOvObjNote note;
    ASSERT_EQ(note.Attach(&host), 1);
    note.ApplyClassDefaults();
    // The face and a pitch of 2 are fixed here because the size table depends on the pitch, and
    // the height checked at the end comes from that table.
    ovrows::setFaceName(*note.font, "Arial");
    note.font->pitchAndFamily = 2;
    const COLORREF fill = note.fillColor;
    qantest::UiScript ui;
    // Answers are matched by template, so this one may be registered before that of the dialog
    // which opens it.
    ui.answer(COvNoteFontDlg::kTemplate, [](plat::DialogDriver& d) {
        d.selectText(1297, "14");
        d.press(plat::IDOK);
    });
    ui.answer(136, [&](plat::DialogDriver& d) {
        EXPECT_TRUE(d.as<COvPropertiesDlg>()->listMode());
        for (int list : {1213, 1214}) {
            EXPECT_EQ(d.control(list)->kind(), plat::ControlKind::kCombo) << list;
            EXPECT_FALSE(d.enabled(list)) << list;
        }
        EXPECT_EQ(d.items(1213).size(), 8u);
        EXPECT_FALSE(d.visible(kTransparent));
        EXPECT_FALSE(d.visible(1138));
        EXPECT_EQ(d.text(1189), note.GetName()) << "the name while the title is empty";
        EXPECT_FALSE(d.enabled(1189));
        // Opens the note font dialog on top of this one. The press returns once the answer above
        // has closed it with OK.
        d.press(1219);
        d.press(plat::IDOK);
    });
    ASSERT_EQ(note.EditProperties(), plat::IDOK);
    // Size 14 at pitch 2 gives -19. The fixed-pitch table gives -21 for the same 14, so a wrong
    // pitch would show here.
    EXPECT_EQ(note.font->height, -19);
    // OK was pressed, yet the fill keeps its value: the colour lists are disabled and must not
    // write anything back.
    EXPECT_EQ(note.fillColor, fill);
}

TEST(NoteFont, SizesAndHeightsFollowTheTablesOfEachPitch)
{
    // The two conversions are not exact opposites. At pitch 2, 22 and -29 match both ways, but -35
    // and -40 both read as 26. Inputs outside the lists still get an answer: -5 reads as 20, and
    // pitch 0 gives a height of 0.
    struct Case {
        int pitch;
        std::int32_t height;
        const char* size;
    } toSize[] = {{2, -29, "22"}, {2, -35, "26"}, {2, -40, "26"}, {2, -5, "20"}, {1, -21, "14"}, {1, -30, "12"}},
      toHeight[] = {{2, -29, "22"}, {2, -21, "30"}, {1, -21, "14"}, {1, -16, "9"}, {0, 0, "12"}};
    for (const Case& c : toSize)
        EXPECT_EQ(COvNoteFontDlg::sizeForHeight(c.pitch, c.height), c.size) << c.pitch << " " << c.height;
    for (const Case& c : toHeight)
        EXPECT_EQ(COvNoteFontDlg::heightForSize(c.pitch, c.size), c.height) << c.pitch << " " << c.size;
}

TEST(NoteFont, ChoosingACourierFaceMakesItFixedWithThreeSizes)
{
    ASSERT_TRUE(ovApp().LoadResources("ENU"));
    OvLogFont f;
    std::strcpy(f.faceName, "Arial");
    f.height = -29;
    f.pitchAndFamily = 2;
    qantest::UiScript ui;
    ui.answer(COvNoteFontDlg::kTemplate, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(1296), (std::vector<std::string>{"Arial", "Courier New", "Times New Roman"}));
        EXPECT_EQ(d.text(1297), "22");
        d.selectText(1296, "Courier New");
        // Choosing the face swaps the size list at once. The earlier 22 is not among the three
        // fixed sizes, so a new one is picked before OK.
        EXPECT_EQ(d.items(1297), (std::vector<std::string>{"8", "10", "12"}));
        d.selectText(1297, "10");
        d.press(1302);
        d.press(plat::IDOK);
    });
    COvNoteFontDlg dlg;
    dlg.setFont(f, 0);
    ASSERT_EQ(dlg.doModal({}), plat::IDOK);
    EXPECT_STREQ(dlg.font().faceName, "Courier New");
    EXPECT_EQ(dlg.font().pitchAndFamily, 1);
    // Size 10 in the fixed-pitch table. The height of -29 set at the start must not survive the
    // change of face.
    EXPECT_EQ(dlg.font().height, -13);
    EXPECT_EQ(dlg.font().weight, 700);

    // Courier is not one of the three faces offered. Opening the dialog and pressing OK, with
    // nothing chosen, is enough to turn it into Courier New.
    std::strcpy(f.faceName, "Courier");
    f.pitchAndFamily = 1;
    ui.answer(COvNoteFontDlg::kTemplate, [](plat::DialogDriver& d) { d.press(plat::IDOK); });
    COvNoteFontDlg courier;
    courier.setFont(f, 0);
    ASSERT_EQ(courier.doModal({}), plat::IDOK);
    EXPECT_STREQ(courier.font().faceName, "Courier New");
}

TEST(StampChooser, TheChoiceMakesTheStampAndDeletingTheLastBringsADefault)
{
    ASSERT_TRUE(ovApp().LoadResources("ENU"));
    // The list of stamps belongs to the application, not to the manager, so entries from earlier
    // tests are dropped to make the contents checked below exact.
    ovApp().ForgetDefaults();
    ovtest::Overlay o(1000, 1000);
    ovtest::View window;
    const QzOvDisplayInfo view = ovtest::viewOf(window, nullptr, 1000, 1000);
    // Serves only as the model for a second default. It is attached but never appended, so the
    // manager's count of 1 further down is the placed stamp alone.
    CqzOvObjStamp other;
    ASSERT_EQ(other.Attach(&o.manager()), 1);
    other.SetText("VOID");
    ASSERT_EQ(ovApp().MakeDefaultFrom(&o.manager(), &other), 1);

    qantest::UiScript ui;
    // qzOverlayCreate opens the chooser itself and waits for it, so the answer is registered
    // first.
    ui.answer(COvStampChooserDlg::kTemplate, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(1173), (std::vector<std::string>{"APPROVED %DATE%", "VOID"}));
        d.select(1173, 0);
        d.press(plat::IDOK);
    });
    const OvPoint point{40, 50};
    QzOvRepaint repaint{};
    ASSERT_EQ(qzOverlayCreate(o.handle, kOvStamp, &point, &view, &repaint), 1);
    ASSERT_EQ(o.manager().count(), 1);
    // The chooser lists the raw text with %DATE%; the replacement happens in the placed stamp,
    // while the default keeps its placeholder.
    const std::string placed = *o.manager().at(0)->GetText();
    EXPECT_EQ(placed.rfind("APPROVED ", 0), 0u) << placed;
    EXPECT_EQ(placed.find("%DATE%"), std::string::npos) << "placed with its date";
    EXPECT_EQ(o.manager().at(0)->objectRect.left, 40);

    // A cancel returns 1 with error 0, so a caller cannot tell it from a placed stamp by the
    // result. The unchanged count is what shows that nothing was added.
    ui.answer(COvStampChooserDlg::kTemplate, [](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
    EXPECT_EQ(qzOverlayCreate(o.handle, kOvStamp, &point, &view, &repaint), 1) << "cancelled, not failed";
    EXPECT_EQ(qzOverlayGetLastError(o.handle, nullptr), 0);
    EXPECT_EQ(o.manager().count(), 1);

    ui.answerMessageBoxes(plat::IDOK);
    ui.answer(COvStampChooserDlg::kTemplate, [](plat::DialogDriver& d) {
        // The list holds two stamps. The first press leaves one, the second empties the list, and
        // a default stamp takes its place already selected.
        d.press(1194);
        d.press(1194);
        EXPECT_EQ(d.items(1173), (std::vector<std::string>{"APPROVED %DATE%"})) << "a default stamp in the empty list";
        EXPECT_EQ(d.selection(1173), 0);
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(qzOverlayCreate(o.handle, kOvStamp, &point, &view, &repaint), 1);
    // The chooser was cancelled, yet the list still holds one stamp: deleting takes effect at once
    // and a cancel does not bring the entries back.
    EXPECT_EQ(ovApp().stamps().size(), 1u);
}

// ---- as people see them ----


TEST_F(Properties, EachDialogShowsEveryControlInsideItApartAndUnclipped)
{
    ovtest::QtViewScope qt;
    ASSERT_TRUE(qt.usable);
    const QString folder = QString(qantest::screenshotFolder());
    CqzOvObjHiLite highlight;
    ASSERT_EQ(highlight.Attach(&host), 1);
    highlight.ApplyClassDefaults();
    qantest::checkModalOnScreen(folder, "overlay-properties-arrow.png", 130, [&] { runOvPropertiesDialog(arrow); });
    // Each number's Up and Down show as buttons to press (they once showed
    // as two words beside the field).
    bool looked = false;
    // Queued before runOvPropertiesDialog because that call blocks. The timer fires from the
    // dialog's own event loop, when the dialog is the active window.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
        ASSERT_NE(dialog, nullptr);
        const QWidget* shown = plat::gui::widgetOfWindow(dialog->handle());
        ASSERT_NE(shown, nullptr);
        for (const int id : {kWidthUp, kWidthUp + 1}) {
            // The view names each widget after its control number, here control-1216 and
            // control-1217. Searching by button type gives null if the control is drawn as
            // anything else.
            const auto* button = shown->findChild<QAbstractButton*>(QStringLiteral("control-%1").arg(id));
            ASSERT_NE(button, nullptr) << "control " << id << " is no button";
            EXPECT_TRUE(button->isVisible()) << id;
        }
        // An ASSERT inside the lambda leaves only the lambda, so this flag tells the test outside
        // that the checks were reached and finished.
        looked = true;
        // Ends the modal loop so that runOvPropertiesDialog returns; nothing else answers this
        // dialog.
        dialog->endDialog(plat::IDCANCEL);
    });
    runOvPropertiesDialog(arrow);
    EXPECT_TRUE(looked);
    qantest::checkModalOnScreen(folder, "overlay-properties-stamp.png", 123, [&] { runOvPropertiesDialog(stamp); });
    qantest::checkModalOnScreen(folder, "overlay-properties-highlight.png", 126,
                                [&] { runOvPropertiesDialog(highlight); });
    CqzOvObjNote note;
    ASSERT_EQ(note.Attach(&host), 1);
    note.ApplyClassDefaults();
    qantest::checkModalOnScreen(folder, "overlay-properties-note.png", 136, [&] { runOvPropertiesDialog(note); });
    OvLogFont f;
    std::strcpy(f.faceName, "Arial");
    COvNoteFontDlg font;
    font.setFont(f, 0);
    qantest::checkModalOnScreen(folder, "overlay-note-font.png", COvNoteFontDlg::kTemplate, [&] { font.doModal({}); });
    ovApp().PrepareForManager(&host);
    // Built directly rather than through qzOverlayCreate, so the picture is taken without placing
    // a stamp.
    COvStampChooserDlg chooser(&host);
    qantest::checkModalOnScreen(folder, "overlay-stamp-chooser.png", COvStampChooserDlg::kTemplate,
                                [&] { chooser.doModal({}); });
}

} // namespace propdialog_tests
