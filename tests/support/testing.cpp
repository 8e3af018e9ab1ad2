#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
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

std::filesystem::path freshFolderWith(std::initializer_list<const char*> files)
{
    const std::filesystem::path folder = freshFolder();
    std::filesystem::create_directories(folder / "sub");
    for (const char* f : files)
        std::ofstream(folder / f) << "x";
    return folder;
}

static void putEnvironment(const std::string& name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value) : name_(std::move(name))
{
    if (const char* old = std::getenv(name_.c_str()))
        old_ = old;
    putEnvironment(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() { putEnvironment(name_, old_); }

Bytes randomBytes(std::size_t n, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(gen());
    return out;
}

} // namespace qantest
