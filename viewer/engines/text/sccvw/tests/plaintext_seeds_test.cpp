// viewer/engines/text/sccvw/tests/plaintext_seeds_test.cpp — the plain text
// fuzzer's seeds and finds, each a file opened and paged as the viewer
// pages it (tests/fuzz/plaintext_input.h aborts on a lost or cut byte).

#include "viewer/engines/text/sccvw/tests/fuzz/plaintext_input.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

TEST(PlainTextPages, EverySeedIsPagedWithoutALostByte)
{
    const std::filesystem::path folder = qantest::freshFolder("plaintext-seeds");
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_SCCVW_TEXT_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        plaintextfuzz::readText(folder / "document.txt", reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 4);
}
