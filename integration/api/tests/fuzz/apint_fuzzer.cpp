// integration/api/tests/fuzz/apint_fuzzer.cpp — libFuzzer entry point over the
// specifier reader of the profile texts and the loader's path helper. Built
// only with -DQAN_FUZZERS=ON and clang:
//
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DQAN_FUZZERS=ON -DQAN_SANITIZE=ON \
//       -DQAN_BUILD_TESTS=OFF -DQAN_BUILD_BENCHMARKS=OFF
//   cmake --build build/fuzz --target apint_fuzzer
//   build/fuzz/bin/apint_fuzzer -max_total_time=600 integration/api/tests/data/seeds/
//
// The first byte chooses the reader; the rest is the text. An input found
// wrong belongs in tests/data/seeds/ with a case in apint_test.cpp.

#include "integration/api/ldrpath.h"
#include "integration/api/attrrefs.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        const std::string folder = apldr::folderOfPath(text);
        if (!folder.empty() && folder.back() != '\\' && folder.back() != ':' && folder.back() != ']')
            std::abort();
        return 0;
    }
    const std::string built = apint::buildValue(text, [](const std::string& name) {
        return name.size() % 2 ? std::string("%") + name + "%" : name + "\xC3\xBC";
    });
    if (built.size() > apint::kRefTextLongest)
        std::abort();
    return 0;
}
