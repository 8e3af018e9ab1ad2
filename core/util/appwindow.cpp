// core/util/appwindow.cpp — other programs' windows by title, the waits for
// them, and the outside viewer's raster overlays.

#include "core/util/appwindow.h"

#include "core/util/file.h"
#include "core/util/fileinternal.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "platform/find.h"
#include "platform/windowlist.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using namespace vyxutil_internal;

namespace {

// Finds windows by title text, waits for them with a time limit, and swaps a drawing's path for a
// raster overlay beside it. The lookups and both waits go through findByTitle, which scans the
// window list anew on each call, so a handle tells only what was there at that look. The waits
// count whole seconds from tickSeconds and let messages run between looks. The overlay check is
// separate: it works on files and writes its answer into the caller's own path buffer.
constexpr std::size_t kTitleMax = 255;
constexpr const char* kViewerTitle = "AUTOVUE";
constexpr DWORD kLookInterval = 250;   // ms between looks for a program's window
// Compared with the time kept from the round before, so another look always follows the last
// delay: with a start of 10, the round at tick 12 stores 2 and the next one ends the loop.
constexpr DWORD kGiveUpAfter = 2;      // whole seconds measured at the previous look
// Reached only when a single round takes long: a jump from 1 elapsed second to 6 fails, while a
// steady count stops at kGiveUpAfter first.
constexpr DWORD kTooLate = 5;          // whole seconds since the start
constexpr DWORD kViewerPumpWait = 10;  // ms to wait for messages between looks for the viewer

constexpr const char* kOverlayExtensions[] = {".TIF", ".RLC", ".CIT", ".G4", ".GP4"};
constexpr const char* kTiffExtension = ".TIF";
constexpr const char* kTiffReferenceExtension = ".REF";

// Whole seconds of the tick count, as the waits measure time.
DWORD tickSeconds()
{
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<seconds>(steady_clock::now().time_since_epoch()).count());
}

HWND findByTitle(const char* text)
{
    // A null text matches nothing, so a wait for it runs its time out. An empty text is contained
    // in any title and gives the first visible window.
    if (!text)
        return {};
    for (const plat::TopLevelWindow& w : plat::listTopLevelWindows()) {
        if (!w.visible)
            continue;
        std::string title = w.title.substr(0, kTitleMax);
        // Only a to z are raised, independent of the locale: "AutoVue 3D" becomes "AUTOVUE 3D".
        for (char& c : title)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        if (title.find(text) != std::string::npos)
            return w.handle;
    }
    return {};
}

// The name of an existing file as it is on disk (the lookup ignores case).
std::string nameOnDisk(const std::string& path)
{
    std::vector<plat::FindData> found;
    if (plat::findFiles(path, &found) != 0 || found.empty())
        return path;
    // The folder part stays as the caller wrote it; only the last component takes the spelling
    // found on disk.
    return path.substr(0, lastComponent(path.c_str())) + found.front().name;
}

} // namespace

HWND vyxutil_appGetWindowHandleByTitle(const char* text)
{
    return guarded(HWND{}, [&] {
        plat::TraceScope scope(fileTrace(), "vyxutil_appGetWindowHandleByTitle");
        const HWND window = findByTitle(text);
        plat::tracef(fileTrace(), plat::kTraceDetail, "Returned: %u", window.id);
        return window;
    });
}

HRESULT vyxutil_appWaitForApplicationByTitle(const char* text)
{
    return guarded(E_FAIL, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_appWaitForApplicationByTitle");
        const DWORD start = tickSeconds();
        DWORD previous = 0;
        while (!findByTitle(text)) {
            if (previous >= kGiveUpAfter)
                break;
            const DWORD elapsed = tickSeconds() - start;
            if (elapsed > kTooLate) {
                plat::traceDetail(fileTrace(), "Returned: error");
                return E_FAIL;
            }
            vyxutil_utlDelayByMilliseconds(kLookInterval);
            previous = elapsed;
        }
        // The loop ends on a hit or on time, so one last look decides the result.
        const bool found = static_cast<bool>(findByTitle(text));
        plat::traceDetail(fileTrace(), found ? "Returned: success" : "Returned: error");
        return found ? S_OK : E_FAIL;
    });
}

HWND vyxutil_appGetAutoVueWindow()
{
    return guarded(HWND{}, [&] {
        plat::TraceScope scope(fileTrace(), "vyxutil_appGetAutoVueWindow");
        const HWND window = findByTitle(kViewerTitle);
        plat::tracef(fileTrace(), plat::kTraceDetail, "Returned: %u", window.id);
        return window;
    });
}

HRESULT vyxutil_appWaitForAutoVue()
{
    return guarded(E_FAIL, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_appWaitForAutoVue");
        const DWORD start = tickSeconds();
        DWORD previous = 0;
        while (!findByTitle(kViewerTitle) && previous < kGiveUpAfter) {
            const DWORD elapsed = tickSeconds() - start;
            if (elapsed > kTooLate) {
                plat::traceDetail(fileTrace(), "Returned: error");
                return E_FAIL;
            }
            // A short wait for messages in place of spinning between looks.
            plat::waitForMessages(kViewerPumpWait);
            vyxutil_utlPeekMessage();
            previous = elapsed;
        }
        // Runs also when the first look succeeded and the loop body never did.
        vyxutil_utlPeekMessage();
        plat::traceDetail(fileTrace(), "Returned: success");
        return S_OK;
    });
}

HRESULT vyxutil_appVerifyIfOverlayExistsForAutoVue(char* path)
{
    return guarded(S_OK, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_appVerifyIfOverlayExistsForAutoVue");
        if (!path)
            return S_OK;
        const std::string drawing(path, strnlen(path, kMaxPath));
        const std::size_t dot = extensionDot(drawing.c_str());
        if (dot == std::string::npos || vyxutil_utlStricmp(drawing.c_str() + dot, ".DWG") != 0)
            return S_OK;
        const std::string base = drawing.substr(0, dot);
        for (const char* extension : kOverlayExtensions) {
            const std::string candidate = base + extension;
            if (!vyxutil_fileDoesFileExist(candidate.c_str()))
                continue;
            const bool isTiff = std::strcmp(extension, kTiffExtension) == 0;
            if (!isTiff || vyxutil_fileDoesFileExist((base + kTiffReferenceExtension).c_str())) {
                // Never longer than the drawing's path: the extensions are at most as long as ".dwg".
                const std::string overlay = nameOnDisk(candidate);
                // The old length plus the terminator is all the room known to be in the caller's
                // buffer: for "plan.dwg" that is 9 bytes.
                vyxutil_utlSafeStrcpy(path, drawing.size() + 1, overlay.c_str());
                plat::tracef(fileTrace(), plat::kTraceDetail, "Overlay: %s", overlay.c_str());
            }
            // The first raster file present ends the search even when it was not taken: plan.TIF
            // without plan.REF leaves the path alone although plan.RLC exists.
            break;
        }
        return S_OK;
    });
}
