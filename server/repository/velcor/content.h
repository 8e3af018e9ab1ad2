// server/repository/velcor/content.h — the files embedded in documents.
//
// A file is copied into attachments/ under a temporary name, synced, renamed to
// its final name and the folder synced, all before the transaction that names
// it commits. Writers hold the content lock shared from the first copy until
// their commit; cleaning takes it exclusively without waiting, so it never
// removes a file that a running transaction is about to name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace velcor {

class ContentLock {
public:
    ContentLock(const std::filesystem::path& serverFolder, bool exclusive);
    ~ContentLock();
    ContentLock(const ContentLock&) = delete;
    ContentLock& operator=(const ContentLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

struct StoredFile {
    std::string name;   // inside attachments/
    std::int64_t size = 0;
};

StoredFile storeContentFile(const std::filesystem::path& contentFolder, const std::filesystem::path& source);
void removeContentFiles(const std::filesystem::path& contentFolder, const std::vector<std::string>& names);
// Removes temporary files and those no row names.
void cleanContentFolder(const std::filesystem::path& contentFolder, const std::set<std::string>& named);

}  // namespace velcor
