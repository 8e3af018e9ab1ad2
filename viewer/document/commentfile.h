// viewer/document/commentfile.h — the comment file of a viewed file: the
// compound file beside it that keeps what the viewer adds (annotations, OLE
// items and thumbnails of each page, the summary). CCommentFile opens or
// makes it, chooses read-write or read-only, keeps its summary up to date,
// commits or reverts it, tells of storage errors and, for a repository
// document, gives the comment file back to the repository at the end.
#pragma once

#include "viewer/document/dochost.h"
#include "viewer/document/summary.h"

#include "platform/storage.h"

#include <cstdint>
#include <string>

namespace viewer {

// The repository document a comment file came with (the repository client's
// item), as far as the comment file needs it.
class CommentRepositoryItem {
public:
    virtual ~CommentRepositoryItem() = default;
    virtual std::string Title() = 0;                                   // its "Title" property
    virtual int CanAddCommentFile() = 0;                               // 1: it takes a new comment file
    virtual bool AddCommentFile(const std::string& path) = 0;
    virtual bool ReleaseCommentFile(bool changesWritten) = 0;
    virtual std::int32_t GetError() = 0;                               // 0: none
    virtual std::string GetErrorString(std::int32_t code) = 0;
};

// The viewer file object that owns a comment file, as far as it needs it.
class CommentOwner {
public:
    virtual ~CommentOwner() = default;
    virtual std::string FilePath() const = 0;                          // empty when none
    virtual bool ReadOnlyComment() const = 0;                          // the comment file must be read-only
    virtual bool HasEngineFile() const = 0;
    // The engine's thumbnails of the file into the comment file at path;
    // false after the engine's error was shown.
    virtual bool BuildEngineThumbnails(const std::string& commentFile) = 0;
    virtual CommentRepositoryItem* RepositoryItem() { return nullptr; }
    virtual void DeleteRepositoryItem() {}
};

// Where a storage error happened: each step maps the codes it knows to its
// own message ids.
enum class StorageStep : std::uint8_t { open, openReadOnlyRetry, create, commit };

// The storage messages (resource strings of the viewer's library).
inline constexpr plat::UINT kMsgAccessDenied = 1279, kMsgWriteProtected = 1280, kMsgMediumFull = 1281,
                            kMsgTooManyFiles = 1282, kMsgStorageError = 1283, kMsgNotCurrent = 1284,
                            kMsgReverted = 1285, kMsgNoInterface = 1286, kMsgNoMemory = 1287, kMsgOldDll = 1288,
                            kMsgShareRequired = 1289, kMsgShareViolation = 1290;
// The revision number of a summary that has none and was never saved.
inline constexpr plat::UINT kStrDefaultRevision = 529;

plat::UINT storageMessageId(StorageStep step, HRESULT error) noexcept;

// How comment files are opened and made; tests put failing calls here.
struct CommentStorageCalls {
    HRESULT (*open)(const char* path, DWORD mode, IStorage** storage) noexcept = plat::openDocfile;
    HRESULT (*create)(const char* path, DWORD mode, IStorage** storage) noexcept = plat::createDocfile;
};
CommentStorageCalls& commentStorageCalls() noexcept;

class CCommentFile {
public:
    // The modes of the compound file.
    static constexpr DWORD kReadOnlyMode = plat::STGM_TRANSACTED | plat::STGM_SHARE_DENY_NONE | plat::STGM_READ;
    static constexpr DWORD kReadWriteMode = plat::STGM_TRANSACTED | plat::STGM_SHARE_DENY_WRITE | plat::STGM_READWRITE;
    static constexpr DWORD kCreateMode = plat::STGM_TRANSACTED | plat::STGM_SHARE_EXCLUSIVE | plat::STGM_READWRITE;

    explicit CCommentFile(CommentOwner* owner = nullptr);
    CCommentFile(const CCommentFile&) = delete;
    CCommentFile& operator=(const CCommentFile&) = delete;
    // Gives a repository comment file back (or hands a new one to the
    // repository) and closes the storage without commit.
    ~CCommentFile();

    void SetFileName(const std::string& path) { name_ = path; }
    const std::string& GetFileName() const noexcept { return name_; }

    // Opens the comment file read-write, or read-only when that is asked or
    // all that is allowed; with create a missing file is made.
    bool OpenCommentStorage(bool create);
    bool CreateCommentStorage();
    // Saves a changed summary, then commits (or, without commit or when
    // read-only, reverts) and releases the storage. False when the commit
    // failed: the message was shown, the changes are dropped and the file
    // keeps what it held at its last commit.
    bool CloseCommentStorage(bool commit);

    // One save of the file, however many times it writes the summary (a
    // document's save closes the comment file after each page's storage; a
    // new file writes its summary when it is made and again when closed):
    // its first write raises the revision, later ones keep it. Nested
    // saves count as one; CommentSave brackets one.
    void BeginSave() noexcept;
    void EndSave() noexcept;

    bool SaveSummary();
    void ResetSummary();
    bool InitSummary();
    bool ReadSummary();
    bool WriteSummary();
    bool BuildCommentThumbnails();
    void ShowStorageError(plat::UINT messageId, HRESULT error);
    void WriteTrace(std::string_view text);
    bool ReportRepositoryError(const std::string& text, CommentRepositoryItem* item, int line);

    // Works on a storage that stays the caller's (a file storage of an
    // embedded document) until ReturnStorage; nothing here commits or
    // releases it meanwhile.
    void BorrowStorage(IStorage* storage);
    void ReturnStorage();

    IStorage* GetStorage() const noexcept { return storage_; }
    SummaryInfo& Summary() noexcept { return summary_; }
    bool IsReadOnly() const noexcept { return readOnlyState_; }
    bool IsWritable() const noexcept { return writable_; }
    HRESULT LastError() const noexcept { return lastError_; }
    bool Created() const noexcept { return created_; }
    bool ChangesWritten() const noexcept { return changesWritten_; }
    bool Changed() const noexcept { return changed_; }
    void SetChanged(bool changed) noexcept { changed_ = changed; }
    bool ThumbnailsBuilt() const noexcept { return thumbnailsBuilt_; }
    void SetThumbnailsBuilt(bool built) noexcept { thumbnailsBuilt_ = built; }
    void SetReadOnlyRequested(bool readOnly) noexcept { readOnlyRequested_ = readOnly; }
    void SetHeldInRepository(bool held) noexcept { heldInRepository_ = held; }
    // Around the first open of a repository document: no thumbnails, and a
    // new comment file starts with pageCount in its summary.
    void SetBeingAdded(bool adding, std::uint32_t pageCount) noexcept
    {
        beingAdded_ = adding;
        initialPageCount_ = pageCount;
    }

    // [Trace Comment] "Action", read at the first open (-1 before: off).
    static int traceSwitch() noexcept;
    static void resetTraceSwitch() noexcept;

private:
    void traceMessage(plat::UINT id, std::string_view tail = {});
    void traceError(plat::UINT id, HRESULT error);
    std::string summaryFileTitle() const;
    void fillSummaryGaps();
    void releaseStorage() noexcept;

    std::string name_;
    bool changed_ = false;
    IStorage* storage_ = nullptr;
    CommentOwner* owner_ = nullptr;
    bool thumbnailsBuilt_ = false;
    HRESULT lastError_ = 0;
    bool readOnlyState_ = false;
    bool writable_ = false;
    bool heldInRepository_ = false;
    bool created_ = false;
    bool changesWritten_ = false;
    bool beingAdded_ = false;
    std::uint32_t initialPageCount_ = 0;
    bool readOnlyRequested_ = false;
    bool borrowed_ = false;
    IStorage* ownStorage_ = nullptr;      // the own storage while one is borrowed
    SummaryInfo summary_;
    int savesOpen_ = 0;
    bool madeInThisOpening_ = false;      // a new file: its making and its first close are one save
    std::string raisedTo_;                // the revision this save gave; empty: none yet
};

// The comment file's save for the life of the object.
class CommentSave {
public:
    explicit CommentSave(CCommentFile& file) noexcept : file_(file) { file_.BeginSave(); }
    ~CommentSave() { file_.EndSave(); }
    CommentSave(const CommentSave&) = delete;
    CommentSave& operator=(const CommentSave&) = delete;

private:
    CCommentFile& file_;
};

} // namespace viewer
