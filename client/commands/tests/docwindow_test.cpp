// The document window: bitmaps read as PIL reads them (both header kinds),
// damaged bitmaps and thumbnail sets refused, the thumbnails of a document
// by zoom level, documents shown once, and the window as people see it.

#include "client/commands/docwindow.h"
#include "client/commands/tests/clcmdtest.h"
#include "client/commands/tests/fuzz/dib_input.h"

#include "core/util/archive.h"
#include "platform/gui/qtview.h"
#include "platform/viewservices.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace clcmdtest;
using namespace clcmd;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<BYTE>;

// Appends the low n bytes of v, least significant first, whatever the byte order of the host:
// putLe(b, 40, 4) appends 28 00 00 00 in hex. n may be at most 4, since a shift by 32 or more is
// undefined for a 32-bit value.
void putLe(Bytes& b, std::uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// Members stand in r, g, b order for reading; bitmap8 turns them round, because a bitmap's colour
// table stores blue first.
struct Rgb {
    BYTE r, g, b;
};

// An 8-bit palette bitmap, width x height, pixel (x, y) = index (x + y) % colours;
// core selects the 12-byte header with three-byte colours.
Bytes bitmap8(int width, int height, const std::vector<Rgb>& palette, bool core)
{
    // Rows are padded to a multiple of four bytes: width 7 gives 10 / 4 * 4 = 8, width 9 gives 12,
    // and width 40 stays 40.
    const int stride = (width + 3) / 4 * 4;
    const std::uint32_t headerSize = core ? 12 : 40;
    const std::uint32_t tableSize = core ? 256 * 3 : static_cast<std::uint32_t>(palette.size()) * 4;
    // The 14 bytes are the file header. A 7 x 5 bitmap with four colours has its bits at 14 + 40 +
    // 16 = 70 and is 110 bytes long; with a core header the bits start at 14 + 12 + 768 = 794.
    const std::uint32_t offset = 14 + headerSize + tableSize;
    const std::uint32_t total = offset + static_cast<std::uint32_t>(stride * height);
    Bytes b{'B', 'M'};
    putLe(b, total, 4);
    putLe(b, 0, 4);
    putLe(b, offset, 4);
    putLe(b, headerSize, 4);
    // Both branches must write exactly headerSize bytes, counting the size field above: the core
    // fields add up to 4 + 4 * 2 = 12. Width and height take two bytes here and four in the other
    // branch.
    if (core) {
        putLe(b, static_cast<std::uint32_t>(width), 2);
        putLe(b, static_cast<std::uint32_t>(height), 2);
        putLe(b, 1, 2);
        putLe(b, 8, 2);
    } else {
        putLe(b, static_cast<std::uint32_t>(width), 4);
        putLe(b, static_cast<std::uint32_t>(height), 4);
        putLe(b, 1, 2);
        putLe(b, 8, 2);
        // Compression, 0 for plain rows. It lies at file offset 30, and the colour count below at
        // 46; the damage tests patch these offsets directly, so the field order must not change.
        putLe(b, 0, 4);
        putLe(b, static_cast<std::uint32_t>(stride * height), 4);
        putLe(b, 2835, 4);
        putLe(b, 2835, 4);
        putLe(b, static_cast<std::uint32_t>(palette.size()), 4);
        putLe(b, 0, 4);
    }
    // A core header has no colour count: its table holds all 256 colours.
    for (std::size_t i = 0; i < (core ? 256 : palette.size()); ++i) {
        // Entries past the given palette are black, and no pixel uses them because the indexes are
        // taken modulo the palette size.
        const Rgb c = i < palette.size() ? palette[i] : Rgb{0, 0, 0};
        // Blue, green, red, followed by a fourth zero byte only in the table of the 40-byte
        // header.
        b.insert(b.end(), {c.b, c.g, c.r});
        if (!core)
            b.push_back(0);
    }
    for (int row = 0; row < height; ++row) {
        // The first stored row is the lowest of the picture: for height 5, row 0 holds y = 4.
        const int y = height - 1 - row;   // bottom-up
        for (int x = 0; x < stride; ++x)
            b.push_back(x < width ? static_cast<BYTE>((x + y) % palette.size()) : 0);
    }
    return b;
}

// Red and blue are both here, so a reader that swapped the two channels would show blue at pixel
// (0, 0), where red belongs.
const std::vector<Rgb> kPalette = {{255, 0, 0}, {0, 128, 0}, {0, 0, 255}, {200, 200, 40}};

void writeBitmapBytes(const fs::path& path, const Bytes& bytes)
{
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be read as soon as the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}


// What PIL reads: "width height r,g,b" of pixel (x, y).
std::string pilPixel(const fs::path& file, int x, int y)
{
    // The path goes in as a quoted argument, not as part of the Python text, so it may hold
    // spaces. For pixel (0, 0) of a 7 x 5 bitmap the output is 7 5 255,0,0 and a newline.
    return toolOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
               "p = im.getpixel((" + std::to_string(x) + ", " + std::to_string(y) +
               ")); print(im.size[0], im.size[1], '%d,%d,%d' % p)\" '" + file.string() + "'");
}

// Gives the same text as pilPixel, including the newline that print adds, so that the two can be
// compared as strings. An empty image gives a word that PIL's output cannot equal.
std::string ourPixel(const VyxDib& dib, int x, int y)
{
    const plat::Image image = dib.image();
    if (image.empty())
        return "none";
    // The pixel is read as 0xAARRGGBB: 0xFF008000 becomes 0,128,0, and the alpha byte is dropped.
    const std::uint32_t p = image.pixel(x, y);
    return std::to_string(image.width) + " " + std::to_string(image.height) + " " +
           std::to_string((p >> 16) & 0xFF) + "," + std::to_string((p >> 8) & 0xFF) + "," + std::to_string(p & 0xFF) +
           "\n";
}

// A thumbnail set of the named bitmaps in the folder.
void thumbnailSet(const fs::path& set, const fs::path& work, const std::vector<std::string>& names, bool core = false)
{
    fs::create_directories(work);
    // Only the first bitmap is added with flag 1. The later ones pass 0 and join the same set,
    // which is how the D1 set comes to hold five.
    bool first = true;
    for (const std::string& name : names) {
        writeBitmapBytes(work / name, bitmap8(40, 30, kPalette, core));
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on and fails
        // later on the missing thumbnails.
        ASSERT_EQ(vyxutil_zipAddFileSpec(set.string().c_str(), (work / name).string().c_str(), first ? 1 : 0), S_OK);
        first = false;
    }
}

// Gives null both when the library has no window and when the handle belongs to another kind of
// window. Tests use the null after a close as proof that the window is gone.
DocWindow* openWindow(const char* library)
{
    HWND handle{};
    if (vyxdocwndcmd_findLibraryWindow(&handle, library) != S_OK)
        return nullptr;
    return dynamic_cast<DocWindow*>(plat::windowFromHandle(handle));
}

// Collects ids in ascending order, so expected lists must be ascending too. Each id from the whole
// page to 7044 must have a control, since the result of control(id) is used unchecked.
std::vector<int> shownThumbnailButtons(DocWindow& w)
{
    std::vector<int> shown;
    for (int id = kDocWindowWholePage; id <= 7044; ++id)
        if (w.control(id)->isVisible())
            shown.push_back(id);
    return shown;
}

} // namespace

TEST(DocumentWindow, BitmapsReadAsPilReadsThem)
{
    // Width 7 is deliberate for this check: it is not a multiple of four, so a reader that ignored
    // the padding byte of each row would drift sideways.
    const fs::path folder = qantest::freshFolder("bitmaps");
    for (const bool core : {false, true}) {
        const fs::path file = folder / (core ? "core.Dib" : "info.Dib");
        writeBitmapBytes(file, bitmap8(7, 5, kPalette, core));
        VyxDib dib;
        ASSERT_TRUE(dib.read(file.string())) << file;
        EXPECT_EQ(dib.width(), 7);
        EXPECT_EQ(dib.height(), 5);
        // The stored header starts with its own size. A 12-byte header must come out as 40, so
        // users of info() have one layout to deal with.
        EXPECT_EQ(clcmd::wordAt(dib.info().data(), 0), 40u) << "a core header becomes an information header";
        // Pixel (3, 1) is the one that shows rows read upside down: it is index 4 % 4 = 0, red,
        // while y = 3 would give 6 % 4 = 2, blue. The two corners have the same colour either way.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{3, 1}, std::pair{6, 4}})
            EXPECT_EQ(ourPixel(dib, x, y), pilPixel(file, x, y)) << file << " at " << x << "," << y;
    }
    // The bitmap's size comes first, then the space for it; the smaller scale wins and keeps the
    // proportions. 600 x 300 into 300 x 200 is limited by width, scale 0.5, giving 300 x 150. 100
    // x 400 is limited by height, giving 50 x 200.
    EXPECT_EQ((dibDrawSize(600, 300, 300, 200)).width, 300);
    EXPECT_EQ((dibDrawSize(600, 300, 300, 200)).height, 150);
    EXPECT_EQ((dibDrawSize(100, 400, 300, 200)).height, 200);
    EXPECT_EQ((dibDrawSize(100, 400, 300, 200)).width, 50);
}

TEST(DocumentWindow, DamagedBitmapsAreRefused)
{
    const fs::path folder = qantest::freshFolder("damaged");
    // Its layout explains the numbers below: file header to 14, information header to 54, four
    // colours to 70, bits to 110.
    const Bytes good = bitmap8(7, 5, kPalette, false);
    // Overwrites n little-endian bytes in a copy of the good bitmap, so each case has a single
    // kind of damage and the cases do not affect each other.
    const auto patched = [&](std::size_t at, std::uint32_t value, int n) {
        Bytes b = good;
        for (int i = 0; i < n; ++i)
            b[at + i] = static_cast<BYTE>(value >> (8 * i));
        return b;
    };
    // Offsets patched: 2 is the file size, 10 the start of the bits, 14 the header size, 46 the
    // colour count. The count 256 is legal for 8 bits, but that table would end at 54 + 1024 =
    // 1078 in a file of 110 bytes; 4096 is more than 8 bits can index.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"not BM", patched(0, 0x4141, 2)},
        {"header size 20", patched(14, 20, 4)},
        {"cut in the header", Bytes(good.begin(), good.begin() + 30)},
        {"file size past the end", patched(2, 1u << 20, 4)},
        {"bits before the colours", patched(10, 20, 4)},
        {"bits offset past the file size", patched(10, 4000, 4)},
        {"too many colours", patched(46, 4096, 4)},
        {"colour table past the end", [&] { Bytes b = patched(46, 256, 4); return b; }()},
        {"empty file", Bytes{}},
    };
    for (const Case& c : cases) {
        const fs::path file = folder / "bad.Dib";
        writeBitmapBytes(file, c.bytes);
        VyxDib dib;
        EXPECT_FALSE(dib.read(file.string())) << c.what;
        // A refused read must also leave the object empty, not filled with the parts that were
        // read before the damage was found.
        EXPECT_TRUE(dib.empty()) << c.what;
    }
    // Sizes that the bits cannot hold give no picture.
    for (const auto& [what, bytes] : {std::pair{"width larger than the bits", patched(18, 5000, 4)},
                                      std::pair{"16-bit compressed", patched(30, 3, 4)}}) {
        const fs::path file = folder / "odd.Dib";
        writeBitmapBytes(file, bytes);
        VyxDib dib;
        // These files are accepted by read() because headers, colours and offsets still agree;
        // image() is what refuses them. Width 5000 would need 5000 * 5 = 25000 bytes where 40 are
        // present, and the other case changes the compression field from 0 to 3.
        EXPECT_TRUE(dib.read(file.string())) << what;
        EXPECT_TRUE(dib.image().empty()) << what;
    }
}

TEST(DocumentWindow, EveryCutAndFlippedByteOfABitmapIsSafe)
{
    for (const bool core : {false, true}) {
        const Bytes good = bitmap8(9, 7, kPalette, core);
        // One object takes all the reads of a round, so a good read must work after many refused
        // ones, and a refused one after a good one.
        VyxDib dib;
        // Runs from an empty buffer to one that lacks just its last byte, 153 of 154 for the
        // information header. Even that cut must be refused.
        for (std::size_t n = 0; n < good.size(); ++n) {
            EXPECT_FALSE(dib.read(good.data(), n)) << core << ": cut at " << n;
            EXPECT_TRUE(dib.image().empty());
        }
        ASSERT_TRUE(dib.read(good.data(), good.size()));
        // Each header byte in turn set to 0xFF: read or refused, never past the buffer.
        for (std::size_t at = 0; at < std::min<std::size_t>(good.size(), 120); ++at) {
            Bytes bad = good;
            bad[at] = 0xFF;
            // Neither outcome is checked, because 0xFF is a valid value in a colour, for example.
            // What counts is that reading and drawing finish without a crash.
            if (dib.read(bad.data(), bad.size()))
                (void)dib.image();
        }
    }
}

// The fuzzer's seeds and finds (tests/fuzz/dib_input.h aborts on a wrong
// reading); each seed of a kind the thumbnails come in is a picture.
TEST(ThumbnailBitmaps, EverySeedIsReadOrRefused)
{
    std::size_t seeds = 0, pictures = 0;
    for (const auto& entry : fs::directory_iterator(QAN_DIB_SEEDS)) {
        // Names the seed in each failure message, since the loop runs the same checks on all of
        // them.
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream f(entry.path(), std::ios::binary);
        // The extra parentheses round the first argument keep this from being parsed as a function
        // declaration.
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        dibfuzz::readBitmap(data, bytes.size());
        const std::string name = entry.path().filename().string();
        // Only names with these prefixes have to give a picture; for the others it is enough that
        // readBitmap returns.
        if (name.rfind("info-", 0) == 0 || name.rfind("core-", 0) == 0) {
            VyxDib dib;
            EXPECT_TRUE(dib.read(data, bytes.size()) && !dib.image().empty());
            ++pictures;
        }
        ++seeds;
    }
    // Guards against an empty or wrong seed folder, where the loop would check nothing and the
    // test would still pass.
    EXPECT_GE(pictures, 9u);
    EXPECT_GE(seeds, pictures);
}

TEST(DocumentWindow, ThumbnailsByZoomLevelAndEachDocumentOnce)
{
    qantest::UiScript ui;
    answerErrors(ui);
    ui.answerMessageBoxes(plat::IDOK);
    auto lib = libraryRecord(true);
    DocList first({docId("D1"), docId("D2")});
    CommandRecord record(vyxLibTypeHoldfastMgr, 27);
    // A missing document list is refused before the real command opens the window.
    EXPECT_EQ(vyxdocwndcmd_cmdDocWindow(nullptr, record.get(), {}, lib.get()), E_FAIL);
    ASSERT_EQ(vyxdocwndcmd_cmdDocWindow(&first.list, record.get(), {}, lib.get()), S_OK);
    DocWindow* w = openWindow(kLibrary);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title(), rscText(kDocWindowDialog, {kLibrary}));
    EXPECT_TRUE(w->control(kDocWindowNoThumbnail)->isVisible()) << "the library gave no thumbnails";
    ASSERT_FALSE(w->thumbnailFolder().empty());

    // The library's sets, as command 52 leaves them in the window's folder.
    const fs::path folder = w->thumbnailFolder();
    const fs::path work = qantest::freshFolder("sets");
    // The names carry the zoom level: D1.Dib is the whole page, and D1_4_1 to D1_4_4 are its four
    // tiles, which the window reports below as level 1.
    thumbnailSet(folder / "D1.Dix", work / "d1", {"D1.Dib", "D1_4_1.Dib", "D1_4_2.Dib", "D1_4_3.Dib", "D1_4_4.Dib"});
    thumbnailSet(folder / "D2.Dix", work / "d2", {"D2.Dib"}, true);
    w->expandThumbnails();
    EXPECT_FALSE(fs::exists(folder / "D1.Dix")) << "a set is deleted once expanded";
    ASSERT_TRUE(fs::exists(folder / "D1_4_2.Dib"));
    EXPECT_EQ(pilPixel(folder / "D2.Dib", 0, 0), "40 30 255,0,0\n") << "the expanded core bitmap as PIL reads it";

    plat::Control* list = w->control(kDocWindowList);
    // Going through -1 makes selecting item 0 a change even if it was selected already, so the
    // window looks again for the thumbnails that have just been expanded.
    list->setSelection(-1);
    list->setSelection(0);
    EXPECT_EQ(w->zoomLevel(), 1);
    EXPECT_EQ(shownThumbnailButtons(*w), (std::vector<int>{7015, 7016, 7017, 7018, 7019}));
    EXPECT_EQ(fs::path(w->previewPath()).filename(), "D1.Dib") << "the whole page first";
    EXPECT_FALSE(w->control(kDocWindowNoThumbnail)->isVisible());
    // Sends what a press on the button sends. The whole page is 7015, so 7017 stands for tile 2
    // and the file D1_4_2.Dib.
    ASSERT_TRUE(plat::sendMessage(w->handle(), plat::WM_COMMAND, 7017) >= 0);
    EXPECT_EQ(fs::path(w->previewPath()).filename(), "D1_4_2.Dib");
    EXPECT_EQ(w->tile(), 2);
    EXPECT_EQ(w->dib().width(), 40);

    // D2 has only its whole page, from a core-header bitmap.
    list->setSelection(1);
    EXPECT_EQ(shownThumbnailButtons(*w), (std::vector<int>{7015}));
    EXPECT_EQ(fs::path(w->previewPath()).filename(), "D2.Dib");
    // Pixel (1, 0) is index 1, green. Stepping through the three-byte table in fours would take
    // bytes 80 00 FF for that entry and give 0xFFFF0080 instead.
    EXPECT_EQ(w->dib().image().pixel(1, 0), 0xFF008000u) << "colours from the three-byte table";

    // Overlapping documents from another command 27 are shown once.
    DocList second({docId("D2"), docId("D3"), docId("D3")});
    ASSERT_EQ(vyxdocwndcmd_cmdDocWindow(&second.list, record.get(), {}, lib.get()), S_OK);
    EXPECT_EQ(openWindow(kLibrary), w) << "one window per library";
    EXPECT_EQ(w->shownItems().size(), 3u);

    // Closing the library closes its window and its thumbnails go.
    EXPECT_EQ(vyxdocwndcmd_closeLibraryWindow(kLibrary), S_OK);
    // The folder's path was copied out earlier, so this check does not go through w after the
    // close.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(openWindow(kLibrary), nullptr);
}

TEST(DocumentWindow, ADamagedSetShowsNothingAndWritesNothingOutside)
{
    qantest::UiScript ui;
    answerErrors(ui);
    auto lib = libraryRecord(true);
    // Windows are looked up by library name, so a name of its own gives this test a separate
    // window.
    vyxutil_utlSafeStrcpy(lib->session.hdr.achName, sizeof lib->session.hdr.achName, "Damaged");
    DocList docs({docId("E1")});
    CommandRecord record(vyxLibTypeHoldfastMgr, 27);
    ASSERT_EQ(vyxdocwndcmd_cmdDocWindow(&docs.list, record.get(), {}, lib.get()), S_OK);
    DocWindow* w = openWindow("Damaged");
    ASSERT_NE(w, nullptr);
    const fs::path folder = w->thumbnailFolder();

    // A set whose entry names a file outside the folder, and one cut short.
    Bytes escape(324, 0);
    const char magic[] = "not the magic...";
    std::memcpy(escape.data(), magic, 16);
    // Nine characters without a terminator; the zeros that fill the buffer end the name.
    std::memcpy(escape.data() + 24, "../E1.Dib", 9);
    // Low byte first, these two bytes make 0x0144 = 324, the length of the whole buffer.
    escape[20] = 0x44;
    escape[21] = 0x01;
    writeBitmapBytes(folder / "E1.Dix", escape);
    const fs::path work = qantest::freshFolder("cut");
    // Built outside the window's folder, so that only the halved copy is there to expand and not
    // the whole set.
    thumbnailSet(work / "whole.Dix", work / "files", {"E1.Dib"});
    Bytes cut;
    {
        std::ifstream in(work / "whole.Dix", std::ios::binary);
        cut.assign(std::istreambuf_iterator<char>(in), {});
    }
    cut.resize(cut.size() / 2);
    writeBitmapBytes(folder / "E1b.Dix", cut);
    // Looks in the parent folder, where the entry name ../E1.Dib would end up if it were followed.
    const auto outside = [&] {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(folder.parent_path()))
            if (e.path().filename().string().rfind("E1", 0) == 0)
                found.push_back(e.path());
        return found;
    };
    w->expandThumbnails();
    EXPECT_TRUE(outside().empty());
    EXPECT_FALSE(fs::exists(folder / "E1.Dix"));
    // Damaged sets are deleted like good ones, so they are not tried again at the next expansion.
    EXPECT_FALSE(fs::exists(folder / "E1b.Dix"));
    EXPECT_FALSE(fs::exists(folder / "E1.Dib")) << "what a damaged entry began is removed";
    w->control(kDocWindowList)->setSelection(0);
    EXPECT_TRUE(w->control(kDocWindowNoThumbnail)->isVisible());
    // Level -1 means the selected document has no thumbnails; the whole page alone would already
    // count as a level.
    EXPECT_EQ(w->zoomLevel(), -1);
    vyxdocwndcmd_closeLibraryWindow("Damaged");
}

TEST(DocumentWindow, VersionControlsOnlyWhereDocumentsHaveVersions)
{
    qantest::UiScript ui;
    for (const LONG type : {vyxLibTypeVelcorDoc, vyxLibTypeHoldfastMgr}) {
        auto lib = libraryRecord(true);
        lib->session.hdr.libType = type;
        // A window made directly, without the command, is enough here: which controls show depends
        // on the library type it is created with.
        DocWindow w(lib.get(), nullptr);
        ASSERT_TRUE(w.createModeless());
        for (int id : {kDocWindowVersion, kDocWindowVersionLabel, kDocWindowVersionNumber, kDocWindowVersionSpin})
            EXPECT_EQ(w.control(id)->isVisible(), type != vyxLibTypeVelcorDoc) << type << ": " << id;
    }
}

TEST(DocumentWindowOnScreen, AThumbnailIsShown)
{
    auto lib = libraryRecord(true);
    vyxutil_utlSafeStrcpy(lib->session.hdr.achName, sizeof lib->session.hdr.achName, "Screen");
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    {
        // The inner block ends the list and the command record before the Qt view is taken away
        // below, and the window is closed inside it as well.
        DocList docs({docId("S1")});
        CommandRecord record(vyxLibTypeHoldfastMgr, 27);
        ASSERT_EQ(vyxdocwndcmd_cmdDocWindow(&docs.list, record.get(), {}, lib.get()), S_OK);
        DocWindow* w = openWindow("Screen");
        ASSERT_NE(w, nullptr);
        const fs::path work = qantest::freshFolder("screen");
        fs::create_directories(work);
        writeBitmapBytes(work / "S1.Dib", bitmap8(240, 160, kPalette, false));
        // The tile has a core header and the whole page an information header, so one set mixes
        // both kinds.
        writeBitmapBytes(work / "S1_4_1.Dib", bitmap8(120, 80, kPalette, true));
        // One call with a wildcard packs both S1.Dib and S1_4_1.Dib, so no second call with flag 0
        // is needed.
        ASSERT_EQ(vyxutil_zipAddFileSpec((fs::path(w->thumbnailFolder()) / "S1.Dix").string().c_str(),
                                         (work / "S1*.Dib").string().c_str(), 1),
                  S_OK);
        w->expandThumbnails();
        w->control(kDocWindowList)->setSelection(-1);
        w->control(kDocWindowList)->setSelection(0);
        EXPECT_EQ(fs::path(w->previewPath()).filename(), "S1.Dib");
        // Lets waiting messages run before the window is checked on screen, so the new selection
        // can be painted.
        plat::pumpMessages();
        EXPECT_GT(qantest::checkWindowOnScreen(*w, QString(qantest::screenshotFolder()), "document-window.png"), 1);
        vyxdocwndcmd_closeLibraryWindow("Screen");
    }
    plat::setWindowView(nullptr);
}
