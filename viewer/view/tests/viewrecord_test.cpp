// viewer/view/tests/viewrecord_test.cpp — what the page view hands the
// engine and reads from the profile, without a page: the display record's
// bytes, the source clipped to the page, the start-up zoom and fit, and the
// turning of a changed annotation area.

#include "viewer/view/viewview.h"

#include "viewer/document/dochost.h"

#include "platform/profile.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace viewer;
using plat::gdi::RECT;

std::uint32_t wordAt(const QzShowRecord& r, std::size_t offset)
{
    std::uint8_t bytes[sizeof r];
    std::memcpy(bytes, &r, sizeof r);
    return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
           std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

TEST(ViewRecord, TheDisplayRecordIsSeventeenLittleEndianWords)
{
    const QzShowRecord r = makeShowRecord(0x11223344, 0x55, RECT{1, 2, 3, 4}, RECT{5, 6, 7, 8}, 270, kFitPageWidth,
                                          1500, true, true, false);
    ASSERT_EQ(sizeof r, 68u);
    const std::uint32_t expected[17] = {0x11223344, 0x55, 1, 2, 3, 4, 5, 6, 7, 8, 270, 3, 1500, 1, 1, 0, 0};
    for (std::size_t i = 0; i < 17; ++i)
        EXPECT_EQ(wordAt(r, i * 4), expected[i]) << "word " << i;
}

TEST(ViewRecord, TheSourceIsClippedToThePageKeepingItsWidth)
{
    struct Case {
        RECT in, out;
    } cases[] = {
        {{30, 0, 1130, 50}, {0, 0, 1000, 50}},      // 130 past the edge, left 30: left stops at 0
        {{300, 0, 1100, 50}, {200, 0, 1000, 50}},   // moved left whole
        {{0, 10, 500, 2100}, {0, 0, 500, 2000}},    // 100 past the foot, top 10
        {{0, 0, 1000, 2000}, {0, 0, 1000, 2000}},   // inside: as it was
    };
    for (const Case& c : cases) {
        RECT r = c.in;
        clipSourceToPage(r, 1000, 2000);
        EXPECT_EQ(std::memcmp(&r, &c.out, sizeof r), 0)
            << c.in.left << "," << c.in.top << " -> " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST(ViewRecord, InitialZoomAndFitComeFromTheProfile)
{
    documentHost().profile = (qantest::freshFolder() / "view.ini").string();
    const char* ini = documentHost().profile.c_str();
    struct Case {
        const char* zoom;   // null: no key
        const char* fit;    // null: no key
        std::uint32_t scale;
        std::uint16_t mode;
    } cases[] = {
        {nullptr, nullptr, 1000, kFitPageWithin},
        {"2", "page_width", 1000, kFitPageWidth},   // 20 lies below 30; any case
        {"150", "somewhere", 1500, kFitNone},       // an unknown word: the zoom as it is
        {"1601", "WINDOW_LENGTH", 1000, kFitWindowLength},
        {"1600", "Page_Length", 16000, kFitPageLength},
        {"3", "WINDOW_WIDTH", 30, kFitWindowWidth},
    };
    for (const Case& c : cases) {
        plat::profileWriteString("View Options", nullptr, nullptr, ini);
        if (c.zoom)
            plat::profileWriteString("View Options", "Initial Zoom", c.zoom, ini);
        if (c.fit)
            plat::profileWriteString("View Options", "Initial Fit", c.fit, ini);
        const InitialView v = readInitialView();
        EXPECT_EQ(v.scale, c.scale) << (c.zoom ? c.zoom : "-");
        EXPECT_EQ(v.fit, c.mode) << (c.fit ? c.fit : "-");
    }
    // A missing fit is written as the one used.
    plat::profileWriteString("View Options", nullptr, nullptr, ini);
    readInitialView();
    char value[32] = {};
    plat::profileGetString("View Options", "Initial Fit", "", value, sizeof value, ini);
    EXPECT_STREQ(value, "PAGE_WITHIN");
    documentHost().profile = "lumoview.ini";
}

TEST(ViewRecord, AChangedAreaTurnsWithThePage)
{
    struct Case {
        std::uint16_t rotation;
        RECT out;
        bool turned;
    } cases[] = {
        {0, {100, 200, 140, 210}, true},
        {90, {100, 160, 110, 200}, true},
        {180, {60, 190, 100, 200}, true},
        {270, {90, 200, 100, 240}, true},
        {45, {100, 200, 140, 210}, false},
    };
    for (const Case& c : cases) {
        RECT r{100, 200, 140, 210};   // 40 x 10 at (100, 200)
        EXPECT_EQ(rotateRepaintRect(r, c.rotation), c.turned) << c.rotation;
        EXPECT_EQ(std::memcmp(&r, &c.out, sizeof r), 0)
            << c.rotation << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

} // namespace
