// designer/areas/application/tests/screen/desktop_session.h — what the
// application area's screen tests share beyond the person at the designer:
// the designer's tree path of the area, the server cache as the desktop
// reads it, and the desktop itself, logged in to the library with the
// password typed into its login and a folder's documents shown.
#pragma once

#include "designer/areas/application/tests/screen/administrator.h"

#include "client/desktop/tests/desktoptest.h"
#include "client/desktop/tests/screen/desktop_person.h"
#include "library/cache/vyxcache.h"
#include "platform/system.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

namespace designertest {

using screentest::kLibrary;
using screentest::waitUntil;

inline const std::vector<std::string> kArea{"Orv Tq5 Corvane Designer", kLibrary, "Library Area - [Administrator]",
                                     "Application Area"};

inline std::vector<std::string> under(std::vector<std::string> path, const std::vector<std::string>& more)
{
    path.insert(path.end(), more.begin(), more.end());
    return path;
}

using desktopscreen::controlName;

// Whether the server cache holds the object as the desktop reads it, in
// the form asked for.
inline bool cached(LONG kind, const char* name, const std::function<bool(const DmObj&)>& holds)
{
    DmObj* object = screentest::newObject(kind);
    const HRESULT hr = vyxcache_clientReadObject(object, kLibrary, plat::computerName().c_str(),
                                                 screentest::session().url().c_str(), kind, name);
    const bool found = hr == S_OK && (!holds || holds(*object));
    vyxdmobj_ObjectAllocFree(&object);
    return found;
}


// Picks the item of that text in a list or combo of the dialog.
inline void choose(plat::Dialog& dialog, int id, const std::string& text)
{
    const int at = dialog.control(id)->findItemText(text);
    ASSERT_GE(at, 0) << text << " not offered in " << id;
    ByHand(dialog).select(id, at);
}


// The desktop on the library group the server wrote, the library opened
// with the password typed into its login, and the folder shown.
class DesktopSession {
public:
    DesktopSession()
    {
        QObject::connect(&login_, &QTimer::timeout, [this] { answerLogin(); });
        login_.start(200);
        EXPECT_EQ(desktop.start(kLibrary), S_OK);
        plat::gui::refreshNow();
        window = plat::gui::widgetOfWindow(desktop.window->handle());
        if (!window)
            return;
        window->resize(1100, 760);
        tree = qobject_cast<QTreeWidget*>(plat::gui::widgetOfControl(desktop.window->handle(), desktoptest::kTree));
        list = qobject_cast<QTreeView*>(plat::gui::widgetOfControl(desktop.window->handle(), desktoptest::kDocList));
    }
    ~DesktopSession() { plat::setWindowView(nullptr); }

    // Opens the library and shows the folder's documents; true when shown.
    bool openFolder(const char* name, int rows)
    {
        if (!tree || !list || !waitUntil([&] { return window->isVisible() && tree->topLevelItemCount() == 1; }))
            return false;
        QTreeWidgetItem* library = screentest::childNamed(tree->topLevelItem(0), kLibrary);
        if (!library)
            return false;
        tree->expandItem(library);
        QTreeWidgetItem* folder = nullptr;
        if (!waitUntil([&] {
                folder = screentest::childNamed(screentest::childNamed(tree->topLevelItem(0), kLibrary), name);
                return folder != nullptr;
            }))
            return false;
        if (!screentest::clickByX(tree->viewport(), tree->visualItemRect(folder).center()))
            return false;
        return waitUntil([&] { return list->model()->rowCount() == rows; });
    }
    int column(const QString& header) const
    {
        for (int c = 0; c < list->model()->columnCount(); ++c)
            if (list->model()->headerData(c, Qt::Horizontal).toString() == header)
                return c;
        return -1;
    }
    std::vector<std::string> headers() const
    {
        std::vector<std::string> out;
        for (int c = 0; c < list->model()->columnCount(); ++c)
            out.push_back(list->model()->headerData(c, Qt::Horizontal).toString().toStdString());
        return out;
    }
    void photograph(QWidget* shown, const std::string& step)
    {
        plat::gui::refreshNow();
        QCoreApplication::processEvents();
        qantest::ScreenCheckOptions options;
        options.framesHoldControls = shown != window;
        qantest::checkWidgetOnScreen(shown, QString(qantest::screenshotFolder()), pictures + step + ".png", options);
    }
    int logins() const { return logins_; }

    desktoptest::Desktop desktop;
    std::string pictures = "views-desktop-";   // how the photographs' files start
    QWidget* window = nullptr;
    QTreeWidget* tree = nullptr;
    QTreeView* list = nullptr;

private:
    void answerLogin()
    {
        QWidget* modal = QApplication::activeModalWidget();
        auto* user = modal ? modal->findChild<QLineEdit*>(controlName(screentest::kLoginUser)) : nullptr;
        auto* password = modal ? modal->findChild<QLineEdit*>(controlName(screentest::kLoginPassword)) : nullptr;
        if (!user || !password || modal == answered_)
            return;
        answered_ = modal;
        ++logins_;
        // The person's clicks and keys, through the X server.
        if (user->text().isEmpty() && screentest::clickByX(user))
            screentest::typeByX(screentest::kAdmin);
        if (screentest::clickByX(password))
            screentest::typeByX(screentest::kPassword);
        screentest::clickByX(modal->findChild<QPushButton*>(controlName(plat::IDOK)));
    }

    QTimer login_;
    QPointer<QWidget> answered_;
    int logins_ = 0;
};

} // namespace designertest
