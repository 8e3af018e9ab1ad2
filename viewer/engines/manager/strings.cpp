// viewer/engines/manager/strings.cpp — the viewer's language library
// (lumov + language): every dialog text and message of the manager.

#include "platform/langlib.h"
#include "viewer/engines/manager/manager.h"

#include <cstdio>
#include <mutex>

namespace qzimg {

namespace {

constexpr const char* kLibraryBase = "lumov";
constexpr const char* kDefaultLanguage = "ENU";

struct LanguageLibrary {
    std::mutex lock;
    plat::ModuleHandle module;
    ~LanguageLibrary()
    {
        if (module)
            plat::unloadModule(module);
    }
};

LanguageLibrary& library()
{
    static LanguageLibrary l;
    return l;
}

// The language is spliced into a library name: letters only, 1 to 8.
bool isLanguageTag(const char* tag)
{
    if (!tag)
        return false;
    std::size_t n = 0;
    for (; tag[n]; ++n) {
        const char c = tag[n];
        if (n >= 8 || !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return n > 0;
}

} // namespace

plat::ModuleHandle languageLibrary()
{
    std::lock_guard<std::mutex> hold(library().lock);
    return library().module;
}

std::string rs(unsigned id)
{
    std::string text;
    const plat::ModuleHandle module = languageLibrary();
    if (module && plat::loadString(module, id, text) != 0)
        text.clear();
    return text;
}

std::string rsOr(unsigned id, std::string_view fallback)
{
    std::string text = rs(id);
    return text.empty() ? std::string(fallback) : text;
}

std::string formatNumber(const std::string& format, long n)
{
    char out[300];
    std::snprintf(out, sizeof out, format.c_str(), static_cast<int>(n));
    return out;
}

std::string formatString(unsigned id, std::string_view conversions)
{
    std::string f = rs(id);
    std::string seen;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%')
            continue;
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        seen += i + 1 < f.size() ? f[i + 1] : '?';
        ++i;
    }
    return seen == conversions ? f : std::string();
}

IniNames iniNames()
{
    // The names the manager writes itself stand in for a missing library, so
    // that an engine list written by the scan is read back without one.
    IniNames n;
    n.file = "VUZozaro.ini";
    n.section = rsOr(20023, "QZIMG");
    n.engineSection = rsOr(20024, "Engine_%d");
    n.blockKey = rsOr(20025, "EnginesBlocked");
    n.total = rsOr(20026, "EnginesTotal");
    n.toLoad = rsOr(20027, "EnginesToLoad");
    n.engineKey = rsOr(20028, "Engine_%d");
    n.fileName = rsOr(20029, "FileName");
    // Only a format with one number may be handed to the formatter.
    for (std::string* f : {&n.engineSection, &n.engineKey}) {
        const std::size_t at = f->find('%');
        if (at == std::string::npos || f->compare(at, 2, "%d") != 0 || f->find('%', at + 1) != std::string::npos)
            *f = "Engine_%d";
    }
    return n;
}

} // namespace qzimg

using namespace qzimg;

extern "C" QAN_EXPORT std::int32_t qzImgInitResource(const char* language)
{
    try {
        const char* tag = isLanguageTag(language) ? language : kDefaultLanguage;
        const plat::ModuleHandle module = plat::openLanguageLibrary(kLibraryBase, tag);
        if (!module)
            return 0;
        std::lock_guard<std::mutex> hold(library().lock);
        if (library().module)
            plat::unloadModule(library().module);
        library().module = module;
        return 1;
    } catch (...) {
        return 0;
    }
}
