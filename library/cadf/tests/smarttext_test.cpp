// library/cadf/tests/smarttext_test.cpp — smart text in design files made
// here: found, read, replaced (text elements and multi-line text nodes in
// 2-D and 3-D files), deleted, and the reference scale it may carry.

#include "library/cadf/tests/designfixture.h"
#include "library/cadf/vyxreff.h"

#include "core/util/geometry.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

using namespace cadftest;

namespace {

// Builds small design files in memory, writes them to disk, runs the smart text calls on them by
// path and checks what the files then hold. Changes are checked through two readers: smartText
// asks the library for the text under a key, and liveTexts scans the file for the text elements
// that remain. Failing calls are checked by comparing the file's bytes before and after. Tests
// over a table of cases write a new file for each case, or use a new element buffer, so no case
// sees another's changes. The key below is the one smartText looks for unless told otherwise.
constexpr std::uint32_t kKey = 4711;

std::filesystem::path smartTextFixture(const std::string& name, const Bytes& bytes)
{
    auto path = qantest::freshFolder() / name;
    writeFile(path, bytes);
    return path;
}

// The first list is taken by value, so it is the copy that grows and is handed back. Tests use it
// to put single text elements in front of the element list that textNode returns.
std::vector<Bytes> concat(std::vector<Bytes> a, const std::vector<Bytes>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Any failing result comes back as "(none)", so a test can compare one string whether or not the
// key exists. Text beyond 1023 characters would be cut.
std::string smartText(const std::filesystem::path& path, std::uint32_t key = kKey)
{
    char text[1024] = "(none)";
    const HRESULT hr = vyxcadf_ustnSmartTextGet(text, sizeof text, key, path.c_str());
    return hr == S_OK ? std::string(text) : "(none)";
}

// The live text elements of a file, in order.
std::vector<Bytes> liveTexts(const std::filesystem::path& path)
{
    // The scan leaves out deleted elements, so the size of this list shows what a deletion or
    // rebuild left alive. A node's lines are text elements of their own and appear here; the node
    // element itself does not. The scan's result is not looked at: a failed scan shows as a list
    // that is too short.
    std::vector<Bytes> texts;
    DWORD end = 0;
    vyxcadf_scanDesignFile(path.c_str(), 0, [&](const std::uint8_t* e, DWORD bytes, DWORD) {
        if (cadf::elementType(e) == cadf::kTypeText)
            texts.emplace_back(e, e + bytes);
        // S_OK keeps the scan going; a failing result would end it at this element.
        return S_OK;
    }, &end);
    return texts;
}

// A copy of a kept input in a fresh folder.
std::filesystem::path keptInput(const char* name)
{
    // Tests replace text in the file they get, so they work on a copy and the stored input stays
    // as it is.
    const auto path = qantest::freshFolder() / name;
    std::filesystem::copy_file(std::filesystem::path(QAN_CADF_TEST_DATA) / name, path);
    return path;
}

} // namespace

TEST(SmartText, FindsTaggedTextsAndNodesByKey) {
    const auto path = smartTextFixture("s.dgn", designFile(false, concat(
        {text2d("plain", 0, 0, 0), withSmartLinkage(text2d("tagged", 0, 5, 5), 99)},
        textNode(false, {"one", "two", "three"}, kKey))));
    EXPECT_EQ(smartText(path, 99), "tagged");
    // Each line of a node ends with a line feed, the last one too, while the single text above
    // comes back without one.
    EXPECT_EQ(smartText(path), "one\ntwo\nthree\n");
    EXPECT_EQ(smartText(path, 1234), "(none)");

    // The offset is the node's, the end of design the file's; a small buffer gets what fits.
    char small[5];
    // Five bytes hold four characters and the closing null, so "one\ntwo\nthree\n" is cut to
    // "one\n" and the call still succeeds.
    DWORD offset = 0, end = 0;
    ASSERT_EQ(vyxcadf_ustnSmartTextFindElement(small, sizeof small, 0, &offset, &end, kKey, path.c_str()), S_OK);
    EXPECT_STREQ(small, "one\n");
    EXPECT_EQ(cadf::elementType(readFile(path).data() + offset), cadf::kTypeTextNode);
    // The end-of-design mark is the last two bytes of the file, so its offset is the size less 2.
    EXPECT_EQ(end, readFile(path).size() - 2);
    // Searching past it finds nothing more.
    EXPECT_EQ(vyxcadf_ustnSmartTextFindElement(nullptr, 0, offset + 2, &offset, &end, kKey, path.c_str()), E_FAIL);
}

TEST(SmartText, ReplacesTextElementsAndReportsTheRealResult) {
    // Two texts carry the key and an untagged one stands between them, so a replacement that stops
    // at the first match, or touches every text, is caught.
    const auto path = smartTextFixture("s.dgn", designFile(false, {withSmartLinkage(text2d("short", 1, 100, 200), kKey),
                                                          text2d("other", 0, 0, 0),
                                                          withSmartLinkage(text2d("second", 1, 0, 0), kKey)}));
    ASSERT_EQ(vyxcadf_reffSmartTextSet("a much longer text", kKey, path.c_str()), S_OK);
    const auto texts = liveTexts(path);
    ASSERT_EQ(texts.size(), 3u);
    int tagged = 0;
    for (const Bytes& t : texts) {
        // Texts are picked by their linkage, not by position, so the check does not depend on
        // where the replaced elements end up. It also shows that the linkage survived a longer
        // text being put in front of it.
        if (vyxcadf_ustnAttribVYXGet(nullptr, t.data(), cadf::kSmartTextSubId, kKey) != S_OK)
            continue;
        ++tagged;
        // In a 2-D text the character count is the byte at 58 and the characters start at 60; here
        // the count must be 18.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.data() + 60), t[58]), "a much longer text");
    }
    EXPECT_EQ(tagged, 2);
    EXPECT_EQ(smartText(path), "a much longer text");
    // No smart text with the key: the failure is reported, the file unchanged.
    const Bytes before = readFile(path);
    EXPECT_EQ(vyxcadf_reffSmartTextSet("x", 777, path.c_str()), E_FAIL);
    EXPECT_EQ(readFile(path), before);
}

TEST(SmartText, RebuildsANodeLineByLine) {
    // Line height 6, spacing 2: the block of n lines is 8n - 2 high; a centred
    // block starts half of what is left above the origin, a bottom one all of it.
    struct Case { std::string text; std::uint8_t maxLength; std::vector<std::string> lines; std::uint8_t justification; double firstY; } cases[] = {
        {"A\n\nB", 40, {"A", " ", "B"}, 0, 5000},
        {"ab cd ef", 5, {"ab cd", " ef"}, 0, 5000},
        {"abcdefgh", 3, {"abc", "def", "gh"}, 3, 5000},
        {"", 10, {" "}, 0, 5000},
        {"one\ntwo\nthree", 40, {"one", "two", "three"}, 1, 5008},
        {"a\nb", 40, {"a", "b"}, 2, 5008},
        {"a\nb\nc\nd", 40, {"a", "b", "c", "d"}, 14, 5024},
    };
    // Wrapping drops nothing: with at most 5 characters "ab cd ef" gives "ab cd" and " ef", the
    // space opening the second line, and a word longer than the limit is cut inside. An empty line
    // becomes a single blank. For the heights, three lines make 8 * 3 - 2 = 22, which is 16 more
    // than one line; centred, half of that puts the first line at 5008. Four lines make 30, 24
    // more than one, and at the bottom all of it counts: 5024.
    for (const Case& c : cases) {
        NodeShape shape;
        shape.maxLineLength = c.maxLength;
        shape.justification = c.justification;
        shape.origin[0] = 1000;
        shape.origin[1] = 5000;
        // The node starts with a single line, so the longer cases need more text elements than it
        // had.
        const auto path = smartTextFixture("n.dgn", designFile(false, textNode(false, {"old"}, kKey, shape)));
        ASSERT_EQ(vyxcadf_ustnSmartTextSet(c.text.c_str(), kKey, path.c_str()), S_OK) << c.text;
        std::string joined;
        for (const std::string& l : c.lines)
            joined += l + "\n";
        EXPECT_EQ(smartText(path), joined) << c.text;

        // Each line's justification point one line height and spacing below the one before.
        const auto texts = liveTexts(path);
        ASSERT_EQ(texts.size(), c.lines.size()) << c.text;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            double point[3];
            // The element's own origin need not be the point it is justified at, so the comparison
            // uses the point computed from the element.
            vyxcadf_ustnText2dJustOrigin(point, texts[i].data());
            // Coordinates are stored as whole numbers, hence the tolerance of one unit.
            EXPECT_NEAR(point[0], 1000, 1) << c.text << " line " << i;
            EXPECT_NEAR(point[1], c.firstY - 8.0 * static_cast<double>(i), 1) << c.text << " line " << i;
        }
    }
}

TEST(SmartText, RebuildsA3dNodeIn3dSlots) {
    NodeShape shape;
    shape.origin[0] = 300;
    shape.origin[1] = 400;
    // A height other than 0 makes a lost or overwritten third coordinate visible.
    shape.origin[2] = 77;
    const auto path = smartTextFixture("n3.dgn", designFile(true, textNode(true, {"old"}, kKey, shape)));
    ASSERT_EQ(vyxcadf_ustnSmartTextSet("first\nsecond", kKey, path.c_str()), S_OK);
    EXPECT_EQ(smartText(path), "first\nsecond\n");
    const auto texts = liveTexts(path);
    ASSERT_EQ(texts.size(), 2u);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::uint8_t* t = texts[i].data();
        EXPECT_EQ(cadf::swappedLong(t + cadf::kText3dOrigin), 300) << i;
        // The second line lies one step of 8 lower, at 392, while x and z stay those of the node.
        EXPECT_EQ(cadf::swappedLong(t + cadf::kText3dOrigin + 4), 400 - 8 * static_cast<std::int32_t>(i)) << i;
        EXPECT_EQ(cadf::swappedLong(t + cadf::kText3dOrigin + 8), 77) << i;
        // The rotation stays the node's: no origin was written over it.
        EXPECT_EQ(cadf::swappedLong(t + cadf::kText3dRotation), 0x7FFFFFFF) << i;
        EXPECT_EQ(cadf::swappedLong(t + cadf::kText3dRotation + 4), 0) << i;
    }
}

TEST(SmartText, DeletesEveryTaggedTextAndSaysWhetherThereWasOne) {
    const auto path = smartTextFixture("d.dgn", designFile(false, concat(
        {withSmartLinkage(text2d("one", 0, 0, 0), kKey), text2d("keep", 0, 0, 0)},
        textNode(false, {"a", "b"}, kKey))));
    ASSERT_EQ(vyxcadf_reffSmartTextDelete(kKey, path.c_str()), S_OK);
    EXPECT_EQ(smartText(path), "(none)");
    const auto texts = liveTexts(path);
    // The node's two lines would be counted here if they had outlived their node.
    ASSERT_EQ(texts.size(), 1u);
    // The count byte is 4 for "keep" and would be 3 for "one", so the survivor is the untagged
    // text.
    EXPECT_EQ(texts[0][58], 4);
    EXPECT_EQ(vyxcadf_reffSmartTextDelete(kKey, path.c_str()), E_FAIL);
}

TEST(SmartText, ReferenceScaleIsReadAndWrittenWithFourDecimals) {
    struct Case { std::string text; bool is3d; double read; double scale; std::string written; double readBack; } cases[] = {
        {"VYXREF_ATTACHMENT_SCALE:1", false, 1.0, 1.05, "VYXREF_ATTACHMENT_SCALE:1.0500", 1.05},
        {"pre VYXREF_ATTACHMENT_SCALE:7.25 post", false, 7.25, 2.5, "pre VYXREF_ATTACHMENT_SCALE:2.5000", 2.5},
        {"VYXREF_ATTACHMENT_SCALE:0.00001", false, 1.0, 0.123456, "VYXREF_ATTACHMENT_SCALE:0.1234", 0.1234},
        {"no scale here", false, 1.0, 3.0, "no scale here", 1.0},
        {"VYXREF_ATTACHMENT_SCALE:3", true, 3.0, 12.5, "VYXREF_ATTACHMENT_SCALE:12.5000", 12.5},
    };
    // The written number is cut after four decimals, not rounded: 0.123456 becomes 0.1234, where
    // rounding would give 0.1235. Whatever follows the old number is dropped, as " post" is.
    // Without the scale name the text stays as it was and reads as 1; the stored 0.00001 reads as
    // 1 too.
    for (const Case& c : cases) {
        Bytes e = c.is3d ? text3d(c.text, 0, 0, 0) : text2d(c.text, 0, 0, 0);
        // The scale is rewritten in place and may lengthen the text, as from "1" to "1.0500", so
        // the element needs the room of a full buffer.
        e.resize(cadf::kElementBufferBytes);
        // A start value no case expects, so a call that leaves it untouched fails the check.
        double scale = -1;
        vyxcadf_ustnSmartTextRefScaleGet(&scale, e.data(), c.is3d);
        EXPECT_EQ(scale, c.read) << c.text;
        vyxcadf_ustnSmartTextRefScaleSet(e.data(), c.scale, c.is3d);
        // The count sits at a different offset in 2-D and 3-D texts; in both, the characters begin
        // two bytes after it.
        const std::size_t count = c.is3d ? cadf::kText3dCount : cadf::kText2dCount;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.data() + count + 2), e[count]), c.written) << c.text;
        vyxcadf_ustnSmartTextRefScaleGet(&scale, e.data(), c.is3d);
        EXPECT_DOUBLE_EQ(scale, c.readBack) << c.text;
    }
}

TEST(SmartText, AttachesAReferenceAtASmartText) {
    Bytes turned = text2d("VYXREF_ATTACHMENT_SCALE:1.05", 0, 1000, 2000);
    // Rotation is stored in steps of 1/360000 degree, so 90 degrees is 32400000. It must be set
    // before the justification point is computed below, since that point turns with the text.
    cadf::putSwappedLong(turned.data() + cadf::kText2dRotation, 90 * 360000);
    double justified[3];
    vyxcadf_ustnText2dJustOrigin(justified, turned.data());
    NodeShape shape;
    shape.origin[0] = 700;
    shape.origin[1] = 800;
    struct Case {
        const char* what;
        bool is3d;
        std::vector<Bytes> elements;
        std::int32_t origin[3];
        double angle;
        double scale;
    } cases[] = {
        {"2-D text turned by 90 degrees", false, {withSmartLinkage(turned, kKey)},
         {static_cast<std::int32_t>(std::trunc(justified[0])), static_cast<std::int32_t>(std::trunc(justified[1])), 0},
         std::numbers::pi / 2, 1.05},
        {"3-D text", true, {withSmartLinkage(text3d("VYXREF_ATTACHMENT_SCALE:2.5", 11, 22, 33), kKey)}, {11, 22, 33}, 0, 2.5},
        {"2-D text node", false, textNode(false, {"VYXREF_ATTACHMENT_SCALE:0.5", "x"}, kKey, shape), {700, 800, 0}, 0, 0.5},
    };
    // The attachment takes its origin, angle and scale from the smart text. For the node that
    // means the node's own origin, and the scale named in its first line, although another line
    // follows.
    for (const Case& c : cases) {
        const auto folder = qantest::freshFolder();
        const auto master = folder / "m.dgn";
        const auto reference = folder / "r.dgn";
        writeFile(reference, designFile(false, {}));
        writeFile(master, designFile(c.is3d, c.elements));
        // Offset of the old end-of-design mark. The new element is expected to start there, with a
        // new mark after its 534 bytes.
        const DWORD at = static_cast<DWORD>(readFile(master).size() - 2);
        ASSERT_EQ(vyxcadf_reffAttachById(master.c_str(), reference.c_str(), kKey), S_OK) << c.what;
        const Bytes file = readFile(master);
        ASSERT_EQ(file.size(), at + 534 + 2) << c.what;
        const Bytes e(file.begin() + at, file.begin() + at + 534);
        ASSERT_EQ(cadf::word(e.data()), 0x0509) << c.what;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(cadf::swappedLong(e.data() + cadf::kRefOriginInMaster + 4 * i), c.origin[i]) << c.what << " " << i;
        double transform[9];
        // The stored numbers are VAX doubles at a byte offset, so they are copied into an aligned
        // array before being converted in place.
        std::memcpy(transform, e.data() + cadf::kRefTransform, sizeof transform);
        ASSERT_EQ(vyxcadf_convertTransform(transform, c.is3d), S_OK) << c.what;
        double expected[9];
        vyxutil_mathMatrixGetIdentity(expected);
        vyxutil_mathMatrixRotateByAngles(expected, 0, 0, c.angle);
        if (!c.is3d)
            expected[8] = 0;   // the 2-D form keeps the upper 2 x 2
        // The cosine of pi / 2 does not come out as exactly 0 in floating point, so the entries
        // are compared with a small tolerance.
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(transform[i], expected[i], 1e-12) << c.what << " " << i;
        double scale;
        std::memcpy(&scale, e.data() + cadf::kRefScale, sizeof scale);
        ASSERT_EQ(vyxcadf_convertDoubleArray(&scale, 1), S_OK) << c.what;
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.what;
        // No smart text with that key: nothing is attached.
        EXPECT_EQ(vyxcadf_reffAttachById(master.c_str(), (folder / "other.dgn").c_str(), 999), E_FAIL) << c.what;
        // Compared with the file as it was after the successful attachment, so that one must also
        // still be there.
        EXPECT_EQ(readFile(master), file) << c.what;
    }
}

// A text node of four bytes ends the file: no field beyond them is read.
TEST(SmartText, AShortLastElementIsReadWithinItsBytes) {
    const auto path = keptInput("short-text-node.dgn");
    const Bytes before = readFile(path);
    char text[1024] = "";
    // A linkage counts only if its 16 bytes lie inside the element, which four bytes cannot offer.
    // Reading, replacing and deleting therefore all answer as if no text had the key.
    EXPECT_EQ(vyxcadf_reffSmartTextGet(text, sizeof text, kKey, path.c_str()), E_FAIL);
    EXPECT_EQ(vyxcadf_reffSmartTextSet("new", kKey, path.c_str()), E_FAIL);
    EXPECT_EQ(vyxcadf_reffSmartTextDelete(kKey, path.c_str()), E_FAIL);
    EXPECT_EQ(readFile(path), before);
}

// A replacement that would place a text beyond the file's 32-bit coordinates
// fails before anything is written, also when other smart texts with the key
// could take it.
TEST(SmartText, AnOriginTheFileCannotHoldIsRefusedAndTheFileKept) {
    const auto kept = keptInput("far-node-origin.dgn");
    // The x coordinate is 647 below the 32-bit limit of 2147483647: the short text fits, a longer
    // one does not.
    Bytes nearEdge = text2d("ab", 0, 2147483000, 0, 100000);
    struct Case { const char* what; std::function<Bytes()> file; const char* text; } cases[] = {
        {"node lines above the top", [&] { return readFile(kept); }, "a\nb"},
        {"a fine text before the node", [&] {
             Bytes b = designFile(false, {withSmartLinkage(text2d("fine", 0, 10, 10), kKey)});
             const Bytes node = readFile(kept);
             // The node file's bytes from 1536 up to its end mark go in front of this file's mark,
             // so the result still ends with exactly one. The text that could take the replacement
             // comes first, and would already be changed if elements were written as they are
             // built.
             b.insert(b.end() - 2, node.begin() + 1536, node.end() - 2);
             return b;
         }, "a\nb"},
        {"text grown past the right edge", [&] { return designFile(false, {withSmartLinkage(nearEdge, kKey)}); },
         "a much longer text than before"},
    };
    // Two of the cases read the kept file when they are built, so this loop has to run before that
    // file is changed below.
    for (const Case& c : cases) {
        const auto path = smartTextFixture("far.dgn", c.file());
        const Bytes before = readFile(path);
        EXPECT_EQ(vyxcadf_reffSmartTextSet(c.text, kKey, path.c_str()), E_FAIL) << c.what;
        EXPECT_EQ(readFile(path), before) << c.what;
    }
    // One line stays at the node's origin, which the file holds.
    ASSERT_EQ(vyxcadf_reffSmartTextSet("one line", kKey, kept.c_str()), S_OK);
    // A single line leaves no further lines to share out above the origin, so it is not moved up
    // as the first of two lines is.
    EXPECT_EQ(smartText(kept), "one line\n");

    // An attachment at a text whose justification point lies beyond the edge attaches nothing.
    const auto folder = qantest::freshFolder();
    // The reference exists, so the refusal below cannot come from a missing file.
    writeFile(folder / "r.dgn", designFile(false, {}));
    // The stored origin itself fits into 32 bits; only the justification point, worked out from
    // the extent of the text, goes past the limit.
    Bytes rightJustified = text2d("a long text at the edge", 11, 2147483000, 0, 100000);
    writeFile(folder / "m.dgn", designFile(false, {withSmartLinkage(rightJustified, kKey)}));
    const Bytes master = readFile(folder / "m.dgn");
    EXPECT_EQ(vyxcadf_reffAttachById((folder / "m.dgn").c_str(), (folder / "r.dgn").c_str(), kKey), E_FAIL);
    EXPECT_EQ(readFile(folder / "m.dgn"), master);
}
