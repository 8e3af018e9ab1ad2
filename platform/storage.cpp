// platform/storage.cpp — storage and stream objects over the element tree of
// a compound file, the share-mode locks and the commits.
//
// Each opening of a root reads the file whole. A transacted storage works on
// a copy of its element and hands the copy back on Commit; the root's commit
// writes the file again, under a lock that keeps other commits and readers
// out meanwhile. Share modes are open-file-description locks on bytes past
// any sector the format can address: one byte for each access an opening
// has and one for each it denies. An opening takes its own bytes first and
// then looks for the conflicting ones, so two racing openings can never both
// succeed.

#include "platform/storage.h"

#include "platform/com.h"
#include "platform/compoundfile_internal.h"
#include "platform/systemtime.h"
#include "platform/utf16.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

using cfb::Node;
using cfb::NodePtr;

// Implements the COM storage, stream and enumerator interfaces on a tree of nodes held in memory.
// openRoot opens the file, takes the share locks and reads or writes the image; the root
// StorageObject it returns hands out sub-storages and streams, which share one Docfile and with it
// the descriptor and its locks. Edits change nodes and reach the file when the root is committed
// or a direct root is released. Two marks on a node keep the objects in step: openCount refuses a
// second opening of an element, and gone makes objects on a dropped element answer STG_E_REVERTED.
constexpr DWORD kAccessMask = 0x3;
constexpr DWORD kShareMask = 0x70;
constexpr DWORD kKnownModeBits = kAccessMask | kShareMask | STGM_CREATE | STGM_CONVERT | STGM_TRANSACTED |
                                 STGM_PRIORITY | STGM_NOSCRATCH | STGM_NOSNAPSHOT | STGM_SIMPLE | STGM_DIRECT_SWMR |
                                 STGM_DELETEONRELEASE;
// The lock bytes: a gate for commits and reads of the whole file, then
// access read, access write, deny read, deny write.
constexpr off_t kLockBase = 0x7FFFFF00;
// Every program that opens these files must use the same bytes, or it would not see the locks of
// the others.
constexpr off_t kGate = kLockBase, kAccessRead = kLockBase + 1, kAccessWrite = kLockBase + 2,
                kDenyRead = kLockBase + 3, kDenyWrite = kLockBase + 4;
// The largest stream the format's 32-bit sizes hold.
constexpr std::uint64_t kLargestStream = 0x7FFFFFFFu;
// Lets QueryInterface tell this platform's storages from others (CopyTo).
constexpr IID kOwnStorageIid = guidLiteral("{6E1A2F4C-0B7D-4C55-9A2E-3D1F0C8B7A61}");

// The access field is a number and not a set of bits: read is 0, write is 1 and read-write is 2.
// So writing is "not read" and reading is "not write"; a test of bit 1 alone would miss
// read-write.
bool writes(DWORD mode) { return (mode & kAccessMask) != STGM_READ; }
bool reads(DWORD mode) { return (mode & kAccessMask) != STGM_WRITE; }

// An access value of 3 has no meaning, and neither has a share value above STGM_SHARE_DENY_NONE
// (0x40), such as 0x50. STGM_CONVERT is a known bit but is refused all the same. A share value of
// 0 passes here; elementMode is stricter for elements.
HRESULT checkMode(DWORD mode)
{
    if ((mode & ~kKnownModeBits) || (mode & kAccessMask) == 3 || (mode & kShareMask) > STGM_SHARE_DENY_NONE ||
        (mode & STGM_CONVERT))
        return STG_E_INVALIDFLAG;
    return S_OK;
}

// A FILETIME counts steps of 100 ns from 1601, so the seconds are moved by the distance to 1970
// and the nanoseconds divided by 100: 250 ns add 2 ticks.
FILETIME now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const std::uint64_t ticks = (std::uint64_t(ts.tv_sec) + kFileTimeSecondsTo1970) * kFileTimeTicksPerSecond +
                                std::uint64_t(ts.tv_nsec) / 100;
    return fileTimeFromTicks(ticks);
}

// The caller of Stat or Next frees the name with CoTaskMemFree, so it has to come from the
// matching allocator. Null when there is no memory.
LPOLESTR taskString(const std::u16string& text)
{
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (out) {
        std::memcpy(out, text.data(), text.size() * sizeof(OLECHAR));
        out[text.size()] = 0;
    }
    return out;
}

// creating decides what a missing name means: a file about to be created can only lack its folder,
// while an opening lacks the file. It also picks the write or the read fault for the other errors,
// so reserve() and write() pass true.
HRESULT fromErrno(int error, bool creating)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return creating ? STG_E_PATHNOTFOUND : STG_E_FILENOTFOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return STG_E_ACCESSDENIED;
    case EROFS:
        return STG_E_DISKISWRITEPROTECTED;
    case EMFILE:
    case ENFILE:
        return STG_E_TOOMANYOPENFILES;
    case ENOSPC:
    case EDQUOT:
        return STG_E_MEDIUMFULL;
    case ENOMEM:
        return STG_E_INSUFFICIENTMEMORY;
    default:
        return creating ? STG_E_WRITEFAULT : STG_E_READFAULT;
    }
}

// Locks of this kind belong to the open file description and not to the process, so two openings
// within one program conflict too. They require l_pid to be 0, which the zeroed structure gives.
// Only the waiting form is tried again after a signal.
bool lockByte(int fd, off_t at, short type, bool wait)
{
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    int rc;
    do
        rc = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    while (rc != 0 && errno == EINTR && wait);
    return rc == 0;
}

bool heldElsewhere(int fd, off_t at)
{
    // Asks about a write lock, because the share bytes are held with read locks and a read lock
    // would not conflict with them. Locks of this same opening are not reported.
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// Takes the opening's share bytes; STG_E_SHAREVIOLATION when another opening
// of the file conflicts.
HRESULT takeShareLocks(int fd, DWORD mode)
{
    // Reading with STGM_SHARE_DENY_WRITE, for example, takes "access read" and "deny write", and
    // then looks for another opening's "deny read" and "access write".
    const DWORD share = mode & kShareMask;
    const bool denyRead = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_READ;
    const bool denyWrite = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_WRITE;
    const struct {
        bool wanted;
        off_t mine, against;
    } bytes[] = {{reads(mode), kAccessRead, kDenyRead},
                 {writes(mode), kAccessWrite, kDenyWrite},
                 {denyRead, kDenyRead, kAccessRead},
                 {denyWrite, kDenyWrite, kAccessWrite}};
    // Read locks let openings that agree hold the same byte together, and they also work on a
    // descriptor opened for reading only.
    for (const auto& b : bytes)
        if (b.wanted && !lockByte(fd, b.mine, F_RDLCK, false))
            return STG_E_LOCKVIOLATION;
    // Nothing is unlocked on a conflict: openRoot gives up the Docfile, and closing its descriptor
    // drops the bytes.
    for (const auto& b : bytes)
        if (b.wanted && heldElsewhere(fd, b.against))
            return STG_E_SHAREVIOLATION;
    return S_OK;
}

// Held for the whole of a read (shared) or a write (exclusive), so that a reader does not meet a
// half-written image. A lock that was not obtained is not released either.
struct GateLock {
    int fd;
    bool held;
    GateLock(int f, bool exclusive) : fd(f), held(lockByte(f, kGate, exclusive ? F_WRLCK : F_RDLCK, true)) {}
    ~GateLock()
    {
        if (held)
            lockByte(fd, kGate, F_UNLCK, false);
    }
};

// One opening of a compound file, shared by every object opened under it.
struct Docfile {
    // Carries the share locks too, which last until it is closed.
    int fd = -1;
    std::string path;
    std::u16string name;
    bool deleteOnRelease = false;
    std::uint32_t signature = 0;   // the file's transaction signature as last read or written
    bool changed = false;          // a direct root has changes the file lacks

    // Runs when the last object holding the Docfile goes, so a stream that outlives its root keeps
    // the file open and its share locks in force.
    ~Docfile()
    {
        if (fd >= 0)
            ::close(fd);
        if (deleteOnRelease)
            ::unlink(path.c_str());
    }

    // The size is taken under the gate as well, so that it and the bytes belong to the same
    // commit.
    HRESULT read(NodePtr& root)
    {
        GateLock gate(fd, false);
        struct stat st{};
        if (fstat(fd, &st) != 0)
            return STG_E_READFAULT;
        if (!S_ISREG(st.st_mode))
            return STG_E_ACCESSDENIED;
        // Checked before the buffer is allocated, since the size comes from the file.
        if (std::uint64_t(st.st_size) > cfb::kLargestFile)
            return STG_E_INSUFFICIENTMEMORY;
        std::vector<std::uint8_t> bytes(std::size_t(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            // An error or an early end stops the reading; the buffer is cut to what came, and
            // readCompoundFile judges whether that is a compound file.
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        bytes.resize(done);
        return cfb::readCompoundFile(bytes.data(), bytes.size(), root, signature);
    }

    // Reads the four bytes as little-endian: 05 00 00 00 is 5. A file too short to have them, such
    // as one just created, gives the signature known in memory.
    std::uint32_t signatureOnDisk() const
    {
        std::uint8_t b[4] = {};
        if (pread(fd, b, 4, cfb::kSignatureOffset) != 4)
            return signature;
        return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    }

    // Reserves only what lies beyond the present end: a file of 4096 bytes and an image of 10240
    // reserve 6144. An image that is no larger needs nothing.
    HRESULT reserve(std::size_t size) const
    {
        struct stat st{};
        if (fstat(fd, &st) != 0)
            return fromErrno(errno, true);
        if (off_t(size) <= st.st_size)
            return S_OK;
        int error;
        // posix_fallocate returns its error and does not set errno, so the returned number is the
        // one to test and to translate.
        while ((error = posix_fallocate(fd, st.st_size, off_t(size) - st.st_size)) == EINTR) {
        }
        // A file system that cannot reserve leaves it to the writes.
        return error == 0 || error == EOPNOTSUPP || error == EINVAL ? S_OK : fromErrno(error, true);
    }

    HRESULT write(const Node& root, bool onlyIfCurrent)
    {
        GateLock gate(fd, true);
        if (!gate.held)
            return STG_E_LOCKVIOLATION;
        const std::uint32_t onDisk = signatureOnDisk();
        // A signature on disk that differs from the one last read or written tells that another
        // opening has committed since.
        if (onlyIfCurrent && onDisk != signature)
            return STG_E_NOTCURRENT;
        // One above the greater of the two, so that the number also rises past commits made
        // elsewhere: 7 on disk and 5 here give 8.
        const std::uint32_t next = std::max(onDisk, signature) + 1;
        const std::vector<std::uint8_t> bytes = cfb::writeCompoundFile(root, next);
        // The room for a larger image is taken first: a disk (or a size
        // limit) that cannot hold it fails the commit before one byte of
        // the committed file is overwritten.
        if (const HRESULT hr = reserve(bytes.size()); hr != S_OK)
            return hr;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            // A write of no bytes would repeat without end, so it is reported as a full disk.
            if (n <= 0)
                return fromErrno(n < 0 ? errno : ENOSPC, true);
            done += std::size_t(n);
        }
        // Cuts off what remains of a longer earlier image and waits until the data are on the
        // disk. signature and changed are updated only after that, so a failed write leaves a
        // direct root marked as changed.
        if (ftruncate(fd, off_t(bytes.size())) != 0 || fdatasync(fd) != 0)
            return fromErrno(errno, true);
        signature = next;
        changed = false;
        return S_OK;
    }
};

using DocfilePtr = std::shared_ptr<Docfile>;

// The index of the child, or -1. Names are compared by the format's own rule and not by ==, so
// every lookup by name has to come through here.
int findChild(const Node& storage, const std::u16string& name)
{
    for (std::size_t i = 0; i < storage.children.size(); ++i)
        if (cfb::sameName(storage.children[i]->name, name))
            return int(i);
    return -1;
}

HRESULT checkName(LPCOLESTR name, std::u16string& out)
{
    if (!name)
        return STG_E_INVALIDPOINTER;
    out = name;
    return cfb::validName(out) ? S_OK : STG_E_INVALIDNAME;
}

// pwcsName stays null here; Stat and Next add an allocated name when one is wanted.
STATSTG statOf(const Node& node, DWORD mode)
{
    STATSTG s{};
    s.type = node.storage ? STGTY_STORAGE : STGTY_STREAM;
    s.cbSize = node.storage ? 0 : node.data.size();
    s.mtime = node.modified;
    s.ctime = node.created;
    s.grfMode = mode;
    s.clsid = node.clsid;
    s.grfStateBits = node.stateBits;
    return s;
}

// Reference counting for the three kinds of object. The count starts at 1, so an object fresh from
// new already belongs to whoever receives it and needs no AddRef.
template <class Interface>
class Counted : public Interface {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The new count is kept in a local, because refs_ must not be read once the object is
        // deleted.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // Protected, so that code outside ends an object through Release and not with delete.
    virtual ~Counted() = default;

private:
    std::atomic<ULONG> refs_{1};
};

// Walks a snapshot taken by EnumElements: later changes of the storage do not show. The names are
// kept beside the records under the same index, since each Next has to give its caller a newly
// allocated one.
class Enumerator final : public Counted<IEnumSTATSTG> {
public:
    Enumerator(std::vector<STATSTG> records, std::vector<std::u16string> names)
        : records_(std::move(records)), names_(std::move(names))
    {
    }
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IEnumSTATSTG)
            return E_NOINTERFACE;
        *object = static_cast<IEnumSTATSTG*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT Next(ULONG count, STATSTG* records, ULONG* fetched) override
    {
        // The count fetched may be left out only when one record at most is asked for, because the
        // result code then tells it.
        if (!records || (count > 1 && !fetched))
            return STG_E_INVALIDPOINTER;
        ULONG n = 0;
        for (; n < count && at_ < records_.size(); ++n, ++at_) {
            records[n] = records_[at_];
            records[n].pwcsName = taskString(names_[at_]);
        }
        if (fetched)
            *fetched = n;
        // With 3 records left and 5 asked for, 3 are filled in and the answer is S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        // Counts against what is left, so that at_ never passes the end; skipping too many stops
        // there with S_FALSE.
        const std::size_t left = records_.size() - at_;
        at_ += std::min<std::size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        at_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumSTATSTG** copy) override
    {
        if (!copy)
            return STG_E_INVALIDPOINTER;
        auto* c = new Enumerator(records_, names_);
        // A clone goes on from the place its source has reached, and the two move independently
        // afterwards.
        c->at_ = at_;
        *copy = c;
        return S_OK;
    }

private:
    std::vector<STATSTG> records_;
    std::vector<std::u16string> names_;
    std::size_t at_ = 0;
};

// A position and an access mode over a stream's node. The bytes live in the node, so a clone sees
// what its source writes at once. Each object, clones included, adds one to openCount, and the
// element can be opened, renamed or moved again only when all of them are released.
class StreamObject final : public Counted<IStream> {
public:
    StreamObject(DocfilePtr file, NodePtr node, DWORD mode) : file_(std::move(file)), node_(std::move(node)), mode_(mode)
    {
        ++node_->openCount;
    }
    ~StreamObject() override { --node_->openCount; }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // ISequentialStream is a base of IStream, so the same pointer serves all three interfaces.
        if (iid != IID_IUnknown && iid != IID_IStream && iid != IID_ISequentialStream)
            return E_NOINTERFACE;
        *object = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }

    // A short read at the stream's end still answers S_OK, as docfile
    // streams do; *done tells how many bytes came.
    HRESULT Read(void* buffer, ULONG size, ULONG* done) override
    {
        if (done)
            *done = 0;
        // Set when the element was destroyed, replaced or reverted. The node itself stays alive
        // through node_, so the test is valid even after its storage has let it go.
        if (node_->gone)
            return STG_E_REVERTED;
        if (!buffer && size)
            return STG_E_INVALIDPOINTER;
        if (!reads(mode_))
            return STG_E_ACCESSDENIED;
        const auto& data = node_->data;
        // The position may lie past the end, after a Seek or a SetSize, and the subtraction would
        // then wrap; such a read gives 0 bytes. Otherwise the rest is the limit: 5 bytes asked for
        // at position 8 of 10 give 2.
        const std::uint64_t n = position_ >= data.size() ? 0 : std::min<std::uint64_t>(size, data.size() - position_);
        if (n)
            std::memcpy(buffer, data.data() + position_, std::size_t(n));
        position_ += n;
        if (done)
            *done = ULONG(n);
        return S_OK;
    }

    HRESULT Write(const void* buffer, ULONG size, ULONG* done) override
    {
        if (done)
            *done = 0;
        if (node_->gone)
            return STG_E_REVERTED;
        if (!buffer && size)
            return STG_E_INVALIDPOINTER;
        if (!writes(mode_))
            return STG_E_ACCESSDENIED;
        // The sum is formed in 64 bits and the position never exceeds the limit, so adding a
        // 32-bit size cannot wrap.
        if (position_ + size > kLargestStream)
            return STG_E_MEDIUMFULL;
        auto& data = node_->data;
        // A write past the end fills the gap with zeros: 4 bytes at position 10 of an empty stream
        // make it 14 long. resize may move the bytes, so the copy's address is taken after it.
        if (data.size() < position_ + size)
            data.resize(std::size_t(position_ + size), 0);
        // A null buffer is accepted with a size of 0, and memcpy must not be given one.
        if (size)
            std::memcpy(data.data() + position_, buffer, size);
        position_ += size;
        file_->changed = true;
        if (done)
            *done = size;
        return S_OK;
    }

    HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* position) override
    {
        if (node_->gone)
            return STG_E_REVERTED;
        std::int64_t base = 0;
        switch (origin) {
        case STREAM_SEEK_SET: break;
        case STREAM_SEEK_CUR: base = std::int64_t(position_); break;
        case STREAM_SEEK_END: base = std::int64_t(node_->data.size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        // A positive move is compared by subtraction, so that a huge one is refused before the sum
        // is formed. From 100 a move of -101 is refused and one of -100 goes to the start; a
        // target past the stream's end is allowed up to the limit.
        if ((move < 0 && base + move < 0) || (move > 0 && base > std::int64_t(kLargestStream) - move))
            return STG_E_INVALIDFUNCTION;
        position_ = std::uint64_t(base + move);
        if (position)
            *position = position_;
        return S_OK;
    }

    HRESULT SetSize(std::uint64_t size) override
    {
        if (node_->gone)
            return STG_E_REVERTED;
        if (!writes(mode_))
            return STG_E_ACCESSDENIED;
        if (size > kLargestStream)
            return STG_E_MEDIUMFULL;
        // Growing adds zeros. The position is left alone, so after a cut it can lie past the end.
        node_->data.resize(std::size_t(size), 0);
        file_->changed = true;
        return S_OK;
    }

    HRESULT CopyTo(IStream* target, std::uint64_t size, std::uint64_t* read, std::uint64_t* written) override
    {
        if (read)
            *read = 0;
        if (written)
            *written = 0;
        if (!target)
            return STG_E_INVALIDPOINTER;
        if (node_->gone)
            return STG_E_REVERTED;
        const auto& data = node_->data;
        const std::uint64_t n =
            position_ >= data.size() ? 0 : std::min<std::uint64_t>(size, data.size() - position_);
        // The bytes are copied out first, because the target may be a clone on the same node,
        // whose Write can move the data it would be reading from.
        const std::vector<std::uint8_t> chunk(data.begin() + std::ptrdiff_t(position_),
                                              data.begin() + std::ptrdiff_t(position_ + n));
        position_ += n;
        ULONG went = 0;
        const HRESULT hr = target->Write(chunk.data(), ULONG(chunk.size()), &went);
        if (read)
            *read = n;
        if (written)
            *written = went;
        return hr;
    }

    // elementMode refuses transacted streams, so there is nothing to commit or revert here: writes
    // are in the node already and go to the file with the storages above.
    HRESULT Commit(DWORD) override { return node_->gone ? STG_E_REVERTED : S_OK; }
    HRESULT Revert() override { return node_->gone ? STG_E_REVERTED : S_OK; }
    HRESULT LockRegion(std::uint64_t, std::uint64_t, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(std::uint64_t, std::uint64_t, DWORD) override { return STG_E_INVALIDFUNCTION; }

    HRESULT Stat(STATSTG* statistics, DWORD flags) override
    {
        if (!statistics)
            return STG_E_INVALIDPOINTER;
        if (node_->gone)
            return STG_E_REVERTED;
        *statistics = statOf(*node_, mode_);
        if (!(flags & STATFLAG_NONAME))
            statistics->pwcsName = taskString(node_->name);
        return S_OK;
    }

    HRESULT Clone(IStream** copy) override
    {
        if (!copy)
            return STG_E_INVALIDPOINTER;
        *copy = nullptr;
        if (node_->gone)
            return STG_E_REVERTED;
        auto* c = new StreamObject(file_, node_, mode_);
        c->position_ = position_;
        *copy = c;
        return S_OK;
    }

private:
    DocfilePtr file_;
    NodePtr node_;
    DWORD mode_;
    std::uint64_t position_ = 0;
};

// The mode makes four kinds. A direct root writes the file on Commit or on release, and a
// transacted root on Commit alone. A direct sub-storage edits its parent's tree in place. A
// transacted sub-storage edits a copy, and its Commit puts the contents into origin_, from where
// they reach the file only through the storages above it.
class StorageObject final : public Counted<IStorage> {
public:
    // node: what the object shows (its own copy when transacted); origin:
    // where a transacted sub-storage's commit goes; a root's commit goes to
    // the file.
    StorageObject(DocfilePtr file, NodePtr node, NodePtr origin, DWORD mode, bool root)
        : file_(std::move(file)), node_(std::move(node)), origin_(std::move(origin)), mode_(mode), root_(root)
    {
        // The count goes on the element in the parent's tree, because that is where openElement
        // looks; for a transacted sub-storage it is origin_ and not the copy.
        if (origin_)
            ++origin_->openCount;
        else
            ++node_->openCount;
        // Kept as the state that Revert returns to before the first commit.
        if (root_ && transacted())
            committed_ = cfb::deepCopy(*node_);
    }

    ~StorageObject() override
    {
        if (origin_)
            --origin_->openCount;
        else
            --node_->openCount;
        // A direct root writes changes that no Commit has written; a transacted root's uncommitted
        // ones are dropped.
        if (root_) {
            if (!transacted() && file_->changed && !node_->gone)
                file_->write(*node_, false);
            // Comes after the write. Objects still held on elements marked gone answer
            // STG_E_REVERTED instead of taking edits that no longer reach the file.
            cfb::markGone(*node_);
        } else if (transacted()) {
            cfb::markGone(*node_);   // the uncommitted copy goes with the object
        }
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // The pointer handed out is a StorageObject* stored as void*, and ownStorage casts it back
        // to exactly that type; the two have to stay alike.
        if (iid == kOwnStorageIid) {
            *object = this;   // no reference: for this file's own use
            return S_OK;
        }
        if (iid != IID_IUnknown && iid != IID_IStorage)
            return E_NOINTERFACE;
        *object = static_cast<IStorage*>(this);
        AddRef();
        return S_OK;
    }

    HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2, IStream** stream) override
    {
        if (!stream)
            return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        NodePtr node;
        const HRESULT hr = createElement(name, mode, reserved1 | reserved2, false, node);
        if (hr == S_OK)
            *stream = new StreamObject(file_, node, mode);
        return hr;
    }

    HRESULT OpenStream(LPCOLESTR name, void* reserved1, DWORD mode, DWORD reserved2, IStream** stream) override
    {
        if (!stream)
            return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        NodePtr node;
        const HRESULT hr = openElement(name, mode, reserved1 != nullptr || reserved2 != 0, false, node);
        if (hr == S_OK)
            *stream = new StreamObject(file_, node, mode);
        return hr;
    }

    HRESULT CreateStorage(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2, IStorage** storage) override
    {
        if (!storage)
            return STG_E_INVALIDPOINTER;
        *storage = nullptr;
        NodePtr node;
        const HRESULT hr = createElement(name, mode, reserved1 | reserved2, true, node);
        if (hr == S_OK)
            *storage = subStorage(node, mode);
        return hr;
    }

    HRESULT OpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                        IStorage** storage) override
    {
        if (!storage)
            return STG_E_INVALIDPOINTER;
        *storage = nullptr;
        NodePtr node;
        const HRESULT hr = openElement(name, mode, priority || exclude || reserved, true, node);
        if (hr == S_OK)
            *storage = subStorage(node, mode);
        return hr;
    }

    HRESULT CopyTo(DWORD excludeCount, const IID* excludeIids, SNB exclude, IStorage* target) override
    {
        if (!target)
            return STG_E_INVALIDPOINTER;
        if (excludeCount || excludeIids || exclude)
            return STG_E_UNIMPLEMENTEDFUNCTION;
        if (const HRESULT hr = usable(false); hr != S_OK)
            return hr;
        StorageObject* to = ownStorage(target);
        // Another implementation's storage does not know the private interface id and is refused,
        // as adopt() works on nodes directly.
        if (!to)
            return STG_E_INVALIDPARAMETER;
        // Children are added to what the target holds, and one of the same name is replaced. The
        // first refusal ends the copying, with the children before it already in place.
        for (const NodePtr& child : node_->children) {
            const HRESULT hr = to->adopt(*child, child->name);
            if (hr != S_OK)
                return hr;
        }
        return S_OK;
    }

    HRESULT MoveElementTo(LPCOLESTR name, IStorage* target, LPCOLESTR newName, DWORD flags) override
    {
        constexpr DWORD kMove = 0, kCopy = 1;
        std::u16string from, to;
        HRESULT hr = checkName(name, from);
        if (hr == S_OK)
            hr = checkName(newName, to);
        if (hr != S_OK)
            return hr;
        if (!target)
            return STG_E_INVALIDPOINTER;
        if (flags != kMove && flags != kCopy)
            return STG_E_INVALIDFLAG;
        // A move takes the element out of this storage and needs write access; a copy only reads.
        if ((hr = usable(flags == kMove)) != S_OK)
            return hr;
        StorageObject* dest = ownStorage(target);
        if (!dest)
            return STG_E_INVALIDPARAMETER;
        const int at = findChild(*node_, from);
        if (at < 0)
            return STG_E_FILENOTFOUND;
        const NodePtr element = node_->children[std::size_t(at)];
        // An element in use is refused, since its open objects would stay behind on the old node.
        if (element->openCount)
            return STG_E_ACCESSDENIED;
        // The copy is made before the source is removed, so a target that refuses leaves the
        // source as it was.
        if ((hr = dest->adopt(*element, to)) != S_OK)
            return hr;
        if (flags == kMove)
            remove(std::size_t(at));
        return S_OK;
    }

    HRESULT Commit(DWORD flags) override
    {
        HRESULT hr = usable(true);
        if (hr != S_OK)
            return hr;
        // The flags matter to a transacted root alone. A direct root writes without comparing
        // signatures, so it replaces whatever was committed meanwhile.
        if (root_)
            return transacted() ? commitRoot(flags) : file_->write(*node_, false);
        // A direct sub-storage has made its edits in the parent's tree already.
        if (!transacted())
            return S_OK;
        if (origin_->gone)
            return STG_E_REVERTED;
        // The contents are copied into the original, so this storage keeps its own tree and can go
        // on to further edits and commits.
        replaceContents(*origin_, *node_);
        file_->changed = true;
        return S_OK;
    }

    HRESULT Revert() override
    {
        if (const HRESULT hr = usable(false); hr != S_OK)
            return hr;
        if (!transacted())
            return S_OK;
        // A root goes back to its last commit, a sub-storage to what its element in the parent's
        // tree holds now.
        const Node& from = root_ ? *committed_ : *origin_;
        // Marked before they are replaced, so that streams still open on the dropped children
        // answer STG_E_REVERTED instead of writing into nodes that no storage holds.
        for (const NodePtr& child : node_->children)
            cfb::markGone(*child);
        replaceContents(*node_, from);
        return S_OK;
    }

    HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** elements) override
    {
        if (!elements)
            return STG_E_INVALIDPOINTER;
        *elements = nullptr;
        if (reserved1 || reserved2 || reserved3)
            return STG_E_INVALIDPARAMETER;
        if (const HRESULT hr = usable(false); hr != S_OK)
            return hr;
        // A list of its own is sorted, so the order of the children in the tree does not change.
        std::vector<NodePtr> sorted = node_->children;
        std::sort(sorted.begin(), sorted.end(),
                  [](const NodePtr& a, const NodePtr& b) { return cfb::nameLess(a->name, b->name); });
        std::vector<STATSTG> records;
        std::vector<std::u16string> names;
        for (const NodePtr& child : sorted) {
            records.push_back(statOf(*child, 0));
            names.push_back(child->name);
        }
        *elements = new Enumerator(std::move(records), std::move(names));
        return S_OK;
    }

    HRESULT DestroyElement(LPCOLESTR name) override
    {
        std::u16string wanted;
        HRESULT hr = checkName(name, wanted);
        if (hr == S_OK)
            hr = usable(true);
        if (hr != S_OK)
            return hr;
        const int at = findChild(*node_, wanted);
        if (at < 0)
            return STG_E_FILENOTFOUND;
        // An open element may be destroyed, unlike one to be renamed or moved: its objects answer
        // STG_E_REVERTED from then on.
        remove(std::size_t(at));
        return S_OK;
    }

    HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) override
    {
        std::u16string from, to;
        HRESULT hr = checkName(oldName, from);
        if (hr == S_OK)
            hr = checkName(newName, to);
        if (hr == S_OK)
            hr = usable(true);
        if (hr != S_OK)
            return hr;
        const int at = findChild(*node_, from);
        if (at < 0)
            return STG_E_FILENOTFOUND;
        const int clash = findChild(*node_, to);
        // The element may be found itself under the new name, as when only the case of a letter
        // changes, and that is no clash.
        if (clash >= 0 && clash != at)
            return STG_E_FILEALREADYEXISTS;
        Node& element = *node_->children[std::size_t(at)];
        if (element.openCount)
            return STG_E_ACCESSDENIED;
        element.name = to;
        touch();
        return S_OK;
    }

    HRESULT SetElementTimes(LPCOLESTR name, const FILETIME* created, const FILETIME*, const FILETIME* modified) override
    {
        HRESULT hr = usable(true);
        if (hr != S_OK)
            return hr;
        // Without a name the times are those of this storage. A null time leaves the old one, and
        // the access time is ignored.
        Node* element = node_.get();
        if (name) {
            std::u16string wanted;
            if ((hr = checkName(name, wanted)) != S_OK)
                return hr;
            const int at = findChild(*node_, wanted);
            if (at < 0)
                return STG_E_FILENOTFOUND;
            element = node_->children[std::size_t(at)].get();
        }
        if (created)
            element->created = *created;
        if (modified)
            element->modified = *modified;
        file_->changed = true;
        return S_OK;
    }

    HRESULT SetClass(REFCLSID clsid) override
    {
        const HRESULT hr = usable(true);
        if (hr == S_OK) {
            node_->clsid = clsid;
            file_->changed = true;
        }
        return hr;
    }

    HRESULT SetStateBits(DWORD bits, DWORD mask) override
    {
        const HRESULT hr = usable(true);
        if (hr == S_OK) {
            // Only the bits in the mask change: 0xF0 with bits 0x05 and mask 0x0F becomes 0xF5.
            node_->stateBits = (node_->stateBits & ~mask) | (bits & mask);
            file_->changed = true;
        }
        return hr;
    }

    HRESULT Stat(STATSTG* statistics, DWORD flags) override
    {
        if (!statistics)
            return STG_E_INVALIDPOINTER;
        if (const HRESULT hr = usable(false); hr != S_OK)
            return hr;
        *statistics = statOf(*node_, mode_);
        // A root answers with the file's name, as its node only carries the fixed name "Root
        // Entry" or what was read.
        if (!(flags & STATFLAG_NONAME))
            statistics->pwcsName = taskString(root_ ? file_->name : node_->name);
        return S_OK;
    }

private:
    bool transacted() const { return (mode_ & STGM_TRANSACTED) != 0; }

    // The check that the methods make before they touch the tree. A transacted sub-storage is also
    // lost when its original was dropped from the parent, though its own copy still stands. The
    // loss is reported before a lack of write access.
    HRESULT usable(bool writing) const
    {
        if (node_->gone || (origin_ && origin_->gone))
            return STG_E_REVERTED;
        if (writing && !writes(mode_))
            return STG_E_ACCESSDENIED;
        return S_OK;
    }

    // No reference is taken, so there is nothing to release; the result is good only while the
    // caller holds the storage.
    static StorageObject* ownStorage(IStorage* storage)
    {
        void* own = nullptr;
        return storage->QueryInterface(kOwnStorageIid, &own) == S_OK ? static_cast<StorageObject*>(own) : nullptr;
    }

    // Elements have to be opened exclusively, and openCount enforces that. Streams cannot be
    // transacted, and the three modes refused at the start make sense for a whole file only.
    static HRESULT elementMode(DWORD mode, bool storage)
    {
        if (checkMode(mode) != S_OK || (mode & (STGM_DELETEONRELEASE | STGM_PRIORITY | STGM_CONVERT)))
            return STG_E_INVALIDFLAG;
        if ((mode & kShareMask) != STGM_SHARE_EXCLUSIVE)
            return STG_E_INVALIDFLAG;
        if (!storage && (mode & STGM_TRANSACTED))
            return STG_E_INVALIDFUNCTION;
        return S_OK;
    }

    // Every change to the list of children ends here: changed is what makes a direct root write on
    // release.
    void touch()
    {
        node_->modified = now();
        file_->changed = true;
    }

    void remove(std::size_t at)
    {
        cfb::markGone(*node_->children[at]);
        node_->children.erase(node_->children.begin() + std::ptrdiff_t(at));
        touch();
    }

    // A copy of the element under the name, replacing what has that name.
    HRESULT adopt(const Node& element, const std::u16string& name)
    {
        HRESULT hr = usable(true);
        if (hr != S_OK)
            return hr;
        const int at = findChild(*node_, name);
        // Replacing an element in use would cut off its open objects, so it is refused.
        if (at >= 0 && node_->children[std::size_t(at)]->openCount)
            return STG_E_ACCESSDENIED;
        // Copied before the list changes, because the element may be a child of this same storage.
        NodePtr copy = cfb::deepCopy(element);
        copy->name = name;
        if (at >= 0) {
            cfb::markGone(*node_->children[std::size_t(at)]);
            node_->children[std::size_t(at)] = copy;
        } else {
            node_->children.push_back(copy);
        }
        touch();
        return S_OK;
    }

    // The node stays the same object for those who hold it: its name, openCount and gone are left
    // alone, and only the contents change. Copying first keeps the two trees apart.
    static void replaceContents(Node& to, const Node& from)
    {
        NodePtr copy = cfb::deepCopy(from);
        to.clsid = copy->clsid;
        to.stateBits = copy->stateBits;
        to.created = copy->created;
        to.modified = copy->modified;
        to.children = std::move(copy->children);
    }

    // A transacted storage gets a copy to edit and the element as its origin; a direct one gets
    // the element itself and no origin.
    IStorage* subStorage(const NodePtr& node, DWORD mode)
    {
        if (mode & STGM_TRANSACTED)
            return new StorageObject(file_, cfb::deepCopy(*node), node, mode, false);
        return new StorageObject(file_, node, nullptr, mode, false);
    }

    HRESULT createElement(LPCOLESTR name, DWORD mode, DWORD reserved, bool storage, NodePtr& out)
    {
        std::u16string wanted;
        HRESULT hr = checkName(name, wanted);
        if (hr == S_OK)
            hr = reserved ? STG_E_INVALIDPARAMETER : elementMode(mode, storage);
        if (hr == S_OK)
            hr = usable(true);
        if (hr != S_OK)
            return hr;
        const int at = findChild(*node_, wanted);
        if (at >= 0) {
            // With STGM_CREATE an existing element of either kind is replaced by an empty one,
            // provided nobody has it open.
            if (!(mode & STGM_CREATE))
                return STG_E_FILEALREADYEXISTS;
            if (node_->children[std::size_t(at)]->openCount)
                return STG_E_ACCESSDENIED;
            remove(std::size_t(at));
        }
        out = std::make_shared<Node>();
        out->name = wanted;
        out->storage = storage;
        // Streams keep zero times, as the format records them for storages only.
        if (storage)
            out->created = out->modified = now();
        node_->children.push_back(out);
        touch();
        return S_OK;
    }

    HRESULT openElement(LPCOLESTR name, DWORD mode, bool reserved, bool storage, NodePtr& out)
    {
        std::u16string wanted;
        HRESULT hr = checkName(name, wanted);
        if (hr == S_OK)
            hr = reserved ? STG_E_INVALIDPARAMETER : elementMode(mode, storage);
        // STGM_CREATE belongs to the Create methods; here it is refused and not ignored.
        if (hr == S_OK && (mode & STGM_CREATE))
            hr = STG_E_INVALIDFLAG;
        // An element opened for writing needs a parent that is writable; for reading it is enough
        // that the parent still exists.
        if (hr == S_OK)
            hr = usable(writes(mode));
        if (hr != S_OK)
            return hr;
        const int at = findChild(*node_, wanted);
        // A stream asked for as a storage, or the reverse, counts as not found.
        if (at < 0 || node_->children[std::size_t(at)]->storage != storage)
            return STG_E_FILENOTFOUND;
        out = node_->children[std::size_t(at)];
        if (out->openCount)
            return STG_E_ACCESSDENIED;
        return S_OK;
    }

    HRESULT commitRoot(DWORD flags)
    {
        const HRESULT hr = file_->write(*node_, (flags & STGC_ONLYIFCURRENT) != 0);
        // Moved forward only after a successful write, so a Revert after a failed commit still
        // returns to the state before it.
        if (hr == S_OK)
            committed_ = cfb::deepCopy(*node_);
        return hr;
    }

    DocfilePtr file_;
    NodePtr node_;
    NodePtr origin_;
    NodePtr committed_;   // a transacted root's state at its last commit
    DWORD mode_;
    bool root_;
};

// Shared by creating, opening and temporary files. The order matters: the file is opened, the
// share locks are taken, and only then is the image read or written.
HRESULT openRoot(const std::string& path, const std::u16string& name, DWORD mode, bool create, bool temporary,
                 IStorage** storage)
{
    auto file = std::make_shared<Docfile>();
    file->path = path;
    file->name = name;
    struct stat st{};
    // Also remembered for the failure below, where only a file made by this call may be removed.
    const bool existed = !temporary && ::stat(path.c_str(), &st) == 0;
    if (create && existed && !(mode & STGM_CREATE))
        return STG_E_FILEALREADYEXISTS;
    if (temporary) {
        // mkostemp puts the real name into file->path, so the name is derived from it afterwards.
        file->fd = mkostemp(file->path.data(), O_CLOEXEC);
        file->name = toUtf16(file->path);
    } else {
        // No O_TRUNC: an existing file must keep its contents until the share locks are held.
        // write() cuts it to length later.
        const int flags = (writes(mode) ? O_RDWR : O_RDONLY) | O_CLOEXEC | (create ? O_CREAT : 0);
        file->fd = ::open(path.c_str(), flags, 0666);
    }
    if (file->fd < 0) {
        HRESULT hr = fromErrno(errno, create);
        // An opening whose folder is missing says so.
        if (!create && hr == STG_E_FILENOTFOUND) {
            const std::size_t slash = path.rfind('/');
            // A name without a slash lies in the current folder and a slash at place 0 means the
            // root folder, so neither is looked up.
            if (slash != std::string::npos && slash > 0 && ::stat(path.substr(0, slash).c_str(), &st) != 0)
                hr = STG_E_PATHNOTFOUND;
        }
        return hr;
    }
    file->deleteOnRelease = temporary || (mode & STGM_DELETEONRELEASE);
    HRESULT hr = takeShareLocks(file->fd, mode);
    NodePtr root;
    if (hr == S_OK && create) {
        root = std::make_shared<Node>();
        root->name = u"Root Entry";
        root->storage = true;
        root->modified = now();
        // The empty image is written at once, so that another opening finds a complete compound
        // file.
        hr = file->write(*root, false);
    } else if (hr == S_OK) {
        hr = file->read(root);
    }
    if (hr != S_OK) {
        // The Docfile's destructor then unlinks the file this call made; one that was there before
        // stays.
        if (create && !existed)
            file->deleteOnRelease = true;
        return hr;
    }
    *storage = new StorageObject(file, root, nullptr, mode, true);
    return S_OK;
}

} // namespace

HRESULT StgCreateDocfile(LPCOLESTR path, DWORD mode, DWORD reserved, IStorage** storage) noexcept
{
    if (!storage)
        return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (reserved)
        return STG_E_INVALIDPARAMETER;
    // A new file gets its first image written here, so read access alone is refused.
    if (checkMode(mode) != S_OK || !writes(mode))
        return STG_E_INVALIDFLAG;
    // The function is noexcept, so an allocation that fails inside openRoot has to become a result
    // code here or the program would end.
    try {
        if (!path) {
            // Without a path a temporary file is made, which goes with its last object. An empty
            // TMPDIR counts as unset.
            const char* folder = std::getenv("TMPDIR");
            const std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/docfile-XXXXXX";
            return openRoot(pattern, toUtf16(pattern), mode, true, true, storage);
        }
        return openRoot(toUtf8(path), path, mode, true, false, storage);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

HRESULT StgOpenStorage(LPCOLESTR path, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                       IStorage** storage) noexcept
{
    if (!storage)
        return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (!path)
        return STG_E_INVALIDNAME;
    if (priority || exclude || reserved)
        return STG_E_INVALIDPARAMETER;
    if (checkMode(mode) != S_OK || (mode & STGM_CREATE))
        return STG_E_INVALIDFLAG;
    try {
        return openRoot(toUtf8(path), path, mode, false, false, storage);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

HRESULT StgIsStorageFile(LPCOLESTR path) noexcept
{
    if (!path)
        return STG_E_INVALIDNAME;
    const int fd = ::open(toUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? STG_E_FILENOTFOUND : fromErrno(errno, false);
    std::uint8_t head[8] = {};
    // Only the 8 bytes of the format's mark are compared, without locks, so S_OK does not promise
    // that StgOpenStorage can read the rest. A file shorter than 8 bytes answers S_FALSE.
    const bool docfile = pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) &&
                         std::memcmp(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0;
    ::close(fd);
    return docfile ? S_OK : S_FALSE;
}

HRESULT createDocfile(const char* path, DWORD mode, IStorage** storage) noexcept
{
    // Passed on as null, which asks for a temporary file; openDocfile has no such meaning for it
    // and refuses.
    if (!path)
        return StgCreateDocfile(nullptr, mode, 0, storage);
    return StgCreateDocfile(toUtf16(path).c_str(), mode, 0, storage);
}

HRESULT openDocfile(const char* path, DWORD mode, IStorage** storage) noexcept
{
    if (!path)
        return STG_E_INVALIDNAME;
    return StgOpenStorage(toUtf16(path).c_str(), nullptr, mode, nullptr, 0, storage);
}

} // namespace plat
