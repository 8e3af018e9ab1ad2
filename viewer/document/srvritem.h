// viewer/document/srvritem.h — the viewer document as a container embeds
// it: its extent, the picture the container keeps of it (the current page
// of the document's first view, as a metafile) and the embedding's save and
// load.
//
// The embedding's storage holds the stream "Contents" with the extent
// (width, height: 32 bits each, little-endian, HIMETRIC), followed by the
// document's own storage elements ("FILEINFO", "File 0" …).
#pragma once

#include "viewer/document/itemobject.h"

#include "platform/metafile.h"
#include "platform/storage.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace viewer {

class CViewDoc;

inline constexpr std::int32_t kServerItemExtent = 3000;
inline constexpr char kServerItemStream[] = "Contents";

class CViewerSrvrItem {
public:
    explicit CViewerSrvrItem(CViewDoc* document) : document_(document) {}

    CViewDoc* GetDocument() const noexcept { return document_; }
    // The extent for the content aspect; false for another aspect.
    bool OnGetExtent(plat::DWORD aspect, ItemSize& size) const;
    // The current page of the document's first view at the document's
    // drawing size; false without a document. A document without a view
    // draws nothing and answers true.
    bool OnDraw(plat::gdi::Dc& dc, ItemSize& size);
    // What OnDraw draws, recorded as a metafile (the caller deletes it);
    // null without a document.
    plat::gdi::Metafile* Picture();

    // The 8 bytes of the extent.
    std::vector<std::uint8_t> Serialize() const;
    // Takes the extent from 8 bytes; false (unchanged) for fewer.
    bool Deserialize(const std::uint8_t* data, std::size_t size);

    // The extent and the document into the embedding's storage, and back.
    bool SaveEmbedding(IStorage* root);
    bool LoadEmbedding(IStorage* root);

    ItemSize extent{kServerItemExtent, kServerItemExtent};
    // While the document is active in place: the item's rectangle in the
    // container, whose size OnDraw then draws at.
    std::optional<plat::gdi::RECT> inPlacePosition;

private:
    CViewDoc* document_;
};

} // namespace viewer
