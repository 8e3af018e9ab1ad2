// client/desktop/tests/screen/library_screen_test.cpp — the desktop as a
// person uses it, on a virtual X display: a real qanserver serves the
// library "Default" of a fresh data home, with a folder of three documents;
// the desktop lists the library, the person opens it and types the password
// into the client commands' login, opens the folder and sees its documents.
// The window is saved as a PNG and its layout checked.

#include "client/desktop/tests/desktoptest.h"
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
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace desktoptest;
namespace fs = std::filesystem;

constexpr const char* kLibrary = "Default";
constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "screen-admin-secret";
constexpr const char* kGroup = "Screen";
constexpr const char* kFolderName = "Pump Station";
const std::vector<std::string> kDocuments{"pump-layout.dwg", "impeller.dwg", "test-report.pdf"};
constexpr int kLoginUser = 15211;
constexpr int kLoginPassword = 15212;
constexpr LONG kCfgCmdNew = 3;
constexpr LONG kObjCmdWrite = 1;
constexpr std::size_t kCfgCmdPathDepth = 1612;
constexpr std::size_t kCfgCmdPath = 1616;
constexpr std::size_t kFolderIdInRecord = 500;

using qantest::Child;
using qantest::environmentWith;

std::string xvfbProgram()
{
    for (const char* path : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
        if (fs::exists(path))
            return path;
    return {};
}

// The repository "Default" with a document item type and the documents, as
// qanserver's first start finds it; the item ids of the documents.
std::vector<std::string> makeRepository()
{
    hf::CreateSettings create;
    create.adminUser = kAdmin;
    create.adminPassword = kPassword;
    hf::Connection::createRepository(kLibrary, create);
    hf::Connection repository;
    repository.connect(kLibrary, kAdmin, kPassword);
    auto definitions = repository.definitions();
    definitions.addAttribute({"FileName", "File name", hf::kAttrVarChar, 254});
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

// The client's record of the library the server at the URL serves.
Record libraryRecord(const std::string& url, bool withPassword)
{
    Record lib(new ClientLib);
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    for (LibSession* s : {&lib->login, &lib->session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        setText(s->hdr.achName, kLibrary);
        setText(s->achVyxLibraryMachine, plat::computerName());
        setText(s->achSOAPServerURL, url);
        setText(s->holdfast.achLibrarySystem, kLibrary);
        vyxdmobj_SessionSetUserGroupPassword(s, kAdmin, nullptr, withPassword ? kPassword : "", 0);
    }
    return lib;
}

DmObj* newObject(LONG kind)
{
    DmObj* object = nullptr;
    vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
    return object;
}

plat::Variant listOf(DmObj* object)
{
    utlVyxList list{};
    vyxdmobj_ObjectListCreate(&list, 0);
    vyxdmobj_ObjectListAddObject(&list, object);
    plat::Variant v;
    vyxdmobj_ObjectListWriteToVariant(&v, &list);
    vyxdmobj_ObjectListFree(&list);
    return v;
}

// Files the documents in a new folder below the root, through the library
// service as the designer would: the folder by a configuration command,
// the members by an object command.
void fileDocuments(const std::string& url, const std::vector<std::string>& itemIds)
{
    Record lib = libraryRecord(url, true);
    ASSERT_EQ(vyxlibmg_libraryLogin(lib.get(), 0, {}), S_OK);
    ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib.get(), 0, {}), S_OK);
    IVyxDmsLibrary* driver = lib->pIVyxDmsLibrary.get();
    ASSERT_NE(driver, nullptr);

    FolderId root{};
    root.dwFlags = kFolderIdRepository;
    setText(root.achLocalId, kFolderRootId);
    DmObj* folder = newObject(vyxDmObjTypeFolder);
    auto* folderId = reinterpret_cast<FolderId*>(reinterpret_cast<BYTE*>(folder) + kFolderIdInRecord);
    setText(folderId->achName, kFolderName);
    folderId->dwFlags = 2u << 1;   // everyone may read it
    DmObj* command = newObject(vyxDmObjTypeCfgCmd);
    *reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(command) + kCfgCmdOperation) = kCfgCmdNew;
    *reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(command) + kCfgCmdPathDepth) = 1;
    std::memcpy(reinterpret_cast<BYTE*>(command) + kCfgCmdPath, &root, sizeof root);
    plat::Variant commandForm;
    vyxdmobj_ObjectWriteToVariant(&commandForm, command);
    plat::Variant objects = listOf(folder);
    plat::IUnknown* download = nullptr;
    ASSERT_EQ(driver->CfgCmd(&commandForm, &objects, &download, nullptr), S_OK);
    if (download)
        download->Release();
    utlVyxList made{};
    ASSERT_EQ(vyxdmobj_ObjectListCreateFromVariant(&made, &objects), S_OK);
    ASSERT_EQ(made.dwNumInList, 1u);
    // Mixed object lists hold one record of the largest size per element.
    const FolderId created =
        *reinterpret_cast<const FolderId*>(static_cast<const BYTE*>(made.pArray.get()) + kFolderIdInRecord);
    vyxdmobj_ObjectListFree(&made);
    ASSERT_NE(created.achLocalId[0], '\0') << "the folder has its id";

    for (const std::string& itemId : itemIds) {
        DmObj* member = newObject(vyxDmObjTypeFolderMember);
        auto* m = reinterpret_cast<FolderMember*>(member);
        m->folder = created;
        m->folder.lLibType = vyxLibTypeHoldfastMgr;
        m->member.lLibType = vyxLibTypeHoldfastMgr;
        setText(m->member.id.holdfast.achItemId, itemId);
        DmObj* write = newObject(vyxDmObjTypeObjectCmd);
        reinterpret_cast<::ObjectCmd*>(write)->lOperation = kObjCmdWrite;
        plat::Variant writeForm;
        vyxdmobj_ObjectWriteToVariant(&writeForm, write);
        plat::Variant members = listOf(member);
        EXPECT_EQ(driver->ObjectCmd(&writeForm, &members), S_OK) << itemId;
        // A refusal comes back in the command's error block.
        ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(write, &writeForm), S_OK);
        EXPECT_EQ(reinterpret_cast<::ObjectCmd*>(write)->errorDesc.hrCode, S_OK) << itemId << ": " << reinterpret_cast<::ObjectCmd*>(write)->errorDesc.lNativeCode;
        vyxdmobj_ObjectAllocFree(&write);
        vyxdmobj_ObjectAllocFree(&member);
    }
    vyxdmobj_ObjectAllocFree(&command);
    vyxdmobj_ObjectAllocFree(&folder);
    vyxlibmg_libraryObjectRelease(lib.get());
    vyxlibmg_libraryLogout(lib.get());
}

// The group's library list, the library's configuration and its client
// configuration in the server cache, as the designer's cache update leaves
// them: the tree reads its folders from the library server.
void writeClientSettings(const std::string& url)
{
    utlVyxList list{};
    vyxdmobj_ClientLibListCreate(&list, 0);
    Record lib = libraryRecord(url, false);
    ASSERT_EQ(vyxdmobj_ClientLibListAddLib(&list, lib.get()), S_OK);
    ASSERT_EQ(vyxcache_serverWriteLibList(kGroup, &list, &kEveryRead, 0), S_OK);
    vyxdmobj_ClientLibListFree(&list);

    DmObj* library = newObject(vyxDmObjTypeLibCfg);
    setText(library->hdr.achName, "Library Configuration");
    ASSERT_EQ(vyxcache_serverWriteObject(library, kLibrary, &kEveryRead, 0), S_OK);
    vyxdmobj_ObjectAllocFree(&library);
    // The property definitions the list's default view takes its columns from.
    utlVyxList definitions{};
    for (const auto& [name, shown] : {std::pair{"Title", "Title"}, {"FileName", "File name"}, {"VERSIONID", "Version"}}) {
        DmObj* def = newObject(vyxDmObjTypeDocPropDef);
        setText(def->hdr.achName, name);
        setText(reinterpret_cast<DocPropDef*>(def)->achDisplayName, shown);
        vyxdmobj_ObjectListAddObject(&definitions, def);
        vyxdmobj_ObjectAllocFree(&def);
    }
    ASSERT_EQ(vyxcache_serverWriteObjectList(&definitions, kLibrary, vyxDmObjTypeDocPropDef, nullptr, &kEveryRead, 0),
              S_OK);
    vyxdmobj_ObjectListFree(&definitions);
    DmObj* client = newObject(vyxDmObjTypeClientCfg);
    setText(client->hdr.achName, "Default Template");
    reinterpret_cast<ClientCfg*>(client)->dwFlags3 = 1;   // folders from the library server, both roots
    ASSERT_EQ(vyxcache_serverWriteObject(client, kLibrary, &kEveryRead, 0), S_OK);
    vyxdmobj_ObjectAllocFree(&client);
}

// Runs Qt's events and the window model's messages until the condition
// holds or the time passes.
bool waitUntil(const std::function<bool()>& condition, int seconds = 60)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        plat::pumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

QTreeWidgetItem* childNamed(QTreeWidgetItem* parent, const QString& text)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

} // namespace

TEST(DesktopOnScreen, LoggedInToALibraryOfQanserverItShowsAFoldersDocuments)
{
    const std::string xvfb = xvfbProgram();
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh installs it)";

    // The virtual display, and Qt on it.
    Child display({xvfb, "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                  environmentWith({}));
    const std::string number = display.waitFor(std::regex("(?:^|\n)([0-9]+)\n"));
    ASSERT_FALSE(number.empty()) << display.output();
    qantest::ScopedEnvironment onDisplay("DISPLAY", ":" + number);
    qantest::ScopedEnvironment platform("QT_QPA_PLATFORM", "xcb");
    qantest::ScopedEnvironment ui("QAN_UI", std::nullopt);

    // The library, its documents, and the server that serves it.
    const std::vector<std::string> itemIds = makeRepository();
    ASSERT_EQ(itemIds.size(), kDocuments.size());
    Child server({plat::moduleFolder() + "/qanserver"},
                 environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                  {"QAN_LISTENER_PORT", "0"},
                                  {"QAN_LISTENER_ADDRESS", "127.0.0.1"},
                                  {"QAN_HOLDFAST_ADMIN_USER", kAdmin},
                                  {"QAN_HOLDFAST_ADMIN_PASSWORD", kPassword}}));
    const std::string url = server.waitFor(std::regex("listening on (http://[0-9.:]+)/ "));
    ASSERT_FALSE(url.empty()) << server.output();
    for (const char* module : {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC", "QanDsk"})
        qantest::registerComServer(module);
    fileDocuments(url, itemIds);
    writeClientSettings(url);

    writeMenuEntries("", "mainmenu", {submenuEntry("&Documents", "documents"), submenuEntry("&Tools", "tools")});
    writeMenu("", "library", {{"Log &in", 23}, {"Log &out", 24}});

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
                if (user->text().isEmpty())
                    QTest::keyClicks(user, kAdmin);
                QTest::keyClicks(password, kPassword);
                QTest::mouseClick(ok, Qt::LeftButton);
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
        tree->expandItem(libraryItem);
        ASSERT_TRUE(waitUntil([&] {
            libraryItem = childNamed(tree->topLevelItem(0), kLibrary);
            folderItem = childNamed(libraryItem, kFolderName);
            return folderItem != nullptr;
        })) << "no folder below the library; dialogs: " << ::testing::PrintToString(unexpected);
        EXPECT_EQ(logins, 1);
        EXPECT_TRUE(libraryItem->isExpanded());

        // The folder, clicked: its documents in the list.
        const QRect place = tree->visualItemRect(folderItem);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, place.center());
        ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == static_cast<int>(kDocuments.size()); }))
            << "rows: " << list->model()->rowCount() << "; selected: "
            << (tree->currentItem() ? tree->currentItem()->text(0).toStdString() : "none")
            << "; dialogs: " << ::testing::PrintToString(unexpected);
        // The columns are the library's default view's; the documents are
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
        EXPECT_EQ(desktop.window->itemText(kListLabel), std::to_string(kDocuments.size()) + " documents");
        EXPECT_EQ(desktop.window->itemText(kViewCombo), "Default View");
        // A full refresh asks the library again, with the row limit the field holds.
        ASSERT_EQ(desktop.desktop->RefreshDesktopDocList(nullptr, 0x11), S_OK);
        EXPECT_EQ(list->model()->rowCount(), static_cast<int>(kDocuments.size()));
        EXPECT_EQ(desktop.window->itemText(kListLabel), std::to_string(kDocuments.size()) + " documents");
        EXPECT_EQ(desktop.window->itemText(statusPaneId(1)), "Library: Default");

        plat::gui::refreshNow();
        QCoreApplication::processEvents();
        qantest::checkWidgetOnScreen(window, QStringLiteral(QAN_SCREENSHOT_DIR), "desktop-library.png");
    }
    EXPECT_TRUE(unexpected.empty()) << ::testing::PrintToString(unexpected);
    plat::setWindowView(nullptr);
    EXPECT_EQ(server.end(SIGINT), 0) << server.output();
}
