// server/repository/holdfast/repositorylock.cpp — locks that hold across
// every server of a repository.

#include "server/repository/holdfast/session.h"

#include "platform/namedlock.h"

#include <filesystem>
#include <system_error>
#include <thread>

namespace hf {

namespace {
constexpr const char* kLockFolder = "locks";
}

struct RepositoryLock::State {
    std::string name;
    std::unique_ptr<sql::Backend> database;          // PostgreSQL: the connection that holds it
    std::optional<plat::NamedLockHold> machine;      // SQLite
};

RepositoryLock::RepositoryLock(std::string_view repository, std::string_view name, std::chrono::milliseconds wait)
    : state_(std::make_unique<State>())
{
    state_->name = std::string(name);
    const sql::StoreLocation location = detail::repositoryLocation(repository);
    if (location.engine != sql::Engine::PostgreSQL) {
        // Beside the database: every process that opens the repository shares
        // it, whatever its data home (the machine's lock folder is the data
        // home's).
        const std::filesystem::path folder = location.file.parent_path() / kLockFolder;
        std::error_code ec;
        std::filesystem::create_directory(folder, ec);
        state_->machine.emplace(folder.string(), state_->name, static_cast<DWORD>(wait.count()));
        held_ = state_->machine->held();
        return;
    }
    state_->database = sql::Backend::open(location, false);
    // The database does not wait with a time limit: it is asked again.
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        held_ = state_->database->tryNamedLock(state_->name);
        if (held_ || std::chrono::steady_clock::now() >= until)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

RepositoryLock::~RepositoryLock()
{
    if (held_ && state_->database) {
        try {
            state_->database->releaseNamedLock(state_->name);
        } catch (...) {
        }
    }
}

}  // namespace hf
