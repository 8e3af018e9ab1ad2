// services/print/prsrvinternal.h — what the sources of the print and plot
// service share. Internal to QanPrSrv.
#pragma once

#include "services/engines/print/vyxpreng.h"
#include "services/framework/vyxqueue.h"

#include <cstring>
#include <string>

// The print service's stop check, which the engine and the common server
// functions call back.
QAN_EXPORT_C BOOL vyxprprc_serviceCheckForStop(BOOL checkQueue);

namespace prsrv {

enum : unsigned {
    kMsgLogoutFailed = 11536,
};

const ServiceQueue& printQueue();
int run(ServiceThread* session);
// One request of a standard pass, through the print steps.
int processPrintRequest(ServiceThread* session, const void* entry);
int readSchedule(const DmObj* config, ServiceQueueSchedule* schedule);
void setLastRelease(DmObj* config, LONG when);

void post(unsigned id, int indent, int logLevel, ...);

template <std::size_t N>
std::string fieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

} // namespace prsrv
