// server/repository/brixom/durable.cpp — content files and password hashes.

#include "server/repository/brixom/durable.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace brx::detail {
namespace {

constexpr const char* kContentLockName = "content.lock";
constexpr const char* kPartialSuffix = ".tmp";
constexpr const char* kContentSuffix = ".lob";
constexpr std::int64_t kMaxIndexedText = 4 * 1024 * 1024;
constexpr std::size_t kCopyChunk = 1 << 20;

[[noreturn]] void fileFailure(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

struct OwnedFd {
    int fd = -1;
    ~OwnedFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string randomHexName()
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

void syncFolderOf(const std::filesystem::path& folder)
{
    OwnedFd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0 || ::fsync(dir.fd) != 0)
        fileFailure("sync " + folder.string());
}

// Copies in to a new file at temp, synced; the callback sees each chunk.
template <class OnChunk>
std::int64_t copySynced(int in, const std::filesystem::path& temp, OnChunk onChunk)
{
    OwnedFd out{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (out.fd < 0)
        fileFailure("create " + temp.string());
    std::vector<char> buffer(kCopyChunk);
    std::int64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fileFailure("read");
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.fd, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                fileFailure("write " + temp.string());
            done += w;
        }
        onChunk(buffer.data(), static_cast<std::size_t>(n));
        total += n;
    }
    if (::fsync(out.fd) != 0)
        fileFailure("sync " + temp.string());
    return total;
}

void initSodium()
{
    static const int rc = sodium_init();
    if (rc < 0)
        throw std::runtime_error("the password library cannot start");
}

}  // namespace

ContentLock::ContentLock(const std::filesystem::path& repositoryFolder, bool exclusive)
{
    fd_ = ::open((repositoryFolder / kContentLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        fileFailure("open the content lock");
    if (exclusive) {
        held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
        return;
    }
    while (::flock(fd_, LOCK_SH) != 0)
        if (errno != EINTR)
            fileFailure("lock the content");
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
    const std::string name = randomHexName();
    const auto temp = contentFolder / (name + kPartialSuffix);
    const auto final = contentFolder / (name + kContentSuffix);
    StoredFile out;
    out.fileName = name + kContentSuffix;
    std::string text;
    bool isText = true;
    try {
        out.size = copySynced(in.fd, temp, [&](const char* data, std::size_t n) {
            if (!isText)
                return;
            if (static_cast<std::int64_t>(text.size() + n) > kMaxIndexedText || std::memchr(data, 0, n) != nullptr) {
                isText = false;
                text.clear();
                return;
            }
            text.append(data, n);
        });
        if (::rename(temp.c_str(), final.c_str()) != 0)
            fileFailure("rename " + temp.string());
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        throw;
    }
    syncFolderOf(contentFolder);
    if (isText)
        out.text = std::move(text);
    return out;
}

void copyContentFile(const std::filesystem::path& stored, const std::filesystem::path& target)
{
    OwnedFd in{::open(stored.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        fileFailure("open " + stored.string());
    const auto temp = target.parent_path() / (target.filename().string() + "." + randomHexName() + kPartialSuffix);
    try {
        copySynced(in.fd, temp, [](const char*, std::size_t) {});
        if (::rename(temp.c_str(), target.c_str()) != 0)
            fileFailure("rename " + temp.string());
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        throw;
    }
    syncFolderOf(target.parent_path());
}

void removeContentFiles(const std::filesystem::path& contentFolder, const std::vector<std::string>& names)
{
    std::error_code ec;
    for (const auto& n : names)
        std::filesystem::remove(contentFolder / n, ec);   // gone already: no failure
}

void cleanContentFolder(const std::filesystem::path& repositoryFolder,
                        const std::function<std::set<std::string>()>& keep)
{
    ContentLock lock(repositoryFolder, true);
    if (!lock.held())
        return;   // someone is storing content: clean next time
    const std::set<std::string> named = keep();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(repositoryFolder / "content", ec)) {
        const std::string name = entry.path().filename().string();
        if (!named.count(name))
            std::filesystem::remove(entry.path(), ec);
    }
}

std::string hashPassword(std::string_view password)
{
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory hashing a password");
    return out;
}

bool verifyPassword(const std::string& hash, std::string_view password)
{
    initSodium();
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

const std::string& dummyPasswordHash()
{
    static const std::string hash = [] {
        initSodium();
        unsigned char random[32];
        randombytes_buf(random, sizeof random);
        return hashPassword(std::string_view(reinterpret_cast<const char*>(random), sizeof random));
    }();
    return hash;
}

}  // namespace brx::detail
