// viewer/document/pageobj.cpp — a page of a viewed file: its storage in the
// comment file, its header, picture, OLE items' storage and annotations.
#include "viewer/document/pageobj.h"

#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/pagestorage.h"
#include "viewer/document/storagetree.h"
#include "viewer/document/viewdoc.h"
#include "viewer/document/viewfileobject.h"
#include "viewer/overlays/ovarchive.h"

#include "platform/comref.h"
#include "platform/gdisurface.h"
#include "platform/metafile.h"

#include <algorithm>
#include <array>

namespace viewer {
namespace pageobj_impl {

using plat::ComRef;

// Structured storage demands exclusive sharing for streams and storages opened inside another
// storage, so every mode here carries it.
constexpr DWORD kStreamRead = plat::STGM_SHARE_EXCLUSIVE | plat::STGM_READ;
constexpr DWORD kStreamReadWrite = plat::STGM_SHARE_EXCLUSIVE | plat::STGM_READWRITE;
constexpr DWORD kStreamCreate = plat::STGM_CREATE | plat::STGM_SHARE_EXCLUSIVE | plat::STGM_READWRITE;
constexpr DWORD kNewContentsStream = plat::STGM_CREATE | plat::STGM_SHARE_EXCLUSIVE | plat::STGM_WRITE;
constexpr DWORD kOleStorageMode = plat::STGM_SHARE_EXCLUSIVE | plat::STGM_READWRITE;
constexpr DWORD kOleStorageReadMode = plat::STGM_SHARE_EXCLUSIVE | plat::STGM_READ;
constexpr DWORD kPageReadMode = plat::STGM_TRANSACTED | plat::STGM_SHARE_EXCLUSIVE | plat::STGM_READ;
// The largest OLE item stream carried through; more is not believed.
constexpr std::uint64_t kMaxOleContents = 64u << 20;

bool isRotation(std::uint16_t degrees) noexcept
{
    return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270;
}

HRESULT openPageStream(IStorage* storage, const std::string& name, DWORD mode, plat::IStream** stream)
{
    const std::u16string wide = storageName(name);
    return storage->OpenStream(wide.c_str(), nullptr, mode, 0, stream);
}

// Creation follows just the "not found" answer. A storage that is there but cannot be opened gives
// its error back, so it is not replaced by an empty one.
HRESULT openOrCreateStorage(IStorage* parent, const std::string& name, DWORD mode, IStorage** storage)
{
    const std::u16string wide = storageName(name);
    HRESULT hr = parent->OpenStorage(wide.c_str(), nullptr, mode, nullptr, 0, storage);
    if (hr == plat::STG_E_FILENOTFOUND)
        hr = parent->CreateStorage(wide.c_str(), mode, 0, 0, storage);
    return hr;
}

// A stream may report success and still deliver fewer bytes at its end, so the count is compared
// too.
bool readBytes(plat::IStream* stream, void* buffer, ULONG size)
{
    ULONG done = 0;
    return SUCCEEDED(stream->Read(buffer, size, &done)) && done == size;
}

// The OLE items of a page as stored: the count, then the items.
void writeOleContents(IStorage* ole, const std::vector<std::uint8_t>& contents)
{
    // The create mode replaces an earlier stream, so a shorter list leaves no old bytes behind it.
    // Empty contents are written as four zero bytes, a count of 0, because LoadOleObjects expects
    // at least the count.
    ComRef<plat::IStream> stream;
    const std::u16string wide = storageName(kOleContentsStream);
    if (FAILED(ole->CreateStream(wide.c_str(), kNewContentsStream, 0, 0, &stream.p)))
        qzov::throwFile(qzov::kArchiveGeneric);
    static constexpr std::array<std::uint8_t, 4> kNoItems{};
    const std::uint8_t* bytes = contents.empty() ? kNoItems.data() : contents.data();
    const ULONG size = contents.empty() ? ULONG(kNoItems.size()) : ULONG(contents.size());
    ULONG done = 0;
    if (FAILED(stream->Write(bytes, size, &done)) || done != size)
        qzov::throwFile(qzov::kArchiveGeneric);
}

} // namespace pageobj_impl

using namespace pageobj_impl;

CPageObj::CPageObj() { Reset(); }

CPageObj::~CPageObj()
{
    // DestroyOverlays leaves a manager that is in use alone, so the mark is cleared first.
    // ClosePageStorage can throw, and an exception leaving a destructor would end the program. It
    // also asks file_ whether the comment file is read-only, so the file object must outlive its
    // pages.
    deletePicture();
    if (manager_) {
        managerInUse_ = 0;
        DestroyOverlays();
    }
    try {
        ClosePageStorage();
    } catch (const qzov::OvException&) {
        // The storages are given back either way; what could not be committed goes with the page.
    }
}

// The manager and the storages are forgotten here, not released. A page that still holds them must
// give them back before Init is called on it again.
void CPageObj::Reset()
{
    page_ = 0;
    rotation_ = 0;
    imageWidth_ = imageHeight_ = 0;
    file_ = nullptr;
    deletePicture();
    manager_ = 0;
    managerInUse_ = 0;
    oleUses_ = 0;
    oleStorage_ = nullptr;
    pageStorage_ = nullptr;
    items_.clear();
    itemsRead_ = true;
    modified_ = false;
}

void CPageObj::deletePicture() noexcept
{
    if (pictureMetafile_)
        plat::gdi::deleteMetaFile(pictureMetafile_);
    pictureMetafile_ = nullptr;
    pictureMapMode_ = 1;
    pictureXExtent_ = pictureYExtent_ = 0;
}

bool CPageObj::keepsStorageOpen() const noexcept { return file_ && file_->KeepStorageOpen(); }

// An overlay object file a document names for its files numbers its pages
// through the whole document; a file's own numbers them as the file does,
// so that the file shown alone finds them again.
bool CPageObj::numbersThroughDocument() const
{
    return file_ && file_->OverlayObjectFileName() != CViewFileObject::MakeOverlayObjectFileName(file_->Path());
}

bool CPageObj::Init(CViewFileObject* file, std::uint16_t page)
{
    Reset();
    file_ = file;
    if (file && !file->Path().empty())
        pathName_ = file->Path();
    page_ = page;
    // Without an open comment storage the page is still valid, with no picture, no items and
    // rotation 0; Reload can fill it once the storage is open.
    if (!file || !file->CommentFile().GetStorage())
        return true;
    return Reload();
}

bool CPageObj::Reload()
{
    if (!file_)
        return false;
    // The page storage comes first because the picture and the header are read from it. The
    // results are not checked: a page with nothing stored is a normal case, and storage errors
    // come as exceptions.
    OpenPageStorage();
    LoadPicture();
    ReadPageHeader();

    std::int32_t width = 0, height = 0;
    bool sized = false;
    // When annotations live in an object file, that file can tell the image size, which lets them
    // be loaded before any view exists. With OLE storage sized stays false, and the manager is
    // made by a later PreloadOverlays.
    if (!qzOverlayCanUseOLEStorage()) {
        qzOvTLSetObjFileName(file_->OverlayObjectFileName().c_str());
        sized = qzOverlayGetImageSize(page_, file_->OverlayObjectFileName().c_str(), &width, &height) != 0;
    }
    if (sized) {
        const CViewDoc* current = documentApp().currentDocument;
        PreloadOverlays(nullptr, page_, current && current->CommentMode(), width, height);
    }
    LoadOleObjects();
    // This is asked after LoadOleObjects, since finding items there makes the file keep its
    // storages open.
    if (!keepsStorageOpen())
        ClosePageStorage();
    reloadNeeded = false;
    return true;
}

std::string CPageObj::GetTitle() const { return file_ ? file_->GetTitle() : std::string(); }

// ---- documents and views ----

void CPageObj::AddDocument(CViewDoc* document) { documents_.push_back(document); }

int CPageObj::RemoveDocument(CViewDoc* document)
{
    const auto at = std::find(documents_.begin(), documents_.end(), document);
    if (at != documents_.end())
        documents_.erase(at);
    return int(documents_.size());
}

void CPageObj::AddView(CDocView* view) { views_.push_back(view); }

void CPageObj::RemoveView(CDocView* view)
{
    const auto at = std::find(views_.begin(), views_.end(), view);
    if (at != views_.end())
        views_.erase(at);
}

// The mark has two effects beyond the documents' notice: SaveOleObjects writes the items, and
// LoadOleObjects does not read stored items over the changed ones.
void CPageObj::NotifyChanged()
{
    modified_ = true;
    for (CViewDoc* document : documents_)
        document->PageModified();
}

// ---- storage ----

bool CPageObj::OpenPageStorage()
{
    // False means that there is no comment storage, or that a read-only one holds nothing for this
    // page. Other failures are thrown, so callers must be ready for both. A second call while the
    // storage is open changes nothing.
    IStorage* comment = file_ ? file_->CommentFile().GetStorage() : nullptr;
    if (!comment)
        return false;
    if (pageStorage_)
        return true;
    HRESULT hr = 0;
    if (file_->CommentFile().IsReadOnly()) {
        // A comment file used read-only gets no new page storages.
        const std::u16string wide = storageName(pageStorageName(page_));
        hr = comment->OpenStorage(wide.c_str(), nullptr, kPageReadMode, nullptr, 0, &pageStorage_);
        if (hr == plat::STG_E_FILENOTFOUND) {
            pageStorage_ = nullptr;
            return false;
        }
    } else {
        hr = openPageStorage(comment, page_, true, &pageStorage_);
    }
    if (FAILED(hr)) {
        pageStorage_ = nullptr;
        qzov::throwOle(hr);
    }
    return true;
}

// The inner storage is committed first, because its data goes into the page storage, whose own
// commit passes it on to the comment file. The file on disk takes it when the comment file itself
// is committed. A failure is remembered and thrown at the end, after both storages were released;
// the first one wins.
bool CPageObj::ClosePageStorage()
{
    const bool readOnly = file_ && file_->CommentFile().IsReadOnly();
    HRESULT failure = 0;
    // With oleUses_ at 3, three references are given back. With 0, as when SaveOleObjects opened
    // the storage itself, one still is.
    if (oleStorage_) {
        if (!readOnly) {
            const HRESULT hr = oleStorage_->Commit(plat::STGC_ONLYIFCURRENT);
            if (FAILED(hr))
                failure = hr;
        }
        // One reference for each use (and the one a modified page keeps).
        for (std::int32_t i = std::max(oleUses_, 1); i > 0; --i)
            oleStorage_->Release();
        oleStorage_ = nullptr;
        oleUses_ = 0;
    }
    if (pageStorage_) {
        if (!readOnly) {
            const HRESULT hr = pageStorage_->Commit(plat::STGC_ONLYIFCURRENT);
            if (FAILED(hr) && !failure)
                failure = hr;
        }
        pageStorage_->Release();
        pageStorage_ = nullptr;
    }
    if (failure)
        qzov::throwOle(failure);
    return true;
}

bool CPageObj::ReadPageHeader()
{
    if (documentHost().inPlace)
        return true;
    if (!pageStorage_)
        return false;
    // The rotation is set to 0 before anything is read, so a missing, short or unknown header
    // leaves the page unturned. A missing stream counts as success, as a page may have been stored
    // without one.
    rotation_ = 0;
    ComRef<plat::IStream> stream;
    const HRESULT hr = openPageStream(pageStorage_, pageInfoStreamName(), kStreamRead, &stream.p);
    if (hr == plat::STG_E_FILENOTFOUND)
        return true;
    if (FAILED(hr))
        return false;
    std::uint8_t header[kPageHeaderSize];
    // The version is read alone first, so a header of another version is refused before its
    // remaining bytes are interpreted.
    if (!readBytes(stream.p, header, 4))
        return false;
    const std::uint32_t version = std::uint32_t(header[0]) | std::uint32_t(header[1]) << 8 |
                                  std::uint32_t(header[2]) << 16 | std::uint32_t(header[3]) << 24;
    if (version != kPageHeaderVersion || !readBytes(stream.p, header + 4, 2))
        return false;
    // The low byte comes first: 0E 01 gives 0x010E, which is 270.
    const std::uint16_t rotation = std::uint16_t(header[4] | header[5] << 8);
    if (!isRotation(rotation))
        return false;   // a rotation the page view cannot open the page with
    rotation_ = rotation;
    return true;
}

bool CPageObj::WritePageHeader()
{
    if (documentHost().inPlace)
        return true;
    if (!pageStorage_)
        return false;
    ComRef<plat::IStream> stream;
    // An existing stream is overwritten in place; when it cannot be opened, a new one is created.
    // The header has a fixed size, so no old bytes remain after it.
    if (FAILED(openPageStream(pageStorage_, pageInfoStreamName(), kStreamReadWrite, &stream.p))) {
        const std::u16string wide = storageName(pageInfoStreamName());
        if (FAILED(pageStorage_->CreateStream(wide.c_str(), kStreamCreate, 0, 0, &stream.p)))
            return false;
    }
    const std::uint8_t header[kPageHeaderSize] = {
        std::uint8_t(kPageHeaderVersion), std::uint8_t(kPageHeaderVersion >> 8),
        std::uint8_t(kPageHeaderVersion >> 16), std::uint8_t(kPageHeaderVersion >> 24),
        std::uint8_t(rotation_), std::uint8_t(rotation_ >> 8)};
    ULONG done = 0;
    return SUCCEEDED(stream->Seek(0, plat::STREAM_SEEK_SET, nullptr)) &&
           SUCCEEDED(stream->Write(header, ULONG(sizeof header), &done)) && done == sizeof header;
}

bool CPageObj::LoadPicture()
{
    if (!pageStorage_)
        return false;
    ComRef<plat::IStream> stream;
    const HRESULT hr = openPageStream(pageStorage_, thumbnailStreamName(), kStreamRead, &stream.p);
    if (hr == plat::STG_E_FILENOTFOUND)
        return true;
    if (FAILED(hr))
        qzov::throwFile(qzov::kArchiveGeneric);
    // The old picture is dropped once a stored one has been found, so a page without a thumbnail
    // stream keeps the picture it has. If the stream cannot be read, the page is left with none.
    // The metafile read below belongs to the page from then on, and deletePicture frees it.
    deletePicture();
    PageThumbnail picture;
    if (!ReadThumbnail(stream.p, picture))
        return false;
    pictureMapMode_ = picture.mapMode;
    pictureXExtent_ = picture.xExtent;
    pictureYExtent_ = picture.yExtent;
    pictureMetafile_ = picture.metafile;
    return true;
}

bool CPageObj::LoadOleObjects()
{
    if (file_ && file_->KeepStorageOpen())
        file_->OpenPageStorages();
    // An open storage gains one more use and one more reference, and its items are not read again.
    // ReleaseOleObjects is the counterpart for each successful use.
    if (oleStorage_) {
        ++oleUses_;
        oleStorage_->AddRef();
        return true;
    }
    if (!pageStorage_ && !OpenPageStorage())
        return false;
    // A read-only comment file may just be looked into, so a missing objects storage means no
    // items there, while a writable one gets the storage made.
    const bool readOnly = file_->CommentFile().IsReadOnly();
    HRESULT hr = readOnly ? pageStorage_->OpenStorage(storageName(oleObjectsStorageName()).c_str(), nullptr,
                                                      kOleStorageReadMode, nullptr, 0, &oleStorage_)
                          : openOrCreateStorage(pageStorage_, oleObjectsStorageName(), kOleStorageMode, &oleStorage_);
    if (readOnly && hr == plat::STG_E_FILENOTFOUND) {
        oleStorage_ = nullptr;
        return true;   // nothing stored and nothing may be made
    }
    if (FAILED(hr)) {
        oleStorage_ = nullptr;
        qzov::throwOle(hr);
    }
    oleContents_.clear();
    ComRef<plat::IStream> stream;
    hr = openPageStream(oleStorage_, kOleContentsStream, readOnly ? kStreamRead : kStreamReadWrite, &stream.p);
    if (hr == plat::STG_E_FILENOTFOUND) {
        oleUses_ = 1;
        return true;
    }
    if (FAILED(hr))
        qzov::throwFile(qzov::kArchiveGeneric);
    plat::STATSTG stat{};
    std::uint32_t count = 0;
    // The size is checked before the buffer is made, so a damaged size cannot ask for a huge
    // block. Under 4 bytes there is no room for the count, and over the limit the stream stays
    // unread.
    if (SUCCEEDED(stream->Stat(&stat, plat::STATFLAG_NONAME)) && stat.cbSize >= 4 && stat.cbSize <= kMaxOleContents) {
        oleContents_.resize(std::size_t(stat.cbSize));
        // A short read discards the bytes altogether, since a partial list could not be told from
        // a whole one. The count is little-endian: 02 01 00 00 means 258 items.
        if (!readBytes(stream.p, oleContents_.data(), ULONG(oleContents_.size())))
            oleContents_.clear();
        else
            count = std::uint32_t(oleContents_[0]) | std::uint32_t(oleContents_[1]) << 8 |
                    std::uint32_t(oleContents_[2]) << 16 | std::uint32_t(oleContents_[3]) << 24;
    }
    // Items changed since they were read stay as they are until saved.
    if (!modified_)
        itemsRead_ = oleContents_.empty() || readPageItems(oleContents_.data(), oleContents_.size(), this, items_);
    // A page with items asks the whole file to keep its storages open, so Reload and Save then
    // skip their closing step.
    if (count)
        file_->SetKeepStorageOpen(true);
    oleUses_ = 1;
    return true;
}

void CPageObj::UpdateItemViews(const CViewerCntrItem* item)
{
    for (CDocView* view : views_)
        view->ItemUpdated(item);
}

// When stored bytes could not be read as items and none were added since, those bytes are written
// back unchanged, so saving does not lose them. Once the list was read, or holds new items, it
// replaces them; an emptied list is thus stored as empty.
const std::vector<std::uint8_t>& CPageObj::contentsToWrite()
{
    if (itemsRead_ || !items_.empty())
        oleContents_ = writePageItems(items_);
    return oleContents_;
}

// A use is given back with its reference, except the last one of a modified page: there oleUses_
// goes from 1 to 0 but the storage stays open for SaveOleObjects to write to.
bool CPageObj::ReleaseOleObjects()
{
    if (!oleStorage_ || oleUses_ <= 0)
        return true;
    --oleUses_;
    if (oleUses_ > 0) {
        oleStorage_->Release();
    } else if (!modified_) {
        oleStorage_->Release();
        oleStorage_ = nullptr;
    }
    return true;
}

bool CPageObj::SaveOleObjects()
{
    if (!modified_)
        return true;
    if (!oleStorage_) {
        if (!pageStorage_)
            qzov::throwOle(plat::STG_E_INVALIDPOINTER);
        const HRESULT hr = openOrCreateStorage(pageStorage_, oleObjectsStorageName(), kOleStorageMode, &oleStorage_);
        if (FAILED(hr)) {
            oleStorage_ = nullptr;
            qzov::throwOle(hr);
        }
    }
    writeOleContents(oleStorage_, contentsToWrite());
    // The modified mark falls after the commit, so a failed write or commit leaves the page marked
    // and a later save tries again.
    const HRESULT hr = oleStorage_->Commit(plat::STGC_ONLYIFCURRENT);
    if (FAILED(hr))
        qzov::throwOle(hr);
    modified_ = false;
    file_->SetChanged(true);
    file_->CommentFile().SetChanged(true);
    if (!keepsStorageOpen())
        ClosePageStorage();
    return true;
}

bool CPageObj::Save(CViewDoc* document)
{
    // The answer is taken once, so that opening at the start and closing at the end of this save
    // follow the same decision.
    const bool keep = keepsStorageOpen();
    try {
        if (!keep && !OpenPageStorage())
            return false;
        WritePageHeader();
        // A page whose annotations were not loaded has no manager and nothing to save here. When
        // saving them fails, the items are not written and modified_ stays set.
        if (manager_ && !SaveOverlayData(document)) {
            showOverlayError(manager_);
            if (!keep)
                ClosePageStorage();
            return false;
        }
        if (modified_) {
            SaveOleObjects();
            for (CViewDoc* d : documents_)
                d->PageUnmodified();
            modified_ = false;
            file_->SetChanged(true);
            file_->CommentFile().SetChanged(true);
        }
        // SaveOleObjects may already have closed the storages; closing again then finds neither
        // and does nothing.
        if (!keep)
            ClosePageStorage();
    } catch (const qzov::OvException&) {
        // Closing commits and can therefore throw a second time. That exception is dropped too, so
        // the caller sees a plain false; ClosePageStorage has released the storages by the time it
        // throws.
        try {
            if (!keep)
                ClosePageStorage();
        } catch (const qzov::OvException&) {
        }
        return false;
    }
    return true;
}

bool CPageObj::WritePageToStorage(IStorage* pageStorage)
{
    if (documentHost().inPlace)
        return true;
    if (!pageStorage)
        return false;
    // The given storage stands in for the page's own while it is written.
    struct Swap {
        IStorage*& slot;
        IStorage* kept;
        ~Swap() { slot = kept; }
    } swapPage{pageStorage_, pageStorage_};
    // SaveOverlayData and WritePageHeader write to pageStorage_, so they reach the given storage
    // through this exchange. The destructor of Swap puts the page's own back even when something
    // below throws. The given storage stays the caller's, who also commits it, and modified_ is
    // left alone because the page's own storage has not received the changes.
    pageStorage_ = pageStorage;
    if (manager_ && !SaveOverlayData(FirstDocument()))
        showOverlayError(manager_);
    WritePageHeader();

    IStorage* ole = nullptr;
    const HRESULT hr = openOrCreateStorage(pageStorage, oleObjectsStorageName(), kOleStorageMode, &ole);
    if (FAILED(hr))
        qzov::throwOle(hr);
    // From here the reference is released on each way out, including the throws below.
    ComRef<IStorage> held;
    held.p = ole;
    writeOleContents(ole, contentsToWrite());
    const HRESULT committed = ole->Commit(plat::STGC_ONLYIFCURRENT);
    if (FAILED(committed))
        qzov::throwOle(committed);
    return true;
}

bool CPageObj::OpenPageAndObjects() { return OpenPageStorage() && LoadOleObjects(); }

bool CPageObj::ReloadPicture()
{
    // What this call opened is closed again and what was open before stays open, so it can be used
    // on a page in use as well as on a closed one. The objects are released before the page
    // storage that contains them.
    const bool openedStorage = !pageStorage_;
    if (openedStorage && !OpenPageStorage())
        return false;
    const bool openedObjects = oleUses_ == 0;
    if (openedObjects && !LoadOleObjects()) {
        if (openedStorage)
            ClosePageStorage();
        return false;
    }
    const bool result = LoadPicture();
    ReadPageHeader();
    if (openedObjects)
        ReleaseOleObjects();
    if (openedStorage)
        ClosePageStorage();
    return result;
}

// ---- annotations ----

QZOV_HANDLE CPageObj::PreloadOverlays(CDocView* view, std::uint16_t documentPage, bool commentMode,
                                      std::int32_t width, std::int32_t height)
{
    // A manager serves one user at a time. While it is in use the answer is 0; an idle one is
    // handed out again as it is, with no second load that could overwrite unsaved annotations.
    if (manager_ && managerInUse_)
        return 0;
    if (manager_) {
        managerInUse_ = 1;
        return manager_;
    }
    manager_ = qzOverlayInitImage(width, height);
    if (!manager_) {
        managerInUse_ = 0;
        return 0;
    }
    imageWidth_ = width;
    imageHeight_ = height;

    qzov::QzOvDisplayInfo record{};
    std::int32_t xResolution = 0, yResolution = 0;
    // A view supplies its own layout and resolution. Without one, comment mode passes an empty
    // record, and for page 0 it returns a manager with nothing loaded. Otherwise the annotations
    // are laid out at full size: the three rectangles are equal and 1000 over 1000 is a scale of
    // 1.
    if (view) {
        view->FillOverlayRecord(record);
        view->ImageResolution(xResolution, yResolution);
    } else if (commentMode) {
        if (documentPage == 0) {
            managerInUse_ = 1;
            return manager_;
        }
        record = {};   // no thumbnail bar to lay the annotations out for
    } else {
        record.source = record.destination = record.working = {0, 0, width, height};
        record.scaleNumerator = record.scaleDenominator = 1000;
        record.interactive = 0;
        record.rotation = 0;
    }

    if (qzOverlayCanUseOLEStorage() && pageStorage_) {
        qzOverlayLoadFromStorage(manager_, pageStorage_);
        qzOverlayObjLoadFromStorage(manager_, pageStorage_, nullptr, &record);
    } else if (file_) {
        const std::string& name = file_->OverlayObjectFileName();
        qzOvTLSetObjFileName(name.c_str());
        if (xResolution > 0 && yResolution > 0)
            qzOvTLSetImageResolution(manager_, xResolution, yResolution);
        // For page 3 of a file that follows 10 other pages, a shared object file is searched for
        // image 13 and the file's own for image 3. SaveOverlayData has to arrive at the same
        // number or the annotations would not be found again.
        const std::int32_t image = numbersThroughDocument() ? documentPage : page_;
        qzOverlayLoad(manager_, page_, image, name.c_str());
        qzOverlayObjLoad(manager_, page_, image, name.c_str(), nullptr, &record);
    }
    managerInUse_ = 1;
    return manager_;
}

// A manager still marked as in use is kept, so the mark must be cleared before this call can end
// it.
void CPageObj::DestroyOverlays()
{
    if (!manager_ || managerInUse_)
        return;
    qzOverlayDeInitImage(manager_);
    manager_ = 0;
    managerInUse_ = 0;
}

bool CPageObj::SaveOverlayData(const CViewDoc* document)
{
    if (!manager_ || !file_)
        return false;
    // The place must match the one PreloadOverlays loads from: the page storage when the overlay
    // library can use it, an object file otherwise. With OLE storage, the page storage must
    // therefore be open.
    if (qzOverlayCanUseOLEStorage()) {
        if (!qzOverlayObjSaveToStorage(manager_, pageStorage_, nullptr) ||
            !qzOverlaySaveToStorage(manager_, pageStorage_))
            return false;
    } else {
        const std::string& name = file_->OverlayWriteFileName();
        qzOvTLSetObjFileName(name.c_str());
        const std::int32_t image =
            document && numbersThroughDocument() ? page_ + document->PagesBeforeFile(file_) : page_;
        if (!qzOverlayObjSave(manager_, page_, image, name.c_str(), nullptr) ||
            !qzOverlaySave(manager_, page_, image, name.c_str()))
            return false;
    }
    // Both files are marked as changed after the two writes succeeded; a failure of either one
    // returns earlier.
    file_->SetChanged(true);
    file_->CommentFile().SetChanged(true);
    return true;
}

// ---- picture ----

bool CPageObj::DrawPicture(plat::gdi::Dc& dc, const plat::gdi::RECT& rect) const
{
    // The extents divide the scale of the mapping below, so a zero or negative one cannot be drawn
    // and the gray box is used instead.
    if (documentApp().plainThumbnails || !pictureMetafile_ || pictureXExtent_ <= 0 || pictureYExtent_ <= 0) {
        dc.fillRect(rect, plat::gdi::LTGRAY_BRUSH);
        return true;
    }
    // The picture's own units are stretched over rect: a 96 by 124 picture in a 48 by 62 box is
    // drawn at half size. Proportions are kept just when the box has the same ones.
    plat::gdi::DcMapping mapping;
    mapping.windowExtX = pictureXExtent_;
    mapping.windowExtY = pictureYExtent_;
    mapping.viewportOrgX = rect.left;
    mapping.viewportOrgY = rect.top;
    mapping.viewportExtX = rect.right - rect.left;
    mapping.viewportExtY = rect.bottom - rect.top;
    // The caller's mapping and stretch mode are remembered and put back after playing, as the same
    // dc may go on to draw other things.
    const plat::gdi::DcMapping kept = dc.setMapping(mapping);
    const int keptStretch = dc.setStretchBltMode(plat::gdi::COLORONCOLOR);
    plat::gdi::playMetafile(dc, pictureMetafile_);
    dc.setStretchBltMode(keptStretch);
    dc.setMapping(kept);
    return true;
}

} // namespace viewer

namespace viewer {

// The drawing comes from the page view, so this page must be the one shown there; BuildThumbnails
// sees to that by showing each page before it calls this.
bool CPageObj::RebuildPicture()
{
    CViewDoc* document = FirstDocument();
    if (!document || !documentHost().inPlace || !file_)
        return false;
    const std::shared_ptr<CDocView> view = document->GetPageView();
    if (!view)
        return false;
    constexpr std::int32_t kWidth = 96, kHeight = 124;
    plat::gdi::Dc* dc = plat::gdi::Dc::createMetafile();
    if (!dc)
        return false;
    const bool drawn = view->DrawPage(*dc, kWidth, kHeight);
    plat::gdi::Metafile* picture = plat::gdi::closeMetafile(dc);   // dc goes with it
    // The metafile is closed before the result of drawing is looked at, because closing is also
    // what ends the dc. A picture from a failed drawing is deleted here, and the page keeps its
    // old one.
    if (!drawn || !picture) {
        if (picture)
            plat::gdi::deleteMetaFile(picture);
        return false;
    }
    // The picture is written for the next start and taken at once, so the
    // thumbnail bar shows what was drawn whether or not the write succeeded.
    WriteThumbnail(file_->CommentFile().GetFileName(), page_, 1, kWidth, kHeight, picture);
    // The old metafile goes first, then the page owns the new one.
    deletePicture();
    pictureMapMode_ = 1;
    pictureXExtent_ = kWidth;
    pictureYExtent_ = kHeight;
    pictureMetafile_ = picture;
    // While BuildThumbnails runs, the document is busy and notify drops this notice.
    document->NotifyThumbnailBuilt(document->GetActivePageNum());
    return true;
}

} // namespace viewer
