// viewer/app/tests/viewapp_test.cpp — the viewer's start-up settings, trace
// file, settings file and menu manager, without a window.
#include "viewer/app/menumanager.h"
#include "viewer/app/viewapp.h"
#include "viewer/app/viewsettings.h"
#include "viewer/app/viewtrace.h"

#include "tests/support/testing.h"

#include "platform/comref.h"
#include "platform/headless.h"
#include "platform/menu.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/storage.h"
#include "platform/utf16.h"
#include "platform/winuser.h"
#include "viewer/overlays/ovarchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string profileValue(const char* section, const char* key, const char* file)
{
    char out[256];
    plat::profileGetString(section, key, "<none>", out, sizeof out, file);
    return out;
}

// Lines come back without their newline. A file that cannot be opened gives an empty vector and no
// error, so callers that index the result check its size or the file's existence first.
std::vector<std::string> linesOf(const fs::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A profile of the test's own, with the given TRACE values.
std::string traceProfile(const std::string& file, const std::string& level)
{
    const std::string profile = (qantest::freshFolder() / "trace.ini").string();
    plat::profileWriteString("TRACE", "LUMOVIEW_TRACE_FILE", file.c_str(), profile.c_str());
    // An empty level leaves the key out of the profile altogether, which lets a test see the
    // default level at work.
    if (!level.empty())
        plat::profileWriteString("TRACE", "LUMOVIEW_TRACE_LEVEL", level.c_str(), profile.c_str());
    return profile;
}

// The static loads the library on the first call and hands the same handle to every later one. A
// failed load would be kept as well, which is why the exception test asserts the handle before
// using it.
plat::ModuleHandle viewerResources()
{
    static const plat::ModuleHandle module = plat::loadModule("lumovire.dll");
    return module;
}

} // namespace

// ---- trace ----------------------------------------------------------------

TEST(ViewerTrace, WritesTheHeaderAndOneLinePerCallInItsFormat)
{
    const fs::path file = qantest::freshFolder() / "view.trc";
    viewer::traceInit(traceProfile(file.string(), "").c_str());   // level 2 by default
    // The clock is read after traceInit, so a header stamped during that call can carry this
    // second or the one before it. The loop over before - 1 and before accepts both.
    const std::time_t before = std::time(nullptr);
    viewer::traceEntry(".\\viewer", 12, "BOOL CViewApp::InitInstance");
    viewer::traceLine("viewv1", 34, "printing page 1");
    viewer::traceExit(".\\viewer", 56, "BOOL CViewApp::InitInstance");

    const std::vector<std::string> lines = linesOf(file);
    // Four header lines come first, then one line for each of the three calls, at indexes 4, 5 and
    // 6.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], std::string(65, '='));
    // The header's time in C's asctime form, taken the same second (or the next).
    ASSERT_EQ(lines[2].rfind("=============== BEGIN TRACE    ", 0), 0u);
    // 31 is the length of the lead text checked just above: 15 equals signs, a space, the 11
    // characters of BEGIN TRACE and four spaces. What remains is the time alone.
    const std::string stamp = lines[2].substr(31);
    bool matches = false;
    for (std::time_t t : {before - 1, before}) {
        std::tm local{};
        localtime_r(&t, &local);
        char text[64];
        asctime_r(&local, text);
        // asctime_r ends its text with a newline, which linesOf has stripped from the stamp, so it
        // is put back before comparing.
        matches = matches || stamp + "\n" == text;
    }
    EXPECT_TRUE(matches) << stamp;
    EXPECT_EQ(lines[3], "===============");
    EXPECT_EQ(lines[5], "viewv1\t34\tprinting page 1");
    for (int i : {4, 6}) {
        const std::string& l = lines[static_cast<std::size_t>(i)];
        const std::string lead = i == 4 ? ".\\viewer\t12\t-->ENTERING BOOL CViewApp::InitInstance at "
                                        : ".\\viewer\t56\t<-- EXITING BOOL CViewApp::InitInstance at ";
        ASSERT_EQ(l.rfind(lead, 0), 0u) << l;
        const std::string when = l.substr(lead.size());   // mm/dd/yy, hh:mm:ss
        // Eight characters of date, two of separator and eight of time make 18. The time starts at
        // index 10, which puts its colons at 12 and 15.
        ASSERT_EQ(when.size(), 18u) << when;
        EXPECT_EQ(when[2], '/');
        EXPECT_EQ(when[5], '/');
        EXPECT_EQ(when.substr(8, 2), ", ");
        EXPECT_EQ(when[12], ':');
        EXPECT_EQ(when[15], ':');
    }
    // The trace setup outlives the calls that use it, so each test resets it and the next one
    // starts without this file.
    viewer::traceReset();
}

// Tracing needs both a level above zero and a file that can be opened. The cases break one
// condition at a time, then show the two ways a name is turned into a path: expanding %TEMP% and
// placing a bare name in the log folder.
TEST(ViewerTrace, StaysOffOrMovesAsItsSettingsSay)
{
    const fs::path folder = qantest::freshFolder();
    // TEMP points into the test's own folder for the length of the test, so the %TEMP% case has a
    // known place to look for its file.
    qantest::ScopedEnvironment temp("TEMP", folder.string());
    struct Case {
        const char* what;
        std::string file;
        const char* level;
        bool on;
        fs::path written;
    } cases[] = {
        {"level 0", (folder / "zero.trc").string(), "0", false, folder / "zero.trc"},
        {"negative level", (folder / "neg.trc").string(), "-3", false, folder / "neg.trc"},
        {"missing folder", (folder / "none" / "x.trc").string(), "1", false, folder / "none" / "x.trc"},
        {"no file name", "", "1", false, {}},
        {"TEMP reference", "%TEMP%/temp.trc", "1", true, folder / "temp.trc"},
        {"bare name goes to the log folder", "bare.trc", "5", true, qantest::dataHome() / "log" / "bare.trc"},
    };
    for (const Case& c : cases) {
        viewer::traceInit(traceProfile(c.file, c.level).c_str());
        viewer::traceLine("QZOLEAUT", 1, "x");
        // The level read back is the effective one. In the missing folder case the profile asks
        // for level 1, yet tracing must report itself off.
        EXPECT_EQ(viewer::traceLevel() > 0, c.on) << c.what;
        // The case without a file name has no path to look for; only its level is checked.
        if (!c.written.empty()) {
            EXPECT_EQ(fs::exists(c.written), c.on) << c.what;
        }
        // A file is read only where one must exist, because back() on the empty vector of a
        // missing file would be undefined.
        if (c.on) {
            EXPECT_EQ(linesOf(c.written).back(), "QZOLEAUT\t1\tx") << c.what;
        }
        viewer::traceReset();
    }
}

// Both runs make the same two calls, one with level 1 and one with level 5, and what they leave in
// their files must be equal. A higher level adds no lines for these calls.
TEST(ViewerTrace, LevelFiveTracesWhatLevelOneDoes)
{
    std::vector<std::string> seen[2];
    const char* levels[] = {"1", "5"};
    for (int i = 0; i < 2; ++i) {
        const fs::path file = qantest::freshFolder("level" + std::to_string(i)) / "t.trc";
        viewer::traceInit(traceProfile(file.string(), levels[i]).c_str());
        viewer::traceLine(".\\viewdoc", 7, "open");
        viewer::traceLine(".\\oleview", 8, "view");
        std::vector<std::string> lines = linesOf(file);
        // The first four lines are the header, whose time stamp may differ between the runs, so
        // only what follows is compared.
        seen[i].assign(lines.begin() + 4, lines.end());
        viewer::traceReset();
    }
    EXPECT_EQ(seen[0], seen[1]);
    // Two empty results would also be equal; the count proves that both calls were really written.
    EXPECT_EQ(seen[0].size(), 2u);
}

// ---- start-up settings ----------------------------------------------------

TEST(ViewerStartup, PrintSwitchesLeftAt99OrMissingBecomeZero)
{
    const std::string profile = (qantest::freshFolder() / "p.ini").string();
    plat::profileWriteString("PRINT", "NEW_DOCUMENT_PROPERTIES", "99", profile.c_str());
    plat::profileWriteString("PRINT", "ALTERNATE_ROTATED_PRINTING", "3", profile.c_str());
    const viewer::PrintSwitches values = viewer::readPrintSwitches(profile.c_str());
    // Two of the four keys are missing and one holds 99, and these three read as 0. The stored 3
    // is neither case and passes through unchanged.
    EXPECT_EQ(values, (viewer::PrintSwitches{0, 0, 3, 0}));
    EXPECT_EQ(profileValue("PRINT", "NEW_OVERLAY_PRINT", profile.c_str()), "0");
    EXPECT_EQ(profileValue("PRINT", "NEW_DOCUMENT_PROPERTIES", profile.c_str()), "0");
    EXPECT_EQ(profileValue("PRINT", "ALTERNATE_ROTATED_PRINTING", profile.c_str()), "3");
    EXPECT_EQ(profileValue("PRINT", "USE_DEVICE_PAGE_SIZE", profile.c_str()), "0");
}

// The stored text is compared without regard to letter case, and only true sets the variable,
// spelled TRUE. Any other text removes it. The profile keeps its own spelling, as TrUe shows, and
// a missing key is filled in with FALSE.
TEST(ViewerStartup, AfpRotationReachesTheEnginesOnlyWhenTrue)
{
    // The old value makes the first case meaningful: the variable has to be removed, not merely
    // left unset. The guard restores the environment when the test ends.
    qantest::ScopedEnvironment keep("VEX_AFP_ROTATE", "stale");
    struct Case {
        const char* stored;   // null: missing
        const char* environment;   // null: removed
        const char* storedAfter;
    } cases[] = {
        {nullptr, nullptr, "FALSE"},
        {"true", "TRUE", "true"},
        {"TrUe", "TRUE", "TrUe"},
        {"FALSE", nullptr, "FALSE"},
        {"yes", nullptr, "yes"},
    };
    // The order of the cases matters. FALSE follows TrUe, so the variable set by one case must be
    // taken away again by the next.
    for (const Case& c : cases) {
        const std::string profile = (qantest::freshFolder() / "r.ini").string();
        if (c.stored)
            plat::profileWriteString("Settings", "VEX_AFP_ROTATE", c.stored, profile.c_str());
        viewer::applyAfpRotate(profile.c_str());
        const char* now = std::getenv("VEX_AFP_ROTATE");
        if (c.environment) {
            EXPECT_STREQ(now, c.environment) << c.storedAfter;
        } else {
            EXPECT_EQ(now, nullptr) << c.storedAfter;
        }
        EXPECT_EQ(profileValue("Settings", "VEX_AFP_ROTATE", profile.c_str()), c.storedAfter);
    }
}

TEST(ViewerStartup, SilentMessageBoxesAnswerTheirDefaultButton)
{
    using namespace plat;
    // The default-button bits choose among the buttons the box type has: a yes/no/cancel box gives
    // yes, no or cancel for the first, second and third. MB_OK with a second default button still
    // answers OK, and so do the last two styles listed.
    struct Case {
        UINT style;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_DEFBUTTON2, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_YESNOCANCEL | MB_ICONQUESTION, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON2, IDOK},
        {0xE, IDOK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer::silentMessageBoxAnswer(c.style), c.answer) << std::hex << c.style;
}

TEST(ViewerStartup, SwitchedOffMessageBoxesNeverAppear)
{
    plat::HeadlessUi ui;
    // The scripted answer is no, while the default of the second call is cancel. The two results
    // therefore show whether an answer came from a box or from the silent path.
    ui.answerMessageBox([](const plat::SeenMessageBox&) { return plat::IDNO; });
    EXPECT_EQ(viewer::viewerMessageBox("Save?", plat::MB_YESNOCANCEL), plat::IDNO);
    viewer::enableMessageBoxes(false);
    EXPECT_EQ(viewer::viewerMessageBox("Save?", plat::MB_YESNOCANCEL | plat::MB_DEFBUTTON3), plat::IDCANCEL);
    // The switch stays in force beyond this call, so it is turned on again for the tests that
    // follow.
    viewer::enableMessageBoxes(true);
    // Two calls were made but only the first may reach the user interface.
    EXPECT_EQ(ui.messageBoxes().size(), 1u);
}

TEST(ViewerStartup, CommandLineSwitches)
{
    // The whole command line must equal the switch, apart from letter case. A dash, a further
    // argument or quotes around it are enough to refuse it.
    for (const char* line : {"/INSTALL", "/install", "/Install"})
        EXPECT_TRUE(viewer::isInstallCommand(line)) << line;
    for (const char* line : {"-install", "/INSTALL x", "\"/INSTALL\""})
        EXPECT_FALSE(viewer::isInstallCommand(line)) << line;

    // takeSwitch is more lenient than the install check: it accepts a slash or a dash and finds
    // the switch among others. It must be a word of its own, so a path that ends in /Automation or
    // a quoted switch is left alone.
    struct Case {
        const char* line;
        const char* name;
        bool taken;
        const char* rest;
    } cases[] = {
        {"/Automation", "Automation", true, ""},
        {"-embedding", "Embedding", true, ""},
        {"/Embedding /Automation", "Automation", true, "/Embedding"},
        {"/tmp/Automation", "Automation", false, "/tmp/Automation"},
        {"\"/Automation\"", "Automation", false, "\"/Automation\""},
    };
    for (const Case& c : cases) {
        // takeSwitch edits the string it is given, so each case works on a copy. A switch that was
        // found is cut out with the blank next to it, and a line without a match must stay as it
        // was.
        std::string line = c.line;
        EXPECT_EQ(viewer::takeSwitch(line, c.name), c.taken) << c.line;
        EXPECT_EQ(line, c.rest) << c.line;
    }
    // The folder is what stands before the last slash or backslash. A name without a separator, or
    // with its only one at the very start, comes back whole, so the result is not empty for
    // either.
    EXPECT_EQ(viewer::viewerFolderOf("/opt/view/lumoview"), "/opt/view");
    EXPECT_EQ(viewer::viewerFolderOf("C:\\view\\lumoview.exe"), "C:\\view");
    EXPECT_EQ(viewer::viewerFolderOf("lumoview"), "lumoview");
    EXPECT_EQ(viewer::viewerFolderOf("\\lumoview"), "\\lumoview");
}

TEST(ViewerStartup, ExceptionTextsComeFromTheResourceLibrary)
{
    ASSERT_TRUE(viewerResources());
    // The two exceptions are of different kinds and carry their error in different fields, one as
    // a file cause and one as an HRESULT. Both have to end at the same resource text.
    qzov::OvException fileMissing{qzov::OvException::file, 2, 0};
    qzov::OvException storageMissing{qzov::OvException::ole, 0, plat::hresult(0x80030002)};
    EXPECT_EQ(viewer::exceptionText(viewerResources(), &fileMissing), "The file was not found.");
    EXPECT_EQ(viewer::exceptionText(viewerResources(), &storageMissing), "The file was not found.");
}

// ---- settings file --------------------------------------------------------

namespace {

// Without a vector the host's message callback stays empty. With one, the callback keeps the bare
// pointer, so the vector must outlive the host.
viewer::SettingsHost settingsHost(std::vector<std::string>* messages = nullptr)
{
    viewer::SettingsHost host;
    host.resources = viewerResources();
    if (messages)
        host.message = [messages](const std::string& text) { messages->push_back(text); };
    return host;
}

// A settings file whose stream holds what write puts into it.
void writeFixture(const std::string& path, const std::function<void(qzov::OvArchive&)>& write)
{
    plat::ComRef<plat::IStorage> file;
    // A failed ASSERT leaves only this helper, not the test that called it; the test is marked as
    // failed but runs on.
    ASSERT_EQ(plat::createDocfile(path.c_str(), plat::STGM_CREATE | plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE,
                                  &file.p),
              plat::S_OK);
    plat::ComRef<plat::IStream> stream;
    ASSERT_EQ(file->CreateStream(u"Settings", plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE, 0, 0, &stream.p),
              plat::S_OK);
    qzov::OvArchive out(stream.p, false);
    write(out);
    // The archive is flushed while the stream and the storage are still held, since both are
    // released when the function returns.
    out.flush();
}

// The values are picked to stand out from those a reset gives: 7 thumbnail rows against 1, a
// hidden status bar against a shown one, and 3 by 4 print cells against 2 by 2. Rows and columns
// differ so that swapping them would be noticed.
viewer::ViewSettings unusual()
{
    viewer::ViewSettings s;
    s.largeThumbnails = 1;
    s.thumbnailBarShown = 1;
    s.thumbnailRows = 7;
    s.thumbnailAnnotations = 0;
    s.annotationsHidden = 1;
    s.statusBarShown = 0;
    s.documentToolbarShown = 1;
    s.commentToolbarShown = 0;
    s.fileObjectSwitch = 1;
    s.plainThumbnails = 1;
    s.thumbnailBuilding = 0;
    s.createCommentFile = 1;
    s.reservedA = 0;
    s.reservedB = 1;
    s.reservedC = 0;
    s.keepTool = 1;
    s.captureDeviceA = "Scanner A";
    // 300 characters are more than a one-byte length can count, so this string tests the longer
    // form of the length in the file.
    s.captureDeviceB = std::string(300, 'b');
    s.printAnnotations = 0;
    s.sheetFrames = 1;
    s.onePagePerSheet = 0;
    s.acrossFirst = 1;
    s.pageNumbers = 0;
    s.printRows = 3;
    s.printColumns = 4;
    return s;
}

} // namespace

TEST(ViewerSettingsFile, RoundTripsEverySettingButThreeThatStartOff)
{
    const std::string path = (qantest::freshFolder() / "s.stg").string();
    viewer::ViewSettings written = unusual();
    ASSERT_TRUE(viewer::settingsSave(settingsHost(), path, written));

    viewer::ViewSettings read;
    std::vector<std::string> messages;
    ASSERT_TRUE(viewer::settingsLoad(settingsHost(&messages), path, read));
    EXPECT_TRUE(messages.empty());
    viewer::ViewSettings expected = written;
    // unusual() set all three to 1 and they were saved that way. The load went into fresh
    // settings, so 0 shows that the stored values were not taken over.
    expected.documentToolbarShown = 0;   // not taken from the file
    expected.fileObjectSwitch = 0;
    expected.createCommentFile = 0;
    EXPECT_EQ(read.largeThumbnails, expected.largeThumbnails);
    EXPECT_EQ(read.thumbnailRows, expected.thumbnailRows);
    EXPECT_EQ(read.documentToolbarShown, expected.documentToolbarShown);
    EXPECT_EQ(read.fileObjectSwitch, expected.fileObjectSwitch);
    EXPECT_EQ(read.createCommentFile, expected.createCommentFile);
    EXPECT_EQ(std::tie(read.thumbnailBarShown, read.thumbnailAnnotations, read.annotationsHidden,
                       read.statusBarShown, read.commentToolbarShown, read.plainThumbnails, read.thumbnailBuilding,
                       read.reservedA, read.reservedB, read.reservedC, read.keepTool),
              std::tie(expected.thumbnailBarShown, expected.thumbnailAnnotations, expected.annotationsHidden,
                       expected.statusBarShown, expected.commentToolbarShown, expected.plainThumbnails,
                       expected.thumbnailBuilding, expected.reservedA, expected.reservedB, expected.reservedC,
                       expected.keepTool));
    EXPECT_EQ(read.captureDeviceA, expected.captureDeviceA);
    EXPECT_EQ(read.captureDeviceB, expected.captureDeviceB);
    EXPECT_EQ(std::tie(read.printAnnotations, read.sheetFrames, read.onePagePerSheet, read.acrossFirst,
                       read.pageNumbers, read.printRows, read.printColumns),
              std::tie(expected.printAnnotations, expected.sheetFrames, expected.onePagePerSheet,
                       expected.acrossFirst, expected.pageNumbers, expected.printRows, expected.printColumns));
}

// Numbers are stored as unsigned 16-bit values. 70000 - 65536 leaves 4464, and -1 has all 16 bits
// set, so it is read back as 65535 and not as -1.
TEST(ViewerSettingsFile, KeepsTheLow16BitsOfWideValues)
{
    const std::string path = (qantest::freshFolder() / "w.stg").string();
    viewer::ViewSettings s;
    s.thumbnailRows = 70000;
    s.largeThumbnails = -1;
    ASSERT_TRUE(viewer::settingsSave(settingsHost(), path, s));
    viewer::ViewSettings read;
    viewer::settingsLoad(settingsHost(), path, read);
    EXPECT_EQ(read.thumbnailRows, 4464);
    EXPECT_EQ(read.largeThumbnails, 65535);
}

TEST(ViewerSettingsFile, ReadsTheOlderVersions)
{
    const std::string folder = qantest::freshFolder().string();
    // Fields 2 to 10: large, bar, rows, thumbnail annotations, hidden, status, toolbar, comment bar, file switch.
    auto firstFields = [](qzov::OvArchive& a) {
        // The comment bar is written as 9 so that the load has to turn any non-zero value into 1.
        // The toolbar and file switch are 1 here, though neither may be taken from the file.
        for (std::uint16_t v : {1, 1, 5, 0, 1, 0, 1, 9, 1})
            a.writeU16(v);
    };
    const std::string v1 = folder + "/v1.stg";
    writeFixture(v1, [&](qzov::OvArchive& a) {
        a.writeU32(0x20001);
        firstFields(a);
    });
    const std::string v5 = folder + "/v5.stg";
    writeFixture(v5, [&](qzov::OvArchive& a) {
        a.writeU32(0x20500);
        firstFields(a);
        // 0x6 is binary 110. Its two set bits come back as reservedB and keepTool, while reservedC
        // reads 0. The comment file value is stored as 1 and must still load as 0.
        for (std::uint16_t v : {1, 0, 1, 0, 0x6})   // plain, building, comment file, reserved A, packed bits
            a.writeU16(v);
        a.writeString("cap A");
        a.writeString("cap B");
    });

    for (const std::string& path : {v1, v5}) {
        viewer::ViewSettings s = unusual();   // what the older files lack must not survive
        std::vector<std::string> messages;
        ASSERT_TRUE(viewer::settingsLoad(settingsHost(&messages), path, s)) << path;
        EXPECT_TRUE(messages.empty()) << path;
        EXPECT_EQ(s.thumbnailRows, 5) << path;
        EXPECT_EQ(s.commentToolbarShown, 1) << path;   // any non-zero value
        EXPECT_EQ(s.documentToolbarShown, 1) << path;   // left as it was
        EXPECT_EQ(s.fileObjectSwitch, 0) << path;
        // Neither older version holds print settings, so the load has to put all of them back to
        // their defaults. unusual() had set printAnnotations to 0 and the cells to 3 by 4, and
        // none of that may remain.
        EXPECT_EQ(std::tie(s.printAnnotations, s.sheetFrames, s.onePagePerSheet, s.acrossFirst, s.pageNumbers),
                  std::make_tuple(1, 1, 1, 1, 1))
            << path;
        EXPECT_EQ(s.printRows, 2) << path;
        EXPECT_EQ(s.printColumns, 2) << path;
    }
    // Fresh settings are loaded once more to compare the versions with each other. The first file
    // ends after the file switch, so later fields show their defaults, whereas the second file
    // supplies them.
    viewer::ViewSettings s1, s5;
    viewer::settingsLoad(settingsHost(), v1, s1);
    viewer::settingsLoad(settingsHost(), v5, s5);
    EXPECT_EQ(std::tie(s1.plainThumbnails, s1.thumbnailBuilding, s1.reservedA, s1.reservedC, s1.reservedB, s1.keepTool),
              std::make_tuple(0, 1, 1, 1, 0, 0));
    EXPECT_EQ(s1.captureDeviceA, "");
    EXPECT_EQ(std::tie(s5.plainThumbnails, s5.thumbnailBuilding, s5.createCommentFile, s5.reservedA),
              std::make_tuple(1, 0, 0, 0));
    EXPECT_EQ(std::tie(s5.reservedC, s5.reservedB, s5.keepTool), std::make_tuple(0, 1, 1));
    EXPECT_EQ(s5.captureDeviceB, "cap B");
}

TEST(ViewerSettingsFile, DamagedOrMissingFilesLeaveTheDefaults)
{
    const std::string folder = qantest::freshFolder().string();
    const std::string unknown = folder + "/unknown.stg";
    // A version number the loader does not know is reported to the user, with the path in the
    // text. The next file has a known version but ends after one field, and that is passed over
    // silently.
    writeFixture(unknown, [](qzov::OvArchive& a) { a.writeU32(0x30000); });
    const std::string truncated = folder + "/short.stg";
    writeFixture(truncated, [](qzov::OvArchive& a) {
        a.writeU32(0x20502);
        a.writeU16(1);
    });
    struct Case {
        std::string path;
        bool message;
    } cases[] = {{unknown, true}, {truncated, false}, {folder + "/missing.stg", false}};
    for (const Case& c : cases) {
        viewer::ViewSettings s = unusual();
        std::vector<std::string> messages;
        // Loading succeeds even when nothing usable was read, because the settings then hold
        // defaults. The return value therefore does not tell a caller that the file was damaged.
        EXPECT_TRUE(viewer::settingsLoad(settingsHost(&messages), c.path, s)) << c.path;
        EXPECT_EQ(s.thumbnailRows, 1) << c.path;
        EXPECT_EQ(s.statusBarShown, 1) << c.path;
        EXPECT_EQ(s.largeThumbnails, 1) << c.path;   // kept by a reset
        ASSERT_EQ(messages.size(), c.message ? 1u : 0u) << c.path;
        if (c.message) {
            EXPECT_NE(messages[0].find(c.path), std::string::npos) << messages[0];
        }
    }
    EXPECT_TRUE(fs::exists(folder + "/missing.stg"));   // the empty file loading made stays
    viewer::ViewSettings s;
    EXPECT_FALSE(viewer::settingsLoad(settingsHost(), "", s));
    EXPECT_FALSE(viewer::settingsSave(settingsHost(), "", s));
}

TEST(ViewerSettingsFile, IsACompoundFileOthersRead)
{
    const std::string path = (qantest::freshFolder() / "ole.stg").string();
    viewer::ViewSettings s = unusual();
    // The 300-character name is replaced by a single letter, so that the string takes two bytes,
    // its length and its text, and the stream size can be added up by hand.
    s.captureDeviceB = "B";
    ASSERT_TRUE(viewer::settingsSave(settingsHost(), path, s));
    // A separate reader opens the file and is told to raise on incorrect structure, so a file that
    // only the viewer's own code could read would fail here.
    const std::string script =
        "import olefile,sys\n"
        "o=olefile.OleFileIO(sys.argv[1],raise_defects=olefile.DEFECT_INCORRECT)\n"
        "d=o.openstream('Settings').read()\n"
        "print(len(d), d[:4].hex(), d[8:10].hex())\n";
    // 4 + 13 * 2 + 2 + (1 + 9) + (1 + 1) + 4 + 2 + 2 bytes; version 0x20502; rows 7.
    EXPECT_EQ(qantest::commandOutput("/usr/bin/python3 -c \"" + script + "\" '" + path + "' 2>&1"),
              "52 02050200 0700\n");
}

TEST(ViewerSettingsFile, LivesInTheDataHomeOrElseInTheUserFolder)
{
    const fs::path config = qantest::freshFolder("config");
    // The user's folder is redirected to one of the test's own, so the fallback path is known and
    // the real configuration is not touched.
    qantest::ScopedEnvironment xdg("XDG_CONFIG_HOME", config.string());
    bool restricted = false;
    EXPECT_EQ(viewer::settingsFilePath(settingsHost(), restricted), (qantest::dataHome() / "lumoview.stg").string());
    EXPECT_FALSE(restricted);
    EXPECT_FALSE(fs::exists(qantest::dataHome() / "lumoview.stg"));   // the trial file went

    // The data home's file cannot be opened for writing: the user's folder.
    const fs::path home = qantest::dataHome() / "lumoview.stg";
    {
        // The file has to exist before its write permission can be taken away; the lookup above
        // left none behind.
        viewer::ViewSettings s;
        ASSERT_TRUE(viewer::settingsSave(settingsHost(), home.string(), s));
    }
    fs::permissions(home, fs::perms::owner_read);
    // The permission bits do not bind a privileged user, so the fallback is checked only where the
    // file really refuses writing.
    if (::access(home.c_str(), W_OK) != 0) {   // root may write anyway
        EXPECT_EQ(viewer::settingsFilePath(settingsHost(), restricted), (config / "lumoview.stg").string());
        // The flag tells the caller that the path is the user's folder because the data home's
        // file could not be used. It was false for the ordinary case above.
        EXPECT_TRUE(restricted);
    }
    // The permissions are restored and the file removed, so that later tests find the data home
    // without a settings file.
    fs::permissions(home, fs::perms::owner_all);
    fs::remove(home);

    // The profile names the file.
    const std::string profile = (qantest::freshFolder("profile") / "v.ini").string();
    plat::profileWriteString("Settings File", "Path", "/elsewhere/my.stg", profile.c_str());
    viewer::SettingsHost named = settingsHost();
    named.profile = profile.c_str();
    restricted = false;
    // A path named in the profile takes precedence over both folders and is returned exactly as
    // stored.
    EXPECT_EQ(viewer::settingsFilePath(named, restricted), "/elsewhere/my.stg");
}
