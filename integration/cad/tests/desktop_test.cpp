// integration/cad/tests/desktop_test.cpp — the CAD editor module against a
// desktop logged in to a library that qanserver serves: first headless, the
// module binding the real suite and the client's windows opening in the
// editor's process, answered as a person would; then the walk on the suite
// that `make run` starts, the editor's and both viewers' windows and the
// desktop's on a virtual display, every step taken by the person's clicks
// and keys.

#include "integration/cad/tests/cadhost.h"
#include "integration/cad/tests/drawing.h"
#include "integration/cad/ustn/vyx3ustn.h"

#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "interfaces/clcmdexports.h"
#include "library/cadf/tests/designfixture.h"
#include "library/libmg.h"
#include "platform/system.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/childprocess.h"
#include "tests/support/ui_script.h"
#include "tests/support/desktop_walk_steps.h"
#include "tests/support/make_run_walk.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>


namespace {

namespace fs = std::filesystem;
using qantest::Child;
using qantest::environmentWith;

constexpr const char* kServedLibrary = "Default";
constexpr const char* kServedAdmin = "admin";
constexpr const char* kServedPassword = "cad-admin-secret";

fs::path designWithNode(const fs::path& path, const std::string& text)
{
    std::vector<cadftest::Bytes> node = cadftest::textNode(false, {text}, 7);
    cadf::putWord(node[0].data() + 40, 1);
    cadftest::writeFile(path, cadftest::designFile(false, node));
    return path;
}

TEST(CadAgainstADesktop, TheEditorBindsTheSuiteAndHandsANewDesignFileToTheLibrary)
{
    for (const char* module : {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC"})
        qantest::registerComServer(module);
    Child server({plat::moduleFolder() + "/qanserver"},
                 environmentWith(qantest::servedLibrarySettings(qantest::dataHome().string(), kServedAdmin,
                                                                kServedPassword)));
    const std::string url = server.waitFor("listening on (http://[0-9.:]+)/ ", 300);
    ASSERT_FALSE(url.empty()) << server.output();

    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    cadtest::MainWindow editor("MstnTop");
    cadtest::Host host("libQanUstn.so", {.scriptedApi = false, .editorLibrary = true});
    ASSERT_EQ(CAD_CALL(host, vyx3ustn_dlmLoadLibraryCalls)(), 0) << "the real suite binds";
    EXPECT_EQ(CAD_CALL(host, vyx3ustn_dlmIsRunning)(), -2) << "no desktop yet";

    Child desktop({plat::moduleFolder() + "/qandesktop", "--soap-server-url", url, "--cache-server",
                   plat::computerName()},
                  environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                   {"QAN_UI", "headless"},
                                   {"QT_QPA_PLATFORM", "offscreen"}}));
    for (int attempt = 0; attempt < 240 && CAD_CALL(host, vyx3ustn_dlmIsRunning)() != 0; ++attempt)
        ::usleep(250 * 1000);
    ASSERT_EQ(CAD_CALL(host, vyx3ustn_dlmIsRunning)(), 0) << desktop.output();

    // The administrator logged in and the session handed to the desktop.
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    for (LibSession* s : {&lib->login, &lib->session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, kServedLibrary);
        vyxutil_utlSafeStrcpy(s->achVyxLibraryMachine, sizeof s->achVyxLibraryMachine, plat::computerName().c_str());
        vyxutil_utlSafeStrcpy(s->achClientCacheServer, sizeof s->achClientCacheServer, plat::computerName().c_str());
        vyxutil_utlSafeStrcpy(s->achServerCacheMachine, sizeof s->achServerCacheMachine, plat::computerName().c_str());
        vyxutil_utlSafeStrcpy(s->achSOAPServerURL, sizeof s->achSOAPServerURL, url.c_str());
        vyxutil_utlSafeStrcpy(s->holdfast.achLibrarySystem, sizeof s->holdfast.achLibrarySystem, kServedLibrary);
        vyxdmobj_SessionSetUserGroupPassword(s, kServedAdmin, nullptr, kServedPassword, 0);
    }
    const plat::ModuleHandle libmg = plat::loadModule("QanLibMg"), clcmd = plat::loadModule("QanClCmd");
    ASSERT_EQ(QAN_MODULE_FUNCTION(libmg, vyxlibmg_libraryLogin)(lib.get(), 0, {}), S_OK);
    ASSERT_EQ(QAN_MODULE_FUNCTION(clcmd, vyxdsktpcmd_librarySetClientLib)(lib.get(), 1, nullptr), S_OK);

    // Added to the library through the new-document form on close.
    const fs::path file = designWithNode(qantest::freshFolder("editor-work") / "plan.dgn", "first issue");
    ui.answer(13650, [](plat::DialogDriver& d) {
        d.select(13691, 0);
        d.type(12000, "Plan");
        d.press(13651);
    });
    EXPECT_EQ(CAD_CALL(host, vyx3ustn_dlmCmdNewFile)(file.c_str(), kServedLibrary), 0);
    bool formShown = false;
    for (const plat::SeenWindow& w : ui.windows())
        formShown = formShown || (w.templateId == 13650 && w.answered);
    EXPECT_TRUE(formShown) << "the client's new-document form ran in the editor's process\n" << desktop.output();
    EXPECT_TRUE(fs::exists(file));

    QAN_MODULE_FUNCTION(libmg, vyxlibmg_libraryLogout)(lib.get());
    CAD_CALL(host, vyx3ustn_dlmUnloadLibraryCalls)();
    desktop.end(SIGINT);
    server.end(SIGINT);
}

// ---- the walk -------------------------------------------------------------------------------

constexpr const char* kWalkPassword = "cad-walk-secret";
constexpr const char* kEditor = "Design editor - plan.dgn";
using qantest::MakeRunWalk;

// The suite as scripts/run.sh starts it on the display, and the editor;
// started once, as they are slow to start.
struct Walk {
    MakeRunWalk suite{"cad-walk", kServedAdmin, kWalkPassword};
    fs::path work;
    std::unique_ptr<Child> editor, viewer;
};
Walk* walk = nullptr;

class CadWalk : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        walk = new Walk;
        walk->suite.moreSaid = [] {
            return (walk->editor ? "\nthe editor wrote:\n" + walk->editor->output() : "") +
                   (walk->viewer ? "\nthe viewer wrote:\n" + walk->viewer->output() : "");
        };
        // Where the person checks drawings out to, a path typed without the shift key.
        walk->work = fs::path("/tmp") / ("qan-cad-walk-" + std::to_string(::getpid()));
        fs::remove_all(walk->work);
        for (const char* program : {"editor", "viewer", "raster"})
            fs::create_directories(walk->work / program);
    }
    static void TearDownTestSuite()
    {
        for (auto* program : {&walk->editor, &walk->viewer})
            if (*program)
                (*program)->end(SIGKILL);
        EXPECT_EQ(walk->suite.end(), 0) << walk->suite.said();
        fs::remove_all(walk->work);
        delete walk;
        walk = nullptr;
    }

protected:
    void SetUp() override
    {
        if (!walk->suite.skip.empty())
            GTEST_SKIP() << walk->suite.skip;
    }

    const qantest::VirtualScreen& screen() const { return walk->suite.screen; }
    static std::string whatTheProgramsSaid() { return walk->suite.said(); }
    void shoot(const std::string& step) const { walk->suite.shoot(step); }
    void shown(const std::string& title) const { walk->suite.shown(title); }
    bool clickIn(const std::string& title, int x, int y) const { return walk->suite.clickIn(title, x, y); }
    void type(const std::string& text) const { walk->suite.type(text); }
    void retype(const std::string& text) const { walk->suite.retype(text); }
    bool gone(const std::string& title) const { return walk->suite.gone(title); }
    // A click on the viewer's Open... button. One that lands while the
    // viewer is busy can be lost on a loaded machine: until the viewer says
    // it took the command (15 seconds each time), the button is clicked again.
    void clickOpen(const std::string& window, int y) const
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            ASSERT_TRUE(clickIn(window, 90, y));
            if (!walk->viewer->waitFor("(open asked)", 15).empty())
                return;
        }
        FAIL() << "the viewer took no click on Open..." << whatTheProgramsSaid();
    }
    // The desktop's selection: the person searches by title and takes the
    // one drawing found.
    void chooseInLibrary(const std::string& window, const std::string& shot) const
    {
        walk->suite.hand().chooseInLibrary(window, "pump", shot);
    }
    // The folder typed over what the folder browser shows.
    void chooseFolder(const fs::path& folder) const { qantest::desktopwalk::chooseFolder(walk->suite.hand(), folder); }
    std::string viewerSaid(const std::string& pattern) const
    {
        const std::string said = walk->viewer->waitFor(pattern, 120);
        if (said.empty())
            ADD_FAILURE() << "the viewer did not say " << pattern << whatTheProgramsSaid();
        return said;
    }
    // The editor's line that tells the step, once it comes.
    std::string editorSaid(const std::string& pattern) const
    {
        const std::string said = walk->editor->waitFor(pattern, 120);
        if (said.empty())
            ADD_FAILURE() << "the editor did not say " << pattern << whatTheProgramsSaid();
        return said;
    }
};

TEST_F(CadWalk, ADrawingCheckedInWithItsTitleBlockIsViewedAndMarkedUpInBothViewers)
{
    ASSERT_TRUE(walk->suite.logIn(kWalkPassword));

    // The editor, in a folder of its own with the module and its MDL
    // library, on a drawing whose title block says who drew it.
    const fs::path folder = qantest::freshFolder("editor");
    fs::copy_file(cadtest::built("libQanUstn.so"), folder / "libQanUstn.so");
    fs::copy_file(cadtest::fake("libUSTATION.so"), folder / "libUSTATION.so");
    const cadtest::Drawing plan =
        cadtest::drawing({{1, "plan"}}, {{"TITLE", "Pump house"}, {"DRAWN", "J. Keller"}}, "TITLE");
    walk->editor = std::make_unique<Child>(
        std::vector<std::string>{cadtest::fake("fakeustation").string(), folder.string(), plan.path.string(),
                                 kServedLibrary},
        // The editor unloads the suite's libraries before it ends, as a
        // host does; what Qt keeps of the client's windows then has stacks
        // through libraries no longer loaded, which no rule can name.
        walk->suite.programEnvironment({{"ASAN_OPTIONS", "detect_leaks=0"}}));
    ASSERT_FALSE(editorSaid("the suite is (bound)").empty());
    shown(kEditor);
    shoot("1-editor");

    // Open: the drawing goes to the library first, then one is chosen there.
    ASSERT_TRUE(clickIn(kEditor, 96, 49));   // Open...
    // The form is the editor's window, and so is its class list.
    ASSERT_NO_FATAL_FAILURE(qantest::desktopwalk::chooseTheOneClass(walk->suite.hand(), "fakeustation"));
    ASSERT_TRUE(clickIn("New Document", 200, 118));   // Title
    type("pump house");
    shoot("2-new-document");
    ASSERT_TRUE(clickIn("New Document", qantest::desktopwalk::kFormOkX, qantest::desktopwalk::formOkY(screen())));   // OK
    ASSERT_TRUE(gone("New Document"));

    // Then the one to open, in the desktop's selection.
    ASSERT_NO_FATAL_FAILURE(chooseInLibrary("Select a Document", "3-library-choice"));

    // Checked out into a folder the person names (a path typed without the
    // shift key); the editor shows the drawing with the library's title.
    ASSERT_NO_FATAL_FAILURE(chooseFolder(walk->work / "editor"));
    EXPECT_EQ(editorSaid("open answered ([0-9]+)"), "12") << "a file fetched from the library";
    const std::string opened = editorSaid("showing (" + (walk->work / "editor").string() + "/[^\n]*), TITLE");
    ASSERT_FALSE(opened.empty());
    EXPECT_FALSE(editorSaid("(TITLE \"pump house\")").empty()) << "the library's title in the title block";
    shoot("4-opened");

    // The person types a new title into the title block and closes.
    ASSERT_TRUE(clickIn(kEditor, 190, 21));   // Title tag
    screen().press(MakeRunWalk::kEnd);
    for (int i = 0; i < 12; ++i)
        screen().press(MakeRunWalk::kBackSpace);
    type("pump house, rev. b");
    ASSERT_TRUE(clickIn(kEditor, 182, 49));   // Save Tag
    EXPECT_FALSE(editorSaid("(TITLE saved \"pump house, rev. b\")").empty());
    ASSERT_TRUE(clickIn(kEditor, 268, 49));   // Exit
    EXPECT_EQ(editorSaid("exit answered ([0-9]+)"), "11");
    EXPECT_FALSE(editorSaid("(ended)").empty());
    EXPECT_EQ(walk->editor->endWithin(60, SIGKILL), 0);
    shoot("5-closed");

    // The library holds the drawing in two versions, the second with the
    // title and the drawer from its title block, and the drawing's bytes.
    qantest::ScopedEnvironment home("QAN_HOME", walk->suite.home.string());
    hf::Connection repository;
    repository.connect(kServedLibrary, kServedAdmin, kWalkPassword);
    const std::vector<hf::ItemPtr> documents = repository.evaluate("/Document", hf::kQueryLanguage, {});
    ASSERT_FALSE(documents.empty());
    const std::string itemId = documents[0]->pid().itemId;
    for (const hf::ItemPtr& d : documents)
        EXPECT_EQ(d->pid().itemId, itemId) << "one document only";
    hf::ItemPtr latest = repository.itemFromPid(itemId);
    latest->retrieve(hf::kRetrieveAttributes | hf::kRetrieveParts);
    EXPECT_EQ(latest->pid().versionId, "2");
    EXPECT_EQ(latest->attribute("DcTitle").asText(), "pump house, rev. b");
    EXPECT_EQ(latest->attribute("Author").asText(), "J. Keller");
    auto parts = latest->value(latest->dataId("ATTR", "YRParts")).asItems();
    ASSERT_TRUE(parts && parts->size() == 1u);
    const fs::path out = qantest::freshFolder("stored") / "plan.dgn";
    parts->at(0)->writeContentToFile(out);
    const auto tags = cadtest::tagValues(out);
    EXPECT_EQ(tags, (std::map<std::string, std::string>{{"DRAWN", "J. Keller"}, {"TITLE", "pump house, rev. b"}}))
        << "the drawing as the editor left it";

    // The vector viewer, its bridge in its folder, views the drawing the
    // person chooses in the library and saves a markup of it.
    const fs::path viewerFolder = qantest::freshFolder("viewer");
    fs::copy_file(cadtest::built("libQanAv15.so"), viewerFolder / "libQanAv15.so");
    walk->viewer = std::make_unique<Child>(
        std::vector<std::string>{cadtest::fake("fakeviewer").string(), "vector", viewerFolder.string()},
        walk->suite.programEnvironment({{"ASAN_OPTIONS", "detect_leaks=0"}}));
    ASSERT_EQ(viewerSaid("registered ([0-9]+)"), "3");
    shown("CAD viewer");
    shoot("6-viewer");
    // Its buttons in a row at the bottom.
    const int buttons = screen().geometry("CAD viewer")[3] - 23;
    ASSERT_NO_FATAL_FAILURE(clickOpen("CAD viewer", buttons));
    ASSERT_NO_FATAL_FAILURE(chooseInLibrary("Select Documents", "7-viewer-choice"));
    ASSERT_NO_FATAL_FAILURE(chooseFolder(walk->work / "viewer"));
    const fs::path viewed = walk->work / "viewer" / "plan.dgn";
    EXPECT_FALSE(viewerSaid("command (VIEW \"" + viewed.string() + "\")").empty());
    EXPECT_EQ(viewerSaid("select answered ([0-9]+)"), "1");
    const std::string title = viewerSaid("title ([^\n]*)");
    EXPECT_TRUE(title.ends_with(" [plan.dgn]")) << title;
    EXPECT_EQ(cadtest::tagValues(viewed).at("TITLE"), "pump house, rev. b") << "the second version viewed";
    shoot("8-viewed");

    // The person's redline saved: beside the viewed drawing, by its name.
    ASSERT_TRUE(clickIn("CAD viewer", 179, buttons));   // Save Markup
    const fs::path markup = walk->work / "viewer" / "plan.VRK";
    EXPECT_EQ(viewerSaid("markup saved ([^\n]*)"), "0 " + markup.string());
    EXPECT_EQ(qantest::fileContent(markup), "redline over " + viewed.string() + "\n");
    EXPECT_FALSE(fs::exists(viewerFolder / "redline.tmp")) << "moved, not copied";
    ASSERT_TRUE(clickIn("CAD viewer", 268, buttons));   // Exit
    EXPECT_FALSE(viewerSaid("(ended)").empty());
    EXPECT_EQ(walk->viewer->endWithin(60, SIGKILL), 0);

    // The raster viewer, its bridge in its folder with the settings that
    // name the suite's folder, does the same through its open and save names.
    const fs::path rasterFolder = qantest::freshFolder("raster-viewer");
    fs::copy_file(cadtest::built("libQanMyrIO.so"), rasterFolder / "libQanMyrIO.so");
    std::ofstream(rasterFolder / "QanMyrio.ini") << "[QanControl]\r\nQanPath=" << plat::moduleFolder() << "\r\n";
    walk->viewer = std::make_unique<Child>(
        std::vector<std::string>{cadtest::fake("fakeviewer").string(), "raster", rasterFolder.string()},
        walk->suite.programEnvironment({{"ASAN_OPTIONS", "detect_leaks=0"}}));
    ASSERT_FALSE(viewerSaid("(ready)").empty());
    shown("Raster viewer");
    shoot("9-raster-viewer");
    const int rasterButtons = screen().geometry("Raster viewer")[3] - 23;
    ASSERT_NO_FATAL_FAILURE(clickOpen("Raster viewer", rasterButtons));
    ASSERT_NO_FATAL_FAILURE(chooseInLibrary("Select Documents", "10-raster-choice"));
    ASSERT_NO_FATAL_FAILURE(chooseFolder(walk->work / "raster"));
    EXPECT_EQ(viewerSaid("open answered ([0-9]+)"), "1");
    const fs::path image = walk->work / "raster" / "plan.dgn";
    const std::string rasterTitle = viewerSaid("viewing " + image.string() + ", title ([^\n]*)");
    EXPECT_TRUE(rasterTitle.ends_with(" [plan.dgn]")) << rasterTitle;
    shoot("11-raster-viewed");
    ASSERT_TRUE(clickIn("Raster viewer", 179, rasterButtons));   // Save Markup
    const fs::path rasterMarkup = walk->work / "raster" / "plan.MRK";
    EXPECT_EQ(viewerSaid("markup saved ([^\n]*)"), "1 " + rasterMarkup.string());
    EXPECT_EQ(qantest::fileContent(rasterMarkup), "redline over " + image.string() + "\n");
    ASSERT_TRUE(clickIn("Raster viewer", 268, rasterButtons));   // Exit: done with the document
    EXPECT_FALSE(viewerSaid("(ended)").empty());
    EXPECT_EQ(walk->viewer->endWithin(60, SIGKILL), 0);
}

} // namespace
