// designer/wfmap/tests/view/wfmap_view_test.cpp — the lifecycle map and its
// dialogs as people see them, under the offscreen Qt platform: the map of a
// lifecycle painted into a PNG file and checked from the model and from the
// picture (no leg runs through a state box, no two labels collide, the
// drawing fits the room it is given), and the viewer's pages and the route
// dialog saved as pictures with the shared layout check.

#include "designer/core/tests/holdfastlib.h"
#include "designer/wfmap/routedlg.h"
#include "designer/wfmap/tests/wfmaptest.h"
#include "designer/wfmap/wfmapdlg.h"
#include "designer/wfmap/wfmapinternal.h"
#include "platform/gui/qtview.h"
#include "platform/viewservices.h"
#include "tests/support/screen_check.h"
#include "tests/support/x_controls.h"
#include "tests/support/testing.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// The display the dialogs show on, through which the person's clicks come.
const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new qantest::QtOnVirtualDisplay);

using namespace wfmap;
using wfmaptest::MapRecord;

QString shots() { return QString(qantest::screenshotFolder()); }

// The lifecycle of a contract: eight states, a vote with both legs, a way
// back and side exits.
void contractLifecycle(MapRecord& map)
{
    map.state("Draft", 20, 60).state("In review", 200, 60).state("Approved", 420, 0).state("Rejected", 420, 140);
    map.state("Published", 640, 0).state("Withdrawn", 640, 140).state("Archived", 860, 60);
    map.state("Cancelled", 200, 220, 0xC00000);
    map.transition("Draft", "In review", 0x800000, 2);
    map.vote("In review", "Approved", "Rejected");
    map.transition("Approved", "Published", 0x808000, 2);
    map.transition("Rejected", "Draft", 0x000080, 1);
    map.transition("Published", "Archived", 0x606000, 1);
    map.transition("Published", "Withdrawn", 0x800080, 1);
    map.transition("Withdrawn", "Archived", 0x606000, 1);
    map.transition("Draft", "Cancelled", 0x008080, 1);
}

QImage asQImage(const plat::Image& picture)
{
    QImage image(picture.width, picture.height, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            image.setPixel(x, y, picture.pixel(x, y));
    return image;
}

QColor colourOf(DWORD c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
}

TEST(WFMapOnScreen, TheMapOfALifecycleIsCleanAtAGlance)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
    wfmaptest::OwnerWindow owner;
    MapRecord map;
    contractLifecycle(map);
    CVyxWFMapModel model;
    model.owner = owner.handle();
    model.Build(*map.get(), nullptr, false);
    ASSERT_EQ(model.states.size(), 8u);
    ASSERT_EQ(model.legs.size(), 9u);   // the vote gives two legs

    // From the model: no leg through a box, no boxes or labels on top of each other.
    std::vector<MapRect> boxes;
    for (auto& s : model.states) {
        MapRect r;
        ASSERT_TRUE(s->GetRect(&r));
        boxes.push_back(r);
    }
    for (std::size_t l = 0; l < model.legs.size(); ++l)
        for (std::size_t b = 0; b < boxes.size(); ++b)
            EXPECT_FALSE(wfmaptest::legCrossesBox(*model.legs[l], boxes[b]))
                << "leg " << l << " runs through " << model.states[b]->label();
    const std::vector<DrawnBox> drawn = model.drawnBoxes();
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        SIZE text{};
        ASSERT_TRUE(plat::textExtent(owner.handle(), drawn[i].text, &text));
        EXPECT_LE(text.cx, drawn[i].label.width()) << drawn[i].text << " is cut";
        for (std::size_t j = i + 1; j < drawn.size(); ++j) {
            EXPECT_FALSE(drawn[i].box.intersects(drawn[j].box)) << drawn[i].text << " / " << drawn[j].text;
            EXPECT_FALSE(drawn[i].label.intersects(drawn[j].label)) << drawn[i].text << " / " << drawn[j].text;
        }
    }

    // From the picture, drawn at its own size: no pixel of a leg's colour
    // inside a box, and every label drawn.
    const plat::Drawing drawing = drawingOf(model);
    const int width = drawing.right - drawing.left;
    const int height = drawing.bottom - drawing.top;
    const auto picture = plat::renderDrawing(drawing, width, height);
    ASSERT_TRUE(picture.has_value());
    const QImage shot = asQImage(*picture);
    QDir().mkpath(shots());
    ASSERT_TRUE(shot.save(shots() + "/wfmap-lifecycle.png"));
    std::vector<QColor> legColours;
    for (const DrawnLeg& leg : model.drawnLegs())
        legColours.push_back(colourOf(leg.colour));
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        const MapRect inside = boxes[b].inflated(-2, -2);
        int textPixels = 0;
        for (LONG y = inside.top; y < inside.bottom; ++y) {
            for (LONG x = inside.left; x < inside.right; ++x) {
                const QColor c = shot.pixelColor(x - drawing.left, y - drawing.top);
                if (c.lightness() < 128)
                    ++textPixels;
                for (const QColor& leg : legColours)
                    if (near(c, leg) && c != colourOf(model.states[b]->entry.lColor) && c.lightness() > 20)
                        ADD_FAILURE() << "a leg's colour inside " << model.states[b]->label() << " at " << x << ","
                                      << y;
            }
        }
        EXPECT_GT(textPixels, 10) << model.states[b]->label() << " shows no label";
    }

    // Scaled to a smaller room the whole drawing is still shown: the middle
    // of every box shows the box's face.
    const int smallWidth = width / 2;
    const int smallHeight = height / 2;
    const auto small = plat::renderDrawing(drawing, smallWidth, smallHeight);
    ASSERT_TRUE(small.has_value());
    const QImage scaled = asQImage(*small);
    ASSERT_TRUE(scaled.save(shots() + "/wfmap-lifecycle-small.png"));
    const double scale = std::min({1.0, static_cast<double>(smallWidth) / width,
                                   static_cast<double>(smallHeight) / height});
    const double offsetX = (smallWidth - width * scale) / 2.0;
    const double offsetY = (smallHeight - height * scale) / 2.0;
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        // A point of the face beside the label.
        const double x = boxes[b].left + 4;
        const double y = boxes[b].top + 4;
        const QColor face = scaled.pixelColor(static_cast<int>(offsetX + (x - drawing.left) * scale),
                                              static_cast<int>(offsetY + (y - drawing.top) * scale));
        EXPECT_GT(face.lightness(), 200) << model.states[b]->label() << " is not drawn in the smaller room";
    }
}

// Opens one modal dialog through open(); once it is on the screen, check()
// runs, the dialog is checked and saved as file, then closed.
void onScreen(const char* file, UINT templateId, const std::function<void(plat::Dialog&)>& prepare,
              const std::function<void()>& open)
{
    bool checked = false;
    int tries = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
        if (!dialog || dialog->templateId() != templateId || !dialog->isVisible()) {
            if (++tries > 500)
                poll.stop();
            return;
        }
        poll.stop();
        prepare(*dialog);
        EXPECT_GT(qantest::checkWindowOnScreen(*dialog, shots(), file), 3) << file;
        checked = true;
        dialog->endDialog(plat::IDCANCEL);
    });
    poll.start();
    open();
    poll.stop();
    EXPECT_TRUE(checked) << file << " never showed";
}

void selectTab(plat::Dialog& dialog, int tabs, UINT text)
{
    plat::Control* c = dialog.control(tabs);
    EXPECT_TRUE(qantest::chooseTabAt(dialog, tabs, c->findItemText(rscString(text)))) << text;
}

TEST(WFMapOnScreen, TheViewerPagesAndTheRouteDialogLayOutTheirControls)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
    designertest::LibraryList libraries;
    designertest::holdfastLibrary(libraries, "wfmap_screens");
    ClientLib* lib = libraries.at(0);
    MapRecord map;
    contractLifecycle(map);

    // The class map opened for editing: the map page and the other pages.
    CVyxWFMapDlg editor(lib, nullptr, kModeEdit, 1, 1, "Contract");
    auto page = [&](const char* file, UINT tab) {
        onScreen(file, kViewerDialog,
                 [&](plat::Dialog&) {
                     editor.map.model.Build(*map.get(), lib, false);
                     editor.map.UpdateScrollBars();
                     selectTab(editor, 31501, tab);
                 },
                 [&] { editor.doModal(); });
    };
    page("wfmap-viewer-map.png", 31502);

    // The mouse on the map's picture drags a state: pressed on Draft, moved
    // and released; the state's corner goes where the mouse is, in map pixels.
    onScreen("wfmap-viewer-dragged.png", kViewerDialog,
             [&](plat::Dialog&) {
                 editor.map.model.Build(*map.get(), lib, false);
                 editor.map.UpdateScrollBars();
                 selectTab(editor, 31501, 31502);
                 QWidget* picture = plat::gui::widgetOfControl(editor.handle(), kMapControl);
                 ASSERT_NE(picture, nullptr);
                 MapRect draft;
                 ASSERT_TRUE(editor.map.model.states[0]->GetRect(&draft));
                 const MapPoint grab = editor.map.toPicture({draft.left + 5, draft.top + 5});
                 const MapPoint drop = editor.map.toPicture({draft.left + 5, draft.top + 105});
                 // Dragged by the mouse through the X server.
                 ASSERT_TRUE(qantest::dragByX(picture, QPoint(grab.x, grab.y), QPoint(drop.x, drop.y)));
                 MapRect moved;
                 ASSERT_TRUE(editor.map.model.states[0]->GetRect(&moved));
                 EXPECT_NEAR(moved.top, draft.top + 105, 3);
                 EXPECT_NEAR(moved.left, draft.left + 5, 3);
                 EXPECT_EQ(editor.map.model.draggedState, -1);
             },
             [&] { editor.doModal(); });
    page("wfmap-viewer-general.png", 31501);
    page("wfmap-viewer-options.png", 31505);
    page("wfmap-viewer-authors.png", 31506);

    // A document's history: its events, newest first.
    DocId doc{};
    doc.lLibType = vyxLibTypeHoldfastMgr;
    vyxutil_utlSafeStrcpy(doc.achDisplay2, sizeof doc.achDisplay2, "Contract");
    vyxutil_utlSafeStrcpy(doc.id.holdfast.achItemId, sizeof doc.id.holdfast.achItemId, "A1001");
    // The file lies in a folder of this run's own: the machine's temporary
    // folder is shared by every run on it, and another run writing the same
    // document's history there would add its events to these.
    const std::string folder = qantest::freshFolder("history").string();
    char history[261] = {};
    ASSERT_EQ(vyxdochistory_initializeFile(history, folder.c_str(), &doc, "alice"), S_OK);
    struct Step {
        LONG command;
        const char* from;
        const char* to;
        const char* version;
    } steps[] = {{40, "Draft", "In review", "1"}, {40, "In review", "Approved", "1"}, {28, "", "", "2"},
                 {40, "Approved", "Published", "2"}};
    for (const Step& s : steps) {
        DocHistoryEvent e{};
        e.lCmdId = s.command;
        e.lTime = 1700000000;
        vyxutil_utlSafeStrcpy(e.achUser, sizeof e.achUser, "alice");
        vyxutil_utlSafeStrcpy(e.achGroup, sizeof e.achGroup, "Legal");
        vyxutil_utlSafeStrcpy(e.achRoleName, sizeof e.achRoleName, "Checker");
        vyxutil_utlSafeStrcpy(e.achDocVersion, sizeof e.achDocVersion, s.version);
        if (s.command == 40) {
            vyxutil_utlSafeStrcpy(e.fields.transition.achSourceState, 65, s.from);
            vyxutil_utlSafeStrcpy(e.fields.transition.achDestinationState, 65, s.to);
        } else {
            vyxutil_utlSafeStrcpy(e.fields.achPrintCfg, 65, "Contract print");
        }
        ASSERT_EQ(vyxdochistory_writeEvent(&e, history), S_OK);
    }
    struct Remove {
        const char* path;
        ~Remove() { std::remove(path); }
    } removeHistory{history};
    // Without a library: the document is not in this one, and the history
    // comes from the file written above.
    CVyxWFMapDlg viewer(nullptr, &doc, kModeView, 0, 1, "Contract");
    onScreen("wfmap-viewer-history.png", kViewerDialog,
             [&](plat::Dialog&) {
                 viewer.takeHistoryFile(history);
                 viewer.readEvents();
                 viewer.rebuildTabs();
                 EXPECT_EQ(viewer.control(31600)->itemCount(), 4);
                 EXPECT_EQ(viewer.control(31600)->itemText(0, 3), "Approved --> Published");
                 selectTab(viewer, 31501, 31503);
             },
             [&] { viewer.doModal(); });
    onScreen("wfmap-viewer-versions.png", kViewerDialog, [&](plat::Dialog&) { selectTab(viewer, 31501, 31504); },
             [&] { viewer.doModal(); });

    // The route dialog: a vote's general, lines and participants pages.
    wfmaptest::OwnerWindow owner;
    CVyxWFMapModel model;
    model.owner = owner.handle();
    model.Build(*map.get(), nullptr, false);
    model.states[1]->roles = {"Checker", "Lawyer", "Contract manager"};
    const CVyxWFMapDlg host(nullptr, nullptr, kModeEdit, 1, 1, "Contract");
    for (const auto& [file, tab] : {std::pair{"wfmap-route-general.png", 0}, {"wfmap-route-lines.png", 1},
                                    {"wfmap-route-participants.png", 2}}) {
        onScreen(file, kRouteDialog,
                 [&, tab = tab](plat::Dialog& d) {
                     EXPECT_TRUE(qantest::chooseTabAt(d, 31643, tab));
                 },
                 [&] { runRouteDialog(model, host, 1, -1, -1, kModeEdit, 1); });
    }
    // Users chosen by a property: the further radios and combos.
    onScreen("wfmap-route-users.png", kRouteDialog,
             [&](plat::Dialog& d) {
                 EXPECT_TRUE(qantest::chooseTabAt(d, 31643, 2));
                 EXPECT_TRUE(qantest::clickControl(d, 31731));
                 EXPECT_TRUE(qantest::clickControl(d, 31741));
             },
             [&] { runRouteDialog(model, host, 1, -1, -1, kModeEdit, 1); });
}

// Save says in the status bar that it saved and when: the dialog stays
// open after a save, and nothing else showed that the press had done it.
TEST(WFMapOnScreen, SaveSaysInTheStatusBarThatItSaved)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
    designertest::LibraryList libraries;
    designertest::holdfastLibrary(libraries, "wfmap_saved");
    ClientLib* lib = libraries.at(0);
    MapRecord map;
    contractLifecycle(map);
    // A new map: the library holds none of the class yet.
    CVyxWFMapDlg editor(lib, nullptr, kModeNew, 1, 1, "Contract");
    QString before, after;
    onScreen("wfmap-viewer-saved.png", kViewerDialog,
             [&](plat::Dialog&) {
                 editor.map.model.Build(*map.get(), lib, false);
                 auto* status = qobject_cast<QLabel*>(plat::gui::widgetOfControl(editor.handle(), 31502));
                 ASSERT_NE(status, nullptr);
                 before = status->text();
                 ASSERT_TRUE(qantest::clickControl(editor, 31504));
                 qantest::waitFor([&] {
                     plat::gui::refreshNow();
                     return status->text().startsWith("Saved at");
                 }, 10);
                 after = status->text();
             },
             [&] { editor.doModal(); });
    EXPECT_EQ(editor.savedCommand, vyxDmCfgCmdAdd);
    EXPECT_EQ(editor.savedResult, S_OK);
    EXPECT_EQ(before, "") << "nothing saved yet";
    EXPECT_TRUE(after.startsWith("Saved at ")) << after.toStdString();
    // What the library holds: a map of the class.
    MapRecord stored;
    EXPECT_EQ(vyxcfgutil_cfgRead(stored.object(), lib, 0), S_OK);
}

} // namespace
