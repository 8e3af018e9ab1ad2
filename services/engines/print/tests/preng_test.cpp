// services/engines/print/tests/preng_test.cpp — the print engine against a
// private CUPS scheduler: the print methods, the job's end as the scheduler
// tells it, pages into an output file, the submit file per library type and
// the print application's arguments.

#include "services/engines/print/vyxpreng.h"

#include "prenginternal.h"
#include "services/engines/print/tests/cadstandinuse.h"

#include "core/util/safestring.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/tests/privatecupsd.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

qantest::PrivateCupsd* cups = nullptr;

class EngineCupsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        cups = new qantest::PrivateCupsd(QAN_PPD_FOLDER);
        // A queue that holds its jobs, and one that prints on another machine.
        const std::string raw = std::string(QAN_PPD_FOLDER) + "/QanRaw.ppd";
        ASSERT_EQ(cups->tool({"lpadmin", "-p", "QanHeld", "-E", "-v", "file:///dev/null", "-P", raw}), 0);
        ASSERT_EQ(cups->tool({"cupsdisable", "QanHeld"}), 0);
        ASSERT_EQ(cups->tool({"lpadmin", "-p", "QanRemote", "-E", "-v", "ipp://printhost.invalid/printers/far", "-P",
                              raw}),
                  0);
    }
    void TearDown() override
    {
        delete cups;
        cups = nullptr;
    }
};
const auto* const kEngineCupsEnvironment = ::testing::AddGlobalTestEnvironment(new EngineCupsEnvironment);

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path document(const std::string& name, const std::string& content)
{
    const fs::path folder = qantest::dataHome() / "documents";
    fs::create_directories(folder);
    const fs::path file = folder / name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

// A small one-page PDF.
std::string onePagePdf()
{
    return "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
           "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
           "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>endobj\n"
           "trailer<</Root 1 0 R>>\n%%EOF\n";
}

template <std::size_t N>
void put(char (&field)[N], const std::string& value)
{
    vyxutil_utlSafeStrcpy(field, N, value.c_str());
}

struct Records {
    std::vector<BYTE> cfgBytes = std::vector<BYTE>(sizeof(PrintCfg));
    std::vector<BYTE> requestBytes = std::vector<BYTE>(sizeof(PrintRequest));
    PrintCfg* cfg = reinterpret_cast<PrintCfg*>(cfgBytes.data());
    PrintRequest* request = reinterpret_cast<PrintRequest*>(requestBytes.data());
};

// A method-2 configuration of a printer with the papers A4 and Letter, and
// a request for A4.
Records printerRecords(const std::string& printer, bool shellVerb = true)
{
    Records r;
    r.cfg->dwType = kPrintMethodPrinter;
    put(r.cfg->hdr.achName, "Office");
    put(r.cfg->print.type2.achText1, printer);
    r.cfg->print.type2.dwFlag = shellVerb ? 1 : 0;
    r.cfg->print.type2.dwOptions1 = 0xFF;   // every option may be chosen, colour too
    put(r.cfg->printers[0].achName, "iso_a4_210x297mm");
    put(r.cfg->printers[1].achName, "na_letter_8.5x11in");
    r.cfg->printers[1].dwFlags = preng::kPaperLandscape;
    r.cfg->lNextPrinter = 2;
    preng::setRequestPaperSize(r.request, "ISO_A4_210x297mm");
    r.request->lValue3 = 1;
    put(r.request->achName1, "ann");
    put(r.request->achName2, "Design");
    return r;
}

HRESULT print(Records& r, const fs::path& file, ServiceStopCheck stop = nullptr, const char* output = nullptr)
{
    return vyxpreng_processPrint(output, file.c_str(), r.cfg, r.request, nullptr, stop);
}

TEST(PrintEngine, PrintsThroughTheSpoolerWithTheDocumentsOwnType)
{
    struct Case {
        const char* what;
        std::string name;
        std::string content;
        LONG copies;
    } cases[] = {
        {"a PDF", "drawing.pdf", onePagePdf(), 2},
        {"a text file", "notes.txt", "line one\nline two\n", 1},
        {"no copies asked for: one", "zero.txt", "zero copies\n", 0},
    };
    for (const Case& c : cases) {
        Records r = printerRecords("QanRaw");
        r.request->lValue3 = c.copies;
        r.request->dwOptions = 2 | (3u << preng::kDuplexShift) | (2u << preng::kColourShift) | preng::kCollateBit;
        const fs::path file = document(c.name, c.content);
        EXPECT_EQ(print(r, file), S_OK) << c.what;
        EXPECT_EQ(contentOf(cups->rawOutput()), c.content) << c.what;
    }
}

// The print system's filters print a TIFF's first page alone: a TIFF of
// several pages goes to the queue as one PDF of them all, and one whose pages
// cannot be made into a PDF is not printed at all (never its first page
// alone). Nothing is left beside the document.
TEST(PrintEngine, ATiffOfSeveralPagesGoesWithEveryPageOrNotAtAll)
{
    const struct {
        const char* name;
        int bits;
        HRESULT expected;
    } cases[] = {{"scan3.tif", 8, S_OK}, {"grey3.tif", 16, E_FAIL}};
    for (const auto& c : cases) {
        const fs::path file = document(c.name, "");
        ASSERT_EQ(qantest::commandOutput("convert -size 64x48 xc:white xc:white xc:white -fill black -draw "
                                         "'rectangle 8,8 40,30' -depth " + std::to_string(c.bits) +
                                         " -type grayscale -compress None '" + file.string() + "' 2>&1"),
                  "");
        const std::string before = contentOf(cups->rawOutput());
        Records r = printerRecords("QanRaw");
        EXPECT_EQ(print(r, file), c.expected) << c.name;
        const std::string raw = contentOf(cups->rawOutput());
        if (c.expected == S_OK) {
            EXPECT_EQ(raw.rfind("%PDF-", 0), 0u) << c.name;
            const std::string info = qantest::commandOutput("pdfinfo '" + cups->rawOutput().string() + "' 2>&1");
            EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << c.name << ": " << info;
        } else {
            EXPECT_EQ(raw, before) << c.name << ": nothing is printed";
        }
        std::string left;
        for (const auto& e : fs::directory_iterator(file.parent_path()))
            if (e.path().filename().string().rfind(c.name, 0) == 0 && e.path() != file)
                left += " " + e.path().filename().string();
        EXPECT_EQ(left, "") << c.name;
    }
}

TEST(PrintEngine, MethodNoneSucceedsWithoutPrinting)
{
    Records r = printerRecords("NoSuchQueue");
    r.cfg->dwType = kPrintMethodNone;
    EXPECT_EQ(print(r, document("none.txt", "x")), S_OK);
    EXPECT_EQ(vyxpreng_processPrint(nullptr, "x", nullptr, r.request, nullptr, nullptr), E_POINTER);
}

TEST(PrintEngine, RefusesWhatItCannotPrintBeforeAnythingIsPrinted)
{
    const fs::path text = document("refused.txt", "refused\n");
    struct Case {
        const char* what;
        std::function<void(Records&)> change;
        HRESULT expected;
    } cases[] = {
        // The paper check comes before the printer is looked at: no 1801 here.
        {"a paper the configuration does not list",
         [](Records& r) {
             put(r.cfg->print.type2.achText1, "NoSuchQueue");
             preng::setRequestPaperSize(r.request, "iso_a3_297x420mm");
         },
         E_FAIL},
        {"a printer that does not exist", [](Records& r) { put(r.cfg->print.type2.achText1, "NoSuchQueue"); },
         plat::hresultFromWin32(plat::kSpoolerInvalidPrinter)},
        {"pages into a file from a printer on another machine",
         [](Records& r) { put(r.cfg->print.type2.achText1, "QanRemote"); }, E_FAIL},
        {"another print method", [](Records& r) { r.cfg->dwType = 9; }, E_FAIL},
        {"the plot engine of a CAD program that is not there", [](Records& r) { r.cfg->dwType = kPrintMethodPlot; },
         E_FAIL},
    };
    for (const Case& c : cases) {
        Records r = printerRecords("QanRaw");
        c.change(r);
        const fs::path output = qantest::dataHome() / "far.pdf";
        const bool toFile = std::string(c.what).find("into a file") != std::string::npos;
        EXPECT_EQ(print(r, text, nullptr, toFile ? output.c_str() : nullptr), c.expected) << c.what;
    }
}

TEST(PrintEngine, AFileTypeTheSpoolerDoesNotKnowGoesToTheConfiguredApplication)
{
    const std::string zip = std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + std::string(64, '\x02');
    const fs::path file = document("parts.zip", zip);
    // Without an application the print fails.
    Records bare = printerRecords("QanRaw");
    EXPECT_EQ(print(bare, file), E_FAIL);
    // The application prints it: its job is found in the queue by its title.
    Records r = printerRecords("QanRaw");
    put(r.cfg->print.type2.achPath1, "lp");
    put(r.cfg->print.type2.achPath2, "-d QanRaw -n %numcopies -o document-format=text/plain \"%filename%\"");
    EXPECT_EQ(print(r, file), S_OK);
    EXPECT_EQ(contentOf(cups->rawOutput()), zip);
}

TEST(PrintEngine, AFileNameNeverBecomesAnArgumentOfItsOwn)
{
    // A name that would end the quoted argument and name another printer.
    const fs::path file = document("a\" -d QanPdf \"b.txt", "only for the raw queue\n");
    Records r = printerRecords("QanRaw", false);
    put(r.cfg->print.type2.achPath1, "/usr/bin/lp");
    put(r.cfg->print.type2.achPath2, "-d QanRaw \"%filename%\"");
    const auto pdfBefore = fs::exists(cups->pdfOutput()) ? fs::last_write_time(cups->pdfOutput()) : fs::file_time_type{};
    EXPECT_EQ(print(r, file), S_OK);
    EXPECT_EQ(contentOf(cups->rawOutput()), "only for the raw queue\n");
    if (fs::exists(cups->pdfOutput())) {
        EXPECT_EQ(fs::last_write_time(cups->pdfOutput()), pdfBefore);
    }
}

TEST(PrintEngine, PrintArgumentsFillEveryArgumentInPlace)
{
    struct Case {
        const char* template_;
        int copies;
        std::vector<std::string> expected;
    } cases[] = {
        {"-d Q \"%filename%\"", 1, {"-d", "Q", "/w/my file.txt"}},
        {"-d Q %filename%", 1, {"-d", "Q", "/w/my file.txt"}},
        {"-n %numcopies -o x=%FileName%", 2, {"-n", "2", "-o", "x=/w/my file.txt"}},
        {"", 1, {}},
        {"\"\" -n%numcopies", 12, {"", "-n12"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out;
        ASSERT_TRUE(preng::printArguments(&out, c.template_, "/w/my file.txt", c.copies)) << c.template_;
        EXPECT_EQ(out, c.expected) << c.template_;
    }
    std::vector<std::string> out;
    EXPECT_FALSE(preng::printArguments(&out, "-d \"Q", "/w/a.txt", 1));
    EXPECT_FALSE(preng::printArguments(&out, "-d Q\n-x", "/w/a.txt", 1));
}

// Runs a print on a thread and does something to its job once the queue
// holds it.
HRESULT printWhileJobWaits(Records& r, const fs::path& file, ServiceStopCheck stop, const std::function<void(int)>& act)
{
    auto result = std::async(std::launch::async, [&] { return print(r, file, stop); });
    int job = 0;
    for (auto until = std::chrono::steady_clock::now() + 20s; !job && std::chrono::steady_clock::now() < until;) {
        for (const plat::SpoolerJob& j : plat::spoolerJobs("QanHeld", false))
            if (j.state == plat::SpoolerJobState::kPending)   // handed over, no longer held for typing
                job = j.id;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GT(job, 0);
    act(job);
    return result.get();
}

std::atomic<bool> gStop{false};
BOOL stopWhenAsked(BOOL) { return gStop ? 1 : 0; }

TEST(PrintEngine, AJobThatEndsUnprintedIsAFailureAndAStopCancelsTheJob)
{
    const fs::path file = document("held.txt", "held\n");
    Records cancelled = printerRecords("QanHeld");
    EXPECT_EQ(printWhileJobWaits(cancelled, file, nullptr, [](int job) { plat::spoolerCancelJob("QanHeld", job); }),
              E_FAIL);

    gStop = false;
    Records stopped = printerRecords("QanHeld");
    int stoppedJob = 0;
    EXPECT_EQ(printWhileJobWaits(stopped, file, stopWhenAsked, [&](int job) {
                  stoppedJob = job;
                  gStop = true;
              }),
              kPrintStopped);
    EXPECT_EQ(plat::spoolerJobState("QanHeld", stoppedJob), plat::SpoolerJobState::kCancelled);
    EXPECT_TRUE(plat::spoolerJobs("QanHeld", false).empty());
}

std::atomic<bool> gStopHeld{false};
BOOL stopHeldWhenAsked(BOOL) { return gStopHeld ? 1 : 0; }
BOOL stopAtOnce(BOOL) { return 1; }
std::chrono::steady_clock::time_point gGiveUpAt;
BOOL giveUpInTime(BOOL) { return std::chrono::steady_clock::now() > gGiveUpAt ? 1 : 0; }

// Taken and given up on a thread of its own, as another session would.
bool printerLockFree()
{
    return std::async(std::launch::async, [] {
               if (!vyx3scmn_systemPrinterLock(stopAtOnce))
                   return false;
               vyx3scmn_systemPrinterRelease();
               return true;
           })
        .get();
}

// A session's job handed to the print system by its id frees the printer
// lock while it is handed over and prints: the next session takes the lock
// and prints meanwhile, and the first session's own release later leaves the
// next one's lock alone.
TEST(PrintEngine, AJobHandedOverLetsTheNextSessionPrintWhileItPrints)
{
    gStopHeld = false;
    const fs::path held = document("first.txt", "first\n");
    auto first = std::async(std::launch::async, [&] {
        Records r = printerRecords("QanHeld");
        if (!vyx3scmn_systemPrinterLock(nullptr))
            return E_FAIL;
        const HRESULT hr = print(r, held, stopHeldWhenAsked);
        vyx3scmn_systemPrinterRelease();
        return hr;
    });
    struct StopFirst {
        ~StopFirst() { gStopHeld = true; }
    } stopFirst;
    int job = 0;
    for (auto until = std::chrono::steady_clock::now() + 20s; !job && std::chrono::steady_clock::now() < until;) {
        for (const plat::SpoolerJob& j : plat::spoolerJobs("QanHeld", false))
            if (j.state == plat::SpoolerJobState::kPending)
                job = j.id;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_GT(job, 0);

    gGiveUpAt = std::chrono::steady_clock::now() + 20s;
    ASSERT_TRUE(vyx3scmn_systemPrinterLock(giveUpInTime)) << "the first job's wait keeps the printer lock";
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout) << "the first job still prints";
    gStopHeld = true;
    EXPECT_EQ(first.get(), kPrintStopped);
    EXPECT_FALSE(printerLockFree()) << "the first session's release took the next one's lock";

    Records next = printerRecords("QanRaw");
    EXPECT_EQ(print(next, document("next.txt", "next\n")), S_OK);
    EXPECT_EQ(contentOf(cups->rawOutput()), "next\n");
    EXPECT_TRUE(printerLockFree()) << "the next job, handed over, freed the lock too";
    vyx3scmn_systemPrinterRelease();   // held by no one: nothing
    EXPECT_TRUE(printerLockFree());

    // A print verb refused goes to the application with the lock the
    // session's again.
    ASSERT_TRUE(vyx3scmn_systemPrinterLock(nullptr));
    const std::string zip = std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + std::string(64, '\x02');
    Records refused = printerRecords("QanRaw");
    put(refused.cfg->print.type2.achPath1, "lp");
    put(refused.cfg->print.type2.achPath2, "-d QanRaw -n %numcopies -o document-format=text/plain \"%filename%\"");
    EXPECT_EQ(print(refused, document("parts.zip", zip)), S_OK);
    EXPECT_EQ(contentOf(cups->rawOutput()), zip);
    EXPECT_TRUE(vyx3scmn_systemPrinterHeld());
    EXPECT_FALSE(printerLockFree());
    vyx3scmn_systemPrinterRelease();
    EXPECT_TRUE(printerLockFree());
}

TEST(PrintEngine, PagesForAnOutputFileComeFromAPrinterThatWritesThatFile)
{
    const fs::path text = document("memo.txt", "a memo\n");
    const fs::path output = qantest::dataHome() / "pdf.out";   // the PDF queue writes a file of this name
    Records r = printerRecords("QanPdf");
    ASSERT_EQ(print(r, text, nullptr, output.c_str()), S_OK);
    EXPECT_EQ(contentOf(output).rfind("%PDF-", 0), 0u);
    EXPECT_FALSE(fs::exists(cups->pdfOutput()));

    const fs::path other = qantest::dataHome() / "elsewhere.pdf";
    EXPECT_EQ(print(r, text, nullptr, other.c_str()), E_FAIL);
    EXPECT_FALSE(fs::exists(other));
}

std::string iniValue(const fs::path& ini, const char* section, const char* key)
{
    char value[512] = {};
    plat::profileGetString(section, key, "<none>", value, sizeof value, ini.c_str());
    return value;
}

// What pdfinfo says of a PDF file: its title and its number of pages
// ("" when it reads none).
std::string pdfTitleAndPages(const fs::path& pdf)
{
    const fs::path info = pdf.string() + ".info";
    plat::Process reader;
    if (reader.start({"/bin/sh", "-c", "pdfinfo \"$0\" > \"$1\"", pdf.string(), info.string()}) != 0 ||
        !reader.wait(30000) || reader.exitCode() != 0)
        return {};
    std::ifstream in(info);
    std::string line, title, pages;
    while (std::getline(in, line)) {
        if (line.rfind("Title:", 0) == 0)
            title = line.substr(line.find_first_not_of(' ', 6));
        if (line.rfind("Pages:", 0) == 0)
            pages = line.substr(line.find_first_not_of(' ', 6));
    }
    return title + ", " + pages + " pages";
}

// The submit command of the configuration "PDF file" that a new library
// gets prints without a printer: into the output file a PDF rendition
// names, else into prints/ of the data home under the document's name.
TEST(PrintEngine, ThePdfFileCommandPrintsIntoAPdfFileWithoutAPrinter)
{
    Records r = printerRecords("none");
    r.cfg->dwType = kPrintMethodSubmit;
    put(r.cfg->print.type3.achText, plat::moduleFolder() + "/qanpdffile");
    std::string notes;
    for (int line = 1; line <= 90; ++line)
        notes += "Line " + std::to_string(line) + " of the pump station notes.\n";
    const fs::path file = document("pump report.txt", notes);

    const fs::path asked = qantest::dataHome() / "documents" / "QanPrint.pdf";
    ASSERT_EQ(print(r, file, nullptr, asked.c_str()), S_OK);
    EXPECT_EQ(pdfTitleAndPages(asked), "pump report.txt, 2 pages");

    const fs::path printed = qantest::dataHome() / "prints" / "pump report.pdf";
    fs::remove(printed);
    ASSERT_EQ(print(r, file), S_OK);
    // The print ends when the document is free; the PDF appears whole once made.
    for (auto until = std::chrono::steady_clock::now() + 30s; !fs::exists(printed) && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(pdfTitleAndPages(printed), "pump report.txt, 2 pages");
    for (const auto& entry : fs::directory_iterator(printed.parent_path()))
        EXPECT_TRUE(entry.path() == printed || entry.path().extension() == ".info") << "left: " << entry.path();
}

// The PDF file command leaves nothing in the temporary folder, whether the
// filters make the PDF or not. A TIFF of 16-bit samples, which the image
// filter refuses, once left the empty file the next filter copied the empty
// stream into, and a TIFF of one page the folder its pages were split into.
// The command runs with a /tmp of its own (a folder of the test bound over
// /tmp in a mount namespace), so that what other programs leave in /tmp
// meanwhile is not counted. A build that lies under /tmp (a checkout made
// there) stays where it is: its top folder there is bound into the test's
// /tmp at the same place.
TEST(PrintEngine, ThePdfFileCommandLeavesNothingInTheTemporaryFolder)
{
    if (qantest::commandOutput("unshare --mount sh -c 'mount --bind /tmp /tmp && echo bound' 2>/dev/null") != "bound\n")
        GTEST_SKIP() << "no mount namespace can be made here";
    const fs::path belowTmp = fs::weakly_canonical(plat::moduleFolder()).lexically_relative(fs::weakly_canonical("/tmp"));
    const std::string buildsTop =
        belowTmp.empty() || *belowTmp.begin() == ".." ? std::string() : belowTmp.begin()->string();
    const struct {
        const char* name;
        const char* make;   // the command that writes the document to "$0"
        int code;
    } cases[] = {
        {"notes.txt", "echo \"Line one of the pump station notes.\" > \"$0\"", 0},
        {"scan8.tif", "convert -size 64x48 xc:white -depth 8 -type grayscale -compress None \"$0\"", 0},
        {"scan16.tif", "convert -size 64x48 xc:white -depth 16 -type grayscale -compress None \"$0\"", 1},
        {"pages16.tif", "convert -size 64x48 xc:white xc:black -depth 16 -type grayscale -compress None \"$0\"", 1},
        {"pages1001.tif", "convert -size 1x1 xc:white -duplicate 1000 -compress None \"$0\"", 1},
    };
    for (const auto& c : cases) {
        const fs::path temporary = qantest::freshFolder("print-own-tmp");
        fs::create_directory(temporary / "in");
        const std::string document = "/tmp/in/" + std::string(c.name);
        ASSERT_EQ(qantest::commandOutput("sh -c '" + std::string(c.make) + "' '" + (temporary / "in" / c.name).string() + "'"), "");
        std::ofstream(temporary / "in" / "submit.ini") << "[FileData]\r\nFullFileSpec=" << document
                                                          << "\r\nOutputFile=/tmp/in/made.pdf\r\n";
        if (!buildsTop.empty())
            fs::create_directory(temporary / buildsTop);
        const std::string code = qantest::commandOutput(
            "TMPDIR=/tmp unshare --mount sh -c '{ [ -z \"$2\" ] || mount --bind \"/tmp/$2\" \"$0/$2\"; } && "
            "mount --rbind \"$0\" /tmp && \"$1\" /tmp/in/submit.ini 2>/dev/null; echo $?' '" +
            temporary.string() + "' '" + plat::moduleFolder() + "/qanpdffile' '" + buildsTop + "'");
        EXPECT_EQ(code, std::to_string(c.code) + "\n") << c.name;
        for (const auto& entry : fs::directory_iterator(temporary)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "in" || (!buildsTop.empty() && name == buildsTop))
                << c.name << " left " << entry.path().filename() << " in /tmp";
        }
    }
}

// A TIFF is printed page by page, each page split into a file of its own and
// run through the filters: one of thousands of pages took as many files and
// runs, minutes of them. Past a thousand pages it is refused, in words that
// say so, before anything of it is split.
TEST(PrintEngine, ThePdfFileCommandRefusesATiffOfMoreThanAThousandPagesUnsplit)
{
    const fs::path folder = qantest::freshFolder("print-many-pages");
    const fs::path tiff = folder / "fax.tif";
    ASSERT_EQ(qantest::commandOutput("convert -size 1x1 xc:white -duplicate 1000 -compress None '" + tiff.string() +
                                     "' 2>&1"),
              "");
    std::ofstream(folder / "submit.ini") << "[FileData]\r\nFullFileSpec=" << tiff.string() << "\r\nOutputFile="
                                         << (folder / "fax.pdf").string() << "\r\n";
    const std::string said = qantest::commandOutput("'" + plat::moduleFolder() + "/qanpdffile' '" +
                                                    (folder / "submit.ini").string() + "' 2>&1; echo \"code $?\"");
    EXPECT_EQ(said, "qanpdffile: fax.tif cannot be printed to PDF: it has more than 1000 pages; the print system "
                    "prints a TIFF of at most 1000 pages\ncode 1\n");
    EXPECT_FALSE(fs::exists(folder / "fax.pdf"));
}

// A PDF in prints/ is never replaced by a later print of a document of the
// same file name (the same document again, or another one): the later PDF
// takes the next number, also when several such prints end at once.
TEST(PrintEngine, ThePdfFileCommandKeepsEveryPdfOfOneNameInPrints)
{
    const fs::path home = qantest::freshFolder("print-same-name");
    const fs::path first = home / "a" / "pump report.txt";
    const fs::path second = home / "b" / "pump report.txt";
    fs::create_directories(first.parent_path());
    fs::create_directories(second.parent_path());
    std::string twoPages;
    for (int line = 1; line <= 90; ++line)
        twoPages += "Line " + std::to_string(line) + "\n";
    std::ofstream(first) << "one page\n";
    std::ofstream(second) << twoPages;
    int submits = 0;
    const auto command = [&](const fs::path& file) {
        const fs::path submit = file.parent_path() / ("submit-" + std::to_string(++submits) + ".ini");
        std::ofstream(submit) << "[FileData]\r\nFullFileSpec=" << file.string() << "\r\n";
        return "QAN_HOME='" + home.string() + "' '" + plat::moduleFolder() + "/qanpdffile' '" + submit.string() + "'";
    };
    ASSERT_EQ(qantest::commandOutput(command(first) + " 2>&1"), "");
    ASSERT_EQ(qantest::commandOutput(command(second) + " 2>&1"), "");
    ASSERT_EQ(qantest::commandOutput("(" + command(first) + " & " + command(first) + " & " + command(second) +
                                     " & wait) 2>&1"),
              "");

    std::map<std::string, std::string> made;   // file name: pages
    for (const auto& entry : fs::directory_iterator(home / "prints")) {
        const std::string info = qantest::commandOutput("pdfinfo '" + entry.path().string() + "' 2>/dev/null");
        const auto at = info.find("Pages:");
        made[entry.path().filename().string()] =
            at == std::string::npos ? "not a PDF" : info.substr(info.find_first_not_of(' ', at + 6), 1);
    }
    ASSERT_EQ(made.size(), 5u) << "every print kept, and nothing else left";
    EXPECT_EQ(made["pump report.pdf"], "1") << "the first print keeps its name";
    EXPECT_EQ(made["pump report (2).pdf"], "2") << "the second document's print is numbered";
    std::multiset<std::string> together;
    for (const char* name : {"pump report (3).pdf", "pump report (4).pdf", "pump report (5).pdf"})
        together.insert(made[name]);
    EXPECT_EQ(together, (std::multiset<std::string>{"1", "1", "2"})) << "three prints that ended at once";
}

// A print's output is its own: an output file an earlier print left where
// this one is asked to write was taken as this print's pages as soon as it
// could be opened, whether the command wrote it or not. The old file is
// gone before the command starts, so that the file there after the print
// is the command's, or there is none.
TEST(PrintEngine, AnOutputFileLeftByAnEarlierPrintIsNeverThisPrintsOutput)
{
    const fs::path folder = qantest::freshFolder("print-old-output");
    const fs::path output = folder / "QanPrint.pdf";
    const struct {
        const char* what;
        const char* command;   // what the submit command does with "$out", the output file
        const char* left;      // what the output file then holds; nullptr: no file
    } cases[] = {
        {"a command that writes nothing", ":", nullptr},
        {"a command that writes the file", "printf 'this print' > \"$out\"", "this print"},
        {"a command that appends to it", "printf ' and more' >> \"$out\"", " and more"},
    };
    for (const auto& c : cases) {
        const fs::path script = folder / "submit.sh";
        std::ofstream(script) << "#!/bin/sh\nout=\"" << output.string() << "\"\n" << c.command << "\n";
        fs::permissions(script, fs::perms::owner_all);
        std::ofstream(output, std::ios::binary) << "an earlier print";
        Records r = printerRecords("none");
        r.cfg->dwType = kPrintMethodSubmit;
        put(r.cfg->print.type3.achText, script.string());
        ASSERT_EQ(print(r, document("pump.txt", "pump notes\n"), nullptr, output.c_str()), S_OK) << c.what;
        if (c.left)
            EXPECT_EQ(contentOf(output), c.left) << c.what;
        else
            EXPECT_FALSE(fs::exists(output)) << c.what << ": " << contentOf(output);
    }
    // The document is never removed as an old output of itself.
    const fs::path file = document("self.txt", "self\n");
    Records r = printerRecords("none");
    r.cfg->dwType = kPrintMethodSubmit;
    put(r.cfg->print.type3.achText, "/bin/true");
    EXPECT_EQ(print(r, file, nullptr, file.c_str()), S_OK);
    EXPECT_EQ(contentOf(file), "self\n");
}

TEST(PrintEngine, TheSubmitFileCarriesTheLibraryAndTheDocumentOfEachLibraryType)
{
    // The submit command copies its submit file, so that the test reads it.
    const fs::path script = qantest::dataHome() / "submit.sh";
    std::ofstream(script) << "#!/bin/sh\ncp \"$1\" \"$1.seen\"\n";
    fs::permissions(script, fs::perms::owner_all);
    struct Case {
        LONG type;
        std::vector<std::pair<std::string, std::string>> keys;   // "section/key", value
    } cases[] = {
        {vyxLibTypeBrixomDS,
         {{"LibraryData/Type", "2"}, {"LibraryData/BrixomServer", "bx-host"}, {"LibraryData/BrixomSystem", "bx-sys"},
          {"DocIdData/BrixomItemId", "I42"}, {"DocIdData/BrixomVersId", "V7"}, {"DocIdData/HoldfastMgrDocId", "<none>"}}},
        {vyxLibTypeVelcorDoc,
         {{"LibraryData/Type", "1"}, {"LibraryData/VelcorDocServer", "vd-host"}, {"LibraryData/VelcorDocLibName", "vd-lib"},
          {"DocIdData/VelcorDocDocId", "D9"}, {"DocIdData/VelcorDocVersion", "3"}, {"DocIdData/VelcorDocDraft", "1"}}},
        {vyxLibTypeHoldfastMgr,
         {{"LibraryData/Type", "3"}, {"LibraryData/HoldfastMgrDBName", "hf-db"}, {"DocIdData/HoldfastMgrDocId", "H5"},
          {"DocIdData/HoldfastMgrVersion", "2"}, {"DocIdData/BrixomItemId", "<none>"}}},
    };
    for (const Case& c : cases) {
        Records r = printerRecords("QanRaw");
        r.cfg->dwType = kPrintMethodSubmit;
        put(r.cfg->print.type3.achText, script.string());
        ServiceThread session{};
        LibSession& login = session.library.login;
        login.hdr.libType = c.type;
        put(login.hdr.achName, "Default");
        DocId& id = r.request->docId;
        id.lLibType = c.type;
        if (c.type == vyxLibTypeBrixomDS) {
            put(login.brixom.achLibraryMachine, "bx-host");
            put(login.brixom.achLibrarySystem, "bx-sys");
            put(id.id.brixom.achItemId, "I42");
            put(id.id.brixom.achVersionId, "V7");
        } else if (c.type == vyxLibTypeVelcorDoc) {
            put(login.velcorDoc.achLibraryMachine, "vd-host");
            put(login.velcorDoc.achLibrarySystem, "vd-lib");
            put(id.id.velcor.achDocId, "D9");
            put(id.id.velcor.achVersion, "3");
            put(id.id.velcor.achDraft, "1");
        } else {
            put(login.holdfast.achLibrarySystem, "hf-db");
            put(id.id.holdfast.achItemId, "H5");
            put(id.id.holdfast.achVersion, "2");
        }
        const fs::path file = document("plan.dwg", "plan");
        const fs::path seen = qantest::dataHome() / "documents" / "plan.Ini.seen";
        fs::remove(seen);
        ASSERT_EQ(vyxpreng_processPrint(nullptr, file.c_str(), r.cfg, r.request, &session, nullptr), S_OK) << c.type;
        for (auto until = std::chrono::steady_clock::now() + 10s; !fs::exists(seen) && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(20ms);
        for (const auto& [where, value] : c.keys) {
            const std::string section = where.substr(0, where.find('/'));
            const std::string key = where.substr(where.find('/') + 1);
            EXPECT_EQ(iniValue(seen, section.c_str(), key.c_str()), value) << c.type << " " << where;
        }
        for (const auto& [where, value] : std::vector<std::pair<std::string, std::string>>{
                 {"LibraryData/Name", "Default"}, {"FileData/FullFileSpec", file.string()},
                 {"FileData/OutputFile", "<none>"}, {"RequestData/User", "ann"}, {"RequestData/Group", "Design"},
                 {"CfgData/Name", "Office"}, {"CfgData/SubmitCmd", script.string()}}) {
            const std::string section = where.substr(0, where.find('/'));
            EXPECT_EQ(iniValue(seen, section.c_str(), where.substr(where.find('/') + 1).c_str()), value) << where;
        }
    }
    // A value with a line break would add a key of its own: refused.
    Records r = printerRecords("QanRaw");
    r.cfg->dwType = kPrintMethodSubmit;
    put(r.cfg->print.type3.achText, script.string());
    put(r.request->achName1, "ann\r\nOutputFile=/etc/passwd");
    EXPECT_EQ(print(r, document("plan2.dwg", "plan")), E_INVALIDARG);
    EXPECT_FALSE(fs::exists(qantest::dataHome() / "documents" / "plan2.Ini"));
}

TEST(PrintEngine, ASystemPrintersConfigurationTakesItsPapersAndSources)
{
    Records source = printerRecords("QanPdf");
    put(source.cfg->print.type2.achPath1, "lp");
    source.cfg->hdr.objType = vyxDmObjTypePrintCfg;
    Records made;
    ASSERT_EQ(vyxpreng_generateVyxPrintPrintCfgForSystemPrinter(nullptr, nullptr, made.request, made.cfg, nullptr,
                                                                 reinterpret_cast<DmObj*>(source.cfg), 1),
              S_OK);
    EXPECT_EQ(made.cfg->dwType & 0xF, kPrintMethodPrinter);
    EXPECT_EQ(preng::text(made.cfg->print.type2.achText3), "file://" + cups->pdfOutput().string());
    EXPECT_EQ(preng::text(made.cfg->print.type2.achPath1), "lp");
    EXPECT_GE(made.cfg->lNextPrinter, 2);
    EXPECT_EQ(preng::text(made.cfg->printers[made.cfg->lValue].achName), "iso_a4_210x297mm");
    EXPECT_EQ(preng::requestPaperSize(*made.request), "iso_a4_210x297mm");
    EXPECT_FALSE(preng::configuredPaperSource(*made.cfg).empty());

    put(source.cfg->print.type2.achText1, "QanRemote");
    EXPECT_EQ(vyxpreng_generateVyxPrintPrintCfgForSystemPrinter(nullptr, nullptr, nullptr, made.cfg, nullptr,
                                                                 reinterpret_cast<DmObj*>(source.cfg), 1),
              E_FAIL);
}

TEST(PrintEngine, FilesAreDeletedWithinTheirDelayAndPdfWriterSettingsComeFromTheIni)
{
    const fs::path file = document("old.pdf", "old");
    EXPECT_EQ(vyxpreng_fileTryToDeleteByDelay(file.c_str(), -1), E_FAIL);   // no attempt
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(vyxpreng_fileTryToDeleteByDelay(file.c_str(), 1), S_OK);
    EXPECT_FALSE(fs::exists(file));

    const fs::path ini = qantest::dataHome() / "QanRnSrv.Ini";
    std::ofstream(ini) << "[PDFWriter]\r\nVariable_0= Resolution \r\nValue_0= 600 \r\nVariable_1=\r\nValue_1=x\r\n"
                          "Variable_2=Never\r\nValue_2=read\r\n";
    ASSERT_EQ(vyxpreng_setPDFWriterRegistrySettings("/w/out.pdf"), S_OK);
    plat::RegistryKey key{};
    ASSERT_EQ(plat::regOpenKey(HKEY_CURRENT_USER, "Software\\Adobe\\Acrobat PDFWriter", plat::KEY_READ, &key), 0u);
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"PDFFileName", "/w/out.pdf"}, {"Resolution", "600"}, {"Never", nullptr}}) {
        char data[261] = {};
        DWORD size = sizeof data;
        DWORD type = 0;
        const DWORD found = plat::regQueryValue(key, name, &type, data, &size);
        if (value)
            EXPECT_EQ(std::string(data), value) << name;
        else
            EXPECT_NE(found, 0u) << name;
    }
    plat::regCloseKey(key);
}

} // namespace

namespace {

std::string cadLog() { return contentOf(qantest::dataHome() / "logs" / "cadstandin.log"); }

// A method-0 configuration plotting to a printer, and a request for A4.
Records plotRecords(const std::string& printer)
{
    Records r = printerRecords(printer);
    std::memset(&r.cfg->print, 0, sizeof r.cfg->print);
    r.cfg->dwType = kPrintMethodPlot;
    r.cfg->print.type0.dwOptions = (1u << 21) | (1u << 24);
    put(r.cfg->print.type0.achText1, printer);
    return r;
}

} // namespace

// Method 0: the CAD program's version decides whether it is started; the
// program the drawings are registered to is started with "/t", told to load
// the plot engine module, and handed the plot job record, whose drawing it
// plots on the configuration's printer while it answers busy. The plot file
// lies beside the drawing, named by the pattern or after the output file;
// a name that would leave that folder is refused; a stop cancels the plot,
// and a program that goes away mid-plot is a failure.
TEST(PrintEngine, PlotsThroughTheCadProgramItStarts)
{
    const fs::path drawing = document("pump.dwg", "LINE 20 20 190 20\nLINE 20 20 20 270\nTEXT 30 250 Pump (P-1)\n");
    {
        Records r = plotRecords("QanRaw");
        ASSERT_TRUE(cadtest::setClassValue("AutoCAD.Drawing\\CurVer", "AutoCAD.Drawing.14"));
        EXPECT_EQ(print(r, drawing), E_FAIL) << "release 14 is too old";
        EXPECT_TRUE(cadLog().empty()) << "and never started";
    }
    ASSERT_TRUE(cadtest::registerStandIn("AutoCAD.Drawing.16", QAN_CAD_STANDIN));
    const cadtest::EndStandIn endStandIn;

    Records r = plotRecords("QanRaw");
    put(r.cfg->print.type0.achPath1, "pump-plot.ps");
    ASSERT_EQ(print(r, drawing), S_OK) << cadLog();
    const std::string log = cadLog();
    EXPECT_NE(log.find(" /t\n"), std::string::npos) << log;
    EXPECT_NE(log.find("command (arxload \"" + plat::dataHome() + "/QanAc2KP.arx\")"), std::string::npos) << log;
    const fs::path plotFile = drawing.parent_path() / "pump-plot.ps";
    EXPECT_NE(log.find("plot " + drawing.string() + " -> " + plotFile.string() + " on QanRaw"), std::string::npos);
    EXPECT_NE(log.find("ended completed"), std::string::npos) << "done once its job has ended";
    // The page the scheduler made of the plot carries the drawing's text.
    EXPECT_EQ(contentOf(cups->rawOutput()).rfind("%PDF-", 0), 0u);
    const fs::path pageText = qantest::dataHome() / "plot.txt";
    plat::Process pdftotext;
    ASSERT_EQ(pdftotext.start({"pdftotext", cups->rawOutput().string(), pageText.string()}, nullptr, true), 0u);
    ASSERT_TRUE(pdftotext.wait(30000));
    EXPECT_NE(contentOf(pageText).find("Pump (P-1)"), std::string::npos) << contentOf(pageText);

    // Into an output file: the plot options say so and the file is named after it.
    const std::size_t before = cadLog().size();
    Records toFile = plotRecords("");
    const fs::path output = qantest::dataHome() / "out" / "pump.plt";
    ASSERT_EQ(print(toFile, drawing, nullptr, output.c_str()), S_OK);
    const std::string fileLog = cadLog().substr(before);
    EXPECT_NE(fileLog.find("-> " + (drawing.parent_path() / "pump.plt").string() + " on  options "
                           + std::to_string(1u << 23)), std::string::npos) << fileLog;
    EXPECT_EQ(fileLog.find("started"), std::string::npos) << "the running program is used";
    // No plot file pattern: the drawing's name with "plt".
    Records plain = plotRecords("");
    ASSERT_EQ(print(plain, drawing), S_OK);
    EXPECT_NE(cadLog().find("-> " + (drawing.parent_path() / "pump.plt").string() + " on  options "
                            + std::to_string((1u << 21) | (1u << 24))), std::string::npos);

    for (const char* outside : {"../pump.ps", "/tmp/pump.ps", ".."}) {
        Records refused = plotRecords("QanRaw");
        put(refused.cfg->print.type0.achPath1, outside);
        EXPECT_EQ(print(refused, drawing), E_FAIL) << outside;
    }

    // Stopped while its job waits in a queue that does not print.
    gStop = false;
    Records held = plotRecords("QanHeld");
    std::thread stopper([] {
        std::this_thread::sleep_for(1s);
        gStop = true;
    });
    EXPECT_EQ(print(held, drawing, stopWhenAsked), kPrintStopped);
    stopper.join();
    EXPECT_NE(cadLog().find("cancel"), std::string::npos);
    EXPECT_TRUE(plat::spoolerJobs("QanHeld", false).empty()) << "the plot's job is cancelled";

    // A program that goes away before it said the plot had ended: nothing says it was plotted.
    const fs::path quits = document("quits.dwg", "QUIT\n");
    Records lost = plotRecords("QanRaw");
    EXPECT_EQ(print(lost, quits), E_FAIL);
    EXPECT_NE(cadLog().find("quits mid-plot"), std::string::npos);
}
