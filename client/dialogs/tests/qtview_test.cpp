// client/dialogs/tests/qtview_test.cpp — the dialogs as people see them: the
// profile form with a field of every kind, the error dialog and the preview
// rendered by the Qt view (offscreen) into PNG files under the build folder,
// with every visible control inside the dialog, no two overlapping and no
// text wider than its control.

#include "client/dialogs/clientdlg.h"
#include "client/dialogs/doclistform.h"
#include "client/dialogs/newdocform.h"
#include "client/dialogs/powersearch.h"
#include "client/dialogs/searchdlg.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/variants/objvariant.h"
#include "client/dialogs/tests/dlgtest.h"
#include "platform/gui/qtview.h"
#include "platform/winuser.h"
#include "tests/support/screen_check.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

using namespace cldlg;
using namespace dlgtest;

// Opens the real dialogs in the Qt view and checks what they draw. A test prepares a library and
// records, hands whenShown a template id with a look at the window, arms the watchdog and calls a
// vyxclientdlg entry point, which blocks while the dialog is up. A timer inside that call finds
// the window, runs the look and clicks the closing button, and the entry point returns. What the
// look saw comes back through captured variables, checked afterwards. whenShown has to be called
// before the entry point.
class QtDialogs : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no dialog is opened without a
    // view to draw it.
    void SetUp() override { ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)"; }
    // The view is set through a free function and would outlive the fixture; taking it out keeps
    // later tests independent of it.
    void TearDown() override { plat::setWindowView(nullptr); }
};

// Ends a modal dialog a failed test left open, so that nothing hangs.
std::unique_ptr<QTimer> watchdog()
{
    // The caller owns the timer. Destroying it at the end of the test also cancels it, so the
    // result must be kept in a variable for as long as the dialog may be open.
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [] {
        // Looks at whichever window is active when the time is up. With no window, or one that is
        // not a dialog, the cast gives null and nothing happens. The result -99 differs from the 2
        // that the cancelled forms return, so a dialog ended this way fails those checks.
        if (auto* d = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow())); d && !d->isEnded())
            d->endDialog(-99);
    });
    // The ten seconds start here and not when the dialog appears, so the timer is armed just
    // before the blocking call.
    timer->start(10000);
    return timer;
}

// Saves the picture and checks what a person sees; the number of controls
// looked at. The profile and search forms frame their fields in group boxes.
int checkPicture(QWidget* dialog, const char* file)
{
    return qantest::checkWidgetOnScreen(dialog, QString(qantest::screenshotFolder()), file,
                                        {.framesHoldControls = true});
}

// Looks at the dialog of the template once it is up, then presses one of its buttons.
void whenShown(UINT templateId, std::function<void(QWidget*, plat::Window&)> look, int pressId)
{
    // The entry point shows its dialog only after whenShown has returned, so the window is looked
    // for every 20 ms from within the dialog's own event loop.
    auto* poll = new QTimer;
    poll->setInterval(20);
    // The arguments are captured by value because this callback runs after whenShown has returned.
    // The look itself may capture the test's locals by reference: they stay alive while the test
    // waits in the entry point.
    QObject::connect(poll, &QTimer::timeout, [poll, templateId, look, pressId] {
        plat::Window* window = plat::windowFromHandle(plat::activeWindow());
        // Another active window, or none yet, leaves the timer running for the next try.
        if (!window || window->templateId() != templateId)
            return;
        // Stopped before events are processed below; a timer still running could enter this
        // callback again and look at the dialog twice.
        poll->stop();
        // The timer is emitting its signal at this moment, so it may not be deleted directly;
        // deleteLater waits until control is back in the event loop.
        poll->deleteLater();
        // First the view brings its widgets up to date, then Qt handles the pending layout and
        // paint events. The look needs both, as it measures and photographs the widgets.
        plat::gui::refreshNow();
        QApplication::processEvents();
        QWidget* dialog = plat::gui::widgetOfWindow(window->handle());
        // ASSERT leaves only this callback, before the click below. The dialog then stays open
        // until the watchdog ends it.
        ASSERT_NE(dialog, nullptr);
        look(dialog, *window);
        // The click comes last because it ends the dialog, after which the widget and the window
        // may no longer be used.
        plat::UserInput(*window).click(pressId);
    });
    poll->start();
}

// A form of every field kind, with options, group boxes and a status bar.
struct EveryKind {
    Library lib{"ShotLib", vyxLibTypeHoldfastMgr};
    Record action{vyxDmObjTypeActionCfg, "Check In Drawing", vyxLibTypeHoldfastMgr};
    Profile profile{vyxLibTypeHoldfastMgr};
    EveryKind()
    {
        // The list field Status and the combo field Material, defined below, take their choices
        // from these values. The profile's "In review" and "Steel" are among them.
        lib.writePropertyValues("Status", {"Draft", "In review", "Released"});
        lib.writePropertyValues("Material", {"Steel", "Aluminium", "Brass"});
        profile.add("Title", "Main pump housing");
        profile.add("Number", "D-1042");
        profile.add("Status", "In review");
        profile.add("Material", "Steel");
        profile.add("Keywords", "pump, housing", 200);
        profile.add("Notes", "Cast part.\r\nMachined faces marked.", 500);
        // Y is the value the check box Approved stores for its on state (N is the other). In the
        // same way M for Finish below is the value of the third radio button, Machined.
        profile.add("Approved", "Y");
        profile.add("Finish", "M");
        profile.add("Due", "2026-12-24-09.30.00.000000", 32);
        profile.add("Code", "", 16);
        profile.add("Supplier", "ACME Castings");
        auto& cfg = *action.as<ActionCfg>();
        cfg.dwAction = 10 | kActionShowsForm;
        std::memset(cfg.adwOptions, 0, sizeof cfg.adwOptions);
        // The four bits add up to 0xAC. The first form test copies these option words into its
        // command as well, so that action and command agree.
        cfg.adwOptions[0] = 0x0008 | 0x0004 | 0x0020 | 0x0080;
        FormDef& f = cfg.form;
        std::strcpy(f.achTitle, "Check In Drawing");
        // The first form test and the preview test compare the width with this number; change them
        // together.
        f.lWidth = 760;
        f.lHeight = 560;
        f.dwWindowFlags = 1;
        f.dwHeaderFlags = 1;
        std::strcpy(f.achHeaderCaption, "Document");
        f.dwBodyFlags = 1;
        std::strcpy(f.achBodyCaption, "Properties");
        f.lHeaderColumns = 2;
        f.lBodyColumns = 2;
        f.aHeaderFields[0] = fieldDef(kFieldDisplay, "Number", "Number");
        f.aHeaderFields[1] = fieldDef(kFieldText, "Title", "Title", kFieldRequired);
        f.aHeaderFields[2] = fieldDef(kFieldList, "Status", "Status");
        f.aHeaderFields[3] = fieldDef(kFieldCombo, "Material", "Material");
        PropertyEntry* b = f.aBodyFields;
        b[0] = fieldDef(kFieldText, "Keywords", "Keywords", kFieldMultiValue);
        b[1] = fieldDef(kFieldText, "Code", "Part code");
        // The literal is in two pieces because two question marks followed by a hyphen form a
        // trigraph, which older C++ modes replace with a tilde. Joined by the compiler, the text
        // has two question marks, a hyphen and four number signs.
        setDefText(b[1], 124, "?" "?-####");
        b[2] = fieldDef(kFieldMultiLine, "Notes", "Notes", 0, 2);
        b[3] = fieldDef(kFieldCheckBox, "Approved", "Approval");
        // A check box takes its caption, its on value and its off value from these texts.
        setDefText(b[3], kPropertyText116, "Approved for release");
        setDefText(b[3], kPropertyText149, "Y");
        setDefText(b[3], 214, "N");
        b[4] = fieldDef(kFieldRadio, "Finish", "Finish");
        // A radio field holds pairs of caption and stored value: Raw with R, Painted with P,
        // Machined with M. The profile keeps the value, not the caption.
        setDefText(b[4], kPropertyText116, "Raw");
        setDefText(b[4], kPropertyText149, "R");
        setDefText(b[4], kPropertyText214, "Painted");
        setDefText(b[4], kPropertyText247, "P");
        setDefText(b[4], kPropertyText312, "Machined");
        setDefText(b[4], kPropertyText345, "M");
        b[4].lNumber3 = 1;
        b[5] = fieldDef(kFieldDate, "Due", "Due date");
        setDefNumber(b[5], kPropertyValue, kSubtypeDate);
        // A label shows fixed text and belongs to no profile attribute, hence the empty name.
        b[6] = fieldDef(kFieldLabel, "", "Supplier details follow the order.");
        b[7] = fieldDef(kFieldPlugin, "Supplier", "Supplier");
        setDefText(b[7], kPropertyText116, "Supplier Lookup");
        // The dialog gets the action by name from the library and not from this record. A test
        // that changes the record afterwards must write it again, as the scrolling and header-only
        // tests do.
        lib.write(action.object);
    }
};

TEST_F(QtDialogs, ProfileFormOfEveryFieldKind)
{
    EveryKind form;
    Record cmd(vyxDmObjTypeDmCmd, "", vyxLibTypeHoldfastMgr);
    // Twelve bytes are three DWORDs: the action's option words go to the place where the command
    // keeps its own.
    std::memcpy(reinterpret_cast<BYTE*>(cmd.object) + kCmdOptions, form.action.as<ActionCfg>()->adwOptions, 12);
    // Starts at 0 so that the count checked at the end also fails when the look never ran.
    int looked = 0;
    whenShown(
        kProfileFormTemplate, [&](QWidget* dialog, plat::Window&) {
            looked = checkPicture(dialog, "profile-form.png");
            EXPECT_EQ(dialog->width(), 760);
        },
        kFormCancel);
    auto guard = watchdog();
    // Cancel in a form comes back as 2, while the search dialogs further down answer Cancel with
    // E_FAIL.
    EXPECT_EQ(vyxclientdlg_cmdProcess(nullptr, form.profile.get(), 10, reinterpret_cast<DmCmd*>(cmd.object),
                                      "Check In Drawing", form.lib.get(), plat::HWND{}),
              2);
    EXPECT_GT(looked, 30) << "the fields, their labels, options, frames and buttons";
}

TEST_F(QtDialogs, ProfileFormScrolledAndResized)
{
    EveryKind form;
    // At 330 instead of 560 the body fields no longer fit, which is what brings up the scroll bar.
    form.action.as<ActionCfg>()->form.lHeight = 330;
    form.lib.write(form.action.object);
    whenShown(
        kProfileFormTemplate, [&](QWidget* dialog, plat::Window& window) {
            checkPicture(dialog, "profile-form-scrolling.png");
            EXPECT_TRUE(plat::gui::widgetOfControl(window.handle(), kFormScrollBar)->isVisible());
            // Scrolling moves the body's controls. The view is refreshed before the next picture,
            // or that picture could still show the old positions.
            plat::UserInput(window).setValue(kFormScrollBar, 1);
            plat::gui::refreshNow();
            checkPicture(dialog, "profile-form-scrolled.png");
            // Smaller than the configured 760 in width, so the columns have to be laid out again;
            // the picture check then looks for controls that overlap or leave the dialog.
            dialog->resize(520, 420);
            plat::gui::refreshNow();
            checkPicture(dialog, "profile-form-resized.png");
        },
        kFormCancel);
    auto guard = watchdog();
    EXPECT_EQ(vyxclientdlg_cmdProcess(nullptr, form.profile.get(), 30, nullptr, "Check In Drawing", form.lib.get(),
                                      plat::HWND{}),
              2);
}

// A form with header fields only has nothing to scroll: no scroll bar lies
// over its fields.
TEST_F(QtDialogs, ProfileFormWithoutBodyFieldsShowsNoScrollBar)
{
    EveryKind form;
    FormDef& f = form.action.as<ActionCfg>()->form;
    // Columns, frame flag and definitions are cleared together, so that nothing of the body that
    // EveryKind set up is left to lay out.
    f.lBodyColumns = 0;
    f.dwBodyFlags = 0;
    std::memset(f.aBodyFields, 0, sizeof f.aBodyFields);
    form.lib.write(form.action.object);
    // The call's result is not checked in this test, so this flag is the proof that the dialog
    // came up and was looked at.
    bool looked = false;
    whenShown(
        kProfileFormTemplate, [&](QWidget* dialog, plat::Window& window) {
            checkPicture(dialog, "profile-form-header-only.png");
            EXPECT_FALSE(plat::gui::widgetOfControl(window.handle(), kFormScrollBar)->isVisible());
            looked = true;
        },
        kFormCancel);
    auto guard = watchdog();
    Record cmd(vyxDmObjTypeDmCmd, "", vyxLibTypeHoldfastMgr);
    vyxclientdlg_cmdProcess(nullptr, form.profile.get(), 10, reinterpret_cast<DmCmd*>(cmd.object), "Check In Drawing",
                            form.lib.get(), plat::HWND{});
    EXPECT_TRUE(looked);
}

TEST_F(QtDialogs, ErrorDialog)
{
    Record record(vyxDmObjTypeErrorDisplay, "");
    // Fills the description from an error code and one argument for its text. The code has its top
    // bit set, the mark of a failure in an HRESULT.
    vyxdmerror_formatArgs(&record.as<ErrorDisplay>()->errorDesc, plat::hresult(0x80044802), "Drawing number");
    int looked = 0;
    whenShown(13760, [&](QWidget* dialog, plat::Window&) { looked = checkPicture(dialog, "error-dialog.png"); }, 13766);
    auto guard = watchdog();
    EXPECT_EQ(vyxclientdlg_DisplayError(record.as<ErrorDisplay>(), nullptr, 0), kErrorDlgOk);
    EXPECT_GE(looked, 5);
}

TEST_F(QtDialogs, Preview)
{
    EveryKind form;
    int looked = 0;
    // The preview is closed with OK and succeeds, unlike the cancelled forms above.
    whenShown(kProfileFormTemplate, [&](QWidget* dialog, plat::Window&) { looked = checkPicture(dialog, "form-preview.png"); },
              kFormOk);
    auto guard = watchdog();
    EXPECT_EQ(vyxclientdlg_cmdPreview(form.action.object, form.lib.get(), plat::HWND{}), S_OK);
    EXPECT_GT(looked, 30);
    // Nobody resized the window, so the record handed to the preview must still hold its width.
    EXPECT_EQ(form.action.as<ActionCfg>()->form.lWidth, 760);
}

// ---- the search dialogs and the new-document form -----------------------------------------------------

TEST_F(QtDialogs, SearchDialogFormAndLibraryCriteria)
{
    Library lib{"ShotSearchLib", vyxLibTypeHoldfastMgr};
    // The first list pairs a view's name with the text shown for it; the second names the search
    // configurations.
    writeSearchClient(lib, {{"Titles", "Titles and files"}, {"Full", "All properties"}}, {"Find Drawings"});
    Record cfg{vyxDmObjTypeSearchCfg, "Find Drawings", vyxLibTypeHoldfastMgr};
    SearchCfg& s = *cfg.as<SearchCfg>();
    std::strcpy(s.achTitle, "Find Drawings");
    s.dwDisplayFlags = 0x1 | 0x2 | 0x4 | 0x8;
    s.dwFormFlags = 0x1 | 0x2;
    std::strcpy(s.achGroupBoxCaption, "Drawing properties");
    s.lColumns = 3;
    s.lWidth = 780;
    s.lHeight = 420;
    // The operator offered first is stored above the two lowest flag bits: 7u << 2 is 28 and
    // stands for code 7, "like". Code 1 is "=". A flag such as kFieldMultiValue is combined with
    // it by "or".
    s.aFields[0] = fieldDef(kFieldText, "DcTitle", "Title", 7u << 2);
    s.aFields[1] = fieldDef(kFieldText, "Number", "Number", 1u << 2);
    setDefNumber(s.aFields[1], kPropertyValue, kSubtypeDigits);
    s.aFields[2] = fieldDef(kFieldList, "Status", "Status", 1u << 2);
    s.aFields[3] = fieldDef(kFieldText, "Keywords", "Keywords", kFieldMultiValue | (1u << 2));
    s.aFields[4] = fieldDef(kFieldDate, "Due", "Due after", 5u << 2);
    setDefNumber(s.aFields[4], kPropertyValue, kSubtypeDate);
    s.aFields[5] = fieldDef(kFieldMultiLine, "Notes", "Notes", 7u << 2, 2);
    s.aFields[6] = fieldDef(kFieldText, "Author", "Author", 7u << 2);
    s.aFields[7] = fieldDef(kFieldText, "Checker", "Checked by", 7u << 2);
    s.aFields[8] = fieldDef(kFieldText, "Project", "Project", 7u << 2);
    s.aFields[9] = fieldDef(kFieldText, "Material", "Material", 7u << 2);
    s.aFields[10] = fieldDef(kFieldText, "Supplier", "Supplier", 7u << 2);
    // Together 0x16, the bits that search_test.cpp names kListMayChange, kAllMayChange and
    // kCaseMayChange: they let the user edit the library criteria.
    s.dwLibraryFlags = 0x2 | 0x4 | 0x10;
    std::strcpy(s.library.aachItemTypes[0], "Drawing");
    std::strcpy(s.library.aachItemTypes[1], "Sheet");
    lib.write(cfg.object);
    lib.writePropertyValues("Status", {"Draft", "In review", "Released"});
    DmObj* search = nullptr;
    // The test owns this record and frees it after the dialog; the checks in between are EXPECT,
    // so the line that frees it is reached even when one fails.
    vyxdmobj_ObjectAllocInitialize(&search, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
    int looked = 0;
    whenShown(
        kSearchTemplate, [&](QWidget* dialog, plat::Window& window) {
            plat::UserInput(window).type(1000, "pump%");
            // Field controls start at 1000 and go up by ten for each field, so 1060 is field 6,
            // Author.
            plat::UserInput(window).type(1060, "Smith");
            plat::gui::refreshNow();
            looked = checkPicture(dialog, "search-dialog.png");
            EXPECT_EQ(dialog->width(), 780);
            plat::UserInput(window).select(kSearchTabs, 2);
            plat::gui::refreshNow();
            checkPicture(dialog, "search-dialog-library-criteria.png");
            plat::UserInput(window).select(kSearchTabs, 1);
            plat::gui::refreshNow();
            checkPicture(dialog, "search-dialog-content.png");
            // Back to the form's own tab first: the scroll bar belongs to the form's fields, and
            // the smaller size has to leave too little room for them.
            plat::UserInput(window).select(kSearchTabs, 0);
            dialog->resize(720, 300);
            plat::gui::refreshNow();
            checkPicture(dialog, "search-dialog-scrolling.png");
            EXPECT_TRUE(plat::gui::widgetOfControl(window.handle(), kSearchScrollBar)->isVisible())
                << "the form no longer fits";
        },
        kSearchCancel);
    auto guard = watchdog();
    EXPECT_EQ(vyxclientdlg_cmdSearchProcess(reinterpret_cast<VyxSearch*>(search), nullptr, lib.get(), plat::HWND{}),
              E_FAIL);
    vyxdmobj_ObjectAllocFree(&search);
    EXPECT_GT(looked, 40) << "eleven fields with labels and operator boxes, the frame";
}

// A library whose client configuration names no search form and no view:
// the dialog shows its two empty choices apart, and nothing to search.
TEST_F(QtDialogs, SearchDialogWithoutFormOrView)
{
    Library lib{"ShotSearchEmptyLib", vyxLibTypeHoldfastMgr};
    writeSearchClient(lib, {}, {});
    DmObj* search = nullptr;
    vyxdmobj_ObjectAllocInitialize(&search, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
    int looked = 0;
    whenShown(
        kSearchTemplate, [&](QWidget* dialog, plat::Window& window) {
            looked = checkPicture(dialog, "search-dialog-empty.png");
            // With no form and no view there is nothing to run, so Search must be disabled.
            EXPECT_FALSE(plat::gui::widgetOfControl(window.handle(), kSearchButton)->isEnabled());
        },
        kSearchCancel);
    auto guard = watchdog();
    EXPECT_EQ(vyxclientdlg_cmdSearchProcess(reinterpret_cast<VyxSearch*>(search), nullptr, lib.get(), plat::HWND{}),
              E_FAIL);
    vyxdmobj_ObjectAllocFree(&search);
    EXPECT_GE(looked, 5) << "the two labels and combos, Search and Cancel";
}

TEST_F(QtDialogs, PowerSearchWithGroupedRows)
{
    Library lib{"ShotPowerLib", vyxLibTypeHoldfastMgr};
    writeSearchClient(lib, {{"Titles", "Titles and files"}}, {});
    utlVyxList defs{};
    // The first element spells out std::pair so that the list's element type can be deduced from
    // it; the second is converted to that type.
    for (auto [name, display] : {std::pair{"DcTitle", "Title"}, {"PartNo", "Part number"}}) {
        Record def(vyxDmObjTypeDocPropDef, name, vyxLibTypeHoldfastMgr);
        std::strcpy(def.as<DocPropDef>()->achDisplayName, display);
        // A definition without the searchable mark is not offered in the property box, and
        // selecting it by its text below would find nothing.
        def.as<DocPropDef>()->dwTypeWord = kPropDefSearchableHoldfast;
        vyxdmobj_ObjectListAddObject(&defs, def.object);
    }
    const ClientCheck never{0, 0, 0};
    ASSERT_EQ(vyxcache_serverWriteObjectList(&defs, lib.name(), vyxDmObjTypeDocPropDef, nullptr, &never, 0), S_OK);
    vyxdmobj_ObjectListFree(&defs);
    DmObj* search = nullptr;
    vyxdmobj_ObjectAllocInitialize(&search, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
    int looked = 0;
    whenShown(
        kPowerTemplate, [&](QWidget* dialog, plat::Window& window) {
            plat::UserInput in(window);
            // The property box lists display names, so "Part number" is looked up here and not
            // PartNo.
            for (auto [property, value] : {std::pair{"Title", "pump%"}, {"Part number", "7"}, {"Title", "valve%"}}) {
                in.select(kPowerProperty, window.control(kPowerProperty)->findItemText(property));
                in.select(kPowerOperator, 1);
                in.type(kPowerValueEdit, value);
                in.click(kPowerAdd);
            }
            // Rows count from 0: the second and third are joined into one "or" group and the first
            // stays outside it.
            in.selectItems(kPowerList, {1, 2});
            // The cast relies on whenShown having matched the template id. The command is run
            // directly, without opening the context menu.
            static_cast<PowerSearchDlg&>(window).runMenuCommand(kPowerMenuGroupOr);
            plat::gui::refreshNow();
            looked = checkPicture(dialog, "power-search.png");
            in.select(kPowerTabs, 2);
            plat::gui::refreshNow();
            checkPicture(dialog, "power-search-library-criteria.png");
        },
        kPowerCancel);
    auto guard = watchdog();
    EXPECT_EQ(vyxclientdlg_cmdPowerSearchProcess(reinterpret_cast<VyxSearch*>(search), nullptr, lib.get(),
                                                 plat::HWND{}),
              E_FAIL);
    // Add writes its row into the record at once, so the three rows are there although the dialog
    // was cancelled.
    EXPECT_EQ(reinterpret_cast<VyxSearch*>(search)->criteria.dwNumInList, 3u);
    // The list hangs on the record and has to be freed while the record still exists.
    vyxdmobj_VyxQueryCriteriaListFree(&reinterpret_cast<VyxSearch*>(search)->criteria);
    vyxdmobj_ObjectAllocFree(&search);
    EXPECT_GT(looked, 18);
}

TEST_F(QtDialogs, NewDocumentForm)
{
    Library lib{"ShotNewDocLib", vyxLibTypeHoldfastMgr};
    Record cls(vyxDmObjTypeClassCfg, "Drawing", vyxLibTypeHoldfastMgr);
    cls.as<ClassCfg>()->dwMode = 1;
    lib.write(cls.object);
    // The class goes into the cache twice: as a full record above, and here as an entry in the
    // list of class names.
    utlVyxList names{};
    PartialObject entry{};
    entry.hdr.objType = vyxDmObjTypeClassCfg;
    std::strcpy(entry.hdr.achName, "Drawing");
    vyxdmobj_PartialObjectListAddObject(&names, &entry);
    const ClientCheck never{0, 0, 0};
    ASSERT_EQ(vyxcache_serverWriteObjectNamesList(nullptr, &names, lib.name(), vyxDmObjTypeClassCfg, &never, 0), S_OK);
    vyxdmobj_PartialObjectListFree(&names);
    Record action(vyxDmObjTypeActionCfg, "RZ - Add", vyxLibTypeHoldfastMgr);
    FormDef& f = action.as<ActionCfg>()->form;
    f.lWidth = 640;
    f.lHeight = 420;
    f.lHeaderColumns = 2;
    f.lBodyColumns = 2;
    f.aHeaderFields[0] = fieldDef(kFieldText, "DcTitle", "Title");
    f.aHeaderFields[1] = fieldDef(kFieldText, "Number", "Number");
    f.aBodyFields[0] = fieldDef(kFieldMultiLine, "Notes", "Notes", 0, 2);
    f.aBodyFields[1] = fieldDef(kFieldText, "Author", "Author");
    f.aBodyFields[2] = fieldDef(kFieldDisplay, "FileName", "File name");
    action.as<ActionCfg>()->adwOptions[0] = 0x0002 | 0x0008 | 0x0020;
    lib.write(action.object);
    Profile profile{vyxLibTypeHoldfastMgr};
    // The attributes behind the form's fields, with Class and State added, start out empty so that
    // the form opens blank.
    for (const char* attr : {"Class", "State", "DcTitle", "Number", "Notes", "Author", "FileName"})
        profile.add(attr, "");
    Record cmd(vyxDmObjTypeDmCmd, "", vyxLibTypeHoldfastMgr);
    setFieldAt<DWORD>(cmd.object, kCmdNewDocWord, kNewDocCountMode | kNewDocShowOptions);
    int looked = 0;
    whenShown(
        kNewDocTemplate, [&](QWidget* dialog, plat::Window& window) {
            // The keyboard starts on the class, and the box shows it: its
            // picture with the focus differs from the one without.
            auto* cls = dialog->findChild<QWidget*>(QStringLiteral("control-%1").arg(kNewDocClass));
            ASSERT_NE(cls, nullptr);
            EXPECT_EQ(QApplication::focusWidget(), cls) << "the keyboard starts on the class";
            const QImage focused = cls->grab().toImage();
            plat::UserInput(window).select(kNewDocClass, 0);
            plat::gui::refreshNow();
            looked = checkPicture(dialog, "new-document-form.png");
            cls->clearFocus();
            EXPECT_NE(cls->grab().toImage(), focused) << "the class box shows no focus frame";
        },
        kNewDocCancel);
    auto guard = watchdog();
    EXPECT_EQ(vyxclientdlg_cmdProcess(nullptr, profile.get(), 4, reinterpret_cast<DmCmd*>(cmd.object), nullptr,
                                      lib.get(), plat::HWND{}),
              2);
    EXPECT_GT(looked, 14) << "class, count, options, four fields and the buttons";

    // A file deep in folders: its path stays on one line, cut in its middle,
    // so that the person still reads where it starts and the file's name.
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                         "qan-newdoc-a-folder-whose-name-is-long-enough" /
                                         "with-a-second-folder-below-it-named-at-length" /
                                         "and-a-third-one-so-the-whole-path-is-wide";
    std::filesystem::create_directories(folder);
    const std::string leaf = "pump-housing-drawing-for-the-second-casting-of-the-north-plant-rev-c.dwg";
    const std::string file = (folder / leaf).string();
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the dialog opens.
    std::ofstream(file) << "drawing";
    // strncpy below writes no terminating zero when the source fills all 260 characters; a shorter
    // path keeps the field terminated.
    ASSERT_LT(file.size(), 260u);
    // Clears the count mode and the options of the first run; this form is for one given file.
    setFieldAt<DWORD>(cmd.object, kCmdNewDocWord, 0);
    std::strncpy(reinterpret_cast<char*>(cmd.object) + kCmdFilePath, file.c_str(), 260);
    // The File name field shows the file's long name on its one row, cut
    // in its middle with the whole name as its tip: wrapped, it lost its
    // last line below the field.
    QString tip, nameTip;
    // The first call's timer deleted itself after its one look, so the second dialog needs its
    // own.
    whenShown(
        kNewDocTemplate, [&](QWidget* dialog, plat::Window&) {
            plat::gui::refreshNow();
            checkPicture(dialog, "new-document-form-long-path.png");
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                // The label keeps the complete string as its text even when it paints a shortened
                // one, so it can be found by the full path.
                if (label->text() == QString::fromStdString(file)) {
                    EXPECT_LE(label->geometry().right(), dialog->width());
                    tip = label->toolTip();
                }
                if (label->text() == QString::fromStdString(leaf)) {
                    EXPECT_LE(label->height(), 2 * label->fontMetrics().height()) << "one row";
                    // A narrow face may show it whole.
                    nameTip = label->fontMetrics().horizontalAdvance(label->text()) <= label->width()
                                  ? label->text()
                                  : label->toolTip();
                }
            }
        },
        kNewDocCancel);
    // The first watchdog has been counting since the first dialog; a new one gives this dialog its
    // own ten seconds.
    auto again = watchdog();
    vyxclientdlg_cmdProcess(nullptr, profile.get(), 4, reinterpret_cast<DmCmd*>(cmd.object), nullptr, lib.get(),
                            plat::HWND{});
    // If no label carried the path, tip is still empty and this comparison fails too.
    EXPECT_EQ(tip.toStdString(), file) << "the path is cut and shown whole as the label's tip";
    EXPECT_EQ(nameTip.toStdString(), leaf) << "the file's name is shown whole, or cut and whole as the field's tip";
    // Removing the topmost of the three folders takes the nested ones and the drawing with it.
    std::filesystem::remove_all(std::filesystem::path(::testing::TempDir()) / "qan-newdoc-a-folder-whose-name-is-long-enough");
}

TEST_F(QtDialogs, DocumentListForm)
{
    // The commands module is a global setting, put back to null once the dialog has returned.
    setClientCommandsModule(QAN_TEST_CLCMD);
    Library lib{"ShotHistoryLib", vyxLibTypeHoldfastMgr};
    Record action(vyxDmObjTypeActionCfg, "History", vyxLibTypeHoldfastMgr);
    FormDef& f = action.as<ActionCfg>()->form;
    f.lBodyColumns = 2;
    f.aBodyFields[0] = fieldDef(kFieldText, "DcTitle", "Title");
    f.aBodyFields[1] = fieldDef(kFieldText, "Number", "Number");
    action.as<ActionCfg>()->adwOptions[0] = 0x0038 | 0x0001 | 0x0100;
    lib.write(action.object);
    DocId doc{};
    doc.lLibType = vyxLibTypeHoldfastMgr;
    std::strcpy(doc.id.holdfast.achItemId, "D1");
    int looked = 0;
    whenShown(
        kDocListTemplate, [&](QWidget* dialog, plat::Window& window) {
            DocId second = doc;
            std::strcpy(second.id.holdfast.achItemId, "D1-2");
            // The rows are put into the open form directly, so the picture does not depend on what
            // the commands module returns. The cast is to a reference and throws if the window is
            // of another class.
            dynamic_cast<DocListForm&>(window).setRows({doc, second});
            plat::gui::refreshNow();
            looked = checkPicture(dialog, "document-list-form.png");
        },
        kDocListClose);
    auto guard = watchdog();
    // This command works on a document and takes no profile. Closing the list returns 2, as
    // cancelling a form does.
    EXPECT_EQ(vyxclientdlg_cmdProcess(&doc, nullptr, 46, nullptr, "History", lib.get(), plat::HWND{}), 2);
    setClientCommandsModule(nullptr);
    EXPECT_GT(looked, 4) << "the list, the count with its spin box and the buttons";
}

} // namespace
