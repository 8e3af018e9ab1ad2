// services/engines/print/tests/cadstandinuse.h — for tests that plot
// through the CAD program's stand-in: its release and its registration for
// drawings in the registry store, and its end.
#pragma once

#include "platform/registry.h"
#include "platform/windowlist.h"

#include <csignal>
#include <string>

namespace cadtest {

inline bool setClassValue(const std::string& key, const std::string& value)
{
    plat::RegistryKey k{};
    if (plat::regCreateKey(HKEY_CLASSES_ROOT, key.c_str(), plat::KEY_ALL_ACCESS, &k, nullptr) != 0)
        return false;
    const bool set = plat::regSetValue(k, nullptr, plat::REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1)) == 0;
    plat::regCloseKey(k);
    return set;
}

// The CAD program of a release ("AutoCAD.Drawing.16": 16) opens drawings.
inline bool registerStandIn(const std::string& release, const std::string& program)
{
    return setClassValue("AutoCAD.Drawing\\CurVer", release) && setClassValue(".dwg", release)
           && setClassValue(release + "\\shell\\open\\command", "\"" + program + "\" \"%1\"");
}

// Asks every running stand-in to end when it goes.
struct EndStandIn {
    EndStandIn() = default;
    EndStandIn(const EndStandIn&) = delete;
    EndStandIn& operator=(const EndStandIn&) = delete;
    ~EndStandIn()
    {
        for (const plat::TopLevelWindow& w : plat::listTopLevelWindows())
            if (w.className == "CadStandInFrame")
                kill(static_cast<pid_t>(w.processId), SIGTERM);
    }
};

} // namespace cadtest
