// server/soap/support/configuredmachines.cpp — the machines the SOAP services
// make drivers and cache managers on: those the configuration names, never
// one a request names on its own.

#include "server/soap/vyxsoap.h"

#include "platform/asciitext.h"
#include "platform/registry.h"
#include "platform/system.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kSettingsKey = "SOFTWARE\\ORV\\TLXQAN\\SOAP";

std::vector<std::string> configuredMachines(const char* settingName)
{
    std::vector<std::string> machines;
    const auto setting = plat::regReadText(plat::HKEY_LOCAL_MACHINE, kSettingsKey, settingName);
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
