// platform/service.h — service programs as daemons: the service table, the
// control of a running service by signals, and the side of the service
// process that takes those controls and reports its state (the service
// control manager and its dispatcher on Windows).
//
// The service table lives in the registry store, one key per service below
// HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Services": "DisplayName",
// "ImagePath", "Type", "Start" and "ErrorControl" as the installer set them,
// and below its sub-key "Status" what the running service reported, in one
// value "Record" so that it is read whole: type, current state, controls
// accepted, exit code, service-specific exit code, process id and the
// process's start time (so that a reused process id is never taken for the
// service), in decimal between blanks. Whoever writes the record from what it
// read holds the service's status lock meanwhile, so the starter never puts
// START_PENDING over what a quick service reported, nor a reader STOPPED over
// a record written since it looked.
//
// Controls reach the service process as signals: SIGTERM or SIGINT stop it,
// SIGUSR1 pauses it, SIGUSR2 lets it continue, SIGHUP asks it to report its
// state again; a control code of 128 and above travels as the value of a
// queued SIGRTMIN. Only a process of the same user (or root) can send them.
//
// A service that ends without reporting STOPPED (killed, or crashed) is
// reported by the next query as STOPPED with exit code 1067 (the process
// ended unexpectedly), or 1064 when it died of a fault signal (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) that its parent saw.
//
// Under systemd (NOTIFY_SOCKET set) the service's states go to systemd as
// well, through sd_notify: READY=1 once it runs, STATUS= with each state and
// text, STOPPING=1 when it stops, WATCHDOG=1 when fed; before the process
// ends it waits for systemd to have read them (sd_notify_barrier). Without
// NOTIFY_SOCKET these calls do nothing.
//
// Results are Windows error numbers (0 for success).
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <string>
#include <vector>

namespace plat {

// States of a service.
inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_START_PENDING = 2;
inline constexpr DWORD SERVICE_STOP_PENDING = 3;
inline constexpr DWORD SERVICE_RUNNING = 4;
inline constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
inline constexpr DWORD SERVICE_PAUSE_PENDING = 6;
inline constexpr DWORD SERVICE_PAUSED = 7;

// Control codes.
inline constexpr DWORD SERVICE_CONTROL_STOP = 1;
inline constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
inline constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
inline constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
inline constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;

inline constexpr DWORD SERVICE_ACCEPT_STOP = 1;
inline constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 2;

inline constexpr DWORD SERVICE_DEMAND_START = 3;
inline constexpr DWORD SERVICE_ERROR_NORMAL = 1;

inline constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr DWORD ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
inline constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr DWORD ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063;
inline constexpr DWORD ERROR_EXCEPTION_IN_SERVICE = 1064;
// A service's own failure, its code in dwServiceSpecificExitCode. The
// suite's services also report it while they run: a library refuses the
// login of one of their sessions (services/framework/vyxservc.h).
inline constexpr DWORD ERROR_SERVICE_SPECIFIC_ERROR = 1066;
inline constexpr DWORD ERROR_PROCESS_ABORTED = 1067;
inline constexpr DWORD ERROR_SERVICE_EXISTS = 1073;

// The status record of a service (SERVICE_STATUS).
struct ServiceStatus {
    DWORD dwServiceType = 0;
    DWORD dwCurrentState = SERVICE_STOPPED;
    DWORD dwControlsAccepted = 0;
    DWORD dwWin32ExitCode = 0;
    DWORD dwServiceSpecificExitCode = 0;
    DWORD dwCheckPoint = 0;
    DWORD dwWaitHint = 0;
};

struct ServiceConfig {
    std::string displayName;
    std::string binaryPath;     // the program, run without arguments
    DWORD serviceType = 0;
    DWORD startType = SERVICE_DEMAND_START;
    DWORD errorControl = SERVICE_ERROR_NORMAL;
};

// The key of the service table below HKEY_LOCAL_MACHINE.
inline constexpr const char* kServiceTableKey = "SYSTEM\\CurrentControlSet\\Services";

// ---- The service table -----------------------------------------------------------------

// Every change of the table runs under the table's own lock, shared by every
// process of the machine.
//
// ERROR_SERVICE_EXISTS when the name is in the table.
QAN_EXPORT DWORD serviceCreate(const char* name, const ServiceConfig& config) noexcept;
// Changes type, program and display name; start type and error control stay.
// ERROR_SERVICE_DOES_NOT_EXIST when the name is not in the table.
QAN_EXPORT DWORD serviceChangeConfig(const char* name, const ServiceConfig& config) noexcept;
// Deletes the service's key with everything below it. ERROR_SERVICE_DOES_NOT_EXIST.
QAN_EXPORT DWORD serviceDelete(const char* name) noexcept;
QAN_EXPORT bool serviceExists(const char* name) noexcept;
QAN_EXPORT DWORD serviceReadConfig(const char* name, ServiceConfig* config) noexcept;
// The names in the table, in name order.
QAN_EXPORT std::vector<std::string> serviceNames();

// ---- Controlling a service -----------------------------------------------------------

// The service's state now. A service whose process has gone without
// reporting STOPPED is STOPPED with 1067 (or 1064, see above), and the table
// says so from then on. processId (may be null): the running process, or 0.
QAN_EXPORT DWORD serviceQueryStatus(const char* name, ServiceStatus* status, int* processId) noexcept;
// Starts the service's program with the environment that marks it as started
// by the service control (QAN_SERVICE_NAME). With a watcher (the supervisor
// of qansvc), the child is its child and its end is seen by waitpid;
// otherwise the program is started detached. ERROR_SERVICE_ALREADY_RUNNING
// when it runs. processId (may be null) receives the new process.
QAN_EXPORT DWORD serviceStart(const char* name, const std::vector<std::string>& arguments, int* processId,
                              bool asChild = false) noexcept;
// Sends a control to the running service and gives its state after.
// ERROR_SERVICE_NOT_ACTIVE when it does not run; ERROR_INVALID_PARAMETER for
// a code that is no control.
QAN_EXPORT DWORD serviceControl(const char* name, DWORD control, ServiceStatus* status) noexcept;
// Records how a child started with asChild ended, as its parent saw it
// (waitpid status): a fault signal becomes 1064, any other end without a
// STOPPED report 1067.
QAN_EXPORT void serviceRecordChildEnd(const char* name, int processId, int waitStatus) noexcept;

// ---- Inside the service process ------------------------------------------------------

using ServiceMainFunction = void (*)(void* context);
using ServiceControlFunction = void (*)(DWORD control, void* context);

// Runs the service: main on a thread of its own, controls (the signals above)
// delivered to handler on the calling thread, one at a time, until main has
// returned. The process must be started by the service control (serviceStart
// sets QAN_SERVICE_NAME to the name) or by systemd (NOTIFY_SOCKET or
// INVOCATION_ID set); otherwise ERROR_FAILED_SERVICE_CONTROLLER_CONNECT and
// nothing runs. Call it before the process starts threads of its own, so that
// the control signals reach no other thread.
QAN_EXPORT DWORD serviceRunDispatcher(const char* name, ServiceMainFunction main, ServiceControlFunction handler,
                                      void* context) noexcept;
// Records the service's state in the table (and tells systemd). The name is
// the one given to serviceRunDispatcher.
QAN_EXPORT DWORD serviceSetStatus(const ServiceStatus& status) noexcept;
// A short text about what the service does, to systemd (STATUS=).
QAN_EXPORT void serviceNotifyText(const char* text) noexcept;
// One watchdog feed (WATCHDOG=1) when systemd watches the service.
QAN_EXPORT void serviceWatchdogFeed() noexcept;
// The watchdog's interval in milliseconds, or 0 when nobody watches.
QAN_EXPORT DWORD serviceWatchdogIntervalMs() noexcept;

// ---- systemd unit files --------------------------------------------------------------

// The account the services run under: $QAN_SERVICE_USER, else the one
// that installs them (the owner of the data home).
QAN_EXPORT std::string serviceAccount();
// The unit file of a service: Type=notify, Restart=on-failure, the watchdog
// and the start limit; QAN_HOME carried over when it is set; run as
// serviceAccount() in a sandbox that may write the data home only.
QAN_EXPORT std::string serviceUnitFileText(const char* name, const ServiceConfig& config);
// The folder that "-i" writes unit files into: $QAN_SYSTEMD_UNIT_DIR, else
// <dataHome>/systemd.
QAN_EXPORT std::string serviceUnitFolder();
// Writes <folder>/<name>.service (the folder made when missing); removes it.
QAN_EXPORT DWORD serviceWriteUnitFile(const char* name, const ServiceConfig& config) noexcept;
QAN_EXPORT DWORD serviceRemoveUnitFile(const char* name) noexcept;

} // namespace plat
