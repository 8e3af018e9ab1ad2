// Thumbnail files of the ORVBR engine, read back by other readers of the
// compound-file and metafile formats.

#include "platform/gdisurface.h"
#include "platform/metafile.h"
#include "tests/support/testing.h"
#include "viewer/engines/manager/imageeng.h"
#include "viewer/engines/thumbnails/summaryinfo.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// Three pages: a tall one (50 x 100) and two wide ones (40 x 20), each
// black in its top-left quarter.
std::string threePageTiff(const fs::path& folder)
{
    const fs::path path = folder / "three.tif";
    // Mode '1' images start white (1), and the paste blackens the top-left quarter: for 50 x 100
    // that is x 0 to 24 and y 0 to 49. The command's output is dropped, so a failed write shows
    // only when the build finds no usable source.
    qantest::commandOutput(
        "/usr/bin/python3 -c \"from PIL import Image\n"
        "def page(w, h):\n"
        "    i = Image.new('1', (w, h), 1); i.paste(0, (0, 0, w // 2, h // 2)); return i\n"
        "page(50, 100).save('" + path.string() + "', save_all=True, append_images=[page(40, 20), page(40, 20)], "
        "compression='group4', dpi=(100, 100))\"");
    return path.string();
}

// Drives the engine library through its exported C functions alone, without the manager. A test
// calls build() and then looks at the answer, at error_ and at the target file.
class ModcaThumbnails : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library_) << dlerror();
        instance_ = fn<std::uint32_t (*)(std::uint32_t)>("ImageEngInit")(qzimg::kEngineVersion);
        ASSERT_NE(instance_, 0u);
    }
    void TearDown() override
    {
        // The instance is ended before dlclose, because the code that ends it lives in the library
        // being unloaded.
        fn<std::int32_t (*)(std::uint32_t)>("ImageEngDeInit")(instance_);
        dlclose(library_);
    }
    // F must be the exact pointer type of the export. dlsym returns a bare address, so the
    // compiler cannot notice a wrong signature.
    template <class F>
    F fn(const char* name) const
    {
        return reinterpret_cast<F>(dlsym(library_, name));
    }
    // Opens the source, builds the target and closes the source again. The file handle is not
    // checked in between, so a source that cannot be opened also comes back as an answer of 0 with
    // a code in error_.
    std::int32_t build(const std::string& source, const std::string& target)
    {
        const std::uint32_t file =
            fn<std::uint32_t (*)(std::uint32_t, const char*, const char*)>("ImageEngInitFile")(instance_,
                                                                                              source.c_str(), nullptr);
        const std::int32_t answer =
            fn<std::int32_t (*)(std::uint32_t, const char*)>("ImageEngBuildThumbNails")(file, target.c_str());
        // Read before the file is closed, so that closing cannot replace the error the build left.
        error_ = fn<std::uint32_t (*)(std::uint16_t*)>("ImageEngGetError")(nullptr);
        fn<std::int32_t (*)(std::uint32_t)>("ImageEngDeInitFile")(file);
        return answer;
    }

    // Opened while the fixture is constructed, so SetUp can already test it. RTLD_NOW makes an
    // unresolved function fail here rather than at its first call, and RTLD_LOCAL keeps the
    // library's names out of the global lookup, so fn() goes through this handle.
    void* library_ = dlopen(QAN_ORVBR_ENGINE, RTLD_NOW | RTLD_LOCAL);
    std::uint32_t instance_ = 0;
    std::uint32_t error_ = 0;
};

TEST_F(ModcaThumbnails, EveryPageHasItsPictureAndPageOneIsInTheSummary)
{
    const fs::path folder = qantest::freshFolder();
    const std::string target = (folder / "three.thb").string();
    ASSERT_EQ(build(threePageTiff(folder), target), 1) << error_;

    // olefile: the storages, each record's header, and the pictures written
    // out for wmf2svg.
    const std::string listing = qantest::commandOutput(
        "cd " + folder.string() + " && /usr/bin/python3 -c \"import olefile, struct, sys\n"
        "o = olefile.OleFileIO(sys.argv[1])\n"
        "for n in (1, 2, 3):\n"
        "    b = o.openstream('Page%d/ThumbNail' % n).read()\n"
        "    h = struct.unpack('<IIHHHH', b[:16])\n"
        "    print(n, h[0], h[1] - len(b) + 16, h[2:])\n"
        "    open('page%d.wmf' % n, 'wb').write(b[16:])\n"
        "print(o.get_metadata().thumbnail is not None)\" " + target);
    // A record is a 16-byte header and then the metafile. The third number is the size field less
    // the metafile's length: for m bytes the field holds m + 8 and the stream is m + 16 long,
    // which leaves 8. The bracket holds 96 x 124, the whole picture box, for the wide pages as
    // well as the tall one.
    EXPECT_EQ(listing, "1 3 8 (1, 96, 124, 0)\n2 3 8 (1, 96, 124, 0)\n3 3 8 (1, 96, 124, 0)\nTrue\n");
    const std::string gsf = qantest::commandOutput("gsf list " + target + " 2>&1");
    // A second reader lists the same file. Its error output is merged in, so a failure prints what
    // the tool said.
    for (const char* name : {"Page1", "Page2", "Page3", "SummaryInformation"})
        EXPECT_NE(gsf.find(name), std::string::npos) << name << "\n" << gsf;
    for (int n = 1; n <= 3; ++n) {
        const std::string wmf = (folder / ("page" + std::to_string(n) + ".wmf")).string();
        EXPECT_NE(qantest::commandOutput("wmf2svg " + wmf + " 2>&1").find("<svg"), std::string::npos) << n;
    }

    // The tall page fits 62 x 124 at the left of the picture.
    thumbs::SummaryInfo summary;
    bool found = false;
    ASSERT_EQ(thumbs::readSummaryFile(target.c_str(), summary, found), 0);
    ASSERT_TRUE(found);
    // The summary's bytes are turned back into a playable metafile, and the pointer frees it with
    // deleteMetaFile, also when a check below ends the test.
    std::unique_ptr<plat::gdi::Metafile, void (*)(plat::gdi::Metafile*)> picture(
        plat::gdi::setMetaFileBitsEx(static_cast<std::uint32_t>(summary.metafile.size()), summary.metafile.data()),
        plat::gdi::deleteMetaFile);
    ASSERT_TRUE(picture);
    plat::gdi::Window window(96, 124, plat::gdi::DeviceKind::trueColour);
    ASSERT_TRUE(plat::gdi::playMetafile(window.dc(), picture.get()));
    const auto& dc = window.dc();
    // The page is 50 x 100 and the box 124 high, so the width is 50 * 124 / 100 = 62 and the black
    // quarter covers x 0 to 30 and y 0 to 61. The checks take its two far corners, then white at
    // 32 and 63, one pixel clear of the edge to allow for rounding in the stretch. (61, 123) is
    // the last pixel of the fitted page.
    EXPECT_EQ(dc.pixel(0, 0), 0u);
    EXPECT_EQ(dc.pixel(30, 61), 0u);
    EXPECT_EQ(dc.pixel(32, 0), 0xFFFFFFu);
    EXPECT_EQ(dc.pixel(0, 63), 0xFFFFFFu);
    EXPECT_EQ(dc.pixel(61, 123), 0xFFFFFFu);
}

// A good build comes first, so there is a real file whose bytes the failed build could have
// changed.
TEST_F(ModcaThumbnails, ABuildThatCannotStartLeavesTheFileAlone)
{
    const fs::path folder = qantest::freshFolder();
    const std::string target = (folder / "kept.thb").string();
    ASSERT_EQ(build(threePageTiff(folder), target), 1);
    const std::string before = qantest::fileContent(target);
    EXPECT_EQ(build((folder / "missing.afp").string(), target), 0);
    EXPECT_NE(error_, 0u);
    EXPECT_EQ(qantest::fileContent(target), before);
    // Here the source is good and the target's folder does not exist, so the failure comes from
    // writing. This case must give code 1 exactly, while the missing source above needs only a
    // code other than 0.
    EXPECT_EQ(build(threePageTiff(folder), (folder / "none" / "x.thb").string()), 0);
    EXPECT_EQ(error_, 1u);
}

} // namespace
