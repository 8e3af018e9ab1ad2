// viewer/overlays/tests/ovstamp_test.cpp — the stamp annotation: its turned
// outline, the date and time filled in from the locale setting and frozen at
// placement, its archive and class data, and its drawing.

#include "viewer/overlays/ovstamp.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovarchive.h"
#include "viewer/overlays/tests/overlay_fixture.h"
#include "viewer/overlays/tests/ovtest_support.h"

#include "platform/locale.h"
#include "platform/systemtime.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

namespace stamp_tests {

using namespace qzov;

// Drives the stamp annotation mostly through one stamp attached to a host of 1000 x 1000 pixels: a
// test sets its public fields, makes one layout, placing, storing or drawing call, then reads the
// fields back. The template text and the text shown are separate, and placeholders are filled in
// only for the second until placement overwrites the first. Layout works from the unturned text
// box and writes the four corners and the turned bounds. Placeholder replacement is also tested
// alone, as a free function.
class Stamp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ovApp().LoadResources("ENU"));
        ASSERT_EQ(stamp.Attach(&host), 1);
    }

    // Declared before the stamp so that it is destroyed after it; the stamp is attached to this
    // host for its whole life.
    ovtest::Host host{1000, 1000};
    CqzOvObjStamp stamp;
};

TEST_F(Stamp, TheOutlineTurnsCounterClockwiseAndTheBoundsFollowIt)
{
    // The turn is about the box's first corner, (100, 300), and y grows downwards, so at 90
    // degrees the 256-wide top side runs up the image. 90 / 57.3 is a little under a right angle:
    // 256 times its sine truncates to 255, giving 300 - 255 = 45, and 96 becomes 95, giving 195.
    struct Case {
        std::uint16_t angle;
        OvPoint corners[4];
        OvRect bounds;
    } cases[] = {
        {0, {{100, 300}, {356, 300}, {356, 396}, {100, 396}}, {100, 300, 356, 396}},
        // 57.3 degrees a radian and truncation: each turned side one unit short.
        {90, {{100, 300}, {100, 45}, {195, 45}, {195, 300}}, {100, 45, 195, 300}},
    };
    for (const Case& c : cases) {
        stamp.headAngle = c.angle;
        stamp.textRect = {100, 300, 356, 396};
        // Reset on each round, because the layout call replaces this rectangle with the turned
        // bounds.
        stamp.objectRect = stamp.textRect;
        stamp.GetUpdateRect(nullptr);   // no device context: the text box stays as it is
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(stamp.corners[static_cast<std::size_t>(i)], c.corners[i]) << c.angle << " corner " << i + 1;
        EXPECT_EQ(stamp.objectRect, c.bounds) << c.angle;
    }
}

TEST_F(Stamp, PlacingSizesTheBoxFromTheFontAndFreezesTheDate)
{
    stamp.font->height = -96;
    stamp.font->width = 0;
    stamp.SetText("ABCD");
    // An empty rectangle marks the point of placement. With no device context the box is worked
    // out from the font: 4 * 96 * 2 / 3 = 256 wide and 96 high, so it ends at (356, 146).
    stamp.display.working = {100, 50, 100, 50};
    ASSERT_EQ(stamp.TrackCreate(0, 0, nullptr), 1);
    EXPECT_EQ(stamp.objectRect, (OvRect{100, 50, 356, 146})) << "four characters of 96 * 2 / 3";

    CqzOvObjStamp dated;
    ASSERT_EQ(dated.Attach(&host), 1);
    dated.SetText("PAID %date%");
    ASSERT_EQ(dated.TrackCreate(0, 0, nullptr), 1);
    // Equal only if placing wrote the expanded text over the template; a stamp opened on a later
    // day then still shows the day it was placed.
    EXPECT_EQ(*dated.GetText(), dated.GetDisplayText());
    EXPECT_EQ(dated.GetText()->find("%date%"), std::string::npos) << "the template keeps the day it was placed";
}

TEST_F(Stamp, PlaceholdersTakeTheLocaleSettingsPicturesInAnyCase)
{
    qantest::ScopedEnvironment date("QAN_SHORT_DATE_FORMAT", "yyyy-MM-dd");
    qantest::ScopedEnvironment time("QAN_TIME_FORMAT", "HH:mm:ss");
    std::string today;
    ASSERT_TRUE(plat::formatDate(today, plat::currentLocalTime(), "yyyy-MM-dd"));
    stamp.SetText("OK %date%, %DATE% at %Time%");
    // Before placement the template stays as typed, placeholders included.
    EXPECT_EQ(*stamp.GetText(), "OK %date%, %DATE% at %Time%");
    // The whole string must match, so seconds left behind the minutes would fail the test.
    EXPECT_TRUE(std::regex_match(stamp.GetDisplayText(), std::regex("OK " + today + ", " + today + R"( at \d\d:\d\d)")))
        << stamp.GetDisplayText() << " (the time without its seconds)";
}

TEST(StampText, ReplacementEndsWhateverThePlaceholders)
{
    // The placeholder matches in any case, as "&d" does for "&D", and an empty one matches
    // nothing. Replaced text must not be searched again: in the third row the date itself contains
    // "1", so a scan restarting from the front would never end.
    struct Case {
        const char* text;
        const char* datePlaceholder;
        const char* date;
        const char* timePlaceholder;
        const char* time;
        const char* expected;
    } cases[] = {
        {"A &d B &D", "&D", "1/2", "&T", "9:05", "A 1/2 B 1/2"},
        {"X %DATE% %TIME%", "", "1/2", "", "9:05", "X %DATE% %TIME%"},   // none in the library: left as typed
        {"1 and 1", "1", "1/1/2027", "", "", "1/1/2027 and 1/1/2027"},   // the date holds the placeholder
        {"at %TIME%", "%DATE%", "1/2", "%TIME%", "9:05 %TIME%", "at 9:05 %TIME%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expandOvStampText(c.text, c.datePlaceholder, c.date, c.timePlaceholder, c.time), c.expected) << c.text;
}

TEST_F(Stamp, TheArchiveKeepsTemplateBoxFontAndUserDataAndCutsALongFace)
{
    ovtest::VersionGuard version(kOvVersion20022);
    stamp.SetText("PAID");
    // On the 1000 x 1000 host these sides are stored as 10000, 20000, 30000 and 26000. Read on a
    // 2000 x 500 host, 10000 becomes 200 across and 20000 becomes 100 down.
    stamp.textRect = {100, 200, 300, 260};
    stamp.font->height = -40;
    stamp.font->weight = 700;
    std::memset(stamp.font->faceName, 'F', sizeof stamp.font->faceName);   // 32 characters, no terminator
    const plat::BYTE data[] = {1, 2, 3, 250};
    ASSERT_EQ(stamp.SetUserData(data, sizeof data), 1);
    OvArchive out;
    stamp.Serialize(out);

    ovtest::Host other(2000, 500);
    CqzOvObjStamp back;
    // Attached before reading, since the stored sides are scaled by this host's image size.
    ASSERT_EQ(back.Attach(&other), 1);
    OvArchive in(out.bytes());
    back.Serialize(in);
    EXPECT_EQ(*back.GetText(), "PAID");
    EXPECT_EQ(back.textRect, (OvRect{200, 100, 600, 130})) << "kept per 100000 of the image's sides";
    EXPECT_EQ(back.font->height, -40);
    EXPECT_EQ(back.font->weight, 700);
    EXPECT_EQ(std::string(back.font->faceName), std::string(31, 'F'));
    ASSERT_EQ(back.GetUserDataSize(), sizeof data);
    plat::BYTE got[4] = {};
    ASSERT_EQ(back.GetUserData(got, sizeof got), 1);
    EXPECT_EQ(std::memcmp(got, data, sizeof data), 0);
}

TEST_F(Stamp, ClassDataRoundTripsAndAShortRecordIsRefused)
{
    stamp.SetText("VOID");
    stamp.textRect = {1, 2, 3, 4};
    stamp.corners = {OvPoint{1, 2}, OvPoint{3, 2}, OvPoint{3, 4}, OvPoint{1, 4}};
    std::strcpy(stamp.font->faceName, "Arial");
    stamp.font->height = 96;
    // The fixed part is 112 bytes and the text adds its four characters, with no terminator
    // counted.
    ASSERT_EQ(stamp.GetClassDataSize(), 112 + 4);
    std::vector<plat::BYTE> bytes(static_cast<std::size_t>(stamp.GetClassDataSize()));
    stamp.WriteClassData(bytes.data());

    // Needs no host: class data carries the coordinates unscaled, unlike the archive.
    CqzOvObjStamp back;
    ASSERT_EQ(back.ReadClassData(bytes.data(), bytes.size()), 1);
    EXPECT_EQ(*back.GetText(), "VOID");
    EXPECT_EQ(back.textRect, stamp.textRect);
    EXPECT_EQ(back.corners, stamp.corners);
    EXPECT_EQ(*back.font, *stamp.font);
    EXPECT_EQ(back.classCodePage, 65001);
    CqzOvObjStamp shortOne;
    // One byte less leaves three of the text's four bytes; the 50 below ends inside the fixed
    // part.
    EXPECT_EQ(shortOne.ReadClassData(bytes.data(), bytes.size() - 1), 0);
    EXPECT_EQ(shortOne.ReadClassData(bytes.data(), 50), 0);
}

TEST_F(Stamp, AttributesGiveTheDrawnTextAndRefuseAnEmptyOne)
{
    stamp.SetText("OK");
    QzOvAttributes r{};
    ASSERT_EQ(stamp.GetAttributes(&r), 1);
    EXPECT_EQ(r.typeCode, kOvStamp);
    EXPECT_EQ(r.stampTextLength, 2) << "the length it needs, with no buffer given";
    // Room for the two characters reported and the terminator, which the length leaves out.
    char buffer[3] = {};
    r.stampText = plat::Slot<char>::adopt(buffer);
    ASSERT_EQ(stamp.GetAttributes(&r), 1);
    EXPECT_STREQ(buffer, "OK");

    r.stampTextLength = 0;
    EXPECT_EQ(stamp.SetAttributes(&r), 0);
    EXPECT_EQ(*stamp.GetText(), "OK");
    r.stampTextLength = 2;
    // Only the first character changes, so the buffer now reads "NK".
    buffer[0] = 'N';
    EXPECT_EQ(stamp.SetAttributes(&r), 1);
    EXPECT_EQ(stamp.GetDisplayText(), "NK");
    r.stampText.release();
    EXPECT_EQ(stamp.GetOptions() & kOptionMoveResize, kOptionMoveResize);
    stamp.SetOptions(kOptionMoveResize);
    EXPECT_EQ(stamp.resizable, 0) << "a stamp is moved, never sized";
}

// Pixels of the line colour along the frame's top edge and inside the text.
TEST_F(Stamp, TheFrameIsDrawnOnlyWithALineWidthAndTheTextAlways)
{
    ovtest::View view;
    ovtest::Page page(400, 200);
    for (std::uint16_t width : {std::uint16_t(0), std::uint16_t(2)}) {
        page.dc().fillRect(plat::gdi::RECT{0, 0, 400, 200}, plat::gdi::WHITE_BRUSH);
        stamp.SetDisplayInfo(ovtest::viewOf(view, &page, 400, 200));
        stamp.lineWidth = width;
        stamp.transparent = 1;
        stamp.lineColor = 0x0000FF;
        stamp.font->height = -40;
        std::strcpy(stamp.font->faceName, "DejaVu Sans");
        stamp.SetText("OK");
        // An empty box at the stamp's corner; drawing measures the text and widens it.
        stamp.objectRect = stamp.textRect = {20, 30, 20, 30};
        stamp.Draw();
        EXPECT_GT(stamp.textRect.width(), 40) << "measured";
        int frame = 0, inside = 0;
        // Starts and stops two pixels in, so that the frame's upright sides are not counted as its
        // top edge.
        for (int x = stamp.textRect.left + 2; x < stamp.textRect.right - 2; ++x)
            frame += page.dc().pixel(x, 30) == 0x0000FF;
        for (int y = 32; y < stamp.textRect.bottom - 2; ++y)
            for (int x = stamp.textRect.left + 2; x < stamp.textRect.right - 2; ++x)
                inside += page.dc().pixel(x, y) == 0x0000FF;
        EXPECT_EQ(frame > 0, width > 0) << width;
        EXPECT_GT(inside, 20) << width;
    }

    // Turned by 90 degrees the text and its frame stand upright inside the turned bounds.
    page.dc().fillRect(plat::gdi::RECT{0, 0, 400, 200}, plat::gdi::WHITE_BRUSH);
    // Text, font and the line width of 2 carry over from the last round. The box starts low on the
    // page because the turned text runs upwards from y = 180.
    stamp.headAngle = 90;
    stamp.textRect = {60, 180, 60, 180};
    stamp.objectRect = {60, 180, 60, 180};
    stamp.Draw();
    const OvRect bounds = stamp.objectRect;
    EXPECT_GT(bounds.height(), bounds.width()) << "upright";
    int in = 0, out = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x) {
            if (page.dc().pixel(x, y) != 0x0000FF)
                continue;
            // Two pixels of slack on each side leave room for the width of the frame's line.
            const bool within = x >= bounds.left - 2 && x <= bounds.right + 2 && y >= bounds.top - 2 && y <= bounds.bottom + 2;
            (within ? in : out)++;
        }
    EXPECT_GT(in, 40);
    EXPECT_EQ(out, 0);
}

} // namespace stamp_tests
