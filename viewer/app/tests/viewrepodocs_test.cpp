// Repository documents made through the viewer's automation object from a
// client's object list: the list's item fetched and shown in a window of its
// own, a list that gives no document making none, and every repository
// document closed again while the others stay.

#include "viewer/app/viewapp.h"
#include "viewer/automation/oleauto.h"
#include "viewer/automation/tests/scripted_server.h"
#include "viewer/docauto/docauto.h"
#include "viewer/document/repodoc.h"
#include "viewer/document/viewdoc.h"
#include "viewer/frames/mainframe.h"

#include "platform/headless.h"
#include "platform/profile.h"
#include "platform/safearray.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using automationtest::ScriptedServer;

// A list whose objects are those given (none: an empty list).
ScriptedServer* objectList(std::vector<plat::IDispatch*> objects)
{
    auto* list = new ScriptedServer;
    list->on("GetListOfObjects", [objects](std::vector<VARIANT*>& args, VARIANT* r) {
        SAFEARRAY* array = plat::SafeArrayCreateVector(plat::VT_DISPATCH, 0, static_cast<plat::ULONG>(objects.size()));
        for (plat::LONG i = 0; i < static_cast<plat::LONG>(objects.size()); ++i)
            plat::SafeArrayPutElement(array, &i, objects[static_cast<std::size_t>(i)]);
        plat::SafeArrayDestroy(*args[2]->pparray);
        *args[2]->pparray = array;
        return r->vt = plat::VT_BOOL, r->boolVal = plat::VARIANT_TRUE, plat::S_OK;
    });
    return list;
}

// A repository document without a comment file whose file is path.
ScriptedServer* repositoryItem(const std::string& path)
{
    auto* item = new ScriptedServer;
    item->answerBool("IsItem", true);
    item->answerText("GetProperty", "Scanned letter");
    item->answerText("GetCommentFile", "");
    item->answerText("GetFileName", path);
    item->answerBool("ReleaseFile", true);
    item->answerBool("CanAddCommentFile", false);
    item->answerBool("CanLaunch", false);
    item->answerBool("CanEdit", false);
    item->answerLong("GetError", 0);
    return item;
}

// The engine profile of the test's data home: the raster engine alone.
void useTheRasterEngine()
{
    plat::profileWriteStrings({{"QZIMG", "EnginesTotal", "1"},
                               {"QZIMG", "EnginesToLoad", "1"},
                               {"QZIMG", "Engine_1", "1"},
                               {"Engine_1", "FileName", QAN_ORVBR_ENGINE}},
                              (qantest::dataHome() / "VUZozaro.ini").c_str());
}

// The start takes a viewer path from the environment, else sets its own
// (this test program's) there for the engines; the path given here is taken
// back at the end, so that the programs later tests start (make run's viewer
// among them) do not take this program for the viewer.
struct ViewerPathKept {
    qantest::ScopedEnvironment program{"VUZOZARO", "/opt/view/lumoview"};
};

TEST(ViewerRepositoryDocuments, AListMakesADocumentAndUnloadingClosesOnlyThose)
{
    const fs::path folder = qantest::freshFolder("repository-documents");
    const std::string tiff = (folder / "letter.tif").string();
    ASSERT_EQ(qantest::commandOutput(std::string("tiffcp ") + QAN_TIFF_PAGE + ",0 " + QAN_TIFF_PAGE + ",0 '" + tiff
                                     + "' 2>&1"),
              "");
    useTheRasterEngine();
    const ViewerPathKept kept;
    plat::HeadlessUi ui;
    viewer::CViewApp app;
    ASSERT_TRUE(app.InitInstance(tiff));
    ASSERT_EQ(app.documentCount(), 1u);
    viewer::CViewDoc* plain = app.activeDocument();

    plat::IDispatch* object = viewer::automation::createViewerAutomation();
    auto* automation = static_cast<viewer::automation::IViewerAutomation*>(object);
    ScriptedServer* item = repositoryItem(tiff);
    ScriptedServer* list = objectList({item});
    plat::IDispatch* document = nullptr;
    ASSERT_EQ(automation->CreateDBDocument(list, &document), plat::S_OK);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(list->refs(), 1u) << "the viewer keeps no reference to the list";
    ASSERT_EQ(app.documentCount(), 2u);
    auto* repository = dynamic_cast<viewer::CDBDocument*>(app.activeDocument());
    ASSERT_NE(repository, nullptr);
    EXPECT_EQ(repository->TotalPages(), 2u);
    EXPECT_EQ(repository->GetActivePageNum(), 1u);

    ScriptedServer* empty = objectList({});
    plat::IDispatch* none = reinterpret_cast<plat::IDispatch*>(1);
    EXPECT_EQ(automation->CreateDBDocument(empty, &none), plat::S_OK);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(app.documentCount(), 2u);

    plat::VARIANT_BOOL done = plat::VARIANT_FALSE;
    EXPECT_EQ(automation->UnloadDBDocuments(&done), plat::S_OK);
    EXPECT_EQ(done, plat::VARIANT_TRUE);
    EXPECT_EQ(app.documentCount(), 1u);
    EXPECT_EQ(app.activeDocument(), plain);
    plat::SHORT pages = -1;
    EXPECT_NE(static_cast<viewer::IViewerDocument*>(document)->get_TotalPages(&pages), plat::S_OK)
        << "the object of a closed document answers that it is gone";

    document->Release();
    object->Release();
    for (ScriptedServer* s : {list, empty, item})
        s->Release();
    app.ExitInstance();
}

} // namespace

// The first document a client makes and shows brings the main window's menus
// into the menu manager, as a file opened at start-up does; a hidden one, or
// one made while another is shown, leaves the manager as it is.
TEST(ViewerAutomationDocuments, TheFirstDocumentShownMergesTheMainWindowsMenus)
{
    useTheRasterEngine();
    const ViewerPathKept kept;
    plat::HeadlessUi ui;
    viewer::CViewApp app;
    ASSERT_TRUE(app.InitInstance(""));
    plat::Menu* bar = app.frame()->menu();
    ASSERT_NE(bar, nullptr);
    viewer::CMenuManager& menus = *app.menus();
    bar->appendPopup("&Scripts").append(40001, "&Run");

    plat::IDispatch* object = viewer::automation::createViewerAutomation();
    auto* automation = static_cast<viewer::automation::IViewerAutomation*>(object);
    plat::IDispatch* hidden = nullptr;
    ASSERT_EQ(automation->CreateHiddenDocument(&hidden), plat::S_OK);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(menus.findId(40001), nullptr) << "a hidden document merges nothing";
    EXPECT_EQ(app.activeDocument(), nullptr) << "the document for printing is not the one worked in";

    plat::IDispatch* first = nullptr;
    ASSERT_EQ(automation->CreateDocument(&first), plat::S_OK);
    ASSERT_NE(first, nullptr);
    const viewer::CMenuItem* merged = menus.findId(40001);
    ASSERT_NE(merged, nullptr) << "the window's new menu is in the manager";
    EXPECT_EQ(merged->text, "Run");
    ASSERT_NE(merged->backLink, nullptr);
    EXPECT_EQ(merged->backLink->text, "Scripts");

    bar->appendPopup("&Later").append(40002, "&Late");
    plat::IDispatch* second = nullptr;
    ASSERT_EQ(automation->CreateDocument(&second), plat::S_OK);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(menus.findId(40002), nullptr) << "a document was shown already";

    for (plat::IDispatch* d : {hidden, first, second, object})
        d->Release();
    app.ExitInstance();
}
