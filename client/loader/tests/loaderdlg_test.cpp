// client/loader/tests/loaderdlg_test.cpp — the loader's option dialogs
// driven headless: what each shows of the definition, what it enables, and
// what OK stores; and the main window's commands before a login.

#include "client/loader/loaderdlg.h"

#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace loader;

// Each pass scripts the dialog before opening it: the script runs inside doModal() and leaves what
// it saw in locals, which are checked once the dialog has closed. Those locals must therefore
// outlive doModal().
TEST(LoaderDialogs, ProcessSettingsShowFiveForCountsOutsideTheRangeAndStoreWhatIsChecked)
{
    qantest::UiScript ui;
    // 0 and 11 lie outside the accepted range and 7 lies inside it, so the passes show 5, 5 and 7.
    for (const LONG threads : {0, 11, 7}) {
        LoadDefinition d;
        d.numberThreads = threads;
        // With logging off at the start, the log file field has to open disabled; the script then
        // switches logging on.
        d.generateLogFile = 0;
        std::string shown;
        // Both flags start as the opposite of what is expected, so a script that did not run would
        // fail the checks below.
        bool logEnabledBefore = true, logEnabledAfter = false;
        ui.answerOnce(kProcessSettingsDialog, [&](plat::DialogDriver& dlg) {
            shown = dlg.text(kPsThreads);
            logEnabledBefore = dlg.enabled(kPsLogFile);
            dlg.setCheck(kPsLog, true);
            // The field and its browse button must follow the check box at once, while the dialog
            // is still open and before OK stores anything.
            logEnabledAfter = dlg.enabled(kPsLogFile) && dlg.enabled(kPsBrowse);
            dlg.type(kPsLogFile, "/tmp/run.log");
            dlg.setCheck(kPsDelete, true);
            dlg.press(plat::IDOK);
        });
        ProcessSettingsDialog dialog(d);
        ASSERT_EQ(dialog.doModal(), plat::IDOK) << threads;
        EXPECT_EQ(shown, threads == 7 ? "7" : "5") << threads;
        EXPECT_FALSE(logEnabledBefore) << threads;
        EXPECT_TRUE(logEnabledAfter) << threads;
        EXPECT_EQ(d.generateLogFile, 1);
        EXPECT_EQ(d.logFile, "/tmp/run.log");
        EXPECT_EQ(d.deleteFiles, 1);
        // The script leaves the count alone, so OK stores the number shown: a definition that came
        // in with 0 or 11 leaves with 5.
        EXPECT_EQ(d.numberThreads, threads == 7 ? 7 : 5);
    }
}

// Several small dialogs run one after another under a single script object. Each answer is
// registered just before its own dialog opens, as it serves one dialog only.
TEST(LoaderDialogs, CompoundSettingsEnableByModeAndTheSmallDialogsGiveTheirChoice)
{
    qantest::UiScript ui;
    CpDocSettings s;
    s.processMode = 1;
    s.resolveMode = 2;
    // Three snapshots of the same two controls: on opening, after a resolve mode that uses the
    // list is selected, and after processing is switched off.
    struct Seen {
        bool resolve, notInList;
    } seen[3];
    ui.answerOnce(kCpDocDialog, [&](plat::DialogDriver& dlg) {
        seen[0] = {dlg.enabled(kCdResolve), dlg.enabled(kCdNotInList)};   // library only: no list mode
        dlg.select(kCdResolve, 1);
        seen[1] = {dlg.enabled(kCdResolve), dlg.enabled(kCdNotInList)};
        dlg.select(kCdNotFound, 1);
        dlg.setCheck(kCdProcess, false);
        seen[2] = {dlg.enabled(kCdResolve), dlg.enabled(kCdNotInList)};
        dlg.press(plat::IDOK);
    });
    CpDocSettingsDialog cpdoc(s);
    ASSERT_EQ(cpdoc.doModal(), plat::IDOK);
    EXPECT_TRUE(seen[0].resolve && !seen[0].notInList);
    EXPECT_TRUE(seen[1].resolve && seen[1].notInList);
    EXPECT_TRUE(!seen[2].resolve && !seen[2].notInList);
    EXPECT_EQ(s.processMode, 0);
    // Switching processing off disables the resolve choice but does not discard it: OK stores
    // process mode 0 together with the resolve and not-found choices made earlier.
    EXPECT_EQ(s.resolveMode, 1);
    EXPECT_EQ(s.notFoundMode, 1);

    struct ModeCase {
        bool run;
        bool ok;
        Phase mode;
    } modes[] = {{true, true, Phase::ImportAndRun}, {false, true, Phase::Import}, {true, false, Phase::Idle}};
    for (const ModeCase& c : modes) {
        ui.answerOnce(kImportModeDialog, [&](plat::DialogDriver& dlg) {
            dlg.setCheck(kImRun, c.run);
            dlg.press(c.ok ? plat::IDOK : plat::IDCANCEL);
        });
        ImportModeDialog dialog;
        dialog.doModal();
        EXPECT_EQ(dialog.mode, c.mode) << c.run << c.ok;
    }

    std::string start;
    ui.answerOnce(kRowCountDialog, [&](plat::DialogDriver& dlg) {
        start = dlg.text(kRcCount);
        dlg.type(kRcCount, "25000");
        dlg.press(plat::IDOK);
    });
    RowCountDialog rows;
    ASSERT_EQ(rows.doModal(), plat::IDOK);
    EXPECT_EQ(start, "100");
    EXPECT_EQ(rows.count, 10000) << "at most ten thousand";

    // The configuration choice: the no-selection entry clears the name.
    ui.answerOnce(kCfgSelectDialog, [&](plat::DialogDriver& dlg) {
        // The dialog puts its own "(none)" entry before the names it is given, which moves each
        // name up by one: "Render B" is the second name and has index 2. It is selected although
        // the caller passes "render b", so the current name is matched without regard to case.
        EXPECT_EQ(dlg.items(kCsCombo), (std::vector<std::string>{"(none)", "Render A", "Render B"}));
        EXPECT_EQ(dlg.selection(kCsCombo), 2);
        dlg.select(kCsCombo, 0);
        dlg.press(plat::IDOK);
    });
    CfgSelectDialog select({"Render A", "Render B"}, "render b");
    ASSERT_EQ(select.doModal(), plat::IDOK);
    EXPECT_EQ(select.chosen, "");

    // Empty pictures fall back to the defaults; a custom one is kept.
    LoadDefinition d;
    d.timeFormat = "HH:mm";
    ui.answerOnce(kDateTimeDialog, [&](plat::DialogDriver& dlg) {
        EXPECT_EQ(dlg.text(kDtTime), "HH:mm");
        EXPECT_EQ(dlg.items(kDtTime).size(), 2u);
        dlg.type(kDtDate, "");
        dlg.press(plat::IDOK);
    });
    DateTimeFormatDialog formats(d);
    ASSERT_EQ(formats.doModal(), plat::IDOK);
    EXPECT_EQ(d.dateFormat, kDefaultDateFormat);
    EXPECT_EQ(d.timeFormat, "HH:mm");
}

TEST(LoaderWindowCommands, BeforeALoginOnlyLoginRowsFormatsAndExitAreOffered)
{
    qantest::UiScript ui;
    std::vector<std::pair<UINT, bool>> seen;
    ui.answerOnce(kMainWindow, [&](plat::DialogDriver& dlg) {
        // A failed assertion here leaves only the lambda, not the test; seen then stays empty and
        // the comparison at the end fails as well.
        auto* window = dlg.as<LoaderWindow>();
        ASSERT_NE(window, nullptr);
        for (const UINT id : {cmd::kLogin, cmd::kLogout, cmd::kStart, cmd::kExit, cmd::kDateTimeFormats,
                              cmd::kAddRows, cmd::kImport, cmd::kProcessSettings, cmd::kRowTemplate})
            seen.emplace_back(id, window->commandEnabled(id));
        // run() returns when the window closes, so the script has to end with Exit, whose result
        // is IDOK.
        dlg.chooseMenu(cmd::kExit);
    });
    LoaderWindow window;
    EXPECT_EQ(window.run(), plat::IDOK);
    // The vectors are compared element by element, so these entries must keep the order of the ids
    // in the script's loop.
    const std::vector<std::pair<UINT, bool>> expected{
        {cmd::kLogin, true},           {cmd::kLogout, false}, {cmd::kStart, false},
        {cmd::kExit, true},            {cmd::kDateTimeFormats, true}, {cmd::kAddRows, true},
        {cmd::kImport, false},         {cmd::kProcessSettings, false}, {cmd::kRowTemplate, false}};
    EXPECT_EQ(seen, expected);
}

TEST(LoaderDialogs, UniquenessChecksKeepUpToSixAttributesByNameAndNothingWhenSwitchedOff)
{
    qantest::UiScript ui;
    std::vector<PropertyInfo> properties;
    for (int i = 1; i <= 8; ++i)
        properties.push_back({"Attr" + std::to_string(i), "Attribute " + std::to_string(i)});
    UniquenessChecks u;
    std::strcpy(u.property[0], "Attr2");
    u.processMode = 1;
    bool addAtSix = true, versionsInModeOne = true, versionsInModeThree = false;
    ui.answerOnce(kUniquenessDialog, [&](plat::DialogDriver& dlg) {
        EXPECT_EQ(dlg.items(kUqList), std::vector<std::string>{"Attribute 2"});
        // New attributes go to the end of the list, which starts as {2}. Pass 0 adds 1, pass 1
        // selects 2 again and changes nothing, and passes 2 to 5 add 3, 4, 5 and 6. The list is
        // then 2, 1, 3, 4, 5, 6 and the loop stops at six entries.
        for (int i = 0; i < 8; ++i) {   // duplicates and a seventh are not taken
            dlg.select(kUqAttr, i % 7);
            dlg.press(kUqAdd);
            if (dlg.items(kUqList).size() == 6) {
                addAtSix = dlg.enabled(kUqAdd);
                break;
            }
        }
        versionsInModeOne = dlg.enabled(kUqRequests);
        // Removing the first entry takes out Attribute 2 and moves the others up: 1, 3, 4, 5, 6.
        // That is why Attr1 is stored in slot 0, Attr6 in slot 4 and nothing in slot 5.
        dlg.selectItems(kUqList, {0});
        dlg.press(kUqRemove);
        // The index in the mode list is not the stored value: entry 1 is stored as process mode 3,
        // the mode in which new version requests can be checked.
        dlg.select(kUqMode, 1);
        versionsInModeThree = dlg.enabled(kUqRequests);
        dlg.setCheck(kUqRequests, true);
        dlg.press(plat::IDOK);
    });
    UniquenessDialog dialog(u, properties);
    ASSERT_EQ(dialog.doModal(), plat::IDOK);
    EXPECT_FALSE(addAtSix);
    EXPECT_FALSE(versionsInModeOne);
    EXPECT_TRUE(versionsInModeThree);
    EXPECT_EQ(u.processMode, 3);
    EXPECT_STREQ(u.property[0], "Attr1");
    EXPECT_STREQ(u.property[4], "Attr6");
    EXPECT_STREQ(u.property[5], "");
    EXPECT_EQ(u.newVersionRequests, 1);

    // The second dialog opens on the result of the first, with five attributes, mode 3 and
    // requests on, so the empty values below show that OK cleared them.
    ui.answerOnce(kUniquenessDialog, [&](plat::DialogDriver& dlg) {
        dlg.setCheck(kUqOn, false);
        EXPECT_FALSE(dlg.enabled(kUqAttr));
        dlg.press(plat::IDOK);
    });
    UniquenessDialog off(u, properties);
    ASSERT_EQ(off.doModal(), plat::IDOK);
    EXPECT_EQ(u.processMode, 0);
    EXPECT_STREQ(u.property[0], "");
    EXPECT_EQ(u.newVersionRequests, 0);
}

TEST(LoaderDefinitionsInTheLibrary, WithoutTheDesktopsIntegrationTheFileDialogIsLeftToChoose)
{
    Loader engine;
    // The path starts filled to show that the call empties it. S_OK with an empty path means that
    // no definition was chosen in the library.
    std::string path = "stale";
    EXPECT_EQ(engine.openDefinitionFromLibrary(&path, {}), S_OK);
    EXPECT_EQ(path, "");
    EXPECT_EQ(engine.checkInDefinition("/tmp/none.vld", {}), 0);
}

TEST(LoaderDialogs, AttributeValuesApplyOneAfterAnotherAndTheProfileTakesItsRowsOnlyOnOk)
{
    qantest::UiScript ui;
    // Hidden has its third value set and is left out of the attribute list. Count differs from
    // Title in its last value, 4 instead of 1, and for it the dialog shows the number field in
    // place of the text field.
    const std::vector<PropertyInfo> properties{
        {"DcTitle", "Title", false, false, 1}, {"Count", "Count", false, false, 4}, {"Hidden", "Hidden", true}};
    std::vector<std::pair<std::string, std::string>> applied;
    std::vector<std::string> attributes;
    bool numberShown = false, textHidden = false;
    ui.answerOnce(kAttrValueDialog, [&](plat::DialogDriver& dlg) {
        attributes = dlg.items(kAvAttr);
        dlg.type(kAvText, "Pump");
        // OK passes the value to the callback and keeps the dialog open for the next attribute.
        // Only Cancel closes it, so doModal() gives IDCANCEL even though two values were applied.
        dlg.press(plat::IDOK);
        dlg.select(kAvAttr, 1);
        numberShown = dlg.visible(kAvNumber);
        textHidden = !dlg.visible(kAvText);
        dlg.type(kAvNumber, "12");
        dlg.press(plat::IDOK);
        dlg.press(plat::IDCANCEL);
    });
    LoadDefinition d;
    AttrValueDialog values(properties, vyxLibTypeHoldfastMgr, d,
                           [&](const PropertyInfo& p, const std::string& v) { applied.emplace_back(p.name, v); });
    EXPECT_EQ(values.doModal(), plat::IDCANCEL);
    EXPECT_EQ(attributes, (std::vector<std::string>{"Title", "Count"}));
    EXPECT_TRUE(numberShown && textHidden);
    EXPECT_EQ(applied, (std::vector<std::pair<std::string, std::string>>{{"DcTitle", "Pump"}, {"Count", "12"}}));

    // The default profile: a row's value set, then OK or Cancel.
    d.profile.create(vyxLibTypeHoldfastMgr);
    // The profile gets its attributes from property definitions before a value is set; each
    // definition serves for one attribute and is freed in the same pass.
    for (const char* name : {"DcTitle", "Count"}) {
        DmObj* def = nullptr;
        vyxdmobj_ObjectAllocInitialize(&def, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocPropDef, nullptr);
        std::strcpy(def->hdr.achName, name);
        reinterpret_cast<DocPropDef*>(def)->lValueSize = 64;
        vyxdmobj_DocProfileAddAttrFromDefinition(d.profile.get(), def);
        vyxdmobj_ObjectAllocFree(&def);
    }
    d.profile.set("DcTitle", "Old");
    // Cancel has to come first: both passes expect the dialog to open with "Old", and after an OK
    // it would open with "New".
    for (const int button : {plat::IDCANCEL, plat::IDOK}) {
        ui.answerOnce(kProfileDefaultsDialog, [&](plat::DialogDriver& dlg) {
            EXPECT_EQ(dlg.text(kPdText), "Old");
            dlg.type(kPdText, "New");
            // Set changes the row inside the dialog only; the definition's profile takes the value
            // when OK is pressed.
            dlg.press(kPdSet);
            dlg.press(button);
        });
        ProfileDefaultsDialog profile(d, properties, vyxLibTypeHoldfastMgr);
        profile.doModal();
        EXPECT_EQ(d.profile.value("DcTitle"), button == plat::IDOK ? "New" : "Old") << button;
    }
}

TEST(LoaderDialogs, AValueListSelectsTheCurrentEntriesAndGivesTheChosenOnesQuotedWhereNeeded)
{
    qantest::UiScript ui;
    std::vector<std::string> shown;
    std::vector<int> selected;
    ui.answerOnce(kValueListDialog, [&](plat::DialogDriver& dlg) {
        shown = dlg.items(kVlList);
        // Read before anything is added: "Green" is entry 2, and "Teal, dark", which the given
        // list lacks, is appended as entry 3. Its quotes keep the comma from splitting it in two.
        selected = dlg.control(kVlList)->selectedItems();
        dlg.type(kVlEntry, "Say \"hi\"");
        dlg.press(kVlAdd);
        dlg.type(kVlEntry, "Blue");   // present: selected, not added again
        dlg.press(kVlAdd);
        dlg.press(plat::IDOK);
    });
    ValueListDialog dialog({"Red", "Blue", "Green"}, "Green, \"Teal, dark\"");
    ASSERT_EQ(dialog.doModal(), plat::IDOK);
    EXPECT_EQ(shown, (std::vector<std::string>{"Red", "Blue", "Green", "Teal, dark"}));
    EXPECT_EQ(selected, (std::vector<int>{2, 3}));
    // The chosen entries come in the order of the list, not of selection: Blue was selected last
    // but stands first. A value with a comma or a quote is put in quotes, and quotes inside it are
    // doubled.
    EXPECT_EQ(dialog.chosen, "Blue, Green, \"Teal, dark\", \"Say \"\"hi\"\"\"");
}
