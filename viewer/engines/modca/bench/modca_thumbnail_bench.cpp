// modca_thumbnail_bench — the 48 x 64 thumbnail of one large page through the
// MO:DCA engine, as the viewer's thumbnails ask for it (the file opened, its
// first page drawn whole into the bitmap), beside Qt reading the same file
// and reducing it by point sampling, the rule the engine reduces by
// (QImageReader, then QImage::scaled with Qt::FastTransformation). Pages of
// 3,000 x 2,000 and of 3,000 x 10,000 pixels, text, rules and tints as a
// scan shows them, stored as bitmaps of 4, 8 and 24 bits and run-length
// coded, a G4 TIFF, a JPEG, a PCX and a GIF, made once by Pillow and
// ImageMagick, untimed. Prints milliseconds a thumbnail, best of the rounds
// (first argument, default 5; "--views" after it shows only the second
// table), and a fingerprint of our pixels, so that two
// builds' runs show the same thumbnails.
//
// A second table shows tall pages at 100 per cent in a window of 800 x 600,
// as the viewer first shows a page: opened and shown at its top, then a
// window further down ten times, as Page Down scrolls, and at its end; the
// fuzzer's run-length bitmap of 45 x 4,259,863 pixels and pages of 2,000 x
// 30,000 pixels in 4 and 8 bits. The anchor: Qt reading the same file into a
// QImage and drawing the same parts of it into a window's image with
// QPainter. A fingerprint of the window's pixels after each show ends the row.

#include "imaging/raster/bench/benchkit.h"
#include "platform/gdisurface.h"
#include "platform/slot.h"
#include "tests/support/benchload.h"
#include "viewer/engines/manager/devicecontext.h"
#include "viewer/engines/modca/bench/engineentries.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 48, kHeight = 64;

// The pages, written by Pillow (and ImageMagick for the run-length bitmap).
constexpr const char* kPages = R"(
import random, subprocess, sys
from PIL import Image, ImageDraw, ImageFont
out = sys.argv[1]
random.seed(7)
def page(w, h):
    im = Image.new('RGB', (w, h), 'white')
    d = ImageDraw.Draw(im)
    for y in range(0, h, 40):
        d.rectangle([0, y, 120, y + 39], fill=(200 + (y // 40) % 50, 220, 255 - (y // 40) % 80))
    font = ImageFont.load_default()
    for y in range(60, h - 60, 30):
        x = 160
        while x < w - 200:
            n = random.randint(3, 12)
            d.text((x, y), ''.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(n)), fill=(0, 0, 0),
                   font=font)
            x += n * 7 + 12
    for k in range(12):
        x0, y0 = random.randint(0, w - 400), random.randint(0, h - 300)
        d.ellipse([x0, y0, x0 + 380, y0 + 280], outline=(random.randint(0, 255), 40, 160), width=5)
        d.line([0, y0, w, y0 + 150], fill=(30, 120, 30), width=3)
    return im
for w, h in ((3000, 2000), (3000, 10000)):
    tag = f'{w}x{h}'
    im = page(w, h)
    im.save(f'{out}/{tag}-24.bmp')
    im.quantize(256).save(f'{out}/{tag}-8.bmp')
    im.quantize(16).save(f'{out}/{tag}-16.png')
    subprocess.run(['convert', f'{out}/{tag}-16.png', '-colors', '16', '-type', 'palette', f'BMP3:{out}/{tag}-4.bmp'],
                   check=True)
    subprocess.run(['convert', f'{out}/{tag}-8.bmp', '-compress', 'RLE', f'BMP3:{out}/{tag}-rle8.bmp'], check=True)
    im.convert('1').save(f'{out}/{tag}-g4.tif', compression='group4', dpi=(300, 300))
    im.save(f'{out}/{tag}.jpg', quality=85)
    im.quantize(256).save(f'{out}/{tag}.pcx')
    im.quantize(256).save(f'{out}/{tag}.gif')
def bmp4(im, path):
    # ImageMagick's policy refuses pages this tall, Pillow writes no 4 bits.
    import struct
    w, h = im.size
    pal = (im.getpalette() + [0] * 48)[:48]
    px = im.tobytes()
    stride = ((w * 4 + 31) // 32) * 4
    rows = []
    for y in range(h - 1, -1, -1):
        line = px[y * w:(y + 1) * w] + bytes(1)
        packed = bytes((line[i] << 4) | line[i + 1] for i in range(0, w - w % 2 + (w % 2) * 2, 2))[: (w + 1) // 2]
        rows.append(packed + bytes(stride - len(packed)))
    table = b''.join(bytes((pal[3 * i + 2], pal[3 * i + 1], pal[3 * i], 0)) for i in range(16))
    data = b''.join(rows)
    head = 14 + 40 + len(table)
    with open(path, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', head + len(data), 0, 0, head))
        f.write(struct.pack('<IiiHHIIiiII', 40, w, h, 1, 4, 0, len(data), 3780, 3780, 16, 16) + table + data)
tall = page(2000, 30000)
tall.quantize(256).save(f'{out}/2000x30000-8.bmp')
bmp4(tall.quantize(16), f'{out}/2000x30000-4.bmp')
print('made')
)";

constexpr int kWindowWidth = 800, kWindowHeight = 600, kScrolls = 10;

// The tops of the parts shown: the page's top, a window further down each
// time, and its end.
std::vector<std::int32_t> shownTops(std::int32_t pageHeight)
{
    std::vector<std::int32_t> tops;
    const std::int32_t last = std::max(0, pageHeight - kWindowHeight);
    for (int k = 0; k <= kScrolls; ++k)
        tops.push_back(std::min(last, k * kWindowHeight));
    tops.push_back(last);
    return tops;
}

// The page opened and shown at 100 per cent in the window at each top; the
// fingerprint of the window's pixels after each show.
std::uint64_t viewThroughEngine(const modcabench::StartedEngine& engine, const std::string& path)
{
    const std::uint32_t doc = engine.initDocument(engine.instance);
    const std::uint32_t file = engine.initFile(engine.instance, path.c_str(), nullptr);
    benchkit::check(engine.addFile(doc, file) != 1, "opening the page's file");
    const std::uint32_t page = engine.initPage(doc, 1);
    benchkit::check(page == 0, "the page");
    const QzSizeRecord size = engine.pageSize(page);
    plat::gdi::Window window(kWindowWidth, kWindowHeight, plat::gdi::DeviceKind::trueColour);
    qzimg::DeviceContext dc;
    dc.width = kWindowWidth;
    dc.height = kWindowHeight;
    dc.surface = &window.dc();
    auto slot = plat::Slot<qzimg::DeviceContext>::adopt(&dc);
    std::vector<std::uint32_t> row(kWindowWidth);
    std::uint64_t print = 0;
    for (const std::int32_t top : shownTops(size.y)) {
        window.dc().fillRect({0, 0, kWindowWidth, kWindowHeight}, plat::gdi::WHITE_BRUSH);
        QzShowRecord r{};
        r.window = 1;
        r.dc = slot.id();
        r.destination = {0, 0, kWindowWidth, kWindowHeight};
        r.source = {0, top, kWindowWidth, top + kWindowHeight};
        r.fit = 100;
        r.scale = 1000;
        benchkit::check(engine.show(page, &r) != 1, "the page shown");
        for (std::int32_t y = 0; y < kWindowHeight; ++y) {
            window.dc().readRow(0, y, kWindowWidth, row.data());
            print = print * 31 + benchkit::fingerprint(row);
        }
    }
    slot.release();
    engine.deinitPage(page);
    engine.deinitDocument(doc);
    engine.deinitFile(file);
    return print;
}

// The file read into a QImage and the same parts drawn into a window's image.
bool viewThroughQt(const std::string& path)
{
    QImageReader reader(QString::fromStdString(path));
    reader.setAllocationLimit(1024);
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    QImage window(kWindowWidth, kWindowHeight, QImage::Format_RGB32);
    for (const std::int32_t top : shownTops(image.height())) {
        QPainter painter(&window);
        painter.fillRect(window.rect(), Qt::white);
        const QRect part = QRect(0, top, kWindowWidth, kWindowHeight).intersected(image.rect());
        painter.drawImage(QRect(0, 0, part.width(), part.height()), image, part);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    benchkit::program = "modca_thumbnail_bench";
    benchkit::nameWidth = 26;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchkit::rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path dir = fs::temp_directory_path() / ("modca_thumbnail_bench." + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "pages.py") << kPages;
    if (benchkit::runOutput("/usr/bin/python3 -I '" + (dir / "pages.py").string() + "' '" + dir.string() + "' 2>&1")
            .find("made") == std::string::npos) {
        std::fprintf(stderr, "modca_thumbnail_bench: the pages were not made (Pillow, ImageMagick?)\n");
        fs::remove_all(dir);
        return 1;
    }

    const modcabench::StartedEngine engine(QAN_ORVBR_ENGINE, "modca_thumbnail_bench");
    const std::uint32_t instance = engine.instance;

    // "--views" after the rounds leaves the thumbnails out.
    const bool thumbnails = !(argc > 2 && std::string(argv[2]) == "--views");
    if (thumbnails) {
        std::printf("milliseconds a %d x %d thumbnail of a page's file, best of %d; ratio = ours / Qt; %s\n\n", kWidth,
                    kHeight, benchkit::rounds, qantest::loadAverageText().c_str());
        std::printf("%-*s %9s %9s   %7s   %s\n", benchkit::nameWidth, "page", "ours", "Qt", "ratio", "our pixels");
        const char* const kinds[] = {"-4.bmp", "-8.bmp", "-24.bmp", "-rle8.bmp", "-g4.tif", ".jpg", ".pcx", ".gif"};
        for (const char* size : {"3000x2000", "3000x10000"})
            for (const char* kind : kinds) {
                const std::string name = std::string(size) + kind;
                const std::string path = (dir / name).string();
                std::vector<std::uint8_t> pixels(std::size_t(kWidth) * 3 * kHeight);
                // The file opened and its first page drawn into the thumbnail, as
                // the viewer's thumbnails do for a file not seen before.
                const benchkit::Figure ours = benchkit::bestFigure([&] {
                    const std::uint32_t doc = engine.initDocument(instance);
                    const std::uint32_t file = engine.initFile(instance, path.c_str(), nullptr);
                    benchkit::check(engine.addFile(doc, file) != 1, "opening the page's file");
                    const std::uint32_t page = engine.initPage(doc, 1);
                    benchkit::check(page == 0, "the page");
                    const std::uint32_t made = engine.toBitmap(page, nullptr, QzSizeRecord{kWidth, kHeight});
                plat::gdi::Bitmap* bitmap = plat::Slot<plat::gdi::Bitmap>::fromId(made).release();
                    benchkit::check(bitmap == nullptr, "the thumbnail");
                    plat::gdi::BITMAPINFOHEADER header{};
                    header.biSize = sizeof header;
                    header.biWidth = kWidth;
                    header.biHeight = -kHeight;
                    header.biPlanes = 1;
                    header.biBitCount = 24;
                    std::unique_ptr<plat::gdi::Dc> dc(plat::gdi::Dc::createMemory(plat::gdi::DeviceKind::trueColour));
                    plat::gdi::getDIBits(*dc, bitmap, 0, kHeight, pixels.data(),
                                         reinterpret_cast<plat::gdi::BITMAPINFO*>(&header), plat::gdi::DIB_RGB_COLORS);
                    plat::gdi::deleteObject(bitmap);
                    engine.deinitPage(page);
                    engine.deinitDocument(doc);
                    engine.deinitFile(file);
                });
                bool qtReads = QImageReader(QString::fromStdString(path)).canRead();
                const benchkit::Figure qt = qtReads ? benchkit::bestFigure([&] {
                    QImageReader reader(QString::fromStdString(path));
                    const QImage image = reader.read();
                    qtReads = qtReads && !image.isNull() &&
                              !image.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation).isNull();
                })
                                                    : benchkit::Figure{};
                char anchor[32] = "        -", ratio[32] = "      -";
                if (qtReads) {
                    std::snprintf(anchor, sizeof anchor, "%9.2f", qt.chosen());
                    std::snprintf(ratio, sizeof ratio, "%6.2fx", ours.chosen() / qt.chosen());
                }
                std::printf("%-*s %9.2f %s   %s   %016llx\n", benchkit::nameWidth, name.c_str(), ours.chosen(), anchor,
                            ratio, static_cast<unsigned long long>(benchkit::fingerprint(pixels)));
            }
        std::printf("\n(ours: the engine's entry points from the file's opening to the bitmap, in this process; Qt: "
                    "QImageReader\n and QImage::scaled by point sampling; \"-\": Qt has no reader of the format)\n");
    }

    std::printf("\nmilliseconds a tall page's file opened and shown at 100 per cent in a window of %d x %d at its "
                "top,\n%d windows further down and at its end, best of %d; ratio = ours / Qt; %s\n\n",
                kWindowWidth, kWindowHeight, kScrolls, benchkit::rounds, qantest::loadAverageText().c_str());
    std::printf("%-*s %9s %9s   %7s   %s\n", benchkit::nameWidth, "page", "ours", "Qt", "ratio", "window pixels");
    const std::string tallPages[] = {std::string(QAN_MODCA_TEST_DATA) + "/rle4-45x4259863.bmp",
                                     (dir / "2000x30000-4.bmp").string(), (dir / "2000x30000-8.bmp").string()};
    for (const std::string& path : tallPages) {
        std::uint64_t print = 0;
        const benchkit::Figure ours = benchkit::bestFigure([&] { print = viewThroughEngine(engine, path); });
        bool qtReads = true;
        const benchkit::Figure qt = benchkit::bestFigure([&] { qtReads = qtReads && viewThroughQt(path); });
        char anchor[32] = "        -", ratio[32] = "      -";
        if (qtReads) {
            std::snprintf(anchor, sizeof anchor, "%9.2f", qt.chosen());
            std::snprintf(ratio, sizeof ratio, "%6.2fx", ours.chosen() / qt.chosen());
        }
        std::printf("%-*s %9.2f %s   %s   %016llx\n", benchkit::nameWidth, fs::path(path).filename().c_str(),
                    ours.chosen(), anchor, ratio, static_cast<unsigned long long>(print));
    }
    fs::remove_all(dir);
    return 0;
}
