// server/repository/brixom/durable.cpp — content files and password hashes.

#include "server/repository/brixom/durable.h"

#include "server/repository/brixom/internal.h"
#include "server/repository/common/passwords.h"

#include <stdexcept>

namespace brx::detail {
namespace {

// Handed to the shared code as its failure handler, both in the layout below and as an argument.
// It keeps just the message of the repo::Failure, and being [[noreturn]] it has to leave by
// throwing.
[[noreturn]] void brxDurableFailure(const repo::Failure& failure)
{
    throw std::runtime_error(failure.message);
}

// The lock, the store, the copy and the cleaning all get this one object, so they agree on folder,
// lock file and suffixes. These names are on disk: a changed one no longer matches what an
// existing repository holds.
const repo::ContentLayout kBrxContentLayout{
    .folderName = "content",
    .lockName = "content.lock",
    .partialSuffix = ".tmp",
    .fileSuffix = ".lob",
    .lockTitle = "the content",
    .readFailureNamesSource = false,
    .folderOpenFailureSaysSync = true,
    .fail = brxDurableFailure,
    .keepsLockFileOpen = true,
};

}  // namespace

ContentLock::ContentLock(const std::filesystem::path& repositoryFolder, bool exclusive)
    : repo::ContentLock(repositoryFolder, kBrxContentLayout, exclusive)
{
}

StoredFile storeContentFile(const std::filesystem::path& contentFolder, const std::filesystem::path& source)
{
    return repo::storeContentFile(contentFolder, source, kBrxContentLayout, repo::KeepText::withoutNul);
}

void copyContentFile(const std::filesystem::path& stored, const std::filesystem::path& target)
{
    repo::copyContentFile(stored, target, kBrxContentLayout);
}

void cleanContentFolder(const std::filesystem::path& repositoryFolder,
                        const std::function<std::set<std::string>()>& keep)
{
    repo::cleanContentFolder(repositoryFolder, kBrxContentLayout, keep);
}

std::string hashPassword(std::string_view password)
{
    return repo::hashPassword(password, brxDurableFailure);
}

bool verifyPassword(const std::string& hash, std::string_view password)
{
    // repo::verifyPassword is given no failure handler, so an unusable library is reported here as
    // an exception and not as an answer about the password.
    repo::requirePasswordLibrary(brxDurableFailure);
    return repo::verifyPassword(hash, password);
}

bool verifyLogonPassword(const std::string& hash, std::string_view password, std::string_view repository)
{
    repo::requirePasswordLibrary(brxDurableFailure);
    const repo::PasswordCheck found = repo::checkLoginPassword(hash, password, "Brixom " + std::string(repository));
    // Busy says nothing about the password, so it is thrown; returning false would tell the user
    // that the password is wrong.
    if (found == repo::PasswordCheck::busy)
        refuse(E_FAIL, repo::kPasswordChecksBusy);
    return found == repo::PasswordCheck::good;
}

const std::string& dummyPasswordHash()
{
    return repo::dummyPasswordHash(brxDurableFailure);
}

}  // namespace brx::detail
