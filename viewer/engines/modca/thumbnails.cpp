// viewer/engines/modca/thumbnails.cpp — the thumbnail file of an engine file:
// a compound file with a metafile picture of every page ("Page<n>" /
// "ThumbNail") and the picture of page 1 in its summary.

#include "viewer/engines/modca/engine.h"
#include "viewer/engines/thumbnails/thumbnailfile.h"

#include "platform/gdisurface.h"

#include <algorithm>
#include <memory>

#define ORVBR_EXPORT extern "C" __attribute__((visibility("default")))

namespace orvbr {
namespace {

namespace gdi = plat::gdi;

constexpr std::uint32_t kMostPages = 65535;

// Page n of the build's document, pictured; empty with the error recorded.
std::vector<std::uint8_t> pagePicture(Engine* engine, SimHandle document, std::uint16_t n)
{
    PageObject page;
    page.engine = engine;
    if (!page.load(document, n))
        return {};
    return page.renderToMetafile(thumbs::kWidth, thumbs::kHeight);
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
    std::vector<std::uint8_t> bytes = thumbs::bitmapMetafile(bitmap.get(), boxWidth, boxHeight);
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
    switch (thumbs::writeThumbnailFile(target, count, [&](std::uint32_t n) {
        return pagePicture(engine, file.document, static_cast<std::uint16_t>(n));
    })) {
    case thumbs::Built::done:
        return 1;
    case thumbs::Built::noPicture:
        return 0;
    default:
        setLastError(kErrOther);
        return 0;
    }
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
