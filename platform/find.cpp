// platform/find.cpp — wildcard listing of a folder's entries.

#include "platform/find.h"
#include "platform/file_internal.h"
#include "platform/asciitext.h"

#include "platform/winerror.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace plat {
namespace {

// An open folder, closed when it goes.
struct ListedFolder {
    // Negative when the open failed; there is then nothing to close.
    int fd;
    ~ListedFolder()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// status is taken by value, so the link mark is added to a copy and the caller's stays as it was.
void fillFindEntry(const std::string& name, FileStatus status, bool isLink, FindData* entry)
{
    if (isLink)
        status.attributes |= kAttributeReparsePoint;
    entry->attributes = status.attributes;
    entry->creationTime = status.creationTime;
    entry->lastAccessTime = status.lastAccessTime;
    entry->lastWriteTime = status.lastWriteTime;
    entry->size = status.size;
    entry->name = name;
}

// Fills the entry for folder + name; false when there is nothing to describe.
bool describe(const std::string& folder, const std::string& name, FindData* entry)
{
    bool isLink = false;
    FileStatus status;
    if (entryStatus(folder + name, &status, &isLink) != ERROR_SUCCESS) {
        if (!isLink)
            return false;   // gone meanwhile
        status = FileStatus{};   // a link to nothing is still an entry
        status.attributes = kAttributeNormal;
    }
    fillFindEntry(name, status, isLink, entry);
    return true;
}

} // namespace

bool wildcardMatch(std::string_view pattern, std::string_view name) noexcept
{
    // "*.*" has to be caught here: matched character by character it would demand a dot and miss
    // "readme".
    if (pattern == "*.*" || pattern == "*")
        return true;
    // Iterative match with one backtrack point for the last '*'.
    std::size_t p = 0, n = 0;
    // On a mismatch the last '*' swallows one more character and matching resumes after it.
    // "*.txt" on "a.b.txt" fails at 'a', then at 'b' after the first dot, and succeeds from the
    // second dot. A later '*' replaces the earlier one as the point to return to.
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || asciiLower(pattern[p]) == asciiLower(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match nothing at all, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// out may be null, when only the answer whether something matches is wanted.
DWORD findFiles(std::string_view pattern, std::vector<FindData>* out) noexcept
{
    try {
        if (out)
            out->clear();
        const std::string native = nativePath(pattern);
        if (native.empty())
            return ERROR_PATH_NOT_FOUND;
        const std::size_t slash = native.rfind('/');
        // Keeps its '/', so describe can join folder and name directly. It stays empty for a bare
        // name, and "." is opened instead.
        const std::string folder = slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
        const std::string last = slash == std::string::npos ? native : native.substr(slash + 1);
        if (last.empty())
            return ERROR_FILE_NOT_FOUND;
        const bool wild = last.find_first_of("*?") != std::string::npos;

        if (!wild) {
            // The common case, one name: ask for it directly before listing.
            FindData entry;
            bool isLink = false;
            FileStatus status;
            // Failure is not final: the listing below may find "readme.txt" for "Readme.TXT", or a
            // link to nothing, which gives an error here but is accepted by describe.
            if (entryStatus(native, &status, &isLink) == ERROR_SUCCESS) {
                fillFindEntry(last, status, isLink, &entry);
                if (out)
                    out->push_back(std::move(entry));
                return ERROR_SUCCESS;
            }
        }

        // O_DIRECTORY refuses anything but a folder, with ENOTDIR. FolderNames does not close the
        // descriptor; ListedFolder does, at each return and when something throws.
        const ListedFolder listing{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC)};
        if (listing.fd < 0)
            return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno);
        FolderNames names(listing.fd);
        const bool isRoot = folder == "/";
        bool found = false;
        while (const char* listed = names.next()) {
            const std::string_view name = listed;
            if (isRoot && (name == "." || name == ".."))
                continue;
            if (wild ? !wildcardMatch(last, name) : !equalsIgnoringCase(last, name))
                continue;
            FindData entry;
            // An entry that vanished after it was listed does not count as found.
            if (!describe(folder, std::string(name), &entry))
                continue;
            found = true;
            if (out)
                out->push_back(std::move(entry));
            if (!wild)
                break;
        }
        return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    } catch (...) {
        // Drops the entries gathered so far, so a failed call hands out no partial list.
        if (out)
            out->clear();
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace plat
