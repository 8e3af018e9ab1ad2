// server/repository/velcor/content.cpp — the files embedded in documents.

#include "server/repository/velcor/content.h"

#include "server/repository/velcor/records.h"
#include "server/repository/velcor/server.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velcor {
namespace {

constexpr const char* kContentLockName = "attachments.lock";
constexpr const char* kPartialSuffix = ".part";
constexpr std::size_t kCopyBlock = 1 << 16;

std::string lowerHex(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

[[noreturn]] void fileFailure(const std::string& what)
{
    throw Error(kErrStorage, what + ": " + std::strerror(errno));
}

struct OwnedFd {
    int fd = -1;
    ~OwnedFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string freshContentName()
{
    return lowerHex(randomHexId(32));
}

void syncContentFolder(const std::filesystem::path& folder)
{
    OwnedFd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0 || ::fsync(dir.fd) != 0)
        fileFailure("sync " + folder.string());
}

void writeAll(int fd, const char* data, std::size_t size, const std::filesystem::path& name)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fileFailure("write " + name.string());
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

ContentLock::ContentLock(const std::filesystem::path& serverFolder, bool exclusive)
{
    fd_ = ::open((serverFolder / kContentLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        fileFailure("open content lock");
    if (exclusive) {
        held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
        return;
    }
    while (::flock(fd_, LOCK_SH) != 0)
        if (errno != EINTR)
            fileFailure("lock content");
    held_ = true;
}

ContentLock::~ContentLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

StoredFile storeContentFile(const std::filesystem::path& contentFolder, const std::filesystem::path& source)
{
    OwnedFd in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        fileFailure("open " + source.string());
    StoredFile out;
    out.name = freshContentName();
    const std::filesystem::path partial = contentFolder / (out.name + kPartialSuffix);
    try {
        OwnedFd file{::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
        if (file.fd < 0)
            fileFailure("create " + partial.string());
        std::vector<char> block(kCopyBlock);
        for (;;) {
            const ssize_t n = ::read(in.fd, block.data(), block.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fileFailure("read " + source.string());
            if (n == 0)
                break;
            writeAll(file.fd, block.data(), static_cast<std::size_t>(n), partial);
            out.size += n;
        }
        if (::fsync(file.fd) != 0)
            fileFailure("sync " + partial.string());
        if (::rename(partial.c_str(), (contentFolder / out.name).c_str()) != 0)
            fileFailure("rename " + partial.string());
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(partial, ec);
        throw;
    }
    syncContentFolder(contentFolder);
    return out;
}

void removeContentFiles(const std::filesystem::path& contentFolder, const std::vector<std::string>& names)
{
    std::error_code ec;
    for (const std::string& n : names)
        std::filesystem::remove(contentFolder / n, ec);   // a file already gone is no failure
}

void cleanContentFolder(const std::filesystem::path& contentFolder, const std::set<std::string>& named)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(contentFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!named.count(name))
            std::filesystem::remove(entry.path(), ec);
    }
}

}  // namespace velcor
