// designer/areas/process/tests/editors_test.cpp — the process editors driven
// headless as a user drives them over a Holdfast library on disk: the
// records they store, byte for byte where the automation service reads
// them, their refusals, the request operations and the job delete.

#include "designer/areas/process/actiondlg.h"
#include "designer/areas/process/alarmdlg.h"
#include "designer/areas/process/alarmmonitor.h"
#include "designer/areas/process/alarmmonops.h"
#include "designer/areas/process/holddlg.h"
#include "designer/areas/process/jobdlg.h"
#include "designer/areas/process/procmonitor.h"
#include "designer/areas/process/reqdetails.h"
#include "designer/areas/process/requestops.h"
#include "designer/areas/process/ruledlg.h"
#include "designer/areas/process/setdlgs.h"

#include "designer/core/cnfgdialog.h"
#include "designer/core/tests/holdfastlib.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/processrecords.h"
#include "interfaces/cnfgexports.h"
#include "library/cache/vyxcache.h"
#include "platform/module.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

namespace {

using namespace cfgpc;
using designertest::LibraryList;
using Driver = plat::DialogDriver;

// Copies four bytes out instead of casting, so the offset needs no alignment. Nothing checks the
// range: the caller must keep at + 4 inside the record. Callers pass record objects as well as the
// byte copies that touch returns.
LONG wordAt(const void* record, std::size_t at)
{
    LONG v = 0;
    std::memcpy(&v, static_cast<const BYTE*>(record) + at, sizeof v);
    return v;
}

// The client's process-hold window.
constexpr UINT clcmdHoldWindow = 1800;
// The plug-in product check's own message window.
constexpr UINT kProductMessageWindow = 13760;

// Meant for use inside a responder, while the modal dialog is still running: after a refused OK
// the dialog has not ended and the responder must close it itself. The cast is to a reference, so
// a driver over a window that is no dialog throws std::bad_cast.
bool stillOpen(Driver& d) { return !dynamic_cast<plat::Dialog&>(d.window()).isEnded(); }

// Starts from the current local time, so the date fields stay valid for a date control. Only hour,
// minute and second are replaced; the milliseconds remain whatever the clock gave.
SYSTEMTIME clock(WORD hour, WORD minute)
{
    SYSTEMTIME t = localNow();
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = 0;
    return t;
}

// Each test gets a library of its own on disk and works on it two ways: edit runs a real editor
// with a scripted user, while store and read go to the library directly. Tests therefore prepare
// records without the editor under test and check what it stored without trusting what it
// displays.
class ProcessEditors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter is static because the fixture object is new for each test. Every SetUp in
        // the process thus gets a different repository name, and records left by one test cannot
        // show up in the next.
        static int repositories = 0;
        // Loaded once and kept in a static handle, so the module's reference outlives each single
        // test. If the load fails, ASSERT_TRUE leaves SetUp before the library is made.
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
        ASSERT_TRUE(pinned);
        designertest::holdfastLibrary(libraries, "cfgpc_repository_" + std::to_string(++repositories));
        // A borrowed pointer into libraries, valid as long as that member is. Tests pass it on and
        // do not free it.
        lib = libraries.at(0);
    }
    // Runs an editor in a mode with the responder; true when it stored.
    bool edit(FamilyEditor editor, UINT templateId, LONG mode, const std::string& name,
              const std::function<void(Driver&)>& body)
    {
        // The responder must be registered before the editor is called, because the editor runs
        // its dialog modally and returns only when the dialog has ended. The body has to end it
        // with OK or its close button. An editor result of 1 counts as stored, and anything else
        // makes edit return false.
        ui.answerOnce(templateId, body);
        return editor(lib, "", name, mode, {}) == 1;
    }
    void read(LONG kind, const std::string& name, RecordBuffer* record)
    {
        // An ASSERT in a helper leaves only the helper. After a failed read the calling test goes
        // on with the buffer as it was, so a missing record can be followed by further failures on
        // its fields.
        ASSERT_TRUE(readConfiguration(lib, kind, name, record)) << name;
    }
    void store(LONG kind, const std::string& name, const std::function<void(RecordBuffer&)>& fill = {})
    {
        // The name is set before fill runs, so fill sees a named record and has only to set the
        // fields its test is about. The record is added as new without any editor, which lets
        // tests store things the dialogs would refuse, such as a property that is not defined.
        RecordBuffer r(vyxLibTypeHoldfastMgr, kind);
        putField(r.obj()->hdr.achName, name);
        if (fill)
            fill(r);
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(r.obj(), nullptr, kModeNew, lib, {}), S_OK) << name;
    }
    // The texts of the message boxes shown since the last call.
    std::vector<std::string> messages()
    {
        // The script keeps every box since the test began, so seenBoxes_ marks how many were
        // already handed out. With 2 seen and 3 recorded, the loop returns the third alone and
        // moves the mark to 3. A call that ignores the result is used to skip boxes of an earlier
        // step.
        std::vector<std::string> texts;
        const auto boxes = ui.messageBoxes();
        for (std::size_t i = seenBoxes_; i < boxes.size(); ++i)
            texts.push_back(boxes[i].text);
        seenBoxes_ = boxes.size();
        return texts;
    }
    std::size_t seenBoxes_ = 0;

    // Members are destroyed in reverse order, so the libraries go before the script object does.
    qantest::UiScript ui;
    LibraryList libraries;
    ClientLib* lib = nullptr;
};

// Chooses operators, units and operands by their displayed texts, then compares the words at fixed
// offsets of the stored record. A change of the record layout or of a stored code fails here even
// if the editor could still read its own records back.
TEST_F(ProcessEditors, RulesStoreTheTestAsTheServiceReadsIt)
{
    EXPECT_EQ(ruleOperators(1).size(), 8u);
    EXPECT_EQ(ruleOperators(2).size(), 8u);
    std::vector<LONG> dateValues;
    // Both lists have eight entries but not the same ones: the date list lacks 7, the code the
    // "like" case below expects in the record, and has 9 and 10. The "minus" case stores 9 as its
    // adjustment.
    for (const OperatorChoice& o : ruleOperators(2))
        dateValues.push_back(o.value);
    EXPECT_EQ(dateValues, (std::vector<LONG>{1, 2, 3, 4, 5, 6, 9, 10})) << "no like, two offsets";

    struct Case {
        const char* what;
        const char* property;
        std::function<void(Driver&)> choose;
        // The expected words for "today minus three weeks" are adjust 9, count 3, unit 5 for weeks
        // and op 1 for "less than". Without an offset, as in "equal to today", adjust, count and
        // unit are all 0 and op holds the chosen comparison itself.
        LONG adjust, count, unit, op, form, current;
        const char* text;
    } cases[] = {
        {"today minus three weeks", "Created", [](Driver& d) {
             EXPECT_TRUE(d.selectText(kRlOperator, "minus"));
             EXPECT_TRUE(d.setValue(kRlCount, 3));
             EXPECT_TRUE(d.selectText(kRlUnit, "Weeks"));
             EXPECT_TRUE(d.selectText(kRlOffsetOperator, "less than"));
         }, 9, 3, 5, 1, 2, 1, ""},
        {"equal to today", "Created", [](Driver& d) { EXPECT_TRUE(d.selectText(kRlOperator, "equal to")); },
         0, 0, 0, 5, 2, 1, ""},
        {"text like", "Item ID", [](Driver& d) {
             EXPECT_TRUE(d.selectText(kRlOperator, "like"));
             // The blanks around the typed text are there on purpose: the record must hold "INV%",
             // so the editor trims the operand before storing it.
             EXPECT_TRUE(d.type(kRlText, "  INV%  "));
         }, 0, 0, 0, 7, 1, 0, "INV%"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "Rule " + std::to_string(++n);
        ASSERT_TRUE(edit(runRuleEditor, kRuleDialog, kModeNew, "", [&](Driver& d) {
            d.type(kRlName, name);
            ASSERT_TRUE(d.selectText(kRlProperty, c.property)) << c.what;
            // Choosing the property refills the operator list, so it has to come before the case
            // picks its operator. The count is checked here, between the two steps.
            EXPECT_EQ(d.items(kRlOperator).size(), 8u) << c.what;
            c.choose(d);
            d.press(plat::IDOK);
        })) << c.what;
        RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeRuleCfg);
        read(vyxDmObjTypeRuleCfg, name, &r);
        const DmObj* o = r.obj();
        EXPECT_EQ(wordAt(o, 568), c.adjust) << c.what;
        EXPECT_EQ(wordAt(o, 572), c.count) << c.what;
        EXPECT_EQ(wordAt(o, 576), c.unit) << c.what;
        EXPECT_EQ(wordAt(o, 580), c.op) << c.what;
        EXPECT_EQ(wordAt(o, 652), c.form) << c.what;
        // The operand begins at offset 584 and is read by form. In form 2, a date, 584 holds the
        // current-date flag and 588 must be 0 while that flag is set. In form 1 the text itself
        // starts at 584, so reading it as words would compare characters.
        if (c.form == 2) {
            EXPECT_EQ(wordAt(o, 584), c.current) << c.what;
            EXPECT_EQ(wordAt(o, 588), 0) << c.what;
        } else {
            EXPECT_STREQ(reinterpret_cast<const char*>(o) + 584, c.text) << c.what;
        }
    }
    // The offset count stays within 1 to 1000.
    edit(runRuleEditor, kRuleDialog, kModeNew, "", [&](Driver& d) {
        d.selectText(kRlProperty, "Created");
        d.selectText(kRlOperator, "plus");
        // The limits are read from the control, not tried by typing. The lower one is 1, so a plus
        // or minus of 0 cannot be chosen as an offset.
        EXPECT_EQ(d.control(kRlCount)->rangeLow(), 1);
        EXPECT_EQ(d.control(kRlCount)->rangeHigh(), 1000);
        // Unchecking the current date brings back the date shown before.
        const SYSTEMTIME christmas{2026, 12, 0, 24, 0, 0, 0, 0};
        // The current-date box has to be off before setDate, since with it on the control gives no
        // date at all. The sequence off, set, on, off then proves that the date is remembered
        // across the time it is hidden.
        d.setCheck(kRlCurrentDate, false);
        d.setDate(kRlDate, &christmas);
        d.setCheck(kRlCurrentDate, true);
        SYSTEMTIME shown{};
        EXPECT_FALSE(d.control(kRlDate)->date(shown)) << "no date while the current date is used";
        d.setCheck(kRlCurrentDate, false);
        ASSERT_TRUE(d.control(kRlDate)->date(shown));
        EXPECT_EQ(shown.wDay, 24);
        EXPECT_EQ(shown.wMonth, 12);
        d.press(kRlClose);
    });
}

// Guards against an editor that picks the first entry of its property list when the stored name is
// not in it. Opening and confirming such a rule must change nothing, while choosing another
// property must replace the name.
TEST_F(ProcessEditors, ARuleOnAPropertyNoLongerDefinedKeepsItUnlessAnotherIsChosen)
{
    store(vyxDmObjTypeRuleCfg, "Old rule", [](RecordBuffer& r) {
        auto* rule = r.as<RuleCfg>();
        // Form 1 with operator 3 on a text operand is what the editor below has to show again as
        // "greater than" and "x". The property name is one the library does not define, so it can
        // only come from the record.
        putField(rule->achName, "RETIRED_PROP");
        rule->lValue4 = 3;
        rule->lForm = 1;
        putField(rule->operand.achText, "x");
    });
    ASSERT_TRUE(edit(runRuleEditor, kRuleDialog, kModeModify, "Old rule", [&](Driver& d) {
        // rfind with start 0 tests for a prefix. The shown entry may carry more text after the
        // name, and the message prints it whole when the prefix is wrong.
        EXPECT_EQ(d.text(kRlProperty).rfind("RETIRED_PROP", 0), 0u) << d.text(kRlProperty);
        EXPECT_EQ(d.text(kRlText), "x");
        EXPECT_EQ(d.text(kRlOperator), "greater than");
        d.press(plat::IDOK);
    }));
    RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeRuleCfg);
    read(vyxDmObjTypeRuleCfg, "Old rule", &r);
    EXPECT_STREQ(r.as<RuleCfg>()->achName, "RETIRED_PROP") << "kept, not silently replaced";
    // Reuses the record confirmed above, so the name replaced here is the one that was kept. "Item
    // ID" is the display name, and ITEMID is what must reach the record.
    ASSERT_TRUE(edit(runRuleEditor, kRuleDialog, kModeModify, "Old rule", [&](Driver& d) {
        d.selectText(kRlProperty, "Item ID");
        d.press(plat::IDOK);
    }));
    read(vyxDmObjTypeRuleCfg, "Old rule", &r);
    EXPECT_STREQ(r.as<RuleCfg>()->achName, "ITEMID") << "the name, not the display name";
}

// Checks each schedule twice: first in the record the dialog filled, at its byte offsets, then
// after a round trip through the library. The first finds a wrong encoding, the second a word that
// the library's stored form loses.
TEST_F(ProcessEditors, AlarmsStoreTheirScheduleByteForByte)
{
    using alarm::part;
    struct Case {
        const char* what;
        std::function<void(Driver&)> choose;
        // Pairs of byte offset and expected word. part(500, n) gives the offset of a schedule
        // part's value, and the word 4 bytes after it belongs to the same part. For 14:05 the
        // value of part 4 is 14 with 3 beside it, and that of part 5 is 5 with 2 beside it.
        std::vector<std::pair<std::size_t, LONG>> words;
    } cases[] = {
        {"daily at 14:05", [](Driver& d) {
             d.selectText(kAlType, "Recurring");
             d.selectText(kAlFrequency, "Daily");
             const SYSTEMTIME t = clock(14, 5);
             d.setDate(kAlRecurTime1, &t);
         }, {{alarm::kType, 2}, {part(500, 4), 14}, {part(500, 4) + 4, 3}, {part(500, 5), 5}, {part(500, 5) + 4, 2},
             {540, 2}}},
        {"weekly without a time", [](Driver& d) {
             d.selectText(kAlType, "Recurring");
             d.selectText(kAlFrequency, "Weekly");
             d.selectText(kAlWeekday1, "Wednesday");
             // A null time clears the date control. The record shows that by 0 in the second words
             // of parts 4 and 5, so a missing time can be told from midnight, whose values would
             // be 0 as well.
             d.setDate(kAlRecurTime1, nullptr);
         }, {{540, 3}, {part(500, 1), 4}, {part(500, 4) + 4, 0}, {part(500, 5) + 4, 0}}},
        {"yearly on 24 December", [](Driver& d) {
             d.selectText(kAlType, "Recurring");
             d.selectText(kAlFrequency, "Yearly");
             const SYSTEMTIME christmas{2026, 12, 0, 24, 0, 0, 0, 0};
             // Only day and month survive: part 1 holds 12 with 6 beside it, part 2 holds 24 with
             // 4, and part 3 stays 0 in both words. The year given to the control is therefore not
             // stored, which is why the reopened alarm below shows the current one.
             d.setDate(kAlRecurDate1, &christmas);
         }, {{540, 5}, {part(500, 1), 12}, {part(500, 1) + 4, 6}, {part(500, 2), 24}, {part(500, 2) + 4, 4},
             {part(500, 3), 0}, {part(500, 3) + 4, 0}}},
        {"every three weeks", [](Driver& d) {
             d.selectText(kAlType, "Interval");
             d.type(kAlCount, "3");
             d.selectText(kAlUnit, "Weekly");
         }, {{alarm::kType, 3}, {500, 3}, {504, 5}}},
        {"unchanged: one time", [](Driver&) {},
         {{alarm::kType, 1}, {580, 1}, {part(500, 1) + 4, 3}, {part(500, 3) + 4, 6}, {part(500, 6), 0},
          {part(500, 10) + 4, 0}}},
    };
    // The record as the editor writes it; the library keeps it in its own
    // keyed form, which the reopening below reads.
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "Alarm " + std::to_string(++n);
        RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeAlarmCfg);
        // The dialog is built here instead of going through edit, because the test needs the
        // buffer it writes to. edit would leave only the library's copy to look at.
        CVyxAlarmCfgDlg dialog(lib, r.as<AlarmCfg>(), kModeNew, "");
        ui.answerOnce(kAlarmDialog, [&](Driver& d) {
            d.type(kAlName, name);
            c.choose(d);
            d.press(plat::IDOK);
        });
        dialog.doModal();
        // doModal's result is not used. stored() is what tells whether the record reached the
        // library, and the test stops if it did not, since the read below would then find nothing.
        ASSERT_TRUE(dialog.stored()) << c.what;
        for (auto [at, value] : c.words)
            EXPECT_EQ(wordAt(r.obj(), at), value) << c.what << " at " << at;
        // Read back from the repository, every schedule word and the type
        // are as the editor wrote them.
        RecordBuffer back(vyxLibTypeHoldfastMgr, vyxDmObjTypeAlarmCfg);
        read(vyxDmObjTypeAlarmCfg, name, &back);
        // Runs in steps of 4 from the start of the schedule up to and including the type word, so
        // every word is compared and not just those listed in the case. Words a case says nothing
        // about must survive the round trip too.
        for (std::size_t at = 500; at <= alarm::kType; at += 4)
            EXPECT_EQ(wordAt(back.obj(), at), wordAt(r.obj(), at)) << c.what << ", read back, at " << at;
    }
    // Reopened, the weekly alarm shows no time and the yearly one its day.
    edit(runAlarmEditor, kAlarmDialog, kModeView, "Alarm 2", [&](Driver& d) {
        SYSTEMTIME t{};
        EXPECT_FALSE(d.control(kAlRecurTime1)->date(t));
        EXPECT_EQ(d.text(kAlWeekday1), "Wednesday");
        EXPECT_FALSE(d.enabled(kAlFrequency)) << "View";
        d.press(plat::IDOK);
    });
    edit(runAlarmEditor, kAlarmDialog, kModeView, "Alarm 3", [&](Driver& d) {
        SYSTEMTIME t{};
        ASSERT_TRUE(d.control(kAlRecurDate1)->date(t));
        EXPECT_EQ(t.wDay, 24);
        EXPECT_EQ(t.wMonth, 12);
        EXPECT_EQ(t.wYear, localNow().wYear) << "in the current year";
        d.press(plat::IDOK);
    });
    // An interval of 0 is not stored; the dialog stays open.
    EXPECT_FALSE(edit(runAlarmEditor, kAlarmDialog, kModeNew, "", [&](Driver& d) {
        d.type(kAlName, "Never");
        d.selectText(kAlType, "Interval");
        d.type(kAlCount, "0");
        d.press(plat::IDOK);
        // Inside the responder the dialog is still there to ask. The test has to close it
        // afterwards, and edit then returns false because nothing was stored.
        EXPECT_TRUE(stillOpen(d));
        d.press(kAlClose);
    }));
}

// The stored type combines two boxes: any class starts at 1, otherwise at 3, and the second list
// adds 1. So neither any class nor second list gives 3, and second list alone gives 4. The four
// cases cover every combination.
TEST_F(ProcessEditors, AHoldStoresItsTypeFromTheTwoChecksAndItsPropertyOnlyWhenAsked)
{
    struct Case {
        bool anyClass, secondList, recorded;
        LONG type;
        const char* property;
    } cases[] = {
        {true, false, true, 1, "ITEMID"},
        {true, true, false, 2, ""},
        {false, false, false, 3, ""},   // a property was selected, but not asked for
        {false, true, true, 4, "ITEMID"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "Hold " + std::to_string(++n);
        ASSERT_TRUE(edit(runHoldEditor, kHoldDialog, kModeNew, "", [&](Driver& d) {
            d.type(kHdName, name);
            EXPECT_FALSE(d.enabled(kHdProperty)) << "off until asked for";
            // The property is chosen first in every case and the box set to the case's value
            // afterwards. When the box ends up off, a chosen property remains in the disabled
            // list, and the record must still hold an empty name and 0 in lValue2.
            d.setCheck(kHdRecordInProperty, true);
            EXPECT_TRUE(d.enabled(kHdProperty));
            d.selectText(kHdProperty, "Item ID");
            d.setCheck(kHdRecordInProperty, c.recorded);
            d.setCheck(kHdAnyClass, c.anyClass);
            d.setCheck(kHdSecondList, c.secondList);
            d.press(plat::IDOK);
        })) << name;
        RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeHoldCfg);
        read(vyxDmObjTypeHoldCfg, name, &r);
        EXPECT_EQ(r.as<HoldCfg>()->lValue1, c.type) << name;
        EXPECT_EQ(r.as<HoldCfg>()->lValue2, c.recorded ? 1 : 0) << name;
        EXPECT_STREQ(r.as<HoldCfg>()->achText, c.property) << name;
    }
    // Reopened, the checks show the type.
    edit(runHoldEditor, kHoldDialog, kModeView, "Hold 4", [&](Driver& d) {
        EXPECT_EQ(d.checked(kHdAnyClass), 0);
        EXPECT_EQ(d.checked(kHdSecondList), 1);
        EXPECT_EQ(d.text(kHdProperty), "Item ID");
        EXPECT_FALSE(d.enabled(kHdAnyClass)) << "View";
        d.press(plat::IDOK);
    });
    // A property the library no longer defines is kept unless another is chosen.
    store(vyxDmObjTypeHoldCfg, "Legal", [](RecordBuffer& r) {
        r.as<HoldCfg>()->lValue1 = 1;
        r.as<HoldCfg>()->lValue2 = 1;
        putField(r.as<HoldCfg>()->achText, "RETIRED_PROP");
    });
    ASSERT_TRUE(edit(runHoldEditor, kHoldDialog, kModeModify, "Legal", [&](Driver& d) {
        EXPECT_EQ(d.text(kHdProperty).rfind("RETIRED_PROP", 0), 0u) << d.text(kHdProperty);
        d.press(plat::IDOK);
    }));
    RecordBuffer legal(vyxLibTypeHoldfastMgr, vyxDmObjTypeHoldCfg);
    read(vyxDmObjTypeHoldCfg, "Legal", &legal);
    EXPECT_STREQ(legal.as<HoldCfg>()->achText, "RETIRED_PROP");
    // An empty name is not stored; the dialog stays open.
    EXPECT_FALSE(edit(runHoldEditor, kHoldDialog, kModeNew, "", [&](Driver& d) {
        // Two blanks count as an empty name, so the check has to look at the trimmed text.
        d.type(kHdName, "  ");
        d.press(plat::IDOK);
        EXPECT_TRUE(stillOpen(d));
        d.press(kHdClose);
    }));
}

TEST_F(ProcessEditors, TheHoldMonitorIsTheClientsModalHoldWindowForEveryCaller)
{
    // The designer asks for a modeless window, the client commands for a
    // modal one: both reach the client's process-hold command the same way.
    // This build's client refuses it (it has no hold monitor modules to
    // bring up to date, and says so), so each caller is told with the
    // monitor's error message, and no window is left.
    for (int modeless : {1, 0}) {
        // Two answers are prepared because two things open in turn: the product check's window,
        // which is closed, and then the message box with the monitor's error. Both are one-time
        // answers, so they are given again for each round of the loop.
        ui.answerOnce(kProductMessageWindow, [](Driver& d) { d.close(); });
        std::string told;
        ui.answerMessageBoxOnce([&](const plat::SeenMessageBox& box) {
            told = box.text;
            return plat::IDOK;
        });
        EXPECT_EQ(vyxcfgholdmon_showMonitorDlg(lib, {}, modeless), 0);
        EXPECT_EQ(told, "The documents of the library could not be chosen.") << "modeless flag " << modeless;
        // Looks through all windows the script has seen, not just those still open. A hold window
        // that had appeared for a moment would be counted as well.
        const auto seen = ui.windows();
        EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                                [](const auto& w) { return w.templateId == clcmdHoldWindow; }),
                  0);
    }
}

// Runs the same two refusals through both set editors. A table of editor, dialog and control ids
// lets one loop serve both, so a rule added to one kind of set has to hold for the other or be
// tested apart.
TEST_F(ProcessEditors, SetsHoldTenEntriesAndNeverThemselves)
{
    // Eleven of each, one more than a set holds, so that the last add can fail for lack of room
    // and not for lack of something to add.
    for (int i = 1; i <= 11; ++i)
        store(vyxDmObjTypeXActionCfg, "Action " + std::to_string(i));
    for (int i = 1; i <= 11; ++i)
        store(vyxDmObjTypeRuleCfg, "Rule " + std::to_string(i));
    // Outer holds Inner; Inner must not take Outer (A -> B -> A), whatever
    // the letter case.
    store(vyxDmObjTypeActionSetCfg, "Inner");
    store(vyxDmObjTypeActionSetCfg, "Outer", [](RecordBuffer& r) {
        auto* s = r.as<ActionSetCfg>();
        // The entry refers to "INNER" while the set is stored as "Inner", so the search for a
        // cycle has to compare names without regard to case. The 2 beside the name marks the entry
        // as a set; a plain rule carries 1, as the joined rule set below shows.
        putField(s->entries[0].achAction, "INNER");
        s->entries[0].lValue = 2;
        s->count = 1;
    });
    store(vyxDmObjTypeRuleSetCfg, "Inner");
    store(vyxDmObjTypeRuleSetCfg, "Outer", [](RecordBuffer& r) {
        auto* s = r.as<RuleSetCfg>();
        putField(s->entries[0].achRule, "inner");
        s->entries[0].lValue1 = 2;
        s->count = 1;
    });
    const std::string full = areaString(kTextSetFull), nests = areaString(kTextSetNestsItself);
    struct Kind {
        const char* what;
        FamilyEditor editor;
        UINT dialog;
        int name, firstKind, setKind, available, add, entries;
        LONG record;
    } kinds[] = {
        {"action set", runActionSetEditor, kActionSetDialog, kAsName, kAsActions, kAsActionSets, kAsAvailable, kAsAdd,
         kAsEntries, vyxDmObjTypeActionSetCfg},
        {"rule set", runRuleSetEditor, kRuleSetDialog, kRsName, kRsRules, kRsRuleSets, kRsAvailable, kRsAdd,
         kRsEntries, vyxDmObjTypeRuleSetCfg},
    };
    for (const Kind& k : kinds) {
        // A standing answer for every box of this round. The call after it throws away the boxes
        // already recorded, so the comparisons below see just those of their own editor run.
        ui.answerMessageBoxes(plat::IDOK);
        messages();
        EXPECT_TRUE(edit(k.editor, k.dialog, kModeModify, "Inner", [&](Driver& d) {
            d.press(k.setKind);
            // The set being edited is not offered, which leaves Outer as the single entry. That
            // stops direct nesting. Adding Outer would close the ring Inner, Outer, Inner, and
            // only the check made on Add can find that.
            EXPECT_EQ(d.items(k.available), (std::vector<std::string>{"Outer"})) << k.what << ": never itself";
            d.select(k.available, 0);
            d.press(k.add);
            EXPECT_TRUE(d.items(k.entries).empty()) << k.what;
            // Storing still works after the refusal: a refused entry leaves the set as it was and
            // does not block the dialog.
            d.press(plat::IDOK);
        })) << k.what;
        EXPECT_EQ(messages(), (std::vector<std::string>{nests})) << k.what;
        messages();
        const std::string big = std::string("Big ") + k.what;
        EXPECT_TRUE(edit(k.editor, k.dialog, kModeNew, "", [&](Driver& d) {
            d.type(k.name, big);
            d.press(k.firstKind);
            // The first ten adds succeed. The eleventh, with i at 10, brings the message for a
            // full set and leaves the list at ten. The single message expected below shows that
            // none of the first ten was refused.
            for (int i = 0; i < 11; ++i) {
                d.select(k.available, i);
                d.press(k.add);
            }
            EXPECT_EQ(d.items(k.entries).size(), 10u) << k.what;
            d.press(plat::IDOK);
        }));
        EXPECT_EQ(messages(), (std::vector<std::string>{full})) << k.what;
        RecordBuffer r(vyxLibTypeHoldfastMgr, k.record);
        read(k.record, big, &r);
        // The entry count is a SHORT at a different offset in each record, 524 in action sets and
        // 500 in rule sets. Reading it with wordAt would take in the two bytes after it.
        EXPECT_EQ(*reinterpret_cast<const SHORT*>(reinterpret_cast<const BYTE*>(r.obj()) +
                                                  (k.record == vyxDmObjTypeActionSetCfg ? 524 : 500)), 10) << k.what;
    }
}

// The join shown on a row belongs to the entry itself, not to its position. The first row merely
// hides it, so an entry that becomes the first keeps its value in the record and could show it
// again after a move.
TEST_F(ProcessEditors, RuleSetEntriesShowTheirJoinFromTheSecondOnAndKeepItStored)
{
    for (const char* r : {"R1", "R2", "R3"})
        store(vyxDmObjTypeRuleCfg, r);
    ASSERT_TRUE(edit(runRuleSetEditor, kRuleSetDialog, kModeNew, "", [&](Driver& d) {
        d.type(kRsName, "Joined");
        EXPECT_EQ(d.text(kRsConnective), "and") << "preselected";
        d.select(kRsAvailable, 0);
        d.press(kRsAdd);
        // Connective and negation stay as set from one add to the next. R1 goes in with "and" and
        // no negation, then "or" and "not" are chosen once and apply to both R2 and R3.
        d.selectText(kRsConnective, "or");
        d.press(kRsNot);
        for (int row : {1, 2}) {
            d.select(kRsAvailable, row);
            d.press(kRsAdd);
        }
        const plat::Control* rows = d.control(kRsEntries);
        auto row = [&](int i) {
            return std::vector<std::string>{rows->itemText(i, 0), rows->itemText(i, 1), rows->itemText(i, 2),
                                            rows->itemText(i, 3)};
        };
        EXPECT_EQ(row(0), (std::vector<std::string>{"", "", "R1", "Rule"})) << "the first shows no join";
        EXPECT_EQ(row(1), (std::vector<std::string>{"or", "not", "R2", "Rule"}));
        // Without its first row the list begins with R2, whose "or" disappears from the display
        // while "not" stays. In the record the same entry has 1 for a rule, 1 for the negation and
        // 2 for "or".
        d.select(kRsEntries, 0);
        d.press(kRsRemove);
        EXPECT_EQ(row(0), (std::vector<std::string>{"", "not", "R2", "Rule"})) << "the new first hides its join";
        d.press(plat::IDOK);
    }));
    RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeRuleSetCfg);
    read(vyxDmObjTypeRuleSetCfg, "Joined", &r);
    const auto* s = r.as<RuleSetCfg>();
    ASSERT_EQ(s->count, 2);
    EXPECT_STREQ(s->entries[0].achRule, "R2");
    EXPECT_EQ(s->entries[0].lValue1, 1);
    EXPECT_EQ(s->entries[0].lValue2, 1) << "not";
    EXPECT_EQ(s->entries[0].lValue3, 2) << "its join stays stored";
    EXPECT_STREQ(s->entries[1].achRule, "R3");
}

// Covers two separate promises: the order wraps at both ends when an entry is moved, and fields
// that no page shows come back from the editor as they went in.
TEST_F(ProcessEditors, ActionSetEntriesMoveRoundTheEndsAndHiddenFieldsStay)
{
    for (const char* a : {"A", "B", "C"})
        store(vyxDmObjTypeXActionCfg, a);
    store(vyxDmObjTypeActionSetCfg, "Set", [](RecordBuffer& r) {
        auto* s = r.as<ActionSetCfg>();
        s->lValue4 = 7;   // set elsewhere, shown by no page
        s->lValue5 = 3;
        s->lValue3 = 1;
        s->lValue6 = 1;
    });
    ASSERT_TRUE(edit(runActionSetEditor, kActionSetDialog, kModeModify, "Set", [&](Driver& d) {
        for (int i = 0; i < 3; ++i) {
            d.select(kAsAvailable, i);
            d.press(kAsAdd);
        }
        // A set may name the same action more than once, so Add must not drop a repeated name. The
        // list is now A, B, C, A.
        d.select(kAsAvailable, 0);
        d.press(kAsAdd);   // the same action twice
        d.select(kAsEntries, 0);
        // A step of -1 on row 0 takes it past the top, and it lands last: A, B, C, A becomes B, C,
        // A, A. The selection follows to row 3, so the next step of 1 moves that same entry, and
        // it comes round to the front as A, B, C, A.
        d.stepSpin(kAsMove, -1);   // the first up: last
        std::vector<std::string> names;
        for (int i = 0; i < d.control(kAsEntries)->itemCount(); ++i)
            names.push_back(d.control(kAsEntries)->itemText(i, 1));
        EXPECT_EQ(names, (std::vector<std::string>{"B", "C", "A", "A"}));
        EXPECT_EQ(d.selection(kAsEntries), 3);
        d.stepSpin(kAsMove, 1);    // the last down: first
        EXPECT_EQ(d.control(kAsEntries)->itemText(0, 1), "A");
        EXPECT_EQ(d.control(kAsEntries)->itemText(0, 0), "1") << "positions renumbered";
        d.press(plat::IDOK);
    }));
    RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeActionSetCfg);
    read(vyxDmObjTypeActionSetCfg, "Set", &r);
    const auto* s = r.as<ActionSetCfg>();
    ASSERT_EQ(s->count, 4);
    EXPECT_STREQ(s->entries[0].achAction, "A");
    EXPECT_STREQ(s->entries[1].achAction, "B");
    // The editor was opened with these values in the record and has no control for them. They
    // survive only if it changes the loaded record instead of building a new one.
    EXPECT_EQ(s->lValue4, 7) << "kept";
    EXPECT_EQ(s->lValue5, 3) << "kept";
    EXPECT_EQ(s->lValue6, 1) << "kept";
    // Clicking the per-document box on a set with entries asks; No keeps them.
    ui.answerMessageBoxes(plat::IDNO);
    ASSERT_TRUE(edit(runActionSetEditor, kActionSetDialog, kModeModify, "Set", [&](Driver& d) {
        d.press(kAsPerDocument);
        EXPECT_EQ(d.items(kAsEntries).size(), 4u);
        d.press(plat::IDOK);
    }));
    // The script keeps all boxes of the test, so one box in total also shows that adding and
    // moving entries in the first run asked nothing.
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    read(vyxDmObjTypeActionSetCfg, "Set", &r);
    // The answer was No, so the click is undone: the entries are still there and lValue1 stays at
    // 1.
    EXPECT_EQ(r.as<ActionSetCfg>()->lValue1, 1) << "not per document";
}

// Goes through the action editor by type, since the type decides which controls are shown, whether
// the per-document box can be changed and how the record's action part is to be read.
TEST_F(ProcessEditors, ExternalActionsStoreTheirTypesParametersAndPlugins)
{
    EXPECT_EQ(offeredActionTypes(vyxLibTypeVelcorDoc).size(), 8u);
    EXPECT_EQ(offeredActionTypes(vyxLibTypeHoldfastMgr).size(), 9u);
    // Two plug-ins of one kind and a third of another. The plug-in list checked further down
    // offers P1 and P2 but not "Other kind", so the editor has to filter by dwFlags.
    for (auto [name, kind] : {std::pair{"P1", 3u}, std::pair{"P2", 3u}, std::pair{"Other kind", 1u}})
        store(vyxDmObjTypePluginCfg, name, [kind = kind](RecordBuffer& r) { r.as<PluginCfg>()->dwFlags = kind; });

    // An import whose configuration uses no second path hides it, until the
    // page is shown again.
    store(vyxDmObjTypeXMLImportCfg, "One path", [](RecordBuffer& r) { r.as<XMLImportCfg>()->groups[0].lValue = 1; });
    edit(runActionEditor, kActionDialog, kModeNew, "", [&](Driver& d) {
        d.selectText(kXaType, "XML import");
        // The second path is visible as soon as the type is chosen, and only picking the
        // configuration with 1 in its first group hides it. Going to the second page and back
        // shows it again, as the last check expects.
        EXPECT_TRUE(d.visible(kXaImportPath2));
        d.selectText(kXaImport, "One path");
        EXPECT_FALSE(d.visible(kXaImportPath2));
        d.select(kXaTabs, 1);
        d.select(kXaTabs, 0);
        EXPECT_TRUE(d.visible(kXaImportPath2));
        d.press(kXaClose);
    });

    // The per-document box by type.
    edit(runActionEditor, kActionDialog, kModeNew, "", [&](Driver& d) {
        EXPECT_EQ(d.items(kXaType).size(), 9u);
        struct Box { const char* type; int checked; bool enabled; } boxes[] = {
            {"XML import", 0, false}, {"Plug-in", 1, true}, {"Notification", 1, true}, {"Lifecycle transition", 1, false},
        };
        // All types are tried in one open dialog, so each change of type must set both the tick
        // and the enabled state anew. The import leaves the box clear and locked, and the plug-in
        // right after it has to tick and free it.
        for (const Box& b : boxes) {
            d.selectText(kXaType, b.type);
            EXPECT_EQ(d.checked(kXaPerDocument), b.checked) << b.type;
            EXPECT_EQ(d.enabled(kXaPerDocument), b.enabled) << b.type;
        }
        d.press(kXaClose);
    });

    struct Case {
        const char* name;
        std::function<void(Driver&)> choose;
        std::function<void(const XActionCfg&)> check;
    } cases[] = {
        {"No plug-in", [](Driver& d) {
             d.selectText(kXaType, "Plug-in");
             EXPECT_EQ(d.items(kXaPlugin), (std::vector<std::string>{"(none)", "P1", "P2"}));
             d.select(kXaPlugin, 0);
             // Item 1 of the tab control brings up the page with the plug-ins before and after.
             // The first slot is left alone on purpose: the choices in slots 2 and 3 must end up
             // in names1[0] and names1[1], so a reader can stop at the first empty name.
             d.select(d.control(kXaTabs)->id(), 1);
             d.select(kXaBefore2, 1);
             d.select(kXaBefore3, 2);
         }, [](const XActionCfg& a) {
             EXPECT_EQ(a.lActionType, 3);
             EXPECT_STREQ(a.action.achName, "") << "the no-plug-in entry is no name";
             EXPECT_STREQ(a.names1[0], "P1") << "packed from the first slot";
             EXPECT_STREQ(a.names1[1], "P2");
             EXPECT_STREQ(a.names1[2], "");
         }},
        {"Transition", [](Driver& d) {
             d.selectText(kXaType, "Lifecycle transition");
             d.type(kXaState, "Approved");
         }, [](const XActionCfg& a) {
             EXPECT_EQ(a.lActionType, 5);
             EXPECT_EQ(a.lValue, 0) << "per document";
             EXPECT_STREQ(a.action.achName, "Approved");
             // Neither value is chosen on a page here; -1 and 1 are what the editor writes for a
             // new transition.
             EXPECT_EQ(a.alCommon[4], -1);
             EXPECT_EQ(a.alCommon[5], 1);
         }},
        {"Declare", [](Driver& d) {
             d.selectText(kXaType, "Records declaration");
             EXPECT_EQ(d.checked(kXaClassClassification), 1);
         }, [](const XActionCfg& a) {
             EXPECT_EQ(a.lActionType, 8);
             // A new declaration uses the classification of the class, so the whole part for an
             // own classification must be empty. The bitwise or folds three words into one check:
             // the result is 0 only if all three are.
             EXPECT_EQ(a.action.type8.lValue, 0);
             EXPECT_EQ(a.action.type8.lValue1 | a.action.type8.lValue2 | a.action.type8.lValue3, 0);
             EXPECT_STREQ(a.action.type8.achText1, "");
         }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(edit(runActionEditor, kActionDialog, kModeNew, "", [&](Driver& d) {
            d.type(kXaName, c.name);
            c.choose(d);
            d.press(plat::IDOK);
        })) << c.name;
        RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeXActionCfg);
        read(vyxDmObjTypeXActionCfg, c.name, &r);
        c.check(*r.as<XActionCfg>());
    }

    // The own classification without a complete choice is refused; with no
    // type chosen nothing is stored either.
    ui.answerMessageBoxes(plat::IDOK);
    messages();
    EXPECT_FALSE(edit(runActionEditor, kActionDialog, kModeNew, "", [&](Driver& d) {
        d.type(kXaName, "Incomplete");
        // OK is pressed with no type chosen and refused without a message. The list of messages
        // checked below holds only the text about the incomplete classification, which the second
        // refusal brings.
        d.press(plat::IDOK);
        EXPECT_TRUE(stillOpen(d)) << "no type";
        d.selectText(kXaType, "Records declaration");
        d.press(kXaOwnClassification);
        d.press(plat::IDOK);
        EXPECT_TRUE(stillOpen(d)) << "no classification chosen";
        d.press(kXaClose);
    }));
    EXPECT_EQ(messages(), (std::vector<std::string>{areaString(kTextClassificationIncomplete)}));

    // Fields no page shows keep what was stored.
    store(vyxDmObjTypeXActionCfg, "Kept", [](RecordBuffer& r) {
        // Sets five of the six common words and leaves the second at 0. The comparison after an
        // unchanged OK covers all six, so a default written over a stored value, or into the empty
        // word, is noticed.
        auto* a = r.as<XActionCfg>();
        a->lActionType = 5;
        a->alCommon[0] = 1;
        a->alCommon[2] = 1;
        a->alCommon[3] = 1;
        a->alCommon[4] = 4;
        a->alCommon[5] = 2;
    });
    ASSERT_TRUE(edit(runActionEditor, kActionDialog, kModeModify, "Kept", [&](Driver& d) { d.press(plat::IDOK); }));
    RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeXActionCfg);
    read(vyxDmObjTypeXActionCfg, "Kept", &r);
    const auto* a = r.as<XActionCfg>();
    EXPECT_EQ(std::vector<LONG>(a->alCommon, a->alCommon + 6), (std::vector<LONG>{1, 0, 1, 1, 4, 2}));
}

// The editor is first tried in an area without any alarm, where OK has to be refused. Once one
// exists the same job can be stored, and the record then shows how each choice on the pages is
// encoded.
TEST_F(ProcessEditors, AJobNeedsARuleAnActionAndAnAlarm)
{
    store(vyxDmObjTypeRuleCfg, "Invoices");
    store(vyxDmObjTypeXActionCfg, "Approve");
    EXPECT_FALSE(edit(runJobEditor, kJobDialog, kModeNew, "", [&](Driver& d) {
        d.type(kJbName, "Nightly");
        d.press(plat::IDOK);
        EXPECT_TRUE(stillOpen(d)) << "no alarm in the area";
        d.press(kJbClose);
    }));
    store(vyxDmObjTypeAlarmCfg, "Every night");
    ASSERT_TRUE(edit(runJobEditor, kJobDialog, kModeNew, "", [&](Driver& d) {
        d.type(kJbName, "Nightly");
        d.type(kJbDescription, "first\nsecond");
        d.select(kJbTabs, 1);
        EXPECT_EQ(d.items(kJbRule), (std::vector<std::string>{"Invoices"}));
        // Pressing the box takes its tick away, and the rule list then gains "<No selection>" as
        // its first entry, ahead of "Invoices". Only then may index 0 be used for it; before the
        // press the same index would have picked the rule.
        d.press(kJbPerDocument);   // the job's own request carries the task
        EXPECT_EQ(d.items(kJbRule).front(), "<No selection>");
        d.select(kJbRule, 0);
        d.selectText(kJbAction, "Approve");
        d.selectText(kJbAlarm, "Every night");
        d.select(kJbTabs, 0);
        d.press(kJbApproval);      // approval without a notification
        d.press(plat::IDOK);
    }));
    RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeJobCfg);
    read(vyxDmObjTypeJobCfg, "Nightly", &r);
    const auto* j = r.as<JobCfg>();
    // The displayed text itself is stored as the rule's name. Together with lValue1 at 1 it has to
    // load again as the same entry, so a translated or reworded text would no longer match jobs
    // already stored.
    EXPECT_STREQ(j->achName3, "<No selection>");
    EXPECT_EQ(j->lValue1, 1);
    EXPECT_STREQ(j->achName4, "Approve");
    EXPECT_EQ(j->lValue2, 1);
    EXPECT_STREQ(j->achName5, "Every night");
    EXPECT_EQ(j->alValues[1], 1) << "no document requests";
    EXPECT_EQ(j->alValues[2], 1) << "approval";
    // Approval was ticked but no notification chosen. The record then has 1 as the notify mode, an
    // empty achName1 and -1 in alValues[11], so a reader can tell "none" from a notification that
    // has no name.
    EXPECT_EQ(j->alValues[10], 1) << "notify mode without a notification";
    EXPECT_STREQ(j->achName1, "");
    EXPECT_EQ(j->alValues[11], -1);
    EXPECT_EQ(j->alValues[12], 1) << "hold mode";
    // The edit control gives LF and the record keeps CR LF. Loading turns it back, as the view run
    // below checks, so opening and storing repeatedly does not pile up CRs.
    EXPECT_STREQ(j->achDescription, "first\r\nsecond") << "line breaks stored as CR LF";
    edit(runJobEditor, kJobDialog, kModeView, "Nightly", [&](Driver& d) {
        EXPECT_EQ(d.text(kJbDescription), "first\nsecond");
        EXPECT_EQ(d.checked(kJbPerDocument), 0);
        d.select(kJbTabs, 1);
        EXPECT_EQ(d.text(kJbRule), "<No selection>") << "the no-rule entry loads again";
        EXPECT_EQ(d.text(kJbAlarm), "Every night");
        EXPECT_FALSE(d.enabled(kJbAlarm)) << "View";
        d.press(plat::IDOK);
    });
}

// ---- Requests --------------------------------------------------------------------------

class ProcessRequests : public ProcessEditors {
protected:
    // A request of a kind with its key and parent reference; its id comes back.
    std::string add(LONG kind, LONG parentKind, const std::string& parentName, LONG refKind = 0,
                    const std::string& refName = {}, const std::string& refId = {}, const std::string& lockedBy = {})
    {
        namespace pq = processrec::process;
        namespace aq = processrec::approval;
        // Process and approval requests keep the same facts at different offsets, and each line
        // below picks the offset by this flag. The kind passed in must be one of the two, since
        // anything else is written with the approval offsets.
        const bool process = kind == vyxDmObjTypeProcessRequest;
        RecordBuffer r(vyxLibTypeHoldfastMgr, kind);
        DmObj* o = r.obj();
        auto put = [&](std::size_t at, LONG v) { std::memcpy(reinterpret_cast<BYTE*>(o) + at, &v, 4); };
        put(process ? pq::kObjType : aq::kObjType, parentKind);
        putField(reinterpret_cast<char*>(o) + (process ? pq::kObjName : aq::kObjName), 257, parentName);
        put(process ? pq::kParentType : aq::kParentType, refKind);
        putField(reinterpret_cast<char*>(o) + (process ? pq::kParentName : aq::kParentName), 257, refName);
        putField(reinterpret_cast<char*>(o) + (process ? pq::kParentKey : aq::kParentKey), 65, refId);
        if (process) {
            put(pq::kStatus, 1);
            putField(reinterpret_cast<char*>(o) + pq::kLockId, 65, lockedBy);
        }
        // The record goes in together with a second one that carries the operation code. The
        // library fills in the new request's id, which is why the id is read from the same object
        // after the command, and why several requests of one job can be told apart.
        RecordBuffer cmd(vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd);
        std::memcpy(reinterpret_cast<BYTE*>(cmd.obj()) + kCfgCmdOperation, &kAdd, 4);
        EXPECT_EQ(vyxlbcmd_cmdProcessCfgCmd(o, cmd.as<CfgCmd>(), {}, lib), S_OK);
        return fieldText(o->hdr.achShortId);
    }
    std::size_t count(LONG kind, LONG parentKind, const std::string& name)
    {
        namespace rs = processrec::search;
        const bool process = kind == vyxDmObjTypeProcessRequest;
        RecordBuffer s(vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch);
        auto put = [&](std::size_t at, LONG v) { std::memcpy(reinterpret_cast<BYTE*>(s.obj()) + at, &v, 4); };
        put(rs::kType, 1);
        // Kind, selector and configuration type belong together: 10 and 6 go with process
        // requests, 9 and 5 with approvals. The search matches parent kind and name, not the id,
        // so it counts all requests of a name and stops at 1000.
        put(rs::kSelector, process ? 10 : 9);
        put(rs::kObjectKind, kind);
        put(rs::kMaximum, 1000);
        put(rs::kCfgType, process ? 6 : 5);
        put(rs::kKind, 2);
        put(rs::kObjType, parentKind);
        putField(reinterpret_cast<char*>(s.obj()) + rs::kObjName, 65, name);
        utlVyxList found{};
        EXPECT_EQ(vyxlbcmd_cmdProcessCfgSearch(&found, s.as<VyxSearch>(), {}, lib), S_OK);
        const std::size_t n = found.dwNumInList;
        // The entries of the two kinds differ in size, 484 bytes against 480, and the list has to
        // be freed with the size it was filled with. The count is therefore copied out first.
        vyxutil_utlVyxListFree(&found, nullptr, process ? 484 : 480);
        return n;
    }
    // A process request's queue entry, as a search gives it.
    static std::vector<BYTE> entryOf(LONG parentKind, const std::string& parentName, const std::string& id)
    {
        namespace qe = processrec::entry;
        // The vector starts zeroed and only type, name and key are filled in, since those are what
        // the operations need to find the stored request. The same layout is used for approval
        // entries, which touch and the release tests also build with this helper.
        std::vector<BYTE> e(qe::kProcessSize);
        std::memcpy(e.data() + qe::kObjType, &parentKind, 4);
        putField(reinterpret_cast<char*>(e.data()) + qe::kObjName, 257, parentName);
        putField(reinterpret_cast<char*>(e.data()) + qe::kKey, 11, id);
        return e;
    }
    std::string lockOwner(LONG parentKind, const std::string& parentName, const std::string& id)
    {
        RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeProcessRequest);
        // Asks the library again each time instead of looking at an entry or record in hand. The
        // answer is thus what another user would see, and an empty string means that no one holds
        // the lock.
        CVyxProcessRequestOps().processRequestFromEntry(r.obj(), entryOf(parentKind, parentName, id).data(), lib);
        RecordBuffer cmd(vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd);
        const LONG read = 1;
        std::memcpy(reinterpret_cast<BYTE*>(cmd.obj()) + kCfgCmdOperation, &read, 4);
        EXPECT_EQ(vyxlbcmd_cmdProcessCfgCmd(r.obj(), cmd.as<CfgCmd>(), {}, lib), S_OK) << id;
        return fieldText(reinterpret_cast<const char*>(r.obj()) + processrec::process::kLockId, 65);
    }
    // The stored request of a key, changed by edit and written back; without
    // edit its bytes.
    std::vector<char> touch(LONG kind, LONG parentKind, const std::string& name, const std::string& id,
                            const std::function<void(char*)>& edit = {})
    {
        const CVyxProcessRequestOps ops;
        RecordBuffer r(vyxLibTypeHoldfastMgr, kind);
        // The entry is the same for both kinds; the operation that turns it into a record has to
        // match the kind, because the key fields lie at different offsets.
        if (kind == vyxDmObjTypeProcessRequest)
            ops.processRequestFromEntry(r.obj(), entryOf(parentKind, name, id).data(), lib);
        else
            ops.approvalRequestFromEntry(r.obj(), entryOf(parentKind, name, id).data(), lib);
        RecordBuffer cmd(vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd);
        LONG code = 1;
        std::memcpy(reinterpret_cast<BYTE*>(cmd.obj()) + kCfgCmdOperation, &code, 4);
        // An empty result here means that the request could not be read, and tests use it to check
        // that a request is gone. A call with an edit function returns an empty vector too, even
        // on success, so only calls without one may be judged that way.
        if (FAILED(vyxlbcmd_cmdProcessCfgCmd(r.obj(), cmd.as<CfgCmd>(), {}, lib)))
            return {};
        if (!edit)
            return std::vector<char>(reinterpret_cast<char*>(r.obj()), reinterpret_cast<char*>(r.obj()) + 2680);
        edit(reinterpret_cast<char*>(r.obj()));
        // Reading first and writing the same record back with code 5 keeps every field the edit
        // function does not set. Because the command record is reused, only its operation has to
        // change.
        code = 5;
        std::memcpy(reinterpret_cast<BYTE*>(cmd.obj()) + kCfgCmdOperation, &code, 4);
        EXPECT_EQ(vyxlbcmd_cmdProcessCfgCmd(r.obj(), cmd.as<CfgCmd>(), {}, lib), S_OK) << name;
        return {};
    }
    static void put(char* o, std::size_t at, LONG v) { std::memcpy(o + at, &v, 4); }
    // Fixed storage is needed because the operation code is copied by address into the command
    // record.
    static constexpr LONG kAdd = 3;
};

// A lock has one owner, and both taking it and giving it up are refused to anyone else. The owner
// is read back from the library after each attempt, so a call that fails but still changes the
// record would be noticed.
TEST_F(ProcessRequests, ALockHeldByAnotherUserIsNeitherTakenNorGivenUp)
{
    const CVyxProcessRequestOps ops;
    const std::string free = add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Free");
    const std::string held = add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Held", 0, {}, {}, "someone");
    // -1 is neither of the two lock values, so an output that was left alone can be told from one
    // that was set. It is put back before each attempt in the loop.
    LONG locked = -1;
    EXPECT_EQ(ops.lockProcessRequest(entryOf(vyxDmObjTypeJobCfg, "Free", free).data(), 1, &locked, lib), S_OK);
    EXPECT_EQ(locked, 1);
    EXPECT_EQ(lockOwner(vyxDmObjTypeJobCfg, "Free", free), designertest::kAdmin);
    for (LONG lock : {1, 0}) {
        locked = -1;
        EXPECT_TRUE(FAILED(ops.lockProcessRequest(entryOf(vyxDmObjTypeJobCfg, "Held", held).data(), lock, &locked,
                                                  lib))) << lock;
        EXPECT_EQ(locked, -1) << "left as it was";
        EXPECT_EQ(lockOwner(vyxDmObjTypeJobCfg, "Held", held), "someone") << lock;
    }
    // Locking the children stops at the first that cannot be locked; those before stay locked.
    const std::string first = add(vyxDmObjTypeProcessRequest, 5, "doc-a", vyxDmObjTypeJobCfg, "Free", free);
    const std::string second = add(vyxDmObjTypeProcessRequest, 5, "doc-b", vyxDmObjTypeJobCfg, "Free", free,
                                   "someone");
    EXPECT_TRUE(FAILED(ops.lockChildProcessRequests(entryOf(vyxDmObjTypeJobCfg, "Free", free).data(), 1, lib)));
    EXPECT_EQ(lockOwner(5, "doc-a", first), designertest::kAdmin);
    EXPECT_EQ(lockOwner(5, "doc-b", second), "someone");
}

TEST_F(ProcessRequests, DeletingAJobsRequestsTakesApprovalsThenProcessTreesChildrenFirst)
{
    // Builds a tree three deep, job request, doc-1 and doc-2, and beside it a collective approval
    // with an approval of its own. Parents are linked by kind, name and id, so the delete has to
    // follow these references to find the lower levels, which do not carry the job's name.
    const std::string top = add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Nightly");
    ASSERT_FALSE(top.empty());
    const std::string child = add(vyxDmObjTypeProcessRequest, 5, "doc-1", vyxDmObjTypeJobCfg, "Nightly", top);
    add(vyxDmObjTypeProcessRequest, 5, "doc-2", 5, "doc-1", child);   // a grandchild
    const std::string collective = add(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, "Nightly",
                                       vyxDmObjTypeProcessRequest, "Nightly", top);
    add(vyxDmObjTypeApprovalRequest, 5, "doc-1", vyxDmObjTypeApprovalRequest, "Nightly", collective);
    add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Other");
    // Counted before the delete as well, since a search with wrong selectors would find 0 both
    // times and the later checks would pass for nothing.
    EXPECT_EQ(count(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Nightly"), 1u);
    EXPECT_EQ(count(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, "Nightly"), 1u);
    EXPECT_EQ(CVyxProcessRequestOps().deleteJobRequests("Nightly", lib), S_OK);
    EXPECT_EQ(count(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Nightly"), 0u);
    EXPECT_EQ(count(vyxDmObjTypeProcessRequest, 5, "doc-1"), 0u) << "the child";
    EXPECT_EQ(count(vyxDmObjTypeProcessRequest, 5, "doc-2"), 0u) << "the grandchild";
    EXPECT_EQ(count(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, "Nightly"), 0u);
    EXPECT_EQ(count(vyxDmObjTypeApprovalRequest, 5, "doc-1"), 0u) << "the collective approval's own approval";
    EXPECT_EQ(count(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Other"), 1u) << "another job's stays";
}

TEST_F(ProcessRequests, CountersAndDecisionsReachTheStoredRequests)
{
    namespace pq = processrec::process;
    namespace aq = processrec::approval;
    const CVyxProcessRequestOps ops;
    auto word = [](RecordBuffer& r, std::size_t at) { return wordAt(r.obj(), at); };
    auto put = [](RecordBuffer& r, std::size_t at, LONG v) {
        std::memcpy(reinterpret_cast<BYTE*>(r.obj()) + at, &v, 4);
    };
    // Writes a whole record back with the modify code. The record must have been read shortly
    // before, because fields changed in the library since then would be overwritten.
    auto write = [&](RecordBuffer& r) {
        RecordBuffer cmd(vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd);
        const LONG modify = 5;
        std::memcpy(reinterpret_cast<BYTE*>(cmd.obj()) + kCfgCmdOperation, &modify, 4);
        return vyxlbcmd_cmdProcessCfgCmd(r.obj(), cmd.as<CfgCmd>(), {}, lib);
    };
    // Finds a request by the kind and name of its parent and by its own id, with the offsets
    // chosen by kind. The result is returned and not checked here, because one caller below
    // expects the read to fail.
    auto read = [&](LONG kind, LONG parentKind, const std::string& name, const std::string& id, RecordBuffer* r) {
        DmObj* o = r->obj();
        const bool process = kind == vyxDmObjTypeProcessRequest;
        std::memcpy(reinterpret_cast<BYTE*>(o) + (process ? pq::kObjType : aq::kObjType), &parentKind, 4);
        putField(reinterpret_cast<char*>(o) + (process ? pq::kObjName : aq::kObjName), 257, name);
        putField(o->hdr.achShortId, id);
        RecordBuffer cmd(vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd);
        const LONG get = 1;
        std::memcpy(reinterpret_cast<BYTE*>(cmd.obj()) + kCfgCmdOperation, &get, 4);
        return vyxlbcmd_cmdProcessCfgCmd(o, cmd.as<CfgCmd>(), {}, lib);
    };
    // A collective approval needing two, with one approval child.
    const std::string top = add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Review");
    const std::string collective = add(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, "Review",
                                       vyxDmObjTypeProcessRequest, "Review", top);
    const std::string child = add(vyxDmObjTypeApprovalRequest, 5, "doc-1", vyxDmObjTypeApprovalRequest, "Review",
                                  collective);
    RecordBuffer held(vyxLibTypeHoldfastMgr, vyxDmObjTypeApprovalRequest);
    ASSERT_EQ(read(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, "Review", collective, &held), S_OK);
    put(held, aq::kNeeded, 2);
    ASSERT_EQ(write(held), S_OK);

    // Approving twice counts once.
    for (int twice = 0; twice < 2; ++twice) {
        RecordBuffer a(vyxLibTypeHoldfastMgr, vyxDmObjTypeApprovalRequest);
        ASSERT_EQ(read(vyxDmObjTypeApprovalRequest, 5, "doc-1", child, &a), S_OK);
        // The second round reads the approval again, finds it already decided and must still
        // succeed. The new status is written to the record passed in too, but the collective count
        // may rise only at the first round, to 1.
        EXPECT_EQ(ops.decideApproval(a.obj(), 1, lib), S_OK);
        EXPECT_EQ(word(a, aq::kStatus), 1);
    }
    ASSERT_EQ(read(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, "Review", collective, &held), S_OK);
    EXPECT_EQ(word(held, aq::kApproved), 1);
    // One removed: approved and removed reach the two needed, and it goes.
    EXPECT_EQ(ops.countRequest(held.obj(), 0, 1, true, lib), S_FALSE);
    RecordBuffer gone(vyxLibTypeHoldfastMgr, vyxDmObjTypeApprovalRequest);
    EXPECT_TRUE(FAILED(read(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, "Review", collective, &gone)));

    // A process request's children: one removed of three leaves it.
    RecordBuffer p(vyxLibTypeHoldfastMgr, vyxDmObjTypeProcessRequest);
    ASSERT_EQ(read(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Review", top, &p), S_OK);
    put(p, pq::kNumChildren, 3);
    ASSERT_EQ(write(p), S_OK);
    // The same call on a process request raises completed and removed by 1 each. That makes 2 of 3
    // children, so the request stays and S_OK comes back with both counters updated in the
    // caller's record.
    EXPECT_EQ(ops.countRequest(p.obj(), 1, 1, true, lib), S_OK);
    EXPECT_EQ(word(p, pq::kCompletedChildren), 1);
    EXPECT_EQ(word(p, pq::kKilledChildren), 1);
}

// Checks the monitor's two steps one after the other: the library's search for a view, then the
// filter down to the user's jobs. Each case names the requests expected after either step by their
// place in the list above.
TEST_F(ProcessRequests, EachMonitorViewSearchesItsRequestsAndAUserSeesOnlyTheUsersJobs)
{
    namespace pq = processrec::process;
    namespace qe = processrec::entry;
    // Requests of two jobs: priority (flags bits 0-3), status, current step.
    struct Request {
        const char* job;
        LONG priority, status, stepKind;
        const char* stepName;
    } const requests[] = {
        {"Mine", 6, 1, 0, ""}, {"Mine", 4, 3, 47, "Approve"}, {"MINE", 5, 2, 0, ""}, {"Theirs", 6, 1, 0, ""},
    };
    std::vector<std::string> ids;
    for (const Request& r : requests) {
        ids.push_back(add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, r.job));
        RecordBuffer stored(vyxLibTypeHoldfastMgr, vyxDmObjTypeProcessRequest);
        // add gives every request status 1 and no step, so priority, status and step are written
        // in a second pass of read, change and write.
        CVyxProcessRequestOps().processRequestFromEntry(stored.obj(), entryOf(vyxDmObjTypeJobCfg, r.job,
                                                                                ids.back()).data(), lib);
        RecordBuffer cmd(vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd);
        LONG code = 1;
        std::memcpy(reinterpret_cast<BYTE*>(cmd.obj()) + kCfgCmdOperation, &code, 4);
        ASSERT_EQ(vyxlbcmd_cmdProcessCfgCmd(stored.obj(), cmd.as<CfgCmd>(), {}, lib), S_OK);
        char* o = reinterpret_cast<char*>(stored.obj());
        std::memcpy(o + pq::kFlags, &r.priority, 4);
        std::memcpy(o + pq::kStatus, &r.status, 4);
        std::memcpy(o + pq::kTaskType, &r.stepKind, 4);
        putField(o + pq::kTaskName, pq::kShortSize, r.stepName);
        code = 5;
        std::memcpy(reinterpret_cast<BYTE*>(cmd.obj()) + kCfgCmdOperation, &code, 4);
        ASSERT_EQ(vyxlbcmd_cmdProcessCfgCmd(stored.obj(), cmd.as<CfgCmd>(), {}, lib), S_OK);
    }
    // The requests a view lists, by their place above; the user has "mine".
    struct Case {
        const char* what;
        // The view picks which of the two arguments counts: value for status and priority, job for
        // one job. Left empty they behave differently: status 0 is read as waiting, while an empty
        // job name finds nothing at all.
        LONG view, value;
        const char* job;
        std::vector<int> all, users;
    } cases[] = {
        {"all", kViewAll, 0, "", {0, 1, 2, 3}, {0, 1, 2}},
        {"waiting", kViewByStatus, 1, "", {0, 3}, {0}},
        {"no status chosen is waiting", kViewByStatus, 0, "", {0, 3}, {0}},
        {"in work", kViewByStatus, 3, "", {1}, {1}},
        {"highest priority", kViewByPriority, 6, "", {0, 3}, {0}},
        {"one job", kViewByJob, 0, "Theirs", {3}, {}},
        {"no job chosen", kViewByJob, 0, "", {}, {}},
        {"not on a step", kViewNoStep, 0, "", {0, 2, 3}, {0, 2}},
    };
    const CVyxProcessRequestOps ops;
    auto listed = [&](const std::vector<std::vector<BYTE>>& entries) {
        std::vector<int> places;
        for (const auto& e : entries) {
            const std::string id = fieldText(reinterpret_cast<const char*>(e.data()) + qe::kKey, 11);
            // Turns the ids found into places in the request table and sorts them, so the
            // expectation does not depend on the order in which the library returns entries. An id
            // that is not in the table would be left out.
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (ids[i] == id)
                    places.push_back(static_cast<int>(i));
        }
        std::sort(places.begin(), places.end());
        return places;
    };
    for (const Case& c : cases) {
        std::vector<std::vector<BYTE>> entries;
        const HRESULT hr = ops.searchMonitorView(&entries, c.view, c.value, c.job, 100, lib);
        EXPECT_TRUE(SUCCEEDED(hr)) << c.what;
        EXPECT_EQ(listed(entries), c.all) << c.what;
        // Filters the vector in place and compares job names without regard to case: "mine" keeps
        // the requests of "Mine" and "MINE", places 0 to 2. The next call starts from what is
        // left, and with no jobs at all it must empty the list.
        keepUsersJobs(&entries, {"mine"});
        EXPECT_EQ(listed(entries), c.users) << c.what;
        keepUsersJobs(&entries, {});
        EXPECT_TRUE(entries.empty()) << c.what << ": a user without jobs sees nothing";
    }
}

// First the views with the user's jobs applied, then the changes a monitor can make. The requests
// are written directly at their byte offsets, so the rows and changes are tested against the
// stored layout and not against a helper of the monitor.
TEST_F(ProcessRequests, TheAlarmMonitorListsTheUsersJobsAndChangesARequestOnlyUnderItsLock)
{
    // Alarm requests: alarm, job, state, priority, base, lock owner.
    struct Alarm {
        const char* alarm;
        const char* job;
        LONG state, priority, base;
        const char* owner;
    } const alarms[] = {
        {"Nightly", "Mine", 1, 5, 0, ""},       {"Weekly", "Mine", 3, 6, 99, ""}, {"Nightly", "MINE", 4, 4, 0, ""},
        {"Nightly", "Theirs", 1, 6, 0, ""},     {"Weekly", "Mine", 2, 5, 0, "someone"},
    };
    std::vector<std::string> ids;
    for (const Alarm& a : alarms) {
        RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeAlarmRequest);
        char* o = reinterpret_cast<char*>(r.obj());
        auto put = [&](std::size_t at, LONG v) { std::memcpy(o + at, &v, 4); };
        put(500, a.priority);
        putField(o + 634, 65, a.alarm);
        put(700, a.state);
        put(704, 225);   // the job's alarm request reference
        put(708, vyxDmObjTypeJobCfg);
        putField(o + 712, 65, a.job);
        // A base other than 0, as the second alarm has with 99, makes a reset visible: afterwards
        // this word must be 0, while suspend, resume and a change of priority leave it alone.
        put(780, a.base);
        putField(o + 1301, 65, a.owner);
        RecordBuffer cmd(vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd);
        std::memcpy(reinterpret_cast<BYTE*>(cmd.obj()) + kCfgCmdOperation, &kAdd, 4);
        ASSERT_EQ(vyxlbcmd_cmdProcessCfgCmd(r.obj(), cmd.as<CfgCmd>(), {}, lib), S_OK);
        ids.push_back(fieldText(r.obj()->hdr.achShortId));
    }
    const std::vector<std::string> jobs{"mine"};
    auto rowsOf = [&](LONG view, LONG value, const std::string& text) {
        std::vector<AlarmQueueRow> rows;
        EXPECT_TRUE(SUCCEEDED(alarmMonitorRows(&rows, view, value, text, 100, jobs, lib))) << view;
        std::vector<int> places;
        for (const AlarmQueueRow& row : rows)
            places.push_back(static_cast<int>(std::find(ids.begin(), ids.end(), row.id) - ids.begin()));
        std::sort(places.begin(), places.end());
        return places;
    };
    struct View {
        const char* what;
        LONG view, value;
        const char* text;
        std::vector<int> rows;
    } const views[] = {
        {"all, the user's jobs only", kAlarmViewAll, 0, "", {0, 1, 2, 4}},
        {"one priority", kAlarmViewByPriority, 6, "", {1}},
        {"one alarm", kAlarmViewByAlarm, 0, "Weekly", {1, 4}},
        {"one state", kAlarmViewByState, 4, "", {2}},
        {"no state chosen is waiting", kAlarmViewByState, 0, "", {0}},
        {"one job", kAlarmViewByJob, 0, "Mine", {0, 1, 4}},
        {"another's job", kAlarmViewByJob, 0, "Theirs", {}},
        {"no job chosen", kAlarmViewByJob, 0, "", {}},
    };
    for (const View& v : views)
        EXPECT_EQ(rowsOf(v.view, v.value, v.text), v.rows) << v.what;

    // The changes, each on the request at a place; state, priority and base after.
    std::vector<AlarmQueueRow> all;
    // Taken once, before any change. Later changes are handed rows that show the state from here
    // although the stored request has moved on, just as with a monitor that was not refreshed.
    ASSERT_EQ(alarmMonitorRows(&all, kAlarmViewAll, 0, "", 100, {"mine", "theirs"}, lib), S_OK);
    auto rowAt = [&](int place) {
        for (const AlarmQueueRow& r : all)
            if (r.id == ids[place])
                return r;
        return AlarmQueueRow{};
    };
    // Reads one word of the stored request anew at every call, and gives -1 if the request can no
    // longer be read. The delete row counts on that for its expected state.
    auto stored = [&](int place, std::size_t at) {
        RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeAlarmRequest);
        putField(r.obj()->hdr.achShortId, ids[place]);
        putField(reinterpret_cast<char*>(r.obj()) + 634, 65, alarms[place].alarm);
        RecordBuffer cmd(vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd);
        const LONG get = 1;
        std::memcpy(reinterpret_cast<BYTE*>(cmd.obj()) + kCfgCmdOperation, &get, 4);
        if (FAILED(vyxlbcmd_cmdProcessCfgCmd(r.obj(), cmd.as<CfgCmd>(), {}, lib)))
            return LONG{-1};
        return wordAt(r.obj(), at);
    };
    struct Change {
        const char* what;
        int place;
        AlarmChange change;
        LONG value;
        bool succeeds;
        LONG state, priority, base;   // -1: gone
    } const changes[] = {
        {"suspend", 0, AlarmChange::SuspendOrResume, 0, true, 2, 5, 0},
        {"a request in work is left alone", 1, AlarmChange::SuspendOrResume, 0, true, 3, 6, 99},
        {"resume a failed one", 2, AlarmChange::SuspendOrResume, 0, true, 1, 4, 0},
        {"reset", 1, AlarmChange::Reset, 0, true, 1, 6, 0},
        {"priority", 0, AlarmChange::Priority, 6, true, 2, 6, 0},
        {"resume, locked by another", 4, AlarmChange::SuspendOrResume, 0, false, 2, 5, 0},
        {"delete, locked by another", 4, AlarmChange::Delete, 0, false, 2, 5, 0},
        {"delete", 3, AlarmChange::Delete, 0, true, -1, -1, -1},
    };
    for (const Change& c : changes) {
        const HRESULT hr = changeAlarmRequest(rowAt(c.place), c.change, c.value, lib);
        EXPECT_EQ(SUCCEEDED(hr), c.succeeds) << c.what;
        EXPECT_EQ(stored(c.place, 700), c.state) << c.what;
        // A deleted request has no priority or base left to compare. Masking -1 with 0xF would
        // give 15, so these checks are skipped for it.
        if (c.state >= 0) {
            EXPECT_EQ(stored(c.place, 500) & 0xF, c.priority) << c.what;
            EXPECT_EQ(stored(c.place, 780), c.base) << c.what;
        }
    }
}

// Every case starts from the same picture: a request on step 47 with "Publish" still to do, two
// documents with requests of their own and one approval each. The cases vary the job's setting,
// the collective flag and the lock, and compare what the release did to each part.
TEST_F(ProcessRequests, ReleaseLetsTheDocumentsWaitAndMovesTheRequestOn)
{
    namespace pq = processrec::process;
    using Ops = CVyxProcessRequestOps;
    const Ops ops;
    auto change = [&](LONG kind, LONG parentKind, const std::string& name, const std::string& id,
                      const std::function<void(char*)>& edit) { return touch(kind, parentKind, name, id, edit); };
    // stepAfter and statusAfter describe the job's request. With the collective flag it goes on to
    // step 48 and keeps status 3. A job without document requests also reaches 48 but with status
    // 1, and only if the job's setting is taken. Otherwise the step is cleared to 0. Both failures
    // leave step 47.
    struct Case {
        const char* job;
        bool collective, noDocumentRequests, takeJobSetting;
        const char* lockedBy;
        Ops::ReleaseResult result;
        LONG stepAfter, statusAfter;
    } const cases[] = {
        {"Collective", true, false, true, "", Ops::ReleaseResult::Released, 48, 3},
        {"NoDocuments", false, true, true, "", Ops::ReleaseResult::Released, 48, 1},
        {"NoDocumentsUnread", false, true, false, "", Ops::ReleaseResult::Released, 0, 3},
        {"Plain", false, false, true, "", Ops::ReleaseResult::Released, 0, 3},
        {"Locked", true, false, true, "someone", Ops::ReleaseResult::RequestLocked, 47, 3},
        {"NoSuchJob", true, false, true, "", Ops::ReleaseResult::JobUnreadable, 47, 3},
    };
    for (const Case& c : cases) {
        // One case must find no job under its name, so it is the only one for which none is
        // stored. The release then has to stop before it changes anything.
        if (std::string(c.job) != "NoSuchJob")
            store(vyxDmObjTypeJobCfg, c.job, [&](RecordBuffer& r) {
                r.as<JobCfg>()->alValues[0] = 1;   // no alarm request
                r.as<JobCfg>()->alValues[1] = c.noDocumentRequests;
            });
        const std::string top = add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, c.job, 0, {}, {}, c.lockedBy);
        change(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, c.job, top, [&](char* o) {
            // Priority 5 sits in the low bits and the collective flag is added to the same word.
            // Whoever changes the flags must keep both.
            put(o, pq::kFlags, 5 | (c.collective ? static_cast<LONG>(pq::kCollective) : 0));
            put(o, pq::kStatus, 3);
            put(o, pq::kTaskType, 47);
            putField(o + pq::kTaskName, pq::kShortSize, "Approve");
            putField(o + pq::kToDo, pq::kNameSize, "48\x05Publish");
        });
        const std::string collective = add(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, c.job,
                                           vyxDmObjTypeProcessRequest, c.job, top);
        std::vector<std::string> docs, approvals;
        for (const char* doc : {"doc-1", "doc-2"}) {
            const std::string d = std::string(c.job) + doc;
            docs.push_back(add(vyxDmObjTypeProcessRequest, 5, d, vyxDmObjTypeJobCfg, c.job, top));
            change(vyxDmObjTypeProcessRequest, 5, d, docs.back(), [&](char* o) {
                put(o, pq::kStatus, 3);
                put(o, pq::kTaskType, 47);
            });
            approvals.push_back(add(vyxDmObjTypeApprovalRequest, 5, d, vyxDmObjTypeApprovalRequest, c.job, collective));
        }
        // Gets queue entries instead of records, as a monitor would have them, so the release has
        // to read the stored requests itself and cannot rely on any value prepared here beyond
        // type, name and key.
        const auto result = ops.releaseFromApproval(entryOf(vyxDmObjTypeJobCfg, c.job, top).data(),
                                                    entryOf(vyxDmObjTypeApprovalRequest, c.job, collective).data(),
                                                    c.takeJobSetting, false, lib);
        EXPECT_EQ(result, c.result) << c.job;
        const auto after = change(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, c.job, top, {});
        EXPECT_EQ(wordAt(after.data(), pq::kTaskType), c.stepAfter) << c.job;
        EXPECT_EQ(wordAt(after.data(), pq::kStatus), c.statusAfter) << c.job;
        // Any result but Released has to leave both kinds of approval in place and the documents'
        // requests in status 3 on step 47. A release that had begun and then given up would show
        // in these counts.
        const bool released = c.result == Ops::ReleaseResult::Released;
        EXPECT_EQ(count(vyxDmObjTypeApprovalRequest, 5, std::string(c.job) + "doc-1"), released ? 0u : 1u) << c.job;
        EXPECT_EQ(count(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, c.job), released ? 0u : 1u)
            << c.job;
        const auto doc = change(vyxDmObjTypeProcessRequest, 5, std::string(c.job) + "doc-2", docs[1], {});
        EXPECT_EQ(wordAt(doc.data(), pq::kStatus), released ? 1 : 3) << c.job << ": the document's request";
        EXPECT_EQ(wordAt(doc.data(), pq::kTaskType), released ? 0 : 47) << c.job;
        // Compares with the owner from before the call: empty where the release took the lock
        // itself, "someone" where another holds it.
        EXPECT_EQ(lockOwner(vyxDmObjTypeJobCfg, c.job, top), c.lockedBy) << c.job << ": the lock given back";
    }
}

TEST_F(ProcessRequests, ApprovalsAreDecidedOnceAndTheLastNeededReleasesTheRequest)
{
    namespace pq = processrec::process;
    namespace aq = processrec::approval;
    const CVyxProcessRequestOps ops;
    // A request of job "J" on its approval step, three documents, two approvals needed.
    auto setUpJob = [&](const std::string& job, bool collectiveSteps, const std::string& lockedDoc) {
        // Builds a fresh set of requests under the job's name and returns the entries and ids the
        // checks need. Names of documents come from the job, "J-1" to "J-3", so the two jobs of
        // the test do not meet in the counts. One document may be given a foreign lock from the
        // start.
        const std::string top = add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, job);
        touch(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, job, top, [](char* o) {
            put(o, pq::kStatus, 3);
            put(o, pq::kTaskType, 47);
        });
        const std::string collective = add(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, job,
                                           vyxDmObjTypeProcessRequest, job, top);
        touch(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, job, collective, [&](char* o) {
            put(o, aq::kNeeded, 2);
            // The flag on the collective approval decides what happens to a single approval once
            // it is decided: without it the approval is deleted, with it the approval stays and
            // can be decided again.
            put(o, aq::kFlags, collectiveSteps ? static_cast<LONG>(pq::kCollective) : 0);
        });
        std::vector<std::vector<BYTE>> approvals;
        for (const char* doc : {"-1", "-2", "-3"}) {
            const std::string d = job + doc;
            const std::string id = add(vyxDmObjTypeProcessRequest, 5, d, vyxDmObjTypeJobCfg, job, top,
                                       d == lockedDoc ? "someone" : "");
            touch(vyxDmObjTypeProcessRequest, 5, d, id, [](char* o) { put(o, pq::kStatus, 3); });
            approvals.push_back(entryOf(5, d, add(vyxDmObjTypeApprovalRequest, 5, d, vyxDmObjTypeApprovalRequest,
                                                  job, collective)));
        }
        return std::tuple{entryOf(vyxDmObjTypeJobCfg, job, top), entryOf(vyxDmObjTypeApprovalRequest, job, collective),
                          approvals, top, collective};
    };
    auto approvedOf = [&](const std::string& job, const std::string& collective) {
        // -1 stands for a collective approval that can no longer be read, which here means it went
        // with the release. It cannot be mistaken for a count, since those start at 0.
        const auto c = touch(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, job, collective);
        return c.empty() ? -1 : wordAt(c.data(), aq::kApproved);
    };
    std::vector<std::string> asked;
    // Called for a request that could not be changed, with its name. It returns true to let the
    // walk continue, and the names gathered show both who was asked about and that nobody was
    // asked needlessly.
    auto goOn = [&](const std::string& name, bool) {
        asked.push_back(name);
        return true;
    };
    bool released = false;

    // Each approval of its own: the document's request waits, the approval goes.
    auto [current, collective, approvals, top, cid] = setUpJob("J", false, "");
    // One approved of the two needed: the return value is the number decided, and released stays
    // false. The document's approval is gone, so the count on the collective approval is the only
    // trace of the decision.
    EXPECT_EQ(ops.decideApprovals(current.data(), collective.data(), {approvals[0]}, 1, goOn, &released, lib), 1);
    EXPECT_FALSE(released);
    EXPECT_EQ(approvedOf("J", cid), 1);
    EXPECT_EQ(count(vyxDmObjTypeApprovalRequest, 5, "J-1"), 0u);
    // The next one is the last needed: the request is released, the walk ends.
    EXPECT_EQ(ops.decideApprovals(current.data(), collective.data(), {approvals[1], approvals[2]}, 1, goOn, &released,
                                  lib), 1);
    EXPECT_TRUE(released);
    EXPECT_EQ(approvedOf("J", cid), -1) << "the collective approval is gone";
    EXPECT_EQ(count(vyxDmObjTypeApprovalRequest, 5, "J-3"), 0u) << "released with the rest";
    EXPECT_EQ(wordAt(touch(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "J", top).data(), pq::kTaskType), 0);

    // Collective steps: an approval stays approved; approving it again, or
    // rejecting one that is open, counts nothing; rejecting it takes it back.
    auto [current2, collective2, approvals2, top2, cid2] = setUpJob("K", true, "K-3");
    // One approval is decided four times in a row and the collective count must read 1, 1, 0, 0.
    // Only a change into or out of approved moves the count, so neither a repetition nor the last
    // step, from one undecided state to another, may alter it.
    for (auto [status, approved] : {std::pair{1, 1}, {1, 1}, {0, 0}, {2, 0}}) {
        ops.decideApprovals(current2.data(), collective2.data(), {approvals2[0]}, status, goOn, &released, lib);
        EXPECT_EQ(approvedOf("K", cid2), approved) << status;
    }
    EXPECT_FALSE(released);
    // A document's request locked by another: asked about, nothing counted.
    EXPECT_EQ(ops.decideApprovals(current2.data(), collective2.data(), {approvals2[2]}, 1, goOn, &released, lib), 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"K-3"}));
    EXPECT_EQ(approvedOf("K", cid2), 0);
    // The last one needed while another holds a child: the request is asked
    // about and nothing is released, since every child is locked before any
    // is written.
    EXPECT_EQ(ops.decideApprovals(current2.data(), collective2.data(), {approvals2[1]}, 1, goOn, &released, lib), 1);
    EXPECT_EQ(ops.decideApprovals(current2.data(), collective2.data(), {approvals2[0]}, 1, goOn, &released, lib), 0);
    EXPECT_FALSE(released);
    EXPECT_EQ(asked, (std::vector<std::string>{"K-3", "K"}));
    EXPECT_EQ(approvedOf("K", cid2), 1);
    EXPECT_EQ(lockOwner(vyxDmObjTypeJobCfg, "K", top2), "") << "the request's lock given back";
}

// Two counters on each parent add up to its end: approved or completed ones and removed ones. The
// test starts both parents at 1 of 3, so the first delete leaves them standing and the second one
// finishes them.
TEST_F(ProcessRequests, DeletedChildrenAreCountedAndTheLastTakesItsRequestAlong)
{
    namespace pq = processrec::process;
    namespace aq = processrec::approval;
    const CVyxProcessRequestOps ops;
    // A request with three documents, two of them approved of three needed.
    const std::string top = add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "D");
    touch(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "D", top, [](char* o) {
        put(o, pq::kNumChildren, 3);
        put(o, pq::kCompletedChildren, 1);
    });
    const std::string cid = add(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, "D",
                                vyxDmObjTypeProcessRequest, "D", top);
    touch(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, "D", cid, [](char* o) {
        put(o, aq::kNeeded, 3);
        put(o, aq::kApproved, 1);
    });
    // approvals stays empty throughout. With none listed, the delete has to look up each
    // document's approval in the library itself.
    std::vector<std::vector<BYTE>> children, approvals;
    for (const char* doc : {"D-1", "D-2", "D-3"}) {
        children.push_back(entryOf(5, doc, add(vyxDmObjTypeProcessRequest, 5, doc, vyxDmObjTypeJobCfg, "D", top)));
        add(vyxDmObjTypeApprovalRequest, 5, doc, vyxDmObjTypeApprovalRequest, "D", cid);
    }
    auto counters = [&](LONG kind, LONG parentKind, const std::string& id, std::size_t counted, std::size_t removed) {
        const auto r = touch(kind, parentKind, "D", id);
        // Both numbers are -1 when the request is gone, so one comparison covers a pair of
        // counters as well as a deleted parent.
        return r.empty() ? std::pair{-1, -1} : std::pair{wordAt(r.data(), counted), wordAt(r.data(), removed)};
    };
    const auto current = entryOf(vyxDmObjTypeJobCfg, "D", top);
    const auto collective = entryOf(vyxDmObjTypeApprovalRequest, "D", cid);
    auto goOn = [](const std::string&, bool) { return true; };
    bool gone = false;
    // One child: its approval goes (found in the library, none listed), both counts grow.
    EXPECT_EQ(ops.deleteChildRequests(current.data(), collective.data(), {children[0]}, approvals, goOn, &gone, lib),
              1);
    EXPECT_FALSE(gone);
    EXPECT_EQ(count(vyxDmObjTypeApprovalRequest, 5, "D-1"), 0u);
    EXPECT_EQ(count(vyxDmObjTypeProcessRequest, 5, "D-1"), 0u);
    EXPECT_EQ(counters(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, cid, aq::kApproved, aq::kRemoved),
              (std::pair{1, 1}));
    EXPECT_EQ(counters(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, top, pq::kCompletedChildren,
                       pq::kKilledChildren),
              (std::pair{1, 1}));
    // The next completes the approval (1 + 2 of 3) and the request (1 + 2 of 3).
    EXPECT_EQ(ops.deleteChildRequests(current.data(), collective.data(), {children[1]}, approvals, goOn, &gone, lib),
              1);
    // gone tells the caller that the parent request went with its last needed child. Its entry
    // must not be used any further, and the third document was never passed to the delete.
    EXPECT_TRUE(gone);
    EXPECT_EQ(counters(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, cid, aq::kApproved, aq::kRemoved),
              (std::pair{-1, -1}));
    EXPECT_EQ(count(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "D"), 0u);
}

// Each change goes through lock, read, write and unlock. The status that decides comes from the
// stored request, since the entry passed in holds none here, and the cases show which statuses
// each change accepts.
TEST_F(ProcessRequests, MonitorChangesTakeTheRequestsLockAndLookAtItsStoredStatus)
{
    namespace pq = processrec::process;
    using Change = CVyxProcessRequestOps::RequestChange;
    const CVyxProcessRequestOps ops;
    struct Case {
        const char* what;
        LONG status;
        const char* lockedBy;
        Change change;
        LONG value;
        // S_FALSE is a success code that means "nothing to do", as for a request in work or a
        // retry of one that has not failed. Code that tests only with FAILED would take it for a
        // change made.
        HRESULT result;   // S_OK, S_FALSE or E_FAIL for a failure
        LONG statusAfter, priorityAfter;   // -1: gone
    } const cases[] = {
        {"suspend", 1, "", Change::SuspendOrResume, 0, S_OK, 2, 5},
        {"resume", 2, "", Change::SuspendOrResume, 0, S_OK, 1, 5},
        {"in work, left alone", 3, "", Change::SuspendOrResume, 0, S_FALSE, 3, 5},
        {"retry a failed one", 4, "", Change::Retry, 0, S_OK, 1, 5},
        {"retry a waiting one", 1, "", Change::Retry, 0, S_FALSE, 1, 5},
        {"priority", 1, "", Change::Priority, 6, S_OK, 1, 6},
        {"suspend, locked by another", 1, "someone", Change::SuspendOrResume, 0, E_FAIL, 1, 5},
        {"priority, locked by another", 1, "someone", Change::Priority, 4, E_FAIL, 1, 5},
        {"delete, locked by another", 1, "someone", Change::Delete, 0, E_FAIL, 1, 5},
        {"delete", 1, "", Change::Delete, 0, S_OK, -1, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A job of its own for each case, so a request left by one case cannot be found by the
        // next.
        const std::string job = "Job " + std::to_string(++n);
        const std::string id = add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, job, 0, {}, {}, c.lockedBy);
        touch(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, job, id, [&](char* o) {
            put(o, pq::kStatus, c.status);
            put(o, pq::kFlags, 5);
        });
        const HRESULT hr =
            ops.changeProcessRequest(entryOf(vyxDmObjTypeJobCfg, job, id).data(), c.change, c.value, lib);
        // E_FAIL in the table stands for any failure code, as the library may return its own. The
        // two success codes are compared exactly, because the difference between them is the
        // point.
        if (c.result == E_FAIL)
            EXPECT_TRUE(FAILED(hr)) << c.what;
        else
            EXPECT_EQ(hr, c.result) << c.what;
        const auto after = touch(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, job, id);
        if (c.statusAfter < 0) {
            EXPECT_TRUE(after.empty()) << c.what;
            // After a delete there is no record whose fields could be compared.
            continue;
        }
        ASSERT_FALSE(after.empty()) << c.what;
        EXPECT_EQ(wordAt(after.data(), pq::kStatus), c.statusAfter) << c.what;
        EXPECT_EQ(wordAt(after.data(), pq::kFlags) & 0xF, c.priorityAfter) << c.what;
        // An owner of "someone" must still be there, and an empty one must be empty again. The
        // second shows that the lock was given back after a change as well as after a refusal.
        EXPECT_EQ(fieldText(after.data() + pq::kLockId, 65), c.lockedBy) << c.what << ": the lock given back";
    }
}

// The steps left are one text: \x04 stands between entries and \x05 between a step's kind and its
// name. Advancing takes the first entry off, so "46\x04" "47\x05" "Check" gives kind 46 without a
// name and leaves "47\x05" "Check".
TEST(ProcessSteps, ARequestMovesOnToItsFirstRemainingStep)
{
    namespace pq = processrec::process;
    struct Case {
        const char* remaining;
        LONG kind;
        const char* name;
        const char* left;
    } cases[] = {
        {"47\x05" "Approve\x04" "48\x05Publish", 47, "Approve", "48\x05Publish"},
        {"48\x05Publish", 48, "Publish", ""},
        {"46", 46, "", ""},
        {"46\x04" "47\x05" "Check", 46, "", "47\x05" "Check"},
        {"", 0, "", ""},
    };
    for (const Case& c : cases) {
        RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeProcessRequest);
        char* o = reinterpret_cast<char*>(r.obj());
        putField(o + pq::kToDo, pq::kNameSize, c.remaining);
        // Old values are put in place to see them replaced. A step without a name must clear "Old
        // step", and the 7 finished children belong to the step before, so the count starts again
        // at 0 in every case, even when no step is left.
        putField(o + pq::kTaskName, pq::kShortSize, "Old step");
        const LONG done = 7;
        std::memcpy(o + pq::kCompletedChildren, &done, 4);
        advanceToNextStep(r.obj());
        EXPECT_EQ(wordAt(o, pq::kTaskType), c.kind) << c.remaining;
        EXPECT_EQ(fieldText(o + pq::kTaskName, pq::kShortSize), c.name) << c.remaining;
        EXPECT_EQ(fieldText(o + pq::kToDo, pq::kNameSize), c.left) << c.remaining;
        EXPECT_EQ(wordAt(o, pq::kCompletedChildren), 0) << c.remaining;
    }
}

// Runs the whole designer over its real tree, with nodes reached by their displayed texts. It ties
// together what the other tests check singly: the expansion, the delete with its question and the
// opening of the monitors from a node.
TEST_F(ProcessRequests, TheDesignerShowsTheAreaAndDeletesAJobWithItsRequestsOnlyWhenAskedYes)
{
    for (const char* job : {"Nightly", "Weekly", "X-first", "Y-second"}) {
        // Each job gets a request, so the delete can be seen to take the request along or to leave
        // both.
        store(vyxDmObjTypeJobCfg, job, [](RecordBuffer& r) { r.as<JobCfg>()->alValues[0] = 1; });
        add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, job);
    }
    store(vyxDmObjTypeRuleCfg, "Invoices");
    store(vyxDmObjTypeHoldCfg, "Any class", [](RecordBuffer& r) { r.as<HoldCfg>()->lValue1 = 2; });
    store(vyxDmObjTypeHoldCfg, "Linked classes", [](RecordBuffer& r) { r.as<HoldCfg>()->lValue1 = 4; });
    // Names the area libraries the designer loads and leaves three places empty. The setting is
    // global and outlasts the dialog, so it is put back to the defaults after the run.
    cnfg::setAreaLibraryNames({"QanCfgLb", "", "", "", "QanCfgPc"});
    const std::string top = "Orv Tq5 Corvane Designer", libraryArea = "Library Area - [Administrator]";
    bool answered = false;
    ui.answer(cnfg::kDesignerDialog, [&](Driver& d) {
        // A responder that never ran would make no check fail. This flag, tested after
        // vyxConfigure returns, shows that the dialog did appear.
        answered = true;
        auto& dialog = *d.as<cnfg::DesignerDialog>();
        const int tree = cnfg::kTreeControl;
        // Children exist only once their parent has been expanded, so every lookup by path below
        // needs the levels above it expanded first. That is why the expansions go from the top
        // downwards.
        ASSERT_TRUE(d.expandTreeItem(tree, dialog.treeControl()->treeRoot()));
        const std::vector<std::string> library{top, designertest::kLibraryName};
        ASSERT_TRUE(d.expandTreeItem(tree, d.treeItem(tree, library)));
        // Adds the lower part of a path to the designer's top node and the library. The expansion
        // of the library has to be done already, since the lookup goes through the tree's present
        // items.
        auto path = [&](std::vector<std::string> tail) {
            std::vector<std::string> p = library;
            p.insert(p.end(), tail.begin(), tail.end());
            return d.treeItem(tree, p);
        };
        ASSERT_TRUE(d.expandTreeItem(tree, path({libraryArea})));
        const plat::TreeItem root = path({libraryArea, "Process Area"});
        ASSERT_NE(root, 0u) << ::testing::PrintToString(d.items(tree));
        ASSERT_TRUE(d.expandTreeItem(tree, root));
        std::vector<std::string> folders;
        for (plat::TreeItem i : dialog.treeControl()->treeChildren(root))
            folders.push_back(dialog.treeControl()->treeItemText(i));
        EXPECT_EQ(folders, (std::vector<std::string>{"Alarms", "Holds", "Rules", "Rule Sets", "External Actions",
                                                     "Action Sets", "Jobs"}));
        ASSERT_TRUE(d.expandTreeItem(tree, path({"Monitors"})));
        std::vector<std::string> monitors;
        for (plat::TreeItem i : dialog.treeControl()->treeChildren(path({"Monitors"})))
            monitors.push_back(dialog.treeControl()->treeItemText(i));
        // The library area's own monitors come first.
        ASSERT_GE(monitors.size(), 3u);
        // Compares the last three entries only, because others may stand before them. The size
        // check before it is an ASSERT, as end() - 3 on a shorter vector would be invalid.
        EXPECT_EQ(std::vector<std::string>(monitors.end() - 3, monitors.end()),
                  (std::vector<std::string>{"Alarm Monitor", "Hold Monitor", "Process Monitor"}));

        const plat::ModuleHandle area = plat::loadModule("QanCfgPc");
        // The command is fetched from the module by its exported name, the way the area is reached
        // from outside. The type gives the compiler a signature, but nothing checks it against the
        // export, so a null result is all that can be noticed.
        auto command = plat::moduleFunction<VyxCfgProcessCmdFn>(area, "VyxCfgProcessCmd");
        ASSERT_NE(command, nullptr);
        // A hold of the linked classes shows the class folder below its assignments.
        ASSERT_TRUE(d.expandTreeItem(tree, path({libraryArea, "Process Area", "Holds"})));
        // Hold type 4 gets a second folder, type 2 does not. The type was stored directly above,
        // so the folder depends on the record and not on anything the hold editor does.
        for (auto [hold, below] : {std::pair<const char*, std::vector<std::string>>{"Any class", {"Hold Assignments"}},
                                   {"Linked classes", {"Hold Assignments", "Document Classes"}}}) {
            const plat::TreeItem item = path({libraryArea, "Process Area", "Holds", hold});
            ASSERT_TRUE(d.expandTreeItem(tree, item)) << hold;
            std::vector<std::string> children;
            for (plat::TreeItem i : dialog.treeControl()->treeChildren(item))
                children.push_back(dialog.treeControl()->treeItemText(i));
            EXPECT_EQ(children, below) << hold;
        }
        const plat::TreeItem assignments =
            path({libraryArea, "Process Area", "Holds", "Any class", "Hold Assignments"});
        ASSERT_TRUE(d.expandTreeItem(tree, assignments));
        std::vector<std::string> people;
        for (plat::TreeItem i : dialog.treeControl()->treeChildren(assignments))
            people.push_back(dialog.treeControl()->treeItemText(i));
        EXPECT_EQ(people, (std::vector<std::string>{"Groups", "Users"}));
        ASSERT_TRUE(d.expandTreeItem(tree, path({libraryArea, "Process Area", "Jobs"})));
        // No on the question: the job and its request stay.
        ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDNO; });
        // Nodes are looked up anew for each command. The answers are one-time and used in the
        // order given, so each must be queued right before the command whose question it is meant
        // for.
        command(&dialog.treeObject(), dialog.nodeOf(path({libraryArea, "Process Area", "Jobs", "Weekly"})), kCmdDelete);
        ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
        command(&dialog.treeObject(), dialog.nodeOf(path({libraryArea, "Process Area", "Jobs", "Nightly"})), kCmdDelete);
        // Any other object goes to the framework's delete, which asks itself.
        ASSERT_TRUE(d.expandTreeItem(tree, path({libraryArea, "Process Area", "Rules"})));
        bool confirmed = false;
        // Registered as a dialog and not as a message box: this question comes from the
        // framework's own delete. It therefore does not count among the boxes checked after the
        // run.
        ui.answerOnce(30670, [&](Driver& confirm) {
            confirmed = true;
            confirm.press(30672);
        });
        command(&dialog.treeObject(), dialog.nodeOf(path({libraryArea, "Process Area", "Rules", "Invoices"})),
                kCmdDelete);
        EXPECT_TRUE(confirmed) << "the framework's own question";
        // Delete on the jobs folder asks for each job in turn; the first No
        // ends it, leaving that job and the ones after it.
        ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
        ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDNO; });
        // Nightly is already gone, so the folder still holds Weekly, X-first and Y-second. Yes
        // deletes Weekly, No at X-first ends the walk, and Y-second is never asked about.
        command(&dialog.treeObject(), dialog.nodeOf(path({libraryArea, "Process Area", "Jobs"})), kCmdDelete);
        // The monitor nodes open their monitors modeless over the tree.
        for (auto [monitor, templateId, close] : {std::tuple{"Process Monitor", kProcessMonitorDialog, int{kPmClose}},
                                                  {"Alarm Monitor", kAlarmMonitorDialog, int{kAmClose}}}) {
            command(&dialog.treeObject(), dialog.nodeOf(path({"Monitors", monitor})), kCmdView);
            // A modeless monitor returns control at once and leaves itself as the active window,
            // which is how it is found here. No responder is registered, as there is no modal loop
            // that would call one.
            auto* shown = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
            ASSERT_NE(shown, nullptr) << monitor;
            EXPECT_EQ(shown->templateId(), templateId) << monitor;
            EXPECT_FALSE(shown->isModal()) << monitor;
            EXPECT_TRUE(stillOpen(d)) << "the designer goes on";
            EXPECT_TRUE(Driver(*shown).press(close)) << monitor;
            EXPECT_FALSE(shown->exists()) << monitor;
        }
        // Done while the designer is still open, so it gives back just the reference taken above.
        // The command pointer must not be used after it.
        plat::unloadModule(area);
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxConfigure(&libraries.list, {}, 1), 1);
    EXPECT_TRUE(answered);
    cnfg::setAreaLibraryNames(cnfg::defaultAreaLibraryNames());
    const auto boxes = ui.messageBoxes();
    // One question each for Weekly and Nightly and two in the folder delete make four. The rule's
    // question was a dialog and is not among them.
    ASSERT_EQ(boxes.size(), 4u) << "two questions in the folder delete";
    EXPECT_EQ(boxes[0].text, areaString(22615));
    EXPECT_EQ(boxes[0].caption, areaString(22614));
    EXPECT_EQ(designertest::storedNames(lib, vyxDmObjTypeJobCfg), (std::vector<std::string>{"X-first", "Y-second"}))
        << "the folder delete took Weekly and stopped at the No";
    EXPECT_EQ(count(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Nightly"), 0u) << "the job's request went";
    EXPECT_EQ(count(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Weekly"), 0u);
    EXPECT_EQ(count(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "X-first"), 1u);
    EXPECT_TRUE(designertest::storedNames(lib, vyxDmObjTypeRuleCfg).empty()) << "the generic delete";
}

// ---- The monitor windows ---------------------------------------------------------------

class ProcessMonitors : public ProcessRequests {
protected:
    // The jobs given to the library's user, as the client cache has them.
    void giveJobs(std::initializer_list<const char*> jobs)
    {
        // The monitors list only jobs assigned to the user, and they take those from the client
        // cache. The helper writes there directly: a link whose one node is the job type, and a
        // partial object with type and name for each job.
        CfgLink link{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&link), vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgLink,
                                  nullptr);
        link.aNodes[link.lNodeCount++].objType = vyxDmObjTypeJobCfg;
        utlVyxList list{};
        for (const char* job : jobs) {
            PartialObject p{};
            p.hdr.objType = vyxDmObjTypeJobCfg;
            putField(p.hdr.achName, job);
            vyxdmobj_PartialObjectListAddObject(&list, &p);
        }
        // All three fields are zero, and the write takes the address, so the value needs a name of
        // its own.
        const ClientCheck never{0, 0, 0};
        ASSERT_EQ(vyxcache_serverWriteCfgLinksList(nullptr, &list, designertest::kLibraryName,
                                                   reinterpret_cast<DmObj*>(&link), vyxDmObjTypeUserCfg,
                                                   designertest::kAdmin, &never, 0),
                  S_OK);
        // The list owns the entries added to it and is freed once the cache has written them.
        vyxdmobj_PartialObjectListFree(&list);
    }
    // The modeless monitor the export opened last.
    template <class W> W* openModeless(HRESULT (*show)(ClientLib*, plat::HWND, LONG))
    {
        // The export returns as soon as the window is up. The window is then the active one, and
        // the cast gives null if it is of another class, so callers assert the pointer before
        // using it. The monitor deletes nothing of the test's: tests close it themselves.
        EXPECT_EQ(show(lib, {}, 1), 0);
        return dynamic_cast<W*>(plat::windowFromHandle(plat::activeWindow()));
    }
    static std::vector<std::string> column(Driver& d, int list, int c)
    {
        // Reads the texts of one column as displayed, top to bottom. Where the order of rows is
        // not fixed, the caller has to sort before comparing.
        std::vector<std::string> out;
        for (int row = 0; row < d.control(list)->itemCount(); ++row)
            out.push_back(d.control(list)->itemText(row, c));
        return out;
    }
    // A request of job on its approval step with a collective approval
    // needing `needed`, and documents with their requests and approvals.
    std::string approvalStep(const std::string& job, LONG needed, std::initializer_list<const char*> docs,
                             std::string* collective = nullptr)
    {
        namespace pq = processrec::process;
        namespace aq = processrec::approval;
        // Three levels in one call: the job's request on step 47, the collective approval that
        // needs the given number, and for each document a request and an approval linked to their
        // parents. The returned id is the job's request; the collective approval's id is given
        // only if asked for.
        const std::string top = add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, job);
        touch(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, job, top, [](char* o) {
            put(o, pq::kFlags, 5 | static_cast<LONG>(pq::kCollective));
            put(o, pq::kStatus, 3);
            put(o, pq::kTaskType, 47);
            putField(o + pq::kTaskName, pq::kShortSize, "Approve");
            // Two steps are left, Publish and Archive, so one advance still leaves something to
            // do. The second literal is cut after \x05 because the A of "Archive" is a hex digit
            // and would be read into the escape.
            putField(o + pq::kToDo, pq::kNameSize, "48\x05Publish\x04" "48\x05" "Archive");
        });
        const std::string c = add(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, job,
                                  vyxDmObjTypeProcessRequest, job, top);
        touch(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, job, c, [&](char* o) {
            put(o, aq::kNeeded, needed);
            put(o, aq::kFlags, 5 | (1 << 7));   // decisions from the monitor allowed
        });
        for (const char* doc : docs) {
            const std::string d = job + doc;
            const std::string id = add(vyxDmObjTypeProcessRequest, 5, d, vyxDmObjTypeJobCfg, job, top);
            touch(vyxDmObjTypeProcessRequest, 5, d, id, [](char* o) { put(o, pq::kStatus, 3); });
            add(vyxDmObjTypeApprovalRequest, 5, d, vyxDmObjTypeApprovalRequest, job, c);
        }
        if (collective)
            *collective = c;
        return top;
    }
};

// Follows the monitor's lists as the selection and the focus change: the main list decides what
// the two lower lists hold, and the focused list decides which buttons are shown and what they
// say.
TEST_F(ProcessMonitors, TheProcessMonitorListsTheUsersJobsAndTheApprovalsAndDocumentsOfOneRequest)
{
    giveJobs({"Mine"});
    const std::string top = approvalStep("Mine", 2, {"-a", "-b"});
    const std::string other = add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Mine");
    add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Theirs");
    auto* monitor = openModeless<CVyxProcessMonitorDlg>(vyxcfgprocessmon_showMonitorDlg);
    ASSERT_NE(monitor, nullptr);
    Driver d(*monitor);
    EXPECT_TRUE(monitor->modeless());
    EXPECT_EQ(monitor->title(), "Process Monitor - Designer Library");
    std::vector<std::string> ids = column(d, kPmList, 0);
    // Ids are compared as sorted lists because the order of the rows is not what is tested. The
    // request of "Theirs" must be missing even in the view of all requests.
    std::sort(ids.begin(), ids.end());
    std::vector<std::string> mine{top, other};
    std::sort(mine.begin(), mine.end());
    EXPECT_EQ(ids, mine) << "another job's request is never listed";
    EXPECT_FALSE(d.visible(kPmFilter)) << "all requests need no filter";

    // One request selected: its approvals and its documents' requests.
    const int row = d.control(kPmList)->findItemText(top);
    ASSERT_TRUE(d.select(kPmList, row));
    EXPECT_TRUE(monitor->holdsCollectiveApproval());
    EXPECT_EQ(column(d, kPmApprovalList, 3), (std::vector<std::string>{"Mine-a", "Mine-b"}));
    EXPECT_EQ(column(d, kPmChildList, 2), (std::vector<std::string>{"In work", "In work"}));
    EXPECT_EQ(d.text(kPmApprovalCount), "( 2 Items )");
    EXPECT_EQ(monitor->focusedList(), FocusedList::Main);
    EXPECT_TRUE(d.enabled(kPmRelease));
    EXPECT_FALSE(d.visible(kPmRetry));
    // The approvals focused: decisions in place of priority and delete.
    ASSERT_TRUE(d.focus(kPmApprovalList));
    EXPECT_FALSE(d.visible(kPmDelete));
    EXPECT_EQ(d.text(kPmPriority), "Decide...");
    EXPECT_TRUE(d.enabled(kPmPriority));
    EXPECT_FALSE(d.visible(kPmRelease));
    ASSERT_TRUE(d.focus(kPmChildList));
    EXPECT_TRUE(d.visible(kPmRetry));
    EXPECT_EQ(d.text(kPmPriority), "Priority...");
    // The request in detail: approvals given, its steps by kind.
    ASSERT_TRUE(d.focus(kPmList));
    ui.answerOnce(kRequestDetailsDialog, [&](Driver& details) {
        // "0" and not "n/a" shows that the collective approval was passed on to the dialog. The
        // remaining steps appear as the raw entries, with the \x05 between kind and name, one row
        // for each step.
        EXPECT_EQ(details.text(kRdApprovals), "0");
        EXPECT_EQ(details.text(kRdCollective), "Yes");
        EXPECT_EQ(details.text(kRdCurrentStep), "RuleSet: Approve");
        EXPECT_EQ(details.items(kRdRemaining), (std::vector<std::string>{"48\x05Publish", "48\x05" "Archive"}));
        EXPECT_EQ(details.text(kRdProcessTime), "Not set");
        details.press(plat::IDOK);
    });
    ASSERT_TRUE(d.press(kPmDetails));

    // Two selected: no request's approvals or documents are listed.
    ASSERT_TRUE(d.selectItems(kPmList, {0, 1}));
    EXPECT_TRUE(monitor->approvalEntries().empty());
    EXPECT_TRUE(monitor->childEntries().empty());
    EXPECT_FALSE(monitor->holdsCollectiveApproval());
    EXPECT_FALSE(d.enabled(kPmRelease));

    // One job's view offers only the user's jobs.
    ASSERT_TRUE(d.selectText(kPmViews, "Requests of one job"));
    EXPECT_EQ(d.items(kPmFilter), (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(monitor->mainEntries().size(), 2u);
    ASSERT_TRUE(d.press(kPmClose));
    EXPECT_FALSE(monitor->exists());
    EXPECT_EQ(cfgarea::MonitorWindow::openCount(), 0u);
}

// Three rules about refreshing: the timer goes on after a refresh made by hand, its own refresh
// gives way while a command is running, and columns keep the greatest width they once needed.
TEST_F(ProcessMonitors, TheTimedRefreshKeepsRunningWaitsForTheBusyGuardAndColumnsOnlyGrow)
{
    giveJobs({"Mine", "A job with a rather long name"});
    add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Mine");
    const std::string longer = add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "A job with a rather long name");
    auto* monitor = openModeless<CVyxProcessMonitorDlg>(vyxcfgprocessmon_showMonitorDlg);
    ASSERT_NE(monitor, nullptr);
    Driver d(*monitor);
    EXPECT_FALSE(monitor->timerRunning()) << "auto refresh starts off";
    ASSERT_TRUE(d.press(kPmAutoRefresh));
    EXPECT_TRUE(monitor->timerRunning());
    // A refresh the timer did not make leaves the timer running.
    ASSERT_TRUE(d.press(kPmRefresh));
    EXPECT_TRUE(monitor->timerRunning());
    ASSERT_TRUE(d.selectText(kPmViews, "Requests of one status"));
    EXPECT_TRUE(monitor->timerRunning());
    ASSERT_TRUE(d.selectText(kPmViews, "All requests"));

    // The fields keep to 5 to 1000.
    struct Case {
        int field;
        const char* typed;
        const char* kept;
    } const cases[] = {{kPmCount, "3", "5"}, {kPmCount, "5000", "1000"}, {kPmInterval, "0", "5"},
                       {kPmInterval, "1000", "1000"}, {kPmCount, "12", "12"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(d.focus(c.field));
        ASSERT_TRUE(d.type(c.field, c.typed));
        // A value is corrected when the field loses the focus, not while it is typed, so the focus
        // has to leave the field before the text is read. 3 becomes 5, 5000 becomes 1000, and 12
        // is within the limits and stays.
        ASSERT_TRUE(d.focus(kPmList));
        EXPECT_EQ(d.text(c.field), c.kept) << c.typed;
    }
    EXPECT_TRUE(monitor->timerRunning()) << "the interval's change restarts it";

    // While a command holds the busy guard the timer's refresh does nothing.
    const std::size_t before = monitor->mainEntries().size();
    add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Mine");
    // The message is sent and so handled before the call returns. The new request is already
    // stored at this point, so an unchanged number of rows shows that the refresh was skipped and
    // not that there was nothing to find.
    monitor->whileBusy([&] {
        plat::sendMessage(monitor->handle(), cfgarea::kMonitorRefreshMessage);
        EXPECT_EQ(monitor->mainEntries().size(), before);
    });
    ASSERT_TRUE(d.fireTimer(cfgarea::kMonitorTimer));
    // The timer's refresh is seen only after the messages have been worked off, so the pump has to
    // stand between firing the timer and looking at the rows.
    d.pump();
    EXPECT_EQ(monitor->mainEntries().size(), before + 1) << "the timer's refresh";
    EXPECT_TRUE(monitor->timerRunning());

    // The job column keeps the width of the long name once it is gone.
    const int wide = d.control(kPmList)->column(3)->width;
    touch(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "A job with a rather long name", longer);
    RecordBuffer gone(vyxLibTypeHoldfastMgr, vyxDmObjTypeProcessRequest);
    CVyxProcessRequestOps().processRequestFromEntry(
        gone.obj(), entryOf(vyxDmObjTypeJobCfg, "A job with a rather long name", longer).data(), lib);
    ASSERT_EQ(CVyxProcessRequestOps().deleteProcessRequest(gone.obj(), lib), S_OK);
    ASSERT_TRUE(d.press(kPmRefresh));
    // One request was added and one deleted since the number was taken, so it is the same again.
    EXPECT_EQ(monitor->mainEntries().size(), before);
    EXPECT_EQ(d.control(kPmList)->column(3)->width, wide);
    ASSERT_TRUE(d.press(kPmAutoRefresh));
    EXPECT_FALSE(monitor->timerRunning());
    d.close();
    EXPECT_FALSE(monitor->exists());
}

// Presses the buttons as a user would and then reads the stored requests, with three cases side by
// side: a free request, one locked by another user and one waiting for its last approval.
TEST_F(ProcessMonitors, TheProcessMonitorsCommandsAskFirstTakeTheLocksAndTheLastApprovalReleasesTheNextStep)
{
    namespace pq = processrec::process;
    giveJobs({"Mine"});
    std::string collective;
    const std::string top = approvalStep("Mine", 1, {"-a"}, &collective);
    const std::string plain = add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Mine");
    const std::string held = add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Mine", 0, {}, {}, "someone");
    auto* monitor = openModeless<CVyxProcessMonitorDlg>(vyxcfgprocessmon_showMonitorDlg);
    ASSERT_NE(monitor, nullptr);
    Driver d(*monitor);
    auto selectRequest = [&](const std::string& id) {
        ASSERT_TRUE(d.select(kPmList, d.control(kPmList)->findItemText(id))) << id;
    };
    // Reads the request from the library by its id. All of them belong to the job "Mine", so the
    // name alone would not tell them apart.
    auto stored = [&](const std::string& id) { return touch(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Mine", id); };

    // Priority through its dialog, suspend and resume.
    selectRequest(plain);
    ui.answerOnce(kProcessPriorityDialog, [](Driver& p) {
        EXPECT_EQ(p.text(kPmChoice), "Normal") << "the one request's priority";
        p.selectText(kPmChoice, "High");
        p.press(plat::IDOK);
    });
    ASSERT_TRUE(d.press(kPmPriority));
    // The priority lies in the low four bits of the flags. The mask leaves out the other flags
    // kept in the same word.
    EXPECT_EQ(wordAt(stored(plain).data(), pq::kFlags) & 0xF, 6);
    selectRequest(plain);
    // The same button suspends a waiting request and resumes a suspended one. The request is
    // selected again before the second press, and its status goes from 1 to 2 and back to 1.
    ASSERT_TRUE(d.press(kPmSuspend));
    EXPECT_EQ(wordAt(stored(plain).data(), pq::kStatus), 2);
    selectRequest(plain);
    ASSERT_TRUE(d.press(kPmSuspend));
    EXPECT_EQ(wordAt(stored(plain).data(), pq::kStatus), 1);
    EXPECT_EQ(lockOwner(vyxDmObjTypeJobCfg, "Mine", plain), "") << "each lock given back";

    // Delete asks first; a request another holds is reported and stays.
    selectRequest(held);
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDNO; });
    ASSERT_TRUE(d.press(kPmDelete));
    EXPECT_FALSE(stored(held).empty());
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
    // Two boxes are queued for one press: the question first and then the report that the request
    // is locked. The report carries the job's name as its caption, so a user who selected several
    // can see which one was left.
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox& box) {
        EXPECT_EQ(box.text, "The request is locked by someone else and was left as it is.");
        EXPECT_EQ(box.caption, "Mine");
        return plat::IDOK;
    });
    ASSERT_TRUE(d.press(kPmDelete));
    EXPECT_FALSE(stored(held).empty());
    EXPECT_EQ(lockOwner(vyxDmObjTypeJobCfg, "Mine", held), "someone");

    // Release when the job cannot be read (a library that gives no error
    // text of its own): the failure is told, and nothing changes.
    selectRequest(top);
    // No job "Mine" was ever stored, only its requests, so the release cannot read the job's
    // setting. It has to find that out before it touches an approval, which the count and the
    // unchanged step 47 show.
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
    std::string shown;
    ui.answerMessageBoxOnce([&](const plat::SeenMessageBox& box) {
        shown = box.text;
        return plat::IDOK;
    });
    ASSERT_TRUE(d.press(kPmRelease));
    EXPECT_EQ(shown, "The job Mine could not be read; nothing was changed.");
    EXPECT_EQ(count(vyxDmObjTypeApprovalRequest, 5, "Mine-a"), 1u);
    EXPECT_EQ(wordAt(stored(top).data(), pq::kTaskType), 47);

    // The only approval needed, approved in the monitor: the request moves
    // on to its next step and its approvals go.
    selectRequest(top);
    ASSERT_EQ(monitor->approvalEntries().size(), 1u);
    ASSERT_TRUE(d.focus(kPmApprovalList));
    ASSERT_TRUE(d.select(kPmApprovalList, 0));
    // The chooser starts with the approval's present decision. Since one approval is needed and
    // this is it, storing "Approved" also runs the release, and the request moves to the first of
    // its two remaining steps.
    ui.answerOnce(kDecisionDialog, [](Driver& c) {
        EXPECT_EQ(c.text(kPmChoice), "Open");
        c.selectText(kPmChoice, "Approved");
        c.press(plat::IDOK);
    });
    ASSERT_TRUE(d.press(kPmPriority));
    const auto after = stored(top);
    EXPECT_EQ(wordAt(after.data(), pq::kTaskType), 48);
    EXPECT_EQ(fieldText(after.data() + pq::kTaskName, pq::kShortSize), "Publish");
    EXPECT_EQ(fieldText(after.data() + pq::kToDo, pq::kNameSize), "48\x05" "Archive");
    EXPECT_EQ(count(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, "Mine"), 0u);
    EXPECT_EQ(count(vyxDmObjTypeApprovalRequest, 5, "Mine-a"), 0u);
    // The monitor's own list must follow without a refresh by hand, or it would offer an approval
    // that is already gone.
    EXPECT_TRUE(monitor->approvalEntries().empty());
    EXPECT_EQ(lockOwner(vyxDmObjTypeJobCfg, "Mine", top), "");

    // Delete with Yes takes the request with its documents' requests.
    ASSERT_TRUE(d.focus(kPmList));
    selectRequest(top);
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
    ASSERT_TRUE(d.press(kPmDelete));
    EXPECT_TRUE(stored(top).empty());
    EXPECT_EQ(count(vyxDmObjTypeProcessRequest, 5, "Mine-a"), 0u);
    EXPECT_EQ(d.control(kPmList)->findItemText(top), -1);
    d.close();
}

// The timed refresh depends on three things at once: the check box, no selected row and a running
// alarm queue. The test changes them one by one and looks at the box and at the rows.
TEST_F(ProcessMonitors, TheAlarmMonitorListsTheUsersJobsAndRefreshesByTimerOnlyWhileIdleAndTheQueueRuns)
{
    giveJobs({"Mine"});
    struct Alarm {
        const char* job;
        LONG state;
        const char* owner;
    } const alarms[] = {{"Mine", 1, ""}, {"Mine", 3, ""}, {"Theirs", 1, ""}, {"Mine", 2, "someone"}};
    std::vector<std::string> ids;
    for (const Alarm& a : alarms) {
        RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeAlarmRequest);
        char* o = reinterpret_cast<char*>(r.obj());
        put(o, 500, 5);
        putField(o + 634, 65, "Nightly");
        put(o, 700, a.state);
        put(o, 704, 225);
        put(o, 708, vyxDmObjTypeJobCfg);
        putField(o + 712, 65, a.job);
        putField(o + 1301, 65, a.owner);
        RecordBuffer cmd(vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd);
        std::memcpy(reinterpret_cast<BYTE*>(cmd.obj()) + kCfgCmdOperation, &kAdd, 4);
        ASSERT_EQ(vyxlbcmd_cmdProcessCfgCmd(r.obj(), cmd.as<CfgCmd>(), {}, lib), S_OK);
        ids.push_back(fieldText(r.obj()->hdr.achShortId));
    }
    auto* monitor = openModeless<CVyxAlarmMonitorDlg>(vyxcfgalarmmon_showMonitorDlg);
    ASSERT_NE(monitor, nullptr);
    Driver d(*monitor);
    EXPECT_EQ(monitor->rows().size(), 3u) << "the other job's alarm is not listed";
    // Found by id, as the list need not be in the order of the table. The third alarm belongs to
    // another job and has no row, so the places in ids and the row numbers differ.
    const int waiting = d.control(kAmList)->findItemText(ids[0]);
    const int inWork = d.control(kAmList)->findItemText(ids[1]);
    const int suspended = d.control(kAmList)->findItemText(ids[3]);
    struct Case {
        std::vector<int> rows;
        const char* text;
        bool enabled;
    } const cases[] = {{{waiting}, "Suspend", true}, {{suspended}, "Resume", true}, {{inWork}, "Suspend", false}};
    // The button's text comes from the state of the selected request: Resume for a suspended one,
    // Suspend otherwise. A request in work keeps the text Suspend but disables the button.
    for (const Case& c : cases) {
        ASSERT_TRUE(d.selectItems(kAmList, c.rows));
        EXPECT_EQ(d.text(kAmSuspend), c.text);
        EXPECT_EQ(d.enabled(kAmSuspend), c.enabled) << c.text;
        EXPECT_FALSE(d.enabled(kAmAutoRefresh)) << "not while a row is selected";
    }
    // The list's menu: what the selection allows (two rows, the first waiting).
    std::vector<std::pair<std::string, bool>> entries;
    ui.answerMenuOnce([&](const plat::Menu& menu) {
        for (int i = 0; i < menu.count(); ++i)
            entries.emplace_back(menu.item(i).text, menu.item(i).isEnabled());
        return 0u;
    });
    // Two rows are selected and the first is waiting, so Suspend is offered although the second is
    // in work. Details needs a single request and is disabled. Returning 0 from the answer chooses
    // nothing from the menu.
    ASSERT_TRUE(d.selectItems(kAmList, {waiting, inWork}));
    ASSERT_TRUE(d.rightClick(kAmList, inWork));
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, bool>>{{"Delete", true}, {"Priority...", true},
                                                                   {"Suspend", true}, {"Details...", false},
                                                                   {"Refresh", true}, {"Select All", true}}));
    // A request another holds is reported and left as it is.
    ASSERT_TRUE(d.selectItems(kAmList, {suspended}));
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox& box) {
        EXPECT_EQ(box.text, "The alarm request is locked by someone else and was left as it is.");
        return plat::IDOK;
    });
    ASSERT_TRUE(d.press(kAmSuspend));
    ui.answerOnce(kAlarmDetailsDialog, [](Driver& details) {
        EXPECT_EQ(details.text(kAdLockOwner), "someone");
        EXPECT_EQ(details.text(kAdParent), "Job: Mine");
        EXPECT_EQ(details.text(kAdState), "Suspended") << "left as it was";
        EXPECT_EQ(details.text(kAdBase), "Not set");
        details.press(plat::IDOK);
    });
    // The row is looked up again after the refused command, so the details certainly show the
    // request that was left as it was.
    ASSERT_TRUE(d.selectItems(kAmList, {d.control(kAmList)->findItemText(ids[3])}));
    ASSERT_TRUE(d.press(kAmDetails));
    ASSERT_TRUE(d.selectItems(kAmList, {}));
    EXPECT_FALSE(d.enabled(kAmAutoRefresh)) << "the alarm queue does not run";

    // With the queue running the check box turns the timed refresh on; a
    // selected row holds it back.
    RecordBuffer service(vyxLibTypeHoldfastMgr, vyxDmObjTypeServiceCfg);
    service.as<ServiceCfg>()->lServiceType = 3;
    std::memset(service.as<ServiceCfg>()->reserved, 0, 4);
    service.as<ServiceCfg>()->reserved[0] = 1;
    RecordBuffer modify(vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd);
    const LONG write = 5;
    std::memcpy(reinterpret_cast<BYTE*>(modify.obj()) + kCfgCmdOperation, &write, 4);
    ASSERT_EQ(vyxlbcmd_cmdProcessCfgCmd(service.obj(), modify.as<CfgCmd>(), {}, lib), S_OK);
    ASSERT_TRUE(d.press(kAmRefresh));
    ASSERT_TRUE(monitor->queueRuns());
    ASSERT_TRUE(d.press(kAmAutoRefresh));
    EXPECT_TRUE(monitor->timerRunning());
    const std::size_t listed = monitor->rows().size();
    ASSERT_TRUE(d.selectItems(kAmList, {0}));
    RecordBuffer gone(vyxLibTypeHoldfastMgr, vyxDmObjTypeAlarmRequest);
    // A row's item data is the index into rows(), which need not be the row number. The entry is
    // copied, so it stays usable after the list has been filled again.
    AlarmQueueRow first = monitor->rows().at(d.control(kAmList)->itemData(0));
    ASSERT_EQ(changeAlarmRequest(first, AlarmChange::Delete, 0, lib), S_OK);
    // The request behind the selected row is already deleted, so a refresh would shorten the list.
    // The number stays until the selection is cleared, and the next message then removes the row.
    plat::sendMessage(monitor->handle(), cfgarea::kMonitorRefreshMessage);
    EXPECT_EQ(monitor->rows().size(), listed) << "a selected row holds the timed refresh back";
    ASSERT_TRUE(d.selectItems(kAmList, {}));
    plat::sendMessage(monitor->handle(), cfgarea::kMonitorRefreshMessage);
    EXPECT_EQ(monitor->rows().size(), listed - 1);
    d.close();
}

// Both kinds of window run in one process, and closing one must end only its own loop. A modal
// monitor that closed by ending the message loop would take the modeless one along, and the other
// way round.
TEST_F(ProcessMonitors, AModalAndAModelessMonitorInOneProcessEachCloseByThemselves)
{
    giveJobs({"Mine"});
    auto* modeless = openModeless<CVyxProcessMonitorDlg>(vyxcfgprocessmon_showMonitorDlg);
    ASSERT_NE(modeless, nullptr);
    // The client's window, which owns its modal monitors.
    plat::Window client;
    ASSERT_TRUE(client.create());
    client.show(true);
    // The client's modal monitor closes; the designer's stays.
    bool ran = false;
    // Set inside the responder, since the modal call gives the same result whether or not the
    // answer was ever used.
    ui.answerOnce(kProcessMonitorDialog, [&](Driver& modal) {
        ran = true;
        EXPECT_FALSE(modal.as<CVyxProcessMonitorDlg>()->modeless());
        EXPECT_TRUE(modal.press(kPmClose));
    });
    EXPECT_EQ(vyxcfgprocessmon_showMonitorDlg(lib, client.handle(), 0), 0);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(modeless->exists());
    EXPECT_TRUE(modeless->isVisible());
    // The designer's closes while a modal one runs, which goes on until closed.
    ran = false;
    ui.answerOnce(kAlarmMonitorDialog, [&](Driver& modal) {
        ran = true;
        // The modeless window is closed from inside the modal one's loop. The modal dialog must
        // not have ended through that, and its own close must then end it.
        EXPECT_TRUE(Driver(*modeless).press(kPmClose));
        EXPECT_FALSE(modeless->exists());
        EXPECT_FALSE(dynamic_cast<plat::Dialog&>(modal.window()).isEnded());
        EXPECT_TRUE(modal.close());
        EXPECT_TRUE(dynamic_cast<plat::Dialog&>(modal.window()).isEnded());
    });
    EXPECT_EQ(vyxcfgalarmmon_showMonitorDlg(lib, client.handle(), 0), 0);
    EXPECT_TRUE(ran);
    // A window that had been closed but not taken off the count would show here, for either kind.
    EXPECT_EQ(cfgarea::MonitorWindow::openCount(), 0u);
}

// Checks the texts without opening a dialog, through the function that prepares them, so rare
// combinations can be set up as bare records.
TEST(ProcessRequestDetails, ShowTheStoredRequestWithItsStepOnlyWhenCollective)
{
    namespace pq = processrec::process;
    namespace aq = processrec::approval;
    struct Case {
        const char* what;
        bool collective;
        LONG stepKind;
        LONG processTime;
        // The request carries no count itself; it comes from the collective approval. A null
        // approval gives "n/a", which differs from "0" for one that is held but has no approval
        // yet.
        LONG approved;   // -1: no collective approval held
        const char* approvals;
        const char* flag;
        const char* step;
        const char* time;
    } const cases[] = {
        {"no approval held", true, 47, 0, -1, "n/a", "Yes", "RuleSet: Check", "Not set"},
        {"one held, none given", true, 46, 0, 0, "0", "Yes", "Rule: Check", "Not set"},
        {"an approval step shows its label alone", true, 63, 0, 2, "2", "Yes", "Approval: ", "Not set"},
        {"not collective: no step, whatever it stores", false, 47, 0, -1, "n/a", "No", "", "Not set"},
        {"a kind without a label shows the name", true, 99, 0, -1, "n/a", "Yes", "Check", "Not set"},
    };
    for (const Case& c : cases) {
        RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeProcessRequest);
        char* o = reinterpret_cast<char*>(r.obj());
        const LONG flags = 5 | (c.collective ? static_cast<LONG>(pq::kCollective) : 0);
        std::memcpy(o + pq::kFlags, &flags, 4);
        std::memcpy(o + pq::kTaskType, &c.stepKind, 4);
        putField(o + pq::kTaskName, pq::kShortSize, "Check");
        std::memcpy(o + pq::kProcessAfter, &c.processTime, 4);
        RecordBuffer held(vyxLibTypeHoldfastMgr, vyxDmObjTypeApprovalRequest);
        std::memcpy(reinterpret_cast<char*>(held.obj()) + aq::kApproved, &c.approved, 4);
        std::map<int, std::string> shown;
        // The pairs of control id and text go into a map, so the checks do not depend on their
        // order. A text that was not given reads as empty, which only the case that expects an
        // empty step could mistake.
        for (const auto& [id, text] : requestDetailTexts(r.obj(), c.approved < 0 ? nullptr : held.obj()))
            shown[id] = text;
        EXPECT_EQ(shown[kRdApprovals], c.approvals) << c.what;
        EXPECT_EQ(shown[kRdCollective], c.flag) << c.what;
        EXPECT_EQ(shown[kRdCurrentStep], c.step) << c.what;
        EXPECT_EQ(shown[kRdProcessTime], c.time) << c.what;
        EXPECT_EQ(shown[kRdPriority], "Normal") << c.what;
    }
    EXPECT_EQ(stepEntries("47\x05" "A\x04" "48"), (std::vector<std::string>{"47\x05" "A", "48"}));
    // With "Job: " in front the text would have 258 characters. The label is then left out, so the
    // name itself is shown whole instead of being cut.
    EXPECT_EQ(labelledName(50, std::string(253, 'j')), std::string(253, 'j')) << "too long with its label";
    EXPECT_EQ(labelledName(50, "Nightly"), "Job: Nightly");
}

// Follows one document's request through the monitor: it fails, is retried, and is deleted, where
// the counts on both parents have to grow by one each.
TEST_F(ProcessMonitors, DocumentRequestsAreRetriedAndDeletedWithTheirApprovalsCounted)
{
    namespace pq = processrec::process;
    namespace aq = processrec::approval;
    giveJobs({"Mine"});
    std::string collective;
    const std::string top = approvalStep("Mine", 3, {"-a", "-b"}, &collective);
    // approvalStep leaves the number of children at 0. It is set to 2 so that one removed child
    // does not complete the request and delete it.
    touch(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Mine", top, [](char* o) { put(o, pq::kNumChildren, 2); });
    // A request with two collective approvals shows none of them.
    const std::string twice = add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Mine");
    // With two collective approvals it would be unclear which one a release or decision belongs
    // to. The monitor must then hold none of them and keep Release disabled.
    for (int i = 0; i < 2; ++i)
        add(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, "Mine", vyxDmObjTypeProcessRequest, "Mine",
            twice);
    auto* monitor = openModeless<CVyxProcessMonitorDlg>(vyxcfgprocessmon_showMonitorDlg);
    ASSERT_NE(monitor, nullptr);
    Driver d(*monitor);
    ASSERT_TRUE(d.select(kPmList, d.control(kPmList)->findItemText(twice)));
    EXPECT_FALSE(monitor->holdsCollectiveApproval());
    EXPECT_TRUE(monitor->approvalEntries().empty());
    EXPECT_FALSE(d.enabled(kPmRelease));

    ASSERT_TRUE(d.select(kPmList, d.control(kPmList)->findItemText(top)));
    ASSERT_EQ(monitor->childEntries().size(), 2u);
    // Id and document name are read from the row itself, since either document may come first. The
    // request is then made to fail behind the monitor's back, and a refresh is needed before the
    // row shows it.
    const std::string failedId = d.control(kPmChildList)->itemText(0, 0);
    const std::string failedDoc = d.control(kPmChildList)->itemText(0, 3);
    touch(vyxDmObjTypeProcessRequest, 5, failedDoc, failedId, [](char* o) { put(o, pq::kStatus, 4); });
    // The refresh fills the main list again but must keep the selection, or the list of documents'
    // requests would be empty when the focus moves there.
    ASSERT_TRUE(d.press(kPmRefresh));   // keeps the request selected
    ASSERT_TRUE(d.focus(kPmChildList));
    ASSERT_TRUE(d.select(kPmChildList, d.control(kPmChildList)->findItemText(failedId)));
    EXPECT_TRUE(d.enabled(kPmRetry)) << "a failed document request";
    ASSERT_TRUE(d.press(kPmRetry));
    EXPECT_EQ(wordAt(touch(vyxDmObjTypeProcessRequest, 5, failedDoc, failedId).data(), pq::kStatus), 1);
    // The list was filled anew after the retry, so the row has to be found again by its id. In
    // status 1 the request offers no retry.
    ASSERT_TRUE(d.select(kPmChildList, d.control(kPmChildList)->findItemText(failedId)));
    EXPECT_FALSE(d.enabled(kPmRetry)) << "waiting again";

    // Deleting it takes its approval along and counts both removals.
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
    ASSERT_TRUE(d.press(kPmDelete));
    EXPECT_TRUE(touch(vyxDmObjTypeProcessRequest, 5, failedDoc, failedId).empty());
    EXPECT_EQ(count(vyxDmObjTypeApprovalRequest, 5, failedDoc), 0u);
    const auto counted = touch(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, "Mine", collective);
    // The collective approval needs 3 and has 1 removed, and the job's request has 1 of 2 children
    // gone. Neither is complete, so both are still there to be read, with the lock given back.
    EXPECT_EQ(wordAt(counted.data(), aq::kRemoved), 1);
    EXPECT_EQ(wordAt(touch(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Mine", top).data(), pq::kKilledChildren), 1);
    EXPECT_EQ(lockOwner(vyxDmObjTypeJobCfg, "Mine", top), "");
    d.close();
}

// The job filter makes row numbers and stored requests differ. Each command is therefore checked
// against the requests by id, to make sure that a row's command reaches the request shown in it.
TEST_F(ProcessMonitors, TheAlarmMonitorResetsPrioritisesAndDeletesExactlyTheSelectedRequests)
{
    giveJobs({"Mine"});
    std::vector<std::string> ids;
    // Requests of the other job stand between the user's own, so places 1, 3 and 4 appear as three
    // rows. Code that used the row number as an index into all requests would change the wrong
    // one.
    for (auto [job, priority] : {std::pair{"Theirs", 5}, {"Mine", 4}, {"Theirs", 6}, {"Mine", 6}, {"Mine", 5}}) {
        RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeAlarmRequest);
        char* o = reinterpret_cast<char*>(r.obj());
        put(o, 500, priority);
        putField(o + 634, 65, "Interval");
        put(o, 700, 3);
        put(o, 704, 225);
        put(o, 708, vyxDmObjTypeJobCfg);
        putField(o + 712, 65, job);
        put(o, 780, 1767000000);
        RecordBuffer cmd(vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd);
        std::memcpy(reinterpret_cast<BYTE*>(cmd.obj()) + kCfgCmdOperation, &kAdd, 4);
        ASSERT_EQ(vyxlbcmd_cmdProcessCfgCmd(r.obj(), cmd.as<CfgCmd>(), {}, lib), S_OK);
        ids.push_back(fieldText(r.obj()->hdr.achShortId));
    }
    // Gives an empty vector for a request that can no longer be read, which the last loop uses to
    // tell which one was deleted.
    auto stored = [&](const std::string& id) {
        RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeAlarmRequest);
        putField(r.obj()->hdr.achShortId, id);
        putField(reinterpret_cast<char*>(r.obj()) + 634, 65, "Interval");
        RecordBuffer cmd(vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd);
        const LONG read = 1;
        std::memcpy(reinterpret_cast<BYTE*>(cmd.obj()) + kCfgCmdOperation, &read, 4);
        if (FAILED(vyxlbcmd_cmdProcessCfgCmd(r.obj(), cmd.as<CfgCmd>(), {}, lib)))
            return std::vector<char>{};
        return std::vector<char>(reinterpret_cast<char*>(r.obj()), reinterpret_cast<char*>(r.obj()) + 1624);
    };
    auto* monitor = openModeless<CVyxAlarmMonitorDlg>(vyxcfgalarmmon_showMonitorDlg);
    ASSERT_NE(monitor, nullptr);
    Driver d(*monitor);
    auto rowOf = [&](const std::string& id) { return d.control(kAmList)->findItemText(id); };
    ASSERT_EQ(monitor->rows().size(), 3u);
    EXPECT_EQ(column(d, kAmList, 6)[0], requestTimeText(1767000000));

    // Several priorities selected: the chooser starts at normal.
    ASSERT_TRUE(d.selectItems(kAmList, {rowOf(ids[1]), rowOf(ids[3])}));
    ui.answerOnce(kAlarmPriorityDialog, [](Driver& p) {
        EXPECT_EQ(p.text(kPmChoice), "Normal");
        p.selectText(kPmChoice, "High");
        p.press(plat::IDOK);
    });
    ASSERT_TRUE(d.press(kAmPriority));
    EXPECT_EQ(wordAt(stored(ids[1]).data(), 500) & 0xF, 6);
    // Reset: waiting again, counted from the start.
    ASSERT_TRUE(d.selectItems(kAmList, {rowOf(ids[4])}));
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
    // Reset asks first, then sets state 3 back to 1 and clears the base time. The row has to show
    // "Not set" in the same column that held the time at the start.
    ASSERT_TRUE(d.press(kAmReset));
    EXPECT_EQ(wordAt(stored(ids[4]).data(), 700), 1);
    EXPECT_EQ(wordAt(stored(ids[4]).data(), 780), 0);
    EXPECT_EQ(d.control(kAmList)->itemText(rowOf(ids[4]), 6), "Not set");
    // Delete takes exactly the selected row's request.
    ASSERT_TRUE(d.selectItems(kAmList, {rowOf(ids[3])}));
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
    ASSERT_TRUE(d.press(kAmDelete));
    // Goes through all five requests, including the two the monitor never listed. Just the one at
    // place 3 may be gone.
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(stored(ids[i]).empty(), i == 3) << i;
    d.close();
}

} // namespace
