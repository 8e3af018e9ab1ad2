// server/repository/common/contentfiles.h — content files beside a
// repository's database, stored so that a crash leaves them whole or absent.
//
// A file is copied under a temporary name, synced, renamed to its final name
// and the folder synced, all before the transaction that names it commits
// (a file given up by its caller is moved to its final name and synced
// there). A file that no transaction names, left by a crash, is removed by
// cleaning.
// Writers hold the content lock shared from the first copy until their
// commit; cleaning takes it exclusively without waiting (or skips while
// someone writes), so it never removes a file a running transaction is about
// to name.
#pragma once

#include "server/repository/common/failure.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace repo {

// Each store's names on disk and wording of failures, kept as they have
// always been so that existing repositories open as before.
struct ContentLayout {
    const char* folderName;      // the content folder inside the repository folder
    const char* lockName;        // the lock file beside it
    const char* partialSuffix;   // a file being written
    const char* fileSuffix;      // a stored file ("" for none)
    const char* lockTitle;       // in "open <title> lock" and "lock <title>"
    bool readFailureNamesSource;
    bool folderOpenFailureSaysSync;   // else "open <folder>"
    FailureHandler fail;
    // New files go into 256 subfolders of the content folder by the first
    // two characters of their random names ("3f/3f…"), so that stores at
    // once do not all meet on one folder's lock; their names say the
    // subfolder. Files stored flat before stay where they are and read as
    // ever.
    bool spreadOverFolders = false;
    // A copy goes into an empty file made ahead (a batch of them made at
    // once, their folder synced once for the batch), so that a store pays
    // the sync of its file's data alone; its folder's entry is on disk
    // before the store begins. Only for stores whose writers hold the
    // content lock from before they take such a file until their commit:
    // cleaning, which removes the made files no transaction names, then
    // never removes one a writer has taken.
    bool namesMadeAhead = false;
    // The lock file is opened once and its descriptor kept for the next
    // lock of this process, instead of opened (with O_CREAT, which takes the
    // repository folder's lock exclusively) at each store. Each lock held at
    // once still has its own descriptor, so that it conflicts with the
    // others as before; one kept is used again only while it is still the
    // file of that name.
    bool keepsLockFileOpen = false;
};

class ContentLock {
public:
    // Shared for writers (waits); exclusive for cleaning (does not wait).
    ContentLock(const std::filesystem::path& repositoryFolder, const ContentLayout& layout, bool exclusive);
    ~ContentLock();
    ContentLock(const ContentLock&) = delete;
    ContentLock& operator=(const ContentLock&) = delete;
    bool held() const { return held_; }

private:
    std::string path_;
    int fd_ = -1;
    bool held_ = false;
    bool keep_ = false;
};

// Which content the store keeps as text beside the file (at most 4 MiB).
enum class KeepText { none, any, withoutNul };

// What the store may do with the source file: copy it, or take it (move it
// into the content folder) when the caller gives it up. A file is taken only
// when it is a plain file with no other name, on the content folder's file
// system; any other is copied.
enum class SourceUse { copy, take };

struct StoredContent {
    std::string fileName;   // inside the content folder
    std::int64_t size = 0;
    std::optional<std::string> text;
    std::optional<std::filesystem::path> takenFrom;   // where a taken file was
};

// Whether name, as a store's database gives it back, is the name of a
// content file as stores make them: a file of the content folder ("name") or
// of one of its two-character subfolders ("ab/name"). Not empty, no NUL, no
// leading "/", no "." or ".." part, no other "/". A database is outside
// input once on disk (damaged, or written by another tool), and a name that
// is not one of these could reach a file beyond the content folder.
bool isContentFileName(std::string_view name);

// The path of the stored file that name gives, inside contentFolder; empty
// when name is not a content file name (isContentFileName). Every path of a
// name read back from a database is made here. An empty path names no file:
// opening or copying it fails as a missing file does, and removing it
// removes nothing.
std::filesystem::path storedContentPath(const std::filesystem::path& contentFolder, std::string_view name);

// What is wrong with the stored file of name, whose row says it holds size
// bytes: a name that is no content file name, a file missing or unreadable,
// a folder in its place, or another length than was stored (cut short by a
// crash or a copy, written into by another program); empty when the file is
// as stored. Each says the file's path. A damaged file is never handed out
// as the document.
std::string contentFileDamage(const std::filesystem::path& contentFolder, std::string_view name, std::int64_t size);

// Stores source in the content folder durably: the file's data and the
// folder are synced before this returns (a sync of the folder serves every
// store of this process that renamed its file into it before it began, and
// waits briefly for the stores into it that are on their way; a copy into a
// file made ahead finds its folder synced already).
StoredContent storeContentFile(const std::filesystem::path& contentFolder, const std::filesystem::path& source,
                               const ContentLayout& layout, KeepText keepText, SourceUse use = SourceUse::copy);

// Syncs of content folders that this process has begun so far. Stores
// running at once put their files into one folder and share its syncs.
std::uint64_t contentFolderSyncs();

// Undoes stores whose transaction did not commit: a taken file goes back to
// where it was (removed when it cannot), a copy is removed.
void returnStoredContent(const std::filesystem::path& contentFolder, const std::vector<StoredContent>& stored);

// Copies a stored file out to target (created or replaced) durably.
void copyContentFile(const std::filesystem::path& stored, const std::filesystem::path& target,
                     const ContentLayout& layout);

// Removes files after the transaction that dropped them committed; a file
// already gone is no failure, and a name that is not a content file name
// (isContentFileName) is passed over.
void removeContentFiles(const std::filesystem::path& contentFolder, const std::vector<std::string>& names);

// Removes temporary files and files that the names keep() reads do not hold,
// unless a writer holds the content lock. keep() runs under the lock, so that
// no writer commits a new file between the reading and the removing. False
// when a writer held the lock and nothing was cleaned.
bool cleanContentFolder(const std::filesystem::path& repositoryFolder, const ContentLayout& layout,
                        const std::function<std::set<std::string>()>& keep);

}  // namespace repo
