// services/print/prsrv.cpp — QanPrSrv, the print and plot service
// ("ORVDMPrintPlotManager"): for every library session it logs in, runs the
// queue of print requests and walks each request it takes through the
// print steps (prsteps.cpp).

#include "services/print/prsrvinternal.h"

#include "core/objects/session/session.h"
#include "core/util/msg/dmmsg.h"
#include "library/libmg.h"

#include <cstdio>

namespace {

constexpr SHORT kDisplayStatusOnly = 3;
constexpr LONG kServiceLogin = 4;

int serviceSettings() { return 0; }
int libSettings(ServiceLibraryEntry*, HKEY) { return 0; }

// The print service recovers nothing.
int recover(ServiceLibraryEntry*)
{
    vyxservc_CheckForShutdown(1000);
    return 0;
}

} // namespace

namespace prsrv {

// Builds the queue description on first use and returns the same object from then on. The pass in
// run, the stop check below and the reads and locks in prsteps.cpp all go by it, and it carries
// the callbacks that process a request and handle its schedule.
const ServiceQueue& printQueue()
{
    static const ServiceQueue queue{vyxservc_queueRequestKind(vyxDmObjTypePrintRequest), 1, 1, processPrintRequest,
                                    readSchedule, setLastRelease};
    return queue;
}

int run(ServiceThread* session)
{
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(kDisplayStatusOnly);
    ClientLib* lib = &session->library;
    // Copied ahead of the login, so that the logout message can name the library whatever happens
    // to the login record in between.
    const std::string name = fieldText(lib->login.hdr.achName);
    static constexpr LONG kPrintService = vyxServiceTypePrint;
    HRESULT hr = vyxservc_LibraryLogin(session, kServiceLogin, &kPrintService);
    // A failed login ends the session here with 0; the queue is not touched and no logout follows.
    if (FAILED(hr))
        return 0;
    int more = 0;
    vyxservc_queueProcessService(&more, session, &printQueue());
    // The logout follows the pass whatever the pass returned. Its failure is posted but leaves the
    // result at 0.
    hr = vyxlibmg_libraryLogout(lib);
    if (FAILED(hr))
        post(kMsgLogoutFailed, 0, 1, static_cast<unsigned>(hr), name.c_str());
    return 0;
}

} // namespace prsrv

BOOL vyxprprc_serviceCheckForStop(BOOL checkQueue)
{
    // The callback gets no session, so it looks up the one of the calling thread. A thread without
    // one answers 0, meaning no stop.
    ServiceThread* session = nullptr;
    if (FAILED(vyxservc_GetServiceThreadData(&session)) || !session)
        return 0;
    return vyxservc_queueCheckForStop(session, &prsrv::printQueue(), checkQueue);
}

int main(int argc, char** argv)
{
    // Value-initialised, so a field that is not set below stays zero.
    ServiceDescriptor d{};
    std::snprintf(d.serviceName, sizeof d.serviceName, "%s", "ORVDMPrintPlotManager");
    std::snprintf(d.displayName, sizeof d.displayName, "%s", "ORV Tq5 RZ Print Plot Services");
    d.serviceType = kServiceTypeOwnInteractive;
    d.ServiceSettingsFunc = serviceSettings;
    d.LibSettingsFunc = libSettings;
    d.RecoverFunc = recover;
    d.RunFunc = prsrv::run;
    return vyxservc_ExecuteService(argc, argv, &d);
}
