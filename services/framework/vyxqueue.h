// services/framework/vyxqueue.h — the request queue of a queue service (print
// and plot, rendition, lifecycle, automation, notification): one run of a
// library session over the requests that clients queued in the library.
//
// A queue service's RunFunc calls vyxservc_queueProcessService with its
// queue. A run makes up to three standard passes over batches of 10 waiting
// requests, a scheduled pass (batch 1000) that releases the delayed requests
// of the configurations whose schedule is due, and a pass over errored
// requests (batch 20) that puts them back into the queue; it starts over
// while a batch was full, and stops at the first stop check that sees the
// service stop, a blackout begin or (checking the queue) the library's
// service configuration stop the queue.
//
// Requests are shared by every session of every machine that serves the
// library: the per-request processing takes a request only through
// vyxservc_queueLockRequest, which writes the session's processor name into
// it (configuration command 18) and stamps its lease. While a session holds
// a request it renews the lease from its stop checks; the errored pass takes
// over a request in process elsewhere only when its holder is gone (a
// processor of this machine whose session no longer runs) or its lease has
// run out (a processor of another machine that has not renewed it).
//
// The session's library copy must be logged in (the service's RunFunc does
// that) before a run.
#pragma once

#include "services/framework/vyxservc.h"

#include "core/objects/dmobj.h"

// Where a kind of request keeps what the queue uses.
struct ServiceRequestKind {
    LONG requestKind;          // object kind of the requests
    LONG searchSelector;       // the request search's selector (search record 504)
    LONG searchMember;         // its configuration search member (search record 1840)
    DWORD entrySize;           // bytes of one entry of the search's list
    LONG configKind;           // object kind of the configurations the requests are queued to
    DWORD stateOffset;         // the word holding the request state
    DWORD stateShift;          // the state's 4 bits start here
    DWORD delayedFlag;         // the delayed flag in the same word
    DWORD processAfterOffset;  // the process-after time (seconds since 1970)
    DWORD processorOffset;     // the processor name, char[65]
    DWORD errorTextOffset;     // the error text, char[256]
};

// The rows of the suite's request kinds (print 24, rendition 26, lifecycle
// 28, notification 29); null for another kind.
QAN_EXPORT_C const ServiceRequestKind* vyxservc_queueRequestKind(LONG requestKind);

// Request states.
enum : LONG {
    kRequestStateErrored = 1,
    kRequestStateInactive = 2,
    kRequestStateInProcess = 3,
    kRequestStateHigh = 4,
    kRequestStateNormal = 5,
    kRequestStateGroup = 6,
};

// The process-after time of an errored request that its service must not
// take up again (the latest time the record holds); a scheduled release
// leaves such a request alone.
constexpr DWORD kProcessNeverAgain = 0x7FFFFFFF;

// The schedule of a queue configuration, as the service reads it from its
// configuration kind.
struct ServiceQueueSchedule {
    LONG freqMode;        // 0 none (always due), 1 interval, 2 calendar; others never
    LONG intervalUnit;    // 1 minutes, 2 hours
    LONG interval;
    LONG lastRelease;     // seconds since 1970
    LONG dateMode;        // 0 every day, 1 weekly, 2 monthly
    LONG day;             // weekly: 0 Sunday to 6 Saturday (7 is Sunday too); monthly: day of the month
    LONG startHour;
    LONG hours;
    BOOL inactive;        // the configuration's state says inactive
};

struct ServiceQueue {
    const ServiceRequestKind* kind;
    BOOL scheduledPass;   // the automation service has neither
    BOOL erroredPass;
    // Processes one request of a standard pass: entry is its entry of the
    // search's list. Locks it first (vyxservc_queueLockRequest) and leaves it
    // done (deleted), errored or set back. The result is not looked at.
    int (*ProcessRequestFunc)(ServiceThread* session, const void* entry);
    // Reads the schedule of a configuration; null: every configuration is
    // due at once. Non-zero when it cannot be read.
    int (*ReadScheduleFunc)(const DmObj* config, ServiceQueueSchedule* schedule);
    // Writes the release time into the configuration record (interval
    // schedules); the framework then stores it with command 5.
    void (*SetLastReleaseFunc)(DmObj* config, LONG when);
};

// One run of the queue for the session; *more is set to 0 and stays 0. Returns 0.
QAN_EXPORT_C int vyxservc_queueProcessService(int* more, ServiceThread* session, const ServiceQueue* queue);
// The session's stop check (see above). Once it said stop, it says so until
// the next run. Renews the lease of the request the session holds.
QAN_EXPORT_C BOOL vyxservc_queueCheckForStop(ServiceThread* session, const ServiceQueue* queue, BOOL checkQueue);
// Fills request (a buffer of kDmObjLargestSize bytes) with the stored
// request of an entry: its document id and request name, read from the
// library. S_OK or the read's failure.
QAN_EXPORT_C HRESULT vyxservc_queueReadRequest(DmObj* request, const void* entry, ServiceThread* session,
                                               const ServiceQueue* queue);
// Locks the request for the session (state 3, its processor name) and stamps
// its lease. S_OK when the session holds it; the library's answer otherwise
// (0x8004481F: another processor holds it).
QAN_EXPORT_C HRESULT vyxservc_queueLockRequest(DmObj* request, ServiceThread* session, const ServiceQueue* queue);
// The same, and the request as given stored whole, its lease in its
// process-after time, in the one write that stamps the lease: what the
// caller set in it is in the library with the lock. S_FALSE: locked and
// the lease stamped, the rest not stored.
QAN_EXPORT_C HRESULT vyxservc_queueLockAndStoreRequest(DmObj* request, ServiceThread* session,
                                                       const ServiceQueue* queue);
// The session is done with the request it holds (deleted, errored or set
// back): its lease is no longer renewed.
QAN_EXPORT_C void vyxservc_queueReleaseRequest(ServiceThread* session);
// Whether the errored pass would put the request (as read from the library)
// back into the queue: errored, left in process by this session, or held by
// a processor that is gone or whose lease has run out.
QAN_EXPORT_C BOOL vyxservc_queueRequestAbandoned(ServiceThread* session, const ServiceQueue* queue,
                                                 const DmObj* request);
// A configuration command on a request or configuration of the session's
// library (1 read, 5 modify, 6 set state, 8 release, 9 delete, 18 lock).
QAN_EXPORT_C HRESULT vyxservc_queueCfgCmd(DmObj* object, LONG code, ServiceThread* session);

// Whether a schedule is due now (local time fields given).
QAN_EXPORT_C BOOL vyxservc_queueScheduleIsDue(const ServiceQueueSchedule* schedule, LONG now, int dayOfWeek,
                                              int dayOfMonth, int hour);

// Whether the processor named holder, whose lease was last stamped at stamp
// (seconds since 1970), has let go of what it holds: the calling session's
// own name (a session holds nothing from an earlier run), a processor of this
// machine whose session no longer runs, or one whose lease has run out.
QAN_EXPORT_C BOOL vyxservc_queueHolderIsGone(ServiceThread* session, const char* holder, LONG stamp);
// How long a holder's lease lasts without renewal, in seconds ("RequestLeaseSecs").
QAN_EXPORT_C DWORD vyxservc_queueLeaseSeconds(ServiceThread* session);
