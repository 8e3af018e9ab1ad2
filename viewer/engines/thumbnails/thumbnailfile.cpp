// viewer/engines/thumbnails/thumbnailfile.cpp — the thumbnail file written:
// summary first, then one committed storage per page, the root last.

#include "viewer/engines/thumbnails/thumbnailfile.h"
#include "viewer/engines/thumbnails/summaryinfo.h"

#include "platform/comref.h"
#include "platform/gdisurface.h"
#include "platform/metafile.h"
#include "platform/storage.h"

#include <sys/stat.h>

#include <memory>
#include <string>

namespace thumbs {
namespace {

namespace gdi = plat::gdi;

// Wraps page pictures in clipboard-style records and stores them in a compound file through nested
// transactions. writeThumbnailFile first updates the summary in a separate open and commit, then
// opens the root and walks the pages. For each page it asks the caller's function for metafile
// bytes, which bitmapMetafile can produce from a bitmap, and writes the record made by
// thumbnailRecord. A page's commit only hands its changes to the root; the root's commit puts them
// in the file.
constexpr std::uint32_t kPictureFormat = 3;
constexpr DWORD kStorageMode = plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE | plat::STGM_TRANSACTED;
constexpr DWORD kStreamMode = plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE;

// Writes the low bytes of v, lowest first; bytes may be at most 4. A height of 124 in 2 bytes
// becomes 7C 00.
void put(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Widens char by char without decoding, which is right for the plain ASCII names built here.
std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Opens the element, or makes it when it is not there.
HRESULT openOrCreateStorage(IStorage* parent, const std::u16string& name, IStorage** out)
{
    HRESULT hr = parent->OpenStorage(name.c_str(), nullptr, kStorageMode, nullptr, 0, out);
    return FAILED(hr) ? parent->CreateStorage(name.c_str(), kStorageMode, 0, 0, out) : hr;
}
HRESULT openOrCreateStream(IStorage* parent, const std::u16string& name, plat::IStream** out)
{
    HRESULT hr = parent->OpenStream(name.c_str(), nullptr, kStreamMode, 0, out);
    return FAILED(hr) ? parent->CreateStream(name.c_str(), kStreamMode, 0, 0, out) : hr;
}

} // namespace

std::vector<std::uint8_t> bitmapMetafile(gdi::Bitmap* bitmap, std::int32_t cx, std::int32_t cy)
{
    std::unique_ptr<gdi::Dc> memory(gdi::Dc::createMemory(gdi::DeviceKind::trueColour));
    gdi::Dc* recorder = gdi::Dc::createMetafile();
    bool ok = memory && recorder;
    if (ok) {
        memory->select(bitmap);
        ok = recorder->stretchBlt(0, 0, cx, cy, *memory, 0, 0, cx, cy, gdi::SRCCOPY);
        // Detaches the bitmap before the memory context goes away; it still belongs to the caller.
        memory->select(nullptr);
    }
    // Closing ends the recorder, so it happens even after a failed copy; the metafile is then
    // deleted without its bytes being taken.
    gdi::Metafile* metafile = recorder ? gdi::closeMetafile(recorder) : nullptr;
    std::vector<std::uint8_t> bytes;
    if (ok && metafile)
        bytes = gdi::metafileBytes(metafile);
    if (metafile)
        gdi::deleteMetaFile(metafile);
    return bytes;
}

std::vector<std::uint8_t> thumbnailRecord(const std::vector<std::uint8_t>& metafile, std::int32_t mapMode,
                                          std::int32_t width, std::int32_t height)
{
    std::vector<std::uint8_t> out;
    put(out, kPictureFormat, 4);
    put(out, static_cast<std::uint32_t>(metafile.size() + 8), 4);
    put(out, static_cast<std::uint32_t>(mapMode), 2);
    put(out, static_cast<std::uint32_t>(width), 2);
    put(out, static_cast<std::uint32_t>(height), 2);
    put(out, 0, 2);
    out.insert(out.end(), metafile.begin(), metafile.end());
    return out;
}

Built writeThumbnailFile(const char* target, std::uint32_t count, const PagePicture& picture)
{
    // The summary keeps what it held, with page 1's picture.
    std::vector<std::uint8_t> first = picture(1);
    if (first.empty())
        return Built::noPicture;
    SummaryInfo summary;
    struct stat st{};
    bool found = false;
    // With no file or no summary stream, summary keeps its empty defaults.
    if (::stat(target, &st) == 0)
        readSummaryFile(target, summary, found);
    summary.mapMode = kMapMode;
    summary.xExtent = kWidth;
    summary.yExtent = kHeight;
    summary.metafile = std::move(first);
    // Has its own commit and must come before the root is opened for exclusive use. A later Revert
    // of the root does not take the summary back.
    writeSummaryFile(target, summary);

    plat::ComRef<IStorage> root;
    HRESULT hr = plat::openDocfile(target, kStorageMode, &root.p);
    // The create flag lets a file that is there but cannot be opened as a compound file be
    // replaced.
    if (FAILED(hr))
        hr = plat::createDocfile(target, kStorageMode | plat::STGM_CREATE, &root.p);
    if (FAILED(hr))
        return Built::noRoot;
    for (std::uint32_t n = 1; n <= count; ++n) {
        plat::ComRef<IStorage> pageStorage;
        if (FAILED(openOrCreateStorage(root.p, wide("Page" + std::to_string(n)), &pageStorage.p))) {
            root->Revert();
            return Built::noPageStorage;
        }
        plat::ComRef<plat::IStream> stream;
        if (FAILED(openOrCreateStream(pageStorage.p, u"ThumbNail", &stream.p))) {
            pageStorage->Revert();
            root->Revert();
            return Built::noStream;
        }
        const std::vector<std::uint8_t> bytes = picture(n);
        // Unlike the storage errors, this commits: if page 3 of 5 fails, pages 1 and 2 stay in the
        // file, and so does page 3's storage.
        if (bytes.empty()) {
            stream.release()->Release();
            pageStorage->Commit(plat::STGC_ONLYIFCURRENT);
            root->Commit(plat::STGC_ONLYIFCURRENT);
            return Built::noPicture;
        }
        const std::vector<std::uint8_t> record = thumbnailRecord(bytes);
        ULONG done = 0;
        hr = stream->Write(record.data(), static_cast<ULONG>(record.size()), &done);
        // The stream is let go before its storage commits or reverts.
        stream.release()->Release();
        if (SUCCEEDED(hr))
            hr = pageStorage->Commit(plat::STGC_ONLYIFCURRENT);
        if (FAILED(hr) || done != record.size()) {
            pageStorage->Revert();
            // The page's own commit may already have succeeded when the write was short; reverting
            // the root discards it along with the earlier pages.
            root->Revert();
            return Built::notWritten;
        }
    }
    return FAILED(root->Commit(plat::STGC_ONLYIFCURRENT)) ? Built::notWritten : Built::done;
}

} // namespace thumbs
