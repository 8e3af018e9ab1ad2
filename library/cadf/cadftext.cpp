// library/cadf/cadftext.cpp — text elements: the box of a 2-D text, its
// justification point, and replacing the characters of a text element.

#include "library/cadf/cadfformat.h"
#include "library/cadf/vyxcadf.h"

#include "core/util/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using cadf::swappedLong;
using cadf::word;

// Works out where a 2-D text lies and replaces the characters of a text element. textBox builds a
// rectangle from the character count and the size multipliers, turns it about the text's own
// origin and only then moves it to the stored position; its corners run lower left, lower right,
// upper right, upper left before rotation. vyxcadf_ustnTextSet uses that box, and the
// justification point on it, to correct the origin and range of a changed 2-D element.
void textBox(double* corners, const std::uint8_t* text, bool exact)
{
    const std::int64_t count = text[cadf::kText2dCount];
    const std::int64_t lengthMultiplier = swappedLong(text + cadf::kTextLengthMultiplier);
    // Integer division drops the fraction: 5 characters at a multiplier of 1000 give 30, but 3 at
    // 100 give 1, not 1.8.
    const double width = static_cast<double>((count * lengthMultiplier * 6) / 1000);
    double height = swappedLong(text + cadf::kTextHeightMultiplier) * 0.006;
    if (!exact)
        height *= 2;
    // The loose box is twice as high and starts a quarter of that below the origin: a height of 6
    // becomes 12, from -3 to 9.
    const double descent = exact ? 0.0 : height / 4;
    const double box[12] = {0, -descent, 0, width, -descent, 0, width, height - descent, 0, 0, height - descent, 0};
    std::memcpy(corners, box, sizeof box);
    std::uint32_t stored;
    std::memcpy(&stored, text + cadf::kText2dRotation, sizeof stored);
    if (stored != 0) {
        double angle = 0;
        vyxcadf_convertTextRotationToAngle(&angle, stored);
        double m[9];
        vyxutil_mathMatrixGetIdentity(m);
        vyxutil_mathMatrixRotateByAngles(m, 0, 0, angle);
        vyxutil_mathTransformPointArray(corners, box, 4, m);
    }
    const double x = swappedLong(text + cadf::kText2dOriginX);
    const double y = swappedLong(text + cadf::kText2dOriginY);
    for (int i = 0; i < 4; ++i) {
        corners[3 * i] += x;
        corners[3 * i + 1] += y;
    }
}

void middle(double* out, const double* a, const double* b)
{
    out[0] = (a[0] + b[0]) / 2;
    out[1] = (a[1] + b[1]) / 2;
    out[2] = 0;
}

} // namespace

void vyxcadf_ustnText2dBoundingBox(double* corners, const void* textElement, int exact)
{
    if (!corners || !textElement)
        return;
    textBox(corners, static_cast<const std::uint8_t*>(textElement), exact != 0);
}

// The corners come from the exact box, already rotated and moved, so plain midpoints between them
// hold at any angle.
void vyxcadf_ustnText2dJustOrigin(double* point, const void* textElement)
{
    if (!point || !textElement)
        return;
    double c[12];
    textBox(c, static_cast<const std::uint8_t*>(textElement), true);
    const double* p0 = c;
    const double* p1 = c + 3;
    const double* p2 = c + 6;
    const double* p3 = c + 9;
    // Codes 0 to 5 lie on the left side, 6 to 8 halfway along, 9 to 14 on the right. Codes 2 and
    // 5, and unknown ones, take the default, the lower left corner.
    switch (static_cast<const std::uint8_t*>(textElement)[cadf::kTextJustification]) {
    case 0: case 3: std::memcpy(point, p3, 3 * sizeof(double)); break;
    case 1: case 4: middle(point, p0, p3); break;
    case 6: middle(point, p3, p2); break;
    case 7: middle(point, p0, p2); break;
    case 8: middle(point, p0, p1); break;
    case 9: case 12: std::memcpy(point, p2, 3 * sizeof(double)); break;
    case 10: case 13: middle(point, p1, p2); break;
    case 11: case 14: std::memcpy(point, p1, 3 * sizeof(double)); break;
    default: std::memcpy(point, p0, 3 * sizeof(double)); break;
    }
}

// The element is built in a local buffer, so a failure leaves out untouched, and out may be source
// itself. Both must span kElementBufferBytes, whatever the element's own length.
HRESULT vyxcadf_ustnTextSet(void* out, const void* source, const char* text, bool is3d)
{
    if (!out || !source || !text)
        return E_FAIL;
    const auto* src = static_cast<const std::uint8_t*>(source);
    std::uint8_t element[cadf::kElementBufferBytes];
    std::memcpy(element, src, sizeof element);

    // The count is one byte: a longer text is cut there, so that the count,
    // the characters and the element's length agree.
    const std::size_t count = std::min(strnlen(text, cadf::kTextMaxCharacters), cadf::kTextMaxCount);
    const std::size_t padded = (count + 1) & ~std::size_t{1};
    const std::size_t countAt = is3d ? cadf::kText3dCount : cadf::kText2dCount;
    const std::size_t charactersAt = is3d ? cadf::kText3dCharacters : cadf::kText2dCharacters;

    // The attribute linkages behind the old characters must lie inside the
    // source element, and behind the new ones inside the buffer; so the
    // element holds every field before its characters.
    const std::size_t end = cadf::elementBytes(cadf::wordsToFollow(src));
    if (end > cadf::kElementBufferBytes || !cadf::holds(end, cadf::kAttributeIndex, 2))
        return E_FAIL;
    const std::size_t linkagesAt = 2 * (std::size_t{word(src + cadf::kAttributeIndex)} + cadf::kAttributeIndexBase);
    // Past the end, the unsigned subtraction below would wrap to a huge size.
    if (linkagesAt > end || linkagesAt < charactersAt)
        return E_FAIL;
    const std::size_t oldCount = src[countAt];
    const std::size_t linkages = end - linkagesAt;
    // Two writes must fit: the clearing of kTextMaxCharacters bytes, and the padded text with its
    // linkages.
    if (charactersAt + std::max(padded + linkages, cadf::kTextMaxCharacters) > cadf::kElementBufferBytes)
        return E_FAIL;

    std::memset(element + charactersAt, 0, cadf::kTextMaxCharacters);
    std::memcpy(element + charactersAt, text, count);
    element[countAt] = static_cast<std::uint8_t>(count);

    if (!is3d) {
        double before[3], after[3];
        vyxcadf_ustnText2dJustOrigin(before, src);
        // Both points use the old origin and element already has its new count, so the difference
        // is the shift from the new length alone. With justification 7, multiplier 1000 and no
        // rotation, going from 5 characters to 8 widens the text from 30 to 48, so the centre
        // moves from 15 to 24 and the origin goes 9 to the left.
        vyxcadf_ustnText2dJustOrigin(after, element);
        // A text moved, or grown, beyond what the file's coordinates hold is refused.
        std::int32_t x = 0, y = 0;
        if (!cadf::toCoordinate(swappedLong(element + cadf::kText2dOriginX) - std::trunc(after[0] - before[0]), &x)
            || !cadf::toCoordinate(swappedLong(element + cadf::kText2dOriginY) - std::trunc(after[1] - before[1]), &y))
            return E_FAIL;
        cadf::putSwappedLong(element + cadf::kText2dOriginX, x);
        cadf::putSwappedLong(element + cadf::kText2dOriginY, y);
        double c[12];
        // The range needs the origin just stored, and all four corners, since rotation can make
        // any of them the lowest or highest.
        vyxcadf_ustnText2dBoundingBox(c, element, 0);
        double lowX = c[0], highX = c[0], lowY = c[1], highY = c[1];
        for (int i = 1; i < 4; ++i) {
            lowX = std::min(lowX, c[3 * i]);
            highX = std::max(highX, c[3 * i]);
            lowY = std::min(lowY, c[3 * i + 1]);
            highY = std::max(highY, c[3 * i + 1]);
        }
        std::int32_t range[4];
        if (!cadf::toCoordinate(lowX, &range[0]) || !cadf::toCoordinate(lowY, &range[1])
            || !cadf::toCoordinate(highX, &range[2]) || !cadf::toCoordinate(highY, &range[3]))
            return E_FAIL;
        cadf::putScanValue(element + cadf::kRange, range[0]);
        cadf::putScanValue(element + cadf::kRange + 4, range[1]);
        cadf::putScanValue(element + cadf::kRange + 12, range[2]);
        cadf::putScanValue(element + cadf::kRange + 16, range[3]);
    }

    // Taken from src, because clearing and writing the characters may have overwritten the copy in
    // element.
    std::memcpy(element + charactersAt + padded, src + linkagesAt, linkages);
    // Growth counts 16-bit words and may be negative: 5 characters to 8 is 3 words to 4, so the
    // length and the attribute index both rise by 1.
    const int growth = static_cast<int>((count + 1) / 2) - static_cast<int>((oldCount + 1) / 2);
    const int wtf = static_cast<int>(cadf::wordsToFollow(src)) + growth;
    const int index = static_cast<int>(word(src + cadf::kAttributeIndex)) + growth;
    if (wtf < 0 || index < 0 || wtf > 0xFFFF || index > 0xFFFF)
        return E_FAIL;
    cadf::putWord(element + cadf::kWordsToFollow, static_cast<std::uint16_t>(wtf));
    cadf::putWord(element + cadf::kAttributeIndex, static_cast<std::uint16_t>(index));
    std::memcpy(out, element, sizeof element);
    return S_OK;
}
