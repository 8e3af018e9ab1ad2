// viewer/document/viewdoc.cpp — the viewer's document: files become pages,
// the page and file lists, saving and closing.
#include "viewer/document/viewdoc.h"

#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/filetitle.h"
#include "viewer/document/pageobj.h"
#include "viewer/document/srvritem.h"
#include "viewer/document/storagetree.h"
#include "viewer/document/viewfileobject.h"
#include "viewer/overlays/ovarchive.h"

#include "platform/dispatchdriver.h"
#include "platform/file.h"
#include "platform/filedialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace viewer {
namespace viewdoc_impl {

// Keeps a document as a list of files and a flat list of their pages, numbered from 1 across all
// files. Opening finds or makes a file object, attaches it to the document and appends its pages;
// files of an embedded document join at the attaching step. A listed file carries one use of its
// object, given back when the list is emptied. Views are held weakly, and one live view is
// remembered as the page view. Saving goes page by page and puts new overlay object files in place
// only at the end.
constexpr DrawSize kDefaultDrawSize{300, 500};

// The name beside an overlay object file that a save writes first.
std::string newOverlayFileName(const std::string& name) { return name + ".new"; }

// Removes an opening quote and, if there is one, the closing quote. A path that does not begin
// with a quote is left as it is, even when it ends with one.
std::string withoutQuotes(const std::string& path)
{
    if (path.empty() || path.front() != '"')
        return path;
    // A lone quote is first and last character at once; the size test keeps size() - 2 from
    // wrapping below zero, and the path becomes empty.
    if (path.size() >= 2 && path.back() == '"')
        return path.substr(1, path.size() - 2);
    return path.substr(1);
}

// Why the file named cannot be opened, in a sentence; empty when it can be
// read. An engine told of a file that is not there answers that it cannot
// open the document, which sends the person looking for a fault in the file.
std::string whyNotReadable(const std::string& path)
{
    const std::string native = plat::nativePath(path);
    struct stat st{};
    if (::stat(native.c_str(), &st) != 0) {
        // ENOTDIR means that an earlier part of the path is not a folder, which for the person
        // comes to the same as a missing file.
        if (errno == ENOENT || errno == ENOTDIR)
            return "The file " + path + " does not exist.";
        return "The file " + path + " cannot be opened: " + std::strerror(errno) + ".";
    }
    // Tested before the read access, because a folder can well be readable and would pass that
    // test.
    if (S_ISDIR(st.st_mode))
        return path + " is a folder, not a document file.";
    if (::access(native.c_str(), R_OK) != 0)
        return "The file " + path + " cannot be read: " + std::strerror(errno) + ".";
    return {};
}

} // namespace viewdoc_impl

using namespace viewdoc_impl;

CViewDoc::CViewDoc()
{
    if (const QZIMG_HANDLE server = documentApp().EngineServer())
        engineDoc_ = QZIMG_HANDLE(qzImgDo(server, qzimg::QZDSP_DO_INIT_DOCUMENT, 0, nullptr));
}

CViewDoc::~CViewDoc()
{
    // Files detach from the engine document only while engineDoc_ is set, so they go before the
    // handle is closed. After a completed OnCloseDocument the handle is 0 and is not closed twice.
    RemoveAllFiles();
    if (engineDoc_)
        qzImgDo(engineDoc_, qzimg::QZDSP_DO_DEINIT_DOCUMENT, 0, nullptr);
    engineDoc_ = 0;
    if (documentApp().currentDocument == this)
        documentApp().currentDocument = nullptr;
}

// ---- files and pages ----

bool CViewDoc::AddFileToDocument(const char* path, const char* commentName)
{
    if (!path)
        return false;   // no text to open
    currentFile_ = withoutQuotes(path);
    if (commentName)
        commentFile_ = commentName;
    try {
        // Together with pagesAfter_ this bounds the pages just added; an empty document counts as
        // 1. A first file of 3 pages gives 1 and 3, a second of 2 pages gives 3 and 5.
        pagesBefore_ = TotalPages() ? TotalPages() : 1;
        // A file that is itself a comment file serves as its own, even when the caller gave a
        // name; a name made from the path is the last choice.
        const std::string comment = IsCommentFile(currentFile_) ? currentFile_
                                    : commentName                ? std::string(commentName)
                                                                 : CViewFileObject::MakeCommentName(currentFile_);
        return addFile(comment);
    } catch (const qzov::OvException& exception) {
        // Only the overlay library's exceptions become a message and false; others pass on to the
        // caller.
        const int id = qzov::ovExceptionStringId(&exception);
        showDocumentMessage(documentText(unsigned(id), "An exception occurred while the file was opened."));
        return false;
    }
}

bool CViewDoc::addFile(const std::string& comment)
{
    CViewFileObject* file = CViewFileObject::FindFileObject(currentFile_);
    if (file) {
        // An object already open is shared, and the document takes a use of its own, to match the
        // one a new object brings along.
        file->AddUse();
    } else {
        // Only a file not open yet is looked for on the disk: one that is
        // open is found above in any case of its name.
        if (const std::string why = currentFile_.empty() ? std::string() : whyNotReadable(currentFile_); !why.empty()) {
            showDocumentMessage(why);
            return false;
        }
        file = new CViewFileObject(true);
        bool opened = false;
        // The object is not in the file list yet, so its use must be dropped here both when Init
        // fails and when it throws.
        try {
            opened = file->Init(currentFile_, comment, nullptr);
        } catch (...) {
            file->DropUse();
            throw;
        }
        if (!opened) {
            file->DropUse();
            return false;
        }
    }
    // AddFileObject drops the use itself when attaching fails; a second drop here would be one too
    // many.
    if (!AddFileObject(file))
        return false;
    pagesAfter_ = TotalPages();

    const std::shared_ptr<CDocView> view = GetPageView();
    if (!view)
        return false;   // the file is in the document; there is no view to show it in
    view->SetPageNotify(false);
    std::uint16_t show = 1;
    if (pagesBefore_ > 1) {
        show = view->CurrentPage();
    } else {
        thumbnailsPending_ = true;
        view->SetPageNotify(true);
    }
    // The counter is wider than a page number, so it can pass 65535 and end the loop, where a
    // 16-bit one would wrap to 0.
    if (hidden_)
        for (std::uint32_t p = pagesBefore_ + 1u; p <= pagesAfter_; ++p)
            view->ViewPage(std::uint16_t(p));
    view->SetPageNotify(true);
    view->ViewPage(show);
    if (!documentHost().inPlace)
        view->ClosePage();
    if (!documentApp().plainThumbnails && documentApp().thumbnailBarVisible)
        file->RebuildThumbnailsIfSet();
    return true;
}

bool CViewDoc::AddFileObject(CViewFileObject* file)
{
    // Takes over the caller's use of the file: it stays with the list entry on success and is
    // dropped when attaching fails. The lists change only after attaching worked.
    if (!file)
        return false;
    if (file->HasUnsavedChanges())
        SetModifiedFlag(true);
    if (!file->AttachDocument(this)) {
        file->DropUse();
        showEngineError();
        return false;
    }
    files_.push_back(file);
    for (const auto& page : file->Pages()) {
        page->AddDocument(this);
        // This is a plain pointer to a page that the file object holds, so it must leave pages_
        // before the file's use is dropped.
        pages_.push_back(page.get());
    }
    return true;
}

bool CViewDoc::AddPage(CPageObj* page)
{
    if (!page)
        return false;
    // Walks back to the last page of the same file and inserts behind it, which keeps a file's
    // pages together. With pages 1 to 3 from one file and 4 to 5 from another, a page for the
    // first becomes number 4, and the views are given 3, the page it follows. A file without a
    // page here gives false.
    std::uint16_t n = TotalPages();
    for (auto at = pages_.rbegin(); at != pages_.rend(); ++at, --n) {
        if ((*at)->FileObject() != page->FileObject())
            continue;
        page->AddDocument(this);
        // The base() of a reverse iterator stands one past its element, hence behind the page
        // found. The insertion may invalidate the iterators, so the loop must not go on after it.
        pages_.insert(at.base(), page);
        for (const auto& weak : views_)
            if (const auto view = weak.lock())
                view->PageInserted(n);
        return true;
    }
    return false;
}

bool CViewDoc::RemovePage(CPageObj* page)
{
    const auto at = std::find(pages_.begin(), pages_.end(), page);
    if (at == pages_.end())
        return false;
    // The number is taken while the iterator is still valid; the views hear of it once the list is
    // already shorter.
    const auto n = std::uint16_t(at - pages_.begin() + 1);
    pages_.erase(at);
    for (const auto& weak : views_)
        if (const auto view = weak.lock())
            view->PageRemoved(n);
    page->RemoveDocument(this);
    return true;
}

void CViewDoc::dropFiles()
{
    while (!files_.empty()) {
        CViewFileObject* file = files_.front();
        // The file leaves the list before its use is dropped, so the list does not hold an object
        // that this drop may end.
        files_.erase(files_.begin());
        if (engineDoc_)
            file->RemoveDocument(this);
        file->DropUse();
    }
}

bool CViewDoc::TakeFileObject(CViewFileObject* file)
{
    const auto at = std::find(files_.begin(), files_.end(), file);
    if (at == files_.end())
        return false;
    // Unlike dropFiles, this drops no use: the document's use passes to the caller. The page list
    // is not touched.
    files_.erase(at);
    if (engineDoc_)
        file->RemoveDocument(this);
    return true;
}

bool CViewDoc::RemoveAllFiles()
{
    if (const auto view = GetPageView())
        view->ClosePage();
    // Pages go before files, since the entries are plain pointers into what the file objects hold.
    while (!pages_.empty()) {
        CPageObj* page = pages_.front();
        pages_.erase(pages_.begin());
        page->RemoveDocument(this);
    }
    dropFiles();
    return true;
}

std::uint16_t CViewDoc::TotalPages() const { return std::uint16_t(pages_.size()); }

std::int32_t CViewDoc::TotalFiles() const
{
    // The engine is asked, not the file list, and only the low 16 bits of its answer count.
    return engineDoc_ ? std::int32_t(qzImgGet(engineDoc_, qzimg::QZIMG_GET_DOC_NUM_FILES, 0, nullptr) & 0xFFFF) : 0;
}

CPageObj* CViewDoc::GetPage(std::uint16_t page) const
{
    // Page 1 is pages_[0]; 0 and numbers past the end give null, which callers have to test for.
    return page == 0 || page > pages_.size() ? nullptr : pages_[page - 1u];
}

bool CViewDoc::IsPageInUse(std::uint16_t page) const
{
    const CPageObj* p = GetPage(page);
    return p && p->HasViews();
}

bool CViewDoc::IsActivePage(std::uint16_t page)
{
    const auto view = GetPageView();
    return view && view->CurrentPage() == page;
}

void CViewDoc::ShowDocPage(std::uint16_t page)
{
    if (const auto view = GetPageView()) {
        view->ViewPage(page);
        if (documentHost().inPlace)
            NotifyPageShown(page);
    }
}

std::uint16_t CViewDoc::PagesBeforeFile(const CViewFileObject* file) const
{
    std::uint32_t before = 0;
    for (const CViewFileObject* f : files_) {
        // With files of 3 and 2 pages the second gives 3. A file that is not in the list gives 0,
        // the same as the first one.
        if (f == file)
            return std::uint16_t(before);
        before += std::uint32_t(f->Pages().size());
    }
    return 0;
}

// ---- views ----

void CViewDoc::AddView(const std::shared_ptr<CDocView>& view)
{
    if (view)
        views_.push_back(view);
}

void CViewDoc::RemoveView(const CDocView* view)
{
    views_.erase(std::remove_if(views_.begin(), views_.end(),
                                [&](const std::weak_ptr<CDocView>& w) {
                                    // Views that no longer exist are swept out in the same pass.
                                    const auto v = w.lock();
                                    return !v || v.get() == view;
                                }),
                 views_.end());
    OnChangedViewList();
}

void CViewDoc::OnChangedViewList()
{
    const auto remembered = view_.lock();
    // The null test comes first because an expired entry in the list would otherwise compare equal
    // to an expired remembered view.
    const bool listed = remembered && std::any_of(views_.begin(), views_.end(), [&](const std::weak_ptr<CDocView>& w) {
                            return w.lock() == remembered;
                        });
    if (!listed)
        view_.reset();
}

std::shared_ptr<CDocView> CViewDoc::GetPageView()
{
    std::shared_ptr<CDocView> view = view_.lock();
    if (!view) {
        view_.reset();
        // The first live view in list order is remembered, so later calls keep to it while it
        // lives and stays listed.
        for (const auto& weak : views_)
            if ((view = weak.lock()))
                break;
        view_ = view;
    }
    return view;
}

std::uint16_t CViewDoc::GetActivePageNum()
{
    const auto view = GetPageView();
    return view ? view->CurrentPage() : 0;
}

// ---- annotations ----

QZOV_HANDLE CViewDoc::GetPageOverlay(CDocView* view, std::uint16_t page, std::int32_t width, std::int32_t height)
{
    CPageObj* p = GetPage(page);
    if (!p)
        return 0;
    // A manager already there is shared and counted, and ReleasePageOverlay takes the count back.
    if (p->OverlayManager()) {
        ++p->ManagerInUse();
        return p->OverlayManager();
    }
    return p->PreloadOverlays(view, page, commentMode_, width, height);
}

CPageObj* CViewDoc::ReleasePageOverlay(std::uint16_t page)
{
    CPageObj* p = GetPage(page);
    // The count stops at 0, so a release too many cannot push it below. The page is returned
    // either way, or null when there is none.
    if (p && p->ManagerInUse() > 0)
        --p->ManagerInUse();
    return p;
}

void CViewDoc::PageModified()
{
    ++modifiedPages_;
    SetModifiedFlag(true);
}

void CViewDoc::PageUnmodified()
{
    // The flag clears only on the step from 1 to 0: with two modified pages the first call leaves
    // it set. At 0 nothing happens, so a flag set for another reason stays.
    if (modifiedPages_ > 0 && --modifiedPages_ == 0)
        SetModifiedFlag(false);
}

// ---- document life ----

bool CViewDoc::OnNewDocument() { return true; }

bool CViewDoc::OnOpenDocument(const char* path)
{
    std::string chosen = path ? path : "";
    if (chosen.empty()) {
        plat::FileDialogRequest request;
        request.flags = plat::OFN_HIDEREADONLY | plat::OFN_OVERWRITEPROMPT;
        request.filters = plat::fileFiltersFromBarList("Tiff Files(*.tif)|*.tif||");
        request.fileName = "*.tif";
        plat::FileDialogResult result;
        if (plat::showFileDialog({}, request, result) && !result.paths.empty())
            chosen = result.paths.front();
    }
    const bool added = AddFileToDocument(chosen.c_str(), nullptr);
    if (added)
        SetTitle(fileTitle(currentFile_));
    return added;
}

bool CViewDoc::OnSaveDocument(const char*)
{
    busy_ = true;
    // Clears the flag on every way out, exceptions included. It is declared before the list of
    // saves and so destroyed after it: the document still counts as busy while those objects go.
    struct NotBusy {
        bool& busy;
        ~NotBusy() { busy = false; }
    } notBusy{busy_};

    for (const auto& weak : views_) {
        const auto view = weak.lock();
        if (!view)
            continue;
        view->StopAnnotationEditing();
        for (std::uint32_t p = pagesBefore_ + 1u; p <= pagesAfter_; ++p)
            view->ViewPage(std::uint16_t(p));
    }

    // Each overlay object file is written anew beside the old one and takes
    // its place only once every page is written: a save that stops part-way
    // leaves the file as it was.
    const bool objectFiles = !qzOverlayCanUseOLEStorage();
    // One save of each file, whatever number of pages writes its summary.
    std::vector<std::unique_ptr<CommentSave>> saves;
    for (CViewFileObject* file : files_)
        saves.push_back(std::make_unique<CommentSave>(file->CommentFile()));
    std::vector<std::string> overlayFiles;
    if (objectFiles)
        for (CViewFileObject* file : files_) {
            const std::string& name = file->OverlayObjectFileName();
            // Several files may name the same overlay object file, so it is listed once. A
            // leftover new copy is deleted first, to keep an earlier save's content out of this
            // one.
            if (std::find(overlayFiles.begin(), overlayFiles.end(), name) == overlayFiles.end()) {
                overlayFiles.push_back(name);
                plat::deleteFile(newOverlayFileName(name));
            }
            file->SetOverlayWriteFileName(newOverlayFileName(name));
        }
    const auto finishOverlayFiles = [&](bool keep) {
        if (!objectFiles)
            return keep;
        for (CViewFileObject* file : files_)
            file->SetOverlayWriteFileName({});
        qzOvTLSetObjFileName("");   // no later call of the library finds the new copy's name
        for (const std::string& name : overlayFiles) {
            // Where no new copy exists, the old file simply stays. On POSIX systems rename
            // replaces an existing file. After a failed rename the remaining copies are deleted
            // instead of being put in place.
            const std::string written = newOverlayFileName(name);
            if (!keep) {
                plat::deleteFile(written);
            } else if (FileExists(written) && std::rename(written.c_str(), name.c_str()) != 0) {
                plat::deleteFile(written);
                keep = false;
            }
        }
        return keep;
    };

    bool ok = true;
    for (std::uint32_t c = 1; ok && c <= TotalPages(); ++c) {
        CPageObj* page = GetPage(std::uint16_t(c));
        if (!page) {
            ok = false;
            break;
        }
        // With object files even unchanged pages are written, because the new copy starts from
        // nothing and would lack them.
        if (!page->IsModified() && !objectFiles)
            continue;
        CViewFileObject* file = page->FileObject();
        CCommentFile& comment = file->CommentFile();
        const bool keep = file->KeepStorageOpen();
        // The page's storage lives in the comment file, which the save makes when there is none.
        if (!keep && !comment.GetStorage() && !comment.OpenCommentStorage(true)) {
            ok = false;
            break;
        }
        ok = page->Save(this);
        // Runs after a failed page save too, so a storage not meant to stay open is closed after
        // each page; a failed close fails the save.
        if (!keep && comment.GetStorage() && !comment.CloseCommentStorage(true))
            ok = false;
    }
    // The finishing step runs exactly once whichever way the pages went: it puts the copies in
    // place after success and throws them away after a failure.
    if (ok && !finishOverlayFiles(ok))
        ok = false;
    else if (!ok)
        finishOverlayFiles(false);
    for (CViewFileObject* file : files_)
        if (ok && file->HasUnsavedChanges() && !file->SaveAnnotations())
            ok = false;
    // What was not written stays to be saved, even where single pages were.
    SetModifiedFlag(!ok);
    return ok;
}

void CViewDoc::OnCloseDocument()
{
    for (const auto& weak : views_)
        if (const auto view = weak.lock(); view && view->CurrentPage())
            view->ClosePage();
    while (!pages_.empty()) {
        CPageObj* page = pages_.front();
        pages_.erase(pages_.begin());
        page->RemoveDocument(this);
    }
    if (!DoDocumentClose())
        return;
    dropFiles();
    if (engineDoc_)
        qzImgDo(engineDoc_, qzimg::QZDSP_DO_DEINIT_DOCUMENT, 0, nullptr);
    // Set to 0 so that the destructor does not close the engine document again.
    engineDoc_ = 0;
    closed_ = true;
}

bool CViewDoc::OnSaveEmbedding(IStorage* root)
{
    bool all = true;
    const HRESULT hr = SaveDocumentStorage(root, std::uint32_t(files_.size()), [&](std::uint32_t i, IStorage* storage) {
        if (i >= files_.size())
            return SavedFile::missing;
        // The file is saved before the results are combined, so one failure does not keep the
        // later files from being written. The storage call can succeed although a file failed,
        // hence the separate flag.
        const bool saved = files_[i]->SaveToStorage(storage);
        all = all && saved;
        return saved ? SavedFile::saved : SavedFile::failed;
    });
    return SUCCEEDED(hr) && all;
}

std::unique_ptr<CViewerSrvrItem> CViewDoc::OnGetEmbeddedItem() { return std::make_unique<CViewerSrvrItem>(this); }

bool CViewDoc::OnOpenEmbedding(IStorage* root)
{
    std::uint32_t files = 0;
    bool complete = false;
    const HRESULT hr = LoadDocumentStorage(
        root,
        [&](std::uint32_t, IStorage* storage) {
            auto* file = new CViewFileObject(true);
            bool loaded = false;
            try {
                loaded = file->LoadFromStorage(storage);
            } catch (...) {
                file->DropUse();
                throw;
            }
            if (!loaded) {
                file->DropUse();
                return false;
            }
            // On failure this has already dropped the file's use, unlike the two cases above.
            return AddFileObject(file);
        },
        files, complete);
    if (FAILED(hr))
        return false;
    // Loading that ended early still counts as opened, with the files taken in so far; just no
    // page is brought up here.
    if (complete && files)
        ShowDocPage(1);
    return true;
}

DrawSize CViewDoc::GetDrawSize()
{
    const auto view = GetPageView();
    std::int32_t width = 0, height = 0;
    if (!view || !view->OpenPageSize(width, height))
        return kDefaultDrawSize;
    // A page of 1700 by 2200 gives 850 by 1100. A side of 1 halves to 0, which selects the default
    // size.
    const DrawSize half{width / 2, height / 2};
    return half.cx == 0 || half.cy == 0 ? kDefaultDrawSize : half;
}

// ---- flags and title ----

void CViewDoc::SetDocModifiedFlag(bool modified)
{
    for (CPageObj* page : pages_)
        page->SetModifiedFlag(modified);
    for (CViewFileObject* file : files_) {
        file->SetChanged(modified);
        file->CommentFile().SetChanged(modified);
    }
    SetModifiedFlag(modified);
}

// A document title wins over file titles: after SetDocTitle("Report"), SetTitle("a.tif") leaves
// "Report".
void CViewDoc::SetTitle(const std::string& title) { title_ = docTitle_.empty() ? title : docTitle_; }

void CViewDoc::SetDocTitle(const std::string& title)
{
    // Stored first because SetTitle reads it. An empty title lifts the precedence, and the next
    // SetTitle takes effect again.
    docTitle_ = title;
    SetTitle(title);
}

} // namespace viewer
