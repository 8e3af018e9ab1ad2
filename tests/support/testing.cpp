/*
 * Gives the tests fresh folders and environment values, children run against a deadline, looks at
 * other processes through /proc, and the C++ functions a built module exports. Folders made here
 * lie below the data home, so that has to be set before the first is asked for. What is known of a
 * process is read anew at each call, and the waits built on it poll until a steady clock passes
 * their limit. The folder counter, the set of registered modules and the screenshot folder last as
 * long as the program and are shared by its tests.
 */
#include "tests/support/testing.h"
#include "tests/support/display_leaks.h"

#include "platform/module.h"

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/file.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <elf.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace qantest {

std::string displayLeakOptions()
{
    return "suppressions=" QAN_DISPLAY_LEAKS ":print_suppressions=0";
}

void noteRunOut(const SourceLocation& where, std::chrono::milliseconds waited)
{
    const char* file = std::getenv("QAN_WAIT_RUN_OUTS");
    if (!file || !*file)
        return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string line = std::string(where.file_name()) + ":" + std::to_string(where.line()) + " " +
                       (info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("-")) + " " +
                       std::to_string(waited.count()) + " ms\n";
    // One write of the whole line to a file opened for appending: the test
    // programs ctest runs side by side share the file.
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // The result is dropped on purpose: a note that can't be written doesn't change how the test
    // ends.
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

std::filesystem::path freshFolder(const std::string& name)
{
    static std::atomic<unsigned> counter{0};
    std::string leaf = name;
    if (leaf.empty()) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        leaf = info ? std::string(info->test_suite_name()) + "." + info->name() : "folder";
    }
    auto path = dataHome() / "t" / (leaf + "." + std::to_string(counter++));
    std::filesystem::create_directories(path);
    return path;
}

// The assertions return from this function alone, so a caller goes on after a failure unless it
// checks for one. A module enters the set only once registered, so a failed one is tried again at
// the next call.
void registerComServer(const char* module)
{
    static std::set<std::string> registered;
    if (registered.count(module))
        return;
    const plat::ModuleHandle handle = plat::loadModule(module);
    auto registerServer = handle ? plat::moduleFunction<HRESULT (*)()>(handle, "DllRegisterServer") : nullptr;
    ASSERT_TRUE(registerServer) << module << ": " << plat::moduleErrorText();
    ASSERT_EQ(registerServer(), S_OK) << module << " registers its classes";
    registered.insert(module);
}

std::string fileContent(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string out;
    char block[1 << 16];
    // The last, short read fails the stream but still leaves its count, which is why gcount is
    // asked too: 70000 bytes come as 65536, then 4464, then 0. Reading to the end rather than by
    // size also suits /proc files, which report a size of 0. A file that can't be opened gives an
    // empty string.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        out.append(block, static_cast<std::size_t>(in.gcount()));
    return out;
}

bool endsInAChild(const std::function<int()>& body, std::chrono::seconds within)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    // _exit skips the exit handlers and static destructors the child copied from the test program,
    // which would otherwise run twice.
    if (child == 0)
        ::_exit(body());
    // Should waitpid itself fail, the loop ends with this value, which does not count as a normal
    // exit, so the answer is false.
    int status = -1;
    const auto giveUp = std::chrono::steady_clock::now() + within;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs body in a child under another user id while the parent may go on serving it. Gives the
// child's exit code, kCannotActAsAnotherUser when the ids can't be changed, or -1 when there was
// no child, it ran out of time or a signal ended it.
int exitCodeAsAnotherUser(const std::filesystem::path& socketPath, const std::function<int()>& body,
                          const std::function<void()>& serve, std::chrono::seconds within)
{
    namespace fs = std::filesystem;
    constexpr uid_t kNobody = 65534;
    std::vector<std::pair<fs::path, fs::perms>> opened;
    // Another user needs the search right on each folder above the socket: for /a/b/sock these are
    // /a/b and /a. The old rights are noted before each change, to be put back at the end.
    for (fs::path p = socketPath.parent_path(); p != p.root_path(); p = p.parent_path()) {
        opened.emplace_back(p, fs::status(p).permissions());
        fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    }
    opened.emplace_back(socketPath, fs::status(socketPath).permissions());
    fs::permissions(socketPath, fs::perms::all);
    int status = -1;
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(kCannotActAsAnotherUser);
        ::_exit(body());
    }
    const auto giveUp = std::chrono::steady_clock::now() + within;
    pid_t ended = 0;
    // With serve given there is no sleep between looks, so serve sets the pace, and one that
    // blocks delays the deadline.
    while (child > 0 && (ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < giveUp) {
        if (serve)
            serve();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (child > 0 && ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        status = -1;
    }
    for (const auto& [p, perms] : opened)
        fs::permissions(p, perms);
    return child > 0 && status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// The name of a ctest entry or program as one folder's name.
std::string folderNameOf(std::string name)
{
    // "a/b" becomes "a_b", ".x" becomes "_.x" and an empty name "_", so the result is always a
    // single folder, never "." or "..".
    std::replace(name.begin(), name.end(), '/', '_');
    return name.empty() || name[0] == '.' ? "_" + name : name;
}

std::string takeScreenshotFolder()
{
    // A program started by a test finds the variable set further down and uses the same folder,
    // without emptying it or taking the lock.
    if (const char* inherited = std::getenv("QAN_SCREENSHOT_FOLDER"); inherited && *inherited)
        return inherited;
    const char* entry = std::getenv("QAN_TEST_ENTRY");
    std::error_code error;
    const std::string name = folderNameOf(entry && *entry ? std::string(entry)
                                                           : std::filesystem::read_symlink("/proc/self/exe", error)
                                                                 .filename()
                                                                 .string());
    const std::filesystem::path root = QAN_SCREENSHOT_ROOT;
    std::filesystem::create_directories(root, error);
    std::filesystem::path folder = root / name;
    // Held for the program's life (the kernel lets go when it ends, however
    // it ends): a run that finds it held leaves that run's pictures alone.
    const int lock = ::open((root / (name + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Only the holder of the lock may empty the folder. The descriptor stays open on purpose, as
    // closing it would release the lock; O_CLOEXEC keeps programs started later from holding it
    // on. A second run of the same entry gets a folder with its process id added.
    if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0) {
        std::filesystem::remove_all(folder, error);
    } else {
        if (lock >= 0)
            ::close(lock);
        folder = root / (name + "." + std::to_string(::getpid()));
    }
    std::filesystem::create_directories(folder, error);
    ::setenv("QAN_SCREENSHOT_FOLDER", folder.c_str(), 1);
    return folder.string();
}

} // namespace

const char* screenshotFolder()
{
    // Made at the first call only, so the pointer handed out stays good until the program's
    // statics are destroyed.
    static const std::string folder = takeScreenshotFolder();
    return folder.c_str();
}

std::string screenshotPath(const std::string& file) { return std::string(screenshotFolder()) + "/" + file; }

// Takes what the shell command writes to its standard output; its exit status is dropped, and a
// pipe that can't be opened gives an empty text as well.
std::string commandOutput(const std::string& commandLine)
{
    std::string text;
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (!pipe)
        return text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    ::pclose(pipe);
    return text;
}

std::filesystem::path freshFolderWith(std::initializer_list<const char*> files)
{
    const std::filesystem::path folder = freshFolder();
    // Made before the files, so that a name such as "sub/a" can be given.
    std::filesystem::create_directories(folder / "sub");
    for (const char* f : files)
        std::ofstream(folder / f) << "x";
    return folder;
}

static void putEnvironment(const std::string& name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value) : name_(std::move(name))
{
    // The old value is copied before the change, since the pointer from getenv may not outlive it.
    // A variable that was not set leaves old_ empty, and the destructor then unsets it again.
    if (const char* old = std::getenv(name_.c_str()))
        old_ = old;
    putEnvironment(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() { putEnvironment(name_, old_); }

// The same seed gives the same bytes on every run, as the standard fixes this generator's
// sequence; each byte is the low 8 bits of one number.
Bytes randomBytes(std::size_t n, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(gen());
    return out;
}

namespace {

// A record of type T at offset in the file's bytes, or null where it does
// not fit.
template <class T>
const T* recordAt(const std::vector<char>& file, std::uint64_t offset)
{
    // The offset is compared first so that the subtraction can't wrap. In a file of 100 bytes, a
    // 24-byte record at 90 has 10 bytes left and gives null.
    if (offset > file.size() || file.size() - offset < sizeof(T))
        return nullptr;
    return reinterpret_cast<const T*>(file.data() + offset);
}

std::string demangled(const char* name)
{
    int status = 0;
    // The demangler allocates its text with malloc, hence free as the deleter. A name it can't
    // read is returned as it stands.
    std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && text ? text.get() : name;
}

} // namespace

// Reads the module's dynamic symbol table from the file, without loading it, and gives the
// demangled names of the functions defined there that begin with prefix: "_ZN3foo3barEv" is
// "foo::bar()" and matches "foo::".
std::vector<std::string> cxxExports(const std::filesystem::path& module, const std::string& prefix)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(module, error);
    if (error) {
        ADD_FAILURE() << module << ": " << error.message();
        return {};
    }
    std::vector<char> file(size);
    std::ifstream(module, std::ios::binary).read(file.data(), static_cast<std::streamsize>(size));
    const auto* header = recordAt<Elf64_Ehdr>(file, 0);
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64) {
        ADD_FAILURE() << module << " is not a 64-bit ELF file";
        return {};
    }
    auto section = [&](std::uint64_t index) {
        return recordAt<Elf64_Shdr>(file, header->e_shoff + index * sizeof(Elf64_Shdr));
    };
    std::vector<std::string> found;
    for (std::uint64_t i = 0; i < header->e_shnum; ++i) {
        const Elf64_Shdr* symbols = section(i);
        if (!symbols || symbols->sh_type != SHT_DYNSYM)
            continue;
        // For a symbol table, sh_link is the index of the section holding its names.
        const Elf64_Shdr* names = section(symbols->sh_link);
        for (std::uint64_t at = 0; names && at + sizeof(Elf64_Sym) <= symbols->sh_size; at += sizeof(Elf64_Sym)) {
            const auto* symbol = recordAt<Elf64_Sym>(file, symbols->sh_offset + at);
            // An undefined symbol is one the module imports, not one it exports.
            if (!symbol || symbol->st_shndx == SHN_UNDEF || symbol->st_name >= names->sh_size ||
                ELF64_ST_TYPE(symbol->st_info) != STT_FUNC)
                continue;
            const std::uint64_t nameAt = names->sh_offset + symbol->st_name;
            if (nameAt >= file.size())
                continue;
            const char* name = file.data() + nameAt;
            // The closing zero has to lie within the file before the name is used as a C string.
            if (!std::memchr(name, 0, file.size() - nameAt) || std::strncmp(name, "_Z", 2) != 0)
                continue;
            if (std::string text = demangled(name); text.rfind(prefix, 0) == 0)
                found.push_back(std::move(text));
        }
    }
    return found;
}

// kill returns before the threads have stopped, so each thread's state is polled until all show a
// stop. On a timeout the signal stays sent: the process is not continued here.
bool stopProcess(int pid, std::chrono::seconds within)
{
    if (::kill(pid, SIGSTOP) != 0)
        return false;
    const auto allStopped = [pid] {
        std::error_code ec;
        int threads = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
            // The state follows the command name, which is in parentheses.
            const std::string stat = fileContent(task.path() / "stat");
            // The last parenthesis is sought because the command name may hold one itself: in "12
            // (a) b) T 1" the state is two places after the second.
            const std::size_t close = stat.rfind(')');
            if (close == std::string::npos || close + 2 >= stat.size() ||
                (stat[close + 2] != 'T' && stat[close + 2] != 't'))
                return false;
            ++threads;
        }
        // A listing that failed or showed no thread is not taken for a stopped process.
        return !ec && threads > 0;
    };
    const auto until = std::chrono::steady_clock::now() + within;
    while (!allStopped()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Gives the time used by all the process's threads, or -1 when its stat can't be read. Ticks are
// divided by the system's rate: 150 user and 50 system ticks at 100 a second make 2.0.
double processorSeconds(int pid)
{
    const std::string stat = fileContent("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Fields 14 and 15 (user and system time); the state, field 3, follows the name.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14)
            user = std::strtoull(field.c_str(), nullptr, 10);
        else if (n == 15)
            system = std::strtoull(field.c_str(), nullptr, 10);
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// An empty set may mean that the list could not be read, as for a process that has ended; callers
// here treat it so.
std::set<long> descriptorsOf(int pid)
{
    std::set<long> open;
    DIR* listing = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!listing)
        return open;
    // This process's own look at the list is no descriptor it keeps.
    const long looking = pid == ::getpid() ? ::dirfd(listing) : -1;
    while (const dirent* entry = ::readdir(listing))
        if (entry->d_name[0] != '.')
            if (const long fd = std::strtol(entry->d_name, nullptr, 10); fd != looking)
                open.insert(fd);
    ::closedir(listing);
    return open;
}

// Settled means two equal counts 300 ms apart, above zero and under below. The deadline is checked
// after a look, so even a limit of 0 gets one.
bool descriptorsSettle(int pid, std::size_t below, std::chrono::seconds within)
{
    const auto until = std::chrono::steady_clock::now() + within;
    for (;;) {
        const std::size_t before = descriptorsOf(pid).size();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::size_t after = descriptorsOf(pid).size();
        if (after == before && after > 0 && after < below)
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
    }
}

// Lowers the process's soft limit to its lowest free descriptor, so that its next open fails while
// those it has stay usable. With 0, 1, 2 and 4 open the limit becomes 3: the next number would be
// 3, which is no longer allowed. Closing a lower one makes room for one again.
DescriptorsUsedUp::DescriptorsUsedUp(int pid) : pid_(pid)
{
    rlimit old{};
    if (::prlimit(pid, RLIMIT_NOFILE, nullptr, &old) != 0)
        return;
    soft_ = old.rlim_cur;
    hard_ = old.rlim_max;
    const std::set<long> used = descriptorsOf(pid);
    long lowestFree = 0;
    while (used.count(lowestFree))
        ++lowestFree;
    // The hard limit is kept, since a process without privileges could not raise it again to
    // restore the soft one.
    const rlimit lowered{static_cast<rlim_t>(lowestFree), old.rlim_max};
    set_ = !used.empty() && ::prlimit(pid, RLIMIT_NOFILE, &lowered, nullptr) == 0;
}

DescriptorsUsedUp::~DescriptorsUsedUp()
{
    // Only a limit that was really lowered is put back.
    if (set_) {
        const rlimit old{static_cast<rlim_t>(soft_), static_cast<rlim_t>(hard_)};
        ::prlimit(pid_, RLIMIT_NOFILE, &old, nullptr);
    }
}

} // namespace qantest
