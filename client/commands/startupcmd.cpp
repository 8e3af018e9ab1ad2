// client/commands/startupcmd.cpp — the desktop's start-up and close, and
// what a library does after each login and before each logout: the
// scheduled purge of the library's client cache, the refresh of the user's
// preferences from the cache server, and at the close their writing back
// and the emptying of the view folder.
//
// Nothing here asks the user anything, and a failing step never fails the
// login or the logout: it is traced and the next step runs.

#include "client/commands/clcmdinternal.h"
#include "client/commands/docwindow.h"

#include "core/objects/records/cfgrecords.h"
#include "core/util/filedir.h"
#include "core/util/formatmsg.h"
#include "core/util/msg/dmmsg.h"
#include "library/cache/vyxcache.h"

namespace {

using namespace clcmd;

constexpr std::size_t kUserChars = 150;
constexpr UINT kPurgeStampsDiffer = 16200;
constexpr UINT kPurgeScheduled = 16201;
constexpr UINT kPurgeStatusText = 2053;
constexpr int kPurgeHoldSeconds = 1;
constexpr LONG kReadLocalOnly = 1;
constexpr LONG kReadRefreshed = 0;
constexpr LONG kPurgeModeNewSession = 2;

// The view settings of the client configuration: a flag word and the view
// folder that follows it.
constexpr std::size_t kClientViewFlags = 1360;
constexpr std::size_t kClientViewFolderSize = 256;
constexpr DWORD kEmptyViewFolderAtClose = 0x4;

} // namespace

namespace clcmd {

HRESULT vyxstartupcmd_cmdLibraryScheduledPurge(HWND /*window*/, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxstartupcmd_cmdLibraryScheduledPurge");
    if (!lib)
        return E_FAIL;
    const CacheKeys keys = cacheKeys(lib);
    CachePurgeCfg local{};
    CachePurgeCfg server{};
    // A local copy that does not exist reads as all zero.
    vyxcache_clientReadCachePurgeCfg(&local, keys.library, keys.cacheMachine, keys.soapUrl, kReadLocalOnly);
    if (const HRESULT hr =
            vyxcache_clientReadCachePurgeCfg(&server, keys.library, keys.cacheMachine, keys.soapUrl, kReadRefreshed);
        hr != S_OK) {
        QAN_TRACE_ERROR(trace(), "Function 'vyxcache_clientReadCachePurgeCfg' returned not successful.");
        plat::tracef(trace(), plat::kTraceData, "Return: %d", static_cast<int>(hr));
        return hr;
    }

    UINT due = 0;
    if (local.lGeneration != server.lGeneration) {
        due = kPurgeStampsDiffer;
    } else {
        ClientCheck check = server.schedule;
        if (vyxcache_clientCheckForUpdate(&check, static_cast<DWORD>(local.lLastPurgeTime),
                                          local.schedule.dwParameter, keys.library) != 0)
            due = kPurgeScheduled;
    }

    LONG opened = 0;
    if (due != 0) {
        char message[1024] = {};
        vyxutil_utlRscFormatMsg(message, sizeof message, resources(), due, keys.library);
        // Shown only where a status window is open already: no owner is given.
        vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusAddLine, kPurgeHoldSeconds,
                                         kPurgeStatusText, message);
        vyxcache_clientPurgeLibraryCache(keys.library, keys.cacheMachine, keys.soapUrl);
    } else {
        // The local copy takes the server's mode and parameters and keeps its
        // own history.
        CachePurgeCfg kept = server;
        kept.lGeneration = local.lGeneration;
        kept.lLastPurgeTime = local.lLastPurgeTime;
        if (server.schedule.mode == kPurgeModeNewSession)
            kept.schedule.dwParameter = local.schedule.dwParameter;
        vyxcache_clientWriteCachePurgeCfg(&kept, keys.library, keys.cacheMachine);
    }
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    plat::tracef(trace(), plat::kTraceData, "Return: %d", 0);
    return S_OK;
}

HRESULT vyxstartupcmd_cmdStartupLibrary(ClientLib* lib, HWND window)
{
    const plat::TraceScope scope(trace(), "vyxstartupcmd_cmdStartupLibrary");
    if (!lib)
        return S_OK;
    vyxstartupcmd_cmdLibraryScheduledPurge(window, lib);

    ObjectRecord prefs(libraryType(lib), vyxDmObjTypeClientPrefsCfg);
    if (!prefs)
        return S_OK;
    std::string user, group;
    sessionUserAndGroup(lib, kUserChars, user, group);
    const CacheKeys keys = cacheKeys(lib);
    // Fetched from the cache server first: the local copy is brought up to date.
    if (vyxcache_clientReadUserPrefs(prefs.get(), keys.library, keys.cacheMachine, keys.soapUrl, libraryType(lib),
                                     user.c_str(), 1) != S_OK)
        QAN_TRACE_ERROR(trace(), "Function 'vyxcache_clientReadUserPrefs' returned not successful.");
    return S_OK;
}

HRESULT vyxstartupcmd_cmdCloseLibrary(ClientLib* lib, HWND /*window*/)
{
    const plat::TraceScope scope(trace(), "vyxstartupcmd_cmdCloseLibrary");
    if (!lib)
        return S_OK;
    // The library's document window closes with it.
    vyxdocwndcmd_closeLibraryWindow(lib->session.hdr.achName);
    ObjectRecord client(libraryType(lib), vyxDmObjTypeClientCfg);
    ObjectRecord prefs(libraryType(lib), vyxDmObjTypeClientPrefsCfg);
    if (!client || !prefs)
        return S_OK;
    std::string user, group;
    sessionUserAndGroup(lib, kUserChars, user, group);
    const CacheKeys keys = cacheKeys(lib);
    if (vyxcache_clientReadUserPrefs(prefs.get(), keys.library, keys.cacheMachine, keys.soapUrl, libraryType(lib),
                                     user.c_str(), 0) == S_OK) {
        if (vyxcache_clientWriteUserPrefs(prefs.get(), keys.library, keys.cacheMachine, keys.soapUrl, 1) != S_OK)
            QAN_TRACE_ERROR(trace(), "Function 'vyxcache_clientWriteUserPrefs' returned not successful.");
    }

    // A configuration that cannot be read reads as zero: nothing is deleted.
    vyxdsktpcmd_clientLibraryGetLibAndClientCfg(nullptr, client.get(), lib, nullptr);
    const std::string folder = fieldText(client.get(), kClientViewFolder, kClientViewFolderSize);
    if ((wordAt(client.get(), kClientViewFlags) & kEmptyViewFolderAtClose) && !folder.empty())
        vyxutil_fileDeleteAllContainedFilesAndDirs(folder.c_str());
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
