// The TIFF reader: directories, tags and their refusals on small files
// built here, the document's pages beside what tiffdump says of the files
// libtiff wrote, seeking and skipping through the directory chain, and the
// image source that joins the strips.

#include "imaging/codecs/cd.h"
#include "imaging/rasterformats/rasterio.h"
#include "imaging/rasterformats/tests/rastertesting.h"
#include "imaging/rasterformats/tiff/tifsrc.h"

#include <cstdio>
#include <sstream>

namespace {

using namespace vexa;
using namespace vexa::test;

// Builds the bytes afresh on each call, so changes a test makes to the TiffFile between two calls
// show in the second.
Stream readTiff(TiffFile& file) { return drain(*readerOf(file.build(), "TIFF_V6")); }

// One row takes (w + 7) / 8 bytes, so the default 16 by 4 is 2 * 4 = 8 bytes of 0x5A. The pixels
// start at byte 8 of the built file, an offset that several tests below write into their own strip
// tables.
TiffFile oneBilevel(std::uint32_t w = 16, std::uint32_t h = 4)
{
    TiffFile f;
    f.pixels.assign((w + 7) / 8 * h, 0x5A);
    f.directories = {bilevelEntries(w, h)};
    return f;
}

// Puts an entry into a directory and keeps the directory in ascending tag order, as TIFF asks. An
// entry with the same tag is overwritten in place, so no tag appears twice through this function;
// fill order (266), when new, lands between 262 and 273.
void setEntry(std::vector<TiffEntry>& entries, TiffEntry e)
{
    for (TiffEntry& x : entries)
        if (x.tag == e.tag) {
            x = e;
            return;
        }
    // Reached only when the tag is new. As tags do not repeat, it does not matter that std::sort
    // may reorder equal elements.
    entries.push_back(e);
    std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
}

// Removes the tag and leaves the others in their order; a directory without it stays as it is.
void dropEntry(std::vector<TiffEntry>& entries, std::uint16_t tag)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const TiffEntry& e) { return e.tag == tag; }),
                  entries.end());
}

TEST(TiffDirectories, HoldAtMost85EntriesAndNeedAWidth)
{
    for (std::uint32_t total : {85u, 86u}) {
        TiffFile f = oneBilevel();
        // The padding tags count up from 40000, above the tags already there, so plain appending
        // keeps the order and setEntry is not needed.
        for (std::uint16_t tag = 40000; f.directories[0].size() < total; ++tag)
            f.directories[0].push_back({tag, 3, {7}});
        Stream s = readTiff(f);
        // On both sides of the limit the same file is read, differing in one padding entry: 85
        // entries give a whole page, 86 are refused before the page begins.
        if (total == 85) {
            EXPECT_EQ(s.error, 0u);
            EXPECT_EQ(s.shape, "64 66 1024 512 128 128 256");
        } else {
            EXPECT_EQ(codeOf(s.error), 1107);
            EXPECT_EQ(detailOf(s.error, 1107), 19u);
            EXPECT_EQ(s.shape, "64") << "the document, then the refusal";
        }
    }
    // A directory without entries lacks the height and the strips too; the detail reported is 15,
    // that of the width, and not the 16 that a missing height gives below.
    TiffFile empty;
    empty.directories = {{}};
    EXPECT_EQ(detailOf(readTiff(empty).error, 1107), 15u);
}

TEST(TiffDirectories, RefuseWhatTheyCannotDescribe)
{
    // Each case is one change to the valid 16 by 4 directory, with the error it must lead to. The
    // two photometric 5 cases belong together: alone it gives detail 4, but a bad fill order in a
    // later tag gives detail 1, so the photometric value is judged only after the remaining tags
    // have been read.
    struct Case {
        const char* what;
        std::function<void(std::vector<TiffEntry>&)> change;
        std::uint16_t code;
        std::uint32_t detail;
    } cases[] = {
        {"fill order 3", [](auto& e) { setEntry(e, {266, 3, {3}}); }, 1107, 1},
        {"photometric 5, read to the end", [](auto& e) { setEntry(e, {262, 3, {5}}); }, 1107, 4},
        {"photometric 5, then fill order 3", [](auto& e) { setEntry(e, {262, 3, {5}}); setEntry(e, {266, 3, {3}}); },
         1107, 1},
        {"no photometric", [](auto& e) { dropEntry(e, 262); }, 1107, 0},
        {"two samples a pixel", [](auto& e) { setEntry(e, {277, 3, {2}}); }, 1107, 7},
        {"planar configuration 3", [](auto& e) { setEntry(e, {284, 3, {3}}); }, 1107, 12},
        {"a resolution over 0", [](auto& e) { setEntry(e, {282, 5, {300, 0}}); }, 1107, 5},
        {"subsampling 2 by 2", [](auto& e) { setEntry(e, {530, 3, {2, 2}}); }, 1107, 28},
        {"positioning 2", [](auto& e) { setEntry(e, {531, 3, {2}}); }, 1107, 29},
        {"LZW", [](auto& e) { setEntry(e, {259, 3, {5}}); }, 1107, 10},
        {"Deflate", [](auto& e) { setEntry(e, {259, 3, {8}}); }, 1107, 10},
        {"new-style JPEG", [](auto& e) { setEntry(e, {259, 3, {7}}); }, 1107, 10},
        {"no strips", [](auto& e) { dropEntry(e, 273); }, 1107, 8},
        {"strips at offset 4", [](auto& e) { setEntry(e, {273, 4, {4}}); }, 1107, 8},
        {"no height", [](auto& e) { dropEntry(e, 257); }, 1107, 16},
        {"a 2-bit grey", [](auto& e) { setEntry(e, {258, 3, {2}}); }, 1107, 21},
        {"three samples of 1 bit", [](auto& e) { setEntry(e, {258, 3, {1, 1, 1}}); setEntry(e, {277, 3, {3}}); },
         1107, 0},
        // Without BitsPerSample, three samples would be read beyond the one
        // value that stands for them.
        {"three samples, no depths", [](auto& e) { dropEntry(e, 258); setEntry(e, {277, 3, {3}}); }, 1107, 0},
        {"three strips where two hold the rows", [](auto& e) {
             // Offsets and byte counts both have three entries, so the two tables agree with each
             // other and the refusal rests on the number of strips against the rows.
             setEntry(e, {273, 4, {8, 8, 8}});
             setEntry(e, {279, 4, {2, 2, 2}});
         }, 1107, 9},
        {"a palette without ColorMap", [](auto& e) { setEntry(e, {262, 3, {3}}); }, 1107, 23},
        {"a PackBits strip past the end", [](auto& e) { setEntry(e, {259, 3, {32773}}); setEntry(e, {279, 4, {4000}}); },
         1105, 0},
    };
    for (const Case& c : cases) {
        // A fresh file for each case keeps one change from reaching the next.
        TiffFile f = oneBilevel();
        c.change(f.directories[0]);
        Stream s = readTiff(f);
        EXPECT_EQ(codeOf(s.error), c.code) << c.what;
        // Details are compared for code 1107 alone; the 0 in the 1105 case merely fills the field.
        if (c.code == 1107) {
            EXPECT_EQ(detailOf(s.error, 1107), c.detail) << c.what;
        }
        // Objects before the image may have been handed out by then, so the count of images is
        // checked and not the whole shape.
        EXPECT_EQ(s.count(kMetaImage), 0u) << c.what;
    }
}

TEST(TiffDirectories, HostileCountsAreRefusedBeforeAnythingIsAllocated)
{
    // A palette of one 24-bit sample would be a table of 2^24 colours, and
    // 65,536 strips overflow the tables: both refused, neither read.
    TiffFile palette = oneBilevel(4, 2);
    setEntry(palette.directories[0], {258, 3, {24}});
    setEntry(palette.directories[0], {262, 3, {3}});
    // The fourth field sets the entry's count apart from the values given: 3 << 24 is 50,331,648,
    // three for each of 2^24 colours, though a single value is supplied.
    setEntry(palette.directories[0], {320, 3, {0}, 3u << 24});
    // 4 pixels of 3 bytes in 2 rows make 24, so the strip length fits the image and cannot be the
    // cause of the refusal.
    setEntry(palette.directories[0], {279, 4, {24}});
    Stream s = readTiff(palette);
    EXPECT_EQ(codeOf(s.error), 1107);
    EXPECT_EQ(detailOf(s.error, 1107), 7u);

    TiffFile strips = oneBilevel(8, 65536);
    // oneBilevel made one byte for each of the 65,536 rows; 16 are enough here, as the refusal
    // must come from the counts and not from the pixels.
    strips.pixels.resize(16);
    // Type 4 is a LONG: 65,536 is one more than a SHORT can hold.
    setEntry(strips.directories[0], {257, 4, {65536}});
    setEntry(strips.directories[0], {273, 4, {8}, 65536});
    setEntry(strips.directories[0], {279, 4, {8}, 65536});
    s = readTiff(strips);
    EXPECT_EQ(codeOf(s.error), 1107);
    EXPECT_EQ(detailOf(s.error, 1107), 9u);

    // A ColorMap of 16 entries that the file holds only in part: 1105, as
    // for any table past the end of the data.
    TiffFile cut = oneBilevel(4, 2);
    setEntry(cut.directories[0], {258, 3, {4}});
    setEntry(cut.directories[0], {262, 3, {3}});
    setEntry(cut.directories[0], {279, 4, {4}});
    // This first build serves to learn the file's length, which becomes the offset of the
    // ColorMap. The file is then built again with the new entry in it.
    Bytes bytes = cut.build();
    const std::size_t mapAt = bytes.size();
    setEntry(cut.directories[0], {320, 3, {std::uint32_t(mapAt)}, 3 * 16});
    bytes = cut.build();
    bytes.resize(bytes.size() + 40);   // 40 of the 96 bytes
    s = drain(*readerOf(bytes, "TIFF_V6"));
    EXPECT_EQ(codeOf(s.error), 1105);

    // StripByteCounts of a billion and of four billion entries in a file of
    // under a hundred bytes: refused as beyond the data, not allocated.
    for (std::uint32_t count : {0x40000000u, 0xFFFFFFFFu}) {
        // Both counts overflow 32 bits when multiplied by the 4 bytes of a LONG: 0x40000000 * 4
        // wraps to 0 and 0xFFFFFFFF * 4 to 0xFFFFFFFC. A size check done in 32 bits would take the
        // first table for an empty one.
        TiffFile huge = oneBilevel(16, 4);
        setEntry(huge.directories[0], {279, 4, {0, 0}, count});
        bytes = huge.build();
        ASSERT_LT(bytes.size(), 128u);
        s = drain(*readerOf(bytes, "TIFF_V6"));
        EXPECT_EQ(codeOf(s.error), 1105) << count;
        EXPECT_EQ(s.count(kMetaImage), 0u) << count;
    }
}

TEST(TiffDirectories, ACompressedStripWithoutByteCountsRunsToTheEndOnceTheSourceIsComplete)
{
    // Four PackBits lines of 16 pixels after the directory, no
    // StripByteCounts: the strip runs to the source's end, which is known
    // only once the source is complete, however the bytes arrive.
    const Bytes packed = {0x01, 0x5A, 0xA5, 0xFF, 0x0F, 0x01, 0x12, 0x34, 0xFF, 0x00, 0x01, 0xC3, 0x3C};
    TiffFile f;
    f.directories = {bilevelEntries(16, 4)};
    dropEntry(f.directories[0], 279);
    setEntry(f.directories[0], {259, 3, {32773}});
    // The length is measured after the other entries have been settled. Replacing the one offset
    // by another does not change it, so the strip starts exactly where the packed bytes are
    // appended below.
    setEntry(f.directories[0], {273, 4, {std::uint32_t(f.build().size())}});
    Bytes file = f.build();
    file.insert(file.end(), packed.begin(), packed.end());

    // Without piece sizes the file comes in one go; this run is the yardstick for the split ones.
    const Fed whole = feedInPieces(file, "TIFF_V6", {});
    ASSERT_EQ(whole.stream.error, 0u);
    ASSERT_EQ(whole.images.size(), 1u);
    EXPECT_EQ(whole.images[0].height, 4u);
    // Sizes of the pieces. Single bytes cut through every multi-byte value, the mixed sizes move
    // the cuts about, and the last split holds back one byte, so that nearly everything is there
    // while the end is still unknown.
    const std::vector<std::vector<std::size_t>> splits = {{1}, {2}, {3}, {1, 2, 3}, {3, 1, 2}, {file.size() - 1, 1}};
    for (const auto& split : splits) {
        const Fed pieces = feedInPieces(file, "TIFF_V6", split);
        // Makes sure that the file was really split; otherwise the comparisons below would hold
        // for nothing.
        EXPECT_GT(pieces.pieces, 1u);
        EXPECT_EQ(pieces.stream.shape, whole.stream.shape) << split[0] << " of " << split.size();
        EXPECT_EQ(pieces.stream.error, whole.stream.error) << split[0] << " of " << split.size();
        EXPECT_EQ(pieces.images, whole.images) << split[0] << " of " << split.size();
    }
}

TEST(TiffDirectories, ValuesAsTheFileGivesThem)
{
    // Two strips whose offsets are two SHORTs held in a big-endian entry.
    TiffFile two;
    two.bigEndian = true;
    two.pixels = {0xF0, 0xF0, 0x0F, 0x0F};
    two.directories = {bilevelEntries(16, 2)};
    // Two SHORTs fit into the entry's own four bytes, here 00 08 00 0A. Read as one LONG they
    // would be 524,298, and read in the wrong byte order 2048 and 2560. With one row of 2 bytes a
    // strip, the second strip starts at 8 + 2 = 10.
    setEntry(two.directories[0], {273, 3, {8, 10}});
    setEntry(two.directories[0], {279, 3, {2, 2}});
    setEntry(two.directories[0], {278, 3, {1}});
    Stream s = readTiff(two);
    ASSERT_EQ(s.error, 0u);
    auto& image = s.nth<ImageMetaobj>(kMetaImage);
    const auto* coded = dynamic_cast<const DsTifSrc*>(image.coded());
    ASSERT_NE(coded, nullptr);
    ASSERT_EQ(coded->strips().size(), 2u);
    EXPECT_EQ(coded->strips()[0].offset, 8u);
    EXPECT_EQ(coded->strips()[1].offset, 10u);
    EXPECT_EQ(rgbOfImage(image).pixels.size(), 16u * 2 * 3);

    // Resolutions: per centimetre as given; without a unit the longer side
    // is six inches.
    struct Res {
        std::uint32_t unit, w, h, x, y;
        double xExpected, yExpected;
        std::int32_t unitExpected;
    } resolutions[] = {
        {3, 16, 4, 300, 300, 300, 300, 0},
        {2, 16, 4, 200, 100, 200, 100, 2},
        {1, 1000, 2000, 1, 1, 2000.0 / 6, 2000.0 / 6, 2},
        {1, 16, 4, 0, 0, 100, 100, 2},
    };
    for (const Res& r : resolutions) {
        TiffFile f = oneBilevel(r.w, r.h);
        f.pixels.resize((r.w + 7) / 8 * r.h);
        // The byte count follows the size of the row's image: 1000 by 2000 pixels take 125 * 2000
        // = 250,000 bytes, too many for a SHORT.
        setEntry(f.directories[0], {279, 4, {(r.w + 7) / 8 * r.h}});
        setEntry(f.directories[0], {296, 3, {r.unit}});
        setEntry(f.directories[0], {282, 5, {r.x, r.x ? 1u : 1u}});
        setEntry(f.directories[0], {283, 5, {r.y, 1}});
        // A 0 in the table stands for the fraction 1/2, a resolution below 1. It is answered with
        // 100 an inch and not with the six-inch rule, which would give 16 / 6 = 2.67.
        if (r.x == 0) {
            setEntry(f.directories[0], {282, 5, {1, 2}});
            setEntry(f.directories[0], {283, 5, {1, 2}});
        }
        Stream rs = readTiff(f);
        ASSERT_EQ(rs.error, 0u) << r.unit;
        const PageRecord& page = rs.nth<PageMetaobj>(kMetaPage).page();
        EXPECT_NEAR(page.xResolution.value().value(), r.xExpected, 1e-9) << r.unit;
        EXPECT_NEAR(page.yResolution.value().value(), r.yExpected, 1e-9) << r.unit;
        EXPECT_EQ(page.xResolution.getUnit(), r.unitExpected) << r.unit;
    }

    // The ImageDescription names the image; a count of 1 or of 255 names
    // nothing, and a directory without one keeps the name before it.
    TiffFile named = oneBilevel();
    named.directories = {bilevelEntries(16, 4), bilevelEntries(16, 4), bilevelEntries(16, 4)};
    std::vector<std::uint32_t> text;
    for (char ch : std::string("scan 7")) text.push_back(std::uint8_t(ch));
    // The terminating zero is part of the entry's count, so "scan 7" is stored as 7 values.
    text.push_back(0);
    setEntry(named.directories[0], {270, 2, text});
    setEntry(named.directories[2], {270, 2, std::vector<std::uint32_t>(255, 'x')});
    s = readTiff(named);
    ASSERT_EQ(s.error, 0u);
    // Looks into s at the time of the call, so it must be used before s is given the next file's
    // stream. The string is built from text and length and does not depend on a terminator.
    auto nameOf = [&](std::size_t i) {
        const NLStr& n = s.nth<ImageMetaobj>(kMetaImage, i).name();
        return std::string(n.text(), n.length());
    };
    EXPECT_EQ(nameOf(0), "scan 7");
    EXPECT_EQ(nameOf(1), "scan 7");
    // The third directory has a description, though one that names nothing: the name is emptied
    // and "scan 7" is not carried on.
    EXPECT_EQ(nameOf(2), "");

    // One uncompressed strip without StripByteCounts is as long as the image.
    TiffFile uncounted = oneBilevel(12, 3);
    dropEntry(uncounted.directories[0], 279);
    s = readTiff(uncounted);
    ASSERT_EQ(s.error, 0u);
    // 12 pixels fill one byte and half of another, and rows are padded to whole bytes: 2 bytes for
    // each of 3 rows.
    EXPECT_EQ(dynamic_cast<const DsTifSrc*>(s.nth<ImageMetaobj>(kMetaImage).coded())->strips()[0].count, 2u * 3);

    // A ColorMap of SHORTs all below 256 is an 8-bit palette scaled by 256.
    TiffFile palette = oneBilevel(4, 2);
    setEntry(palette.directories[0], {258, 3, {4}});
    setEntry(palette.directories[0], {262, 3, {3}});
    // Two pixels a byte: 4 pixels make 2 bytes a row, and 2 rows make 4.
    setEntry(palette.directories[0], {279, 4, {4}});
    // The file keeps the map as all reds, then all greens, then all blues. The largest value is
    // the green of entry 0, 255, so the whole map stays below 256 and is scaled; one larger value
    // would make it a true 16-bit map.
    std::vector<std::uint32_t> map(48);
    for (std::uint32_t i = 0; i < 16; ++i) {
        map[i] = i * 10;          // reds
        map[16 + i] = 255 - i;    // greens
        map[32 + i] = i;          // blues
    }
    setEntry(palette.directories[0], {320, 3, map});
    s = readTiff(palette);
    ASSERT_EQ(s.error, 0u);
    const ColInfo* colour = s.nth<ImageMetaobj>(kMetaImage).presentationEncoding()->colour();
    const std::uint16_t* p16 = nullptr;
    std::uint32_t n = 0;
    ASSERT_EQ(colour->get16BitPalette(p16, n), 0u);
    ASSERT_EQ(n, 16u);
    // The reader gives the colours interleaved, so entry 5 starts at 3 * 5 = 15. Its red is 5 * 10
    // = 50 and its green 255 - 5 = 250, each shifted to the high byte: 50 becomes 12,800.
    EXPECT_EQ(p16[3 * 5], 50 << 8);
    EXPECT_EQ(p16[3 * 5 + 1], 250 << 8);
    EXPECT_EQ(p16[3 * 5 + 2], 5 << 8);
}

TEST(TiffDirectories, CompressionAndFillOrderChooseTheDescriptor)
{
    // The entries are laid over the valid bilevel directory. Some cases differ by a second tag
    // alone: T4Options (292) with its lowest bit set turns G3MH into G3MR, and process 14 in tag
    // 512 turns the value 0xC0 into 0xC3. Fill order 2 is the one case with bit order 0.
    struct Case {
        std::vector<TiffEntry> entries;
        const char* name;
        std::uint32_t value;
        std::uint32_t bitOrder;
    } cases[] = {
        {{{259, 3, {2}}}, "TIFF2", 0, 1},
        {{{259, 3, {3}}}, "G3MH", 0, 1},
        {{{259, 3, {3}}, {292, 4, {5}}}, "G3MR", 1, 1},
        {{{259, 3, {4}}, {266, 3, {2}}}, "G4MMR", 0, 0},
        {{{259, 3, {32773}}}, "PACKBITS", 0, 1},
        {{{259, 3, {40963}}}, "ORVJPEG", 0xC3, 1},
        {{{259, 3, {6}}, {512, 3, {14}}, {513, 4, {8}}, {514, 4, {8}}}, "ORVJPEG", 0xC3, 1},
        {{{259, 3, {6}}}, "ORVJPEG", 0xC0, 1},
        {{{259, 3, {40992}}}, "ABIC", 0, 1},
        {{{259, 3, {40993}}}, "ORVMMR", 0, 1},
    };
    for (const Case& c : cases) {
        TiffFile f = oneBilevel();
        for (const TiffEntry& e : c.entries)
            setEntry(f.directories[0], e);
        // The strip still holds the 0x5A filler, which is no valid data for these compressions;
        // that does no harm, since the test asks for the descriptor and never for pixels.
        Stream s = readTiff(f);
        ASSERT_EQ(s.error, 0u) << c.name;
        const EncDesc* e = s.nth<ImageMetaobj>(kMetaImage).presentationEncoding();
        EXPECT_STREQ(e->compression()->getName(), c.name);
        // For these two names the value is left unchecked, and the 0 in their rows is no
        // expectation.
        if (std::string(c.name) != "G3MH" && std::string(c.name) != "PACKBITS") {
            EXPECT_EQ(e->compression()->value(), c.value) << c.name;
        }
        EXPECT_EQ(e->bitOrder(), c.bitOrder) << c.name;
    }
}

// What tiffdump says of a file: each directory's offset and next offset,
// and the strips of each.
struct Dumped {
    // Offset of each directory and of the one after it, in file order. Entry i of the two lists
    // below belongs to directory i, which holds as long as tiffdump prints both strip lines for
    // each directory.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> directories;
    std::vector<std::vector<std::uint32_t>> offsets, counts;
};

// Runs the tool and picks three kinds of line out of its output. If it cannot be started or prints
// nothing of use, the result is empty, which the caller catches by asserting that there are
// directories.
Dumped tiffdump(const std::string& path)
{
    Dumped d;
    std::FILE* p = popen(("tiffdump '" + path + "' 2>/dev/null").c_str(), "r");
    char line[4096];
    auto numbers = [](const std::string& text) {
        std::vector<std::uint32_t> out;
        // The values stand between angle brackets: "<8 1200>" gives 8 and 1200. Without a bracket,
        // npos + 1 is 0, the search starts at the line's first letter and the list stays empty.
        const std::size_t open = text.find('<');
        std::istringstream in(text.substr(open + 1));
        for (std::uint32_t v; in >> v;) {
            out.push_back(v);
            // Steps over the one character behind each number, a blank or the closing bracket.
            in.ignore(1);
        }
        return out;
    };
    while (p && std::fgets(line, sizeof line, p)) {
        const std::string text(line);
        unsigned offset = 0, next = 0, index = 0;
        // The part in parentheses is matched but not stored, so a full match counts 3 and not 4.
        if (std::sscanf(line, "Directory %u: offset %u (%*[^)]) next %u", &index, &offset, &next) == 3)
            d.directories.push_back({offset, next});
        else if (text.rfind("StripOffsets", 0) == 0)
            d.offsets.push_back(numbers(text));
        else if (text.rfind("StripByteCounts", 0) == 0)
            d.counts.push_back(numbers(text));
    }
    if (p)
        pclose(p);
    return d;
}

TEST(TiffDocument, PagesLieWhereTiffdumpSaysAndTurnWithTheirOrientation)
{
    // The tool may be missing on a machine; the test is then skipped as a whole, the orientation
    // checks further down included.
    if (std::system("command -v tiffdump >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tiffdump (libtiff-tools) is not installed";
    for (const char* file : {"tiff-bilevel-g4-B.tif", "tiff-bilevel-packbits-L.tif", "tiff-grey-packbits-L.tif"}) {
        const Dumped dumped = tiffdump(corpusPath(file));
        ASSERT_FALSE(dumped.directories.empty()) << file;
        Stream s = drain(*readerOf(corpusFile(file), "TIFF_V6"));
        ASSERT_EQ(s.error, 0u);
        for (std::size_t i = 0; i < dumped.directories.size(); ++i) {
            // Each page closes with the offset of the next directory.
            EXPECT_EQ(s.nth<EndDocMetaobj>(kMetaEndDocument, i).value(), dumped.directories[i].second) << file;
            // Compares the strips by number, offset and length, so a page read from the wrong
            // directory shows even where the pixels look alike.
            const auto& strips = dynamic_cast<const DsTifSrc*>(s.nth<ImageMetaobj>(kMetaImage, i).coded())->strips();
            ASSERT_EQ(strips.size(), dumped.offsets[i].size()) << file;
            for (std::size_t k = 0; k < strips.size(); ++k) {
                EXPECT_EQ(strips[k].offset, dumped.offsets[i][k]) << file;
                EXPECT_EQ(strips[k].count, dumped.counts[i][k]) << file;
            }
        }
        // The end of the stream holds the highest byte read: the last table
        // or directory, never beyond the file.
        EXPECT_LE(s.nth<EndMetaobj>(kMetaEnd).value(), corpusFile(file).size());
    }

    Stream turned = drain(*readerOf(corpusFile("tiff-grey-orientation6.tif"), "TIFF_V6"));
    ASSERT_EQ(turned.error, 0u);
    const PageRecord& page = turned.nth<PageMetaobj>(kMetaPage).page();
    // The file stores 61 by 37 pixels with orientation 6, so the page as seen is 37 by 61. The
    // image object keeps the stored size; the turn is expressed by the area's 90 together with the
    // descriptor's line order and mirroring.
    EXPECT_EQ(page.width, 37);
    EXPECT_EQ(page.height, 61);
    const AreaValues& area = turned.nth<AreaMetaobj>(kMetaArea).values();
    EXPECT_EQ(area.orientation, 90);
    EXPECT_EQ(area.width, 61);
    auto& image = turned.nth<ImageMetaobj>(kMetaImage);
    EXPECT_EQ(image.width(), 61);
    EXPECT_EQ(image.height(), 37);
    EXPECT_EQ(image.presentationEncoding()->lineOrder(), 0u);
    EXPECT_EQ(image.presentationEncoding()->mirrored(), 1u);

    // No unit: 150 by 75 on 61 x 37 pixels makes the longer side 6 inches.
    Stream free = drain(*readerOf(corpusFile("tiff-grey-nounit.tif"), "TIFF_V6"));
    const PageRecord& unitless = free.nth<PageMetaobj>(kMetaPage).page();
    // 61 / 150 is 0.407 and 37 / 75 is 0.493, so the longer side is the height, though it has
    // fewer pixels. Scaled to 6 inches, f is 0.0822, which gives about 12.33 across and 37 / 6 =
    // 6.17 down.
    const double f = (37.0 / 75) / 6;
    EXPECT_NEAR(unitless.xResolution.value().value(), 150 * f, 1e-9);
    EXPECT_NEAR(unitless.yResolution.value().value(), 75 * f, 1e-9);
}

TEST(TiffDocument, ADirectoryChainThatLoopsEndsTheDocument)
{
    // 0 leads the last directory back to the first, 1 leads it to itself.
    for (int loopTo : {0, 1}) {
        TiffFile f;
        f.pixels.assign(8, 0x33);
        f.directories = {bilevelEntries(16, 4), bilevelEntries(16, 4)};
        // Called for its side effect: the directory offsets are known only after a build. readTiff
        // then builds again, with the loop in place.
        f.build();
        f.lastNext = f.directoryOffsets[loopTo];
        Stream s = readTiff(f);
        // A loop is a warning and no error: the pages already given stay good and the stream is
        // closed in the usual way.
        EXPECT_EQ(s.error, 0u) << loopTo;
        EXPECT_EQ(codeOf(s.warnings), 1107) << loopTo;
        EXPECT_EQ(s.shape, "64 66 1024 512 128 66 1024 512 128 128 256") << "two pages, then the end";
    }
}

TEST(TiffDocument, SeekingSkipsDirectoriesAndClonesShareWhatWasRead)
{
    auto pipe = readerOf(corpusFile("tiff-bilevel-g4-L.tif"), "TIFF_V6");
    std::int32_t at = -1;
    EXPECT_EQ(codeOf(pipe->seek(3, kSeekStart, at)), 1105) << "nothing is known before the first request";
    ASSERT_EQ(pipe->seek(0, kSeekStart, at), 0u);
    Metaobj* m = nullptr;
    ASSERT_EQ(pipe->getNext(m), 0u);
    EXPECT_EQ(m->queryType(), kMetaDocument);
    // getNext hands the object over to the caller, who has to delete it.
    delete m;
    // Slot 9 is the third page: reached by skipping the second directory.
    ASSERT_EQ(pipe->seek(9, kSeekStart, at), 0u);
    // Slot 0 is the document and each page takes four slots: 1 to 4, 5 to 8 and 9 to 12. Slot 13
    // closes the document and 14 ends the stream.
    EXPECT_EQ(at, 9);
    Stream rest = drain(*pipe);
    EXPECT_EQ(rest.shape, "66 1024 512 128 128 256");
    EXPECT_EQ(rgbOfImage(rest.nth<ImageMetaobj>(kMetaImage)), rgbOfPnm(corpusPath("tiff-bilevel-3.pnm")));
    // The skipped second page is parsed when it is reached, into its slots.
    ASSERT_EQ(pipe->seek(7, kSeekStart, at), 0u);
    // Slot 7 is the third object of the second page, so the stream starts with that page's 512 and
    // not with its 66.
    EXPECT_EQ(drain(*pipe).shape, "512 128 66 1024 512 128 128 256");
    ASSERT_EQ(pipe->seek(5, kSeekStart, at), 0u);
    // The clone takes over the position, slot 5, and so starts with the second page.
    std::unique_ptr<MOPipe> clone(pipe->clone());
    Stream fromClone = drain(*clone);
    EXPECT_EQ(fromClone.shape, "66 1024 512 128 66 1024 512 128 128 256");
    EXPECT_EQ(rgbOfImage(fromClone.nth<ImageMetaobj>(kMetaImage)), rgbOfPnm(corpusPath("tiff-bilevel-2.pnm")));
    ASSERT_EQ(pipe->seek(500, kSeekStart, at), 0u);
    EXPECT_EQ(at, 14) << "past the end: the end of the stream";
}

// A grey scan with an alpha sample (as image editors save one) is shown
// as its grey; in compressed strips the alpha cannot be taken out, and the
// image is refused for its 16 bits a pixel.
TEST(TiffDirectories, GreyWithAlphaIsReadAsItsGrey)
{
    const auto greyAlpha = [](std::uint32_t compression) {
        TiffFile f;
        // Pairs of grey and alpha: (10, 255) and (200, 0) in the first row, (90, 128) and (255,
        // 255) in the second.
        f.pixels = {10, 255, 200, 0, 90, 128, 255, 255};
        f.directories = {{{256, 3, {2}}, {257, 3, {2}}, {258, 3, {8, 8}}, {259, 3, {compression}}, {262, 3, {1}},
                          {273, 4, {8}}, {277, 3, {2}}, {278, 3, {2}}, {279, 4, {8}}, {338, 3, {2}}}};
        return f;
    };
    TiffFile plain = greyAlpha(1);
    Stream s = readTiff(plain);
    ASSERT_EQ(s.error, 0u);
    ASSERT_EQ(s.count(kMetaImage), 1u);
    // The alpha is dropped and not blended in: 200 stays 200 under an alpha of 0, and 90 stays 90
    // under 128.
    EXPECT_EQ(rgbOfImage(s.nth<ImageMetaobj>(kMetaImage)),
              (Rgb{2, 2, {10, 10, 10, 200, 200, 200, 90, 90, 90, 255, 255, 255}}));

    // The eight bytes were never packed; the refusal has to come from the directory, before
    // anything is unpacked.
    TiffFile packed = greyAlpha(32773);
    s = readTiff(packed);
    EXPECT_EQ(codeOf(s.error), 1107);
    EXPECT_EQ(detailOf(s.error, 1107), 21u) << "the depth of grey and alpha together";

    TiffFile noExtra = greyAlpha(1);
    dropEntry(noExtra.directories[0], 338);
    s = readTiff(noExtra);
    EXPECT_EQ(codeOf(s.error), 1107);
    EXPECT_EQ(detailOf(s.error, 1107), 7u) << "two samples that say nothing of the second";
}

// An image source over strips of a buffer: the bytes 0, 1, 2 ... at offset 100.
DsTifSrc* stripSource(ByteSrc* file, std::vector<TifStrip> strips, std::uint16_t c, std::uint16_t e)
{
    std::uint8_t depths[4] = {24, 0, 0, 0};
    EncDesc encoding(makeCD(Compression::None), new ColInfo(kColourRgb), 1, 0, 1, 0, 0, 1, 1, depths);
    return new DsTifSrc(file, std::move(strips), encoding, c, e);
}

TEST(TiffImageSource, JoinsStripsAndTakesOutExtraSamples)
{
    Bytes file(200);
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = std::uint8_t(i);
    // Three colour bytes and one extra a pixel: two pixels give six bytes.
    std::unique_ptr<DsTifSrc> rgba(stripSource(sourceOf(file), {{100, 5}, {150, 3}}, 3, 1));
    std::uint8_t out[16] = {};
    std::int32_t got = 0;
    ASSERT_EQ(rgba->read(out, 16, got), 0u);
    // The raw bytes are 100 to 104 and 150 to 152. The first pixel gives 100 101 102 and loses
    // 103; the second lies across the two strips, gives 104 150 151 and loses 152.
    EXPECT_EQ(got, 6) << "reading past the last strip gives less and no error";
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{100, 101, 102, 104, 150, 151}));
    std::int32_t at = 0;
    // Positions count the bytes given out: 4 is the second byte of the second pixel, raw 1 * 4 + 1
    // = 5, and the first strip holds raw 0 to 4.
    ASSERT_EQ(rgba->seek(4, kSeekStart, at), 0u);
    EXPECT_EQ(at, 4);
    ASSERT_EQ(rgba->read(out, 1, got), 0u);
    EXPECT_EQ(out[0], 150) << "output 4 is raw 5, the second strip's first byte";
    std::unique_ptr<ByteSrc> copy(rgba->clone());
    // After the one-byte read the position is 5. Two bytes are asked for, but 151 is the last
    // colour byte and the 152 behind it is an extra sample, so one comes back.
    ASSERT_EQ(copy->read(out, 2, got), 0u);
    EXPECT_EQ(Bytes(out, out + got), (Bytes{151})) << "a clone goes on from the same place";

    // A source still receiving data: the read stops where the next strip's
    // data have not arrived, and goes on from there once they have, with no
    // byte given twice.
    auto* arriving = new NfyBufSrc();
    // 120 bytes cover the first strip, 100 to 103, but nothing of the second at 150. The test
    // keeps its own pointer to the source so that it can append the rest later.
    ASSERT_EQ(arriving->append(file.data(), 120, false), 0u);
    std::unique_ptr<DsTifSrc> joined(stripSource(arriving, {{100, 4}, {150, 4}}, 0, 0));
    ASSERT_EQ(joined->read(out, 8, got), 0u);
    EXPECT_EQ(Bytes(out, out + got), (Bytes{100, 101, 102, 103}));
    // 120 + 80 reaches byte 200, so the second strip is now there in full.
    ASSERT_EQ(arriving->append(file.data() + 120, 80, false), 0u);
    ASSERT_EQ(joined->read(out, 8, got), 0u);
    EXPECT_EQ(Bytes(out, out + got), (Bytes{150, 151, 152, 153}));
}

} // namespace
