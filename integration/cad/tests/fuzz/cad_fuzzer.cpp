// integration/cad/tests/fuzz/cad_fuzzer.cpp — libFuzzer entry point over what
// the CAD integrations read from outside: the viewer bridge's hidden-window
// message, the viewers' file names and request words, the raster viewer's
// selection buffer and the editor module's settings file. Built only with
// -DQAN_FUZZERS=ON and clang:
//
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DQAN_FUZZERS=ON -DQAN_SANITIZE=ON \
//       -DQAN_BUILD_TESTS=OFF -DQAN_BUILD_BENCHMARKS=OFF
//   cmake --build build/fuzz --target cad_fuzzer
//   build/fuzz/bin/cad_fuzzer -max_total_time=600 integration/cad/tests/data/seeds/
//
// An input found wrong belongs in tests/data/seeds/; the test program runs
// every seed through the same readers.

#include "integration/cad/tests/fuzz/cadfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    cadfuzz::oneInput(data, size);
    return 0;
}
