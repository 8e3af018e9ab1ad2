// services/engines/print/tests/tiffpages_test.cpp — the engine's look at a
// TIFF's pages, on the fuzzer's seeds and finds and on the raster corpus.

#include "services/engines/print/tests/fuzz/tiffpages_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// tests/fuzz/tiffpages_input.h aborts where a TIFF whose second page libtiff
// reads is taken for one of a single page. A seed named for its pages is
// answered by them; the well-formed TIFFs of the raster corpus are answered
// as libtiff counts their directories.
TEST(TiffPages, EverySeedIsCountedAsLibtiffReadsIt)
{
    const std::string path = (fs::temp_directory_path() / ("qan-tiffpages-test-" + std::to_string(getpid()) + ".tif"))
                                 .string();
    const auto ask = [&](const fs::path& file) {
        const std::string bytes = bytesOf(file);
        return tiffpagesfuzz::askAbout(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), path);
    };
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(QAN_TIFFPAGES_SEEDS)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const bool several = ask(entry.path());
        if (name.rfind("one-page", 0) == 0) {
            EXPECT_FALSE(several);
        } else if (name.rfind("three-pages", 0) == 0) {
            EXPECT_TRUE(several);
        }
        ++seeds;
    }
    EXPECT_GE(seeds, 7);
    int corpus = 0, ofSeveralPages = 0;
    for (const auto& entry : fs::directory_iterator(QAN_RASTER_CORPUS)) {
        if (entry.path().extension() != ".tif")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const bool several = ask(entry.path());
        EXPECT_EQ(several, tiffpagesfuzz::directoriesLibtiffReads(path) > 1);
        ++corpus;
        ofSeveralPages += several;
    }
    EXPECT_GE(corpus, 30);
    EXPECT_GE(ofSeveralPages, 10);
    fs::remove(path);
}

} // namespace
