// core/objects/tests/fuzz/objvariant_fuzzer.cpp — libFuzzer entry point over
// the readers of object variant forms (see objvariant_readers.h for the
// input's layout). Built only with -DQAN_FUZZERS=ON and clang:
//
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DQAN_FUZZERS=ON \
//       -DQAN_BUILD_TESTS=OFF -DQAN_BUILD_BENCHMARKS=OFF
//   cmake --build build/fuzz --target objvariant_fuzzer
//   build/fuzz/bin/objvariant_fuzzer -max_total_time=600 corpus/
//
// An input that crashes it belongs in core/objects/tests/data/ with the
// mutation test's FuzzFoundInputsAreRefusedSafely reading it.

#include "core/objects/tests/objvariant_readers.h"
#include "core/util/memory.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static objreaders::Places places;
    const auto liveBefore = plat::slots::liveCount();
    objreaders::readInput(data, size, places);
    if (plat::slots::liveCount() != liveBefore)
        std::abort();   // something read was not released by its free
    // Read again within a memory budget, as the library service reads a
    // request: from nothing to 1792 bytes for each byte of the input, as its
    // first byte says, so that reads run short at every step and free what
    // they made.
    if (size > 0) {
        UtlMemBudget budget(size * 256 * ((data[0] >> 3) & 7));
        objreaders::readInput(data, size, places);
    }
    if (plat::slots::liveCount() != liveBefore)
        std::abort();
    return 0;
}
