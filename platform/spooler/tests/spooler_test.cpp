// platform/spooler/tests/spooler_test.cpp — the spooler against a private
// CUPS scheduler: printers and what they offer, jobs of files through the
// queues' filters, files a queue cannot print, and jobs that end unprinted.

#include "platform/spooler/spooler.h"
#include "platform/spooler/tests/privatecupsd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Tests the spooler's functions end to end against one private scheduler, which a GoogleTest
// environment starts before the first test and removes after the last. The tests reach it through
// this pointer, which is null outside that time, and they share its queues, output files and job
// history. Those that print submit a small scratch file, poll until the job has ended and only
// then read the queue's output. What a test leaves in the scheduler, such as a queue or a job, is
// there for the tests after it.
qantest::PrivateCupsd* cups = nullptr;

class CupsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { cups = new qantest::PrivateCupsd(QAN_PPD_FOLDER); }
    void TearDown() override
    {
        delete cups;
        cups = nullptr;
    }
};
// Registered while statics are initialised, so that it is in place before the tests run.
// GoogleTest owns the environment and deletes it.
const auto* const kCupsEnvironment = ::testing::AddGlobalTestEnvironment(new CupsEnvironment);

// The name is fixed, so a second call with the same name overwrites the file. The unnamed stream
// is closed at the end of its statement, so the content is written out before the path is
// returned.
fs::path scratch(const std::string& name, const std::string& content)
{
    const fs::path file = fs::temp_directory_path() / ("qan-spooler-" + name);
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

// A file that cannot be opened reads as an empty string.
std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls every 50 ms for up to 30 seconds. When the time runs out the last state read is returned,
// so the caller's comparison shows where the job was stuck.
plat::SpoolerJobState waitForEnd(const std::string& printer, int job)
{
    plat::SpoolerJobState state = plat::SpoolerJobState::kUnknown;
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
        state = plat::spoolerJobState(printer, job);
        if (plat::spoolerJobEnded(state))
            break;
        std::this_thread::sleep_for(50ms);
    }
    return state;
}

bool has(const std::vector<std::string>& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

TEST(Spooler, TellsThePrintersAndWhatTheyOffer)
{
    const auto names = plat::spoolerPrinterNames();
    // Each queue is looked for by itself, since the list may hold more, such as the QanHeld that
    // another test adds.
    for (const char* q : {"QanRaw", "QanPdf", "QanJobs"})
        EXPECT_TRUE(has(names, q)) << q;
    std::string byDefault;
    ASSERT_EQ(plat::spoolerDefaultPrinter(&byDefault), 0u);
    EXPECT_EQ(byDefault, "QanRaw");

    plat::PrinterDetails d;
    ASSERT_EQ(plat::spoolerPrinterDetails("QanPdf", &d), 0u);
    EXPECT_EQ(d.name, "QanPdf");
    EXPECT_EQ(d.port, "file://" + cups->pdfOutput().string());
    EXPECT_TRUE(d.server.empty());
    // The papers and features expected from here on belong to the queue's QanPdf.ppd; a change
    // there has to be followed here.
    EXPECT_TRUE(has(d.paperNames, "iso_a4_210x297mm"));
    EXPECT_TRUE(has(d.paperNames, "na_letter_8.5x11in"));
    EXPECT_EQ(d.paperInUse, "iso_a4_210x297mm");
    EXPECT_EQ(d.sourceNames.size(), 2u);
    EXPECT_TRUE(d.duplex);
    EXPECT_TRUE(d.colour);
    EXPECT_TRUE(d.copies);
    EXPECT_GT(d.maxCopies, 1);

    EXPECT_EQ(plat::spoolerPrinterDetails("NoSuchQueue", &d), plat::kSpoolerInvalidPrinter);
}

// A scheduler named in CUPS_SERVER after the first call of the process is
// the one asked, and the one named before it again once it has gone.
TEST(Spooler, FollowsTheSchedulerTheEnvironmentNames)
{
    plat::PrinterDetails d;
    // This first question is needed: it makes the process deal with the first scheduler before
    // CUPS_SERVER changes, so that a connection wrongly kept would show below.
    ASSERT_EQ(plat::spoolerPrinterDetails("QanPdf", &d), 0u);
    EXPECT_EQ(d.port, "file://" + cups->pdfOutput().string());
    {
        // The constructor sets CUPS_SERVER to the second scheduler's socket, and the destructor at
        // the block's end puts the first one's back.
        const qantest::PrivateCupsd second(QAN_PPD_FOLDER);
        ASSERT_EQ(plat::spoolerPrinterDetails("QanPdf", &d), 0u);
        // Both schedulers have a QanPdf, so the folder in the port is what tells which of them
        // answered.
        EXPECT_EQ(d.port, "file://" + second.pdfOutput().string());
    }
    ASSERT_EQ(plat::spoolerPrinterDetails("QanPdf", &d), 0u);
    EXPECT_EQ(d.port, "file://" + cups->pdfOutput().string());
}

TEST(Spooler, PrintsAFileThroughTheQueuesFilters)
{
    const fs::path text = scratch("note.txt", "first line\nsecond line\n");
    plat::SpoolerJobOptions options;
    options.title = "note";
    options.media = "iso_a4_210x297mm";
    options.sides = "two-sided-long-edge";
    options.colorMode = "monochrome";
    options.orientation = "4";
    options.collate = 1;
    int job = 0;
    std::string why;
    ASSERT_EQ(plat::spoolerSubmitFile("QanRaw", text.string(), options, &job, &why), 0u) << why;
    EXPECT_GT(job, 0);
    EXPECT_EQ(waitForEnd("QanRaw", job), plat::SpoolerJobState::kCompleted);
    // The raw queue passes the bytes on unchanged, whatever the options ask for.
    EXPECT_EQ(contentOf(cups->rawOutput()), "first line\nsecond line\n");

    ASSERT_EQ(plat::spoolerSubmitFile("QanPdf", text.string(), options, &job, &why), 0u) << why;
    EXPECT_EQ(waitForEnd("QanPdf", job), plat::SpoolerJobState::kCompleted);
    // rfind from position 0 looks at the start alone, so 0 means that the output begins with the
    // PDF mark: the text went through the filters.
    EXPECT_EQ(contentOf(cups->pdfOutput()).rfind("%PDF-", 0), 0u);

    const auto ended = plat::spoolerJobs("QanPdf", true);
    ASSERT_FALSE(ended.empty());
    // The last entry is expected to be the job just printed, so this also holds the list to its
    // order.
    EXPECT_EQ(ended.back().title, "note");
    // A job asked for on another printer is not found there.
    EXPECT_EQ(plat::spoolerJobState("QanRaw", job), plat::SpoolerJobState::kUnknown);
    fs::remove(text);
}

// The requests the scheduler has answered so far.
std::size_t requestsAnswered()
{
    const std::string log = contentOf(cups->accessLog());
    // A line counts once its newline is written, so one still being written is left out.
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
}

TEST(Spooler, AFileOfAKnownTypeGoesInOneRequest)
{
    const fs::path text = scratch("one.txt", "one request\n");
    // A header and an end mark are enough, because the type is told from the content and the raw
    // queue does not lay out pages.
    const fs::path pdf = scratch("one.pdf", "%PDF-1.4\n%%EOF\n");
    for (const fs::path& file : {text, pdf}) {
        plat::SpoolerJobOptions options;
        options.title = "one " + file.filename().string();
        options.media = "iso_a4_210x297mm";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));   // earlier requests' lines
        const std::size_t before = requestsAnswered();
        int job = 0;
        std::string why;
        ASSERT_EQ(plat::spoolerSubmitFile("QanRaw", file.string(), options, &job, &why), 0u) << why;
        EXPECT_GT(job, 0);
        // The scheduler writes a request's line after it has answered: the
        // count is read once it has moved and had a moment to settle.
        const auto waited = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Leaves at the first new line, or after 10 seconds, in which case the count below is 0
        // and the test fails.
        while (requestsAnswered() == before && std::chrono::steady_clock::now() < waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Without this pause the line of a second request could arrive after the count and go
        // unnoticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Creating a job and sending its document separately would count 2 here.
        EXPECT_EQ(requestsAnswered() - before, 1u) << file;
        // Waited for only after the count, since asking for a job's state is itself a request and
        // would add lines.
        EXPECT_EQ(waitForEnd("QanRaw", job), plat::SpoolerJobState::kCompleted);
        EXPECT_EQ(contentOf(cups->rawOutput()), contentOf(file)) << file;
        const auto ended = plat::spoolerJobs("QanRaw", true);
        ASSERT_FALSE(ended.empty());
        EXPECT_EQ(ended.back().title, options.title);
    }
    fs::remove(text);
    fs::remove(pdf);
}

TEST(Spooler, RefusesWhatAQueueCannotPrint)
{
    // The archive's first bytes are given with their length of 10, because the zero bytes among
    // them would end a plain C string early.
    struct Case {
        const char* what;
        std::string printer;
        std::string file;
        DWORD error;
    } cases[] = {
        {"a file type the print system does not know", "QanRaw",
         scratch("archive.zip", std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + std::string(200, '\x01')).string(),
         plat::kSpoolerFormatRefused},
        {"a printer that does not exist", "NoSuchQueue", scratch("a.txt", "a\n").string(), plat::kSpoolerInvalidPrinter},
        {"a file that does not exist", "QanRaw", "/nonexistent/file.txt", 2u},
    };
    for (const Case& c : cases) {
        // Starts at -1, so that the 0 expected below proves that the refused call wrote it.
        int job = -1;
        std::string why;
        EXPECT_EQ(plat::spoolerSubmitFile(c.printer, c.file, {}, &job, &why), c.error) << c.what;
        EXPECT_EQ(job, 0) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    // Nothing of the refused job is left waiting.
    EXPECT_TRUE(plat::spoolerJobs("QanRaw", false).empty());
}

TEST(Spooler, AJobCancelledBeforeItPrintsEndsCancelled)
{
    // A queue of its own, so that disabling it does not hold up the three that the other tests
    // share.
    ASSERT_EQ(cups->tool({"lpadmin", "-p", "QanHeld", "-E", "-v", "file:///dev/null", "-P",
                          std::string(QAN_PPD_FOLDER) + "/QanRaw.ppd"}),
              0);
    // A disabled queue still accepts jobs but does not print them, which keeps the job pending
    // until it is cancelled.
    ASSERT_EQ(cups->tool({"cupsdisable", "QanHeld"}), 0);
    const fs::path text = scratch("held.txt", "held\n");
    int job = 0;
    ASSERT_EQ(plat::spoolerSubmitFile("QanHeld", text.string(), {}, &job, nullptr), 0u);
    EXPECT_EQ(plat::spoolerJobState("QanHeld", job), plat::SpoolerJobState::kPending);
    ASSERT_TRUE(plat::spoolerCancelJob("QanHeld", job));
    std::string reason;
    EXPECT_EQ(waitForEnd("QanHeld", job), plat::SpoolerJobState::kCancelled);
    // Asked once more for the reason alone; the state was checked on the line before.
    plat::spoolerJobState("QanHeld", job, &reason);
    EXPECT_FALSE(reason.empty());
    fs::remove(text);
}

} // namespace
