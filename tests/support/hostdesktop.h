// tests/support/hostdesktop.h — a host desktop of the test's own: the
// freedesktop folders (XDG_DATA_HOME, XDG_DATA_DIRS, XDG_CONFIG_HOME,
// XDG_CONFIG_DIRS) and PATH pointed at fresh folders for the life of the
// object, so that a lookup sees the MIME globs, default applications and
// programs the test puts there, and nothing this machine has installed.
//
//     qantest::HostDesktop desktop;
//     desktop.addGlob(50, "application/pdf", "*.pdf");
//     desktop.addApplication("viewer.desktop", "viewer %f");
//     desktop.setDefault("application/pdf", "viewer.desktop");
//     desktop.addProgram("viewer", QAN_SOME_HELPER);
#pragma once

#include "tests/support/testing.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace qantest {

class HostDesktop {
public:
    HostDesktop()
        : root_(freshFolder("desktop")),
          dataHome_("XDG_DATA_HOME", make("data")),
          dataDirs_("XDG_DATA_DIRS", make("shared")),
          configHome_("XDG_CONFIG_HOME", make("config")),
          configDirs_("XDG_CONFIG_DIRS", make("system-config")),
          desktopName_("XDG_CURRENT_DESKTOP", std::nullopt),
          path_("PATH", make("bin"))
    {
    }

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path data() const { return root_ / "data"; }
    std::filesystem::path shared() const { return root_ / "shared"; }
    std::filesystem::path config() const { return root_ / "config"; }
    std::filesystem::path bin() const { return root_ / "bin"; }

    // A line of the user's glob list ("weight:type:pattern[:flags]").
    void addGlob(int weight, const std::string& type, const std::string& pattern, const std::string& flags = {})
    {
        std::filesystem::create_directories(data() / "mime");
        std::ofstream(data() / "mime" / "globs2", std::ios::app)
            << weight << ':' << type << ':' << pattern << (flags.empty() ? "" : ":" + flags) << '\n';
    }

    // A desktop entry in the user's applications folder (or, with
    // inShared, the shared one); extra lines go into its group as they are.
    // An id with '/' makes the entry in a sub-folder.
    void addApplication(const std::string& id, const std::string& exec, const std::string& extra = {},
                        bool inShared = false)
    {
        const std::filesystem::path folder = (inShared ? shared() : data()) / "applications";
        std::filesystem::create_directories((folder / id).parent_path());
        std::ofstream(folder / id) << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << exec << '\n'
                                   << extra;
    }

    // A group of the user's mimeapps.list, written out in one piece.
    void writeMimeApps(const std::string& text, const std::filesystem::path& folder = {})
    {
        const std::filesystem::path dir = folder.empty() ? config() : folder;
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "mimeapps.list", std::ios::app) << text;
    }

    void setDefault(const std::string& type, const std::string& ids)
    {
        writeMimeApps("[Default Applications]\n" + type + "=" + ids + "\n");
    }

    // A program of that name on PATH: a link to an existing program.
    std::filesystem::path addProgram(const std::string& name, const std::filesystem::path& target)
    {
        const std::filesystem::path link = bin() / name;
        std::filesystem::create_symlink(target, link);
        return link;
    }

private:
    std::string make(const char* name)
    {
        const std::filesystem::path p = root_ / name;
        std::filesystem::create_directories(p);
        return p.string();
    }

    std::filesystem::path root_;
    ScopedEnvironment dataHome_;
    ScopedEnvironment dataDirs_;
    ScopedEnvironment configHome_;
    ScopedEnvironment configDirs_;
    ScopedEnvironment desktopName_;
    ScopedEnvironment path_;
};

} // namespace qantest
