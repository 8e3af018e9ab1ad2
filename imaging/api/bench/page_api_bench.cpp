// page_api_bench — twenty 300-dpi G4 letter pages through the exported
// interface as a viewer and a service use it: each page shown fitted to a
// 1000-pixel window, and rendered as G4 and as 8-bit grey at 100 dpi;
// beside Pillow doing the same with the same pages as one multi-page TIFF,
// and `tiffcp -c g4` writing the pages anew. Prints milliseconds a page,
// best of the rounds (first argument, default 3), by the wall clock and by
// the timing thread's processor time (Pillow's and tiffcp's as they report).

#include "imaging/api/vexaapi.h"
#include "imaging/model/bench/benchpage.h"
#include "imaging/raster/bench/benchkit.h"
#include "platform/gdisurface.h"

#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using benchpage::Bytes;

constexpr const char* kPython = "/usr/bin/python3";
// The Python script below repeats both values as plain numbers, 20 pages and 1000 pixels. Change
// them together, or the two sides measure different work.
constexpr int kPages = 20, kWindow = 1000;

// Each round opens the TIFF afresh for both jobs and keeps the smaller time, which is why both
// start at 1e30. Dividing the sides by 3 takes 300 dpi to 100. The two printed figures are already
// milliseconds a page, and main reads them in this order.
constexpr const char* kPillowScript = R"(import sys, time
import io
from PIL import Image, ImageSequence
rounds, path = int(sys.argv[1]), sys.argv[2]
show = render = 1e30
for _ in range(rounds):
    s = time.perf_counter()
    for page in ImageSequence.Iterator(Image.open(path)):
        page.load()
        grey = page.convert('L')
        grey.resize((grey.width * 1000 // grey.height, 1000), Image.Resampling.BOX)
    show = min(show, time.perf_counter() - s)
    s = time.perf_counter()
    for page in ImageSequence.Iterator(Image.open(path)):
        page.load()
        third = page.resize((page.width // 3, page.height // 3), Image.Resampling.BOX)
        third.convert('1').save(io.BytesIO(), 'TIFF', compression='group4')
        page.convert('L').resize((page.width // 3, page.height // 3), Image.Resampling.BOX).tobytes()
    render = min(render, time.perf_counter() - s)
print(show * 1000.0 / 20, render * 1000.0 / 20)
)";

struct Toolkit {
    std::vector<SimHandle> pages;
    rcStruct rc{44, 0};
};

void check(std::int32_t code, const char* what) { benchkit::check(code, what); }

// One page of the toolkit's own G4 strip at 300 per inch.
SimHandle pageOver(Bytes& g4, rcStruct& rc)
{
    const SimRationalPair pixels{{std::int32_t(benchpage::kWidth), 1}, {std::int32_t(benchpage::kHeight), 1}};
    // Sizes are fractions: 17/2 by 11/1 is the letter page of 8.5 by 11 inches.
    const SimRationalPair at300{{300, 1}, {300, 1}}, letter{{17, 2}, {11, 1}};
    SimHandle image = 0, page = 0;
    // The image is made over the strip's own bytes, which main keeps in its strips vector until
    // after the pages are destroyed.
    check(SimTbsCreateImg(nullptr, 1, 2, &pixels, 0, &at300, "SIMCOMP_G4_MMR", g4.data(), std::uint32_t(g4.size()), 1,
                          nullptr, 0x2, 0, &image, 0, &rc),
          "image");
    check(SimTbsCreatePage(nullptr, 0, &letter, 0, nullptr, 0, &page, &rc), "page");
    std::uint32_t index = 0;
    check(SimTbsInsertPagePresObj(page, image, 0, nullptr, nullptr, nullptr, 0, 0, &index, &rc), "placing");
    return page;
}

// The display and the window are made and dropped on each call, so the measured time covers the
// setup as well as the drawing.
void show(SimHandle page, rcStruct& rc)
{
    const SimRationalPair at100{{100, 1}, {100, 1}};
    const SimFidelity fidelity{0, 0, 0, 0};
    SimHandle display = 0;
    check(SimTbsCreateDspFromPage(0, page, nullptr, 0, &at100, kWindow, kWindow, 2, &fidelity, nullptr, &display, 0,
                                  &rc),
          "display");
    plat::gdi::Window window(kWindow, kWindow, plat::gdi::DeviceKind::trueColour);
    check(SimTbsDisplayDsp(display, &window.dc(), &window, nullptr, nullptr, &rc), "draw");
    SimTbsDestroyDsp(display, &rc);
}

// Renders one page through a byte source and returns the number of bytes it delivered, which for
// G4 is the compressed size. The bytes themselves are thrown away.
std::size_t render(SimHandle page, std::uint16_t bits, const char* compression, rcStruct& rc, std::int32_t dpi = 100)
{
    SimRegion region{0, {0, 1}, {0, 1}, {0, 1}, {0, 1}};
    SimRationalPair size{{0, 1}, {0, 1}}, resolution{{dpi, 1}, {dpi, 1}};
    SimHandle source = 0;
    std::uint32_t bytesPerLine = 0, lines = 0;
    check(SimTbsCreateByteSrcFromPage(page, &region, 0, &size, 0, &resolution, 1, 0, 0, 1, bits, 1, compression, 0, 0,
                                      0, nullptr, nullptr, &source, &bytesPerLine, &lines, 0, &rc),
          "rendering");
    // Static, so the 64 KB buffer is allocated once and later calls do not pay for it in their
    // timing.
    static Bytes chunk(1 << 16);
    std::size_t total = 0;
    std::uint32_t got = 0;
    // Reading goes on until a call returns a nonzero code or delivers no bytes.
    while (SimTbsReadByteSrc(source, chunk.data(), std::uint32_t(chunk.size()), &got, 0, &rc) == 0 && got > 0)
        total += got;
    SimTbsDestroySrc(source, &rc);
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    benchkit::program = "page_api_bench";
    // An argument that is zero, negative or not a number still gives one round, since atoi returns
    // 0 for plain text.
    benchkit::rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    rcStruct rc{44, 0};
    check(SimTbsInitialize(0, nullptr, &rc), "start");
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::string tif = dir + "/page_api_bench.tif", copy = dir + "/page_api_bench_g4.tif";
    const std::string script = dir + "/page_api_bench.py";

    // Twenty pages in one TIFF, and each page's G4 strip for the toolkit.
    std::vector<Bytes> strips;
    TIFF* t = TIFFOpen(tif.c_str(), "w");
    for (int p = 0; p < kPages; ++p) {
        Bytes bits = benchpage::letterPage();
        // Flips the low four bits of one byte, at a place that moves on by 977 for each page: byte
        // 0 on the first page and byte 977 on the second, wrapping at the end of the bitmap.
        bits[std::size_t(p) * 977 % bits.size()] ^= 0x0F;   // pages that differ a little
        benchpage::setG4PageFields(t);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
        // The whole bitmap goes into strip 0, so the read loop below needs that one strip from
        // each page.
        TIFFWriteEncodedStrip(t, 0, bits.data(), tmsize_t(bits.size()));
        TIFFWriteDirectory(t);
    }
    // Closing finishes the file before it is opened again for reading.
    TIFFClose(t);
    t = TIFFOpen(tif.c_str(), "r");
    // Opening already stands on the first page, so the strip is read before moving on.
    // TIFFReadDirectory returns 0 after the last page.
    do {
        Bytes g4(std::size_t(TIFFRawStripSize(t, 0)));
        // The raw read leaves the strip compressed, so the toolkit decodes the very data that
        // Pillow and tiffcp find in the file.
        TIFFReadRawStrip(t, 0, g4.data(), tmsize_t(g4.size()));
        strips.push_back(std::move(g4));
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    std::vector<SimHandle> pages;
    // The pages are built before any timing starts, so their creation is not in the figures.
    for (Bytes& g4 : strips)
        pages.push_back(pageOver(g4, rc));

    std::printf("milliseconds a page, best of %d, %d pages; ratio = ours / anchor\n\n", benchkit::rounds, kPages);
    std::printf("%-34s %9s %9s %9s   %7s %7s\n", "300-dpi G4 letter pages", "ours", "Pillow", "tiffcp", "Pillow",
                "tiffcp");
    // One measured run covers all twenty pages; perPage divides the result afterwards.
    const benchkit::Figure shown = benchkit::bestFigure([&] {
        for (SimHandle p : pages)
            show(p, rc);
    });
    std::size_t written = 0;
    const benchkit::Figure g4 = benchkit::bestFigure([&] {
        // Overwritten by every page, so the size printed at the end is that of the last page.
        for (SimHandle p : pages)
            written = render(p, 1, "SIMCOMP_G4_MMR", rc);
    });
    const benchkit::Figure grey = benchkit::bestFigure([&] {
        for (SimHandle p : pages)
            render(p, 8, "SIMCOMP_UNCOMPRESSED", rc);
    });
    // The whole page decoded and coded anew, as tiffcp does.
    const benchkit::Figure full = benchkit::bestFigure([&] {
        // 300 dpi is the resolution the pages were made with, so this run differs from the G4 run
        // above only in its output resolution.
        for (SimHandle p : pages)
            render(p, 1, "SIMCOMP_G4_MMR", rc, 300);
    });
    // The unnamed stream is closed at the end of this statement, so the script is complete on disk
    // before Python starts.
    std::ofstream(script) << kPillowScript;
    std::istringstream figures(benchkit::runOutput(std::string(kPython) + " '" + script + "' " +
                                                   std::to_string(benchkit::rounds) + " '" + tif + "' 2>/dev/null"));
    // Both stay 0 if Python or Pillow is not there, because the error text is discarded and
    // nothing can be read.
    double pillowShow = 0, pillowRender = 0;
    figures >> pillowShow >> pillowRender;
    // Each run starts a new process, so the program's start is part of its time.
    const benchkit::Figure tiffcp = benchkit::bestFigure([&] {
        benchkit::runOutput("tiffcp -c g4 '" + tif + "' '" + copy + "' 2>&1");
    });
    // For the figures measured here over all pages. Pillow's are passed to the rows as they are,
    // since the script has divided them already.
    auto perPage = [](double ms) { return ms / kPages; };
    benchkit::row("shown fitted in 1000 pixels", perPage(shown.chosen()), pillowShow, 0);
    benchkit::row("rendered as G4 at 100 dpi", perPage(g4.chosen()), 0, 0);
    benchkit::row("rendered as 8-bit grey at 100 dpi", perPage(grey.chosen()), 0, 0);
    // The script times its G4 and grey output in one loop, so only the sum of the two runs can be
    // set beside it. The separate rows pass 0 where there is no matching figure.
    benchkit::row("G4 and grey at 100 dpi together", perPage(g4.chosen() + grey.chosen()), pillowRender, 0);
    benchkit::row("G4 at 300 dpi (decoded, coded anew)", perPage(full.chosen()), 0, perPage(tiffcp.chosen()));
    std::printf("\n(G4 at 100 dpi: %zu bytes a page; tiffcp's figure is the whole program a page)\n", written);

    // The pages are destroyed while the toolkit is still running; SimTbsTerminate comes last.
    for (SimHandle p : pages)
        SimTbsDestroyPage(p, &rc);
    for (const std::string& f : {tif, copy, script})
        std::remove(f.c_str());
    SimTbsTerminate(&rc);
    return 0;
}
