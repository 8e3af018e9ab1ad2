// tests/support/screen_check.h — a window as people see it, for test
// programs that link the Qt view (QanPlatformGui, Qt6::Widgets): the window's
// picture saved as a PNG file and checked to be drawn, the whole window on a
// screen of 1280×1024 with every button in view, and its visible controls
// checked to lie inside it (or inside the page they scroll on), apart from
// each other, tall enough for a line and with their texts and pictures
// fitting.
#pragma once

#include "platform/gui/qtview.h"
#include "platform/window.h"
#include "tests/support/testing.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qantest {

// The smallest screen the suite's windows are made for: each fits it whole.
inline constexpr int kScreenWidth = 1280;
inline constexpr int kScreenHeight = 1024;

struct ScreenCheckOptions {
    // A group box frames the fields drawn inside it: forms built of framed
    // groups let frames hold other controls; everywhere else a frame is a
    // control like any other.
    bool framesHoldControls = false;
};

// A visible control with the name the messages give it.
struct ShownControl {
    std::string name;
    QWidget* widget = nullptr;
};

namespace screencheck {

// The room a control's one-line texts have: the frame of a group box and
// the bevel of a push button take their share of the width.
inline int roomForText(QWidget* w)
{
    if (qobject_cast<QGroupBox*>(w))
        return w->width() - 16;
    if (qobject_cast<QAbstractButton*>(w))
        return w->width() - 8;
    return w->width();
}

// The text as drawn: a single '&' marks the mnemonic and takes no room.
inline QString drawnText(QString text)
{
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove('&').replace('\x01', '&');
}

inline void checkText(QWidget* w, const std::string& name, const std::string& file)
{
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->pixmap().isNull()) {
        const QSize picture = label->pixmap().deviceIndependentSize().toSize();
        EXPECT_TRUE(picture.width() <= w->width() && picture.height() <= w->height())
            << file << ": the picture of " << name << " is clipped";
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->property("elidesText").toBool()) {
            // It draws what fits and ends it with an ellipsis, the whole text as its tip.
            EXPECT_GE(w->height(), QFontMetrics(w->font()).height()) << file << ": " << name << " is lower than its text";
            return;
        }
        if (label->wordWrap()) {
            // A wrapped label needs the height of its lines at its width.
            if (!label->text().isEmpty()) {
                EXPECT_LE(label->heightForWidth(w->width()), w->height())
                    << file << ": " << name << " \"" << label->text().toStdString() << "\" is cut at its foot";
            }
        } else {
            text = drawnText(label->text());
        }
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        text = drawnText(box->title());
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        // The style's own measure: the mark, its spacing and the text.
        EXPECT_LE(w->sizeHint().width(), w->width())
            << file << ": " << name << " \"" << qobject_cast<QAbstractButton*>(w)->text().toStdString()
            << "\" is cut";
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        text = drawnText(button->text());
    }
    if (text.isEmpty())
        return;
    const QFontMetrics metrics(w->font());
    const int room = roomForText(w);
    for (const QString& line : text.split('\n')) {
        EXPECT_LE(metrics.horizontalAdvance(line), room)
            << file << ": " << name << " \"" << line.toStdString() << "\" is cut";
    }
    EXPECT_GE(w->height(), metrics.height()) << file << ": " << name << " is lower than its text";
}

// The page that scrolls the control inside the window; null for a control
// that lies on the window itself.
inline QWidget* pageOf(QWidget* w, QWidget* shown)
{
    for (QWidget* p = w->parentWidget(); p && p != shown; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p))
            return area->widget();
    return nullptr;
}

// The part of the widget that shows: cut by every widget it lies in.
inline QRect shownPart(QWidget* w, QWidget* shown)
{
    QRect r(w->mapTo(shown, QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p && p != shown; p = p->parentWidget())
        r &= QRect(p->mapTo(shown, QPoint(0, 0)), p->size());
    return r & shown->rect();
}

inline bool isPressButton(QWidget* w)
{
    return qobject_cast<QAbstractButton*>(w) && !qobject_cast<QCheckBox*>(w) && !qobject_cast<QRadioButton*>(w);
}

// The whole window, its frame included, fits the smallest screen, and on a
// screen of that size lies on it.
inline void checkFitsScreen(QWidget* shown, const std::string& file)
{
    const QRect frame = shown->isWindow() ? shown->frameGeometry() : QRect(QPoint(0, 0), shown->size());
    EXPECT_LE(frame.width(), kScreenWidth) << file << ": the window is " << frame.width() << " pixels wide";
    EXPECT_LE(frame.height(), kScreenHeight) << file << ": the window is " << frame.height() << " pixels high";
    // Where it lies counts on a real display (Qt's offscreen platform draws
    // made-up frames around windows put at the corner).
    const QScreen* screen = shown->isWindow() && shown->isVisible() ? shown->screen() : nullptr;
    if (screen && QGuiApplication::platformName() == QLatin1String("xcb") &&
        screen->geometry().size() == QSize(kScreenWidth, kScreenHeight)) {
        EXPECT_TRUE(screen->geometry().contains(frame))
            << file << ": the window (" << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height() << ") leaves the screen";
    }
}

} // namespace screencheck

// Every column of the list shows whole, side by side, without scrolling it
// sideways; the number of columns.
inline int checkColumnsShownWhole(QTreeView* list, const std::string& file)
{
    QCoreApplication::processEvents();
    const QHeaderView* header = list->header();
    const int room = list->viewport()->width();
    for (int k = 0; k < header->count(); ++k) {
        if (header->isSectionHidden(k))
            continue;
        const int left = header->sectionPosition(k);
        const int given = header->sectionSize(k);
        EXPECT_LE(left + given, room) << file << ": column " << k << " \""
                                      << list->model()->headerData(k, Qt::Horizontal).toString().toStdString()
                                      << "\" ends at " << left + given << " of " << room << " pixels";
        EXPECT_GT(given, 0) << file << ": column " << k << " has no width";
    }
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << file << ": the list scrolls sideways";
    return header->count();
}

// Every heading and every cell of the list's rows shows its whole text at
// the list's font, and the rows show without scrolling the list either way;
// the number of rows.
inline int checkListTextsShown(QTreeView* list, const std::string& file)
{
    QCoreApplication::processEvents();
    const QHeaderView* header = list->header();
    const QAbstractItemModel* model = list->model();
    for (int k = 0; k < header->count(); ++k) {
        if (header->isSectionHidden(k))
            continue;
        const QString heading = model->headerData(k, Qt::Horizontal).toString();
        // The header's own measure: its margins and any sort mark.
        const int needed = header->sectionSizeHint(k);
        EXPECT_LE(needed, header->sectionSize(k)) << file << ": the heading \"" << heading.toStdString()
                                                  << "\" is cut (" << needed << " of " << header->sectionSize(k)
                                                  << " pixels)";
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex cell = model->index(row, k);
            // The view's own measure of the cell: its text, margins and picture.
            const int wanted = list->sizeHintForIndex(cell).width();
            const int room = list->visualRect(cell).width();
            EXPECT_LE(wanted, room) << file << ": row " << row << " \"" << cell.data().toString().toStdString()
                                    << "\" is cut (" << wanted << " of " << room << " pixels)";
        }
    }
    EXPECT_FALSE(list->verticalScrollBar()->isVisible())
        << file << ": " << model->rowCount() << " rows scroll in a list of " << list->viewport()->height() << " pixels";
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << file << ": the list scrolls sideways";
    return model->rowCount();
}

// Saves the window's picture as folder/file and checks it and the given
// controls; the number of controls checked.
inline int checkControlsOnScreen(QWidget* shown, const std::vector<ShownControl>& controls, const QString& folder,
                                 const std::string& file, ScreenCheckOptions options = {})
{
    QCoreApplication::processEvents();
    const QImage shot = shown->grab().toImage();
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + "/" + QString::fromStdString(file))) << file;
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 8u) << file << ": the window was drawn";

    screencheck::checkFitsScreen(shown, file);
    struct Box {
        const ShownControl* control;
        QWidget* page;   // the scrolling page it lies on, or null
        QRect rect;      // on that page, or in the window
    };
    std::vector<Box> boxes;
    for (const ShownControl& c : controls) {
        // A control on a scrolling page lies on the page; the window shows
        // the part of the page that it scrolls to.
        QWidget* page = screencheck::pageOf(c.widget, shown);
        QWidget* on = page ? page : shown;
        const QRect r(c.widget->mapTo(on, QPoint(0, 0)), c.widget->size());
        EXPECT_TRUE(on->rect().contains(r)) << file << ": " << c.name << " leaves the " << (page ? "page" : "window");
        EXPECT_GT(r.width(), 0) << file << ": " << c.name << " has no width";
        if (screencheck::isPressButton(c.widget)) {
            EXPECT_EQ(screencheck::shownPart(c.widget, shown), QRect(c.widget->mapTo(shown, QPoint(0, 0)), c.widget->size()))
                << file << ": the button " << c.name << " is not wholly in view";
        }
        const bool frame = options.framesHoldControls && qobject_cast<QGroupBox*>(c.widget);
        for (const Box& other : boxes) {
            if (other.page != page || frame || (options.framesHoldControls && qobject_cast<QGroupBox*>(other.control->widget)))
                continue;
            EXPECT_FALSE(r.intersects(other.rect)) << file << ": " << other.control->name << " and " << c.name << " overlap";
        }
        boxes.push_back({&c, page, r});
        screencheck::checkText(c.widget, c.name, file);
    }
    return static_cast<int>(boxes.size());
}

// The same for a window of the window model: the controls it has and shows.
inline int checkWindowOnScreen(plat::Window& window, const QString& folder, const std::string& file,
                               ScreenCheckOptions options = {})
{
    QCoreApplication::processEvents();
    plat::gui::refreshNow();
    QWidget* shown = plat::gui::widgetOfWindow(window.handle());
    EXPECT_NE(shown, nullptr) << file << ": the window has no widget";
    if (!shown)
        return 0;
    std::vector<ShownControl> controls;
    for (int i = 0; i < window.controlCount(); ++i) {
        const plat::Control& c = window.controlAt(i);
        QWidget* w = plat::gui::widgetOfControl(window.handle(), c.id());
        if (w && c.isVisible() && w->isVisible())
            controls.push_back({"control " + std::to_string(c.id()), w});
    }
    return checkControlsOnScreen(shown, controls, folder, file, options);
}

// Runs a modal window of the template through open(); once it shows it is
// checked as checkWindowOnScreen does, saved as the file and ended.
inline void checkModalOnScreen(const QString& folder, const std::string& file, UINT templateId,
                               const std::function<void()>& open)
{
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
        ASSERT_NE(dialog, nullptr) << file;
        EXPECT_EQ(dialog->templateId(), templateId) << file;
        EXPECT_GT(checkWindowOnScreen(*dialog, folder, file), 1) << file;
        checked = true;
        dialog->endDialog(plat::IDCANCEL);
    });
    open();
    EXPECT_TRUE(checked) << file << " never showed";
}

// The same for a widget whose controls carry the Qt view's "control-" names,
// fields a form adds of its own included.
inline int checkWidgetOnScreen(QWidget* shown, const QString& folder, const std::string& file,
                               ScreenCheckOptions options = {})
{
    // The controls of a window shown inside one of its controls (an in-place
    // control) are that window's own, checked with it.
    const auto ownControl = [shown](QWidget* w) {
        for (QWidget* p = w->parentWidget(); p && p != shown; p = p->parentWidget())
            if (qobject_cast<QDialog*>(p))
                return false;
        return true;
    };
    std::vector<ShownControl> controls;
    for (QWidget* w : shown->findChildren<QWidget*>()) {
        if (w->objectName().startsWith("control-") && w->isVisibleTo(shown) && ownControl(w))
            controls.push_back({w->objectName().toStdString(), w});
    }
    EXPECT_FALSE(controls.empty()) << file << ": no control shown";
    return checkControlsOnScreen(shown, controls, folder, file, options);
}

} // namespace qantest
