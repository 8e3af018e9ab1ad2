// library/cadf/tests/elements_test.cpp — design files made here, read
// element by element, changed in place, and damaged.

#include "library/cadf/tests/designfixture.h"
#include "library/cadf/vyxcadf.h"

#include "core/util/memory.h"
#include "platform/file.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace cadftest;

namespace {

struct Seen {
    std::uint8_t type;
    DWORD bytes;
    DWORD offset;
};

std::vector<Seen> scan(const std::filesystem::path& path, DWORD* endOfDesign)
{
    std::vector<Seen> seen;
    const HRESULT hr = vyxcadf_scanDesignFile(path.c_str(), 0, [&](const std::uint8_t* e, DWORD bytes, DWORD offset) {
        seen.push_back({cadf::elementType(e), bytes, offset});
        return S_OK;
    }, endOfDesign);
    EXPECT_EQ(hr, S_OK) << path;
    return seen;
}

std::filesystem::path fixture(const std::string& name, const Bytes& bytes)
{
    auto path = qantest::freshFolder() / name;
    writeFile(path, bytes);
    return path;
}

struct Handle {
    VyxCadfHandle id = 0;
    ~Handle() { vyxcadf_closeHandle(&id); }
};

} // namespace

TEST(DesignNumbers, VaxDoublesBothWays) {
    struct Case { double native; std::uint16_t words[4]; } cases[] = {
        {1.0, {0x4080, 0, 0, 0}},
        {-2.5, {0xC120, 0, 0, 0}},
        {0.0, {0, 0, 0, 0}},
        {1e-39, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        double v = c.native;
        ASSERT_EQ(vyxcadf_unconvertDoubleArray(&v, 1), S_OK) << c.native;
        std::uint16_t words[4];
        std::memcpy(words, &v, sizeof words);
        EXPECT_EQ(std::vector<std::uint16_t>(words, words + 4), std::vector<std::uint16_t>(c.words, c.words + 4)) << c.native;
        ASSERT_EQ(vyxcadf_convertDoubleArray(&v, 1), S_OK) << c.native;
        EXPECT_EQ(v, c.native < 1e-38 && c.native > -1e-38 ? 0.0 : c.native) << c.native;
    }
    // A precise value survives the trip but for the three bits VAX carries more.
    double pi = M_PI;
    ASSERT_EQ(vyxcadf_unconvertDoubleArray(&pi, 1), S_OK);
    ASSERT_EQ(vyxcadf_convertDoubleArray(&pi, 1), S_OK);
    EXPECT_EQ(pi, M_PI);
}

TEST(DesignNumbers, OutOfRangeValuesAreRefusedAndLeftAlone) {
    for (double bad : {1e300, -1e300, HUGE_VAL, std::nan("")}) {
        double values[2] = {1.0, bad};
        EXPECT_EQ(vyxcadf_unconvertDoubleArray(values, 2), E_FAIL) << bad;
        EXPECT_EQ(values[0], 1.0) << bad;
    }
    // A VAX reserved operand (sign set, exponent zero) reads as nothing.
    std::uint16_t reserved[4] = {0x8000, 0, 0, 0};
    double v;
    std::memcpy(&v, reserved, sizeof v);
    EXPECT_EQ(vyxcadf_convertDoubleArray(&v, 1), E_FAIL);
}

TEST(DesignNumbers, ScanFormatWordsAndTransforms) {
    std::uint32_t values[3] = {0, 5, static_cast<std::uint32_t>(-5)};
    vyxcadf_convertToScanFormat(values, 3);
    EXPECT_EQ(values[0], 0x00008000u);   // bit 31 inverted, then the halves swapped
    std::uint8_t stored[4];
    std::memcpy(stored, &values[1], 4);
    EXPECT_EQ(cadf::scanValue(stored), 5);
    vyxcadf_convertFromScanFormat(values, 3);
    EXPECT_EQ(values[1], 5u);
    EXPECT_EQ(values[2], static_cast<std::uint32_t>(-5));

    std::uint32_t pair[2] = {0x11112222u, 0x33334444u};
    vyxcadf_swapWordArray(pair, 3);   // three words: one whole item
    EXPECT_EQ(pair[0], 0x22221111u);
    EXPECT_EQ(pair[1], 0x33334444u);

    const double m3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9.5};
    double t[9];
    std::memcpy(t, m3, sizeof t);
    ASSERT_EQ(vyxcadf_unconvertTransform(t, true), S_OK);
    ASSERT_EQ(vyxcadf_convertTransform(t, true), S_OK);
    EXPECT_EQ(std::vector<double>(t, t + 9), std::vector<double>(m3, m3 + 9));

    double m2[9] = {1, 2, 0, 3, 4, 0, 0, 0, 1};
    ASSERT_EQ(vyxcadf_unconvertTransform(m2, false), S_OK);
    double vax[9];
    std::memcpy(vax, m2, sizeof vax);
    ASSERT_EQ(vyxcadf_convertDoubleArray(vax, 9), S_OK);
    EXPECT_EQ(std::vector<double>(vax, vax + 9), (std::vector<double>{1, 3, 2, 4, 0, 0, 0, 0, 0}));
    ASSERT_EQ(vyxcadf_convertTransform(m2, false), S_OK);
    EXPECT_EQ(std::vector<double>(m2, m2 + 9), (std::vector<double>{1, 2, 0, 3, 4, 0, 0, 0, 0}));

    double angle = 1;
    vyxcadf_convertTextRotationToAngle(&angle, 0);
    EXPECT_EQ(angle, 0.0);
    std::uint8_t rotation[4];
    cadf::putSwappedLong(rotation, 90 * 360000);
    std::uint32_t raw;
    std::memcpy(&raw, rotation, 4);
    vyxcadf_convertTextRotationToAngle(&angle, raw);
    EXPECT_NEAR(angle, M_PI / 2, 1e-9);
}

TEST(DesignFiles, TypesFormatsAndDimensions) {
    struct Case { const char* name; Bytes bytes; HRESULT verify; int type; int format; HRESULT status; std::int16_t is3d; } cases[] = {
        {"plan.dgn", designFile(false, {}), S_OK, 1, 1, S_OK, 0},
        {"solid.dgn", designFile(true, {}), S_OK, 1, 1, S_OK, 1},
        {"parts.cel", {0x08, 0x05, 0, 0}, S_OK, 2, 1, VYXCADF_E_NOTCADFILE, -1},
        {"PARTS.CEL", {0xD0, 0xCF, 0, 0}, S_OK, 2, 2, VYXCADF_E_NOTCADFILE, -1},
        {"v8.dgn", {0xD0, 0xCF, 0, 0}, S_OK, 1, 2, E_FAIL, -1},
        {"v8.old.cel", {0xD0, 0xCF, 0, 0}, S_OK, 1, 2, E_FAIL, -1},
        {"note.txt", {'h', 'i'}, VYXCADF_E_NOTCADFILE, 0, 0, VYXCADF_E_NOTCADFILE, -1},
        {"short.dgn", {0x08}, VYXCADF_E_SHORTSIGNATURE, -1, -1, VYXCADF_E_SHORTSIGNATURE, -1},
    };
    for (auto& c : cases) {
        auto path = fixture(c.name, c.bytes);
        int type = -1, format = -1;
        DWORD size = 0;
        EXPECT_EQ(vyxcadf_ustnVerifyFile(path.c_str(), &type, &size), c.verify) << c.name;
        if (c.verify != VYXCADF_E_SHORTSIGNATURE) {
            EXPECT_EQ(type, c.type) << c.name;
            EXPECT_EQ(size, c.bytes.size()) << c.name;
        }
        EXPECT_EQ(vyxcadf_ustnGetFileFormat(&format, path.c_str()), c.format < 0 ? VYXCADF_E_SHORTSIGNATURE : S_OK) << c.name;
        if (c.format >= 0) {
            EXPECT_EQ(format, c.format) << c.name;
        }
        std::int16_t is3d = -1;
        EXPECT_EQ(vyxcadf_ustnGetFile3dStatus(path.c_str(), &is3d), c.status) << c.name;
        EXPECT_EQ(is3d, c.is3d) << c.name;
    }
    int type = 0;
    EXPECT_EQ(vyxcadf_ustnVerifyFile(nullptr, &type, nullptr), VYXCADF_E_NOARGUMENT);
    EXPECT_EQ(vyxcadf_ustnVerifyFile((qantest::freshFolder() / "none.dgn").c_str(), &type, nullptr), 2);
    EXPECT_EQ(vyxcadf_ustnIsUstnFileType(nullptr, 0x0908, "a.dgn"), E_FAIL);
}

TEST(DesignFiles, ScansTwoAndThreeDimensionalFilesElementByElement) {
    for (bool is3d : {false, true}) {
        Bytes deleted = line(is3d, {9, 9, 9}, {10, 10, 10});
        deleted[cadf::kTypeByte] |= cadf::kDeletedBit;
        const std::vector<Bytes> elements = {line(is3d, {0, 0, 0}, {100, 50, 7}), deleted,
                                             line(is3d, {-20, 5, -3}, {40, 80, 2}), text2d("AB", 2, 10, 10)};
        const Bytes bytes = designFile(is3d, elements);
        auto path = fixture(is3d ? "three.dgn" : "two.dgn", bytes);
        DWORD eod = 0;
        auto seen = scan(path, &eod);
        ASSERT_EQ(seen.size(), 4u) << is3d;   // header, two lines, text; the deleted line is passed over
        EXPECT_EQ(seen[0].type, cadf::kTypeDesignHeader);
        EXPECT_EQ(seen[0].offset, 0u);
        EXPECT_EQ(seen[1].offset, 1536u);
        EXPECT_EQ(seen[2].offset, 1536u + elements[0].size() + elements[1].size());
        EXPECT_EQ(seen[3].type, cadf::kTypeText);
        EXPECT_EQ(eod, bytes.size() - 2) << is3d;
        DWORD extracted = 0;
        ASSERT_EQ(vyxcadf_ustnExtractEOF(&extracted, path.c_str()), S_OK);
        EXPECT_EQ(extracted, eod);

        // Each element read back by its offset.
        Handle h;
        ASSERT_EQ(vyxcadf_ustnOpenFile(&h.id, path.c_str(), VYXCADF_ACCESS_READ, VYXCADF_SHARE_READ), S_OK);
        for (const Seen& s : seen) {
            std::uint8_t buffer[cadf::kElementBufferBytes];
            ASSERT_EQ(vyxcadf_ustnReadElement(buffer, h.id, s.offset), S_OK);
            EXPECT_EQ(0, std::memcmp(buffer, bytes.data() + s.offset, s.bytes));
        }
        std::uint8_t range[4];
        std::memcpy(range, bytes.data() + seen[2].offset + cadf::kRange + 12, 4);
        EXPECT_EQ(cadf::scanValue(range), 40);
    }
    // Without an end-of-design mark the scan ends at the file's end.
    auto path = fixture("unmarked.dgn", designFile(false, {line(false, {0, 0, 0}, {1, 1, 0})}, false));
    DWORD eod = 7;
    EXPECT_EQ(scan(path, &eod).size(), 1u);   // the last element fills the chunk exactly
    EXPECT_EQ(eod, 0u);
}

TEST(DesignFiles, ScansLargeFilesChunkByChunk) {
    // 6000 lines and a 1536-byte header: about 2.4 buffers of 131072 bytes.
    std::vector<Bytes> lines;
    for (std::int32_t i = 0; i < 6000; ++i)
        lines.push_back(line(false, {i, 0, 0}, {i + 1, 2 * i, 0}));
    const Bytes bytes = designFile(false, lines);
    ASSERT_GT(bytes.size(), 2u * 131072);
    auto path = fixture("large.dgn", bytes);
    DWORD eod = 0;
    auto seen = scan(path, &eod);
    ASSERT_EQ(seen.size(), 6001u);
    for (std::size_t i = 1; i < seen.size(); ++i)
        ASSERT_EQ(seen[i].offset, 1536 + (i - 1) * 52) << i;
    EXPECT_EQ(eod, bytes.size() - 2);
}

TEST(DesignFiles, WholeElementsInABuffer) {
    Bytes a = line(false, {0, 0, 0}, {1, 1, 0});
    Bytes b = line(false, {0, 0, 0}, {2, 2, 0});
    Bytes buffer = a;
    buffer.insert(buffer.end(), b.begin(), b.end());
    DWORD bytes = static_cast<DWORD>(buffer.size()), advance = 0;
    // b fills the rest of the buffer exactly: it waits for the next chunk.
    EXPECT_EQ(vyxcadf_ustnVerifyElementsAreInBuffer(buffer.data(), &bytes, &advance), 0u);
    EXPECT_EQ(bytes, a.size());
    EXPECT_EQ(advance, a.size());
    buffer.push_back(0xFF);
    buffer.push_back(0xFF);
    bytes = static_cast<DWORD>(buffer.size());
    EXPECT_EQ(vyxcadf_ustnVerifyElementsAreInBuffer(buffer.data(), &bytes, &advance), VYXCADF_END_OF_DESIGN);
    EXPECT_EQ(advance, a.size() + b.size());
    // An element longer than the whole buffer is stepped over.
    Bytes huge = a;
    cadf::putWord(huge.data() + cadf::kWordsToFollow, 5000);
    bytes = static_cast<DWORD>(huge.size());
    EXPECT_EQ(vyxcadf_ustnVerifyElementsAreInBuffer(huge.data(), &bytes, &advance), 0u);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(advance, 2u * 5002);
}

TEST(DesignFiles, ScanBufferSizes) {
    for (DWORD size : {0x1FFFFu, 0x20000u, 10u}) {
        auto path = fixture("sized.dgn", designFile(false, {}));
        std::filesystem::resize_file(path, size);
        Handle h;
        ASSERT_EQ(vyxcadf_ustnOpenFile(&h.id, path.c_str(), VYXCADF_ACCESS_READ, VYXCADF_SHARE_READ), S_OK);
        void* buffer = nullptr;
        DWORD bufferSize = 0, fileSize = 0;
        ASSERT_EQ(vyxcadf_rutlMallocFileBuffer(&buffer, &bufferSize, &fileSize, h.id), S_OK);
        EXPECT_EQ(fileSize, size);
        EXPECT_EQ(bufferSize, size == 0x20000u ? 131072u : size);
        vyxutil_utlMemFree(&buffer);
    }
}

TEST(DesignFiles, AppendRewriteDeleteAndUndelete) {
    Bytes cell = element(cadf::kTypeCellHeader, 40);
    cadf::putWord(cell.data() + cadf::kComplexLength, 100);
    Bytes linked = line(false, {0, 0, 0}, {3, 3, 0});
    cadf::putWord(linked.data() + cadf::kProperties, cadf::kNewElementProperties | cadf::kPropertyAttributes);
    const Bytes first = line(false, {0, 0, 0}, {5, 5, 0});
    const Bytes bytes = designFile(false, {first, cell, linked});
    auto path = fixture("change.dgn", bytes);
    const DWORD cellAt = static_cast<DWORD>(1536 + first.size());
    const DWORD linkedAt = static_cast<DWORD>(cellAt + cell.size());
    DWORD eod = 0;
    ASSERT_EQ(vyxcadf_ustnExtractEOF(&eod, path.c_str()), S_OK);

    // A deleted cell header covers its components; the next offset is after the header alone.
    DWORD next = 0;
    ASSERT_EQ(vyxcadf_ustnElementDelete(path.c_str(), &next, cellAt, 0), S_OK);
    EXPECT_EQ(next, cellAt + cell.size());
    Bytes now = readFile(path);
    EXPECT_EQ(cadf::wordsToFollow(now.data() + cellAt), 117u);
    EXPECT_TRUE(cadf::isDeleted(now.data() + cellAt));
    ASSERT_EQ(vyxcadf_ustnElementUndelete(path.c_str(), &next, cellAt, 0), S_OK);
    now = readFile(path);
    EXPECT_EQ(now, bytes);
    EXPECT_EQ(next, cellAt + cell.size());

    // An element with attribute linkages stays deleted.
    ASSERT_EQ(vyxcadf_ustnElementDelete(path.c_str(), nullptr, linkedAt, 0), S_OK);
    EXPECT_EQ(vyxcadf_ustnElementUndelete(path.c_str(), nullptr, linkedAt, 0), E_FAIL);
    EXPECT_TRUE(cadf::isDeleted(readFile(path).data() + linkedAt));
    EXPECT_EQ(vyxcadf_ustnElementDelete(nullptr, nullptr, linkedAt, 0), E_FAIL);

    Handle h;
    ASSERT_EQ(vyxcadf_ustnOpenFile(&h.id, path.c_str(), VYXCADF_ACCESS_READ | VYXCADF_ACCESS_WRITE, VYXCADF_SHARE_NONE), S_OK);
    // The file is the writer's alone.
    Handle other;
    EXPECT_EQ(vyxcadf_ustnOpenFile(&other.id, path.c_str(), VYXCADF_ACCESS_READ, VYXCADF_SHARE_READ), 32);
    // Same length: in place.
    DWORD at = 1536;
    const Bytes same = line(false, {1, 1, 0}, {6, 6, 0});
    ASSERT_EQ(vyxcadf_ustnRewriteElement(same.data(), h.id, &at, &eod), S_OK);
    EXPECT_EQ(at, 1536u);
    // Longer: the old one is deleted and the new one appended at the old end.
    const DWORD oldEnd = eod;
    const Bytes longer = line(true, {1, 1, 1}, {6, 6, 6});
    ASSERT_EQ(vyxcadf_ustnRewriteElement(longer.data(), h.id, &at, &eod), S_OK);
    EXPECT_EQ(at, oldEnd);
    EXPECT_EQ(eod, oldEnd + longer.size());
    vyxcadf_closeHandle(&h.id);
    now = readFile(path);
    EXPECT_TRUE(cadf::isDeleted(now.data() + 1536));
    ASSERT_EQ(now.size(), eod + 2);
    EXPECT_EQ(cadf::word(now.data() + eod), cadf::kEndOfDesign);
    EXPECT_EQ(0, std::memcmp(now.data() + oldEnd, longer.data(), longer.size()));
    DWORD scanned = 0;
    auto seen = scan(path, &scanned);
    EXPECT_EQ(scanned, eod);
    EXPECT_EQ(seen.back().offset, oldEnd);
}

TEST(DesignFiles, ElementReadsStayInsideTheBufferAndTheFile) {
    Bytes big = line(false, {0, 0, 0}, {1, 1, 0});
    auto path = fixture("bounds.dgn", designFile(false, {big}));
    Handle h;
    ASSERT_EQ(vyxcadf_ustnOpenFile(&h.id, path.c_str(), VYXCADF_ACCESS_READ | VYXCADF_ACCESS_WRITE, VYXCADF_SHARE_NONE), S_OK);
    std::uint8_t buffer[cadf::kElementBufferBytes];
    EXPECT_EQ(vyxcadf_ustnReadElement(buffer, h.id, 0), S_OK);   // the 1536-byte header fits
    for (std::uint16_t wtf : {std::uint16_t{779}, std::uint16_t{0x8000}, std::uint16_t{0xFFFF}}) {
        std::uint8_t header[4] = {1, 3, 0, 0};
        cadf::putWord(header + 2, wtf);
        auto damaged = readFile(path);
        std::memcpy(damaged.data() + 1536, header, 4);
        vyxcadf_closeHandle(&h.id);
        writeFile(path, damaged);
        ASSERT_EQ(vyxcadf_ustnOpenFile(&h.id, path.c_str(), VYXCADF_ACCESS_READ, VYXCADF_SHARE_READ), S_OK);
        EXPECT_EQ(vyxcadf_ustnReadElement(buffer, h.id, 1536), E_FAIL) << wtf;
    }
    EXPECT_EQ(vyxcadf_ustnReadElement(buffer, h.id, 1u << 30), E_FAIL);
    EXPECT_EQ(vyxcadf_ustnReadElement(buffer, h.id, static_cast<DWORD>(readFile(path).size()) - 1), E_FAIL);
    EXPECT_EQ(vyxcadf_ustnReadElement(buffer, 12345, 0), E_FAIL);
}

TEST(DesignText, BoxJustificationAndReplacedText) {
    const Bytes text = text2d("AB", 7, 1000, 2000);
    double corners[12];
    vyxcadf_ustnText2dBoundingBox(corners, text.data(), 1);
    EXPECT_EQ(std::vector<double>(corners, corners + 12),
              (std::vector<double>{1000, 2000, 0, 1012, 2000, 0, 1012, 2006, 0, 1000, 2006, 0}));
    double centre[3];
    vyxcadf_ustnText2dJustOrigin(centre, text.data());
    EXPECT_EQ(std::vector<double>(centre, centre + 3), (std::vector<double>{1006, 2003, 0}));

    std::uint8_t source[cadf::kElementBufferBytes] = {};
    std::memcpy(source, text.data(), text.size());
    std::uint8_t out[cadf::kElementBufferBytes];
    ASSERT_EQ(vyxcadf_ustnTextSet(out, source, "ABCD", false), S_OK);
    double moved[3];
    vyxcadf_ustnText2dJustOrigin(moved, out);
    EXPECT_EQ(std::vector<double>(moved, moved + 3), (std::vector<double>{1006, 2003, 0}));
    EXPECT_EQ(cadf::wordsToFollow(out), cadf::wordsToFollow(source) + 1);
    EXPECT_EQ(cadf::word(out + cadf::kAttributeIndex), cadf::word(source + cadf::kAttributeIndex) + 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + cadf::kText2dCharacters), 4), "ABCD");
    EXPECT_EQ(cadf::swappedLong(out + cadf::kText2dOriginX), 994);
    EXPECT_EQ(cadf::scanValue(out + cadf::kRange), 994);                // loose box: x low
    EXPECT_EQ(cadf::scanValue(out + cadf::kRange + 16), 2000 - 3 + 12); // y high: origin − descent + height

    // A 3-D text keeps its origin and takes the characters at its own place.
    Bytes text3d = element(cadf::kTypeText, cadf::kText3dCharacters - cadf::kHeaderBytes + 2);
    text3d[cadf::kText3dCount] = 2;
    cadf::putSwappedLong(text3d.data() + cadf::kText3dOrigin, 77);
    std::uint8_t source3d[cadf::kElementBufferBytes] = {};
    std::memcpy(source3d, text3d.data(), text3d.size());
    ASSERT_EQ(vyxcadf_ustnTextSet(out, source3d, "XYZ", true), S_OK);
    EXPECT_EQ(out[cadf::kText3dCount], 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + cadf::kText3dCharacters), 4), std::string("XYZ\0", 4));
    EXPECT_EQ(cadf::wordsToFollow(out), cadf::wordsToFollow(source3d) + 1);
    EXPECT_EQ(cadf::swappedLong(out + cadf::kText3dOrigin), 77);

    // A text longer than its one-byte count can say is cut to 255 characters.
    ASSERT_EQ(vyxcadf_ustnTextSet(out, source3d, std::string(300, 'q').c_str(), true), S_OK);
    EXPECT_EQ(out[cadf::kText3dCount], 255);
    EXPECT_EQ(cadf::wordsToFollow(out), cadf::wordsToFollow(source3d) + 128 - 1);
    EXPECT_EQ(out[cadf::kText3dCharacters + 255], 0);

    // Linkages said to lie outside the element are refused.
    cadf::putWord(source + cadf::kAttributeIndex, 900);
    EXPECT_EQ(vyxcadf_ustnTextSet(out, source, "X", false), E_FAIL);
}

TEST(DesignFiles, DamagedFilesAreReadWithinTheirBytes) {
    const Bytes original = designFile(false, {line(false, {0, 0, 0}, {100, 50, 0}), text2d("ABC", 1, 5, 5),
                                              element(cadf::kTypeCellHeader, 20), line(false, {1, 2, 0}, {3, 4, 0})});
    std::mt19937 random(20);
    auto path = qantest::freshFolder() / "mutant.dgn";
    for (int round = 0; round < 300; ++round) {
        Bytes bytes = original;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i)
            bytes[1536 + random() % (bytes.size() - 1536)] = static_cast<std::uint8_t>(random());
        if (round % 5 == 0)
            bytes.resize(1536 + random() % (bytes.size() - 1536));
        writeFile(path, bytes);
        DWORD eod = 0;
        std::vector<DWORD> offsets;
        ASSERT_EQ(vyxcadf_scanDesignFile(path.c_str(), 0, [&](const std::uint8_t*, DWORD length, DWORD offset) {
            EXPECT_LE(std::uint64_t{offset} + length, bytes.size()) << round;
            offsets.push_back(offset);
            return S_OK;
        }, &eod), S_OK) << round;
        EXPECT_LE(eod, bytes.size()) << round;
        Handle h;
        ASSERT_EQ(vyxcadf_ustnOpenFile(&h.id, path.c_str(), VYXCADF_ACCESS_READ, VYXCADF_SHARE_READ), S_OK);
        std::uint8_t buffer[cadf::kElementBufferBytes];
        for (DWORD at = 1536; at < bytes.size(); at += 2)
            (void)vyxcadf_ustnReadElement(buffer, h.id, at);
        vyxcadf_closeHandle(&h.id);
        ASSERT_EQ(vyxcadf_ustnOpenFile(&h.id, path.c_str(), VYXCADF_ACCESS_READ | VYXCADF_ACCESS_WRITE, VYXCADF_SHARE_NONE), S_OK);
        std::uint8_t out[cadf::kElementBufferBytes];
        for (DWORD at : offsets) {
            DWORD next = 0;
            if (vyxcadf_ustnElementDelete(nullptr, &next, at, h.id) == S_OK)
                (void)vyxcadf_ustnElementUndelete(nullptr, &next, at, h.id);
            std::uint8_t element[cadf::kElementBufferBytes] = {};
            if (vyxcadf_ustnReadElement(element, h.id, at) == S_OK && cadf::elementType(element) == cadf::kTypeText)
                (void)vyxcadf_ustnTextSet(out, element, "replaced", false);
        }
    }
}
