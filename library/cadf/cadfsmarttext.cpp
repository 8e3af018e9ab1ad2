// library/cadf/cadfsmarttext.cpp — smart text: text elements and text nodes
// tagged with this system's linkage and a key; finding, reading, replacing
// and deleting them, and the reference scale a smart text may carry.

#include "library/cadf/cadfformat.h"
#include "library/cadf/cadfinternal.h"
#include "library/cadf/vyxreff.h"

#include "core/util/geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace {

using cadf::OwnedHandle;
using cadf::swappedLong;
using cadf::word;

// The collected text of a text node, as its callers' buffers hold it.
constexpr std::size_t kMaxCollected = 1023;
constexpr std::string_view kScalePrefix = "VYXREF_ATTACHMENT_SCALE:";
// The smallest step that the four decimals written by vyxcadf_ustnSmartTextRefScaleSet can
// express; a value read below it is ignored.
constexpr double kSmallestScale = 0.0001;

// Line templates built from a text node.
constexpr std::uint16_t kLineTypeMask = 0x91FF;
constexpr std::uint16_t kLineComponentText = 0x1180;
constexpr std::uint8_t kLinePropertiesHighMask = 0xF6;
constexpr std::uint16_t kLineWords2d = 29;
constexpr std::uint16_t kLineWords3d = 37;


// The byte here holds the number of characters, which themselves start two bytes further on.
std::size_t countAt(bool is3d) { return is3d ? cadf::kText3dCount : cadf::kText2dCount; }

// The characters of a text element, bounded by the element's bytes.
std::string_view characters(const std::uint8_t* e, std::size_t bytes, bool is3d)
{
    // Trusts the stated count only as far as the bytes reach: a count of 40 with 5 bytes left
    // gives 5 characters. The check before the subtraction keeps it from wrapping, and the result
    // is a view into the element.
    const std::size_t at = countAt(is3d);
    if (bytes < at + 2)
        return {};
    const std::size_t count = std::min<std::size_t>(e[at], bytes - at - 2);
    return {reinterpret_cast<const char*>(e + at + 2), count};
}

// The null first argument asks just whether a linkage with this key exists, without fetching it.
bool tagged(const std::uint8_t* e, DWORD key)
{
    return vyxcadf_ustnAttribVYXGet(nullptr, e, cadf::kSmartTextSubId, key) == S_OK;
}

// Takes plain char values, including negative ones, for which std::isspace has no defined result.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The lines of a new text for a node whose lines hold at most maxLength characters.
std::vector<std::string> splitLines(std::string_view text, std::size_t maxLength)
{
    maxLength = std::max<std::size_t>(maxLength, 1);   // a zero limit would never advance
    std::vector<std::string> lines;
    while (!text.empty()) {
        // A line feed within the limit ends a line and is dropped. An empty line becomes one
        // blank, so each line returned holds at least one character.
        const std::size_t feed = text.find('\n');
        if (feed != std::string_view::npos && feed < maxLength) {
            lines.emplace_back(feed == 0 ? std::string(" ") : std::string(text.substr(0, feed)));
            text.remove_prefix(feed + 1);
        } else if (text.size() > maxLength) {
            std::size_t cut = 0;
            // Searches backwards for the last blank to break at. With a limit of 10, "Hello world
            // foo" breaks at index 5 into "Hello" and " world foo"; the blank stays with the
            // second line. Index 0 is left out, as a cut there would not advance.
            for (std::size_t i = maxLength; i >= 1 && cut == 0; --i)
                if (isSpace(text[i]))
                    cut = i;
            if (cut == 0)
                cut = maxLength;
            lines.emplace_back(text.substr(0, cut));
            text.remove_prefix(cut);
        } else {
            lines.emplace_back(text);
            text = {};
        }
    }
    // An empty text gives one blank line, so the list is never empty. buildNode depends on that
    // for its range, and vyxcadf_ustnSmartTextSet uses an empty list to mean not split yet.
    if (lines.empty())
        lines.emplace_back(" ");
    return lines;
}

// The direction from one line of a node to the next: the text's x axis turned
// back by a right angle.
void lineAdvance(double* direction, const std::uint8_t* node, bool is3d)
{
    // With rotation 0 the angle becomes minus a right angle and the direction (0, -1, 0), straight
    // down.
    if (!is3d) {
        std::uint32_t stored;
        std::memcpy(&stored, node + cadf::kNode2dRotation, sizeof stored);
        double angle = 0;
        vyxcadf_convertTextRotationToAngle(&angle, stored);
        angle -= std::numbers::pi / 2;
        direction[0] = std::cos(angle);
        direction[1] = std::sin(angle);
        direction[2] = 0;
        return;
    }
    // A 3-D node holds its rotation as a quaternion w, x, y, z; the advance
    // is the rotated -y axis.
    double q[4];
    // The four parts are stored as integers; dividing by their length below removes whatever scale
    // they carry.
    for (int i = 0; i < 4; ++i)
        q[i] = swappedLong(node + cadf::kNode3dRotation + 4 * i);
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // An all-zero rotation would divide by zero, so it is taken as no rotation and the lines run
    // straight down.
    if (length == 0) {
        direction[0] = 0, direction[1] = -1, direction[2] = 0;
        return;
    }
    // Check with w = 1 and the rest 0: the result is (0, -1, 0), the same as for an unrotated 2-D
    // node.
    const double w = q[0] / length, x = q[1] / length, y = q[2] / length, z = q[3] / length;
    direction[0] = -2 * (x * y - w * z);
    direction[1] = -(1 - 2 * (x * x + z * z));
    direction[2] = -2 * (y * z + w * x);
}

// One line element of a rebuilt node: the template's header and text fields.
void buildLineTemplate(std::uint8_t* t, const std::uint8_t* node, bool is3d)
{
    // Cleared first, so that bytes not set below are zero and not left from another use of the
    // buffer. The header then comes from the node, and the following lines change what has to
    // differ in a line.
    std::memset(t, 0, cadf::kElementBufferBytes);
    std::memcpy(t, node, cadf::kHeaderBytes);
    cadf::putWord(t, static_cast<std::uint16_t>((word(node) & kLineTypeMask) | kLineComponentText));
    t[cadf::kProperties + 1] &= kLinePropertiesHighMask;
    t[cadf::kTextFont] = node[cadf::kNodeFont];
    t[cadf::kTextJustification] = node[cadf::kNodeJustification];
    std::memcpy(t + cadf::kTextLengthMultiplier, node + cadf::kNodeLengthMultiplier, 4);
    std::memcpy(t + cadf::kTextHeightMultiplier, node + cadf::kNodeHeightMultiplier, 4);
    std::uint16_t words;
    if (is3d) {
        std::memcpy(t + cadf::kText3dRotation, node + cadf::kNode3dRotation, 16);
        std::memcpy(t + cadf::kText3dOrigin, node + cadf::kNode3dOrigin, 12);
        // The two blanks are placeholders; vyxcadf_ustnTextSet puts the real text into a separate
        // copy for each line.
        t[cadf::kText3dCount] = 2;
        t[cadf::kText3dCharacters] = t[cadf::kText3dCharacters + 1] = ' ';
        words = kLineWords3d;
    } else {
        std::memcpy(t + cadf::kText2dRotation, node + cadf::kNode2dRotation, 4);
        std::memcpy(t + cadf::kText2dOriginX, node + cadf::kNode2dOriginX, 4);
        std::memcpy(t + cadf::kText2dOriginY, node + cadf::kNode2dOriginY, 4);
        t[cadf::kText2dCount] = 2;
        t[cadf::kText2dCharacters] = t[cadf::kText2dCharacters + 1] = ' ';
        words = kLineWords2d;
    }
    cadf::putWord(t + cadf::kWordsToFollow, words);
    cadf::putWord(t + cadf::kAttributeIndex, static_cast<std::uint16_t>(words - cadf::kComplexUndeletedExtra));
}

// The codes go in threes: 1, 4, 7 and so on are centred, the next higher ones are bottom, and for
// the remaining ones buildNode starts the block at the node's origin.
constexpr bool centredJustification(int j) { return j == 1 || j == 4 || j == 7 || j == 10 || j == 13; }
constexpr bool bottomJustification(int j) { return j == 2 || j == 5 || j == 8 || j == 11 || j == 14; }

// One smart text found and what replaces it. Every replacement is made
// before the file is touched, so that a smart text which cannot take the new
// text leaves the whole file as it was.
struct SmartTextChange {
    // Offset of the found element in the file as it was when searched.
    DWORD at = 0;
    bool node = false;
    std::vector<std::uint8_t> element;              // the new text element, or the rebuilt node
    std::vector<std::vector<std::uint8_t>> lines;   // the rebuilt node's lines
};

// The node and lines that replace a text node (source, an element buffer).
HRESULT buildNode(const std::uint8_t* source, const std::vector<std::string>& lines, bool is3d, SmartTextChange* change)
{
    // The node must hold its fields, and its deleted header must be able to
    // cover its old lines, or the change would stop half done.
    if (cadf::statedBytes(source) < cadf::textFieldsEnd(true, is3d)
        || word(source + cadf::kComplexLength) + cadf::kComplexDeletedExtra > 0xFFFF)
        return E_FAIL;
    // The whole buffer is copied, so whatever is not rewritten below stays as it was, including
    // the linkage by which the node is found again.
    std::vector<std::uint8_t> node(source, source + cadf::kElementBufferBytes);
    std::uint8_t t[cadf::kElementBufferBytes];
    buildLineTemplate(t, node.data(), is3d);
    const std::uint32_t nodeWords = cadf::wordsToFollow(node.data());
    // The values are unsigned, so the subtraction below would wrap for a shorter node.
    if (nodeWords < cadf::kComplexDeletedExtra)
        return E_FAIL;
    std::uint32_t nodeLength = nodeWords - cadf::kComplexDeletedExtra;

    // Height of one line in file units, computed in 64 bits so that the product cannot overflow: a
    // multiplier of 10000 gives 60.
    const std::int64_t h = (std::int64_t{swappedLong(t + cadf::kTextHeightMultiplier)} * 6) / 1000;
    const std::int64_t s = swappedLong(node.data() + cadf::kNodeLineSpacing);
    const std::int64_t n = static_cast<std::int64_t>(lines.size());
    // Full height of the lines with the spacing between them: 3 lines of 60 with a spacing of 30
    // make 240.
    const double block = static_cast<double>(n * h + (n - 1) * s);
    double advance[3];
    lineAdvance(advance, node.data(), is3d);
    double point[3];
    if (is3d) {
        for (int i = 0; i < 3; ++i)
            point[i] = swappedLong(node.data() + cadf::kNode3dOrigin + 4 * i);
    } else {
        point[0] = swappedLong(node.data() + cadf::kNode2dOriginX);
        point[1] = swappedLong(node.data() + cadf::kNode2dOriginY);
        point[2] = 0;
    }
    const int justification = node[cadf::kNodeJustification];
    // Distance from the first line to the one that belongs at the node's origin. For the block of
    // 240 with lines of 60, centred gives 90, one step, so the middle line is at the origin;
    // bottom gives 180, so the last one is.
    const double back = centredJustification(justification) ? (block - h) / 2
        : bottomJustification(justification)                ? block - h
                                                            : 0;
    // The negative distance moves against the line direction, up to where the first line goes.
    vyxutil_mathProjectPoint(point, point, advance, -back);

    // A line placed beyond the file's 32-bit coordinates refuses the whole change.
    std::vector<std::vector<std::uint8_t>> built;
    // Started at the opposite extremes, so that the first line sets both; this needs at least one
    // line.
    std::int32_t low[2] = {INT_MAX, INT_MAX}, high[2] = {INT_MIN, INT_MIN};
    for (const std::string& text : lines) {
        std::int32_t origin[3];
        if (is3d) {
            for (int i = 0; i < 3; ++i) {
                if (!cadf::toCoordinate(point[i], &origin[i]))
                    return E_FAIL;
                cadf::putSwappedLong(t + cadf::kText3dOrigin + 4 * i, origin[i]);
            }
        } else {
            // The point is tried as origin, and the offset of the resulting justification point is
            // then applied the other way. With x = 1000 and a justified x of 1040, the origin
            // becomes 960.
            if (!cadf::toCoordinate(point[0], &origin[0]) || !cadf::toCoordinate(point[1], &origin[1]))
                return E_FAIL;
            cadf::putSwappedLong(t + cadf::kText2dOriginX, origin[0]);
            cadf::putSwappedLong(t + cadf::kText2dOriginY, origin[1]);
            double justified[3];
            vyxcadf_ustnText2dJustOrigin(justified, t);
            if (!cadf::toCoordinate(2 * point[0] - justified[0], &origin[0])
                || !cadf::toCoordinate(2 * point[1] - justified[1], &origin[1]))
                return E_FAIL;
            cadf::putSwappedLong(t + cadf::kText2dOriginX, origin[0]);
            cadf::putSwappedLong(t + cadf::kText2dOriginY, origin[1]);
        }
        // The template t is the source for each line; between passes just its origin changes.
        std::vector<std::uint8_t> line(cadf::kElementBufferBytes);
        if (HRESULT hr = vyxcadf_ustnTextSet(line.data(), t, text.c_str(), is3d); FAILED(hr))
            return hr;
        // The words to follow leave out the first two words of an element, hence the 2: a line
        // with 30 to follow adds 32. The total has to fit the node's 16-bit length field.
        nodeLength += cadf::wordsToFollow(line.data()) + 2;
        if (nodeLength > 0xFFFF)
            return E_FAIL;
        // Only x and y are gathered. The high corner starts 12 bytes after the low one, behind its
        // three 4-byte values.
        for (int axis = 0; axis < 2; ++axis) {
            low[axis] = std::min(low[axis], cadf::scanValue(line.data() + cadf::kRange + 4 * axis));
            high[axis] = std::max(high[axis], cadf::scanValue(line.data() + cadf::kRange + 12 + 4 * axis));
        }
        built.push_back(std::move(line));
        // One step is the line height plus the spacing, 90 in the example above.
        vyxutil_mathProjectPoint(point, point, advance, static_cast<double>(h + s));
    }
    cadf::putWord(node.data() + cadf::kComplexLength, static_cast<std::uint16_t>(nodeLength));
    for (int axis = 0; axis < 2; ++axis) {
        cadf::putScanValue(node.data() + cadf::kRange + 4 * axis, low[axis]);
        cadf::putScanValue(node.data() + cadf::kRange + 12 + 4 * axis, high[axis]);
    }
    // vyxcadf_ustnSmartTextFindElement reads this count to know how many text elements after the
    // node belong to it.
    cadf::putWord(node.data() + cadf::kNodeLineCount, static_cast<std::uint16_t>(lines.size()));
    // The change is filled in at the very end, so a refusal above leaves it as it was.
    change->node = true;
    change->element = std::move(node);
    change->lines = std::move(built);
    return S_OK;
}

// Carries out one planned change on the file opened for writing.
HRESULT applyChange(VyxCadfHandle handle, const SmartTextChange& change, DWORD* endOfDesign)
{
    // A local copy, because the rewrite takes the offset by pointer and the change is const.
    DWORD at = change.at;
    if (!change.node)
        return vyxcadf_ustnRewriteElement(change.element.data(), handle, &at, endOfDesign);
    DWORD next = 0;
    // A node is not rewritten in place, since its new lines may need more room. The old one is
    // deleted and the new one appended, with the lines directly after it as the search expects.
    if (HRESULT hr = vyxcadf_ustnElementDelete(nullptr, &next, at, handle); FAILED(hr))
        return hr;
    DWORD written = 0;
    if (HRESULT hr = vyxcadf_ustnAppendElement(change.element.data(), handle, &written, endOfDesign); FAILED(hr))
        return hr;
    for (const auto& line : change.lines)
        if (HRESULT hr = vyxcadf_ustnAppendElement(line.data(), handle, &written, endOfDesign); FAILED(hr))
            return hr;
    return S_OK;
}

// The characters of a text and where those after the scale prefix start.
bool scaleText(const std::uint8_t* e, bool is3d, std::string* text, std::size_t* after)
{
    *text = characters(e, cadf::statedBytes(e), is3d);
    // The text ends at its first zero byte, even when the count says more.
    text->resize(strnlen(text->c_str(), text->size()));
    // The prefix may stand anywhere in the text. At position 0 the number starts at 24, so
    // "VYXREF_ATTACHMENT_SCALE:2.5000" is read from the "2".
    const std::size_t at = text->find(kScalePrefix);
    if (at == std::string::npos)
        return false;
    *after = at + kScalePrefix.size();
    return true;
}

} // namespace

// Finds the first smart text with the key from start onward. text may be null when just the place
// is wanted; it and both offsets are written on success alone. E_FAIL also stands for not found,
// which ends the loops of the callers.
HRESULT vyxcadf_ustnSmartTextFindElement(char* text, DWORD capacity, DWORD start, DWORD* offset, DWORD* endOfDesign,
                                         DWORD key, const char* designFile)
try {
    if (!offset || !endOfDesign)
        return E_FAIL;
    std::int16_t is3d = 0;
    // The count and the characters of a text lie at different places in 2-D and 3-D files.
    if (HRESULT hr = vyxcadf_ustnGetFile3dStatus(designFile, &is3d); hr != S_OK)
        return hr;
    bool collecting = false, found = false;
    DWORD linesLeft = 0, nodeAt = 0, foundAt = 0, end = 0;
    std::string collected, result;
    const HRESULT hr = vyxcadf_scanDesignFile(designFile, start, [&](const std::uint8_t* e, DWORD bytes, DWORD at) {
        // Later elements are passed over instead of ending the scan, which also supplies the end
        // of the design.
        if (found)
            return S_OK;
        const std::uint8_t type = cadf::elementType(e);
        if (type == cadf::kTypeTextNode) {
            // A new node ends any collection in progress. Behind a node without the key, the texts
            // are tested for a tag of their own.
            collecting = cadf::holds(bytes, cadf::kNodeLineCount, 2) && tagged(e, key);
            if (collecting) {
                nodeAt = at;
                linesLeft = word(e + cadf::kNodeLineCount);
                collected.clear();
                // A node without lines is complete at once, with empty text; waiting for a line
                // would count below zero.
                if (linesLeft == 0) {
                    found = true;
                    foundAt = at;
                    result.clear();
                }
            }
            return S_OK;
        }
        // Another element type breaks the run of lines, and the unfinished node is given up.
        if (type != cadf::kTypeText) {
            collecting = false;
            return S_OK;
        }
        if (collecting) {
            const std::string_view line = characters(e, bytes, is3d != 0);
            // Each line is followed by a line feed, the last one included, and the whole is cut at
            // kMaxCollected: "AB" and "CD" give six characters.
            collected.append(line.substr(0, kMaxCollected - std::min(kMaxCollected, collected.size())));
            if (collected.size() < kMaxCollected)
                collected += '\n';
            if (--linesLeft == 0) {
                found = true;
                collecting = false;
                // The offset reported is the node's and not that of its last line, because callers
                // change or delete the node.
                foundAt = nodeAt;
                result = collected;
            }
        } else if (tagged(e, key)) {
            found = true;
            foundAt = at;
            result = characters(e, bytes, is3d != 0);
        }
        return S_OK;
    }, &end);
    if (hr != S_OK)
        return hr;
    if (!found)
        return E_FAIL;
    if (text && capacity > 0) {
        // A long text is cut to leave room for the terminator: a capacity of 10 takes 9
        // characters.
        const std::size_t n = std::min<std::size_t>(result.size(), capacity - 1);
        std::memcpy(text, result.data(), n);
        text[n] = '\0';
    }
    *offset = foundAt;
    *endOfDesign = end;
    return S_OK;
} catch (...) {
    return E_FAIL;
}

HRESULT vyxcadf_ustnSmartTextGet(char* text, DWORD capacity, DWORD key, const char* designFile)
{
    // Unlike the search it calls, reading needs a buffer, as the text is its only output.
    if (!text || capacity == 0)
        return E_FAIL;
    DWORD offset = 0, end = 0;
    return vyxcadf_ustnSmartTextFindElement(text, capacity, 0, &offset, &end, key, designFile);
}

HRESULT vyxcadf_ustnSmartTextSet(const char* text, DWORD key, const char* designFile)
try {
    if (!text || !designFile)
        return E_FAIL;
    std::int16_t is3d = 0;
    if (HRESULT hr = vyxcadf_ustnGetFile3dStatus(designFile, &is3d); hr != S_OK)
        return hr;
    // First every smart text with the key up to the end of the design as it
    // is now, each with its replacement; then the changes, in that order.
    std::vector<SmartTextChange> changes;
    DWORD position = 0, firstEnd = 0;
    HRESULT searched = S_OK;
    std::vector<std::string> lines;
    for (;;) {
        DWORD at = 0, end = 0;
        searched = vyxcadf_ustnSmartTextFindElement(nullptr, 0, position, &at, &end, key, designFile);
        if (searched != S_OK)
            break;
        if (changes.empty())
            firstEnd = end;
        std::uint8_t e[cadf::kElementBufferBytes] = {};
        {
            // The handle is confined to this block, because the file is opened without sharing
            // further down.
            OwnedHandle reading;
            if (HRESULT hr = vyxcadf_ustnOpenFile(&reading.id, designFile, VYXCADF_ACCESS_READ, VYXCADF_SHARE_READ);
                hr != S_OK)
                return hr;
            if (HRESULT hr = vyxcadf_ustnReadElement(e, reading.id, at); FAILED(hr))
                return hr;
        }
        SmartTextChange change;
        change.at = at;
        if (cadf::elementType(e) == cadf::kTypeText) {
            // The next search starts directly behind this element.
            position = at + cadf::elementBytes(cadf::wordsToFollow(e));
            change.element.resize(cadf::kElementBufferBytes);
            if (HRESULT hr = vyxcadf_ustnTextSet(change.element.data(), e, text, is3d != 0); FAILED(hr))
                return hr;
        } else if (cadf::elementType(e) == cadf::kTypeTextNode) {
            // The complex length counts 16-bit words, so a length of 100 skips 200 bytes behind
            // the node header, taking the search past the node's own lines.
            position = at + cadf::kNodeHeaderBytes + 2 * DWORD{word(e + cadf::kComplexLength)};
            if (lines.empty())
                lines = splitLines(text, e[cadf::kNodeMaxLineLength]);
            if (HRESULT hr = buildNode(e, lines, is3d != 0, &change); FAILED(hr))
                return hr;
        } else {
            return E_FAIL;
        }
        changes.push_back(std::move(change));
        if (position >= firstEnd)
            break;
    }
    // The search result tells the caller why nothing was changed, E_FAIL when no smart text has
    // the key.
    if (changes.empty())
        return searched;
    OwnedHandle handle;
    if (HRESULT hr = vyxcadf_ustnOpenFile(&handle.id, designFile, VYXCADF_ACCESS_READ | VYXCADF_ACCESS_WRITE,
            VYXCADF_SHARE_NONE); hr != S_OK)
        return hr;
    // Passed by pointer through all changes, so that each one starts from the end the previous one
    // left.
    DWORD end = firstEnd;
    for (const SmartTextChange& change : changes)
        if (HRESULT hr = applyChange(handle.id, change, &end); FAILED(hr))
            return hr;
    return S_OK;
} catch (...) {
    return E_FAIL;
}

HRESULT vyxcadf_ustnSmartTextDelete(DWORD key, const char* designFile)
{
    // vyxcadf_ustnElementDelete moves this on, and the next search starts from there.
    DWORD position = 0;
    bool deleted = false;
    for (;;) {
        DWORD at = 0, end = 0;
        // Once something has been deleted, finding no more is the normal end; before that, the
        // search result goes to the caller.
        if (HRESULT hr = vyxcadf_ustnSmartTextFindElement(nullptr, 0, position, &at, &end, key, designFile); hr != S_OK)
            return deleted ? S_OK : hr;
        if (HRESULT hr = vyxcadf_ustnElementDelete(designFile, &position, at, 0); FAILED(hr))
            return hr;
        deleted = true;
    }
}

// The scale is 1.0 unless a usable number follows the prefix, so a null element, a missing prefix
// or an unreadable number all mean unscaled. Negative values are accepted: "-2.5" gives -2.5,
// while "0.00005" gives 1.0.
void vyxcadf_ustnSmartTextRefScaleGet(double* scale, const void* textElement, bool is3d)
{
    if (!scale)
        return;
    *scale = 1.0;
    if (!textElement)
        return;
    std::string text;
    std::size_t after = 0;
    if (!scaleText(static_cast<const std::uint8_t*>(textElement), is3d, &text, &after))
        return;
    const double value = std::strtod(text.c_str() + after, nullptr);
    if (std::fabs(value) >= kSmallestScale)
        *scale = value;
}

void vyxcadf_ustnSmartTextRefScaleSet(void* textElement, double scale, bool is3d)
{
    // The limit keeps the whole part within long long and within 15 digits.
    if (!textElement || !std::isfinite(scale) || std::fabs(scale) >= 1e15)
        return;
    auto* e = static_cast<std::uint8_t*>(textElement);
    std::string text;
    std::size_t after = 0;
    if (!scaleText(e, is3d, &text, &after))
        return;
    // The sign is split off because a whole part of 0 could not carry it: -0.25 gives 0 and 2500,
    // written as "-0.2500".
    const double whole = std::trunc(std::fabs(scale));
    // Digits past the fourth are cut, so 1.23456 gives 2345. The small addend lifts a product such
    // as 1234.99999999 to 1235, and the upper limit keeps a fraction close to 1 from becoming the
    // five digits 10000.
    const auto fraction = std::min<long long>(static_cast<long long>((std::fabs(scale) - whole) * 10000 + 1e-7), 9999);
    char number[48];
    std::snprintf(number, sizeof number, "%s%lld.%04lld", scale < 0 ? "-" : "", static_cast<long long>(whole), fraction);
    // Text before the prefix is kept; everything behind it is replaced by the new number.
    text.resize(after);
    text += number;
    // Source and target are the same element, so its buffer needs room for the new text, which may
    // be longer than the old.
    vyxcadf_ustnTextSet(e, e, text.c_str(), is3d);
}
