// The MO:DCA structured fields as the writer puts them down, byte for byte:
// the descriptors and their units, the object-area fields, the maps, the
// two graphics objects and object data cut into fields.

#include "imaging/api/bytesrc.h"
#include "imaging/datastreams/modca/sfwriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace modcawritertest {
namespace {

using namespace vexa;
using namespace vexa::modca;

// Turns the expected bytes of the tables into a block. Spaces may stand between pairs of digits
// but not inside one, and a single digit left at the end is dropped. An empty text gives an empty
// block, which the refused overlay includes below rely on.
Block hex(const std::string& text)
{
    Block out;
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // Throws when a pair does not start with a hexadecimal number, so a mistyped table entry
        // of that kind ends the test instead of comparing as 0.
        out.push_back(std::uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// The fields of a block: each as its code and data.
std::vector<std::pair<std::uint16_t, Block>> fieldsOf(const Block& b)
{
    std::vector<std::pair<std::uint16_t, Block>> out;
    std::size_t at = 0;
    while (at + kIntroducerSize <= b.size()) {
        // The length is big-endian and counts the introducer too, so a field without data has
        // length 8 and the data size is the length less kIntroducerSize.
        const std::size_t length = std::size_t(b[at]) << 8 | b[at + 1];
        // An expectation, since GoogleTest's fatal assertions can only be used in functions that
        // return void.
        EXPECT_EQ(b[at + 2], 0xD3);
        // Must come before the block is cut and before at moves on: a length of 0 would keep the
        // loop in place for ever, and one that is too large would read past the end.
        if (length < kIntroducerSize || at + length > b.size()) {
            ADD_FAILURE() << "a field runs past the block at " << at;
            break;
        }
        // The class byte 0xD3 is left out, so 0xD3A8A8 becomes 0xA8A8, the 16-bit form that the
        // kField constants have.
        out.emplace_back(std::uint16_t(b[at + 3] << 8 | b[at + 4]),
                         Block(b.begin() + std::ptrdiff_t(at + kIntroducerSize), b.begin() + std::ptrdiff_t(at + length)));
        at += length;
    }
    // Catches one to seven stray bytes after the last field, which are too few for the loop to
    // take up.
    EXPECT_EQ(at, b.size());
    return out;
}

TEST(ModcaFields, DocumentAndPageFieldsGoDownAsTheFormatHoldsThem)
{
    // Units are counts per ten inches: 0x3840 is 14,400, or 1440 an inch. A default Environment
    // gives the same bytes as 12240 × 15840 at 1440, which is 8.5 × 11 inches. A page too large is
    // not refused: 40 inches would be 57,600 units and go down as 0x7FFF.
    struct Case {
        const char* what;
        std::function<void(Block&)> write;
        std::string bytes;
    } cases[] = {
        {"BDT without a document",
         [](Block& b) { writeBeginDocument(b, nullptr, 697, 500); },
         "001D D3A8A8 000000 FFFFFFFFFFFFFFFF 0000 0601 02B9 01F4 0518010C00"},
        {"BDT of an 8-byte name",
         [](Block& b) {
             // Eight bytes fill the fixed name field exactly, so the block is as long as the one
             // without a name, which has eight 0xFF there.
             const std::string_view name("LETTER01");
             writeBeginDocument(b, &name, 697, 500);
         },
         "001D D3A8A8 000000 4C45545445523031 0000 0601 02B9 01F4 0518010C00"},
        {"BDT of a 7-byte name",
         [](Block& b) {
             // One byte short of the fixed field, so that is filled with 0xFF and the name goes
             // into a triplet of its own: 4 bytes of head and 7 of name, 0x0B in all. The field
             // grows by those 11 bytes, from 0x1D to 0x28.
             const std::string_view name("LETTER1");
             writeBeginDocument(b, &name, 1269, 850);
         },
         "0028 D3A8A8 000000 FFFFFFFFFFFFFFFF 0000 0601 04F5 0352 0B020100 4C455454455231 0518010C00"},
        {"PGD of a letter page", [](Block& b) { writePageDescriptor(b, Environment{}, false); },
         "0017 D3A6AF 000000 0000 3840 3840 002FD0 003DE0 000000"},
        {"PGD of an overlay with mixing rules",
         [](Block& b) { writePageDescriptor(b, Environment{12240, 15840, 1440, 1440, 2}, true); },
         "001D D3A6AF 000000 0000 3840 3840 002FD0 003DE0 000000 067172037303"},
        {"PGD at 300 an inch: units of 14400, sizes times 4.8",
         [](Block& b) { writePageDescriptor(b, Environment{2550, 3300, 300, 300, 0}, false); },
         "0017 D3A6AF 000000 0000 3840 3840 002FD0 003DE0 000000"},
        {"PGD at 240 an inch: units of 2400",
         [](Block& b) { writePageDescriptor(b, Environment{2040, 2640, 240, 240, 0}, false); },
         "0017 D3A6AF 000000 0000 0960 0960 0007F8 000A50 000000"},
        {"PGD of a 40-inch page: clamped",
         [](Block& b) { writePageDescriptor(b, Environment{57600, 57600, 1440, 1440, 0}, false); },
         "0017 D3A6AF 000000 0000 3840 3840 007FFF 007FFF 000000"},
        {"PTD", [](Block& b) { writeTextDescriptor(b, Environment{}); },
         "0016 D3B19B 000000 0000 3840 3840 002FD0 003DE0 0000"},
        {"EPG", [](Block& b) { writeEnd(b, kFieldEPG); }, "0008 D3A9AF 000000"},
        {"BPG without a name", [](Block& b) { EXPECT_EQ(writeBegin(b, kFieldBPG, nullptr, false), 0u); },
         "0008 D3A8AF 000000"},
        {"BIM of a short name",
         [](Block& b) {
             // Here a short name does go into the fixed field, filled up to eight bytes with
             // zeros, unlike the short document name above.
             const std::string_view name("IMG");
             EXPECT_EQ(writeBegin(b, kFieldBIM, &name, false), 0u);
         },
         "0010 D3A8FB 000000 494D470000000000"},
        {"NOP", [](Block& b) { writeNop(b, reinterpret_cast<const std::uint8_t*>("abc"), 3); },
         "000B D3EEEE 000000 616263"},
    };
    for (const Case& c : cases) {
        Block b;
        c.write(b);
        EXPECT_EQ(b, hex(c.bytes)) << c.what;
    }
    Block refused;
    // The last argument makes the name compulsory; the page's begin field above passes false and
    // may go without one. A refusal leaves the block untouched, so nothing half written has to be
    // taken back.
    EXPECT_EQ(codeOf(writeBegin(refused, kFieldBMO, nullptr, true)), kErrBadArgument);
    EXPECT_TRUE(refused.empty());
}

TEST(ModcaFields, ObjectAreaFieldsPlaceAndTurnTheObject)
{
    // Sizes are converted by the area's own resolution: 600 at 300 an inch is 2 inches, or 2880
    // (0x0B40), and 900 is 3 inches, or 4320 (0x10E0).
    ObjectArea area;
    area.xPerInch = area.yPerInch = 300;
    area.x = 300;
    area.y = 600;
    area.width = 600;
    area.height = 900;
    // At 300 an inch this is 14.4 units of 1440, written as 14 (0x0E). With the default
    // Environment it goes down as 3.
    area.contentX = 3;
    struct Case {
        const char* what;
        // The area descriptor cases use the comma operator to drop the writer's own result and
        // return 0, so that they fit the same signature as writers whose Error is checked.
        std::function<Error(Block&)> write;
        std::string bytes;
    } cases[] = {
        {"OBD from the area",
         [&](Block& b) { return writeAreaDescriptor(b, &area, nullptr, Environment{}, false), Error(0); },
         "001C D3A66B 000000 034301 084B0000 3840 3840 094C02 000B40 0010E0"},
        {"OBD from the image's own size",
         [](Block& b) {
             // The axes have different resolutions: 600 at 200 and 300 at 100 are both 3 inches,
             // so both sizes come out as 0x10E0.
             const ObjectExtent image{600, 300, 200, 100};
             return writeAreaDescriptor(b, nullptr, &image, Environment{}, false), Error(0);
         },
         "001C D3A66B 000000 034301 084B0000 3840 3840 094C02 0010E0 0010E0"},
        {"OBD in an overlay, resetting the mixing",
         [&](Block& b) {
             // The reset adds one triplet of three bytes, 0x03 0x70 0x80, which takes the length
             // from 0x1C to 0x1F.
             ObjectArea mixed = area;
             mixed.mixing = 1;
             return writeAreaDescriptor(b, &mixed, nullptr, Environment{}, true), Error(0);
         },
         "001F D3A66B 000000 034301 084B0000 3840 3840 094C02 000B40 0010E0 037080"},
        {"OBP unturned", [&](Block& b) { return writeAreaPosition(b, &area, Environment{1, 1, 300, 300, 0}); },
         "0020 D3AC6B 000000 0117 0005A0 000B40 00002D00 00 00000E 000000 00002D00 00"},
        {"OBP turned 90",
         [&](Block& b) {
             // An angle is written as degrees times 128, so 0x2D00 is 90 and 0x5A00 is 180. The
             // second angle of the pair is 90 beyond the first, and the content's own pair at the
             // end stays 0 and 90 however the area is turned.
             ObjectArea turned = area;
             turned.rotation = 90;
             return writeAreaPosition(b, &turned, Environment{1, 1, 300, 300, 0});
         },
         "0020 D3AC6B 000000 0117 0005A0 000B40 2D005A00 00 00000E 000000 00002D00 00"},
        {"OBP turned 180 at the origin: placed by its far corner",
         [&](Block& b) {
             // With the position at 0, 0 the field holds 600 and 900 (0x0258, 0x0384), the area's
             // width and height. The default Environment leaves those numbers as they are, where
             // one of 300 an inch would have scaled them by 4.8.
             ObjectArea turned = area;
             turned.x = turned.y = 0;
             turned.rotation = 180;
             return writeAreaPosition(b, &turned, Environment{});
         },
         "0020 D3AC6B 000000 0117 000258 000384 5A008700 00 000003 000000 00002D00 00"},
        {"OBP turned 270 (as -90)",
         [&](Block& b) {
             // A negative angle is brought into the full circle, so -90 gives 0x8700, or 270. The
             // second angle then comes round to 0.
             ObjectArea turned = area;
             turned.rotation = -90;
             return writeAreaPosition(b, &turned, Environment{1, 1, 300, 300, 0});
         },
         "0020 D3AC6B 000000 0117 0005A0 000B40 87000000 00 00000E 000000 00002D00 00"},
        {"OBP without an area", [](Block& b) { return writeAreaPosition(b, nullptr, Environment{}); },
         "0020 D3AC6B 000000 0117 000000 000000 00002D00 00 000000 000000 00002D00 00"},
        {"MIO scale to fit", [](Block& b) { return writeMapImage(b, 2); }, "000D D3ABFB 000000 0005030420"},
        {"MIO center and trim", [](Block& b) { return writeMapImage(b, 3); }, "000D D3ABFB 000000 0005030430"},
        {"MIO position and trim", [](Block& b) { return writeMapImage(b, 1); }, "000D D3ABFB 000000 0005030410"},
        {"IDD at 300 an inch", [](Block& b) { return writeImageDescriptor(b, 300, 300, 2550, 3300); },
         "0015 D3A6FB 000000 00 0BB8 0BB8 09F6 0CE4 F702010B"},
        // 10,000 pixels at 300 an inch are 33 inches: the size stays the data's.
        {"IDD of 10,000 pixels", [](Block& b) { return writeImageDescriptor(b, 300, 300, 10000, 20); },
         "0015 D3A6FB 000000 00 0BB8 0BB8 2710 0014 F702010B"},
    };
    for (const Case& c : cases) {
        Block b;
        EXPECT_EQ(c.write(b), 0u) << c.what;
        EXPECT_EQ(b, hex(c.bytes)) << c.what;
    }
    ::setenv("MIOTAGNOT", "", 1);
    // With the variable in place, mapping 0 gives the same bytes as mapping 2 in the table. It is
    // removed before the refused cases, which run without it.
    Block tagged;
    EXPECT_EQ(writeMapImage(tagged, 0), 0u);
    ::unsetenv("MIOTAGNOT");
    EXPECT_EQ(tagged, hex("000D D3ABFB 000000 0005030420"));
    // A width of 40,000 is refused although sixteen unsigned bits could hold it, and it is not
    // clamped as the page size is. An angle that is no quarter turn is refused as well.
    struct Refused {
        const char* what;
        std::function<Error(Block&)> write;
        std::uint16_t code;
    } refused[] = {
        {"MIO of mapping 4", [](Block& b) { return writeMapImage(b, 4); }, kErrBadArgument},
        {"OBP turned 45",
         [&](Block& b) {
             ObjectArea turned = area;
             turned.rotation = 45;
             return writeAreaPosition(b, &turned, Environment{});
         },
         1107},
        {"IDD wider than the field", [](Block& b) { return writeImageDescriptor(b, 300, 300, 40000, 20); }, 1107},
    };
    for (const Refused& r : refused) {
        Block b;
        EXPECT_EQ(codeOf(r.write(b)), r.code) << r.what;
        EXPECT_TRUE(b.empty()) << r.what;
    }
}

TEST(ModcaFields, MapsAndOverlayIncludes)
{
    // Two texts of local id 1 and one of 200: two groups, id 200 as it is.
    Block fonts;
    // Entries are grouped by local id and the first one wins: the second entry of id 1 differs in
    // its third value, 0x0AAA, and leaves no trace. Each group is 2 + 4 + 12 bytes (0x12), and two
    // of them with the introducer make 0x2C.
    ASSERT_EQ(writeMapFonts(fonts, {{1, 0x02B9, 0x01F4, 0x0B0C, 0x0090}, {1, 0x02B9, 0x01F4, 0x0AAA, 0x0090},
                                    {200, 0x02B9, 0x0352, 0x0B0C, 0x0078}}),
              0u);
    EXPECT_EQ(fonts, hex("002C D3AB8A 000000 0012 04240501 0C028400 02B9 01F4 0B0C 0090"
                         " 0012 042405C8 0C028400 02B9 0352 0B0C 0078"));
    // The ids just outside the accepted range: 1 and 200 pass above, while 0 and 255 are refused
    // and nothing is written.
    for (std::int32_t id : {0, 255}) {
        Block b;
        EXPECT_EQ(codeOf(writeMapFonts(b, {{id, 1, 2, 3, 4}})), 1107) << id;
        EXPECT_TRUE(b.empty()) << id;
    }
    Block none;
    // An empty list is no error, and it writes no field at all rather than one without groups.
    EXPECT_EQ(writeMapFonts(none, {}), 0u);
    EXPECT_TRUE(none.empty());

    Block overlays;
    // Local ids are given out by place in the list, 1 and then 2, and names are filled up to eight
    // bytes with zeros. The second group has one more triplet of four bytes, hence 0x16 against
    // 0x12.
    ASSERT_EQ(writeMapOverlays(overlays, {{"OVL1", 0, 0}, {"OVL2", 1, 300}}), 0u);
    EXPECT_EQ(overlays, hex("0030 D3ABD8 000000 0012 0C028400 4F564C3100000000 04240201"
                            " 0016 0C028400 4F564C3200000000 04240202 044601FE"));
    Block many;
    // Unlike fonts of one id, equal overlays are not merged: 128 copies of the same key count in
    // full and pass the limit.
    EXPECT_EQ(codeOf(writeMapOverlays(many, std::vector<OverlayKey>(128, {"O", 0, 0}))), 1107);
    EXPECT_TRUE(many.empty());

    // The position is in the units the default Environment has, so 1440 and 720 go down as they
    // are, 0x05A0 and 0x02D0.
    ObjectArea at;
    at.xPerInch = at.yPerInch = 1440;
    at.x = 1440;
    at.y = 720;
    struct Case {
        // The middle number picks the closing triplet: 0 writes none, 1 and 2 write one with a
        // value, 3 writes one without, so its 7 does not appear, and 4 is refused. The value 0
        // becomes 0x01, while 900 is held to 0xFE, as 300 is in the map above.
        OverlayKey include;
        std::string bytes;   // empty: refused
        std::uint16_t code;
    } cases[] = {
        {{"FORM", 0, 0}, "0018 D3AFD8 000000 464F524D00000000 0005A0 0002D0 0000", 0},
        {{"FORM", 1, 0}, "001C D3AFD8 000000 464F524D00000000 0005A0 0002D0 0000 04460101", 0},
        {{"FORM", 2, 900}, "001C D3AFD8 000000 464F524D00000000 0005A0 0002D0 0000 044602FE", 0},
        {{"FORM", 3, 7}, "001B D3AFD8 000000 464F524D00000000 0005A0 0002D0 0000 034603", 0},
        {{"FORM", 4, 0}, "", 1106},
        {{"", 0, 0}, "", 1107},
    };
    for (const Case& c : cases) {
        Block b;
        const Error e = writeIncludeOverlay(b, c.include, &at, Environment{});
        EXPECT_EQ(codeOf(e), c.code) << c.include.kind;
        EXPECT_EQ(b, hex(c.bytes)) << c.include.kind;
    }
}

TEST(ModcaFields, GraphicsObjectsCarryTheirSizeInEveryPlace)
{
    Block frame, filled;
    // The two sizes share no byte, so width and height exchanged, or the bytes of either in the
    // wrong order, would show at every offset checked below.
    writeGraphics(frame, 0x1234, 0x0567, true);
    writeGraphics(filled, 0x1234, 0x0567, false);
    ASSERT_EQ(frame.size(), 119u);
    ASSERT_EQ(filled.size(), 196u);
    // The first 89 bytes (to the end of the map) are the same.
    EXPECT_EQ(Block(frame.begin(), frame.begin() + 89), Block(filled.begin(), filled.begin() + 89));
    auto at = [](const Block& b, std::size_t offset) { return b[offset] << 8 | b[offset + 1]; };
    // The area's sizes are three bytes wide, starting at 38 and 41. Reading from 39 and 42 takes
    // their lower two.
    EXPECT_EQ(at(frame, 39), 0x1234);
    EXPECT_EQ(at(frame, 42), 0x0567);
    // The filled object repeats each size in four places, at fixed offsets. A field added or
    // lengthened ahead of them moves them all, and the offsets here with them.
    for (std::size_t offset : {39, 120, 170, 174})
        EXPECT_EQ(at(filled, offset), 0x1234) << offset;
    for (std::size_t offset : {42, 124, 176, 180})
        EXPECT_EQ(at(filled, offset), 0x0567) << offset;
    // Both are whole fields: BGR, BOG, OBD, OBP, MGO, GDD, EOG and, for the
    // filled area, its drawing and EGR.
    std::vector<std::uint16_t> codes;
    for (auto& [code, data] : fieldsOf(filled))
        codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{kFieldBGR, kFieldBOG, kFieldOBD, kFieldOBP, 0xABBB, 0xA6BB,
                                                 kFieldEOG, kFieldGAD, kFieldEGR}));
    // Two fewer than the filled one: with true the block stops after the EOG, leaving the object
    // open for a drawing and its end field.
    EXPECT_EQ(fieldsOf(frame).size(), 7u);
}

// Object data in fields of at most 8,192 bytes, however the source gives
// them out; data of an exact multiple end with a field of none.
TEST(ModcaFields, ObjectDataGoInFieldsOfTheLimit)
{
    // A source that gives at most 1,000 bytes a read.
    class Trickle : public BuffSrc {
    public:
        using BuffSrc::BuffSrc;
        // Forces short reads on the writer. To fill one field of 8192 it has to come back nine
        // times, eight times for 1000 bytes and once for 192, and may not take a short read for
        // the end of the data.
        Error read(void* buffer, std::int32_t count, std::int32_t& got) override
        {
            return BuffSrc::read(buffer, std::min(count, 1000), got);
        }
    };
    // The last field is the one shorter than 8192. So 20,000 bytes end with 3616, 16,384 need a
    // third field of none, and no data at all still make one empty field.
    struct Case {
        std::size_t size;
        std::vector<std::size_t> fields;
    } cases[] = {
        {20000, {8192, 8192, 3616}}, {16384, {8192, 8192, 0}}, {0, {0}}, {5, {5}},
    };
    for (const Case& c : cases) {
        Block data(c.size);
        // An odd step makes any 256 bytes in a row differ from one another, so a byte lost or
        // doubled at a seam shifts all that follow and shows.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = std::uint8_t(i * 13);
        Trickle source(data.data(), std::int32_t(data.size()), false);
        source.setComplete();
        Block out;
        std::vector<std::size_t> sizes;
        Block joined;
        // The second condition is a stop: if complete were never set the loop would end after ten
        // fields and the comparison of sizes would fail, instead of the test running on. The cases
        // need three rounds at most.
        for (bool complete = false; !complete && sizes.size() < 10;) {
            // Each call appends exactly one field to out, so only the part behind the old end is
            // taken apart.
            const std::size_t before = out.size();
            ASSERT_EQ(writeObjectData(out, kFieldIPD, source, complete), 0u) << c.size;
            const auto fields = fieldsOf(Block(out.begin() + std::ptrdiff_t(before), out.end()));
            ASSERT_EQ(fields.size(), 1u);
            EXPECT_EQ(fields[0].first, kFieldIPD);
            sizes.push_back(fields[0].second.size());
            joined.insert(joined.end(), fields[0].second.begin(), fields[0].second.end());
        }
        EXPECT_EQ(sizes, c.fields) << c.size;
        EXPECT_EQ(joined, data) << c.size;
    }
}

} // namespace
} // namespace modcawritertest
