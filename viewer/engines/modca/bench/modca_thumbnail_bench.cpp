// modca_thumbnail_bench — the 48 x 64 thumbnail of one large page through the
// MO:DCA engine, as the viewer's thumbnails ask for it (the file opened, its
// first page drawn whole into the bitmap), beside Qt reading the same file
// and reducing it by point sampling, the rule the engine reduces by
// (QImageReader, then QImage::scaled with Qt::FastTransformation). Pages of
// 3,000 x 2,000 and of 3,000 x 10,000 pixels, text, rules and tints as a
// scan shows them, stored as bitmaps of 4, 8 and 24 bits and run-length
// coded, a G4 TIFF, a JPEG, a PCX and a GIF, made once by Pillow and
// ImageMagick, untimed. Prints milliseconds a thumbnail, best of the rounds
// (first argument, default 5), and a fingerprint of our pixels, so that two
// builds' runs show the same thumbnails.

#include "imaging/raster/bench/benchkit.h"
#include "platform/gdisurface.h"
#include "platform/slot.h"
#include "tests/support/benchload.h"
#include "viewer/engines/modca/bench/engineentries.h"

#include <QImage>
#include <QImageReader>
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
print('made')
)";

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
        return 1;
    }

    const modcabench::StartedEngine engine(QAN_ORVBR_ENGINE, "modca_thumbnail_bench");
    const std::uint32_t instance = engine.instance;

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
                plat::gdi::Bitmap* bitmap =
                    plat::Slot<plat::gdi::Bitmap>::fromId(engine.toBitmap(page, nullptr, QzSizeRecord{kWidth, kHeight}))
                        .release();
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
    fs::remove_all(dir);
    return 0;
}
