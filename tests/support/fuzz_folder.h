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

// A folder whose files live in memory (tmpfs), where a sync costs nothing,
// or the temporary folder where there is none: for readers that sync what
// they write, whose syncs would otherwise take most of each input's time.
inline std::filesystem::path memoryBackedTemp()
{
    const std::filesystem::path shm = "/dev/shm";
    return access(shm.c_str(), W_OK | X_OK) == 0 ? shm : std::filesystem::temp_directory_path();
}

struct FuzzFolder {
    std::filesystem::path path;
    explicit FuzzFolder(const char* program, const std::filesystem::path& under = std::filesystem::temp_directory_path())
    {
        std::string pattern = (under / (std::string(program) + "-XXXXXX")).string();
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
