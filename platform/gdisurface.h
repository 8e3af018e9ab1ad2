// platform/gdisurface.h — device contexts over in-memory surfaces with
// readable pixels: windows' client areas and memory contexts, 1-bit device
// bitmaps and device-compatible colour bitmaps filled from device-independent
// ones (colour tables, top-down or bottom-up rows), palettes realised by
// nearest colour, stretch copies and rectangle fills with the stock brushes.
//
// A surface has the pixel form of its device: true colour, 16-bit (5-6-5) or
// 8-bit palette indices. What is drawn onto a palette device takes the
// realised entry nearest to its colour.
//
// Stretch copies sample the nearest source pixel: destination column i of a
// copy from width sw onto width dw reads source column sx + (2i + 1) * sw /
// (2 * dw) (integer division), rows likewise. Coordinates are signed 32-bit;
// what falls outside either surface is left alone.
#pragma once

#include "platform/export.h"
#include "platform/textdc.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat::gdi {

using COLORREF = std::uint32_t;   // 0x00BBGGRR

enum class DeviceKind : std::uint8_t { trueColour, highColour, palette8 };

struct RGBQUAD {
    std::uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct BITMAPINFOHEADER {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;   // positive: rows bottom-up; negative: top-down
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// The header followed by the colour table (2^depth entries up to 8 bits);
// with DIB_PAL_COLORS the table holds 16-bit palette indices instead.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

enum : std::uint32_t {
    BI_RGB = 0,
    DIB_RGB_COLORS = 0,
    DIB_PAL_COLORS = 1,
    SRCCOPY = 0x00CC0020,
    NOTSRCCOPY = 0x00330008,
};

enum : int { TRANSPARENT = 1, OPAQUE = 2, BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3 };

// Device technologies, as the device-capability query answers them.
enum : int { DT_PLOTTER = 0, DT_RASDISPLAY = 1, DT_RASPRINTER = 2 };

enum StockBrush : int { WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4 };

struct RECT {
    std::int32_t left, top, right, bottom;
};

// Pens, brushes and the window-to-viewport mapping of the drawing calls.
enum : int { PS_SOLID = 0, PS_NULL = 5 };
enum : int { BS_SOLID = 0, BS_NULL = 1 };

struct DcPen {
    int style = PS_SOLID;
    int width = 1;   // device pixels for 0 and 1; else logical units
    COLORREF colour = 0;
};

struct DcBrush {
    int style = BS_SOLID;
    COLORREF colour = 0xFFFFFF;
};

// Logical point (x, y) lands on device pixel
// (x - windowOrgX) * viewportExtX / windowExtX + viewportOrgX, and so for y.
struct DcMapping {
    std::int32_t windowOrgX = 0, windowOrgY = 0;
    std::int32_t windowExtX = 1, windowExtY = 1;
    std::int32_t viewportOrgX = 0, viewportOrgY = 0;
    std::int32_t viewportExtX = 1, viewportExtY = 1;
    bool operator==(const DcMapping&) const = default;
};

// Formats of the text calls (the DrawText bits the suite uses).
enum : std::uint32_t {
    DT_LEFT = 0x0,
    DT_RIGHT = 0x2,
    DT_SINGLELINE = 0x20,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_EDITCONTROL = 0x2000,
    DT_RTLREADING = 0x20000,
};

struct PaletteColour {
    std::uint8_t red, green, blue;
};

class Bitmap;
class Metafile;
struct DcBody;

class QAN_EXPORT Dc {
public:
    // A memory context of the device kind: draws into the bitmap selected
    // into it. The palette of a palette device starts as the given one
    // (256 entries; a grey ramp when none is given).
    static Dc* createMemory(DeviceKind kind, const PaletteColour* palette = nullptr, int entries = 0);
    // A context that records into a metafile (platform/metafile.h): stretch
    // copies become META_STRETCHDIB records of the source's pixels (24 bits),
    // fills rectangles with a solid brush, the colours and modes their
    // records. It has no surface of its own. closeMetafile ends it.
    static Dc* createMetafile();
    ~Dc();
    Dc(const Dc&) = delete;
    Dc& operator=(const Dc&) = delete;

    DeviceKind kind() const;
    // What the context draws onto: a raster display unless a printing
    // caller says otherwise (a page being printed onto a memory surface).
    int technology() const;
    void setTechnology(int technology);
    // Realises a logical palette: the device's first entries become it.
    void realizePalette(const PaletteColour* entries, int count);
    PaletteColour paletteEntry(int index) const;

    // Selects into a memory context; returns the bitmap selected before.
    Bitmap* select(Bitmap* bitmap);
    COLORREF setTextColor(COLORREF colour);
    COLORREF setBkColor(COLORREF colour);
    int setBkMode(int mode);
    int setStretchBltMode(int mode);
    int stretchBltMode() const;

    // Nearest-neighbour copy (see above) of the source context's surface;
    // false when the source has no surface, a size is not positive or the
    // raster operation is not SRCCOPY or NOTSRCCOPY. A 1-bit source paints
    // its 0 bits in the text colour and 1 bits in the background colour.
    bool stretchBlt(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const Dc& source,
                    std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh, std::uint32_t rop);
    void fillRect(const RECT& rect, StockBrush brush);

    // Drawing with the selected pen and brush, each pixel combined with
    // what is there by the binary raster operation (R2_BLACK 1 .. R2_WHITE
    // 16, R2_COPYPEN 13 at first), in logical coordinates of the mapping.
    // Drawing into a metafile context records nothing.
    //
    // Saves colours, modes, pen, brush, raster operation, mapping and the
    // current position: the new depth, 0 when nothing can be saved.
    int saveDC();
    // Back to saved depth n (n > 0) or to the -n-th last saved (n < 0),
    // dropping the later ones; false when there is no such state.
    bool restoreDC(int saved);
    // The operation before; 0 (nothing changes) for a code outside 1..16.
    int setROP2(int rop);
    int rop2() const;
    DcPen selectPen(const DcPen& pen);
    DcBrush selectBrush(const DcBrush& brush);
    DcMapping setMapping(const DcMapping& mapping);
    DcMapping mapping() const;
    // As the GDI draws it: the pen along left .. right - 1 and top .. bottom - 1
    // (wider pens centred there, an even width reaching one more pixel up and left), the inside filled with the brush; without
    // a pen the brush fills left .. right - 2, top .. bottom - 2.
    bool rectangle(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    // The ellipse inscribed in left .. right - 1, top .. bottom - 1: the
    // inside filled with the brush, the pen's width along its edge inside.
    bool ellipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    void moveTo(std::int32_t x, std::int32_t y);
    // A line from the current position up to, not including, (x, y), which
    // becomes the current position.
    bool lineTo(std::int32_t x, std::int32_t y);

    // Text in the selected font (sizes in logical units; the escapement, in
    // tenths of a degree, turns the glyphs about the text's top left). A
    // context starts without a font and then measures and draws no text.
    // Returns the font selected before; saveDC and restoreDC keep it.
    std::optional<TextFont> selectFont(const std::optional<TextFont>& font);
    // One line of UTF-8 text in the rectangle (logical units). With
    // DT_CALCRECT its right and bottom become where the text ends and
    // nothing is drawn; otherwise the text is drawn in the text colour from
    // its top left (DT_RIGHT: ending at its right), over the background
    // colour in OPAQUE mode, cut at the rectangle unless DT_NOCLIP. Answers
    // the text's height, 0 without a font or surface.
    int drawText(std::string_view text, RECT& rect, std::uint32_t format);

    // The surface's size and a pixel's colour (0xFFFFFFFF outside); for the
    // window's owner and the tests.
    std::int32_t width() const;
    std::int32_t height() const;
    COLORREF pixel(std::int32_t x, std::int32_t y) const;
    // The count pixels of row y from column x into out, each as an opaque
    // 0xAARRGGBB value (red in the third byte, unlike a COLORREF); pixels
    // outside the surface are white, as pixel() reads them. False when the
    // context has no surface (out is then all white).
    bool readRow(std::int32_t x, std::int32_t y, std::int32_t count, std::uint32_t* out) const;
    bool savePng(const std::string& path) const;

    DcBody* body() const { return body_; }

private:
    friend class Window;
    explicit Dc(DcBody* body) : body_(body) {}
    DcBody* body_;
};

// A window: its client area is a surface of the device kind, white at first.
class QAN_EXPORT Window {
public:
    Window(std::int32_t width, std::int32_t height, DeviceKind kind, const PaletteColour* palette = nullptr,
           int entries = 0);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    RECT clientRect() const;
    Dc& dc() { return *dc_; }

private:
    Dc* dc_;
};

// A device bitmap: 1-bit rows of bytes (CreateBitmap, SetBitmapBits) with
// lines padded to 2 bytes.
QAN_EXPORT Bitmap* createBitmap(std::int32_t width, std::int32_t height, std::uint32_t planes, std::uint32_t bitsPerPixel,
                     const void* bits);
// A bitmap of the context's device form, of the header's size.
QAN_EXPORT Bitmap* createDIBitmap(const Dc& compatible, const BITMAPINFOHEADER& header);
QAN_EXPORT void deleteObject(Bitmap* bitmap);
QAN_EXPORT void bitmapSize(const Bitmap* bitmap, std::int32_t& width, std::int32_t& height);
QAN_EXPORT std::uint32_t bitmapDepth(const Bitmap* bitmap);

QAN_EXPORT std::int32_t setBitmapBits(Bitmap* bitmap, std::uint32_t bytes, const void* bits);
QAN_EXPORT std::int32_t getBitmapBits(const Bitmap* bitmap, std::uint32_t bytes, void* bits);
// Rows start..start+lines of a device-independent image of depth 1, 4, 8 or
// 24 with lines padded to 4 bytes; the context gives the palette that
// DIB_PAL_COLORS indexes. The number of rows moved, 0 on failure.
QAN_EXPORT std::int32_t setDIBits(const Dc& dc, Bitmap* bitmap, std::uint32_t start, std::uint32_t lines, const void* bits,
                       const BITMAPINFO* info, std::uint32_t usage);
// Reads rows in the header's depth; for depths up to 8 each pixel takes the
// nearest entry of the info's colour table.
QAN_EXPORT std::int32_t getDIBits(const Dc& dc, const Bitmap* bitmap, std::uint32_t start, std::uint32_t lines, void* bits,
                       const BITMAPINFO* info, std::uint32_t usage);

// Rows of a device-independent image (depth 1, 4, 8 or 24, either row
// order) stretched onto the destination like stretchBlt; into a metafile
// context it records META_STRETCHDIB. The number of source rows, 0 on
// failure.
QAN_EXPORT std::int32_t stretchDIBits(Dc& dc, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                      std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh,
                                      const void* bits, const BITMAPINFO* info, std::uint32_t usage,
                                      std::uint32_t rop);

// Scan lines first .. first + lines - 1 of the image the header describes
// (its whole height), which bits holds alone, drawn as stretchDIBits draws
// the whole image: the destination rows that sample them are drawn, the
// others left as they are. For an image that arrives in bands; not into a
// metafile context. The number of lines drawn from, 0 on failure.
QAN_EXPORT std::int32_t stretchDIBitsLines(Dc& dc, std::int32_t x, std::int32_t y, std::int32_t width,
                                           std::int32_t height, std::int32_t sx, std::int32_t sy, std::int32_t sw,
                                           std::int32_t sh, std::uint32_t first, std::uint32_t lines,
                                           const void* bits, const BITMAPINFO* info, std::uint32_t usage,
                                           std::uint32_t rop);

// Ends a metafile context (deleting it) and answers its metafile, or null
// for a context that does not record.
QAN_EXPORT Metafile* closeMetafile(Dc* dc);
// Draws the metafile's records into the context at its logical coordinates
// (window origin subtracted), which the context's mapping takes to its
// pixels: bitmaps, rectangles, colours and modes; text
// records are passed over. False when a record cannot be read.
QAN_EXPORT bool playMetafile(Dc& dc, const Metafile* metafile);

} // namespace plat::gdi
