// NDR marshalling: integers, strings and their 65,535 cap, bools, blocks and
// their ends, the per-thread pool, and the records and list operations.

#include "messaging/toolkit/ozmictl.h"
#include "messaging/toolkit/ozmindr.h"
#include "messaging/toolkit/ozmirt.h"
#include "messaging/toolkit/tests/support.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

using namespace prly;

TEST(OzmiNdr, ValuesStringsAndBools)
{
    OzmiNdr w;
    w.putByte(0xAB);
    w.putShort(0x1234);
    w.putLong(0x01020304);
    w.putLong(0x01020304, false);
    w.putString(OzmiRcString("hi"));
    OzmiOpaque(2, "\x09\x08").marshal(w);
    EXPECT_EQ(test::hex(w.data(), w.offset()), "ab123401020304" "04030201" "00026869" "000000020908");

    // 70,000 bytes are written as their first 65,535.
    const std::string big(70000, 'x');
    OzmiNdr longText;
    longText.putString(OzmiRcString(big.c_str()));
    OzmiNdr readBack(longText.offset(), longText.data());
    OzmiRcString got;
    ASSERT_TRUE(readBack.getString(got));
    EXPECT_EQ(got.length(), 65535u);
    EXPECT_EQ(readBack.remaining(), 0u);
    // A cut inside a character falls on the last whole one.
    std::string euros;
    for (int i = 0; i < 21846; ++i)
        euros += "\xE2\x82\xAC";   // 65,538 bytes
    OzmiNdr cut;
    cut.putString(OzmiRcString(euros.c_str()));
    OzmiNdr cutBack(cut.offset(), cut.data());
    ASSERT_TRUE(cutBack.getString(got));
    EXPECT_EQ(got.length(), 65535u);
    EXPECT_EQ(got.toWide().size(), 21845u);

    // A length of 5 with 3 bytes: fails, the next read starts after the length.
    const std::uint8_t shortString[] = {0, 5, 'a', 'b', 'c'};
    OzmiNdr r(sizeof shortString, shortString);
    EXPECT_FALSE(r.getString(got));
    std::uint8_t b = 0;
    ASSERT_TRUE(r.getByte(b));
    EXPECT_EQ(b, 'a');

    const std::uint8_t bools[] = {0x02, 0x03};
    OzmiNdr rb(2, bools);
    bool v = true;
    ASSERT_TRUE(rb.getBool(v));
    EXPECT_FALSE(v);
    ASSERT_TRUE(rb.getBool(v));
    EXPECT_TRUE(v);
    std::uint32_t l = 0;
    EXPECT_FALSE(rb.getLong(l));
}

TEST(OzmiNdr, BlocksAreSkippedByTheirEnds)
{
    // Two nested blocks closed at one point carry the same end.
    OzmiNdr w;
    w.beginBlock();
    w.putLong(1);
    w.beginBlock();
    w.putLong(2);
    w.putLong(3);
    w.endBlocks(2);
    w.putLong(99);
    OzmiNdr r(w.offset(), w.data());
    std::uint32_t v = 0;
    ASSERT_TRUE(r.enterBlock());
    ASSERT_TRUE(r.getLong(v));
    EXPECT_EQ(v, 1u);
    ASSERT_TRUE(r.enterBlock());
    ASSERT_TRUE(r.leaveBlocks(2));
    ASSERT_TRUE(r.getLong(v));
    EXPECT_EQ(v, 99u);

    // The block stack: three pushed come back reversed; after the second pop
    // the one left is held in the top field again.
    OzmiNdr s;
    s.beginBlock();
    s.beginBlock();
    s.beginBlock();
    EXPECT_EQ(s.blockDepth(), 3u);
    EXPECT_EQ(s.blockTop(), -2);
    s.endBlocks(2);
    EXPECT_EQ(s.blockTop(), 0);
    s.endBlocks(1);
    EXPECT_EQ(s.blockTop(), -1);

    // An end from the wire outside the buffer, or behind the cursor, fails.
    for (std::uint32_t end : {1000u, 2u}) {
        OzmiNdr bad;
        bad.putLong(end);
        bad.putLong(7);
        OzmiNdr rb(bad.offset(), bad.data());
        ASSERT_TRUE(rb.enterBlock());
        ASSERT_TRUE(rb.getLong(v));
        EXPECT_FALSE(rb.leaveBlocks(1)) << end;
    }

    // Ends from the wire that read as the stack's own marks are only values:
    // alone, under a good end, or over one, they fail the leave and nothing
    // else.
    const std::vector<std::vector<std::uint32_t>> marks = {
        {0xFFFFFFFEu}, {0xFFFFFFFFu}, {12u, 0xFFFFFFFEu}, {0xFFFFFFFEu, 12u}, {0xFFFFFFFFu, 0xFFFFFFFEu, 12u}};
    for (const auto& ends : marks) {
        OzmiNdr wire;
        for (std::uint32_t end : ends)
            wire.putLong(end);
        wire.putLong(7);
        OzmiNdr rb(wire.offset(), wire.data());
        for (std::size_t i = 0; i < ends.size(); ++i)
            ASSERT_TRUE(rb.enterBlock());
        EXPECT_EQ(rb.blockDepth(), ends.size());
        for (std::size_t i = ends.size(); i > 0; --i) {
            const bool fits = ends[i - 1] <= wire.offset() && ends[i - 1] >= rb.offset();
            EXPECT_EQ(rb.leaveBlocks(1), fits) << ends[i - 1];
        }
        EXPECT_EQ(rb.blockDepth(), 0u);
        EXPECT_FALSE(rb.leaveBlocks(1));
    }
}

TEST(OzmiNdr, BuffersComeFromAPoolOfTwentyAndGrowBy64KiB)
{
    std::thread([] {
        {
            std::vector<std::unique_ptr<OzmiNdr>> many;
            for (int i = 0; i < 21; ++i)
                many.push_back(std::make_unique<OzmiNdr>());
        }
        EXPECT_EQ(OzmiNdr::pooledBuffers(), 20u);   // the 21st was freed
        OzmiNdr reused;
        EXPECT_EQ(OzmiNdr::pooledBuffers(), 19u);
        reused.putBytes(std::string(2000, 'x').data(), 2000);
        EXPECT_EQ(reused.size(), 65536u);
        OzmiNdr copy(reused);
        EXPECT_EQ(copy.offset(), 2000u);
        EXPECT_EQ(copy.data()[1999], 'x');
    }).join();
}

WdqkItem item(const char* id, const char* community = "c", const char* name = "")
{
    return WdqkItem(WdqkId{OzmiRcString(id), OzmiRcString(community)}, OzmiRcString(name));
}

TEST(WdqkRecords, ListsPrivacyAndTheirWireForms)
{
    WdqkUserList a, b;
    a.add(item("1"));
    a.add(item("2"));
    EXPECT_FALSE(a.add(item("2", "c", "other name")));   // by id only
    b.add(item("2"));
    b.add(item("3"));
    EXPECT_EQ(WdqkUserList::unite(a, b).count(), 3u);
    EXPECT_EQ(WdqkUserList::difference(a, b).count(), 1u);
    EXPECT_EQ(WdqkUserList::intersection(a, b).count(), 1u);

    WdqkPrivacyList exclude(true), only(false);
    const WdqkId someone{OzmiRcString("x"), OzmiRcString("c")};
    EXPECT_TRUE(exclude.isAllowed(someone));
    EXPECT_FALSE(only.isAllowed(someone));
    only.add(item("x"));
    EXPECT_TRUE(only.isAllowed(someone));
    WdqkPrivacyList mixed(false), picked;
    mixed.add(item("1", "c"));
    mixed.add(item("2", "d"));
    mixed.copyCommunity(picked, OzmiRcString("d"));
    EXPECT_EQ(picked.count(), 1u);
    EXPECT_FALSE(picked.exclude);

    // A list of three whose second item is cut short fails and keeps the first.
    OzmiNdr w;
    w.putLong(3);
    item("first", "c", "Name").marshal(w, true);
    w.putBool(false);
    w.putString(OzmiRcString("second"));
    OzmiNdr r(w.offset(), w.data());
    WdqkUserList read;
    EXPECT_FALSE(read.unmarshal(r));
    ASSERT_EQ(read.count(), 1u);
    EXPECT_EQ(read.items()[0]->name, "Name");

    UserStatus status;
    EXPECT_EQ(status.type, 32);
    OzmiNdr sw;
    status.description = OzmiRcString("away");
    status.marshal(sw);
    EXPECT_EQ(test::hex(sw.data(), sw.offset()), "0020" "00000000" "000461776179");
    EXPECT_EQ(WdqkId({OzmiRcString("id"), OzmiRcString("c")}).text("/"), "c/id");
}

TEST(OzmiSettings, ReadFromTheDataHomesSettingsFile)
{
    EXPECT_EQ(OzmiControlUshort("WDQS_PORT", 1533, "Connectivity").value(), 1533);   // no file: the default
    {
        std::FILE* f = std::fopen(settingsPath().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("[Debug]\r\nONE_CATEGORY=1\r\nTWO_CATEGORY=2\r\n[Connectivity]\r\nWDQS_PORT=70000\r\n"
                   "[Config]\r\nPLYN_TRACE_PATH=/tmp/trace\r\nWORD=abc\r\n", f);
        std::fclose(f);
    }
    EXPECT_EQ(OzmiControlUshort("WDQS_PORT", 1533, "Connectivity").value(), 70000 % 65536);
    EXPECT_EQ(OzmiControlInt("WORD", 5, "Config").value(), 0);   // no number
    EXPECT_EQ(OzmiControlUlong("MISSING", 9, "Config").value(), 9u);
    EXPECT_STREQ(OzmiControlString("PLYN_TRACE_PATH", "x", "Config").value(), "/tmp/trace");
    OzmiDebug on("ONE_CATEGORY", "ONE"), off("TWO_CATEGORY"), twin("ONE_CATEGORY");
    EXPECT_TRUE(on.writes());
    EXPECT_FALSE(off.writes());   // level 2 keeps it silent
    EXPECT_EQ(twin.level(), 1);
    EXPECT_GE(OzmiDebug::categories()->count(), 3u);
    const std::string line = OzmiDebug("A_LABEL_LONGER_THAN_TWENTY_CHARACTERS").line("text");
    EXPECT_EQ(line.substr(0, 21), "A_LABEL_LONGER_THAN_ ");
    EXPECT_EQ(on.line("x").substr(0, 21), "ONE                  ");
    EXPECT_EQ(line.back(), '\n');
    std::remove(settingsPath().c_str());
}

TEST(OzmiSettings, TraceLinesGoToTheProgramsFileInTheTraceFolder)
{
    namespace fs = std::filesystem;
    const fs::path named = qantest::freshFolder("prly-trace");
    const auto readAll = [](const fs::path& folder) {
        std::vector<std::string> texts;
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            // <program>_yymmdd_HHMM.txt
            EXPECT_EQ(name.rfind(programName() + "_", 0), 0u) << name;
            EXPECT_EQ(name.size(), programName().size() + 16) << name;
            EXPECT_EQ(e.path().extension(), ".txt") << name;
            std::ifstream in(e.path());
            texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return texts;
    };
    for (const bool set : {true, false}) {
        const fs::path folder = set ? named : fs::path(programFolder() + "trace");
        fs::remove_all(folder);
        {
            std::ofstream ini(settingsPath(), std::ios::binary);
            ini << "[Debug]\r\nTRACED_CATEGORY=1\r\n";
            if (set)
                ini << "[Config]\r\nPLYN_TRACE_PATH=" << named.string() << "\r\n";
        }
        OzmiDebug::closeTraceFile();
        OzmiDebug traced("TRACED_CATEGORY", "TRACED");
        traced.print("first %d", 1);
        traced.print("second");
        EXPECT_EQ(fs::path(OzmiDebug::traceFilePath()).parent_path(), folder);
        OzmiDebug::closeTraceFile();
        const auto texts = readAll(folder);
        ASSERT_EQ(texts.size(), 1u) << folder;
        EXPECT_EQ(texts[0].substr(0, 21), "TRACED               ");
        EXPECT_NE(texts[0].find(" first 1\nTRACED"), std::string::npos) << texts[0];
        EXPECT_EQ(texts[0].substr(texts[0].size() - 8), " second\n");
        fs::remove_all(folder);
    }
    std::remove(settingsPath().c_str());
}

} // namespace
