// contentname_fuzzer — libFuzzer's entry for a content file's name as a
// repository's database gives it back (each row of a library opened names
// its file so): a name the stores make is joined to the content folder and
// stays inside it, in the folder or in one subfolder of it; any other name
// joins to nothing, and its damage report names it without touching a file
// outside. Seeds: tests/data/contentname-seeds/.

#include "server/repository/common/contentfiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace {

[[noreturn]] void wrong(const char* what)
{
    std::fprintf(stderr, "content file name: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    namespace fs = std::filesystem;
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const fs::path folder = "/nonexistent-content-folder/content";
    const fs::path joined = repo::storedContentPath(folder, name);
    if (repo::isContentFileName(name) != !joined.empty())
        wrong("joined where the name is refused, or refused where it is taken");
    if (joined.empty())
        return 0;
    if (name.find('\0') != std::string_view::npos)
        wrong("a name with a NUL taken");
    const fs::path inside = joined.lexically_relative(folder);
    std::size_t parts = 0;
    for (const fs::path& part : inside) {
        if (part == ".." || part == "." || part.empty())
            wrong("a joined name leaves the content folder");
        ++parts;
    }
    if (parts < 1 || parts > 2 || joined.lexically_normal() != (folder / inside).lexically_normal())
        wrong("a joined name is not the folder's file or its subfolder's");
    if (repo::contentFileDamage(folder, name, 0).empty())
        wrong("a file that is not there reported whole");
    return 0;
}
