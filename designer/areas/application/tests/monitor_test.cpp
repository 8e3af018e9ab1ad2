// designer/areas/application/tests/monitor_test.cpp — the lifecycle request
// monitor over a Holdfast library on disk: its columns per library type, the
// status it preselects, deleting only after the user agrees, and automatic
// refresh held back while processing is off or a row is chosen.

#include "designer/areas/application/requestmonitor.h"
#include "designer/areas/application/tests/editors_fixture.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using namespace cfgtw;

// These rules are plain functions, so they are checked with neither a library nor a dialog; the
// fixture tests below rely on the same answers through the window.
TEST(RequestMonitorRules, ColumnsStatusesAndTheTimersGate)
{
    EXPECT_EQ(requestColumns(vyxLibTypeVelcorDoc).size(), 8u);
    EXPECT_EQ(requestColumns(vyxLibTypeBrixomDS).size(), 9u);
    EXPECT_EQ(requestColumns(vyxLibTypeHoldfastMgr).size(), 9u);
    // One chosen word keeps its status if that is 2, 4 or 6, while 1 and 3 become 5. No word or
    // several give 5, even when they agree, as {4, 4} does. 0x21 has 1 in its low four bits and a
    // higher bit set too, and still gives 5.
    struct Pre { std::vector<DWORD> selected; DWORD status; } pre[] = {
        {{1}, 5}, {{3}, 5}, {{4}, 4}, {{6}, 6}, {{2}, 2}, {{1, 4}, 5}, {{4, 4}, 5}, {{}, 5}, {{0x21}, 5},
    };
    for (const Pre& p : pre)
        EXPECT_EQ(preselectedStatus(p.selected), p.status) << ::testing::PrintToString(p.selected);
    // The first row is the one combination that runs. Each later row changes a single input of it,
    // so a failing row names the condition that is no longer honoured.
    struct Gate { bool autoOn, busy, selected, processing, runs; } gates[] = {
        {true, false, false, true, true}, {false, false, false, true, false}, {true, true, false, true, false},
        {true, false, true, true, false}, {true, false, false, false, false},
    };
    for (const Gate& g : gates)
        EXPECT_EQ(autoRefreshRuns(g.autoOn, g.busy, g.selected, g.processing), g.runs);
    EXPECT_EQ(requestCommandText(12), requestCommandText(11));
    EXPECT_EQ(requestCommandText(99), 31440u);
    EXPECT_EQ(requestStatusText(7), 0u);
}

class RequestMonitors : public cfgtwtest::ApplicationEditors {
protected:
    // Each word goes into its request's dwFlags unchanged, so the caller chooses the status and
    // the other bits. The names follow the order of the words.
    void writeRequests(const std::vector<DWORD>& words)
    {
        // The records own the bytes and the pointers only borrow them, so the records have to live
        // until writeRecords has returned.
        std::vector<std::vector<BYTE>> records;
        std::vector<const DmObj*> pointers;
        int n = 0;
        for (DWORD word : words) {
            // The buffer starts zero-filled, and r is taken after the record is added, so it
            // points at the newest one for the rest of this pass.
            records.emplace_back(sizeof(WipRequest));
            auto* r = reinterpret_cast<WipRequest*>(records.back().data());
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(r), vyxLibTypeHoldfastMgr, vyxDmObjTypeWipRequest,
                                      nullptr);
            r->dwFlags = word;
            vyxutil_utlSafeStrcpy(r->achText1, sizeof r->achText1, "Drawing");
            vyxutil_utlSafeStrcpy(r->achTextA, sizeof r->achTextA, "admin");
            // The counter moves on here and the item id below reuses it, so the first word gives
            // DOC1 with ITEM1. Swapping the two statements would pair DOC1 with ITEM0.
            vyxutil_utlSafeStrcpy(r->docId.achDisplay1, sizeof r->docId.achDisplay1, ("DOC" + std::to_string(++n)).c_str());
            r->docId.lLibType = vyxLibTypeHoldfastMgr;
            vyxutil_utlSafeStrcpy(r->docId.id.holdfast.achItemId, sizeof r->docId.id.holdfast.achItemId,
                                  ("ITEM" + std::to_string(n)).c_str());
            r->lValue1 = static_cast<LONG>(std::time(nullptr));
        }
        for (const auto& r : records)
            pointers.push_back(reinterpret_cast<const DmObj*>(r.data()));
        designertest::writeRecords(lib, pointers);
    }
    // A monitor over the fixture's library, showing every request.
    std::unique_ptr<RequestMonitor> open()
    {
        auto monitor = std::make_unique<RequestMonitor>(lib);
        EXPECT_TRUE(monitor->createModeless());
        plat::DialogDriver d(*monitor);
        // The filter is chosen before Refresh is pressed, so that the refresh lists by it.
        d.selectText(kRmFilter, "All requests");
        d.press(kRmRefresh);
        return monitor;
    }
};

TEST_F(RequestMonitors, RequestsAreListedAndDeletedOnlyAfterTheUserAgrees)
{
    // The words are 0xA05, with status 5 and bit 4 clear, and 0xB11, with status 1 and bit 4 set.
    // That bit is what lets the test find the second request's row.
    writeRequests({5u | (10u << 8), 1u | (11u << 8) | (1u << 4)});
    auto monitor = open();
    plat::DialogDriver d(*monitor);
    ASSERT_EQ(monitor->requests().size(), 2u) << "the library's requests";
    const plat::Control* list = d.control(kRmList);
    EXPECT_EQ(list->columnCount(), 9) << "a library of type 3";
    EXPECT_EQ(list->itemText(0, 0), "1");
    EXPECT_FALSE(d.enabled(kRmDelete)) << "nothing chosen";
    // The row is looked up by its text because the list's order is not assumed. Without a match it
    // stays -1 and the assertion below ends the test before it is used as an index.
    int row = -1;
    for (int i = 0; i < list->itemCount(); ++i)
        if (list->itemText(i, 6) == "Not timed")
            row = i;
    ASSERT_GE(row, 0) << "bit 4: no processing time";

    // The status dialog on one row in status 1 starts at 5.
    d.selectItems(kRmList, {row});
    EXPECT_TRUE(d.enabled(kRmDetails));
    EXPECT_FALSE(d.enabled(kRmAutoRefresh)) << "a chosen row holds the timer back";
    // The answer is registered before the press that opens the dialog. This first pass only reads
    // the preselected text and cancels, so the request keeps status 1.
    ui.answerOnce(kRequestStatusDialog, [](plat::DialogDriver& s) {
        EXPECT_EQ(s.text(kRmStatusCombo), "Normal");
        s.press(plat::IDCANCEL);
    });
    d.press(kRmStatus);
    ui.answerOnce(kRequestStatusDialog, [](plat::DialogDriver& s) {
        s.selectText(kRmStatusCombo, "High");
        s.press(plat::IDOK);
    });
    // The row is chosen again so that the second press does not depend on what the cancelled
    // dialog left selected.
    d.selectItems(kRmList, {row});
    d.press(kRmStatus);
    // The mask strips the other bits before the comparison with 6. A count of 1 also shows that
    // the request in status 5 was left alone; 2 would mean the change had spread.
    int held = 0;
    for (const RequestListEntry& e : monitor->requests())
        held += (e.lStatus & kRequestStatusMask) == 6 ? 1 : 0;
    EXPECT_EQ(held, 1) << "the chosen request took the status";

    // Deleting asks first: no keeps both, yes deletes.
    ui.answerMessageBoxes(plat::IDNO);
    ui.answerMenuOnce([](const plat::Menu&) -> UINT { return kRmSelectAll; });
    d.rightClick(kRmList, 0);
    EXPECT_EQ(d.control(kRmList)->selectedItems().size(), 2u) << "the list's menu chose every row";
    d.press(kRmDelete);
    EXPECT_EQ(monitor->requests().size(), 2u);
    // Two rows bring up one question, with their number in its text, rather than one question a
    // row.
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, "Delete the 2 lifecycle requests chosen?");
    ui.answerMessageBoxes(plat::IDYES);
    d.selectItems(kRmList, {0, 1});
    d.press(kRmDelete);
    EXPECT_TRUE(monitor->requests().empty()) << "deleted and listed again";
    d.press(plat::IDCANCEL);
    EXPECT_TRUE(monitor->closed());
}

// No requests are written here, so no chosen row plays a part and the steps turn on processing and
// the check box.
TEST_F(RequestMonitors, TheTimerRefreshesOnlyWhileProcessingRuns)
{
    auto monitor = open();
    plat::DialogDriver d(*monitor);
    EXPECT_FALSE(monitor->processingOn()) << "a new library's service is off";
    EXPECT_FALSE(d.enabled(kRmAutoRefresh)) << "processing is off";
    EXPECT_TRUE(d.enabled(kRmProcessingOn));
    d.press(kRmProcessingOn);
    EXPECT_TRUE(monitor->processingOn());
    EXPECT_TRUE(d.enabled(kRmProcessingOff));
    EXPECT_TRUE(d.enabled(kRmAutoRefresh));
    d.setCheck(kRmAutoRefresh, true);
    EXPECT_TRUE(d.enabled(kRmInterval));
    EXPECT_TRUE(monitor->timerRunning());
    // The tick posts the refresh, which runs as the window takes its messages.
    const int running = monitor->refreshes();
    EXPECT_TRUE(d.fireTimer(kMonitorTimer));
    d.pump();
    // The count is compared with one taken just before the tick, because opening the monitor
    // already pressed Refresh. Without the pump the posted refresh would still be waiting and the
    // count unchanged.
    EXPECT_EQ(monitor->refreshes(), running + 1);
    EXPECT_TRUE(monitor->timerRunning()) << "the timer goes on after its refresh";
    d.press(kRmRefresh);
    EXPECT_TRUE(monitor->timerRunning()) << "and after one asked for";
    d.press(kRmProcessingOff);
    EXPECT_FALSE(monitor->processingOn());
    // Taken after the press, so a refresh made by switching off would not be mistaken for the
    // tick's.
    const int stopped = monitor->refreshes();
    d.fireTimer(kMonitorTimer);
    d.pump();
    EXPECT_EQ(monitor->refreshes(), stopped) << "processing off: the tick does nothing";
    d.press(plat::IDCANCEL);
}

} // namespace
