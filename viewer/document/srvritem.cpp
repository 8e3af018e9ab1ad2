// viewer/document/srvritem.cpp — the embedded viewer document's item.
#include "viewer/document/srvritem.h"

#include "viewer/document/storagetree.h"
#include "viewer/document/viewdoc.h"

#include "platform/comref.h"

#include <array>

namespace viewer {

bool CViewerSrvrItem::OnGetExtent(plat::DWORD aspect, ItemSize& size) const
{
    if (aspect != kAspectContent)
        return false;
    size = extent;
    return true;
}

bool CViewerSrvrItem::OnDraw(plat::gdi::Dc& dc, ItemSize& size)
{
    if (!document_)
        return false;
    DrawSize draw = document_->GetDrawSize();
    // Active in place, the container's rectangle replaces the document's own size: left 10, right
    // 210 gives a width of 200. The size used is reported back through size.
    if (inPlacePosition)
        draw = {inPlacePosition->right - inPlacePosition->left, inPlacePosition->bottom - inPlacePosition->top};
    size = {draw.cx, draw.cy};
    if (const std::shared_ptr<CDocView> view = document_->GetPageView())
        view->DrawPage(dc, draw.cx, draw.cy);
    return true;
}

plat::gdi::Metafile* CViewerSrvrItem::Picture()
{
    if (!document_)
        return nullptr;
    plat::gdi::Dc* recorder = plat::gdi::Dc::createMetafile();
    if (!recorder)
        return nullptr;
    ItemSize size;
    // The result is not checked, as OnDraw fails only without a document and that was ruled out
    // above. With no view the metafile is simply empty.
    OnDraw(*recorder, size);
    return plat::gdi::closeMetafile(recorder);
}

std::vector<std::uint8_t> CViewerSrvrItem::Serialize() const
{
    std::vector<std::uint8_t> out;
    // Lowest byte first, whatever the machine: the default 3000 is 0xBB8 and is stored as B8 0B 00
    // 00.
    for (std::int32_t v : {extent.cx, extent.cy})
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
    return out;
}

bool CViewerSrvrItem::Deserialize(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < 8)
        return false;
    // Each byte is widened to 32 unsigned bits before the shift, so a top byte of 0x80 or more
    // does not overflow an int.
    auto at = [&](std::size_t o) {
        return std::int32_t(std::uint32_t(data[o]) | std::uint32_t(data[o + 1]) << 8 |
                            std::uint32_t(data[o + 2]) << 16 | std::uint32_t(data[o + 3]) << 24);
    };
    extent = {at(0), at(4)};
    return true;
}

bool CViewerSrvrItem::SaveEmbedding(IStorage* root)
{
    if (!document_ || !root)
        return false;
    plat::ComRef<plat::IStream> stream;
    const std::u16string name = storageName(kServerItemStream);
    if (FAILED(root->CreateStream(name.c_str(), plat::STGM_CREATE | plat::STGM_SHARE_EXCLUSIVE | plat::STGM_WRITE, 0,
                                  0, &stream.p)))
        return false;
    const std::vector<std::uint8_t> bytes = Serialize();
    plat::ULONG done = 0;
    if (FAILED(stream->Write(bytes.data(), plat::ULONG(bytes.size()), &done)) || done != bytes.size())
        return false;
    // The stream was opened for exclusive use; it is closed here, before the document writes its
    // own elements into the same storage.
    stream.release()->Release();
    return document_->OnSaveEmbedding(root);
}

bool CViewerSrvrItem::LoadEmbedding(IStorage* root)
{
    if (!document_ || !root)
        return false;
    plat::ComRef<plat::IStream> stream;
    const std::u16string name = storageName(kServerItemStream);
    if (FAILED(root->OpenStream(name.c_str(), nullptr, plat::STGM_SHARE_EXCLUSIVE | plat::STGM_READ, 0, &stream.p)))
        return false;
    std::array<std::uint8_t, 8> bytes{};
    plat::ULONG done = 0;
    // The number of bytes really read is passed on, so a stream shorter than 8 bytes is refused
    // and the extent keeps its value.
    if (FAILED(stream->Read(bytes.data(), plat::ULONG(bytes.size()), &done)) || !Deserialize(bytes.data(), done))
        return false;
    stream.release()->Release();
    return document_->OnOpenEmbedding(root);
}

} // namespace viewer
