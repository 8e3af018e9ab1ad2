// server/repository/holdfast/content.cpp — large-object files in content/.

#include "server/repository/holdfast/content.h"

#include "server/repository/holdfast/exception.h"

namespace hf::detail {
namespace {

[[noreturn]] void hfContentFailure(const repo::Failure& failure)
{
    throw Exception(kErrStorage, failure.message, failure.errorNumber, "content");
}

const repo::ContentLayout kHfContentLayout{
    .folderName = "content",
    .lockName = "content.lock",
    .partialSuffix = ".tmp",
    .fileSuffix = ".lob",
    .lockTitle = "content",
    .readFailureNamesSource = true,
    .folderOpenFailureSaysSync = false,
    .fail = hfContentFailure,
};

}  // namespace

ContentLock::ContentLock(const std::filesystem::path& repositoryFolder, bool exclusive)
    : repo::ContentLock(repositoryFolder, kHfContentLayout, exclusive)
{
}

StoredContent storeContentFile(const std::filesystem::path& contentFolder, const std::filesystem::path& source,
                               const std::string& mimeType, repo::SourceUse use)
{
    const bool keepText = mimeType.rfind("text/", 0) == 0;
    return repo::storeContentFile(contentFolder, source, kHfContentLayout,
                                  keepText ? repo::KeepText::any : repo::KeepText::none, use);
}

void cleanContentFolder(const std::filesystem::path& repositoryFolder, sql::Store& store)
{
    repo::cleanContentFolder(repositoryFolder, kHfContentLayout, [&] {
        std::vector<std::string> named;
        {
            sql::Store::Transaction tx(store, false);
            named = store.contentFiles();
            tx.commit();
        }
        return std::set<std::string>(named.begin(), named.end());
    });
}

}  // namespace hf::detail
