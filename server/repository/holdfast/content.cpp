// server/repository/holdfast/content.cpp — large-object files in content/.

#include "server/repository/holdfast/content.h"

#include "server/repository/holdfast/exception.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <set>

namespace hf::detail {
namespace {

[[noreturn]] void hfContentFailure(const repo::Failure& failure)
{
    throw Exception(kErrStorage, failure.message, failure.errorNumber, "content");
}

const repo::ContentLayout kHfContentLayout{
    .folderName = "content",
    .lockName = "content.lock",
    .partialSuffix = ".tmp",
    .fileSuffix = ".lob",
    .lockTitle = "content",
    .readFailureNamesSource = true,
    .folderOpenFailureSaysSync = false,
    .fail = hfContentFailure,
    .spreadOverFolders = true,
    // Writers hold the content lock from before their content is stored
    // until their commit (Item::saving).
    .namesMadeAhead = true,
    .keepsLockFileOpen = true,
};

const char* const kChangesFolder = "content-changes";

std::string changeMarkName()
{
    static std::mutex guard;
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard<std::mutex> hold(guard);
    char name[40];
    std::snprintf(name, sizeof name, "%d-%016llx", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(random()));
    return name;
}

// The marks of changes that stopped part way, each held open and locked
// until this goes (removed first when it was told the folder is clean).
class StoppedChanges {
public:
    explicit StoppedChanges(const std::filesystem::path& repositoryFolder)
    {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(repositoryFolder / kChangesFolder, ec)) {
            const int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0)
                continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                marks_.emplace_back(entry.path(), fd);
            else
                ::close(fd);   // its change still runs
        }
    }
    ~StoppedChanges()
    {
        for (const auto& [mark, fd] : marks_) {
            if (cleaned_)
                ::unlink(mark.c_str());
            ::close(fd);
        }
    }
    StoppedChanges(const StoppedChanges&) = delete;
    StoppedChanges& operator=(const StoppedChanges&) = delete;
    bool empty() const { return marks_.empty(); }
    void cleaned() { cleaned_ = true; }

private:
    std::vector<std::pair<std::filesystem::path, int>> marks_;
    bool cleaned_ = false;
};

}  // namespace

ContentLock::ContentLock(const std::filesystem::path& repositoryFolder, bool exclusive)
    : repo::ContentLock(repositoryFolder, kHfContentLayout, exclusive)
{
}

StoredContent storeContentFile(const std::filesystem::path& contentFolder, const std::filesystem::path& source,
                               const std::string& mimeType, repo::SourceUse use)
{
    const bool keepText = mimeType.rfind("text/", 0) == 0;
    return repo::storeContentFile(contentFolder, source, kHfContentLayout,
                                  keepText ? repo::KeepText::any : repo::KeepText::none, use);
}

// The process's mark in one repository's content-changes/: created and
// locked at its first change there, unlocked and removed when the process
// ends, or when the process made a fork of itself, so that the mark never
// outlives the process that holds it.
struct ContentChange::Mark {
    std::filesystem::path path;
    int fd = -1;
    ~Mark()
    {
        ::unlink(path.c_str());
        ::close(fd);
    }
};

namespace {

// The marks of this process, by repository folder: each kept until the
// process ends (the map goes at exit, removing them).
struct ProcessMarks {
    std::mutex guard;
    std::map<std::filesystem::path, std::shared_ptr<ContentChange::Mark>> marks;
    pid_t owner = ::getpid();
};

ProcessMarks& processMarks()
{
    static ProcessMarks marks;
    return marks;
}

}  // namespace

ContentChange::ContentChange(const std::filesystem::path& repositoryFolder)
{
    ProcessMarks& all = processMarks();
    std::lock_guard<std::mutex> hold(all.guard);
    if (all.owner != ::getpid()) {
        // A child made by fork shares its parent's locks: it makes marks
        // of its own, and leaves the parent's files alone.
        for (auto& [folder, mark] : all.marks) {
            ::close(mark->fd);
            mark->fd = -1;
            mark->path.clear();
        }
        all.marks.clear();
        all.owner = ::getpid();
    }
    std::shared_ptr<Mark>& kept = all.marks[repositoryFolder];
    if (kept && ::access(kept->path.c_str(), F_OK) == 0) {
        mark_ = kept;
        return;
    }
    // None yet, or another process's cleaning took this one for a stopped
    // change's (it never does while the lock is held; a mark removed by
    // hand is made again).
    auto mark = std::make_shared<Mark>();
    std::error_code ec;
    std::filesystem::create_directories(repositoryFolder / kChangesFolder, ec);
    mark->path = repositoryFolder / kChangesFolder / changeMarkName();
    mark->fd = ::open(mark->path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (mark->fd < 0 || ::flock(mark->fd, LOCK_EX) != 0) {
        const int error = errno;
        if (mark->fd >= 0)
            ::unlink(mark->path.c_str());
        mark->path.clear();
        throw Exception(kErrStorage, "cannot mark a content change in " + (repositoryFolder / kChangesFolder).string(),
                        error, "content");
    }
    kept = mark;
    mark_ = std::move(mark);
}

ContentChange::~ContentChange() = default;

void cleanContentFolder(const std::filesystem::path& repositoryFolder, sql::Store& store)
{
    // The folders this process has cleaned since it started. The marks are
    // not synced, and a stop of the machine may lose one: a process's first
    // opening of a folder cleans it whatever the marks say.
    static std::mutex guard;
    static std::set<std::filesystem::path> cleaned;
    std::error_code ec;
    std::filesystem::path key = std::filesystem::weakly_canonical(repositoryFolder, ec);
    if (ec)
        key = repositoryFolder;
    bool first;
    {
        std::lock_guard<std::mutex> hold(guard);
        first = !cleaned.count(key);
    }
    StoppedChanges stopped(repositoryFolder);
    if (!first && stopped.empty())
        return;
    const bool done = repo::cleanContentFolder(repositoryFolder, kHfContentLayout, [&] {
        std::vector<std::string> named;
        {
            sql::Store::Transaction tx(store, false);
            named = store.contentFiles();
            tx.commit();
        }
        return std::set<std::string>(named.begin(), named.end());
    });
    if (done) {   // else the marks stay for the next opening
        stopped.cleaned();
        std::lock_guard<std::mutex> hold(guard);
        cleaned.insert(key);
    }
}

}  // namespace hf::detail
