// client/commands/desktopstart.cpp — programs outside the desktop (the
// integration add-ins, automation, the mail-attachment handler) ask whether
// the desktop runs, start its page when it does not (the desktop program on
// its own pages, else a browser), and wait until the user has logged in to
// a library.

#include "client/commands/macrocmd.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/fileprogram.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/sysutil.h"
#include "core/util/textutil.h"
#include "library/cache/vyxcache.h"
#include "platform/asciitext.h"
#include "platform/association.h"
#include "platform/module.h"
#include "platform/process.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

using namespace clcmd;

namespace {

constexpr int kNotRunning = -2;
constexpr int kLoginTimedOut = -3;
constexpr DWORD kIdleWaitMs = 300000;
constexpr std::uint64_t kAppearLimitMs = 120000;
constexpr DWORD kPollMs = 100;
constexpr std::size_t kPageSize = 261;
constexpr UINT kLoginCaption = 1354;
constexpr UINT kLoginText = 1355;

std::uint64_t steadyNow()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

struct Clock {
    std::mutex lock;
    DesktopClock clock{steadyNow, vyxutil_utlDelayByMilliseconds};
};

Clock& theClock()
{
    static Clock clock;
    return clock;
}

DesktopClock currentClock()
{
    std::lock_guard guard(theClock().lock);
    return theClock().clock;
}

// The desktop's own pages: those of the folder desktop/ of the programs
// (make run's), and those of the desktop's own address scheme. The desktop
// program hosts them; a browser given one would show a page and no desktop.
constexpr const char* kDesktopProgram = "qandesktop";
constexpr const char* kDesktopScheme = "qandesktop:";

// A file address with its escapes (%XX) read back.
std::string unescaped(const std::string& address)
{
    std::string path;
    for (std::size_t i = 0; i < address.size(); ++i) {
        const auto hex = [&](std::size_t at) {
            const char c = at < address.size() ? address[at] : '\0';
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        };
        if (address[i] == '%' && hex(i + 1) && hex(i + 2)) {
            path += static_cast<char>(std::stoi(address.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += address[i];
        }
    }
    return path;
}

// The desktop program, when the page is one of its own and the program
// lies beside this one; else empty.
std::string desktopHostFor(const std::string& page)
{
    const std::string folder = plat::moduleFolder();
    if (folder.empty())
        return {};
    const std::string program = folder + "/" + kDesktopProgram;
    if (::access(program.c_str(), X_OK) != 0)
        return {};
    if (page.rfind(kDesktopScheme, 0) == 0)
        return program;
    constexpr std::string_view kFile = "file://";
    if (page.rfind(kFile, 0) != 0)
        return {};
    // Both read as the paths they lead to, so that "desktop/../" names no
    // page of the desktop's and a folder reached by a link still matches.
    const auto resolved = [](const std::string& path) {
        std::error_code error;
        const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
        return (error ? std::filesystem::path(path).lexically_normal() : real).string();
    };
    const std::string own = resolved(folder + "/desktop") + "/";
    return resolved(unescaped(page.substr(kFile.size()))).rfind(own, 0) == 0 ? program : std::string();
}

// Starts a program for the page and waits for it as asked. 0, or the
// start's error. Nobody here waits for its end: it is reaped in the
// background when it ends, so a desktop or browser closed while the
// program that started it (an office, say) runs on leaves no zombie.
DWORD startFor(std::vector<std::string> arguments, BOOL wait, DWORD milliseconds)
{
    // A started program counts as ready for input once it has had its time
    // to come up, or once it has ended.
    DWORD exitCode = plat::kStillActive;
    return plat::startDetachedProcess(arguments, nullptr, wait ? std::min<DWORD>(milliseconds, kPollMs) : 0,
                                      &exitCode);
}

} // namespace

namespace clcmd {

void setDesktopClock(DesktopClock clock)
{
    std::lock_guard guard(theClock().lock);
    theClock().clock = clock.now && clock.wait ? std::move(clock) : DesktopClock{steadyNow, vyxutil_utlDelayByMilliseconds};
}

} // namespace clcmd

int vyxmacrocmd_desktopIsRunning()
{
    return vyxdsktpcmd_desktopIsRunning() ? 0 : kNotRunning;
}

int vyxmacrocmd_desktopGetWindow(HWND* window)
{
    return vyxdsktpcmd_getDesktopWindow(window);
}

int vyxmacrocmd_desktopOpenPage(const char* page, BOOL wait, DWORD milliseconds)
{
    if (!page || !*page)
        return E_FAIL;
    // The desktop's own page starts the desktop program on it, a process of
    // its own as a new browser would be.
    if (const std::string host = desktopHostFor(page); !host.empty())
        return static_cast<int>(startFor({host, "--page-url", page}, wait, milliseconds));
    char program[kPathSize] = {};
    vyxutil_fileGetExecutable(program, "1.HTM");
    const std::string path = plat::asciiLowered(program);
    if (path.find("iexplore.exe") != std::string::npos)
        return static_cast<int>(startFor({program, "-new", page}, wait, milliseconds));
    // The shell's "open": the store's open command of the page's type, the
    // page in place of its "%1", else the host's handler of the address.
    std::string command;
    if (plat::associationOpenCommand(".htm", &command) == 0 && !plat::commandProgram(command).empty())
        return static_cast<int>(startFor({plat::commandProgram(command), page}, wait, milliseconds));
    return static_cast<int>(plat::hostOpenAddress(page));
}

int vyxmacrocmd_desktopStart(HWND parent)
{
    if (vyxmacrocmd_desktopIsRunning() == 0)
        return 0;
    char page[kPageSize] = {};
    vyxcache_clientGetDesktopIniValue(page, sizeof page, "Startup", "DefaultPage");
    if (!page[0])
        return kNotRunning;
    DesktopStartDialog dialog;
    if (dialog.doModal(ownerOr(parent)) != plat::IDOK)
        return kNotRunning;
    vyxmacrocmd_desktopOpenPage(page, 1, kIdleWaitMs);
    const DesktopClock clock = currentClock();
    const std::uint64_t started = clock.now();
    while (vyxmacrocmd_desktopIsRunning() != 0) {
        if (clock.now() - started >= kAppearLimitMs)
            break;
        clock.wait(kPollMs);
    }
    return vyxmacrocmd_desktopIsRunning();
}

int vyxmacrocmd_desktopWaitForLogin(LONG /*reserved*/, LONG seconds, BOOL show)
{
    if (vyxmacrocmd_desktopIsRunning() != 0)
        return kNotRunning;
    HWND desktopWindow{};
    vyxdsktpcmd_getDesktopWindow(&desktopWindow);
    if (show)
        vyxdmmsg_dialogsDisplayMsg(desktopWindow, resources(), plat::MB_ICONEXCLAMATION, kLoginCaption, kLoginText);
    const DesktopClock clock = currentClock();
    const std::uint64_t started = clock.now();
    const std::uint64_t limit = static_cast<std::uint64_t>(std::max<LONG>(seconds, 0)) * 1000;
    int result = kLoginTimedOut;
    for (;;) {
        clock.wait(kPollMs);
        utlVyxList libraries{};
        if (vyxdsktpcmd_libraryGetList(&libraries, 0, nullptr) == S_OK) {
            const auto* records = static_cast<const ClientLib*>(libraries.pArray.get());
            for (DWORD i = 0; records && i < libraries.dwNumInList; ++i)
                if (records[i].session.lLoggedIn != 0)
                    result = 0;
        }
        vyxdmobj_ClientLibListFree(&libraries);
        if (result == 0 || vyxmacrocmd_desktopIsRunning() != 0)
            break;
        if (clock.now() - started >= limit)
            break;
    }
    if (show && vyxmacrocmd_desktopIsRunning() == 0) {
        // The browser that holds the desktop goes out of the caller's way.
        if (plat::Window* browser = plat::windowFromHandle(desktopWindow))
            browser->minimize(true);
    }
    return result;
}

// ---- The start question ------------------------------------------------------------------

namespace clcmd {

const plat::DialogTemplate& desktopStartTemplate()
{
    static const plat::DialogTemplate tpl{
        kDesktopStartDialog,
        "Start the Desktop",
        {
            {11001, plat::ControlKind::kStatic, "The desktop is not running. Start it now?"},
            {plat::IDOK, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton},
            {plat::IDCANCEL, plat::ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

DesktopStartDialog::DesktopStartDialog() : Dialog(desktopStartTemplate(), resources()) {}

bool DesktopStartDialog::onInitDialog()
{
    centerOn(owner());
    return true;
}

} // namespace clcmd
