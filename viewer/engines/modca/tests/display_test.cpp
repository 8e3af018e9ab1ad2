// Pages of the ORVBR engine shown: scale bounds, the fit codes, the snapped
// display percentage, and the pixels drawn turned and inverted.

#include "platform/gdisurface.h"
#include "platform/slot.h"
#include "imaging/api/vexaapi.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "viewer/app/locateform.h"
#include "viewer/automation/formlookup.h"
#include "viewer/automation/oleauto.h"
#include "viewer/automation/tests/scripted_server.h"
#include "viewer/engines/manager/devicecontext.h"
#include "viewer/engines/manager/imageeng.h"
#include "viewer/engines/modca/engine.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Stacks rows of expected pixels, so a picture can be written as bands of equal rows: five
// half-black rows plus five white ones make a 20 x 10 picture. The left side is taken by value, so
// neither operand changes.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A bilevel TIFF of the size and resolution, black in its top-left quarter.
std::string tiffPage(int width, int height, int dpi)
{
    // The name holds the size but not the resolution, so a given size must go with one dpi
    // throughout: a later call with another dpi would get the file already there.
    const fs::path path = qantest::dataHome() /
                          ("page-" + std::to_string(width) + "x" + std::to_string(height) + ".tif");
    // Pillow's mode '1' counts 1 as white, so the page starts white and 0 is pasted over half the
    // width and half the height. A 40 x 20 page gets a black box of 20 x 10. An existing file is
    // reused, which spares starting Python again.
    if (!fs::exists(path))
        qantest::commandOutput("/usr/bin/python3 -c \"from PIL import Image; i = Image.new('1', (" +
                               std::to_string(width) + ", " + std::to_string(height) + "), 1); i.paste(0, (0, 0, " +
                               std::to_string(width / 2) + ", " + std::to_string(height / 2) + ")); i.save('" +
                               path.string() + "', compression='group4', dpi=(" + std::to_string(dpi) + ", " +
                               std::to_string(dpi) + "))\"");
    return path.string();
}

// Drives the engine through its exported C functions, looked up by name in a library loaded for
// each test. The handles made on the way (instance, document, files, pages) are kept in the
// fixture, so a test opens pages freely and leaves closing them to TearDown.
class ModcaPages : public ::testing::Test {
protected:
    // The engine library this fixture loads.
    virtual std::string engineFile() { return QAN_ORVBR_ENGINE; }

    // The order matters: the functions come from the library, the document is made from the
    // instance. A failed ASSERT here ends SetUp, and googletest then skips the test's body.
    void SetUp() override
    {
        // RTLD_NOW resolves the library's functions at once, so an unresolved one fails here with
        // its text from dlerror and not in the middle of a test. RTLD_LOCAL keeps the engine's
        // symbols out of the lookups of other libraries; fn reaches them through the handle.
        library_ = dlopen(engineFile().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(library_) << dlerror();
        instance_ = fn<std::uint32_t (*)(std::uint32_t)>("ImageEngInit")(qzimg::kEngineVersion);
        ASSERT_NE(instance_, 0u);
        doc_ = fn<std::uint32_t (*)(std::uint32_t)>("ImageEngInitDocument")(instance_);
    }
    // Closes in the reverse order of dependence: pages before their document, then the files, then
    // the instance. The library goes last, because the code of all these calls lies in it.
    void TearDown() override
    {
        for (std::uint32_t page : pages_)
            fn<std::int32_t (*)(std::uint32_t)>("ImageEngDeInitPage")(page);
        fn<std::int32_t (*)(std::uint32_t)>("ImageEngDeInitDocument")(doc_);
        for (std::uint32_t file : files_)
            fn<std::int32_t (*)(std::uint32_t)>("ImageEngDeInitFile")(file);
        fn<std::int32_t (*)(std::uint32_t)>("ImageEngDeInit")(instance_);
        if (library_)
            dlclose(library_);
    }

    template <class F>
    F fn(const char* name) const
    {
        // dlsym knows nothing of types, so the signature given as F must be exactly that of the
        // export; neither the compiler nor the loader can notice a difference.
        return reinterpret_cast<F>(dlsym(library_, name));
    }

    // The first page of a file added to the document.
    std::uint32_t pageOf(const std::string& path)
    {
        const std::uint32_t file =
            fn<std::uint32_t (*)(std::uint32_t, const char*, const char*)>("ImageEngInitFile")(instance_, path.c_str(),
                                                                                              nullptr);
        // Noted at once, so that TearDown closes the file even when a later step of the opening
        // fails.
        files_.push_back(file);
        // Pages are numbered from 1 across the whole document, so the new file's first page is the
        // count before adding it plus one: page 1 in an empty document, page 3 after a file of two
        // pages.
        const std::uint32_t before = fn<std::uint32_t (*)(std::uint32_t)>("ImageEngGetNumberOfPages")(doc_);
        EXPECT_EQ(fn<std::int32_t (*)(std::uint32_t, std::uint32_t)>("ImageEngAddFileToDocument")(doc_, file), 1);
        const std::uint32_t page =
            fn<std::uint32_t (*)(std::uint32_t, std::uint16_t)>("ImageEngInitPage")(doc_, before + 1);
        EXPECT_NE(page, 0u) << path;
        pages_.push_back(page);
        return page;
    }

    // The record goes both ways: the engine writes the scale and the rectangles it settled on back
    // into r, so a caller needing the request again must keep a copy.
    std::int32_t show(std::uint32_t page, QzShowRecord& r)
    {
        return fn<std::int32_t (*)(std::uint32_t, QzShowRecord*)>("ImageEngShowPage")(page, &r);
    }
    std::vector<std::string> drawn(std::uint32_t page, std::int32_t width, std::int32_t height, std::uint16_t rotation,
                                   std::int32_t invert);
    // A page of the size (100 dpi, black in its top-left quarter) printed
    // on a white sheet of 80 x 40.
    std::vector<std::string> printed(QzRect destination, std::uint16_t rotation = 0, int width = 40, int height = 20);
    std::uint32_t error() const { return fn<std::uint32_t (*)(std::uint16_t*)>("ImageEngGetError")(nullptr); }

    void* library_ = nullptr;
    // Handles, not pointers; SetUp requires a nonzero instance, since 0 stands for failure.
    std::uint32_t instance_ = 0, doc_ = 0;
    std::vector<std::uint32_t> files_, pages_;
};

// A request that only computes: noPaint is set and no device context is given. drawn and printed
// clear noPaint and add a context. The scale is in thousandths, so the default of 1000 is one page
// pixel to one display pixel.
QzShowRecord record(std::int32_t fit, std::int32_t width, std::int32_t height, std::int32_t scale = 1000)
{
    QzShowRecord r{};
    r.destination = {0, 0, width, height};
    r.fit = fit;
    r.scale = scale;
    r.noPaint = 1;
    return r;
}

TEST(ModcaDisplayPercentage, SnapsToStepsOf25UnlessEnhanced)
{
    // The step up comes early, not at the midpoint: 1020 still gives 100, but 1030 already gives
    // 125, and 779 and 780 part 75 from 100. Enhancing leaves out the steps (1234 gives 123) but
    // not the upper bound, as 9000 gives 200 either way. 0xFFFFFFFF is the bit pattern of -1, the
    // scale a whole-page fit reports.
    const struct {
        std::uint32_t k;
        bool enhance;
        std::int32_t percent;
    } cases[] = {{779, false, 75}, {780, false, 100}, {1000, false, 100}, {1020, false, 100}, {1030, false, 125},
                 {1234, true, 123}, {0xFFFFFFFFu, false, 25}, {10, false, 25}, {9000, false, 200}, {9000, true, 200}};
    for (const auto& c : cases)
        EXPECT_EQ(orvbr::snappedPercentage(c.k, c.enhance), c.percent) << c.k << " " << c.enhance;
}

TEST_F(ModcaPages, ScaleBoundsAndFitsFollowThePageSize)
{
    // The upper bound asserted below follows from the largest rendered side of 16000 pixels: 16000
    // * 1000 / 3300 is 4848 for the page's longer side.
    const std::uint32_t letter = pageOf(tiffPage(2550, 3300, 300));
    const auto size = fn<QzSizeRecord (*)(std::uint32_t)>("ImageEngGetPageSize")(letter);
    EXPECT_EQ(size.x, 2550);
    EXPECT_EQ(size.y, 3300);
    EXPECT_EQ(fn<std::int32_t (*)(std::uint32_t)>("ImageEngGetPageMinScale")(letter), 12);
    EXPECT_EQ(fn<std::int32_t (*)(std::uint32_t)>("ImageEngGetPageMaxScale")(letter), 4848);

    const std::uint32_t tall = pageOf(tiffPage(1000, 2000, 100));
    // Worked for the 1000 x 2000 page: fitting it into 500 x 500 takes the smaller ratio, 500 /
    // 2000, hence 250 and a destination narrowed to 250. Fitting the width gives 500, at which 500
    // rows of display show 1000 rows of page. A scale of 500 in 800 x 800 needs a width of just
    // 500 and shows 800 / 0.5 = 1600 rows. The two refused requests keep their scale and
    // destination.
    const struct {
        const char* what;
        QzShowRecord in;
        std::int32_t answer;
        std::int32_t scale;
        QzRect destination, source;
        std::uint32_t error;
    } cases[] = {
        {"fit page", record(106, 500, 500), 1, 250, {0, 0, 250, 500}, {0, 0, 1000, 2000}, 0},
        {"whole page", record(101, 500, 500), 1, -1, {0, 0, 500, 500}, {0, 0, 1000, 2000}, 0},
        {"fit width", record(102, 500, 500), 1, 500, {0, 0, 500, 500}, {0, 0, 1000, 1000}, 0},
        {"fit height", record(104, 500, 500), 1, 250, {0, 0, 250, 500}, {0, 0, 1000, 2000}, 0},
        {"given scale beyond the page", record(100, 800, 800, 500), 1, 500, {0, 0, 500, 800}, {0, 0, 1000, 1600}, 0},
        {"given scale 0", record(100, 500, 500, 0), 0, 0, {0, 0, 500, 500}, {}, 5},
        {"unknown fit", record(108, 500, 500), 0, 1000, {0, 0, 500, 500}, {}, 2},
    };
    for (const auto& c : cases) {
        // A copy, because the cases are const and the engine writes its results into the record.
        QzShowRecord r = c.in;
        EXPECT_EQ(show(tall, r), c.answer) << c.what;
        // The error code is compared for refused requests alone; what it holds after a success is
        // not part of this check.
        if (c.error) {
            EXPECT_EQ(error(), c.error) << c.what;
        }
        EXPECT_EQ(r.scale, c.scale) << c.what;
        // Compared as vectors so that a mismatch is printed as four readable numbers.
        EXPECT_EQ(std::vector<std::int32_t>({r.destination.left, r.destination.top, r.destination.right,
                                             r.destination.bottom}),
                  std::vector<std::int32_t>({c.destination.left, c.destination.top, c.destination.right,
                                             c.destination.bottom}))
            << c.what;
        // The source rectangle is checked only where the engine accepted the request.
        if (c.answer) {
            EXPECT_EQ(std::vector<std::int32_t>({r.source.left, r.source.top, r.source.right, r.source.bottom}),
                      std::vector<std::int32_t>({c.source.left, c.source.top, c.source.right, c.source.bottom}))
                << c.what;
        }
    }
}

// Draws the page whole into a window of the destination's size and reads
// its pixels as 0 (black) and 1 (white).
std::vector<std::string> ModcaPages::drawn(std::uint32_t page, std::int32_t width, std::int32_t height,
                                           std::uint16_t rotation, std::int32_t invert)
{
    // The window has exactly the size of the destination, so each pixel read back below belongs to
    // the drawn page.
    plat::gdi::Window window(width, height, plat::gdi::DeviceKind::trueColour);
    qzimg::DeviceContext dc;
    dc.width = width;
    dc.height = height;
    dc.surface = &window.dc();
    // The engine finds a device context by its id, so the local one is registered for the length
    // of the show. The slot is released before dc and window go out of scope, so that no id is
    // left naming a dead object.
    auto slot = plat::Slot<qzimg::DeviceContext>::adopt(&dc);
    // Fit 101 stretches the whole page over the destination without keeping its proportions, so a
    // caller turning the page must swap width and height itself.
    QzShowRecord r = record(101, width, height);
    r.noPaint = 0;
    r.dc = slot.id();
    r.window = 1;
    r.rotation = rotation;
    r.invert = invert;
    EXPECT_EQ(show(page, r), 1);
    slot.release();
    std::vector<std::string> rows(height, std::string(width, '?'));
    // A pixel that is neither pure black nor pure white stays '?', so smoothing or a wrong colour
    // shows up as a mismatch and is not rounded to the nearer of the two.
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            rows[y][x] = window.dc().pixel(x, y) == 0 ? '0' : window.dc().pixel(x, y) == 0xFFFFFF ? '1' : '?';
    return rows;
}

// Uses the asymmetry of the test page: with just one black quarter, every quarter turn and every
// mirroring gives a different picture.
TEST_F(ModcaPages, PagesAreDrawnTurnedClockwiseAndInverted)
{
    const std::uint32_t page = pageOf(tiffPage(40, 20, 100));
    const auto upright = drawn(page, 40, 20, 0, 0);
    EXPECT_EQ(upright[0], std::string(20, '0') + std::string(20, '1'));
    EXPECT_EQ(upright[19], std::string(40, '1'));

    // Turned a quarter, the 40 x 20 page needs a window of 20 x 40. Clockwise, pixel (x, y) comes
    // from column y and row 19 - x of the upright page: (19, 0) shows the upright top-left corner,
    // which is black, and (0, 0) the bottom-left one, which is white.
    const auto turned = drawn(page, 20, 40, 90, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(turned[y][x], upright[19 - x][y]) << x << "," << y;

    // Inverted twice in a row is inverted once; back to upright after.
    for (int i = 0; i < 2; ++i) {
        // The flag describes the wanted state and is no toggle. An engine that inverted its kept
        // pixels on each show would come back upright on the second pass.
        const auto negative = drawn(page, 40, 20, 0, 1);
        EXPECT_EQ(negative[0], std::string(20, '1') + std::string(20, '0')) << i;
    }
    // The same page is shown throughout, so this also proves that neither the turning nor the
    // inverting left a trace in it.
    EXPECT_EQ(drawn(page, 40, 20, 0, 0), upright);
}

} // namespace

namespace {

// A bitmap's pixels as 0 (black), 1 (white) or ? (other).
std::vector<std::string> pixelsOf(plat::gdi::Bitmap* bitmap)
{
    // The caller keeps the bitmap. It is selected into a context of its own for reading and taken
    // out again before returning, so the caller can delete it or select it elsewhere.
    std::int32_t w = 0, h = 0;
    plat::gdi::bitmapSize(bitmap, w, h);
    std::unique_ptr<plat::gdi::Dc> dc(plat::gdi::Dc::createMemory(plat::gdi::DeviceKind::trueColour));
    dc->select(bitmap);
    std::vector<std::string> rows(h, std::string(w, '?'));
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            rows[y][x] = dc->pixel(x, y) == 0 ? '0' : dc->pixel(x, y) == 0xFFFFFF ? '1' : '?';
    dc->select(nullptr);
    return rows;
}

// A one-page MO:DCA file as the toolkit writes it: a page a third of an inch
// square, all black.
void writeBlackForm(const fs::path& path)
{
    // The toolkit's return record starts with its own size; the same record serves all the calls
    // below.
    rcStruct rc{sizeof(rcStruct), 0};
    // A bilevel row of 100 pixels takes 13 bytes, 12.5 rounded up, and there are 100 rows. The
    // zero bits come out as black.
    std::vector<std::uint8_t> ink(13 * 100, 0x00);
    // 100 pixels at 300 an inch are a third of an inch, the size of the page, so the image covers
    // the page exactly.
    const SimRationalPair pixels{{100, 1}, {100, 1}}, third{{1, 3}, {1, 3}}, at300{{300, 1}, {300, 1}};
    SimHandle image = 0, page = 0, doc = 0, manager = 0, written = 0;
    // The ASSERTs need a function returning void and leave just this function; a test calling it
    // runs on and notices a failed step by the overlay not showing.
    ASSERT_EQ(SimTbsCreateImg(nullptr, 1, 2, &pixels, 0, &at300, nullptr, ink.data(), std::uint32_t(ink.size()), 1,
                              nullptr, 0x2, 0, &image, 0, &rc),
              0);
    // Built from the inside out: the image goes onto the page, the page into the document, and
    // only then is the document turned into a stream of bytes.
    ASSERT_EQ(SimTbsCreatePage(nullptr, 0, &third, 0, nullptr, 0, &page, &rc), 0);
    std::uint32_t index = 0;
    ASSERT_EQ(SimTbsInsertPagePresObj(page, image, 0, nullptr, nullptr, nullptr, 0, 0, &index, &rc), 0);
    ASSERT_EQ(SimTbsCreateDoc(nullptr, nullptr, 0, &doc, &rc), 0);
    ASSERT_EQ(SimTbsInsertDocPage(doc, page, &index, &rc), 0);
    ASSERT_EQ(SimTbsCreateDSMgr(&manager, &rc), 0);
    ASSERT_EQ(SimTbsCreateDSSrcFromDoc(doc, manager, "MO:DCA_P_IS2", nullptr, 0, &written, &rc), 0);
    std::ofstream out(path, std::ios::binary);
    std::vector<char> chunk(4096);
    std::uint32_t n = 0;
    // Reads until a call fails or delivers nothing; the last piece may be shorter than the chunk,
    // so n bytes are written and not 4096.
    while (SimTbsReadByteSrc(written, chunk.data(), 4096, &n, 0, &rc) == 0 && n > 0)
        out.write(chunk.data(), n);
    SimTbsDestroySrc(written, &rc);
    SimTbsDestroyDoc(doc, &rc);
    SimTbsDestroyDSMgr(manager, &rc);
}

// A document whose page includes "OVL00002" 30 and 40 of its 240ths of an
// inch in; its file holds only "OVL00001".
fs::path documentNamingAnOverlayOutside()
{
    // Changes one byte of a sample file in place. Lengths and offsets stay as they were, so the
    // file remains well formed and differs only in the overlay it asks for.
    std::string bytes = qantest::fileContent(std::string(QAN_MODCA_SEEDS) + "/overlay-include.afp");
    const std::size_t include = bytes.find("\xD3\xAF\xD8");
    // An EXPECT, because a function returning a value cannot use ASSERT; the check of the position
    // below then keeps npos from being used as an index.
    EXPECT_NE(include, std::string::npos);
    // From the start of the field's identifier: 3 bytes of identifier, 3 more of its introducer,
    // then 7 characters of the name, which lands on the eighth. 0xF2 is the digit 2 in EBCDIC, so
    // OVL00001 becomes OVL00002.
    if (include != std::string::npos)
        bytes[include + 3 + 3 + 7] = '\xF2';
    const fs::path document = qantest::dataHome() / "names-an-overlay.afp";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is handed out.
    std::ofstream(document, std::ios::binary) << bytes;
    return document;
}

// Black pixels of the page drawn at 24 pixels an inch, and of them those near
// the corner where the 8 pixels square overlay goes; {-1, -1} when it could
// not be drawn.
std::pair<long, long> overlayPixels(std::uint32_t (*toBitmap)(std::uint32_t, QzRect*, QzSizeRecord), std::uint32_t page)
{
    // The page is 1700 x 2200 units of a 240th of an inch, so 170 x 220 pixels make one pixel of
    // ten units. release takes the bitmap out of the slot, which makes this function the one to
    // delete it.
    plat::gdi::Bitmap* bitmap = plat::Slot<plat::gdi::Bitmap>::fromId(toBitmap(page, nullptr, {170, 220})).release();
    if (!bitmap)
        return {-1, -1};
    const std::vector<std::string> rows = pixelsOf(bitmap);
    plat::gdi::deleteObject(bitmap);
    // The overlay's corner at 30 and 40 units is pixel (3, 4), and its 8 pixels end before column
    // 11 and row 12. The 16 x 16 corner thus holds all of it, and ink counted outside that corner
    // is not the overlay's.
    long black = 0, inside = 0;
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            black += rows[y][x] == '0';
            inside += rows[y][x] == '0' && x < 16 && y < 16;
        }
    return {black, inside};
}

// A page whose overlay is not in its file: the toolkit asks the engine while
// it draws, the engine asks the viewer's lookup, and the overlay from the
// forms folder shows where the page includes it.
TEST_F(ModcaPages, AnOverlayOutsideTheFileIsDrawnFromTheFormsFolder)
{
    // Registered before the page is drawn, since it is during the drawing that the engine asks for
    // the overlay.
    auto reg = fn<std::int32_t (*)(std::uint32_t, QzFormCallback)>("ImageEngRegFormCallback");
    ASSERT_EQ(reg(instance_, viewer::LocateForm), 1);
    const fs::path document = documentNamingAnOverlayOutside();
    const fs::path forms = qantest::dataHome() / "forms";
    fs::create_directories(forms);

    auto toBitmap = fn<std::uint32_t (*)(std::uint32_t, QzRect*, QzSizeRecord)>("ImageEngRectOfPageToBitmap");
    // The second pass takes the form away again and adds the document anew. It shows that the
    // black came from the folder, and that a page whose overlay cannot be found is still drawn,
    // just without it.
    for (const bool inFolder : {true, false}) {
        if (inFolder)
            writeBlackForm(forms / "OVL00002.afp");
        else
            fs::remove(forms / "OVL00002.afp");
        const auto [black, inside] = overlayPixels(toBitmap, pageOf(document.string()));
        // Tells a page that could not be drawn (-1) from one drawn without the overlay (0).
        ASSERT_GE(black, 0) << inFolder << " " << error();
        // A third of an inch at 24 pixels an inch is 8 pixels, and 8 x 8 is 64.
        EXPECT_EQ(black, inFolder ? 64 : 0) << inFolder;
        EXPECT_EQ(inside, black) << inFolder;
    }
    fs::remove_all(forms);
}

// The same overlay where the forms application says it is: the engine asks
// the viewer's lookup, which asks the forms application's lookup method over
// automation, and the overlay shows on the page.
TEST_F(ModcaPages, AnOverlayTheFormsApplicationNamesIsDrawnOnThePage)
{
    auto reg = fn<std::int32_t (*)(std::uint32_t, QzFormCallback)>("ImageEngRegFormCallback");
    ASSERT_EQ(reg(instance_, viewer::LocateForm), 1);
    const fs::path document = documentNamingAnOverlayOutside();
    // Not the forms folder of the test above, and the file's name is not the overlay's, so it can
    // be found only through the application's answer.
    const fs::path elsewhere = qantest::dataHome() / "forms-of-the-application";
    fs::create_directories(elsewhere);
    writeBlackForm(elsewhere / "logo.afp");

    // Made with new and ended with Release, as a COM object counts its own references and must not
    // be deleted directly.
    auto* forms = new automationtest::ScriptedServer;
    std::vector<std::string> asked;
    // The handler runs while the page is drawn and notes the names it is asked for. The string put
    // into the result belongs to the caller from then on, as automation has it for returned
    // values.
    forms->on("Lookup", [&](std::vector<VARIANT*>& args, VARIANT* result) {
        asked.push_back(plat::bstrToUtf8(args.at(0)->bstrVal));
        result->vt = plat::VT_BSTR;
        result->bstrVal = plat::bstrFromUtf8(asked.back() == "OVL00002" ? (elsewhere / "logo.afp").c_str() : "");
        return plat::S_OK;
    });
    viewer::automation::FormLookup lookup;
    lookup.setFormsApplication(forms, forms->idOf("Lookup"));
    // This setting outlives the test while the function refers to the local lookup, so it has to
    // be taken back before the test ends.
    viewer::setApplicationFormLookup([&](const std::string& name) { return lookup.GetForm(name); });

    auto toBitmap = fn<std::uint32_t (*)(std::uint32_t, QzRect*, QzSizeRecord)>("ImageEngRectOfPageToBitmap");
    const auto [black, inside] = overlayPixels(toBitmap, pageOf(document.string()));
    // Undone before the first ASSERT below, which would leave the test early and let the setting
    // point at a lookup that is gone.
    viewer::setApplicationFormLookup({});
    lookup.clear();
    forms->Release();
    ASSERT_GE(black, 0) << error();
    EXPECT_EQ(black, 64);
    EXPECT_EQ(inside, black);
    // Searches the names instead of comparing the whole list, so it does not matter whether the
    // engine asks more than once or for other names too.
    EXPECT_NE(std::find(asked.begin(), asked.end(), "OVL00002"), asked.end());
    fs::remove_all(elsewhere);
}

// The same overlay named by forms programs that run as processes of their
// own: a forms application that registered itself (the viewer takes its
// object from the running-object table), and the embedding window's program,
// which answers through the shared request block.
TEST_F(ModcaPages, AnOverlayAFormsProgramOfItsOwnNamesIsDrawnOnThePage)
{
    auto reg = fn<std::int32_t (*)(std::uint32_t, QzFormCallback)>("ImageEngRegFormCallback");
    ASSERT_EQ(reg(instance_, viewer::LocateForm), 1);
    const fs::path document = documentNamingAnOverlayOutside();
    const fs::path elsewhere = qantest::dataHome() / "forms-of-a-program";
    fs::create_directories(elsewhere);
    const std::string logo = (elsewhere / "logo.afp").string();
    writeBlackForm(logo);
    auto toBitmap = fn<std::uint32_t (*)(std::uint32_t, QzRect*, QzSizeRecord)>("ImageEngRectOfPageToBitmap");

    // Both passes draw the same document and expect the same picture; they differ in how the
    // lookup reaches the other process. A new lookup for each pass keeps the first way from
    // answering in the second.
    for (const bool registered : {true, false}) {
        SCOPED_TRACE(registered ? "forms application" : "embedding window");
        viewer::automation::FormLookup lookup;
        viewer::setApplicationFormLookup([&](const std::string& name) { return lookup.GetForm(name); });
        std::unique_ptr<qantest::Child> program;
        std::string asked;
        plat::IDispatch* viewerObject = nullptr;
        // The child writes the id of its lookup method into the ready file, which doubles as the
        // sign that it can be called.
        if (registered) {
            const fs::path ready = elsewhere / "ready";
            program = std::make_unique<qantest::Child>(
                std::vector<std::string>{QAN_FORMS_PEER, "Corvane.TestForms", "OVL00002", logo, ready.string()},
                qantest::environmentWith({}));
            // Waits up to 300 * 100 ms, that is 30 seconds. The size is tested as well, since the
            // file exists a moment before its text is in it.
            for (int i = 0; i < 300 && !(fs::exists(ready) && fs::file_size(ready) > 0); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_TRUE(fs::exists(ready) && fs::file_size(ready) > 0) << program->output();
            const auto method = static_cast<plat::SHORT>(std::stoi(qantest::fileContent(ready.string())));
            // HookForms hands the object it finds to this host, whose function passes it to the
            // lookup; the viewer's own window is not needed for that.
            viewer::automation::ViewerAutomationHost host;
            host.setFormsApplication = [&](plat::IDispatch* forms, std::int16_t id) {
                lookup.setFormsApplication(forms, id);
            };
            viewer::automation::setViewerAutomationHost(std::move(host));
            viewerObject = viewer::automation::createViewerAutomation();
            auto* automation = static_cast<viewer::automation::IViewerAutomation*>(viewerObject);
            plat::BSTR name = plat::bstrFromUtf8("Corvane.TestForms");
            // The string stays the caller's after the call and is freed below, as with every BSTR
            // passed in.
            EXPECT_EQ(automation->HookForms(name, method), plat::S_OK);
            plat::SysFreeString(name);
        } else {
            // Called with the number of the request. The child is started, answers and ends within
            // this call, so the answer is in place when the function returns; 1 reports that, 0
            // that the child failed or had to be killed after 30 seconds.
            lookup.setParent([&](long number) -> long {
                qantest::Child answering({QAN_HANDOVER_PEER, "answer-form", std::to_string(number), logo},
                                         qantest::environmentWith({}));
                const int ended = answering.endWithin(30, SIGKILL);
                asked = answering.output();
                return ended == 0 ? 1 : 0;
            });
        }
        const auto [black, inside] = overlayPixels(toBitmap, pageOf(document.string()));
        // The host's function refers to the local lookup, so the hook and the host are both undone
        // here, before the lookup is cleared and goes out of scope.
        if (viewerObject) {
            plat::BSTR none = plat::bstrFromUtf8("");
            static_cast<viewer::automation::IViewerAutomation*>(viewerObject)->HookForms(none, 0);
            plat::SysFreeString(none);
            viewerObject->Release();
            viewer::automation::setViewerAutomationHost({});
        }
        viewer::setApplicationFormLookup({});
        lookup.clear();
        // The output is taken before the child is ended. It must leave with code 0 on SIGTERM,
        // which shows that it shut down in its own way.
        if (program) {
            asked = program->output();
            EXPECT_EQ(program->end(SIGTERM), 0) << asked;
        }
        ASSERT_GE(black, 0) << error();
        EXPECT_EQ(black, 64);
        EXPECT_EQ(inside, black);
        // The picture alone does not show who named the file; the child's output proves that the
        // question reached it.
        EXPECT_NE(asked.find("OVL00002"), std::string::npos) << "the program was not asked: " << asked;
    }
    fs::remove_all(elsewhere);
}

// The page of overlay-include.afp includes its own overlay as a highlight,
// whose area inverts what lies under it: the page's white, which comes out
// black from 30 and 40 of the page's 240ths of an inch in to its right and
// bottom edges. A letter's width at 300 dots an inch is drawn from rows read
// several bands at a time, into the same band buffer: every draw, every band,
// shows the same picture, and so does the page shown on the screen.
TEST_F(ModcaPages, AHighlightInvertsThePagesWhiteOnEveryDrawAndInEveryBand)
{
    const std::uint32_t page = pageOf(std::string(QAN_MODCA_SEEDS) + "/overlay-include.afp");
    auto toBitmap = fn<std::uint32_t (*)(std::uint32_t, QzRect*, QzSizeRecord)>("ImageEngRectOfPageToBitmap");
    // A 24-bit row of 2550 pixels is 7650 bytes, padded to 7652 as rows are multiples of four. In
    // the engine even one bit a pixel makes rows of about 320 bytes, so a band of 2^18 bytes holds
    // some 800 of the 3300 rows and the page takes several bands.
    constexpr std::int32_t kWidth = 2550, kHeight = 3300, kStride = (kWidth * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> first;
    // The first pass examines the picture and keeps it; the second just compares with it and
    // leaves the loop.
    for (int draw = 0; draw < 2; ++draw) {
        plat::gdi::Bitmap* bitmap =
            plat::Slot<plat::gdi::Bitmap>::fromId(toBitmap(page, nullptr, {kWidth, kHeight})).release();
        ASSERT_TRUE(bitmap) << error();
        plat::gdi::BITMAPINFO info{};
        // The negative height asks for the rows from the top down, so that row y starts at y *
        // kStride.
        info.bmiHeader = {sizeof(plat::gdi::BITMAPINFOHEADER), kWidth, -kHeight, 1, 24, 0, 0, 0, 0, 0, 0};
        std::vector<std::uint8_t> rows(std::size_t{kStride} * kHeight);
        std::unique_ptr<plat::gdi::Dc> dc(plat::gdi::Dc::createMemory(plat::gdi::DeviceKind::trueColour));
        ASSERT_EQ(plat::gdi::getDIBits(*dc, bitmap, 0, kHeight, rows.data(), &info, plat::gdi::DIB_RGB_COLORS), kHeight);
        plat::gdi::deleteObject(bitmap);
        // A plain truth check: EXPECT_EQ on these vectors would work through some 25 million bytes
        // to print a difference.
        if (draw == 1) {
            EXPECT_TRUE(rows == first) << "the second draw differs from the first";
            break;
        }
        // Each row white, or white up to one column and black from it on.
        auto blackFrom = [&](std::int32_t y) {
            const std::uint8_t* row = rows.data() + std::size_t(y) * kStride;
            std::int32_t x = 0;
            while (x < kWidth && row[3 * x] == 255 && row[3 * x + 1] == 255 && row[3 * x + 2] == 255)
                ++x;
            const std::int32_t edge = x;
            while (x < kWidth && row[3 * x] == 0 && row[3 * x + 1] == 0 && row[3 * x + 2] == 0)
                ++x;
            return x == kWidth ? edge : -1;
        };
        std::int32_t top = 0;
        // Skips the rows that are wholly white; the first one that is not is the top of the
        // highlight.
        while (top < kHeight && blackFrom(top) == kWidth)
            ++top;
        const std::int32_t left = blackFrom(top);
        // 40 * 3300 / 2200 is row 60, and the column below is 30 * 2550 / 1700, that is 45. Two
        // pixels either way allow for rounding in the rendering and the stretching.
        EXPECT_NEAR(top, 40 * kHeight / 2200, 2);
        EXPECT_NEAR(left, 30 * kWidth / 1700, 2);
        // Collected first, so that a band gone wrong gives one message with the count and the
        // first row, not a message for each of its rows.
        std::vector<std::int32_t> otherRows;
        for (std::int32_t y = top; y < kHeight; ++y)
            if (blackFrom(y) != left)
                otherRows.push_back(y);
        // front() on an empty list is not reached: googletest evaluates what is streamed into an
        // EXPECT only when it fails.
        EXPECT_TRUE(otherRows.empty()) << otherRows.size() << " rows below " << top << " are not black from column "
                                       << left << ", the first " << otherRows.front();
        first = std::move(rows);
    }

    // Shown on the screen the same: black under the highlight, every show.
    const auto shown = drawn(page, 170, 220, 0, 0);
    // At 24 pixels an inch the highlight starts at column 3 and row 4, so columns 20 to 149 of
    // these two rows lie well inside it, whatever the rounding at its edges.
    EXPECT_EQ(shown[110].substr(20, 130), std::string(130, '0'));
    EXPECT_EQ(shown[200].substr(20, 130), std::string(130, '0'));
    EXPECT_EQ(drawn(page, 170, 220, 0, 0), shown);
}

TEST_F(ModcaPages, BitmapsShowTheRectangleAsked)
{
    const std::uint32_t page = pageOf(tiffPage(40, 20, 100));
    auto toBitmap = fn<std::uint32_t (*)(std::uint32_t, QzRect*, QzSizeRecord)>("ImageEngRectOfPageToBitmap");
    // The rectangles leave out their right and bottom edges. The last one takes 4 x 4 pixels
    // around the black quarter's corner at (20, 10); doubled to 8 x 8, the corner falls in the
    // middle, leaving four black columns in the first four rows.
    const struct {
        const char* what;
        bool whole;
        QzRect rect;
        QzSizeRecord size;
        std::vector<std::string> rows;
    } cases[] = {
        {"whole page, halved", true, {}, {20, 10},
         std::vector<std::string>(5, std::string(10, '0') + std::string(10, '1')) +
             std::vector<std::string>(5, std::string(20, '1'))},
        {"black quarter", false, {0, 0, 20, 10}, {4, 2}, std::vector<std::string>(2, "0000")},
        {"white quarter", false, {20, 0, 40, 10}, {4, 2}, std::vector<std::string>(2, "1111")},
        {"across the edge, doubled", false, {18, 8, 22, 12}, {8, 8},
         std::vector<std::string>(4, "00001111") + std::vector<std::string>(4, "11111111")},
    };
    // Copied for each pass, because the export takes a pointer to a rectangle that is not const.
    for (auto c : cases) {
        const std::uint32_t id = toBitmap(page, c.whole ? nullptr : &c.rect, c.size);
        plat::gdi::Bitmap* bitmap = plat::Slot<plat::gdi::Bitmap>::fromId(id).release();
        ASSERT_TRUE(bitmap) << c.what << " " << error();
        EXPECT_EQ(pixelsOf(bitmap), c.rows) << c.what;
        plat::gdi::deleteObject(bitmap);
    }
    // The whole page as a 24-bit BMP file, as Pillow reads it.
    {
        const std::uint32_t id = toBitmap(page, nullptr, {40, 20});
        plat::gdi::Bitmap* bitmap = plat::Slot<plat::gdi::Bitmap>::fromId(id).release();
        ASSERT_TRUE(bitmap);
        plat::gdi::BITMAPINFO info{};
        // A positive height asks for the rows from the bottom up, the order in which a BMP file
        // keeps them. 40 pixels are 120 bytes, already a multiple of four, so the rows need no
        // padding.
        info.bmiHeader = {sizeof(plat::gdi::BITMAPINFOHEADER), 40, 20, 1, 24, 0, 0, 0, 0, 0, 0};
        std::vector<std::uint8_t> rows(120 * 20);
        std::unique_ptr<plat::gdi::Dc> dc(plat::gdi::Dc::createMemory(plat::gdi::DeviceKind::trueColour));
        EXPECT_EQ(plat::gdi::getDIBits(*dc, bitmap, 0, 20, rows.data(), &info, plat::gdi::DIB_RGB_COLORS), 20);
        plat::gdi::deleteObject(bitmap);
        std::vector<std::uint8_t> file = {'B', 'M'};
        // Appends the lowest byte first, as the BMP format has it.
        auto put32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                file.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        // 14 bytes of file header and 40 of bitmap header put the pixels at offset 54; with 20
        // rows of 120 bytes the file is 2454 bytes long.
        put32(static_cast<std::uint32_t>(54 + rows.size()));
        put32(0);
        put32(54);
        // The header is written as it lies in memory, which fits the file on a little-endian
        // machine, where the structure is 40 bytes in the file's own order.
        const auto* header = reinterpret_cast<const std::uint8_t*>(&info.bmiHeader);
        file.insert(file.end(), header, header + 40);
        file.insert(file.end(), rows.begin(), rows.end());
        const fs::path bmp = qantest::dataHome() / "page.bmp";
        std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                   static_cast<std::streamsize>(file.size()));
        // A black first pixel and a white last one also settle the row order: upside down, the
        // top-left pixel would be white.
        EXPECT_EQ(qantest::commandOutput("/usr/bin/python3 -c \"from PIL import Image; i = Image.open('" + bmp.string() +
                                         "').convert('L'); print(i.size, i.getpixel((0, 0)), i.getpixel((39, 19)))\""),
                  "(40, 20) 0 255\n");
    }

    // Clipping to the 40-pixel width moves the right edge from 60 to 40, left of the left edge at
    // 50. The width becomes -10, and the call answers 0 with error 5, a bad argument.
    QzRect outside{50, 0, 60, 10};
    EXPECT_EQ(toBitmap(page, &outside, {4, 2}), 0u);
    EXPECT_EQ(error(), 5u);
}

// Prints the 40 x 20 test page onto an 80 x 40 white sheet with the
// destination given; the sheet's pixels as pixelsOf gives them.
std::vector<std::string> ModcaPages::printed(QzRect destination, std::uint16_t rotation, int width, int height)
{
    // A memory context stands for the printer, with a bitmap selected into it as the sheet, so the
    // printed pixels can be read back.
    const std::uint32_t page = pageOf(tiffPage(width, height, 100));
    std::unique_ptr<plat::gdi::Dc> printer(plat::gdi::Dc::createMemory(plat::gdi::DeviceKind::trueColour));
    plat::gdi::BITMAPINFOHEADER header{sizeof header, 80, -40, 1, 24, 0, 0, 0, 0, 0, 0};
    plat::gdi::Bitmap* sheet = plat::gdi::createDIBitmap(*printer, header);
    printer->select(sheet);
    // The page is copied onto its own place alone; without the white ground the rest of the sheet
    // could not be compared.
    printer->fillRect({0, 0, 80, 40}, plat::gdi::WHITE_BRUSH);
    qzimg::DeviceContext dc;
    dc.surface = printer.get();
    auto slot = plat::Slot<qzimg::DeviceContext>::adopt(&dc);
    QzShowRecord r = record(101, 0, 0);
    // Replaces the empty rectangle from record, which can only place one at the sheet's corner.
    // The window stays 0 here, whereas drawn sets it.
    r.destination = destination;
    r.noPaint = 0;
    r.dc = slot.id();
    r.rotation = rotation;
    EXPECT_EQ(show(page, r), 1) << error();
    slot.release();
    // A bitmap can be selected into one context at a time, so the sheet leaves the printer's
    // before pixelsOf selects it into its own.
    printer->select(nullptr);
    auto rows = pixelsOf(sheet);
    plat::gdi::deleteObject(sheet);
    return rows;
}

// The sheet with black over [x0, x1) x [y0, y1), white elsewhere.
std::vector<std::string> sheetWithBlack(int x0, int y0, int x1, int y1)
{
    std::vector<std::string> rows(40, std::string(80, '1'));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            rows[y][x] = '0';
    return rows;
}

// In the first case the place is 40 x 20, the page's size, so the 20 x 10 quarter keeps its size
// and goes from (10, 5) to (30, 15). Turned, the quarter of the 40 x 32 page is 16 wide and 20
// high: clockwise it lies at the top right, from 10 + 32 - 16 = 26 on.
TEST_F(ModcaPages, PrintingPutsTheRenderedPageOnThePrintersContext)
{
    // Mode 1: the bilevel rows at (Dl, Dt) in the rendered size.
    EXPECT_EQ(printed({10, 5, 50, 25}), sheetWithBlack(10, 5, 30, 15));
    // Turned a quarter either way, a 40 x 32 page takes a 32 x 40 place
    // unstretched, its black quarter in the corner it turns to.
    EXPECT_EQ(printed({10, 0, 42, 40}, 90, 40, 32), sheetWithBlack(26, 0, 42, 20));
    // The other way the black lands at the bottom left: columns 10 to 26, rows 20 to 40.
    EXPECT_EQ(printed({10, 0, 42, 40}, 270, 40, 32), sheetWithBlack(10, 20, 26, 40));
}

// The engine reads its print mode once and keeps it in a static variable. The settings are
// therefore written before the library is loaded, and a copy of the file is loaded, which the
// loader takes for another library with a variable of its own.
class ModcaPagesStretchedPrint : public ModcaPages {
protected:
    std::string engineFile() override
    {
        // A setting of 2 selects mode 3, the one that stretches a bilevel page.
        std::ofstream(qantest::dataHome() / "lumoview.ini") << "[PRINT]\r\nNew MODCA Print=2\r\n";
        const fs::path copy = qantest::dataHome() / "ORVBR-mode3.ENG";
        fs::copy_file(QAN_ORVBR_ENGINE, copy, fs::copy_options::overwrite_existing);
        return copy.string();
    }
    void TearDown() override
    {
        // The engine is closed first and the settings are removed after it, so that later fixtures
        // find the default print mode again.
        ModcaPages::TearDown();
        fs::remove(qantest::dataHome() / "lumoview.ini");
    }
};

// Works as the stretching fixture does, with a copy under another name, but with a setting of 1,
// which selects mode 2, and with the trace turned on: one settings file gives the level, the other
// the place of the trace file.
class ModcaPagesTracedPrint : public ModcaPages {
protected:
    std::string engineFile() override
    {
        std::ofstream(qantest::dataHome() / "lumoview.ini")
            << "[PRINT]\r\nNew MODCA Print=1\r\n[TRACE]\r\nLUMOVIEW_TRACE_LEVEL=3\r\n";
        std::ofstream(qantest::dataHome() / "VUZozaro.ini")
            << "[TRACE]\r\nLUMOVIEW_TRACE_FILE=%QAN_HOME%/print\r\n";
        // A trace left by an earlier run would put old text in front, while the test expects the
        // opening banner at the very start and an exact number of steps.
        fs::remove(qantest::dataHome() / "print.tvn");
        const fs::path copy = qantest::dataHome() / "ORVBR-traced.ENG";
        fs::copy_file(QAN_ORVBR_ENGINE, copy, fs::copy_options::overwrite_existing);
        return copy.string();
    }
    void TearDown() override
    {
        ModcaPages::TearDown();
        fs::remove(qantest::dataHome() / "lumoview.ini");
        fs::remove(qantest::dataHome() / "VUZozaro.ini");
    }
};

TEST_F(ModcaPagesTracedPrint, TheNewerPrintPathTellsItsSteps)
{
    // Mode 2: copied, not stretched, and traced.
    EXPECT_EQ(printed({10, 5, 50, 25}), sheetWithBlack(10, 5, 30, 15));
    const std::string trace = qantest::fileContent(qantest::dataHome() / "print.tvn");
    // rfind from position 0 can match only at the start, so this asks whether the trace begins
    // with the banner without comparing the rest of it.
    EXPECT_EQ(trace.rfind("\n" + std::string(65, '=') + "\n=============== BEGIN TRACE    ", 0), 0u) << trace;
    std::vector<std::string> texts;
    for (std::size_t start = 0, end; (end = trace.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = trace.substr(start, end - start);
        // The file's name and its tab take 11 characters, so the search from there finds the tab
        // after the second field. Just the text behind it is kept, and edits that move code about
        // in the engine do not disturb the test.
        if (line.rfind("render.cpp\t", 0) == 0)
            texts.push_back(line.substr(line.find('\t', 11) + 1));
    }
    // An entry, six steps and an exit. An ASSERT, since front and back below need a list that is
    // not empty.
    ASSERT_EQ(texts.size(), 8u) << trace;
    EXPECT_EQ(texts.front().rfind("-->ENTERING printPageNew at ", 0), 0u);
    // The last two numbers of the area are the page's width and height; the destination's right
    // and bottom would be 50 and 25.
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.end() - 1),
              (std::vector<std::string>{"Rect area: 10, 5, 40, 20", "Bits per pixel: 1",
                                        "Obtained imaged size, resolution, etc", "Black and white image",
                                        "CreateDIBitmap was good", "Bit or StretchBlt was good"}));
    EXPECT_EQ(texts.back().rfind("<-- EXITING printPageNew at ", 0), 0u);
}

// Mode 3 stretches to the page's size less the destination's corner: 40 - 10 by 20 - 5, so 20 x 10
// becomes 30 x 15. The black quarter of 10 x 5 grows by half to 15 x 7.5 and covers columns 10 to
// 25 and rows 5 to 12, the half row staying white.
TEST_F(ModcaPagesStretchedPrint, ABilevelPageIsStretchedOntoTheArea)
{
    // Rendered at 20 x 10, stretched from (10, 5) to (Pw, Ph) = (40, 20).
    EXPECT_EQ(printed({10, 5, 30, 15}), sheetWithBlack(10, 5, 25, 12));
}

} // namespace

namespace {

// Presentation text with no position set starts on the page's top edge: its
// baseline lies there, so the letters stand above the page and only what
// hangs below a baseline shows. The two-page seed's pages ("FIRST",
// "SECOND", no font mapped) are white, as the same words are once a baseline
// move puts them an inch down, where they show in the default font.
TEST_F(ModcaPages, TextWithNoPositionSetHangsFromThePagesTopEdge)
{
    auto toBitmap = fn<std::uint32_t (*)(std::uint32_t, QzRect*, QzSizeRecord)>("ImageEngRectOfPageToBitmap");
    const std::string seed = qantest::fileContent(std::string(QAN_MODCA_SEEDS) + "/two-pages.afp");
    // The seed with its first page's text data replaced.
    auto withText = [&](const std::string& text, const char* name) {
        std::string bytes = seed;
        const std::size_t at = bytes.find("\xD3\xEE\x9B");
        EXPECT_NE(at, std::string::npos);
        // The two bytes before the identifier are the field's length, high byte first. The casts
        // matter: a char of 0x80 or more may be negative and would spoil the sum.
        const std::size_t length = (std::uint8_t(bytes[at - 2]) << 8) | std::uint8_t(bytes[at - 1]);
        // The length counts the whole field: 2 bytes of its own, 3 of identifier, 3 of flags and
        // reserved bytes, then the text.
        const std::size_t size = text.size() + 8;
        bytes.replace(at - 2, length,
                      std::string{char(size >> 8), char(size & 0xFF)} + "\xD3\xEE\x9B" + std::string(3, '\0') + text);
        const fs::path path = qantest::dataHome() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    };
    // The lengths are given because control sequences may hold zero bytes, as the baseline move
    // below does, and a plain literal would end at the first. The leading 7 counts itself, the
    // function's byte and the five EBCDIC letters.
    const std::string chain("\x2B\xD3", 2), first("\x07\xDB\xC6\xC9\xD9\xE2\xE3", 7);
    const struct {
        const char* what;
        std::string path;
        int page;
        int top, bottom;   // the rows the ink lies in; -1: none
    } cases[] = {
        {"the seed's first page", std::string(QAN_MODCA_SEEDS) + "/two-pages.afp", 1, -1, -1},
        {"the seed's second page", std::string(QAN_MODCA_SEEDS) + "/two-pages.afp", 2, -1, -1},
        // "gjpqy": their tails hang into the page's first rows.
        {"letters with descenders", withText(chain + std::string("\x07\xDB\x87\x91\x97\x98\xA8", 7), "tails.afp"), 1,
         0, 3},
        // An absolute baseline move of 240 units, an inch at the page's 240 an
        // inch: the capitals end on row 50 of the 50-dpi bitmap.
        {"the first page's word an inch down", withText(chain + std::string("\x04\xD3\x00\xF0", 4) + first, "inch.afp"),
         1, 42, 50},
    };
    for (const auto& c : cases) {
        // Taken before the file is added, so that the second page of the new file can be found as
        // before + 2.
        const std::uint32_t before = fn<std::uint32_t (*)(std::uint32_t)>("ImageEngGetNumberOfPages")(doc_);
        // Always opens the first page, even when the second is wanted, because this is also what
        // adds the file to the document.
        pageOf(c.path);
        const std::uint32_t page = c.page == 1 ? pages_.back()
                                               : fn<std::uint32_t (*)(std::uint32_t, std::uint16_t)>("ImageEngInitPage")(
                                                     doc_, static_cast<std::uint16_t>(before + c.page));
        // pageOf has recorded the first page already; recording it again would close it twice.
        if (c.page != 1)
            pages_.push_back(page);
        ASSERT_NE(page, 0u) << c.what << " " << error();
        plat::gdi::Bitmap* bitmap = plat::Slot<plat::gdi::Bitmap>::fromId(toBitmap(page, nullptr, {425, 550})).release();
        ASSERT_TRUE(bitmap) << c.what << " " << error();
        const std::vector<std::string> rows = pixelsOf(bitmap);
        plat::gdi::deleteObject(bitmap);
        int top = -1, bottom = -1, left = -1;
        for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
            // Anything but pure white counts as ink, so the grey edges of smoothed letters are
            // included.
            const std::size_t x = rows[y].find_first_not_of('1');
            if (x == std::string::npos)
                continue;
            top = top < 0 ? y : top;
            bottom = y;
            left = left < 0 ? static_cast<int>(x) : std::min(left, static_cast<int>(x));
        }
        // The -1 for no ink works as a bound too: a page meant to be white passes only with bottom
        // at -1, and one meant to show text fails with top at -1.
        EXPECT_GE(top, c.top) << c.what;
        EXPECT_LE(bottom, c.bottom) << c.what;
        EXPECT_EQ(top < 0, c.top < 0) << c.what;
        if (top >= 0) {
            EXPECT_LE(left, 3) << c.what << ": the line starts at the page's left edge";
        }
    }
}

} // namespace
