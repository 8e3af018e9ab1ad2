// viewer/document/pagestorage.h — the small storage wrappers the thumbnail
// writer opens a comment file, a page storage and a stream with, and the
// page thumbnail stream "ThumbNail" read and written.
//
// The stream: picture format 3 (a Windows metafile), the size of what
// follows (metafile size + 8), mapping mode, x and y extent, a reserved 0
// (16 bits each), then the metafile's bytes.
#pragma once

#include "platform/metafile.h"
#include "platform/storage.h"

#include <cstdint>
#include <string>

namespace viewer {

class CSubStorage;

// The root storage of a compound file opened by path. Failures of Open and
// OpenSubStorage throw the OLE exception (qzov::OvException) with the code.
class CRootStorage {
public:
    CRootStorage() = default;
    CRootStorage(const CRootStorage&) = delete;
    CRootStorage& operator=(const CRootStorage&) = delete;
    // Closes with commit.
    ~CRootStorage();

    // Exclusive read-write (transacted when asked). A file that cannot be
    // opened is made anew when this wrapper is not read-only or the file
    // is not found; an existing file is never replaced.
    bool Open(const std::string& path, bool readOnly, bool transacted);
    // Commits (only if current) or reverts, then releases.
    bool Close(bool commit);
    // A sub-storage, made when it cannot be opened (none without a root).
    CSubStorage* OpenSubStorage(const std::string& name, bool transacted);
    // Commits or reverts the sub-storage and deletes the wrapper; false for none.
    bool CloseSubStorage(CSubStorage* storage, bool commit);

    IStorage* storage() const noexcept { return storage_; }
    bool readOnly() const noexcept { return readOnly_; }

private:
    IStorage* storage_ = nullptr;
    bool readOnly_ = false;
};

class CSubStorage {
public:
    // Takes the reference; autoRelease gives it back when the wrapper goes.
    CSubStorage(IStorage* storage, bool readOnly, bool autoRelease) noexcept;
    CSubStorage(const CSubStorage&) = delete;
    CSubStorage& operator=(const CSubStorage&) = delete;
    ~CSubStorage();

    // A stream of this storage: read-only wrappers open it exclusive-read
    // (the file exception when it is missing), others open it read-write or
    // make it. None without a storage.
    plat::IStream* OpenStream(const std::string& name);
    bool CloseStream(plat::IStream* stream);
    bool Commit();
    bool Revert();

    IStorage* storage() const noexcept { return storage_; }

private:
    IStorage* storage_ = nullptr;
    bool readOnly_ = false;
    bool autoRelease_ = false;
};

// A page's thumbnail as the page object keeps it.
struct PageThumbnail {
    std::int32_t mapMode = 0, xExtent = 0, yExtent = 0;
    plat::gdi::Metafile* metafile = nullptr;   // owned by the caller
};

// Reads a "ThumbNail" stream from its current position. False for another
// picture format, a byte count of 15 or less, one beyond the stream's end,
// or bytes that are no metafile; thumbnail is set only on success.
bool ReadThumbnail(plat::IStream* stream, PageThumbnail& thumbnail);

// Writes the picture of page (its low 16 bits name the storage "Page<n>")
// into the comment file at path, made when missing. The metafile stays the
// caller's. False, with nothing of this write kept, when it fails.
bool WriteThumbnail(const std::string& commentFile, std::uint32_t page, std::int32_t mapMode, std::int32_t xExtent,
                    std::int32_t yExtent, const plat::gdi::Metafile* metafile);

} // namespace viewer
