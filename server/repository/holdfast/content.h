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

// Removes temporary files and files no row names.
void cleanContentFolder(const std::filesystem::path& repositoryFolder, sql::Store& store);

}  // namespace hf::detail
