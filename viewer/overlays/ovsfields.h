// viewer/overlays/ovsfields.h — the structured-field records an annotation
// writes into its block of the overlay file: the record identifiers, the
// fixed templates the writers patch, and the byte encodings the kinds' class
// data share (points, rectangles, fonts, code pages).
//
// Every number in a record is big-endian. Lengths are 16-bit: a record over
// 65535 bytes cannot be written and is refused, never wrapped.
#pragma once

#include "viewer/overlays/ovrecords.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qzov {
class COvSFBase;
}

namespace qzov::sf {

using Byte = plat::BYTE;

inline constexpr std::size_t kIntroducerSize = 8;
inline constexpr std::size_t kMaxRecordLength = 65535;
inline constexpr Byte kClassCode = 0xD3;
// File units: 14400 per 10 inches.
inline constexpr std::int32_t kUnitsPerInch = 1440;
inline constexpr std::int32_t kDefaultResolution = 200;

// The two bytes behind the class code that name a record.
enum RecordId : std::uint16_t {
    kBeginDocument = 0xA8A8,
    kEndDocument = 0xA9A8,
    kNoOperation = 0xEEEE,
    kBeginPage = 0xA8AF,
    kEndPage = 0xA9AF,
    kBeginActiveEnvGroup = 0xA8C9,
    kPageDescriptorId = 0xA6AF,
    kEndActiveEnvGroup = 0xA9C9,
    kBeginGraphicsId = 0xA8BB,
    kBeginObjectEnvGroup = 0xA8C7,
    kObjectAreaDescriptorId = 0xA66B,
    kObjectAreaPositionId = 0xAC6B,
    kMapGraphicsObjectId = 0xABBB,
    kGraphicsDataDescriptorId = 0xA6BB,
    kEndObjectEnvGroup = 0xA9C7,
    kGraphicsDataId = 0xEEBB,
    kEndGraphicsId = 0xA9BB,
    kMapCodedFontId = 0xAB8A,
    kTextDescriptorId = 0xB19B,
    kBeginPresentationText = 0xA89B,
    kPresentationTextData = 0xEE9B,
    kEndPresentationText = 0xA99B,
};

struct Template {
    const Byte* bytes;
    std::uint16_t length;
};

// ---- fixed records, byte for byte ----
inline constexpr Byte kBeginDocumentRecord[29] = {
    0x00, 0x1D, 0xD3, 0xA8, 0xA8, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0x00, 0x00, 0x06, 0x01, 0x03, 0xD4, 0x03, 0x52, 0x05, 0x18, 0x01, 0x0C, 0x00};
inline constexpr Byte kEndDocumentRecord[8] = {0x00, 0x08, 0xD3, 0xA9, 0xA8, 0x00, 0x00, 0x00};
inline constexpr Byte kBeginPageIntroducer[8] = {0x00, 0x10, 0xD3, 0xA8, 0xAF, 0x00, 0x00, 0x00};
inline constexpr Byte kEndPageRecord[8] = {0x00, 0x08, 0xD3, 0xA9, 0xAF, 0x00, 0x00, 0x00};
inline constexpr Byte kObjectHeaderTemplate[32] = {
    0x00, 0x20, 0xD3, 0xEE, 0xEE, 0x00, 0x00, 0x00, 0x00, 0x18, 0xD3, 0xAF, 0xD8, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
inline constexpr Byte kBeginActiveEnvGroupRecord[8] = {0x00, 0x08, 0xD3, 0xA8, 0xC9, 0x00, 0x00, 0x00};
inline constexpr Byte kPageDescriptorTemplate[23] = {0x00, 0x17, 0xD3, 0xA6, 0xAF, 0x00, 0x00, 0x00,
                                                     0x00, 0x00, 0x38, 0x40, 0x38, 0x40, 0x00, 0x00,
                                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
inline constexpr Byte kEndActiveEnvGroupRecord[8] = {0x00, 0x08, 0xD3, 0xA9, 0xC9, 0x00, 0x00, 0x00};
inline constexpr Byte kBeginGraphicsRecord[8] = {0x00, 0x08, 0xD3, 0xA8, 0xBB, 0x00, 0x00, 0x00};
inline constexpr Byte kBeginObjectEnvGroupRecord[8] = {0x00, 0x08, 0xD3, 0xA8, 0xC7, 0x00, 0x00, 0x00};
inline constexpr Byte kObjectAreaDescriptorTemplate[28] = {
    0x00, 0x1C, 0xD3, 0xA6, 0x6B, 0x00, 0x00, 0x00, 0x03, 0x43, 0x01, 0x08, 0x4B, 0x00,
    0x00, 0x38, 0x40, 0x38, 0x40, 0x09, 0x4C, 0x02, 0x00, 0x00, 0xEF, 0x00, 0x00, 0xEF};
inline constexpr Byte kObjectAreaPositionRecord[32] = {
    0x00, 0x20, 0xD3, 0xAC, 0x6B, 0x00, 0x00, 0x00, 0x01, 0x17, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x2D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2D, 0x00, 0x00};
inline constexpr Byte kMapGraphicsObjectRecord[13] = {0x00, 0x0D, 0xD3, 0xAB, 0xBB, 0x00, 0x00,
                                                      0x00, 0x00, 0x05, 0x03, 0x04, 0x10};
inline constexpr Byte kGraphicsDescriptorLong[37] = {
    0x00, 0x25, 0xD3, 0xA6, 0xBB, 0x00, 0x00, 0x00, 0xF7, 0x07, 0xB0, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0xF6, 0x12,
    0x40, 0x00, 0x00, 0x00, 0x38, 0x40, 0x38, 0x40, 0x00, 0x00, 0x00, 0x00, 0x14, 0x96, 0x00, 0x00, 0x02, 0x2A};
inline constexpr Byte kGraphicsDescriptorShort[22] = {0x00, 0x16, 0xD3, 0xA6, 0xBB, 0x00, 0x00, 0x00,
                                                      0xF7, 0x0D, 0xB0, 0x00, 0x00, 0x02, 0x00, 0x06,
                                                      0x02, 0x03, 0x00, 0x00, 0x00, 0x00};
inline constexpr Byte kEndObjectEnvGroupRecord[8] = {0x00, 0x08, 0xD3, 0xA9, 0xC7, 0x00, 0x00, 0x00};
inline constexpr Byte kGraphicsDataShortPrefix[22] = {0x00, 0x00, 0xD3, 0xEE, 0xBB, 0x00, 0x00, 0x00,
                                                      0x70, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
inline constexpr Byte kGraphicsDataLongPrefix[26] = {0x00, 0x00, 0xD3, 0xEE, 0xBB, 0x00, 0x00, 0x00, 0x00,
                                                     0x00, 0x00, 0x00, 0x70, 0x0C, 0x00, 0x00, 0x00, 0x00,
                                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
inline constexpr Byte kEndGraphicsRecord[8] = {0x00, 0x08, 0xD3, 0xA9, 0xBB, 0x00, 0x00, 0x00};
inline constexpr Byte kMapCodedFontTemplate[26] = {0x00, 0x1A, 0xD3, 0xAB, 0x8A, 0x00, 0x00, 0x00, 0x00,
                                                   0x12, 0x04, 0x24, 0x05, 0x01, 0x0C, 0x02, 0x84, 0x00,
                                                   0x03, 0x97, 0x00, 0x00, 0x09, 0x01, 0x00, 0x00};
inline constexpr Byte kTextDescriptorTemplate[22] = {0x00, 0x16, 0xD3, 0xB1, 0x9B, 0x00, 0x00, 0x00,
                                                     0x00, 0x00, 0x38, 0x40, 0x38, 0x40, 0x00, 0x00,
                                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
inline constexpr Byte kBeginPresentationTextRecord[8] = {0x00, 0x08, 0xD3, 0xA8, 0x9B, 0x00, 0x00, 0x00};
inline constexpr Byte kEndPresentationTextRecord[8] = {0x00, 0x08, 0xD3, 0xA9, 0x9B, 0x00, 0x00, 0x00};
inline constexpr Byte kTextControlSequence[21] = {0x2B, 0xD3, 0x03, 0xF1, 0x01, 0x04, 0xD1, 0x01, 0x08, 0x04, 0xC9,
                                                  0x00, 0xA0, 0x04, 0xD5, 0x01, 0x88, 0x04, 0xC0, 0x00, 0xA0};
inline constexpr Byte kTextFrameSequence[38] = {0x2B, 0xD3, 0x04, 0xC7, 0x00, 0x50, 0x04, 0xD3, 0x00, 0x50,
                                                0x04, 0xE5, 0x0F, 0xA0, 0x04, 0xE7, 0x01, 0xA8, 0x04, 0xC9,
                                                0x0F, 0xA0, 0x04, 0xE7, 0x01, 0xA8, 0x04, 0xC7, 0x00, 0x50,
                                                0x04, 0xD5, 0x01, 0xA8, 0x04, 0xE4, 0x0F, 0xA0};

// The object data behind the 26-byte Graphics Data prefix of a drawn kind.
inline constexpr std::size_t kObjectDataSize = 37;
// A Graphics Data record of a drawn kind without class data.
inline constexpr std::size_t kDrawnGraphicsDataSize = sizeof(kGraphicsDataLongPrefix) + kObjectDataSize;
// A line of presentation text: its length + 2 must fit one byte.
inline constexpr std::size_t kMaxTextLine = 253;

// ---- big-endian numbers ----
inline void putBe16(Byte* p, std::uint32_t v) noexcept
{
    p[0] = Byte(v >> 8);
    p[1] = Byte(v);
}
inline void putBe24(Byte* p, std::uint32_t v) noexcept
{
    p[0] = Byte(v >> 16);
    p[1] = Byte(v >> 8);
    p[2] = Byte(v);
}
inline void putBe32(Byte* p, std::uint32_t v) noexcept
{
    putBe16(p, v >> 16);
    putBe16(p + 2, v);
}
inline std::uint16_t getBe16(const Byte* p) noexcept { return std::uint16_t((p[0] << 8) | p[1]); }
inline std::uint32_t getBe24(const Byte* p) noexcept { return (std::uint32_t(p[0]) << 16) | (p[1] << 8) | p[2]; }
inline std::uint32_t getBe32(const Byte* p) noexcept { return (std::uint32_t(getBe16(p)) << 16) | getBe16(p + 2); }

// A record's identifier (bytes 3-4), 0 when byte 2 is not the class code.
inline std::uint16_t recordIdOf(const Byte* introducer) noexcept
{
    return introducer[2] == kClassCode ? getBe16(introducer + 3) : 0;
}

// ---- encodings shared by the kinds' class data ----
inline constexpr std::size_t kPointSize = 8;
inline constexpr std::size_t kRectSize = 16;
inline constexpr std::size_t kFontSize = 60;
inline constexpr std::size_t kCodePageSize = 2;

void putPoint(Byte* p, OvPoint point) noexcept;
OvPoint getPoint(const Byte* p) noexcept;
void putRect(Byte* p, const OvRect& rect) noexcept;
OvRect getRect(const Byte* p) noexcept;
void putFont(Byte* p, const OvLogFont& font) noexcept;
OvLogFont getFont(const Byte* p) noexcept;

// ---- Presentation Text Data ----
// The record of a note's lines (lines over 253 bytes are split); empty when
// the record would pass 65535 bytes.
std::vector<Byte> presentationTextRecord(const std::vector<std::string>& lines, std::uint16_t sizeCode,
                                         bool fixedPitch, std::int32_t areaWidth, std::int32_t areaHeight);
// The lines of a whole Presentation Text Data record; false when it is no
// such record.
bool presentationTextLines(const Byte* record, std::size_t size, std::vector<std::string>& lines);

// ---- record sequences after the object header ----
// A graphics object: the drawn kinds' short form with the object data, or
// the long form with the data buffer's drawing orders (the highlight's).
int writeGraphicsSequence(COvSFBase& object, bool longForm);
int readGraphicsSequence(COvSFBase& object, bool longForm);
// Presentation text (the note).
int writeTextSequence(COvSFBase& object);
int readTextSequence(COvSFBase& object);

} // namespace qzov::sf
