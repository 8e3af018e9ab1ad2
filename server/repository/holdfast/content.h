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
// Undoes stores whose transaction did not commit.
using repo::returnStoredContent;

// A change that may leave a content file no row names if its process stops
// part way: a store before its commit, or a removal after the commit that
// dropped the file. Marked by a file of its own in content-changes/, locked
// while the change runs and removed when it is done, so that a mark nobody
// holds is a change that stopped part way.
class ContentChange {
public:
    explicit ContentChange(const std::filesystem::path& repositoryFolder);
    ~ContentChange();
    ContentChange(const ContentChange&) = delete;
    ContentChange& operator=(const ContentChange&) = delete;

private:
    std::filesystem::path mark_;
    int fd_ = -1;
};

// Removes temporary files and files no row names: at this process's first
// opening of the repository, and later when a change stopped part way
// (a content change's mark that nobody holds). Every other opening reads
// neither the content folder nor the rows.
void cleanContentFolder(const std::filesystem::path& repositoryFolder, sql::Store& store);

}  // namespace hf::detail
