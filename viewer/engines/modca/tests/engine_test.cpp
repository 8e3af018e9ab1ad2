// The ORVBR engine loaded as the engine manager loads it: its entry points
// called by name over the sample documents of the imaging toolkit.

#include "imaging/api/vexaapi.h"
#include "platform/slot.h"
#include "tests/support/testing.h"
#include "viewer/app/locateform.h"
#include "viewer/engines/manager/imageeng.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The sample folders come from macros set by the build. File names are joined on with a leading
// "/", as in kSeeds + "/two-pages.afp".
const std::string kSeeds = QAN_MODCA_SEEDS;
const std::string kRaster = QAN_RASTER_CORPUS;

// One loaded copy of the engine library: a copy under another name has its
// own library-wide state (settings read at load, last error, files).
class LoadedEngine {
public:
    // RTLD_NOW resolves the library's function symbols at load, so an unresolved one shows up in
    // loaded() and not in the middle of a test. RTLD_LOCAL keeps one copy's symbols from being
    // bound by libraries loaded later. A failed dlopen does not throw, so callers check loaded()
    // first and print dlerror().
    explicit LoadedEngine(const std::string& path = QAN_ORVBR_ENGINE)
        : library_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
    }
    ~LoadedEngine()
    {
        // The object owns one dlopen reference and gives it back here. The check covers a load
        // that failed, as dlclose needs a real handle.
        if (library_)
            dlclose(library_);
    }
    bool loaded() const { return library_ != nullptr; }

    // F is the whole function pointer type. The cast checks nothing, so the signature spelled at
    // the call site has to match the exported function exactly. A missing name gives null, which
    // the wrappers below would call. With a null library_, glibc searches the whole process
    // instead of this copy, so loaded() has to hold first.
    template <class F>
    F fn(const char* name) const
    {
        return reinterpret_cast<F>(dlsym(library_, name));
    }

    std::uint32_t init(std::uint32_t version = qzimg::kEngineVersion) const
    {
        return fn<std::uint32_t (*)(std::uint32_t)>("ImageEngInit")(version);
    }
    std::int32_t deInit(std::uint32_t e) const { return fn<std::int32_t (*)(std::uint32_t)>("ImageEngDeInit")(e); }
    // The out pointer is null because the tests need only the returned code. Reading the code does
    // not clear it: a test may compare it and then pass a second reading to
    // ImageEngGetErrorString.
    std::uint32_t error() const { return fn<std::uint32_t (*)(std::uint16_t*)>("ImageEngGetError")(nullptr); }
    std::uint32_t fileType(std::uint32_t e, const char* path) const
    {
        return fn<std::uint32_t (*)(std::uint32_t, const char*)>("ImageEngGetFileType")(e, path);
    }
    // A handle other than 0 does not mean the file can be read. A path that does not exist gets
    // one too, and the failure shows only when the pages are counted or the file is added to a
    // document.
    std::uint32_t initFile(std::uint32_t e, const char* path) const
    {
        return fn<std::uint32_t (*)(std::uint32_t, const char*, const char*)>("ImageEngInitFile")(e, path, nullptr);
    }
    // Serves the entry points that take one handle. Where a test masks the result with 0xFFFF, it
    // compares only the low 16 bits.
    std::uint32_t call1(const char* name, std::uint32_t a) const
    {
        return fn<std::uint32_t (*)(std::uint32_t)>(name)(a);
    }
    std::int32_t call2(const char* name, std::uint32_t a, std::uint32_t b) const
    {
        return fn<std::int32_t (*)(std::uint32_t, std::uint32_t)>(name)(a, b);
    }

private:
    void* library_;
};

// A copy of the engine that starts afresh, with the settings file given.
std::string freshEngineCopy(const std::string& tag)
{
    // dlopen returns the library already loaded when it is given the same file again, so a fresh
    // state needs a different file. Use a new tag for each copy that is loaded at the same time:
    // overwriting a copy in use would change the file under its mapping.
    const fs::path copy = qantest::dataHome() / ("ORVBR-" + tag + ".ENG");
    fs::copy_file(QAN_ORVBR_ENGINE, copy, fs::copy_options::overwrite_existing);
    return copy.string();
}

// The engine list's file, which holds the engine's own settings too.
fs::path settingsFile() { return qantest::dataHome() / "VUZozaro.ini"; }
fs::path traceFile() { return qantest::dataHome() / "logs" / "brtrace.log"; }

// The failed-call lines written since the log was emptied, each without its
// call-site number.
std::vector<std::string> traceLines()
{
    // A line such as "Call()=6353 at 120" comes back as "Call()=6353", so the tests compare the
    // call and its code and stay valid when call sites move. The checks are EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    std::vector<std::string> lines;
    const std::string all = qantest::fileContent(traceFile());
    std::size_t start = 0;
    // Takes only text that ends in CR LF. A last piece without it is not added to the list, and
    // start then stays short of the end, which the check after the loop reports. An empty log
    // leaves start at 0, equal to its size, and gives no lines.
    for (std::size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::string line = all.substr(start, end - start);
        // Searched from the end, so an " at " inside the traced call itself would not be taken for
        // the call-site mark.
        const std::size_t at = line.rfind(" at ");
        EXPECT_NE(at, std::string::npos) << line;
        // Needed beside the digit check below: if the line ended right after " at ",
        // find_first_not_of would find nothing and an absent number would pass as a good one.
        EXPECT_GT(line.size(), at + 4) << line;
        EXPECT_EQ(line.find_first_not_of("0123456789", at + 4), std::string::npos) << line;
        lines.push_back(line.substr(0, at));
    }
    EXPECT_EQ(start, all.size()) << "every line ends with CR LF";
    return lines;
}

// Each test gets its own LoadedEngine and one instance. TearDown ends the instance while the
// library is still loaded, as engine_ is destroyed only afterwards. It expects 1, so a test must
// leave instance_ alive and end just the instances it made itself.
class ModcaEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine_.loaded()) << dlerror();
        instance_ = engine_.init();
        ASSERT_NE(instance_, 0u);
        // Emptied after init, so whatever starting the engine may log does not count towards a
        // test's trace.
        fs::remove(traceFile());
    }
    void TearDown() override { EXPECT_EQ(engine_.deInit(instance_), 1); }

    LoadedEngine engine_;
    std::uint32_t instance_ = 0;
};

TEST_F(ModcaEngine, RecognisesTheToolkitFormats)
{
    const struct {
        std::string path;
        std::uint32_t type;
    } cases[] = {
        {kSeeds + "/two-pages.afp", 2596},
        {kSeeds + "/ioca-mmr.ica", 2625},
        {kRaster + "/tiff-bilevel-g3-L.tif", 1},
        {kRaster + "/gif-16.gif", 7},
        {kRaster + "/bmp-8bit.bmp", 9},
        {kSeeds + "/ptoca-text.ptx", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine_.fileType(instance_, c.path.c_str()), c.type) << c.path;
    }
    // A file that is not recognised leaves the last error as it was.
    engine_.fn<std::int32_t (*)()>("ImageEngChangeCore")();
    // ImageEngChangeCore has just set the last error to 2. A lookup that recorded a code of its
    // own for an unknown format would replace that 2.
    EXPECT_EQ(engine_.fileType(instance_, (kSeeds + "/ptoca-text.ptx").c_str()), 0u);
    EXPECT_EQ(engine_.error(), 2u);
    EXPECT_TRUE(traceLines().empty());

    // Unlike an unrecognised file, a null path and an unknown instance are errors, and both leave
    // code 5. instance_ + 1 stands for an instance this test was never given.
    EXPECT_EQ(engine_.fileType(instance_, nullptr), 0u);
    EXPECT_EQ(engine_.error(), 5u);
    EXPECT_EQ(engine_.fileType(instance_ + 1, (kSeeds + "/two-pages.afp").c_str()), 0u);
    EXPECT_EQ(engine_.error(), 5u);
}

TEST(ModcaEngineSettings, TheTiffSwitchIsWrittenOnFirstStartAndNoTurnsTiffOff)
{
    // With no settings file the engine has to write its default itself. The text is checked before
    // init, so loading the library is enough to write it.
    fs::remove(settingsFile());
    {
        LoadedEngine first(freshEngineCopy("first"));
        ASSERT_TRUE(first.loaded()) << dlerror();
        EXPECT_NE(qantest::fileContent(settingsFile()).find("TORVANE_TIFF=Yes"), std::string::npos);
        const std::uint32_t e = first.init();
        EXPECT_EQ(first.fileType(e, (kRaster + "/tiff-bilevel-g3-L.tif").c_str()), 1u);
        first.deInit(e);
    }
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the next copy loads. The copy must be a new one because the setting is read at load. "no" in
    // lower case has to work although the engine writes "Yes" with a capital.
    std::ofstream(settingsFile()) << "[Settings]\r\nTORVANE_TIFF=no\r\n";
    LoadedEngine off(freshEngineCopy("off"));
    ASSERT_TRUE(off.loaded()) << dlerror();
    const std::uint32_t e = off.init();
    EXPECT_EQ(off.fileType(e, (kRaster + "/tiff-bilevel-g3-L.tif").c_str()), 0u);
    // The other formats stay on, so the 0 above comes from the switch and not from an engine that
    // failed to start.
    EXPECT_EQ(off.fileType(e, (kSeeds + "/two-pages.afp").c_str()), 2596u);
    // Nor does its open-file filter offer them.
    char filter[256] = "";
    // The record carries a slot id in place of a pointer, so the local buffer is put behind a slot
    // for the call, and the answer is then read from the buffer itself.
    auto slot = plat::Slot<char>::adopt(filter);
    QzTextRecord record{sizeof filter, slot.id()};
    EXPECT_EQ(off.fn<std::int32_t (*)(std::uint32_t, std::int32_t, std::int32_t, void*)>("ImageEngGet")(e, 100, 0, &record), 1);
    slot.release();
    // The filter is made of label and pattern pairs, each part followed by "|", with one more "|"
    // at the end. The TIFF pair, which otherwise stands between IOCA and GIF, is gone as a whole.
    EXPECT_EQ(std::string(filter), "MO:DCA IS2 (*.mda;*.afp)|*.mda;*.afp|IOCA FS11 (*.ica)|*.ica|"
                                   "GIF - CompuServe GIF (*.gif)|*.gif||");
    off.deInit(e);
    // The fixture's engines use the same settings file. Left behind, it would turn TIFF off for
    // tests that expect type 1 for a TIFF file.
    fs::remove(settingsFile());
}

TEST_F(ModcaEngine, InstancesShareOneToolkitUntilTheLastGoes)
{
    // A version other than the default argument's is refused with 0 and code 5. No instance comes
    // of it, so there is nothing to end.
    EXPECT_EQ(engine_.init(0x10000), 0u);
    EXPECT_EQ(engine_.error(), 5u);
    const std::uint32_t second = engine_.init();
    ASSERT_NE(second, 0u);
    EXPECT_EQ(engine_.deInit(second), 1);
    // The first instance still reads files: its toolkit was not stopped.
    EXPECT_EQ(engine_.fileType(instance_, (kSeeds + "/two-pages.afp").c_str()), 2596u);
    // Ending the same instance twice is refused and does not touch the first one, which TearDown
    // still has to end with 1.
    EXPECT_EQ(engine_.deInit(second), 0);
    EXPECT_EQ(engine_.error(), 5u);
}

TEST_F(ModcaEngine, AFileThatCannotBeOpenedCountsNoPagesAndTracesItsCalls)
{
    const std::string missing = (qantest::dataHome() / "missing.afp").string();
    const std::uint32_t file = engine_.initFile(instance_, missing.c_str());
    ASSERT_NE(file, 0u);
    EXPECT_EQ(engine_.call1("ImageEngFileNumberOfPages", file) & 0xFFFF, 0u);
    // The number is not fixed here: the test takes whatever the toolkit gave and requires the same
    // one in both trace lines. With a code of 6353 each expected line would end in "=6353".
    const std::uint32_t code = engine_.error();
    EXPECT_NE(code, 0u);
    const std::string c = "=" + std::to_string(code);
    // The trace is read after both ImageEngInitFile and the page count, so this fixes the number
    // of attempts and their order, not which entry point made which.
    EXPECT_EQ(traceLines(), (std::vector<std::string>{
                                "SimTbsCreateByteFileSrc( (PUCHAR)pszFileName, 0, &hSrc, &rcStruct )" + c,
                                "SimTbsCreateByteFileSrc( (PUCHAR)(LPCSTR)m_strFileName, 0, &hSrc, &rcStruct )" + c,
                            }));

    // Such a file stays out of every document, with the toolkit's code.
    const std::uint32_t doc = engine_.call1("ImageEngInitDocument", instance_);
    ASSERT_NE(doc, 0u);
    // The refusal gives back the toolkit's own code, and the document stays usable: it answers
    // that the file is not in it, counts 0 pages and can be ended.
    EXPECT_EQ(engine_.call2("ImageEngAddFileToDocument", doc, file), 0);
    EXPECT_EQ(engine_.error(), code);
    EXPECT_EQ(engine_.call2("ImageEngIsFileInDocument", doc, file), 0);
    EXPECT_EQ(engine_.call1("ImageEngGetNumberOfPages", doc) & 0xFFFF, 0u);
    EXPECT_EQ(engine_.call1("ImageEngDeInitDocument", doc), 1u);
    EXPECT_EQ(engine_.call1("ImageEngDeInitFile", file), 1u);

    // No path: no file.
    EXPECT_EQ(engine_.initFile(instance_, nullptr), 0u);
    EXPECT_EQ(engine_.error(), 5u);
}

TEST_F(ModcaEngine, DocumentsAddTheirFilesPages)
{
    const std::string twoPages = kSeeds + "/two-pages.afp", onePage = kSeeds + "/image-object.afp";
    const std::uint32_t a = engine_.initFile(instance_, twoPages.c_str());
    const std::uint32_t b = engine_.initFile(instance_, onePage.c_str());
    const std::uint32_t pagesA = engine_.call1("ImageEngFileNumberOfPages", a);
    const std::uint32_t pagesB = engine_.call1("ImageEngFileNumberOfPages", b);
    ASSERT_EQ(pagesA, 2u);
    ASSERT_GE(pagesB, 1u);
    EXPECT_EQ(engine_.call1("ImageEngGetTypeOfFile", a), 2596u);

    const std::uint32_t doc = engine_.call1("ImageEngInitDocument", instance_);
    EXPECT_EQ(engine_.call2("ImageEngAddFileToDocument", doc, a), 1);
    EXPECT_EQ(engine_.call2("ImageEngAddFileToDocument", doc, b), 1);
    // Adding a file twice is refused with a code of its own, 10, and the page total below shows
    // that its pages are not counted again.
    EXPECT_EQ(engine_.call2("ImageEngAddFileToDocument", doc, a), 0);
    EXPECT_EQ(engine_.error(), 10u);
    EXPECT_EQ(engine_.call1("ImageEngGetNumberOfPages", doc), pagesA + pagesB);

    // Page 3 is the second file's first.
    const std::uint32_t page = engine_.fn<std::uint32_t (*)(std::uint32_t, std::uint16_t)>("ImageEngInitPage")(doc, 3);
    ASSERT_NE(page, 0u) << engine_.error();
    const auto size = engine_.fn<QzSizeRecord (*)(std::uint32_t)>("ImageEngGetPageSize")(page);
    const auto dpi = engine_.fn<QzSizeRecord (*)(std::uint32_t)>("ImageEngPageResolution")(page);
    EXPECT_GT(size.x, 0);
    EXPECT_GT(size.y, 0);
    EXPECT_EQ(dpi.x, dpi.y);
    // The scale is in thousandths and brings the smaller side to 32 units, with the fraction
    // dropped. For a page of 1700 by 2200, 32/1700 is 0.01882 and 32/2200 is 0.01454; the larger
    // gives 18.82, so 18.
    EXPECT_EQ(engine_.call1("ImageEngGetPageMinScale", page),
              static_cast<std::uint32_t>(std::max(32.0 / size.x, 32.0 / size.y) * 1000));
    EXPECT_EQ(engine_.call1("ImageEngDeInitPage", page), 1u);
    // The handle is dead after the first call, so ending the page again is refused as an unknown
    // handle would be.
    EXPECT_EQ(engine_.call1("ImageEngDeInitPage", page), 0u);
    EXPECT_EQ(engine_.error(), 5u);

    // Removing a file only takes it out of the document. The file itself lives on, and its handle
    // is still ended with 1 at the end of the test.
    EXPECT_EQ(engine_.call2("ImageEngRemoveFileFromDocument", doc, a), 1);
    EXPECT_EQ(engine_.call1("ImageEngGetNumberOfPages", doc), pagesB);
    EXPECT_EQ(engine_.call2("ImageEngIsFileInDocument", doc, b), 1);
    // A file deleted leaves the documents that held it.
    EXPECT_EQ(engine_.call1("ImageEngDeInitFile", b), 1u);
    EXPECT_EQ(engine_.call1("ImageEngGetNumberOfPages", doc), 0u);
    EXPECT_EQ(engine_.call1("ImageEngFileNumberOfPages", b), 0u);
    EXPECT_EQ(engine_.error(), 5u);
    EXPECT_EQ(engine_.call1("ImageEngDeInitDocument", doc), 1u);
    EXPECT_EQ(engine_.call1("ImageEngDeInitFile", a), 1u);
    // Refusals the engine makes itself, here codes 5 and 10, are not logged. The trace holds
    // failed toolkit calls.
    EXPECT_TRUE(traceLines().empty());
}

TEST_F(ModcaEngine, RefusesHandlesItDidNotHandOut)
{
    const std::uint32_t doc = engine_.call1("ImageEngInitDocument", instance_);
    const std::uint32_t file = engine_.initFile(instance_, (kSeeds + "/two-pages.afp").c_str());
    // A handle of another kind is refused as well as a made-up one.
    const struct {
        const char* name;
        std::uint32_t otherKind;
    } calls[] = {{"ImageEngDeInitDocument", file},  {"ImageEngGetNumberOfPages", file},
                 {"ImageEngDeInitPage", doc},       {"ImageEngDeInitFile", doc},
                 {"ImageEngReloadFile", doc},       {"ImageEngFileNumberOfPages", doc},
                 {"ImageEngGetTypeOfFile", doc},    {"ImageEngGetPageMinScale", file},
                 {"ImageEngGetPageMaxScale", file}, {"ImageEngInitDocument", file}};
    for (const auto& c : calls)
        for (std::uint32_t bad : {0u, 0x7FFFFFF1u, c.otherKind}) {
            // Sets the last error to another value first. Without it, the 5 left by the round
            // before would satisfy the check even if this call recorded nothing.
            engine_.fn<std::int32_t (*)()>("ImageEngChangeCore")();
            EXPECT_EQ(engine_.call1(c.name, bad) & 0xFFFF, 0u) << c.name << " " << bad;
            EXPECT_EQ(engine_.error(), 5u) << c.name << " " << bad;
        }
    // First the second argument is of the wrong kind, then the first, so both are shown to be
    // checked.
    EXPECT_EQ(engine_.call2("ImageEngAddFileToDocument", doc, doc), 0);
    EXPECT_EQ(engine_.error(), 5u);
    EXPECT_EQ(engine_.call2("ImageEngAddFileToDocument", file, file), 0);
    EXPECT_EQ(engine_.error(), 5u);
    // Both handles still end with 1, although the loop passed doc to ImageEngDeInitFile and file
    // to ImageEngDeInitDocument: a refused call destroys nothing.
    EXPECT_EQ(engine_.call1("ImageEngDeInitDocument", doc), 1u);
    EXPECT_EQ(engine_.call1("ImageEngDeInitFile", file), 1u);
}

TEST_F(ModcaEngine, AnswersItsTablesAndTexts)
{
    auto get = engine_.fn<std::int32_t (*)(std::uint32_t, std::int32_t, std::int32_t, void*)>("ImageEngGet");
    const std::string filter = "MO:DCA IS2 (*.mda;*.afp)|*.mda;*.afp|IOCA FS11 (*.ica)|*.ica|"
                               "TIFF Format (*.tif;*.tiff)|*.tif;*.tiff|GIF - CompuServe GIF (*.gif)|*.gif||";
    // The size must cover the text and its terminating zero. One byte less, just the text's
    // length, gives 0 and leaves the buffer empty, with no part of the filter in it.
    for (std::uint32_t size : {static_cast<std::uint32_t>(filter.size()), static_cast<std::uint32_t>(filter.size() + 1)}) {
        char buffer[256] = "";
        auto slot = plat::Slot<char>::adopt(buffer);
        QzTextRecord record{size, slot.id()};
        EXPECT_EQ(get(instance_, 100, 0, &record), size > filter.size() ? 1 : 0) << size;
        EXPECT_EQ(std::string(buffer), size > filter.size() ? filter : "") << size;
        slot.release();
    }
    // Query 102 gives the number of entries that query 101 writes. Query 101 is not told how long
    // the array is, so the count has to be certain before the vector of 7 is passed; hence ASSERT.
    std::int32_t count = 0;
    EXPECT_EQ(get(instance_, 102, 0, &count), 1);
    ASSERT_EQ(count, 7);
    std::vector<QzFileTypeEntry> types(7);
    EXPECT_EQ(get(instance_, 101, 0, types.data()), 1);
    EXPECT_EQ(types[0].type, 2596u);
    EXPECT_STREQ(types[2].extension, ".TIF");
    EXPECT_STREQ(types[6].description, "JPG - JPEG (*.jpg)");

    // answer is the return value and written is what lands in out. The -7 put there beforehand
    // shows whether anything was written: index 8 returns 0 and leaves it, while 2625 and 4 return
    // 1 and write 0.
    const struct {
        std::int32_t index, answer, written;
    } lookups[] = {{2596, 1, 1}, {1, 1, 1}, {5, 1, 1}, {2625, 1, 0}, {4, 1, 0}, {8, 0, -7}};
    for (const auto& l : lookups) {
        std::int32_t out = -7;
        EXPECT_EQ(get(instance_, 300, l.index, &out), l.answer) << l.index;
        EXPECT_EQ(out, l.written) << l.index;
    }

    auto text = engine_.fn<std::int32_t (*)(std::uint32_t, char*, std::uint16_t)>("ImageEngGetErrorString");
    // A known text is cut to fit: size 6 leaves "Unres" and the zero. An unknown code gives "Error
    // 42.", 9 characters or 10 with the zero, yet size 10 yields an empty string and only 11
    // yields the text. The call returns 1 in all these cases, so a caller cannot tell from the
    // result that the text is missing.
    const struct {
        std::uint32_t code;
        std::uint16_t size;
        const char* text;
    } texts[] = {{6303, 2048, "Invalid data encountered\nin document."}, {3401, 6, "Unres"},
                 {42, 10, ""}, {42, 11, "Error 42."}, {6353, 2048, "File open failed."}};
    for (const auto& t : texts) {
        char buffer[2048] = "";
        EXPECT_EQ(text(t.code, buffer, t.size), 1);
        EXPECT_STREQ(buffer, t.text) << t.code << " " << t.size;
    }

    auto capability = engine_.fn<std::int32_t (*)(std::uint32_t, std::int32_t)>("ImageEngCapability");
    for (std::int32_t code : {1, 2, 3, 5, 14, 1000, 1001})
        EXPECT_EQ(capability(instance_, code), 1) << code;
    for (std::int32_t code : {4, 15, 16, 2000})
        EXPECT_EQ(capability(instance_, code), 0) << code;
}

// The viewer's form lookup as the tests give it.
std::string gFormAsked;
// The lookup is registered as a plain function pointer and formLookup has no argument for the
// test's own data, so the question and the answer travel through these globals.
std::string gFormPath;
std::int32_t gFormAnswer = 0;
// Writes the path even when the answer is 0. The "not found" case thus hands over a path that
// would open, and shows that the engine goes by the answer and not by the path.
std::int32_t formLookup(const char* name, char* path, std::uint32_t size)
{
    gFormAsked = name;
    std::snprintf(path, size, "%s", gFormPath.c_str());
    return gFormAnswer;
}

TEST_F(ModcaEngine, FormsAreLookedUpByTheirNameInCodePage850)
{
    // The toolkit callback is called directly here, with the file handle as its last argument. The
    // file belongs to instance_, on which the lookup is registered.
    auto locate = engine_.fn<void (*)(const SIMNLSNAME*, std::uintptr_t*, std::uintptr_t)>("locateFormCB");
    ASSERT_TRUE(locate);
    const std::string formFile = kSeeds + "/two-pages.afp";
    const std::uint32_t file = engine_.initFile(instance_, formFile.c_str());

    // The name "F1FORM" in code page 500, as iconv writes it.
    const fs::path ebcdic = qantest::dataHome() / "name.500";
    // The name ends in byte 0xE9, octal 351, which is outside ASCII, so a conversion that handles
    // only plain letters would show. Each character is one byte in both code pages, hence the 7
    // bytes expected below.
    std::ofstream(ebcdic) << qantest::commandOutput("printf 'F1FORM\\351' | iconv -f IBM850 -t IBM500");
    const std::string name500 = qantest::fileContent(ebcdic);
    ASSERT_EQ(name500.size(), 7u);
    // The expected name comes from iconv, so the engine's conversion is held against an
    // independent one. Going through the file keeps the raw bytes out of the shell command.
    const std::string name850 = qantest::commandOutput("iconv -f IBM500 -t IBM850 " + ebcdic.string());

    // Starts at 1 so that a 0 afterwards proves the callback cleared it and did not just leave it
    // alone.
    std::uintptr_t slot = 1;
    const SIMNLSNAME name{name500.data(), static_cast<std::uint32_t>(name500.size()), 500};
    locate(&name, &slot, file);
    EXPECT_EQ(slot, 0u) << "no lookup registered yet";
    EXPECT_TRUE(gFormAsked.empty());

    auto reg = engine_.fn<std::int32_t (*)(std::uint32_t, QzFormCallback)>("ImageEngRegFormCallback");
    EXPECT_EQ(reg(instance_, formLookup), 1);

    // An empty path with the answer 1 counts as not found and must not even be tried, so its trace
    // is empty. A path to a missing file is tried once and leaves one line.
    const struct {
        const char* what;
        std::int32_t answer;
        std::string path;
        bool found;
        std::vector<std::string> trace;
    } cases[] = {
        {"found", 1, formFile, true, {}},
        {"not found", 0, formFile, false, {}},
        {"found with no path", 1, "", false, {}},
        {"a path that is not there", 1, (qantest::dataHome() / "gone.afp").string(), false,
         {"SimTbsCreateByteFileSrc( (PUCHAR)lpszFilename, 0, &hSrc, &rcStruct )"}},
    };
    for (const auto& c : cases) {
        // The log, the name asked for and the slot are all reset, so no case can pass on what the
        // one before it left behind.
        fs::remove(traceFile());
        gFormAsked.clear();
        gFormAnswer = c.answer;
        gFormPath = c.path;
        slot = 1;
        locate(&name, &slot, file);
        EXPECT_EQ(gFormAsked, name850) << c.what;
        EXPECT_EQ(slot != 0, c.found) << c.what;
        std::vector<std::string> lines = traceLines();
        // Drops "=" and the code, which is not fixed for this case. The last "=" is the one that
        // counts, as the call text stands before it.
        for (std::string& l : lines)
            l = l.substr(0, l.rfind('='));
        EXPECT_EQ(lines, c.trace) << c.what;
        if (slot) {
            // The form's first page, now the caller's.
            rcStruct rc{sizeof(rcStruct), 0};
            SimRationalPair extents{};
            // The toolkit's functions answer 0 for success, where the engine's entry points answer
            // 1. The query shows that the handle is a live page before it is destroyed.
            EXPECT_EQ(SimTbsQueryPageExtents(static_cast<SimHandle>(slot), 2, &extents, &rc), 0) << c.what;
            EXPECT_EQ(SimTbsDestroyPage(static_cast<SimHandle>(slot), &rc), 0) << c.what;
        }
    }

    // A name already in 850 reaches the lookup as it is.
    const SIMNLSNAME plain{"O1OVER", 6, 850};
    // With the answer 0 no page is made, so there is none to destroy after this call.
    gFormAnswer = 0;
    locate(&plain, &slot, file);
    EXPECT_EQ(gFormAsked, "O1OVER");
    engine_.call1("ImageEngDeInitFile", file);
}

TEST_F(ModcaEngine, TheViewersLookupFindsFormsInItsFormsFolder)
{
    const fs::path forms = qantest::dataHome() / "forms";
    fs::create_directories(forms);
    fs::copy_file(kSeeds + "/stand-alone-overlay.afp", forms / "O1LOGO.afp", fs::copy_options::overwrite_existing);
    char path[viewer::kFormPathSize] = "x";
    // Lower case finds "O1LOGO.afp": the lookup ignores case and supplies the extension, and the
    // path it returns has the file's real spelling.
    EXPECT_EQ(viewer::LocateForm("o1logo", path, sizeof path), 1);
    EXPECT_EQ(fs::path(path), forms / "O1LOGO.afp");
    EXPECT_EQ(viewer::LocateForm("O1NONE", path, sizeof path), 0);
    EXPECT_STREQ(path, "");
    // The path's length plus its zero. One byte less has to fail and leave an empty string, since
    // a shortened path could name another file.
    const std::size_t fits = (forms / "O1LOGO.afp").string().size() + 1;
    EXPECT_EQ(viewer::LocateForm("O1LOGO", path, static_cast<std::uint32_t>(fits - 1)), 0) << "no path cut short";
    EXPECT_STREQ(path, "");
    fs::remove_all(forms);
}

} // namespace

namespace {

// A TIFF compressed in a way the toolkit does not decode, whose samples
// have a depth it does not draw, or with an alpha sample in compressed data,
// is told as such, with what it reads, in place of the toolkit's invalid
// data.
TEST_F(ModcaEngine, ATiffOfACompressionItCannotReadSaysWhichItReads)
{
    const fs::path folder = qantest::freshFolder("modca-compressions");
    constexpr const char* kCompressionsRead = "\nThe viewer reads TIFF files that are uncompressed or compressed with "
                                              "PackBits, CCITT Group 3 or Group 4.";
    // pages is 0 exactly where a text is expected. reads starts with a line break, so said and
    // reads joined make the whole text. Rows that leave out type get "grayscale". The last two
    // rows show that an alpha sample is refused only when the data are compressed.
    const struct {
        const char* compress;
        int depth;
        std::uint32_t pages;
        const char* said;    // the first line of the error's text; null: none
        const char* reads;   // its second line
        const char* type = "grayscale";
    } cases[] = {
        {"LZW", 8, 0, "This TIFF file is compressed with LZW, which the viewer cannot read.", kCompressionsRead},
        {"Zip", 8, 0, "This TIFF file is compressed with Deflate (Zip), which the viewer cannot read.", kCompressionsRead},
        {"JPEG", 8, 0, "This TIFF file is compressed with JPEG, which the viewer cannot read.", kCompressionsRead},
        {"None", 8, 1, nullptr, nullptr},
        {"None", 16, 0, "This TIFF file has 16 bits a sample, which the viewer cannot draw.",
         "\nThe viewer reads TIFF files of 1, 4 or 8-bit grey or palette colour and of 8-bit RGB colour."},
        {"None", 4, 1, nullptr, nullptr},
        {"RLE", 8, 0, "This TIFF file has an alpha (transparency) sample in compressed data, which the viewer cannot draw.",
         "\nThe viewer reads TIFF files with an alpha sample when they are uncompressed.", "grayscalealpha"},
        {"None", 8, 1, nullptr, nullptr, "grayscalealpha"},
    };
    auto text = engine_.fn<std::int32_t (*)(std::uint32_t, char*, std::uint16_t)>("ImageEngGetErrorString");
    for (const auto& c : cases) {
        // The type is part of the name because compression and depth alone repeat:
        // None8grayscale.tif and None8grayscalealpha.tif are different cases.
        const std::string path =
            (folder / (std::string(c.compress) + std::to_string(c.depth) + c.type + ".tif")).string();
        // Error output is merged in, so any message from convert stops the test here and is not
        // mistaken later for a refusal by the engine.
        ASSERT_EQ(qantest::commandOutput("convert -size 200x100 xc:white -fill black -draw 'rectangle 20,20 80,80' "
                                         "-depth " + std::to_string(c.depth) + " -alpha " +
                                         (std::string(c.type) == "grayscale" ? "off" : "on") + " -type " + c.type +
                                         " -compress " +
                                         std::string(c.compress) + " '" + path + "' 2>&1"),
                  "");
        engine_.fn<std::int32_t (*)()>("ImageEngChangeCore")();
        const std::uint32_t file = engine_.initFile(instance_, path.c_str());
        ASSERT_NE(file, 0u);
        EXPECT_EQ(engine_.call1("ImageEngFileNumberOfPages", file) & 0xFFFF, c.pages) << c.compress << c.depth;
        const std::uint32_t doc = engine_.call1("ImageEngInitDocument", instance_);
        EXPECT_EQ(engine_.call2("ImageEngAddFileToDocument", doc, file), c.said ? 0 : 1) << c.compress << c.depth;
        // The text is fetched straight after the refused add, before another engine call can set a
        // different last error.
        if (c.said) {
            char said[2048] = "";
            ASSERT_EQ(text(engine_.error(), said, sizeof said), 1);
            EXPECT_EQ(std::string(said), std::string(c.said) + c.reads) << c.compress << c.depth;
        }
        EXPECT_EQ(engine_.call1("ImageEngDeInitDocument", doc), 1u);
        EXPECT_EQ(engine_.call1("ImageEngDeInitFile", file), 1u);
    }
}

} // namespace

namespace {

// A bitmap of 16 or 32 bits a pixel, or one stored top-down, is told as such,
// with what the viewer reads, where its box said the document held invalid
// data; a 24-bit bitmap stored bottom-up opens.
TEST_F(ModcaEngine, ABitmapOfADepthItCannotDrawSaysWhichItReads)
{
    const fs::path folder = qantest::freshFolder("modca-bitmaps");
    constexpr const char* kReads = "\nThe viewer reads bitmaps of 1, 4, 8 or 24 bits a pixel, stored bottom-up.";
    const std::string upright = (folder / "upright.bmp").string();
    ASSERT_EQ(qantest::commandOutput("convert -size 40x30 xc:orange BMP3:'" + upright + "' 2>&1"), "");
    std::string topDown = qantest::fileContent(upright);
    // The file header takes 14 bytes, and the info header's size and width 4 each, so the height
    // starts at 14 + 8 = 22. A negative height marks rows stored from the top. The pixel rows are
    // left as they are, since only the refusal is tested.
    const std::int32_t height = -30;   // the info header's height, at byte 22
    std::memcpy(topDown.data() + 22, &height, sizeof height);
    // The last row uses the same bytes as "top-down.bmp" but with the height still positive, so
    // the sign alone decides between the refusal and the opening.
    const struct {
        const char* name;
        std::string made;   // the convert options, or the bytes themselves
        bool bytes;
        const char* said;   // the first line of the error's text; null: the bitmap opens
    } cases[] = {
        {"alpha-32.bmp", "-alpha on", false, "This bitmap has 32 bits a pixel, which the viewer cannot draw."},
        {"rgb565-16.bmp", "-define bmp:subtype=RGB565", false,
         "This bitmap has 16 bits a pixel, which the viewer cannot draw."},
        {"top-down.bmp", topDown, true, "This bitmap is stored top-down, which the viewer cannot draw."},
        {"upright-24.bmp", qantest::fileContent(upright), true, nullptr},
    };
    auto text = engine_.fn<std::int32_t (*)(std::uint32_t, char*, std::uint16_t)>("ImageEngGetErrorString");
    for (const auto& c : cases) {
        const std::string path = (folder / c.name).string();
        // The stream is a temporary and closes at the end of its statement, so the file is
        // complete before the engine opens it.
        if (c.bytes)
            std::ofstream(path, std::ios::binary) << c.made;
        else
            ASSERT_EQ(qantest::commandOutput("convert -size 40x30 xc:orange " + c.made + " '" + path + "' 2>&1"), "");
        engine_.fn<std::int32_t (*)()>("ImageEngChangeCore")();
        const std::uint32_t file = engine_.initFile(instance_, path.c_str());
        ASSERT_NE(file, 0u) << c.name;
        const std::uint32_t doc = engine_.call1("ImageEngInitDocument", instance_);
        EXPECT_EQ(engine_.call2("ImageEngAddFileToDocument", doc, file), c.said ? 0 : 1) << c.name;
        if (c.said) {
            char said[2048] = "";
            ASSERT_EQ(text(engine_.error(), said, sizeof said), 1);
            EXPECT_EQ(std::string(said), std::string(c.said) + kReads) << c.name;
        }
        EXPECT_EQ(engine_.call1("ImageEngDeInitDocument", doc), 1u);
        EXPECT_EQ(engine_.call1("ImageEngDeInitFile", file), 1u);
    }
}

} // namespace

namespace {

// A picture file that holds no picture (nothing at all, or a header with no
// image after it) or that was cut short is refused with the toolkit's code,
// never counted as a blank page, and its text says why in words, where it
// once read "Error 3400.".
TEST_F(ModcaEngine, AnImageFileWithNoPictureIsRefused)
{
    const fs::path folder = qantest::freshFolder("modca-no-picture");
    const std::string gif = qantest::fileContent(kRaster + "/gif-16.gif");
    const std::string tiff = (folder / "whole.tif").string();
    // Uncompressed, 300 x 200 pixels at 8 bits take at least 60000 bytes, so the cut to a third
    // below is sure to lose picture data.
    ASSERT_EQ(qantest::commandOutput("convert -size 300x200 gradient: -depth 8 -compress none '" + tiff + "' 2>&1"), "");
    const std::string whole = qantest::fileContent(tiff);
    // A GIF starts with a 6-byte signature and version and a 7-byte screen descriptor, so 6 bytes
    // end after the first and 13 after both. 0x3B is the trailer: that file is closed properly yet
    // holds no image.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.gif", ""},
        {"signature.gif", gif.substr(0, 6)},
        {"screen.gif", gif.substr(0, 13)},
        {"screen-and-trailer.gif", gif.substr(0, 13) + "\x3B"},
        {"cut-short.gif", gif.substr(0, gif.size() / 2)},
        {"cut-short.tif", whole.substr(0, whole.size() / 3)},
        {"empty.bmp", ""},
    };
    auto text = engine_.fn<std::int32_t (*)(std::uint32_t, char*, std::uint16_t)>("ImageEngGetErrorString");
    for (const auto& c : cases) {
        const std::string path = (folder / c.name).string();
        std::ofstream(path, std::ios::binary) << c.bytes;
        engine_.fn<std::int32_t (*)()>("ImageEngChangeCore")();
        const std::uint32_t file = engine_.initFile(instance_, path.c_str());
        ASSERT_NE(file, 0u) << c.name;
        EXPECT_EQ(engine_.call1("ImageEngFileNumberOfPages", file) & 0xFFFF, 0u) << c.name;
        const std::uint32_t doc = engine_.call1("ImageEngInitDocument", instance_);
        EXPECT_EQ(engine_.call2("ImageEngAddFileToDocument", doc, file), 0) << c.name;
        // Empty, header-only and cut-short files of the three formats all end in the same code, so
        // one text has to fit them all.
        EXPECT_EQ(engine_.error(), 3400u) << c.name;
        char said[2048] = "";
        ASSERT_EQ(text(engine_.error(), said, sizeof said), 1);
        EXPECT_EQ(std::string(said), "This file is incomplete: it ends before its data do.\n"
                                     "It is empty, or it was cut short while it was copied or written.")
            << c.name;
        // The refused file leaves nothing behind in the document, which still counts no pages.
        EXPECT_EQ(engine_.call1("ImageEngGetNumberOfPages", doc) & 0xFFFF, 0u) << c.name;
        EXPECT_EQ(engine_.call1("ImageEngDeInitDocument", doc), 1u);
        EXPECT_EQ(engine_.call1("ImageEngDeInitFile", file), 1u);
    }
}

} // namespace
