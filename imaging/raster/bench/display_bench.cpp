// display_bench — a 300-dpi G4 letter page shown in a 1000-pixel 24-bit
// window, beside Pillow and ImageMagick doing the same scaling of the same
// TIFF in the same run:
// - the first draw (display built from the page, fitted, and painted into
//   the open window) beside Pillow's resize(NEAREST) and ImageMagick's
//   -sample;
// - the same page scaled to grey beside Pillow's resize(BOX).
// Ours decodes the G4 page in every round; Pillow is timed both ways: the
// resize of the page decoded beforehand, and open, decode and resize.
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

// Pillow's resize of the page already decoded, or with the TIFF opened and
// its G4 strip decoded in every round as ours is ("open").
constexpr const char* kPillowScript = R"(import sys, time
from PIL import Image
rounds, path, mode, opened = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4] == 'open'
nearest = mode == 'nearest'
filt = Image.Resampling.NEAREST if nearest else Image.Resampling.BOX
def page():
    im = Image.open(path)
    im.load()
    # NEAREST samples the bilevel page as it is; BOX needs grey.
    return im if nearest and opened else im.convert('L')
im = page()
w, h = im.width * 1000 // im.height, 1000
wall = cpu = 1e30
for _ in range(rounds):
    s, c = time.perf_counter(), time.thread_time()
    (page() if opened else im).resize((w, h), filt)
    wall, cpu = min(wall, time.perf_counter() - s), min(cpu, time.thread_time() - c)
print(wall * 1000.0, cpu * 1000.0)
)";

benchkit::Figure pillow(const std::string& script, const std::string& tif, const char* mode, const char* opened)
{
    std::istringstream figure(benchkit::runOutput(std::string(kPython) + " '" + script + "' " +
                                                  std::to_string(benchkit::rounds) + " '" + tif + "' " + mode + " " +
                                                  opened + " 2>/dev/null"));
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
    const std::string tif = dir + "/display_bench.tif";
    const Bytes g4 = writeG4Page(tif);

    Page page(new ListPipe({std::make_shared<PageMetaobj>(NLStr("P", 850), 12240, 15840, Resolution(1440.0, kUnitInch),
                                                          Resolution(1440.0, kUnitInch), 0, nullptr, 0),
                            areaAt(0, 0, 12240, 15840),
                            imageOver(g4, describe(Compression::G4Mmr, kColourBilevel, 1), kWidth, kHeight, 300.0),
                            std::make_shared<EndDocMetaobj>(0)}));
    benchkit::check(page.parse(), "page parse");
    DeviceContext context{DeviceCaps{}};
    SysRes resource(&context);
    // The window is there before the page is shown, as a viewer's is.
    plat::gdi::Window window(kWindow, kWindow, plat::gdi::DeviceKind::trueColour);
    auto show = [&] {
        DspParams params;
        params.mode = kDspFit;
        params.dest = Rect::make(0, kWindow, 0, kWindow);
        Dsp* raw = nullptr;
        benchkit::check(Dsp2::createFromPage(raw, &resource, false, page, params), "display");
        std::unique_ptr<Dsp> display(raw);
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
    const benchkit::Figure nearest = pillow(script, tif, "nearest", "decoded");
    const benchkit::Figure nearestOpened = pillow(script, tif, "nearest", "open");
    benchkit::row("first draw (NEAREST, -sample)", first.chosen(), nearest.chosen(), magick(tif));
    benchkit::clocks(first, nearest);
    benchkit::row("  Pillow with open and decode", first.chosen(), nearestOpened.chosen(), 0);
    benchkit::clocks(first, nearestOpened);

    setenv("VEXA_USEPIXEL_SCALETOGRAY", "true", 1);
    ScaleToGray::forget();
    DevInfo::stopGlobal();   // the device description reads the switch anew
    const benchkit::Figure grey = benchkit::bestFigure(show);
    const benchkit::Figure box = pillow(script, tif, "box", "decoded");
    const benchkit::Figure boxOpened = pillow(script, tif, "box", "open");
    benchkit::row("scaled to grey (BOX)", grey.chosen(), box.chosen(), 0);
    benchkit::clocks(grey, box);
    benchkit::row("  Pillow with open and decode", grey.chosen(), boxOpened.chosen(), 0);
    benchkit::clocks(grey, boxOpened);

    for (const std::string& f : {tif, script})
        std::remove(f.c_str());
    vexamem_Stop();
    return 0;
}
