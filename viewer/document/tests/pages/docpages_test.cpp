// viewer/document/tests/pages/docpages_test.cpp — documents of real TIFF
// files through the engine manager and the MO:DCA engine: shared file
// objects, reloads, page headers, the overlay object file's page numbers,
// opening, showing and saving.

#include "viewer/document/commentfile.h"
#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/pageobj.h"
#include "viewer/document/storagetree.h"
#include "viewer/document/viewdoc.h"
#include "viewer/document/viewfileobject.h"

#include "platform/comref.h"
#include "platform/gdisurface.h"
#include "platform/metafile.h"
#include "platform/profile.h"
#include "tests/support/testing.h"
#include "viewer/document/tests/engines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace viewer;
namespace fs = std::filesystem;

// A page view as the document sees one: it opens pages in the engine and
// borrows their annotation managers, and notes what it was asked.
class EngineView : public CDocView {
public:
    explicit EngineView(CViewDoc& document) : doc_(document) {}
    ~EngineView() override { ClosePage(); }

    void ViewPage(std::uint16_t page) override
    {
        asked.push_back(page);
        if (page == current_ || page == 0 || page > doc_.TotalPages())
            return;
        ClosePage();
        handle_ = QZIMG_HANDLE(qzImgDo(doc_.EngineDocument(), qzimg::QZDSP_DO_INIT_PAGE,
                                       doc_.GetEnginePageNumber(page), nullptr));
        if (!handle_)
            return;
        current_ = page;
        std::int32_t size[2] = {};
        qzImgGet(handle_, qzimg::QZDSP_GET_PAGE_SIZE, 0, size);
        width_ = size[0];
        height_ = size[1];
        manager = doc_.GetPageOverlay(this, page, width_, height_);
        if (CPageObj* p = doc_.GetPage(page))
            p->AddView(this);
    }
    std::uint16_t CurrentPage() const override { return current_; }
    void ClosePage() override
    {
        if (manager)
            doc_.ReleasePageOverlay(current_);
        manager = 0;
        if (CPageObj* p = doc_.GetPage(current_))
            p->RemoveView(this);
        if (handle_)
            qzImgDo(handle_, qzimg::QZDSP_DO_DEINIT_PAGE, 0, nullptr);
        handle_ = 0;
        current_ = 0;
        width_ = height_ = 0;
    }
    bool OpenPageSize(std::int32_t& width, std::int32_t& height) const override
    {
        width = width_;
        height = height_;
        return handle_ != 0;
    }
    void SetPageNotify(bool notify) override { notifying = notify; }
    // The page picture: a rectangle as wide as the page number says.
    bool DrawPage(plat::gdi::Dc& dc, std::int32_t cx, std::int32_t cy) override
    {
        (void)cx;
        pictured.push_back(current_);
        dc.fillRect(plat::gdi::RECT{0, 0, current_, cy}, plat::gdi::BLACK_BRUSH);
        return true;
    }
    void PageInserted(std::uint16_t after) override { inserted.push_back(after); }
    void PageRemoved(std::uint16_t at) override { removed.push_back(at); }

    std::vector<std::uint16_t> asked, inserted, removed, pictured;
    QZOV_HANDLE manager = 0;
    bool notifying = true;

private:
    CViewDoc& doc_;
    QZIMG_HANDLE handle_ = 0;
    std::uint16_t current_ = 0;
    std::int32_t width_ = 0, height_ = 0;
};

// A document with its view, as a window holds them.
struct Window {
    CViewDoc doc;
    std::shared_ptr<EngineView> view = std::make_shared<EngineView>(doc);
    Window() { doc.AddView(view); }
    ~Window() { view->ClosePage(); }
};

class Documents : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The MO:DCA engine reads the TIFF files; the manager's test engine,
        // a copy of our own, serves the files that change their page count
        // (".fka" files whose first line is the count), which the MO:DCA
        // engine does not read again.
        const fs::path engines = qantest::dataHome() / "engines";
        fs::create_directories(engines);
        fs::copy_file(QAN_FAKE_ENGINE, engines / "fakeeng.ENG", fs::copy_options::overwrite_existing);
        std::ofstream(engines / "fakeeng.ENG.script") << "accept=.fka\n";
        const std::string fake = (engines / "fakeeng.ENG").string();
        qantest::startDocumentEngines({QAN_ORVBR_ENGINE, fake});
    }
    static void TearDownTestSuite() { documentApp().ShutDownEngines(); }

    void SetUp() override
    {
        folder_ = qantest::freshFolder();
        documentHost().message = [this](const std::string& text, plat::UINT) { messages.push_back(text); };
        DocumentApp& app = documentApp();   // fresh settings; the engine server stays
        app.fileObjectSwitch = app.createCommentFile = app.plainThumbnails = app.thumbnailBarVisible = false;
    }
    void TearDown() override
    {
        documentHost().message = nullptr;
        commentStorageCalls() = {};
        EXPECT_TRUE(CViewFileObject::Registry().empty());
    }

    // A TIFF file of pages copies of one page, written beside the old one
    // and renamed over it (a new file, as a program that changes it makes).
    std::string tiff(const std::string& name, int pages)
    {
        const fs::path path = folder_ / name;
        const fs::path made = folder_ / (name + ".tmp");
        std::string command = "tiffcp";
        for (int i = 0; i < pages; ++i)
            command += std::string(" ") + QAN_TIFF_PAGE + ",0";   // its first page
        command += " " + made.string() + " 2>&1";
        EXPECT_EQ(qantest::commandOutput(command), "");
        fs::rename(made, path);
        return path.string();
    }

    fs::path folder_;
    std::vector<std::string> messages;
};

// An overlay object file holding one annotation, a rectangle, for image 1
// (the overlay library's seed file).
void writeOverlayFile(const std::string& path)
{
    fs::copy_file(QAN_OVFILE_SEEDS "/rectangle.ovl", path, fs::copy_options::overwrite_existing);
}

std::int32_t annotationsOf(QZOV_HANDLE manager) { return manager ? qzOverlayGetNumTotal(manager) : -1; }

TEST_F(Documents, TwoDocumentsShareOneFileObjectWithTwoUses)
{
    const std::string path = tiff("shared.tif", 3);
    auto first = std::make_unique<Window>();
    Window second;
    ASSERT_TRUE(first->doc.AddFileToDocument(path.c_str(), nullptr));
    std::string otherCase = path;
    otherCase.replace(otherCase.size() - 3, 3, "TIF");
    ASSERT_TRUE(second.doc.AddFileToDocument(otherCase.c_str(), nullptr));

    ASSERT_EQ(CViewFileObject::Registry().size(), 1u);
    CViewFileObject* file = CViewFileObject::Registry().front();
    EXPECT_EQ(file->UseCount(), 2);
    EXPECT_EQ(file->Documents().size(), 2u);
    EXPECT_EQ(first->doc.GetPage(2), second.doc.GetPage(2));
    EXPECT_EQ(second.doc.GetPage(2)->Documents().size(), 2u);

    first.reset();   // closing one document keeps the file open for the other
    ASSERT_EQ(CViewFileObject::Registry().size(), 1u);
    EXPECT_EQ(file->UseCount(), 1);
    EXPECT_EQ(second.doc.TotalPages(), 3u);
    EXPECT_EQ(second.doc.GetPage(3)->Documents().size(), 1u);
    EXPECT_EQ(second.doc.TotalFiles(), 1);
}

TEST_F(Documents, AReloadedFileGainsOrLosesItsLastPagesInEveryDocument)
{
    struct Case {
        int before, after;
        std::vector<std::uint16_t> inserted, removed;   // notices of the second document's view
    } cases[] = {
        {3, 5, {5, 6}, {}},   // pages 4 and 5 go after the file's last page (the other file's 2 pages lie before)
        {5, 3, {}, {6, 6}},   // pages 4 and 5 of the file were document pages 6 and 7
    };
    for (const Case& c : cases) {
        const std::string path = (folder_ / "changing.fka").string();
        std::ofstream(path) << c.before << "\n";
        const std::string other = tiff("other.tif", 2);
        Window only, mixed;
        ASSERT_TRUE(only.doc.AddFileToDocument(path.c_str(), nullptr));
        ASSERT_TRUE(mixed.doc.AddFileToDocument(other.c_str(), nullptr));
        ASSERT_TRUE(mixed.doc.AddFileToDocument(path.c_str(), nullptr));
        CViewFileObject* file = CViewFileObject::FindFileObject(path);
        ASSERT_NE(file, nullptr);

        std::ofstream(path) << c.after << "\n";
        ASSERT_TRUE(file->Reload(std::uint16_t(c.before))) << c.before;

        EXPECT_EQ(file->Pages().size(), std::size_t(c.after)) << c.before;
        EXPECT_EQ(file->GetPageCount(), c.after) << c.before;
        EXPECT_EQ(only.doc.TotalPages(), c.after) << c.before;
        EXPECT_EQ(mixed.doc.TotalPages(), 2 + c.after) << c.before;
        for (int n = 1; n <= c.after; ++n) {
            EXPECT_EQ(only.doc.GetPage(std::uint16_t(n)), file->Pages()[std::size_t(n - 1)].get()) << n;
            EXPECT_EQ(mixed.doc.GetPage(std::uint16_t(2 + n)), file->Pages()[std::size_t(n - 1)].get()) << n;
            EXPECT_EQ(file->Pages()[std::size_t(n - 1)]->Documents().size(), 2u) << n;
        }
        EXPECT_EQ(mixed.view->inserted, c.inserted) << c.before;
        EXPECT_EQ(mixed.view->removed, c.removed) << c.before;
        // The engine document follows: the last page opens.
        only.view->ViewPage(std::uint16_t(c.after));
        EXPECT_EQ(only.view->CurrentPage(), c.after) << c.before;
    }
}

TEST_F(Documents, ThePageHeaderHoldsVersionAndRotation)
{
    documentApp().createCommentFile = true;
    const std::string path = tiff("header.tif", 1);
    Window w;
    ASSERT_TRUE(w.doc.AddFileToDocument(path.c_str(), nullptr));
    CViewFileObject* file = CViewFileObject::FindFileObject(path);
    CPageObj* page = w.doc.GetPage(1);
    ASSERT_TRUE(fs::exists(CViewFileObject::MakeCommentName(path)));

    struct Case {
        const char* what;
        std::vector<std::uint8_t> stream;   // empty: no header stream
        bool read;
        std::uint16_t rotation;
    } cases[] = {
        {"no header", {}, true, 0},
        {"turned by 90", {0x01, 0x00, 0x02, 0x00, 90, 0}, true, 90},
        {"turned by 270", {0x01, 0x00, 0x02, 0x00, 0x0E, 0x01}, true, 270},
        {"another version", {0x02, 0x00, 0x02, 0x00, 90, 0}, false, 0},
        {"shorter than the version", {0x01, 0x00, 0x02}, false, 0},
        {"no rotation after the version", {0x01, 0x00, 0x02, 0x00}, false, 0},
        {"a rotation no view shows", {0x01, 0x00, 0x02, 0x00, 45, 0}, false, 0},
    };
    const std::u16string name = storageName(pageInfoStreamName());
    for (const Case& c : cases) {
        ASSERT_TRUE(file->CommentFile().OpenCommentStorage(false)) << c.what;
        ASSERT_TRUE(page->OpenPageStorage()) << c.what;
        page->PageStorage()->DestroyElement(name.c_str());
        if (!c.stream.empty()) {
            plat::ComRef<plat::IStream> s;
            ASSERT_EQ(page->PageStorage()->CreateStream(name.c_str(), 0x1012, 0, 0, &s.p), S_OK);
            ULONG done = 0;
            s->Write(c.stream.data(), ULONG(c.stream.size()), &done);
        }
        page->SetRotation(180);
        EXPECT_EQ(page->ReadPageHeader(), c.read) << c.what;
        EXPECT_EQ(page->Rotation(), c.rotation) << c.what;
        page->ClosePageStorage();
        file->CommentFile().CloseCommentStorage(true);
    }

    // Written: six bytes, read back by a new open of the file.
    ASSERT_TRUE(file->CommentFile().OpenCommentStorage(false));
    ASSERT_TRUE(page->OpenPageStorage());
    page->SetRotation(270);
    ASSERT_TRUE(page->WritePageHeader());
    {
        plat::ComRef<plat::IStream> s;
        ASSERT_EQ(page->PageStorage()->OpenStream(name.c_str(), nullptr, 0x10, 0, &s.p), S_OK);
        std::uint8_t bytes[16] = {};
        ULONG done = 0;
        s->Read(bytes, sizeof bytes, &done);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + done),
                  (std::vector<std::uint8_t>{0x01, 0x00, 0x02, 0x00, 0x0E, 0x01}));
    }
    page->ClosePageStorage();
    file->CommentFile().CloseCommentStorage(true);
    page->SetRotation(0);
    ASSERT_TRUE(file->CommentFile().OpenCommentStorage(false));
    page->Reload();
    file->CommentFile().CloseCommentStorage(true);
    EXPECT_EQ(page->Rotation(), 270);
}

TEST_F(Documents, TheSecondFilesPagesAreNumberedThroughTheDocumentOnlyInTheDocumentsOverlayFile)
{
    // Document: a file of 3 pages, then one of 2. The overlay object file
    // under test holds an annotation for image 1.
    struct Case {
        const char* what;
        bool documentFile;              // the document names one overlay object file for its files
        std::uint16_t annotated, bare;  // document pages that find the annotation, and that do not
    } cases[] = {
        {"the document's file", true, 1, 4},   // the second file's page 1 is image 1 + 3
        {"the second file's own file", false, 4, 1},
    };
    for (const Case& c : cases) {
        const std::string first = tiff("first.tif", 3);
        const std::string second = tiff("second.tif", 2);
        const std::string overlays = c.documentFile ? (folder_ / "document.ovl").string()
                                                    : CViewFileObject::MakeOverlayObjectFileName(second);
        fs::remove(CViewFileObject::MakeOverlayObjectFileName(first));
        writeOverlayFile(overlays);
        {
            Window w;
            if (c.documentFile)
                w.doc.SetOverlayObjectFile(overlays);
            ASSERT_TRUE(w.doc.AddFileToDocument(first.c_str(), nullptr)) << c.what;
            ASSERT_TRUE(w.doc.AddFileToDocument(second.c_str(), nullptr)) << c.what;
            w.view->ViewPage(c.bare);
            EXPECT_EQ(annotationsOf(w.view->manager), 0) << c.what;
            w.view->ViewPage(c.annotated);
            EXPECT_EQ(annotationsOf(w.view->manager), 1) << c.what;
            w.doc.GetPage(c.annotated)->NotifyChanged();
            ASSERT_TRUE(w.doc.OnSaveDocument(nullptr)) << c.what;
            EXPECT_FALSE(w.doc.IsModified()) << c.what;
        }
        // Saved where it was read: the file now describes image 1 (the seed held only its annotation).
        std::int32_t width = 0, height = 0;
        EXPECT_EQ(qzOverlayGetImageSize(1, overlays.c_str(), &width, &height), 1) << c.what;
        EXPECT_FALSE(fs::exists(overlays + ".new")) << c.what;
    }
}

TEST_F(Documents, AQuotedPathIsOpenedWithoutItsQuotes)
{
    const std::string path = tiff("quoted.tif", 1);
    struct Case {
        std::string given;
    } cases[] = {{"\"" + path + "\""}, {"\"" + path}, {path}};
    for (const Case& c : cases) {
        Window w;
        EXPECT_TRUE(w.doc.AddFileToDocument(c.given.c_str(), nullptr)) << c.given;
        EXPECT_EQ(w.doc.CurrentFile(), path) << c.given;
        EXPECT_EQ(w.doc.TotalPages(), 1u) << c.given;
    }
    Window w;
    EXPECT_FALSE(w.doc.AddFileToDocument(nullptr, nullptr));
    EXPECT_EQ(w.doc.TotalPages(), 0u);
}

// A path that names no file the engines could read is told as what it is,
// before any engine is asked (the text engine takes every file and answers
// that it cannot open the document).
TEST_F(Documents, APathThatIsNoReadableFileIsToldAsSuch)
{
    const std::string missing = (folder_ / "missing.tif").string();
    const std::string inMissingFolder = (folder_ / "gone" / "page.tif").string();
    fs::create_directories(folder_ / "a folder.tif");
    const std::string aFolder = (folder_ / "a folder.tif").string();
    struct Case {
        std::string path;
        std::string said;
    } cases[] = {
        {missing, "The file " + missing + " does not exist."},
        {"\"" + missing + "\"", "The file " + missing + " does not exist."},
        {inMissingFolder, "The file " + inMissingFolder + " does not exist."},
        {aFolder, aFolder + " is a folder, not a document file."},
    };
    for (const Case& c : cases) {
        messages.clear();
        Window w;
        EXPECT_FALSE(w.doc.AddFileToDocument(c.path.c_str(), nullptr)) << c.path;
        EXPECT_EQ(w.doc.TotalPages(), 0u) << c.path;
        EXPECT_EQ(messages, std::vector<std::string>{c.said}) << c.path;
    }
}

TEST_F(Documents, AddingToAnEmptyDocumentShowsPageOneAndLaterFilesKeepTheShownPage)
{
    const std::string first = tiff("first.tif", 3);
    const std::string second = tiff("second.tif", 2);
    Window w;
    ASSERT_TRUE(w.doc.AddFileToDocument(first.c_str(), nullptr));
    EXPECT_EQ(w.view->asked, (std::vector<std::uint16_t>{1}));
    EXPECT_TRUE(w.doc.ThumbnailsPending());
    EXPECT_EQ(w.doc.PagesBefore(), 1u);
    EXPECT_EQ(w.doc.PagesAfter(), 3u);

    w.view->ViewPage(2);
    w.view->asked.clear();
    ASSERT_TRUE(w.doc.AddFileToDocument(second.c_str(), nullptr));
    EXPECT_EQ(w.view->asked, (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(w.doc.PagesBefore(), 3u);
    EXPECT_EQ(w.doc.PagesAfter(), 5u);
    EXPECT_EQ(w.doc.TotalFiles(), 2);
}

TEST_F(Documents, SavingShowsThePagesNotShownSinceTheFileWasAdded)
{
    const std::string path = tiff("five.tif", 5);
    Window w;
    ASSERT_TRUE(w.doc.AddFileToDocument(path.c_str(), nullptr));
    w.view->asked.clear();
    ASSERT_TRUE(w.doc.OnSaveDocument(nullptr));
    EXPECT_EQ(w.view->asked, (std::vector<std::uint16_t>{2, 3, 4, 5}));
    EXPECT_EQ(w.view->CurrentPage(), 5u);
    EXPECT_FALSE(w.doc.IsBusy());
}

// The summary tells the file's pages while it has no comment file, and the
// comment file a save makes keeps the count.
TEST_F(Documents, TheSummaryCountsThePagesBeforeAndAfterTheCommentFileIsMade)
{
    const std::string path = tiff("three.tif", 3);
    Window w;
    ASSERT_TRUE(w.doc.AddFileToDocument(path.c_str(), nullptr));
    CViewFileObject* file = CViewFileObject::Registry().front();
    CCommentFile& comment = file->CommentFile();
    ASSERT_EQ(comment.GetStorage(), nullptr);
    EXPECT_EQ(comment.Summary().counts[SummaryInfo::pages], 3u);

    documentApp().createCommentFile = true;
    comment.SetChanged(true);
    ASSERT_TRUE(w.doc.OnSaveDocument(nullptr));
    EXPECT_EQ(comment.Summary().counts[SummaryInfo::pages], 3u);
    SummaryInfo stored;
    ASSERT_EQ(stored.ReadFromFile(comment.GetFileName().c_str()), S_OK);
    EXPECT_EQ(stored.counts[SummaryInfo::pages], 3u);
}

// A save raises the revision once, whether it makes the comment file or
// writes the storages of several pages into it.
TEST_F(Documents, OneSaveRaisesTheSummarysRevisionOnce)
{
    const std::string path = tiff("revised.tif", 3);
    Window w;
    ASSERT_TRUE(w.doc.AddFileToDocument(path.c_str(), nullptr));
    CCommentFile& comment = CViewFileObject::Registry().front()->CommentFile();
    documentApp().createCommentFile = true;
    for (const char* expected : {"1", "2"}) {
        for (std::uint16_t p = 1; p <= 3; ++p)
            w.doc.GetPage(p)->NotifyChanged();
        comment.SetChanged(true);
        ASSERT_TRUE(w.doc.OnSaveDocument(nullptr));
        SummaryInfo stored;
        ASSERT_EQ(stored.ReadFromFile(comment.GetFileName().c_str()), S_OK);
        EXPECT_EQ(stored.text(SummaryInfo::revision), expected);
    }
}

TEST_F(Documents, TheDrawSizeIsHalfTheOpenPageOrTheDefault)
{
    const std::string narrow = (folder_ / "narrow.tif").string();
    EXPECT_EQ(qantest::commandOutput("convert -size 1x50 xc:white -type bilevel -compress group4 " + narrow + " 2>&1"), "");
    struct Case {
        const char* what;
        std::string path;   // empty: no page open
        DrawSize size;
    } cases[] = {
        {"no page", "", {300, 500}},
        {"173 by 97 pixels", tiff("page.tif", 1), {86, 48}},
        {"one pixel wide", narrow, {300, 500}},
    };
    for (const Case& c : cases) {
        Window w;
        if (!c.path.empty()) {
            ASSERT_TRUE(w.doc.AddFileToDocument(c.path.c_str(), nullptr)) << c.what;
            w.view->ViewPage(1);
        }
        EXPECT_EQ(w.doc.GetDrawSize(), c.size) << c.what;
    }
    CViewDoc withoutView;
    EXPECT_EQ(withoutView.GetDrawSize(), (DrawSize{300, 500}));
}

// The comment storage opens once and fails from the second open on.
HRESULT failAfterFirst(const char* path, DWORD mode, IStorage** storage, bool create) noexcept
{
    static int calls = 0;
    if (!path) {
        calls = 0;
        return S_OK;
    }
    if (++calls > 1)
        return plat::STG_E_MEDIUMFULL;
    return create ? plat::createDocfile(path, mode, storage) : plat::openDocfile(path, mode, storage);
}

TEST_F(Documents, ASaveStoppedPartWayLeavesTheOverlayFileAsItWas)
{
    documentApp().createCommentFile = true;
    const std::string path = tiff("three.tif", 3);
    const std::string overlays = CViewFileObject::MakeOverlayObjectFileName(path);
    writeOverlayFile(overlays);
    const std::string before = qantest::fileContent(overlays);
    Window w;
    ASSERT_TRUE(w.doc.AddFileToDocument(path.c_str(), nullptr));
    w.view->ViewPage(1);
    ASSERT_EQ(annotationsOf(w.view->manager), 1);
    w.doc.GetPage(1)->NotifyChanged();

    // Page 1 is written; the comment file of page 2 cannot be opened.
    failAfterFirst(nullptr, 0, nullptr, false);
    commentStorageCalls().open = [](const char* p, DWORD m, IStorage** s) noexcept {
        return failAfterFirst(p, m, s, false);
    };
    commentStorageCalls().create = [](const char* p, DWORD m, IStorage** s) noexcept {
        return failAfterFirst(p, m, s, true);
    };
    EXPECT_FALSE(w.doc.OnSaveDocument(nullptr));
    EXPECT_TRUE(w.doc.IsModified());
    EXPECT_EQ(qantest::fileContent(overlays), before);
    EXPECT_FALSE(fs::exists(overlays + ".new"));
}

} // namespace

namespace {

TEST_F(Documents, AnEmbeddedDocumentKeepsEachPageInThePageStorageItIsReadFrom)
{
    const std::string path = tiff("embedded.tif", 2);
    const std::string container = (folder_ / "container.stg").string();
    {
        Window w;
        ASSERT_TRUE(w.doc.AddFileToDocument(path.c_str(), nullptr));
        w.doc.GetPage(2)->SetRotation(90);
        plat::ComRef<IStorage> root;
        ASSERT_EQ(plat::createDocfile(container.c_str(), 0x1012, &root.p), S_OK);
        ASSERT_TRUE(w.doc.OnSaveEmbedding(root.p));
    }
    ASSERT_TRUE(CViewFileObject::Registry().empty());

    // The second page's header lies in the second page's own storage.
    plat::ComRef<IStorage> root;
    ASSERT_EQ(plat::openDocfile(container.c_str(), 0x12, &root.p), S_OK);
    {
        plat::ComRef<IStorage> file, page;
        ASSERT_EQ(root->OpenStorage(storageName("File 0").c_str(), nullptr, 0x12, nullptr, 0, &file.p), S_OK);
        ASSERT_EQ(openPageStorage(file.p, 2, false, &page.p), S_OK);
        plat::ComRef<plat::IStream> header;
        ASSERT_EQ(page->OpenStream(storageName(pageInfoStreamName()).c_str(), nullptr, 0x10, 0, &header.p), S_OK);
        std::uint8_t bytes[8] = {};
        ULONG done = 0;
        header->Read(bytes, sizeof bytes, &done);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + done), (std::vector<std::uint8_t>{0x01, 0x00, 0x02, 0x00, 90, 0}));
    }

    Window loaded;
    ASSERT_TRUE(loaded.doc.OnOpenEmbedding(root.p));
    ASSERT_EQ(loaded.doc.TotalPages(), 2u);
    EXPECT_EQ(loaded.doc.GetPage(1)->Rotation(), 0u);
    EXPECT_EQ(loaded.doc.GetPage(2)->Rotation(), 90u);
    EXPECT_EQ(loaded.view->asked, (std::vector<std::uint16_t>{1}));
    CViewFileObject* file = loaded.doc.Files().front();
    EXPECT_TRUE(file->IsTemporary());
    EXPECT_NE(file->Path(), path);
    EXPECT_EQ(qantest::fileContent(file->Path()), qantest::fileContent(path));
}

} // namespace

// In place, every page added gets a picture drawn by the view while no one is
// told of the pages shown on the way; the shown page comes back, and the
// pictures are in the comment file for the next opening.
TEST_F(Documents, BuildingThumbnailsDrawsEveryPageFromTheViewAndTellsNoOneOnTheWay)
{
    const std::string first = tiff("first.tif", 3);
    const std::string second = tiff("second.tif", 4);
    std::vector<std::pair<unsigned, std::uintptr_t>> sent;
    documentHost().inPlace = true;
    documentHost().sendToParent = [&](unsigned message, std::uintptr_t page) { sent.emplace_back(message, page); };
    {
        Window w;
        ASSERT_TRUE(w.doc.AddFileToDocument(first.c_str(), nullptr));
        ASSERT_TRUE(w.doc.AddFileToDocument(second.c_str(), nullptr));
        w.doc.ShowDocPage(2);
        EXPECT_EQ(sent, (std::vector<std::pair<unsigned, std::uintptr_t>>{{kMsgPageShown, 2}}));
        sent.clear();
        w.view->asked.clear();
        ASSERT_TRUE(w.doc.BuildThumbnails());
        EXPECT_EQ(w.view->pictured, (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(w.view->CurrentPage(), 2u);
        EXPECT_TRUE(w.view->notifying);
        EXPECT_TRUE(sent.empty()) << "the document was busy";
        EXPECT_FALSE(w.doc.ThumbnailsPending());
        for (std::uint16_t p = 1; p <= 7; ++p) {
            ASSERT_NE(w.doc.GetPage(p)->Picture(), nullptr) << p;
            EXPECT_EQ(plat::gdi::metafileBytes(w.doc.GetPage(p)->Picture()).size() > plat::gdi::kMetaHeaderSize, true);
        }
        // Outside the build, a rebuilt picture tells the container which page is shown.
        EXPECT_TRUE(w.doc.GetPage(5)->RebuildPicture());
        EXPECT_EQ(sent, (std::vector<std::pair<unsigned, std::uintptr_t>>{{kMsgThumbnailBuilt, 2}}));
    }
    documentHost().inPlace = false;
    {
        Window w;   // the pictures were kept in the second file's comment file
        ASSERT_TRUE(w.doc.AddFileToDocument(second.c_str(), nullptr));
        EXPECT_NE(w.doc.GetPage(4)->Picture(), nullptr);
        EXPECT_FALSE(w.doc.GetPage(4)->RebuildPicture()) << "not in place";
    }
    documentHost().sendToParent = nullptr;

    CViewDoc alone;   // no view: nothing is built
    EXPECT_FALSE(alone.BuildThumbnails());
}

// A second overlay object file named while in place loads every file again
// under it and builds the pictures; the first only stores the name.
TEST_F(Documents, OnlyASecondOverlayObjectFileInPlaceLoadsTheFilesAgain)
{
    const std::string first = tiff("first.tif", 3);
    const std::string second = tiff("second.tif", 2);
    const std::string objects = (folder_ / "objects.ovl").string();
    std::vector<std::pair<unsigned, std::uintptr_t>> sent;
    documentHost().inPlace = true;
    documentHost().sendToParent = [&](unsigned message, std::uintptr_t page) { sent.emplace_back(message, page); };
    Window w;
    ASSERT_TRUE(w.doc.AddFileToDocument(first.c_str(), nullptr));
    ASSERT_TRUE(w.doc.AddFileToDocument(second.c_str(), nullptr));
    w.view->ViewPage(4);
    EXPECT_FALSE(w.doc.SetOvTLFileName(nullptr));
    ASSERT_TRUE(w.doc.SetOvTLFileName(objects.c_str()));
    EXPECT_EQ(w.doc.Files()[1]->OverlayObjectFileName(), CViewFileObject::MakeOverlayObjectFileName(second));
    w.view->pictured.clear();
    ASSERT_TRUE(w.doc.SetOvTLFileName(objects.c_str()));
    ASSERT_EQ(w.doc.TotalFiles(), 2);
    EXPECT_EQ(w.doc.Files()[0]->OverlayObjectFileName(), objects);
    EXPECT_EQ(w.doc.Files()[1]->OverlayObjectFileName(), objects);
    EXPECT_EQ(w.view->pictured, (std::vector<std::uint16_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(w.view->CurrentPage(), 4u);
    EXPECT_EQ(sent, (std::vector<std::pair<unsigned, std::uintptr_t>>{{kMsgThumbnailBuilt, 0}}));
    documentHost().inPlace = false;
    documentHost().sendToParent = nullptr;
}

namespace {

qzov::QzOvAttributes boxAt(std::int32_t left)
{
    qzov::QzOvAttributes a{};
    a.typeCode = qzov::kOvRectangle;
    a.objectRect = {left, 10, left + 50, 40};
    a.movable = a.deletable = a.visible = a.selectable = a.editable = 1;
    a.lineWidth = 2;
    return a;
}

TEST_F(Documents, TwoFilesSavedIntoTheDocumentsOverlayFileKeepEachOthersAnnotations)
{
    // Two files of 2 pages; the document keeps one overlay object file for
    // both. Page 2 of the first file gets one box, page 1 of the second two.
    const std::string first = tiff("first.tif", 2);
    const std::string second = tiff("second.tif", 2);
    const std::string overlays = (folder_ / "document.ovl").string();
    writeOverlayFile(overlays);   // image 1: one rectangle
    const qzov::QzOvDisplayInfo display{};
    auto open = [&](Window& w) {
        w.doc.SetOverlayObjectFile(overlays);
        ASSERT_TRUE(w.doc.AddFileToDocument(first.c_str(), nullptr));
        ASSERT_TRUE(w.doc.AddFileToDocument(second.c_str(), nullptr));
    };
    {
        Window w;
        open(w);
        const struct {
            std::uint16_t page;
            int boxes;
        } marks[] = {{2, 1}, {3, 2}};
        for (const auto& m : marks) {
            w.view->ViewPage(m.page);
            for (int i = 0; i < m.boxes; ++i) {
                const qzov::QzOvAttributes a = boxAt(10 + 60 * i);
                const std::string name = "box" + std::to_string(m.page) + std::to_string(i);
                ASSERT_EQ(qzOverlayObjCreate(w.view->manager, name.c_str(), &a, &display), 1) << m.page;
            }
            w.doc.GetPage(m.page)->NotifyChanged();
        }
        w.view->ViewPage(1);
        ASSERT_TRUE(w.doc.OnSaveDocument(nullptr));
    }
    Window w;
    open(w);
    for (const auto& [page, boxes] : std::vector<std::pair<std::uint16_t, int>>{{1, 1}, {2, 1}, {3, 2}, {4, 0}}) {
        w.view->ViewPage(page);
        EXPECT_EQ(annotationsOf(w.view->manager), boxes) << "document page " << page;
    }
}

} // namespace
