// tests/support/testing.h — small helpers shared by the test programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qantest {

using Bytes = std::vector<std::uint8_t>;

// The data home (QAN_HOME) of this test run: a fresh temporary folder.
const std::filesystem::path& dataHome();

// A fresh empty folder under the data home, named after the running test.
std::filesystem::path freshFolder(const std::string& name = {});

// Sets (or, with nullopt, removes) an environment variable for the life of
// the object and puts the old value back after.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, std::optional<std::string> value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Deterministic pseudo-random bytes.
Bytes randomBytes(std::size_t n, std::uint32_t seed);

} // namespace qantest
