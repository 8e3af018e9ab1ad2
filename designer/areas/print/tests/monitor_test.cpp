// designer/areas/print/tests/monitor_test.cpp — the print request monitor
// over a Holdfast library on disk: the queue's requests listed with their
// priorities, a new priority, and deleting without a question.

#include "designer/areas/print/cfgprarea.h"

#include "designer/core/tests/holdfastlib.h"

#include "core/objects/records/cfgrecords2.h"
#include "platform/module.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

namespace {

using namespace cfgpr;

// Sends one command about an object to the library. The code is written straight into the command
// record at byte offset kCfgCmdCode, so the record must be initialized first. The record is freed
// on success and failure alike, and the call's result goes back to the caller.
HRESULT command(ClientLib* lib, DmObj* object, LONG code)
{
    DmObj* cmd = nullptr;
    vyxdmobj_ObjectAllocInitialize(&cmd, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd, nullptr);
    *reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(cmd) + kCfgCmdCode) = code;
    const HRESULT hr = vyxcfgutil_cfgobjCmd(nullptr, object, reinterpret_cast<CfgCmd*>(cmd), lib, {});
    vyxdmobj_ObjectAllocFree(&cmd);
    return hr;
}

TEST(PrintMonitor, ListsTheQueuesRequestsAndChangesTheirPriority)
{
    // Static, so the module is loaded once and stays loaded for the rest of the test program.
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
    ASSERT_TRUE(pinned);
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    designertest::LibraryList libraries;
    designertest::holdfastLibrary(libraries, "cfgpr_monitor_repository");
    ClientLib* lib = libraries.at(0);
    // The configuration comes before the requests, which name it in achName3.
    designertest::writeObjects(lib, vyxDmObjTypePrintCfg, {"Office"});
    for (int i = 0; i < 2; ++i) {
        PrintRequest r{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&r), vyxLibTypeHoldfastMgr, vyxDmObjTypePrintRequest,
                                  nullptr);
        vyxutil_utlSafeStrcpy(r.achName3, sizeof r.achName3, "Office");
        vyxutil_utlSafeStrcpy(r.achName1, sizeof r.achName1, "admin");
        // The priority sits in the option bits from bit 9 up: 5 << 9 is 2560, and the monitor
        // shows that 5 as "Normal" below.
        r.dwOptions = 5u << 9;
        ASSERT_EQ(command(lib, reinterpret_cast<DmObj*>(&r), 3), S_OK);
    }
    cfgarea::RequestMonitor monitor(printMonitorKind(), *lib);
    ASSERT_TRUE(monitor.createModeless({}));
    monitor.show();
    plat::UserInput input(monitor);
    ASSERT_TRUE(input.select(monitor.id(cfgarea::kMnViews), 3));
    monitor.refresh();
    const auto rows = monitor.listed();
    ASSERT_EQ(rows.size(), 2u);
    const plat::Control* list = monitor.control(monitor.id(cfgarea::kMnList));
    EXPECT_EQ(list->itemText(0, 1), "Normal");
    EXPECT_EQ(list->itemText(0, 2), "Office");

    // Only the first request moves from 5 to 6, so the view of normal priority must then hold one
    // of the two.
    EXPECT_EQ(cfgarea::setRequestPriority(lib, printMonitorKind(), {rows[0].first}, {rows[0].second}, 6), 1);
    ASSERT_TRUE(input.select(monitor.id(cfgarea::kMnViews), 1));   // one priority: Normal
    monitor.refresh();
    EXPECT_EQ(monitor.listed().size(), 1u) << "one left at normal priority";

    // Back to the view that lists both requests; in the one-priority view Select All would reach
    // just one of them.
    ASSERT_TRUE(input.select(monitor.id(cfgarea::kMnViews), 3));
    monitor.refresh();
    ASSERT_TRUE(input.click(monitor.id(cfgarea::kMnSelectAll)));
    ASSERT_TRUE(input.click(monitor.id(cfgarea::kMnDelete)));
    // No refresh comes between the click and this check: the delete itself has to bring the list
    // up to date.
    EXPECT_TRUE(monitor.listed().empty());
    // Message boxes are answered with OK here, so a question would not stop the delete; the record
    // of boxes shown is what reveals one.
    EXPECT_TRUE(ui.messageBoxes().empty()) << "a print request is deleted without a question";
    monitor.destroy();
}

} // namespace
