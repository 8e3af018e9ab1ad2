// Files a stranger sent, opened and drawn through the engine as the viewer
// does when a person double-clicks them: headers that declare sizes, pages
// and lengths the file does not hold, and resources nested without end.

#include "platform/gdisurface.h"
#include "platform/slot.h"
#include "tests/support/testing.h"
#include "viewer/engines/manager/devicecontext.h"
#include "viewer/engines/manager/imageeng.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::string;

void put16(Bytes& b, std::uint32_t v)
{
    b += char(v & 0xFF);
    b += char(v >> 8 & 0xFF);
}
void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

struct TiffEntry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
};

// A little-endian TIFF: the header, the data, then the directories chained
// in order. The data start at offset 8 with a resolution of 200/1.
Bytes hostileTiff(const std::vector<std::vector<TiffEntry>>& directories, const Bytes& data)
{
    Bytes b = "II*";
    b += '\0';
    put32(b, 0);
    put32(b, 200);
    put32(b, 1);
    b += data;
    std::vector<std::size_t> nextAt;
    for (const auto& entries : directories) {
        if (b.size() % 2)
            b += '\0';
        const std::uint32_t here = std::uint32_t(b.size());
        if (nextAt.empty())
            b.replace(4, 4, Bytes{char(here), char(here >> 8), char(here >> 16), char(here >> 24)});
        else
            b.replace(nextAt.back(), 4, Bytes{char(here), char(here >> 8), char(here >> 16), char(here >> 24)});
        std::vector<TiffEntry> sorted = entries;
        std::sort(sorted.begin(), sorted.end(), [](const TiffEntry& a, const TiffEntry& c) { return a.tag < c.tag; });
        put16(b, std::uint32_t(sorted.size()));
        for (const TiffEntry& e : sorted) {
            put16(b, e.tag);
            put16(b, e.type);
            put32(b, e.count);
            put32(b, e.value);
        }
        nextAt.push_back(b.size());
        put32(b, 0);
    }
    return b;
}

// One image of the size whose single strip lies at the offset, with the
// byte count given, the resolution the header's.
std::vector<TiffEntry> oneStrip(std::uint32_t width, std::uint32_t height, std::uint32_t compression,
                                std::uint32_t at, std::uint32_t bytes, std::uint32_t bits = 1)
{
    return {{256, 4, 1, width}, {257, 4, 1, height},     {258, 3, 1, bits},  {259, 3, 1, compression},
            {262, 3, 1, 0},     {273, 4, 1, at},         {278, 4, 1, height}, {279, 4, 1, bytes},
            {282, 5, 1, 8},     {283, 5, 1, 8},          {296, 3, 1, 2}};
}

// Two lines of 8-bit RGB colour of the width, uncompressed; the three
// samples' bits lie before the pixels.
Bytes rgbTiff(std::uint32_t width)
{
    std::vector<TiffEntry> e = oneStrip(width, 2, 1, 22, 6 * width, 8);
    for (TiffEntry& entry : e)
        if (entry.tag == 258)
            entry = {258, 3, 3, 16};
        else if (entry.tag == 262)
            entry.value = 2;
    e.push_back({277, 3, 1, 3});
    return hostileTiff({e}, Bytes("\x08\0\x08\0\x08\0", 6) + Bytes(6 * width, '\x80'));
}

// A GIF with one image of the size on a logical screen of its own.
Bytes hostileGif(std::uint16_t screenWidth, std::uint16_t screenHeight, std::uint16_t width, std::uint16_t height,
                 std::uint16_t left = 0, std::uint16_t top = 0)
{
    Bytes b = "GIF89a";
    put16(b, screenWidth);
    put16(b, screenHeight);
    b += Bytes("\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 9);   // two global colours
    b += ',';
    put16(b, left);
    put16(b, top);
    put16(b, width);
    put16(b, height);
    b += Bytes("\x00\x02\x02\x44\x01\x00;", 7);   // one pixel of LZW data
    return b;
}

// The structured fields of a MO:DCA file as they stand (with any 0x5A
// before them), and the three bytes that name each.
std::vector<Bytes> fieldsOf(const Bytes& file)
{
    std::vector<Bytes> fields;
    for (std::size_t i = 0; i + 5 <= file.size();) {
        const std::size_t start = i;
        if (std::uint8_t(file[i]) == 0x5A)
            ++i;
        const std::size_t length = std::size_t(std::uint8_t(file[i])) << 8 | std::uint8_t(file[i + 1]);
        i += std::max<std::size_t>(length, 1);
        fields.push_back(file.substr(start, i - start));
    }
    return fields;
}
std::string idOf(const Bytes& field)
{
    const std::size_t at = std::uint8_t(field[0]) == 0x5A ? 3 : 2;
    char hex[7];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", std::uint8_t(field[at]), std::uint8_t(field[at + 1]),
                  std::uint8_t(field[at + 2]));
    return hex;
}
std::size_t firstOf(const std::vector<Bytes>& fields, const std::string& id)
{
    return std::size_t(std::find_if(fields.begin(), fields.end(), [&](const Bytes& f) { return idOf(f) == id; }) -
                       fields.begin());
}
Bytes joined(const std::vector<Bytes>& fields)
{
    Bytes b;
    for (const Bytes& f : fields)
        b += f;
    return b;
}

// FOP's letter with its first text field's length set to the most a field
// can declare, beyond the file's end.
Bytes afpFieldBeyondTheEnd()
{
    std::vector<Bytes> fields = fieldsOf(qantest::fileContent(std::string(QAN_MODCA_SEEDS) + "/fop-pages.afp"));
    Bytes& text = fields[firstOf(fields, "D3EEFB")];
    const std::size_t at = std::uint8_t(text[0]) == 0x5A ? 1 : 0;
    text[at] = char(0x7F);
    text[at + 1] = char(0xFF);
    return joined(fields);
}

// A page whose overlay includes itself.
Bytes afpOverlayIncludingItself()
{
    std::vector<Bytes> fields = fieldsOf(qantest::fileContent(std::string(QAN_MODCA_SEEDS) + "/overlay-include.afp"));
    const Bytes include = fields[firstOf(fields, "D3AFD8")];
    fields.insert(fields.begin() + std::ptrdiff_t(firstOf(fields, "D3A9DF")), include);
    return joined(fields);
}

// A page whose resource group opens a hundred thousand groups inside it.
Bytes afpNestedGroups()
{
    std::vector<Bytes> fields = fieldsOf(qantest::fileContent(std::string(QAN_MODCA_SEEDS) + "/overlay-include.afp"));
    const std::size_t group = firstOf(fields, "D3A8C6");
    fields.insert(fields.begin() + std::ptrdiff_t(group), 100000, fields[group]);
    return joined(fields);
}

// The most the process has held at once, in bytes.
std::uint64_t peakResident()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::uint64_t(usage.ru_maxrss) * 1024;
}

class HostileFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        library_ = dlopen(QAN_ORVBR_ENGINE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(library_) << dlerror();
        instance_ = fn<std::uint32_t (*)(std::uint32_t)>("ImageEngInit")(qzimg::kEngineVersion);
        ASSERT_NE(instance_, 0u);
    }
    void TearDown() override
    {
        if (instance_)
            fn<std::int32_t (*)(std::uint32_t)>("ImageEngDeInit")(instance_);
        if (library_)
            dlclose(library_);
    }
    template <class F>
    F fn(const char* name) const
    {
        return reinterpret_cast<F>(dlsym(library_, name));
    }
    std::uint32_t error() const { return fn<std::uint32_t (*)(std::uint16_t*)>("ImageEngGetError")(nullptr); }
    std::string errorText(std::uint32_t code) const
    {
        char text[2048] = "";
        fn<std::int32_t (*)(std::uint32_t, char*, std::uint16_t)>("ImageEngGetErrorString")(code, text, sizeof text);
        return text;
    }

    // What the viewer meets opening the file and drawing its first page at
    // 100 per cent in a window of 800 x 600: the error of the step that
    // failed (0 when the page was drawn) and whether that was the opening.
    struct Met {
        std::uint32_t error = 0;
        bool refusedAtOpening = false;
        std::uint32_t pages = 0;
    };
    // How the page is drawn: at 100 per cent in the window, or as the
    // 48 x 64 thumbnail of the whole page.
    enum class Drawn { inWindow, asThumbnail };
    Met open(const std::string& path, Drawn drawn = Drawn::inWindow)
    {
        Met met;
        const std::uint32_t file =
            fn<std::uint32_t (*)(std::uint32_t, const char*, const char*)>("ImageEngInitFile")(instance_, path.c_str(),
                                                                                              nullptr);
        if (!file)
            return {error(), true, 0};
        // A file of no pages is refused with what its count met.
        met.pages = fn<std::uint32_t (*)(std::uint32_t)>("ImageEngFileNumberOfPages")(file) & 0xFFFF;
        const std::uint32_t counted = met.pages ? 0 : error();
        const std::uint32_t doc = fn<std::uint32_t (*)(std::uint32_t)>("ImageEngInitDocument")(instance_);
        if (counted) {
            met.error = counted;
            met.refusedAtOpening = true;
        } else if (fn<std::int32_t (*)(std::uint32_t, std::uint32_t)>("ImageEngAddFileToDocument")(doc, file) != 1) {
            met.error = error();
            met.refusedAtOpening = true;
        } else if (const std::uint32_t page = fn<std::uint32_t (*)(std::uint32_t, std::uint16_t)>("ImageEngInitPage")(doc, 1);
                   page == 0) {
            met.error = error();
            met.refusedAtOpening = true;
        } else if (drawn == Drawn::asThumbnail) {
            const std::uint32_t bitmap = fn<std::uint32_t (*)(std::uint32_t, QzRect*, QzSizeRecord)>(
                "ImageEngRectOfPageToBitmap")(page, nullptr, QzSizeRecord{48, 64});
            if (plat::gdi::Bitmap* made = plat::Slot<plat::gdi::Bitmap>::fromId(bitmap).release())
                plat::gdi::deleteObject(made);
            else
                met.error = error();
            fn<std::int32_t (*)(std::uint32_t)>("ImageEngDeInitPage")(page);
        } else {
            plat::gdi::Window window(800, 600, plat::gdi::DeviceKind::trueColour);
            qzimg::DeviceContext dc;
            dc.width = 800;
            dc.height = 600;
            dc.surface = &window.dc();
            auto slot = plat::Slot<qzimg::DeviceContext>::adopt(&dc);
            QzShowRecord r{};
            r.destination = {0, 0, 800, 600};
            r.fit = 100;
            r.scale = 1000;
            r.dc = slot.id();
            r.window = 1;
            if (fn<std::int32_t (*)(std::uint32_t, QzShowRecord*)>("ImageEngShowPage")(page, &r) != 1)
                met.error = error();
            slot.release();
            fn<std::int32_t (*)(std::uint32_t)>("ImageEngDeInitPage")(page);
        }
        fn<std::int32_t (*)(std::uint32_t)>("ImageEngDeInitDocument")(doc);
        fn<std::int32_t (*)(std::uint32_t)>("ImageEngDeInitFile")(file);
        return met;
    }

    void* library_ = nullptr;
    std::uint32_t instance_ = 0;
};

constexpr std::uint32_t kDrawn = 0, kIncomplete = 3400, kInvalidData = 6303, kTooLargeToDraw = 5001,
                        kTooWideToDraw = 6333;

// Each file is refused, at its opening or when its page is drawn, with the
// error the viewer shows in words, and nothing near the size it declares is
// taken: a page of 100000 x 100000 pixels once asked for a display bitmap of
// gigabytes (four of them held at once for an uncompressed one), filled
// before the eight bytes its strip held were found wanting. The engine then
// opens and draws an ordinary scan. A thumbnail of a page that states
// millions of lines reads only the lines its rows show above the decoder:
// a 4-bit run-length bitmap of 45 x 4,259,863 pixels once had every line
// expanded to colour and scaled, 45 s in the fuzzing build. Its page at 100
// per cent in the window renders the rows the window shows: its whole
// display, 202 MB and four times that as the screen's pixels, was once made
// for a window of 600 rows.
TEST_F(HostileFiles, AreRefusedWithoutTakingTheSizesTheyDeclare)
{
    const fs::path folder = qantest::freshFolder("modca-hostile");
    const Bytes g4End("\x00\x10\x01\x00\x10\x01", 6), eight(8, '\0'), page16(32, '\0');
    std::vector<std::vector<TiffEntry>> manyPages(65535, oneStrip(16, 16, 1, 16, 32));
    const auto thumbnail = Drawn::asThumbnail;
    const struct {
        const char* name;
        Bytes bytes;
        std::uint32_t error;
        bool atOpening;
        Drawn drawn = Drawn::inWindow;
    } cases[] = {
        {"huge-g4.tif", hostileTiff({oneStrip(100000, 100000, 4, 16, 6)}, g4End), kInvalidData, false},
        {"huge-uncompressed.tif", hostileTiff({oneStrip(100000, 100000, 1, 16, 8)}, eight), kTooLargeToDraw, false},
        {"huge-packbits.tif", hostileTiff({oneStrip(100000, 100000, 32773, 16, 8)}, eight), kTooLargeToDraw, false},
        // A grey line of more bytes than the toolkit's line buffer holds was
        // told only as "Error 6307.", the toolkit's unknown error.
        {"huge-grey.tif", hostileTiff({oneStrip(100000, 100000, 1, 16, 8, 8)}, eight), kTooWideToDraw, false},
        {"wide-grey.tif", hostileTiff({oneStrip(100000, 2, 1, 16, 200000, 8)}, Bytes(200000, '\x80')),
         kTooWideToDraw, false},
        {"widest-grey.tif", hostileTiff({oneStrip(65520, 2, 1, 16, 131040, 8)}, Bytes(131040, '\x80')), kDrawn,
         false},
        {"one-pixel-too-wide-grey.tif", hostileTiff({oneStrip(65521, 2, 1, 16, 131042, 8)}, Bytes(131042, '\x80')),
         kTooWideToDraw, false},
        {"widest-rgb.tif", rgbTiff(21840), kDrawn, false},
        {"one-pixel-too-wide-rgb.tif", rgbTiff(21841), kTooWideToDraw, false},
        {"widest-bilevel.tif", hostileTiff({oneStrip(524160, 2, 1, 16, 131040)}, Bytes(131040, '\x80')), kDrawn,
         false},
        {"one-pixel-too-wide-bilevel.tif", hostileTiff({oneStrip(524161, 2, 1, 16, 131044)}, Bytes(131044, '\x80')),
         kTooWideToDraw, false},
        {"strips-beyond-the-end.tif", hostileTiff({oneStrip(64, 64, 1, 0x7FFFFF00, 512)}, eight), kIncomplete, true},
        {"g4-strips-beyond-the-end.tif", hostileTiff({oneStrip(64, 64, 4, 0x7FFFFF00, 512)}, eight), kIncomplete,
         true},
        {"65535-pages.tif", hostileTiff(manyPages, page16), kInvalidData, true},
        {"page-number-65535.tif", hostileTiff({[&] {
             auto e = oneStrip(16, 16, 1, 16, 32);
             e.push_back({297, 3, 2, 65535u << 16});
             return e;
         }()}, page16),
         kDrawn, false},
        {"huge-image.gif", hostileGif(65535, 65535, 65535, 65535), kTooLargeToDraw, false},
        {"huge-screen.gif", hostileGif(65535, 65535, 1, 1), kDrawn, false},
        {"image-off-the-screen.gif", hostileGif(10, 10, 5, 5, 60000, 60000), kDrawn, false},
        {"field-beyond-the-end.afp", afpFieldBeyondTheEnd(), kInvalidData, true},
        {"overlay-including-itself.afp", afpOverlayIncludingItself(), kInvalidData, true},
        {"nested-groups.afp", afpNestedGroups(), kInvalidData, true},
        {"rle4-45x4259863.bmp", qantest::fileContent(std::string(QAN_MODCA_TEST_DATA) + "/rle4-45x4259863.bmp"),
         kDrawn, false, thumbnail},
        {"rle4-45x4259863-in-the-window.bmp",
         qantest::fileContent(std::string(QAN_MODCA_TEST_DATA) + "/rle4-45x4259863.bmp"), kDrawn, false},
    };
    for (const auto& c : cases) {
        const std::string path = (folder / c.name).string();
        std::ofstream(path, std::ios::binary) << c.bytes;
        fn<std::int32_t (*)()>("ImageEngChangeCore")();
        const std::uint64_t before = peakResident();
        const Met met = open(path, c.drawn);
        EXPECT_LT(peakResident() - before, std::uint64_t{512} << 20) << c.name << ": memory taken";
        EXPECT_EQ(met.error, c.error) << c.name << " (" << met.pages << " pages)";
        if (c.error != kDrawn) {
            EXPECT_EQ(met.refusedAtOpening, c.atOpening) << c.name;
            EXPECT_EQ(errorText(c.error).rfind("Error ", 0), std::string::npos)
                << c.name << " is told only by its number: " << errorText(c.error);
        }
    }
    const Met scan = open(std::string(QAN_RASTER_CORPUS) + "/tiff-bilevel-g4-L.tif");
    EXPECT_EQ(scan.error, kDrawn) << "the next file";
    EXPECT_EQ(scan.pages, 3u);
}

} // namespace
