// designer/areas/process/alarmmonops.h — what the alarm monitor does with the
// library's alarm requests: the requests a view lists (only those of the
// user's jobs), and delete, reset, priority and suspend or resume, each under
// the request's lock.
#pragma once

#include "platform/control.h"
#include "platform/types.h"

#include <string>
#include <vector>

struct ClientLib;

namespace cfgpc {

// An alarm request as a search lists it.
struct AlarmQueueRow {
    std::string alarm;    // the alarm configuration
    std::string id;       // the request id
    LONG state = 0;
    LONG parentKind = 0;
    std::string parent;   // the job
    LONG created = 0;
    LONG base = 0;
    LONG priority = 0;
};

// The alarm monitor's views.
enum AlarmView : LONG { kAlarmViewByPriority = 1, kAlarmViewByAlarm = 2, kAlarmViewByState = 3, kAlarmViewAll = 4,
                        kAlarmViewByJob = 6 };

// The rows of a view: all requests by priority (4), of one priority (1, the
// value; 5 for none), of one alarm configuration (2, the text), of one state
// (3, the value; 1 for none) or of one job (6, the text). Views 2 and 6 with
// an empty text search nothing. Only requests of parent kind 50 whose job is
// one of jobs (ignoring case) are kept.
HRESULT alarmMonitorRows(std::vector<AlarmQueueRow>* rows, LONG view, LONG value, const std::string& text,
                         LONG maximum, const std::vector<std::string>& jobs, ClientLib* lib);

// What a command does with one request.
enum class AlarmChange { Delete, Reset, Priority, SuspendOrResume };

// Changes one request under its lock (command 18, given back with 19 unless
// deleted): deletes it, resets it (state 1, base 0), sets its priority to
// value, or suspends a waiting one (1 → 2) and resumes a suspended or failed
// one (2, 4 → 1). S_FALSE for a state that suspend or resume leaves alone; the
// lock's failure when another holds it or the server refuses the user a
// request of a job not given to him (nothing is changed then). A delete the
// library refuses shows its error text, owned by window.
HRESULT changeAlarmRequest(const AlarmQueueRow& row, AlarmChange change, LONG value, ClientLib* lib,
                           plat::HWND window = {});
// Takes (lock) or gives back a request's lock for the current user; the
// library refuses a lock another holds.
HRESULT lockAlarmRequest(const AlarmQueueRow& row, bool lock, ClientLib* lib);

} // namespace cfgpc
