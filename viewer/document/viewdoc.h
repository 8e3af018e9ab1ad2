// viewer/document/viewdoc.h — the viewer's document: an ordered list of
// files and of all their pages, with one engine document into which every
// file is added so the engines see the document as one run of pages. Files
// are shared, use-counted file objects; pages know the documents they
// belong to. Page views show one page of the document at a time.
#pragma once

#include "platform/storage.h"
#include "viewer/engines/manager/lumoieng.h"
#include "viewer/overlays/qzoverlay.h"
#include "viewer/print/printlayout.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class DispatchDriver;
struct IDispatch;
}
namespace plat::gdi {
class Dc;
struct RECT;
}

namespace viewer {

class CPageObj;
class CViewFileObject;
class CViewerSrvrItem;

// What a document asks of a page view that shows it.
class CDocView {
public:
    virtual ~CDocView() = default;
    // Opens and shows page n of the document (loading its annotations).
    virtual void ViewPage(std::uint16_t page) = 0;
    // The page shown, 0 for none.
    virtual std::uint16_t CurrentPage() const = 0;
    virtual void ClosePage() = 0;
    // The size of the open page in page units; false without one.
    virtual bool OpenPageSize(std::int32_t& width, std::int32_t& height) const = 0;
    // While clear, a page the view opens is not laid out and repainted.
    virtual void SetPageNotify(bool notify) = 0;
    virtual void StopAnnotationEditing() {}
    virtual void PageInserted(std::uint16_t after) { (void)after; }
    virtual void PageRemoved(std::uint16_t at) { (void)at; }
    // Fills the overlay record for a page being loaded into this view, and
    // tells the image resolution.
    virtual void FillOverlayRecord(qzov::QzOvDisplayInfo& record) const { (void)record; }
    virtual void ImageResolution(std::int32_t& x, std::int32_t& y) const { x = y = 0; }
    // Items on the page: a rectangle of the unrotated page's units into the
    // view's client pixels and back, the view's scale (per mille), the
    // rectangle for the next inserted item (client pixels; none without).
    virtual void PageToDeviceRect(plat::gdi::RECT& rect) const { (void)rect; }
    virtual void DeviceToPageRect(plat::gdi::RECT& rect) const { (void)rect; }
    virtual std::uint32_t ItemScale() const { return 1000; }
    virtual plat::gdi::RECT* InsertRect() { return nullptr; }
    // An item of the page changed: the view repaints it.
    virtual void ItemUpdated(const void* item) { (void)item; }
    // An item active in place on the open page changed it.
    virtual void ItemPageModified() {}
    // The open page with its items and annotations drawn at cx x cy into dc
    // (a page picture, a thumbnail); false when the view cannot.
    virtual bool DrawPage(plat::gdi::Dc& dc, std::int32_t cx, std::int32_t cy)
    {
        (void)dc, (void)cx, (void)cy;
        return false;
    }
};

// The messages sent to the window that contains the viewer when no hook is
// set: the page in the low 16 bits of wParam, lParam 0.
inline constexpr unsigned kMsgThumbnailBuilt = 1057;   // WM_USER + 33
inline constexpr unsigned kMsgPageShown = 1058;        // WM_USER + 34

struct DrawSize {
    std::int32_t cx = 0, cy = 0;
    bool operator==(const DrawSize&) const = default;
};

class CViewDoc {
public:
    CViewDoc();
    virtual ~CViewDoc();
    CViewDoc(const CViewDoc&) = delete;
    CViewDoc& operator=(const CViewDoc&) = delete;

    // ---- files and pages ----
    // A path in double quotes is taken without them.
    bool AddFileToDocument(const char* path, const char* commentName);
    bool AddFileObject(CViewFileObject* file);
    bool AddPage(CPageObj* page);
    bool RemovePage(CPageObj* page);
    bool RemoveAllFiles();
    // Takes file off the file list (its pages already gone); the use stays the caller's.
    bool TakeFileObject(CViewFileObject* file);
    virtual std::uint16_t TotalPages() const;
    std::int32_t TotalFiles() const;
    CPageObj* GetPage(std::uint16_t page) const;
    bool IsPageInUse(std::uint16_t page) const;
    bool IsActivePage(std::uint16_t page);
    virtual void ShowDocPage(std::uint16_t page);
    virtual std::uint16_t GetEnginePageNumber(std::uint16_t page) const { return page; }
    virtual bool DoDocumentClose() { return true; }
    // The pages of the files before file in this document.
    std::uint16_t PagesBeforeFile(const CViewFileObject* file) const;
    const std::vector<CPageObj*>& Pages() const noexcept { return pages_; }
    const std::vector<CViewFileObject*>& Files() const noexcept { return files_; }

    // ---- views ----
    // The document holds its views weakly: a view that is gone is never used.
    void AddView(const std::shared_ptr<CDocView>& view);
    void RemoveView(const CDocView* view);
    void OnChangedViewList();
    std::shared_ptr<CDocView> GetPageView();
    std::uint16_t GetActivePageNum();

    // ---- annotations ----
    QZOV_HANDLE GetPageOverlay(CDocView* view, std::uint16_t page, std::int32_t width, std::int32_t height);
    CPageObj* ReleasePageOverlay(std::uint16_t page);
    void PageModified();
    void PageUnmodified();
    // The overlay object file the document's files use instead of their own.
    void SetOverlayObjectFile(const std::string& name) { ovTLFile_ = name; }
    const std::string& OverlayObjectFile() const noexcept { return ovTLFile_; }

    // ---- annotation tools ----
    // The current tool (0 select, 1 to 10 the overlay library's kinds, 500
    // erase) and select mode, shared by every view of the document.
    struct ToolState {
        std::uint16_t current = 0;
        bool selectMode = false;
    };
    ToolState toolState;

    // ---- focus ----
    // While set, a view taking the focus leaves the activation to the document.
    bool activateRequest = false;
    // Cleared when a view of the document is first activated by the focus.
    bool firstActivation = true;
    // The view that last took the focus.
    CDocView* lastActiveView = nullptr;

    // ---- printing ----
    // The page set-up, top margin, print headers and print flag the
    // document's prints use (viewer/view/viewprint.h).
    DocumentPrintState printState;
    // The print jobs running over the document: while there are any the
    // program keeps the document, and a close makes their further pages fail.
    std::uint32_t printJobs = 0;

    // ---- document life ----
    bool OnNewDocument();
    // Without a path the open-file dialog asks for one.
    bool OnOpenDocument(const char* path);
    // Writes the annotations and comment files of every page; the image
    // files are not written. In object-file mode the overlay object file is
    // written anew beside the old and takes its place only when every page
    // was written.
    bool OnSaveDocument(const char* path);
    void OnCloseDocument();
    // The storage a container keeps the embedded document in: "FILEINFO" and
    // one storage per file, each holding the file and its pages.
    bool OnSaveEmbedding(IStorage* root);
    // Loads the files of the storage; the first page is shown when all came.
    bool OnOpenEmbedding(IStorage* root);
    // The item a container embeds this document through.
    std::unique_ptr<CViewerSrvrItem> OnGetEmbeddedItem();
    bool IsClosed() const noexcept { return closed_; }

    DrawSize GetDrawSize();

    // ---- page pictures and the thumbnail hook ----
    // Shows every page added up to the last file and rebuilds its picture
    // from the view; the shown page comes back. False without a view.
    bool BuildThumbnails();
    // Hooks the object of progId: it is told, as method thumbDispid or
    // pageDispid called with (arg, page), which page picture was rebuilt and
    // which page was shown. A set hook with an empty arg unhooks.
    void HookThumbNails(const char* progId, const char* arg, std::int16_t thumbDispid, std::int16_t pageDispid);
    bool IsHooked() const noexcept { return hook_ != nullptr; }
    plat::IDispatch* HookDispatch() const noexcept;
    const std::string& HookArgument() const noexcept { return hookArg_; }
    std::int16_t HookPageDispid() const noexcept { return hookPageDispid_; }
    std::int16_t HookThumbDispid() const noexcept { return hookThumbDispid_; }
    void NotifyPageShown(std::uint16_t page);
    void NotifyThumbnailBuilt(std::uint16_t page);
    // Names the overlay object file of the document's files; a later name
    // while in place loads every file again under it and rebuilds the pictures.
    bool SetOvTLFileName(const char* name);
    // The engine's thumbnails of the files choose picks from the document's
    // files, whatever the building switch; status shows each file's path as
    // it goes (and "" at the end). False when nothing was chosen.
    using FileChooser = std::function<std::vector<CViewFileObject*>(const std::vector<CViewFileObject*>& files)>;
    bool RebuildChosenThumbnails(const FileChooser& choose, const std::function<void(const std::string&)>& status);

    // ---- automation ----
    // Expires with the document: what outside programs hold of it checks this.
    std::weak_ptr<void> LifeToken() const noexcept { return life_; }
    struct AutomationState {
        bool browseMode = false;
        bool toggle32855 = false;
        std::int32_t container = 0;               // stored for the container; nothing reads it
        std::vector<std::string> properties;      // name, value, name, value ...
    } automation;

    // ---- flags and title ----
    void SetModifiedFlag(bool modified) noexcept { modified_ = modified; }
    bool IsModified() const noexcept { return modified_; }
    // Every page, file and comment file to the same state, then the document.
    void SetDocModifiedFlag(bool modified);
    void SetTitle(const std::string& title);
    void SetDocTitle(const std::string& title);
    const std::string& GetTitle() const noexcept { return title_; }
    const std::string& CurrentFile() const noexcept { return currentFile_; }
    const std::string& CommentFileName() const noexcept { return commentFile_; }
    QZIMG_HANDLE EngineDocument() const noexcept { return engineDoc_; }
    std::uint16_t PagesBefore() const noexcept { return pagesBefore_; }
    std::uint16_t PagesAfter() const noexcept { return pagesAfter_; }
    bool CommentMode() const noexcept { return commentMode_; }
    bool ThumbnailsPending() const noexcept { return thumbnailsPending_; }
    void SetThumbnailsPending(bool pending) noexcept { thumbnailsPending_ = pending; }
    bool IsBusy() const noexcept { return busy_; }
    void SetHidden(bool hidden) noexcept { hidden_ = hidden; }
    bool IsHidden() const noexcept { return hidden_; }
    std::int32_t ModifiedPages() const noexcept { return modifiedPages_; }

private:
    bool addFile(const std::string& comment);
    bool saveOverlayFilesAside(bool& ok);
    void dropFiles();

    std::string commentFile_;
    std::string currentFile_;
    std::string docTitle_;
    std::string title_;
    std::int32_t modifiedPages_ = 0;
    std::vector<CPageObj*> pages_;
    std::vector<CViewFileObject*> files_;
    QZIMG_HANDLE engineDoc_ = 0;
    std::weak_ptr<CDocView> view_;
    std::vector<std::weak_ptr<CDocView>> views_;
    bool commentMode_ = false;
    std::uint16_t pagesBefore_ = 0;
    std::uint16_t pagesAfter_ = 0;
    bool busy_ = false;
    bool thumbnailsPending_ = false;
    std::string ovTLFile_;
    bool hidden_ = false;
    bool modified_ = false;
    bool closed_ = false;
    bool firstOvTL_ = true;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    std::unique_ptr<plat::DispatchDriver> hook_;
    std::string hookArg_;
    std::int16_t hookPageDispid_ = -1;
    std::int16_t hookThumbDispid_ = -1;
    void notify(std::int16_t dispid, unsigned message, std::uint16_t page);
};

} // namespace viewer
