// server/repository/holdfast/content.h — large-object files in content/.
//
// The durable store shared by the repositories, with Holdfast's names on
// disk and its errors. Cleaning on open takes the content lock exclusively
// (or skips cleaning while someone writes), so it never removes a file that
// a running transaction is about to name.
#pragma once

#include "server/repository/common/contentfiles.h"
#include "server/repository/holdfast/sqlstore.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace hf::detail {

// Shared for writers from the first copy until their commit; exclusive (not
// waiting) for cleaning.
class ContentLock : public repo::ContentLock {
public:
    ContentLock(const std::filesystem::path& repositoryFolder, bool exclusive);
};

// fileName inside content/; text is the body of text/* content, for the
// full-text condition.
using StoredContent = repo::StoredContent;

// Stores source in the content folder durably: copied, or moved when the
// caller gives it up (use take) and it can be.
StoredContent storeContentFile(const std::filesystem::path& contentFolder, const std::filesystem::path& source,
                               const std::string& mimeType, repo::SourceUse use = repo::SourceUse::copy);

// Removes files after the transaction that dropped them committed.
using repo::removeContentFiles;
using repo::storedContentPath;
// Undoes stores whose transaction did not commit.
using repo::returnStoredContent;

// A change that may leave a content file no row names if its process stops
// part way: a store before its commit, or a removal after the commit that
// dropped the file. Marked by the process's file in content-changes/, made
// at its first change of the repository and locked until the process ends
// (removed then, when no change runs), so that a mark nobody holds is a
// process that stopped, maybe part way through a change. One mark a
// process, not one a change: a change creates and removes no file of its
// own beside the content it keeps.
class ContentChange {
public:
    explicit ContentChange(const std::filesystem::path& repositoryFolder);
    ~ContentChange();
    ContentChange(const ContentChange&) = delete;
    ContentChange& operator=(const ContentChange&) = delete;

    struct Mark;

private:
    std::shared_ptr<Mark> mark_;
};

// Removes temporary files and files no row names: at this process's first
// opening of the repository, and later when a change stopped part way
// (a content change's mark that nobody holds). Every other opening reads
// neither the content folder nor the rows.
void cleanContentFolder(const std::filesystem::path& repositoryFolder, sql::Store& store);

}  // namespace hf::detail
