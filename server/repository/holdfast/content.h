// server/repository/holdfast/content.h — large-object files in content/.
//
// A file is copied under a temporary name, synced, renamed to its final name
// and the folder synced, all before the transaction that names it commits.
// Writers hold the content lock shared from the first copy until their
// commit; cleaning on open takes it exclusively (or skips cleaning while
// someone writes), so it never removes a file that a running transaction is
// about to name.
#pragma once

#include "server/repository/holdfast/sqlstore.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hf::detail {

class ContentLock {
public:
    // Shared for writers; exclusive (not waiting) for cleaning.
    ContentLock(const std::filesystem::path& repositoryFolder, bool exclusive);
    ~ContentLock();
    ContentLock(const ContentLock&) = delete;
    ContentLock& operator=(const ContentLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

struct StoredContent {
    std::string fileName;                 // inside content/
    std::int64_t size = 0;
    std::optional<std::string> textBody;  // text/* content, for the full-text condition
};

// Copies source into the content folder durably.
StoredContent storeContentFile(const std::filesystem::path& contentFolder, const std::filesystem::path& source,
                               const std::string& mimeType);

// Removes content files (after the transaction that dropped them).
void removeContentFiles(const std::filesystem::path& contentFolder, const std::vector<std::string>& names);

// Removes temporary files and files no row names.
void cleanContentFolder(const std::filesystem::path& repositoryFolder, sql::Store& store);

}  // namespace hf::detail
