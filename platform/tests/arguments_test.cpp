// platform/tests/arguments_test.cpp — environment settings and configured
// command texts as a program's arguments.

#include "platform/tests/fuzz/arguments_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Only a name that can be one has a value: a zero byte once ended the name
// early, and the setting of the name's start was read for it.
TEST(ProgramArguments, ANameThatCannotBeASettingHasNoValue)
{
    setenv("QAN_ARGUMENTS_TEST", "set", 1);
    const std::string names[] = {"", "QAN_ARGUMENTS_TEST=set", std::string("QAN_ARGUMENTS_TEST\0x", 20),
                                 std::string("\0", 1)};
    for (const std::string& name : names)
        EXPECT_FALSE(plat::environmentVariable(name)) << name.size() << " bytes";
    EXPECT_EQ(plat::environmentVariable("QAN_ARGUMENTS_TEST"), "set");
    unsetenv("QAN_ARGUMENTS_TEST");
}

// The fuzzer's seeds and finds (tests/fuzz/arguments_input.h aborts on a
// wrong answer).
TEST(ProgramArguments, EverySeedCutsAsItReadsBack)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_ARGUMENTS_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        argumentsfuzz::readArguments(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 5);
}

} // namespace
