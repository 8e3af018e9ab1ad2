// display_bench — a 300-dpi G4 letter page shown in a 1000-pixel 24-bit
// window, beside Pillow and ImageMagick doing the same scaling of the same
// TIFF in the same run:
// - the first draw (display built from the page, fitted, and painted)
//   beside Pillow's resize(NEAREST) and ImageMagick's -sample;
// - the same page scaled to grey beside Pillow's resize(BOX).
// Prints milliseconds, best of the rounds (first argument, default 5), by
// the wall clock and by the timing thread's processor time.

#include "imaging/api/device.h"
#include "imaging/model/bench/benchpage.h"
#include "imaging/model/page.h"
#include "imaging/raster/bench/benchkit.h"
#include "imaging/raster/dsp.h"
#include "imaging/raster/s2gbuf.h"
#include "platform/gdisurface.h"

#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace vexa;
using namespace benchpage;

constexpr const char* kPython = "/usr/bin/python3";
constexpr int kWindow = 1000;

constexpr const char* kPillowScript = R"(import sys, time
from PIL import Image
rounds, path, mode = int(sys.argv[1]), sys.argv[2], sys.argv[3]
im = Image.open(path)
im.load()
im = im.convert('L')
w, h = im.width * 1000 // im.height, 1000
wall = cpu = 1e30
for _ in range(rounds):
    s, c = time.perf_counter(), time.thread_time()
    im.resize((w, h), Image.Resampling.NEAREST if mode == 'nearest' else Image.Resampling.BOX)
    wall, cpu = min(wall, time.perf_counter() - s), min(cpu, time.thread_time() - c)
print(wall * 1000.0, cpu * 1000.0)
)";

benchkit::Figure pillow(const std::string& script, const std::string& tif, const char* mode)
{
    std::istringstream figure(benchkit::runOutput(std::string(kPython) + " '" + script + "' " +
                                                  std::to_string(benchkit::rounds) + " '" + tif + "' " + mode +
                                                  " 2>/dev/null"));
    benchkit::Figure f;
    figure >> f.wall >> f.processor;
    return f;
}

// ImageMagick's own timing of ten -sample runs, in milliseconds a run; 0
// when it does not answer.
double magick(const std::string& tif)
{
    const std::string out = benchkit::runOutput("convert -bench 10 '" + tif +
                                                "' -sample x1000 null: 2>&1 | grep -o 'Performance.*' | tail -1");
    const std::size_t at = out.find("elapsed=");
    return at == std::string::npos ? 0.0 : std::atof(out.c_str() + at + 8) / 10.0 * 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    benchkit::program = "display_bench";
    if (argc > 1)
        benchkit::rounds = std::max(1, std::atoi(argv[1]));
    vexamem_Start();
    const std::string dir = std::filesystem::temp_directory_path().string();
    const Bytes bits = letterPage();
    const std::string tif = dir + "/display_bench.tif";
    TIFF* t = TIFFOpen(tif.c_str(), "w");
    setG4PageFields(t);
    TIFFWriteEncodedStrip(t, 0, const_cast<std::uint8_t*>(bits.data()), tmsize_t(bits.size()));
    TIFFClose(t);
    t = TIFFOpen(tif.c_str(), "r");
    Bytes g4(std::size_t(TIFFRawStripSize(t, 0)));
    TIFFReadRawStrip(t, 0, g4.data(), tmsize_t(g4.size()));
    TIFFClose(t);

    Page page(new ListPipe({std::make_shared<PageMetaobj>(NLStr("P", 850), 12240, 15840, Resolution(1440.0, kUnitInch),
                                                          Resolution(1440.0, kUnitInch), 0, nullptr, 0),
                            areaAt(0, 0, 12240, 15840),
                            imageOver(g4, describe(Compression::G4Mmr, kColourBilevel, 1), kWidth, kHeight, 300.0),
                            std::make_shared<EndDocMetaobj>(0)}));
    benchkit::check(page.parse(), "page parse");
    DeviceContext context{DeviceCaps{}};
    SysRes resource(&context);
    auto show = [&] {
        DspParams params;
        params.mode = kDspFit;
        params.dest = Rect::make(0, kWindow, 0, kWindow);
        Dsp* raw = nullptr;
        benchkit::check(Dsp2::createFromPage(raw, &resource, false, page, params), "display");
        std::unique_ptr<Dsp> display(raw);
        plat::gdi::Window window(kWindow, kWindow, plat::gdi::DeviceKind::trueColour);
        benchkit::check(display->display(&window.dc(), &window, Rect{}, Point{}), "draw");
    };
    const std::string script = dir + "/display_bench.py";
    std::ofstream(script) << kPillowScript;

    std::printf("milliseconds a page, best of %d; ratio = ours / anchor\n\n", benchkit::rounds);
    std::printf("%-34s %9s %9s %9s   %7s %7s\n", "300-dpi G4 page in 1000 pixels", "ours", "Pillow", "Magick",
                "Pillow", "Magick");
    unsetenv("VEXA_USEPIXEL_SCALETOGRAY");
    ScaleToGray::forget();
    const benchkit::Figure first = benchkit::bestFigure(show);
    const benchkit::Figure nearest = pillow(script, tif, "nearest");
    benchkit::row("first draw (NEAREST, -sample)", first.chosen(), nearest.chosen(), magick(tif));
    benchkit::clocks(first, nearest);

    setenv("VEXA_USEPIXEL_SCALETOGRAY", "true", 1);
    ScaleToGray::forget();
    DevInfo::stopGlobal();   // the device description reads the switch anew
    const benchkit::Figure grey = benchkit::bestFigure(show);
    const benchkit::Figure box = pillow(script, tif, "box");
    benchkit::row("scaled to grey (BOX)", grey.chosen(), box.chosen(), 0);
    benchkit::clocks(grey, box);

    for (const std::string& f : {tif, script})
        std::remove(f.c_str());
    vexamem_Stop();
    return 0;
}
