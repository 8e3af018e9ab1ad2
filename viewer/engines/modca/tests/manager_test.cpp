// ORVBR under the engine manager, as the viewer has it: the engine list
// names it, and a document of its files is shown through the manager.

#include "platform/profile.h"
#include "tests/support/testing.h"
#include "viewer/engines/manager/lumoieng.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace qzimg;

// Each stage hands a handle to the next: the server gives a document and a file, the document
// takes the file in and gives a page. The ASSERT checks stop the test where a later call would
// otherwise work on a zero handle.
TEST(ModcaEngineUnderTheManager, OpensAndCountsTheToolkitsFiles)
{
    const char* list = "VUZozaro.ini";
    ASSERT_EQ(plat::profileWriteStrings({{"QZIMG", "EnginesTotal", "1"},
                                         {"QZIMG", "EnginesToLoad", "1"},
                                         {"QZIMG", "Engine_1", "1"},
                                         {"Engine_1", "FileName", QAN_ORVBR_ENGINE}},
                                        list),
              0u);
    ASSERT_EQ(qzImgInitResource("ENU"), 1);
    const QZIMG_HANDLE server = qzImgInit(0, 1);
    ASSERT_NE(server, 0u);
    const std::string twoPages = std::string(QAN_MODCA_SEEDS) + "/two-pages.afp";
    EXPECT_EQ(qzImgGet(server, QZIMG_GET_PATH_FILE_TYPE, 0, const_cast<char*>(twoPages.c_str())), 2596);

    // The document starts without files. The file gets a handle of its own, and only ADDFILE joins
    // the two, which is why the page count is asked after that.
    const auto doc = static_cast<QZIMG_HANDLE>(qzImgDo(server, QZDSP_DO_INIT_DOCUMENT, 0, nullptr));
    ASSERT_NE(doc, 0u);
    const auto file =
        static_cast<std::uint32_t>(qzImgDo(server, QZIMG_DO_INIT_FILE, 0, const_cast<char*>(twoPages.c_str())));
    ASSERT_NE(file, 0u);
    EXPECT_NE(qzImgSet(doc, QZDSP_SET_DOC_ADDFILE, 0, reinterpret_cast<void*>(std::uintptr_t{file})), 0);
    EXPECT_EQ(qzImgGet(doc, QZDSP_GET_NUM_PAGES, 0, nullptr), 2);
    // Page 2 is the last of the two counted above, so opening it goes beyond the first page.
    const auto page = static_cast<QZIMG_HANDLE>(qzImgDo(doc, QZDSP_DO_INIT_PAGE, 2, nullptr));
    EXPECT_NE(page, 0u);
    // Handles are given back in the order page, document, file, server, so nothing is closed while
    // something opened from it is still in use.
    EXPECT_EQ(qzImgDo(page, QZDSP_DO_DEINIT_PAGE, 0, nullptr), 1);
    qzImgDo(doc, QZDSP_DO_DEINIT_DOCUMENT, 0, nullptr);
    EXPECT_EQ(qzImgDo(file, QZIMG_DO_DEINIT_FILE, 0, nullptr), 1);
    qzImgDeInit(server);
    // The engine's own setting joined the engine list's file.
    EXPECT_NE(qantest::fileContent(plat::profilePath(list)).find("TORVANE_TIFF=Yes"), std::string::npos);
    std::filesystem::remove(plat::profilePath(list));
}

} // namespace
