// platform/spooler/tests/spooleranswers_test.cpp — what the spooler takes
// from the scheduler's answers, from answers a printer or another machine
// shaped as the scheduler passes them on.

#include "platform/spooler/spooleranswers.h"
#include "platform/spooler/tests/fuzz/printstatus_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

namespace answers = plat::spooleranswers;
using plat::SpoolerJobState;

struct IppDelete {
    void operator()(ipp_t* ipp) const noexcept { ippDelete(ipp); }
};

std::unique_ptr<ipp_t, IppDelete> seed(const char* name)
{
    std::ifstream in(std::string(QAN_SPOOLER_TEST_DATA "/status-seeds/") + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return std::unique_ptr<ipp_t, IppDelete>(
        printstatusfuzz::parse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(SchedulerAnswers, EverySeedIsReadOrRefused)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_SPOOLER_TEST_DATA "/status-seeds")) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        printstatusfuzz::readAnswer(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 8);
}

// A state number no job state has (a remote printer's, passed on) is no
// state, where it was once cast to the library's enumeration unchecked; a
// job of another queue has none either, even one whose name ends the same.
TEST(SchedulerAnswers, AJobsStateIsOneTheSpoolerKnowsOfTheQueueAsked)
{
    const struct {
        const char* seed;
        const char* printer;
        SpoolerJobState state;
        const char* reason;
    } cases[] = {
        {"job-stopped-with-the-printers-message.ipp", "Office", SpoolerJobState::kStopped, "Paper jam in tray 2"},
        {"job-stopped-with-the-printers-message.ipp", "", SpoolerJobState::kStopped, "Paper jam in tray 2"},
        {"job-stopped-with-the-printers-message.ipp", "fice", SpoolerJobState::kUnknown, "untouched"},
        {"job-stopped-with-the-printers-message.ipp", "Office2", SpoolerJobState::kUnknown, "untouched"},
        {"job-state-of-no-known-number.ipp", "Office", SpoolerJobState::kUnknown, "none"},
        {"printer-not-found.ipp", "", SpoolerJobState::kUnknown, "untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.seed) + " for '" + c.printer + "'");
        const auto answer = seed(c.seed);
        ASSERT_TRUE(answer);
        std::string reason = "untouched";
        EXPECT_EQ(answers::jobStateOf(answer.get(), c.printer, &reason), c.state);
        EXPECT_EQ(reason, c.reason);
    }
}

// Jobs are listed by a number of the integer kind above 0 in a job group,
// whatever else a group holds; a state of another kind is no state.
TEST(SchedulerAnswers, OnlyJobsNumberedAsIntegersAreListed)
{
    const auto listed = answers::jobsOf(seed("jobs-of-a-printer.ipp").get());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, 12);
    EXPECT_EQ(listed[0].title, "report.pdf");
    EXPECT_EQ(listed[0].user, "anna");
    EXPECT_EQ(listed[0].state, SpoolerJobState::kCompleted);
    EXPECT_EQ(listed[1].title, "Rechnung März");
    EXPECT_EQ(listed[1].state, SpoolerJobState::kProcessing);

    const auto odd = answers::jobsOf(seed("jobs-numbered-in-other-kinds.ipp").get());
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].id, 5);
    EXPECT_EQ(odd[0].state, SpoolerJobState::kUnknown);
    EXPECT_TRUE(answers::jobsOf(seed("printer-not-found.ipp").get()).empty());
}

// Values of another kind than a printer's attribute has read as none: the
// name asked for, one copy, no default source, no duplex.
TEST(SchedulerAnswers, APrintersValuesOfAnotherKindReadAsNone)
{
    const plat::PrinterDetails full = answers::printerDetailsOf(seed("printer-details.ipp").get(), "Office");
    EXPECT_EQ(full.server, "printhost.example");
    EXPECT_EQ(full.sourceInUse, "tray-1");
    EXPECT_EQ(full.maxCopies, 999);
    EXPECT_TRUE(full.duplex && full.colour && full.collate);

    const plat::PrinterDetails odd =
        answers::printerDetailsOf(seed("printer-of-values-of-other-kinds.ipp").get(), "Office");
    EXPECT_EQ(odd.name, "Office");
    EXPECT_EQ(odd.server, "");
    EXPECT_EQ(odd.maxCopies, 1);
    EXPECT_FALSE(odd.copies);
    EXPECT_EQ(odd.sourceInUse, "");
    EXPECT_FALSE(odd.duplex);
}

} // namespace
