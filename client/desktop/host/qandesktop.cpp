// client/desktop/host/qandesktop.cpp — the desktop's page: creates the
// desktop control by its class, sets its properties, hands it the page's
// address and cookie, and shows its window as the program's main window;
// closing that window ends the desktop and the program.
//
//     qandesktop [--cache-server NAME] [--soap-server-url URL] [--library-group NAME]
//                [--cookie TEXT] [--page-url URL] [--screenshot FILE.png]
//
// Each setting also comes from the environment (QAN_DESKTOP_CACHE_SERVER,
// QAN_DESKTOP_SOAP_SERVER_URL, QAN_DESKTOP_LIBRARY_GROUP, QAN_DESKTOP_COOKIE);
// the command line wins. Without either, the cache server is this computer
// and the library group "Default", the one a library server's first start
// lists its library in. With --screenshot the program saves a picture of
// its window once the desktop has started and ends.
//
// The window opens where the person left it ("qandesktop.ini" in the data
// home, section [Window]), else over most of the screen.
//
// SIGINT (Ctrl-C in make run's terminal) and SIGTERM end the program as
// closing its window does, so that what it keeps on disk while it runs
// (its emptied working folders) goes with it; a second one ends it at once.

#include "client/desktop/desktophost.h"
#include "interfaces/vyxdesktop.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/commandline.h"
#include "platform/environment.h"
#include "platform/gui/qtview.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/stopsignals.h"
#include "platform/system.h"
#include "platform/window.h"

#include <QApplication>
#include <QMetaObject>
#include <QEvent>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kDefaultLibraryGroup = "Default";

struct Settings {
    std::string cacheServer;
    std::string soapServerUrl;
    std::string libraryGroup;
    std::optional<std::string> cookie;
    std::string pageUrl = "qandesktop:/desktop/default.htm";
    std::string screenshot;
};

std::string environmentOr(const char* name, const std::string& fallback)
{
    const std::optional<std::string> value = plat::environmentVariable(name);
    return value ? *value : fallback;
}

constexpr const char* kUsage =
    "usage: qandesktop [--cache-server NAME] [--soap-server-url URL] [--library-group NAME]\n"
    "                  [--cookie TEXT] [--page-url URL] [--screenshot FILE.png]\n"
    "The desktop's window on the libraries of the cache server (default this computer) in the\n"
    "library group (default \"Default\"); each setting may also come from QAN_DESKTOP_CACHE_SERVER,\n"
    "QAN_DESKTOP_SOAP_SERVER_URL, QAN_DESKTOP_LIBRARY_GROUP and QAN_DESKTOP_COOKIE.\n";

bool readSettings(int argc, char** argv, Settings& s)
{
    s.cacheServer = environmentOr("QAN_DESKTOP_CACHE_SERVER", plat::computerName());
    s.soapServerUrl = environmentOr("QAN_DESKTOP_SOAP_SERVER_URL", "");
    s.libraryGroup = environmentOr("QAN_DESKTOP_LIBRARY_GROUP", kDefaultLibraryGroup);
    if (auto cookie = plat::environmentVariable("QAN_DESKTOP_COOKIE"))
        s.cookie = *cookie;
    const std::pair<const char*, std::string*> options[] = {
        {"--cache-server", &s.cacheServer}, {"--soap-server-url", &s.soapServerUrl},
        {"--library-group", &s.libraryGroup}, {"--page-url", &s.pageUrl}, {"--screenshot", &s.screenshot}};
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        std::string* field = nullptr;
        for (const auto& [name, target] : options)
            if (option == name)
                field = target;
        if (field == nullptr && option != "--cookie") {
            std::fprintf(stderr, "qandesktop: unknown option %s\n", option.c_str());
            return false;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "qandesktop: %s needs a value\n", option.c_str());
            return false;
        }
        const std::string value = argv[++i];
        if (field)
            *field = value;
        else
            s.cookie = value;
    }
    return true;
}

constexpr const char* kPlacementFile = "qandesktop.ini";
constexpr const char* kPlacementSection = "Window";
constexpr struct {
    const char* key;
    int plat::Rect::*field;
} kPlacementKeys[] = {{"Left", &plat::Rect::x}, {"Top", &plat::Rect::y},
                      {"Width", &plat::Rect::width}, {"Height", &plat::Rect::height}};
constexpr int kSmallestSide = 200;        // pixels; a smaller window left behind is not taken again
constexpr double kFirstShare = 0.85;      // of the screen's width and height, the first time

// Where the window opens: as the person left it, when that still lies on
// the screen; else most of the screen, centred.
plat::Rect startPlacement()
{
    QRect screen(0, 0, 1280, 1024);
    if (const QScreen* s = QGuiApplication::primaryScreen())
        screen = s->availableGeometry();
    plat::Rect left;
    bool stored = true;
    for (const auto& k : kPlacementKeys) {
        char value[32] = {};
        plat::profileGetString(kPlacementSection, k.key, "", value, sizeof value, kPlacementFile);
        char* end = nullptr;
        const long number = std::strtol(value, &end, 10);
        stored = stored && value[0] && *end == '\0' && number > -100000 && number < 100000;
        left.*k.field = static_cast<int>(number);
    }
    const QRect kept(left.x, left.y, left.width, left.height);
    if (stored && left.width >= kSmallestSide && left.height >= kSmallestSide && screen.intersects(kept)) {
        const QRect fitted = kept.intersected(screen);
        return {fitted.x(), fitted.y(), fitted.width(), fitted.height()};
    }
    const int width = static_cast<int>(screen.width() * kFirstShare);
    const int height = static_cast<int>(screen.height() * kFirstShare);
    return {screen.x() + (screen.width() - width) / 2, screen.y() + (screen.height() - height) / 2, width, height};
}

void savePlacement(const plat::Rect& r)
{
    std::vector<plat::ProfileWrite> writes;
    for (const auto& k : kPlacementKeys)
        writes.push_back({kPlacementSection, k.key, std::to_string(r.*k.field)});
    plat::profileWriteStrings(writes, kPlacementFile);
}

// Keeps the place the person leaves the window in, for the next start: it
// is taken as the window goes (hidden before it is destroyed), and also a
// moment after each move or resize. Ctrl-C in make run's terminal ends the
// desktop by a signal, with no window hidden, and the place the person had
// given it was lost: the next start opened over most of the screen again.
class PlacementKeeper : public QObject {
public:
    explicit PlacementKeeper(QWidget* page) : page_(page)
    {
        settled_.setSingleShot(true);
        settled_.setInterval(kSettleMs);
        QObject::connect(&settled_, &QTimer::timeout, this, [this] {
            if (page_->isVisible())
                keep();
        });
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != page_)
            return false;
        if (event->type() == QEvent::Hide) {
            settled_.stop();
            keep();
        } else if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            settled_.start();   // a drag moves it many times: the place it stops at
        }
        return false;
    }

private:
    static constexpr int kSettleMs = 300;
    void keep() const
    {
        if (page_->isMinimized())
            return;
        const QRect g = page_->geometry();
        savePlacement({g.x(), g.y(), g.width(), g.height()});
    }
    QWidget* page_;
    QTimer settled_;
};

// The classes the desktop and the commands it runs create, registered from
// their modules beside this program as an installation would have: the
// desktop itself, transfers, the SOAP clients of library and cache, the
// cache manager, and the messenger and message view of the message pane (a
// desktop on a data home of its own has no server to register them there).
// A module that is not installed is left out.
void registerClientClasses()
{
    for (const char* name :
         {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC", "QanDsk", "QanPrly", "QanMsgVw"}) {
        const plat::ModuleHandle module = plat::loadModule(name);
        if (auto registerServer = plat::moduleFunction<plat::DllRegisterServerFunction>(module, "DllRegisterServer"))
            registerServer();
    }
}

void putText(IVyxDmsDesktop* desktop, HRESULT (IVyxDmsDesktop::*put)(BSTR), const std::string& value)
{
    plat::Bstr text = plat::Bstr::fromUtf8(value);
    (desktop->*put)(text.get());
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts, so that every thread blocks them.
    plat::endOnStopSignals([] {
        // An open dialog is cancelled. Queued, so that it runs in the event
        // loop, where quit() closes the windows; a window that a command
        // still holds refuses that close, which quit() takes as an answer,
        // so exit() ends the loops all the same. Before the application is
        // made, the loop does not start at all.
        plat::cancelDialogs();
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [] {
                    QApplication::quit();
                    QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
    });
    // The command line is answered before Qt starts, which ends a program
    // without a display before it could say a word of its own.
    if (plat::asksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Settings settings;
    if (!readSettings(argc, argv, settings)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!plat::gui::qtCanStart()) {
        std::fprintf(stderr, "qandesktop: no display to show the desktop on\n");
        return 1;
    }
    QApplication app(argc, argv);
    if (!plat::gui::useQtView()) {
        std::fprintf(stderr, "qandesktop: no display to show the desktop on\n");
        return 1;
    }
    plat::CoInitialize(nullptr);

    registerClientClasses();
    IVyxDmsDesktop* desktop = nullptr;
    if (const HRESULT hr = plat::CoCreateInstance(CLSID_VyxDmsDesktop, nullptr, plat::CLSCTX_INPROC_SERVER,
                                                  IID_IVyxDmsDesktop, reinterpret_cast<void**>(&desktop));
        FAILED(hr) || !desktop) {
        std::fprintf(stderr, "qandesktop: the desktop control cannot be created (%08X)\n", static_cast<unsigned>(hr));
        return 1;
    }
    putText(desktop, &IVyxDmsDesktop::put_CacheServer, settings.cacheServer);
    putText(desktop, &IVyxDmsDesktop::put_SOAPServerURL, settings.soapServerUrl);
    putText(desktop, &IVyxDmsDesktop::put_LibraryGroup, settings.libraryGroup);

    IVyxDesktopSite* site = nullptr;
    desktop->QueryInterface(IID_IVyxDesktopSite, reinterpret_cast<void**>(&site));
    if (site == nullptr) {
        desktop->Release();
        return 1;
    }
    plat::Bstr url = plat::Bstr::fromUtf8(settings.pageUrl);
    plat::Bstr cookie(settings.cookie ? plat::bstrFromUtf8(*settings.cookie) : nullptr);
    plat::Bstr container = plat::Bstr::fromUtf8(settings.pageUrl);
    site->SetPage(url.get(), cookie.get(), container.get());

    LONG window = 0;
    int result = 0;
    if (FAILED(site->CreateControlWindow(0, &window))) {
        result = 1;   // another desktop runs: the control said so
    } else {
        // The control's window is the page's main window: it takes the
        // page's size, and the program ends when it is closed.
        const plat::WindowHandle handle{static_cast<std::uint32_t>(window)};
        if (plat::Window* w = plat::windowFromHandle(handle)) {
            w->setTitle("Desktop");
            w->move(startPlacement());
        }
        plat::gui::refreshNow();
        QWidget* page = plat::gui::widgetOfWindow(handle);
        if (page == nullptr) {
            result = 1;
        } else {
            QObject::connect(page, &QObject::destroyed, &app, [] { QApplication::quit(); });
            PlacementKeeper keeper(page);
            if (!settings.screenshot.empty()) {
                QTimer::singleShot(300, &app, [&] {
                    plat::gui::refreshNow();
                    if (QWidget* shown = plat::gui::widgetOfWindow(handle))
                        result = shown->grab().toImage().save(QString::fromStdString(settings.screenshot)) ? 0 : 1;
                    site->DestroyControlWindow();
                });
            }
            if (!plat::stopAsked())
                app.exec();
        }
        site->DestroyControlWindow();
    }
    site->Release();
    desktop->Release();
    plat::CoUninitialize();
    return result;
}
