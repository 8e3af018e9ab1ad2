// services/lifecycle/wpsrv.cpp — QanWpSrv, the lifecycle service: the
// program shell over the service framework. Each cycle of a library session
// logs in, activates the library's driver, works the lifecycle queue and
// logs out again.

#include "services/lifecycle/wpprc.h"

#include "core/objects/session/session.h"
#include "core/util/msg/dmmsg.h"
#include "interfaces/libmgexports.h"
#include "interfaces/vyxdms.h"
#include "library/libmg.h"
#include "platform/tracelog.h"

#include <cstdio>
#include <cstring>

namespace {

QanTraceLog& trace()
{
    static QanTraceLog log("QanTraceLog");
    return log;
}

enum : unsigned {
    kMsgLogoutFailed = 11536,
};

int serviceSettings() { return 0; }
int libSettings(ServiceLibraryEntry*, HKEY) { return 0; }

} // namespace

int vyxwpsrv_RecoverFunc(ServiceLibraryEntry*)
{
    vyxservc_CheckForShutdown(1000);
    return 0;
}

int vyxwpsrv_RunFunc(ServiceThread* session)
{
    plat::TraceScope scope(trace(), "vyxwpsrv_RunFunc");
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);
    int result = 0;
    ClientLib* lib = &session->library;
    const char* name = lib->session.hdr.achName;
    static constexpr LONG kLifecycleService = vyxServiceTypeWip;
    HRESULT hr = vyxservc_LibraryLogin(session, 4, &kLifecycleService);
    if (FAILED(hr))
        return 0;
    vyxwpprc_processService(&result, session);
    if (IVyxDmsLibrary* driver = lib->pIVyxDmsLibrary.get()) {
        trace().logMessage("job not processesed, let's logout and log back in", plat::kTraceDetail);
        hr = driver->SessionLogout();
        if (FAILED(hr))
            wp::postFramework(kMsgLogoutFailed, 0, 1, static_cast<unsigned>(hr), name);
        vyxdmobj_SessionLogout(&lib->session);
        vyxlibmg_libraryObjectRelease(lib);
    }
    return result;
}

int main(int argc, char** argv)
{
    wp::messageModule();
    ServiceDescriptor descriptor{};
    std::snprintf(descriptor.serviceName, sizeof descriptor.serviceName, "%s", "ORVDMLifeCycleManager");
    std::snprintf(descriptor.displayName, sizeof descriptor.displayName, "%s", "ORV Tq5 RZ Lifecycle Services");
    descriptor.serviceType = kServiceTypeOwnInteractive;
    descriptor.ServiceSettingsFunc = serviceSettings;
    descriptor.LibSettingsFunc = libSettings;
    descriptor.RecoverFunc = vyxwpsrv_RecoverFunc;
    descriptor.RunFunc = vyxwpsrv_RunFunc;
    const int result = vyxservc_ExecuteService(argc, argv, &descriptor);
    plat::tracef(trace(), plat::kTraceDetail, "vyxservc_ExecuteService returned %d", result);
    return result;
}
