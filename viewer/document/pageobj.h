// viewer/document/pageobj.h — one page of one viewed file. Its file object
// makes one per page and keeps them; every document that shows the file
// lists the same page objects. A page keeps what the viewer adds to it: its
// annotation manager, its stored rotation (the page header), the OLE items'
// storage and its picture, in the page's storage "Page<n>" of the file's
// comment file, or, for annotations in object-file mode, in the file's
// overlay object file.
//
// Page header (stream of the page storage, little-endian): version 0x20001
// (32 bits), then the rotation in degrees (16 bits).
#pragma once

#include "viewer/document/cntritem.h"

#include "platform/storage.h"
#include "viewer/overlays/qzoverlay.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat::gdi {
class Dc;
class Metafile;
struct RECT;
}

namespace viewer {

class CDocView;
class CViewDoc;
class CViewFileObject;

inline constexpr std::uint32_t kPageHeaderVersion = 0x20001;
inline constexpr std::size_t kPageHeaderSize = 6;

class CPageObj {
public:
    CPageObj();
    virtual ~CPageObj();
    CPageObj(const CPageObj&) = delete;
    CPageObj& operator=(const CPageObj&) = delete;

    void Reset();
    // For page (from 1) of file: reads the page's storage when the file's
    // comment storage is open and loads the page's annotations.
    bool Init(CViewFileObject* file, std::uint16_t page);
    // Reads the page again from its storage (its file and number as they are).
    bool Reload();
    std::string GetTitle() const;

    // ---- documents and views ----
    void AddDocument(CViewDoc* document);
    // The number of documents left.
    int RemoveDocument(CViewDoc* document);
    const std::vector<CViewDoc*>& Documents() const noexcept { return documents_; }
    CViewDoc* FirstDocument() const noexcept { return documents_.empty() ? nullptr : documents_.front(); }
    void AddView(CDocView* view);
    void RemoveView(CDocView* view);
    CDocView* GetFirstView() const noexcept { return views_.empty() ? nullptr : views_.front(); }
    bool HasViews() const noexcept { return !views_.empty(); }
    // Marks the page modified and tells every document.
    void NotifyChanged();
    bool IsModified() const noexcept { return modified_; }
    void SetModifiedFlag(bool modified) noexcept { modified_ = modified; }

    // ---- storage ----
    bool OpenPageStorage();
    bool ClosePageStorage();
    bool ReadPageHeader();
    bool WritePageHeader();
    bool LoadPicture();
    bool LoadOleObjects();
    bool ReleaseOleObjects();
    bool SaveOleObjects();
    // Writes the page for document (its page numbers in that document).
    bool Save(CViewDoc* document);
    // Writes the page's header, annotations and OLE items into pageStorage,
    // the page's own storage in a file storage of an embedded document.
    bool WritePageToStorage(IStorage* pageStorage);
    bool OpenPageAndObjects();
    bool ReloadPicture();
    IStorage* PageStorage() const noexcept { return pageStorage_; }

    // ---- annotations ----
    // The page's manager, made and loaded on first use; none while in use.
    QZOV_HANDLE PreloadOverlays(CDocView* view, std::uint16_t documentPage, bool commentMode, std::int32_t width,
                                std::int32_t height);
    void DestroyOverlays();
    // Saves the annotations as this page of document: in an overlay object
    // file the document names, the page's number counts the pages of the
    // files before this one in that document; in the file's own, the
    // page's number in its file.
    bool SaveOverlayData(const CViewDoc* document);
    QZOV_HANDLE OverlayManager() const noexcept { return manager_; }
    std::int32_t& ManagerInUse() noexcept { return managerInUse_; }

    // ---- items ----
    // The objects placed on the page, in drawing order (the last on top).
    PageItems& Items() noexcept { return items_; }
    // Every view of the page repaints the item.
    void UpdateItemViews(const CViewerCntrItem* item);

    // ---- picture ----
    bool DrawPicture(plat::gdi::Dc& dc, const plat::gdi::RECT& rect) const;
    // While the first document is in place: the view draws the page into a
    // new picture of 96 by 124, written to the file's comment file and
    // taken as this page's; the document is told. False when none was made.
    bool RebuildPicture();
    const plat::gdi::Metafile* Picture() const noexcept { return pictureMetafile_; }

    std::uint16_t PageNumber() const noexcept { return page_; }
    std::uint16_t Rotation() const noexcept { return rotation_; }
    void SetRotation(std::uint16_t rotation) noexcept { rotation_ = rotation; }
    std::int32_t ImageWidth() const noexcept { return imageWidth_; }
    std::int32_t ImageHeight() const noexcept { return imageHeight_; }
    CViewFileObject* FileObject() const noexcept { return file_; }
    bool reloadNeeded = false;

private:
    void deletePicture() noexcept;
    bool keepsStorageOpen() const noexcept;
    bool numbersThroughDocument() const;
    const std::vector<std::uint8_t>& contentsToWrite();

    std::uint16_t page_ = 0;
    std::uint16_t rotation_ = 0;
    std::int32_t imageWidth_ = 0, imageHeight_ = 0;
    CViewFileObject* file_ = nullptr;
    std::int32_t pictureMapMode_ = 1, pictureXExtent_ = 0, pictureYExtent_ = 0;
    plat::gdi::Metafile* pictureMetafile_ = nullptr;
    QZOV_HANDLE manager_ = 0;
    std::int32_t managerInUse_ = 0;
    std::vector<CViewDoc*> documents_;
    std::vector<CDocView*> views_;
    std::int32_t oleUses_ = 0;
    IStorage* oleStorage_ = nullptr;     // the open "OLEOBJECTS" storage
    IStorage* pageStorage_ = nullptr;
    // The stored OLE items, kept as read: the viewer carries them through a
    // save unchanged.
    std::vector<std::uint8_t> oleContents_;
    // The items read from oleContents_; when they could not be read the
    // stored bytes are written back as they were.
    PageItems items_;
    bool itemsRead_ = true;
    bool modified_ = false;
    std::string pathName_;
};

} // namespace viewer
