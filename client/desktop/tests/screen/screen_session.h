// client/desktop/tests/screen/screen_session.h — what the desktop's tests on
// a virtual X display share: one Xvfb and one qanserver for the whole
// program (Qt starts once per process and stays on its first display). The
// server's first start, on the program's fresh data home, creates the library
// "Default", lists it in the desktop's library group "Default" and readies it
// for documents, as `make run` finds it on a new machine; the lifecycle
// service runs beside it.
#pragma once

#include "client/desktop/tests/desktoptest.h"
#include "core/objects/records/records.h"
#include "core/util/msg/dmmsg.h"
#include "library/libmg.h"
#include "platform/gui/qtview.h"
#include "platform/window.h"
#include "platform/windowlist.h"
#ifdef QAN_PPD_FOLDER
#include "platform/spooler/tests/privatecupsd.h"
#endif
#include "tests/support/childprocess.h"
#include "tests/support/screen_check.h"
#include "tests/support/testing.h"
#include "tests/support/virtual_display.h"
#include "tests/support/x_input.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QCoreApplication>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace screentest {

inline constexpr const char* kLibrary = "Default";
inline constexpr const char* kAdmin = "admin";
inline constexpr const char* kPassword = "screen-admin-secret";
inline constexpr const char* kLifecycleService = "ORVDMLifeCycleManager";
// The login dialog's user and password fields.
inline constexpr int kLoginUser = 15211;
inline constexpr int kLoginPassword = 15212;

using qantest::Child;
using qantest::environmentWith;

// How long the display and the server may take to start: a first start
// makes the library, which takes long on a loaded machine.
inline constexpr int kStartSeconds = 300;

// The suites whose cases need the suite started as `make run` starts it:
// scripts/run.sh (its path in QAN_RUN_SCRIPT) over this build's programs,
// with the background services it installs before the server's first
// start. Registered before the program's main runs.
inline std::vector<std::string>& makeRunSuites()
{
    static std::vector<std::string> suites;
    return suites;
}
inline bool startsAsMakeRun(const char* suite)
{
    makeRunSuites().push_back(suite);
    return true;
}

// Whether every case that runs is of such a suite.
inline bool onlyMakeRunCases()
{
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    int running = 0;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        const bool listed = std::find(makeRunSuites().begin(), makeRunSuites().end(), std::string(suite.name())) !=
                            makeRunSuites().end();
        for (int t = 0; t < suite.total_test_count(); ++t)
            if (suite.GetTestInfo(t)->should_run()) {
                if (!listed)
                    return false;
                ++running;
            }
    }
    return running > 0;
}

// The virtual display and the server, started before the first test and
// stopped after the last.
class ScreenSession : public ::testing::Environment {
public:
    void SetUp() override
    {
        for (const char* path : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
            if (std::filesystem::exists(path))
                xvfb_ = path;
        if (xvfb_.empty()) {
            why_ = "Xvfb is not installed (scripts/deps.sh installs it)";
            return;
        }
        display_ = std::make_unique<Child>(
            qantest::virtualDisplayCommand(xvfb_, qantest::VirtualDisplay::kWidth, qantest::VirtualDisplay::kHeight),
            environmentWith({}));
        const std::string number = display_->waitFor("(?:^|\n)([0-9]+)\n", kStartSeconds);
        if (number.empty()) {
            why_ = "Xvfb did not start: " + display_->output();
            return;
        }
        // Qt draws on it, for real, with the Qt view of the window model.
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::unsetenv("QAN_UI");

        if (onlyMakeRunCases()) {
            startAsMakeRun();
            return;
        }
        // The lifecycle service, installed before the server's first start,
        // which gives it the new library; it runs once the server serves.
        const auto serviceEnvironment = environmentWith(
            {{"QAN_HOME", qantest::dataHome().string()}, {"QAN_SERVICE_NAME", kLifecycleService}});
        {
            Child install({plat::moduleFolder() + "/QanWpSrv", "-i"}, serviceEnvironment);
            if (install.end(0) != 0) {
                failure_ = "the lifecycle service cannot be installed: " + install.output();
                return;
            }
        }
        server_ = std::make_unique<Child>(
            std::vector<std::string>{plat::moduleFolder() + "/qanserver"},
            environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                             {"QAN_LISTENER_PORT", "0"},
                             {"QAN_LISTENER_ADDRESS", "127.0.0.1"},
                             {"QAN_HOLDFAST_ADMIN_USER", kAdmin},
                             {"QAN_HOLDFAST_ADMIN_PASSWORD", kPassword}}));
        url_ = server_->waitFor("listening on (http://[0-9.:]+)/ ", kStartSeconds);
        if (url_.empty()) {
            failure_ = "qanserver did not start: " + server_->output();
            return;
        }
        lifecycle_ = std::make_unique<Child>(std::vector<std::string>{plat::moduleFolder() + "/QanWpSrv"},
                                             serviceEnvironment);
    }
    void TearDown() override
    {
        if (lifecycle_) {
            EXPECT_EQ(lifecycle_->end(SIGTERM), 0) << lifecycle_->output();
        }
        lifecycle_.reset();
        if (server_ && !url_.empty()) {
            EXPECT_EQ(server_->end(SIGINT), 0) << server_->output();
        }
        server_.reset();
#ifdef QAN_PPD_FOLDER
        cups_.reset();
#endif
        display_.reset();
    }

    // Whether the suite was started by scripts/run.sh.
    bool makeRun() const { return makeRun_; }
    // Empty when there is a virtual display; else why not.
    const std::string& unavailable() const { return why_; }
    // Empty when the server runs; else what went wrong.
    const std::string& failure() const { return failure_; }
    const std::string& url() const { return url_; }
    Child& server() { return *server_; }
    // What the server (or the script that started it) wrote, and how it
    // ended if it has: a step the library did not answer shows why.
    std::string serverSaid()
    {
        if (!server_)
            return "no server was started";
        const std::string ended = server_->endedHow();
        return (ended.empty() ? std::string("it runs") : "it ended: " + ended) + "; it wrote:\n" + server_->output();
    }
#ifdef QAN_PPD_FOLDER
    // The default queue of the private scheduler, whose jobs' pages are kept.
    static constexpr const char* kDefaultQueue = "QanJobs";
    const qantest::PrivateCupsd* cups() const { return cups_.get(); }
#endif
    // What the lifecycle service said.
    std::string lifecycleOutput() const { return lifecycle_ ? lifecycle_->output() : std::string(); }

private:
    // The script with this build's programs, on the program's data home; its
    // own desktop is not started (no display in its environment).
    void startAsMakeRun()
    {
        const char* script = std::getenv("QAN_RUN_SCRIPT");
        if (!script || !std::filesystem::exists(script)) {
            failure_ = "QAN_RUN_SCRIPT names no scripts/run.sh";
            return;
        }
        makeRun_ = true;
#ifdef QAN_PPD_FOLDER
        // The print system the suite finds: a private scheduler whose default
        // queue keeps each job's pages (its address goes to the programs the
        // script starts).
        try {
            cups_ = std::make_unique<qantest::PrivateCupsd>(QAN_PPD_FOLDER);
            if (cups_->tool({"lpadmin", "-d", kDefaultQueue}) != 0)
                failure_ = "the private scheduler has no default queue";
        } catch (const std::exception& e) {
            failure_ = std::string("the private scheduler does not start: ") + e.what();
            return;
        }
#endif
        // The script's servers and services go with it, however the
        // program ends.
        server_ = std::make_unique<Child>(
            std::vector<std::string>{"/bin/bash", script},
            environmentWith(qantest::servedLibrarySettings(
                qantest::dataHome().string(), kAdmin, kPassword,
                {{"QAN_BIN", plat::moduleFolder()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}})),
            Child::Reach::Tree);
        url_ = server_->waitFor("listening on (http://[0-9.:]+)/ ", kStartSeconds);
        if (url_.empty())
            failure_ = "scripts/run.sh did not start the server: " + server_->output();
    }

    bool makeRun_ = false;
#ifdef QAN_PPD_FOLDER
    std::unique_ptr<qantest::PrivateCupsd> cups_;
#endif
    std::string xvfb_;
    std::string why_;
    std::string failure_;
    std::string url_;
    std::unique_ptr<Child> display_;
    std::unique_ptr<Child> server_;
    std::unique_ptr<Child> lifecycle_;
};

// The one session of the program.
ScreenSession& session();

// Registers the servers the desktop reaches the library through, as the
// installed suite has them.
inline void registerDesktopServers()
{
    for (const char* module : {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC", "QanDsk"})
        qantest::registerComServer(module);
}

// ---- The library through its service, as the designer and scripts reach it

// The client's record of the library the server at the URL serves.
inline desktoptest::Record libraryRecord(const std::string& url, bool withPassword)
{
    desktoptest::Record lib(new ClientLib);
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    for (LibSession* s : {&lib->login, &lib->session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        desktoptest::setText(s->hdr.achName, kLibrary);
        desktoptest::setText(s->achVyxLibraryMachine, plat::computerName());
        desktoptest::setText(s->achSOAPServerURL, url);
        desktoptest::setText(s->holdfast.achLibrarySystem, kLibrary);
        vyxdmobj_SessionSetUserGroupPassword(s, kAdmin, nullptr, withPassword ? kPassword : "", 0);
    }
    return lib;
}

// The administrator logged in to the library over its service, with the
// driver active; logged out when it goes.
class AdminLogin {
public:
    explicit AdminLogin(const std::string& url) : lib_(libraryRecord(url, true))
    {
        EXPECT_EQ(vyxlibmg_libraryLogin(lib_.get(), 0, {}), S_OK);
        EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib_.get(), 0, {}), S_OK);
    }
    ~AdminLogin()
    {
        vyxlibmg_libraryObjectRelease(lib_.get());
        vyxlibmg_libraryLogout(lib_.get());
    }
    AdminLogin(const AdminLogin&) = delete;
    AdminLogin& operator=(const AdminLogin&) = delete;

    IVyxDmsLibrary* driver() const { return lib_->pIVyxDmsLibrary.get(); }
    ClientLib* lib() const { return lib_.get(); }

private:
    desktoptest::Record lib_;
};

inline DmObj* newObject(LONG kind)
{
    DmObj* object = nullptr;
    vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
    return object;
}

inline plat::Variant listOf(DmObj* object)
{
    utlVyxList list{};
    vyxdmobj_ObjectListCreate(&list, 0);
    vyxdmobj_ObjectListAddObject(&list, object);
    plat::Variant v;
    vyxdmobj_ObjectListWriteToVariant(&v, &list);
    vyxdmobj_ObjectListFree(&list);
    return v;
}

inline constexpr std::size_t kFolderIdInRecord = 500;

// A new folder below the root that everyone may read, made by a
// configuration command; its id (empty when it was not made).
inline FolderId makeFolder(IVyxDmsLibrary* driver, const std::string& name)
{
    constexpr LONG kCfgCmdNew = 3;
    constexpr std::size_t kCfgCmdPathDepth = 1612;
    constexpr std::size_t kCfgCmdPath = 1616;
    FolderId root{};
    root.dwFlags = kFolderIdRepository;
    desktoptest::setText(root.achLocalId, kFolderRootId);
    DmObj* folder = newObject(vyxDmObjTypeFolder);
    auto* folderId = reinterpret_cast<FolderId*>(reinterpret_cast<BYTE*>(folder) + kFolderIdInRecord);
    desktoptest::setText(folderId->achName, name);
    folderId->dwFlags = 2u << 1;   // everyone may read it
    DmObj* command = newObject(vyxDmObjTypeCfgCmd);
    *reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(command) + kCfgCmdOperation) = kCfgCmdNew;
    *reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(command) + kCfgCmdPathDepth) = 1;
    std::memcpy(reinterpret_cast<BYTE*>(command) + kCfgCmdPath, &root, sizeof root);
    plat::Variant commandForm;
    vyxdmobj_ObjectWriteToVariant(&commandForm, command);
    plat::Variant objects = listOf(folder);
    vyxdmobj_ObjectAllocFree(&command);
    vyxdmobj_ObjectAllocFree(&folder);
    plat::IUnknown* download = nullptr;
    FolderId created{};
    EXPECT_EQ(driver->CfgCmd(&commandForm, &objects, &download, nullptr), S_OK) << name;
    if (download)
        download->Release();
    utlVyxList made{};
    if (vyxdmobj_ObjectListCreateFromVariant(&made, &objects) == S_OK && made.dwNumInList == 1)
        // Mixed object lists hold one record of the largest size per element.
        created = *reinterpret_cast<const FolderId*>(static_cast<const BYTE*>(made.pArray.get()) + kFolderIdInRecord);
    vyxdmobj_ObjectListFree(&made);
    return created;
}

// Files the item in the folder by an object command.
inline void fileItem(IVyxDmsLibrary* driver, const FolderId& folder, const std::string& itemId)
{
    constexpr LONG kObjCmdWrite = 1;
    DmObj* member = newObject(vyxDmObjTypeFolderMember);
    auto* m = reinterpret_cast<FolderMember*>(member);
    m->folder = folder;
    m->folder.lLibType = vyxLibTypeHoldfastMgr;
    m->member.lLibType = vyxLibTypeHoldfastMgr;
    desktoptest::setText(m->member.id.holdfast.achItemId, itemId);
    DmObj* write = newObject(vyxDmObjTypeObjectCmd);
    reinterpret_cast<::ObjectCmd*>(write)->lOperation = kObjCmdWrite;
    plat::Variant writeForm;
    vyxdmobj_ObjectWriteToVariant(&writeForm, write);
    plat::Variant members = listOf(member);
    EXPECT_EQ(driver->ObjectCmd(&writeForm, &members), S_OK) << itemId;
    // A refusal comes back in the command's error block.
    EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(write, &writeForm), S_OK);
    EXPECT_EQ(reinterpret_cast<::ObjectCmd*>(write)->errorDesc.hrCode, S_OK) << itemId;
    vyxdmobj_ObjectAllocFree(&write);
    vyxdmobj_ObjectAllocFree(&member);
}

// ---- The person at the screen

// The item below the parent with the text; null when none.
inline QTreeWidgetItem* childNamed(QTreeWidgetItem* parent, const QString& text)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

// Runs Qt's events and the window model's messages until the condition
// holds or the time passes (generous: a loaded machine runs slowly).
inline bool waitUntil(const std::function<bool()>& condition, int seconds = 90,
                      const qantest::SourceLocation& where = qantest::SourceLocation::current())
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            qantest::noteRunOut(where, std::chrono::seconds(seconds));
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        plat::pumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline QString plainText(QString text) { return text.remove('&'); }

using qantest::clickByX;
using qantest::keyByX;
using qantest::pumpFor;
using qantest::typeByX;

// A click at a place of a list or a tree where the view shows it; false when
// the place is not within what the view shows (the person sees nothing there
// to click).
inline bool clickPlaceByX(QAbstractItemView* view, const QRect& place)
{
    if (!view || place.isEmpty() || !view->viewport()->rect().contains(place.center()))
        return false;
    return clickByX(view->viewport(), place.center());
}

// A click on a row of a list or on an item of a tree, where the view shows it.
inline bool clickRowByX(QAbstractItemView* view, const QModelIndex& row)
{
    return view && row.isValid() && clickPlaceByX(view, view->visualRect(row));
}

inline bool clickItemByX(QTreeWidget* tree, QTreeWidgetItem* item)
{
    return tree && item && clickPlaceByX(tree, tree->visualItemRect(item));
}

// Opens a node of the tree as the person does: a click on it, then the
// right arrow key into the tree the click gave the focus. False when the
// node is not shown.
inline bool expandByHand(QTreeWidget* tree, QTreeWidgetItem* item)
{
    return clickItemByX(tree, item) && keyByX("Right");
}

// Chooses a menu's item with the mouse, as the person does: the main
// toolbar's drop-down button clicked, then the item of the menu it opens,
// both through the X server.
// The menu runs its own loop until it closes, so the item is picked from a
// timer. Empty when it was chosen, else what stood in the way.
inline std::string chooseFromMenu(QWidget* window, const QString& menuText, const QString& itemText)
{
    QAbstractButton* opener = nullptr;
    std::string seen;
    for (auto* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        seen += " '" + button->text().toStdString() + "'";
        if (plainText(button->text()) == menuText)
            opener = button;
    }
    if (!opener)
        return "no button " + menuText.toStdString() + " among" + seen;
    // The person waits until the window takes clicks again (it is disabled
    // while the list it shows is read).
    QPointer<QAbstractButton> button(opener);
    if (!waitUntil([&] { return button && button->isEnabled() && button->window()->isEnabled(); }, 30))
        return "the button " + menuText.toStdString() + " stays disabled";
    std::string outcome;
    bool done = false;
    QTimer picker;
    QObject::connect(&picker, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (done || !menu || !menu->isVisible())
            return;
        done = true;
        picker.stop();
        QAction* item = nullptr;
        std::string items;
        for (QAction* a : menu->actions()) {
            items += " '" + a->text().toStdString() + (a->isEnabled() ? "'" : "' (disabled)");
            if (plainText(a->text()) == itemText)
                item = a;
        }
        if (!item || !item->isEnabled()) {
            outcome = "no enabled item " + itemText.toStdString() + " among" + items;
            menu->close();
            return;
        }
        if (!clickByX(menu, menu->actionGeometry(item).center())) {
            outcome = "the item " + itemText.toStdString() + " could not be clicked";
            menu->close();
        }
    });
    picker.start(50);
    if (!clickByX(opener))
        return "the button " + menuText.toStdString() + " could not be clicked";
    if (!waitUntil([&] { return done; }))
        return "the menu " + menuText.toStdString() + " did not open";
    return outcome;
}

// The open status window of this process (a long step's), or null.
inline plat::Window* statusWindow()
{
    for (const plat::TopLevelWindow& w : plat::listTopLevelWindows())
        if (w.local)
            if (plat::Window* window = plat::windowFromHandle(w.handle);
                window && window->templateId() == VYXDMMSG_IDD_STATUS && window->exists())
                return window;
    return nullptr;
}

} // namespace screentest
