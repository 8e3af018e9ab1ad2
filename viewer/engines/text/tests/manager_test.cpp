// The text engine under the engine manager over the tests' stand-in viewer.

#include "viewer/engines/text/tests/manager_fixture.h"

using namespace qzimg;
using texttest::TextUnderTheManager;

TEST_F(TextUnderTheManager, TheEngineClaimsTheFileAndItsPagesComeThroughTheManager)
{
    const std::string path = (folder_ / "three.any").string();
    std::ofstream(path) << "pages=3\nkind=1\n";
    EXPECT_EQ(qzImgGet(server_, QZIMG_GET_PATH_FILE_TYPE, 0, const_cast<char*>(path.c_str())), 2627);
    ASSERT_EQ(open(path, "cat"), 3);
    auto dc = drawn(3, 792, 1024);
    ASSERT_TRUE(dc);
    // Page kind 1: drawn 36 pixels inside a white page with a black edge.
    EXPECT_EQ(dc->pixel(0, 0), 0u);
    EXPECT_EQ(dc->pixel(20, 20), 0xFFFFFFu);
    EXPECT_EQ(dc->pixel(36, 36), 0u);
    EXPECT_EQ(dc->pixel(755, 987), 0u);
    EXPECT_EQ(dc->pixel(770, 1000), 0xFFFFFFu);
    close();
}
