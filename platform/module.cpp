// platform/module.cpp — module folder, data home and the module loader.
//
// One registry maps each loaded file (by its canonical path) to an entry with
// its own reference count, so that one file has one handle however it was
// named. The loader is only ever asked outside the registry's lock: it holds
// a lock of its own while it opens, closes or searches objects, and runs a
// module's constructors and destructors under it, which may load or unload
// modules in turn (a library that loads its language libraries when it is
// loaded) and so take the registry's lock inside the loader's.
//
// The server asks for the module of an address and for an export on every
// command it dispatches. The loader answers both under its own process-wide
// lock (dladdr walks every object and the symbol table of the one found), so
// the registry answers them itself: each entry keeps the address ranges of
// its object's segments and the exports already looked up, both valid while
// the entry holds the object open.

#include "platform/module.h"
#include "platform/asciitext.h"

#include "platform/module_internal.h"
#include "platform/slot.h"
#include "platform/winerror.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plat {
namespace {

// One loaded segment of an object: [start, end).
struct Segment {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

// Looks names up by string_view without making a string of each.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

struct LoadedModule {
    std::string path;                               // canonical where it could be resolved
    bool resolved = false;                          // path is canonical
    void* code = nullptr;                           // dlopen handle; null for a string table
    const link_map* image = nullptr;                // to tell its own symbols from its dependencies'
    std::vector<Segment> segments;                  // of image, read before the entry is entered
    std::unordered_map<std::string, void*, NameHash, std::equal_to<>> exports;   // found so far
    std::shared_ptr<const detail::StringTable> strings;
    std::uint32_t references = 0;
    bool resident = false;                          // in the process before the loader knew it
    Slot<LoadedModule> slot;
};

struct ModuleTable {
    std::mutex lock;
    std::unordered_map<std::string, LoadedModule*> byPath;
    // The entry that stands for each object in the process; dlopen hands one
    // object out under every name that reaches its file.
    std::unordered_map<const link_map*, LoadedModule*> byImage;
    // The segments of the objects in byImage, by their start: objects open
    // at once do not overlap.
    std::map<std::uintptr_t, std::pair<std::uintptr_t, LoadedModule*>> bySegment;

    LoadedModule* find(ModuleHandle m) const noexcept { return Slot<LoadedModule>::fromId(m.id).get(); }

    LoadedModule* holding(const void* address) const noexcept
    {
        const auto at = reinterpret_cast<std::uintptr_t>(address);
        auto it = bySegment.upper_bound(at);
        if (it == bySegment.begin())
            return nullptr;
        --it;
        return at < it->second.first ? it->second.second : nullptr;
    }

    void enterImage(LoadedModule* entry)
    {
        if (!entry->image || !byImage.emplace(entry->image, entry).second)
            return;
        try {
            for (const Segment& s : entry->segments)
                bySegment.emplace(s.start, std::pair{s.end, entry});
        } catch (...) {
            // Addresses in the segments left out are asked of the loader.
        }
    }

    void eraseImage(LoadedModule* entry) noexcept
    {
        auto it = entry->image ? byImage.find(entry->image) : byImage.end();
        if (it == byImage.end() || it->second != entry)
            return;
        byImage.erase(it);
        for (const Segment& s : entry->segments)
            if (auto at = bySegment.find(s.start); at != bySegment.end() && at->second.second == entry)
                bySegment.erase(at);
    }
};

ModuleTable& moduleTable()
{
    static ModuleTable* r = new ModuleTable;   // outlives every module's destructors
    return *r;
}

// ---- per-thread error ------------------------------------------------------

thread_local DWORD tlsErrorCode = ERROR_SUCCESS;
thread_local char tlsErrorText[512] = "";

__attribute__((format(printf, 2, 3))) void fail(DWORD code, const char* format, ...) noexcept
{
    tlsErrorCode = code;
    va_list args;
    va_start(args, format);
    std::vsnprintf(tlsErrorText, sizeof tlsErrorText, format, args);
    va_end(args);
}

const char* dlText() noexcept
{
    const char* text = dlerror();
    return text ? text : "unknown loader error";
}

// ---- paths -----------------------------------------------------------------

// A name that ends in the suffix and has something before it.
bool hasSuffixIgnoringCase(std::string_view s, std::string_view suffix) noexcept
{
    return s.size() > suffix.size() && endsWithIgnoringCase(s, suffix);
}

bool isRegularFile(const std::string& path) noexcept
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The path without links, "." or ".."; the path as given where it cannot be
// resolved (then resolved, when asked, is false).
std::string canonical(const std::string& path, bool* resolved = nullptr)
{
    char buffer[PATH_MAX];
    const bool done = ::realpath(path.c_str(), buffer) != nullptr;
    if (resolved)
        *resolved = done;
    return done ? std::string(buffer) : path;
}

// Resolving a path costs a system call for each of its parts: a file in a
// folder already resolved needs only to be no link itself (noLink: known so).
std::string canonicalIn(bool folderResolved, const std::string& path, bool* resolved, bool noLink = false)
{
    struct stat st;
    if (folderResolved && (noLink || (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)))) {
        *resolved = true;
        return path;
    }
    return canonical(path, resolved);
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string programPath()
{
    return canonical("/proc/self/exe");
}

// The file in folder whose name equals leaf ignoring case; the exact name
// wins, then the first match in byte order so that the choice is stable.
// *noLink tells that the exact name was found as a file, not a link to one.
bool findIgnoringCase(const std::string& folder, const std::string& leaf, std::string& found, bool* noLink)
{
    const std::string prefix = folder == "/" ? folder : folder + "/";
    *noLink = false;
    struct stat st;
    if (::lstat((prefix + leaf).c_str(), &st) == 0 &&
        (S_ISREG(st.st_mode) || (S_ISLNK(st.st_mode) && isRegularFile(prefix + leaf)))) {
        *noLink = S_ISREG(st.st_mode);
        found = prefix + leaf;
        return true;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    std::string best;
    while (const dirent* e = ::readdir(dir)) {
        if (equalsIgnoringCase(e->d_name, leaf) && (best.empty() || best > e->d_name) &&
            isRegularFile(prefix + e->d_name))
            best = e->d_name;
    }
    ::closedir(dir);
    if (best.empty())
        return false;
    found = prefix + best;
    return true;
}

struct ModuleFile {
    std::string path;   // canonical where it could be resolved
    bool resolved = false;
    bool stringTable = false;
};

bool moduleFolderResolved() noexcept;

// Maps a Windows module name to the file that stands for it (rules in module.h);
// folderResolved says that a folder in the name is canonical already.
bool resolveModuleName(const char* name, ModuleFile& out, bool folderResolved = false)
{
    std::string written(name);
    for (char& c : written)
        if (c == '\\')
            c = '/';
    const auto slash = written.rfind('/');
    const std::string folder = slash == std::string::npos ? moduleFolder()
                               : slash == 0               ? std::string("/")
                                                          : written.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? written : written.substr(slash + 1);
    if (slash == std::string::npos)
        folderResolved = moduleFolderResolved();
    if (leaf.empty()) {
        fail(ERROR_MOD_NOT_FOUND, "'%s' names no module", name);
        return false;
    }

    std::vector<std::string> candidates;
    std::string stem = leaf;
    if (hasSuffixIgnoringCase(leaf, ".dll"))
        stem.resize(leaf.size() - 4);
    else if (leaf.find('.') != std::string::npos)
        stem.clear();   // another extension: the file name as it stands
    // The trace-log libraries that outside programs name are this layer's own.
    for (const char* traceLog : {"QanLog", "QanLog8171"})
        if (equalsIgnoringCase(stem, traceLog))
            stem = "QanPlatform";
    if (stem.empty()) {
        candidates.push_back(leaf);
    } else {
        candidates.push_back("lib" + stem + ".so");
        candidates.push_back(stem + ".strings");
    }

    std::string found;
    for (const auto& candidate : candidates) {
        bool noLink = false;
        if (findIgnoringCase(folder, candidate, found, &noLink)) {
            out.path = canonicalIn(folderResolved, found, &out.resolved, noLink);
            out.stringTable = hasSuffixIgnoringCase(out.path, ".strings");
            return true;
        }
    }
    fail(ERROR_MOD_NOT_FOUND, "module '%s' not found: no %s in %s", name, candidates.front().c_str(),
         folder.c_str());
    return false;
}

const link_map* imageOf(void* code) noexcept
{
    link_map* image = nullptr;
    return code && ::dlinfo(code, RTLD_DI_LINKMAP, &image) == 0 ? image : nullptr;
}

// The loaded segments of an open object, as dladdr tells addresses inside it.
std::vector<Segment> segmentsOf(const link_map* image)
{
    struct Search {
        const link_map* image;
        std::vector<Segment> segments;
    } search{image, {}};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            const bool named = info->dlpi_name == s->image->l_name ||
                               (info->dlpi_name && s->image->l_name && !std::strcmp(info->dlpi_name, s->image->l_name));
            if (info->dlpi_addr != s->image->l_addr || !named)
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& h = info->dlpi_phdr[i];
                if (h.p_type == PT_LOAD && h.p_memsz > 0)
                    s->segments.push_back({info->dlpi_addr + h.p_vaddr, info->dlpi_addr + h.p_vaddr + h.p_memsz});
            }
            return 1;
        },
        &search);
    return std::move(search.segments);
}

// Takes one reference on the entry of path, if there is one.
bool addReference(const std::string& path, ModuleHandle& handle)
{
    ModuleTable& r = moduleTable();
    std::lock_guard guard(r.lock);
    auto it = r.byPath.find(path);
    if (it == r.byPath.end())
        return false;
    ++it->second->references;
    handle.id = it->second->slot.id();
    return true;
}

// Enters a newly opened module, or counts one more reference when another
// thread (or the module's own constructors) entered the same file meanwhile;
// then the surplus dlopen handle is returned through surplus for closing.
ModuleHandle enter(std::unique_ptr<LoadedModule> entry, std::uint32_t references, void*& surplus)
{
    ModuleTable& r = moduleTable();
    std::lock_guard guard(r.lock);
    auto it = r.byPath.find(entry->path);
    if (it != r.byPath.end()) {
        it->second->references += references;
        surplus = entry->code;
        return ModuleHandle{it->second->slot.id()};
    }
    entry->references = references;
    entry->slot = Slot<LoadedModule>::adopt(entry.get());
    if (entry->slot.empty()) {
        fail(ERROR_NOT_ENOUGH_MEMORY, "no room for another module handle");
        surplus = entry->code;
        return {};
    }
    r.byPath.emplace(entry->path, entry.get());
    r.enterImage(entry.get());
    return ModuleHandle{entry.release()->slot.id()};
}

const char kAnchor = 0;   // an address inside this library

struct ModuleHome {
    std::string folder;
    bool resolved = false;   // the folder is canonical
};

// Resolved once for the process.
const ModuleHome& moduleHome()
{
    static const ModuleHome home = [] {
        ModuleHome h;
        Dl_info info;
        if (::dladdr(&kAnchor, &info) && info.dli_fname && *info.dli_fname)
            h.folder = folderOf(canonical(info.dli_fname, &h.resolved));
        else
            h.folder = folderOf(canonical("/proc/self/exe", &h.resolved));
        return h;
    }();
    return home;
}

bool moduleFolderResolved() noexcept
{
    try {
        return moduleHome().resolved;
    } catch (...) {
        return false;
    }
}

} // namespace

std::string moduleFolder() noexcept
{
    try {
        return moduleHome().folder;
    } catch (...) {
        return {};
    }
}

std::string dataHome() noexcept
{
    try {
        const char* home = std::getenv("QAN_HOME");
        if (!home || !*home)
            return moduleFolder();
        std::string path(home);
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    } catch (...) {
        return {};
    }
}

namespace {

ModuleHandle loadModuleNamed(const char* name, bool folderResolved) noexcept
{
    try {
        if (!name || !*name) {
            fail(ERROR_MOD_NOT_FOUND, "no module name given");
            return {};
        }
        ModuleFile file;
        if (!resolveModuleName(name, file, folderResolved))
            return {};
        ModuleHandle handle;
        if (addReference(file.path, handle))
            return handle;

        auto entry = std::make_unique<LoadedModule>();
        entry->path = file.path;
        entry->resolved = file.resolved;
        if (file.stringTable) {
            std::string error;
            entry->strings = detail::readStringTable(file.path, error);
            if (!entry->strings) {
                fail(ERROR_BAD_FORMAT, "%s", error.c_str());
                return {};
            }
        } else {
            entry->code = ::dlopen(file.path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!entry->code) {
                fail(ERROR_BAD_EXE_FORMAT, "module '%s' cannot be loaded: %s", name, dlText());
                return {};
            }
            entry->image = imageOf(entry->code);
            if (entry->image)
                entry->segments = segmentsOf(entry->image);
        }
        void* surplus = nullptr;
        handle = enter(std::move(entry), 1, surplus);
        if (surplus)
            ::dlclose(surplus);
        return handle;
    } catch (...) {
        fail(ERROR_NOT_ENOUGH_MEMORY, "out of memory loading a module");
        return {};
    }
}

} // namespace

ModuleHandle loadModule(const char* name) noexcept { return loadModuleNamed(name, false); }

void* moduleSymbol(ModuleHandle module, const char* name) noexcept
{
    ModuleTable& r = moduleTable();
    void* code = nullptr;
    const link_map* image = nullptr;
    {
        std::lock_guard guard(r.lock);
        LoadedModule* entry = r.find(module);
        if (!entry) {
            fail(ERROR_INVALID_HANDLE, "invalid module handle %#x", module.id);
            return nullptr;
        }
        if (!name || !*name) {
            fail(ERROR_PROC_NOT_FOUND, "no symbol name given");
            return nullptr;
        }
        if (auto known = entry->exports.find(std::string_view(name)); known != entry->exports.end())
            return known->second;
        if (!entry->code) {
            fail(ERROR_PROC_NOT_FOUND, "symbol '%s' not found in %s", name, entry->path.c_str());
            return nullptr;
        }
        // The loader is asked outside the table's lock: it takes its own,
        // which a thread loading a module holds while the module's
        // constructors load others through this table. The reference keeps
        // the object open meanwhile.
        ++entry->references;
        code = entry->code;
        image = entry->image;
    }
    void* symbol = ::dlsym(code, name);
    // dlsym also searches the module's dependencies; only the module's own
    // exports count, as on Windows.
    if (symbol && image) {
        Dl_info info;
        link_map* owner = nullptr;
        if (!::dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || owner != image)
            symbol = nullptr;
    }
    if (symbol) {
        std::lock_guard guard(r.lock);
        if (LoadedModule* entry = r.find(module)) {
            try {
                entry->exports.emplace(name, symbol);
            } catch (...) {
                // Found all the same; only not kept for the next look.
            }
        }
    } else {
        std::lock_guard guard(r.lock);
        const LoadedModule* entry = r.find(module);
        fail(ERROR_PROC_NOT_FOUND, "symbol '%s' not found in %s", name, entry ? entry->path.c_str() : "the module");
    }
    unloadModule(module);   // the reference taken above; never fails, so the error stands
    return symbol;
}

bool unloadModule(ModuleHandle module) noexcept
{
    LoadedModule* gone = nullptr;
    {
        ModuleTable& r = moduleTable();
        std::lock_guard guard(r.lock);
        LoadedModule* entry = r.find(module);
        if (!entry) {
            fail(ERROR_INVALID_HANDLE, "invalid module handle %#x", module.id);
            return false;
        }
        if (entry->references > 0)
            --entry->references;
        if (entry->references > 0 || entry->resident)
            return true;
        r.byPath.erase(entry->path);
        r.eraseImage(entry);
        entry->slot.release();
        gone = entry;
    }
    if (gone->code)
        ::dlclose(gone->code);
    delete gone;
    return true;
}

ModuleHandle moduleOfAddress(const void* address) noexcept
{
    try {
        if (!address) {
            fail(ERROR_MOD_NOT_FOUND, "no module holds address %p", address);
            return {};
        }
        {
            ModuleTable& r = moduleTable();
            std::lock_guard guard(r.lock);
            if (const LoadedModule* entry = r.holding(address))
                return ModuleHandle{entry->slot.id()};
        }
        Dl_info info;
        link_map* image = nullptr;
        if (!::dladdr1(address, &info, reinterpret_cast<void**>(&image), RTLD_DL_LINKMAP) || !image) {
            fail(ERROR_MOD_NOT_FOUND, "no module holds address %p", address);
            return {};
        }
        {
            // An object already entered is the module, whatever its file
            // has become since.
            ModuleTable& r = moduleTable();
            std::lock_guard guard(r.lock);
            if (auto it = r.byImage.find(image); it != r.byImage.end())
                return ModuleHandle{it->second->slot.id()};
        }
        const bool isProgram = image->l_name == nullptr || *image->l_name == '\0';
        auto entry = std::make_unique<LoadedModule>();
        entry->path = isProgram ? canonical("/proc/self/exe", &entry->resolved)
                                : canonical(image->l_name, &entry->resolved);
        {
            ModuleTable& r = moduleTable();
            std::lock_guard guard(r.lock);
            auto it = r.byPath.find(entry->path);
            if (it != r.byPath.end())
                return ModuleHandle{it->second->slot.id()};
        }
        // Holding it open keeps the handle valid for the life of the process.
        entry->code = ::dlopen(isProgram ? nullptr : image->l_name, RTLD_LAZY | RTLD_NOLOAD);
        if (!entry->code) {
            fail(ERROR_MOD_NOT_FOUND, "module %s: %s", entry->path.c_str(), dlText());
            return {};
        }
        entry->image = image;
        entry->segments = segmentsOf(image);
        entry->resident = true;
        void* surplus = nullptr;
        ModuleHandle handle = enter(std::move(entry), 0, surplus);
        if (surplus)
            ::dlclose(surplus);
        return handle;
    } catch (...) {
        fail(ERROR_NOT_ENOUGH_MEMORY, "out of memory");
        return {};
    }
}

ModuleHandle loadModuleBeside(const void* anchor, const char* name) noexcept
{
    try {
        if (!name || !*name || std::strpbrk(name, "/\\")) {
            fail(ERROR_MOD_NOT_FOUND, "'%s' is not a module name", name ? name : "");
            return {};
        }
        const ModuleHandle beside = moduleOfAddress(anchor);
        std::string path;
        bool resolved = false;
        if (!beside) {
            path = canonical("/proc/self/exe", &resolved);
        } else {
            ModuleTable& r = moduleTable();
            std::lock_guard guard(r.lock);
            if (const LoadedModule* entry = r.find(beside)) {
                path = entry->path;
                resolved = entry->resolved;
            } else {
                fail(ERROR_INVALID_HANDLE, "invalid module handle %#x", beside.id);
            }
        }
        const auto cut = path.rfind('/');
        if (path.empty() || cut == std::string::npos)
            return {};
        return loadModuleNamed((path.substr(0, cut + 1) + name).c_str(), resolved);
    } catch (...) {
        fail(ERROR_NOT_ENOUGH_MEMORY, "out of memory loading a module");
        return {};
    }
}

std::string moduleFileName(ModuleHandle module) noexcept
{
    std::string path;
    try {
        if (!module)
            return programPath();
        ModuleTable& r = moduleTable();
        std::lock_guard guard(r.lock);
        if (const LoadedModule* entry = r.find(module))
            path = entry->path;
        else
            fail(ERROR_INVALID_HANDLE, "invalid module handle %#x", module.id);
    } catch (...) {
        fail(ERROR_NOT_ENOUGH_MEMORY, "out of memory");
        path.clear();
    }
    return path;
}

DWORD moduleErrorCode() noexcept { return tlsErrorCode; }

const char* moduleErrorText() noexcept { return tlsErrorText; }

namespace detail {

TableLookup stringTableOf(ModuleHandle module, std::shared_ptr<const StringTable>& table)
{
    ModuleTable& r = moduleTable();
    std::lock_guard guard(r.lock);
    const LoadedModule* entry = r.find(module);
    if (!entry)
        return TableLookup::staleHandle;
    if (!entry->strings)
        return TableLookup::noTable;
    table = entry->strings;
    return TableLookup::found;
}

} // namespace detail
} // namespace plat
