// viewer/document/tests/repo/repodoc_test.cpp — repository documents of
// real TIFF files read by the MO:DCA engine, behind a repository of the
// tests: what is fetched and when, failed fetches, annotations given back
// to their own documents, hostile names, and what closing gives back.

#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/pageobj.h"
#include "viewer/document/repodoc.h"
#include "viewer/document/summary.h"

#include "platform/profile.h"
#include "tests/support/testing.h"
#include "viewer/document/tests/engines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace viewer;
namespace fs = std::filesystem;

// What the repository was asked about one document.
struct ItemLog {
    // Set by the test and handed out by FakeItem: the title property, the path of the file and the
    // path of its comment file. An empty comment path stands for a document without one.
    std::string title, file, comment;
    std::int32_t error = 0;
    // Calls are counted, not successes: a fetch that yields an empty name counts too.
    int fetches = 0, released = 0;
    // One entry for each comment file given back, true if it was reported as written.
    std::vector<bool> commentReleases;
    std::vector<std::string> commentsAdded;
    std::vector<std::string> commentTitlesAdded;   // the summary title of each, read when it was handed over
};

// Keeps a reference to the log, since the document owns and destroys the item while the test still
// wants to read what happened. The log must therefore outlive the document.
class FakeItem : public RepoItem {
public:
    explicit FakeItem(ItemLog& log) : log_(log) {}
    std::string GetProperty(const std::string& name) override { return name == "Title" ? log_.title : ""; }
    int CanAddCommentFile() override { return 1; }
    int CanLaunch() override { return 1; }
    bool CanEdit() override { return true; }
    // The comment file is offered for writing; a read-only request gets no name.
    std::string GetCommentFile(bool readOnly) override { return readOnly ? "" : log_.comment; }
    std::string GetFileName(bool) override
    {
        ++log_.fetches;
        return log_.file;
    }
    bool ReleaseFile(bool) override { return ++log_.released, true; }
    bool AddCommentFile(const std::string& path) override
    {
        // Read during the call, because the handed-over file lies in the fetch folder and need not
        // exist once the document is closed.
        SummaryInfo summary;
        log_.commentTitlesAdded.push_back(summary.ReadFromFile(path.c_str()) == S_OK
                                              ? summary.text(SummaryInfo::title)
                                              : "(no comment file)");
        return log_.commentsAdded.push_back(path), true;
    }
    bool ReleaseCommentFile(bool written) override { return log_.commentReleases.push_back(written), true; }
    std::int32_t GetError() override { return log_.error; }
    std::string GetErrorString(std::int32_t) override { return "the repository is offline"; }

private:
    ItemLog& log_;
};

class FakeList : public RepoList {
public:
    explicit FakeList(std::deque<ItemLog>& logs) : logs_(logs) {}
    bool GetListOfObjects(std::vector<RepoNode>& nodes) override
    {
        // A node holds either a document or a folder, and here the folder is always null. Every
        // call makes new items on the same logs.
        for (ItemLog& log : logs_)
            nodes.push_back({std::make_unique<FakeItem>(log), nullptr});
        return true;
    }

private:
    std::deque<ItemLog>& logs_;
};

// A list of documents and folders of the tests' repository, as a tree
// written "a(b(c))d": letters are documents (by title), a folder is what
// stands in its parentheses, "!" a folder whose list cannot be read.
class TreeList : public RepoList, public RepoFolder {
public:
    // Serves as folder and as the list of its contents, both described by the same text.
    TreeList(std::deque<ItemLog>& logs, std::string tree) : logs_(logs), tree_(std::move(tree)) {}
    bool GetListOfObjects(std::vector<RepoNode>& nodes) override
    {
        if (tree_ == "!")
            return false;
        for (std::size_t i = 0; i < tree_.size(); ++i) {
            if (tree_[i] == '(') {
                // Finds the matching parenthesis by depth. In "(a(b)c)d" the scan from 0 stops
                // with end at 7, so the child gets the 5 characters "a(b)c"; i becomes 6 and the
                // loop goes on with "d". The parentheses must be balanced.
                int depth = 1;
                std::size_t end = i + 1;
                for (; end < tree_.size() && depth; ++end)
                    depth += tree_[end] == '(' ? 1 : tree_[end] == ')' ? -1 : 0;
                nodes.push_back({nullptr, std::make_unique<TreeList>(logs_, tree_.substr(i + 1, end - i - 2))});
                i = end - 1;
            } else if (tree_[i] == '!') {
                // The folder itself is listed normally; the failure comes when its own list is
                // asked for.
                nodes.push_back({nullptr, std::make_unique<TreeList>(logs_, "!")});
            } else {
                // A letter without a log of that title adds nothing.
                for (ItemLog& log : logs_)
                    if (log.title == std::string(1, tree_[i]))
                        nodes.push_back({std::make_unique<FakeItem>(log), nullptr});
            }
        }
        return true;
    }
    // Also true for an empty folder, so the document has to cope with a list of no nodes.
    bool HasChildren() override { return true; }
    std::unique_ptr<RepoList> GetChildren() override { return std::make_unique<TreeList>(logs_, tree_); }

private:
    std::deque<ItemLog>& logs_;
    std::string tree_;
};

// A view that opens the document's pages in the engine, as a page view does.
class EngineView : public CDocView {
public:
    explicit EngineView(CViewDoc& document) : doc_(document) {}
    ~EngineView() override { ClosePage(); }
    void ViewPage(std::uint16_t page) override
    {
        // The old page is closed first, so the view holds one engine page at a time. If the engine
        // refuses the new one, the current page stays 0, which is how the tests see that nothing
        // is shown.
        ClosePage();
        // The engine numbers pages in the order files joined it, so the document's page number has
        // to be translated first.
        handle_ = QZIMG_HANDLE(
            qzImgDo(doc_.EngineDocument(), qzimg::QZDSP_DO_INIT_PAGE, doc_.GetEnginePageNumber(page), nullptr));
        if (handle_)
            current_ = page;
    }
    std::uint16_t CurrentPage() const override { return current_; }
    void ClosePage() override
    {
        if (handle_)
            qzImgDo(handle_, qzimg::QZDSP_DO_DEINIT_PAGE, 0, nullptr);
        handle_ = 0;
        current_ = 0;
    }
    // Tells whether a page is open and leaves the two sizes untouched.
    bool OpenPageSize(std::int32_t&, std::int32_t&) const override { return handle_ != 0; }
    void SetPageNotify(bool) override {}

private:
    CViewDoc& doc_;
    QZIMG_HANDLE handle_ = 0;
    std::uint16_t current_ = 0;
};

struct Window {
    // Declared before the view, which keeps a reference to it.
    CDBDocument doc;
    std::shared_ptr<EngineView> view = std::make_shared<EngineView>(doc);
    Window() { doc.AddView(view); }
    // The engine page is closed here, while the document still exists; the members are destroyed
    // after this body has run.
    ~Window() { view->ClosePage(); }
};

std::size_t fetchedCopies()
{
    std::size_t n = 0;
    // The comparison adds 1 for a match. Comment files in the same folder are passed over by their
    // extension.
    for (const auto& entry : fs::directory_iterator(CDBDocument::FetchFolder()))
        n += entry.path().extension() == ".tif";
    return n;
}

class RepositoryDocuments : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The engine is started once and shared by the tests of this suite.
        qantest::startDocumentEngines({QAN_ORVBR_ENGINE});
    }
    static void TearDownTestSuite() { documentApp().ShutDownEngines(); }

    void SetUp() override
    {
        folder_ = qantest::freshFolder();
        // Messages are collected instead of shown, so a test can check their text or that there
        // were none.
        documentHost().message = [this](const std::string& text, plat::UINT) { messages.push_back(text); };
        DocumentApp& app = documentApp();
        // These switches belong to the one application object and would otherwise carry over from
        // an earlier test.
        app.fileObjectSwitch = app.createCommentFile = app.plainThumbnails = app.thumbnailBarVisible = false;
    }
    void TearDown() override
    {
        // The handler refers to this fixture and must not outlive it.
        documentHost().message = nullptr;
        // Runs after the test body, whose documents are gone by then: a file object or fetched
        // copy still there was not given back.
        EXPECT_TRUE(CViewFileObject::Registry().empty());
        EXPECT_EQ(fetchedCopies(), 0u);
    }

    std::string tiff(const std::string& name, int pages)
    {
        const fs::path path = folder_ / name;
        std::string command = "tiffcp";
        // The suffix ",0" makes tiffcp take the first image of the source, so the same page is
        // repeated as often as asked for.
        for (int i = 0; i < pages; ++i)
            command += std::string(" ") + QAN_TIFF_PAGE + ",0";
        EXPECT_EQ(qantest::commandOutput(command + " '" + path.string() + "' 2>&1"), "");
        return path.string();
    }

    // A repository document of pages pages with its comment file, as the
    // viewer left them after showing the file once.
    ItemLog& stored(const std::string& name, int pages)
    {
        // The reference stays valid when further logs are appended.
        ItemLog& log = logs.emplace_back();
        log.title = name;
        log.file = tiff(name + ".tif", pages);
        {
            // Switched on just for this block, so that the maker creates a comment file; the tests
            // themselves start with it off.
            documentApp().createCommentFile = true;
            CViewDoc maker;
            maker.AddFileToDocument(log.file.c_str(), nullptr);   // false: no view to show it in
            EXPECT_EQ(maker.TotalPages(), std::uint16_t(pages));
            // Closed before the comment file is looked for below, so that the maker has let go of
            // it.
            maker.OnCloseDocument();
            documentApp().createCommentFile = false;
        }
        log.comment = CViewFileObject::MakeCommentName(log.file);
        EXPECT_TRUE(fs::exists(log.comment));
        return log;
    }

    fs::path folder_;
    // A deque, because tests and items hold references to its elements, and appending to a deque
    // does not move them as it could in a vector.
    std::deque<ItemLog> logs;
    std::vector<std::string> messages;
};

TEST_F(RepositoryDocuments, OpensWithoutFetchingAndShowingAPageFetchesOnlyItsFileOnce)
{
    ItemLog& a = stored("a", 2);
    ItemLog& b = stored("b", 1);
    ItemLog& c = stored("c", 3);
    // Held by pointer so that the test can close the window midway and then look at the logs.
    auto window = std::make_unique<Window>();
    CDBDocument& doc = window->doc;
    FakeList list(logs);
    ASSERT_TRUE(doc.LoadObjectList(list));
    // The page total is known before any fetch: 2 + 1 + 3, so a has pages 1 and 2, b page 3 and c
    // pages 4 to 6.
    EXPECT_EQ(doc.TotalPages(), 6u);
    EXPECT_EQ(a.fetches + b.fetches + c.fetches, 0);
    // 0 stands for a page that the engine does not have yet.
    EXPECT_EQ(doc.GetEnginePageNumber(4), 0u);

    doc.ShowDocPage(4);   // the first page of c
    EXPECT_EQ(c.fetches, 1);
    EXPECT_EQ(a.fetches + b.fetches, 0);
    EXPECT_EQ(window->view->CurrentPage(), 4u);
    doc.ShowDocPage(6);
    EXPECT_EQ(c.fetches, 1);
    EXPECT_EQ(window->view->CurrentPage(), 6u);

    doc.ShowDocPage(2);   // a joins the engine document after c
    EXPECT_EQ(a.fetches, 1);
    EXPECT_EQ(window->view->CurrentPage(), 2u);
    // c was fetched first and holds engine pages 1 to 3, a follows with 4 and 5. Page 3 belongs to
    // b, which was not fetched, and 0 and 7 lie outside the document; all three give 0.
    const std::vector<std::uint16_t> engine = {doc.GetEnginePageNumber(1), doc.GetEnginePageNumber(2),
                                               doc.GetEnginePageNumber(3), doc.GetEnginePageNumber(4),
                                               doc.GetEnginePageNumber(6), doc.GetEnginePageNumber(0),
                                               doc.GetEnginePageNumber(7)};
    EXPECT_EQ(engine, (std::vector<std::uint16_t>{4, 5, 0, 1, 3, 0, 0}));
    EXPECT_EQ(fetchedCopies(), 2u);
    EXPECT_TRUE(messages.empty());

    window.reset();   // closing gives back what was fetched and the comment files
    // b was never fetched, so there is no file to give back, but its comment file was in use and
    // is returned like the others.
    EXPECT_EQ(a.released, 1);
    EXPECT_EQ(b.released, 0);
    EXPECT_EQ(c.released, 1);
    for (const ItemLog* log : {&a, &b, &c})
        EXPECT_EQ(log->commentReleases.size(), 1u) << log->title;
}

TEST_F(RepositoryDocuments, FoldersAreWalkedDepthFirstWhereverTheyStand)
{
    for (const char* name : {"a", "b", "c", "d"})
        stored(name, 1);
    struct Case {
        const char* tree;
        bool loaded;
        const char* titles;   // of the document's files, in order
    };
    // In the first tree c follows b, so a nested folder is finished before its parent goes on.
    // Empty folders add nothing, and a list without any document fails. An unreadable folder stops
    // the walk: a stays loaded and d is not reached.
    const Case cases[] = {
        {"(a(b)c)d", true, "abcd"}, {"a()(())d", true, "ad"}, {"", false, ""}, {"a!d", false, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tree);
        CDBDocument doc;
        TreeList list(logs, c.tree);
        EXPECT_EQ(doc.LoadObjectList(list), c.loaded);
        std::string titles;
        // The cast holds because the files of this document all came from a repository list.
        for (CViewFileObject* file : doc.Files())
            titles += static_cast<CDBFileObject*>(file)->Item()->Title();
        EXPECT_EQ(titles, c.titles);
    }
}

TEST_F(RepositoryDocuments, ItemsOfOneCommentFileShareAFileObjectThatOutlivesOneDocument)
{
    ItemLog& first = stored("one", 2);
    // A log of its own for the second item, declared before document b so that it outlives it.
    ItemLog second = first;
    // The paths now differ in case alone, and the two must still count as the same comment file.
    std::transform(second.comment.begin(), second.comment.end(), second.comment.begin(), ::toupper);
    auto a = std::make_unique<CDBDocument>();
    CDBDocument b;
    ASSERT_TRUE(a->AddDBFile(std::make_unique<FakeItem>(first), 1, 1));
    ASSERT_TRUE(b.AddDBFile(std::make_unique<FakeItem>(second), 1, 1));
    // Two items in two documents, but one file object with two users.
    ASSERT_EQ(CViewFileObject::Registry().size(), 1u);
    EXPECT_EQ(CViewFileObject::Registry().front()->UseCount(), 2);
    // Fetched while both documents are open, so the copy has to survive the end of the first.
    b.ShowDocPage(2);
    a.reset();
    ASSERT_EQ(CViewFileObject::Registry().size(), 1u);
    EXPECT_EQ(b.TotalPages(), 2u);
    // The file object still has a user, so its comment file must not go back yet.
    EXPECT_TRUE(first.commentReleases.empty());
    b.OnCloseDocument();
    // Added over both logs: the comment file and the fetched file go back once, whichever of the
    // two items returns them.
    EXPECT_EQ(first.commentReleases.size() + second.commentReleases.size(), 1u);
    EXPECT_EQ(first.released + second.released, 1);
}

TEST_F(RepositoryDocuments, AFailedFetchIsShownAndTheDocumentStaysUsable)
{
    struct Case {
        const char* what;
        std::string file;
        std::int32_t error;
        const char* shown;
        std::uint16_t pagesLeft;
    };
    const std::string text = (folder_ / "notes.tif").string();
    std::ofstream(text) << "not an image";
    // The document has 3 pages, 2 of them from the bad file. The first three failures keep them
    // all; a file that was fetched but cannot be shown loses its 2 pages, so 1 is left.
    const std::vector<Case> cases = {
        {"no file name", "", 0, "Cannot Display File", 3},
        {"the repository's error", "", 7, "the repository is offline", 3},
        {"a folder", folder_.string() + "/..", 0, "no usable file name", 3},
        {"not an image", text, 0, "cannot be shown", 1},
    };
    ItemLog& bad = stored("bad", 2);
    ItemLog& good = stored("good", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // The path is put back after the case, since the log is used again by the next one.
        const std::string file = bad.file;
        bad.file = c.file;
        bad.error = c.error;
        {
            // The inner block closes the document before the releases are checked.
            Window window;
            FakeList list(logs);
            ASSERT_TRUE(window.doc.LoadObjectList(list));
            window.doc.ShowDocPage(1);
            ASSERT_FALSE(messages.empty());
            EXPECT_NE(messages.back().find(c.shown), std::string::npos) << messages.back();
            EXPECT_EQ(window.view->CurrentPage(), 0u);
            ASSERT_EQ(window.doc.TotalPages(), c.pagesLeft);
            // The good file comes last, so its page is number 3 or, once the bad pages are gone,
            // number 1; the count of pages left names it in both cases.
            window.doc.ShowDocPage(c.pagesLeft);   // good's page still shows
            EXPECT_EQ(window.view->CurrentPage(), c.pagesLeft);
        }
        // With an empty name nothing was handed out, so nothing may be given back.
        EXPECT_EQ(bad.released, c.file.empty() ? 0 : 1) << "a file handed out is given back";
        bad.released = 0;
        bad.file = file;
        EXPECT_EQ(bad.commentReleases.back(), false);
    }
    // Its page was shown in all four cases, with one fetch and one release in each.
    EXPECT_EQ(good.released, int(cases.size()));
}

TEST_F(RepositoryDocuments, AnnotationsGoBackToTheirOwnRepositoryDocument)
{
    ItemLog& kept = stored("kept", 1);
    ItemLog& edited = stored("edited", 2);
    ItemLog& fresh = logs.emplace_back();   // no comment file in the repository yet
    fresh.title = "fresh";
    fresh.file = tiff("fresh.tif", 1);
    {
        Window window;
        FakeList list(logs);
        ASSERT_TRUE(window.doc.LoadObjectList(list));
        EXPECT_EQ(fresh.fetches, 1) << "without a comment file it is fetched at once";
        ASSERT_EQ(window.doc.TotalPages(), 4u);
        // Page 1 is from the first document, pages 2 and 3 are from the edited one and page 4 is
        // from the new one, so this shows the second page of the edited document.
        window.doc.ShowDocPage(3);
        CViewFileObject* file = window.doc.GetPage(3)->FileObject();
        file->CommentFile().SetChanged(true);   // what the user changed on the page
        ASSERT_TRUE(file->SaveAnnotations());
    }
    // The change must reach its own document alone: the neighbour's comment file goes back as not
    // written.
    EXPECT_EQ(kept.commentReleases, std::vector<bool>{false});
    EXPECT_EQ(edited.commentReleases, std::vector<bool>{true});
    ASSERT_EQ(fresh.commentsAdded.size(), 1u);
    // The path must begin with the fetch folder, so the new comment file was made beside the
    // fetched copy.
    EXPECT_EQ(fresh.commentsAdded[0].rfind(CDBDocument::FetchFolder(), 0), 0u) << fresh.commentsAdded[0];
    // A whole comment file goes over (titled after the file as it is spelt, as fetched at once).
    EXPECT_EQ(fresh.commentTitlesAdded, std::vector<std::string>{"fresh.tif"});
    EXPECT_TRUE(messages.empty());
}

// Showing a page of a repository document titles its comment file as the
// repository titles the document; the comment file goes back written only
// when that changed it.
TEST_F(RepositoryDocuments, AShownDocumentsCommentFileTakesItsRepositoryTitle)
{
    ItemLog& cut = stored("cut", 1);
    ItemLog& same = stored("same", 1);
    ItemLog& untitled = stored("untitled", 1);
    ItemLog& unshown = stored("unshown", 1);
    auto titleOf = [](const ItemLog& log) {
        SummaryInfo summary;
        EXPECT_EQ(summary.ReadFromFile(log.comment.c_str()), S_OK) << log.comment;
        return summary.text(SummaryInfo::title);
    };
    // Taken before the window opens, to show later that an empty repository title leaves the
    // stored one alone.
    const std::string before = titleOf(untitled);
    // Longer than a title may be: 255 of the 300 characters are expected to arrive.
    cut.title = std::string(300, 'T');
    // The repository title equals the stored one, so showing the page must not cause a write.
    same.title = titleOf(same);
    untitled.title.clear();
    unshown.title = "never shown";
    {
        Window window;
        FakeList list(logs);
        ASSERT_TRUE(window.doc.LoadObjectList(list));
        // One page per document, so page 4, the unshown one, is left out.
        for (std::uint16_t page : {1, 2, 3})
            window.doc.ShowDocPage(page);
    }
    const struct {
        const ItemLog& log;
        std::string title;
        bool written;
    } cases[] = {
        {cut, std::string(255, 'T'), true},
        {same, same.title, false},
        {untitled, before, false},
        {unshown, titleOf(unshown), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(titleOf(c.log), c.title) << c.log.file;
        EXPECT_EQ(c.log.commentReleases, std::vector<bool>{c.written}) << c.log.file;
    }
    // The table compares this title with itself, so this line is what proves that the repository
    // title was not taken over.
    EXPECT_NE(titleOf(unshown), "never shown");
    EXPECT_TRUE(messages.empty());
}

TEST_F(RepositoryDocuments, AHostileFileNameStaysInTheFetchFolder)
{
    const std::string page = tiff("page.tif", 1);
    // The folder has to exist, or the path through "deep/.." would not lead to the file.
    fs::create_directories(folder_ / "deep");
    const std::string longName(240, 'n');
    // The backslashes are ordinary characters here, so this is one file name. The copy must still
    // be cut at them, or the name would climb out of the folder where they separate.
    fs::copy_file(page, folder_ / "win\\..\\back.tif");
    fs::copy_file(page, folder_ / (longName + ".tif"));
    struct Case {
        std::string given;
        std::string copied;   // "" when refused
    };
    // A long name keeps its end, and with it the extension: of 244 characters the first 44 are
    // dropped and 200 remain.
    const std::vector<Case> cases = {
        {(folder_ / "deep/../page.tif").string(), "page.tif"},
        {(folder_ / "win\\..\\back.tif").string(), "back.tif"},
        {(folder_ / (longName + ".tif")).string(), longName.substr(44) + ".tif"},
        {(folder_ / "deep/..").string(), ""},
        {(folder_ / "missing.tif").string(), ""},
    };
    // Counted after the test has made its files, so a different number at the end means that
    // something was written beside the originals.
    const auto before = std::distance(fs::directory_iterator(folder_), fs::directory_iterator());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        ItemLog log;
        // No comment file is set, so adding the document fetches the file at once and the copy can
        // be checked without showing a page.
        log.file = c.given;
        CDBDocument doc;
        const bool added = doc.AddDBFile(std::make_unique<FakeItem>(log), 1, 1);
        ASSERT_EQ(added, !c.copied.empty());
        if (!added)
            continue;
        CViewFileObject* file = doc.Files().front();
        // The whole path is compared: the copy lies directly in the fetch folder, with no part of
        // the given folders in it.
        EXPECT_EQ(file->Path(), CDBDocument::FetchFolder() + c.copied);
        EXPECT_EQ(file->CommentFile().GetFileName().rfind(CDBDocument::FetchFolder(), 0), 0u);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), before);
}

} // namespace
