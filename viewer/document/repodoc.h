// viewer/document/repodoc.h — documents whose files live in an outside
// repository. The repository's objects are reached through the small
// interfaces below (the automation client implements them). A repository
// document lists every page of its files from their comment files at once;
// a file is fetched from the repository only when one of its pages is shown,
// or all at once before printing. Fetched files are copied into the viewer's
// own fetch folder under a bare name, so nothing the repository names can
// make the viewer write outside that folder.
#pragma once

#include "viewer/document/commentfile.h"
#include "viewer/document/viewdoc.h"
#include "viewer/document/viewfileobject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace viewer {

// One repository document.
class RepoItem : public CommentRepositoryItem {
public:
    virtual std::string GetProperty(const std::string& name) = 0;
    virtual int CanLaunch() = 0;
    virtual bool CanEdit() = 0;
    // The path of its comment file; empty when it has none or cannot give it.
    virtual std::string GetCommentFile(bool readOnly) = 0;
    // Fetches the document's file; empty when it cannot be had.
    virtual std::string GetFileName(bool readOnly) = 0;
    virtual bool ReleaseFile(bool changesWritten) = 0;
    std::string Title() override { return GetProperty("Title"); }
};

class RepoList;

// A folder of the repository.
class RepoFolder {
public:
    virtual ~RepoFolder() = default;
    virtual bool HasChildren() = 0;
    virtual std::unique_ptr<RepoList> GetChildren() = 0;
};

// One object of a list: a document or a folder.
struct RepoNode {
    std::unique_ptr<RepoItem> item;
    std::unique_ptr<RepoFolder> folder;
};

// A list of repository objects (a query result, the children of a folder).
class RepoList {
public:
    virtual ~RepoList() = default;
    virtual bool GetListOfObjects(std::vector<RepoNode>& nodes) = 0;
};

// The file of one repository document: attached to its comment file (pages
// known, nothing fetched) until LoadFile opens the fetched copy.
class CDBFileObject : public CViewFileObject {
public:
    CDBFileObject(std::unique_ptr<RepoItem> item, int canAddComment, int canLaunch);
    // Gives the fetched file back to the repository; the fetched copy goes.
    ~CDBFileObject() override;

    // Pages from the comment file at path; nothing is fetched.
    bool AttachComment(const std::string& commentPath);
    // Opens the fetched copy at path in the engine and joins document. On
    // failure the file's pages leave document and LoadFailed is set.
    bool LoadFile(const std::string& path, const std::string& property, CViewDoc* document);
    void DetachDocument(CViewDoc* document);

    // The first file object whose comment file is path, ignoring letter case.
    static CDBFileObject* FindByCommentName(const std::string& path);

    RepoItem* Item() const noexcept { return item_; }
    bool Fetched() const noexcept { return fetched_; }
    void SetFetched(bool fetched) noexcept { fetched_ = fetched; }
    bool LoadFailed() const noexcept { return loadFailed_; }
    int CanAddComment() const noexcept { return canAddComment_; }
    int CanLaunchFile() const noexcept { return canLaunch_; }
    // A repository error of the item shown; false when it reports none.
    bool ReportRepositoryError(const std::string& text, int line);

private:
    RepoItem* item_;
    int canAddComment_;
    int canLaunch_;
    bool fetched_ = false;
    bool loadFailed_ = false;
};

// A viewer document of repository documents.
class CDBDocument : public CViewDoc {
public:
    CDBDocument();
    ~CDBDocument() override;

    // Adds every document of list and of the folders in it; false when the
    // list (or a folder's) could not be read or held nothing.
    bool LoadObjectList(RepoList& list);
    bool AddDBFile(std::unique_ptr<RepoItem> item, int canAddComment, int canLaunch);
    // Fetches the page's file when it is not yet, then shows the page.
    void ShowDocPage(std::uint16_t page) override;
    // 0 while the page's file is not fetched.
    std::uint16_t GetEnginePageNumber(std::uint16_t page) const override;
    // Fetches every file not yet fetched; false when one could not be had.
    bool OnPrintStart();

    // Where fetched files are copied (ends with '/').
    static const std::string& FetchFolder();
    // The copy of the repository's file at source in the fetch folder, under
    // its bare name; empty (and why in error) when it cannot be made.
    static std::string CopyIntoFetchFolder(const std::string& source, std::string& error);

private:
    bool fetch(CDBFileObject* file, bool firstForm, std::string& path);
    bool loadFetched(CDBFileObject* file, const std::string& path);
    void titleComment(CDBFileObject* file);
    void noteEngineFile(CDBFileObject* file);
    bool addWithoutComment(CDBFileObject* file);

    // The files in the order their engine files joined the engine document.
    std::vector<const CViewFileObject*> engineOrder_;
    bool pathSet_ = false;
};

} // namespace viewer
