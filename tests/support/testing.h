// tests/support/testing.h — small helpers shared by the test programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qantest {

using Bytes = std::vector<std::uint8_t>;

// The data home (QAN_HOME) of this test run: a fresh temporary folder.
const std::filesystem::path& dataHome();

// A fresh empty folder under the data home, named after the running test.
std::filesystem::path freshFolder(const std::string& name = {});

// Deterministic pseudo-random bytes.
Bytes randomBytes(std::size_t n, std::uint32_t seed);

} // namespace qantest
