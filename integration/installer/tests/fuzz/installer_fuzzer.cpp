// integration/installer/tests/fuzz/installer_fuzzer.cpp — libFuzzer entry
// point over the installer's readers of outside bytes. Built only with
// -DQAN_FUZZERS=ON and clang:
//
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DQAN_FUZZERS=ON -DQAN_SANITIZE=ON \
//       -DQAN_BUILD_TESTS=OFF -DQAN_BUILD_BENCHMARKS=OFF
//   cmake --build build/fuzz --target installer_fuzzer
//   build/fuzz/bin/installer_fuzzer -max_total_time=600 integration/installer/tests/data/seeds/
//
// An input found wrong belongs in tests/data/seeds/ with a case in the tests.

#include "integration/installer/tests/fuzz/installerfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    installerfuzz::oneInput(data, size);
    return 0;
}
