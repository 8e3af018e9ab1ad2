// services/engines/snapshot/tests/pscrn_test.cpp — the snapshot renderer's
// rules, and QanPScrn drawing real PDF and PNG files into DIBs and TIFFs
// that other readers (Pillow, tiffinfo) take.

#include "services/engines/snapshot/pscrnrules.h"

#include "platform/module.h"
#include "platform/profile.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Writes the pairs one key at a time into the PScrnCmd section and hands back the path. The name
// is the same for every call with one folder, so a returned path describes its command only until
// the next call there.
fs::path commandFile(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& values)
{
    const fs::path file = folder / "pscrncmd.ini";
    // Each write sets a single key, so without this a Format or Section from an earlier case would
    // still be in the file when the next case is read.
    fs::remove(file);
    for (const auto& [key, value] : values)
        plat::profileWriteString("PScrnCmd", key.c_str(), value.c_str(), file.c_str());
    return file;
}

// Starts the program that lies in this module's own folder, through the shell. The quotes let the
// paths hold spaces, but neither path may hold a single quote. std::system gives a wait status
// rather than the bare exit code, so callers only compare the result with 0.
int render(const fs::path& command)
{
    const fs::path program = fs::path(plat::moduleFolder()) / "QanPScrn";
    return std::system(("'" + program.string() + "' '" + command.string() + "'").c_str());
}

// Reads four bytes, lowest first: 2C 01 00 00 gives 0x12C, or 300. The caller makes sure that at +
// 3 lies inside the string.
std::uint32_t le32(const std::string& bytes, std::size_t at)
{
    // Each byte goes through uint8_t first: where char is signed, a byte of 0x80 or more would
    // otherwise widen with its upper bits set and spoil the bytes joined to it.
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

} // namespace

// Checks readCommand against small command files: first how values are rounded, defaulted and
// packed, then which commands are refused, and last how the command line's path is tidied.
TEST(SnapshotCommand, ValuesAndDefaults)
{
    const fs::path folder = qantest::freshFolder();
    // The grid is the whole part of the square root of NumSections: 10 gives 3, 16 gives 4, and no
    // value gives 1. Depths 1 and 8 are kept, while 2, 16 and 24 come back as 4. Sizes of zero or
    // below fall back to 300 x 200. A colour has red in its lowest byte, a missing part counts as
    // 0 and each part keeps its low eight bits, so 257,0,511 becomes 1 + 65536 * 255.
    struct Case {
        std::vector<std::pair<std::string, std::string>> values;
        int grid, width, height, depth;
        std::uint32_t background;
    } cases[] = {
        {{{"NumSections", "10"}, {"ColorDepth", "2"}}, 3, 300, 200, 4, 0},
        {{{"NumSections", "1"}, {"ColorDepth", "16"}, {"Width", "0"}, {"Height", "-5"}}, 1, 300, 200, 4, 0},
        {{{"NumSections", "16"}, {"ColorDepth", "24"}, {"Width", "64"}, {"Height", "64"}}, 4, 64, 64, 4, 0},
        {{{"NumSections", "4"}, {"ColorDepth", "8"}, {"BackgroundColor", "255,255,255"}}, 2, 300, 200, 8, 0xFFFFFF},
        {{{"ColorDepth", "1"}, {"BackgroundColor", "1,2"}}, 1, 300, 200, 1, 1 + 2 * 256},
        {{{"BackgroundColor", "257,0,511"}}, 1, 300, 200, 4, 1 + 65536u * 255},
    };
    for (const Case& c : cases) {
        auto values = c.values;
        // The blanks around the path are there to be trimmed; sourceFile is expected without them.
        values.push_back({"SourceFile", "  /a/b.pdf "});
        values.push_back({"OutputFile", "/a/b.dib"});
        const std::optional<pscrn::Command> got = pscrn::readCommand(commandFile(folder, values).string());
        // ASSERT rather than EXPECT, since the lines below dereference the optional. The case's
        // first value is printed to tell the rows apart.
        ASSERT_TRUE(got) << c.values[0].second;
        EXPECT_EQ(got->sourceFile, "/a/b.pdf");
        EXPECT_EQ(got->gridSize, c.grid) << c.values[0].second;
        EXPECT_EQ(got->width, c.width);
        EXPECT_EQ(got->height, c.height);
        EXPECT_EQ(got->colorDepth, c.depth) << c.values[0].second;
        EXPECT_EQ(got->backgroundColor, c.background);
        EXPECT_EQ(got->section, 1);
    }
    // Each row breaks one rule and keeps the rest valid, so a refusal can only come from the rule
    // named in it. An output of blanks alone counts as none.
    struct Refused {
        const char* what;
        std::vector<std::pair<std::string, std::string>> values;
    } refused[] = {
        {"no source", {{"OutputFile", "/o"}}},
        {"blank output", {{"SourceFile", "/s"}, {"OutputFile", "   "}}},
        {"format 2", {{"SourceFile", "/s"}, {"OutputFile", "/o"}, {"Format", "2"}}},
        {"sub-format 4", {{"SourceFile", "/s"}, {"OutputFile", "/o"}, {"Format", "1"}, {"SubFormat", "4"}}},
    };
    for (const Refused& r : refused)
        EXPECT_FALSE(pscrn::readCommand(commandFile(folder, r.values).string())) << r.what;
    // A sub-format is read only for TIFF output.
    EXPECT_TRUE(pscrn::readCommand(
        commandFile(folder, {{"SourceFile", "/s"}, {"OutputFile", "/o"}, {"SubFormat", "9"}}).string()));

    // Quotes are dropped wherever they stand, inside the path as well as around it, and a longer
    // path is cut to 255 characters.
    EXPECT_EQ(pscrn::commandFilePath("\"/tmp/a b/pscrncmd.ini\""), "/tmp/a b/pscrncmd.ini");
    EXPECT_EQ(pscrn::commandFilePath("/tmp/a\"b.ini"), "/tmp/ab.ini");
    EXPECT_EQ(pscrn::commandFilePath(std::string(300, 'x')).size(), 255u);
}

TEST(SnapshotView, MarginSectionsAndOverlayCandidates)
{
    // Extents list the three minimums, then the three maximums: this is 200 wide and 100 high. One
    // percent of the width is 2, which gives the -2 and 102 below.
    const pctl::Extents e{0, 0, 0, 200, 100, 0};
    const pctl::Extents m = pscrn::withMargin(e);
    EXPECT_DOUBLE_EQ(m.xMin, -2);
    EXPECT_DOUBLE_EQ(m.yMin, -2);   // the x span's margin on both axes
    EXPECT_DOUBLE_EQ(m.yMax, 102);
    // Sections count from 1 along x, then step up in y: the column is (section - 1) % n and the
    // row (section - 1) / n. Section 9 of a 3 x 3 grid is column 2, row 2, so it starts at 400/3,
    // 200/3. Section 5 of a 2 x 2 grid is not wrapped or refused; it lands in a third row, at y
    // 100, outside the page.
    struct Cell {
        int n, section;
        double xMin, yMin;
    } cells[] = {{2, 1, 0, 0}, {2, 2, 100, 0}, {2, 3, 0, 50}, {2, 5, 0, 100}, {3, 9, 400.0 / 3, 200.0 / 3}};
    for (const Cell& c : cells) {
        const pctl::Extents cell = pscrn::sectionOf(e, c.n, c.section);
        EXPECT_DOUBLE_EQ(cell.xMin, c.xMin) << c.section;
        EXPECT_DOUBLE_EQ(cell.yMin, c.yMin) << c.section;
        EXPECT_DOUBLE_EQ(cell.xMax - cell.xMin, 200.0 / c.n);
    }
    // Makes a predicate that answers whether a path exists, so the search order can be checked
    // without files. The lambda copies only the initializer_list, not its array, so the predicate
    // must be used within the same full expression that creates it, as the calls below do.
    const auto beside = [](std::initializer_list<const char*> names) {
        return [names](const std::string& p) {
            for (const char* n : names)
                if (p == n)
                    return true;
            return false;
        };
    };
    // The predicate knows several files at once to show which one wins: DWG and DRW go before DXF,
    // whatever order they are listed in.
    EXPECT_EQ(pscrn::overlayCandidate("/d/plan.tif", beside({"/d/plan.DXF", "/d/plan.DWG"})), "/d/plan.DWG");
    EXPECT_EQ(pscrn::overlayCandidate("/d/plan.tif", beside({"/d/plan.DXF", "/d/plan.DRW"})), "/d/plan.DRW");
    // The dot in the folder's name is not taken for the start of an extension; the suffix is added
    // to the whole path.
    EXPECT_EQ(pscrn::overlayCandidate("/d.x/plan", beside({"/d.x/plan.DGN"})), "/d.x/plan.DGN");
    EXPECT_EQ(pscrn::overlayCandidate("/d/plan.tif", beside({})), "");
    // An upper-case DGN wins over a lower-case dxf, yet the lower-case name is found when it is
    // alone.
    EXPECT_EQ(pscrn::overlayCandidate("/d/plan.png", beside({"/d/plan.dxf", "/d/plan.DGN"})), "/d/plan.DGN");
    EXPECT_EQ(pscrn::overlayCandidate("/d/plan.png", beside({"/d/plan.dxf"})), "/d/plan.dxf");
}

TEST(SnapshotView, OverlayAlignment)
{
    // Fills only the fields these cases vary and leaves the rest zero. A scale of 0 stands for a
    // file without scale factors, which sends alignmentOf to the comparison by pages.
    const auto info = [](int kind, double scale, double originX, double originY, double yMax, double unit) {
        pctl::FileInfo i{};
        i.kind = kind;
        i.scaleX = i.scaleY = scale;
        i.originX = originX;
        i.originY = originY;
        i.extents = pctl::Extents{0, 0, 0, 320, yMax, 0};
        i.unitFactor = unit;
        return i;
    };
    const pctl::Extents page{0, 0, 0, 200, 100, 0};
    // In the second row the scale is 2 / (1 * 0.5) = 4, and the overlay's origin (10, 5) moves it
    // by 10 * 2 and 5 * 2, to -20 and 240 + 10. In the fifth, both spans of the 100 x 50 page give
    // a ratio of 2, so x is -10 * 2 and y is 100 + 20 * 2. In the last, the smaller ratio is 100 /
    // 100000 = 0.001, and the scale stops at 0.01.
    struct Case {
        pctl::FileInfo base, overlay;
        pctl::Extents overlayPage;
        double scale, x, y;
    } cases[] = {
        // A drawing over a raster image with scale factors: by the factors and origins.
        {info(1, 1, 0, 0, 240, 1), info(2, 1, 0, 0, 0, 1), page, 1, 0, 240},
        {info(1, 2, 0, 0, 240, 1), info(2, 1, 10, 5, 0, 0.5), page, 4, -20, 250},
        {info(1, 0.005, 0, 0, 240, 1), info(2, 0.5, 0, 0, 0, 1), page, 2, 0, 240},   // 0.01 or less counts as 1
        // Otherwise by the pages: the smaller span ratio; y from the bottom for the same kind.
        {info(1, 0, 0, 0, 240, 1), info(1, 0, 0, 0, 0, 1), {0, 0, 0, 100, 100, 0}, 1, 0, 0},
        {info(1, 0, 0, 0, 240, 1), info(2, 0, 0, 0, 0, 1), {10, 20, 0, 110, 70, 0}, 2, -20, 140},
        {info(1, 0, 0, 0, 240, 1), info(2, 0, 0, 0, 0, 1), {0, 0, 0, 0.001, 100000, 0}, 0.01, 0, 100},
    };
    for (const Case& c : cases) {
        const pscrn::Alignment a = pscrn::alignmentOf(c.base, c.overlay, page, c.overlayPage);
        EXPECT_DOUBLE_EQ(a.scale, c.scale) << c.scale;
        EXPECT_DOUBLE_EQ(a.xOffset, c.x) << c.scale;
        EXPECT_DOUBLE_EQ(a.yOffset, c.y) << c.scale;
    }
    // A drawing in pixel units over a 320 × 240 picture: its origin at the
    // picture's bottom left; the view of the picture's window is the same
    // area of the drawing.
    const pscrn::Alignment a{1, 0, 240};
    // The drawing's y runs against the picture's, so the ends change places: the top, 40, becomes
    // 240 - 40 = 200, the new yMin, and the bottom, 0, becomes 240, the new yMax.
    const pctl::Extents onBase = pscrn::toBase({0, 0, 0, 100, 40, 0}, a);
    EXPECT_DOUBLE_EQ(onBase.yMin, 200);
    EXPECT_DOUBLE_EQ(onBase.yMax, 240);
    EXPECT_DOUBLE_EQ(onBase.xMax, 100);
    // The way back, from picture to drawing: x is (0 - 10) / 2 = -5 and (320 - 10) / 2 = 155; y is
    // (240 - 240) / 2 = 0 and (240 - 0) / 2 = 120.
    const pctl::Extents view = pscrn::overlayView({0, 0, 0}, {320, 240, 0}, {2, 10, 240});
    EXPECT_DOUBLE_EQ(view.xMin, -5);
    EXPECT_DOUBLE_EQ(view.xMax, 155);
    EXPECT_DOUBLE_EQ(view.yMin, 0);
    EXPECT_DOUBLE_EQ(view.yMax, 120);
}

TEST(SnapshotBitmap, SizesAndColourTables)
{
    // The limit shrinks a large picture and keeps its proportions (844 * 3 / 4 = 633), but leaves
    // 1000 x 1000 as it is. A width of 9 is refused, which wantW 0 stands for; the 10 pixels used
    // further down are accepted.
    struct Size {
        int w, h;
        bool limit;
        int wantW, wantH;
    } sizes[] = {{2000, 1500, true, 844, 633}, {2000, 1500, false, 2000, 1500}, {1000, 1000, true, 1000, 1000},
                 {9, 100, false, 0, 0},        {12, 100, true, 12, 100}};
    for (const Size& s : sizes) {
        auto b = pscrn::createSnapshot(s.w, s.h, 0, 8, s.limit, nullptr);
        if (s.wantW == 0) {
            EXPECT_FALSE(b) << s.w;
            continue;
        }
        ASSERT_TRUE(b) << s.w;
        EXPECT_EQ(b->bitmap.width, s.wantW);
        EXPECT_EQ(b->bitmap.height, s.wantH);
        // Rows are padded to whole 32-bit words, as a DIB needs.
        EXPECT_EQ(b->bitmap.stride, ((s.wantW * 8 + 31) / 32) * 4);
    }
    // 33 pixels at one bit need one bit more than a word, so the row takes two words: (33 + 31) /
    // 32 * 4 = 8 bytes. Colour 0 is white and 1 is black.
    auto two = pscrn::createSnapshot(33, 10, 0, 1, false, nullptr);
    EXPECT_EQ(two->bitmap.stride, 8);
    EXPECT_EQ(two->bitmap.colors[0], 0xFFFFFFu);
    EXPECT_EQ(two->bitmap.colors[1], 0u);
    auto sixteen = pscrn::createSnapshot(10, 10, 0, 4, false, nullptr);
    EXPECT_EQ(sixteen->bitmap.colors[6], 0xFF5500u);
    EXPECT_EQ(sixteen->bitmap.colors[15], 0xFFFFFFu);
    auto cube = pscrn::createSnapshot(10, 10, 0, 8, false, nullptr);
    // The index packs red in the low three bits, green in the next three and blue in the top two.
    // Here red 1, green 2 and blue 3 give 1 * 0x20, 2 * 0x20 and 3 * 0x40.
    EXPECT_EQ(cube->bitmap.colors[1 + 8 * 2 + 64 * 3], 0x2040C0u);
    // By that packing the last entry would be 0xE0E0C0; it is set to pure white instead, and stays
    // white when a palette fills the table, as checked below.
    EXPECT_EQ(cube->bitmap.colors[255], 0xFFFFFFu);
    pctl::Palette palette{};
    palette.entries[0] = {10, 20, 30, 0};
    palette.entries[1] = {40, 50, 60, 0};
    auto fromPalette = pscrn::createSnapshot(10, 10, 1, 8, false, &palette);
    EXPECT_EQ(fromPalette->bitmap.colors[0], 0x0A141Eu);
    EXPECT_EQ(fromPalette->bitmap.colors[200], 0x28323Cu);   // entries past the palette take its last
    EXPECT_EQ(fromPalette->bitmap.colors[255], 0xFFFFFFu);

    // An exact match is taken first; otherwise the next larger depth (4 from 1, 8, 24 gives 8),
    // and if none is larger, the largest there is (8 from 1, 4 gives 4). A depth of 0 comes back
    // as 0.
    struct Pick {
        int depth;
        std::vector<std::uint16_t> list;
        int want;
    } picks[] = {{4, {1, 8, 24}, 8}, {8, {1, 4}, 4}, {1, {1, 4, 8, 24}, 1}, {0, {1, 4}, 0}, {24, {1, 4, 8, 24}, 24}};
    for (const Pick& p : picks)
        EXPECT_EQ(pscrn::bitsFromList(p.depth, p.list), p.want) << p.depth;
}

TEST(SnapshotExport, SettingAnswers)
{
    // The result says whether the setting has a value, not whether it was understood: an unknown
    // SKIPMODE still gives 1, with the fallback 7 as its value. An empty or missing setting gives
    // 0 with the fallback. A tile size split by a lower-case x gives 1 and no value at all, hence
    // the optional.
    struct Case {
        const char* key;
        std::optional<std::string> value;
        int fallback, result;
        std::optional<int> out;
    } cases[] = {
        {"TILESIZEX", "512X256", 7, 1, 512}, {"TILESIZEY", "512X256", 7, 1, 256},
        {"TILESIZEX", "512x256", 7, 1, std::nullopt}, {"SKIPMODE", "AUTO", 7, 1, 3},
        {"SKIPMODE", "or", 7, 1, 2},         {"SKIPMODE", "sometimes", 7, 1, 7},
        {"SMOOTH", "On", 7, 1, 1},           {"SMOOTH", "OFF", 7, 1, 0},
        {"SMOOTH", "12", 7, 1, 12},          {"SMOOTH", "", 7, 0, 7},
        {"SMOOTH", std::nullopt, 7, 0, 7},
    };
    for (const Case& c : cases) {
        const pscrn::IntAnswer a = pscrn::intSettingAnswer(c.key, c.value, c.fallback);
        EXPECT_EQ(a.result, c.result) << c.key << " " << c.value.value_or("-");
        EXPECT_EQ(a.value, c.out) << c.key << " " << c.value.value_or("-");
    }
    // Both tile sizes are kept in one setting, so their keys lose the last letter. The match minds
    // the case: the lower-case name passes through unchanged.
    EXPECT_EQ(pscrn::intSettingKey("TILESIZEY"), "TILESIZE");
    EXPECT_EQ(pscrn::intSettingKey("tilesizex"), "tilesizex");
}

TEST(SnapshotExport, PixelsRowsAndRuns)
{
    auto s = pscrn::createSnapshot(12, 10, 0, 8, false, nullptr);
    pctl::Bitmap& b = s->bitmap;
    // Row 0 (the top) is stored last: pixels 4 to 11 of it hold 200.
    for (int x = 4; x < 12; ++x)
        b.bits[std::size_t(9) * b.stride + x] = 200;
    // pixelAt counts rows from the top, while the bits hold the bottom row first, so row 0 is
    // found at 9 * stride. A place outside the bitmap gives -1, which no pixel value can be.
    EXPECT_EQ(pscrn::pixelAt(b, 5, 0), 200);
    EXPECT_EQ(pscrn::pixelAt(b, 5, 9), 0);
    EXPECT_EQ(pscrn::pixelAt(b, 12, 0), -1);
    std::uint8_t row[16] = {};
    // The read starts at column 10 of 12 and asks for 16 bytes, so only two are copied. A row
    // outside the bitmap, as in the call after it, gives -1 rather than a count of 0.
    EXPECT_EQ(pscrn::rowBytes(b, 10, 0, 16, row), 2);   // no further than the row's end
    EXPECT_EQ(row[0], 200);
    EXPECT_EQ(pscrn::rowBytes(b, 0, 10, 1, row), -1);

    // The table carries the row and column from one nextRun to the next, so it starts at zero and
    // the same one is passed to each call.
    pctl::ExportTable t{};
    std::vector<int> values;
    pctl::RunRecord run{};
    pscrn::nextRun(b, 24, 20, t, values, run);
    EXPECT_EQ(run.kind, pctl::kRun);
    EXPECT_EQ(run.value, 0);
    EXPECT_DOUBLE_EQ(run.xEnd, 8);   // 4 pixels at 2 page units each
    pscrn::nextRun(b, 24, 20, t, values, run);
    EXPECT_EQ(run.value, 200);
    EXPECT_DOUBLE_EQ(run.xStart, 8);
    EXPECT_DOUBLE_EQ(run.xEnd, 24);
    EXPECT_EQ(t.row, 1);
    EXPECT_EQ(t.column, 0);
    // The cap of 100 ends the loop if the end record never comes. The call that returns kRunNone
    // is counted too, which is the last 1 in the sum below.
    int runs = 2;
    for (; run.kind == pctl::kRun && runs < 100; ++runs)
        pscrn::nextRun(b, 24, 20, t, values, run);
    EXPECT_EQ(run.kind, pctl::kRunNone);
    EXPECT_EQ(runs, 2 + 9 + 1);   // one run for each of the other rows, then the end

    auto mono = pscrn::createSnapshot(10, 10, 0, 1, false, nullptr);
    // 0x40 is 01000000: the leftmost pixel is in the highest bit, so only pixel 1 is set.
    mono->bitmap.bits[std::size_t(9) * mono->bitmap.stride] = 0x40;
    EXPECT_EQ(pscrn::pixelAt(mono->bitmap, 1, 0), 1);
    auto nibbles = pscrn::createSnapshot(10, 10, 0, 4, false, nullptr);
    // The left pixel of a pair is in the high half of the byte: 0x3C holds 3, then 12.
    nibbles->bitmap.bits[std::size_t(9) * nibbles->bitmap.stride] = 0x3C;
    EXPECT_EQ(pscrn::pixelAt(nibbles->bitmap, 0, 0), 3);
    EXPECT_EQ(pscrn::pixelAt(nibbles->bitmap, 1, 0), 12);
}

// Runs the real program from command file to picture and has other tools read the result, so gs,
// python3 with Pillow, and tiffinfo must be installed.
TEST(SnapshotRenderer, DrawsPdfPngAndTextFilesIntoDibsAndTiffs)
{
    const fs::path folder = qantest::freshFolder();
    const fs::path pdf = folder / "page.pdf";
    ASSERT_EQ(std::system(("gs -q -dNOSAFER -sDEVICE=pdfwrite -o '" + pdf.string() +
                           "' -c '/Helvetica findfont 72 scalefont setfont 72 400 moveto (Drawn) show "
                           "0 0 1 setrgbcolor 72 72 200 200 rectfill showpage'")
                              .c_str()),
              0);
    const fs::path png = folder / "picture.png";
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image; im = Image.new('RGB', (640, 480), 'white'); "
                           "im.paste((255, 0, 0), (0, 0, 320, 240)); im.save('" + png.string() + "')\"")
                              .c_str()),
              0);
    // A text document of two pages; its first page alone.
    const fs::path text = folder / "notes.txt", firstPage = folder / "first-page.txt";
    {
        std::string page;
        // The literal in the loop is split before "en" because a hex escape takes every hex digit
        // that follows, and the e would become part of \x9F.
        for (int line = 1; line <= 30; ++line)
            page += "Line " + std::to_string(line) + "\tof the pump station's notes, in Gr\xC3\xBC\xC3\x9F" "en.\r\n";
        // Each stream is a temporary, closed at the end of its statement, so the files are
        // complete before the renderer opens them.
        std::ofstream(firstPage, std::ios::binary) << page;
        std::ofstream(text, std::ios::binary) << page << "\fThe second page, never drawn.\n";
    }
    struct Case {
        fs::path source;
        std::vector<std::pair<std::string, std::string>> values;
        int width, height, bits;
    } cases[] = {
        {pdf, {{"ColorDepth", "8"}, {"BackgroundColor", "255,255,255"}}, 300, 200, 8},
        {png, {{"Width", "128"}, {"Height", "128"}, {"ColorDepth", "4"}}, 128, 128, 4},
        {png, {{"Width", "64"}, {"Height", "64"}, {"ColorDepth", "1"}, {"NumSections", "4"}, {"Section", "2"}}, 64, 64, 1},
        {text, {{"Width", "640"}, {"Height", "800"}, {"ColorDepth", "8"}}, 640, 800, 8},
        {text, {{"Width", "128"}, {"Height", "128"}, {"ColorDepth", "8"}}, 128, 128, 8},
    };
    for (const Case& c : cases) {
        const fs::path out = folder / "out.dib";
        // All cases share one output name; without this, a run that wrote nothing could pass on
        // the picture of the case before.
        fs::remove(out);
        auto values = c.values;
        values.push_back({"SourceFile", c.source.string()});
        values.push_back({"OutputFile", out.string()});
        ASSERT_EQ(render(commandFile(folder, values)), 0) << c.source;
        std::ifstream in(out, std::ios::binary);
        const std::string dib((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // 54 bytes are the bitmap's file header (14) and info header (40). The fixed offsets below
        // lie within them, so this must hold first.
        ASSERT_GT(dib.size(), 54u);
        EXPECT_EQ(dib.substr(0, 2), "BM");
        EXPECT_EQ(le32(dib, 18), std::uint32_t(c.width));
        // The height is compared as a positive number, which in this format means that the bottom
        // row is stored first; a top-down file has a negative height and would fail here.
        EXPECT_EQ(le32(dib, 22), std::uint32_t(c.height));
        EXPECT_EQ(std::uint8_t(dib[28]), c.bits);
        // Pillow reads it, and the drawing is in it: more than one colour.
        const std::string colours = qantest::commandOutput("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + out.string() +
                                           "'); print(len(im.convert('RGB').getcolors(100000)))\"");
        // atoi gives 0 for text that is no number, so a picture Pillow cannot open fails here as
        // well as a blank one.
        EXPECT_GT(std::atoi(colours.c_str()), 1) << c.source << " " << colours;
    }

    // A text's picture is its first page's.
    const auto dibOf = [&](const fs::path& source) {
        // Named after the source, so the two pictures compared below do not overwrite each other.
        const fs::path out = folder / (source.stem().string() + ".dib");
        EXPECT_EQ(render(commandFile(folder, {{"SourceFile", source.string()}, {"OutputFile", out.string()},
                                              {"Width", "640"}, {"Height", "800"}, {"ColorDepth", "8"}})),
                  0);
        std::ifstream in(out, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string whole = dibOf(text);
    // At eight bits each pixel takes a byte, so a full picture is larger than this. It also keeps
    // the comparison below from passing on two empty strings.
    EXPECT_GT(whole.size(), 640u * 800u);
    EXPECT_EQ(whole, dibOf(firstPage));

    // TIFF: the configured pixel size at one bit, as tiffinfo reads it.
    for (const fs::path& source : {pdf, png}) {
        const fs::path tif = folder / "out.TIF";
        fs::remove(tif);
        ASSERT_EQ(render(commandFile(folder, {{"SourceFile", source.string()}, {"OutputFile", tif.string()},
                                              {"Width", "400"}, {"Height", "300"}, {"ColorDepth", "1"},
                                              {"Format", "1"}, {"SubFormat", "3"}})),
                  0)
            << source;
        const std::string info = qantest::commandOutput("tiffinfo '" + tif.string() + "' 2>&1");
        EXPECT_NE(info.find("Image Width: 400 Image Length: 300"), std::string::npos) << info;
        EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
        EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    }

    // What it cannot draw leaves no picture.
    std::ofstream(folder / "broken.png") << "not a picture";
    // The length is given because the bytes include zeros, at which a plain C string would end.
    // The 12 covers the 11 written bytes and the literal's own closing zero.
    std::ofstream(folder / "binary.txt", std::ios::binary) << std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0", 12);
    for (const fs::path& source : {folder / "missing.pdf", folder / "broken.png", folder / "binary.txt"}) {
        const fs::path out = folder / "none.dib";
        EXPECT_NE(render(commandFile(folder, {{"SourceFile", source.string()}, {"OutputFile", out.string()}})), 0);
        EXPECT_FALSE(fs::exists(out)) << source;
    }
}

TEST(SnapshotRenderer, LaysADxfDrawingOverARasterImage)
{
    const fs::path folder = qantest::freshFolder();
    const fs::path png = folder / "plan.png";
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image; im = Image.new('RGB', (320, 240), 'white'); "
                           "im.paste((0, 0, 255), (0, 0, 160, 120)); im.save('" + png.string() + "', dpi=(100, 100))\"")
                              .c_str()),
              0);
    // Prints the number of pure black pixels, then the colour at (x, y), such as "0 (0, 0, 255)".
    // Callers read the count with atoi or look for the colour in the text.
    const auto blackPixels = [&](const fs::path& picture, int x, int y) {
        return qantest::commandOutput("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + picture.string() +
                                      "').convert('RGB'); print(sum(1 for p in im.getdata() if p == (0, 0, 0)), "
                                      "im.getpixel((" + std::to_string(x) + ", " + std::to_string(y) + ")))\"");
    };
    const fs::path out = folder / "plan.dib";
    // The command never names the drawing: it is found by its name beside the picture. The same
    // call therefore gives the plain picture first and the overlaid one once plan.dxf exists, so
    // the order of the steps matters.
    const auto draw = [&] {
        return render(commandFile(folder, {{"SourceFile", png.string()}, {"OutputFile", out.string()}, {"Width", "320"},
                                           {"Height", "240"}, {"ColorDepth", "24"}, {"BackgroundColor", "255,255,255"}}));
    };
    ASSERT_EQ(draw(), 0);
    EXPECT_EQ(blackPixels(out, 0, 0).substr(0, 2), "0 ");   // no drawing beside it: no lines

    // In drawing units of one pixel with y upwards: a horizontal line 40
    // above the bottom, a vertical one at x 280, a circle in the top right.
    std::ofstream(folder / "plan.dxf") << "0\nSECTION\n2\nENTITIES\n"
                                          "0\nLINE\n8\n0\n10\n0\n20\n40\n11\n320\n21\n40\n"
                                          "0\nLINE\n8\n0\n10\n280\n20\n0\n11\n280\n21\n240\n"
                                          "0\nCIRCLE\n8\n0\n10\n240\n20\n180\n40\n30\n"
                                          "0\nENDSEC\n0\nEOF\n";
    ASSERT_EQ(draw(), 0);
    // The view has a margin of 1 % of the width on every side; its height
    // sets the scale. The drawing's y runs up from the picture's bottom.
    constexpr double k = 240 / 246.4;
    // The view is 326.4 x 246.4 units, and k fits its height into 240 pixels. The width then takes
    // about 317.9 of 320, which leaves some 1.04 pixels on either side. The point (100, 40) falls
    // at x 1.04 + 103.2 * k, pixel 101, and y 203.2 * k, pixel 197.
    const auto pixelX = [](double x) { return int((320 - 326.4 * k) / 2 + (x + 3.2) * k); };
    const auto pixelY = [](double y) { return int((240 - y + 3.2) * k); };
    const std::string onLine = blackPixels(out, pixelX(100), pixelY(40));
    // At one pixel wide the horizontal line covers about 311 pixels and the vertical one about
    // 233, so a count above 500 needs both of them.
    EXPECT_GT(std::atoi(onLine.c_str()), 500) << onLine;
    EXPECT_NE(onLine.find("(0, 0, 0)"), std::string::npos) << onLine;
    EXPECT_NE(blackPixels(out, pixelX(280), pixelY(200)).find("(0, 0, 0)"), std::string::npos);
    // The picture is still under it, its blue quarter at the top left.
    EXPECT_NE(blackPixels(out, pixelX(40), pixelY(220)).find("(0, 0, 255)"), std::string::npos);

    // A TIFF picture gets the drawing as well.
    const fs::path tif = folder / "plan.TIF";
    ASSERT_EQ(render(commandFile(folder, {{"SourceFile", png.string()}, {"OutputFile", tif.string()}, {"Width", "320"},
                                          {"Height", "240"}, {"ColorDepth", "24"}, {"Format", "1"}, {"SubFormat", "2"}})),
              0);
    // Only the count matters here; atoi stops at the blank after it, and the pixel asked for is a
    // filler.
    EXPECT_GT(std::atoi(blackPixels(tif, 0, 0).c_str()), 500);
}
