// server/soap/support/configuredmachines.cpp — the machines the SOAP services
// make drivers and cache managers on: those the configuration names, never
// one a request names on its own.

#include "server/soap/vyxsoap.h"

#include "platform/asciitext.h"
#include "platform/registry.h"
#include "platform/system.h"

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kSettingsKey = "SOFTWARE\\ORV\\TLXQAN\\SOAP";

// A setting as read a moment ago: every request asks for it, and reading
// the registry store costs a transaction under the store's one lock. What
// this process changed in the store is read again at once; what another
// process changed, within kKeptSettingMs.
struct KeptSetting {
    std::optional<std::string> value;
    std::uint64_t changes = 0;   // plat::regChangeCount() when read
    std::chrono::steady_clock::time_point read;
};
constexpr int kKeptSettingMs = 2000;

std::optional<std::string> machinesSetting(const char* settingName)
{
    static auto* lock = new std::mutex();   // kept for the life of the process
    static auto* kept = new std::map<std::string, KeptSetting>();   // by store and name
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t changes = plat::regChangeCount();
    const std::string key = plat::registryFolder() + '\n' + settingName;
    {
        const std::lock_guard<std::mutex> held(*lock);
        const auto found = kept->find(key);
        if (found != kept->end() && found->second.changes == changes &&
            now - found->second.read < std::chrono::milliseconds(kKeptSettingMs))
            return found->second.value;
    }
    auto value = plat::regReadText(plat::HKEY_LOCAL_MACHINE, kSettingsKey, settingName);
    const std::lock_guard<std::mutex> held(*lock);
    (*kept)[key] = KeptSetting{value, changes, now};
    return value;
}

std::vector<std::string> configuredMachines(const char* settingName)
{
    std::vector<std::string> machines;
    const auto setting = machinesSetting(settingName);
    if (!setting) {
        machines.push_back(plat::computerName());
        return machines;
    }
    std::size_t start = 0;
    while (start <= setting->size()) {
        std::size_t end = setting->find(';', start);
        if (end == std::string::npos)
            end = setting->size();
        std::string name = setting->substr(start, end - start);
        while (!name.empty() && name.front() == ' ')
            name.erase(name.begin());
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (!name.empty())
            machines.push_back(name);
        start = end + 1;
    }
    return machines;
}

}  // namespace

int vyxsoap_ConfiguredMachine(char* machine, DWORD size, const char* settingName, const char* requested)
{
    try {
        if (!machine || size == 0 || !settingName)
            return 0;
        const std::string computer = plat::computerName();
        const std::string asked = requested ? requested : "";
        const std::string wanted = asked.empty() || plat::equalsIgnoringCase(asked, "localhost") ? computer : asked;
        for (const std::string& name : configuredMachines(settingName)) {
            const std::string candidate = plat::equalsIgnoringCase(name, "localhost") ? computer : name;
            if (plat::equalsIgnoringCase(candidate, wanted)) {
                if (candidate.size() >= size)
                    return 0;
                std::memcpy(machine, candidate.c_str(), candidate.size() + 1);
                return 1;
            }
        }
        return 0;
    } catch (...) {
        return 0;
    }
}
