// library/cadf/tests/damaged_test.cpp — design files that end in a short
// element, and damaged ones, through every reader of the library: smart
// text, reference listing, attaching, renaming and detaching. Under the
// sanitizers a read outside an element's bytes, or an unchecked conversion,
// fails the run; a call that fails leaves the file as it was.

#include "library/cadf/tests/designfixture.h"
#include "library/cadf/tests/entryfixture.h"
#include "library/cadf/tests/fuzz/design_input.h"
#include "library/cadf/vyxreff.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

using namespace cadftest;

namespace {

constexpr std::uint32_t kDamagedKey = 4711;

// An element of exactly bytes bytes (the header's own fields where they fit).
Bytes shortElement(std::uint8_t type, std::size_t bytes, std::uint8_t level = 1)
{
    Bytes e(bytes, 0);
    e[cadf::kLevelByte] = level;
    e[cadf::kTypeByte] = type;
    cadf::putWord(e.data() + cadf::kWordsToFollow, static_cast<std::uint16_t>(bytes / 2 - 2));
    return e;
}

// A tagged element of 50 bytes: its linkage lies where its text fields would be.
Bytes taggedWithoutFields(std::uint8_t type)
{
    Bytes e = shortElement(type, 34);
    cadf::putWord(e.data() + cadf::kAttributeIndex, 1);   // linkages from word 17, just behind the properties
    return withSmartLinkage(e, kDamagedKey);
}

// What every reader makes of one file; the file is written afresh before
// each call that may change it, and a failed change must leave it as it was.
void throughEveryReader(const std::filesystem::path& path, const Bytes& bytes, const std::string& what)
{
    const auto fresh = [&] { writeFile(path, bytes); };
    const auto unchangedUnless = [&](HRESULT hr, const char* call) {
        if (hr != S_OK) {
            EXPECT_EQ(readFile(path), bytes) << what << ": " << call;
        }
    };
    const auto folder = path.parent_path();
    writeFile(folder / "ref.dgn", designFile(false, {}));

    fresh();
    char text[1024];
    DWORD offset = 0, end = 0;
    if (vyxcadf_ustnSmartTextFindElement(text, sizeof text, 0, &offset, &end, kDamagedKey, path.c_str()) == S_OK) {
        EXPECT_LT(offset, bytes.size()) << what;
        EXPECT_LE(end, bytes.size()) << what;
    }
    EXPECT_EQ(vyxcadf_ustnExtractEOF(&end, path.c_str()), S_OK) << what;
    EXPECT_LE(end, bytes.size()) << what;
    if (vyxcadf_ustnRastRefFindFirst(&offset, &end, nullptr, path.c_str()) == S_OK) {
        EXPECT_LT(offset, bytes.size()) << what;
    }

    {
        Entry listed(path);
        if (vyxcadf_ustnExtractReferenceFileList(listed.entry.get(), listed.entry.get()) == S_OK) {
            EXPECT_LE(listed.entry->endOfDesign, bytes.size()) << what;
            for (std::size_t i = 0; i < listed.count(); ++i) {
                DWORD at = listed.child(i).attachmentOffset;
                EXPECT_LT(at, bytes.size()) << what;
                DWORD eod = listed.entry->endOfDesign;
                unchangedUnless(vyxcadf_ustnRefFileRename(path.c_str(), &at, &eod, "renamed.dgn"), "rename");
                fresh();
                at = listed.child(i).attachmentOffset;
                eod = listed.entry->endOfDesign;
                unchangedUnless(vyxcadf_ustnRefFileClearFullPath(path.c_str(), &at, &eod), "clear path");
                fresh();
            }
        }
    }

    unchangedUnless(vyxcadf_reffSmartTextSet("a new\ntext of two lines", kDamagedKey, path.c_str()), "set");
    fresh();
    (void)vyxcadf_reffSmartTextDelete(kDamagedKey, path.c_str());
    fresh();
    unchangedUnless(vyxcadf_reffAttach(path.c_str(), (folder / "ref.dgn").c_str()), "attach");
    fresh();
    unchangedUnless(vyxcadf_reffAttachById(path.c_str(), (folder / "ref.dgn").c_str(), kDamagedKey), "attach by id");
    fresh();
    unchangedUnless(vyxcadf_reffRasterAttach(path.c_str(), (folder / "new.tif").c_str()), "raster attach");
    fresh();
    unchangedUnless(vyxcadf_reffDetach(path.c_str(), (folder / "one.dgn").c_str()), "detach");
}

} // namespace

// Each kind of element the readers look into, cut short and placed last, so
// that nothing of the file lies behind its bytes.
TEST(DamagedDesignFiles, ShortLastElementsAreReadWithinTheirBytes) {
    // The node's line count falls on its linkage's sub-id: two lines follow it.
    const Bytes lineOne = text2d("one", 0, 0, 0), lineTwo = text2d("two", 0, 0, -10);
    struct Case { const char* what; std::vector<Bytes> tail; HRESULT get; } cases[] = {
        {"text node of four bytes", {shortElement(cadf::kTypeTextNode, 4)}, E_FAIL},
        {"text of four bytes", {shortElement(cadf::kTypeText, 4)}, E_FAIL},
        {"raster reference of four bytes", {shortElement(cadf::kTypeReferenceAttachment, 4)}, E_FAIL},
        {"raster reference without its name", {shortElement(cadf::kTypeReferenceAttachment, 44)}, E_FAIL},
        {"attachment of four bytes", {shortElement(cadf::kTypeReferenceFile, 4, cadf::kLevelReferenceFile)}, E_FAIL},
        {"cell header of four bytes", {shortElement(cadf::kTypeCellHeader, 4)}, E_FAIL},
        {"tagged text without its fields", {taggedWithoutFields(cadf::kTypeText)}, S_OK},
        {"tagged node without its fields", {taggedWithoutFields(cadf::kTypeTextNode), lineOne, lineTwo}, S_OK},
    };
    const auto folder = qantest::freshFolder();
    const auto path = folder / "short.dgn";
    for (const Case& c : cases) {
        std::vector<Bytes> elements = {text2d("plain", 0, 10, 10)};
        elements.insert(elements.end(), c.tail.begin(), c.tail.end());
        const Bytes bytes = designFile(false, elements);
        throughEveryReader(path, bytes, c.what);
        writeFile(path, bytes);
        char text[1024];
        EXPECT_EQ(vyxcadf_reffSmartTextGet(text, sizeof text, kDamagedKey, path.c_str()), c.get) << c.what;
        // Nothing here can take a new text, an attachment at it, or a raster name.
        EXPECT_EQ(vyxcadf_reffSmartTextSet("x", kDamagedKey, path.c_str()), E_FAIL) << c.what;
        EXPECT_EQ(vyxcadf_reffAttachById(path.c_str(), (folder / "ref.dgn").c_str(), kDamagedKey), E_FAIL) << c.what;
        EXPECT_EQ(vyxcadf_reffRasterAttach(path.c_str(), (folder / "new.tif").c_str()), E_FAIL) << c.what;
        EXPECT_EQ(readFile(path), bytes) << c.what;
    }
}

// Seeded mutations of a file holding every kind of element the readers
// look into (QAN_FUZZ_ITERATIONS runs it longer).
TEST(DamagedDesignFiles, MutatedFilesThroughEveryReader) {
    const char* setting = std::getenv("QAN_FUZZ_ITERATIONS");
    const int iterations = setting ? std::max(1, std::atoi(setting)) : 50;
    std::vector<Bytes> elements = {
        line(false, {0, 0, 0}, {100, 50, 0}),
        withSmartLinkage(text2d("VYXREF_ATTACHMENT_SCALE:1.5", 7, 500, 600), kDamagedKey),
        attachment("C:\\plans\\one.dgn", 1, "one", "the first"),
        raster("photo.tif"),
        element(cadf::kTypeCellHeader, 20),
    };
    NodeShape shape;
    shape.justification = 14;
    shape.origin[0] = 2000;
    shape.origin[1] = 3000;
    for (const Bytes& e : textNode(false, {"first", "second"}, kDamagedKey, shape))
        elements.push_back(e);
    const Bytes original = designFile(false, elements);
    const std::size_t header = 1536;
    std::vector<std::size_t> starts;
    for (std::size_t at = header; at + 2 < original.size(); at += cadf::elementBytes(cadf::wordsToFollow(&original[at])))
        starts.push_back(at);
    std::mt19937 random(20261217);
    const auto path = qantest::freshFolder() / "mutant.dgn";
    for (int round = 0; round < iterations; ++round) {
        Bytes bytes = original;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i) {
            const std::size_t at = header + random() % (bytes.size() - header);
            // Lengths, counts and flags are where damage tells most.
            bytes[at] = random() % 3 == 0 ? static_cast<std::uint8_t>(bytes[at] ^ (1u << (random() % 8)))
                                          : static_cast<std::uint8_t>(random());
        }
        if (round % 4 == 0) {
            bytes.resize(header + random() % (bytes.size() - header));
        } else if (round % 4 == 1) {
            // An element cut short, its length said so, as the last one of the file.
            const std::size_t at = starts[random() % starts.size()];
            const auto words = static_cast<std::uint16_t>(random() % 32);
            cadf::putWord(&bytes[at + cadf::kWordsToFollow], words);
            bytes.resize(at + cadf::elementBytes(words));
            bytes.push_back(0xFF);
            bytes.push_back(0xFF);
        }
        throughEveryReader(path, bytes, "round " + std::to_string(round));
    }
}

// The fuzzer's seeds and the inputs it found wrong, and the files kept beside
// them, through every reader (design_input.h aborts on a fault).
TEST(DamagedDesignFiles, EverySeedThroughEveryReader) {
    int files = 0;
    for (const char* folder : {QAN_CADF_TEST_DATA, QAN_CADF_TEST_DATA "/design-seeds"})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file()) {
                designfuzz::throughEveryReader(qantest::freshFolder(), readFile(entry.path()));
                ++files;
            }
    EXPECT_GE(files, 6);
}
