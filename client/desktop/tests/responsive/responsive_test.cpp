// client/desktop/tests/responsive/responsive_test.cpp — a long command keeps
// the desktop alive. A real qanserver serves the library "Default" of a fresh
// data home; the client commands reach it through a relay in the test that
// can slow the commands' bytes down. An add of a large file for the desktop
// shows how far its upload has come in the status window while the desktop
// goes on painting and showing the status lines, and Cancel ends the command
// with nothing stored. A
// server that is gone, or that stops answering, is named in the message the
// next command shows, soon. The status window is saved as a PNG and its
// layout checked. The windows are shown on a virtual X display of the
// program's own, and Cancel and OK are clicked there as a person clicks
// them, through the X server.

#include "client/commands/vyxclcmd.h"
#include "client/desktop/tests/desktoptest.h"
#include "client/desktop/tests/relay.h"
#include "client/desktop/tests/screen/screen_session.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docprofile.h"
#include "core/util/msg/dmmsg.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/gui/qtview.h"
#include "platform/registry.h"
#include "platform/windowlist.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/childprocess.h"
#include "tests/support/screen_check.h"
#include "tests/support/x_input.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <csignal>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace desktoptest;
using screentest::statusWindow;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kLibrary = "Default";
constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "responsive-admin-secret";
constexpr const char* kClass = "Sheet";
constexpr std::size_t kCmdClassName = 4545;   // char[65]
constexpr DWORD kWholeList = 0x1 | 0x2;
constexpr DWORD kStatusWindow = 0x800;
constexpr LONG kObjCmdWrite = 1;
constexpr int kErrorMessage = 13764;   // the error dialog's message
constexpr int kErrorOk = 13766;
constexpr const char* kSoapSettings = "SOFTWARE\\ORV\\TLXQAN\\SOAP";
// The product codes of a request that did not get through.
constexpr HRESULT kServerUnreachable = plat::hresult(0x80044D06);
constexpr HRESULT kServerSilent = plat::hresult(0x80044D07);
constexpr HRESULT kRequestCancelled = plat::hresult(0x80044D08);

[[maybe_unused]] const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new qantest::QtOnVirtualDisplay);

// ---- the library ---------------------------------------------------------------------

DmObj* newObject(LONG kind)
{
    DmObj* object = nullptr;
    vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
    return object;
}

// Writes a configuration object into the library, as the designer does.
void writeToLibrary(IVyxDmsLibrary* driver, DmObj* object)
{
    DmObj* command = newObject(vyxDmObjTypeObjectCmd);
    reinterpret_cast<::ObjectCmd*>(command)->lOperation = kObjCmdWrite;
    utlVyxList list{};
    vyxdmobj_ObjectListCreate(&list, 0);
    vyxdmobj_ObjectListAddObject(&list, object);
    plat::Variant c, objects;
    vyxdmobj_ObjectWriteToVariant(&c, command);
    vyxdmobj_ObjectListWriteToVariant(&objects, &list);
    vyxdmobj_ObjectListFree(&list);
    EXPECT_EQ(driver->ObjectCmd(&c, &objects), S_OK);
    vyxdmobj_ObjectAllocFree(&command);
}

// A window the commands run for.
class Owner : public plat::Window {
public:
    Owner()
    {
        create();
        setTitle("Desktop");
        move({100, 100, 640, 400});
        show(true);
    }
};

// Counts the paint events a widget is given.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int painted = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        painted += event->type() == QEvent::Paint;
        return false;
    }
};

// A Holdfast library "Default" of a documents type, served by qanserver and
// reached through the relay; its class Sheet in the library and the cache,
// the library record logged in as the administrator.
class SlowLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qantest::QtOnVirtualDisplay::unavailable().empty())
            GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
        ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start on the virtual display";
        hf::CreateSettings create;
        create.adminUser = kAdmin;
        create.adminPassword = kPassword;
        hf::Connection::createRepository(kLibrary, create);
        {
            hf::Connection repository;
            repository.connect(kLibrary, kAdmin, kPassword);
            auto definitions = repository.definitions();
            definitions.addAttribute({"FileName", "File name", hf::kAttrVarChar, 254});
            definitions.addAttribute({"DcTitle", "Title", hf::kAttrVarChar, 64});
            hf::ItemTypeDef drawing;
            drawing.name = "Drawing";
            drawing.classification = 2;
            drawing.attributes = {{"FileName"}, {"DcTitle"}};
            definitions.addItemType(drawing);
        }
        server = std::make_unique<qantest::Child>(
            std::vector<std::string>{plat::moduleFolder() + "/qanserver"},
            qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                      {"QAN_LISTENER_PORT", "0"},
                                      {"QAN_LISTENER_ADDRESS", "127.0.0.1"},
                                      {"QAN_HOLDFAST_ADMIN_USER", kAdmin},
                                      {"QAN_HOLDFAST_ADMIN_PASSWORD", kPassword}}));
        const std::string url = server->waitFor("listening on http://127\\.0\\.0\\.1:([0-9]+)/ ");
        ASSERT_FALSE(url.empty()) << server->output();
        relay = std::make_unique<Relay>(std::stoi(url));
        for (const char* module : {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC"})
            qantest::registerComServer(module);

        lib.reset(new ClientLib);
        std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
        for (LibSession* s : {&lib->login, &lib->session}) {
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
            setText(s->hdr.achName, kLibrary);
            setText(s->achVyxLibraryMachine, plat::computerName());
            setText(s->achSOAPServerURL, relay->url());
            setText(s->holdfast.achLibrarySystem, kLibrary);
            vyxdmobj_SessionSetUserGroupPassword(s, kAdmin, nullptr, kPassword, 0);
        }
        ASSERT_EQ(vyxlibmg_libraryLogin(lib.get(), 0, {}), S_OK);
        ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib.get(), 0, {}), S_OK);
        DmObj* library = newObject(vyxDmObjTypeLibCfg);
        setText(library->hdr.achName, "Library Configuration");
        DmObj* sheet = newObject(vyxDmObjTypeClassCfg);
        setText(sheet->hdr.achName, kClass);
        setText(reinterpret_cast<ClassCfg*>(sheet)->lib.achHoldfast, "Drawing");
        reinterpret_cast<ClassCfg*>(sheet)->dwMode = 2;
        for (DmObj* object : {library, sheet}) {
            writeToLibrary(lib->pIVyxDmsLibrary.get(), object);
            EXPECT_EQ(vyxcache_serverWriteObject(object, kLibrary, &kEveryRead, 0), S_OK);
            vyxdmobj_ObjectAllocFree(&object);
        }
        vyxlibmg_libraryObjectRelease(lib.get());
    }

    void TearDown() override
    {
        if (lib) {
            vyxlibmg_libraryObjectRelease(lib.get());
            vyxdmobj_SessionLogout(&lib->session);
        }
        lib.reset();
        relay.reset();
        server.reset();
        plat::setWindowView(nullptr);
        // The next test makes the library afresh.
        std::error_code ignored;
        fs::remove_all(qantest::dataHome() / "repositories" / kLibrary, ignored);
        plat::RegistryKey key;
        if (plat::regOpenKey(plat::HKEY_LOCAL_MACHINE, kSoapSettings, plat::KEY_ALL_ACCESS, &key) == 0) {
            plat::regDeleteValue(key, "ClientTimeout");
            plat::regCloseKey(key);
        }
    }

    // The add of the file, with the status window, for the owner.
    int add(const fs::path& file, plat::HWND owner)
    {
        auto* command = reinterpret_cast<DmCmd*>(newObject(vyxDmObjTypeDmCmd));
        command->cmdId = 4;
        *reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(command) + 504) = kWholeList | kStatusWindow;
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(command) + kDmCmdLocalFile, 261, file.c_str());
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(command) + kCmdClassName, 65, kClass);
        DmObj* profile = newObject(vyxDmObjTypeDocProfile);
        vyxcache_clientCreateBlankDocProfile(profile, 0, lib.get());
        command->pProfile = plat::Slot<DmObj>::adopt(profile);
        const int result = vyxmaincmd_cmdProcess(nullptr, command, nullptr, owner, lib.get());
        command->pProfile.release();
        vyxdmobj_ObjectAllocFree(&profile);
        DmObj* object = reinterpret_cast<DmObj*>(command);
        vyxdmobj_ObjectAllocFree(&object);
        return result;
    }

    // The documents the library holds, read from the repository itself.
    std::size_t documents()
    {
        hf::Connection repository;
        repository.connect(kLibrary, kAdmin, kPassword);
        return repository.evaluate("/Drawing", hf::kQueryLanguage, {}).size();
    }

    // The documents of the library that are checked out, read from the repository itself.
    std::size_t checkedOut()
    {
        hf::Connection repository;
        repository.connect(kLibrary, kAdmin, kPassword);
        std::size_t n = 0;
        for (const hf::ItemPtr& item : repository.evaluate("/Drawing", hf::kQueryLanguage, {})) {
            hf::ItemPtr latest = repository.itemFromPid(item->pid().itemId);
            latest->retrieve(hf::kRetrieveAttributes);
            n += latest->isCheckedOut();
        }
        return n;
    }

    // The check-out of the document into the folder, for the owner, without
    // the status messages (the client configuration may turn them off).
    int checkOut(const DocId& id, const fs::path& folder, plat::HWND owner)
    {
        auto* command = reinterpret_cast<DmCmd*>(newObject(vyxDmObjTypeDmCmd));
        command->cmdId = 11;
        *reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(command) + 504) = 0x1;   // per document
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(command) + kDmCmdWorkingFolder, 261, folder.c_str());
        utlVyxList docs{};
        vyxdmobj_DocIdListCreate(&docs, 1);
        *static_cast<DocId*>(docs.pArray.get()) = id;
        const int result = vyxmaincmd_cmdProcess(&docs, command, nullptr, owner, lib.get());
        vyxdmobj_DocIdListFree(&docs);
        DmObj* object = reinterpret_cast<DmObj*>(command);
        vyxdmobj_ObjectAllocFree(&object);
        return result;
    }

    // Adds the file straight through the library command runner; its id.
    DocId addDirectly(const fs::path& file)
    {
        auto* command = reinterpret_cast<DmCmd*>(newObject(vyxDmObjTypeDmCmd));
        command->cmdId = 4;
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(command) + kDmCmdLocalFile, 261, file.c_str());
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(command) + kCmdClassName, 65, kClass);
        DmObj* profile = newObject(vyxDmObjTypeDocProfile);
        vyxcache_clientCreateBlankDocProfile(profile, 0, lib.get());
        command->pProfile = plat::Slot<DmObj>::adopt(profile);
        EXPECT_EQ(vyxlbcmd_cmdProcessDocumentCmd(nullptr, command, nullptr, 0, {}, lib.get()), S_OK);
        const DocId id = *reinterpret_cast<const DocId*>(reinterpret_cast<const BYTE*>(command) + kDmCmdDocId);
        command->pProfile.release();
        vyxdmobj_ObjectAllocFree(&profile);
        DmObj* object = reinterpret_cast<DmObj*>(command);
        vyxdmobj_ObjectAllocFree(&object);
        return id;
    }

    static fs::path fileOf(std::size_t bytes, const std::string& name)
    {
        const fs::path file = qantest::freshFolder("to-add") / name;
        std::ofstream out(file, std::ios::binary);
        const qantest::Bytes content = qantest::randomBytes(bytes, 7);
        out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        return file;
    }

    // Answers every modal dialog as it comes: its message noted, its OK
    // clicked (closed where it has none, or the click has not closed it in
    // a while). The dialog ends once the click is taken in and this answer
    // has returned to its loop.
    struct DialogAnswers {
        DialogAnswers()
        {
            QObject::connect(&timer, &QTimer::timeout, [this] {
                QWidget* modal = QApplication::activeModalWidget();
                if (modal && modal == answered) {
                    if (Clock::now() - answeredAt > std::chrono::seconds(10))
                        modal->close();
                    return;
                }
                if (!modal)
                    return;
                answered = modal;
                answeredAt = Clock::now();
                QWidget* message = modal->findChild<QWidget*>(QStringLiteral("control-%1").arg(kErrorMessage));
                QString text = modal->windowTitle();
                for (const char* property : {"plainText", "text"})
                    if (message && message->property(property).isValid())
                        text = message->property(property).toString();
                seen.push_back(text.toStdString());
                auto* ok = modal->findChild<QPushButton*>(QStringLiteral("control-%1").arg(kErrorOk));
                const QPointer<QWidget> asked(modal);
                if (!(ok && screentest::clickByX(ok)) && asked)
                    asked->close();
            });
            timer.start(100);
        }
        QTimer timer;
        QPointer<QWidget> answered;
        Clock::time_point answeredAt;
        std::vector<std::string> seen;
    };

    std::unique_ptr<qantest::Child> server;
    std::unique_ptr<Relay> relay;
    Record lib;
};

} // namespace

TEST_F(SlowLibrary, ALongAddShowsItsProgressKeepsTheDesktopPaintingAndCancelStoresNothing)
{
    const fs::path file = fileOf(6u << 20, "large-drawing.dwg");
    // The desktop the add runs for: its window, its status bar.
    qantest::registerComServer("QanDsk");
    writeMenuEntries("", "mainmenu", {submenuEntry("&Documents", "documents")});
    writeMenu("", "library", {{"Log &in", 23}, {"Log &out", 24}});
    writeLibraryList("Responsive", {{"Pumps"}});
    Desktop desktop;
    ASSERT_EQ(desktop.start("Responsive"), S_OK);
    ASSERT_TRUE(desktop.ready());
    plat::gui::refreshNow();
    QWidget* shown = plat::gui::widgetOfWindow(desktop.window->handle());
    ASSERT_NE(shown, nullptr);
    shown->resize(900, 600);
    PaintCounter paints(shown);
    relay->limitUpload(512u << 10);

    // While the add runs: the status window's progress, the desktop asked
    // to paint and its status bar, and at last the status window's Cancel,
    // pressed as a person presses it.
    std::vector<std::string> progress;
    std::set<std::string> statusBar;
    bool mirrored = false;   // the status bar showed the status window's newest line
    int ticks = 0;
    bool rendered = false, pressed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++ticks;
        shown->update();
        const std::string bar = desktop.window->itemText(qandsk::statusPaneId(0));
        statusBar.insert(bar);
        plat::Window* status = statusWindow();
        if (!status || pressed)
            return;
        mirrored = mirrored || (!bar.empty() && bar == status->itemText(VYXDMMSG_IDC_STATUS_HISTORY3));
        const std::string line = status->itemText(VYXDMMSG_IDC_STATUS_PROGRESS);
        if (!line.empty() && (progress.empty() || progress.back() != line))
            progress.push_back(line);
        auto* cancel = qobject_cast<QPushButton*>(plat::gui::widgetOfControl(status->handle(), plat::IDCANCEL));
        std::set<std::string> sent;
        for (const std::string& p : progress)
            if (p.find("KB sent") != std::string::npos)
                sent.insert(p.substr(p.find_first_of("0123456789")));
        if (!cancel || !cancel->isVisible() || sent.size() < 3)
            return;
        if (!rendered) {
            rendered = true;
            plat::gui::refreshNow();
            EXPECT_GT(qantest::checkWindowOnScreen(*status, QString(qantest::screenshotFolder()),
                                                   "status-window-upload.png"),
                      1);
        }
        pressed = true;
        EXPECT_TRUE(screentest::clickByX(cancel)) << "Cancel is not shown to click";
    });
    watch.start(100);
    DialogAnswers answers;

    const int paintsBefore = paints.painted;
    const auto started = Clock::now();
    const int result = add(file, desktop.window->handle());
    watch.stop();
    const auto took = Clock::now() - started;

    EXPECT_TRUE(pressed) << "Cancel was never offered; progress: " << ::testing::PrintToString(progress);
    EXPECT_EQ(result, kRequestCancelled);
    EXPECT_LT(took, std::chrono::seconds(60)) << "the cancelled add ends long before its upload would";
    EXPECT_GE(progress.size(), 3u) << "the progress moved";
    EXPECT_GT(ticks, 5) << "the event loop ran during the add";
    EXPECT_GT(paints.painted - paintsBefore, 5) << "the desktop painted during the add";
    EXPECT_TRUE(mirrored) << "the desktop's status bar showed the add: " << ::testing::PrintToString(statusBar);
    ASSERT_FALSE(answers.seen.empty()) << "the user is told";
    EXPECT_NE(answers.seen.front().find("was cancelled"), std::string::npos) << answers.seen.front();
    EXPECT_NE(answers.seen.front().find(kLibrary), std::string::npos) << answers.seen.front();
    EXPECT_EQ(statusWindow(), nullptr) << "the status window closed with the command";

    // Nothing half-stored: the library holds no document, the file is
    // still where it was, and the next add (at full speed) goes in whole.
    EXPECT_EQ(documents(), 0u);
    EXPECT_TRUE(fs::exists(file));
    relay->limitUpload(0);
    EXPECT_EQ(add(fileOf(64u << 10, "small-drawing.dwg"), desktop.window->handle()), S_OK)
        << ::testing::PrintToString(answers.seen);
    EXPECT_EQ(documents(), 1u);
}

TEST_F(SlowLibrary, AServerThatIsGoneOrSilentIsNamedAndTheCommandEndsSoon)
{
    Owner owner;
    plat::gui::refreshNow();
    DialogAnswers answers;
    const std::string server = relay->url();

    // Killed: the next command fails at once, naming the library and its server.
    this->server->end(SIGKILL);
    auto started = Clock::now();
    EXPECT_EQ(add(fileOf(1024, "after-kill.dwg"), owner.handle()), kServerUnreachable);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
    ASSERT_EQ(answers.seen.size(), 1u) << ::testing::PrintToString(answers.seen);
    EXPECT_EQ(answers.seen[0], "The library Default cannot be reached: its server " + server +
                                   " refused the connection or broke it off.");
}

TEST_F(SlowLibrary, AServerThatStopsAnsweringFailsTheCommandAfterTheTimeOut)
{
    // A library whose requests may take two seconds; the server is stopped.
    plat::RegistryKey key;
    ASSERT_EQ(plat::regCreateKey(plat::HKEY_LOCAL_MACHINE, kSoapSettings, plat::KEY_ALL_ACCESS, &key, nullptr),
              0);
    const DWORD twoSeconds = 2000;
    ASSERT_EQ(plat::regSetValue(key, "ClientTimeout", plat::REG_DWORD, &twoSeconds, sizeof twoSeconds), 0);
    plat::regCloseKey(key);
    vyxlibmg_libraryLogout(lib.get());
    ASSERT_EQ(vyxlibmg_libraryLogin(lib.get(), 0, {}), S_OK);   // a new driver reads the setting

    Owner owner;
    plat::gui::refreshNow();
    DialogAnswers answers;
    this->server->signal(SIGSTOP);
    auto started = Clock::now();
    EXPECT_EQ(add(fileOf(1024, "while-stopped.dwg"), owner.handle()), kServerSilent);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(60));
    this->server->signal(SIGCONT);
    ASSERT_FALSE(answers.seen.empty());
    EXPECT_EQ(answers.seen[0], "The library Default did not answer in time: its server " + relay->url() +
                                   " may have stopped. It may still do what was asked once it answers: look there before asking again.");
}

// A check-out whose file comes slowly, started without the status messages:
// after a second the status window opens by itself and shows the kilobytes
// received with Cancel; Cancel ends the command, leaves no file, and the
// document is not left checked out.
TEST_F(SlowLibrary, ACancelledCheckOutLeavesTheDocumentAsItWas)
{
    const DocId id = addDirectly(fileOf(6u << 20, "survey.dwg"));
    ASSERT_EQ(documents(), 1u);
    Owner owner;
    plat::gui::refreshNow();
    DialogAnswers answers;
    relay->limitDownload(512u << 10);

    std::vector<std::string> progress;
    bool pressed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        plat::Window* status = statusWindow();
        if (!status || pressed)
            return;
        const std::string line = status->itemText(VYXDMMSG_IDC_STATUS_PROGRESS);
        if (!line.empty() && (progress.empty() || progress.back() != line))
            progress.push_back(line);
        auto* cancel = qobject_cast<QPushButton*>(plat::gui::widgetOfControl(status->handle(), plat::IDCANCEL));
        if (!cancel || !cancel->isVisible() || progress.size() < 2 ||
            progress.back().find("KB received") == std::string::npos)
            return;
        pressed = true;
        EXPECT_TRUE(screentest::clickByX(cancel)) << "Cancel is not shown to click";
    });
    watch.start(100);

    const fs::path work = qantest::freshFolder("checked-out");
    const auto started = Clock::now();
    const int result = checkOut(id, work, owner.handle());
    watch.stop();
    EXPECT_TRUE(pressed) << "Cancel was never offered; progress: " << ::testing::PrintToString(progress);
    EXPECT_EQ(result, kRequestCancelled);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(30)) << "long before the whole file would come";
    EXPECT_EQ(statusWindow(), nullptr) << "the window went with the call";
    EXPECT_TRUE(fs::is_empty(work)) << "no file left";
    EXPECT_EQ(checkedOut(), 0u) << "the check-out the server made is undone";

    // At full speed the check-out goes through.
    relay->limitDownload(0);
    EXPECT_EQ(checkOut(id, work, owner.handle()), S_OK) << ::testing::PrintToString(answers.seen);
    EXPECT_EQ(checkedOut(), 1u);
}

// A connection the relay ends is ended for the client too while a program
// the test started meanwhile runs (a drop starts the file manager's
// stand-in): the stand-in kept the relay's end open, the desktop saw no end
// and sent its next request into it, and waited out its time-out.
TEST(Relay, AConnectionTheServerEndsEndsForTheClientWhileAProgramStartedMeanwhileRuns)
{
    sockaddr_in address{};
    const int listening = qantest::loopbackListener(address, 4);
    ASSERT_GE(listening, 0);
    desktoptest::Relay relay(ntohs(address.sin_port));
    const std::string url = relay.url();
    sockaddr_in through{};
    through.sin_family = AF_INET;
    through.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    through.sin_port = htons(static_cast<uint16_t>(std::stoi(url.substr(url.rfind(':') + 1))));
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&through), sizeof through), 0);
    // The relay has both ends once the server has the connection.
    const int served = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(served, 0);
    qantest::Child program({"/bin/sleep", "120"}, qantest::environmentWith({}));
    ::close(served);
    pollfd wait{client, POLLIN, 0};
    char byte = 0;
    EXPECT_EQ(::poll(&wait, 1, 30000), 1) << "no end of the connection reached the client";
    EXPECT_EQ(::recv(client, &byte, 1, MSG_DONTWAIT), 0);
    program.end(SIGKILL);
    ::close(client);
    ::close(listening);
}
