// viewer/app/locateform.cpp — the viewer's form lookup: the application's
// lookup, then its forms folder.

#include "viewer/app/locateform.h"

#include "platform/module.h"

#include <strings.h>

#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace viewer {

namespace {
std::function<std::string(const std::string&)>& applicationLookup()
{
    static std::function<std::string(const std::string&)> lookup;
    return lookup;
}
} // namespace

void setApplicationFormLookup(std::function<std::string(const std::string&)> lookup)
{
    applicationLookup() = std::move(lookup);
}

std::int32_t LocateForm(const char* name, char* path, std::uint32_t size)
{
    if (!path || size == 0)
        return 0;
    path[0] = '\0';
    if (!name || !*name)
        return 0;
    // The application's lookup first: its pool, the forms application, the embedding window.
    if (const auto& lookup = applicationLookup()) {
        const std::string known = lookup(name);
        if (!known.empty()) {
            // A path cut short would name another file: such an answer is not used.
            if (known.size() + 1 > size)
                return 0;
            std::memcpy(path, known.c_str(), known.size() + 1);
            return 1;
        }
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(plat::dataHome()) / "forms", ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_regular_file(ec) || strcasecmp(it->path().stem().c_str(), name) != 0)
            continue;
        const std::string found = it->path().string();
        // A path cut short would name another file: such a form is not found.
        if (found.size() + 1 > size)
            return 0;
        std::memcpy(path, found.c_str(), found.size() + 1);
        return 1;
    }
    return 0;
}

} // namespace viewer

std::int32_t LocateForm(const char* name, char* path, std::uint32_t size) { return viewer::LocateForm(name, path, size); }
