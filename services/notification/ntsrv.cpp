// services/notification/ntsrv.cpp — QanNtSrv, the notification service: it
// turns each notification request of its libraries into a notification
// request file and has the configured sender deliver it.

#include "services/notification/ntprc.h"

#include "services/framework/vyxservc.h"

#include <cstdio>

namespace {

constexpr unsigned kShutdownWaitMs = 1000;

int serviceSettings() { return 0; }
int librarySettings(ServiceLibraryEntry*, HKEY) { return 0; }
int recover(ServiceLibraryEntry*)
{
    vyxservc_CheckForShutdown(kShutdownWaitMs);
    return 0;
}
int run(ServiceThread* session) { return ntsrv::runLibrarySession(session); }

} // namespace

int main(int argc, char** argv)
{
    ServiceDescriptor d{};
    std::snprintf(d.serviceName, sizeof d.serviceName, "%s", "ORVDMNotificationManager");
    std::snprintf(d.displayName, sizeof d.displayName, "%s", "ORV Tq5 RZ Notification Services");
    d.serviceType = kServiceTypeOwnInteractive;
    d.ServiceSettingsFunc = serviceSettings;
    d.LibSettingsFunc = librarySettings;
    d.RecoverFunc = recover;
    d.RunFunc = run;
    return vyxservc_ExecuteService(argc, argv, &d);
}
