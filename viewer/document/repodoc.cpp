// viewer/document/repodoc.cpp — repository documents and their files.
#include "viewer/document/repodoc.h"

#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/pageobj.h"

#include "platform/file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace viewer {
namespace repodoc_impl {

// A summary title is kept to this many characters.
constexpr std::size_t kMaxSummaryTitle = 255;
// Resource strings of repository documents.
constexpr unsigned kMsgNoFileToShow = 40234, kMsgReleaseFailed = 40105,
                   kMsgNotFetched = 40247, kStrEngineProperty = 636;

// What the repository hands is bounded: the nodes of one list, the depth
// of folders, the bytes of one fetched file and the length of its name.
constexpr std::size_t kMaxNodes = 10000, kMaxDepth = 64, kMaxName = 200;
// The brace initialiser makes the left operand a std::uintmax_t, so the shift gives 2147483648
// bytes; a plain int shifted the same way would overflow.
constexpr std::uintmax_t kMaxFetchBytes = std::uintmax_t{2} << 30;
// Page numbers travel as std::uint16_t with 0 meaning no page, so GetEnginePageNumber answers 0
// for a sum above this limit instead of letting it wrap to a wrong page.
constexpr std::size_t kMaxPages = 0xFFFF;

// Folds only the ASCII letters A to Z, whatever the locale: "Plan.QZC" equals "plan.qzc", while
// bytes outside that range must match exactly. Lengths are compared first, so std::equal cannot
// run past the end of b.
bool sameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return fold(x) == fold(y);
           });
}

// The last component of a path of either separator, with control bytes
// replaced; empty when nothing usable is left.
std::string bareName(const std::string& path)
{
    // Both separators count because the repository may name paths of either kind: "C:\docs\a.pdf"
    // and "/docs/a.pdf" both give "a.pdf". Without a separator the whole text is the name.
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == ':')
            c = '_';
    // Names made only of dots and spaces, such as "..", would point at a folder or at nothing. An
    // empty name, as from a path ending in a slash, lands here too.
    if (name.find_first_not_of(". ") == std::string::npos)
        return {};
    if (name.size() > kMaxName)
        name.erase(0, name.size() - kMaxName);   // the ending tells the file's kind
    return name;
}

// Builds "text for Title tail". A null item or an empty title leaves out the middle part, so
// callers end text with a space and start tail with its own punctuation.
std::string withTitle(std::string text, RepoItem* item, const char* tail)
{
    const std::string title = item ? item->Title() : std::string();
    if (!title.empty())
        text += "for " + title;
    return text + tail;
}

} // namespace repodoc_impl

using namespace repodoc_impl;

// ---- the file object ----

CDBFileObject::CDBFileObject(std::unique_ptr<RepoItem> item, int canAddComment, int canLaunch)
    : item_(item.get()), canAddComment_(canAddComment), canLaunch_(canLaunch)
{
    // The base class takes over the item here. item_ was read from the pointer in the initialiser
    // list, as the unique_ptr is null after the move; from then on item_ only points at the item
    // and must never be deleted through this class.
    SetRepositoryItem(std::move(item));
}

CDBFileObject::~CDBFileObject()
{
    // Only a file that was handed out is given back; one known just by its comment file has
    // fetched_ false and skips this. An item that can be edited gets a second try before the
    // failure is reported, first through the repository and, if that reports nothing, as a message
    // of the viewer.
    if (item_ && fetched_) {
        bool released = item_->ReleaseFile(false);
        if (!released && item_->CanEdit())
            released = item_->ReleaseFile(false);
        if (!released) {
            const std::string text =
                documentText(kMsgReleaseFailed, "The repository did not take back the file ") + Path() + "\n";
            if (!ReportRepositoryError(text, 211))
                showDocumentMessage(text);
        }
    }
    fetched_ = false;
}

bool CDBFileObject::ReportRepositoryError(const std::string& text, int line)
{
    return CommentFile().ReportRepositoryError(text, item_, line);
}

CDBFileObject* CDBFileObject::FindByCommentName(const std::string& path)
{
    // Items without a comment file come here with an empty path. Without this test two such items
    // could be taken for the same file.
    if (path.empty())
        return nullptr;
    // The registry also holds file objects of other kinds, so each is cast and the ones that are
    // not repository files are passed over.
    for (CViewFileObject* file : Registry())
        if (auto* db = dynamic_cast<CDBFileObject*>(file); db && sameText(db->CommentFile().GetFileName(), path))
            return db;
    return nullptr;
}

bool CDBFileObject::AttachComment(const std::string& commentPath)
{
    if (!InitFromCommentFile(commentPath))
        return false;
    // The pages now come from the comment file alone. With fetched_ false the destructor does not
    // give back a file that was never handed out.
    fetched_ = false;
    return true;
}

bool CDBFileObject::LoadFile(const std::string& path, const std::string& property, CViewDoc* document)
{
    const QZIMG_HANDLE server = documentApp().EngineServer();
    const char* argument = property.empty() ? nullptr : property.c_str();
    // Without an engine server the handle stays 0, which makes the count below 0 as well. One test
    // then covers a missing server, a file the engine refuses and a file without pages.
    const auto engineFile =
        server ? std::uint32_t(qzImgDo(server, qzimg::QZIMG_DO_INIT_FILE, reinterpret_cast<std::intptr_t>(argument),
                                       const_cast<char*>(path.c_str())))
               : 0u;
    const auto count =
        engineFile ? std::uint16_t(qzImgGet(engineFile, qzimg::QZDSP_GET_FILE_NUM_PAGES, 0, nullptr)) : 0u;
    if (count == 0) {
        // Without pages the file cannot stay in the document: its pages
        // would name pages the engine does not have.
        if (engineFile)
            qzImgDo(engineFile, qzimg::QZIMG_DO_DEINIT_FILE, 0, nullptr);
        showEngineError();
        DetachDocument(document);
        return false;
    }
    // From here Path() names the fetched copy. loadFetched compares Path() with the copy's path to
    // tell whether it must remove the copy itself, so a failure before this line leaves the copy
    // to the caller.
    SetEngineFile(engineFile, path, argument);
    fetched_ = true;
    if (!AttachDocument(document)) {
        showEngineError();
        DetachDocument(document);
        return false;
    }
    // The page list came from the comment file and may disagree with the real file. If the comment
    // file lists 5 pages and the engine counts 7, the list is fitted to 7 and written back. The
    // storage is opened for this only when it was closed, and closed again unless it is to stay
    // open.
    if (count != PageList().size()) {
        CCommentFile& comment = CommentFile();
        const bool opened = !comment.GetStorage() && comment.OpenCommentStorage(true);
        FitPages(count);
        SetChanged(true);
        comment.SetChanged(true);
        SaveAnnotations();
        if (opened && comment.GetStorage() && !KeepStorageOpen())
            comment.CloseCommentStorage(true);
    }
    return true;
}

// Takes the file's pages out of the document but leaves the file's own page list as it is.
// loadFailed_ is set even when document is null.
void CDBFileObject::DetachDocument(CViewDoc* document)
{
    if (document)
        for (const auto& page : PageList())
            document->RemovePage(page.get());
    loadFailed_ = true;
}

// ---- the document ----

const std::string& CDBDocument::FetchFolder()
{
    // One folder of the process's own; it goes at exit once it is empty.
    struct Folder {
        std::string path;
        Folder()
        {
            std::string pattern = plat::tempFolder() + "qanfetch-XXXXXX";
            // mkdtemp replaces the X characters in place, so pattern holds the real folder name
            // only after the call succeeds. On failure path stays empty, and CopyIntoFetchFolder
            // then refuses every file.
            if (mkdtemp(pattern.data()))
                path = pattern + "/";
        }
        // std::filesystem::remove does not delete a folder that still has files in it; that error
        // ends up in ec and is ignored, since the process is exiting.
        ~Folder()
        {
            std::error_code ec;
            if (!path.empty())
                std::filesystem::remove(path, ec);
        }
    };
    // Built on the first call and shared by every repository document until the process ends.
    static const Folder folder;
    return folder.path;
}

// On success returns the path of a new copy; on failure returns an empty string and puts the
// reason in error. The source is only read, never moved, as it still has to be given back to the
// repository.
std::string CDBDocument::CopyIntoFetchFolder(const std::string& source, std::string& error)
{
    namespace fs = std::filesystem;
    const std::string name = bareName(source);
    std::error_code ec;
    if (name.empty() || FetchFolder().empty()) {
        error = "The repository gave no usable file name: " + source;
        return {};
    }
    // fs::status follows links, so a link to a regular file is accepted, while folders, pipes and
    // devices are refused. A file of exactly 2147483648 bytes still passes.
    const fs::file_status status = fs::status(source, ec);
    const std::uintmax_t size = ec ? 0 : fs::file_size(source, ec);
    if (ec || !fs::is_regular_file(status) || size > kMaxFetchBytes) {
        error = "The repository's file cannot be read: " + source;
        return {};
    }
    std::string target = FetchFolder() + name;
    // Two documents may hold files of the same name: the first becomes "a.pdf", the next
    // "2-a.pdf", then "3-a.pdf", up to "999-a.pdf". If all are taken, the copy below fails,
    // because copy_options::none does not overwrite.
    for (int n = 2; fs::exists(target, ec) && n < 1000; ++n)
        target = FetchFolder() + std::to_string(n) + "-" + name;
    if (!fs::copy_file(source, target, fs::copy_options::none, ec)) {
        error = "The repository's file could not be copied: " + source;
        return {};
    }
    return target;
}

CDBDocument::CDBDocument() = default;

CDBDocument::~CDBDocument()
{
    // Closing happens here, while the members of this class still exist; in the base destructor
    // engineOrder_ would already be gone.
    if (!IsClosed())
        OnCloseDocument();
}

// Walks the folders depth first with a stack of its own instead of recursion. A folder's documents
// are added at the folder's place in the list: for a, folder(b, c), d the order is a, b, c, d.
// Only a top list that is empty or unreadable, or an unreadable folder list, gives false.
bool CDBDocument::LoadObjectList(RepoList& list)
{
    struct Level {
        std::vector<RepoNode> nodes;
        std::size_t next = 0;
    };
    std::vector<Level> stack(1);
    if (!list.GetListOfObjects(stack.back().nodes) || stack.back().nodes.empty())
        return false;
    while (!stack.empty()) {
        Level& level = stack.back();
        // The node limit holds for each list, not for the whole walk; nodes past the first 10000
        // of a list are skipped.
        if (level.next >= level.nodes.size() || level.next >= kMaxNodes) {
            stack.pop_back();
            continue;
        }
        RepoNode node = std::move(level.nodes[level.next++]);
        if (node.item) {
            RepoItem* item = node.item.get();
            // Both values are read before the call because the item is moved in the same argument
            // list, and the order in which arguments are evaluated is not fixed. The result of
            // AddDBFile is not used, so one document that cannot be added does not stop the
            // others.
            const int canAdd = item->CanAddCommentFile();
            const int canLaunch = item->CanLaunch();
            AddDBFile(std::move(node.item), canAdd, canLaunch);
            continue;
        }
        // The top list is level 1, so with kMaxDepth of 64 folders are followed 63 levels down.
        // Deeper ones are skipped and the walk goes on.
        if (!node.folder || stack.size() >= kMaxDepth || !node.folder->HasChildren())
            continue;
        const std::unique_ptr<RepoList> children = node.folder->GetChildren();
        if (!children)
            continue;
        Level child;
        if (!children->GetListOfObjects(child.nodes))
            return false;   // what was added stays
        // push_back may move the stack's elements, so level must not be used after this line.
        if (!child.nodes.empty())
            stack.push_back(std::move(child));
    }
    return true;
}

bool CDBDocument::AddDBFile(std::unique_ptr<RepoItem> item, int canAddComment, int canLaunch)
{
    if (!item)
        return false;
    bool readOnly = false;
    std::string comment = item->GetCommentFile(false);
    if (comment.empty()) {
        // The second request, for reading only, is made when the first gives nothing. A path that
        // comes only from it marks the comment file as read-only further down.
        comment = item->GetCommentFile(true);
        readOnly = !comment.empty();
    }
    // A comment file already in use means the document is already known, so its file object is
    // shared with one more use. The new item is not needed and goes at the end of this call.
    if (CDBFileObject* shared = CDBFileObject::FindByCommentName(comment)) {
        shared->AddUse();
        shared->CommentFile().SetHeldInRepository(true);
        const bool added = AddFileObject(shared);
        if (added)
            noteEngineFile(shared);
        return added;
    }

    RepoItem* raw = item.get();
    auto* file = new CDBFileObject(std::move(item), canAddComment, canLaunch);
    auto giveUp = [&] {
        raw->ReleaseCommentFile(false);
        file->CommentFile().SetHeldInRepository(false);
        file->DropUse();
        return false;
    };
    try {
        if (comment.empty()) {
            // The repository keeps no comment file for it: fetch it now.
            if (!addWithoutComment(file))
                return giveUp();
        } else {
            file->CommentFile().SetReadOnlyRequested(readOnly);
            file->SetReadOnlyComment(readOnly);
            if (!file->AttachComment(comment)) {
                file->ReportRepositoryError(withTitle("The comment file cannot be read ", raw, ".\n"), 1076);
                return giveUp();
            }
            file->CommentFile().SetHeldInRepository(true);
        }
    } catch (...) {
        giveUp();
        showDocumentMessage(withTitle("The repository document could not be added ", raw, "."));
        return false;
    }
    // The pages are known by now, so the storage does not stay open; code that needs it later
    // opens it again.
    if (file->CommentFile().GetStorage())
        file->CommentFile().CloseCommentStorage(true);
    return AddFileObject(file) && (noteEngineFile(file), true);
}

bool CDBDocument::addWithoutComment(CDBFileObject* file)
{
    std::string fetched;
    if (!fetch(file, true, fetched))
        return false;
    // Handed out by the repository: given back, and the copy removed, on release.
    file->SetTemporary(true);
    // Set before Init, so that if Init fails and the file object goes, its destructor still gives
    // the file back to the repository.
    file->SetFetched(true);
    const std::string property = file->Item()->GetProperty(documentText(kStrEngineProperty, "EngineArgument"));
    const std::string comment = CViewFileObject::MakeCommentName(fetched);
    if (!file->Init(fetched, comment, property.empty() ? nullptr : property.c_str()))
        return false;
    // A comment file for what the user adds, handed to the repository on release.
    std::error_code ec;
    if (!std::filesystem::exists(comment, ec) && file->CommentFile().OpenCommentStorage(true))
        file->CommentFile().CloseCommentStorage(true);
    // The first file that is fetched names the document; pathSet_ keeps later ones from changing
    // the title.
    if (!pathSet_) {
        SetTitle(file->GetTitle());
        pathSet_ = true;
    }
    return true;
}

bool CDBDocument::fetch(CDBFileObject* file, bool firstForm, std::string& path)
{
    // The file is asked for in one form (twice, as a busy repository may
    // need), then in the other, which only allows reading its comment file.
    RepoItem* item = file->Item();
    std::string name = item->GetFileName(firstForm);
    if (name.empty())
        name = item->GetFileName(firstForm);
    bool readOnly = false;
    if (name.empty()) {
        name = item->GetFileName(!firstForm);
        readOnly = true;
    }
    if (name.empty()) {
        const std::string text = withTitle(documentText(kMsgNoFileToShow, "The repository gave no file "), item,
                                           " Cannot Display File");
        if (!file->ReportRepositoryError(text, 1941))
            showDocumentMessage(text);
        return false;
    }
    std::string error;
    path = CopyIntoFetchFolder(name, error);
    if (path.empty()) {
        // The repository handed its file over: it is given back even so.
        item->ReleaseFile(false);
        showDocumentMessage(withTitle(error + " ", item, ""));
        return false;
    }
    file->SetReadOnlyComment(readOnly || file->CommentFile().IsReadOnly());
    return true;
}

bool CDBDocument::loadFetched(CDBFileObject* file, const std::string& path)
{
    file->SetTemporary(true);
    const std::string property = file->Item()->GetProperty(documentText(kStrEngineProperty, "EngineArgument"));
    if (!file->LoadFile(path, property, this)) {
        if (file->Path() != path)
            std::filesystem::remove(path);
        // LoadFile may have failed before it set this flag, and without it the destructor would
        // keep the repository's file. The message has to come before DropUse, as the item goes
        // with the file object.
        file->SetFetched(true);   // the repository handed it out: it is given back on release
        showDocumentMessage(withTitle("The fetched file cannot be shown ", file->Item(), ": its pages leave the document."));
        TakeFileObject(file);
        file->DropUse();
        return false;
    }
    noteEngineFile(file);
    if (!pathSet_) {
        SetTitle(file->GetTitle());
        pathSet_ = true;
    }
    return true;
}

void CDBDocument::titleComment(CDBFileObject* file)
{
    // The comment file is titled as the repository titles the document. The
    // title goes in once the storage is open, as opening reads the summary.
    std::string title = file->Item()->GetProperty("Title");
    if (title.empty())
        return;
    if (title.size() > kMaxSummaryTitle)
        title.resize(kMaxSummaryTitle);
    CCommentFile& comment = file->CommentFile();
    // Remembers whether the storage was closed on entry, so that a storage somebody else opened is
    // left open.
    const bool opened = !comment.GetStorage();
    if (opened && !comment.OpenCommentStorage(documentApp().createCommentFile))
        return;
    std::string& stored = comment.Summary().text(SummaryInfo::title);
    // The comment file is marked as changed only when the title differs, so showing a document
    // again does not cause a needless write.
    if (stored != title) {
        stored = title;
        comment.SetChanged(true);
    }
    if (opened)
        comment.CloseCommentStorage(true);
}

// May be called any number of times: a file joins the document and engineOrder_ once each, and
// does nothing while it has no engine file. The place in engineOrder_ decides the file's engine
// page numbers, so entries must stay in the order of joining.
void CDBDocument::noteEngineFile(CDBFileObject* file)
{
    const auto& documents = file->Documents();
    if (file->EngineFile() && std::find(documents.begin(), documents.end(), this) == documents.end())
        file->AttachDocument(this);
    if (file->EngineFile() && std::find(engineOrder_.begin(), engineOrder_.end(), file) == engineOrder_.end())
        engineOrder_.push_back(file);
}

void CDBDocument::ShowDocPage(std::uint16_t page)
{
    CPageObj* shown = page ? GetPage(page) : nullptr;
    if (!shown)
        return;
    auto* file = dynamic_cast<CDBFileObject*>(shown->FileObject());
    if (file && !file->EngineFile()) {
        std::string path;
        if (!fetch(file, false, path) || !loadFetched(file, path))
            return;   // the message was shown; the document stays as it was
        // Loading may have fitted the file's page list to its real page count, so the page asked
        // for can be gone. It is looked up again before it is shown.
        titleComment(file);
        if (!GetPage(page))
            return;
    } else if (file) {
        noteEngineFile(file);
    }
    CViewDoc::ShowDocPage(page);
}

std::uint16_t CDBDocument::GetEnginePageNumber(std::uint16_t page) const
{
    const CPageObj* shown = page ? GetPage(page) : nullptr;
    if (!shown)
        return 0;
    // Engine pages count through the files in the order they were loaded, which can differ from
    // their order in the document. If a file of 3 pages was loaded first, page 2 of the next one
    // is engine page 3 + 2 = 5. A file not yet in engineOrder_ gives 0.
    std::size_t before = 0;
    for (const CViewFileObject* file : engineOrder_) {
        if (file == shown->FileObject()) {
            const std::size_t number = before + shown->PageNumber();
            return number <= kMaxPages ? std::uint16_t(number) : 0;
        }
        before += file->Pages().size();
    }
    return 0;
}

bool CDBDocument::OnPrintStart()
{
    // The files are collected first because loadFetched takes a file that fails out of the
    // document, which must not happen while its list is being walked.
    std::vector<CDBFileObject*> waiting;
    for (CViewFileObject* file : Files())
        if (auto* db = dynamic_cast<CDBFileObject*>(file); db && !db->EngineFile())
            waiting.push_back(db);
    bool all = true;
    for (CDBFileObject* file : waiting) {
        std::string path;
        if (!fetch(file, true, path)) {
            const std::string text = documentText(kMsgNotFetched, "Not every file could be fetched for printing.");
            showDocumentMessage(text);
            return false;
        }
        // loadFetched stands on the left of && so that it still runs after an earlier failure. A
        // file that cannot be fetched stops the loop, one that cannot be loaded does not.
        all = loadFetched(file, path) && all;
    }
    return all;
}

} // namespace viewer
