// services/notification/ntprc.h — the notification service's run on one
// library session and its stop check.
#pragma once

#include "services/framework/vyxqueue.h"

#include "platform/export.h"

// 1 when the calling session must stop: its stop flag is set, the service
// stops, a blackout begins, or (checkQueue) the library's notification
// queue is stopped. Once it said stop it says so for the rest of the run.
QAN_EXPORT_C BOOL vyxntprc_serviceCheckForStop(BOOL checkQueue);

namespace ntsrv {

// One run: log in, work the queue, log out. Always 0.
int runLibrarySession(ServiceThread* session);
BOOL checkForStop(BOOL checkQueue);

} // namespace ntsrv
