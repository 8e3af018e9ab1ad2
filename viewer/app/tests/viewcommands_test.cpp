// File > Open's pieces: the dialog's filter from the engines' one, the
// bounded asking for it, the choice as a file list and the open loop.

#include "viewer/app/viewcommands.h"
#include "viewer/automation/filenameparser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using viewer::CViewDoc;

// Checks the File > Open helpers with plain strings and callbacks, so no dialog, engine or
// document is needed. The filter tests compare whole strings, because bars separate the entries
// and one too many or too few changes the list. The list tests pass a Recorder's callbacks to
// openFileList and then compare the log, which shows both which calls were made and in what order.
constexpr const char* kAll = "All files (*.*)|*.*|";

TEST(OpenFileFilter, TheAllFilesEntryIsAddedOnceAndTheDoubleBarLosesOne)
{
    // An engine filter that already has an all-files entry, in whatever letter case, comes back
    // untouched, double bar included. Otherwise the entry is appended straight after the last
    // character, so "dir|a", which has no closing bar, runs into it.
    const struct {
        const char* engines;
        const char* dialog;
    } cases[] = {
        {"", "All files (*.*)|*.*|"},
        {"TIFF (*.tif)|*.tif||", "TIFF (*.tif)|*.tif|All files (*.*)|*.*|"},
        {"TIFF (*.tif)|*.tif|", "TIFF (*.tif)|*.tif|All files (*.*)|*.*|"},
        {"TIFF (*.tif)|*.tif|all Files|*.*||", "TIFF (*.tif)|*.tif|all Files|*.*||"},
        {"dir|a", "dir|aAll files (*.*)|*.*|"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(viewer::completeOpenFileFilter(c.engines, kAll), c.dialog) << c.engines;
}

// The dialog starts on its first entry: every type the engines list.
TEST(OpenFileFilter, StartsOnEveryTypeTheEnginesList)
{
    const std::string all = "Shown";
    // The combined entry holds each pattern once, ignoring case and keeping the first spelling:
    // *.a, *.A and *.b give "*.a;*.b". The catch-all *.* stays out of it, and a filter with fewer
    // than two distinct patterns gets no combined entry.
    const struct {
        const char* engines;
        const char* dialog;
    } cases[] = {
        {"MO:DCA (*.mda;*.afp)|*.mda;*.afp|TIFF (*.tif)|*.tif||",
         "Shown|*.mda;*.afp;*.tif|MO:DCA (*.mda;*.afp)|*.mda;*.afp|TIFF (*.tif)|*.tif||"},
        {"A|*.a|B|*.A;*.b|Any|*.*||", "Shown|*.a;*.b|A|*.a|B|*.A;*.b|Any|*.*||"},
        {"One (*.mda)|*.mda||", "One (*.mda)|*.mda||"},
        {"", ""},
        {"Any|*.*|All|*.*||", "Any|*.*|All|*.*||"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(viewer::withAllShownTypes(c.engines, all), c.dialog) << c.engines;
}

TEST(OpenFileFilter, TheBufferDoublesUpToWhatSixteenBitsCarryThenFails)
{
    std::vector<unsigned> sizes;
    const viewer::EngineFilter never = viewer::engineOpenFileFilter([&](char*, std::uint16_t size) {
        sizes.push_back(size);
        return false;
    });
    EXPECT_TRUE(never.failed);
    EXPECT_EQ(never.text, "");
    // Doubling 32768 would give 65536, which a 16-bit size cannot hold, so the seventh and last
    // try uses 65535.
    EXPECT_EQ(sizes, (std::vector<unsigned>{1024, 2048, 4096, 8192, 16384, 32768, 65535}));

    // A filter longer than the first buffer arrives whole from a larger one.
    const std::string big(3000, 'x');
    const viewer::EngineFilter fits = viewer::engineOpenFileFilter([&](char* buffer, std::uint16_t size) {
        // The terminating null needs a byte too, so a size equal to the length is refused. For
        // 3000 characters, 1024 and 2048 fail and 4096 succeeds.
        if (size <= big.size())
            return false;
        std::memcpy(buffer, big.c_str(), big.size() + 1);
        return true;
    });
    EXPECT_FALSE(fits.failed);
    EXPECT_EQ(fits.text, big);
}

TEST(OpenFileChoice, OneFileIsItsPathSeveralAreTheFolderAndTheirNames)
{
    plat::FileDialogResult one;
    one.paths = {"/data/scans/a.tif"};
    // Index of the file name within the path: "/data/scans/" is 12 characters long.
    one.fileOffset = 12;
    EXPECT_EQ(viewer::chosenFileList(one), "/data/scans/a.tif");
    EXPECT_EQ(viewer::chosenFolder(one), "/data/scans");

    plat::FileDialogResult three;
    three.paths = {"/data/scans/a.tif", "/data/scans/b c.tif", "/data/scans/d.ICF"};
    three.fileOffset = 12;
    const std::string list = viewer::chosenFileList(three);
    EXPECT_EQ(list, "/data/scans|a.tif|b c.tif|d.ICF");
    // Parsing the list back must restore the full paths, which ties the bar-separated form to what
    // the parser accepts.
    viewer::automation::CFileNameParser parser;
    ASSERT_TRUE(parser.Parse(list));
    ASSERT_EQ(parser.GetNumFileNames(), 3);
    for (std::int16_t i = 0; i < 3; ++i)
        EXPECT_EQ(parser.GetFileName(i), three.paths[static_cast<std::size_t>(i)]);

    EXPECT_EQ(viewer::chosenFolder(plat::FileDialogResult{}), "");
}

// A document is only an address here: the loop never looks inside it.
CViewDoc* fakeDocument(int n) { return reinterpret_cast<CViewDoc*>(static_cast<std::uintptr_t>(0x1000 * n)); }

// The callbacks capture this, so a Recorder must outlive the steps it hands out.
struct Recorder {
    std::vector<std::string> log;
    // Looking up an unlisted path inserts false, so files succeed unless a test marks them.
    std::map<std::string, bool> fails;
    bool engineError = false;
    int opened = 0;

    viewer::OpenFileSteps steps()
    {
        viewer::OpenFileSteps s;
        s.add = [this](CViewDoc* d, const std::string& p) {
            log.push_back("add " + std::to_string(reinterpret_cast<std::uintptr_t>(d) / 0x1000) + " " + p);
            return !fails[p];
        };
        s.open = [this](const std::string& p) -> CViewDoc* {
            log.push_back("open " + p);
            // A failed open uses up no number, so the first success is document 1 even after
            // failures.
            return fails[p] ? nullptr : fakeDocument(++opened);
        };
        s.engineFailed = [this] { return engineError; };
        return s;
    }
};

TEST(OpenFileList, TheFirstOpensTheRestGoIntoItAndIcfFilesAreSkipped)
{
    Recorder r;
    CViewDoc* target = viewer::openFileList({"/d/a.tif", "/d/b.Icf", "/d/c.tif", "/d/e.tif"}, nullptr, r.steps());
    EXPECT_EQ(target, fakeDocument(1));
    EXPECT_EQ(r.log, (std::vector<std::string>{"open /d/a.tif", "add 1 /d/c.tif", "add 1 /d/e.tif"}));

    // Into a given document: nothing is opened.
    Recorder into;
    EXPECT_EQ(viewer::openFileList({"/d/a.tif", "/d/b.tif"}, fakeDocument(7), into.steps()), fakeDocument(7));
    EXPECT_EQ(into.log, (std::vector<std::string>{"add 7 /d/a.tif", "add 7 /d/b.tif"}));
}

TEST(OpenFileList, AFailureEndsTheLoopOnlyWhenTheEnginesReportAnError)
{
    Recorder goesOn;
    goesOn.fails["/d/bad.tif"] = true;
    EXPECT_EQ(viewer::openFileList({"/d/bad.tif", "/d/a.tif", "/d/b.tif"}, nullptr, goesOn.steps()),
              fakeDocument(1));
    // After the failed open there is still no target, so a.tif is opened rather than added.
    EXPECT_EQ(goesOn.log, (std::vector<std::string>{"open /d/bad.tif", "open /d/a.tif", "add 1 /d/b.tif"}));

    Recorder stops;
    stops.fails["/d/bad.tif"] = true;
    stops.engineError = true;
    EXPECT_EQ(viewer::openFileList({"/d/a.tif", "/d/bad.tif", "/d/b.tif"}, nullptr, stops.steps()), fakeDocument(1));
    // The failed add ends the loop before b.tif, yet the document already opened is still
    // returned.
    EXPECT_EQ(stops.log, (std::vector<std::string>{"open /d/a.tif", "add 1 /d/bad.tif"}));
}

} // namespace
