// viewer/engines/modca/thumbnails.cpp — the thumbnail file of an engine file:
// a compound file with a metafile picture of every page ("Page<n>" /
// "ThumbNail") and the picture of page 1 in its summary.

#include "viewer/engines/modca/engine.h"
#include "viewer/engines/modca/summaryinfo.h"

#include "platform/comref.h"
#include "platform/gdisurface.h"
#include "platform/metafile.h"
#include "platform/storage.h"

#include <sys/stat.h>

#include <memory>
#include <string>

#define ORVBR_EXPORT extern "C" __attribute__((visibility("default")))

namespace orvbr {
namespace {

namespace gdi = plat::gdi;

constexpr std::int32_t kThumbMapMode = 1, kThumbWidth = 96, kThumbHeight = 124;
constexpr std::uint32_t kPictureFormat = 3;
constexpr std::uint32_t kMostPages = 65535;
constexpr DWORD kStorageMode = plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE | plat::STGM_TRANSACTED;
constexpr DWORD kStreamMode = plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE;

void put(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The "ThumbNail" record of a picture.
std::vector<std::uint8_t> thumbnailRecord(const std::vector<std::uint8_t>& metafile)
{
    std::vector<std::uint8_t> out;
    put(out, kPictureFormat, 4);
    put(out, static_cast<std::uint32_t>(metafile.size() + 8), 4);
    put(out, kThumbMapMode, 2);
    put(out, kThumbWidth, 2);
    put(out, kThumbHeight, 2);
    put(out, 0, 2);
    out.insert(out.end(), metafile.begin(), metafile.end());
    return out;
}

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

// Page n of the build's document, pictured; empty with the error recorded.
std::vector<std::uint8_t> pagePicture(Engine* engine, SimHandle document, std::uint16_t n)
{
    PageObject page;
    page.engine = engine;
    if (!page.load(document, n))
        return {};
    return page.renderToMetafile(kThumbWidth, kThumbHeight);
}

} // namespace

std::vector<std::uint8_t> PageObject::renderToMetafile(std::int32_t boxWidth, std::int32_t boxHeight)
{
    // The page fitted into the box with its proportions.
    std::int32_t w = boxWidth, h = boxHeight;
    if (height > width && static_cast<double>(boxHeight) / boxWidth <= static_cast<double>(height) / width)
        w = static_cast<std::int32_t>(std::int64_t{width} * boxHeight / height);
    else
        h = static_cast<std::int32_t>(std::int64_t{height} * boxWidth / width);
    std::unique_ptr<gdi::Bitmap, void (*)(gdi::Bitmap*)> bitmap(renderToBitmap(std::max(w, 1), std::max(h, 1)),
                                                                 gdi::deleteObject);
    if (!bitmap)
        return {};
    std::unique_ptr<gdi::Dc> memory(gdi::Dc::createMemory(gdi::DeviceKind::trueColour));
    gdi::Dc* recorder = gdi::Dc::createMetafile();
    bool ok = memory && recorder;
    if (ok) {
        memory->select(bitmap.get());
        ok = recorder->stretchBlt(0, 0, boxWidth, boxHeight, *memory, 0, 0, boxWidth, boxHeight, gdi::SRCCOPY);
        memory->select(nullptr);
    }
    gdi::Metafile* metafile = recorder ? gdi::closeMetafile(recorder) : nullptr;
    std::vector<std::uint8_t> bytes;
    if (ok && metafile)
        bytes = gdi::metafileBytes(metafile);
    if (metafile)
        gdi::deleteMetaFile(metafile);
    if (bytes.empty())
        setLastError(kErrNoMemory);
    return bytes;
}

std::int32_t FileObject::buildThumbnails(const char* target)
{
    engine->fileType(path.c_str());
    const SimNotificationRecord notify{5, &locateFormCallback, handle, 0};
    ToolkitFile file;
    if (!file.open(path.c_str(), &notify, __LINE__))
        return 0;
    std::uint32_t count = 0;
    if (failed(SimTbsQueryNumDocPages(file.document, &count, file.rc.get()),
               "SimTbsQueryNumDocPages( hDoc, &ulNumberOfPages, &rcStruct )", __LINE__))
        return 0;
    // Pages past the 16-bit page numbers cannot be written: the build says so
    // rather than leaving them out.
    if (count > kMostPages) {
        setLastError(kErrNotSupported);
        return 0;
    }

    // The summary keeps what it held, with page 1's picture.
    std::vector<std::uint8_t> first = pagePicture(engine, file.document, 1);
    if (first.empty())
        return 0;
    SummaryInfo summary;
    struct stat st{};
    bool found = false;
    if (::stat(target, &st) == 0)
        readSummaryFile(target, summary, found);
    summary.mapMode = kThumbMapMode;
    summary.xExtent = kThumbWidth;
    summary.yExtent = kThumbHeight;
    summary.metafile = std::move(first);
    writeSummaryFile(target, summary);

    plat::ComRef<IStorage> root;
    HRESULT hr = plat::openDocfile(target, kStorageMode, &root.p);
    if (FAILED(hr))
        hr = plat::createDocfile(target, kStorageMode | plat::STGM_CREATE, &root.p);
    if (FAILED(hr)) {
        setLastError(kErrOther);
        return 0;
    }
    for (std::uint32_t n = 1; n <= count; ++n) {
        plat::ComRef<IStorage> pageStorage;
        if (FAILED(openOrCreateStorage(root.p, wide("Page" + std::to_string(n)), &pageStorage.p))) {
            root->Revert();
            setLastError(kErrOther);
            return 0;
        }
        plat::ComRef<plat::IStream> stream;
        if (FAILED(openOrCreateStream(pageStorage.p, u"ThumbNail", &stream.p))) {
            pageStorage->Commit(plat::STGC_ONLYIFCURRENT);
            root->Commit(plat::STGC_ONLYIFCURRENT);
            setLastError(kErrOther);
            return 0;
        }
        const std::vector<std::uint8_t> picture = pagePicture(engine, file.document, static_cast<std::uint16_t>(n));
        if (picture.empty()) {
            stream.release()->Release();
            pageStorage->Commit(plat::STGC_ONLYIFCURRENT);
            root->Commit(plat::STGC_ONLYIFCURRENT);
            return 0;
        }
        const std::vector<std::uint8_t> record = thumbnailRecord(picture);
        ULONG done = 0;
        hr = stream->Write(record.data(), static_cast<ULONG>(record.size()), &done);
        stream.release()->Release();
        if (SUCCEEDED(hr))
            hr = pageStorage->Commit(plat::STGC_ONLYIFCURRENT);
        if (FAILED(hr) || done != record.size()) {
            pageStorage->Revert();
            setLastError(kErrOther);
            return 0;
        }
    }
    if (FAILED(root->Commit(plat::STGC_ONLYIFCURRENT))) {
        setLastError(kErrOther);
        return 0;
    }
    return 1;
}

} // namespace orvbr

using namespace orvbr;

ORVBR_EXPORT std::int32_t ImageEngBuildThumbNails(std::uint32_t handle, const char* target)
{
    FileObject* file = fileOf(handle);
    if (!file)
        return 0;
    if (!target) {
        setLastError(kErrBadArgument);
        return 0;
    }
    return file->buildThumbnails(target);
}
