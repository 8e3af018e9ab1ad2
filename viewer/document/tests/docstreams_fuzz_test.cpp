// viewer/document/tests/docstreams_fuzz_test.cpp — the readers of the
// document storage streams on valid streams and on seeded mutations of them:
// every length and offset they take from the bytes stays inside them (the
// sanitizers stop the test otherwise). QAN_FUZZ_ITERATIONS runs more.
#include "viewer/document/tests/fuzz/docstreams_input.h"

#include "viewer/engines/thumbnails/thumbnailfile.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace docstreams_fuzz_test {

using Bytes = std::vector<std::uint8_t>;

int fuzzIterations()
{
    const char* text = std::getenv("QAN_FUZZ_ITERATIONS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 1500;
}

Bytes metafile()
{
    return {1, 0, 9, 0, 0, 3, 19, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0x1B, 4,
            124, 0, 96, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
}

std::vector<Bytes> seeds()
{
    viewer::SummaryInfo summary;
    summary.text(viewer::SummaryInfo::title) = "TITLE";
    summary.text(viewer::SummaryInfo::revision) = "3";
    summary.counts[viewer::SummaryInfo::pages] = 2;
    summary.times[viewer::SummaryInfo::lastSaved] = 0x01D5000000000000ull;
    summary.metafile = metafile();
    summary.mapMode = 1, summary.xExtent = 96, summary.yExtent = 124;
    const Bytes fileInfo{0, 0, 1, 0, 1, 0, 0, 0};
    Bytes fileName{9};
    for (char c : std::string("plan.tif"))
        fileName.push_back(std::uint8_t(c));
    fileName.insert(fileName.begin() + 1, 'a');
    return {summary.encode(), thumbs::thumbnailRecord(metafile()), fileInfo, fileName,
            Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
}

void mutate(Bytes& data, std::mt19937& random)
{
    static const std::uint32_t words[] = {0, 1, 3, 8, 15, 16, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFF, 0x10000, 48};
    const std::size_t at = data.empty() ? 0 : random() % data.size();
    switch (random() % 5) {
    case 0:
        if (!data.empty())
            data[at] ^= std::uint8_t(1u << (random() % 8));
        break;
    case 1:   // a length or an offset made large, small or odd
        if (data.size() >= 4) {
            const std::size_t word = (at & ~std::size_t{3}) % (data.size() - 3);
            const std::uint32_t v = words[random() % std::size(words)] + std::uint32_t(random() % 3);
            for (int i = 0; i < 4; ++i)
                data[word + std::size_t(i)] = std::uint8_t(v >> (8 * i));
        }
        break;
    case 2:
        data.resize(at);
        break;
    case 3:
        data.insert(data.begin() + std::ptrdiff_t(at), std::uint8_t(random()));
        break;
    default:
        if (!data.empty())
            data.erase(data.begin() + std::ptrdiff_t(at));
    }
}

TEST(DocumentStreams, TheReadersStayInsideEveryInput)
{
    const std::filesystem::path temp = qantest::freshFolder("temp");
    qantest::ScopedEnvironment tempVariable("TEMP", temp.string());
    const std::vector<Bytes> all = seeds();
    for (const Bytes& seed : all)
        docstreamsfuzz::readAllStreams(seed.data(), seed.size());
    std::mt19937 random(151);
    for (int i = 0; i < fuzzIterations(); ++i) {
        Bytes data = all[random() % all.size()];
        for (int m = 1 + int(random() % 4); m > 0; --m)
            mutate(data, random);
        docstreamsfuzz::readAllStreams(data.data(), data.size());
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp)) << "every file taken out was deleted";
}

} // namespace docstreams_fuzz_test
