// library/cadf/tests/crosscheck_test.cpp — files made and changed here are
// read by GDAL's DGN driver (ogrinfo) with the same elements and extents.

#include "library/cadf/tests/designfixture.h"
#include "library/cadf/vyxcadf.h"
#include "library/cadf/vyxreff.h"

#include "platform/process.h"
#include "tests/support/testing.h"
#include "tests/support/textmatch.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

using namespace cadftest;

namespace {

// Builds small 2-D and 3-D design files, sums each up from ogrinfo's report and from the library's
// own scan, and expects equal element counts and extents. One test repeats this after deleting a
// line and rewriting another, the other after attaching and detaching a reference. A missing
// ogrinfo fails the tests rather than skipping them.
struct Summary {
    long count = -1;
    double extent[4] = {0, 0, 0, 0};   // x low, y low, x high, y high
};

// What ogrinfo says of the file's one layer.
Summary ogrSummary(const std::filesystem::path& path)
{
    const auto report = path.parent_path() / (path.filename().string() + ".ogrinfo");
    // With exec, ogrinfo takes the shell's place, so the exit code is its own. Its error output
    // goes into the report too, which is printed when no count is found.
    plat::Process ogr;
    // The paths travel as arguments; the shell only sends the output to a file.
    EXPECT_EQ(ogr.start({"/bin/sh", "-c", "exec ogrinfo -ro -al -so \"$1\" > \"$2\" 2>&1", "sh", path.string(),
                         report.string()}), 0u);
    EXPECT_TRUE(ogr.wait(30000));
    EXPECT_EQ(ogr.exitCode(), 0u);
    const Bytes bytes = readFile(report);
    const std::string text(bytes.begin(), bytes.end());
    Summary s;
    if (const auto m = qantest::searchPattern(text, R"(Feature Count: (\d+))"); !m.empty())
        s.count = std::stol(m[1]);
    // The groups come in the order of extent: the first test's three lines should give -20, -9,
    // 100, 80. Without a match the extent stays all zero.
    if (const auto m = qantest::searchPattern(text, R"(Extent: \(([-\d.]+), ([-\d.]+)\) - \(([-\d.]+), ([-\d.]+)\))");
        !m.empty())
        for (std::size_t i = 0; i < 4; ++i)
            s.extent[i] = std::stod(m[i + 1]);
    EXPECT_GE(s.count, 0) << text;
    return s;
}

// The same from this system's scan: elements after the header and their ranges.
Summary ownSummary(const std::filesystem::path& path)
{
    Summary s;
    s.count = 0;
    // Reversed limits let the first element set both ends on each axis.
    std::int32_t low[2] = {INT_MAX, INT_MAX}, high[2] = {INT_MIN, INT_MIN};
    DWORD eod = 0;
    EXPECT_EQ(vyxcadf_scanDesignFile(path.c_str(), 0, [&](const std::uint8_t* e, DWORD, DWORD) {
        if (cadf::elementType(e) == cadf::kTypeDesignHeader)
            return S_OK;
        ++s.count;
        for (int axis = 0; axis < 2; ++axis) {
            low[axis] = std::min(low[axis], cadf::scanValue(e + cadf::kRange + 4 * axis));
            // The high corner begins 12 bytes after the low one, behind three 4-byte values; z is
            // not compared.
            high[axis] = std::max(high[axis], cadf::scanValue(e + cadf::kRange + 12 + 4 * axis));
        }
        return S_OK;
    }, &eod), S_OK);
    const double extent[4] = {double(low[0]), double(low[1]), double(high[0]), double(high[1])};
    std::copy(extent, extent + 4, s.extent);
    return s;
}

void expectSame(const Summary& ours, const Summary& theirs, const std::string& what)
{
    EXPECT_EQ(ours.count, theirs.count) << what;
    // Exact comparison works here because the coordinates drawn are whole numbers.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ours.extent[i], theirs.extent[i]) << what << " extent " << i;
}

} // namespace

TEST(DesignCrossCheck, GdalReadsTheSameElementsBeforeAndAfterChanges) {
    if (plat::searchPath("ogrinfo").empty())
        GTEST_FAIL() << "ogrinfo (gdal-bin) is not installed: run scripts/deps.sh";
    for (bool is3d : {false, true}) {
        const std::string name = is3d ? "gdal3.dgn" : "gdal2.dgn";
        auto path = qantest::freshFolder() / name;
        const Bytes first = line(is3d, {0, 0, 0}, {100, 50, 7});
        writeFile(path, designFile(is3d, {first, line(is3d, {-20, 5, -3}, {40, 80, 2}),
                                          line(is3d, {7, -9, 1}, {8, 9, 2})}));
        expectSame(ownSummary(path), ogrSummary(path), name);

        // The first line deleted, the last one rewritten longer (so moved to the end).
        DWORD eod = 0, next = 0;
        // The end read here is still passed to the rewrite after the deletion, so the deletion
        // must not move it.
        ASSERT_EQ(vyxcadf_ustnExtractEOF(&eod, path.c_str()), S_OK);
        // 1536 is the offset of the first element, right behind the header.
        ASSERT_EQ(vyxcadf_ustnElementDelete(path.c_str(), &next, 1536, 0), S_OK);
        VyxCadfHandle h = 0;
        ASSERT_EQ(vyxcadf_ustnOpenFile(&h, path.c_str(), VYXCADF_ACCESS_READ | VYXCADF_ACCESS_WRITE, VYXCADF_SHARE_NONE), S_OK);
        // The lines are all of one length, so the third starts one length after the second.
        DWORD at = static_cast<DWORD>(next + first.size());
        Bytes moved = line(is3d, {-300, -40, 0}, {5, 6, 0});
        moved.resize(moved.size() + 8);   // room for more than the old one had
        // The length field leaves out the first two words: 56 bytes would be stored as 26.
        cadf::putWord(moved.data() + cadf::kWordsToFollow, static_cast<std::uint16_t>(moved.size() / 2 - 2));
        ASSERT_EQ(vyxcadf_ustnRewriteElement(moved.data(), h, &at, &eod), S_OK);
        // The file was opened unshared, so it is closed before the scan and ogrinfo open it again.
        vyxcadf_closeHandle(&h);
        const Summary changed = ownSummary(path);
        EXPECT_EQ(changed.count, 2) << name;
        // -300 occurs only in the rewritten line, so it shows that the new element was read.
        EXPECT_EQ(changed.extent[0], -300) << name;
        expectSame(changed, ogrSummary(path), name + " changed");
    }
}

TEST(DesignCrossCheck, GdalReadsTheSameAfterAReferenceIsAttachedAndDetached) {
    if (plat::searchPath("ogrinfo").empty())
        GTEST_FAIL() << "ogrinfo (gdal-bin) is not installed: run scripts/deps.sh";
    for (bool is3d : {false, true}) {
        const std::string name = is3d ? "master3.dgn" : "master2.dgn";
        const auto folder = qantest::freshFolder();
        const auto path = folder / name;
        writeFile(path, designFile(is3d, {line(is3d, {0, 0, 0}, {100, 50, 7}), line(is3d, {-20, 5, -3}, {40, 80, 2})}));
        writeFile(folder / "ref.dgn", designFile(false, {line(false, {0, 0, 0}, {1, 1, 0})}));
        const Summary before = ogrSummary(path);
        expectSame(ownSummary(path), before, name);

        ASSERT_EQ(vyxcadf_reffAttach(path.c_str(), (folder / "ref.dgn").c_str()), S_OK) << name;
        // With the attachment (not a drawn element) the file reads the same too.
        expectSame(ogrSummary(path), before, name + " attached");
        ASSERT_EQ(vyxcadf_reffDetach(path.c_str(), (folder / "ref.dgn").c_str()), S_OK) << name;
        const Summary after = ogrSummary(path);
        expectSame(after, before, name + " after attach and detach");
        // The library's scan counts every element it is handed but the header, so this also shows
        // that the detached attachment is no longer handed over.
        expectSame(ownSummary(path), after, name + " own scan");
    }
}
