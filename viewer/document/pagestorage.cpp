// viewer/document/pagestorage.cpp — the storage wrappers and the page
// thumbnail stream.
#include "viewer/document/pagestorage.h"

#include "viewer/document/storagetree.h"
#include "viewer/engines/thumbnails/thumbnailfile.h"
#include "viewer/overlays/ovarchive.h"

#include "platform/comref.h"

#include <vector>

namespace viewer {
namespace {

constexpr std::uint32_t kMetafilePicture = 3;
// A count of 15 or less cannot hold the picture header and a metafile.
constexpr std::uint32_t kSmallestCount = 16;
// Bytes of the four 16-bit fields between the count and the metafile. The count includes them, so
// a count of 108 announces 100 bytes of metafile.
constexpr std::size_t kPictureHeader = 8;
// Compound files let a nested storage or stream be opened only with exclusive sharing, so the same
// mode serves at every level here.
constexpr DWORD kWrapperReadWrite = plat::STGM_SHARE_EXCLUSIVE | plat::STGM_READWRITE;
constexpr int kFileCauseGeneric = 1;

std::uint32_t le32(const std::uint8_t* b) noexcept
{
    // The top byte is widened before its shift because a byte of 0x80 or more would otherwise land
    // in the sign bit of an int.
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
std::int32_t le16(const std::uint8_t* b) noexcept
{
    // The cast through 16 signed bits keeps negative values: bytes FF FF give -1, not 65535.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | b[1] << 8));
}

// Reads exactly n bytes: false at the end of the stream.
bool readExactly(plat::IStream* stream, void* into, std::size_t n)
{
    ULONG done = 0;
    // A stream may report success for a read that ran into its end, so the returned count is
    // compared as well. For n of 0 the stream is not touched.
    return n == 0 || (SUCCEEDED(stream->Read(into, static_cast<ULONG>(n), &done)) && done == n);
}

// What is left of the stream after its current position.
bool remainingBytes(plat::IStream* stream, std::uint64_t& left)
{
    STATSTG stat{};
    std::uint64_t at = 0;
    if (FAILED(stream->Stat(&stat, plat::STATFLAG_NONAME)) || FAILED(stream->Seek(0, plat::STREAM_SEEK_CUR, &at)))
        return false;
    // A stream's position may lie beyond its end. The unsigned subtraction would then wrap to a
    // huge number, so that case counts as 0 bytes left.
    left = stat.cbSize > at ? stat.cbSize - at : 0;
    return true;
}

} // namespace

// ---- CRootStorage ------------------------------------------------------------------

CRootStorage::~CRootStorage() { Close(true); }

bool CRootStorage::Open(const std::string& path, bool readOnly, bool transacted)
{
    // A storage still open from an earlier call is reverted and released first; changes it had not
    // committed are dropped.
    Close(false);
    readOnly_ = readOnly;
    const DWORD mode = kWrapperReadWrite | (transacted ? plat::STGM_TRANSACTED : 0);
    HRESULT hr = plat::openDocfile(path.c_str(), mode, &storage_);
    if (FAILED(hr) && (!readOnly_ || hr == plat::STG_E_FILENOTFOUND)) {
        const HRESULT opened = hr;
        // The mode carries no create flag, so creation fails when the file exists and its contents
        // stay as they are.
        hr = plat::createDocfile(path.c_str(), mode, &storage_);
        // When the file was there but would not open, the open's error tells more than the failed
        // creation's, so that one is thrown.
        if (FAILED(hr) && opened != plat::STG_E_FILENOTFOUND)
            hr = opened;
    }
    if (FAILED(hr)) {
        storage_ = nullptr;
        qzov::throwOle(hr);
    }
    return true;
}

// The result is true whatever Commit or Revert returned, so a caller that must know whether the
// data was kept commits through storage() first, as WriteThumbnail does. A second call finds no
// storage and does nothing.
bool CRootStorage::Close(bool commit)
{
    if (storage_) {
        if (commit)
            storage_->Commit(plat::STGC_ONLYIFCURRENT);
        else
            storage_->Revert();
        storage_->Release();
        storage_ = nullptr;
    }
    return true;
}

CSubStorage* CRootStorage::OpenSubStorage(const std::string& name, bool transacted)
{
    if (!storage_)
        return nullptr;
    const DWORD mode = kWrapperReadWrite | (transacted ? plat::STGM_TRANSACTED : 0);
    const std::u16string wide = storageName(name);
    IStorage* sub = nullptr;
    const HRESULT hr = storage_->OpenStorage(wide.c_str(), nullptr, mode, nullptr, 0, &sub);
    if (FAILED(hr)) {
        if (hr != plat::STG_E_FILENOTFOUND && readOnly_)
            qzov::throwOle(hr);
        // A missing sub-storage is made even under a read-only wrapper; other open errors get this
        // far only when it is not read-only. If creation fails too, the code thrown is that of the
        // open.
        if (FAILED(storage_->CreateStorage(wide.c_str(), mode, 0, 0, &sub)))
            qzov::throwOle(hr);
    }
    // The new wrapper owns the reference, and the caller owns the wrapper until it is handed to
    // CloseSubStorage or deleted.
    return new CSubStorage(sub, readOnly_, true);
}

bool CRootStorage::CloseSubStorage(CSubStorage* storage, bool commit)
{
    if (!storage)
        return false;
    if (commit)
        storage->Commit();
    else
        storage->Revert();
    // Deleting the wrapper releases the storage, so the pointer must not be used afterwards,
    // whichever way the changes went.
    delete storage;
    return true;
}

// ---- CSubStorage -------------------------------------------------------------------

CSubStorage::CSubStorage(IStorage* storage, bool readOnly, bool autoRelease) noexcept
    : storage_(storage), readOnly_(readOnly), autoRelease_(autoRelease)
{
}

CSubStorage::~CSubStorage()
{
    if (autoRelease_ && storage_)
        storage_->Release();
}

plat::IStream* CSubStorage::OpenStream(const std::string& name)
{
    if (!storage_)
        return nullptr;
    const DWORD mode = readOnly_ ? plat::STGM_SHARE_EXCLUSIVE | plat::STGM_READ : kWrapperReadWrite;
    const std::u16string wide = storageName(name);
    plat::IStream* stream = nullptr;
    if (SUCCEEDED(storage_->OpenStream(wide.c_str(), nullptr, mode, 0, &stream)))
        return stream;
    if (readOnly_)
        qzov::throwFile(kFileCauseGeneric);
    // Any failed open leads here, not just a missing stream. Without a create flag, a stream that
    // exists is not replaced.
    if (FAILED(storage_->CreateStream(wide.c_str(), mode, 0, 0, &stream)))
        qzov::throwFile(kFileCauseGeneric);
    return stream;
}

bool CSubStorage::CloseStream(plat::IStream* stream)
{
    if (!stream)
        return false;
    stream->Release();
    return true;
}

// For a transacted sub-storage this passes the changes up to the parent only; they reach the file
// when the root commits as well.
bool CSubStorage::Commit() { return storage_ && SUCCEEDED(storage_->Commit(plat::STGC_ONLYIFCURRENT)); }
bool CSubStorage::Revert() { return storage_ && SUCCEEDED(storage_->Revert()); }

// ---- the thumbnail stream ---------------------------------------------------------

bool ReadThumbnail(plat::IStream* stream, PageThumbnail& thumbnail)
{
    std::uint8_t head[thumbs::kThumbnailHeaderSize];
    if (!stream || !readExactly(stream, head, 4) || le32(head) != kMetafilePicture)
        return false;
    if (!readExactly(stream, head + 4, 4) || le32(head + 4) < kSmallestCount)
        return false;
    if (!readExactly(stream, head + 8, kPictureHeader))
        return false;
    // The count is the file's word: what the stream really holds bounds it.
    const std::uint64_t size = le32(head + 4) - kPictureHeader;
    std::uint64_t left = 0;
    // Checked before the buffer is allocated, so a damaged count cannot ask for gigabytes. Bytes
    // beyond the counted ones are accepted and left unread.
    if (!remainingBytes(stream, left) || size > left)
        return false;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(size));
    if (!readExactly(stream, bits.data(), bits.size()))
        return false;
    plat::gdi::Metafile* metafile = plat::gdi::setMetaFileBitsEx(static_cast<std::uint32_t>(bits.size()), bits.data());
    if (!metafile)
        return false;
    // The fields are filled only now that nothing more can fail. A metafile pointer already in the
    // struct is overwritten without being deleted.
    thumbnail.mapMode = le16(head + 8);
    thumbnail.xExtent = le16(head + 10);
    thumbnail.yExtent = le16(head + 12);
    thumbnail.metafile = metafile;
    return true;
}

bool WriteThumbnail(const std::string& commentFile, std::uint32_t page, std::int32_t mapMode, std::int32_t xExtent,
                    std::int32_t yExtent, const plat::gdi::Metafile* metafile)
{
    CRootStorage root;
    CSubStorage* pageStorage = nullptr;
    plat::IStream* stream = nullptr;
    try {
        // Both levels are opened transacted, so nothing shows in the file until the page storage
        // and then the root have committed. The failure paths below close the root with false
        // themselves, because its destructor would commit.
        root.Open(commentFile, false, true);
        // Page numbers wrap at 16 bits: 65537 names the same storage as page 1.
        pageStorage = root.OpenSubStorage(pageStorageName(page & 0xFFFF), true);
        stream = pageStorage ? pageStorage->OpenStream(thumbnailStreamName()) : nullptr;
        if (!stream) {
            root.CloseSubStorage(pageStorage, true);
            root.Close(true);
            return false;
        }
        const std::vector<std::uint8_t> bits =
            metafile ? plat::gdi::metafileBytes(metafile) : std::vector<std::uint8_t>{};
        // With no metafile, or one that yields no bytes, the transaction is reverted, which also
        // undoes a page storage or stream made just above.
        if (bits.empty()) {
            pageStorage->CloseStream(stream);
            root.CloseSubStorage(pageStorage, false);
            root.Close(false);
            return false;
        }
        const std::vector<std::uint8_t> record = thumbs::thumbnailRecord(bits, mapMode, xExtent, yExtent);
        ULONG done = 0;
        // An existing stream is rewritten from its start, and a write that stored fewer bytes than
        // asked counts as failed.
        const bool written = SUCCEEDED(stream->Seek(0, plat::STREAM_SEEK_SET, nullptr)) &&
                             SUCCEEDED(stream->Write(record.data(), static_cast<ULONG>(record.size()), &done)) &&
                             done == record.size();
        pageStorage->CloseStream(stream);
        // Cleared so that the handler below cannot release the stream a second time; the page
        // storage pointer is cleared after its deletion for the same reason.
        stream = nullptr;
        if (!written || !pageStorage->Commit()) {
            root.CloseSubStorage(pageStorage, false);
            root.Close(false);
            return false;
        }
        delete pageStorage;
        pageStorage = nullptr;
        // The page storage has to commit before this, or the root would have nothing new to write.
        // The commit is made directly because its result decides what the function returns.
        const bool committed = SUCCEEDED(root.storage()->Commit(plat::STGC_ONLYIFCURRENT));
        root.Close(committed);
        return committed;
    } catch (const qzov::OvException&) {
        // Released from the inside out: the stream, then the page storage, then the root, each
        // only if it was still held when the exception came.
        if (stream)
            stream->Release();
        if (pageStorage)
            root.CloseSubStorage(pageStorage, false);
        root.Close(false);
        return false;
    }
}

} // namespace viewer
