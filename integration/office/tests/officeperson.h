// integration/office/tests/officeperson.h — a person of this machine as the
// office's extension meets one: a home of their own, where the office keeps
// the person's profile and extensions (~/.config/libreoffice/4) and the suite
// its record of where it is installed, and the commands the person runs. The
// office's unopkg refuses root a user's extension, so a test run as root
// does the person's steps as the user nobody.
#pragma once

#include "integration/office/tests/officeprocess.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qantest {

inline constexpr const char* kUnopkg = "/usr/lib/libreoffice/program/unopkg";
inline constexpr unsigned kPersonId = 65534;

inline std::string officePreload()
{
#ifdef QAN_OFFICE_PRELOAD
    return QAN_OFFICE_PRELOAD;
#else
    return {};
#endif
}

// The person's home, and a new data home or the one given. Of a data home
// given (one the suite's programs share, run as root in the tests) only the
// registry store and the logs become the person's: the running programs'
// own folders (their running-object table) must stay theirs.
struct Person {
    std::filesystem::path top, home, data;
    bool sharedData = false;

    explicit Person(const std::filesystem::path& dataHome = {})
    {
        namespace fs = std::filesystem;
        char pattern[] = "/tmp/qan-person-XXXXXX";
        top = ::mkdtemp(pattern);
        home = top / "home";
        data = dataHome.empty() ? top / "data" : dataHome;
        sharedData = !dataHome.empty();
        fs::create_directories(home);
        fs::create_directories(data / "registry");
        fs::create_directories(data / "logs");
        fs::create_directories(top / "tmp");
        fs::permissions(top, fs::perms::others_read | fs::perms::others_exec | fs::perms::group_read |
                                 fs::perms::group_exec, fs::perm_options::add);
        // The person reaches a data home given below the test's own.
        for (fs::path up = data.parent_path(); !up.empty() && up != up.root_path(); up = up.parent_path())
            fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
        ownAgain();
    }
    ~Person()
    {
        std::error_code ignored;
        std::filesystem::remove_all(top, ignored);
    }
    Person(const Person&) = delete;
    Person& operator=(const Person&) = delete;

    std::filesystem::path config() const { return home / ".config"; }
    std::filesystem::path profile() const { return config() / "libreoffice" / "4"; }
    std::filesystem::path record() const { return config() / "qan" / "suite-folder"; }
    static bool asRoot() { return ::geteuid() == 0; }
    // What the test's programs (root's) wrote in the person's folders is
    // the person's again.
    void ownAgain() const
    {
        if (!asRoot())
            return;
        const std::string owner = std::to_string(kPersonId) + ":" + std::to_string(kPersonId);
        const std::string own = sharedData ? "'" + (data / "registry").string() + "' '" + (data / "logs").string() + "'"
                                           : "'" + data.string() + "'";
        qantest::run("chown -R " + owner + " '" + top.string() + "' " + own);
    }
    // The words that run a command as the person, in the person's
    // environment, with more variables ("NAME=value").
    std::vector<std::string> asThePerson(const std::vector<std::string>& command,
                                         const std::vector<std::string>& more = {}) const
    {
        std::vector<std::string> words;
        if (asRoot())
            words = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kPersonId),
                     "--regid=" + std::to_string(kPersonId), "--clear-groups"};
        for (const std::string& w : {std::string("/usr/bin/env"), "HOME=" + home.string(),
                                     "XDG_CONFIG_HOME=" + config().string(), "QAN_HOME=" + data.string(),
                                     "TMPDIR=" + (top / "tmp").string(), std::string("QT_QPA_PLATFORM=offscreen")})
            words.push_back(w);
        words.insert(words.end(), more.begin(), more.end());
        words.insert(words.end(), command.begin(), command.end());
        return words;
    }
    // Whether the person may run the program at all: a build below a
    // folder that only root enters (a clone in root's home) is not theirs.
    bool mayRun(const std::string& program) const
    {
        int status = -1;
        run("/usr/bin/test -x '" + program + "'", &status);
        return status == 0;
    }
    static std::string cannotRun(const std::string& program)
    {
        return "the user the person's steps run as (nobody) may not run " + program +
               ": the build lies in a folder only root enters";
    }
    // A command line run as the person: what it wrote (both outputs) and
    // its exit status.
    std::string run(const std::string& command, int* status = nullptr) const
    {
        std::string line;
        for (const std::string& w : asThePerson({}))
            line += "'" + w + "' ";
        line += command + " 2>&1";
        std::string out;
        int result = -1;
        if (FILE* p = ::popen(line.c_str(), "r")) {
            char chunk[512];
            while (std::fgets(chunk, sizeof chunk, p))
                out += chunk;
            result = ::pclose(p);
        }
        if (status)
            *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
        return out;
    }
    // The person's office (without windows unless shown on a display): the
    // data home, the person's configuration, and nothing that names the
    // build's folder.
    void startOffice(qantest::OfficeProcess& office) const
    {
        office.setEnvironment("QAN_HOME", data.string());
        office.setEnvironment("HOME", home.string());
        office.setEnvironment("XDG_CONFIG_HOME", config().string());
        office.setEnvironment("QAN_BIN", "");
        ASSERT_TRUE(office.start(profile().string(), officePreload())) << office.error();
    }
    void stopOffice(qantest::OfficeProcess& office) const
    {
        office.stop();
        std::error_code ignored;
        std::filesystem::remove(profile() / ".lock", ignored);
        ownAgain();
    }
    // How often an add-in said inside the office's process that it found
    // the office without windows: once for each host it connected.
    int addinsConnectedInOffice() const
    {
        std::ifstream in(data / "logs" / "QanAddin.log");
        int times = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find("soffice.bin L1 MyAddin") != std::string::npos &&
                line.find("g_iStartMethod != 1") != std::string::npos)
                ++times;
        return times;
    }
};

} // namespace qantest
