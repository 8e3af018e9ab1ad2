// imaging/datastreams/ppds/ppdsconv.h — the PPDS converter: printer data
// (level 3: control characters, ESC and ESC [ sequences) read through a
// 4096-byte window, interpreted as the printer would, and written as PTOCA
// presentation text, one text object a page, stored in the parser's table
// as page, area, text and end metaobjects.
//
// Positions and lengths are in 1/1440 inch: I, the inline position, from the
// page's left edge; B, the baseline position, from its top edge downwards.
// The printer's values are 16-bit, and the converter keeps every length and
// position within 0..32767, the range of the PTOCA parameters it writes.
//
// Statuses are the converter's own small numbers; the parser reports them as
// 1107 with the status as detail (fatal from 245 on).
#pragma once

#include "imaging/datastreams/textopts.h"
#include "imaging/foundation/vexaerr.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vexa {

class ByteSrc;
class DsSkel;
class FontMetrics;
class Metaobj;

namespace ppds {

enum : std::uint16_t {
    kStatusEndOfInput = 1,
    kStatusIncomplete = 141,   // the input ended, but the source may grow
    kStatusFatal = 245,
    kStatusClamped = 221,      // a length or position beyond 32767, clamped
    kStatusReadFailed = 259,
    kStatusTooLong = 260,      // a sequence that can never lie whole in the window
    kStatusWriterNoMemory = 408,
    kStatusBadWriteKind = 409,
    kStatusNoLocalFont = 423,
};

constexpr std::uint32_t kWindowCapacity = 4096;
constexpr std::uint32_t kTextBufferBytes = 66560;
constexpr std::int32_t kMaxPosition = 32767;
constexpr int kFontEntries = 175;

// PTOCA control sequence types the writer emits.
enum : std::uint8_t {
    kSIM = 0xC0,
    kAMI = 0xC6,
    kRMI = 0xC8,
    kSBI = 0xD0,
    kAMB = 0xD2,
    kRMB = 0xD4,
    kBLN = 0xD8,
    kTRN = 0xDA,
    kDIR = 0xE4,
    kDBR = 0xE6,
    kSCFL = 0xF0,
};

// Font families of the table; the option block counts them from 1.
enum : std::uint8_t { kCourier = 0, kHelvetica = 1, kTimes = 2, kDoubleByte = 3 };

struct FontTableEntry {
    std::uint8_t index = 0;
    std::uint8_t pointSize = 0;
    bool bold = false;
    bool italic = false;
    std::uint16_t fgid = 0;
    std::uint16_t width = 0;   // nominal
};

struct LocalFont {
    std::uint8_t fontIndex = 0;   // 0: free
    std::uint16_t characterSet = 697;
    std::uint16_t codePage = 0;
    std::uint16_t fgid = 0;
    std::uint16_t width = 0;
};

struct Window {
    std::unique_ptr<std::uint8_t[]> buffer;
    std::uint32_t capacity = 0;
    std::uint32_t position = 0;
    std::uint32_t valid = 0;
    std::uint16_t shortReads = 0;
    std::uint16_t status = 0;
    std::uint32_t remaining() const { return valid - position; }
    const std::uint8_t* at() const { return buffer.get() + position; }
};

// The whole emulated printer and the text object being written.
class Converter {
public:
    // Options: the caller's block, already checked; null for the printer's
    // own defaults. Metrics gives the proportional widths (may be null: then
    // every width query fails with its status).
    Converter(const TextFormatOptions* options, FontMetrics* metrics, std::uint32_t keyboardCodePage);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // False when the context or the window could not be had; nothing is
    // converted then.
    bool usable() const { return usable_; }
    // One parse step: reads from the parser's source and stores every page
    // completed on the way. 0, 141 (source not complete), a warning status,
    // or a fatal one (245 and above).
    std::uint16_t scan(DsSkel& parser);

    // The writer (kinds 0 sequence, 1 begin, 2 end, 3 new page, 4 character).
    std::uint16_t write(int kind, const std::uint8_t* data = nullptr, std::uint32_t length = 0);

    // For the tests: the state a command left.
    std::int32_t inlinePosition() const { return i_; }
    std::int32_t baselinePosition() const { return b_; }
    std::int32_t lineSpacing() const { return lineSpacing_; }
    std::int32_t pageLength() const { return pageLength_; }
    std::int32_t pageWidth() const { return pageWidth_; }
    std::int32_t leftMargin() const { return leftMargin_; }
    std::int32_t rightMargin() const { return rightMargin_; }
    std::int32_t bottomMargin() const { return bottomMargin_; }
    std::int32_t firstBaseline() const { return firstBaseline_; }
    int fontIndex() const { return font_; }
    int boldCount() const { return boldCount_; }
    std::uint16_t codePage() const { return codePage_; }
    std::uint32_t verticalUnit() const { return verticalUnit_; }
    std::uint8_t positionDepth() const { return stackDepth_; }
    const std::array<std::int32_t, 256>& widths() const { return widths_; }
    const FontTableEntry& tableEntry(int index) const { return table_[static_cast<std::size_t>(index)]; }

private:
    friend struct ConverterAccess;

    // scanner
    void fill();
    std::uint16_t handleByte(DsSkel& parser);
    std::uint16_t printable(std::uint8_t byte);
    std::uint16_t control(std::uint8_t byte);
    std::uint16_t escape(const std::uint8_t* p, std::uint32_t length);
    std::uint32_t escapeLength(const std::uint8_t* p, std::uint32_t available, bool& complete) const;
    void lineFeed();
    void carriageReturn(bool followedByLineFeed);
    void verticalTab();
    std::uint16_t bitImage(std::uint32_t count, std::uint32_t density);
    std::uint16_t script(bool on, std::uint8_t n);

    // ESC [
    std::uint16_t bracket(const std::uint8_t* p, std::uint32_t l);
    std::uint16_t bracketPaper(const std::uint8_t* p, std::uint32_t l);
    std::uint16_t bracketInitial(const std::uint8_t* p, std::uint32_t l);
    std::uint16_t bracketPosition(const std::uint8_t* p, std::uint32_t l);
    std::uint16_t bracketMargins(const std::uint8_t* p, std::uint32_t l);
    std::uint16_t bracketUnits(const std::uint8_t* p, std::uint32_t l);
    std::uint16_t bracketStack(const std::uint8_t* p, std::uint32_t l);
    void offsets(std::int32_t& horizontal, std::int32_t& vertical) const;
    void moveTo(bool setI, std::int32_t i, bool setB, std::int32_t b);

    // writer helpers
    std::uint16_t put(std::uint8_t type, const std::uint8_t* parameters, std::uint32_t count);
    std::uint16_t put16(std::uint8_t type, std::int32_t value);
    std::uint16_t put0(std::uint8_t type) { return put(type, nullptr, 0); }
    void emit(std::uint8_t type, const std::uint8_t* parameters, std::uint32_t count);
    void emit16(std::uint8_t type, std::int32_t value);
    std::uint16_t sequence(const std::uint8_t* data, std::uint32_t length);
    std::uint16_t character(const std::uint8_t* data, std::uint32_t length);
    std::uint16_t afterWrite(std::uint16_t status);
    std::uint16_t prologue();
    void closeTransparent();
    void openTransparent();
    void appendByte(std::uint8_t byte);
    bool reserve(std::uint32_t more);
    std::uint16_t pageBreak();
    Error store(Metaobj* metaobject);
    std::uint16_t storePage();
    std::uint16_t newTextBuffer();
    void turnPage(std::uint16_t& status);
    void patchRule(std::int32_t length);
    void closeUnderline();
    void restartUnderline();
    std::int32_t clampPosition(std::int64_t value, std::uint16_t& status) const;

    // fonts
    void buildTable();
    void initialFont(const TextFormatOptions* options, std::uint32_t keyboardCodePage);
    std::uint16_t localFont(int index, std::uint8_t& id);
    std::uint16_t changeFont(int index, bool copyFlags, bool computeWidths);
    std::uint16_t computeWidths();
    std::uint16_t condensed(std::uint8_t trigger);
    std::uint16_t proportional(std::uint8_t n);
    std::uint16_t emphasis(bool on);
    std::uint16_t printMode(std::uint8_t n);
    std::uint16_t fontById(const std::uint8_t* p, std::uint32_t l);
    static int familyOf(int index);

    bool usable_ = false;
    FontMetrics* metrics_;
    DsSkel* parser_ = nullptr;   // while a scan runs
    Window window_;
    bool firstCall_ = true;
    bool frame_ = false;

    // text state
    std::uint8_t requestedOrientation_ = 0, orientation_ = 0;
    std::uint8_t characterSet_ = 2;
    std::uint8_t offsetMode_ = 0;
    bool begun_ = false, endRequested_ = false, endSeen_ = false;
    std::uint8_t stackDepth_ = 0;
    std::array<std::int32_t, 32> savedI_{}, savedB_{};
    bool envelope_ = false;
    bool keepFont_ = false;
    std::uint8_t initialFontCode_ = 1;
    int font_ = 13, savedProportional_ = 0;
    std::uint8_t boldCount_ = 0;
    bool bold_ = false, italic_ = false;
    std::uint16_t codePage_ = 437, defaultCodePage_ = 437, characterSetId_ = 697;
    int defaultFont_ = 13;
    std::uint8_t defaultFamily_ = kCourier;
    std::uint16_t printCount_ = 0;
    std::array<LocalFont, 255> localFonts_{};
    std::uint8_t* text_ = nullptr;   // the text object being written (the memory library's)
    std::uint32_t textLength_ = 0, textCapacity_ = 0;
    bool transparentOpen_ = false;
    std::uint32_t transparentLength_ = 0;   // place of the open TRN's length byte
    bool newObject_ = false, wrapped_ = false;
    int pending_ = -1;   // the character that overflowed the page
    std::uint32_t prologueLength_ = 0;

    // inline state
    std::int32_t i_ = 0;
    std::array<std::uint8_t, 28> tabs_{};
    std::int32_t leftMargin_ = 360, rightMargin_ = 11880, leftEdge_ = 0, pageWidth_ = 12240;
    std::int32_t lastAdvance_ = 0;   // of the character being written
    std::int32_t spaceWidth_ = 144, columnWidth_ = 144, doubleByteAdvance_ = 144;
    bool underline_ = false;
    std::int32_t underlineStart_ = 0;
    std::uint32_t underlinePlace_ = 0;   // the open DIR's parameter bytes
    bool underlinePlaced_ = false;

    // baseline state
    std::uint32_t escAUnit_ = 72, verticalUnit_ = 216;
    std::int32_t lineSpacing_ = 240, escASpacing_ = 0;
    std::int32_t b_ = 0;
    std::array<std::uint8_t, 16> verticalTabs_{};
    std::int32_t firstBaseline_ = 240, bottomMargin_ = 15600;
    bool lineFeedReturns_ = false, autoLineFeed_ = false;
    std::int32_t pageLength_ = 15840, topEdge_ = 0;
    bool doubleHeight_ = false;
    std::uint8_t scriptState_ = 0;
    int scriptFontBefore_ = 0, scriptFontAfter_ = 0;
    std::int32_t scriptUndo_ = 0;

    // font state
    std::uint8_t family_ = kCourier;
    bool setBold_ = false, setItalic_ = false;
    std::uint8_t size_ = 12, previousSize_ = 12;
    std::array<std::int32_t, 256> widths_{};
    std::array<FontTableEntry, kFontEntries> table_{};
};

// A little-endian 16-bit value of a control sequence.
inline std::uint16_t low16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

} // namespace ppds
} // namespace vexa
