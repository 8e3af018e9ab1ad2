// services/engines/snapshot/pctl/pctl.cpp — the viewer control library: PDF
// pages drawn with poppler, raster images read with Qt's image readers and
// libtiff, pictures exported as TIFF through libtiff.

#include "services/engines/snapshot/pctl/pctl.h"

#include "platform/export.h"

#include <QImage>
#include <QPainter>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace pctl {

struct Control {
    NotifyCallback notify = nullptr;
    Rect rect{};
    FileInfo info{};
    Extents view{};
    std::uint32_t colors[4] = {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF};
    int flagsA = 0x60, flagsB = 0;
    QImage raster;
    std::unique_ptr<poppler::document> pdf;
    int sourceBits = 0;
    std::vector<std::uint32_t> sourcePalette;
};

namespace {

std::string g_settings;
std::set<Control*> g_controls;
int g_error = 0;

std::uint32_t rgbOf(std::uint32_t colorValue)   // red + 256 green + 65536 blue → 0xRRGGBB
{
    return ((colorValue & 0xFF) << 16) | (colorValue & 0xFF00) | ((colorValue >> 16) & 0xFF);
}

bool endsWith(const std::string& path, const char* extension)
{
    const std::size_t n = std::strlen(extension);
    if (path.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != extension[i])
            return false;
    return true;
}

QImage readTiff(const std::string& path)
{
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return {};
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    QImage image;
    if (w > 0 && h > 0 && std::uint64_t(w) * h < (1u << 28)) {
        std::vector<std::uint32_t> pixels(std::size_t(w) * h);
        if (TIFFReadRGBAImageOriented(tif, w, h, pixels.data(), ORIENTATION_TOPLEFT, 0)) {
            image = QImage(int(w), int(h), QImage::Format_RGB32);
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    const std::uint32_t p = pixels[std::size_t(y) * w + x];
                    image.setPixel(int(x), int(y), qRgb(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)));
                }
        }
    }
    TIFFClose(tif);
    return image;
}

bool openFile(Control* c, const char* path)
{
    c->info = FileInfo{};
    c->raster = QImage();
    c->pdf.reset();
    if (!path)
        return false;
    const std::string file = path;
    std::strncpy(c->info.path, path, sizeof c->info.path - 1);
    if (endsWith(file, ".pdf")) {
        c->pdf.reset(poppler::document::load_from_file(file));
        if (!c->pdf || c->pdf->is_locked() || c->pdf->pages() < 1) {
            c->pdf.reset();
            return false;
        }
        std::unique_ptr<poppler::page> page(c->pdf->create_page(0));
        if (!page)
            return false;
        const poppler::rectf box = page->page_rect(poppler::media_box);
        c->info.kind = kKindVector;
        c->info.extents = Extents{0, 0, 0, box.width(), box.height(), 0};
        c->info.unitFactor = 1.0;
        c->sourceBits = 24;
    } else {
        QImage image = endsWith(file, ".tif") || endsWith(file, ".tiff") ? readTiff(file) : QImage(QString::fromStdString(file));
        if (image.isNull())
            return false;
        c->sourceBits = image.depth() <= 8 ? image.depth() : 24;
        c->sourcePalette.clear();
        for (QRgb rgb : image.colorTable())
            c->sourcePalette.push_back(rgb & 0xFFFFFF);
        c->raster = image.convertToFormat(QImage::Format_RGB32);
        c->info.kind = kKindRaster;
        c->info.extents = Extents{0, 0, 0, double(image.width()), double(image.height()), 0};
        if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
            c->info.scaleX = 1.0;
            c->info.scaleY = 1.0;
        }
        c->info.unitFactor = 1.0;
    }
    c->view = c->info.extents;
    return true;
}

// The view's area drawn onto a picture of width × height, kept in
// proportion and centred on the background.
QImage render(Control* c, const Extents& area, int width, int height)
{
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(QColor::fromRgb(rgbOf(c->colors[1])));
    const double spanX = area.xMax - area.xMin, spanY = area.yMax - area.yMin;
    if (spanX <= 0 || spanY <= 0)
        return canvas;
    const double scale = std::min(width / spanX, height / spanY);
    const double offsetX = (width - spanX * scale) / 2, offsetY = (height - spanY * scale) / 2;
    const Extents& whole = c->info.extents;
    // The whole drawing's place on the canvas (drawing y grows upwards).
    const QRectF target(offsetX + (whole.xMin - area.xMin) * scale, offsetY + (area.yMax - whole.yMax) * scale,
                        (whole.xMax - whole.xMin) * scale, (whole.yMax - whole.yMin) * scale);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(QRectF(offsetX, offsetY, spanX * scale, spanY * scale));
    if (c->pdf) {
        std::unique_ptr<poppler::page> page(c->pdf->create_page(0));
        poppler::page_renderer renderer;
        renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
        renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
        renderer.set_paper_color(0xFF000000u | rgbOf(c->colors[1]));
        const double dpi = 72.0 * scale;
        const double pixels = target.width() * target.height();
        if (page && pixels > 0 && pixels < 1e8) {
            poppler::image drawn = renderer.render_page(page.get(), dpi, dpi);
            if (drawn.is_valid()) {
                const QImage pageImage(reinterpret_cast<const uchar*>(drawn.const_data()), drawn.width(),
                                       drawn.height(), drawn.bytes_per_row(), QImage::Format_ARGB32);
                painter.drawImage(target, pageImage);
            }
        }
    } else if (!c->raster.isNull()) {
        painter.drawImage(target, c->raster);
    }
    painter.end();
    return canvas;
}

int nearest(const Bitmap& bitmap, QRgb rgb)
{
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < bitmap.colorCount; ++i) {
        const std::uint32_t c = bitmap.colors[i];
        const long dr = long(qRed(rgb)) - long((c >> 16) & 0xFF), dg = long(qGreen(rgb)) - long((c >> 8) & 0xFF),
                   db = long(qBlue(rgb)) - long(c & 0xFF);
        const long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void drawInto(Control* c, const DrawRecord& record)
{
    auto* bitmap = reinterpret_cast<Bitmap*>(static_cast<std::uintptr_t>(record.dc));
    if (!bitmap || !bitmap->bits || record.width <= 0 || record.height <= 0)
        return;
    const int w = std::min(record.width, bitmap->width), h = std::min(record.height, bitmap->height);
    const QImage picture = render(c, record.extents, w, h);
    // Pictures hold few colours: each is matched against the table once.
    std::unordered_map<QRgb, int> matched;
    const auto index = [&](QRgb rgb) {
        auto [it, added] = matched.try_emplace(rgb, 0);
        if (added)
            it->second = nearest(*bitmap, rgb);
        return it->second;
    };
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = bitmap->bits + std::size_t(bitmap->height - 1 - y) * bitmap->stride;
        const QRgb* source = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            switch (bitmap->bitsPerPixel) {
            case 24:
                row[3 * x] = std::uint8_t(qBlue(source[x]));
                row[3 * x + 1] = std::uint8_t(qGreen(source[x]));
                row[3 * x + 2] = std::uint8_t(qRed(source[x]));
                break;
            case 8: row[x] = std::uint8_t(index(source[x])); break;
            case 4: {
                const int v = index(source[x]);
                row[x / 2] = std::uint8_t(x % 2 ? (row[x / 2] & 0xF0) | v : (row[x / 2] & 0x0F) | (v << 4));
                break;
            }
            case 1: {
                const int v = index(source[x]);
                const std::uint8_t mask = std::uint8_t(0x80 >> (x % 8));
                row[x / 8] = std::uint8_t(v ? row[x / 8] | mask : row[x / 8] & ~mask);
                break;
            }
            default: return;
            }
        }
    }
}

// ---- Export interface ---------------------------------------------------------------------------

constexpr int kFormatCount = 2;
constexpr const char* kFormatNames[kFormatCount] = {"PNG", "TIFF"};
constexpr std::uint16_t kSubFormats[kFormatCount] = {1, 4};
const std::uint16_t kBpp[] = {1, 4, 8, 24};

int formats(std::uint16_t* formatOrCount, std::uint16_t* subFormats, std::uint16_t* unitKind)
{
    if (!formatOrCount)
        return 0;
    if (!subFormats) {
        *formatOrCount = kFormatCount;
        return 1;
    }
    if (*formatOrCount >= kFormatCount)
        return 0;
    *subFormats = kSubFormats[*formatOrCount];
    if (unitKind)
        *unitKind = 1;
    return 1;
}

int formatNames(int, int, int format, char* description, char* shortName)
{
    if (format < 0 || format >= kFormatCount)
        return 0;
    if (description)
        std::snprintf(description, 80, "%s picture", kFormatNames[format]);
    if (shortName)
        std::snprintf(shortName, 80, "%s", kFormatNames[format]);
    return 1;
}

int subFormat(int, int, int format, int sub, char*, char*, char*, std::uint16_t* count, const std::uint16_t** list,
              std::uint32_t* flags, std::uint16_t*, double*, double*)
{
    if (format < 0 || format >= kFormatCount || sub < 0 || sub >= kSubFormats[format])
        return 0;
    if (count)
        *count = format == 1 ? 4 : 1;
    if (list)
        *list = format == 1 ? kBpp : kBpp + 3;
    if (flags)
        *flags = 0;
    return 1;
}

int exportPicture(ExportTable* table, int format, int sub, const char* /*source*/, const char* output)
{
    if (!table || !output || format != 1)
        return 0;
    auto pageSize = reinterpret_cast<PageSizeCallback>(table->callbacks[kSlotPageSize]);
    auto palette = reinterpret_cast<PaletteCallback>(table->callbacks[kSlotPalette]);
    auto rowBytes = reinterpret_cast<RowBytesCallback>(table->callbacks[kSlotRowBytes]);
    std::uint16_t units = 0;
    double scale = 0, pageWidth = 0, pageHeight = 0;
    if (!pageSize || !palette || !rowBytes || !pageSize(nullptr, table, &units, &scale, &pageWidth, &pageHeight))
        return 0;
    auto colors = std::make_unique<PaletteRecord>();
    int bits = 0;
    if (!palette(nullptr, table, &bits, colors.get()))
        return 0;
    const int width = int(std::lround(pageWidth)), height = int(std::lround(pageHeight));
    if (width <= 0 || height <= 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return 0;
    const std::string temporary = std::string(output) + ".part";
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFF* tif = TIFFOpen(temporary.c_str(), "w");
    if (!tif)
        return 0;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, bits == 24 ? 3 : 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits == 24 ? 8 : bits);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0f);
    // Sub-formats: 0 uncompressed, 1 PackBits, 2 LZW, 3 Group 4 (LZW above 1 bit).
    const int compression[] = {COMPRESSION_NONE, COMPRESSION_PACKBITS, COMPRESSION_LZW,
                               bits == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW};
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression[std::clamp(sub, 0, 3)]);
    std::vector<std::uint16_t> map[3];
    if (bits == 1) {
        // Entry 0 is white and entry 1 black in the renderer's two colours.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    } else if (bits == 24) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    } else {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        for (int i = 0; i < (1 << bits); ++i) {
            map[0].push_back(std::uint16_t(colors->red[i] * 257));
            map[1].push_back(std::uint16_t(colors->green[i] * 257));
            map[2].push_back(std::uint16_t(colors->blue[i] * 257));
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    const int rowSize = (width * bits + 7) / 8;
    std::vector<std::uint8_t> row(std::size_t(rowSize) + 4);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        std::fill(row.begin(), row.end(), 0);
        ok = rowBytes(nullptr, table, 0, y, rowSize, row.data()) != 0;
        if (bits == 24)
            for (int x = 0; x < width; ++x)
                std::swap(row[3 * std::size_t(x)], row[3 * std::size_t(x) + 2]);   // blue-green-red to RGB
        ok = ok && TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) >= 0;
    }
    TIFFClose(tif);
    if (!ok || std::rename(temporary.c_str(), output) != 0) {
        std::remove(temporary.c_str());
        return 0;
    }
    return 1;
}

void* exportEntry(int number)
{
    switch (number) {
    case kEntryFormats: return reinterpret_cast<void*>(&formats);
    case kEntryFormatNames: return reinterpret_cast<void*>(&formatNames);
    case kEntrySubFormat: return reinterpret_cast<void*>(&subFormat);
    case kEntryExport: return reinterpret_cast<void*>(&exportPicture);
    default: return nullptr;
    }
}

} // namespace
} // namespace pctl

using namespace pctl;

QAN_EXPORT_C int PAN_LoadControls(const char* settingsFile, int)
{
    g_settings = settingsFile ? settingsFile : "";
    g_error = 0;
    return 1;
}

QAN_EXPORT_C int PAN_GetCtlErrorCode() { return g_error; }

QAN_EXPORT_C Control* PAN_CreateControl(void* /*parent*/, int /*id*/, const Rect* rect, int, NotifyCallback notify)
{
    auto* control = new Control;
    control->notify = notify;
    if (rect)
        control->rect = *rect;
    g_controls.insert(control);
    return control;
}

QAN_EXPORT_C void PAN_DestroyControl(Control* control)
{
    if (g_controls.erase(control))
        delete control;
}

QAN_EXPORT_C void PAN_FreeControls()
{
    for (Control* c : g_controls)
        delete c;
    g_controls.clear();
}

QAN_EXPORT_C std::intptr_t PAN_SendMessage(Control* c, unsigned message, std::intptr_t wParam, std::intptr_t lParam)
{
    if (!g_controls.count(c))
        return 0;
    switch (message) {
    case kGetFlagsA: *reinterpret_cast<int*>(lParam) = c->flagsA; return 1;
    case kSetFlagsA: c->flagsA = int(lParam); return 1;
    case kGetFlagsB: *reinterpret_cast<int*>(lParam) = c->flagsB; return 1;
    case kSetFlagsB: c->flagsB = int(lParam); return 1;
    case kFileInfo: std::memcpy(reinterpret_cast<FileInfo*>(lParam), &c->info, sizeof(FileInfo)); return c->info.kind;
    case kOpen: return openFile(c, reinterpret_cast<const char*>(lParam)) ? 1 : 0;
    case kDraw:
        if (c->notify)
            c->notify(c, kNotifyDrawn);
        return 1;
    case kDrawInto: drawInto(c, *reinterpret_cast<const DrawRecord*>(lParam)); return 1;
    case kPageExtents: *reinterpret_cast<Extents*>(lParam) = c->info.extents; return 1;
    case kWindowToDrawing: {
        auto* p = reinterpret_cast<Point*>(lParam);
        const double w = std::max(1, c->rect.right - c->rect.left), h = std::max(1, c->rect.bottom - c->rect.top);
        p->x = c->view.xMin + p->x / w * (c->view.xMax - c->view.xMin);
        p->y = c->view.yMax - p->y / h * (c->view.yMax - c->view.yMin);
        return 1;
    }
    case kGetView: *reinterpret_cast<Extents*>(lParam) = c->view; return 1;
    case kSetView: c->view = *reinterpret_cast<const Extents*>(lParam); return 1;
    case kGetColor:
        if (wParam < 0 || wParam > 3)
            return 0;
        *reinterpret_cast<std::uint32_t*>(lParam) = c->colors[wParam];
        return 1;
    case kSetColor:
        if (wParam < 0 || wParam > 3)
            return 0;
        c->colors[wParam] = *reinterpret_cast<const std::uint32_t*>(lParam);
        return 1;
    case kPalette:
        if (!lParam)
            return c->sourceBits;
        {
            auto* palette = reinterpret_cast<Palette*>(lParam);
            const int count = std::min<int>(palette->count, 256);
            for (int i = 0; i < count; ++i) {
                const std::uint32_t rgb = std::size_t(i) < c->sourcePalette.size()
                                              ? c->sourcePalette[std::size_t(i)]
                                              : std::uint32_t(i * 255 / std::max(1, count - 1)) * 0x010101u;
                palette->entries[i] = PaletteEntry{std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), 0};
            }
        }
        return 1;
    case kExportEntry: *reinterpret_cast<void**>(lParam) = exportEntry(int(wParam)); return 1;
    default: return 0;
    }
}
