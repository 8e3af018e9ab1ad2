// viewer/overlays/tests/ovconvert_test.cpp — values against the overlay
// file's: units, colour index, fonts, presentation text, and the exchange of
// an attribute record.

#include "viewer/overlays/ovbase.h"
#include "viewer/overlays/ovconvert.h"
#include "viewer/overlays/ovsfields.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qzov;
using Bytes = std::vector<std::uint8_t>;

// Checks conversions between annotation values in memory and their forms in the overlay file:
// lengths, colours, fonts and note text. Tables of single values go through the conversion
// functions, and the tests for units, highlights and notes also pass a whole QzOvAttributes record
// through exchangeAttributes. Its third argument sets the direction: false fills the file object
// from the record, true fills the record from the object. Several conversions lose detail, so the
// value read back is often not the one written, and the tables state both.
TEST(OverlayConversion, PixelsAndUnitsAtTheImageResolution)
{
    // A unit is 1/1440 inch: 100 pixels at 200 dpi give 100 x 1440 / 200 = 720. A resolution of 0
    // counts as 200. Pixels are limited to the 16-bit range before scaling, so 40000 is converted
    // as 32767.
    struct Case {
        std::int32_t pixels, dpi, units;
    } cases[] = {{100, 200, 720}, {50, 200, 360}, {200, 200, 1440}, {100, 0, 720},
                 {300, 300, 1440}, {40000, 200, 32767 * 1440 / 200}, {-40000, 200, -32768 * 1440 / 200}};
    for (const Case& c : cases)
        EXPECT_EQ(conv::pixelsToUnits(c.pixels, c.dpi), c.units) << c.pixels << " at " << c.dpi;
    EXPECT_EQ(conv::unitsToPixels(720, 200), 100);
    EXPECT_EQ(conv::unitsToPixels(1440, 0), 200);
    EXPECT_EQ(conv::unitsToPixels(10000000, 200), 32767) << "clamped, not wrapped";

    COvSFBase object;
    object.formatCode = 1;
    QzOvAttributes r{};
    r.typeCode = kOvRectangle;
    // The corners are given in reverse. Put in order they are 100,50 to 300,150, so the left edge
    // becomes 720 units and the width of 200 pixels becomes 1440.
    r.objectRect = {300, 150, 100, 50};   // normalised on the way
    ASSERT_EQ(conv::exchangeAttributes(object, r, false, 200, 200), 1);
    EXPECT_EQ(object.areaX, 720);
    EXPECT_EQ(object.areaY, 360);
    EXPECT_EQ(object.areaWidth, 1440);
    EXPECT_EQ(object.areaHeight, 720);
    QzOvAttributes back{};
    // The caller names the kind before reading; the exchange goes by this code, as the refusal of
    // the hyperlink area on the same object shows.
    back.typeCode = kOvRectangle;
    ASSERT_EQ(conv::exchangeAttributes(object, back, true, 200, 200), 1);
    EXPECT_EQ(back.objectRect, (OvRect{100, 50, 300, 150}));

    // Another format code, an empty note and the hyperlink area are refused,
    // and the caller's record stays as it was.
    QzOvAttributes untouched{};
    untouched.typeCode = kOvHyperlink;
    untouched.objectRect = {1, 1, 90, 90};
    EXPECT_EQ(conv::exchangeAttributes(object, untouched, true, 200, 200), 0);
    EXPECT_EQ(untouched.objectRect, (OvRect{1, 1, 90, 90}));
    QzOvAttributes note{};
    note.typeCode = kOvNote;
    // Left and right are both 5, so the note has no width and counts as empty although it is 45
    // pixels high.
    note.objectRect = {5, 5, 5, 50};
    EXPECT_EQ(conv::exchangeAttributes(object, note, false, 200, 200), 0);
    object.formatCode = 0xFF;
    EXPECT_EQ(conv::exchangeAttributes(object, r, false, 200, 200), 0);
}

TEST(OverlayConversion, HighlightColoursGoThroughTheColourIndex)
{
    // The last column is what the index turns back into. White shares index 6 with yellow and so
    // returns as yellow. Mixed colours show the cut in each byte: 0x80 counts as full and 0x7F as
    // none, so 0x80FF80 is taken as white and 0x7F7F7F as black.
    struct Case {
        COLORREF colour;
        std::uint8_t index;
        COLORREF back;
    } cases[] = {{0xFFFFFF, 6, 0x00FFFF}, {0x000000, 8, 0x000000}, {0x0000FF, 2, 0x0000FF},
                 {0x00FF00, 4, 0x00FF00}, {0xFF0000, 1, 0xFF0000}, {0x80FF80, 6, 0x00FFFF},
                 {0xFF00FF, 3, 0xFF00FF}, {0xFFFF00, 5, 0xFFFF00}, {0x7F7F7F, 8, 0x000000}};
    for (const Case& c : cases) {
        EXPECT_EQ(conv::colourIndex(c.colour), c.index) << std::hex << c.colour;
        EXPECT_EQ(conv::colourOfIndex(c.index), c.back) << std::hex << c.colour;
    }

    // The drawing orders of a white highlight, and the exact form a reader takes.
    COvSFBase object;
    object.formatCode = 1;
    QzOvAttributes r{};
    r.typeCode = kOvHighlight;
    // At 200 dpi this box measures 1440 by 720 units.
    r.objectRect = {0, 0, 200, 100};
    r.fillColor = 0xFFFFFF;
    ASSERT_EQ(conv::exchangeAttributes(object, r, false, 200, 200), 1);
    const Bytes expected = {0x18, 0x08, 0x28, 0x10, 0x0A, 0x06, 0x68, 0x80, 0xC1, 0x14, 0, 0, 0, 0, 0x05, 0xA0,
                            0, 0, 0x05, 0xA0, 0x02, 0xD0, 0, 0, 0x02, 0xD0, 0, 0, 0, 0, 0x60, 0x00};
    EXPECT_EQ(object.data, expected);
    QzOvAttributes back{};
    back.typeCode = kOvHighlight;
    // A width other than 0 is put in first, so the 0 expected after the load must have been
    // written by it.
    back.lineWidth = 9;
    ASSERT_EQ(conv::exchangeAttributes(object, back, true, 200, 200), 1);
    EXPECT_EQ(back.fillColor, 0x00FFFFu);
    EXPECT_EQ(back.lineWidth, 0);
    EXPECT_EQ(back.objectRect, (OvRect{0, 0, 200, 100})) << "a highlight loads with its rectangle";
    // One changed byte, with the length left alone, is enough for the reader to refuse the orders.
    object.data[27] = 1;
    EXPECT_EQ(conv::exchangeAttributes(object, back, true, 200, 200), 0);
}

TEST(OverlayConversion, FontsAgainstIdentifiersAndSizeCodes)
{
    auto font = [](const char* face, std::int32_t weight, bool italic, std::uint8_t pitch, std::int32_t height) {
        OvLogFont f;
        std::strcpy(f.faceName, face);
        f.weight = weight;
        f.italic = italic;
        f.pitchAndFamily = pitch;
        f.height = height;
        return f;
    };
    // The face is matched without regard to case, as "arial" shows. The size code does not follow
    // from height alone: 16 gives 80 for Arial at pitch 2 but 144 for Courier New at pitch 1. Code
    // page 932 changes the identifier of the same Arial font from 2307 to 53559 and leaves its
    // size code at 80.
    struct Case {
        OvLogFont font;
        std::uint32_t codePage;
        std::uint16_t id, size;
    } cases[] = {{font("Arial", 700, true, 2, -16), 65001, 2307, 80},
                 {font("arial", 400, false, 2, 10), 65001, 2304, 0},
                 {font("Times New Roman", 700, false, 2, 40), 65001, 2309, 240},
                 {font("Courier New", 700, true, 1, 16), 65001, 428, 144},
                 {font("Courier New", 500, false, 1, 3), 65001, 416, 84},
                 {font("Arial", 700, true, 2, -16), 932, 53559, 80}};
    for (const Case& c : cases) {
        EXPECT_EQ(conv::fontIdentifier(c.font, c.codePage), c.id) << c.font.faceName << " " << c.font.weight;
        EXPECT_EQ(conv::fontSizeCode(c.font), c.size) << c.font.faceName << " " << c.font.height;
    }
    const OvLogFont arial = conv::fontOfIdentifier(2307, 80, 65001);
    EXPECT_STREQ(arial.faceName, "Arial");
    EXPECT_EQ(arial.weight, 700);
    EXPECT_EQ(arial.italic, 1);
    EXPECT_EQ(arial.height, -16);
    EXPECT_EQ(arial.escapement, 3600);
    // The identifier stored under code page 932 does not lead back to Arial: the face comes back
    // as SYSTEM, with character set 128.
    const OvLogFont system = conv::fontOfIdentifier(53559, 80, 932);
    EXPECT_STREQ(system.faceName, "SYSTEM");
    EXPECT_EQ(system.charSet, 128);
    // Size code 0 was given for a height of 10 above, yet it reads back as -11, so a font can
    // change size over a save and load.
    EXPECT_EQ(conv::fontOfIdentifier(2304, 0, 65001).height, -11);
    EXPECT_EQ(conv::fontOfIdentifier(428, 144, 1252).height, -16);
    // An identifier that matches no font still yields a usable face, Arial.
    EXPECT_STREQ(conv::fontOfIdentifier(9, 0, 1252).faceName, "Arial");
}

TEST(OverlayConversion, PresentationTextOfANote)
{
    const Bytes record = sf::presentationTextRecord({"ABC", "DE"}, 80, false, 1440, 720);
    ASSERT_EQ(record.size(), 84u);
    // The record opens with its own length, high byte first, and that length counts the two bytes
    // that hold it.
    EXPECT_EQ(sf::getBe16(record.data()), 84);
    const Bytes text = {0x2B, 0xD3, 0x05, 0xDA, 'A', 'B', 'C', 0x2B, 0xD3, 0x02, 0xD8, 0x2B, 0xD3, 0x04, 0xDA, 'D', 'E'};
    EXPECT_EQ(Bytes(record.begin() + 29, record.begin() + 46), text);
    // Baseline increment (80 x 3.57 = 285, x 0.65 = 185) and its move ((185 + 128) x 0.8 = 250).
    EXPECT_EQ(sf::getBe16(record.data() + 15), 185);
    EXPECT_EQ(sf::getBe16(record.data() + 23), 250);
    // The frame takes 80 units from both sides: 1440 - 2 x 80 = 1280 across and 720 - 2 x 80 = 560
    // down.
    EXPECT_EQ(sf::getBe16(record.data() + 46 + 12), 1280) << "frame 80 units inside the area";
    EXPECT_EQ(sf::getBe16(record.data() + 46 + 16), 560);

    // Empty lines at the end are lost, while those at the start or in the middle survive because a
    // later line needs its place. A line of 600 characters must come back as one line.
    struct Case {
        std::vector<std::string> lines, back;
    } cases[] = {{{"ABC", "DE"}, {"ABC", "DE"}},
                 {{""}, {}},
                 {{"X", ""}, {"X"}},
                 {{"", "X"}, {"", "X"}},
                 {{"X", "", "Y"}, {"X", "", "Y"}},
                 {{std::string(600, 'q')}, {std::string(600, 'q')}}};
    for (const Case& c : cases) {
        const Bytes r = sf::presentationTextRecord(c.lines, 80, true, 1440, 720);
        // The old entry must be gone afterwards, even in the case that reads back no lines at all.
        std::vector<std::string> lines{"stale"};
        ASSERT_TRUE(sf::presentationTextLines(r.data(), r.size(), lines)) << c.lines.size();
        EXPECT_EQ(lines, c.back) << c.lines.size();
    }
    // The length field has 16 bits, so 65535 is the most it can state. The writer returns an empty
    // record rather than a cut one.
    EXPECT_TRUE(sf::presentationTextRecord({std::string(70000, 'x')}, 80, false, 1440, 720).empty())
        << "a record over 64 KB is refused";
}

TEST(OverlayConversion, NoteTextGoesThroughTheCodePageLibrary)
{
    conv::NoteCodePages pages;
    ASSERT_TRUE(pages.loaded()) << "the code page library sits beside the overlay library";
    EXPECT_EQ(pages.storeCodePage(), 850);
    // The accented letter takes two bytes in UTF-8 and one, 0x82, in code page 850.
    EXPECT_EQ(pages.toStore("caf\xC3\xA9"), "caf\x82");
    EXPECT_EQ(pages.fromStore("caf\x82", 850), "caf\xC3\xA9");
    // A character the store code page lacks keeps its bytes.
    EXPECT_EQ(pages.toStore("\xE2\x82\xAC"), "\xE2\x82\xAC");
    // A long line is converted whole.
    const std::string longLine(300, '\x82');
    // Each of the 300 stored bytes grows to two in UTF-8, hence 600.
    EXPECT_EQ(pages.fromStore(longLine, 850).size(), 600u);

    // The note exchange: written in the store code page, read back in UTF-8.
    COvSFBase object;
    object.formatCode = 1;
    char row[16] = "\xC3\xA9t\xC3\xA9";
    plat::Slot<char> rowSlot = plat::Slot<char>::adopt(row);
    // The rows array holds slot ids, not pointers. The slots refer to these local arrays, so they
    // are released before the function ends.
    std::uint32_t rowIds[1] = {rowSlot.id()};
    std::int32_t rects[4] = {};
    auto rows = plat::Slot<std::uint32_t>::adopt(rowIds);
    auto rowRects = plat::Slot<std::int32_t>::adopt(rects);
    QzOvAttributes r{};
    r.typeCode = kOvNote;
    r.objectRect = {0, 0, 200, 100};
    r.rows = rows;
    r.rowRects = rowRects;
    r.rowCount = 1;
    r.longestRow = 15;
    std::strcpy(r.font.faceName, "Arial");
    r.font.weight = 700;
    r.font.italic = 1;
    r.font.pitchAndFamily = 2;
    r.font.height = -16;
    ASSERT_EQ(conv::exchangeAttributes(object, r, false, 200, 200), 1);
    EXPECT_EQ(object.textLines, std::vector<std::string>{"\x82t\x82"});
    EXPECT_EQ(object.textCodePage, 850);
    EXPECT_EQ(object.fontId, 2307);
    EXPECT_EQ(object.sizeCode, 80);

    // Reading a note takes two calls. With no rows given, the first reports the sizes: one row,
    // and 6 for the longest, which is the five UTF-8 bytes plus one. The caller then supplies the
    // rows and calls again for the text.
    QzOvAttributes first{};
    first.typeCode = kOvNote;
    ASSERT_EQ(conv::exchangeAttributes(object, first, true, 200, 200), 1);
    EXPECT_EQ(first.rowCount, 1);
    EXPECT_EQ(first.longestRow, 6);
    // The buffer still holds the text that was written, so it is cleared to prove that the second
    // call fills it.
    std::memset(row, 0, sizeof row);
    first.rows = rows;
    first.rowRects = rowRects;
    ASSERT_EQ(conv::exchangeAttributes(object, first, true, 200, 200), 1);
    EXPECT_STREQ(row, "\xC3\xA9t\xC3\xA9");
    EXPECT_STREQ(first.font.faceName, "Arial");
    EXPECT_EQ(first.objectRect, (OvRect{0, 0, 200, 100})) << "a note loads with its rectangle";
    // The third number of the row's rectangle is its right edge, here the note's full width of 200
    // pixels.
    EXPECT_EQ(rects[2], 200);
    rows.release();
    rowRects.release();
    rowSlot.release();
}
