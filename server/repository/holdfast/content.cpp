// server/repository/holdfast/content.cpp — large-object files in content/.

#include "server/repository/holdfast/content.h"

#include "server/repository/holdfast/exception.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace hf::detail {
namespace {

constexpr const char* kLockName = "content.lock";
constexpr const char* kTempSuffix = ".tmp";
constexpr const char* kFileSuffix = ".lob";
constexpr std::int64_t kMaxTextBody = 4 * 1024 * 1024;
constexpr std::size_t kCopyBuffer = 1 << 20;

[[noreturn]] void ioFail(const std::string& what)
{
    throw Exception(kErrStorage, what + ": " + std::strerror(errno), errno, "content");
}

std::string randomName()
{
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

void syncFolder(const std::filesystem::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        ioFail("open " + folder.string());
    int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0)
        ioFail("sync " + folder.string());
}

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

ContentLock::ContentLock(const std::filesystem::path& repositoryFolder, bool exclusive)
{
    fd_ = ::open((repositoryFolder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        ioFail("open content lock");
    if (exclusive) {
        held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    } else {
        while (::flock(fd_, LOCK_SH) != 0) {
            if (errno != EINTR)
                ioFail("lock content");
        }
        held_ = true;
    }
}

ContentLock::~ContentLock()
{
    if (fd_ >= 0)
        ::close(fd_);   // frees the lock
}

StoredContent storeContentFile(const std::filesystem::path& contentFolder, const std::filesystem::path& source,
                               const std::string& mimeType)
{
    Fd in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        ioFail("open " + source.string());
    std::string name = randomName();
    std::filesystem::path temp = contentFolder / (name + kTempSuffix);
    std::filesystem::path final = contentFolder / (name + kFileSuffix);
    StoredContent out;
    out.fileName = name + kFileSuffix;
    bool keepText = mimeType.rfind("text/", 0) == 0;
    std::string text;
    {
        Fd outFile{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
        if (outFile.fd < 0)
            ioFail("create " + temp.string());
        std::vector<char> buffer(kCopyBuffer);
        for (;;) {
            ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                std::filesystem::remove(temp);
                ioFail("read " + source.string());
            }
            if (n == 0)
                break;
            for (ssize_t done = 0; done < n;) {
                ssize_t w = ::write(outFile.fd, buffer.data() + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0) {
                    std::filesystem::remove(temp);
                    ioFail("write " + temp.string());
                }
                done += w;
            }
            out.size += n;
            if (keepText && out.size <= kMaxTextBody)
                text.append(buffer.data(), static_cast<std::size_t>(n));
        }
        if (::fsync(outFile.fd) != 0) {
            std::filesystem::remove(temp);
            ioFail("sync " + temp.string());
        }
    }
    if (::rename(temp.c_str(), final.c_str()) != 0) {
        std::filesystem::remove(temp);
        ioFail("rename " + temp.string());
    }
    syncFolder(contentFolder);
    if (keepText && out.size <= kMaxTextBody)
        out.textBody = std::move(text);
    return out;
}

void removeContentFiles(const std::filesystem::path& contentFolder, const std::vector<std::string>& names)
{
    std::error_code ec;
    for (const auto& n : names)
        std::filesystem::remove(contentFolder / n, ec);   // a file already gone is no failure
}

void cleanContentFolder(const std::filesystem::path& repositoryFolder, sql::Store& store)
{
    ContentLock lock(repositoryFolder, true);
    if (!lock.held())
        return;   // someone is writing content: clean next time
    std::vector<std::string> named;
    {
        sql::Store::Transaction tx(store, false);
        named = store.contentFiles();
        tx.commit();
    }
    std::set<std::string> keep(named.begin(), named.end());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(repositoryFolder / "content", ec)) {
        std::string name = entry.path().filename().string();
        if (!keep.count(name))
            std::filesystem::remove(entry.path(), ec);
    }
}

}  // namespace hf::detail
