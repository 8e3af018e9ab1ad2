// client/dialogs/tests/forms_test.cpp — the default profile form through
// vyxclientdlg_cmdProcess: its grid layout and scrolling, its options, the
// rules of OK and Cancel, what it hands back; the preview; client forms.

#include "client/dialogs/clientdlg.h"
#include "client/dialogs/tests/dlgtest.h"
#include "platform/registry.h"
#include "platform/winuser.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using namespace cldlg;
using namespace dlgtest;

constexpr const char* kAction = "Edit Properties";

// An action configuration in the library's cache.
struct Action {
    Record record{vyxDmObjTypeActionCfg, kAction};
    int headerCount = 0;
    int bodyCount = 0;
    explicit Action(LONG command = 30, LONG headerColumns = 2, LONG bodyColumns = 2)
    {
        cfg().dwAction = static_cast<DWORD>(command) | kActionShowsForm;
        form().lHeaderColumns = headerColumns;
        form().lBodyColumns = bodyColumns;
    }
    ActionCfg& cfg() { return *record.as<ActionCfg>(); }
    FormDef& form() { return cfg().form; }
    Action& header(const PropertyEntry& def)
    {
        form().aHeaderFields[headerCount++] = def;
        return *this;
    }
    Action& body(const PropertyEntry& def)
    {
        form().aBodyFields[bodyCount++] = def;
        return *this;
    }
};

// The stand-in of the client commands, and its log.
class FormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_ = qantest::dataHome() / "clcmd.log";
        fs::remove(log_);
        setClientCommandsModule(QAN_TEST_CLCMD);
    }
    void TearDown() override { setClientCommandsModule(nullptr); }
    std::string log() const
    {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path log_;
    qantest::ScopedEnvironment logEnv_{"QAN_TEST_CLCMD_LOG", (qantest::dataHome() / "clcmd.log").string()};
    qantest::ScopedEnvironment dateEnv_{"QAN_TEST_DATE_FORMAT", "dd.MM.yyyy"};
};

// Runs the command's form with a responder; the command's result.
HRESULT runForm(Library& lib, Action& action, LONG command, std::function<void(plat::DialogDriver&, ProfileForm&)> look,
                DmObj* profile = nullptr, DocId* docId = nullptr, DmCmd* cmd = nullptr, const char* name = kAction)
{
    lib.write(action.record.object);
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    ui.answer(kProfileFormTemplate, [&](plat::DialogDriver& d) {
        ProfileForm* form = d.as<ProfileForm>();
        ASSERT_NE(form, nullptr);
        look(d, *form);
        if (d.window().exists() && !form->isEnded())
            d.press(kFormCancel);
    });
    return vyxclientdlg_cmdProcess(docId, profile, command, cmd, name, lib.get(), plat::HWND{});
}

const plat::ControlRect& placed(plat::DialogDriver& d, int id)
{
    static const plat::ControlRect none{-1, -1, -1, -1};
    const plat::Control* c = d.control(id);
    return c && c->placement() ? *c->placement() : none;
}

// ---- the grid --------------------------------------------------------------------------------

TEST_F(FormsTest, HeaderGridFillsColumnsRowByRowAndTheBodyStartsBelowIt)
{
    Library lib("GridLib");
    Action action(30, 2, 1);
    action.form().lWidth = 600;
    action.header(fieldDef(kFieldText, "A", "A")).header(fieldDef(kFieldText, "B", "B"));
    action.header(fieldDef(kFieldText, "C", "C")).body(fieldDef(kFieldText, "D", "D"));
    bool looked = false;
    runForm(lib, action, 30, [&](plat::DialogDriver& d, ProfileForm& form) {
        looked = true;
        // W = (592 - 2 * 20 + 12) / 2 = 282
        EXPECT_EQ(placed(d, 12001), (plat::ControlRect{8, 4, 290, 17})) << "label of A";
        EXPECT_EQ(placed(d, 12000), (plat::ControlRect{8, 19, 290, 42})) << "A";
        EXPECT_EQ(placed(d, 12006), (plat::ControlRect{310, 19, 592, 42})) << "B beside A";
        EXPECT_EQ(placed(d, 12012), (plat::ControlRect{8, 61, 290, 84})) << "C in the next row";
        EXPECT_EQ(form.minimumHeight(), 92) << "the body starts 4 pixels below the header";
        EXPECT_EQ(placed(d, 13001).top, 102) << "10 pixels into the body area without its group box";
        EXPECT_EQ(placed(d, kFormCancel), (plat::ControlRect{521, 273, 596, 296}));
        EXPECT_EQ(placed(d, kFormOk), (plat::ControlRect{442, 273, 517, 296}));
    });
    EXPECT_TRUE(looked);
}

TEST_F(FormsTest, TallBodyFieldPushesItsColumnWhileTheOtherColumnFillsFirst)
{
    Library lib("TallLib");
    Action action(30, 0, 2);
    action.form().lWidth = 600;
    action.form().lHeight = 600;
    action.header(fieldDef(kFieldText, "H", "H"));
    action.body(fieldDef(kFieldMultiLine, "F1", "F1", 0, 3)).body(fieldDef(kFieldText, "F2", "F2"));
    action.body(fieldDef(kFieldText, "F3", "F3")).body(fieldDef(kFieldText, "F4", "F4"));
    runForm(lib, action, 30, [&](plat::DialogDriver& d, ProfileForm&) {
        const auto f1 = placed(d, 13000), f2 = placed(d, 13006), f3 = placed(d, 13012), f4 = placed(d, 13018);
        EXPECT_EQ(f1.bottom - f1.top, 69);
        EXPECT_EQ(f3.left, f2.left) << "F3 takes the second column's next row";
        EXPECT_EQ(placed(d, 13013).top, f2.bottom + 4);
        EXPECT_EQ(f4.left, f1.left);
        EXPECT_EQ(placed(d, 13019).top, f1.bottom + 4) << "F4 goes below the tall field";
        EXPECT_EQ(placed(d, 12000).top, -1) << "a header column count of 0 places no header field";
        EXPECT_FALSE(d.visible(kFormScrollBar)) << "everything fits";
    });
}

TEST_F(FormsTest, ScrollingShowsLaterRowsAtTheTopAndHidesFieldsThatWouldBeCut)
{
    Library lib("ScrollLib");
    Action action(30, 0, 1);
    action.form().dwBodyFlags = 1;
    std::strcpy(action.form().achBodyCaption, "Details");
    const char* names[] = {"R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8"};
    for (const char* n : names)
        action.body(fieldDef(kFieldText, n, n));
    runForm(lib, action, 30, [&](plat::DialogDriver& d, ProfileForm& form) {
        EXPECT_EQ(form.rowCount(), 8);
        EXPECT_TRUE(d.visible(kFormScrollBar));
        const int bottom = placed(d, kFormCancel).top - 4;
        for (int i = 0; i < 8; ++i) {
            const int id = 13000 + 6 * i;
            if (d.visible(id)) {
                EXPECT_LT(placed(d, id).bottom, bottom) << "visible fields lie inside the body area " << i;
            }
        }
        EXPECT_FALSE(d.visible(13000 + 6 * 7)) << "row 8 does not fit";
        const int firstTop = placed(d, 13001).top;
        EXPECT_EQ(placed(d, kFormScrollBar).right, placed(d, kFormBodyGroup).right - 8);
        EXPECT_LE(placed(d, 13000).right, placed(d, kFormScrollBar).left) << "the grid ends at the scroll bar";

        d.setValue(kFormScrollBar, 2);   // to row 3
        EXPECT_EQ(form.firstVisibleRow(), 3);
        EXPECT_FALSE(d.visible(13000));
        EXPECT_FALSE(d.visible(13006));
        EXPECT_TRUE(d.visible(13012));
        EXPECT_EQ(placed(d, 13013).top, firstTop) << "row 3 is drawn at the top";
        form.scroll(6);   // top
        EXPECT_EQ(form.firstVisibleRow(), 1);
        EXPECT_TRUE(d.visible(13000));
        form.scroll(1);   // line down
        EXPECT_EQ(form.firstVisibleRow(), 2);
        form.scroll(7);   // bottom
        EXPECT_EQ(form.firstVisibleRow(), d.control(kFormScrollBar)->rangeHigh() + 1);
        EXPECT_TRUE(d.visible(13000 + 6 * 7)) << "the last row can be scrolled into view";
    });
}

TEST_F(FormsTest, ScrollRangeAndPageSize)
{
    Library lib("RangeLib");
    Action action(30, 0, 1);
    action.body(fieldDef(kFieldText, "X", "X"));
    runForm(lib, action, 30, [&](plat::DialogDriver& d, ProfileForm& form) {
        struct Case {
            int a, b, c, max, page;
        };
        for (const Case& c : {Case{1, 5, 8, 4, 3}, Case{1, 1, 8, 8, 1}, Case{3, 5, 8, 6, 5}, Case{1, 9, 8, 0, 2}}) {
            form.setScrollRange(c.a, c.b, c.c);
            EXPECT_EQ(d.control(kFormScrollBar)->rangeHigh(), c.max) << c.a << c.b << c.c;
            EXPECT_EQ(form.scrollPageSize(), c.page) << c.a << c.b << c.c;
        }
    });
}

// ---- size ---------------------------------------------------------------------------------

TEST_F(FormsTest, StoredSizeOpensAtLeast400By300AndTheFormCannotShrinkBelow500)
{
    struct Case {
        LONG width, height;
        int openWidth, openHeight;
    };
    for (const Case& c : {Case{0, 0, 400, 300}, Case{399, 299, 400, 300}, Case{1000, 200, 1000, 300},
                          Case{-5, 700, 400, 700}}) {
        Library lib("SizeLib");
        Action action;
        action.form().lWidth = c.width;
        action.form().lHeight = c.height;
        action.header(fieldDef(kFieldText, "A", "A"));
        runForm(lib, action, 30, [&](plat::DialogDriver& d, ProfileForm& form) {
            EXPECT_EQ(form.rect().width, c.openWidth) << c.width;
            EXPECT_EQ(form.rect().height, c.openHeight) << c.height;
            plat::Rect r = form.rect();
            r.width = 450;
            form.move(r);
            EXPECT_EQ(form.rect().width, 500) << "the minimum tracking width";
            EXPECT_EQ(placed(d, kFormCancel).right, 496) << "laid out again";
        });
    }
}

TEST_F(FormsTest, PreviewHandsBackTheSizeAndOpensTheDefaultFormForNewDocumentCommands)
{
    Library lib("PreviewLib");
    Action action(5);
    action.header(fieldDef(kFieldText, "A", "A"));
    qantest::UiScript ui;
    int shown = 0;
    ui.answer(kProfileFormTemplate, [&](plat::DialogDriver& d) {
        ++shown;
        plat::Rect r = d.window().rect();
        r.width = 777;
        r.height = 555;
        d.window().move(r);
        d.press(kFormCancel);
    });
    EXPECT_EQ(vyxclientdlg_cmdPreview(action.record.object, lib.get(), plat::HWND{}), S_OK);
    EXPECT_EQ(shown, 1) << "command 5 previews the default profile form";
    EXPECT_EQ(action.form().lWidth, 777) << "Cancel stores the size too";
    EXPECT_EQ(action.form().lHeight, 555);
    EXPECT_EQ(vyxclientdlg_cmdPreview(nullptr, lib.get(), plat::HWND{}), E_FAIL);
    EXPECT_EQ(shown, 1);
}

// ---- the command --------------------------------------------------------------------------

TEST_F(FormsTest, CommandFlow)
{
    Library lib("FlowLib");
    Profile profile;
    profile.add("Title", "Pump");
    Action action;
    action.header(fieldDef(kFieldText, "Title", "Title"));
    std::strcpy(action.cfg().aachPlugins[1][0], "OkPlugin");

    {   // No action name: no form, E_FAIL.
        int shown = 0;
        EXPECT_EQ(runForm(lib, action, 30, [&](plat::DialogDriver&, ProfileForm&) { ++shown; }, profile.get(),
                          nullptr, nullptr, ""),
                  E_FAIL);
        EXPECT_EQ(shown, 0);
    }
    {   // An action the cache does not have: its read's failure.
        const HRESULT hr = runForm(lib, action, 30, [](plat::DialogDriver&, ProfileForm&) {}, profile.get(), nullptr,
                                   nullptr, "No Such Action");
        EXPECT_NE(hr, S_OK);
        EXPECT_NE(hr, 2);
    }
    {   // Cancel: 2, the profile unchanged.
        EXPECT_EQ(runForm(lib, action, 30,
                          [&](plat::DialogDriver& d, ProfileForm&) {
                              d.type(12000, "Valve");
                              d.press(kFormCancel);
                          },
                          profile.get()),
                  2);
        EXPECT_EQ(profile.value("Title"), "Pump");
    }
    {   // OK: 0; the values and the action's header, word and plug-in names go back.
        Record cmd(vyxDmObjTypeDmCmd, "");
        std::strcpy(textAt(cmd.object, kCmdDialogMenuName), "Form Menu");
        EXPECT_EQ(runForm(lib, action, 30,
                          [&](plat::DialogDriver& d, ProfileForm& form) {
                              EXPECT_STREQ(form.dialogMenuName, "Form Menu");
                              EXPECT_EQ(d.text(12000), "Pump");
                              d.type(12000, "Valve");
                              d.press(kFormOk);
                          },
                          profile.get(), nullptr, reinterpret_cast<DmCmd*>(cmd.object)),
                  S_OK);
        EXPECT_EQ(profile.value("Title"), "Valve");
        EXPECT_TRUE(profile.applied("Title"));
        EXPECT_STREQ(textAt(cmd.object, kCmdActionHeader + 12), kAction);
        EXPECT_EQ(fieldAt<DWORD>(cmd.object, kCmdActionWord), action.cfg().dwAction);
        EXPECT_STREQ(textAt(cmd.object, kCmdPluginNames + 195), "OkPlugin");
    }
    EXPECT_NE(log().find("client data"), std::string::npos) << "the display settings come from the client commands";
}

TEST_F(FormsTest, RightClickOnTheFormOpensTheActionsDialogMenu)
{
    Library lib("Lib");
    Action action;
    Profile profile;
    profile.add("Title", "Pump");
    action.header(fieldDef(kFieldText, "Title", "Title"));
    DocId id{};
    for (const char* menu : {"Form Menu", ""}) {
        fs::remove(log_);
        Record cmd(vyxDmObjTypeDmCmd, "");
        std::strcpy(textAt(cmd.object, kCmdDialogMenuName), menu);
        std::string expected;
        runForm(lib, action, 30,
                [&](plat::DialogDriver& d, ProfileForm&) {
                    const plat::Rect r = d.window().rect();
                    expected = "popup Form Menu command 30 docs 1 at " + std::to_string(r.x + 12) + "," +
                               std::to_string(r.y + 34);
                    EXPECT_TRUE(d.rightClickWindow(12, 34));
                },
                profile.get(), &id, reinterpret_cast<DmCmd*>(cmd.object));
        if (*menu)
            EXPECT_NE(log().find(expected), std::string::npos) << log();
        else
            EXPECT_EQ(log().find("popup"), std::string::npos) << "no dialog menu, no pop-up";
    }
}

TEST_F(FormsTest, RequiredFieldKeepsTheFormOpen)
{
    Library lib("KeepOpenLib");
    Profile profile;
    profile.add("Title", "");
    Action action;
    action.header(fieldDef(kFieldText, "Title", "Title", kFieldRequired));
    EXPECT_EQ(runForm(lib, action, 30,
                      [&](plat::DialogDriver& d, ProfileForm& form) {
                          d.press(kFormOk);
                          EXPECT_FALSE(form.isEnded()) << "the form stays open";
                          d.type(12000, "Filled");
                          d.press(kFormOk);
                      },
                      profile.get()),
              S_OK);
    EXPECT_EQ(profile.value("Title"), "Filled");
}

TEST_F(FormsTest, OkFollowsTheDocumentsCheckOutState)
{
    struct Case {
        LONG command;
        bool checkedOut;
        bool okEnabled;
    };
    for (const Case& c : {Case{42, false, false}, Case{30, true, false}, Case{30, false, true}, Case{11, true, false},
                          Case{8, true, true}}) {
        Library lib("OkLib");
        Action action(c.command);
        action.header(fieldDef(kFieldText, "A", "A"));
        DocId id{};
        id.lLibType = vyxLibTypeVelcorDoc;
        id.dwRowFlags = c.checkedOut ? kDocIdSettingCheckedOut : 0;
        bool enabled = !c.okEnabled;
        runForm(lib, action, c.command, [&](plat::DialogDriver& d, ProfileForm&) { enabled = d.enabled(kFormOk); },
                nullptr, &id);
        EXPECT_EQ(enabled, c.okEnabled) << "command " << c.command << " checked out " << c.checkedOut;
    }
}

TEST_F(FormsTest, DocumentOptionsByCommandAndLibraryType)
{
    struct Case {
        LONG command;
        LONG libType;
        std::vector<int> shown;
    };
    const DWORD everyOption = 0x2000 | 0x0800 | 0x0200 | 0x0080 | 0x0020 | 0x0008 | 0x0004 | 0x0002 | 0x0001;
    const Case cases[] = {
        {10, vyxLibTypeHoldfastMgr, {13621, 13622, 13623, 13624, 13626, 13627}},
        {50, vyxLibTypeVelcorDoc, {13622, 13623, 13624, 13626, 13627, 13625}},
        {30, vyxLibTypeHoldfastMgr, {}},
    };
    for (const Case& c : cases) {
        Library lib("OptionLib", c.libType);
        Action action(c.command);
        action.header(fieldDef(kFieldText, "A", "A"));
        Record cmd(vyxDmObjTypeDmCmd, "");
        setFieldAt<DWORD>(cmd.object, kCmdOptions, everyOption);
        std::vector<int> shown;
        runForm(
            lib, action, c.command,
            [&](plat::DialogDriver& d, ProfileForm&) {
                for (const DocumentOption& o : kDocumentOptions)
                    if (d.control(o.checkBoxId) && d.visible(o.checkBoxId))
                        shown.push_back(o.checkBoxId);
                if (!shown.empty()) {
                    EXPECT_LE(placed(d, kFormOptionsGroup).right + 4, placed(d, 12000).left)
                        << "the header grid starts right of the options";
                    d.press(13622);   // unchecks "keep checked out"
                    d.press(kFormOk);
                }
            },
            nullptr, nullptr, reinterpret_cast<DmCmd*>(cmd.object));
        EXPECT_EQ(shown, c.shown) << "command " << c.command;
        if (!c.shown.empty()) {
            const DWORD options = fieldAt<DWORD>(cmd.object, kCmdOptions);
            EXPECT_EQ(options & 0x0004, 0u) << "the unchecked option's value bit is cleared";
            EXPECT_EQ(options & 0x0001, c.libType == vyxLibTypeVelcorDoc ? 0u : 1u)
                << "type 1 clears the first pair";
        }
    }
}

// ---- client forms -----------------------------------------------------------------------

class ClientForms : public FormsTest {
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        formFile_ = qantest::dataHome() / "order form.qform";
        fs::remove(qantest::dataHome() / "form-args.txt");
        std::ofstream(formFile_) << "the form\n";
        plat::regWriteText(plat::HKEY_CLASSES_ROOT, ".qform", "", "QanqformFile");
        plat::regWriteText(plat::HKEY_CLASSES_ROOT, "QanqformFile\\shell\\open\\command", "",
                           std::string(QAN_CLIENT_FORM_PROGRAM) + " \"%1\"");
    }
    HRESULT run(LONG command, DWORD flags, Profile& profile, DocId* docId = nullptr)
    {
        Action action(command);
        action.cfg().dwAction |= kActionClientForm;
        action.cfg().dwClientFormFlags = flags;
        std::strcpy(action.cfg().clientFormDoc.achDisplay1, "form document");
        lib_.write(action.record.object);
        qantest::UiScript ui;
        return vyxclientdlg_cmdProcess(docId, profile.get(), command, nullptr, kAction, lib_.get(), plat::HWND{});
    }
    // The folders made for fetching, which must all be gone.
    static int fetchFolders(const std::string& log)
    {
        int n = 0;
        for (std::size_t at = log.find("folder="); at != std::string::npos; at = log.find("folder=", at + 1)) {
            const std::string folder = log.substr(at + 7, log.find(' ', at) - at - 7);
            if (!folder.empty()) {
                ++n;
                EXPECT_FALSE(fs::exists(folder)) << folder;
            }
        }
        return n;
    }

    Library lib_{"FormLib"};
    fs::path formFile_;
    qantest::ScopedEnvironment argsEnv_{"QAN_TEST_FORM_ARGS", (qantest::dataHome() / "form-args.txt").string()};
    qantest::ScopedEnvironment formEnv_{"QAN_TEST_FORM_FILE", (qantest::dataHome() / "order form.qform").string()};
};

TEST_F(ClientForms, AddCopiesTheFormOpensItAndAddsTheEditedCopy)
{
    Profile profile;
    profile.add("Title", "Order");
    EXPECT_EQ(run(4, 3, profile), S_OK);
    const std::string calls = log();
    EXPECT_NE(calls.find("command 13 file= folder="), std::string::npos) << calls;
    const std::size_t add = calls.find("command 4 file=");
    ASSERT_NE(add, std::string::npos) << calls;
    EXPECT_NE(calls.find("order form.qform", add), std::string::npos) << "the fetched file is added";
    EXPECT_NE(calls.find("profile=1", add), std::string::npos) << "with the caller's profile";
    EXPECT_EQ(fetchFolders(calls), 1);
    // The program got the file as one argument, blanks and all.
    const std::string fetched = calls.substr(add + 15, calls.find(" folder=", add) - add - 15);
    std::ifstream args(qantest::dataHome() / "form-args.txt");
    std::string line;
    std::getline(args, line);
    EXPECT_EQ(line, fetched);
    EXPECT_FALSE(std::getline(args, line)) << "one argument";
}

TEST_F(ClientForms, PropertiesChecksOutRunsTheFileAndChecksIn)
{
    Profile profile;
    DocId id{};
    id.lLibType = vyxLibTypeVelcorDoc;
    std::strcpy(id.id.velcor.achDocId, "DOC-1");
    // The document is itself the program that runs.
    qantest::ScopedEnvironment program("QAN_TEST_FORM_FILE", QAN_CLIENT_FORM_PROGRAM);
    EXPECT_EQ(run(30, 2, profile, &id), S_OK);
    const std::string calls = log();
    EXPECT_NE(calls.find("command 11 "), std::string::npos) << calls;
    const std::size_t checkIn = calls.find("command 10 ");
    ASSERT_NE(checkIn, std::string::npos) << calls;
    EXPECT_NE(calls.find("checkedout=1", checkIn), std::string::npos) << "the fetched id is marked checked out";
}

TEST_F(ClientForms, FetchFailureAndOneBitOnly)
{
    Profile profile;
    {
        qantest::ScopedEnvironment fail("QAN_TEST_FETCH_FAIL", "1");
        EXPECT_EQ(run(4, 3, profile), E_FAIL);
    }
    EXPECT_EQ(log().find("command 4 "), std::string::npos) << "nothing is put back";
    EXPECT_EQ(fetchFolders(log()), 1) << "the folder is removed also after a failed fetch";

    // Only the client-form bit: the profile form is shown instead.
    Action action(30);
    action.cfg().dwAction = 30 | kActionClientForm;
    action.header(fieldDef(kFieldText, "A", "A"));
    int shown = 0;
    runForm(lib_, action, 30, [&](plat::DialogDriver&, ProfileForm&) { ++shown; }, profile.get());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(vyxclientdlg_cmdProcessClientForm(nullptr, profile.get(), 30, nullptr, kAction, lib_.get(),
                                                plat::HWND{}),
              S_OK)
        << "called directly it does nothing";
}

TEST_F(ClientForms, AProgramThatCannotStartEndsTheCallAndPutsNothingBack)
{
    Profile profile;
    plat::regWriteText(plat::HKEY_CLASSES_ROOT, "QanqformFile\\shell\\open\\command", "",
                       "/nonexistent/form-program \"%1\"");
    const HRESULT hr = run(4, 3, profile);
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_EQ(log().find("command 4 "), std::string::npos);
    EXPECT_EQ(fetchFolders(log()), 1);
}

} // namespace
