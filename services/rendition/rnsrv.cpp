// services/rendition/rnsrv.cpp — QanRnSrv, the rendition service: the
// program, its four callbacks, the run of one library session (log in,
// activate the driver, work the queue, log out) and the stop checks that
// every later step asks.

#include "services/rendition/rnprc.h"

#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "interfaces/vyxdms.h"
#include "library/libmg.h"
#include "platform/environment.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace rn {

namespace {

plat::ModuleHandle gMessages{};

enum : unsigned {
    kMsgLogoutFailed = 11536,
};
constexpr SHORT kStatusDisplayOnly = 3;

} // namespace

QanTraceLog& processLog()
{
    static QanTraceLog log("QanRnPrc");
    return log;
}

QanTraceLog& serviceLog()
{
    static QanTraceLog log("QanRnSrv");
    return log;
}

plat::ModuleHandle messageModule() { return gMessages; }
void setMessageModule(plat::ModuleHandle module) { gMessages = module; }

} // namespace rn

using namespace rn;

namespace {

// The program's folder on PATH and as the current folder, so that what it
// starts by name is found beside it.
void insertProgramPath()
{
    std::string folder = plat::moduleFolder();
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    std::error_code ignored;
    std::filesystem::current_path(folder, ignored);
    const char* path = std::getenv("PATH");
    const std::string was = path ? path : "";
    const std::string now = pathWithFolder(was, folder);
    if (now != was)
        ::setenv("PATH", now.c_str(), 1);
}

int serviceSettings()
{
    plat::TraceScope scope(serviceLog(), "vyxrnsrv_ServiceSettingsFunc");
    return 0;
}

int libSettings(ServiceLibraryEntry*, HKEY)
{
    plat::TraceScope scope(serviceLog(), "vyxrnsrv_LibSettingsFunc");
    return 0;
}

int recover(ServiceLibraryEntry*)
{
    plat::TraceScope scope(serviceLog(), "vyxrnsrv_RecoverFunc");
    vyxservc_CheckForShutdown(1000);
    return 0;
}

std::string libraryName(const ClientLib& lib) { return text(lib.login.hdr.achName); }

// The request folders a session left behind when its process was killed:
// the session's working folder is its own (one instance of the service runs
// per data home), so on its first run whatever lies in it is gone work.
void removeLeftWork(ServiceThread* session)
{
    thread_local bool cleaned = false;
    if (cleaned || !session->workingFolder[0])
        return;
    cleaned = true;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(session->workingFolder, ec))
        std::filesystem::remove_all(entry.path(), ec);
}

int run(ServiceThread* session)
{
    plat::TraceScope scope(serviceLog(), "vyxrnsrv_RunFunc");
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(kStatusDisplayOnly);
    removeLeftWork(session);
    ClientLib* lib = &session->library;
    const std::string name = libraryName(*lib);
    static constexpr LONG kRenditionService = vyxServiceTypeRendition;
    if (FAILED(vyxservc_LibraryLogin(session, kLoginNetwork, &kRenditionService)))
        return 0;
    int more = 0;
    const int result = vyxservc_queueProcessService(&more, session, &renditionQueue());
    if (result == 0 && lib->pIVyxDmsLibrary.get()) {
        const HRESULT out = lib->pIVyxDmsLibrary.get()->SessionLogout();
        if (FAILED(out)) {
            vyxservc_PostRscStatusMsg(kMsgLogoutFailed, {}, 0, 1, static_cast<unsigned>(out),
                                      text(lib->session.hdr.achName).c_str());
            QAN_TRACE_ERROR(serviceLog(), "Logout error.");
        }
        vyxdmobj_SessionLogout(&lib->session);
        vyxlibmg_libraryObjectRelease(lib);
    }
    plat::tracef(serviceLog(), plat::kTraceDetail, "Returned: %d", result);
    return result;
}

} // namespace

BOOL vyxrnprc_verifyServiceCheckForQueueStop(ClientLib* lib)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_verifyServiceCheckForQueueStop");
    if (!lib) {
        QAN_TRACE_ERROR(processLog(), "pVyxLib is NULL");
        return 0;
    }
    LONG type = vyxServiceTypeRendition;
    Object config(libTypeOf(lib), vyxDmObjTypeServiceCfg, nullptr, &type);
    if (!config || FAILED(cfgCmd(config.get(), 1, lib)))
        return 0;
    DWORD flags = 0;
    std::memcpy(&flags, reinterpret_cast<const BYTE*>(config.get()) + 504, sizeof flags);
    return (flags & 1u) ? 0 : 1;
}

BOOL vyxrnprc_serviceCheckForStop(BOOL checkQueue)
{
    ServiceThread* session = nullptr;
    if (FAILED(vyxservc_GetServiceThreadData(&session)) || !session)
        return 0;
    if (session->bStoppingProcess) {
        plat::tracef(processLog(), plat::kTraceDetail, "Stopping Process...");
        return 1;
    }
    return vyxservc_queueCheckForStop(session, &renditionQueue(), checkQueue);
}

int main(int argc, char** argv)
{
    plat::ModuleHandle messages = vyxutil_utilGetLanguageDllHandle("QanMsgs");
    setMessageModule(messages ? messages : plat::moduleOfAddress(reinterpret_cast<const void*>(&run)));
    insertProgramPath();
    ServiceDescriptor d{};
    std::snprintf(d.serviceName, sizeof d.serviceName, "%s", "ORVDMRenditionManager");
    std::snprintf(d.displayName, sizeof d.displayName, "%s", "ORV Tq5 RZ Rendition Services");
    d.serviceType = kServiceTypeOwnInteractive;
    d.ServiceSettingsFunc = serviceSettings;
    d.LibSettingsFunc = libSettings;
    d.RecoverFunc = recover;
    d.RunFunc = run;
    return vyxservc_ExecuteService(argc, argv, &d);
}
