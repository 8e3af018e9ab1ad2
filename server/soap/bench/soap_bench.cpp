// server/soap/bench/soap_bench.cpp — what a user of a library waits for, at
// each layer under him: a document's add, check-out and check-in (64 KiB)
// directly on the repository, through the library driver and the command
// runner in this process, and through a qanserver started here on loopback
// with the SOAP client driver; a search, a login and a view over the wire; and the
// loop from 1, 8 and 32 clients at once (each its own login), as operations
// a second with the median and 99th percentile of a loop.
//
// Everything runs in a temporary data home, on the repository the server
// creates there ("Default"); this process opens it beside the server. The
// passwords are hashed at the repository's own cost, as a real login pays.
//
// Beside a PostgreSQL cluster (scripts/with-postgres.sh, which names it in
// QAN_TEST_HOLDFAST_DATABASE; QAN_TEST_PG_DURABLE=1 for a durable one, as
// SQLite is) the loop runs once more on a library kept there: over the wire
// from one client, and from 32 clients on one server and then on two
// servers of the one library (16 each, with a data home each and one
// shared content folder), each beside its anchor (x_sqlite: the time of a
// loop against SQLite's; x_one_server: operations a second against one
// server's), and last one server and two in turn, three times each, the
// best of each beside the other. The one- and two-server cases run again
// with 64 clients (32 a server): the goal is judged at 32, and 64 show
// what the sides give once the clients are more than they can serve (the
// database's cores full under two servers). Each PostgreSQL case of many clients
// counts the database's processor too (its postmaster and every process it
// started): the cores it kept busy and its time an operation, which moves
// less than the operations a second on a machine others load; with
// QAN_BENCH_PG_WAITS=1 also what its sessions wait for over the loops and
// what its log took a loop (DatabaseWaits). Every case of many clients
// gives each step's median beside the loop's (add_p50_ms, checkout_p50_ms,
// checkin_p50_ms).

#include "core/objects/commands/dmcmd.h"
#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "interfaces/vyxdms.h"
#include "platform/comref.h"
#include "platform/bstr.h"
#include "interfaces/vyxtransfer.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/com.h"
#include "platform/module.h"
#include "platform/system.h"
#include "platform/variant.h"
#include "server/commands/tests/support/titlesearch.h"
#include "server/repository/holdfast/holdfast.h"
#include "server/repository/holdfast/objhf/objhf.h"
#include "server/repository/holdfast/objhf/searchrecord.h"
#include "tests/support/benchload.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kRepository = "Default";
constexpr const char* kLibrary = "Bench Library";
constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "soap-bench-secret";
constexpr const char* kItemType = "Drawing";
constexpr const char* kClass = "Plans";
constexpr LONG kAdd = 4, kCheckin = 10, kCheckout = 11, kView = 42;
constexpr std::size_t kClassField = 4545;
constexpr std::size_t kContentSize = 64 << 10;

template <std::size_t N>
void setText(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}

// The servers started and not yet ended: a failure ends them with the
// benchmark, as exit() runs no destructor of the servers it leaves.
std::mutex startedLock;
std::vector<pid_t> started;

void endStarted()
{
    const std::lock_guard<std::mutex> hold(startedLock);
    for (const pid_t pid : started) {
        // A wrapper (strace) is told after the server it runs.
        std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        for (pid_t child = 0; children >> child;)
            ::kill(child, SIGTERM);
        ::kill(pid, SIGTERM);
    }
    for (const pid_t pid : started)
        ::waitpid(pid, nullptr, 0);
    started.clear();
}

void fail(const std::string& what)
{
    std::fprintf(stderr, "soap_bench: %s\n", what.c_str());
    endStarted();
    std::exit(2);
}

const fs::path& home()
{
    static const fs::path path = [] {
        std::string pattern = (fs::temp_directory_path() / "soapbench.XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            fail("no temporary data home");
        setenv("QAN_HOME", pattern.c_str(), 1);
        setenv("QAN_UI", "headless", 1);
        return fs::path(pattern);
    }();
    return path;
}

fs::path folder(const std::string& name)
{
    const fs::path path = home() / "work" / name;
    fs::create_directories(path);
    return path;
}

void writeContent(const fs::path& file, char fill)
{
    std::ofstream(file, std::ios::binary) << std::string(kContentSize, fill);
}

// ---- cores ----------------------------------------------------------------------------
//
// The PostgreSQL cases give each server and the clients (this process's
// client threads) cores of their own: the cores this program may use, in
// three equal parts. Two servers then never take each other's turns, nor
// the clients theirs, and the figure of one server against two does not
// follow where the system happened to run them. QAN_BENCH_PIN=0 leaves
// them unpinned. The database's own processes are pinned by whoever starts
// the cluster (docs/performance.md).

struct CoreSets {
    bool pinned = false;
    cpu_set_t firstServer{}, secondServer{}, clients{};
};

const CoreSets& coreSets()
{
    static const CoreSets sets = [] {
        CoreSets s;
        const char* pin = std::getenv("QAN_BENCH_PIN");
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if ((pin && std::strcmp(pin, "0") == 0) || sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            return s;
        std::vector<int> cores;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &allowed))
                cores.push_back(c);
        if (cores.size() < 3)
            return s;
        const std::size_t part = cores.size() / 3;
        CPU_ZERO(&s.firstServer);
        CPU_ZERO(&s.secondServer);
        CPU_ZERO(&s.clients);
        for (std::size_t i = 0; i < cores.size(); ++i)
            CPU_SET(cores[i], i < part ? &s.firstServer : i < 2 * part ? &s.secondServer : &s.clients);
        s.pinned = true;
        return s;
    }();
    return sets;
}

std::string coreList(const cpu_set_t& set)
{
    std::string list;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) {
            if (!list.empty())
                list += ',';
            list += std::to_string(c);
        }
    return list;
}

// The database's postmaster: the first line of its socket's lock file, in
// the folder the connection string names as host; 0 when that is not to be
// found.
pid_t databasePid(const std::string& connection)
{
    const auto at = connection.find("host=");
    if (at == std::string::npos)
        return 0;
    const std::string host = connection.substr(at + 5, connection.find(' ', at) - at - 5);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(host, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".s.PGSQL.", 0) != 0 || !name.ends_with(".lock"))
            continue;
        std::ifstream lock(entry.path());
        long pid = 0;
        if (lock >> pid && pid > 0)
            return static_cast<pid_t>(pid);
    }
    return 0;
}

// The cores the database's server may use, read from its postmaster; none
// when that is not to be found.
std::optional<cpu_set_t> databaseCores(const std::string& connection)
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (const pid_t pid = databasePid(connection); pid > 0 && sched_getaffinity(pid, sizeof cores, &cores) == 0)
        return cores;
    return std::nullopt;
}

// Fields 3 on of a process's /proc stat line (its state first), or none
// when the process is gone.
std::vector<std::string> statFields(pid_t pid)
{
    // Read by read(2): a process that ends between the open and the read
    // fails the read (ESRCH), which a stream's buffer throws for, and the
    // scan of /proc meets such processes on a busy machine.
    std::string text;
    if (const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        char buffer[512];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    }
    const std::size_t close = text.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    std::istringstream in(text.substr(close + 2));
    for (std::string field; in >> field;)
        fields.push_back(field);
    return fields;
}

// Field n (as /proc numbers them, from 3) of a stat line read by statFields.
double statField(const std::vector<std::string>& fields, std::size_t n)
{
    return n - 3 < fields.size() ? std::atof(fields[n - 3].c_str()) : 0;
}

// The machine's load over the last minute: a figure of a busy machine says
// little without it.
double loadAverage()
{
    double load[3] = {};
    return ::getloadavg(load, 3) == 3 ? load[0] : -1;
}

double ticksToMs(double ticks) { return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)); }

// The processor time (ms) of the database's processes so far: its
// postmaster's, that of the children it has reaped, and that of those alive
// (a backend that ends between two readings moves from the last to the
// second, so a difference of two readings counts it once).
double databaseCpuMs(pid_t postmaster)
{
    const std::vector<std::string> own = statFields(postmaster);
    double ticks = statField(own, 14) + statField(own, 15) + statField(own, 16) + statField(own, 17);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::vector<std::string> child = statFields(static_cast<pid_t>(std::atol(name.c_str())));
        if (static_cast<pid_t>(statField(child, 4)) == postmaster)
            ticks += statField(child, 14) + statField(child, 15);
    }
    return ticksToMs(ticks);
}

// The database's processes now (its backends, one a connection, beside its
// own few workers).
int databaseBackends(pid_t postmaster)
{
    int n = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (static_cast<pid_t>(statField(statFields(static_cast<pid_t>(std::atol(name.c_str()))), 4)) == postmaster)
            ++n;
    }
    return n;
}

// The share of each set's cores' time (0 to 1) that was not idle over the
// next second, from /proc/stat: taken before the cases start, it is what
// other programs leave of the cores a side is pinned to. Negative when
// unknown.
std::vector<double> coresBusy(const std::vector<cpu_set_t>& sets)
{
    // Each core's total and idle time (idle and waiting for the disk).
    const auto read = [] {
        std::map<int, std::pair<unsigned long long, unsigned long long>> cores;
        std::ifstream stat("/proc/stat");
        for (std::string line; std::getline(stat, line);) {
            if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] == ' ')
                continue;
            std::istringstream fields(line.substr(3));
            int core = -1;
            fields >> core;
            auto& [total, idle] = cores[core];
            unsigned long long value = 0;
            for (int i = 0; fields >> value; ++i) {
                total += value;
                if (i == 3 || i == 4)
                    idle += value;
            }
        }
        return cores;
    };
    const auto before = read();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto after = read();
    std::vector<double> busy;
    for (const cpu_set_t& set : sets) {
        double total = 0, idle = 0;
        for (const auto& [core, times] : after)
            if (core >= 0 && core < CPU_SETSIZE && CPU_ISSET(core, &set) && before.count(core)) {
                total += static_cast<double>(times.first - before.at(core).first);
                idle += static_cast<double>(times.second - before.at(core).second);
            }
        busy.push_back(total > 0 ? 1.0 - idle / total : -1.0);
    }
    return busy;
}

// The calling thread kept to the cores (none: as it was).
void pinThread(const cpu_set_t* cores)
{
    if (cores)
        pthread_setaffinity_np(pthread_self(), sizeof *cores, cores);
}

// ---- qanserver on loopback -----------------------------------------------------------

class Server {
public:
    // cores: where the server runs (null: anywhere); it inherits them from
    // the thread that starts it.
    // wrapper: a program and its arguments that run the server (none: it
    // runs itself).
    explicit Server(const fs::path& dataHome = home(), const std::vector<std::string>& settings = {},
                    const cpu_set_t* cores = nullptr, std::vector<std::string> wrapper = {})
    {
        std::vector<std::string> variables;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "QAN_", 4) != 0)
                variables.push_back(*e);
        for (const std::string& v :
             {"QAN_HOME=" + dataHome.string(), std::string("QAN_LISTENER_PORT=0"),
              std::string("QAN_HOLDFAST_ADMIN_USER=") + kAdmin, std::string("QAN_HOLDFAST_ADMIN_PASSWORD=") + kPassword})
            variables.push_back(v);
        variables.insert(variables.end(), settings.begin(), settings.end());
        std::vector<char*> envp;
        for (auto& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0)
            fail("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = plat::moduleFolder() + "/qanserver";
        wrapped_ = !wrapper.empty();
        wrapper.push_back(program);
        std::vector<char*> argv;
        for (std::string& a : wrapper)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        cpu_set_t before;
        const bool pin = cores && pthread_getaffinity_np(pthread_self(), sizeof before, &before) == 0;
        if (pin)
            pthread_setaffinity_np(pthread_self(), sizeof *cores, cores);
        const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        if (pin)
            pthread_setaffinity_np(pthread_self(), sizeof before, &before);
        if (spawned != 0)
            fail(std::string("qanserver cannot be started by ") + argv[0]);
        {
            const std::lock_guard<std::mutex> hold(startedLock);
            started.push_back(pid_);
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string output;
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (output.find("(Ctrl-C stops)") == std::string::npos) {
            pollfd wait{out[0], POLLIN, 0};
            char buffer[4096];
            ssize_t n = 0;
            if (Clock::now() > until || ::poll(&wait, 1, 1000) < 0 || (wait.revents && (n = ::read(out[0], buffer, sizeof buffer)) <= 0))
                fail("qanserver did not start:\n" + output);
            output.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        }
        out_ = out[0];
        std::smatch m;
        if (!std::regex_search(output, m, std::regex("listening on (\\S+)/ ")))
            fail("qanserver names no address:\n" + output);
        url_ = m[1].str();
    }
    ~Server()
    {
        // A wrapper (strace) ends with the server it runs, which is told.
        pid_t server = pid_;
        if (wrapped_) {
            std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
            children >> server;
        }
        ::kill(server, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        ::close(out_);
        const std::lock_guard<std::mutex> hold(startedLock);
        std::erase(started, pid_);
    }
    const std::string& url() const { return url_; }
    // The processor time the server used so far (ms).
    double cpuMs() const
    {
        const std::vector<std::string> fields = statFields(pid_);
        return ticksToMs(statField(fields, 14) + statField(fields, 15));
    }
    // Starts the server's high-water mark of memory afresh.
    void resetPeak() const { std::ofstream("/proc/" + std::to_string(pid_) + "/clear_refs") << "5"; }
    // The most memory the server held so far (MiB).
    double peakMiB() const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0)
                return std::atof(line.c_str() + 6) / 1024.0;
        return 0;
    }
    // The server's threads and its open file descriptors now.
    int threads() const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("Threads:", 0) == 0)
                return std::atoi(line.c_str() + 8);
        return 0;
    }
    int openFiles() const
    {
        std::error_code ignored;
        int n = 0;
        for (fs::directory_iterator it("/proc/" + std::to_string(pid_) + "/fd", ignored), end; !ignored && it != end;
             it.increment(ignored))
            ++n;
        return n;
    }

private:
    pid_t pid_ = -1;
    bool wrapped_ = false;
    int out_ = -1;
    std::string url_;
};

// ---- the client's library ----------------------------------------------------------------

// A library of the client, logged in as the administrator: in this process
// without a URL, else through the SOAP client driver.
class ClientLibrary {
public:
    explicit ClientLibrary(const std::string& url)
    {
        auto record = std::make_unique<ClientLib>();
        std::memset(static_cast<void*>(record.get()), 0, sizeof *record);
        LibSession& s = record->login;
        vyxdmobj_ObjectInitialize(asDmObj(&s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        setText(s.hdr.achName, kLibrary);
        setText(s.achVyxLibraryMachine, plat::computerName());
        setText(s.achSOAPServerURL, url);
        setText(s.holdfast.achLibrarySystem, kRepository);
        vyxdmobj_SessionSetUserGroupPassword(&s, kAdmin, nullptr, kPassword, 0);
        vyxdmobj_ObjectCopy(asDmObj(&record->session), asDmObj(&s));
        vyxdmobj_ClientLibListAddLib(&list_, record.get());
        vyxdmobj_ObjectFree(asDmObj(&record->session));
        vyxdmobj_ClientLibFree(record.get());
        vyxlibmg_libraryListGetLibByName(&lib_, &list_, kLibrary);
        if (!lib_ || FAILED(vyxlibmg_libraryLogin(lib_, 0, {})) || FAILED(vyxlibmg_libraryObjectActivate(lib_, 0, {})))
            fail("the library cannot be logged in" + (url.empty() ? std::string() : " at " + url));
    }
    ~ClientLibrary()
    {
        vyxlibmg_libraryLogout(lib_);
        vyxdmobj_ClientLibListFree(&list_);
    }
    ClientLibrary(const ClientLibrary&) = delete;
    ClientLibrary& operator=(const ClientLibrary&) = delete;

    ClientLib* lib() const { return lib_; }
    IVyxDmsLibrary* driver() const { return lib_->pIVyxDmsLibrary.get(); }

private:
    utlVyxList list_{};
    ClientLib* lib_ = nullptr;
};

// A document command record, with a title profile when asked.
class Command {
public:
    explicit Command(LONG id)
    {
        vyxdmobj_ObjectAllocInitialize(&object_, vyxLibTypeHoldfastMgr, vyxDmObjTypeDmCmd, nullptr);
        cmd()->cmdId = id;
    }
    ~Command()
    {
        if (profile_) {
            cmd()->pProfile.release();
            vyxdmobj_ObjectFree(profile_);
            void* block = profile_;
            vyxutil_utlMemFree(&block);
        }
        vyxdmobj_ObjectAllocFree(&object_);
    }
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    DmCmd* cmd() const { return reinterpret_cast<DmCmd*>(object_); }
    DocId& docId() const { return *reinterpret_cast<DocId*>(reinterpret_cast<BYTE*>(object_) + kDmCmdDocId); }
    void text(std::size_t offset, const std::string& value) const
    {
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(object_) + offset, 261, value.c_str());
    }
    void title(const std::string& value)
    {
        void* block = nullptr;
        vyxutil_utlMemAlloc(&block, 1, 1, sizeof(DocProfile));
        profile_ = static_cast<DmObj*>(block);
        vyxdmobj_ObjectInitialize(profile_, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile, nullptr);
        cmd()->pProfile = plat::Slot<DmObj>::adopt(profile_);
        for (const auto& [name, text] : {std::pair<std::string, std::string>{"DcTitle", value}, {"FileName", ""}}) {
            ProfileAttr attr{};
            std::strncpy(attr.achName, name.c_str(), sizeof attr.achName - 1);
            attr.lValueSize = 64;
            attr.dwLibTypeBits = static_cast<DWORD>(hf::kAttrVarChar) << 1;
            vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, 64, text.c_str());
            vyxdmobj_ProfileAttrListAddAttr(&reinterpret_cast<DocProfileHoldfast*>(profile_)->attributes, &attr);
        }
    }
    HRESULT run(ClientLib* lib) const { return vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd(), nullptr, 0, {}, lib); }

private:
    DmObj* object_ = nullptr;
    DmObj* profile_ = nullptr;
};

// One loop of a user's work: a new document, its check-out and its check-in
// as a new version. Folders are the client's own.
class DocumentLoop {
public:
    explicit DocumentLoop(const std::string& name) : in_(folder(name + "-in")), work_(folder(name + "-work"))
    {
        writeContent(in_ / "plan.dwg", 'a');
    }
    // The milliseconds of the last run's add, check-out and check-in.
    std::array<double, 3> steps{};

    HRESULT run(ClientLib* lib)
    {
        DocId id{};
        auto begun = Clock::now();
        const auto step = [&](std::size_t i) {
            const auto now = Clock::now();
            steps[i] = std::chrono::duration<double, std::milli>(now - begun).count();
            begun = now;
        };
        {
            Command add(kAdd);
            add.text(kClassField, kClass);
            add.text(kDmCmdLocalFile, (in_ / "plan.dwg").string());
            add.title("pump layout " + std::to_string(++count_));
            if (const HRESULT hr = add.run(lib); FAILED(hr)) {
                std::fprintf(stderr, "add: %x\n", static_cast<unsigned>(hr));
                return hr;
            }
            id = add.docId();
            step(0);
        }
        {
            Command out(kCheckout);
            out.docId() = id;
            out.text(kDmCmdWorkingFolder, work_.string());
            if (const HRESULT hr = out.run(lib); FAILED(hr)) {
                std::fprintf(stderr, "checkout: %x\n", static_cast<unsigned>(hr));
                return hr;
            }
            step(1);
        }
        Command back(kCheckin);
        back.docId() = id;
        back.text(kDmCmdLocalFile, (work_ / "plan.dwg").string());
        const HRESULT hr = back.run(lib);
        if (FAILED(hr))
            std::fprintf(stderr, "checkin: %x\n", static_cast<unsigned>(hr));
        step(2);
        return hr;
    }

private:
    fs::path in_;
    fs::path work_;
    int count_ = 0;
};

// ---- the set-up ---------------------------------------------------------------------------

plat::Variant objectCommand(LONG operation)
{
    DmObj* command = nullptr;
    vyxdmobj_ObjectAllocInitialize(&command, vyxLibTypeHoldfastMgr, vyxDmObjTypeObjectCmd, nullptr);
    reinterpret_cast<::ObjectCmd*>(command)->lOperation = operation;
    plat::Variant v;
    vyxdmobj_ObjectWriteToVariant(&v, command);
    vyxdmobj_ObjectAllocFree(&command);
    return v;
}

plat::Variant listOf(DmObj* object)
{
    utlVyxList list{};
    vyxdmobj_ObjectListCreate(&list, 0);
    vyxdmobj_ObjectListAddObject(&list, object);
    plat::Variant v;
    vyxdmobj_ObjectListWriteToVariant(&v, &list);
    vyxdmobj_ObjectListFree(&list);
    return v;
}

void registerModules()
{
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
    if (!pinned)
        fail(plat::moduleErrorText());
    for (const char* module :
         {"QanTrans", "QanLibHf", "QanPlatformSoap", "QanLbSpC", "QanLbSpS", "QanCaMgr", "QanCaSpC", "QanCaSpS"}) {
        const plat::ModuleHandle handle = plat::loadModule(module);
        auto registerServer = handle ? plat::moduleFunction<HRESULT (*)()>(handle, "DllRegisterServer") : nullptr;
        if (!registerServer || FAILED(registerServer()))
            fail(std::string(module) + " cannot be registered");
    }
}

// The repository (opened here under the name) defined for documents: the
// item type, and the library's class keeping its documents in it, written
// through the driver.
void defineLibrary(const char* repositoryName, IVyxDmsLibrary* driver)
{
    {
        hf::Connection repository;
        repository.connect(repositoryName, kAdmin, kPassword);
        auto defs = repository.definitions();
        // A new library's first start may have defined them already.
        for (const hf::AttributeDef& attribute : {hf::AttributeDef{"FileName", "File name", hf::kAttrVarChar, 254},
                                                  hf::AttributeDef{"DcTitle", "Title", hf::kAttrVarChar, 64}})
            if (!defs.attribute(attribute.name))
                defs.addAttribute(attribute);
        hf::ItemTypeDef drawing;
        drawing.name = kItemType;
        drawing.classification = 2;
        drawing.attributes = {{"FileName"}, {"DcTitle"}};
        defs.addItemType(drawing);
        hf::ItemTypeDef resource;
        resource.name = "Res";
        resource.classification = 1;
        resource.attributes = {{"DcTitle"}};
        defs.addItemType(resource);
    }
    DmObj* library = nullptr;
    vyxdmobj_ObjectAllocInitialize(&library, vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg, nullptr);
    setText(reinterpret_cast<LibCfg*>(library)->properties.achClass, "DocClass");
    plat::Variant command = objectCommand(kObjCmdWrite);
    plat::Variant objects = listOf(library);
    vyxdmobj_ObjectAllocFree(&library);
    DmObj* cls = nullptr;
    vyxdmobj_ObjectAllocInitialize(&cls, vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg, nullptr);
    setText(cls->hdr.achName, kClass);
    setText(reinterpret_cast<ClassCfg*>(cls)->lib.achHoldfast, kItemType);
    reinterpret_cast<ClassCfg*>(cls)->dwMode = 2;
    plat::Variant classCommand = objectCommand(kObjCmdWrite);
    plat::Variant classes = listOf(cls);
    vyxdmobj_ObjectAllocFree(&cls);
    if (FAILED(driver->ObjectCmd(&command, &objects)) || FAILED(driver->ObjectCmd(&classCommand, &classes)))
        fail("the library cannot be configured");
}

// The server, and the repository it made defined for documents.
struct Setup {
    Server server;
    Setup()
    {
        registerModules();
        ClientLibrary local("");
        defineLibrary(kRepository, local.driver());
    }
};

// Two servers of one library on PostgreSQL, each in a data home of its own,
// sharing the database schema and a content folder; this process opens the
// library under another name, from a copy of the first server's settings.
constexpr const char* kPgRepository = "OnPostgres";

Setup& setup();

struct PgSetup {
    std::vector<std::string> settings;
    std::unique_ptr<Server> first, second;
    pid_t postmaster = 0;   // the database's, 0 when not found
    PgSetup()
    {
        setup();
        const char* database = std::getenv("QAN_TEST_HOLDFAST_DATABASE");
        postmaster = databasePid(database);
        settings = {std::string("QAN_HOLDFAST_DATABASE=") + database,
                    "QAN_HOLDFAST_DATABASE_SCHEMA=soapbench_" + std::to_string(getpid()),
                    "QAN_HOLDFAST_CONTENT_FOLDER=" + folder("pg-content").string()};
        const fs::path homeA = folder("pg-home-a"), homeB = folder("pg-home-b");
        const CoreSets& cores = coreSets();
        first = std::make_unique<Server>(homeA, settings, cores.pinned ? &cores.firstServer : nullptr);
        const fs::path conf = homeA / "repositories" / kRepository / "repository.conf";
        for (const fs::path& to : {homeB / "repositories" / kRepository, home() / "repositories" / kPgRepository}) {
            fs::create_directories(to);
            fs::copy_file(conf, to / "repository.conf", fs::copy_options::overwrite_existing);
        }
        second = std::make_unique<Server>(homeB, settings, cores.pinned ? &cores.secondServer : nullptr);
        if (cores.pinned)
            std::fprintf(stderr, "PostgreSQL cases: first server on cores %s, second on %s, clients on %s\n",
                         coreList(cores.firstServer).c_str(), coreList(cores.secondServer).c_str(),
                         coreList(cores.clients).c_str());
        // Both servers' operations pass through the database: on cores it
        // shares with them, or too few for both, it is the limit of the two
        // servers' figure, not the servers.
        if (const auto db = databaseCores(database)) {
            cpu_set_t shared;
            CPU_ZERO(&shared);
            if (cores.pinned) {
                cpu_set_t ours;
                CPU_OR(&ours, &cores.firstServer, &cores.secondServer);
                CPU_OR(&ours, &ours, &cores.clients);
                CPU_AND(&shared, &ours, &*db);
            }
            std::fprintf(stderr, "PostgreSQL cases: the database on cores %s%s\n", coreList(*db).c_str(),
                         CPU_COUNT(&shared) ? " (shared with the servers or clients)"
                         : CPU_COUNT(&*db) < 2 * CPU_COUNT(&cores.firstServer)
                             ? " (fewer than both servers have: it may be their common limit)"
                             : "");
            // On a shared machine other programs may hold the cores a side
            // is pinned to; whatever they take, that side does not get.
            if (cores.pinned) {
                const std::vector<double> busy = coresBusy({*db, cores.firstServer, cores.secondServer, cores.clients});
                std::fprintf(stderr,
                             "PostgreSQL cases: the cores busy with other work before the cases: database %.0f %%, "
                             "first server %.0f %%, second %.0f %%, clients %.0f %%\n",
                             100 * busy[0], 100 * busy[1], 100 * busy[2], 100 * busy[3]);
            }
        }
        ClientLibrary remote(first->url());
        defineLibrary(kPgRepository, remote.driver());
    }
};

PgSetup* pgMade = nullptr;

// Null, the case skipped, without a PostgreSQL cluster.
PgSetup* pgSetup(benchmark::State& state)
{
    if (!std::getenv("QAN_TEST_HOLDFAST_DATABASE")) {
        state.SkipWithError("no PostgreSQL cluster: run under scripts/with-postgres.sh");
        return nullptr;
    }
    if (!pgMade)
        pgMade = new PgSetup;
    return pgMade;
}

Setup* made = nullptr;

// Made by the first case that needs it; main stops the server.
Setup& setup()
{
    if (!made)
        made = new Setup;
    return *made;
}

// ---- the cases ------------------------------------------------------------------------------

void Loop_Repository(benchmark::State& state)
{
    setup();
    hf::Connection c;
    c.connect(kRepository, kAdmin, kPassword);
    const fs::path in = folder("direct-in") / "plan.dwg";
    const fs::path out = folder("direct-work") / "plan.dwg";
    writeContent(in, 'a');
    int n = 0;
    for (auto _ : state) {
        auto item = c.createItem("Res", hf::kSemanticItem);
        item->setAttribute("DcTitle", hf::Value::text("pump layout " + std::to_string(++n)));
        item->setMimeType("application/octet-stream");
        item->setContentFile(in);
        item->add();
        item->retrieve(hf::kRetrieveAttributes | hf::kRetrieveContent | hf::kRetrieveCheckOut);
        item->writeContentToFile(out);
        item->setContentFile(out);
        item->update(hf::kUpdateCheckIn | hf::kUpdateNewVersion);
    }
}

// The time of one loop of the last loop case over the wire on SQLite (ms).
double sqliteLoopMs = 0;

void loopThrough(benchmark::State& state, const std::string& url, const char* name, const Server* server = nullptr,
                 bool onPostgres = false)
{
    setup();
    if (!server)
        server = &setup().server;
    ClientLibrary library(url);
    DocumentLoop loop(name);
    // The driver that activation hands the session logs on at its first
    // command (a password check) and stays logged on: a warm-up loop keeps
    // that one-off cost out of the figure, as the repository's own loop has
    // its logon outside it.
    if (const HRESULT hr = loop.run(library.lib()); FAILED(hr)) {
        state.SkipWithError(("the warm-up loop failed: " + std::to_string(static_cast<unsigned>(hr))).c_str());
        return;
    }
    const double serverBefore = server->cpuMs();
    const auto started = Clock::now();
    for (auto _ : state)
        if (const HRESULT hr = loop.run(library.lib()); FAILED(hr)) {
            state.SkipWithError(("the loop failed: " + std::to_string(static_cast<unsigned>(hr))).c_str());
            break;
        }
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double loopMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count() / iterations;
    if (!url.empty())
        state.counters["server_cpu_ms"] = (server->cpuMs() - serverBefore) / iterations;
    if (!url.empty() && !onPostgres)
        sqliteLoopMs = loopMs;
    else if (onPostgres && sqliteLoopMs > 0)
        state.counters["x_sqlite"] = loopMs / sqliteLoopMs;
}

void Loop_InProcess(benchmark::State& state) { loopThrough(state, "", "inprocess"); }
void Loop_OverTheWire(benchmark::State& state) { loopThrough(state, setup().server.url(), "wire"); }

void Loop_OverTheWire_PostgreSQL(benchmark::State& state)
{
    if (PgSetup* pg = pgSetup(state))
        loopThrough(state, pg->first->url(), "pg-wire", pg->first.get(), true);
}

HRESULT searchTitles(IVyxDmsLibrary* driver, const char* like)
{
    plat::Variant results;
    return cmdtest::searchTitles(driver, kItemType, like, &results);
}

void searchThrough(benchmark::State& state, const std::string& url)
{
    setup();
    ClientLibrary library(url);
    const double serverBefore = setup().server.cpuMs();
    for (auto _ : state)
        if (FAILED(searchTitles(library.driver(), "pump layout 1")))
            state.SkipWithError("the search failed");
    if (!url.empty())
        state.counters["server_cpu_ms"] =
            (setup().server.cpuMs() - serverBefore) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void Search_InProcess(benchmark::State& state) { searchThrough(state, ""); }
void Search_OverTheWire(benchmark::State& state) { searchThrough(state, setup().server.url()); }

// A document's view over the wire: its copy (64 KiB) into the client's
// folder. The user's roles decide a view, so the server reads the
// document's class and state before it judges them.
void View_OverTheWire(benchmark::State& state)
{
    setup();
    ClientLibrary library(setup().server.url());
    const fs::path in = folder("view-in"), work = folder("view-work");
    writeContent(in / "plan.dwg", 'v');
    Command add(kAdd);
    add.text(kClassField, kClass);
    add.text(kDmCmdLocalFile, (in / "plan.dwg").string());
    add.title("viewed plan");
    if (FAILED(add.run(library.lib()))) {
        state.SkipWithError("the add failed");
        return;
    }
    const auto view = [&] {
        Command v(kView);
        v.docId() = add.docId();
        v.text(kDmCmdWorkingFolder, work.string());
        return v.run(library.lib());
    };
    if (const HRESULT hr = view(); FAILED(hr)) {   // the driver's first command logs it on
        state.SkipWithError(("the first view failed: " + std::to_string(static_cast<unsigned>(hr))).c_str());
        return;
    }
    const double serverBefore = setup().server.cpuMs();
    for (auto _ : state)
        if (FAILED(view())) {
            state.SkipWithError("the view failed");
            break;
        }
    state.counters["server_cpu_ms"] =
        (setup().server.cpuMs() - serverBefore) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// A login and its logout through the library manager and the SOAP client
// driver: the password is checked once.
void Login_OverTheWire(benchmark::State& state)
{
    const std::string url = setup().server.url();
    for (auto _ : state)
        ClientLibrary library(url);
}

// What the database's sessions wait for while the clients loop, sampled
// every few milliseconds from pg_stat_activity by a connection of its own
// (QAN_BENCH_PG_WAITS=1: each sample costs the database a short query). A
// session not idle counts by its wait event, "CPU" when it waits for none
// (running, or ready to run), and one idle in a transaction (waiting for
// its server's next statement) by that state. A session that ended its
// transaction inside a pipeline still open (a reader's COMMIT goes ahead of
// the connection's next statements) shows as active and reading from its
// server: it counts as "between transactions", where it holds nothing.
// Beside them what its log took over the loops (pg_stat_wal): records,
// bytes and flushes a loop, and a flush's time where the cluster times them
// (track_wal_io_timing); the commits and the transaction ids a loop (only a
// transaction that wrote a row holds an id, and only its commit waits for a
// flush of the log); and what the disk that holds the cluster's files did
// meanwhile, from the kernel's counts of the device (every program's
// requests on it, not the database's alone): its cache flushes and writes a
// loop, and the time a flush and a write took there. A log's flush waits for the device's
// flushes of everything written before it, the content files' among them.
class DatabaseWaits {
public:
    explicit DatabaseWaits(const char* connection)
    {
        conn_ = PQconnectdb(connection);
        if (PQstatus(conn_) != CONNECTION_OK) {
            std::fprintf(stderr, "database waits: no connection: %s", PQerrorMessage(conn_));
            PQfinish(conn_);
            conn_ = nullptr;
            return;
        }
        log_ = logSoFar();
        disk_ = diskStatPath();
        diskFrom_ = qantest::diskCounts(disk_);
        thread_ = std::thread([this] { sample(); });
    }
    ~DatabaseWaits() { stop(0); }
    DatabaseWaits(const DatabaseWaits&) = delete;
    DatabaseWaits& operator=(const DatabaseWaits&) = delete;

    // Ends the sampling after as many loops as given: the log a loop, and
    // the sessions a sample by what they wait for, the most first.
    std::string stop(std::size_t loops)
    {
        if (!conn_)
            return {};
        done_ = true;
        thread_.join();
        const std::array<double, 6> now = logSoFar();
        const qantest::DiskCounts diskNow = qantest::diskCounts(disk_) - diskFrom_;
        PQfinish(conn_);
        conn_ = nullptr;
        std::vector<std::pair<std::string, long>> byCount(counts_.begin(), counts_.end());
        std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        long busy = 0;
        for (const auto& entry : byCount)
            busy += entry.second;
        const double n = std::max(samples_, 1L);
        char line[200];
        const double perLoop = static_cast<double>(std::max<std::size_t>(loops, 1));
        const double flushes = now[2] - log_[2];
        std::snprintf(line, sizeof line, "log %.1f records, %.0f bytes, %.2f flushes a loop, %.2f ms a flush; "
                      "%.2f commits and %.2f transaction ids a loop; ",
                      (now[0] - log_[0]) / perLoop, (now[1] - log_[1]) / perLoop, flushes / perLoop,
                      flushes > 0 ? (now[3] - log_[3]) / flushes : 0.0, (now[4] - log_[4]) / perLoop,
                      (now[5] - log_[5]) / perLoop);
        std::string text = line;
        if (!disk_.empty()) {
            const double diskFlushes = diskNow.flushes, diskWrites = diskNow.writes;
            std::snprintf(line, sizeof line, "the disk %.2f flushes a loop, %.2f ms a flush, %.1f writes a loop, "
                          "%.2f ms a write; ", diskFlushes / perLoop,
                          diskFlushes > 0 ? diskNow.flushMs / diskFlushes : 0.0, diskWrites / perLoop,
                          diskWrites > 0 ? diskNow.writeMs / diskWrites : 0.0);
            text += line;
        }
        std::snprintf(line, sizeof line, "%ld samples, %.2f sessions busy a sample:", samples_, busy / n);
        text += line;
        for (const auto& [what, count] : byCount) {
            std::snprintf(line, sizeof line, " %s %.3f (%.1f %%),", what.c_str(), count / n,
                          100.0 * static_cast<double>(count) / static_cast<double>(std::max(busy, 1L)));
            text += line;
        }
        text.pop_back();
        return text;
    }

private:
    // The log's records, bytes, flushes and their milliseconds so far; the
    // database's commits (as its statistics have them, which sessions hand
    // in at most once a second) and the transaction ids given out so far (a
    // commit that holds one writes a commit record, and waits for its
    // flush where it wrote to the log). The snapshot's upper bound is read
    // without taking an id.
    std::array<double, 6> logSoFar()
    {
        std::array<double, 6> values{};
        PGresult* r = PQexec(conn_, "SELECT wal_records, wal_bytes, wal_sync, wal_sync_time, "
                                    "(SELECT xact_commit FROM pg_stat_database WHERE datname = current_database()), "
                                    "pg_snapshot_xmax(pg_current_snapshot())::text::float8 FROM pg_stat_wal");
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
            for (int i = 0; i < 6; ++i)
                values[static_cast<std::size_t>(i)] = std::atof(PQgetvalue(r, 0, i));
        PQclear(r);
        return values;
    }

    // The whole device that holds the cluster's folder.
    std::string diskStatPath()
    {
        PGresult* r = PQexec(conn_, "SELECT current_setting('data_directory')");
        std::string folder;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
            folder = PQgetvalue(r, 0, 0);
        PQclear(r);
        return qantest::diskStatFile(folder);
    }

    void sample()
    {
        constexpr const char* kSessions =
            "SELECT CASE WHEN state = 'active' AND wait_event = 'ClientRead' AND xact_start IS NULL "
            "THEN 'between transactions ClientRead' "
            "WHEN state = 'active' THEN coalesce(wait_event_type || ':' || wait_event, 'CPU') "
            "ELSE state || coalesce(' ' || wait_event, '') END FROM pg_stat_activity "
            "WHERE backend_type = 'client backend' AND state <> 'idle' AND pid <> pg_backend_pid()";
        while (!done_) {
            PGresult* r = PQexec(conn_, kSessions);
            if (PQresultStatus(r) == PGRES_TUPLES_OK) {
                ++samples_;
                for (int row = 0; row < PQntuples(r); ++row)
                    ++counts_[PQgetvalue(r, row, 0)];
            }
            PQclear(r);
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    }

    PGconn* conn_ = nullptr;
    std::thread thread_;
    std::atomic<bool> done_{false};
    long samples_ = 0;
    std::map<std::string, long> counts_;
    std::array<double, 6> log_{};
    std::string disk_;
    qantest::DiskCounts diskFrom_;
};

// One run of the clients for the time given: operations a second, and the
// loops' times (sorted); empty when a loop failed; each step's times too
// (the add's, the check-out's and the check-in's, sorted).
// With the database's postmaster, its processor over the logins (each a
// connection of the server's to the database) and over the loops alone,
// and what its sessions waited for over the loops when asked for.
struct ClientsRun {
    double opsPerSecond = 0;
    std::vector<double> latencies;
    std::array<std::vector<double>, 3> steps;
    double seconds = 0;
    double databaseLoginsMs = 0, databaseLoopsMs = 0;
    std::string databaseWaits;
};

ClientsRun runClients(const std::vector<std::string>& urls, int clients, std::chrono::seconds length,
                      const std::string& name, const cpu_set_t* cores = nullptr, pid_t database = 0)
{
    const double loginsFrom = database ? databaseCpuMs(database) : 0;
    std::vector<std::unique_ptr<ClientLibrary>> libraries;
    for (int i = 0; i < clients; ++i)
        libraries.push_back(std::make_unique<ClientLibrary>(urls[static_cast<std::size_t>(i) % urls.size()]));
    const double loopsFrom = database ? databaseCpuMs(database) : 0;
    const char* waitsAsked = std::getenv("QAN_BENCH_PG_WAITS");
    std::optional<DatabaseWaits> waits;
    if (database && waitsAsked && std::strcmp(waitsAsked, "1") == 0)
        waits.emplace(std::getenv("QAN_TEST_HOLDFAST_DATABASE"));
    std::mutex lock;
    ClientsRun run;
    double loopsPerSecond = 0;   // each client's loops over its own time, summed
    std::atomic<bool> failed{false};
    const auto started = Clock::now();
    const auto until = started + length;
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            pinThread(cores);
            DocumentLoop loop(name + std::to_string(clients) + "-" + std::to_string(i));
            std::vector<double> mine;
            std::array<std::vector<double>, 3> steps;
            while (Clock::now() < until) {
                const auto begun = Clock::now();
                if (FAILED(loop.run(libraries[static_cast<std::size_t>(i)]->lib()))) {
                    failed = true;
                    break;
                }
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
                for (std::size_t s = 0; s < steps.size(); ++s)
                    steps[s].push_back(loop.steps[s]);
            }
            // A client's last loop ends after the deadline, at a time of
            // its own: its rate is its loops over the time it took them,
            // not over the time until the slowest client ended (with many
            // clients, nearly a whole loop more).
            const double busy = std::chrono::duration<double>(Clock::now() - started).count();
            const std::lock_guard<std::mutex> held(lock);
            run.latencies.insert(run.latencies.end(), mine.begin(), mine.end());
            for (std::size_t s = 0; s < steps.size(); ++s)
                run.steps[s].insert(run.steps[s].end(), steps[s].begin(), steps[s].end());
            loopsPerSecond += static_cast<double>(mine.size()) / busy;
        });
    for (std::thread& t : threads)
        t.join();
    run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (waits)
        run.databaseWaits = waits->stop(run.latencies.size());
    if (database) {
        run.databaseLoginsMs = loopsFrom - loginsFrom;
        run.databaseLoopsMs = databaseCpuMs(database) - loopsFrom;
    }
    if (failed)
        run.latencies.clear();
    std::sort(run.latencies.begin(), run.latencies.end());
    for (std::vector<double>& times : run.steps)
        std::sort(times.begin(), times.end());
    run.opsPerSecond = 3.0 * loopsPerSecond;
    return run;
}

// The clients take the servers' URLs in turn; the peak memory is the first
// server's.
// The processor time this process used so far (ms): the clients'.
double ownCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The database's processor over a run of the clients, by its postmaster
// (none: not counted): the cores it kept busy and its time an operation
// over the whole run (the logins and logouts with it); its time an
// operation over the loops alone, and a login's.
void countDatabase(benchmark::State& state, const std::string& prefix, double ms, double operations, double seconds,
                   double loopsMs, double loginsMs, double logins)
{
    state.counters[prefix + "database_cores"] = ms / (seconds * 1000.0);
    state.counters[prefix + "database_ms_per_op"] = operations > 0 ? ms / operations : 0;
    state.counters[prefix + "database_loops_ms_per_op"] = operations > 0 ? loopsMs / operations : 0;
    state.counters[prefix + "database_ms_per_login"] = logins > 0 ? loginsMs / logins : 0;
}

void clientsLoop(benchmark::State& state, const std::vector<std::string>& urls, const Server& server,
                 const std::string& name, double* opsPerSecond, const cpu_set_t* cores = nullptr,
                 const Server* secondServer = nullptr, pid_t database = 0)
{
    const int clients = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The cores each side kept busy over the run: where the time goes
        // when more servers give no more operations.
        const double clientsBefore = ownCpuMs(), serverBefore = server.cpuMs(),
                     secondBefore = secondServer ? secondServer->cpuMs() : 0,
                     databaseBefore = database ? databaseCpuMs(database) : 0;
        // The most threads and file descriptors the server held over the run,
        // and the most connections the database served: sampled while the
        // clients loop, each should stay bounded whatever their number.
        std::atomic<bool> sampling{true};
        int peakThreads = 0, peakFiles = 0, peakBackends = 0;
        std::thread sampler([&] {
            while (sampling) {
                peakThreads = std::max(peakThreads, server.threads());
                peakFiles = std::max(peakFiles, server.openFiles());
                if (database)
                    peakBackends = std::max(peakBackends, databaseBackends(database));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        const ClientsRun run = runClients(urls, clients, std::chrono::seconds(4), name, cores, database);
        sampling = false;
        sampler.join();
        state.counters["server_threads"] = peakThreads;
        state.counters["server_fds"] = peakFiles;
        if (database)
            state.counters["database_backends"] = peakBackends;
        const double ms = run.seconds * 1000.0;
        state.counters["clients_cores"] = (ownCpuMs() - clientsBefore) / ms;
        state.counters["server_cores"] = (server.cpuMs() - serverBefore) / ms;
        if (secondServer)
            state.counters["second_server_cores"] = (secondServer->cpuMs() - secondBefore) / ms;
        if (database)
            countDatabase(state, "", databaseCpuMs(database) - databaseBefore,
                          3.0 * static_cast<double>(run.latencies.size()), run.seconds, run.databaseLoopsMs,
                          run.databaseLoginsMs, clients);
        state.counters["load_1min"] = loadAverage();
        state.SetIterationTime(run.seconds);
        if (run.latencies.empty()) {
            state.SkipWithError("a client's loop failed");
            break;
        }
        const auto at = [](const std::vector<double>& times, double q) {
            return times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1))];
        };
        state.counters["ops_per_s"] = run.opsPerSecond;
        state.counters["loop_p50_ms"] = at(run.latencies, 0.50);
        state.counters["loop_p99_ms"] = at(run.latencies, 0.99);
        state.counters["add_p50_ms"] = at(run.steps[0], 0.50);
        state.counters["checkout_p50_ms"] = at(run.steps[1], 0.50);
        state.counters["checkin_p50_ms"] = at(run.steps[2], 0.50);
        if (!run.databaseWaits.empty())
            std::fprintf(stderr, "%s, the database's sessions over the loops: %s\n", name.c_str(),
                         run.databaseWaits.c_str());
        state.counters["server_peak_MiB"] = server.peakMiB();
        // More clients than 32 against 32 of the same case: what the server
        // keeps of its throughput as they grow.
        static std::map<std::string, double> at32;
        if (clients == 32)
            at32[name] = run.opsPerSecond;
        else if (clients > 32 && at32[name] > 0)
            state.counters["x_32_clients"] = run.opsPerSecond / at32[name];
        if (opsPerSecond)
            *opsPerSecond = run.opsPerSecond;
    }
}

// The loop from as many clients as the argument, each its own login, for a
// few seconds: operations (a loop's three commands) a second, and the
// median and 99th percentile of a loop.
void Loop_Clients(benchmark::State& state)
{
    clientsLoop(state, {setup().server.url()}, setup().server, "client", nullptr);
}

// The clients' cores in the PostgreSQL cases (null: unpinned).
const cpu_set_t* pgClientCores() { return coreSets().pinned ? &coreSets().clients : nullptr; }

// Operations a second of the clients on one PostgreSQL server, by how many
// clients there were: the anchor of the two servers' case with as many.
std::map<std::int64_t, double> pgOneServerOps;

void Loop_Clients_PostgreSQL_OneServer(benchmark::State& state)
{
    if (PgSetup* pg = pgSetup(state))
        clientsLoop(state, {pg->first->url()}, *pg->first, "pg-one-", &pgOneServerOps[state.range(0)],
                    pgClientCores(), nullptr, pg->postmaster);
}

void Loop_Clients_PostgreSQL_TwoServers(benchmark::State& state)
{
    PgSetup* pg = pgSetup(state);
    if (!pg)
        return;
    double ops = 0;
    clientsLoop(state, {pg->first->url(), pg->second->url()}, *pg->first, "pg-two-", &ops, pgClientCores(),
                pg->second.get(), pg->postmaster);
    if (const auto one = pgOneServerOps.find(state.range(0)); one != pgOneServerOps.end() && one->second > 0)
        state.counters["x_one_server"] = ops / one->second;
}

// The server's memory while clients send and fetch large files: as many
// clients as the first argument (each its own login) add a document of as
// many MiB as the second and check it out again, all at once; the server's
// peak resident memory over the case (its high-water mark reset first), the
// seconds it took and the MiB a second that crossed the wire both ways.
// The content does not compress, so that every byte of it travels.
void Memory_LargeFiles(benchmark::State& state)
{
    const std::string url = setup().server.url();
    const int clients = static_cast<int>(state.range(0));
    const std::uint64_t size = static_cast<std::uint64_t>(state.range(1)) << 20;
    const fs::path source = folder("large-in") / "survey.dwg";
    {
        std::ofstream out(source, std::ios::binary);
        std::vector<std::uint64_t> block(1 << 13);
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        for (std::uint64_t written = 0; written < size; written += block.size() * 8) {
            for (std::uint64_t& word : block) {
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                word = x;
            }
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(std::min<std::uint64_t>(block.size() * 8, size - written)));
        }
    }
    for (auto _ : state) {
        std::vector<std::unique_ptr<ClientLibrary>> libraries;
        for (int i = 0; i < clients; ++i)
            libraries.push_back(std::make_unique<ClientLibrary>(url));
        setup().server.resetPeak();
        std::atomic<bool> failed{false};
        const auto started = Clock::now();
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i)
            threads.emplace_back([&, i] {
                const fs::path work = folder("large-work-" + std::to_string(i));
                Command add(kAdd);
                add.text(kClassField, kClass);
                add.text(kDmCmdLocalFile, source.string());
                add.title("site survey " + std::to_string(i));
                HRESULT hr = add.run(libraries[static_cast<std::size_t>(i)]->lib());
                const char* step = "add";
                if (SUCCEEDED(hr)) {
                    step = "check-out";
                    Command out(kCheckout);
                    out.docId() = add.docId();
                    out.text(kDmCmdWorkingFolder, work.string());
                    hr = out.run(libraries[static_cast<std::size_t>(i)]->lib());
                }
                std::error_code ec;
                bool fetched = false;
                for (const auto& entry : fs::directory_iterator(work, ec))
                    fetched = fetched || (entry.is_regular_file(ec) && entry.file_size(ec) == size);
                if (SUCCEEDED(hr) && !fetched)
                    hr = E_FAIL;
                if (FAILED(hr)) {
                    std::fprintf(stderr, "large file, client %d, %s after %.0f s: %x\n", i, step,
                                 std::chrono::duration<double>(Clock::now() - started).count(), static_cast<unsigned>(hr));
                    failed = true;
                }
                fs::remove_all(work, ec);
            });
        for (std::thread& t : threads)
            t.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(seconds);
        if (failed) {
            state.SkipWithError("a client's large file failed");
            break;
        }
        state.counters["server_peak_MiB"] = setup().server.peakMiB();
        state.counters["wire_MiB_per_s"] = 2.0 * static_cast<double>(clients) * static_cast<double>(size >> 20) / seconds;
    }
    std::error_code ignored;
    fs::remove(source, ignored);
}

// One client's large file, as a person at the desktop waits for it: a
// document of as many MiB as the argument added through the library command
// runner and the SOAP client driver to the qanserver on loopback, then
// checked out into a working folder, beside a plain copy of the same bytes
// (as `cp` makes it) in the same run, and a copy synced to the disk (as the
// repository keeps an added file before it answers). The content does not
// compress. The counters: each step's seconds, the copies', and each step's
// ratio to the plain copy; the add's to the synced copy.
void LargeFile_OneClient(benchmark::State& state)
{
    const std::string url = setup().server.url();
    const std::uint64_t size = static_cast<std::uint64_t>(state.range(0)) << 20;
    const fs::path source = folder("one-large-in") / "terrain.dwg";
    {
        std::ofstream out(source, std::ios::binary);
        std::vector<std::uint64_t> block(1 << 13);
        std::uint64_t x = 0x2545F4914F6CDD1Dull;
        for (std::uint64_t written = 0; written < size; written += block.size() * 8) {
            for (std::uint64_t& word : block) {
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                word = x;
            }
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(std::min<std::uint64_t>(block.size() * 8, size - written)));
        }
    }
    ClientLibrary library(url);
    const auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
    std::vector<double> copies, syncedCopies, adds, checkouts;
    int n = 0;
    for (auto _ : state) {
        // The plain copy first: it reads the bytes into the page cache, as
        // the add then finds them.
        const fs::path copy = folder("one-large-copy") / "terrain.dwg";
        fs::remove(copy);
        auto started = Clock::now();
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        const double copySeconds = seconds(started);
        fs::remove(copy);
        // The synced copy: what the disk takes to keep the bytes.
        started = Clock::now();
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        if (const int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        const double syncedCopySeconds = seconds(started);
        fs::remove(copy);

        Command add(kAdd);
        add.text(kClassField, kClass);
        add.text(kDmCmdLocalFile, source.string());
        add.title("terrain survey " + std::to_string(++n));
        started = Clock::now();
        if (const HRESULT hr = add.run(library.lib()); FAILED(hr)) {
            state.SkipWithError(("the add failed: " + std::to_string(static_cast<unsigned>(hr))).c_str());
            break;
        }
        const double addSeconds = seconds(started);

        const fs::path work = folder("one-large-work");
        Command out(kCheckout);
        out.docId() = add.docId();
        out.text(kDmCmdWorkingFolder, work.string());
        started = Clock::now();
        const HRESULT hr = out.run(library.lib());
        const double checkoutSeconds = seconds(started);
        std::error_code ec;
        bool fetched = false;
        for (const auto& entry : fs::directory_iterator(work, ec))
            fetched = fetched || (entry.is_regular_file(ec) && entry.file_size(ec) == size);
        fs::remove_all(work, ec);
        if (FAILED(hr) || !fetched) {
            state.SkipWithError(("the check-out failed: " + std::to_string(static_cast<unsigned>(hr))).c_str());
            break;
        }
        state.SetIterationTime(addSeconds + checkoutSeconds);
        copies.push_back(copySeconds);
        syncedCopies.push_back(syncedCopySeconds);
        adds.push_back(addSeconds);
        checkouts.push_back(checkoutSeconds);
    }
    // The median of the runs (the machine's other work moves single runs).
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    if (!copies.empty()) {
        const double copy = median(copies), add = median(adds), checkout = median(checkouts);
        state.counters["copy_s"] = copy;
        state.counters["add_s"] = add;
        state.counters["checkout_s"] = checkout;
        state.counters["add_per_copy"] = add / copy;
        state.counters["checkout_per_copy"] = checkout / copy;
        state.counters["synced_copy_s"] = median(syncedCopies);
        state.counters["add_per_synced_copy"] = add / median(syncedCopies);
    }
    std::error_code ignored;
    fs::remove(source, ignored);
}

// One server and two in turn, three times each, so that a machine whose
// load changes meanwhile weighs on both alike: the best of each and their
// ratio.
void Loop_Clients_PostgreSQL_InTurn(benchmark::State& state)
{
    PgSetup* pg = pgSetup(state);
    if (!pg)
        return;
    const int clients = static_cast<int>(state.range(0));
    // A run of the clients with the database's processor time it took.
    struct Counted {
        ClientsRun run;
        double databaseMs = 0;
    };
    const auto counted = [&](const std::vector<std::string>& urls, const std::string& name) {
        const double before = pg->postmaster ? databaseCpuMs(pg->postmaster) : 0;
        Counted c{runClients(urls, clients, std::chrono::seconds(3), name, pgClientCores(), pg->postmaster)};
        c.databaseMs = pg->postmaster ? databaseCpuMs(pg->postmaster) - before : 0;
        return c;
    };
    for (auto _ : state) {
        double one = 0, two = 0, seconds = 0;
        // The database's time and the operations of all three rounds of each.
        double databaseMs[2] = {}, operations[2] = {}, runSeconds[2] = {}, loopsMs[2] = {}, loginsMs[2] = {};
        for (int round = 0; round < 3; ++round) {
            const Counted single = counted({pg->first->url()}, "pg-turn-one-");
            const Counted both = counted({pg->first->url(), pg->second->url()}, "pg-turn-two-");
            if (single.run.latencies.empty() || both.run.latencies.empty()) {
                state.SkipWithError("a client's loop failed");
                return;
            }
            one = std::max(one, single.run.opsPerSecond);
            two = std::max(two, both.run.opsPerSecond);
            seconds += single.run.seconds + both.run.seconds;
            const Counted* runs[] = {&single, &both};
            for (std::size_t i = 0; i < std::size(runs); ++i) {
                databaseMs[i] += runs[i]->databaseMs;
                operations[i] += 3.0 * static_cast<double>(runs[i]->run.latencies.size());
                runSeconds[i] += runs[i]->run.seconds;
                loopsMs[i] += runs[i]->run.databaseLoopsMs;
                loginsMs[i] += runs[i]->run.databaseLoginsMs;
            }
        }
        state.SetIterationTime(seconds);
        state.counters["one_server_ops_per_s"] = one;
        state.counters["two_servers_ops_per_s"] = two;
        state.counters["x_one_server"] = two / one;
        if (pg->postmaster) {
            countDatabase(state, "one_server_", databaseMs[0], operations[0], runSeconds[0], loopsMs[0], loginsMs[0],
                          3.0 * clients);
            countDatabase(state, "two_servers_", databaseMs[1], operations[1], runSeconds[1], loopsMs[1],
                          loginsMs[1], 3.0 * clients);
        }
        state.counters["load_1min"] = loadAverage();
    }
}

// ---- the syncs an add ------------------------------------------------------------------
//
// Clients that only add (64 KiB each, their own logins) for a few seconds,
// one client and then ten at once, on a second server of the benchmark's
// library run under strace, which notes each sync call of the server's
// threads (fsync, fdatasync, sync_file_range, syncfs, msync): the syncs an
// add, the ten clients' beside the one's. Left out without strace.

struct TracedServer {
    fs::path trace;
    std::unique_ptr<Server> server;
};

TracedServer* tracedMade = nullptr;

TracedServer* tracedServer()
{
    static TracedServer* traced = [] {
        setup();
        auto* t = tracedMade = new TracedServer;
        t->trace = home() / "syncs.trace";
        if (::access("/usr/bin/strace", X_OK) != 0)
            return t;
        t->server = std::make_unique<Server>(home(), std::vector<std::string>{}, nullptr,
                                             std::vector<std::string>{"strace", "--seccomp-bpf", "-f", "-qq", "-y", "-o",
                                                                      t->trace.string(), "-e",
                                                                      "trace=fsync,fdatasync,sync_file_range,syncfs,msync"});
        return t;
    }();
    return traced->server ? traced : nullptr;
}

// The sync calls noted so far (a call another thread's note cut in two is
// counted at its start), all and by what they synced: content files, content
// folders, the database's log.
struct SyncCalls {
    std::uint64_t all = 0, files = 0, folders = 0, log = 0;
};

SyncCalls syncCalls(const fs::path& trace)
{
    std::ifstream in(trace);
    SyncCalls calls;
    for (std::string line; std::getline(in, line);) {
        if (line.find("resumed>") != std::string::npos || line.find('(') == std::string::npos)
            continue;
        ++calls.all;
        // The file as strace names it: "fsync(7</path>)", or
        // "fsync(7</path> <unfinished ...>" when cut.
        const std::size_t from = line.find('<'), to = from == std::string::npos ? from : line.find('>', from);
        const std::string path = from != std::string::npos && to != std::string::npos ? line.substr(from + 1, to - from - 1) : "";
        if (path.find("/content/") != std::string::npos && path.ends_with(".lob"))
            ++calls.files;
        else if (path.find("/content") != std::string::npos)
            ++calls.folders;
        else if (path.ends_with("-wal"))
            ++calls.log;
    }
    return calls;
}

double oneClientSyncsAnAdd = 0;

void Adds_Syncs(benchmark::State& state)
{
    TracedServer* traced = tracedServer();
    if (!traced) {
        state.SkipWithError("no strace");
        return;
    }
    const int clients = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::unique_ptr<ClientLibrary>> libraries;
        std::vector<fs::path> files;
        for (int i = 0; i < clients; ++i) {
            libraries.push_back(std::make_unique<ClientLibrary>(traced->server->url()));
            files.push_back(folder("adds" + std::to_string(clients) + "-" + std::to_string(i)) / "plan.dwg");
            writeContent(files.back(), 'a');
        }
        std::atomic<bool> failed{false};
        std::atomic<std::uint64_t> adds{0};
        const auto addOnce = [&](int i, int n) {
            Command add(kAdd);
            add.text(kClassField, kClass);
            add.text(kDmCmdLocalFile, files[static_cast<std::size_t>(i)].string());
            add.title("syncs " + std::to_string(clients) + " " + std::to_string(i) + " " + std::to_string(n));
            if (FAILED(add.run(libraries[static_cast<std::size_t>(i)]->lib())))
                failed = true;
        };
        // Each login's first add (its driver's logon) before the count.
        for (int i = 0; i < clients; ++i)
            addOnce(i, 0);
        // strace writes its notes as they come; a moment lets the last
        // ones of the warm-up reach the file.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const SyncCalls before = syncCalls(traced->trace);
        const auto started = Clock::now();
        const auto until = started + std::chrono::seconds(3);
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i)
            threads.emplace_back([&, i] {
                for (int n = 1; Clock::now() < until && !failed; ++n) {
                    addOnce(i, n);
                    ++adds;
                }
            });
        for (std::thread& t : threads)
            t.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const SyncCalls after = syncCalls(traced->trace);
        state.SetIterationTime(seconds);
        if (failed || adds == 0) {
            state.SkipWithError("an add failed");
            return;
        }
        const auto anAdd = [&](std::uint64_t SyncCalls::*kind) {
            return static_cast<double>(after.*kind - before.*kind) / static_cast<double>(adds);
        };
        const double perAdd = anAdd(&SyncCalls::all);
        state.counters["adds_per_s"] = static_cast<double>(adds) / seconds;
        state.counters["syncs_an_add"] = perAdd;
        state.counters["file_syncs"] = anAdd(&SyncCalls::files);
        state.counters["folder_syncs"] = anAdd(&SyncCalls::folders);
        state.counters["log_syncs"] = anAdd(&SyncCalls::log);
        if (clients == 1)
            oneClientSyncsAnAdd = perAdd;
        else if (oneClientSyncsAnAdd > 0)
            state.counters["one_client_syncs_an_add"] = oneClientSyncsAnAdd;
    }
}

}  // namespace

// ---- the cache's readers ---------------------------------------------------------------------

// A cache file of the benchmark's library in the server cache, written as
// a designer's update writes it (the server shares this data home): its
// name as the cache names it.
const std::string& libraryCacheFile()
{
    static const std::string name = [] {
        setup();
        DmObj* cls = nullptr;
        vyxdmobj_ObjectAllocInitialize(&cls, vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg, nullptr);
        setText(cls->hdr.achName, kClass);
        setText(reinterpret_cast<ClassCfg*>(cls)->lib.achHoldfast, kItemType);
        const ClientCheck noCheck{0, 0, 0};
        const HRESULT hr = vyxcache_serverWriteObject(cls, kLibrary, &noCheck, 0);
        vyxdmobj_ObjectAllocFree(&cls);
        if (FAILED(hr))
            fail("the class cannot be written into the server cache");
        const fs::path root = home() / "daveruva";
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root / "cache" / "libs", ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file() && it->path().string().find("09_") != std::string::npos)
                return fs::relative(it->path(), root).generic_string();
        fail("the class's cache file is not in the server cache");
        return std::string();
    }();
    return name;
}

// A cache client of the server over SOAP, as a desktop's reads take it.
std::unique_ptr<plat::ComRef<IVyxDmsCache>> cacheClient(const std::string& url)
{
    auto cache = std::make_unique<plat::ComRef<IVyxDmsCache>>();
    if (FAILED(plat::CoCreateInstance(CLSID_QanCacheSoapClient, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IVyxDmsCache,
                                      cache->out())))
        fail("no cache SOAP client");
    plat::ComRef<IQanCacheSoapClient> init;
    const plat::Bstr machine = plat::Bstr::fromUtf8(plat::computerName());
    const plat::Bstr address = plat::Bstr::fromUtf8(url);
    if (FAILED((*cache)->QueryInterface(IID_IQanCacheSoapClient, init.out()))
        || FAILED(init->Initialize(machine.get(), address.get())))
        fail("the cache SOAP client cannot be set up");
    return cache;
}

// Reads a second of the cache SOAP service in qanserver from as many
// clients as the argument, each its own login and its own connection, for a
// few seconds: each read asks whether its copy is current and then takes
// the file, as a client whose copy is out of date does. Beside the one
// client's reads in the same run.
void CacheReads_Clients(benchmark::State& state)
{
    const Server& server = setup().server;
    const std::string& name = libraryCacheFile();
    const int clients = static_cast<int>(state.range(0));
    static double oneClient = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<ClientLibrary>> logins;
        std::vector<std::unique_ptr<plat::ComRef<IVyxDmsCache>>> caches;
        for (int i = 0; i < clients; ++i) {
            logins.push_back(std::make_unique<ClientLibrary>(server.url()));
            caches.push_back(cacheClient(server.url()));
        }
        const double clientsBefore = ownCpuMs(), serverBefore = server.cpuMs();
        std::atomic<bool> failed{false};
        std::atomic<long> reads{0};
        const auto started = Clock::now();
        const auto until = started + std::chrono::seconds(4);
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i)
            threads.emplace_back([&, i] {
                IVyxDmsCache* cache = caches[static_cast<std::size_t>(i)]->p;
                const plat::Bstr file = plat::Bstr::fromUtf8(name);
                long mine = 0;
                while (Clock::now() < until && !failed) {
                    VARIANT_BOOL current = plat::VARIANT_TRUE;
                    plat::ComRef<IVyxDmsTransferMulti> transfer;
                    if (FAILED(cache->IsCacheFileCurrent(file.get(), 0, &current))
                        || FAILED(cache->GetCacheFile(file.get(), &transfer.p)) || !transfer.p) {
                        failed = true;
                        break;
                    }
                    ++mine;
                }
                reads += mine;
            });
        for (std::thread& t : threads)
            t.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(seconds);
        if (failed) {
            state.SkipWithError("a cache read failed");
            break;
        }
        const double perSecond = static_cast<double>(reads.load()) / seconds;
        if (clients == 1)
            oneClient = perSecond;
        state.counters["reads_per_s"] = perSecond;
        if (clients > 1 && oneClient > 0)
            state.counters["x_one_client"] = perSecond / oneClient;
        state.counters["clients_cores"] = (ownCpuMs() - clientsBefore) / (seconds * 1000.0);
        state.counters["server_cores"] = (server.cpuMs() - serverBefore) / (seconds * 1000.0);
        state.counters["load_1min"] = loadAverage();
    }
}

BENCHMARK(Loop_Repository)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Loop_InProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Loop_OverTheWire)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Search_InProcess)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Search_OverTheWire)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Login_OverTheWire)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(View_OverTheWire)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Loop_Clients)->Arg(1)->Arg(8)->Arg(10)->Arg(32)->Arg(128)->Arg(256)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// QAN_BENCH_PG_LOOPS=n runs the PostgreSQL loop n times exactly: two runs of
// different n with the database's statement log give the statements a loop.
BENCHMARK(Loop_OverTheWire_PostgreSQL)->Unit(benchmark::kMillisecond)->Apply([](benchmark::internal::Benchmark* b) {
    if (const char* loops = std::getenv("QAN_BENCH_PG_LOOPS"))
        b->Iterations(std::atoll(loops));
    else
        b->MinTime(2.0);
});
BENCHMARK(Loop_Clients_PostgreSQL_OneServer)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Loop_Clients_PostgreSQL_TwoServers)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Loop_Clients_PostgreSQL_InTurn)->Arg(32)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Memory_LargeFiles)->Args({32, 200})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LargeFile_OneClient)->Arg(200)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Adds_Syncs)->Arg(1)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CacheReads_Clients)->Arg(1)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    home();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete tracedMade;   // stops the server under strace
    delete pgMade;   // stops the PostgreSQL library's servers
    delete made;     // stops the server
    std::error_code ignored;
    if (!std::getenv("QAN_KEEP_HOME"))
        fs::remove_all(home(), ignored);
    return 0;
}
