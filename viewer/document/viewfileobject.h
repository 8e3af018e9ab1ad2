// viewer/document/viewfileobject.h — one file the viewer shows: its path,
// its file in the engine manager, its page objects, the documents that show
// it and its comment file. Documents share file objects: a file open
// anywhere in the viewer is found by its path (ignoring letter case) and
// gets one more use; the last use destroys it.
#pragma once

#include "viewer/document/commentfile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace viewer {

class CPageObj;
class CViewDoc;

class CViewFileObject : public CommentOwner {
public:
    // owned: on the heap, destroyed when the last use is dropped.
    explicit CViewFileObject(bool owned = true);
    ~CViewFileObject() override;
    CViewFileObject(const CViewFileObject&) = delete;
    CViewFileObject& operator=(const CViewFileObject&) = delete;

    // Opens path in the engine, opens its comment file (commentName, or the
    // default name when empty) and makes its page objects.
    bool Init(const std::string& path, const std::string& commentName, const char* engineArgument);
    // Opens a comment file of the viewer as the file itself.
    bool InitFromCommentFile(const std::string& commentPath);
    // Writes changed annotation data into the comment file.
    bool SaveAnnotations();

    // The first live file object of that path, ignoring letter case.
    static CViewFileObject* FindFileObject(const std::string& path);
    static const std::vector<CViewFileObject*>& Registry() noexcept;
    // The folder and base name of path followed by the comment-file ending.
    static std::string MakeCommentName(const std::string& path);
    // The overlay object file of path: path up to its extension's dot (or
    // the whole path and a dot when it has none) and the overlay ending.
    static std::string MakeOverlayObjectFileName(const std::string& path);

    // The stored page count, taken from the engine when it is 0.
    std::uint16_t GetPageCount();
    std::int32_t GetFileType();
    std::string GetTitle();

    bool AttachDocument(CViewDoc* document);
    bool RemoveDocument(CViewDoc* document);
    bool RebuildThumbnailsIfSet();
    bool RebuildThumbnails();
    // Reads the file again after it changed outside, from previousCount
    // pages to the engine's new count: pages are refreshed, added to or
    // taken from every document that shows the file.
    bool Reload(std::uint16_t previousCount);
    void OpenPageStorages();

    // ---- the storage of an embedded document ----
    // Writes the file, its summary and each page into fileStorage (each page
    // into its own page storage there); nothing here commits or releases it.
    bool SaveToStorage(IStorage* fileStorage);
    // Takes the file out of fileStorage into a temporary file, opens it in
    // the engine and reads its pages from the storage.
    bool LoadFromStorage(IStorage* fileStorage);

    // ---- uses ----
    void AddUse() noexcept { ++useCount_; }
    // One use less; at 0 an owned object destroys itself. The count left.
    std::int32_t DropUse();
    std::int32_t UseCount() const noexcept { return useCount_; }

    // ---- what pages and documents read ----
    const std::string& Path() const noexcept { return path_; }
    std::uint32_t EngineFile() const noexcept { return engineFile_; }
    CCommentFile& CommentFile() noexcept { return comment_; }
    const std::vector<std::unique_ptr<CPageObj>>& Pages() const noexcept { return pages_; }
    const std::vector<CViewDoc*>& Documents() const noexcept { return documents_; }
    const std::string& OverlayObjectFileName() const noexcept { return overlayFile_; }
    void SetOverlayObjectFileName(const std::string& name) { overlayFile_ = name; }
    // Where annotations are written: the overlay object file, or the new
    // copy of it while a document's save is writing one beside it.
    const std::string& OverlayWriteFileName() const noexcept
    {
        return overlayWriteFile_.empty() ? overlayFile_ : overlayWriteFile_;
    }
    void SetOverlayWriteFileName(const std::string& name) { overlayWriteFile_ = name; }
    bool KeepStorageOpen() const noexcept { return keepStorageOpen_; }
    void SetKeepStorageOpen(bool keep) noexcept { keepStorageOpen_ = keep; }
    bool Changed() const noexcept { return changed_; }
    void SetChanged(bool changed) noexcept { changed_ = changed; }
    // Changed here or in the comment file.
    bool HasUnsavedChanges() const noexcept { return changed_ || comment_.Changed(); }
    bool IsTemporary() const noexcept { return temporary_; }
    void SetTemporary(bool temporary) noexcept { temporary_ = temporary; }
    void SetReadOnlyComment(bool readOnly) noexcept { readOnlyComment_ = readOnly; }

    // ---- the comment file's view of its owner ----
    std::string FilePath() const override { return path_; }
    bool ReadOnlyComment() const override { return readOnlyComment_; }
    bool HasEngineFile() const override { return engineFile_ != 0; }
    bool BuildEngineThumbnails(const std::string& commentFile) override;
    // The repository document the file came from, none for a local file.
    CommentRepositoryItem* RepositoryItem() override { return repositoryItem_.get(); }
    void DeleteRepositoryItem() override { repositoryItem_.reset(); }

protected:
    // For file objects of other sources: the page list, the engine file and
    // the item, which lives as long as the comment file needs it.
    std::vector<std::unique_ptr<CPageObj>>& PageList() noexcept { return pages_; }
    void SetEngineFile(std::uint32_t file, const std::string& path, const char* engineArgument);
    void SetRepositoryItem(std::unique_ptr<CommentRepositoryItem> item) { repositoryItem_ = std::move(item); }
    // Pages added to or taken from every document until count are held.
    bool FitPages(std::size_t count);

private:
    bool makePages(std::uint16_t count, bool catchFailure);
    void closeStorageUnlessKept();
    // The end of an opening: what the opening changed is saved, the
    // comment storage closed unless it is kept open; true.
    bool saveChangesAndClose();

    std::uint32_t engineFile_ = 0;
    bool owned_ = true;
    std::vector<std::unique_ptr<CPageObj>> pages_;
    std::vector<CViewDoc*> documents_;
    bool temporary_ = false;
    bool keepStorageOpen_ = false;
    std::int32_t useCount_ = 1;
    bool changed_ = false;
    std::string path_;
    std::unique_ptr<CommentRepositoryItem> repositoryItem_;   // outlives comment_
    CCommentFile comment_;
    std::string overlayFile_;
    std::string engineArgument_;
    bool readOnlyComment_ = false;
    std::string overlayWriteFile_;
};

} // namespace viewer
