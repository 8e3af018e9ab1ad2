// imaging/model/ptext.h — a block of presentation text as a presentation
// object, and its metaobject pipe.
//
// The text's data is a text metaobject: PTOCA bytes (text runs between
// chains of control sequences), its fonts, its text units and the size of
// its area. The object measures itself on a grid of 1440 pixels per inch and
// becomes pixels by drawing its text into a 1-bit bitmap of the target's
// size (imaging/raster/ptextren.h, ptextprv.h). The state of that drawing
// lives in the object; every rendering starts it afresh, so rendering twice
// gives the same pixels.
#pragma once

#include "imaging/model/mopipe.h"
#include "imaging/model/resource.h"

#include <cstdint>

namespace plat {
class TextDC;
}

namespace vexa {

class ByteSrc;
class PTextMetaobj;
class PtrList;
struct FontEntry;

// The grid every position of a text is kept in.
constexpr std::int32_t kTextGridPerInch = 1440;

// What one rendering draws with: the context and its bitmap, the fonts and
// the advance table. Made at the first rendering, kept; its context lives
// only inside one rendering.
struct TextDrawing {
    static constexpr int kAdvances = 512;
    plat::TextDC* dc = nullptr;
    std::uint32_t previousFont = 0;
    std::uint32_t font = 0;
    std::int32_t widthOfW = 0;   // of the current fixed-pitch font
    std::int32_t* advances = nullptr;
    // The extents the context maps with, reduced.
    std::int32_t windowWidth = 1, windowHeight = 1;
    std::int32_t viewportWidth = 1, viewportHeight = 1;
};

// The state of a rendering, in grid pixels (1/1440 inch).
struct TextState {
    // Attribute bits of the current font entry, each kept as its masked value.
    std::uint32_t underline = 0, italic = 0, bit10 = 0, bold = 0, bit04 = 0, bit02 = 0;
    std::uint32_t euroCodePage = 0;
    std::uint16_t charIncrement = 144;
    std::int16_t verticalSize = 230;
    std::uint32_t typefaceKind = 0;
    std::uint8_t weightClass = 5;
    std::int16_t rotation = 0;
    std::int16_t charSet = 697;
    std::uint16_t codePage = 500;
    std::int32_t* charWidths = nullptr;   // 256 entries of the proportional font; owned
    std::uint32_t streamState = 0;
    const std::uint8_t* item = nullptr;   // the run or control sequence being handled
    std::uint8_t* buffer = nullptr;       // the reader's, owned while drawing
    std::uint16_t bufferCount = 0;
    std::uint16_t bufferPosition = 0;
    std::uint32_t fontValid = 0;
    std::uint32_t tempBaselineActive = 0;
    std::uint32_t suppressionActive = 0;
    std::int32_t baselineIncrement = 0;
    std::int32_t interCharAdjust = 0;
    std::int32_t inlineMargin = 0;
    std::int32_t perDevicePixelAcross = 0;
    std::int32_t perDevicePixelDown = 0;
    std::int32_t tempBaseline = 0;
    std::int32_t inlinePosition = 0;
    std::int32_t baselinePosition = 0;
    std::int32_t inlineDenominator = 0, inlineNumerator = 0;
    std::int32_t baselineDenominator = 0, baselineNumerator = 0;
    std::int32_t varSpaceIncrement = 0;
    std::uint8_t localFontId = 0;
    std::uint8_t overstrikeBypass = 0;
    std::uint8_t suppressionId = 0;
    std::uint8_t underscore = 0;
    std::uint16_t overstrikeChar = 0;
    std::uint16_t proportionalHeight = 0;
    std::uint32_t naturalSize = 0;
    Map map;
    Rect textArea{0, 1, 0, 1};     // grid pixels
    Rect targetArea{0, 1, 0, 1};   // target pixels: the bitmap
};

class PText : public PData {
public:
    // Takes over the metaobject; null leaves the object without data.
    explicit PText(PTextMetaobj* metaobject = nullptr);
    // A text made from its parts: the font list is copied and then
    // destroyed, the source taken over; size and units as the metaobject's.
    PText(PtrList* fonts, ByteSrc* text, std::int32_t width, std::int32_t height, const Resolution& xUnits,
          const Resolution& yUnits);
    ~PText() override;

    Error queryError() const override { return error_; }
    void querySize(std::int32_t& width, std::int32_t& height) const override;
    Error queryExtents(std::int32_t unit, Ration& width, Ration& height) const override;
    void queryXResolution(Resolution& out) const override { out = Resolution(1440.0, kUnitInch); }
    void queryYResolution(Resolution& out) const override { out = Resolution(1440.0, kUnitInch); }
    Error queryName(Str& name) const override;
    Error queryContentRect(Rect& rect) const override;
    // The text drawn into a 1-bit bitmap of the request's target area, held
    // by a buffer source of the request's colour and depth.
    Error createImgSrc(const RasterRequest& request, ImgSrc*& source) override;
    Error createMOSource(std::uint32_t option, MOPipe*& pipe) override;
    // The bytes of the text data.
    Error queryByteSize(std::uint32_t& bytes) const override;
    Error duplicateData(PData*& copy) const override;
    std::uint32_t queryType() const override { return kPresTypeText; }
    // Text counts as one bit per pixel, whatever its fonts and colours.
    std::uint16_t queryBitsPerPixel() const override { return 1; }
    std::uint32_t queryColorSpace() const override { return 0; }
    bool isIncluded(std::uint16_t, std::uint16_t, std::uint16_t) const override { return true; }

    using Resource::queryXResolution;
    using Resource::queryYResolution;

    PTextMetaobj* metaobject() const { return meta_; }
    // The rendering's working state, for the renderer and the interpreter.
    TextState& state() { return state_; }
    TextDrawing*& drawing() { return drawing_; }
    ByteSrc*& textSource() { return source_; }

private:
    Error render(const RasterRequest& request, ImgSrc*& source);

    PTextMetaobj* meta_ = nullptr;
    ByteSrc* source_ = nullptr;   // the metaobject's, while rendering
    TextDrawing* drawing_ = nullptr;
    TextState state_;
};

// A text's metaobject stream: a clone of its metaobject, then end markers.
class PTextMOS : public MOPipe {
public:
    // The text must outlive the pipe.
    explicit PTextMOS(PText* text) : text_(text) {}
    Error getNext(Metaobj*& next) override;
    // Positions 0 (before the metaobject), 1 (after it) and 2 (the end).
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    // Starts at the beginning.
    MOPipe* clone() override;

private:
    PText* text_;
    std::int32_t position_ = 0;
};

} // namespace vexa
