// services/automation/pcsrv.cpp — QanPcSrv, the automation service: the
// program, its service descriptor and the run callback of a library session.

#include "services/automation/pcinternal.h"

#include "core/util/langdll.h"
#include "core/util/sysutil.h"
#include "library/libmg.h"

#include <cstdio>

namespace {

int noSettings() { return 0; }
int noLibSettings(ServiceLibraryEntry*, HKEY) { return 0; }

void setDisplayOnlyStatus()
{
    using DisplayMode = void (*)(SHORT);
    static const auto f = [] {
        const plat::ModuleHandle msg = plat::loadModule("QanMsg");
        return msg ? plat::moduleFunction<DisplayMode>(msg, "vyxdmmsg_dialogsStatusMsgSetDisplayMode") : nullptr;
    }();
    if (f)
        f(3);
}

} // namespace

extern "C" QAN_EXPORT int vyxpcsrv_RecoverFunc(ServiceLibraryEntry*)
{
    vyxservc_CheckForShutdown(1000);
    return 0;
}

extern "C" QAN_EXPORT int vyxpcsrv_RunFunc(ServiceThread* session)
{
    setDisplayOnlyStatus();
    ClientLib* lib = &session->library;
    const std::string name = pcsrv::textAt(lib->session.hdr.achName, 0, sizeof lib->session.hdr.achName);
    static constexpr LONG kProcessService = vyxServiceTypeProcess;
    if (FAILED(vyxservc_LibraryLogin(session, 4, &kProcessService)))
        return 0;
    int more = 0;
    pcsrv::processService(&more, session);
    // The queue run reports no further work: the session logs out until its next cycle.
    vyxlibmg_libraryLogout(lib);
    return 0;
}

extern "C" QAN_EXPORT BOOL vyxpcprc_serviceCheckForStop(BOOL checkQueue)
{
    ServiceThread* session = nullptr;
    if (FAILED(vyxservc_GetServiceThreadData(&session)) || !session) {
        QAN_TRACE_ERROR(pcsrv::trace(), "returning FALSE");
        return 0;
    }
    return pcsrv::checkForStop(session, checkQueue != 0) ? 1 : 0;
}

int main(int argc, char** argv)
{
    // The language library's table of the user's language: the texts of the
    // status messages and of the reasons errored requests are marked with.
    plat::ModuleHandle messages = vyxutil_utilGetLanguageDllHandle("QanMsgs");
    pcsrv::setMessageModule(messages ? messages : plat::ModuleHandle{});
    ServiceDescriptor d{};
    std::snprintf(d.serviceName, sizeof d.serviceName, "%s", "ORVDMProcessManager");
    std::snprintf(d.displayName, sizeof d.displayName, "%s", "ORV Tq5 RZ Automation Services");
    d.serviceType = kServiceTypeOwnInteractive;
    d.ServiceSettingsFunc = noSettings;
    d.LibSettingsFunc = noLibSettings;
    d.RecoverFunc = vyxpcsrv_RecoverFunc;
    d.RunFunc = vyxpcsrv_RunFunc;
    return vyxservc_ExecuteService(argc, argv, &d);
}
