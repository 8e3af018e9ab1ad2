// client/loader/tests/loadrun_test.cpp — loads into a library that qanserver
// serves: the loader program run unattended as a background service starts
// it (a thousand files, ten workers; a run killed half-way and run again; an
// item list with bad lines), and the engine in this process (imports,
// exports, the settings a row takes).

#include "client/loader/loader.h"
#include "client/loader/tests/servedlibrary.h"

#include "core/util/safestring.h"
#include "platform/callwait.h"
#include "platform/profile.h"
#include "platform/statuswindow.h"
#include "services/framework/vyxservc.h"
#include "library/cadf/tests/designfixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <sstream>

using namespace loadtest;
using loader::Loader;

namespace {

struct LoadFiles {
    fs::path folder;
    std::vector<fs::path> files;
};

// count files in a folder whose name has a blank, each with content of its own.
LoadFiles makeFiles(const std::string& name, int count)
{
    LoadFiles out;
    out.folder = qantest::freshFolder(name) / "drawings in load";
    for (int i = 0; i < count; ++i) {
        const fs::path file = out.folder / ("item-" + std::to_string(i) + ".txt");
        writeText(file, "content of item " + std::to_string(i) + "\n" + std::string(static_cast<std::size_t>(i % 97), 'x'));
        out.files.push_back(file);
    }
    return out;
}

// An item list with the file, title, number and class of every file.
std::string itemList(const LoadFiles& f)
{
    std::string csv = "File,Title,Number,Class\r\n";
    for (std::size_t i = 0; i < f.files.size(); ++i)
        csv += f.files[i].string() + ",Item " + std::to_string(i) + ",N-" + std::to_string(i) + "," + kClass + "\r\n";
    return csv;
}

// A load definition: workers, the log file, no compound documents; with
// unique numbers the library refuses an item whose number it holds.
fs::path writeDefinition(const fs::path& folder, int workers, const fs::path& log, bool uniqueNumbers)
{
    std::string text = "[Default Process Settings]\r\nNumberThreads=" + std::to_string(workers) +
                       "\r\nGenerateLogFile=1\r\nLogFile=" + log.string() +
                       "\r\n[Default CpDoc Settings]\r\nProcessMode=0\r\n";
    if (uniqueNumbers)
        text += "[Default Uniqueness Checks]\r\nProcessMode=1\r\nProperty_1=Number\r\n";
    const fs::path path = folder / "load definition.vld";
    writeText(path, text);
    return path;
}

std::vector<std::string> lines(const fs::path& file)
{
    std::vector<std::string> out;
    std::istringstream in(readAll(file));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// The loader program as a service starts it; its exit code.
int runLoader(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{plat::moduleFolder() + "/QanLoader"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    qantest::Child child(command, qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()}}));
    child.waitFor("\x01never\x01", 600);   // reads what it writes until it ends
    const int code = child.end(0);
    if (code != 0)
        std::fprintf(stderr, "%s", child.output().c_str());
    return code;
}

// A load ready to run: the files, the session file (in a folder whose name
// has a blank), the item list, the log and the definition.
struct PreparedLoad {
    LoadFiles f;
    fs::path work, session, list, log, definition;
    std::vector<std::string> arguments() const { return {session.string(), list.string(), definition.string()}; }
};

PreparedLoad prepareLoad(const ServedLibrary& library, const std::string& name, int files, int workers,
                         bool uniqueNumbers)
{
    PreparedLoad p;
    p.f = makeFiles(name, files);
    p.work = p.f.folder.parent_path();
    p.session = p.work / "service session.ini";
    library.writeSessionFile(p.session);
    p.list = p.work / "items.csv";
    writeText(p.list, itemList(p.f));
    p.log = p.work / "load.log";
    p.definition = writeDefinition(p.work, workers, p.log, uniqueNumbers);
    return p;
}

// The run's closing line: the last of its log.
std::string summaryOf(const std::vector<std::string>& logged)
{
    std::string last = logged.empty() ? std::string() : logged.back();
    if (!last.empty() && last.back() == '\r')
        last.pop_back();   // the log's lines end in CR LF
    return last;
}

std::size_t addedLines(const std::vector<std::string>& logged)
{
    return static_cast<std::size_t>(std::count_if(logged.begin(), logged.end(), [](const std::string& l) {
        return l.find("\tAdded") != std::string::npos;
    }));
}

std::size_t hashOf(const fs::path& file) { return std::hash<std::string>{}(readAll(file)); }

// Every file of the set is stored once with its title, number and content.
void expectLoaded(const ServedLibrary& library, const LoadFiles& f)
{
    const auto stored = library.stored();
    EXPECT_EQ(stored.size(), f.files.size());
    for (std::size_t i = 0; i < f.files.size(); ++i) {
        const std::string title = "Item " + std::to_string(i);
        ASSERT_EQ(stored.count(title), 1u) << title;
        const StoredItem& s = stored.find(title)->second;
        EXPECT_EQ(s.number, "N-" + std::to_string(i)) << title;
        EXPECT_EQ(s.fileName, f.files[i].filename().string()) << title;
        EXPECT_TRUE(s.hasContent) << title;
        EXPECT_EQ(s.contentHash, hashOf(f.files[i])) << title;
    }
}

} // namespace

TEST(UnattendedLoad, AThousandFilesWithTenWorkersArriveWithTheirValuesAndContent)
{
    ServedLibrary library("LoadThousand");
    const PreparedLoad p = prepareLoad(library, "load-thousand", 1000, 10, false);
    ASSERT_EQ(runLoader(p.arguments()), 0);
    expectLoaded(library, p.f);
    const auto logged = lines(p.log);
    EXPECT_EQ(logged.size(), 1001u) << "one line per item and the summary";
    EXPECT_EQ(addedLines(logged), 1000u);
    EXPECT_EQ(summaryOf(logged), "Loaded " + p.list.string() + ": 1000 added, 0 failed, 0 skipped");

    // Missing arguments or files load nothing.
    const std::string session = p.session.string(), list = p.list.string(), definition = p.definition.string();
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {session}, {session, (p.work / "none.csv").string(), definition}, {(p.work / "none.ini").string(), list, "x"}})
        EXPECT_EQ(runLoader(bad), 1) << bad.size();
    EXPECT_EQ(library.stored().size(), 1000u);
}

TEST(UnattendedLoad, ARunKilledHalfWayIsCompletedByTheNextWithoutDuplicates)
{
    ServedLibrary library("LoadRetry");
    const PreparedLoad p = prepareLoad(library, "load-retry", 400, 5, true);
    const std::vector<std::string> arguments = p.arguments();
    const fs::path& log = p.log;

    {
        std::vector<std::string> command{plat::moduleFolder() + "/QanLoader"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        qantest::Child first(command, qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()}}));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        while (lines(log).size() < 120 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        first.end(SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));   // adds the server had in hand end
    const std::size_t before = library.stored().size();
    EXPECT_GE(before, 100u);
    EXPECT_LT(before, 400u) << "the first run was stopped half-way";

    fs::remove(log);
    ASSERT_EQ(runLoader(arguments), 0) << "a match refused is no failure";
    expectLoaded(library, p.f);
    // The second run added exactly what was missing; the rest was refused.
    const auto logged = lines(log);
    EXPECT_EQ(logged.size(), 401u);
    EXPECT_EQ(addedLines(logged), 400u - before);
    EXPECT_EQ(summaryOf(logged), "Loaded " + p.list.string() + ": " + std::to_string(400u - before) + " added, 0 failed, " +
                                     std::to_string(before) + " skipped");
}

TEST(UnattendedLoad, AnItemListWithBadLinesLoadsEveryGoodLineAndLogsEachBadOne)
{
    ServedLibrary library("LoadBadList");
    const PreparedLoad p = prepareLoad(library, "load-bad", 4, 3, false);
    const LoadFiles& f = p.f;
    const fs::path& work = p.work;
    const fs::path missing = f.folder / "not-there.txt";
    std::string csv = "File,Title,\"Number\",Class\r\n";
    csv += f.files[0].string() + ",\"Pump, big\",N-0," + kClass + "\r\n";           // a quoted comma
    csv += ",Nothing to load,N-9," + std::string(kClass) + "\r\n";                    // no file
    csv += "\"" + f.files[1].string() + "\",\"Valve \"\"B\"\"\",N-1," + kClass + "\r\n";
    csv += missing.string() + ",Missing,N-8," + kClass + "\r\n";                      // no such file
    csv += f.files[2].string() + ",\"Open quote,N-2," + kClass + "\r\n";             // cannot be read
    csv += "\r\n";
    csv += f.files[3].string() + ",Last,N-3," + kClass + "\r\n";
    writeText(work / "bad.csv", csv);
    const fs::path& log = p.log;
    // The service's status window, named in the session file, receives the
    // loader's texts while it runs.
    plat::StatusWindowEndpoint window;
    ASSERT_EQ(window.create("loadtest", sizeof(StatusMessageData)), 0u);
    plat::profileWriteString("Service", "ExternalMsgs", window.handleText().c_str(), p.session.c_str());
    std::vector<StatusMessageData> posted;
    std::atomic<bool> running{true};
    std::thread receiver([&] {
        while (running) {
            window.dispatch([&](const void* record, std::size_t) {
                posted.push_back(*static_cast<const StatusMessageData*>(record));
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const int code = runLoader({p.session.string(), (work / "bad.csv").string(), p.definition.string()});
    running = false;
    receiver.join();
    EXPECT_EQ(code, 2) << "rows and lines failed";
    const auto postedText = [&](const std::string& part) {
        return std::any_of(posted.begin(), posted.end(), [&](const StatusMessageData& m) {
            return m.indent == 2 && m.logLevel == 1 && std::string(m.text).find(part) != std::string::npos;
        });
    };
    EXPECT_TRUE(postedText(":3: The line has no file name."));
    EXPECT_TRUE(postedText("Importing the item list"));
    EXPECT_TRUE(postedText("Added"));
    EXPECT_TRUE(postedText("does not exist"));
    EXPECT_TRUE(postedText("bad.csv: 3 added, 3 failed, 0 skipped"));
    const auto stored = library.stored();
    EXPECT_EQ(stored.size(), 3u);
    for (const char* title : {"Pump, big", "Valve \"B\"", "Last"})
        EXPECT_EQ(stored.count(title), 1u) << title;
    EXPECT_EQ(stored.find("Pump, big")->second.contentHash, hashOf(f.files[0]));

    const std::string text = readAll(log);
    const std::string listPath = (work / "bad.csv").string();
    EXPECT_NE(text.find(listPath + ":3\t\tThe line has no file name."), std::string::npos) << text;
    EXPECT_NE(text.find(listPath + ":6\t\tThe line cannot be read"), std::string::npos) << text;
    EXPECT_NE(text.find(missing.string() + "\t\tThe file " + missing.string() + " does not exist."),
              std::string::npos)
        << text;
    EXPECT_EQ(lines(log).size(), 7u) << text;
    EXPECT_EQ(summaryOf(lines(log)), "Loaded " + listPath + ": 3 added, 3 failed, 0 skipped");
}

// ---- The engine in this process ------------------------------------------------------------

namespace {

struct LocalLoader {
    Loader engine;
    explicit LocalLoader(const ServedLibrary& library)
    {
        engine.useSession(*library.lib());
        engine.afterLogin();
    }
    int row(const std::string& path) { return engine.findItemRow(path); }
    std::string cell(int row, const std::string& title) { return engine.cellByTitle(row, title); }
};

} // namespace

TEST(LoaderEngine, RowsTakeTheirCellsOverTheDefinitionAndImportsFindTheirRowsAgain)
{
    ServedLibrary library("LoadEngine");
    LocalLoader l(library);
    Loader& e = l.engine;
    ASSERT_TRUE(e.loggedIn());
    EXPECT_EQ(e.definition.numberThreads, 3);
    EXPECT_EQ(e.definition.cpdoc.processMode, 1);
    std::vector<std::string> titles;
    for (const auto& c : e.table.columns())
        titles.push_back(c.title);
    ASSERT_GT(titles.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 10),
              (std::vector<std::string>{"File", "Status", "Document Id", "Security", "Folders", "Template",
                                        "Numbering", "Submit", "Print", "Rendition"}));
    for (const char* property : {"File name", "Title", "Class", "Number"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), property), titles.end()) << property;

    // Defaults of the definition shown in a new row, and the cells' precedence.
    e.definition.profile.set("DcTitle", "Default title");
    e.definition.profile.set("DocClass", kClass);
    e.definition.security[2] = {};
    vyxutil_utlSafeStrcpy(e.definition.security[2].achName, 65, "designers");
    e.definition.security[2].dwFlags = 2 | (3u << kCfgSecurityLevelShift) | (1u << kCfgSecurityKindShift);
    e.definition.numberingCfg = "Numbers";
    e.definition.numberingProperty = "Number";
    const int r = e.addItemRow("/tmp/none/a.txt");
    EXPECT_EQ(l.cell(r, "Title"), "Default title");
    EXPECT_EQ(l.cell(r, "Submit"), "No");
    EXPECT_EQ(l.cell(r, "Security"), "designers:Group:Edit");
    EXPECT_EQ(l.cell(r, "Numbering"), "Numbers:Number:No");

    struct Case {
        const char* numbering;
        const char* security;
        bool hasNumbering;
        std::string numberingCfg;
        std::size_t securityEntries;
        std::string firstSecurity;
    } cases[] = {
        {"", "", true, "Numbers", 1, "designers"},                          // the definition's
        {"Other:Number:Yes", "jo:User:Read", true, "Other", 1, "jo"},        // the cells'
        {"Other:", "jo:User:Read, bad piece, al:User:Read", false, "", 1, "jo"},   // no attribute: none at all
    };
    for (const Case& c : cases) {
        e.setCellByTitle(r, "Numbering", c.numbering);
        e.setCellByTitle(r, "Security", c.security);
        e.setCellByTitle(r, "Title", "Cell title");
        loader::LoaderItem* item = e.table.item(r);
        ASSERT_TRUE(e.assembleItemSettings(item, r));
        e.assembleItemRequests(item, r);
        EXPECT_EQ(item->hasNumbering, c.hasNumbering) << c.numbering;
        EXPECT_EQ(item->numberingCfg, c.numberingCfg) << c.numbering;
        ASSERT_EQ(item->security.size(), c.securityEntries) << c.security;
        EXPECT_STREQ(item->security[0].achName, c.firstSecurity.c_str()) << c.security;
        EXPECT_EQ(item->profile.value("DcTitle"), "Cell title");
        EXPECT_EQ(item->profile.value("DocClass"), kClass) << "the definition's where the cell is empty";
        item->freeSettings();
    }

    // Importing one file twice makes no second row; its cells take the new values.
    const fs::path folder = qantest::freshFolder("engine-import");
    const std::string csv = "File,Title,Number\r\n/tmp/none/a.txt,\"First, title\",N-1\r\n/tmp/none/b.txt,B,N-2\r\n";
    writeText(folder / "list.csv", csv);
    writeText(folder / "again.csv", "Number,File\r\nN-7,/tmp/none/A.TXT\r\n");
    ASSERT_EQ(e.importItemList((folder / "list.csv").string(), loader::Phase::Import), S_OK);
    ASSERT_EQ(e.importItemList((folder / "again.csv").string(), loader::Phase::Import), S_OK);
    EXPECT_EQ(e.table.rowCount(), 2);
    EXPECT_EQ(l.cell(l.row("/tmp/none/a.txt"), "Title"), "First, title");
    EXPECT_EQ(l.cell(l.row("/tmp/none/a.txt"), "Number"), "N-7");

    // The export: one line per row in list order, whatever the workers,
    // read back by Python's csv module with every value in its column.
    e.definition.numberThreads = 8;
    for (int i = 0; i < 40; ++i)
        e.addItemRow("/tmp/none/row-" + std::to_string(i) + ".txt");
    e.setColumnOrder("Title,File");
    const fs::path out = folder / "export.csv";
    ASSERT_EQ(e.exportItemList(out.string()), S_OK);
    const fs::path script = folder / "read.py";
    writeText(script, "import csv, sys\nrows = list(csv.reader(open(sys.argv[1], newline='')))\n"
                      "print(rows[0][0], rows[0][1], len(rows) - 1)\n"
                      "print(rows[1][0] + '|' + rows[1][1] + '|' + rows[42][1])\n");
    std::string printed;
    if (FILE* pipe = ::popen(("python3 '" + script.string() + "' '" + out.string() + "'").c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            printed += buffer;
        ::pclose(pipe);
    }
    // (The second import wrote its own spelling of the file into the row.)
    EXPECT_EQ(printed, "Title File 42\nFirst, title|/tmp/none/A.TXT|/tmp/none/row-39.txt\n");
    const std::string header = readAll(out).substr(0, readAll(out).find('\r'));
    EXPECT_EQ(header.substr(0, 11), "Title,File,");
}

TEST(LoaderEngine, WorkerCountsOutsideTheRangeStartFive)
{
    struct Case {
        LONG threads;
        int workers;
    } cases[] = {{0, 5}, {1, 1}, {10, 10}, {11, 5}, {12, 5}, {-3, 5}};
    for (const Case& c : cases) {
        loader::LoadDefinition d;
        d.numberThreads = c.threads;
        EXPECT_EQ(d.workerCount(), c.workers) << c.threads;
    }
}

TEST(LoaderEngine, AnAssemblysReferencesAreLinkedAndAReferenceOutsideTheListJoinsIt)
{
    ServedLibrary library("LoadCompound");
    LocalLoader l(library);
    Loader& e = l.engine;
    const fs::path folder = qantest::freshFolder("compound");
    const auto part = cadftest::designFile(false, {cadftest::line(false, {0, 0, 0}, {10, 10, 0})});
    cadftest::writeFile(folder / "part1.dgn", part);
    cadftest::writeFile(folder / "part2.dgn", part);
    cadftest::writeFile(folder / "assembly.dgn", cadftest::designFile(false, {cadftest::attachment("part1.dgn", 1),
                                                                             cadftest::attachment("part2.dgn", 2)}));
    cadftest::writeFile(folder / "lonely.dgn",
                        cadftest::designFile(false, {cadftest::attachment("missing.dgn", 1)}));
    // Only the assembly, one part and a drawing whose reference is nowhere are listed.
    writeText(folder / "items.csv", "File,Title,Class\r\n" + (folder / "assembly.dgn").string() + ",Assembly," + kClass +
                                        "\r\n" + (folder / "part1.dgn").string() + ",Part 1," + kClass + "\r\n" +
                                        (folder / "lonely.dgn").string() + ",Lonely," + kClass + "\r\n");
    e.definition.cpdoc = {1, 0, 1, 0};   // extract; a missing reference fails; a file not listed joins
    e.definition.profile.set("DocClass", kClass);
    ASSERT_EQ(e.importItemList((folder / "items.csv").string(), loader::Phase::ImportAndRun), S_OK);

    ASSERT_EQ(e.table.rowCount(), 4) << "the second part joined the list";
    loader::LoaderItem* assembly = nullptr;
    loader::LoaderItem* joined = nullptr;
    loader::LoaderItem* lonely = nullptr;
    e.findItemRow((folder / "assembly.dgn").string(), &assembly);
    e.findItemRow((folder / "part2.dgn").string(), &joined);
    const int lonelyRow = e.findItemRow((folder / "lonely.dgn").string(), &lonely);
    ASSERT_TRUE(assembly && joined && lonely);
    EXPECT_EQ(assembly->references.size(), 2u);
    EXPECT_TRUE(assembly->linksDone) << l.cell(assembly->rowIndex, "Status");
    EXPECT_TRUE(joined->added);
    EXPECT_TRUE(lonely->failed);
    EXPECT_NE(l.cell(lonelyRow, "Status").find("missing.dgn does not exist"), std::string::npos)
        << l.cell(lonelyRow, "Status");
    EXPECT_NE(l.cell(assembly->rowIndex, "Status").find("Compound-document links made"), std::string::npos);
    EXPECT_EQ(library.stored().size(), 3u);
}

// Deleting loaded files takes the files of the list only: a file that a
// listed drawing names as a reference joins the list and is loaded, but it
// is the person's own and stays (a drawing from elsewhere may name any file).
TEST(LoaderEngine, DeletingLoadedFilesKeepsAFileThatJoinedTheListAsAReference)
{
    ServedLibrary library("LoadDeleteJoined");
    LocalLoader l(library);
    Loader& e = l.engine;
    const fs::path folder = qantest::freshFolder("delete-joined");
    const auto part = cadftest::designFile(false, {cadftest::line(false, {0, 0, 0}, {10, 10, 0})});
    cadftest::writeFile(folder / "part1.dgn", part);
    cadftest::writeFile(folder / "shared.dgn", part);
    cadftest::writeFile(folder / "assembly.dgn", cadftest::designFile(false, {cadftest::attachment("part1.dgn", 1),
                                                                             cadftest::attachment("shared.dgn", 2)}));
    e.definition.cpdoc = {1, 0, 1, 0};   // extract; a file not listed joins
    e.definition.deleteFiles = 1;
    e.definition.profile.set("DocClass", kClass);
    for (const char* name : {"assembly.dgn", "part1.dgn"})
        e.setCellByTitle(e.addItemRow((folder / name).string()), "Title", name);
    e.runLoad();

    loader::LoaderItem* assembly = nullptr;
    loader::LoaderItem* joined = nullptr;
    e.findItemRow((folder / "assembly.dgn").string(), &assembly);
    e.findItemRow((folder / "shared.dgn").string(), &joined);
    ASSERT_TRUE(assembly && joined);
    EXPECT_TRUE(assembly->linksDone) << l.cell(assembly->rowIndex, "Status");
    EXPECT_TRUE(joined->added) << l.cell(joined->rowIndex, "Status");
    EXPECT_EQ(library.stored().size(), 3u);
    EXPECT_FALSE(fs::exists(folder / "assembly.dgn")) << "listed: deleted once added";
    EXPECT_FALSE(fs::exists(folder / "part1.dgn")) << "listed: deleted once added";
    EXPECT_TRUE(fs::exists(folder / "shared.dgn")) << "joined as a reference: kept";
}

TEST(LoaderEngine, StartDuringARunStopsItAndTheNextStartAddsOnlyWhatIsMissing)
{
    ServedLibrary library("LoadStop");
    LocalLoader l(library);
    Loader& e = l.engine;
    e.definition.cpdoc.processMode = 0;
    e.definition.numberThreads = 4;
    e.definition.profile.set("DocClass", kClass);
    const LoadFiles f = makeFiles("load-stop", 120);
    for (std::size_t i = 0; i < f.files.size(); ++i) {
        const int r = e.addItemRow(f.files[i].string());
        e.setCellByTitle(r, "Title", "Item " + std::to_string(i));
        e.setCellByTitle(r, "Number", "N-" + std::to_string(i));
    }
    std::thread run([&] { e.runLoad(); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((e.phase() != loader::Phase::Add || e.processed() < 10) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    e.runLoad();   // Start while running: a stop
    run.join();
    EXPECT_EQ(e.paneText(0), "Stopped");
    EXPECT_EQ(e.phase(), loader::Phase::Idle);
    int added = 0;
    for (int r = 0; r < e.table.rowCount(); ++r)
        added += e.table.item(r)->added;
    EXPECT_GE(added, 10);
    EXPECT_LT(added, 120);
    EXPECT_EQ(library.stored().size(), static_cast<std::size_t>(added));

    EXPECT_FALSE(e.stopRequested());
    e.runLoad();
    EXPECT_EQ(e.paneText(0), "Done");
    expectLoaded(library, f);
}

// Ten workers start spaced (half a second apart in the add phase); once the
// list is handed out, the workers not yet started are not started, and the
// phase ends with its items instead of after the whole spacing.
TEST(LoaderEngine, NoWorkerIsStartedOnceEveryItemOfThePhaseIsHandedOut)
{
    ServedLibrary library("LoadFewItems");
    LocalLoader l(library);
    Loader& e = l.engine;
    e.definition.cpdoc.processMode = 0;
    e.definition.numberThreads = 10;
    e.definition.profile.set("DocClass", kClass);
    const LoadFiles f = makeFiles("load-few", 3);
    writeText(f.folder / "items.csv", itemList(f));
    ASSERT_EQ(e.importItemList((f.folder / "items.csv").string(), loader::Phase::Import), S_OK);
    EXPECT_EQ(e.table.rowCount(), 3);
    EXPECT_LT(e.workersStarted(), 10) << "import";
    for (const loader::Phase phase : {loader::Phase::Add, loader::Phase::Requests}) {
        e.runPhase(phase);
        EXPECT_GE(e.workersStarted(), 1) << static_cast<int>(phase);
        EXPECT_LT(e.workersStarted(), 10) << static_cast<int>(phase);
    }
    expectLoaded(library, f);
}

// The rows an import makes show the definition's defaults (requests, the
// submit cell, property values) under the line's own values, as rows added
// one by one do; and a definition changed between imports shows in the
// next import's rows.
TEST(LoaderEngine, AnImportsNewRowsShowTheDefinitionsDefaultsAsRowsAddedOneByOneDo)
{
    ServedLibrary library("LoadImportDefaults");
    LocalLoader imported(library), byHand(library);
    for (Loader* e : {&imported.engine, &byHand.engine}) {
        e->definition.numberThreads = 3;
        e->definition.renditionCfg = "PDF";
        e->definition.printCfg = "Plotter";
        e->definition.submitTrigger = 1;
        e->definition.profile.set("DcTitle", "Untitled");
        e->definition.profile.set("DocClass", kClass);
    }
    const LoadFiles f = makeFiles("import-defaults", 6);
    // A line with the file alone, one with a title, one with a number.
    const std::vector<std::vector<std::string>> lines{{"", ""}, {"Pump", ""}, {"", "N-2"}};
    const auto listOf = [&](std::size_t first) {
        std::string csv = "File,Title,Number\r\n";
        for (std::size_t i = 0; i < lines.size(); ++i)
            csv += f.files[first + i].string() + "," + lines[i][0] + "," + lines[i][1] + "\r\n";
        writeText(f.folder / "items.csv", csv);
        return (f.folder / "items.csv").string();
    };
    Loader& e = imported.engine;
    ASSERT_EQ(e.importItemList(listOf(0), loader::Phase::Import), S_OK);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int r = byHand.engine.addItemRow(f.files[i].string());
        if (!lines[i][0].empty())
            byHand.engine.setCellByTitle(r, "Title", lines[i][0]);
        if (!lines[i][1].empty())
            byHand.engine.setCellByTitle(r, "Number", lines[i][1]);
    }
    ASSERT_EQ(e.table.rowCount(), 3);
    const int columns = static_cast<int>(e.table.columns().size());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < columns; ++c)
            EXPECT_EQ(e.table.cell(r, c), byHand.engine.table.cell(r, c)) << r << " " << e.table.columns()[c].title;
    EXPECT_EQ(imported.cell(0, "Title"), "Untitled");
    EXPECT_EQ(imported.cell(1, "Title"), "Pump");
    EXPECT_EQ(imported.cell(2, "Print"), "Plotter");

    e.definition.profile.set("DcTitle", "Changed");
    e.definition.printCfg.clear();
    ASSERT_EQ(e.importItemList(listOf(3), loader::Phase::Import), S_OK);
    ASSERT_EQ(e.table.rowCount(), 6);
    EXPECT_EQ(imported.cell(3, "Title"), "Changed");
    EXPECT_EQ(imported.cell(5, "Title"), "Changed");
    EXPECT_EQ(imported.cell(4, "Title"), "Pump");
    EXPECT_EQ(imported.cell(5, "Print"), "");
    EXPECT_EQ(imported.cell(5, "Rendition"), "PDF");
}

TEST(LoaderEngine, AFileIsDeletedOnlyOnceItsItemIsAddedAndAnEmptyKeyAttributeFailsItsItem)
{
    ServedLibrary library("LoadDelete");
    LocalLoader l(library);
    Loader& e = l.engine;
    e.definition.cpdoc.processMode = 0;
    e.definition.deleteFiles = 1;
    e.definition.numberThreads = 2;
    std::strcpy(e.definition.unique.property[0], "Number");
    e.definition.unique.processMode = 1;
    e.definition.profile.set("DocClass", kClass);
    const LoadFiles f = makeFiles("load-delete", 2);
    const int good = e.addItemRow(f.files[0].string());
    e.setCellByTitle(good, "Number", "N-0");
    e.setCellByTitle(good, "Title", "Item 0");
    const int keyless = e.addItemRow(f.files[1].string());
    e.setCellByTitle(keyless, "Title", "Item 1");
    e.runLoad();
    EXPECT_TRUE(e.table.item(good)->added);
    EXPECT_FALSE(fs::exists(f.files[0])) << "deleted once added";
    EXPECT_TRUE(e.table.item(keyless)->failed);
    EXPECT_TRUE(fs::exists(f.files[1])) << "kept: its item was not added";
    EXPECT_EQ(l.cell(keyless, "Status"), "The required key property Number has no value.");
    EXPECT_FALSE(l.cell(good, "Document Id").empty());
    EXPECT_EQ(library.stored().size(), 1u);
}

// A worker shows no window: its calls to the library run on its own thread,
// not on a helper made for each call while it waits with the status
// window's waiter (which setting the status window's mode for a step gives
// the thread).
TEST(LoaderEngine, AWorkersCallsToTheLibraryRunOnItsOwnThread)
{
    ServedLibrary library("LoadOwnThread");
    LocalLoader l(library);
    Loader& e = l.engine;
    e.definition.cpdoc.processMode = 0;
    e.definition.numberThreads = 2;
    e.definition.profile.set("DocClass", kClass);
    const LoadFiles f = makeFiles("load-own-thread", 4);
    for (std::size_t i = 0; i < f.files.size(); ++i)
        e.setCellByTitle(e.addItemRow(f.files[i].string()), "Title", "Item " + std::to_string(i));
    const std::thread::id window = std::this_thread::get_id();
    std::atomic<int> seen{0}, waiting{0};
    // The document id cell is written on the worker right after its add.
    e.table.changed = [&](int) {
        if (std::this_thread::get_id() == window)
            return;
        ++seen;
        waiting += plat::callWaiter(nullptr) != nullptr;
    };
    e.runLoad();
    e.table.changed = nullptr;
    EXPECT_EQ(library.stored().size(), f.files.size());
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(waiting.load(), 0);
}

// The look-up by a column's text (an import finds each line's row by its
// file) gives the first row whose cell matches ignoring case, through
// edits of that cell, new rows, deleted rows and a change of columns.
TEST(ItemTableLookUp, FindsTheFirstMatchingRowThroughEditsDeletesAndNewColumns)
{
    loader::ItemTable t;
    t.setColumns({{"File", 0, {}}, {"Title", 0, {}}});
    const auto add = [&](const std::string& file) {
        const int r = t.appendRow(std::make_unique<loader::LoaderItem>());
        t.setCell(r, 0, file);
        return r;
    };
    for (int i = 0; i < 5; ++i)
        add("/f/item-" + std::to_string(i) + ".txt");
    EXPECT_EQ(t.findRow(0, "/F/ITEM-3.TXT"), 3);
    EXPECT_EQ(t.findRow(1, ""), 0) << "another column, every title empty";
    EXPECT_EQ(t.findRow(0, "/f/item-9.txt"), -1);
    EXPECT_EQ(t.findRow(2, "/f/item-1.txt"), -1) << "no such column";
    EXPECT_EQ(add("/f/Item-3.txt"), 5);
    EXPECT_EQ(t.findRow(0, "/f/item-3.txt"), 3) << "the first of two";
    t.setCell(3, 0, "/f/moved.txt");
    EXPECT_EQ(t.findRow(0, "/f/item-3.txt"), 5) << "the old text no longer finds its row";
    EXPECT_EQ(t.findRow(0, "/f/MOVED.txt"), 3);
    t.setCell(5, 1, "/f/item-4.txt");
    EXPECT_EQ(t.findRow(0, "/f/item-4.txt"), 4) << "a cell of another column is not the file";
    t.deleteRows({0, 2});
    EXPECT_EQ(t.findRow(0, "/f/moved.txt"), 1) << "rows after a deleted one move up";
    EXPECT_EQ(t.findRow(0, "/f/item-0.txt"), -1);
    EXPECT_EQ(t.findRow(1, "/f/ITEM-4.TXT"), 3);
    t.setColumns({{"Title", 0, {}}, {"File", 0, {}}});
    EXPECT_EQ(t.findRow(0, "/f/moved.txt"), 1) << "cells stay where they were";
    EXPECT_EQ(t.findRow(1, "/f/moved.txt"), -1) << "the new column is empty";
    t.clear();
    EXPECT_EQ(t.findRow(0, "/f/moved.txt"), -1);
}
