// services/engines/snapshot/pscrnrules.cpp — the snapshot renderer's rules.

#include "services/engines/snapshot/pscrnrules.h"

#include "core/util/textutil.h"
#include "platform/asciitext.h"
#include "platform/profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pscrn {

namespace {

// Turns a command file into a checked request, then supplies the pieces for carrying it out: a
// view rectangle, a bitmap with its colour table, the overlay's placement and the bytes of the
// output picture. A refused command comes back as nullopt, and a bitmap that cannot be made as
// null, so callers test both before going on. The bitmap functions share one layout: rows padded
// to four bytes and stored bottom-up, with table colours packed as 0xRRGGBB. The export callbacks
// keep their position in the caller's table, so a run scan continues from call to call.
constexpr const char* kSection = "PScrnCmd";
constexpr std::size_t kValueSize = 256;
constexpr int kSnapshotLimit = 1000;
constexpr int kSmallest = 10;

// The default 16 colours (red, green, blue).
constexpr std::uint8_t kSixteen[16][3] = {
    {0, 0, 0},      {0, 0, 255},    {0, 255, 0},    {0, 255, 255},  {255, 0, 0},    {255, 0, 255},
    {255, 85, 0},   {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

std::string trimmed(std::string text)
{
    vyxutil_utlTrimSpace(text.data());
    // Rebuilding from c_str() ends the string at the first NUL, so the length agrees with the text
    // after the in-place trim.
    return text.c_str();
}

std::string value(const std::string& file, const char* key)
{
    char buffer[kValueSize] = {};
    plat::profileGetString(kSection, key, "", buffer, sizeof buffer, file.c_str());
    return buffer;
}

int number(const std::string& file, const char* key, int fallback)
{
    const std::string text = value(file, key);
    // A missing key and an empty value both give the fallback, but text that is no number reads as
    // 0. This is why readCommand checks the numbers again: "Width=abc" gives 0 here and ends as
    // 300.
    return text.empty() ? fallback : std::atoi(text.c_str());
}

// Red goes in the high byte, the reverse of colorValueOf: 255, 85, 0 becomes 0xFF5500 here and
// 0x0055FF there. The two forms must not be mixed.
std::uint32_t rgb(int r, int g, int b) { return std::uint32_t(r & 0xFF) << 16 | std::uint32_t(g & 0xFF) << 8 | std::uint32_t(b & 0xFF); }

} // namespace

std::string commandFilePath(const std::string& commandLine)
{
    std::string path;
    for (char c : commandLine)
        if (c != '"')
            path.push_back(c);
    // Cut after the quotes are gone, so they do not count towards the 255.
    if (path.size() > 255)
        path.resize(255);
    return path;
}

int gridSizeOf(int numSections)
{
    // Also keeps zero and negative counts away from the square root.
    if (numSections < 4)
        return 1;
    // The root is cut down to a whole number, so 8 sections give a 2 × 2 grid and 9 give 3 × 3.
    return static_cast<int>(std::sqrt(static_cast<double>(numSections)));
}

std::uint32_t colorValueOf(const std::string& text)
{
    int r = 0, g = 0, b = 0;
    // Scanning stops at the first part that does not match and the rest stay 0: "10,20" has no
    // blue, and an empty value is black.
    std::sscanf(text.c_str(), "%d,%d,%d", &r, &g, &b);
    // Each part keeps only its low eight bits, so 256 becomes 0 and -1 becomes 255.
    return std::uint32_t(r & 0xFF) + 256u * std::uint32_t(g & 0xFF) + 65536u * std::uint32_t(b & 0xFF);
}

// Sizes and depth that make no sense fall back to defaults, while missing file names and an
// unknown format or sub-format refuse the whole command.
std::optional<Command> readCommand(const std::string& file)
{
    Command c;
    c.sourceFile = trimmed(value(file, "SourceFile"));
    c.outputFile = trimmed(value(file, "OutputFile"));
    if (c.sourceFile.empty() || c.outputFile.empty())
        return std::nullopt;
    c.gridSize = gridSizeOf(number(file, "NumSections", 0));
    c.section = number(file, "Section", 1);
    if (c.section == 0)
        c.section = 1;
    c.width = number(file, "Width", 300);
    if (c.width <= 0)
        c.width = 300;
    c.height = number(file, "Height", 200);
    if (c.height <= 0)
        c.height = 200;
    c.colorDepth = number(file, "ColorDepth", 4);
    // A depth of 24 is not accepted from the command file and becomes 4, although createSnapshot
    // can make such a bitmap.
    if (c.colorDepth != 1 && c.colorDepth != 4 && c.colorDepth != 8)
        c.colorDepth = 4;
    c.backgroundColor = colorValueOf(value(file, "BackgroundColor"));
    c.format = number(file, "Format", 0);
    if (c.format != 0 && c.format != 1)
        return std::nullopt;
    // SubFormat is read for format 1 only, so a bad value in the file cannot refuse a DIB run.
    if (c.format == 1) {
        c.subFormat = number(file, "SubFormat", 0);
        if (c.subFormat < 0 || c.subFormat > 3)
            return std::nullopt;
    }
    c.debug = number(file, "Debug", 0) != 0;
    return c;
}

pctl::Extents withMargin(pctl::Extents e)
{
    // Taken before xMin moves, and used for both axes: extents of 200 × 100 from the origin give d
    // = 2, so x runs from -2 to 202 and y from -2 to 102.
    const double d = (e.xMax - e.xMin) * 0.01;
    e.xMin -= d;
    e.yMin -= d;
    e.xMax += d;
    e.yMax += d;
    return e;
}

pctl::Extents sectionOf(const pctl::Extents& e, int n, int section)
{
    if (n <= 1)
        return e;
    const double w = (e.xMax - e.xMin) / n, h = (e.yMax - e.yMin) / n;
    // Sections count from 1, along x first, with the first row at yMin. In a 2 × 2 grid over 200 ×
    // 100, section 3 is column 0, row 1: x 0 to 100, y 50 to 100.
    const int column = (section - 1) % n, row = (section - 1) / n;
    pctl::Extents cell = e;
    cell.xMin = e.xMin + column * w;
    cell.xMax = cell.xMin + w;
    cell.yMin = e.yMin + row * h;
    cell.yMax = cell.yMin + h;
    return cell;
}

std::string overlayCandidate(const std::string& source, const std::function<bool(const std::string&)>& exists)
{
    const std::size_t slash = source.find_last_of("/\\");
    const std::size_t dot = source.find_last_of('.');
    // A dot counts only after the last slash, so "a.b/plan" becomes "a.b/plan." and the folder
    // name is not cut. The names are then tried in list order, and the first that exists wins.
    const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? source.substr(0, dot + 1)
                                 : source + ".";
    // File names here tell the case apart: the extension is looked for as it
    // is listed and in lower case.
    for (const char* extension : {"DRW", "DWG", "DGN", "DXF"})
        for (const std::string& name : {base + extension, base + plat::asciiLowered(extension)})
            if (exists(name))
                return name;
    return {};
}

std::unique_ptr<SnapshotBitmap> createSnapshot(int w, int h, int paletteDepth, int depth, bool limit,
                                               const pctl::Palette* palette)
{
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24)
        return nullptr;
    const auto shrink = [](int v) { return static_cast<int>(v * 0.75 + 0.5); };
    // Both sides shrink together to keep the proportions: 2000 × 1500 goes through 1500 × 1125 and
    // 1125 × 844 to 844 × 633.
    if (limit)
        while (w > kSnapshotLimit || h > kSnapshotLimit) {
            w = shrink(w);
            h = shrink(h);
        }
    // Pictures past any sensible size shrink as a failed allocation made them.
    while (std::int64_t(w) * h > (1 << 26)) {
        w = shrink(w);
        h = shrink(h);
    }
    // Tested after shrinking, so a thin picture can be refused because of its length: with limit,
    // 5000 × 12 is already 9 high after one step.
    if (w < kSmallest || h < kSmallest)
        return nullptr;
    auto s = std::make_unique<SnapshotBitmap>();
    pctl::Bitmap& b = s->bitmap;
    b.width = w;
    b.height = h;
    b.bitsPerPixel = depth;
    // Rows are rounded up to whole 32-bit words: 61 pixels at 4 bits are 244 bits, which take 32
    // bytes.
    b.stride = ((w * depth + 31) / 32) * 4;
    s->bits.assign(std::size_t(b.stride) * h, 0);
    // The bitmap points into the vector beside it, so bits must not be resized afterwards, and a
    // copied SnapshotBitmap would still point at the first one's bytes.
    b.bits = s->bits.data();
    b.colorCount = depth == 24 ? 0 : 1 << depth;
    // Two-colour bitmaps ignore the palette. With white as entry 0, the zeroed bits are already a
    // white picture.
    if (b.colorCount == 2) {
        b.colors[0] = 0xFFFFFF;
        b.colors[1] = 0x000000;
    } else if (palette && b.colorCount > 0) {
        // Table entries past the palette's end repeat its last colour: with paletteDepth 4 in an
        // 8-bit bitmap, entries 16 to 254 copy palette entry 15.
        const int last = (1 << std::clamp(paletteDepth, 0, 8)) - 1;
        for (int i = 0; i < b.colorCount; ++i) {
            const pctl::PaletteEntry& p = palette->entries[std::min(i, last)];
            b.colors[i] = rgb(p.red, p.green, p.blue);
        }
        if (b.colorCount == 256)
            b.colors[255] = 0xFFFFFF;
    } else if (b.colorCount == 16) {
        for (int i = 0; i < 16; ++i)
            b.colors[i] = rgb(kSixteen[i][0], kSixteen[i][1], kSixteen[i][2]);
    } else if (b.colorCount == 256) {
        // Eight steps of red, eight of green and four of blue, red changing fastest: entry 77 is
        // 160, 32, 64. The last entry would be 224, 224, 192, so it is replaced to have a true
        // white.
        for (int i = 0; i < 256; ++i)
            b.colors[i] = rgb(32 * (i % 8), 32 * ((i / 8) % 8), 64 * (i / 64));
        b.colors[255] = 0xFFFFFF;
    } else {
        for (int i = 0; i < b.colorCount; ++i)
            b.colors[i] = rgb(i, i, i);
    }
    return s;
}

// Expects bits still zeroed by createSnapshot: at 1 bit, when white is entry 0, nothing is
// written.
void fillWhite(SnapshotBitmap& s)
{
    pctl::Bitmap& b = s.bitmap;
    if (b.bitsPerPixel == 24) {
        std::fill(s.bits.begin(), s.bits.end(), 0xFF);
        return;
    }
    // The table entry nearest to white.
    int white = 0, best = -1;
    for (int i = 0; i < b.colorCount; ++i) {
        const std::uint32_t c = b.colors[i];
        const int sum = int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF);
        // The strict comparison keeps the first of equally bright entries, and starting from -1
        // lets even an all-black table choose entry 0.
        if (sum > best) {
            best = sum;
            white = i;
        }
    }
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            std::uint8_t* row = b.bits + std::size_t(y) * b.stride;
            // At 4 bits two pixels share a byte, the even x in the high half, so each write keeps
            // the other half.
            if (b.bitsPerPixel == 8)
                row[x] = std::uint8_t(white);
            else if (b.bitsPerPixel == 4)
                row[x / 2] = std::uint8_t(x % 2 ? (row[x / 2] & 0xF0) | white : (row[x / 2] & 0x0F) | (white << 4));
            else if (white)
                row[x / 8] = std::uint8_t(row[x / 8] | (0x80 >> (x % 8)));
        }
}

int bitsFromList(int colorDepth, const std::vector<std::uint16_t>& list)
{
    if (colorDepth == 0 || list.empty())
        return colorDepth == 0 ? 0 : colorDepth;
    // The first entry that is large enough wins, in list order and not by size; if none is, the
    // last one is used. For 4, 8, 24 a depth of 5 gives 8 and a depth of 32 gives 24.
    for (std::uint16_t v : list)
        if (v == colorDepth || v > colorDepth)
            return v;
    return list.back();
}

std::string intSettingKey(const std::string& key)
{
    // Both sizes live in one setting, which intSettingAnswer splits again by the key first asked
    // for.
    return key == "TILESIZEX" || key == "TILESIZEY" ? std::string("TILESIZE") : key;
}

IntAnswer intSettingAnswer(const std::string& key, const std::optional<std::string>& valueRead, int fallback)
{
    if (!valueRead || valueRead->empty())
        return IntAnswer{0, fallback};
    const std::string& v = *valueRead;
    if (key == "TILESIZEX" || key == "TILESIZEY") {
        int x = 0, y = 0;
        // The capital X must match: "256X128" gives 256 or 128 by key, while "256x128" counts as
        // found but leaves the output unwritten.
        if (std::sscanf(v.c_str(), "%dX%d", &x, &y) != 2)
            return IntAnswer{1, std::nullopt};
        return IntAnswer{1, key == "TILESIZEX" ? x : y};
    }
    if (key == "SKIPMODE") {
        struct Word {
            const char* text;
            int answer;
        } static constexpr words[] = {{"and", 1}, {"or", 2}, {"skip", 3}, {"auto", 3}};
        for (const Word& w : words)
            if (plat::equalsIgnoringCase(v, w.text))
                return IntAnswer{1, w.answer};
        // An unknown word is still reported as found, with the fallback as its value.
        return IntAnswer{1, fallback};
    }
    if (plat::equalsIgnoringCase(v, "on"))
        return IntAnswer{1, 1};
    if (plat::equalsIgnoringCase(v, "off"))
        return IntAnswer{1, 0};
    return IntAnswer{1, std::atoi(v.c_str())};
}

int pixelAt(const pctl::Bitmap& b, int x, int y)
{
    if (x < 0 || y < 0 || x >= b.width || y >= b.height)
        return -1;
    // y counts from the top while rows are stored bottom-up, so in a bitmap 48 high, y = 0 reads
    // stored row 47.
    const std::uint8_t* row = b.bits + std::size_t(b.height - 1 - y) * b.stride;
    switch (b.bitsPerPixel) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4;
    case 8: return row[x];
    default: return -1;
    }
}

int rowBytes(const pctl::Bitmap& b, int x, int y, int count, std::uint8_t* out)
{
    if (x < 0 || y < 0 || x >= b.width || y >= b.height || count < 0)
        return -1;
    const std::uint8_t* row = b.bits + std::size_t(b.height - 1 - y) * b.stride;
    const int first = b.bitsPerPixel == 1 ? x / 8 : b.bitsPerPixel == 4 ? x / 2 : b.bitsPerPixel == 24 ? 3 * x : x;
    // x counts pixels but count is in bytes. The copy may include row padding but stops at the
    // row's end: at 4 bits with a stride of 32, x = 60 starts at byte 30, so asking for 10 bytes
    // copies 2.
    const int n = std::min(count, b.stride - first);
    std::memcpy(out, row + first, std::size_t(std::max(n, 0)));
    return n;
}

void nextRun(const pctl::Bitmap& b, double pageWidth, double pageHeight, pctl::ExportTable& t,
             std::vector<int>& rowValues, pctl::RunRecord& run)
{
    if (t.row >= b.height) {
        run.kind = pctl::kRunNone;
        return;
    }
    // A row is decoded only when its first run is asked for, so the caller must pass the same
    // rowValues until the row is finished. Pixels that cannot be read count as 0, which makes each
    // row of a 24-bit bitmap a single run.
    if (t.column == 0) {
        rowValues.assign(std::size_t(std::max(b.width, 1)), 0);
        for (int x = 0; x < b.width; ++x)
            rowValues[std::size_t(x)] = std::max(pixelAt(b, x, t.row), 0);
    }
    const int value = rowValues[std::size_t(t.column)];
    int end = t.column;
    while (end < b.width && rowValues[std::size_t(end)] == value)
        ++end;
    const double fx = pageWidth / b.width, fy = pageHeight / b.height;
    run.kind = pctl::kRun;
    // The end is exclusive, so runs in a row meet without gaps: with 8 pixels over a page width of
    // 16, three equal pixels followed by five others give 0 to 6 and 6 to 16.
    run.xStart = t.column * fx;
    run.xEnd = end * fx;
    run.yStart = run.yEnd = t.row * fy;
    run.zStart = run.zEnd = 0;
    run.value = value & 0xFF;
    t.column = end;
    // Returning to column 0 makes the next call decode the new row.
    if (t.column >= b.width) {
        t.column = 0;
        ++t.row;
    }
}

std::vector<std::uint8_t> dibFile(const pctl::Bitmap& b)
{
    const auto put32 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v.push_back(std::uint8_t(x >> (8 * i)));
    };
    const auto put16 = [](std::vector<std::uint8_t>& v, std::uint16_t x) {
        v.push_back(std::uint8_t(x));
        v.push_back(std::uint8_t(x >> 8));
    };
    const std::uint32_t table = std::uint32_t(b.colorCount) * 4;
    const std::uint32_t image = std::uint32_t(b.stride) * std::uint32_t(b.height);
    // The two headers take 54 bytes, so the pixels start at 118 with 16 colours and at 1078 with
    // 256.
    const std::uint32_t offset = 14 + 40 + table;
    std::vector<std::uint8_t> out;
    out.reserve(offset + image);
    out.push_back('B');
    out.push_back('M');
    put32(out, offset + image);
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, std::uint32_t(b.width));
    // A positive height declares bottom-up rows, the order pixelAt also expects, so the bits are
    // copied below unchanged.
    put32(out, std::uint32_t(b.height));
    put16(out, 1);
    put16(out, std::uint16_t(b.bitsPerPixel));
    put32(out, 0);
    put32(out, image);
    put32(out, 0);
    put32(out, 0);
    put32(out, std::uint32_t(b.colorCount));
    put32(out, std::uint32_t(b.colorCount));
    for (int i = 0; i < b.colorCount; ++i) {
        const std::uint32_t c = b.colors[i];
        // Table entries are stored blue first, so the low byte of 0xRRGGBB goes out first.
        out.push_back(std::uint8_t(c));
        out.push_back(std::uint8_t(c >> 8));
        out.push_back(std::uint8_t(c >> 16));
        out.push_back(0);
    }
    out.insert(out.end(), b.bits, b.bits + image);
    return out;
}

// ---- Overlays -----------------------------------------------------------------------------------------

Alignment alignmentOf(const pctl::FileInfo& base, const pctl::FileInfo& overlay, const pctl::Extents& basePage,
                      const pctl::Extents& overlayPage)
{
    Alignment a;
    // A vector drawing over a raster picture is placed by the scales and origins in the file
    // information; other pairs, or a zero scaleX, are fitted by their page extents.
    if (base.scaleX != 0 && overlay.scaleX != 0 && overlay.kind == pctl::kKindVector && base.kind == pctl::kKindRaster) {
        const auto mean = [](double s1, double s2) {
            const double m = (s1 + s2) / 2;
            return m <= 0.01 ? 1.0 : m;
        };
        const double sb = mean(base.scaleX, base.scaleY), so = mean(overlay.scaleX, overlay.scaleY);
        a.scale = sb / so;
        a.xOffset = -(base.originX * sb + overlay.originX * a.scale);
        a.yOffset = base.extents.yMax + (base.originY * sb + overlay.originY * a.scale);
        // Must follow the offsets, which are worked out with the scale before units are converted.
        if (overlay.unitFactor != 0 && overlay.unitFactor != 1.0)
            a.scale /= overlay.unitFactor;
    } else {
        const double overX = overlayPage.xMax - overlayPage.xMin, overY = overlayPage.yMax - overlayPage.yMin;
        // A nearly flat side gets a huge ratio so that the other side decides the minimum. A 50 ×
        // 50 overlay on a 200 × 100 base has ratios 4 and 2 and is scaled by 2, so it fits both
        // ways.
        const double sx = std::fabs(overX) < 0.01 ? 1000000.0 : (basePage.xMax - basePage.xMin) / overX;
        const double sy = std::fabs(overY) < 0.01 ? 1000000.0 : (basePage.yMax - basePage.yMin) / overY;
        a.scale = std::min(sx, sy);
        a.xOffset = basePage.xMin - overlayPage.xMin * a.scale;
        // When the kinds differ, the overlay's yMin lands on the base's yMax, because toBase turns
        // y over.
        a.yOffset = base.kind == overlay.kind ? basePage.yMin - overlayPage.yMin * a.scale
                                              : basePage.yMax + overlayPage.yMin * a.scale;
    }
    // Keeps the scale above zero, since overlayView divides by it.
    a.scale = std::max(a.scale, 0.01);
    return a;
}

pctl::Extents toBase(const pctl::Extents& o, const Alignment& a)
{
    const double x1 = o.xMin * a.scale + a.xOffset, x2 = o.xMax * a.scale + a.xOffset;
    const double y1 = a.yOffset - o.yMin * a.scale, y2 = a.yOffset - o.yMax * a.scale;
    // Turning y over swaps the ends, hence the ordering: with scale 2 and offsets 10 and 100, an
    // overlay of 0 to 20 by 0 to 30 covers x 10 to 50 and y 40 to 100.
    return pctl::Extents{std::min(x1, x2), std::min(y1, y2), 0, std::max(x1, x2), std::max(y1, y2), 0};
}

pctl::Extents overlayView(const pctl::Point& c1, const pctl::Point& c2, const Alignment& a)
{
    // The inverse of toBase: with that same alignment, corners (10, 40) and (50, 100) give back 0
    // to 20 by 0 to 30. The corners may come in either order.
    const double x1 = (c1.x - a.xOffset) / a.scale, x2 = (c2.x - a.xOffset) / a.scale;
    const double y1 = (a.yOffset - c1.y) / a.scale, y2 = (a.yOffset - c2.y) / a.scale;
    return pctl::Extents{std::min(x1, x2), std::min(y1, y2), 0, std::max(x1, x2), std::max(y1, y2), 0};
}

} // namespace pscrn
