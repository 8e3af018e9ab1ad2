// services/engines/print/tests/cadstandinuse.h — for tests that plot
// through the CAD program's stand-in: its release and its registration for
// drawings in the registry store, and its end.
#pragma once

#include "platform/registry.h"
#include "platform/windowlist.h"
#include "tests/support/testing.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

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

// Asks every running stand-in to end when it goes. A stand-in that quit
// mid-plot leaves the record of its window, and the number of its process
// may be another program's by then: each is asked through a descriptor of
// its process, and only while that process runs the stand-in's program.
struct EndStandIn {
    EndStandIn() = default;
    EndStandIn(const EndStandIn&) = delete;
    EndStandIn& operator=(const EndStandIn&) = delete;
    ~EndStandIn()
    {
        for (const plat::TopLevelWindow& w : plat::listTopLevelWindows()) {
            if (w.className != "CadStandInFrame")
                continue;
            const int pid = static_cast<int>(w.processId);
            const int held = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
            if (held < 0)
                continue;
            std::error_code unread;
            if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", unread).string() == w.program)
                qantest::signalThrough(held, pid, SIGTERM);
            ::close(held);
        }
    }
};

} // namespace cadtest
