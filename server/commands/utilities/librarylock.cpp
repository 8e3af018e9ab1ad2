// server/commands/utilities/librarylock.cpp — the lock of a name across every
// server of a library: the repository's, where this data home reaches it.

#include "server/commands/utilities/librarylock.h"

#include "server/commands/utilities/cdutsinternal.h"

#include "platform/namedlock.h"
#include "platform/module.h"
#include "server/repository/holdfast/holdfast.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockFolder = "locks";

std::string textOf(const char* value, std::size_t size) { return std::string(value, strnlen(value, size)); }

// A plain name of a folder in repositories/ (no path of its own).
bool plainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// The folder of an embedded Brixom or Velcor library's repository in this
// data home; empty when there is none.
fs::path embeddedFolder(const LibSession& session)
{
    std::string name;
    if (session.hdr.libType == vyxLibTypeBrixomDS) {
        name = textOf(session.brixom.achSystemAndMachine, sizeof session.brixom.achSystemAndMachine);
        name.resize(std::min(name.size(), name.find('^')));
        if (name.empty())
            name = textOf(session.brixom.achLibrarySystem, sizeof session.brixom.achLibrarySystem);
    } else if (session.hdr.libType == vyxLibTypeVelcorDoc) {
        name = textOf(session.velcorDoc.achLibraryMachine, sizeof session.velcorDoc.achLibraryMachine);
    }
    if (!plainName(name))
        return {};
    std::error_code ec;
    const fs::path folder = fs::path(plat::dataHome()) / "repositories" / name;
    return fs::is_directory(folder, ec) ? folder : fs::path();
}

struct Held {
    std::optional<hf::RepositoryLock> repository;
    std::optional<plat::NamedLockHold> file;
    bool everyServer = false;   // the repository's lock, or a lock file beside an embedded one
    bool held() const { return repository ? repository->held() : file && file->held(); }
};

}  // namespace

void* vyxcduts_libraryLockTake(IVyxDmsLibrary* driver, const char* name, DWORD waitMs)
{
    if (!name || !*name)
        return nullptr;
    try {
        auto held = std::make_unique<Held>();
        cduts::Session session(driver);
        std::string repository;
        if (SUCCEEDED(session.hr) && session.libType() == vyxLibTypeHoldfastMgr)
            repository = textOf(session.record.holdfast.achLibrarySystem, sizeof session.record.holdfast.achLibrarySystem);
        std::error_code ec;
        if (!repository.empty() && fs::is_directory(hf::Connection::repositoryFolder(repository), ec)) {
            held->repository.emplace(repository, name, std::chrono::milliseconds(waitMs));
            held->everyServer = true;
        } else if (const fs::path folder = SUCCEEDED(session.hr) ? embeddedFolder(session.record) : fs::path();
                   !folder.empty()) {
            fs::create_directory(folder / kLockFolder, ec);
            held->file.emplace((folder / kLockFolder).string(), name, waitMs);
            held->everyServer = true;
        } else {
            held->file.emplace(name, waitMs);
        }
        return held->held() ? held.release() : nullptr;
    } catch (const hf::Exception&) {
        return nullptr;   // the repository cannot be reached
    } catch (...) {
        return nullptr;
    }
}

void vyxcduts_libraryLockGive(void* lock) { delete static_cast<Held*>(lock); }

BOOL vyxcduts_libraryLockCoversEveryServer(const void* lock)
{
    return lock && static_cast<const Held*>(lock)->everyServer ? 1 : 0;
}
