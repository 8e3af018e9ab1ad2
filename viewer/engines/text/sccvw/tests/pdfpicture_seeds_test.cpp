// viewer/engines/text/sccvw/tests/pdfpicture_seeds_test.cpp — the PDF and
// picture fuzzer's seeds and finds, each a file opened, its pages' texts
// read and its pages drawn as the viewer's text engine shows them
// (tests/fuzz/pdfpicture_input.h aborts on a wrong answer or page text).

#include "viewer/engines/text/sccvw/tests/fuzz/pdfpicture_input.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

TEST(PdfAndPictureFiles, EverySeedIsOpenedAndDrawnOrRefused)
{
    const std::filesystem::path folder = qantest::freshFolder("pdfpicture-seeds");
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_SCCVW_DOC_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        pdfpicturefuzz::readFile(folder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 5);
}
