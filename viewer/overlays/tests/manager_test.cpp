// viewer/overlays/tests/manager_test.cpp — the annotation manager through
// its C interface: selection stepping with wrap, stacking, culled drawing and
// the handles drawn on the page, the error texts, stale handles.

#include "viewer/overlays/tests/overlay_fixture.h"

#include "viewer/overlays/ovapp.h"

#include "platform/headless.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace manager_tests {

using namespace ovtest;
using qzov::OvRect;

// The expected rectangles and the points that miss the boxes, such as (150, 90), are worked out
// for a 200 x 100 image, so a change here means recalculating them. Columns run from 0 to 199:
// creating an annotation at x = kImageW is expected to fail with code 36.
constexpr int kImageW = 200;
constexpr int kImageH = 100;

// Gives each test its own headless user interface and view. The tests make their managers
// themselves, because several of them need a fresh one per case or two side by side.
class OverlayManager : public ::testing::Test {
protected:
    // The error and message box texts come from these resources. A fatal failure in SetUp keeps
    // the test body from running, so no text is compared before the resources are loaded.
    void SetUp() override { ASSERT_TRUE(qzov::ovApp().LoadResources("ENU")); }

    // Stands in for the desktop: it answers message boxes with a prepared button and keeps their
    // texts, which the refused destroy below reads back.
    plat::HeadlessUi ui;
    View view;
};

// Turns the manager's stack into indices into boxes, bottom to top. Boxes are matched by address,
// so equal names or rectangles cannot confuse the result. If box 1 was raised one place, the
// answer is {0, 2, 1, 3, 4}. An annotation that is not in boxes is left out, which makes the
// result shorter and the comparison fail.
std::vector<int> order(const qzov::CqzOvManager& m, const std::vector<TestBox*>& boxes)
{
    std::vector<int> out;
    for (const qzov::CqzOvBase* a : m.annotations)
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (a == boxes[i])
                out.push_back(static_cast<int>(i));
    return out;
}

TEST_F(OverlayManager, SelectNextAndPreviousStepOverHiddenOnesAndWrap)
{
    Overlay o(kImageW, kImageH);
    const auto v = viewOf(view, nullptr, kImageW, kImageH);
    for (int i = 0; i < 4; ++i)
        o.add(OvRect{10 * i, 10, 10 * i + 20, 30}, v);
    // Index 2 is hidden, so a step up from 1 has to land on 3 and a step down from 3 on 1.
    o.manager().annotations[2]->SetVisible(0);

    struct Case {
        int selected;   // -1: none
        bool forward;
        int result;     // what the call answers
        int after;      // the selection then
    } cases[] = {
        {-1, true, 1, 0}, {0, true, 1, 1}, {1, true, 1, 3},   // over the hidden one
        {3, true, 1, 0},                                       // from the top to the bottom
        {-1, false, 1, 3}, {3, false, 1, 1}, {0, false, 1, 3},   // from the bottom to the top
        {1, false, 1, 0},
    };
    for (const Case& c : cases) {
        // With no point and a last argument of 1 this call clears the selection. Without it the
        // rows with selected = -1 would start from what the previous row left behind.
        qzOverlaySelect(o.handle, nullptr, nullptr, 0, 0, 1);
        if (c.selected >= 0) {
            ASSERT_EQ(qzOverlaySelectByIndex(o.handle, c.selected), 1);
        }
        const int got = c.forward ? qzOverlaySelectNext(o.handle) : qzOverlaySelectPrev(o.handle);
        EXPECT_EQ(got, c.result) << c.selected << (c.forward ? " next" : " previous");
        // A step answers 1 for success, not the new index, so the index is asked for separately.
        EXPECT_EQ(qzOverlayGetSelectedIndex(o.handle), c.after) << c.selected << (c.forward ? " next" : " previous");
        EXPECT_EQ(qzOverlayGetNumSelected(o.handle), 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(o.manager().annotations[static_cast<std::size_t>(i)]->IsActive(), i == c.after)
                << "only the selection is marked selected, index " << i;
    }

    // Nothing visible: the current selection is the answer.
    qzOverlaySelect(o.handle, nullptr, nullptr, 0, 0, 1);
    // The selection was cleared just before, so the current selection is none: both calls answer
    // -1 here, where a successful step answers 1.
    for (auto* a : o.manager().annotations)
        a->SetVisible(0);
    EXPECT_EQ(qzOverlaySelectNext(o.handle), -1);
    EXPECT_EQ(qzOverlaySelectPrev(o.handle), -1);
}

TEST_F(OverlayManager, ZOrderMovesTheSelectionByStepsAndZeroStepsGoAllTheWay)
{
    struct Case {
        const char* what;
        int selected;
        bool up;
        std::uint16_t steps;
        // Reading a row: "up one" takes box 1 from {0, 1, 2, 3, 4} past box 2, giving {0, 2, 1, 3,
        // 4} with the selection at index 2. Steps beyond an end are cut off: box 3 raised by 3 has
        // one box above it and stops at index 4.
        std::vector<int> order;   // boxes bottom to top afterwards
        int selectedAfter;
    } cases[] = {
        {"up one", 1, true, 1, {0, 2, 1, 3, 4}, 2},
        {"up all the way", 1, true, 0, {0, 2, 3, 4, 1}, 4},
        {"up past the top stops there", 3, true, 3, {0, 1, 2, 4, 3}, 4},
        {"steps beyond the count", 0, true, 60000, {1, 2, 3, 4, 0}, 4},
        {"down two", 3, false, 2, {0, 3, 1, 2, 4}, 1},
        {"down all the way", 3, false, 0, {3, 0, 1, 2, 4}, 0},
        {"down past the bottom", 1, false, 4, {1, 0, 2, 3, 4}, 0},
    };
    for (const Case& c : cases) {
        // A new manager for each row, since the call reorders the stack and the next row counts on
        // starting from 0, 1, 2, 3, 4.
        Overlay o(kImageW, kImageH);
        const auto v = viewOf(view, nullptr, kImageW, kImageH);
        std::vector<TestBox*> boxes;
        // Distinct names, BOX0 to BOX4, let the check below notice a name list that was not
        // reordered together with the annotations.
        for (int i = 0; i < 5; ++i)
            boxes.push_back(o.add(OvRect{10 * i, 10, 10 * i + 20, 30}, v, qzov::kOvRectangle,
                                  ("BOX" + std::to_string(i)).c_str()));
        ASSERT_EQ(qzOverlaySelectByIndex(o.handle, c.selected), 1) << c.what;
        // This rectangle touches none of the boxes, which start at y = 10. The calls are still
        // expected to succeed, so it is the selection that moves and not whatever lies under the
        // rectangle.
        const OvRect any{0, 0, 1, 1};
        EXPECT_EQ(c.up ? qzOverlayZOrderUp(o.handle, &any, c.steps) : qzOverlayZOrderDown(o.handle, &any, c.steps), 1)
            << c.what;
        EXPECT_EQ(order(o.manager(), boxes), c.order) << c.what;
        EXPECT_EQ(qzOverlayGetSelectedIndex(o.handle), c.selectedAfter) << c.what;
        EXPECT_TRUE(boxes[static_cast<std::size_t>(c.selected)]->IsActive()) << c.what;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(o.manager().names[static_cast<std::size_t>(i)], o.manager().annotations[static_cast<std::size_t>(i)]->GetName())
                << c.what << ": the names follow their annotations";
        // Index 4 is the top of five and index 0 the bottom. After "up one" the selection is at 2,
        // so both questions are answered with 0.
        EXPECT_EQ(qzOverlayIsZOrderTop(o.handle), c.selectedAfter == 4 ? 1 : 0) << c.what;
        EXPECT_EQ(qzOverlayIsZOrderBottom(o.handle), c.selectedAfter == 0 ? 1 : 0) << c.what;
    }

    Overlay one(kImageW, kImageH);
    auto* only = one.add(OvRect{10, 10, 30, 30}, viewOf(view, nullptr, kImageW, kImageH));
    // Nothing is selected here either, yet the answer is 1: with a single annotation the order
    // cannot change. The two unselected annotations below get 0 and code 9 for the same call.
    EXPECT_EQ(qzOverlayZOrderUp(one.handle, nullptr, 0), 1) << "one annotation: nothing to do";
    EXPECT_EQ(one.manager().annotations.at(0), only);

    Overlay none(kImageW, kImageH);
    none.add(OvRect{10, 10, 30, 30}, viewOf(view, nullptr, kImageW, kImageH));
    none.add(OvRect{40, 10, 60, 30}, viewOf(view, nullptr, kImageW, kImageH));
    EXPECT_EQ(qzOverlayZOrderUp(none.handle, nullptr, 0), 0);
    EXPECT_EQ(qzOverlayGetLastError(none.handle, nullptr), 9) << "nothing selected";
}

TEST_F(OverlayManager, DrawSkipsAnnotationsWhoseTurnedRectangleMissesTheRepaintArea)
{
    // A box (100, 60)-(140, 80) that does not turn with the image: at a sum
    // of 180 degrees the test rectangle is (60, 40)-(100, 60), inflated by
    // half its line width (2) and the handles (8): (50, 30)-(110, 70).
    struct Case {
        // The view's rotation and the annotation's own orientation are added up, and the sum
        // decides the test rectangle. 90 + 90 turns the box by 180 degrees about its top-left
        // corner (100, 60), so its 40 x 20 pixels reach left and up to (60, 40). 270 + 90 is a
        // full turn and leaves (100, 60)-(140, 80), inflated by 10 to (90, 50)-(150, 90). 90 + 45
        // gives 135, for which nothing is drawn even though the whole image is repainted.
        int rotation;
        std::uint16_t orientation;
        OvRect area;
        bool drawn;
    } cases[] = {
        {90, 90, {55, 35, 65, 45}, true},     // in the turned rectangle only
        {90, 90, {120, 70, 130, 78}, false},  // in the unturned one only
        {0, 0, {120, 70, 130, 78}, true},
        {0, 0, {55, 35, 65, 45}, false},
        {270, 90, {120, 70, 130, 78}, true},  // 360: unturned
        {90, 45, {0, 0, kImageW, kImageH}, false},   // not a multiple of 90
    };
    for (const Case& c : cases) {
        Overlay o(kImageW, kImageH);
        auto v = viewOf(view, nullptr, kImageW, kImageH, c.rotation);
        TestBox* box = o.add(OvRect{100, 60, 140, 80}, v);
        // Keeps the box from turning with the image, which the test rectangles above assume.
        box->SetRotateWithImage(0);
        box->SetOrientation(c.orientation);
        v.working = c.area;
        // The call answers 1 whether or not the box was skipped, so the box's own draw count below
        // is what tells the two apart.
        EXPECT_EQ(qzOverlayDraw(o.handle, &v), 1);
        EXPECT_EQ(box->draws, c.drawn ? 1 : 0) << c.rotation << "+" << c.orientation;
    }
}

TEST_F(OverlayManager, TheSelectedAnnotationsHandlesAreDrawnAroundItAtEachRotation)
{
    // The box (40, 20)-(100, 60) on a 200 x 100 image; its view rectangle
    // and the seven-pixel handles outside it.
    struct Case {
        int rotation;
        // At 90 degrees the corner (40, 20) goes to (80, 40) and (100, 60) goes to (40, 100).
        // Sorted again, that is (40, 40)-(80, 100): the 60 x 40 box stands upright as 40 x 60.
        OvRect inView;
    } cases[] = {
        {0, {40, 20, 100, 60}},
        {90, {40, 40, 80, 100}},   // (x, y) -> (100 - y, x)
    };
    for (const Case& c : cases) {
        const bool turned = c.rotation == 90;
        // A quarter turn swaps the sides of the picture, so the page is 100 x 200 then. The white
        // fill of 200 x 200 covers both shapes.
        Page page(turned ? kImageH : kImageW, turned ? kImageW : kImageH);
        page.dc().fillRect(plat::gdi::RECT{0, 0, 200, 200}, plat::gdi::WHITE_BRUSH);
        Overlay o(kImageW, kImageH);
        const auto v = viewOf(view, &page, kImageW, kImageH, c.rotation);
        o.add(OvRect{40, 20, 100, 60}, v);
        ASSERT_EQ(qzOverlaySelectByIndex(o.handle, 0), 1);
        ASSERT_EQ(qzOverlayDraw(o.handle, &v), 1);

        const OvRect r = c.inView;
        // The middle handles are centred with integer division, which drops the odd half pixel.
        // Unturned, midX is 40 + (60 - 7) / 2 = 66 and midY is 20 + (40 - 7) / 2 = 36.
        const int midX = r.left + (r.width() - 7) / 2, midY = r.top + (r.height() - 7) / 2;
        const struct {
            const char* handle;
            // The right and bottom edges are exclusive, so a handle outside them starts at r.right
            // or r.bottom itself, while one on the left or top starts seven pixels earlier. The
            // unturned top-left handle covers x 33 to 39 and y 13 to 19.
            int x, y;   // the handle's top-left pixel
        } handles[] = {
            {"top-left", r.left - 7, r.top - 7},   {"top-right", r.right, r.top - 7},
            {"bottom-right", r.right, r.bottom},   {"bottom-left", r.left - 7, r.bottom},
            {"top", midX, r.top - 7},              {"right", r.right, midY},
            {"bottom", midX, r.bottom},            {"left", r.left - 7, midY},
        };
        // The first and the last pixel of the seven-pixel square are both sampled, so a handle
        // that is too small or shifted fails at one of them.
        for (const auto& h : handles) {
            EXPECT_EQ(page.dc().pixel(h.x, h.y), 0u) << c.rotation << " " << h.handle;
            EXPECT_EQ(page.dc().pixel(h.x + 6, h.y + 6), 0u) << c.rotation << " " << h.handle;
        }
        EXPECT_EQ(page.dc().pixel(r.left - 8, r.top - 8), 0xFFFFFFu) << c.rotation << ": nothing beyond a handle";
        EXPECT_EQ(page.dc().pixel(r.left + 5, r.top + 5), 0xC0C0C0u) << c.rotation << ": the box itself";
        EXPECT_EQ(page.dc().pixel(r.left, r.top + 5), 0u) << c.rotation << ": the border";

        qzOverlaySelect(o.handle, nullptr, nullptr, 0, 0, 1);
        // The page keeps what was drawn before. Unless it is whitened again, the black handles of
        // the first drawing would still be there and the check below would fail.
        page.dc().fillRect(plat::gdi::RECT{0, 0, 200, 200}, plat::gdi::WHITE_BRUSH);
        ASSERT_EQ(qzOverlayDraw(o.handle, &v), 1);
        EXPECT_EQ(page.dc().pixel(r.left - 7, r.top - 7), 0xFFFFFFu) << c.rotation << ": no handles unselected";
    }
}

TEST_F(OverlayManager, APageWithASelectionIsWrittenAsAPicture)
{
    // Twice the image's size, to match the view's scale of 2 to 1 set below.
    Page page(kImageW * 2, kImageH * 2);
    page.dc().fillRect(plat::gdi::RECT{0, 0, 400, 200}, plat::gdi::WHITE_BRUSH);
    for (int line = 0; line < 8; ++line)   // the page's text, as grey lines
        page.dc().fillRect(plat::gdi::RECT{24, 20 + 20 * line, 360 - 30 * (line % 3), 28 + 20 * line},
                           plat::gdi::GRAY_BRUSH);
    Overlay o(kImageW, kImageH);
    const auto v = viewOf(view, &page, kImageW, kImageH, 0, 2, 1);
    o.add(OvRect{20, 15, 70, 45}, v);
    o.add(OvRect{110, 50, 170, 85}, v);
    ASSERT_EQ(qzOverlaySelectByIndex(o.handle, 1), 1);
    ASSERT_EQ(qzOverlayDraw(o.handle, &v), 1);
    // The box corner (110, 50) lies at (220, 100) on the page. Handles keep their seven pixels at
    // this scale, so this one covers (213, 93) to (219, 99), and (216, 96) is inside it. The page
    // is white there, as the grey lines next to it cover y 80 to 87 and 100 to 107.
    EXPECT_EQ(page.dc().pixel(220 - 4, 100 - 4), 0u) << "the selection's top-left handle at scale 2";

    const std::filesystem::path dir = qantest::screenshotFolder();
    // An existing folder makes this answer false without being an error, so the result is not
    // checked. A real failure throws and fails the test.
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(page.dc().savePng((dir / "overlay-selection.png").string()));
}

TEST_F(OverlayManager, DestroyingTheSelectionKeepsTheListsParallelAndSparesWhatMayNotGo)
{
    // Set before anything is destroyed, so that the message box of the refusal further down gets
    // its answer.
    ui.answerMessageBoxes(plat::IDOK);
    Overlay o(kImageW, kImageH);
    const auto v = viewOf(view, nullptr, kImageW, kImageH);
    o.add(OvRect{10, 10, 30, 30}, v, qzov::kOvRectangle, "A");
    // The corners are given the wrong way round on purpose of the repaint check: the host has to
    // receive (40, 20)-(60, 50) for it.
    o.add(OvRect{60, 50, 40, 20}, v, qzov::kOvRectangle, "B");
    TestBox* kept = o.add(OvRect{70, 10, 90, 30}, v, qzov::kOvRectangle, "C");

    ASSERT_EQ(qzOverlaySelectByIndex(o.handle, 1), 1);
    qzov::QzOvRepaint repaint{};
    EXPECT_EQ(qzOverlayDestroySelected(o.handle, &repaint), 1);
    EXPECT_EQ(qzOverlayGetNumTotal(o.handle), 2);
    // Names are filled up with zeros to eight characters, so "A" is stored as "A0000000". The name
    // list and the image numbers must lose the same entry as the annotations, because the three
    // are matched by index.
    EXPECT_EQ(o.manager().names, (std::vector<std::string>{"A0000000", "C0000000"}));
    EXPECT_EQ(o.manager().imageNumbers.size(), 2u);
    EXPECT_EQ(repaint.oldRect, (OvRect{40, 20, 60, 50})) << "what the host repaints, normalised";
    EXPECT_EQ(qzOverlayGetNumSelected(o.handle), 0);

    kept->SetDeletable(0);
    // With B gone, C has moved down from index 2 to index 1.
    ASSERT_EQ(qzOverlaySelectByIndex(o.handle, 1), 1);
    EXPECT_EQ(qzOverlayDestroySelected(o.handle, &repaint), 0);
    EXPECT_EQ(qzOverlayGetNumTotal(o.handle), 2);
    // A count of one also shows that the successful destroy above brought up no message box.
    ASSERT_EQ(ui.messageBoxes().size(), 1u) << "the user is told why";
    EXPECT_EQ(ui.messageBoxes()[0].text, qzov::ovApp().String(26));
}

TEST_F(OverlayManager, TheNamesUnderThePointFitTheCallersBuffer)
{
    Overlay o(kImageW, kImageH);
    const auto v = viewOf(view, nullptr, kImageW, kImageH);
    o.add(OvRect{10, 10, 30, 30}, v, qzov::kOvRectangle, "LOWER");
    o.add(OvRect{20, 20, 50, 40}, v, qzov::kOvRectangle, "UPPER");
    // (25, 25) lies in both boxes, so the stacking order decides; (12, 12) lies in the lower one
    // alone.
    const auto both = at(v, 25, 25), lower = at(v, 12, 12);
    struct Case {
        const qzov::QzOvDisplayInfo* point;
        bool kind;
        // The size counts the closing zero byte: 9 holds a full eight-character name, 4 leaves
        // room for "UPP", and 1 for the empty text. A cut name still counts as success.
        std::int32_t size;
        const char* expected;
    } cases[] = {
        {&both, false, 9, "UPPER000"},   // the topmost of the two
        {&lower, false, 9, "LOWER000"},
        {&both, false, 4, "UPP"},        // cut to size - 1
        {&both, true, 9, "Box"},
        {&both, true, 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[16];
        // The filler makes an overrun visible: buffer[c.size] must still be 'x' after the call.
        // The sizes go up to 9, so that index stays within the 16 bytes.
        std::memset(buffer, 'x', sizeof buffer);
        const std::int32_t got = c.kind ? qzOverlayInRectGetName(o.handle, c.point, buffer, c.size)
                                        : qzOverlayObjInRectGetName(o.handle, c.point, buffer, c.size);
        EXPECT_EQ(got, 1) << c.expected;
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[c.size], 'x') << c.expected << ": nothing written past the buffer";
    }
    const auto nowhere = at(v, 150, 90);
    char buffer[9] = "unmoved";
    // A miss records code 5 and leaves the caller's buffer as it was, instead of emptying it.
    EXPECT_EQ(qzOverlayObjInRectGetName(o.handle, &nowhere, buffer, 9), 0);
    EXPECT_STREQ(buffer, "unmoved");
    EXPECT_EQ(qzOverlayGetLastError(o.handle, nullptr), 5);
}

TEST_F(OverlayManager, MessagesAndErasingGoToTheAnnotationThatIsMeant)
{
    Overlay o(kImageW, kImageH);
    const auto v = viewOf(view, nullptr, kImageW, kImageH);
    TestBox* left = o.add(OvRect{10, 10, 30, 30}, v);
    TestBox* right = o.add(OvRect{60, 10, 90, 30}, v);
    constexpr std::uint32_t kButtonDown = 0x201, kKeyDown = 0x100, kRightButtonDown = 0x204;
    const auto onLeft = at(v, 15, 15), onRight = at(v, 70, 15), nowhere = at(v, 150, 90);

    // Nothing selected: the annotation under the point hears it.
    EXPECT_EQ(qzOverlayOnMessage(o.handle, &onRight, nullptr, kButtonDown, 0, 7), 1);
    // The last argument serves as a tag that shows which message arrived. For the key message
    // below, the box notes the argument before it, 0x2E.
    EXPECT_EQ(right->heard, (std::vector<std::int32_t>{7}));
    EXPECT_EQ(qzOverlayOnMessage(o.handle, &nowhere, nullptr, kButtonDown, 0, 8), 0);
    // A selection hears everything, wherever the point is.
    ASSERT_EQ(qzOverlaySelectByIndex(o.handle, 0), 1);
    EXPECT_EQ(qzOverlayOnMessage(o.handle, &onRight, nullptr, kKeyDown, 0x2E, 0), 1);
    EXPECT_EQ(left->heard, (std::vector<std::int32_t>{0x2E}));
    EXPECT_EQ(qzOverlayOnMessage(o.handle, &onRight, nullptr, kRightButtonDown, 0, 0), 0) << "not one it handles";
    // A copy of a point on the selected annotation, so the interactive flag alone can be the
    // reason for the refusal.
    auto printing = onLeft;
    printing.interactive = 0;
    EXPECT_EQ(qzOverlayOnMessage(o.handle, &printing, nullptr, kButtonDown, 0, 9), 0) << "a printed view takes none";
    EXPECT_EQ(left->heard.size(), 1u);

    // Erasing: the kind's erase runs and its type is remembered until the next selection.
    qzov::QzOvRepaint repaint{};
    // The left box is still selected while the point is on the right one: erasing goes by the
    // point, whereas messages go to the selection first.
    EXPECT_EQ(qzOverlayErase(o.handle, &onRight, &repaint), 1);
    EXPECT_EQ(qzOverlayGetBeingErasedType(o.handle), qzov::kOvRectangle);
    EXPECT_EQ(repaint.newRect, (OvRect{60, 10, 90, 30})) << "the one under the point, selected or not";
    right->SetDeletable(0);
    qzOverlaySelect(o.handle, nullptr, nullptr, 0, 0, 1);
    EXPECT_EQ(qzOverlayErase(o.handle, &onRight, nullptr), 0);
    EXPECT_EQ(qzOverlayGetLastError(o.handle, nullptr), 26);
    // Selecting the left box by a point is what sets the remembered type back to 0.
    ASSERT_EQ(qzOverlaySelect(o.handle, &onLeft, nullptr, 1, 0, 0), 1);
    EXPECT_EQ(qzOverlayGetBeingErasedType(o.handle), 0);

    right->SetVisible(0);
    EXPECT_EQ(qzOverlayOnMessage(o.handle, &onRight, nullptr, kButtonDown, 0, 1), 1) << "the selection, not the hidden one";
    // With the selection cleared, the point has to find its annotation again, and the hidden box
    // under it does not count.
    qzOverlaySelect(o.handle, nullptr, nullptr, 0, 0, 1);
    EXPECT_EQ(qzOverlayOnMessage(o.handle, &onRight, nullptr, kButtonDown, 0, 1), 0);
}

TEST_F(OverlayManager, EachFailureNamesItsCallInTheErrorText)
{
    Overlay empty(kImageW, kImageH);
    Overlay two(kImageW, kImageH);
    const auto v = viewOf(view, nullptr, kImageW, kImageH);
    two.add(OvRect{10, 10, 30, 30}, v);
    two.add(OvRect{40, 10, 60, 30}, v);
    // A handle that belongs to no manager. There is no record of its own to write to, so these
    // failures are read from record 0.
    const QZOV_HANDLE e = empty.handle, t = two.handle, bad = 0x7FFFFFF0;
    const auto miss = at(v, 150, 90);
    char name[4];
    qzov::OvPoint start{10, 10};

    // Rows with e fail because the manager is empty (7), and rows with t because nothing is
    // selected (9) or the point hits nothing (5). The two name calls with an unusable buffer are
    // found in the library's record with code 8, although their handle t is valid.
    struct Case {
        const char* call;
        std::function<void()> fail;
        QZOV_HANDLE record;   // whose record holds it; 0: the library's
        std::int32_t code;
        int detail;           // 0: no detail text
    } cases[] = {
        {"qzOverlayInitImage", [&] { qzOverlayInitImage(0, kImageH); }, 0, 23, 0},
        {"qzOverlayDeInitImage", [&] { qzOverlayDeInitImage(bad); }, 0, 1, 813},
        {"qzOverlayCreate", [&] { qzOverlayCreate(t, 4, &start, nullptr, nullptr); }, t, 4, 814},
        {"qzOverlayDestroySelected", [&] { qzOverlayDestroySelected(t, nullptr); }, t, 9, 816},
        {"qzOverlayInRectGetName", [&] { qzOverlayInRectGetName(t, &v, name, 0); }, 0, 8, 817},
        {"qzOverlayIsInRect", [&] { qzOverlayIsInRect(t, &miss); }, t, 5, 818},
        {"qzOverlaySelect", [&] { qzOverlaySelect(e, &v, nullptr, 1, 0, 0); }, e, 7, 819},
        {"qzOverlaySelectNext", [&] { qzOverlaySelectNext(e); }, e, 7, 820},
        {"qzOverlaySelectPrev", [&] { qzOverlaySelectPrev(bad); }, 0, 1, 821},
        {"qzOverlayZOrderUp", [&] { qzOverlayZOrderUp(t, nullptr, 1); }, t, 9, 822},
        {"qzOverlayZOrderDown", [&] { qzOverlayZOrderDown(e, nullptr, 1); }, e, 7, 823},
        {"qzOverlayIsZOrderTop", [&] { qzOverlayIsZOrderTop(t); }, t, 9, 824},
        {"qzOverlayIsZOrderBottom", [&] { qzOverlayIsZOrderBottom(e); }, e, 7, 825},
        {"qzOverlayDraw", [&] { qzOverlayDraw(t, nullptr); }, t, 4, 826},
        {"qzOverlayGetNumSelected", [&] { qzOverlayGetNumSelected(bad); }, 0, 1, 827},
        {"qzOverlayGetNumTotal", [&] { qzOverlayGetNumTotal(bad); }, 0, 1, 828},
        {"qzOverlayCanEdit", [&] { qzOverlayCanEdit(t, &miss.working); }, t, 5, 829},
        {"qzOverlayEdit", [&] { qzOverlayEdit(e, &v); }, e, 7, 830},
        {"qzOverlayStopEdit", [&] { qzOverlayStopEdit(t, 1, nullptr); }, t, 10, 831},
        {"qzOverlayGetBeingEditedType", [&] { qzOverlayGetBeingEditedType(bad); }, 0, 1, 832},
        {"qzOverlaySetProperties", [&] { qzOverlaySetProperties(t, &miss, nullptr); }, t, 5, 833},
        {"qzOverlayErase", [&] { qzOverlayErase(t, &miss, nullptr); }, t, 5, 836},
        {"qzOverlayGetBeingErasedType", [&] { qzOverlayGetBeingErasedType(bad); }, 0, 1, 837},
        {"qzOverlayObjInRectGetName", [&] { qzOverlayObjInRectGetName(t, &v, nullptr, 9); }, 0, 8, 874},
        {"qzOverlaySelectByIndex", [&] { qzOverlaySelectByIndex(t, 2); }, t, 33, 875},
        {"qzOverlayCreate", [&] {
             // x = 200 is the first column past the image. The display information is valid here,
             // so the point itself is what gets refused, unlike in the earlier creation without
             // it, which gives code 4.
             const qzov::OvPoint edge{kImageW, 0};
             qzOverlayCreate(t, 4, &edge, &v, nullptr);
         }, t, 36, 0},
    };
    for (const Case& c : cases) {
        c.fail();
        std::uint16_t severity = 0;
        // Reading the code does not clear the record: the error string asked for below must still
        // carry the detail of the same failure.
        EXPECT_EQ(qzOverlayGetLastError(c.record, &severity), c.code) << c.call;
        EXPECT_EQ(severity, qzov::kSeverityError) << c.call;
        const std::string codeText = qzov::ovApp().String(c.code);
        ASSERT_FALSE(codeText.empty()) << c.call << ": every code has its text";
        std::string expected = codeText;
        if (c.detail) {
            const std::string detail = qzov::ovApp().String(c.detail);
            // The quotes around the name matter: without them "qzOverlaySelect" would also be
            // found in a text about qzOverlaySelectNext.
            EXPECT_NE(detail.find(std::string("\"") + c.call + "\""), std::string::npos) << c.detail << ": " << detail;
            // The full text is the code's text, an empty line and the detail. For
            // qzOverlaySelectNext on the empty manager that is string 7 followed by string 820.
            expected += "\r\n\r\n" + detail;
        }
        EXPECT_EQ(qzOverlayGetErrorString(c.record, c.code), expected) << c.call;
    }
    EXPECT_STREQ(qzOverlayGetErrorString(t, 0), "") << "code 0 has no text";

    // Each call clears its record first.
    EXPECT_EQ(qzOverlayGetNumTotal(t), 2);
    EXPECT_EQ(qzOverlayGetLastError(t, nullptr), 0);
}

TEST_F(OverlayManager, AHandleOfAManagerThatIsGoneIsRefused)
{
    const QZOV_HANDLE gone = qzOverlayInitImage(kImageW, kImageH);
    ASSERT_NE(gone, 0u);
    ASSERT_EQ(qzOverlayDeInitImage(gone), 1);

    // Made after the first manager has ended, so that the old handle would reach this one if
    // handles were simply given out again. Its one annotation tells its count apart from the -1 of
    // a refused call.
    Overlay live(kImageW, kImageH);
    live.add(OvRect{10, 10, 30, 30}, viewOf(view, nullptr, kImageW, kImageH));
    ASSERT_EQ(qzOverlayGetNumTotal(live.handle), 1);

    EXPECT_EQ(qzov::CqzOvManager::fromHandle(gone), nullptr);
    EXPECT_EQ(qzOverlayGetNumTotal(gone), -1);
    std::uint16_t severity = 0;
    EXPECT_EQ(qzOverlayGetLastError(0, &severity), 1) << "recorded in the library's record";
    EXPECT_EQ(severity, qzov::kSeverityError);
    EXPECT_EQ(qzOverlayDeInitImage(gone), 0) << "not ended twice";
    // Asking with the stale handle itself also gives code 1, so a caller learns of the failure
    // without knowing about record 0.
    EXPECT_EQ(qzOverlayGetLastError(gone, nullptr), 1);
    EXPECT_EQ(qzOverlayGetNumTotal(live.handle), 1) << "the live manager is untouched";
    EXPECT_EQ(qzOverlayGetLastError(live.handle, nullptr), 0);
}

} // namespace manager_tests
