// Cropping and turning a page: which objects stay, where they go, what
// happens to their data, and the page's new size.

#include "imaging/codecs/tests/memcoded.h"
#include "imaging/model/image.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/objarea.h"
#include "imaging/model/page.h"
#include "imaging/model/pagemap.h"
#include "imaging/model/ptext.h"
#include "imaging/model/resref.h"
#include "imaging/api/bytesrc.h"
#include "imaging/raster/ras2img.h"
#include "imaging/raster/tests/pnm.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocator counts what it has handed out.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace pageedit {
namespace {

using namespace vexa;

// 1440 page pixels an inch; images at 300 per inch.
constexpr std::int32_t kInch = 1440;
const Resolution kDpi(300.0, kUnitInch);

Image* greyImage(std::int32_t width, std::int32_t height, const char* name = "picture")
{
    EncDesc* data = test::encoding(Compression::None, kColourGrey256, 1, 8, 0, 1, 1, 0, 4);
    std::vector<std::uint8_t> bytes(std::size_t((width + 3) / 4 * 4) * std::size_t(height));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i * 7);
    auto* source = new test::MemCoded(*data, std::move(bytes));
    auto* image = new Image(width, height, width, height, kDpi, kDpi, kDpi, kDpi, NLStr(name, 850), source, data,
                            test::encoding(Compression::None, kColourGrey256, 1, 8));
    EXPECT_EQ(image->queryError(), 0u);
    return image;
}

// A page of width x height inches.
std::unique_ptr<Page> page(std::int32_t width, std::int32_t height)
{
    return std::make_unique<Page>(NLStr("P", 850), Ration(width, 1), Ration(height, 1), kUnitInch, 0);
}

// Places the object at (x, y) page pixels, as large as its pixels make it.
void place(Page& on, PData* object, std::int32_t x, std::int32_t y)
{
    std::uint32_t count = 0;
    on.queryNumPresObj(count);
    Ration w, h;
    object->queryExtents(kUnitPixel, w, h);
    ASSERT_EQ(on.insertPresObj(count, object, Ration(x, 1), Ration(y, 1), w, h, Ration(0, 1), Ration(0, 1),
                               kUnitPixel, kMappingPosition, 0),
              0u);
}

struct Placed {
    std::int32_t x, y, width, height;   // page pixels
};

Placed placed(const Page& on, std::uint32_t index)
{
    Ration x, y, w, h, ox, oy;
    std::uint32_t mapping = 0;
    EXPECT_EQ(on.queryPresObjArea(index, kUnitPixel, x, y, w, h, ox, oy, mapping), 0u);
    return Placed{std::int32_t(x.toDouble()), std::int32_t(y.toDouble()), std::int32_t(w.toDouble()),
                  std::int32_t(h.toDouble())};
}

TEST(PageEdit, TurnsThePageAndMovesEveryObject)
{
    // A 2 x 3 inch page turned a quarter is 3 x 2; an object of an inch
    // square at (0.5, 1) lands at (1, 2 - 1.5).
    auto p = page(2, 3);
    place(*p, greyImage(300, 300), kInch / 2, kInch);
    place(*p, greyImage(150, 300, "tall"), 0, 0);
    ASSERT_EQ(p->rotate(90), 0u);
    std::int32_t width = 0, height = 0;
    p->querySize(width, height);
    EXPECT_EQ(width, 3 * kInch);
    EXPECT_EQ(height, 2 * kInch);
    const Placed square = placed(*p, 0);
    EXPECT_EQ(square.x, kInch);
    EXPECT_EQ(square.y, kInch / 2);
    // The half-inch-wide object at the top left turns into an inch-wide one
    // at the bottom left, its data turned with it.
    const Placed tall = placed(*p, 1);
    EXPECT_EQ(tall.x, 0);
    EXPECT_EQ(tall.y, 2 * kInch - kInch / 2);
    EXPECT_EQ(tall.width, kInch);
    PData* object = nullptr;
    ASSERT_EQ(p->queryPresObj(1, object), 0u);
    std::int32_t w = 0, h = 0;
    object->querySize(w, h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 150);

    // Half a turn more puts the square where the same rule says.
    ASSERT_EQ(p->rotate(180), 0u);
    EXPECT_EQ(placed(*p, 0).x, 3 * kInch - (kInch + kInch));
    EXPECT_EQ(placed(*p, 0).y, 2 * kInch - (kInch / 2 + kInch));

    for (std::uint16_t angle : {45, 100}) {
        EXPECT_EQ(codeOf(p->rotate(angle)), kErrBadArgument) << angle;
    }
    ASSERT_EQ(p->rotate(0), 0u);
    p->querySize(width, height);
    EXPECT_EQ(width, 3 * kInch);
}

TEST(PageEdit, CropsKeepTheInsideCutTheEdgeAndDropTheOutside)
{
    // Three inch-square images on a 4 x 4 inch page: at (0.5, 0.5), (1.5,
    // 1.5) and (3, 3) inches; the crop is (1, 1) to (3, 3).
    auto p = page(4, 4);
    place(*p, greyImage(300, 300, "corner"), kInch / 2, kInch / 2);
    place(*p, greyImage(300, 300, "middle"), kInch * 3 / 2, kInch * 3 / 2);
    place(*p, greyImage(300, 300, "outside"), 3 * kInch, 3 * kInch);
    ASSERT_EQ(p->crop(Rect::make(kInch, 2 * kInch, kInch, 2 * kInch), 0), 0u);
    std::int32_t width = 0, height = 0;
    p->querySize(width, height);
    EXPECT_EQ(width, 2 * kInch);
    EXPECT_EQ(height, 2 * kInch);
    std::uint32_t count = 0;
    ASSERT_EQ(p->queryNumPresObj(count), 0u);
    ASSERT_EQ(count, 2u) << "the object outside went";

    // The corner object keeps its last half inch each way, at the corner.
    const Placed corner = placed(*p, 0);
    EXPECT_EQ(corner.x, 0);
    EXPECT_EQ(corner.y, 0);
    EXPECT_EQ(corner.width, kInch / 2);
    EXPECT_EQ(corner.height, kInch / 2);
    PData* object = nullptr;
    ASSERT_EQ(p->queryPresObj(0, object), 0u);
    std::int32_t w = 0, h = 0;
    object->querySize(w, h);
    EXPECT_EQ(w, 150);
    EXPECT_EQ(h, 150);
    ASSERT_EQ(p->queryPresObj(count - 1, object), 0u);
    object->querySize(w, h);
    EXPECT_EQ(w, 300) << "the middle object lies wholly inside and stays as it was";
    const Placed middle = placed(*p, count - 1);
    EXPECT_EQ(middle.x, kInch / 2);
    EXPECT_EQ(middle.y, kInch / 2);
}

TEST(PageEdit, ACropReachingPastThePageUsesWhatLiesInside)
{
    auto p = page(2, 2);
    place(*p, greyImage(600, 600), 0, 0);
    const Rect covering = Rect::make(-10, 5 * kInch, -10, 5 * kInch);
    ASSERT_EQ(p->crop(covering, 0), 0u);
    PData* object = nullptr;
    ASSERT_EQ(p->queryPresObj(0, object), 0u);
    std::int32_t w = 0, h = 0;
    object->querySize(w, h);
    EXPECT_EQ(w, 600) << "a crop covering the page changes nothing";

    // Past the right edge: the right inch of the image stays, cut, at x 0.
    ASSERT_EQ(PageEdit::crop(*p, kUnitInch, Ration(1, 1), Ration(0, 1), Ration(3, 1), Ration(2, 1)), 0u);
    std::int32_t width = 0, height = 0;
    p->querySize(width, height);
    EXPECT_EQ(width, kInch);
    EXPECT_EQ(height, 2 * kInch);
    object->querySize(w, h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(placed(*p, 0).x, 0);
    EXPECT_EQ(placed(*p, 0).width, kInch);

    EXPECT_EQ(codeOf(p->crop(Rect::make(5 * kInch, 10, 0, 10), 0)), kErrBadArgument) << "nothing would stay";
}

TEST(PageEdit, ACutTextBecomesAPictureOfItselfAt100PerInch)
{
    // A text area of 2 x 1 inches; the crop keeps its right inch.
    auto p = page(3, 2);
    const Resolution units(1440.0, kUnitInch);
    auto* text = new PText(nullptr, new BuffSrc(nullptr, 0, false), 2 * kInch, kInch, units, units);
    ASSERT_EQ(text->queryError(), 0u);
    place(*p, text, 0, 0);
    ASSERT_EQ(p->crop(Rect::make(kInch, 2 * kInch, 0, 2 * kInch), 0), 0u);
    PData* object = nullptr;
    ASSERT_EQ(p->queryPresObj(0, object), 0u);
    ASSERT_EQ(object->queryType(), kPresTypeImage);
    std::int32_t w = 0, h = 0;
    object->querySize(w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(object->queryBitsPerPixel(), 1u);
    EXPECT_EQ(object->queryXResolution(), Resolution(100.0, kUnitInch));
    EXPECT_EQ(object->queryOwner(), p.get());
    const Placed kept = placed(*p, 0);
    EXPECT_EQ(kept.x, 0);
    EXPECT_EQ(kept.width, kInch);
}

// Pillow imports in the system's own interpreter, not in others on the path.
constexpr const char* kPython = "/usr/bin/python3";

// Pillow's edits of the page's first picture, one "crop x y w h" or "turn
// a" an argument, compared with our picture of the edited page.
constexpr const char* kEditScript = R"(import sys
from PIL import Image
page, ours = Image.open(sys.argv[1]), Image.open(sys.argv[2])
turns = {'90': Image.Transpose.ROTATE_90, '180': Image.Transpose.ROTATE_180, '270': Image.Transpose.ROTATE_270}
for edit in sys.argv[3:]:
    op, *v = edit.split()
    if op == 'crop':
        x, y, w, h = (int(n) for n in v)
        page = page.crop((x, y, x + w, y + h))
    else:
        page = page.transpose(turns[v[0]])
if page.size != ours.size:
    sys.exit('Pillow makes %s, we %s' % (page.size, ours.size))
differ = sum(1 for p, q in zip(page.getdata(), ours.getdata()) if p != q)
sys.exit('%d pixels differ' % differ if differ else 0)
)";

// An uncompressed image of the picture at 144 per inch: a pixel is ten page
// pixels.
Image* pictureImage(const test::pnm::Picture& p, const char* name = "picture")
{
    const std::size_t row = test::pnm::rowBytes(p), stride = (row + 3) / 4 * 4;
    std::vector<std::uint8_t> bytes;
    for (const auto& line : p.rows) {
        bytes.insert(bytes.end(), line.begin(), line.end());
        bytes.resize(bytes.size() + stride - row);
    }
    const Resolution dpi(144.0, kUnitInch);
    const std::uint32_t colour = test::pnm::colourOf(p);
    const auto depth = std::uint8_t(test::pnm::depthOf(p));
    EncDesc* data = test::encoding(Compression::None, colour, 1, depth, 0, 1, 1, 0, 4);
    auto* image = new Image(std::int32_t(p.width), std::int32_t(p.height), std::int32_t(p.width),
                            std::int32_t(p.height), dpi, dpi, dpi, dpi, NLStr(name, 850),
                            new test::MemCoded(*data, std::move(bytes)), data,
                            test::encoding(Compression::None, colour, 1, depth));
    EXPECT_EQ(image->queryError(), 0u);
    return image;
}

// The page at a tenth of its pixels, in colour, as a PPM.
test::pnm::Picture pictureOf(Page& p)
{
    std::int32_t width = 0, height = 0;
    p.querySize(width, height);
    const Map tenth(0.1, 0.0, 0.1, 0.0);
    ColInfo rgb(kColourRgb);
    RasterRequest request{&tenth, &rgb, 24, 1, 0};
    ByteSrc* out = nullptr;
    Rect extent;
    EXPECT_EQ(PageMap::buildRaster(p, Rect::make(0, width, 0, height), request,
                                   test::encoding(Compression::None, kColourRgb, 1, 24), out, extent, 1),
              0u);
    std::unique_ptr<ByteSrc> owned(out);
    test::pnm::Picture picture{"P6", std::uint32_t(extent.width), std::uint32_t(extent.height), 1, {}};
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[4096];
    std::int32_t got = 0;
    while (out && out->read(block, sizeof block, got) == 0 && got > 0)
        bytes.insert(bytes.end(), block, block + got);
    const std::size_t row = std::size_t(extent.width) * 3;
    EXPECT_EQ(bytes.size(), row * std::size_t(extent.height));
    for (std::size_t y = 0; (y + 1) * row <= bytes.size(); ++y)
        picture.rows.emplace_back(bytes.begin() + std::ptrdiff_t(y * row), bytes.begin() + std::ptrdiff_t((y + 1) * row));
    return picture;
}

// An overlay of one picture, half an inch square, that the page refers to:
// the reference cannot turn the overlay's data, so its area turns instead.
void placeOverlay(Page& on, const char* name, std::int32_t x, std::int32_t y)
{
    auto* overlay = new Page(NLStr(name, 850), Ration(1, 2), Ration(1, 2), kUnitInch, 0);
    place(*overlay, pictureImage(test::pnm::random("P6", 50, 40, 77), "mark"), 100, 200);
    std::uint32_t count = 0;
    on.queryNumResources(count);
    ASSERT_EQ(on.insertResource(count, overlay), 0u);
    on.queryNumPresObj(count);
    ASSERT_EQ(on.insertPresObj(count, new ResRef(NLStr(name, 850), 0, 0), Ration(x, 1), Ration(y, 1),
                               Ration(kInch / 2, 1), Ration(kInch / 2, 1), Ration(0, 1), Ration(0, 1), kUnitPixel,
                               kMappingPosition, 0),
              0u);
}

TEST(PageEdit, ACroppedAndTurnedPageShowsWhatPillowCutsAndTurnsFromIt)
{
    if (std::system((std::string(kPython) + " -c 'import PIL' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no Pillow";
    const std::string script = test::tempPath("pageedit", "edit.py");
    std::ofstream(script) << kEditScript;
    // Edits in page pixels, ten to a picture's pixel.
    struct Edit {
        bool turn;
        std::int32_t x = 0, y = 0, w = 0, h = 0;   // the angle in x for a turn
    };
    struct Case {
        const char* what;
        std::vector<Edit> edits;
    } cases[] = {
        {"cut, then a quarter turn", {{false, 300, 150, 2000, 1500}, {true, 90}}},
        {"a half turn, then cut across every object", {{true, 180}, {false, 850, 370, 1210, 1160}}},
        {"a half turn, then cut across a turned area's picture", {{true, 180}, {false, 2300, 1200, 1300, 1680}}},
        {"three quarters, then cut across the turned areas", {{true, 270}, {false, 420, 700, 1100, 1700}}},
        {"a quarter, cut, a quarter, cut", {{true, 90}, {false, 200, 450, 1450, 1900}, {true, 90},
                                             {false, 130, 60, 1500, 1000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A 2.5 x 2 inch page: pictures of each depth across the page, an
        // overlay referred to twice, one picture wholly inside.
        auto p = page(1, 1);
        ASSERT_EQ(PagePars::setExtents(*p, kUnitInch, Ration(5, 2), Ration(2, 1)), 0u);
        place(*p, pictureImage(test::pnm::random("P6", 90, 60, 1)), 100, 50);
        place(*p, pictureImage(test::pnm::random("P5", 70, 110, 2)), 1500, 700);
        place(*p, pictureImage(test::pnm::random("P4", 83, 45, 3)), 600, 1950);
        placeOverlay(*p, "logo", 900, 1200);
        placeOverlay(*p, "seal", 2600, 100);
        const test::pnm::Picture before = pictureOf(*p);
        std::string edits;
        for (const Edit& e : c.edits) {
            if (e.turn) {
                ASSERT_EQ(p->rotate(std::uint16_t(e.x)), 0u);
                edits += " 'turn " + std::to_string(e.x) + "'";
            } else {
                ASSERT_EQ(p->crop(Rect::make(e.x, e.w, e.y, e.h), 0), 0u);
                edits += " 'crop " + std::to_string(e.x / 10) + " " + std::to_string(e.y / 10) + " " +
                         std::to_string(e.w / 10) + " " + std::to_string(e.h / 10) + "'";
            }
        }
        const std::string first = test::tempPath("pageedit", "before.ppm"), ours = test::tempPath("pageedit", "after.ppm");
        test::pnm::write(before, first);
        test::pnm::write(pictureOf(*p), ours);
        const std::string compare = std::string(kPython) + " '" + script + "' '" + first + "' '" + ours + "'" + edits;
        EXPECT_EQ(std::system(compare.c_str()), 0) << compare;
        std::remove(first.c_str());
        std::remove(ours.c_str());
    }
    std::remove(script.c_str());
}

// Bytes the process's heap holds in use.
std::size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// Coded bytes shared by every clone, so that reading them costs nothing;
// each read notes the most the heap has held.
class WatchedCoded : public CodedSrc {
public:
    WatchedCoded(const EncDesc& e, std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::size_t* most)
        : CodedSrc(e), bytes_(std::move(bytes)), most_(most)
    {
    }
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override
    {
        *most_ = std::max(*most_, heapInUse());
        delivered = std::max<std::int32_t>(0, std::min<std::int32_t>(count, std::int32_t(bytes_->size()) - position_));
        std::memcpy(buffer, bytes_->data() + position_, std::size_t(delivered));
        position_ += delivered;
        return 0;
    }
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override
    {
        const std::int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : std::int64_t(bytes_->size());
        position_ = std::int32_t(std::clamp<std::int64_t>(base + offset, 0, std::int64_t(bytes_->size())));
        position = position_;
        return 0;
    }
    ByteSrc* clone() override
    {
        auto* copy = new WatchedCoded(*encoding(), bytes_, most_);
        copy->position_ = position_;
        return copy;
    }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    std::size_t* most_;
    std::int32_t position_ = 0;
};

std::uint32_t storedBytes(const PData& object)
{
    const auto* image = dynamic_cast<const Image*>(&object);
    ByteSrc* copy = image ? image->metaobject()->coded()->clone() : nullptr;
    std::int32_t end = 0;
    if (copy)
        copy->seek(0, 2, end);
    delete copy;
    return std::uint32_t(end);
}

TEST(PageEdit, ALetterPageAt300PerInchIsEditedAStripAtATime)
{
    // A scanned letter page: one bilevel picture of 2550 x 3300 pixels over
    // the whole page, a megabyte of uncompressed lines. While the edit
    // reads it the heap holds, over what it held before, the new picture,
    // the strip being written (65523 bytes at most) and a few lines of the
    // filters; a crop also the scaling stage's window of source lines, a
    // strip again. Never the picture whole once more.
    constexpr std::size_t kStrip = 65524, kFilters = 32 * 1024;
    const auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::size_t(320) * 3300);
    for (std::size_t i = 0; i < bytes->size(); ++i)
        (*bytes)[i] = std::uint8_t(i % 251 < 13 ? 0x0F : 0xFF);
    struct Case {
        const char* what;
        std::function<Error(Page&)> edit;
        std::int32_t width, height;   // the picture after the edit
        std::size_t strips;
    } cases[] = {
        {"an inch cut off every side",
         [](Page& p) { return p.crop(Rect::make(kInch, 13 * kInch / 2, kInch, 9 * kInch), 0); }, 1950, 2700, 2},
        {"a quarter turn", [](Page& p) { return p.rotate(90); }, 3300, 2550, 1},
        {"a half turn", [](Page& p) { return p.rotate(180); }, 2550, 3300, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t most = 0;
        auto p = std::make_unique<Page>(NLStr("letter", 850), Ration(17, 2), Ration(11, 1), kUnitInch, 0);
        {
            EncDesc* data = test::encoding(Compression::None, kColourBilevel, 1, 1, 0, 1, 1, 0, 4);
            auto* image = new Image(2550, 3300, 2550, 3300, kDpi, kDpi, kDpi, kDpi, NLStr("scan", 850),
                                    new WatchedCoded(*data, bytes, &most), data,
                                    test::encoding(Compression::None, kColourBilevel, 1, 1));
            ASSERT_EQ(image->queryError(), 0u);
            place(*p, image, 0, 0);
        }
        const std::size_t before = heapInUse();
        most = before;
        ASSERT_EQ(c.edit(*p), 0u);
        PData* object = nullptr;
        ASSERT_EQ(p->queryPresObj(0, object), 0u);
        std::int32_t w = 0, h = 0;
        object->querySize(w, h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        const std::size_t made = storedBytes(*object);
        EXPECT_EQ(made, std::size_t((c.width + 31) / 32 * 4) * std::size_t(c.height));
        EXPECT_LE(most - before, made + c.strips * kStrip + kFilters) << "held " << most - before << " for " << made;
    }
}

} // namespace
} // namespace pageedit
