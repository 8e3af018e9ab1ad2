// tests/support/fuzz_folder.h — the folder a libFuzzer program's readers
// write into: made under the temporary folder as the run starts, removed
// with everything in it when the run ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qantest {

struct FuzzFolder {
    std::filesystem::path path;
    explicit FuzzFolder(const char* program)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(program) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~FuzzFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;
};

} // namespace qantest
