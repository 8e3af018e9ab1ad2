// Documents, files and pages on the fake engines: numbering, removal,
// initialisation counts, the question bit, showing a page, choosing the
// engine for a file, capabilities and capture devices.

#include "viewer/engines/manager/tests/manager_fixture.h"

#include "platform/window.h"
#include "viewer/engines/manager/devicecontext.h"

using namespace mgrtest;
using namespace qzimg;

namespace {

// Starts every test with two engines that accept different extensions and with one empty document,
// then drives files and pages through the manager. Results are checked on both sides: what the
// manager answers, and which calls the engines' logs show. The scripts differ in devices,
// capabilities, refusal and file types, so an answer reveals which engine gave it.
class ModelTest : public ManagerTest {
protected:
    void SetUp() override
    {
        // The base must run first, because it creates the folder that the engines are copied into.
        ManagerTest::SetUp();
        a_ = engine("ORVa.ENG", "accept=.fka\ndevices=2\ncaps=2000,16");
        b_ = engine("UMOTb.ENG", "accept=.fkb\ndevices=3\ncaps=3000\nrefuse=0x10000003\ntypes=2");
        // The order fixes the numbers that the tests use: a_ is engine 1 and b_ is engine 2.
        writeList({a_, b_});
        server_ = start();
        ASSERT_NE(server_, 0u);
        doc_ = static_cast<QZIMG_HANDLE>(qzImgDo(server_, QZDSP_DO_INIT_DOCUMENT, 0, nullptr));
        ASSERT_NE(doc_, 0u);
    }

    // Finds the numbers by trying to open pages 1 to 10, so gaps show up as well; a document with
    // pages beyond 10 would be reported short.
    std::vector<int> pageNumbers()
    {
        std::vector<int> numbers;
        for (int n = 1; n <= 10; ++n) {
            if (qzImgDo(doc_, QZDSP_DO_INIT_PAGE, n, nullptr) != 0) {
                numbers.push_back(n);
                qzImgDo(static_cast<QZIMG_HANDLE>(qzImgDo(doc_, QZDSP_DO_INIT_PAGE, n, nullptr)), QZDSP_DO_DEINIT_PAGE,
                        0, nullptr);
            }
        }
        return numbers;
    }

    std::string a_, b_;
    QZIMG_HANDLE server_ = 0;
    QZIMG_HANDLE doc_ = 0;
};

} // namespace

TEST_F(ModelTest, PagesOfTwoFilesAreNumberedInTurnAndKeepTheirNumbers)
{
    const std::uint32_t first = addFile(server_, doc_, document("three.fka", 3));
    const std::uint32_t second = addFile(server_, doc_, document("two.fkb", 2));
    EXPECT_EQ(qzImgGet(doc_, QZDSP_GET_NUM_PAGES, 0, nullptr), 5);
    EXPECT_EQ(pageNumbers(), (std::vector<int>{1, 2, 3, 4, 5}));
    // The first file holds pages 1 to 3, so the second one starts at 4.
    EXPECT_EQ(qzImgGet(doc_, QZIMG_GET_FILE_PAGE_IN_DOC, second, nullptr), 4);
    EXPECT_EQ(qzImgGet(doc_, QZIMG_GET_DOC_NUM_FILES, 0, nullptr), 2);
    // Each file went to the engine that accepts it.
    EXPECT_EQ(countLines(engineLog(a_), "InitFile"), 1);
    EXPECT_EQ(countLines(engineLog(b_), "InitFile"), 1);

    // A first page number already in the document is refused.
    const std::string third = document("one.fka", 1);
    const auto file = static_cast<std::uint32_t>(qzImgDo(server_, QZIMG_DO_INIT_FILE, 0, const_cast<char*>(third.c_str())));
    // 2 << 16 asks for first page 2, which the three-page file already holds.
    EXPECT_EQ(qzImgSet(doc_, QZDSP_SET_DOC_ADDFILE, 2 << 16, reinterpret_cast<void*>(std::uintptr_t{file})), 0);
    const LastError taken = lastError(doc_);
    EXPECT_EQ(taken.code, managerError(34));
    EXPECT_NE(taken.text.find("\r\n\r\n(occurred in \"qzImgSet (QZDSP_SET_DOC_ADDFILE)\")"), std::string::npos);

    EXPECT_EQ(qzImgSet(doc_, QZDSP_SET_DOC_REMOVEFILE, 0, reinterpret_cast<void*>(std::uintptr_t{first})), 1);
    EXPECT_EQ(qzImgGet(doc_, QZDSP_GET_NUM_PAGES, 0, nullptr), 2);
    // The remaining pages are not moved down to 1 and 2, so numbers a caller has kept stay valid.
    EXPECT_EQ(pageNumbers(), (std::vector<int>{4, 5}));
    // The removed file was the only one of this engine, so the engine's side of the document is
    // closed with it.
    EXPECT_EQ(countLines(engineLog(a_), "DeInitDocument"), 1);

    // A closed file is no file; documents keep the pages it gave them.
    EXPECT_EQ(qzImgDo(second, QZIMG_DO_DEINIT_FILE, 0, nullptr), 1);
    EXPECT_EQ(qzImgGet(second, QZDSP_GET_FILE_NUM_PAGES, 0, nullptr), 0);
    EXPECT_EQ(lastError(0).code, managerError(12));
    // The file can no longer be looked up in the document, although its two pages still count
    // below.
    EXPECT_EQ(qzImgGet(doc_, QZIMG_GET_FILE_PAGE_IN_DOC, second, nullptr), 0);
    EXPECT_EQ(lastError(doc_).code, managerError(33));
    EXPECT_EQ(qzImgGet(doc_, QZDSP_GET_NUM_PAGES, 0, nullptr), 2);
}

TEST_F(ModelTest, OnlyTheFirstInitialisationAndTheLastReleaseReachTheEngine)
{
    addFile(server_, doc_, document("three.fka", 3));
    const auto page = static_cast<QZIMG_HANDLE>(qzImgDo(doc_, QZDSP_DO_INIT_PAGE, 2, nullptr));
    ASSERT_NE(page, 0u);
    // Opening the same page again returns the same handle and raises a count; two opens need two
    // releases.
    EXPECT_EQ(qzImgDo(doc_, QZDSP_DO_INIT_PAGE, 2, nullptr), static_cast<std::intptr_t>(page));
    EXPECT_EQ(countLines(engineLog(a_), "InitPage"), 1);
    EXPECT_EQ(qzImgDo(page, QZDSP_DO_DEINIT_PAGE, 0, nullptr), 1);
    // One of the two opens is still held, so the engine must not hear of the release yet.
    EXPECT_EQ(countLines(engineLog(a_), "DeInitPage"), 0);
    EXPECT_EQ(qzImgDo(page, QZDSP_DO_DEINIT_PAGE, 0, nullptr), 1);
    EXPECT_EQ(countLines(engineLog(a_), "DeInitPage"), 1);
    // One release too many fails, but the page still belongs to its document, so its handle keeps
    // an error record of its own.
    EXPECT_EQ(qzImgDo(page, QZDSP_DO_DEINIT_PAGE, 0, nullptr), 0);
    const LastError e = lastError(page);
    EXPECT_EQ(e.code, managerError(30));
    EXPECT_NE(e.text.find("(occurred in \"CqzImgPage::DeInitPage\")"), std::string::npos);
    EXPECT_EQ(qzImgDo(doc_, QZDSP_DO_INIT_PAGE, 9, nullptr), 0);
    // Asking for a page beyond the last returns 0 without an error, so callers can probe for
    // pages.
    EXPECT_EQ(lastError(doc_).code, 0);

    // The question bit asks only whether a code is handled.
    EXPECT_EQ(qzImgGet(page, 0x8000 + QZDSP_GET_NUM_PAGES, 0, nullptr), 1);
    EXPECT_EQ(qzImgGet(page, 0x8000 + 1005, 0, nullptr), 0);
    const LastError unhandled = lastError(page);
    EXPECT_EQ(unhandled.code, managerError(35));
    EXPECT_NE(unhandled.text.find("(occurred in \"qzImgGet\")"), std::string::npos);
    EXPECT_EQ(qzImgDo(server_, 0x8000 + 22003, 0, nullptr), 0);
    // A page setting asked of a server still gets 1: the question concerns the code, not the kind
    // of handle. Used for real on the wrong kind, as below, a code fails with 18.
    EXPECT_EQ(qzImgSet(server_, 0x8000 + QZDSP_SET_PAGE_SCALE, 0, nullptr), 1);
    // Codes on the wrong kind of handle.
    EXPECT_EQ(qzImgGet(doc_, QZDSP_GET_PAGE_HWND, 0, nullptr), 0);
    const LastError notPage = lastError(doc_);
    EXPECT_EQ(notPage.code, managerError(18));
    EXPECT_NE(notPage.text.find("\r\n\r\nin \"qzImgGet (QZDSP_GET_PAGE_HWND)\""), std::string::npos);
}

TEST_F(ModelTest, PageSettingsAreCheckedAndShowingUsesThemAndTheDeviceContext)
{
    addFile(server_, doc_, document("three.fka", 3));
    const auto page = static_cast<QZIMG_HANDLE>(qzImgDo(doc_, QZDSP_DO_INIT_PAGE, 1, nullptr));
    // Values that must be refused, each with its own error: a scale of 0 gives 15, an unknown fit
    // mode 6, a rotation of 45 degrees 7, no device context 20, and a number that is no window 19.
    struct Case {
        std::uint32_t code;
        std::intptr_t value;
        std::uint16_t error;
    } cases[] = {
        {QZDSP_SET_PAGE_SCALE, 0, 15}, {QZDSP_SET_PAGE_FIT_MODE, 9, 6}, {QZDSP_SET_PAGE_ROTATION, 45, 7},
        {QZDSP_SET_PAGE_HDC, 0, 20},   {QZDSP_SET_PAGE_HWND, 0x7777, 19},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qzImgSet(page, c.code, c.value, nullptr), 0) << c.code;
        EXPECT_EQ(lastError(page).code, managerError(c.error)) << c.code;
    }
    // After the refusals the page still has the settings it began with, fit mode 5 and scale 0.
    EXPECT_EQ(qzImgGet(page, QZDSP_GET_PAGE_FIT_MODE, 0, nullptr), 5);
    EXPECT_EQ(qzImgGet(page, QZDSP_GET_PAGE_SCALE, 0, nullptr), 0);

    // Without a device context or a window there is nothing to draw into.
    EXPECT_EQ(qzImgDo(page, QZDSP_DO_SHOW_PAGE, 0, nullptr), 0);
    EXPECT_EQ(lastError(page).code, managerError(21));

    DeviceContext dc{640, 480};
    // Registers the local object so that its id can stand in for a device context handle. The
    // registration must end before the object does.
    plat::Slot<DeviceContext> dcSlot = plat::Slot<DeviceContext>::adopt(&dc);
    ASSERT_EQ(qzImgSet(page, QZDSP_SET_PAGE_HDC, dcSlot.id(), nullptr), 1);
    ASSERT_EQ(qzImgSet(page, QZDSP_SET_PAGE_ROTATION, 90, nullptr), 1);
    EXPECT_EQ(qzImgDo(page, QZDSP_DO_SHOW_PAGE, 0, nullptr), 1);
    // The engine gets other fit numbers than the caller sets: mode 5 arrives as 104, and mode 2
    // further down as 101. With no rectangle given, the whole 640 by 480 context is the target.
    EXPECT_NE(engineLog(a_).find("fit 104 rotation 90 dest 640x480"), std::string::npos) << engineLog(a_);
    // The scale was 0 until now; showing the page stores the one that the engine worked out.
    EXPECT_EQ(qzImgGet(page, QZDSP_GET_PAGE_SCALE, 0, nullptr), 77);
    // Whatever state is saved on the context for drawing must be restored by the time the call
    // returns.
    EXPECT_EQ(dc.savedStates, 0);

    // A record of the caller's gets the engine's rectangles and scale back.
    QzShowRecord record{};
    record.dc = dcSlot.id();
    record.fit = 2;
    record.destination = {0, 0, 100, 50};
    EXPECT_EQ(qzImgDo(page, QZDSP_DO_SHOW_PAGE, 0, &record), 1);
    EXPECT_EQ(record.scale, 77);
    // The engine fills the source with 1, 2, 3, 4, so the right edge is 3.
    EXPECT_EQ(record.source.right, 3);
    EXPECT_NE(engineLog(a_).find("fit 101 rotation 0 dest 100x50"), std::string::npos);
    // Palette requests take a window and a usable context; the engine's value comes back.
    plat::Window window;
    ASSERT_TRUE(window.create());
    QzPaletteRecord palette{window.handle().id, dcSlot.id(), 0};
    EXPECT_EQ(qzImgDo(page, QZDSP_DO_QUERY_NEW_PALETTE, 0, &palette), 1);
    EXPECT_EQ(palette.value, 42);
    palette.window = 0;
    EXPECT_EQ(qzImgDo(page, QZDSP_DO_PALETTE_CHANGED, 0, &palette), 0);
    EXPECT_EQ(lastError(page).code, managerError(19));
    dcSlot.release();
    // A context that is gone cannot be set.
    EXPECT_EQ(qzImgSet(page, QZDSP_SET_PAGE_HDC, record.dc, nullptr), 0);
    EXPECT_EQ(lastError(page).code, managerError(20));

    QzRect rect{0, 0, 10, 10};
    // The size is packed into one value, width in the low 16 bits and height above them: 100 |
    // (200 << 16) arrives as 100x200.
    EXPECT_NE(qzImgDo(page, QZDSP_DO_PAGE_RECT_TO_BITMAP, 100 | (200 << 16), &rect), 0);
    EXPECT_NE(engineLog(a_).find("RectOfPageToBitmap 100x200"), std::string::npos);
    QzSizeRecord size{};
    EXPECT_EQ(qzImgGet(page, QZDSP_GET_PAGE_SIZE, 0, &size), 0);   // 0 by 5 is a size, not a failure
    EXPECT_EQ(size.y, 5);
    // The return value alone cannot tell this size from a failure; the error code, which stays 0,
    // can.
    EXPECT_EQ(lastError(page).code, 0);
}

TEST_F(ModelTest, TheFirstEngineThatAcceptsAFileOwnsIt)
{
    // Both accept: the lower number wins.
    const std::string both = engine("ORVboth.ENG", "accept=.fkb");
    writeList({both, b_});
    // The second server reads the new list, while server_ keeps the engines it loaded before.
    const QZIMG_HANDLE h = start();
    const std::string path = document("x.fkb", 1);
    EXPECT_NE(qzImgDo(h, QZIMG_DO_INIT_FILE, 0, const_cast<char*>(path.c_str())), 0);
    EXPECT_EQ(countLines(engineLog(both), "InitFile"), 1);

    // Nobody accepts: the last answer decides the error.
    const std::string nobody = document("x.none", 1);
    // Both engines refuse, a_ with the default answer and b_, asked last, with 0x10000003; that
    // second answer is the one behind error 38.
    EXPECT_EQ(qzImgDo(server_, QZIMG_DO_INIT_FILE, 0, const_cast<char*>(nobody.c_str())), 0);
    const LastError e = lastError(server_);
    EXPECT_EQ(e.code, managerError(38));
    EXPECT_NE(e.text.find("\r\n\r\n(file: \"" + nobody + "\")"), std::string::npos) << e.text;
    EXPECT_EQ(qzImgDo(server_, QZIMG_DO_INIT_FILE, 0, nullptr), 0);
    EXPECT_EQ(lastError(server_).code, managerError(5));
    // The path ends in .fkb, so the 7 comes from b_, after a_ has declined the file.
    EXPECT_EQ(qzImgGet(server_, QZIMG_GET_PATH_FILE_TYPE, 0, const_cast<char*>(path.c_str())), 7);
}

TEST_F(ModelTest, CapabilitiesAndCaptureDevicesCountAcrossEngines)
{
    // Index 0 asks all engines. The caller's 1001 reaches the engine as 2000, so the numbers in
    // the scripts are not those a caller uses.
    EXPECT_EQ(qzImgGet(server_, QZENG_GET_CAPS, 0, reinterpret_cast<void*>(std::intptr_t{1001})), 1);
    EXPECT_NE(engineLog(a_).find("Capability 2000"), std::string::npos);
    // Engine 1 exists but lacks the capability, which is a plain 0; an engine number of 3 or the
    // unknown code 77 is an error.
    EXPECT_EQ(qzImgGet(server_, QZENG_GET_CAPS, 1, reinterpret_cast<void*>(std::intptr_t{2001})), 0);
    EXPECT_EQ(qzImgGet(server_, QZENG_GET_CAPS, 3, reinterpret_cast<void*>(std::intptr_t{1001})), 0);
    EXPECT_EQ(lastError(server_).code, managerError(31));
    EXPECT_EQ(qzImgGet(server_, QZENG_GET_CAPS, 0, reinterpret_cast<void*>(std::intptr_t{77})), 0);
    EXPECT_EQ(lastError(server_).code, managerError(23));
    // Returns the engine's number, not yes or no: b_ is the one whose script has 3000.
    EXPECT_EQ(qzImgGet(server_, QZIMG_GET_ENGINE_WITH_CAPS, 2001, nullptr), 2);

    // Index 0 adds up all engines, 2 + 3 = 5; a higher index asks that engine alone.
    EXPECT_EQ(qzImgGet(server_, QZCPT_GET_NUM_DEVICES, 0, nullptr), 5);
    EXPECT_EQ(qzImgGet(server_, QZCPT_GET_NUM_DEVICES, 2, nullptr), 3);
    char title[32] = {};
    plat::Slot<char> buffer = plat::Slot<char>::adopt(title);
    QzTextRecord record{sizeof title, buffer.id()};
    // Devices are numbered across the engines. The first engine has 2, so device 4 is number 4 - 2
    // = 2 of the second.
    EXPECT_EQ(qzImgGet(server_, QZCPT_GET_DEVICE_TITLE, 4, &record), 1);
    EXPECT_STREQ(title, "Device 2");
    EXPECT_NE(engineLog(b_).find("CaptureDeviceTitle 2"), std::string::npos);
    // One past the five devices there are.
    EXPECT_EQ(qzImgGet(server_, QZCPT_GET_DEVICE_TITLE, 6, &record), 0);
    EXPECT_EQ(qzImgDo(server_, QZCPT_DO_CONFIGURE, 3, nullptr), 1);
    // The same sum for device 3: 3 - 2 = 1 on the second engine.
    EXPECT_NE(engineLog(b_).find("CaptureConfig 1"), std::string::npos);
    EXPECT_EQ(qzImgDo(server_, QZCPT_DO_DEVICE, 4, nullptr), 1);
    // Here the value is not converted: the 4 goes to the first engine unchanged.
    EXPECT_NE(engineLog(a_).find("CaptureDevice 4"), std::string::npos);
    buffer.release();
    EXPECT_EQ(qzImgGet(server_, QZCPT_GET_DEVICE_TITLE, 4, &record), 0);   // its buffer is gone
    EXPECT_EQ(lastError(server_).code, managerError(5));

    // File-type tables: the first engine has none ("not supported"), so the
    // search goes on to the second.
    EXPECT_EQ(qzImgGet(server_, QZCPT_GET_NUM_FILE_TYPES, 1, nullptr), 0);
    EXPECT_EQ(qzImgGet(server_, QZCPT_GET_NUM_FILE_TYPES, 2, nullptr), 2);
    // Sized to match types=2 in the script of b_, as the engine writes as many entries as it has.
    QzFileTypeEntry table[2] = {};
    EXPECT_NE(qzImgGet(server_, QZCPT_GET_FILE_TYPES, 0, table), 0);
    EXPECT_STREQ(table[1].description, "Fake type 1");
    EXPECT_EQ(qzImgGet(server_, QZCPT_GET_FILE_TYPES, 3, table), 0);
    EXPECT_EQ(lastError(server_).code, managerError(31));
}

TEST_F(ModelTest, AReloadFollowsTheFilesNewPageCount)
{
    const std::string path = document("grow.fka", 2);
    const auto lone = static_cast<QZIMG_HANDLE>(qzImgDo(server_, QZIMG_DO_INIT_FILE, 0, const_cast<char*>(path.c_str())));
    EXPECT_EQ(qzImgDo(lone, QZIMG_DO_RELOAD_FILE, 0, nullptr), 0);   // in no document
    const std::uint32_t file = addFile(server_, doc_, document("grows.fka", 2));
    // The fake engine counts pages from the file's text at each call, so rewriting it is enough
    // for the reload to find 4 pages.
    std::ofstream(folder_ / "grows.fka") << 4 << "\n";
    EXPECT_EQ(qzImgDo(file, QZIMG_DO_RELOAD_FILE, 0, nullptr), 1);
    EXPECT_EQ(qzImgGet(doc_, QZDSP_GET_NUM_PAGES, 0, nullptr), 4);
    std::ofstream(folder_ / "grows.fka") << 1 << "\n";
    EXPECT_EQ(qzImgDo(file, QZIMG_DO_RELOAD_FILE, 0, nullptr), 1);
    // Shrinking from 4 pages to 1 must also take pages 2 to 4 out of the document.
    EXPECT_EQ(pageNumbers(), (std::vector<int>{1}));
}

TEST_F(ModelTest, ShutDownReleasesPagesDocumentsFilesThenEngines)
{
    addFile(server_, doc_, document("three.fka", 3));
    // Left open on purpose, so the shut-down has a page, a document and a file to release.
    ASSERT_NE(qzImgDo(doc_, QZDSP_DO_INIT_PAGE, 1, nullptr), 0);
    stop(server_);
    const std::string log = engineLog(a_);
    const std::size_t page = log.find("DeInitPage");
    const std::size_t engDoc = log.find("DeInitDocument");
    const std::size_t file = log.find("DeInitFile");
    // The space after the name matters: without it the search would stop at DeInitPage.
    const std::size_t engine = log.find("DeInit ");
    // Checking this one position is enough. A line that is absent gives the largest possible
    // number, which would fail one of the comparisons below.
    ASSERT_NE(engine, std::string::npos) << log;
    EXPECT_LT(page, engDoc);
    EXPECT_LT(engDoc, file);
    EXPECT_LT(file, engine);
    // The document handle is dead once its server is, so the error is looked up in the default
    // record.
    EXPECT_EQ(qzImgGet(doc_, QZDSP_GET_NUM_PAGES, 0, nullptr), 0);
    EXPECT_EQ(lastError(0).code, managerError(12));
}
