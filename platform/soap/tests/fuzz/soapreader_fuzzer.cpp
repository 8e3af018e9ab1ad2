// platform/soap/tests/fuzz/soapreader_fuzzer.cpp — libFuzzer entry point over
// one reader of the toolkit, the check of soapfuzzing.h that QAN_FUZZ_CHECK
// names: soapmessage_fuzzer (checkMessage: a content type, a line feed and
// the body) and soapwsdl_fuzzer (checkWsdl: the text of a WSDL). Built only
// with -DQAN_FUZZERS=ON and clang:
//
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DQAN_FUZZERS=ON -DQAN_SANITIZE=ON \
//       -DQAN_BUILD_TESTS=OFF -DQAN_BUILD_BENCHMARKS=OFF
//   cmake --build build/fuzz --target soapmessage_fuzzer soapwsdl_fuzzer
//   build/fuzz/bin/soapmessage_fuzzer -max_total_time=600 corpus/ platform/soap/tests/data/message-seeds/
//
// The message seeds in the tree are the valid inputs the mutation test
// writes into QAN_FUZZ_SEED_DIR ("message-..."; "wsdl-..." too, beside the
// WSDL seeds of tests/data/wsdl-seeds/). An input found wrong
// belongs in platform/soap/tests/data/fuzz/ under such a name, where
// KeptFindings reads it.

#include "platform/soap/tests/soapfuzzing.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string wrong = soapfuzz::QAN_FUZZ_CHECK({reinterpret_cast<const char*>(data), size});
    if (!wrong.empty()) {
        std::fprintf(stderr, "%s\n", wrong.c_str());
        std::abort();
    }
    return 0;
}
