// viewer_bench — the page view as its user waits for it: a document opened
// until its first page is on the screen, and a turn to the next page until
// that one is, for twenty pages of FOP's AFP and twenty pages of a G4 TIFF
// (FOP's PDF drawn at 200 dpi, bilevel). Ours goes the program's own way: a
// viewer document and its page view in a window of 850 x 1100 on the
// offscreen platform, the engines through the engine manager, the page
// fitted within the window. The anchors draw the same pages at the same size
// into a widget of that size: poppler of FOP's PDF, Qt's QImageReader of the
// TIFF. FOP and pdftoppm run once, untimed.
//
// A turn is timed twice in the same run: with the event loop run between
// turns, as while the user reads a page, so that the view opens the next page
// ahead; and back to back, the event loop not run, so that every turn opens
// its page itself (the view without its look-ahead). The event loop's time
// between turns is printed apart. Milliseconds, best of the rounds (first
// argument, default 3), wall clock.
//
// A long TIFF beside the short one: the same pages fifty times over, 1,000
// pages, opened, turned to the next page and turned to its last page, and
// its pages' thumbnails built into a comment file of its own, as the
// thumbnail bar has them built; the 20 pages' figures its anchor.

#include "imaging/raster/bench/benchkit.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/viewdoc.h"
#include "viewer/document/viewfileobject.h"
#include "viewer/view/viewview.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QWidget>

#include <poppler-document.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 20, kWidth = 850, kHeight = 1100;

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

// The figures of one way of showing the pages: the open, and a turn (the
// mean of the turns of a round), best of the rounds.
struct Figures {
    double open = 1e30, turn = 1e30, between = 1e30;
    void keep(double o, double t, double b)
    {
        open = std::min(open, o);
        turn = std::min(turn, t);
        between = std::min(between, b);
    }
};

// The page's picture in the page view's Qt widgets: the view hands its
// picture control over to Qt's widgets through Qt's queue of events.
void show(viewer::CViewView& view)
{
    view.Picture();
    QCoreApplication::sendPostedEvents();
}

// A page view of a document in a window, as the program's frame holds it,
// with the file opened in it and its first page shown.
struct OpenedView {
    viewer::CViewDoc doc;
    std::shared_ptr<viewer::CViewView> view;
    double openMs = 0, openCpuMs = 0;

    explicit OpenedView(const std::string& path) : view(std::make_shared<viewer::CViewView>(&doc))
    {
        benchkit::check(!view->create(), "the page view's window");
        view->move({0, 0, kWidth, kHeight});
        view->show();
        doc.AddView(view);
        plat::pumpMessages();
        const double start = benchkit::wallMs(), startCpu = benchkit::processorMs();
        benchkit::check(!doc.AddFileToDocument(path.c_str(), nullptr), "opening the document");
        view->OnInitialUpdate();
        view->ActivateView(false);
        show(*view);
        openMs = benchkit::wallMs() - start;
        openCpuMs = benchkit::processorMs() - startCpu;
        benchkit::check(view->CurrentPage() != 1 || view->pageHandle == 0, "showing the first page");
    }
    ~OpenedView()
    {
        view->ClosePage();
        view->destroy();
        plat::pumpMessages();
    }
    OpenedView(const OpenedView&) = delete;
    OpenedView& operator=(const OpenedView&) = delete;
};

// The page view of a document in a window, as the program's frame holds it.
Figures ours(const std::string& path, bool readBetween)
{
    Figures best;
    for (int r = 0; r < benchkit::rounds; ++r) {
        OpenedView opened(path);
        viewer::CViewView* view = opened.view.get();
        double start = 0, turns = 0, between = 0;
        for (std::uint16_t n = 2; n <= kPages; ++n) {
            if (readBetween) {
                start = benchkit::wallMs();
                plat::pumpMessages();
                between += benchkit::wallMs() - start;
            }
            start = benchkit::wallMs();
            view->ViewPage(n);
            show(*view);
            turns += benchkit::wallMs() - start;
            benchkit::check(view->CurrentPage() != n, "turning the page");
        }
        best.keep(opened.openMs, turns / (kPages - 1), between / (kPages - 1));
    }
    return best;
}

// A document's open, its turn to the next page (the mean of the turns to
// pages 2 to 5, the event loop run between them), its turn to its last
// page and its thumbnails, best of the rounds; the open and the thumbnails
// also by this thread's processor time, which a crowded machine's waits for
// a core leave out.
struct Paging {
    double open = 1e30, next = 1e30, last = 1e30, thumbnails = 1e30, openCpu = 1e30, thumbnailsCpu = 1e30;
};

Paging paging(const std::string& path, std::uint16_t pages)
{
    Paging best;
    for (int r = 0; r < benchkit::rounds; ++r) {
        OpenedView opened(path);
        viewer::CViewView* view = opened.view.get();
        best.open = std::min(best.open, opened.openMs);
        best.openCpu = std::min(best.openCpu, opened.openCpuMs);
        double start = 0, turns = 0;
        for (std::uint16_t n = 2; n <= 5; ++n) {
            plat::pumpMessages();
            start = benchkit::wallMs();
            view->ViewPage(n);
            show(*view);
            turns += benchkit::wallMs() - start;
            benchkit::check(view->CurrentPage() != n, "turning the page");
        }
        best.next = std::min(best.next, turns / 4);
        plat::pumpMessages();
        start = benchkit::wallMs();
        view->ViewPage(pages);
        show(*view);
        best.last = std::min(best.last, benchkit::wallMs() - start);
        benchkit::check(view->CurrentPage() != pages, "turning to the last page");
        // Every page's thumbnail, into a comment file made afresh.
        viewer::CViewFileObject* file = opened.doc.Files().front();
        fs::remove(viewer::CViewFileObject::MakeCommentName(path));
        start = benchkit::wallMs();
        const double startCpu = benchkit::processorMs();
        benchkit::check(!file->RebuildThumbnails(), "building the thumbnails");
        best.thumbnails = std::min(best.thumbnails, benchkit::wallMs() - start);
        best.thumbnailsCpu = std::min(best.thumbnailsCpu, benchkit::processorMs() - startCpu);
        benchkit::check(!fs::exists(viewer::CViewFileObject::MakeCommentName(path)), "the thumbnails' comment file");
    }
    return best;
}

// A widget that paints a page fitted within it, as a plain viewer does.
class PageWidget : public QWidget {
public:
    QImage page;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (page.isNull())
            return;
        const QSize fitted = page.size().scaled(size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(QPoint(0, 0), fitted), page);
    }
};

Figures anchor(const std::function<void()>& open, const std::function<QImage(int)>& draw)
{
    Figures best;
    PageWidget widget;
    widget.resize(kWidth, kHeight);
    widget.show();
    QApplication::processEvents();
    for (int r = 0; r < benchkit::rounds; ++r) {
        double start = benchkit::wallMs();
        open();
        widget.page = draw(0);
        widget.repaint();
        const double opened = benchkit::wallMs() - start;
        benchkit::check(widget.page.isNull(), "the anchor's first page");
        double turns = 0;
        for (int n = 1; n < kPages; ++n) {
            start = benchkit::wallMs();
            widget.page = draw(n);
            widget.repaint();
            turns += benchkit::wallMs() - start;
            benchkit::check(widget.page.isNull(), "the anchor's page");
        }
        best.keep(opened, turns / (kPages - 1), 0);
    }
    return best;
}

void print(const char* what, const Figures& ahead, const Figures& plain, const Figures& other, const char* name)
{
    std::printf("\n%s\n", what);
    std::printf("  %-46s %9s %9s %8s\n", "", "ours", name, "ratio");
    std::printf("  %-46s %9.2f %9.2f %7.2fx\n", "open to the first page", ahead.open, other.open,
                ahead.open / other.open);
    std::printf("  %-46s %9.2f %9.2f %7.2fx\n", "page turn, next page opened ahead", ahead.turn, other.turn,
                ahead.turn / other.turn);
    std::printf("  %-46s %9.2f %9.2f %7.2fx\n", "page turn, back to back (nothing ahead)", plain.turn, other.turn,
                plain.turn / other.turn);
    std::printf("  %-46s %9.2f\n", "(the event loop between turns, ours)", ahead.between);
}

} // namespace

int main(int argc, char** argv)
{
    benchkit::program = "viewer_bench";
    benchkit::rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const fs::path dir = fs::temp_directory_path() / ("viewer_bench." + std::to_string(::getpid()));
    fs::create_directories(dir / "home");
    ::setenv("QAN_HOME", (dir / "home").c_str(), 1);
    std::ofstream(dir / "pages.fo") << fo();
    const std::string d = "'" + dir.string() + "'";
    std::string tiffs;
    for (int p = 1; p <= kPages; ++p) {
        char name[32];
        std::snprintf(name, sizeof name, " page-%02d.tif", p);
        tiffs += name;
    }
    const std::string made = benchkit::runOutput(
        "/usr/bin/python3 -I '" QAN_DS_FO "/images.py' " + d + " && cd " + d +
        " && fop -q -fo pages.fo -afp pages.afp >/dev/null 2>&1 && fop -q -fo pages.fo -pdf pages.pdf >/dev/null 2>&1"
        " && pdftoppm -r 200 -mono -tiff pages.pdf page >/dev/null 2>&1 && tiffcp -c g4" + tiffs +
        " pages.tif >/dev/null 2>&1 && echo made");
    if (made.find("made") == std::string::npos) {
        std::fprintf(stderr, "viewer_bench: FOP, pdftoppm or tiffcp made no pages\n");
        return 1;
    }
    benchkit::check(plat::profileWriteStrings({{"QZIMG", "EnginesTotal", "1"},
                                               {"QZIMG", "EnginesToLoad", "1"},
                                               {"QZIMG", "Engine_1", "1"},
                                               {"Engine_1", "FileName", QAN_ORVBR_ENGINE}},
                                              "VUZozaro.ini"),
                    "writing the engine list");
    qzImgInitResource("ENU");
    benchkit::check(viewer::documentApp().EngineServer() == 0, "the engine server");
    viewer::documentHost().profile = (dir / "home" / "lumoview.ini").string();
    plat::profileWriteString("View Options", "Initial Fit", "PAGE_WITHIN", viewer::documentHost().profile.c_str());
    viewer::documentHost().message = [](const std::string& text, plat::UINT) {
        std::fprintf(stderr, "viewer_bench: %s\n", text.c_str());
        std::exit(1);
    };
    viewer::viewHost().messageBox = [](const std::string& text, plat::UINT) {
        std::fprintf(stderr, "viewer_bench: the view says: %s\n", text.c_str());
        return 1;
    };

    const std::string afp = (dir / "pages.afp").string(), pdf = (dir / "pages.pdf").string(),
                      tif = (dir / "pages.tif").string();
    const Figures afpAhead = ours(afp, true), afpPlain = ours(afp, false);
    const Figures tifAhead = ours(tif, true), tifPlain = ours(tif, false);

    std::unique_ptr<poppler::document> document;
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    poppler::image rendered;
    const Figures popplerFigures = anchor(
        [&] {
            document.reset(poppler::document::load_from_file(pdf));
            benchkit::check(!document, "poppler's opening of the PDF");
        },
        [&](int n) {
            std::unique_ptr<poppler::page> page(document->create_page(n));
            if (!page)
                return QImage();
            // The page fitted within the widget, as ours fits it.
            const poppler::rectf box = page->page_rect();
            const double dpi = std::min(kWidth / (box.width() / 72.0), kHeight / (box.height() / 72.0));
            rendered = renderer.render_page(page.get(), dpi, dpi);
            return QImage(reinterpret_cast<const uchar*>(rendered.const_data()), rendered.width(), rendered.height(),
                          rendered.bytes_per_row(), QImage::Format_ARGB32);
        });
    std::unique_ptr<QImageReader> reader;
    const Figures qtFigures = anchor([&] { reader = std::make_unique<QImageReader>(QString::fromStdString(tif)); },
                                     [&](int n) {
                                         if (!reader->jumpToImage(n))
                                             return QImage();
                                         return reader->read();
                                     });

    std::printf("milliseconds, best of %d; %d pages in a window of %d x %d, each page fitted within it; "
                "ratio = ours / anchor\n",
                benchkit::rounds, kPages, kWidth, kHeight);
    print("FOP's AFP (text, IOCA images); the anchor poppler of FOP's PDF", afpAhead, afpPlain, popplerFigures,
          "poppler");
    print("FOP's pages as a G4 TIFF at 200 dpi; the anchor Qt's QImageReader", tifAhead, tifPlain, qtFigures,
          "QImage");
    std::printf("\n(ours: the viewer document and its page view, the engines through the engine manager;\n"
                " the anchors: the page drawn and painted into a widget of the same size)\n");

    // The long TIFF: the short one's pages fifty times over.
    constexpr std::uint16_t kLongPages = kPages * 50;
    std::string copies;
    for (int c = 0; c < kLongPages / kPages; ++c)
        copies += " pages.tif";
    const std::string longMade =
        benchkit::runOutput("cd " + d + " && tiffcp" + copies + " long.tif >/dev/null 2>&1 && echo made");
    benchkit::check(longMade.find("made") == std::string::npos, "tiffcp's long TIFF");
    const Paging shortTif = paging(tif, kPages), longTif = paging((dir / "long.tif").string(), kLongPages);
    std::printf("\nThe G4 TIFF of %d pages beside the same pages as one of %d (ours, best of %d, %s)\n",
                kPages, kLongPages, benchkit::rounds, benchkit::loadAverage().c_str());
    std::printf("  %-46s %9d %9d %8s\n", "", kPages, kLongPages, "ratio");
    for (const auto& [what, a, b] : {std::tuple{"open to the first page", shortTif.open, longTif.open},
                                     std::tuple{"open to the first page, processor time", shortTif.openCpu,
                                                longTif.openCpu},
                                     std::tuple{"page turn to the next page", shortTif.next, longTif.next},
                                     std::tuple{"page turn to the last page", shortTif.last, longTif.last},
                                     std::tuple{"every page's thumbnail built", shortTif.thumbnails,
                                                longTif.thumbnails},
                                     std::tuple{"every page's thumbnail built, processor time",
                                                shortTif.thumbnailsCpu, longTif.thumbnailsCpu}})
        std::printf("  %-46s %9.2f %9.2f %7.2fx\n", what, a, b, b / a);
    viewer::viewHost() = {};
    viewer::documentApp().ShutDownEngines();
    fs::remove_all(dir);
    return 0;
}
