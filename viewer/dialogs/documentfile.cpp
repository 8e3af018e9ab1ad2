// viewer/dialogs/documentfile.cpp — the dialogs' view of the file objects.
#include "viewer/dialogs/documentfile.h"

#include "viewer/document/viewfileobject.h"

namespace viewer {

// Forwards the dialogs' questions to the document's file objects and builds the lists of
// references and pointers the dialogs take.
std::string ViewFileRef::FilePath() { return file_.Path(); }
std::string ViewFileRef::Title() { return file_.GetTitle(); }
std::int32_t ViewFileRef::FileType() { return file_.GetFileType(); }
std::uint32_t ViewFileRef::PageCount() { return file_.GetPageCount(); }
CCommentFile& ViewFileRef::Comment() { return file_.CommentFile(); }

std::vector<ViewFileRef> viewFileRefs(const std::vector<CViewFileObject*>& files)
{
    std::vector<ViewFileRef> refs;
    refs.reserve(files.size());
    // Null entries are dropped, so positions here can differ from those in files.
    for (CViewFileObject* f : files)
        if (f)
            refs.emplace_back(*f);
    return refs;
}

// The pointers hold only while refs lives and is not resized or reordered.
std::vector<DocumentFile*> documentFiles(std::vector<ViewFileRef>& refs)
{
    std::vector<DocumentFile*> out;
    out.reserve(refs.size());
    for (ViewFileRef& r : refs)
        out.push_back(&r);
    return out;
}

} // namespace viewer
