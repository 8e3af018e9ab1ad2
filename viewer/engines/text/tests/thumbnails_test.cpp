// Thumbnail files of the text engine, read back by other readers of the
// compound-file and metafile formats.

#include "viewer/engines/text/tests/text_fixture.h"

#include "platform/comref.h"
#include "platform/storage.h"

using namespace texttest;

// Builds a three-page thumbnail file twice on the same path and has outside tools read the result
// each time. The first round makes the file. Between the rounds the test adds a stream of its own,
// so the second round shows that a rebuild replaces the pictures and leaves foreign elements
// alone. Two failing targets at the end check the return value and the error code.
TEST_F(TextEngineTest, EveryPageHasItsPictureAndPageOneIsInTheSummary)
{
    const std::uint32_t file = openFile(script("three.txt", "pages=3\n"));
    ASSERT_NE(file, 0u);
    auto build = fn<std::int32_t (*)(std::uint32_t, const char*)>("ImageEngBuildThumbNails");
    const std::string target = (folder_ / "three.thb").string();
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(build(file, target.c_str()), 1) << round << ": " << error();
        const std::string listing = qantest::commandOutput(
            "cd " + folder_.string() + " && /usr/bin/python3 -c \"import olefile, struct, sys\n"
            "o = olefile.OleFileIO(sys.argv[1])\n"
            "print(sorted('/'.join(e) for e in o.listdir()))\n"
            "for n in (1, 2, 3):\n"
            "    b = o.openstream('Page%d/ThumbNail' % n).read()\n"
            "    h = struct.unpack('<IIHHHH', b[:16])\n"
            "    print(n, h[0], h[1] - len(b) + 16, h[2:])\n"
            "    open('page%d.wmf' % n, 'wb').write(b[16:])\n"
            "print(o.get_metadata().thumbnail is not None)\" " + target);
        // The middle number is the size field less the bytes after the 16-byte header, so 8 means
        // the field also counts the mapping mode, width, height and zero. A 100-byte metafile
        // gives 108 - 116 + 16 = 8.
        EXPECT_EQ(listing, std::string(round == 1 ? "['\\x05SummaryInformation', " : "['\\x05SummaryInformation', 'Kept', ") +
                               "'Page1/ThumbNail', 'Page2/ThumbNail', 'Page3/ThumbNail']\n"
                           "1 3 8 (1, 96, 124, 0)\n2 3 8 (1, 96, 124, 0)\n3 3 8 (1, 96, 124, 0)\nTrue\n")
            << round;
        for (int n = 1; n <= 3; ++n) {
            const std::string svg =
                qantest::commandOutput("wmf2svg " + (folder_ / ("page" + std::to_string(n) + ".wmf")).string() + " 2>&1");
            EXPECT_NE(svg.find("<svg"), std::string::npos) << n << svg;
        }
        if (round == 2)
            break;
        // An element of the file's own, which the next build keeps.
        plat::ComRef<IStorage> root;
        // The storage is transacted, so the new stream reaches the file only through the Commit
        // below.
        ASSERT_EQ(plat::openDocfile(target.c_str(),
                                    plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE | plat::STGM_TRANSACTED, &root.p),
                  S_OK);
        plat::ComRef<plat::IStream> kept;
        ASSERT_EQ(root->CreateStream(u"Kept", plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE, 0, 0, &kept.p), S_OK);
        // The stream is let go before its parent commits; release() empties the holder, so the
        // reference is dropped once.
        kept.release()->Release();
        ASSERT_EQ(root->Commit(plat::STGC_ONLYIFCURRENT), S_OK);
    }
    EXPECT_EQ(build(file, nullptr), 0);
    EXPECT_EQ(error(), 5u);
    // The folder "none" does not exist, so the compound file can be neither opened nor made.
    EXPECT_EQ(build(file, (folder_ / "none" / "x.thb").c_str()), 0);
    EXPECT_EQ(error(), 1u);
    closeFile(file);
}
