#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

namespace qantest {

std::filesystem::path freshFolder(const std::string& name)
{
    static std::atomic<unsigned> counter{0};
    std::string leaf = name;
    if (leaf.empty()) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        leaf = info ? std::string(info->test_suite_name()) + "." + info->name() : "folder";
    }
    auto path = dataHome() / "t" / (leaf + "." + std::to_string(counter++));
    std::filesystem::create_directories(path);
    return path;
}

Bytes randomBytes(std::size_t n, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(gen());
    return out;
}

} // namespace qantest
