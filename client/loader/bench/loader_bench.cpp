// client/loader/bench/loader_bench.cpp — the item loader's unattended load
// of ten thousand files into a library that a qanserver started here serves
// (one worker, and ten), beside its anchor: the same files added one by one through
// the library command runner (the add command with the same profile
// values) into a second library of the same kind, and once more with the
// loader's own command (the bulk load), so that the two commands' costs
// stand side by side. Prints the times, the items a second of each and the
// ratio; for ten workers also the rate once the last of them has started
// (the workers of the add phase start half a second apart). Then one worker
// and the runner's add and bulk load once more in turns, a tenth of the files
// at a time, so that all meet the same stretches of the machine's load, and
// the Python module's adds in turns with the runner's, each side's
// processor time an add beside them (the script's and the server's). Each
// turn's files are read once before it. Both sides send
// the files as they are (the definition's UseCompression=0). Runs in the
// temporary data home of the suite's test main; nothing here is checked
// against a time.

#include "client/loader/loader.h"
#include "client/loader/tests/servedlibrary.h"
#include "tests/support/childprocess.h"
#include "tests/support/textmatch.h"

#include "core/objects/session/docprofile.h"
#include "core/objects/lists/typedlists.h"
#include "core/util/vyxlist.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/lbcmd/vyxlbcmd.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <sys/resource.h>
#include <unistd.h>

using namespace loadtest;

namespace {

// Ten thousand items by default; QAN_LOADER_BENCH_ITEMS asks for another
// number (a smaller one for a quick look under a profiler).
const int kFiles = [] {
    const char* asked = std::getenv("QAN_LOADER_BENCH_ITEMS");
    const int n = asked ? std::atoi(asked) : 0;
    return n > 300 ? n : 10000;
}();
constexpr LONG kCmdAdd = 4, kCmdBulkLoad = 63;
constexpr std::size_t kBulkMode = 3832;   // the bulk load's mode: 1 adds
constexpr double kLastWorkerStarts = 4.5;   // ten workers, half a second apart
constexpr int kScriptFiles = 300;
constexpr const char* kScriptClass = "Document";
constexpr const char* kScriptState = "Draft";

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

fs::path makeFiles(std::vector<fs::path>& files)
{
    const fs::path folder = qantest::freshFolder("bench-files");
    for (int i = 0; i < kFiles; ++i) {
        const fs::path file = folder / ("item-" + std::to_string(i) + ".txt");
        writeText(file, "content of item " + std::to_string(i) + "\n" + std::string(2048, 'x'));
        files.push_back(file);
    }
    return folder;
}

// Reads the files once before a turn, so that the side whose turn comes
// first does not pay alone for reading from disk what the machine's page
// cache let go since the files were written.
void readBeforeTurn(const std::vector<fs::path>& files, int first, int count)
{
    for (int i = first; i < first + count; ++i)
        (void)readAll(files[static_cast<std::size_t>(i) % files.size()]);
}

// Processor time so far, in seconds: this process's (all its threads), and
// a child's from /proc (user and system, fields 14 and 15 of its stat).
double ownCpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i >= 14)
            ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Milliseconds of processor time an item, the client's and the server's.
struct CpuShare {
    double client = 0, server = 0;
};

// The loader's blank profile: every property the library defines, as the
// loader makes it after its login, so that the runner can send the same
// command the loader sends and the profile's share of an item is seen apart.
loader::OwnedProfile definitionProfile(ClientLib* lib)
{
    loader::OwnedProfile profile;
    utlVyxList definitions{};
    vyxcfgutil_GetDocPropDefList(&definitions, lib, {});
    if (profile.create(vyxLibTypeHoldfastMgr)) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&definitions, kDmObjLargestSize);
        for (DWORD i = 0; i < count; ++i) {
            const auto* object = static_cast<const DmObj*>(vyxutil_utlVyxListItem(&definitions, i, kDmObjLargestSize));
            if (object && object->hdr.achName[0])
                vyxdmobj_DocProfileAddAttrFromDefinition(profile.get(), object);
        }
    }
    vyxdmobj_ObjectListFree(&definitions);
    return profile;
}

// How the runner adds an item: the add (4) with the three values, the
// loader's bulk load (63) with them, or the bulk load with the loader's whole
// profile (every property the library defines, blank as the loader makes it
// after its login, the three values in it), so that the profile's share of
// an item is seen apart from the loader's own.
enum class Anchor { Add, Bulk, BulkWholeProfile };

bool runnerAdd(ClientLib* lib, const fs::path& file, int i, Anchor anchor, const loader::OwnedProfile& blank)
{
    const LONG command = anchor == Anchor::Add ? kCmdAdd : kCmdBulkLoad;
    cdtwstest::Command add(command);
    vyxutil_utlSafeStrcpy(add.text(cdtwstest::kClassField), 65, kClass);
    vyxutil_utlSafeStrcpy(add.text(kDmCmdLocalFile), 261, file.c_str());
    if (command == kCmdBulkLoad)
        *reinterpret_cast<LONG*>(add.text(kBulkMode)) = 1;
    const std::vector<std::pair<std::string, std::string>> values{
        {"DocClass", kClass}, {"DcTitle", "Item " + std::to_string(i)}, {"Number", "N-" + std::to_string(i)}};
    if (anchor == Anchor::BulkWholeProfile) {
        loader::OwnedProfile whole;
        whole.copyOf(blank.get());
        for (const auto& [name, value] : values)
            whole.set(name, value);
        add.cmd()->pProfile = plat::Slot<DmObj>::adopt(whole.get());
        const bool ok = vyxlbcmd_cmdProcessDocumentCmd(nullptr, add.cmd(), nullptr, 0, {}, lib) == S_OK;
        add.cmd()->pProfile.release();
        return ok;
    }
    cdtwstest::Profile profile(add, values);
    return vyxlbcmd_cmdProcessDocumentCmd(nullptr, add.cmd(), nullptr, 0, {}, lib) == S_OK;
}

// A program that adds through the command runner for a service, a portion
// at a time: each portion logs in from the service's session file as the
// loader's unattended run does (the same record, the same flags), gets its
// driver, and logs out at the end.
class RunnerLogin {
public:
    explicit RunnerLogin(const fs::path& sessionFile)
    {
        std::memset(static_cast<void*>(&lib_), 0, sizeof lib_);
        if (FAILED(vyxlibmg_librarySessionReadFromIni(&lib_, sessionFile.c_str())))
            return;
        lib_.dwFlags |= kClientLibAutoLogin;
        lib_.dwFlags &= ~kClientLibAllowNetworkLogin;
        ok_ = SUCCEEDED(vyxlibmg_libraryLogin(&lib_, 2, {})) && lib_.session.lLoggedIn &&
              SUCCEEDED(vyxlibmg_libraryObjectActivate(&lib_, 0, {}));
    }
    ~RunnerLogin()
    {
        vyxlibmg_libraryObjectRelease(&lib_);
        if (lib_.session.lLoggedIn)
            vyxlibmg_libraryLogout(&lib_);
        vyxdmobj_ClientLibFree(&lib_);
    }
    RunnerLogin(const RunnerLogin&) = delete;
    RunnerLogin& operator=(const RunnerLogin&) = delete;
    bool ok() const { return ok_; }
    ClientLib* lib() { return &lib_; }

private:
    ClientLib lib_{};
    bool ok_ = false;
};

} // namespace

TEST(LoaderBench, AThousandFiles)
{
    std::vector<fs::path> files;
    const fs::path folder = makeFiles(files);

    // The loader: an item list and a definition, run as a service runs it,
    // with one worker and with ten.
    double loaderSeconds = 0, oneWorkerSeconds = 0, steadyRate = 0;
    CpuShare oneWorkerCpu, tenWorkersCpu, runnerCpu, bulkCpu;
    for (const int kWorkers : {1, 10}) {
        ServedLibrary library("BenchLoader" + std::to_string(kWorkers));
        std::string csv = "File,Title,Number,Class\r\n";
        for (int i = 0; i < kFiles; ++i)
            csv += files[i].string() + ",Item " + std::to_string(i) + ",N-" + std::to_string(i) + "," + kClass +
                   "\r\n";
        writeText(folder / "items.csv", csv);
        // The runner's adds ask for no life-cycle submit, so neither do the
        // loader's items: a definition without the key asks for one.
        writeText(folder / "bench.vld", "[Default Process Settings]\r\nNumberThreads=" + std::to_string(kWorkers) +
                                            "\r\nUseCompression=0\r\n[Default CpDoc Settings]\r\nProcessMode=0\r\n"
                                            "[Default Life-Cycle]\r\nSubmit Trigger=0\r\n");
        library.writeSessionFile(folder / "session.ini");
        loader::Loader engine;
        const double client0 = ownCpuSeconds(), server0 = processCpuSeconds(library.serverPid());
        const auto start = std::chrono::steady_clock::now();
        // Where the time goes: the status pane names each part of the run as it starts.
        std::vector<std::pair<double, std::string>> parts;
        std::vector<double> counted;   // when the count pane moved (once an item)
        std::mutex partsLock;
        engine.sink.pane = [&](int pane, const std::string& text) {
            const std::lock_guard<std::mutex> held(partsLock);
            if (pane == 0)
                parts.emplace_back(secondsSince(start), text);
            else if (pane == 2)
                counted.push_back(secondsSince(start));
        };
        const HRESULT hr = engine.serviceRun(
            {(folder / "session.ini").string(), (folder / "items.csv").string(), (folder / "bench.vld").string()});
        (kWorkers == 1 ? oneWorkerSeconds : loaderSeconds) = secondsSince(start);
        (kWorkers == 1 ? oneWorkerCpu : tenWorkersCpu) = {(ownCpuSeconds() - client0) * 1000 / kFiles,
                                                          (processCpuSeconds(library.serverPid()) - server0) * 1000 /
                                                              kFiles};
        parts.emplace_back(secondsSince(start), "end");
        std::printf("%d worker(s):\n", kWorkers);
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            std::printf("  %-40s %8.2f s\n", parts[i].second.c_str(), parts[i + 1].first - parts[i].first);
            // The add phase's items a second once every worker runs.
            if (kWorkers == 10 && parts[i].second.find("Adding") != std::string::npos) {
                const double from = parts[i].first + kLastWorkerStarts, to = parts[i + 1].first;
                const auto n = std::count_if(counted.begin(), counted.end(),
                                             [&](double t) { return t >= from && t < to; });
                if (to > from)
                    steadyRate = static_cast<double>(n) / (to - from);
            }
        }
        std::printf("loader: %s, %zu items stored\n", SUCCEEDED(hr) ? "done" : "failed", library.stored().size());
    }

    // The anchor: one add command after the other on one session; then the
    // loader's bulk load the same way, into a library of its own; last the
    // bulk load with the loader's whole profile (every property the library
    // defines, the three values in it), which is what the loader sends.
    double runnerSeconds = 0, bulkSeconds = 0, wholeSeconds = 0;
    CpuShare wholeCpu;
    for (const Anchor anchor : {Anchor::Add, Anchor::Bulk, Anchor::BulkWholeProfile}) {
        const LONG command = anchor == Anchor::Add ? kCmdAdd : kCmdBulkLoad;
        ServedLibrary library(anchor == Anchor::Add ? "BenchRunner" : anchor == Anchor::Bulk ? "BenchRunnerBulk"
                                                                                           : "BenchRunnerWhole");
        const loader::OwnedProfile blank =
            anchor == Anchor::BulkWholeProfile ? definitionProfile(library.lib()) : loader::OwnedProfile();
        const double client0 = ownCpuSeconds(), server0 = processCpuSeconds(library.serverPid());
        const auto start = std::chrono::steady_clock::now();
        int added = 0;
        for (int i = 0; i < kFiles; ++i)
            added += runnerAdd(library.lib(), files[i], i, anchor, blank);
        (anchor == Anchor::Add ? runnerSeconds : anchor == Anchor::Bulk ? bulkSeconds : wholeSeconds) =
            secondsSince(start);
        (anchor == Anchor::Add ? runnerCpu : anchor == Anchor::Bulk ? bulkCpu : wholeCpu) = {
            (ownCpuSeconds() - client0) * 1000 / kFiles, (processCpuSeconds(library.serverPid()) - server0) * 1000 / kFiles};
        std::printf("runner, command %d%s: %d of %d added, %zu stored\n", static_cast<int>(command),
                    anchor == Anchor::BulkWholeProfile ? ", the loader's whole profile" : "", added, kFiles,
                    library.stored().size());
    }

    // One worker and the runner in turns: the parts above run one after the
    // other for a minute or more each, and on a shared machine the others'
    // load and syncs move between them by more than the two differ. Here
    // each side adds a tenth of the files at a time, five turns each, into a
    // library of its own, the other sides' turns between. Each turn of
    // either side is a program's whole run for a service that loads in
    // portions: the loader's an unattended run (login, import, phases,
    // logout), the runner's a login from its own session file, its adds and
    // a logout; the runner once with the add (4) and its three values, once
    // with the loader's bulk load (63) and whole profile, which is what the
    // loader sends an item.
    constexpr int kTurns = 5;
    const int turnFiles = kFiles / 10;
    double turnLoader = 0, turnRunner = 0, turnBulk = 0, turnWhole = 0;
    double loaderOutsideAdds = 0, runnerOutsideAdds = 0;   // seconds, all turns
    std::size_t turnStored[4] = {};
    // Processor time of each side's turns (seconds, all turns): the client's
    // (this process, which runs one side at a time) and its library server's.
    CpuShare turnCpu[4];   // the loader, the add, the bulk load, the bulk load with the whole profile
    {
        ServedLibrary loaderLibrary("BenchTurnsLoader");
        ServedLibrary runnerLibrary("BenchTurnsRunner");
        ServedLibrary bulkLibrary("BenchTurnsBulk");
        ServedLibrary wholeLibrary("BenchTurnsWhole");
        loaderLibrary.writeSessionFile(folder / "turns-session.ini");
        runnerLibrary.writeSessionFile(folder / "turns-runner.ini");
        bulkLibrary.writeSessionFile(folder / "turns-bulk.ini");
        wholeLibrary.writeSessionFile(folder / "turns-whole.ini");
        const loader::OwnedProfile blank = definitionProfile(wholeLibrary.lib());
        writeText(folder / "turns.vld", "[Default Process Settings]\r\nNumberThreads=1\r\nUseCompression=0\r\n"
                                        "[Default CpDoc Settings]\r\nProcessMode=0\r\n"
                                        "[Default Life-Cycle]\r\nSubmit Trigger=0\r\n");
        for (int turn = 0; turn < kTurns; ++turn) {
            const int first = turn * turnFiles;
            std::string csv = "File,Title,Number,Class\r\n";
            for (int i = first; i < first + turnFiles; ++i)
                csv += files[i].string() + ",Item " + std::to_string(i) + ",N-" + std::to_string(i) + "," + kClass +
                       "\r\n";
            writeText(folder / "turns.csv", csv);
            readBeforeTurn(files, first, turnFiles);
            {
                loader::Loader engine;
                // The add phase from its status text to the next one: the
                // rest of the run is what a run costs beside its items.
                std::chrono::steady_clock::time_point addsFrom{}, addsTo{};
                engine.sink.pane = [&](int pane, const std::string& text) {
                    if (pane != 0)
                        return;
                    if (text.find("Adding") != std::string::npos)
                        addsFrom = std::chrono::steady_clock::now();
                    else if (addsFrom != std::chrono::steady_clock::time_point{} &&
                             addsTo == std::chrono::steady_clock::time_point{})
                        addsTo = std::chrono::steady_clock::now();
                };
                const double client0 = ownCpuSeconds(), server0 = processCpuSeconds(loaderLibrary.serverPid());
                const auto start = std::chrono::steady_clock::now();
                engine.serviceRun({(folder / "turns-session.ini").string(), (folder / "turns.csv").string(),
                                   (folder / "turns.vld").string()});
                const double run = secondsSince(start);
                turnCpu[0].client += ownCpuSeconds() - client0;
                turnCpu[0].server += processCpuSeconds(loaderLibrary.serverPid()) - server0;
                turnLoader += run;
                loaderOutsideAdds += run - std::chrono::duration<double>(addsTo - addsFrom).count();
            }
            for (const Anchor anchor : {Anchor::Add, Anchor::Bulk, Anchor::BulkWholeProfile}) {
                const int side = anchor == Anchor::Add ? 1 : anchor == Anchor::Bulk ? 2 : 3;
                ServedLibrary& served = side == 1 ? runnerLibrary : side == 2 ? bulkLibrary : wholeLibrary;
                const char* sessionFile = side == 1 ? "turns-runner.ini" : side == 2 ? "turns-bulk.ini" : "turns-whole.ini";
                CpuShare& cpu = turnCpu[side];
                const double client0 = ownCpuSeconds(), server0 = processCpuSeconds(served.serverPid());
                const auto start = std::chrono::steady_clock::now();
                double adds = 0;
                {
                    RunnerLogin login(folder / sessionFile);
                    const auto addsFrom = std::chrono::steady_clock::now();
                    if (login.ok())
                        for (int i = first; i < first + turnFiles; ++i)
                            runnerAdd(login.lib(), files[i], i, anchor, blank);
                    adds = secondsSince(addsFrom);
                }
                const double run = secondsSince(start);
                cpu.client += ownCpuSeconds() - client0;
                cpu.server += processCpuSeconds(served.serverPid()) - server0;
                (side == 1 ? turnRunner : side == 2 ? turnBulk : turnWhole) += run;
                if (anchor == Anchor::Add)
                    runnerOutsideAdds += run - adds;
            }
        }
        turnStored[0] = loaderLibrary.stored().size();
        turnStored[1] = runnerLibrary.stored().size();
        turnStored[2] = bulkLibrary.stored().size();
        turnStored[3] = wholeLibrary.stored().size();
        std::printf("in turns: the loader stored %zu, the runner %zu, %zu and %zu of %d\n", turnStored[0],
                    turnStored[1], turnStored[2], turnStored[3], kTurns * turnFiles);
    }

    // The Python module: the files added through the automation objects by a
    // script in a process of its own (CreateItem, then Add), beside the
    // command runner's add of the same files with the class and state alone,
    // as the script gives them. Both go to the library a server's first
    // start makes, whose class "Document" the objects know. The script runs
    // as it is and with ZEVOZIZIAPI_KEEPSESSION=true, with which the
    // library's driver stays active between its commands, as the runner's
    // does. The three sides take turns of a hundred adds each, three turns a
    // side, so that all meet the same stretches of the machine's load; a
    // script's turn times its adds after a first one timed apart (the
    // module's and the objects' first use).
    constexpr int kScriptTurns = 3;
    constexpr int kScriptTurnAdds = kScriptFiles / kScriptTurns;
    double scriptSeconds[2] = {}, plainSeconds = 0;
    int scriptAdds[2] = {}, plainAdds = 0;
    // Processor time of each side's adds (seconds): the script's own (its
    // process's, as it counts it around its adds) or the runner's (this
    // process's), and the server's over each turn (a script's turn with its
    // login, first add and logout).
    CpuShare scriptCpu[2], plainCpu;
    {
        ServedLibrary library("Default", ServedLibrary::kExisting);
        qantest::registerComServer("QanClientApi");
        const auto fileOf = [&](int n) { return files[static_cast<std::size_t>(n % kFiles)]; };
        for (int turn = 0; turn < kScriptTurns; ++turn) {
            const int first = turn * (kScriptTurnAdds + 1);
            readBeforeTurn(files, first, kScriptTurnAdds + 1);
            for (const bool keep : {false, true}) {
                std::vector<std::string> argv{"/usr/bin/python3", QAN_LOADER_BENCH_SCRIPT, library.url(), "Default",
                                              kAdmin, kPassword, plat::computerName(), kScriptClass, kScriptState};
                for (int i = 0; i <= kScriptTurnAdds; ++i)
                    argv.push_back(fileOf(first + i).string());
                const std::string modules = plat::moduleFolder();
                const double server0 = processCpuSeconds(library.serverPid());
                qantest::Child python(argv,
                                      qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                                                {"QAN_MODULE_DIR", modules},
                                                                {"PYTHONPATH", modules},
                                                                {"PYTHONDONTWRITEBYTECODE", "1"},
                                                                {"ZEVOZIZIAPI_KEEPSESSION", keep ? "true" : ""}}));
                python.waitFor("(?:^|\n)END\n|Error", 600);
                scriptCpu[keep].server += processCpuSeconds(library.serverPid()) - server0;
                const std::string out = python.output();
                if (const auto m = qantest::searchPattern(out, "adds (\\d+) seconds ([0-9.]+) processor ([0-9.]+)");
                    !m.empty()) {
                    scriptAdds[keep] += std::stoi(m[1]);
                    scriptSeconds[keep] += std::stod(m[2]);
                    scriptCpu[keep].client += std::stod(m[3]);
                } else {
                    std::printf("the script did not finish:\n%s\n", out.c_str());
                }
            }
            const double client0 = ownCpuSeconds(), server0 = processCpuSeconds(library.serverPid());
            const auto start = std::chrono::steady_clock::now();
            for (int i = 1; i <= kScriptTurnAdds; ++i) {
                cdtwstest::Command add(kCmdAdd);
                vyxutil_utlSafeStrcpy(add.text(cdtwstest::kClassField), 65, kScriptClass);
                vyxutil_utlSafeStrcpy(add.text(kDmCmdLocalFile), 261, fileOf(first + i).c_str());
                cdtwstest::Profile profile(add, {{"DocClass", kScriptClass}, {"State", kScriptState}});
                plainAdds += vyxlbcmd_cmdProcessDocumentCmd(nullptr, add.cmd(), nullptr, 0, {}, library.lib()) == S_OK;
            }
            plainSeconds += secondsSince(start);
            plainCpu.client += ownCpuSeconds() - client0;
            plainCpu.server += processCpuSeconds(library.serverPid()) - server0;
        }
        std::printf("script: %d and %d adds; runner: %d adds\n", scriptAdds[0], scriptAdds[1], plainAdds);
    }

    std::printf("%-44s %10s %12s\n", "", "seconds", "items/s");
    std::printf("%-44s %10.2f %12.1f\n", ("loader, " + std::to_string(kFiles) + " files, 1 worker").c_str(), oneWorkerSeconds, kFiles / oneWorkerSeconds);
    std::printf("%-44s %10.2f %12.1f\n", ("loader, " + std::to_string(kFiles) + " files, 10 workers").c_str(), loaderSeconds, kFiles / loaderSeconds);
    std::printf("%-44s %10s %12.1f\n", "loader, 10 workers, once all ten run", "", steadyRate);
    std::printf("%-44s %10.2f %12.1f\n", "anchor: command runner, add (4), one by one", runnerSeconds,
                kFiles / runnerSeconds);
    std::printf("%-44s %10.2f %12.1f\n", "command runner, bulk load (63), one by one", bulkSeconds,
                kFiles / bulkSeconds);
    std::printf("%-44s %10.2f %12.1f\n", "the same with the loader's whole profile", wholeSeconds,
                kFiles / wholeSeconds);
    std::printf("%-44s %10.2f %12.1f\n",
                ("in turns: loader, 1 worker, " + std::to_string(kTurns) + " x " + std::to_string(turnFiles)).c_str(),
                turnLoader, kTurns * turnFiles / turnLoader);
    std::printf("%-44s %10.2f %12.1f\n", "in turns: command runner, add (4)", turnRunner,
                kTurns * turnFiles / turnRunner);
    std::printf("%-44s %10.2f %12.1f\n", "in turns: command runner, bulk load (63)", turnBulk,
                kTurns * turnFiles / turnBulk);
    std::printf("%-44s %10.2f %12.1f\n", "in turns: runner, bulk load, whole profile", turnWhole,
                kTurns * turnFiles / turnWhole);
    for (const bool keep : {false, true})
        std::printf("%-44s %10.2f %12.1f\n",
                    ("Python module, " + std::to_string(kScriptFiles) + " adds" + (keep ? ", driver kept" : "")).c_str(),
                    scriptSeconds[keep], kScriptFiles / scriptSeconds[keep]);
    std::printf("%-44s %10.2f %12.1f\n", "anchor: command runner, the same adds", plainSeconds,
                kScriptFiles / plainSeconds);
    std::printf("processor time an item (ms), client / server: loader, 1 worker %.2f / %.2f; 10 workers %.2f / %.2f; "
                "runner, add %.2f / %.2f; bulk load %.2f / %.2f; with the whole profile %.2f / %.2f\n",
                oneWorkerCpu.client, oneWorkerCpu.server, tenWorkersCpu.client, tenWorkersCpu.server, runnerCpu.client,
                runnerCpu.server, bulkCpu.client, bulkCpu.server, wholeCpu.client, wholeCpu.server);
    std::printf("one worker / runner's add, items a second: %.2f; in turns: %.2f; in turns against the runner's bulk "
                "load with the whole profile: %.2f\n",
                runnerSeconds / oneWorkerSeconds, turnRunner / turnLoader, turnWhole / turnLoader);
    {
        const double perItem = 1000.0 / (kTurns * turnFiles);
        std::printf("in turns, processor time an item (ms), client / server: loader %.2f / %.2f; runner, add %.2f / "
                    "%.2f; runner, bulk load %.2f / %.2f; runner, bulk load with the whole profile %.2f / %.2f\n",
                    turnCpu[0].client * perItem, turnCpu[0].server * perItem, turnCpu[1].client * perItem,
                    turnCpu[1].server * perItem, turnCpu[2].client * perItem, turnCpu[2].server * perItem,
                    turnCpu[3].client * perItem, turnCpu[3].server * perItem);
    }
    std::printf("in turns, a run's time outside its adds (ms): loader %.1f (login, import of %d lines, phases, "
                "logout), runner %.1f (login, logout)\n",
                loaderOutsideAdds * 1000 / kTurns, turnFiles, runnerOutsideAdds * 1000 / kTurns);
    std::printf("x_anchor (runner time / loader time): %.2f\n", runnerSeconds / loaderSeconds);
    std::printf("Python module / command runner, an add's time, in turns: %.2f; with the driver kept: %.2f\n",
                scriptSeconds[0] / plainSeconds, scriptSeconds[1] / plainSeconds);
    {
        const auto perAdd = [](double seconds, int adds) { return adds ? seconds * 1000 / adds : 0.0; };
        std::printf("the Python module's adds, processor time an add (ms), client / server (a script's turn whole): "
                    "%.2f / %.2f, with the driver kept %.2f / %.2f; the runner's %.2f / %.2f\n",
                    perAdd(scriptCpu[0].client, scriptAdds[0]), perAdd(scriptCpu[0].server, scriptAdds[0]),
                    perAdd(scriptCpu[1].client, scriptAdds[1]), perAdd(scriptCpu[1].server, scriptAdds[1]),
                    perAdd(plainCpu.client, plainAdds), perAdd(plainCpu.server, plainAdds));
    }
    std::printf("ten workers / one: %.2f; bulk load / add, a command's time: %.2f; with the whole profile: %.2f; "
                "in turns: %.2f\n",
                oneWorkerSeconds / loaderSeconds, bulkSeconds / runnerSeconds, wholeSeconds / runnerSeconds,
                turnBulk / turnRunner);
    std::printf("one worker / the runner's bulk load with the whole profile, items a second: %.2f\n",
                wholeSeconds / oneWorkerSeconds);
}
