// server/repository/brixom/durable.h — what a repository on disk needs beside
// its database: content files stored so that a crash leaves them whole or
// absent, and passwords kept only as salted hashes.
//
// The durable store and the hashing are those shared by the repositories,
// with Brixom's names on disk; failures throw std::runtime_error.
#pragma once

#include "server/repository/common/contentfiles.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brx::detail {

// Shared for writers from the first copy until their commit; exclusive (not
// waiting) for cleaning.
class ContentLock : public repo::ContentLock {
public:
    ContentLock(const std::filesystem::path& repositoryFolder, bool exclusive);
};

// text holds the content when it is text (no NUL byte, at most 4 MiB).
using StoredFile = repo::StoredContent;

// Copies source into the content folder durably.
StoredFile storeContentFile(const std::filesystem::path& contentFolder, const std::filesystem::path& source);

// Copies a stored file out to target (created or replaced) durably.
void copyContentFile(const std::filesystem::path& stored, const std::filesystem::path& target);

// Removes files after the transaction that dropped them committed.
using repo::removeContentFiles;
using repo::storedContentPath;

// Removes temporary files and files that the names keep() reads do not
// hold, unless a writer holds the content lock; keep() runs under the lock.
void cleanContentFolder(const std::filesystem::path& repositoryFolder,
                        const std::function<std::set<std::string>()>& keep);

// libsodium's Argon2id hash string (salt and limits inside).
std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string& hash, std::string_view password);
// verifyPassword for a logon to the repository: refused (E_FAIL, in the words
// of repo::kPasswordChecksBusy) when the process has more logons than it
// checks soon (repo::checkLoginPassword).
bool verifyLogonPassword(const std::string& hash, std::string_view password, std::string_view repository);
// A hash of a random password, so that unknown users are refused at the same cost.
const std::string& dummyPasswordHash();

}  // namespace brx::detail
