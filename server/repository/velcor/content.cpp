// server/repository/velcor/content.cpp — the files embedded in documents.

#include "server/repository/velcor/content.h"

#include "server/repository/velcor/records.h"

namespace velcor {
namespace {

// The shared store reports a failure by calling this hook, which turns the message into the error
// type the automation handlers map to an HRESULT. It must not return.
[[noreturn]] void velcorContentFailure(const repo::Failure& failure)
{
    throw Error(kErrStorage, failure.message);
}

// The lock, storing and cleaning below pass this one layout, so they agree on the folder, the lock
// file and the suffix of unfinished files.
const repo::ContentLayout kVelcorContentLayout{
    .folderName = "attachments",
    .lockName = "attachments.lock",
    .partialSuffix = ".part",
    .fileSuffix = "",
    .lockTitle = "content",
    .readFailureNamesSource = true,
    .folderOpenFailureSaysSync = true,
    .fail = velcorContentFailure,
};

}  // namespace

ContentLock::ContentLock(const std::filesystem::path& serverFolder, bool exclusive)
    : repo::ContentLock(serverFolder, kVelcorContentLayout, exclusive)
{
}

StoredFile storeContentFile(const std::filesystem::path& contentFolder, const std::filesystem::path& source)
{
    return repo::storeContentFile(contentFolder, source, kVelcorContentLayout, repo::KeepText::none);
}

void cleanContentFolder(const std::filesystem::path& serverFolder, const std::function<std::set<std::string>()>& keep)
{
    repo::cleanContentFolder(serverFolder, kVelcorContentLayout, keep);
}

}  // namespace velcor
