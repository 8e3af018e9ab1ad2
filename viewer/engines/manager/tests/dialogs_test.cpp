// The configure dialog and the file-type dialog, driven as a user drives
// them, and each shown by the Qt view as people see it.

#include "viewer/engines/manager/tests/manager_fixture.h"

#include "platform/gui/qtview.h"
#include "platform/headless.h"
#include "platform/workfolder.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

using namespace mgrtest;
using namespace qzimg;

namespace {

constexpr UINT kConfigure = 2000;
constexpr UINT kFileTypes = 2003;

class DialogTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        a_ = engine("ORVa.ENG", "accept=.fka\ncaps=16\nfilter=MO:DCA IS2 (*.mda)|*.mda|IOCA FS11 (*.ica)|*.ica|"
                                "TIFF (*.tif)|*.tif||");
        b_ = engine("UMOTb.ENG", "accept=.fkb\nfilter=Tagged (*.TIF)|*.TIF|Programs (*.exe)|*.exe|"
                                 "Fake pages (*.fkzz)|*.fkzz||");
        writeList({a_, b_});
        server_ = start();
        ASSERT_NE(server_, 0u);
    }

    std::string a_, b_;
    QZIMG_HANDLE server_ = 0;
};

const std::vector<std::string> kBothTitles = {"MO:DCA documents", "Text documents"};

} // namespace

TEST_F(DialogTest, OkWithTheLoadedListBThenAReordersTheEnginesAndTheList)
{
    qantest::UiScript ui;
    ui.answer(kConfigure, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(1191), kBothTitles);
        EXPECT_FALSE(d.enabled(1113));
        ASSERT_TRUE(d.select(1191, 0));
        EXPECT_EQ(d.text(1198), "MO:DCA documents");
        EXPECT_EQ(d.text(1008), a_);
        EXPECT_TRUE(d.enabled(1207));   // the engine has capability 3001
        ASSERT_TRUE(d.press(1193));
        EXPECT_EQ(d.items(1190), std::vector<std::string>{"MO:DCA documents"});
        ASSERT_TRUE(d.select(1190, 0));
        ASSERT_TRUE(d.press(1192));
        EXPECT_EQ(d.items(1191), (std::vector<std::string>{"Text documents", "MO:DCA documents"}));
        d.press(plat::IDOK);
    });
    EXPECT_EQ(qzImgDo(server_, QZIMG_DO_CONFIGURE, 0, nullptr), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(qzImgGet(server_, QZIMG_GET_ENGINE_TITLE, 1, nullptr)),
                 "Text documents");
    EXPECT_STREQ(reinterpret_cast<const char*>(qzImgGet(server_, QZIMG_GET_ENGINE_TITLE, 2, nullptr)),
                 "MO:DCA documents");
    EXPECT_EQ(countLines(engineLog(a_), "Init 65537"), 1);
    EXPECT_EQ(countLines(engineLog(b_), "Init 65537"), 1);
    const std::string list = listAsPythonReadsIt();
    EXPECT_NE(list.find("Engine_1.FileName=" + b_ + "\n"), std::string::npos) << list;
    EXPECT_NE(list.find("Engine_2.FileName=" + a_ + "\n"), std::string::npos) << list;
    EXPECT_NE(list.find("QZIMG.EnginesToLoad=2\n"), std::string::npos) << list;

    // Unloading one leaves it known but not loaded.
    ui.answer(kConfigure, [&](plat::DialogDriver& d) {
        d.select(1191, 1);
        d.press(1193);
        d.press(plat::IDOK);
    });
    EXPECT_EQ(qzImgDo(server_, QZIMG_DO_CONFIGURE, 0, nullptr), 1);
    EXPECT_EQ(qzImgGet(server_, QZIMG_GET_NUM_ENGINES, 0, nullptr), 1);
    EXPECT_EQ(countLines(engineLog(a_), "DeInit"), 1);
    const std::string after = listAsPythonReadsIt();
    EXPECT_NE(after.find("QZIMG.EnginesToLoad=1\n"), std::string::npos) << after;
    EXPECT_NE(after.find("QZIMG.EnginesTotal=2\n"), std::string::npos) << after;
}

TEST_F(DialogTest, AnEngineInUseOrAlreadyLoadedStaysWhereItIs)
{
    const auto doc = static_cast<QZIMG_HANDLE>(qzImgDo(server_, QZDSP_DO_INIT_DOCUMENT, 0, nullptr));
    addFile(server_, doc, document("open.fka", 1));
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    ui.answer(kConfigure, [&](plat::DialogDriver& d) {
        d.select(1191, 0);
        d.press(1193);
        EXPECT_EQ(d.items(1191), kBothTitles);
        // The same path under another title: loaded already.
        d.select(1191, 1);
        d.press(1193);
        d.select(1190, 0);
        d.type(1008, a_);
        d.press(1192);
        EXPECT_EQ(d.items(1191), std::vector<std::string>{"MO:DCA documents"});
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(qzImgDo(server_, QZIMG_DO_CONFIGURE, 0, nullptr), 2);
    const auto boxes = ui.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "The engine shows pages of an open document and cannot be unloaded.");
    EXPECT_EQ(boxes[1].text, "The engine is loaded already.");
    EXPECT_EQ(qzImgGet(server_, QZIMG_GET_NUM_ENGINES, 0, nullptr), 2);
}

TEST_F(DialogTest, FiltersMergeOncePerPatternAndTheChosenTypesComeBack)
{
    char buffer[512];
    ASSERT_EQ(qzImgGetOpenFileFilter(server_, buffer, sizeof buffer), 1) << lastError(server_).text;
    EXPECT_STREQ(buffer, "MO:DCA IS2 (*.mda)|*.mda|IOCA FS11 (*.ica)|*.ica|TIFF (*.tif)|*.tif| Programs (*.exe)|*.exe|"
                         "Fake pages (*.fkzz)|*.fkzz||");
    char small[12];
    EXPECT_EQ(qzImgGetOpenFileFilter(server_, small, sizeof small), 0);
    EXPECT_STREQ(small, "");

    qantest::UiScript ui;
    bool fakePreselected = false;
    std::vector<std::string> listed;
    ui.answer(kFileTypes, [&](plat::DialogDriver& d) {
        listed = d.items(1205);
        fakePreselected = d.control(1205)->itemSelected(3);
        d.selectItems(1205, {0, 1});
        d.press(plat::IDOK);
    });
    EXPECT_EQ(qzImgSelectFileTypes(server_, 0, buffer, sizeof buffer, 1, 1), 1);
    EXPECT_STREQ(buffer, "MDA|ICA");
    EXPECT_EQ(listed, (std::vector<std::string>{"MO:DCA IS2 (*.mda)\t*.mda", "IOCA FS11 (*.ica)\t*.ica",
                                                "TIFF (*.tif)\t*.tif", "Fake pages (*.fkzz)\t*.fkzz"}));
    EXPECT_TRUE(fakePreselected);   // nothing opens that extension
    EXPECT_EQ(qzImgSelectFileTypes(server_, 0, buffer, sizeof buffer, 0, 0), 1);
    EXPECT_STREQ(buffer, "MO:DCA IS2 (*.mda)|*.mda|IOCA FS11 (*.ica)|*.ica||");

    // Nothing chosen: the dialog says so and stays.
    ui.answerMessageBoxes(plat::IDOK);
    ui.answer(kFileTypes, [&](plat::DialogDriver& d) {
        d.selectItems(1205, {});
        d.press(plat::IDOK);
        EXPECT_FALSE(static_cast<plat::Dialog&>(d.window()).isEnded());
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(qzImgSelectFileTypes(server_, 0, buffer, sizeof buffer, 1, 0), 2);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, "Choose at least one file type.");
    // The probe files went with their folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(plat::workingFolderRoot()))
        EXPECT_EQ(entry.path().filename().string().rfind("iii", 0), std::string::npos) << entry.path();
}

TEST_F(DialogTest, BothDialogsShowEveryControlInsideWithoutOverlapsOrCutText)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    qantest::checkModalOnScreen(QString(qantest::screenshotFolder()), "viewer-configure-engines.png", kConfigure,
                                [&] { qzImgDo(server_, QZIMG_DO_CONFIGURE, 0, nullptr); });
    char buffer[512];
    qantest::checkModalOnScreen(QString(qantest::screenshotFolder()), "viewer-file-types.png", kFileTypes,
                                [&] { qzImgSelectFileTypes(server_, 0, buffer, sizeof buffer, 0, 1); });
    plat::setWindowView(nullptr);
}

TEST_F(ManagerTest, AStartUpWithNothingToLoadConfiguresAndLoadsEachEngineOnce)
{
    const std::string a = engine("ORVa.ENG");
    const std::string b = engine("UMOTb.ENG");
    writeList({a, b}, 0);
    qantest::UiScript ui;
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox& box) {
        EXPECT_EQ(box.text, "No display engine is set up. Do you want to configure the display engines now?");
        return plat::IDYES;
    });
    ui.answer(kConfigure, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(1190), kBothTitles);
        d.select(1190, 0);
        d.press(1192);
        d.select(1190, 0);
        d.press(1192);
        EXPECT_EQ(d.items(1191), kBothTitles);
        d.press(plat::IDOK);
    });
    const QZIMG_HANDLE h = start(false);
    ASSERT_NE(h, 0u) << lastError(0).text;
    EXPECT_EQ(qzImgGet(h, QZIMG_GET_NUM_ENGINES, 0, nullptr), 2);
    stop(h);
    for (const std::string& path : {a, b}) {
        EXPECT_EQ(countLines(engineLog(path), "Init 65537"), 1) << path;
        EXPECT_EQ(countLines(engineLog(path), "DeInit"), 1) << path;
    }
    EXPECT_NE(listAsPythonReadsIt().find("QZIMG.EnginesToLoad=2\n"), std::string::npos);
}

TEST_F(ManagerTest, AnEngineThatFailsAtStartUpIsReportedAndTheUserChoosesToGoOn)
{
    const std::string missing = (folder_ / "GONE.ENG").string();
    const std::string good = engine("ORVgood.ENG");
    writeList({missing, good});
    qantest::UiScript ui;
    ui.answerMessageBox([](const plat::SeenMessageBox& box) {
        return (box.type & 0xF) == plat::MB_YESNO ? plat::IDYES : plat::IDOK;
    });
    const QZIMG_HANDLE h = start(false);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(qzImgGet(h, QZIMG_GET_NUM_ENGINES, 0, nullptr), 1);
    const auto boxes = ui.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, std::string("The engine plug-in file is missing or cannot be loaded.\r\n\r\n") + missing);
    EXPECT_EQ(boxes[1].text, "Engine 1 of 2, \"Other documents\" (" + missing +
                                 "), could not be loaded. Do you want to load the others?");
    EXPECT_EQ(boxes[1].caption, "Display Engines");
}

TEST_F(DialogTest, OkWithALoadedEngineWhoseFileIsGoneKeepsTheDialogOpenOnIt)
{
    std::filesystem::remove(a_);
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    ui.answer(kConfigure, [&](plat::DialogDriver& d) {
        d.press(plat::IDOK);
        EXPECT_FALSE(static_cast<plat::Dialog&>(d.window()).isEnded());
        EXPECT_EQ(d.selection(1191), 0);
        EXPECT_EQ(d.text(1008), a_);
        EXPECT_EQ(d.window().focus(), 1008);
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(qzImgDo(server_, QZIMG_DO_CONFIGURE, 0, nullptr), 2);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text,
              "The engine plug-in file " + a_ + " does not exist. Correct its path or unload the engine.");
    EXPECT_EQ(qzImgGet(server_, QZIMG_GET_NUM_ENGINES, 0, nullptr), 2);
}
