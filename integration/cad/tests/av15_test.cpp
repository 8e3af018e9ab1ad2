// integration/cad/tests/av15_test.cpp — the CAD viewer bridge in the
// viewer's folder, called as the viewer calls it; a fake viewer window
// records the text commands it is sent.

#include "integration/cad/av15/avnames.h"
#include "integration/cad/av15/vyxav15.h"
#include "integration/cad/tests/cadhost.h"

#include "client/commands/vyxclcmd.h"
#include "core/util/safestring.h"
#include "platform/windowlist.h"
#include "platform/winuser.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

namespace fs = std::filesystem;
using cadtest::touch;

// The viewer's main window: it keeps the commands it is sent.
class FakeViewer : public cadtest::MainWindow {
public:
    FakeViewer() : MainWindow("AfxFrameOrView") {}
    std::vector<std::string> commands;

protected:
    plat::LRESULT onMessage(UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override
    {
        if (message != VYXAV15_COMMAND)
            return Window::onMessage(message, wParam, lParam);
        // Copies the text, since the pointer is the sender's and need not stay valid after the
        // send returns.
        commands.emplace_back(reinterpret_cast<const char*>(lParam));
        return 0;
    }
};

// A document window of the viewer, which tells its file.
class DocumentWindow : public plat::Window {
public:
    DocumentWindow(plat::WindowHandle owner, std::string path) : path_(std::move(path))
    {
        setClassName("CtlChildWndClass");
        create(owner);
    }
    // Destroys the window here and not in the base class, so that messages sent during its end
    // still reach this onMessage while path_ exists.
    ~DocumentWindow() override { destroy(); }

protected:
    plat::LRESULT onMessage(UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override
    {
        if (message != VYXAV15_DOC_PATH)
            return Window::onMessage(message, wParam, lParam);
        // The path goes in behind the first 4 bytes of the asker's buffer, with 556 bytes given as
        // the room for it.
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(lParam) + 4, 556, path_.c_str());
        return 0;
    }

private:
    std::string path_;
};

// A registered bridge with a viewer window and a fake desktop, made anew for each test or table
// row. The constructor registers the window and expects 3 and the fixed handle; the destructor
// unregisters while the window and the library are both still there. A running value of 0 means
// that the desktop runs.
struct VectorViewer {
    VectorViewer() : host("libQanAv15.so", {.scriptedApi = true, .editorLibrary = false})
    {
        host.api->running = host.api->runningAfterStart = 0;
        EXPECT_EQ(CAD_CALL(host, AvRegisterProc)(&handle, window.handle().id, 0), 3);
        EXPECT_EQ(handle, VYXAV15_HANDLE);
    }
    ~VectorViewer() { CAD_CALL(host, AvUnRegisterProc)(handle); }

    const FakeApiRequest& last(int32_t opCmd) const { return cadtest::lastSent(host.api, opCmd); }
    bool sent(int32_t opCmd) const { return cadtest::lastRequest(host.api, opCmd) != nullptr; }
    // Takes only windows of this process, so a bridge in another running program is not mistaken
    // for the one under test.
    plat::WindowHandle hiddenWindow() const
    {
        for (const auto& w : plat::listTopLevelWindows())
            if (w.local && w.className == VYXAV15_WINDOW && w.title == VYXAV15_WINDOW)
                return w.handle;
        return {};
    }

    // The order of these members matters: the window must exist before the host loads the library
    // and the constructor registers its handle, and it must outlive the host when the members are
    // destroyed in reverse.
    qantest::UiScript ui;
    FakeViewer window;
    cadtest::Host host;
    int32_t handle = 0;
};

// An answer of 2 leaves the matter to the viewer. Each call with handle 1 must give it before
// anything else is looked at, and so must request 0 with the right handle. 0x8000 is request 0 as
// well, once its top bit is dropped.
TEST(Av15Bridge, RefusesOtherHandlesAndLeavesRequestZeroToTheViewer)
{
    VectorViewer v;
    char buffer[VYXAV15_PATH_SIZE] = "x.dwg", out[VYXAV15_PATH_SIZE] = {};
    EXPECT_EQ(CAD_CALL(v.host, AvUnRegisterProc)(1), 2);
    EXPECT_EQ(CAD_CALL(v.host, AvSelectProc)(1, 0, 1, 0, "", buffer), 2);
    EXPECT_EQ(CAD_CALL(v.host, AvOpenProc)(1, 0, 1, 0, 0, buffer, out), 2);
    EXPECT_EQ(CAD_CALL(v.host, AvCloseProc)(1, 0, 0, 0, 0, buffer, 0), 2);
    EXPECT_EQ(CAD_CALL(v.host, AvGetDocInfoProc)(1, 0, 0, 0, "", buffer, out, sizeof out), 2);
    EXPECT_EQ(CAD_CALL(v.host, AvSelectProc)(v.handle, 0, 0, 0, "", buffer), 2);
    EXPECT_EQ(CAD_CALL(v.host, AvSelectProc)(v.handle, 0, 0x8000, 0, "", buffer), 2) << "the top bit is ignored";
    EXPECT_EQ(CAD_CALL(v.host, AvDMActionProc)(0, 0, 0, 0, 0, 0), 2);
    EXPECT_EQ(CAD_CALL(v.host, AvSetDocInfoProc)(0, 0, 0, 0, 0, 0, 0), 2);
    EXPECT_TRUE(v.hiddenWindow()) << "the hidden window is there once registered";
}

// A .tif replaces the drawing only with a reference file beside it, while a .rlc needs none. The
// view is fitted just when the raster was taken, and the markups are still asked for under the
// drawing's name.
TEST(Av15Bridge, OpeningADrawingShowsItsRasterCounterpart)
{
    const struct Case {
        const char* what;
        std::vector<const char*> beside;
        const char* opened;
        bool zoomed;
    } cases[] = {
        {"raster with its reference", {"plan.tif", "plan.res"}, "plan.tif", true},
        {"raster without a reference", {"plan.tif"}, "plan.dwg", false},
        {"run-length raster", {"plan.rlc"}, "plan.rlc", true},
        {"nothing beside it", {}, "plan.dwg", false},
    };
    for (const Case& c : cases) {
        // A new viewer and an emptied folder for each row, so neither the commands nor the files
        // of the row before can decide the result.
        VectorViewer v;
        const fs::path folder = qantest::freshFolder("open");
        touch(folder / "plan.dwg");
        for (const char* f : c.beside)
            touch(folder / f);
        char name[VYXAV15_PATH_SIZE] = {}, out[VYXAV15_PATH_SIZE] = {};
        vyxutil_utlSafeStrcpy(name, sizeof name, (folder / "plan.dwg").c_str());
        EXPECT_EQ(CAD_CALL(v.host, AvOpenProc)(v.handle, 0, 1, 0, 0, name, out), 0) << c.what;
        EXPECT_EQ(std::string(out), (folder / c.opened).string()) << c.what;
        // Compares two truth values: a zoomed row needs exactly one command, ZOOM-FIT, while the
        // other rows only rule out that exact list.
        EXPECT_EQ(v.window.commands == std::vector<std::string>{"ZOOM-FIT"}, c.zoomed) << c.what;
        EXPECT_STREQ(v.last(vyxAppIntOpCmdGetChildren).documents.at(0).achFileSpec, (folder / "plan.dwg").c_str())
            << c.what << ": markups are those of the drawing";
    }
}

TEST(Av15Bridge, OpenLoadsTheRecordedMarkupsAndTheDocumentPrefixIsDropped)
{
    VectorViewer v;
    const fs::path folder = qantest::freshFolder("markups");
    const std::string drawing = touch(folder / "valve.dwg").string();
    const std::string markup = touch(folder / "valve.VRK").string();
    // The lambda holds references to the locals above, so they must live as long as requests are
    // made. It changes only the answer to GetChildren and leaves other requests as the fake
    // desktop answers them.
    v.host.api->answer = [&](VyxAppIntOperation& op) {
        if (op.opCmd != vyxAppIntOpCmdGetChildren)
            return;
        const std::vector<std::string> docs{drawing};
        // The recorded copies are elsewhere: the markups beside the document are taken.
        const std::vector<std::vector<std::string>> children{
            {"valve.VRK|" + (folder / "old/valve.VRK").string() + "|Review",
             "gone.VRK|" + (folder / "old/gone.VRK").string() + "|Gone"}};
        // Gives the operation one document with two children. Neither recorded path under "old"
        // exists; only valve.VRK has a file of that name beside the drawing.
        v.host.replace(&op, &docs, &children);
    };
    char name[VYXAV15_PATH_SIZE] = {}, out[VYXAV15_PATH_SIZE] = {};
    vyxutil_utlSafeStrcpy(name, sizeof name, drawing.c_str());
    EXPECT_EQ(CAD_CALL(v.host, AvOpenProc)(v.handle, 0, 1, 0, 0, name, out), 0);
    EXPECT_EQ(v.window.commands, (std::vector<std::string>{"MARKUP \"::ODMA" + markup + "\""}))
        << "the markup found beside the document by its name; the missing one is not sent";

    // The prefix is recognized in small letters too, and the path comes back without it. An empty
    // name in the same request gives 1 instead of 0.
    vyxutil_utlSafeStrcpy(name, sizeof name, ("::odma" + drawing).c_str());
    EXPECT_EQ(CAD_CALL(v.host, AvOpenProc)(v.handle, 0, 6, 0, 0, name, out), 0);
    EXPECT_EQ(std::string(out), drawing);
    char empty[VYXAV15_PATH_SIZE] = {};
    EXPECT_EQ(CAD_CALL(v.host, AvOpenProc)(v.handle, 0, 6, 0, 0, empty, out), 1);

    char names[VYXAV15_NAMES_SIZE];
    // Filled with a visible character so that the two closing zeros found below must have been
    // written by the bridge and were not there before.
    std::memset(names, '?', sizeof names);
    EXPECT_EQ(CAD_CALL(v.host, AvSelectProc)(v.handle, 0, 6, 0, drawing.c_str(), names), 7);
    // One markup is written as its path, the zero that ends it and a further zero that ends the
    // list, hence size() + 2 bytes.
    EXPECT_EQ(std::string(names, markup.size() + 2), markup + std::string(2, '\0'));
    EXPECT_EQ(v.last(vyxAppIntOpCmdGetChildren).op.u.children.pickMode, 1);
}

// plan.tif has its reference beside it, so the close request names plan.dwg. A raster that does
// not exist gives E_FAIL, and request 6 is left to the viewer with 2.
TEST(Av15Bridge, ClosingARasterTellsTheClientOfItsDrawing)
{
    VectorViewer v;
    const fs::path folder = qantest::freshFolder("close");
    for (const char* f : {"plan.tif", "plan.ref", "plan.dwg"})
        touch(folder / f);
    EXPECT_EQ(CAD_CALL(v.host, AvCloseProc)(v.handle, 0, 0, 0, 0, (folder / "plan.tif").c_str(), 0), 0);
    const FakeApiRequest& close = v.last(vyxAppIntOpCmdViewerClose);
    EXPECT_STREQ(close.documents.at(0).achFileSpec, (folder / "plan.dwg").c_str());
    EXPECT_EQ(close.op.u.doc.opFlags, 0x10u);
    EXPECT_EQ(CAD_CALL(v.host, AvCloseProc)(v.handle, 0, 0, 0, 0, (folder / "gone.tif").c_str(), 0),
              static_cast<int32_t>(E_FAIL));
    EXPECT_EQ(CAD_CALL(v.host, AvCloseProc)(v.handle, 0, 6, 0, 0, (folder / "plan.tif").c_str(), 0), 2);
    v.host.api->optFlags = 4;
    // The list must be emptied first, or sent() would find the close request made at the top of
    // this test.
    v.host.api->requests.clear();
    char names[VYXAV15_NAMES_SIZE];
    CAD_CALL(v.host, AvSelectProc)(v.handle, 0, 6, 0, "", names);   // the settings are read again
    EXPECT_EQ(CAD_CALL(v.host, AvCloseProc)(v.handle, 0, 0, 0, 0, (folder / "plan.tif").c_str(), 0), 2);
    EXPECT_FALSE(v.sent(vyxAppIntOpCmdViewerClose)) << "close notification off";
}

// Both rounds save a scratch markup for the same drawing. The first takes pump.VRK; as that file
// then exists, the second must get another name beginning with "pump.". The refused request 27
// must not keep either file from being moved.
TEST(Av15Bridge, AMarkupOutsideTheLibraryMovesToTheNextFreeMarkupName)
{
    VectorViewer v;
    const fs::path folder = qantest::freshFolder("save");
    const std::string drawing = touch(folder / "pump.dwg").string();
    std::vector<std::string> titles;
    v.host.api->answer = [&](VyxAppIntOperation& op) {
        if (op.opCmd == 27) {
            // Copied here because the prompt belongs to the operation, which is gone once the call
            // returns.
            titles.emplace_back(op.u.doc.achPrompt);
            op.opStatus = -1;   // the client refuses it
        }
    };
    std::vector<std::string> saved;
    for (int i = 0; i < 2; ++i) {
        const std::string markup = touch(folder / ("scratch" + std::to_string(i) + ".tmp"), "redline").string();
        char out[VYXAV15_PATH_SIZE] = {}, out2[VYXAV15_PATH_SIZE] = {};
        EXPECT_EQ(CAD_CALL(v.host, AvSaveProc)(v.handle, 0, 6, drawing.c_str(), markup.c_str(), 0, out, out2), 0);
        EXPECT_STREQ(out, out2);
        EXPECT_TRUE(fs::exists(out)) << "moved there";
        EXPECT_FALSE(fs::exists(markup));
        saved.emplace_back(out);
    }
    EXPECT_EQ(saved[0], (folder / "pump.VRK").string());
    EXPECT_NE(saved[1], saved[0]) << "the next free numbered name";
    EXPECT_EQ(saved[1].substr(0, (folder / "pump.").string().size()), (folder / "pump.").string());
    EXPECT_EQ(titles, (std::vector<std::string>{"New Markup - 1", "New Markup - 2"}));
    char out[VYXAV15_PATH_SIZE] = {}, out2[VYXAV15_PATH_SIZE] = {};
    // The same save as request 1, which is not the markup request, is left to the viewer.
    EXPECT_EQ(CAD_CALL(v.host, AvSaveProc)(v.handle, 0, 1, drawing.c_str(), saved[0].c_str(), 0, out, out2), 2);
}

// The ü takes two bytes, so "Schütz [plan.tif]" is 18 bytes and fits a size of 19 with its zero.
// Size 18 loses the bracket. Size 6 leaves 5 bytes, just enough for "Schü"; size 5 leaves 4, which
// would split the ü, so "Sch" remains.
TEST(Av15Bridge, TitlesAreCutAtAWholeCharacter)
{
    VectorViewer v;
    v.host.api->answer = [&](VyxAppIntOperation& op) {
        if (op.opCmd == vyxAppIntOpCmdGetTrackingValue)
            vyxutil_utlSafeStrcpy(op.u.tracking.achValue, sizeof op.u.tracking.achValue, "Schütz");
    };
    const struct {
        int32_t size;
        const char* text;
    } cases[] = {{64, "Schütz [plan.tif]"}, {19, "Schütz [plan.tif]"}, {18, "Schütz [plan.tif"}, {6, "Schü"},
                 {5, "Sch"}, {1, ""}};
    for (const auto& c : cases) {
        // One byte more than the largest size in the table, so the byte just past the given size
        // can be checked in every row, that of 64 included.
        char out[65];
        std::memset(out, '?', sizeof out);
        EXPECT_EQ(CAD_CALL(v.host, AvGetDocInfoProc)(v.handle, 0, 0, 0, "", "/img/plan.tif", out, c.size), 0);
        EXPECT_STREQ(out, c.text) << c.size;
        EXPECT_EQ(out[c.size], '?') << "nothing written past the size " << c.size;
    }
    char out[8];
    // A size of 0 has no room even for the closing zero, and another kind of information than 0 is
    // not answered; both give 2.
    EXPECT_EQ(CAD_CALL(v.host, AvGetDocInfoProc)(v.handle, 0, 0, 0, "", "/img/plan.tif", out, 0), 2);
    EXPECT_EQ(CAD_CALL(v.host, AvGetDocInfoProc)(v.handle, 0, 0, 1, "", "/img/plan.tif", out, 8), 2);
}

// Sends paths to the hidden window and checks which become a VIEW command. The path stands between
// quotes in that command, so a file whose name holds a quote or a control character is refused
// although it exists.
TEST(Av15Bridge, TheHiddenWindowShowsAnExistingFileOfItsOwnProcessOnly)
{
    VectorViewer v;
    const fs::path folder = qantest::freshFolder("view");
    const std::string plan = touch(folder / "plan 1.dwg").string();
    const std::string quoted = touch(folder / "a\" WINDOW CLOSE \"b.dwg").string();
    const std::string broken = touch(folder / "line\nbreak.dwg").string();
    // Never created: the row only needs a path longer than the command can carry.
    const std::string longName = folder.string() + "/" + std::string(540, 'a') + ".dwg";
    const struct Case {
        const char* what;
        std::uintptr_t kind;
        std::string data;
        bool shown;
    } cases[] = {
        {"a file", 5500, plan + std::string(1, '\0'), true},
        {"without its zero", 5500, plan, true},
        {"another kind", 5501, plan + std::string(1, '\0'), false},
        {"a quote would end the command", 5500, quoted, false},
        {"a control character", 5500, broken, false},
        {"no such file", 5500, (folder / "none.dwg").string(), false},
        {"cut at 527 bytes it would name another file", 5500, longName, false},
        {"empty", 5500, std::string(1, '\0'), false},
    };
    const plat::WindowHandle hidden = v.hiddenWindow();
    ASSERT_TRUE(hidden);
    for (const Case& c : cases) {
        v.window.commands.clear();
        // The size sent is that of the string, so the first two rows differ in whether the closing
        // zero is counted in it.
        const plat::COPYDATASTRUCT data{c.kind, static_cast<DWORD>(c.data.size()), c.data.data()};
        // The answer is 0 for shown and refused paths alike, so a sender cannot tell them apart by
        // it.
        EXPECT_EQ(plat::sendMessage(hidden, plat::WM_COPYDATA, v.window.handle().id,
                                    reinterpret_cast<plat::LPARAM>(&data)),
                  0)
            << c.what;
        EXPECT_TRUE(v.window.commands.empty()) << c.what << ": the sender is answered before the view";
        // The view is carried out from the message queue after the send has returned, so the queue
        // is run several times before the commands are looked at.
        for (int i = 0; i < 5; ++i)
            plat::pumpMessages();
        // Read as a C string to drop the closing zero that some rows carry, since it is not part
        // of the command's text.
        const std::string path = c.data.c_str();
        const auto view = std::find(v.window.commands.begin(), v.window.commands.end(), "VIEW \"" + path + "\"");
        EXPECT_EQ(view != v.window.commands.end(), c.shown) << c.what;
        if (!c.shown) {
            EXPECT_TRUE(v.window.commands.empty()) << c.what;
        }
    }
}

// First the desktop does not run: two selections give 2, but only the first tries to start it.
// Then it runs and returns two documents, which are viewed by commands, and the answer is 1.
TEST(Av15Bridge, SelectionViewsEachChosenDocumentInAWindowOfItsOwn)
{
    VectorViewer v;
    v.host.api->running = -2;
    char names[VYXAV15_NAMES_SIZE] = {};
    EXPECT_EQ(CAD_CALL(v.host, AvSelectProc)(v.handle, 0, 1, 0, "", names), 2);
    EXPECT_EQ(v.host.api->starts, 1) << "the first selection starts the desktop";
    EXPECT_EQ(CAD_CALL(v.host, AvSelectProc)(v.handle, 0, 1, 0, "", names), 2);
    EXPECT_EQ(v.host.api->starts, 1);

    v.host.api->running = 0;
    const fs::path folder = qantest::freshFolder("select");
    const std::vector<std::string> docs{touch(folder / "a.dwg").string(), touch(folder / "b.dwg").string()};
    v.host.api->answer = [&](VyxAppIntOperation& op) {
        if (op.opCmd == vyxAppIntOpCmdView2)
            v.host.replace(&op, &docs, nullptr);
    };
    EXPECT_EQ(CAD_CALL(v.host, AvSelectProc)(v.handle, 0, 1, 0, "", names), 1);
    const FakeApiRequest& view = v.last(vyxAppIntOpCmdView2);
    EXPECT_EQ(view.op.u.doc.maxDocs, 30u) << "0 in the settings is 30";
    EXPECT_EQ(view.op.u.doc.opFlags, 0x0bu);
    EXPECT_EQ(view.op.callFlags & 2u, 0u);
    // The first document goes into the window already there. CHILD NEW and WINDOW CASCADE come
    // only between two documents, so no empty window is left after the last.
    EXPECT_EQ(v.window.commands,
              (std::vector<std::string>{"VIEW \"" + docs[0] + "\"", "WINDOW SHOW", "CHILD NEW", "WINDOW CASCADE",
                                        "VIEW \"" + docs[1] + "\"", "WINDOW SHOW"}));

    // A status other than success brings no documents, and the answer is again 2.
    v.host.api->answer = [](VyxAppIntOperation& op) { op.opStatus = 3; };
    EXPECT_EQ(CAD_CALL(v.host, AvSelectProc)(v.handle, 0, 1, 0, "", names), 2) << "the viewer opens the file itself";
}

// Without a document window the user gets a message, and the command chooser is still asked for,
// with no document. Once a window tells its file, that file goes along and no second message
// appears.
TEST(Av15Bridge, TheCommandChooserTakesTheViewedFile)
{
    VectorViewer v;
    // Set before the call, because the message box opens inside it and needs its answer ready.
    v.ui.answerMessageBoxes(plat::IDOK);
    CAD_CALL(v.host, VyxCmdFunc)();
    ASSERT_EQ(v.ui.messageBoxes().size(), 1u);
    EXPECT_EQ(v.ui.messageBoxes()[0].text, "No document is viewed: open a document first.");
    EXPECT_TRUE(v.last(vyxAppIntOpCmdChooseCommand).documents.empty());

    // Declared after the viewer, so it is destroyed first, while the window that owns it still
    // exists.
    DocumentWindow doc(v.window.handle(), "/img/valve.dwg");
    CAD_CALL(v.host, VyxCmdFunc)();
    ASSERT_EQ(v.last(vyxAppIntOpCmdChooseCommand).documents.size(), 1u);
    EXPECT_STREQ(v.last(vyxAppIntOpCmdChooseCommand).documents[0].achFileSpec, "/img/valve.dwg");
    EXPECT_EQ(v.ui.messageBoxes().size(), 1u);
}

// Checks the name rules without files: a predicate stands in for the disk, so each line lists just
// the files that are to exist.
TEST(Av15Names, RequestWordsPrefixesAndMappings)
{
    EXPECT_EQ(av15::requestKind(0x8006), 6u);
    EXPECT_EQ(av15::withoutDocumentPrefix("::ODMA/d/a.dwg"), "/d/a.dwg");
    EXPECT_EQ(av15::withoutDocumentPrefix("::odma"), "");
    EXPECT_EQ(av15::withoutDocumentPrefix(":ODMA/x"), ":ODMA/x");
    // The returned function keeps the initializer list, which does not own its elements. They last
    // until the end of the whole expression, so call in() directly in the argument and do not
    // store its result.
    const auto in = [](std::initializer_list<const char*> files) {
        return [files](const std::string& f) {
            for (const char* x : files)
                if (f == x)
                    return true;
            return false;
        };
    };
    // The extensions looked for follow the letter case of the drawing's own: .DWG leads to .TIF
    // and .REF.
    EXPECT_EQ(av15::drawingToRaster("/d/P.DWG", in({"/d/P.TIF", "/d/P.REF"})), "/d/P.TIF");
    // A name that is already a raster comes back unchanged, even with a drawing beside it.
    EXPECT_EQ(av15::drawingToRaster("/d/p.tif", in({"/d/p.dwg"})), "/d/p.tif");
    EXPECT_EQ(av15::rasterToDrawing("/d/p.tif", in({"/d/p.dwg"})), "/d/p.tif") << "a raster without its reference";
    // A .rlc leads to its drawing without a reference file, and so does a name with no extension
    // in the line below.
    EXPECT_EQ(av15::rasterToDrawing("/d/p.rlc", in({"/d/p.dwg"})), "/d/p.dwg");
    EXPECT_EQ(av15::rasterToDrawing("/d/p", in({"/d/p.dwg"})), "/d/p.dwg");
}

} // namespace

namespace {

// Runs the client's sender against the bridge's hidden window, so both sides must agree on the
// window and the message. The viewer is made first because that window exists only after
// registration.
TEST(Av15Bridge, TheClientsViewerLaunchReachesTheHiddenWindow)
{
    // The client's own sender of view requests, as the desktop's launch runs it.
    VectorViewer v;
    const auto openInViewer = QAN_MODULE_FUNCTION(plat::loadModule("QanClCmd"), vyxlaunchcmd_openInViewer);
    ASSERT_TRUE(openInViewer);
    const fs::path folder = qantest::freshFolder("launch");
    const std::string plan = touch(folder / "plan 2.dwg").string();
    const std::string quoted = touch(folder / "x\" ZOOM-FIT \"y.dwg").string();
    for (const std::string& file : {plan, quoted}) {
        v.window.commands.clear();
        // S_OK is expected for both files: the sender reports only that the request was passed on,
        // and the refusal of the quoted name shows in the missing VIEW command.
        EXPECT_EQ(openInViewer(file.c_str(), "/opt/viewer/avwin.exe", "", 0, nullptr, nullptr, {}), S_OK) << file;
        for (int i = 0; i < 5; ++i)
            plat::pumpMessages();
        const bool shown = std::find(v.window.commands.begin(), v.window.commands.end(), "VIEW \"" + file + "\"") !=
                           v.window.commands.end();
        EXPECT_EQ(shown, file == plan) << file;
    }
}

} // namespace
