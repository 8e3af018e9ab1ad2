// The summary of thumbnail files written byte for byte and read back.

#include "viewer/engines/thumbnails/summaryinfo.h"

#include "platform/comref.h"
#include "platform/storage.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

using thumbs::SummaryInfo;

std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(ThumbnailSummary, ATitleAloneIsA76ByteStream)
{
    SummaryInfo info;
    info.strings[0] = "abc";
    const auto bytes = info.encode();
    ASSERT_EQ(bytes.size(), 76u);
    EXPECT_EQ(u32(bytes, 0), 0x0000FFFEu);
    EXPECT_EQ(u32(bytes, 4) >> 16, 2u);
    EXPECT_EQ(u32(bytes, 24), 1u);
    const std::uint8_t format[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                     0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
    EXPECT_EQ(std::memcmp(bytes.data() + 28, format, 16), 0);
    EXPECT_EQ(u32(bytes, 44), 48u);
    EXPECT_EQ(u32(bytes, 48), 28u);
    EXPECT_EQ(u32(bytes, 52), 1u);
    EXPECT_EQ(u32(bytes, 56), 2u);
    EXPECT_EQ(u32(bytes, 60), 16u);
    EXPECT_EQ(u32(bytes, 64), 30u);
    EXPECT_EQ(u32(bytes, 68), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 72)), "abc");

    SummaryInfo read;
    ASSERT_TRUE(read.decode(bytes));
    EXPECT_EQ(read.strings[0], "abc");
    // No created time in the file: it reads as now.
    const std::uint64_t now = thumbs::fileTimeNow();
    EXPECT_LE(read.times[2], now);
    EXPECT_GT(read.times[2], now - 600'000'000ull);
}

TEST(ThumbnailSummary, EveryPropertyRoundTripsAndEmptyOnesAreLeftOut)
{
    SummaryInfo info;
    const char* texts[9] = {"abcd", "s", "author", "k", "comments", "t", "last", "7", "app"};
    for (int i = 0; i < 9; ++i)
        info.strings[i] = texts[i];
    info.times = {1, 2, 3, 0x01D0000000000004ull};
    info.counts = {3, 40, 500};
    info.mapMode = 1;
    info.xExtent = 96;
    info.yExtent = 124;
    info.metafile = {1, 0, 9, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    info.classId[0] = 0x42;
    const auto bytes = info.encode();
    // Values start at multiples of 4 from the section: "abcd" takes 5 bytes
    // and 3 of padding.
    const std::uint32_t count = u32(bytes, 52);
    ASSERT_EQ(count, 17u);
    for (std::uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(u32(bytes, 60 + 8 * i) % 4, 0u) << i;
    EXPECT_EQ(u32(bytes, 60 + 8) - u32(bytes, 60), 16u);
    EXPECT_EQ(u32(bytes, 48), bytes.size() - 48);

    SummaryInfo read;
    ASSERT_TRUE(read.decode(bytes));
    EXPECT_EQ(read.strings, info.strings);
    EXPECT_EQ(read.times, info.times);
    EXPECT_EQ(read.counts, info.counts);
    EXPECT_EQ(read.metafile, info.metafile);
    EXPECT_EQ(read.xExtent, 96);
    EXPECT_EQ(read.yExtent, 124);
    EXPECT_EQ(read.classId, info.classId);

    // Written back without the comments and the counts: they are gone, the
    // class identifier stays.
    read.strings[4].clear();
    read.counts = {};
    SummaryInfo again;
    ASSERT_TRUE(again.decode(read.encode()));
    EXPECT_EQ(u32(read.encode(), 52), 13u);
    EXPECT_EQ(again.strings[4], "");
    EXPECT_EQ(again.counts, (std::array<std::uint32_t, 3>{}));
    EXPECT_EQ(again.classId[0], 0x42);

    // A picture in another clipboard format is passed over, the rest read.
    auto bitmapThumb = bytes;
    const std::uint32_t last = u32(bytes, 56 + 8 * 16 + 4);
    bitmapThumb[48 + last + 4] = 8;
    SummaryInfo skipped;
    ASSERT_TRUE(skipped.decode(bitmapThumb));
    EXPECT_TRUE(skipped.metafile.empty());
    EXPECT_EQ(skipped.strings[8], "app");

    // Cut anywhere, the stream is read within its bytes.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SummaryInfo cut;
        cut.decode(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
    }
}

TEST(ThumbnailSummary, IsWrittenIntoTheCompoundFileAndReadBack)
{
    const std::filesystem::path folder = qantest::freshFolder();
    const std::string path = (folder / "thumbs.stg").string();
    // A compound file without a summary: nothing is read, nothing changes.
    {
        plat::ComRef<IStorage> root;
        ASSERT_EQ(plat::createDocfile(path.c_str(), plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE, &root.p), S_OK);
        plat::ComRef<plat::IStorage> page;
        ASSERT_EQ(root->CreateStorage(u"Page1", plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE, 0, 0, &page.p), S_OK);
    }
    SummaryInfo info;
    info.strings[1] = "kept";
    bool found = true;
    ASSERT_EQ(thumbs::readSummaryFile(path.c_str(), info, found), S_OK);
    EXPECT_FALSE(found);
    EXPECT_EQ(info.strings[1], "kept");

    info = SummaryInfo{};
    info.strings[0] = "abc";
    ASSERT_EQ(thumbs::writeSummaryFile(path.c_str(), info), S_OK);
    // Another reader of the format finds the same stream, its title, and the
    // storage that was there.
    const std::string olefile = qantest::commandOutput(
        "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
        "print(len(o.openstream('\\x05SummaryInformation').read()), o.get_metadata().title.decode(), "
        "sorted('/'.join(e) for e in o.listdir(storages=True)))\" " + path);
    EXPECT_EQ(olefile, "76 abc ['\\x05SummaryInformation', 'Page1']\n");

    // Written again over a longer summary, read back whole.
    info.strings[4] = "a longer comment";
    info.metafile = {1, 0, 9, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    info.mapMode = 1;
    ASSERT_EQ(thumbs::writeSummaryFile(path.c_str(), info), S_OK);
    SummaryInfo read;
    ASSERT_EQ(thumbs::readSummaryFile(path.c_str(), read, found), S_OK);
    EXPECT_TRUE(found);
    EXPECT_EQ(read.strings[4], "a longer comment");
    EXPECT_EQ(read.metafile, info.metafile);

    // A new file is made; a folder that is not there is an error.
    const std::string fresh = (folder / "new.stg").string();
    EXPECT_EQ(thumbs::writeSummaryFile(fresh.c_str(), info), S_OK);
    EXPECT_EQ(thumbs::readSummaryFile(fresh.c_str(), read, found), S_OK);
    EXPECT_TRUE(found);
    EXPECT_LT(thumbs::writeSummaryFile((folder / "none" / "x.stg").string().c_str(), info), 0);
}

} // namespace
