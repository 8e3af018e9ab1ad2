// cachename_fuzzer — libFuzzer's entry for the names a peer gives the cache
// manager: the input is the request's name as UTF-16 code units, as the
// SOAP service hands it on. The manager keeps the name inside its folder
// (qancamgr::confinedPath) and judges by it which library the file is of
// (server/soap/camgr/cachename.h); the program stops on a name whose path
// lands inside a library's folder while the judgement names no library or
// another one.

#include "server/soap/camgr/cachename.h"
#include "server/soap/camgr/camgr.h"
#include "platform/asciitext.h"
#include "platform/bstr.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kFolder = "/cache-server/daveruva/";

// The folders below the server folder the path passes through, as the file
// system reads them.
std::vector<std::string> stepsOf(std::string_view relative)
{
    std::vector<std::string> steps;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        const std::string_view step = relative.substr(start, end - start);
        if (!step.empty() && step != ".")
            steps.emplace_back(step);
        start = end + 1;
    }
    return steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const plat::Bstr name = plat::Bstr::copyOf(units);
    std::string path;
    if (!qancamgr::confinedPath(std::string(kFolder), name.get(), &path))
        return 0;
    if (path.compare(0, kFolder.size(), kFolder) != 0)
        std::abort();   // the path left the folder
    const qancamgr::CacheNameOwner owner = qancamgr::cacheNameOwner(plat::bstrToUtf8(name.get()));
    const std::vector<std::string> steps = stepsOf(std::string_view(path).substr(kFolder.size()));
    for (std::size_t i = 0; i + 2 < steps.size(); ++i) {
        if (steps[i] != "libs")
            continue;
        // The file lies in the folder of library steps[i + 1].
        if (owner.kind == qancamgr::CacheNameOwner::kUnclear)
            return 0;
        if (owner.kind != qancamgr::CacheNameOwner::kLibrary || !plat::equalsIgnoringCase(owner.library, steps[i + 1]))
            std::abort();
    }
    return 0;
}
