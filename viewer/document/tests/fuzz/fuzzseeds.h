// viewer/document/tests/fuzz/fuzzseeds.h — the viewer's libFuzzer programs
// write their valid inputs into QAN_FUZZ_SEED_DIR, when it is set, as a
// starting corpus (<prefix>-1, <prefix>-2 ...).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace viewerfuzz {

inline void writeSeeds(const char* prefix, const std::vector<std::vector<std::uint8_t>>& seeds)
{
    const char* folder = std::getenv("QAN_FUZZ_SEED_DIR");
    if (!folder)
        return;
    int n = 0;
    for (const std::vector<std::uint8_t>& seed : seeds)
        if (FILE* f = std::fopen((std::string(folder) + "/" + prefix + "-" + std::to_string(++n)).c_str(), "wb")) {
            std::fwrite(seed.data(), 1, seed.size(), f);
            std::fclose(f);
        }
}

inline std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

} // namespace viewerfuzz
