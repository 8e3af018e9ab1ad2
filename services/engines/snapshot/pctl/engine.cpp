// services/engines/snapshot/pctl/engine.cpp — inside pctlimage, the viewer
// control's documents that only the viewer's engines read (MO:DCA, IOCA,
// PPDS, PCX, DCX): the first page opened through the engine manager, drawn
// by the engine that owns the file at the page's own resolution, and then
// scaled onto the canvas like any raster image.

#include "services/engines/snapshot/pctl/qtimage.h"

#include "platform/export.h"
#include "platform/gdisurface.h"
#include "platform/slot.h"
#include "viewer/engines/manager/lumoieng.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace pctl {

namespace {

using namespace qzimg;

// The engines installed beside the modules serve the snapshot when no
// engine list names others: the manager scans the folder VUZOZARO names.
void offerOwnFolder()
{
    if (const char* named = std::getenv("VUZOZARO"); named && *named)
        return;
    Dl_info self{};
    if (!::dladdr(reinterpret_cast<void*>(&offerOwnFolder), &self) || !self.dli_fname)
        return;
    std::string folder = self.dli_fname;
    ::setenv("VUZOZARO", folder.substr(0, folder.find_last_of('/') + 1).c_str(), 0);
}

// The page's pixels read out of the engine's bitmap.
QImage pagePixels(plat::gdi::Bitmap* bitmap)
{
    std::int32_t width = 0, height = 0;
    plat::gdi::bitmapSize(bitmap, width, height);
    if (width <= 0 || height <= 0 || std::int64_t{width} * height >= (1 << 28))
        return {};
    plat::gdi::BITMAPINFO info{};
    info.bmiHeader = {sizeof(plat::gdi::BITMAPINFOHEADER), width, height, 1, 24, 0, 0, 0, 0, 0, 0};
    const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> rows(stride * std::size_t(height));
    std::unique_ptr<plat::gdi::Dc> dc(plat::gdi::Dc::createMemory(plat::gdi::DeviceKind::trueColour));
    if (plat::gdi::getDIBits(*dc, bitmap, 0, std::uint32_t(height), rows.data(), &info, plat::gdi::DIB_RGB_COLORS) !=
        height)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = rows.data() + stride * std::size_t(height - 1 - y);   // bottom-up rows
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            to[x] = qRgb(from[3 * x + 2], from[3 * x + 1], from[3 * x]);
    }
    return image;
}

// The first page of the file as the engine that owns it draws it; a null
// image when no engine reads it.
QImage firstPage(const char* path)
{
    offerOwnFolder();
    if (qzImgInitResource("ENU") != 1)
        return {};
    const QZIMG_HANDLE server = qzImgInit(0, 1);
    if (!server)
        return {};
    QImage image;
    char* name = const_cast<char*>(path);
    const auto doc = static_cast<QZIMG_HANDLE>(qzImgDo(server, QZDSP_DO_INIT_DOCUMENT, 0, nullptr));
    const auto file = static_cast<QZIMG_HANDLE>(qzImgDo(server, QZIMG_DO_INIT_FILE, 0, name));
    if (doc && file && qzImgSet(doc, QZDSP_SET_DOC_ADDFILE, 0, reinterpret_cast<void*>(std::uintptr_t{file})) != 0 &&
        qzImgGet(doc, QZDSP_GET_NUM_PAGES, 0, nullptr) > 0) {
        if (const auto page = static_cast<QZIMG_HANDLE>(qzImgDo(doc, QZDSP_DO_INIT_PAGE, 1, nullptr))) {
            QzSizeRecord size{0, 0};
            qzImgGet(page, QZDSP_GET_PAGE_SIZE, 0, &size);
            QzRect whole{0, 0, size.x, size.y};
            if (size.x > 0 && size.y > 0 && size.x <= 0xFFFF && size.y <= 0xFFFF) {
                const auto id = static_cast<std::uint32_t>(qzImgDo(page, QZDSP_DO_PAGE_RECT_TO_BITMAP, 0, &whole));
                if (plat::gdi::Bitmap* bitmap = plat::Slot<plat::gdi::Bitmap>::fromId(id).release()) {
                    image = pagePixels(bitmap);
                    plat::gdi::deleteObject(bitmap);
                }
            }
            qzImgDo(page, QZDSP_DO_DEINIT_PAGE, 0, nullptr);
        }
    }
    if (doc)
        qzImgDo(doc, QZDSP_DO_DEINIT_DOCUMENT, 0, nullptr);
    if (file)
        qzImgDo(file, QZIMG_DO_DEINIT_FILE, 0, nullptr);
    qzImgDeInit(server);
    return image;
}

RasterImage* openFirstPage(const char* path, RasterInfo* info)
{
    if (!path || !info)
        return nullptr;
    QImage image = firstPage(path);
    if (image.isNull())
        return nullptr;
    *info = RasterInfo{};
    info->width = image.width();
    info->height = image.height();
    info->bits = 24;
    info->hasResolution = true;
    return new RasterImage{std::move(image)};
}

const RasterApi kEngineApi{openFirstPage, draw, close};

} // namespace
} // namespace pctl

QAN_EXPORT_C const pctl::RasterApi* pctl_EngineApi() { return &pctl::kEngineApi; }
