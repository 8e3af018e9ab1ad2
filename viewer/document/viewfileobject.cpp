// viewer/document/viewfileobject.cpp — the viewer's file objects: one per
// viewed file, shared by the documents that show it.
#include "viewer/document/viewfileobject.h"

#include "viewer/document/docapp.h"
#include "viewer/document/filetitle.h"
#include "viewer/document/pageobj.h"
#include "viewer/document/storagetree.h"
#include "viewer/document/viewdoc.h"
#include "viewer/overlays/ovarchive.h"

#include "platform/file.h"

#include <algorithm>
#include <cstdio>

namespace viewer {
namespace fileobject_impl {

// Resource strings of the file object.
constexpr unsigned kStrCommentEnding = 511, kStrOverlayEnding = 574, kMsgPagesNotAdded = 705;
// Length limit, in bytes, of the titles GetTitle hands out. A longer title already in the summary
// stays whole there and only the returned copy is cut; one derived from the path is cut before it
// is stored.
constexpr std::size_t kMaxTitle = 255;

// The list holds plain pointers and owns nothing: the constructor adds each object and the
// destructor takes it out. As a function-local static it is built on first use, so it is ready
// however early a file object is made.
std::vector<CViewFileObject*>& registry()
{
    static std::vector<CViewFileObject*> files;
    return files;
}

// Lengths are compared first, which keeps std::equal from reading past the end of b. "C:\A.TIF"
// matches "c:\a.tif", but "C:/a.tif" does not, since the two kinds of slash are not folded
// together.
bool samePath(const std::string& a, const std::string& b)
{
    // ASCII letters fold; the bytes of multi-byte characters compare as they are.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return fold(x) == fold(y);
           });
}

// Gives npos for a bare file name. As npos is the largest value, callers must test for it before
// comparing it with the position of a dot.
std::size_t lastSeparator(const std::string& path)
{
    return path.find_last_of("/\\");
}

// Only a shortage of handles or memory stops Init. Other failures to open the comment storage,
// such as no comment file being there, let the image file open without one.
bool storageFailureIsFatal(HRESULT error)
{
    return error == plat::STG_E_TOOMANYOPENFILES || error == plat::STG_E_INSUFFICIENTMEMORY ||
           error == plat::E_OUTOFMEMORY;
}

} // namespace fileobject_impl

using namespace fileobject_impl;

CViewFileObject::CViewFileObject(bool owned) : owned_(owned), comment_(this)
{
    // Copied once at construction, so a later change of the application's switch does not by
    // itself reach objects that already exist.
    keepStorageOpen_ = documentApp().fileObjectSwitch;
    registry().push_back(this);
}

// The order matters: the object leaves the registry first so that FindFileObject cannot return it
// half destroyed, and the pages go while the comment storage and engine file they were set up with
// still exist.
CViewFileObject::~CViewFileObject()
{
    auto& files = registry();
    files.erase(std::remove(files.begin(), files.end(), this), files.end());
    pages_.clear();
    if (comment_.GetStorage())
        comment_.CloseCommentStorage(true);
    if (engineFile_)
        qzImgDo(engineFile_, qzimg::QZIMG_DO_DEINIT_FILE, 0, nullptr);
    engineFile_ = 0;
    // Deleted only after the engine has let go of the file. The mark is set by LoadFromStorage,
    // whose path_ names an unpacked copy and not a file of the user's.
    if (temporary_ && !path_.empty())
        plat::deleteFile(path_);
}

const std::vector<CViewFileObject*>& CViewFileObject::Registry() noexcept { return registry(); }

// Returns the first match and leaves the use count alone. An object set up by InitFromCommentFile
// has an empty path_, so a search for a real path does not find it.
CViewFileObject* CViewFileObject::FindFileObject(const std::string& path)
{
    for (CViewFileObject* file : registry())
        if (samePath(file->path_, path))
            return file;
    return nullptr;
}

std::string CViewFileObject::MakeCommentName(const std::string& path)
{
    const std::size_t slash = lastSeparator(path);
    const std::size_t dot = path.rfind('.');
    // A dot counts only after the last separator. With the fallback ending, "C:\in\scan.tif" gives
    // "C:\in\scan.qzc", while in "C:\v1.2\scan" the dot belongs to the folder and the result is
    // "C:\v1.2\scan.qzc".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + documentText(kStrCommentEnding, ".qzc");
}

std::string CViewFileObject::MakeOverlayObjectFileName(const std::string& path)
{
    const std::size_t slash = lastSeparator(path);
    const std::size_t dot = path.rfind('.');
    // Unlike the comment ending, this one carries no dot, so the code below keeps the path's own
    // or adds one: "scan.tif" is cut to "scan." and becomes "scan.ovl", and "scan" becomes
    // "scan.ovl" too.
    const std::string ending = documentText(kStrOverlayEnding, "ovl");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + "." + ending;
    return path.substr(0, dot + 1) + ending;
}

// When the result is 0 or less and the object is owned, it has already deleted itself and the
// caller must not touch it again. The count is returned from a local, since the member is gone by
// then.
std::int32_t CViewFileObject::DropUse()
{
    const std::int32_t left = --useCount_;
    if (left <= 0 && owned_)
        delete this;
    return left;
}

void CViewFileObject::closeStorageUnlessKept()
{
    if (comment_.GetStorage() && !keepStorageOpen_)
        comment_.CloseCommentStorage(true);
}

// Last step of both Init and InitFromCommentFile. The result does not depend on SaveAnnotations: a
// comment file that cannot be written does not keep the file from opening.
bool CViewFileObject::saveChangesAndClose()
{
    if (changed_ || comment_.Changed()) {
        SaveAnnotations();
        changed_ = false;
        comment_.SetChanged(false);
    }
    closeStorageUnlessKept();
    return true;
}

// Pages are numbered from 1 and appended in order, so page n is pages_[n - 1]; SaveToStorage and
// FitPages rely on this.
bool CViewFileObject::makePages(std::uint16_t count, bool catchFailure)
{
    for (std::uint16_t n = 1; n <= count; ++n) {
        auto page = std::make_unique<CPageObj>();
        if (!catchFailure) {
            page->Init(this, n);
        } else {
            try {
                page->Init(this, n);
            } catch (...) {
                // The page is destroyed before the storage is closed, so that nothing it holds
                // inside the storage outlives it.
                page.reset();
                closeStorageUnlessKept();
                throw;
            }
        }
        // Added only once Init has succeeded, so pages_ never holds a page that is half set up.
        pages_.push_back(std::move(page));
    }
    return true;
}

// The engine file comes first, then the comment storage, the page count and the pages. When a
// later step fails, the engine handle stays in engineFile_ and the destructor releases it.
bool CViewFileObject::Init(const std::string& path, const std::string& commentName, const char* engineArgument)
{
    path_ = path;
    engineArgument_ = engineArgument ? engineArgument : "";
    // A path that is itself a comment file serves as its own; otherwise the caller's name is used,
    // and only without one is a name made from the path.
    const std::string comment = IsCommentFile(path) ? path : commentName.empty() ? MakeCommentName(path) : commentName;
    comment_.SetFileName(comment);
    overlayFile_ = MakeOverlayObjectFileName(path);

    const QZIMG_HANDLE server = documentApp().EngineServer();
    engineFile_ = server ? std::uint32_t(qzImgDo(server, qzimg::QZIMG_DO_INIT_FILE,
                                                 reinterpret_cast<std::intptr_t>(engineArgument),
                                                 const_cast<char*>(path_.c_str())))
                         : 0;
    if (!engineFile_) {
        showEngineError(path_);
        return false;
    }

    comment_.OpenCommentStorage(documentApp().createCommentFile);
    // The error code is tested and not the result of the open, because having no comment storage
    // is an ordinary state here.
    if (storageFailureIsFatal(comment_.LastError())) {
        if (comment_.GetStorage())
            comment_.CloseCommentStorage(true);
        return false;
    }

    const auto count = std::uint16_t(qzImgGet(engineFile_, qzimg::QZDSP_GET_FILE_NUM_PAGES, 0, nullptr));
    if (count == 0) {
        showEngineError(path_);
        if (comment_.GetStorage())
            comment_.CloseCommentStorage(true);
        return false;
    }

    // The engine's count wins over the stored one. If the summary says 3 and the engine reports 5,
    // 5 is stored and saved, and the thumbnails are rebuilt unless they are already marked as
    // built. pages_ is still empty at this point, so the rebuild has no page objects to refresh.
    if (comment_.GetStorage() && comment_.Summary().counts[SummaryInfo::pages] != count) {
        comment_.Summary().counts[SummaryInfo::pages] = count;
        changed_ = true;
        comment_.SetChanged(true);
        comment_.SaveSummary();
        if (!comment_.ThumbnailsBuilt())
            RebuildThumbnailsIfSet();
        comment_.SetThumbnailsBuilt(false);
        // The rebuild can leave the storage closed, and the pages are made next. It is reopened
        // without creating a file.
        if (!comment_.GetStorage())
            comment_.OpenCommentStorage(false);
    } else if (!comment_.GetStorage()) {
        // No comment file yet: its summary, once one is made, tells the
        // file's pages.
        comment_.Summary().counts[SummaryInfo::pages] = count;
    }

    makePages(count, true);

    return saveChangesAndClose();
}

// Sets up an object without an engine file: engineFile_ and path_ are not set, and AttachDocument
// and RemoveDocument then report success without doing anything.
bool CViewFileObject::InitFromCommentFile(const std::string& commentPath)
{
    if (!IsCommentFile(commentPath))
        return false;
    comment_.SetFileName(commentPath);
    // Tested before the open, which is allowed to create the file and would otherwise make an
    // empty one for a mistyped name.
    if (!FileExists(commentPath))
        return false;
    if (!comment_.OpenCommentStorage(true))
        return false;

    std::uint32_t count = comment_.Summary().counts[SummaryInfo::pages];
    // Without a stored count the page storages are probed from 1 until one is missing: with 1, 2
    // and 3 present and 4 absent the count is 3. Pages beyond a gap are not counted.
    if (count == 0) {
        for (std::uint32_t n = 1; n <= 0xFFFF; ++n) {
            IStorage* page = nullptr;
            const HRESULT hr = openPageStorage(comment_.GetStorage(), n, false, &page);
            if (hr == plat::STG_E_FILENOTFOUND)
                break;
            // Any failure other than a missing storage does not mean the end of the pages, so the
            // storage is closed without a commit and the error is thrown.
            if (FAILED(hr)) {
                comment_.CloseCommentStorage(false);
                qzov::throwOle(hr);
            }
            page->Release();
            count = n;
        }
        comment_.Summary().counts[SummaryInfo::pages] = count;
        comment_.SetChanged(true);
    }
    makePages(std::uint16_t(std::min<std::uint32_t>(count, 0xFFFF)), false);

    return saveChangesAndClose();
}

// Succeeds at once when nothing is marked as changed. On failure the marks stay set, so a later
// call tries again.
bool CViewFileObject::SaveAnnotations()
{
    if (!changed_ && !comment_.Changed() && !comment_.Summary().modified)
        return true;
    if (!comment_.GetStorage() && !comment_.OpenCommentStorage(documentApp().createCommentFile))
        return false;
    if (!comment_.SaveSummary()) {
        closeStorageUnlessKept();
        return false;
    }
    bool closed = true;
    if (!keepStorageOpen_)
        closed = comment_.CloseCommentStorage(true);
    if (!closed)
        return false;   // the commit failed: its message was shown and the changes stay marked
    changed_ = false;
    comment_.SetChanged(false);
    return true;
}

std::uint16_t CViewFileObject::GetPageCount()
{
    // A reference into the summary: the engine's answer is kept there, and later calls do not ask
    // again. Without an engine file or a stored count the result is 0.
    std::uint32_t& stored = comment_.Summary().counts[SummaryInfo::pages];
    if (stored == 0 && engineFile_)
        stored = std::uint16_t(qzImgGet(engineFile_, qzimg::QZDSP_GET_FILE_NUM_PAGES, 0, nullptr));
    return std::uint16_t(stored);
}

std::int32_t CViewFileObject::GetFileType()
{
    const std::int32_t type =
        engineFile_ ? std::int32_t(qzImgGet(engineFile_, qzimg::QZDSP_GET_FILE_TYPE, 0, nullptr)) : 0;
    // Type 0 means failure, and an object without an engine file also ends here and shows the
    // message.
    if (!type)
        showEngineError();
    return type;
}

std::string CViewFileObject::GetTitle()
{
    std::string& title = comment_.Summary().text(SummaryInfo::title);
    if (!title.empty())
        return title.substr(0, kMaxTitle);
    // The derived title is written into the summary through the reference, so later calls return
    // it directly and the next summary save includes it.
    title = fileTitle(path_.empty() ? comment_.GetFileName() : path_).substr(0, kMaxTitle);
    return title;
}

// A file without an engine file has nothing to add and counts as attached. Attaching a document
// already listed returns false, so the engine never gets the same file twice through here.
bool CViewFileObject::AttachDocument(CViewDoc* document)
{
    if (!engineFile_)
        return true;
    if (!document)
        return false;
    if (!document->OverlayObjectFile().empty())
        overlayFile_ = document->OverlayObjectFile();
    if (!document->EngineDocument() ||
        std::find(documents_.begin(), documents_.end(), document) != documents_.end())
        return false;
    // The engine handle itself travels in the pointer argument, not an address. The document is
    // listed only after the engine has accepted the file, which keeps documents_ in step with the
    // engine.
    if (!qzImgSet(document->EngineDocument(), qzimg::QZDSP_SET_DOC_ADDFILE, 0,
                  reinterpret_cast<void*>(std::uintptr_t{engineFile_})))
        return false;
    documents_.push_back(document);
    return true;
}

bool CViewFileObject::RemoveDocument(CViewDoc* document)
{
    if (!engineFile_)
        return true;
    if (!document || !document->EngineDocument())
        return false;
    const auto at = std::find(documents_.begin(), documents_.end(), document);
    // A document that was never attached counts as removed.
    if (at == documents_.end())
        return true;
    if (!qzImgSet(document->EngineDocument(), qzimg::QZDSP_SET_DOC_REMOVEFILE, 0,
                  reinterpret_cast<void*>(std::uintptr_t{engineFile_})))
        return false;
    documents_.erase(at);
    return true;
}

bool CViewFileObject::BuildEngineThumbnails(const std::string& commentFile)
{
    if (!engineFile_)
        return false;
    if (!qzImgDo(engineFile_, qzimg::QZIMG_DO_BUILD_THUMBNAILS, 0, const_cast<char*>(commentFile.c_str()))) {
        showEngineError();
        return false;
    }
    return true;
}

bool CViewFileObject::RebuildThumbnailsIfSet()
{
    // With the switch off there is nothing to do, which counts as success.
    return documentHost().buildThumbnails ? RebuildThumbnails() : true;
}

bool CViewFileObject::RebuildThumbnails()
{
    if (!engineFile_)
        return true;
    const bool wasOpen = comment_.GetStorage() != nullptr;
    // The page storages lie inside the comment storage, so they are closed before the thumbnails
    // are built into it; in keep-open mode they are opened again afterwards.
    if (wasOpen)
        for (auto& page : pages_)
            page->ClosePageStorage();
    const bool result = comment_.BuildCommentThumbnails();
    if (comment_.GetStorage())
        for (auto& page : pages_) {
            page->ReloadPicture();
            if (keepStorageOpen_)
                page->OpenPageStorage();
        }
    // A storage that was closed on entry is closed again if the build left it open.
    if (!wasOpen && comment_.GetStorage())
        comment_.CloseCommentStorage(true);
    return result;
}

bool CViewFileObject::Reload(std::uint16_t previousCount)
{
    if (!engineFile_)
        return false;
    const bool reloaded = qzImgDo(engineFile_, qzimg::QZIMG_DO_RELOAD_FILE, 0, nullptr) != 0;
    const std::size_t count =
        reloaded ? std::uint16_t(qzImgGet(engineFile_, qzimg::QZDSP_GET_FILE_NUM_PAGES, 0, nullptr)) : 0u;
    // A failed reload also gives 0, so one test covers both cases, and the pages held stay as they
    // were.
    if (count == 0) {
        showEngineError();
        return false;
    }
    // The pages held are what is adjusted, whatever count the caller remembered.
    (void)previousCount;
    return FitPages(count);
}

// Grows or shrinks pages_ while keeping the page objects that remain, so the pointers documents
// hold to them stay valid. From 3 to 5, pages 1 to 3 reload their pictures and 4 and 5 are made
// and added to each document; from 5 to 3, pages 4 and 5 are removed. With an equal count no
// picture is reloaded.
bool CViewFileObject::FitPages(std::size_t count)
{
    const std::size_t known = pages_.size();
    if (count > known) {
        for (std::size_t i = 0; i < known; ++i)
            pages_[i]->ReloadPicture();
        for (std::size_t n = known + 1; n <= count; ++n) {
            auto page = std::make_unique<CPageObj>();
            try {
                page->Init(this, std::uint16_t(n));
            } catch (...) {
                showDocumentMessage(documentText(kMsgPagesNotAdded, "The new pages of the file could not be added."));
                // Pages added before the failure stay in the file and its documents; the summary's
                // count is not updated.
                return false;
            }
            CPageObj* added = page.get();
            pages_.push_back(std::move(page));
            for (CViewDoc* document : documents_)
                document->AddPage(added);
        }
    } else if (count < known) {
        for (std::size_t i = 0; i < count; ++i)
            pages_[i]->ReloadPicture();
        for (std::size_t i = count; i < known; ++i)
            for (CViewDoc* document : documents_)
                document->RemovePage(pages_[i].get());
        // The surplus pages are destroyed only now, after every document has been told to drop its
        // pointers to them.
        pages_.resize(count);
    }
    comment_.Summary().counts[SummaryInfo::pages] = std::uint32_t(count);
    return true;
}

// The destructor releases the handle set here. The overlay name is derived anew, replacing one
// that AttachDocument took from a document.
void CViewFileObject::SetEngineFile(std::uint32_t file, const std::string& path, const char* engineArgument)
{
    engineFile_ = file;
    path_ = path;
    engineArgument_ = engineArgument ? engineArgument : "";
    overlayFile_ = MakeOverlayObjectFileName(path);
}

// Does nothing unless storages are kept open. Pages already open are skipped, so repeated calls do
// no harm.
void CViewFileObject::OpenPageStorages()
{
    if (!keepStorageOpen_)
        return;
    for (auto& page : pages_)
        if (!page->PageStorage())
            page->OpenPageStorage();
}

} // namespace viewer

namespace viewer {

namespace fileobject_impl {

// The comment file works on a storage that stays the caller's for the
// life of this object.
struct BorrowedStorage {
    // The destructor hands the storage back on every way out, exceptions included, so the comment
    // file does not go on using a storage that belongs to the caller.
    CCommentFile& comment;
    BorrowedStorage(CCommentFile& c, IStorage* storage) : comment(c) { comment.BorrowStorage(storage); }
    ~BorrowedStorage() { comment.ReturnStorage(); }
};

} // namespace fileobject_impl

bool CViewFileObject::SaveToStorage(IStorage* fileStorage)
{
    if (!fileStorage)
        return false;
    try {
        const bool changed = comment_.Changed();
        BorrowedStorage borrowed(comment_, fileStorage);
        // Marked as changed so that the summary is written into the container's storage even when
        // nothing is pending. The earlier mark is then put back, since this copy does not bring
        // the file's own comment file up to date.
        comment_.SetChanged(true);
        const bool summary = comment_.SaveSummary();
        comment_.SetChanged(changed);
        const bool written = SaveFileToStorage(fileStorage, path_, GetTitle(), std::uint32_t(pages_.size()),
                                               [&](std::uint32_t page, IStorage* pageStorage) {
                                                   // The page number counts from 1 and is checked
                                                   // before it is used as an index: page 3 writes
                                                   // pages_[2].
                                                   return page >= 1 && page <= pages_.size() &&
                                                          pages_[page - 1]->WritePageToStorage(pageStorage);
                                               });
        return summary && written;
    } catch (const qzov::OvException&) {
        // Only the overlay library's exceptions become a plain failure; others pass to the caller.
        // The borrowed storage has been returned by then in either case.
        return false;
    }
}

bool CViewFileObject::LoadFromStorage(IStorage* fileStorage)
{
    std::string path, title;
    if (!fileStorage || !LoadFileFromStorage(fileStorage, path, title))
        return false;
    path_ = path;
    // Set before the steps that can fail, so the destructor deletes the unpacked file even when
    // loading stops early.
    temporary_ = true;
    // The annotations come from the borrowed storage, so no comment file name is set.
    comment_.SetFileName({});
    engineArgument_.clear();
    overlayFile_ = MakeOverlayObjectFileName(path_);

    BorrowedStorage borrowed(comment_, fileStorage);
    const QZIMG_HANDLE server = documentApp().EngineServer();
    engineFile_ = server ? std::uint32_t(qzImgDo(server, qzimg::QZIMG_DO_INIT_FILE, 0, const_cast<char*>(path_.c_str())))
                         : 0;
    const std::uint16_t count =
        engineFile_ ? std::uint16_t(qzImgGet(engineFile_, qzimg::QZDSP_GET_FILE_NUM_PAGES, 0, nullptr)) : 0u;
    if (count == 0) {
        showEngineError();
        return false;
    }
    comment_.ReadSummary();
    if (comment_.Summary().counts[SummaryInfo::pages] != std::uint32_t{count}) {
        comment_.Summary().counts[SummaryInfo::pages] = count;
        comment_.SetChanged(true);
    }
    for (std::uint16_t n = 1; n <= count; ++n) {
        auto page = std::make_unique<CPageObj>();
        page->Init(this, n);
        if (!keepStorageOpen_)
            page->ClosePageStorage();
        pages_.push_back(std::move(page));
    }
    // Saved while the storage is still borrowed; once the function returns, the comment file no
    // longer has it.
    if (comment_.Changed()) {
        comment_.SaveSummary();
        comment_.SetChanged(false);
    }
    changed_ = false;
    return true;
}

} // namespace viewer
