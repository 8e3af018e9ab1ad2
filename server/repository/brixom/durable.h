// server/repository/brixom/durable.h — what a repository on disk needs beside
// its database: content files stored so that a crash leaves them whole or
// absent, and passwords kept only as salted hashes.
//
// A content file is copied under a temporary name, synced, renamed to its
// final name and the folder synced, all before the transaction that names it
// commits. Writers hold the content lock shared from the first copy until
// their commit; cleaning takes it exclusively (or skips while someone
// writes), so it never removes a file a running transaction is about to name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brx::detail {

class ContentLock {
public:
    ContentLock(const std::filesystem::path& repositoryFolder, bool exclusive);
    ~ContentLock();
    ContentLock(const ContentLock&) = delete;
    ContentLock& operator=(const ContentLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

struct StoredFile {
    std::string fileName;           // inside the content folder
    std::int64_t size = 0;
    std::optional<std::string> text;   // the content when it is text (no NUL byte, at most 4 MiB)
};

// Copies source into the content folder durably; throws std::runtime_error.
StoredFile storeContentFile(const std::filesystem::path& contentFolder, const std::filesystem::path& source);

// Copies a stored file out to target (created or replaced) durably.
void copyContentFile(const std::filesystem::path& stored, const std::filesystem::path& target);

// Removes files after the transaction that dropped them committed.
void removeContentFiles(const std::filesystem::path& contentFolder, const std::vector<std::string>& names);

// Removes temporary files and files that the names keep() reads do not
// hold, unless a writer holds the content lock. keep() runs under the lock,
// so that no writer commits a new file between the reading and the removing.
void cleanContentFolder(const std::filesystem::path& repositoryFolder,
                        const std::function<std::set<std::string>()>& keep);

// libsodium's Argon2id hash string (salt and limits inside).
std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string& hash, std::string_view password);
// A hash of a random password, so that unknown users are refused at the same cost.
const std::string& dummyPasswordHash();

}  // namespace brx::detail
