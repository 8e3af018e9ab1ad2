// designer/areas/application/tests/cache_test.cpp — the cache settings
// editor over a Holdfast library on disk: the rows a new object starts with,
// intervals shown in their largest exact unit, the calendar days, the purge
// request kept in the record until it is stored, read-only mode, and the
// folder's drop answers.

#include "designer/areas/application/cachedlg.h"
#include "designer/areas/application/tests/editors_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

namespace {

using namespace cfgtw;

TEST(CacheSettingsRules, IntervalsSplitIntoTheLargestExactUnitAndCalendarsPackTheirDay)
{
    // Each row is seconds, then the expected count and unit code. Read off the rows, the codes run
    // 1 seconds, 2 minutes, 3 hours, 4 days, 5 weeks and 6 months of 30 days. A unit is taken only
    // when it divides exactly: 5400 is one and a half hours and stays 90 minutes, and 90000 is 25
    // hours because it is not a whole number of days. Zero stays in unit 1, although every unit
    // divides it.
    struct Split { std::uint32_t seconds, count; LONG unit; } splits[] = {
        {5400, 90, 2}, {7200, 2, 3}, {2592000, 1, 6}, {1209600, 2, 5}, {172800, 2, 4}, {45, 45, 1}, {0, 0, 1},
        {90000, 25, 3},
    };
    for (const Split& s : splits) {
        const CacheInterval i = splitInterval(s.seconds);
        EXPECT_EQ(i.count, s.count) << s.seconds;
        EXPECT_EQ(i.unit, s.unit) << s.seconds;
    }
    // The packed value has the calendar kind in bits 0 and 1 and the day less one from bit 2 up:
    // monthly on 28 gives 2 | (27 << 2) = 110. Higher bits come from keep. In the last row keep
    // has all of its low seven bits set and only 0x100 survives, so the old day has to be cleared
    // before the new one goes in.
    struct Calendar { DWORD kind; int day; DWORD keep, value; } calendars[] = {
        {kCalendarWeekly, 3, 0, 1u | (2u << 2)},
        {kCalendarMonthly, 28, 0, 2u | (27u << 2)},
        {kCalendarNone, 5, 0x80u | (4u << 2), 0x80u | (4u << 2)},   // no day: the stored one stays
        {kCalendarWeekly, 1, 0x100u | 0x7Fu, 0x100u | 1u},
    };
    for (const Calendar& c : calendars)
        EXPECT_EQ(calendarValue(c.kind, c.day, c.keep), c.value) << c.kind << " " << c.day;
    EXPECT_EQ(calendarDay(2u | (27u << 2)), 28);
}

// Runs the cache dialog under a script and offers lookups by cache type, since a type's row
// differs from its number. Tests open their dialogs through editor() and then read the library to
// see what was really stored.
class CacheEditors : public cfgtwtest::ApplicationEditors {
protected:
    // Runs one dialog from opening to closing. The script is queued before doModal, which returns
    // only after the script has closed the dialog. For modes other than kModeNew the record
    // carries just the name, and the dialog fills in the rest from the library.
    std::unique_ptr<CacheCfg> editor(LONG mode, const char* name, const std::function<void(plat::DialogDriver&)>& body)
    {
        ui.answerOnce(kCacheDialog, body);
        auto record = std::make_unique<CacheCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypeCacheCfg, nullptr);
        if (mode != kModeNew)
            vyxutil_utlSafeStrcpy(record->hdr.achName, sizeof record->hdr.achName, name);
        CacheDialog dialog(lib, record.get(), mode, "");
        dialog.doModal();
        // Each call overwrites the answer of the one before, so a test has to check it before it
        // opens the next editor.
        stored = dialog.stored();
        return record;
    }
    // The row of a cache type in one of the lists.
    static int rowOf(plat::DialogDriver& d, int list, DWORD type)
    {
        const plat::Control* c = d.control(list);
        for (int row = 0; row < c->itemCount(); ++row)
            if (c->itemData(row) == type)
                return row;
        // No row holds this type. Tests also use the -1 to prove that a type is left out of a
        // list, such as 23 in the rebuild list.
        return -1;
    }
    static std::string cell(plat::DialogDriver& d, int list, DWORD type, int column)
    {
        return d.control(list)->itemText(rowOf(d, list, type), column);
    }
    bool stored = false;
};

TEST_F(CacheEditors, ANewObjectRebuildsFiveTypesDailyAndOnlyThoseTakeAnInterval)
{
    ui.answerMessageBoxes(plat::IDOK);
    editor(kModeNew, "", [&](plat::DialogDriver& d) {
        const plat::Control* rebuild = d.control(kCaRebuildList);
        ASSERT_EQ(rebuild->itemCount(), 29) << "every type but publish settings";
        ASSERT_EQ(d.control(kCaRefreshList)->itemCount(), 26);
        // Rows and type numbers do not match: row 0 holds type 27 although types 28 and 29 are
        // listed too, as the loop below shows. Lookups therefore go through rowOf.
        EXPECT_EQ(rebuild->itemData(0), 27u) << "the table's last row comes first";
        EXPECT_EQ(rebuild->itemData(28), 0u);
        EXPECT_EQ(rowOf(d, kCaRebuildList, 23), -1);
        EXPECT_EQ(rowOf(d, kCaRefreshList, 18), -1);
        for (DWORD type = 0; type < 30; ++type) {
            if (type == 23)
                continue;
            const bool daily = type == 0 || type == 2 || type == 4 || type == 25 || type == 28;
            EXPECT_EQ(cell(d, kCaRebuildList, type, 1), daily ? "Every 1 days" : "Not applicable") << type;
            EXPECT_EQ(cell(d, kCaRebuildList, type, 2), "Not yet") << type;
        }
        EXPECT_EQ(cell(d, kCaRefreshList, 5, 1), "Every new session");
        EXPECT_FALSE(d.enabled(kCaRebuildSet)) << "nothing selected";

        // Types 4 and 3 chosen, 4 (listed first) shown: the interval goes to 4 alone.
        d.selectItems(kCaRebuildList, {rowOf(d, kCaRebuildList, 4), rowOf(d, kCaRebuildList, 3)});
        EXPECT_TRUE(d.enabled(kCaRebuildSet));
        EXPECT_TRUE(d.enabled(kCaRebuildCount));
        d.type(kCaRebuildCount, "12");
        d.selectText(kCaRebuildUnit, "Hours");
        d.press(kCaRebuildSet);
        EXPECT_EQ(cell(d, kCaRebuildList, 4, 1), "Every 12 hours");
        EXPECT_EQ(cell(d, kCaRebuildList, 3, 1), "Not applicable");
        // Types 4 and 3 are both still selected. Unlike the interval, the rebuild request reaches
        // both, as lValue28 of the two entries shows after the save.
        d.press(kCaRebuildNow);
        // A count below the range comes back as its bound.
        d.type(kCaRebuildCount, "0");
        // The unit is still Hours from the step before, so a count of 0 raised to 1 reads as one
        // hour.
        d.press(kCaRebuildSet);
        EXPECT_EQ(cell(d, kCaRebuildList, 4, 1), "Every 1 hours");
        // A type that is not applicable shows so, and cannot take an interval.
        d.selectItems(kCaRebuildList, {rowOf(d, kCaRebuildList, 3)});
        EXPECT_FALSE(d.enabled(kCaNoSchedule));
        EXPECT_FALSE(d.enabled(kCaRebuildCount));
        EXPECT_TRUE(d.enabled(kCaRebuildNow)) << "its rebuild may still be asked for";
        d.type(kCaName, "Nightly");
        d.press(plat::IDOK);
    });
    ASSERT_TRUE(stored) << ::testing::PrintToString(messages());
    EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());
    const auto back = read<CacheCfg>(vyxDmObjTypeCacheCfg, "Nightly");
    EXPECT_EQ(back->aSchedule[4].lValue8, 1);
    // lValue8 holds the count and lValue12 the unit, in the codes splitInterval uses: 3 is hours.
    // Type 2 was not touched and still has its start of one day, count 1 and unit 4.
    EXPECT_EQ(back->aSchedule[4].lValue12, 3);
    EXPECT_EQ(back->aSchedule[4].lValue28, kCacheRebuildNow);
    EXPECT_EQ(back->aSchedule[3].lValue28, kCacheRebuildNow);
    EXPECT_EQ(back->aSchedule[3].lValue8, 1) << "not applicable: kept";
    EXPECT_EQ(back->aSchedule[2].lValue8, 1);
    EXPECT_EQ(back->aSchedule[2].lValue12, 4);
}

TEST_F(CacheEditors, ClientIntervalsAndCalendarDaysAreStoredAndShownBack)
{
    editor(kModeNew, "", [&](plat::DialogDriver& d) {
        d.select(kCaTabs, 1);
        // Count and unit are turned into seconds and shown again in the largest exact unit, so the
        // text may differ from what was typed: 30 days is 2592000 seconds and reads as 1 month.
        // 120 minutes is first cut to 100, and those 6000 seconds are no whole number of hours, so
        // they stay minutes.
        struct Case { DWORD type; const char* count; const char* unit; const char* shown; } cases[] = {
            {5, "90", "Minutes", "Every 90 Minutes"},
            {6, "2", "Hours", "Every 2 Hours"},
            {7, "30", "Days", "Every 1 Months"},
            {11, "120", "Minutes", "Every 100 Minutes"},   // clamped as the edit loses the focus
        };
        for (const Case& c : cases) {
            d.selectItems(kCaRefreshList, {rowOf(d, kCaRefreshList, c.type)});
            d.selectText(kCaMode, "Interval");
            EXPECT_TRUE(d.visible(kCaRefreshCount));
            EXPECT_FALSE(d.visible(kCaRefreshCalendar));
            d.type(kCaRefreshCount, c.count);
            d.selectText(kCaRefreshUnit, c.unit);
            d.press(kCaRefreshSet);
            EXPECT_EQ(cell(d, kCaRefreshList, c.type, 1), c.shown) << c.type;
        }
        // Shown again: the count in its largest exact unit.
        d.selectItems(kCaRefreshList, {rowOf(d, kCaRefreshList, 5)});
        EXPECT_EQ(d.text(kCaRefreshCount), "90");
        EXPECT_EQ(d.text(kCaRefreshUnit), "Minutes");
        d.selectItems(kCaRefreshList, {rowOf(d, kCaRefreshList, 6)});
        EXPECT_EQ(d.text(kCaRefreshCount), "2");
        EXPECT_EQ(d.text(kCaRefreshUnit), "Hours");

        // Weekly on Wednesday; to monthly the day starts at 1; monthly stops at 28.
        d.selectItems(kCaRefreshList, {rowOf(d, kCaRefreshList, 8)});
        d.selectText(kCaMode, "Calendar");
        d.selectText(kCaRefreshCalendar, "Weekly");
        EXPECT_TRUE(d.visible(kCaRefreshDay));
        // The weekly day starts on Monday, so two steps reach Wednesday.
        d.stepSpin(kCaRefreshDaySpin, 2);
        EXPECT_EQ(d.text(kCaRefreshDay), "Wednesday");
        d.press(kCaRefreshSet);
        EXPECT_EQ(cell(d, kCaRefreshList, 8, 1), "Every Wednesday");
        d.selectText(kCaRefreshCalendar, "Monthly");
        EXPECT_EQ(d.text(kCaRefreshDay), "1");
        d.stepSpin(kCaRefreshDaySpin, -1);
        EXPECT_EQ(d.text(kCaRefreshDay), "28") << "a step below 1 wraps to the last day";
        d.type(kCaRefreshDay, "31");
        d.press(kCaRefreshSet);
        EXPECT_EQ(d.text(kCaRefreshDay), "28") << "clamped when the edit loses the focus";
        EXPECT_EQ(cell(d, kCaRefreshList, 8, 1), "On day 28 of the month");
        d.selectItems(kCaRefreshList, {rowOf(d, kCaRefreshList, 9)});
        // Switching the rule off hides the mode choice and is stored as lDropAfterRead 1 with mode
        // 0.
        d.setCheck(kCaRuleOff, true);
        EXPECT_FALSE(d.visible(kCaMode));
        d.press(kCaRefreshSet);
        EXPECT_EQ(cell(d, kCaRefreshList, 9, 1), "No rule");
        d.type(kCaName, "Clients");
        d.press(plat::IDOK);
    });
    ASSERT_TRUE(stored);
    const auto back = read<CacheCfg>(vyxDmObjTypeCacheCfg, "Clients");
    EXPECT_EQ(back->aSchedule[5].check.mode, kRefreshInterval);
    EXPECT_EQ(back->aSchedule[5].check.dwParameter, 5400u);
    EXPECT_EQ(back->aSchedule[6].check.dwParameter, 7200u);
    EXPECT_EQ(back->aSchedule[7].check.dwParameter, 2592000u);
    EXPECT_EQ(back->aSchedule[8].check.mode, kRefreshCalendar);
    EXPECT_EQ(back->aSchedule[8].check.dwParameter, kCalendarMonthly | (27u << 2));
    EXPECT_EQ(back->aSchedule[11].check.dwParameter, 6000u);
    EXPECT_EQ(back->aSchedule[9].check.lDropAfterRead, 1);
    EXPECT_EQ(back->aSchedule[9].check.mode, 0);
    EXPECT_EQ(back->aSchedule[10].check.mode, 2) << "untouched rows keep their start";
}

TEST_F(CacheEditors, APurgeRequestStaysInTheRecordUntilItIsStored)
{
    editor(kModeNew, "", [&](plat::DialogDriver& d) {
        d.type(kCaName, "Purging");
        d.select(kCaTabs, 2);
        EXPECT_EQ(d.text(kCaPurgeTime), "Not yet");
        d.selectText(kCaPurgeKind, "Interval");
        d.type(kCaPurgeCount, "30");
        d.selectText(kCaPurgeUnit, "Days");
        d.press(plat::IDOK);
    });
    ASSERT_TRUE(stored);
    auto back = read<CacheCfg>(vyxDmObjTypeCacheCfg, "Purging");
    EXPECT_EQ(back->purge.schedule.mode, kRefreshInterval);
    // 30 days is 30 * 86400 = 2592000 seconds. Only the seconds are stored, not the typed count
    // and unit, which is why the next opening shows 1 month.
    EXPECT_EQ(back->purge.schedule.dwParameter, 2592000u);
    EXPECT_EQ(back->purge.lGeneration, 0);

    // Purge now, then close: nothing reaches the library.
    editor(kModeEdit, "Purging", [&](plat::DialogDriver& d) {
        d.select(kCaTabs, 2);
        EXPECT_EQ(d.text(kCaPurgeCount), "1");
        EXPECT_EQ(d.text(kCaPurgeUnit), "Months");
        EXPECT_FALSE(d.enabled(kCaName));
        // This sets the time in the dialog's own record, so the label changes at once while the
        // library still holds 0.
        d.press(kCaPurgeNow);
        EXPECT_NE(d.text(kCaPurgeTime), "Not yet");
        d.press(kCaClose);
    });
    EXPECT_EQ(read<CacheCfg>(vyxDmObjTypeCacheCfg, "Purging")->purge.lGeneration, 0);
    // A lower bound taken before the dialog opens. The generation is a time in seconds and the
    // clock may move on before the button is pressed, so the check below asks for at least this
    // value and not for equality.
    const auto before = static_cast<LONG>(std::time(nullptr));
    editor(kModeEdit, "Purging", [&](plat::DialogDriver& d) {
        d.select(kCaTabs, 2);
        d.press(kCaPurgeNow);
        // Apply stores without closing the dialog, and the Close after it does not undo that, so
        // stored is still true at the end.
        d.press(kCaApply);
        d.press(kCaClose);
    });
    EXPECT_TRUE(stored);
    back = read<CacheCfg>(vyxDmObjTypeCacheCfg, "Purging");
    EXPECT_GE(back->purge.lGeneration, before);
    EXPECT_EQ(back->purge.schedule.dwParameter, 2592000u) << "saved unchanged";
}

TEST_F(CacheEditors, ReadOnlyListsScrollButTheFormsStayAsTheyAre)
{
    editor(kModeNew, "", [&](plat::DialogDriver& d) {
        d.type(kCaName, "Seen");
        d.press(plat::IDOK);
    });
    editor(kModeView, "Seen", [&](plat::DialogDriver& d) {
        EXPECT_TRUE(d.enabled(kCaRebuildList));
        EXPECT_TRUE(d.enabled(kCaClose));
        // Type 0 has a daily rebuild, so in a new object selecting it would turn these controls
        // on. Here they stay off because of kModeView and not for want of a selection.
        d.selectItems(kCaRebuildList, {rowOf(d, kCaRebuildList, 0)});
        for (int id : {int(kCaRebuildSet), int(kCaRebuildNow), int(kCaRebuildCount), int(kCaNoSchedule)})
            EXPECT_FALSE(d.enabled(id)) << id;
        d.select(kCaTabs, 1);
        EXPECT_TRUE(d.enabled(kCaRefreshList));
        EXPECT_FALSE(d.enabled(kCaRefreshSet));
        d.press(plat::IDOK);
    });
    EXPECT_FALSE(stored);
}

TEST_F(CacheEditors, TheFolderDroppedOnAnotherLibraryStartsWithoutUsersAndGroups)
{
    // Two objects, so that the count of questions below can tell one per folder from one per
    // object.
    for (const char* name : {"First", "Second"})
        editor(kModeNew, "", [&](plat::DialogDriver& d) {
            d.type(kCaName, name);
            d.press(plat::IDOK);
        });
    cfgtwtest::TwoLibraries two(libraries, kNodeCacheSettings, vyxDmObjTypeCacheCfg);
    lib = two.from;
    int asked = 0;
    ui.answer(30640, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.checked(30648), 0) << "users and groups start off";
        EXPECT_EQ(d.checked(30647), 1);
        ++asked;
        d.press(30643);
    });
    EXPECT_EQ(routeDrop(nullptr, two.folder(0), two.folder(1)), 0);
    EXPECT_EQ(asked, 1);
    auto copied = designertest::storedNames(two.to, vyxDmObjTypeCacheCfg);
    // The order in which the names come back is not under test, so they are sorted before the
    // comparison.
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"First", "Second"}));
}

} // namespace
