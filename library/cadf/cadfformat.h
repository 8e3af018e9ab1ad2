// library/cadf/cadfformat.h — the V7 design-file format: first words, element
// header fields, element types and the number formats stored inside elements.
// Every number of the format that the design-file code relies on lives here.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace cadf {

// First word of a file.
inline constexpr std::uint16_t kDesign2dWord = 0x0908;
inline constexpr std::uint16_t kDesign3dWord = 0x09C8;
inline constexpr std::uint16_t kCellLibrary2dWord = 0x0508;
inline constexpr std::uint16_t kCellLibrary3dWord = 0x05C8;
inline constexpr std::uint16_t kCompoundDocumentWord = 0xCFD0;

// File types and formats as the file checks report them.
inline constexpr int kFileTypeNone = 0;
inline constexpr int kFileTypeDesign = 1;
inline constexpr int kFileTypeCellLibrary = 2;
inline constexpr int kFormatNone = 0;
inline constexpr int kFormatV7 = 1;
inline constexpr int kFormatCompound = 2;
// What each known first word says of a file. A compound document is a cell
// library when its name says so, else a design file.
struct FirstWordKind {
    std::uint16_t word;
    int fileType;
    int format;
};
inline constexpr FirstWordKind kFirstWords[] = {
    {kDesign2dWord, kFileTypeDesign, kFormatV7},
    {kDesign3dWord, kFileTypeDesign, kFormatV7},
    {kCellLibrary2dWord, kFileTypeCellLibrary, kFormatV7},
    {kCellLibrary3dWord, kFileTypeCellLibrary, kFormatV7},
    {kCompoundDocumentWord, kFileTypeDesign, kFormatCompound},
};
inline constexpr FirstWordKind kUnknownFirstWord = {0, kFileTypeNone, kFormatNone};

// A compound document named so is a cell library.
inline constexpr const char* kCellLibraryExtension = ".cel";

// The design file header element marks a 3-D file in its flag byte too.
inline constexpr std::size_t kDesignHeaderFlagsByte = 1214;
inline constexpr std::uint8_t kDesignHeader3dFlag = 0x40;

// The end-of-design mark.
inline constexpr std::uint16_t kEndOfDesign = 0xFFFF;

// Element header.
inline constexpr std::size_t kLevelByte = 0;
inline constexpr std::uint8_t kComponentBit = 0x80;
inline constexpr std::size_t kTypeByte = 1;
inline constexpr std::uint8_t kTypeMask = 0x7F;
inline constexpr std::uint8_t kDeletedBit = 0x80;
inline constexpr std::size_t kWordsToFollow = 2;
inline constexpr std::size_t kRange = 4;               // six 32-bit values in scan format
inline constexpr std::size_t kRangeValues = 6;
inline constexpr std::size_t kGraphicGroup = 28;
inline constexpr std::size_t kAttributeIndex = 30;
inline constexpr std::size_t kProperties = 32;
inline constexpr std::uint16_t kPropertyAttributes = 0x0800;
inline constexpr std::uint16_t kNewElementProperties = 0x0600;
inline constexpr std::size_t kSymbology = 34;
inline constexpr std::size_t kComplexLength = 36;      // complex headers: words after the first 19
inline constexpr std::size_t kHeaderBytes = 36;
// Attribute linkages start this many words past the attribute index.
inline constexpr std::uint32_t kAttributeIndexBase = 16;
// A deleted complex header covers its components: wtf = complex length + 17.
inline constexpr std::uint32_t kComplexDeletedExtra = 17;
// An undeleted complex header covers itself again: wtf = attribute index + 14.
inline constexpr std::uint32_t kComplexUndeletedExtra = 14;
// Bytes read and written back by delete and undelete.
inline constexpr std::size_t kDeleteHeaderBytes = 40;

// Longest element interpreted (wtf + 2 words), and the element buffer.
inline constexpr std::uint32_t kMaxElementWords = 768;
inline constexpr std::size_t kElementBufferBytes = 1560;

// Element types.
inline constexpr std::uint8_t kTypeCellHeader = 2;
inline constexpr std::uint8_t kTypeLine = 3;
inline constexpr std::uint8_t kTypeTextNode = 7;
inline constexpr std::uint8_t kTypeDesignHeader = 9;
inline constexpr std::uint8_t kTypeComplexChain = 12;
inline constexpr std::uint8_t kTypeComplexShape = 14;
inline constexpr std::uint8_t kTypeText = 17;
inline constexpr std::uint8_t kType3dSurface = 18;
inline constexpr std::uint8_t kType3dSolid = 19;
inline constexpr std::uint8_t kTypeReferenceAttachment = 90;

constexpr bool isComplexHeader(std::uint8_t type)
{
    return type == kTypeCellHeader || type == kTypeTextNode || type == kTypeComplexChain
        || type == kTypeComplexShape || type == kType3dSurface || type == kType3dSolid;
}

// Text elements (type 17).
inline constexpr std::size_t kTextFont = 36;
inline constexpr std::size_t kTextJustification = 37;
inline constexpr std::size_t kTextLengthMultiplier = 38;
inline constexpr std::size_t kTextHeightMultiplier = 42;
inline constexpr std::size_t kText2dRotation = 46;
inline constexpr std::size_t kText2dOriginX = 50;
inline constexpr std::size_t kText2dOriginY = 54;
inline constexpr std::size_t kText2dCount = 58;
inline constexpr std::size_t kText2dCharacters = 60;
inline constexpr std::size_t kText3dRotation = 46;   // 16 bytes
inline constexpr std::size_t kText3dOrigin = 62;     // x, y, z
inline constexpr std::size_t kText3dCount = 74;
inline constexpr std::size_t kText3dCharacters = 76;
// A text element holds its fields up to where its characters start.
inline constexpr std::size_t kText2dFieldsEnd = kText2dCharacters;
inline constexpr std::size_t kText3dFieldsEnd = kText3dCharacters;
inline constexpr std::size_t kTextMaxCharacters = 1024;   // the character area cleared for a new text
inline constexpr std::size_t kTextMaxCount = 255;         // what the 8-bit count can say

// Text nodes (type 7).
inline constexpr std::size_t kNodeLineCount = 38;
inline constexpr std::size_t kNodeMaxLineLength = 42;     // byte
inline constexpr std::size_t kNodeFont = 44;
inline constexpr std::size_t kNodeJustification = 45;
inline constexpr std::size_t kNodeLineSpacing = 46;
inline constexpr std::size_t kNodeLengthMultiplier = 50;
inline constexpr std::size_t kNodeHeightMultiplier = 54;
inline constexpr std::size_t kNode2dRotation = 58;
inline constexpr std::size_t kNode2dOriginX = 62;
inline constexpr std::size_t kNode2dOriginY = 66;
inline constexpr std::size_t kNode3dRotation = 58;        // four 32-bit values
inline constexpr std::size_t kNode3dOrigin = 74;          // x, y, z
inline constexpr std::size_t kNodeHeaderBytes = 38;       // before the words the complex length counts
// A text node holds its fields up to the end of its origin.
inline constexpr std::size_t kNode2dFieldsEnd = kNode2dOriginY + 4;
inline constexpr std::size_t kNode3dFieldsEnd = kNode3dOrigin + 12;
constexpr std::size_t textFieldsEnd(bool node, bool is3d)
{
    if (node)
        return is3d ? kNode3dFieldsEnd : kNode2dFieldsEnd;
    return is3d ? kText3dFieldsEnd : kText2dFieldsEnd;
}

// Reference attachments (type 5 on level 9; type 66 on level 5 is read the same way).
inline constexpr std::uint8_t kLevelMask = 0x3F;
inline constexpr std::uint8_t kTypeReferenceFile = 5;
inline constexpr std::uint8_t kLevelReferenceFile = 9;
inline constexpr std::uint8_t kTypeReferenceFileAlt = 66;
inline constexpr std::uint8_t kLevelReferenceFileAlt = 5;
inline constexpr std::size_t kRefFileCount = 36;
inline constexpr std::size_t kRefFile = 38;
inline constexpr std::size_t kRefFileMax = 65;
inline constexpr std::size_t kRefFileNumber = 103;
inline constexpr std::size_t kRefFlags = 104;
inline constexpr std::size_t kRefFlags2 = 106;
inline constexpr std::size_t kRefViews = 108;             // eight words
inline constexpr std::size_t kRefLevelMask = 124;         // 32 words
inline constexpr std::size_t kRefOriginInReference = 188;
inline constexpr std::size_t kRefTransform = 200;         // nine VAX doubles
inline constexpr std::size_t kRefScale = 272;             // a VAX double
inline constexpr std::size_t kRefOriginInMaster = 280;    // x, y, z word-swapped
inline constexpr std::size_t kRefLogicalCount = 292;
inline constexpr std::size_t kRefLogical = 294;
inline constexpr std::size_t kRefLogicalMax = 22;
inline constexpr std::size_t kRefDescriptionCount = 316;
inline constexpr std::size_t kRefDescription = 318;
inline constexpr std::size_t kRefDescriptionMax = 42;
inline constexpr std::size_t kRefDisplayFlags = 360;
inline constexpr std::size_t kRefClipLimit = 488;
inline constexpr std::size_t kRefClipCount = 492;
inline constexpr std::size_t kRefClipVertices = 494;
inline constexpr std::uint16_t kRefWordsToFollow = 265;
inline constexpr std::uint16_t kRefAttributeIndex = 251;
inline constexpr std::uint16_t kRefFlagsValue = 0x0076;
inline constexpr std::uint16_t kRefFlag3dMaster2dReference = 0x8000;
inline constexpr std::uint16_t kRefFlags2Value = 0x0002;
inline constexpr std::uint16_t kRefViews3d[8] = {0xB0FC, 0xB0FC, 0xB0FC, 0xB0FC, 0xB07C, 0xB07C, 0xB07C, 0xB07C};
inline constexpr std::uint16_t kRefViews2d[8] = {0xB2FC, 0xB2FC, 0xB27C, 0xB27C, 0xB27C, 0xB27C, 0xB27C, 0xB27C};
inline constexpr std::uint16_t kRefDisplayFlagsValue = 0x8001;
inline constexpr std::int32_t kRefClipLimitValue = 0x7FFFFFFF;
inline constexpr std::int32_t kClipLow = static_cast<std::int32_t>(0x80000001u);
inline constexpr std::int32_t kClipHigh = 0x7FFFFFFF;
inline constexpr std::int32_t kRefClip[5][2] = {
    {kClipLow, kClipLow}, {kClipHigh, kClipLow}, {kClipHigh, kClipHigh}, {kClipLow, kClipHigh}, {kClipLow, kClipLow}};
inline constexpr int kMaxReferenceNumber = 255;

// Raster references (type 90): an attachment when byte 40 is 0.
inline constexpr std::size_t kRasterKind = 40;
inline constexpr std::size_t kRasterFile = 42;
inline constexpr std::size_t kRasterFileBytes = 66;
inline constexpr std::size_t kRasterLogical = 154;
inline constexpr std::size_t kRasterLogicalBytes = 24;
inline constexpr std::size_t kRasterDescription = 178;
inline constexpr std::size_t kRasterDescriptionBytes = 42;

// Attribute linkages.
inline constexpr std::uint16_t kLinkageUserData = 0x1000;
inline constexpr std::uint16_t kLinkageOurs = 0x564F;
inline constexpr std::size_t kLinkageShortWords = 4;
inline constexpr std::size_t kLinkageCopyBytes = 16;
inline constexpr std::uint16_t kSmartTextSubId = 2;

// Scan format: a range value is stored with bit 31 inverted, high word first.
inline constexpr std::uint32_t kScanOffset = 0x80000000u;

// 1/360000 degree in radians: the unit of a 2-D text rotation.
inline constexpr double kTextRotationUnit = 4.84813681109536e-8;

// VAX D-floating: exponent bias 128 against the native 1023 with the hidden
// bit moved, so native exponent = VAX exponent + 894; VAX exponents 1..255
// are the native 895..1149; the VAX mantissa carries 3 more bits.
inline constexpr int kVaxExponentShift = 894;
inline constexpr int kVaxNativeExponentMin = 895;
inline constexpr int kVaxNativeExponentMax = 1149;
inline constexpr double kVaxZeroBelow = 1e-38;

// Little-endian words and word-swapped 32-bit values inside an element.
inline std::uint16_t word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline void putWord(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline std::int32_t swappedLong(const std::uint8_t* p)
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(word(p)) << 16) | word(p + 2));
}
inline void putSwappedLong(std::uint8_t* p, std::int32_t v)
{
    putWord(p, static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) >> 16));
    putWord(p + 2, static_cast<std::uint16_t>(v));
}
inline std::int32_t scanValue(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(swappedLong(p)) - kScanOffset);
}
inline void putScanValue(std::uint8_t* p, std::int32_t v)
{
    putSwappedLong(p, static_cast<std::int32_t>(static_cast<std::uint32_t>(v) - kScanOffset));
}

inline std::uint8_t elementType(const std::uint8_t* e) { return e[kTypeByte] & kTypeMask; }
inline bool isDeleted(const std::uint8_t* e) { return (e[kTypeByte] & kDeletedBit) != 0; }
inline std::uint32_t wordsToFollow(const std::uint8_t* e) { return word(e + kWordsToFollow); }
inline std::uint32_t elementBytes(std::uint32_t wtf) { return 2 * wtf + 4; }

// The bytes an element says it has, within an element buffer. A field is
// read only when the element holds it: what lies beyond belongs to the next
// element, or to no element at all.
inline std::size_t statedBytes(const std::uint8_t* e)
{
    return std::min<std::size_t>(elementBytes(wordsToFollow(e)), kElementBufferBytes);
}
constexpr bool holds(std::size_t elementBytes, std::size_t offset, std::size_t width)
{
    return offset + width <= elementBytes;
}

// A coordinate as the file stores it: v truncated toward zero. False for a
// value that 32 bits cannot hold (or no number at all); the caller then
// refuses the change rather than write some other point.
inline bool toCoordinate(double v, std::int32_t* out)
{
    const double t = std::trunc(v);
    if (!(t >= std::numeric_limits<std::int32_t>::min() && t <= std::numeric_limits<std::int32_t>::max()))
        return false;
    *out = static_cast<std::int32_t>(t);
    return true;
}

} // namespace cadf
