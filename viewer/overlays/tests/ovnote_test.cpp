// viewer/overlays/tests/ovnote_test.cpp — the note annotation: its size on
// creation, typed into through its popup's edit with the window model's
// input, the popup kept on the image, the minimum text size at small scales,
// "Transparent Sticky Notes", and the note and text kinds through the
// overlay file.

#include "viewer/overlays/tests/overlay_fixture.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovnote.h"

#include "platform/headless.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ovnote_tests {

using namespace ovtest;
using namespace qzov;

constexpr int kImageW = 400;
constexpr int kImageH = 200;

class NoteAnnotation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ovApp().LoadResources("ENU"));
        info = viewOf(view, &page, kImageW, kImageH);
    }
    void TearDown() override { ovApp().transparentStickyNotes = 0; }

    CqzOvObjNote* create(int x, int y)
    {
        const OvPoint at{x, y};
        if (qzOverlayCreate(overlay.handle, kOvNote, &at, &info, &repaint) != 1)
            return nullptr;
        return static_cast<CqzOvObjNote*>(overlay.manager().editing);
    }

    plat::HeadlessUi ui;
    View view;
    Page page{kImageW, kImageH};
    Overlay overlay{kImageW, kImageH};
    QzOvDisplayInfo info;
    QzOvRepaint repaint{};
};

TEST_F(NoteAnnotation, TheTextIsNeverSmallerOnTheScreenThanTheMinimumSize)
{
    struct Case {
        std::int32_t height, width, minimum, numerator;
        std::int32_t drawnHeight, drawnWidth;
    } cases[] = {
        {-35, 0, -13000, 250, -52, 0},      // 250 x -35 = -8750 is smaller on the screen than -13000
        {-35, 0, -13000, 1000, -35, 0},     // large enough already
        {-35, 14, -13000, 250, -52, 20},    // the width follows in proportion
        {-35, 0, 0, 250, -35, 0},           // no minimum set
        {-35, 0, ovMinimumNoteFontHeight(8), 100, -110, 0},
    };
    for (const Case& c : cases) {
        OvLogFont f;
        f.height = c.height;
        f.width = c.width;
        const OvLogFont drawn = CqzOvObjNote::FontAtScale(f, c.minimum, c.numerator);
        EXPECT_EQ(drawn.height, c.drawnHeight) << c.minimum << " at " << c.numerator;
        EXPECT_EQ(drawn.width, c.drawnWidth) << c.minimum << " at " << c.numerator;
    }
}

TEST_F(NoteAnnotation, ThePopupKeepsTwoPixelsOfItselfOnTheImage)
{
    const plat::Rect limit{100, 50, 400, 300};   // right 500, bottom 350
    struct Case {
        const char* what;
        plat::Rect window;
        int border, caption;
        plat::Rect kept;
    } cases[] = {
        {"inside", {150, 100, 80, 60}, 0, 0, {150, 100, 80, 60}},
        {"off the left", {-100, 100, 80, 60}, 0, 0, {100 + 2 - 79, 100, 80, 60}},
        {"off the top", {150, -200, 80, 60}, 0, 0, {150, 50 + 2 - 59, 80, 60}},
        {"off the right", {700, 100, 80, 60}, 0, 0, {500 - 2 - 1, 100, 80, 60}},
        {"off the bottom", {150, 900, 80, 60}, 0, 0, {150, 350 - 2 - 1, 80, 60}},
        {"off the bottom, framed", {150, 900, 80, 60}, 3, 20, {150, 350 - 2 - 4 - 20, 80, 60}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COvNoteEditWnd::KeepOnImage(c.window, limit, c.border, c.caption), c.kept) << c.what;
}

TEST_F(NoteAnnotation, TypedIntoItsPopupTheNoteTakesTheEditsLines)
{
    CqzOvObjNote* n = create(10, 20);
    ASSERT_TRUE(n);
    // Ten characters of the default font (-35, width 0) by two rows, and the edit's scroll bars.
    EXPECT_EQ(n->objectRect, (OvRect{10, 20, 10 + 170 + 32, 20 + 70 + 32}));
    ASSERT_TRUE(n->popup.exists());
    EXPECT_TRUE(n->popup.isVisible());
    EXPECT_EQ(n->popup.title(), n->GetName()) << "an untitled note shows its name";
    EXPECT_EQ(n->popup.owner(), view.handle());
    EXPECT_EQ(qzOverlayGetBeingEditedType(overlay.handle), kOvNote);

    plat::UserInput hand(n->popup);
    ASSERT_TRUE(hand.type(COvNoteEditWnd::kEditId, "Hello\r\nWorld")) << hand.error();
    EXPECT_EQ(qzOverlayStopEdit(overlay.handle, 1, &repaint), 1);
    EXPECT_FALSE(n->popup.exists());
    EXPECT_EQ(rowTexts(*n), (std::vector<std::string>{"Hello", "World"}));
    EXPECT_EQ(n->caretRow, 1);
    EXPECT_EQ(n->caretOffset, 12);
    EXPECT_EQ(n->m_oText[1].rect.top, n->objectRect.top + 35);

    // Opened again it shows the rows joined, the caret where it was; the close box keeps the text.
    ASSERT_EQ(qzOverlaySelectByIndex(overlay.handle, 0), 1);
    ASSERT_EQ(qzOverlayEdit(overlay.handle, &info), 1);
    EXPECT_EQ(n->popup.EditText(), "Hello\r\nWorld");
    EXPECT_EQ(n->popup.caretOffset, 12);
    plat::UserInput again(n->popup);
    ASSERT_TRUE(again.type(COvNoteEditWnd::kEditId, "Hello\r\nWorld\r\nAgain"));
    ASSERT_TRUE(again.close()) << again.error();
    EXPECT_FALSE(n->popup.exists());
    EXPECT_EQ(qzOverlayGetBeingEditedType(overlay.handle), 0);
    EXPECT_EQ(rowTexts(*n), (std::vector<std::string>{"Hello", "World", "Again"}));

    // Abandoned, the rows are as the edit found them; the popup dragged off the
    // image moves the note, kept on the image.
    ASSERT_EQ(qzOverlaySelectByIndex(overlay.handle, 0), 1);
    ASSERT_EQ(qzOverlayEdit(overlay.handle, &info), 1);
    ASSERT_TRUE(plat::UserInput(n->popup).type(COvNoteEditWnd::kEditId, "gone"));
    const plat::Rect before = n->popup.rect();
    n->popup.MoveTo({-1000, before.y, before.width, before.height});
    EXPECT_EQ(n->popup.rect().x + n->popup.rect().width - 1, 2) << "2 pixels of it stay on the image";
    EXPECT_EQ(qzOverlayStopEdit(overlay.handle, 0, &repaint), 1);
    EXPECT_EQ(rowTexts(*n), (std::vector<std::string>{"Hello", "World", "Again"}));
    EXPECT_LT(n->objectRect.left, 0);
    EXPECT_GT(n->objectRect.right, 0);

    // A note left empty goes, also when its popup is closed.
    ASSERT_TRUE(create(200, 100));
    EXPECT_EQ(qzOverlayStopEdit(overlay.handle, 1, &repaint), 1);
    EXPECT_EQ(qzOverlayGetNumTotal(overlay.handle), 1);
    CqzOvObjNote* empty = create(200, 100);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(plat::UserInput(empty->popup).close());
    EXPECT_EQ(qzOverlayGetNumTotal(overlay.handle), 1);
    EXPECT_EQ(qzOverlayGetBeingEditedType(overlay.handle), 0);
}

// The view drawn at twice the scale while the note is typed into: the popup
// goes where the note now shows, twice as large, and takes the user's own
// move of it along; the same scale again moves nothing.
TEST_F(NoteAnnotation, ThePopupFollowsTheNoteWhenTheViewIsZoomed)
{
    CqzOvObjNote* n = create(10, 20);
    ASSERT_TRUE(n);
    ASSERT_TRUE(n->popup.exists());
    ASSERT_TRUE(plat::UserInput(n->popup).type(COvNoteEditWnd::kEditId, "Zoomed"));
    const plat::Rect at = n->popup.rect();
    n->popup.MoveTo({at.x + 5, at.y + 5, at.width, at.height});
    const plat::Rect moved = n->popup.rect();
    ASSERT_EQ(qzOverlayDraw(overlay.handle, &info), 1);
    EXPECT_EQ(n->popup.rect(), moved) << "the same view moves nothing";

    const QzOvDisplayInfo twice = viewOf(view, &page, kImageW, kImageH, 0, 2, 1);
    ASSERT_EQ(qzOverlayDraw(overlay.handle, &twice), 1);
    const plat::Rect zoomed = n->popup.rect();
    const plat::Rect origin = view.rectOnScreen();
    EXPECT_EQ(zoomed.x - origin.x, 2 * (moved.x - origin.x));
    EXPECT_EQ(zoomed.y - origin.y, 2 * (moved.y - origin.y));
    EXPECT_EQ(zoomed.width, 2 * moved.width);
    EXPECT_EQ(zoomed.height, 2 * moved.height);
    EXPECT_EQ(qzOverlayGetBeingEditedType(overlay.handle), kOvNote) << "still typed into";

    // Ended there, the note is where the popup stood on the image.
    EXPECT_EQ(qzOverlayStopEdit(overlay.handle, 1, &repaint), 1);
    EXPECT_EQ(n->objectRect.left, moved.x - origin.x);
    EXPECT_EQ(n->objectRect.top, moved.y - origin.y);
}

TEST_F(NoteAnnotation, TextBeyondTheEditsLimitsIsLeftOutWithABeep)
{
    CqzOvObjNote* n = create(10, 20);
    ASSERT_TRUE(n);
    ASSERT_EQ(qzOverlayStopEdit(overlay.handle, 0, &repaint), 1);   // abandoned: one empty row, gone
    n = create(10, 20);
    ASSERT_TRUE(n);
    ASSERT_TRUE(plat::UserInput(n->popup).type(COvNoteEditWnd::kEditId, "x"));
    ASSERT_EQ(qzOverlayStopEdit(overlay.handle, 1, &repaint), 1);
    n->m_oText = {CNoteLineInfo{std::string(5000, 'a'), {}}, CNoteLineInfo{std::string(20000, 'b'), {}},
                  CNoteLineInfo{std::string(10000, 'c'), {}}};
    const int beeps = ui.beeps();
    ASSERT_EQ(qzOverlaySelectByIndex(overlay.handle, 0), 1);
    ASSERT_EQ(qzOverlayEdit(overlay.handle, &info), 1);
    EXPECT_EQ(ui.beeps(), beeps + 1);
    EXPECT_EQ(n->popup.EditText().size(), 5000u + 2 + 20000) << "the third row did not fit";
    ASSERT_EQ(qzOverlayStopEdit(overlay.handle, 1, &repaint), 1);
    ASSERT_EQ(n->m_oText.size(), 2u);
    EXPECT_EQ(n->m_oText[0].text, std::string(CqzOvObjNote::kMaxLine, 'a')) << "a line is read up to its limit";
}

TEST_F(NoteAnnotation, TransparentStickyNotesDrawsThroughWithoutChangingTheStoredFlag)
{
    for (int setting : {0, 1}) {
        page.dc().fillRect(plat::gdi::RECT{0, 0, kImageW, kImageH}, plat::gdi::GRAY_BRUSH);
        const COLORREF grey = page.dc().pixel(5, 5);
        ovApp().transparentStickyNotes = setting;
        CqzOvObjNote note;
        note.ApplyClassDefaults();
        note.SetDisplayInfo(info);
        note.noteActive = 1;
        note.objectRect = {40, 20, 140, 80};
        note.m_oText = {CNoteLineInfo{"", note.objectRect}};
        note.Draw();
        EXPECT_EQ(page.dc().pixel(90, 50), setting ? (grey & 0x00FFFF) : 0x00FFFFu) << setting;
        EXPECT_EQ(note.transparent, 0) << "the note is stored as it was";
        EXPECT_EQ(page.dc().pixel(20, 50), grey);
    }
}

} // namespace ovnote_tests
