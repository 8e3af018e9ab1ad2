// integration/groupware/tests/groupware_screen_test.cpp — the save options
// dialog as people see it: rendered by the Qt view to PNG files and checked.

#include "integration/groupware/client/qankesto/kestowindow.h"
#include "integration/groupware/arvka/archive.h"
#include "integration/groupware/kestoi/savedoc.h"
#include "integration/groupware/kestox/kestoctrl.h"
#include "integration/groupware/tests/gwfixture.h"

#include "platform/menu.h"

#include "client/commands/tests/clscreen.h"
#include "platform/gui/qtview.h"
#include "tests/support/screen_check.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace gwscreen {
namespace {

using namespace kestoi;

// The client commands' dialogs are rendered and checked the same way.
using clcmdtest::renderAndCheck;

// Builds the suite's dialogs and windows from hand-filled settings or from documents made on the
// fixture's server, draws them through the Qt view and has each picture checked. Fixed-size
// dialogs and property pages go through renderAndCheck, while the two list dialogs go through
// renderResizable, which does its work from inside the modal loop. The client window test posts
// commands and clicks, then reads what a fake integration module recorded. The tests that install
// the Qt view themselves take it off again at their end, after their windows are gone or their
// dialogs have closed.
TEST(GroupwareScreens, TheSaveOptionsDialogInItsShapes)
{
    const struct {
        const char* file;
        int mode;
        bool several;
        DWORD saveType;
    } shapes[] = {
        {"groupware-save-options.png", kModeSave, false, kAsk},
        {"groupware-save-options-several.png", kModeSave, true, kAsk},
        {"groupware-send-options.png", kModeSend, false, kAsk},
        {"groupware-save-document-only.png", kModeSave, false, kSaveDocumentOnly},
    };
    for (const auto& s : shapes) {
        // A fresh options object for each shape, so that no flag or attachment of the shape before
        // is carried over.
        SaveOptions o;
        o.mappingName = "Mail";
        o.nameText = "Weekly report";
        // Apart from the save type, the fields set here are the same for the four shapes, so the
        // pictures can differ only by mode, by the several flag and by the save type.
        setField(o.flags, kDeleteAfter, kAsk);
        setField(o.flags, kSaveType, s.saveType);
        setField(o.flags, kFormat, kFormatAsk);
        setField(o.flags, kNaming, kNamingGiven);
        setField(o.flags, kWholeDocument, kAsk);
        setField(o.flags, kPromptDetails, kYes);
        setField(o.flags, kSaveBeforeSend, kAsk);
        setField(o.flags, kSentAttachments, kAsk);
        // Only the source name is filled in; the entries hold no content and keep the defaults of
        // their other members.
        for (const char* name : {"plan.pdf", "minutes.txt", "photo of the pump.jpg"}) {
            AttachmentEntry a;
            a.source = name;
            o.attachments.push_back(std::move(a));
        }
        SaveOptionsDialog dialog(s.mode, s.several, false, o);
        renderAndCheck(dialog, s.file);
    }
}

TEST(GroupwareScreens, TheAttachChoiceDialog)
{
    AttachChoiceDialog dialog;
    renderAndCheck(dialog, "groupware-attach-choice.png");
}

TEST(GroupwareScreens, TheArchiveOptionsDialogInItsShapes)
{
    const struct {
        const char* file;
        arvka::Operation op;
        DWORD jobFlags, optionFlags;
        bool several;
        std::size_t rows;   // controls shown, OK and Cancel with them
    } shapes[] = {
        {"archive-options-all.png", arvka::Operation::kArchive, 0x4 | arvka::kJobAskRequestType,
         0x1 | 0x4 | 0x10 | 0x40 | 0x100 | 7u << 11, true, 1 + 2 + 5 + 6 + 1 + 2},
        {"archive-options-retrieve.png", arvka::Operation::kRetrieve, 0, 0x1 | 0x4 | 0x30, false, 2 + 4 + 2},
        {"archive-options-delete.png", arvka::Operation::kDelete, 0x4, 0x1, false, 2 + 2},
    };
    for (const auto& s : shapes) {
        arvka::RequestSlot slot;
        slot.operation = s.op;
        slot.matchName = "Memo";
        slot.jobFlags = s.jobFlags;
        // The first shape's option word is 0x155 with three more bits from bit 11 up: 0x155 |
        // 0x3800 = 0x3955. The others set far fewer bits, so the same dialog has to open with
        // fewer controls.
        slot.optionFlags = s.optionFlags;
        arvka::ArchiveOptionsDialog dialog(slot, s.several);
        renderAndCheck(dialog, s.file);
        // The sums in the table give 17, 8 and 4 controls. A control wrongly hidden or wrongly
        // left on view changes the count, even where the picture passes its check.
        EXPECT_EQ(dialog.shown().size(), s.rows) << s.file;
    }
}

TEST(GroupwareScreens, TheJobDatabaseDialog)
{
    arvka::JobSetting setting{"Archive01", "jobs/hxkq.znq"};
    arvka::JobDialog dialog(setting);
    renderAndCheck(dialog, "archive-job-database.png");
}

// A resizable list dialog as it opens, filled, and at its minimum size: no
// narrower than at opening, its list still 75 pixels high; made larger, the
// list takes the growth and the buttons keep to the edges.
void renderResizable(plat::Dialog& dialog, int listId, const std::function<void()>& fill, const char* file,
                     const char* smallest)
{
    // A fatal failure here leaves only this helper; the calling test goes on to its next dialog.
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    // Set at the very end of the check. Without it, a modal loop that returned before the check
    // had run would count as a pass with nothing compared.
    bool checked = false;
    int waits = 0;
    // A std::function rather than a plain lambda, because the check hands itself to the timer
    // again. It captures locals by reference, which holds because doModal keeps this frame alive
    // while timers fire.
    std::function<void()> check = [&] {
        QWidget* shown = plat::gui::widgetOfWindow(dialog.handle());
        // The counter moves only while the widget is missing or hidden: up to 499 retries of 10
        // ms, about five seconds. After that the check goes on regardless.
        if ((!shown || !shown->isVisible()) && ++waits < 500) {
            QTimer::singleShot(10, check);
            return;
        }
        // Filling waits until now because it works on the controls of the open dialog.
        fill();
        EXPECT_GT(qantest::checkWindowOnScreen(dialog, QString(qantest::screenshotFolder()), file), 2) << file;
        // The opening rectangle and the two placements below are copied before any move, so every
        // later size is measured against the dialog as it opened.
        const plat::Rect opening = dialog.rect();
        const plat::ControlRect list = *dialog.control(listId)->placement();
        const plat::ControlRect cancel = *dialog.control(plat::IDCANCEL)->placement();
        // Ten by ten is far below the minimum, so the size that results is the dialog's own limit
        // and not the one asked for.
        dialog.move({opening.x, opening.y, 10, 10});
        EXPECT_EQ(dialog.rect().width, opening.width) << file;
        const plat::ControlRect least = *dialog.control(listId)->placement();
        EXPECT_EQ(least.bottom - least.top, 75) << file;
        EXPECT_GT(qantest::checkWindowOnScreen(dialog, QString(qantest::screenshotFolder()), smallest), 2) << smallest;
        // Goes from the smallest size straight past the opening one. A list 300 wide at opening
        // must now be 500 wide, which also shows that shrinking left no lasting shift in the
        // layout.
        dialog.move({opening.x, opening.y, opening.width + 200, opening.height + 100});
        const plat::ControlRect grown = *dialog.control(listId)->placement();
        EXPECT_EQ(grown.right - grown.left, list.right - list.left + 200) << file;
        EXPECT_EQ(grown.bottom - grown.top, list.bottom - list.top + 100) << file;
        // Cancel must travel by the full growth in both directions; a button that stretched or
        // stayed behind would have another left or top edge.
        const plat::ControlRect moved = *dialog.control(plat::IDCANCEL)->placement();
        EXPECT_EQ(moved.left, cancel.left + 200) << file;
        EXPECT_EQ(moved.top, cancel.top + 100) << file;
        QWidget* widget = plat::gui::widgetOfWindow(dialog.handle());
        // Lets Qt handle whatever the moves left in its queue before the widget's minimum size is
        // read.
        QCoreApplication::processEvents();
        EXPECT_EQ(widget->minimumSize().width(), opening.width) << "the frame refuses a narrower size";
        checked = true;
        // Ends the modal loop that doModal is running; without it the test would stay there.
        dialog.endDialog(plat::IDCANCEL);
    };
    // Queued before doModal because that call blocks. The zero delay fires only once the modal
    // loop handles events.
    QTimer::singleShot(0, check);
    dialog.doModal();
    plat::setWindowView(nullptr);
    EXPECT_TRUE(checked) << file;
}

TEST(GroupwareScreens, TheDatabaseListsAtTheirSizes)
{
    gwtest::GroupwareServer::get();
    arvka::DatabaseSelection chosen;
    arvka::DatabaseSelectionDialog selection(chosen);
    renderResizable(
        selection, arvka::kDbList,
        [&] {
            // Drives the dialog as a person would: the server's name first, then the list button,
            // which needs that name to find the databases.
            plat::DialogDriver d(selection);
            d.type(arvka::kDbServerEdit, "groupware");
            d.press(arvka::kDbListButton);
            d.clickColumn(arvka::kDbList, 0);
            EXPECT_GE(selection.control(arvka::kDbList)->itemCount(), 2);
        },
        "archive-select-databases.png", "archive-select-databases-smallest.png");

    arvka::ConfigureAllDialog all;
    renderResizable(
        all, arvka::kRowList,
        [&] {
            plat::Control* rows = all.control(arvka::kRowList);
            const char* const cells[][4] = {{"groupware", "mail/alee.znq", "", "jobs/hxkq.znq"},
                                            {"groupware", "mail/bkorn.znq", "Archive01", "jobs/legal.znq"}};
            // The first cell creates the row and the others are set at the index addItem returned,
            // so the cells stay together wherever the list puts the row.
            for (const auto& row : cells) {
                const int at = rows->addItem(row[0]);
                for (int k = 1; k < 4; ++k)
                    rows->setItemText(at, k, row[k]);
            }
            // The rows were put straight into the list control, so the buttons are enabled
            // directly too, to be drawn in their active state.
            for (int id : {arvka::kSelectAllButton, arvka::kClearSelectionButton, arvka::kSetJobButton,
                           arvka::kRemoveSettingButton, arvka::kRemoveRowsButton})
                all.enableControl(id, true);
        },
        "archive-configure-all.png", "archive-configure-all-smallest.png");
}

TEST(GroupwareScreens, TheControlsPropertyPages)
{
    // One control feeds both pages. They receive its address, so it is declared first and outlives
    // them.
    kestox::KestoControl c;
    c.setCaption("Save in Library");
    c.setItemApplied("Body");
    c.setType(kestox::kButtonSave);
    kestox::GeneralPage general({&c});
    renderAndCheck(general, "groupware-control-general.png");
    kestox::DisplayPage display({&c});
    renderAndCheck(display, "groupware-control-display.png");
}

// The client's window on the mail database with the suite's add-in on its
// menu: its items from the configuration, the selected documents' ids to the
// integration object, and the open document's window without ids.
TEST(GroupwareScreens, TheClientWindowListsTheDatabaseAndCarriesTheAddInsItems)
{
    gwtest::GroupwareServer& server = gwtest::GroupwareServer::get();
    gwtest::MailSpec one;
    one.items = {{"Form", {"Memo"}}, {"Subject", {"Pump station: weekly report"}}, {"From", {"CN=Ann Lee/O=Acme"}}};
    one.dates["PostedDate"] = 1767000000;
    one.body = "The pumps ran.";
    one.files.push_back({"plan.txt", "plan"});
    const uint32_t first = gwtest::makeDocument(one);
    // The same specification is changed and used again: the first document has an attachment, the
    // second another subject and no file. The later copy with the button starts from this second
    // state.
    one.items["Subject"] = {"Valve order"};
    one.files.clear();
    const uint32_t second = gwtest::makeDocument(one);

    const plat::ModuleHandle fake = plat::loadModule(QAN_GROUPWARE_FAKE_INTEGRATION);
    ASSERT_EQ(plat::moduleFunction<HRESULT (*)()>(fake, "DllRegisterServer")(), S_OK);
    // The menu is pairs of a number and a caption, each ended by \x04. The literals are split
    // because a hex escape takes in every hex digit after it: \x04 followed directly by 1 or by
    // the A of Attach would be read as one longer escape.
    plat::moduleFunction<void (*)(const char*, int32_t)>(fake, "fakeintegration_setMenu")(
        "2\x04" "Save in Library\x04" "1\x04" "Attach from Library\x04", S_OK);
    auto takeCalls = plat::moduleFunction<const char* (*)()>(fake, "fakeintegration_takeCalls");
    const std::string ini = (qantest::freshFolder("kesto") / "kesto.ini").string();
    const auto names = kestowin::addInNames(ini);
    ASSERT_EQ(names.size(), 1u) << "a missing file names the suite's add-in";
    std::vector<kestowin::AddIn> addIns = kestowin::loadAddIns(names, kestowin::kFirstAddInCommand);
    ASSERT_EQ(addIns.size(), 1u);
    // Throws away whatever was recorded while the add-in was loaded, so the comparisons below see
    // only the calls made by the window.
    takeCalls();

    ASSERT_TRUE(plat::gui::useQtView());
    {
        // The windows live in this block so that they are destroyed before the view is taken off.
        // The add-ins are passed by address and are declared outside it.
        kestowin::MailWindow window(server.connection, gwtest::kMailPath, &addIns);
        ASSERT_TRUE(window.create());
        window.show();
        ASSERT_GE(window.rowCount(), 2);
        int firstRow = -1, secondRow = -1;
        // Rows are found by note id, not by position, because the database may hold documents of
        // other tests.
        for (int row = 0; row < window.rowCount(); ++row) {
            if (window.noteIdOfRow(row) == first)
                firstRow = row;
            if (window.noteIdOfRow(row) == second)
                secondRow = row;
        }
        ASSERT_GE(firstRow, 0);
        ASSERT_GE(secondRow, 0);
        EXPECT_GT(qantest::checkWindowOnScreen(window, QString(qantest::screenshotFolder()), "qankesto-mail.png"), 0);
        const plat::Menu::Item* save = window.menu()->find(kestowin::kFirstAddInCommand);
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(save->text, "Save in Library");
        ASSERT_NE(window.menu()->find(kestowin::kFirstAddInCommand + 1), nullptr);

        plat::UserInput input(window);
        ASSERT_TRUE(input.selectItems(kestowin::kDocumentList, {firstRow, secondRow}));
        // A copy of the menu bar, so enabling and disabling items for this check leaves the
        // window's own menu alone.
        plat::Menu bar = *window.menu();
        kestowin::prepareAddInMenus(addIns, bar, 1 | 0x08);
        EXPECT_TRUE(bar.isEnabled(kestowin::kFirstAddInCommand)) << "save: a list with documents at hand";
        EXPECT_FALSE(bar.isEnabled(kestowin::kFirstAddInCommand + 1)) << "attach needs an open document in edit";
        // The command is only posted; it reaches the window when the messages are pumped, so the
        // record must be read after that.
        plat::postMessage(window.handle(), plat::WM_COMMAND, kestowin::kFirstAddInCommand);
        plat::pumpMessages();
        // The record is one line for each call. With ids 10 and 14 it ends in "VT_ARRAY|VT_UI4 10
        // 14 missing", and an exact match also rules out a second call.
        EXPECT_EQ(std::string(takeCalls()), "SaveDoc " + std::to_string(window.handle().id) + " VT_ARRAY|VT_UI4 " +
                                                std::to_string(first) + " " + std::to_string(second) + " missing\n");

        kestowin::DocumentWindow* doc = window.openDocument(firstRow);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->title(), "Pump station: weekly report");
        EXPECT_NE(doc->itemText(101).find("[plan.txt]"), std::string::npos) << "the body shows its attachment";
        EXPECT_GT(qantest::checkWindowOnScreen(*doc, QString(qantest::screenshotFolder()), "qankesto-document.png"), 0);
        plat::postMessage(doc->handle(), plat::WM_COMMAND, kestowin::kFirstAddInCommand);
        plat::pumpMessages();
        EXPECT_EQ(std::string(takeCalls()), "SaveDoc " + std::to_string(doc->handle().id) + " VT_EMPTY missing\n");
        EXPECT_EQ(doc->formControl(), nullptr) << "its form places no control";

        // A form naming the control's ProgID shows its button; a click saves.
        gwtest::MailSpec withButton = one;
        withButton.items["Subject"] = {"With a button"};
        withButton.items["$Control"] = {"ORV.TLXQAN.Kesto.Control"};
        withButton.items["$ControlProperties"] = {"Caption=Save in Library\nType=1\nItemApplied=Body\n"};
        const uint32_t third = gwtest::makeDocument(withButton);
        // The window listed the database before this document existed. Rows may shift with the
        // refresh, so the new one is again looked up by its id.
        window.refresh();
        int thirdRow = -1;
        for (int row = 0; row < window.rowCount(); ++row)
            if (window.noteIdOfRow(row) == third)
                thirdRow = row;
        ASSERT_GE(thirdRow, 0);
        kestowin::DocumentWindow* formDoc = window.openDocument(thirdRow);
        ASSERT_NE(formDoc, nullptr);
        ASSERT_NE(formDoc->formControl(), nullptr);
        ASSERT_NE(formDoc->control(kestox::kButtonId), nullptr);
        EXPECT_EQ(formDoc->control(kestox::kButtonId)->text(), "Save in Library");
        EXPECT_GT(qantest::checkWindowOnScreen(*formDoc, QString(qantest::screenshotFolder()), "qankesto-form-button.png"), 0);
        plat::UserInput formInput(*formDoc);
        ASSERT_TRUE(formInput.click(kestox::kButtonId));
        plat::pumpMessages();
        // Unlike the menu command, the button gives no ids and names the field to fill: Body, from
        // the ItemApplied line of the control's properties.
        EXPECT_EQ(std::string(takeCalls()), "SaveDoc " + std::to_string(formDoc->handle().id) + " missing bstr Body\n");
    }
    plat::setWindowView(nullptr);
}

}  // namespace
}  // namespace gwscreen
