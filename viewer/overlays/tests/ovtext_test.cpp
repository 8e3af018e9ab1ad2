// viewer/overlays/tests/ovtext_test.cpp — the text annotation: typed into
// through the manager's message feed, its caret in the window model, the
// editing keys over UTF-8 rows, the rows' layout by grip, the class data
// and an edit that outlives its text.

#include "viewer/overlays/tests/overlay_fixture.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovarchive.h"
#include "viewer/overlays/ovtext.h"

#include "platform/headless.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ovtext_tests {

using namespace ovtest;
using namespace qzov;

// Tests the text annotation by two roads. In the first, the fixture's overlay creates a text that
// is at once open for editing, and key and character messages go through the manager to it, with
// the caret read back from the window model. In the second, bare text objects have their layout,
// sizing, class data and archive methods called directly. Columns are byte offsets into UTF-8 rows
// throughout, so caret moves must land on character boundaries.
constexpr int kImageW = 400;
constexpr int kImageH = 200;
// Windows message numbers: typed characters go in as kChar, editing keys as kKeyDown with a
// virtual-key code.
constexpr std::uint32_t kKeyDown = 0x100, kChar = 0x102;
constexpr std::uint32_t kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDelete = 0x2E;

// Holds one view, page and overlay for a test. The same display info and repaint record go with
// each message, so the repaint record shows the latest call's result.
class TextAnnotation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ovApp().LoadResources("ENU"));
        info = viewOf(view, &page, kImageW, kImageH);
        // New texts take their font from the library's default text, so it is fixed here before
        // any text is made. Height 20 is what puts typed rows 20 apart. The default outlives the
        // test, hence the setting on each SetUp.
        CqzOvBase* defaults = ovApp().FindDefault(kOvText);
        ASSERT_TRUE(defaults && defaults->font);
        defaults->font->height = 20;
        defaults->font->width = 0;
    }
    // The held key is platform state, not the fixture's, so it is let go here even if an assertion
    // ended the test early.
    void TearDown() override { plat::holdKey(plat::VK_CONTROL, false); }

    // A text made as the user makes one: it opens for typing at once.
    CqzOvObjText* create(int x, int y)
    {
        const OvPoint at{x, y};
        if (qzOverlayCreate(overlay.handle, kOvText, &at, &info, &repaint) != 1)
            return nullptr;
        // The manager's edit pointer is the new text, borrowed and not owned. The cast holds
        // because the kind asked for was kOvText.
        return static_cast<CqzOvObjText*>(overlay.manager().editing);
    }
    int key(std::uint32_t vk) { return qzOverlayOnMessage(overlay.handle, &info, &repaint, kKeyDown, vk, 0); }
    void type(std::string_view s)
    {
        // Unsigned, so that UTF-8 bytes above 0x7F are sent as 0x80 to 0xFF and not sign-extended.
        // A multi-byte character therefore arrives as several messages.
        for (unsigned char c : s)
            qzOverlayOnMessage(overlay.handle, &info, &repaint, kChar, c, 0);
    }

    plat::HeadlessUi ui;
    View view;
    Page page{kImageW, kImageH};
    Overlay overlay{kImageW, kImageH};
    QzOvDisplayInfo info;
    QzOvRepaint repaint{};
};

TEST_F(TextAnnotation, TypedRowsGrowSplitAndJoinWithTheCaretFollowing)
{
    CqzOvObjText* t = create(10, 20);
    ASSERT_TRUE(t);
    EXPECT_EQ(qzOverlayGetBeingEditedType(overlay.handle), kOvText);
    EXPECT_EQ(plat::caretState().window, view.handle());
    EXPECT_TRUE(plat::caretState().shown);
    const OvRect empty = t->objectRect;

    type("ab");
    EXPECT_EQ(rowTexts(*t), (std::vector<std::string>{"ab"}));
    EXPECT_GT(t->objectRect.right, empty.right) << "the row and the text widen";
    const int caretAfterAb = plat::caretState().x;
    EXPECT_GT(caretAfterAb, 10);
    EXPECT_EQ(repaint.newRect, t->objectRect.normalized());

    // The return splits the row at the caret, here at its end, and "c" starts the second row.
    type("\rc");
    ASSERT_EQ(rowTexts(*t), (std::vector<std::string>{"ab", "c"}));
    EXPECT_EQ(t->m_oText[1].rect.top, t->m_oText[0].rect.top + 20) << "a font height below";
    EXPECT_EQ(t->caretRow, 1);
    EXPECT_EQ(t->objectRect.bottom, t->m_oText[1].rect.bottom);

    key(kHome);
    // Backspace at column 0 has nothing to delete in its own row, so it joins the row to the one
    // above: "ab" and "c" become "abc", with the caret at column 2, the old end of "ab".
    type("\b");
    EXPECT_EQ(rowTexts(*t), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(t->caretColumn, 2);
    EXPECT_EQ(plat::caretState().x, caretAfterAb) << "the caret stands where the rows joined";

    // Overwrite replaces inside the row and appends at its end.
    key(0x2D);
    key(kHome);
    // Over "abc" the first three letters replace and the fourth, past the row's end, is appended.
    type("xyzw");
    EXPECT_EQ(rowTexts(*t), (std::vector<std::string>{"xyzw"}));

    EXPECT_EQ(qzOverlayStopEdit(overlay.handle, 1, &repaint), 1);
    EXPECT_EQ(qzOverlayGetBeingEditedType(overlay.handle), 0);
    EXPECT_FALSE(plat::caretState().window);

    // Abandoning an edit puts the rows back as the edit found them.
    ASSERT_EQ(qzOverlaySelectByIndex(overlay.handle, 0), 1);
    // The call names no annotation, so the selection made just before is what it opens.
    ASSERT_EQ(qzOverlayEdit(overlay.handle, &info), 1);
    type("\rmore");
    EXPECT_EQ(t->m_oText.size(), 2u);
    // The third-last argument decides the outcome: 0 abandons the edit and drops the split row,
    // where 1 keeps what was typed.
    EXPECT_EQ(qzOverlayStopEdit(overlay.handle, 0, &repaint), 1);
    EXPECT_EQ(rowTexts(*t), (std::vector<std::string>{"xyzw"}));

    // A text left with one empty row goes, and the one before is selected.
    ASSERT_TRUE(create(100, 100));
    EXPECT_EQ(qzOverlayGetNumTotal(overlay.handle), 2);
    EXPECT_EQ(qzOverlayStopEdit(overlay.handle, 1, &repaint), 1);
    EXPECT_EQ(qzOverlayGetNumTotal(overlay.handle), 1);
    EXPECT_EQ(qzOverlayGetSelectedIndex(overlay.handle), 0);
}

TEST_F(TextAnnotation, KeepingBlanksTrailingRowsAndCtrlArrowsStepByWords)
{
    CqzOvObjText* t = create(10, 20);
    ASSERT_TRUE(t);
    type("hello  word");
    // Column 9 is inside "word", which spans 7 to 11. Ctrl+Left first goes to that word's start
    // and then to 0; Ctrl+Right passes both blanks to 7 and then stops at the row's end, 11.
    t->caretColumn = 9;
    plat::holdKey(plat::VK_CONTROL, true);
    struct Step {
        std::uint32_t key;
        int column;
    } steps[] = {{kLeft, 7}, {kLeft, 0}, {kRight, 7}, {kRight, 11}, {kEnd, 11}, {kHome, 0}};
    for (const Step& s : steps) {
        EXPECT_EQ(key(s.key), 1);
        EXPECT_EQ(t->caretColumn, s.column) << s.key;
    }
    plat::holdKey(plat::VK_CONTROL, false);
    // Home left the caret at 0; without End the return would split in front of "hello".
    key(kEnd);
    type("\r  \r ");
    ASSERT_EQ(t->m_oText.size(), 3u);
    EXPECT_EQ(qzOverlayStopEdit(overlay.handle, 1, &repaint), 1);
    // Keeping the edit empties trailing rows made only of blanks but does not remove them, and the
    // double blank inside the first row stays.
    EXPECT_EQ(rowTexts(*t), (std::vector<std::string>{"hello  word", "", ""}));
}

TEST_F(TextAnnotation, CaretAndEditingKeysStepOverWholeUtf8Characters)
{
    // a (1 byte), é (2), € (3), 😀 (4), b (1).
    const std::string row = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "b";
    // The characters start at bytes 0, 1, 3, 6 and 10 and the row ends at 11. Stepping stops at
    // both ends: after 11 stays 11 and before 0 stays 0.
    struct Case {
        std::size_t col, before, after;
    } cases[] = {{11, 10, 11}, {10, 6, 11}, {6, 3, 10}, {3, 1, 6}, {1, 0, 3}, {0, 0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(textcaret::before(row, c.col), c.before) << c.col;
        EXPECT_EQ(textcaret::after(row, c.col), c.after) << c.col;
    }
    // A column inside a character moves forward to its end, from 4 to 6, not back to 3.
    EXPECT_EQ(textcaret::onBoundary(row, 4), 6u) << "inside the euro sign";
    EXPECT_EQ(textcaret::before("\xE2\x82", 2), 1u) << "a broken sequence steps by bytes";

    CqzOvObjText* t = create(10, 20);
    ASSERT_TRUE(t);
    type(row);
    ASSERT_EQ(t->caretColumn, 11);
    for (int expected : {10, 6, 3}) {
        key(kLeft);
        EXPECT_EQ(t->caretColumn, expected);
    }
    key(kDelete);   // the euro sign, all three bytes
    // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part
    // of the \x80 escape.
    EXPECT_EQ(t->m_oText[0].text, "a\xC3\xA9\xF0\x9F\x98\x80" "b");
    type("\b");     // é
    EXPECT_EQ(t->m_oText[0].text, "a\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(t->caretColumn, 1);
    // A character given as its code point goes in whole.
    qzOverlayOnMessage(overlay.handle, &info, &repaint, kChar, 0x20AC, 0);
    // The caret stood at column 1, so the character enters after "a" as three bytes, though it
    // came in one message.
    EXPECT_EQ(t->m_oText[0].text, "a\xE2\x82\xAC\xF0\x9F\x98\x80" "b");
    // Up into a row where the column would split a character lands after it.
    key(kEnd);
    type("\rxxxxxx");
    // Two euro signs take bytes 0 to 3 and 3 to 6. Column 4 in the row below falls inside the
    // second, so Up must land on 6.
    t->m_oText[0].text = "\xE2\x82\xAC\xE2\x82\xAC";
    t->caretColumn = 4;
    key(kUp);
    EXPECT_EQ(t->caretRow, 0);
    EXPECT_EQ(t->caretColumn, 6);
}

TEST_F(TextAnnotation, RowsFollowTheGripAndTheFontFillsASizedText)
{
    CqzOvObjText t;
    t.SetDisplayInfo(info);
    t.font = OvLogFont{};
    t.font->height = 20;
    // No width and one font height; the layout has to find the widths from the rows' texts.
    const OvRect start{100, 50, 100, 70};
    for (const char* s : {"a", "bbbb", "cc"})
        t.m_oText.push_back(CTextLineInfo{s, start});
    t.objectRect = start;
    t.GetUpdateRect(nullptr);   // grip -1: stacked down from the top at font-height steps
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.m_oText[i].rect.top, 50 + 20 * i) << i;
        EXPECT_EQ(t.m_oText[i].rect.left, 100) << i;
    }
    EXPECT_EQ(t.objectRect.bottom, t.m_oText[2].rect.bottom);
    EXPECT_EQ(t.objectRect.right, t.m_oText[1].rect.right) << "the longest row";
    const OvRect laidOut = t.objectRect;
    const int rowH = t.m_oText[0].rect.height();

    // The top-left grip: rows right-aligned at the fixed right edge, stacked up from the fixed bottom.
    t.grip = kHandleTopLeft;
    // Stands in for a drag of the grip. The dragged top does not survive: the layout sets it again
    // from the fixed bottom and three row heights.
    t.objectRect.left -= 30;
    t.objectRect.top -= 10;
    t.GetUpdateRect(nullptr);
    EXPECT_EQ(t.objectRect.right, laidOut.right);
    EXPECT_EQ(t.objectRect.bottom, laidOut.bottom);
    EXPECT_EQ(t.objectRect.top, laidOut.bottom - 3 * rowH);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(t.m_oText[i].rect.bottom, laidOut.bottom - (2 - i) * rowH) << i;
    // The move grip leaves the rectangle as the drag put it.
    t.grip = kHandleMiddle;
    const OvRect moved{5, 5, 60, 70};
    t.objectRect = moved;
    t.GetUpdateRect(nullptr);
    EXPECT_EQ(t.objectRect, moved);

    // Sizing to 200 x 100 with two rows, the longer of 10 bytes.
    ASSERT_TRUE(t.MakeTracker());
    t.m_oText = {CTextLineInfo{"0123456789", start}, CTextLineInfo{"ab", start}};
    t.objectRect = {0, 0, 200, 100};
    t.FitFont(1);
    EXPECT_EQ(t.font->height, 20) << "no grip: no scaling";
    t.grip = kHandleBottomRight;
    // The height is shared among the rows, 100 / 2 = 50, and the width among the longest row's
    // bytes, 200 / 10 = 20.
    t.FitFont(1);
    EXPECT_EQ(t.font->height, 50);
    EXPECT_EQ(t.font->width, 20);
}

TEST_F(TextAnnotation, SettingARectangleTakesTheSidesOfTheGripTurnedWithTheView)
{
    // A grip takes only the sides it touches from the new rectangle. With the view turned, the
    // side it touches on screen is another side of the image: the top grip sets left at 90
    // degrees, bottom at 180 and right at 270.
    struct Case {
        int grip, rotation;
        OvRect expected;   // from {10, 20, 30, 40} given {0, 0, 100, 100}
    } cases[] = {
        {kHandleTopLeft, 0, {0, 0, 30, 40}},     {kHandleBottomRight, 0, {10, 20, 100, 100}},
        {kHandleTop, 0, {10, 0, 30, 40}},        {kHandleNone, 0, {0, 0, 100, 100}},
        {kHandleTop, 90, {0, 20, 30, 40}},       {kHandleLeft, 90, {10, 20, 30, 100}},
        {kHandleTop, 180, {10, 20, 30, 100}},    {kHandleTop, 270, {10, 20, 100, 40}},
    };
    for (const Case& c : cases) {
        CqzOvObjText t;
        t.textActive = 1;
        t.rotateWithImage = c.rotation ? 1 : 0;
        t.display.rotation = c.rotation;
        t.grip = c.grip;
        t.objectRect = {10, 20, 30, 40};
        t.m_oText.push_back(CTextLineInfo{"x", t.objectRect});
        t.SetRect(0, 0, 100, 100);
        EXPECT_EQ(t.objectRect, c.expected) << c.grip << " at " << c.rotation;
        // The row moves by the difference between the given and the old sides, -10, -20, +70 and
        // +60, even where the grip kept the annotation's own side.
        EXPECT_EQ(t.m_oText[0].rect, (OvRect{0, 0, 100, 100})) << "rows shift side by side";
    }
}

TEST_F(TextAnnotation, ClassDataHoldsTheRowsAndAShortRecordIsRefused)
{
    CqzOvObjText t;
    t.font = OvLogFont{};
    t.font->height = -17;
    std::strcpy(t.font->faceName, "DejaVu Sans");
    t.rotateWithImage = 1;
    t.m_oText = {CTextLineInfo{"ab", {1, 2, 3, 4}}, CTextLineInfo{"", {5, 6, 7, 8}}};
    ASSERT_EQ(t.GetClassDataSize(), 105);
    std::vector<plat::BYTE> block(105);
    t.WriteClassData(block.data());
    // Bytes 63 to 66 hold the length of the row block, high byte first. The block starts at 67,
    // and 67 + 38 = 105, the whole record.
    EXPECT_EQ((std::vector<plat::BYTE>(block.begin() + 63, block.begin() + 67)), (std::vector<plat::BYTE>{0, 0, 0, 38}));

    CqzOvObjText back;
    ASSERT_EQ(back.ReadClassData(block.data(), block.size()), 1);
    EXPECT_EQ(rowTexts(back), rowTexts(t));
    EXPECT_EQ(back.m_oText[1].rect, (OvRect{5, 6, 7, 8}));
    EXPECT_EQ(*back.font, *t.font);
    EXPECT_EQ(back.rotateWithImage, 1);
    EXPECT_EQ(back.codePage, 65001);

    // A record of 66 bytes stops one short of the fixed part. Changing byte 66 to 39 claims one
    // byte more than the 38 present. Changing byte 68 gives the first row a length of 48 inside a
    // block of 38.
    struct Case {
        const char* what;
        std::size_t size;
        std::size_t at;     // a byte changed
        plat::BYTE value;
    } cases[] = {
        {"shorter than the fixed part", 66, 0, 0},
        {"row block longer than the record", 105, 66, 39},
        {"row length past the block", 105, 67 + 1, 48},
    };
    for (const Case& c : cases) {
        std::vector<plat::BYTE> bad(block.begin(), block.begin() + std::ptrdiff_t(c.size));
        if (c.at)
            bad[c.at] = c.value;
        CqzOvObjText kept;
        kept.m_oText = {CTextLineInfo{"kept", {}}};
        EXPECT_EQ(kept.ReadClassData(bad.data(), bad.size()), 0) << c.what;
        // A refused record must leave the old rows alone, so lengths have to be checked before
        // anything is replaced.
        EXPECT_EQ(rowTexts(kept), (std::vector<std::string>{"kept"})) << c.what;
    }
}

TEST_F(TextAnnotation, TheArchiveKeepsRowsInOrderAndCutsALongFaceName)
{
    CqzOvObjText t;
    t.m_oText = {CTextLineInfo{"first", {}}, CTextLineInfo{"second", {}}, CTextLineInfo{"third", {}}};
    t.undoRows = {CTextLineInfo{"undo", {}}};
    t.caretColumn = 3;
    t.caretRow = 2;
    OvArchive out;
    t.Serialize(out);
    // A face name of 40 characters as another writer may have stored it.
    std::vector<plat::BYTE> bytes = out.bytes();
    const std::string face(40, 'F');
    // Works only while the face name is the last thing written: its single length byte is taken
    // off, then a length of 40 and 40 characters are put in its place.
    bytes.resize(bytes.size() - 1);   // the empty face name's length byte
    bytes.push_back(40);
    bytes.insert(bytes.end(), face.begin(), face.end());

    OvArchive in(bytes);
    CqzOvObjText back;
    back.Serialize(in);
    EXPECT_EQ(rowTexts(back), (std::vector<std::string>{"first", "second", "third"}));
    ASSERT_EQ(back.undoRows.size(), 1u);
    EXPECT_EQ(back.caretRow, 2);
    // The name is cut to 31 characters so that its terminator still fits.
    EXPECT_EQ(std::string(back.font->faceName), std::string(31, 'F'));

    CqzOvObjText copy;
    copy.CopyFromText(t);
    EXPECT_EQ(rowTexts(copy), rowTexts(t)) << "a copy keeps the rows' order";
}

TEST_F(TextAnnotation, DeactivatingATextUnderEditLeavesTheManagerNoEditToEnd)
{
    CqzOvObjText* t = create(10, 20);
    ASSERT_TRUE(t);
    type("gone");
    // Called on the text itself, not through the manager, so the text must also clear the
    // manager's edit pointer and give up the caret. It is read again below, so this must not
    // destroy it.
    EXPECT_EQ(t->Deactivate(), 1);
    EXPECT_EQ(overlay.manager().editing, nullptr);
    EXPECT_EQ(qzOverlayGetBeingEditedType(overlay.handle), 0);
    EXPECT_FALSE(plat::caretState().window);
    EXPECT_EQ(t->editing, 0);
    // The manager's own calls find nothing dangling.
    EXPECT_EQ(qzOverlayStopEdit(overlay.handle, 1, &repaint), 0);
    EXPECT_EQ(key(kLeft), 0);
}

} // namespace ovtext_tests
