// services/print/tests/prsrv_test.cpp — the print and plot service end to
// end: a Holdfast library on disk with documents and print configurations,
// print requests queued by the print command (28) as the client sends it,
// the service program QanPrSrv taking them, and a private CUPS scheduler
// whose queues write every job into a file. One scheduler and one library
// for the program; the service runs once per case.

#include "services/print/tests/printlibrary.h"

#include "services/engines/print/tests/cadstandinuse.h"
#include "core/objects/files/dochistory.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/process.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/tests/privatecupsd.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "tests/support/textmatch.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using printtest::kLibrary;
using printtest::kService;
using printtest::Object;

namespace {

template <std::size_t N>
void setText(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The library, its documents and configurations, and the scheduler: made
// once for the program.
struct World {
    std::unique_ptr<qantest::PrivateCupsd> cups;
    std::unique_ptr<printtest::PrintLibrary> library;
    DocId pdf{}, text{};
};
World* world = nullptr;

class PrintWorld : public ::testing::Environment {
public:
    void SetUp() override
    {
        world = new World;
        world->cups = std::make_unique<qantest::PrivateCupsd>(QAN_PPD_FOLDER);
        ASSERT_EQ(world->cups->tool({"lpadmin", "-p", "QanHeld", "-E", "-v", "file:///dev/null", "-P",
                                     std::string(QAN_PPD_FOLDER) + "/QanRaw.ppd"}),
                  0);
        ASSERT_EQ(world->cups->tool({"cupsdisable", "QanHeld"}), 0);
        world->library = std::make_unique<printtest::PrintLibrary>(qantest::dataHome() / "in");
        auto& l = *world->library;
        world->pdf = l.addDocument("drawing.pdf", printtest::onePagePdf(), "pump drawing");
        world->text = l.addDocument("notes.txt", "Pump notes\nsecond line\n", "pump notes");

        l.printerConfiguration("Office", "QanJobs");
        l.printerConfiguration("Nowhere", "NoSuchQueue");
        l.printerConfiguration("Held", "QanHeld");
        l.printerConfiguration("Closed", "QanJobs", 2);
        l.printerConfiguration("Closed2", "QanJobs", 2);
        l.printerConfiguration("Closed3", "QanJobs", 2);
        // Groups: three members whose conditions all hold for the notes,
        // and one whose default index names no member.
        struct Member {
            const char* queue;
            const char* property;
            const char* value;
            LONG compare;
        };
        const auto group = [&](const char* name, std::vector<Member> members, LONG defaultIndex) {
            Object cfg(vyxDmObjTypePrintCfg);
            auto* c = cfg.as<PrintCfg>();
            setText(c->hdr.achName, name);
            c->dwType = 4;
            c->print.type4.lValue = defaultIndex;
            for (std::size_t i = 0; i < members.size(); ++i) {
                setText(c->print.type4.entries[i].achText1, members[i].queue);
                setText(c->print.type4.entries[i].achText2, members[i].property);
                setText(c->print.type4.entries[i].achText3, members[i].value);
                c->print.type4.entries[i].lValue = members[i].compare;
            }
            l.write(cfg.object);
        };
        group("Sorter", {{"Closed", "DcTitle", "PUMP NOTES", 0}, {"Closed2", "DcTitle", "NOTE", 1},
                         {"Closed3", "DcTitle", "pump notes", 0}}, -1);
        group("Default25", {{"Closed", "DcTitle", "valve", 0}}, 25);
        // Office tells the notification "Printed" about every print.
        printtest::writeNotificationOfPrints(l.lib(), "Office", "Printed");
        l.registerService();
    }
    void TearDown() override
    {
        if (!world)
            return;
        world->library.reset();
        world->cups.reset();
        delete world;
        world = nullptr;
    }
};
const auto* const kPrintWorld = ::testing::AddGlobalTestEnvironment(new PrintWorld);

void queuePrint(const std::vector<DocId>& docs, const std::string& config) { world->library->queuePrint(docs, config); }
std::vector<std::vector<BYTE>> printRequests() { return world->library->printRequests(); }
std::vector<std::vector<BYTE>> notificationRequests() { return world->library->notificationRequests(); }
void removeAllPrintRequests() { world->library->removeAllPrintRequests(); }

const PrintRequest& asRequest(const std::vector<BYTE>& bytes) { return *reinterpret_cast<const PrintRequest*>(bytes.data()); }
LONG stateOf(const std::vector<BYTE>& bytes) { return static_cast<LONG>((asRequest(bytes).dwOptions >> 9) & 0xF); }

template <class Condition>
bool eventually(Condition condition, std::chrono::seconds limit = 60s)
{
    for (const auto until = std::chrono::steady_clock::now() + limit; !condition();) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

std::vector<fs::path> jobFiles()
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(world->cups->jobsFolder()))
        if (e.path().extension() == ".out")
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

qantest::Child startService()
{
    return qantest::Child({QAN_PRINT_SERVICE}, qantest::environmentWith({{"QAN_SERVICE_NAME", kService}}));
}

// The session's log, where every status text of the service goes.
std::string serviceLog()
{
    return fileText(qantest::dataHome() / "logs" / (std::string(kService) + "_" + kLibrary + "_1.log"));
}

// The position of a text in the log after a position; npos when not there.
std::size_t logged(const std::string& text, std::size_t after = 0)
{
    return serviceLog().find(text, after);
}

TEST(PrintService, PrintsTheQueuedDocumentsDeletesTheRequestsAndNotifies)
{
    for (const fs::path& f : jobFiles())
        fs::remove(f);
    queuePrint({world->pdf, world->text}, "Office");
    ASSERT_EQ(printRequests().size(), 2u);
    auto service = startService();
    ASSERT_TRUE(eventually([] { return printRequests().empty(); })) << printRequests().size();
    EXPECT_EQ(service.end(SIGTERM), 0);

    // The pages CUPS made: one job of each document, both PDF.
    const auto jobs = jobFiles();
    ASSERT_EQ(jobs.size(), 2u);
    for (const fs::path& job : jobs)
        EXPECT_EQ(fileText(job).rfind("%PDF-", 0), 0u) << job;
    // Each job is one page; the text document's was made by CUPS under its name.
    std::string titles;
    for (const fs::path& job : jobs) {
        plat::Process pdfinfo;
        const fs::path out = job.string() + ".info";
        ASSERT_EQ(pdfinfo.start({"/bin/sh", "-c", "pdfinfo \"$0\" > \"$1\"", job.string(), out.string()}, nullptr, true), 0u);
        ASSERT_TRUE(pdfinfo.wait(30000));
        const std::string info = fileText(out);
        EXPECT_TRUE(qantest::containsPattern(info, "Pages: +1\n")) << info;
        titles += info.substr(0, info.find('\n')) + "\n";
    }
    EXPECT_NE(titles.find("notes.txt"), std::string::npos) << titles;

    // One notification for each print, queued to "Printed".
    const auto notes = notificationRequests();
    ASSERT_EQ(notes.size(), 2u);
    for (const auto& n : notes) {
        const auto& r = *reinterpret_cast<const NotifyRequest*>(n.data());
        EXPECT_EQ(std::string(r.achText1), "Printed");
        EXPECT_EQ(r.dwFlags & 0xF, 5u);
        EXPECT_EQ(std::string(r.area.common.achText3), "Office");
    }
}

TEST(PrintService, LeavesRequestsItCannotPrintErroredOrInactiveWithTheReason)
{
    queuePrint({world->text}, "Nowhere");
    queuePrint({world->text}, "Closed");
    const std::size_t start = serviceLog().size();
    auto service = startService();
    // The failure is the request's error text; the errored pass of each
    // later run puts it back to be tried again, so the log tells it.
    const std::string failure = "The printer NoSuchQueue cannot be opened (1801).";
    ASSERT_TRUE(eventually([&] { return logged("The request is marked as errored.", logged(failure, start)) != std::string::npos; }))
        << serviceLog().substr(start);
    std::map<std::string, std::vector<BYTE>> byConfig;
    ASSERT_TRUE(eventually([&] {
        byConfig.clear();
        for (const auto& r : printRequests())
            byConfig[asRequest(r).achName3] = r;
        return byConfig.size() == 2 && stateOf(byConfig["Closed"]) == 2;
    }));
    EXPECT_EQ(service.end(SIGTERM), 0);
    const PrintRequest& nowhere = asRequest(byConfig["Nowhere"]);
    if (stateOf(byConfig["Nowhere"]) == 1) {
        EXPECT_EQ(std::string(nowhere.achText2), failure);
    }
    EXPECT_TRUE(std::string(asRequest(byConfig["Closed"]).achName6).empty());
    EXPECT_EQ(logged("The request is deleted.", start), std::string::npos) << "never deleted";
    removeAllPrintRequests();
}

// A full disk under the service's working folders: the request's error
// names the cause as the system does, not a code. A small file system of
// its own needs the right to mount one.
TEST(PrintService, AFullDiskIsToldAsTheSystemTellsIt)
{
    const fs::path small = qantest::freshFolder("print-full-disk");
    if (::mount("qantest", small.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};
    const DocId big = world->library->addDocument("big.txt", std::string(1 << 20, 'x'), "big notes");
    queuePrint({big}, "Office");
    const std::size_t start = serviceLog().size();
    qantest::Child service({QAN_PRINT_SERVICE},
                           qantest::environmentWith({{"QAN_SERVICE_NAME", kService}, {"TMPDIR", small.string()}}));
    const auto told = [] {
        for (const auto& r : printRequests())
            if (std::string(asRequest(r).achText2).find("No space left on device") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(eventually(told)) << serviceLog().substr(start);
    EXPECT_EQ(service.end(SIGTERM), 0);
    removeAllPrintRequests();
}

// The configuration "PDF file" of a new library, its submit command making
// the PDF with the print system's filters: a TIFF they read comes out in
// prints/ with every page (the filters alone print a TIFF's first page), one
// whose samples they do not read errors its request with the command's own
// words, and the session and event logs tell it, never "printed".
// The configuration "PDF file" as qanserver's first start writes it.
const fs::path& pdfFileCommand()
{
    static const fs::path command = fs::path(QAN_PRINT_SERVICE).parent_path() / "qanpdffile";
    return command;
}

// The configuration "PDF file" as a new library gets it, its submit command
// qanpdffile (or another).
void writePdfFileConfiguration(const fs::path& command = pdfFileCommand())
{
    Object cfg(vyxDmObjTypePrintCfg);
    setText(cfg.as<PrintCfg>()->hdr.achName, "PDF file");
    cfg.as<PrintCfg>()->dwType = 3;
    setText(cfg.as<PrintCfg>()->print.type3.achText, command.string());
    world->library->write(cfg.object);
}

TEST(PrintService, APdfFileTheFiltersCannotMakeErrorsTheRequestWithTheirReason)
{
    writePdfFileConfiguration();
    const struct {
        const char* name;
        int bits;
        int pages;
        const char* failure;   // null: printed
    } cases[] = {
        {"scan8.tif", 8, 1, nullptr},
        {"scan3.tif", 8, 3, nullptr},
        {"scan16.tif", 16, 1,
         "The program ended with code 1: qanpdffile: scan16.tif cannot be printed to PDF: its samples have 16 bits; "
         "the print system reads TIFF images of 1, 2, 4 or 8 bits a sample"},
    };
    const fs::path made = qantest::freshFolder("print-grey-tiffs");
    for (const auto& c : cases) {
        const fs::path file = made / c.name;
        std::string pages;
        for (int p = 0; p < c.pages; ++p)
            pages += " xc:white";
        ASSERT_EQ(qantest::commandOutput("convert -size 64x48" + pages + " -fill black -draw 'rectangle 8,8 40,30' -depth " +
                                         std::to_string(c.bits) + " -type grayscale -compress None '" + file.string() +
                                         "' 2>&1"),
                  "");
        queuePrint({world->library->addDocument(c.name, fileText(file), c.name)}, "PDF file");
    }
    const std::size_t start = serviceLog().size();
    auto service = startService();
    for (const auto& c : cases) {
        if (c.failure)
            continue;
        const fs::path printed = qantest::dataHome() / "prints" / (fs::path(c.name).stem().string() + ".pdf");
        EXPECT_TRUE(eventually([&] { return fs::exists(printed); })) << c.name << serviceLog().substr(start);
        EXPECT_EQ(fileText(printed).rfind("%PDF-", 0), 0u) << c.name;
        const std::string info = qantest::commandOutput("pdfinfo '" + printed.string() + "' 2>&1");
        EXPECT_TRUE(qantest::containsPattern(info, "Pages: +" + std::to_string(c.pages) + "\n")) << c.name << ": " << info;
    }
    const std::string failure = cases[2].failure;
    EXPECT_TRUE(eventually([&] {
        const auto requests = printRequests();
        return requests.size() == 1 && stateOf(requests[0]) == 1 && asRequest(requests[0]).achText2 == failure;
    })) << serviceLog().substr(start);
    EXPECT_NE(logged("The request is marked as errored.", logged(failure, start)), std::string::npos)
        << serviceLog().substr(start);
    EXPECT_EQ(service.end(SIGTERM), 0);
    const std::string events = fileText(qantest::dataHome() / "logs" / (std::string(kService) + ".events.log"));
    EXPECT_NE(events.find("Warning, 111, A print by PDF file failed: " + failure), std::string::npos) << events;
    EXPECT_FALSE(fs::exists(qantest::dataHome() / "prints" / "scan16.pdf"));
    removeAllPrintRequests();
}

// The processes that still run with a variable of the environment set so.
std::vector<int> processesWith(const std::string& variable)
{
    std::vector<int> found;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(e.path() / "environ", std::ios::binary);
        for (std::string entry; std::getline(in, entry, '\0');)
            if (entry == variable)
                found.push_back(std::stoi(name));
    }
    return found;
}

// The service stopped while qanpdffile prints a TIFF page by page: the
// command and the filters it runs end with the stop, its split pages and
// its partial PDF go with them, no PDF appears, and the request waits to be
// printed again.
TEST(PrintService, AStopWhileAPdfFileIsMadeLeavesNothingBehind)
{
    ASSERT_TRUE(printRequests().empty());
    // qanpdffile run by a command that holds the document it prints open
    // until qanpdffile ends, as a program reading it holds it: the print step
    // ends once the command has had its ten seconds and the document is free,
    // and qanpdffile lets go of a TIFF once it has split it. On loaded cores
    // the first page once came after those ten seconds, the print had ended,
    // and the stop found qanpdffile running on its own.
    const fs::path made = qantest::freshFolder("print-long-tiff");
    const fs::path holding = made / "qanpdffile-holding";
    std::ofstream(holding) << "#!/bin/sh\n"
                              "document=$(tr -d '\\r' < \"$1\" | sed -n 's/^FullFileSpec=//p' | head -n 1)\n"
                              "exec 9< \"$document\"\n"
                              "flock -s 9\n"
                              "trap : HUP INT TERM\n"
                              "\"" << pdfFileCommand().string() << "\" \"$1\" 9<&-\n";
    fs::permissions(holding, fs::perms::owner_all);
    writePdfFileConfiguration(holding);
    const fs::path tiff = made / "fax.tif";
    std::string pages;
    for (int p = 0; p < 300; ++p)
        pages += " xc:white";
    ASSERT_EQ(qantest::commandOutput("convert -size 64x48" + pages + " -depth 8 -type grayscale -compress None '" +
                                     tiff.string() + "' 2>&1"),
              "");
    queuePrint({world->library->addDocument("fax.tif", fileText(tiff), "fax")}, "PDF file");
    // The service's temporary folder, where qanpdffile splits the pages.
    const fs::path temporary = qantest::freshFolder("print-stop-tmp");
    const std::string marker = "TMPDIR=" + temporary.string();
    const std::size_t start = serviceLog().size();
    qantest::Child service({QAN_PRINT_SERVICE},
                           qantest::environmentWith({{"QAN_SERVICE_NAME", kService}, {"TMPDIR", temporary.string()}}));
    const auto aPagePrinted = [&] {
        try {   // pages come and go meanwhile
            for (const auto& e : fs::recursive_directory_iterator(temporary))
                if (e.path().string().ends_with(".tif.pdf") && fs::file_size(e.path()) > 0)
                    return true;
        } catch (const fs::filesystem_error&) {
        }
        return false;
    };
    ASSERT_TRUE(eventually(aPagePrinted)) << serviceLog().substr(start);
    EXPECT_EQ(service.end(SIGTERM), 0);

    // The service monitor the service started has the variable too, and
    // ends by itself a few seconds after the service: it is not counted.
    std::string outlived;
    for (const int pid : processesWith(marker)) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string status((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        if (status.find(" (QanSvMon) ") != std::string::npos)
            continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::replace(line.begin(), line.end(), '\0', ' ');
        outlived += std::to_string(pid) + ": " + line + " [" + status.substr(0, status.find(')') + 1) + "]\n";
    }
    EXPECT_EQ(outlived, "") << "qanpdffile or a filter outlived the stop";
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(temporary))
        left.push_back(e.path().string());
    for (const auto& e : fs::directory_iterator(qantest::dataHome() / "prints"))
        if (e.path().filename().string().starts_with(".qanpdffile.") || e.path().filename() == "fax.pdf")
            left.push_back(e.path().string());
    EXPECT_EQ(left, std::vector<std::string>{});
    const auto requests = printRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(stateOf(requests[0]), 5) << serviceLog().substr(start);
    EXPECT_EQ(logged("The request is marked as errored.", start), std::string::npos) << serviceLog().substr(start);
    removeAllPrintRequests();
}

TEST(PrintService, ACancelledJobIsAFailureAndAStopLeavesTheRequestWaiting)
{
    ASSERT_TRUE(printRequests().empty());
    queuePrint({world->text}, "Held");
    const std::size_t start = serviceLog().size();
    auto service = startService();
    // A job the service has handed over (pending in the stopped queue, no
    // longer held while its document is typed).
    const auto heldJob = [] {
        int job = 0;
        for (const auto& j : plat::spoolerJobs("QanHeld", false))
            if (j.state == plat::SpoolerJobState::kPending)
                job = j.id;
        return job;
    };
    const LONG queuedBy = static_cast<LONG>(std::time(nullptr));
    int job = 0;
    ASSERT_TRUE(eventually([&] { return (job = heldJob()) != 0; }));
    // A job still waiting after a second is named in the request's record in
    // the library, and the request's writes keep its holder's lease.
    const std::string named = ", job " + std::to_string(job) + " [";
    ASSERT_TRUE(eventually([&] {
        const auto held = printRequests();
        return held.size() == 1 && std::string(asRequest(held[0]).achText).find(named) != std::string::npos;
    }, 10s));
    EXPECT_GE(asRequest(printRequests()[0]).lValue2, queuedBy - 1) << "the lease as stamped at the lock";
    // Cancelled in the scheduler: a failure, never printed.
    ASSERT_TRUE(plat::spoolerCancelJob("QanHeld", job));
    const std::string failure = "The print job " + std::to_string(job) + " was cancelled without printing";
    ASSERT_TRUE(eventually([&] { return logged("The request is marked as errored.", logged(failure, start)) != std::string::npos; }))
        << serviceLog().substr(start);
    EXPECT_EQ(logged("The request is deleted.", start), std::string::npos) << "never deleted";
    // Put back by the errored pass, it is printed again; stopped while its
    // job waits, the job is cancelled and the request waits again.
    ASSERT_TRUE(eventually([&] { const int next = heldJob(); return next != 0 && next != job; }));
    EXPECT_EQ(service.end(SIGTERM), 0);
    EXPECT_TRUE(plat::spoolerJobs("QanHeld", false).empty()) << "the job is cancelled";
    const auto left = printRequests();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(stateOf(left[0]), 5);
    EXPECT_TRUE(std::string(asRequest(left[0]).achName6).empty());
    removeAllPrintRequests();
}

// The service killed three times right after a job went to the scheduler,
// before its request was deleted, and started again each time (as the
// service monitor starts it): every request is printed, none twice. A job
// the scheduler already has is the request's own, by the request's key in
// the job's name. QAN_TEST_KILLED_REQUESTS sets how many requests (12).
TEST(PrintService, AKillBetweenTheHandOffAndTheDeletePrintsNoJobTwice)
{
    for (const fs::path& f : jobFiles())
        fs::remove(f);
    removeAllPrintRequests();
    int lastJobBefore = 0;
    for (const auto& job : plat::spoolerJobs("QanJobs", true))
        lastJobBefore = std::max(lastJobBefore, job.id);
    const char* wanted = std::getenv("QAN_TEST_KILLED_REQUESTS");
    const std::size_t count = wanted ? std::strtoul(wanted, nullptr, 10) : 12;
    for (std::size_t i = 0; i < count; ++i)
        queuePrint({i % 2 ? world->pdf : world->text}, "Office");
    ASSERT_EQ(printRequests().size(), count);
    const fs::path budget = qantest::dataHome() / "print-kills";
    std::ofstream(budget) << "3\n";
    const auto killsLeft = [&] { return std::atoi(fileText(budget).c_str()); };
    const auto environment = qantest::environmentWith(
        {{"QAN_SERVICE_NAME", kService}, {"QAN_TEST_KILL_AT", "print-handed-off"}, {"QAN_TEST_KILL_BUDGET", budget.string()}});
    int starts = 0;
    for (int left = killsLeft(); !printRequests().empty() && starts < 10; ++starts) {
        const std::size_t from = serviceLog().size();
        qantest::Child service({QAN_PRINT_SERVICE}, environment);
        ASSERT_TRUE(eventually([&] { return printRequests().empty() || killsLeft() != left; }, 300s))
            << printRequests().size() << " left\n" << serviceLog();
        if (killsLeft() != left) {
            service.end(0);   // killed at the point
            left = killsLeft();
            continue;
        }
        EXPECT_EQ(service.end(SIGTERM), 0);
        // The run was stopped on an empty queue: a request listed now was
        // left out of that listing, or written again after its delete.
        for (const auto& r : printRequests())
            ADD_FAILURE() << "listed after the queue read empty (run " << starts + 1 << "): state " << stateOf(r)
                          << ", " << std::string(asRequest(r).achText) << "\n" << serviceLog().substr(from);
    }
    EXPECT_EQ(killsLeft(), 0);
    EXPECT_EQ(starts, 4) << "three kills, then a run to the end";
    EXPECT_TRUE(printRequests().empty());
    // Each request's job, once: the scheduler's jobs carry the keys.
    std::map<std::string, int> jobsOfKey;
    for (const auto& job : plat::spoolerJobs("QanJobs", true)) {
        if (job.id <= lastJobBefore)
            continue;
        const auto open = job.title.rfind(" [");
        ASSERT_NE(open, std::string::npos) << job.title;
        ++jobsOfKey[job.title.substr(open)];
        EXPECT_EQ(job.state, plat::SpoolerJobState::kCompleted) << job.title;
    }
    EXPECT_EQ(jobsOfKey.size(), count);
    for (const auto& [key, jobs] : jobsOfKey)
        EXPECT_EQ(jobs, 1) << key;
    EXPECT_TRUE(eventually([&] { return jobFiles().size() == count; })) << jobFiles().size();
    std::printf("%zu requests, 3 kills at the hand-off: %zu jobs\n", count, jobsOfKey.size());
}

// A document that holds no file has nothing to print: its request errors
// at the copy, where the working folder itself once went to the printer as
// its file.
TEST(PrintService, ADocumentWithoutAFileErrorsAtItsCopyAndSendsThePrinterNothing)
{
    removeAllPrintRequests();
    queuePrint({world->library->addDocumentWithoutFile("no file")}, "Office");
    const std::size_t start = serviceLog().size();
    auto service = startService();
    ASSERT_TRUE(eventually([&] { return logged("The request is marked as errored.", start) != std::string::npos; }))
        << serviceLog().substr(start);
    EXPECT_EQ(service.end(SIGTERM), 0);
    const std::string log = serviceLog().substr(start);
    EXPECT_NE(log.find("the document could not be copied into the working folder"), std::string::npos) << log;
    EXPECT_EQ(log.find("Print processing starts."), std::string::npos) << log;
    removeAllPrintRequests();
}

TEST(PrintService, AGroupRequeuesToItsMatchingMembersAndADeletedDocumentIsNotPrinted)
{
    ASSERT_TRUE(printRequests().empty());
    queuePrint({world->text}, "Sorter");
    queuePrint({world->text}, "Default25");
    const DocId gone = world->library->addDocument("gone.txt", "soon deleted\n", "gone");
    queuePrint({gone}, "Office");
    {
        Object remove(vyxDmObjTypeDmCmd);
        remove.as<DmCmd>()->cmdId = 18;
        utlVyxList ids{};
        vyxutil_utlVyxListAdd(&ids, &gone, sizeof gone);
        ASSERT_EQ(vyxlbcmd_cmdProcessDocumentCmd(&ids, remove.as<DmCmd>(), nullptr, 0, {}, world->library->lib()), S_OK);
        vyxutil_utlVyxListFree(&ids, nullptr, sizeof(DocId));
    }
    const auto jobsBefore = jobFiles().size();
    const std::size_t start = serviceLog().size();
    auto service = startService();
    // Each member's copy (state 6, one copy) reaches its inactive queue and
    // stays there; the group's own requests and the deleted document's go.
    std::map<std::string, LONG> states;
    ASSERT_TRUE(eventually([&] {
        states.clear();
        for (const auto& r : printRequests())
            states[asRequest(r).achName3] = stateOf(r);
        return states == std::map<std::string, LONG>{{"Closed", 2}, {"Closed2", 2}, {"Closed3", 2}};
    })) << printRequests().size() << "\n" << serviceLog().substr(start);
    EXPECT_EQ(service.end(SIGTERM), 0);
    for (const auto& r : printRequests())
        EXPECT_EQ(asRequest(r).lValue3, 1);
    EXPECT_NE(logged("The document of the request is no longer in the library.", start), std::string::npos);
    EXPECT_EQ(jobFiles().size(), jobsBefore) << "nothing printed";
    removeAllPrintRequests();
}

// A property of the document as the library keeps it.
std::string propertyOf(const DocId& id, const std::string& name)
{
    Object cmd(vyxDmObjTypeDmCmd);
    cmd.as<DmCmd>()->cmdId = 216;
    std::memcpy(reinterpret_cast<BYTE*>(cmd.object) + kDmCmdDocId, &id, sizeof id);
    Object profile(vyxDmObjTypeDocProfile);
    cmd.as<DmCmd>()->pProfile = plat::Slot<DmObj>::adopt(profile.object);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentDataCmd(&id, cmd.as<DmCmd>(), 1, 1, 0, 0, {}, world->library->lib());
    cmd.as<DmCmd>()->pProfile.release();
    char value[256] = {};
    if (FAILED(hr)
        || FAILED(vyxdmobj_ProfileAttrListGetAttrValue(value, sizeof value, name.c_str(),
                                                       &profile.as<DocProfileHoldfast>()->attributes)))
        return "<unread>";
    return value;
}

// The print events of the document's history.
std::vector<DocHistoryEvent> printEvents(const DocId& doc)
{
    Object life(vyxDmObjTypeDocLifeCycle);
    life.as<DocLifeCycle>()->docId = doc;
    Object get(vyxDmObjTypeCfgCmd);
    auto* bytes = reinterpret_cast<BYTE*>(get.object);
    const LONG read = 1, transfer = 1;
    std::memcpy(bytes + kCfgCmdOperation, &read, sizeof read);
    std::memcpy(bytes + kCfgCmdFileTransfer, &transfer, sizeof transfer);
    const std::string folder = qantest::freshFolder("history").string();
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(bytes + kCfgCmdWorkingFolder), 261, folder.c_str());
    std::vector<DocHistoryEvent> out;
    if (FAILED(vyxlbcmd_cmdProcessCfgCmd(life.object, get.as<CfgCmd>(), {}, world->library->lib())))
        return out;
    const std::string file = life.object->hdr.achFilePath;
    LONG next = 1;
    vyxdochistory_readNextEventNumber(&next, file.c_str());
    for (LONG i = 1; i < next; ++i) {
        DocHistoryEvent e{};
        if (SUCCEEDED(vyxdochistory_readEventByNumber(&e, i, file.c_str())) && e.lCmdId == 28)
            out.push_back(e);
    }
    return out;
}

// The modifications linked before printing (54) and after it (55) change
// the document's properties around its print: one is stored by the
// library, two go through the profile, written once. The print leaves its
// event in the history of a class that asks for print events.
TEST(PrintService, PropertyModificationsAroundThePrintAndItsHistoryEvent)
{
    ASSERT_TRUE(printRequests().empty());
    auto& l = *world->library;
    l.printerConfiguration("Marked", "QanJobs");
    struct Modification {
        const char* name;
        const char* property;
        const char* value;
        LONG linkKind;
    };
    static constexpr Modification kModifications[] = {
        {"StageBefore", "Stage", "printing", vyxDmObjTypePropMod2},
        {"CheckedAfter", "Checked", "yes", vyxDmObjTypePropMod3},
        {"PrintedAfter", "Printed", "on paper", vyxDmObjTypePropMod3},
    };
    for (const Modification& m : kModifications) {
        Object mod(vyxDmObjTypePropMod);
        setText(mod.object->hdr.achName, m.name);
        setText(mod.as<PropModCfg>()->achText761, m.property);
        setText(mod.as<PropModCfg>()->achText1018, m.value);
        l.write(mod.object);
        Object link(vyxDmObjTypeCfgLink);
        auto* path = link.as<CfgLink>();
        path->lNodeCount = 2;
        path->aNodes[0].objType = vyxDmObjTypePrintCfg;
        setText(path->aNodes[0].achName, "Marked");
        path->aNodes[1].objType = m.linkKind;
        setText(path->aNodes[1].achName, m.name);
        l.write(link.object);
    }
    const auto setClassWord = [&](DWORD bits, bool on) {
        Object cls(vyxDmObjTypeClassCfg);
        setText(cls.object->hdr.achName, "Spec");
        ASSERT_EQ(l.configurationCommand(cls.object, 1), S_OK);
        auto& word = cls.as<ClassCfg>()->dwLifeCycle;
        word = on ? word | bits : word & ~bits;
        ASSERT_EQ(l.configurationCommand(cls.object, 5), S_OK);
    };
    setClassWord(1u << 9, true);
    // The request names the document's class, as the client's document ids do.
    DocId doc = l.addDocument("marked.txt", "marked\n", "marked notes");
    setText(doc.achDisplay2, "Spec");
    ASSERT_EQ(propertyOf(doc, "Stage"), "");
    const auto jobsBefore = jobFiles().size();
    const std::size_t start = serviceLog().size();
    queuePrint({doc}, "Marked");
    auto service = startService();
    ASSERT_TRUE(eventually([&] { return printRequests().empty(); })) << serviceLog().substr(start);
    EXPECT_EQ(service.end(SIGTERM), 0);
    setClassWord(1u << 9, false);
    EXPECT_EQ(jobFiles().size(), jobsBefore + 1);
    for (const Modification& m : kModifications)
        EXPECT_EQ(propertyOf(doc, m.property), m.value) << m.name;
    const std::string log = serviceLog().substr(start);
    EXPECT_LT(log.find("StageBefore"), log.find("CheckedAfter")) << log;
    const auto events = printEvents(doc);
    ASSERT_EQ(events.size(), 1u) << log;
    EXPECT_STREQ(events[0].fields.achPrintCfg, "Marked");
    EXPECT_STREQ(events[0].achUser, "admin");
}

// A drawing plotted through the CAD program that the service starts: its
// plot file is named by the document's title, and the page the scheduler
// made of the plot comes out of the queue; the request is deleted.
TEST(PrintService, PlotsADrawingThroughTheCadProgramItStarts)
{
    ASSERT_TRUE(printRequests().empty());
    ASSERT_TRUE(cadtest::registerStandIn("AutoCAD.Drawing.16", QAN_CAD_STANDIN));
    const cadtest::EndStandIn endStandIn;
    auto& l = *world->library;
    {
        Object cfg(vyxDmObjTypePrintCfg);
        auto* c = cfg.as<PrintCfg>();
        setText(c->hdr.achName, "Plotter");
        c->dwType = 0;   // the CAD plot engine
        setText(c->print.type0.achText1, "QanJobs");
        setText(c->print.type0.achPath1, "%DcTitle%.ps");
        l.write(cfg.object);
    }
    const DocId drawing = l.addDocument("plan.dwg", "LINE 10 10 200 10\nTEXT 20 40 Pump plan P-7\n", "pump plan");
    const auto jobsBefore = jobFiles();
    const std::size_t start = serviceLog().size();
    queuePrint({drawing}, "Plotter");
    auto service = startService();
    const auto cadLogText = [] { return fileText(qantest::dataHome() / "logs" / "cadstandin.log"); };
    ASSERT_TRUE(eventually([&] { return printRequests().empty(); }, 30s))
        << serviceLog().substr(start) << cadLogText() << service.output();
    EXPECT_EQ(service.end(SIGTERM), 0);
    const std::string cadLog = cadLogText();
    EXPECT_NE(cadLog.find("/pump plan.ps on QanJobs"), std::string::npos) << cadLog;
    EXPECT_NE(cadLog.find("ended completed"), std::string::npos) << cadLog;
    const auto jobs = jobFiles();
    ASSERT_EQ(jobs.size(), jobsBefore.size() + 1);
    // The new job's file: the files sort by their names, where job 10 comes
    // before job 9, so the last of them is not the newest.
    std::vector<fs::path> added;
    std::set_difference(jobs.begin(), jobs.end(), jobsBefore.begin(), jobsBefore.end(), std::back_inserter(added));
    ASSERT_EQ(added.size(), 1u);
    const fs::path page = added.front();
    const fs::path pageText = qantest::dataHome() / "plotted.txt";
    plat::Process pdftotext;
    ASSERT_EQ(pdftotext.start({"pdftotext", page.string(), pageText.string()}, nullptr, true), 0u);
    ASSERT_TRUE(pdftotext.wait(30000));
    EXPECT_NE(fileText(pageText).find("Pump plan P-7"), std::string::npos) << fileText(pageText);
    EXPECT_NE(logged("The CAD program was started.", start), std::string::npos);
}

} // namespace
