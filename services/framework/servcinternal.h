// services/framework/servcinternal.h — the framework's own parts of the
// service, its libraries and sessions, shared by the framework's sources.
#pragma once

#include "services/framework/vyxservc.h"

#include "platform/messagepipe.h"
#include "platform/queuebell.h"
#include "platform/statuswindow.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace servc {

// A manual- or auto-reset event.
class Event {
public:
    explicit Event(bool manualReset, bool signalled = false) : manual_(manualReset), set_(signalled) {}
    void set();
    void reset();
    bool isSet() const;
    // Waits up to ms (kForever: no limit) and, for an auto-reset event,
    // takes the signal. True when it was signalled.
    bool wait(std::uint32_t ms);

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool manual_;
    bool set_;
};

inline constexpr std::uint32_t kForever = 0xFFFFFFFF;

// Waits for one of the events up to ms, dispatching the thread's window
// messages meanwhile; the index of the event that came (an auto-reset one is
// taken), or -1 when the time ran out.
int waitDispatching(std::initializer_list<Event*> events, std::uint32_t ms);

// The service's version, as "-v" tells it.
inline constexpr DWORD kVersionMajor = 8;
inline constexpr DWORD kVersionMinor = 3;
inline constexpr DWORD kVersionBuild = 61;

} // namespace servc

struct ServiceLibraryState {
    servc::Event stop{true};
    std::mutex recovery;
    // How long a request in process elsewhere keeps its holder's lease
    // without renewal ("RequestLeaseSecs", 300 when missing).
    DWORD leaseSeconds = 300;
    // How long a new session waits before its first post, so that a reader
    // of its status pipe is there for its opening texts
    // ("SessionStartDelayMs", 2500 when missing).
    DWORD sessionStartDelayMs = 2500;
    // The registry key the library was read from: a session whose login the
    // library refuses takes the login saved there again before its next try.
    std::string keyPath;
    // Whether a session looked for the library's service configuration
    // (vyxservc_LibraryLogin): the first after a login does, once.
    std::atomic<bool> serviceCfgChecked{false};
    // The errored requests the errored passes of the library's sessions put
    // back, by request name: how often and when each may go back next, so
    // that a request that fails every time is tried less and less often
    // instead of on every pass.
    struct ErroredRetry {
        std::int64_t nextMs = 0;
        std::int64_t delayMs = 0;
        std::int64_t seenMs = 0;
    };
    std::mutex erroredLock;
    std::map<std::string, ErroredRetry> erroredRetries;
};

struct ServiceSessionState {
    std::thread thread;
    bool started = false;
    servc::Event ended{true};
    servc::Event textReady{false};
    servc::Event pipeIdle{false};
    std::atomic<bool> pipeRunning{false};
    std::thread pipeThread;
    std::string pipeText;
    std::string pipeName;
    plat::MessagePipeServer pipe;
    plat::StatusWindowEndpoint window;
    // The session's last sign of life, for the watchdog (steady clock, ms).
    std::atomic<std::int64_t> aliveAtMs{0};
    // The processor name's lock: held for as long as the session works.
    std::uint32_t processorLock = 0;
    // The request the session holds, whole, and when its lease was renewed.
    std::vector<BYTE> heldRequest;
    std::int64_t leaseRenewedMs = 0;
    // The bell of the session's queue, watched from the session's first run
    // of it on: between runs the session waits for it as well as for its
    // next look (QueueBellWatch).
    std::unique_ptr<plat::QueueBellWatch> queueBell;
    // Failed logins in a row (vyxservc_LibraryLogin): each lengthens the
    // wait before the next run.
    unsigned loginFailures = 0;
};

namespace servc {

// The one service of the process.
class Service {
public:
    explicit Service(const ServiceDescriptor& descriptor);
    ~Service();

    ServiceDescriptor descriptor;
    std::string serviceKey;   // SOFTWARE\ORV\Tq5 Corvane\<service name>
    std::string scmKey;       // SYSTEM\CurrentControlSet\Services\<service name>
    Event stopEvent{true};
    Event runEvent{true, true};
    utlVyxList libraries{};   // ClientLib records
    std::vector<ServiceLibraryEntry> entries;
    DWORD exitCode = 0;
    std::atomic<DWORD> state{0};   // set by the control handler and by the service's own thread

    bool isInstalled() const;
    bool install();
    bool remove();
    void run();
    void controlHandler(DWORD control);
    void setState(DWORD state);

    // The watchdog: fed when every working session showed life lately.
    void feedWatchdog();

    // A session's login refused (the first of a row), or its login taken
    // again after refusals (also its end while refused). While any session
    // is refused, the status of the running service says so: exit code
    // ERROR_SERVICE_SPECIFIC_ERROR with the last refusal's code.
    void noteLoginRefused(bool refused, HRESULT hr);

private:
    void readLibraries();
    void startSessions();
    void stopSessions();
    void freeLibraries();
    bool stopService();
    void recordState(DWORD state);   // under statusLock_
    std::mutex watchdogLock_;
    std::int64_t lastFeedMs_ = 0;
    // Held while a status is built and recorded, so that a session's report
    // never puts an older state over the control handler's.
    std::mutex statusLock_;
    unsigned refusedSessions_ = 0;   // under statusLock_
    DWORD refusedCode_ = 0;
};

Service* currentService();
std::int64_t nowMs();

// The session of the calling thread, or null.
ServiceThread* currentSession();
void setCurrentSession(ServiceThread* session);

void sessionThread(ServiceThread* session);
void statusPipeThread(ServiceThread* session);
void postStatusText(const char* text, int indent, int logLevel);
// Posts one record another program or thread sent the session's status
// window (a StatusMessageData) as the session's own status; answers 1.
std::int32_t postStatusRecord(const void* record, std::size_t size);
// The message module of the framework: QanMsgs, or QanServc's own.
plat::ModuleHandle messageModule();
// Formats a message of the message module into a 513-character text.
HRESULT formatMessage(std::string* text, unsigned id, plat::ModuleHandle module, va_list arguments);
std::string formatMessage(unsigned id, ...);

// The blackout period that holds the local time now, and its end, as local
// times in seconds since 1 January 1601 (a local file time in seconds):
// nothing when none does.
struct LocalTime {
    int year, month, day, hour, minute, second, millisecond, dayOfWeek;   // dayOfWeek 0 = Sunday
};
std::optional<std::int64_t> blackoutEnd(const ServiceBlackout* periods, std::size_t count, const LocalTime& now);
std::int64_t localSeconds(const LocalTime& t);
LocalTime localTimeOf(std::int64_t seconds);

// The event-log text that is its one insert (vyxservc_LogEvent).
inline constexpr DWORD kEventPlainText = 111;

// The wait before a session's next run after failed logins in a row: the
// check interval (checkMs), doubled with every failure after the first, at
// most the longer of kLoginRetryMaxMs and checkMs (a session that looks
// that seldom waits no longer than a look); checkMs itself without
// failures. A login given to the service meanwhile is tried at once.
inline constexpr std::uint32_t kLoginRetryMaxMs = 30000;
std::uint32_t loginRetryLongestWaitMs(std::uint32_t checkMs);
std::uint32_t loginRetryWaitMs(std::uint32_t checkMs, unsigned failures);
// A login in the session's library key other than the session's own (the
// one last refused).
bool savedLoginChanged(ServiceThread* session);

// Gives the session's library the service configuration of the type, with
// its queue running, when the library has none (see vyxservc_LibraryLogin).
void keepServiceCfg(ServiceThread* session, LONG serviceType);

} // namespace servc
