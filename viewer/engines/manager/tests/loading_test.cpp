// Loading engines: from the engine list and from a scan of the viewer's
// folder, the errors of engines that cannot be loaded, the start-up's
// version check, handles that name nothing, and the library's exports.

#include "viewer/engines/manager/tests/manager_fixture.h"

#include "platform/headless.h"
#include "platform/module.h"
#include "tests/support/ui_script.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace mgrtest;
using namespace qzimg;

namespace {

// Starts real servers on copies of the fake engine and checks, through the exported functions,
// which engines load, which errors remain and what the list file holds afterwards. The usual path
// is to copy engines, write a list, start a server, query it and then read the engines' logs.
// Errors of a start-up, and of handles that name nothing, are read from the default record, handle
// 0. The last tests cover two start-ups at once, the language tag and the library's symbol table.
std::string title(QZIMG_HANDLE h, int engine)
{
    const auto t = reinterpret_cast<const char*>(qzImgGet(h, QZIMG_GET_ENGINE_TITLE, engine, nullptr));
    return t ? t : "";
}

} // namespace

TEST_F(ManagerTest, EnginesLoadFromTheListAndFromAScanThatRewritesIt)
{
    const std::string a = engine("ORVa.ENG");
    const std::string b = engine("UMOTb.eng");
    writeList({a, b});
    QZIMG_HANDLE h = start();
    ASSERT_NE(h, 0u) << lastError(0).text;
    EXPECT_EQ(qzImgGet(h, QZIMG_GET_NUM_ENGINES, 0, nullptr), 2);
    EXPECT_EQ(title(h, 1), "MO:DCA documents");
    EXPECT_EQ(title(h, 2), "Text documents");
    // 65537 is 0x10001, the version the engine receives; a count of 1 also shows that it was
    // started once, not probed and started again.
    EXPECT_EQ(countLines(engineLog(a), "Init 65537"), 1);
    stop(h);
    // The prefix would also match page, document and file releases, but nothing of that kind was
    // opened here.
    EXPECT_EQ(countLines(engineLog(a), "DeInit"), 1);

    // No list: the folder of the viewer is searched for plug-ins, any case of
    // the extension, and the list is written for them.
    std::filesystem::remove(plat::profilePath(kIni));
    std::ofstream(folder_ / "notes.txt") << "not a plug-in";
    // Only the folder part of this path matters: no file named qzview is created, yet the engines
    // beside it must be found.
    qantest::ScopedEnvironment viewer("VUZOZARO", (folder_ / "qzview").string());
    h = start();
    ASSERT_NE(h, 0u) << lastError(0).text;
    EXPECT_EQ(qzImgGet(h, QZIMG_GET_NUM_ENGINES, 0, nullptr), 2);
    const std::string list = listAsPythonReadsIt();
    EXPECT_NE(list.find("QZIMG.EnginesTotal=2\n"), std::string::npos) << list;
    EXPECT_NE(list.find("QZIMG.EnginesToLoad=2\n"), std::string::npos) << list;
    EXPECT_NE(list.find("QZIMG.Engine_1=1\n"), std::string::npos) << list;
    EXPECT_NE(list.find("QZIMG.Engine_2=2\n"), std::string::npos) << list;
    // The section is left out of the search, because a folder scan need not find the two files in
    // a set order.
    for (const std::string& path : {a, b})
        EXPECT_NE(list.find("FileName=" + path + "\n"), std::string::npos) << list;
    EXPECT_EQ(list.find("notes.txt"), std::string::npos) << list;
}

TEST_F(ManagerTest, AnEngineThatCannotBeLoadedLeavesItsErrorAndTheOthersLoad)
{
    const std::string good = engine("ORVgood.ENG");
    const std::string noTitle = engine("NOCAPTITLE.ENG", "accept=.fka", "fakeeng_nocapturetitle");
    const std::string refusing = engine("REFUSE.ENG", "init=0");
    std::ofstream(folder_ / "TEXT.ENG") << "not a library";
    const std::string text = (folder_ / "TEXT.ENG").string();
    const std::string missing = (folder_ / "GONE.ENG").string();
    // One way to fail per row: an export that is absent, a file that is absent, a file that is no
    // library, an engine that refuses to start, and an entry without a path. The last field is the
    // detail expected in the message.
    struct Case {
        std::string path;
        std::int32_t code;
        std::string where;
    } cases[] = {
        {noTitle, managerError(3), "\r\n\r\n\"ImageEngCaptureDeviceTitle\" in \"" + noTitle + "\""},
        {missing, managerError(2), "\r\n\r\n" + missing},
        {text, managerError(2), "\r\n\r\n" + text + "  ("},
        {refusing, 7, ""},
        {"", managerError(25), "\r\n\r\nin CqzImgEngine::Init"},
    };
    for (const Case& c : cases) {
        // The failing engine comes first in the list, so the good one must move up and answer as
        // engine 1.
        writeList({c.path, good});
        const QZIMG_HANDLE h = start();
        ASSERT_NE(h, 0u) << c.path;
        EXPECT_EQ(qzImgGet(h, QZIMG_GET_NUM_ENGINES, 0, nullptr), 1) << c.path;
        EXPECT_EQ(title(h, 1), "MO:DCA documents") << c.path;
        // The start-up's errors stay in the default record.
        const LastError e = lastError(0);
        EXPECT_EQ(e.code, c.code) << c.path;
        if (c.code == 7) {
            // The engine's own text went with the engine that refused to start.
            EXPECT_EQ(e.text, "The display engine that reported the error is no longer loaded.");
        } else {
            EXPECT_NE(e.text.find(c.where), std::string::npos) << c.path << ": " << e.text;
            // The record's text has to begin with the general message for the code; the path or
            // symbol checked above is added to it.
            EXPECT_EQ(e.text.rfind(qzImgGetErrorString(0, c.code), 0), 0u);
        }
        stop(h);
    }
    // An engine whose ImageEngInit returned 0 has no instance, so no release may be sent to it.
    EXPECT_EQ(countLines(engineLog(refusing), "DeInit"), 0);

    // A plug-in without the optional form callback loads, and registering
    // the callback skips it without an error.
    const std::string plain = engine("INSplain.ENG", "accept=.fka", "fakeeng_noregform");
    writeList({plain, good});
    const QZIMG_HANDLE h = start();
    EXPECT_EQ(qzImgGet(h, QZIMG_GET_NUM_ENGINES, 0, nullptr), 2);
    EXPECT_EQ(title(h, 1), "VORU");
    EXPECT_EQ(qzImgRegFormCallback(h, [](const char*, char*, std::uint32_t) { return 0; }), 1);
    EXPECT_EQ(lastError(h).code, 0);
    // The call's result of 1 does not say who was reached; the log of the engine that has the
    // entry point does.
    EXPECT_EQ(countLines(engineLog(good), "RegFormCallback"), 1);
}

TEST_F(ManagerTest, AnEntryWithoutItsKeyIsReadFromItsOwnSectionAndWrittenBack)
{
    const std::string a = engine("ORVa.ENG");
    // Leaves out the Engine_1 key of the QZIMG section on purpose, so the entry can only be found
    // through the section [Engine_1].
    ASSERT_EQ(plat::profileWriteStrings({{"QZIMG", "EnginesTotal", "1"}, {"QZIMG", "EnginesToLoad", "1"},
                                         {"Engine_1", "FileName", a}}, kIni), 0u);
    ASSERT_NE(start(), 0u);
    EXPECT_NE(listAsPythonReadsIt().find("QZIMG.Engine_1=1\n"), std::string::npos);
}

TEST_F(ManagerTest, StartUpChecksTheVersionAndAnEmptyListGivesNoEngines)
{
    // Version 5 is refused before any server exists, so the error lands in the default record,
    // with 1 as its detail.
    EXPECT_EQ(qzImgInit(5, 1), 0u);
    std::uint16_t detail = 0;
    EXPECT_EQ(qzImgGetLastError(0, &detail), managerError(36));
    EXPECT_EQ(detail, 1);

    const QZIMG_HANDLE h = qzImgInit(0x10000, 1);
    ASSERT_NE(h, 0u);
    // This handle did not come from start(), so it has to be registered by hand for TearDown to
    // release it.
    servers_.push_back(h);
    // SetUp removed the list and no engine was copied. Starting without engines is no failure; the
    // calls that need one then report error 26.
    EXPECT_EQ(qzImgGet(h, QZIMG_GET_NUM_ENGINES, 0, nullptr), 0);
    EXPECT_EQ(qzImgGet(h, QZENG_GET_FIRST_ENGINE, 0, nullptr), 0);
    EXPECT_EQ(lastError(h).code, managerError(26));
    EXPECT_EQ(qzImgDo(h, QZIMG_DO_INIT_FILE, 0, const_cast<char*>("/x.fka")), 0);
    EXPECT_EQ(lastError(h).code, managerError(26));
    EXPECT_STREQ(reinterpret_cast<const char*>(qzImgGet(h, QZIMG_GET_SERVER_VERSION, 0, nullptr)),
                 "Display engine manager 1.0");
    EXPECT_STREQ(qzImgGetErrorString(h, -1), "There is no error record for this handle.");
}

TEST_F(ManagerTest, HandlesThatNameNothingFailWithTheirCallsError)
{
    const std::string a = engine("ORVa.ENG");
    writeList({a});
    const QZIMG_HANDLE server = start();
    const auto doc = static_cast<QZIMG_HANDLE>(qzImgDo(server, QZDSP_DO_INIT_DOCUMENT, 0, nullptr));
    addFile(server, doc, document("one.fka", 1));
    const auto page = static_cast<QZIMG_HANDLE>(qzImgDo(doc, QZDSP_DO_INIT_PAGE, 1, nullptr));
    ASSERT_NE(page, 0u);
    ASSERT_EQ(qzImgDo(doc, QZDSP_DO_DEINIT_DOCUMENT, 0, nullptr), 1);   // the page is gone with it
    // Two handles that were valid until the document was released, and two numbers that no call
    // ever returned.
    const QZIMG_HANDLE handles[] = {page, doc, 0x7FFF1234u, 1u};
    for (QZIMG_HANDLE h : handles) {
        EXPECT_EQ(qzImgGet(h, QZDSP_GET_PAGE_SCALE, 0, nullptr), 0);
        // A dead handle has no record of its own, so the default record is read. The code depends
        // on the call: 12 for get, 13 for set, 14 for do and 11 for release.
        EXPECT_EQ(lastError(0).code, managerError(12)) << h;
        EXPECT_EQ(qzImgSet(h, QZDSP_SET_PAGE_SCALE, 5, nullptr), 0);
        EXPECT_EQ(lastError(0).code, managerError(13)) << h;
        EXPECT_EQ(qzImgDo(h, QZDSP_DO_SHOW_PAGE, 0, nullptr), 0);
        EXPECT_EQ(lastError(0).code, managerError(14)) << h;
        EXPECT_EQ(qzImgDeInit(h), 0);
        EXPECT_EQ(lastError(0).code, managerError(11)) << h;
        std::uint32_t length = 10;
        char buffer[10];
        EXPECT_EQ(qzImgGetEngineTitle(h, 1, buffer, &length), 0);
        EXPECT_EQ(lastError(0).code, managerError(12)) << h;
    }
    // The server handle itself must go dead in the same way, not just what was opened under it.
    stop(server);
    EXPECT_EQ(qzImgGet(server, QZIMG_GET_NUM_ENGINES, 0, nullptr), 0);
    EXPECT_EQ(lastError(0).code, managerError(12));
}

TEST_F(ManagerTest, EngineTitlesCopyNoMoreThanTheCallersBuffer)
{
    writeList({engine("ORVa.ENG")});
    const QZIMG_HANDLE h = start();
    const std::string expected = "MO:DCA documents";
    std::uint32_t length = 0;
    // A null buffer asks for the length, terminator included: 16 characters give 17.
    EXPECT_EQ(qzImgGetEngineTitle(h, 1, nullptr, &length), 1);
    EXPECT_EQ(length, expected.size() + 1);
    char small[8];
    std::memset(small, '#', sizeof small);
    // The length goes in as the buffer's size and comes out as the title's, so it is set again
    // before each attempt.
    length = sizeof small;
    EXPECT_EQ(qzImgGetEngineTitle(h, 1, small, &length), 0);
    EXPECT_EQ(lastError(h).code, managerError(5));
    // The fill shows that a buffer of 8 is refused as a whole: not even a shortened title is
    // copied.
    EXPECT_EQ(std::string(small, sizeof small), std::string(8, '#'));
    char room[64];
    length = sizeof room;
    EXPECT_EQ(qzImgGetEngineTitle(h, 1, room, &length), 1);
    EXPECT_EQ(room, expected);
    EXPECT_EQ(qzImgGetEngineTitle(h, 1, room, nullptr), 0);
    EXPECT_EQ(qzImgGetEngineTitle(h, 2, room, &length), 0);
    EXPECT_EQ(lastError(h).code, managerError(31));
}

TEST_F(ManagerTest, ASecondStartUpWaitsForTheFirst)
{
    qantest::UiScript ui;
    // Atomic because both threads touch the flags while they run. The plain handle beside them is
    // read only after the join.
    std::atomic<bool> secondDone{false};
    std::atomic<bool> secondDoneBeforeFirst{false};
    QZIMG_HANDLE second = 0;
    std::thread other;
    // The first start-up asks whether to configure (nothing to load); while
    // its box is up another thread starts a server.
    ui.answerMessageBox([&](const plat::SeenMessageBox&) {
        // Started from inside the answer to the box, which is the one moment when the first
        // start-up is surely still under way.
        other = std::thread([&] {
            second = qzImgInit(0, 1);
            secondDone = true;
        });
        // Gives the second start-up time to finish if nothing held it back; the flag is read
        // before the box is answered, while the first still waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        secondDoneBeforeFirst = secondDone.load();
        return plat::IDNO;
    });
    // Not quiet, or the box that starts the other thread would not come up.
    const QZIMG_HANDLE first = start(false);
    // Joining here, after the first start-up has returned, is what lets the second one go on;
    // inside the answer it would wait for ever.
    other.join();
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    servers_.push_back(second);
    EXPECT_FALSE(secondDoneBeforeFirst);
    // The second server started quietly, so the one box belongs to the first.
    EXPECT_EQ(ui.messageBoxes().size(), 1u);
}

TEST_F(ManagerTest, TheLanguageTagIsLettersOnly)
{
    EXPECT_EQ(qzImgInitResource("../../lib/x"), 1);   // not a tag: the default language
    EXPECT_EQ(qzImgInitResource("TOOLONGTAG"), 1);
    EXPECT_EQ(qzImgInitResource("XYZ"), 0);           // no such library: nothing changes
    // The text can still be read after the failed "XYZ", so the messages loaded before it are in
    // place.
    EXPECT_STREQ(qzImgGetErrorString(0, managerError(15)), "The scale cannot be 0.");
}

TEST_F(ManagerTest, TheLibraryExportsTheTwelveFunctionsByName)
{
    const std::string listing =
        qantest::commandOutput("nm -D --defined-only '" + plat::moduleFolder() + "/liblumoieng.so'");
    std::vector<std::string> exported;
    std::stringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        // In this listing " T " marks a function in the code section, and skipping its 3
        // characters leaves the bare name.
        const std::size_t at = line.find(" T qzImg");
        if (at != std::string::npos)
            exported.push_back(line.substr(at + 3));
    }
    std::sort(exported.begin(), exported.end());
    // Compares the whole list, so an added qzImg function fails here just like a lost one. The
    // names stand in sorted order to match the sort above.
    EXPECT_EQ(exported, (std::vector<std::string>{"qzImgDeInit", "qzImgDo", "qzImgGet", "qzImgGetEngineTitle",
                                                  "qzImgGetErrorString", "qzImgGetLastError",
                                                  "qzImgGetOpenFileFilter", "qzImgInit", "qzImgInitResource",
                                                  "qzImgRegFormCallback", "qzImgSelectFileTypes", "qzImgSet"}));
}
