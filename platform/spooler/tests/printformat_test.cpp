// platform/spooler/tests/printformat_test.cpp — the type a print file is
// sent with, read from its first bytes.

#include "platform/spooler/printformat.h"
#include "platform/spooler/tests/fuzz/printformat_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string typeOf(const std::string& bytes)
{
    return plat::printformat::knownFormat(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Text is sent as text only when it is UTF-8; anything else is left to the
// scheduler's own typing, which a wrong "text/plain" would overrule.
TEST(PrintFileTypes, OnlyWellFormedUtf8IsCalledText)
{
    const struct {
        const char* what;
        std::string bytes;
        const char* type;
    } cases[] = {
        {"ASCII with layout bytes", "one\ttwo\r\nthree\f", "text/plain"},
        {"two-, three- and four-byte forms", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "text/plain"},
        {"a form the block's end cut", "euro \xe2\x82", "text/plain"},
        {"a cut form after E0", "x \xe0\xa0", "text/plain"},
        {"a cut form after F4", "x \xf4\x8f\xbf", "text/plain"},
        {"an overlong slash", "a\xe0\x80\xaf", ""},
        {"an overlong four-byte form", "a\xf0\x80\x80\xaf", ""},
        {"an encoded surrogate", "a\xed\xa0\x80 b", ""},
        {"a value above U+10FFFF", "a\xf4\x90\x80\x80", ""},
        {"a lead byte no form has", "a\xf5\x80\x80\x80", ""},
        {"a cut overlong start", "a\xe0\x80", ""},
        {"a stray continuation byte", "a\x80", ""},
        {"Latin-1", "caf\xe9 au lait", ""},
        {"a control byte", "a\x01" "b", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typeOf(c.bytes), c.type) << c.what;
}

// The fuzzer's seeds and finds (tests/fuzz/printformat_input.h aborts on a
// wrong answer).
TEST(PrintFileTypes, EverySeedIsTypedAsItsBytesSay)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_SPOOLER_TEST_DATA "/format-seeds")) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        printformatfuzz::readType(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 10);
    EXPECT_EQ(typeOf("%PDF-1.7\n"), "application/pdf");
    EXPECT_EQ(typeOf(std::string("II*\0", 4)), "image/tiff");
    EXPECT_EQ(typeOf(""), "");
}

} // namespace
