// server/repository/velcor/content.h — the files embedded in documents.
//
// The durable store shared by the repositories, with Velcor's names on disk
// (attachments/ and its lock beside it) and its errors.
#pragma once

#include "server/repository/common/contentfiles.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace velcor {

// Shared for writers from the first copy until their commit; exclusive (not
// waiting) for cleaning.
class ContentLock : public repo::ContentLock {
public:
    ContentLock(const std::filesystem::path& serverFolder, bool exclusive);
};

// fileName inside attachments/.
using StoredFile = repo::StoredContent;

StoredFile storeContentFile(const std::filesystem::path& contentFolder, const std::filesystem::path& source);
// Removes files after the transaction that dropped them committed.
using repo::removeContentFiles;
using repo::storedContentPath;
// Removes temporary files and those the names keep() reads do not hold,
// unless a writer holds the content lock; keep() runs under the lock.
void cleanContentFolder(const std::filesystem::path& serverFolder, const std::function<std::set<std::string>()>& keep);

}  // namespace velcor
