// services/console/servicecontrol.cpp — the console's service control: the
// services of this machine through the suite's service table and its
// signals, and, when systemd runs the machine and knows the service's unit,
// starting and stopping through systemd's bus interface so that systemd
// keeps supervising what it started. Another machine is answered as an
// unreachable service control manager: the suite has no remote control.

#include "services/console/svmgr.h"

#include "platform/system.h"
#include "platform/winerror.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-daemon.h>

#include <cctype>
#include <cstring>
#include <strings.h>

namespace svmgr {

namespace {

constexpr DWORD kRpcServerUnavailable = 1722;   // the service control manager of a machine cannot be reached
constexpr const char* kSystemdDestination = "org.freedesktop.systemd1";
constexpr const char* kSystemdPath = "/org/freedesktop/systemd1";
constexpr const char* kSystemdManager = "org.freedesktop.systemd1.Manager";
constexpr const char* kSystemdUnit = "org.freedesktop.systemd1.Unit";

// The unit of a service when systemd runs this machine and has loaded it.
class SystemdUnit {
public:
    explicit SystemdUnit(const std::string& service)
    {
        if (sd_booted() <= 0 || sd_bus_open_system(&bus_) < 0)
            return;
        const std::string unit = service + ".service";
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const char* path = nullptr;
        if (sd_bus_call_method(bus_, kSystemdDestination, kSystemdPath, kSystemdManager, "LoadUnit", &error, &reply,
                               "s", unit.c_str()) >= 0
            && sd_bus_message_read(reply, "o", &path) >= 0 && path)
            path_ = path;
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        if (!path_.empty() && property("LoadState") == "not-found")
            path_.clear();
        unit_ = unit;
    }
    ~SystemdUnit() { sd_bus_flush_close_unref(bus_); }
    SystemdUnit(const SystemdUnit&) = delete;
    SystemdUnit& operator=(const SystemdUnit&) = delete;

    bool known() const noexcept { return !path_.empty(); }

    std::string property(const char* name) const
    {
        char* value = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        std::string out;
        if (sd_bus_get_property_string(bus_, kSystemdDestination, path_.c_str(), kSystemdUnit, name, &error, &value) >= 0
            && value)
            out = value;
        std::free(value);
        sd_bus_error_free(&error);
        return out;
    }

    // StartUnit or StopUnit with the mode "replace".
    DWORD call(const char* method)
    {
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = sd_bus_call_method(bus_, kSystemdDestination, kSystemdPath, kSystemdManager, method, &error, &reply,
                                         "ss", unit_.c_str(), "replace");
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return r >= 0 ? 0 : plat::ERROR_ACCESS_DENIED;
    }

    // The unit's active state as a service state.
    DWORD state() const
    {
        const std::string active = property("ActiveState");
        if (active == "active" || active == "reloading")
            return plat::SERVICE_RUNNING;
        if (active == "activating")
            return plat::SERVICE_START_PENDING;
        if (active == "deactivating")
            return plat::SERVICE_STOP_PENDING;
        return plat::SERVICE_STOPPED;
    }

private:
    sd_bus* bus_ = nullptr;
    std::string path_;
    std::string unit_;
};

DWORD checkNames(const std::string& machine, const std::string& service)
{
    if (machine.empty() || service.empty())
        return plat::ERROR_INVALID_NAME;
    if (!isLocalMachine(machine))
        return kRpcServerUnavailable;
    if (!plat::serviceExists(service.c_str()))
        return plat::ERROR_SERVICE_DOES_NOT_EXIST;
    return 0;
}

// The status the table holds; under systemd its unit's state where the
// service itself has not told (a unit that systemd stopped, or starts).
DWORD readStatus(const std::string& service, plat::ServiceStatus* status)
{
    if (const DWORD e = plat::serviceQueryStatus(service.c_str(), status, nullptr))
        return e;
    SystemdUnit unit(service);
    if (unit.known()) {
        const DWORD state = unit.state();
        if (state != plat::SERVICE_RUNNING || status->dwCurrentState == plat::SERVICE_STOPPED)
            status->dwCurrentState = state;
    }
    return 0;
}

} // namespace

std::string upperCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string localMachineName() { return upperCase(plat::computerName()); }

bool isLocalMachine(std::string_view machine) { return upperCase(machine) == localMachineName(); }

DWORD queryService(const std::string& machine, const std::string& service, ServiceQuery* out)
{
    if (const DWORD e = checkNames(machine, service))
        return e;
    ServiceQuery q;
    if (const DWORD e = readStatus(service, &q.status))
        return e;
    if (q.status.dwCurrentState == plat::SERVICE_RUNNING) {
        plat::ServiceStatus reported;
        if (plat::serviceControl(service.c_str(), plat::SERVICE_CONTROL_INTERROGATE, &reported) == 0)
            q.status = reported;
    }
    plat::ServiceConfig config;
    q.displayName = plat::serviceReadConfig(service.c_str(), &config) == 0 && !config.displayName.empty()
                        ? config.displayName
                        : service;
    *out = std::move(q);
    return 0;
}

bool readServiceState(const std::string& machine, const std::string& service, DWORD* state)
{
    plat::ServiceStatus status;
    if (checkNames(machine, service) != 0 || readStatus(service, &status) != 0)
        return false;
    *state = status.dwCurrentState;
    return true;
}

DWORD startOrContinueService(const std::string& machine, const std::string& service, DWORD lastState)
{
    if (const DWORD e = checkNames(machine, service))
        return e;
    if (lastState == plat::SERVICE_PAUSED)
        return plat::serviceControl(service.c_str(), plat::SERVICE_CONTROL_CONTINUE, nullptr);
    SystemdUnit unit(service);
    if (unit.known())
        return unit.call("StartUnit");
    return plat::serviceStart(service.c_str(), {}, nullptr);
}

DWORD controlService(const std::string& machine, const std::string& service, DWORD control)
{
    if (const DWORD e = checkNames(machine, service))
        return e;
    if (control == plat::SERVICE_CONTROL_STOP) {
        SystemdUnit unit(service);
        if (unit.known())
            return unit.call("StopUnit");
    }
    return plat::serviceControl(service.c_str(), control, nullptr);
}

} // namespace svmgr
