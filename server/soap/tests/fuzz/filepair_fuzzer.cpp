// server/soap/tests/fuzz/filepair_fuzzer.cpp — libFuzzer entry point over the
// readers of received file pairs: an input holds the indexes and the
// attachments (see filepairfuzzing.h), unpacked as the client and as the
// service do. Built only with -DQAN_FUZZERS=ON and clang:
//
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DQAN_FUZZERS=ON -DQAN_SANITIZE=ON \
//       -DQAN_BUILD_TESTS=OFF -DQAN_BUILD_BENCHMARKS=OFF
//   cmake --build build/fuzz --target filepair_fuzzer
//   build/fuzz/bin/filepair_fuzzer -max_total_time=600 corpus/
//
// It runs in a data home and temporary folder of its own, removed at exit.
// The corpus starts from the valid pairs the mutation test writes into
// QAN_FUZZ_SEED_DIR ("filepair-..."). An input found wrong belongs in
// server/soap/tests/data/ under such a name, with a test that reads it.

#include "server/soap/tests/filepairfuzzing.h"

#include "platform/module.h"

#include <cstdint>
#include <cstdlib>

namespace {

std::filesystem::path& home()
{
    static std::filesystem::path path;
    return path;
}

void removeHome()
{
    std::error_code ignored;
    std::filesystem::remove_all(home(), ignored);
}

void registerModule(const char* module)
{
    const plat::ModuleHandle handle = plat::loadModule(module);
    auto registerServer = handle ? plat::moduleFunction<HRESULT (*)()>(handle, "DllRegisterServer") : nullptr;
    if (registerServer == nullptr || FAILED(registerServer())) {
        std::fprintf(stderr, "%s cannot be registered: %s\n", module, plat::moduleErrorText());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qanfuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    home() = pattern;
    std::atexit(removeHome);
    std::filesystem::create_directories(home() / "tmp");
    setenv("QAN_HOME", pattern.c_str(), 1);
    setenv("TMPDIR", (home() / "tmp").c_str(), 1);
    registerModule("QanTrans");
    registerModule("QanPlatformSoap");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string wrong = filepairfuzz::checkFilePairs(filepairfuzz::decode(data, size), home());
    if (!wrong.empty()) {
        std::fprintf(stderr, "%s\n", wrong.c_str());
        std::abort();
    }
    return 0;
}
