// viewer/dialogs/documentfile.h — what the viewer's dialogs read of a file of
// the active document: its path, its title, its engine's file-type code and
// its comment file. ViewFileRef is the form over the document's file objects.
#pragma once

#include "viewer/document/commentfile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace viewer {

class CViewFileObject;

class DocumentFile {
public:
    virtual ~DocumentFile() = default;
    virtual std::string FilePath() = 0;
    virtual std::string Title() = 0;
    // The engine's file-type code (0 when the engine gives none).
    virtual std::int32_t FileType() = 0;
    virtual std::uint32_t PageCount() = 0;
    virtual CCommentFile& Comment() = 0;
    // The file object behind it, when there is one.
    virtual CViewFileObject* FileObject() { return nullptr; }
};

class ViewFileRef final : public DocumentFile {
public:
    explicit ViewFileRef(CViewFileObject& file) noexcept : file_(file) {}
    std::string FilePath() override;
    std::string Title() override;
    std::int32_t FileType() override;
    std::uint32_t PageCount() override;
    CCommentFile& Comment() override;
    CViewFileObject* FileObject() override { return &file_; }

private:
    CViewFileObject& file_;
};

// The references of a document's file objects, in document order.
std::vector<ViewFileRef> viewFileRefs(const std::vector<CViewFileObject*>& files);
// Pointers into refs, as the dialogs take them.
std::vector<DocumentFile*> documentFiles(std::vector<ViewFileRef>& refs);

} // namespace viewer
