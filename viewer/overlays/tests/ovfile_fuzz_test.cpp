// viewer/overlays/tests/ovfile_fuzz_test.cpp — the golden overlay files are
// what the writer writes, and the reader stays inside every input: the
// seeds and seeded mutations of them. QAN_FUZZ_ITERATIONS runs more.

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovboxes.h"
#include "viewer/overlays/ovfile.h"
#include "viewer/overlays/ovlines.h"
#include "viewer/overlays/ovpen.h"
#include "viewer/overlays/tests/fuzz/ovfile_input.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

using namespace qzov;

namespace {

// Writes three overlay files and compares them byte for byte with stored seeds, then feeds all the
// seeds and damaged copies of them to the reader. The seeds folder thus serves both as expected
// output and as the starting point for mutation. The random generator has a fixed start value and
// the seeds are sorted, so a run with the same seeds and count repeats the same inputs. The
// reading test compares no results: what counts is that the reader gets through each input.
int fuzzIterations()
{
    const char* text = std::getenv("QAN_FUZZ_ITERATIONS");
    // Text that is not a number makes atoi return 0, so it falls back to 1500 just as a missing
    // variable or a negative count does.
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 1500;
}

std::string seed(const char* name) { return qantest::fileContent(std::filesystem::path(QAN_OVFILE_SEEDS) / name); }

// The golden files as the writer makes them: a rectangle of the base
// classes' records, one page with each drawn kind, and the defaults block.
std::string writeGolden(const std::string& name)
{
    const std::string path = (qantest::freshFolder("ovgolden") / name).string();
    TLFILE_HANDLE f = TLFileOpen(path.c_str(), 0);
    if (name == "kinds.ovl") {
        TLFileBeginImage(f, 1, 800, 600, 0, 200, 200);
        CqzOvObjLine line;
        line.start = {10, 20};
        line.end = {60, 40};
        line.objectRect = {10, 20, 60, 40};
        CqzOvObjArrow arrow;
        arrow.headLength = 30;
        arrow.tip = {160, 60};
        arrow.objectRect = {100, 20, 160, 60};
        CqzOvObjRect rect;
        rect.objectRect = {20, 100, 220, 180};
        CqzOvObjCircle ellipse;
        ellipse.objectRect = {240, 100, 400, 200};
        CqzOvObjHiLite highlight;
        highlight.objectRect = {20, 220, 300, 250};
        CqzOvObjPen pen;
        pen.strokes.push_back(std::make_unique<CStroke>());
        pen.strokes.back()->points = {{410, 20}, {440, 30}, {460, 40}, {470, 80}};
        // The bounds are worked out from the points, so this has to follow them.
        pen.strokes.back()->ComputeBounds();
        pen.objectRect = {410, 20, 470, 80};
        // The order here decides the block names and the order of the bytes in the file; a change
        // to it no longer matches the stored seed.
        CqzOvBase* kinds[] = {&line, &arrow, &rect, &ellipse, &highlight, &pen};
        char blockName[9] = "0001000x";
        for (std::size_t i = 0; i < std::size(kinds); ++i) {
            // Only the last character changes, from 00010001 for the line to 00010006 for the pen.
            // A single digit is enough for nine kinds.
            blockName[7] = static_cast<char>('1' + i);
            CFileObject::fromHandle(f)->WriteObject(blockName, kinds[i]);
            TLFileEndObject(f, 1);
        }
    } else if (name == "defaults.ovl") {
        TLFileBeginDefaults(f);
        std::uint32_t version = kOvVersion20022;
        TLFileSeqData(f, &version, 4);
        QzOvAttributes arrow{};
        arrow.typeCode = kOvArrow;
        arrow.lineColor = 0x0000FF;
        arrow.lineWidth = 3;
        arrow.headLength = 25;
        arrow.headAngle = 30;
        TLFileObjData(f, &arrow, 1);
        TLFileEndDefaults(f, 1);
    } else {
        TLFileBeginImage(f, 1, 800, 600, 0, 200, 200);
        // This kind supplies no more than its two codes, so everything else in the file comes from
        // the base classes. The overrides can be private because the writer reaches them through
        // virtual calls.
        class Drawn : public COvGraphicBase {
        public:
            Drawn() { typeCode = kOvRectangle; }

        private:
            std::uint16_t GetTypeCode() const override { return kOvRectangle; }
            std::uint8_t GetObjectKind() const override { return 12; }
        } drawn;
        drawn.objectRect = {20, 10, 220, 110};
        CFileObject::fromHandle(f)->WriteObject("00010001", &drawn);
        TLFileEndObject(f, 1);
    }
    // Despite its name this leaves the file on disk: its content is read back on the next line,
    // once the handle is done with.
    TLFileDelete(f);
    return qantest::fileContent(path);
}

void mutate(std::string& data, std::mt19937& random)
{
    // The lengths are given because these pieces contain zero bytes; without them the string would
    // end at the first zero.
    static const std::string pieces[] = {std::string("\x00\x08\xD3\xA9\xA8\x00\x00\x00", 8),
                                         std::string("\x00\x10\xD3\xA8\xAF\x00\x00\x00", 8),
                                         std::string("\xFF\xFF", 2), std::string(1, '\0'), "qzOvDefaultsData"};
    // The position may equal the size, which lets a piece be added at the very end. The cases that
    // touch an existing byte wrap it with a remainder and skip empty data, where that would divide
    // by zero.
    const std::size_t at = data.empty() ? 0 : random() % (data.size() + 1);
    switch (random() % 4) {
    case 0:
        if (!data.empty())
            data[at % data.size()] ^= static_cast<char>(1u << (random() % 8));
        break;
    case 1:
        if (!data.empty())
            data.erase(data.begin() + static_cast<std::ptrdiff_t>(at % data.size()));
        break;
    case 2:
        // Cutting at 0 leaves nothing, so later mutations and the reader can meet empty input.
        data.resize(at);
        break;
    default:
        data.insert(at, pieces[random() % std::size(pieces)]);
    }
}

} // namespace

TEST(OverlayFileSeeds, TheGoldenFilesAreWhatTheWriterWrites)
{
    for (const char* name : {"rectangle.ovl", "kinds.ovl", "defaults.ovl"}) {
        const std::string written = writeGolden(name);
        ASSERT_FALSE(written.empty()) << name;
        EXPECT_EQ(written, seed(name)) << name;
    }
}

TEST(OverlayFileSeeds, TheReaderStaysInsideEveryInput)
{
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_OVFILE_SEEDS))
        all.push_back(qantest::fileContent(entry.path()));
    std::sort(all.begin(), all.end());
    // A wrong or empty folder stops here, before the remainder by the number of seeds is taken
    // below.
    ASSERT_GE(all.size(), 2u);
    auto run = [](const std::string& d) {
        ovfilefuzz::readWholeFile(reinterpret_cast<const std::uint8_t*>(d.data()), d.size());
    };
    for (const std::string& s : all)
        run(s);
    std::mt19937 random(140);
    for (int i = 0; i < fuzzIterations(); ++i) {
        std::string data = all[random() % all.size()];
        // One to four mutations are applied on top of each other to a copy, and the seed itself
        // stays whole for later rounds.
        for (int m = 1 + static_cast<int>(random() % 4); m > 0; --m)
            mutate(data, random);
        run(data);
    }
}
