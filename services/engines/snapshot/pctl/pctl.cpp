// services/engines/snapshot/pctl/pctl.cpp — the viewer control library: PDF
// pages drawn with poppler, DXF drawings read with dxflib and drawn as
// lines, raster images read and drawn by pctlimage (Qt's image readers and
// libtiff; MO:DCA, IOCA, PPDS, PCX and DCX through the viewer's engines) and
// text documents by pctltext (cairo), each loaded only for its files;
// pictures exported as TIFF through libtiff.

#include "services/engines/snapshot/pctl/pctl.h"
#include "services/engines/snapshot/pctl/raster.h"
#include "services/engines/snapshot/pctl/text.h"

#include "platform/export.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace pctl {

// A picture of 0xFFRRGGBB pixels, row after row.
struct Canvas {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// State of one viewer control. At most one source is filled at a time (raster, text, pdf or
// lines), because openFile empties all four before it reads; render picks its drawing path by
// which one is present. info.extents is the whole picture, while view is the part last set by the
// caller and starts out equal to it.
struct Control {
    NotifyCallback notify = nullptr;
    Rect rect{};
    FileInfo info{};
    Extents view{};
    // Held with red in the lowest byte and turned round by rgbOf at each use. Entry 0 is the ink
    // for lines and text, entry 1 the paper; the drawing code reads no others.
    std::uint32_t colors[4] = {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF};
    int flagsA = 0x60, flagsB = 0;
    // Raster and text are raw handles owned by their modules. Deleting the control does not
    // release them, so closeSource must run first.
    RasterImage* raster = nullptr;
    TextPage* text = nullptr;
    std::unique_ptr<poppler::document> pdf;
    std::vector<std::array<double, 4>> lines;   // a drawing's segments: x1, y1, x2, y2
    // Bits per pixel as answered to kPalette: 1 for a drawing, 24 for PDF and text pages, the
    // reader's own figure for raster images.
    int sourceBits = 0;
    std::vector<std::uint32_t> sourcePalette;
};

namespace {

std::string g_settings;
// The controls alive now. PAN_SendMessage and PAN_DestroyControl look a pointer up here before
// they touch what it points to, so a stale or null one is ignored.
std::set<Control*> g_controls;
int g_error = 0;

std::uint32_t rgbOf(std::uint32_t colorValue)   // red + 256 green + 65536 blue → 0xRRGGBB
{
    // Swaps the outer bytes and leaves green in place: 0x0000FF, pure red, becomes 0xFF0000.
    return ((colorValue & 0xFF) << 16) | (colorValue & 0xFF00) | ((colorValue >> 16) & 0xFF);
}

// The one entry of a module of ours from the folder this library was
// loaded from; null when the module is not there.
template <class Api>
const Api* moduleApi(const char* module, const char* entryName)
{
    // The address of this very function lies inside this library, so dladdr answers with the
    // library's own path.
    Dl_info self{};
    if (!::dladdr(reinterpret_cast<void*>(&moduleApi<Api>), &self) || !self.dli_fname)
        return nullptr;
    std::string folder = self.dli_fname;
    // Keeps the slash: "/opt/a/lib.so" gives "/opt/a/". With no slash, npos + 1 wraps to 0 and the
    // folder is empty, which leaves the search to the loader's usual paths.
    folder = folder.substr(0, folder.find_last_of('/') + 1);
    // The handle is deliberately left open for the life of the process, since the returned table
    // and its functions live in the module. RTLD_NOW makes an unresolved symbol fail here instead
    // of at a later call.
    void* handle = ::dlopen((folder + module).c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry = handle ? reinterpret_cast<const Api* (*)()>(::dlsym(handle, entryName)) : nullptr;
    return entry ? entry() : nullptr;
}

const RasterApi* rasterApi()
{
    // Looked up at the first call only. A failed load is remembered as null too, so callers must
    // test the result each time.
    static const RasterApi* api = moduleApi<RasterApi>("libpctlimage.so", "pctl_RasterApi");
    return api;
}

// The documents only the viewer's engines read, drawn by the engine that
// owns them through the engine manager (in pctlimage too).
const RasterApi* engineApi()
{
    static const RasterApi* api = moduleApi<RasterApi>("libpctlimage.so", "pctl_EngineApi");
    return api;
}

bool onlyEnginesRead(const std::string& file)
{
    for (const char* extension : {".afp", ".mda", ".modca", ".ica", ".ioca", ".ppds", ".pcx", ".dcx"})
        if (endsWith(file, extension))
            return true;
    return false;
}

const TextApi* textApi()
{
    static const TextApi* api = moduleApi<TextApi>("libpctltext.so", "pctl_TextApi");
    return api;
}

void closeSource(Control* c)
{
    // Images opened through engineApi() are closed here as well, so both readers must hand out
    // handles that this one close accepts.
    if (c->raster && rasterApi())
        rasterApi()->close(c->raster);
    // Clearing the handle makes a second call harmless. The PDF and the line list are left alone,
    // as their own members free them.
    c->raster = nullptr;
    if (c->text && textApi())
        textApi()->close(c->text);
    c->text = nullptr;
}

// A DXF drawing's lines, polylines, circles and arcs as segments.
class DxfLines : public DL_CreationAdapter {
public:
    // Keeps a reference, so the vector must outlive the reader. Segments are appended to what it
    // already holds.
    explicit DxfLines(std::vector<std::array<double, 4>>& out) : out_(out) {}
    void addLine(const DL_LineData& d) override { add(d.x1, d.y1, d.x2, d.y2); }
    void addPolyline(const DL_PolylineData& d) override
    {
        // A polyline that is still open gets its closing segment before its state is overwritten
        // by the new one.
        closePolyline();
        // Bit 1 of the DXF polyline flags marks a closed outline.
        closed_ = (d.flags & 1) != 0;
        first_ = true;
    }
    void addVertex(const DL_VertexData& d) override
    {
        // The first vertex only sets the start; each later one adds a segment from its
        // predecessor. A closed triangle thus gets two segments here and its third from
        // closePolyline.
        if (!first_)
            add(lastX_, lastY_, d.x, d.y);
        else {
            startX_ = d.x;
            startY_ = d.y;
        }
        first_ = false;
        lastX_ = d.x;
        lastY_ = d.y;
        open_ = true;
    }
    // Both end calls may arrive for the same polyline. The second finds open_ already false and
    // adds nothing.
    void endEntity() override { closePolyline(); }
    void endSequence() override { closePolyline(); }
    void addCircle(const DL_CircleData& d) override { arc(d.cx, d.cy, d.radius, 0, 360); }
    void addArc(const DL_ArcData& d) override
    {
        // Angles past a turn, or below none, name a direction within one.
        const auto direction = [](double angle) {
            const double a = std::fmod(angle, 360);
            return a < 0 ? a + 360 : a;
        };
        // fmod keeps the sign of its argument, hence the added turn for negative angles: -90
        // becomes 270 and 450 becomes 90.
        const double from = direction(d.angle1), to = direction(d.angle2);
        // Arcs run counter-clockwise from the first angle. One from 350 to 10 is drawn as 350 to
        // 370, twenty degrees through zero, and not 340 degrees backwards.
        arc(d.cx, d.cy, d.radius, from, to < from ? to + 360 : to);
    }
    // Closes a polyline that the file's end left open; openDrawing calls it once reading is over.
    void finish() { closePolyline(); }

private:
    // A coordinate that is no finite number ("nan", "1e999") leaves its
    // segment out: it has no place in the drawing.
    void add(double x1, double y1, double x2, double y2)
    {
        // Caps a drawing at two million segments of 32 bytes, about 64 MB. Further ones are
        // dropped silently and the drawing still opens.
        if (out_.size() < 2000000 && std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2))
            out_.push_back({x1, y1, x2, y2});
    }
    // From and to in degrees, at most a turn apart.
    void arc(double cx, double cy, double r, double from, double to)
    {
        // Must come before the step count, because converting a value that is not finite to int is
        // undefined.
        if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(r))
            return;
        // About five degrees a segment and never fewer than four: a full circle gets 72, a quarter
        // turn 18, and a 12 degree arc four of 3 degrees.
        const int steps = std::max(4, int((to - from) / 5));
        const double step = (to - from) / steps * M_PI / 180;
        double a = from * M_PI / 180;
        for (int i = 0; i < steps; ++i, a += step)
            add(cx + r * std::cos(a), cy + r * std::sin(a), cx + r * std::cos(a + step), cy + r * std::sin(a + step));
    }
    void closePolyline()
    {
        // Uses the start kept by the first vertex. Without a vertex open_ is false, so a stale
        // start from an earlier polyline is never joined.
        if (open_ && closed_)
            add(lastX_, lastY_, startX_, startY_);
        open_ = false;
        closed_ = false;
    }
    std::vector<std::array<double, 4>>& out_;
    bool first_ = true, open_ = false, closed_ = false;
    double startX_ = 0, startY_ = 0, lastX_ = 0, lastY_ = 0;
};

bool openDrawing(Control* c, const std::string& file)
{
    // The reader writes straight into the control's list, which openFile has emptied beforehand.
    DxfLines reader(c->lines);
    DL_Dxf dxf;
    if (!dxf.in(file, &reader))
        return false;
    reader.finish();
    // A file with none of the entities DxfLines collects counts as not opened. The test also
    // guards the reads of lines[0] below.
    if (c->lines.empty())
        return false;
    // The box starts at the first segment's end and not at zero; otherwise a drawing far from the
    // origin would be stretched to include it.
    Extents e{c->lines[0][0], c->lines[0][1], 0, c->lines[0][0], c->lines[0][1], 0};
    for (const auto& l : c->lines) {
        e.xMin = std::min({e.xMin, l[0], l[2]});
        e.yMin = std::min({e.yMin, l[1], l[3]});
        e.xMax = std::max({e.xMax, l[0], l[2]});
        e.yMax = std::max({e.yMax, l[1], l[3]});
    }
    c->info.kind = kKindVector;
    c->info.extents = e;
    c->info.scaleX = 1.0;
    c->info.scaleY = 1.0;
    c->info.unitFactor = 1.0;
    // One colour on paper, so a single bit is enough.
    c->sourceBits = 1;
    return true;
}

// Plain text files by their extension.
bool isTextName(const std::string& file)
{
    for (const char* extension : {".txt", ".text", ".log", ".csv", ".asc"})
        if (endsWith(file, extension))
            return true;
    return false;
}

// A name without an extension (README, a log's rotated copy) says nothing
// of what the file holds.
bool hasNoExtension(const std::string& file)
{
    // A dot before the last slash belongs to a folder: "/var/log.d/messages" has no extension,
    // while "/tmp/notes.old" has one. A leading dot, as in "/home/.profile", counts as an
    // extension.
    const std::size_t slash = file.find_last_of('/'), dot = file.find_last_of('.');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash);
}

bool openText(Control* c, const char* path)
{
    const TextApi* api = textApi();
    double width = 0, height = 0;
    // The module lays out the page and reports its size through width and height, which become the
    // extents below.
    c->text = api ? api->open(path, &width, &height) : nullptr;
    if (!c->text)
        return false;
    // A page, as a PDF page is: y grows upwards, drawn at any scale.
    c->info.kind = kKindVector;
    c->info.extents = Extents{0, 0, 0, width, height, 0};
    c->info.unitFactor = 1.0;
    c->sourceBits = 24;
    return true;
}

bool openFile(Control* c, const char* path)
{
    // Everything from the previous file goes before the new one is tried. On failure info.kind
    // therefore stays 0, which is what kFileInfo then returns.
    c->info = FileInfo{};
    closeSource(c);
    c->pdf.reset();
    c->lines.clear();
    if (!path)
        return false;
    const std::string file = path;
    // Copies at most 395 characters. The terminator comes from the zeroed info above, since
    // strncpy adds none to a path that fills the space. The file itself is opened by its full
    // path.
    std::strncpy(c->info.path, path, sizeof c->info.path - 1);
    if (endsWith(file, ".dxf")) {
        if (!openDrawing(c, file))
            return false;
    } else if (endsWith(file, ".pdf")) {
        c->pdf.reset(poppler::document::load_from_file(file));
        // A document that needs a password or has no page counts as not opened, and is dropped so
        // that render does not find it.
        if (!c->pdf || c->pdf->is_locked() || c->pdf->pages() < 1) {
            c->pdf.reset();
            return false;
        }
        std::unique_ptr<poppler::page> page(c->pdf->create_page(0));
        if (!page)
            return false;
        // Only the first page is shown. Its media box is measured in points, and just the width
        // and height are kept, so the extents begin at 0, 0 wherever the box lies.
        const poppler::rectf box = page->page_rect(poppler::media_box);
        c->info.kind = kKindVector;
        c->info.extents = Extents{0, 0, 0, box.width(), box.height(), 0};
        c->info.unitFactor = 1.0;
        c->sourceBits = 24;
    } else if (isTextName(file)) {
        if (!openText(c, path))
            return false;
    } else {
        // Both readers' images are drawn and let go by pctlimage's one pair.
        const RasterApi* api = onlyEnginesRead(file) ? engineApi() : rasterApi();
        RasterInfo raster;
        c->raster = api ? api->open(path, &raster) : nullptr;
        if (c->raster) {
            c->sourceBits = raster.bits;
            // An image without a colour table leaves this empty, and kPalette then answers with
            // greys.
            c->sourcePalette.assign(raster.palette, raster.palette + raster.paletteCount);
            c->info.kind = kKindRaster;
            c->info.extents = Extents{0, 0, 0, double(raster.width), double(raster.height), 0};
            // Without a resolution in the image the two scales keep the 0 set at the start, which
            // lets a caller tell the cases apart.
            if (raster.hasResolution) {
                c->info.scaleX = 1.0;
                c->info.scaleY = 1.0;
            }
            c->info.unitFactor = 1.0;
        } else if (!hasNoExtension(file) || !openText(c, path)) {
            // Reached when the image reader refused the file. Only a name without an extension
            // gets a second try as text; one with an unknown extension fails at once.
            return false;
        }
    }
    // A newly opened file is viewed whole until kSetView says otherwise.
    c->view = c->info.extents;
    return true;
}

// The page drawn by poppler at that scale, laid onto the canvas with its
// top left corner at (left, top), inside the clip.
void drawPage(Control* c, Canvas& canvas, double scale, double left, double top, const double clip[4])
{
    // The page is created anew for each drawing, while the document stays open in the control.
    std::unique_ptr<poppler::page> page(c->pdf->create_page(0));
    const double pageWidth = c->info.extents.xMax - c->info.extents.xMin;
    const double pageHeight = c->info.extents.yMax - c->info.extents.yMin;
    // The limit is on the whole page at this scale, even if the clip shows little of it. An A4
    // page of 595 × 842 points reaches 1e8 pixels at a scale of about 14.1.
    if (!page || pageWidth * scale * pageHeight * scale <= 0 || pageWidth * scale * pageHeight * scale >= 1e8)
        return;
    // Only the part of the page inside the clip is drawn.
    const double right = left + pageWidth * scale, bottom = top + pageHeight * scale;
    // x0 to y1 is the overlap of page, clip and canvas in whole pixels. The copy loop relies on it
    // to stay inside the canvas.
    const int x0 = std::max({0, int(std::lround(std::max(clip[0], left)))});
    const int y0 = std::max({0, int(std::lround(std::max(clip[1], top)))});
    const int x1 = std::min(canvas.width, int(std::lround(std::min(clip[0] + clip[2], right))));
    const int y1 = std::min(canvas.height, int(std::lround(std::min(clip[1] + clip[3], bottom))));
    if (x1 <= x0 || y1 <= y0)
        return;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    // The same paper colour as the canvas background, so the page does not stand out from its
    // margins.
    renderer.set_paper_color(0xFF000000u | rgbOf(c->colors[1]));
    // PDF units are 72 to the inch, so scale 1 gives one pixel a point and scale 2 renders at 144
    // dpi.
    const double dpi = 72.0 * scale;
    // Where the visible part begins within the rendered page: with left at -30 and the clip at 0,
    // x0 is 0 and fromX is 30.
    const int fromX = std::max(0, x0 - int(std::lround(left))), fromY = std::max(0, y0 - int(std::lround(top)));
    poppler::image drawn = renderer.render_page(page.get(), dpi, dpi, fromX, fromY, x1 - x0, y1 - y0);
    if (!drawn.is_valid())
        return;
    // Takes the smaller size on both axes, so a picture that comes back smaller than asked for is
    // not read past its end.
    const int rows = std::min(drawn.height(), y1 - y0), columns = std::min(drawn.width(), x1 - x0);
    for (int y = 0; y < rows; ++y) {
        // Rows are stepped by bytes_per_row, which need not equal four times the width.
        const auto* from = reinterpret_cast<const std::uint32_t*>(drawn.const_data() + std::size_t(y) * drawn.bytes_per_row());
        std::uint32_t* to = canvas.pixels.data() + std::size_t(y0 + y) * canvas.width + x0;
        for (int x = 0; x < columns; ++x)
            to[x] = 0xFF000000u | from[x];
    }
}

// The drawing's segments inside the view's area, on a picture of width ×
// height (kept in proportion and centred), pixel by pixel.
template <class Plot>
void drawLines(Control* c, const Extents& area, int width, int height, Plot plot)
{
    const double spanX = area.xMax - area.xMin, spanY = area.yMax - area.yMin;
    // A view without width or height draws nothing; the divisions below need both spans above
    // zero.
    if (spanX <= 0 || spanY <= 0)
        return;
    // The tighter side decides: a view of 200 × 100 on 400 × 400 pixels gets scale 2, fills the
    // width and leaves 100 pixels above and below.
    const double scale = std::min(width / spanX, height / spanY);
    const double offsetX = (width - spanX * scale) / 2, offsetY = (height - spanY * scale) / 2;
    const auto px = [&](double x) { return offsetX + (x - area.xMin) * scale; };
    // Turns y over: yMax lands on the top edge and lower values further down.
    const auto py = [&](double y) { return offsetY + (area.yMax - y) * scale; };
    for (const auto& l : c->lines) {
        double x0 = px(l[0]), y0 = py(l[1]);
        const double x1 = px(l[2]), y1 = py(l[3]);
        // Segments wholly outside the picture are left out.
        if ((x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0) || (x0 >= width && x1 >= width) || (y0 >= height && y1 >= height))
            continue;
        // Segments longer than any picture (or of no length a number has,
        // where the view's span overflowed) are left out too.
        const double length = std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)));
        // Written as a negated comparison so that NaN is refused too. It also keeps the conversion
        // to int below in range.
        if (!(length < 100000))
            continue;
        // One step more than the longer side, so neighbouring points lie less than a pixel apart
        // and leave no gap. From (0, 0) to (10, 4) there are 11 steps and 12 points; a segment of
        // no length still gives a dot.
        const int steps = int(length) + 1;
        for (int i = 0; i <= steps; ++i) {
            // floor, not a plain cast, which would pull -0.5 up to 0 and draw points from outside
            // onto the edge.
            const int x = int(std::floor(x0 + (x1 - x0) * i / steps)), y = int(std::floor(y0 + (y1 - y0) * i / steps));
            if (x >= 0 && y >= 0 && x < width && y < height)
                plot(x, y);
        }
    }
}

// The view's area drawn onto a picture of width × height, kept in
// proportion and centred on the background.
Canvas render(Control* c, const Extents& area, int width, int height)
{
    // The background fills the whole canvas first, so margins, and sources whose module is not
    // loaded, show plain paper.
    Canvas canvas{width, height, std::vector<std::uint32_t>(std::size_t(width) * height, 0xFF000000u | rgbOf(c->colors[1]))};
    const double spanX = area.xMax - area.xMin, spanY = area.yMax - area.yMin;
    if (spanX <= 0 || spanY <= 0)
        return canvas;
    // The same scale and offsets as in drawLines. The two must stay in step, or the clip below
    // would no longer fit the lines.
    const double scale = std::min(width / spanX, height / spanY);
    const double offsetX = (width - spanX * scale) / 2, offsetY = (height - spanY * scale) / 2;
    const Extents& whole = c->info.extents;
    // The whole picture's place on the canvas: a drawing's y grows upwards, a
    // raster image's y counts rows down from the top.
    const double top = c->raster ? (whole.yMin - area.yMin) * scale : (area.yMax - whole.yMax) * scale;
    // As x, y, width and height, and it may reach far outside the canvas. For a page 800 high
    // viewed from y 200 to 600 at scale 1, top is 600 - 800 = -200, so its upper part is cut away.
    const double target[4] = {offsetX + (whole.xMin - area.xMin) * scale, offsetY + top,
                              (whole.xMax - whole.xMin) * scale, (whole.yMax - whole.yMin) * scale};
    const double clip[4] = {offsetX, offsetY, spanX * scale, spanY * scale};
    // drawLines checks only the canvas bounds, so the clip is tested here to keep lines out of the
    // margins.
    if (!c->lines.empty())
        drawLines(c, area, width, height, [&](int x, int y) {
            if (x >= clip[0] && y >= clip[1] && x < clip[0] + clip[2] && y < clip[1] + clip[3])
                canvas.pixels[std::size_t(y) * width + x] = 0xFF000000u | rgbOf(c->colors[0]);
        });
    else if (c->pdf)
        drawPage(c, canvas, scale, target[0], target[1], clip);
    else if (c->raster && rasterApi())
        rasterApi()->draw(c->raster, canvas.pixels.data(), width, height, target, clip);
    else if (c->text && textApi())
        textApi()->draw(c->text, canvas.pixels.data(), width, height, target, clip, rgbOf(c->colors[0]));
    return canvas;
}

inline int red(std::uint32_t rgb) { return int((rgb >> 16) & 0xFF); }
inline int green(std::uint32_t rgb) { return int((rgb >> 8) & 0xFF); }
inline int blue(std::uint32_t rgb) { return int(rgb & 0xFF); }

// Weighted squared distance with green counting most and blue least. For 0x808080 against black
// and white the sums are 9 × 128² = 147456 and 9 × 127² = 145161, so white wins. Equal distances
// keep the earlier entry, and an empty table gives 0.
int nearest(const Bitmap& bitmap, std::uint32_t rgb)
{
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < bitmap.colorCount; ++i) {
        const std::uint32_t c = bitmap.colors[i];
        // Signed values, since the differences may be negative and unsigned ones would wrap.
        const long dr = long(red(rgb)) - long((c >> 16) & 0xFF), dg = long(green(rgb)) - long((c >> 8) & 0xFF),
                   db = long(blue(rgb)) - long(c & 0xFF);
        const long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// One pixel of a bottom-up bitmap; index gives a colour's place in its table.
template <class Index>
void writePixel(Bitmap& bitmap, int x, int y, std::uint32_t rgb, Index& index)
{
    // Memory begins with the bottom row, so y 0 of a bitmap 100 high goes to row 99.
    std::uint8_t* row = bitmap.bits + std::size_t(bitmap.height - 1 - y) * bitmap.stride;
    switch (bitmap.bitsPerPixel) {
    case 24:
        row[3 * x] = std::uint8_t(blue(rgb));
        row[3 * x + 1] = std::uint8_t(green(rgb));
        row[3 * x + 2] = std::uint8_t(red(rgb));
        break;
    case 8: row[x] = std::uint8_t(index(rgb)); break;
    case 4: {
        const int v = index(rgb);
        // Even x takes the high half of the byte and odd x the low half, and the other half is
        // kept. The table must have no more than 16 colours, or v would spill into the neighbour.
        row[x / 2] = std::uint8_t(x % 2 ? (row[x / 2] & 0xF0) | v : (row[x / 2] & 0x0F) | (v << 4));
        break;
    }
    case 1: {
        const int v = index(rgb);
        // The leftmost pixel is the highest bit: x = 10 is byte 1 with mask 0x20.
        const std::uint8_t mask = std::uint8_t(0x80 >> (x % 8));
        row[x / 8] = std::uint8_t(v ? row[x / 8] | mask : row[x / 8] & ~mask);
        break;
    }
    default: break;
    }
}

void drawInto(Control* c, const DrawRecord& record)
{
    // The record's dc field carries the address of a Bitmap owned by the caller; it is written in
    // place.
    auto* bitmap = reinterpret_cast<Bitmap*>(static_cast<std::uintptr_t>(record.dc));
    if (!bitmap || !bitmap->bits || record.width <= 0 || record.height <= 0)
        return;
    // writePixel ignores other depths silently, so they are turned away before any drawing work is
    // done.
    if (bitmap->bitsPerPixel != 1 && bitmap->bitsPerPixel != 4 && bitmap->bitsPerPixel != 8 && bitmap->bitsPerPixel != 24)
        return;
    // The smaller size is also what the picture is scaled to, so a bitmap smaller than the record
    // asks for shows the whole area reduced, not cut off.
    const int w = std::min(record.width, bitmap->width), h = std::min(record.height, bitmap->height);
    // Pictures hold few colours: each is matched against the table once.
    std::unordered_map<std::uint32_t, int> matched;
    const auto index = [&](std::uint32_t rgb) {
        // The lookup inserts a placeholder and tells whether the colour is new, so one hash search
        // serves both cases.
        auto [it, added] = matched.try_emplace(rgb, 0);
        if (added)
            it->second = nearest(*bitmap, rgb);
        return it->second;
    };
    // kDrawOverlay is 0, so it can only be recognised by equality and not by a bit test.
    if (record.flags == kDrawOverlay) {
        // An overlay draws its lines over what is there.
        const std::uint32_t ink = rgbOf(c->colors[0]);
        // No background is painted and only line segments are drawn, so an overlay with another
        // kind of source leaves the bitmap unchanged.
        drawLines(c, record.extents, w, h, [&](int x, int y) { writePixel(*bitmap, x, y, ink, index); });
        return;
    }
    const Canvas picture = render(c, record.extents, w, h);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* source = picture.pixels.data() + std::size_t(y) * picture.width;
        for (int x = 0; x < w; ++x)
            writePixel(*bitmap, x, y, source[x], index);
    }
}

// ---- Export interface ---------------------------------------------------------------------------

constexpr int kFormatCount = 2;
constexpr const char* kFormatNames[kFormatCount] = {"PNG", "TIFF"};
// How many sub-formats each format has, in the order of the names above; subFormat accepts numbers
// below these.
constexpr std::uint16_t kSubFormats[kFormatCount] = {1, 4};
const std::uint16_t kBpp[] = {1, 4, 8, 24};

int formats(std::uint16_t* formatOrCount, std::uint16_t* subFormats, std::uint16_t* unitKind)
{
    if (!formatOrCount)
        return 0;
    // Without subFormats the first argument is an output and receives the number of formats.
    // Otherwise it is an input, the index of the format asked about.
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
    // The caller's buffers must hold 80 bytes each; longer text would be cut, with its terminator
    // kept.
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
    // TIFF offers all four depths, PNG only the last, 24. The list is static and stays the
    // library's.
    if (list)
        *list = format == 1 ? kBpp : kBpp + 3;
    if (flags)
        *flags = 0;
    return 1;
}

// Pulls a picture out of the renderer: page size first, then depth and palette, then one row at a
// time from the top, each written as it arrives. Returns 1 only once the finished file stands
// under its final name.
int exportPicture(ExportTable* table, int format, int sub, const char* /*source*/, const char* output)
{
    if (!table || !output || format != 1)
        return 0;
    // The table holds untyped slots; the casts must agree with the callback types declared in the
    // header.
    auto pageSize = reinterpret_cast<PageSizeCallback>(table->callbacks[kSlotPageSize]);
    auto palette = reinterpret_cast<PaletteCallback>(table->callbacks[kSlotPalette]);
    auto rowBytes = reinterpret_cast<RowBytesCallback>(table->callbacks[kSlotRowBytes]);
    std::uint16_t units = 0;
    double scale = 0, pageWidth = 0, pageHeight = 0;
    if (!pageSize || !palette || !rowBytes || !pageSize(nullptr, table, &units, &scale, &pageWidth, &pageHeight))
        return 0;
    // make_unique zeroes the record, so entries the callback does not fill come out black.
    auto colors = std::make_unique<PaletteRecord>();
    int bits = 0;
    if (!palette(nullptr, table, &bits, colors.get()))
        return 0;
    // The page size is used directly as pixels; units and scale are received but play no part.
    const int width = int(std::lround(pageWidth)), height = int(std::lround(pageHeight));
    if (width <= 0 || height <= 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return 0;
    // Written next to the target and renamed at the end, so a failed export leaves an existing
    // output file untouched. The shared folder keeps the rename within one file system.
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
    // Group 4 can code only 1-bit pictures, hence LZW for deeper ones. The clamp keeps a
    // sub-format out of range from reading past the array.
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
            // TIFF colour maps have 16 bits a channel, and 257 spreads a byte over the full range:
            // 255 becomes 65535.
            map[0].push_back(std::uint16_t(colors->red[i] * 257));
            map[1].push_back(std::uint16_t(colors->green[i] * 257));
            map[2].push_back(std::uint16_t(colors->blue[i] * 257));
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    // The suggested strip size depends on the row length, so it is asked for after width, depth
    // and samples are set.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    // Rounded up to whole bytes: 10 pixels take 2 bytes at 1 bit and 30 at 24 bits.
    const int rowSize = (width * bits + 7) / 8;
    std::vector<std::uint8_t> row(std::size_t(rowSize) + 4);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        // Cleared each time so that bytes the callback leaves alone do not repeat the previous
        // row.
        std::fill(row.begin(), row.end(), 0);
        ok = rowBytes(nullptr, table, 0, y, rowSize, row.data()) != 0;
        if (bits == 24)
            for (int x = 0; x < width; ++x)
                std::swap(row[3 * std::size_t(x)], row[3 * std::size_t(x) + 2]);   // blue-green-red to RGB
        // A row the callback refused is not written, and the loop then ends.
        ok = ok && TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) >= 0;
    }
    // Closing writes out the remaining data and the directory, so it must come before the rename.
    TIFFClose(tif);
    if (!ok || std::rename(temporary.c_str(), output) != 0) {
        std::remove(temporary.c_str());
        return 0;
    }
    return 1;
}

// The caller casts the pointer back to the type the header gives for that number. Other numbers
// give null.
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
    // Registered before it is handed out; messages to a control outside the set are answered with
    // 0. The library keeps ownership until PAN_DestroyControl or PAN_FreeControls.
    g_controls.insert(control);
    return control;
}

QAN_EXPORT_C void PAN_DestroyControl(Control* control)
{
    // erase tells whether the pointer was known, so destroying a control twice, or after
    // PAN_FreeControls, does nothing.
    if (g_controls.erase(control)) {
        closeSource(control);
        delete control;
    }
}

QAN_EXPORT_C void PAN_FreeControls()
{
    for (Control* c : g_controls) {
        // The module handles go first, because deleting the control would lose them.
        closeSource(c);
        delete c;
    }
    g_controls.clear();
}

// The one way to work a control after its creation. What lParam means depends on the message: a
// plain number, or the address of the record that the case reads or fills, which must be of
// exactly the type it casts to. Messages not handled here return 0.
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
        // Paints nothing itself. The callback runs inside this call, and pixels are produced only
        // by kDrawInto.
        if (c->notify)
            c->notify(c, kNotifyDrawn);
        return 1;
    // Draws the area named in the record; the control's own view is not consulted.
    case kDrawInto: drawInto(c, *reinterpret_cast<const DrawRecord*>(lParam)); return 1;
    case kPageExtents: *reinterpret_cast<Extents*>(lParam) = c->info.extents; return 1;
    case kWindowToDrawing: {
        auto* p = reinterpret_cast<Point*>(lParam);
        // At least 1, so a control created without a rectangle does not divide by zero.
        const double w = std::max(1, c->rect.right - c->rect.left), h = std::max(1, c->rect.bottom - c->rect.top);
        // In place, from window pixels to drawing units: x 50 in a window 200 wide over a view
        // from 0 to 800 becomes 200. y runs downwards for raster images and upwards for the rest,
        // as in render; z is left as it was.
        p->x = c->view.xMin + p->x / w * (c->view.xMax - c->view.xMin);
        p->y = c->raster ? c->view.yMin + p->y / h * (c->view.yMax - c->view.yMin)
                         : c->view.yMax - p->y / h * (c->view.yMax - c->view.yMin);
        return 1;
    }
    case kGetView: *reinterpret_cast<Extents*>(lParam) = c->view; return 1;
    // Changes only what kGetView and kWindowToDrawing answer from now on.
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
        // A null lParam asks for the source's depth instead of its colours.
        if (!lParam)
            return c->sourceBits;
        {
            auto* palette = reinterpret_cast<Palette*>(lParam);
            const int count = std::min<int>(palette->count, 256);
            for (int i = 0; i < count; ++i) {
                // Places beyond the source's palette get an even grey ramp: with 16 entries,
                // number 1 is 17, or 0x111111, and number 15 is white. The lower bound of 1 keeps
                // a palette of one entry from dividing by zero.
                const std::uint32_t rgb = std::size_t(i) < c->sourcePalette.size()
                                              ? c->sourcePalette[std::size_t(i)]
                                              : std::uint32_t(i * 255 / std::max(1, count - 1)) * 0x010101u;
                palette->entries[i] = PaletteEntry{std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), 0};
            }
        }
        return 1;
    // An unknown number stores null but still returns 1, so the caller has to test the pointer.
    case kExportEntry: *reinterpret_cast<void**>(lParam) = exportEntry(int(wParam)); return 1;
    default: return 0;
    }
}
