// modca_render_bench — twenty pages FOP lays out (text on every page, IOCA
// images on most) read and drawn through the MO:DCA engine at 200 dpi, as
// the viewer's engine manager calls it, beside poppler drawing FOP's PDF of
// the same pages. FOP runs once, untimed. Prints milliseconds a page, best
// of the rounds (first argument, default 3), wall clock, like beside like:
// the engine in this process beside poppler's library (poppler-cpp) in this
// process, and the engine in a process of its own (this program started
// again to draw the pages and keep them nowhere) beside `pdftoppm -r 200`
// writing its pages to /dev/null, each figure holding its program's start.

#include "imaging/raster/bench/benchkit.h"
#include "platform/gdisurface.h"
#include "tests/support/benchload.h"
#include "platform/slot.h"
#include "viewer/engines/modca/bench/engineentries.h"

#include <poppler-document.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 20, kDpi = 200;

std::string fo()
{
    std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<fo:root xmlns:fo="http://www.w3.org/1999/XSL/Format" xmlns:afp="http://xmlgraphics.apache.org/fop/extensions/afp">
 <fo:layout-master-set>
  <fo:simple-page-master master-name="a4" page-width="210mm" page-height="297mm" margin="20mm">
   <fo:region-body/>
  </fo:simple-page-master>
 </fo:layout-master-set>
)";
    for (int p = 1; p <= kPages; ++p) {
        text += " <fo:page-sequence master-reference=\"a4\">\n  <fo:flow flow-name=\"xsl-region-body\">\n";
        for (int line = 1; line <= 30; ++line)
            text += "   <fo:block>Page " + std::to_string(p) + ", line " + std::to_string(line) +
                    ": the pump station's inspection notes, valves, flow and pressure readings.</fo:block>\n";
        if (p % 4 != 0)
            text += std::string("   <fo:block><fo:external-graphic src=\"") + (p % 2 ? "grey.png" : "bits.tif") +
                    "\" afp:resource-level=\"inline\"/></fo:block>\n";
        text += "  </fo:flow>\n </fo:page-sequence>\n";
    }
    return text + "</fo:root>\n";
}

} // namespace

int main(int argc, char** argv)
{
    benchkit::program = "modca_render_bench";
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Started again by itself: the pages of the file drawn once, kept nowhere.
    const bool drawOnce = argc > 2 && std::string(argv[1]) == "--draw";
    benchkit::rounds = drawOnce ? 1 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path dir = drawOnce ? fs::path(argv[2]).parent_path()
                                  : fs::temp_directory_path() / ("modca_render_bench." + std::to_string(::getpid()));
    fs::create_directories(dir);
    if (!drawOnce) {
    std::ofstream(dir / "pages.fo") << fo();
    const std::string made = benchkit::runOutput(
        "/usr/bin/python3 -I '" QAN_DS_FO "/images.py' '" + dir.string() + "' && cd '" + dir.string() +
        "' && fop -q -fo pages.fo -afp pages.afp >/dev/null 2>&1 && fop -q -fo pages.fo -pdf pages.pdf >/dev/null 2>&1 "
        "&& echo made");
    if (made.find("made") == std::string::npos) {
        std::fprintf(stderr, "modca_render_bench: FOP made no pages (is fop installed?)\n");
        return 1;
    }
    }

    const modcabench::StartedEngine engine(QAN_ORVBR_ENGINE, "modca_render_bench");
    const std::uint32_t instance = engine.instance;

    const std::string afp = (dir / "pages.afp").string();
    std::uint32_t pages = 0;
    long pixels = 0;
    // The file read and its pages drawn, as the viewer opens a document anew.
    const benchkit::Figure ours = benchkit::bestFigure([&] {
        const std::uint32_t doc = engine.initDocument(instance);
        const std::uint32_t file = engine.initFile(instance, afp.c_str(), nullptr);
        benchkit::check(engine.addFile(doc, file) != 1, "reading the AFP file");
        pages = engine.pageCount(doc);
        pixels = 0;
        for (std::uint16_t n = 1; n <= pages; ++n) {
            const std::uint32_t page = engine.initPage(doc, n);
            const QzSizeRecord size = engine.pageSize(page), dpi = engine.resolution(page);
            const QzSizeRecord at{size.x * kDpi / dpi.x, size.y * kDpi / dpi.y};
            plat::gdi::Bitmap* bitmap = plat::Slot<plat::gdi::Bitmap>::fromId(engine.toBitmap(page, nullptr, at)).release();
            benchkit::check(bitmap == nullptr, "drawing a page");
            pixels += long(at.x) * at.y;
            plat::gdi::deleteObject(bitmap);
            engine.deinitPage(page);
        }
        engine.deinitDocument(doc);
        engine.deinitFile(file);
    });
    benchkit::check(pages != kPages, "counting the pages");
    if (drawOnce) {
        return 0;
    }
    const std::string pdf = (dir / "pages.pdf").string();
    // poppler in this process: the file opened and each page drawn at 200 dpi.
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    int popplerPages = 0;
    const benchkit::Figure popplerHere = benchkit::bestFigure([&] {
        std::unique_ptr<poppler::document> document(poppler::document::load_from_file(pdf));
        benchkit::check(!document, "poppler's opening of the PDF");
        popplerPages = document->pages();
        for (int n = 0; n < popplerPages; ++n) {
            std::unique_ptr<poppler::page> page(document->create_page(n));
            benchkit::check(!page || !renderer.render_page(page.get(), kDpi, kDpi).is_valid(), "poppler's page");
        }
    });
    benchkit::check(popplerPages != kPages, "poppler's pages");
    // Each as a process of its own, its pages kept nowhere.
    char self[4096] = {};
    benchkit::check(::readlink("/proc/self/exe", self, sizeof self - 1) <= 0, "finding this program");
    const benchkit::Figure oursProcess = benchkit::bestFigure([&] {
        benchkit::check(benchkit::runOutput(std::string("'") + self + "' --draw '" + afp + "' > /dev/null 2>&1; echo $?") != "0\n",
                        "the drawing process");
    });
    const benchkit::Figure pdftoppm = benchkit::bestFigure([&] {
        benchkit::runOutput("pdftoppm -r " + std::to_string(kDpi) + " '" + pdf + "' > /dev/null 2>&1");
    });

    std::printf("milliseconds a page, best of %d, %d A4 pages at %d dpi (%.1f Mpixels a page); ratio = ours / anchor; "
                "%s\n\n",
                benchkit::rounds, kPages, kDpi, double(pixels) / pages / 1e6, qantest::loadAverageText().c_str());
    std::printf("%-34s %9s %9s %9s   %7s %7s\n", "FOP's pages: text, IOCA images", "ours", "poppler", "", "poppler",
                "");
    benchkit::row("in process, beside poppler-cpp", ours.wall / kPages, popplerHere.wall / kPages, 0);
    benchkit::row("as a process, beside pdftoppm", oursProcess.wall / kPages, pdftoppm.wall / kPages, 0);
    std::printf("\n(in process: the engine's entry points and poppler-cpp in this program; as a process: this program"
                "\n started to draw the pages, and pdftoppm writing its PPM pages to /dev/null)\n");
    fs::remove_all(dir);
    return 0;
}
