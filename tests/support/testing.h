// tests/support/testing.h — small helpers shared by the test programs.
#pragma once

#include "platform/types.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include "tests/support/sourcelocation.h"
#include <string>
#include <vector>

namespace qantest {

using Bytes = std::vector<std::uint8_t>;

// The data home (QAN_HOME) of this test run: a fresh temporary folder.
const std::filesystem::path& dataHome();

// Registers the COM classes of a module of the suite (its DllRegisterServer)
// in the test run's registry store, once per module; fails the test when it
// cannot.
void registerComServer(const char* module);

// Tells of a wait that ran out, with the place that waited, the test and
// how long it waited, on a line of the file QAN_WAIT_RUN_OUTS names (when
// set): a wait that runs out in a passing run is a delay that checks
// nothing, and this finds them.
void noteRunOut(const SourceLocation& where, std::chrono::milliseconds waited);

// The folder this run's pictures go to and are read back from:
// <build>/screenshots/<ctest entry>/, emptied when the run starts, so that no
// step reads a picture of another entry (the taller-face entries run the same
// cases and name their pictures alike) or of an earlier run. A second run of
// the same entry at the same time (two ctest runs on one build) takes
// <entry>.<process number> beside it. A program run by hand goes by its own
// name. Programs the test starts inherit the folder (QAN_SCREENSHOT_FOLDER).
const char* screenshotFolder();
// The picture `file` ("<walk>-<step>.png") in that folder.
std::string screenshotPath(const std::string& file);

// A fresh empty folder under the data home, named after the running test.
std::filesystem::path freshFolder(const std::string& name = {});

// A fresh folder holding a folder "sub" and the given files (each holding
// "x"), as the file pickers' tests browse it.
std::filesystem::path freshFolderWith(std::initializer_list<const char*> files);

// The bytes of a file; empty when it cannot be read. Read in large blocks:
// a character at a time, a file of megabytes takes seconds in the
// sanitized build.
std::string fileContent(const std::filesystem::path& path);

// What a shell command line (of the test's own making) writes on its
// standard output.
std::string commandOutput(const std::string& commandLine);

// Calls `each` with a descriptor of every process other than this one whose
// environment holds `variable` ("NAME=value"), opened before its
// environment was read (-1 without descriptors for processes), and with its
// number; says how many there were. Signalled through the descriptor
// (signalThrough), a process is the one that was read or none: a number is
// given again within minutes on a busy machine, and a signal sent by it can
// meet another test's program.
int forEachProcessWith(const std::string& variable, const std::function<void(int held, int pid)>& each);
// The signal through the descriptor, or by the number when there is none.
void signalThrough(int held, int pid, int signal);

// Stops the process (SIGSTOP) and waits, at most the time given, until each
// of its threads has stopped: a stop is under way when kill() returns, and
// on a loaded machine a thread of the process still answered a request
// sent straight after. True once all have.
bool stopProcess(int pid, std::chrono::seconds within = std::chrono::seconds(30));

// The processor time the process (all its threads) has taken so far, in
// seconds; -1 when it cannot be read.
double processorSeconds(int pid);

// The descriptors the process holds open; none when it cannot be read.
std::set<long> descriptorsOf(int pid);

// Waits, at most the time given, until the process holds fewer descriptors
// than `below` and their number stays the same for a moment (a server that
// still closes connections its peers left is not yet where a test can
// count on its descriptors). True once it is so.
bool descriptorsSettle(int pid, std::size_t below, std::chrono::seconds within = std::chrono::seconds(60));

// While the object lives, the process has no descriptor free: its limit of
// open files is lowered to its lowest unused descriptor number (so nothing
// it opens meanwhile may be closed first for the limit to hold), and put
// back after. ok() says whether the limit was set.
class DescriptorsUsedUp {
public:
    explicit DescriptorsUsedUp(int pid);
    ~DescriptorsUsedUp();
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;
    bool ok() const { return set_; }

private:
    int pid_;
    bool set_ = false;
    unsigned long long soft_ = 0, hard_ = 0;
};

// Runs body in a forked child: true when it ended with 0 within the time
// given. A walk over damaged input that never ends then fails its test
// (the child is killed) instead of hanging the test program.
bool endsInAChild(const std::function<int()>& body, std::chrono::seconds within = std::chrono::seconds(60));

// Runs body in a forked child that acts as another user (nobody), with the
// way to the socket at socketPath open to that user meanwhile (each folder
// above it searchable, the socket writable by all) and put back after;
// serve is called over and over while the child runs. The child's exit
// code; kCannotActAsAnotherUser when it could not become that user, -1 when
// it was killed after the time given.
inline constexpr int kCannotActAsAnotherUser = 125;
int exitCodeAsAnotherUser(const std::filesystem::path& socketPath, const std::function<int()>& body,
                          const std::function<void()>& serve = {},
                          std::chrono::seconds within = std::chrono::seconds(90));

// Sets (or, with nullopt, removes) an environment variable for the life of
// the object and puts the old value back after.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, std::optional<std::string> value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The date and time pictures of the settings unset for the life of the
// object, so that those of the locale hold.
class LocalePictures {
public:
    LocalePictures() = default;

private:
    ScopedEnvironment shortDate_{"QAN_SHORT_DATE_FORMAT", std::nullopt};
    ScopedEnvironment longDate_{"QAN_LONG_DATE_FORMAT", std::nullopt};
    ScopedEnvironment time_{"QAN_TIME_FORMAT", std::nullopt};
};

// Zones written out in POSIX form, so the tests need no zone database.
inline constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
inline constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
inline constexpr const char* kKolkata = "IST-5:30";

// A time record of the given fields (day of week 0).
inline SYSTEMTIME systemTime(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0,
                             WORD ms = 0)
{
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    t.wMilliseconds = ms;
    return t;
}

// Deterministic pseudo-random bytes.
Bytes randomBytes(std::size_t n, std::uint32_t seed);

// The functions that a module file exports under C++ names (mangled, as
// `nm -D --defined-only` lists them) whose demangled name begins with prefix,
// demangled. Entry points bound by name must not be among them.
std::vector<std::string> cxxExports(const std::filesystem::path& module, const std::string& prefix);

} // namespace qantest
