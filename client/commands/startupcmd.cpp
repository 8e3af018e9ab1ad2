// client/commands/startupcmd.cpp — the desktop's start-up and close, and
// what a library does after each login and before each logout. The desktop
// remembers its page for its next start. The scheduled purge of the
// library's cache, the refresh of the user's preferences and their writing
// back are not here yet: both library steps do nothing and succeed.

#include "client/commands/clcmdinternal.h"

#include "library/cache/vyxcache.h"

namespace clcmd {

HRESULT vyxstartupcmd_cmdStartupLibrary(ClientLib* /*lib*/, HWND /*window*/)
{
    return S_OK;
}

HRESULT vyxstartupcmd_cmdCloseLibrary(ClientLib* /*lib*/, HWND /*window*/)
{
    return S_OK;
}

} // namespace clcmd

HRESULT vyxDmCmdStartupDesktop(HWND /*parent*/, const char* desktopUrl)
{
    if (!desktopUrl || !*desktopUrl) {
        QAN_TRACE_ERROR(clcmd::trace(), "'pchDesktopURL' = NULL.");
        return E_FAIL;
    }
    // A page that cannot be remembered only means the next start opens the
    // one remembered before.
    vyxcache_clientSetDesktopIniValue(desktopUrl, "Startup", "DefaultPage");
    return S_OK;
}

HRESULT vyxDmCmdCloseDesktop(HWND /*parent*/)
{
    const plat::TraceScope scope(clcmd::trace(), "vyxDmCmdCloseDesktop");
    return S_OK;
}
