// client/desktop/tests/screen/library_screen_test.cpp — the desktop as a
// person uses it, on a virtual X display: the program's qanserver serves the
// library "Default" it made on its first start, here given a folder of three
// drawings and listed in a library group of the test's own; the desktop
// lists the library, the person opens it and types the password into the
// client commands' login, opens the folder and sees its documents. The
// window is saved as a PNG and its layout checked.

#include "client/desktop/tests/desktoptest.h"
#include "client/desktop/tests/screen/screen_session.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/records/repocfgrecords.h"
#include "library/libmg.h"
#include "platform/gui/qtview.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/childprocess.h"
#include "tests/support/screen_check.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace desktoptest;

using screentest::kAdmin;
using screentest::kLibrary;
using screentest::kPassword;
using screentest::waitUntil;
constexpr const char* kGroup = "Screen";
constexpr const char* kFolderName = "Pump Station";
const std::vector<std::string> kDocuments{"pump-layout.dwg", "impeller.dwg", "test-report.pdf"};
using screentest::childNamed;
using screentest::kLoginPassword;
using screentest::kLoginUser;

// The drawings in the library qanserver made: an item type of their own,
// with the file name attribute the server defined; the item ids.
std::vector<std::string> addDrawings()
{
    hf::Connection repository;
    repository.connect(kLibrary, kAdmin, kPassword);
    auto definitions = repository.definitions();
    hf::ItemTypeDef drawing;
    drawing.name = "Drawing";
    drawing.classification = 2;
    drawing.attributes = {{"FileName"}};
    definitions.addItemType(drawing);
    std::vector<std::string> ids;
    for (const std::string& name : kDocuments) {
        auto document = repository.createItem("Drawing", hf::kSemanticDocument);
        document->setAttribute("FileName", hf::Value::text(name));
        document->add();
        ids.push_back(document->pid().itemId);
    }
    return ids;
}

// Files the documents in a new folder below the root, through the library
// service as the designer would.
void fileDocuments(const std::string& url, const std::vector<std::string>& itemIds)
{
    screentest::AdminLogin admin(url);
    ASSERT_NE(admin.driver(), nullptr);
    const FolderId created = screentest::makeFolder(admin.driver(), kFolderName);
    ASSERT_NE(created.achLocalId[0], '\0') << "the folder has its id";
    for (const std::string& itemId : itemIds)
        screentest::fileItem(admin.driver(), created, itemId);
}

// The test's library group in the server cache, listing the library at the
// server's address; the library's settings are the ones qanserver wrote.
void writeLibraryGroup(const std::string& url)
{
    utlVyxList list{};
    vyxdmobj_ClientLibListCreate(&list, 0);
    Record lib = screentest::libraryRecord(url, false);
    ASSERT_EQ(vyxdmobj_ClientLibListAddLib(&list, lib.get()), S_OK);
    ASSERT_EQ(vyxcache_serverWriteLibList(kGroup, &list, &kEveryRead, 0), S_OK);
    vyxdmobj_ClientLibListFree(&list);
}

} // namespace

TEST(DesktopOnScreen, LoggedInToALibraryOfQanserverItShowsAFoldersDocuments)
{
    if (!screentest::session().unavailable().empty())
        GTEST_SKIP() << screentest::session().unavailable();
    ASSERT_EQ(screentest::session().failure(), "");
    const std::string url = screentest::session().url();
    const std::vector<std::string> itemIds = addDrawings();
    ASSERT_EQ(itemIds.size(), kDocuments.size());
    screentest::registerDesktopServers();
    fileDocuments(url, itemIds);
    writeLibraryGroup(url);

    ASSERT_TRUE(plat::gui::useQtView());
    std::vector<std::string> unexpected;
    {
        // The person answers the login as it comes: the password typed, OK
        // pressed. Any other dialog is a failure, noted and closed.
        int logins = 0;
        QPointer<QWidget> answered;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            auto* user = modal->findChild<QLineEdit*>(QStringLiteral("control-%1").arg(kLoginUser));
            auto* password = modal->findChild<QLineEdit*>(QStringLiteral("control-%1").arg(kLoginPassword));
            auto* ok = modal->findChild<QPushButton*>(QStringLiteral("control-%1").arg(plat::IDOK));
            if (user && password && ok) {
                if (answered == modal)
                    return;   // answered, and the login runs
                answered = modal;
                ++logins;
                if (user->text().isEmpty() && screentest::clickByX(user))
                    screentest::typeByX(kAdmin);
                if (screentest::clickByX(password))
                    screentest::typeByX(kPassword);
                screentest::clickByX(ok);
                return;
            }
            std::string seen = modal->windowTitle().toStdString();
            for (const QLabel* label : modal->findChildren<QLabel*>())
                seen += " | " + label->text().toStdString();
            for (const QLineEdit* edit : modal->findChildren<QLineEdit*>())
                seen += " | " + edit->text().toStdString();
            unexpected.push_back(seen);
            modal->close();
        });
        answer.start(200);

        Desktop desktop;
        ASSERT_EQ(desktop.start(kGroup), S_OK);
        ASSERT_TRUE(desktop.ready());
        plat::gui::refreshNow();
        QWidget* window = plat::gui::widgetOfWindow(desktop.window->handle());
        ASSERT_NE(window, nullptr);
        window->resize(1000, 760);
        auto* tree = qobject_cast<QTreeWidget*>(plat::gui::widgetOfControl(desktop.window->handle(), kTree));
        auto* list = qobject_cast<QTreeView*>(plat::gui::widgetOfControl(desktop.window->handle(), kDocList));
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(waitUntil([&] { return window->isVisible() && tree->topLevelItemCount() == 1; }));

        // The person opens the library: its login, then its folders.
        QTreeWidgetItem* root = tree->topLevelItem(0);
        QTreeWidgetItem* libraryItem = childNamed(root, kLibrary);
        ASSERT_NE(libraryItem, nullptr);
        QTreeWidgetItem* folderItem = nullptr;
        ASSERT_TRUE(screentest::expandByHand(tree, libraryItem));
        ASSERT_TRUE(waitUntil([&] {
            libraryItem = childNamed(tree->topLevelItem(0), kLibrary);
            folderItem = childNamed(libraryItem, kFolderName);
            return folderItem != nullptr;
        })) << "no folder below the library; dialogs: " << ::testing::PrintToString(unexpected);
        EXPECT_EQ(logins, 1);
        EXPECT_TRUE(libraryItem->isExpanded());

        // The folder, clicked: its documents in the list.
        ASSERT_TRUE(screentest::clickItemByX(tree, folderItem)) << "the folder is not shown";
        ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == static_cast<int>(kDocuments.size()); }))
            << "rows: " << list->model()->rowCount() << "; selected: "
            << (tree->currentItem() ? tree->currentItem()->text(0).toStdString() : "none")
            << "; dialogs: " << ::testing::PrintToString(unexpected);
        // The columns are those of the view the library's desktop names; the documents are
        // the folder's, as the list hands them to other programs.
        int fileColumn = -1;
        for (int c = 0; c < list->model()->columnCount(); ++c)
            if (list->model()->headerData(c, Qt::Horizontal).toString() == "File name")
                fileColumn = c;
        EXPECT_GE(fileColumn, 0) << "no file name column";
        plat::Variant ids;
        utlVyxList none{};
        vyxdmobj_DocIdListWriteToVariant(&ids, &none);
        ASSERT_EQ(desktop.desktop->GetDesktopDocList(&ids, 1, nullptr, 0, nullptr, 0), S_OK);
        utlVyxList handed{};
        ASSERT_EQ(vyxdmobj_DocIdListCreateFromVariant(&handed, &ids), S_OK);
        std::set<std::string> shown;
        for (DWORD i = 0; i < handed.dwNumInList; ++i)
            shown.insert(static_cast<const DocId*>(handed.pArray.get())[i].achFileName);
        vyxdmobj_DocIdListFree(&handed);
        EXPECT_EQ(shown, std::set<std::string>(kDocuments.begin(), kDocuments.end()));
        // ... and as a person reads them in the file name column.
        std::set<std::string> read;
        for (int r = 0; fileColumn >= 0 && r < list->model()->rowCount(); ++r)
            read.insert(list->model()->index(r, fileColumn).data().toString().toStdString());
        EXPECT_EQ(read, std::set<std::string>(kDocuments.begin(), kDocuments.end()));
        EXPECT_EQ(desktop.window->itemText(kListLabel), "Documents: " + std::to_string(kDocuments.size()));
        EXPECT_EQ(desktop.window->itemText(kViewCombo), "Documents");   // the one its client configuration names
        // A full refresh asks the library again, with the row limit the field holds.
        ASSERT_EQ(desktop.desktop->RefreshDesktopDocList(nullptr, 0x11), S_OK);
        EXPECT_EQ(list->model()->rowCount(), static_cast<int>(kDocuments.size()));
        EXPECT_EQ(desktop.window->itemText(kListLabel), "Documents: " + std::to_string(kDocuments.size()));
        EXPECT_EQ(desktop.window->itemText(statusPaneId(1)), "Library: Default");
        // A smaller row limit typed into its field (it applies as the field
        // leaves the keyboard): the refreshed list holds that many rows, and
        // its label counts no rows that the library does not hold (it once
        // read "Documents: 2, 3 not listed" of three).
        QWidget* rowLimit = plat::gui::widgetOfControl(desktop.window->handle(), kRowEdit);
        ASSERT_NE(rowLimit, nullptr);
        ASSERT_TRUE(screentest::clickByX(rowLimit) && screentest::keyByX("ctrl+a") && screentest::typeByX("2") &&
                    screentest::keyByX("Tab"));
        ASSERT_TRUE(waitUntil([&] { return desktop.window->itemText(kRowEdit) == "2" && !rowLimit->hasFocus(); }));
        ASSERT_EQ(desktop.desktop->RefreshDesktopDocList(nullptr, 0x11), S_OK);
        EXPECT_EQ(list->model()->rowCount(), 2);
        EXPECT_EQ(desktop.window->itemText(kListLabel), "Documents: 2");

        plat::gui::refreshNow();
        QCoreApplication::processEvents();
        qantest::checkWidgetOnScreen(window, QString(qantest::screenshotFolder()), "desktop-library.png");
    }
    EXPECT_TRUE(unexpected.empty()) << ::testing::PrintToString(unexpected);
    plat::setWindowView(nullptr);
}
