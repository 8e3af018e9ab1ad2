// viewer/overlays/tests/ovkinds_screen_test.cpp — the annotations as people
// see them (Qt view, offscreen platform): one of each kind drawn onto a page
// image saved as a PNG, every mark inside its annotation's rectangle, a
// text's caret shown over the view, and a note's popup taking Qt's key
// events into its edit.

#include "viewer/overlays/tests/overlay_fixture.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovlines.h"
#include "viewer/overlays/ovnote.h"
#include "viewer/overlays/ovpen.h"
#include "viewer/overlays/ovstamp.h"
#include "viewer/overlays/ovtext.h"

#include "platform/viewservices.h"

#include "tests/support/screen_check.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ovkinds_screen_tests {

using namespace ovtest;
using namespace qzov;

constexpr int kPageW = 480;
constexpr int kPageH = 320;
constexpr COLORREF kWhite = 0xFFFFFF;

// Moves each edge outwards by the given number of pixels, so width and height grow by twice that.
OvRect grown(const OvRect& r, int by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

TEST(OverlayKindsOnScreen, EachKindDrawsInsideItsRectangleTheCaretShowsAndANotePopupTakesKeys)
{
    // Declared first and so destroyed last: the view, the page and the overlay below are gone
    // before the Qt scope ends.
    QtViewScope qt;
    ASSERT_TRUE(qt.usable);
    ASSERT_TRUE(ovApp().LoadResources("ENU"));
    View view;
    Page page(kPageW, kPageH);
    page.dc().fillRect(plat::gdi::RECT{0, 0, kPageW, kPageH}, plat::gdi::WHITE_BRUSH);
    Overlay overlay(kPageW, kPageH);
    const QzOvDisplayInfo info = viewOf(view, &page, kPageW, kPageH);
    // Changed on the default before any annotation is made, so that new texts start with it. The
    // caret's height of 24 further down depends on this.
    if (CqzOvBase* d = ovApp().FindDefault(kOvText))
        d->font->height = 24, d->font->width = 0;

    // The rectangles as listed do not overlap, so marks can be told apart. The text starts with no
    // width and the stamp with neither width nor height; both have to grow to fit what they show.
    struct Kind {
        std::uint16_t type;
        OvRect rect;
    } kinds[] = {
        {kOvLine, {20, 20, 120, 60}},      {kOvArrow, {140, 20, 240, 60}},   {kOvRectangle, {260, 20, 340, 80}},
        {kOvEllipse, {360, 20, 460, 80}},  {kOvHighlight, {20, 100, 120, 140}}, {kOvPen, {140, 100, 240, 160}},
        {kOvHyperlink, {360, 100, 460, 160}}, {kOvText, {260, 100, 260, 124}}, {kOvNote, {20, 180, 220, 280}},
        {kOvStamp, {260, 200, 260, 200}},
    };
    std::vector<CqzOvBase*> made;
    for (const Kind& k : kinds) {
        CqzOvBase* a = ovApp().MakeAnnotation(&overlay.manager(), k.type, 0, nullptr);
        ASSERT_TRUE(a) << k.type;
        a->SetDisplayInfo(info);
        a->objectRect = k.rect;
        a->display.working = k.rect;
        const OvRect& r = k.rect;
        // What a drag would have supplied is filled in by hand for the kinds that need more than a
        // rectangle. The others pass through this chain unchanged.
        if (auto* line = dynamic_cast<CqzOvObjLine*>(a)) {
            line->start = {r.left, r.top};
            line->end = {r.right, r.bottom};
        } else if (auto* arrow = dynamic_cast<CqzOvObjArrow*>(a)) {
            arrow->start = {r.left, r.bottom};
            arrow->tip = {r.right, r.top};
        } else if (auto* pen = dynamic_cast<CqzOvObjPen*>(a)) {
            pen->strokes.push_back(std::make_unique<CStroke>());
            // A zigzag that touches the top and bottom edges: for the pen's rectangle the points
            // are 140,100 then 190,160 then 240,100.
            pen->strokes.back()->points = {{r.left, r.top}, {r.left + 50, r.bottom}, {r.right, r.top}};
            pen->strokes.back()->ComputeBounds();
        } else if (auto* text = dynamic_cast<CqzOvObjText*>(a)) {
            text->m_oText = {CTextLineInfo{"Typed", r}, CTextLineInfo{"rows", r}};
        } else if (auto* note = dynamic_cast<CqzOvObjNote*>(a)) {
            note->m_oText = {CNoteLineInfo{"A sticky note", r}, CNoteLineInfo{"of two rows", r}};
        } else if (auto* stamp = dynamic_cast<CqzOvObjStamp*>(a)) {
            stamp->font->height = -36;
            stamp->font->width = 0;
            stamp->SetText("PAID");
        }
        ASSERT_EQ(a->TrackCreate(0, 1, nullptr), 1) << k.type;
        overlay.manager().append(a);
        made.push_back(a);
    }
    for (CqzOvBase* a : made)
        a->Draw();
    const QString folder = QString(qantest::screenshotFolder());
    QDir().mkpath(folder);
    // Saved before the pixels are checked, so the picture is there to look at when a check below
    // fails.
    ASSERT_TRUE(page.dc().savePng((folder + "/overlay-kinds.png").toStdString()));

    // Each kind left marks, and every mark lies inside the rectangle of the
    // kind that made it (a pen's width of room around it).
    for (CqzOvBase* a : made) {
        // Normalized, because the loops need left below right and top below bottom. For the text
        // and the stamp this also shows that the rectangle grew, since an empty one would give no
        // pixels to count.
        const OvRect r = a->objectRect.normalized();
        int marks = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                marks += page.dc().pixel(x, y) != kWhite;
        EXPECT_GT(marks, 0) << a->GetRuntimeClass()->name;
    }
    for (int y = 0; y < kPageH; ++y)
        for (int x = 0; x < kPageW; ++x) {
            if (page.dc().pixel(x, y) == kWhite)
                continue;
            bool inside = false;
            // Lines straddle the edge of the rectangle, so half the line width and two more pixels
            // are allowed: a width of 1 gives 2 pixels of room, a width of 6 gives 5.
            for (const CqzOvBase* a : made)
                inside = inside || grown(a->objectRect.normalized(), a->lineWidth / 2 + 2).contains({x, y});
            // An ASSERT and not an EXPECT, so that a kind drawn in the wrong place reports one
            // pixel and not thousands.
            ASSERT_TRUE(inside) << "a mark at " << x << ", " << y << " outside every annotation";
        }

    // A new text shows the window model's caret as a bar over the view, after what was typed.
    const OvPoint textAt{300, 200};
    QzOvRepaint typed{};
    ASSERT_EQ(qzOverlayCreate(overlay.handle, kOvText, &textAt, &info, &typed), 1);
    // Typing reaches the text as one message per character, sent through the overlay's handle and
    // not through Qt.
    for (char c : std::string("Hi"))
        qzOverlayOnMessage(overlay.handle, &info, &typed, 0x102, static_cast<unsigned char>(c), 0);
    // Lets Qt handle what the typing queued before the view is searched for the caret's widget.
    QCoreApplication::processEvents();
    QWidget* viewWidget = plat::gui::widgetOfWindow(view.handle());
    ASSERT_NE(viewWidget, nullptr);
    auto* bar = viewWidget->findChild<QWidget*>(QStringLiteral("caret"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->x(), plat::caretState().x);
    // The text was started at x = 300, so a bar further right has moved along with the two
    // characters.
    EXPECT_GT(bar->x(), 300);
    EXPECT_EQ(bar->height(), 24);
    ASSERT_EQ(qzOverlayStopEdit(overlay.handle, 1, &typed), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(viewWidget->findChild<QWidget*>(QStringLiteral("caret")), nullptr) << "the caret went with the edit";

    // A new note opens its popup over itself; Qt's keys go into its edit.
    const OvPoint at{260, 180};
    QzOvRepaint repaint{};
    ASSERT_EQ(qzOverlayCreate(overlay.handle, kOvNote, &at, &info, &repaint), 1);
    // While a note is being edited the manager points to it, which is how the test gets at the
    // object that qzOverlayCreate made.
    auto* note = dynamic_cast<CqzOvObjNote*>(overlay.manager().editing);
    ASSERT_TRUE(note && note->popup.exists());
    plat::gui::refreshNow();
    QWidget* edit = plat::gui::widgetOfControl(note->popup.handle(), COvNoteEditWnd::kEditId);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // Qt's codes for letters are those of the capitals, so 'i' goes out as the code of 'I' while
    // the event's text keeps the small letter. Return has a code far from that of '\r' and must be
    // mapped by name.
    for (const QChar c : QStringLiteral("Hi, a note\rtyped here")) {
        const int code = c == '\r' ? int(Qt::Key_Return) : c == ' ' ? int(Qt::Key_Space)
                         : c == ',' ? int(Qt::Key_Comma) : int(c.toUpper().unicode());
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
    QCoreApplication::processEvents();
    // Read from the popup while the edit is still open; the Return has split the input into two
    // lines. The note's own rows are checked after the edit has stopped.
    EXPECT_EQ(note->popup.EditLines(), (std::vector<std::string>{"Hi, a note", "typed here"}));
    // The picture has to be taken before qzOverlayStopEdit ends the edit that the popup belongs
    // to.
    EXPECT_GT(qantest::checkWindowOnScreen(note->popup, folder, "note-popup.png"), 0);
    ASSERT_EQ(qzOverlayStopEdit(overlay.handle, 1, &repaint), 1);
    ASSERT_EQ(note->m_oText.size(), 2u);
    EXPECT_EQ(note->m_oText[0].text, "Hi, a note");
    EXPECT_EQ(note->m_oText[1].text, "typed here");
}

} // namespace ovkinds_screen_tests
